// Files written from a folder's descriptor: never through a link, never into a FIFO, whole
// or not at all.
#include "platform/folder_file.h"
#include "platform/host_thread.h"
#include "testkit/standard_input_closed.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/time.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::atomic<int> parts{0};  // timer signals the writer took

class FolderFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/bmk-folder-file-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        dir_ = name;
        fs::create_directories(dir_ / "folder" / "sub");
        fs::create_directories(dir_ / "elsewhere");
        std::string why;
        fd_ = platform::open_folder(dir_ / "folder", why);
        ASSERT_GE(fd_, 0) << why;
    }
    void TearDown() override {
        if (fd_ >= 0) ::close(fd_);
        fs::remove_all(dir_);
    }
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::vector<std::string> names(const fs::path& p) const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(p)) out.push_back(e.path().filename());
        std::sort(out.begin(), out.end());
        return out;
    }
    bool write(const std::vector<std::string>& at, const std::string& bytes, std::string& why) const {
        return platform::write_file_in_folder(fd_, at, bytes.data(), bytes.size(), why);
    }
    fs::path dir_;
    int fd_ = -1;
};

TEST_F(FolderFileTest, WritesAndReplacesWholeFiles) {
    std::string why;
    ASSERT_TRUE(write({"a.bin"}, "first", why)) << why;
    ASSERT_TRUE(write({"a.bin"}, "second", why)) << why;
    ASSERT_TRUE(write({"sub", "b.bin"}, "deep", why)) << why;
    EXPECT_EQ(read(dir_ / "folder" / "a.bin"), "second");
    EXPECT_EQ(read(dir_ / "folder" / "sub" / "b.bin"), "deep");
    EXPECT_EQ(names(dir_ / "folder"), (std::vector<std::string>{"a.bin", "sub"}));
    // Writes and refusals close every descriptor they opened.
    auto open_descriptors = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    };
    const auto before = open_descriptors();
    ASSERT_TRUE(write({"sub", "b.bin"}, "again", why)) << why;
    EXPECT_FALSE(write({"sub", "none", "c.bin"}, "x", why));
    EXPECT_FALSE(write({"sub"}, "x", why));
    EXPECT_EQ(open_descriptors(), before);
    // Made with mode 0644, less the umask.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat((dir_ / "folder" / "a.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u & ~mask);
}

// A link at the name or on the way, or anything else that is no file, is refused and stays
// as it was; nothing is left beside it.
TEST_F(FolderFileTest, RefusesWhatIsNoPlainFileAndFollowsNoLink) {
    const fs::path folder = dir_ / "folder";
    std::ofstream(dir_ / "elsewhere" / "target") << "kept";
    fs::create_symlink(dir_ / "elsewhere" / "target", folder / "link.bin");
    fs::create_directory_symlink(dir_ / "elsewhere", folder / "out");
    fs::create_directory_symlink(folder / "sub", folder / "inner");
    ASSERT_EQ(::mkfifo((folder / "fifo.bin").c_str(), 0600), 0);
    const struct {
        std::vector<std::string> at;
        const char* why;
    } cases[] = {
        {{"link.bin"}, "is a link"},
        {{"out", "x.bin"}, "out is a link"},
        {{"inner", "x.bin"}, "inner is a link"},
        {{"fifo.bin"}, "is a FIFO"},
        {{"sub"}, "is a folder"},
        {{"none", "x.bin"}, "No such file or directory"},
        // A name the system cannot look up: its reason, and nothing is written.
        {{std::string(256, 'n')}, "File name too long"},
        {{"sub", std::string(256, 'n')}, "File name too long"},
        {{std::string(256, 'n'), "x.bin"}, "File name too long"},
        // A name only the final rename refuses: its reason, and the temporary file is gone.
        {{"x.bin/"}, "Not a directory"},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(write(c.at, "bytes", why)) << c.at.back().substr(0, 16);
        EXPECT_EQ(why, c.why) << c.at.back().substr(0, 16);
    }
    // A socket and devices of both kinds (made where the system lets this process make them)
    // keep their names.
    std::vector<std::pair<std::string, const char*>> special;
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", (folder / "socket.bin").c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    special.emplace_back("socket.bin", "is a socket");
    if (::mknod((folder / "char.bin").c_str(), S_IFCHR | 0600, makedev(1, 5)) == 0) {
        special.emplace_back("char.bin", "is a device");
    }
    if (::mknod((folder / "block.bin").c_str(), S_IFBLK | 0600, makedev(7, 0)) == 0) {
        special.emplace_back("block.bin", "is a device");
    }
    for (const auto& [name, reason] : special) {
        std::string why;
        EXPECT_FALSE(write({name}, "bytes", why)) << name;
        EXPECT_EQ(why, reason) << name;
        struct stat st;
        ASSERT_EQ(::lstat((folder / name).c_str(), &st), 0) << name;
        EXPECT_FALSE(S_ISREG(st.st_mode)) << name;
        fs::remove(folder / name);
    }
    ::close(listener);
    EXPECT_EQ(read(dir_ / "elsewhere" / "target"), "kept");
    EXPECT_EQ(names(dir_ / "elsewhere"), std::vector<std::string>{"target"});
    EXPECT_EQ(names(folder), (std::vector<std::string>{"fifo.bin", "inner", "link.bin", "out", "sub"}));
    EXPECT_TRUE(fs::is_empty(folder / "sub"));
}

