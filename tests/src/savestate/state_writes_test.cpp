// Writing ".bmkstate" files beside what a user (or anyone) left in the states folder:
// planted links and old files larger than any state.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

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
