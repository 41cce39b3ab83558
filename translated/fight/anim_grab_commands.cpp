// Animation-script commands with which a fighter takes hold of the other one: the grab
// marker and the waits on it, placing the opponent in front, pulling it in, launching it
// away (the fighter becomes `hold_owner`), clearing its status and setting a byte of its
// `player_ext`. And the common exit of the CPU opponent's script run with the reset of the
// player's CPU-opponent state.
#include "fight_kit.h"
#include "translated/ai/ai_ram.h"
#include "translated/fight/anim.h"
#include "translated/fight/anim_objects.h"
#include "translated/fight/collision.h"
#include "translated/fight/object_helpers.h"

namespace bmk::translated {

using namespace fight;
using namespace anim_ram;
using collision_ram::kGrabMarker;

namespace {

using fight_ram::kObjFlags;
using fight_ram::kObjDecayStep;
using fight_ram::kObjGravity;
using fight_ram::kObjStatusLevel;   // the word of +80 and +82
using fight_ram::kObjVelocityX;
using fight_ram::kObjOneShotScale;
using fight_ram::kObjVelocityZ;
using fight_ram::kObjVelocityZTail;
using fight_ram::kObjDecayScale;    // with its decay at +134
using fight_ram::kObjStunValue;
using fight_ram::kObjStatusKind;
using fight_ram::kObjMoveByte;
using fight_ram::kObjTypeParam;
using fight_ram::kObjBodyClass;
using fight_ram::kObjPendingCategory;
using fight_ram::kExtStatusParam;
using fight_ram::kExtLaunched;
using fight_ram::kExtHoldFlag;

constexpr uint32_t kGrabParams = 0x801C4CE3u;     // 16 per row, by opponent handler number (from 1)
constexpr uint32_t kPlacementLists = 0x801C4E18u; // 16 words per row, by opponent handler number
constexpr uint32_t kGrabMarked = 0x80u;
constexpr uint32_t kFlagStatusOpen = 0x10u;
constexpr uint32_t kPlacedVelocity = 0xFFFFFC00u;  // -1024
constexpr uint32_t kLaunchWait = 30u;
constexpr uint32_t kLaunchHold = 600u;
constexpr uint32_t kLaunchScaleNear = 0x06000090u;
constexpr uint32_t kLaunchScaleFar = 0x09000090u;
constexpr uint32_t kGrabMoveByte = 1u;
constexpr uint32_t kAiRecordWords = 8u;

uint32_t opponent_by_fp(uint32_t o) { return o == slot_address(0) ? slot_address(1) : slot_address(0); }
uint32_t opponent_by_gp(int64_t gp) { return slot_address(1) - kFightObjectStride * u32(gp); }
uint32_t op(const uint8_t* rdram, const DedaraContext* ctx, uint32_t n) { return rd8(rdram, u32(ctx->a1) + n); }
void advance(DedaraContext* ctx, uint32_t n) { ctx->a1 = reg(u32(ctx->a1) + n); }
bool marker_is_mine(const uint8_t* rdram, const DedaraContext* ctx) {
    return rd8(rdram, kGrabMarker) == (u32(ctx->gp) | kGrabMarked);
}

}  // namespace

void anim_cmd_set_grab_marker(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BF6E8, 0x801BF6EA);
    wr8(rdram, kGrabMarker, op(rdram, ctx, 2) != 0 ? (u32(ctx->gp) | kGrabMarked) : 0u);
    DEDARA_CALL(0x801BF6EA, 0x801BCCA0, anim_script_step);
}

void anim_cmd_wait_grab_marker(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BF704, 0x801BF706, 0x801BF70E);
    if (!marker_is_mine(rdram, ctx)) goto wait;
    DEDARA_CALL(0x801BF706, 0x801BCCA0, anim_script_step);
    return;
wait:
    DEDARA_CALL(0x801BF70E, 0x801BF1DC, script_wait_frame);
}

// While the marker names this fighter: the opponent stops in the air and takes the grab
// parameter of row op2 for its handler number.
void anim_cmd_grab_opponent(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BF354, 0x801BF356, 0x801BF35E);
    if (!marker_is_mine(rdram, ctx)) goto wait;
    {
        const uint32_t opp = opponent_by_fp(u32(ctx->fp));
        const uint32_t v = rd8(rdram, kGrabParams + 16 * op(rdram, ctx, 2) + rd8(rdram, opp + kObjHandler));
        wr32(rdram, opp + kObjVerticalVelocity, 0);
        wr16(rdram, opp + kObjGravity, 0);
        wr8(rdram, opp + kObjTypeParam, v);
        wr8(rdram, kFightByte9DF8, kGrabMoveByte);
    }
    DEDARA_CALL(0x801BF356, 0x801BCCA0, anim_script_step);
    return;
wait:
    DEDARA_CALL(0x801BF35E, 0x801BF1DC, script_wait_frame);
}

