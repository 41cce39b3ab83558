// A character's palettes, copied into the side's buffer half by half and loaded as the
// colour table; and the two elements that take their matrices from the frame's pool.
#include "translated/frontend/drawers.h"

#include "frontend_kit.h"
#include "translated/boot/routines.h"
#include "translated/math/fixed_matrix.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace frontend;
using namespace ram_access;

namespace {

constexpr uint32_t kPaletteBytes = 96u;  // 48 colours of 16 bits
constexpr uint32_t kPaletteSetWord = 0x08u;
constexpr uint32_t kToggleBit = 0x40u;
constexpr uint32_t kSharedFirstPalette = 8u;  // choices below this keep palette 0 first

constexpr int64_t kCopyFrame = 0x28;
constexpr uint32_t kCopySecondDst = 0x18, kCopySecondSrc = 0x1C, kCopyRa = 0x24;

// The two copies: (destination, source) of each.
bool copy_enter(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t record = u32(ctx->a0);
    // A record of 0 or a palette word of 0 ends the call before the stack pointer moves and before
    // the toggle flips, so menu_texture_copy can simply return with nothing to undo.
    if (record == 0) return false;
    const uint32_t set = rd32(rdram, record + kPaletteSetWord);
    if (set == 0) return false;
    const uint32_t side = u32(ctx->a1);
    const uint32_t choice = rd8(rdram, kSelectionColour + side);
    // Only bit 0x40 changes, so two successive copies for a side go to different places and the
    // earlier one stays intact. The value counts 16-bit colours, hence the doubling below: 0x40 is
    // 128 bytes.
    const uint32_t toggle = rd8(rdram, kPaletteToggle + side) ^ kToggleBit;
    wr8(rdram, kPaletteToggle + side, toggle);
    // With toggle 0 the two palettes land at bytes 0-95 and 256-351 of the side's buffer, with
    // toggle 0x40 at 128-223 and 384-479, so the two sets do not overlap.
    const uint32_t dst = kPaletteBuffers + kPaletteBufferSize * side + 2 * toggle;
    const uint32_t chosen = set + kPaletteBytes * choice;
    ctx->sp -= kCopyFrame;
    wr32(rdram, FE_FRAME(kCopyRa), u32(ctx->ra));
    wr32(rdram, FE_FRAME(kCopySecondDst), dst + 256);
    wr32(rdram, FE_FRAME(kCopySecondSrc), chosen);
    ctx->a0 = reg(dst);
    // Choice 3 copies palette 0 first and the palette at set + 288 second; choice 9 copies the one
    // at set + 864 to both places.
    ctx->a1 = reg(choice < kSharedFirstPalette ? set : chosen);
    ctx->a2 = kPaletteBytes;
    return true;
}

}  // namespace

// Runs the two copies that copy_enter prepares. The second copy's addresses wait in the emulated
// stack frame, because the first call is free to change the argument registers.
void menu_texture_copy(uint8_t* rdram, DedaraContext* ctx) {
    // The first address is the routine's own, as in its registration; the others match the calls
    // below one for one, so a call added or removed changes this list too.
    DEDARA_PROLOGUE(0x801B790C, 0x801B790E, 0x801B7916);
    if (!copy_enter(rdram, ctx)) return;
    DEDARA_CALL_VRAM(0x801B790E, boot_vram::kMemCopy);
    ctx->a0 = reg(rd32(rdram, FE_FRAME(kCopySecondDst)));
    ctx->a1 = reg(rd32(rdram, FE_FRAME(kCopySecondSrc)));
    ctx->a2 = kPaletteBytes;
    DEDARA_CALL_VRAM(0x801B7916, boot_vram::kMemCopy);
    ctx->ra = reg(rd32(rdram, FE_FRAME(kCopyRa)));
    ctx->sp += kCopyFrame;
}

