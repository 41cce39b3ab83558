// The front end's mode, music and wait helpers, the menu entry by kind of game, the
// settings reset and the match hand-over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <vector>

#include "testkit/front_end_data.h"
#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "testkit/thread_snapshot.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/frontend/helpers.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::frontend;

// Runs translated routines against emulated RAM, with the routines they call replaced by recording
// fakes, and checks the RAM, the registers and the order of the recorded calls. Most tests enter
// through call(), which also checks that the stack pointer, return address and caller's frame
// survive. RAM persists between calls inside one test, so a later step often depends on what an
// earlier one stored. The jump table's targets and the resume cases skip call(), because they
// start inside a frame that is already open and must be laid out by hand.
uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr16(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sh(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }

constexpr uint32_t kStack = 0x800F0000u;
// One record for each message kind, 4 bytes apart: kind 2 lies at 0x800E0008. The area is well
// below the stack region that call() scribbles on.
constexpr uint32_t kRecords = 0x800E0000u;

constexpr uint32_t kCallerRa = 0x80012340u;

class HelpersTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        data_ = std::make_unique<testkit::FrontEndData>(rdram_);
        for (uint32_t a : {kMusicChange, kMusicPlay, kFeMode6ExitStub, kViBlack, kRecordSlotClear, kMenuSelectSetup}) {
            fakes_.add(a);
        }
        // Plays the next scripted message. An empty queue means the routine waited more often than
        // the test planned; the assertion then leaves only this lambda, so the routine runs on
        // with its message slot unchanged.
        fakes_.add(kMesgRecv, [this](uint8_t* rd, DedaraContext* ctx) {
            ASSERT_FALSE(queue_.empty());
            const uint32_t kind = queue_.front();
            queue_.pop_front();
            wr16(rd, kRecords + 4 * kind, kind);
            // The slot receives a pointer to the record, not the kind itself, so the routine has
            // to follow it to read the halfword.
            wr32(rd, static_cast<uint32_t>(ctx->a1), kRecords + 4 * kind);
        });
    }
    // Runs one routine as if called from a frame at kStack and leaves its result in v0_. The
    // recorded calls are not cleared here; a test that counts again must call clear_calls() first.
    void call(void (*fn)(uint8_t*, DedaraContext*), uint32_t a0 = 0, uint32_t a1 = 0, uint32_t a2 = 0,
              uint32_t a3 = 0) {
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, a0).arg(1, a1).arg(2, a2).arg(3, a3).ra(kCallerRa);
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        // Taken after the arguments are in place and right before the run, so a difference found
        // afterwards comes from the routine.
        const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before = b->ra;
        fn(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before) << "the return address";
        EXPECT_EQ(static_cast<uint32_t>(b->ra), kCallerRa);  // the caller's return address kept
        v0_ = b->v0;
    }
    // Lists the addresses of the faked calls since the last clear_calls(), oldest first. Routines
    // without a fake do not show up.
    std::vector<uint32_t> order() const {
        std::vector<uint32_t> v;
        for (const auto& c : fakes_.calls()) v.push_back(c.vram);
        return v;
    }

    std::unique_ptr<testkit::FrontEndData> data_;
    testkit::Fakes fakes_;
    std::deque<uint32_t> queue_;
    int64_t v0_ = 0;
};

TEST_F(HelpersTest, MusicChangeOnlyForAnotherTune) {
    call(fe_music_change, 17);
    EXPECT_EQ(order(), (std::vector<uint32_t>{kMusicChange, kMusicPlay}));
    EXPECT_EQ(fakes_.calls_to(kMusicChange).at(0).a0, 17);
    EXPECT_EQ(rd8(rdram_, kFeMusicByte), 17u);
    fakes_.clear_calls();
    call(fe_music_change, 17);
    EXPECT_TRUE(order().empty());
    call(fe_music_current);
    EXPECT_EQ(v0_, 17);
    // The whole register is compared; the byte keeps its low eight bits.
    call(fe_music_change, 0x111);
    // 0x111 is 273, which differs from the stored 17 although its low byte is 17 too. So the tune
    // is changed once more and the byte still reads 0x11.
    EXPECT_EQ(fakes_.count(kMusicChange), 1u);
    EXPECT_EQ(rd8(rdram_, kFeMusicByte), 0x11u);
}

