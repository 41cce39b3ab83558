// The series' opponents in one row in place of a computer side's carousel: each element is a
// position of the series, dimmed before the current stage; the row slides in once one side has
// confirmed and spreads around the current stage once both have.
#include "frontend_kit.h"
#include "translated/frontend/selection.h"
#include "translated/math/fixed_matrix.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace frontend;
using namespace frontend::selection;
using namespace ram_access;

namespace {

constexpr int64_t kFrameSize = 0x28;
constexpr uint32_t kList = 0x18, kElement = 0x1C, kRa = 0x24;

// Steps 2-3: the element's place in the row, with the row scroll's update.
int32_t row_position(uint8_t* rdram, int32_t i) {
    const int32_t d = i - static_cast<int32_t>(rd8(rdram, settings::kLadderPosition));
    if (rd8(rdram, kLockMask) == 3) {
        const int32_t scroll = static_cast<int16_t>(rd16s(rdram, kSeriesRowScroll) + 3);
        wr16(rdram, kSeriesRowScroll, static_cast<uint32_t>(scroll));
        return d > 0 ? 70 * d + scroll : 70 * d - scroll;
    }
    const int32_t scroll = rd16s(rdram, kSeriesRowScroll);
    if (scroll > 0 && i == 0) {
        wr16(rdram, kSeriesRowScroll, static_cast<uint32_t>(scroll - 9 * static_cast<int32_t>(rd8(rdram, kHurry)) - 8));
    }
    wr32(rdram, kChangeStamp, rd32(rdram, kPanelClock) + 1);
    return 70 * d - scroll;
}

void row_commands(uint8_t* rdram, const DedaraContext* ctx) {
    const uint32_t list = rd32(rdram, FE_FRAME(kList));
    const int32_t i = rd32s(rdram, rd32(rdram, FE_FRAME(kElement)) + 12);
    fe_append(rdram, list, 0x06000000u, kCarouselItemList);
    if (static_cast<int32_t>(rd8(rdram, settings::kLadderPosition)) > i) fe_append(rdram, list, 0xFA000000u, 0x373737FFu);
    const uint32_t n = rd8(rdram, settings::kLadderOrder + static_cast<uint32_t>(i));
    fe_append(rdram, list, 0xFD100000u, rd32(rdram, kCharacterRecord + kCharacterRecordSize * n + 0x0C));
    fe_append(rdram, list, 0x03800010u, kFeViewport);
}

}  // namespace

void opponent_row_draw(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B74D8, 0x801B74DA);
    if (rd8(rdram, kControlMode) == 0 || rd8(rdram, kLockMask) == 0 || rd8(rdram, kSelector) == 6) {
        ctx->v0 = 0;
        return;
    }
    ctx->sp -= kFrameSize;
    wr32(rdram, FE_FRAME(kRa), u32(ctx->ra));
    wr32(rdram, FE_FRAME(kList), u32(ctx->a0));
    wr32(rdram, FE_FRAME(kElement), u32(ctx->a1));
    {
        const int32_t pos = row_position(rdram, rd32s(rdram, u32(ctx->a1) + 12));
        ctx->a0 = ctx->a2;
        ctx->a1 = 0;
        ctx->a2 = reg(float_bits(static_cast<float>(pos)));
        ctx->a3 = 0;
    }
    DEDARA_CALL(0x801B74DA, 0x800337C8, mtx_translate);
    row_commands(rdram, ctx);
    ctx->v0 = 1;
    ctx->ra = reg(rd32(rdram, FE_FRAME(kRa)));
    ctx->sp += kFrameSize;
}

DEDARA_REGISTER(kSectionFrontEnd, 0x801B74D8, dedara::kSizeToNext, opponent_row_draw);

}  // namespace bmk::translated
