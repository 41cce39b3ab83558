#pragma once
// A projectile in flight (handler number 18): the routines of its frame, the fields of its
// record and the fight data that the flight, travel, height and impact steps share.
#include <cstdint>

#include "fight_kit.h"

namespace bmk::translated {

// Entered by a jump with fp = the projectile and gp = its slot, unless said otherwise.
void projectile_steer(uint8_t* rdram, DedaraContext* ctx);                // 0x801B2F3C, called
void projectile_flight_step(uint8_t* rdram, DedaraContext* ctx);          // 0x801B3170
void projectile_scatter_effect(uint8_t* rdram, DedaraContext* ctx);       // 0x801B335C, called
void projectile_remove(uint8_t* rdram, DedaraContext* ctx);               // 0x801B33F0
void projectile_flight_branch(uint8_t* rdram, DedaraContext* ctx);        // 0x801B33FC, a0 = byte +44
void projectile_travel_step(uint8_t* rdram, DedaraContext* ctx);          // 0x801B3408
void projectile_height_step(uint8_t* rdram, DedaraContext* ctx);          // 0x801B3714
void projectile_floor_check(uint8_t* rdram, DedaraContext* ctx);          // 0x801B38D4, a0 = new height
void projectile_grounded_trail(uint8_t* rdram, DedaraContext* ctx);       // 0x801B3914
void projectile_floor_contact(uint8_t* rdram, DedaraContext* ctx);        // 0x801B3920, t0 = +99, a2 = floor
void projectile_settle_on_floor(uint8_t* rdram, DedaraContext* ctx);      // 0x801B3948, t3 = below the floor
void projectile_floor_impact(uint8_t* rdram, DedaraContext* ctx);         // 0x801B3970
void projectile_impact(uint8_t* rdram, DedaraContext* ctx);               // 0x801B3998, s6, t9, k0
void projectile_floor_check_or_trail(uint8_t* rdram, DedaraContext* ctx); // 0x801B3AD8, t0
void projectile_trail_step(uint8_t* rdram, DedaraContext* ctx);           // 0x801B3AE0
void projectile_pair_effects_done(uint8_t* rdram, DedaraContext* ctx);    // 0x801B3B50
void projectile_done(uint8_t* rdram, DedaraContext* ctx);                 // 0x801B3B58
void projectile_hit_branch(uint8_t* rdram, DedaraContext* ctx);           // 0x801B3B64, a2 = byte +99

}  // namespace bmk::translated

namespace bmk::translated::projectile {

// `fight_object` fields of a projectile.
using fight_ram::kObjX;  // i32
using fight_ram::kObjZ;  // i32, the second ground axis
using fight_ram::kObjHeight;  // i32
using fight_ram::kObjVerticalVelocity;  // i32 vertical velocity
using fight_ram::kObjFrameTimer;  // i32 animation frame timer
using fight_ram::kObjScript;  // u32 animation-script pointer
using fight_ram::kObjFacing;  // s8
using fight_ram::kObjFlags;  // u8
using fight_ram::kObjSecondFlags;  // u8 (of the owner)
using fight_ram::kObjAnimNumber;  // u16
using fight_ram::kObjProjectileCountStep;
using fight_ram::kObjGravity;  // u16 vertical acceleration (the word is cleared on a catch)
using fight_ram::kObjTimeScale;  // u16
using fight_ram::kObjProjectileCountOn;
using fight_ram::kObjProjectileDelay;
using fight_ram::kObjOwner;  // u8 player number 0 or 1
using fight_ram::kObjSpawnerHandler;  // u8
using fight_ram::kObjProjectileSteered;
using fight_ram::kObjProjectileType;  // u8 projectile type
using fight_ram::kObjProjectileBurst;
using fight_ram::kObjReactionType;  // u8 reaction type
using fight_ram::kObjScreenX;        // i16, the upper half of the word
using fight_ram::kObjDepth;  // i32
using fight_ram::kObjVelocityX;  // i16
using fight_ram::kObjOneShotScale;  // u16 one-shot scale
using fight_ram::kObjVelocityZ;  // i16
using fight_ram::kObjDecayScale;  // u16 decaying scale (the word takes its decay)
using fight_ram::kObjDecayStep;  // u16
using fight_ram::kObjColour;  // u8
using fight_ram::kObjFighterFlags;  // u8 (of the caught fighter): bit 1
using fight_ram::kObjProjectileCountSum;
using fight_ram::kObjHeightAboveFloor;  // i32
using fight_ram::kObjRepeatFlag;  // u8 (of the owner)
using fight_ram::kObjProjectileHover;
using fight_ram::kObjProjectileTracked;
using fight_ram::kObjProjectileImpactRow;
using fight_ram::kObjProjectileImpactFirst;
using fight_ram::kObjProjectileSecondMove;
using fight_ram::kObjProjectileNoTrail;
using fight_ram::kObjProjectilePhase;  // u8
using fight_ram::kObjProjectilePull;
using fight_ram::kObjProjectileCaptureCount;
using fight_ram::kObjProjectileMark;
using fight_ram::kExtChangeCounter;  // nonzero while a fighter changes: projectiles close

// Flag bits of +44.
inline constexpr uint32_t kFlagHit = 0x40u;
inline constexpr uint32_t kFlagPush = 0x80u;
inline constexpr uint32_t kFlagPlainMove = 0x20u;
inline constexpr uint32_t kFlagOwnerF = 0x10u;      // the owner's bit 0x10 of +44 and of +45

// Phases of +249.
inline constexpr uint32_t kPhaseMarked = 100u;
inline constexpr uint32_t kPhaseLanding = 101u;
inline constexpr uint32_t kPhaseClosing = 102u;
inline constexpr uint32_t kPhaseFrozen = 103u;
inline constexpr uint32_t kPhaseFront = 120u;
inline constexpr uint32_t kPhaseHoming = 121u;
inline constexpr uint32_t kPhaseCarry = 122u;
inline constexpr uint32_t kPhaseTop = 123u;
inline constexpr uint32_t kPhaseCaptureEnd = 186u;

inline constexpr uint32_t kFlightHandler = 18u;
inline constexpr uint32_t kHoverType = 22u;

// The owner's record and the owner's opponent's.
inline uint32_t owner_of(const uint8_t* rdram, uint32_t o) {
    return fight::slot_address(fight::rd8(rdram, o + kObjOwner));
}
inline uint32_t opponent_of(const uint8_t* rdram, uint32_t o) {
    return fight::slot_address(1) - fight_ram::kFightObjectStride * fight::rd8(rdram, o + kObjOwner);
}
// Either player's closing-state byte set, or the round's opening countdown at 32 or more.
inline bool fight_closing(const uint8_t* rdram) {
    return fight::rd8(rdram, fight::ext_address(0) + kExtChangeCounter) != 0 ||
           fight::rd8(rdram, fight::ext_address(1) + kExtChangeCounter) != 0 ||
           fight::rd8(rdram, fight_ram::kIntroCountdown) >= 32u;
}

}  // namespace bmk::translated::projectile
