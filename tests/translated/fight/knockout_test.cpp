// The end of a round: the knock-out voice, the round-end check with its wait, result,
// difficulty bookkeeping and perfect (ending the fight frame with a landing pad and
// without), the knock-out command through the real dispatch, the opponent reset and the
// reaction pick.
#include <gtest/gtest.h>

#include <vector>

#include "anim_fixture.h"
#include "translated/hooks/game_hooks.h"
#include "translated/mainloop/mainloop_ram.h"

namespace fight_test {
namespace {

namespace hooks = bmk::translated::hooks;
using bmk::translated::mainloop::kFightMusicTrack;
using bmk::translated::mainloop::kFightRunState;
using bmk::translated::mainloop::kSoundRequestCount;
using bmk::translated::mainloop::kSoundRequestQueue;

constexpr uint32_t kS = kScripts;
constexpr uint32_t kVoiceRequest = 0x801BD938u;
constexpr uint32_t kRoundEndWaitAt = 0x801BD9ECu;
constexpr uint32_t kRoundEndCheckAt = 0x801BDA58u;
constexpr uint32_t kFrameAbortAt = 0x801BDC30u;
constexpr uint32_t kOpponentResetAt = 0x801BDC84u;
constexpr uint32_t kPickReaction = 0x801BDDD4u;
constexpr uint32_t kSoundGroupPlay = 0x801B277Cu;
constexpr uint32_t kSoundRequest = 0x801B2818u;
constexpr uint32_t kFightFrameAt = 0x801AE460u;
constexpr uint32_t kClearMoveGlobals = 0x801B03B8u;
constexpr uint32_t kClearMotionFields = 0x801B03ECu;
constexpr uint32_t kClearFlags = 0x801B0414u;
// Each player's info entry is four bytes with the CPU flag in its last one, so player 1's is at +3
// and player 2's at +7.
constexpr uint32_t kCpuFlagP1 = kFightPlayerInfo + 3, kCpuFlagP2 = kFightPlayerInfo + 7;
// Indexes into the animation command table, which holds one word per command;
// `KnockoutTest::SetUp` installs the handlers at 4 * 69 and 4 * 70.
constexpr uint8_t kKnockoutCommand = 69, kOpponentResetCommand = 70;

// Reads at most ten queue words, so a bad count cannot run the loop far past the queue. Reading
// does not empty the queue: a test that makes several requests has to zero `kSoundRequestCount`
// itself between them.
std::vector<uint32_t> queued(const uint8_t* rdram) {
    std::vector<uint32_t> out;
    const uint32_t n = dedara::lwu(rdram, static_cast<int32_t>(kSoundRequestCount));
    for (uint32_t i = 0; i < n && i < 10; ++i) out.push_back(dedara::lwu(rdram, static_cast<int32_t>(kSoundRequestQueue + 4 * i)));
    return out;
}

// Shared base for the round-end tests. `voice` passes the voice number in a0 and the losing
// fighter's slot in gp; the recorded end byte is 8 plus that slot, so 8 means slot 0 lost and 9
// means slot 1 lost.
class RoundEndCheckTest : public AnimTest {
protected:
    void voice(uint32_t a0, uint32_t gp) {
        ctx_.a0 = a0;
        ctx_.gp = gp;
        run(kVoiceRequest);
    }
};

TEST_F(RoundEndCheckTest, VoiceRecordsTheRoundEndOnce) {
    w8(kRoundEndTune, 0x21);
    // ra and v1 get recognisable values because the routine has to hand both back unchanged,
    // although it calls the sound code on the way.
    ctx_.ra = static_cast<int32_t>(0x801BD70Cu);
    ctx_.v1 = 0x1234;
    voice(5, 1);
    // Voice 5 for slot 1 is queued as 4000 + 5.
    EXPECT_EQ(queued(rdram_), (std::vector<uint32_t>{4005}));
    EXPECT_EQ(r8(kVoiceLockout), 60u);
    EXPECT_EQ(r8(kFightMusicTrack), 0x21u);
    EXPECT_EQ(r8(kRoundEndByte), 9u);
    EXPECT_EQ(r8(kRoundEndCountdown), 255u);
    EXPECT_EQ(ctx_.ra, static_cast<int32_t>(0x801BD70Cu));
    EXPECT_EQ(ctx_.v1, 0x1234);
    EXPECT_EQ(ctx_.sp, static_cast<int32_t>(kStack));
    // A second request in the round changes nothing at all.
    w8(kRoundEndCountdown, 77);
    // The tune, lockout and countdown now differ from what the first request left, and the next
    // call uses another voice and slot. Any write by the second request would therefore show, for
    // example 0x22 as the music track or 8 as the end byte.
    w8(kRoundEndTune, 0x22);
    w8(kVoiceLockout, 3);
    voice(7, 0);
    EXPECT_EQ(queued(rdram_), (std::vector<uint32_t>{4005}));
    EXPECT_EQ(r8(kRoundEndByte), 9u);
    EXPECT_EQ(r8(kRoundEndCountdown), 77u);
    EXPECT_EQ(r8(kVoiceLockout), 3u);
    EXPECT_EQ(r8(kFightMusicTrack), 0x21u);
}

// Recording the end does not depend on the sound. Voice number 0 and a set special state value
// each suppress the queue entry and leave the lockout at 3, yet the end byte and the music track
// are still written.
TEST_F(RoundEndCheckTest, RoundEndIsRecordedWithoutAVoice) {
    struct Case {
        uint32_t a0, special, sequence;
        bool sound;
        uint32_t countdown;
    };
    // The countdown follows the sequence count rather than the sound: the rows with sequence 0 get
    // 255, while the row with sequence 3 keeps the planted 40.
    const Case cases[] = {{0, 0, 0, false, 255}, {5, 1, 0, false, 255}, {5, 0, 3, true, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "a0 " << c.a0 << " special " << c.special << " sequence " << c.sequence);
        // A nonzero end byte turns the request into a no-op, as the test above shows, so it has to
        // be cleared before each row.
        w8(kRoundEndByte, 0);
        w32(kSoundRequestCount, 0);
        w8(kVoiceLockout, 3);
        w8(kRoundEndCountdown, 40);
        w16(kSpecialStateValue, c.special);
        w16(kSequenceCount, c.sequence);
        // Gives each row its own tune, 0x30, 0x36 and 0x35, so a track left by an earlier row
        // cannot pass.
        w8(kRoundEndTune, 0x30 + c.a0 + c.special);
        w8(kFightMusicTrack, 0);
        voice(c.a0, 0);
        EXPECT_EQ(r8(kFightMusicTrack), 0x30 + c.a0 + c.special);
        EXPECT_EQ(queued(rdram_).size(), c.sound ? 1u : 0u);
        EXPECT_EQ(r8(kVoiceLockout), c.sound ? 60u : 3u);
        EXPECT_EQ(r8(kRoundEndByte), 8u);
        EXPECT_EQ(r8(kRoundEndCountdown), c.countdown);
    }
}

// Two checks in a row on the same memory. The first finds no marker, so it starts the wait and
// sets the marker; the second finds the marker and settles the round.
TEST_F(RoundEndCheckTest, CheckAfterAStageFinishStartsTheRoundOverWait) {
    fakes_.add(kSoundGroupPlay);
    fakes_.add(kFightFrameEarlyExit);
    w8(kFinishFlag, 1);
    w8(kFinishSlot, 1);
    w8(slot(1), 7);
    // All ones, so the zero expected below proves that the wait wrote the word.
    w32(kRoundEndFrames, 0xFFFFFFFFu);
    ctx_.a1 = 0x55;  // the sound's a1 is the wait's own 0
    run(kRoundEndCheckAt);
    EXPECT_EQ(r8(kVoiceLockout), 130u);
    // The marker is the halfword 0x3972 at this address, the upper half of the big-endian word.
    // The landing-pad test below plants just that halfword.
    EXPECT_EQ(r32(kRoundEndMarker), 0x39720000u);
    EXPECT_EQ(r8(kRoundEndCountdown), 250u);
    EXPECT_EQ(r32(kRoundEndFrames), 0u);
    const auto sounds = fakes_.calls_to(kSoundGroupPlay);
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].a0, 170);
    EXPECT_EQ(sounds[0].a1, 0);
    // v1 holds the handler number 7 and fp the record of slot 1, which shows that the fighter was
    // taken from `kFinishSlot`.
    EXPECT_EQ(sounds[0].regs.v1, 7);
    EXPECT_EQ(sounds[0].regs.fp, static_cast<int32_t>(slot(1)));
    EXPECT_EQ(sounds[0].regs.s2, 256);
    EXPECT_EQ(fakes_.count(kFightFrameEarlyExit), 1u);
    EXPECT_EQ(r8(kFightEndCountdown), 0u);  // not settled
    // With the marker set the round is settled instead.
    fakes_.clear_calls();
    // `clear_calls` drops the call log but not memory, so this run still sees the marker the first
    // one left.
    run(kRoundEndCheckAt);
    EXPECT_EQ(fakes_.count(kSoundGroupPlay), 0u);
    EXPECT_EQ(r8(kFightEndCountdown), 90u);
    EXPECT_EQ(fakes_.count(kFightFrameEarlyExit), 1u);
}

