// Camera set-up, view matrices and scene points.
#include <cmath>

#include "camera_fixture.h"
#include "testkit/fakes.h"
#include "testkit/ram_model.h"

namespace {

using namespace camera_test;

using SetupTest = CameraTest;

TEST_F(SetupTest, RangeModes) {
    // Modes 2 and 3 share the range 70000, and a mode outside 1 to 3 gets 98000. The range is
    // chosen from the whole word while the mode is stored as its low byte: 0x101 gets the range of
    // mode 0 but leaves the byte 1.
    struct Row {
        int32_t mode;
        uint32_t range, mode_byte;
    } rows[] = {{0, 98000, 0}, {1, 178000, 1}, {2, 70000, 2}, {3, 70000, 3}, {4, 98000, 4}, {-1, 98000, 0xFF},
                {0x101, 98000, 1}};
    for (const Row& r : rows) {
        auto ctx = context();
        ctx.arg(0, static_cast<uint32_t>(r.mode));
        camera_set_range_mode(rdram_, ctx);
        EXPECT_EQ(w(cr::kCameraRange), r.range) << r.mode;
        EXPECT_EQ(b(cr::kCameraRangeMode), r.mode_byte) << r.mode;
    }
}

TEST_F(SetupTest, ProjectionSetupArmsTimerAndClears) {
    for (uint32_t scene : {12u, 0u, 5u}) {
        set_scene(scene);
        // The fields to be reset start with values other than their defaults, so a field that the
        // set-up misses fails the checks below.
        set_saved(1, 2, 3, 4, 5);
        set_f(cr::kCameraRoll, 9.0f);
        set_w(cr::kCameraRange, 1), set_b(cr::kCameraRangeMode, 3);
        set_position(7, 8, 9);
        auto ctx = context().ra(0x80001234u);
        camera_projection_setup(rdram_, ctx);
        EXPECT_EQ(w(cr::kCameraMoveTimer), scene == 12 ? 120u : 80u);
        // The five floats of the saved pose are compared as words, which also tells 0.0 from -0.0.
        for (uint32_t field = 0; field < 20; field += 4) EXPECT_EQ(w(cr::kCameraSavedPose + field), 0u);
        EXPECT_EQ(w(cr::kCameraRoll), 0u);
        EXPECT_EQ(w(cr::kCameraRange), 98000u);
        EXPECT_EQ(b(cr::kCameraRangeMode), 0u);
        EXPECT_EQ(f(cr::kCameraY), 8.0f);  // the position stays
        EXPECT_EQ(static_cast<uint32_t>(ctx->sp), kStack);
        EXPECT_EQ(static_cast<uint32_t>(ctx->ra), 0x80001234u);
    }
    // The projection: cot(16.5 degrees) over the aspect 4/3, near 2 and the planted far.
    const double cot = 1.0 / std::tan(16.5 * M_PI / 180.0);
    const float near = 2.0f, far = 4000.0f;
    // 16.5 degrees is half the field of view of 33, so the cotangent is about 3.376 and the x
    // factor about 2.532. These two pass through trigonometry and get a tolerance; the depth terms
    // repeat the same float operations and must match exactly.
    EXPECT_NEAR(f(cr::kCameraProjectionMatrix + 20), cot, 1e-4);
    EXPECT_NEAR(f(cr::kCameraProjectionMatrix + 0), cot / (4.0 / 3.0), 1e-4);
    EXPECT_EQ(f(cr::kCameraProjectionMatrix + 40), (near + far) / (near - far));
    EXPECT_EQ(f(cr::kCameraProjectionMatrix + 44), -1.0f);
    EXPECT_EQ(f(cr::kCameraProjectionMatrix + 56), ((2.0f * near) * far) / (near - far));
    EXPECT_EQ(f(cr::kCameraProjectionMatrix + 60), 0.0f);
}

// The two calls of the set-up, in order, each with the return address of its call site.
TEST_F(SetupTest, ProjectionSetupCallsThePerspectiveThenRangeModeZero) {
    // With both callees faked, neither runs, and what stays to be checked is the arguments, the
    // order and the frame.
    testkit::Fakes fakes;
    fakes.add(0x8002B7FCu);  // camera_perspective_build
    fakes.add(0x8002B750u);  // camera_set_range_mode
    set_f(0x80048C40u, 3210.5f);
    auto ctx = context().ra(0x80001234u);
    // A value other than 0 in a0 on entry makes the check of the second call's mode 0 mean
    // something: the set-up must load it.
    ctx->a0 = 7;
    camera_projection_setup(rdram_, ctx);
    const auto calls = fakes.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].vram, 0x8002B7FCu);
    EXPECT_EQ(static_cast<uint32_t>(calls[0].ra), 0x8002B6B8u);
    // (pointer to a halfword of its own 40-byte frame, 33.0, 4/3, 2.0, far, 1.0); the
    // halfword is aligned and clear of the argument words and of the saved ra.
    const uint32_t frame = static_cast<uint32_t>(calls[0].sp), n = static_cast<uint32_t>(calls[0].a0);
    EXPECT_EQ(frame, kStack - 40);
    EXPECT_EQ(n % 2, 0u);
    EXPECT_TRUE(n >= frame && n + 2 <= frame + 40) << std::hex << n;
    // Bytes 16 to 23 of the frame hold the fifth and sixth arguments, and 0x1C to 0x1F the saved
    // return address. A halfword written by the callee into either range would destroy them.
    EXPECT_TRUE(n + 2 <= frame + 16 || n >= frame + 24) << std::hex << n;
    EXPECT_TRUE(n + 2 <= frame + 0x1C || n >= frame + 0x20) << std::hex << n;
    EXPECT_EQ(static_cast<uint32_t>(calls[0].a1), bits(33.0f));
    // 0x3FAAAAAB is the float nearest to 4/3.
    EXPECT_EQ(static_cast<uint32_t>(calls[0].a2), 0x3FAAAAABu);
    EXPECT_EQ(static_cast<uint32_t>(calls[0].a3), bits(2.0f));
    EXPECT_EQ(w(frame + 16), w(0x80048C40u));
    EXPECT_EQ(w(frame + 20), bits(1.0f));
    EXPECT_EQ(calls[1].vram, 0x8002B750u);
    EXPECT_EQ(static_cast<uint32_t>(calls[1].ra), 0x8002B740u);
    EXPECT_EQ(calls[1].a0, 0);
    EXPECT_EQ(static_cast<uint32_t>(ctx->ra), 0x80001234u);
}

