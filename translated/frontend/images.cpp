// The front end's image drawers. Positions are quarter pixels on the 640 x 480 screen,
// texture coordinates 1/32 texel, and the texel step per pixel 1/1024 texel; a rectangle
// that starts left of or above the screen starts its texture by the clipped amount, and in
// the Expand aspect mode the wide-screen hooks rewrite each rectangle just written.
#include "translated/frontend/images.h"

#include <cstdio>

#include "dedara/mips.h"
#include "frontend_kit.h"
#include "translated/hooks/adjustments.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace frontend;
using namespace ram_access;

namespace {

// The top byte is the RDP or display-list command; its fields are ORed in below. A textured
// rectangle takes three commands in a row: TEXRECT with the edges, RDPHALF_2 with the first texel
// and RDPHALF_CONT with the steps, so nothing may be appended between them.
constexpr uint32_t kG_RDPLOADSYNC = 0xE6000000u;
constexpr uint32_t kG_RDPPIPESYNC = 0xE7000000u;
constexpr uint32_t kG_LOADTILE = 0xF4000000u;
constexpr uint32_t kG_SETTILESIZE = 0xF2000000u;
constexpr uint32_t kG_TEXRECT = 0xE4000000u;
constexpr uint32_t kG_RDPHALF_2 = 0xB3000000u;
constexpr uint32_t kG_RDPHALF_CONT = 0xB2000000u;
constexpr int32_t kScreenRight = 2560;   // 640 pixels in quarter pixels
constexpr int32_t kScreenBottom = 1920;  // 480
// Tiles of one call beyond this many mean a zero tile size in the caller's data.
constexpr uint32_t kMaxTiles = 1u << 20;

// The appends of one call: at the write address the routine keeps, inside the frame's list.
struct Writer {
    uint8_t* rdram;
    dedara::DlBuffer buffer;
    uint32_t at;
    // Only `at` moves. The caller's list word in RDRAM keeps the old position until the drawer
    // stores `at` back at its end.
    void put(uint32_t w0, uint32_t w1) { at = dedara::dl_put(rdram, at, buffer, w0, w1); }
};

// Edges are 12-bit fields. Without the clamp, -4 would become 0xFFC, an edge 1,023 pixels to the
// right, instead of 0.
uint32_t edge(int32_t v) { return static_cast<uint32_t>(v < 0 ? 0 : v) & 0xFFFu; }
int32_t min0(int32_t v) { return v < 0 ? v : 0; }
// Tile corners are in quarter texels: texel 31 becomes 124. The mask wraps texel 1024 back to 0.
uint32_t quarter(uint32_t texel) { return (texel << 2) & 0xFFCu; }
// The step's 32-bit product shifted arithmetically.
int32_t clip_shift(int32_t step, int32_t v) {
    // A quarter-pixel position has 2 fraction bits and the step has 10, so dropping 7 of the 12
    // leaves 1/32 texel. With step 1024 and v = -40, ten pixels off screen, the result is -320, or
    // ten texels. The product is unsigned so that an overflow wraps instead of being undefined.
    return static_cast<int32_t>(static_cast<uint32_t>(step) * static_cast<uint32_t>(v)) >> 7;
}
// The first texel of a strip, half a texel back, in 1/32 texel before `<< 5` or `x 32`.
float strip_texel(uint32_t col_first, uint32_t col_offset) {
    // The offset is reread as signed, since a step to the left is stored as a wrapped unsigned
    // value. First column 0 and offset 32 give 31.5.
    const float offset = static_cast<float>(static_cast<int32_t>(col_offset));
    return static_cast<float>(static_cast<double>(col_first) + (static_cast<double>(offset) - 0.5));
}
// Row 32 gives 1008 and row 0 gives -16, half a texel before the image.
int32_t row_texel(uint32_t row) {
    return dedara::trunc_w_s(static_cast<float>(static_cast<double>(static_cast<float>(row)) - 0.5) * 32.0f);
}

// Stops a drawer whose loops cannot advance: tile_rows of 0 leaves the row where it is, and
// tile_cols of 0 the column.
[[noreturn]] void too_many_tiles(const char* routine) {
    char line[128];
    std::snprintf(line, sizeof line, "%s: more than %u tiles in one image (a tile size of 0?)", routine, kMaxTiles);
    dedara::fatal_error(routine, __LINE__, line);
}

// texrect_image_draw's frame and the words the wide-screen hook reads there.
constexpr int64_t kImageFrame = 0x1A0;
constexpr uint32_t kImageHookS = 0x74, kImageHookXh = 0x98, kImageHookXl = 0x9C;

}  // namespace

