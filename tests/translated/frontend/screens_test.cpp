// The screen runner on a scripted main queue, the starters and the core's screen routines.
#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>
#include <vector>

#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/frontend/screens.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::frontend;

uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr16(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sh(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }
// Widens a 32-bit address the way a 64-bit register holds it: 0x80402000 becomes
// 0xFFFFFFFF80402000. Recorded arguments are compared in that form; widened with zeros, an address
// from 0x80000000 up would not match.
int64_t sx(uint32_t v) { return static_cast<int32_t>(v); }

// Thrown by the receive fake when the script has run out. It is the way back out of a runner that
// keeps receiving, and a test that does not expect it fails instead of hanging.
struct QueueEmpty : std::runtime_error {
    QueueEmpty() : std::runtime_error("queue empty") {}
};

constexpr uint32_t kStack = 0x800F0000u;
constexpr uint32_t kRecords = 0x800E0000u;  // one message record per kind
constexpr uint32_t kBackgroundFake = 0x80401000u;
constexpr uint32_t kDrawFake = 0x80401010u;
constexpr uint32_t kLogicFake = 0x80401020u;
constexpr uint32_t kRdpList = 0x80402000u;

// A screen runner in front of a scripted queue, with every callee faked.
class RunScreenTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        // The fake plays the sender as well: it puts the message kind in the record's first
        // halfword and the record's address where a1 points. Kind 5, for example, lands in the
        // record at 0x800E0014.
        fakes_.add(kMesgRecv, [this](uint8_t* rd, DedaraContext* ctx) {
            if (queue_.empty()) throw QueueEmpty();
            const uint32_t kind = queue_.front();
            queue_.pop_front();
            const uint32_t record = kRecords + 4 * (kind & 0xFF);
            wr16(rd, record, kind);
            wr32(rd, static_cast<uint32_t>(ctx->a1), record);
            ctx->v0 = 0;
        });
        // The background returns its results through the two pointers it is given; the tests look
        // for both words in a2 and a3 of the frame-end call.
        fakes_.add(kBackgroundFake, [](uint8_t* rd, DedaraContext* ctx) {
            wr32(rd, static_cast<uint32_t>(ctx->a0), kRdpList);
            wr32(rd, static_cast<uint32_t>(ctx->a1), 0x40);
        });
        for (uint32_t a : {kFeFrameSetup, kFeViewSetup, kDrawFake, kFeFrameEnd, kFeViModeUpdate, kMusicSetVolume,
                           kSoundsStopMask1, kMemClear}) {
            fakes_.add(a);
        }
        // Both results carry the controller number, so the logic's arguments can be traced to the
        // poll they came from: controller 1 gives 0x101 and 0x201.
        fakes_.add(kFeControllerPoll, [](uint8_t*, DedaraContext* ctx) {
            ctx->v0 = 0x100 + ctx->a0;
            ctx->v1 = 0x200 + ctx->a0;
        });
        fakes_.add(kLogicFake);
        // Gives one logic call per retrace unless a test writes another count.
        wr32(rdram_, kFePadCount, 1);
    }

    // Runs run_screen once and checks that sp, ra and the caller's frame come back unchanged. One
    // call takes one message; asking for a second would make the receive fake throw, which is what
    // the end of the fade does. A background of 0 means none.
    void run(uint32_t background = kBackgroundFake) {
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, background).arg(1, kDrawFake).arg(2, kLogicFake);
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before = b->ra;
        run_screen(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before) << "the return address";
    }

    std::vector<uint32_t> order() const {
        std::vector<uint32_t> v;
        for (const auto& c : fakes_.calls()) {
            if (c.vram != kMesgRecv) v.push_back(c.vram);
        }
        return v;
    }

    testkit::Fakes fakes_;
    std::deque<uint32_t> queue_;
};

TEST_F(RunScreenTest, TaskReplyOnlyLowersThePendingCount) {
    wr32(rdram_, kPendingTaskCount, 2);
    wr32(rdram_, kFeFrameCounter, 7);
    queue_ = {2};
    run();
    EXPECT_EQ(rd32(rdram_, kPendingTaskCount), 1u);
    EXPECT_EQ(rd32(rdram_, kFeFrameCounter), 7u);
    EXPECT_TRUE(order().empty());
    // Any other kind is ignored altogether.
    queue_ = {5};
    run();
    EXPECT_EQ(rd32(rdram_, kPendingTaskCount), 1u);
    EXPECT_TRUE(order().empty());
}

