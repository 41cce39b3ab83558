// One visit to the front end with every screen faked by address: the first start after
// power-on, the re-entry decision over the last fight, the attract cycle through the jump
// table's entries, leaving with the match set-up, and states saved where the routine
// blocks that restore and carry on.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "testkit/front_end_data.h"
#include "testkit/testkit.h"
#include "testkit/thread_snapshot.h"
#include "translated/frontend/front_end_main.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/hooks/hook_services.h"
#include "translated/math/math_ram.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::frontend;
using bmk::translated::math_ram::kRandomQuadraticState;

uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
uint32_t rd16(const uint8_t* rd, uint32_t a) { return dedara::lhu(rd, static_cast<int32_t>(a)); }
uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr16(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sh(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }
int64_t sx(uint32_t v) { return static_cast<int32_t>(v); }

constexpr uint32_t kStack = 0x800F0000u;
constexpr uint32_t kRecords = 0x800E0000u;
// The size of the stack frame front_end_main sets up; a test that enters at one of its jump table
// entries has to build that frame itself.
constexpr uint32_t kFrameSize = 0x58;
// One starter for each mode that has a screen. The order has no meaning here, as each is faked by
// its address.
constexpr uint32_t kStarters[7] = {kFeMode5Step, kFeMode3Step, kFeMode1Step, kFeMode6Step,
                                   kFeMode8Step, kFeMode4Step, kFeMode2Step};
// Values for s1 to s7 and fp, each different, so that a register restored from the wrong stack
// slot shows.
constexpr int64_t kCallerRegs[8] = {0x101, 0x102, 0x103, 0x104, 0x105, 0x106, 0x107, 0x130};

// The generator's next value, as an independent model.
uint32_t next_random(uint32_t s) { return static_cast<uint32_t>((4ull * s + 2) * (4ull * s + 3)) >> 2; }

// The plan as the first starter finds it. It has to be read at that moment, because the screens
// and the mode loop may change these fields before the visit ends.
struct ScreenVisit {
    uint32_t starter, mode, attract, after_transition, after_records, after_scene, flags;
};

// What a starter call sees and does: by default it starts the match, which leaves.
using Script = std::function<void(uint8_t* rd, uint32_t starter, int call)>;

class FrontEndMainTest : public testkit::RdramTest {
protected:
    // Fakes whatever the visit calls, so that a test sees the decisions of front_end_main alone. A
    // test changes the outcome through pak_port_, pending_result_, leftover_, script_ and
    // on_send_, which the fakes read when they are called and not when they are added.
    void SetUp() override {
        RdramTest::SetUp();
        // The hook services are global to the process, so they are reset both here and in TearDown
        // to keep one test's hooks out of the next.
        bmk::translated::hooks::reset_hook_services();
        data_ = std::make_unique<testkit::FrontEndData>(rdram_);
        for (uint32_t a :
             {kCameraProjectionSetup, kFeResourceSetup, kFlameEffectInit, kViewSetup, kSaveThreadStart,
              kSaveThreadStop, kRecordsSetDefaults, kPlayerSettingsReset, kPlayerRecordsReset, kProgressEntryClear,
              kSeriesReset, kMusicChange, kMusicPlay, kParticleEffectInit, kRomDmaRead, kInflate,
              kFeFighterRowLoad, kSoundsStopMask1, kSoundsStopMask3, kMenuSelectSetup, kFeCopyMatchBytes,
              kProfileNamesToRecords, kMatchResultCount, kRecordSlotClear, kFeScreenStateReset, kFeLoadScreenData,
              kFeSceneStart, kFeTransitionScreen, kFeVarsReset, kMenuPageEnter, kFeLeavePrepare,
              kPlayerSetupsDefault, kPlayerSetupsFromChoice, kViBlack, kFeMode6ExitStub}) {
            fakes_.add(a);
        }
        fakes_.add(kGetTimeDedara, [](uint8_t*, DedaraContext* ctx) {
            ctx->v0 = 0;
            ctx->v1 = 0;
        });
        fakes_.add(kFeControllerStart, [](uint8_t*, DedaraContext* ctx) { ctx->v0 = 2; });
        fakes_.add(kFunc801C2960, [this](uint8_t*, DedaraContext* ctx) { ctx->v0 = pending_result_; });
        fakes_.add(kMesgSend, [this](uint8_t* rd, DedaraContext* ctx) {
            // The hook runs before the message is recorded. If it throws, that send is missing
            // from sends_, and a test can tell an abandoned post from a finished one.
            if (on_send_) on_send_(ctx);
            sends_.push_back(static_cast<uint32_t>(ctx->a1));
            // Takes the place of the save thread's answer: message 7 is followed at once by the
            // port number, so the routine finds it without a second thread.
            if (ctx->a1 == 7) wr8(rd, kPakManagerPort, pak_port_);
        });
        fakes_.add(kMesgRecv, [this](uint8_t*, DedaraContext* ctx) {
            // A receive that does not block gives 0 while messages are left over and -1 once the
            // queue is empty, which is what ends the drain loop.
            if (ctx->a2 == 0) {
                ctx->v0 = leftover_ > 0 ? 0 : -1;
                if (leftover_ > 0) --leftover_;
                return;
            }
            ADD_FAILURE() << "no blocking receive expected";
        });
        for (uint32_t s : kStarters) {
            // The restore tests need the real starters, because the saved chain of calls runs
            // through them.
            if (!fake_starters_) break;
            fakes_.add(s, [this, s](uint8_t* rd, DedaraContext*) {
                // Later screens leave this alone; a test that makes a second visit has to reset
                // first_ before it.
                if (!first_) {
                    first_ = ScreenVisit{s,
                                         rd32(rd, kFeMode),
                                         rd8(rd, kAttractStep),
                                         rd32(rd, kFeModeAfterTransition),
                                         rd32(rd, kFeModeAfterRecords),
                                         rd32(rd, kFeModeAfterScene),
                                         rd8(rd, kFeResultFlags)};
                }
                ASSERT_LT(starter_calls_, 50) << "the mode loop does not end";
                // The script gets the number of this call counted from 0, and is what moves the
                // mode on. One that leaves the mode and the step unchanged would have the same
                // screen started again and again.
                script_(rd, s, starter_calls_++);
            });
        }
        // Mode 10 leaves the front end, so by default a visit ends after its first screen.
        script_ = [](uint8_t* rd, uint32_t, int) { wr32(rd, kFeMode, 10); };
        // A later visit by default: the marker is set.
        wr32(rdram_, kRecordDirectory, 0x80127D40u);
        wr32(rdram_, kResetType, 1);
    }

    void TearDown() override {
        bmk::translated::hooks::reset_hook_services();
        RdramTest::TearDown();
    }

    void set_callers(testkit::ContextBuilder& b) {
        int64_t* regs[8] = {&b->s1, &b->s2, &b->s3, &b->s4, &b->s5, &b->s6, &b->s7, &b->fp};
        for (int k = 0; k < 8; ++k) *regs[k] = kCallerRegs[k];
        // This is stored without sign extension, while expect_callers wants the sign-extended
        // form. That is the form a 32-bit save to the stack and a load from it give back.
        b->ra = 0x80012278;
    }
    // Checks that the routine gave back the registers it must preserve and took down its frame,
    // leaving the stack pointer where it was.
    void expect_callers(DedaraContext* ctx) {
        const int64_t regs[8] = {ctx->s1, ctx->s2, ctx->s3, ctx->s4, ctx->s5, ctx->s6, ctx->s7, ctx->fp};
        for (int k = 0; k < 8; ++k) EXPECT_EQ(regs[k], kCallerRegs[k]) << "s-register " << k;
        EXPECT_EQ(ctx->ra, sx(0x80012278u));
        EXPECT_EQ(static_cast<uint32_t>(ctx->sp), kStack);
    }

    // Makes one complete visit. Its argument is the address of the fight results block, so a test
    // writes the results there beforehand.
    void visit() {
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, kFightResultsBlock);
        set_callers(b);
        front_end_main(rdram_, b);
        expect_callers(b);
    }

    // A re-entry after a fight.
    void fight_result(uint32_t game_type, uint32_t exit_code, uint32_t control, uint32_t winner) {
        wr8(rdram_, kMainMenuChoice, game_type);
        wr8(rdram_, kFightExitCode, exit_code);
        wr8(rdram_, kControlMode, control);
        wr32(rdram_, kFightResultsBlock, winner);
    }

    // Picks the named calls out of the log and keeps their order, so a test can check a sequence
    // without listing the calls in between.
    std::vector<uint32_t> calls_of(std::initializer_list<uint32_t> which) const {
        std::vector<uint32_t> v;
        for (const auto& c : fakes_.calls()) {
            if (std::find(which.begin(), which.end(), c.vram) != which.end()) v.push_back(c.vram);
        }
        return v;
    }

    std::unique_ptr<testkit::FrontEndData> data_;
    testkit::Fakes fakes_;
    std::vector<uint32_t> sends_;
    std::function<void(DedaraContext*)> on_send_;
    uint32_t pak_port_ = 0;
    uint32_t pending_result_ = 0;
    int leftover_ = 0;
    std::optional<ScreenVisit> first_;
    Script script_;
    int starter_calls_ = 0;
    bool fake_starters_ = true;
};

