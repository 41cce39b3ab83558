// Look-at builders: basis, direction record, highlights and matrix.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "math_test_util.h"
#include "testkit/testkit.h"
#include "translated/math/lookat.h"

namespace {

using namespace mathtest;

constexpr uint32_t kMf = 0x80100000;
constexpr uint32_t kLookat = 0x80100100;
constexpr uint32_t kHilite = 0x80100140;
constexpr uint32_t kSp = testkit::kDefaultStack;

struct View {
    float eye[3], at[3], up[3];
};

class LookatTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        plant_game_constants(rdram_);
        dedara::sdc1(rdram_, A(ram::kLookatClamp), 127.0);
        dedara::sdc1(rdram_, A(ram::kLookatHiliteClamp), 127.0);
        dedara::sdc1(rdram_, A(ram::kHiliteThreshold1), 0.1);
        dedara::sdc1(rdram_, A(ram::kHiliteThreshold2), 0.1);
        for (uint32_t b = 0; b < 32; ++b) dedara::sb(rdram_, A(kLookat + b), 0xAA);
    }
    // a0 mf, a1 lookat, then the nine floats (a2, a3, then the stack).
    void lookat(const View& v) {
        testkit::ContextBuilder ctx(rdram_);
        ctx.arg(0, kMf).arg(1, kLookat);
        const float* fl[] = {v.eye, v.at, v.up};
        unsigned n = 2;
        for (auto* p : fl)
            for (int k = 0; k < 3; ++k) ctx.arg(n++, bits(p[k]));
        mtx_lookat_f(rdram_, ctx);
        EXPECT_EQ(static_cast<uint32_t>(ctx->sp), kSp);
    }
    // a0 mf, a1 lookat, a2 hilite, then eye, at, up, light 1, light 2, width, height.
    void hilite(const View& v, const float l1[3], const float l2[3], int32_t width, int32_t height) {
        testkit::ContextBuilder ctx(rdram_);
        ctx.arg(0, kMf).arg(1, kLookat).arg(2, kHilite);
        const float* fl[] = {v.eye, v.at, v.up, l1, l2};
        unsigned n = 3;
        for (auto* p : fl)
            for (int k = 0; k < 3; ++k) ctx.arg(n++, bits(p[k]));
        ctx.arg(n, static_cast<uint32_t>(width)).arg(n + 1, static_cast<uint32_t>(height));
        mtx_lookat_hilite_f(rdram_, ctx);
        EXPECT_EQ(static_cast<uint32_t>(ctx->sp), kSp);
    }
    std::vector<uint8_t> record() {
        std::vector<uint8_t> out(32);
        dedara::rdram_read_bytes(rdram_, A(kLookat), out.data(), 32);
        return out;
    }
    int32_t hilite_word(int n) { return dedara::lw(rdram_, A(kHilite + 4 * n)); }
    float stack_arg(int n) { return dedara::lwc1(rdram_, A(kSp + 16 + 4 * (n - 4))); }
};

