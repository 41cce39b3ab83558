// Placement of scene points on the 320 x 240 screen: the size factor that grows as a
// point nears the camera, the screen position through the view and projection, a general
// vector transform, and both at once for a fight object.
#include <cmath>

#include "camera_kit.h"
#include "translated/camera/routines.h"
#include "translated/math/trig.h"

namespace bmk::translated {

using namespace camera_ram;
using namespace camera_detail;

namespace {
constexpr int64_t kProjectFrame = 24;
constexpr int64_t kProjectRa = 0x14;
constexpr int64_t kPlaceFrame = 32;
constexpr int64_t kPlaceRa = 0x14;
constexpr int64_t kPlaceObject = 0x18;
constexpr int64_t kPlaceRecord = 0x1C;

// Fields of a fight object and of the scratch record.
using fight_ram::kObjX;
using fight_ram::kObjZ;
using fight_ram::kObjHeight;
using fight_ram::kObjScreenX;
using fight_ram::kObjScreenY;
using fight_ram::kObjDepth;
constexpr int64_t kRecordX = 0x0C;
constexpr int64_t kRecordY = 0x10;
constexpr int64_t kRecordZ = 0x14;

constexpr float kTwoTo31 = 2147483648.0f;
}  // namespace

// Size factor K / (scale x distance to the camera), truncated toward zero; a negative,
// too large or undefined factor stores 0xFFFFFFFF.
void point_project(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002DB68, 0x8002DB6A);
    ctx->sp -= kProjectFrame;
    dedara::sw(rdram, ctx->sp + kProjectRa, ctx->ra);
    dedara::swc1(rdram, ctx->sp + kProjectFrame + 0, dedara::fpr_s(ctx, 12));
    dedara::sw(rdram, ctx->sp + kProjectFrame + 8, ctx->a2);
    dedara::sw(rdram, ctx->sp + kProjectFrame + 12, ctx->a3);
    {
        const float dx = rdf(rdram, kCameraPosition) - dedara::fpr_s(ctx, 12);
        const float dy = rdf(rdram, kCameraY) - dedara::fpr_s(ctx, 14);
        const float dz = rdf(rdram, kCameraZ) - reg_float(ctx->a2);
        dedara::fpr_s(ctx, 12) = (dx * dx + dy * dy) + dz * dz;
    }
    DEDARA_CALL(0x8002DB6A, 0x80033F70, sqrt_f);
    {
        const float q = rdf(rdram, kSizeConstant) / (rdf(rdram, kSceneScale) * dedara::fpr_s(ctx, 0));
        uint32_t size = 0xFFFFFFFFu;
        if (q < kTwoTo31 && q > -1.0f) {
            const uint32_t saved = dedara::cfc1_fcsr(ctx);
            dedara::set_rounding_mode(ctx, dedara::RoundingMode::TowardZero);
            size = static_cast<uint32_t>(dedara::cvt_w_s(ctx, q));
            dedara::ctc1_fcsr(ctx, saved);
        }
        dedara::sw(rdram, dedara::lw(rdram, ctx->sp + kProjectFrame + 12), size);
    }
    ctx->ra = dedara::lw(rdram, ctx->sp + kProjectRa);
    ctx->sp += kProjectFrame;
}

// Screen position in 1/65536 pixel through the current view matrix and the projection.
void depth_scale(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002DC74);
    const uint32_t m = kCameraViewMatrix + kMatrixSize * frame_parity(rdram);
    const float x = dedara::fpr_s(ctx, 12);
    const float y = dedara::fpr_s(ctx, 14);
    const float z = reg_float(ctx->a2);
    auto e = [&](uint32_t k) { return rdf(rdram, m + 4 * k); };
    const float vx = ((e(0) * x + e(4) * y) + e(8) * z) + e(12);
    const float vy = ((e(1) * x + e(5) * y) + e(9) * z) + e(13);
    const float vz = ((e(2) * x + e(6) * y) + e(10) * z) + e(14);
    float w = neg(vz);
    if (static_cast<double>(w) < 0.5) w = 0.5f;
    float sx = ((rdf(rdram, kCameraProjectionMatrix) * vx) * 160.0f) / w + 160.0f;
    float sy = 120.0f - ((vy * rdf(rdram, kCameraProjectionMatrix + 20)) * 120.0f) / w;
    if (sx > 500.0f) sx = 500.0f;
    if (sx < -500.0f) sx = -500.0f;
    if (sy > 800.0f) sy = 800.0f;
    else if (sy < -500.0f) sy = -500.0f;
    dedara::sw(rdram, reg(u32(ctx->a3)), static_cast<uint32_t>(dedara::trunc_w_s(sx * 65536.0f)));
    dedara::sw(rdram, dedara::lw(rdram, ctx->sp + 16), static_cast<uint32_t>(dedara::trunc_w_s(sy * 65536.0f)));
}