// The word at kFeFrameState picks the buffer: 1 gives kFeDisplayList1 here, 0 gives
// kDisplayListArea in the next test. Drawing comes first, then the poll and the logic, and the VI
// mode update last.
TEST_F(RunScreenTest, RetraceDrawsOneFrameInOrderWithTheParitysList) {
    wr32(rdram_, kFeFrameState, 1);
    wr32(rdram_, kFeDrawInterval, 1);
    queue_ = {1};
    run();
    const std::vector<uint32_t> expected = {kFeFrameSetup, kBackgroundFake, kFeViewSetup, kDrawFake, kFeFrameEnd,
                                            kFeControllerPoll, kLogicFake, kFeViModeUpdate};
    EXPECT_EQ(order(), expected);
    EXPECT_EQ(rd8(rdram_, kFrameParityByte), 1u);
    const auto setup = fakes_.calls_to(kFeFrameSetup).at(0);
    // This is the address of the list pointer, not the pointer itself. Set-up, draw and frame end
    // must get the same one, since a draw reports how far it has written by moving the pointer
    // stored there.
    const uint32_t pointer = static_cast<uint32_t>(setup.a0);
    EXPECT_EQ(setup.a1, sx(kFeFrameState));
    const auto bg = fakes_.calls_to(kBackgroundFake).at(0);
    EXPECT_EQ(bg.a2, sx(kFeFrameState));
    EXPECT_EQ(fakes_.calls_to(kDrawFake).at(0).a0, sx(pointer));
    const auto end = fakes_.calls_to(kFeFrameEnd).at(0);
    EXPECT_EQ(end.a0, sx(kFeDisplayList1));
    EXPECT_EQ(end.a1, sx(pointer));
    EXPECT_EQ(end.a2, sx(kRdpList));
    EXPECT_EQ(end.a3, 0x40);
    // The fifth argument goes on the stack, behind the four words kept for a0 to a3.
    EXPECT_EQ(rd32(rdram_, static_cast<uint32_t>(end.sp) + 0x10), kFeFrameState);
    EXPECT_EQ(rd32(rdram_, kFeFrameCounter), 1u);
    EXPECT_EQ(rd32(rdram_, kFeFrameCounterCopy), 1u);
    EXPECT_EQ(rd32(rdram_, kFeDrawCountdown), 0u);
    EXPECT_EQ(fakes_.calls_to(kFeViModeUpdate).at(0).a0, sx(kFeFrameState));
}

TEST_F(RunScreenTest, NoBackgroundSendsNoRdpList) {
    wr32(rdram_, kFeFrameState, 0);
    queue_ = {1};
    // With no background to fill in the two result words, the zeros have to come from the runner
    // itself.
    run(0);
    const auto end = fakes_.calls_to(kFeFrameEnd).at(0);
    EXPECT_EQ(end.a0, sx(kDisplayListArea));
    EXPECT_EQ(end.a2, 0);
    EXPECT_EQ(end.a3, 0);
}

// Two pending tasks skip the drawing but not the retrace: counter, poll and logic go on. The
// countdown falls from 0 to -1 because the reload belongs to a drawn frame.
TEST_F(RunScreenTest, TwoPendingTasksStillStepTheCounterAndTheLogic) {
    wr32(rdram_, kPendingTaskCount, 2);
    wr32(rdram_, kFeDrawCountdown, 0);
    queue_ = {1};
    run();
    EXPECT_EQ(order(), (std::vector<uint32_t>{kFeControllerPoll, kLogicFake, kFeViModeUpdate}));
    EXPECT_EQ(rd32(rdram_, kFeFrameCounter), 1u);
    EXPECT_EQ(static_cast<int32_t>(rd32(rdram_, kFeDrawCountdown)), -1);
}

