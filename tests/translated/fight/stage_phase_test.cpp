// The fighters' stage phase: the finish-zone check and stage finish, the arena clamps
// with the opponent push, and the depth lock.
#include <gtest/gtest.h>

#include <vector>

#include "fight_fixture.h"

namespace fight_test {
namespace {

// Runs the translated stage-phase routines by address and compares fighter memory and registers
// with worked values. The fixture puts the fighter of slot 0 in fp and gp, gives arena 7 wide
// bounds, and lets each test change only what its rule needs. A phase passes its gates, may finish
// the round through a zone, and otherwise clamps x and z and pushes the opponent by the
// correction. Inner entry points are also run directly, with their input registers loaded by hand.
// Fighter memory, the finish flag and the saved return word carry over from run to run, so loops
// restore them before the next case.
constexpr uint32_t kStagePhase = 0x801B6AACu;
constexpr uint32_t kStageFinish = 0x801B6C84u;
constexpr uint32_t kArenaClampX = 0x801B6ECCu;
constexpr uint32_t kArenaClamp = 0x801B6EE8u;
constexpr uint32_t kOpponentPush = 0x801B6E34u;
constexpr uint32_t kDistanceAdjust = 0x801B6A1Cu;
constexpr uint32_t kSavedReturn = 0x801D88C8u;
constexpr uint32_t kMarked = 0x801D97B0u;
constexpr uint32_t kRoundSpeed = 0x801D9F38u;
constexpr uint32_t kZones = 0x801C41D0u;
constexpr uint32_t kBounds = 0x801C42A0u;
constexpr uint32_t kReturn = 0x801AFCB0u;

// Shared ground for the phase tests. The bounds of +-100000 and +-40000 are wide enough that a
// fighter at the origin is not clamped, so a test that sees movement has caused it itself.
class StagePhaseTest : public FightTest {
protected:
    void SetUp() override {
        // The base fixture is set up first; the fake, the registers and the memory writes below
        // build on it.
        FightTest::SetUp();
        fakes_.add(callee::kFightSoundRequest);
        arena(7, -100000, 100000, -40000, 40000);
        ctx_.fp = static_cast<int32_t>(slot(0));
        ctx_.gp = 0;
        ctx_.ra = static_cast<int32_t>(kReturn);
        w8(kStageByte, 7);
        w32(slot(0) + kObjX, 0);
        w32(slot(0) + kObjZ, 0);
    }
    void arena(uint32_t n, int32_t xl, int32_t xh, int32_t zl, int32_t zh) {
        // The tables start at arena 6 with 8 bytes per arena, so arena 7 is at +8. An entry holds
        // the low and high x bounds; the z pair for the same arena lies 0x68 bytes further on.
        const uint32_t b = kBounds + 8 * (n - 6);
        w32(b, xl);
        w32(b + 4, xh);
        w32(b + 0x68, zl);
        w32(b + 0x6C, zh);
    }
    // A zone entry is 8 bytes: two halfwords for a centre or band edges, then the height
    // threshold, the velocity threshold, the kind and the parameter. It is indexed from arena 6,
    // like the bounds.
    uint32_t zone(uint32_t n) const { return kZones + 8 * (n - 6); }
    // The fighter of slot 0 as the finish candidate: the gate open, the fighter knocked out.
    void candidate(uint32_t kind, uint32_t parameter) {
        w32(kFightClock, 1);
        w32(kMarked, slot(0));
        w8(slot(0) + 143, 1);
        w8(slot(0) + 44, 0x10);
        // Kind and parameter go to arena 7's entry only. A test on another arena has to write that
        // arena's entry itself.
        w8(zone(7) + 6, kind);
        w8(zone(7) + 7, parameter);
    }
    void phase() {
        // Loaded afresh for each run, because a test may have left another value in ra and the
        // phase both saves this word and returns with it.
        ctx_.ra = static_cast<int32_t>(kReturn);
        run(kStagePhase);
    }
    // The flag also gates the phase: while it is 1 the next run stops early. Loops clear it before
    // each row, or a finish in one row would hide the result of the next.
    bool finished() const { return r8(kFinishFlag) == 1; }
};

TEST_F(StagePhaseTest, EasesThreeQuartersTowardsTheBoundAndPushesTheOpponent) {
    arena(7, -992, 992, -40000, 40000);
    w8(slot(0) + 44, 0x08);  // pushes 1.5 times
    w32(kPairDistance, 0x9200);
    w32(slot(1) + kObjX, 5000);
    struct Row { int32_t x; int32_t eased; };
    // The eased value is (3 x bound + x) >> 2. For 1001 that is 3977 >> 2 = 994, and for -1001 it
    // is -3977 >> 2 = -995, since the arithmetic shift rounds down. At 992 nothing moves, yet the
    // contact is still marked.
    for (const Row row : {Row{1000, 994}, Row{1001, 994}, Row{-1001, -995}, Row{992, 992}}) {
        w32(slot(0) + kObjX, row.x);
        // Cleared in each row, so that the 21 checked below must come from this run.
        w8(slot(0) + 222, 0);
        w32(slot(1) + kObjX, 5000);
        phase();
        EXPECT_EQ(r32s(slot(0) + kObjX), row.eased) << row.x;
        const int32_t correction = row.x - row.eased;
        // The opponent moves against the correction by one and a half times its size. From 1001
        // the correction is 7, so 7 + 3 = 10 and the opponent ends at 4990; from -1001 it is -6,
        // so -6 - 3 = -9 and 5009.
        EXPECT_EQ(r32s(slot(1) + kObjX), 5000 - (correction + (correction >> 1))) << row.x;
        EXPECT_EQ(r8(slot(0) + 222), 21u) << row.x;  // touching the bound is a wall contact
        EXPECT_EQ(ctx_.ra, static_cast<int32_t>(kReturn));
        // The phase keeps its return address in this word, because the calls it makes overwrite
        // ra.
        EXPECT_EQ(r32(kSavedReturn), kReturn);
    }
}

TEST_F(StagePhaseTest, DepthGoesStraightToTheBoundWhileTheDepthLockHolds) {
    w32(slot(0) + kObjZ, 50000);
    w8(slot(0) + 44, 0x10);
    phase();
    EXPECT_EQ(r32s(slot(0) + kObjZ), (3 * 40000 + 50000) >> 2);
    // With flag 0x10 the opponent takes the plain correction: z eases from 50000 to 42500, so the
    // opponent moves by -7500.
    EXPECT_EQ(r32s(slot(1) + kObjZ), -(50000 - 42500));
    w32(slot(1) + kObjZ, 0);
    // A nonzero factor turns on the depth lock. The same z then lands on 40000 in one step and the
    // opponent is not pushed.
    w8(kStageFactor, 1);
    w32(slot(0) + kObjZ, 50000);
    phase();
    EXPECT_EQ(r32s(slot(0) + kObjZ), 40000);
    EXPECT_EQ(r32s(slot(1) + kObjZ), 0);
}

TEST_F(StagePhaseTest, GatesStopThePhase) {
    w32(slot(0) + kObjX, 200000);
    w8(kFinishFlag, 1);
    phase();
    EXPECT_EQ(r32s(slot(0) + kObjX), 200000);
    w8(kFinishFlag, 0);
    // Slot 1 held by the special round.
    ctx_.fp = static_cast<int32_t>(slot(1));
    // gp carries the slot number and must agree with the fighter in fp.
    ctx_.gp = 1;
    w32(slot(1) + kObjX, 200000);
    w8(kLessonKind, 3);
    w8(ext(1) + 132, 1);
    phase();
    EXPECT_EQ(r32s(slot(1) + kObjX), 200000);
    // Only the hold byte changes here, so the movement that follows shows that this byte was what
    // stopped the phase.
    w8(ext(1) + 132, 0);
    phase();
    EXPECT_LT(r32s(slot(1) + kObjX), 200000);
}

TEST_F(StagePhaseTest, WallZoneInsideTheBoundsStoresNothing) {
    candidate(3, 0);
    w32(slot(0) + kObjX, 123);
    w8(zone(7) + 4, 0);
    phase();
    EXPECT_FALSE(finished());
    EXPECT_EQ(r32s(slot(0) + kObjX), 123);
    // Standing exactly on the bound is no wall contact for the zone.
    w32(slot(0) + kObjX, 100000);
    phase();
    EXPECT_FALSE(finished());
    // Past the wall with parameter 0: the thresholds pass and the countdown is 0.
    w32(slot(0) + kObjX, 100001);
    // Preset to a nonzero value, so that the 0 checked below is seen to be stored by the finish
    // and not left over.
    w8(kRoundEndCountdown, 9);
    phase();
    EXPECT_TRUE(finished());
    EXPECT_EQ(r8(kRoundEndCountdown), 0u);
}

TEST_F(StagePhaseTest, FinishCheckNeedsTheMarkedKnockedOutFighterExceptOnArena9) {
    candidate(4, 0);
    w32(slot(0) + kObjVerticalVelocity, 768);
    w32(slot(0) + 152, 0x8000);
    // One point of health is enough to refuse the finish, although the speed, height, mark and
    // flag all qualify.
    w16(slot(0) + kObjHealth, 1);
    phase();
    EXPECT_FALSE(finished());
    w16(slot(0) + kObjHealth, 0);
    w32(kMarked, slot(1));
    phase();
    EXPECT_FALSE(finished());
    w32(kMarked, slot(0));
    phase();
    EXPECT_TRUE(finished());
    // This zone kind brings its own countdown of 120; the zone's parameter is 0 here and is not
    // what gets stored.
    EXPECT_EQ(r8(kRoundEndCountdown), 120u);

    // Arena 9: full health and no flag 0x10 still get the check.
    w8(kFinishFlag, 0);
    w8(kStageByte, 9);
    // Arena 9 has its own bounds and zone entries, so both are filled before the check. The mark
    // still names slot 0 from the step above.
    arena(9, -100000, 100000, -40000, 40000);
    w8(slot(0) + 44, 0);
    w8(slot(0) + 143, 0);
    w16(slot(0) + kObjHealth, 0x7800);
    w8(zone(9) + 6, 6);
    phase();
    EXPECT_TRUE(finished());
}

TEST_F(StagePhaseTest, RisingZoneKindsNeedSpeedAndHeight) {
    struct Row { uint32_t kind; int32_t v; uint32_t h; bool finish; };
    // The limits are inclusive: a velocity of at least 768 and a height of at least 0x8000. The
    // row with 0x80000000 would be negative as a signed number and still finishes, so the height
    // is compared unsigned. Kind 0 does not finish at any speed tried.
    const Row rows[] = {{4, 767, 0x8000, false}, {6, 768, 0x7FFF, false}, {7, 768, 0x8000, true},
                        {4, 768, 0x80000000u, true}, {0, 5000, 0x8000, false}};
    for (const Row& r : rows) {
        w8(kFinishFlag, 0);
        candidate(r.kind, 0);
        w32(slot(0) + kObjVerticalVelocity, r.v);
        w32(slot(0) + 152, r.h);
        phase();
        EXPECT_EQ(finished(), r.finish) << r.kind << " " << r.v << " " << r.h;
    }
}

TEST_F(StagePhaseTest, CircleZone) {
    candidate(1, 30);
    w16(zone(7), 10);
    w16(zone(7) + 2, 0);
    w8(zone(7) + 4, 0);
    w8(zone(7) + 5, 0x80);  // any velocity
    // No two squares sum to 49151 or 49152: the nearest sums on either side are
    // 211^2 + 68^2 = 49145 and 216^2 + 50^2 = 49156. dx = (x >> 8) - 10, dz = z >> 8.
    struct Row { int32_t x, z; bool finish; };
    // The finish needs a sum of squares below the limit: 49145 is inside and 49156 is outside. The
    // added 255 is dropped by the shift, which shows that whole units of 256 are compared; the
    // negative rows show that the sign of dx and dz does not matter.
    for (const Row r : {Row{(211 + 10) * 256, 68 * 256 + 255, true}, Row{(216 + 10) * 256 + 255, -50 * 256, false},
                        Row{(10 - 216) * 256, 50 * 256, false}}) {
        w8(kFinishFlag, 0);
        w32(slot(0) + kObjX, r.x);
        w32(slot(0) + kObjZ, r.z);
        arena(7, -0x1000000, 0x1000000, -0x1000000, 0x1000000);
        phase();
        EXPECT_EQ(finished(), r.finish) << r.x << " " << r.z;
    }
    w8(zone(7) + 7, 0);  // parameter 0 switches the zone off
    w8(kFinishFlag, 0);
    w32(slot(0) + kObjX, 10 * 256);
    w32(slot(0) + kObjZ, 0);
    phase();
    EXPECT_FALSE(finished());
}

TEST_F(StagePhaseTest, FallZoneLimits) {
    arena(7, -0x1000000, 0x1000000, -0x1000000, 0x1000000);
    struct Row { int32_t v, h, x; bool finish; };
    // The fall must be faster than -1024, the height must be from 2048 up to but not including
    // 5632, and x must lie strictly between -81920 and 81920. Each pair of rows sits one step
    // either side of a limit.
    const Row rows[] = {{-1024, 3000, 0, false}, {-1025, 3000, 0, true}, {-1025, 2048, 0, true},
                        {-1025, 2047, 0, false}, {-1025, 5632, 0, false}, {-1025, 5631, 81919, true},
                        {-1025, 3000, -81919, true}, {-1025, 3000, 81920, false}, {-1025, 3000, -81920, false}};
    for (const Row& r : rows) {
        w8(kFinishFlag, 0);
        candidate(2, 0);
        w32(slot(0) + kObjVerticalVelocity, r.v);
        w32(slot(0) + 152, r.h);
        w32(slot(0) + kObjX, r.x);
        phase();
        EXPECT_EQ(finished(), r.finish) << r.v << " " << r.h << " " << r.x;
        if (r.finish) {
            // The fall zone stores a fixed 140, even though the parameter is 0.
            EXPECT_EQ(r8(kRoundEndCountdown), 140u);
        }
    }
}

TEST_F(StagePhaseTest, BandZoneEdgesAndThresholds) {
    arena(7, -0x1000000, 0x1000000, -0x1000000, 0x1000000);
    struct Row { uint32_t axis; int32_t c; int32_t h; int32_t v; bool finish; };
    // Edges -10 and 20 (x 256); thresholds height 4 x 256, velocity -2 x 256.
    const Row rows[] = {{0x00, -2561, 1024, -512, true}, {0x00, -2560, 1024, -512, false},
                        {0x00, 5119, 1024, -512, false}, {0x00, 5120, 1024, -512, true},
                        {0x80, 5120, 1024, -512, true}, {0x00, 5120, 1023, -512, false},
                        {0x00, 5120, 1024, -513, false}};
    for (const Row& r : rows) {
        w8(kFinishFlag, 0);
        candidate(5, 44);
        // Bit 0x80 of the kind byte selects z instead of x as the tested coordinate; the low bits
        // keep the kind, 5.
        w8(zone(7) + 6, 5 | r.axis);
        w16(zone(7), static_cast<uint32_t>(-10));
        w16(zone(7) + 2, 20);
        w8(zone(7) + 4, 4);
        // The threshold byte is signed: 0xFE is -2, which times 256 gives a velocity limit of
        // -512.
        w8(zone(7) + 5, 0xFE);
        w32(slot(0) + kObjX, r.axis != 0 ? 0 : r.c);
        w32(slot(0) + kObjZ, r.axis != 0 ? r.c : 0);
        w32(slot(0) + 152, r.h);
        w32(slot(0) + kObjVerticalVelocity, r.v);
        phase();
        EXPECT_EQ(finished(), r.finish) << r.axis << " " << r.c << " " << r.h << " " << r.v;
        if (r.finish) {
            // Unlike the fall and rising kinds, the band passes its parameter on as the countdown.
            EXPECT_EQ(r8(kRoundEndCountdown), 44u);
        }
    }
}

TEST_F(StagePhaseTest, StageFinishMarksTheRound) {
    struct Row { uint32_t arena; int32_t v; int32_t after; uint32_t speed; };
    // The finish adds 896 to the vertical velocity and raises a smaller result to 1536: 700 gives
    // 1596, 641 gives 1537, and 600 gives 1496, stored as 1536. Arena 9 replaces the round's speed
    // words with its own, and arena 15 leaves the word at +132 alone.
    const Row rows[] = {{7, 700, 1596, 0x01000100u}, {7, 641, 1537, 0x01000100u}, {7, 640, 1536, 0x01000100u},
                        {9, 600, 1536, 0x00A000A0u}, {15, 700, 1596, 0x01000100u}};
    for (const Row& r : rows) {
        w8(kStageByte, r.arena);
        w32(kRoundSpeed, 0x01000100u);
        for (uint32_t s : {0u, 1u}) {
            w32(slot(s) + 64, 0);
            w32(slot(s) + 76, 0);
        }
        w32(slot(1) + kObjVerticalVelocity, r.v);
        w32(slot(1) + 132, 0x11112222u);
        w8(0x801D8868u, 0);
        // The finish returns through this saved word, not through the ra it was entered with, so a
        // distinct value here shows which one was used.
        w32(kSavedReturn, 0x80123450u);
        ctx_.fp = static_cast<int32_t>(slot(1));
        ctx_.gp = 1;
        // a0 is the countdown that the zone test hands to the finish.
        ctx_.a0 = 77;
        run(kStageFinish);
        EXPECT_EQ(r8(kFinishFlag), 1u);
        EXPECT_EQ(r8(kFinishSlot), 1u);
        EXPECT_EQ(r8(kRoundEndCountdown), 77u);
        EXPECT_EQ(r8(kRoundEndByte), 9u);
        EXPECT_EQ(r8(0x801D8804u), 1u);
        EXPECT_EQ(r8(0x801D8805u), 1u);
        EXPECT_EQ(r8(0x801D8868u), 3u);
        EXPECT_EQ(r8(0x801D886Bu), 3u);
        EXPECT_EQ(r32s(slot(1) + kObjVerticalVelocity), r.after) << r.v;
        EXPECT_EQ(r32(slot(1) + 132), r.arena == 15 ? 0x11112222u : 0x06000009u);
        for (uint32_t s : {0u, 1u}) {
            EXPECT_EQ(r32(slot(s) + 64), r.speed);
            EXPECT_EQ(r32(slot(s) + 76), r.speed);
        }
        EXPECT_EQ(ctx_.ra, static_cast<int32_t>(0x80123450u));
    }
    const auto calls = fakes_.calls_to(callee::kFightSoundRequest);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().a0, 349);
    // Byte 0x801D8868 holding 2 keeps both script bytes.
    w8(0x801D8868u, 2);
    w8(0x801D886Bu, 7);
    run(kStageFinish);
    EXPECT_EQ(r8(0x801D8868u), 2u);
    EXPECT_EQ(r8(0x801D886Bu), 7u);
}

TEST_F(StagePhaseTest, PositionUpdateEntriesTakeTheirRegisters) {
    // 0x801B6D70: t0 holds x already (the stored x is not read); t8 names the bounds entry.
    arena(8, -1000, 1000, -40000, 40000);
    w32(slot(0) + kObjX, 123);
    ctx_.t8 = static_cast<int32_t>(kBounds + 8 * 2);
    ctx_.t0 = 5000;
    w32(kSavedReturn, kReturn);
    ctx_.ra = 0;
    run(0x801B6D70u);
    EXPECT_EQ(r32s(slot(0) + kObjX), (3 * 1000 + 5000) >> 2);
    EXPECT_EQ(ctx_.ra, static_cast<int32_t>(kReturn));
    // 0x801B6D94: only the z half, against x = t7 with the entry in t3.
    arena(8, -100000, 100000, -40000, 40000);
    // x is set to a marker value, to show that this entry leaves it alone while z eases from 90000
    // to 52500.
    w32(slot(0) + kObjX, 77);
    w32(slot(0) + kObjZ, 90000);
    ctx_.t3 = static_cast<int32_t>(kBounds + 8 * 2);
    ctx_.t7 = 0;
    run(0x801B6D94u);
    EXPECT_EQ(r32s(slot(0) + kObjX), 77);
    EXPECT_EQ(r32s(slot(0) + kObjZ), (3 * 40000 + 90000) >> 2);
    // Each call's return address is the call site + 8, and the phase keeps its own.
    ctx_.ra = 0;
    std::vector<int32_t> seen;
    // From here on the recorder stands in for the real push, so the opponent stays put. It writes
    // to the local vector by reference and may only be called while that vector is alive.
    fakes_.add(kOpponentPush, [&seen](uint8_t*, DedaraContext* ctx) { seen.push_back(static_cast<int32_t>(ctx->ra)); });
    w32(slot(0) + kObjX, 500000);
    w32(slot(0) + kObjZ, 500000);
    phase();
    // The x push is called at 0x801B6AEE, the z push at 0x801B6AFE.
    EXPECT_EQ(seen, (std::vector<int32_t>{static_cast<int32_t>(0x801B6AF6u), static_cast<int32_t>(0x801B6B06u)}));
    EXPECT_EQ(r32(kSavedReturn), kReturn);
    EXPECT_EQ(ctx_.ra, static_cast<int32_t>(kReturn));
}

TEST_F(StagePhaseTest, FinishesWithoutThresholdsKeepTheSpeedWords) {
    arena(7, -0x1000000, 0x1000000, -0x1000000, 0x1000000);
    w32(kRoundSpeed, 0x01000100u);
    struct Row { uint32_t kind; int32_t v; int32_t h; };
    // The velocities and heights qualify for kinds 2 and 4. Kind 5 finishes because x = 0 lies
    // below the lower band edge of 2560.
    for (const Row r : {Row{2, -1025, 3000}, Row{4, 768, 0x8000}, Row{5, 0, 0}}) {
        w8(kFinishFlag, 0);
        candidate(r.kind, 50);
        w16(zone(7), 10);  // band 10..20 (x 256): x = 0 is below it
        w16(zone(7) + 2, 20);
        w8(zone(7) + 5, 0x80);
        w32(slot(0) + kObjVerticalVelocity, r.v);
        w32(slot(0) + 152, r.h);
        for (uint32_t s : {0u, 1u}) w32(slot(s) + 64, 0x12341234u);
        phase();
        ASSERT_TRUE(finished()) << r.kind;
        // Only the threshold road (kind 5 here) restores the round's speed words.
        EXPECT_EQ(r32(slot(1) + 64), r.kind == 5 ? 0x01000100u : 0x12341234u) << r.kind;
    }
}

// Drives the clamp on its own. Here an outside value lands on the bound in one step; the
// three-quarter easing seen in the phase tests is not part of it.
class ArenaClampTest : public StagePhaseTest {
protected:
    int32_t clamp(int32_t value, int32_t low, int32_t high, int32_t other, int32_t other_low, int32_t other_high) {
        // The value goes in and comes back in t0. The other coordinate and its bounds matter only
        // for the corner cut, and the registers left behind can be read after the call.
        ctx_.t0 = value;
        ctx_.a2 = low;
        ctx_.a3 = high;
        ctx_.t2 = other;
        ctx_.s4 = other_low;
        ctx_.s5 = other_high;
        run(kArenaClamp);
        return static_cast<int32_t>(ctx_.t0);
    }
};

TEST_F(ArenaClampTest, CornerCutWideningsAndCrossedBounds) {
    struct Row { int32_t value, other; uint32_t widen, handler; int32_t height; uint32_t lock; int32_t expect; };
    // Within 6144 of the other axis's bound the corner is cut: 36000 - (40000 - 6144) = 2144,
    // which comes off the bound. A height of 1024 or more widens both bounds by 3072. The widen
    // byte adds 12288 for handler 2, where a height of 5000 adds nothing more, and 4096 for
    // handler 1. The depth lock drops the cut but keeps the height rule.
    const Row rows[] = {
        {100000, 36000, 0, 0, 0, 0, 100000 - 2144},   // corner cut 2144
        {-100000, -36000, 0, 0, 0, 0, -100000 + 2144},
        {100000, 33856, 0, 0, 0, 0, 100000},          // d = 0
        {200000, 0, 0, 0, 1024, 0, 103072},           // height widens
        {200000, 0, 0, 0, 1023, 0, 100000},
        {-200000, 0, 0, 0, 1024, 0, -103072},         // both bounds move out
        {-200000, 0, 1, 2, 5000, 0, -112288},
        {200000, 0, 1, 2, 5000, 0, 112288},           // widened for handler 2, height rule skipped
        {200000, 0, 1, 1, 0, 0, 104096},
        {100000, 36000, 0, 0, 0, 1, 100000},          // depth lock: no corner cut
        {200000, 36000, 0, 0, 1024, 1, 103072},
    };
    for (const Row& r : rows) {
        w8(ext(0) + 99, r.widen);
        w8(slot(0) + kObjHandler, r.handler);
        w32(slot(0) + 152, r.height);
        w8(kStageFactor, r.lock);
        EXPECT_EQ(clamp(r.value, -100000, 100000, r.other, -40000, 40000), r.expect) << r.value << " " << r.other;
    }
    // The last row leaves the lock on and the height at 1024. Without these resets the next cases
    // would skip the corner cut and use widened bounds.
    w8(kStageFactor, 0);
    w8(ext(0) + 99, 0);
    w32(slot(0) + 152, 0);
    // The registers the corner cut leaves: s4 and s5 moved in by 6144, t2 = d when the
    // range is narrowed, else still the other coordinate (d = 0 at the low end narrows nothing).
    struct Left { int32_t other, expect, t2; };
    for (const Left& l : {Left{-33856, 100000, -33856}, Left{-33857, 99999, 1}, Left{33856, 100000, 0},
                          Left{36000, 100000 - 2144, 2144}, Left{0, 100000, 0}}) {
        SCOPED_TRACE(l.other);
        EXPECT_EQ(clamp(100000, -100000, 100000, l.other, -40000, 40000), l.expect);
        EXPECT_EQ(ctx_.t2, l.t2);
        EXPECT_EQ(ctx_.s4, -33856);
        EXPECT_EQ(ctx_.s5, 33856);
    }
    // Crossed bounds give the high bound.
    EXPECT_EQ(clamp(0, 500, -500, 0, -40000, 40000), -500);
    // A value on a bound stays and marks the wall.
    w8(slot(0) + 222, 0);
    EXPECT_EQ(clamp(-100000, -100000, 100000, 0, -40000, 40000), -100000);
    EXPECT_EQ(r8(slot(0) + 222), 21u);
    w8(slot(0) + 222, 0);
    EXPECT_EQ(clamp(5, -100000, 100000, 0, -40000, 40000), 5);
    EXPECT_EQ(r8(slot(0) + 222), 0u);
}

TEST_F(ArenaClampTest, ArenaGateLowersOnlyTheXHighBound) {
    w8(kLessonNumber, 2);
    // Arena 7's entry; this entry point reads the x bounds through t3, where the plain clamp takes
    // them in a2 and a3.
    ctx_.t3 = static_cast<int32_t>(kBounds + 8);
    ctx_.t2 = 0;
    ctx_.s4 = -40000;
    ctx_.s5 = 40000;
    ctx_.t0 = 500000;
    run(kArenaClampX);
    EXPECT_EQ(ctx_.t0, 100000 - 8192);
    ctx_.t0 = -500000;
    // Loaded again because the run above moved s4 and s5 in by 6144; reusing them would cut the
    // corner too early.
    ctx_.s4 = -40000;
    ctx_.s5 = 40000;
    run(kArenaClampX);
    EXPECT_EQ(ctx_.t0, -100000);
}

TEST_F(StagePhaseTest, OpponentPush) {
    struct Row { uint32_t flags; int32_t distance; int32_t dx; int32_t moved; };
    // The push is the negated correction. Flag 0x10 works up to a distance of 37376 inclusive.
    // Flag 0x08 adds half, rounded down: -3 - 2 = -5 moves the opponent by 5, while 3 + 1 = 4
    // moves it by -4. With neither flag nothing moves.
    const Row rows[] = {{0x10, 37376, -3, 3}, {0x10, 37377, -3, 0}, {0x08, 0, -3, 5},
                        {0x08, 0, 3, -4}, {0x00, -5, 100, 0}};
    for (const Row& r : rows) {
        w8(slot(0) + 44, r.flags);
        w32(kPairDistance, r.distance);
        w32(slot(1) + kObjX, 0);
        w32(slot(1) + kObjZ, 0);
        ctx_.gp = 0;
        ctx_.t6 = r.dx;
        ctx_.t5 = 0;
        run(kOpponentPush);
        EXPECT_EQ(r32s(slot(1) + kObjX), r.moved) << r.flags << " " << r.distance << " " << r.dx;
    }
    // Slot 1 pushes slot 0.
    w8(slot(0) + 44, 0);
    ctx_.fp = static_cast<int32_t>(slot(1));
    // The flags are read from the fighter that pushes, so slot 0's are cleared and slot 1's are
    // set. The pair distance still holds -5 from the last row, which is within reach.
    w8(slot(1) + 44, 0x10);
    ctx_.gp = 1;
    ctx_.t6 = 0;
    ctx_.t5 = 7;
    w32(slot(0) + kObjZ, 0);
    run(kOpponentPush);
    EXPECT_EQ(r32s(slot(0) + kObjZ), -7);
}

TEST_F(StagePhaseTest, DistanceAdjustKeepsTheFightersNearOneLine) {
    struct Row { uint32_t slope; uint32_t special; int32_t dx; int32_t z; int32_t expect; };
    // The allowed depth gap is |dx| x factor >> 8: 1000 x 128 >> 8 = 500, so 900 is cut to 500 and
    // 300 stays. A factor of 1 with dx 255 gives 0, which pulls z onto the opponent's line. Factor
    // 0 or the special kind switches the rule off.
    const Row rows[] = {{128, 0, 1000, 900, 500}, {128, 0, -1000, -600, -500}, {128, 0, 1000, 300, 300},
                        {1, 0, 255, 10, 0}, {0, 0, 0, 900, 900}, {128, 1, 0, 900, 900}, {50, 0, 0, -3, 0}};
    for (const Row& r : rows) {
        w8(kStageFactor, r.slope);
        w8(kLessonKind, r.special);
        w32(slot(0) + kObjX, 0);
        w32(slot(1) + kObjX, r.dx);
        w32(slot(1) + kObjZ, 0);
        w32(slot(0) + kObjZ, r.z);
        ctx_.fp = static_cast<int32_t>(slot(0));
        run(kDistanceAdjust);
        EXPECT_EQ(r32s(slot(0) + kObjZ), r.expect) << r.slope << " " << r.dx << " " << r.z;
        // Only the fighter in fp is moved; the opponent serves as the reference.
        EXPECT_EQ(r32s(slot(1) + kObjZ), 0);
    }
    // The fighter of slot 1 measures against slot 0.
    w8(kStageFactor, 128);
    w8(kLessonKind, 0);
    w32(slot(1) + kObjX, 0);
    w32(slot(0) + kObjX, 1000);
    w32(slot(0) + kObjZ, 0);
    w32(slot(1) + kObjZ, 900);
    ctx_.fp = static_cast<int32_t>(slot(1));
    run(kDistanceAdjust);
    EXPECT_EQ(r32s(slot(1) + kObjZ), 500);
    EXPECT_EQ(r32s(slot(0) + kObjZ), 0);
}

// A zone test that does not finish the round goes on to the position update at 0x801B6D6C,
// which reads x from the fighter: x 5000 outside bounds of +-1000 eases to (3 x 1000 + 5000) / 4.
TEST_F(StagePhaseTest, ZonesThatDoNotFinishGoOnToThePositionUpdate) {
    arena(7, -1000, 1000, -40000, 40000);
    struct Row { uint32_t kind; uint32_t parameter; const char* what; };
    const Row rows[] = {{1, 0, "circle switched off"}, {1, 30, "circle held, thresholds not met"},
                        {2, 0, "fall too slow"}, {5, 0, "band switched off"}, {3, 0, "wall, thresholds not met"}};
    for (const Row& r : rows) {
        w8(kFinishFlag, 0);
        candidate(r.kind, r.parameter);
        // 5000 >> 8 is 19, so the fighter is inside the circle and only the height threshold of
        // 100 x 256 = 25600 holds back the finish.
        w16(zone(7), 19);  // the circle's centre at the fighter: (5000 >> 8, 0)
        w16(zone(7) + 2, 0);
        w8(zone(7) + 4, 100);  // a height threshold the fighter does not reach
        w8(zone(7) + 5, 0x80);
        w32(slot(0) + kObjX, 5000);
        w32(slot(0) + kObjZ, 0);
        w32(slot(0) + kObjVerticalVelocity, 0);
        w32(slot(0) + 152, 0);
        phase();
        EXPECT_FALSE(finished()) << r.what;
        EXPECT_EQ(r32s(slot(0) + kObjX), 2000) << r.what;
        EXPECT_EQ(ctx_.ra, static_cast<int32_t>(kReturn)) << r.what;
    }
    // The entry itself, with t0 holding another value.
    w8(kFinishFlag, 0);
    w32(slot(0) + kObjX, 5000);
    // A t0 of -7 lies inside the bounds, so a result of 2000 can only come from x being read again
    // from the fighter.
    ctx_.t0 = -7;
    w32(kSavedReturn, kReturn);
    ctx_.ra = 0;
    run(0x801B6D6Cu);
    EXPECT_EQ(r32s(slot(0) + kObjX), 2000);
    EXPECT_EQ(ctx_.ra, static_cast<int32_t>(kReturn));
}

}  // namespace
}  // namespace fight_test
