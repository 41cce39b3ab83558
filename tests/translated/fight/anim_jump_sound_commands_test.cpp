// Animation-script commands that move the cursor (replays, the end of a move, deferred
// jumps, jumps on health, the opponent, the distance and the hold owner, call and return,
// the mark register) and that request sounds, each run through the real dispatch.
#include <gtest/gtest.h>

#include <tuple>
#include <utility>
#include <vector>

#include "anim_fixture.h"
#include "translated/fight/collision.h"
#include "translated/fight/move_match.h"

namespace fight_test {
namespace {

using bmk::translated::collision_ram::kFlaggedJumpBlock;
using bmk::translated::move_ram::kHandlerWidthTable;

constexpr uint32_t kS = kScripts;
constexpr uint32_t kTarget = kScripts + 0x80;  // a pair 0xA1
constexpr uint32_t kSoundGroupPlay = 0x801B277Cu;
constexpr uint32_t kSoundRequest = 0x801B2818u;

// These numbers are the test's own: they run from 60 (kHoldWhile) without a gap to 87
// (kVoiceSound), and SetUp enters a handler for each in the command table. A name added here needs
// its row in kHandlers, or its entry stays as the base fixture left it.
enum : uint8_t {
    kHoldWhile = 60, kEndUnless, kRepeat, kArm, kNoHealth, kNoHealthPlain, kMark, kClearMark, kExtByteJump,
    kCall, kReturn, kFlaggedFirst, kFlagged, kFlaggedLow, kOpponentLow, kFar, kArmExt, kOwnerSelf, kOwnerOpponent,
    kTypeScript, kGroupVoice, kGroup, kGroupOther, kGroupOpponent, kCooled, kSound, kPlayerSound, kVoiceSound,
};

constexpr uint32_t kHandlers[][2] = {
    {kHoldWhile, 0x801BE0CCu},   {kEndUnless, 0x801BE0E0u},     {kRepeat, 0x801BE3E8u},
    {kArm, 0x801BE234u},         {kNoHealth, 0x801BE524u},      {kNoHealthPlain, 0x801BE5ACu},
    {kMark, 0x801BE588u},        {kClearMark, 0x801BE590u},     {kExtByteJump, 0x801BE7BCu},
    {kCall, 0x801BF46Cu},        {kReturn, 0x801BF484u},        {kFlaggedFirst, 0x801BF48Cu},
    {kFlagged, 0x801BF498u},     {kFlaggedLow, 0x801BF4A0u},    {kOpponentLow, 0x801BF51Cu},
    {kFar, 0x801BF588u},         {kArmExt, 0x801BF990u},        {kOwnerSelf, 0x801BFDF4u},
    {kOwnerOpponent, 0x801BFE3Cu}, {kTypeScript, 0x801BFF84u},  {kGroupVoice, 0x801BE2BCu},
    {kGroup, 0x801BE2C8u},       {kGroupOther, 0x801BE324u},    {kGroupOpponent, 0x801BE330u},
    {kCooled, 0x801BE35Cu},      {kSound, 0x801BE378u},         {kPlayerSound, 0x801BE3B0u},
    {kVoiceSound, 0x801BE5BCu},
};

class JumpCommandTest : public AnimTest {
protected:
    // The base fixture is set up first and this one writes on top of it. Speed 256 makes a pair of
    // duration 1 last one frame: (1 << 16) / 256 = 256 timer units, less the 256 of the frame it
    // is shown in.
    void SetUp() override {
        AnimTest::SetUp();
        for (const auto& [c, handler] : kHandlers) w32(kAnimCommandTable + 4 * c, handler);
        w16(slot(5) + kObjAnimSpeed, 256);
        w16(slot(7) + kObjAnimSpeed, 256);
        testkit::AnimScript(kTarget).pair(1, 0xA1).plant(rdram_);
    }
    // Object `n` steps from `at`; the frame it shows.
    uint32_t play(uint32_t n, uint32_t at) {
        w32(slot(n) + kObjScript, at);
        // A timer below 256 makes the run read the item at `at` at once, and the cleared frame
        // byte turns a result of 0 into the sign that no pair was reached.
        w32(slot(n) + kObjFrameTimer, 0);
        w8(slot(n) + kObjFrame, 0);
        run_anim(n);
        return r8(slot(n) + kObjFrame);
    }
    // A 2-byte command with its word to kTarget and a pair 0xB1 behind, at kS + align.
    void plant_jump(uint32_t align, uint8_t command, std::initializer_list<uint8_t> ops = {}) {
        // word() puts the target on a 4-byte boundary. A 2-byte command at kS or kS + 2 therefore
        // finds it at kS + 4, with 0xB1 at kS + 8 and the cursor at kS + 10 afterwards; with two
        // operand bytes at kS + 2 these move to kS + 8, kS + 12 and kS + 14.
        testkit::AnimScript s(kS + align);
        s.command(command, ops).word(kTarget).pair(1, 0xB1);
        s.plant(rdram_);
    }
    uint32_t position(uint32_t n) const { return r32(slot(n) + kObjScript); }
};

TEST_F(JumpCommandTest, ReplaysWhileTheFlagHoldsAndTheMoveEndsWithoutIt) {
    testkit::AnimScript(kS).pair(1, 0xC1).command(kHoldWhile).pair(1, 0xB1).plant(rdram_);
    w8(slot(0) + 166, 1);
    // A held command steps back to the pair in front of it, at a1 - 2: the run shows 0xC1 and the
    // cursor ends on the command again, which asks anew in the next frame.
    EXPECT_EQ(play(0, kS + 2), 0xC1u);
    EXPECT_EQ(position(0), kS + 2);
    w8(slot(0) + 166, 0);
    EXPECT_EQ(play(0, kS + 2), 0xB1u);
    // The end of the move: the restart, or on with the flag.
    fakes_.add(kAnimScriptRestartAt);
    testkit::AnimScript(kS).command(kEndUnless).pair(1, 0xB2).plant(rdram_);
    EXPECT_EQ(play(0, kS), 0u);
    EXPECT_EQ(fakes_.count(kAnimScriptRestartAt), 1u);
    // The restart gets the command's own address in a1, not the one behind it.
    EXPECT_EQ(fakes_.calls_to(kAnimScriptRestartAt)[0].a1, static_cast<int32_t>(kS));
    w8(slot(0) + 166, 1);
    EXPECT_EQ(play(0, kS), 0xB2u);
    EXPECT_EQ(fakes_.count(kAnimScriptRestartAt), 1u);
}

TEST_F(JumpCommandTest, RepeatOnPressReplaysThreePairsOrClearsTheFightersProjectiles) {
    testkit::AnimScript(kS).pair(1, 0xC1).pair(1, 0xC2).pair(1, 0xC3).command(kRepeat, {0x01, 0}).pair(1, 0xB1).plant(rdram_);
    // Slots 4 and 7 are type 18 with fighter 0 in byte 84; slot 6 differs in the fighter and slot
    // 9 in the type. The 0x55 in byte 96 shows which of them the command touched.
    for (uint32_t n : {4u, 6u, 7u, 9u}) {
        w8(slot(n), n == 9 ? 17 : 18);
        w8(slot(n) + 84, n == 6 ? 1 : 0);
        w8(slot(n) + 96, 0x55);
    }
    w8(slot(0) + 166, 1);
    // Operand 0x01 is looked for in the low half of the pad word: 0x00800001 has it there, while
    // 0x00010080 has it in the high half and falls through to the clearing.
    w32(kPadBits, 0x00800001u);
    EXPECT_EQ(play(0, kS + 6), 0xC1u);  // from a1 - 6
    w32(kPadBits, 0x00010080u);
    EXPECT_EQ(play(0, kS + 6), 0xB1u);
    EXPECT_EQ(r8(slot(4) + 96), 0u);
    EXPECT_EQ(r8(slot(7) + 96), 0u);
    EXPECT_EQ(r8(slot(6) + 96), 0x55u);  // another fighter's
    EXPECT_EQ(r8(slot(9) + 96), 0x55u);  // not a projectile
    // Without the flag: on, and nothing cleared.
    w8(slot(4) + 96, 0x55);
    w8(slot(0) + 166, 0);
    // The press matches here, so it is the cleared byte 166 that prevents the replay.
    w32(kPadBits, 0x00000001u);
    EXPECT_EQ(play(0, kS + 6), 0xB1u);
    EXPECT_EQ(r8(slot(4) + 96), 0x55u);
}

TEST_F(JumpCommandTest, DeferredJumpIsArmedOrTakenAtOnce) {
    plant_jump(2, kArm);
    EXPECT_EQ(r32(kS + 4), kTarget);
    w16(slot(0) + kObjAnimNumber, 0x0123);
    // The jump is taken at once with 0x40 set and 0x80 clear in byte 44: 0x41 passes, 0xC1 has
    // both bits and 0x01 has neither.
    for (const auto& [flags, taken] : {std::pair{0x41u, true}, std::pair{0xC1u, false}, std::pair{0x01u, false}}) {
        SCOPED_TRACE(flags);
        w8(slot(0) + 44, flags);
        w32(slot(0) + 176, 0);
        w8(slot(0) + 22, 0);
        EXPECT_EQ(play(0, kS + 2), taken ? 0xA1u : 0xB1u);
        // Arming stores the target in word 176 and the low byte of the animation number in byte
        // 22, so 0x0123 leaves 0x23, and the script goes on behind the word.
        EXPECT_EQ(r32(slot(0) + 176), taken ? 0u : kTarget);
        EXPECT_EQ(r8(slot(0) + 22), taken ? 0u : 0x23u);
        if (!taken) { EXPECT_EQ(position(0), kS + 10); }
    }
}

TEST_F(JumpCommandTest, SecondDeferredJumpIsTakenAtOnceOnlyWithTheConditionByte) {
    plant_jump(0, kArmExt);
    w16(slot(0) + kObjAnimNumber, 0x0145);
    struct Case {
        uint32_t condition, flags;
        bool taken;
    };
    // Both terms have to hold: condition byte 0x80 passes and 0x7F does not, and the flags follow
    // the same rule of 0x40 without 0x80 as the first deferred jump.
    const Case cases[] = {{0x80, 0x40, true}, {0x80, 0xC0, false}, {0x7F, 0x40, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.condition << " " << c.flags);
        w8(ext(0) + 59, c.condition);
        w8(slot(0) + 44, c.flags);
        // Word 176 and byte 22 are the first deferred jump's. They start nonzero to show that a
        // jump taken here drops that one too, while arming the second, in `player_ext` word 64 and
        // byte 23, leaves it in place.
        w32(slot(0) + 176, 0x12345678u);
        w8(slot(0) + 22, 9);
        EXPECT_EQ(play(0, kS), c.taken ? 0xA1u : 0xB1u);
        EXPECT_EQ(r32(ext(0) + 64), c.taken ? 0u : kTarget);
        EXPECT_EQ(r8(slot(0) + 23), c.taken ? 0u : 0x45u);
        EXPECT_EQ(r32(slot(0) + 176), c.taken ? 0u : 0x12345678u);
        EXPECT_EQ(r8(slot(0) + 22), c.taken ? 0u : 9u);
    }
}

TEST_F(JumpCommandTest, HealthJumpsAndTheVoiceMark) {
    struct Case {
        uint8_t command;
        uint32_t health, last_bar, special;
        bool taken;
        uint32_t mark;
    };
    // Health 0 alone decides the jump. The mark in byte 228 depends on more: kNoHealth sets it at
    // health 0 when byte 143 is 1, and at health 5 when the special value is 1, whereas
    // kNoHealthPlain leaves it at 0 even with both at 1.
    const Case cases[] = {
        {kNoHealth, 0, 0, 0, true, 0},      {kNoHealth, 0, 1, 0, true, 1},  {kNoHealth, 5, 0, 1, false, 1},
        {kNoHealth, 5, 1, 0, false, 0},     {kNoHealthPlain, 0, 1, 1, true, 0}, {kNoHealthPlain, 5, 0, 0, false, 0},
    };
    for (uint32_t align : {0u, 2u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "at +" << align << " command " << int(c.command) << " health "
                                            << c.health << " bar " << c.last_bar << " special " << c.special);
            plant_jump(align, c.command);
            w16(slot(0) + kObjHealth, c.health);
            w8(slot(0) + 143, c.last_bar);
            w16(kSpecialStateValue, c.special);
            w8(slot(0) + 228, 0);
            EXPECT_EQ(play(0, kS + align), c.taken ? 0xA1u : 0xB1u);
            EXPECT_EQ(r8(slot(0) + 228), c.mark);
        }
    }
}

TEST_F(JumpCommandTest, MarkRegisterAndTheExtensionByteJump) {
    // Both mark commands pass over the word without following it, since 0xB1 shows and not 0xA1.
    // kMark leaves its own address in s6, and kClearMark puts 0 there.
    plant_jump(0, kMark);
    EXPECT_EQ(play(0, kS), 0xB1u);
    EXPECT_EQ(ctx_.s6, static_cast<int32_t>(kS));
    EXPECT_EQ(position(0), kS + 10);
    plant_jump(2, kClearMark);
    EXPECT_EQ(play(0, kS + 2), 0xB1u);
    EXPECT_EQ(ctx_.s6, 0);
    // `player_ext` byte op1 against op2, the word behind the 4-byte command.
    for (uint32_t align : {0u, 2u}) {
        plant_jump(align, kExtByteJump, {77, 9});
        w8(ext(1) + 77, 9);
        EXPECT_EQ(play(1, kS + align), 0xA1u);
        w8(ext(1) + 77, 8);
        EXPECT_EQ(play(1, kS + align), 0xB1u);
        EXPECT_EQ(position(1), kS + (align == 0 ? 10u : 14u));
    }
}

TEST_F(JumpCommandTest, CallKeepsTheItemBehindItsWordAndReturnGoesThere) {
    for (uint32_t align : {0u, 2u}) {
        SCOPED_TRACE(align);
        testkit::AnimScript sub(kTarget);
        sub.pair(1, 0xA1).command(kReturn);
        sub.plant(rdram_);
        plant_jump(align, kCall);
        EXPECT_EQ(play(0, kS + align), 0xA1u);
        // At 4k + 2 the word lies right behind the command: a1 + 6 follows it.
        EXPECT_EQ(r32(ext(0) + 24), kS + align + (align == 0 ? 8u : 6u));
        w16(slot(0) + kObjAnimSpeed, 256);
        // Run directly, since play() would set the cursor back to the call.
        run_anim(0);  // the return: on behind the word
        EXPECT_EQ(r8(slot(0) + kObjFrame), 0xB1u);
    }
}

TEST_F(JumpCommandTest, FlaggedJumpsOnTheOpponentsState) {
    struct Case {
        uint8_t command;
        uint32_t move_byte, opponent_flags;
        int32_t opponent_height;
        uint32_t block;
        bool taken;
    };
    // Byte 141 must fit the command: 1 takes kFlaggedFirst, 2 takes kFlagged and kFlaggedLow.
    // kFlagged also fails without the opponent's 0x10 flag, and kFlaggedLow adds a height below
    // 1536, so 1535 jumps and 1536 does not.
    const Case cases[] = {
        {kFlaggedFirst, 1, 0x10, 0, 0, true},    {kFlaggedFirst, 2, 0x10, 0, 0, false},
        {kFlagged, 2, 0x10, 0, 0, true},         {kFlagged, 0, 0x10, 0, 0, false},
        {kFlagged, 2, 0x00, 0, 0, false},        {kFlagged, 2, 0x10, 1536, 0, true},
        {kFlaggedLow, 2, 0x10, 1536, 0, false},  {kFlaggedLow, 2, 0x10, 1535, 0, true},
        {kFlaggedFirst, 1, 0x10, 1536, 0, true}, {kFlagged, 1, 0x10, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "command " << int(c.command) << " +141 " << c.move_byte << " flags "
                                        << c.opponent_flags << " height " << c.opponent_height);
        plant_jump(0, c.command);
        w8(slot(0) + 141, c.move_byte);
        w8(slot(1) + 44, c.opponent_flags);
        w32(slot(1) + 152, static_cast<uint32_t>(c.opponent_height));
        w8(kFlaggedJumpBlock, c.block);
        EXPECT_EQ(play(0, kS), c.taken ? 0xA1u : 0xB1u);
    }
    // The opponent-low jump with its enable byte.
    plant_jump(2, kOpponentLow);
    w32(slot(0) + 152, 0);
    // The enable byte is in the `player_ext` of object 1, which runs the command, and the height
    // is that of object 0. The last row is low enough but not enabled.
    for (const auto& [enable, height, taken] : {std::tuple{1u, 1535, true}, std::tuple{1u, 1536, false},
                                                std::tuple{0u, 0, false}}) {
        w8(ext(1) + 13, enable);
        w32(slot(0) + 152, static_cast<uint32_t>(height));
        EXPECT_EQ(play(1, kS + 2), taken ? 0xA1u : 0xB1u);
    }
}

TEST_F(JumpCommandTest, FarJumpAtBothAlignments) {
    w8(kHandlerWidthTable + kFighterHandler, 0x30);
    struct Case {
        int32_t distance;
        uint8_t op;
        bool taken;
    };
    // The distance counts in units of 256 and loses the type's width before the compare: 0x5000
    // gives 0x50 - 0x30 = 0x20, which meets operand 0x20 and misses 0x21, while 0x5100 gives 0x21.
    // The row with -0x100 shows that the difference stays signed; as an unsigned number it would
    // pass.
    const Case cases[] = {{0x5000, 0x20, true}, {0x5000, 0x21, false}, {-0x100, 0, false}, {0x5100, 0x21, true}};
    for (uint32_t align : {0u, 2u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "at +" << align << " distance " << c.distance << " op " << int(c.op));
            plant_jump(align, kFar, {c.op, 0xEE});
            if (align == 2) {
                // Bytes a1 + 3 to a1 + 5 are not read; the word lies at a1 + 6.
                w8(kS + 6, 0xEE);
                w8(kS + 7, 0xEE);
            }
            w32(kPairDistance, static_cast<uint32_t>(c.distance));
            EXPECT_EQ(play(0, kS + align), c.taken ? 0xA1u : 0xB1u);
            if (!c.taken) { EXPECT_EQ(position(0), kS + (align == 0 ? 10u : 14u)); }
        }
    }
}

