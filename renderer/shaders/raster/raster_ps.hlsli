// The raster pixel function: the RDP's texture units, its two-cycle colour combiner, alpha
// compare and its blender, for one draw key. Every branch depends on the key, the draw's
// constants or the pixel; no loop, so a key fixed at build time folds the code away.
//
// The blender is carried as a linear form in the framebuffer colour: a value is K + m x MEM,
// and the pixel leaves as the colour K with 1 - m in the alpha of the second target, which
// the pipeline's dual-source blending (source x 1 + destination x (1 - second alpha)) turns
// back into K + m x MEM for any memory weight m up to 1.

#ifndef RASTER_PS_HLSLI
#define RASTER_PS_HLSLI

#include "raster_common.hlsli"
#include "raster_flags.hlsli"

// Coverage.

// The share of the pixel the primitive covers, which the entry point sets before it shades:
// on a multisampled target the share of the samples it covers, so at a triangle's edges a
// part; with one sample a pixel is drawn only when covered, and then wholly.
static float gPixelCoverage = 1.0;

// The draw's indices, its RDP constants and its first tiles' records as the vertex stage
// handed them over (flat), which the entry point sets before it shades.
static uint4 gDrawIndices;  // instance, first tile, tile count, highlight colour
static float4 gFlatParams[FLAT_PARAM_FLOATS];
static uint gFlatConvertK45;
static int4 gFlatTileInts[2 * FLAT_TILE_INTS];
static uint4 gFlatTileUints[2 * FLAT_TILE_UINTS];
static float4 gFlatTileFloats[2 * FLAT_TILE_FLOATS];

// What the vertex stage's `drawRecordsVS` handed over, kept for the shading below.
void takeDrawRecordsPS(uint4 indices, float4 params[FLAT_PARAM_FLOATS], uint convertK45,
                       int4 ints[2 * FLAT_TILE_INTS], uint4 uints[2 * FLAT_TILE_UINTS],
                       float4 floats[2 * FLAT_TILE_FLOATS]) {
    gDrawIndices = indices;
    gFlatParams = params;
    gFlatConvertK45 = convertK45;
    gFlatTileInts = ints;
    gFlatTileUints = uints;
    gFlatTileFloats = floats;
}

// The share of the target's samples (the key's sample count) set in a coverage mask.
float maskCoverage(uint mask, RenderFlags flags) {
    const uint count = 1u << sampleCountLog2(flags);
    return float(countbits(mask & ((1u << count) - 1u))) / float(count);
}

// Texture memory.

// A texture slot held inside the array: the renderer gives every draw indices inside it
// (past a compact array's size, in arrays of the draw's texture group), and an index past
// its end would read the last slot rather than past the array.
uint textureSlot(uint index) {
    return min(index, uint(TEXTURE_ARRAY_SIZE - 1));
}

uint tmemByte(uint textureIndex, uint address) {
    return gTMEM[textureSlot(textureIndex)].Load(int2(int(address & 0xFFFu), 0)) & 0xFFu;
}

// Remainders by a value of the draw. A software driver runs an integer division lane by
// lane, and for every pixel whichever branch the pixel takes: the quotient is estimated in
// floats, the remainder that leaves is small enough for a second, exact estimate, and one
// step either way settles it: exact for any 32-bit dividend and any divisor from 1 to 2^22.

// q mod d.
uint remainderOf(uint q, uint d) {
    const float fd = float(d);
    const uint e = uint(min(floor(float(q) / fd), 4294967040.0));
    const int r1 = int(q - e * d);
    const int e2 = int(floor(float(r1) / fd));
    int r = r1 - e2 * int(d);
    r = (r < 0) ? (r + int(d)) : r;
    r = (r >= int(d)) ? (r - int(d)) : r;
    return uint(r);
}

// c mod d, from 0 to d - 1 also for a negative c.
int floorModulo(int c, int d) {
    const float fd = float(d);
    const int e = int(clamp(floor(float(c) / fd), -2147483520.0, 2147483520.0));
    const int r1 = c - e * d;
    const int e2 = int(floor(float(r1) / fd));
    int r = r1 - e2 * d;
    r = (r < 0) ? (r + d) : r;
    r = (r >= d) ? (r - d) : r;
    return r;
}

