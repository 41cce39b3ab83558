// The projectile's impact (row halves, sounds, reversal and burst, removal and release),
// the floor impact, the trail every fourth frame and the tails, on a planted impact table.
#include <gtest/gtest.h>

#include "fight_fixture.h"

namespace fight_test {
namespace {

// Three of these addresses are entries under test, each run through run_at: the floor impact, the
// impact and the trail. The removal, the pair check and the effect spawn are faked, so a test
// judges a path by which of them were called and with what registers. kPairEffectsDone is just
// compared with the return address that the trail gives its burst.
constexpr uint32_t kFloorImpact = 0x801B3970u;
constexpr uint32_t kImpact = 0x801B3998u;
constexpr uint32_t kTrail = 0x801B3AE0u;
constexpr uint32_t kPairEffectsDone = 0x801B3B50u;
constexpr uint32_t kRemoveWithAttacks = 0x801B2F1Cu;
constexpr uint32_t kEffectSpawn = 0x801BA1B8u;
constexpr uint32_t kPairCheck = 0x801B9CB0u;
constexpr uint32_t kImpactTable = 0x801C53E8u;
constexpr uint32_t kHitListEnd = 0x801D88BCu;  // `hit_list_end`, the spawn's return word
constexpr uint32_t kSoundQueue = 0x8004A100u;
constexpr uint32_t kSoundCount = 0x8004A150u;

// The script address of row n's half h.
constexpr uint32_t script_of(uint32_t n, uint32_t h) { return 0x80500000u + 16u * n + 8u * h; }

// Works on an impact table of eight rows with two halves each. All halves start with sound 0 and
// mode 7, which neither reverses nor bursts, so a test plants just the half it is about.
class ProjectileImpactTest : public FightTest {
protected:
    void SetUp() override {
        FightTest::SetUp();
        for (uint32_t a : {kRemoveWithAttacks, kPairCheck, kObjectStateDone}) fakes_.add(a);
        // The return word is read during the call, because a later step may have changed it by the
        // time the test looks.
        fakes_.add(kEffectSpawn, [this](uint8_t*, DedaraContext*) { spawn_word_ = r32(kHitListEnd); });
        for (uint32_t n = 0; n < 8; ++n)
            for (uint32_t h = 0; h < 2; ++h) plant(n, h, 0, 7);
        o_ = slot(2);
        w8(o_, 18);
        // The script pointer and the word at +24 start with recognisable values, so that a test
        // can tell an impact that replaced them from one that left them alone.
        w32(o_ + 32, 0x80400000u);
        w32(o_ + 24, 0x1234);
        w32(o_ + 4, 1000);
        w32(o_ + 8, 2000);
        w32(o_ + 12, 3000);
        // This 3 comes back in the burst's registers as 3 * 257 in t5 and, for the impact's own
        // burst, as 3 * 256 in t0.
        w8(o_ + 142, 3);
    }
    // A row takes 16 bytes and a half 8: the script word at +0, the sound at +4 and the mode at
    // +6. plant(4, 1, ...) therefore writes at kImpactTable + 72.
    void plant(uint32_t n, uint32_t h, uint32_t sound, uint32_t mode) {
        const uint32_t a = kImpactTable + 16 * n + 8 * h;
        w32(a, script_of(n, h));
        w16(a + 4, sound);
        w16(a + 6, mode);
    }
    // Recorded calls and the sound count are reset first, so the checks after a run concern that
    // run alone. s6 carries the burst strength in. The 11 in t9 and the 22 in k0 are markers that
    // show whether a path passes these registers on or loads its own values.
    void run_at(uint32_t entry, int64_t s6 = 0) {
        fakes_.clear_calls();
        w32(kSoundCount, 0);
        ctx_.fp = static_cast<int32_t>(o_);
        ctx_.gp = 2;
        ctx_.s6 = s6;
        ctx_.t9 = 11;
        ctx_.k0 = 22;
        run(entry);
    }
    // Depends on run_at having zeroed the count; without that, sounds of earlier runs would be
    // returned too.
    std::vector<uint32_t> sounds() const {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < r32(kSoundCount); ++i) out.push_back(r32(kSoundQueue + 4 * i));
        return out;
    }
    DedaraContext spawn() const { return fakes_.calls_to(kEffectSpawn).at(0).regs; }
    uint32_t o_ = 0;
    uint32_t spawn_word_ = 0;
};

// Bit 7 of +206 forces the first half of row 0, whatever +205 and +44 hold. Otherwise +205 gives
// the row, and bit 7 of +44 picks the first half when set and the second when clear. The 0x7F row
// shows that the lower bits of +206 do not force anything.
TEST_F(ProjectileImpactTest, RowHalves) {
    struct Row {
        uint32_t first, row, flags, want;
    } rows[] = {
        {0x80, 3, 0x00, script_of(0, 0)},
        {0x80, 3, 0x80, script_of(0, 0)},
        {0x00, 2, 0x00, script_of(2, 1)},  // 0x801C53E8 + 40
        {0x00, 2, 0x80, script_of(2, 0)},  // 0x801C53E8 + 32
        {0x7F, 5, 0xC7, script_of(5, 0)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.want);
        w8(o_ + 206, r.first);
        w8(o_ + 205, r.row);
        w8(o_ + 44, r.flags);
        // Planted again for each row, since the impact clears it and a leftover zero would satisfy
        // the check below by itself.
        w32(o_ + 24, 0x1234);
        run_at(kImpact);
        EXPECT_EQ(r32(o_ + 32), r.want);
        EXPECT_EQ(r32(o_ + 24), 0u);
        // The two top flag bits are consumed by the impact: 0xC7 becomes 0x07.
        EXPECT_EQ(r8(o_ + 44), r.flags & 0x3Fu);
        EXPECT_EQ(fakes_.count(kObjectStateDone), 1u);
        EXPECT_EQ(fakes_.count(kEffectSpawn), 0u);
    }
}

// For owner 0 a sound below 4000 is raised by 2000, so 120 is queued as 2120 and 3999 as 5999,
// while 4000 and 4100 stay as they are. Owner 1 gets 120 unchanged, and sound 0 queues nothing.
TEST_F(ProjectileImpactTest, SoundsOfEitherOwner) {
    struct Row {
        uint32_t owner, sound;
        std::vector<uint32_t> want;
    } rows[] = {
        {0, 120, {2120}}, {1, 120, {120}}, {0, 4100, {4100}}, {0, 3999, {5999}}, {0, 4000, {4000}}, {1, 0, {}},
    };
    w8(o_ + 205, 1);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.sound + r.owner);
        // The second half is planted because bit 7 of +44 is clear here.
        plant(1, 1, r.sound, 7);
        w8(o_ + 84, r.owner);
        run_at(kImpact);
        EXPECT_EQ(sounds(), r.want);
    }
    // A voice waits for the lockout.
    w8(kVoiceLockout, 5);
    plant(1, 1, 4100, 7);
    run_at(kImpact);
    EXPECT_TRUE(sounds().empty());
}

