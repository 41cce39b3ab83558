#pragma once
// The fight core's routines and the N64 addresses of the neighbouring routines that it
// calls through the function table (they may live in any area, or be fakes in a test).
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

// Fight entry and initialisation.
void fight_init(uint8_t* rdram, DedaraContext* ctx);                   // 0x801AD900
void fight_init_entry_801ADB3C(uint8_t* rdram, DedaraContext* ctx);    // the rest of fight_init from its step 10
void cpu_level_compute(uint8_t* rdram, DedaraContext* ctx);            // 0x801ADD2C

// Fight frame.
void fight_frame(uint8_t* rdram, DedaraContext* ctx);                  // 0x801AE460, v0 = cpu_level_bias
void fight_frame_early_exit(uint8_t* rdram, DedaraContext* ctx);       // 0x801AE6B4

// Pair geometry and the player input step.
void pair_geometry_update(uint8_t* rdram, DedaraContext* ctx);         // 0x801AF148
void player_input_step(uint8_t* rdram, DedaraContext* ctx);            // 0x801AF240

// Object manager: its routines and the nine entries of the pass.
void fighter_separation_clamp(uint8_t* rdram, DedaraContext* ctx);     // 0x801AFBB4
void empty_return_801AFC8C(uint8_t* rdram, DedaraContext* ctx);
void object_manager(uint8_t* rdram, DedaraContext* ctx);               // 0x801AFC94
void object_manager_loop(uint8_t* rdram, DedaraContext* ctx);          // 0x801AFD44
void object_manager_sort_step(uint8_t* rdram, DedaraContext* ctx);     // 0x801AFD6C
void object_state_done(uint8_t* rdram, DedaraContext* ctx);            // 0x801AFD7C
void fighter_phases(uint8_t* rdram, DedaraContext* ctx);               // 0x801AFDD0
void object_manager_next_slot(uint8_t* rdram, DedaraContext* ctx);     // 0x801AFE60
void object_manager_advance(uint8_t* rdram, DedaraContext* ctx);       // 0x801AFE6C
void effect_entry_test(uint8_t* rdram, DedaraContext* ctx);            // 0x801AFE98
void effect_handler_done(uint8_t* rdram, DedaraContext* ctx);          // 0x801AFEBC
void round_decide_by_health(uint8_t* rdram, DedaraContext* ctx);       // 0x801B0058

// End-of-frame phases.
void falling_particles_update(uint8_t* rdram, DedaraContext* ctx);     // 0x801C22B0
void draw_order_player_sort(uint8_t* rdram, DedaraContext* ctx);       // 0x801C240C
// A = (v0, v1), B = (a0, a1); f0 distance (0 when too close), f2/f4 scaled direction,
// f10/f12 unit direction.
void planar_distance_direction(uint8_t* rdram, DedaraContext* ctx);    // 0x801C251C

namespace fight_callee {

// Fight phases of the overlay that other parts of the fight keep.
inline constexpr uint32_t kRoundEndPhase = 0x801AE7A4u;
inline constexpr uint32_t kEndOfFrameStep = 0x801AEC58u;
inline constexpr uint32_t kCameraShakeStep = 0x801AF0C4u;
inline constexpr uint32_t kHitPauseStep = 0x801AF2F4u;
inline constexpr uint32_t kLessonFlow = 0x801AF334u;
inline constexpr uint32_t kScreenMessages = 0x801C27C4u;
inline constexpr uint32_t kInputRingRecord = 0x801C3910u;
inline constexpr uint32_t kInputRingDraw = 0x801C3AD4u;
inline constexpr uint32_t kHitMessageDraw = 0x801ADE74u;
inline constexpr uint32_t kScreenItemPos = 0x801C25A8u;
inline constexpr uint32_t kScreenItemAdd = 0x801C25C0u;
inline constexpr uint32_t kSoundQueuePush = 0x801B2834u;

// Fighter control, command recognition and the animation scripts.
inline constexpr uint32_t kFunc801B12C4 = 0x801B12C4u;
inline constexpr uint32_t kFighterStartReactionEntry801BC920 = 0x801BC920u;
inline constexpr uint32_t kFunc801BDC84 = 0x801BDC84u;
inline constexpr uint32_t kEmptyReturn801BB918 = 0x801BB918u;
inline constexpr uint32_t kFightVoiceRequest = 0x801BD938u;
inline constexpr uint32_t kRoundEndWait = 0x801BD9ECu;
inline constexpr uint32_t kRoundEndCheck = 0x801BDA58u;
inline constexpr uint32_t kFightFrameAbort = 0x801BDC30u;

// Object behaviours, collision, effects and helpers, the CPU opponent.
inline constexpr uint32_t kFightSoundGroupPlay = 0x801B277Cu;
inline constexpr uint32_t kFightSoundRequest = 0x801B2818u;
inline constexpr uint32_t kFighterAutoFacePhase = 0x801B6124u;
inline constexpr uint32_t kObjectInteractOthers = 0x801B61F8u;
inline constexpr uint32_t kGameRandom = 0x801B6578u;
inline constexpr uint32_t kPadButtonsUpdate = 0x801B65A4u;
inline constexpr uint32_t kFighterDistanceAdjust = 0x801B6A1Cu;
inline constexpr uint32_t kFighterStagePhase = 0x801B6AACu;
inline constexpr uint32_t kCollisionUpdate = 0x801B6F98u;
inline constexpr uint32_t kStageEffectInit = 0x801BA8F8u;
inline constexpr uint32_t kStageEffectUpdate = 0x801BA9F4u;
inline constexpr uint32_t kEmptyReturn801BAC68 = 0x801BAC68u;
inline constexpr uint32_t kEmptyReturn801BAC70 = 0x801BAC70u;
inline constexpr uint32_t kRoundSetupPlayers = 0x801BAD14u;
inline constexpr uint32_t kFightersPlaceForRound = 0x801BAF8Cu;
inline constexpr uint32_t kCpuAiRun = 0x801C0150u;

}  // namespace fight_callee

}  // namespace bmk::translated
