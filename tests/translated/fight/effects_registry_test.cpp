// Every routine and entry of the effect list, the spawns, the pair check, the milestones,
// the vertical motion, the floor chain and the object spawners in the fight section under
// its name and address.
#include <gtest/gtest.h>

#include "dedara/registry.h"
#include "fight_fixture.h"
#include "translated/sections.h"

namespace fight_test {
namespace {

// One routine or entry: its absolute load address and the exact name the registry must give for
// it. The function list counts from the start of the section instead, so the test subtracts the
// section's load address before comparing.
struct Row {
    uint32_t vram;
    const char* name;
};
// Inner entries have rows of their own, since each must be found by its own address. An entry may
// lie below the routine it is named after: func_801B9CB0_entry_801B9C94 sits 0x1C bytes before
// 801B9CB0. The order of the rows does not matter to the test.
const Row kEffectRows[] = {
    {0x801B5BA8, "effect_homing"},
    {0x801B5CC0, "effect_flipbook"},
    {0x801B5CE4, "effect_particle_cycle64"},
    {0x801B5CF0, "effect_particle_cycle40"},
    {0x801B5CFC, "effect_particle_position_frame"},
    {0x801B5D10, "effect_particle"},
    {0x801B5E90, "effect_ballistic"},
    {0x801B5F04, "effect_orbit"},
    {0x801B65F0, "object_apply_gravity"},
    {0x801B6638, "object_apply_gravity_clamped"},
    {0x801B66C4, "object_bounce"},
    {0x801B66EC, "effect_floor_level"},
    {0x801B6770, "stage_object_effect"},
    {0x801B686C, "object_clamp_to_floor"},
    {0x801B6888, "object_clamp_to_floor_store"},
    {0x801B9C94, "func_801B9CB0_entry_801B9C94"},
    {0x801B9CB0, "func_801B9CB0"},
    {0x801B9CC8, "func_801B9CB0_entry_801B9CC8"},
    {0x801B9D1C, "func_801B9CB0_entry_801B9D1C"},
    {0x801B9E48, "func_801B9CB0_entry_801B9E48"},
    {0x801B9E64, "pair_check_point"},
    {0x801B9F10, "effect_spawn_between"},
    {0x801B9FBC, "func_801B9FBC"},
    {0x801BA090, "converging_burst_spawn"},
    {0x801BA18C, "effect_spawn_setup_alt"},
    {0x801BA190, "effect_spawn_setup"},
    {0x801BA1B8, "effect_spawn"},
    {0x801BA208, "effect_spawn_entry_801BA208"},
    {0x801BA21C, "effect_spawn_entry_801BA21C"},
    {0x801BA330, "spawn_object_random_velocity"},
    {0x801BA3D8, "spawn_object_with_animation"},
    {0x801BA51C, "spawned_object_start_anim"},
    {0x801BA524, "spawned_object_start_anim_entry_801BA524"},
    {0x801BA538, "spawned_object_start_anim_entry_801BA538"},
    {0x801BA540, "spawned_object_start_anim_fixed"},
    {0x801BA5AC, "object_emitter_step_801BA5AC"},
    {0x801BA6EC, "spawn_object_801BA6EC"},
    {0x801BA7B4, "spawn_common_setup"},
    {0x801BA7BC, "spawn_common_setup_entry_801BA7BC"},
    {0x801BA8F8, "stage_effect_init"},
    {0x801BA9EC, "empty_return_801BA9EC"},
    {0x801BA9F4, "stage_effect_update"},
};

// Checks two separate lookups for each row, name by address and presence in the section's function
// list, because a routine could be known to one and not to the other. The check runs one way: a
// registered routine without a row here is not reported.
TEST(EffectsRegistry, EveryRoutineAndEntryHasItsAddressAndName) {
    const auto& span = ft::kSectionSpans[ft::kSectionFight];
    const auto list = dedara::build_function_list(ft::kSectionFight, span.ram, span.size);
    for (const Row& r : kEffectRows) {
        const char* name = dedara::registered_function_name(ft::kSectionFight, r.vram);
        // A missing name ends the whole test here, so the rows after it are not looked at in that
        // run.
        ASSERT_NE(name, nullptr) << std::hex << r.vram;
        EXPECT_STREQ(name, r.name);
        bool listed = false;
        // Offsets are relative to the section. Effect_homing and effect_flipbook, for example,
        // must be listed 0x118 apart, the difference of 801B5BA8 and 801B5CC0.
        for (const dedara::FuncEntry& e : list) listed |= e.offset == r.vram - span.ram;
        EXPECT_TRUE(listed) << r.name;
    }
}

}  // namespace
}  // namespace fight_test