TEST_F(LookatTest, FromPositiveZTowardsTheOrigin) {
    lookat(View{{0, 0, 1}, {0, 0, 0}, {0, 1, 0}});
    const Mat m = read_mat(rdram_, kMf);
    Mat want = identity();
    want[3][2] = -1.0f;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(m[i][j], want[i][j]) << i << j;  // zeros of either sign
    const std::vector<uint8_t> want_record = {
        0, 0, 0, 0, 0, 0, 0, 0, 127, 0, 0, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA,
        0, 0x80, 0, 0, 0, 0x80, 0, 0, 0, 127, 0, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    EXPECT_EQ(record(), want_record);
    // The recomputed up replaces the up arguments (words 8 to 10).
    EXPECT_EQ(stack_arg(8), 0.0f);
    EXPECT_EQ(stack_arg(9), 1.0f);
    EXPECT_EQ(stack_arg(10), 0.0f);
}

TEST_F(LookatTest, DirectionBytesClampFromAboveOnly) {
    dedara::sdc1(rdram_, A(ram::kLookatClamp), 200.0);
    lookat(View{{0, 0, 1}, {0, 0, 0}, {0, 1, 0}});
    EXPECT_EQ(record()[8], 0x80);  // trunc(128)
    EXPECT_EQ(record()[25], 0x80);
    // Looking along +Z the X axis is (-1, 0, 0): -128 without a lower bound.
    dedara::sdc1(rdram_, A(ram::kLookatClamp), 127.0);
    lookat(View{{0, 0, -1}, {0, 0, 0}, {0, 1, 0}});
    EXPECT_EQ(record()[8], 0x80);
    EXPECT_EQ(record()[25], 127);
    // A NaN component becomes the clamp.
    lookat(View{{1, 2, 3}, {1, 2, 3}, {0, 1, 0}});
    EXPECT_EQ(record()[8], 127);
    EXPECT_EQ(record()[26], 127);
}

TEST_F(LookatTest, GeneralViewIsOrthonormalAndMovesTheEyeToTheOrigin) {
    const View v{{10, 20, 300}, {0, 5, 0}, {0, 1, 0}};
    lookat(v);
    const Mat m = read_mat(rdram_, kMf);
    // Columns 0 to 2 are R, V, L; each of unit length and orthogonal.
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
            double dot = 0;
            for (int i = 0; i < 3; ++i) dot += static_cast<double>(m[i][a]) * m[i][b];
            EXPECT_NEAR(dot, a == b ? 1.0 : 0.0, 1e-6) << a << b;
        }
    // L points from the target to the eye.
    const double len = std::sqrt(10.0 * 10 + 15 * 15 + 300 * 300);
    EXPECT_NEAR(m[0][2], 10 / len, 1e-6);
    EXPECT_NEAR(m[1][2], 15 / len, 1e-6);
    EXPECT_NEAR(m[2][2], 300 / len, 1e-6);
    // The eye maps to the origin; the target lies straight ahead (negative view Z).
    auto xform = [&](const float p[3], int j) {
        return m[3][j] + ((p[0] * m[0][j] + p[1] * m[1][j]) + p[2] * m[2][j]);
    };
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(xform(v.eye, j), 0.0, 1e-4);
    EXPECT_NEAR(xform(v.at, 0), 0.0, 1e-4);
    EXPECT_NEAR(xform(v.at, 1), 0.0, 1e-4);
    EXPECT_NEAR(xform(v.at, 2), -len, 1e-3);
    EXPECT_EQ(m[3][3], 1.0f);
    EXPECT_EQ(m[0][3], 0.0f);
}

TEST_F(LookatTest, HighlightOfALightAlongTheViewIsTheTextureCentre) {
    const float along[3] = {0, 0, 5};
    const float zero[3] = {0, 0, 0};
    for (uint32_t b = 0; b < 16; ++b) dedara::sb(rdram_, A(kHilite + b), 0xAA);
    hilite(View{{0, 0, 1}, {0, 0, 0}, {0, 1, 0}}, along, zero, 32, 32);
    EXPECT_EQ(hilite_word(0), 128);
    EXPECT_EQ(hilite_word(1), 128);
    EXPECT_EQ(hilite_word(2), 64);  // zero light: the default
    EXPECT_EQ(hilite_word(3), 64);
    // The light directions are normalised in the caller's words (light 1 = words 12 to 14).
    EXPECT_EQ(stack_arg(14), 1.0f);
    EXPECT_EQ(record()[8], 127);
}

// |H| = 2 for both lights: a threshold of 2 or more gives the default (64, 32), one just
// below 2 the centre (128, 64).
TEST_F(LookatTest, HighlightThresholdsBelongToTheirLights) {
    const float along[3] = {0, 0, 1};
    const double below_two = std::nextafter(2.0, 0.0);
    struct Row {
        double t1, t2;
        int32_t words[4];
    } rows[] = {{5.0, 0.1, {64, 32, 128, 64}},
                {2.0, 0.1, {64, 32, 128, 64}},
                {below_two, 2.0, {128, 64, 64, 32}},
                {0.1, below_two, {128, 64, 128, 64}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.t1 << " " << r.t2);
        dedara::sdc1(rdram_, A(ram::kHiliteThreshold1), r.t1);
        dedara::sdc1(rdram_, A(ram::kHiliteThreshold2), r.t2);
        hilite(View{{0, 0, 1}, {0, 0, 0}, {0, 1, 0}}, along, along, 32, 16);
        for (int n = 0; n < 4; ++n) EXPECT_EQ(hilite_word(n), r.words[n]) << n;
    }
}

