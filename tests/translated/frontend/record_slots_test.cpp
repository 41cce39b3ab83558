// The record slots of the human sides over a run of fights: the winner's slot gains, a
// losing human's slot is closed into the code of its record places and cleared, and the
// load of the saved block.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/frontend/results.h"
#include "translated/frontend/settings.h"
#include "translated/frontend/settings_block.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::frontend;
using namespace bmk::translated::settings;

uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }

constexpr uint32_t kStack = 0x800F0000u;
constexpr uint32_t kRecord = 0x8004A2D8u;
constexpr uint32_t kLowest = 0x80127B20u;

struct Result {
    uint32_t winners, a1, a2, b1, b2, flag, value;
};

class RecordSlotsTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        fakes_.add(kRecordsEnterResults, [this](uint8_t*, DedaraContext* ctx) {
            const uint64_t code = codes_.at(fakes_.count(kRecordsEnterResults) - 1);
            ctx->v0 = static_cast<int32_t>(code >> 32);
            ctx->v1 = static_cast<int32_t>(code & 0xFFFFFFFFu);
        });
        for (uint32_t s = 0; s < 2; ++s) clear(s);
        wr8(rdram_, kMatchSetup, 4);      // side 1 plays character 4
        wr8(rdram_, kMatchSetup + 1, 9);  // side 2 character 9
        wr32(rdram_, kLastEntryNames, 0x41424300u);
        wr32(rdram_, kLastEntryNames + 4, 0x58595A00u);
    }
    void clear(uint32_t s) {
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, 0x100 | s);  // only the low byte counts
        record_slot_clear(rdram_, b);
    }
    void result(const Result& r) {
        const std::array<uint32_t, 7> w{r.winners, r.a1, r.a2, r.b1, r.b2, r.flag, r.value};
        for (uint32_t k = 0; k < w.size(); ++k) wr32(rdram_, kRecord + 4 * k, w[k]);
    }
    int64_t update(uint32_t cpu_mask) {
        wr8(rdram_, kControlMode, cpu_mask);
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, kRecord).ra(0x80001234u);
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        const testkit::RamModel above = testkit::caller_frame(rdram_, kStack, 0x40, 0x1C0);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before = b->ra;
        func_801C2960(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before) << "the return address";
        EXPECT_EQ(static_cast<uint32_t>(b->ra), 0x80001234u);
        return b->v0;
    }
    uint64_t pending(uint32_t s) const {
        return (uint64_t{rd32(rdram_, kPendingRecords + 8 * s)} << 32) | rd32(rdram_, kPendingRecords + 8 * s + 4);
    }
    uint32_t best_a(uint32_t s, uint32_t c) const { return rd8(rdram_, kSlotCharBestA + 11 * s + c); }
    uint32_t best_b(uint32_t s, uint32_t c) const { return rd8(rdram_, kSlotCharBestB + 11 * s + c); }
    void expect_cleared(uint32_t s) const {
        EXPECT_EQ(rd8(rdram_, kSlotWins + s), 0u);
        EXPECT_EQ(rd8(rdram_, kSlotFlagWins + s), 0u);
        EXPECT_EQ(rd32(rdram_, kLowest + 4 * s), 100u);
        for (uint32_t c = 0; c < 11; ++c) {
            EXPECT_EQ(best_a(s, c), 0u);
            EXPECT_EQ(best_b(s, c), 0u);
        }
    }

    testkit::Fakes fakes_;
    std::vector<uint64_t> codes_;
};

TEST_F(RecordSlotsTest, ClearSetsTheStartingValues) {
    for (uint32_t a = kSlotFlagWins; a < kSlotCharBestB + 22; ++a) wr8(rdram_, a, 0xEE);
    wr32(rdram_, kLowest + 4, 7);
    wr32(rdram_, kLastEntryNames + 4, 0x11111111u);
    clear(1);
    expect_cleared(1);
    EXPECT_EQ(rd8(rdram_, kSlotWins), 0xEEu);  // slot 0 untouched
    EXPECT_EQ(best_a(0, 10), 0xEEu);
    EXPECT_EQ(rd32(rdram_, kLastEntryNames + 4), 0x11111111u);
}

