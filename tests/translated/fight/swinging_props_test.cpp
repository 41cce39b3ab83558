// Swinging props: the spring against an independent model, the push with its signs and the
// variant-12 strength, the stops at the ends, handler 53's own constants and shake, and the
// hanging prop's odd frames and height jolt.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "props_fixture.h"

namespace fight_test {
namespace {

constexpr uint32_t kPropShake = 0x801B4764u;
constexpr uint32_t kDrawPositionTail = 0x801B5404u;

struct Swing {
    int32_t p, v;
};

// The damped spring as the game's rule reads.
Swing model_step(Swing s, int32_t a0, int32_t t0) {
    const int32_t d = 2048 - s.p;
    int32_t pull = 0, pull2 = 0;
    if (d > 0) {
        pull = a0;
        pull2 = t0;
    } else if (d < -15 || s.v < 0 || s.v >= 32) {
        pull = -a0;
        pull2 = -t0;
    } else {
        s.v = 0;
    }
    if ((pull < 0) == (s.v < 0)) pull = pull2;
    s.v += pull;
    s.p += s.v >> 1;
    if (s.p < 0) {
        s.p = 0;
        s.v = 0;
    } else if (s.p >= 4096) {
        s.p = 4096;
        s.v = 0;
    }
    return s;
}

class SwingingPropsTest : public PropsFixture {
protected:
    void SetUp() override {
        PropsFixture::SetUp();
        for (uint32_t a : {kPropDrawOrderMove, kPropObjectVoice}) fakes_.add(a);
        fake_reach(&reached_);
        w8(o(), 52);
        w8(o() + 86, 5);
        w16(o() + 218, 2048);
        w8(slot(0) + 36, 2);
        w8(ext(0) + 80, 1);
    }
    void frame(uint32_t entry = 0x801B5414u) {
        at_object();
        run(entry);
    }
    Swing state() const { return {static_cast<int32_t>(r16(o() + 218)), s16(o() + 56)}; }
    bool reached_ = false;
};

TEST_F(SwingingPropsTest, RestStaysAtRestAndAPushOf194ShowsFrameNine) {
    frame();
    EXPECT_EQ(r16(o() + 218), 2048u);
    EXPECT_EQ(s16(o() + 56), 0);
    EXPECT_EQ(r8(o() + 20), 9u);
    EXPECT_EQ(r16(o() + 52), 5u);
    EXPECT_EQ(r8(o() + 142), 18u);
    EXPECT_EQ(r8(o() + 148), 6u);
    EXPECT_EQ(fakes_.count(kPropReachTestFlags), 0u);  // mode 0: no push
    w8(o() + 224, 9);
    reached_ = true;
    frame();
    reached_ = false;
    EXPECT_EQ(static_cast<uint32_t>(fakes_.calls_to(kPropReachTestFlags)[0].regs.t2), 0x60E05028u);
    EXPECT_EQ(fakes_.calls_to(kPropReachTestFlags)[0].regs.s6, 135);
    EXPECT_EQ(s16(o() + 56), 186);
    EXPECT_EQ(r16(o() + 218), 2141u);
    EXPECT_EQ(r8(o() + 20), 9u);
    EXPECT_EQ(fakes_.count(kPropObjectVoice), 1u);
    // It swings out and back as the model says, and settles at rest.
    Swing s = state();
    for (int i = 0; i < 400; ++i) {
        s = model_step(s, 8, 7);
        frame();
        ASSERT_EQ(state().p, s.p) << i;
        ASSERT_EQ(state().v, s.v) << i;
        ASSERT_EQ(r8(o() + 20), static_cast<uint32_t>((s.p >> 8) + 1)) << i;
    }
}

TEST_F(SwingingPropsTest, RestBandEdges) {
    // Just past the middle, slower than 32 and not swinging back: at rest. Each edge one past.
    struct Case {
        int32_t p, v, want_p, want_v;
    };
    const Case cases[] = {
        {2063, 31, 2063, 0},   // d = -15, v = 31: rest
        {2064, 31, 2075, 23},  // d = -16: pulled back by 8
        {2063, 32, 2075, 24},  // v = 32
        {2063, -1, 2059, -8},  // v = -1: pulled by 7, the same way it moves
        {2048, 0, 2048, 0},    // d = 0: rest
        {2047, 0, 2050, 7},    // d = 1: pulled up by 7 from standstill
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p << " " << c.v);
        w16(o() + 218, static_cast<uint32_t>(c.p));
        w16(o() + 56, static_cast<uint32_t>(c.v));
        frame();
        EXPECT_EQ(state().p, c.want_p);
        EXPECT_EQ(state().v, c.want_v);
    }
}

TEST_F(SwingingPropsTest, PushSignsStrengthAndTheEnds) {
    struct Row {
        uint32_t variant;
        int32_t facing;
        uint32_t ext80;
        int32_t speed;
    };
    const Row rows[] = {{0, 2, 1, 194}, {0, -2, 1, -194}, {0, 2, 0, -194}, {0, -2, 0, 194}, {12, 2, 1, 450},
                        {12, -2, 0, 450}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.variant << " " << r.facing << " " << r.ext80);
        w8(kPropVariant, r.variant);
        w8(slot(0) + 36, static_cast<uint32_t>(r.facing));
        w8(ext(0) + 80, r.ext80);
        w8(o() + 224, 9);
        w16(o() + 218, 2048);
        reached_ = true;
        frame();
        reached_ = false;
        const Swing expected = model_step({2048, r.speed}, 8, 7);
        EXPECT_EQ(state().v, expected.v);
        EXPECT_EQ(state().p, expected.p);
    }
    // Past 4096: stopped at the end, then pulled back.
    w16(o() + 218, 4000);
    w16(o() + 56, 400);
    w8(o() + 224, 0);
    frame();
    EXPECT_EQ(r16(o() + 218), 4096u);
    EXPECT_EQ(r32(o() + 56), 0u);
    EXPECT_EQ(r8(o() + 20), 17u);
    frame();  // the full pull: it points away from a speed of 0
    EXPECT_EQ(s16(o() + 56), -8);
    EXPECT_EQ(r16(o() + 218), 4096u - 4u);
    // Below 0: stopped at 0.
    w16(o() + 218, 50);
    w16(o() + 56, static_cast<uint32_t>(-400));
    frame();
    EXPECT_EQ(r16(o() + 218), 0u);
    EXPECT_EQ(r32(o() + 56), 0u);
    EXPECT_EQ(r8(o() + 20), 1u);
}

