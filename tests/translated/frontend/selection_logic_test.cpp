// The selection screen's logic per controller: cursor motion with auto-repeat and wrap, the
// roulette, confirmations after the input delay, leaving, joining, colours, team sizes, and
// the announcements with the completion.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/frontend/selection.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::frontend;
using namespace bmk::translated::frontend::selection;

uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
int32_t rd32s(const uint8_t* rd, uint32_t a) { return dedara::lw(rd, static_cast<int32_t>(a)); }
uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr16(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sh(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }

constexpr uint32_t kStack = 0x800F0000u;
constexpr uint32_t kGeneratorState = 0x80048310u;
constexpr uint32_t kSoundPlay = 0x8002F594u, kSoundStateGet = 0x8002F57Cu, kSoundStop = 0x8002F798u;
constexpr uint32_t kA = 0x8000, kB = 0x4000, kZ = 0x2000, kStart = 0x1000;
constexpr uint32_t kUp = 0x0800, kDown = 0x0400, kLeft = 0x0200, kRight = 0x0100;

class SelectionLogicTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        for (uint32_t a : {kFeSetMode, kMenuPageEnter, kSoundStop, 0x801BCC54u}) fakes_.add(a);
        // Each started sound stays busy for `sound_frames_` state reads.
        fakes_.add(kSoundPlay, [this](uint8_t* rd, DedaraContext* ctx) {
            names_.push_back(static_cast<int32_t>(ctx->a1));
            wr32(rd, static_cast<uint32_t>(ctx->a2), 0x80300000u + static_cast<uint32_t>(names_.size()));
            busy_ = sound_frames_;
        });
        fakes_.add(kSoundStateGet, [this](uint8_t*, DedaraContext* ctx) {
            ctx->v0 = (ctx->a0 != 0 && busy_ > 0) ? 1 : 0;
            if (busy_ > 0) --busy_;
        });
        for (uint32_t m = 0; m < 11; ++m) wr16(rdram_, kCharacterRecord + kCharacterRecordSize * m + 0x10, 100 + m);
    }
    // A selection screen as the set-up leaves it, with the input delay already spent.
    void setup(uint32_t side, uint32_t selector, uint32_t c0 = 0, uint32_t c1 = 1) {
        wr8(rdram_, kMatchSetup + 0, c0);
        wr8(rdram_, kMatchSetup + 1, c1);
        call_setup(side, selector);
        wr8(rdram_, kInputDelay, 40);
    }
    void call_setup(uint32_t side, uint32_t selector) {
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, side).arg(1, selector);
        menu_select_setup(rdram_, b);
    }
    // One frame of controller u.
    void pad(uint32_t u, uint32_t buttons, uint32_t high = 0) {
        wr32(rdram_, kFeFrameCounter, rd32(rdram_, kFeFrameCounter) + (u == 0 ? 1 : 0));
        wr32(rdram_, kStack + 0x10, kFeFrameState);
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, u).arg(2, high).arg(3, buttons);
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before = b->ra;
        selection_screen_logic(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before) << "the return address";
    }
    int32_t scroll(uint32_t s = 0) const { return rd32s(rdram_, kScroll + 4 * s); }
    int32_t target(uint32_t s = 0) const { return rd32s(rdram_, kTargetItem + 4 * s); }

    testkit::Fakes fakes_;
    std::vector<int32_t> names_;
    int busy_ = 0;
    int sound_frames_ = 3;
};

TEST_F(SelectionLogicTest, LeftFromTheFirstCharacterWraps) {
    setup(0, 3, 0, 5);
    pad(0, kLeft);
    EXPECT_EQ(target(), 9);
    EXPECT_EQ(scroll(), 690);
    for (int i = 0; i < 6; ++i) pad(0, kLeft);
    EXPECT_EQ(scroll(), 630);
    pad(0, kLeft);
    EXPECT_EQ(scroll(), 630);
    EXPECT_EQ(target(), 9);
}

