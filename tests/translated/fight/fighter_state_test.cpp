// A fighter's state change and hit reaction: the records written, compared byte by byte
// with the fields each one sets; the state copies and their conditions, the lesson-mode
// counts, the CPU notice with its chance and value, and the reaction's remap and scan.
#include <gtest/gtest.h>

#include "anim_fixture.h"
#include "translated/fight/collision.h"

namespace fight_test {
namespace {

namespace cr = bmk::translated::collision_ram;

constexpr uint32_t kScript = 0x801CA200u;
constexpr uint32_t kRoundResult = 0x801D8806u;
constexpr uint32_t kLockByte = 0x801D889Eu;
constexpr uint32_t kRingSaved = 0x801D9F79u;
constexpr uint32_t kPlayer1Changes = 0x801D8819u;
constexpr uint32_t kPlayer2Lesson = 0x801D8830u;

// Change and reaction tests share one pattern: put an 8-byte record into its table, select a
// fighter, put the number in a2, run one entry point, then compare RAM and registers.
class FighterStateTest : public AnimTest {
protected:
    // State `s` of the fighters' handler number.
    uint32_t state_entry(uint32_t s, uint32_t group, uint32_t flags = 0x06, uint32_t extra = 0x09) {
        // Records are 8 bytes apart, so state 5 sits at +40. The change copies 0x21 to slot +28
        // and +52, `flags` to the high byte of +44 and `extra` to +184; `group` is the index into
        // the CPU notice tables.
        const uint32_t e = kFighterArray + 8 * s;
        entry(e, kScript, 0x21, group, flags, extra);
        return e;
    }
    void change(uint32_t n, uint32_t s) {
        select(n);
        ctx_.a2 = s;
        run(kFighterSetStateInner);
    }
    // `at` picks the entry point, so a test can also enter behind the remap.
    void react(uint32_t n, uint32_t reaction, uint32_t at = kFighterStartReaction) {
        select(n);
        ctx_.a2 = reaction;
        run(at);
    }
};

TEST_F(FighterStateTest, StateChangeWritesItsFieldsAndNothingElse) {
    const uint32_t e = state_entry(5, 0);
    RamModel m = scribble_fighters();
    w16(cr::kCollisionCountdown, 0xABCD);
    w8(kLockByte, 0);
    w16(ext(0) + 14, 0x0100);  // busy: +126 becomes 0xFF
    // The model is taken again because the busy value at ext +14 was written after the scribble;
    // the older copy would differ from RAM there.
    m = fighters_now();
    const uint32_t o = slot(0), x = ext(0);
    m.set8(x + 128, 5);
    m.set8(o + 30, 5);
    m.set8(x + 162, 5);
    // Byte +36 is read from the model, so +159 is expected to take the facing byte as it stood
    // before the change.
    m.set8(x + 159, m.at(o + 36));
    m.set8(x + 126, 0xFF);
    m.set8(o + 184, 0x09);
    // The mask drops the high byte and bit 1 and keeps the other low bits: 0xABCF would become
    // 0x00CD.
    m.set16(o + 46, (m.at(o + 46) << 8 | m.at(o + 47)) & 0x00FD);
    m.set8(ext(1) + 20, 0);
    m.set8(o + 28, 0x21);
    m.set16(o + 52, 0x21);
    m.set32(o + 32, kScript);
    m.set16(o + 44, 0x0600);
    // The width of each clear matters: the neighbouring bytes hold scribbled values, so a store
    // that is too wide or too narrow shows up in the comparison.
    for (uint32_t a : {o + 69, o + 139, o + 148, o + 170, o + 185, o + 186, o + 204, x + 2, x + 59, x + 68, x + 147})
        m.set8(a, 0);
    for (uint32_t a : {o + 20, o + 168, x + 16, x + 166}) m.set16(a, 0);
    for (uint32_t a : {o + 24, o + 56, o + 80, o + 96, o + 136, o + 176, x + 36, x + 48, x + 64, x + 72, x + 76, x + 96})
        m.set32(a, 0);

    change(0, 5);
    // Both fighters are compared whole, so a write that the model does not list fails as surely as
    // a missing one.
    EXPECT_EQ(fighters_now().b, m.b);
    EXPECT_EQ(r16(cr::kCollisionCountdown), 0u);
    EXPECT_EQ(ctx_.a1, static_cast<int32_t>(e));
    EXPECT_EQ(ctx_.a2, 0x0600);
}

TEST_F(FighterStateTest, StateCopiesFollowTheStateAndTheTwoSwitches) {
    struct Case {
        uint32_t state, lock, saved;
        bool countdown_cleared, copy, second_copy;
    };
    // State 11 leaves the countdown and both copies alone, although both switch bytes are 0; only
    // ext +128 takes its number. The two rows for state 5 sit on either side of the limits, 108
    // against 109 and 0x7F against 0x80.
    const Case cases[] = {
        {11, 0, 0, false, false, false},
        {5, 108, 0x7F, true, true, true},
        {5, 109, 0x80, false, true, false},
    };
    state_entry(5, 0);
    state_entry(11, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " lock " << c.lock);
        w16(cr::kCollisionCountdown, 0x1234);
        w8(kLockByte, c.lock);
        w8(kRingSaved, c.saved);
        // 0xEE is neither of the states used, so a byte that was not written can be told from a
        // copied state.
        w8(slot(0) + 30, 0xEE);
        w8(ext(0) + 162, 0xEE);
        change(0, c.state);
        EXPECT_EQ(r8(ext(0) + 128), c.state);
        EXPECT_EQ(r16(cr::kCollisionCountdown), c.countdown_cleared ? 0u : 0x1234u);
        EXPECT_EQ(r8(slot(0) + 30), c.copy ? c.state : 0xEEu);
        EXPECT_EQ(r8(ext(0) + 162), c.second_copy ? c.state : 0xEEu);
    }
}

TEST_F(FighterStateTest, LessonModeBookkeepingFollowsGpAndTheReferenceState) {
    struct Case {
        uint32_t flags, gp, reference;
        uint32_t changes, lesson;  // 0x801D8819 and 0x801D8830 after
        bool hint_moved;
    };
    // Player 1's count moves with kind 1 and gp 0, and kind 14 with gp 1 is stored as the lesson
    // number. The hint moves in all three of the first rows, even where neither counter changes,
    // but not for the reference state or kind 0.
    const Case cases[] = {
        {1, 0, 9, 0x00, 0, true},  // 0xFF wraps to 0
        {14, 1, 9, 0xFF, 14, true},
        {1, 1, 9, 0xFF, 0, true},
        {1, 0, 5, 0xFF, 0, false},  // the reference state itself
        {0, 0, 9, 0xFF, 0, false},
    };
    state_entry(5, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " gp " << c.gp << " ref " << c.reference);
        w8(kLessonKind, c.flags);
        w8(kRefStateTable + kFighterHandler, c.reference);
        w8(kPlayer1Changes, 0xFF);
        w8(kPlayer2Lesson, 0);
        // The two hint bytes differ so that the move can be seen: the high byte 0x3C goes to the
        // low one and leaves 0 behind, giving 0x003C.
        w16(ext(c.gp) + 148, 0x3C2D);
        change(c.gp, 5);
        EXPECT_EQ(r8(kPlayer1Changes), c.changes);
        EXPECT_EQ(r8(kPlayer2Lesson), c.lesson);
        EXPECT_EQ(r16(ext(c.gp) + 148), c.hint_moved ? 0x003Cu : 0x3C2Du);
    }
}

