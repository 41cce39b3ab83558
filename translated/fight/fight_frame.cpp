// The per-frame fight update: the fight's phases in their fixed order, the pair midpoints,
// the closing countdown of a fight, and the register records that let any routine of the
// frame end it at once through the early exit.
#include "fight_kit.h"
#include "translated/hooks/game_hooks.h"

namespace bmk::translated {

using namespace fight;
namespace c = fight_callee;

namespace {

constexpr uint32_t kFloatRecordBytes = 136u;
constexpr uint32_t kFloatPairs = 16u;
constexpr uint32_t kInterruptEnable = 1u;
constexpr uint32_t kEarlyExitBase = 0x801E0000u;  // the early-exit hook reads the bias below it
constexpr uint32_t kMoveListType = 3;
constexpr uint32_t kLessonType = 4;

// Step 3: both records on the game stack, the float record lowest; the Status word read
// at the frame's start rides in the general record's spare word.
void frame_records_save(uint8_t* rdram, DedaraContext* ctx, uint32_t status) {
    ctx->sp -= kRegisterRecordBytes;
    save_general_registers(rdram, ctx, ctx->sp);
    dedara::sw(rdram, ctx->sp + kRegisterRecordSpare, status);
    ctx->sp -= kFloatRecordBytes;
    for (uint32_t i = 0; i < kFloatPairs; ++i) dedara::sd(rdram, ctx->sp + 8 * i, ctx->fpr[2 * i].u64);
    wr32(rdram, kFightFrameSp, u32(ctx->sp));
}

// Step 21 up to the result: every register back from the records of the running frame,
// and the interrupt-enable bit as it was when the frame began.
void frame_records_restore(uint8_t* rdram, DedaraContext* ctx) {
    const int64_t floats = reg(rd32(rdram, kFightFrameSp));
    for (uint32_t i = 0; i < kFloatPairs; ++i) ctx->fpr[2 * i].u64 = static_cast<uint64_t>(dedara::ld(rdram, floats + 8 * i));
    const int64_t general = floats + kFloatRecordBytes;
    const uint32_t status = dedara::lwu(rdram, general + kRegisterRecordSpare);
    restore_general_registers(rdram, ctx, general);
    ctx->sp += kRegisterRecordBytes;
    const uint32_t now = u32(dedara::cop0_status_read(ctx));
    dedara::cop0_status_write(ctx, (now & ~kInterruptEnable) | (status & kInterruptEnable));
}

void pair_midpoints(uint8_t* rdram) {
    wr32(rdram, kPairDirectionCopy, rd32(rdram, kPairDirection));
    const uint32_t p1 = slot_address(0);
    const uint32_t p2 = slot_address(1);
    for (uint32_t field : {kObjX, kObjZ, kObjHeight}) {
        const uint32_t sum = rd32(rdram, p1 + field) + rd32(rdram, p2 + field);
        const uint32_t target = field == kObjX ? kPairMidpoint : field == kObjZ ? kPairMidpoint + 8 : kPairMidpoint + 4;
        wr32(rdram, target, static_cast<uint32_t>(static_cast<int32_t>(sum) >> 1));
    }
}

}  // namespace

void fight_frame(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801AE460, 0x801AE462, 0x801AE46A, 0x801AE472, 0x801AE47A, 0x801AE482, 0x801AE48A, 0x801AE492,
                    0x801AE49A, 0x801AE4A2, 0x801AE4AA, 0x801AE4B2, 0x801AE694, 0x801AE4BA, 0x801AE4C2, 0x801AE4CA);
    if (hooks::run_fight_frame(rdram, ctx) != 0) return;
    {
        const uint32_t status = u32(dedara::cop0_status_read(ctx));
        dedara::cop0_status_write(ctx, status & ~kInterruptEnable);
        frame_records_save(rdram, ctx, status);
    }

    // The closing countdown of a fight.
    if (rd8(rdram, kFightEndCountdown) != 0) {
        wr8(rdram, kFightEndCountdown, rd8(rdram, kFightEndCountdown) - 1u);
        if (rd8(rdram, kFightEndCountdown) != 0) goto last_phases;
        DEDARA_CALL_VRAM(0x801AE462, c::kFightFrameAbort);
        return;
    }

    DEDARA_CALL(0x801AE46A, 0x801AF240, player_input_step);
    DEDARA_CALL_VRAM(0x801AE472, c::kLessonFlow);
    DEDARA_CALL(0x801AE47A, 0x801AFC94, object_manager);
    ctx->fp = reg(slot_address(0));
    ctx->a0 = reg(kInputRing);
    ctx->a1 = reg(kPadBits);
    DEDARA_CALL_VRAM(0x801AE482, c::kInputRingRecord);
    wr8(rdram, ext_address(0) + kExtInputEvents, 0);
    wr16(rdram, ext_address(0) + kExtHeldButtons, 0);
    if (rd8(rdram, kInputRing + 1) == kInputRingNewest) wr8(rdram, kInputRing + 1, (rd8(rdram, kInputRing) - 1u) & 63u);
    if (rd8(rdram, kFightState) != kMoveListType && rd8(rdram, kFightState) != kLessonType) goto geometry;
    DEDARA_CALL_VRAM(0x801AE48A, c::kInputRingDraw);
geometry:
    DEDARA_CALL(0x801AE492, 0x801AF148, pair_geometry_update);
    DEDARA_CALL_VRAM(0x801AE49A, c::kStageEffectUpdate);
    DEDARA_CALL_VRAM(0x801AE4A2, c::kCameraShakeStep);
    pair_midpoints(rdram);
    DEDARA_CALL_VRAM(0x801AE4AA, c::kHitPauseStep);
    if (rd16(rdram, kRoundEndMarker) != kRoundEndWaiting) goto collisions;
    DEDARA_CALL_VRAM(0x801AE4B2, c::kRoundEndPhase);
    goto last_phases;
collisions:
    // The jump-and-link at 0x801AE694; the pass keeps its return address.
    ctx->ra = reg(0x801AE69Cu);
    DEDARA_CALL_VRAM(0x801AE694, c::kCollisionUpdate);

last_phases:
    DEDARA_CALL(0x801AE4BA, 0x801C22B0, falling_particles_update);
    DEDARA_CALL_VRAM(0x801AE4C2, c::kEndOfFrameStep);
    DEDARA_CALL_VRAM(0x801AE4CA, c::kScreenMessages);
    frame_records_restore(rdram, ctx);
    ctx->v0 = rd8s(rdram, kCpuLevelBias);
}

void fight_frame_early_exit(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801AE6B4);
    frame_records_restore(rdram, ctx);
    ctx->v0 = reg(kEarlyExitBase);
    hooks::exit_fight_frame(rdram, ctx);
    ctx->v0 = rd8s(rdram, kCpuLevelBias);
}

DEDARA_REGISTER(kSectionFight, 0x801AE460, dedara::kSizeToNext, fight_frame);
DEDARA_REGISTER(kSectionFight, 0x801AE6B4, dedara::kSizeToNext, fight_frame_early_exit);

}  // namespace bmk::translated