// The countdown starts at 0, so the first retrace draws: 4 is loaded and one taken off, leaving 3.
// The next three leave 2, 1 and 0 without drawing, and the fifth finds 0 and draws again, which
// makes two frame ends in five retraces.
TEST_F(RunScreenTest, DrawIntervalFourDrawsOneRetraceInFour) {
    wr32(rdram_, kFeDrawInterval, 4);
    std::vector<uint32_t> countdowns;
    for (int k = 0; k < 5; ++k) {
        queue_ = {1};
        run();
        countdowns.push_back(rd32(rdram_, kFeDrawCountdown));
    }
    EXPECT_EQ(countdowns, (std::vector<uint32_t>{3, 2, 1, 0, 3}));
    EXPECT_EQ(fakes_.count(kFeFrameEnd), 2u);
}

// Count 0 still polls controller 0 but runs no logic. Count 2 alternates poll and logic, so the
// logic for controller 0 has run before controller 1 is read. A negative count does neither.
TEST_F(RunScreenTest, ControllerCountsSteerPollsAndLogic) {
    wr32(rdram_, kPendingTaskCount, 2);  // no drawing
    wr32(rdram_, kFePadCount, 0);
    queue_ = {1};
    run();
    ASSERT_EQ(order(), (std::vector<uint32_t>{kFeControllerPoll, kFeViModeUpdate}));
    EXPECT_EQ(fakes_.calls_to(kFeControllerPoll).at(0).a0, 0);

    fakes_.clear_calls();
    wr32(rdram_, kFePadCount, 2);
    queue_ = {1};
    run();
    EXPECT_EQ(order(), (std::vector<uint32_t>{kFeControllerPoll, kLogicFake, kFeControllerPoll, kLogicFake,
                                              kFeViModeUpdate}));
    const auto logic = fakes_.calls_to(kLogicFake);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(logic[i].a0, i);
        EXPECT_EQ(logic[i].a2, 0x100 + i);
        EXPECT_EQ(logic[i].a3, 0x200 + i);
        EXPECT_EQ(rd32(rdram_, static_cast<uint32_t>(logic[i].sp) + 0x10), kFeFrameState);
    }

    fakes_.clear_calls();
    wr32(rdram_, static_cast<uint32_t>(0x802829D0u), 0xFFFFFFFFu);  // below 0: nothing
    queue_ = {1};
    run();
    EXPECT_EQ(order(), (std::vector<uint32_t>{kFeViModeUpdate}));
}

// n is the number of frames since the fade began. Both cases below fit 17n + 1 for the top row,
// 478 - 17n for the bottom row and 0x8000 - 2100n for the volume: n = 15 gives 256, 223 and 1268.
struct FadeCase {
    uint32_t n;
    uint32_t top_row, bottom_row;
    int64_t volume;
};

class ResetFadeTest : public RunScreenTest, public ::testing::WithParamInterface<FadeCase> {};

TEST_P(ResetFadeTest, BarsCloseAndTheMusicFades) {
    const FadeCase& fc = GetParam();
    wr8(rdram_, kFeResetFadeFlag, 1);
    // The start frame is set here, so the fade counts as already under way and n is the frame
    // counter less this word.
    wr32(rdram_, kFeWorkArea, 100);
    wr32(rdram_, kFeFrameCounter, 100 + fc.n);
    queue_ = {1};
    run();
    const uint32_t list = kDisplayListArea;  // the draw fake appends nothing
    // Three commands of 8 bytes: one that names kFeFadeList, then the top bar and the bottom bar.
    // Rows are stored shifted left by 2: row 18 gives 0xF69FC048, row 461 gives 0x734, and 0x77C
    // is row 479. At n = 15 the bars already overlap, 256 against 223.
    const uint32_t expected[3][2] = {{0x06000000u, kFeFadeList},
                                     {0xF69FC000u | (fc.top_row << 2), 0},
                                     {0xF69FC77Cu, fc.bottom_row << 2}};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(rd32(rdram_, list + 8 * i), expected[i][0]) << i;
        EXPECT_EQ(rd32(rdram_, list + 8 * i + 4), expected[i][1]) << i;
    }
    EXPECT_EQ(fakes_.calls_to(kMusicSetVolume).at(0).a0, fc.volume);
    EXPECT_EQ(fakes_.count(kFeFrameEnd), 1u);
}

