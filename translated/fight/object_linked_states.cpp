// Spawned objects tied to others: one that follows its owner object and copies its
// animation, one that climbs the first 31 draw positions, one that only falls and moves,
// and one that counts down by another object's time scale and then fades out.
#include "fight_kit.h"
#include "translated/fight/anim.h"
#include "translated/fight/fighter_control.h"
#include "translated/fight/object_helpers.h"
#include "translated/fight/object_kinds.h"

namespace bmk::translated {

using namespace fight;

namespace {

using control_callee::kObjectApplyGravity;
using control_callee::kStageObjectEffect;
using fight_callee::kObjectClampToFloor;

// player_ext +144 of each player.
constexpr uint32_t kEndStage2 = kFighterCharacterChange + kPlayerExtStride;
// Compared with one byte of each player; the first of the two to reach 40 removes the object.
constexpr uint32_t kEndStageRemoves = 40u;
using fight_ram::kObjClimbCount;
using fight_ram::kObjLinkedScriptBase;
using fight_ram::kObjTimeScale;
using fight_ram::kObjOwner;
using fight_ram::kObjSpawnerHandler;
using fight_ram::kObjLinkedScriptOffset;
using fight_ram::kObjOneShotScale;
using fight_ram::kObjFadeMark;
using fight_ram::kObjLinkedCopyAnim;
using fight_ram::kObjLinkedFadeStep;
using fight_ram::kObjLinkedAnimation;
using fight_ram::kObjMakerRecord;
using fight_ram::kObjCrossedFirst;
using fight_ram::kObjCrossedSecond;
using fight_ram::kObjStandOffRow;
using fight_ram::kObjLinkedRaise;  // signed raise steps
using fight_ram::kObjLaunchParameter;  // signed scale step
using fight_ram::kObjLinkedFadeLevel;
using fight_ram::kObjLinkedCountdown;
using fight_ram::kObjFlags;
constexpr uint32_t kLinkedEnds = 0x10u;
constexpr uint32_t kClimbEnd = 32u;
// Compared with the full sum, not the stored byte. A level of 100 and a step of 40 give 140, and
// the object goes.
constexpr uint32_t kFadedOut = 128u;

}  // namespace

// Follows the owner in two independent ways: a nonzero raise copies its position before the
// physics, and the copy flag takes over its animation after the script has run. With both at zero
// the object moves and animates by itself.
void owner_linked_object_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B4130, 0x801B4132, 0x801B413A, 0x801B4142, 0x801B414A, 0x801B4152, 0x801B415A,
                    0x801B4162, 0x801B416A);
    uint32_t o, owner;
    if (rd8(rdram, kFighterCharacterChange) >= kEndStageRemoves || rd8(rdram, kEndStage2) >= kEndStageRemoves) goto remove;
    ctx->s0 = rd8(rdram, u32(ctx->fp) + kObjLinkedAnimation);
    // A nonzero number is a request to start that animation. It is cleared afterwards, because
    // otherwise the animation would start again on every pass.
    if (ctx->s0 != 0) {
        ctx->t2 = ctx->fp;
        DEDARA_CALL(0x801B4132, 0x801BC5C4, anim_start);
        wr8(rdram, u32(ctx->fp) + kObjLinkedAnimation, 0);
    }
    o = u32(ctx->fp);
    ctx->t3 = rd8s(rdram, o + kObjLinkedRaise);
    if (ctx->t3 != 0) {
        owner = slot_address(rd8(rdram, o + kObjOwner));
        wr32(rdram, o + kObjX, rd32(rdram, owner + kObjX));
        wr32(rdram, o + kObjZ, rd32(rdram, owner + kObjZ));
        // The raise is a signed count of 512 steps: 4 puts the object 2048 above its owner and -3
        // puts it 1536 below. The unsigned product wraps to the right negative value.
        wr32(rdram, o + kObjHeight, rd32(rdram, owner + kObjHeight) + u32(ctx->t3) * 512u);
        wr16(rdram, o + kObjOneShotScale, static_cast<uint32_t>(rd8s(rdram, o + kObjLaunchParameter)) * 256u);
    }
    // These steps run after the position copy, so the object's own motion counts for this pass
    // alone while it follows; the next copy overwrites it.
    DEDARA_CALL_VRAM(0x801B413A, kObjectApplyGravity);
    DEDARA_CALL_VRAM(0x801B4142, kStageObjectEffect);
    DEDARA_CALL_VRAM(0x801B414A, kObjectClampToFloor);
    DEDARA_CALL(0x801B4152, 0x801B28FC, object_move_step_signed);
    o = u32(ctx->fp);
    ctx->t4 = reg(rd32(rdram, o + kObjLinkedScriptOffset) + rd32(rdram, o + kObjLinkedScriptBase));
    ctx->t5 = rd32s(rdram, o + kObjLinkedScriptBase);
    // The call does not set the return register by itself. The interpreter keeps its caller's
    // address, so ra must name the point just behind this call site.
    ctx->ra = reg(0x801B415Au + 8u);
    DEDARA_CALL(0x801B415A, 0x801BCA80, anim_script_run);
    o = u32(ctx->fp);
    // A zero script word after the run means the script has ended, so this test cannot move above
    // the interpreter call.
    if (rd32(rdram, o + kObjScript) == 0) goto remove;
    if (rd8(rdram, o + kObjLinkedCopyAnim) == 0) goto done;
    owner = slot_address(rd8(rdram, o + kObjOwner));
    // Whole words are copied, although the animation number is read elsewhere as a halfword. The
    // bytes next to each field therefore follow the owner too.
    wr32(rdram, o + kObjFrame, rd32(rdram, owner + kObjFrame));
    wr32(rdram, o + kObjAnimNumber, rd32(rdram, owner + kObjAnimNumber));
    wr8(rdram, o + kObjFacing, rd8(rdram, owner + kObjFacing));
    wr32(rdram, o + kObjFadeMark, rd32(rdram, owner + kObjFadeMark));
    if (rd8(rdram, owner + kObjStandOffRow) == 0) goto remove;
    // The two values are exchanged on purpose of the copy: the owner's first becomes this object's
    // second, and the other way round.
    wr16(rdram, o + kObjCrossedSecond, rd16(rdram, owner + kObjCrossedFirst));
    wr16(rdram, o + kObjCrossedFirst, rd16(rdram, owner + kObjCrossedSecond));
    wr8(rdram, o + kObjSpawnerHandler, rd8(rdram, owner + kObjHandler));
