// The sky draw callback: a raw RDP list that paints the frame with the scene's sky (a
// shaded, textured band with the cloud image) above a horizon row that follows the
// camera pitch, and below it either a flat haze fill or a mirrored band.
#include "arenas_kit.h"
#include "translated/arenas/routines.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace arenas;

namespace {

// RDP command words keep the opcode in the top byte. A pipe sync lets earlier primitives finish
// before mode or colour registers change.
constexpr uint32_t kPipeSync = 0xE7000000u;
constexpr uint32_t kFullSync = 0xE9000000u;
constexpr uint32_t kShadedTexturedTriangle = 0x0E870000u;  // left major, tile 7
// Scan lines above the horizon before the `hz` offset is taken away. A level camera has hz = 2,
// which leaves 145 rows.
constexpr int32_t kBandRows = 147;

// A colour as four signed 16-bit components.
struct Colour {
    // Order is red, green, blue, alpha. The components are signed so that differences between two
    // colours can go negative.
    int32_t c[4];
};

// Change per scan line in 16.16 fixed point, in the same component order as `Colour`.
struct Steps {
    int32_t c[4];
};

// The alpha byte has its own address because the sky colours store it apart from their three RGB
// bytes.
Colour read_colour(const uint8_t* rdram, uint32_t rgb, uint32_t alpha) {
    return {{static_cast<int32_t>(rd8(rdram, rgb)), static_cast<int32_t>(rd8(rdram, rgb + 1)),
             static_cast<int32_t>(rd8(rdram, rgb + 2)), static_cast<int32_t>(rd8(rdram, alpha))}};
}

// Level 0 returns `c` and level 255 returns `target`. The division truncates toward zero: c = 200,
// level = 128, target = 0 gives -25600 / 255 = -100, so 100.
int32_t tint(int32_t c, int32_t level, int32_t target) {
    return static_cast<int32_t>(static_cast<uint32_t>(c) +
                                static_cast<uint32_t>((level * (target - c)) / 255));
}

// Red, green and blue tinted toward (L, 0, 0); alpha kept.
void tint_colour(Colour& col, int32_t level) {
    // Red uses the level both as weight and as target, so a weak tint can darken red: 100 at level
    // 64 becomes 100 - 9 = 91. At level 255 the colour is pure (255, 0, 0).
    col.c[0] = tint(col.c[0], level, level);
    col.c[1] = tint(col.c[1], level, 0);
    col.c[2] = tint(col.c[2], level, 0);
}

// Per-row steps from `from` toward `to` over `rows` rows, in 16.16 fixed point.
Steps row_steps(const Colour& from, const Colour& to, uint32_t r, int32_t rows) {
    Steps s{};
    // One row covers 1 << r scan lines, so the step per scan line halves when r is 1.
    const int32_t unit = static_cast<int32_t>(0x10000u >> r);
    // `rows` must not be zero; both callers test it first. The product peaks at 255 * 65536, which
    // fits in 32 bits.
    for (int i = 0; i < 4; ++i) s.c[i] = ((to.c[i] - from.c[i]) * unit) / rows;
    return s;
}

// The low half is masked so that a negative value can't spill into the high half: pair16(0, -1) is
// 0x0000FFFF.
uint32_t pair16(int32_t hi, int32_t lo) {
    return (static_cast<uint32_t>(hi) << 16) | (static_cast<uint32_t>(lo) & 0xFFFFu);
}

// One full-width band as the RDP's shaded, textured triangle command (160 bytes).
struct Band {
    // Edge positions in quarter scan lines: bottom, middle, top. Both bands built here have ym
    // equal to yl, so the triangle's lower part is empty and the shape is a plain rectangle.
    uint32_t yl, ym, yh;
    Colour colour;
    Steps steps;
    uint32_t texture0, texture1;  // S and T, then W
    uint32_t w_step;              // DwDe integer half
};

void put_band(RdpList& list, const Band& b, uint32_t r, uint32_t frame_width) {
    const uint32_t odd = r & 1u;
    // The command has a fixed layout of 20 doublewords: 4 for edges, 8 for shade, 8 for texture.
    // Each put fills the next slot, so neither the order nor the zero entries can change.
    list.put(kShadedTexturedTriangle | b.yl, (b.ym << 16) | b.yh);
    list.put(0, 0);
    list.put(0, 0);
    // The middle edge is the right side of the band. The major edge stays at x = 0, and all slopes
    // are zero.
    list.put((frame_width - 1u) << 16, 0);
    list.put(pair16(b.colour.c[0], b.colour.c[1]), pair16(b.colour.c[2], b.colour.c[3]));
    list.put(0, 0);
    list.put(0, 0);
    list.put(0, 0);
    // The steps are split over two slots, integer halves here and fractions two puts later. The
    // arithmetic shift keeps the sign, so both halves together give the original 16.16 value.
    list.put(pair16(b.steps.c[0] >> 16, b.steps.c[1] >> 16), pair16(b.steps.c[2] >> 16, b.steps.c[3] >> 16));
    list.put(0, 0);
    list.put(pair16(b.steps.c[0], b.steps.c[1]), pair16(b.steps.c[2], b.steps.c[3]));
    list.put(0, 0);
    list.put(b.texture0, b.texture1);
    list.put((1u >> r) << 16, 0);
    list.put(0, 0);
    // With r = 1 the integer step 1 >> r is 0 and this fraction supplies 0.5, so twice the pixels
    // cover the same span of texture.
    list.put(odd ? 0x80000000u : 0u, 0);
    list.put(1u >> r, (b.w_step & 0xFFFFu) << 16);
    list.put(0, 0);
    list.put(odd ? 0x8000u : 0u, 0);
    list.put(0, 0);
}

// The cloud scroll wrapped into [0, 256) as the list reads it: down while above 255, then up
// while below 0.
float wrap_cloud(float v) {
    // This loop must run first. A value between 255 and 256 drops below zero here and the second
    // loop lifts it back: 255.5, -0.5, 255.5.
    while (v > 255.0f && wrap_step(v, -256.0f)) {
    }
    while (v < 0.0f && wrap_step(v, 256.0f)) {
    }
    return v;
}

}  // namespace

