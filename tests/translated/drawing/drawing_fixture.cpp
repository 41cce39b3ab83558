// Shared set-up of the drawing tests.
#include "drawing_fixture.h"

#include <cmath>
#include <iomanip>

#include "../math/math_test_util.h"
#include "translated/math/fixed_matrix.h"
#include "translated/math/float_matrix.h"

namespace drawing_test {

// Prepares emulated memory for a drawing test and reads back what a routine left there, display
// lists as word pairs and matrices as sixteen words. SetUp ends in set_parity, which stores the
// parity byte and the list pointer together; commands() later takes the start from that byte and
// the end from the pointer. The built_ helpers run the math routines on kScratch, so each call
// overwrites the matrix before it and returns a copy.
void PrintTo(const Cmd& c, std::ostream* os) {
    *os << std::hex << std::uppercase << std::setfill('0') << std::setw(8) << c.w0 << " " << std::setw(8) << c.w1;
}

void DrawingTest::SetUp() {
    RdramTest::SetUp();
    mathtest::plant_game_constants(rdram_);
    wf(dr::kMirrorDegToRad, static_cast<float>(M_PI / 180.0));
    w32(dr::kDisplayListBufferTable, buffer_start(0));
    w32(dr::kDisplayListBufferTable + 4, buffer_start(1));
    set_parity(0);
}

void DrawingTest::set_parity(uint32_t parity) {
    w8(dr::kFrameParityByte, parity);
    w32(dr::kDisplayListPointer, buffer_start(parity));
}

std::vector<Cmd> DrawingTest::commands() const {
    std::vector<Cmd> out;
    const uint32_t start = buffer_start(r8(dr::kFrameParityByte) & 1u);
    // A command is eight bytes, so the walk steps by 8; a pointer still at the start gives an
    // empty list.
    for (uint32_t a = start; a < pointer(); a += 8) out.push_back({r32(a), r32(a + 4)});
    return out;
}

Matrix DrawingTest::matrix(uint32_t a) const {
    Matrix m{};
    for (uint32_t i = 0; i < 16; ++i) m[i] = r32(a + 4 * i);
    return m;
}

Matrix DrawingTest::built_translate(float x, float y, float z) {
    testkit::ContextBuilder ctx = context();
    ctx.arg(0, kScratch).arg(1, bits(x)).arg(2, bits(y)).arg(3, bits(z));
    mtx_translate(rdram_, ctx);
    return matrix(kScratch);
}

Matrix DrawingTest::built_rotate_rpy(float roll, float pitch, float yaw) {
    testkit::ContextBuilder ctx = context();
    ctx.arg(0, kScratch).arg(1, bits(roll)).arg(2, bits(pitch)).arg(3, bits(yaw));
    mtx_rotate_rpy(rdram_, ctx);
    return matrix(kScratch);
}

Matrix DrawingTest::built_scale(float k) {
    testkit::ContextBuilder ctx = context();
    ctx.arg(0, kScratch).arg(1, bits(k)).arg(2, bits(k)).arg(3, bits(k));
    mtx_scale(rdram_, ctx);
    return matrix(kScratch);
}

Matrix DrawingTest::built_rotate_rpy_reflected(float roll, float pitch, float yaw) {
    // The float matrix lies 0x100 above kScratch, clear of the 64 bytes that the fixed-point
    // result fills.
    const uint32_t mf = kScratch + 0x100;
    testkit::ContextBuilder f = context();
    f.arg(0, mf).arg(1, bits(roll)).arg(2, bits(pitch)).arg(3, bits(yaw));
    mtx_rotate_rpy_f(rdram_, f);
    // Flipping bit 31 negates a float, so row 0 changes sign before the conversion.
    for (uint32_t j = 0; j < 4; ++j) w32(mf + 4 * j, r32(mf + 4 * j) ^ 0x80000000u);
    testkit::ContextBuilder c = context();
    c.arg(0, mf).arg(1, kScratch);
    mtx_f_to_fixed(rdram_, c);
    return matrix(kScratch);
}

}  // namespace drawing_test