TEST_F(FighterStateTest, NoticeIsSkippedWithoutARandomDraw) {
    // A draw of 0 is reached by any chance, so if a skipped case did get as far as the draw, the
    // notice would be given and seen.
    fake_random({0});
    state_entry(5, 0);
    state_entry(6, 40);
    state_entry(7, 12);
    for (uint32_t g = 0; g < 64; ++g) w8(kCpuNoticeChance + g, 0x80);
    // Each run has one reason to skip: group 0, group 40, and a round result of 1 with group 12,
    // which does get a notice in the next test.
    const uint32_t runs[][2] = {{5, 0}, {6, 0}, {7, 1}};  // state, round result
    for (const auto& r : runs) {
        w8(kRoundResult, r[1]);
        change(0, r[0]);
    }
    EXPECT_EQ(fakes_.count(kGameRandomAt), 0u);
    // A skipped notice does not raise the chances either.
    EXPECT_EQ(bytes(kCpuNoticeChance, 64), std::vector<uint8_t>(64, 0x80));
    EXPECT_EQ(r8(slot(1) + 214), 0u);
}

TEST_F(FighterStateTest, NoticeGoesToTheOpponentOfGpWhenTheChanceReachesTheDraw) {
    // Tie: the notice is given; one below: it is not. The chance grows either way.
    state_entry(5, 12);
    // Only the low byte of the random value, 0x34, is compared with the chance.
    fake_random({0x12345634});
    struct Case {
        uint32_t chance;
        bool given;
        uint32_t grown;
    };
    for (const Case& c : {Case{0x34, true, 0x48}, Case{0x33, false, 0x47}}) {
        SCOPED_TRACE(c.chance);
        w8(kCpuNoticeChance + 12, c.chance);
        w8(kCpuNoticeValue + 12, 64);
        // One 16-bit store clears both the group at +214 and the value at +215, so the second case
        // cannot pass on what the first one left.
        w16(slot(1) + 214, 0);
        ctx_.sp = static_cast<int32_t>(kStack);
        ctx_.t1 = 0x7777;
        change(0, 5);
        EXPECT_EQ(r8(slot(1) + 214), c.given ? 12u : 0u);
        // The opponent gets the value as it was before the decrease: 64 is handed over while the
        // table drops to 59. Without a notice the table keeps 64.
        EXPECT_EQ(r8(slot(1) + 215), c.given ? 64u : 0u);
        EXPECT_EQ(r8(kCpuNoticeValue + 12), c.given ? 59u : 64u);
        EXPECT_EQ(r8(kCpuNoticeChance + 12), c.grown);
        // ra and t1 went through an 8-byte frame of their own.
        EXPECT_EQ(ctx_.sp, static_cast<int32_t>(kStack));
        EXPECT_EQ(ctx_.t1, 0x7777);
        // The frame starts at kStack - 8, with ra in its first word and t1 in the second. The
        // words stay below the restored stack pointer, which lets the test read them afterwards.
        EXPECT_EQ(r32(kStack - 4), 0x7777u);
        EXPECT_EQ(r32(kStack - 8), 0x80011850u);
        EXPECT_EQ(ctx_.ra, static_cast<int32_t>(0x80011850u));
    }
}

