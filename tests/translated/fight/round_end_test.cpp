// The round-end phase: reaction restarts, the winner's skip, the arena cues and limits,
// and the knocked-out fighter's moves toward the arena's placement targets.
#include "fight_fixture.h"

#include <array>

namespace fight_test {
namespace {

// Drives the round-end phase one frame at a time on planted fight memory, with the routines it
// calls replaced by fakes that record their arguments. A test plants the countdown, stage byte,
// pads or frame counter, runs frames, then compares memory and the recorded calls. The phase
// raises the frame counter before testing it, so a counter planted as 61 makes the next run frame
// 62. The phase itself leaves the countdown alone: a test that needs it to fall lowers it between
// runs.
constexpr uint32_t kRoundEndPhase = 0x801AE7A4u;
constexpr uint32_t kMusicTrack = 0x8004AB7Bu;
constexpr uint32_t kPadPressedP1 = 0x801D88D6u;
constexpr uint32_t kPadPressedP2 = 0x801D88DAu;

class RoundEndTest : public FightTest {
protected:
    // The defaults give a quiet frame: countdown 200 lies above the limit of 90, below which the
    // loser drops and the frame ends early, so the later steps of the phase get to run.
    void SetUp() override {
        FightTest::SetUp();
        for (uint32_t a : {callee::kFunc801BDC84, callee::kRoundEndCheck, callee::kFightSoundGroupPlay,
                           callee::kFightSoundRequest})
            fakes_.add(a);
        // Stands in for the reaction start. It reads both members at call time, so a test can
        // change them after SetUp; a value of 0 leaves the loser's handler as it was.
        fakes_.add(callee::kFighterStartReactionEntry801BC920, [this](uint8_t*, DedaraContext*) {
            if (handler_after_reaction_ != 0) w8(slot(loser_), handler_after_reaction_);
        });
        w8(kFinishFlag, 1);
        w8(kFinishSlot, loser_);
        w8(slot(loser_) + kObjHandler, 3);
        w8(kRoundEndCountdown, 200);
        w8(kStageByte, 6);
    }
    // Moves the knock-out to another player. The member has to change along with the memory,
    // because the reaction fake writes to the slot of loser_.
    void knock_out(uint32_t player) {
        loser_ = player;
        w8(kFinishSlot, player);
        w8(slot(player) + kObjHandler, 3);
    }
    // Plays frames until the frame counter reads `f`, keeping the countdown as the object
    // manager would (one down per frame).
    void play_to(uint32_t f) {
        // Runs nothing when the counter already stands at `f` or above, so successive calls
        // continue from where the last one stopped.
        while (static_cast<uint32_t>(r16(kRoundEndFrames)) < f) {
            run(kRoundEndPhase);
            // The test for 0 keeps the byte from wrapping to 255. From 200, sixty frames leave
            // 140, still above the countdown limit.
            if (r8(kRoundEndCountdown) != 0) w8(kRoundEndCountdown, r8(kRoundEndCountdown) - 1);
        }
    }
    // Wipes what an earlier row left behind, such as a computer-fighter flag or a pressed button.
    // It also undoes planted values, so callers name the loser and set the countdown again
    // afterwards.
    void clear_fight_area() {
        for (uint32_t a = kPlayerExt; a < kPlayerExt + kFightRamAreaBytes; a += 4) w32(a, 0);
        for (uint32_t i = 0; i < 4; ++i) w32(kPadBits + 4 * i, 0);
    }
    size_t calls(uint32_t a) const { return fakes_.calls_to(a).size(); }
    // Records are 8 bytes apart and start with arena 6, so arena 14's begins 64 bytes into the
    // table. As these tests use it, bytes 0 and 1 are the first x target and y code, 4 and 5 the
    // second pair, 3 the depth bonus and 7 the switch frame.
    void plant_record(uint32_t arena, std::array<uint8_t, 8> bytes) {
        for (uint32_t i = 0; i < 8; ++i) w8(kRoundEndTables + 8 * (arena - 6) + i, bytes[i]);
    }