TEST_F(LookatTest, HighlightMovesWithTheHalfVector) {
    // Light along +X of the view: H = (1, 0, 1) / sqrt 2, dr = 1/sqrt 2.
    const float side[3] = {1, 0, 0};
    const float up[3] = {0, 1, 0};
    hilite(View{{0, 0, 1}, {0, 0, 0}, {0, 1, 0}}, side, up, 32, 32);
    const float s = static_cast<float>(1.0 / static_cast<double>(std::sqrt(2.0f)));
    const float dr = s * 1.0f;
    EXPECT_EQ(hilite_word(0), static_cast<int32_t>((32.0f * dr) * 2.0f + 128.0f));
    EXPECT_EQ(hilite_word(1), 128);
    EXPECT_EQ(hilite_word(2), 128);
    EXPECT_EQ(hilite_word(3), static_cast<int32_t>((32.0f * dr) * 2.0f + 128.0f));
}

// A tilted view, whose side and up axes have z parts, and a light off every axis: each word against a
// model of the basis and the half vector in single precision.
TEST_F(LookatTest, HighlightOfATiltedViewFollowsTheModel) {
    const float eye[3] = {0, 3, 4}, up_arg[3] = {1, 1, 0};
    const float light[3] = {1, 2, 2}, along[3] = {0, 0, 1};
    const int32_t width = 32, height = 16;
    hilite(View{{eye[0], eye[1], eye[2]}, {0, 0, 0}, {up_arg[0], up_arg[1], up_arg[2]}}, light, along, width, height);

    auto norm = [](float x, float y, float z) { return std::sqrt((x * x + y * y) + z * z); };
    float L[3] = {0 - eye[0], 0 - eye[1], 0 - eye[2]};
    float s = static_cast<float>(-1.0 / static_cast<double>(norm(L[0], L[1], L[2])));
    for (float& c : L) c *= s;
    const float* U = up_arg;
    float R[3] = {L[2] * U[1] - L[1] * U[2], U[2] * L[0] - L[2] * U[0], L[1] * U[0] - L[0] * U[1]};
    s = static_cast<float>(1.0 / static_cast<double>(norm(R[0], R[1], R[2])));
    for (float& c : R) c *= s;
    float V[3] = {R[2] * L[1] - R[1] * L[2], L[2] * R[0] - R[2] * L[0], R[1] * L[0] - R[0] * L[1]};
    s = static_cast<float>(1.0 / static_cast<double>(norm(V[0], V[1], V[2])));
    for (float& c : V) c *= s;
    ASSERT_NE(R[2], 0.0f);
    ASSERT_NE(V[2], 0.0f);
    auto word = [&](const float D0[3], int axis) {
        float D[3] = {D0[0], D0[1], D0[2]};
        float t = static_cast<float>(1.0 / static_cast<double>(norm(D[0], D[1], D[2])));
        for (float& c : D) c *= t;
        float H[3] = {D[0] + L[0], D[1] + L[1], D[2] + L[2]};
        t = static_cast<float>(1.0 / static_cast<double>(norm(H[0], H[1], H[2])));
        for (float& c : H) c *= t;
        const float* A = axis == 0 ? R : V;
        const float dot = (H[0] * A[0] + H[1] * A[1]) + H[2] * A[2];
        const int32_t size = axis == 0 ? width : height;
        return static_cast<int32_t>((static_cast<float>(size) * dot) * 2.0f + static_cast<float>(size * 4));
    };
    EXPECT_EQ(hilite_word(0), word(light, 0));
    EXPECT_EQ(hilite_word(1), word(light, 1));
    EXPECT_EQ(hilite_word(2), word(along, 0));
    EXPECT_EQ(hilite_word(3), word(along, 1));
}

TEST_F(LookatTest, HighlightFormTakesItsOwnClamp) {
    const float along[3] = {0, 0, 1};
    dedara::sdc1(rdram_, A(ram::kLookatClamp), 1.0);
    dedara::sdc1(rdram_, A(ram::kLookatHiliteClamp), 100.0);
    hilite(View{{0, 0, 1}, {0, 0, 0}, {0, 1, 0}}, along, along, 8, 8);
    EXPECT_EQ(record()[8], 100);
    EXPECT_EQ(record()[25], 100);
}

}  // namespace