TEST_F(FighterStateTest, NoticeChanceGrowsAndValueShrinks) {
    state_entry(5, 3);
    fake_random({0xFF});  // only a chance of 255 gives the notice
    // 252 grows to 256 exactly: held at 255.
    const uint32_t growth[][2] = {{0, 20},    {128, 148}, {129, 148}, {144, 162}, {248, 253},
                                  {250, 254}, {252, 255}, {254, 255}, {255, 255}};
    for (const auto& g : growth) {
        w8(kCpuNoticeChance + 3, g[0]);
        change(0, 5);
        EXPECT_EQ(r8(kCpuNoticeChance + 3), g[1]) << "from " << g[0];
    }
    fake_random({0});  // every chance gives the notice
    // Small values lose an eighth, rounded down: 28 loses 3, 8 loses 1, and 7 loses nothing, so
    // the value stops falling there. 64 loses 5, not 8.
    const uint32_t decrease[][2] = {{64, 59}, {28, 25}, {8, 7}, {7, 7}, {0, 0}};
    for (const auto& d : decrease) {
        w8(kCpuNoticeValue + 3, d[0]);
        change(0, 5);
        EXPECT_EQ(r8(kCpuNoticeValue + 3), d[1]) << "from " << d[0];
        EXPECT_EQ(r8(slot(1) + 215), d[0]);
    }
}