// Draws an image as vertical strips of tiles, each strip from top to bottom. Each tile is loaded
// into texture memory, described and drawn as one rectangle before the next load replaces it. a0
// is the address of the word holding the list position; x and y arrive in quarter pixels.
void texrect_image_draw(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BD180);
    // Taken before sp is lowered, because the stack arguments are found from the caller's sp. They
    // begin at 0x10, after the space the MIPS calling convention reserves for a0 to a3.
    const uint32_t caller = u32(ctx->sp);
    const uint32_t list_word = u32(ctx->a0);
    const uint32_t image = u32(ctx->a1);
    const int32_t format = static_cast<int32_t>(ctx->a2);
    const int32_t width = static_cast<int32_t>(ctx->a3);
    const int32_t height = rd32s(rdram, caller + 0x10);
    const int32_t tile_cols = rd32s(rdram, caller + 0x14);
    const uint32_t tile_rows = rd32(rdram, caller + 0x18);
    const uint32_t col_first = rd32(rdram, caller + 0x1C);
    const uint32_t row_first = rd32(rdram, caller + 0x20);
    const uint32_t col_end = rd32(rdram, caller + 0x24);
    const uint32_t row_end = rd32(rdram, caller + 0x28);
    const float x = rdf(rdram, caller + 0x2C);
    const float y = rdf(rdram, caller + 0x30);
    const int32_t scale = rd32s(rdram, caller + 0x34);
    const bool mirror = rd32(rdram, caller + 0x38) != 0;
    ctx->sp -= kImageFrame;

    Writer out{rdram, fe_list_buffer(rdram, kFeFrameState), rd32(rdram, list_word)};
    // A scale of 1024 is full size: 32 columns give 128 quarter pixels, or 32 pixels, and the step
    // below is 1024, one texel per pixel. At 2048 the strip is 64 pixels wide and the step is 512.
    const float strip_w = static_cast<float>(tile_cols) * static_cast<float>(scale) / 256.0f;
    if (scale == 0) dedara::do_break(0x801BD2CC);
    dedara::mips_div(ctx, 0x100000, scale);
    const int32_t step = static_cast<int32_t>(ctx->lo);
    // The row height is cut to a whole number of quarter pixels, while the strip width keeps its
    // fraction: 11 rows at scale 1000 give 42, not 42.97.
    const float row_h = static_cast<float>(
        dedara::trunc_w_s(static_cast<float>(tile_rows) * static_cast<float>(scale) / 256.0f));
    int32_t s_base = 0, cms = 2, col_step = tile_cols;
    float strip_dx = strip_w, x0 = x;
    if (mirror) {
        // For colour-index tiles, mode 1 mirrors every 128 texels, so coordinates 128 to 255 read
        // the columns backwards. With 64 columns the base is 6160, or 192.5 texels, which falls on
        // column 63 and runs down to 0.
        s_base = 0x2010 - static_cast<int32_t>(static_cast<uint32_t>(tile_cols) << 5);
        cms = 1;
        wr32(rdram, caller + 0x14, static_cast<uint32_t>(-tile_cols));
        col_step = -tile_cols;
        strip_dx = -strip_w;
        // The strip is moved left by its width less scale / 16. At scale 1024 with 64 columns that
        // is 256 - 64, so it starts 192 quarter pixels left of x.
        x0 = x - (strip_w + static_cast<float>(-((scale << 4) >> 8)));
    }
    const bool colour_index = format == 2;
    // Formats other than 0 and 2 take a second texture: a 4-bit plane stored behind the 16-bit
    // pixels and drawn through tile 1.
    const bool layered = format != 0 && format != 2;
    const uint32_t format_bits = layered ? 0u : (static_cast<uint32_t>(format) & 7u) << 21;
    uint32_t col_offset = 0;
    float strip_x = 0.0f;
    uint32_t tiles = 0;
    // The do loop below would draw one strip even for an empty column span, so that case is kept
    // out here. An empty row span is caught inside the loop.
    if (col_end - col_first != 0) {
        do {
            if (row_first < row_end) {
                const uint32_t uls = col_first + col_offset;
                const uint32_t col_stop = uls + static_cast<uint32_t>(col_step);
                // The right column is inclusive and reaches one column into the next strip, for
                // filtering across the seam. Columns 0 to 63 in strips of 32 load 0 to 32, then 32
                // to 63, where the image's end limits it.
                const uint32_t lrs = col_stop < col_end - 1 ? col_stop : col_end - 1;
                const int32_t xl = dedara::trunc_w_s(strip_x + x0);
                // The right edge is measured from the truncated left edge, not from the exact
                // position.
                const int32_t xh = dedara::trunc_w_s(static_cast<float>(xl) + strip_w);
                // The texel is truncated before the shift, so the half is lost here: 31.5 becomes
                // 31 and then 992.
                const uint32_t s =
                    ((static_cast<uint32_t>(dedara::trunc_w_s(strip_texel(col_first, col_offset))) << 5) +
                     static_cast<uint32_t>(s_base)) & 0xFFFFu;
                const int32_t s_clip = clip_shift(step, xl);
                uint32_t row = row_first;
                float y_top = y;
                do {
                    if (++tiles > kMaxTiles) too_many_tiles("texrect_image_draw");
                    const float y_bottom = y_top + row_h;
                    const int32_t yl = dedara::trunc_w_s(y_top);
                    int32_t yh = dedara::trunc_w_s(y_bottom);
                    // Loads start one row early because t starts half a texel back. Row 32 loads
                    // from 31; for row 0 the wrapped difference reads as -1 and becomes 0.
                    const uint32_t ult = static_cast<int32_t>(row - 1) > 0 ? row - 1 : 0;
                    const uint32_t next_row = row + tile_rows;
                    const uint32_t lrt = next_row < row_end - 1 ? next_row : row_end - 1;
                    const int32_t t = row_texel(row);
                    // Only the copy used in the rectangle is limited to the screen; the hook below
                    // still needs the real right edge.
                    const int32_t xh_screen = xh > kScreenRight - 1 ? kScreenRight : xh;
                    if (yh >= kScreenBottom) yh = kScreenBottom;

                    // Texture memory per row in 8-byte words, rounded up. For 33 columns that is 5
                    // words at one byte per texel and 9 at two.
                    const uint32_t line = colour_index ? ((static_cast<int32_t>(lrs - uls) + 8) >> 3) & 0x1FFu
                                                       : (static_cast<int32_t>((lrs - uls) * 2 + 9) >> 3) & 0x1FFu;
                    const uint32_t tile_w0 = (colour_index ? 0xF5480000u : 0xF5100000u | format_bits) | line << 9;
                    const uint32_t tile_w1 = colour_index ? 0x00080070u | static_cast<uint32_t>(cms) << 8 : 0x00080200u;
                    out.put((colour_index ? 0xFD480000u : 0xFD100000u | format_bits) |
                                (static_cast<uint32_t>(width - 1) & 0xFFFu),
                            image);
                    // Tile 7 is used for loading and tile 0 for drawing, both over the same
                    // texture memory. The load sync must come before the load, and the pipe sync
                    // before the tile that draws is set.
                    out.put(tile_w0, 0x07000000u | tile_w1);
                    out.put(kG_RDPLOADSYNC, 0);
                    out.put(kG_LOADTILE | quarter(uls) << 12 | quarter(ult), 0x07000000u | quarter(lrs) << 12 | quarter(lrt));
                    out.put(kG_RDPPIPESYNC, 0);
                    out.put(tile_w0, tile_w1);
                    out.put(kG_SETTILESIZE | quarter(uls) << 12 | quarter(ult), quarter(lrs) << 12 | quarter(lrt));
                    if (layered) {
                        const uint32_t line4 = ((((lrs - uls + 1) >> 1) + 7) >> 3) & 0x1FFu;
                        const uint32_t a = uls + 16, b = lrs + 16;
                        // The plane starts after width x height two-byte pixels and is loaded as
                        // 8-bit texels, two 4-bit ones in each. That is why the image width is
                        // halved here and the load corners use column x 2 instead of x 4.
                        out.put(0xFD880000u | (((static_cast<uint32_t>(width) >> 1) - 1) & 0xFFFu),
                                image + ((static_cast<uint32_t>(width) * static_cast<uint32_t>(height)) << 1));
                        // The plane goes to texture memory word 0x1C0, apart from the colour tile,
                        // which starts at word 0.
                        out.put(0xF5880000u | line4 << 9 | 0x1C0u, 0x07080200u);
                        out.put(kG_RDPLOADSYNC, 0);
                        out.put(kG_LOADTILE | ((a * 2) & 0xFFEu) << 12 | quarter(ult),
                                0x07000000u | ((b * 2) & 0xFFEu) << 12 | quarter(lrt));
                        out.put(kG_RDPPIPESYNC, 0);
                        out.put(0xF5800000u | line4 << 9 | 0x1C0u, 0x01080200u);
                        out.put(kG_SETTILESIZE | ((a << 2) & 0xFFFu) << 12 | quarter(ult),
                                0x01000000u | quarter(b) << 12 | quarter(lrt));
                    }
                    const uint32_t rect = out.at;
                    out.put(kG_TEXRECT | edge(xh_screen) << 12 | edge(yh), edge(xl) << 12 | edge(yl));
                    const uint32_t half = out.at;
                    // Only a negative clip amount counts, and subtracting it moves the start into
                    // the texture. With xl = -40 and step 1024, s grows by 320, so the first
                    // visible pixel shows the eleventh texel.
                    out.put(kG_RDPHALF_2, (static_cast<uint32_t>(static_cast<int32_t>(s) - min0(s_clip)) & 0xFFFFu) << 16 |
                                              (static_cast<uint32_t>(t - min0(clip_shift(step, yl))) & 0xFFFFu));
                    // The hook changes commands already in the list, so it runs only if both of
                    // them lie inside the buffer.
                    if (out.buffer.holds_command(rect) && out.buffer.holds_command(half)) {
                        // The hook's inputs: the rectangle's unclamped edges and its first texel.
                        wr32(rdram, FE_FRAME(kImageHookXl), static_cast<uint32_t>(xl));
                        wr32(rdram, FE_FRAME(kImageHookXh), static_cast<uint32_t>(xh));
                        wr32(rdram, FE_FRAME(kImageHookS), s);
                        ctx->a3 = reg(half);
                        hooks::expand_clip_range_b(rdram, ctx);
                    }
                    out.put(kG_RDPHALF_CONT, static_cast<uint32_t>(step) << 16 | (static_cast<uint32_t>(step) & 0xFFFFu));
                    row = next_row;
                    y_top = y_bottom;
                } while (row < row_end);
            }
            // Strips are counted as well as tiles, so the limit also ends a loop whose strips have
            // no rows.
            if (++tiles > kMaxTiles) too_many_tiles("texrect_image_draw");
            strip_x += strip_dx;
            // The comparison is unsigned. When mirrored, -32 wraps to 0xFFFFFFE0, beyond any
            // ordinary column span, so a mirrored image is a single strip.
            col_offset += static_cast<uint32_t>(col_step);
        } while (col_offset < col_end - col_first);
    }
    // The new list position becomes visible to later appends only here.
    wr32(rdram, list_word, out.at);
    ctx->sp += kImageFrame;
}

