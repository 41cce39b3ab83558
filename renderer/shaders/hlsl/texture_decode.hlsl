// Decodes the raw TMEM bytes of a texture (one R8_UINT texel per byte) into RGBA8 through
// the tile it was loaded with: texel format and size, TMEM address, row stride, palette and
// the draw's TLUT mode.

struct TextureDecodeCB {
    uint2 Resolution;
    uint fmt;
    uint siz;
    uint address;  // bytes
    uint stride;   // bytes per texel row
    uint tlut;     // 0 none, 0x8000 RGBA16 palette, 0xC000 IA16 palette
    uint palette;
};

[[vk::push_constant]] ConstantBuffer<TextureDecodeCB> gConstants;
Texture1D<uint> TMEM : register(t1);
RWTexture2D<float4> RGBA32 : register(u2);

uint tmemByte(uint address) {
    return TMEM.Load(int2(int(address), 0)) & 0xFF;
}

// The TMEM address of byte `q` of the texture in half `half`. Odd rows hold their 32-bit
// words swapped in pairs. A stride of 0 reads every row as the first one.
uint tmemAddress(uint q, uint half, bool oddRow, uint mask) {
    uint a = gConstants.address + q;
    if (oddRow && (gConstants.stride > 0)) {
        const uint rowStart = (q / gConstants.stride) * gConstants.stride;
        a = gConstants.address + rowStart + ((((q - rowStart) / 4) ^ 1) * 4) + (q & 3);
    }
    return ((a & mask) | half) & 0xFFF;
}

uint4 rgba16(uint v) {
    const uint r = (v >> 11) & 31;
    const uint g = (v >> 6) & 31;
    const uint b = (v >> 1) & 31;
    return uint4((r << 3) | (r >> 2), (g << 3) | (g >> 2), (b << 3) | (b >> 2), ((v & 1) != 0) ? 255 : 0);
}

uint4 ia16(uint v) {
    const uint i = (v >> 8) & 0xFF;
    return uint4(i, i, i, v & 0xFF);
}

[numthreads(8, 8, 1)]
void CSMain(uint3 id : SV_DispatchThreadID) {
    const uint x = id.x;
    const uint y = id.y;
    if ((x >= gConstants.Resolution.x) || (y >= gConstants.Resolution.y)) {
        return;
    }
    const bool oddRow = ((y & 1) != 0) && (gConstants.stride > 0);
    const bool oddColumn = (x & 1) != 0;
    const bool isRGBA32 = (gConstants.fmt == 0) && (gConstants.siz == 3);
    const bool usesTLUT = gConstants.tlut > 0;
    const uint addressSiz = isRGBA32 ? 2 : gConstants.siz;
    const uint mask = (isRGBA32 || usesTLUT) ? 0x7FF : 0xFFF;
    const uint o = y * gConstants.stride + ((x << addressSiz) >> 1);
    const uint b0 = tmemByte(tmemAddress(o, 0, oddRow, mask));
    const uint b1 = tmemByte(tmemAddress(o + 1, 0, oddRow, mask));
    const uint nibble = (b0 >> (oddColumn ? 0 : 4)) & 0xF;
    uint4 c = uint4(0, 0, 0, 255);
    if (usesTLUT) {
        const uint p = (gConstants.siz == 0) ? (0x800 + gConstants.palette * 128 + nibble * 8) : (0x800 + b0 * 8);
        const uint entry = (tmemByte(p & 0xFFF) << 8) | tmemByte((p + 1) & 0xFFF);
        if (gConstants.tlut == 0x8000) {
            c = rgba16(entry);
        } else if (gConstants.tlut == 0xC000) {
            c = ia16(entry);
        }
    } else {
        const uint o2 = isRGBA32 ? o : (o + 2);
        const uint h2 = isRGBA32 ? 0x800 : 0;
        const uint b2 = tmemByte(tmemAddress(o2, h2, oddRow, mask));
        const uint b3 = tmemByte(tmemAddress(o2 + 1, h2, oddRow, mask));
        const uint fmt = gConstants.fmt;
        const bool known = (fmt == 0) || (fmt == 2) || (fmt == 3) || (fmt == 4);
        if (known) {
            if (gConstants.siz == 3) {
                if (fmt == 0) {
                    c = uint4(b0, b1, b2, b3);
                } else {
                    c = oddColumn ? uint4(b0, b1, b0, b1) : uint4(b2, b3, b2, b3);
                }
            } else if (gConstants.siz == 2) {
                const uint v = b0 * 256 + b1;
                if (fmt == 0) {
                    c = rgba16(v);
                } else if (fmt == 3) {
                    c = ia16(v);
                } else {
                    c = uint4(b0, b1, b0, b1);
                }
            } else if (gConstants.siz == 1) {
                if (fmt == 3) {
                    const uint i = (b0 >> 4) * 17;
                    c = uint4(i, i, i, (b0 & 0xF) * 17);
                } else {
                    c = uint4(b0, b0, b0, b0);
                }
            } else if (gConstants.siz == 0) {
                if (fmt == 2) {
                    const uint v = gConstants.palette * 16 + nibble;
                    c = uint4(v, v, v, v);
                } else if (fmt == 3) {
                    const uint k = nibble & 0xE;
                    const uint i = (k << 4) | (k << 1) | (k >> 2);
                    c = uint4(i, i, i, ((nibble & 1) != 0) ? 255 : 0);
                } else {
                    const uint n = nibble * 17;
                    c = uint4(n, n, n, n);
                }
            }
        }
    }
    RGBA32[id.xy] = float4(c) * (1.0f / 255.0f);
}
