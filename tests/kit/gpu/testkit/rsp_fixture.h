// The frame fixture with the RSP state at hand: plants the console records the RSP commands
// read (fixed-point and float matrices, vertices, lights, viewports) into RDRAM in host word
// order, sets up a microcode family's constants, and gives a scalar matrix model to compare
// the state's results against.
#pragma once

#include "testkit/frame_fixture.h"

#include "prism/rsp/rsp_state.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace prism_test {

struct RspFixture : FrameFixture {
    Prism::RspState& rsp() { return *state->rsp; }

    // Console (big-endian) fields at N64 addresses: byte a lives at host a ^ 3, a halfword at
    // host a ^ 2, a word at host a.
    void setN64Half(uint32_t address, uint16_t value) {
        setN64Byte(address, uint8_t(value >> 8));
        setN64Byte(address + 1, uint8_t(value));
    }
    void setN64Word(uint32_t address, uint32_t value) { std::memcpy(&rdram[address], &value, 4); }
    void setN64Float(uint32_t address, float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        setN64Word(address, bits);
    }
    void setN64Bytes(uint32_t address, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) {
            setN64Byte(address++, b);
        }
    }

    // The console's fixed-point matrix of `m` (each element rounded to 1/65536): integer
    // halves at 2 x (4r + c), fractions at 32 + 2 x (4r + c).
    void plantFixedMatrix(uint32_t address, const Prism::float4x4& m) {
        for (int r = 0; r < 4; r++) {
            for (int c = 0; c < 4; c++) {
                const int32_t v = int32_t(std::lround(double(m[r][c]) * 65536.0));
                setN64Half(address + 2 * (4 * r + c), uint16_t(uint32_t(v) >> 16));
                setN64Half(address + 32 + 2 * (4 * r + c), uint16_t(uint32_t(v) & 0xFFFF));
            }
        }
    }

    void plantFloatMatrix(uint32_t address, const Prism::float4x4& m) {
        for (int r = 0; r < 4; r++) {
            for (int c = 0; c < 4; c++) {
                setN64Float(address + 4 * (4 * r + c), m[r][c]);
            }
        }
    }

    // A standard 16-byte vertex.
    void plantVertex(uint32_t address, int16_t x, int16_t y, int16_t z, int16_t s = 0, int16_t t = 0,
                     uint32_t rgba = 0xFFFFFFFF) {
        setN64Half(address, uint16_t(x));
        setN64Half(address + 2, uint16_t(y));
        setN64Half(address + 4, uint16_t(z));
        setN64Half(address + 6, 0);
        setN64Half(address + 8, uint16_t(s));
        setN64Half(address + 10, uint16_t(t));
        setN64Word(address + 12, rgba);
    }

    // A directional light: colour, its copy, direction bytes.
    void plantLight(uint32_t address, uint8_t r, uint8_t g, uint8_t b, int8_t dx, int8_t dy, int8_t dz) {
        setN64Bytes(address, {r, g, b, 0, r, g, b, 0, uint8_t(dx), uint8_t(dy), uint8_t(dz), 0, 0, 0, 0, 0});
    }

    // A viewport: scale then translate, x and y in quarter pixels, z in 1/1024.
    void plantViewport(uint32_t address, int16_t sx, int16_t sy, int16_t sz, int16_t tx, int16_t ty, int16_t tz) {
        const int16_t halves[8] = {sx, sy, sz, 0, tx, ty, tz, 0};
        for (uint32_t i = 0; i < 8; i++) {
            setN64Half(address + 2 * i, uint16_t(halves[i]));
        }
    }

    // The F3D family's constants (projection 1, load 2, push 4; cull front 0x1000, back
    // 0x2000, both 0x3000; smooth 0x200).
    void useF3D(uint8_t pointLighting = 0) {
        Prism::MicrocodeConstants c;
        c.pointLighting = pointLighting;
        c.cullBothMask = 0x3000;
        c.cullFrontMask = 0x1000;
        c.projectionFlag = 1;
        c.loadFlag = 2;
        c.pushFlag = 4;
        c.shadingSmoothMask = 0x200;
        rsp().setGBI(c);
    }
};

// Scalar matrix model: the row-vector product a x b and the transformed point.
inline Prism::float4x4 referenceMultiply(const Prism::float4x4& a, const Prism::float4x4& b) {
    Prism::float4x4 r;
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            float sum = 0.0f;
            for (int k = 0; k < 4; k++) {
                sum += a[i][k] * b[k][j];
            }
            r[i][j] = sum;
        }
    }
    return r;
}

inline Prism::float4 referenceTransform(float x, float y, float z, const Prism::float4x4& m) {
    const float p[4] = {x, y, z, 1.0f};
    Prism::float4 r;
    for (int j = 0; j < 4; j++) {
        float sum = 0.0f;
        for (int k = 0; k < 4; k++) {
            sum += p[k] * m[k][j];
        }
        r[j] = sum;
    }
    return r;
}

inline Prism::float4x4 makeMatrix(std::initializer_list<float> rowMajor) {
    Prism::float4x4 m;
    int i = 0;
    for (float v : rowMajor) {
        m[i / 4][i % 4] = v;
        i++;
    }
    return m;
}

inline Prism::float4x4 scaleTranslate(float s, float tx, float ty, float tz) {
    return makeMatrix({s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, tx, ty, tz, 1});
}

}  // namespace prism_test
