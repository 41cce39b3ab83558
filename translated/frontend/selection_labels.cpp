// Two helpers of the selection screen's side panels: the place of a team member in a grid of
// three columns, and the two sides' extra choices shown as headed text lines that fade
// together.
#include "frontend_kit.h"
#include "translated/frontend/selection.h"
#include "translated/frontend/text.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace frontend;
using namespace frontend::selection;
using namespace ram_access;

namespace {

// The console's quotient of a 32-bit division (a zero divisor does not trap).
int32_t quotient(DedaraContext* ctx, int32_t a, int32_t b) {
    dedara::mips_div(ctx, a, b);
    return static_cast<int32_t>(ctx->lo);
}

constexpr uint32_t kLabelHeadingFirst = 0x80292994u;  // heading of the first confirmer's line
constexpr uint32_t kLabelHeadingOther = 0x8029299Cu;  // heading of the other side's line
constexpr uint32_t kLabelNamesFirst = 0x801F34F0u;    // option name addresses, first confirmer
constexpr uint32_t kLabelNamesOther = 0x801F34C0u;    // option name addresses, other side
constexpr uint32_t kBothThirdOffset = 9u;             // both choices 3: the names from entry 12

// menu_labels_draw's frame: fe_draw_text's stack words up to +0x28, then its own.
constexpr int64_t kLabelFrame = 0x40;
constexpr uint32_t kLabelList = 0x2C, kLabelMatrices = 0x30, kLabelUsed = 0x34, kLabelRa = 0x3C;

uint32_t fw(const uint8_t* rdram, const DedaraContext* ctx, uint32_t off) { return rd32(rdram, FE_FRAME(off)); }
void fset(uint8_t* rdram, const DedaraContext* ctx, uint32_t off, uint32_t v) { wr32(rdram, FE_FRAME(off), v); }

uint32_t name_offset(const uint8_t* rdram) {
    return rd8(rdram, kButtonChoice) == 3 && rd8(rdram, kButtonChoice + 1) == 3 ? kBothThirdOffset : 0u;
}

// fe_draw_text's arguments for one line; the brightness comes from the fade anew each time.
void line_args(uint8_t* rdram, DedaraContext* ctx, uint32_t text, float y, bool heading) {
    const uint32_t c = (255u - static_cast<uint32_t>(rd16s(rdram, kExitFade))) & 0xFFu;
    ctx->a0 = reg(fw(rdram, ctx, kLabelList));
    ctx->a1 = reg(fw(rdram, ctx, kLabelMatrices) + 64u * fw(rdram, ctx, kLabelUsed));
    ctx->a2 = reg(text);
    ctx->a3 = reg(float_bits(0.0f));
    fset(rdram, ctx, 0x10, float_bits(y));
    fset(rdram, ctx, 0x14, float_bits(-1600.0f));
    fset(rdram, ctx, 0x18, heading ? 0u : c);
    fset(rdram, ctx, 0x1C, c);
    fset(rdram, ctx, 0x20, c);
    fset(rdram, ctx, 0x24, 255);
    fset(rdram, ctx, 0x28, float_bits(1.0f));
}

void add_used(uint8_t* rdram, DedaraContext* ctx) {
    fset(rdram, ctx, kLabelUsed, fw(rdram, ctx, kLabelUsed) + u32(ctx->v0));
}

}  // namespace

// The slot's x and y from its column and row; a short last row is spread over the width.
void func_801B772C(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B772C);
    const int32_t n = static_cast<int32_t>(u32(ctx->a0) & 0xFFu);
    const int32_t count = static_cast<int32_t>(rd16(rdram, FE_FRAME(0x12)));
    const int32_t k = (n - 1) & 0xFF;
    const int32_t r = count % 3;
    const int32_t rows = (count + 2) / 3;
    const int32_t row = k / 3;
    const int32_t x = r < count - k ? 180 - 72 * (k % 3) : (count - k) * (220 / (r + 1));
    const int32_t y = count < 10 ? 100 - quotient(ctx, 220, rows) * row : 100 - 73 * row;
    wrf(rdram, u32(ctx->a1), static_cast<float>(x));
    wrf(rdram, u32(ctx->a2), static_cast<float>(y));
    wrf(rdram, u32(ctx->a3), -100.0f);
}

// Each side's choice as a cyan-tinted heading over the option's name in grey.
void menu_labels_draw(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B7B88, 0x801B7B8A, 0x801B7B92, 0x801B7B9A, 0x801B7BA2);
    ctx->sp -= kLabelFrame;
    fset(rdram, ctx, kLabelRa, u32(ctx->ra));
    fset(rdram, ctx, kLabelList, u32(ctx->a0));
    fset(rdram, ctx, kLabelMatrices, u32(ctx->a1));
    fset(rdram, ctx, kLabelUsed, 0);
    if (rd8(rdram, kButtonChoice) == 0) goto other_side;
    line_args(rdram, ctx, kLabelHeadingFirst, 170.0f, true);
    DEDARA_CALL(0x801B7B8A, kFeDrawText, fe_draw_text);
    add_used(rdram, ctx);
    line_args(rdram, ctx, rd32(rdram, kLabelNamesFirst + 4 * (name_offset(rdram) + rd8(rdram, kButtonChoice))),
              130.0f, false);
    DEDARA_CALL(0x801B7B92, kFeDrawText, fe_draw_text);
    add_used(rdram, ctx);
other_side:
    if (rd8(rdram, kButtonChoice + 1) == 0) goto leave;
    line_args(rdram, ctx, kLabelHeadingOther, 80.0f, true);
    DEDARA_CALL(0x801B7B9A, kFeDrawText, fe_draw_text);
    add_used(rdram, ctx);
    line_args(rdram, ctx, rd32(rdram, kLabelNamesOther + 4 * (name_offset(rdram) + rd8(rdram, kButtonChoice + 1))),
              40.0f, false);
    DEDARA_CALL(0x801B7BA2, kFeDrawText, fe_draw_text);
    add_used(rdram, ctx);
leave:
    ctx->v0 = reg(fw(rdram, ctx, kLabelUsed));
    ctx->ra = reg(fw(rdram, ctx, kLabelRa));
    ctx->sp += kLabelFrame;
}

DEDARA_REGISTER(kSectionFrontEnd, 0x801B772C, dedara::kSizeToNext, func_801B772C);
DEDARA_REGISTER(kSectionFrontEnd, 0x801B7B88, dedara::kSizeToNext, menu_labels_draw);

}  // namespace bmk::translated
