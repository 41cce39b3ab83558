// ROM choice: every result of the runtime's check as the user reads it, and the dialog.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xxhash.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "dedara/game.h"
#include "dedara/paths.h"
#include "dedara/rom.h"
#include "game/game_info.h"
#include "platform/file_dialog.h"
#include "rom_choice/rom_choice.h"
#include "testkit/testkit.h"
#include "window/window.h"

// Stands in for the C library's read while a test names a file (by its inode): reads of that
// file fail with EIO, as a failing disk's do; every other read goes through.
std::atomic<ino_t> g_failing_inode{0};

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
    using ReadFn = ssize_t (*)(int, void*, size_t);
    static const auto real = reinterpret_cast<ReadFn>(dlsym(RTLD_NEXT, "read"));
    const ino_t failing = g_failing_inode.load();
    struct stat st;
    if (failing != 0 && ::fstat(fd, &st) == 0 && st.st_ino == failing) {
        errno = EIO;
        return -1;
    }
    return real(fd, buffer, count);
}

namespace {

namespace fs = std::filesystem;
using testkit::CartridgeBuilder;
using testkit::RomByteOrder;

class RomChoiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = temp_.path();
        dedara::set_data_folder_path(dir_ / "data");
        fs::create_directories(dir_ / "data");
        dedara::reset_games_for_tests();
        dedara::reset_rom_for_tests();
        cart_.internal_name("Brawlmark");
        dedara::GameRecord game;
        game.rom_hash = XXH3_64bits(cart_.z64().data(), cart_.z64().size());
        game.internal_name = bmk::game::kInternalName;
        game.display_name = bmk::game::kDisplayName;
        game.game_id = bmk::game::kGameId;
        game.save_type = 1;
        dedara::register_game(game);
    }
    void TearDown() override {
        platform::FileDialog::set_program_for_tests("zenity");
        dedara::reset_games_for_tests();
    }
    fs::path file(const std::string& name, const std::vector<uint8_t>& bytes) {
        const fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return p;
    }
    std::string explain(const fs::path& p) {
        testing::internal::CaptureStderr();
        std::string text = bmk::explain_rom_rejection(p);
        log_ = testing::internal::GetCapturedStderr();
        return text;
    }
    fs::path script(const std::string& body) {
        const fs::path p = dir_ / "fake-dialog.sh";
        std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(p, fs::perms::owner_all);
        return p;
    }

    testkit::TempDir temp_;
    fs::path dir_;
    std::string log_;
    CartridgeBuilder cart_{0x200000};
};

TEST_F(RomChoiceTest, EveryByteOrderOfTheGameIsAccepted) {
    for (RomByteOrder order : {RomByteOrder::V64, RomByteOrder::N64, RomByteOrder::Z64}) {
        EXPECT_EQ(explain(file("game.rom", cart_.image(order))), "") << static_cast<int>(order);
        EXPECT_EQ(log_, "");
        EXPECT_TRUE(dedara::is_rom_valid(bmk::game::kGameId));
    }
}