TEST_F(FighterStateTest, OpponentFollowsFpForTheClearAndGpForTheNotice) {
    // fp = player 2's slot with gp = 0.
    state_entry(5, 12);
    fake_random({0});
    w8(kCpuNoticeChance + 12, 0xFF);
    w8(ext(0) + 20, 0xAA);
    w8(ext(1) + 20, 0xAA);
    select(1);
    // This must follow select, which sets gp as well. The helper change() cannot be used here,
    // since it would select again and bring fp and gp back in line.
    ctx_.gp = 0;
    ctx_.a2 = 5;
    run(kFighterSetStateInner);
    EXPECT_EQ(r8(ext(0) + 20), 0u);     // step 9: the other fighter of fp
    EXPECT_EQ(r8(ext(1) + 20), 0xAAu);
    EXPECT_EQ(r8(slot(1) + 214), 12u);  // the notice: 0x801D35C0 - 256 x gp
    EXPECT_EQ(r8(slot(0) + 214), 0u);
}

TEST_F(FighterStateTest, SetStateBringsTheFighterToTheFrontFirst) {
    state_entry(5, 0);
    select(1);
    ctx_.a2 = 5;
    ctx_.ra = 0x801B2200;
    run(kFighterSetState);
    EXPECT_EQ(r8(kDrawOrderList), 1u);
    EXPECT_EQ(r8(kDrawOrderList + 1), 0u);
    // The caller's return address is kept in t3 while the draw order is changed, and is back in ra
    // at the end.
    EXPECT_EQ(ctx_.t3, 0x801B2200);
    EXPECT_EQ(ctx_.ra, 0x801B2200);
    EXPECT_EQ(r8(ext(1) + 128), 5u);
}

TEST_F(FighterStateTest, ReactionWritesItsFieldsAndNothingElse) {
    const uint32_t e = kReactionArray + 8 * 4;
    entry(e, kScript, 0x61, 0x62, 0x07, 0x01);
    // The two commands fill the first 8 bytes with words that begin with 0, so the duration scan
    // passes them and stops at the pair's 3.
    testkit::AnimScript(kScript).command(6, {1, 2}).command(1, {3, 4}).pair(3, 9).plant(rdram_);
    RamModel m = scribble_fighters();
    w8(slot(0) + 168, 0x80);  // bit 0x40 clear
    w8(kFightByte9DF8, 100);
    m = fighters_now();
    const uint32_t o = slot(0), x = ext(0);
    m.set32(o + 32, kScript);
    m.set16(o + 52, 0x62);
    m.set16(o + 20, 3);  // the duration found at +8
    m.set8(o + 29, 0);
    m.set8(o + 30, 0);
    m.set8(x + 128, 0);
    m.set8(o + 28, 0x61);
    m.set16(x + 168, 7680);
    m.set16(o + 44, 0x0700);
    m.set8(slot(1) + 29, 0);
    m.set8(slot(1) + 30, 0);
    // Only two bytes are cleared here; +138 and +139 keep their values, whereas a state change
    // clears four bytes from +136.
    m.set16(o + 136, 0);
    m.set16(o + 168, 0);
    m.set32(o + 80, 0);
    // Bits 6 and 7 are set and the low six are kept, so 0x15 would become 0xD5. The clears of +148
    // to +150 below must stop short of this byte.
    m.set8(o + 151, m.at(o + 151) | 0xC0);
    const uint32_t fade = m.at(o + 151);
    for (uint32_t a : {o + 150, o + 186, o + 192, o + 204, o + 69, x + 2, x + 11, x + 104, x + 147, x + 152})
        m.set8(a, 0);
    for (uint32_t a : {o + 148, o + 46, o + 184, x + 16, x + 18, x + 30, x + 68, x + 166}) m.set16(a, 0);
    for (uint32_t a : {o + 24, o + 96, x + 48, o + 176, x + 64, o + 92, x + 36, x + 56, x + 72, x + 76, x + 96})
        m.set32(a, 0);

    react(0, 4);
    EXPECT_EQ(fighters_now().b, m.b);
    EXPECT_EQ(r8(kFightByte9DF8), 0u);
    EXPECT_EQ(ctx_.a1, static_cast<int32_t>(e));
    EXPECT_EQ(ctx_.t0, 32);
    EXPECT_EQ(ctx_.at, 255);
    EXPECT_EQ(ctx_.t6, 3);
    EXPECT_EQ(ctx_.a2, static_cast<int32_t>(fade));
}