TEST_F(RecordSlotsTest, OneHumanWinsAndTheSlotStaysOpen) {
    // Side 2 is the computer; side 1 wins twice, once flagged, then with a worse result.
    result({1, 30, 50, 20, 60, 1, 0});  // result 0 is read as 100
    EXPECT_EQ(update(2), 0);
    EXPECT_EQ(rd32(rdram_, kRecord + 24), 100u);
    EXPECT_EQ(rd8(rdram_, kResultsWinnerMask), 1u);
    EXPECT_EQ(rd8(rdram_, kResultsLoserMask), 0u);
    EXPECT_EQ(rd8(rdram_, kSlotWins), 1u);
    EXPECT_EQ(rd8(rdram_, kSlotFlagWins), 1u);
    EXPECT_EQ(rd32(rdram_, kLowest), 100u);
    EXPECT_EQ(best_a(0, 4), 30u);
    EXPECT_EQ(best_b(0, 4), 20u);

    result({1, 10, 50, 0x105, 60, 0, 42});  // smaller A kept; B's word beats the byte, its low byte stored
    EXPECT_EQ(update(2), 0);
    EXPECT_EQ(rd8(rdram_, kSlotWins), 2u);
    EXPECT_EQ(rd8(rdram_, kSlotFlagWins), 1u);
    EXPECT_EQ(rd32(rdram_, kLowest), 42u);
    EXPECT_EQ(best_a(0, 4), 30u);
    EXPECT_EQ(best_b(0, 4), 5u);

    result({1, 40, 0, 6, 0, 0, 0xFFFFFFF0u});  // compared unsigned: not lower
    update(2);
    EXPECT_EQ(rd32(rdram_, kLowest), 42u);
    EXPECT_EQ(best_a(0, 4), 40u);
    EXPECT_EQ(best_b(0, 4), 6u);

    result({1, 0x104, 0, 2, 0, 0, 50});  // A's word beats the byte too; a smaller B kept
    update(2);
    EXPECT_EQ(best_a(0, 4), 4u);
    EXPECT_EQ(best_b(0, 4), 6u);
    EXPECT_EQ(fakes_.count(kRecordsEnterResults), 0u);
    expect_cleared(1);
}

TEST_F(RecordSlotsTest, OneHumanLosesAndTheSlotIsClosed) {
    for (uint64_t code : {0x0000000100000200ull, 0ull}) {
        codes_ = {code};
        fakes_.clear_calls();
        result({1, 12, 0, 3, 0, 1, 30});
        update(2);  // one win first
        result({2, 25, 0, 2, 0, 0, 50});
        EXPECT_EQ(update(2), code != 0 ? 1 : 0);
        EXPECT_EQ(rd8(rdram_, kResultsWinnerMask), 0u);  // the computer's win is not a human's
        EXPECT_EQ(rd8(rdram_, kResultsLoserMask), 1u);
        ASSERT_EQ(fakes_.count(kRecordsEnterResults), 1u);
        const auto c = fakes_.calls_to(kRecordsEnterResults).at(0);
        EXPECT_EQ(c.a0, 1);
        EXPECT_EQ(c.a1, 1);
        EXPECT_EQ(c.a2, 30);
        EXPECT_EQ(static_cast<uint32_t>(c.a3), kSlotCharBestA);
        const uint32_t sp = static_cast<uint32_t>(c.sp);
        EXPECT_EQ(rd32(rdram_, sp + 0x10), kSlotCharBestB);
        EXPECT_EQ(rd32(rdram_, sp + 0x14), 0x41424300u);
        EXPECT_EQ(rd32(rdram_, sp + 0x18), 4u);
        // The losing fight's values were taken in before the code.
        EXPECT_EQ(pending(0), code);
        EXPECT_EQ(pending(1), 0u);
        expect_cleared(0);
    }
}