TEST_F(FrontEndMainTest, StartUpPreparesTheVisit) {
    // A stale value in the work area, to see that start-up clears it.
    wr32(rdram_, kFeWorkArea + 0x100, 0xDEADBEEFu);
    wr8(rdram_, kFrameParityByte, 1);
    // The winner word is 0x102 and the side kept from it is 2, its low byte.
    wr32(rdram_, kFightResultsBlock, 0x102);
    wr8(rdram_, kMainMenuChoice, 4);
    leftover_ = 3;
    wr16(rdram_, kTaskDoneMessage, 7);
    // The countdown is read from inside the first screen, the moment at which it matters, and not
    // after the visit.
    uint32_t blank = 0;
    script_ = [&](uint8_t* rd, uint32_t, int) {
        blank = rd8(rd, kFeBlankCountdown);
        wr32(rd, kFeMode, 10);
    };
    visit();
    EXPECT_EQ(rd32(rdram_, kFeWorkArea + 0x100), 0u);
    EXPECT_EQ(rd8(rdram_, kViewContext), 1u);
    EXPECT_EQ(rd32(rdram_, kFeFrameState + 0xE8), 640u);
    EXPECT_EQ(rd32(rdram_, kFeFrameState + 0xEC), 480u);
    EXPECT_EQ(rd32(rdram_, kFeFrameState + 0xF0), 9u);
    EXPECT_EQ(rd32(rdram_, kFeFrameState), 0u);  // opposite to the main loop's last parity
    EXPECT_EQ(rd32(rdram_, kFrameBufferTable), 0x802D4000u);
    EXPECT_EQ(rd32(rdram_, kFrameBufferTable + 4), 0x8036A000u);
    EXPECT_EQ(fakes_.calls_to(kViewSetup).at(0).a0, 1);
    EXPECT_EQ(fakes_.calls_to(kFeControllerStart).at(0).a0, 2);
    EXPECT_EQ(rd32(rdram_, kFePadCount), 2u);
    EXPECT_EQ(rd8(rdram_, kFeWinnerSide), 2u);
    EXPECT_EQ(blank, 3u);
    EXPECT_EQ(rd8(rdram_, kFeColdStart), 0u);
    EXPECT_EQ(rd32(rdram_, kPendingTaskCount), 0u);
    // There are two of these messages, 32 bytes apart, and both must hold 2; the 7 written above
    // shows that an old value is replaced.
    EXPECT_EQ(rd16(rdram_, kTaskDoneMessage), 2u);
    EXPECT_EQ(rd16(rdram_, kTaskDoneMessage + 32), 2u);
    EXPECT_EQ(rd8(rdram_, kFightRunState), 1u);
    EXPECT_EQ(leftover_, 0);  // the queue was drained
    // Each drain receive, the three messages and the one that finds the queue empty, names
    // the main queue and the message slot and does not block.
    const auto receives = fakes_.calls_to(kMesgRecv);
    ASSERT_EQ(receives.size(), 4u);
    for (const auto& r : receives) {
        EXPECT_EQ(r.a0, sx(0x8004A168u));
        EXPECT_EQ(r.a1, sx(0x801CE508u));
        EXPECT_EQ(r.a2, 0);
    }
    EXPECT_EQ(calls_of({kFeResourceSetup, kFlameEffectInit, kSaveThreadStart}),
              (std::vector<uint32_t>{kFeResourceSetup, kFlameEffectInit, kSaveThreadStart}));
    // Title cycle at step 0: tune 17, the particle effect and the title's flags.
    EXPECT_EQ(fakes_.calls_to(kMusicChange).at(0).a0, 17);
    EXPECT_EQ(fakes_.calls_to(kParticleEffectInit).at(0).a0, sx(0x800F3F60u));
    EXPECT_EQ(rd32(rdram_, kFeStateFlags), 1u);
    ASSERT_TRUE(first_);
    EXPECT_EQ(first_->starter, kFeMode5Step);
}

