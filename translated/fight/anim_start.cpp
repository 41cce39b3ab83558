// Animation starts of any fight object: an 8-byte animation entry (script address,
// animation number, a starter's own byte, flags and a second starter's byte) of the
// global table or of a fighter's character table is copied into the object, whose script
// stepping is cleared so that the next step begins at the script's first pair.
#include "fight_kit.h"
#include "translated/fight/anim.h"

namespace bmk::translated {

using namespace fight;
using namespace anim_ram;

namespace {

// Object apply: entry t7 + s0 on object t2.
void object_apply(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t e = u32(ctx->t7) + u32(ctx->s0);
    const uint32_t o = u32(ctx->t2);
    wr16(rdram, o + kObjMoveClass, rd8(rdram, e + kEntryExtra) << 8);
    wr32(rdram, o + kObjScript, rd32(rdram, e + kEntryScript));
    const uint32_t number = rd8(rdram, e + kEntryNumber);
    wr8(rdram, o + kObjAnimEntryByte, number);
    wr16(rdram, o + kObjAnimNumber, number);
    const uint32_t flags = rd8(rdram, e + kEntryFlags) << 8;
    wr32(rdram, o + kObjFrameTimer, 0);
    wr32(rdram, o + kObjFrame, 0);
    wr16(rdram, o + kObjFlags, flags);
    ctx->s0 = reg(flags);
    ctx->t7 = reg(e);
}

}  // namespace

void anim_start_by_character(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BC5A4, 0x801BC5A6);
    ctx->t0 = reg(4u * rd8(rdram, u32(ctx->fp) + kObjSpawnerHandler));
    ctx->t7 = reg(rd32(rdram, kFighterAnimTables + u32(ctx->t0)));
    ctx->s0 = reg(u32(ctx->a2) * kEntryBytes);
    DEDARA_CALL(0x801BC5A6, 0x801BC5D0, anim_start_entry_801BC5D0);
}

static void anim_start_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own) {
    DEDARA_PROLOGUE(own);
    if (own == 0x801BC5C4u) {
        ctx->s0 = reg(u32(ctx->s0) * kEntryBytes);
        ctx->t7 = reg(kAnimTable);
    }
    object_apply(rdram, ctx);
}

void anim_start(uint8_t* rdram, DedaraContext* ctx) { anim_start_from(rdram, ctx, 0x801BC5C4); }
void anim_start_entry_801BC5D0(uint8_t* rdram, DedaraContext* ctx) { anim_start_from(rdram, ctx, 0x801BC5D0); }

DEDARA_REGISTER(kSectionFight, 0x801BC5A4, dedara::kSizeToNext, anim_start_by_character);
DEDARA_REGISTER(kSectionFight, 0x801BC5C4, dedara::kSizeToNext, anim_start);
DEDARA_REGISTER(kSectionFight, 0x801BC5D0, dedara::kSizeToNext, anim_start_entry_801BC5D0);

}  // namespace bmk::translated
