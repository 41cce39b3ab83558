// Writing ".bmkstate" files beside what a user (or anyone) left in the states folder:
// planted links and old files larger than any state.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "state_samples.h"
#include "testkit/planted_links.h"
#include "testkit/temp_dir.h"

namespace {

using namespace bmk::savestate;
namespace fs = std::filesystem;

State small_state(uint32_t generator) {
    State s = savestate_test::sample_state();
    s.sections.clear();  // no sections registered in this test
    s.count_generator = generator;
    return s;
}

uint32_t generator_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    std::string error;
    const auto state = parse_state(bytes, error);
    return state ? state->count_generator : 0;
}

TEST(StateWrites, PlantedLinksAreNeverWrittenThrough) {
    for (const testkit::PlantedLink& link : testkit::kPlantedLinks) {
        SCOPED_TRACE(testkit::describe(link));
        testkit::TempDir dir;
        testkit::OutsideFile outside;
        const fs::path path = dir / "states" / "quicksave.bmkstate";
        ASSERT_TRUE(write_state_file(path, small_state(1)));
        outside.plant(path, link);
        testing::internal::CaptureStderr();
        ASSERT_TRUE(write_state_file(path, small_state(2)));
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(outside.untouched());
        EXPECT_TRUE(testkit::plain_file(path));
        EXPECT_TRUE(testkit::plain_file(path.string() + ".bak"));
        EXPECT_EQ(generator_of(path), 2u);
        EXPECT_EQ(generator_of(path.string() + ".bak"), 1u);
    }
}

// A failed write names what failed: the folder that could not be made (a file has its
// name here, which stops root as well as anyone), a ".bak" that is a folder, a state file
// its owner made read-only. Each leaves the files as they were.
TEST(StateWrites, AFailureNamesWhatFailedAndWhy) {
    testkit::TempDir dir;
    std::ofstream(dir / "states") << "not a folder";
    std::string failure;
    const fs::path deep = dir / "states" / "sub" / "q.bmkstate";
    EXPECT_FALSE(write_state_file(deep, small_state(1), &failure));
    EXPECT_EQ(failure, deep.string() + ": the folder " + (dir / "states").string() + " could not be made (Not a directory)");

    const fs::path path = dir / "q.bmkstate";
    ASSERT_TRUE(write_state_file(path, small_state(1), &failure));
    fs::create_directories(path.string() + ".bak/inner");
    EXPECT_FALSE(write_state_file(path, small_state(2), &failure));
    EXPECT_EQ(failure, path.string() + ".bak (Is a directory)");
    EXPECT_EQ(generator_of(path), 1u);

    fs::remove_all(path.string() + ".bak");
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_FALSE(write_state_file(path, small_state(3), &failure));
    EXPECT_EQ(failure, path.string() + " (it is read-only)");
    EXPECT_EQ(generator_of(path), 1u);
    EXPECT_FALSE(fs::exists(path.string() + ".bak"));
}

