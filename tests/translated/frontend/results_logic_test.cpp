// The results screen's logic: the name cursor and letters, confirmation with the one save,
// the continue countdown, the winner's wait and the records pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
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

uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
int32_t rd32s(const uint8_t* rd, uint32_t a) { return dedara::lw(rd, static_cast<int32_t>(a)); }
uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }

constexpr uint32_t kStack = 0x800F0000u;
constexpr uint32_t kA = 0x8000u, kStart = 0x1000u, kZ = 0x2000u;
constexpr uint32_t kUp = 0x800u, kDown = 0x400u, kLeft = 0x200u, kRight = 0x100u;
constexpr uint32_t kSoundObject = 0x80270000u;

class ResultsLogicTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        for (uint32_t a : {kRecordsNameApply, kMesgSend, kSoundPlay, mainloop::callee::kSoundEventPost, kFeSetMode,
                           kFeFlagsClear, kFeFlagsSet}) {
            fakes_.add(a);
        }
        wr16(kResultsFadeLevel, 0x7FFF);  // the fade over unless a test wants it
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, 0);
        fe_screen_state_reset(rdram_, b);
        fakes_.clear_calls();
    }
    void wr16(uint32_t a, uint32_t v) { dedara::sh(rdram_, static_cast<int32_t>(a), v); }
    // One call for controller i; the state is the returned one.
    uint32_t call(uint32_t i, uint32_t buttons, uint32_t state) {
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, i).arg(2, 0x12).arg(3, buttons).arg(4, 0xAB00 | state);
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before = b->ra;
        func_801C0C8C(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before) << "the return address";
        EXPECT_EQ(rd32(rdram_, kFePadPrevious + 8 * i), 0x12u);
        return static_cast<uint32_t>(b->v0);
    }
    void place(uint32_t i, uint32_t row, uint32_t col, uint32_t pos = 0) {
        wr32(rdram_, kNameCursorRow + 4 * i, row);
        wr32(rdram_, kNameCursorCol + 4 * i, col);
        wr8(rdram_, kNameLetterPos + i, pos);
    }
    int32_t row(uint32_t i) const { return rd32s(rdram_, kNameCursorRow + 4 * i); }
    int32_t col(uint32_t i) const { return rd32s(rdram_, kNameCursorCol + 4 * i); }
    std::vector<int64_t> sounds() const {
        std::vector<int64_t> v;
        for (const auto& c : fakes_.calls_to(kSoundPlay)) v.push_back(c.a1);
        return v;
    }
    testkit::Fakes fakes_;
};

TEST_F(ResultsLogicTest, UpAndDownTogether) {
    struct Row {
        uint32_t buttons, row, col, want_row, want_col, dir;
    };
    const Row rows[] = {
        {kUp | kDown, 0, 16, 1, 16, 1},
        {kUp | kDown, 16, 16, 16, 16, 1},
        {kUp | kDown, 32, 16, 32, 16, 1},
        {kLeft | kRight, 16, 0, 16, 1, 2},
        {kLeft | kRight, 16, 40, 16, 40, 2},
        {kUp | kDown | kLeft | kRight, 0, 0, 1, 1, 3},
        {0x0010, 16, 16, 16, 16, 0},  // R next to the pad's bits moves nothing
        {0x00F0, 16, 16, 16, 16, 0},  // nor L, R and the two unused bits
    };
    for (const Row& r : rows) {
        place(0, r.row, r.col);
        wr8(rdram_, kNameCursorDir, 0);
        wr32(rdram_, kFePadPrevious + 4, 0);
        EXPECT_EQ(call(0, r.buttons, 1), 1u);
        EXPECT_EQ(row(0), static_cast<int32_t>(r.want_row));
        EXPECT_EQ(col(0), static_cast<int32_t>(r.want_col));
        EXPECT_EQ(rd8(rdram_, kNameCursorDir), r.dir);
    }
}

