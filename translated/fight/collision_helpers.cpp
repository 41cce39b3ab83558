// The step of the collision pass's outline-test loops, and the two helpers that turn a
// duration in frames into an object's frame timer at its time scale.
#include "fight_kit.h"
#include "translated/fight/collision.h"

namespace bmk::translated {

using namespace fight;
using namespace collision_ram;

namespace {

// The next edge record, else the next attack edge, else the next victim.
void collision_next_entry_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own) {
    // Both entries reach all three steps.
    static constexpr uint32_t kEntrySites[] = {
        0x801B9B04, 0x801B9B08, 0x801B9B14, 0x801B9B1C, 0,
        0x801B9B08, 0x801B9B08, 0x801B9B14, 0x801B9B1C, 0,
    };
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x801B9B08, 0x801B9B14, 0x801B9B1C);
    if (own == 0x801B9B04u) ctx->s4 = reg(u32(ctx->s4) + kEdgeRecordSize);
    if (ctx->s4 != ctx->v1) {
        ctx->t1 = rd32s(rdram, u32(ctx->s4) + 12u);
        DEDARA_CALL(0x801B9B08, 0x801B762C, collision_update_entry_801B762C);
        return;
    }
    ctx->s5 = reg(u32(ctx->s5) - 1u);
    ctx->s6 = reg(u32(ctx->s6) + 2u);
    if (ctx->s5 >= 0) {
        DEDARA_CALL(0x801B9B14, 0x801B755C, collision_update_entry_801B755C);
        return;
    }
    DEDARA_CALL(0x801B9B1C, 0x801B749C, collision_update_entry_801B749C);
}

// (frames × 65536) / time scale, unsigned; all ones for a time scale of 0.
uint32_t frames_to_timer(DedaraContext* ctx, uint32_t frames, uint32_t scale) {
    dedara::mips_divu(ctx, reg(frames << 16), scale);
    return u32(ctx->lo);
}

}  // namespace

void collision_next_entry_from_object(uint8_t* rdram, DedaraContext* ctx) { collision_next_entry_from(rdram, ctx, 0x801B9B04u); }
void collision_next_entry(uint8_t* rdram, DedaraContext* ctx) { collision_next_entry_from(rdram, ctx, 0x801B9B08u); }

// Starts the guard animation of fp, when it guards, with the duration t5 as its timer.
void collision_ratio16_flagged(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B9B24);
    const uint32_t object = u32(ctx->fp);
    ctx->a2 = rd8(rdram, object + kObjFlags) & 8u;
    if (ctx->a2 == 0) return;
    const uint32_t q = frames_to_timer(ctx, u32(ctx->t5), rd16(rdram, object + kObjTimeScale));
    const uint32_t list = rd32(rdram, kGuardAnimTable + 4u * rd8(rdram, object + kObjHandler));
    const uint32_t ext = object - 512u;
    const uint32_t script = rd32(rdram, list + 4u * rd8(rdram, ext + kExtGuardRow));
    wr32(rdram, object + kObjScript, script + 2u);
    wr8(rdram, object + kObjFrame, rd8(rdram, script + 1u));
    wr32(rdram, object + kObjFrameTimer, q);
    wr16(rdram, ext + kExtBusy, q);
    ctx->t7 = reg(q);
    ctx->a2 = reg(script + 2u);
}

// The frame timer of t4 for a duration of t5 frames.
void collision_ratio16(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B9B8C);
    const uint32_t object = u32(ctx->t4);
    const uint32_t scale = rd16(rdram, object + kObjTimeScale);
    ctx->a2 = scale;
    const uint32_t q = frames_to_timer(ctx, u32(ctx->t5), scale);
    ctx->t7 = reg(q);
    wr32(rdram, object + kObjFrameTimer, q);
}

DEDARA_REGISTER(kSectionFight, 0x801B9B04, dedara::kSizeToNext, collision_next_entry_from_object);
DEDARA_REGISTER(kSectionFight, 0x801B9B08, dedara::kSizeToNext, collision_next_entry);
DEDARA_REGISTER(kSectionFight, 0x801B9B24, dedara::kSizeToNext, collision_ratio16_flagged);
DEDARA_REGISTER(kSectionFight, 0x801B9B8C, dedara::kSizeToNext, collision_ratio16);

}  // namespace bmk::translated