// The TMEM address of byte `o` + `j` (j up to 3) of a tile's texels in half `half`, where
// `inRow` is o's offset in its row; odd rows hold their 32-bit words swapped in pairs.
uint tmemAddress(RDPTile tile, uint o, uint j, uint inRow, uint half, bool swapWords, uint mask) {
    const uint q = o + j;
    uint a = uint(tile.address) + q;
    if (swapWords) {
        // q's offset in its row: o's moved on by j, wrapped as often as a row of 1 byte needs.
        const uint stride = uint(tile.stride);
        uint r = inRow + j;
        r = (r >= stride) ? (r - stride) : r;
        r = (r >= stride) ? (r - stride) : r;
        r = (r >= stride) ? (r - stride) : r;
        a = uint(tile.address) + (q - r) + (((r / 4u) ^ 1u) * 4u) + (q & 3u);
    }
    return ((a & mask) | half) & 0xFFFu;
}

uint4 unpackRGBA16(uint v) {
    const uint r = (v >> 11) & 31u;
    const uint g = (v >> 6) & 31u;
    const uint b = (v >> 1) & 31u;
    return uint4((r << 3) | (r >> 2), (g << 3) | (g >> 2), (b << 3) | (b >> 2), ((v & 1u) != 0) ? 255u : 0u);
}

uint4 unpackIA16(uint v) {
    const uint i = (v >> 8) & 0xFFu;
    return uint4(i, i, i, v & 0xFFu);
}

// Texel (x, y) of a tile decoded from the raw TMEM bytes of texture `textureIndex`. Every
// texel reads two pairs of bytes: its first two, then its palette entry through a TLUT or
// else its third and fourth (a 32-bit RGBA texel's from the high half).
float4 decodeTMEMTexel(RDPTile tile, uint textureIndex, uint x, uint y, uint tlut) {
    const bool oddRow = (y & 1u) != 0;
    const bool oddColumn = (x & 1u) != 0;
    const bool rgba32 = (tile.fmt == 0) && (tile.siz == 3);
    const bool usesTLUT = tlut > 0;
    const uint siz = uint(tile.siz);
    const uint fmt = uint(tile.fmt);
    const uint addressSiz = rgba32 ? 2u : siz;
    const uint mask = (rgba32 || usesTLUT) ? 0x7FFu : 0xFFFu;
    const uint o = y * uint(tile.stride) + ((x << addressSiz) >> 1);
    const bool swapWords = oddRow && (tile.stride > 0);
    const uint inRow = swapWords ? remainderOf(o, uint(tile.stride)) : 0u;
    const uint b0 = tmemByte(textureIndex, tmemAddress(tile, o, 0u, inRow, 0u, swapWords, mask));
    const uint b1 = tmemByte(textureIndex, tmemAddress(tile, o, 1u, inRow, 0u, swapWords, mask));
    const uint nibble = (b0 >> (oddColumn ? 0u : 4u)) & 0xFu;
    const uint p = (siz == 0) ? (0x800u + uint(tile.palette) * 128u + nibble * 8u) : (0x800u + b0 * 8u);
    const uint j2 = rgba32 ? 0u : 2u;
    const uint h2 = rgba32 ? 0x800u : 0u;
    const uint a2 = usesTLUT ? p : tmemAddress(tile, o, j2, inRow, h2, swapWords, mask);
    const uint a3 = usesTLUT ? (p + 1u) : tmemAddress(tile, o, j2 + 1u, inRow, h2, swapWords, mask);
    const uint b2 = tmemByte(textureIndex, a2);
    const uint b3 = tmemByte(textureIndex, a3);
    uint4 c = uint4(0u, 0u, 0u, 255u);
    if (usesTLUT) {
        const uint entry = (b2 << 8) | b3;
        if (tlut == 0x8000u) {
            c = unpackRGBA16(entry);
        } else if (tlut == 0xC000u) {
            c = unpackIA16(entry);
        }
    } else {
        if (siz == 3) {
            if (fmt == 0) {
                c = uint4(b0, b1, b2, b3);
            } else if ((fmt == 2) || (fmt == 3) || (fmt == 4)) {
                c = oddColumn ? uint4(b0, b1, b0, b1) : uint4(b2, b3, b2, b3);
            }
        } else if (siz == 2) {
            if (fmt == 0) {
                c = unpackRGBA16(b0 * 256u + b1);
            } else if (fmt == 3) {
                c = unpackIA16(b0 * 256u + b1);
            } else if ((fmt == 2) || (fmt == 4)) {
                c = uint4(b0, b1, b0, b1);
            }
        } else if (siz == 1) {
            if (fmt == 3) {
                const uint i = (b0 >> 4) * 17u;
                c = uint4(i, i, i, (b0 & 0xFu) * 17u);
            } else if ((fmt == 0) || (fmt == 2) || (fmt == 4)) {
                c = uint4(b0, b0, b0, b0);
            }
        } else if (siz == 0) {
            if (fmt == 2) {
                const uint v = uint(tile.palette) * 16u + nibble;
                c = uint4(v, v, v, v);
            } else if (fmt == 3) {
                const uint k = nibble & 0xEu;
                const uint i = (k << 4) | (k << 1) | (k >> 2);
                c = uint4(i, i, i, ((nibble & 1u) != 0) ? 255u : 0u);
            } else if ((fmt == 0) || (fmt == 4)) {
                const uint n = nibble * 17u;
                c = uint4(n, n, n, n);
            }
        }
    }
    return float4(c) / 255.0;
}