// The opponent stands at the offset and height of placement entry op3 of row op2 for its
// handler number, in front of the fighter, falling at -1024.
void anim_cmd_place_opponent(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BF3B8, 0x801BF3BA, 0x801BF3C2);
    {
        const uint32_t o = u32(ctx->fp);
        uint32_t dx = rd32(rdram, kPairDirection);
        uint32_t dy = rd32(rdram, kPairDirection + 4);
        const uint32_t opp = opponent_by_fp(o);
        if (o == slot_address(1)) {
            dx = 0u - dx;
            dy = 0u - dy;
        }
        if (rd8(rdram, ext_of(opp) + kExtHoldFlag) != 0) goto pass;
        const uint32_t h = rd8(rdram, opp + kObjHandler);
        wr32(rdram, opp + kObjStunCounter, 0);
        const uint32_t list = rd32(rdram, kPlacementLists + 4 * (16 * op(rdram, ctx, 2) + h));
        const uint32_t e = list + 2 * op(rdram, ctx, 3);
        const uint32_t d = static_cast<uint32_t>(rd8s(rdram, e));
        const uint32_t up = rd8(rdram, e + 1);
        wr32(rdram, opp + kObjHeight, rd32(rdram, o + kObjHeight) + 256u * up);
        wr32(rdram, opp + kObjVerticalVelocity, kPlacedVelocity);
        wr32(rdram, opp + kObjX, rd32(rdram, o + kObjX) + d * dx);
        wr32(rdram, opp + kObjZ, rd32(rdram, o + kObjZ) + d * dy);
    }
    DEDARA_CALL(0x801BF3BA, 0x801BCCA0, anim_script_step);
    return;
pass:
    advance(ctx, 4);
    DEDARA_CALL(0x801BF3C2, 0x801BCCA4, anim_script_step_at);
}

// The opponent's velocity points at the fighter, with the scale 16 x op2 decaying by
// 16 x op3.
void anim_cmd_pull_opponent(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BFD98, 0x801BFD9A, 0x801BFDA2);
    {
        uint32_t dx = rd32(rdram, kPairDirection);
        uint32_t dy = rd32(rdram, kPairDirection + 4);
        uint32_t opp = slot_address(0);
        if (ctx->gp == 0) {
            opp = slot_address(1);
            dx = 0u - dx;
            dy = 0u - dy;
        }
        if (rd8(rdram, ext_of(opp) + kExtHoldFlag) != 0) goto pass;
        wr16(rdram, opp + kObjVelocityX, dx);
        wr16(rdram, opp + kObjVelocityZ, dy);
        wr16(rdram, opp + kObjDecayScale, 16 * op(rdram, ctx, 2));
        wr16(rdram, opp + kObjDecayStep, 16 * op(rdram, ctx, 3));
    }
    DEDARA_CALL(0x801BFD9A, 0x801BCCA0, anim_script_step);
    return;
pass:
    advance(ctx, 4);
    DEDARA_CALL(0x801BFDA2, 0x801BCCA4, anim_script_step_at);
}

// Once the per-move byte +141 reaches 2 (3 with op3 = 3) the opponent flies away from the
// fighter, which becomes `hold_owner`.
void anim_cmd_launch_opponent(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BFFE8, 0x801BFFEA, 0x801BFFF2);
    {
        const uint32_t o = u32(ctx->fp);
        const uint32_t threshold = op(rdram, ctx, 3) == 3 ? 3u : 2u;
        if (rd8(rdram, o + kObjMoveByte) < threshold) goto pass;
        const uint32_t opp = opponent_by_gp(ctx->gp);
        wr8(rdram, opp + kObjWaitByte, kLaunchWait);
        wr8(rdram, ext_of(opp) + kExtLaunched, kLaunchWait);
        wr16(rdram, opp + kObjStunValue, kLaunchHold);
        wr32(rdram, kHoldOwner, o);
        uint32_t dx = rd32(rdram, kPairDirection);
        uint32_t dy = rd32(rdram, kPairDirection + 4);
        if (ctx->gp != 0) {
            dx = 0u - dx;
            dy = 0u - dy;
        }
        wr16(rdram, opp + kObjVelocityX, dx);
        wr16(rdram, opp + kObjVelocityZ, dy);
        wr16(rdram, opp + kObjOneShotScale, 0);
        wr16(rdram, opp + kObjVelocityZTail, 0);
        wr8(rdram, opp + kObjBodyClass, 0);
        wr32(rdram, opp + kObjDecayScale, op(rdram, ctx, 2) != 0 ? kLaunchScaleNear : kLaunchScaleFar);
    }
    DEDARA_CALL(0x801BFFEA, 0x801BCCA0, anim_script_step);
    return;
pass:
    advance(ctx, 4);
    DEDARA_CALL(0x801BFFF2, 0x801BCCA4, anim_script_step_at);
}

