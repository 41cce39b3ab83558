// The attract cycle's row of three fighters: their sprite frames loaded side by side, and the
// element that draws the two backdrop models and the row, moving the cycle on after 241 frames.
#include "frontend_kit.h"
#include "translated/frontend/drawers.h"
#include "translated/frontend/results.h"
#include "translated/frontend/scene_sprites.h"
#include "translated/frontend/title.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace frontend;
using namespace ram_access;

namespace {

// Bit i set: slot i shows fighter 8, drawn smaller.
constexpr uint32_t kRowAgeLimit = 241;

// fe_fighter_row_load's frame: the three fighters, the slot being loaded.
constexpr int64_t kLoadFrame = 0x28;
constexpr uint32_t kLoadFighters = 0x18;  // three bytes, slot order
constexpr uint32_t kLoadSlot = 0x1C;
constexpr uint32_t kLoadRa = 0x24;

// fe_fighter_row_draw's frame: the sprite drawer's stack words, the list word, the slot.
constexpr int64_t kDrawFrame = 0x28;
constexpr uint32_t kDrawList = 0x1C;
constexpr uint32_t kDrawSlot = 0x20;
constexpr uint32_t kDrawRa = 0x24;

}  // namespace

void fe_fighter_row_load(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B275C, 0x801B275E, 0x801B2766);
    ctx->sp -= kLoadFrame;
    wr32(rdram, FE_FRAME(kLoadRa), u32(ctx->ra));
    wr8(rdram, FE_FRAME(kLoadFighters) + 0, u32(ctx->a0) & 0xFFu);
    wr8(rdram, FE_FRAME(kLoadFighters) + 1, u32(ctx->a1) & 0xFFu);
    wr8(rdram, FE_FRAME(kLoadFighters) + 2, u32(ctx->a2) & 0xFFu);
    wr8(rdram, kFeFighterRowFlags, 0);
    for (wr32(rdram, FE_FRAME(kLoadSlot), 0); rd32(rdram, FE_FRAME(kLoadSlot)) < 3;
         wr32(rdram, FE_FRAME(kLoadSlot), rd32(rdram, FE_FRAME(kLoadSlot)) + 1)) {
        {
            const uint32_t i = rd32(rdram, FE_FRAME(kLoadSlot));
            const uint32_t f = rd8(rdram, FE_FRAME(kLoadFighters) + i);
            if (f == 8) wr8(rdram, kFeFighterRowFlags, rd8(rdram, kFeFighterRowFlags) | (1u << i));
            ctx->a0 = reg(f ^ 0x80u);
            ctx->a1 = 0;
            ctx->a2 = reg(kStagingBuffer);
            ctx->a3 = reg(f);  // the fighter's own screen resource, as the scene start loads it
        }
        DEDARA_CALL(0x801B275E, kFeMapScreenData, fe_map_screen_data);
        {
            const uint32_t i = rd32(rdram, FE_FRAME(kLoadSlot));
            ctx->a0 = reg(i);
            ctx->a1 = reg(rd8(rdram, FE_FRAME(kLoadFighters) + i));
            ctx->a2 = 1;
        }
        DEDARA_CALL(0x801B2766, kFeSpriteFramesLoad, fe_sprite_frames_load);
    }
    wr8(rdram, kFeFlameOn, 0);
    wr32(rdram, kFeFillBlue, 0);
    wr32(rdram, kFeFillGreen, 0);
    wr32(rdram, kFeFillRed, 0);
    ctx->v0 = 0;
    ctx->ra = reg(rd32(rdram, FE_FRAME(kLoadRa)));
    ctx->sp += kLoadFrame;
}

void fe_fighter_row_draw(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B285C, 0x801B285E, 0x801B2866);
    ctx->sp -= kDrawFrame;
    wr32(rdram, FE_FRAME(kDrawRa), u32(ctx->ra));
    wr32(rdram, FE_FRAME(kDrawList), u32(ctx->a0));
    if (u32(ctx->a3) >= kRowAgeLimit) {
        wr8(rdram, kAttractStep, (rd8(rdram, kAttractStep) + 1) & 0xFFu);
        wr32(rdram, u32(ctx->a1) + kSlotStartFrame, 0xFFFFFFFFu);
    }
    DEDARA_CALL(0x801B285E, kFeElementMatrices, fe_element_matrices);
    for (wr32(rdram, FE_FRAME(kDrawSlot), 0); rd32(rdram, FE_FRAME(kDrawSlot)) < 3;
         wr32(rdram, FE_FRAME(kDrawSlot), rd32(rdram, FE_FRAME(kDrawSlot)) + 1)) {
        {
            const uint32_t i = rd32(rdram, FE_FRAME(kDrawSlot));
            const int32_t tenths = ((rd8(rdram, kFeFighterRowFlags) >> i) & 1u) != 0 ? 12 : 15;
            ctx->a0 = reg(rd32(rdram, FE_FRAME(kDrawList)));
            ctx->a1 = reg(i);
            ctx->a2 = reg((130 + 200 * i) * 4096);
            ctx->a3 = reg(370 * 4096);
            wr32(rdram, FE_FRAME(0x10), static_cast<uint32_t>(tenths * 4096 / 10));
            wr32(rdram, FE_FRAME(0x14), 0);
            wr32(rdram, FE_FRAME(0x18), 0);
        }
        DEDARA_CALL(0x801B2866, kFeSpriteDraw, fe_sprite_draw);
    }
    ctx->v0 = 0;
    ctx->ra = reg(rd32(rdram, FE_FRAME(kDrawRa)));
    ctx->sp += kDrawFrame;
}

DEDARA_REGISTER(kSectionFrontEnd, 0x801B275C, dedara::kSizeToNext, fe_fighter_row_load);
DEDARA_REGISTER(kSectionFrontEnd, 0x801B285C, dedara::kSizeToNext, fe_fighter_row_draw);

}  // namespace bmk::translated
