// The name-entry panel of the results face: the character's name, the countdown digit, the
// record categories the result entered (a first place pulses), the letter grid with its
// pulsing cursor box, the two texts under it and the name typed so far.
#include "dedara/mips.h"
#include "dedara/os_replacements.h"
#include "frontend_kit.h"
#include "translated/boot/routines.h"
#include "translated/frontend/drawers.h"
#include "translated/frontend/results.h"
#include "translated/frontend/settings_block.h"
#include "translated/frontend/text.h"
#include "translated/math/trig.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace frontend;
using namespace settings;
using namespace ram_access;
using os_vram::kUllDiv;

namespace {

constexpr uint32_t kNamePanelPhase = 0x80282E60u;  // `name_panel_phase`, degrees
constexpr uint32_t kNameScale = 0x80292C20u;       // float
constexpr uint32_t kDegreesToRadians = 0x80292C28u;  // double
constexpr uint32_t kCursorFactorX = 0x80292C30u, kCursorFactorY = 0x80292C38u;  // doubles
constexpr uint32_t kGridRowTemplate = 0x80292BFCu;
constexpr uint32_t kUnderGridText0 = 0x80292C0Cu, kUnderGridText1 = 0x80292C10u;
// Larger than any place found in the base-36 digits, which is at most 5, so the first real place
// replaces it in the minimum search.
constexpr uint32_t kNoPlace = 20;
constexpr uint32_t kOpaque = 255;

// The frame: callees' stack words, then the panel's words and its two texts.
constexpr uint32_t kFrameSize = 0x80;
// kHigh and kLow must stay adjacent and in this order, because wide and set_wide use the word at
// the offset and the one after it.
constexpr uint32_t kList = 0x2C, kColumn = 0x30, kSide = 0x34, kHigh = 0x38, kLow = 0x3C, kIndex = 0x40;
constexpr uint32_t kBest4 = 0x44, kBest5 = 0x48, kY = 0x4C, kQuotHigh = 0x50, kQuotLow = 0x54;
constexpr uint32_t kDigitText = 0x58, kNameText = 0x5C, kPhase = 0x64, kGreen = 0x68, kRa = 0x6C;

uint32_t fw(const uint8_t* rdram, const DedaraContext* ctx, uint32_t off) { return rd32(rdram, FE_FRAME(off)); }
void fset(uint8_t* rdram, DedaraContext* ctx, uint32_t off, uint32_t v) { wr32(rdram, FE_FRAME(off), v); }
// The column is signed, so a negative one mirrors the offsets it multiplies: -1 turns 350 * column
// into -350.
int32_t column(const uint8_t* rdram, const DedaraContext* ctx) { return static_cast<int32_t>(fw(rdram, ctx, kColumn)); }
uint64_t wide(const uint8_t* rdram, const DedaraContext* ctx, uint32_t off) {
    return static_cast<uint64_t>(fw(rdram, ctx, off)) << 32 | fw(rdram, ctx, off + 4);
}
void set_wide(uint8_t* rdram, DedaraContext* ctx, uint32_t off, uint64_t v) {
    fset(rdram, ctx, off, static_cast<uint32_t>(v >> 32));
    fset(rdram, ctx, off + 4, static_cast<uint32_t>(v));
}
// A 64-bit value travels as two 32-bit registers, high half first. pair_result reads the answer
// back the same way from v0 and v1.
void pair_arguments(DedaraContext* ctx, uint64_t a, uint64_t b) {
    ctx->a0 = reg(static_cast<uint32_t>(a >> 32));
    ctx->a1 = reg(static_cast<uint32_t>(a));
    ctx->a2 = reg(static_cast<uint32_t>(b >> 32));
    ctx->a3 = reg(static_cast<uint32_t>(b));
}
uint64_t pair_result(const DedaraContext* ctx) { return static_cast<uint64_t>(u32(ctx->v0)) << 32 | u32(ctx->v1); }
// The result value packs three base-11 digits at the bottom (11 cubed is 1331) and ten base-36
// digits above them. This is the weight of base-36 digit j; the largest used, for j = 9, still
// fits 64 bits.
uint64_t place_value(uint32_t j) {
    uint64_t p = 1331;
    for (uint32_t k = 0; k < j; ++k) p *= 36;
    return p;
}
// Takes the pool's address from a global, and counts with the same kFeMatrixCount that
// matrices_used advances after a text draw.
uint32_t first_free_matrix(const uint8_t* rdram) { return rd32(rdram, kFeMatrixPool) + 64 * rd32(rdram, kFeMatrixCount); }
void matrices_used(uint8_t* rdram, const DedaraContext* ctx) {
    wr32(rdram, kFeMatrixCount, rd32(rdram, kFeMatrixCount) + u32(ctx->v0));
}
// The drawers' first four arguments and the y and z stack words.
void text_arguments(uint8_t* rdram, DedaraContext* ctx, uint32_t text, float x, float y, float z) {
    ctx->a0 = reg(fw(rdram, ctx, kList));
    ctx->a1 = reg(first_free_matrix(rdram));
    ctx->a2 = reg(text);
    ctx->a3 = reg(float_bits(x));
    fset(rdram, ctx, 0x10, float_bits(y));
    fset(rdram, ctx, 0x14, float_bits(z));
}
void colour(uint8_t* rdram, DedaraContext* ctx, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    fset(rdram, ctx, 0x18, r);
    fset(rdram, ctx, 0x1C, g);
    fset(rdram, ctx, 0x20, b);
    fset(rdram, ctx, 0x24, a);
}
double radians_factor(const uint8_t* rdram) {
    return std::bit_cast<double>(static_cast<uint64_t>(rd32(rdram, kDegreesToRadians)) << 32 |
                                 rd32(rdram, kDegreesToRadians + 4));
}
double read_double(const uint8_t* rdram, uint32_t a) {
    return std::bit_cast<double>(static_cast<uint64_t>(rd32(rdram, a)) << 32 | rd32(rdram, a + 4));
}
void grid_row(uint8_t* rdram, DedaraContext* ctx, uint32_t row) {
    // Writes six letters into the odd bytes of one shared template, leaving the bytes between them
    // alone. Row 0 gets A to F; row 4 gets Y, Z and the codes 91 to 94. A row has to be drawn
    // before the next one is built.
    for (uint32_t k = 0; k < 6; ++k) wr8(rdram, kGridRowTemplate + 1 + 2 * k, 65 + 6 * row + k);
    text_arguments(rdram, ctx, kGridRowTemplate, static_cast<float>(350 * column(rdram, ctx) - 227),
                   static_cast<float>(50 - 50 * static_cast<int32_t>(row)), -800.0f);
    colour(rdram, ctx, kOpaque, kOpaque, 0, kOpaque);
}

}  // namespace