TEST_F(JumpCommandTest, HoldOwnerJumpsAndTheTypeScript) {
    plant_jump(0, kOwnerSelf);
    // One hold-owner address serves both commands: object 1 is the owner for kOwnerSelf, and the
    // same value makes object 0 jump on kOwnerOpponent.
    w32(kHoldOwner, slot(1));
    EXPECT_EQ(play(1, kS), 0xA1u);
    EXPECT_EQ(play(0, kS), 0xB1u);
    // A projectile compares its fighter.
    w8(slot(7), 18);
    w8(slot(7) + 84, 1);
    EXPECT_EQ(play(7, kS), 0xA1u);
    w8(slot(7) + 84, 0);
    EXPECT_EQ(play(7, kS), 0xB1u);
    plant_jump(2, kOwnerOpponent);
    EXPECT_EQ(play(0, kS + 2), 0xA1u);
    EXPECT_EQ(play(1, kS + 2), 0xB1u);
    // The type's script.
    testkit::AnimScript(kS).command(kTypeScript).plant(rdram_);
    testkit::AnimScript(kTarget + 0x20).pair(1, 0xD1).plant(rdram_);
    w32(kTypeScriptTable + 4 * kFighterHandler, kTarget + 0x20);
    EXPECT_EQ(play(0, kS), 0xD1u);
}

