// The ubershader's pixels: one quad per case over a 4 x 4 target with planted draw
// constants, tiles and TMEM, checked against the combiner, texture and blender equations
// worked out here on the CPU (within one step of each 8-bit channel).
#include "prism/raster/raster_input_layout.h"
#include "prism/raster/raster_layouts.h"
#include "prism/raster/raster_shader.h"
#include "prism/raster/raster_shader_blobs.h"
#include "prism/raster/raster_ubershader.h"
#include "prism/shaders/descriptor_sets.h"
#include "prism/shaders/shader_constants.h"

#include "testkit/shader_test_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace Prism;
using namespace rhi;
namespace io = Prism::interop;

// Edge of the square target in pixels. It equals the tiles' edge in texels, so at a coordinate
// scale of 1 pixel (x, y) samples texel (x, y). The quad's corners, the tile copy and the
// per-pixel tables below spell the 4 out, so another size means changing those too.
constexpr uint32_t kSize = 4;

// Four plain floats with no range of their own. Intermediate sums may leave 0..1 until `sat` is
// applied, and the same type carries key centres, scales and widths, where a width can exceed 1.
struct Color {
    float r = 0, g = 0, b = 0, a = 0;
};

// The operators work per channel and include alpha. Combiner code that uses them for colour
// therefore also produces a meaningless alpha, which `combine` and `chromaKey` overwrite.
Color operator+(Color x, Color y) { return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a}; }
Color operator-(Color x, Color y) { return {x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a}; }
Color operator*(Color x, Color y) { return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a}; }
Color operator*(Color x, float s) { return {x.r * s, x.g * s, x.b * s, x.a * s}; }
Color splat(float v) { return {v, v, v, v}; }
float sat(float v) { return std::clamp(v, 0.0f, 1.0f); }
Color sat(Color c) { return {sat(c.r), sat(c.g), sat(c.b), sat(c.a)}; }

// ---------------------------------------------------------------------------------------
// Draw inputs shared by the cases.

const Color kPrim = {0.8f, 0.4f, 0.2f, 0.6f};
const Color kEnv = {0.1f, 0.5f, 0.9f, 0.3f};
const Color kShade = {0.3f, 0.6f, 0.9f, 0.7f};
// Its alpha of 0.5 is also the threshold of the alpha compare in `shadePixel`, so changing it
// changes which pixels the threshold cases drop.
const Color kBlend = {0.25f, 0.5f, 0.75f, 0.5f};
const Color kFog = {0.9f, 0.1f, 0.4f, 0.35f};
const Color kKeyCenter = {0.2f, 0.3f, 0.4f, 0.0f};
const Color kKeyScale = {0.5f, 0.6f, 0.7f, 0.0f};
const float kPrimLODFraction = 0.45f;
// K4 and K5 are integers in 1/255 steps: as combiner inputs 100 reads as 0.392 and 51 as 0.2.
const int32_t kK4 = 100;
const int32_t kK5 = 51;
// The colour the target is cleared to before each draw, so it is both the blender's memory input
// and what a discarded pixel still shows. Alpha is 1, which lets `blendCycle` use a plain 1 for a
// weight by memory alpha.
const Color kMemory = {0.2f, 0.4f, 0.6f, 1.0f};
// Seeds the noise. It has to be the same value in the frame constants and in `noiseAt`, or the
// noise and dither cases compare different patterns.
const uint32_t kFrameCount = 7;

// Texels of the two 4 x 4 RGBA16 tiles as 5-bit channels and an alpha bit.
uint16_t tileTexel(uint32_t tile, uint32_t x, uint32_t y) {
    // Each formula stays within 5 bits over x and y of 0 to 3, so no channel spills into its
    // neighbour: tile 0 red runs 1, 9, 17, 25 and tile 1 red 31, 24, 17, 10. Red depends on x
    // alone and green on y alone, which makes a swapped or shifted axis visible.
    const uint32_t r = (tile == 0) ? (x * 8 + 1) : (31 - x * 7);
    const uint32_t g = (tile == 0) ? (y * 8 + 2) : (y * 5 + 9);
    const uint32_t b = (tile == 0) ? ((x + y) * 3) : (20 - x - y);
    // Tile 0 has a checkerboard of alpha 0 and 1, giving the alpha compare cases pixels to keep
    // and to drop; tile 1 is opaque throughout.
    const uint32_t a = (tile == 0) ? ((x + y) & 1) : 1;
    return uint16_t((r << 11) | (g << 6) | (b << 1) | a);
}

// Unpacks 5-5-5-1 and widens each channel to 8 bits by repeating its top bits at the bottom, so 31
// becomes 255 and not 248. For example 9 becomes (9 << 3) | (9 >> 2) = 74, or 74/255.
Color rgba16(uint16_t v) {
    auto widen = [](uint32_t c) { return float((c << 3) | (c >> 2)) / 255.0f; };
    return {widen((v >> 11) & 31), widen((v >> 6) & 31), widen((v >> 1) & 31), (v & 1) ? 1.0f : 0.0f};
}

// TMEM addresses of the tiles: tile 0 at 0, tile 1 at 256, an 8-bit colour-index tile at
// 512 and its RGBA16 palette at 0x800.
constexpr uint32_t kTile1Address = 256;
// A 4 x 4 tile with 8-byte rows takes 32 bytes, so tiles at 0, 256 and 512 cannot overlap, and all
// of them stay below the palette at 0x800.
constexpr uint32_t kIndexAddress = 512;
// Indices stay within 0 to 15, the range for which `paletteEntry` keeps its channels inside 5
// bits; at 16 its green would be 32 and run into red.
uint8_t indexTexel(uint32_t x, uint32_t y) { return uint8_t((x * 5 + y * 3) % 16); }
uint16_t paletteEntry(uint32_t i) { return uint16_t(((31 - i) << 11) | ((i * 2) << 6) | ((i + 3) << 1) | (i & 1)); }

// Stores a byte at offset `o` of a tile whose rows are `stride` bytes: odd rows hold their
// 32-bit words swapped in pairs.
void storeTexelByte(std::vector<uint8_t>& tmem, uint32_t address, uint32_t stride, uint32_t o, uint8_t value) {
    // `o` counts from the tile's start in unswapped order, rows included, so the row falls out of
    // the division.
    const uint32_t row = o / stride;
    uint32_t a = address + o;
    if (row & 1) {
        const uint32_t rowStart = row * stride;
        // Flipping the lowest bit of the word number swaps the two words of each pair while the
        // byte within the word stays. With address 0 and stride 8, offset 10 is row 1, byte 2:
        // word 0 becomes word 1 and the byte lands at 8 + 4 + 2 = 14. Offset 13 goes the other
        // way, to 9.
        a = address + rowStart + ((((o - rowStart) / 4) ^ 1) * 4) + (o & 3);
    }
    // The mask wraps the address within the 4096 bytes, so a write past the end returns to the
    // start and stays inside the vector.
    tmem[a & 0xFFF] = value;
}

// Builds the whole 4 KB image that the pixel shader reads: the two colour tiles and the index tile
// in the lower half, the palette in the upper half. Bytes that none of them writes stay zero,
// which matters to the cases that read the same memory in other formats.
std::vector<uint8_t> buildTMEM() {
    std::vector<uint8_t> tmem(4096, 0);
    for (uint32_t tile = 0; tile < 2; tile++) {
        const uint32_t address = (tile == 0) ? 0 : kTile1Address;
        for (uint32_t y = 0; y < 4; y++) {
            for (uint32_t x = 0; x < 4; x++) {
                const uint16_t v = tileTexel(tile, x, y);
                // 16-bit texels are stored high byte first; exchanging these two lines' values
                // would scramble the channels.
                storeTexelByte(tmem, address, 8, y * 8 + x * 2, uint8_t(v >> 8));
                storeTexelByte(tmem, address, 8, y * 8 + x * 2 + 1, uint8_t(v & 0xFF));
            }
        }
    }
    for (uint32_t y = 0; y < 4; y++) {
        for (uint32_t x = 0; x < 4; x++) {
            // An index row holds 4 bytes of texels but is still 8 bytes apart from the next. On
            // odd rows the word swap thus moves the four indices to bytes 4 to 7 of the row.
            storeTexelByte(tmem, kIndexAddress, 8, y * 8 + x, indexTexel(x, y));
        }
    }
    // Palette entries are 8 bytes apart, so 256 of them fill 0x800 to 0xFFF exactly. The 16
    // distinct colours repeat, and only the first two bytes of each 8 are set.
    for (uint32_t i = 0; i < 256; i++) {
        const uint16_t v = paletteEntry(i % 16);
        tmem[0x800 + i * 8] = uint8_t(v >> 8);
        tmem[0x800 + i * 8 + 1] = uint8_t(v & 0xFF);
    }
    return tmem;
}

// ---------------------------------------------------------------------------------------
// The combine words from the fields of each cycle.

struct CombinerCycle {
    // The zero selectors differ by input: 15 for A and B, 31 for C, 7 for D. A cycle left at these
    // defaults gives black with alpha 0.
    uint32_t a = 15, b = 15, c = 31, d = 7;     // colour: zero everywhere
    uint32_t aa = 7, ab = 7, ac = 7, ad = 7;    // alpha: zero everywhere
};

// Packs both cycles into the two combine words at fixed bit positions. Nothing is masked: A and B
// must fit 4 bits, C 5 bits, D and the alpha selectors 3 bits, or they spill into the next field.
// As an example, A = 3 and C = 10 in the second cycle put (3 << 5) | 10 = 106 in the low bits of
// ccL.
void combineWords(const CombinerCycle& c0, const CombinerCycle& c1, uint32_t& ccL, uint32_t& ccH) {
    ccL = (c0.a << 20) | (c0.c << 15) | (c0.aa << 12) | (c0.ac << 9) | (c1.a << 5) | c1.c;
    ccH = (c0.b << 28) | (c1.b << 24) | (c1.aa << 21) | (c1.ac << 18) | (c0.d << 15) | (c0.ab << 12) |
          (c0.ad << 9) | (c1.d << 6) | (c1.ab << 3) | c1.ad;
}

// Selectors of 2 bits each for P x A + M x B. P and M pick a colour: 0 the incoming one, 1 memory,
// 2 blend, 3 fog. A picks combined, fog or shade alpha, or zero; B picks 1 - A, 1, 1 or zero. So
// {0, 0, 1, 0} is colour x alpha + memory x (1 - alpha).
struct BlenderCycle {
    uint32_t P = 0, A = 0, M = 0, B = 0;
};

// ---------------------------------------------------------------------------------------
// The reference: the RDP's equations per pixel.