TEST_F(SelectionLogicTest, RightFromTheLastCharacterWraps) {
    setup(0, 3, 9, 5);
    pad(0, kRight);
    EXPECT_EQ(target(), 0);
    EXPECT_EQ(scroll(), -60);
    for (int i = 0; i < 8; ++i) pad(0, kRight);
    EXPECT_EQ(scroll(), -10);
}

TEST_F(SelectionLogicTest, GlideStopsShortOfTheTarget) {
    setup(0, 3, 0, 5);
    for (int i = 0; i < 7; ++i) pad(0, kRight);
    EXPECT_EQ(target(), 1);
    EXPECT_EQ(scroll(), 60);
    setup(0, 3, 0, 5);
    pad(0, kRight);
    EXPECT_EQ(scroll(), 10);
    for (int i = 0; i < 10; ++i) pad(0, 0);
    EXPECT_EQ(scroll(), 66);
}

TEST_F(SelectionLogicTest, AutoRepeatAfterTenThenSevenFrames) {
    setup(0, 3, 0, 5);
    std::vector<int> steps;
    for (int f = 0; f < 30; ++f) {
        const int before = target();
        pad(0, kRight);
        if (target() != before) steps.push_back(f);
    }
    EXPECT_EQ(steps, (std::vector<int>{0, 10, 17, 24}));
    setup(0, 3, 0, 5);
    for (int f = 0; f < 12; ++f) pad(0, kLeft | kRight);
    EXPECT_EQ(target(), 0);
}

TEST_F(SelectionLogicTest, RouletteRunsOneLapAndConfirms) {
    setup(0, 3, 0, 5);
    wr8(rdram_, kItemCount, 10);
    // The generator's next value picks character 1, just ahead of the scroll.
    uint32_t seed = 0;
    for (uint32_t s = 1;; ++s) {
        if ((static_cast<uint32_t>((4ull * s + 2) * (4ull * s + 3)) >> 2) % 10 == 1) {
            seed = s;
            break;
        }
    }
    wr32(rdram_, kGeneratorState, seed);
    pad(0, kStart | kUp);
    pad(0, 0);  // release: the start of the spin
    ASSERT_EQ(target(), 1);
    ASSERT_NE(rd8(rdram_, kRouletteState), 0u);
    // Units per frame by delay: (d / 2 + 70) / d.
    const std::map<int32_t, int32_t> step = {{3, 23}, {4, 18},  {5, 14}, {6, 12}, {7, 10},
                                             {8, 9},  {9, 8},   {10, 7}, {11, 6}, {12, 6}};
    int frames = 0, passes = 0, laps = 0;
    bool inside = false;
    std::vector<int32_t> delays;  // the delay after each decelerating frame
    while (rd8(rdram_, kRouletteState) != 0 && frames < 1000) {
        SCOPED_TRACE(frames);
        const int32_t before = scroll();
        const int32_t d = rd32s(rdram_, kMoveDelay);
        pad(0, 0);
        ++frames;
        if (scroll() < before - 300) ++laps;
        const bool now = (rd8(rdram_, kRouletteState) & 4) != 0;
        if (now && !inside) ++passes;
        inside = now;
        if (rd8(rdram_, kRouletteState) == 0) break;
        // The wheel moves by the delay it had on entering the frame.
        ASSERT_EQ(step.count(d), 1u) << d;
        EXPECT_EQ((scroll() - before + 700) % 700, step.at(d));
        if (passes == 0 || inside) {
            EXPECT_EQ(rd32s(rdram_, kMoveDelay), 4) << "full speed until the window is left";
        } else {
            delays.push_back(rd32s(rdram_, kMoveDelay));
            // One more for each character passed: 3 after the pass, 11 on the one before
            // the target.
            EXPECT_EQ(rd32s(rdram_, kMoveDelay), 12 - ((1 + 10 - scroll() / 70) % 10)) << scroll();
        }
    }
    EXPECT_EQ(passes, 1) << "the first pass only arms the deceleration";
    EXPECT_EQ(rd8(rdram_, kLockMask) & 1, 1u);
    EXPECT_LE(scroll(), 70);
    EXPECT_EQ(laps, 1) << "one full turn of the wheel after the first pass";
    // The wheel slows character by character, every delay from 3 to 11 in turn.
    ASSERT_FALSE(delays.empty());
    EXPECT_EQ(delays.front(), 3);
    for (std::size_t k = 1; k < delays.size(); ++k) {
        EXPECT_TRUE(delays[k] == delays[k - 1] || delays[k] == delays[k - 1] + 1) << k;
    }
    EXPECT_GE(delays.back(), 11);
    const std::set<int32_t> seen(delays.begin(), delays.end());
    for (int32_t d = 3; d <= 11; ++d) EXPECT_EQ(seen.count(d), 1u) << d;
}