// --- Sounds ---------------------------------------------------------------------------------

class SoundCommandTest : public JumpCommandTest {
protected:
    void SetUp() override {
        JumpCommandTest::SetUp();
        fakes_.add(kSoundGroupPlay);
        fakes_.add(kSoundRequest);
    }
    // Object `n` runs command `c` with n; the requests seen: (a0, a1, v1) of the group
    // plays or a0 of the single requests.
    void sound(uint32_t n, uint8_t c, uint32_t number) {
        fakes_.clear_calls();
        // The number goes in as two operand bytes, high byte first: 4062 is 0x0FDE and is planted
        // as 0x0F, 0xDE.
        testkit::AnimScript(kS).command(c, {static_cast<uint8_t>(number >> 8), static_cast<uint8_t>(number)}).pair(1, 0xB1).plant(rdram_);
        // t2 as some earlier routine left it: each command sets its own cursor there.
        ctx_.t2 = static_cast<int32_t>(kTarget);
        // A command that stepped from the stale t2 would show 0xA1. The return address is checked
        // as well, because the call to the sound routine must not lose the one the run leaves
        // through.
        EXPECT_EQ(play(n, kS), 0xB1u);
        EXPECT_EQ(ctx_.ra, static_cast<int32_t>(kRunCaller));
    }
    std::vector<std::tuple<int64_t, int64_t, int64_t>> groups() const {
        std::vector<std::tuple<int64_t, int64_t, int64_t>> out;
        for (const auto& c : fakes_.calls_to(kSoundGroupPlay)) out.emplace_back(c.a0, c.a1, c.regs.v1);
        return out;
    }
    std::vector<int64_t> requests() const {
        std::vector<int64_t> out;
        for (const auto& c : fakes_.calls_to(kSoundRequest)) out.push_back(c.a0);
        return out;
    }
    using Group = std::tuple<int64_t, int64_t, int64_t>;
};