void name_entry_panel_draw(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C18C8, 0x801C18CA, 0x801C18D2, 0x801C18DA, 0x801C18E2, 0x801C18EA, 0x801C18F2, 0x801C18FA,
                    0x801C1902, 0x801C190A, 0x801C1912, 0x801C191A, 0x801C1922, 0x801C192A, 0x801C1932);
    ctx->sp -= kFrameSize;
    fset(rdram, ctx, kRa, u32(ctx->ra));
    fset(rdram, ctx, kList, u32(ctx->a0));
    fset(rdram, ctx, kColumn, u32(ctx->a3));
    // These three arguments lie in the caller's stack words. sp has already dropped by kFrameSize,
    // so the caller's 0x10 is now at 0x90.
    fset(rdram, ctx, kHigh, fw(rdram, ctx, kFrameSize + 0x10));
    fset(rdram, ctx, kLow, fw(rdram, ctx, kFrameSize + 0x14));
    fset(rdram, ctx, kSide, fw(rdram, ctx, kFrameSize + 0x18));
    {
        // The character comes from a2, which text_arguments overwrites, so the name is looked up
        // first.
        const uint32_t c = u32(ctx->a2) & 0xFFu;
        const uint32_t name = rd32(rdram, rd32(rdram, rd32(rdram, kCharacterNameChains + 4 * c)));
        text_arguments(rdram, ctx, name, static_cast<float>(180 * column(rdram, ctx)), 220.0f, -400.0f);
        fset(rdram, ctx, 0x18, rd32(rdram, kNameScale));
    }
    DEDARA_CALL(0x801C18CA, kFeDrawTextModels, fe_draw_text_models);
    matrices_used(rdram, ctx);
    {
        const int32_t t = rd32s(rdram, kNameEntryTimer);
        // The bits above the low eight are the digit and the low eight drive its fade: a timer of
        // 576 shows 2 with a grey of 128. The grey climbs from 0 to 254 and falls back to 0 within
        // one digit. A negative timer shows a space.
        wr8(rdram, FE_FRAME(kDigitText), t < 0 ? 32u : static_cast<uint32_t>(48 + (t >> 8)) & 0xFFu);
        wr8(rdram, FE_FRAME(kDigitText) + 1, 0);
        const uint32_t b = static_cast<uint32_t>(t) & 0xFFu;
        const uint32_t grey = 2 * (b < 128 ? b : 255 - b);
        text_arguments(rdram, ctx, FE_FRAME(kDigitText), static_cast<float>(300 * column(rdram, ctx) - 30), -220.0f,
                       -1000.0f);
        colour(rdram, ctx, grey, grey, grey, kOpaque);
        fset(rdram, ctx, 0x28, float_bits(1.0f));
    }
    DEDARA_CALL(0x801C18D2, kFeTextDraw3d, fe_text_draw_3d);
    matrices_used(rdram, ctx);

    fset(rdram, ctx, kBest4, kNoPlace);
    fset(rdram, ctx, kBest5, kNoPlace);
    // Finds the best place for categories 4 and 5 across the ten base-36 digits. A digit holds two
    // places, so 20 means 2 for category 4 and 3 for category 5, and 0 means none. This must run
    // before the category loop, which divides the packed value away.
    for (fset(rdram, ctx, kIndex, 0); fw(rdram, ctx, kIndex) < 10; fset(rdram, ctx, kIndex, fw(rdram, ctx, kIndex) + 1)) {
        pair_arguments(ctx, wide(rdram, ctx, kHigh), place_value(fw(rdram, ctx, kIndex)));
        DEDARA_CALL(0x801C18DA, kUllDiv, dedara::ull_div_dedara);
        pair_arguments(ctx, pair_result(ctx), 36);
        DEDARA_CALL(0x801C18E2, boot_vram::kU64Rem, u64_rem);
        {
            const uint32_t d = u32(ctx->v1);
            const uint32_t l = d % 6, h = d / 6;
            if (l != 0 && l < fw(rdram, ctx, kBest4)) fset(rdram, ctx, kBest4, l);
            if (h != 0 && h < fw(rdram, ctx, kBest5)) fset(rdram, ctx, kBest5, h);
        }
    }

    fset(rdram, ctx, kY, 262);
    for (fset(rdram, ctx, kIndex, 1); fw(rdram, ctx, kIndex) <= 5; fset(rdram, ctx, kIndex, fw(rdram, ctx, kIndex) + 1)) {
        if (fw(rdram, ctx, kIndex) <= 3) {
            pair_arguments(ctx, wide(rdram, ctx, kHigh), 11);
            DEDARA_CALL(0x801C18EA, boot_vram::kU64Rem, u64_rem);
            // Despite its name, the slot holds the category's place, here the lowest base-11
            // digit. A value of 25 gives category 1 place 3, category 2 place 2 and category 3
            // nothing.
            fset(rdram, ctx, kQuotLow, u32(ctx->v1));
        } else {
            fset(rdram, ctx, kQuotLow, fw(rdram, ctx, fw(rdram, ctx, kIndex) == 4 ? kBest4 : kBest5));
        }
        {
            const uint32_t q = fw(rdram, ctx, kQuotLow);
            // The two groups mark a missing place differently: 0 in the base-11 digits, kNoPlace
            // in the minimum search.
            const bool drawn = fw(rdram, ctx, kIndex) <= 3 ? q != 0 : q < kNoPlace;
            if (!drawn) goto next_category;
            fset(rdram, ctx, kGreen, kOpaque);
            if (q != 1) goto draw_category;
            // The 72 degrees between categories spread the five pulses evenly over a full turn.
            const int32_t phase = rd32s(rdram, kNamePanelPhase) + 72 * static_cast<int32_t>(fw(rdram, ctx, kIndex));
            ctx->fpr[12].f = static_cast<float>(static_cast<double>(phase) * radians_factor(rdram));
        }
        DEDARA_CALL(0x801C18F2, mainloop::callee::kSinF, sin_f);
        // Green runs from 1 to 255 under a full red, so a first place swings between red and
        // yellow while other places stay yellow.
        fset(rdram, ctx, kGreen, static_cast<uint32_t>(dedara::trunc_w_s(ctx->fpr[0].f * 127.0f + 128.0f)));
    // Both labels stand outside the block above, so the jumps leave the scope of its locals and
    // enter no initialised one.
    draw_category:
        text_arguments(rdram, ctx, rd32(rdram, kRecordHeadingTexts + 4 * fw(rdram, ctx, kIndex)),
                       static_cast<float>(300 * column(rdram, ctx)), static_cast<float>(static_cast<int32_t>(fw(rdram, ctx, kY))),
                       -1000.0f);
        colour(rdram, ctx, kOpaque, fw(rdram, ctx, kGreen), 0, kOpaque);
        fset(rdram, ctx, 0x28, float_bits(0.75f));
        DEDARA_CALL(0x801C18FA, kFeDrawText, fe_draw_text);
        matrices_used(rdram, ctx);
        // Moves down just after a drawn heading, so missing categories leave no gap: the first one
        // shown is at 262, the second at 225.
        fset(rdram, ctx, kY, fw(rdram, ctx, kY) - 37);
    // Skipped categories must come through here too. A plain continue would miss the division, and
    // the next category would read the same digit again.
    next_category:
        pair_arguments(ctx, wide(rdram, ctx, kHigh), 11);
        DEDARA_CALL(0x801C1902, kUllDiv, dedara::ull_div_dedara);
        set_wide(rdram, ctx, kHigh, pair_result(ctx));
    }

    {
        const int32_t phase = rd32s(rdram, kNamePanelPhase);
        // Steps 20 degrees and wraps by 360: 340 goes to 360, and 360 to 20. The phase is shared
        // by all calls, so drawing two panels in a frame moves it twice.
        const int32_t n = phase + 20 >= 361 ? phase - 340 : phase + 20;
        wr32(rdram, kNamePanelPhase, static_cast<uint32_t>(n));
        fset(rdram, ctx, kPhase, static_cast<uint32_t>(n));
        // Doubling the angle makes the cursor box pulse twice as fast as the first places.
        ctx->fpr[12].f = static_cast<float>(2.0 * n * radians_factor(rdram));
    }
    DEDARA_CALL(0x801C190A, mainloop::callee::kSinF, sin_f);
    {
        const uint32_t s = fw(rdram, ctx, kSide);
        const double c = rd32s(rdram, kNameCursorCol + 4 * s);
        const double w = rd32s(rdram, kNameCursorRow + 4 * s);
        // The column spacing of 350 and the top row's y of 50 are those of grid_row, scaled by
        // 0.75 for the box. A change to the grid's layout needs a matching change here.
        const double x = 0.75 * (350 * column(rdram, ctx)) + 8.0 * read_double(rdram, kCursorFactorX) * c - 160.0;
        const double y = 37.5 - 8.0 * read_double(rdram, kCursorFactorY) * w;
        // The opacity swings between 0 and 120, so the box fades out fully and never hides the
        // letter behind a solid red.
        const int32_t alpha = dedara::trunc_w_d(60.0 * static_cast<double>(ctx->fpr[0].f) + 60.0);
        ctx->a0 = reg(fw(rdram, ctx, kList));
        ctx->a1 = reg(float_bits(static_cast<float>(x)));
        ctx->a2 = reg(float_bits(static_cast<float>(y)));
        ctx->a3 = reg(float_bits(-800.0f));
        fset(rdram, ctx, 0x10, kOpaque);
        fset(rdram, ctx, 0x14, 0);
        fset(rdram, ctx, 0x18, 0);
        fset(rdram, ctx, 0x1C, static_cast<uint32_t>(alpha));
    }
    // This drawer is handed no matrix, so the count is left as it is.
    DEDARA_CALL(0x801C1912, kFeElementDrawTinted, fe_element_draw_tinted);

    for (fset(rdram, ctx, kIndex, 0); fw(rdram, ctx, kIndex) < 5; fset(rdram, ctx, kIndex, fw(rdram, ctx, kIndex) + 1)) {
        grid_row(rdram, ctx, fw(rdram, ctx, kIndex));
        DEDARA_CALL(0x801C191A, kFeTextDrawTabbed, fe_text_draw_tabbed);
        matrices_used(rdram, ctx);
    }
    // The two texts are placed deeper than the grid, at -2000, and use a wider column step of 650.
    // They start 330 units apart.
    text_arguments(rdram, ctx, kUnderGridText0, static_cast<float>(650 * column(rdram, ctx) - 10), -280.0f, -2000.0f);
    colour(rdram, ctx, kOpaque, kOpaque, 0, kOpaque);
    DEDARA_CALL(0x801C1922, kFeTextDrawTabbed, fe_text_draw_tabbed);
    matrices_used(rdram, ctx);
    text_arguments(rdram, ctx, kUnderGridText1, static_cast<float>(650 * column(rdram, ctx) + 320), -280.0f, -2000.0f);
    colour(rdram, ctx, kOpaque, kOpaque, 0, kOpaque);
    DEDARA_CALL(0x801C192A, kFeTextDrawTabbed, fe_text_draw_tabbed);
    matrices_used(rdram, ctx);
    {
        const uint32_t s = fw(rdram, ctx, kSide);
        wr8(rdram, FE_FRAME(kNameText), 106);
        // The typed bytes are copied behind the leading code, into the frame. Names lie four bytes
        // apart, so side 1 starts at offset 4.
        for (uint32_t k = 0; k < 4; ++k) wr8(rdram, FE_FRAME(kNameText) + 1 + k, rd8(rdram, kEntryName + 4 * s + k));
        text_arguments(rdram, ctx, FE_FRAME(kNameText), static_cast<float>(180 * column(rdram, ctx) - 106), -220.0f, -400.0f);
        // After z this drawer is given an integer and two floats instead of the four colour words,
        // so the colour helper can't be used here.
        fset(rdram, ctx, 0x18, 0);
        fset(rdram, ctx, 0x1C, float_bits(1.0f));
        fset(rdram, ctx, 0x20, float_bits(0.0f));
    }
    DEDARA_CALL(0x801C1932, kFeGlyphDraw3d, fe_glyph_draw_3d);
    matrices_used(rdram, ctx);
    // ra has to be read before sp moves, since its slot is found from the current sp.
    ctx->ra = reg(fw(rdram, ctx, kRa));
    ctx->sp += kFrameSize;
}

DEDARA_REGISTER(kSectionFrontEnd, 0x801C18C8, dedara::kSizeToNext, name_entry_panel_draw);

}  // namespace bmk::translated