// One roulette frame of either side at the edges of its target's window (70 t, 70 t + 70,
// both outside) and of the wheel's end (70 n wraps to 0). At delay 4 the wheel moves 18.
TEST_F(SelectionLogicTest, RouletteWindowAndWrapEdgesOnEitherSide) {
    struct Row {
        int32_t target, scroll, scroll_after;
        bool inside;
    };
    for (uint32_t u : {0u, 1u}) {
        for (const Row& r : {Row{1, 52, 70, false}, Row{1, 53, 71, true}, Row{1, 121, 139, true},
                             Row{1, 122, 140, false}, Row{9, 681, 699, true}, Row{9, 682, 0, false}}) {
            SCOPED_TRACE(testing::Message() << "side " << u << " from " << r.scroll);
            setup(0, 3, 0, 5);
            wr8(rdram_, kItemCount, 10);
            wr32(rdram_, kTargetItem + 4 * u, static_cast<uint32_t>(r.target));
            wr32(rdram_, kMoveDelay + 4 * u, 4);
            wr32(rdram_, kScroll + 4 * u, static_cast<uint32_t>(r.scroll));
            wr8(rdram_, kRouletteState + u, 1);
            wr8(rdram_, kRouletteState + (1 - u), 0);
            pad(u, 0);
            EXPECT_EQ(scroll(u), r.scroll_after);
            EXPECT_EQ(rd8(rdram_, kRouletteState + u), r.inside ? 6u : 1u);
        }
    }
}

TEST_F(SelectionLogicTest, ReleaseDuringTheSpinSetsTheDelayToTen) {
    struct Row {
        uint32_t held, then;  // buttons in the spin's first frame and its second
        uint32_t stick;       // the second frame's other pad word
        int32_t delay;        // after the second frame
    };
    const Row rows[] = {
        {kRight, 0, 0, 10},           // released with nothing else held: 7 units per frame
        {kLeft, 0, 0, 10},
        {kRight | kA, kA, 0, 4},      // another button still held: the spin keeps its 18
        {kRight, 0, 0x00400000u, 4},  // the stick off its rest
        {0, 0, 0, 4},                 // nothing changed
        {kRight, kRight, 0, 4},
        {0, kRight, 0, 4},            // a press is a change too, but a button is held
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.held << " " << r.then << " " << r.stick);
        setup(0, 3, 0, 5);
        wr8(rdram_, kItemCount, 10);
        // Spinning before the first pass, target 5 far ahead.
        wr8(rdram_, kRouletteState, 1);
        wr32(rdram_, kMoveDelay, 4);
        wr32(rdram_, kTargetItem, 5);
        wr32(rdram_, kScroll, 0);
        wr32(rdram_, kFePadPrevious, 0);  // nothing held before
        wr32(rdram_, kFePadPrevious + 4, 0);
        pad(0, r.held);
        EXPECT_EQ(scroll(), 18);
        EXPECT_EQ(rd32s(rdram_, kMoveDelay), 4);
        pad(0, r.then, r.stick);
        EXPECT_EQ(rd32s(rdram_, kMoveDelay), r.delay);
        EXPECT_EQ(scroll(), r.delay == 10 ? 25 : 36);
        EXPECT_EQ(rd8(rdram_, kRouletteState), 1u);
        EXPECT_EQ(target(), 5);
    }
}

