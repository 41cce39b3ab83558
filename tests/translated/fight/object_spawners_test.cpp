// Objects spawned by fighters and emitters: the gates that spawn nothing and take no draw,
// the random height and facing, the object that takes the fighter's direction words
// (player 2's negated, the lowered variant, the held-button strength), the spare record
// when every slot is taken, the emitter's modes and burst countdown with its record's
// values written after the start, and the fighter's sized object.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "fight_fixture.h"
#include "translated/fight/effects.h"

namespace fight_test {
namespace {

using namespace bmk::translated::effects_ram;

constexpr uint32_t kRandom = 0x801B6578u, kAnimStart = 0x801BC5C4u;
constexpr uint32_t kRandomVelocity = 0x801BA330u, kWithAnimation = 0x801BA3D8u;
constexpr uint32_t kEmitter = 0x801BA5ACu, kSized = 0x801BA6ECu;
constexpr uint32_t kCaller = 0x801B0F00u;
constexpr uint32_t kRecords = 0x801BA54Cu, kAnimTable = 0x801BA7F8u;
constexpr uint32_t kPad = 0x801D88D4u;

struct Started {
    uint32_t object, animation;
};

// The fighter is slot 1 and a new object lands in slot 2 as long as that slot's first byte is
// zero, so a test that spawns again clears it first. The random and animation routines are faked,
// which lets a test choose its draws and read back what was started.
class SpawnerTest : public FightTest {
protected:
    void SetUp() override {
        FightTest::SetUp();
        fakes_.add(kRandom, [this](uint8_t* rd, DedaraContext* ctx) {
            // Draws come from next_ in order, then from a fixed value once it is empty. The fake
            // also stores the draw in the state word, since the real routine leaves its answer
            // there too.
            const uint32_t v = next_.empty() ? 0x12345678u : next_.front();
            if (!next_.empty()) next_.erase(next_.begin());
            ++draws_;
            dedara::sw(rd, static_cast<int32_t>(kFightRandomState), v);
            ctx->a2 = static_cast<int32_t>(v);
        });
        fakes_.add(kAnimStart, [this](uint8_t*, DedaraContext* ctx) {
            started_.push_back({static_cast<uint32_t>(ctx->t2), static_cast<uint32_t>(ctx->s0)});
            ctx->ra = 0x0BAD;  // the start routine must reload its return address
        });
        fakes_.add(kObjectStateDone);
        w32(kSpawnSpeedWord, 0x01000100u);
        w8(f_, 1);
        w32(f_ + 4, 1000);
        w32(f_ + 8, 2000);
        w32(f_ + 12, 3000);
        w8(f_ + 36, 2);
    }
    // The player is told by gp alone: fp stays on slot 1 even for gp 0. Both gp and the pad
    // pointer in k1 must come back unchanged, which is checked after every call.
    void call(uint32_t vram, uint32_t gp = 1) {
        ctx_.fp = static_cast<int32_t>(f_);
        ctx_.gp = static_cast<int32_t>(gp);
        ctx_.k1 = static_cast<int32_t>(kPad + 4 * gp);
        ctx_.ra = static_cast<int32_t>(kCaller);
        run(vram);
        EXPECT_EQ(ctx_.gp, static_cast<int32_t>(gp));
        EXPECT_EQ(ctx_.k1, static_cast<int32_t>(kPad + 4 * gp));
    }
    int16_t s16(uint32_t a) const { return static_cast<int16_t>(r16(a)); }
    const uint32_t f_ = slot(1);
    const uint32_t n_ = slot(2);  // the first free slot
    std::vector<uint32_t> next_;
    std::vector<Started> started_;
    uint32_t draws_ = 0;
};

TEST_F(SpawnerTest, GatedFightersSpawnNothingAndTakeNoDraw) {
    // The object set-up saves its return address in this word, so a surviving 0x5555 shows that
    // the gate turned the fighter away before the set-up.
    w32(kHitListEnd, 0x5555);
    w8(ext(1) + 132, 1);
    call(kRandomVelocity);
    w8(ext(1) + 132, 0);
    w8(kLastHitterChangeMark, 3);
    // Hitters are numbered from one: the fighter in slot 1 is hitter 2.
    w8(kLastHitter, 2);
    call(kRandomVelocity);
    EXPECT_EQ(static_cast<uint32_t>(ctx_.ra), kCaller);
    w8(kLastHitterChangeMark, 0);
    // The animated object has a gate in the fighter's +44: 4 stops it, while 0, 1 and 2 let it
    // spawn in the tests below.
    w8(f_ + 44, 4);
    call(kWithAnimation);
    EXPECT_EQ(static_cast<uint32_t>(ctx_.ra), kCaller);
    EXPECT_EQ(draws_, 0u);
    EXPECT_EQ(r32(kHitListEnd), 0x5555u);
    EXPECT_EQ(r8(n_), 0u);
    EXPECT_TRUE(started_.empty());
    // Another fighter's fade does not stop this one.
    w8(f_ + 44, 0);
    w8(kLastHitterChangeMark, 3);
    w8(kLastHitter, 1);
    call(kRandomVelocity);
    EXPECT_EQ(r8(n_), 56u);
    // The hitter test counts only while the change mark is set: mark 1 stops this fighter,
    // mark 0 lets it spawn although it is the last hitter.
    w8(n_, 0);
    w8(kLastHitter, 2);
    w8(kLastHitterChangeMark, 1);
    call(kRandomVelocity);
    EXPECT_EQ(r8(n_), 0u);
    w8(kLastHitterChangeMark, 0);
    call(kRandomVelocity);
    EXPECT_EQ(r8(n_), 56u);
}

TEST_F(SpawnerTest, RandomVelocityObjectTakesItsHeightFacingAndAnimationFromOneDraw) {
    struct Row {
        uint32_t draw, animation;
        int32_t facing, height;
    };
    // The draw sets the height to 32 * draw - 4096 above the fighter, so 0x14 gives 3000 + 640 -
    // 4096 = -456. Facing and animation hang on different bits: 0x14 turns the facing to 2 but
    // keeps animation 123, which 0x00 and 0xFF alone could not show.
    for (const Row& r : {Row{0x00, 123, -2, 3000 - 4096}, Row{0xFF, 124, 2, 3000 + 32 * 255 - 4096},
                         Row{0x14, 123, 2, 3000 + 32 * 20 - 4096}}) {
        SCOPED_TRACE(r.draw);
        w8(n_, 0);
        started_.clear();
        next_ = {r.draw};
        call(kRandomVelocity);
        EXPECT_EQ(r8(n_), 56u);
        EXPECT_EQ(r32s(n_ + 4), 1000);
        EXPECT_EQ(r32s(n_ + 12), r.height);
        EXPECT_EQ(r8s(n_ + 36), r.facing);
        EXPECT_EQ(r8(n_ + 142), 10u);
        EXPECT_EQ(r8(n_ + 148), 96u);
        EXPECT_EQ(r8(n_ + 85), 5u);
        EXPECT_EQ(r32(n_ + 244), f_);
        EXPECT_EQ(r32(n_ + 64), 0x01000100u);
        EXPECT_EQ(r32(n_ + 76), 0x01000100u);
        ASSERT_EQ(started_.size(), 1u);
        EXPECT_EQ(started_[0].object, n_);
        EXPECT_EQ(started_[0].animation, r.animation);
        EXPECT_EQ(static_cast<uint32_t>(ctx_.ra), kCaller);
    }
}

TEST_F(SpawnerTest, AnimatedObjectTakesTheDirectionWordsNegatedForPlayer2) {
    // Does not fit a halfword: +124 keeps the low 16 bits, 0x2345, or 0xDCBB after the negation.
    // The other direction word goes whole into +128.
    w32(f_ + 116, 0x00012345u);
    w32(f_ + 120, static_cast<uint32_t>(-700));
    for (uint32_t gp : {0u, 1u}) {
        SCOPED_TRACE(gp);
        w8(n_, 0);
        next_ = {0x02};  // q = 2
        call(kWithAnimation, gp);
        EXPECT_EQ(r8(n_), 29u);
        EXPECT_EQ(r16(n_ + 124), gp != 0 ? (0u - 0x12345u) & 0xFFFFu : 0x2345u);
        EXPECT_EQ(r32s(n_ + 128), gp != 0 ? 700 : -700);
        EXPECT_EQ(r32s(n_ + 12), 3000 + 0x4700);
        // The high byte is 39 + q, with q = 2 from the draw; the next test shows the plain 39 with
        // q = 0.
        EXPECT_EQ(r16(n_ + 126), 41u * 256u);
        EXPECT_EQ(r32s(n_ + 16), -384);
        EXPECT_EQ(r16(n_ + 60), 48u);
        EXPECT_EQ(r8(n_ + 140), 68u);
        EXPECT_EQ(r8(n_ + 148), 144u);
        EXPECT_EQ(r32(n_ + 152), 15u);
        EXPECT_EQ(r8s(n_ + 36), 2);
        EXPECT_EQ(started_.back().animation, 15u);
        EXPECT_EQ(static_cast<uint32_t>(ctx_.ra), kCaller);
    }
}

TEST_F(SpawnerTest, AnimatedObjectHeightsStrengthAndTheLoweredVariant) {
    struct Row {
        uint32_t flags, above, lowered;
        int32_t height;
        uint32_t step;
    };
    // Bit 0 of +44 wins over the word at +152: when set, the height offset is 0x3400; when clear,
    // it is 0x5700 with a non-zero +152 and 0x4700 without. Lowering takes off 3072, so the third
    // row is 3000 + 18176 - 3072 = 18104. The step drops from 39 to 31 in the 0x5700 case, whereas
    // +16 follows +152 alone.
    for (const Row& r : {Row{1, 500, 0, 3000 + 0x3400, 39}, Row{0, 500, 0, 3000 + 0x5700, 31}, Row{0, 0, 1, 3000 + 0x4700 - 3072, 39},
                         Row{1, 0, 1, 3000 + 0x3400 - 3072, 39}}) {
        SCOPED_TRACE(r.flags * 100 + r.lowered);
        w8(n_, 0);
        w8(f_ + 44, r.flags);
        w32(f_ + 152, r.above);
        w8(f_ + 225, r.lowered);
        next_ = {0x10};  // q = 0
        call(kWithAnimation);
        EXPECT_EQ(r32s(n_ + 12), r.height);
        EXPECT_EQ(r16(n_ + 126), r.step * 256u);
        EXPECT_EQ(r32s(n_ + 16), r.above != 0 ? -768 : -384);
        EXPECT_EQ(r8(n_ + 148), r.lowered != 0 ? 0u : 144u);
        EXPECT_EQ(r32(n_ + 88), r.lowered != 0 ? 0x0A000A00u : 0u);
        EXPECT_EQ(started_.back().animation, r.lowered != 0 ? 7u : 15u);
    }
    w8(f_ + 225, 0);
    w32(f_ + 152, 0);
    // Strength: from +40 with bit 1, else from facing and button 0x200 in animation 1.
    struct Strength {
        uint32_t flags, animation, held;
        int32_t facing, push, expected;
    };
    // In animation 1, facing 2 with the button held gives 256, and losing either one gives -256;
    // animation 2 gives 0. With bit 1 set the result is +40 shifted right by two, which rounds
    // down: -1001 / 4 = -250.25 becomes -251, where a truncating division would give -250.
    for (const Strength& s : {Strength{0, 1, 0x200, 2, 0, 256}, Strength{0, 1, 0, 2, 0, -256}, Strength{0, 1, 0x200, -2, 0, -256},
                              Strength{0, 2, 0x200, 2, 0, 0}, Strength{2, 1, 0x200, 2, -1001, -251}}) {
        SCOPED_TRACE(s.flags * 10 + s.animation);
        w8(n_, 0);
        w8(f_ + 44, s.flags);
        w16(f_ + 52, s.animation);
        w16(kPad + 4, s.held);
        w8(f_ + 36, static_cast<uint32_t>(s.facing));
        w16(f_ + 40, static_cast<uint32_t>(s.push));
        call(kWithAnimation);
        EXPECT_EQ(s16(n_ + 132), s.expected);
        EXPECT_EQ(r16(n_ + 134), 0u);
    }
}

TEST_F(SpawnerTest, EverySlotTakenPutsTheObjectInTheSpareRecord) {
    // A non-zero first byte marks a slot as taken. Filling starts at 2 because the search leaves
    // the fighters' slots 0 and 1 out.
    for (uint32_t s = 2; s < 40; ++s) w8(slot(s), 9);
    call(kRandomVelocity);
    EXPECT_EQ(r8(kObjectSpareRecord), 56u);
    EXPECT_EQ(started_.back().object, kObjectSpareRecord);
    for (uint32_t s = 2; s < 40; ++s) EXPECT_EQ(r8(slot(s)), 9u);
}

class SpawnEmitterTest : public SpawnerTest {
protected:
    void SetUp() override {
        SpawnerTest::SetUp();
        // The emitter picks its record by a byte offset from the start of the table, not by an
        // index, hence 24 here and kRecords + 24 below.
        w8(e_ + 91, 24);
        const uint32_t rec = kRecords + 24;
        w16(rec + 0, 0x0133);  // handler 0x33
        w16(rec + 2, 0);
        w16(rec + 4, 0x1111);
        w16(rec + 6, 0x2222);
        // An index into the animation table: the byte at kAnimTable + 3 is the animation that gets
        // started.
        w16(rec + 8, 3);
        w16(rec + 10, 0x0405);
        w16(rec + 12, static_cast<uint32_t>(-300));
        w16(rec + 14, 0x0607);
        w16(rec + 16, 0x0809);
        w16(rec + 20, 0x0A0B);
        w8(rec + 26, 0xCD);
        w8(kAnimTable + 3, 77);
        w32(e_ + 4, 11);
        w32(e_ + 8, 22);
        w32(e_ + 12, 33);
    }
    void flags(uint32_t f) { w16(kRecords + 24 + 18, f); }
    void step() {
        ctx_.fp = static_cast<int32_t>(e_);
        ctx_.gp = 20;
        ctx_.ra = static_cast<int32_t>(kCaller);
        // Calls from earlier steps stay in the log, so the count is compared with the one before.
        // The closing call is due exactly once whether or not something spawned, and with fp back
        // on the emitter instead of on the new object.
        const size_t before = fakes_.count(kObjectStateDone);
        run(kEmitter);
        EXPECT_EQ(fakes_.count(kObjectStateDone), before + 1);
        EXPECT_EQ(static_cast<uint32_t>(fakes_.calls_to(kObjectStateDone).back().regs.fp), e_);
    }
    const uint32_t e_ = slot(20);
};

TEST_F(SpawnEmitterTest, SpawnedObjectKeepsTheRecordValuesWrittenAfterTheStart) {
    flags(0);
    next_ = {0x40};  // r = 64: v = -64
    step();
    EXPECT_EQ(r8(n_), 0x33u);
    EXPECT_EQ(r32s(n_ + 4), 11);
    EXPECT_EQ(r32s(n_ + 12), 33);
    // The draw is centred first: 64 - 128 = -64. The sign picks -80 or 80 for +124, and the size,
    // 64, goes to +132.
    EXPECT_EQ(s16(n_ + 124), -80);
    EXPECT_EQ(r16(n_ + 132), 64u);
    EXPECT_EQ(r8(n_ + 85), 16u);
    EXPECT_EQ(r16(n_ + 88), 0x1111u);
    EXPECT_EQ(r16(n_ + 90), 0x2222u);
    EXPECT_EQ(r8(n_ + 36), 2u);
    EXPECT_EQ(r32(n_ + 64), 0x00C800C8u);
    EXPECT_EQ(r32(n_ + 76), 0x00C800C8u);
    EXPECT_EQ(started_.back().animation, 77u);
    // The late writes win over the common set-up's.
    EXPECT_EQ(r16(n_ + 148), 0x0405u);
    EXPECT_EQ(r16(n_ + 60), 0x0607u);
    EXPECT_EQ(r32s(n_ + 16), -300);
    EXPECT_EQ(r16(n_ + 160), 0xCDu);
    EXPECT_EQ(r16(n_ + 58), 0x0A0Bu);
    EXPECT_EQ(r8(n_ + 142), 12u);
    EXPECT_EQ(r16(n_ + 56), 0x0809u);
    EXPECT_EQ(draws_, 1u);
    // The set-up keeps the return behind its call (site 0x801BA5D6 + 8) in the spawn word,
    // and the start goes back through it.
    EXPECT_EQ(r32(kHitListEnd), 0x801BA5DEu);
    EXPECT_EQ(fakes_.calls_to(kObjectStateDone).back().regs.ra, static_cast<int32_t>(0x801BA5DEu));
}

TEST_F(SpawnEmitterTest, RandomSpeedWithAndWithoutTheDoubling) {
    struct Row {
        uint32_t doubled, draw;
        int32_t offset, x;
        uint32_t strength;
    };
    // The speed is draw - 128 + offset, plus the draw once more when the doubling byte is set: 255
    // - 128 + 255 = 382, and 0 - 128 + 200 = 72. Zero counts as positive: 0x80 gives 80 with
    // strength 0, while 0x7F gives -1 and so -80 with strength 1.
    for (const Row& r : {Row{0, 0x80, 0, 80, 0}, Row{0, 0x7F, 0, -80, 1}, Row{0, 0x00, 0, -80, 128}, Row{0, 0xFF, 0, 80, 127},
                         Row{1, 0xFF, 0, 80, 382}, Row{0, 0x00, 200, 80, 72}}) {
        SCOPED_TRACE(r.draw);
        w8(n_, 0);
        flags(0);
        w8(kRecords + 24 + 24, r.doubled);
        w16(kRecords + 24 + 2, static_cast<uint32_t>(r.offset));
        next_ = {r.draw};
        step();
        EXPECT_EQ(s16(n_ + 124), r.x);
        EXPECT_EQ(r16(n_ + 132), r.strength);
    }
}

TEST_F(SpawnEmitterTest, FrameMaskHoldByteAndBurstCountdown) {
    // Mask 3 without bit 15: every fourth frame; the hold byte does not matter.
    flags(3);
    w8(kParticleStop, 1);
    for (uint32_t frame : {4u, 5u, 6u, 8u}) {
        w8(n_, 0);
        w16(kFightFrameCounter + 2, frame);
        step();
        EXPECT_EQ(r8(n_) != 0, frame % 4 == 0) << frame;
    }
    // Bit 15: the hold byte stops everything, draws included.
    flags(0xC000);
    // A burst under way with 5 left: the hold must freeze the count as well, so the burst is
    // paused and not used up.
    w16(e_ + 56, 5);
    draws_ = 0;
    w8(n_, 0);
    step();
    EXPECT_EQ(r8(n_), 0u);
    EXPECT_EQ(draws_, 0u);
    EXPECT_EQ(r16(e_ + 56), 5u);
    w8(kParticleStop, 0);
    // Bit 15 without bit 14 behaves like no bit 15.
    flags(0x8000);
    step();
    EXPECT_EQ(r8(n_), 0x33u);
    EXPECT_EQ(r16(e_ + 56), 5u);  // no burst mode: the countdown is not touched
    EXPECT_EQ(r16(n_ + 56), 0x0809u);
    // Nor with every other bit set (frame 0 passes any frame mask): only bit 14 makes bursts.
    flags(0xBFFF);
    w16(kFightFrameCounter + 2, 0);
    w8(n_, 0);
    step();
    EXPECT_EQ(r8(n_), 0x33u);
    EXPECT_EQ(r16(e_ + 56), 5u);
}

TEST_F(SpawnEmitterTest, BurstStartsOnlyOnAMultipleOf128AndCountsDownAtOnce) {
    flags(0xC000);
    w16(e_ + 56, 0);
    next_ = {0x81};  // not a multiple of 128: no burst
    draws_ = 0;
    step();
    // The draw is spent even though it starts nothing.
    EXPECT_EQ(draws_, 1u);
    EXPECT_EQ(r8(n_), 0u);
    EXPECT_EQ(r16(e_ + 56), 0u);
    next_ = {0x100, 0x7F, 0x40};  // burst of 127 + 24, decremented at once, then a spawn
    draws_ = 0;
    step();
    EXPECT_EQ(draws_, 3u);
    EXPECT_EQ(r16(e_ + 56), 150u);
    EXPECT_EQ(r8(n_), 0x33u);
    // While the count is running, 0x55 need not be a multiple of 128: the first draw is still
    // taken but no longer decides, and the second one feeds the spawn.
    next_ = {0x55, 0x40};
    draws_ = 0;
    step();
    EXPECT_EQ(draws_, 2u);
    EXPECT_EQ(r16(e_ + 56), 149u);
    w16(e_ + 56, 1);
    next_ = {0x55, 0x40};
    step();
    EXPECT_EQ(r16(e_ + 56), 0u);
}

// Seeded damaged records, offsets and animation indices: the emitter writes only its own
// countdown, the new object's record and the spawn word.
TEST_F(SpawnEmitterTest, SeededDamagedRecordsWriteOnlyTheNewObject) {
    std::mt19937 rng(0xE317);
    constexpr uint32_t kArea = kPlayerExt, kAreaEnd = kPlayerExt + kFightRamAreaBytes;
    w8(e_, 50);  // the emitter's own slot is taken
    for (int round = 0; round < 80; ++round) {
        SCOPED_TRACE(round);
        for (uint32_t a = kRecords; a < kRecords + 0x100; ++a) w8(a, rng());
        // The animation index is a random halfword by now and can point far behind the table, so
        // single bytes are set across 64 KiB to vary what it finds.
        for (uint32_t a = kAnimTable; a < kAnimTable + 0x10000; a += 0x400) w8(a, rng());
        w8(e_ + 91, rng());
        w16(kFightFrameCounter + 2, rng());
        w8(kParticleStop, rng() % 4 == 0);
        const uint32_t free_slot = 2 + rng() % 39;  // 40: every slot taken, the spare record
        for (uint32_t s2 = 2; s2 < 40; ++s2)
            if (s2 != 20) w8(slot(s2), s2 < free_slot ? 9 : 0);
        // Taken after all the damage is in place, so that a difference can come from the step
        // alone.
        std::vector<uint32_t> before;
        for (uint32_t a = kArea; a < kAreaEnd; a += 4) before.push_back(r32(a));
        uint32_t target = kObjectSpareRecord;
        // Scanning downwards leaves the lowest free slot in target. The value of free_slot will
        // not do: at 20 the emitter itself holds that slot and the object goes to 21.
        for (uint32_t s2 = 39; s2 >= 2; --s2)
            if (r8(slot(s2)) == 0) target = slot(s2);
        next_ = {static_cast<uint32_t>(rng()), static_cast<uint32_t>(rng()), static_cast<uint32_t>(rng())};
        step();
        for (uint32_t a = kArea, n = 0; a < kAreaEnd; a += 4, ++n) {
            if (a >= target && a < target + 256) continue;
            // The countdown at +56 is a halfword, so the whole word around it is exempt from the
            // comparison. The random state is exempt because the faked draw writes it.
            if (a == ((e_ + 56) & ~3u) || a == kHitListEnd || a == kFightRandomState) continue;
            ASSERT_EQ(r32(a), before[n]) << std::hex << a;
        }
    }
}

TEST_F(SpawnerTest, SizedObjectFromTheHitMarks) {
    w32(f_ + 116, 300);
    w32(f_ + 120, static_cast<uint32_t>(-400));
    w8(f_ + 198, 10);
    w8(f_ + 199, 0xE5);
    w8(kAnimTable, 61);
    struct Row {
        uint32_t b, size;
    };
    // Up to 25 the size is 2048 + 64 * b, so 25 gives 3648. From 26 on it is 4096 at once, not the
    // 3712 that the formula would give.
    for (const Row& r : {Row{25, 3648}, Row{26, 4096}, Row{0, 2048}, Row{200, 4096}}) {
        for (uint32_t gp : {0u, 1u}) {
            SCOPED_TRACE(r.b * 10 + gp);
            w8(n_, 0);
            w8(f_ + 196, r.b);
            call(kSized, gp);
            EXPECT_EQ(r8(n_), 26u);
            EXPECT_EQ(r16(n_ + 88), r.size);
            EXPECT_EQ(r16(n_ + 90), r.size);
            EXPECT_EQ(r16(n_ + 132), (r.b * 8) & 0xFFFF);
            // The limit on the size does not apply here: 200 gives 12800 - 3072 = 9728, and +132
            // likewise goes on to 1600.
            EXPECT_EQ(s16(n_ + 126), static_cast<int16_t>(r.b * 64 - 3072));
            // The signs are the other way round from the animated object: here gp 0 gets the
            // negated words and gp 1 the plain ones.
            EXPECT_EQ(s16(n_ + 124), gp == 0 ? -300 : 300);
            EXPECT_EQ(s16(n_ + 128), gp == 0 ? 400 : -400);
            EXPECT_EQ(r32s(n_ + 12), 3000 + 2560);
            EXPECT_EQ(r32s(n_ + 4), 1000);
            EXPECT_EQ(r32s(n_ + 8), 2000);
            EXPECT_EQ(r8(n_ + 142), 5u);
            EXPECT_EQ(r8(n_ + 160), 35u);
            EXPECT_EQ(r8(n_ + 58), 1u);
            EXPECT_EQ(r8(n_ + 148), 96u);
            EXPECT_EQ(r32(n_ + 16), 160u);
            EXPECT_EQ(s16(n_ + 60), -10);
            EXPECT_EQ(r32(n_ + 64), 0x01000100u);
            EXPECT_EQ(started_.back().animation, 61u);
            EXPECT_EQ(static_cast<uint32_t>(ctx_.ra), kCaller);
            EXPECT_EQ(draws_, 0u);
        }
    }
}

}  // namespace
}  // namespace fight_test
