// The floor chain of arena 15: the set-up of its 50 records, and the frame's update against
// a single-precision model of the chain written from its description (three relaxation
// passes over snapshots, then the load of the standing fighters); anchors that never move,
// springs that only pull, a push used once, and other arenas left alone.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "fight_fixture.h"
#include "translated/fight/effects.h"

namespace fight_test {
namespace {

constexpr uint32_t kInit = 0x801BA8F8u, kUpdate = 0x801BA9F4u;
constexpr uint32_t kFirstX = 0x801C45A0u, kSpacing = 0x801C45A8u, kReach = 0x801C45B0u, kRest = 0x801C45B4u;
constexpr uint32_t kTimeStep = 0x801C45CCu, kWeight = 0x801C45D0u, kDamping = 0x801C45E4u, kStiffness = 0x801C45E8u;
constexpr uint32_t kCurveStep = 0x801C45F0u, kCurveChange = 0x801C45F4u, kStartHeight = 0x801C4600u;
constexpr uint32_t kChain = 0x801D7E90u, kChainEnd = 0x801D87F0u;

// Records are 48 bytes and k runs from -5 to 44: 0 to 39 move, the five on either side are
// anchors. A negative k wraps in unsigned arithmetic to the addresses below, so rec(-5) is kChain
// and rec(45) is kChainEnd.
uint32_t rec(int k) { return 0x801D7F80u + 48u * static_cast<uint32_t>(k); }

// The defaults feed both the memory and the model. Several expectations are worked out by hand
// from them, such as -20.0f for the first x and 1.5f / 13.0f for a load, so a changed default
// needs those changed too.
struct Constants {
    float first_x = -20.0f, spacing = 1.0f, reach = 1.5f, rest = 1.2f, time_step = 0.25f, weight = 0.5f;
    float damping = 0.125f, stiffness = 3.0f, curve = 0.2f, change = 0.01f, start = 3.0f;
};

// The chain as the description gives it, in single precision.
struct Model {
    struct Point {
        float x = 0, h = 0, v = 0, w = 0, sx = 0, sh = 0, rest = 0, k = 0, load = 0, push = 0, curve = 0;
    };
    std::array<Point, 50> p{};
    // Takes the same k as rec(), shifted by 5 because the array starts with the leftmost anchor.
    Point& at(int k) { return p[static_cast<size_t>(k + 5)]; }

