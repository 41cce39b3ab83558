// The fighters' pad records, and the two phases that turn a fighter towards its opponent
// and keep the two fighters from standing inside each other.
#include "fight_kit.h"
#include "translated/fight/anim.h"
#include "translated/fight/move_match.h"

namespace bmk::translated {

using namespace fight;
using anim_ram::kFightByte9DF8;
using move_ram::kHandlerWidthTable;

namespace {

// The pad record holds the current buttons at +0, the new presses at +2 and the releases at +8,
// each as a halfword.
constexpr uint32_t kPadReleasedOffset = 8u;
constexpr uint32_t kPadPressedOffset = 2u;
constexpr uint32_t kPushStopValue = 90u;
// The width table has a second row for fighters with flag bit 0 set. Handler 3 reads byte 3
// without the flag and byte 14 with it.
constexpr uint32_t kRadiusRow = 11u;

// Fields of the fighters.
using fight_ram::kObjAnimEntryByte;
using fight_ram::kObjFacing;
using fight_ram::kObjRamp;
using fight_ram::kObjFlags;
using fight_ram::kObjStopCount;
using fight_ram::kObjNoWallPush;
using fight_ram::kObjScreenX;
using fight_ram::kObjDirectionX;
using fight_ram::kObjDirectionZ;
using fight_ram::kObjStruggle;
using fight_ram::kObjHeightAboveFloor;
using fight_ram::kObjPushGateCountdown;
using fight_ram::kObjWallMark;
using fight_ram::kObjPushRadiusOverride;

// Registers are 64 bits wide here; signed comparisons of 32-bit values go through this cut.
int32_t s32(int64_t r) { return static_cast<int32_t>(r); }

uint32_t push_radius(const uint8_t* rdram, uint32_t object) {
    const uint32_t row = (rd8(rdram, object + kObjFlags) & 1u) != 0 ? kRadiusRow : 0u;
    return rd8(rdram, kHandlerWidthTable + row + rd8(rdram, object + kObjHandler));
}

}  // namespace

// Takes the raw buttons in a1 and the record address in v0, and hands back the presses in a1 and
// the releases in a2.
void pad_buttons_update(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B65A4);
    const uint32_t raw = u32(ctx->a1);
    const uint32_t record = u32(ctx->v0);
    uint32_t b = raw;
    // Two contradictory directions held together cancel out: 0x305 becomes 0x05 and 0xC1 becomes
    // 0x01. Both tests look at the raw value, so the first mask cannot hide the second pair.
    if ((raw & 0x300u) == 0x300u) b &= 0xFFu;
    if ((raw & 0xC0u) == 0xC0u) b &= 0x33Fu;
    // The old buttons must be read before the record is overwritten. Going from 0x05 to 0x06 gives
    // released 0x01 and pressed 0x02.
    const uint32_t old = rd16(rdram, record);
    const uint32_t released = old & ~b & 0xFFFFu;
    const uint32_t pressed = b & ~old & 0xFFFFu;
    wr16(rdram, record, b & 0xFFFFu);
    wr16(rdram, record + kPadReleasedOffset, released);
    wr16(rdram, record + kPadPressedOffset, pressed);
    ctx->a1 = pressed;
    ctx->a2 = released;
}

void fighter_face_opponent(uint8_t* rdram, DedaraContext* ctx);

namespace {

// Whether the fighter turns towards its opponent on this frame.
bool turns_this_frame(const uint8_t* rdram, uint32_t fp) {
    // A fighter more than 8192 above the floor keeps its facing, whatever the tests below would
    // say.
    if (rd32s(rdram, fp + kObjHeightAboveFloor) >= 8193) return false;
    // A struggling fighter turns during any animation once either of the two fighters has a wall
    // mark. Without that, the animation entry byte must be 0 or 1.
    if (rd8(rdram, fp + kObjStruggle) != 0 &&
        (rd8(rdram, slot_address(0) + kObjWallMark) != 0 || rd8(rdram, slot_address(1) + kObjWallMark) != 0)) {
        return true;
    }
    return rd8(rdram, fp + kObjAnimEntryByte) < 2;
}

}  // namespace