TEST_F(SwingingPropsTest, HandlerFiftyThreeTakesItsStrengthAndShakes) {
    w8(o(), 53);
    w8(o() + 224, 9);
    w32(o() + 4, 0x10000);
    reached_ = true;
    frame();
    reached_ = false;
    // Pull 9 (the mode byte) both ways: 194 - 9 = 185.
    EXPECT_EQ(s16(o() + 56), 185);
    EXPECT_EQ(r8(o() + 248), 25u);
    EXPECT_EQ(r32(o() + 4), 0x10000u);  // odd count: still
    frame();
    EXPECT_EQ(r8(o() + 248), 24u);
    EXPECT_EQ(r32(o() + 4), 0x10100u);
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_EQ(r8(o() + 248), 0u);
    EXPECT_EQ(fakes_.calls_to(kPropDrawOrderMove).back().regs.t8, static_cast<int32_t>(r8(o() + 84)));
    // Mode 12 (no push) swings with strength 12.
    w8(o() + 224, 12);
    w16(o() + 218, 1000);
    w16(o() + 56, 0);
    frame();
    EXPECT_EQ(s16(o() + 56), 12);
    EXPECT_EQ(r16(o() + 218), 1006u);
}

TEST_F(SwingingPropsTest, HangingPropShowsOddFramesAndJoltsItsHeight) {
    w8(o(), 60);
    w32(o() + 12, 0x5000);
    struct Row {
        uint32_t kind;
        int32_t facing;
        uint32_t ext80;
        int32_t push;
    };
    const Row rows[] = {{2, 2, 1, 642}, {2, -2, 1, -642}, {5, 2, 1, -638}, {5, -2, 1, 638}, {2, 2, 0, -642}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.kind << " " << r.facing);
        w8(o() + 86, r.kind);
        w8(slot(0) + 36, static_cast<uint32_t>(r.facing));
        w8(ext(0) + 80, r.ext80);
        w16(o() + 218, 2048);
        reached_ = true;
        frame(0x801B5814u);
        reached_ = false;
        const int32_t pull = r.kind == 2 ? 24 : 17, pull2 = r.kind == 2 ? 19 : 15;
        const Swing expected = model_step({2048, r.push}, pull, pull2);
        EXPECT_EQ(state().v, expected.v);
        EXPECT_EQ(state().p, expected.p);
        EXPECT_EQ(r8(o() + 248), 19u);
        EXPECT_EQ(r32(o() + 12), 0x5100u);  // odd count: jolted
        frame(0x801B5814u);
        EXPECT_EQ(r32(o() + 12), 0x5100u);
        frame(0x801B5814u);
        EXPECT_EQ(r32(o() + 12), 0x5000u);
        w8(o() + 248, 0);
    }
    EXPECT_EQ(static_cast<uint32_t>(fakes_.calls_to(kPropReachTestFlags)[0].regs.t2), 0x60005028u);
    EXPECT_EQ(fakes_.calls_to(kPropReachTestFlags)[0].regs.s6, 391);
    for (const auto& [p, shown] : std::vector<std::pair<uint32_t, uint32_t>>{{4096, 19}, {0, 1}, {216, 3}, {215, 1}, {2048, 11}}) {
        w16(o() + 218, p);
        w16(o() + 56, 0);
        frame(0x801B5814u);
        const uint32_t now = r16(o() + 218);
        EXPECT_EQ(r8(o() + 20), (now / 216u + 1u) | 1u) << p;
        EXPECT_EQ(r8(o() + 20) % 2, 1u);
        if (p == 4096 || p == 0) {
            EXPECT_EQ(r8(o() + 20), shown) << p;
        }
    }
}

}  // namespace
}  // namespace fight_test