// One texel coordinate through the tile's clamp, mirror and mask.
int tileCoordinate(int c, int mode, int maskWidth, int clampMax) {
    if ((mode & 2) != 0) {
        c = clamp(c, 0, max(clampMax, 0));
    }
    if (maskWidth > 0) {
        if (((mode & 1) != 0) && ((c & maskWidth) != 0)) {
            c = ~c;
        }
        c = c & (maskWidth - 1);
    }
    return c;
}

// A coordinate of a replacement image of `size` texels under one of the tile's address
// modes: 0 wrap, 1 mirror, 2 clamp.
int replacementCoordinate(int c, uint mode, int size) {
    if (mode == 2u) {
        return clamp(c, 0, size - 1);
    }
    const int period = (mode == 1u) ? (size * 2) : size;
    const int m = floorModulo(c, period);
    return (m < size) ? m : (period - 1 - m);
}

// Texel `c` of a tile: from the replacement image under the tile's native address modes,
// else through the tile's clamp, mirror and mask from a tile copy or from the raw TMEM
// bytes. Both images are read with one fetch from the slot.
float4 tileTexel(RDPTile tile, GPUTile gpuTile, int2 c, bool replacement, uint2 modes, int2 size, uint tlut) {
    const int s = tileCoordinate(c.x, tile.cms, tile.masks, int(floor((tile.lrs - tile.uls) * 0.25)));
    const int t = tileCoordinate(c.y, tile.cmt, tile.maskt, int(floor((tile.lrt - tile.ult) * 0.25)));
    const bool tileCopy = (gpuTile.flags & GPUTILE_TILE_COPY) != 0;
    int2 p;
    if (replacement) {
        p = int2(replacementCoordinate(c.x, modes.x, size.x), replacementCoordinate(c.y, modes.y, size.y));
    } else {
        const uint2 moved = (uint2(s, t) + uint2(gpuTile.texelShiftS, gpuTile.texelShiftT)) &
                            uint2(gpuTile.texelMaskS, gpuTile.texelMaskT);
        const int2 limit = int2(int(gpuTile.textureWidth) - 1, int(gpuTile.textureHeight) - 1);
        p = clamp(int2((float2(moved) + 0.5) * float2(gpuTile.tcScaleS, gpuTile.tcScaleT)), int2(0, 0),
                  max(limit, int2(0, 0)));
    }
    const float4 image = gTextures[textureSlot(gpuTile.textureIndex)].Load(int3(p, 0));
    if (replacement || tileCopy) {
        return image;
    }
    return decodeTMEMTexel(tile, gpuTile.textureIndex, uint(s), uint(t), tlut);
}

static const uint FILTER_POINT = 0;
static const uint FILTER_BILINEAR = 1;
static const uint FILTER_THREE_POINT = 2;

// Loops over texture taps and tiles. A driver compiles every texture fetch of a shader once
// for each slot of the array it indexes, so the ubershader keeps its loops (trip counts the
// draw decides) and holds one copy of each fetch; specialised modules are unrolled when
// they are built, so theirs run a fixed count with a guard the key folds away. The
// ubershader's loops test their count (at least 1) after each pass: a software driver runs
// a loop's body until no lane is left in it, so a test before the body costs one more pass
// with every lane done.
#ifdef SPECIALIZED_KEY
#define RASTER_LOOP_BEGIN(i, count, maxCount) [unroll] for (uint i = 0u; i < (maxCount); i++) { if (i < (count)) {
#define RASTER_LOOP_END(i, count) } }
#else
#define RASTER_LOOP_BEGIN(i, count, maxCount) { uint i = 0u; [loop] do {
#define RASTER_LOOP_END(i, count) i++; } while (i < (count)); }
#endif