// Appends the commands that load a side's colour table and then call the character's image list.
// It loads from wherever the toggle points now, so menu_texture_copy has to run first for the same
// side. v0 is 2 when a table is loaded and 0 when the record has no palettes.
void menu_ci_texture_load(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B7A18);
    const uint32_t list = u32(ctx->a0);
    const uint32_t record = u32(ctx->a1);
    const uint32_t side = u32(ctx->a2);
    if (rd32(rdram, record + kPaletteSetWord) == 0) {
        fe_append(rdram, list, 0xBA000E02u, 0x00000000u);  // colour table off
        fe_append(rdram, list, 0x06000000u, kCharacterImageList);
        ctx->v0 = 0;
        return;
    }
    // The load starts at the current half, so the first copied palette becomes entry 0 of the
    // table and the second, 256 bytes on, entry 128.
    const uint32_t half = kPaletteBuffers + kPaletteBufferSize * side + 2 * rd8(rdram, kPaletteToggle + side);
    // The syncs keep the RDP from changing a tile or the palette memory while earlier primitives
    // still use them. Tile 7 is pointed at the upper half of texture memory, where the RDP looks
    // up colour tables.
    fe_append(rdram, list, 0xE7000000u, 0);
    fe_append(rdram, list, 0xFD100000u, half);
    fe_append(rdram, list, 0xE8000000u, 0);
    fe_append(rdram, list, 0xF5000100u, 0x07000000u);
    fe_append(rdram, list, 0xE6000000u, 0);
    fe_append(rdram, list, 0xF0000000u, 0x073FC000u);  // 256 entries into tile 7
    fe_append(rdram, list, 0xE7000000u, 0);
    fe_append(rdram, list, 0xBA000E02u, 0x00008000u);  // colour table RGBA16
    fe_append(rdram, list, 0x06000000u, kCharacterImageList);
    ctx->v0 = 2;
}

namespace {

constexpr uint32_t kG_SETENVCOLOR = 0xFB000000u;
constexpr uint32_t kG_SETPRIMCOLOR = 0xFA000000u;
constexpr uint32_t kG_MTX_LOAD = 0x01020040u;
constexpr uint32_t kG_DL = 0x06000000u;
constexpr uint32_t kMatrixBytes = 64u;

constexpr int64_t kPoolFrame = 0x20;
constexpr uint32_t kPoolList = 0x10, kPoolColour = 0x14, kPoolRa = 0x1C;

// The pool's next free slot, `n` slots on.
uint32_t pool_slot(const uint8_t* rdram, uint32_t n) {
    // The count moves in pool_leave, not before, so the same n gives the same slot throughout an
    // element: with a count of 5, n = 0 and n = 1 are slots 5 and 6.
    return rd32(rdram, kFeMatrixPool) + kMatrixBytes * (rd32(rdram, kFeMatrixCount) + n);
}

// Sets up mtx_translate: the destination slot, then the three offsets as raw float bits, since
// they travel in integer registers.
void translate_arguments(const uint8_t* rdram, DedaraContext* ctx, uint32_t n, float x, float y, float z) {
    ctx->a0 = reg(pool_slot(rdram, n));
    ctx->a1 = reg(float_bits(x));
    ctx->a2 = reg(float_bits(y));
    ctx->a3 = reg(float_bits(z));
}

// Opens the frame from which the later steps read the list and the colour. FE_FRAME follows sp, so
// those steps work only between this and pool_leave.
void pool_enter(uint8_t* rdram, DedaraContext* ctx, uint32_t colour) {
    const uint32_t list = u32(ctx->a0);
    ctx->sp -= kPoolFrame;
    wr32(rdram, FE_FRAME(kPoolRa), u32(ctx->ra));
    wr32(rdram, FE_FRAME(kPoolList), list);
    wr32(rdram, FE_FRAME(kPoolColour), colour);
}

// The matrix is loaded, not multiplied, so an element's position does not depend on the one placed
// before it.
void element_placed(uint8_t* rdram, const DedaraContext* ctx, uint32_t n, uint32_t display_list) {
    const uint32_t list = rd32(rdram, FE_FRAME(kPoolList));
    fe_append(rdram, list, kG_MTX_LOAD, pool_slot(rdram, n));
    fe_append(rdram, list, kG_DL, display_list);
}

// Claims the slots just filled. Without the addition the next user of the pool would overwrite
// matrices that the display list still points at.
void pool_leave(uint8_t* rdram, DedaraContext* ctx, uint32_t used) {
    wr32(rdram, kFeMatrixCount, rd32(rdram, kFeMatrixCount) + used);
    ctx->ra = reg(rd32(rdram, FE_FRAME(kPoolRa)));
    ctx->sp += kPoolFrame;
}

void background_enter(uint8_t* rdram, DedaraContext* ctx) {
    fe_append(rdram, u32(ctx->a0), kG_SETENVCOLOR, 0x0F000410u);
    fe_append(rdram, u32(ctx->a0), kG_SETPRIMCOLOR, 0x3C010110u);
    pool_enter(rdram, ctx, 0);
    translate_arguments(rdram, ctx, 0, 60.0f, 5.0f, 270.0f);
}

void tinted_enter(uint8_t* rdram, DedaraContext* ctx) {
    // The colour components are the caller's stack arguments, so they are read before pool_enter
    // lowers sp. Each is a big-endian word whose low byte is at offset 3: 0x12, 0x34, 0x56 and
    // 0xFF pack to 0x123456FF.
    const uint32_t colour = rd8(rdram, FE_FRAME(16 + 3)) << 24 | rd8(rdram, FE_FRAME(20 + 3)) << 16 |
                            rd8(rdram, FE_FRAME(24 + 3)) << 8 | rd8(rdram, FE_FRAME(28 + 3));
    const uint32_t x = u32(ctx->a1), y = u32(ctx->a2), z = u32(ctx->a3);
    pool_enter(rdram, ctx, colour);
    ctx->a0 = reg(pool_slot(rdram, 0));
    ctx->a1 = reg(x);
    ctx->a2 = reg(y);
    ctx->a3 = reg(z);
}

}  // namespace

