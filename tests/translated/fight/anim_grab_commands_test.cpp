// Animation-script commands that grab, place, pull and launch the opponent, run through the
// real dispatch; and the CPU opponent's run exit with its five entries.
#include <gtest/gtest.h>

#include <initializer_list>

#include "anim_fixture.h"

namespace fight_test {
namespace {

constexpr uint32_t kS = kScripts;
// Table index that command() repoints at the handler under test, so one opcode serves every
// command in this file.
constexpr uint8_t kCmd = 61;
constexpr uint32_t kGrabMarker = 0x801D9234u;
constexpr uint32_t kHoldOwnerWord = 0x801D9EF4u;

// Runs one command handler at a time through the normal animation step, with slot 0 or slot 1 as
// the fighter whose script is running.
class GrabCommandTest : public AnimTest {
protected:
    // Plants pair 0xA0, the command, then pair 0xB1, and starts the slot just past the first pair
    // with its timer expired. True means the step ran through the command and loaded 0xB1, with
    // the script advanced by exactly the operand count: {5, 0} must end at kS + 8. A waiting
    // command returns false, as does one that consumes the wrong number of operands, so waiting
    // cases also check that the script is still at kS + 2.
    bool command(uint32_t n, uint32_t handler, std::initializer_list<uint8_t> ops) {
        w32(kAnimCommandTable + 4 * kCmd, handler);
        testkit::AnimScript(kS).pair(1, 0xA0).command(kCmd, ops).pair(1, 0xB1).plant(rdram_);
        w32(slot(n) + kObjScript, kS + 2);
        w32(slot(n) + kObjFrameTimer, 0);
        w8(slot(n) + kObjFrame, 0);
        run_anim(n);
        return r8(slot(n) + kObjFrame) == 0xB1 && r32(slot(n) + kObjScript) == kS + 2 + 4 + ops.size();
    }
    // Sets the shared direction as signed x and z words. The handlers use it as it stands or
    // negated, depending on which slot runs the command.
    void direction(int32_t x, int32_t z) {
        w32(kPairDirection, static_cast<uint32_t>(x));
        w32(kPairDirection + 4, static_cast<uint32_t>(z));
    }
};

TEST_F(GrabCommandTest, MarkerWaitsAndGrab) {
    // A nonzero first operand marks the running slot as 0x80 | slot, so slot 1 leaves 0x81 and the
    // 5 itself is not stored. A zero operand clears the marker.
    EXPECT_TRUE(command(1, 0x801BF6E8u, {5, 0}));
    EXPECT_EQ(r8(kGrabMarker), 0x81u);
    EXPECT_TRUE(command(1, 0x801BF6E8u, {0, 0}));
    EXPECT_EQ(r8(kGrabMarker), 0u);

    // Slot 0 waits while the marker names slot 1: the timer is 0, the script stays, the
    // opponent keeps its fields.
    w8(kGrabMarker, 0x81);
    w32(slot(1) + 16, 0x1234);
    w32(slot(0) + kObjFrameTimer, 0x300);
    EXPECT_FALSE(command(0, 0x801BF354u, {2, 0}));
    EXPECT_EQ(r32(slot(0) + kObjFrameTimer), 0u);
    EXPECT_EQ(r32(slot(0) + kObjScript), kS + 2);
    EXPECT_EQ(r32(slot(1) + 16), 0x1234u);
    EXPECT_FALSE(command(0, 0x801BF704u, {0, 0}));
    EXPECT_EQ(r32(slot(0) + kObjScript), kS + 2);

    // 0x80 names slot 0, so the two commands that just waited now go through.
    w8(kGrabMarker, 0x80);
    EXPECT_TRUE(command(0, 0x801BF704u, {0, 0}));
    w8(slot(1), 5);
    w8(0x801C4D08u, 0x77);
    // Nonzero beforehand, so the zero expected after the grab must have been written by the
    // command.
    w16(slot(1) + 60, 96);
    EXPECT_TRUE(command(0, 0x801BF354u, {2, 0}));
    EXPECT_EQ(r8(slot(1) + 191), 0x77u);
    EXPECT_EQ(r32(slot(1) + 16), 0u);
    EXPECT_EQ(r16(slot(1) + 60), 0u);
    EXPECT_EQ(r8(0x801D9DF8u), 1u);
}

TEST_F(GrabCommandTest, PlaceAndPullTheOpponent) {
    direction(100, -30);
    constexpr uint32_t kList = 0x801CB000u;
    // The first operand, 1, selects this group of 16 list pointers and kFighterHandler the entry
    // within it. The second operand, 2, selects the two-byte pair at kList + 4.
    w32(0x801C4E18u + 4 * (16 * 1 + kFighterHandler), kList);
    // The offset along the direction is a signed byte: 0xFC has to act as -4, not 252.
    w8(kList + 2 * 2, static_cast<uint32_t>(-4 & 0xFF));
    w8(kList + 2 * 2 + 1, 3);
    for (uint32_t n : {0u, 1u}) {
        SCOPED_TRACE(n);
        const uint32_t o = slot(n), opp = slot(n ^ 1u);
        const int32_t sign = n == 0 ? 1 : -1;
        // Written anew on each pass, because the first pass moves slot 1, which is the runner in
        // the second.
        w32(o + 4, 0x10000);
        w32(o + 8, 0x20000);
        w32(o + 12, 0x500);
        w32(opp + 144, 9);
        EXPECT_TRUE(command(n, 0x801BF3B8u, {1, 2}));
        // With offset -4 and direction (100, -30), slot 0 puts slot 1 at x - 400 and z + 120. Slot
        // 1 as runner gets both signs flipped. The second list byte is height in units of 256, so
        // 3 gives 768.
        EXPECT_EQ(r32s(opp + 4), 0x10000 - 4 * 100 * sign);
        EXPECT_EQ(r32s(opp + 8), 0x20000 + 4 * 30 * sign);
        EXPECT_EQ(r32(opp + 12), 0x500u + 768u);
        EXPECT_EQ(r32s(opp + 16), -1024);
        EXPECT_EQ(r32(opp + 144), 0u);
    }
    // An opponent that may not be placed or pulled stays; the script goes on.
    w8(ext(1) + 132, 1);
    w32(slot(1) + 4, 0x777);
    EXPECT_TRUE(command(0, 0x801BF3B8u, {1, 2}));
    EXPECT_EQ(r32(slot(1) + 4), 0x777u);
    w16(slot(1) + 124, 0x55);
    EXPECT_TRUE(command(0, 0x801BFD98u, {3, 4}));
    EXPECT_EQ(r16(slot(1) + 124), 0x55u);
    // Lifts the block again; otherwise the pulls below would leave 0x55 in place.
    w8(ext(1) + 132, 0);

    // Pulled toward the fighter: slot 0 pulls slot 1 with the direction negated.
    EXPECT_TRUE(command(0, 0x801BFD98u, {3, 4}));
    // Direction (100, -30) negated is (-100, 30), stored as halfwords 0xFF9C and 30. The operands
    // are scaled by 16, so {3, 4} becomes 48 and 64.
    EXPECT_EQ(r16(slot(1) + 124), static_cast<uint32_t>(-100 & 0xFFFF));
    EXPECT_EQ(r16(slot(1) + 128), 30u);
    EXPECT_EQ(r16(slot(1) + 132), 48u);
    EXPECT_EQ(r16(slot(1) + 134), 64u);
    EXPECT_TRUE(command(1, 0x801BFD98u, {1, 0}));
    EXPECT_EQ(r16(slot(0) + 124), 100u);
    EXPECT_EQ(r16(slot(0) + 128), static_cast<uint32_t>(-30 & 0xFFFF));
    EXPECT_EQ(r16(slot(0) + 132), 16u);
}

TEST_F(GrabCommandTest, LaunchThresholdsAndHoldOwner) {
    direction(100, -30);
    // The launch happens once the byte at +141 reaches the second operand, and an operand of 0
    // acts as a threshold of 2. Hence 2 against 3 fails, 2 against 0 passes, 3 against 3 passes
    // and 1 against 0 fails.
    const struct {
        uint32_t runner, combo;
        uint8_t far, threshold_op;
        bool launched;
        uint32_t scale;
    } cases[] = {
        {0, 2, 0, 3, false, 0},        {0, 2, 0, 0, true, 0x09000090u}, {1, 3, 1, 3, true, 0x06000090u},
        {1, 1, 1, 0, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "runner " << c.runner << " +141 " << c.combo);
        const uint32_t opp = slot(c.runner ^ 1u);
        // Reset for each case, since an earlier launch would leave its owner here and break the
        // checks of a case that must not launch.
        w32(kHoldOwnerWord, 0);
        w32(opp + 132, 0);
        w8(opp + 192, 9);
        w16(opp + 126, 9);
        w8(slot(c.runner) + 141, c.combo);
        EXPECT_TRUE(command(c.runner, 0x801BFFE8u, {c.far, c.threshold_op}));
        if (!c.launched) {
            EXPECT_EQ(r32(kHoldOwnerWord), 0u);
            EXPECT_EQ(r32(opp + 132), 0u);
            continue;
        }
        // The opposite sense to the pull: slot 0 launches along the direction as stored, slot 1
        // along its negation.
        const int32_t sign = c.runner == 0 ? 1 : -1;
        EXPECT_EQ(r32(kHoldOwnerWord), slot(c.runner));
        EXPECT_EQ(r32(opp + 132), c.scale);
        EXPECT_EQ(r8(opp + 71), 30u);
        EXPECT_EQ(r8(ext(c.runner ^ 1u) + 127), 30u);
        EXPECT_EQ(r16(opp + 146), 600u);
        EXPECT_EQ(r16(opp + 124), static_cast<uint32_t>(100 * sign) & 0xFFFFu);
        EXPECT_EQ(r16(opp + 128), static_cast<uint32_t>(-30 * sign) & 0xFFFFu);
        EXPECT_EQ(r16(opp + 126), 0u);
        EXPECT_EQ(r8(opp + 192), 0u);
    }
}

TEST_F(GrabCommandTest, StatusClearAndOpponentByte) {
    // Bit 0x10 of the opponent's byte at +44 decides whether the fields are cleared. The script
    // goes on in both cases.
    for (uint32_t flags : {0x10u, 0x00u}) {
        w8(slot(1) + 44, flags);
        w32(slot(1) + 80, 0x11112222u);
        w8(slot(1) + 168, 5);
        w16(ext(1) + 44, 0x0505);
        EXPECT_TRUE(command(0, 0x801BFF08u, {}));
        EXPECT_EQ(r32(slot(1) + 80), flags != 0 ? 0u : 0x11112222u);
        EXPECT_EQ(r8(slot(1) + 168), flags != 0 ? 0u : 5u);
        EXPECT_EQ(r16(ext(1) + 44), flags != 0 ? 0u : 0x0505u);
    }
    // The first operand is an offset into the opponent's ext block and the second the byte stored
    // there.
    EXPECT_TRUE(command(1, 0x801BF6C4u, {87, 199}));
    EXPECT_EQ(r8(ext(0) + 87), 199u);
}

// --- The CPU opponent's run exit ---

TEST_F(GrabCommandTest, CpuRunExitEntries) {
    constexpr uint32_t kRecord = 0x801D9548u;
    constexpr uint32_t kFrame = kStack - 0x100u;
    struct Case {
        uint32_t entry;
        bool b191, h168, words, h214;
        bool ra_loaded;
    };
    // The entries are addresses inside one run of code, so each later one skips more of the
    // leading stores. The last also skips the load of ra and must leave the caller's value alone.
    const Case cases[] = {
        {0x801C011Cu, true, true, true, true, true},   {0x801C0120u, false, true, true, true, true},
        {0x801C0128u, false, false, true, true, true}, {0x801C0138u, false, false, false, false, true},
        {0x801C013Cu, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.entry);
        // The fill is 0x40 plus six bits taken from the address, so no byte is zero and a cleared
        // byte cannot be mistaken for an untouched one.
        scribble(kRecord, 64);
        const auto player0 = bytes(kRecord, 32);
        // The clear runs from k1 up to t3, here the second 32-byte record. The first record is
        // compared afterwards to show that nothing before k1 is written.
        const uint32_t fp = slot(1), k1 = kRecord + 32;
        w8(fp + 191, 0x33);
        w16(fp + 168, 0x4444);
        w16(fp + 214, 0x5555);
        w8(0x801DA096u, 1);
        w32(kFrame, 0x801B0AA8u);
        w32(kFrame + 4, 1);
        ctx_.fp = static_cast<int32_t>(fp);
        ctx_.k1 = static_cast<int32_t>(k1);
        ctx_.t3 = static_cast<int32_t>(k1 + 32);
        ctx_.sp = static_cast<int32_t>(kFrame);
        ctx_.ra = 0x12340;
        ctx_.v1 = 7;
        run(c.entry);
        EXPECT_EQ(r8(fp + 191), c.b191 ? 0u : 0x33u);
        EXPECT_EQ(r16(fp + 168), c.h168 ? 0u : 0x4444u);
        EXPECT_EQ(r16(fp + 214), c.h214 ? 0u : 0x5555u);
        for (uint32_t i = 0; i < 32; ++i) {
            const uint32_t a = k1 + i;
            EXPECT_EQ(r8(a), c.words ? 0u : 0x40u + (a * 7u & 0x3Fu));
        }
        EXPECT_EQ(bytes(kRecord, 32), player0);
        EXPECT_EQ(r8(0x801DA096u), 0u);
        EXPECT_EQ(static_cast<uint32_t>(ctx_.sp), kFrame + 8);
        EXPECT_EQ(ctx_.v1, 1);
        EXPECT_EQ(static_cast<uint32_t>(ctx_.ra), c.ra_loaded ? 0x801B0AA8u : 0x12340u);
        // The upper half used to reach 0x801DA096. Its low half, 0xA096, is negative as a signed
        // 16-bit offset, so the base is rounded up to 0x801E0000.
        EXPECT_EQ(static_cast<uint32_t>(ctx_.at), 0x801E0000u);
        if (c.words) {
            EXPECT_EQ(static_cast<uint32_t>(ctx_.k1), k1 + 32);
        }
    }
}

TEST_F(GrabCommandTest, CpuRunExitClearStopsAtTheRecordsEnd) {
    constexpr uint32_t kRecord = 0x801D9548u;
    scribble(kRecord, 96);
    const auto after = bytes(kRecord + 32, 64);
    const uint32_t k1 = kRecord;
    ctx_.fp = static_cast<int32_t>(slot(0));
    ctx_.k1 = static_cast<int32_t>(k1);
    // The clear steps through k1 + 4 and k1 + 8, so equality with t3 never ends it. It must still
    // stop after 32 bytes.
    ctx_.t3 = static_cast<int32_t>(k1 + 6);  // never met stepping by 4
    w32(kStack, 0x801B0AA8u);
    run(0x801C0128u);
    EXPECT_EQ(bytes(kRecord, 32), std::vector<uint8_t>(32, 0));
    EXPECT_EQ(bytes(kRecord + 32, 64), after);
    EXPECT_EQ(static_cast<uint32_t>(ctx_.k1), k1 + 32);
    // A short clear up to t3 stops there.
    scribble(kRecord, 32);
    ctx_.k1 = static_cast<int32_t>(k1);
    ctx_.t3 = static_cast<int32_t>(k1 + 8);
    // The exit pops 8 bytes, so the stack pointer has to be put back for the second run to find
    // the return address planted at kStack.
    ctx_.sp = static_cast<int32_t>(kStack);
    run(0x801C0128u);
    EXPECT_EQ(r32(kRecord), 0u);
    EXPECT_EQ(r32(kRecord + 4), 0u);
    // Two words reach t3 = k1 + 8, so the third keeps its nonzero fill.
    EXPECT_NE(r32(kRecord + 8), 0u);
}

}  // namespace
}  // namespace fight_test