// In a states folder of one's own, a state and its ".bak" that another user owns follow one
// rule: each is replaced, as the folder allows, unless its owner made it read-only. Run as an
// unprivileged user (nobody) in a child; the files are given to root.
TEST(StateWrites, FilesOfAnotherUserInOnesOwnFolderFollowOneRule) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give files to another user and become one";
    constexpr uid_t kUser = 65534;
    constexpr gid_t kGroup = 65534;
    const struct {
        const char* what;
        bool state_theirs, bak_theirs;
        fs::perms state_mode, bak_mode;
        const char* failure;  // "" when saved; else after the folder
    } cases[] = {
        {"the state another user's", true, false, fs::perms(0644), fs::perms(0644), ""},
        {"the .bak another user's", false, true, fs::perms(0644), fs::perms(0644), ""},
        {"both another user's", true, true, fs::perms(0644), fs::perms(0644), ""},
        {"the state another user's, read-only", true, false, fs::perms(0444), fs::perms(0644),
         "q.bmkstate (it is read-only)"},
        {"the .bak another user's, read-only", false, true, fs::perms(0644), fs::perms(0444),
         "q.bmkstate.bak (it is read-only)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testkit::TempDir dir;
        fs::permissions(dir.path(), fs::perms(0755));
        const fs::path states = dir / "states";
        const fs::path path = states / "q.bmkstate";
        const fs::path bak = states / "q.bmkstate.bak";
        ASSERT_TRUE(write_state_file(path, small_state(1)));
        ASSERT_TRUE(write_state_file(path, small_state(2)));
        ASSERT_EQ(::chown(states.c_str(), kUser, kGroup), 0);
        ASSERT_EQ(::chown(path.c_str(), c.state_theirs ? 0 : kUser, c.state_theirs ? 0 : kGroup), 0);
        ASSERT_EQ(::chown(bak.c_str(), c.bak_theirs ? 0 : kUser, c.bak_theirs ? 0 : kGroup), 0);
        fs::permissions(path, c.state_mode);
        fs::permissions(bak, c.bak_mode);

        int pipe_fds[2];
        ASSERT_EQ(::pipe(pipe_fds), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(pipe_fds[0]);
            if (::setgroups(0, nullptr) != 0 || ::setgid(kGroup) != 0 || ::setuid(kUser) != 0) ::_exit(2);
            std::string failure;
            const bool ok = write_state_file(path, small_state(3), &failure);
            (void)!::write(pipe_fds[1], failure.data(), failure.size());
            ::_exit(ok ? 0 : 1);
        }
        ::close(pipe_fds[1]);
        std::string failure;
        char buffer[512];
        for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) failure.append(buffer, size_t(n));
        ::close(pipe_fds[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "could not become user " << kUser;

        struct stat st {}, bak_st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        ASSERT_EQ(::stat(bak.c_str(), &bak_st), 0);
        if (*c.failure == '\0') {
            EXPECT_EQ(WEXITSTATUS(status), 0) << failure;
            EXPECT_EQ(generator_of(path), 3u);
            EXPECT_EQ(generator_of(bak), 2u);
            // Both are now the writer's own, with the mode the state had.
            EXPECT_EQ(st.st_uid, kUser);
            EXPECT_EQ(bak_st.st_uid, kUser);
            EXPECT_EQ(st.st_mode & 07777, 0644u);
            EXPECT_EQ(bak_st.st_mode & 07777, 0644u);
        } else {
            EXPECT_EQ(WEXITSTATUS(status), 1);
            EXPECT_EQ(failure, (states / c.failure).string());
            EXPECT_EQ(generator_of(path), 2u);
            EXPECT_EQ(generator_of(bak), 1u);
        }
        EXPECT_TRUE(testkit::temporary_files(path).empty());
        EXPECT_TRUE(testkit::temporary_files(bak).empty());
    }
}

// An old file larger than the reader takes (sparse, 2 GiB) is set aside, not copied;
// one of exactly the largest size is still copied.
static_assert(kMaxStateFileSize == std::uint64_t{16} << 20);

TEST(StateWrites, AnOldFileLargerThanAnyStateIsSetAsideNotCopied) {
    struct Case {
        std::uint64_t size;
        bool copied;
    };
    const Case cases[] = {{std::uint64_t{2} << 30, false}, {kMaxStateFileSize + 1, false}, {kMaxStateFileSize, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        testkit::TempDir dir;
        const fs::path path = dir / "quicksave.bmkstate";
        std::ofstream(path, std::ios::binary) << "BMKSTATE";
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(c.size)), 0);
        testing::internal::CaptureStderr();
        ASSERT_TRUE(write_state_file(path, small_state(3)));
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(generator_of(path), 3u);
        const fs::path bak = path.string() + ".bak";
        const fs::path invalid = path.string() + ".invalid";
        if (c.copied) {
            EXPECT_EQ(log, "");
            EXPECT_EQ(fs::file_size(bak), c.size);
        } else {
            EXPECT_NE(log.find("is larger than 16 MiB; kept it as " + invalid.string()), std::string::npos)
                << log;
            EXPECT_FALSE(fs::exists(bak));
            EXPECT_EQ(fs::file_size(invalid), c.size);
        }
    }
}

}  // namespace
