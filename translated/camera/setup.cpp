// Camera set-up: the perspective projection of a fight or 3D screen, the range constant
// of each range mode, and the saved pose filled from arguments.
#include "camera_kit.h"
#include "translated/camera/routines.h"
#include "translated/math/float_matrix.h"

namespace bmk::translated {

using namespace camera_ram;
using namespace camera_detail;

namespace {
// camera_projection_setup's frame: the normaliser halfword that the projection writes.
constexpr int64_t kSetupFrame = 40;
constexpr int64_t kSetupNormaliser = 0x24;
constexpr int64_t kSetupRa = 0x1C;
// camera_perspective_build's frame.
constexpr int64_t kBuildFrame = 40;
constexpr int64_t kBuildRa = 0x24;
constexpr uint32_t kAspectBits = 0x3FAAAAABu;  // 4/3 in single precision
}  // namespace

// Builds the projection, clears the saved pose and the roll, arms the opening move's
// timer and selects range mode 0.
void camera_projection_setup(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002B680, 0x8002B6B0, 0x8002B738);
    ctx->sp -= kSetupFrame;
    dedara::sw(rdram, ctx->sp + kSetupRa, ctx->ra);
    ctx->a0 = ctx->sp + kSetupNormaliser;
    ctx->a1 = float_reg(33.0f);
    ctx->a2 = reg(kAspectBits);
    ctx->a3 = float_reg(2.0f);
    dedara::sw(rdram, ctx->sp + 16, u32(rd32(rdram, kFarPlane)));
    frame_set_f(rdram, ctx, 20, 1.0f);
    ctx->ra = reg(0x8002B6B8u);
    DEDARA_CALL(0x8002B6B0, 0x8002B7FC, camera_perspective_build);
    {
        wrf(rdram, kCameraSavedPose + kPoseYaw, 0.0f);
        const uint32_t zero = u32(rd32(rdram, kCameraSavedPose + kPoseYaw));
        wr32(rdram, kCameraSavedPose + kPosePitch, zero);
        wr32(rdram, kCameraSavedPose + kPoseZ, zero);
        wr32(rdram, kCameraSavedPose + kPoseY, zero);
        wr32(rdram, kCameraSavedPose + kPoseX, zero);
        wr32(rdram, kCameraMoveTimer, scene_number(rdram) == 12 ? 120u : 80u);
        wrf(rdram, kCameraRoll, 0.0f);
    }
    ctx->a0 = 0;
    ctx->ra = reg(0x8002B740u);
    DEDARA_CALL(0x8002B738, 0x8002B750, camera_set_range_mode);
    ctx->ra = dedara::lw(rdram, ctx->sp + kSetupRa);
    ctx->sp += kSetupFrame;
}

// The camera's distance constant of a range mode; the mode's low byte is kept.
void camera_set_range_mode(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002B750);
    const int32_t mode = static_cast<int32_t>(ctx->a0);
    int32_t range = 98000;
    if (mode == 1) range = 178000;
    else if (mode == 2 || mode == 3) range = 70000;
    wr32(rdram, kCameraRange, static_cast<uint32_t>(range));
    wr8(rdram, kCameraRangeMode, static_cast<uint32_t>(mode) & 0xFFu);
}

// Fills the saved pose: x, y, z, pitch, yaw in this order.
void camera_pose_set(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002B7BC);
    wrf(rdram, kCameraSavedPose + kPoseX, dedara::fpr_s(ctx, 12));
    wrf(rdram, kCameraSavedPose + kPoseY, dedara::fpr_s(ctx, 14));
    wr32(rdram, kCameraSavedPose + kPoseZ, u32(ctx->a2));
    wr32(rdram, kCameraSavedPose + kPosePitch, u32(ctx->a3));
    wr32(rdram, kCameraSavedPose + kPoseYaw, dedara::lwu(rdram, ctx->sp + 16));
}

// The perspective projection into the camera's projection matrix.
void camera_perspective_build(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002B7FC, 0x8002B83C);
    ctx->sp -= kBuildFrame;
    dedara::sw(rdram, ctx->sp + kBuildRa, ctx->ra);
    dedara::sw(rdram, ctx->sp + 16, ctx->a3);                                     // near
    dedara::sw(rdram, ctx->sp + 20, dedara::lwu(rdram, ctx->sp + kBuildFrame + 16));  // far
    dedara::sw(rdram, ctx->sp + 24, dedara::lwu(rdram, ctx->sp + kBuildFrame + 20));  // scale
    ctx->a3 = ctx->a2;
    ctx->a2 = ctx->a1;
    ctx->a1 = ctx->a0;
    ctx->a0 = reg(kCameraProjectionMatrix);
    ctx->ra = reg(0x8002B844u);
    DEDARA_CALL(0x8002B83C, 0x80032C90, mtx_perspective_f);
    ctx->ra = dedara::lw(rdram, ctx->sp + kBuildRa);
    ctx->sp += kBuildFrame;
}

DEDARA_REGISTER(kSectionResident, 0x8002B680, dedara::kSizeToNext, camera_projection_setup);
DEDARA_REGISTER(kSectionResident, 0x8002B750, dedara::kSizeToNext, camera_set_range_mode);
DEDARA_REGISTER(kSectionResident, 0x8002B7BC, dedara::kSizeToNext, camera_pose_set);
DEDARA_REGISTER(kSectionResident, 0x8002B7FC, dedara::kSizeToNext, camera_perspective_build);

}  // namespace bmk::translated
