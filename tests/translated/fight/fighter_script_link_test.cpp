// The script link step: chaining the next or queued script at the chain point, the landing
// recovery with its height limit, a pending state, the lock countdown, the link's countdown
// and the way on to the guard test, the round-end gate or the fighter step.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "fight_fixture.h"
#include "translated/fight/fighter_control.h"

namespace fight_test {
namespace {

constexpr uint32_t kLink = 0x801B1A24u;
constexpr uint32_t kSetScript = 0x801B1A10u;
constexpr uint32_t kGuard = 0x801B1C78u;
constexpr uint32_t kGuardEntry = 0x801B1C94u;
constexpr uint32_t kRoundEndGate = 0x801B1DB4u;
constexpr uint32_t kStep = 0x801B2144u;
constexpr uint32_t kClearOwnerSelf = 0x801B5AA8u;
constexpr uint32_t kAnimScriptRun = 0x801BCA80u;
constexpr uint32_t kLandingRefs = 0x801C4AB4u;
constexpr uint32_t kLockCountdown = 0x801D91B0u;
constexpr uint32_t kLandingBlock = 0x801D9238u;

constexpr uint32_t kHandler = 3u;
constexpr uint32_t kLandingScript = 0x80260000u;

class ScriptLinkTest : public FightTest {
protected:
    void SetUp() override {
        FightTest::SetUp();
        for (uint32_t a : {kSetScript, kGuard, kGuardEntry, kRoundEndGate, kStep, kFighterStateRestart,
                           kClearOwnerSelf, kAnimScriptRun}) {
            fakes_.add(a);
        }
        for (uint32_t n = 0; n < 4; ++n) w8(slot(n), kHandler);
        w32(kLandingRefs + 4 * kHandler, kLandingScript);
        w16(slot(0) + 80, 0x0C30);
    }

