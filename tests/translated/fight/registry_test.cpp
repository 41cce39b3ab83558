// Every routine and entry of the fight core in the fight section under its name, found by
// address only while the fight overlay is loaded.
#include <gtest/gtest.h>

#include "dedara/registry.h"
#include "fight_fixture.h"
#include "translated/sections.h"

namespace fight_test {
namespace {

struct Row {
    uint32_t vram;
    const char* name;
};
const Row kRows[] = {
    {0x801AD900, "fight_init"},
    {0x801ADB3C, "fight_init_entry_801ADB3C"},
    {0x801ADD2C, "cpu_level_compute"},
    {0x801AE460, "fight_frame"},
    {0x801AE6B4, "fight_frame_early_exit"},
    {0x801AF148, "pair_geometry_update"},
    {0x801AF240, "player_input_step"},
    {0x801AFBB4, "fighter_separation_clamp"},
    {0x801AFC8C, "empty_return_801AFC8C"},
    {0x801AFC94, "object_manager"},
    {0x801AFD44, "object_manager_loop"},
    {0x801AFD6C, "object_manager_sort_step"},
    {0x801AFD7C, "object_state_done"},
    {0x801AFDD0, "fighter_phases"},
    {0x801AFE60, "object_manager_next_slot"},
    {0x801AFE6C, "object_manager_advance"},
    {0x801AFE98, "effect_entry_test"},
    {0x801AFEBC, "effect_handler_done"},
    {0x801B0058, "round_decide_by_health"},
    {0x801C22B0, "falling_particles_update"},
    {0x801C240C, "draw_order_player_sort"},
    {0x801C251C, "planar_distance_direction"},
};

TEST(FightRegistry, EveryRoutineAndEntryHasItsAddressAndName) {
    const auto& span = ft::kSectionSpans[ft::kSectionFight];
    const auto list = dedara::build_function_list(ft::kSectionFight, span.ram, span.size);
    for (const Row& r : kRows) {
        const char* name = dedara::registered_function_name(ft::kSectionFight, r.vram);
        ASSERT_NE(name, nullptr) << std::hex << r.vram;
        EXPECT_STREQ(name, r.name);
        bool listed = false;
        for (const dedara::FuncEntry& e : list) listed |= e.offset == r.vram - span.ram;
        EXPECT_TRUE(listed) << r.name;
    }
}

class FightOverlayLookup : public testkit::RdramTest {};

TEST_F(FightOverlayLookup, FoundOnlyWhileTheOverlayIsLoaded) {
    dedara::register_code_sections(ft::section_table(), ft::overlay_section_table());
    dedara::reset_code_sections();
    for (const Row& r : kRows) EXPECT_EQ(dedara::find_function(r.vram), nullptr) << r.name;
    const auto& span = ft::kSectionSpans[ft::kSectionFight];
    dedara::overlay_load(span.rom, span.ram, span.size);
    for (const Row& r : kRows) EXPECT_NE(dedara::find_function(r.vram), nullptr) << r.name;
    dedara::overlay_unload(span.ram, span.size);
    EXPECT_EQ(dedara::find_function(0x801AE460u), nullptr);
}

}  // namespace
}  // namespace fight_test