namespace {

// texrect_tile_draw's frame and the words the wide-screen hook reads there.
constexpr int64_t kTileFrame = 0x138;
constexpr uint32_t kTileHookS = 0x6C, kTileHookWidth = 0xF0;
// Most tiles that one load and one rectangle may cover vertically.
constexpr uint32_t kRunLength = 5;

}  // namespace

// Draws the tiles of a grid whose bits are set in a mask, joining up to five set tiles below each
// other into one load and one rectangle. Unlike texrect_image_draw it takes x and y in whole
// pixels, so sizes are divided by 1024 and positions multiplied by 4 when they are written.
void texrect_tile_draw(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BDB40);
    const uint32_t caller = u32(ctx->sp);
    const uint32_t list_word = u32(ctx->a0);
    const uint32_t image = u32(ctx->a1);
    const int32_t width = static_cast<int32_t>(ctx->a3);
    const int32_t tile_cols = rd32s(rdram, caller + 0x14);
    const uint32_t tile_rows = rd32(rdram, caller + 0x18);
    const uint32_t col_first = rd32(rdram, caller + 0x1C);
    const uint32_t row_first = rd32(rdram, caller + 0x20);
    const uint32_t col_end = rd32(rdram, caller + 0x24);
    const uint32_t row_end = rd32(rdram, caller + 0x28);
    const float x = rdf(rdram, caller + 0x2C);
    const float y = rdf(rdram, caller + 0x30);
    const int32_t scale = rd32s(rdram, caller + 0x34);
    // The argument is a big-endian word, so its low byte is at offset 3.
    const uint32_t grey = rd8(rdram, caller + 0x38 + 3);
    const uint32_t mask = rd32(rdram, caller + 0x3C);
    // The hook's inputs go in s5, f26 and f28, which the caller keeps.
    const int64_t kept_s5 = ctx->s5;
    const FprSlot kept_f26 = ctx->fpr[26], kept_f28 = ctx->fpr[28];
    ctx->sp -= kTileFrame;

    Writer out{rdram, fe_list_buffer(rdram, kFeFrameState), rd32(rdram, list_word)};
    // Sets the primitive colour to an opaque grey: 0x80 gives 0x808080FF. It is appended even if
    // no tile follows.
    out.put(0xFA000000u, grey << 24 | grey << 16 | grey << 8 | 0xFFu);
    const float strip_w = static_cast<float>(tile_cols) * static_cast<float>(scale) / 1024.0f;
    const float tile_h = static_cast<float>(tile_rows) * static_cast<float>(scale) / 1024.0f;
    float abs_w = strip_w;
    int32_t s_base = 0, col_step = tile_cols;
    // A negative width lays the strips leftwards from x while the image columns still advance.
    // With -32 columns at scale 1024, strips start at x, x - 32 and so on, reading columns 0, 32
    // and onwards. The base of 16 texels starts in the reversed half of the tile's 16-texel mirror
    // pattern.
    if (strip_w < 0.0f) {
        abs_w = -strip_w;
        s_base = 0x200;
        col_step = -tile_cols;
        wr32(rdram, caller + 0x14, static_cast<uint32_t>(-tile_cols));
    }
    // The mask has one halfword per row of tiles and one bit per column, the lowest bit being the
    // first column.
    auto present = [&](uint32_t index, uint32_t bit) { return (rd16(rdram, mask + 2 * index) & bit) != 0; };
    uint32_t tiles = 0;
    if (col_end - col_first != 0) {
        uint32_t col_offset = 0, col_bit = 1;
        float strip_x = 0.0f;
        do {
            uint32_t row = row_first, mask_index = 0;
            float y_top = y;
            while (row < row_end) {
                if (++tiles > kMaxTiles) too_many_tiles("texrect_tile_draw");
                if (!present(mask_index, col_bit)) {
                    // Row, height and mask index must move together, here and after a run, or the
                    // mask no longer matches the tiles.
                    row += tile_rows;
                    y_top += tile_h;
                    ++mask_index;
                    continue;
                }
                uint32_t n = 1;
                while (n < kRunLength && present(mask_index + n, col_bit)) ++n;
                // Tested only once a tile is to be drawn, so a scale of 0 with an empty mask
                // passes through.
                if (scale == 0) dedara::do_break(0x801BDD08);
                dedara::mips_div(ctx, 0x100000, scale);
                const int32_t step = static_cast<int32_t>(ctx->lo);
                const uint32_t uls = col_first + col_offset;
                const uint32_t col_stop = uls + static_cast<uint32_t>(col_step);
                const uint32_t lrs = col_stop < col_end - 1 ? col_stop : col_end - 1;
                const uint32_t ult = static_cast<int32_t>(row - 1) > 0 ? row - 1 : 0;
                // A run is loaded as one tall tile: three tiles of 32 rows from row 32 load rows
                // 31 to 128, or to the image's last row if that comes first.
                const uint32_t run_end = row + n * tile_rows;
                const uint32_t lrt = run_end < row_end - 1 ? run_end : row_end - 1;
                const float x_cur = strip_x + x;
                const int32_t xl = dedara::trunc_w_s(x_cur * 4.0f);
                const float right = x_cur + abs_w;
                // The right edge is limited before conversion, so the hook gets the full width
                // through the frame instead.
                const int32_t xh = dedara::trunc_w_s((640.0f > right ? right : 640.0f) * 4.0f);
                const int32_t yl = dedara::trunc_w_s(y_top * 4.0f);
                const float bottom = y_top + static_cast<float>(n) * tile_h;
                const int32_t yh = dedara::trunc_w_s((480.0f > bottom ? bottom : 480.0f) * 4.0f);
                // Here the multiplication comes before the truncation, so the half texel survives:
                // column 0 gives -16, or 496 with the mirrored base.
                const uint32_t s =
                    (static_cast<uint32_t>(dedara::trunc_w_s(strip_texel(col_first, col_offset) * 32.0f)) +
                     static_cast<uint32_t>(s_base)) & 0xFFFFu;
                const int32_t t = row_texel(row);
                const uint32_t line = ((static_cast<int32_t>(lrs - uls) + 8) >> 3) & 0x1FFu;

                out.put(0xFD480000u | (static_cast<uint32_t>(width - 1) & 0xFFFu), image);
                out.put(0xF5480000u | line << 9, 0x07080140u);
                out.put(kG_RDPLOADSYNC, 0);
                out.put(kG_LOADTILE | quarter(uls) << 12 | quarter(ult), 0x07000000u | quarter(lrs) << 12 | quarter(lrt));
                out.put(kG_RDPPIPESYNC, 0);
                out.put(0xF5480000u | line << 9, 0x00080140u);
                out.put(kG_SETTILESIZE | quarter(uls) << 12 | quarter(ult), quarter(lrs) << 12 | quarter(lrt));
                const uint32_t rect = out.at;
                out.put(kG_TEXRECT | edge(xh) << 12 | edge(yh), edge(xl) << 12 | edge(yl));
                const uint32_t half = out.at;
                out.put(kG_RDPHALF_2,
                        (static_cast<uint32_t>(static_cast<int32_t>(s) - min0(clip_shift(step, xl))) & 0xFFFFu) << 16 |
                            (static_cast<uint32_t>(t - min0(clip_shift(step, yl))) & 0xFFFFu));
                if (out.buffer.holds_command(rect) && out.buffer.holds_command(half)) {
                    // The hook's inputs: the rectangle, its unclamped left edge, the column's
                    // offset, x and width, and its first texel.
                    ctx->t1 = reg(rect);
                    ctx->a2 = reg(half);
                    ctx->s5 = xl;
                    ctx->fpr[26].f = strip_x;
                    ctx->fpr[28].f = x;
                    wrf(rdram, FE_FRAME(kTileHookWidth), abs_w);
                    wr32(rdram, FE_FRAME(kTileHookS), s);
                    hooks::expand_clip_range_a(rdram, ctx);
                }
                out.put(kG_RDPHALF_CONT, static_cast<uint32_t>(step) << 16 | (static_cast<uint32_t>(step) & 0xFFFFu));
                row += n * tile_rows;
                y_top += static_cast<float>(n) * tile_h;
                mask_index += n;
            }
            if (++tiles > kMaxTiles) too_many_tiles("texrect_tile_draw");
            // After sixteen columns the bit is shifted out and becomes 0, so later columns count
            // as absent.
            col_bit = (col_bit * 2) & 0xFFFFu;
            col_offset += static_cast<uint32_t>(col_step);
            strip_x += strip_w;
        } while (col_offset < col_end - col_first);
    }
    wr32(rdram, list_word, out.at);
    // These registers belong to the caller under the MIPS calling convention and must be put back,
    // even if no tile was drawn.
    ctx->s5 = kept_s5;
    ctx->fpr[26] = kept_f26;
    ctx->fpr[28] = kept_f28;
    ctx->sp += kTileFrame;
}

DEDARA_REGISTER(kSectionFrontEnd, 0x801BD180, dedara::kSizeToNext, texrect_image_draw);
DEDARA_REGISTER(kSectionFrontEnd, 0x801BDB40, dedara::kSizeToNext, texrect_tile_draw);

}  // namespace bmk::translated