// Mode 2 negates both velocity halves and spawns no burst; mode 0 spawns one. The strength is
// rounded down to a multiple of 128, so 0x7FFF arrives as 0x7F80 and 1964 = 15 * 128 + 44 as 1920.
TEST_F(ProjectileImpactTest, ReverseAndBurst) {
    w8(o_ + 205, 4);
    plant(4, 1, 0, 2);
    w16(o_ + 124, 300);
    w16(o_ + 128, static_cast<uint32_t>(-20));
    run_at(kImpact, 2000);
    EXPECT_EQ(static_cast<int16_t>(r16(o_ + 124)), -300);
    EXPECT_EQ(static_cast<int16_t>(r16(o_ + 128)), 20);
    EXPECT_EQ(fakes_.count(kEffectSpawn), 0u);

    plant(4, 1, 0, 0);
    run_at(kImpact, 0x7FFF);
    ASSERT_EQ(fakes_.count(kEffectSpawn), 1u);
    EXPECT_EQ(spawn().s6, 0x7F80);
    EXPECT_EQ(spawn().t2, 1000);
    EXPECT_EQ(spawn().t3, 2000);
    EXPECT_EQ(spawn().t4, 3000 + 1024);
    // The burst is placed 1024 above the projectile's own height.
    EXPECT_EQ(spawn().t5, 3 * 257);
    EXPECT_EQ(spawn().t0, 3 * 256);
    EXPECT_EQ(spawn().t9, 11);
    EXPECT_EQ(spawn().k0, 22);
    EXPECT_EQ(static_cast<uint32_t>(spawn().ra), 0x801B39A2u + 8u);
    EXPECT_EQ(fakes_.count(kObjectStateDone), 1u);

    run_at(kImpact, 1964);
    EXPECT_EQ(spawn().s6, 1920);
}