void anim_cmd_status_clear_opponent_flagged(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BFF08, 0x801BFF0A);
    {
        const uint32_t opp = ctx->gp != 0 ? slot_address(0) : slot_address(1);
        if ((rd8(rdram, opp + kObjFlags) & kFlagStatusOpen) != 0) {
            wr32(rdram, opp + kObjStatusLevel, 0);
            wr8(rdram, opp + kObjStatusKind, 0);
            wr16(rdram, ext_of(opp) + kExtStatusParam, 0);
        }
    }
    DEDARA_CALL(0x801BFF0A, 0x801BD2E8, anim_cmd_nop2);
}

void anim_cmd_set_opponent_ext_byte(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BF6C4, 0x801BF6C6);
    wr8(rdram, ext_of(opponent_by_gp(ctx->gp)) + op(rdram, ctx, 2), op(rdram, ctx, 3));
    DEDARA_CALL(0x801BF6C6, 0x801BCCA0, anim_script_step);
}

// --- The CPU opponent's run exit ------------------------------------------------------------

void cpu_ai_reset(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C011C, 0x801C011E);
    wr8(rdram, u32(ctx->fp) + kObjTypeParam, 0);
    DEDARA_CALL(0x801C011E, 0x801C0120, cpu_ai_reset_entry_801C0120);
}

void cpu_ai_reset_entry_801C0120(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C0120, 0x801C0122);
    wr16(rdram, u32(ctx->fp) + kObjStatusKind, 0);
    ctx->t3 = reg(u32(ctx->k1) + 4 * kAiRecordWords);
    DEDARA_CALL(0x801C0122, 0x801C0128, cpu_ai_reset_entry_801C0128);
}

// Clears the words from k1 up to t3. The game's loop runs until k1 meets t3; a t3 that it
// would never meet stops after the record's eight words.
void cpu_ai_reset_entry_801C0128(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C0128, 0x801C012A);
    {
        uint32_t k1 = u32(ctx->k1);
        const uint32_t end = u32(ctx->t3);
        for (uint32_t n = 0; n < kAiRecordWords; ++n) {
            k1 += 4;
            wr32(rdram, k1 - 4, 0);
            if (k1 == end) break;
        }
        ctx->k1 = reg(k1);
    }
    wr16(rdram, u32(ctx->fp) + kObjPendingCategory, 0);
    DEDARA_CALL(0x801C012A, 0x801C0138, cpu_ai_reset_entry_801C0138);
}

void cpu_ai_reset_entry_801C0138(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C0138, 0x801C013A);
    ctx->ra = reg(rd32(rdram, u32(ctx->sp)));
    DEDARA_CALL(0x801C013A, 0x801C013C, cpu_ai_reset_entry_801C013C);
}

// Pops the run's frame (v1 from sp + 4) and returns to the caller of `cpu_ai_run`.
void cpu_ai_reset_entry_801C013C(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C013C);
    ctx->at = reg(fight_callee::kAtUpperHalf);
    ctx->v1 = reg(rd32(rdram, u32(ctx->sp) + 4));
    wr8(rdram, ai_ram::kAiRunEndFlag, 0);
    ctx->sp = reg(u32(ctx->sp) + 8);
}

DEDARA_REGISTER(kSectionFight, 0x801BF354, dedara::kSizeToNext, anim_cmd_grab_opponent);
DEDARA_REGISTER(kSectionFight, 0x801BF3B8, dedara::kSizeToNext, anim_cmd_place_opponent);
DEDARA_REGISTER(kSectionFight, 0x801BF6C4, dedara::kSizeToNext, anim_cmd_set_opponent_ext_byte);
DEDARA_REGISTER(kSectionFight, 0x801BF6E8, dedara::kSizeToNext, anim_cmd_set_grab_marker);
DEDARA_REGISTER(kSectionFight, 0x801BF704, dedara::kSizeToNext, anim_cmd_wait_grab_marker);
DEDARA_REGISTER(kSectionFight, 0x801BFD98, dedara::kSizeToNext, anim_cmd_pull_opponent);
DEDARA_REGISTER(kSectionFight, 0x801BFF08, dedara::kSizeToNext, anim_cmd_status_clear_opponent_flagged);
DEDARA_REGISTER(kSectionFight, 0x801BFFE8, dedara::kSizeToNext, anim_cmd_launch_opponent);
DEDARA_REGISTER(kSectionFight, 0x801C011C, dedara::kSizeToNext, cpu_ai_reset);
DEDARA_REGISTER(kSectionFight, 0x801C0120, dedara::kSizeToNext, cpu_ai_reset_entry_801C0120);
DEDARA_REGISTER(kSectionFight, 0x801C0128, dedara::kSizeToNext, cpu_ai_reset_entry_801C0128);
DEDARA_REGISTER(kSectionFight, 0x801C0138, dedara::kSizeToNext, cpu_ai_reset_entry_801C0138);
DEDARA_REGISTER(kSectionFight, 0x801C013C, dedara::kSizeToNext, cpu_ai_reset_entry_801C013C);

}  // namespace bmk::translated