// The texel of a tile at texture coordinate `st` (texels), filtered. Texel
// corners lie on whole coordinates, as on the RDP. A replacement image is addressed the way
// the tile's exact clamp box allows (its native sampler: 1 + 3 x S mode + T mode; 0 wraps),
// nearest or bilinear between texel centres.
float4 sampleTile(RDPTile tile, GPUTile gpuTile, float2 st, uint filterMode, uint tlut) {
    const float2 rel = st * float2(tile.shifts, tile.shiftt) - float2(tile.uls, tile.ult) * 0.25;
    // A tile copy's flags carry the replacement bit too (bits 0-2 are 7 XOR its palette
    // flag), so the copy is told apart first.
    const bool replacement = ((gpuTile.flags & GPUTILE_TILE_COPY) == 0) && ((gpuTile.flags & GPUTILE_REPLACEMENT) != 0);
    float2 coordinate = rel;
    uint2 modes = uint2(0u, 0u);
    int2 size = int2(1, 1);
    if (replacement) {
        const float2 shift = ((gpuTile.flags & GPUTILE_SHIFT_HALF) != 0) ? float2(0.5, 0.5) : float2(0.0, 0.0);
        const float2 pos = (rel + shift) * float2(gpuTile.tcScaleS, gpuTile.tcScaleT);
        const uint native = (tile.nativeSampler > 0u) ? min(tile.nativeSampler - 1u, 8u) : 0u;
        modes = uint2(native / 3u, native % 3u);
        size = max(int2(int(gpuTile.textureWidth), int(gpuTile.textureHeight)), int2(1, 1));
        coordinate = (filterMode != FILTER_POINT) ? (pos - 0.5) : pos;
    }
    const float2 base = floor(coordinate);
    const int2 i = int2(base);
    const float2 f = coordinate - base;

    // Taps in the order (0, 0), (1, 0), (0, 1), (1, 1); a point sample takes the first.
    float4 t00 = float4(0.0, 0.0, 0.0, 0.0);
    float4 t10 = t00;
    float4 t01 = t00;
    float4 t11 = t00;
    const uint tapCount = (filterMode == FILTER_POINT) ? 1u : 4u;
    RASTER_LOOP_BEGIN(k, tapCount, 4u)
        const int2 c = i + int2(int(k & 1u), int(k >> 1));
        const float4 texel = tileTexel(tile, gpuTile, c, replacement, modes, size, tlut);
        if (k == 0u) {
            t00 = texel;
        } else if (k == 1u) {
            t10 = texel;
        } else if (k == 2u) {
            t01 = texel;
        } else {
            t11 = texel;
        }
    RASTER_LOOP_END(k, tapCount)
    if (filterMode == FILTER_POINT) {
        return t00;
    }
    if (replacement || (filterMode == FILTER_BILINEAR)) {
        return lerp(lerp(t00, t10, f.x), lerp(t01, t11, f.x), f.y);
    }
    if ((f.x + f.y) < 1.0) {
        return t00 + f.x * (t10 - t00) + f.y * (t01 - t00);
    }
    return t11 + (1.0 - f.x) * (t01 - t11) + (1.0 - f.y) * (t10 - t11);
}

// The combiner.

struct CombinerInputs {
    float4 combined;
    float4 texel0;
    float4 texel1;
    float4 prim;
    float4 shade;
    float4 env;
    float3 keyCenter;
    float3 keyScale;
    float noise;
    float lodFraction;
    float primLODFraction;
    float k4;
    float k5;
};

float3 colorInputA(uint v, CombinerInputs i) {
    if (v == 0) return i.combined.rgb;
    if (v == 1) return i.texel0.rgb;
    if (v == 2) return i.texel1.rgb;
    if (v == 3) return i.prim.rgb;
    if (v == 4) return i.shade.rgb;
    if (v == 5) return i.env.rgb;
    if (v == 6) return float3(1.0, 1.0, 1.0);
    if (v == 7) return float3(i.noise, i.noise, i.noise);
    return float3(0.0, 0.0, 0.0);
}

float3 colorInputB(uint v, CombinerInputs i) {
    if (v == 0) return i.combined.rgb;
    if (v == 1) return i.texel0.rgb;
    if (v == 2) return i.texel1.rgb;
    if (v == 3) return i.prim.rgb;
    if (v == 4) return i.shade.rgb;
    if (v == 5) return i.env.rgb;
    if (v == 6) return i.keyCenter;
    if (v == 7) return float3(i.k4, i.k4, i.k4);
    return float3(0.0, 0.0, 0.0);
}

