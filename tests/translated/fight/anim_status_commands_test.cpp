// Animation-script commands that place a fighter at a distance from its opponent, put a
// status on the object or its opponent and set or adjust bytes of either one's records,
// each run through the real dispatch.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "anim_fixture.h"
#include "translated/fight/move_match.h"

namespace fight_test {
namespace {

using bmk::translated::move_ram::kHandlerWidthTable;

constexpr uint32_t kS = kScripts;
// This byte sits directly behind `kClampSwitch`. The placing rows expect 1 here after `kPlace` and
// 0 after `kPlaceFar`, so it is cleared before each row.
constexpr uint32_t kPlacedFlag = kClampSwitch + 1;

// Only the first entry has a value, so the numbers run on from 60 to 70. They serve both as the
// script's command byte and as the index into the command table.
enum : uint8_t {
    kPlace = 60, kPlaceFar, kStatusSelf, kStatusOppIfExt, kStatusOpp, kStatusClear, kSetOppByte, kAdjustOpp,
    kAdjustOwn, kAdjustOppExt, kAdjustOwnExt,
};

constexpr uint32_t kHandlers[][2] = {
    {kPlace, 0x801BE028u},       {kPlaceFar, 0x801BDFD0u},     {kStatusSelf, 0x801BE16Cu},
    {kStatusOppIfExt, 0x801BE100u}, {kStatusOpp, 0x801BE1B8u}, {kStatusClear, 0x801BE128u},
    {kSetOppByte, 0x801BE274u},  {kAdjustOpp, 0x801BE450u},    {kAdjustOwn, 0x801BE494u},
    {kAdjustOppExt, 0x801BE4BCu}, {kAdjustOwnExt, 0x801BE4E4u},
};

// Runs one command out of a planted script. `SetUp` points the table entries at the handlers under
// test, `command` writes the script and the record's script fields and starts the interpreter, and
// the tests read the records back. Nothing is reset between two calls in a test, so chained calls
// build on what the last one left.
class StatusCommandTest : public AnimTest {
protected:
    void SetUp() override {
        AnimTest::SetUp();
        // Entries are 4 bytes wide, so command 60 has its handler at byte 240 of the table.
        for (const auto& [c, handler] : kHandlers) w32(kAnimCommandTable + 4 * c, handler);
    }
    // Fighter `n` runs command `c` with op1 and op2; true when the script went on at the
    // pair behind it (a command passed over goes there too).
    bool command(uint32_t n, uint8_t c, uint8_t op1, uint8_t op2) {
        // The command with its two operands fills 4 bytes and the pair behind it 2, so a script
        // pointer of kS + 6 shows that the pair was read.
        testkit::AnimScript(kS).command(c, {op1, op2}).pair(1, 0xB1).plant(rdram_);
        w32(slot(n) + kObjScript, kS);
        w32(slot(n) + kObjFrameTimer, 0);
        // Cleared so that a 0xB1 found afterwards comes from this run and not from an earlier
        // call.
        w8(slot(n) + kObjFrame, 0);
        run_anim(n);
        return r8(slot(n) + kObjFrame) == 0xB1 && r32(slot(n) + kObjScript) == kS + 6;
    }
};

TEST_F(StatusCommandTest, PlacingOnEitherSideOfTheOpponent) {
    // The direction is (256, 0): a distance of 1 becomes 256 in X and nothing in Z. That is why
    // the rows count in steps of 256 and expect the placed fighter's Z to equal the opponent's.
    w32(kPairDirection, 256);
    w32(kPairDirection + 4, 0);
    w8(kHandlerWidthTable + kFighterHandler, 6);
    struct Case {
        uint32_t n;
        uint8_t command, op;
        uint32_t margin;
        int32_t placed_x, opponent_x;
        uint32_t flag;
    };
    // The operand is a signed byte and the margin widens it away from zero: 10 gives (10 + 6) x
    // 256 = 4096, and 0xF6 (-10) gives -4096. Fighter 0 uses the direction negated, so its 10 with
    // margin 0 ends 2560 below the opponent. Both rows with a negative operand move the opponent
    // up by 16 x 256, although the placed distances are 16 and 20.
    const Case cases[] = {
        {1, kPlace, 10, 6, 0x10000 + 4096, 0x10000, 1},
        {1, kPlace, 0xF6, 6, 0x10000 - 4096, 0x10000 + 4096, 1},
        {0, kPlace, 10, 0, 0x20000 - 2560, 0x20000, 1},
        // Distance 0 counts as the near side: the margin is added, nobody is pushed.
        {1, kPlace, 0, 6, 0x10000 + 6 * 256, 0x10000, 1},
        {0, kPlace, 0, 0, 0x20000, 0x20000, 1},
        {1, kPlaceFar, 5, 6, 0x10000 + 16 * 256, 0x10000, 0},
        // Twice the signed operand: 2 x 7 + 6 and 2 x -7 - 6, the far side pushing the opponent.
        {1, kPlaceFar, 7, 6, 0x10000 + 20 * 256, 0x10000, 0},
        {1, kPlaceFar, 0xF9, 6, 0x10000 - 20 * 256, 0x10000 + 16 * 256, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "fighter " << c.n << " op " << int(c.op));
        w8(kHandlerWidthTable + kFighterHandler, c.margin);
        // Both positions are written again for each row, since a row with a negative operand moves
        // the opponent as well. The two Z values differ so that equality afterwards shows a real
        // change.
        w32(slot(0) + kObjX, 0x10000);
        w32(slot(1) + kObjX, 0x20000);
        w32(slot(0) + kObjZ, 0x300);
        w32(slot(1) + kObjZ, 0x400);
        w8(kPlacedFlag, 0);
        // A nonzero start value, so that the 0 expected below must come from the command.
        w16(slot(c.n) + 40, 0x1234);
        EXPECT_TRUE(command(c.n, c.command, c.op, 0));
        const uint32_t other = c.n ^ 1u;
        EXPECT_EQ(r32s(slot(c.n) + kObjX), c.placed_x);
        EXPECT_EQ(r32(slot(c.n) + kObjZ), r32(slot(other) + kObjZ));
        EXPECT_EQ(r32s(slot(other) + kObjX), c.opponent_x);
        EXPECT_EQ(r8(kPlacedFlag), c.flag);
        EXPECT_EQ(r8(ext(c.n) + 99), 58u);
        EXPECT_EQ(r16(slot(c.n) + 40), 0u);
    }
}

// Enters at an address inside the placing code, with the records passed in registers: `fp` is the
// one placed, `a0` the reference and `t0` the distance. With `gp` 0 the direction (3, 5) is
// negated, so X is 100 + 7 x -3 = 79 and Z is 200 + 7 x -5 = 165. The registers left behind are
// checked too: the negated direction, the Z result and the Z product.
TEST_F(StatusCommandTest, PlaceAtDistanceLeavesItsDirectionAndProducts) {
    w32(kPairDirection, 3);
    w32(kPairDirection + 4, 5);
    w32(slot(4) + kObjX, 100);
    w32(slot(4) + kObjZ, 200);
    ctx_.fp = static_cast<int32_t>(slot(6));
    ctx_.gp = 0;
    ctx_.a0 = static_cast<int32_t>(slot(4));
    ctx_.t0 = 7;
    run(0x801BDFDCu);
    EXPECT_EQ(r32s(slot(6) + kObjX), 100 - 21);
    EXPECT_EQ(r32s(slot(6) + kObjZ), 200 - 35);
    EXPECT_EQ(ctx_.a2, -3);
    EXPECT_EQ(ctx_.a3, -5);
    EXPECT_EQ(ctx_.t1, 165);
    EXPECT_EQ(ctx_.t2, -35);
    EXPECT_EQ(ctx_.s0, static_cast<int32_t>(slot(6)));
}

// The first operand is the kind, stored in the record and in `player_ext` +45; the second goes to
// `player_ext` +44. Both halves of the pair at +80 become 63.
TEST_F(StatusCommandTest, StatusOnTheObjectItself) {
    EXPECT_TRUE(command(0, kStatusSelf, 20, 7));
    EXPECT_EQ(r16(slot(0) + 80), 63u);
    EXPECT_EQ(r16(slot(0) + 82), 63u);
    EXPECT_EQ(r8(slot(0) + 168), 20u);
    EXPECT_EQ(r8(ext(0) + 45), 20u);
    EXPECT_EQ(r8(ext(0) + 44), 7u);
    // Transformed: only the kind is cleared.
    w8(slot(0) + 188, 1);
    // Other operands than in the first call, so that the 20 and 7 still found in `player_ext`
    // prove that nothing was stored there.
    EXPECT_TRUE(command(0, kStatusSelf, 21, 8));
    EXPECT_EQ(r8(slot(0) + 168), 0u);
    EXPECT_EQ(r16(slot(0) + 80), 63u);
    EXPECT_EQ(r8(ext(0) + 45), 20u);
    EXPECT_EQ(r8(ext(0) + 44), 7u);
}

TEST_F(StatusCommandTest, StatusOnTheOpponent) {
    struct Case {
        uint32_t flags, kind_before, select;
        uint8_t op1;
        bool applies;
        uint32_t kind, level, ext_param, ext_kind;
    };
    // The status applies only with 0x10 in the flags and not over kind 11. Kind 67 is 3 + 64 and
    // 78 is 14 + 64; with select 1, operand 3 gives 74 = 3 + 71 instead and leaves `player_ext`
    // alone, while 14 is treated as with select 0. Operand 0 clears the kind and the level but
    // still stores its parameter. The script goes on in the refused rows too.
    const Case cases[] = {
        {0x10, 0, 0, 3, true, 67, 63, 9, 67},      {0x10, 0, 1, 3, true, 74, 63, 0xEE, 0xEE},
        {0x10, 0, 1, 14, true, 78, 63, 9, 78},     {0x10, 5, 0, 0, true, 0, 0, 9, 0},
        {0x00, 5, 0, 3, false, 5, 0x1111, 0xEE, 0xEE}, {0x10, 11, 0, 3, false, 11, 0x1111, 0xEE, 0xEE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " kind " << c.kind_before << " select " << c.select
                                        << " op1 " << int(c.op1));
        w8(slot(1) + 44, c.flags);
        w8(slot(1) + 168, c.kind_before);
        w8(slot(1) + 169, 0x22);
        w16(slot(1) + 80, 0x1111);
        // Fills parameter and kind at once, so 0xEE in a row means the byte was not written.
        w16(ext(1) + 44, 0xEEEE);
        w8(0x801DA0A4u, c.select);
        EXPECT_TRUE(command(0, kStatusOpp, c.op1, 9));
        EXPECT_EQ(r8(slot(1) + 168), c.kind);
        EXPECT_EQ(r16(slot(1) + 80), c.level);
        EXPECT_EQ(r8(ext(1) + 44), c.ext_param);
        EXPECT_EQ(r8(ext(1) + 45), c.ext_kind);
        EXPECT_EQ(r8(slot(1) + 169), c.op1 == 0 && c.applies ? 0u : 0x22u);
    }
    // The form that asks first: only while the opponent's `player_ext` +14 is set.
    w8(slot(1) + 168, 0);
    w16(ext(1) + 14, 0);
    EXPECT_TRUE(command(0, kStatusOppIfExt, 20, 4));
    EXPECT_EQ(r8(slot(1) + 168), 0u);
    w16(ext(1) + 14, 1);
    EXPECT_TRUE(command(0, kStatusOppIfExt, 20, 4));
    // The kind is stored as given here, unlike the 3 that became 67 in the table above, and it is
    // also noted in `player_ext` +74. The clearing command below compares against that note.
    EXPECT_EQ(r8(slot(1) + 168), 20u);
    EXPECT_EQ(r8(ext(1) + 74), 20u);
    // Cleared when it is kind 20 and the one asked for.
    w8(ext(1) + 74, 21);
    EXPECT_TRUE(command(0, kStatusClear, 0, 0));
    EXPECT_EQ(r8(slot(1) + 168), 20u);
    w8(slot(1) + 168, 5);  // asked for, but another kind
    w8(ext(1) + 74, 5);
    // 63 in both halves of the level pair, so a wrong clear would show here as well as in the
    // kind.
    w32(slot(1) + 80, 0x003F003Fu);
    EXPECT_TRUE(command(0, kStatusClear, 0, 0));
    EXPECT_EQ(r8(slot(1) + 168), 5u);
    EXPECT_EQ(r32(slot(1) + 80), 0x003F003Fu);
    w8(slot(1) + 168, 20);
    w8(ext(1) + 74, 20);
    EXPECT_TRUE(command(0, kStatusClear, 0, 0));
    EXPECT_EQ(r8(slot(1) + 168), 0u);
    EXPECT_EQ(r32(slot(1) + 80), 0u);
    EXPECT_EQ(r16(ext(1) + 44), 0u);
}

TEST_F(StatusCommandTest, ByteCommandsClampAtZeroAndWrapAbove) {
    struct Case {
        uint8_t command;
        uint32_t n, offset, before;
        uint8_t step;
        uint32_t after;
    };
    // The step is a signed byte. A sum below 0 stops at 0 (2 - 5), while one above 255 keeps its
    // low byte (250 + 10 = 260 gives 4). `player_ext` +5 is also capped at 192, which its
    // neighbour +6 shows by reaching 200 from the same numbers.
    const Case cases[] = {
        {kAdjustOwn, 0, 100, 2, 0xFB, 0},      {kAdjustOwn, 0, 100, 250, 10, 4},   {kAdjustOwn, 0, 100, 5, 0xFB, 0},
        {kAdjustOpp, 0, 100, 7, 1, 8},         {kAdjustOwnExt, 0, 5, 190, 10, 192}, {kAdjustOwnExt, 0, 6, 190, 10, 200},
        {kAdjustOwnExt, 1, 5, 3, 0xF0, 0},     {kAdjustOppExt, 0, 30, 3, 0xFE, 1},  {kAdjustOppExt, 1, 30, 3, 0xF0, 0},
        {kAdjustOppExt, 0, 30, 250, 10, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "command " << int(c.command) << " fighter " << c.n << " offset " << c.offset);
        const bool own = c.command == kAdjustOwn || c.command == kAdjustOwnExt;
        const bool extension = c.command == kAdjustOwnExt || c.command == kAdjustOppExt;
        // Works out the address the command should reach: the runner's record or the other
        // fighter's, and within that the slot or its `player_ext`.
        const uint32_t who = own ? c.n : c.n ^ 1u;
        const uint32_t at = (extension ? ext(who) : slot(who)) + c.offset;
        w8(at, c.before);
        EXPECT_TRUE(command(c.n, c.command, static_cast<uint8_t>(c.offset), c.step));
        EXPECT_EQ(r8(at), c.after);
    }
    // Lowering the opponent's effect counter marks the fighter's own `player_ext` +166.
    w8(slot(1) + 243, 5);
    EXPECT_TRUE(command(0, kAdjustOpp, 243, 1));
    EXPECT_EQ(r8(ext(0) + 166), 0u);
    EXPECT_TRUE(command(0, kAdjustOpp, 243, 0));
    EXPECT_EQ(r8(ext(0) + 166), 0u);
    // The three calls take the counter from 5 to 6, leave it at 6 and bring it back to 5. Only the
    // last has a negative step, and only it writes the 69.
    EXPECT_TRUE(command(0, kAdjustOpp, 243, 0xFF));
    EXPECT_EQ(r8(ext(0) + 166), 69u);
    EXPECT_EQ(r8(slot(1) + 243), 5u);
    // Only a fighter is marked: a spawned object's own record is left alone.
    for (uint32_t n : {2u, 5u}) {
        SCOPED_TRACE(n);
        w16(slot(n) + kObjAnimSpeed, 256);
        EXPECT_TRUE(command(n, kAdjustOpp, 243, 0xFF));
        EXPECT_EQ(r8(ext(n) + 166), 0u);
    }
    // The opponent's byte, with +220 at 3 keeping its value against 1.
    EXPECT_TRUE(command(0, kSetOppByte, 150, 9));
    EXPECT_EQ(r8(slot(1) + 150), 9u);
    w8(slot(1) + 220, 3);
    EXPECT_TRUE(command(0, kSetOppByte, 220, 1));
    EXPECT_EQ(r8(slot(1) + 220), 3u);
    // A 2 does replace the 3, so the refusal above is not a general rule that a lower value loses.
    EXPECT_TRUE(command(0, kSetOppByte, 220, 2));
    EXPECT_EQ(r8(slot(1) + 220), 2u);
}

}  // namespace
}  // namespace fight_test