// A file named by its path is written as inside its folder: a link at the name is refused
// and the file it names kept; the folder that holds it must be there.
TEST_F(FolderFileTest, AFileNamedByItsPathIsWrittenAsInItsFolder) {
    const fs::path folder = dir_ / "folder";
    std::ofstream(dir_ / "elsewhere" / "target") << "kept";
    fs::create_symlink(dir_ / "elsewhere" / "target", folder / "link.bin");
    const struct {
        fs::path path;
        std::string why;  // empty: written
    } cases[] = {
        {folder / "a.bin", ""},
        {folder / "link.bin", "is a link"},
        {folder / "sub", "is a folder"},
        {folder / "sub" / "..", "is a folder"},
        {dir_ / "none" / "a.bin", "the folder " + (dir_ / "none").string() + " cannot be opened (No such file or directory)"},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_EQ(platform::write_file_at(c.path, "bytes", 5, why), c.why.empty()) << c.path;
        EXPECT_EQ(why, c.why) << c.path;
    }
    EXPECT_EQ(read(folder / "a.bin"), "bytes");
    EXPECT_EQ(read(dir_ / "elsewhere" / "target"), "kept");
    EXPECT_EQ(names(folder), (std::vector<std::string>{"a.bin", "link.bin", "sub"}));
}

// A file that is replaced keeps its permissions, a private one too; one its owner made
// read-only (whatever the others may do) is kept as it was, also for root, whom a plain write
// would let through. Only the owner's write bit decides.
TEST_F(FolderFileTest, AReplacedFileKeepsItsModeAndOneMadeReadOnlyIsKept) {
    const fs::path folder = dir_ / "folder";
    const struct {
        mode_t mode;
        bool replaced;
    } cases[] = {
        {0600, true}, {0640, true}, {0604, true}, {0200, true}, {0700, true}, {0644, true},
        {0444, false}, {0400, false}, {0577, false}, {0000, false}, {0555, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode));
        const fs::path path = folder / "private.bin";
        fs::remove(path);
        std::ofstream(path) << "old";
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        std::string why;
        EXPECT_EQ(platform::write_file_at(path, "new bytes", 9, why), c.replaced);
        EXPECT_EQ(why, c.replaced ? "" : "is read-only");
        EXPECT_EQ(read(path), c.replaced ? "new bytes" : "old");
        struct stat st {};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_EQ(names(folder), (std::vector<std::string>{"private.bin", "sub"}));
    }
}

// A run looks for leftovers in a folder once: the first write (or open) there removes them,
// later ones do not list the folder again. Another
// folder is looked at on its first use.
TEST_F(FolderFileTest, AFolderIsCleanedOfLeftoversOnceARun) {
    const fs::path once = dir_ / "once";
    const fs::path other = dir_ / "other";
    fs::create_directories(once);
    fs::create_directories(other);
    std::ofstream(once / ".bmk-write-early1") << "left by an earlier run";
    std::string why;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(platform::write_file_at(once / "a.bin", "a", 1, why)) << why;
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "[files] removed " + (once / ".bmk-write-early1").string() +
                        ", a temporary file that an unfinished write left behind\n");

    std::ofstream(once / ".bmk-write-later1") << "made after the first look";
    std::ofstream(other / ".bmk-write-other1") << "left by an earlier run";
    testing::internal::CaptureStderr();
    ASSERT_TRUE(platform::write_file_at(once / "b.bin", "b", 1, why)) << why;
    const int again = platform::open_folder(once, why);
    ASSERT_GE(again, 0) << why;
    ::close(again);
    ASSERT_TRUE(platform::write_file_at(other / "c.bin", "c", 1, why)) << why;
    said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "[files] removed " + (other / ".bmk-write-other1").string() +
                        ", a temporary file that an unfinished write left behind\n");
    EXPECT_EQ(names(once), (std::vector<std::string>{".bmk-write-later1", "a.bin", "b.bin"}));
    EXPECT_EQ(names(other), std::vector<std::string>{"c.bin"});
}