    // Runs the step for player 1 with t0 = `next` and tells where it went.
    uint32_t run_link(uint32_t next = 0) {
        fakes_.clear_calls();
        ctx_.fp = static_cast<int32_t>(slot(0));
        ctx_.gp = 0;
        ctx_.k1 = static_cast<int32_t>(kPadBits);
        ctx_.t0 = static_cast<int32_t>(next);
        run(kLink);
        const std::vector<uint32_t> ends =
            call_order({kSetScript, kGuard, kGuardEntry, kRoundEndGate, kStep, kFighterStateRestart});
        EXPECT_EQ(ends.size(), 1u);
        return ends.empty() ? 0u : ends.back();
    }
    const testkit::RecordedCall last(uint32_t vram) const { return fakes_.calls_to(vram).back(); }
    void link_to(uint32_t linked_slot, uint32_t count) {
        w8(slot(0) + 92, linked_slot + 1);
        w8(slot(0) + 95, count);
    }
};

TEST_F(ScriptLinkTest, ChainsTheNextAndTheQueuedScriptAtTheChainPoint) {
    // Next script: allowed by bit 7 of player_ext +59, at the chain point only.
    w8(ext(0) + 59, 0x80);
    w8(slot(0) + 23, 9);
    for (const auto& [flags, chained] : {std::pair{0x40u, true}, std::pair{0xC0u, false}, std::pair{0x00u, false}}) {
        SCOPED_TRACE(flags);
        w8(slot(0) + 44, flags);
        w16(slot(0) + 52, 4);
        const uint32_t end = run_link(0x80270000u);
        EXPECT_EQ(end == kSetScript, chained);
        EXPECT_EQ(r16(slot(0) + 52), chained ? 9u : 4u);
        if (chained) {
            EXPECT_EQ(last(kSetScript).regs.t0, static_cast<int32_t>(0x80270000u));
        }
    }
    // Queued script: waits for the animation number of byte +22.
    w8(ext(0) + 59, 0);
    w8(slot(0) + 44, 0x40);
    w32(slot(0) + 176, 0x80280000u);
    w8(slot(0) + 22, 5);
    w32(slot(0) + 24, 77);
    EXPECT_NE(run_link(0x80270000u), kSetScript);
    EXPECT_EQ(r32(slot(0) + 24), 77u);
    w16(slot(0) + 52, 5);
    EXPECT_EQ(run_link(0x80270000u), kSetScript);
    EXPECT_EQ(last(kSetScript).regs.t0, static_cast<int32_t>(0x80280000u));
    EXPECT_EQ(r32(slot(0) + 24), 0u);
}

TEST_F(ScriptLinkTest, LandingRecoveryWaitsAboveTheLimit) {
    w16(slot(0) + 46, 1);
    w32(slot(0) + 152, 2049);
    run_link();
    EXPECT_EQ(fakes_.count(kClearOwnerSelf), 0u);
    EXPECT_EQ(r16(slot(0) + 46), 1u);

    w32(slot(0) + 152, 2048);
    w32(slot(0) + 16, 1);
    run_link();
    EXPECT_EQ(fakes_.count(kClearOwnerSelf), 0u) << "still rising";

    w8(kLandingBlock, 1);
    w32(slot(0) + 16, 0);
    run_link();
    EXPECT_EQ(fakes_.count(kClearOwnerSelf), 0u) << "blocked";

    w8(kLandingBlock, 0);
    for (uint32_t off : {96u, 24u, 176u}) w32(slot(0) + off, 0x11111111u);
    w32(ext(0) + 48, 0x22222222u);
    w32(ext(0) + 64, 0x33333333u);
    run_link();
    EXPECT_EQ(r16(slot(0) + 46), 2u);
    EXPECT_EQ(call_order({kClearOwnerSelf, kAnimScriptRun}), (std::vector<uint32_t>{kClearOwnerSelf, kAnimScriptRun}));
    EXPECT_EQ(r32(slot(0) + 32), kLandingScript);
    for (uint32_t a : {slot(0) + 96, slot(0) + 24, slot(0) + 176, ext(0) + 48, ext(0) + 64}) EXPECT_EQ(r32(a), 0u);
}

TEST_F(ScriptLinkTest, PendingStateAndLockCountdown) {
    w8(slot(0) + 191, 57);
    EXPECT_EQ(run_link(), kFighterStateRestart);
    EXPECT_EQ(last(kFighterStateRestart).a2, 57);
    EXPECT_EQ(r8(slot(0) + 191), 0u);

    link_to(1, 5);
    w8(kLockCountdown, 32);
    EXPECT_EQ(run_link(), kStep);
    EXPECT_EQ(last(kStep).regs.t0, 0x0C30);
    EXPECT_EQ(r8(slot(0) + 95), 5u) << "the link is not counted down";
    w8(kLockCountdown, 31);
    EXPECT_EQ(run_link(), kGuard);
    EXPECT_EQ(r8(slot(0) + 95), 4u);
}

TEST_F(ScriptLinkTest, LinkCountdownErasesTheLink) {
    struct Row {
        uint32_t count;
        uint32_t end;
        uint32_t link_after;
    };
    const Row rows[] = {{0, kRoundEndGate, 0}, {1, kRoundEndGate, 0}, {2, kGuard, 0x02000001u}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.count);
        link_to(1, r.count);
        EXPECT_EQ(run_link(), r.end);
        EXPECT_EQ(r32(slot(0) + 92), r.link_after);
    }
    // Followed once: the next frame erases it.
    EXPECT_EQ(run_link(), kRoundEndGate);
    EXPECT_EQ(r32(slot(0) + 92), 0u);
}

TEST_F(ScriptLinkTest, WaysToTheGuardTest) {
    const uint32_t l = slot(2);
    w32(slot(0) + 104, 0x1000);
    w32(l + 104, 0x3000);
    // The plain way: a3 = the side difference, a0 = the linked slot.
    link_to(2, 200);
    EXPECT_EQ(run_link(), kGuard);
    EXPECT_EQ(last(kGuard).regs.a0, static_cast<int32_t>(l));
    EXPECT_EQ(last(kGuard).regs.a3, 0x2000);
    // player_ext +14: the entry with the linked handler number.
    w16(ext(0) + 14, 1);
    EXPECT_EQ(run_link(), kGuardEntry);
    EXPECT_EQ(last(kGuardEntry).regs.a3, static_cast<int32_t>(kHandler));
    w16(ext(0) + 14, 0);
    // Flags 0x02/0x04 without 0x08: the round-end gate; with 0x08 the guard test.
    w8(slot(0) + 44, 0x04);
    EXPECT_EQ(run_link(), kRoundEndGate);
    w8(slot(0) + 44, 0x0C);
    EXPECT_EQ(run_link(), kGuard);
    w8(slot(0) + 44, 0x02);
    EXPECT_EQ(run_link(), kRoundEndGate);
    w8(slot(0) + 44, 0x01);  // bit 0 is not one of them
    EXPECT_EQ(run_link(), kGuard);
    // ... unless +145 is 0 and bit 1 of +46 is set, which skips the flag test.
    w8(slot(0) + 44, 0x04);
    w16(slot(0) + 46, 2);
    EXPECT_EQ(run_link(), kGuard);
    w16(slot(0) + 46, 0);
    w8(slot(0) + 44, 0);
    // Link data with the walk lock: the entry with the linked handler number.
    w8(ext(0) + 56, 1);
    w8(ext(0) + 57, 1);
    w8(ext(0) + 68, 1);
    EXPECT_EQ(run_link(), kGuardEntry);
    w8(ext(0) + 57, 0);
    EXPECT_EQ(run_link(), kGuard) << "one link byte 0 and no second flag";
    w8(ext(0) + 69, 1);
    EXPECT_EQ(run_link(), kGuardEntry);
}

TEST_F(ScriptLinkTest, RangeTestOfHandler18) {
    const uint32_t l = slot(2);
    w8(l, 18);
    w8(l + 36, 2);
    link_to(2, 200);
    // Squared distance in units of 256 against 2048 (45^2 + 2^2 = 2029, 45^2 + 5^2 = 2050,
    // 32^2 + 32^2 = 2048, 32^2 + 31^2 = 1985).
    struct Row {
        int32_t dx, dy;
        uint32_t end;
    };
    w32(slot(0) + 104, 0);
    w32(l + 104, static_cast<uint32_t>(-0x100));  // behind the facing: the side test does not stop it
    const Row rows[] = {{45, 2, kGuard}, {45, 5, kGuard}, {32, 32, kGuard}, {32, 31, kGuard}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.dy);
        w32(slot(0) + 4, 0);
        w32(slot(0) + 8, 0);
        w32(l + 4, static_cast<uint32_t>(r.dx * 256));
        w32(l + 8, static_cast<uint32_t>(-r.dy * 256));
        EXPECT_EQ(run_link(), r.end);
        const int32_t near = r.dx * r.dx + r.dy * r.dy < 2048;
        EXPECT_EQ(last(kGuard).regs.a3, near ? -2 : -0x100);
    }
    // Beyond the range and on the side the linked object faces: the round-end gate.
    w32(l + 4, 45 * 256);
    w32(l + 8, static_cast<uint32_t>(-5 * 256));
    w32(l + 104, 0x100);
    EXPECT_EQ(run_link(), kRoundEndGate);
}

}  // namespace
}  // namespace fight_test