// The first step and the last: n = 16 ends the fade, and there the volume sum would fall to 32768
// - 33600 = -832.
INSTANTIATE_TEST_SUITE_P(Steps, ResetFadeTest,
                         ::testing::Values(FadeCase{1, 18, 461, 30668}, FadeCase{15, 256, 223, 1268}));

// No start frame is written beforehand. Counter 40 stores 39, one less, so the first faded frame
// already counts as n = 1 and is quieter: 32768 - 2100 = 30668.
TEST_F(RunScreenTest, FadeRecordsItsStartFrame) {
    wr8(rdram_, kFeResetFadeFlag, 1);
    wr32(rdram_, kFeFrameCounter, 40);
    queue_ = {1};
    run();
    EXPECT_EQ(rd32(rdram_, kFeWorkArea), 39u);
    EXPECT_EQ(fakes_.calls_to(kMusicSetVolume).at(0).a0, 0x8000 - 2100);
}

TEST_F(RunScreenTest, FadeEndClearsOnceAndThenSleepsInTheQueue) {
    wr8(rdram_, kFeResetFadeFlag, 1);
    wr32(rdram_, kFeWorkArea, 10);
    wr32(rdram_, kFeFrameCounter, 26);  // n = 16
    // The first message brings the end of the fade; the other two are taken inside the same
    // run_screen call, which does not return. The next receive finds nothing and throws, which
    // also skips the checks that run() makes after the call.
    queue_ = {1, 1, 1};
    EXPECT_THROW(run(), QueueEmpty);
    EXPECT_EQ(fakes_.count(kSoundsStopMask1), 1u);
    ASSERT_EQ(fakes_.count(kMemClear), 1u);
    const auto clear = fakes_.calls_to(kMemClear).at(0);
    EXPECT_EQ(clear.a0, sx(0x802D4000u));
    EXPECT_EQ(clear.a1, 0x12C000);
    EXPECT_EQ(fakes_.count(kFeFrameEnd), 0u);
    EXPECT_TRUE(queue_.empty());  // every later message was taken by a blocking receive
    for (const auto& c : fakes_.calls_to(kMesgRecv)) EXPECT_EQ(c.a2, 1);
}

// A draw that ran its pointer to the end of the buffer: the fade's commands are not
// written past it, and the other parity's buffer stays untouched.
TEST_F(RunScreenTest, FadeBehindAFullListWritesNothingOutsideTheBuffer) {
    // Adding a fake for an address that already has one replaces it. This one leaves room for 8
    // bytes, a single command of the fade's three.
    fakes_.add(kDrawFake, [](uint8_t* rd, DedaraContext* ctx) {
        const uint32_t pointer = static_cast<uint32_t>(ctx->a0);
        wr32(rd, pointer, rd32(rd, pointer) + kFeDisplayListSize - 8);
    });
    wr8(rdram_, kFeResetFadeFlag, 1);
    wr32(rdram_, kFeWorkArea, 100);
    wr32(rdram_, kFeFrameCounter, 101);
    queue_ = {1};
    run();
    const uint32_t last = kDisplayListArea + kFeDisplayListSize - 8;
    EXPECT_EQ(rd32(rdram_, last), 0x06000000u);
    for (uint32_t a = kFeDisplayList1; a < kFeDisplayList1 + 64; a += 4) EXPECT_EQ(rd32(rdram_, a), 0u);
    const auto end = fakes_.calls_to(kFeFrameEnd).at(0);
    // The pointer moves on for all three commands, stored or not: size - 8 + 24 = size + 16.
    EXPECT_EQ(rd32(rdram_, static_cast<uint32_t>(end.a1)), kDisplayListArea + kFeDisplayListSize + 16);
}

// --- starters ---------------------------------------------------------------------------

class StarterTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        fakes_.add(kRunScreen);
    }
    testkit::RecordedCall start(void (*starter)(uint8_t*, DedaraContext*)) {
        fakes_.clear_calls();
        testkit::ContextBuilder b(rdram_, kStack);
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        const testkit::RamModel above_1 = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before_1 = b->ra;
        starter(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above_1), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before_1) << "the return address";
        return fakes_.calls_to(kRunScreen).at(0);
    }
    testkit::Fakes fakes_;
};