// A zero in the record directory marks the first visit since start-up, and reset type 0 tells
// power-on from a reset. Here both are zero, which is the one combination in these tests that
// resets the settings.
TEST_F(FrontEndMainTest, ColdBootResetsTheSettingsAndLoadsTheSave) {
    wr32(rdram_, kRecordDirectory, 0);
    wr32(rdram_, kResetType, 0);
    visit();
    EXPECT_EQ(rd8(rdram_, kFeColdStart), 1u);
    EXPECT_EQ(fakes_.count(kRecordsSetDefaults), 1u);  // through the settings reset
    // The message 2 is what sets a power-on apart: after a reset the same start-up sends 7, 0, 0,
    // 0.
    EXPECT_EQ(sends_, (std::vector<uint32_t>{7, 2, 0, 0, }));
    for (const auto& c : fakes_.calls_to(kMesgSend)) {
        EXPECT_EQ(c.a0, sx(kSaveQueue));
        // The third argument is 1, so each post waits for room in the queue. That makes it a place
        // where the thread can block, and so where a state can be saved.
        EXPECT_EQ(c.a2, 1);
    }
    // The marker is now set, so the next visit counts as a later one.
    EXPECT_EQ(rd32(rdram_, kRecordDirectory), 0x80127D40u);
    EXPECT_EQ(rd8(rdram_, kControlMode), 3u);
    std::vector<uint32_t> order;
    // The order is shuffled, so it is sorted before the comparison: what must hold is that each of
    // the ten numbers appears exactly once.
    for (uint32_t k = 0; k < 10; ++k) order.push_back(rd8(rdram_, kOpponentOrder + k));
    std::sort(order.begin(), order.end());
    EXPECT_EQ(order, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    ASSERT_TRUE(first_);
    EXPECT_EQ(first_->starter, kFeMode5Step);
    EXPECT_EQ(first_->mode, 0u);
    EXPECT_EQ(first_->attract, 0u);
    EXPECT_EQ(fakes_.calls_to(kMusicChange).at(0).a0, 17);
}

TEST_F(FrontEndMainTest, ResetKeepsTheSettings) {
    // With the marker still zero the start-up messages go out, but reset type 1 leaves the
    // settings as they are and the cold start byte at 0.
    wr32(rdram_, kRecordDirectory, 0);
    wr32(rdram_, kResetType, 1);
    visit();
    EXPECT_EQ(rd8(rdram_, kFeColdStart), 0u);
    EXPECT_EQ(fakes_.count(kRecordsSetDefaults), 0u);
    EXPECT_EQ(sends_, (std::vector<uint32_t>{7, 0, 0, 0}));
}

TEST_F(FrontEndMainTest, StartOnPortTwoWithAPakOpensTheMenus) {
    wr32(rdram_, kRecordDirectory, 0);
    // The fake writes this port when message 7 is sent. With 2 in place of 0 the menus open at
    // page 0 and the title is passed over.
    pak_port_ = 2;
    visit();
    ASSERT_TRUE(first_);
    EXPECT_EQ(first_->starter, kFeMode2Step);
    EXPECT_EQ(fakes_.calls_to(kMenuPageEnter).at(0).a0, 0);
}

// The first fields are what the fight left behind; the rest is the plan expected at the first
// screen. What a row does not name is zero, so an unexpected value in one of those fields fails as
// well.
struct ReentryRow {
    const char* name;
    uint32_t game_type, exit_code, control, winner;
    uint32_t scene = 0, ladder = 0, stop = 0, setting1 = 0;
    // Expected first screen and plan.
    uint32_t starter = 0, mode = 0, attract = 0, after_transition = 0, after_records = 0, after_scene = 0, flags = 0;
    uint32_t control_after = 0, exit_after = 0;
    std::vector<uint32_t> sends = {};
    int64_t select_side = -1;  // the side the selection screen is set up for, -1 when not called here
};

class ReentryTest : public FrontEndMainTest, public ::testing::WithParamInterface<ReentryRow> {};

// Writes the fight's result, makes one visit and compares the whole plan, not just the first
// screen: where to go after the transition, the records and the scene is decided before that
// screen starts.
TEST_P(ReentryTest, DecidesTheFirstScreen) {
    const ReentryRow& r = GetParam();
    fight_result(r.game_type, r.exit_code, r.control, r.winner);
    wr8(rdram_, kFightResultsBlock + 28, r.scene);
    wr8(rdram_, kFightResultsBlock + 29, 7);
    wr8(rdram_, kLadderPosition, r.ladder);
    wr8(rdram_, kLadderStopFlag, r.stop);
    wr8(rdram_, kSettingValues + 1, r.setting1);
    visit();
    ASSERT_TRUE(first_);
    EXPECT_EQ(first_->starter, r.starter);
    EXPECT_EQ(first_->mode, r.mode);
    EXPECT_EQ(first_->attract, r.attract);
    EXPECT_EQ(first_->after_transition, r.after_transition);
    EXPECT_EQ(first_->after_records, r.after_records);
    EXPECT_EQ(first_->after_scene, r.after_scene);
    EXPECT_EQ(first_->flags, r.flags);
    EXPECT_EQ(rd8(rdram_, kControlMode), r.control_after);
    EXPECT_EQ(rd8(rdram_, kFightExitCode), r.exit_after);
    EXPECT_EQ(sends_, r.sends);
    // The set-up takes the side counted from 0, so winner 2 is expected as side 1.
    if (r.select_side >= 0) {
        ASSERT_EQ(fakes_.count(kMenuSelectSetup), 1u);
        EXPECT_EQ(fakes_.calls_to(kMenuSelectSetup).at(0).a0, r.select_side);
        EXPECT_EQ(fakes_.calls_to(kMenuSelectSetup).at(0).a1, 3);
    }
}

// Starts a row from the plainest outcome: the title with its step at 0, no follow-up screens, and
// the control mode and exit code unchanged. A row then names just what differs.
ReentryRow row(const char* name, uint32_t gt, uint32_t ex, uint32_t x, uint32_t s) {
    ReentryRow r;
    r.name = name;
    r.game_type = gt;
    r.exit_code = ex;
    r.control = x;
    r.winner = s;
    r.control_after = x;
    r.exit_after = ex;
    r.starter = kFeMode5Step;
    return r;
}
// Works on a copy of the row and returns it, so the differences can be written inline in the table
// below.
ReentryRow with(ReentryRow r, const std::function<void(ReentryRow&)>& f) {
    f(r);
    return r;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ReentryTest,
    ::testing::Values(
        row("Type4", 4, 0, 0, 0), with(row("Type6AfterExit2", 6, 2, 0, 0), [](ReentryRow&) {}),
        with(row("Type5Saves", 5, 0, 0, 0), [](ReentryRow& r) { r.sends = {9}; }),
        row("Type1Exit1", 1, 1, 2, 1),
        with(row("QTransition", 1, 0, 2, 1),
             [](ReentryRow& r) {
                 // The control mode goes up by 4 here, from 2 to 6, and in the next row from 1 to
                 // 5.
                 r.starter = kFeMode8Step, r.mode = 8, r.after_transition = 3, r.flags = 24, r.control_after = 6;
             }),
        with(row("QRecords", 2, 0, 1, 1),
             [](ReentryRow& r) {
                 r.starter = kFeMode3Step, r.mode = 3, r.after_transition = 3, r.flags = 24, r.control_after = 5;
             }),
        with(row("QAfterDemo", 1, 0, 3, 1), [](ReentryRow& r) { r.attract = 5; }),
        with(row("DemoWithType3", 3, 0, 3, 2), [](ReentryRow& r) { r.attract = 5; }),
        with(row("QNoWinner", 1, 0, 1, 0),
             [](ReentryRow& r) { r.starter = kFeMode3Step, r.mode = 3, r.after_records = 5, r.flags = 16; }),
        with(row("Selection", 0, 1, 1, 2), [](ReentryRow& r) { r.mode = 5, r.attract = 1, r.select_side = 1; }),
        with(row("HumanWonNoCpu", 0, 0, 0, 2),
             [](ReentryRow& r) { r.starter = kFeMode3Step, r.mode = 3, r.after_records = 5, r.flags = 0x48; }),
        with(row("CpuWon", 0, 0, 2, 2),
             [](ReentryRow& r) { r.starter = kFeMode3Step, r.mode = 3, r.after_records = 0, r.flags = 0x08; }),
        with(row("LadderGoesOn", 0, 0, 2, 1),
             [](ReentryRow& r) {
                 // Position 3 is well short of the end, so the records come next and the run
                 // continues.
                 r.ladder = 3, r.setting1 = 3, r.starter = kFeMode3Step, r.mode = 3, r.after_records = 5,
                 r.flags = 0x20;
             }),
        with(row("LadderNineOfTen", 0, 0, 2, 1),
             [](ReentryRow& r) {
                 // Position 9 does not end the run when the setting is 1. The limit is 9 when the
                 // setting is 0, as the ladder end test shows.
                 r.ladder = 9, r.setting1 = 1, r.starter = kFeMode3Step, r.mode = 3, r.after_records = 5,
                 r.flags = 0x20;
             }),
        with(row("LadderStopFlag", 0, 0, 2, 1),
             [](ReentryRow& r) {
                 // The stop flag ends the run at position 3, long before the limit. The result is
                 // the transition screen instead of the records, exit code 2 and a save through
                 // message 9.
                 r.ladder = 3, r.stop = 1, r.starter = kFeMode8Step, r.mode = 8, r.after_transition = 4,
                 r.exit_after = 2, r.sends = {9};
             }),
        with(row("SceneFirst", 0, 0, 0, 1),
             [](ReentryRow& r) {
                 // A scene number other than 0 puts the scene ahead of the records: mode 6 first,
                 // then mode 3 after the scene, then mode 5 after the records.
                 r.scene = 5, r.starter = kFeMode6Step, r.mode = 6, r.after_records = 5, r.after_scene = 3,
                 r.flags = 0x30;
             }),
        with(row("SceneWithFlagsCleared", 0, 2, 0, 1),
             [](ReentryRow& r) { r.scene = 5, r.starter = kFeMode6Step, r.mode = 6; }),
        row("RecordsSkipped", 0, 2, 0, 1),
        with(row("Type3Winner", 3, 0, 0, 1), [](ReentryRow& r) { r.mode = 5, r.attract = 1; })),
    [](const ::testing::TestParamInfo<ReentryRow>& info) { return std::string(info.param.name); });

TEST_F(FrontEndMainTest, TransitionTakesItsScenesFromTheMatch) {
    // Four different bytes, so that the argument of the transition shows which of them was read.
    for (uint32_t b = 0; b < 4; ++b) wr8(rdram_, kMatchSetup - 1 + b, 0x40 + b);
    fight_result(1, 0, 2, 1);
    visit();
    const auto t = fakes_.calls_to(kFeTransitionScreen).at(0);
    EXPECT_EQ(t.a0, 11);
    EXPECT_EQ(t.a1, 0x43);  // 0x8004E98D + 1
    EXPECT_EQ(calls_of({kViBlack, kFeTransitionScreen}).front(), kViBlack);  // blanked first
}

// Path H: the end of a ladder run raises the options tier and saves.
TEST_F(FrontEndMainTest, LadderEndRaisesTheTierAndSaves) {
    // The hook has no captures and so cannot write to a local variable; it leaves v0 in a static
    // instead. That is set to -1 first, so a hook that is not called shows.
    static int64_t hook_v0;
    hook_v0 = -1;
    bmk::translated::hooks::HookServices services;
    services.raise_earned_tier = [](uint8_t*, DedaraContext* ctx) { hook_v0 = ctx->v0; };
    bmk::translated::hooks::set_hook_services(services);
    for (uint32_t b = 0; b < 4; ++b) wr8(rdram_, kMatchSetup - 1 + b, 0x40 + b);
    fight_result(0, 0, 2, 1);
    wr8(rdram_, kLadderPosition, 10);
    wr8(rdram_, kSettingValues + 1, 3);
    wr8(rdram_, kOptionsTier, 1);
    pending_result_ = 0x81;
    visit();
    EXPECT_EQ(hook_v0, 3);
    // The tier goes from 1 to 4, one above the setting of 3 that the hook saw in v0.
    EXPECT_EQ(rd8(rdram_, kOptionsTier), 4u);
    EXPECT_EQ(rd32(rdram_, kFightResultsBlock), 0u);
    EXPECT_EQ(sends_, (std::vector<uint32_t>{9}));
    EXPECT_EQ(rd8(rdram_, kFightExitCode), 2u);
    ASSERT_TRUE(first_);
    EXPECT_EQ(first_->starter, kFeMode8Step);
    EXPECT_EQ(first_->after_transition, 4u);
    // The flags are the pending result, 0x81, passed on as it is.
    EXPECT_EQ(first_->flags, 0x81u);
    EXPECT_EQ(first_->after_records, 0u);
    EXPECT_EQ(fakes_.count(kRecordSlotClear), 2u);
    const auto t = fakes_.calls_to(kFeTransitionScreen).at(0);
    EXPECT_EQ(t.a0, 0x41);  // 0x8004E98B + 1
    EXPECT_EQ(t.a1, 0x43);
    // A tier already at least as high is kept; a limit of 9 applies when the setting is 0.
    fakes_.clear_calls();
    // The fake records a plan only while first_ is empty, so without this the checks below would
    // look at the first visit again.
    first_.reset();
    fight_result(0, 0, 2, 1);
    wr8(rdram_, kLadderPosition, 9);
    wr8(rdram_, kSettingValues + 1, 0);
    wr8(rdram_, kOptionsTier, 5);
    visit();
    EXPECT_EQ(first_->starter, kFeMode8Step);
    // A setting of 0 would give tier 1, which is below 5, so the higher tier stays.
    EXPECT_EQ(rd8(rdram_, kOptionsTier), 5u);
}

TEST_F(FrontEndMainTest, Type3WithoutWinnerDrawsOneAtRandom) {
    fight_result(3, 0, 0, 0);
    const uint32_t seed = 0x1234567u;
    wr32(rdram_, kRandomQuadraticState, seed);
    visit();
    // The next value is odd exactly when the state is even. The seed here is odd, so the value is
    // even and the side is 0 + 1 = 1, which the selection set-up gets as 0.
    const uint32_t side = next_random(seed) % 2 + 1;
    EXPECT_EQ(rd8(rdram_, kFeWinnerSide), side);
    EXPECT_EQ(fakes_.calls_to(kMenuSelectSetup).at(0).a0, static_cast<int64_t>(side - 1));
    EXPECT_EQ(fakes_.calls_to(kMenuSelectSetup).at(0).a1, 5);
    EXPECT_EQ(fakes_.count(kProfileNamesToRecords), 1u);
}

struct LeaveRow {
    uint32_t game_type, match_kind, setups;
};

class LeaveTest : public FrontEndMainTest, public ::testing::WithParamInterface<LeaveRow> {};

TEST_P(LeaveTest, MatchOptionsAndTheSaveThreadsEnd) {
    const LeaveRow& lr = GetParam();
    fight_result(lr.game_type, 1, 0, 0);  // exit code 1: the title comes first for every type
    visit();
    EXPECT_EQ(rd8(rdram_, kSettingsMatchKind), lr.match_kind);
    // The order counts: the leave preparation comes first, then the players' set-ups, then the
    // sounds stop, and the save thread ends last. Game type 3 takes the set-ups from the players'
    // choice, the other types here the defaults.
    EXPECT_EQ(calls_of({kFeLeavePrepare, kPlayerSetupsDefault, kPlayerSetupsFromChoice, kSoundsStopMask3,
                        kSaveThreadStop}),
              (std::vector<uint32_t>{kFeLeavePrepare, lr.setups, kSoundsStopMask3, kSaveThreadStop}));
}

INSTANTIATE_TEST_SUITE_P(Types, LeaveTest,
                         ::testing::Values(LeaveRow{1, 1, kPlayerSetupsDefault}, LeaveRow{2, 17, kPlayerSetupsDefault},
                                           LeaveRow{6, 5, kPlayerSetupsDefault},
                                           LeaveRow{3, 2, kPlayerSetupsFromChoice}));

// The attract cycle: the title runs until a screen moves the step on; the presentation,
// the fighter row and the demo fight take their fighters from the order, with an index that
// wraps.
TEST_F(FrontEndMainTest, AttractCycleWithAWrappingIndex) {
    fight_result(4, 0, 0, 0);
    // Each entry is its index plus 10, so an index passed on in place of the fighter would show.
    for (uint32_t k = 0; k < 10; ++k) wr8(rdram_, kOpponentOrder + k, 10 + k);
    wr32(rdram_, kOpponentCounter, 0xFFFFFFFFu);
    wr32(rdram_, kRandomQuadraticState, 99);
    std::vector<uint32_t> seen;
    script_ = [&](uint8_t* rd, uint32_t starter, int) {
        seen.push_back(starter);
        // The script plays the part of the screens. It jumps from step 0 to step 2, ends the
        // presentation by going back to mode 0, and at step 3 puts the counter back to its highest
        // value so that step 4 wraps too.
        if (starter == kFeMode1Step) {
            wr32(rd, kFeMode, 0);  // the presentation ends
        } else if (rd8(rd, kAttractStep) == 0) {
            wr8(rd, kAttractStep, 2);
        } else if (rd8(rd, kAttractStep) == 3) {
            wr32(rd, kOpponentCounter, 0xFFFFFFFFu);
            wr8(rd, kAttractStep, 4);
        }
    };
    visit();
    // Three starters for four steps: the demo fight at step 4 leaves the front end without
    // starting a screen.
    EXPECT_EQ(seen, (std::vector<uint32_t>{kFeMode5Step, kFeMode1Step, kFeMode5Step}));
    // Step 2: fighter 4294967295 mod 10 = 5; the index wraps to 0.
    EXPECT_EQ(fakes_.calls_to(kFeLoadScreenData).at(0).a0, 15);
    // Step 3 (index 0 now): fighters 8, 0 and 9.
    const auto rowc = fakes_.calls_to(kFeFighterRowLoad).at(0);
    EXPECT_EQ(rowc.a0, 18);
    EXPECT_EQ(rowc.a1, 10);
    EXPECT_EQ(rowc.a2, 19);
    // Step 4 with 0xFFFFFFFF again: entries 7 and 8, the scene from entry 5.
    const uint32_t r1 = next_random(99), r2 = next_random(r1);
    // The counter's remainder is 5, and 5 + 2 = 7 and 5 + 3 = 8 give fighters 17 and 18. Adding to
    // the counter in 32 bits before the division would wrap to 1 and 2, fighters 11 and 12.
    EXPECT_EQ(rd8(rdram_, kMatchSetup), 17u);
    EXPECT_EQ(rd8(rdram_, kMatchSetup + 1), 18u);
    EXPECT_EQ(rd8(rdram_, kMatchSetup + 2), r1 % 7);
    EXPECT_EQ(rd8(rdram_, kMatchSetup + 3), r2 % 7);
    EXPECT_EQ(rd8(rdram_, kSceneNumber), 15u);
    EXPECT_EQ(rd32(rdram_, kOpponentCounter), 0u);
    EXPECT_EQ(rd8(rdram_, kControlMode), 3u);
    EXPECT_EQ(fakes_.count(kSoundsStopMask1), 1u);  // after the presentation
    // Of these two flag bits, 0x100 must be set and 0x10 clear.
    EXPECT_EQ(rd32(rdram_, kFeStateFlags) & 0x110u, 0x100u);
}

// Each word of the attract table resolves to an entry that runs its step in the routine's
// frame and carries on to the end of the visit.
TEST_F(FrontEndMainTest, AttractTableEntriesRunTheirSteps) {
    // The entries are called directly, so what an earlier step left behind, the call log, the
    // plan, the mode and the counter, is reset by hand in each round.
    for (uint32_t step = 0; step < 6; ++step) {
        SCOPED_TRACE(step);
        fakes_.clear_calls();
        first_.reset();
        starter_calls_ = 0;
        wr32(rdram_, kFeMode, 0);
        wr8(rdram_, kAttractStep, step);
        wr32(rdram_, kOpponentCounter, 0);
        // A table entry lies inside the routine, after the point where its frame was made. The
        // frame is therefore written here: the argument at 0x20, s1 to s7 and fp from 0x30, and
        // the return address at 0x50. The exit restores the registers from these slots, which
        // expect_callers then checks.
        const uint32_t frame = kStack - kFrameSize;
        wr32(rdram_, frame + 0x20, kFightResultsBlock);
        for (uint32_t k = 0; k < 8; ++k) wr32(rdram_, frame + 0x30 + 4 * k, static_cast<uint32_t>(kCallerRegs[k]));
        wr32(rdram_, frame + 0x50, 0x80012278u);
        testkit::ContextBuilder b(rdram_, frame);
        dedara::get_function(rd32(rdram_, kAttractJumpTable + 4 * step))(rdram_, b);
        expect_callers(b);
        // One call that shows each step did its own work; 0 stands for step 4, which is checked by
        // the way it leaves.
        const uint32_t marker[6] = {kParticleEffectInit, kInflate, kFeLoadScreenData, kFeFighterRowLoad, 0, kInflate};
        if (marker[step] != 0) {
            EXPECT_EQ(fakes_.count(marker[step]), 1u);
        }
        if (step == 4) {
            EXPECT_FALSE(first_);  // the demo fight leaves at once
            EXPECT_EQ(fakes_.count(kSaveThreadStop), 1u);
        }
        // Steps 1 and 5 load the same data, so both the ROM read and the inflate must get the same
        // arguments.
        if (step == 1 || step == 5) {
            const auto dma = fakes_.calls_to(kRomDmaRead).at(0);
            EXPECT_EQ(dma.a0, 0x00A73970);
            EXPECT_EQ(dma.a1, sx(0x8007F7F0u));
            EXPECT_EQ(dma.a2, 0x3FE0);
            const auto inf = fakes_.calls_to(kInflate).at(0);
            EXPECT_EQ(inf.a1, sx(0x8008E910u));
            EXPECT_EQ(inf.a2, sx(0x8007D7F0u));
        }
    }
}

TEST_F(FrontEndMainTest, ModeWithoutAScreenIsFatal) {
    fight_result(4, 0, 0, 0);
    script_ = [](uint8_t* rd, uint32_t, int) { wr32(rd, kFeMode, 7); };
    // A death test runs the visit in a child process, so the memory here is untouched and the
    // second visit below starts from the same fight result.
    EXPECT_DEATH(visit(), "mode 7 has no screen");
    // So is any mode past the last, 10.
    script_ = [](uint8_t* rd, uint32_t, int) { wr32(rd, kFeMode, 11); };
    EXPECT_DEATH(visit(), "mode 11 has no screen");
}

// A state saved inside the screen runner's receive: the thread is abandoned there and
// re-entered along its chain; the visit carries on with the same screen and leaves.
class FrontEndRestoreTest : public FrontEndMainTest {
protected:
    void SetUp() override {
        // This must come before the base SetUp, which reads the flag when it adds the fakes for
        // the starters.
        fake_starters_ = false;
        FrontEndMainTest::SetUp();
    }
};

TEST_F(FrontEndRestoreTest, StateSavedInTheRunnersReceiveRestores) {
    fight_result(4, 0, 0, 0);
    for (uint32_t a : {kFeFrameSetup, kFeClearScreen, kFeViewSetup, kFeMode5Draw, kFeFrameEnd, kFeViModeUpdate,
                       kFeControllerPoll}) {
        fakes_.add(a);
    }
    // The screen's logic sets mode 10, so the visit ends as soon as the runner is done with this
    // screen.
    fakes_.add(kGameTypeMenuLogic, [](uint8_t* rd, DedaraContext*) { wr32(rd, kFeMode, 10); });
    std::optional<testkit::ThreadSnapshot> saved;
    int receives = 0;
    fakes_.add(kMesgRecv, [&](uint8_t* rd, DedaraContext* ctx) {
        // The drain at start-up must still find its queue empty; only the blocking receive is a
        // place to save the state.
        if (ctx->a2 == 0) {
            ctx->v0 = -1;
            return;
        }
        ++receives;
        // The first blocking receive takes the snapshot and throws, which unwinds the whole native
        // call stack as if the thread had been dropped there. The second one delivers a retrace.
        if (!saved) {
            saved = testkit::capture_thread(ctx);
            throw testkit::ThreadAbandoned{};
        }
        wr16(rd, kRecords, 1);  // a retrace
        wr32(rd, static_cast<uint32_t>(ctx->a1), kRecords);
        ctx->v0 = 0;
    });
    // The call is made here and not through visit(), because it ends in an exception and the
    // register checks can be made only after the resume.
    testkit::ContextBuilder b(rdram_, kStack);
    b.arg(0, kFightResultsBlock);
    set_callers(b);
    EXPECT_THROW(front_end_main(rdram_, b), testkit::ThreadAbandoned);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->chain.depth, 3u);  // the mode loop, the starter, the runner
    // The game moves nothing meanwhile; the load brings the thread back.
    testkit::resume_thread(rdram_, *saved, &front_end_main);
    EXPECT_EQ(receives, 2);  // the receive is made again
    EXPECT_EQ(fakes_.count(kGameTypeMenuLogic), 2u);
    EXPECT_EQ(fakes_.count(kFeFrameEnd), 1u);
    EXPECT_EQ(fakes_.count(kSaveThreadStop), 1u);
    // The thread went on in the saved context, so that is where the caller's registers are
    // checked.
    expect_callers(&saved->ctx);
    // A depth of 0 means the saved chain has been used up; anything left over would send a later
    // call down the restore path.
    EXPECT_EQ(dedara::game_thread_locals.resume.depth, 0u);
}