TEST_F(ResultsLogicTest, HeldRightCrossesTheGridAndReleasedGlides) {
    place(0, 0, 0);
    for (int k = 0; k < 40; ++k) call(0, kRight, 1);
    EXPECT_EQ(col(0), 40);
    call(0, kRight, 1);
    EXPECT_EQ(col(0), 40);
    place(0, 0, 0);
    for (int k = 0; k < 3; ++k) call(0, kRight, 1);
    for (int k = 0; k < 10; ++k) call(0, 0, 1);
    EXPECT_EQ(col(0), 8);  // on to the next cell to the right, and stays there
    for (int k = 0; k < 2; ++k) call(0, kLeft, 1);
    for (int k = 0; k < 10; ++k) call(0, 0, 1);
    EXPECT_EQ(col(0), 0);
    // The preview follows the cell under the cursor before the frame's move: "A" then "B".
    EXPECT_EQ(rd8(rdram_, kEntryName), 'A');
    // Held up or left between two cells: one step a frame, no glide on top of it.
    place(0, 13, 13);
    call(0, kUp | kLeft, 1);
    EXPECT_EQ(row(0), 12);
    EXPECT_EQ(col(0), 12);
}

TEST_F(ResultsLogicTest, BackCellAndTheLetters) {
    wr32(rdram_, kEntryName, 0x58595A00u);
    place(0, 32, 24);  // cell 27, the step back
    EXPECT_EQ(call(0, kA, 1), 1u);
    EXPECT_EQ(rd8(rdram_, kNameLetterPos), 0u);
    EXPECT_EQ(rd32(rdram_, kEntryName), 0x2E595A00u);
    call(0, 0, 1);
    EXPECT_EQ(rd32(rdram_, kEntryName), 0x2E595A00u);
    // Cells 25 "Z", 26 " " and 28 "." at the next letters.
    place(0, 32, 8, 1);  // cell 25
    call(0, kA, 1);
    place(0, 32, 16);    // cell 26
    wr8(rdram_, kNameLetterPos, 1);
    call(0, 0, 1);
    EXPECT_EQ(rd32(rdram_, kEntryName), 0x2E205A00u);
    place(0, 32, 32, 2);  // cell 28
    call(0, 0, 1);
    EXPECT_EQ(rd32(rdram_, kEntryName), 0x2E202E00u);
    EXPECT_EQ(fakes_.count(kRecordsNameApply), 0u);
}

TEST_F(ResultsLogicTest, ThirdLetterConfirmsAndSavesOnce) {
    wr32(rdram_, settings::kPendingRecords, 0x11);
    wr32(rdram_, settings::kPendingRecords + 4, 0x22);
    wr32(rdram_, kEntryName, 0x41424300u);
    place(0, 8, 16, 2);  // cell 8, "I"
    EXPECT_EQ(call(0, kA, 1), 4u);
    EXPECT_EQ(rd32(rdram_, kEntryName), 0x41424900u);
    ASSERT_EQ(fakes_.count(kRecordsNameApply), 1u);
    const auto apply = fakes_.calls_to(kRecordsNameApply).at(0);
    EXPECT_EQ(static_cast<uint32_t>(apply.a0), 0x41424900u);
    EXPECT_EQ(apply.a2, 0x11);
    EXPECT_EQ(apply.a3, 0x22);
    EXPECT_EQ(rd32(rdram_, settings::kLastEntryNames), 0x41424900u);
    EXPECT_EQ(rd8(rdram_, kResultsDoneMask), 1u);
    ASSERT_EQ(fakes_.count(kMesgSend), 1u);
    const auto send = fakes_.calls_to(kMesgSend).at(0);
    EXPECT_EQ(static_cast<uint32_t>(send.a0), kSaveQueue);
    EXPECT_EQ(send.a1, 9);
    EXPECT_EQ(send.a2, 1);
    EXPECT_EQ(rd32(rdram_, kFePadPrevious + 4), kA | kStart);  // the added Start is kept

    // The end cell confirms the reset's name; a countdown bit left means a save too.
    fakes_.clear_calls();
    wr32(rdram_, kEntryName + 4, 0x2E2E2E00u);
    EXPECT_EQ(call(1, kA, 2 | 16), 16u);
    EXPECT_EQ(fakes_.count(kMesgSend), 1u);
}

