// The flags of every file the platform layer opens for itself: each descriptor it holds, even
// for a moment, is closed on exec, so that a program started from another thread meanwhile
// inherits none of them. These descriptors never leave the call, so the test program stands
// in for the C library's open, openat and flock: it notes what the calling thread asks for,
// refuses what a test makes it refuse, and passes the rest on unchanged.
#include "platform/code_address.h"
#include "platform/crash.h"
#include "platform/folder_file.h"
#include "platform/input_file.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

struct Opened {
    std::string path;
    int flags;
    mode_t mode;
    bool operator==(const Opened&) const = default;
};

// Only the thread that records is noted; the list is its own.
thread_local std::vector<Opened>* t_opened = nullptr;
// While set, this thread's exclusive creations fail with this error, as if the name were
// taken (EEXIST) or the folder refused it.
thread_local int t_exclusive_error = 0;
// This thread's next locks that fail with t_lock_error: EWOULDBLOCK where another (a cleaner
// that came first) holds the file, another error on a file system without locks.
thread_local int t_locks_taken = 0;
thread_local int t_lock_error = EWOULDBLOCK;
// Run on this thread just before its next open goes on: the path may change meanwhile.
thread_local std::function<void()> t_before_open;

bool takes_mode(int flags) { return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE; }

void note(const char* path, int flags, mode_t mode) {
    if (!t_opened) return;
    std::vector<Opened>* list = t_opened;
    t_opened = nullptr;  // what the note allocates is no open of the code under test
    list->push_back({path, flags, mode});
    t_opened = list;
}

// The opens `body` makes on this thread.
template <typename Body>
std::vector<Opened> opens_of(Body&& body) {
    std::vector<Opened> opened;
    t_opened = &opened;
    body();
    t_opened = nullptr;
    return opened;
}

std::ostream& operator<<(std::ostream& os, const Opened& o) {
    return os << o.path << " flags 0" << std::oct << o.flags << " mode 0" << o.mode << std::dec;
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if (takes_mode(flags)) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    note(path, flags, mode);
    if (t_before_open) std::exchange(t_before_open, nullptr)();
    using Open = int (*)(const char*, int, ...);
    static const auto next = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, "open"));
    return next(path, flags, mode);
}

extern "C" int openat(int dir, const char* path, int flags, ...) {
    mode_t mode = 0;
    if (takes_mode(flags)) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    note(path, flags, mode);
    if (t_exclusive_error != 0 && (flags & O_EXCL) != 0) {
        errno = t_exclusive_error;
        return -1;
    }
    using OpenAt = int (*)(int, const char*, int, ...);
    static const auto next = reinterpret_cast<OpenAt>(::dlsym(RTLD_NEXT, "openat"));
    return next(dir, path, flags, mode);
}

extern "C" int flock(int fd, int operation) {
    if (t_locks_taken > 0 && (operation & LOCK_NB) != 0) {
        --t_locks_taken;
        errno = t_lock_error;
        return -1;
    }
    using Flock = int (*)(int, int);
    static const auto next = reinterpret_cast<Flock>(::dlsym(RTLD_NEXT, "flock"));
    return next(fd, operation);
}