TEST_F(FighterStateTest, ReactionThatKeepsTheFrameFields) {
    // Entry +5 = 255, +7 = 0, bit 0x40 of +168 set.
    const uint32_t e = kReactionArray + 8 * 2;
    entry(e, kScript, 0x61, 255, 0x01, 0);
    RamModel m = scribble_fighters();
    w8(slot(0) + 168, 0x40);
    m = fighters_now();
    // Slot +20, +28, +29, +30, +52 and +80, the word at +168, ext +128 and the opponent's +29 and
    // +30 are left out of this model on purpose: they must keep their scribbled values.
    const uint32_t o = slot(0), x = ext(0);
    m.set32(o + 32, kScript);
    m.set16(x + 168, 7680);
    m.set16(o + 44, 0x0100);
    m.set16(o + 136, 0);
    m.set8(o + 151, m.at(o + 151) | 0xC0);
    for (uint32_t a : {o + 150, o + 186, o + 192, o + 204, o + 69, x + 2, x + 11, x + 104, x + 147, x + 152})
        m.set8(a, 0);
    for (uint32_t a : {o + 148, o + 46, o + 184, x + 16, x + 18, x + 30, x + 68, x + 166}) m.set16(a, 0);
    for (uint32_t a : {o + 24, o + 96, x + 48, o + 176, x + 64, o + 92, x + 36, x + 56, x + 72, x + 76, x + 96})
        m.set32(a, 0);

    react(0, 2);
    EXPECT_EQ(fighters_now().b, m.b);
    EXPECT_EQ(ctx_.t6, 255);
}

TEST_F(FighterStateTest, RemapAppliesAtTheMainEntryOnly) {
    // The 255 at +5 keeps these reactions from scanning for a duration, so no script has to be
    // planted for them.
    for (uint32_t n = 0; n <= 16; ++n) entry(kReactionArray + 8 * n, kScript, n, 255, 0, 0);
    w8(kReactionRemap, 1);
    for (uint32_t n = 0; n <= 14; ++n) {
        // Multiples of 3 up to 12 move two entries on: 3 becomes 5 and 12 becomes 14, while 13 and
        // 14 stay as they are.
        const bool remapped = n <= 12 && n % 3 == 0;
        react(0, n);
        EXPECT_EQ(ctx_.a1, static_cast<int32_t>(kReactionArray + 8 * (remapped ? n + 2 : n))) << n;
        react(0, n, kFighterStartReactionInner);
        EXPECT_EQ(ctx_.a1, static_cast<int32_t>(kReactionArray + 8 * n)) << n;
    }
    w8(kReactionRemap, 0);
    react(0, 3);
    EXPECT_EQ(ctx_.a1, static_cast<int32_t>(kReactionArray + 8 * 3));
}

using FighterStateDeathTest = FighterStateTest;

TEST_F(FighterStateDeathTest, ReactionScriptWithoutAFramePairStops) {
    // An all-zero script: the scan never meets a duration.
    entry(kReactionArray, kScript, 1, 0, 0, 0);
    // The call runs in a child process, so the exit ends that process and not the test program.
    EXPECT_EXIT(react(0, 0), testing::ExitedWithCode(1), "reaction script at 801CA200.*no frame pair");
}

// The scan takes the first nonzero byte at 4-byte steps: found three words on, and at the
// last of the 4096 words it may read; one word further it stops.
TEST_F(FighterStateDeathTest, ReactionDurationScanReadsUpTo4096Words) {
    entry(kReactionArray, kScript, 1, 0, 0, 0);
    w8(kScript + 12, 6);
    react(0, 0);
    EXPECT_EQ(ctx_.t6, 6);
    EXPECT_EQ(r16(slot(0) + 20), 6u);
    // The earlier byte has to go first, or the scan would stop at +12 again and never reach the
    // last word.
    w8(kScript + 12, 0);
    w8(kScript + 4 * 4095, 7);
    react(0, 0);
    EXPECT_EQ(ctx_.t6, 7);
    w8(kScript + 4 * 4095, 0);
    // Word 4096 counts from 0 and is the 4097th, at byte 16384, just past the range.
    w8(kScript + 4 * 4096, 7);
    EXPECT_EXIT(react(0, 0), testing::ExitedWithCode(1), "no frame pair within 4096 words");
}

}  // namespace
}  // namespace fight_test
