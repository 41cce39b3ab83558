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
inline constexpr uint32_t kPrX = 4u;                // i32
inline constexpr uint32_t kPrZ = 8u;                // i32, the second ground axis
inline constexpr uint32_t kPrHeight = 12u;          // i32
inline constexpr uint32_t kPrRise = 16u;            // i32 vertical velocity
inline constexpr uint32_t kPrTimer = 24u;           // i32 animation frame timer
inline constexpr uint32_t kPrScript = 32u;          // u32 animation-script pointer
inline constexpr uint32_t kPrFacing = 36u;          // s8
inline constexpr uint32_t kPrFlags = 44u;           // u8
inline constexpr uint32_t kPrFlags2 = 45u;          // u8 (of the owner)
inline constexpr uint32_t kPrAnimation = 52u;       // u16
inline constexpr uint32_t kPrCountStep = 56u;       // u8: count-down step, or a type-1 life
inline constexpr uint32_t kPrGravity = 60u;         // u16 vertical acceleration (the word is cleared on a catch)
inline constexpr uint32_t kPrTimeScale = 64u;       // u16
inline constexpr uint32_t kPrCountOn = 72u;         // u8
inline constexpr uint32_t kPrDelay = 74u;           // u16
inline constexpr uint32_t kPrOwner = 84u;           // u8 player number 0 or 1
inline constexpr uint32_t kPrCharacter = 85u;       // u8
inline constexpr uint32_t kPrSteered = 96u;         // u8: the owner's up and down buttons steer it
inline constexpr uint32_t kPrType = 97u;            // u8 projectile type
inline constexpr uint32_t kPrBurst = 98u;           // u8 burst strength in sixteenths
inline constexpr uint32_t kPrReaction = 99u;        // u8 reaction type
using fight_ram::kObjScreenX;        // i16, the upper half of the word
inline constexpr uint32_t kPrDepth = 112u;          // i32
inline constexpr uint32_t kPrVelX = 124u;           // i16
inline constexpr uint32_t kPrMoveOnce = 126u;       // u16 one-shot scale
inline constexpr uint32_t kPrVelZ = 128u;           // i16
inline constexpr uint32_t kPrGlide = 132u;          // u16 decaying scale (the word takes its decay)
inline constexpr uint32_t kPrGlideDecay = 134u;     // u16
inline constexpr uint32_t kPrColour = 142u;         // u8
inline constexpr uint32_t kPrCaught = 149u;         // u8 (of the caught fighter): bit 1
inline constexpr uint32_t kPrCount = 151u;          // u8 count-down sum
inline constexpr uint32_t kPrAboveFloor = 152u;     // i32
inline constexpr uint32_t kPrOwnerTicks = 166u;     // u8 (of the owner)
inline constexpr uint32_t kPrHover = 196u;          // u8 hover height in pixels
inline constexpr uint32_t kPrTracked = 200u;        // u16, and +202 for a negative facing
inline constexpr uint32_t kPrImpactRow = 205u;      // u8
inline constexpr uint32_t kPrImpactFirst = 206u;    // u8: bit 0x80 takes row 0's first half
inline constexpr uint32_t kPrSecondMove = 212u;     // u8
inline constexpr uint32_t kPrNoTrail = 248u;        // u8 (u16 0xB400 on a caught fighter)
inline constexpr uint32_t kPrPhase = 249u;          // u8
inline constexpr uint32_t kPrPull = 250u;           // u8
inline constexpr uint32_t kPrCaptureCount = 251u;   // u8
inline constexpr uint32_t kPrMark = 252u;           // u8
// `player_ext` +144: the closing-state byte.
inline constexpr uint32_t kExtClosing = 144u;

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
    return fight::slot_address(fight::rd8(rdram, o + kPrOwner));
}
inline uint32_t opponent_of(const uint8_t* rdram, uint32_t o) {
    return fight::slot_address(1) - fight_ram::kFightObjectStride * fight::rd8(rdram, o + kPrOwner);
}
// Either player's closing-state byte set, or the round's opening countdown at 32 or more.
inline bool fight_closing(const uint8_t* rdram) {
    return fight::rd8(rdram, fight::ext_address(0) + kExtClosing) != 0 ||
           fight::rd8(rdram, fight::ext_address(1) + kExtClosing) != 0 ||
           fight::rd8(rdram, fight_ram::kIntroCountdown) >= 32u;
}

}  // namespace bmk::translated::projectile
