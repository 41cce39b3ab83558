// The arena particle emitter: the plain and the rare particle, arena 16's drip and burst,
// the effect entries it makes with the real spawner, and the stack frame that every path
// takes down again.
#include <gtest/gtest.h>

#include <random>

#include "props_fixture.h"

namespace fight_test {
namespace {

constexpr uint32_t kEmitterStep = 0x801B59BCu;
// The burst test fills bytes +0 to +5 of this record and finds four of them again in the effect
// entries: +0 multiplies the sideways speeds, +1 multiplies the value at entry +16, +4 lands in
// entry +18 and +5 in entry +1.
constexpr uint32_t kParticleRecord = 0x801B9BD8u;

// Each test queues draws in randoms_, runs one emitter step through frame(), then reads either the
// registers a faked set-up was called with or the effect entries the real spawner wrote.
class ParticleEmitterTest : public PropsFixture {
protected:
    void SetUp() override {
        PropsFixture::SetUp();
        w8(o(), 61);
        // Every expected position below is an offset from these three words. The third also
        // selects arena 16's mode: 0x6000 drips, 0x6100 bursts.
        w32(o() + 4, 0x40000);
        w32(o() + 8, 0x50000);
        w32(o() + 12, 0x6000);
    }
    // One frame; the registers the frame must give back.
    void frame() {
        at_object();
        // A marker value: the emitter makes calls of its own, so it comes back only if the step
        // saved and restored it.
        ctx_.ra = static_cast<int32_t>(0x801AFD50u);
        run(kEmitterStep);
        EXPECT_EQ(ctx_.sp, static_cast<int32_t>(kStack));
        EXPECT_EQ(ctx_.ra, static_cast<int32_t>(0x801AFD50u));
        EXPECT_EQ(static_cast<uint32_t>(ctx_.fp), o());
        EXPECT_EQ(ctx_.gp, static_cast<int32_t>(kSlot));
        const auto done = fakes_.calls_to(kObjectStateDone);
        // back() needs a non-empty log. A failure here leaves only frame(), and the test that
        // called it goes on.
        ASSERT_FALSE(done.empty());
        EXPECT_EQ(done.back().sp, static_cast<int32_t>(kStack));
        EXPECT_EQ(static_cast<uint32_t>(done.back().regs.fp), o());
    }
};

TEST_F(ParticleEmitterTest, PlainParticleEveryFrameAndTheRareOneInSixtyFour) {
    fakes_.add(kPropEffectSetup);
    struct Row {
        uint32_t first, second;
        int32_t kind, height, t9, k0, s3, s7, s2, t5, t1;
    };
    // The low six bits of the first draw shift the particle by 256 each, up in t2 and down in t3:
    // 5 gives 1280. The second draw picks the kind: 0x40 has its low six bits clear and gives the
    // rare one, 3072 higher.
    const Row rows[] = {{0x3Fu, 0x01u, 7, 0x6000, 0, 0, -16, 1, 23, 3330, 192},
                        {0x05u, 0x40u, 1, 0x6000 + 3072, 768, 1024, 40, 3, 100, 3337, 192}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.kind);
        fakes_.clear_calls();
        randoms_ = {r.first, r.second};
        ctx_.t8 = 0x5A5A;  // left by the caller: the emitter clears it itself
        frame();
        const auto s = fakes_.calls_to(kPropEffectSetup);
        ASSERT_EQ(s.size(), 1u);
        const DedaraContext& c = s[0].regs;
        const int32_t a2 = static_cast<int32_t>(r.first & 0x3F) * 256;
        EXPECT_EQ(c.t2, 0x40000 + a2);
        EXPECT_EQ(c.t3, 0x50000 - a2);
        EXPECT_EQ(c.t4, r.height);
        EXPECT_EQ(c.k1, r.kind);
        EXPECT_EQ(c.t9, r.t9);
        EXPECT_EQ(c.k0, r.k0);
        EXPECT_EQ(c.s3, r.s3);
        EXPECT_EQ(c.s7, r.s7);
        EXPECT_EQ(c.s2, r.s2);
        EXPECT_EQ(c.t5, r.t5);
        EXPECT_EQ(c.t1, r.t1);
        EXPECT_EQ(c.t8, 0);
        // The set-up is called with the emitter's 16-byte stack frame still open; frame() has
        // already checked that it was closed again.
        EXPECT_EQ(s[0].sp, static_cast<int32_t>(kStack - 16));
        EXPECT_EQ(s[0].ra, static_cast<int32_t>(0x801B5A5Au)) << "the set-up keeps this return address";
    }
}

TEST_F(ParticleEmitterTest, ArenaSixteenDripsOneFrameInFour) {
    fakes_.add(kPropEffectSetup);
    w8(kPropArena, 16);
    randoms_ = {0x00u, 0x01u};  // no drip
    frame();
    EXPECT_EQ(fakes_.count(kPropEffectSetup), 0u);
    // The second draw both decides and steers: 0xFC has its low two bits clear, so it drips, and
    // 252 - 128 = 124 goes to t9. The third gives k0 from its whole byte and s2 from its low four
    // bits, 10 + 28.
    randoms_ = {0x00u, 0xFCu, 0x3Au};
    frame();
    auto s = fakes_.calls_to(kPropEffectSetup);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].regs.t9, 124);
    EXPECT_EQ(s[0].regs.k0, 0x3A - 128);
    EXPECT_EQ(s[0].regs.s2, 0xA + 28);
    EXPECT_EQ(s[0].regs.k1, 8);
    EXPECT_EQ(s[0].regs.s3, 32);
    EXPECT_EQ(s[0].regs.s7, 0);
    EXPECT_EQ(s[0].regs.t1, 0);
    EXPECT_EQ(s[0].regs.t5, 3330);
    EXPECT_EQ(s[0].regs.t2, 0x40000);
    EXPECT_EQ(s[0].regs.t3, 0x50000);
    EXPECT_EQ(s[0].regs.t4, 0x6000);
    // The extremes: a byte of 0 gives -128 and 0xFF gives 127.
    randoms_ = {0x00u, 0x00u, 0xFFu};
    frame();
    s = fakes_.calls_to(kPropEffectSetup);
    // The log was not cleared, so the drip from the earlier frame is still entry 0 and this one is
    // entry 1.
    EXPECT_EQ(s[1].regs.t9, -128);
    EXPECT_EQ(s[1].regs.k0, 127);
    // Over many frames the sideways speeds stay in their ranges.
    randoms_.clear();
    // The fixed seed makes the same 400 frames on every run.
    std::mt19937 rng(16);
    for (int i = 0; i < 400; ++i) {
        randoms_ = {static_cast<uint32_t>(rng()), static_cast<uint32_t>(rng()), static_cast<uint32_t>(rng())};
        frame();
    }
    for (const auto& c : fakes_.calls_to(kPropEffectSetup)) {
        EXPECT_GE(c.regs.t9, -128);
        EXPECT_LE(c.regs.t9, 124);
        // Only draws divisible by 4 drip, so t9 moves in steps of 4 and stops at 124, while k0 can
        // reach 127.
        EXPECT_EQ(c.regs.t9 % 4, 0);
        EXPECT_GE(c.regs.k0, -128);
        EXPECT_LE(c.regs.k0, 127);
    }
}