done:
    DEDARA_CALL(0x801B4162, 0x801AFD7C, object_state_done);
    return;
remove:
    DEDARA_CALL(0x801B416A, 0x801B2F2C, object_remove_done);
}

// The raised count is also the draw position handed over in t8. Starting from 0, the object takes
// positions 1 to 31 and is removed on pass 32 without another move. The end test is for equality,
// so the count has to start below 32.
void draw_order_climb_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B4268, 0x801B426A, 0x801B4272, 0x801B427A);
    uint32_t o;
    o = u32(ctx->fp);
    ctx->t8 = (rd8(rdram, o + kObjClimbCount) + 1u) & 0xFFu;
    wr8(rdram, o + kObjClimbCount, u32(ctx->t8));
    if (ctx->t8 == kClimbEnd) {
        DEDARA_CALL(0x801B426A, 0x801B2F2C, object_remove_done);
        return;
    }
    DEDARA_CALL(0x801B4272, 0x801BC52C, draw_order_move);
    DEDARA_CALL(0x801B427A, 0x801AFD7C, object_state_done);
}

// This state has no end of its own: it tests neither floor nor script, and the object stays until
// something else changes or clears it.
void object_fall_move_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B428C, 0x801B428E, 0x801B4296, 0x801B429E);
    DEDARA_CALL_VRAM(0x801B428E, kObjectApplyGravity);
    DEDARA_CALL(0x801B4296, 0x801B2904, object_move_step);
    DEDARA_CALL(0x801B429E, 0x801AFD7C, object_state_done);
}

void linked_countdown_fade_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B434C, 0x801B434E, 0x801B4356, 0x801B435E);
    uint32_t o, linked;
    int32_t left;
    ctx->t8 = 1;
    DEDARA_CALL(0x801B434E, 0x801BC52C, draw_order_move);
    o = u32(ctx->fp);
    linked = rd32(rdram, o + kObjMakerRecord);
    ctx->a1 = reg(linked);
    // The countdown runs at the linked object's speed. With a time scale of 256, a count of 1024
    // passes 768, 512, 256 and 0, and the fade begins on the fifth pass at -256. A time scale of 0
    // holds the count still.
    left = rd16s(rdram, o + kObjLinkedCountdown) - static_cast<int32_t>(rd16(rdram, linked + kObjTimeScale));
    ctx->a0 = left;
    wr16(rdram, o + kObjLinkedCountdown, static_cast<uint32_t>(left));
    if (left >= 0) {
        // The linked object's end flag counts only until the countdown turns negative. From then
        // on the fade alone decides when the object goes.
        if ((rd8(rdram, linked + kObjFlags) & kLinkedEnds) != 0) goto remove;
    } else {
        const uint32_t s = rd8(rdram, o + kObjLinkedFadeLevel) + rd8(rdram, o + kObjLinkedFadeStep);
        wr8(rdram, o + kObjLinkedFadeLevel, s & 0xFFu);
        if (s >= kFadedOut) goto remove;
    }
    DEDARA_CALL(0x801B4356, 0x801AFD7C, object_state_done);
    return;
remove:
    DEDARA_CALL(0x801B435E, 0x801B2F2C, object_remove_done);
}

DEDARA_REGISTER(kSectionFight, 0x801B4130, dedara::kSizeToNext, owner_linked_object_step);
DEDARA_REGISTER(kSectionFight, 0x801B4268, dedara::kSizeToNext, draw_order_climb_step);
DEDARA_REGISTER(kSectionFight, 0x801B428C, dedara::kSizeToNext, object_fall_move_step);
DEDARA_REGISTER(kSectionFight, 0x801B434C, dedara::kSizeToNext, linked_countdown_fade_step);

}  // namespace bmk::translated
