// The mod entry: run-time toggling, the API version check and the first step of a load.
#include "dedara/mods/entry.h"

#include <gtest/gtest.h>

#include <string>

#include "dedara/mods/open.h"
#include "dedara/version.h"
#include "testkit/mod_package.h"

namespace {

using namespace dedara::mods;
using dedara::Version;

// Goes through the real constructor, since that is where runtime_toggleable gets the value the
// tests read. `content` holds indices into tables.content_types, so the types have to be added to
// the tables before the entry is made.
ModEntry make_entry(const ModTables& tables, std::vector<std::size_t> content, Version minimum = {}) {
    ModManifest manifest;
    manifest.mod_id = "m";
    manifest.minimum_dedara_version = std::move(minimum);
    return ModEntry(tables.content_types, std::move(manifest), dedara::config::Config::Config_for_mod(), {},
                    std::move(content), {});
}

// The second field of a type says whether it can be toggled at run time: type 0 cannot, types 1
// and 2 can. One type that cannot is enough to fix the whole mod.
TEST(ModEntry, RuntimeToggleFollowsEveryContentType) {
    ModTables tables;
    tables.content_types.push_back({"code.bin", false, {}, {}});
    tables.content_types.push_back({"skin.bin", true, {}, {}});
    tables.content_types.push_back({"music.bin", true, {}, {}});
    // With no content there is nothing to forbid toggling, so the answer is true.
    EXPECT_TRUE(make_entry(tables, {}).runtime_toggleable);
    EXPECT_TRUE(make_entry(tables, {1, 2}).runtime_toggleable);
    EXPECT_FALSE(make_entry(tables, {0}).runtime_toggleable);
    // The type that cannot be toggled sits in the middle, so looking at just the first or the last
    // type would give the wrong answer.
    EXPECT_FALSE(make_entry(tables, {1, 0, 2}).runtime_toggleable);
}

// A wrong version is reported as an unsigned 32-bit number, so -2 becomes 4294967296 - 2 =
// 4294967294. -1 is set apart as no version given.
TEST(ModEntry, ApiVersions) {
    const struct {
        int32_t version;
        CodeModStatus status;
        const char* param;
    } cases[] = {
        {1, CodeModStatus::Good, "untouched"},
        {0, CodeModStatus::WrongApiVersion, "0"},
        {2, CodeModStatus::WrongApiVersion, "2"},
        {-2, CodeModStatus::WrongApiVersion, "4294967294"},
        {-1, CodeModStatus::NoSpecifiedApiVersion, "untouched"},
        {INT32_MIN, CodeModStatus::WrongApiVersion, "2147483648"},
    };
    for (const auto& c : cases) {
        // Set anew for each row, to show that the parameter is written only for a wrong version.
        std::string param = "untouched";
        EXPECT_EQ(check_mod_api_version(c.version, param), c.status) << c.version;
        EXPECT_EQ(param, c.param) << c.version;
    }
}

// The project version is shared by the whole process, so the fixture puts the old one back for the
// tests that follow. It has to be saved before it is replaced.
class PrepareModLoad : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = dedara::get_project_version();
        dedara::set_project_version({0, 4, 1, ""});
    }
    void TearDown() override { dedara::set_project_version(saved_); }
    Version saved_;
};

TEST_F(PrepareModLoad, MinimumVersions) {
    const struct {
        const char* minimum;
        ModLoadStatus status;
    } cases[] = {
        {"0.4.1", ModLoadStatus::Good},
        {"0.4.2", ModLoadStatus::MinimumDedaraVersionNotMet},
        {"0.4.1-zzz", ModLoadStatus::Good},  // suffixes take no part
        {"0.4.0+99", ModLoadStatus::Good},
        {"0.3.9", ModLoadStatus::Good},  // a lower minor wins over a higher patch
        {"0.5.0", ModLoadStatus::MinimumDedaraVersionNotMet},
        {"1.0.0-rc1", ModLoadStatus::MinimumDedaraVersionNotMet},
        {"0.0.0", ModLoadStatus::Good},
    };
    ModTables tables;
    for (const auto& c : cases) {
        Version minimum;
        ASSERT_TRUE(dedara::version_from_string(c.minimum, minimum));
        ModEntry entry = make_entry(tables, {}, minimum);
        // A leftover address that prepare_mod_load has to clear, also when it refuses the mod.
        entry.section_load_addresses = {0x80400000};
        std::string param;
        EXPECT_EQ(prepare_mod_load(tables, entry, param), c.status) << c.minimum;
        // On refusal the parameter is the required version as text, suffix included, as with
        // "1.0.0-rc1". On success it stays empty.
        EXPECT_EQ(param, c.status == ModLoadStatus::Good ? "" : c.minimum) << c.minimum;
        EXPECT_TRUE(entry.section_load_addresses.empty()) << c.minimum;
    }
}

TEST_F(PrepareModLoad, EnableOperationsRunInContentOrder) {
    ModTables tables;
    std::vector<std::string> calls;
    // The returned operation refers to `calls` and `tables`, which therefore have to outlive it.
    // Comparing addresses shows that the caller's own tables are passed on and not a copy.
    auto record = [&](const char* name) {
        return [&calls, name, &tables](ModTables& t, ModEntry& e) {
            EXPECT_EQ(&t, &tables);
            calls.push_back(std::string(name) + ":" + e.manifest.mod_id);
        };
    };
    tables.content_types.push_back({"a.bin", false, record("a"), record("a-off")});
    tables.content_types.push_back({"b.bin", false, {}, {}});
    tables.content_types.push_back({"c.bin", false, record("c"), {}});

    // The content runs against the order of the table, so the two orders can be told apart. Type 1
    // has no operation and is passed over.
    ModEntry entry = make_entry(tables, {2, 1, 0});
    std::string param;
    EXPECT_EQ(prepare_mod_load(tables, entry, param), ModLoadStatus::Good);
    // "a-off" is missing because the operation in the fourth field takes no part in a load.
    EXPECT_EQ(calls, (std::vector<std::string>{"c:m", "a:m"}));

    // A mod the runtime is too old for runs none of them.
    calls.clear();
    // 9.0.0 is above the fixture's 0.4.1. The version check has to come before the first
    // operation, or "a" would be recorded here.
    ModEntry newer = make_entry(tables, {0}, {9, 0, 0, ""});
    EXPECT_EQ(prepare_mod_load(tables, newer, param), ModLoadStatus::MinimumDedaraVersionNotMet);
    EXPECT_TRUE(calls.empty());
}

}  // namespace