TEST_F(HelpersTest, SetModeHooksUseTheValuesBeforeTheStore) {
    wr32(rdram_, kFeMode, 6);
    call(fe_set_mode, 5);
    // The exit stub belongs to leaving mode 6 and the tune to entering mode 5, so this one step
    // triggers both, the stub first.
    EXPECT_EQ(order(), (std::vector<uint32_t>{kFeMode6ExitStub, kMusicChange, kMusicPlay}));
    EXPECT_EQ(fakes_.calls_to(kMusicChange).at(0).a0, 13);
    EXPECT_EQ(rd32(rdram_, kFeMode), 5u);
    fakes_.clear_calls();
    call(fe_set_mode, 5);  // tune 13 is playing: nothing changes
    EXPECT_TRUE(order().empty());
    // Any other mode asks for no tune, whatever is playing.
    for (uint32_t mode : {0u, 1u, 2u, 3u, 4u, 6u, 9u, 10u, 13u}) {
        // Setting mode 6 while already in 6 still runs the exit stub: only the old mode decides.
        for (uint32_t before : {0u, 6u}) {
            SCOPED_TRACE(testing::Message() << before << " -> " << mode);
            fakes_.clear_calls();
            // Set again for each pair, so that a tune stored by mistake would show.
            wr8(rdram_, kFeMusicByte, 2);
            wr32(rdram_, kFeMode, before);
            call(fe_set_mode, mode);
            EXPECT_EQ(order(), before == 6 ? std::vector<uint32_t>{kFeMode6ExitStub} : std::vector<uint32_t>{});
            EXPECT_EQ(rd32(rdram_, kFeMode), mode);
            EXPECT_EQ(rd8(rdram_, kFeMusicByte), 2u);
        }
    }
    // Each argument is stored as one byte, so 0x123 becomes 0x23 without spilling into its
    // neighbour.
    call(fe_start_match, 0x123, 1, 2, 3);
    EXPECT_EQ(rd8(rdram_, kMatchSetup), 0x23u);
    EXPECT_EQ(rd8(rdram_, kMatchSetup + 1), 1u);
    EXPECT_EQ(rd8(rdram_, kMatchSetup + 2), 2u);
    EXPECT_EQ(rd8(rdram_, kMatchSetup + 3), 3u);
    EXPECT_EQ(rd32(rdram_, kFeMode), 10u);
}

TEST_F(HelpersTest, WaitsCountRepliesAndDropOtherKinds) {
    call(fe_wait_pending_done);
    EXPECT_EQ(fakes_.count(kMesgRecv), 0u);
    // With nothing pending there is no receive, yet the screen is still blanked twice and the
    // countdown set to 2.
    call(fe_wait_pending_blanked);
    EXPECT_EQ(order(), (std::vector<uint32_t>{kViBlack, kViBlack}));
    EXPECT_EQ(rd8(rdram_, kFeBlankCountdown), 2u);

    fakes_.clear_calls();
    wr32(rdram_, kPendingTaskCount, 2);
    // Only kind 2 lowers the count. Two pending tasks therefore take four receives here; if kind 1
    // counted, the wait would end sooner.
    queue_ = {1, 2, 1, 2};
    call(fe_wait_pending_done);
    EXPECT_EQ(fakes_.count(kMesgRecv), 4u);
    EXPECT_EQ(rd32(rdram_, kPendingTaskCount), 0u);
    for (const auto& c : fakes_.calls_to(kMesgRecv)) {
        EXPECT_EQ(c.a0, static_cast<int32_t>(kFrameQueue));
        EXPECT_EQ(c.a1, static_cast<int32_t>(kFeMessageSlot));
        EXPECT_EQ(c.a2, 1);
    }

    fakes_.clear_calls();
    wr32(rdram_, kPendingTaskCount, 1);
    queue_ = {1, 2};
    call(fe_wait_pending_blanked);
    // Two blankings come first, then one after each message, including the dropped kind 1.
    EXPECT_EQ(order(), (std::vector<uint32_t>{kViBlack, kViBlack, kMesgRecv, kViBlack, kMesgRecv, kViBlack}));
    for (const auto& c : fakes_.calls_to(kViBlack)) EXPECT_EQ(c.a0, 1);
}