TEST_F(RomChoiceTest, RejectionTexts) {
    EXPECT_EQ(explain(file("empty.z64", {})), "Could not open that file.\n\nIt is empty.");
    EXPECT_THAT(log_, testing::StartsWith("[bmk] ROM rejected: "));
    EXPECT_EQ(explain(dir_ / "missing.z64"), "Could not open that file.\n\nNo such file or directory.");
    EXPECT_EQ(explain(dir_ / std::string(300, 'r')), "Could not open that file.\n\nFile name too long.");
    fs::create_directories(dir_ / "folder.z64");
    EXPECT_EQ(explain(dir_ / "folder.z64"), "Could not open that file.\n\nIt is a folder.");
    // A FIFO would hold the start until something writes to it.
    ASSERT_EQ(::mkfifo((dir_ / "fifo.z64").c_str(), 0600), 0);
    EXPECT_EQ(explain(dir_ / "fifo.z64"), "Could not open that file.\n\nIt is a FIFO, not a file.");
    EXPECT_EQ(explain("/dev/zero"), "Could not open that file.\n\nIt is a device, not a file.");
    // A disc image chosen by mistake is refused by its size, which the text names.
    const fs::path huge = file("disc.iso", cart_.z64());
    fs::resize_file(huge, std::uint64_t{100} << 30);
    EXPECT_EQ(explain(huge), "Could not open that file.\n\n" + huge.string() +
                                 " is 100 GiB (107374182400 bytes), 107307073536 bytes larger than any N64 ROM (64 "
                                 "MiB at most).");
    EXPECT_EQ(log_, "[bmk] ROM rejected: " + huge.string() + "\n");
    // One byte over is said as the byte over, not as a size the limit rounds to.
    const fs::path over = file("over.z64", cart_.z64());
    fs::resize_file(over, (std::uint64_t{64} << 20) + 1);
    EXPECT_EQ(explain(over), "Could not open that file.\n\n" + over.string() +
                                 " is 64.0 MiB (67108865 bytes), 1 byte larger than any N64 ROM (64 MiB at most).");
    // A file of exactly the largest size is read, not refused by its size: a read that then
    // fails is said as the read's error.
    const fs::path limit = file("limit.z64", cart_.z64());
    fs::resize_file(limit, std::uint64_t{64} << 20);
    struct stat limit_stat;
    ASSERT_EQ(::stat(limit.c_str(), &limit_stat), 0);
    g_failing_inode = limit_stat.st_ino;
    const std::string limit_text = explain(limit);
    g_failing_inode = 0;
    EXPECT_EQ(limit_text, "Could not open that file.\n\nIt cannot be read (Input/output error).");
    // Files that open and show no size, but whose read fails, say the read's error.
    EXPECT_EQ(explain("/proc/self/mem"), "Could not open that file.\n\nIt cannot be read (Input/output error).");
    EXPECT_EQ(explain("/proc/self/pagemap"), "Could not open that file.\n\nIt cannot be read (Invalid argument).");
    const std::string text = "just some text, not a cartridge at all";
    EXPECT_EQ(explain(file("notes.txt", std::vector<uint8_t>(text.begin(), text.end()))), "That file is not an N64 ROM.");
    CartridgeBuilder other_rev = cart_;
    other_rev.revision(1);
    EXPECT_EQ(explain(file("rev1.z64", other_rev.z64())),
              "That is not the right game or version.\n\n" + bmk::rom_requirement_text());
    CartridgeBuilder other_game(0x200000);
    other_game.internal_name("SOMETHING ELSE");
    EXPECT_THAT(explain(file("other.z64", other_game.z64())), testing::StartsWith("That is not the right game"));
    EXPECT_FALSE(dedara::is_rom_valid(bmk::game::kGameId));
    EXPECT_THAT(bmk::rom_requirement_text(),
                testing::MatchesRegex("This build needs Brawlmark \\(USA\\) \\(Rev 2\\) \\(v1\\.2\\)\n\\(sha1 [0-9a-f]{40}; "
                                      "\\.z64, \\.v64 or \\.n64\\)\\."));
}