TEST_F(ProjectileImpactTest, LandingPhaseKeepsTheScript) {
    w8(o_ + 249, 101);
    // A sound and a burst are planted on purpose: in phase 101 neither may appear, although the
    // row asks for both.
    plant(0, 1, 120, 0);
    run_at(kImpact);
    EXPECT_EQ(r32(o_ + 32), 0x80400000u);
    EXPECT_EQ(r32(o_ + 24), 0x1234u);
    EXPECT_TRUE(sounds().empty());
    EXPECT_EQ(fakes_.count(kEffectSpawn), 0u);
    EXPECT_EQ(fakes_.count(kObjectStateDone), 1u);
    // With no row read in this phase, the projectile's own script pointer decides, and a zero
    // there leads to removal.
    w32(o_ + 32, 0);
    run_at(kImpact);
    EXPECT_EQ(fakes_.count(kRemoveWithAttacks), 1u);

    // An impact row without a script removes the projectile at once.
    w8(o_ + 249, 0);
    // This is the script word of row 0's second half, the one selected while +205 and bit 7 of +44
    // are zero.
    w32(kImpactTable + 8, 0);
    run_at(kImpact);
    EXPECT_EQ(fakes_.count(kRemoveWithAttacks), 1u);
}

// For row 6 the projectile is removed when byte 144 of either fighter's extension is set or the
// countdown has reached 32; at 31 it stays.
TEST_F(ProjectileImpactTest, ClosingRowSix) {
    w8(o_ + 205, 6);
    struct Row {
        uint32_t closing1, closing2, countdown;
        bool removed;
    } rows[] = {{0, 0, 0, false}, {1, 0, 0, true}, {0, 1, 0, true}, {0, 0, 32, true}, {0, 0, 31, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.countdown + 10 * r.closing1 + 100 * r.closing2);
        w8(ext(0) + 144, r.closing1);
        w8(ext(1) + 144, r.closing2);
        w8(kIntroCountdown, r.countdown);
        run_at(kImpact);
        EXPECT_EQ(fakes_.count(kRemoveWithAttacks), r.removed ? 1u : 0u);
    }
    // Another row is not removed by the closing fight.
    w8(o_ + 205, 5);
    w8(ext(0) + 144, 1);
    run_at(kImpact);
    EXPECT_EQ(fakes_.count(kRemoveWithAttacks), 0u);
}

// Attack entries are 12 bytes long, with the owning slot in byte 0 and the in-use mark in byte 2.
// Entry 4 names slot 2 and is released; entry 5 names slot 3 and must survive. Slot 6 refers to
// the projectile through +92, which is cleared, and its +95 becomes 10.
TEST_F(ProjectileImpactTest, ReleasesAttacksAndReferences) {
    w8(kAttackEntries + 12 * 4, 2);
    w8(kAttackEntries + 12 * 4 + 2, 1);
    w8(kAttackEntries + 12 * 5, 3);
    w8(kAttackEntries + 12 * 5 + 2, 1);
    w8(slot(6), 40);
    w8(slot(6) + 92, 3);
    w8(slot(6) + 136, 9);
    run_at(kImpact);
    EXPECT_EQ(r8(kAttackEntries + 12 * 4 + 2), 0u);
    EXPECT_EQ(r8(kAttackEntries + 12 * 5 + 2), 1u);
    EXPECT_EQ(r8(slot(6) + 92), 0u);
    EXPECT_EQ(r8(slot(6) + 95), 10u);
    EXPECT_EQ(r8(o_), 18u);  // stays in its slot, playing the impact script
    EXPECT_EQ(fakes_.count(kObjectStateDone), 1u);
}