TEST_F(StarterTest, EachStarterHandsItsTriple) {
    struct Row {
        void (*starter)(uint8_t*, DedaraContext*);
        uint32_t background, draw, logic;
    };
    const Row rows[] = {
        {fe_mode3_step, kFeClearScreen, kFeMode3Draw, kFeMode3Logic},
        {fe_mode1_step, kFeSceneBackground, kFeMode1Draw, 0x801C3AACu},
        {fe_mode6_step, kFeSceneBackground, 0x801C5210u, 0x801C5750u},
        {fe_mode4_step, kFeClearScreen, 0x801C82E0u, 0x801C87E0u},
        {fe_mode2_step, kFeClearScreen, 0x801CAAD0u, 0x801CB9BCu},
    };
    for (const Row& r : rows) {
        const auto c = start(r.starter);
        EXPECT_EQ(c.a0, sx(r.background));
        EXPECT_EQ(c.a1, sx(r.draw));
        EXPECT_EQ(c.a2, sx(r.logic));
    }
}

TEST_F(StarterTest, SelectionStepChoosesItsLogicOnEveryMessage) {
    uint32_t flags = 0;
    // The fake holds a reference to flags, so changing the variable later is enough to change its
    // answer. It returns the masked bit, 0x20 and not 1, so a starter that compared the result
    // with 1 would fail.
    fakes_.add(kFeFlagsTest, [&flags](uint8_t*, DedaraContext* ctx) { ctx->v0 = flags & ctx->a0; });
    auto c = start(fe_mode5_step);
    EXPECT_EQ(c.a0, sx(kFeClearScreen));
    EXPECT_EQ(c.a1, sx(kFeMode5Draw));
    EXPECT_EQ(c.a2, sx(0x801BE3CCu));
    // Bit 32 decides: clear gives 0x801BE3CC, set gives 0x801B5750. It is asked again on each
    // start, so a flag changed between two messages switches the logic.
    EXPECT_EQ(fakes_.calls_to(kFeFlagsTest).at(0).a0, 32);
    flags = 0x20;
    EXPECT_EQ(start(fe_mode5_step).a2, sx(0x801B5750u));
}

TEST_F(StarterTest, TransitionStepTakesItsBackgroundFromTheStateBit) {
    // This start runs before the test has written the flag byte and gets the clear-screen
    // background; with 3 in the byte the same starter hands over the scene background.
    EXPECT_EQ(start(fe_mode8_step).a0, sx(kFeClearScreen));
    wr8(rdram_, kPresentationFlags, 3);
    const auto c = start(fe_mode8_step);
    EXPECT_EQ(c.a0, sx(kFeSceneBackground));
    EXPECT_EQ(c.a1, sx(kFeMode8Draw));
    EXPECT_EQ(c.a2, sx(0x801C81CCu));
}

// --- screen routines ----------------------------------------------------------------------

class ScreenRoutineTest : public testkit::RdramTest {
protected:
    void add(std::initializer_list<uint32_t> addresses) {
        for (uint32_t a : addresses) fakes_.add(a);
    }
    testkit::Fakes fakes_;
};

// The flame hangs on kFeFlameOn and comes before the elements. The particles hang on a flag test
// that includes bit 4 and is made after the elements have run, so they are drawn last.
TEST_F(ScreenRoutineTest, SelectionDrawRunsFlameElementsAndParticles) {
    add({kFlameEffectStep, kFeElementsRun, kParticleEffectDraw});
    uint32_t flags = 4;
    fakes_.add(kFeFlagsTest, [&flags](uint8_t*, DedaraContext* ctx) { ctx->v0 = flags & ctx->a0; });
    wr8(rdram_, kFeFlameOn, 1);
    testkit::ContextBuilder b(rdram_, kStack);
    b.arg(0, 0x80100000u).arg(1, kFeFrameState);
    fe_mode5_draw(rdram_, b);
    std::vector<uint32_t> seen;
    for (const auto& c : fakes_.calls()) seen.push_back(c.vram);
    EXPECT_EQ(seen, (std::vector<uint32_t>{kFlameEffectStep, kFeElementsRun, kFeFlagsTest, kParticleEffectDraw}));
    const auto el = fakes_.calls_to(kFeElementsRun).at(0);
    EXPECT_EQ(el.a0, sx(0x80100000u));
    EXPECT_EQ(el.a1, sx(kFeFrameState));
    EXPECT_EQ(fakes_.calls_to(kParticleEffectDraw).at(0).a0, sx(0x80100000u));

    fakes_.clear_calls();
    flags = 0;
    wr8(rdram_, kFeFlameOn, 0);
    testkit::ContextBuilder b2(rdram_, kStack);
    b2.arg(0, 0x80100000u).arg(1, kFeFrameState);
    fe_mode5_draw(rdram_, b2);
    EXPECT_EQ(fakes_.count(kFlameEffectStep), 0u);
    EXPECT_EQ(fakes_.count(kParticleEffectDraw), 0u);
}

