// The frame's view matrices from the camera's position and angles, and the conversion of
// world positions (z up) into scene units (y up).
#include "camera_kit.h"
#include "translated/camera/routines.h"
#include "translated/math/float_matrix.h"

namespace bmk::translated {

using namespace camera_ram;
using namespace camera_detail;

namespace {
constexpr int64_t kMatricesFrame = 24;
constexpr int64_t kMatricesRa = 0x14;

// Fields of a tracked-point record.
constexpr int64_t kPointX = 0x00;
constexpr int64_t kPointY = 0x04;
constexpr int64_t kPointZ = 0x08;
constexpr int64_t kPointSceneX = 0x0C;
constexpr int64_t kPointSceneY = 0x10;
constexpr int64_t kPointSceneZ = 0x14;
constexpr int64_t kPointSceneW = 0x18;
constexpr int64_t kPointW = 0x24;

int64_t member(const uint8_t* rdram, uint32_t pair) { return reg(pair + kMatrixSize * frame_parity(rdram)); }

float to_scene(const uint8_t* rdram, int32_t v) { return static_cast<float>(v) / rdf(rdram, kSceneScale); }
}  // namespace

// Rp, Ryr and T, then T x Ryr and the view T x Ryr x Rp, in the current member of each pair.
void camera_matrices_build(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002B854, 0x8002B884, 0x8002B8B8, 0x8002B908, 0x8002B940, 0x8002B978);
    ctx->sp -= kMatricesFrame;
    dedara::sw(rdram, ctx->sp + kMatricesRa, ctx->ra);
    ctx->a0 = member(rdram, kCameraPitchMatrix);
    ctx->a1 = reg(u32(rd32(rdram, kCameraPitch)));
    ctx->a2 = float_reg(0.0f);
    ctx->a3 = float_reg(0.0f);
    DEDARA_CALL(0x8002B884, 0x80036CD0, mtx_rotate_rpy_f);
    ctx->a0 = member(rdram, kCameraYawRollMatrix);
    ctx->a1 = float_reg(0.0f);
    ctx->a2 = reg(u32(rd32(rdram, kCameraYaw)));
    ctx->a3 = reg(u32(rd32(rdram, kCameraRoll)));
    DEDARA_CALL(0x8002B8B8, 0x80036CD0, mtx_rotate_rpy_f);
    ctx->a0 = member(rdram, kCameraTranslationMatrix);
    ctx->a1 = float_reg(0.0f - rdf(rdram, kCameraPosition));
    ctx->a2 = float_reg(0.0f - rdf(rdram, kCameraY));
    ctx->a3 = float_reg(0.0f - rdf(rdram, kCameraZ));
    DEDARA_CALL(0x8002B908, 0x80033780, mtx_translate_f);
    ctx->a0 = member(rdram, kCameraTranslationMatrix);
    ctx->a1 = member(rdram, kCameraYawRollMatrix);
    ctx->a2 = member(rdram, kCameraMatrixBlock);
    DEDARA_CALL(0x8002B940, 0x80036F10, mtx_mul_f);
    ctx->a0 = member(rdram, kCameraMatrixBlock);
    ctx->a1 = member(rdram, kCameraPitchMatrix);
    ctx->a2 = member(rdram, kCameraViewMatrix);
    DEDARA_CALL(0x8002B978, 0x80036F10, mtx_mul_f);
    ctx->ra = dedara::lw(rdram, ctx->sp + kMatricesRa);
    ctx->sp += kMatricesFrame;
}

// A tracked point's scene fields from its integer position.
void tracked_point_to_scene(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002B990);
    const int64_t rec = reg(u32(ctx->a0));
    const float offset = rdf(rdram, mainloop::kSceneOffset);
    dedara::swc1(rdram, rec + kPointSceneX, to_scene(rdram, dedara::lw(rdram, rec + kPointX)));
    dedara::swc1(rdram, rec + kPointSceneY, to_scene(rdram, dedara::lw(rdram, rec + kPointZ)) + offset);
    dedara::swc1(rdram, rec + kPointSceneZ, to_scene(rdram, dedara::lw(rdram, rec + kPointY)));
    dedara::swc1(rdram, rec + kPointSceneW, to_scene(rdram, dedara::lw(rdram, rec + kPointW)) + offset);
}

// One world position into scene units through three pointers.
void point_to_scene(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002BA14);
    const float offset = rdf(rdram, mainloop::kSceneOffset);
    dedara::swc1(rdram, reg(u32(ctx->a3)), to_scene(rdram, static_cast<int32_t>(ctx->a0)));
    dedara::swc1(rdram, dedara::lw(rdram, ctx->sp + 16), to_scene(rdram, static_cast<int32_t>(ctx->a2)) + offset);
    dedara::swc1(rdram, dedara::lw(rdram, ctx->sp + 20), to_scene(rdram, static_cast<int32_t>(ctx->a1)));
}

DEDARA_REGISTER(kSectionResident, 0x8002B854, dedara::kSizeToNext, camera_matrices_build);
DEDARA_REGISTER(kSectionResident, 0x8002B990, dedara::kSizeToNext, tracked_point_to_scene);
DEDARA_REGISTER(kSectionResident, 0x8002BA14, dedara::kSizeToNext, point_to_scene);

}  // namespace bmk::translated