uint32_t hashUint(uint32_t x) {
    // An integer mix in which the multiplications wrap modulo 2^32. Zero maps to zero. The
    // unsigned type is needed: signed overflow would be undefined and a signed shift would bring
    // in sign bits.
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// Hashes salt, frame count, y and x from the inside out and keeps the low byte as 0..1. The
// nesting order is part of the result, since the noise cases compare pixel by pixel. Salt 0 serves
// the combiner's noise input and salt 1 the dithered alpha compare, so the two patterns differ.
float noiseAt(uint32_t x, uint32_t y, uint32_t salt) {
    const uint32_t h = hashUint(x ^ hashUint(y ^ hashUint(kFrameCount ^ hashUint(salt))));
    return float(h & 0xFF) / 255.0f;
}

// The values the combiner can select at one pixel. `combined` starts as zero, and that is what a
// one-cycle draw reads from it; `shadePixel` fills it in between two cycles.
struct Inputs {
    Color combined, texel0, texel1, prim, shade, env;
    Color keyCenter = kKeyCenter, keyScale = kKeyScale;
    float noise = 0, lodFraction = 0;
};

// Decodes the A selector and serves as the base for the other three colour inputs, which share
// values 0 to 5. Anything above 7 reads as zero.
Color colorA(uint32_t v, const Inputs& i) {
    switch (v) {
    case 0: return i.combined;
    case 1: return i.texel0;
    case 2: return i.texel1;
    case 3: return i.prim;
    case 4: return i.shade;
    case 5: return i.env;
    case 6: return splat(1);
    case 7: return splat(i.noise);
    default: return splat(0);
    }
}

// B differs from A at 6 and 7, where it takes the key centre and K4 in place of one and noise.
Color colorB(uint32_t v, const Inputs& i) {
    if (v == 6) return i.keyCenter;
    if (v == 7) return splat(kK4 / 255.0f);
    return v < 6 ? colorA(v, i) : splat(0);
}

// C is the widest selector. From 7 to 12 it spreads an alpha over all channels, from 13 to 15 it
// takes scalar factors, and from 16 up it is zero.
Color colorC(uint32_t v, const Inputs& i) {
    switch (v) {
    case 6: return i.keyScale;
    case 7: return splat(i.combined.a);
    case 8: return splat(i.texel0.a);
    case 9: return splat(i.texel1.a);
    case 10: return splat(i.prim.a);
    case 11: return splat(i.shade.a);
    case 12: return splat(i.env.a);
    case 13: return splat(i.lodFraction);
    case 14: return splat(kPrimLODFraction);
    case 15: return splat(kK5 / 255.0f);
    default: return v < 6 ? colorA(v, i) : splat(0);
    }
}

// D agrees with A except that 7 means zero here, not noise; 6 still means one.
Color colorD(uint32_t v, const Inputs& i) { return v == 7 ? splat(0) : colorA(v, i); }

float alphaABD(uint32_t v, const Inputs& i) {
    // Position in the table is the selector value. Selector 7 is zero and 6 is one, and the mask
    // keeps the index inside the eight entries.
    const float values[8] = {i.combined.a, i.texel0.a, i.texel1.a, i.prim.a, i.shade.a, i.env.a, 1.0f, 0.0f};
    return values[v & 7];
}

// The multiplier has its own meaning for two values: 0 is the LOD fraction and not the combined
// alpha, 6 the primitive LOD fraction and not one. Alpha therefore has no multiplier of one, which
// is why several cases pass a value through D.
float alphaC(uint32_t v, const Inputs& i) {
    if (v == 0) return i.lodFraction;
    if (v == 6) return kPrimLODFraction;
    return alphaABD(v, i);
}

// One combiner cycle. The colour expression runs over four channels, then alpha is replaced by its
// own equation with its own selectors. Clamping happens once at the end, so a product above 1 may
// still be brought back by a negative D sum and the other way round.
Color combine(const CombinerCycle& c, const Inputs& i) {
    Color out = (colorA(c.a, i) - colorB(c.b, i)) * colorC(c.c, i) + colorD(c.d, i);
    out.a = (alphaABD(c.aa, i) - alphaABD(c.ab, i)) * alphaC(c.ac, i) + alphaABD(c.ad, i);
    return sat(out);
}

// The RDP's chroma key after the last cycle `c`: the colour sum (A - B) x C + D, unclamped,
// is the distance from the key centre scaled; per channel the key is width - |distance| in
// colour steps, clamped to 0..1. The pixel takes input A's colour and the smallest key.
Color chromaKey(const CombinerCycle& c, const Inputs& i, Color width) {
    // Keeps input A apart because the key outputs this colour and not the sum, which serves purely
    // as a distance.
    const Color a = colorA(c.a, i);
    const Color sum = (a - colorB(c.b, i)) * colorC(c.c, i) + colorD(c.d, i);
    // Example with width 1.5, scale 4/255 and centre 74/255: a red of 140/255 gives a sum of
    // 66/255 x 4/255, which is 1.035 steps of 1/255, so its key is 1.5 - 1.035 = 0.465. A red of
    // 206/255 is 2.07 steps away and clamps to 0.
    auto key = [](float w, float distance) { return sat(w - std::fabs(distance) * 255.0f); };
    Color out = sat(a);
    // A pixel has to be near the centre in all three channels; one channel outside its window is
    // enough to bring the alpha to 0.
    out.a = std::min({key(width.r, sum.r), key(width.g, sum.g), key(width.b, sum.b)});
    return out;
}

// ---------------------------------------------------------------------------------------

struct Case {
    // Describes one draw: `keyOf` turns the mode fields into shader key words, `draw` plants the
    // rest in buffers, and `expected` supplies the reference. Defaults give an opaque-pipeline
    // quad in one cycle with point-sampled tiles and the combined colour passed through.
    std::string name;
    // 0 is one cycle, 1 two cycles, 2 copy. In one cycle the combiner uses `cc1` while the blender
    // uses `bl1`; `cc0` and `bl2` are then ignored by the reference.
    uint32_t cycle = 0;  // other-mode cycle type
    CombinerCycle cc0, cc1;
    BlenderCycle bl1, bl2;
    bool force = false;
    // 1 compares with the blend alpha, 3 with noise. `shadePixel` models just the first, so a
    // dithered case has to bring its own `expected`.
    uint32_t alphaCompare = 0;
    // Or-ed into the other-mode words by `keyOf`, so these bits must not overlap the blender,
    // force, alpha compare or cycle fields set from the members above.
    uint32_t extraOmL = 0;
    uint32_t extraOmH = 0;
    uint32_t flags = 0;  // key flags besides smooth shading
    // Texture coordinate per pixel: the centre of pixel x reads at (x + 0.5) x uvScale texels.
    // `pointInputs` assumes 1, so a case with another scale needs an `expected` that accounts for
    // it.
    float uvScale = 1.0f;
    uint32_t tileCount = 2;
    // Changes to the planted tiles (0 and 1).
    std::function<void(io::RDPTile*, io::GPUTile*)> tiles;
    // Red, green, blue, alpha from the top byte down; 0 has alpha 0 and leaves the pixel as it is.
    uint32_t highlight = 0;
    uint32_t viewUbershaders = 0;
    // The key's centre, scale and half width (4.8 fixed point as a float) per channel.
    Color keyCenter = kKeyCenter, keyScale = kKeyScale, keyWidth;
    // Depth: the quad's vertex depth, the primitive depth, the depth the target starts with
    // and whether the ubershader pipeline tests depth.
    float vertexZ = 0.5f;
    // Takes effect when the key selects the primitive as depth source (bit 2 of the low other-mode
    // word); otherwise `vertexZ` counts.
    float primDepth = 0.0f;
    float clearDepth = 1.0f;
    // Chooses among the ubershader's pipelines. It has no influence on a draw that is handed a
    // pipeline explicitly.
    bool depthTest = false;
    // Samples of the target (1, or 4 at the device's standard positions), and the triangle
    // drawn instead of the quad over the whole target when set (pixels).
    uint32_t samples = 1;
    // Empty means the full quad. Corner positions also yield the texture coordinates, so a
    // triangle samples the same texels as the quad would.
    std::vector<std::array<float, 2>> triangle;
    // Expected pixel, from the case's own reading of the equations.
    std::function<Color(uint32_t x, uint32_t y, bool& discarded)> expected;
};

// A tile copy's GPU tile flags as the framebuffer renderer writes them: bits 0-4 are 7 XOR
// the palette flag.
uint32_t tileCopyFlags(bool palette) { return 7u ^ (palette ? 1u : 0u); }

// The casts need coordinates already inside the tile; a negative one would turn into a huge
// unsigned value and give a texel of the formula, not of the tile. `filtered` clamps before
// calling.
Color texel(uint32_t tile, int32_t x, int32_t y) { return rgba16(tileTexel(tile, uint32_t(x), uint32_t(y))); }

// Texel 0 of a clamped 4 x 4 tile at coordinates (x + 0.5) x scale, filtered: bilinear, or
// three-point (the near triangle of the four texels when fx + fy < 1, else the far one).
Color filtered(uint32_t x, uint32_t y, float scale, bool threePoint) {
    // No half-texel offset is taken off here: texel corners lie on whole coordinates. At scale 0.7
    // pixel 1 sits at 1.05, which is texel 1 with a fraction of 0.05.
    const float s = (float(x) + 0.5f) * scale, t = (float(y) + 0.5f) * scale;
    const float bs = std::floor(s), bt = std::floor(t);
    const float fx = s - bs, fy = t - bt;
    // Neighbours outside the tile repeat its edge texel, matching the clamp mode that `draw`
    // plants by default.
    auto at = [](float u, float v) { return texel(0, std::clamp(int(u), 0, 3), std::clamp(int(v), 0, 3)); };
    const Color t00 = at(bs, bt), t10 = at(bs + 1, bt), t01 = at(bs, bt + 1), t11 = at(bs + 1, bt + 1);
    if (!threePoint) {
        return (t00 * (1 - fx) + t10 * fx) * (1 - fy) + (t01 * (1 - fx) + t11 * fx) * fy;
    }
    // Pixel (0, 0) at scale 0.7 has fractions 0.35 + 0.35 = 0.7 and takes the near triangle; pixel
    // (2, 2) has 0.75 + 0.75 = 1.5 and takes the far one. On the diagonal both formulas give t10 x
    // fx + t01 x fy, so there is no seam, but close to it a rounding difference could choose the
    // other branch.
    if (fx + fy < 1.0f) {
        return t00 + (t10 - t00) * fx + (t01 - t00) * fy;
    }
    return t11 + (t01 - t11) * (1 - fx) + (t10 - t11) * (1 - fy);
}

// The generic reference of a point-sampled draw: tiles 0 and 1 at texel (x, y).
Inputs pointInputs(uint32_t x, uint32_t y) {
    // Holds for a coordinate scale of 1 and unmodified tiles. The LOD fraction stays 0, and the
    // key values set by default are replaced in `shadePixel` by those of the case.
    Inputs i;
    i.texel0 = texel(0, x, y);
    i.texel1 = texel(1, x, y);
    i.prim = kPrim;
    i.shade = kShade;
    i.env = kEnv;
    i.noise = noiseAt(x, y, 0);
    return i;
}

// `first` is the colour entering the cycle: the combiner's output in the first blender cycle, the
// first cycle's result in the second.
Color blendInput(uint32_t v, Color first) {
    switch (v) {
    case 1: return kMemory;
    case 2: return kBlend;
    case 3: return kFog;
    default: return first;
    }
}

// A computed blender cycle sums P x A + M x B under force blend and divides the sum by
// A + B without it; one that is not computed passes P.
Color blendCycle(const BlenderCycle& c, Color first, float combinedAlpha, bool computed, bool force) {
    // P is fetched before the early return because an uncomputed cycle still outputs it,
    // unweighted: with P set to memory the draw leaves the memory colour.
    const Color p = blendInput(c.P, first);
    if (!computed) {
        return p;
    }
    const Color m = blendInput(c.M, first);
    const float a = (c.A == 0) ? combinedAlpha : (c.A == 1) ? kFog.a : (c.A == 2) ? kShade.a : 0.0f;
    // B depends on A for selector 0, so `a` has to be worked out first. Values 1 and 2 both end as
    // 1 here, since the memory alpha in these draws is 1.
    const float b = (c.B == 0) ? 1.0f - a : (c.B == 3) ? 0.0f : 1.0f;
    const Color sum = p * a + m * b;
    if (force) {
        return sat(sum);
    }
    // Example: prim red 0.8 weighted by shade alpha 0.7 plus blend red 0.25 weighted by 1 gives
    // 0.81, divided by 1.7 is 0.476. With both weights zero there is nothing to divide by and the
    // result is black.
    return (a + b > 0.0f) ? sat(sum * (1.0f / (a + b))) : splat(0.0f);
}

// Combiner and blender of the case at a pixel whose inputs are `i` and whose share covered
// by the primitive is `coverage`.
Color shadePixel(const Case& c, Inputs i, bool& discarded, float coverage = 1.0f) {
    // `i` is a copy, so the key values, the combined colour and the exchange of texels below do
    // not leak to the caller.
    i.keyCenter = c.keyCenter;
    i.keyScale = c.keyScale;
    Color combined;
    if (c.cycle == 1) {
        i.combined = combine(c.cc0, i);
        // In the second cycle selector 1 reads tile 1 and selector 2 tile 0. The exchange comes
        // after the first combine, which must still see them in order.
        std::swap(i.texel0, i.texel1);
    }
    // The key replaces just the last combine; a first cycle is combined normally even with the key
    // bit set, and its clamped result feeds the key through `combined`.
    combined = ((c.extraOmH & (1u << 8)) != 0) ? chromaKey(c.cc1, i, c.keyWidth) : combine(c.cc1, i);
    // Other mode low bit 13: coverage stands for alpha, times alpha with bit 12.
    if ((c.extraOmL & (1u << 13)) != 0) {
        // Comes before the alpha compare and the blender, so both see the coverage. With half the
        // samples covered and prim alpha 0.6, alpha becomes 0.5 with bit 13 alone and 0.3 with bit
        // 12 as well.
        combined.a = ((c.extraOmL & (1u << 12)) != 0) ? coverage * combined.a : coverage;
    }
    // Strictly less: an alpha equal to the threshold is drawn. The colour is still worked out for
    // a dropped pixel, and the caller is the one to put the memory there.
    discarded = c.alphaCompare == 1 && combined.a < kBlend.a;
    Color out;
    if (c.cycle == 1) {
        // The first of two blender cycles is computed with or without force blend; the second,
        // like the single cycle below, merely passes its P unless blending is forced.
        const Color first = blendCycle(c.bl1, combined, combined.a, true, c.force);
        out = blendCycle(c.bl2, first, combined.a, c.force, c.force);
    } else {
        out = blendCycle(c.bl1, combined, combined.a, c.force, c.force);
    }
    // The target receives the combined alpha, not a blended one, even where the colour is entirely
    // memory.
    out.a = combined.a;
    return out;
}

std::function<Color(uint32_t, uint32_t, bool&)> pointReference(const Case* c) {
    // Keeps the pointer, not a copy, so that fields changed later are seen. The case must stay at
    // its address while `expected` is in use, and a copied case would still refer to the one it
    // was copied from. For that reason the tests assign it after their vector is complete.
    return [c](uint32_t x, uint32_t y, bool& discarded) { return shadePixel(*c, pointInputs(x, y), discarded); };
}

// ---------------------------------------------------------------------------------------

class RasterDrawTest : public prism_test::ShaderLibraryTest {
protected:
    // Builds what the tests share: one-sample ubershader, TMEM and tile copy textures, descriptor
    // sets and targets. The four-sample counterparts are left to `prepareMultisampled`.
    void SetUp() override {
        ShaderLibraryTest::SetUp();
        // A fatal failure in the base fixture returns from that function but not from this one, so
        // without the check the code below would run on a device that may not exist.
        if (HasFatalFailure()) {
            return;
        }
        library = makeLibrary(false, 1);
        ubershader = std::make_unique<RasterUbershader>(device.get(), RenderShaderFormat::SPIRV, Multisampling(),
                                                        *library, 2);
        // `draw` fetches pipelines straight from the object, so they have to be finished first.
        ubershader->waitForPipelines();

        const std::vector<uint8_t> tmemBytes = buildTMEM();
        tmem = create1DTexture(tmemBytes);
        // A 2 x 2 texel tile copy drawn at twice the size: 4 x 4 pixels.
        uint32_t copyPixels[16];
        for (uint32_t i = 0; i < 16; i++) {
            const uint32_t x = i % 4, y = i / 4;
            // Packed with red in the lowest byte: red is 0 in columns 0 and 1 and 0x80 in columns
            // 2 and 3, green the same by row, blue 0x40, alpha full. The four pixels of a texel
            // are equal, so a read anywhere in the 2 x 2 block gives the same colour.
            copyPixels[i] = 0xFF000000u | ((x / 2) * 0x80) | (((y / 2) * 0x80) << 8) | (0x40u << 16);
        }
        tileCopy = uploadTexture(4, 4, RenderFormat::R8G8B8A8_UNORM, copyPixels, 4);

        makeRasterDescriptorSet(rasterSet, library->linearSamplers, library->nearestSamplers,
                                device->getCapabilities().raytracing, device.get());
        // Slot 0 holds the TMEM bytes, slot 1 the tile copy. The arrays are filled through,
        // each with textures of its own kind, as a device without descriptor indexing
        // checks every element.
        const uint32_t slots = RasterUbershader::textureArraySize(device.get());
        makeTextureArrayDescriptorSet(imageSet, slots, device.get());
        makeTextureArrayDescriptorSet(tmemSet, slots, device.get());
        // At most 64 elements are written. Tests that use a slot beyond that must first make sure
        // the array is no longer than 64.
        for (uint32_t i = 0; i < std::min(slots, 64u); i++) {
            imageSet.get()->setTexture(imageSet.textures + i, tileCopy.get(), RenderTextureLayout::SHADER_READ);
            tmemSet.get()->setTexture(tmemSet.textures + i, tmem.get(), RenderTextureLayout::SHADER_READ);
        }
        makeConstantsTexturesDescriptorSet(constantsSet, device.get());

        // Also the destination of the four-sample resolve, so that the readback at the end of
        // `draw` is the same for both sample counts.
        target = createTexture(kSize, kSize, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET);
        depth = createTexture(kSize, kSize, RenderFormat::D32_FLOAT, RenderTextureFlag::DEPTH_TARGET);
        framebuffer = createFramebuffer(target.get(), depth.get());
    }

    void TearDown() override {
        // Members would otherwise live until the fixture's destructor, after the base `TearDown`
        // has run. Each framebuffer goes before the textures it was made from. A new device object
        // in this class needs its reset here too.
        buffers.clear();
        msFramebuffer.reset();
        msTarget.reset();
        msDepth.reset();
        resolveFramebuffer.reset();
        msResolveSet.descriptorSet.reset();
        msLibrary.reset();
        msUbershader.reset();
        framebuffer.reset();
        target.reset();
        depth.reset();
        rasterSet.descriptorSet.reset();
        imageSet.descriptorSet.reset();
        tmemSet.descriptorSet.reset();
        constantsSet.descriptorSet.reset();
        tmem.reset();
        tileCopy.reset();
        ubershader.reset();
        library.reset();
        ShaderLibraryTest::TearDown();
    }

    // Uploads the bytes as a row of unsigned 8-bit texels, one per byte, and leaves the texture in
    // the read layout that the descriptor sets declare. It records and submits the shared command
    // list itself, so it must not be called while that list is being recorded.
    std::unique_ptr<RenderTexture> create1DTexture(const std::vector<uint8_t>& bytes) {
        RenderTextureDesc desc;
        desc.dimension = RenderTextureDimension::TEXTURE_1D;
        desc.width = uint32_t(bytes.size());
        desc.format = RenderFormat::R8_UINT;
        auto texture = device->createTexture(desc);
        auto upload = uploadBuffer(bytes.data(), bytes.size());
        commandList->begin();
        RenderTextureBarrier toCopy[] = {{texture.get(), RenderTextureLayout::COPY_DEST}};
        commandList->barriers(RenderBarrierStage::COPY, nullptr, 0, toCopy, 1);
        commandList->copyTextureRegion(
            RenderTextureCopyLocation::Subresource(texture.get()),
            RenderTextureCopyLocation::PlacedFootprint(upload.get(), RenderFormat::R8_UINT, desc.width, 1, 1,
                                                       desc.width));
        RenderTextureBarrier toRead[] = {{texture.get(), RenderTextureLayout::SHADER_READ}};
        commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, toRead, 1);
        // The wait is needed because `upload` is local: it is destroyed on return, and the copy
        // has to be finished by then.
        submitAndWait();
        return texture;
    }

    // The ubershader and targets of four samples at the device's standard positions.
    void prepareMultisampled() {
        // Runs on the first four-sample draw and keeps its objects for the test's later ones.
        // Creating them on demand keeps the other tests running on devices without four-sample
        // targets.
        if (msUbershader != nullptr) {
            return;
        }
        Multisampling four;
        four.sampleCount = 4;
        msUbershader = std::make_unique<RasterUbershader>(device.get(), RenderShaderFormat::SPIRV, four, *library, 2);
        msUbershader->waitForPipelines();
        msTarget = createTexture(kSize, kSize, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET, 4);
        msDepth = createTexture(kSize, kSize, RenderFormat::D32_FLOAT, RenderTextureFlag::DEPTH_TARGET, 4);
        msFramebuffer = createFramebuffer(msTarget.get(), msDepth.get());
        // The samples are averaged by the shader library's resolve pass into the one-sample
        // target.
        msLibrary = makeLibrary(false, 4);
        makeTextureDescriptorSet(msResolveSet, device.get());
        // Has no depth attachment; the resolve is a full-screen colour pass.
        resolveFramebuffer = createFramebuffer(target.get());
    }

    // Copies `data` into a new mapped buffer and returns a borrowed pointer. `buffers` owns it
    // until `TearDown`; when that vector grows, the owning pointers move but the buffers do not,
    // so earlier results stay valid. `size` must not be 0 for the copy to mean anything.
    RenderBuffer* hostBuffer(const void* data, uint64_t size, uint32_t flags) {
        auto buffer = device->createBuffer(RenderBufferDesc::UploadBuffer(size, flags));
        void* mapped = buffer->map();
        std::memcpy(mapped, data, size);
        buffer->unmap();
        buffers.push_back(std::move(buffer));
        return buffers.back().get();
    }

    // The 4 x 4 pixels of the target after drawing one quad with `key` over a target
    // cleared to kMemory; `pipeline` null takes ubershader pipeline 0.
    std::vector<uint32_t> draw(const RenderParams& key, const Case& c, const RenderPipeline* pipeline = nullptr,
                               float noiseStrength = 0.0f, bool noisePasses = false) {
        // The draw goes through in four steps: fill the constant and record arrays, upload them to
        // new buffers, bind and draw, then resolve if needed and read back. Clearing at the start
        // makes each call independent of the one before it.
        io::FrameParams frame;
        frame.frameCount = kFrameCount;
        frame.viewUbershaders = c.viewUbershaders;
        frame.ditherNoiseStrength = noiseStrength;
        io::RDPParams params;
        const Color* colors[] = {&kPrim, &kEnv, &kFog, &kBlend};
        float* slots[] = {params.primColor, params.envColor, params.fogColor, params.blendColor};
        // `colors` and `slots` are parallel: the order prim, env, fog, blend must be the same in
        // both.
        for (int i = 0; i < 4; i++) {
            slots[i][0] = colors[i]->r;
            slots[i][1] = colors[i]->g;
            slots[i][2] = colors[i]->b;
            slots[i][3] = colors[i]->a;
        }
        params.primLOD[0] = kPrimLODFraction;
        params.primDepth[0] = c.primDepth;
        const Color* keyValues[] = {&c.keyCenter, &c.keyScale, &c.keyWidth};
        float* keySlots[] = {params.keyCenter, params.keyScale, params.keyWidth};
        for (int i = 0; i < 3; i++) {
            keySlots[i][0] = keyValues[i]->r;
            keySlots[i][1] = keyValues[i]->g;
            keySlots[i][2] = keyValues[i]->b;
        }
        // The convert factors two to a word, each a 16-bit half.
        params.convertK[2] = uint32_t(kK4) | (uint32_t(kK5) << 16);

        // Unused first records, so indices that do not start at 0 are read.
        io::RDPParams paramsList[2] = {io::RDPParams(), params};
        // Record 0 stays at its defaults and records 1 and 2 are tiles 0 and 1 of the draw.
        io::RDPTile rdpTiles[3];
        io::GPUTile gpuTiles[3];
        for (uint32_t t = 1; t < 3; t++) {
            io::RDPTile& tile = rdpTiles[t];
            // Format 0 with size 2 is RGBA16, so four texels make the 8-byte stride that
            // `buildTMEM` stored with.
            tile.fmt = 0;
            tile.siz = 2;
            tile.stride = 8;
            tile.address = (t == 1) ? 0 : int32_t(kTile1Address);
            // Tile corners are in quarter texels and name the last texel: 12 is texel 3, the far
            // edge of a 4 x 4 tile. Mode 2 clamps to it.
            tile.lrs = 12.0f;
            tile.lrt = 12.0f;
            tile.cms = 2;
            tile.cmt = 2;
        }
        if (c.tiles) {
            // Runs after the defaults, so a case sets just the fields it changes. The pointers
            // begin at record 1: index 0 is tile 0 and index 1 tile 1.
            c.tiles(&rdpTiles[1], &gpuTiles[1]);
        }
        io::RenderIndices indices[2];
        indices[1].instanceIndex = 1;
        indices[1].rdpTileIndex = 1;
        indices[1].rdpTileCount = c.tileCount;
        indices[1].highlightColor = c.highlight;
        RenderParams keys[2] = {RenderParams(), key};
        io::FramebufferParams fbParams;
        fbParams.resolution[0] = float(kSize);
        fbParams.resolution[1] = float(kSize);
        io::RasterParams raster;
        // Starts the chain at the second record: render index 1 leads to `indices[1]`, whose
        // instance and tile indices are 1 as well. A shader that ignored one of these would read a
        // default record and draw something else.
        raster.renderIndex = 1;

        const float z = c.vertexZ;
        // Corners in pixels, turned into clip space with the resolution from the framebuffer
        // constants; two triangles cover the target. `z` is the same at each corner, so depth is
        // constant over the draw.
        std::vector<std::array<float, 4>> positions = {{0, 0, z, 1}, {4, 0, z, 1}, {0, 4, z, 1},
                                                       {4, 0, z, 1}, {4, 4, z, 1}, {0, 4, z, 1}};
        if (!c.triangle.empty()) {
            positions.clear();
            for (const auto& corner : c.triangle) {
                positions.push_back({corner[0], corner[1], z, 1});
            }
        }
        const uint32_t vertexCount = uint32_t(positions.size());
        // Coordinates are proportional to position, which interpolates to (x + 0.5) x uvScale at a
        // pixel centre. The colour is equal at all corners, so smooth and flat shading give the
        // same shade value and share one reference.
        std::vector<std::array<float, 2>> uvs(vertexCount);
        std::vector<std::array<float, 4>> vertexColors(vertexCount);
        for (uint32_t v = 0; v < vertexCount; v++) {
            uvs[v][0] = positions[v][0] * c.uvScale;
            uvs[v][1] = positions[v][1] * c.uvScale;
            vertexColors[v][0] = kShade.r;
            vertexColors[v][1] = kShade.g;
            vertexColors[v][2] = kShade.b;
            vertexColors[v][3] = kShade.a;
        }

        auto* frameBuffer = hostBuffer(&frame, sizeof(frame), RenderBufferFlag::CONSTANT);
        auto* paramsBuffer = hostBuffer(paramsList, sizeof(paramsList), RenderBufferFlag::STORAGE);
        auto* rdpTileBuffer = hostBuffer(rdpTiles, sizeof(rdpTiles), RenderBufferFlag::STORAGE);
        auto* gpuTileBuffer = hostBuffer(gpuTiles, sizeof(gpuTiles), RenderBufferFlag::STORAGE);
        auto* indicesBuffer = hostBuffer(indices, sizeof(indices), RenderBufferFlag::STORAGE);
        auto* keysBuffer = hostBuffer(keys, sizeof(keys), RenderBufferFlag::STORAGE);
        auto* fbParamsBuffer = hostBuffer(&fbParams, sizeof(fbParams), RenderBufferFlag::CONSTANT);
        const uint32_t positionBytes = uint32_t(positions.size() * sizeof(positions[0]));
        const uint32_t uvBytes = uint32_t(uvs.size() * sizeof(uvs[0]));
        const uint32_t colorBytes = uint32_t(vertexColors.size() * sizeof(vertexColors[0]));
        auto* positionBuffer = hostBuffer(positions.data(), positionBytes, RenderBufferFlag::VERTEX);
        auto* uvBuffer = hostBuffer(uvs.data(), uvBytes, RenderBufferFlag::VERTEX);
        auto* colorBuffer = hostBuffer(vertexColors.data(), colorBytes, RenderBufferFlag::VERTEX);
        const bool multisampled = c.samples > 1;
        if (multisampled) {
            // Must come before the pointers below are taken, as it creates the objects they refer
            // to.
            prepareMultisampled();
        }
        RasterUbershader* uber = multisampled ? msUbershader.get() : ubershader.get();
        RenderTexture* drawTarget = multisampled ? msTarget.get() : target.get();
        RenderTexture* drawDepth = multisampled ? msDepth.get() : depth.get();

        RenderDescriptorSet* set0 = rasterSet.get();
        set0->setBuffer(rasterSet.FrParams, frameBuffer, sizeof(frame));
        // Element strides of the structured buffers, which have to equal the sizes of the records
        // uploaded: 128 for the parameters, 64 and 52 for the two tile kinds, 20 shared by the
        // render indices and the shader keys.
        const RenderBufferStructuredView params128 = {128, 0}, tiles64 = {64, 0}, tiles52 = {52, 0}, records20 = {20, 0};
        set0->setBuffer(rasterSet.instanceRDPParams, paramsBuffer, sizeof(paramsList), &params128);
        set0->setBuffer(rasterSet.RDPTiles, rdpTileBuffer, sizeof(rdpTiles), &tiles64);
        set0->setBuffer(rasterSet.GPUTiles, gpuTileBuffer, sizeof(gpuTiles), &tiles52);
        set0->setBuffer(rasterSet.instanceRenderIndices, indicesBuffer, sizeof(indices), &records20);
        set0->setBuffer(rasterSet.DynamicRenderParams, keysBuffer, sizeof(keys), &records20);
        constantsSet.get()->setBuffer(constantsSet.FbParams, fbParamsBuffer, sizeof(fbParams));

        commandList->begin();
        RenderTextureBarrier toDraw[] = {{drawTarget, RenderTextureLayout::COLOR_WRITE},
                                         {drawDepth, RenderTextureLayout::DEPTH_WRITE}};
        // Needed on each call: the previous readback or resolve has left the targets in other
        // layouts.
        commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, toDraw, 2);
        commandList->setFramebuffer(multisampled ? msFramebuffer.get() : framebuffer.get());
        // Plants the memory colour that the blender reads and that stays visible where a pixel is
        // discarded or fails the depth test.
        commandList->clearColor(0, {kMemory.r, kMemory.g, kMemory.b, kMemory.a});
        commandList->clearDepth(true, false, c.clearDepth, 0);
        const RenderViewport viewport = {0.0f, 0.0f, float(kSize), float(kSize), 0.0f, 1.0f};
        const RenderRect scissor = {0, 0, int32_t(kSize), int32_t(kSize)};
        commandList->setViewports(&viewport, 1);
        commandList->setScissors(&scissor, 1);
        commandList->setGraphicsPipelineLayout(uber->pipelineLayout.get());
        commandList->setGraphicsPushConstants(0, &raster);
        commandList->setGraphicsDescriptorSet(set0, 0);
        commandList->setGraphicsDescriptorSet(imageSet.get(), 1);
        commandList->setGraphicsDescriptorSet(tmemSet.get(), 2);
        commandList->setGraphicsDescriptorSet(constantsSet.get(), 3);
        const RenderVertexBufferView views[] = {
            {positionBuffer, positionBytes}, {uvBuffer, uvBytes}, {colorBuffer, colorBytes}};
        commandList->setVertexBuffers(0, views, 3, rasterInputSlots);
        commandList->setPipeline(pipeline != nullptr ? pipeline : uber->getPipeline(c.depthTest, false, false));
        commandList->drawInstanced(vertexCount, 1, 0, 0);
        // Draws the two noise passes over the finished quad in the same framebuffer. Their
        // pipelines belong to the one-sample ubershader, so this is for cases with one sample.
        if (noisePasses) {
            commandList->setPipeline(ubershader->ditherNoiseAddPipeline.get());
            commandList->drawInstanced(6, 1, 0, 0);
            commandList->setPipeline(ubershader->ditherNoiseSubPipeline.get());
            commandList->drawInstanced(6, 1, 0, 0);
        }
        if (multisampled) {
            // The four-sample image has to become readable and the one-sample target writable
            // before the resolve pass draws from one into the other.
            RenderTextureBarrier toResolve[] = {{msTarget.get(), RenderTextureLayout::SHADER_READ},
                                                {target.get(), RenderTextureLayout::COLOR_WRITE}};
            commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, toResolve, 2);
            msResolveSet.get()->setTexture(msResolveSet.gInput, msTarget.get(), RenderTextureLayout::SHADER_READ);
            commandList->setFramebuffer(resolveFramebuffer.get());
            const TextureCopyCB constants = {{0.0f, 0.0f}, {1.0f, 1.0f}};
            drawFullScreen(msLibrary->renderTargetResolve, msResolveSet.get(), kSize, kSize, &constants);
        }
        // The readback below needs the finished image, and the buffers of this draw are still in
        // use until here.
        submitAndWait();
        return readTexture<uint32_t>(target.get(), kSize, kSize, RenderFormat::R8G8B8A8_UNORM);
    }

    void expectPixels(const Case& c, const std::vector<uint32_t>& pixels) {
        for (uint32_t y = 0; y < kSize; y++) {
            for (uint32_t x = 0; x < kSize; x++) {
                bool discarded = false;
                Color want = c.expected(x, y, discarded);
                // The flag takes precedence over the returned colour, so a reference may return
                // the shaded value of a dropped pixel.
                if (discarded) {
                    want = kMemory;
                }
                const float wanted[4] = {want.r, want.g, want.b, want.a};
                const uint32_t got = pixels[y * kSize + x];
                for (int ch = 0; ch < 4; ch++) {
                    const int g = int((got >> (ch * 8)) & 0xFF);
                    // The reference is clamped and rounded as an 8-bit target would store it. One
                    // step of tolerance covers the device's own arithmetic and rounding.
                    const int w = int(std::lround(sat(wanted[ch]) * 255.0f));
                    EXPECT_NEAR(g, w, 1) << c.name << ": pixel (" << x << ", " << y << ") channel " << ch;
                }
            }
        }
    }

    // Translates a case into the key that picks the shader's behaviour. The same key serves the
    // ubershader, which reads it from a buffer, and the specialised shaders, which are built from
    // it.
    RenderParams keyOf(const Case& c) {
        RenderParams key;
        combineWords(c.cc0, c.cc1, key.ccL, key.ccH);
        key.omH = (c.cycle << 20) | c.extraOmH;
        // The two blender cycles interleave: P at 30 and 28, A at 26 and 24, M at 22 and 20, B at
        // 18 and 16, first cycle higher. {0, 0, 1, 0} in the first cycle with force blend gives
        // 0x400000 | 0x4000 = 0x404000.
        key.omL = (c.bl1.P << 30) | (c.bl1.A << 26) | (c.bl1.M << 22) | (c.bl1.B << 18) | (c.bl2.P << 28) |
                  (c.bl2.A << 24) | (c.bl2.M << 20) | (c.bl2.B << 16) | (c.force ? (1u << 14) : 0u) |
                  c.alphaCompare | c.extraOmL;
        // Smooth shading is on by default; tests that want the flat-colour modules clear the bit
        // in the finished key.
        key.flags = RenderFlags::smoothShading | c.flags;
        return key;
    }

    std::unique_ptr<ShaderLibrary> library;
    std::unique_ptr<RasterUbershader> ubershader, msUbershader;
    std::unique_ptr<RenderTexture> tmem, tileCopy, target, depth, msTarget, msDepth;
    std::unique_ptr<RenderFramebuffer> framebuffer, msFramebuffer, resolveFramebuffer;
    std::unique_ptr<ShaderLibrary> msLibrary;
    TextureDescriptorSet msResolveSet;
    RasterDescriptorSet rasterSet;
    TextureArrayDescriptorSet imageSet;
    TextureArrayDescriptorSet tmemSet;
    ConstantsTexturesDescriptorSet constantsSet;
    std::vector<std::unique_ptr<RenderBuffer>> buffers;
};