TEST_F(ResultsLogicTest, StartHeldAtTheThirdLetterKeepsAThreeLetterName) {
    wr32(rdram_, kEntryName, 0x41424300u);
    wr32(rdram_, kEntryName + 4, 0x58595A00u);
    std::vector<uint8_t> before(0x802D35AEu - 0x802D3573u);
    for (uint32_t k = 0; k < before.size(); ++k) before[k] = rd8(rdram_, 0x802D3573u + k);
    place(0, 0, 0, 2);
    wr32(rdram_, kFePadPrevious + 4, kStart);
    EXPECT_EQ(call(0, kA | kStart, 1), 1u);
    EXPECT_EQ(rd8(rdram_, kNameLetterPos), 3u);
    for (int k = 0; k < 5; ++k) {
        call(0, kStart, 1);
        call(0, kA | kStart, 1);
    }
    EXPECT_EQ(rd8(rdram_, kNameLetterPos), 3u);
    EXPECT_EQ(rd32(rdram_, kEntryName), 0x41424100u);
    EXPECT_EQ(fakes_.count(kRecordsNameApply), 0u);
    for (uint32_t k = 0; k < before.size(); ++k) {
        if (0x802D3573u + k == kNameEntryTimer || 0x802D3573u + k == kNameEntryTimer + 1 ||
            0x802D3573u + k == kNameEntryTimer + 2 || 0x802D3573u + k == kNameEntryTimer + 3) {
            continue;  // the shared timer runs
        }
        EXPECT_EQ(rd8(rdram_, 0x802D3573u + k), before[k]) << std::hex << 0x802D3573u + k;
    }
    // Released and pressed again, the name is confirmed with its three letters.
    call(0, 0, 1);
    EXPECT_EQ(call(0, kStart, 1), 4u);
    EXPECT_EQ(rd32(rdram_, settings::kLastEntryNames), 0x41424100u);
}

TEST_F(ResultsLogicTest, SharedTimerConfirmsBothWithOneSave) {
    wr32(rdram_, kNameEntryTimer, 5);
    uint32_t state = 3;
    int frames = 0;
    while (state != 4 && frames < 10) {
        state = call(0, 0, state);
        EXPECT_EQ(fakes_.count(kMesgSend), 0u);
        state = call(1, 0, state);
        ++frames;
    }
    // 5 to 3 in the first frame, 3 to 1 in the second; both confirmed in the third.
    EXPECT_EQ(frames, 3);
    EXPECT_EQ(fakes_.count(kRecordsNameApply), 2u);
    EXPECT_EQ(fakes_.count(kMesgSend), 1u);
}

TEST_F(ResultsLogicTest, CountdownAgainstTheComputerWithAHeld) {
    wr8(rdram_, kControlMode, 2);
    uint32_t state = 16;  // controller 1's bit, slot 0
    int calls = 0;
    while (state == 16 && calls < 2000) {
        state = call(1, kA, state);
        ++calls;
    }
    EXPECT_EQ(state, 4u);
    // 1000 at the start, 6 per call: 167 calls.
    EXPECT_EQ(calls, 167);
    EXPECT_EQ(rd8(rdram_, kResultsDoneMask), 2u);
    const std::vector<int64_t> s = sounds();
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s.front(), 376);
    EXPECT_EQ(s.back(), 375);
    EXPECT_EQ(std::count(s.begin(), s.end(), 410), 9);  // 8 down to 0, each change once
    EXPECT_EQ(fakes_.calls_to(kSoundPlay).at(1).a2, static_cast<int32_t>(kCountdownSoundRefs));
    EXPECT_EQ(rd8(rdram_, kContinueDigit), 0u);

    // Both countdown bits go on expiry; Start continues.
    wr32(rdram_, kContinueCounter, 1);
    wr8(rdram_, kContinueDigit, 0);
    EXPECT_EQ(call(0, 0, 8 | 16 | 64), 64u);
    wr32(rdram_, kContinueCounter, 500);
    wr32(rdram_, kFePadPrevious + 4, 0);
    EXPECT_EQ(call(0, kStart, 8), 5u);
    EXPECT_EQ(rd8(rdram_, kContinuePlayer), 1u);
}

