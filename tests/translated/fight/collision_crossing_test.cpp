// The outline test's entries on their own, with fakes at the loop steps they leave
// through: the table's line equations, the attack edge set-up, the record test and the
// recording of a hit; then the loop steps and the frame-timer helpers themselves.
#include <gtest/gtest.h>

#include "collision_fixture.h"

namespace fight_test {
namespace {

// Sets registers and emulated RAM by hand, starts the outline test at an address inside its loops,
// and checks where it left and with which registers. CollisionCrossingTest fakes the four loop
// steps the geometry code leaves through, so a run ends at the step it reaches and exit() reads
// the registers recorded there. CollisionStepTest turns this round: the loop steps run for real,
// while the edge set-up, the record test and the next-victim step are fakes. Registers and RAM
// carry over between runs, so the tables set their inputs again for a row and clear the recorded
// calls first.
constexpr uint32_t kNextFromObject = 0x801B9B04u;
constexpr uint32_t kNextEntry = 0x801B9B08u;
constexpr uint32_t kNextVictim = 0x801B749Cu;
constexpr uint32_t kVictimBound = 0x801B74A0u;
constexpr uint32_t kAttackEdge = 0x801B755Cu;
constexpr uint32_t kRecordTest = 0x801B762Cu;
constexpr uint32_t kEntry = 0x801D92D4u;  // attack entry 1

uint32_t u32(int64_t v) { return static_cast<uint32_t>(v); }

class CollisionCrossingTest : public CollisionTest {
protected:
    void SetUp() override {
        CollisionTest::SetUp();
        for (uint32_t a : {kNextFromObject, kNextEntry, kNextVictim, kVictimBound}) fakes_.add(a);
        // An end pointer equal to the list's start is an empty list, so a recorded crossing must
        // land in the first record and move the pointer to kHitList + 8.
        w32(kHitListEnd, kHitList);
        ctx_.v0 = static_cast<int32_t>(kEntry);
        ctx_.a1 = static_cast<int32_t>(slot(0));
        ctx_.a0 = static_cast<int32_t>(slot(1));
    }

    // Lays a record out as four halfwords x1, y1, x2, y2 followed by two words, slope at +8 and
    // intercept at +12. Negative coordinates go in as their low 16 bits, and edge() sign-extends
    // them again.
    void put_edge(uint32_t i, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t slope = 0, int32_t intercept = 0) {
        const uint32_t at = kEdgeTable + kEdgeRecordSize * i;
        w16(at, static_cast<uint32_t>(x1));
        w16(at + 2, static_cast<uint32_t>(y1));
        w16(at + 4, static_cast<uint32_t>(x2));
        w16(at + 6, static_cast<uint32_t>(y2));
        w32(at + 8, static_cast<uint32_t>(slope));
        w32(at + 12, static_cast<uint32_t>(intercept));
    }

