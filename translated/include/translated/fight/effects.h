#pragma once
// The fight's effect list at work: the handlers of the effect pass with their floor test,
// the effect spawns (a burst from a strength, one record with given values, a burst
// between two objects), the pair check of the trail-and-clash objects and the hit-count
// milestones with their converging burst.
#include <cstdint>

#include "dedara/context.h"
#include "translated/fight/collision.h"
#include "translated/fight/fight_ram.h"

namespace bmk::translated {

namespace effects_ram {

// The spawning routines keep their return address in the word that the collision pass
// uses as `hit_list_end` while it runs; one chain at a time uses it.
using collision_ram::kHitListEnd;
// Return address of the pair check.
inline constexpr uint32_t kPairCheckReturnWord = 0x801D88C0u;    // `pair_check_return_word`
// `burst_point`: x, depth and height words that the converging burst aims at.
inline constexpr uint32_t kBurstPoint = 0x801D9EF8u;
inline constexpr uint32_t kFightByteA064 = 0x801DA064u;         // cleared by the converging burst
// The speed words that spawned objects start with (set by the round set-up).
inline constexpr uint32_t kSpawnSpeedWord = 0x801D9F34u;
// Fight overlay data in the code area.
inline constexpr uint32_t kOrbitPhaseTable = 0x801B60C0u;        // `orbit_phase_table`, 9 rows of 8
inline constexpr uint32_t kEffectSpawnParamTable = 0x801B9BB6u;  // `effect_spawn_param_table`, 6 bytes per index
inline constexpr uint32_t kPairCheckReachTable = 0x801B9EF8u;    // `pair_check_reach_table`, 24 bytes

}  // namespace effects_ram

// Effect handlers: fp = the record, k0 = its kind, gp = the list's end; each ends at
// effect_handler_done.
void effect_homing(uint8_t* rdram, DedaraContext* ctx);                    // 0x801B5BA8
void effect_flipbook(uint8_t* rdram, DedaraContext* ctx);                  // 0x801B5CC0
void effect_particle_cycle64(uint8_t* rdram, DedaraContext* ctx);          // 0x801B5CE4
void effect_particle_cycle40(uint8_t* rdram, DedaraContext* ctx);          // 0x801B5CF0
void effect_particle_position_frame(uint8_t* rdram, DedaraContext* ctx);   // 0x801B5CFC
void effect_particle(uint8_t* rdram, DedaraContext* ctx);                  // 0x801B5D10
void effect_ballistic(uint8_t* rdram, DedaraContext* ctx);                 // 0x801B5E90
void effect_orbit(uint8_t* rdram, DedaraContext* ctx);                     // 0x801B5F04
void effect_floor_level(uint8_t* rdram, DedaraContext* ctx);               // 0x801B66EC: a2 = the floor

// Effect spawns.
void effect_spawn_between(uint8_t* rdram, DedaraContext* ctx);             // 0x801B9F10: fp, v1, s1, s2
void effect_spawn_setup_alt(uint8_t* rdram, DedaraContext* ctx);           // 0x801BA18C
void effect_spawn_setup(uint8_t* rdram, DedaraContext* ctx);               // 0x801BA190
void effect_spawn(uint8_t* rdram, DedaraContext* ctx);                     // 0x801BA1B8: s6 = strength
void effect_spawn_entry_801BA208(uint8_t* rdram, DedaraContext* ctx);      // s6 = parameter record
void effect_spawn_entry_801BA21C(uint8_t* rdram, DedaraContext* ctx);      // every parameter set

// Pair check of the handler-18 objects.
void func_801B9CB0_entry_801B9C94(uint8_t* rdram, DedaraContext* ctx);
void func_801B9CB0(uint8_t* rdram, DedaraContext* ctx);                    // fp = the object
void func_801B9CB0_entry_801B9CC8(uint8_t* rdram, DedaraContext* ctx);
void func_801B9CB0_entry_801B9D1C(uint8_t* rdram, DedaraContext* ctx);
void func_801B9CB0_entry_801B9E48(uint8_t* rdram, DedaraContext* ctx);
void pair_check_point(uint8_t* rdram, DedaraContext* ctx);                 // 0x801B9E64: t2 object, t4 sum

// Vertical motion of the object at fp.
void object_apply_gravity(uint8_t* rdram, DedaraContext* ctx);             // 0x801B65F0: a0 height, a3 velocity
void object_apply_gravity_clamped(uint8_t* rdram, DedaraContext* ctx);     // 0x801B6638: t1 = the limit
void object_bounce(uint8_t* rdram, DedaraContext* ctx);                    // 0x801B66C4: a0 = the height
void stage_object_effect(uint8_t* rdram, DedaraContext* ctx);              // 0x801B6770: a2 = the floor
void object_clamp_to_floor(uint8_t* rdram, DedaraContext* ctx);            // 0x801B686C: a0 height, a2 floor
void object_clamp_to_floor_store(uint8_t* rdram, DedaraContext* ctx);      // 0x801B6888: a0 height, a3 above

// The floor chain of arena 15.
void stage_effect_init(uint8_t* rdram, DedaraContext* ctx);                // 0x801BA8F8
void empty_return_801BA9EC(uint8_t* rdram, DedaraContext* ctx);
void stage_effect_update(uint8_t* rdram, DedaraContext* ctx);              // 0x801BA9F4

// Objects spawned by fighters and emitters; the start routines return through the fight
// word at 0x801D88BC.
void spawn_object_random_velocity(uint8_t* rdram, DedaraContext* ctx);     // 0x801BA330: fp, gp
void spawn_object_with_animation(uint8_t* rdram, DedaraContext* ctx);      // 0x801BA3D8: fp, gp, k1
void spawned_object_start_anim(uint8_t* rdram, DedaraContext* ctx);        // 0x801BA51C: t2, s0
void spawned_object_start_anim_entry_801BA524(uint8_t* rdram, DedaraContext* ctx);  // a0 = speed words
void spawned_object_start_anim_entry_801BA538(uint8_t* rdram, DedaraContext* ctx);  // plain return
void spawned_object_start_anim_fixed(uint8_t* rdram, DedaraContext* ctx);  // 0x801BA540
void object_emitter_step_801BA5AC(uint8_t* rdram, DedaraContext* ctx);     // fp = the emitter
void spawn_object_801BA6EC(uint8_t* rdram, DedaraContext* ctx);            // fp, gp
void spawn_common_setup(uint8_t* rdram, DedaraContext* ctx);               // 0x801BA7B4: t2, a3, s4, t3, s1
void spawn_common_setup_entry_801BA7BC(uint8_t* rdram, DedaraContext* ctx);

// Hit-count milestones: a2 = the new count, fp the fighter, gp its slot.
void func_801B9FBC(uint8_t* rdram, DedaraContext* ctx);
void converging_burst_spawn(uint8_t* rdram, DedaraContext* ctx);           // 0x801BA090

}  // namespace bmk::translated
