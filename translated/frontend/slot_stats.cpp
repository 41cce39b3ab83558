// The winner's panel on the results face: the character's name in glyph models and the
// record slot's five numbers under their labels, each number right-aligned in fixed pitch.
#include "frontend_kit.h"
#include "translated/frontend/results.h"
#include "translated/frontend/settings.h"
#include "translated/frontend/settings_block.h"
#include "translated/frontend/text.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace frontend;
using namespace settings;
using namespace ram_access;

namespace {

constexpr uint32_t kLabelTexts = 0x80282D60u;   // five label text addresses, in row order
constexpr uint32_t kStatsNameScale = 0x80292C44u;  // float
constexpr uint32_t kFixedPitch = 106;
constexpr uint32_t kRows = 5;
constexpr uint32_t kCharacters = 11;
constexpr uint32_t kOpaque = 255;

// The frame: the callees' stack words, the list word, the column, the slot, the text
// buffer, the row and the return address.
constexpr uint32_t kFrameSize = 0x48;
// Offsets below kList hold the words row_arguments fills for the callee. kText leaves 8 bytes
// before kRow, enough for the six text bytes and the terminator at byte 6.
constexpr uint32_t kList = 0x2C, kColumn = 0x30, kSlot = 0x34, kText = 0x38, kRow = 0x40, kRa = 0x44;

uint32_t fw(const uint8_t* rdram, const DedaraContext* ctx, uint32_t off) { return rd32(rdram, FE_FRAME(off)); }
void fset(uint8_t* rdram, DedaraContext* ctx, uint32_t off, uint32_t v) { wr32(rdram, FE_FRAME(off), v); }
// The column is a signed whole number, not a float. Column 1 puts a row's label at 320 - 300 = 20
// and its number at 320 + 80 = 400.
float column_x(const uint8_t* rdram, const DedaraContext* ctx, int32_t step) {
    return static_cast<float>(step * static_cast<int32_t>(fw(rdram, ctx, kColumn)));
}
// Matrices take 64 bytes each, so with 3 in use the next string starts 192 bytes into the pool.
uint32_t first_free_matrix(const uint8_t* rdram) { return rd32(rdram, kFeMatrixPool) + 64 * rd32(rdram, kFeMatrixCount); }
// The text drawers return in v0 how many matrices they filled. This must run after each draw and
// before the next first_free_matrix, or the next string would overwrite matrices that the display
// list still points to.
void matrices_used(uint8_t* rdram, const DedaraContext* ctx) {
    wr32(rdram, kFeMatrixCount, rd32(rdram, kFeMatrixCount) + u32(ctx->v0));
}
// A white fixed-size text row at (x, y) for fe_text_draw_3d.
void row_arguments(uint8_t* rdram, DedaraContext* ctx, uint32_t text, float x, float y) {
    // The scale of 0.75 is positive, so fe_text_draw_3d highlights no character, and it differs
    // from 1, so the first matrix slot goes to the scale.
    ctx->a0 = reg(fw(rdram, ctx, kList));
    ctx->a1 = reg(first_free_matrix(rdram));
    ctx->a2 = reg(text);
    ctx->a3 = reg(float_bits(x));
    fset(rdram, ctx, 0x10, float_bits(y));
    fset(rdram, ctx, 0x14, float_bits(-1200.0f));
    for (uint32_t k = 0; k < 4; ++k) fset(rdram, ctx, 0x18 + 4 * k, kOpaque);
    fset(rdram, ctx, 0x28, float_bits(0.75f));
}
// Rows run downwards 50 units apart: 55, 5, -45, -95 and -145.
float row_y(uint32_t row) { return static_cast<float>(55 - 50 * static_cast<int32_t>(row)); }
// Gives 0 when all eleven bytes are 0.
uint32_t best_of(const uint8_t* rdram, uint32_t first) {
    uint32_t best = 0;
    for (uint32_t j = 0; j < kCharacters; ++j) best = rd8(rdram, first + j) > best ? rd8(rdram, first + j) : best;
    return best;
}
// Row 1 is a full 32-bit word; the other rows come from single bytes and cannot exceed 255. The
// default case stands for row 4, so raising kRows would repeat that value unless a case is added.
uint32_t row_value(const uint8_t* rdram, uint32_t k, uint32_t row) {
    switch (row) {
    case 0: return rd8(rdram, kSlotFlagWins + k);
    case 1: return rd32(rdram, kSettingsBlock + 4 * k);  // `slot_lowest_value`
    case 2: return rd8(rdram, kSlotWins + k);
    case 3: return best_of(rdram, kSlotCharBestA + kCharacters * k);
    default: return best_of(rdram, kSlotCharBestB + kCharacters * k);
    }
}

}  // namespace

