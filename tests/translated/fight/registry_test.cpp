// Every routine and entry of the fight core in the fight section under its name, found by
// address only while the fight overlay is loaded.
#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "dedara/registry.h"
#include "fight_fixture.h"
#include "translated/sections.h"

namespace fight_test {
namespace {

struct Row {
    uint32_t vram;
    const char* name;
};
// Both the name test and the overlay test walk this table, so one new row is checked for its name,
// its place in the function list and its lookup by address. Names are compared exactly.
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
    // The list stores offsets from the start of the section, so an address has to be reduced by
    // span.ram before it is compared.
    const auto list = dedara::build_function_list(ft::kSectionFight, span.ram, span.size);
    for (const Row& r : kRows) {
        const char* name = dedara::registered_function_name(ft::kSectionFight, r.vram);
        // An assertion, so the first address without a name ends the test, and the rows after it
        // are not checked.
        ASSERT_NE(name, nullptr) << std::hex << r.vram;
        EXPECT_STREQ(name, r.name);
        bool listed = false;
        for (const dedara::FuncEntry& e : list) listed |= e.offset == r.vram - span.ram;
        EXPECT_TRUE(listed) << r.name;
    }
}

// The collision pass's 37 entries: each runs to the routine's end at 0x801B8B3C, except the
// short ones of the crossing test (to 0x801B7734) and of the walk's next record (to
// 0x801B7830), which end with jumps back into the routine.
TEST(FightRegistry, CollisionPassEntriesRunToTheirEnds) {
    // The ends are exclusive. 0x801B7734 is both the end of the crossing entries and the start of
    // an entry of its own, which runs on to kEnd.
    constexpr uint32_t kEnd = 0x801B8B3Cu, kCrossingEnd = 0x801B7734u, kNextRecordEnd = 0x801B7830u;
    // Rows must stay in ascending address order, because the final comparison is by position as
    // well as by value.
    const struct {
        uint32_t vram, end;
    } entries[] = {
        {0x801B6F98u, kEnd},          {0x801B7088u, kEnd},          {0x801B70D8u, kEnd},
        {0x801B7240u, kEnd},          {0x801B726Cu, kEnd},          {0x801B7378u, kEnd},
        {0x801B738Cu, kEnd},          {0x801B73BCu, kEnd},          {0x801B749Cu, kEnd},
        {0x801B74A0u, kEnd},          {0x801B74A8u, kEnd},          {0x801B74D0u, kCrossingEnd},
        {0x801B755Cu, kCrossingEnd},  {0x801B762Cu, kCrossingEnd},  {0x801B76D8u, kCrossingEnd},
        {0x801B7734u, kEnd},          {0x801B773Cu, kEnd},          {0x801B7784u, kEnd},
        {0x801B7814u, kEnd},          {0x801B781Cu, kNextRecordEnd}, {0x801B7820u, kNextRecordEnd},
        {0x801B7840u, kEnd},          {0x801B7884u, kEnd},          {0x801B7BA4u, kEnd},
        {0x801B7D2Cu, kEnd},          {0x801B7FACu, kEnd},          {0x801B81F4u, kEnd},
        {0x801B83BCu, kEnd},          {0x801B8664u, kEnd},          {0x801B86A4u, kEnd},
        {0x801B8844u, kEnd},          {0x801B8848u, kEnd},          {0x801B88C4u, kEnd},
        {0x801B8924u, kEnd},          {0x801B8948u, kEnd},          {0x801B8988u, kEnd},
        {0x801B8A30u, kEnd},
    };
    // Checked at compile time, so adding or dropping a row also means changing this number.
    static_assert(std::size(entries) == 37);
    const auto& span = ft::kSectionSpans[ft::kSectionFight];
    const auto list = dedara::build_function_list(ft::kSectionFight, span.ram, span.size);
    std::vector<uint32_t> inside;
    for (const dedara::FuncEntry& e : list) {
        const uint32_t vram = span.ram + e.offset;
        // The range is half open: a function that starts exactly at kEnd lies after the pass and
        // is not collected.
        if (vram >= 0x801B6F98u && vram < kEnd) inside.push_back(vram);
    }
    std::vector<uint32_t> want;
    for (const auto& r : entries) {
        want.push_back(r.vram);
        bool found = false;
        for (const dedara::FuncEntry& e : list) {
            // There is no break after a match, so if an address were listed twice, both sizes
            // would be checked.
            if (e.offset != r.vram - span.ram) continue;
            found = true;
            // The size runs from the entry to its end, not to the next entry: 0x801B7820 must have
            // 0x801B7830 - 0x801B7820 = 0x10 bytes, and 0x801B6F98 must have 0x1BA4.
            EXPECT_EQ(e.rom_size, r.end - r.vram) << std::hex << r.vram;
        }
        EXPECT_TRUE(found) << std::hex << r.vram;
    }
    // The loop above finds missing entries; this comparison also catches extra, repeated or
    // misordered ones, as the list has to come out in ascending order without any sorting here.
    EXPECT_EQ(inside, want) << "no other entry lies inside the pass";
}

class FightOverlayLookup : public testkit::RdramTest {};

TEST_F(FightOverlayLookup, FoundOnlyWhileTheOverlayIsLoaded) {
    // Registering the sections makes them known but must not make them findable. The reset then
    // gives a start with no overlay loaded, whatever ran earlier in the same process.
    dedara::register_code_sections(ft::section_table(), ft::overlay_section_table());
    dedara::reset_code_sections();
    // Looking up each row before the load proves that the later hits come from overlay_load and
    // not from registration.
    for (const Row& r : kRows) EXPECT_EQ(dedara::find_function(r.vram), nullptr) << r.name;
    const auto& span = ft::kSectionSpans[ft::kSectionFight];
    dedara::overlay_load(span.rom, span.ram, span.size);
    // These are expectations and not assertions, so a failed lookup still lets the test reach the
    // unload below.
    for (const Row& r : kRows) EXPECT_NE(dedara::find_function(r.vram), nullptr) << r.name;
    dedara::overlay_unload(span.ram, span.size);
    // One address, that of fight_frame, is enough here, since the unload takes the whole span at
    // once.
    EXPECT_EQ(dedara::find_function(0x801AE460u), nullptr);
}

}  // namespace
}  // namespace fight_test
