// RDRAM images of chosen display lists.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "common/environment.h"
#include "diagnostics/rdram_dump.h"

namespace {

using namespace bmk::diagnostics;

// Feeds an 8 MiB host array to the dump code as console RAM and checks the names and bytes of the
// image files that land in a temporary folder. A test installs its switches through set_env, hands
// over display lists with deliver, then looks at files() or at one image. The dump code counts
// lists and remembers its switch between calls, so the fixture resets it before and after a test,
// and BMK_RDRAM_DUMP has to be set before the first delivery. Two tests deliver from a child
// process, where descriptors can be closed and a hang can be timed out.
class RdramDumpTest : public ::testing::Test {
protected:
    bmk::EnvironmentTable env;
    // Changes one entry and installs the whole table again, so switches set earlier in the test
    // stay in force.
    void set_env(const char* name, const std::string& value) {
        env[name] = value;
        bmk::set_environment_for_tests(env);
    }
    diagtest::TempFolder dir;
    // The dump call gets a bare pointer and no size, and images are expected to be 0x800000 bytes,
    // so this buffer must not be smaller.
    std::vector<uint8_t> rdram = std::vector<uint8_t>(0x800000);

    void SetUp() override {
        reset_rdram_dump_for_tests();
        bmk::set_environment_for_tests(env);
        set_env("BMK_CAPTURE_DIR", dir.path().c_str());
        // The word at N64 0x80000000 is 0x11223344, held in host order.
        const uint32_t first = 0x11223344u;
        std::memcpy(rdram.data(), &first, 4);
        // A marker in the last word, at offset 0x7FFFFC, shows up an image that is cut short or
        // whose end is not reversed.
        const uint32_t last = 0xA1B2C3D4u;
        std::memcpy(rdram.data() + rdram.size() - 4, &last, 4);
    }
    void TearDown() override {
        bmk::reset_environment_for_tests();
        reset_rdram_dump_for_tests();
    }
    void deliver(int lists) {
        // The three numbers come back in the file name as 801234, 00000A and 00000B. The list
        // index is not passed: the dump code counts it, and it runs on over several deliver calls.
        for (int i = 0; i < lists; ++i) dump_rdram_for_display_list(rdram.data(), 0x801234u, 0xAu, 0xBu);
    }
    std::set<std::string> files() const {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.insert(e.path().filename().string());
        return names;
    }
};

TEST_F(RdramDumpTest, WritesTheChosenListsOnly) {
    // First list 100, then every 10th, three in all: 100, 110, 120. The 200 lists run from 0 to
    // 199, so 130 would appear too if the count were ignored.
    set_env("BMK_RDRAM_DUMP", "100,10,3");
    deliver(200);
    EXPECT_EQ(files(), (std::set<std::string>{"rdram_00100_00000A_00000B-801234.bin",
                                              "rdram_00110_00000A_00000B-801234.bin",
                                              "rdram_00120_00000A_00000B-801234.bin"}));
}

TEST_F(RdramDumpTest, ImagesAreBigEndianConsoleRam) {
    set_env("BMK_RDRAM_DUMP", "0,1,1");
    deliver(1);
    const std::string image = diagtest::read_file(dir.path() / "rdram_00000_00000A_00000B-801234.bin");
    ASSERT_EQ(image.size(), 0x800000u);
    EXPECT_EQ(image.substr(0, 4), std::string("\x11\x22\x33\x44"));
    EXPECT_EQ(image.substr(image.size() - 4), std::string("\xA1\xB2\xC3\xD4"));
}

size_t open_descriptors() {
    size_t n = 0;
    // The iterator holds a descriptor of its own while it counts. It adds the same one to both
    // counts being compared, so it cancels out.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

// Every byte of the image: a pattern that repeats on no power-of-two stride, each host word
// reversed into console order. The folder is closed again after each image.
TEST_F(RdramDumpTest, TheWholeImageIsEachWordReversed) {
    // Bytes 0 to 3 become 0, 7, 14, 21, so the image has to start 21, 14, 7, 0.
    for (size_t i = 0; i < rdram.size(); ++i) rdram[i] = static_cast<uint8_t>((i * 7 + i / 251) % 253);
    set_env("BMK_RDRAM_DUMP", "0,1,2");
    const size_t before = open_descriptors();
    deliver(2);
    EXPECT_EQ(open_descriptors(), before);
    const std::string image = diagtest::read_file(dir.path() / "rdram_00001_00000A_00000B-801234.bin");
    // Must stop the test on a mismatch, since the loop below indexes rdram by positions in the
    // image.
    ASSERT_EQ(image.size(), rdram.size());
    size_t wrong = 0, first_wrong = 0;
    for (size_t i = 0; i < image.size(); ++i) {
        const size_t word = i & ~size_t{3};
        // For i = 5 the word starts at 4 and the expected byte is rdram[4 + 3 - 1], that is
        // rdram[6]. Mismatches are counted, with the first one kept, so that a bad image gives one
        // failure rather than millions.
        if (static_cast<uint8_t>(image[i]) != rdram[word + 3 - (i - word)] && wrong++ == 0) first_wrong = i;
    }
    EXPECT_EQ(wrong, 0u) << "first at 0x" << std::hex << first_wrong;
}

TEST_F(RdramDumpTest, SwitchVariants) {
    struct Case {
        // Null leaves the switch out of the table altogether.
        const char* value;
        int lists;
        std::set<std::string> indices;  // display-list indices written
    };
    // A negative step acts as 1, so "2,-3,2" gives 2 and 3, while a negative first index writes
    // nothing even with a count of 5.
    const Case cases[] = {
        {"100", 150, {}},                       // count stays 0
        {"5,0,1", 10, {"00005"}},               // every of 0 becomes 1
        {"2,-3,2", 10, {"00002", "00003"}},
        {"-1,1,5", 10, {}},
        {"junk", 10, {}},
        {nullptr, 10, {}},
    };
    for (const auto& c : cases) {
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) std::filesystem::remove(e.path());
        // Without this the previous case's switch and list count would carry over.
        reset_rdram_dump_for_tests();
        bmk::EnvironmentTable local{{"BMK_CAPTURE_DIR", dir.path().string()}};
        if (c.value) local["BMK_RDRAM_DUMP"] = c.value;
        bmk::set_environment_for_tests(local);
        deliver(c.lists);
        std::set<std::string> indices;
        // "rdram_" takes six characters and the five digits after it are the index:
        // "rdram_00005_..." gives "00005".
        for (const auto& name : files()) indices.insert(name.substr(6, 5));
        EXPECT_EQ(indices, c.indices) << (c.value ? c.value : "(unset)");
    }
    bmk::set_environment_for_tests(env);
}

TEST_F(RdramDumpTest, TheSwitchIsReadOnceButTheFolderEachTime) {
    set_env("BMK_RDRAM_DUMP", "1,1,2");
    // List 0 lies before the first chosen index, so nothing is written, but the delivery makes the
    // dump code read its switch.
    deliver(1);
    // A count of 0 would stop the dumps if the switch were read again; lists 1 and 2 must still be
    // written, to the new folder.
    set_env("BMK_RDRAM_DUMP", "0,1,0");
    const auto second = dir.path() / "second";
    std::filesystem::create_directory(second);
    set_env("BMK_CAPTURE_DIR", second.c_str());
    deliver(2);
    EXPECT_TRUE(std::filesystem::exists(second / "rdram_00001_00000A_00000B-801234.bin"));
    EXPECT_TRUE(std::filesystem::exists(second / "rdram_00002_00000A_00000B-801234.bin"));
}

TEST_F(RdramDumpTest, AMissingFolderWritesNothing) {
    set_env("BMK_RDRAM_DUMP", "0,1,1");
    set_env("BMK_CAPTURE_DIR", (dir.path() / "missing").c_str());
    testing::internal::CaptureStderr();
    deliver(1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[bmk] RDRAM dump: can't write " + (dir.path() / "missing" / "rdram_00000_00000A_00000B-801234.bin").string() +
                  ": the capture folder " + (dir.path() / "missing").string() +
                  " cannot be opened (No such file or directory)\n");
    // This lists the parent folder, so it also shows that "missing" was not created.
    EXPECT_TRUE(files().empty());
}

// The capture folder may be opened as descriptor 0 (a run started with standard input
// closed): the dump is written through it like through any other.
TEST_F(RdramDumpTest, AFolderOpenedAsDescriptorZeroIsWrittenThrough) {
    const diagtest::ChildResult r = diagtest::run_child(dir.path(), [&] {
        ::close(STDIN_FILENO);
        // An open takes the lowest free descriptor number, which is 0 now that standard input is
        // closed.
        bmk::set_environment_for_tests({{"BMK_CAPTURE_DIR", dir.path().string()}, {"BMK_RDRAM_DUMP", "0,1,1"}});
        reset_rdram_dump_for_tests();
        deliver(1);
        // Ends the child without running destructors or exit handlers, which belong to the
        // parent's test run.
        std::_Exit(0);
    });
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.status;
    EXPECT_EQ(r.stderr_text, "");
    EXPECT_EQ(diagtest::read_file(dir.path() / "rdram_00000_00000A_00000B-801234.bin").size(), 0x800000u);
}

// What a user put at a dump's name that is no plain file is not written through or into:
// the dump says why and the next one is written. Each case runs in a child with an alarm,
// so that a write that waits on the FIFO ends the case as failed rather than holding it.
TEST_F(RdramDumpTest, ALinkOrFifoAtTheNameIsRefusedAndSaid) {
    const auto outside = dir.path() / "outside";
    std::filesystem::create_directory(outside);
    const auto capture = dir.path() / "capture";
    std::filesystem::create_directory(capture);
    const std::string name = "rdram_00000_00000A_00000B-801234.bin";
    const std::string next = "rdram_00001_00000A_00000B-801234.bin";
    struct Case {
        const char* what;
        void (*plant)(const std::filesystem::path& at, const std::filesystem::path& outside);
    };
    // The name of the case is also the word the message must end in, as in "it is a link".
    const Case cases[] = {
        {"link",
         [](const auto& at, const auto& out) {
             std::ofstream(out / "target") << "kept";
             std::filesystem::create_symlink(out / "target", at);
         }},
        {"FIFO", [](const auto& at, const auto&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing a link leaves its target in place, so "kept" can still be checked after the
        // last case.
        for (const auto& e : std::filesystem::directory_iterator(capture)) std::filesystem::remove(e.path());
        c.plant(capture / name, outside);
        const diagtest::ChildResult r = diagtest::run_child(dir.path(), [&] {
            ::alarm(10);
            bmk::set_environment_for_tests({{"BMK_CAPTURE_DIR", capture.string()}, {"BMK_RDRAM_DUMP", "0,1,2"}});
            reset_rdram_dump_for_tests();
            // List 0 meets the planted entry and list 1 must still be written.
            deliver(2);
        });
        // A child killed by the alarm has not exited normally, so WIFEXITED is false and the case
        // fails.
        EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.status;
        EXPECT_EQ(r.stderr_text, "[bmk] RDRAM dump: can't write " + (capture / name).string() + ": it is a " +
                                     c.what + "\n");
        EXPECT_EQ(diagtest::read_file(capture / next).size(), 0x800000u);
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(capture)) names.insert(e.path().filename().string());
        // The planted name must still be there, with no leftover of the refused write beside it.
        EXPECT_EQ(names, (std::set<std::string>{name, next}));
    }
    EXPECT_EQ(diagtest::read_file(outside / "target"), "kept");
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(outside)) names.insert(e.path().filename().string());
    EXPECT_EQ(names, std::set<std::string>{"target"});
}

}  // namespace