TEST_F(SetupTest, PoseSetStoresArgumentsUnchanged) {
    auto ctx = context();
    // The angles lie outside 0 to 360 on purpose: the routine must not wrap them. The yaw is the
    // fifth argument and so goes on the stack.
    ctx.arg_float(12, 1.5f).arg_float(14, -2.5f).arg(2, bits(3.5f)).arg(3, bits(361.5f)).arg(4, bits(-720.0f));
    camera_pose_set(rdram_, ctx);
    EXPECT_EQ(saved(cr::kPoseX), 1.5f);
    EXPECT_EQ(saved(cr::kPoseY), -2.5f);
    EXPECT_EQ(saved(cr::kPoseZ), 3.5f);
    EXPECT_EQ(saved(cr::kPosePitch), 361.5f);
    EXPECT_EQ(saved(cr::kPoseYaw), -720.0f);
}

// The view matrix as the rotations' formulas give it, in double precision.
mathtest::Mat view_model(double x, double y, double z, double pitch, double yaw, double roll) {
    const double d = M_PI / 180.0;
    const double cp = std::cos(pitch * d), sp = std::sin(pitch * d), cy = std::cos(yaw * d), sy = std::sin(yaw * d),
                 cr_ = std::cos(roll * d), sr = std::sin(roll * d);
    // Vectors are rows, so the product ryr x rp applies the yaw-and-roll factor first and the
    // pitch after it.
    const double ryr[3][3] = {{cy * cr_, cy * sr, -sy}, {-sr, cr_, 0}, {sy * cr_, sy * sr, cy}};
    const double rp[3][3] = {{1, 0, 0}, {0, cp, sp}, {0, -sp, cp}};
    double r[3][3] = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) r[i][j] += ryr[i][k] * rp[k][j];
    mathtest::Mat m = mathtest::identity();
    // The translation comes before the rotation, so the last row is the negated position times the
    // rotation. With all angles at 0 and the camera at (1, 2, 3) it is (-1, -2, -3).
    const double t[3] = {-x, -y, -z};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i][j] = static_cast<float>(r[i][j]);
    for (int j = 0; j < 3; ++j) {
        double s = 0;
        for (int k = 0; k < 3; ++k) s += t[k] * r[k][j];
        m[3][j] = static_cast<float>(s);
    }
    return m;
}

