// Files from outside: only regular files are read, with a size limit; JSON text is bounded
// in size and nesting before it is parsed, and damaged text ends in a reason, never a throw.
#include "platform/input_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "testkit/big_stack.h"
#include "testkit/standard_input_closed.h"

namespace {

namespace fs = std::filesystem;
using platform::InputFileRead;

class InputFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/bmk-input-file-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        dir_ = name;
    }
    void TearDown() override {
        if (socket_ >= 0) ::close(socket_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    // A listening Unix socket at `path`.
    void make_socket(const fs::path& path) {
        socket_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(socket_, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(path.string().size(), sizeof address.sun_path);
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        ASSERT_EQ(::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    fs::path dir_;
    int socket_ = -1;
};

// Each kind of path is read or refused without waiting: a FIFO without a writer would hold
// a plain open for ever.
TEST_F(InputFileTest, OnlyRegularFilesAreRead) {
    write(dir_ / "plain.txt", "hello");
    write(dir_ / "big.bin", std::string(1000, 'b'));
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    make_socket(dir_ / "socket");
    fs::create_directory(dir_ / "folder");
    fs::create_symlink(dir_ / "fifo", dir_ / "link-to-fifo");
    fs::create_symlink(dir_ / "plain.txt", dir_ / "link-to-plain");
    fs::create_symlink(dir_ / "nowhere", dir_ / "dangling");
    const struct {
        fs::path path;
        InputFileRead result;
        const char* why;
        const char* bytes;
    } cases[] = {
        {dir_ / "plain.txt", InputFileRead::Read, "", "hello"},
        {dir_ / "link-to-plain", InputFileRead::Read, "", "hello"},
        {dir_ / "absent", InputFileRead::Missing, "", ""},
        {dir_ / "dangling", InputFileRead::Missing, "", ""},
        {dir_ / "fifo", InputFileRead::Refused, "is a FIFO", ""},
        {dir_ / "link-to-fifo", InputFileRead::Refused, "is a FIFO", ""},
        {dir_ / "socket", InputFileRead::Refused, "is a socket", ""},
        {"/dev/zero", InputFileRead::Refused, "is a device", ""},
        {dir_ / "folder", InputFileRead::Refused, "is a folder", ""},
        {dir_ / "big.bin", InputFileRead::Refused, "is larger than 999 bytes", ""},
    };
    // Each read, whatever its result, closes what it opened.
    auto open_descriptors = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    };
    const auto before = open_descriptors();
    for (const auto& c : cases) {
        std::string bytes = "untouched";
        std::string why;
        EXPECT_EQ(platform::read_regular_file(c.path, 999, bytes, why), c.result) << c.path;
        EXPECT_EQ(open_descriptors(), before) << c.path;
        EXPECT_EQ(why, c.why) << c.path;
        if (c.result == InputFileRead::Read) {
            EXPECT_EQ(bytes, c.bytes);
        }
        else EXPECT_EQ(bytes, "untouched") << c.path;
    }
    // A block device is a device as much as a character one (/dev/zero above).
    fs::path block;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/dev", ec)) {
        if (entry.is_block_file(ec)) {
            block = entry.path();
            break;
        }
    }
    if (!block.empty()) {
        SCOPED_TRACE(block);
        std::string bytes = "untouched";
        std::string why;
        EXPECT_EQ(platform::special_file_reason(block), "is a device");
        EXPECT_EQ(platform::read_regular_file(block, 999, bytes, why), InputFileRead::Refused);
        EXPECT_EQ(why, "is a device");
        EXPECT_EQ(bytes, "untouched");
    }
    std::string why;
    EXPECT_EQ(platform::open_regular_file(dir_ / "fifo", why), -1);
    EXPECT_EQ(why, "is a FIFO");
    const int fd = platform::open_regular_file(dir_ / "plain.txt", why);
    ASSERT_GE(fd, 0);
    char c = 0;
    EXPECT_EQ(::read(fd, &c, 1), 1);  // a blocking descriptor again
    ::close(fd);
    EXPECT_EQ(platform::too_large_reason(std::uint64_t{16} << 20), "is larger than 16 MiB");
    // Whole mebibytes only; no limit at all is said in bytes.
    EXPECT_EQ(platform::too_large_reason((std::uint64_t{16} << 20) + 1), "is larger than 16777217 bytes");
    EXPECT_EQ(platform::too_large_reason(std::uint64_t{1} << 19), "is larger than 524288 bytes");
    EXPECT_EQ(platform::too_large_reason(std::uint64_t{3} << 20), "is larger than 3 MiB");
    EXPECT_EQ(platform::too_large_reason(0), "is larger than 0 bytes");
}

// A file that says it is empty but has more to read (as the kernel's own files do) is
// bounded by what is read: "Linux\n" is read within a limit of its 6 bytes, refused past 5.
TEST_F(InputFileTest, WhatIsReadIsBoundedWhereTheSizeSaysNothing) {
    const struct {
        std::uint64_t limit;
        InputFileRead result;
        const char* why;
        const char* bytes;
    } cases[] = {
        {6, InputFileRead::Read, "", "Linux\n"},
        {5, InputFileRead::Refused, "is larger than 5 bytes", "untouched"},
    };
    for (const auto& c : cases) {
        std::string bytes = "untouched";
        std::string why;
        EXPECT_EQ(platform::read_regular_file("/proc/sys/kernel/ostype", c.limit, bytes, why), c.result) << c.limit;
        EXPECT_EQ(why, c.why) << c.limit;
        EXPECT_EQ(bytes, c.bytes) << c.limit;
    }
}

// The descriptors handed out are blocking, closed on exec and open for the one direction
// asked; an output file is made with mode 0644 (less the umask) or cut to nothing. Refusals
// by type leave errno 0, a refused open its own errno.
TEST_F(InputFileTest, DescriptorsAreBlockingClosedOnExecAndOneWay) {
    write(dir_ / "plain.txt", "hello");
    write(dir_ / "old.txt", "old contents");
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    fs::create_directory(dir_ / "folder");
    const mode_t mask = ::umask(0);
    ::umask(mask);
    auto expect_descriptor = [](int fd, int access) {
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
        const int flags = ::fcntl(fd, F_GETFL);
        EXPECT_EQ(flags & O_ACCMODE, access);
        EXPECT_EQ(flags & O_NONBLOCK, 0);
        ::close(fd);
    };
    std::string why = "untouched";
    expect_descriptor(platform::open_regular_file(dir_ / "plain.txt", why), O_RDONLY);
    EXPECT_EQ(why, "untouched");
    expect_descriptor(platform::open_regular_output_file(dir_ / "new.txt", why), O_WRONLY);
    expect_descriptor(platform::open_regular_output_file(dir_ / "old.txt", why), O_WRONLY);
    EXPECT_EQ(why, "untouched");
    struct stat st {};
    ASSERT_EQ(::stat((dir_ / "new.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u & ~mask);
    EXPECT_EQ(fs::file_size(dir_ / "old.txt"), 0u);

    const struct {
        bool output;
        fs::path path;
        const char* why;
        int error;
    } refused[] = {
        {false, dir_ / "absent", "cannot be opened (No such file or directory)", ENOENT},
        {false, dir_ / "fifo", "is a FIFO", 0},
        {true, dir_ / "fifo", "is a FIFO", 0},
        {true, dir_ / "folder", "is a folder", 0},
        {true, dir_ / "absent" / "new.txt", "cannot be opened (No such file or directory)", ENOENT},
    };
    for (const auto& row : refused) {
        SCOPED_TRACE(row.path);
        errno = EBADF;
        EXPECT_EQ(row.output ? platform::open_regular_output_file(row.path, why) : platform::open_regular_file(row.path, why), -1);
        EXPECT_EQ(why, row.why);
        if (!row.output) {
            EXPECT_EQ(errno, row.error);
        }
    }
    // A file of exactly the limit is read.
    write(dir_ / "edge.bin", std::string(999, 'e'));
    std::string bytes;
    EXPECT_EQ(platform::read_regular_file(dir_ / "edge.bin", 999, bytes, why), InputFileRead::Read);
    EXPECT_EQ(bytes, std::string(999, 'e'));
}

// Under `ulimit -s 64` the main thread's whole stack is 64 KiB: a file of several reads is
// read whole on a stack smaller than that (in a child, which an overflow would kill).
// With the standard input closed a file opens as descriptor 0, which is a descriptor like any
// other: read whole, or handed out and closed by the caller.
TEST_F(InputFileTest, DescriptorZeroIsADescriptorLikeAnyOther) {
    write(dir_ / "plain.txt", "hello");
    testkit::StandardInputClosed closed;
    std::string bytes;
    std::string why = "untouched";
    EXPECT_EQ(platform::read_regular_file(dir_ / "plain.txt", 5, bytes, why), InputFileRead::Read);
    EXPECT_EQ(bytes, "hello");
    EXPECT_EQ(why, "untouched");
    EXPECT_TRUE(testkit::StandardInputClosed::free());
    EXPECT_EQ(platform::open_regular_file(dir_ / "plain.txt", why), 0);
    ::close(0);
    EXPECT_EQ(platform::open_regular_output_file(dir_ / "out.txt", why), 0);
    ::close(0);
    EXPECT_EQ(why, "untouched");
}

TEST_F(InputFileTest, AFileIsReadOnAStackSmallerThan64KiB) {
    std::string text;
    for (int i = 0; i < 200 * 1024; i++) text += char('a' + i % 26);
    write(dir_ / "long.txt", text);
    EXPECT_EXIT(
        {
            std::string bytes;
            std::string why;
            InputFileRead result = InputFileRead::Missing;
            testkit::run_on_stack_of(testkit::kSmallStackBytes, [&] {
                result = platform::read_regular_file(dir_ / "long.txt", 1 << 20, bytes, why);
            });
            std::exit(result == InputFileRead::Read && bytes == text && why.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(InputFileTest, JsonIsBoundedBeforeItIsParsed) {
    auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    auto repeated = [](const std::string& piece, std::size_t times) {
        std::string text;
        for (std::size_t i = 0; i < times; ++i) text += piece;
        return text;
    };
    const struct {
        const char* what;
        std::string text;
        const char* why;  // empty: parses
    } cases[] = {
        {"an object", R"({"a": [1, {"b": "[[[["}]})", ""},
        {"64 levels", nested(64), ""},
        {"65 levels", nested(65), "is nested more than 64 levels deep"},
        // Only a closer ends a level: white space, values and commas between the openers
        // take nothing away.
        {"65 levels apart", repeated("[ ", 65) + repeated("] ", 65), "is nested more than 64 levels deep"},
        {"65 levels of values", repeated("[1,", 64) + "[1" + repeated("]", 65), "is nested more than 64 levels deep"},
        {"65 levels of members", repeated("{\"k\":", 65) + "0" + repeated("}", 65),
         "is nested more than 64 levels deep"},
        {"64 levels apart", repeated("[ ", 64) + repeated("] ", 64), ""},
        // Each closer ends its level: many closed ones side by side stay one level deep.
        {"65 closed arrays side by side", "[" + repeated("[],", 64) + "[]]", ""},
        {"65 closed objects side by side", "[" + repeated("{},", 64) + "{}]", ""},
        {"64 levels twice in one array", "[" + nested(63) + "," + nested(63) + "]", ""},
        // A closer before any opener takes nothing away: the text is only not JSON.
        {"closers before any opener", "]}" + nested(64), "is not valid JSON"},
        // The closer of the outermost level takes it back to none.
        {"a closed array before 64 levels", "[]" + nested(64), "is not valid JSON"},
        {"brackets in a string do not count", "[\"" + std::string(100, '[') + "\"]", ""},
        {"an escaped quote keeps the string open", "[\"\\\"" + std::string(100, '{') + "\"]", ""},
        // An escape takes one character: the string ends at the quote after it.
        {"an escaped backslash before the closing quote", "[\"a\\\\b\"," + nested(64) + "]",
         "is nested more than 64 levels deep"},
        // 8 MB of brackets: refused by the depth scan, never handed to the parser.
        {"8 MB of [", std::string(8u << 20, '['), "is nested more than 64 levels deep"},
        {"larger than the limit", "[" + std::string((16u << 20), ' ') + "]", "is larger than 16 MiB"},
        // 16 MiB exactly is within the limit, one byte more is not; white space of either size
        // is empty only within it.
        {"the limit", "[" + std::string((16u << 20) - 2, ' ') + "]", ""},
        {"one past the limit", "[" + std::string((16u << 20) - 1, ' ') + "]", "is larger than 16 MiB"},
        {"white space of the limit", std::string(16u << 20, ' '), "is empty"},
        {"white space past the limit", std::string((16u << 20) + 1, ' '), "is larger than 16 MiB"},
        {"empty", "", "is empty"},
        {"white space", " \r\n\t", "is empty"},
        {"a comment", "{} // note", "is not valid JSON"},
        {"a trailing comma", "[1,]", "is not valid JSON"},
        {"NUL bytes", std::string("{\"a\":\0}", 7), "is not valid JSON"},
        {"invalid UTF-8", "[\"\xC3\x28\"]", "is not valid JSON"},
        {"a number out of range", "[1e400]", "is not valid JSON"},
    };
    for (const auto& c : cases) {
        nlohmann::json out = "untouched";
        std::string why;
        const bool parsed = platform::parse_bounded_json(c.text, out, &why);
        EXPECT_EQ(parsed, std::string(c.why).empty()) << c.what;
        if (!parsed) {
            EXPECT_EQ(why, c.why) << c.what;
            EXPECT_EQ(out, "untouched") << c.what;
        }
    }

    // Without a place for the reason the answer is the same.
    EXPECT_FALSE(platform::json_within_bounds(nested(65), nullptr));
    EXPECT_TRUE(platform::json_within_bounds(nested(64), nullptr));

    // The same through a file: a reason of either step.
    write(dir_ / "deep.json", nested(100));
    write(dir_ / "ok.json", R"({"k": 1})");
    nlohmann::json out;
    std::string why;
    EXPECT_EQ(platform::read_json_file(dir_ / "deep.json", out, why), InputFileRead::Refused);
    EXPECT_EQ(why, "is nested more than 64 levels deep");
    ASSERT_EQ(::mkfifo((dir_ / "fifo.json").c_str(), 0600), 0);
    EXPECT_EQ(platform::read_json_file(dir_ / "fifo.json", out, why), InputFileRead::Refused);
    EXPECT_EQ(why, "is a FIFO");
    EXPECT_EQ(platform::read_json_file(dir_ / "ok.json", out, why), InputFileRead::Read);
    EXPECT_EQ(out["k"], 1);
}

// Seeded random bracket and string soup around the limits: every text parses or gives one
// of the reasons, and what parses is never nested deeper than the limit.
TEST_F(InputFileTest, RandomNestingEndsInAParseOrAReason) {
    std::mt19937_64 rng(0x6A736F6E64656570ull);
    const char pieces[] = {'[', '{', ']', '}', '"', '\\', ',', ':', '1', ' ', 'a'};
    int parsed_count = 0;
    for (int run = 0; run < 2000; ++run) {
        std::string text;
        const std::size_t length = rng() % 400;
        // Runs of one bracket reach past the depth limit now and then.
        for (std::size_t i = 0; i < length; ++i) {
            const char c = pieces[rng() % std::size(pieces)];
            text.append((c == '[' || c == '{') && rng() % 8 == 0 ? 1 + rng() % 80 : 1, c);
        }
        nlohmann::json out;
        std::string why;
        if (platform::parse_bounded_json(text, out, &why)) {
            ++parsed_count;
            std::size_t deepest = 0;
            auto depth = [&](auto&& self, const nlohmann::json& v, std::size_t d) -> void {
                if (!v.is_structured()) return;
                deepest = std::max(deepest, d + 1);
                for (const auto& e : v) self(self, e, d + 1);
            };
            depth(depth, out, 0);
            EXPECT_LE(deepest, platform::kMaxJsonDepth) << text;
        } else {
            EXPECT_TRUE(why == "is empty" || why == "is nested more than 64 levels deep" || why == "is not valid JSON")
                << why;
        }
    }
    EXPECT_GT(parsed_count, 0);
}

}  // namespace