// A one-cycle colour of (A - B) x C + D with alpha (a - b) x c + d.
CombinerCycle cycleOf(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t aa = 7, uint32_t ab = 7,
                      uint32_t ac = 7, uint32_t ad = 6) {
    // Left at their defaults, the alpha arguments make (0 - 0) x 0 + 1, so a case that names
    // colours alone is opaque.
    CombinerCycle cc;
    cc.a = a;
    cc.b = b;
    cc.c = c;
    cc.d = d;
    cc.aa = aa;
    cc.ab = ab;
    cc.ac = ac;
    cc.ad = ad;
    return cc;
}

// One-cycle cases that walk each selector through its values with the other three fixed. Blending
// is left at its defaults, where P passes the combined colour, so a difference points at the
// combiner.
std::vector<Case> combinerCases() {
    std::vector<Case> cases;
    auto add = [&](std::string name, CombinerCycle cc1) {
        Case c;
        c.name = std::move(name);
        c.cc1 = cc1;
        cases.push_back(std::move(c));
    };
    // Each colour input through A (times one from C via prim alpha... times a known C).
    const char* aNames[] = {"A combined", "A texel0", "A texel1", "A prim", "A shade", "A env", "A one", "A noise",
                            "A zero"};
    for (uint32_t a = 0; a <= 8; a++) {
        // The factor of 0.6 keeps the inputs below 1: even A one ends at 0.6 and not at the clamp,
        // where an error could hide.
        add(aNames[a], cycleOf(a, 15, 10, 7));  // (A - 0) x prim alpha + 0
    }
    const char* bNames[] = {"B combined", "B texel0", "B texel1", "B prim", "B shade", "B env", "B key center",
                            "B K4", "B zero"};
    for (uint32_t b = 0; b <= 8; b++) {
        // B is subtracted from one so the result stays positive. K4 for instance gives (1 - 0.392)
        // x 0.3 = 0.182.
        add(bNames[b], cycleOf(6, b, 12, 7));  // (1 - B) x env alpha + 0
    }
    const char* cNames[] = {"C combined",     "C texel0",      "C texel1",      "C prim",        "C shade",
                            "C env",          "C key scale",   "C comb. alpha", "C tex0 alpha",  "C tex1 alpha",
                            "C prim alpha",   "C shade alpha", "C env alpha",   "C LOD fraction", "C prim LOD frac",
                            "C K5",           "C zero"};
    for (uint32_t c = 0; c <= 16; c++) {
        // Prim minus env is 0.7 in red, -0.1 in green and -0.7 in blue, so C is tried with both
        // signs. With K5 (0.2) the result is 0.44, 0.58 and 0.76.
        add(cNames[c], cycleOf(3, 5, c, 4));  // (prim - env) x C + shade
    }
    const char* dNames[] = {"D combined", "D texel0", "D texel1", "D prim", "D shade", "D env", "D one", "D zero"};
    for (uint32_t d = 0; d <= 7; d++) {
        add(dNames[d], cycleOf(15, 15, 31, d));
    }
    const char* alphaNames[] = {"alpha combined", "alpha texel0", "alpha texel1", "alpha prim",
                                "alpha shade",    "alpha env",    "alpha one",    "alpha zero"};
    for (uint32_t v = 0; v <= 7; v++) {
        // Alpha (v - 0.3) x 0.6 + v reaches both clamps: one gives 1.42 and ends at 1, zero gives
        // -0.18 and ends at 0. Shade alpha lies between, at 0.94.
        add(std::string(alphaNames[v]) + " in A, B and D", cycleOf(15, 15, 31, 6, v, 5, 3, v));
        add(std::string(alphaNames[v]) + " in C", cycleOf(15, 15, 31, 6, 6, 7, v, 7));
    }
    return cases;
}