// The routine to call is itself read from RAM, at 0x8004A920. Its first two arguments pass
// straight through; the five camera words follow, two in a2 and a3 and three on the stack at sp +
// 0x10, 0x14 and 0x18. The five differ, so a swap shows.
TEST_F(ScreenRoutineTest, SceneBackgroundPassesTheCamera) {
    constexpr uint32_t kCallback = 0x80401100u;
    fakes_.add(kCallback);
    wr32(rdram_, 0x8004A920u, kCallback);
    const uint32_t camera[5] = {0x3F800000u, 0x40000000u, 0x40400000u, 0x40800000u, 0x40A00000u};
    for (uint32_t i = 0; i < 5; ++i) wr32(rdram_, 0x800694BCu + 4 * i, camera[i]);
    testkit::ContextBuilder b(rdram_, kStack);
    b.arg(0, 0x80100020u).arg(1, 0x80100024u).arg(2, kFeFrameState);
    fe_scene_background(rdram_, b);
    const auto c = fakes_.calls_to(kCallback).at(0);
    EXPECT_EQ(c.a0, sx(0x80100020u));
    EXPECT_EQ(c.a1, sx(0x80100024u));
    EXPECT_EQ(c.a2, sx(camera[0]));
    EXPECT_EQ(c.a3, sx(camera[1]));
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(rd32(rdram_, static_cast<uint32_t>(c.sp) + 0x10 + 4 * i), camera[2 + i]);
}

TEST_F(ScreenRoutineTest, PresentationDrawsLeaveWhenTheyEnd) {
    add({kFeSetMode, kMusic2Stop, kSoundsStopMask1});
    int64_t result = 0;
    // Both screen fakes read result when they are called, and the loop below counts with that same
    // variable, so each pass changes what they return.
    fakes_.add(kPresentation3dScreen, [&result](uint8_t*, DedaraContext* ctx) { ctx->v0 = result; });
    fakes_.add(kPresentationSceneScreen, [&result](uint8_t*, DedaraContext* ctx) { ctx->v0 = result; });
    wr32(rdram_, kFeModeAfterTransition, 4);
    for (result = 0; result < 3; ++result) {
        fakes_.clear_calls();
        testkit::ContextBuilder b(rdram_, kStack);
        fe_mode1_draw(rdram_, b);
        testkit::ContextBuilder b8(rdram_, kStack);
        fe_mode8_draw(rdram_, b8);
        const auto modes = fakes_.calls_to(kFeSetMode);
        // Of the three results, 1 alone ends a screen. The first draw then goes to mode 0 and the
        // second to the mode stored in kFeModeAfterTransition, 4 here; the music and sound stops
        // come once for the pair.
        if (result == 1) {
            ASSERT_EQ(modes.size(), 2u);
            EXPECT_EQ(modes[0].a0, 0);
            EXPECT_EQ(modes[1].a0, 4);
            EXPECT_EQ(fakes_.count(kMusic2Stop), 1u);
            EXPECT_EQ(fakes_.count(kSoundsStopMask1), 1u);
        } else {
            EXPECT_TRUE(modes.empty());
        }
    }
}