TEST_F(SelectionLogicTest, ConfirmWaitsForTheInputDelayAndAFreshPress) {
    setup(0, 3, 2, 5);
    wr8(rdram_, kInputDelay, 0);
    for (int f = 0; f < 40; ++f) pad(0, f == 39 ? kB : f % 2 == 0 ? kA : 0);
    EXPECT_EQ(rd8(rdram_, kLockMask), 0u);
    EXPECT_EQ(rd8(rdram_, kInputDelay), 40u);
    pad(0, kB | kA);  // A while B is still held: nothing
    EXPECT_EQ(rd8(rdram_, kLockMask), 0u);
    pad(0, 0);
    pad(0, kA);
    EXPECT_EQ(rd8(rdram_, kLockMask), 1u);
    EXPECT_EQ(rd8(rdram_, kFirstConfirmer), 0u);
}

// START alone confirms like A; only START with up (or down) spins the roulette.
TEST_F(SelectionLogicTest, StartAloneConfirms) {
    for (uint32_t buttons : {kStart, kStart | kLeft}) {
        SCOPED_TRACE(buttons);
        setup(0, 3, 2, 5);
        wr8(rdram_, kInputDelay, 40);
        pad(0, 0);
        pad(0, buttons);
        EXPECT_EQ(rd8(rdram_, kLockMask), 1u);
        EXPECT_EQ(rd8(rdram_, kRouletteState), 0u);
    }
}

// Each of A, B, START and the four C buttons confirms on its own; L, R and the two unused
// bits do not.
TEST_F(SelectionLogicTest, EveryConfirmButtonAloneConfirms) {
    const struct {
        uint32_t buttons, lock;
    } rows[] = {{kA, 1},      {kB, 1},      {kStart, 1},  {0x0001, 1}, {0x0002, 1}, {0x0004, 1},
                {0x0008, 1},  {0x0010, 0},  {0x0020, 0},  {0x0040, 0}, {0x0080, 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.buttons);
        setup(0, 3, 2, 5);
        wr8(rdram_, kInputDelay, 40);
        pad(0, 0);
        pad(0, r.buttons);
        EXPECT_EQ(rd8(rdram_, kLockMask), r.lock);
    }
}

TEST_F(SelectionLogicTest, ZLeavesBySelectorAndStage) {
    struct Row {
        uint32_t selector, stage, buttons;
        int mode;  // -1: stays
    };
    for (const Row& r : {Row{0, 0, kZ, 0}, Row{2, 0, kZ, -1}, Row{7, 3, kZ, 0}, Row{9, 3, kZ, 0},
                         Row{5, 0, kB, 2}, Row{5, 0, kZ, 9}, Row{3, 0, kB, -1}}) {
        SCOPED_TRACE(r.selector);
        fakes_.clear_calls();
        wr8(rdram_, settings::kLadderPosition, r.stage);
        setup(0, r.selector);
        wr8(rdram_, kInputDelay, 0);
        fakes_.clear_calls();
        pad(0, r.buttons);
        if (r.mode < 0) {
            EXPECT_EQ(fakes_.count(kFeSetMode), 0u);
        } else {
            ASSERT_EQ(fakes_.count(kFeSetMode), 1u);
            EXPECT_EQ(fakes_.calls_to(kFeSetMode)[0].a0, r.mode);
            EXPECT_EQ(rd32(rdram_, kFeStateFlags), 0u);
            if (r.selector == 5) {
                EXPECT_EQ(rd8(rdram_, kLeaveByte), r.mode == 2 ? 1u : 0u);
            }
            EXPECT_EQ(fakes_.count(kMenuPageEnter), r.mode == 9 ? 1u : 0u);
        }
    }
}