// The burst gets a quarter of the last displacement: -100 gives -25 and 7 gives 1. Its strength is
// 512 plus the glide, rounded down to a multiple of 128, so a glide of 300 makes 812 and arrives
// as 768.
TEST_F(ProjectileImpactTest, FloorImpact) {
    plant(0, 1, 0, 0);
    w32(kLastDisplacementX, static_cast<uint32_t>(-100));
    w32(kLastDisplacementZ, 7);
    w16(o_ + 132, 0);
    w8(o_ + 84, 1);
    run_at(kFloorImpact);
    // The row's own sound is 0, so the 11 comes from the floor contact itself.
    EXPECT_EQ(sounds(), std::vector<uint32_t>{11});
    EXPECT_EQ(spawn().s6, 512);  // effect_spawn itself raises it to 896
    EXPECT_EQ(spawn().t9, -25);
    EXPECT_EQ(spawn().k0, 1);
    w16(o_ + 132, 300);
    run_at(kFloorImpact);
    EXPECT_EQ(spawn().s6, 768);
}

TEST_F(ProjectileImpactTest, TrailEveryFourthFrame) {
    w32(kLastDisplacementX, 40);
    w32(kLastDisplacementZ, static_cast<uint32_t>(-8));
    // Words are big-endian, so the counter's lowest byte is its fourth.
    const uint32_t low = kFightFrameCounter + 3;
    w8(low, 4);
    run_at(kTrail);
    ASSERT_EQ(fakes_.count(kEffectSpawn), 1u);
    EXPECT_EQ(spawn().t2, 1000);
    EXPECT_EQ(spawn().t3, 2000);
    EXPECT_EQ(spawn().t4, 3000);
    EXPECT_EQ(spawn().t5, 3 * 257);
    EXPECT_EQ(spawn().s6, 896);
    // The trail passes the displacement whole, unlike the floor impact, which quarters it.
    EXPECT_EQ(spawn().t9, 40);
    EXPECT_EQ(spawn().k0, -8);
    // The burst returns into the pair check's tail.
    EXPECT_EQ(spawn_word_, kPairEffectsDone);
    EXPECT_EQ(static_cast<uint32_t>(spawn().ra), kPairEffectsDone);
    EXPECT_EQ(call_order({kEffectSpawn, kPairCheck, kObjectStateDone}),
              (std::vector<uint32_t>{kEffectSpawn, kPairCheck, kObjectStateDone}));
    EXPECT_EQ(static_cast<uint32_t>(fakes_.calls_to(kPairCheck)[0].ra), 0x801B3B52u + 8u);

    // One row is off the fourth frame; the others use frame 8, where a trail would be due, and set
    // one thing that suppresses it. A set +248 skips the pair check as well, while type 22 and a
    // nonzero phase drop just the burst.
    struct Row {
        uint32_t frame, type, phase, no_trail;
    } rows[] = {{5, 0, 0, 0}, {8, 22, 0, 0}, {8, 0, 1, 0}, {8, 0, 0, 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.frame + r.type + r.phase + r.no_trail);
        w8(low, r.frame);
        w8(o_ + 97, r.type);
        w8(o_ + 249, r.phase);
        w8(o_ + 248, r.no_trail);
        run_at(kTrail);
        EXPECT_EQ(fakes_.count(kEffectSpawn), 0u);
        EXPECT_EQ(fakes_.count(kPairCheck), r.no_trail ? 0u : 1u);
        EXPECT_EQ(fakes_.count(kObjectStateDone), 1u);
    }
}

}  // namespace
}  // namespace fight_test