TEST_F(SetupTest, MatricesBuildIntoTheCurrentParity) {
    // Garbage in parity 0's members shows they stay.
    for (uint32_t a = cr::kCameraMatrixBlock; a < cr::kCameraStep; a += 4) set_w(a, 0x7F7F7F7Fu);
    // Each matrix is a pair of 64-byte members, and parity 1 selects the second, hence the + 64 on
    // the addresses read below.
    set_b(ml::kFrameParityByte, 1);
    set_position(1.0f, 2.0f, 3.0f);
    set_f(cr::kCameraPitch, 10.0f), set_f(cr::kCameraYaw, 30.0f), set_f(cr::kCameraRoll, 5.0f);
    auto ctx = context();
    ctx->ra = static_cast<int32_t>(0x80001230u);
    // The return address waits in the routine's own frame: nothing above it changes.
    const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kStack, 0x100);
    camera_matrices_build(rdram_, ctx);
    EXPECT_EQ(static_cast<uint32_t>(ctx->sp), kStack);
    EXPECT_EQ(static_cast<uint32_t>(ctx->ra), 0x80001230u);
    EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
    const auto t = mathtest::read_mat(rdram_, cr::kCameraTranslationMatrix + 64);
    EXPECT_EQ(t[3][0], -1.0f); EXPECT_EQ(t[3][1], -2.0f); EXPECT_EQ(t[3][2], -3.0f); EXPECT_EQ(t[3][3], 1.0f);
    const auto view = mathtest::read_mat(rdram_, cr::kCameraViewMatrix + 64);
    const auto want = view_model(1, 2, 3, 10, 30, 5);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(view[i][j], want[i][j], 1e-4) << i << "," << j;
    // The garbage word must survive in the first member of all five pairs, since that frame's
    // matrices may not be touched while the other parity is built.
    for (uint32_t pair : {cr::kCameraMatrixBlock, cr::kCameraViewMatrix, cr::kCameraPitchMatrix,
                          cr::kCameraTranslationMatrix, cr::kCameraYawRollMatrix})
        for (uint32_t k = 0; k < 64; k += 4) EXPECT_EQ(w(pair + k), 0x7F7F7F7Fu);

    // The roll enters only the yaw-and-roll factor and the two views.
    const auto pitch_before = bytes(cr::kCameraPitchMatrix + 64, 64);
    // Copies from before the roll changes. The second build uses the same position, pitch and yaw,
    // so a difference can come from the roll alone.
    const auto view_before = bytes(cr::kCameraViewMatrix + 64, 64);
    set_f(cr::kCameraRoll, 40.0f);
    auto again = context();
    camera_matrices_build(rdram_, again);
    EXPECT_EQ(bytes(cr::kCameraPitchMatrix + 64, 64), pitch_before);
    EXPECT_NE(bytes(cr::kCameraViewMatrix + 64, 64), view_before);
    EXPECT_EQ(mathtest::read_mat(rdram_, cr::kCameraTranslationMatrix + 64), t);

    // A camera at the origin translates by +0.0.
    set_b(ml::kFrameParityByte, 0);
    set_position(0.0f, 0.0f, 0.0f);
    auto zero = context();
    camera_matrices_build(rdram_, zero);
    // Compared as words because negating 0.0 gives -0.0, which equals 0.0 as a float but has the
    // word 0x80000000.
    for (uint32_t j = 0; j < 3; ++j) EXPECT_EQ(w(cr::kCameraTranslationMatrix + 48 + 4 * j), 0u);
}

TEST_F(SetupTest, WorldPositionsToSceneUnits) {
    set_f(cr::kSceneScale, 230.0f);
    set_f(ml::kSceneOffset, -70.0f);
    // With scale 230 and offset -70, x is 460 / 230 = 2, the second word gives scene z 1, and the
    // third gives the height -70 + 690 / 230 = -67.
    set_w(kFirstPoint + 0, 460), set_w(kFirstPoint + 4, 230), set_w(kFirstPoint + 8, 690);
    // A separate world height, converted by the same rule into the word at 0x18: -70 - 2 = -72.
    set_w(kFirstPoint + 0x24, static_cast<uint32_t>(-460));
    auto ctx = context();
    ctx.arg(0, kFirstPoint);
    tracked_point_to_scene(rdram_, ctx);
    EXPECT_EQ(f(kFirstPoint + 0x0C), 2.0f);
    EXPECT_EQ(f(kFirstPoint + 0x10), -67.0f);
    EXPECT_EQ(f(kFirstPoint + 0x14), 1.0f);
    EXPECT_EQ(f(kFirstPoint + 0x18), -72.0f);

    const uint32_t out = 0x80100000u;
    auto p = context();
    // Same conversion from plain arguments. The outputs are ordered x, height, z, so the height
    // -70 - 10 = -80 lands in the second word although its source is the third argument.
    p.arg(0, 460).arg(1, 230).arg(2, static_cast<uint32_t>(-2300)).arg(3, out).arg(4, out + 4).arg(5, out + 8);
    point_to_scene(rdram_, p);
    EXPECT_EQ(f(out), 2.0f);
    EXPECT_EQ(f(out + 4), -80.0f);
    EXPECT_EQ(f(out + 8), 1.0f);
}

}  // namespace
