#include "app/environment.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>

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

}  // namespace
}  // namespace bmk
