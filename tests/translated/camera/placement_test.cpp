// Size factor, screen position, vector transform and the placement of a fight object.
#include <cmath>
#include <limits>

#include "camera_fixture.h"

namespace {

using namespace camera_test;

// Result words start at kOut: two for a screen position, four for a transformed vector. kScratch
// lies 0x100 above it and the matrix of VectorTransform another 0x100 above that, so the blocks do
// not overlap.
constexpr uint32_t kOut = 0x80100000u;
constexpr uint32_t kObject = 0x801D34C0u + 256 * 5;
constexpr uint32_t kScratch = 0x80100100u;

// The camera sits at the origin with a size constant of 1000 and a scene scale of 2, so a point at
// distance d has the size factor 1000 / (2 x d). Tests overwrite single values and rely on the
// rest staying as set here.
class PlacementTest : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        set_position(0, 0, 0);
        set_f(cr::kSizeConstant, 1000.0f);
        set_f(cr::kSceneScale, 2.0f);
        // Identity views in both parities; the projection's [0][0] and [1][1].
        for (uint32_t p = 0; p < 2; ++p) mathtest::write_mat(rdram_, cr::kCameraViewMatrix + 64 * p, mathtest::identity());
        // With both factors at 1, a point at depth 10 moves 16 pixels per unit of x and 12 per
        // unit of y, around the centre (160, 120).
        set_f(cr::kCameraProjectionMatrix, 1.0f);
        set_f(cr::kCameraProjectionMatrix + 20, 1.0f);
    }
    uint32_t project(float x, float y, float z, uint32_t fcsr = 0) {
        auto ctx = context();
        // x and y travel in f12 and f14, but z goes as raw bits in an integer register, as the o32
        // calling convention asks for a third float argument.
        ctx.arg_float(12, x).arg_float(14, y).arg(2, bits(z)).arg(3, kOut);
        dedara::ctc1_fcsr(ctx, fcsr);
        point_project(rdram_, ctx);
        EXPECT_EQ(dedara::cfc1_fcsr(ctx), fcsr);  // the caller's rounding mode comes back
        EXPECT_EQ(static_cast<uint32_t>(ctx->sp), kStack);
        return w(kOut);
    }
    std::pair<int32_t, int32_t> screen(float x, float y, float z) {
        auto ctx = context();
        ctx.arg_float(12, x).arg_float(14, y).arg(2, bits(z)).arg(3, kOut).arg(4, kOut + 4);
        depth_scale(rdram_, ctx);
        // Both words are signed 16.16 fixed point: 0x00A00000 is 160 pixels.
        return {static_cast<int32_t>(w(kOut)), static_cast<int32_t>(w(kOut + 4))};
    }
};

TEST_F(PlacementTest, SizeFactor) {
    EXPECT_EQ(project(3, 4, 0), 100u);  // 1000 / (2 x 5)
    // 1000 / (2 x 0.5). The control word 0x0F80 has its two rounding bits clear and others set, so
    // the check in project covers more than the rounding mode.
    EXPECT_EQ(project(0, 0, -0.5f, 0x0F80u), 1000u);
    set_f(cr::kSizeConstant, 27.0f);
    EXPECT_EQ(project(0, 0, 5, 0), 2u);   // 2.7 truncated, though the thread rounds to nearest
    EXPECT_EQ(project(0, 0, 5, 3), 2u);   // and toward minus infinity
    // The caller's home words: x, z and the output address.
    auto ctx = context();
    ctx.arg_float(12, 7.0f).arg_float(14, 8.0f).arg(2, bits(9.0f)).arg(3, kOut);
    point_project(rdram_, ctx);
    EXPECT_EQ(f(kStack + 0), 7.0f);
    EXPECT_EQ(f(kStack + 8), 9.0f);
    EXPECT_EQ(w(kStack + 12), kOut);
}

