// The inputs from which hooked game functions are translated again: sections, functions,
// relocations that fall inside them, host entries, hook slots, the functions a patch section
// implements, and the failures with their parameters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dedara/mods/link.h"
#include "dedara/mods/status.h"
#include "testkit/rdram_fixture.h"

namespace {

using namespace dedara;
using namespace dedara::mods;

void game_a(uint8_t*, DedaraContext*) {}
void game_b(uint8_t*, DedaraContext*) {}
void game_c(uint8_t*, DedaraContext*) {}
void game_os(uint8_t*, DedaraContext*) {}
void game_d(uint8_t*, DedaraContext*) {}

// Two game sections: 0 at ROM 0x1000 (three functions, relocations inside and between them,
// an OS replacement row) and 1 at ROM 0xC00000.
struct HookableGame {
    FuncEntry first[4] = {{game_a, 0x0, 0x40}, {game_b, 0x40, 0x20}, {game_c, 0x80, 0x10}, {game_os, 0x100, 0}};
    FuncEntry second[1] = {{game_d, 0x0, 0x30}};
    RelocEntry relocs[5] = {
        {0x04, 0x200, 4, 5},   // inside game_a
        {0x3C, 0x204, 4, 6},   // inside game_a
        {0x40, 0x10, 0xFFFC, 4},  // first word of game_b
        {0x60, 0x0, 7, 4},     // between game_b and game_c
        {0x8C, 0x8, 7, 2},     // last word of game_c
    };
    SectionTableEntry sections[2] = {
        {0x1000, 0x80000400, 0x200, first, 4, relocs, 5, 0},
        {0xC00000, 0x8000F960, 0x100, second, 1, nullptr, 0, 1},
    };
    int32_t by_overlay[1] = {-1};
    SectionVromMap by_rom = {{0x1000, 0}, {0xC00000, 1}};

    void install() {
        register_code_sections(SectionTableData{sections, 2, 2}, OverlaySectionTable{by_overlay, 1});
        reset_code_sections();
    }
};

class HookRegenInputTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        game_.install();
    }
    std::vector<ModLoadErrorDetails> build(const std::vector<HookListEntry>& hooks, const BasePatchedMap& patched = {}) {
        return build_hook_regen_input(hooks, game_.by_rom, patched, input_);
    }
    HookableGame game_;
    HookRegenInput input_;
};

TEST_F(HookRegenInputTest, EntryAndReturnHooksOfOneFunctionShareItsRecord) {
    ASSERT_TRUE(build({{0x1000, 0x80000400, false, 3}, {0x1000, 0x80000400, true, 5}}).empty());
    ASSERT_EQ(input_.sections.size(), 1u);
    EXPECT_EQ(input_.sections[0].rom_addr, 0x1000u);
    EXPECT_EQ(input_.sections[0].ram_addr, 0x80000400u);
    EXPECT_EQ(input_.sections[0].section_index, 0u);
    EXPECT_TRUE(input_.sections[0].relocatable);
    ASSERT_EQ(input_.functions.size(), 1u);
    EXPECT_EQ(input_.functions[0].offset, 0u);
    EXPECT_EQ(input_.functions[0].size, 0x40u);
    EXPECT_EQ(input_.host_entries, std::vector<Func*>{game_a});
    EXPECT_EQ(input_.entry_hooks, (std::unordered_map<std::size_t, std::size_t>{{0, 3}}));
    EXPECT_EQ(input_.return_hooks, (std::unordered_map<std::size_t, std::size_t>{{0, 5}}));
    // The two relocations inside game_a, fields in the order offset, target section (the
    // record's 16-bit value), target offset, type.
    ASSERT_EQ(input_.relocs.size(), 2u);
    EXPECT_EQ(input_.relocs[0].offset, 0x04u);
    EXPECT_EQ(input_.relocs[0].target_section, 4u);
    EXPECT_EQ(input_.relocs[0].target_offset, 0x200u);
    EXPECT_EQ(input_.relocs[0].type, 5u);
    EXPECT_EQ(input_.relocs[1].offset, 0x3Cu);
    EXPECT_TRUE(input_.patch_hooks.empty());
}

TEST_F(HookRegenInputTest, FunctionsOfSectionsFollowInListOrder) {
    ASSERT_TRUE(build({{0x1000, 0x80000440, false, 0},
                       {0x1000, 0x80000480, true, 1},
                       {0xC00000, 0x8000F960, false, 2}})
                    .empty());
    ASSERT_EQ(input_.sections.size(), 2u);
    EXPECT_EQ(input_.sections[0].first_function, 0u);
    EXPECT_EQ(input_.sections[0].first_reloc, 0u);
    EXPECT_EQ(input_.sections[1].first_function, 2u);
    EXPECT_EQ(input_.sections[1].first_reloc, 2u);
    EXPECT_EQ(input_.sections[1].section_index, 1u);
    EXPECT_FALSE(input_.sections[1].relocatable);
    ASSERT_EQ(input_.functions.size(), 3u);
    EXPECT_EQ(input_.functions[0].offset, 0x40u);
    EXPECT_EQ(input_.functions[1].offset, 0x80u);
    EXPECT_EQ(input_.functions[1].size, 0x10u);
    EXPECT_EQ(input_.host_entries, (std::vector<Func*>{game_b, game_c, game_d}));
    // game_b's first word and game_c's last; the one between them is skipped.
    ASSERT_EQ(input_.relocs.size(), 2u);
    EXPECT_EQ(input_.relocs[0].offset, 0x40u);
    EXPECT_EQ(input_.relocs[0].target_section, 0xFFFCu);
    EXPECT_EQ(input_.relocs[1].offset, 0x8Cu);
    EXPECT_EQ(input_.entry_hooks, (std::unordered_map<std::size_t, std::size_t>{{0, 0}, {2, 2}}));
    EXPECT_EQ(input_.return_hooks, (std::unordered_map<std::size_t, std::size_t>{{1, 1}}));
}