TEST_F(RasterDrawTest, EveryCombinerInputInOneCycle) {
    for (const Case& base : combinerCases()) {
        // The reference stores the address of its case, so it needs a named copy that lives
        // through the draw and the comparison.
        Case c = base;
        c.expected = pointReference(&c);
        expectPixels(c, draw(keyOf(c), c));
    }
}

TEST_F(RasterDrawTest, TwoCyclesAndTheBlender) {
    std::vector<Case> cases;
    {
        Case c;
        c.name = "two cycles: texel0 into the first, the second sees the texels exchanged";
        c.cycle = 1;
        // The first cycle scales both texel 0 and its alpha by prim alpha.
        c.cc0 = cycleOf(1, 15, 10, 7, 1, 7, 3, 7);   // texel0 x prim alpha
        // Selector 1 now reads tile 1. Alpha multiplies by selector 6, which for C is the
        // primitive LOD fraction: the result is the first cycle's alpha x 0.45.
        c.cc1 = cycleOf(1, 0, 12, 0, 0, 7, 6, 7);    // (texel1' - combined) x env alpha + combined
        cases.push_back(c);
    }
    {
        Case c;
        c.name = "force blend: combined over memory by combined alpha";
        // C is zero, so the prim in A drops out and the colour is D, shade, with prim alpha. In
        // red the blend gives 0.3 x 0.6 + 0.2 x 0.4 = 0.26.
        c.cc1 = cycleOf(3, 15, 31, 4, 7, 7, 7, 3);
        c.force = true;
        c.bl1 = {0, 0, 1, 0};
        cases.push_back(c);
    }
    {
        Case c;
        c.name = "no force blend: P memory passes memory through";
        c.cc1 = cycleOf(3, 15, 31, 4, 7, 7, 7, 3);
        // The colour comes out as memory, yet the alpha written is still the combined 0.6, which
        // tells this apart from a draw that did nothing.
        c.bl1 = {1, 0, 0, 0};
        cases.push_back(c);
    }
    {
        Case c;
        c.name = "no force blend: P combined ignores memory";
        c.cc1 = cycleOf(3, 15, 31, 5, 7, 7, 7, 4);
        c.bl1 = {0, 0, 1, 0};
        cases.push_back(c);
    }
    {
        Case c;
        c.name = "force blend additive: colour in x fog alpha + memory x 1";
        c.cc1 = cycleOf(3, 15, 31, 4, 7, 7, 7, 3);
        c.force = true;
        // The weights add up to more than 1 and are not normalised under force blend: red is 0.3 x
        // 0.35 + 0.2 = 0.305.
        c.bl1 = {0, 1, 1, 2};
        cases.push_back(c);
    }
    {
        Case c;
        c.name = "force blend: memory weighted by its alpha (full coverage)";
        c.cc1 = cycleOf(15, 15, 31, 3, 7, 7, 7, 3);
        c.force = true;
        // Memory keeps its full weight here, so red is 0.8 x 0.6 + 0.2 = 0.68; with 1 - A as its
        // weight it would be 0.56.
        c.bl1 = {0, 0, 1, 1};
        cases.push_back(c);
    }
    {
        Case c;
        c.name = "two cycles: fog, then additive over memory";
        c.cycle = 1;
        c.cc0 = cycleOf(15, 15, 31, 3, 7, 7, 7, 3);
        c.cc1 = cycleOf(15, 15, 31, 0, 7, 7, 7, 0);
        c.force = true;
        // Fog by shade alpha first: red 0.9 x 0.7 + 0.8 x 0.3 = 0.87. The second cycle then adds
        // 0.87 x 0.35 to the memory's 0.2, about 0.505.
        c.bl1 = {3, 2, 0, 0};
        c.bl2 = {0, 1, 1, 2};
        cases.push_back(c);
    }
    {
        Case c;
        c.name = "two cycles without force blend: the first cycle divides by A + B";
        c.cycle = 1;
        c.cc0 = cycleOf(15, 15, 31, 3, 7, 7, 7, 3);
        c.cc1 = cycleOf(15, 15, 31, 0, 7, 7, 7, 0);
        // Weights 0.7 and 1 do not add up to 1, so a missing division by 1.7 would show. The
        // second cycle is not computed without force blend and passes this result on.
        c.bl1 = {0, 2, 2, 2};
        c.bl2 = {0, 0, 1, 0};
        cases.push_back(c);
    }
    {
        Case c;
        c.name = "fog: fog colour over combined by shade alpha";
        c.cc1 = cycleOf(15, 15, 31, 1, 7, 7, 7, 6);
        c.force = true;
        c.bl1 = {3, 2, 0, 0};
        cases.push_back(c);
    }
    {
        Case c;
        c.name = "blend colour by fog alpha plus nothing";
        c.cc1 = cycleOf(15, 15, 31, 4, 7, 7, 7, 6);
        c.force = true;
        // B zero removes the second term, leaving blend red 0.25 x 0.35 = 0.0875. The combined
        // colour does not enter, just its alpha is written.
        c.bl1 = {2, 1, 0, 3};
        cases.push_back(c);
    }
    {
        Case c;
        c.name = "two-cycle blend over memory twice (approximation 1)";
        c.cycle = 1;
        c.cc0 = cycleOf(15, 15, 31, 3, 7, 7, 7, 3);
        c.cc1 = cycleOf(15, 15, 31, 0, 7, 7, 7, 0);
        c.force = true;
        // Memory enters twice: red is 0.8 x 0.6 + 0.2 x 0.4 = 0.56 after the first cycle and 0.56
        // x 0.6 + 0.08 = 0.416 after the second.
        c.bl1 = {0, 0, 1, 0};
        c.bl2 = {0, 0, 1, 0};
        // Tells the shader, in the key, how to treat a blend that needs memory in the two cycles.
        // The reference does not look at it and works out the exact equations.
        c.flags = 1u << 5;
        cases.push_back(c);
    }
    {
        Case c;
        c.name = "two-cycle fog then memory blend";
        c.cycle = 1;
        c.cc0 = cycleOf(15, 15, 31, 5, 7, 7, 7, 3);
        c.cc1 = cycleOf(15, 15, 31, 0, 7, 7, 7, 0);
        c.force = true;
        c.bl1 = {3, 2, 0, 0};
        c.bl2 = {0, 0, 1, 0};
        // Value 2 goes with this arrangement, where the first cycle reads no memory and the second
        // does.
        c.flags = 2u << 5;
        cases.push_back(c);
    }
    {
        Case c;
        c.name = "two cycles without force blend: the first cycle's fog only";
        c.cycle = 1;
        c.cc0 = cycleOf(15, 15, 31, 4, 7, 7, 7, 6);
        c.cc1 = cycleOf(15, 15, 31, 0, 7, 7, 7, 0);
        // Fog weights 0.7 and 0.3 add up to 1, so the division changes nothing: red is 0.63 + 0.09
        // = 0.72. The second cycle's memory term must not appear.
        c.bl1 = {3, 2, 0, 0};
        c.bl2 = {0, 0, 1, 0};
        cases.push_back(c);
    }
    for (Case& c : cases) {
        // Assigned here and not while the vector is filled, since `push_back` copies the case and
        // growth moves it, which would leave the stored address dangling.
        c.expected = pointReference(&c);
        expectPixels(c, draw(keyOf(c), c));
    }
}