// A file another program holds a write lease on (a file server does so for the clients that
// have it open) cannot be opened until the lease is broken, which may take the kernel's
// lease-break time: the reason's own open, like the reader's, answers at once that the file
// is busy instead of holding the choice that long.
TEST_F(RomChoiceTest, AFileHeldUnderALeaseIsSaidBusyAtOnce) {
    const fs::path held = file("held.z64", cart_.z64());
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // The lease's holder: it is told of the break by SIGIO and never gives the lease up.
        ::signal(SIGIO, SIG_IGN);
        const int fd = ::open(held.c_str(), O_RDONLY);
        const char leased = fd >= 0 && ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0 ? 1 : 0;
        (void)!::write(ready[1], &leased, 1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char leased = 0;
    const bool told = ::read(ready[0], &leased, 1) == 1;
    ::close(ready[0]);
    std::string text;
    if (told && leased == 1) text = explain(held);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ASSERT_TRUE(told);
    if (leased != 1) GTEST_SKIP() << "this file system takes no leases";
    EXPECT_EQ(text, "Could not open that file.\n\nResource temporarily unavailable.");
}

// A start from the desktop may have no standard input: the first descriptor the reason's
// check opens is then 0, and it is closed again.
void explain_without_standard_input(const fs::path& p) {
    ::close(STDIN_FILENO);
    const std::string text = bmk::explain_rom_rejection(p);
    const int next = ::open("/dev/null", O_RDONLY);  // the lowest free descriptor
    std::fprintf(stderr, "<%s|%d>\n", text.c_str(), next);
    std::fflush(nullptr);
    std::_Exit(0);
}

TEST_F(RomChoiceTest, WithoutStandardInputTheReasonIsStillRead) {
    const fs::path empty = file("empty.z64", {});
    EXPECT_EXIT(explain_without_standard_input(empty), testing::ExitedWithCode(0),
                "<Could not open that file\\.\n\nIt is empty\\.\\|0>\n");
}

// A build made without the digests has nothing to compare an image with: every image of
// the game (or another one) is met with what the build lacks and the script that gives it,
// never with a claim that it is the wrong one.
TEST_F(RomChoiceTest, WithoutADigestTheTextNamesTheMissingDigestAndTheScript) {
    dedara::reset_games_for_tests();
    dedara::GameRecord game;
    game.internal_name = bmk::game::kInternalName;
    game.display_name = bmk::game::kDisplayName;
    game.game_id = bmk::game::kGameId;
    dedara::register_game(game);
    EXPECT_FALSE(bmk::build_has_rom_digest());
    CartridgeBuilder other_game(0x200000);
    other_game.internal_name("SOMETHING ELSE");
    for (const fs::path& rom : {file("game.z64", cart_.z64()), file("other.z64", other_game.z64())}) {
        const std::string text = explain(rom);
        EXPECT_EQ(text, bmk::rom_requirement_text());
        EXPECT_THAT(text, testing::HasSubstr("without the digest of the supported ROM"));
        EXPECT_THAT(text, testing::HasSubstr("scripts/rom-digests.sh path/to/rom.z64"));
        EXPECT_THAT(text, testing::HasSubstr("-DBMK_ROM_XXH3=... -DBMK_ROM_SHA1=..."));
        EXPECT_THAT(text, testing::Not(testing::HasSubstr("not the right game")));
        EXPECT_THAT(text, testing::Not(testing::HasSubstr("0000000000")));
    }
}

// The script prints the two settings of an image in cartridge byte order, whichever order
// the file has: the XXH3-64 and the SHA-1 (by sha1sum) of the .z64 form.
TEST_F(RomChoiceTest, TheDigestScriptNamesTheImageInEveryByteOrder) {
    CartridgeBuilder cart(0x40000);
    cart.internal_name("Brawlmark");
    auto run = [&](const std::string& command) {
        std::string out;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buffer[256];
            while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
            ::pclose(pipe);
        }
        return out;
    };
    // The settings the script should print for a .z64 image: XXH3 here, SHA-1 by sha1sum.
    auto settings_of = [&](const std::vector<uint8_t>& z64) {
        const fs::path reference = file("reference.z64", z64);
        char xxh3[64];
        std::snprintf(xxh3, sizeof xxh3, "0x%016llxull", static_cast<unsigned long long>(XXH3_64bits(z64.data(), z64.size())));
        return std::string("-DBMK_ROM_XXH3=") + xxh3 + "\n-DBMK_ROM_SHA1=" +
               run("sha1sum '" + reference.string() + "' | cut -d' ' -f1");
    };
    const std::string expected = settings_of(cart.z64());
    ASSERT_EQ(expected.size(), 15u + 21u + 1u + 15u + 41u) << expected;
    for (RomByteOrder order : {RomByteOrder::Z64, RomByteOrder::V64, RomByteOrder::N64}) {
        const fs::path rom = file("game.rom", cart.image(order));
        EXPECT_EQ(run("bash " BMK_SCRIPTS_DIR "/rom-digests.sh '" + rom.string() + "'"), expected)
            << static_cast<int>(order);
    }
    // An image of odd length is padded with zero bytes to whole words, as the program does.
    std::vector<uint8_t> odd = cart.z64();
    odd.insert(odd.end(), {1, 2, 3});
    std::vector<uint8_t> padded = odd;
    padded.push_back(0);
    const std::string padded_settings = settings_of(padded);
    EXPECT_EQ(run("bash " BMK_SCRIPTS_DIR "/rom-digests.sh '" + file("odd.z64", odd).string() + "'"), padded_settings);

    const std::string text = "just some text";
    const fs::path notes = file("notes.txt", std::vector<uint8_t>(text.begin(), text.end()));
    EXPECT_EQ(run("bash " BMK_SCRIPTS_DIR "/rom-digests.sh '" + notes.string() + "' 2>&1; echo $?"),
              notes.string() + " is not an N64 ROM\n1\n");
}

