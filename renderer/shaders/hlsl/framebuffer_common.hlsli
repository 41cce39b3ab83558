// N64 framebuffer pixels in GPU buffers (N64 byte order, read through typed views of the
// pixel size: 8-bit elements for 4- and 8-bit pixels, 16-bit and 32-bit ones) and the
// push constants of the passes that move them between buffers and images.
#include "depth_encoding.hlsli"

#define FMT_RGBA 0
#define FMT_IA 3
#define FMT_I 4
#define FMT_DEPTH 5

struct FbCommonCB {
    uint2 offset;
    uint2 resolution;
    uint fmt;
    uint siz;
    uint ditherPattern;
    uint ditherRandomSeed;
    uint usesHDR;
    // Single floats: a float2 here would be aligned to 8 bytes, away from the host's record.
    float resolutionScaleX;
    float resolutionScaleY;
    float scaledOriginX;
    float scaledOriginY;
};

uint swap16(uint v) {
    return ((v & 0xFF) << 8) | ((v >> 8) & 0xFF);
}

uint swap32(uint v) {
    return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

uint rowBytes(uint width, uint siz) {
    return (width << siz) >> 1;
}

// The element of pixel (x, y) of an image `width` pixels wide.
uint elementIndex(uint x, uint y, uint width, uint siz) {
    return siz == 0 ? y * rowBytes(width, 0) + (x >> 1) : y * width + x;
}

// The pixel's value from its element, in the N64's bit order.
uint pixelValue(uint element, uint x, uint siz) {
    if (siz == 0) {
        return (x & 1) == 0 ? (element >> 4) & 0xF : element & 0xF;
    } else if (siz == 1) {
        return element & 0xFF;
    } else if (siz == 2) {
        return swap16(element & 0xFFFF);
    } else {
        return swap32(element);
    }
}

float4 decodeColor(uint value, uint fmt, uint siz) {
    if (siz == 3) {
        return float4((value >> 24) & 0xFF, (value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF) / 255.0;
    } else if (siz == 2) {
        if (fmt == FMT_IA) {
            const float i = float((value >> 8) & 0xFF) / 255.0;
            return float4(i, i, i, float(value & 0xFF) / 255.0);
        }
        return float4(float((value >> 11) & 31) / 31.0, float((value >> 6) & 31) / 31.0,
                      float((value >> 1) & 31) / 31.0, float(value & 1));
    } else if (siz == 1) {
        if (fmt == FMT_IA) {
            const float i = float(value >> 4) / 15.0;
            return float4(i, i, i, float(value & 0xF) / 15.0);
        }
        const float i = float(value) / 255.0;
        return float4(i, i, i, i);
    } else {
        if (fmt == FMT_IA) {
            const float i = float(value >> 1) / 7.0;
            return float4(i, i, i, float(value & 1));
        }
        const float i = float(value) / 15.0;
        return float4(i, i, i, i);
    }
}

// The 16-bit depth word a depth value stands for (the inverse of the upload's word / 65535).
float decodeDepth16(uint value) {
    return float(value & 0xFFFF) / 65535.0;
}

uint encodeDepth16(float depth) {
    return uint(round(saturate(depth) * 65535.0));
}

// The RDP's colour dither, a value 0 to 7 added to an 8-bit channel before it loses its
// low bits: 0 magic square, 1 Bayer, 2 noise (seeded by the counter), 3 none.
uint ditherValue(uint2 pixel, uint pattern, uint seed) {
    static const uint kMagicSquare[16] = {0, 6, 1, 7, 4, 2, 5, 3, 1, 7, 0, 6, 5, 3, 4, 2};
    static const uint kBayer[16] = {0, 4, 1, 5, 6, 2, 7, 3, 1, 5, 0, 4, 7, 3, 6, 2};
    const uint index = (pixel.y & 3) * 4 + (pixel.x & 3);
    if (pattern == 0) {
        return kMagicSquare[index];
    } else if (pattern == 1) {
        return kBayer[index];
    } else if (pattern == 2) {
        uint h = pixel.x * 0x8DA6B343u ^ pixel.y * 0xD8163841u ^ seed * 0xCB1AB31Fu;
        h ^= h >> 15;
        h *= 0x2C1B3C6Du;
        h ^= h >> 12;
        return h & 7;
    }
    return 0;
}

uint encodeColor(float4 color, uint fmt, uint siz, uint dither) {
    const uint4 c = uint4(round(saturate(color) * 255.0));
    if (siz == 3) {
        return (c.r << 24) | (c.g << 16) | (c.b << 8) | c.a;
    } else if (siz == 2) {
        if (fmt == FMT_IA) {
            return (c.r << 8) | c.a;
        }
        const uint3 q = min((c.rgb + dither) >> 3, 31);
        return (q.r << 11) | (q.g << 6) | (q.b << 1) | (c.a >= 128 ? 1 : 0);
    } else if (siz == 1) {
        if (fmt == FMT_IA) {
            return ((c.r >> 4) << 4) | (c.a >> 4);
        }
        return c.r;
    } else {
        if (fmt == FMT_IA) {
            return ((c.r >> 5) << 1) | (c.a >= 128 ? 1 : 0);
        }
        return c.r >> 4;
    }
}
