#include "common/environment.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "testkit/standard_input_closed.h"
#include "testkit/temp_dir.h"

// Stands in for the C library's fdopen while a test asks it to fail, as it does when memory
// runs out; otherwise it goes through.
std::atomic<bool> g_fdopen_fails{false};

extern "C" FILE* fdopen(int fd, const char* mode) {
    using FdopenFn = FILE* (*)(int, const char*);
    static const auto real = reinterpret_cast<FdopenFn>(dlsym(RTLD_NEXT, "fdopen"));
    if (g_fdopen_fails.load()) {
        errno = ENOMEM;
        return nullptr;
    }
    return real(fd, mode);
}

namespace bmk {
namespace {

// A table replaces the process environment whole until it is reset.
TEST(EnvironmentTest, ATableHidesTheProcessEnvironmentUntilReset) {
    ::setenv("BMK_ENVIRONMENT_TEST", "from the process", 1);
    ::unsetenv("BMK_ENVIRONMENT_TEST_UNSET");
    set_environment_for_tests({{"BMK_ENVIRONMENT_TEST_UNSET", "from the table"}, {"BMK_EMPTY", ""}});
    EXPECT_EQ(env_switch("BMK_ENVIRONMENT_TEST_UNSET"), "from the table");
    EXPECT_EQ(env_switch("BMK_EMPTY"), "");
    EXPECT_EQ(env_switch("BMK_ENVIRONMENT_TEST"), std::nullopt);
    EXPECT_EQ(env_switch("BMK_ENVIRONMENT_TEST_"), std::nullopt);
    reset_environment_for_tests();
    EXPECT_EQ(env_switch("BMK_ENVIRONMENT_TEST"), "from the process");
    EXPECT_EQ(env_switch("BMK_ENVIRONMENT_TEST_UNSET"), std::nullopt);
    ::unsetenv("BMK_ENVIRONMENT_TEST");
    EXPECT_EQ(env_switch("BMK_ENVIRONMENT_TEST"), std::nullopt);
}

size_t open_descriptors() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

// A stream that cannot be made over the opened file gives no stream and leaves no descriptor open.
TEST(EnvironmentTest, AStreamThatCannotBeMadeClosesItsFile) {
    testkit::TempDir dir;
    const std::string path = (dir.path() / "out.txt").string();
    const size_t before = open_descriptors();
    g_fdopen_fails = true;
    std::FILE* file = open_switch_output_stream("BMK_TEST", path);
    g_fdopen_fails = false;
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(open_descriptors(), before);
    // Made, the stream writes the file.
    file = open_switch_output_stream("BMK_TEST", path);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(open_descriptors(), before + 1);
    std::fclose(file);
}

// A switch's file: a regular file gives its descriptor, even descriptor 0 when that is the
// free one; a folder is refused with the one line naming the switch, and a file that cannot
// be opened gives -1 without a word. The stream form follows the same choice.
TEST(EnvironmentTest, SwitchFilesOpenOnlyRegularFiles) {
    testkit::TempDir dir;
    const std::string file = (dir.path() / "out.txt").string();
    const std::string folder = dir.path().string();
    const std::string unreachable = (dir.path() / "missing" / "out.txt").string();

    testing::internal::CaptureStderr();
    EXPECT_EQ(open_switch_output_file("BMK_TEST_SWITCH", folder), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[bmk] BMK_TEST_SWITCH: can't write " + folder + ": it is a folder\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(open_switch_output_file("BMK_TEST_SWITCH", unreachable), -1);
    EXPECT_EQ(open_switch_output_stream("BMK_TEST_SWITCH", unreachable), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    EXPECT_EQ(open_switch_output_stream("BMK_TEST_SWITCH", folder), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[bmk] BMK_TEST_SWITCH: can't write " + folder + ": it is a folder\n");

    {
        testkit::StandardInputClosed closed;
        const int fd = open_switch_output_file("BMK_TEST_SWITCH", file);
        EXPECT_EQ(fd, 0);
        if (fd >= 0) ::close(fd);
    }
    {
        testkit::StandardInputClosed closed;
        std::FILE* stream = open_switch_output_stream("BMK_TEST_SWITCH", file);
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(::fileno(stream), 0);
        std::fputs("written", stream);
        std::fclose(stream);
    }
    std::FILE* in = std::fopen(file.c_str(), "r");
    ASSERT_NE(in, nullptr);
    char text[16] = {};
    EXPECT_EQ(std::fread(text, 1, sizeof text, in), 7u);
    std::fclose(in);
    EXPECT_STREQ(text, "written");
}

}  // namespace
}  // namespace bmk