TEST_F(ParticleEmitterTest, ArenaSixteenBurstsTwentyWithTheRealSpawner) {
    w8(kPropArena, 16);
    w32(o() + 12, 0x6100);  // burst mode
    w8(kParticleRecord + 0, 2);
    w8(kParticleRecord + 1, 3);
    w8(kParticleRecord + 2, 0);
    w8(kParticleRecord + 3, 99);
    w8(kParticleRecord + 4, 5);
    w8(kParticleRecord + 5, 6);
    randoms_ = {0x01u};  // not a multiple of 64: nothing
    frame();
    EXPECT_EQ(r8(effect(0)), 0u);
    // The refused burst costs exactly one draw.
    EXPECT_EQ(fakes_.count(kPropGameRandom), 1u);
    w8(effect(3), 4);  // a record in use is passed over
    randoms_ = {0x40u};
    // Once the queued 0x40 is used up, this value answers the burst's remaining draws, so all
    // twenty entries come out alike.
    fallback_ = 0x13u;  // bit 0: the high byte of 3328 in +3; bit 1: the burst's draw byte 2 in +27
    frame();
    int made = 0;
    for (uint32_t i = 0; i < 200; ++i) {
        if (i == 3) continue;
        if (r8(effect(i)) == 0) continue;
        ++made;
        SCOPED_TRACE(i);
        EXPECT_EQ(r8(effect(i)), 8u);
        EXPECT_EQ(r8(effect(i) + 1), 6u);
        EXPECT_EQ(r8(effect(i) + 2), 0u);
        // 3328 is 0x0D00, so its high byte is 13.
        EXPECT_EQ(r8(effect(i) + 3), 13u);
        EXPECT_EQ(r32(effect(i) + 4), 0x40000u);
        EXPECT_EQ(r32(effect(i) + 8), 0x50000u);
        EXPECT_EQ(r32(effect(i) + 12), 0x6100u);
        EXPECT_EQ(r16(effect(i) + 16), 0x13u * 3u);  // (r + 0) x record +1, base 0
        EXPECT_EQ(r16(effect(i) + 18), 5u);
        // Sideways speeds (r - 128) x record +0, bases 0: -218.
        EXPECT_EQ(r16(effect(i) + 20), 0x10000u - 218u);
        EXPECT_EQ(r16(effect(i) + 22), 0x10000u - 218u);
        EXPECT_EQ(r32(effect(i) + 24), 0x00000002u);
    }
    EXPECT_EQ(made, 20);
    EXPECT_EQ(r8(effect(3)), 4u);
    // Twenty entries with number 3 skipped fill 0 to 20, so 21 must still be free.
    EXPECT_EQ(r8(effect(21)), 0u);
    EXPECT_EQ(r32(kPropSpawnWord), 0x801B597Au + 8u);
}

TEST_F(ParticleEmitterTest, PlainParticleWithTheRealSpawner) {
    // The first draw shifts the position by 2 x 256 = 512; the second has low bits set, so the
    // plain kind 7 is made.
    randoms_ = {0x02u, 0x01u};
    frame();
    EXPECT_EQ(r8(effect(0)), 7u);
    EXPECT_EQ(r32(effect(0) + 4), 0x40000u + 512u);
    EXPECT_EQ(r32(effect(0) + 8), 0x50000u - 512u);
    EXPECT_EQ(r8(effect(0) + 1), 23u);
    // One frame makes a single entry.
    EXPECT_EQ(r8(effect(1)), 0u);
}

}  // namespace
}  // namespace fight_test