TEST_F(SelectionLogicTest, StartJoinsTheComputerSide) {
    setup(0, 0, 2, 4);
    ASSERT_EQ(rd8(rdram_, kControlMode), 2u);
    pad(0, 0);
    pad(0, kA);  // side 0 confirms
    ASSERT_EQ(rd8(rdram_, kLockMask), 1u);
    for (uint32_t i = 0; i < 11; ++i) {
        wr16(rdram_, kLift + 4 * i, 0x100 + i);
        dedara::swc1(rdram_, static_cast<int32_t>(kSpin + 8 * i), 3.5f + static_cast<float>(i));
    }
    wr8(rdram_, kRouletteState, 5);
    pad(1, kStart);
    EXPECT_EQ(rd8(rdram_, kControlMode), 0u);
    EXPECT_EQ(rd8(rdram_, kLockMask), 0u) << "the confirmed opponent is released";
    // The released side's lift and spin of every one of the 11 characters, and its roulette.
    for (uint32_t i = 0; i < 11; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(dedara::lhu(rdram_, static_cast<int32_t>(kLift + 4 * i)), 0u);
        EXPECT_EQ(dedara::lwc1(rdram_, static_cast<int32_t>(kSpin + 8 * i)), 0.0f);
    }
    EXPECT_EQ(rd8(rdram_, kRouletteState), 0u);
    EXPECT_EQ(rd8(rdram_, kAnnounceState), 0u);
    ASSERT_EQ(fakes_.count(kSoundPlay), 1u);  // the join sound (side 0's name waits for its call)
    EXPECT_EQ(fakes_.calls_to(kSoundPlay)[0].a1, 8);

    setup(0, 6, 2, 4);
    pad(1, kStart);
    EXPECT_EQ(rd8(rdram_, kControlMode), 2u) << "no joining on the selector-6 screen";
}

TEST_F(SelectionLogicTest, ColourChangesOnRelease) {
    setup(0, 3, 2, 5);
    wr8(rdram_, kSelectionColour, 0);
    pad(0, kUp);
    EXPECT_EQ(rd8(rdram_, kSelectionColour), 0u);
    pad(0, 0);
    EXPECT_EQ(rd8(rdram_, kSelectionColour), 1u);
    pad(0, kDown);
    pad(0, 0);
    pad(0, kDown);
    pad(0, 0);
    EXPECT_EQ(rd8(rdram_, kSelectionColour), 6u) << "down from 0 gives grade + 6";
}

TEST_F(SelectionLogicTest, TeamSizePhase) {
    setup(0, 8, 0, 1);
    ASSERT_EQ(rd8(rdram_, kSelector), 0x38u);
    for (int i = 0; i < 5; ++i) {
        pad(0, kLeft);
        pad(0, 0);
    }
    EXPECT_EQ(rd8(rdram_, settings::kCharacterListSizes), 2u);
    EXPECT_EQ(target(), 0) << "the cursor does not move";
    for (int i = 0; i < 12; ++i) {
        pad(0, kRight);
        pad(0, 0);
    }
    EXPECT_EQ(rd8(rdram_, settings::kCharacterListSizes), 11u);
    pad(0, kA);
    EXPECT_EQ(rd8(rdram_, kSelector), 0x28u) << "side 0's phase ends";
    EXPECT_EQ(rd8(rdram_, kTeamCount), 0u);
}

// The press that ends the team-size phase is used up: up let go on that frame changes no colour.
TEST_F(SelectionLogicTest, ThePressThatEndsTheTeamSizePhaseDoesNothingElse) {
    setup(0, 8, 0, 1);
    wr8(rdram_, kSelectionColour, 0);
    pad(0, kUp);
    pad(0, kA);
    EXPECT_EQ(rd8(rdram_, kSelector), 0x28u);
    EXPECT_EQ(rd8(rdram_, kSelectionColour), 0u);
    EXPECT_EQ(rd32(rdram_, kFePadPrevious + 4), kA) << "the pad history is written";
}