TEST_F(SoundCommandTest, GroupsInThePlayersRangeAsVoicesAndOfTheOpponent) {
    w8(slot(1), 4);
    w8(slot(7), 9);
    // a1 is the object's number and v1 its type byte. kGroupVoice puts 1234 in a1; kGroupOther
    // names the other fighter but keeps the caller's type, and kGroupOpponent takes both from the
    // other fighter.
    sound(1, kGroup, 12);
    EXPECT_EQ(groups(), (std::vector<Group>{{12, 1, 4}}));
    sound(0, kGroup, 12);
    EXPECT_EQ(groups(), (std::vector<Group>{{12, 0, kFighterHandler}}));
    // A spawned object: its own range by slot, and no `player_ext` test.
    w8(slot(5) + 132, 1);
    sound(7, kGroup, 12);
    EXPECT_EQ(groups(), (std::vector<Group>{{12, 7, 9}}));
    sound(1, kGroupVoice, 13);
    EXPECT_EQ(groups(), (std::vector<Group>{{13, 1234, 4}}));
    sound(1, kGroupOther, 14);
    EXPECT_EQ(groups(), (std::vector<Group>{{14, 0, 4}}));
    sound(0, kGroupOpponent, 15);
    EXPECT_EQ(groups(), (std::vector<Group>{{15, 1, 4}}));
    sound(1, kGroupOpponent, 15);
    EXPECT_EQ(groups(), (std::vector<Group>{{15, 0, kFighterHandler}}));
    // Passed: a fighter with `player_ext` +132 set, group 154 under the round-over marker.
    w8(ext(1) + 132, 1);
    sound(1, kGroup, 12);
    EXPECT_TRUE(groups().empty());
    w8(ext(1) + 132, 0);
    w16(kRoundEndMarker, 0x3972);
    // With the marker in place 154 is dropped and 153 still plays, which pins the number compared.
    sound(1, kGroup, 154);
    EXPECT_TRUE(groups().empty());
    sound(1, kGroup, 153);
    EXPECT_EQ(groups().size(), 1u);
    // Slot 2 is the first spawned one: neither test applies (its fp - 2 slots is object 0's
    // `player_ext` +132 position).
    w16(slot(2) + kObjAnimSpeed, 256);
    w8(slot(2), 6);
    w8(slot(0) + 132, 1);
    sound(2, kGroup, 154);
    EXPECT_EQ(groups(), (std::vector<Group>{{154, 2, 6}}));
}