TEST_F(ScreenRoutineTest, RecordsDrawPicksItsDrawerByTheResultFlags) {
    add({0x801C2404u, kFunc801C1754});
    // Both drawers get the counter's value in a1, not its address, while the frame state goes to
    // them by address in a3.
    wr32(rdram_, kFeFrameCounter, 77);
    testkit::ContextBuilder b(rdram_, kStack);
    b.arg(0, 0x80100000u).arg(1, kFeFrameState);
    fe_mode3_draw(rdram_, b);
    auto c = fakes_.calls_to(kFunc801C1754).at(0);
    EXPECT_EQ(c.a0, sx(0x80100000u));
    EXPECT_EQ(c.a1, 77);
    EXPECT_EQ(c.a3, sx(kFeFrameState));
    wr8(rdram_, kFeResultFlags, 8);
    testkit::ContextBuilder b2(rdram_, kStack);
    b2.arg(0, 0x80100000u).arg(1, kFeFrameState);
    fe_mode3_draw(rdram_, b2);
    c = fakes_.calls_to(0x801C2404u).at(0);
    EXPECT_EQ(c.a1, 77);
    EXPECT_EQ(c.a2, sx(0x8004E98Cu));
    EXPECT_EQ(c.a3, sx(kFeFrameState));
}

// Records-screen logic: result, controller, winner, mask, game type and exit code in;
// the selection set-up, the next mode and the words it leaves out.
struct RecordsCase {
    // Becomes part of the test's name, so it has to be unique and made of letters, digits or
    // underscores.
    const char* name;
    uint32_t result, controller, winner, mask, game_type, exit_code;
    bool select;
    // Read when select is true; in the other rows the zeros are filler.
    int64_t select_a0, select_a1;
    int64_t mode;  // -1: fe_set_mode not called
    uint32_t mask_after, flags_after, after_records;
    bool records_reset, start_match;
};

class RecordsLogicTest : public ScreenRoutineTest, public ::testing::WithParamInterface<RecordsCase> {};

TEST_P(RecordsLogicTest, Row) {
    const RecordsCase& rc = GetParam();
    add({kSoundsStopMask3, kSeriesReset, kMenuSelectSetup, kFeStartMatch, kFeSetMode});
    // The bits above the low byte are noise: 0x703 has to count as result 3 and be stored as 3.
    fakes_.add(kFunc801C0C8C, [&rc](uint8_t*, DedaraContext* ctx) { ctx->v0 = 0x700 | rc.result; });
    wr8(rdram_, kFeResultFlags, 0x18);
    wr8(rdram_, kFeWinnerSide, rc.winner);
    wr8(rdram_, kControlMode, rc.mask);
    wr8(rdram_, kMainMenuChoice, rc.game_type);
    wr8(rdram_, kFightExitCode, rc.exit_code);
    // 9 serves two ends: it shows whether the word was rewritten, and in row LoserUnderCpuResets
    // it is the mode the routine moves to.
    wr32(rdram_, kFeModeAfterRecords, 9);
    testkit::ContextBuilder b(rdram_, kStack);
    // The 64-bit value fills the pair a2 and a3, high half first, so the frame state becomes
    // argument 4, the first one on the stack.
    b.arg(0, rc.controller).arg64(2, 0x1122334455667788ull).arg(4, kFeFrameState);
    fe_mode3_logic(rdram_, b);

    const auto logic = fakes_.calls_to(kFunc801C0C8C).at(0);
    EXPECT_EQ(logic.a0, rc.controller);
    EXPECT_EQ(static_cast<uint32_t>(logic.a2), 0x11223344u);
    EXPECT_EQ(static_cast<uint32_t>(logic.a3), 0x55667788u);
    // The logic is given the flags as they were before the call, 0x18; its result replaces them
    // afterwards.
    EXPECT_EQ(rd32(rdram_, static_cast<uint32_t>(logic.sp) + 0x10), 0x18u);

    EXPECT_EQ(fakes_.count(kMenuSelectSetup), rc.select ? 1u : 0u);
    if (rc.select) {
        const auto s = fakes_.calls_to(kMenuSelectSetup).at(0);
        EXPECT_EQ(s.a0, rc.select_a0);
        EXPECT_EQ(s.a1, rc.select_a1);
    }
    const auto modes = fakes_.calls_to(kFeSetMode);
    if (rc.mode < 0) {
        EXPECT_TRUE(modes.empty());
    } else {
        ASSERT_EQ(modes.size(), 1u);
        EXPECT_EQ(modes[0].a0, rc.mode);
    }
    EXPECT_EQ(rd8(rdram_, kControlMode), rc.mask_after);
    EXPECT_EQ(rd8(rdram_, kFeResultFlags), rc.flags_after);
    EXPECT_EQ(rd32(rdram_, kFeModeAfterRecords), rc.after_records);
    EXPECT_EQ(fakes_.count(kSeriesReset), rc.records_reset ? 1u : 0u);
    EXPECT_EQ(fakes_.count(kFeStartMatch), rc.start_match ? 1u : 0u);
    // Results 4 to 6 stop the sounds whatever branch follows; 3 and 7 lie just outside the range.
    const bool acted = rc.result >= 4 && rc.result <= 6;
    EXPECT_EQ(fakes_.count(kSoundsStopMask3), acted ? 1u : 0u);
    if (rc.start_match) {
        const auto m = fakes_.calls_to(kFeStartMatch).at(0);
        EXPECT_EQ(m.a0, 0);
        EXPECT_EQ(m.a1, 0);
        EXPECT_EQ(m.a2, 1);
        EXPECT_EQ(m.a3, 2);
    }
}