// A 4-component row vector through a float matrix, each component stored before the
// next column is read.
void mtx_xform4_f(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002DE38);
    const int64_t mf = reg(u32(ctx->a0));
    const float x = reg_float(ctx->a1);
    const float y = reg_float(ctx->a2);
    const float z = reg_float(ctx->a3);
    const float w = dedara::lwc1(rdram, ctx->sp + 16);
    for (int j = 0; j < 4; ++j) {
        auto e = [&](int r) { return dedara::lwc1(rdram, mf + 16 * r + 4 * j); };
        const float out = ((x * e(0) + y * e(1)) + z * e(2)) + w * e(3);
        dedara::swc1(rdram, dedara::lw(rdram, ctx->sp + 20 + 4 * j), out);
    }
}

// A fight object's scene position into the scratch record, then its size factor and its
// screen position into the object.
void place_in_scene(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002DF2C, 0x8002DF2E, 0x8002DF36);
    ctx->sp -= kPlaceFrame;
    dedara::sw(rdram, ctx->sp + kPlaceRa, ctx->ra);
    dedara::sw(rdram, ctx->sp + kPlaceObject, ctx->a0);
    dedara::sw(rdram, ctx->sp + kPlaceRecord, ctx->a1);
    {
        const int64_t obj = reg(u32(ctx->a0));
        const int64_t rec = reg(u32(ctx->a1));
        dedara::swc1(rdram, rec + kRecordX, static_cast<float>(dedara::lw(rdram, obj + kObjX)) / rdf(rdram, kSceneScale));
        dedara::swc1(rdram, rec + kRecordY,
                     static_cast<float>(dedara::lw(rdram, obj + kObjHeight)) / rdf(rdram, kSceneScale) +
                         rdf(rdram, mainloop::kSceneOffset));
        dedara::swc1(rdram, rec + kRecordZ,
                     static_cast<float>(dedara::lw(rdram, obj + kObjZ)) / rdf(rdram, kSceneScale));
        dedara::fpr_s(ctx, 12) = dedara::lwc1(rdram, rec + kRecordX);
        dedara::fpr_s(ctx, 14) = dedara::lwc1(rdram, rec + kRecordY);
        ctx->a2 = dedara::lw(rdram, rec + kRecordZ);
        ctx->a3 = obj + kObjDepth;
    }
    DEDARA_CALL(0x8002DF2E, 0x8002DB68, point_project);
    {
        const int64_t obj = dedara::lw(rdram, ctx->sp + kPlaceObject);
        const int64_t rec = dedara::lw(rdram, ctx->sp + kPlaceRecord);
        dedara::fpr_s(ctx, 12) = dedara::lwc1(rdram, rec + kRecordX);
        dedara::fpr_s(ctx, 14) = dedara::lwc1(rdram, rec + kRecordY);
        ctx->a2 = dedara::lw(rdram, rec + kRecordZ);
        ctx->a3 = obj + kObjScreenX;
        dedara::sw(rdram, ctx->sp + 16, u32(obj + kObjScreenY));
    }
    DEDARA_CALL(0x8002DF36, 0x8002DC74, depth_scale);
    ctx->ra = dedara::lw(rdram, ctx->sp + kPlaceRa);
    ctx->sp += kPlaceFrame;
}

DEDARA_REGISTER(kSectionResident, 0x8002DB68, dedara::kSizeToNext, point_project);
DEDARA_REGISTER(kSectionResident, 0x8002DC74, dedara::kSizeToNext, depth_scale);
DEDARA_REGISTER(kSectionResident, 0x8002DE38, dedara::kSizeToNext, mtx_xform4_f);
DEDARA_REGISTER(kSectionResident, 0x8002DF2C, dedara::kSizeToNext, place_in_scene);

}  // namespace bmk::translated