    uint32_t loser_ = 0;
    uint32_t handler_after_reaction_ = 0;
};

TEST_F(RoundEndTest, FirstFrameStartsTheReactionAndTheTimerRestartsIt) {
    run(kRoundEndPhase);
    EXPECT_EQ(calls(callee::kFighterStartReactionEntry801BC920), 1u);
    EXPECT_EQ(fakes_.calls_to(callee::kFighterStartReactionEntry801BC920)[0].a2, 35);
    EXPECT_EQ(r8(kKoReactionTimer), 26u);
    EXPECT_EQ(r16(slot(0) + kObjScale), 0x1000u);
    EXPECT_EQ(r16(slot(0) + kObjSecondScale), 0x1000u);
    // The timer goes from 26 to 1 in 25 frames; the 26th brings it to 0, which starts the reaction
    // again and reloads 26.
    for (int i = 0; i < 26; ++i) run(kRoundEndPhase);
    EXPECT_EQ(calls(callee::kFighterStartReactionEntry801BC920), 2u) << "again after 26 frames";

    // Takes effect at the third start, on the 26th frame of the next loop: the fake then writes 11
    // into the slot and the phase leaves 248 in the timer instead of 26.
    handler_after_reaction_ = 11;
    for (int i = 0; i < 26; ++i) run(kRoundEndPhase);
    EXPECT_EQ(r8(kKoReactionTimer), 248u) << "handler 11 after a start: the timer stands";
    // Sixty frames would hold two more restarts at the usual spacing of 26, so an unchanged count
    // shows that the timer really stands.
    for (int i = 0; i < 60; ++i) run(kRoundEndPhase);
    EXPECT_EQ(calls(callee::kFighterStartReactionEntry801BC920), 3u);
}

// The timer counts down as an unsigned byte: only 0 and 1 (giving 0 or less) start the
// reaction; 240 and more stand still.
TEST_F(RoundEndTest, TheReactionTimerCountsDownAsAnUnsignedByte) {
    const struct {
        uint32_t before;
        bool starts;
        // Rows 128 to 239 tell an unsigned read from a signed one: 200 read as signed is -56 and
        // would start the reaction at once, while here it steps to 199.
        uint32_t after;
    } cases[] = {{0, true, 26},     {1, true, 26},     {2, false, 1},     {127, false, 126}, {128, false, 127},
                 {129, false, 128}, {130, false, 129}, {200, false, 199}, {239, false, 238}, {240, false, 240},
                 {248, false, 248}, {255, false, 255}};
    for (const auto& c : cases) {
        fakes_.clear_calls();
        w8(kKoReactionTimer, c.before);
        run(kRoundEndPhase);
        EXPECT_EQ(calls(callee::kFighterStartReactionEntry801BC920), c.starts ? 1u : 0u) << c.before;
        EXPECT_EQ(r8(kKoReactionTimer), c.after) << c.before;
    }
}

TEST_F(RoundEndTest, HitCountMessageAtFrame20AndTheClosingTuneAt60) {
    // A value unlike the 0 that the music track holds until then, so the copy at frame 60 can be
    // seen.
    w8(kFightTuneSet + 3, 9);
    play_to(19);
    EXPECT_EQ(calls(callee::kFunc801BDC84), 0u);
    // Runs one frame past 20 so that a repeated message would show up as a second call.
    play_to(21);
    ASSERT_EQ(calls(callee::kFunc801BDC84), 1u);
    EXPECT_EQ(fakes_.calls_to(callee::kFunc801BDC84)[0].regs.fp, static_cast<int32_t>(slot(0)));
    EXPECT_EQ(fakes_.calls_to(callee::kFunc801BDC84)[0].regs.gp, 0);
    play_to(59);
    EXPECT_EQ(r8(kMusicTrack), 0u);
    play_to(60);
    EXPECT_EQ(r8(kMusicTrack), 9u);
}

TEST_F(RoundEndTest, WinnersAttackButtonClosesTheRoundFromFrame63) {
    constexpr uint32_t kNoCpu = 2;
    // `cpu` is the slot that gets the computer-fighter flag; 2 is no fighter's slot and stands for
    // none.
    struct Case { uint32_t loser; uint32_t pad; uint32_t cpu; bool ends; };
    const Case cases[] = {
        {0, kPadPressedP2, kNoCpu, true},   // player 2 won: its button counts
        {0, kPadPressedP1, kNoCpu, false},  // the loser's does not
        {1, kPadPressedP1, kNoCpu, true},
        {1, kPadPressedP2, kNoCpu, false},
        {1, kPadPressedP2, 0, true},        // with a computer fighter either button counts
        {0, kPadPressedP1, 1, true},
    };
    for (const Case& c : cases) {
        clear_fight_area();
        fakes_.clear_calls();
        knock_out(c.loser);
        w8(kRoundEndCountdown, 200);
        w8(kStageByte, 6);
        if (c.cpu != kNoCpu) w8(slot(c.cpu) + kObjCpuFlag, 1);
        // The press stays in memory over both runs, so the frame number alone decides between the
        // two expectations.
        w16(kRoundEndFrames, 61);
        w16(c.pad, 0x0001);
        run(kRoundEndPhase);  // f = 62: never
        EXPECT_EQ(calls(callee::kRoundEndCheck), 0u);
        run(kRoundEndPhase);  // f = 63
        EXPECT_EQ(calls(callee::kRoundEndCheck), c.ends ? 1u : 0u) << c.loser << " " << std::hex << c.pad;
        // When it closes, the rest of the frame does not run: no reaction, no scale.
        if (c.ends) {
            EXPECT_EQ(r16(slot(c.loser) + kObjScale), 0x1000u) << "scale set in frame 62 only";
        }
    }
    // The last row's state is still in place, with player 2 flagged as a computer fighter. Either
    // pad could therefore close the round here, and the kind of button is what prevents it.
    w16(kPadPressedP1, 0x0040);  // a direction is not an attack
    w16(kRoundEndFrames, 80);
    fakes_.clear_calls();
    run(kRoundEndPhase);
    EXPECT_EQ(calls(callee::kRoundEndCheck), 0u);
    // The frame count is a signed halfword: from 0x8000 on it reads negative, below 63.
    for (uint32_t n : {0x7FFFu, 0xFFF0u, 0x0041u}) {
        clear_fight_area();
        fakes_.clear_calls();
        knock_out(0);
        w8(kRoundEndCountdown, 200);
        w16(kRoundEndFrames, n);
        w16(kPadPressedP2, 0x0001);
        run(kRoundEndPhase);
        EXPECT_EQ(calls(callee::kRoundEndCheck), n == 0x0041u ? 1u : 0u) << std::hex << n;
    }
}

TEST_F(RoundEndTest, ArenaCuesAndLimits) {
    // A row fills in the one field its arena is checked by; the other stays 0 and is not compared.
    struct Case { uint32_t arena; uint32_t countdown_at_cue; uint32_t frame_at_cue; };
    // Arena 8 cues at countdown 64, the others at 90; arena 7 at f = 175 whatever the countdown.
    for (const Case c : {Case{8, 64, 0}, Case{6, 90, 0}, Case{7, 0, 175}}) {
        clear_fight_area();
        fakes_.clear_calls();
        knock_out(0);
        w8(kStageByte, c.arena);
        w8(kRoundEndCountdown, 240);
        uint32_t cue_frame = 0, cue_countdown = 0;
        // The countdown is noted before the run and the frame after it. On pass i they are 240 - i
        // and i + 1, so arena 6 cues at countdown 90 in frame 151. Arena 7 passes that point
        // silently and cues in frame 175, at countdown 66.
        for (int i = 0; i < 240 && calls(callee::kFightSoundRequest) == 0; ++i) {
            cue_countdown = r8(kRoundEndCountdown);
            run(kRoundEndPhase);
            cue_frame = r16(kRoundEndFrames);
            w8(kRoundEndCountdown, r8(kRoundEndCountdown) - 1);
        }
        // Must be an ASSERT: the checks below index the first recorded call, which would not exist
        // if the loop ran out.
        ASSERT_EQ(calls(callee::kFightSoundRequest), 1u) << c.arena;
        EXPECT_EQ(fakes_.calls_to(callee::kFightSoundRequest)[0].a0, 4014);
        EXPECT_EQ(fakes_.calls_to(callee::kFightSoundGroupPlay)[0].a0, 152);
        EXPECT_EQ(fakes_.calls_to(callee::kFightSoundGroupPlay)[0].regs.v1, 3);
        EXPECT_EQ(r16(kFlashLevel), 0x2400u);
        if (c.arena == 7) {
            EXPECT_EQ(cue_frame, c.frame_at_cue);
        } else {
            EXPECT_EQ(cue_countdown, c.countdown_at_cue) << c.arena;
        }
    }
}

TEST_F(RoundEndTest, BelowTheLimitTheLoserDropsOrOnArena7Sinks) {
    // One below the limit of 90 that arena 6 uses.
    w8(kRoundEndCountdown, 89);
    w32(slot(0) + kObjScreenY, 0x12345678);
    run(kRoundEndPhase);
    EXPECT_EQ(r32(slot(0) + kObjScreenY), 0xFF000000u);
    // The reaction timer is still 0, so a frame that ran to its end would have started the
    // reaction.
    EXPECT_EQ(calls(callee::kFighterStartReactionEntry801BC920), 0u) << "the frame's work ends there";

    w8(kStageByte, 7);
    w8(kRoundEndCountdown, 200);
    w32(slot(0) + kObjScreenY, 0x00100000);
    w32(slot(0) + kObjDepth, 0x1000);
    // Planting 175 steps past the cue frame, so the run shows the sinking by itself: the y word
    // gains 0x90000 and the depth 0xE0.
    w16(kRoundEndFrames, 175);
    run(kRoundEndPhase);  // f = 176
    EXPECT_EQ(r32(slot(0) + kObjScreenY), 0x00190000u);
    EXPECT_EQ(r32(slot(0) + kObjDepth), 0x10E0u);
}

TEST_F(RoundEndTest, SecondCueOnArena11AtFrame162) {
    w8(kStageByte, 11);
    // The countdown stays at 250 in both runs, which rules out a cue from the countdown; frame 161
    // is silent and frame 162 cues.
    w8(kRoundEndCountdown, 250);
    w16(kRoundEndFrames, 160);
    run(kRoundEndPhase);
    EXPECT_EQ(calls(callee::kFightSoundRequest), 0u);
    run(kRoundEndPhase);
    EXPECT_EQ(calls(callee::kFightSoundRequest), 1u);
    EXPECT_EQ(r16(kFlashLevel), 0x1E00u);
}

TEST_F(RoundEndTest, PlacementMovesTowardTheRecordsTargets) {
    // Record with switch byte 0: P1 throughout, depth step -16.
    plant_record(6, {0x10, 0xE8, 8, 0, 0x20, 0xFE, 4, 0});
    w32(slot(0) + kObjScreenX, 0);
    w32(slot(0) + kObjScreenY, 0);
    w32(slot(0) + kObjDepth, 0x1234);
    run(kRoundEndPhase);
    // A target byte counts in units of 0x10000 and a frame covers 1/64 of the distance: from 0
    // toward 0x100000 that is 0x4000.
    EXPECT_EQ(r32(slot(0) + kObjScreenX), 0x100000u >> 6);
    EXPECT_EQ(r32(slot(0) + kObjScreenY), 0xE80000u >> 6);
    // The low four bits are dropped before the step: 0x1234 becomes 0x1230, and less 20 it is
    // 0x121C.
    EXPECT_EQ(r32(slot(0) + kObjDepth), 0x1230u - 20u) << "code 0xE8 steps by -20";
    // Code 0xE0: target 0xE0, depth step -38; from above, the word moves down by 1/64.
    plant_record(6, {0x10, 0xE0, 8, 0, 0x20, 0xFE, 4, 0});
    w32(slot(0) + kObjScreenY, 0xF00000u);
    w32(slot(0) + kObjDepth, 0x1234);
    run(kRoundEndPhase);
    EXPECT_EQ(r32(slot(0) + kObjScreenY), 0xF00000u - (0x100000u >> 6));
    EXPECT_EQ(r32(slot(0) + kObjDepth), 0x1230u - 38u) << "code 0xE0 steps by -38";
    // The depth reaches 0x100 and stops there.
    plant_record(6, {0x10, 0x40, 8, 0, 0, 0, 0, 0});
    w32(slot(0) + kObjDepth, 0x1234);
    std::vector<uint32_t> depths;
    // The cap of 400 ends the loop if the depth never settles. At 16 a frame, the way from 0x1230
    // to 0x100 takes 275 frames.
    for (int i = 0; i < 400 && (depths.empty() || depths.back() != 0x100); ++i) {
        run(kRoundEndPhase);
        depths.push_back(r32(slot(0) + kObjDepth));
    }
    EXPECT_EQ(depths.front(), 0x1220u);
    EXPECT_EQ(depths.back(), 0x100u);
    EXPECT_EQ(depths.size(), (0x1230u - 0x100u) / 16u);
    run(kRoundEndPhase);
    EXPECT_EQ(r32(slot(0) + kObjDepth), 0x100u);

    // Below its target the depth rises by 32 + bonus - 16 per frame.
    plant_record(6, {0, 0x40, 8, 4, 0, 0, 0, 0});
    w32(slot(0) + kObjDepth, 0x0C0);
    run(kRoundEndPhase);
    // The bonus is the record's byte 3, here 4, so the rise is 32 + 4 = 36 against the usual 16
    // down: 0xC0 becomes 0xD4.
    EXPECT_EQ(r32(slot(0) + kObjDepth), 0x0C0u - 16u + 36u);
}

TEST_F(RoundEndTest, SwitchFrameSelectsTheSecondTargetAndItsGrowingStep) {
    plant_record(6, {0, 0, 0, 0, 0x20, 0xFE, 0, 30});
    w16(kRoundEndFrames, 39);  // f = 40 > 30
    w32(slot(0) + kObjScreenX, 0);
    w32(slot(0) + kObjScreenY, 0);
    w32(slot(0) + kObjDepth, 0x200);
    run(kRoundEndPhase);
    EXPECT_EQ(r32(slot(0) + kObjScreenX), 0x200000u >> 6);
    EXPECT_EQ(r32(slot(0) + kObjScreenY), 0xC000u) << "code 0xFE lifts by 0xC000";
    // 0xFE sets the step to -10 regardless of the switch.
    EXPECT_EQ(r32(slot(0) + kObjDepth), 0x200u - 10u);

    // An ordinary y code replaces 0xFE, whose fixed step would hide the one worked out from the
    // switch frame.
    plant_record(6, {0, 0x50, 0, 0, 0, 0x50, 0, 30});
    w32(slot(0) + kObjDepth, 0x200);
    run(kRoundEndPhase);  // f = 41: step 30 - 41 = -11
    EXPECT_EQ(r32(slot(0) + kObjDepth), 0x200u - 11u);
}

TEST_F(RoundEndTest, FallCodeDependsOnTheArena) {
    struct Case { uint32_t arena; uint32_t before, after; };
    // Code 0xFF moves arena 6 by 1/64 of its distance, 0x10000, but arena 14 by 1/32 of its own,
    // 0x62000, which takes 0x040000 to 0x0A2000.
    for (const Case c : {Case{6, 0x700000, 0x700000 + (0x400000 >> 6)},
                         Case{14, 0x040000, 0x040000 + (0xC40000 >> 5)}}) {
        plant_record(c.arena, {0, 0xFF, 0, 0, 0, 0, 0, 0});
        // The stage byte picks the record the phase reads, so it has to name the arena just
        // planted.
        w8(kStageByte, c.arena);
        w32(slot(0) + kObjScreenY, c.before);
        run(kRoundEndPhase);
        EXPECT_EQ(r32(slot(0) + kObjScreenY), c.after) << c.arena;
    }
}

}  // namespace
}  // namespace fight_test
