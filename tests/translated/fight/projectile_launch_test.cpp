// The projectile's launch state: placement on either fighter, facing, speeds and velocity,
// the waits and their cancel, with its neighbours faked.
#include <gtest/gtest.h>

#include "fight_fixture.h"

namespace fight_test {
namespace {

constexpr uint32_t kLaunch = 0x801B3014u;
constexpr uint32_t kAnimByCharacter = 0x801BC5A4u;
constexpr uint32_t kFlightStep = 0x801B3170u;
constexpr uint32_t kRemoveDone = 0x801B2F2Cu;
constexpr uint32_t kProjectileSpeeds = 0x801D9F3Cu;

class ProjectileLaunchTest : public FightTest {
protected:
    void SetUp() override {
        FightTest::SetUp();
        fakes_.add(kAnimByCharacter, [this](uint8_t*, DedaraContext* ctx) {
            animation_ = static_cast<uint32_t>(ctx->a2);
            object_ = static_cast<uint32_t>(ctx->t2);
        });
        fakes_.add(kFlightStep);
        fakes_.add(kObjectStateDone);
        fakes_.add(kRemoveDone);
        for (uint32_t n = 0; n < 2; ++n) {
            w32(slot(n) + 4, 0x1000 * (n + 1));
            w32(slot(n) + 8, 0x2000 * (n + 1));
            w32(slot(n) + 12, 0x3000 * (n + 1));
            w32(slot(n) + 152, 0x100 * (n + 1));
            w8(slot(n) + 36, 0x10 + n);
            w32(slot(n) + 104, 0xAA00 + n);
            w32(slot(n) + 116, 100 * (n + 1));
            w32(slot(n) + 120, 10 * (n + 1));
        }
        w32(kProjectileSpeeds, 0x01200130u);
    }
    // A fresh projectile in slot 2 of owner `owner` with placement `p`.
    uint32_t projectile(uint32_t owner, uint32_t p, uint32_t wait = 0, uint32_t at_once = 0) {
        const uint32_t o = slot(2);
        for (uint32_t i = 0; i < 256; i += 4) w32(o + i, 0);
        w8(o, 19);
        w8(o + 8, p);
        w8(o + 32, 7);
        w8(o + 84, owner);
        w8(o + 164, wait);
        w8(o + 249, at_once);
        w32(o + 152, 16384);
        w32(o + 180, slot(owner));
        return o;
    }
    void frame() {
        ctx_.fp = static_cast<int32_t>(slot(2));
        ctx_.gp = 2;
        run(kLaunch);
    }
    uint32_t animation_ = 0, object_ = 0;
};

TEST_F(ProjectileLaunchTest, PlacementFacingAndVelocity) {
    // p = 0 for owner 1: on slot 0 at its floor, facing and +104 from slot 1, slot 0's
    // velocity negated.
    uint32_t o = projectile(1, 0);
    frame();
    EXPECT_EQ(animation_, 7u);
    EXPECT_EQ(object_, o);
    EXPECT_EQ(r32(o + 4), 0x1000u);
    EXPECT_EQ(r32(o + 8), 0x2000u);
    EXPECT_EQ(r32(o + 12), 0x3000u - 0x100u);
    EXPECT_EQ(r8(o + 36), 0x11u);
    EXPECT_EQ(r32(o + 104), 0xAA01u);
    EXPECT_EQ(r16(o + 124), static_cast<uint32_t>(-100 & 0xFFFF));
    EXPECT_EQ(r16(o + 128), static_cast<uint32_t>(-10 & 0xFFFF));
    EXPECT_EQ(r8(o + 248), 18u);
    EXPECT_EQ(r32(o + 64), 0x01200130u);
    EXPECT_EQ(r32(o + 76), 0x01200130u);
    EXPECT_EQ(r8(o), 18u);
    EXPECT_EQ(fakes_.count(kFlightStep), 1u);

    // p = 3 on the owner, 768 above it; the doubled velocity at 16640.
    o = projectile(1, 3);
    w32(o + 152, 16640);
    frame();
    EXPECT_EQ(r32(o + 4), 0x2000u);
    EXPECT_EQ(r32(o + 12), 0x6000u + 768u);
    EXPECT_EQ(r8(o + 248), 0u);
    EXPECT_EQ(r16(o + 124), static_cast<uint32_t>(-400 & 0xFFFF));
    // p = 1 on the owner at its floor, velocity as it is.
    o = projectile(0, 1);
    frame();
    EXPECT_EQ(r32(o + 4), 0x1000u);
    EXPECT_EQ(r32(o + 12), 0x3000u - 0x100u);
    EXPECT_EQ(r16(o + 124), 100u);
    EXPECT_EQ(r16(o + 128), 10u);
}

TEST_F(ProjectileLaunchTest, WaitsAndCancel) {
    // A wait of 1: one pass of the waiting path, then the flight in the launch frame.
    uint32_t o = projectile(0, 1, 1);
    frame();
    EXPECT_EQ(r8(o), 18u);
    EXPECT_EQ(r8(o + 165), 0u);
    EXPECT_EQ(r8(o + 148), 96u);
    EXPECT_EQ(fakes_.count(kFlightStep), 1u);

    // A wait of 3: waits in the launch frame and the next, flies in the third.
    fakes_.clear_calls();
    o = projectile(0, 1, 3);
    frame();
    EXPECT_EQ(r8(o), 19u);
    EXPECT_EQ(r8(o + 165), 2u);
    frame();
    EXPECT_EQ(r8(o), 19u);
    EXPECT_EQ(fakes_.count(kFlightStep), 0u);
    EXPECT_EQ(fakes_.count(kObjectStateDone), 2u);
    frame();
    EXPECT_EQ(r8(o), 18u);
    EXPECT_EQ(fakes_.count(kFlightStep), 1u);
    EXPECT_EQ(fakes_.count(kAnimByCharacter), 1u);

    // The watched object's bit 0x10 cancels the wait.
    fakes_.clear_calls();
    o = projectile(0, 1, 3);
    frame();
    w8(slot(0) + 44, 0xEF);  // every other bit: the wait goes on
    frame();
    EXPECT_EQ(fakes_.count(kRemoveDone), 0u);
    EXPECT_EQ(r8(o + 165), 1u);
    w8(slot(0) + 44, 0x10);
    frame();
    EXPECT_EQ(fakes_.count(kRemoveDone), 1u);
    EXPECT_EQ(r8(o), 19u);

    // +249 flies at once without the wait.
    fakes_.clear_calls();
    w8(slot(0) + 44, 0);
    o = projectile(0, 1, 3, 1);
    frame();
    EXPECT_EQ(r8(o), 18u);
    EXPECT_EQ(r8(o + 148), 0u);
}

// Byte 0x801D9F79 = byte 0x801D9F78 with bit 7 set when the scale is 384 or more, in every
// frame the routine runs: the launch frame, a waiting frame and the frame that cancels.
TEST_F(ProjectileLaunchTest, ScaleMark) {
    enum Frame { Launch, Waiting, Cancel };
    struct Row {
        const char* name;
        Frame frame;
        uint32_t scale, ring, want;
    };
    const Row rows[] = {
        {"launch, 383", Launch, 383, 0x05, 0x11},
        {"launch, 384", Launch, 384, 0x05, 0x85},
        {"launch, 0xFFFF: an unsigned half", Launch, 0xFFFF, 0x05, 0x85},
        {"only bit 7 is added", Launch, 384, 0x42, 0xC2},
        {"waiting, 383", Waiting, 383, 0x05, 0x11},
        {"waiting, 384", Waiting, 384, 0x05, 0x85},
        {"cancelled, 384", Cancel, 384, 0x05, 0x85},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        w8(slot(0) + 44, 0);
        const uint32_t o = projectile(0, 1, r.frame == Launch ? 0 : 3);
        if (r.frame != Launch) frame();  // the launch frame, below the mark
        w8(0x801D9F78u, r.ring);
        w8(0x801D9F79u, 0x11);
        w16(o + 132, r.scale);
        if (r.frame == Cancel) w8(slot(0) + 44, 0x10);
        fakes_.clear_calls();
        frame();
        EXPECT_EQ(r8(0x801D9F79u), r.want);
        EXPECT_EQ(r8(0x801D9F78u), r.ring);
        EXPECT_EQ(fakes_.count(kRemoveDone), r.frame == Cancel ? 1u : 0u);
        EXPECT_EQ(fakes_.count(kAnimByCharacter), r.frame == Launch ? 1u : 0u);
    }
}

}  // namespace
}  // namespace fight_test