// Draws two lists with a matrix each, the second at n = 1 because the first slot is not claimed
// yet. The number given to pool_leave has to cover both.
void fe_element_matrices(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C15E0, 0x801C15E2, 0x801C15EA);
    background_enter(rdram, ctx);
    DEDARA_CALL(0x801C15E2, kMtxTranslate, mtx_translate);
    element_placed(rdram, ctx, 0, kFeBackgroundList);
    translate_arguments(rdram, ctx, 1, -40.0f, -15.0f, 270.0f);
    DEDARA_CALL(0x801C15EA, kMtxTranslate, mtx_translate);
    element_placed(rdram, ctx, 1, kFeBackgroundList1);
    pool_leave(rdram, ctx, 2);
}

void fe_element_draw_tinted(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C17D0, 0x801C17D2);
    tinted_enter(rdram, ctx);
    DEDARA_CALL(0x801C17D2, kMtxTranslate, mtx_translate);
    {
        const uint32_t list = rd32(rdram, FE_FRAME(kPoolList));
        fe_append(rdram, list, kG_MTX_LOAD, pool_slot(rdram, 0));
        // The colour has to come before the list it tints. It is read back from the frame because
        // the matrix call lies between.
        fe_append(rdram, list, kG_SETPRIMCOLOR, rd32(rdram, FE_FRAME(kPoolColour)));
        fe_append(rdram, list, kG_DL, kTintedElementList);
    }
    pool_leave(rdram, ctx, 1);
}

DEDARA_REGISTER(kSectionFrontEnd, 0x801B790C, dedara::kSizeToNext, menu_texture_copy);
DEDARA_REGISTER(kSectionFrontEnd, 0x801B7A18, dedara::kSizeToNext, menu_ci_texture_load);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C15E0, dedara::kSizeToNext, fe_element_matrices);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C17D0, dedara::kSizeToNext, fe_element_draw_tinted);

}  // namespace bmk::translated