// Opening a folder removes what killed writers left in it, each removal said: their plain
// temporary files that no writer holds, and links or second names with such names (as
// names). Files that only look like them, and one a writer still holds, stay.
TEST_F(FolderFileTest, OpeningAFolderRemovesTheLeftoversOfKilledWriters) {
    const fs::path folder = dir_ / "folder";
    std::ofstream(dir_ / "elsewhere" / "target") << "kept";
    for (const char* name : {".bmk-write-aB3xY9", ".bmk-write-HELD01", ".bmk-write-abcdefg", ".bmk-write-ab_123",
                             "x.bmk-write-aB3xY9", ".bmk-write-abcde", ".bmk-writeXaB3xY9"}) {
        std::ofstream(folder / name) << "half an image";
    }
    fs::create_symlink(dir_ / "elsewhere" / "target", folder / ".bmk-write-Link00");
    fs::create_hard_link(dir_ / "elsewhere" / "target", folder / ".bmk-write-Hard00");
    ASSERT_EQ(::mkfifo((folder / ".bmk-write-Fifo00").c_str(), 0600), 0);
    fs::create_directory(folder / ".bmk-write-Fold00");
    const int held = ::open((folder / ".bmk-write-HELD01").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    std::string why;
    platform::forget_cleaned_folders_for_tests();  // the set-up opened it: as a new run
    testing::internal::CaptureStderr();
    const int fd = platform::open_folder(folder, why);
    const std::string said = testing::internal::GetCapturedStderr();
    ::close(held);
    ASSERT_GE(fd, 0) << why;
    ::close(fd);
    const auto removed = [&](const char* name, const char* what) {
        return "[files] removed " + (folder / name).string() + ", a " + what + " that an unfinished write left behind\n";
    };
    for (const std::string& line : {removed(".bmk-write-aB3xY9", "temporary file"), removed(".bmk-write-Link00", "link"),
                                    removed(".bmk-write-Hard00", "second name of another file")}) {
        EXPECT_NE(said.find(line), std::string::npos) << said;
    }
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 3) << said;
    EXPECT_EQ(names(folder), (std::vector<std::string>{".bmk-write-Fifo00", ".bmk-write-Fold00", ".bmk-write-HELD01",
                                                       ".bmk-write-ab_123", ".bmk-write-abcde", ".bmk-write-abcdefg",
                                                       ".bmk-writeXaB3xY9", "sub", "x.bmk-write-aB3xY9"}));
    EXPECT_EQ(read(dir_ / "elsewhere" / "target"), "kept");
    EXPECT_EQ(names(dir_ / "elsewhere"), std::vector<std::string>{"target"});
}

// A writer holds its temporary file from the moment it is made: a cleaner opening the folder
// again and again while a large file is written never removes it, and the file arrives whole.
TEST_F(FolderFileTest, ACleanerRunningDuringAWriteLeavesItsFileAlone) {
    std::string bytes(32 << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + (i >> 13));
    std::atomic<bool> done{false};
    // A small stack: the system keeps a thread's stack for the next one that fits in it, and
    // the tests of threads read back the sizes they asked for.
    platform::HostThread cleaner(256 * 1024, [&] {
        while (!done.load()) {
            std::string why;
            platform::forget_cleaned_folders_for_tests();  // each open looks, as a new run's does
            const int fd = platform::open_folder(dir_ / "folder", why);
            if (fd >= 0) ::close(fd);
        }
    });
    bool ok = true;
    std::string why;
    for (int round = 0; round < 4 && ok; ++round) ok = write({"big.bin"}, bytes, why);
    done.store(true);
    cleaner.join();
    EXPECT_TRUE(ok) << why;
    EXPECT_TRUE(read(dir_ / "folder" / "big.bin") == bytes);
    EXPECT_EQ(names(dir_ / "folder"), (std::vector<std::string>{"big.bin", "sub"}));
}

// Each write goes through a temporary file of exactly the form the cleaner removes: the
// prefix and six letters, drawn from all 62 (the first and the last of them show up within
// a few hundred names).
TEST_F(FolderFileTest, TemporaryFilesHaveTheFormTheCleanerKnows) {
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, (dir_ / "folder").c_str(), IN_CREATE), 0);
    constexpr int kWrites = 300;
    std::string why;
    for (int i = 0; i < kWrites; ++i) ASSERT_TRUE(write({"a.bin"}, "x", why)) << why;
    std::vector<std::string> created;
    alignas(inotify_event) char buf[65536];
    for (;;) {
        const ssize_t n = ::read(watch, buf, sizeof buf);
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buf + at);
            created.emplace_back(event->name);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    ::close(watch);
    ASSERT_EQ(created.size(), static_cast<std::size_t>(kWrites));
    const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::set<char> seen;
    for (const std::string& name : created) {
        ASSERT_EQ(name.size(), 17u) << name;
        ASSERT_EQ(name.substr(0, 11), ".bmk-write-") << name;
        for (const char c : name.substr(11)) {
            ASSERT_NE(letters.find(c), std::string::npos) << name;
            seen.insert(c);
        }
    }
    EXPECT_TRUE(seen.count('a') && seen.count('9'));
    EXPECT_EQ(names(dir_ / "folder"), (std::vector<std::string>{"a.bin", "sub"}));
}