float3 colorInputC(uint v, CombinerInputs i) {
    if (v == 0) return i.combined.rgb;
    if (v == 1) return i.texel0.rgb;
    if (v == 2) return i.texel1.rgb;
    if (v == 3) return i.prim.rgb;
    if (v == 4) return i.shade.rgb;
    if (v == 5) return i.env.rgb;
    if (v == 6) return i.keyScale;
    if (v == 7) return i.combined.aaa;
    if (v == 8) return i.texel0.aaa;
    if (v == 9) return i.texel1.aaa;
    if (v == 10) return i.prim.aaa;
    if (v == 11) return i.shade.aaa;
    if (v == 12) return i.env.aaa;
    if (v == 13) return float3(i.lodFraction, i.lodFraction, i.lodFraction);
    if (v == 14) return float3(i.primLODFraction, i.primLODFraction, i.primLODFraction);
    if (v == 15) return float3(i.k5, i.k5, i.k5);
    return float3(0.0, 0.0, 0.0);
}

float3 colorInputD(uint v, CombinerInputs i) {
    if (v == 0) return i.combined.rgb;
    if (v == 1) return i.texel0.rgb;
    if (v == 2) return i.texel1.rgb;
    if (v == 3) return i.prim.rgb;
    if (v == 4) return i.shade.rgb;
    if (v == 5) return i.env.rgb;
    if (v == 6) return float3(1.0, 1.0, 1.0);
    return float3(0.0, 0.0, 0.0);
}

// Alpha inputs A, B and D.
float alphaInput(uint v, CombinerInputs i) {
    if (v == 0) return i.combined.a;
    if (v == 1) return i.texel0.a;
    if (v == 2) return i.texel1.a;
    if (v == 3) return i.prim.a;
    if (v == 4) return i.shade.a;
    if (v == 5) return i.env.a;
    if (v == 6) return 1.0;
    return 0.0;
}

float alphaInputC(uint v, CombinerInputs i) {
    if (v == 0) return i.lodFraction;
    if (v == 6) return i.primLODFraction;
    return alphaInput(v, i);
}

// The input selectors of cycle `cycle` (0 or 1) of the combine words: colour A, B, C, D and
// alpha A, B, C, D.
struct CombinerFields {
    uint a, b, c, d, aa, ab, ac, ad;
};

CombinerFields combinerFields(RenderParams rp, uint cycle) {
    CombinerFields f;
    if (cycle == 0) {
        f.a = bitField(KEY_CCL(rp), 20, 4);
        f.b = bitField(KEY_CCH(rp), 28, 4);
        f.c = bitField(KEY_CCL(rp), 15, 5);
        f.d = bitField(KEY_CCH(rp), 15, 3);
        f.aa = bitField(KEY_CCL(rp), 12, 3);
        f.ab = bitField(KEY_CCH(rp), 12, 3);
        f.ac = bitField(KEY_CCL(rp), 9, 3);
        f.ad = bitField(KEY_CCH(rp), 9, 3);
    } else {
        f.a = bitField(KEY_CCL(rp), 5, 4);
        f.b = bitField(KEY_CCH(rp), 24, 4);
        f.c = bitField(KEY_CCL(rp), 0, 5);
        f.d = bitField(KEY_CCH(rp), 6, 3);
        f.aa = bitField(KEY_CCH(rp), 21, 3);
        f.ab = bitField(KEY_CCH(rp), 3, 3);
        f.ac = bitField(KEY_CCH(rp), 18, 3);
        f.ad = bitField(KEY_CCH(rp), 0, 3);
    }
    return f;
}

// The texel inputs one cycle reads: bit 0 its first texel input (colour 1, C 8, alpha 1),
// bit 1 its second (colour 2, C 9, alpha 2).
uint cycleTexelInputs(CombinerFields f) {
    const bool first = (f.a == 1) || (f.b == 1) || (f.c == 1) || (f.c == 8) || (f.d == 1) || (f.aa == 1) ||
                       (f.ab == 1) || (f.ac == 1) || (f.ad == 1);
    const bool second = (f.a == 2) || (f.b == 2) || (f.c == 2) || (f.c == 9) || (f.d == 2) || (f.aa == 2) ||
                        (f.ab == 2) || (f.ac == 2) || (f.ad == 2);
    return (first ? 1u : 0u) | (second ? 2u : 0u);
}

// The texels a pixel's combiner reads (bit 0 texel 0, bit 1 texel 1): one-cycle mode runs the
// second cycle's fields; in two-cycle mode the second cycle sees the texels exchanged. Copy
// mode reads texel 0 alone.
uint texelsRead(RenderParams rp, uint cycle) {
    if (cycle == CYCLE_COPY) {
        return 1u;
    }
    const uint last = cycleTexelInputs(combinerFields(rp, 1));
    if (cycle != CYCLE_2) {
        return last;
    }
    return cycleTexelInputs(combinerFields(rp, 0)) | ((last & 1u) << 1) | ((last >> 1) & 1u);
}