// The screen's logic runs only while element flag 0x20 or 0x40 is set; with neither a press
// does nothing and the pad history stays.
TEST_F(SelectionLogicTest, NothingHappensUntilTheScreenFlagsAreUp) {
    struct Row {
        uint32_t flags;
        bool runs;
    };
    for (const Row r : {Row{0x00, false}, Row{0x11F, false}, Row{0x20, true}, Row{0x40, true}, Row{0x60, true}}) {
        SCOPED_TRACE(r.flags);
        setup(0, 3, 2, 5);
        pad(0, 0);
        wr32(rdram_, kFeStateFlags, r.flags);
        wr32(rdram_, kFePadPrevious + 4, 0);
        pad(0, kA);
        EXPECT_EQ(rd8(rdram_, kLockMask), r.runs ? 1u : 0u);
        EXPECT_EQ(rd32(rdram_, kFePadPrevious + 4), r.runs ? kA : 0u);
    }
}

TEST_F(SelectionLogicTest, AnnouncementsOneAfterTheOtherAndCompletion) {
    setup(0, 3, 2, 5);
    pad(0, kA);
    pad(1, kA);
    EXPECT_TRUE(names_.empty()) << "names are spoken in the confirming controller's next call";
    pad(0, 0);
    EXPECT_EQ(names_, (std::vector<int32_t>{102}));
    EXPECT_EQ(rd32(rdram_, kFeStateFlags) & 0x80, 0x80u) << "both confirmed: complete";
    // Side 1's name waits for side 0's sound to finish.
    for (int f = 0; f < 6; ++f) {
        pad(0, 0);
        pad(1, 0);
    }
    EXPECT_EQ(names_, (std::vector<int32_t>{102, 105}));
    EXPECT_EQ(rd32(rdram_, kFeStateFlags) & 0x80, 0x80u);
    EXPECT_EQ(rd32(rdram_, kFeDrawInterval), 2u);
    EXPECT_EQ(rd8(rdram_, kAnnounceState), 7u);
    const size_t plays = fakes_.count(kSoundPlay);
    pad(0, kA);
    pad(1, kA);
    EXPECT_EQ(fakes_.count(kSoundPlay), plays);
    // Once both names are spoken, the completion is made again every frame only for
    // selector 6 or a team selector.
    for (uint32_t sel : {3u, 6u, 8u, 0x0Bu, 2u}) {
        SCOPED_TRACE(sel);
        wr8(rdram_, kSelector, sel);
        wr32(rdram_, kFeStateFlags, 0);
        wr32(rdram_, kFeDrawInterval, 1);
        pad(0, 0);
        const bool again = sel == 6 || (sel & 8) != 0;
        EXPECT_EQ(rd32(rdram_, kFeStateFlags) & 0x80, again ? 0x80u : 0u);
        EXPECT_EQ(rd32(rdram_, kFeDrawInterval), again ? 2u : 1u);
    }
}

// The announcement entered at its own address, as any caller may: it speaks the name and
// hands back the caller's stack, frame and return address.
TEST_F(SelectionLogicTest, AnnouncementEntryKeepsTheCallersRegisters) {
    setup(0, 3, 2, 5);
    pad(0, kA);
    pad(1, kA);
    testkit::ContextBuilder b(rdram_, kStack);
    b.arg(0, 0x100);  // controller 0 in the low byte
    b->ra = static_cast<int32_t>(0x80001230u);
    testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
    const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kStack, 0x200);
    selection_announce(rdram_, b);
    EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
    EXPECT_EQ(static_cast<uint32_t>(b->ra), 0x80001230u);
    EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
    EXPECT_EQ(names_, (std::vector<int32_t>{102}));
}