void scene_sky_list_build(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800198D0);
    const uint32_t start_word = u32(ctx->a0);
    const uint32_t length_word = u32(ctx->a1);
    // No stack frame is opened here, so `sp` is still the caller's and these offsets reach its
    // stack arguments.
    const float pitch = bits_float(dedara::lwu(rdram, ctx->sp + 0x14));
    const float heading = bits_float(dedara::lwu(rdram, ctx->sp + 0x18));

    const uint32_t r = resolution_shift(rdram);
    const uint32_t frame_width = 320u << r;
    const uint32_t frame_height = 240u << r;
    const uint32_t scene = rd8(rdram, kSceneNumber);
    const uint32_t parity = frame_parity(rdram);

    // 1, 2: sky colours, tinted toward red while the fight's flag is up.
    Colour top = read_colour(rdram, kTopSkyColour, kTopSkyAlpha);
    Colour horizon = read_colour(rdram, kHorizonSkyColour, kHorizonSkyAlpha);
    const bool tinting = rd16(rdram, fight_ram::kRoundEndMarker) != 0 && r == 0;
    const uint32_t fade = rd8(rdram, fight_ram::kFlashLevel);
    // Fade 31 gives 248; from 32 on the level is held at 255.
    const int32_t level = fade < 32 ? static_cast<int32_t>(8 * fade) : 255;
    if (tinting) {
        tint_colour(top, level);
        tint_colour(horizon, level);
    }

    // 3: cloud scroll.
    const double k = rdd(rdram, kSceneSkyHeadingScroll);
    // Only S follows the heading. The product is taken in double and narrowed once.
    const float s = wrap_cloud(static_cast<float>(static_cast<double>(rdf(rdram, kCloudScrollS)) -
                                                  k * static_cast<double>(heading)));
    const float t = wrap_cloud(rdf(rdram, kCloudScrollT));
    const uint32_t si = static_cast<uint32_t>(dedara::trunc_w_s(s));
    const uint32_t ti = static_cast<uint32_t>(dedara::trunc_w_s(t));

    // 4: pitch terms.
    int32_t tc, wtop, dw, hz;
    // Angles above 270 count as negative pitch, so 350 becomes u = 10 and gives hz = -70 and 217
    // rows. In the other branch pitch 10 gives hz = 74 and 73 rows.
    if (pitch > 270.0f) {
        const float u = 360.0f - pitch;
        tc = dedara::trunc_w_s(u * -7.0f);
        wtop = dedara::trunc_w_s(379.0f * u + 9900.0f);
        dw = dedara::trunc_w_s((6.0f * u) / 10.0f + -67.0f);
        hz = static_cast<int32_t>(static_cast<uint32_t>(dedara::trunc_w_s(-(72.0f * u) / 10.0f)) + 2u);
    } else {
        tc = dedara::trunc_w_s(pitch * 7.0f);
        // `wtop`, `dw` and `hz` belong together: W must still be positive at the horizon. At pitch
        // 0 it falls from 9900 by 67 a row, leaving 185 after 145 rows.
        wtop = dedara::trunc_w_s(9900.0f - 454.0f * pitch);
        dw = dedara::trunc_w_s(-67.0f - (6.0f * pitch) / 10.0f);
        hz = static_cast<int32_t>(static_cast<uint32_t>(dedara::trunc_w_s((72.0f * pitch) / 10.0f)) + 2u);
    }
    // Zero rows means the horizon is at or above the top of the frame, and no upper band is drawn.
    const int32_t rows = hz < kBandRows ? static_cast<int32_t>(static_cast<uint32_t>(kBandRows) - static_cast<uint32_t>(hz)) : 0;
    // Quarter scan lines: 145 rows give 580, or 1160 when r is 1.
    const uint32_t horizon_y = (4u * static_cast<uint32_t>(rows)) << r;

    // 5: upper-band steps.
    Steps upper_steps{};
    if (rows > 0) upper_steps = row_steps(top, horizon, r, rows);

    // 6: the list of this frame parity.
    RdpList list(rdram, rdp_list_start(rdram));
    wr32(rdram, start_word, list.start());

    // 7: header.
    const bool narrow = rd8(rdram, mainloop::kInfoBandFlag) != 0 && rd8(rdram, fight_ram::kMoveListFullView) != 0 &&
                        rd8(rdram, mainloop::kZToggleCounter) == 4 && r == 0;
    const bool plain_combine = scene == 7 || scene == 2;
    list.put(kPipeSync, 0);
    if (narrow) {
        // The same scissor command with fixed bounds in quarter pixels: columns 48 to 272, rows 0
        // to 240.
        list.put(0xED0C0000u, 0x004403C0u);
    } else {
        const uint32_t sw = static_cast<uint32_t>(dedara::trunc_w_s(4.0f * static_cast<float>(static_cast<int32_t>(frame_width))));
        const uint32_t sh = static_cast<uint32_t>(dedara::trunc_w_s(4.0f * static_cast<float>(static_cast<int32_t>(frame_height))));
        list.put(0xED000000u, ((sw & 0xFFFu) << 12) | (sh & 0xFFFu));
    }
    list.put(0x3B000000u, (rd8(rdram, kHazeColour) << 24) | (rd8(rdram, kHazeColour + 1) << 16) |
                              (rd8(rdram, kHazeColour + 2) << 8));
    list.put(0x3A000000u, (rd8(rdram, kSkyPrimitiveColour) << 24) | (rd8(rdram, kSkyPrimitiveColour + 1) << 16) |
                              (rd8(rdram, kSkyPrimitiveColour + 2) << 8));
    list.put(0xFF100000u | ((frame_width - 1u) & 0xFFFu), rd32(rdram, mainloop::kFrameBufferTable + 4 * parity));
    if (plain_combine) {
        list.put(0xFC15FE2Bu, 0x33FFF9FCu);
        list.put(0x2F082C80u, 0x0C084000u);
    } else {
        list.put(0xFC40FE0Bu, 0x35FDF978u);
        list.put(0x2F182C80u, 0x0F0A4000u);
    }
    // Loads the cloud as one block through tile 6, then describes it as 8-bit texels, 64 to a
    // line, in tile 7, which the bands draw with. Its masks repeat the image every 64 texels.
    list.put(0xFD900000u, rd32(rdram, kCloudImage));
    list.put(0xF5900000u, 0x06018060u);
    list.put(0xF3000000u, 0x067FF100u);
    list.put(0xF5881000u, 0x07018060u);
    // Tile offsets are in quarter texels, so the scroll range of 256 equals one 64-texel image and
    // wrapping leaves no jump.
    list.put(0xF2000000u | (((si + 2u) & 0xFFFu) << 12) | ((ti + 2u) & 0xFFFu), 0x070FE0FEu);

    // 8: upper band.
    if (rows > 0) {
        const Band upper{horizon_y & 0x1FFCu, horizon_y & 0x1FFFu, 0, top, upper_steps,
                         0xFF600000u | (static_cast<uint32_t>(tc) & 0xFFFFu), (static_cast<uint32_t>(wtop) & 0xFFFFu) << 16,
                         static_cast<uint32_t>(dw >> r)};
        put_band(list, upper, r, frame_width);
        list.put(kPipeSync, 0);
    }

    // 9: lower band.
    if (scene == 2 || scene == 11) {
        if (scene == 2) {
            for (int i = 0; i < 3; ++i) {
                // The upper band is already in the list, so `top` and `horizon` can be reused.
                // Alpha is kept, and these colours get no red tint.
                top.c[i] = static_cast<int32_t>(rd8(rdram, kScene2LowerTopColour + static_cast<uint32_t>(i)));
                horizon.c[i] = static_cast<int32_t>(rd8(rdram, kScene2LowerHorizonColour + static_cast<uint32_t>(i)));
            }
            list.put(0xFC40FE0Bu, 0x35FDF978u);
            list.put(0x2F182C80u, 0x0F0A4000u);
        }
        // Without an upper band the lower one has no row count to step over: flat in Ch.
        Steps lower_steps{};
        // Runs the gradient backwards at the upper band's rate. With 145 rows above, the 95 rows
        // below cover 95/145 of the way back to `top`.
        if (rows > 0) lower_steps = row_steps(horizon, top, r, rows);
        const uint32_t bottom = ((960u << r) - 1u) & 0x1FFFu;
        const Band lower{bottom, bottom, horizon_y & 0x1FFFu, horizon, lower_steps, 0xFF600150u, 0x00640000u,
                         71u >> r};
        put_band(list, lower, r, frame_width);
        list.put(kPipeSync, 0);
    } else {
        Colour fill = read_colour(rdram, kHazeColour, kHazeColour);
        if (tinting && fade != 0) tint_colour(fill, level);
        // Packs to 5-5-5-1 with the alpha bit clear: (255, 128, 64) becomes 0xFC10. The fill
        // colour register takes two such pixels, hence the doubled value.
        const uint32_t c16 = ((static_cast<uint32_t>(fill.c[0]) >> 3) << 11) |
                             ((static_cast<uint32_t>(fill.c[1]) >> 3) << 6) | ((static_cast<uint32_t>(fill.c[2]) >> 3) << 1);
        // Switches to fill mode, in which the right and bottom edges are inclusive; the rectangles
        // therefore end at width - 1 and height - 1.
        list.put(0x2F302C80u, 0);
        list.put(0xF7000000u, ((c16 & 0xFFFFu) << 16) | (c16 & 0xFFFFu));
        if (narrow) {
            list.put(0xF643C3BCu, 0x000C0000u | ((static_cast<uint32_t>(rows) & 0x3FFu) << 2));
        } else {
            list.put(0xF6000000u | (((frame_width - 1u) & 0x3FFu) << 14) | (((frame_height - 1u) & 0x3FFu) << 2),
                     (((static_cast<uint32_t>(rows) << r) & 0x3FFu) << 2));
        }
    }

    // 10: close.
    list.put(kFullSync, 0);
    // Reads back the start stored in step 6, so the caller's word must stay untouched until here.
    // The length is in bytes, a multiple of 8.
    const uint32_t start = rd32(rdram, start_word);
    wr32(rdram, length_word, ((list.end() - start) >> 3) << 3);
}

DEDARA_REGISTER(kSectionResident, 0x800198D0, dedara::kSizeToNext, scene_sky_list_build);

}  // namespace bmk::translated