// A folder by the stored ROM's name cannot be checked, replaced or removed: every road
// that meets it says so instead of asking for the ROM again.
TEST_F(RomChoiceTest, AStoredRomPathThatIsAFolderIsSaidSo) {
    const fs::path stored = dir_ / "data" / "bmk.us.z64";
    EXPECT_EQ(bmk::stored_rom_problem(), "");
    fs::create_directories(stored);
    const std::string problem = "The stored ROM " + stored.string() +
                                " is a folder. Move it away, then run once as: bmk path/to/rom.z64";
    EXPECT_EQ(bmk::stored_rom_problem(), problem);
    EXPECT_EQ(explain(file("game.z64", cart_.z64())),
              "That is the right ROM, but it could not be stored as " + stored.string() + " (Is a directory).\n\n" +
                  problem);
    EXPECT_TRUE(fs::is_directory(stored));
    EXPECT_FALSE(dedara::is_rom_valid(bmk::game::kGameId));
}

// The launcher's road: the dialog put up, then looked at, tick after tick, until it answers.
std::string pick() {
    bmk::RomDialog dialog;
    if (std::optional<std::string> at_once = dialog.open()) return *at_once;
    for (;;) {
        if (std::optional<std::string> text = dialog.answer()) return *text;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

TEST_F(RomChoiceTest, DialogRoads) {
    platform::FileDialog::set_program_for_tests((dir_ / "no-such-dialog").string());
    EXPECT_THAT(pick(), testing::StartsWith("Could not open a file dialog: "));

    platform::FileDialog::set_program_for_tests(script("exit 1").string());
    testing::internal::CaptureStderr();
    EXPECT_EQ(pick(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    platform::FileDialog::set_program_for_tests(script("exit 5").string());
    EXPECT_EQ(pick(), "File dialog error: the dialog failed with status 5");

    // While its program runs the dialog is up and answers nothing; closed (the run quitting),
    // its program is ended and it answers "".
    const fs::path pid_file = dir_ / "dialog.pid";
    platform::FileDialog::set_program_for_tests(
        script("echo $$ > '" + pid_file.string() + ".new'\nmv '" + pid_file.string() + ".new' '" +
               pid_file.string() + "'\nexec sleep 30")
            .string());
    {
        bmk::RomDialog dialog;
        EXPECT_EQ(dialog.open(), std::nullopt);
        EXPECT_TRUE(dialog.is_open());
        while (!fs::exists(pid_file)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(dialog.answer(), std::nullopt);
        EXPECT_TRUE(dialog.is_open());
        pid_t pid = 0;
        std::ifstream(pid_file) >> pid;
        ASSERT_GT(pid, 0);
        dialog.close();
        EXPECT_FALSE(dialog.is_open());
        EXPECT_EQ(::kill(pid, 0), -1);
        EXPECT_EQ(dialog.answer(), "");
    }

    // The ROM picked is checked and stored as soon as the program has answered, though it
    // left a helper running that holds its output.
    const fs::path rom = file("picked rom.v64", cart_.image(RomByteOrder::V64));
    const fs::path helper = dir_ / "helper.pid";
    platform::FileDialog::set_program_for_tests(
        script("sleep 30 &\necho $! > '" + helper.string() + "'\necho '" + rom.string() + "'").string());
    testing::internal::CaptureStderr();
    EXPECT_EQ(pick(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[bmk] ROM picked: " + rom.string() + "\n");
    EXPECT_TRUE(dedara::is_rom_valid(bmk::game::kGameId));
    pid_t helper_pid = 0;
    std::ifstream(helper) >> helper_pid;
    ASSERT_GT(helper_pid, 0);
    EXPECT_EQ(::kill(helper_pid, SIGKILL), 0) << "the helper ran on";

    // A termination signal while the dialog is up closes it, with the child its program
    // forked that holds the answer's pipe: the choice ends at once, with no text, not when
    // the child's sleep ends (in a child process, which collects the orphans and which an
    // alarm ends should the dialog be waited for).
    const fs::path held = dir_ / "held";
    platform::FileDialog::set_program_for_tests(
        script("sleep 20 &\necho $! > '" + held.string() + ".new'\nmv '" + held.string() + ".new' '" + held.string() +
               "'\nwait\necho /late")
            .string());
    auto pick_while_signalled = [&] {
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        ::alarm(10);
        bmk::install_termination_signals();
        std::thread signaller([&] {
            while (!fs::exists(held)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ::kill(::getpid(), SIGTERM);
        });
        const std::string text = pick();
        signaller.join();
        pid_t child = 0;
        std::ifstream(held) >> child;
        int status = 0;
        const bool ended = child > 0 && ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) &&
                           WTERMSIG(status) == SIGKILL;
        std::_Exit(text.empty() && ended && bmk::take_termination_signal() == SIGTERM ? 0 : 1);
    };
    EXPECT_EXIT(pick_while_signalled(), testing::ExitedWithCode(0), "");
}

}  // namespace