TEST_F(RecordSlotsTest, TwoHumans) {
    // One side wins: the loser's slot is closed (its side names the entry), the winner's gains.
    struct Win {
        uint32_t winners, winner, loser, character, a, b;
    };
    for (const Win& w : {Win{2, 1, 0, 9, 6, 8}, Win{1, 0, 1, 4, 5, 7}}) {
        SCOPED_TRACE(w.winners);
        clear(0);
        clear(1);
        wr32(rdram_, kLowest + 4 * w.winner, 77);  // the winner's lowest value, not the loser's
        // The loser's wins so far, told apart from its flagged wins and from the other slot's.
        wr8(rdram_, kSlotWins + w.loser, 3);
        wr8(rdram_, kSlotFlagWins + w.loser, 2);
        codes_ = {0x10};
        fakes_.clear_calls();
        result({w.winners, 5, 6, 7, 8, 0, 60});
        EXPECT_EQ(update(0), w.loser + 1);
        EXPECT_EQ(rd8(rdram_, kResultsWinnerMask), w.winner + 1);
        EXPECT_EQ(rd8(rdram_, kResultsLoserMask), w.loser + 1);
        ASSERT_EQ(fakes_.count(kRecordsEnterResults), 1u);
        const auto c = fakes_.calls_to(kRecordsEnterResults).at(0);
        EXPECT_EQ(c.a0, 3);  // the loser's wins
        EXPECT_EQ(c.a1, 2);  // and its flagged wins
        EXPECT_EQ(c.a2, 100);  // the loser's own lowest value, still the cleared one
        EXPECT_EQ(static_cast<uint32_t>(c.a3), kSlotCharBestA + 11 * w.loser);
        EXPECT_EQ(rd32(rdram_, static_cast<uint32_t>(c.sp) + 0x10), kSlotCharBestB + 11 * w.loser);
        EXPECT_EQ(rd32(rdram_, static_cast<uint32_t>(c.sp) + 0x14), w.loser == 0 ? 0x41424300u : 0x58595A00u);
        EXPECT_EQ(rd32(rdram_, static_cast<uint32_t>(c.sp) + 0x18), w.loser == 0 ? 4u : 9u);
        EXPECT_EQ(pending(w.loser), 0x10u);
        EXPECT_EQ(pending(w.winner), 0u);
        EXPECT_EQ(rd8(rdram_, kSlotWins + w.winner), 1u);
        EXPECT_EQ(rd32(rdram_, kLowest + 4 * w.winner), 60u);
        EXPECT_EQ(best_a(w.winner, w.character), w.a);
        EXPECT_EQ(best_b(w.winner, w.character), w.b);
        expect_cleared(w.loser);
    }

    // No winner: both closed, in slot order; the loser mask ends at 0 and the winner update is skipped.
    struct Row {
        uint64_t c0, c1;
        int64_t expected;
    };
    for (const Row& r : {Row{1, 0, 1}, Row{0, 1ull << 40, 2}, Row{3, 4, 3}, Row{0, 0, 0}}) {
        codes_ = {r.c0, r.c1};
        fakes_.clear_calls();
        result({0, 1, 2, 3, 4, 1, 20});
        EXPECT_EQ(update(0), r.expected);
        EXPECT_EQ(rd8(rdram_, kResultsLoserMask), 0u);
        EXPECT_EQ(rd8(rdram_, kResultsWinnerMask), 0u);
        const auto calls = fakes_.calls_to(kRecordsEnterResults);
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(rd32(rdram_, static_cast<uint32_t>(calls[1].sp) + 0x18), 9u);  // slot 1's character
        EXPECT_EQ(pending(0), r.c0);
        EXPECT_EQ(pending(1), r.c1);
        expect_cleared(0);
        expect_cleared(1);
    }
}

TEST_F(RecordSlotsTest, BothMarkedAsWinnersUpdatesNoSlot) {
    result({3, 50, 50, 50, 50, 1, 10});
    EXPECT_EQ(update(0), 0);
    EXPECT_EQ(rd8(rdram_, kResultsWinnerMask), 3u);
    EXPECT_EQ(rd8(rdram_, kResultsLoserMask), 0u);
    expect_cleared(0);
    expect_cleared(1);
    // The byte after the slots is not touched either.
    EXPECT_EQ(rd8(rdram_, kSlotCharBestB + 22), 0u);
}

TEST_F(RecordSlotsTest, PendingCodesAreClearedFirst) {
    wr32(rdram_, kPendingRecords, 0xDEAD);
    wr32(rdram_, kPendingRecords + 12, 0xBEEF);
    result({1, 0, 0, 0, 0, 0, 5});
    update(2);
    EXPECT_EQ(pending(0), 0u);
    EXPECT_EQ(pending(1), 0u);
}

TEST_F(RecordSlotsTest, LoadCallsTheLoadsThenTheOverallRanking) {
    for (uint32_t a : {kSettingsLoad, kSettingsLoadPak, kRecordsRankOverall}) fakes_.add(a);
    testkit::ContextBuilder b(rdram_, kStack);
    save_cmd_load(rdram_, b);
    std::vector<uint32_t> order;
    for (const auto& c : fakes_.calls()) order.push_back(c.vram);
    EXPECT_EQ(order, (std::vector<uint32_t>{kSettingsLoad, kSettingsLoadPak, kRecordsRankOverall}));
    EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
}

}  // namespace