TEST_F(FrontEndMainTest, StateSavedInAStartUpPostRestores) {
    wr32(rdram_, kRecordDirectory, 0);
    wr32(rdram_, kResetType, 0);
    std::optional<testkit::ThreadSnapshot> saved;
    on_send_ = [&](DedaraContext* ctx) {
        // The second start-up message is the place of the save. Once the snapshot exists the
        // condition is false, so the same post goes through after the resume.
        if (!saved && ctx->a1 == 2) {
            saved = testkit::capture_thread(ctx);
            throw testkit::ThreadAbandoned{};
        }
    };
    testkit::ContextBuilder b(rdram_, kStack);
    b.arg(0, kFightResultsBlock);
    set_callers(b);
    EXPECT_THROW(front_end_main(rdram_, b), testkit::ThreadAbandoned);
    ASSERT_TRUE(saved);
    // Message 7 was finished and message 2 was cut off before it was recorded.
    EXPECT_EQ(sends_, (std::vector<uint32_t>{7}));
    testkit::resume_thread(rdram_, *saved, &front_end_main);
    // After the resume message 2 is posted again, and 7 is not: start-up carries on from the
    // interrupted post, with no message lost or repeated.
    EXPECT_EQ(sends_, (std::vector<uint32_t>{7, 2, 0, 0}));
    ASSERT_TRUE(first_);
    EXPECT_EQ(first_->starter, kFeMode5Step);
    EXPECT_EQ(rd8(rdram_, kFeColdStart), 1u);
    expect_callers(&saved->ctx);
}

}  // namespace