// Draws the name first, then all labels, then all numbers. The slot, column and row are kept in
// frame words and read again after each call, so no C++ local has to survive one.
void record_slot_stats_draw(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C2C04, 0x801C2C06, 0x801C2C0E, 0x801C2C16, 0x801C2C1E);
    // Only the two sides have slots: any other winner mask draws nothing.
    if (rd8(rdram, kResultsWinnerMask) != 1 && rd8(rdram, kResultsWinnerMask) != 2) return;
    // The frame is taken only after the winner test, so the early return leaves sp and ra as they
    // were.
    ctx->sp -= kFrameSize;
    fset(rdram, ctx, kRa, u32(ctx->ra));
    fset(rdram, ctx, kList, u32(ctx->a0));
    fset(rdram, ctx, kColumn, u32(ctx->a3));
    {
        // Mask 1 selects slot 0 and mask 2 selects slot 1.
        const uint32_t k = (rd8(rdram, kResultsWinnerMask) - 1) & 0xFFu;
        fset(rdram, ctx, kSlot, k);
        const uint32_t c = rd8(rdram, u32(ctx->a2) + k);
        // Three reads lead from the character's table entry to the address of its name.
        const uint32_t name = rd32(rdram, rd32(rdram, rd32(rdram, kCharacterNameChains + 4 * c)));
        ctx->a0 = reg(fw(rdram, ctx, kList));
        ctx->a1 = reg(first_free_matrix(rdram));
        ctx->a2 = reg(name);
        // fe_draw_text_models centres the name on this x, whereas the rows below start at theirs.
        ctx->a3 = reg(float_bits(column_x(rdram, ctx, 180)));
        fset(rdram, ctx, 0x10, float_bits(220.0f));
        fset(rdram, ctx, 0x14, float_bits(-400.0f));
        fset(rdram, ctx, 0x18, rd32(rdram, kStatsNameScale));
    }
    DEDARA_CALL(0x801C2C06, kFeDrawTextModels, fe_draw_text_models);
    matrices_used(rdram, ctx);
    for (fset(rdram, ctx, kRow, 0); fw(rdram, ctx, kRow) < kRows; fset(rdram, ctx, kRow, fw(rdram, ctx, kRow) + 1)) {
        row_arguments(rdram, ctx, rd32(rdram, kLabelTexts + 4 * fw(rdram, ctx, kRow)), column_x(rdram, ctx, 320) - 300.0f,
                      row_y(fw(rdram, ctx, kRow)));
        DEDARA_CALL(0x801C2C0E, kFeTextDraw3d, fe_text_draw_3d);
        matrices_used(rdram, ctx);
    }
    // Ends the text after six bytes. It is written once, ahead of the loop, and the loop itself
    // does not write it again.
    wr8(rdram, FE_FRAME(kText) + 6, 0);
    for (fset(rdram, ctx, kRow, 0); fw(rdram, ctx, kRow) < kRows; fset(rdram, ctx, kRow, fw(rdram, ctx, kRow) + 1)) {
        ctx->a0 = reg(FE_FRAME(kText));
        ctx->a1 = reg(row_value(rdram, fw(rdram, ctx, kSlot), fw(rdram, ctx, kRow)));
        DEDARA_CALL(0x801C2C16, kDecimalText, decimal_text);
        // 106 is 'j', which switches fe_text_draw_3d to fixed pitch without drawing anything. It
        // replaces the buffer's first byte, so it has to follow decimal_text. Digits and blanks
        // then both take 50 * 0.75 = 37.5 units, which keeps the columns aligned.
        wr8(rdram, FE_FRAME(kText), kFixedPitch);
        row_arguments(rdram, ctx, FE_FRAME(kText), column_x(rdram, ctx, 320) + 80.0f, row_y(fw(rdram, ctx, kRow)));
        DEDARA_CALL(0x801C2C1E, kFeTextDraw3d, fe_text_draw_3d);
        matrices_used(rdram, ctx);
    }
    // The return address must be read back before sp is raised, because the offset counts from the
    // lowered sp.
    ctx->ra = reg(fw(rdram, ctx, kRa));
    ctx->sp += kFrameSize;
}

DEDARA_REGISTER(kSectionFrontEnd, 0x801C2C04, dedara::kSizeToNext, record_slot_stats_draw);

}  // namespace bmk::translated