TEST_F(HookRegenInputTest, EmptyListLeavesTheInputEmpty) {
    EXPECT_TRUE(build({}).empty());
    EXPECT_TRUE(input_.sections.empty());
    EXPECT_TRUE(input_.functions.empty());
    EXPECT_TRUE(input_.relocs.empty());
    EXPECT_TRUE(input_.host_entries.empty());
}

TEST_F(HookRegenInputTest, FailuresNameTheHookedPlace) {
    const std::string absent = code_mod_status_text(CodeModStatus::InvalidHook) + ":";
    const std::string not_hookable = code_mod_status_text(CodeModStatus::CannotBeHooked) + ":";
    struct Case {
        HookListEntry hook;
        std::string param;
    } cases[] = {
        // No function at 0x8000F964 of the section at ROM 0xC00000.
        {{0xC00000, 0x8000F964, false, 0}, absent + "section: 0xc00000 func: 0x8000f964"},
        // A section ROM address that no section has.
        {{0x2A0, 0x80000400, false, 0}, absent + "section: 0x2a0 func: 0x80000400"},
        // The OS replacement row (ROM size 0).
        {{0x1000, 0x80000500, true, 0}, not_hookable + "section: 0x1000 func: 0x80000500"},
    };
    for (const Case& c : cases) {
        HookRegenInput input;
        const std::vector<ModLoadErrorDetails> errors =
            build_hook_regen_input({{0x1000, 0x80000400, false, 9}, c.hook}, game_.by_rom, {}, input);
        ASSERT_EQ(errors.size(), 1u) << c.param;
        EXPECT_EQ(errors[0].mod_id, "");
        EXPECT_EQ(errors[0].status, ModLoadStatus::FailedToLoadCode);
        EXPECT_EQ(errors[0].error_param, c.param);
    }
}

TEST_F(HookRegenInputTest, FunctionsOfPatchSectionsGoToTheirOwnList) {
    const BasePatchedMap patched = {{game_b, PatchedFunctionRef{2, 6}}};
    ASSERT_TRUE(build({{0x1000, 0x80000400, false, 0}, {0x1000, 0x80000440, true, 1}, {0x1000, 0x80000480, false, 2}},
                      patched)
                    .empty());
    EXPECT_EQ(input_.host_entries, (std::vector<Func*>{game_a, game_c}));
    ASSERT_EQ(input_.patch_hooks.size(), 1u);
    const HookRegenPatchHook& p = input_.patch_hooks[0];
    EXPECT_EQ(p.patch_section, 2u);
    EXPECT_EQ(p.function_index, 6u);
    EXPECT_EQ(p.section_vrom, 0x1000u);
    EXPECT_EQ(p.vram, 0x80000440u);
    EXPECT_TRUE(p.at_return);
    EXPECT_EQ(p.slot, 1u);
    EXPECT_EQ(input_.entry_hooks, (std::unordered_map<std::size_t, std::size_t>{{0, 0}, {1, 2}}));
    EXPECT_TRUE(input_.return_hooks.empty());
}

// Patch sections through the accessor seam (this game has none): every function found is
// translated, none goes to the patch list.
HookableGame* g_patch_table = nullptr;
uint32_t seam_ram(uint16_t section) { return g_patch_table->sections[section].ram; }
std::pair<const RelocEntry*, std::size_t> seam_relocs(uint16_t section) {
    return {g_patch_table->sections[section].relocs, g_patch_table->sections[section].num_relocs};
}
bool seam_find(uint16_t section, uint32_t offset, FuncEntry& out) {
    const SectionTableEntry& s = g_patch_table->sections[section];
    for (uint64_t i = 0; i < s.num_funcs; ++i) {
        if (s.funcs[i].offset == offset) {
            out = s.funcs[i];
            return true;
        }
    }
    return false;
}

TEST_F(HookRegenInputTest, PatchSectionInputUsesThePatchTable) {
    g_patch_table = &game_;
    const HookRegenSources sources{&seam_ram, &seam_relocs, &seam_find};
    HookRegenInput input;
    ASSERT_TRUE(build_patch_hook_regen_input({{0x5000, 0x80000440, false, 4}}, {{0x5000, 0}}, input, sources).empty());
    ASSERT_EQ(input.sections.size(), 1u);
    EXPECT_EQ(input.sections[0].section_index, 0u);
    EXPECT_EQ(input.host_entries, std::vector<Func*>{game_b});
    EXPECT_TRUE(input.patch_hooks.empty());
    // With the real (empty) patch table nothing is found.
    HookRegenInput none;
    EXPECT_TRUE(build_patch_hook_regen_input({}, {}, none).empty());
    const auto errors = build_patch_hook_regen_input({{0x5000, 0x80000440, false, 4}}, {}, none);
    ASSERT_EQ(errors.size(), 1u);
    g_patch_table = nullptr;
}

}  // namespace