namespace {

__attribute__((noinline)) int described_here(int x) {
    asm volatile("");
    return x + 1;
}

// The mappings and the module file, each read only.
TEST(OpenFlags, CodeAddressesReadTheMappingsAndTheModuleFile) {
    auto resolver = std::make_unique<platform::CodeAddressResolver>();
    platform::CodeAddress where{};
    EXPECT_EQ(opens_of([&] { resolver->refresh(); }),
              (std::vector<Opened>{{"/proc/self/maps", O_RDONLY | O_CLOEXEC, 0}}));
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    EXPECT_EQ(opens_of([&] { resolver->describe(reinterpret_cast<uint64_t>(&described_here), false, where); }),
              (std::vector<Opened>{{self, O_RDONLY | O_CLOEXEC, 0}}));
    EXPECT_STREQ(where.symbol, "(anonymous namespace)::described_here");
}

// A thread's name from the kernel, and the list of the process's threads (a folder).
TEST(OpenFlags, ThreadNamesAndTheThreadList) {
    uint64_t id = 0;
    std::thread([&] { id = platform::current_thread_id(); }).join();
    // A thread that is gone, so that no registered name answers before the kernel is asked.
    char buf[64];
    EXPECT_EQ(opens_of([&] { platform::thread_description(id, buf, sizeof buf); }),
              (std::vector<Opened>{{"/proc/self/task/" + std::to_string(id) + "/comm", O_RDONLY | O_CLOEXEC, 0}}));
    uint64_t ids[8];
    EXPECT_EQ(opens_of([&] { platform::list_process_threads(ids, 8); }),
              (std::vector<Opened>{{"/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0}}));
}

// A folder, the leftover it checks, the subfolders on the way to a file and the file's
// temporary: none followed through a link, none waited on, the new file only made afresh.
TEST(OpenFlags, FoldersLeftoversSubfoldersAndTemporaries) {
    char name[] = "/tmp/bmk-open-flags-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    const std::filesystem::path dir = name;
    std::filesystem::create_directories(dir / "sub");
    std::ofstream(dir / ".bmk-write-abc123") << "left";
    std::string why;
    int fd = -1;
    const auto opened = opens_of([&] { fd = platform::open_folder(dir, why); });
    ASSERT_GE(fd, 0) << why;
    EXPECT_EQ(opened, (std::vector<Opened>{
                          {dir.string(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK, 0},
                          {".bmk-write-abc123", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0},
                      }));
    const auto written = opens_of([&] {
        EXPECT_TRUE(platform::write_file_in_folder(fd, {"sub", "file.bin"}, "data", 4, why)) << why;
    });
    ::close(fd);
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0], (Opened{"sub", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0}));
    EXPECT_EQ(written[1].path.rfind(".bmk-write-", 0), 0u) << written[1];
    EXPECT_EQ(written[1].flags, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK) << written[1];
    EXPECT_EQ(written[1].mode, 0644u) << written[1];
    // Input and output files: opened without waiting and without becoming the terminal of
    // the process; an output file is made with mode 0644 or cut to nothing.
    std::ofstream(dir / "in.txt") << "in";
    EXPECT_EQ(opens_of([&] { ::close(platform::open_regular_file(dir / "in.txt", why)); }),
              (std::vector<Opened>{{(dir / "in.txt").string(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0}}));
    EXPECT_EQ(opens_of([&] { ::close(platform::open_regular_output_file(dir / "out.txt", why)); }),
              (std::vector<Opened>{{(dir / "out.txt").string(),
                                    O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644}}));
    std::filesystem::remove_all(dir);
}

// How many descriptors the process has open.
long open_descriptors() {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator());
}

// A temporary name that is taken is tried again under another, 100 times in all; any other
// refusal ends the write at once. Either way nothing is written and no descriptor is left.
TEST(OpenFlags, ATakenTemporaryNameIsTriedAgainAHundredTimes) {
    char name[] = "/tmp/bmk-open-flags-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    const std::filesystem::path dir = name;
    std::string why;
    const int fd = platform::open_folder(dir, why);
    ASSERT_GE(fd, 0) << why;
    const long before = open_descriptors();
    const struct {
        int error;
        size_t attempts;
        const char* why;
    } rows[] = {{EEXIST, 100, "File exists"}, {EACCES, 1, "Permission denied"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        why.clear();
        t_exclusive_error = row.error;
        const auto opened = opens_of([&] { EXPECT_FALSE(platform::write_file_in_folder(fd, {"f.bin"}, "x", 1, why)); });
        t_exclusive_error = 0;
        EXPECT_EQ(opened.size(), row.attempts);
        EXPECT_EQ(why, row.why);
        EXPECT_EQ(open_descriptors(), before);
    }
    // Temporary files that a cleaner locked first are its to remove: the write lets each go
    // (closed) and tries another name, 100 times in all.
    t_locks_taken = 100;
    const auto all_taken = opens_of([&] { EXPECT_FALSE(platform::write_file_in_folder(fd, {"f.bin"}, "x", 1, why)); });
    EXPECT_EQ(t_locks_taken, 0);
    EXPECT_EQ(all_taken.size(), 100u);
    EXPECT_EQ(why, "File exists");
    EXPECT_EQ(open_descriptors(), before);
    for (const Opened& o : all_taken) std::filesystem::remove(dir / o.path);
    // A file system without locks lets no cleaner lock the file either: it is written.
    t_locks_taken = 1;
    t_lock_error = ENOLCK;
    const auto unlocked = opens_of([&] { EXPECT_TRUE(platform::write_file_in_folder(fd, {"f.bin"}, "data", 4, why)) << why; });
    t_lock_error = EWOULDBLOCK;
    EXPECT_EQ(t_locks_taken, 0);
    EXPECT_EQ(unlocked.size(), 1u);
    EXPECT_EQ(open_descriptors(), before);
    std::filesystem::remove(dir / "f.bin");
    // One taken, the next name is written.
    t_locks_taken = 1;
    const auto opened = opens_of([&] { EXPECT_TRUE(platform::write_file_in_folder(fd, {"f.bin"}, "data", 4, why)) << why; });
    EXPECT_EQ(t_locks_taken, 0);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_NE(opened[0].path, opened[1].path);
    EXPECT_EQ(open_descriptors(), before);
    std::ifstream in(dir / "f.bin");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "data");
    EXPECT_TRUE(std::filesystem::exists(dir / opened[0].path));  // the cleaner's
    EXPECT_FALSE(std::filesystem::exists(dir / opened[1].path));
    ::close(fd);
    std::filesystem::remove_all(dir);
}

// A path checked as a plain file that becomes a FIFO or a folder before it is opened is
// refused by what was opened: the descriptor closed, errno 0 for a refusal by type.
TEST(OpenFlags, APathThatChangesBeforeItIsOpenedIsRefusedByWhatWasOpened) {
    char name[] = "/tmp/bmk-open-flags-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    const std::filesystem::path dir = name;
    const std::filesystem::path file = dir / "file.txt";
    auto becomes_fifo = [&] {
        std::filesystem::remove(file);
        ::mkfifo(file.c_str(), 0600);
    };
    auto becomes_folder = [&] {
        std::filesystem::remove(file);
        std::filesystem::create_directory(file);
    };
    const struct {
        const char* name;
        bool output;
        std::function<void()> change;
        const char* why;
        int error;
    } rows[] = {
        {"fifo", false, becomes_fifo, "is a FIFO", 0},
        {"folder", false, becomes_folder, "is a folder", 0},
        {"fifo out", true, becomes_fifo, "is a FIFO", -1},
        {"folder out", true, becomes_folder, "cannot be opened (Is a directory)", -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(file);
        std::ofstream(file) << "plain";
        const long before = open_descriptors();
        std::string why;
        t_before_open = row.change;
        errno = 77;
        const int fd = row.output ? platform::open_regular_output_file(file, why) : platform::open_regular_file(file, why);
        const int error = errno;
        t_before_open = nullptr;
        EXPECT_EQ(fd, -1);
        EXPECT_EQ(why, row.why);
        if (row.error >= 0) {
            EXPECT_EQ(error, row.error);
        }
        EXPECT_EQ(open_descriptors(), before);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