TEST_F(RasterDrawTest, AlphaCompare) {
    Case threshold;
    threshold.name = "threshold: texel alpha against blend alpha";
    threshold.cc1 = cycleOf(1, 15, 31, 1, 7, 7, 7, 1);
    threshold.alphaCompare = 1;
    threshold.expected = [&threshold](uint32_t x, uint32_t y, bool& discarded) {
        const Color t = texel(0, x, y);
        // Tile 0 alternates between alpha 0 and 1 around the threshold of 0.5, so half of the
        // pixels must keep the memory.
        discarded = t.a < kBlend.a;
        return t;
    };
    expectPixels(threshold, draw(keyOf(threshold), threshold));

    Case dither;
    dither.name = "dither: shade alpha against noise";
    dither.cc1 = cycleOf(15, 15, 31, 4, 7, 7, 7, 4);
    dither.alphaCompare = 3;
    dither.expected = [](uint32_t x, uint32_t y, bool& discarded) {
        // The noise stands where the threshold stood: shade alpha 0.7 drops the pixels whose noise
        // is higher. Salt 1 must match the shader's, and is separate from the combiner's noise.
        discarded = kShade.a < noiseAt(x, y, 1);
        return kShade;
    };
    expectPixels(dither, draw(keyOf(dither), dither));
}

TEST_F(RasterDrawTest, CopyMode) {
    Case copy;
    copy.name = "copy: texel0 point-sampled, blender and combiner ignored";
    copy.cycle = 2;
    // Combiner and blender are set to prim and memory on purpose: either of them showing up in the
    // pixels means copy mode did not bypass it.
    copy.cc1 = cycleOf(3, 15, 31, 3);
    copy.bl1 = {1, 0, 1, 0};
    copy.tileCount = 1;
    copy.expected = [](uint32_t x, uint32_t y, bool&) { return texel(0, x, y); };
    expectPixels(copy, draw(keyOf(copy), copy));

    Case compare = copy;
    compare.name = "copy with alpha compare drops texels without alpha";
    compare.alphaCompare = 1;
    compare.expected = [](uint32_t x, uint32_t y, bool& discarded) {
        const Color t = texel(0, x, y);
        // In copy mode the compare looks for a zero texel alpha and does not use the blend alpha,
        // unlike the one-cycle compare.
        discarded = t.a == 0.0f;
        return t;
    };
    expectPixels(compare, draw(keyOf(compare), compare));
}