    // Leaves v, load and push as they were, so a second call does not reset the motion.
    void init(const Constants& c) {
        float x = c.first_x, step = c.curve, s = 3.0f;
        auto fill = [&](Point& q, float px) {
            q.x = px;
            q.rest = c.rest;
            q.w = c.weight;
            q.k = c.stiffness;
        };
        for (int k = 0; k < 40; ++k) {
            // The step shrinks before it is used: with 0.2 and 0.01 the curve runs 3.0, 2.81,
            // 2.63, falling by 0.19 and then 0.18.
            step = step - c.change;
            fill(at(k), x);
            at(k).curve = s;
            at(k).h = c.start;
            x = x + c.spacing;
            s = s - step;
        }
        float xl = c.first_x;
        for (int j = 0; j < 5; ++j) {
            xl = xl - c.spacing;
            // The right side goes outwards from 40, with x carried on from the loop above, and the
            // left side outwards from -1. Anchors take the start height as their curve value too.
            for (int k : {40 + j, -1 - j}) {
                at(k).h = c.start;
                at(k).curve = c.start;
                fill(at(k), k < 0 ? xl : x);
            }
            x = x + c.spacing;
        }
    }
    void update(const Constants& c, const std::array<int32_t, 2>& pos, const std::array<int32_t, 2>& air) {
        for (int pass = 0; pass < 3; ++pass) {
            // The snapshot takes in the anchors -1 and 40 because points 0 and 39 read them as
            // neighbours. Forces use only snapshots, so the heights changed in place below cannot
            // make the result depend on the order of the points.
            for (int k = -1; k <= 40; ++k) {
                at(k).sx = at(k).x;
                at(k).sh = at(k).h;
                at(k).load = 0;
            }
            for (int k = 0; k < 40; ++k) {
                Point& q = at(k);
                float f = 0;
                for (int n : {k + 1, k - 1}) {
                    const float dx = at(n).sx - q.sx, dy = at(n).sh - q.sh;
                    const float dx2 = dx * dx, dy2 = dy * dy;
                    const float d = std::sqrt(dx2 + dy2);
                    // A spring shorter than its rest length gives nothing. With spacing 1 and rest
                    // 1.2 the level chain is slack, and a pull starts once neighbours differ in
                    // height by about 0.66. For a positive rest this also keeps d = 0 away from
                    // the division by d.
                    if (q.rest > d) continue;
                    const float r = (d - q.rest) / q.rest;
                    const float t = r * q.k;
                    const float g = dy / d;
                    const float term = g * t;
                    f = term + f;
                }
                f = f - q.push;
                // Cleared within the pass, so passes two and three see no push.
                q.push = 0;
                const float fw = f / q.w;
                // The weight serves twice, as divisor of the force and as downward acceleration:
                // with no force a is -w.
                const float a = fw - q.w;
                const float at_ = a * c.time_step;
                // Velocity is updated and damped before it moves the point. With the defaults and
                // no force, v becomes -0.125, damping leaves -0.109375, and the height drops by
                // 0.02734375.
                q.v = at_ + q.v;
                const float loss = c.damping * q.v;
                q.v = q.v - loss;
                const float mv = q.v * c.time_step;
                q.h = q.h + mv;
            }
        }
        // Loads come after the passes because each pass clears them.
        for (int k = 0; k < 40; ++k) {
            // Places are in units of 1/65536, from about -4.45 at k = 0 to 2.46 at k = 39, and do
            // not use the chain's x. A reach of 1.5 is 98304 units, so a fighter right on a point
            // presses up to eight points on either side.
            const int32_t place = 11605 * k - 291499;
            float l = 0;
            for (int pl = 0; pl < 2; ++pl) {
                if (air[static_cast<size_t>(pl)] != 0) continue;
                // The difference is taken in 64 bits, so extreme positions cannot overflow.
                const int64_t d = std::llabs(static_cast<int64_t>(pos[static_cast<size_t>(pl)]) - place);
                const float u = static_cast<float>(d) / 65536.0f;
                const float q = c.reach - u;
                if (q < 0) continue;
                const float share = q / 13.0f;
                l = l + share;
            }
            at(k).load = l;
        }
    }
};

class FloorChainTest : public FightTest {
protected:
    // The constants must be in memory before the set-up routine runs, since it reads them there;
    // the model gets the same values.
    void plant(const Constants& c) {
        wf(kFirstX, c.first_x);
        wf(kSpacing, c.spacing);
        wf(kReach, c.reach);
        wf(kRest, c.rest);
        wf(kTimeStep, c.time_step);
        wf(kWeight, c.weight);
        wf(kDamping, c.damping);
        wf(kStiffness, c.stiffness);
        wf(kCurveStep, c.curve);
        wf(kCurveChange, c.change);
        wf(kStartHeight, c.start);
        model_.init(c);
        run(kInit);
    }
    void expect_model() {
        for (int k = -5; k < 45; ++k) {
            SCOPED_TRACE(k);
            const Model::Point& m = model_.at(k);
            // Comparing bit patterns tells 0 from -0 and shows the smallest rounding difference.
            // The model's snapshots sx and sh are working values and are not compared.
            EXPECT_EQ(r32(rec(k) + 0), std::bit_cast<uint32_t>(m.x));
            EXPECT_EQ(r32(rec(k) + 4), std::bit_cast<uint32_t>(m.h));
            EXPECT_EQ(r32(rec(k) + 12), std::bit_cast<uint32_t>(m.v));
            EXPECT_EQ(r32(rec(k) + 16), std::bit_cast<uint32_t>(m.w));
            EXPECT_EQ(r32(rec(k) + 28), std::bit_cast<uint32_t>(m.rest));
            EXPECT_EQ(r32(rec(k) + 32), std::bit_cast<uint32_t>(m.k));
            EXPECT_EQ(r32(rec(k) + 36), std::bit_cast<uint32_t>(m.load));
            EXPECT_EQ(r32(rec(k) + 40), std::bit_cast<uint32_t>(m.push));
            EXPECT_EQ(r32(rec(k) + 44), std::bit_cast<uint32_t>(m.curve));
        }
    }
    void fighters(const std::array<int32_t, 2>& pos, const std::array<int32_t, 2>& air) {
        for (uint32_t p = 0; p < 2; ++p) {
            w32(slot(p) + 4, static_cast<uint32_t>(pos[p]));
            w32(slot(p) + 152, static_cast<uint32_t>(air[p]));
        }
    }
    Model model_;
};

TEST_F(FloorChainTest, SetUpSpacesTheRecordsEvenlyWithAnchorsOnBothSides) {
    // Five anchors on each side and no more: the records just beyond them stay as they were.
    for (uint32_t i = 0; i < 48; i += 4) {
        // Each word gets its own value, so a stray write shows at its offset.
        w32(rec(-6) + i, 0xA5A50000u + i);
        w32(rec(45) + i, 0x5A5A0000u + i);
    }
    plant({});
    expect_model();
    for (uint32_t i = 0; i < 48; i += 4) {
        EXPECT_EQ(r32(rec(-6) + i), 0xA5A50000u + i) << i;
        EXPECT_EQ(r32(rec(45) + i), 0x5A5A0000u + i) << i;
    }
    EXPECT_EQ(rf(rec(0)), -20.0f);
    EXPECT_EQ(rf(rec(39)), 19.0f);
    EXPECT_EQ(rf(rec(44)), 24.0f);
    EXPECT_EQ(rf(rec(-5)), -25.0f);
    EXPECT_EQ(rf(rec(0) + 44), 3.0f);
}

TEST_F(FloorChainTest, SeededFramesFollowTheModelBitForBit) {
    Constants c;
    w8(kStageByte, 15);
    plant(c);
    std::mt19937 rng(0xF100F);
    for (int frame = 0; frame < 30; ++frame) {
        SCOPED_TRACE(frame);
        // The range is about 5.3 to either side. Beyond 259400 a fighter is out of reach of even
        // the last point, so frames without any load can occur too.
        const std::array<int32_t, 2> pos = {static_cast<int32_t>(rng() % 700000) - 350000,
                                            static_cast<int32_t>(rng() % 700000) - 350000};
        const std::array<int32_t, 2> air = {static_cast<int32_t>(rng() % 3 == 0), 0};
        fighters(pos, air);
        const int k = static_cast<int>(rng() % 40);
        const float push = static_cast<float>(rng() % 1000) / 100.0f;
        wf(rec(k) + 40, push);
        model_.at(k).push = push;
        run(kUpdate);
        model_.update(c, pos, air);
        expect_model();
        // State carries over from frame to frame, so one mismatch would repeat in all later
        // frames.
        if (HasFailure()) break;
    }
}

TEST_F(FloorChainTest, WithoutPullsOrPushesEveryPassAcceleratesByMinusTheWeight) {
    for (float rest : {1.0f, 1000.0f}) {
        // At exactly the spacing the neighbours add (dy / d) x 0 until the ends sag below
        // their anchors; far beyond it the chain never pulls at all.
        SCOPED_TRACE(rest);
        Constants c;
        c.rest = rest;
        c.damping = 0.0f;
        c.time_step = 1.0f;
        w8(kStageByte, 15);
        // The second round reuses the memory of the first, whose velocities would otherwise carry
        // over.
        for (int k = -5; k < 45; ++k) wf(rec(k) + 12, 0.0f);
        plant(c);
        fighters({0, 0}, {1, 1});
        run(kUpdate);
        // With rest 1 the first pass pulls nowhere, the second pulls points 0 and 39, and the
        // third reaches 1 and 38. Points 2 to 37 still fall freely.
        const int edge = rest == 1.0f ? 2 : 0;
        for (int k = edge; k < 40 - edge; ++k) {
            EXPECT_EQ(rf(rec(k) + 12), -1.5f) << k;  // three passes of -0.5
            EXPECT_EQ(rf(rec(k) + 4), 0.0f) << k;    // 3 - 0.5 - 1 - 1.5
            EXPECT_EQ(rf(rec(k) + 36), 0.0f) << k;   // both fighters in the air
        }
        if (rest == 1.0f) {
            EXPECT_GT(rf(rec(0) + 12), -1.5f);  // the anchor pulls the end up
        }
        for (int k : {-5, -1, 40, 44}) {
            EXPECT_EQ(rf(rec(k) + 4), 3.0f) << k;
            EXPECT_EQ(rf(rec(k) + 12), 0.0f) << k;
        }
    }
}

TEST_F(FloorChainTest, APushActsInTheFirstPassOnly) {
    Constants c;
    c.rest = 1000.0f;
    c.damping = 0.0f;
    c.time_step = 1.0f;
    w8(kStageByte, 15);
    plant(c);
    fighters({0, 0}, {1, 1});
    wf(rec(7) + 40, 2.0f);
    run(kUpdate);
    // First pass: a = -2 / 0.5 - 0.5 = -4.5; then -0.5 twice.
    EXPECT_EQ(rf(rec(7) + 12), -5.5f);
    EXPECT_EQ(rf(rec(7) + 4), 3.0f - 4.5f - 5.0f - 5.5f);
    EXPECT_EQ(rf(rec(7) + 40), 0.0f);
    EXPECT_EQ(rf(rec(8) + 12), -1.5f);
}

TEST_F(FloorChainTest, StandingFightersPressThePointsWithinReach) {
    Constants c;
    w8(kStageByte, 15);
    plant(c);
    const int32_t x10 = 11605 * 10 - 291499;
    fighters({x10, x10 + 3 * 65536}, {0, 0});
    run(kUpdate);
    EXPECT_EQ(rf(rec(10) + 36), 1.5f / 13.0f);  // player 2 is 3.0 away, beyond the reach
    fighters({x10, x10}, {0, 0});
    run(kUpdate);
    EXPECT_EQ(rf(rec(10) + 36), 1.5f / 13.0f + 1.5f / 13.0f);
    // Any nonzero value counts as in the air, so only player 1 presses here.
    fighters({x10, x10}, {0, 5});
    // The anchors' loads are cleared by every pass, whatever they held.
    wf(rec(-1) + 36, 7.0f);
    wf(rec(40) + 36, -3.0f);
    run(kUpdate);
    EXPECT_EQ(rf(rec(10) + 36), 1.5f / 13.0f);
    EXPECT_EQ(rf(rec(-1) + 36), 0.0f);
    EXPECT_EQ(rf(rec(40) + 36), 0.0f);
}

TEST_F(FloorChainTest, OtherArenasLeaveTheChainAlone) {
    plant({});
    // A waiting push makes the test sharper: an update that did run would use it up and change the
    // record.
    wf(rec(3) + 40, 1.0f);
    std::vector<uint32_t> before;
    for (uint32_t a = kChain; a < kChainEnd; a += 4) before.push_back(r32(a));
    for (uint32_t stage : {0u, 14u, 16u}) {
        w8(kStageByte, stage);
        run(kUpdate);
        std::vector<uint32_t> after;
        for (uint32_t a = kChain; a < kChainEnd; a += 4) after.push_back(r32(a));
        EXPECT_EQ(after, before) << stage;
    }
}

}  // namespace
}  // namespace fight_test