// A quotient that truncates to 0 up to 0x7FFFFFFF is stored as it is. Infinity, NaN, -1 and below,
// and 2^31 and above all give 0xFFFFFFFF, so the unsigned upper half is not used for large sizes.
TEST_F(PlacementTest, SizeFactorOutOfRange) {
    EXPECT_EQ(project(0, 0, 0), 0xFFFFFFFFu);  // a point at the camera: infinite
    set_f(cr::kSizeConstant, -1000.0f);
    EXPECT_EQ(project(3, 4, 0), 0xFFFFFFFFu);  // -100
    set_f(cr::kSizeConstant, -5.0f);
    EXPECT_EQ(project(3, 4, 0), 0u);           // -0.5
    set_f(cr::kSizeConstant, -10.0f);
    EXPECT_EQ(project(3, 4, 0), 0xFFFFFFFFu);  // -1 exactly
    set_f(cr::kSizeConstant, 3.0e10f);
    EXPECT_EQ(project(3, 4, 0), 0xFFFFFFFFu);  // 3e9: beyond a signed word
    set_f(cr::kSizeConstant, 4294967296.0f);
    EXPECT_EQ(project(0, 0, 1), 0xFFFFFFFFu);  // 2^31 exactly
    set_f(cr::kSizeConstant, 4294967040.0f);
    // Floats just below 2^31 are 128 apart, hence 0x80000000 - 0x80.
    EXPECT_EQ(project(0, 0, 1), 0x7FFFFF80u);  // the float just below 2^31
    set_f(cr::kSizeConstant, std::nanf(""));
    EXPECT_EQ(project(3, 4, 0), 0xFFFFFFFFu);
    set_f(cr::kSizeConstant, 0.0f);
    EXPECT_EQ(project(0, 0, 0), 0xFFFFFFFFu);  // 0 / 0
}

TEST_F(PlacementTest, ScreenPositionAndClamps) {
    EXPECT_EQ(screen(0, 0, -10), std::make_pair(0x00A00000, 0x00780000));  // on the axis
    auto [sx, sy] = screen(5, 3, -10);                                      // 160 + 80, 120 - 36
    EXPECT_EQ(sx, 240 << 16);
    EXPECT_EQ(sy, 84 << 16);
    // Unclamped this would be 160 + 16000 pixels. The limits are -500 to 500 across and -500 to
    // 800 down (0x01F4 is 500, 0x0320 is 800).
    EXPECT_EQ(screen(1000, 0, -10).first, 0x01F40000);
    EXPECT_EQ(screen(-1000, 0, -10).first, static_cast<int32_t>(0xFE0C0000u));
    EXPECT_EQ(screen(0, -1000, -10).second, 0x03200000);
    EXPECT_EQ(screen(0, 1000, -10).second, -500 << 16);
    // Each clamp half a pixel inside its limit and half a pixel past it (x = (sx - 160) / 16,
    // y = (120 - sy) / 12 at depth 10).
    struct Edge {
        float x, y;
        int32_t sx, sy;
    };
    // In two's complement 0xFE0C8000 is -500 plus a half, that is -499.5, so it lies inside the
    // limit of -500.
    for (const Edge& e : {Edge{339.5f / 16, 0, 0x01F38000, 0x00780000}, Edge{340.5f / 16, 0, 0x01F40000, 0x00780000},
                          Edge{-659.5f / 16, 0, static_cast<int32_t>(0xFE0C8000u), 0x00780000},
                          Edge{-660.5f / 16, 0, static_cast<int32_t>(0xFE0C0000u), 0x00780000},
                          Edge{0, -679.5f / 12, 0x00A00000, 0x031F8000}, Edge{0, -680.5f / 12, 0x00A00000, 0x03200000},
                          Edge{0, 619.5f / 12, 0x00A00000, static_cast<int32_t>(0xFE0C8000u)},
                          Edge{0, 620.5f / 12, 0x00A00000, static_cast<int32_t>(0xFE0C0000u)}}) {
        SCOPED_TRACE(testing::Message() << e.x << " " << e.y);
        EXPECT_EQ(screen(e.x, e.y, -10), std::make_pair(e.sx, e.sy));
    }
    // Behind the camera and nearer than 0.5: divided by 0.5.
    EXPECT_EQ(screen(0.25f, 0, 3).first, (160 + 80) << 16);
    // Depth 0.25 is raised to 0.5, so the offset is 160 x 0.25 / 0.5 = 80 pixels and not 160.
    EXPECT_EQ(screen(0.25f, 0, -0.25f).first, (160 + 80) << 16);
    // The view of the current parity.
    mathtest::Mat shifted = mathtest::identity();
    // Row 3 holds the translation, as vectors are rows here. One unit of x at depth 10 moves the
    // centre from 160 to 176.
    shifted[3][0] = 1.0f;
    mathtest::write_mat(rdram_, cr::kCameraViewMatrix + 64, shifted);
    set_b(ml::kFrameParityByte, 1);
    EXPECT_EQ(screen(0, 0, -10).first, 176 << 16);
    set_b(ml::kFrameParityByte, 0);
    EXPECT_EQ(screen(0, 0, -10).first, 160 << 16);
}

