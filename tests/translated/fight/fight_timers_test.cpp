// The fight's timers and end-of-frame counters: shake sequencer, hit pause, shown health,
// the round clock with its warnings, brightness and flash, and the round-start countdown.
#include "fight_fixture.h"

namespace fight_test {
namespace {

// Drives the end-of-frame routines one call at a time by address: a test pokes the fight's state
// into memory, calls run() on a step and compares what the step left there. The narrow tests call
// a single step, so one run is one frame of that timer. The last two go through kEndOfFrameStep,
// which reaches shown health, the banner and the hit messages in one call. Calls leaving these
// routines land in recording fakes, whose arguments stand in for sound and drawing.
constexpr uint32_t kEndOfFrameStep = 0x801AEC58u;
constexpr uint32_t kShownHealthStep = 0x801AEC28u;
constexpr uint32_t kClockAndLightStep = 0x801AEEE8u;
constexpr uint32_t kIntroCountdownStep = 0x801AEB2Cu;
constexpr uint32_t kCameraShakeStep = 0x801AF0C4u;
constexpr uint32_t kHitPauseStep = 0x801AF2F4u;
constexpr uint32_t kSceneBrightnessWord = 0x801D7E8Cu;
constexpr uint32_t kBanner = 0x801D87F0u;
constexpr uint32_t kShakeOffset = 0x801D7457u;
constexpr uint32_t kGroundTimer = 0x801D886Cu;

class FightTimersTest : public FightTest {
protected:
    void SetUp() override {
        FightTest::SetUp();
        fakes_.add(callee::kFightSoundRequest);
        fakes_.add(callee::kSoundQueuePush);
        fakes_.add(callee::kHitMessageDraw);
    }
    // Gives the a0 argument of the kFightSoundRequest calls in call order, so a test can check
    // both which sounds were asked for and how many times. Pushes to kSoundQueuePush are not
    // included.
    std::vector<int64_t> sounds() const {
        std::vector<int64_t> out;
        for (const auto& c : fakes_.calls_to(callee::kFightSoundRequest)) out.push_back(c.a0);
        return out;
    }
};

TEST_F(FightTimersTest, ShakeSequenceStepsEveryFourFramesAndEndsAtTheDoubleZero) {
    const uint32_t sequence = 0x80300100u;
    const int8_t steps[] = {5, 0, -5, 0, 0};
    for (uint32_t i = 0; i < sizeof steps; ++i) w8(sequence + i, static_cast<uint8_t>(steps[i]));
    // The sequence number indexes a table of 4-byte pointers, so number 3 finds its steps through
    // the word at offset 12.
    w32(kCameraShakeTable + 4 * 3, sequence);
    w8(kCameraShakeSequence, 3);
    std::vector<int32_t> offsets;
    // The step clears the sequence number when it ends, which stops the loop; the limit of 16 only
    // keeps a sequence that never ends from hanging the test.
    for (uint32_t frame = 0; frame < 16 && r8(kCameraShakeSequence) != 0; ++frame) {
        w32(kFightFrameCounter, frame);
        run(kCameraShakeStep);
        offsets.push_back(r8s(kShakeOffset));
    }
    // Frame 0 steps on at once; then each value holds for four frames.
    const std::vector<int32_t> want = {5, 0, 0, 0, 0, -5, -5, -5, -5, 0};
    // The lone 0 after the 5 is a value to hold, since -5 follows it; only a 0 followed by another
    // 0 ends the sequence. The end comes on frame 9, which is not a multiple of four, so it does
    // not wait for the next step.
    EXPECT_EQ(offsets, want);
    EXPECT_EQ(r32(kCameraShakeSequence), 0u);
    w8(kShakeOffset, 7);
    run(kCameraShakeStep);
    EXPECT_EQ(r8(kShakeOffset), 0u) << "no sequence: no offset";
}

TEST_F(FightTimersTest, HitPauseTakesThePendingRequestAndCountsDown) {
    w8(kHitPausePending, 1);
    run(kHitPauseStep);
    EXPECT_EQ(r8(kHitPauseCount), 0u) << "a request of 1 pauses no frame";
    EXPECT_EQ(r8(kHitPausePending), 0u);
    w8(kHitPausePending, 10);
    run(kHitPauseStep);
    // The request is taken and counted down in the same call, so a request of N leaves N - 1: 10
    // gives 9.
    EXPECT_EQ(r8(kHitPauseCount), 9u);
    w8(kHitPausePending, 4);
    run(kHitPauseStep);
    EXPECT_EQ(r8(kHitPauseCount), 3u) << "a new request replaces the running count";
}

TEST_F(FightTimersTest, ShownHealthFollowsBothWaysIn46Frames) {
    struct Case { uint32_t shown, health, settled; };
    // The numbers fit closing an eighth of the gap per frame, rounded down. Falling, a gap of
    // 0x800 first loses 0x100 and stops at 7, where an eighth rounds to 0, hence 0x7007. Rising,
    // the gap is negative and rounds away from zero, so it closes fully at 0x7800.
    for (const Case c : {Case{0x7800, 0x7000, 0x7007}, Case{0x7000, 0x7800, 0x7800}}) {
        w16(slot(0) + kObjShownHealth, c.shown);
        w16(slot(0) + kObjHealth, c.health);
        // The step finds its fighter through fp, not through an argument. It is set once per case,
        // and the later runs rely on it still holding the slot.
        ctx_.fp = static_cast<int32_t>(slot(0));
        run(kShownHealthStep);
        if (c.shown > c.health) {
            EXPECT_EQ(r16(slot(0) + kObjShownHealth), 0x7700u);
        }
        // Starts at 1 because the first step has already run above.
        uint32_t frames = 1;
        while (r16(slot(0) + kObjShownHealth) != c.settled && frames < 100) {
            run(kShownHealthStep);
            ++frames;
        }
        EXPECT_EQ(frames, 46u) << std::hex << c.shown;
        run(kShownHealthStep);
        EXPECT_EQ(r16(slot(0) + kObjShownHealth), c.settled) << "it stays";
    }
    w16(slot(0) + kObjShownHealth, 0x7800);
    w8(ext(0) + kExtChangeCounter, 68);
    run(kShownHealthStep);
    EXPECT_EQ(r16(slot(0) + kObjShownHealth), 0x7800u) << "held while the hold byte is 68 or more";
}

TEST_F(FightTimersTest, LastSecondWarnsThreeTimesAndTheClockRunsOut) {
    // The top byte counts frames, the next is the seconds' units and the one after it the tens.
    // This is 1 second with no frames left, so the next run borrows: units 0, frames 0x46 = 70.
    w32(kFightClock, 0x00010000u);
    run(kClockAndLightStep);
    EXPECT_EQ(r32(kFightClock), 0x46000000u);
    uint32_t ticks = 0;
    while (r32(kFightClock) != 0 && ticks < 200) {
        run(kClockAndLightStep);
        ++ticks;
    }
    EXPECT_EQ(ticks, 70u);
    EXPECT_EQ(sounds(), (std::vector<int64_t>{388, 388, 388}));
    // 71 is the borrowing run plus the 70 that empty the frame byte.
    EXPECT_EQ(r32(kClockTicks), 71u);
    run(kClockAndLightStep);
    EXPECT_EQ(r32(kClockTicks), 71u) << "a zero clock stands";
}

TEST_F(FightTimersTest, FirstSecondOfARoundLasts193FramesAndTheRestartGives99Seconds) {
    // The frame byte starts at 0xC0 = 192 instead of 70. 192 runs bring it to 0 with the digits
    // still 99, and run 193 borrows, giving 98 and 70 frames.
    w32(kFightClock, 0xC0090900u);
    for (int i = 0; i < 192; ++i) run(kClockAndLightStep);
    EXPECT_EQ(r32(kFightClock), 0x00090900u);
    run(kClockAndLightStep);
    EXPECT_EQ(r32(kFightClock), 0x46080900u);
    EXPECT_EQ(r16(kClockFade), 0x2200u) << "the fade stops at 0x2200";

    w32(kFightClock, 1);  // the animation command's restart
    run(kClockAndLightStep);
    EXPECT_EQ(r32(kFightClock), 0x46090900u);
}

TEST_F(FightTimersTest, ClockStandsWhileAnyStopConditionHolds) {
    struct Stop { uint32_t address, width, value; };
    const Stop stops[] = {{kNoTimeLimit, 1, 1},       {kLessonMsgClock, 1, 1}, {kSuccessCueMark, 1, 1},
                          {kFightByte882F, 1, 1},     {kControlLockSecond, 1, 1}, {kSpecialStateWord, 1, 1},
                          {kSpecialStateValue, 2, 1}, {kFightState, 1, 3},     {kFightState, 1, 0x11},
                          {kFightWord9238, 1, 1}};
    // Conditions are set alone and cleared again before the next, so a clock that stands is held
    // by that one entry.
    for (const Stop& s : stops) {
        w32(kFightClock, 0x10090900u);
        s.width == 1 ? w8(s.address, s.value) : w16(s.address, s.value);
        run(kClockAndLightStep);
        EXPECT_EQ(r32(kFightClock), 0x10090900u) << std::hex << s.address;
        s.width == 1 ? w8(s.address, 0) : w16(s.address, 0);
    }
    w8(kFightState, 4);
    run(kClockAndLightStep);
    EXPECT_EQ(r32(kFightClock), 0x0F090900u) << "the lesson type runs the clock";
}

TEST_F(FightTimersTest, BrightnessClimbsInFoursAndFallsBackOntoTheTarget) {
    struct Case { uint32_t from, target; std::vector<uint32_t> path; };
    // 80 is reached from 76 by one step of four; from 78 the level first drops by ones to 76. From
    // 10 it reaches 12 by ones, and from 20 it sinks by one a frame.
    const Case cases[] = {{78, 80, {77, 76, 80, 80}}, {10, 12, {11, 12, 12}}, {20, 5, {19, 18}}};
    for (const Case& c : cases) {
        w8(kSceneBrightnessWord, c.from);
        w8(kSceneBrightnessTarget, c.target);
        std::vector<uint32_t> seen;
        for (size_t i = 0; i < c.path.size(); ++i) {
            run(kClockAndLightStep);
            seen.push_back(r8(kSceneBrightnessWord));
        }
        EXPECT_EQ(seen, c.path) << c.from << " to " << c.target;
    }
    w16(kSceneBrightnessWord, 0x0050);  // level 0 with a target: the halfword test lets it climb
    run(kClockAndLightStep);
    // The level is the high byte and the target the low one, so only the level has moved, by 4.
    EXPECT_EQ(r16(kSceneBrightnessWord), 0x0450u);
    w8(kFlashLevel, 2);
    run(kClockAndLightStep);
    run(kClockAndLightStep);
    // The third run finds the flash already at 0 and must not wrap it to 255.
    run(kClockAndLightStep);
    EXPECT_EQ(r8(kFlashLevel), 0u);
}

// The countdown from 112 as a model: the banner's place per value, none at 80 and above.
TEST_F(FightTimersTest, RoundStartCountdownCuesClearsAndPlacesTheBanner) {
    w8(kIntroCountdown, 112);
    w32(kSpecialStateWord, 0x01010000u);
    w32(kFightWord9F40, 5);
    w16(kSceneBrightnessWord, 0x2040);
    w8(kFightByte9F70, 9);
    for (int32_t c = 111; c >= 0; --c) {
        // Cleared before each run so that a banner left from the previous frame can't pass for a
        // new one.
        w32(kBanner, 0);
        run(kIntroCountdownStep);
        ASSERT_EQ(r8s(kIntroCountdown), c);
        if (c >= 80) {
            EXPECT_EQ(r32(kBanner), 0u) << c;
            continue;
        }
        // The two branches meet at 16: 1344 x 16 = 0x5400 and 256 x 16 = 0x1000. Before that the
        // scale grows from 130 x 8 = 1040 at 79 to 4030 at 56, and the cap takes over at 55.
        const uint32_t y = c < 17 ? 1344u * c : 0x5400u;
        const uint32_t scale = c < 17 ? 256u * c : std::min<uint32_t>(130u * (87 - c), 0x1000u);
        EXPECT_EQ(r32(kBanner), 0xA000u) << c;
        EXPECT_EQ(r32(kBanner + 4), y) << c;
        EXPECT_EQ(r32(kBanner + 8), scale) << c;
    }
    EXPECT_EQ(sounds(), (std::vector<int64_t>{373}));
    EXPECT_EQ(r32(kSpecialStateWord), 0u);
    EXPECT_EQ(r32(kFightWord9F40), 0u);
    EXPECT_EQ(r32(kSceneBrightnessWord), 0u);
    EXPECT_EQ(r8(kFightByte9F70), 0u);
}

TEST_F(FightTimersTest, ArenaEighteenGetsTheCuesButNeverTheBanner) {
    w8(kStageByte, 18);
    w8(kIntroCountdown, 112);
    w32(kFightWord9F40, 5);
    for (int i = 0; i < 112; ++i) run(kIntroCountdownStep);
    EXPECT_EQ(r32(kBanner), 0u);
    EXPECT_EQ(sounds(), (std::vector<int64_t>{373}));
    EXPECT_EQ(r32(kFightWord9F40), 0u);
}

TEST_F(FightTimersTest, EndOfFrameCountsTimersAndShowsTheTimeUpBanner) {
    w16(slot(1) + kObjShownHealth, 0x7800);
    w16(slot(1) + kObjHealth, 0x7000);
    w8(kVoiceLockout, 2);
    w8(kGroundTimer, 255);
    w8(kCloseupViewTimer, 3);
    run(kEndOfFrameStep);
    EXPECT_EQ(r32(kFightFrameCounter), 1u);
    EXPECT_EQ(r16(slot(1) + kObjShownHealth), 0x7700u);
    EXPECT_EQ(r8(kVoiceLockout), 1u);
    // 255 means the timer is not counting, unlike the 2 and 3 beside it, which lose one.
    EXPECT_EQ(r8(kGroundTimer), 255u) << "255 holds";
    EXPECT_EQ(r8(kCloseupViewTimer), 2u);
    EXPECT_EQ(r32(kBanner), 0xA000u) << "the clock at 0 shows the banner";
    EXPECT_EQ(r32(kBanner + 4), 0x4000u);
    EXPECT_EQ(r32(kBanner + 8), 0x1000u);

    w32(kBanner, 0);
    w8(kRoundEndCountdown, 0x10);
    run(kEndOfFrameStep);
    EXPECT_EQ(r32(kBanner), 0u) << "blinks with bit 0x10 of the round-end countdown";

    w8(kMoveListFullView, 1);
    run(kEndOfFrameStep);
    EXPECT_EQ(r32(kFightFrameCounter), 3u) << "the counter runs while paused";
    // It went 3, 2, 1 over the first two runs only; the third, with the full view on, left it at
    // 1.
    EXPECT_EQ(r8(kCloseupViewTimer), 1u) << "nothing else does";
}

// Each side's message is counted down and handed to the drawer with its countdown address,
// the glyph list, its record and the countdown less 48; a code below 3 is not drawn.
TEST_F(FightTimersTest, HitMessagesReachTheDrawerWithSideRecordAndCountdown) {
    w8(kHitMessage, 100);
    // The record is the code less 3, so 5 gives record 2. Code 99 is an exception and maps to 11.
    w8(kHitMessage + 1, 5);  // record 2
    w8(kHitMessage + 2, 60);
    w8(kHitMessage + 3, 99);  // the special record, 11
    run(kEndOfFrameStep);
    const auto calls = fakes_.calls_to(callee::kHitMessageDraw);
    ASSERT_EQ(calls.size(), 2u);
    // The drawer takes its arguments in s4, s5, t1 and t2, so the test reads the recorded
    // registers.
    EXPECT_EQ(calls[0].regs.s4, static_cast<int32_t>(kHitMessage));
    EXPECT_EQ(calls[0].regs.s5, static_cast<int32_t>(kGlyphList));
    EXPECT_EQ(calls[0].regs.t2, static_cast<int32_t>(kHitMessageRecords + 16 * 2));
    // The countdown drops before the call, so the drawer sees 99 and not 100.
    EXPECT_EQ(calls[0].regs.t1, 99 - 48);
    EXPECT_EQ(calls[1].regs.s4, static_cast<int32_t>(kHitMessage + 2));
    EXPECT_EQ(calls[1].regs.t2, static_cast<int32_t>(kHitMessageRecords + 16 * 11));
    EXPECT_EQ(calls[1].regs.t1, 59 - 48);
    EXPECT_EQ(r8(kHitMessage), 99u);
    EXPECT_EQ(r8(kHitMessage + 2), 59u);

    fakes_.clear_calls();
    w8(kHitMessage + 1, 2);
    w8(kHitMessage + 2, 0);
    run(kEndOfFrameStep);
    EXPECT_EQ(fakes_.count(callee::kHitMessageDraw), 0u);
    // Code 2 stops the drawing but not the countdown, which still falls from 99 to 98.
    EXPECT_EQ(r8(kHitMessage), 98u);
}

}  // namespace
}  // namespace fight_test