// One kind of game with the expected second argument of the selection setup and the expected info
// band flag.
struct MenuCase {
    uint32_t game_type;
    int64_t selector;  // -1: mode 9 instead of the selection screen
    uint32_t flag;
};

class EnterMenuTest : public HelpersTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(EnterMenuTest, RowByKindOfGame) {
    const MenuCase& mc = GetParam();
    wr8(rdram_, kMainMenuChoice, mc.game_type);
    // Starts at 1, so the rows that expect 0 prove the flag was cleared.
    wr8(rdram_, kInfoBandFlag, 1);
    uint32_t flag_seen = 99;
    // Replaces the plain fake to catch the flag at the moment of the call: it must be final before
    // the setup runs, not just on return. The 99 remains if the setup is never reached.
    fakes_.add(kMenuSelectSetup, [&](uint8_t* rd, DedaraContext*) { flag_seen = rd8(rd, kInfoBandFlag); });
    call(fe_enter_menu, 0x103);
    const auto slots = fakes_.calls_to(kRecordSlotClear);
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_EQ(slots[0].a0, 0);
    EXPECT_EQ(slots[1].a0, 1);
    EXPECT_EQ(rd8(rdram_, kInfoBandFlag), mc.flag);
    if (mc.selector < 0) {
        EXPECT_EQ(fakes_.count(kMenuSelectSetup), 0u);
        EXPECT_EQ(rd32(rdram_, kFeMode), 9u);
    } else {
        const auto s = fakes_.calls_to(kMenuSelectSetup).at(0);
        // From 0x103 the first argument keeps only 3, while the third gets the whole value.
        EXPECT_EQ(s.a0, 3);
        EXPECT_EQ(s.a1, mc.selector);
        EXPECT_EQ(s.a2, 0x103);
        EXPECT_EQ(flag_seen, mc.flag);
    }
}

// Kinds 0 to 4 match the five jump table targets tested below; 5 and 6 share selector 6.
INSTANTIATE_TEST_SUITE_P(Kinds, EnterMenuTest,
                         ::testing::Values(MenuCase{0, 0, 0}, MenuCase{1, 8, 0}, MenuCase{2, 64, 0},
                                           MenuCase{3, -1, 0}, MenuCase{4, 7, 1}, MenuCase{5, 6, 0},
                                           MenuCase{6, 6, 0}));

// The jump table's targets resolve to entries that run their row in the routine's frame.
TEST_F(HelpersTest, EnterMenuTargetsRunTheirRows) {
    const int64_t selectors[5] = {0, 8, 64, -1, 7};
    for (uint32_t g = 0; g < 5; ++g) {
        fakes_.clear_calls();
        // Cleared each round, so a 9 found later was stored by this row.
        wr32(rdram_, kFeMode, 0);
        const uint32_t target = rd32(rdram_, kFeEnterMenuTargets + 4 * g);
        constexpr uint32_t kFrameSize = 0x20;
        wr32(rdram_, kStack - kFrameSize + 0x18, 1);  // the controller index the routine kept
        wr32(rdram_, kStack - kFrameSize + 0x1C, 0x80001234u);
        testkit::ContextBuilder b(rdram_, kStack - kFrameSize);
        // Starts below the open frame, so the two words just written into it survive.
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        const testkit::RamModel above_1 = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        dedara::get_function(target)(rdram_, b);
        // The row closes the 0x20-byte frame itself, which brings the stack pointer back up to
        // kStack.
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above_1), "") << "the caller's frame";
        EXPECT_EQ(static_cast<uint32_t>(b->ra), 0x80001234u);
        if (selectors[g] < 0) {
            EXPECT_EQ(rd32(rdram_, kFeMode), 9u);
        } else {
            const auto s = fakes_.calls_to(kMenuSelectSetup).at(0);
            EXPECT_EQ(s.a0, 1);
            EXPECT_EQ(s.a1, selectors[g]);
        }
    }
}

