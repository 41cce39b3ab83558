// The camera's pose blend, its double-precision arcsine, and the two angle helpers that
// keep angles in degrees comparable (within 180 of a target) and in range (0 to 360).
#include <cmath>

#include "camera_kit.h"
#include "translated/camera/routines.h"
#include "translated/math/trig.h"

namespace bmk::translated {

using namespace camera_ram;
using namespace camera_detail;

namespace {
// camera_pose_blend's frame: the two five-float poses, t and n, the return address.
constexpr int64_t kBlendFrame = 104;
constexpr int64_t kBlendA = 0x18;
constexpr int64_t kBlendB = 0x30;
constexpr int64_t kBlendT = 0x48;
constexpr int64_t kBlendN = 0x4C;
constexpr int64_t kBlendRa = 0x54;

// asin_d's frame: the argument and the near-one z across the square root.
constexpr int64_t kAsinFrame = 96;
constexpr int64_t kAsinV = 0x18;
constexpr int64_t kAsinZ = 0x20;
constexpr int64_t kAsinRa = 0x2C;

// Camera value i of a pose: x, y, z, pitch, yaw (the camera fields follow that layout).
float blend_value(const uint8_t* rdram, const DedaraContext* ctx, int i) {
    const float a = frame_f(rdram, ctx, kBlendA + 4 * i);
    const float b = frame_f(rdram, ctx, kBlendB + 4 * i);
    const float tf = static_cast<float>(dedara::lw(rdram, ctx->sp + kBlendT));
    const float nf = static_cast<float>(dedara::lw(rdram, ctx->sp + kBlendN));
    return ((b - a) * tf) / nf + a;
}

double coef(const uint8_t* rdram, uint32_t table, int i) { return rdd(rdram, table + 8u * static_cast<uint32_t>(i)); }

// The inner rational function: (P(z) * z * v) / Q(z) + v.
double asin_inner(const uint8_t* rdram, double z, double v) {
    const double p = coef(rdram, kAsinP, 0) +
                     z * (coef(rdram, kAsinP, 1) +
                          z * (coef(rdram, kAsinP, 2) + z * (coef(rdram, kAsinP, 3) + z * coef(rdram, kAsinP, 4))));
    const double q = coef(rdram, kAsinQ, 0) +
                     z * (coef(rdram, kAsinQ, 1) + z * (coef(rdram, kAsinQ, 2) + z * (coef(rdram, kAsinQ, 3) + z)));
    return ((p * z) * v) / q + v;
}

uint32_t high_word(double v) { return static_cast<uint32_t>(std::bit_cast<uint64_t>(v) >> 32); }
}  // namespace

// Places the camera part of the way between a pose and its current pose: t of n, from the
// pose toward the camera when from_pose is not 0, else from the camera toward the pose.
void camera_pose_blend(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002D864, 0x8002DA04, 0x8002DA28, 0x8002DA34, 0x8002DA5C);
    ctx->sp -= kBlendFrame;
    dedara::sw(rdram, ctx->sp + kBlendRa, ctx->ra);
    {
        const int64_t pose = reg(u32(ctx->a0));
        const int64_t from = ctx->a3 != 0 ? kBlendA : kBlendB;
        const int64_t to = ctx->a3 != 0 ? kBlendB : kBlendA;
        for (int i = 0; i < 5; ++i) {
            dedara::sw(rdram, ctx->sp + from + 4 * i, dedara::lwu(rdram, pose + 4 * i));
            dedara::sw(rdram, ctx->sp + to + 4 * i, u32(rd32(rdram, kCameraPosition + 4u * static_cast<uint32_t>(i))));
        }
        dedara::sw(rdram, ctx->sp + kBlendT, ctx->a1);
        dedara::sw(rdram, ctx->sp + kBlendN, ctx->a2);
        for (int i = 0; i < 3; ++i) wrf(rdram, kCameraPosition + 4u * static_cast<uint32_t>(i), blend_value(rdram, ctx, i));
    }
    dedara::fpr_s(ctx, 12) = frame_f(rdram, ctx, kBlendB + 4 * 3);
    ctx->a1 = ctx->sp + kBlendA + 4 * 3;
    DEDARA_CALL(0x8002DA04, 0x8002DA7C, angle_align_near);
    wrf(rdram, kCameraPitch, blend_value(rdram, ctx, 3));
    ctx->a0 = reg(kCameraPitch);
    DEDARA_CALL(0x8002DA28, 0x8002DAE8, angle_wrap);
    dedara::fpr_s(ctx, 12) = frame_f(rdram, ctx, kBlendB + 4 * 4);
    ctx->a1 = ctx->sp + kBlendA + 4 * 4;
    DEDARA_CALL(0x8002DA34, 0x8002DA7C, angle_align_near);
    wrf(rdram, kCameraYaw, blend_value(rdram, ctx, 4));
    ctx->a0 = reg(kCameraYaw);
    DEDARA_CALL(0x8002DA5C, 0x8002DAE8, angle_wrap);
    ctx->ra = dedara::lw(rdram, ctx->sp + kBlendRa);
    ctx->sp += kBlendFrame;
}