void fighter_auto_face_phase(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B6124, 0x801B6126);
    if (!turns_this_frame(rdram, u32(ctx->fp))) return;
    DEDARA_CALL(0x801B6126, 0x801B616C, fighter_face_opponent);
}

// The turn from any of its entries: at 0x801B61BC a2 already names the object to face.
static void face_body(uint8_t* rdram, DedaraContext* ctx, uint32_t entry) {
    // The first entry picks the opponent itself, the second trusts a2 from the caller, and the
    // last lies behind the work and returns at once.
    DEDARA_PROLOGUE(entry);
    const uint32_t fp = u32(ctx->fp);
    if (entry == 0x801B61F0) return;
    if (entry == 0x801B616C) {
        const uint32_t other = fp == slot_address(0) ? slot_address(1) : slot_address(0);
        // An opponent 4096 or more above the floor is not followed while the pair distance gate is
        // zero. The entry with a2 already set skips this test.
        if (rd32s(rdram, other + kObjHeightAboveFloor) >= 4096 && rd32(rdram, kPairDistanceGate) == 0) return;
        ctx->a2 = reg(other);
    }
    const uint32_t d = rd32(rdram, fp + kObjScreenX) - rd32(rdram, u32(ctx->a2) + kObjScreenX);
    // Bit 2 of the top byte stands for the sign of the difference while that stays below 2^26 in
    // size. Own x 0x1000 against 0x3000 gives 0xFFFFE000, so 4 - 2 = 2; a larger or equal own x
    // gives -2.
    wr8(rdram, fp + kObjFacing, ((d >> 24) & 4u) - 2u);
    // The pair direction is copied as it stands for either fighter; the side shows in the facing
    // byte alone.
    wr32(rdram, fp + kObjDirectionX, rd32(rdram, kPairDirection));
    wr32(rdram, fp + kObjDirectionZ, rd32(rdram, kPairDirection + 4));
}

void fighter_face_opponent(uint8_t* rdram, DedaraContext* ctx) { face_body(rdram, ctx, 0x801B616C); }
void fighter_face_opponent_entry_801B61BC(uint8_t* rdram, DedaraContext* ctx) { face_body(rdram, ctx, 0x801B61BC); }
void fighter_face_opponent_entry_801B61F0(uint8_t* rdram, DedaraContext* ctx) { face_body(rdram, ctx, 0x801B61F0); }