TEST_F(RasterDrawTest, TileAddressingAndFiltering) {
    std::vector<Case> cases;
    auto texel0Case = [](std::string name) {
        Case c;
        c.name = std::move(name);
        // Shows texel 0 directly: C is zero and D selects the texel for both colour and alpha.
        c.cc1 = cycleOf(1, 15, 31, 1, 7, 7, 7, 1);
        c.tileCount = 1;
        return c;
    };
    // Coordinates at 1.75 texels per pixel: pixel centres at 0.875, 2.625, 4.375 and 6.125.
    struct Addressing {
        const char* name;
        int32_t mode;
        int32_t mask;
        float shift;
        float origin;
        int expected[4];
    };
    // The centres fall in texels 0, 2, 4 and 6. Wrapping by 4 makes 0, 2, 0, 2; mirroring turns 4
    // into 3 and 6 into 1; clamping stops at 3. In the last row halving gives 0.44, 1.31, 2.19 and
    // 3.06, less one texel of origin, so 0 (clamped), 0, 1 and 2.
    const Addressing addressing[] = {
        {"wrap with a 4-texel mask", 0, 4, 1.0f, 0.0f, {0, 2, 0, 2}},
        {"mirror with a 4-texel mask", 1, 4, 1.0f, 0.0f, {0, 2, 3, 1}},
        {"clamp to the tile's lower-right corner", 2, 0, 1.0f, 0.0f, {0, 2, 3, 3}},
        {"shift by one and a tile origin of one texel", 2, 0, 0.5f, 4.0f, {0, 0, 1, 2}},
    };
    for (const Addressing& a : addressing) {
        Case c = texel0Case(a.name);
        c.uvScale = 1.75f;
        c.tiles = [a](io::RDPTile* t, io::GPUTile*) {
            t->cms = t->cmt = a.mode;
            t->masks = t->maskt = a.mask;
            t->shifts = t->shiftt = a.shift;
            t->uls = t->ult = a.origin;
            // Moves the lower-right corner along with the origin, so the tile stays four texels
            // wide.
            t->lrs = t->lrt = a.origin + 12.0f;
        };
        c.expected = [a](uint32_t x, uint32_t y, bool&) { return texel(0, a.expected[x], a.expected[y]); };
        cases.push_back(c);
    }
    // Texel corners on whole coordinates, 0.7 texels per pixel: fractions away from the
    // three-point filter's diagonal.
    {
        Case c = texel0Case("bilinear");
        // This field turns filtering on. The three-point case below sets the same bits, and
        // `linearFiltering` in the key is what makes this one bilinear.
        c.extraOmH = 2u << 12;
        c.flags = RenderFlags::linearFiltering;
        c.uvScale = 0.7f;
        c.expected = [](uint32_t x, uint32_t y, bool&) { return filtered(x, y, 0.7f, false); };
        cases.push_back(c);
    }
    {
        Case c = texel0Case("three-point");
        c.extraOmH = 2u << 12;
        c.uvScale = 0.7f;
        c.expected = [](uint32_t x, uint32_t y, bool&) { return filtered(x, y, 0.7f, true); };
        cases.push_back(c);
    }
    {
        Case c = texel0Case("8-bit colour index through an RGBA16 palette");
        // Selects the RGBA16 palette. The tile then needs colour-index format with 8-bit texels,
        // but keeps the 8-byte stride the indices were stored with.
        c.extraOmH = 0x8000;
        c.tiles = [](io::RDPTile* t, io::GPUTile*) {
            t->fmt = 2;
            t->siz = 1;
            t->address = int32_t(kIndexAddress);
        };
        c.expected = [](uint32_t x, uint32_t y, bool&) { return rgba16(paletteEntry(indexTexel(x, y))); };
        cases.push_back(c);
    }
    {
        Case c = texel0Case("tile copy at twice the size");
        c.tiles = [](io::RDPTile*, io::GPUTile* g) {
            // Marks the record as a copy held in a texture, so colours come from the image array
            // and the TMEM bytes at the tile's address are not what is expected.
            g->flags = tileCopyFlags(false);
            g->textureIndex = 1;
            g->tcScale[0] = 2.0f;
            g->tcScale[1] = 2.0f;
            g->textureDimensions[0] = 4.0f;
            g->textureDimensions[1] = 4.0f;
            g->textureDimensions[2] = 1.0f;
        };
        // Coordinates are 0.25, 0.75, 1.25 and 1.75: two pixels per tile texel, and the scale of 2
        // takes those to the copy's own pixels.
        c.uvScale = 0.5f;
        c.expected = [](uint32_t x, uint32_t y, bool&) {
            // Texel (x / 2, y / 2) of the copy, read at the centre of its 2 x 2 pixels.
            return Color{float((x / 2) * 0x80) / 255.0f, float((y / 2) * 0x80) / 255.0f, 0x40 / 255.0f, 1.0f};
        };
        cases.push_back(c);
    }
    {
        Case c = texel0Case("tile copy with a texel shift and mask");
        c.tiles = [](io::RDPTile*, io::GPUTile* g) {
            g->flags = tileCopyFlags(true);
            g->textureIndex = 1;
            g->tcScale[0] = 2.0f;
            g->tcScale[1] = 2.0f;
            g->texelShift[0] = 1;
            // Applied after the shift: texel 0 becomes (0 + 1) & ~1 = 0 and texel 1 becomes (1 +
            // 1) & ~1 = 2. T gets the shift without a mask, which tells the two axes and the order
            // of the steps apart.
            g->texelMask[0] = 0xFFFFFFFEu;
            g->texelShift[1] = 1;
            g->textureDimensions[0] = 4.0f;
            g->textureDimensions[1] = 4.0f;
            g->textureDimensions[2] = 1.0f;
        };
        c.uvScale = 0.5f;
        // S: texels 0, 0, 1, 1 move to 0, 0, 2, 2 (pixels 1, 1, 5 and 5, clamped to 3);
        // T: texels move to 1, 1, 2, 2 (pixels 3, 3, 5 and 5, all clamped to 3).
        c.expected = [](uint32_t x, uint32_t, bool&) {
            return Color{float((x / 2) * 0x80) / 255.0f, float(0x80) / 255.0f, 0x40 / 255.0f, 1.0f};
        };
        cases.push_back(c);
    }
    // Only arrays of at most 64 elements are filled completely by `SetUp`. On a longer one slot
    // 1000 could be a real element without a texture, so the case is left out.
    if (RasterUbershader::textureArraySize(device.get()) <= 64) {
        // A slot past a compact array's end reads its last slot (here the tile copy too).
        Case c = texel0Case("tile copy in a slot past the array");
        c.tiles = [](io::RDPTile*, io::GPUTile* g) {
            g->flags = tileCopyFlags(false);
            g->textureIndex = 1000;
            g->tcScale[0] = 2.0f;
            g->tcScale[1] = 2.0f;
            g->textureDimensions[0] = 4.0f;
            g->textureDimensions[1] = 4.0f;
            g->textureDimensions[2] = 1.0f;
        };
        c.uvScale = 0.5f;
        c.expected = [](uint32_t x, uint32_t y, bool&) {
            return Color{float((x / 2) * 0x80) / 255.0f, float((y / 2) * 0x80) / 255.0f, 0x40 / 255.0f, 1.0f};
        };
        cases.push_back(c);
    }
    // Replacement images are addressed as the tile's native sampler says.
    struct Replacement {
        const char* name;
        uint32_t nativeSampler;
        float uvScale;
        uint32_t texels[4];
    };
    const Replacement replacements[] = {
        {"replacement clamped", 9, 1.75f, {0, 2, 3, 3}},
        {"replacement wrapped", 1, 1.75f, {0, 2, 0, 2}},
        {"replacement mirrored", 5, 1.75f, {0, 2, 3, 1}},
    };
    {
        // Bilinear between the image's texel centres, clamped: texels 0 and 1 hold 0, 2 and 3
        // hold 0x80 in red (by column) and green (by row).
        Case c = texel0Case("replacement, bilinear between texel centres");
        c.extraOmH = 2u << 12;
        c.flags = RenderFlags::linearFiltering;
        c.uvScale = 0.7f;
        c.tiles = [](io::RDPTile* t, io::GPUTile* g) {
            // The tile's own clamp fields stay as planted; a replacement follows this value.
            t->nativeSampler = 9;
            g->flags = io::GPUTileFlags::replacement;
            g->textureIndex = 1;
            g->textureDimensions[0] = 4.0f;
            g->textureDimensions[1] = 4.0f;
            g->textureDimensions[2] = 1.0f;
        };
        c.expected = [](uint32_t x, uint32_t y, bool&) {
            auto channel = [](uint32_t pixel) {
                // Unlike `filtered`, half a texel is taken off, because the image is sampled
                // between texel centres. The four pixels land at -0.15, 0.55, 1.25 and 1.95.
                const float centred = (float(pixel) + 0.5f) * 0.7f - 0.5f;
                const float base = std::floor(centred);
                const float f = centred - base;
                // Pixel 0 starts at texel -1 and is clamped to 0. Pixel 2 lies a quarter of the
                // way from texel 1 (0) to texel 2 (0x80) and gives 0.125; pixel 3 gives 0.477.
                auto at = [](float u) { return float((std::clamp(int(u), 0, 3) / 2) * 0x80) / 255.0f; };
                return at(base) * (1.0f - f) + at(base + 1.0f) * f;
            };
            return Color{channel(x), channel(y), 0x40 / 255.0f, 1.0f};
        };
        cases.push_back(c);
    }
    // Wrapped and mirrored from left of the image and from far right of it: a tile origin of
    // 10 texels puts the pixels at -9.125 to -3.875, one of -1,000,003 texels past a million.
    struct FarReplacement {
        const char* name;
        uint32_t nativeSampler;
        bool mirror;
        float origin;  // texels
    };
    const FarReplacement farReplacements[] = {
        {"replacement wrapped left of the image", 1, false, 10.0f},
        {"replacement mirrored left of the image", 5, true, 10.0f},
        {"replacement wrapped a million texels out", 1, false, -1000003.0f},
        {"replacement mirrored a million texels out", 5, true, -1000003.0f},
    };
    for (const FarReplacement& r : farReplacements) {
        Case c = texel0Case(r.name);
        c.uvScale = 1.75f;
        c.tiles = [r](io::RDPTile* t, io::GPUTile* g) {
            t->nativeSampler = r.nativeSampler;
            // From texels to quarter texels. Four times the million is still below 2^24, so the
            // float holds it exactly.
            t->uls = t->ult = r.origin * 4.0f;
            g->flags = io::GPUTileFlags::replacement;
            g->textureIndex = 1;
            g->textureDimensions[0] = 4.0f;
            g->textureDimensions[1] = 4.0f;
            g->textureDimensions[2] = 1.0f;
        };
        c.expected = [r](uint32_t x, uint32_t y, bool&) {
            auto channel = [r](uint32_t pixel) {
                // Worked out in double, so a fraction of a texel survives next to a million. With
                // an origin of 10, pixel 0 is at 0.875 - 10 = -9.125, which floors to -10.
                const int64_t at = int64_t(std::floor(double((float(pixel) + 0.5f) * 1.75f) - double(r.origin)));
                const int64_t period = r.mirror ? 8 : 4;
                // The remainder of a negative number is negative in C++, hence the second step:
                // -10 % 4 is -2 and becomes 2.
                int64_t m = ((at % period) + period) % period;
                // Folds the second half of a mirror period back: for -10 and a period of 8, m is 6
                // and becomes 7 - 6 = 1. With a period of 4 m never reaches this.
                if (m >= 4) m = period - 1 - m;
                return float((m / 2) * 0x80) / 255.0f;
            };
            return Color{channel(x), channel(y), 0x40 / 255.0f, 1.0f};
        };
        cases.push_back(c);
    }
    for (const Replacement& r : replacements) {
        Case c = texel0Case(r.name);
        c.uvScale = r.uvScale;
        c.tiles = [r](io::RDPTile* t, io::GPUTile* g) {
            t->nativeSampler = r.nativeSampler;
            g->flags = io::GPUTileFlags::replacement;
            g->textureIndex = 1;
            g->textureDimensions[0] = 4.0f;
            g->textureDimensions[1] = 4.0f;
            g->textureDimensions[2] = 1.0f;
        };
        c.expected = [r](uint32_t x, uint32_t y, bool&) {
            // Halving the image texel gives its 2 x 2 block: texels 0 and 1 are dark, 2 and 3 hold
            // 0x80.
            return Color{float((r.texels[x] / 2) * 0x80) / 255.0f, float((r.texels[y] / 2) * 0x80) / 255.0f,
                         0x40 / 255.0f, 1.0f};
        };
        cases.push_back(c);
    }
    for (Case& c : cases) {
        // These cases already carry their own reference, since `pointInputs` does not cover scaled
        // coordinates or altered tiles.
        expectPixels(c, draw(keyOf(c), c));
    }
}

// G_ZS_PRIM: the primitive depth stands for the vertices' depth in the depth test. The quad
// lies behind the depth drawn so far (0.4) but its primitive depth is in front, and the
// other way round.
TEST_F(RasterDrawTest, PrimitiveDepthIsTheDepthSource) {
    Case c;
    c.cc1 = cycleOf(15, 15, 31, 3, 7, 7, 7, 3);
    c.extraOmL = (1u << 2) | (1u << 4);  // z source primitive, z compare
    c.depthTest = true;
    // The depth already present. Nearer means smaller here, and both vertex and primitive depth
    // are placed on opposite sides of it.
    c.clearDepth = 0.4f;
    struct Row {
        const char* name;
        float vertexZ;
        float primDepth;
        bool drawn;
    };
    const Row rows[] = {{"behind, primitive depth in front", 0.6f, 0.3f, true},
                        {"in front, primitive depth behind", 0.2f, 0.5f, false}};
    for (const Row& row : rows) {
        c.name = row.name;
        c.vertexZ = row.vertexZ;
        c.primDepth = row.primDepth;
        // A copy for the lambda, which then does not depend on the loop's row.
        const bool drawn = row.drawn;
        c.expected = [drawn](uint32_t, uint32_t, bool& discarded) {
            discarded = !drawn;
            return kPrim;
        };
        expectPixels(c, draw(keyOf(c), c));
    }
    // Without G_ZS_PRIM the vertices' depth decides.
    c.extraOmL = 1u << 4;
    c.name = "pixel depth";
    c.vertexZ = 0.6f;
    // The primitive depth would pass and the vertices' 0.6 does not, so the expected outcome is
    // the opposite of the first row with the same depths.
    c.primDepth = 0.3f;
    c.expected = [](uint32_t, uint32_t, bool& discarded) {
        discarded = true;
        return kPrim;
    };
    expectPixels(c, draw(keyOf(c), c));
}

// Chroma key (other mode high bit 8) around the colour of texel (1, 1) of tile 0 in red and
// green, a wider window in blue: texel channels one step of the tile away from the centre
// keep 0.465, two steps none; blue keeps 0.42 to 1 (see `chromaKey` for the equation).
Case chromaKeyCase(std::string name) {
    Case c;
    c.name = std::move(name);
    c.cc1 = cycleOf(1, 6, 6, 7);  // (texel0 - key centre) x key scale + 0
    c.extraOmH = 1u << 8;
    // The widened channels of texel (1, 1): 9 becomes 74, 10 becomes 82 and 6 becomes 49.
    c.keyCenter = {74 / 255.0f, 82 / 255.0f, 49 / 255.0f, 0.0f};
    // One tile step in red is 66/255, which this scale turns into 1.035 of the 1/255 steps a width
    // is measured in.
    c.keyScale = {4 / 255.0f, 4 / 255.0f, 2 / 255.0f, 0.0f};
    // Widths of 1.5, 1.5 and about 1.2. The largest blue distance, 99/255, scales to 0.78 and
    // leaves 0.42, so blue alone never drops a pixel.
    c.keyWidth = {384 / 256.0f, 384 / 256.0f, 307 / 256.0f, 0.0f};
    c.tileCount = 1;
    return c;
}