// With the standard input closed the next descriptor opened is 0: a folder opened so still
// has its leftovers removed, and a subfolder or temporary file that gets it is used and
// closed like any other.
TEST_F(FolderFileTest, DescriptorZeroIsADescriptorLikeAnyOther) {
    fs::create_directories(dir_ / "folder" / "sub" / "deeper");
    std::ofstream(dir_ / "elsewhere" / ".bmk-write-abc123") << "left";
    std::string why = "untouched";
    testkit::StandardInputClosed closed;
    const int other = platform::open_folder(dir_ / "elsewhere", why);
    EXPECT_EQ(other, 0);
    EXPECT_EQ(why, "untouched");
    ::close(other);
    EXPECT_EQ(names(dir_ / "elsewhere"), std::vector<std::string>{});
    // The subfolder gets descriptor 0; with two subfolders the first is closed once the
    // second is open.
    for (const std::vector<std::string>& at : {std::vector<std::string>{"sub", "one.bin"},
                                               std::vector<std::string>{"sub", "deeper", "two.bin"},
                                               std::vector<std::string>{"three.bin"}}) {
        SCOPED_TRACE(at.back());
        ASSERT_TRUE(testkit::StandardInputClosed::free());
        EXPECT_TRUE(write(at, at.back(), why)) << why;
        EXPECT_TRUE(testkit::StandardInputClosed::free());
    }
    EXPECT_EQ(why, "untouched");
    EXPECT_EQ(read(dir_ / "folder" / "sub" / "one.bin"), "one.bin");
    EXPECT_EQ(read(dir_ / "folder" / "sub" / "deeper" / "two.bin"), "two.bin");
    EXPECT_EQ(read(dir_ / "folder" / "three.bin"), "three.bin");
}

// What the system takes in parts (a pipe whose writes a timer's signals cut short) is still
// written whole and in order.
TEST(WriteAll, WritesTakenInPartsArriveWholeAndInOrder) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::string data(2 << 20, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 251);
    // The reader takes no signal and reads slowly, so that the writer's writes wait and are cut.
    sigset_t timer;
    sigemptyset(&timer);
    sigaddset(&timer, SIGALRM);
    pthread_sigmask(SIG_BLOCK, &timer, nullptr);
    std::string got;
    platform::HostThread reader(256 * 1024, [&] {
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(ends[0], buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<std::size_t>(n));
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    });
    pthread_sigmask(SIG_UNBLOCK, &timer, nullptr);
    struct sigaction sa = {}, old = {};
    sa.sa_handler = [](int) { parts.fetch_add(1); };
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGALRM, &sa, &old);  // no SA_RESTART: a write the signal meets ends early
    const struct itimerval every = {{0, 500}, {0, 500}}, off = {};
    ::setitimer(ITIMER_REAL, &every, nullptr);
    const bool ok = platform::write_all(ends[1], data.data(), data.size());
    ::setitimer(ITIMER_REAL, &off, nullptr);
    ::sigaction(SIGALRM, &old, nullptr);
    ::close(ends[1]);
    reader.join();
    ::close(ends[0]);
    EXPECT_TRUE(ok);
    EXPECT_GT(parts.load(), 1);
    EXPECT_EQ(got.size(), data.size());
    EXPECT_TRUE(got == data);
}

TEST_F(FolderFileTest, OpensOnlyFolders) {
    std::ofstream(dir_ / "file") << "x";
    std::string why;
    // A folder's descriptor is read-only, closed on exec and opened without waiting.
    EXPECT_EQ(::fcntl(fd_, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    EXPECT_EQ(::fcntl(fd_, F_GETFL) & (O_ACCMODE | O_NONBLOCK), O_RDONLY | O_NONBLOCK);
    EXPECT_EQ(platform::open_folder(dir_ / "file", why), -1);
    EXPECT_EQ(why, "is no folder");
    EXPECT_EQ(platform::open_folder(dir_ / "none", why), -1);
    EXPECT_EQ(why, "cannot be opened (No such file or directory)");
}

}  // namespace