// One combiner cycle with the fields of cycle `cycle` (0 or 1) of the combine words.
// `colorSum` receives the colour before it is clamped and `colorA` the colour of input A:
// what the chroma key reads.
float4 combineCycle(RenderParams rp, uint cycle, CombinerInputs i, out float3 colorSum, out float3 colorA) {
    const CombinerFields f = combinerFields(rp, cycle);
    const uint a = f.a, b = f.b, c = f.c, d = f.d, aa = f.aa, ab = f.ab, ac = f.ac, ad = f.ad;
    colorA = colorInputA(a, i);
    colorSum = (colorA - colorInputB(b, i)) * colorInputC(c, i) + colorInputD(d, i);
    const float alpha = (alphaInput(aa, i) - alphaInput(ab, i)) * alphaInputC(ac, i) + alphaInput(ad, i);
    return saturate(float4(colorSum, alpha));
}

// The blender.

struct BlendValue {
    float3 K;  // constant part
    float m;   // weight of the framebuffer colour
};

BlendValue blendValue(float3 K, float m) {
    BlendValue v;
    v.K = K;
    v.m = m;
    return v;
}

// Input P or M: 0 the cycle's first input (the combiner's colour, or the first cycle's
// result), 1 the framebuffer, 2 the blend colour, 3 the fog colour.
BlendValue blendColorInput(uint v, BlendValue first, RDPParams p) {
    if (v == 1) return blendValue(float3(0.0, 0.0, 0.0), 1.0);
    if (v == 2) return blendValue(p.blendColor.rgb, 0.0);
    if (v == 3) return blendValue(p.fogColor.rgb, 0.0);
    return first;
}

// Input A: combiner alpha, fog alpha, shade alpha, zero.
float blendAlphaInput(uint v, float combinedAlpha, float shadeAlpha, RDPParams p) {
    if (v == 0) return combinedAlpha;
    if (v == 1) return p.fogColor.a;
    if (v == 2) return shadeAlpha;
    return 0.0;
}

// Input B: one minus A, the framebuffer's coverage (taken as full), one, zero.
float blendAlphaInputB(uint v, float a) {
    if (v == 0) return 1.0 - a;
    if (v == 3) return 0.0;
    return 1.0;
}

// Blender cycle `cycle` (0: other-mode low bits 30-31, 26-27, 22-23, 18-19; 1: bits 28-29,
// 24-25, 20-21, 16-17). `computed` false passes input P through, as the RDP does for
// covered pixels without force blend. A computed cycle sums P x A + M x B under force
// blend; without it the RDP divides the sum by A + B.
BlendValue blendCycle(RenderParams rp, uint cycle, bool computed, bool force, BlendValue first, float combinedAlpha,
                      float shadeAlpha, RDPParams p) {
    const uint shift = (cycle == 0) ? 2u : 0u;
    const uint P = bitField(KEY_OML(rp), 28 + shift, 2);
    const uint A = bitField(KEY_OML(rp), 24 + shift, 2);
    const uint M = bitField(KEY_OML(rp), 20 + shift, 2);
    const uint B = bitField(KEY_OML(rp), 16 + shift, 2);
    const BlendValue vp = blendColorInput(P, first, p);
    if (!computed) {
        return vp;
    }
    const BlendValue vm = blendColorInput(M, first, p);
    const float a = blendAlphaInput(A, combinedAlpha, shadeAlpha, p);
    const float b = blendAlphaInputB(B, a);
    BlendValue r = blendValue(vp.K * a + vm.K * b, vp.m * a + vm.m * b);
    if (!force) {
        const float sum = a + b;
        const float scale = (sum > 0.0) ? (1.0 / sum) : 0.0;
        r.K *= scale;
        r.m *= scale;
    }
    // A value that does not read the framebuffer is clamped like the RDP's. One that does
    // is kept exact when the frame state picked an approximation for the draw, else its
    // parts are clamped one by one.
    if ((r.m == 0.0) || (blenderApproximation(KEY_FLAGS(rp)) == 0)) {
        r.K = saturate(r.K);
        r.m = saturate(r.m);
    }
    return r;
}

// The pixel.

