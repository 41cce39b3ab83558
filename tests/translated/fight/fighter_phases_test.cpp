// The pad records, the turn towards the opponent and the push that keeps the two fighters
// from standing inside each other.
#include <gtest/gtest.h>

#include "fight_fixture.h"
#include "testkit/ram_model.h"

namespace fight_test {
namespace {

constexpr uint32_t kPadButtonsUpdate = 0x801B65A4u;
constexpr uint32_t kAutoFace = 0x801B6124u;
constexpr uint32_t kFaceOpponent = 0x801B616Cu;
constexpr uint32_t kFaceObject = 0x801B61BCu;
constexpr uint32_t kInteract = 0x801B61F8u;
constexpr uint32_t kPairDirectionZ = 0x801D5DD0u;
constexpr uint32_t kPushStop = 0x801D9790u;
constexpr uint32_t kPushStopSecond = 0x801D9DF8u;
constexpr uint32_t kRadii = 0x801C4FB4u;  // one byte per handler, the flagged row 11 bytes on

TEST_F(FightTest, PadButtonsCancelOpposedPairsAndTrackEdges) {
    struct Row { uint32_t raw, held; };
    const Row rows[] = {{0x301, 0x0001}, {0x0C3, 0x0003}, {0x3C1, 0x0001}, {0x1C0, 0x0100},
                        {0x500, 0x0500}, {0xFFFF, 0x003F}, {0x10301, 0x0001}, {0x12045, 0x2045},
                        {0xF5C1, 0x0101}};  // the 0x40/0x80 pair alone: 0x100 stays, every bit above 0x200 goes
    for (const Row& r : rows) {
        w16(kPadBits, 0);
        ctx_.v0 = static_cast<int32_t>(kPadBits);
        ctx_.a1 = static_cast<int32_t>(r.raw);
        run(kPadButtonsUpdate);
        EXPECT_EQ(r16(kPadBits), r.held) << std::hex << r.raw;
        EXPECT_EQ(r16(kPadBits + 2), r.held) << std::hex << r.raw;
    }
    // Player 2's record: pressed and released against the previous frame.
    const uint32_t p2 = kPadBits + 4;
    w16(kPadBits + kPadReleased, 0x7777);  // player 1's released halfword lies inside player 2's record
    w16(p2, 0x0011);
    ctx_.v0 = static_cast<int32_t>(p2);
    ctx_.a1 = 0x0101;
    run(kPadButtonsUpdate);
    EXPECT_EQ(r16(p2), 0x0101u);
    EXPECT_EQ(r16(p2 + 2), 0x0100u);
    EXPECT_EQ(r16(p2 + kPadReleased), 0x0010u);
    EXPECT_EQ(ctx_.a1, 0x0100);
    EXPECT_EQ(ctx_.a2, 0x0010);
    EXPECT_EQ(r16(kPadBits + kPadReleased), 0x7777u);
    ctx_.a1 = 0x0101;  // the same bits again
    run(kPadButtonsUpdate);
    EXPECT_EQ(r16(p2 + 2), 0u);
    EXPECT_EQ(r16(p2 + kPadReleased), 0u);
    // Every bit held, then none: all sixteen released at once.
    w16(p2, 0xFFFF);
    ctx_.a1 = 0;
    run(kPadButtonsUpdate);
    EXPECT_EQ(r16(p2), 0u);
    EXPECT_EQ(r16(p2 + 2), 0u);
    EXPECT_EQ(r16(p2 + kPadReleased), 0xFFFFu);
    EXPECT_EQ(ctx_.a1, 0);
    EXPECT_EQ(ctx_.a2, 0xFFFF);
}

class FacingTest : public FightTest {
protected:
    void SetUp() override {
        FightTest::SetUp();
        w32(slot(0) + 104, 1000);
        w32(slot(1) + 104, 5000);
        w32(kPairDirection, 0x1234);
        w32(kPairDirectionZ, 0x5678);
        ctx_.fp = static_cast<int32_t>(slot(0));
    }
    bool turned(uint32_t s) const { return r8(slot(s) + 36) != 0; }
};

TEST_F(FacingTest, AutoFaceTurnsLowFightersAndAtWalls) {
    struct Row { int32_t height; uint32_t gate, at_wall, mark0, mark1; bool turns; };
    const Row rows[] = {{8192, 1, 0, 0, 0, true},  {8193, 0, 0, 0, 0, false}, {0, 2, 0, 0, 0, false},
                        {0, 2, 1, 0, 21, true},    {0, 9, 1, 21, 0, true},    {0, 2, 1, 0, 0, false},
                        {-5, 0, 0, 0, 0, true},    {8193, 0, 1, 21, 21, false}};
    for (const Row& r : rows) {
        w8(slot(0) + 36, 0);
        w32(slot(0) + 152, static_cast<uint32_t>(r.height));
        w8(slot(0) + 28, r.gate);
        w8(slot(0) + 145, r.at_wall);
        w8(slot(0) + 222, r.mark0);
        w8(slot(1) + 222, r.mark1);
        run(kAutoFace);
        EXPECT_EQ(turned(0), r.turns) << r.height << " " << r.gate << " " << r.at_wall;
        if (r.turns) {
            EXPECT_EQ(r8s(slot(0) + 36), 2);
        }
    }
    EXPECT_EQ(r32(slot(0) + 116), 0x1234u);
    EXPECT_EQ(r32(slot(0) + 120), 0x5678u);
}

TEST_F(FacingTest, FacingFollowsBit26OfThePositionDifference) {
    struct Row { uint32_t own, other; int32_t facing; };
    const Row rows[] = {{1000, 5000, 2},         {5000, 1000, -2},       {7, 7, -2},
                        {1u << 26, 0, 2},        {0, 1u << 26, 2},       {0, 1u << 27, -2}};
    for (const Row& r : rows) {
        w32(slot(0) + 104, r.own);
        w32(slot(1) + 104, r.other);
        run(kFaceOpponent);
        EXPECT_EQ(r8s(slot(0) + 36), r.facing) << std::hex << r.own << " " << r.other;
    }
    // Slot 1 and any other object face slot 0.
    w32(slot(0) + 104, 5000);
    for (uint32_t s : {1u, 5u}) {
        w32(slot(s) + 104, 1000);
        ctx_.fp = static_cast<int32_t>(slot(s));
        run(kFaceOpponent);
        EXPECT_EQ(r8s(slot(s) + 36), 2) << s;
    }
    // The inner entry faces the object in a2.
    w32(slot(7) + 104, 0);
    ctx_.fp = static_cast<int32_t>(slot(5));
    ctx_.a2 = static_cast<int32_t>(slot(7));
    run(kFaceObject);
    EXPECT_EQ(r8s(slot(5) + 36), -2);
}

TEST_F(FacingTest, HighOpponentBlocksTheTurnOnlyWhileTheFightersAreClose) {
    struct Row { int32_t other_height; uint32_t distance; bool turns; };
    for (const Row r : {Row{4095, 0, true}, Row{4096, 0, false}, Row{4096, 30000, true}, Row{-4096, 0, true}}) {
        w8(slot(0) + 36, 0);
        w32(slot(0) + 116, 0xAAAA);
        w32(slot(1) + 152, static_cast<uint32_t>(r.other_height));
        w32(kPairDistanceGate, r.distance);
        run(kFaceOpponent);
        EXPECT_EQ(turned(0), r.turns) << r.other_height << " " << r.distance;
        EXPECT_EQ(r32(slot(0) + 116), r.turns ? 0x1234u : 0xAAAAu);
    }
}

// Slot 0 (F) against slot 1 (O), both of handler 5. Radii 20 in both rows unless a test
// changes them; direction (1024, 0) so that with shift 10 the push in x equals the amount.
class PushTest : public FightTest {
protected:
    void SetUp() override {
        FightTest::SetUp();
        for (uint32_t s : {0u, 1u}) {
            w8(slot(s) + kObjHandler, 5);
            w16(slot(s) + kObjHealth, 0x7800);
            w32(slot(s) + 152, 1);  // just off the floor
            w32(slot(s) + 104, s * 1000);
        }
        radius(5, 20, 20);
        w32(kPairDirection, 1024);
        w32(kPairDirectionZ, 0);
        ctx_.fp = static_cast<int32_t>(slot(0));
    }
    void radius(uint32_t handler, uint32_t plain, uint32_t flagged) {
        w8(kRadii + handler, plain);
        w8(kRadii + 11 + handler, flagged);
    }
    // Runs the phase with F at x = 0, z = 0 and the pair distance `d`; returns F's new x.
    int32_t push(int32_t d, uint32_t f = 0) {
        for (uint32_t s : {0u, 1u}) {
            w32(slot(s) + kObjX, 0);
            w32(slot(s) + kObjZ, 0);
        }
        w32(kPairDistance, static_cast<uint32_t>(d));
        ctx_.fp = static_cast<int32_t>(slot(f));
        run(kInteract);
        return r32s(slot(f) + kObjX);
    }
    static constexpr int32_t kReach = 40 * 256;
};

TEST_F(PushTest, PushesAlongThePairDirectionByTheOverlap) {
    w32(kPairDirection, 4096);
    w32(kPairDirectionZ, static_cast<uint32_t>(-2048));
    EXPECT_EQ(push(kReach - 240), (4096 * -240) >> 10);  // player 1 moves back
    EXPECT_EQ(r32s(slot(0) + kObjZ), (-2048 * -240) >> 10);
    EXPECT_EQ(r32s(slot(1) + kObjX), 0);  // the opponent is never moved here
    EXPECT_EQ(push(kReach - 240, 1), (4096 * 240) >> 10);  // player 2 moves forward
    EXPECT_EQ(push(kReach), 0);                            // touching: amount 0
    EXPECT_EQ(r8(slot(0) + 58), 2u);                       // one large push of player 1, none for 0
    EXPECT_EQ(push(kReach + 1), 0);
}

TEST_F(PushTest, ReturnEntryLeavesEverythingAsItWas) {
    // Fighters that the phase would push apart; entered at its return, nothing moves and no
    // register changes.
    for (uint32_t s : {0u, 1u}) {
        w32(slot(s) + kObjX, 0);
        w32(slot(s) + kObjZ, 0);
    }
    w32(kPairDistance, static_cast<uint32_t>(kReach - 240));
    ctx_.fp = static_cast<int32_t>(slot(0));
    const testkit::RamModel fighters = testkit::ram_model(rdram_, slot(0), 2 * kFightObjectStride);
    const DedaraContext before = ctx_;
    run(0x801B6570u);
    EXPECT_EQ(testkit::ram_differences(rdram_, fighters), "");
    for (int r = 0; r < 32; ++r) EXPECT_EQ(ctx_.gpr[r], before.gpr[r]) << "register " << r;
    EXPECT_EQ(push(kReach - 240), -240);  // the same fighters from the routine's start
}

TEST_F(PushTest, GatesStopThePhase) {
    struct Row { uint32_t lesson, pause, stop, stop2; bool pushes; };
    const Row rows[] = {{1, 5, 0, 0, false}, {1, 0, 0, 0, true}, {2, 5, 0, 0, true},
                        {0, 0, 90, 0, false}, {0, 0, 89, 0, true}, {0, 0, 0, 1, false}};
    for (const Row& r : rows) {
        w8(kLessonKind, r.lesson);
        w16(kHitPauseCount, r.pause);
        w8(kPushStop, r.stop);
        w8(kPushStopSecond, r.stop2);
        EXPECT_EQ(push(kReach - 100), r.pushes ? -100 : 0) << r.lesson << " " << r.pause << " " << r.stop;
    }
}

TEST_F(PushTest, ShiftFollowsHealthFlagsAndPushLevel) {
    // Amount -256 and direction 2^16: the push is -2^(24 - shift).
    w32(kPairDirection, 1u << 16);
    struct Row { uint32_t other_health, own_flag, own_level, other_level, other_flag; int32_t other_floor; int shift; };
    const Row rows[] = {
        {1, 0, 0, 0, 0, 1, 10},  {0, 0, 0, 0, 0, 1, 11},  {1, 1, 0, 0, 0, 1, 12},  {0, 1, 0, 0, 0, 1, 13},
        {1, 0, 5, 0, 0, 1, 10},  {1, 0, 6, 0, 0, 1, 9},   {1, 0, 8, 0, 0, 1, 9},   {1, 0, 9, 0, 0, 1, 8},
        {1, 0, 12, 0, 0, 1, 8},  {0, 1, 12, 0, 0, 1, 10}, {0, 1, 11, 0, 0, 1, 11},
        // On the floor with F's flag bit: shift chosen again.
        {0, 1, 3, 0, 0, 0, 10},  {0, 1, 0, 4, 0, 0, 10},  {0, 1, 0, 0, 1, 0, 12},  {0, 1, 0, 0, 0, 0, -1},
    };
    for (const Row& r : rows) {
        w16(slot(1) + kObjHealth, r.other_health);
        w8(slot(0) + 44, r.own_flag);
        w8(slot(0) + 40, r.own_level);
        w8(slot(1) + 40, r.other_level);
        w8(slot(1) + 44, r.other_flag);
        w8(slot(1) + 165, 1);  // no vertical gate
        w32(slot(1) + 152, static_cast<uint32_t>(r.other_floor));
        const int32_t expected = r.shift < 0 ? 0 : -(1 << (24 - r.shift));
        EXPECT_EQ(push(kReach - 256), expected) << r.other_health << " " << r.own_flag << " " << r.own_level << " "
                                                << r.other_level << " " << r.other_flag;
    }
}

TEST_F(PushTest, VerticalGate) {
    struct Row { int32_t s; uint32_t other_flag, no_gate; bool pushes; };
    const Row rows[] = {{-12288, 0, 0, true}, {12287, 0, 0, true},  {-12289, 0, 0, false}, {12288, 0, 0, false},
                        {8191, 1, 0, true},   {8192, 1, 0, false},  {-12288, 1, 0, true},  {1 << 30, 0, 1, true}};
    for (const Row& r : rows) {
        w32(slot(0) + kObjHeight, static_cast<uint32_t>(r.s));
        w32(slot(1) + kObjHeight, 0);
        w8(slot(1) + 44, r.other_flag);
        w8(slot(1) + 165, r.no_gate);
        EXPECT_EQ(push(kReach - 100), r.pushes ? -100 : 0) << r.s << " " << r.other_flag;
    }
}

TEST_F(PushTest, OverrideRadiusOnTheSideTheOpponentFaces) {
    radius(5, 20, 20);
    radius(6, 30, 30);
    w8(slot(1) + kObjHandler, 6);
    w8(slot(1) + 229, static_cast<uint32_t>(-20));
    w8(slot(1) + 36, 2);
    // F's word +104 above O's: radius 20; below: the table's 30. Equal counts as above.
    struct Row { uint32_t own, other; int32_t reach; };
    for (const Row r : {Row{2000, 1000, 40 * 256}, Row{0, 1000, 50 * 256}, Row{1000, 1000, 40 * 256}}) {
        w32(slot(0) + 104, r.own);
        w32(slot(1) + 104, r.other);
        EXPECT_EQ(push(9000), 9000 - r.reach) << r.own;
    }
    w8(slot(1) + 36, static_cast<uint32_t>(-2));
    w32(slot(0) + 104, 0);
    EXPECT_EQ(push(9000), 9000 - 40 * 256);
    w8(slot(1) + 229, 0);
    EXPECT_EQ(push(9000), 9000 - 50 * 256);
}

TEST_F(PushTest, WallPushOut) {
    w8(kStageFactor, 1);
    w8(slot(0) + 222, 21);
    w32(slot(0) + 152, 0);
    struct Row { int32_t facing; uint32_t gate, own_wide, other_wide, lock; int32_t height; int32_t moved; };
    const Row rows[] = {{-2, 7680, 0, 0, 1, 0, 1024}, {2, 7680, 0, 0, 1, 0, -1024}, {2, 7681, 0, 0, 1, 0, 0},
                        {2, 0, 1, 0, 1, 0, 0},        {2, 0, 0, 1, 1, 0, 0},        {2, 0, 0, 0, 0, 0, 0},
                        {2, 0, 0, 0, 1, 1, 0}};
    for (const Row& r : rows) {
        w8(slot(0) + 36, static_cast<uint32_t>(r.facing));
        w32(kPairDistanceGate, r.gate);
        w8(slot(1) + 99, r.other_wide);
        w8(slot(0) + 99, r.own_wide);
        w8(kStageFactor, r.lock);
        w32(slot(0) + 152, static_cast<uint32_t>(r.height));
        EXPECT_EQ(push(100000), r.moved) << r.facing << " " << r.gate;  // far apart: only the push-out moves
    }
    // The opponent's wall mark counts as well.
    w8(slot(0) + 222, 0);
    w8(slot(1) + 222, 21);
    w8(slot(0) + 36, 2);
    w32(slot(0) + 152, 0);
    EXPECT_EQ(push(100000), -1024);
}

TEST_F(PushTest, BumpCounterOnLargePushes) {
    struct Row { uint32_t other_handler; int32_t amount; int32_t before, after; };
    const Row rows[] = {{5, 127, 0, 0},  {5, 128, 0, 2}, {3, 31, 0, 0}, {3, 32, 0, 2}, {5, 200, 6, 8},
                        {5, 200, 7, 9},  {5, 200, 8, 8}, {5, 200, -3, -1},
                        // Each single bit of the mask from 0x100 up counts alone.
                        {5, 256, 0, 2},  {5, 512, 0, 2}, {5, 1024, 0, 2}, {5, 2048, 0, 2}, {5, 4096, 0, 2},
                        {3, 512, 0, 2}};
    radius(3, 20, 20);
    for (const Row& r : rows) {
        w8(slot(1) + kObjHandler, r.other_handler);
        w8(slot(0) + 58, static_cast<uint32_t>(r.before));
        EXPECT_EQ(push(kReach - r.amount), -r.amount);
        EXPECT_EQ(r8s(slot(0) + 58), r.after) << r.other_handler << " " << r.amount << " " << r.before;
    }
}

}  // namespace
}  // namespace fight_test