// A save state taken inside one of the menu entry's row entries resumes it at the call its
// row reaches, returning to the caller kept in the frame; a call only the main entry makes is
// no site of theirs, and resuming there ends the program naming the entry.
using EnterMenuResumeDeathTest = HelpersTest;

TEST_F(EnterMenuResumeDeathTest, EachRowEntryResumesAtItsOwnCallOnly) {
    const struct {
        uint32_t address;
        uint32_t site;  // the call the row makes
    } rows[] = {{0x801AED10u, 0x801AECCAu}, {0x801AED24u, 0x801AECCAu}, {0x801AED38u, 0x801AECCAu},
                {0x801AED4Cu, 0x801AECD2u}, {0x801AED5Cu, 0x801AECCAu}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.address);
        dedara::Func* entry = dedara::find_function(r.address);
        ASSERT_NE(entry, nullptr);
        // Builds a fresh snapshot with a single open call, its stack pointer at the still open
        // frame, and returns the context after the resumed run.
        const auto resume = [&](uint32_t site) {
            const uint32_t frame = kStack - 0x20;
            wr32(rdram_, frame + 0x1C, 0x80001234u);  // the return address the main entry kept
            testkit::ThreadSnapshot t{};
            dedara::init_context(&t.ctx);
            t.ctx.sp = static_cast<int32_t>(frame);
            t.chain.depth = 1;
            t.chain.entries[0] = {site, 0};
            testkit::resume_thread(rdram_, t, entry);
            return t.ctx;
        };
        // The table holds the even address and the chain takes it plus one: 0x801AECCA becomes
        // 0x801AECCB. The rejected site 0x801AECBB is already in that form.
        const DedaraContext after = resume(r.site + 1);
        EXPECT_EQ(static_cast<uint32_t>(after.sp), kStack);
        EXPECT_EQ(static_cast<uint32_t>(after.ra), 0x80001234u);
        char want[128];
        std::snprintf(want, sizeof want, "resuming a thread failed in %08X \\(call site %08X, frame 1 of 1\\)",
                      r.address, 0x801AECBBu);
        // The failing resume runs in a child process, so the loop goes on to the next row.
        EXPECT_EXIT(resume(0x801AECBBu), testing::ExitedWithCode(3), want);
    }
}

TEST_F(HelpersTest, SettingsResetClearsTheBlockAndShufflesTheOrder) {
    // A nonzero fill makes any byte the reset fails to clear visible.
    for (uint32_t a = kSettingsBlock; a < kSettingsBlock + kSettingsBlockSize; a += 4) wr32(rdram_, a, 0xA5A5A5A5u);
    for (uint32_t a : {kRecordsSetDefaults, kPlayerSettingsReset, kPlayerRecordsReset, kProgressEntryClear,
                       kSeriesReset}) {
        fakes_.add(a);
    }
    // Writes into the block during the first call. The 11 must still be there at the end, so the
    // block has to be cleared before this call, not after.
    fakes_.add(kRecordsSetDefaults, [](uint8_t* rd, DedaraContext*) { wr8(rd, 0x80127D90u, 11); });
    call(settings_block_reset);
    std::vector<uint32_t> calls;
    for (const auto& c : fakes_.calls()) calls.push_back(c.vram);
    EXPECT_EQ(calls, (std::vector<uint32_t>{kRecordsSetDefaults, kPlayerSettingsReset, kPlayerRecordsReset,
                                            kProgressEntryClear, kProgressEntryClear, kSeriesReset}));
    EXPECT_EQ(fakes_.calls_to(kProgressEntryClear).at(1).a0, 1);
    std::vector<uint32_t> order;
    for (uint32_t a = kSettingsBlock; a < kSettingsBlock + kSettingsBlockSize; ++a) {
        if (a >= kOpponentOrder && a < kOpponentOrder + 10) {
            order.push_back(rd8(rdram_, a));
        } else if (a != 0x80127D90u) {
            ASSERT_EQ(rd8(rdram_, a), 0u) << std::hex << a;
        }
    }
    // The shuffled order is not fixed, so it is sorted first; a repeated or missing opponent, such
    // as 3 twice, would still fail.
    std::sort(order.begin(), order.end());
    EXPECT_EQ(order, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(rd8(rdram_, 0x80127D90u), 11u);
}

}  // namespace
