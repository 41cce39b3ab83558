// Pose blend, arcsine and the angle helpers.
#include <cmath>
#include <limits>

#include "camera_fixture.h"

namespace {

using namespace camera_test;

using AnglesTest = CameraTest;

constexpr uint32_t kAngle = 0x80100000u;
constexpr uint32_t kPose = 0x80100020u;
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST_F(AnglesTest, AlignNearMovesOneTurnAtMost) {
    struct Row {
        float target, angle, want;
    } rows[] = {{191, 10, 370}, {190, 10, 10}, {10, 190, 190}, {0, 600, 240}, {0, -200, 160}, {-169.5f, 10.5f, 10.5f}, {-170, 10.5f, -349.5f}};
    for (const Row& r : rows) {
        set_f(kAngle, r.angle);
        auto ctx = context();
        ctx.arg_float(12, r.target).arg(1, kAngle);
        angle_align_near(rdram_, ctx);
        EXPECT_EQ(f(kAngle), r.want) << r.target << " " << r.angle;
    }
    set_f(kAngle, std::nanf(""));
    auto ctx = context();
    ctx.arg_float(12, 0.0f).arg(1, kAngle);
    angle_align_near(rdram_, ctx);
    EXPECT_TRUE(std::isnan(f(kAngle)));
}

// Wrapping ends on every value, the infinities and huge magnitudes among them, where a
// turn no longer changes the angle.
TEST_F(AnglesTest, WrapBringsIntoRangeAndEndsOnEveryValue) {
    struct Row {
        float in, want;
    } rows[] = {{-720.0f, 0.0f}, {725.0f, 5.0f}, {360.0f, 0.0f}, {359.5f, 359.5f}, {-0.0f, -0.0f}, {-1.0f, 359.0f},
                {kInf, kInf},    {-kInf, -kInf}, {1e30f, 1e30f}, {-1e30f, -1e30f}};
    for (const Row& r : rows) {
        set_f(kAngle, r.in);
        auto ctx = context();
        ctx.arg(0, kAngle);
        angle_wrap(rdram_, ctx);
        EXPECT_EQ(w(kAngle), bits(r.want)) << r.in;
    }
    // From about 2^33 the steps still move the angle, but only by rounding: the loop
    // stops once a step changes nothing, short of the range.
    set_f(kAngle, 1.0e10f);
    auto ctx = context();
    ctx.arg(0, kAngle);
    angle_wrap(rdram_, ctx);
    EXPECT_LE(f(kAngle), 1.0e10f);
    set_f(kAngle, std::nanf(""));
    auto nan = context();
    nan.arg(0, kAngle);
    angle_wrap(rdram_, nan);
    EXPECT_TRUE(std::isnan(f(kAngle)));
}


class BlendTest : public CameraTest {
protected:
    void pose(float x, float y, float z, float pitch, float yaw) {
        set_f(kPose, x), set_f(kPose + 4, y), set_f(kPose + 8, z), set_f(kPose + 12, pitch), set_f(kPose + 16, yaw);
    }
    void camera(float x, float y, float z, float pitch, float yaw) {
        set_position(x, y, z);
        set_f(cr::kCameraPitch, pitch), set_f(cr::kCameraYaw, yaw);
    }
    void blend(int32_t t, int32_t n, uint32_t from_pose) {
        auto ctx = context();
        ctx.arg(0, kPose).arg(1, static_cast<uint32_t>(t)).arg(2, static_cast<uint32_t>(n)).arg(3, from_pose);
        camera_pose_blend(rdram_, ctx);
        EXPECT_EQ(static_cast<uint32_t>(ctx->sp), kStack);
    }
};

TEST_F(BlendTest, StartAndEndPoses) {
    pose(10, 20, 30, 370, -90);
    camera(110, 120, 130, 45, 12);
    blend(0, 80, 1);  // t = 0: the pose, its angles wrapped
    EXPECT_EQ(f(cr::kCameraPosition), 10.0f); EXPECT_EQ(f(cr::kCameraY), 20.0f); EXPECT_EQ(f(cr::kCameraZ), 30.0f);
    EXPECT_EQ(f(cr::kCameraPitch), 10.0f);
    EXPECT_EQ(f(cr::kCameraYaw), 270.0f);

    pose(10, 20, 30, 40, 50);
    camera(110, 120, 130, 60, 70);
    set_f(cr::kCameraRoll, 33.0f);
    blend(1, 4, 0);  // from the camera a quarter of the way toward the pose
    EXPECT_EQ(f(cr::kCameraPosition), 85.0f); EXPECT_EQ(f(cr::kCameraY), 95.0f); EXPECT_EQ(f(cr::kCameraZ), 105.0f);
    EXPECT_EQ(f(cr::kCameraPitch), 55.0f); EXPECT_EQ(f(cr::kCameraYaw), 65.0f);
    EXPECT_EQ(f(cr::kCameraRoll), 33.0f);  // not touched
    const float pose_after[5] = {10, 20, 30, 40, 50};  // the pose is only read
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(f(kPose + 4 * i), pose_after[i]) << i;

    // t is signed: -1 of 4 lies a quarter of the way beyond the camera, away from the pose.
    pose(10, 20, 30, 40, 50);
    camera(110, 120, 130, 60, 70);
    blend(-1, 4, 0);
    EXPECT_EQ(f(cr::kCameraPosition), 135.0f); EXPECT_EQ(f(cr::kCameraY), 145.0f); EXPECT_EQ(f(cr::kCameraZ), 155.0f);
    EXPECT_EQ(f(cr::kCameraPitch), 65.0f); EXPECT_EQ(f(cr::kCameraYaw), 75.0f);
}

TEST_F(BlendTest, AnglesTakeTheShortWayRound) {
    pose(0, 0, 0, 0, 350);
    camera(0, 0, 0, 0, 10);
    blend(1, 2, 1);  // A yaw 350 becomes -10; halfway is 0
    EXPECT_EQ(w(cr::kCameraYaw), bits(0.0f));
    pose(0, 0, 0, 0, 350);
    camera(0, 0, 0, 0, 10);
    blend(1, 2, 0);  // A yaw 10 becomes 370; halfway is 360, wrapped to 0
    EXPECT_EQ(w(cr::kCameraYaw), bits(0.0f));
    // The pitch is brought near its target on its own, the two angles in opposite ways.
    pose(0, 0, 0, 10, 350);
    camera(0, 0, 0, 350, 10);
    blend(1, 4, 1);
    EXPECT_EQ(f(cr::kCameraPitch), 5.0f);   // A pitch 10 becomes 370: 370 - 20 / 4 = 365, wrapped to 5
    EXPECT_EQ(f(cr::kCameraYaw), 355.0f);   // A yaw 350 becomes -10: -10 + 20 / 4 = -5, wrapped to 355
}

// n = 0 makes infinities and NaNs; the wraps still end.
TEST_F(BlendTest, ZeroLengthEnds) {
    pose(0, 0, 0, 0, 0);
    camera(1, 1, 1, 100, 100);
    blend(1, 0, 0);
    EXPECT_TRUE(std::isinf(f(cr::kCameraYaw)));
    EXPECT_TRUE(std::isinf(f(cr::kCameraPosition)));
}

TEST_F(AnglesTest, ArcsineMatchesTheLibraryOverEveryRange) {
    auto asin_of = [&](double v) {
        auto ctx = context();
        ctx->fpr[12].d = v;
        asin_d(rdram_, ctx);
        EXPECT_EQ(static_cast<uint32_t>(ctx->sp), kStack);
        return ctx->fpr[0].d;
    };
    for (double v = -0.999; v < 1.0; v += 0.0123) EXPECT_NEAR(asin_of(v), std::asin(v), 1e-4) << v;
    for (double v : {0.25, -0.3, 0.5, -0.5, 0.7499, 0.75, 0.9, -0.9999}) EXPECT_NEAR(asin_of(v), std::asin(v), 1e-4) << v;
    EXPECT_EQ(asin_of(1.0), M_PI / 2);
    EXPECT_EQ(asin_of(-1.0), -M_PI / 2);
    EXPECT_EQ(asin_of(1e-10), 1e-10);
    EXPECT_EQ(asin_of(-3e-9), -3e-9);
    for (double v : {1.5, -1.0000001, 1e300, static_cast<double>(kInf), std::nan("")}) EXPECT_EQ(asin_of(v), 0.0) << v;
}

// The arcsine of range 2 uses its rational function exactly as planted.
TEST_F(AnglesTest, ArcsineRangeTwoFormula) {
    for (int i = 0; i < 5; ++i) set_d(cr::kAsinP + 8 * i, 1.0 + i);
    for (int i = 0; i < 4; ++i) set_d(cr::kAsinQ + 8 * i, 2.0 + i);
    const double v = 0.25, z = v * v;
    const double p = 1 + z * (2 + z * (3 + z * (4 + z * 5)));
    const double q = 2 + z * (3 + z * (4 + z * (5 + z)));
    auto ctx = context();
    ctx->fpr[12].d = v;
    asin_d(rdram_, ctx);
    EXPECT_EQ(ctx->fpr[0].d, ((p * z) * v) / q + v);
}

// Below 2^-28 the argument comes back as it is; from 2^-28 up the rational function takes
// over. Planted coefficients (P = 2^60, Q = 1) make that function give 17 v at 2^-28.
TEST_F(AnglesTest, ArcsineReturnsTinyArgumentsUntouched) {
    set_d(cr::kAsinP, std::ldexp(1.0, 60));
    for (int i = 1; i < 5; ++i) set_d(cr::kAsinP + 8 * i, 0.0);
    set_d(cr::kAsinQ, 1.0);
    for (int i = 1; i < 4; ++i) set_d(cr::kAsinQ + 8 * i, 0.0);
    const double edge = std::ldexp(1.0, -28), below = std::nextafter(edge, 0.0);
    const struct {
        double v, want;
    } cases[] = {
        {below, below}, {-below, -below}, {edge, 17 * edge}, {-edge, -17 * edge},
    };
    for (const auto& c : cases) {
        auto ctx = context();
        ctx->fpr[12].d = c.v;
        asin_d(rdram_, ctx);
        EXPECT_EQ(ctx->fpr[0].d, c.want) << c.v;
    }
}

}  // namespace
