/*
 * Gives each test a RAM image on which the camera routines can run without the game's own data.
 * SetUp plants the math constants, the arcsine coefficients and the camera words in turn, and a
 * test may then overwrite any of them before its call. Tests write their inputs with the setters,
 * run a routine on a new context() and read the outcome from the same RAM. RAM therefore carries
 * over between calls within one test, while registers start afresh with each context.
 */
#pragma once
// Shared set-up of the camera tests: every game-data word the camera and placement
// routines read is planted (trig series, an arcsine built from its Taylor series, degree
// factors, limits, move table), with access helpers for game RAM.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "../math/math_test_util.h"
#include "testkit/testkit.h"
#include "translated/camera/camera_ram.h"
#include "translated/camera/routines.h"
#include "translated/mainloop/mainloop_ram.h"

namespace camera_test {

namespace cr = bmk::translated::camera_ram;
namespace ml = bmk::translated::mainloop;
using namespace bmk::translated;

// Start value of the stack pointer in every context made here, which tests compare with sp after a
// call to see that the routine restored it.
inline constexpr uint32_t kStack = 0x80300000u;
inline constexpr uint32_t kFirstPoint = 0x8004A348u;   // the two tracked-point records
inline constexpr uint32_t kSecondPoint = 0x8004A378u;
inline constexpr uint32_t kTailEntry = 0x8002CFD8u;
inline constexpr uint32_t kHeadFrame = 200u;

// Comparing bit patterns tells -0.0f from 0.0f, which == on floats does not.
inline uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }
// Sign-extends a console address to 64 bits: 0x8004A348 becomes 0xFFFFFFFF8004A348.
inline int64_t A(uint32_t a) { return static_cast<int32_t>(a); }

class CameraTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        // The base set-up goes first because the planting steps all write through rdram_.
        RdramTest::SetUp();
        mathtest::plant_game_constants(rdram_);
        plant_asin();
        plant_camera_constants();
    }

    float f(uint32_t a) const { return dedara::lwc1(rdram_, A(a)); }
    void set_f(uint32_t a, float v) { dedara::swc1(rdram_, A(a), v); }
    void set_d(uint32_t a, double v) { dedara::sdc1(rdram_, A(a), v); }
    uint32_t w(uint32_t a) const { return dedara::lwu(rdram_, A(a)); }
    void set_w(uint32_t a, uint32_t v) { dedara::sw(rdram_, A(a), v); }
    // Bytes are read without sign, so 0xFF comes back as 255.
    uint32_t b(uint32_t a) const { return dedara::lbu(rdram_, A(a)); }
    void set_b(uint32_t a, uint32_t v) { dedara::sb(rdram_, A(a), v); }

    void set_position(float x, float y, float z) {
        set_f(cr::kCameraPosition, x), set_f(cr::kCameraY, y), set_f(cr::kCameraZ, z);
    }
    // The saved pose is five consecutive floats: x, y, z, pitch, yaw.
    void set_saved(float x, float y, float z, float pitch, float yaw) {
        set_f(cr::kCameraSavedPose + 0, x), set_f(cr::kCameraSavedPose + 4, y), set_f(cr::kCameraSavedPose + 8, z);
        set_f(cr::kCameraSavedPose + 12, pitch), set_f(cr::kCameraSavedPose + 16, yaw);
    }
    // The field is a byte offset, not an index: saved(12) is the pitch.
    float saved(uint32_t field) const { return f(cr::kCameraSavedPose + field); }
    // The scene number is a single byte in RAM, so only the low eight bits of s are kept.
    void set_scene(uint32_t s) { set_b(ml::kSceneNumber, s); }
    uint32_t move_entry(uint32_t s) const { return cr::kCameraMoveTable + cr::kMoveEntrySize * s; }

    testkit::ContextBuilder context() { return testkit::ContextBuilder(rdram_, kStack); }

    // Bytes of game RAM, for comparing whole regions.
    std::vector<uint8_t> bytes(uint32_t from, uint32_t size) const {
        std::vector<uint8_t> out(size);
        dedara::rdram_read_bytes(rdram_, A(from), out.data(), size);
        return out;
    }
    // Counterpart of bytes(): a region read earlier can be written back unchanged.
    void put_bytes(uint32_t at, const std::vector<uint8_t>& v) {
        dedara::rdram_write_bytes(rdram_, A(at), v.data(), static_cast<uint32_t>(v.size()));
    }

    // An arcsine whose rational functions are its Taylor series, scaled so that the
    // monic denominators stay close to a constant: good to about 1e-5.
    void plant_asin() {
        // The routine adds a highest power with coefficient 1 to each denominator. Against 1e6
        // that term vanishes: for v = 0.5, z = v * v = 0.25 and z^4 is about 0.004, a relative
        // change of 4e-9. The same factor in the numerator cancels out.
        const double big = 1e6;
        // Coefficients of v^3 to v^11. The leading v is missing because the routine adds it
        // itself.
        const double taylor[5] = {1.0 / 6, 3.0 / 40, 15.0 / 336, 105.0 / 3456, 945.0 / 42240};
        for (int i = 0; i < 5; ++i) set_d(cr::kAsinP + 8 * i, big * taylor[i]);
        set_d(cr::kAsinQ, big);
        for (int i = 1; i < 4; ++i) set_d(cr::kAsinQ + 8 * i, 0.0);
        // The second pair of functions has room for three numerator terms, so its series stops at
        // v^7.
        for (int i = 0; i < 3; ++i) set_d(cr::kAsinR + 8 * i, big * taylor[i]);
        set_d(cr::kAsinS, big);
        set_d(cr::kAsinS + 8, 0.0);
        set_d(cr::kAsinS + 16, 0.0);
        set_d(cr::kAsinOne, 1.0);
        set_d(cr::kAsinMinusOne, -1.0);
        // Tests compare the results at 1 and -1 with M_PI / 2 by equality, so these words need
        // full double precision.
        set_d(cr::kAsinQuarter, M_PI / 4);
        set_d(cr::kAsinHalf, M_PI / 2);
        set_d(cr::kAsinMinusQuarter, -M_PI / 4);
        set_d(cr::kAsinMinusHalf, -M_PI / 2);
        set_d(cr::kAsinBound, 0.75);
    }

    // Radian and degree factors and the camera's other data words.
    void plant_camera_constants() {
        set_f(cr::kFarPlane, 4000.0f);
        set_f(cr::kPitchLimitScene7, 2.5f);
        set_f(cr::kGrowthScene7, 100.0f);
        // All three growth words start at 100, so a test that has to show which one a scene reads
        // must plant different values first.
        set_f(cr::kGrowthScene8, 100.0f);
        set_f(cr::kGrowthOther, 100.0f);
        set_f(cr::kSettlePitchLimitScene1, 0.75f);
        set_d(cr::kSpinSpeedIncrease, 0.25);
        set_f(cr::kFollowDistanceMax, 400000.0f);
        set_d(cr::kDirectionLengthZero, 1.0);
        // The first word over the second is 180 / pi, about 57.3, which turns radians into
        // degrees. The pairs planted as pi and 180 give the inverse, so their order matters.
        set_d(cr::kYawRuleSide, 180.0), set_d(cr::kYawRuleSide + 8, M_PI);
        set_d(cr::kYawRuleOther, 180.0), set_d(cr::kYawRuleOther + 8, M_PI);
        set_d(cr::kOrbitBaseNegative, M_PI), set_d(cr::kOrbitBaseNegative + 8, 180.0),
            set_d(cr::kOrbitBaseNegative + 16, 0.0);
        set_d(cr::kOrbitBasePositive, M_PI), set_d(cr::kOrbitBasePositive + 8, 180.0),
            set_d(cr::kOrbitBasePositive + 16, 0.0);
        set_d(cr::kOrbitAngleOffset, 0.0);
        // Three different heights let a result show which entry was read.
        set_f(cr::kEyeHeightScene11, 10000.0f), set_f(cr::kEyeHeightScene11 + 4, 20000.0f),
            set_f(cr::kEyeHeightScene11 + 8, 30000.0f);
        set_d(cr::kPitchDistanceMin, 1e-3), set_d(cr::kPitchDivisorFixed, 1.0);
        set_d(cr::kPitchDegrees, 180.0), set_d(cr::kPitchDegrees + 8, M_PI);
        set_d(cr::kOrbitSinRadians, M_PI), set_d(cr::kOrbitSinRadians + 8, 180.0);
        set_d(cr::kOrbitCosRadians, M_PI), set_d(cr::kOrbitCosRadians + 8, 180.0);
        set_f(cr::kScene2StartPosition, 11.0f), set_f(cr::kScene2StartPosition + 4, 22.0f),
            set_f(cr::kScene2StartPosition + 8, 33.0f);
        set_f(cr::kScene12OrbitEndZ, 1234.0f);
        set_f(cr::kSceneScale, 1.0f);
    }
};

}  // namespace camera_test