// Returns false for a pixel that is discarded. `isUbershader` marks the pixel when the
// frame asks to see the draws the ubershader made.
bool RasterPS(const RenderParams rp, float4 vertexPosition, float2 vertexUV, float4 vertexSmoothColor,
              float4 vertexFlatColor, bool isUbershader, out float4 resultColor, out float4 resultAlpha) {
    RenderIndices indices;
    indices.instanceIndex = gDrawIndices.x;
    indices.faceIndicesStart = 0u;
    indices.rdpTileIndex = gDrawIndices.y;
    indices.rdpTileCount = gDrawIndices.z;
    indices.highlightColor = gDrawIndices.w;
    const RDPParams p = flatRDPParams(gFlatParams, gFlatConvertK45);
    const uint cycle = cycleType(KEY_OMH(rp));
    const uint tlut = tlutMode(KEY_OMH(rp));
    const uint2 pixel = uint2(vertexPosition.xy);

    uint filterMode = FILTER_POINT;
    uint level = 0;
    float lodFraction = 0.0;
    if (cycle != CYCLE_COPY) {
        if (bilinearFilter(KEY_OMH(rp))) {
            filterMode = ((KEY_FLAGS(rp) & RENDER_FLAG_LINEAR_FILTERING) != 0) ? FILTER_BILINEAR : FILTER_THREE_POINT;
        }

        // Texture level of detail.
        if (textureLOD(KEY_OMH(rp)) && (indices.rdpTileCount > 0)) {
            const float2 dx = ddx(vertexUV);
            const float2 dy = ddy(vertexUV);
            float lod = max(max(abs(dx.x), abs(dx.y)), max(abs(dy.x), abs(dy.y)));
            if ((KEY_FLAGS(rp) & RENDER_FLAG_SCALE_LOD) == 0) {
                lod *= max(FbParams.resolutionScale.y, 1.0);
            }
            lod = max(lod, p.primLOD.y);
            const bool magnify = lod < 1.0;
            const uint maxLevel = indices.rdpTileCount - 1;
            const float levelFloat = magnify ? 0.0 : floor(log2(lod));
            const bool distant = levelFloat >= float(maxLevel);
            level = distant ? maxLevel : uint(levelFloat);
            if (distant) {
                lodFraction = 1.0;
            } else if (magnify) {
                lodFraction = (textureSharpen(KEY_OMH(rp)) || textureDetail(KEY_OMH(rp))) ? lod : 0.0;
            } else {
                lodFraction = lod / exp2(levelFloat) - 1.0;
            }
        }
    }

    // The texels: copy mode reads its first tile, the other modes the tiles of this level
    // and the next.
    float4 texel0 = float4(0.0, 0.0, 0.0, 0.0);
    float4 texel1 = float4(0.0, 0.0, 0.0, 0.0);
    // Only the tiles up to the last texel the combiner reads are sampled.
    const uint texels = texelsRead(rp, cycle);
    const uint tileCount = ((texels & 2u) != 0) ? 2u : (((texels & 1u) != 0) ? 1u : 0u);
    if ((indices.rdpTileCount > 0) && (tileCount > 0)) {
        const uint last = indices.rdpTileCount - 1;
        RASTER_LOOP_BEGIN(k, tileCount, 2u)
            const uint tileIndex = indices.rdpTileIndex + min(level + k, last);
            RDPTile tile;
            GPUTile gpuTile;
            if (flatTileRecords(k, KEY_OMH(rp), KEY_FLAGS(rp))) {
                const uint i = k * FLAT_TILE_INTS;
                const uint u = k * FLAT_TILE_UINTS;
                const uint f = k * FLAT_TILE_FLOATS;
                tile = flatRDPTile(gFlatTileInts[i], gFlatTileInts[i + 1u], gFlatTileInts[i + 2u], gFlatTileUints[u],
                                   gFlatTileFloats[f], gFlatTileFloats[f + 1u]);
                gpuTile = flatGPUTile(gFlatTileUints[u], gFlatTileUints[u + 1u], gFlatTileFloats[f + 1u],
                                      gFlatTileFloats[f + 2u]);
            } else {
                tile = RDPTiles[tileIndex];
                gpuTile = GPUTiles[tileIndex];
            }
            const float4 texel = sampleTile(tile, gpuTile, vertexUV, filterMode, tlut);
            if (k == 0u) {
                texel0 = texel;
            } else {
                texel1 = texel;
            }
        RASTER_LOOP_END(k, tileCount)
    }

    float4 color;
    float weight = 1.0;
    if (cycle == CYCLE_COPY) {
        color = texel0;
        if ((alphaCompare(KEY_OML(rp)) != 0) && (color.a < (0.5 / 255.0))) {
            resultColor = color;
            resultAlpha = float4(0.0, 0.0, 0.0, 1.0);
            return false;
        }
    } else {
        CombinerInputs inputs;
        inputs.combined = float4(0.0, 0.0, 0.0, 0.0);
        inputs.texel0 = texel0;
        inputs.texel1 = texel1;
        inputs.prim = p.primColor;
        inputs.shade = ((KEY_FLAGS(rp) & RENDER_FLAG_SMOOTH_SHADING) != 0) ? vertexSmoothColor : vertexFlatColor;
        inputs.env = p.envColor;
        inputs.keyCenter = float3(p.keyCenterR, p.keyCenterG, p.keyCenterB);
        inputs.keyScale = float3(p.keyScaleR, p.keyScaleG, p.keyScaleB);
        inputs.noise = pixelNoise(pixel, FrParams.frameCount, 0u);
        inputs.lodFraction = lodFraction;
        inputs.primLODFraction = p.primLOD.x;
        inputs.k4 = float(convertFactor(p.convertK45, false)) / 255.0;
        inputs.k5 = float(convertFactor(p.convertK45, true)) / 255.0;

        // One-cycle mode runs the second cycle's fields; two-cycle mode runs both, the
        // second seeing the two texels exchanged.
        float4 combined = float4(0.0, 0.0, 0.0, 0.0);
        float3 colorSum = float3(0.0, 0.0, 0.0);
        float3 colorA = float3(0.0, 0.0, 0.0);
        const uint cycleCount = (cycle == CYCLE_2) ? 2u : 1u;
        RASTER_LOOP_BEGIN(k, cycleCount, 2u)
            const uint combinerCycle = k + 2u - cycleCount;
            combined = combineCycle(rp, combinerCycle, inputs, colorSum, colorA);
            if (combinerCycle == 0u) {
                inputs.combined = combined;
                const float4 firstTexel = inputs.texel0;
                inputs.texel0 = inputs.texel1;
                inputs.texel1 = firstTexel;
            }
        RASTER_LOOP_END(k, cycleCount)

        // Chroma key: the last cycle's sum is the distance from the key centre times the key
        // scale, (A - centre) x scale + D. Each channel keys by its width less that distance
        // in colour steps (255 across the range), between 0 and 1; the pixel leaves with the
        // colour of input A and the smallest of the three as its alpha.
        if (combinerKey(KEY_OMH(rp))) {
            const float3 width = float3(p.keyWidthR, p.keyWidthG, p.keyWidthB);
            const float3 key = saturate(width - abs(colorSum) * 255.0);
            combined = float4(saturate(colorA), min(key.r, min(key.g, key.b)));
        }

        // Coverage as alpha (other mode low bit 13): the pixel's coverage, times its alpha
        // with bit 12, stands for the alpha that alpha compare and the blender see.
        if (alphaCoverageSelect(KEY_OML(rp))) {
            combined.a = coverageTimesAlpha(KEY_OML(rp)) ? (gPixelCoverage * combined.a) : gPixelCoverage;
        }

        // Alpha compare against the blend alpha, or against noise when dithered.
        const uint compare = alphaCompare(KEY_OML(rp));
        if (compare != 0) {
            const float threshold = (compare == 3) ? pixelNoise(pixel, FrParams.frameCount, 1u) : p.blendColor.a;
            if (combined.a < threshold) {
                resultColor = combined;
                resultAlpha = float4(0.0, 0.0, 0.0, 1.0);
                return false;
            }
        }

        const bool force = forceBlend(KEY_OML(rp));
        const BlendValue source = blendValue(combined.rgb, 0.0);
        // Two-cycle mode blends its first cycle as if forced.
        BlendValue blended = source;
        RASTER_LOOP_BEGIN(k, cycleCount, 2u)
            const bool firstOfTwo = (cycleCount == 2u) && (k == 0u);
            blended = blendCycle(rp, k, firstOfTwo || force, force, blended, combined.a, inputs.shade.a, p);
        RASTER_LOOP_END(k, cycleCount)
        weight = saturate(1.0 - blended.m);
        color = float4(saturate(blended.K), combined.a);
    }

    // Both marks cover the blended result: the constant part moves towards the mark's colour
    // and the framebuffer's weight shrinks by the same amount.
    if (indices.highlightColor != 0) {
        const uint h = indices.highlightColor;
        const float4 highlight = float4((h >> 24) & 0xFFu, (h >> 16) & 0xFFu, (h >> 8) & 0xFFu, h & 0xFFu) / 255.0;
        color.rgb = lerp(color.rgb, highlight.rgb, highlight.a);
        weight = lerp(weight, 1.0, highlight.a);
    }
    if (isUbershader && (FrParams.viewUbershaders != 0)) {
        color.rgb = lerp(color.rgb, float3(1.0, 0.0, 1.0), 0.5);
        weight = lerp(weight, 1.0, 0.5);
    }

    resultColor = color;
    resultAlpha = float4(0.0, 0.0, 0.0, weight);
    return true;
}

#endif