    // The only fake call of the run: where the test left, and the registers it left.
    testkit::RecordedCall exit() const {
        const auto calls = fakes_.calls();
        // The check has to be an EXPECT, since the fatal ASSERT form cannot be used in a function
        // that returns a value. The default record returned below keeps an empty call list from
        // being indexed.
        EXPECT_EQ(calls.size(), 1u);
        return calls.empty() ? testkit::RecordedCall{} : calls[0];
    }
};

TEST_F(CollisionCrossingTest, LineEquationsOfTheTable) {
    // Shift 0: slopes 85 and -85, a level edge, a vertical and a zero-length edge.
    put_edge(0, 0, 0, 3, 1);
    // Slopes are in 1/256 units and truncate toward zero: (0 - 1) * 256 / 3 = -85.33 becomes -85,
    // where rounding down would give -86.
    put_edge(1, 0, 1, 3, 0);
    put_edge(2, 2, 40, 9, 40);
    // An edge without width has no slope to divide out. The table marks it with fixed pairs
    // instead: slope 1 and intercept -1 for a vertical, -1 and -1 when both points are equal.
    put_edge(3, 7, 10, 7, 30);
    put_edge(4, 5, 5, 5, 5);
    put_edge(5, 0, 30000, 0, 30000);  // stale record past the table's end
    ctx_.v1 = static_cast<int32_t>(kEdgeTable + 5 * kEdgeRecordSize);
    ctx_.s1 = 0;
    w32(slot(0) + kObjHeight, 0x00012345u);
    run(0x801B74D0u);
    const EdgeRecord want[] = {{0, 0, 3, 1, 85, 0}, {0, 1, 3, 0, -85, 1}, {2, 40, 9, 40, 0, 40},
                               {7, 10, 7, 30, 1, -1}, {5, 5, 5, 5, -1, -1}};
    for (uint32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const EdgeRecord e = edge(i);
        EXPECT_EQ(e.x1, want[i].x1);
        EXPECT_EQ(e.x2, want[i].x2);
        EXPECT_EQ(e.slope, want[i].slope);
        EXPECT_EQ(e.intercept, want[i].intercept);
    }
    // Record 5 has two equal points, so a loop running one record past v1 would have turned its
    // slope into -1.
    EXPECT_EQ(edge(5).slope, 0);
    const DedaraContext& r = exit().regs;
    // The owner's height is shifted down by 8 bits with its sign kept: 0x12345 becomes 0x123, and
    // the -1 of the second run stays -1.
    EXPECT_EQ(r.t8, 0x123);
    EXPECT_EQ(r.s5, 3);
    EXPECT_EQ(r.s6, static_cast<int32_t>(kEntry + 4));

    // A shift of 20, one record, and an owner height of -1.
    fakes_.clear_calls();
    // Both x values move by s1 before the line is worked out: (20, 10) to (25, 0) has slope -10 *
    // 256 / 5 = -512 and intercept 10 + 2 * 20 = 50. The unshifted points would give intercept 10.
    put_edge(0, 0, 10, 5, 0);
    ctx_.v1 = static_cast<int32_t>(kEdgeTable + kEdgeRecordSize);
    ctx_.s1 = 20;
    w32(slot(0) + kObjHeight, 0xFFFFFFFFu);
    run(0x801B74D0u);
    EXPECT_EQ(edge(0).x1, 20);
    EXPECT_EQ(edge(0).x2, 25);
    EXPECT_EQ(edge(0).slope, -512);
    EXPECT_EQ(edge(0).intercept, 50);
    EXPECT_EQ(exit().regs.t8, -1);
}

TEST_F(CollisionCrossingTest, AttackEdgeLineAndRanges) {
    struct Row {
        const char* name;
        int32_t height, edges_left, mirror;
        int32_t b0, b1, b2, b3;  // bytes at the vertex cursor
        int32_t slope, intercept, x_lo, x_hi, y_lo, y_hi;
    };
    // A vertex's y byte counts downwards and is signed: y = height + 63 - byte, so 40 gives 23,
    // and -1 at height 100 gives 164. The intercept is (y * 256 - slope * x) >> 8, for the rising
    // edge (23 * 256 - 256 * 10) >> 8 = 13. In the slope -85 row the point (0, 24) gives 24, while
    // (3, 23) would give 6143 >> 8 = 23.
    const Row rows[] = {
        {"rising edge", 0, 3, 0, 10, 40, 30, 20, 256, 13, 10, 30, 23, 43},
        {"mirrored", 0, 3, 4, 10, 40, 30, 20, -256, 13, -30, -10, 23, 43},
        {"vertical", 0, 3, 0, 5, 40, 5, 20, 1, -1, 5, 5, 23, 43},
        {"two equal points", 0, 3, 0, 5, 40, 5, 40, -1, -1, 5, 5, 23, 23},
        {"level", 0, 3, 0, 1, 40, 9, 40, 0, 23, 1, 9, 23, 23},
        {"slope -85", 0, 3, 0, 3, 40, 0, 39, -85, 24, 0, 3, 23, 24},
        {"slope 819, heights swapped", 100, 3, 0, 30, -1, 10, 63, 819, 68, 10, 30, 100, 164},
        {"closing edge back to P0", 0, 0, 0, 10, 40, 99, 99, -128, 28, -30, 10, 23, 43},
    };
    put_edge(0, 0, 30000, 0, 30000, 0, 777);  // far above: the test steps over it
    ctx_.v1 = static_cast<int32_t>(kEdgeTable + kEdgeRecordSize);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fakes_.clear_calls();
        w8(kEntry + 4, static_cast<uint32_t>(-30));  // P0 for the closing edge
        w8(kEntry + 5, 20);
        // With no edges left the cursor stands on the fourth vertex and the second point comes
        // from P0 at the entry's +4. The two bytes after the cursor, 99 in that row, must then
        // have no influence.
        const uint32_t cursor = row.edges_left == 0 ? kEntry + 10 : kEntry + 6;
        w8(cursor, static_cast<uint32_t>(row.b0));
        w8(cursor + 1, static_cast<uint32_t>(row.b1));
        w8(cursor + 2, static_cast<uint32_t>(row.b2));
        w8(cursor + 3, static_cast<uint32_t>(row.b3));
        ctx_.s6 = static_cast<int32_t>(cursor);
        ctx_.s5 = row.edges_left;
        // A mirror value of 4 negates both x offsets, so 10 and 30 become -10 and -30, and the x
        // range still has to come out in ascending order.
        ctx_.t9 = row.mirror;
        ctx_.k0 = 0;
        ctx_.t8 = row.height;
        run(kAttackEdge);
        const DedaraContext& r = exit().regs;
        // These six registers are the inputs of the record test, which is entered separately below
        // with the rising edge's values.
        EXPECT_EQ(r.a2, row.slope);
        EXPECT_EQ(r.a3, row.intercept);
        EXPECT_EQ(r.t4, row.x_lo);
        EXPECT_EQ(r.t6, row.x_hi);
        EXPECT_EQ(r.t5, row.y_lo);
        EXPECT_EQ(r.t7, row.y_hi);
        // t1 has to hold the first edge record's intercept by the time the record test runs, and
        // 777 shows that the set-up loaded it.
        EXPECT_EQ(r.t1, 777);
    }
}

TEST_F(CollisionCrossingTest, RecordTestAgainstTheRisingAttackEdge) {
    // Attack edge (10, 23) to (30, 43): slope 256, intercept 13.
    struct Row {
        const char* name;
        EdgeRecord rec;
        uint32_t exit_to;    // a loop step, or kNextVictim for a recorded crossing
        // Leaving through kNextEntry, the cursor has already advanced by one 16-byte record.
        // Leaving through kNextFromObject it has not, because that step does the advance itself.
        uint32_t s4_offset;  // edge cursor handed on, from the record
    };
    // q is the x where the lines meet: ((13 - record intercept) << 8) / (record slope - 256). The
    // first row gives -10240 / -512 = 20, inside the shared x range 10 to 30. Range ends count as
    // inside, as the rows with q = 10 and q = 30 show. Equal slopes divide by zero, which yields
    // +1 for a negative dividend and -1 otherwise; both fall below the range here.
    const Row rows[] = {
        {"crossing", {10, 43, 30, 23, -256, 53}, kNextVictim, 0},
        {"crossing, points swapped", {30, 23, 10, 43, -256, 53}, kNextVictim, 0},
        {"touching at the end", {30, 43, 50, 23, -256, 73}, kNextVictim, 0},
        {"parallel: q = +1 below the range", {10, 33, 30, 53, 256, 23}, kNextFromObject, 0},
        {"equal lines: q = -1", {10, 23, 30, 43, 256, 13}, kNextFromObject, 0},
        {"vertical record: q = -14", {20, 10, 20, 50, 1, -1}, kNextFromObject, 0},
        {"lowest y above the range", {20, 44, 25, 60, 870, -25}, kNextEntry, 16},
        {"lowest y at the range's top", {20, 43, 25, 60, 870, -25}, kNextFromObject, 0},
        {"highest y below the range", {0, 0, 40, 22, 0, 0}, kNextFromObject, 0},
        {"highest y at the range's bottom: a level record", {10, 23, 30, 23, 0, 23}, kNextVictim, 0},
        {"highest x at the range's start", {0, 33, 10, 23, -256, 33}, kNextVictim, 0},
        {"lowest x beyond the range", {31, 0, 40, 60, 0, 0}, kNextFromObject, 0},
        {"highest x short of the range", {0, 0, 9, 60, 0, 0}, kNextFromObject, 0},
        {"q above the overlap", {10, 23, 30, 43, 0, 50}, kNextEntry, 16},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fakes_.clear_calls();
        w32(kHitListEnd, kHitList);
        put_edge(0, row.rec.x1, row.rec.y1, row.rec.x2, row.rec.y2, row.rec.slope, row.rec.intercept);
        ctx_.s4 = static_cast<int32_t>(kEdgeTable);
        ctx_.v1 = static_cast<int32_t>(kEdgeTable + kEdgeRecordSize);
        // The loop step normally loads t1 with the record's intercept before the jump, so a direct
        // entry has to supply it.
        ctx_.t1 = row.rec.intercept;
        ctx_.a2 = 256;
        ctx_.a3 = 13;
        ctx_.t4 = 10;
        ctx_.t6 = 30;
        ctx_.t5 = 23;
        ctx_.t7 = 43;
        run(kRecordTest);
        const testkit::RecordedCall c = exit();
        EXPECT_EQ(c.vram, row.exit_to);
        EXPECT_EQ(u32(c.regs.s4), kEdgeTable + row.s4_offset);
        EXPECT_EQ(r32(kHitListEnd), kHitList + (row.exit_to == kNextVictim ? 8u : 0u));
        if (row.exit_to != kNextVictim) {
            EXPECT_EQ(c.regs.a2, 256);  // the attack edge survives for the next record
            EXPECT_EQ(c.regs.t4, 10);
            EXPECT_EQ(c.regs.t7, 43);
        }
    }
}

TEST_F(CollisionCrossingTest, InterceptDifferenceWrapsAt32Bits) {
    // (2^24 << 8) is 0 in 32 bits: q = 0, inside [0, 10].
    put_edge(0, 0, 0, 10, 10, 0, 0);
    ctx_.s4 = static_cast<int32_t>(kEdgeTable);
    ctx_.v1 = static_cast<int32_t>(kEdgeTable + kEdgeRecordSize);
    ctx_.t1 = 0;
    ctx_.a2 = 256;
    // Carried out in 64 bits, the quotient would be 2^32 / -256 = -2^24, far below the range, and
    // the run would leave through another step.
    ctx_.a3 = 1 << 24;
    ctx_.t4 = 0;
    ctx_.t6 = 10;
    ctx_.t5 = 0;
    ctx_.t7 = 10;
    run(kRecordTest);
    EXPECT_EQ(exit().vram, kNextVictim);
}

TEST_F(CollisionCrossingTest, RecordingWritesOneRecordOrSkipsTheHeldVictim) {
    // The recording fills bytes 0 to 6 of the 8-byte record; the marker shows that byte 7 keeps
    // its old value.
    w8(kHitList + 7, 0xEE);
    ctx_.s4 = static_cast<int32_t>(kEdgeTable + 32);
    run(0x801B76D8u);
    EXPECT_EQ(r32(kHitList), kEntry);
    EXPECT_EQ(r8(kHitList + 4), 1u);
    EXPECT_EQ(r8(kHitList + 5), 0u);
    EXPECT_EQ(r8(kHitList + 6), 32u);
    EXPECT_EQ(r8(kHitList + 7), 0xEEu);
    EXPECT_EQ(r32(kHitListEnd), kHitList + 8);
    testkit::RecordedCall c = exit();
    EXPECT_EQ(c.vram, kNextVictim);
    EXPECT_EQ(u32(c.regs.fp), kEdgeTable);
    EXPECT_EQ(u32(c.regs.a0), slot(1));

    fakes_.clear_calls();
    w32(kHitListEnd, kHitList);
    w32(kHitList, 0);
    // A victim that is the hold owner gets no record, so both the list and its end pointer must
    // stay as they were.
    w32(kHoldOwner, slot(1));
    run(0x801B76D8u);
    EXPECT_EQ(r32(kHitList), 0u);
    EXPECT_EQ(r32(kHitListEnd), kHitList);
    c = exit();
    // The exit is four bytes beyond kNextVictim, with the victim pointer in a0 already set for the
    // bound check.
    EXPECT_EQ(c.vram, kVictimBound);
    EXPECT_EQ(u32(c.regs.a0), 0x801D36C0u);
}

class CollisionStepTest : public CollisionTest {
protected:
    void SetUp() override {
        CollisionTest::SetUp();
        for (uint32_t a : {kRecordTest, kAttackEdge, kNextVictim}) fakes_.add(a);
    }
};

TEST_F(CollisionStepTest, NextEntryStepsRecordsThenEdgesThenVictims) {
    struct Row {
        const char* name;
        uint32_t entry;
        uint32_t s4, v1;
        int32_t s5;
        uint32_t to;
        int32_t s5_after, s6_step;
        uint32_t s4_after;
    };
    const uint32_t t = kEdgeTable;
    // When the cursor reaches v1 the records are used up: s5 drops by one and s6 moves on two
    // bytes to the next vertex. A count that falls to -1 means the closing edge is done, so the
    // next victim follows.
    const Row rows[] = {
        {"next record", kNextEntry, t + 16, t + 32, 2, kRecordTest, 2, 0, t + 16},
        {"from the object: next record", kNextFromObject, t, t + 32, 2, kRecordTest, 2, 0, t + 16},
        {"from the object at the last record", kNextFromObject, t + 16, t + 32, 2, kAttackEdge, 1, 2, t + 32},
        {"records done, one edge left", kNextEntry, t + 32, t + 32, 1, kAttackEdge, 0, 2, t + 32},
        {"closing edge done", kNextEntry, t + 32, t + 32, 0, kNextVictim, -1, 2, t + 32},
    };
    // Gives the second record an intercept of -128, so t1 shows whether a record was loaded; on
    // the other exits it must still be 5.
    w32(kEdgeTable + 16 + 12, 0xFFFFFF80u);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fakes_.clear_calls();
        ctx_.s4 = static_cast<int32_t>(row.s4);
        ctx_.v1 = static_cast<int32_t>(row.v1);
        ctx_.s5 = row.s5;
        ctx_.s6 = static_cast<int32_t>(kEntry + 4);
        ctx_.t1 = 5;
        run(row.entry);
        const auto calls = fakes_.calls();
        ASSERT_EQ(calls.size(), 1u);
        const DedaraContext& r = calls[0].regs;
        EXPECT_EQ(calls[0].vram, row.to);
        EXPECT_EQ(u32(r.s4), row.s4_after);
        EXPECT_EQ(r.s5, row.s5_after);
        EXPECT_EQ(r.s6, static_cast<int32_t>(kEntry + 4 + row.s6_step));
        EXPECT_EQ(r.t1, row.to == kRecordTest ? -128 : 5);
    }
}