TEST_F(RasterDrawTest, ChromaKey) {
    std::vector<Case> cases;
    {
        Case c = chromaKeyCase("one cycle: texel0 over memory by its key");
        c.force = true;
        // Blends by the key: at texel (2, 1) red limits it to 0.465, so a little under half of the
        // texel lies over the memory.
        c.bl1 = {0, 0, 1, 0};
        cases.push_back(c);
    }
    {
        Case c = chromaKeyCase("widths past every distance key nothing away");
        // A width near 16 against a largest distance of about 2.07 clamps each key to 1.
        c.keyWidth = {4095 / 256.0f, 4095 / 256.0f, 4095 / 256.0f, 0.0f};
        c.force = true;
        c.bl1 = {0, 0, 1, 0};
        c.expected = [](uint32_t x, uint32_t y, bool&) {
            Color t = texel(0, x, y);
            t.a = 1.0f;  // the key's alpha, not the texel's
            return t;
        };
        cases.push_back(c);
    }
    {
        // The first cycle passes texel0 on through D; the second keys the combined colour.
        Case c = chromaKeyCase("two cycles: the second cycle keys");
        c.cycle = 1;
        c.cc0 = cycleOf(15, 15, 31, 1, 7, 7, 7, 1);
        // Reads the combined colour as A in place of the texel, since after the exchange selector
        // 1 would be tile 1.
        c.cc1 = cycleOf(0, 6, 6, 7);
        c.force = true;
        c.bl1 = {0, 0, 1, 0};
        // Weight 0 on P and 1 on the incoming colour: the second blender cycle hands the first
        // one's result on unchanged.
        c.bl2 = {0, 3, 0, 2};
        cases.push_back(c);
    }
    {
        Case c = chromaKeyCase("alpha compare drops what the key takes below the blend alpha");
        // Keys of 0.465 and 0 both lie below 0.5, so texel (1, 1), whose key is 1, is the one that
        // stays.
        c.alphaCompare = 1;
        cases.push_back(c);
    }
    for (Case& c : cases) {
        // Keeps a reference that a case brought along; the others are given the general one once
        // the vector no longer changes.
        if (!c.expected) {
            c.expected = pointReference(&c);
        }
        expectPixels(c, draw(keyOf(c), c));
    }
    // The same combiner without the key draws its clamped sum.
    Case plain = chromaKeyCase("key off");
    // Without the bit the sum itself is the colour and alpha is the combiner's 1. The sum is at
    // most about two steps above black, far from the texel that the keyed draw shows.
    plain.extraOmH = 0;
    plain.expected = pointReference(&plain);
    expectPixels(plain, draw(keyOf(plain), plain));
}

// Coverage at triangle edges, on four samples at the standard positions: a triangle whose
// edges leave the pixels of the 4 x 4 target with 0 to 4 samples covered, none closer than
// 0.09 pixels to an edge.
const std::vector<std::array<float, 2>> kEdgeTriangle = {{0.22f, 0.47f}, {3.54f, 0.53f}, {0.22f, 3.9f}};
// Sample offsets from a pixel's upper-left corner, in pixels: the standard four-sample pattern.
// The coverage model is valid only for a device that uses these positions.
constexpr float kStandardPositions4[4][2] = {{0.375f, 0.125f}, {0.875f, 0.375f}, {0.125f, 0.625f}, {0.625f, 0.875f}};

// Counts the samples strictly inside the triangle. Accepting all-positive or all-negative signs
// makes it independent of winding. A sample exactly on an edge would count as outside without
// regard to the fill rule, so the triangle must keep clear of the samples.
uint32_t coveredSamples(uint32_t x, uint32_t y) {
    const auto& t = kEdgeTriangle;
    auto side = [](const std::array<float, 2>& a, const std::array<float, 2>& b, float px, float py) {
        return (b[0] - a[0]) * (py - a[1]) - (b[1] - a[1]) * (px - a[0]);
    };
    uint32_t n = 0;
    for (const auto& p : kStandardPositions4) {
        const float px = float(x) + p[0], py = float(y) + p[1];
        const float e0 = side(t[0], t[1], px, py), e1 = side(t[1], t[2], px, py), e2 = side(t[2], t[0], px, py);
        n += ((e0 > 0 && e1 > 0 && e2 > 0) || (e0 < 0 && e1 < 0 && e2 < 0)) ? 1 : 0;
    }
    return n;
}

// Each sample is stored in 8 bits before the average is taken, so the reference rounds there as
// well; otherwise the two roundings could add up past the tolerance.
float quantised(float v) { return std::round(sat(v) * 255.0f) / 255.0f; }

// The resolved pixel: the covered samples hold what the case shades at the pixel's coverage
// (or the memory where it is discarded), the others keep the memory; the device averages.
std::function<Color(uint32_t, uint32_t, bool&)> resolvedReference(const Case* c) {
    return [c](uint32_t x, uint32_t y, bool&) {
        const uint32_t n = coveredSamples(x, y);
        bool dropped = false;
        // One shading result stands for all covered samples, with alpha taking n / 4 where the
        // mode asks for it. The first pixel has one sample: prim red 0.8 x 0.25 + 0.2 x 0.75 =
        // 0.35, averaged with three memory samples to 0.2375.
        Color sample = shadePixel(*c, pointInputs(x, y), dropped, float(n) / 4.0f);
        // Folded in here rather than reported through the flag, as `expectPixels` would otherwise
        // replace the whole pixel; with no sample covered the sum is plain memory too.
        if (dropped) {
            sample = kMemory;
        }
        const Color q = {quantised(sample.r), quantised(sample.g), quantised(sample.b), quantised(sample.a)};
        return (q * float(n) + kMemory * float(4 - n)) * 0.25f;
    };
}

TEST_F(RasterDrawTest, CoverageAtTriangleEdges) {
    // Counts the model should give, row by row. Checking them first, before the skip, keeps a
    // mistake in the triangle from passing for a shader error, and covers each count from 0 to 4.
    const std::vector<uint32_t> fourSamples = {1, 2, 2, 1, 3, 4, 2, 0, 3, 2, 0, 0, 1, 0, 0, 0};
    for (uint32_t i = 0; i < 16; i++) {
        ASSERT_EQ(coveredSamples(i % 4, i / 4), fourSamples[i]) << "the model's own triangle, pixel " << i;
    }
    // Both targets need four samples, so support for just one of the two formats is not enough.
    if ((device->getSampleCountsSupported(RenderFormat::R8G8B8A8_UNORM) & RenderSampleCount::COUNT_4) == 0 ||
        (device->getSampleCountsSupported(RenderFormat::D32_FLOAT) & RenderSampleCount::COUNT_4) == 0) {
        GTEST_SKIP() << "the device draws no four-sample targets";
    }
    auto edgeCase = [](std::string name, uint32_t omL) {
        Case c;
        c.name = std::move(name);
        c.cc1 = cycleOf(15, 15, 31, 3, 7, 7, 7, 3);  // prim colour and alpha
        c.extraOmL = omL;
        c.samples = 4;
        c.triangle = kEdgeTriangle;
        c.flags = 2u << 30;  // four samples
        return c;
    };
    std::vector<Case> cases;
    {
        Case c = edgeCase("coverage as alpha, colour in over memory by it", 1u << 13);
        // Coverage then acts twice: as the blend weight within the shading and again as the number
        // of samples written.
        c.force = true;
        c.bl1 = {0, 0, 1, 0};
        cases.push_back(c);
    }
    {
        Case c = edgeCase("coverage times alpha as alpha", (1u << 12) | (1u << 13));
        c.force = true;
        c.bl1 = {0, 0, 1, 0};
        cases.push_back(c);
    }
    {
        Case c = edgeCase("alpha compare drops edges covered below the blend alpha", 1u << 13);
        // One sample gives 0.25 and is dropped; two give exactly 0.5 and stay, as the comparison
        // is strict.
        c.alphaCompare = 1;
        cases.push_back(c);
    }
    {
        // Neither coverage bit is set, so alpha is 0.6 whatever the sample count, and coverage
        // shows in the resolve alone.
        Case c = edgeCase("coverage unread: the alpha is the combiner's", 0);
        c.force = true;
        c.bl1 = {0, 0, 1, 0};
        cases.push_back(c);
    }
    for (Case& c : cases) {
        c.expected = resolvedReference(&c);
        expectPixels(c, draw(keyOf(c), c));
    }

    // The specialised multisampled modules read the coverage as the ubershader does.
    const RasterShaderBlobs& blobs = rasterShaderBlobs();
    const bool compact = !device->getCapabilities().descriptorIndexing;
    // The module set has to fit the device: without descriptor indexing the compact variants are
    // used.
    const RasterShaderBlob* slots = compact ? blobs.specializationModulesCompact : blobs.specializationModules;
    ShaderSpecializer modules[kSpecializerSlotCount];
    // Fills the slots that the keys below call for and leaves the rest unparsed. A new case whose
    // key needs another slot has to add it here.
    for (uint32_t slot : {0u, 1u, 3u, 9u}) {
        ASSERT_TRUE(modules[slot].parse(slots[slot].data, slots[slot].size));
    }
    Multisampling four;
    four.sampleCount = 4;
    for (size_t i = 0; i < cases.size(); i++) {
        const Case& c = cases[i];
        RenderParams key = keyOf(c);
        // Alternating by index runs the flat-colour modules as well. The expected pixels do not
        // change, since all vertices share one colour.
        if (i % 2 == 1) {
            key.flags &= ~uint32_t(RenderFlags::smoothShading);
        }
        // Borrows the layout of the four-sample ubershader, which `draw` binds its descriptor sets
        // with. It exists by now because the draws above created it.
        RasterShader shader(device.get(), key, msUbershader->pipelineLayout.get(), RenderShaderFormat::SPIRV, four,
                            nullptr, modules);
        ASSERT_NE(shader.pipeline, nullptr) << c.name;
        expectPixels(c, draw(key, c, shader.pipeline.get()));
    }
}

TEST_F(RasterDrawTest, LevelOfDetailFraction) {
    Case c;
    c.name = "LOD fraction at 1.5 texels per pixel";
    // (1 - 0) x LOD fraction, so the fraction itself becomes the grey value.
    c.cc1 = cycleOf(6, 15, 13, 7, 7, 7, 7, 6);
    // Turns level of detail on. At 1.5 texels per pixel the draw lies between the levels for 1 and
    // 2 texels, halfway, hence 0.5.
    c.extraOmH = 1u << 16;
    c.uvScale = 1.5f;
    c.flags = RenderFlags::scaleLOD;
    c.expected = [](uint32_t, uint32_t, bool&) { return Color{0.5f, 0.5f, 0.5f, 1.0f}; };
    expectPixels(c, draw(keyOf(c), c));
}

TEST_F(RasterDrawTest, HighlightAndUbershaderMark) {
    Case highlight;
    highlight.name = "highlight colour over the pixel by its alpha";
    highlight.cc1 = cycleOf(15, 15, 31, 3, 7, 7, 7, 6);
    // Bytes are red, green, blue and alpha from the top, so 0x80 is the weight of a pure green.
    highlight.highlight = 0x00FF0080u;  // green at half
    highlight.expected = [](uint32_t, uint32_t, bool&) {
        const float h = 128.0f / 255.0f;
        // Green comes to 0.4 x 0.498 + 0.502 = 0.70, while red and blue shrink to about half.
        // Alpha stays the combiner's 1 and is not mixed.
        return Color{kPrim.r * (1 - h), kPrim.g * (1 - h) + h, kPrim.b * (1 - h), 1.0f};
    };
    expectPixels(highlight, draw(keyOf(highlight), highlight));

    Case mark = highlight;
    mark.name = "draws of the ubershader marked magenta";
    // Switched off again, as the mark is to be seen without the highlight it was copied with.
    mark.highlight = 0;
    mark.viewUbershaders = 1;
    mark.expected = [](uint32_t, uint32_t, bool&) {
        // Half magenta over prim: red (0.8 + 1) / 2 = 0.9, green 0.2, blue 0.6.
        return Color{(kPrim.r + 1) * 0.5f, kPrim.g * 0.5f, (kPrim.b + 1) * 0.5f, 1.0f};
    };
    expectPixels(mark, draw(keyOf(mark), mark));
}

TEST_F(RasterDrawTest, EveryUbershaderPipelineDraws) {
    Case c;
    c.name = "prim colour";
    c.cc1 = cycleOf(15, 15, 31, 3, 7, 7, 7, 3);
    c.expected = pointReference(&c);
    for (uint32_t i = 0; i < RasterUbershader::kPipelineCount; i++) {
        // Passing the pipeline directly bypasses the choice by `depthTest`. The quad at 0.5 lies
        // in front of the cleared depth of 1, so pipelines that test depth draw it too.
        const std::vector<uint32_t> pixels = draw(keyOf(c), c, ubershader->pipelines[i].get());
        // Pipelines with bit 2 of their index set blend alpha additively: 0.6 + 1.0 clamps to 255.
        // The ordinary reference expects 0.6 there, so these are checked on alpha alone.
        if ((i & 4) != 0) {
            // Coverage wrap adds the alpha up: prim alpha over the cleared 1.0 saturates.
            for (uint32_t p : pixels) {
                EXPECT_EQ(p >> 24, 255u) << "pipeline " << i;
            }
            continue;
        }
        expectPixels(c, pixels);
    }
}

TEST_F(RasterDrawTest, DitherNoiseAtStrengthZeroChangesNothing) {
    Case c;
    c.name = "prim colour with noise passes";
    c.cc1 = cycleOf(15, 15, 31, 3, 7, 7, 7, 3);
    c.expected = pointReference(&c);
    const std::vector<uint32_t> plain = draw(keyOf(c), c);
    // Compared exactly, without the usual tolerance: adding and subtracting noise of strength 0
    // must not move a single bit.
    EXPECT_EQ(draw(keyOf(c), c, nullptr, 0.0f, true), plain);
    // At full strength the pair moves pixels both ways, alpha stays.
    const std::vector<uint32_t> noisy = draw(keyOf(c), c, nullptr, 1.0f, true);
    // Shows that the passes do run; without this the test above would also hold if they drew
    // nothing.
    EXPECT_NE(noisy, plain);
    for (size_t i = 0; i < noisy.size(); i++) {
        EXPECT_EQ(noisy[i] >> 24, plain[i] >> 24);
    }
}