// The end byte gives the result, 9 for result 1 and 8 for result 2, unless the decision byte is 2,
// which gives result 0. The bias and loss count move when one side is a computer; with two humans
// both stay as they were.
TEST_F(RoundEndCheckTest, SettlingBooksTheResultAndTheDifficultyOffset) {
    fakes_.add(kSoundRequest);
    fakes_.add(kFightFrameEarlyExit);
    struct Case {
        const char* what;
        uint32_t end, decision, p1_cpu, p2_cpu, progress;
        int32_t before, after;
        uint32_t result, losses;
    };
    // A beaten computer raises the bias, 3 to 9. A winning one lowers it and adds a loss, with the
    // size depending on progress: from 3 it goes to 1 at progress 9 but to -2 at progress 8. In
    // the result 0 row, end byte 9 would name slot 0 the winner, yet the computer there is booked
    // as beaten and no loss is added.
    const Case cases[] = {
        {"human beats computer", 9, 0, 0, 1, 0, 3, 9, 1, 0},
        {"human beats computer from below", 9, 0, 0, 1, 0, -10, 0, 1, 0},
        {"computer wins late", 8, 0, 0, 1, 9, 3, 1, 2, 1},
        {"computer wins early", 8, 0, 0, 1, 8, 7, 0, 2, 1},
        {"computer wins early from 3", 8, 0, 0, 1, 8, 3, -2, 2, 1},
        {"computer wins early from -2", 8, 0, 0, 1, 0, -2, -7, 2, 1},
        {"two humans", 9, 0, 0, 0, 0, 3, 3, 1, 0},
        {"result 0 books player 1 as the loser", 9, 2, 1, 0, 0, 3, 9, 0, 0},
        {"computer in slot 0 loses", 8, 0, 1, 0, 0, 3, 9, 2, 0},
        {"computer in slot 0 wins", 9, 0, 1, 0, 9, 3, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w8(kRoundEndByte, c.end);
        w8(kDecisionResult, c.decision);
        w8(kCpuFlagP1, c.p1_cpu);
        w8(kCpuFlagP2, c.p2_cpu);
        w8(kOpponentIndex, c.progress);
        // The bias is a signed byte. The cast and the byte store keep the low eight bits, so -10
        // is stored as 0xF6, and `r8s` below reads the outcome back with its sign.
        w8(kCpuLevelBias, static_cast<uint32_t>(c.before));
        w8(kLossesToComputer, 4);
        // Result 0 is a valid outcome, so the word starts at all ones to tell a written 0 from an
        // untouched word.
        w32(kFightWinnerWord, 0xFFFFFFFFu);
        run(kRoundEndCheckAt);
        EXPECT_EQ(r32(kFightWinnerWord), c.result);
        EXPECT_EQ(r8s(kCpuLevelBias), c.after);
        EXPECT_EQ(r8(kLossesToComputer), 4 + c.losses);
        EXPECT_EQ(r8(kFightEndCountdown), 90u);
    }
}

// End byte 9 makes slot 1, the computer, the loser. Its handler number 12 selects the handler
// record that receives the finish script byte.
TEST_F(RoundEndCheckTest, ComputersDefeatFillsTheRecordBytes) {
    fakes_.add(kFightFrameEarlyExit);
    const uint32_t arena = 5;
    w8(kStageByte, arena);
    // The stage byte is used as a plain byte offset: stage 5 reads bytes 5 and 6 of the table. The
    // first, 3, is the index of the arena record, and the second, 7, is the event count that
    // record asks for.
    w8(kArenaPairTable + arena, 3);
    w8(kArenaPairTable + arena + 1, 7);
    w8(kFinishScriptByte, 0x42);
    w8(slot(1), 12);  // the loser's handler number
    w8(kRoundEndByte, 9);
    w8(kCpuFlagP2, 1);
    // A counter of 7 reaches the table's 7 and records 1; a counter of 6 records 0. The planted
    // 0x55 is neither, so the 0 is also a real write.
    for (const auto& [counter, record] : {std::pair{7u, 1u}, std::pair{6u, 0u}}) {
        w8(kPropEventCounter, counter);
        w8(kArenaRecords + 3, 0x55);
        run(kRoundEndCheckAt);
        EXPECT_EQ(r8(kArenaRecords + 3), record);
        EXPECT_EQ(r8(kHandlerRecords + 12), 0x42u);
    }
    // Record index 0 writes no record byte.
    w8(kArenaPairTable + arena, 0);
    w8(kArenaRecords, 0x55);
    run(kRoundEndCheckAt);
    EXPECT_EQ(r8(kArenaRecords), 0x55u);
}

// A perfect is a sound request plus the flag. The winner's slot selects the sound, 2381 for slot 0
// and 381 for slot 1.
TEST_F(RoundEndCheckTest, PerfectNeedsTheClockAHumanWinnerOnItsFirstBarAtFullHealth) {
    fakes_.add(kSoundRequest);
    fakes_.add(kFightFrameEarlyExit);
    struct Case {
        uint32_t end, decision, clock, cpu, bar, health;
        int32_t sound;  // -1: none
        uint32_t winner;
    };
    // Rows without a sound differ from a passing row in one condition each: clock 0, a computer
    // winner, a winner on its second bar, or health 0x77FF, one point below the full 0x7800.
    const Case cases[] = {
        {9, 0, 1, 0, 0, 0x7800, 2381, 0}, {8, 0, 1, 0, 0, 0x7800, 381, 1}, {8, 0, 0, 0, 0, 0x7800, -1, 1},
        {9, 0, 1, 1, 0, 0x7800, -1, 0},   {9, 0, 1, 0, 1, 0x7800, -1, 0},  {9, 0, 1, 0, 0, 0x77FF, -1, 0},
        // Result 0: the winner still comes from the recorded fighter.
        {9, 2, 1, 0, 0, 0x7800, 2381, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "end " << c.end << " clock " << c.clock << " cpu " << c.cpu << " bar "
                                        << c.bar << " health " << c.health);
        fakes_.clear_calls();
        w8(kPerfectFlag, 0);
        w8(kRoundEndByte, c.end);
        w8(kDecisionResult, c.decision);
        w32(kFightClock, c.clock);
        // The loser gets values that would pass on its own (human, first bar, full health), so a
        // row fails through the winner's bytes alone. A routine that looked at the wrong slot
        // would report a perfect in those rows.
        for (uint32_t n : {0u, 1u}) {
            w8(slot(n) + 3, n == c.winner ? c.cpu : 0);
            w8(slot(n) + 143, n == c.winner ? c.bar : 0);
            w16(slot(n) + kObjHealth, n == c.winner ? c.health : 0x7800);
        }
        run(kRoundEndCheckAt);
        const auto sounds = fakes_.calls_to(kSoundRequest);
        if (c.sound < 0) {
            EXPECT_TRUE(sounds.empty());
            EXPECT_EQ(r8(kPerfectFlag), 0u);
        } else {
            ASSERT_EQ(sounds.size(), 1u);
            EXPECT_EQ(sounds[0].a0, c.sound);
            EXPECT_EQ(r8(kPerfectFlag), 1u);
        }
    }
}

// A fight frame (in place of the real one) whose body runs `routine`; `g_after` records
// whether the body went on behind it.
bool g_after = false;
uint32_t g_routine = 0;

// Each routine ends the frame from inside the frame's body. With the landing pad set by
// `run_fight_frame`, control goes back to that call and the rest of the body is skipped; when the
// routines are run directly, they return to their caller.
TEST_F(RoundEndCheckTest, CheckWaitAndAbortEndTheFightFrameAtItsLandingPad) {
    // The early exit restores the frame's registers from the fight frame's record.
    w32(kFightFrameSp, 0x80380000u);
    // The test's own `run_fight_frame` call reaches this fake, which asks the hook again as the
    // body does at its start. An answer of 1 means the frame has been dealt with; any other answer
    // lets the body run the routine under test.
    fakes_.add(kFightFrameAt, [](uint8_t* rdram, DedaraContext* ctx) {
        if (hooks::run_fight_frame(rdram, ctx) == 1) return;
        dedara::get_function(g_routine)(rdram, ctx);
        // Reached if the routine returns normally, which is what the landing pad has to prevent.
        g_after = true;
    });
    fakes_.add(kSoundGroupPlay);
    for (uint32_t routine : {kRoundEndCheckAt, kRoundEndWaitAt, kFrameAbortAt}) {
        SCOPED_TRACE(testing::Message() << std::hex << routine);
        g_routine = routine;
        g_after = false;
        w8(kFightRunState, 1);
        w8(kFightEndCountdown, 0);
        // With the marker in place the check settles the round, which is why it is expected to
        // leave 90 in the countdown.
        w16(kRoundEndMarker, 0x3972);
        EXPECT_EQ(hooks::run_fight_frame(rdram_, &ctx_), 1);
        EXPECT_FALSE(g_after);
        if (routine == kFrameAbortAt) { EXPECT_EQ(r8(kFightRunState), 0u); }
        if (routine == kRoundEndCheckAt) { EXPECT_EQ(r8(kFightEndCountdown), 90u); }
    }
    // Without a landing pad the exit returns and so do they.
    for (uint32_t routine : {kRoundEndCheckAt, kFrameAbortAt}) {
        // Planted again for each routine, so neither run depends on what the previous exit left in
        // the record.
        w32(kFightFrameSp, 0x80380000u);
        w8(kFightRunState, 1);
        run(routine);
        if (routine == kFrameAbortAt) { EXPECT_EQ(r8(kFightRunState), 0u); }
    }
}

// --- The knock-out command ------------------------------------------------------------------

class KnockoutTest : public RoundEndCheckTest {
protected:
    // Installs the real handlers for both commands and a script with a recognisable frame on each
    // side of the knock-out command. Slot 1 starts at full health; a test that needs fighter 0
    // alive sets its health itself.
    void SetUp() override {
        RoundEndCheckTest::SetUp();
        w32(kAnimCommandTable + 4 * kKnockoutCommand, 0x801BD6A0u);
        w32(kAnimCommandTable + 4 * kOpponentResetCommand, 0x801BDC5Cu);
        testkit::AnimScript(kS).pair(1, 0xA1).command(kKnockoutCommand).pair(1, 0xB1).plant(rdram_);
        w16(slot(1) + kObjHealth, 0x7800);
    }
    // Fighter 0 meets the command; the frame shown tells the way on: 0xB1 on, 0xA1 the
    // pair before again, 0 held.
    uint32_t meet() {
        // Zero is the frame of neither pair, so finding it afterwards means that the command held
        // and showed nothing new.
        w8(slot(0) + kObjFrame, 0);
        // A pair takes two bytes, so +2 skips the 0xA1 pair and puts the script on the command
        // itself. If the command steps back for a replay, that pair is shown again.
        w32(slot(0) + kObjScript, kS + 2);
        // A timer of zero makes the animation read its script in this very step.
        w32(slot(0) + kObjFrameTimer, 0);
        run_anim(0);
        return r8(slot(0) + kObjFrame);
    }
};

// A single point of health is enough to pass. Byte +229 is cleared on the way, while +164 keeps
// its value.
TEST_F(KnockoutTest, HealthLeftPassesWithTheMarkCleared) {
    w16(slot(0) + kObjHealth, 1);
    w8(slot(0) + 229, 5);
    w8(slot(0) + 164, 5);
    EXPECT_EQ(meet(), 0xB1u);
    EXPECT_EQ(r8(slot(0) + 229), 0u);
    EXPECT_EQ(r8(slot(0) + 164), 5u);
}

// A fighter on its first bar (+143 is 0) gets a full 30720 (0x7800) health, moves to bar 1 and
// goes on in the same meeting. The fields it clears are planted nonzero first, so that each clear
// shows.
TEST_F(KnockoutTest, FirstKnockoutOutsideTheTwoBarModeRevivesAtOnce) {
    w8(kFightState, 2);
    w32(kFightClock, 1);
    w32(kAttackPresetFlag, 0xFFFFFFFFu);
    w32(kFightWord9238, 0xFFFFFFFFu);
    w8(slot(0) + 219, 4);
    w32(slot(0) + 144, 0xFFFFFFFFu);
    ctx_.gp = 0;
    w8(0x801D91B2u, 9);
    EXPECT_EQ(meet(), 0xB1u);
    EXPECT_EQ(r16(slot(0) + kObjHealth), 30720u);
    EXPECT_EQ(r8(slot(0) + 143), 1u);
    EXPECT_EQ(r32(kAttackPresetFlag), 0u);
    EXPECT_EQ(r32(kFightWord9238), 0u);
    EXPECT_EQ(r8(slot(0) + 219), 0u);
    EXPECT_EQ(r32(slot(0) + 144), 0u);
    EXPECT_EQ(r8(kIntroCountdown), 111u);
    EXPECT_EQ(r8(kClampAlways), 111u);
    EXPECT_EQ(r8(0x801D91B2u), 0u);
    // Without the clock the intro bytes stay.
    w16(slot(0) + kObjHealth, 0);
    // The revival above left full health and bar 1. Both are put back so that this meeting is a
    // first-bar knock-out again, now with the clock at 0.
    w8(slot(0) + 143, 0);
    w32(kFightClock, 0);
    w8(kIntroCountdown, 5);
    EXPECT_EQ(meet(), 0xB1u);
    EXPECT_EQ(r8(kIntroCountdown), 5u);
}

// While the opponent still has a script the command holds and counts its meetings, so that a move
// can finish. The count is the limit on that wait: from 97, the meetings numbered 98 and 99 hold
// and number 100 stops the opponent.
TEST_F(KnockoutTest, LastBarHoldsWhileTheOpponentMovesAndCutsItAtTheHundredthMeeting) {
    w8(slot(0) + 143, 1);
    w16(slot(1) + kObjAnimNumber, 5);
    w8(slot(1) + kObjFrame, 6);
    w32(slot(1) + kObjScript, kS + 0x40);
    w8(kKnockoutWaits, 97);
    for (uint32_t wait = 98; wait < 100; ++wait) {
        EXPECT_EQ(meet(), 0u);
        // The timer counts 256 to a frame: 512 makes three frames here, and 768 in the two-bar
        // test below makes four.
        EXPECT_EQ(r32s(slot(0) + kObjFrameTimer), 512);  // three frames
        EXPECT_EQ(r8(kKnockoutWaits), wait);
        EXPECT_EQ(r8(kControlLock), 20u);
        EXPECT_EQ(r32(slot(1) + kObjScript), kS + 0x40);
    }
    // The hundredth: the opponent's move is cut and stopped; no voice is due, so on.
    EXPECT_EQ(meet(), 0xB1u);
    EXPECT_EQ(r16(slot(1) + kObjAnimNumber), 0u);
    EXPECT_EQ(r8(slot(1) + kObjFrame), 0u);
    EXPECT_EQ(r32(slot(1) + kObjScript), 0u);
    EXPECT_EQ(r8(kFightScriptWord), 1u);  // the opponent is on its first bar
    EXPECT_EQ(r8(kRoundEndByte), 0u);
}

// Once the voice is due (+228 is set) the command requests it, records the end as 8 because slot 0
// is down, and steps back to the pair before it. A computer opponent changes the sound and nothing
// else.
TEST_F(KnockoutTest, VoiceForAHumanOpponentIsQueuedAndTheCommandReplays) {
    struct Case {
        uint32_t opponent_cpu;
        std::vector<uint32_t> sounds;
    };
    const Case cases[] = {{0, {5384}}, {1, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opponent_cpu);
        // Without this reset the second row would find the end already recorded and request
        // nothing, whatever the opponent is.
        w8(kRoundEndByte, 0);
        w32(kSoundRequestCount, 0);
        w8(slot(0) + 143, 1);
        w8(slot(0) + 228, 1);
        w8(kCpuFlagP2, c.opponent_cpu);
        EXPECT_EQ(meet(), 0xA1u);
        EXPECT_EQ(queued(rdram_), c.sounds);
        EXPECT_EQ(r8(kRoundEndByte), 8u);
        // Once the end is recorded the command replays at once.
        w32(slot(1) + kObjScript, kS + 0x40);
        // The opponent has a script again, but a recorded end is looked at first: the command
        // replays without waiting, without cutting that script and without a second sound.
        EXPECT_EQ(meet(), 0xA1u);
        EXPECT_EQ(r32(slot(1) + kObjScript), kS + 0x40);
        EXPECT_EQ(queued(rdram_), c.sounds);
    }
    // With the special state value set the voice becomes due without a sound.
    w8(kRoundEndByte, 0);
    w32(kSoundRequestCount, 0);
    w8(slot(0) + 228, 0);
    // Here +228 starts at 0, so the special state value is what makes the voice due. The same
    // value keeps the request silent, as in the voice tests above.
    w16(kSpecialStateValue, 1);
    EXPECT_EQ(meet(), 0xA1u);
    EXPECT_EQ(r8(kControlLock), 1u);
    EXPECT_EQ(r8(slot(0) + 228), 1u);
    EXPECT_TRUE(queued(rdram_).empty());
    EXPECT_EQ(r8(kRoundEndByte), 8u);
}

// In fight state 17 a fighter on its last bar is revived too, provided that the fight script word
// is below 2 and the opponent's handler number is not 11. The three clears run in the order
// listed.
TEST_F(KnockoutTest, SpecialModeRevivesTheLastBarAfterTheThreeClears) {
    fakes_.add(kClearMoveGlobals);
    fakes_.add(kClearMotionFields);
    fakes_.add(kClearFlags);
    w8(kFightState, 17);
    w8(slot(0) + 143, 1);
    w8(kFightScriptWord, 1);  // below 2
    const uint32_t handler = r8(slot(1));
    EXPECT_EQ(meet(), 0xB1u);
    EXPECT_EQ(call_order({kClearMoveGlobals, kClearMotionFields, kClearFlags}),
              (std::vector<uint32_t>{kClearMoveGlobals, kClearMotionFields, kClearFlags}));
    EXPECT_EQ(r16(slot(0) + kObjHealth), 30720u);
    // An opponent of handler number 11 takes the ordinary last-bar path.
    fakes_.clear_calls();
    // The revival refilled the health, and a fighter with health left would pass straight through
    // the command, so it has to be emptied again.
    w16(slot(0) + kObjHealth, 0);
    w8(slot(1), 11);
    w8(slot(0) + 228, 0);
    // Both paths go on to 0xB1. What tells them apart is that no clear was called, the health
    // stays 0 and the opponent's script is gone.
    EXPECT_EQ(meet(), 0xB1u);
    EXPECT_EQ(fakes_.count(kClearMoveGlobals), 0u);
    EXPECT_EQ(r16(slot(0) + kObjHealth), 0u);
    EXPECT_EQ(r32(slot(1) + kObjScript), 0u);
    // So does a fight script word of 2.
    fakes_.clear_calls();
    // The handler number is restored first, so that the fight script word is the one condition
    // that fails.
    w8(slot(1), handler);
    w8(kFightScriptWord, 2);
    w8(slot(0) + 228, 0);
    EXPECT_EQ(meet(), 0xB1u);
    EXPECT_EQ(fakes_.count(kClearMoveGlobals), 0u);
    EXPECT_EQ(r16(slot(0) + kObjHealth), 0u);
}

// In fight state 1 a first-bar knock-out holds with the health still at 0 and sets the counter at
// +144. State 17 behaves differently on this bar than on the last one: it gives 16 health here,
// against the full 30720 in the test above.
TEST_F(KnockoutTest, FirstBarInTheTwoBarModeHoldsOrGivesTheSpecialHealth) {
    w8(kFightState, 1);
    w8(ext(0) + 144, 0);
    w8(kSceneBrightnessTarget, 9);
    w8(slot(0) + 243, 9);
    EXPECT_EQ(meet(), 0u);
    EXPECT_EQ(r32s(slot(0) + kObjFrameTimer), 768);  // four frames
    EXPECT_EQ(r8(ext(0) + 144), 1u);
    EXPECT_EQ(r8(kSceneBrightnessTarget), 0u);
    EXPECT_EQ(r8(slot(0) + 243), 0u);
    EXPECT_EQ(r16(slot(0) + kObjHealth), 0u);
    // The opponent's `player_ext` +147 set keeps the counter.
    w8(ext(0) + 144, 0);
    w8(ext(1) + 147, 1);
    meet();
    EXPECT_EQ(r8(ext(0) + 144), 0u);
    // Fight state 17 (low bits 1): health 16 and +164 = 100, on.
    w8(kFightState, 17);
    EXPECT_EQ(meet(), 0xB1u);
    EXPECT_EQ(r16(slot(0) + kObjHealth), 16u);
    EXPECT_EQ(r8(slot(0) + 164), 100u);
}

// --- Opponent reset and reaction pick -------------------------------------------------------

TEST_F(KnockoutTest, OpponentResetReportsFromTheThirdCount) {
    // The message is six rows of four bytes, two bytes per fighter in each row. Starting at +2
    // selects fighter 1's half, and e + 21 is the last of the 24 bytes.
    const uint32_t e = kHitMessage + 2;  // the other fighter's column for fighter 0
    for (uint32_t count : {2u, 3u}) {
        SCOPED_TRACE(count);
        for (uint32_t i = 0; i < 24; ++i) w8(kHitMessage + i, 0xEE);
        // The count is kept in the opponent's record. At 2 the message and the +146 halfword stay
        // untouched; at 3 the message is written and the halfword cleared. The other clears happen
        // at both counts.
        w8(slot(1) + 141, count);
        w8(slot(1) + 253, 0x31);
        w8(slot(1) + 255, 0x32);
        w16(slot(0) + 168, 0xFFFF);
        w16(slot(0) + 146, 0xFFFF);
        // The bar started at 30720 and stands at 15360, so 15360 of 30720 is lost and the message
        // reports 50 percent.
        w16(ext(0) + 164, 30720);
        w16(slot(0) + kObjHealth, 15360);
        w8(ext(0) + 87, 1);
        w8(ext(0) + 76, 1);
        w16(slot(1) + 220, 1);
        w16(ext(1) + 18, 1);
        w8(slot(1) + 29, 1);
        select(0);
        run(kOpponentResetAt);
        EXPECT_EQ(r16(slot(0) + 168), 0u);
        EXPECT_EQ(ctx_.t2, static_cast<int32_t>(slot(1)));
        EXPECT_EQ(ctx_.a0, static_cast<int32_t>(slot(1)));
        EXPECT_EQ(ctx_.sp, static_cast<int32_t>(kStack));
        if (count < 3) {
            EXPECT_EQ(r8(e), 0xEEu);
            EXPECT_EQ(r16(slot(0) + 146), 0xFFFFu);
            EXPECT_EQ(r8(slot(1) + 141), 0u);
        } else {
            EXPECT_EQ(r8(e), 160u);
            EXPECT_EQ(r8(e + 1), 3u);
            EXPECT_EQ(r16(e + 4), 1280u);
            EXPECT_EQ(r16(e + 8), 2048u);
            EXPECT_EQ(r16(e + 16), 50u);  // half the bar lost
            EXPECT_EQ(r8(e + 20), 0x31u);
            EXPECT_EQ(r8(e + 21), 0x32u);
            EXPECT_EQ(r16(slot(0) + 146), 0u);
        }
        EXPECT_EQ(r8(kHitMessage), 0xEEu);  // fighter 0's own column
        EXPECT_EQ(r8(ext(0) + 87), 0u);
        EXPECT_EQ(r8(ext(0) + 76), 0u);
        EXPECT_EQ(r16(slot(1) + 220), 0u);
        EXPECT_EQ(r16(ext(1) + 18), 0u);
        EXPECT_EQ(r8(slot(1) + 29), 0u);
    }
}

TEST_F(KnockoutTest, OpponentResetCommandSkipsWithTheExtensionByte) {
    fakes_.add(kOpponentResetAt);
    // This script begins with the command itself, so it is run from `kS` and not from +2 as in
    // `meet`.
    testkit::AnimScript(kS).command(kOpponentResetCommand).pair(1, 0xB2).plant(rdram_);
    for (uint32_t keep : {0u, 1u}) {
        fakes_.clear_calls();
        w8(ext(0) + 127, keep);
        w32(slot(0) + kObjScript, kS);
        w32(slot(0) + kObjFrameTimer, 0);
        run_anim(0);
        // The 0xB2 pair is shown whether or not the reset ran, so the call count is what shows
        // that a set extension byte skips it.
        EXPECT_EQ(fakes_.count(kOpponentResetAt), keep == 0 ? 1u : 0u);
        EXPECT_EQ(r8(slot(0) + kObjFrame), 0xB2u);
        // The reset is called with the return address pushed in one word pair below the
        // stack, and the stack is back where it was.
        if (keep == 0) {
            EXPECT_EQ(fakes_.calls_to(kOpponentResetAt).at(0).sp, static_cast<int32_t>(kStack - 8));
        }
        EXPECT_EQ(ctx_.sp, static_cast<int32_t>(kStack));
    }
}

TEST_F(KnockoutTest, ReactionPickGivesFortyInOneDrawOfEightWhenTheVoiceIsDue) {
    // Runs one pick with a fixed random draw and returns the reaction written to the other
    // fighter. It replants 0xFF at +44 every time, so that losing bit 0x10 (0xFF to 0xEF) is
    // checked on each draw.
    auto pick = [&](uint32_t draw) {
        fake_random({draw});
        select(0);
        ctx_.a1 = 0x1111;
        ctx_.ra = 0x2222;
        w8(slot(0) + 44, 0xFF);
        run(kPickReaction);
        EXPECT_EQ(ctx_.a1, 0x1111);
        EXPECT_EQ(ctx_.ra, 0x2222);
        EXPECT_EQ(ctx_.sp, static_cast<int32_t>(kStack));
        EXPECT_EQ(r8(slot(0) + 44), 0xEFu);
        EXPECT_EQ(r8(slot(0) + 145), 1u);
        EXPECT_EQ(r8(slot(0) + 223), 1u);
        EXPECT_EQ(r8(slot(0) + 188), 0u);
        EXPECT_EQ(r8(slot(0) + 221), 180u);
        return r8(slot(1) + 214);
    };
    w8(slot(0) + 228, 1);
    w8(slot(0) + 188, 5);
    int forties = 0;
    // Eight consecutive draws cover every value of the low three bits once, so exactly one of them
    // has to give 40.
    for (uint32_t draw = 0; draw < 8; ++draw) forties += pick(0x100 + draw) == 40 ? 1 : 0;
    EXPECT_EQ(forties, 1);
    // 0x58 is a multiple of eight, as is 0x100 in the loop above.
    EXPECT_EQ(pick(0x58), 40u);
    // Any one of the conditions missing gives 39.
    w8(slot(0) + 228, 0);
    // Draw 0 is a multiple of eight too, so a 39 here comes from the missing condition and not
    // from the draw.
    EXPECT_EQ(pick(0), 39u);
    w8(slot(0) + 228, 1);
    w8(0x801D922Au, 1);
    EXPECT_EQ(pick(0), 39u);
    // Each condition is restored before the next one is broken; otherwise the later 39s would
    // prove nothing about their own condition.
    w8(0x801D922Au, 0);
    w8(slot(0), 11);
    EXPECT_EQ(pick(0), 39u);
    w8(slot(0), kFighterHandler);
    w8(slot(1), 11);
    EXPECT_EQ(pick(0), 39u);
    // The value byte from the CPU level.
    for (const auto& [level, value] : {std::pair{0u, 83u}, std::pair{63u, 20u}}) {
        w8(kCpuLevel, level);
        pick(1);
        // The delay is (level ^ 63) + 20, so a higher level reacts sooner: level 0 gives 63 + 20 =
        // 83 and level 63 gives 0 + 20 = 20.
        EXPECT_EQ(r8(slot(1) + 215), value);
    }
}

// From either fighter: the other one gets the reaction and its delay, the fighter its four
// bytes and bit 0x10 of +44 cleared, and no other byte of the two records changes; a0 is
// left at 180, k0 and k1 untouched.
TEST_F(KnockoutTest, ReactionPickWritesOnlyItsBytesFromEitherSlot) {
    for (uint32_t n : {0u, 1u}) {
        SCOPED_TRACE(n);
        const uint32_t own = slot(n), other = slot(n ^ 1u);
        // Covers both fighters' records, which lie next to each other at 256 bytes each. `want` is
        // the expected image: it starts as a copy of the planted bytes and is then edited at the
        // places the pick may write.
        std::vector<uint8_t> want(512);
        for (uint32_t i = 0; i < 512; ++i) {
            // The step of 7 is odd, so the 256 bytes of one record all differ and a value written
            // at the wrong offset stands out.
            want[i] = static_cast<uint8_t>(i * 7 + 3);
            w8(slot(0) + i, want[i]);
        }
        for (uint32_t at : {own, other}) {
            // The pattern would otherwise supply the handler numbers, and the pick depends on
            // them: 11 in either slot rules out reaction 40.
            w8(at, kFighterHandler);
            want[at - slot(0)] = kFighterHandler;
        }
        w8(own + 228, 1);
        want[own - slot(0) + 228] = 1;
        w8(kCpuLevel, 10);
        // 0x40 is a multiple of eight, and with +228 set the pick has to be 40.
        fake_random({0x40});
        select(n);
        ctx_.k0 = 0x3333;
        ctx_.k1 = 0x4444;
        run(kPickReaction);
        want[other - slot(0) + 214] = 40;
        // Level 10 gives 10 ^ 63 = 53, and 53 + 20 = 73.
        want[other - slot(0) + 215] = (10 ^ 63) + 20;
        want[own - slot(0) + 44] &= 0xEF;
        want[own - slot(0) + 145] = 1;
        want[own - slot(0) + 223] = 1;
        want[own - slot(0) + 188] = 0;
        want[own - slot(0) + 221] = 180;
        for (uint32_t i = 0; i < 512; ++i) EXPECT_EQ(r8(slot(0) + i), want[i]) << "byte " << i;
        EXPECT_EQ(ctx_.a0, 180);
        EXPECT_EQ(ctx_.k0, 0x3333);
        EXPECT_EQ(ctx_.k1, 0x4444);
    }
}

}  // namespace
}  // namespace fight_test