// Moves an angle by one turn toward a target when it lies more than 180 degrees away.
void angle_align_near(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002DA7C);
    const int64_t p = reg(u32(ctx->a1));
    const float a = dedara::lwc1(rdram, p);
    const float d = dedara::fpr_s(ctx, 12) - a;
    if (d > 180.0f) {
        dedara::swc1(rdram, p, a + 360.0f);
    } else if (d < -180.0f) {
        dedara::swc1(rdram, p, a - 360.0f);
    }
}

// Brings an angle into 0 <= a < 360 a turn at a time.
void angle_wrap(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002DAE8);
    const int64_t p = reg(u32(ctx->a0));
    float a = dedara::lwc1(rdram, p);
    while (a < 0.0f && angle_step(a, 360.0f)) {
        dedara::swc1(rdram, p, a);
        a = dedara::lwc1(rdram, p);
    }
    while (a >= 360.0f && angle_step(a, -360.0f)) {
        dedara::swc1(rdram, p, a);
        a = dedara::lwc1(rdram, p);
    }
}

// Arcsine in radians of a double, by range of the argument's exponent.
void asin_d(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002DFF0, 0x8002E214);
    ctx->sp -= kAsinFrame;
    dedara::sw(rdram, ctx->sp + kAsinRa, ctx->ra);
    {
        const double v = dedara::fpr_d(ctx, 12);
        frame_set_d(rdram, ctx, kAsinV, v);
        const uint32_t e = (high_word(v) >> 20) & 2047u;
        const double one = rdd(rdram, kAsinOne);
        double result;
        if (e < 995) {
            result = v;
        } else if (e < 1022) {
            result = asin_inner(rdram, v * v, v);
        } else if (e > 1022) {
            if (v == one) result = rdd(rdram, kAsinHalf);
            else if (v == rdd(rdram, kAsinMinusOne)) result = rdd(rdram, kAsinMinusHalf);
            else result = 0.0;
        } else if (std::fabs(v) < rdd(rdram, kAsinBound)) {
            const double y = (v * v + v * v) - one;
            const double t = asin_inner(rdram, y * y, y);
            result = static_cast<int32_t>(high_word(v)) > 0 ? rdd(rdram, kAsinQuarter) + t * 0.5
                                                            : rdd(rdram, kAsinMinusQuarter) - t * 0.5;
        } else {
            const double z = (one - std::fabs(v)) * 0.5;
            frame_set_d(rdram, ctx, kAsinZ, z);
            dedara::fpr_s(ctx, 12) = static_cast<float>(z);
            goto near_one;
        }
        dedara::fpr_d(ctx, 0) = result;
        goto done;
    }
near_one:
    DEDARA_CALL(0x8002E214, 0x80033F70, sqrt_f);
    {
        const double v = frame_d(rdram, ctx, kAsinV);
        const double z = frame_d(rdram, ctx, kAsinZ);
        const double s = static_cast<double>(dedara::fpr_s(ctx, 0));
        const double r = coef(rdram, kAsinR, 0) + z * (coef(rdram, kAsinR, 1) + z * coef(rdram, kAsinR, 2));
        const double q = coef(rdram, kAsinS, 0) + z * (coef(rdram, kAsinS, 1) + z * (coef(rdram, kAsinS, 2) + z));
        const double t = ((r * z) * s) / q + s;
        dedara::fpr_d(ctx, 0) = static_cast<int32_t>(high_word(v)) > 0 ? rdd(rdram, kAsinHalf) - (t + t)
                                                                       : rdd(rdram, kAsinMinusHalf) + (t + t);
    }
done:
    ctx->ra = dedara::lw(rdram, ctx->sp + kAsinRa);
    ctx->sp += kAsinFrame;
}

DEDARA_REGISTER(kSectionResident, 0x8002D864, dedara::kSizeToNext, camera_pose_blend);
DEDARA_REGISTER(kSectionResident, 0x8002DA7C, dedara::kSizeToNext, angle_align_near);
DEDARA_REGISTER(kSectionResident, 0x8002DAE8, dedara::kSizeToNext, angle_wrap);
DEDARA_REGISTER(kSectionResident, 0x8002DFF0, dedara::kSizeToNext, asin_d);

}  // namespace bmk::translated