TEST_F(CollisionStepTest, FrameTimerAtTheObjectsTimeScale) {
    struct Row {
        uint32_t frames, scale, timer;
    };
    // The timer is (frames << 16) / scale, so 25 frames at scale 256 give 1638400 / 256 = 6400.
    // Scale 0 gives 0xFFFFFFFF instead of a trap, and 0x8000 frames reach the sign bit, which has
    // to survive the division.
    for (const Row& row : {Row{25, 256, 6400}, Row{25, 0, 0xFFFFFFFFu}, Row{0x8000, 1, 0x80000000u}}) {
        SCOPED_TRACE(row.scale);
        w16(slot(3) + kObjTimeScale, row.scale);
        ctx_.t4 = static_cast<int32_t>(slot(3));
        ctx_.t5 = row.frames;
        run(0x801B9B8Cu);
        EXPECT_EQ(r32(slot(3) + kObjFrameTimer), row.timer);
        EXPECT_EQ(ctx_.t7, static_cast<int32_t>(row.timer));
        EXPECT_EQ(ctx_.a2, static_cast<int64_t>(row.scale));
    }
}

TEST_F(CollisionStepTest, GuardAnimationStartsOnlyWhenGuarding) {
    const uint32_t fighter = slot(1);
    w16(fighter + kObjTimeScale, 128);
    w32(fighter + kObjScript, 0x80250000u);
    w32(fighter + kObjFrameTimer, 99);
    w8(ext(1) + kExtGuardRow, 2);
    // The script is found in two steps: the handler picks a table, then the guard row picks a word
    // in it, here row 2 at byte 8.
    w32(kGuardAnimTable + 4 * kCollisionFighterHandler, 0x80240000u);
    w32(0x80240000u + 8, 0x80241000u);
    w8(0x80241001u, 17);
    ctx_.fp = static_cast<int32_t>(fighter);
    ctx_.t5 = 10;
    ctx_.t7 = 1234;
    run(0x801B9B24u);
    EXPECT_EQ(ctx_.a2, 0);
    EXPECT_EQ(ctx_.t7, 1234);
    EXPECT_EQ(r32(fighter + kObjFrameTimer), 99u);
    EXPECT_EQ(r32(fighter + kObjScript), 0x80250000u);

    // Bit 3 of the flags is the gate. Without it the helper returned a2 = 0 and left timer, script
    // and t7 alone; with it the script pointer ends two bytes in, past the frame byte 17, and the
    // timer is (10 << 16) / 128 = 5120.
    w8(fighter + kObjFlags, 8);
    run(0x801B9B24u);
    EXPECT_EQ(r32(fighter + kObjScript), 0x80241002u);
    EXPECT_EQ(r8(fighter + kObjFrame), 17u);
    EXPECT_EQ(r32(fighter + kObjFrameTimer), 5120u);
    EXPECT_EQ(r16(ext(1) + kExtBusy), 5120u);
    EXPECT_EQ(ctx_.t7, 5120);
    EXPECT_EQ(u32(ctx_.a2), 0x80241002u);
}

}  // namespace
}  // namespace fight_test
