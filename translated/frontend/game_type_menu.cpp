// The selection screen's logic while no selection menu is up: START opens the list of
// kinds of game, up and down move the choice, START leaves for it (the last one to mode 2)
// and Z leaves for the records pages.
#include "frontend_kit.h"
#include "translated/frontend/elements.h"
#include "translated/frontend/helpers.h"
#include "translated/frontend/results.h"
#include "translated/frontend/settings_block.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace frontend;
using namespace ram_access;

namespace {

constexpr uint32_t kStart = 0x1000u, kZ = 0x2000u, kDown = 0x0400u, kUp = 0x0800u;
constexpr uint32_t kLastGameType = 7;
constexpr uint32_t kListPhase = 1, kListPhaseLate = 5;

// The frame: the controller, the input word and the return address.
constexpr uint32_t kFrameSize = 0x28;
constexpr uint32_t kPad = 0x18, kHigh = 0x1C, kLow = 0x20, kRa = 0x24;

uint32_t saved(const uint8_t* rdram, const DedaraContext* ctx, uint32_t off) { return rd32(rdram, FE_FRAME(off)); }
uint32_t previous_low(const uint8_t* rdram, const DedaraContext* ctx) {
    return rd32(rdram, kFePadPrevious + 8 * saved(rdram, ctx, kPad) + 4);
}
// Set in the input word and clear in the controller's word of the previous frame.
bool newly(const uint8_t* rdram, const DedaraContext* ctx, uint32_t bits) {
    return (saved(rdram, ctx, kLow) & bits) != 0 && (previous_low(rdram, ctx) & bits) == 0;
}

}  // namespace

void game_type_menu_logic(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BE3CC, 0x801BE3CE, 0x801BE3D6, 0x801BE3DE, 0x801BE3E6, 0x801BE3EE, 0x801BE3F6);
    ctx->sp -= kFrameSize;
    wr32(rdram, FE_FRAME(kRa), u32(ctx->ra));
    wr32(rdram, FE_FRAME(kPad), u32(ctx->a0));
    wr32(rdram, FE_FRAME(kHigh), u32(ctx->a2));
    wr32(rdram, FE_FRAME(kLow), u32(ctx->a3));
    if ((u32(ctx->a3) & 0xFFFFu) != 0) {
        const uint32_t record = rd32(rdram, FE_FRAME(kFrameSize + 0x10));
        wr32(rdram, kFeLastInputFrame, rd32(rdram, record + 4));
    }
    if (rd8(rdram, kAttractStep) != kListPhase && rd8(rdram, kAttractStep) != kListPhaseLate) {
        if (newly(rdram, ctx, kStart) && rd8(rdram, kFeColdStart) == 0) {
            ctx->a0 = 0xFFFF;
            DEDARA_CALL(0x801BE3CE, kFeFlagsClear, fe_flags_clear);
            wr8(rdram, kAttractStep, kListPhase);
        }
        goto store;
    }
    wr8(rdram, kFeColdStart, 0);
    if (newly(rdram, ctx, kZ)) {
        ctx->a0 = 0xFFFF;
        DEDARA_CALL(0x801BE3D6, kFeFlagsClear, fe_flags_clear);
        ctx->a0 = 3;
        DEDARA_CALL(0x801BE3DE, kFeSetMode, fe_set_mode);
    }
    if ((saved(rdram, ctx, kLow) & kDown) != 0) {
        if (newly(rdram, ctx, kDown)) {
            const uint32_t next = rd8(rdram, settings::kMainMenuChoice) + 1;
            wr8(rdram, settings::kMainMenuChoice, next > kLastGameType ? kLastGameType : next);
        }
    } else if (newly(rdram, ctx, kUp) && rd8(rdram, settings::kMainMenuChoice) != 0) {
        wr8(rdram, settings::kMainMenuChoice, rd8(rdram, settings::kMainMenuChoice) - 1);
    }
    if (newly(rdram, ctx, kStart)) {
        ctx->a0 = 0xFFFF;
        DEDARA_CALL(0x801BE3E6, kFeFlagsClear, fe_flags_clear);
        if (rd8(rdram, settings::kMainMenuChoice) != kLastGameType) {
            ctx->a0 = reg(saved(rdram, ctx, kPad));
            DEDARA_CALL(0x801BE3EE, kFeEnterMenu, fe_enter_menu);
        } else {
            ctx->a0 = 2;
            DEDARA_CALL(0x801BE3F6, kFeSetMode, fe_set_mode);
        }
    }
store:
    wr32(rdram, kFePadPrevious + 8 * saved(rdram, ctx, kPad), saved(rdram, ctx, kHigh));
    wr32(rdram, kFePadPrevious + 8 * saved(rdram, ctx, kPad) + 4, saved(rdram, ctx, kLow));
    ctx->ra = reg(saved(rdram, ctx, kRa));
    ctx->sp += kFrameSize;
}

DEDARA_REGISTER(kSectionFrontEnd, 0x801BE3CC, dedara::kSizeToNext, game_type_menu_logic);

}  // namespace bmk::translated