TEST_F(SoundCommandTest, SingleSoundsWithTheCoolDownAndThePlayersRange) {
    sound(0, kCooled, 40);
    EXPECT_EQ(requests(), (std::vector<int64_t>{40}));
    // The first request starts a cool-down of 20, and the second, made while it is still running,
    // is dropped.
    EXPECT_EQ(r8(kPushTurnLockout + 1), 20u);
    sound(0, kCooled, 40);
    EXPECT_TRUE(requests().empty());
    // Under the round-over marker 4062 is passed, after the cool-down started.
    w8(kPushTurnLockout + 1, 0);
    w16(kRoundEndMarker, 0x3972);
    sound(0, kCooled, 4062);
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(r8(kPushTurnLockout + 1), 20u);
    sound(0, kSound, 4061);
    EXPECT_EQ(requests(), (std::vector<int64_t>{4061}));
    // Without the marker 4062 is requested like any other.
    w16(kRoundEndMarker, 0);
    sound(0, kSound, 4062);
    EXPECT_EQ(requests(), (std::vector<int64_t>{4062}));
    sound(0, kPlayerSound, 30);
    EXPECT_EQ(requests(), (std::vector<int64_t>{30}));
    // kPlayerSound adds 2000 for object 1 and nothing for object 0; slot 7 gets the same 2030.
    sound(1, kPlayerSound, 30);
    EXPECT_EQ(requests(), (std::vector<int64_t>{2030}));
    sound(7, kPlayerSound, 30);
    EXPECT_EQ(requests(), (std::vector<int64_t>{2030}));
    w8(kLessonKind, 1);
    sound(1, kPlayerSound, 89);
    EXPECT_TRUE(requests().empty());
    // Each term alone: another sound in a lesson, 89 outside one.
    sound(1, kPlayerSound, 88);
    EXPECT_EQ(requests(), (std::vector<int64_t>{2088}));
    w8(kLessonKind, 0);
    sound(0, kPlayerSound, 89);
    EXPECT_EQ(requests(), (std::vector<int64_t>{89}));
}

TEST_F(SoundCommandTest, VoiceThenSoundLocksLaterVoicesOut) {
    // One command makes two requests: 10 goes out first as 4010 and then in the player's range, as
    // 2010 for object 1 and as 10 for object 0. The command also leaves 70 in the lockout byte.
    sound(1, kVoiceSound, 10);
    EXPECT_EQ(requests(), (std::vector<int64_t>{4010, 2010}));
    EXPECT_EQ(r8(kVoiceLockout), 70u);
    // 65 goes out twice without an offset, even for object 1.
    sound(1, kVoiceSound, 65);
    EXPECT_EQ(requests(), (std::vector<int64_t>{65, 65}));
    // The test does not reset the lockout byte before this call, and 4010 is requested again.
    sound(0, kVoiceSound, 10);
    EXPECT_EQ(requests(), (std::vector<int64_t>{4010, 10}));
}

}  // namespace
}  // namespace fight_test
