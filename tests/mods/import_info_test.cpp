// The mod manager's account of one import of a placed mod, which the report of a call into
// a missing optional dependency uses.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "dedara/mods/manager.h"
#include "dedara/mods/symbols.h"
#include "testkit/mod_package.h"
#include "testkit/mod_symbols.h"
#include "testkit/rdram_fixture.h"

namespace {

using namespace dedara::mods;
using testkit::ModSymsWriter;

// The mod manager names an import of a placed mod for the unmet-dependency report.
TEST(ModImportInfo, NamesTheDependencyAndTheFunction) {
    testkit::ModDataFolder data;
    ModManager manager{std::chrono::milliseconds(50)};
    manager.register_mod_game_id("brawlmark");
    ModSymsWriter w;
    w.dependency("*").dependency("extra").dependency("*");
    w.import("dedara_alloc", 0).import("extra_draw", 1);
    const std::vector<uint8_t> syms = w.bytes();
    testkit::write_folder_package(data.mods() / "m",
                                  {testkit::ManifestBuilder().set("optional_dependencies", {"extra"}).entry(),
                                   {"mod_syms.bin", std::string(syms.begin(), syms.end())},
                                   {"mod_binary.bin", std::string(4, '\0')}});
    std::string detail;
    ASSERT_EQ(open_mod_at_path(manager, data.mods() / "m", detail, {}, true), ModOpenStatus::Good) << detail;

    uint32_t used = 0;
    ASSERT_EQ(load_mod_binary(manager, testkit::rdram(), SectionVromMap{}, manager.opened_mods[0], static_cast<int32_t>(0x81000000u), true,
                              used),
              CodeModStatus::Good);
    EXPECT_EQ(manager.get_mod_import_info(0, 0), (std::pair<std::string, std::string>{"*", "dedara_alloc"}));
    EXPECT_EQ(manager.get_mod_import_info(0, 1), (std::pair<std::string, std::string>{"extra", "extra_draw"}));
    manager.shutdown();
}

}  // namespace