TEST_F(ResultsLogicTest, TwoHumansCountEachSlot) {
    wr8(rdram_, kControlMode, 0);
    EXPECT_EQ(call(1, 0, 16), 16u);
    EXPECT_EQ(rd32s(rdram_, kContinueCounter + 4), 999);
    EXPECT_EQ(rd32s(rdram_, kContinueCounter), 0);
    // A new hundred shows in slot 1's digit, with slot 1's sound reference.
    wr32(rdram_, kContinueCounter + 4, 900);
    wr8(rdram_, kContinueDigit + 1, 9);
    wr8(rdram_, kContinueDigit, 5);
    fakes_.clear_calls();
    EXPECT_EQ(call(1, 0, 16), 16u);
    EXPECT_EQ(rd32s(rdram_, kContinueCounter + 4), 899);
    EXPECT_EQ(rd8(rdram_, kContinueDigit + 1), 8u);
    EXPECT_EQ(rd8(rdram_, kContinueDigit), 5u);
    ASSERT_EQ(fakes_.count(kSoundPlay), 1u);
    EXPECT_EQ(fakes_.calls_to(kSoundPlay)[0].a1, 410);
    EXPECT_EQ(fakes_.calls_to(kSoundPlay)[0].a2, static_cast<int32_t>(kCountdownSoundRefs + 4));
    wr32(rdram_, kContinueCounter + 4, 1);
    EXPECT_EQ(call(1, 0, 8 | 16), 8u);  // only its own bit; no sound 375 between humans
    const std::vector<int64_t> s = sounds();
    EXPECT_EQ(std::count(s.begin(), s.end(), 375), 0);
    // Start during a countdown with nothing else left: 5 + the controller.
    for (uint32_t i = 0; i < 2; ++i) {
        wr32(rdram_, kFePadPrevious + 8 * i + 4, 0);
        wr32(rdram_, kContinueCounter + 4 * i, 500);
        EXPECT_EQ(call(i, kStart, 8u << i), 5 + i) << i;
        EXPECT_EQ(rd8(rdram_, kContinuePlayer), i + 1) << i;
    }
}

TEST_F(ResultsLogicTest, WinnerWaitAgainstTheComputer) {
    wr8(rdram_, kControlMode, 1);
    int calls = 0;
    uint32_t state = 32;
    while (state == 32 && calls < 1000) {
        state = call(0, 0, state);
        ++calls;
    }
    EXPECT_EQ(calls, 513);  // 512 decrements, then the call that finds 0
    EXPECT_EQ(state, 4u);
    EXPECT_EQ(rd32s(rdram_, kWinnerWaitTimer), 0);
    // 5 still waits one call; 4 ends the wait at once.
    for (const auto& [timer, after, result] : {std::tuple{5, 0, 32u}, std::tuple{4, 4, 4u}}) {
        wr32(rdram_, kWinnerWaitTimer, static_cast<uint32_t>(timer));
        EXPECT_EQ(call(0, 0, 32), result) << timer;
        EXPECT_EQ(rd32s(rdram_, kWinnerWaitTimer), after) << timer;
    }
    // Between humans only a button ends it, and a continue shows in the result.
    wr8(rdram_, kControlMode, 0);
    wr8(rdram_, kContinuePlayer, 2);
    EXPECT_EQ(call(1, 0, 64), 64u);
    EXPECT_EQ(call(1, kA, 64), 6u);
}

TEST_F(ResultsLogicTest, NothingForThisControllerMarksItDone) {
    EXPECT_EQ(call(1, kA, 1), 1u);
    EXPECT_EQ(rd8(rdram_, kResultsDoneMask), 2u);
}