TEST_F(SelectionLogicTest, ButtonChoiceAfterConfirming) {
    // Actions 0 to 5 on A, B and four C buttons; option bytes: up option << 4 | down option.
    constexpr uint32_t kMasks[6] = {kA, kB, 0x0001, 0x0002, 0x0004, 0x0008};
    constexpr uint8_t kOptions[6] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
    struct Row {
        const char* what;
        uint32_t selector, first, u, buttons, before, choice, stamp;  // stamp 0: not stamped
    };
    const Row rows[] = {
        {"A held with up, first confirmer", 3, 0, 0, kA | kUp, 0, 2, 502},
        {"B with down", 3, 0, 0, kB | kDown, 0, 5, 502},
        {"the later action wins", 3, 0, 0, kA | 0x0004 | kUp, 0, 10, 502},
        {"sixth action with up", 3, 0, 0, 0x0008 | kUp, 0, 12, 502},
        {"sixth action with down: none", 3, 0, 0, 0x0008 | kDown, 0, 0, 502},
        {"action alone: none", 3, 0, 0, 0x0002, 0, 0, 502},
        {"up without an action", 3, 0, 0, kUp, 0, 0, 0},
        {"second confirmer's own byte", 3, 0, 1, 0x0001 | kDown, 0, 7, 502},
        {"side 1 confirmed first", 3, 1, 1, 0x0002 | kUp, 0, 8, 502},
        {"a choice already made stays", 3, 0, 0, kB | kUp, 3, 3, 0},
        {"against the computer: none", 0, 0, 0, kA | kUp, 0, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        setup(0, r.selector, 2, 5);
        for (uint32_t s = 0; s < 2; ++s) {
            for (uint32_t i = 0; i < 6; ++i) {
                wr16(rdram_, settings::kPlayerButtonMasks + settings::kPlayerButtonMasksSize * s + 2 * i, kMasks[i]);
            }
        }
        for (uint32_t i = 0; i < 6; ++i) wr8(rdram_, kOptionTable + i, kOptions[i]);
        const bool computer = rd8(rdram_, kControlMode) != 0;
        for (uint32_t s : {r.first, 1 - r.first}) {
            if (computer && s == 1) continue;
            pad(s, 0);
            pad(s, kA);
        }
        ASSERT_EQ(rd8(rdram_, kFirstConfirmer), r.first);
        ASSERT_NE(rd8(rdram_, kLockMask) & (1u << r.u), 0u);
        const uint32_t k = r.u == r.first ? 0 : 1;
        wr8(rdram_, kButtonChoice + k, r.before);
        wr32(rdram_, kPanelClock, 500);
        wr32(rdram_, kChangeStamp, 0);
        pad(r.u, r.buttons);  // A is still held from the confirming press on some rows: held is enough
        EXPECT_EQ(rd8(rdram_, kButtonChoice + k), r.choice);
        EXPECT_EQ(rd8(rdram_, kButtonChoice + (1 - k)), 0u);
        EXPECT_EQ(rd32(rdram_, kChangeStamp), r.stamp);
    }
}

// The screens against the computer that announce only the human side, started from
// either controller: the computer takes the other side. On selector 6 the human's
// confirmation completes the selection; on selector 7 the computer's confirmation is
// needed too, and its name is never spoken.
TEST_F(SelectionLogicTest, ScreensAgainstTheComputerAnnounceOnlyTheHuman) {
    struct Row {
        uint32_t selector, human;
    };
    for (const Row r : {Row{6, 0}, Row{6, 1}, Row{7, 0}, Row{7, 1}}) {
        SCOPED_TRACE(testing::Message() << "selector " << r.selector << " side " << r.human);
        names_.clear();
        busy_ = 0;  // the last row's name has finished
        wr32(rdram_, kFeStateFlags, 0);
        wr32(rdram_, kSpecialMatchKind, 0);
        setup(r.human, r.selector, 2, 5);
        const uint32_t computer = 1 - r.human;
        ASSERT_EQ(rd8(rdram_, kControlMode), 1u << computer);
        wr8(rdram_, kCursorItem + r.human, r.human == 0 ? 2 : 5);
        wr8(rdram_, kCursorItem + computer, 8);
        pad(r.human, kA);
        ASSERT_EQ(rd8(rdram_, kLockMask) & 3u, 1u << r.human);
        pad(r.human, 0);
        const std::vector<int32_t> human_name = {r.human == 0 ? 102 : 105};
        EXPECT_EQ(names_, human_name);
        EXPECT_EQ(rd8(rdram_, kLockMask) & 3u, r.selector == 6 ? 3u : 1u << r.human);
        EXPECT_EQ(rd32s(rdram_, kSpecialMatchKind), r.selector == 6 ? 2 : 0);
        EXPECT_EQ(rd32(rdram_, kFeStateFlags) & 0x80, r.selector == 6 ? 0x80u : 0u);
        if (r.selector == 7) {
            wr8(rdram_, kLockMask, 3);  // the computer's pick confirmed its side
            for (int f = 0; f < 5; ++f) {
                pad(computer, 0);
                pad(r.human, 0);
            }
            EXPECT_EQ(names_, human_name);
            EXPECT_EQ(rd32(rdram_, kFeStateFlags) & 0x80, 0x80u);
        }
    }
}

}  // namespace