// With result 4 and winner 1, controller 1 is the loser. Under an empty mask the loser gets the
// set-up (0, 1) and mode 5, while controller 0 resets the series and goes to mode 0. Results 5 and
// 6 with no winner and an empty mask write a new mask, 2 for result 5 and 1 for result 6. In the
// rows that start a match, mask 7 drops to 3 and the mode is 10.
INSTANTIATE_TEST_SUITE_P(
    Rows, RecordsLogicTest,
    ::testing::Values(
        RecordsCase{"OtherResultOnlyStored", 3, 0, 1, 2, 0, 0, false, 0, 0, -1, 2, 3, 9, false, false},
        RecordsCase{"ExitCode2BackToTitle", 4, 1, 1, 3, 0, 2, false, 0, 0, 0, 0, 4, 9, false, false},
        RecordsCase{"GameType1BackToTitle", 4, 0, 2, 1, 1, 0, false, 0, 0, 0, 0, 4, 9, false, false},
        RecordsCase{"GameType2BackToTitle", 4, 0, 2, 1, 2, 0, false, 0, 0, 0, 0, 4, 9, false, false},
        RecordsCase{"Result7OnlyStored", 7, 0, 1, 2, 0, 0, false, 0, 0, -1, 2, 7, 9, false, false},
        // s = 1, i = 1, but the computer holds i's own bit: (i + 1) & m = 2 & 2.
        RecordsCase{"LoserWithItsOwnCpuBit", 4, 1, 1, 2, 0, 0, true, 0, 2, -1, 2, 0, 9, false, false},
        RecordsCase{"Result6GameType1StartsMatch", 6, 0, 1, 7, 1, 0, false, 0, 0, 10, 3, 6, 10, false, true},
        // s = 1, i = 1: (i + 1) & m = 2 & 1 = 0 with m set.
        RecordsCase{"LoserUnderCpuResets", 4, 1, 1, 1, 0, 0, false, 0, 0, 9, 1, 0, 9, true, false},
        RecordsCase{"LoserNoCpuSelects", 4, 1, 1, 0, 0, 0, true, 0, 1, 5, 0, 0, 5, false, false},
        RecordsCase{"OtherWithCpu", 4, 0, 1, 2, 0, 0, true, 0, 2, -1, 2, 0, 9, false, false},
        RecordsCase{"OtherNoCpu", 4, 0, 1, 0, 0, 0, false, 0, 0, 0, 0, 0, 9, true, false},
        RecordsCase{"Result5GameType2StartsMatch", 5, 0, 1, 7, 2, 0, false, 0, 0, 10, 3, 5, 10, false, true},
        RecordsCase{"Result5WithCpu", 5, 0, 1, 2, 0, 0, true, 1, 4, 5, 2, 5, 5, false, false},
        RecordsCase{"Result6Winner2", 6, 0, 2, 0, 0, 0, true, 1, 3, 5, 0, 6, 5, false, false},
        RecordsCase{"Result5NoWinner", 5, 0, 0, 0, 0, 0, true, 0, 3, 5, 2, 5, 5, false, false},
        RecordsCase{"Result6NoWinner", 6, 1, 0, 0, 0, 0, true, 1, 3, 5, 1, 6, 5, false, false}),
    [](const ::testing::TestParamInfo<RecordsCase>& info) { return std::string(info.param.name); });

}  // namespace