TEST_F(ResultsLogicTest, RecordsPagesAndStart) {
    wr32(rdram_, kRecordsPage, 0);
    wr32(rdram_, kRecordsPageDeadline, 1000);
    EXPECT_EQ(call(0, kZ, 0), 0u);
    EXPECT_EQ(rd32s(rdram_, kRecordsPage), 1);
    EXPECT_EQ(rd32(rdram_, kRecordsPageDeadline), 1640u);
    call(1, kUp, 0);  // controller 0 still holds Z: no second step
    EXPECT_EQ(rd32s(rdram_, kRecordsPage), 1);
    call(0, 0, 0);
    call(1, 0, 0);
    call(0, kDown, 0);
    EXPECT_EQ(rd32s(rdram_, kRecordsPage), 0);
    EXPECT_EQ(rd32(rdram_, kRecordsPageDeadline), 160u);
    call(1, kDown, 0);  // controller 0 still holds Down: no second step back
    EXPECT_EQ(rd32s(rdram_, kRecordsPage), 0);
    call(1, 0, 0);
    call(0, 0, 0);
    call(0, kDown, 0);
    EXPECT_EQ(rd32s(rdram_, kRecordsPage), 13);
    call(0, 0, 0);
    call(0, 0x00F0, 0);  // L, R and the two unused bits turn no page
    EXPECT_EQ(rd32s(rdram_, kRecordsPage), 13);
    EXPECT_TRUE(fakes_.calls().empty());
    EXPECT_EQ(call(0, kStart, 0), 0u);
    EXPECT_EQ(rd32s(rdram_, kRecordsPage), 0);
    std::vector<std::pair<uint32_t, int64_t>> v;
    for (const auto& c : fakes_.calls()) v.emplace_back(c.vram, c.a0);
    EXPECT_EQ(v, (std::vector<std::pair<uint32_t, int64_t>>{{kFeSetMode, 0}, {kFeFlagsClear, 0xFFFF}, {kFeFlagsSet, 16}}));

    // The same with the controllers the other way round: controller 1's held button blocks 0.
    call(0, 0, 0);
    call(1, 0, 0);
    wr32(rdram_, kRecordsPage, 5);
    wr32(rdram_, kRecordsPageDeadline, 1000);
    call(1, kZ, 0);
    EXPECT_EQ(rd32s(rdram_, kRecordsPage), 6);
    call(0, kUp, 0);
    EXPECT_EQ(rd32s(rdram_, kRecordsPage), 6);
    call(1, 0, 0);
    call(0, 0, 0);
    call(1, kDown, 0);
    EXPECT_EQ(rd32s(rdram_, kRecordsPage), 5);
    call(0, kDown, 0);
    EXPECT_EQ(rd32s(rdram_, kRecordsPage), 5);
}

TEST_F(ResultsLogicTest, PageNextTiming) {
    wr32(rdram_, kRecordsPage, 12);
    testkit::ContextBuilder b(rdram_, kStack);
    b.arg(0, 0);  // deadline 0 + 640
    records_page_next(rdram_, b);
    EXPECT_EQ(rd32s(rdram_, kRecordsPage), 13);
    EXPECT_TRUE(fakes_.calls().empty());
    // A frame number that puts the deadline at 160 does not advance.
    testkit::ContextBuilder z(rdram_, kStack);
    z.arg(0, 0);
    wr32(rdram_, kRecordsPageDeadline, static_cast<uint32_t>(160 - 640));
    records_page_next(rdram_, z);
    EXPECT_EQ(rd32s(rdram_, kRecordsPage), 13);
    testkit::ContextBuilder c(rdram_, kStack);
    c.arg(0, 5000);
    records_page_next(rdram_, c);
    EXPECT_EQ(rd32(rdram_, kRecordsPageDeadline), 5160u);
    EXPECT_EQ(rd32s(rdram_, kRecordsPage), 14);
    EXPECT_EQ(fakes_.count(kFeSetMode), 1u);
}

TEST_F(ResultsLogicTest, FadePostsUntilTheTop) {
    wr16(kResultsFadeLevel, 0);
    wr32(rdram_, kSceneSoundRef, kSoundObject);
    for (int k = 0; k < 120; ++k) call(k & 1, 0, 0x80);
    const auto posts = fakes_.calls_to(mainloop::callee::kSoundEventPost);
    ASSERT_EQ(posts.size(), 94u);
    EXPECT_EQ(static_cast<uint32_t>(posts.front().a0), kSoundObject);
    EXPECT_EQ(posts.front().a1, 8);
    EXPECT_EQ(posts.front().a2, 32417);
    EXPECT_EQ(posts.back().a2, -133);
}

}  // namespace