TEST_F(RasterDrawTest, SpecialisedShadersDrawLikeTheUbershader) {
    // The specialisation modules as the cache parses them for this device.
    const RasterShaderBlobs& blobs = rasterShaderBlobs();
    const bool compact = !device->getCapabilities().descriptorIndexing;
    const RasterShaderBlob* slots = compact ? blobs.specializationModulesCompact : blobs.specializationModules;
    ShaderSpecializer modules[kSpecializerSlotCount];
    for (uint32_t slot : {0u, 1u, 2u, 3u, 8u, 9u}) {
        ASSERT_TRUE(modules[slot].parse(slots[slot].data, slots[slot].size));
    }

    std::vector<Case> cases;
    const std::vector<Case> combiner = combinerCases();
    // Every seventh case, which still touches each group of selectors while keeping the number of
    // pipelines to build small.
    for (size_t i = 0; i < combiner.size(); i += 7) {
        cases.push_back(combiner[i]);
    }
    {
        Case c;
        c.name = "two cycles with a two-cycle memory blend";
        c.cycle = 1;
        c.cc0 = cycleOf(1, 15, 10, 7, 1, 7, 3, 7);
        c.cc1 = cycleOf(1, 0, 12, 0, 0, 7, 6, 7);
        c.force = true;
        c.bl1 = {0, 0, 1, 0};
        c.bl2 = {0, 0, 1, 0};
        c.flags = 1u << 5;
        cases.push_back(c);
    }
    {
        Case c;
        c.name = "flat shading, fog, bilinear";
        c.cc1 = cycleOf(1, 15, 4, 7, 1, 7, 4, 7);
        c.force = true;
        c.bl1 = {3, 2, 0, 0};
        c.extraOmH = 2u << 12;
        c.flags = RenderFlags::linearFiltering;
        c.uvScale = 0.7f;
        cases.push_back(c);
    }
    {
        Case c;
        c.name = "alpha compare with three-point filtering";
        c.cc1 = cycleOf(1, 15, 31, 1, 7, 7, 7, 1);
        c.alphaCompare = 1;
        c.extraOmH = 2u << 12;
        c.uvScale = 0.7f;
        cases.push_back(c);
    }
    {
        Case c;
        c.name = "copy";
        c.cycle = 2;
        c.tileCount = 1;
        cases.push_back(c);
    }
    {
        Case c;
        c.name = "palette";
        c.cc1 = cycleOf(1, 15, 31, 1, 7, 7, 7, 1);
        c.extraOmH = 0x8000;
        c.tileCount = 1;
        c.tiles = [](io::RDPTile* t, io::GPUTile*) {
            t->fmt = 2;
            t->siz = 1;
            t->address = int32_t(kIndexAddress);
        };
        cases.push_back(c);
    }
    // The blender modes, held against the RDP's sums as well (`modelled`).
    std::vector<bool> modelled(cases.size(), false);
    // From here on `cases` and `modelled` grow in step, one `push_back` each. Index i of one
    // belongs to index i of the other, so a case added without its flag would shift the rest.
    const struct {
        const char* name;
        BlenderCycle blender;
    } blenders[] = {
        {"additive: colour in x fog alpha + memory", {0, 1, 1, 2}},
        {"translucent: colour in x alpha + memory x (1 - alpha)", {0, 0, 1, 0}},
        {"fog over colour in by shade alpha", {3, 2, 0, 0}},
        {"memory weighted by memory alpha", {0, 0, 1, 1}},
    };
    for (const auto& b : blenders) {
        Case c;
        c.name = b.name;
        c.cc1 = cycleOf(1, 15, 4, 7, 1, 7, 4, 7);  // texel0 x shade
        c.force = true;
        c.bl1 = b.blender;
        c.extraOmH = 3u << 6;  // RGB dither off
        cases.push_back(c);
        modelled.push_back(true);
    }
    // Every texture format read from the same TMEM bytes, and the addressing modes.
    const struct {
        const char* name;
        int32_t fmt, siz;
        uint32_t tlut;
    } formats[] = {{"RGBA32", 0, 3, 0},   {"IA16", 3, 2, 0}, {"IA8", 3, 1, 0}, {"IA4", 3, 0, 0},
                   {"I8", 4, 1, 0},       {"I4", 4, 0, 0},   {"CI4 through IA16", 2, 0, 0xC000},
                   {"CI8 through RGBA16", 2, 1, 0x8000}};
    for (const auto& f : formats) {
        Case c;
        c.name = f.name;
        c.cc1 = cycleOf(1, 15, 31, 1, 7, 7, 7, 1);
        c.extraOmH = f.tlut;
        c.tileCount = 1;
        const int32_t fmt = f.fmt, siz = f.siz;
        c.tiles = [fmt, siz](io::RDPTile* t, io::GPUTile*) {
            t->fmt = fmt;
            t->siz = siz;
        };
        cases.push_back(c);
        modelled.push_back(false);
    }
    const struct {
        const char* name;
        int32_t mode, mask;
    } addressing[] = {{"wrap", 0, 4}, {"mirror", 1, 4}, {"clamp", 2, 0}};
    for (const auto& a : addressing) {
        Case c;
        c.name = a.name;
        c.cc1 = cycleOf(1, 15, 31, 1, 7, 7, 7, 1);
        c.tileCount = 1;
        c.uvScale = 1.75f;
        // Taken by value into the lambda, which runs later, inside `draw`.
        const int32_t mode = a.mode, mask = a.mask;
        c.tiles = [mode, mask](io::RDPTile* t, io::GPUTile*) {
            t->cms = t->cmt = mode;
            t->masks = t->maskt = mask;
        };
        cases.push_back(c);
        modelled.push_back(false);
    }
    {
        Case c;
        c.name = "dithered alpha compare, dither off";
        c.cc1 = cycleOf(15, 15, 31, 4, 7, 7, 7, 4);
        // Not modelled, because `shadePixel` knows the threshold compare and not the dithered one.
        c.alphaCompare = 3;
        c.extraOmH = 3u << 6;
        cases.push_back(c);
        modelled.push_back(false);
    }
    {
        Case c;
        c.name = "primitive depth";
        c.cc1 = cycleOf(15, 15, 31, 3, 7, 7, 7, 3);
        c.extraOmL = (1u << 2) | (1u << 4);
        c.depthTest = true;
        c.clearDepth = 0.4f;
        // The vertices' 0.6 would fail against 0.4 and the primitive's 0.3 passes, so a
        // specialised shader that lost the depth source would leave the memory and differ.
        c.vertexZ = 0.6f;
        c.primDepth = 0.3f;
        cases.push_back(c);
        modelled.push_back(false);
    }
    {
        Case c;
        c.name = "coverage times alpha as alpha, one sample: the pixel's whole coverage";
        c.cc1 = cycleOf(15, 15, 31, 3, 7, 7, 7, 3);
        // One covered sample is a coverage of 1, so alpha must stay the combiner's 0.6, and not
        // become 0.
        c.extraOmL = (1u << 12) | (1u << 13);
        c.force = true;
        c.bl1 = {0, 0, 1, 0};
        cases.push_back(c);
        modelled.push_back(true);
    }
    {
        Case c;
        c.name = "coverage as alpha, one sample: a drawn pixel is covered";
        c.cc1 = cycleOf(15, 15, 31, 3, 7, 7, 7, 3);
        // Alpha becomes 1 in place of prim's 0.6, so the colour fully replaces the memory.
        c.extraOmL = 1u << 13;
        c.force = true;
        c.bl1 = {0, 0, 1, 0};
        cases.push_back(c);
        modelled.push_back(true);
    }
    {
        Case c = chromaKeyCase("chroma key, translucent");
        c.force = true;
        c.bl1 = {0, 0, 1, 0};
        cases.push_back(c);
        modelled.push_back(true);
    }
    {
        Case c = chromaKeyCase("chroma key in two cycles with alpha compare");
        c.cycle = 1;
        c.cc0 = cycleOf(15, 15, 31, 1, 7, 7, 7, 1);
        c.cc1 = cycleOf(0, 6, 6, 7);
        c.alphaCompare = 1;
        cases.push_back(c);
        modelled.push_back(true);
    }
    // The draw's records as the vertex stage hands them to the pixel stage: tile copies and
    // replacement images, the second tile through its own record when the key says the
    // combiner reads it (from the buffers when it does not), the highlight colour; with level
    // of detail each pixel reads its tiles from the buffers.
    const auto textured = [&](const char* name, const std::function<void(Case&)>& change) {
        // Starts from a plain texel 0 draw and lets `change` adjust it, selectors included. These
        // are recorded as not modelled, since `pointInputs` describes neither their tiles nor
        // their scales.
        Case c;
        c.name = name;
        c.cc1 = cycleOf(1, 15, 31, 1, 7, 7, 7, 1);
        c.tileCount = 1;
        change(c);
        cases.push_back(c);
        modelled.push_back(false);
    };
    textured("tile copy with a texel shift and mask", [](Case& c) {
        c.uvScale = 0.5f;
        c.tiles = [](io::RDPTile*, io::GPUTile* g) {
            g->flags = tileCopyFlags(true);
            g->textureIndex = 1;
            g->tcScale[0] = g->tcScale[1] = 2.0f;
            g->texelShift[0] = g->texelShift[1] = 1;
            g->texelMask[0] = 0xFFFFFFFEu;
            g->textureDimensions[0] = g->textureDimensions[1] = 4.0f;
            g->textureDimensions[2] = 1.0f;
        };
    });
    textured("replacement mirrored, bilinear", [](Case& c) {
        c.extraOmH = 2u << 12;
        c.flags = RenderFlags::linearFiltering;
        c.uvScale = 1.75f;
        c.tiles = [](io::RDPTile* t, io::GPUTile* g) {
            t->nativeSampler = 5;
            g->flags = io::GPUTileFlags::replacement;
            g->textureIndex = 1;
            g->textureDimensions[0] = g->textureDimensions[1] = 4.0f;
            g->textureDimensions[2] = 1.0f;
        };
    });
    // The same draw under two keys, with and without the bit that declares texel 1 used. Both
    // paths to the second tile have to give what the ubershader gives for that key.
    for (const uint32_t second : {uint32_t(RenderFlags::usesTexture1), 0u}) {
        textured(second != 0 ? "texel 1 times texel 0, the second tile handed over"
                             : "texel 1 times texel 0, the second tile from the buffers",
                 [second](Case& c) {
                     c.cc1 = cycleOf(2, 15, 1, 7, 7, 7, 7, 1);
                     c.tileCount = 2;
                     c.flags = RenderFlags::usesTexture0 | second;
                     c.uvScale = 1.75f;
                     c.tiles = [](io::RDPTile* t, io::GPUTile*) {
                         t->cms = t->cmt = 0;
                         t->masks = t->maskt = 4;
                     };
                 });
    }
    textured("level of detail between two tiles", [](Case& c) {
        // (texel 1 - texel 0) x LOD fraction + texel 0, a mix of the two tiles that goes wrong if
        // either tile or the fraction is read wrongly.
        c.cc1 = cycleOf(2, 1, 13, 1, 7, 7, 7, 1);
        c.tileCount = 2;
        c.extraOmH = 1u << 16;
        c.flags = RenderFlags::usesTexture0 | RenderFlags::usesTexture1 | RenderFlags::scaleLOD;
        c.uvScale = 1.5f;
    });
    textured("highlight colour", [](Case& c) { c.highlight = 0x00FF0080u; });
    for (size_t i = 0; i < cases.size(); i++) {
        // A copy, so that the reference assigned below points at a case that stays in place for
        // this round.
        Case c = cases[i];
        RenderParams key = keyOf(c);
        if (i % 2 == 1) {
            // Done on the key used for both draws, so the ubershader is compared under the same
            // shading mode.
            key.flags &= ~uint32_t(RenderFlags::smoothShading);  // the flat-colour modules
        }
        RasterShader shader(device.get(), key, ubershader->pipelineLayout.get(), RenderShaderFormat::SPIRV,
                            Multisampling(), nullptr, modules);
        ASSERT_NE(shader.pipeline, nullptr) << c.name;
        const std::vector<uint32_t> specialised = draw(key, c, shader.pipeline.get());
        // Same key and same data, so the specialisation is the sole difference, and the comparison
        // is exact and not within a step.
        const std::vector<uint32_t> uber = draw(key, c);
        EXPECT_EQ(specialised, uber) << c.name;
        // Equality alone would miss an error that both shaders share; where the CPU model applies,
        // the pixels are held against it as well.
        if (modelled[i]) {
            c.expected = pointReference(&c);
            expectPixels(c, specialised);
        }
    }
}

}  // namespace
