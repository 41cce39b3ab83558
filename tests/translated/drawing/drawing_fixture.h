#pragma once
// Shared set-up of the drawing tests: the two display-list buffers of the frame with the
// pointer at the start of the current parity's, the math constants the matrix builders
// read, fakes, and matrices built by the math routines themselves for comparison.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <ostream>
#include <vector>

#include "testkit/testkit.h"
#include "translated/drawing/drawing_ram.h"
#include "translated/drawing/routines.h"

namespace drawing_test {

namespace dr = bmk::translated::drawing_ram;
using namespace bmk::translated;

inline constexpr uint32_t kTestStack = 0x80390000u;
inline constexpr uint32_t kListArea = 0x80100000u;  // parity 0's buffer; parity 1's follows
inline constexpr uint32_t kBufferSize = 29600u;
inline constexpr uint32_t kScratch = 0x80380000u;   // matrices built for comparison

struct Cmd {
    uint32_t w0, w1;
    bool operator==(const Cmd&) const = default;
};
void PrintTo(const Cmd& c, std::ostream* os);

using Matrix = std::array<uint32_t, 16>;

inline uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

class DrawingTest : public testkit::RdramTest {
protected:
    void SetUp() override;

    // Sets the frame parity and puts the pointer at the start of that parity's buffer.
    void set_parity(uint32_t parity);
    static uint32_t buffer_start(uint32_t parity) { return kListArea + kBufferSize * parity; }
    // The commands from the start of the current parity's buffer up to the pointer.
    std::vector<Cmd> commands() const;
    uint32_t pointer() const { return r32(dr::kDisplayListPointer); }

    testkit::ContextBuilder context() { return testkit::ContextBuilder(rdram_, kTestStack); }

    uint32_t r8(uint32_t a) const { return dedara::lbu(rdram_, static_cast<int32_t>(a)); }
    uint32_t r32(uint32_t a) const { return dedara::lwu(rdram_, static_cast<int32_t>(a)); }
    void w8(uint32_t a, uint32_t v) { dedara::sb(rdram_, static_cast<int32_t>(a), v); }
    void w16(uint32_t a, uint32_t v) { dedara::sh(rdram_, static_cast<int32_t>(a), v); }
    void w32(uint32_t a, uint32_t v) { dedara::sw(rdram_, static_cast<int32_t>(a), v); }
    void wf(uint32_t a, float v) { dedara::swc1(rdram_, static_cast<int32_t>(a), v); }
    Matrix matrix(uint32_t a) const;

    // Matrices from the math routines, built at kScratch.
    Matrix built_translate(float x, float y, float z);
    Matrix built_rotate_rpy(float roll, float pitch, float yaw);
    Matrix built_scale(float k);
    // The roll/pitch/yaw rotation with row 0 negated (the reflected rotation).
    Matrix built_rotate_rpy_reflected(float roll, float pitch, float yaw);

    testkit::Fakes fakes;
};

// Node colour commands for colours that no flash lifts (all channels at most 127).
inline std::vector<Cmd> plain_colours(uint32_t prim, uint32_t env) {
    return {{0xFB000000u, env << 8}, {0xFA000100u, prim << 8 | 0xFFu}};
}

}  // namespace drawing_test
