// One follow-camera frame (the two tracked points, the camera step and its matrices) and
// the placement of 40 fight objects, as the fight's main loop runs them.
#include <benchmark/benchmark.h>

#include <cmath>

#include "../tests/translated/math/math_test_util.h"
#include "testkit/rdram_fixture.h"
#include "translated/camera/camera_ram.h"
#include "translated/camera/routines.h"
#include "translated/mainloop/mainloop_ram.h"

namespace {

namespace cr = bmk::translated::camera_ram;
namespace ml = bmk::translated::mainloop;
using namespace bmk::translated;

// Times a camera frame on a planted two-fighter scene. plant_fight writes the constants, fighter
// points and object positions straight into game memory; the benchmark then passes addresses
// through the context's registers, as the translated routines expect. Both tracked points are
// converted before camera_update receives them, and the matrices are built before the objects are
// placed. Planting happens once, so whatever the routines leave in memory carries over into the
// next iteration.
constexpr uint32_t kStack = 0x80300000u;
constexpr uint32_t kFirstPoint = 0x8004A348u;
constexpr uint32_t kSecondPoint = 0x8004A378u;
constexpr uint32_t kScratch = 0x80100000u;

// Sign-extends as a MIPS register does: 0x8004A348 becomes 0xFFFFFFFF8004A348.
int64_t at(uint32_t a) { return static_cast<int32_t>(a); }
void set_f(uint8_t* rd, uint32_t a, float v) { dedara::swc1(rd, at(a), v); }
void set_d(uint8_t* rd, uint32_t a, double v) { dedara::sdc1(rd, at(a), v); }
void set_w(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, at(a), v); }

// A fight in scene 1 with the camera following two fighters.
void plant_fight(uint8_t* rd) {
    mathtest::plant_game_constants(rd);
    // Series coefficients of arcsine for x^3 to x^11. They are stored times 1e6, and so are the
    // single values at kAsinQ and kAsinS, so a quotient of the two gives the plain coefficient
    // back: (1e6 / 6) / 1e6 = 1/6. The first table takes five terms, the second the first three.
    const double taylor[5] = {1.0 / 6, 3.0 / 40, 15.0 / 336, 105.0 / 3456, 945.0 / 42240};
    for (uint32_t i = 0; i < 5; ++i) set_d(rd, cr::kAsinP + 8 * i, 1e6 * taylor[i]);
    for (uint32_t i = 0; i < 3; ++i) set_d(rd, cr::kAsinR + 8 * i, 1e6 * taylor[i]);
    set_d(rd, cr::kAsinQ, 1e6), set_d(rd, cr::kAsinS, 1e6);
    set_d(rd, cr::kAsinOne, 1.0), set_d(rd, cr::kAsinMinusOne, -1.0), set_d(rd, cr::kAsinBound, 0.75);
    set_d(rd, cr::kAsinQuarter, M_PI / 4), set_d(rd, cr::kAsinHalf, M_PI / 2);
    set_d(rd, cr::kAsinMinusQuarter, -M_PI / 4), set_d(rd, cr::kAsinMinusHalf, -M_PI / 2);
    // The comma keeps both writes inside the unbraced loop. These pairs hold 180 then pi, a ratio
    // of about 57.3 degrees per radian; the orbit pairs below hold pi then 180, the inverse, so
    // the order matters.
    for (uint32_t a : {cr::kYawRuleSide, cr::kYawRuleOther, cr::kPitchDegrees}) set_d(rd, a, 180.0), set_d(rd, a + 8, M_PI);
    for (uint32_t a : {cr::kOrbitBaseNegative, cr::kOrbitBasePositive}) set_d(rd, a, M_PI), set_d(rd, a + 8, 180.0);
    set_d(rd, cr::kDirectionLengthZero, 1.0);
    set_d(rd, cr::kPitchDistanceMin, 1e-3), set_d(rd, cr::kPitchDivisorFixed, 1.0);
    set_f(rd, cr::kFollowDistanceMax, 400000.0f);
    set_f(rd, cr::kEyeHeightScene11 + 4, 20000.0f);
    set_f(rd, cr::kLimitScene1X, -1000.0f);
    set_f(rd, cr::kSceneScale, 230.0f);
    set_f(rd, cr::kSizeConstant, 60000.0f);
    set_w(rd, cr::kCameraRange, 98000);
    dedara::sb(rd, at(ml::kSceneNumber), 1);
    dedara::sb(rd, at(ml::kFightRunState), 1);
    set_w(rd, cr::kPairDistance, 40000);
    // A unit direction, since 0.64 + 0.36 = 1; keep the length at 1 when changing it.
    set_f(rd, cr::kPairDirectionFloats, 0.8f), set_f(rd, cr::kPairDirectionFloats + 4, 0.6f);
    // Byte offset 20 is float 5, so these are the first two diagonal entries of a 4x4 matrix.
    set_f(rd, cr::kCameraProjectionMatrix, 1.8f), set_f(rd, cr::kCameraProjectionMatrix + 20, 2.4f);
    const int32_t world[2][4] = {{-20000, 3000, 0, 0}, {25000, -2000, 4000, 0}};
    for (uint32_t p = 0; p < 2; ++p) {
        const uint32_t rec = p == 0 ? kFirstPoint : kSecondPoint;
        for (uint32_t i = 0; i < 3; ++i) set_w(rd, rec + 4 * i, static_cast<uint32_t>(world[p][i]));
    }
    // Spreads the 40 slots evenly: the word at +4 runs from -30000 to 28500, the one at +8 from
    // -4000 to 3800, and the one at +12 cycles through 0 to 4000.
    for (uint32_t slot = 0; slot < 40; ++slot) {
        const uint32_t obj = ml::kFightObject + ml::kFightObjectStride * slot;
        set_w(rd, obj + 4, static_cast<uint32_t>(-30000 + 1500 * static_cast<int32_t>(slot)));
        set_w(rd, obj + 8, static_cast<uint32_t>(-4000 + 200 * static_cast<int32_t>(slot)));
        set_w(rd, obj + 12, 1000u * (slot % 5));
    }
}

void BM_CameraFrameAndPlacements(benchmark::State& state) {
    testkit::reset_runtime_state();
    uint8_t* rd = testkit::rdram();
    plant_fight(rd);
    DedaraContext ctx;
    for (auto _ : state) {
        dedara::init_context(&ctx);
        ctx.sp = at(kStack);
        ctx.a0 = at(kFirstPoint);
        tracked_point_to_scene(rd, &ctx);
        ctx.a0 = at(kSecondPoint);
        tracked_point_to_scene(rd, &ctx);
        // Argument registers needn't survive a call under the MIPS convention, so a0 and a1 are
        // loaded afresh here and for each placement.
        ctx.a0 = at(kFirstPoint), ctx.a1 = at(kSecondPoint);
        camera_update(rd, &ctx);
        camera_matrices_build(rd, &ctx);
        for (uint32_t slot = 0; slot < 40; ++slot) {
            ctx.a0 = at(ml::kFightObject + ml::kFightObjectStride * slot);
            ctx.a1 = at(kScratch);
            place_in_scene(rd, &ctx);
        }
        benchmark::DoNotOptimize(dedara::lw(rd, at(ml::kFightObject + 0x70)));
    }
    // One item is a whole frame, 40 placements included, so items per second reads as frames per
    // second.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CameraFrameAndPlacements);

}  // namespace