// The push-apart test of the current fighter F against each other fighter O (a2, index
// a1). Registers between the steps: t4 the shift, a3/t3 the radii, then s5/s4 the
// direction factors and t3 the signed amount of the push.
static void interact_body(uint8_t* rdram, DedaraContext* ctx, uint32_t entry) {
    DEDARA_PROLOGUE(entry);
    const uint32_t f = u32(ctx->fp);
    // Declared and set before the switch, because C++ does not let a goto or case jump past an
    // initialisation. The labels reload o from a2, since a later entry has skipped the loop head.
    uint32_t o = 0, q = 0, b = 0, m = 0, mask = 0;
    int32_t s = 0, c = 0, p = 0, reach = 0, distance = 0, dx = 0, dz = 0;
    // A later entry needs the registers of the steps it skips: a1 and a2 from the loop head on, t4
    // from the radii on, a3 and t3 for the sum, and s5, s4 and t3 for the push.
    switch (entry) {
    case 0x801B6254:
        goto loop_head;
    case 0x801B6358:
        goto radii;
    case 0x801B63E4:
        goto reach_sum;
    case 0x801B64D0:
        goto apply;
    case 0x801B6570:
        return;
    default:
        break;
    }
    // These three gates guard the full test alone; the other entries jump past them.
    if (rd8(rdram, kLessonKind) == 1 && rd16(rdram, kHitPauseCount) != 0) return;
    if (rd8(rdram, kSpecialStateWord) == kPushStopValue) return;
    if (rd8(rdram, kFightByte9DF8) != 0) return;
    ctx->a1 = 0;
    ctx->a2 = reg(slot_address(0));
loop_head:
    o = u32(ctx->a2);
    if (o == f) goto next;
    b = rd8(rdram, f + kObjFlags) & 1u;
    // The shift sets how soft the push is, and one more halves it. It is 10 against an opponent
    // with health and 11 without, plus 2 when F has flag bit 0, so up to 13.
    q = (rd16(rdram, o + kObjHealth) != 0 ? 10u : 11u) + 2u * b;
    // Against an opponent on the floor, a flagged F gets a fixed shift instead: 10 if either ramp
    // runs, 12 if both are flagged. Otherwise there is no push at all.
    if (rd32(rdram, o + kObjHeightAboveFloor) == 0 && b == 1) {
        if (rd8(rdram, f + kObjRamp) != 0 || rd8(rdram, o + kObjRamp) != 0) {
            q = 10;
        } else if ((rd8(rdram, o + kObjFlags) & 1u) != 0) {
            q = 12;
        } else {
            goto next;
        }
    }
    // An odd countdown value lifts the height limits for this pass; on even values, 0 included,
    // they apply.
    if ((rd8(rdram, o + kObjPushGateCountdown) & 1u) == 0) {
        s = static_cast<int32_t>(rd32(rdram, f + kObjHeight) - rd32(rdram, o + kObjHeight));
        // F may be at most 12288 lower than O: -12288 gives exactly 0 and passes, -12289 rounds
        // down to -49 and fails. The limit upwards is 12288 too, or 8192 for a flagged O.
        if ((s >> 8) + 48 < 0) goto next;
        if (s >= ((rd8(rdram, o + kObjFlags) & 1u) != 0 ? 8192 : 12288)) goto next;
    }
    ctx->t4 = q;
radii:
    o = u32(ctx->a2);
    ctx->a3 = push_radius(rdram, f);
    // The override counts when the sign of the x difference equals the sign of O's facing, that is
    // when F stands on the side O looks to. Its own sign is dropped, so -20 means a radius of 20.
    c = rd8s(rdram, o + kObjPushRadiusOverride);
    if (c != 0 && static_cast<int32_t>((rd32(rdram, f + kObjScreenX) - rd32(rdram, o + kObjScreenX)) ^
                                       u32(rd8s(rdram, o + kObjFacing))) >= 0) {
        ctx->t3 = c < 0 ? -c : c;
    } else {
        ctx->t3 = push_radius(rdram, o);
    }
    p = rd8s(rdram, f + kObjRamp);
    // A higher ramp pushes harder: 6 to 8 lowers the shift by 1, 9 to 11 by 2, and above that by
    // 3, but not below 8. Shift 10 with ramp 12 gives 7, raised to 8.
    if (p > 5) {
        ctx->t4 = reg(u32(ctx->t4) - (p <= 8 ? 1u : p <= 11 ? 2u : 3u));
        if (s32(ctx->t4) < 8) ctx->t4 = 8;
    }
reach_sum:
    o = u32(ctx->a2);
    // Radii are whole units and positions have eight fraction bits: 30 + 34 becomes 16384.
    reach = static_cast<int32_t>((u32(ctx->a3) + u32(ctx->t3)) * 256u);
    if (rd8(rdram, f + kObjNoWallPush) == 0 && rd8(rdram, o + kObjNoWallPush) == 0 &&
        (rd8(rdram, f + kObjWallMark) != 0 || rd8(rdram, o + kObjWallMark) != 0) &&
        rd32s(rdram, kPairDistanceGate) < 7681 && rd32(rdram, f + kObjHeightAboveFloor) == 0 &&
        rd8(rdram, kStageFactor) != 0) {
        // Near a wall mark the overlap is ignored and F is moved straight back, against its
        // facing, by 256 * 8 >> 1 = 1024 along x.
        ctx->s5 = rd8s(rdram, f + kObjFacing) < 0 ? 256 : -256;
        ctx->s4 = 0;
        ctx->t3 = 8;
        ctx->t4 = 1;
        goto apply;
    }
    distance = rd32s(rdram, kPairDistance);
    if (reach < distance) goto next;
    // Both fighters use the same pair direction, so the sign separates them. With reach 16384 and
    // distance 15360, F in slot 1 gets +1024 and F in slot 0 gets -1024.
    ctx->t3 = reg(ctx->a1 == 1 ? u32(distance) - u32(reach) : u32(reach) - u32(distance));
    ctx->s5 = rd32s(rdram, kPairDirection);
    ctx->s4 = rd32s(rdram, kPairDirection + 4);
apply:
    o = u32(ctx->a2);
    // Direction 256 with amount 1024 and shift 10 moves F by 256. O's position is not written
    // here.
    dx = static_cast<int32_t>(u32(ctx->s5) * u32(ctx->t3)) >> (u32(ctx->t4) & 31u);
    dz = static_cast<int32_t>(u32(ctx->s4) * u32(ctx->t3)) >> (u32(ctx->t4) & 31u);
    wr32(rdram, f + kObjX, rd32(rdram, f + kObjX) + u32(dx));
    wr32(rdram, f + kObjZ, rd32(rdram, f + kObjZ) + u32(dz));
    {
        const uint32_t ax = dx < 0 ? 0u - u32(dx) : u32(dx);
        const uint32_t az = dz < 0 ? 0u - u32(dz) : u32(dz);
        m = static_cast<int32_t>(ax) > static_cast<int32_t>(az) ? ax : az;
    }
    // Only the larger axis counts. Moves below 128, or below 32 against handler 3, do not raise
    // the stop count, which goes up by 2 while it is under 8 and so ends at 9 at most.
    mask = rd8(rdram, o + kObjHandler) == 3 ? 0x3FFFFFE0u : 0xFFFFFF80u;
    if ((m & mask) != 0 && rd8s(rdram, f + kObjStopCount) < 8) {
        wr8(rdram, f + kObjStopCount, rd8(rdram, f + kObjStopCount) + 2u);
    }
next:
    // The index and the address advance together, also after a skip. An entry in the middle of the
    // body therefore carries on with the remaining slots.
    ctx->a1 += 1;
    ctx->a2 = reg(u32(ctx->a2) + kFightObjectStride);
    if (ctx->a1 < 2) goto loop_head;
}