TEST_F(PlacementTest, VectorTransform) {
    // The matrix holds 1 to 16 by rows, so the row vector (1, 2, 3, 4) gives (90, 100, 110, 120).
    // A transposed product would start with 30. The sums are small whole numbers, so exact
    // comparison holds in any order of addition.
    mathtest::Mat m{};
    float v = 1.0f;
    for (auto& row : m)
        for (float& e : row) e = v++;
    const uint32_t mf = 0x80100200u;
    auto run = [&](const mathtest::Mat& mat) {
        mathtest::write_mat(rdram_, mf, mat);
        auto ctx = context();
        ctx.arg(0, mf).arg(1, bits(1.0f)).arg(2, bits(2.0f)).arg(3, bits(3.0f)).arg(4, bits(4.0f));
        for (unsigned j = 0; j < 4; ++j) ctx.arg(5 + j, kOut + 4 * j);
        mtx_xform4_f(rdram_, ctx);
    };
    run(mathtest::identity());
    for (uint32_t j = 0; j < 4; ++j) EXPECT_EQ(f(kOut + 4 * j), 1.0f + j);
    run(m);
    for (uint32_t j = 0; j < 4; ++j) {
        float want = 0;
        for (uint32_t r = 0; r < 4; ++r) want += (1.0f + r) * m[r][j];
        EXPECT_EQ(f(kOut + 4 * j), want) << j;
    }
}

// The object's scene position, size factor and screen position, against the two
// routines run on the same point.
TEST_F(PlacementTest, PlaceInScene) {
    set_f(cr::kSceneScale, 230.0f);
    set_f(ml::kSceneOffset, -70.0f);
    set_position(2.0f, -60.0f, 11.0f);
    // The point is sqrt(200) from the camera, so the factor is 1e6 / (230 x 14.14), or 307 after
    // truncation. The fixture's constant of 1000 would truncate to 0.
    set_f(cr::kSizeConstant, 1.0e6f);
    // The second world word becomes scene z and the third becomes scene height: 460 / 230 = 2, 230
    // / 230 = 1, and 0 leaves the height at the offset of -70.
    set_w(kObject + 4, 460), set_w(kObject + 8, 230), set_w(kObject + 12, 0);
    auto ctx = context();
    ctx.arg(0, kObject).arg(1, kScratch);
    place_in_scene(rdram_, ctx);
    EXPECT_EQ(static_cast<uint32_t>(ctx->sp), kStack);
    EXPECT_EQ(f(kScratch + 0x0C), 2.0f);
    EXPECT_EQ(f(kScratch + 0x10), -70.0f);
    EXPECT_EQ(f(kScratch + 0x14), 1.0f);
    // project and screen write to kOut, so the object's own words still hold what place_in_scene
    // stored.
    EXPECT_EQ(w(kObject + 0x70), project(2.0f, -70.0f, 1.0f));
    EXPECT_EQ(w(kObject + 0x70), static_cast<uint32_t>(1.0e6f / (230.0f * std::sqrt(200.0f))));
    const auto [sx, sy] = screen(2.0f, -70.0f, 1.0f);
    EXPECT_EQ(static_cast<int32_t>(w(kObject + 0x68)), sx);
    EXPECT_EQ(static_cast<int32_t>(w(kObject + 0x6C)), sy);
}

}  // namespace
