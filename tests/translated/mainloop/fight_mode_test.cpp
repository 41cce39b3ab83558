// The fight-mode frame step: pads to commands, the pause menu, the states that end the
// fight mode, the snapshot for the drawing passes and a fighter's change of character.
#include <gtest/gtest.h>

#include <algorithm>

#include "harness.h"
#include "translated/mainloop/fight_mode.h"
#include "translated/mainloop/probes.h"
#include "translated/sections.h"

namespace mainloop_test {
namespace {

// Parameterised cases print as their names.
template <typename T>
    requires requires(const T& t) { t.name; }
// The tests run the translated fight-mode routines on emulated RAM: they plant bytes, run a frame
// step, then read back the RAM and the calls that the harness's fakes recorded. Pads are set from
// inside the faked controller read, because the step reads the controllers itself. RAM carries the
// state from one step to the next, so a test with several steps depends on their order. The last
// tests enter the step in the middle of its body and check the function registry.
void PrintTo(const T& c, std::ostream* os) {
    *os << c.name;
}


using bmk::translated::pad_to_commands;
using bmk::translated::run_fight_mode;
using bmk::translated::sound_handles_stop;

uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
uint32_t rd16(const uint8_t* rd, uint32_t a) { return dedara::lhu(rd, static_cast<int32_t>(a)); }
uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr16(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sh(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }
// Registers are 64 bits wide and hold a 32-bit value sign-extended: 0x80501234 is kept as
// 0xFFFFFFFF80501234. Comparing a register with the plain unsigned value would fail for every
// address in game RAM.
int64_t sx(uint32_t v) { return static_cast<int32_t>(v); }

// --- pad_to_commands ------------------------------------------------------------------------

struct PadCase {
    const char* name;
    uint16_t buttons;
    int8_t x, y;
    uint32_t player;  // a1 as passed (only its low byte counts)
    // Bits 0 to 5 stand for the player's six button masks in table order. Above them come the
    // directions, 0x40 for up and 0x200 for right, with 0x80 and 0x100 for the two opposite ones.
    uint32_t expected;
};

class PadToCommandsTest : public testkit::RdramTest, public ::testing::WithParamInterface<PadCase> {};

TEST_P(PadToCommandsTest, ButtonsMasksAndStick) {
    const PadCase& pc = GetParam();
    // Each player has a row of six halfwords, so player 1's row starts 12 bytes in. The zero
    // entries are there to show that an empty mask sets no bit, whatever is pressed.
    const uint16_t masks0[6] = {0x8000, 0x4000, 0x2000, 0x0020, 0x0010, 0};
    const uint16_t masks1[6] = {0x0001, 0x0002, 0, 0, 0, 0x8000};
    for (uint32_t k = 0; k < 6; ++k) {
        wr16(rdram_, ml::kPlayerButtonMasks + 2 * k, masks0[k]);
        wr16(rdram_, ml::kPlayerButtonMasks + 12 + 2 * k, masks1[k]);
    }
    // The pad record is the third of the 6-byte records, whichever player is passed. This shows
    // that the buttons come from the pointer in a0 and that the player number selects just the
    // masks.
    const uint32_t pad = ml::kPadTable + 12;
    wr16(rdram_, pad, pc.buttons);
    // The cast keeps the two's complement byte, so -41 is stored as 0xD7 and has to be read back
    // as signed.
    wr8(rdram_, pad + 2, static_cast<uint8_t>(pc.x));
    wr8(rdram_, pad + 3, static_cast<uint8_t>(pc.y));
    DedaraContext ctx = fresh_context();
    ctx.a0 = sx(pad);
    // The value 0x101 must act as player 1, since its low byte is 1.
    ctx.a1 = sx(pc.player);
    pad_to_commands(rdram_, &ctx);
    EXPECT_EQ(static_cast<uint32_t>(ctx.v0), pc.expected);
}

// The stick counts from 41 on in either direction, and 40 is still centre. In dpad_and_stick_add
// the pad and the stick both mean up, and the result is 0x40 once, not the 0x80 of a sum. For
// player 1, buttons 0x8003 match masks 0, 1 and 5, which gives 0x1 | 0x2 | 0x20.
INSTANTIATE_TEST_SUITE_P(
    Pads, PadToCommandsTest,
    ::testing::Values(PadCase{"nothing", 0, 0, 0, 0, 0}, PadCase{"stick_40_is_centre", 0, 40, -40, 0, 0},
                      PadCase{"stick_41_right_up", 0, 41, 41, 0, 0x200 | 0x40},
                      PadCase{"stick_minus_41_left_down", 0, -41, -41, 0, 0x100 | 0x80},
                      PadCase{"dpad", 0x0F00, 0, 0, 0, 0x3C0},
                      PadCase{"dpad_and_stick_add", 0x0800, 0, 100, 0, 0x40},
                      PadCase{"masks_player0", 0xE020, 0, 0, 0, 0x1 | 0x2 | 0x4 | 0x8},
                      PadCase{"zero_mask_never_matches", 0x0000, 0, 0, 0, 0},
                      PadCase{"masks_player1", 0x8003, 0, 0, 1, 0x1 | 0x2 | 0x20},
                      PadCase{"only_low_byte_of_player", 0x8003, 0, 0, 0x101, 0x1 | 0x2 | 0x20}),
    [](const auto& info) { return std::string(info.param.name); });

// --- run_fight_mode -------------------------------------------------------------------------

class FightModeTest : public testkit::RdramTest {
protected:
    // Each test starts in a running fight in scene 3, clear of scenes 0 and 12, whose special
    // handling has tests of its own. The harness needs the RAM, so the base set-up comes first.
    void SetUp() override {
        RdramTest::SetUp();
        h = std::make_unique<Harness>(rdram_);
        wr8(rdram_, ml::kFightRunState, 1);
        wr8(rdram_, ml::kSceneNumber, 3);
        // The hook looks at pads at every read, so a test may assign it later or leave it empty,
        // in which case the pads stay as they are.
        h->on_controller_read = [this](unsigned read, uint8_t*) {
            if (pads) pads(read);
        };
    }
    // The harness works on the RAM, so it goes before the base class is torn down. The probes are
    // not part of the fixture; without the reset, a probe set by one test would still run in the
    // next.
    void TearDown() override {
        h.reset();
        bmk::translated::mainloop::reset_probes();
        RdramTest::TearDown();
    }
    // Each step gets a new context, so nothing but RAM carries over between frames. The stack
    // pointer must come back to where it started, which shows that the step released its frame.
    void step() {
        DedaraContext ctx = fresh_context();
        run_fight_mode(rdram_, &ctx);
        EXPECT_EQ(static_cast<uint32_t>(ctx.sp), kTestStack);
    }
    // Called with the number of the controller read, counted from 0 over the whole test, so a
    // script can tell one step from another.
    std::function<void(unsigned)> pads;
    std::unique_ptr<Harness> h;
};

TEST_F(FightModeTest, StartActsOncePerPressAndOnlyForTheOwner) {
    // The negative value must come back as -5 in the event posted on resuming, which shows that
    // the halfword is read as signed.
    wr16(rdram_, ml::kSceneSoundVolume, static_cast<uint16_t>(-5));
    wr32(rdram_, ml::kSceneSoundHandle, 0x80501234u);
    // Reads: 0 up, 1-2 pad 0 held, 3 up, 4 pad 1 pressed (not the owner), 5 up, 6 pad 0 pressed.
    pads = [this](unsigned read) {
        const bool p0 = read == 1 || read == 2 || read == 6;
        const bool p1 = read == 4;
        h->set_pad(0, p0 ? ml::kButtonStart : 0);
        h->set_pad(1, p1 ? ml::kButtonStart : 0);
    };
    step();
    // A START press counts only if this flag was set by an earlier frame with the button up.
    // Acting on the press clears it, so holding the button does nothing more.
    EXPECT_EQ(rd8(rdram_, ml::kStartReleased), 1u);
    step();
    EXPECT_EQ(rd8(rdram_, ml::kPauseState), 1u);
    EXPECT_EQ(rd8(rdram_, ml::kPauseOwner), 0u);
    EXPECT_EQ(rd8(rdram_, ml::kStartReleased), 0u);
    step();  // still held: nothing
    EXPECT_EQ(rd8(rdram_, ml::kPauseState), 1u);
    step();
    step();  // pad 1 is not the owner: consumed, nothing happens
    EXPECT_EQ(rd8(rdram_, ml::kPauseState), 1u);
    // The flags are one byte per pad. A press by the pad that doesn't own the menu still uses up
    // its own flag.
    EXPECT_EQ(rd8(rdram_, ml::kStartReleased + 1), 0u);
    step();
    step();  // the owner's press resumes the fight
    EXPECT_EQ(rd8(rdram_, ml::kPauseState), 0u);

    const auto volumes = h->fakes.calls_to(callee::kMusicSetVolume);
    ASSERT_EQ(volumes.size(), 2u);
    // Pausing lowers the music to 18000 and resuming restores 32767. The scene sound gets event 8
    // both times, with 0 for the pause and its stored volume for the resume.
    EXPECT_EQ(volumes[0].a0, 18000);
    EXPECT_EQ(volumes[1].a0, 32767);
    const auto events = h->fakes.calls_to(callee::kSoundEventPost);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].a0, sx(0x80501234u));
    EXPECT_EQ(events[0].a1, 8);
    EXPECT_EQ(events[0].a2, 0);
    EXPECT_EQ(events[1].a2, -5);
    // No fight frame while paused (reads 2 to 6 were paused ones).
    EXPECT_EQ(h->fight_frames, 2u);
}

struct NavigationCase {
    const char* name;
    uint8_t state;
    uint16_t buttons;
    int8_t x, y;
    uint8_t expected;
};

class PauseNavigationTest : public FightModeTest, public ::testing::WithParamInterface<NavigationCase> {};

TEST_P(PauseNavigationTest, OwnersPadMovesTheHighlight) {
    const NavigationCase& nc = GetParam();
    wr8(rdram_, ml::kPauseState, nc.state);
    wr8(rdram_, ml::kPauseOwner, 1);
    // This mode separates the two roles, so the same input on pad 0 neither moves the highlight
    // nor interferes with the owner's.
    wr8(rdram_, ml::kControlMode, 1);  // pad 0 ends the fight; pad 1 navigates
    pads = [&](unsigned) {
        h->set_pad(0, nc.buttons, nc.x, nc.y);  // not the owner: ignored
        h->set_pad(1, nc.buttons, nc.x, nc.y);
    };
    step();
    EXPECT_EQ(rd8(rdram_, ml::kPauseState), nc.expected);
}

// States 1 and 2 are one pair of entries moved by up and down, 3 and 4 another moved by left and
// right. The cases with both buttons start where the losing direction would change nothing: from
// 1, up alone stays at 1, so ending at 2 shows that down was applied. The stick uses the same
// limit of 41 as the commands.
INSTANTIATE_TEST_SUITE_P(
    Pads, PauseNavigationTest,
    ::testing::Values(NavigationCase{"up", 2, ml::kButtonUp, 0, 0, 1}, NavigationCase{"down", 1, ml::kButtonDown, 0, 0, 2},
                      NavigationCase{"up_and_down_down_wins", 1, ml::kButtonUp | ml::kButtonDown, 0, 0, 2},
                      NavigationCase{"stick_up_41", 2, 0, 0, 41, 1}, NavigationCase{"stick_up_40", 2, 0, 0, 40, 2},
                      NavigationCase{"left", 4, ml::kButtonLeft, 0, 0, 3},
                      NavigationCase{"left_and_right_right_wins", 3, ml::kButtonLeft | ml::kButtonRight, 0, 0, 4},
                      NavigationCase{"stick_left_41", 4, 0, -41, 0, 3},
                      NavigationCase{"first_page_ignores_left", 1, ml::kButtonRight, 0, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

struct StartCase {
    const char* name;
    uint8_t state;
    uint8_t owner;
    uint8_t expected_state;
    uint8_t expected_run;
    uint8_t expected_delay;
    uint8_t expected_exit;
    // The number of sound stop calls. One handle is planted, so a case that stops the sounds gives
    // 1 and the others 0.
    std::size_t handle_stops;
};

class StartCaseTest : public FightModeTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartCaseTest, StartOnPadZero) {
    const StartCase& sc = GetParam();
    wr8(rdram_, ml::kPauseState, sc.state);
    wr8(rdram_, ml::kPauseOwner, sc.owner);
    // A marker value: a case that leaves the delay alone still shows 33, which differs from the 0
    // and the 60 that other cases store.
    wr8(rdram_, ml::kPauseDelay, 33);
    // Set in advance, so that the first step already takes the button as a new press.
    wr8(rdram_, ml::kStartReleased, 1);
    wr32(rdram_, ml::kSoundHandleSlots + 4, 0x80501000u);
    wr32(rdram_, ml::kSoundRequestCount, 4);
    pads = [&](unsigned) { h->set_pad(0, ml::kButtonStart); };
    step();
    EXPECT_EQ(rd8(rdram_, ml::kPauseState), sc.expected_state);
    EXPECT_EQ(rd8(rdram_, ml::kFightRunState), sc.expected_run);
    EXPECT_EQ(rd8(rdram_, ml::kPauseDelay), sc.expected_delay);
    EXPECT_EQ(rd8(rdram_, ml::kFightExitCode), sc.expected_exit);
    EXPECT_EQ(rd8(rdram_, ml::kStartReleased), 0u);  // consumed in every case
    EXPECT_EQ(h->fakes.count(callee::kSoundStop), sc.handle_stops);
}

// The pause case plants owner 1 and still pauses on pad 0, so the owner byte has no say in state
// 0. Going back from state 3 to 2 stores a delay of 60. Leaving from state 4 clears the run state,
// sets exit code 2 and stops the sounds. A press by another pad, or in state 5, changes nothing
// except the released flag.
INSTANTIATE_TEST_SUITE_P(Cases, StartCaseTest,
                         ::testing::Values(StartCase{"pause", 0, 1, 1, 1, 0, 0, 0},
                                           StartCase{"resume", 1, 0, 0, 1, 0, 0, 0},
                                           StartCase{"to_confirmation", 2, 0, 3, 1, 0, 0, 0},
                                           StartCase{"back_from_confirmation", 3, 0, 2, 1, 60, 0, 0},
                                           StartCase{"quit", 4, 0, 0, 0, 0, 2, 1},
                                           StartCase{"not_the_owner", 2, 1, 2, 1, 33, 0, 0},
                                           StartCase{"state_5_does_nothing", 5, 0, 5, 1, 33, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FightModeTest, StartIsHeldBackWhileTheCameraBlocksIt) {
    wr8(rdram_, ml::kStartReleased, 1);
    // A non-zero timer is enough to block the pause.
    wr32(rdram_, ml::kCameraMoveTimer, 7);
    pads = [&](unsigned) { h->set_pad(0, ml::kButtonStart); };
    step();
    EXPECT_EQ(rd8(rdram_, ml::kPauseState), 0u);
    // Unlike the presses in StartCaseTest, a blocked one is not used up.
    EXPECT_EQ(rd8(rdram_, ml::kStartReleased), 1u);  // the flag stays
}

TEST_F(FightModeTest, ControllingPadEndsTheFightEveryFrameItIsHeld) {
    // In this mode pad 1 is the controlling pad, so its START ends the fight instead of opening
    // the menu.
    wr8(rdram_, ml::kControlMode, 2);
    wr32(rdram_, ml::kSoundHandleSlots + 0, 0x80501000u);
    wr32(rdram_, ml::kSoundHandleSlots + 36, 0x80502000u);
    wr32(rdram_, ml::kSoundRequestCount, 3);
    pads = [&](unsigned) { h->set_pad(1, ml::kButtonStart); };
    // The button stays down across both rounds, and the second starts in the confirmation state.
    // Both must end the fight, so this check needs neither a release nor an unpaused fight.
    for (uint8_t paused : {0, 3}) {
        wr8(rdram_, ml::kFightRunState, 1);
        wr8(rdram_, ml::kPauseState, paused);
        step();
        EXPECT_EQ(rd8(rdram_, ml::kFightRunState), 0u);
        EXPECT_EQ(rd8(rdram_, ml::kFightExitCode), 1u);
        EXPECT_EQ(rd32(rdram_, ml::kSoundRequestCount), 0u);
    }
    // Every non-zero handle is stopped each time; the handles stay.
    const auto stops = h->fakes.calls_to(callee::kSoundStop);
    // Two handles in each of two steps. The slots are not cleared, so the second step stops the
    // same sounds again.
    ASSERT_EQ(stops.size(), 4u);
    EXPECT_EQ(stops[0].a0, sx(0x80501000u));
    EXPECT_EQ(stops[1].a0, sx(0x80502000u));
    EXPECT_EQ(rd32(rdram_, ml::kSoundHandleSlots), 0x80501000u);
    EXPECT_EQ(h->fakes.count(callee::kSoundEventPost), 2u);
}

TEST_F(FightModeTest, DemonstrationEndsOnStartOfAnyPresentPadOrWhenTheTimerRunsOut) {
    wr8(rdram_, ml::kControlMode, 3);
    // The three steps count 3, 2, 1 down to 0, and the fight ends in the step that reaches 0.
    wr16(rdram_, ml::kDemoTimer, 3);
    step();
    step();
    EXPECT_EQ(rd8(rdram_, ml::kFightRunState), 1u);
    step();
    EXPECT_EQ(rd8(rdram_, ml::kFightRunState), 0u);

    wr8(rdram_, ml::kFightRunState, 1);
    pads = [&](unsigned) { h->set_pad(1, ml::kButtonStart); };
    step();
    EXPECT_EQ(rd8(rdram_, ml::kFightRunState), 0u);
    // The demonstration leaves exit code 0, in contrast to 1 for the controlling pad and 2 for
    // leaving through the menu.
    EXPECT_EQ(rd8(rdram_, ml::kFightExitCode), 0u);
}

TEST_F(FightModeTest, DemoTimerOutsideDemonstrationWrapsAndDoesNothing) {
    wr8(rdram_, ml::kControlMode, 1);
    wr16(rdram_, ml::kDemoTimer, 1);
    step();
    EXPECT_EQ(rd16(rdram_, ml::kDemoTimer), 0u);
    EXPECT_EQ(rd8(rdram_, ml::kFightRunState), 1u);
    step();
    // The timer is counted in every mode and held in 16 bits, so 0 goes on to 65535. Outside the
    // demonstration, reaching 0 must not end the fight.
    EXPECT_EQ(rd16(rdram_, ml::kDemoTimer), 65535u);
}

TEST_F(FightModeTest, AbsentPadTakesNoPartInThePauseMenu) {
    pads = [&](unsigned) {
        h->set_pad(1, ml::kButtonStart);
        // Bit 0 stands for pad 0, so this mask leaves pad 1 out. It is written during the
        // controller read, so the step works with it in the same frame.
        dedara::sb(rdram_, static_cast<int32_t>(ml::kPresentPads), 0x1);
    };
    wr8(rdram_, ml::kStartReleased + 1, 1);
    step();
    EXPECT_EQ(rd8(rdram_, ml::kPauseState), 0u);
    // An absent pad is skipped altogether: its press opens no menu and its flag is not used up.
    EXPECT_EQ(rd8(rdram_, ml::kStartReleased + 1), 1u);
}

struct LimitCase {
    const char* name;
    uint8_t run_state, limit, counter, marked;
    uint8_t expected_counter, expected_hidden;
};

class EndSequenceTest : public FightModeTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(EndSequenceTest, CounterAndHiddenPlayer) {
    const LimitCase& lc = GetParam();
    wr8(rdram_, ml::kFightRunState, lc.run_state);
    // The table is indexed by scene, and the fixture set scene 3.
    wr8(rdram_, ml::kSceneLimitTable + 3, lc.limit);
    wr8(rdram_, ml::kSceneFrameCounter, lc.counter);
    wr8(rdram_, ml::kFinishSlot, lc.marked);
    step();
    EXPECT_EQ(rd8(rdram_, ml::kSceneFrameCounter), lc.expected_counter);
    // The hidden player is numbered from 1, with 0 for none, and is the one that is not marked:
    // mark 0 hides player 2, mark 1 hides player 1.
    EXPECT_EQ(rd8(rdram_, ml::kHiddenPlayer), lc.expected_hidden);
}

// The counter goes up while it is below the limit, and the hiding starts one frame after it gets
// there: from 4 with limit 5 it becomes 5 and nobody is hidden yet. At or above the limit it
// stands still, so 7 stays 7. A limit of 0 switches both off, and so does the running state 1.
INSTANTIATE_TEST_SUITE_P(Limits, EndSequenceTest,
                         ::testing::Values(LimitCase{"no_limit", 3, 0, 9, 0, 9, 0},
                                           LimitCase{"counting", 3, 5, 4, 0, 5, 0},
                                           LimitCase{"at_limit_hides_the_other", 4, 5, 5, 0, 5, 2},
                                           LimitCase{"at_limit_marked_1", 3, 5, 7, 1, 7, 1},
                                           LimitCase{"running_state_not_counted", 1, 5, 2, 0, 2, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FightModeTest, Scene12ControlMode1UsesPadOneForBothFightersAndZ) {
    wr8(rdram_, ml::kSceneNumber, 12);
    wr8(rdram_, ml::kControlMode, 1);
    // Just player 1's first mask is planted, so command 0x1 for both fighters can come only from
    // pad 1 read through player 1's masks.
    wr16(rdram_, ml::kPlayerButtonMasks + 12, 0x8000);
    bmk::translated::mainloop::set_controller_table_probe([](uint8_t* rd, DedaraContext* ctx, uint32_t site, uint32_t pad) {
        // The step's frame holds the pad pointer table at sp + 0x68.
        EXPECT_EQ(dedara::lwu(rd, ctx->sp + 0x68), ml::kPadPointerTable);
        // Each pair of site and pad gets a word of its own, from the low 12 bits of the site plus
        // 4 per pad. Site 0x8001196C with pad 1 lands at 0x80392970, and the stored value tells
        // which site ran.
        dedara::sw(rd, static_cast<int32_t>(0x80392000u + (site & 0xFFF) + 4 * pad), site);
    });
    pads = [&](unsigned read) {
        h->set_pad(0, 0);
        h->set_pad(1, static_cast<uint16_t>(0x8000 | (read == 0 ? ml::kButtonZ : 0)));
    };
    step();
    ASSERT_EQ(h->fight_frame_commands.size(), 1u);
    EXPECT_EQ(h->fight_frame_commands[0], std::make_pair(0x1u, 0x1u));
    EXPECT_EQ(rd8(rdram_, ml::kZButtonHeld), 1u);
    // The held byte follows the button, while the flags byte reports the frame in which it goes
    // down.
    EXPECT_EQ(rd8(rdram_, ml::kZButtonFlags), 1u);
    step();  // Z released
    EXPECT_EQ(rd8(rdram_, ml::kZButtonHeld), 0u);
    EXPECT_EQ(rd8(rdram_, ml::kZButtonFlags), 0u);
    // The fight check ran with the controlling pad, the pause loop with each player.
    EXPECT_EQ(rd32(rdram_, 0x80392000u + (0x96C & 0xFFF) + 4), 0x8001196Cu);
    EXPECT_EQ(rd32(rdram_, 0x80392000u + (0xD3C & 0xFFF) + 0), 0x80011D3Cu);
    EXPECT_EQ(rd32(rdram_, 0x80392000u + (0xD3C & 0xFFF) + 4), 0x80011D3Cu);
}

TEST_F(FightModeTest, ZHeldOverFramesIsPressedOnce) {
    pads = [&](unsigned) { h->set_pad(0, ml::kButtonZ); };
    step();
    EXPECT_EQ(rd8(rdram_, ml::kZButtonFlags), 1u);
    step();
    EXPECT_EQ(rd8(rdram_, ml::kZButtonHeld), 1u);
    EXPECT_EQ(rd8(rdram_, ml::kZButtonFlags), 0u);
}

TEST_F(FightModeTest, ZToggleCounterFollowsTheFight) {
    // The full view is on in fight frames 0 and 1 and off in frame 2, so the three steps show the
    // counter being started, left alone and cleared.
    h->on_fight_frame = [](unsigned frame, uint8_t* rd) { wr8(rd, ml::kMoveListFullView, frame < 2 ? 1 : 0); };
    step();
    EXPECT_EQ(rd8(rdram_, ml::kZToggleCounter), 1u);
    wr8(rdram_, ml::kZToggleCounter, 3);  // counted on by task replies
    step();
    // A frame that finds the view still on must not set the counter back to 1, or the counts added
    // in between would be lost.
    EXPECT_EQ(rd8(rdram_, ml::kZToggleCounter), 3u);
    step();
    EXPECT_EQ(rd8(rdram_, ml::kZToggleCounter), 0u);
}

TEST_F(FightModeTest, FightFrameResultCameraModeAndMatchOver) {
    wr8(rdram_, ml::kSettingsCameraRange, 1);
    // These writes happen inside the fight frame, so the rest of the same step has to react to
    // them. Frame 1 selects the close-up camera and frame 2 marks the end of the round.
    h->on_fight_frame = [](unsigned frame, uint8_t* rd) {
        if (frame == 1) {
            wr8(rd, ml::kCloseupViewTimer, 1);
            wr8(rd, ml::kCameraOverrideMode, 1);
        }
        if (frame == 2) wr16(rd, ml::kRoundEndMarker, 1);
    };
    wr32(rdram_, ml::kScreenItemCount, 5);
    wr16(rdram_, ml::kGlyphList, 0x41);
    wr16(rdram_, ml::kStageTimer, 7);
    step();
    EXPECT_EQ(rd8(rdram_, ml::kFrameResultByte), 0x34u);
    // The items and glyphs left by the previous frame are emptied, so the new frame starts its
    // lists from nothing.
    EXPECT_EQ(rd32(rdram_, ml::kScreenItemCount), 0u);
    EXPECT_EQ(rd16(rdram_, ml::kGlyphList), 0u);
    EXPECT_EQ(rd16(rdram_, ml::kStageTimer), 8u);
    step();
    step();
    EXPECT_EQ(rd8(rdram_, ml::kFightRunState), 2u);
    EXPECT_EQ(rd8(rdram_, ml::kMatchOverLatch), 1u);
    wr8(rdram_, ml::kFightRunState, 3);
    step();  // latched: the state is raised once
    EXPECT_EQ(rd8(rdram_, ml::kFightRunState), 3u);
    const auto modes = h->fakes.calls_to(callee::kCameraSetRangeMode);
    // One call for each of the four steps, including the last in run state 3. The first passes the
    // range from the settings, the second passes 3 because the fight frame had just set the
    // close-up timer and the override.
    ASSERT_EQ(modes.size(), 4u);
    EXPECT_EQ(modes[0].a0, 1);
    EXPECT_EQ(modes[1].a0, 3);
}

struct StageTimerCase {
    const char* name;
    uint16_t timer;
    uint8_t z_toggle;  // the move list's full view byte
    uint16_t expected;
};

class StageTimerTest : public FightModeTest, public ::testing::WithParamInterface<StageTimerCase> {};

// The stage timer counts a running frame only while it is set and the Z toggle is off.
TEST_P(StageTimerTest, CountsOnlyWhenSetAndTheZToggleIsOff) {
    const StageTimerCase& tc = GetParam();
    wr16(rdram_, ml::kStageTimer, tc.timer);
    wr8(rdram_, ml::kMoveListFullView, tc.z_toggle);
    step();
    EXPECT_EQ(rd16(rdram_, ml::kStageTimer), tc.expected);
    EXPECT_EQ(h->fight_frames, 1u);
}

// Zero means that the timer is not set, so it never starts by itself. The wrap has the same
// effect: 0xFFFF counts to 0x10000, which is stored as 0 and then no longer counts.
INSTANTIATE_TEST_SUITE_P(Cases, StageTimerTest,
                         ::testing::Values(StageTimerCase{"counts", 7, 0, 8}, StageTimerCase{"one_counts", 1, 0, 2},
                                           StageTimerCase{"zero_stays_zero", 0, 0, 0},
                                           StageTimerCase{"z_toggle_holds_it", 7, 1, 7},
                                           StageTimerCase{"any_z_toggle_value_holds_it", 7, 2, 7},
                                           StageTimerCase{"zero_with_z_toggle", 0, 1, 0},
                                           StageTimerCase{"wraps_in_16_bits", 0xFFFF, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FightModeTest, SnapshotAndHeightWords) {
    for (uint32_t p = 0; p < 2; ++p) {
        // The fight objects lie 256 bytes apart. Every planted field differs between the two, so a
        // snapshot taken from the wrong fighter would show.
        const uint32_t o = ml::kFightObject + 256 * p;
        wr32(rdram_, o + 0x04, 100 + p);
        wr32(rdram_, o + 0x08, 200 + p);
        wr32(rdram_, o + 0x0C, 300 + p);
        wr8(rdram_, o + 0x14, 0x11 + p);
        wr8(rdram_, o + 0x24, 0x21 + p);
        wr16(rdram_, o + 0x34, 0x3344 + p);
        wr32(rdram_, o + 0x98, p == 0 ? 0u : 50u);
    }
    wr8(rdram_, ml::kPauseState, 1);  // the snapshot runs while paused too
    step();
    // The tracked records are 48 bytes each, so this is fighter 1's. It takes the three position
    // words in order, then two bytes and a halfword from +0x20.
    const uint32_t r1 = ml::kTrackedPoints + 48;
    EXPECT_EQ(rd32(rdram_, r1 + 0x00), 101u);
    EXPECT_EQ(rd32(rdram_, r1 + 0x04), 201u);
    EXPECT_EQ(rd32(rdram_, r1 + 0x08), 301u);
    EXPECT_EQ(rd8(rdram_, r1 + 0x20), 0x12u);
    EXPECT_EQ(rd8(rdram_, r1 + 0x21), 0x22u);
    EXPECT_EQ(rd16(rdram_, r1 + 0x22), 0x3345u);
    EXPECT_EQ(rd32(rdram_, ml::kTrackedPoints + 0x24), 0u);
    // Outside scene 0 the height word is the negated field +0x98: 50 gives -50, and fighter 0's 0
    // stays 0.
    EXPECT_EQ(static_cast<int32_t>(rd32(rdram_, r1 + 0x24)), -50);
    EXPECT_EQ(rd8(rdram_, ml::kSceneSpriteParameter2), 1u);
    // Scene 0: slot +0x0C when +0x98 is 0, else 0.
    wr8(rdram_, ml::kSceneNumber, 0);
    step();
    EXPECT_EQ(rd32(rdram_, ml::kTrackedPoints + 0x24), 300u);
    EXPECT_EQ(rd32(rdram_, r1 + 0x24), 0u);
}

TEST_F(FightModeTest, VertexOffsetsOnFrame190OfARunningFight) {
    // Fighter 1 alone is on frame 190, so a single call shows that the second fighter is checked
    // as well.
    wr16(rdram_, ml::kFightObject + 256 + 0x34, 190);
    step();
    const auto calls = h->fakes.calls_to(callee::kFunc8003021C);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].a0, sx(0x8023E408u));
    EXPECT_EQ(calls[0].a1, sx(0x8023F0F0u));
    EXPECT_EQ(calls[0].a2, 147);
    wr8(rdram_, ml::kPauseState, 1);
    step();
    // The frame number still matches, but the paused fight makes no further call.
    EXPECT_EQ(h->fakes.count(callee::kFunc8003021C), 1u);
}

TEST_F(FightModeTest, ChangeOfCharacterReloadsTheFighterEveryCallWhileAsked) {
    wr8(rdram_, ml::kMatchSetup + 0, 2);
    wr8(rdram_, ml::kMatchSetup + 1, 5);
    // The request is the character number plus one, which leaves 0 free for no request: 71 asks
    // for character 70. The offset of 256 selects fighter 1.
    wr8(rdram_, ml::kFighterCharacterChange + 256, 71);
    wr8(rdram_, ml::kPauseState, 1);  // also while paused
    wr8(rdram_, ml::kSpriteLoadedByte, 9);
    wr16(rdram_, ml::kSpriteLoadFlags, 9);
    h->plant_cartridge();
    // Character 70's data is planted like any other.
    dedara::sw(rdram_, static_cast<int32_t>(ml::kSegmentRomTable + 8 * 73), kRomFighterBase);
    dedara::sw(rdram_, static_cast<int32_t>(ml::kSegmentRomTable + 8 * 73 + 4), kRomFighterBase + 8);
    h->fakes.add(callee::kInflate);
    step();
    EXPECT_EQ(rd8(rdram_, ml::kMatchSetup + 1), 70u);
    const std::vector<uint32_t> expected = {callee::kRomDmaReadBlocks, callee::kInflate,           callee::kRomDmaReadBlocks,
                                            callee::kInflate,          callee::kFightTlbSetup,          callee::kFighterPalettesLoad,
                                            callee::kAssetRecordLoad,  callee::kSegmentEntryInit,  callee::kSpriteSetLoad,
                                            callee::kSpriteSetLoad};
    // Other calls of the step are left out, but the order and number of the reload's own calls
    // must match exactly.
    std::vector<uint32_t> reload;
    for (uint32_t v : h->call_sequence()) {
        if (std::find(expected.begin(), expected.end(), v) != expected.end()) reload.push_back(v);
    }
    EXPECT_EQ(reload, expected);
    // The second read is the one for the fighter's own data, so it must start at the address
    // planted in entry 73.
    EXPECT_EQ(h->fakes.calls_to(callee::kRomDmaReadBlocks)[1].a0, sx(kRomFighterBase));
    EXPECT_EQ(h->fakes.calls_to(callee::kFighterPalettesLoad)[0].a1, 70);
    EXPECT_EQ(h->fakes.calls_to(callee::kAssetRecordLoad)[0].a0, 1);
    EXPECT_EQ(h->fakes.calls_to(callee::kAssetRecordLoad)[0].a1, 70);
    EXPECT_EQ(h->fakes.calls_to(callee::kSegmentEntryInit)[0].a0, 9);
    // Fighter 1's asset lies 800 bytes after fighter 0's.
    EXPECT_EQ(h->fakes.calls_to(callee::kSegmentEntryInit)[0].a1, sx(0x8011E880u));
    EXPECT_EQ(h->fakes.calls_to(callee::kSpriteSetLoad)[1].a1, 70);
    EXPECT_EQ(rd8(rdram_, ml::kSpriteLoadedByte), 0u);
    EXPECT_EQ(rd16(rdram_, ml::kSpriteLoadFlags), 0u);
    EXPECT_EQ(rd8(rdram_, ml::kSpriteReloadBytes), 255u);
    EXPECT_EQ(rd8(rdram_, ml::kSpriteReloadBytes + 1), 255u);
    step();
    // The request byte is not cleared by the reload, so a second step loads everything again.
    EXPECT_EQ(h->fakes.count(callee::kFightTlbSetup), 2u);
}

TEST_F(FightModeTest, SoundHandlesStopLeavesTheHandles) {
    wr32(rdram_, ml::kSoundHandleSlots + 4 * 3, 0x80501111u);
    wr32(rdram_, ml::kSoundHandleSlots + 4 * 9, 0x80502222u);
    wr32(rdram_, ml::kSoundRequestCount, 7);
    DedaraContext ctx = fresh_context();
    sound_handles_stop(rdram_, &ctx);
    EXPECT_EQ(static_cast<uint32_t>(ctx.sp), kTestStack);
    const auto stops = h->fakes.calls_to(callee::kSoundStop);
    ASSERT_EQ(stops.size(), 2u);
    EXPECT_EQ(stops[0].a0, sx(0x80501111u));
    EXPECT_EQ(stops[1].a0, sx(0x80502222u));
    EXPECT_EQ(rd32(rdram_, ml::kSoundRequestCount), 0u);
    // Offset 12 is slot 3. The sounds are stopped and the request count is cleared, but the handle
    // is still there afterwards.
    EXPECT_EQ(rd32(rdram_, ml::kSoundHandleSlots + 12), 0x80501111u);
}

}  // namespace
}  // namespace mainloop_test

namespace mainloop_test {
namespace {

using namespace bmk::translated;

// Entries inside the step's body run the rest of the step from the frame they find.
TEST_F(FightModeTest, EntriesRunTheRestOfTheStepFromTheirFrame) {
    wr8(rdram_, ml::kControlMode, 2);
    // Player 0 could open the menu with this flag set. The pause state staying 0 below therefore
    // shows that the loop began at player 1.
    wr8(rdram_, ml::kStartReleased, 1);
    h->set_pad(0, ml::kButtonStart);
    h->set_pad(1, ml::kButtonStart);
    // The part of the step that reads the pads does not run from these entries, so the test fills
    // the pointer table itself, with one 6-byte record per pad.
    for (uint32_t p = 0; p < 4; ++p) wr32(rdram_, ml::kPadPointerTable + 4 * p, ml::kPadTable + 6 * p);
    wr8(rdram_, ml::kPresentPads, 3);
    DedaraContext ctx = fresh_context();
    // An entry expects the step's 0x70-byte frame to be open already and releases it on return.
    // Without this line the stack pointer would end 0x70 above the test's stack.
    ctx.sp -= 0x70;
    dedara::sw(rdram_, ctx.sp + 0x60, 1);  // the pause loop's player
    dedara::sw(rdram_, ctx.sp + 0x68, ml::kPadPointerTable);
    run_fight_mode_pause_loop_80011D3C(rdram_, &ctx);
    EXPECT_EQ(static_cast<uint32_t>(ctx.sp), kTestStack);
    EXPECT_EQ(rd8(rdram_, ml::kPauseState), 0u);  // player 0 was not looked at
    EXPECT_EQ(rd8(rdram_, ml::kFightRunState), 0u);
    EXPECT_EQ(rd8(rdram_, ml::kFightExitCode), 1u);
    EXPECT_EQ(h->fakes.count(callee::kControllerRead), 0u);

    // The START case of state 2 for player 0, then player 1's turn of the loop.
    wr8(rdram_, ml::kFightRunState, 1);
    wr8(rdram_, ml::kControlMode, 0);
    wr8(rdram_, ml::kPauseState, 2);
    wr8(rdram_, ml::kPauseOwner, 0);
    ctx = fresh_context();
    ctx.sp -= 0x70;
    // Player 0 is the current one, so after its START case the loop still has player 1 to go
    // through.
    dedara::sw(rdram_, ctx.sp + 0x60, 0);
    dedara::sw(rdram_, ctx.sp + 0x68, ml::kPadPointerTable);
    run_fight_mode_start_case2_80011F7C(rdram_, &ctx);
    EXPECT_EQ(static_cast<uint32_t>(ctx.sp), kTestStack);
    EXPECT_EQ(rd8(rdram_, ml::kPauseState), 3u);
    EXPECT_EQ(rd8(rdram_, ml::kStartReleased + 1), 0u);  // player 1's press was consumed
}

TEST(MainLoopRegistry, EveryRoutineAndEntryIsInTheResidentSection) {
    const std::pair<uint32_t, const char*> routines[] = {
        {0x8000F960, "game_main"},
        {0x8000FA70, "frame_queue_create"},
        {0x8000FAA0, "game_main_loop"},
        {0x80011824, "run_fight_mode"},
        {0x80011D3C, "run_fight_mode_pause_loop_80011D3C"},
        {0x80011F18, "run_fight_mode_start_case0_80011F18"},
        {0x80011F44, "run_fight_mode_start_case1_80011F44"},
        {0x80011F7C, "run_fight_mode_start_case2_80011F7C"},
        {0x80011F98, "run_fight_mode_start_case3_80011F98"},
        {0x80011FB4, "run_fight_mode_start_case4_80011FB4"},
        {0x8001205C, "pad_to_commands"},
        {0x80012198, "fighter_data_load"},
        {0x80012260, "load_front_end_overlay"},
        {0x80012390, "framebuffer_clear"},
        {0x800123D0, "inflate_default_work"},
        {0x800123F8, "small_images_load_char13"},
        {0x80012428, "small_images_load"},
        {0x80012604, "screen_clear_list"},
        {0x80012724, "sound_handles_stop"},
        {0x80012780, "object_bursts_spawn"},
        {0x800129A0, "view_setup"},
        {0x80012ADC, "compressed_asset_load"},
        {0x80012B74, "view_perspective_build"},
    };
    for (const auto& [vram, name] : routines) {
        const char* registered = dedara::registered_function_name(kSectionResident, vram);
        // A missing routine gives null, so the test stops here before the name is compared.
        ASSERT_NE(registered, nullptr) << std::hex << vram;
        EXPECT_STREQ(registered, name);
    }
    const auto list = dedara::build_function_list(kSectionResident, 0x8000F960u, 0x3A7A0u);
    // The offset counts from the section base: 0x8000F960 + 0x140 is 0x8000FAA0, the main loop.
    const auto loop = std::find_if(list.begin(), list.end(), [](const dedara::FuncEntry& e) { return e.offset == 0x140; });
    ASSERT_NE(loop, list.end());
    // 0x8000FAA0 + 0x1D84 is 0x80011824, so the main loop's size reaches exactly to the start of
    // run_fight_mode.
    EXPECT_EQ(loop->rom_size, 0x1D84u);
}

}  // namespace
}  // namespace mainloop_test