void object_interact_others(uint8_t* rdram, DedaraContext* ctx) { interact_body(rdram, ctx, 0x801B61F8); }
void object_interact_others_entry_801B6254(uint8_t* rdram, DedaraContext* ctx) { interact_body(rdram, ctx, 0x801B6254); }
void object_interact_others_entry_801B6358(uint8_t* rdram, DedaraContext* ctx) { interact_body(rdram, ctx, 0x801B6358); }
void object_interact_others_entry_801B63E4(uint8_t* rdram, DedaraContext* ctx) { interact_body(rdram, ctx, 0x801B63E4); }
void object_interact_others_entry_801B64D0(uint8_t* rdram, DedaraContext* ctx) { interact_body(rdram, ctx, 0x801B64D0); }
void object_interact_others_entry_801B6570(uint8_t* rdram, DedaraContext* ctx) { interact_body(rdram, ctx, 0x801B6570); }

DEDARA_REGISTER(kSectionFight, 0x801B6124, dedara::kSizeToNext, fighter_auto_face_phase);
// The addresses inside the body are registered as functions of their own, each with the same
// address its wrapper passes as the entry.
DEDARA_REGISTER(kSectionFight, 0x801B616C, dedara::kSizeToNext, fighter_face_opponent);
DEDARA_REGISTER(kSectionFight, 0x801B61BC, dedara::kSizeToNext, fighter_face_opponent_entry_801B61BC);
DEDARA_REGISTER(kSectionFight, 0x801B61F0, dedara::kSizeToNext, fighter_face_opponent_entry_801B61F0);
DEDARA_REGISTER(kSectionFight, 0x801B61F8, dedara::kSizeToNext, object_interact_others);
DEDARA_REGISTER(kSectionFight, 0x801B6254, dedara::kSizeToNext, object_interact_others_entry_801B6254);
DEDARA_REGISTER(kSectionFight, 0x801B6358, dedara::kSizeToNext, object_interact_others_entry_801B6358);
DEDARA_REGISTER(kSectionFight, 0x801B63E4, dedara::kSizeToNext, object_interact_others_entry_801B63E4);
DEDARA_REGISTER(kSectionFight, 0x801B64D0, dedara::kSizeToNext, object_interact_others_entry_801B64D0);
DEDARA_REGISTER(kSectionFight, 0x801B6570, dedara::kSizeToNext, object_interact_others_entry_801B6570);
DEDARA_REGISTER(kSectionFight, 0x801B65A4, dedara::kSizeToNext, pad_buttons_update);

}  // namespace bmk::translated