namespace {

// Team mode: both sides' next members in one call, each stopping its own word's last sound
// first when that word holds one.
TEST_F(SelectionLogicTest, TeamMembersStopTheirWordsLastSoundBeforeTheirName) {
    constexpr uint32_t kWord0 = 0x8004A128u, kWord1 = 0x8004A12Cu;
    struct Row {
        uint32_t w0, w1;
        std::vector<uint32_t> stopped;
    };
    const Row rows[] = {
        {0, 0, {}},
        {0x80301111u, 0, {0x80301111}},
        {0, 0x80302222u, {0x80302222}},
        {0x80301111u, 0x80302222u, {0x80301111, 0x80302222}},
    };
    sound_frames_ = 0;  // every sound is idle at once
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.w0 << " " << r.w1);
        fakes_.clear_calls();
        names_.clear();
        wr8(rdram_, kSelector, 0x0B);
        wr8(rdram_, kLockMask, 0);
        wr8(rdram_, kTeamCount, 2);
        wr8(rdram_, kTeamCount + 1, 1);
        wr8(rdram_, kAnnounceState, 0);
        wr8(rdram_, kAnnounceCount1, 0);
        wr8(rdram_, settings::kCharacterLists, 4);
        wr8(rdram_, settings::kCharacterLists + 11, 7);
        wr32(rdram_, kWord0, r.w0);
        wr32(rdram_, kWord1, r.w1);
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, 0);
        selection_announce(rdram_, b);
        std::vector<uint32_t> stopped;
        for (const auto& c : fakes_.calls_to(kSoundStop)) stopped.push_back(static_cast<uint32_t>(c.a0));
        EXPECT_EQ(stopped, r.stopped);
        EXPECT_EQ(names_, (std::vector<int32_t>{104, 107}));
        const auto plays = fakes_.calls_to(kSoundPlay);
        ASSERT_EQ(plays.size(), 2u);
        EXPECT_EQ(static_cast<uint32_t>(plays[0].a2), kWord0);
        EXPECT_EQ(static_cast<uint32_t>(plays[1].a2), kWord1);
        EXPECT_EQ(rd8(rdram_, kAnnounceState), 1u);
        EXPECT_EQ(rd8(rdram_, kAnnounceCount1), 1u);
    }
    // Side 1 with its one member spoken, side 0 with one left: only side 0 speaks.
    fakes_.clear_calls();
    names_.clear();
    wr32(rdram_, kWord0, 0);
    wr32(rdram_, kWord1, 0);
    wr8(rdram_, settings::kCharacterLists + 1, 6);
    testkit::ContextBuilder b(rdram_, kStack);
    b.arg(0, 1);
    selection_announce(rdram_, b);
    EXPECT_EQ(names_, (std::vector<int32_t>{106}));
    EXPECT_EQ(rd8(rdram_, kAnnounceState), 2u);
    EXPECT_EQ(rd8(rdram_, kAnnounceCount1), 1u);
    EXPECT_EQ(fakes_.count(kSoundStateGet), 1u);
}

}  // namespace
