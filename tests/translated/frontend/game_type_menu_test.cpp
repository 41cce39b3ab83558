// The selection screen's list of kinds of game: START opening it once however long it is
// held, down over up, the ends of the list, the last kind leaving for mode 2, Z for the
// records pages, and both controllers on one frame.
#include <gtest/gtest.h>

#include <vector>

#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/frontend/results.h"
#include "translated/frontend/settings_block.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::frontend;
using settings::kMainMenuChoice;

uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }

constexpr uint32_t kStack = 0x800F0000u;
constexpr uint32_t kFrameRecord = 0x802C9CF0u;
constexpr uint32_t kStart = 0x1000u, kZ = 0x2000u, kDown = 0x0400u, kUp = 0x0800u;

class GameTypeMenuTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        for (uint32_t a : {kFeFlagsClear, kFeSetMode, kFeEnterMenu}) fakes_.add(a);
        wr32(rdram_, kFrameRecord + 4, 500);
    }
    // One frame of controller `pad` with `low` as its buttons; the previous word as given.
    void frame(uint32_t pad, uint32_t low, uint32_t previous = 0, uint32_t high = 0) {
        wr32(rdram_, kFePadPrevious + 8 * pad + 4, previous);
        step(pad, low, high);
    }
    // The same, keeping the previous word the last call left.
    void step(uint32_t pad, uint32_t low, uint32_t high = 0) {
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, pad).arg(2, high).arg(3, low).arg(4, kFrameRecord);
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before = b->ra;
        game_type_menu_logic(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before) << "the return address";
        EXPECT_EQ(rd32(rdram_, kFePadPrevious + 8 * pad), high);
        EXPECT_EQ(rd32(rdram_, kFePadPrevious + 8 * pad + 4), low);
    }
    std::vector<std::pair<uint32_t, int64_t>> calls() const {
        std::vector<std::pair<uint32_t, int64_t>> v;
        for (const auto& c : fakes_.calls()) v.emplace_back(c.vram, c.a0);
        return v;
    }
    using Calls = std::vector<std::pair<uint32_t, int64_t>>;
    testkit::Fakes fakes_;
};

TEST_F(GameTypeMenuTest, StartHeldOpensTheListOnce) {
    frame(0, kStart);
    EXPECT_EQ(rd8(rdram_, kAttractStep), 1u);
    EXPECT_EQ(calls(), (Calls{{kFeFlagsClear, 0xFFFF}}));
    EXPECT_EQ(rd32(rdram_, kFeLastInputFrame), 500u);
    wr32(rdram_, kFrameRecord + 4, 501);
    step(0, kStart);  // held: nothing more
    step(0, kStart);
    EXPECT_EQ(calls().size(), 1u);
    EXPECT_EQ(rd32(rdram_, kFeLastInputFrame), 501u);

    // Waiting phases other than 1 and 5; the start lock refuses the press.
    for (uint32_t phase : {0u, 2u, 4u, 6u}) {
        fakes_.clear_calls();
        wr8(rdram_, kAttractStep, phase);
        wr8(rdram_, kFeColdStart, 1);
        frame(1, kStart);
        EXPECT_EQ(rd8(rdram_, kAttractStep), phase);
        EXPECT_TRUE(calls().empty());
        wr8(rdram_, kFeColdStart, 0);
        frame(1, kStart);
        EXPECT_EQ(rd8(rdram_, kAttractStep), 1u) << phase;
    }
}

TEST_F(GameTypeMenuTest, StickOnlyInputLeavesTheLastInputFrame) {
    wr32(rdram_, kFeLastInputFrame, 7);
    frame(0, 0, 0, 0x00000050u);  // stick x in the high word only
    EXPECT_EQ(rd32(rdram_, kFeLastInputFrame), 7u);
    frame(0, 0x00500000u);        // stick y with no button bits
    EXPECT_EQ(rd32(rdram_, kFeLastInputFrame), 7u);
}

TEST_F(GameTypeMenuTest, EachButtonBitAloneMarksTheInputFrame) {
    for (uint32_t bit = 0; bit < 17; ++bit) {
        const uint32_t b = 1u << bit;
        SCOPED_TRACE(b);
        wr8(rdram_, kAttractStep, 0);
        wr32(rdram_, kFeLastInputFrame, 7);
        wr32(rdram_, kFrameRecord + 4, 600 + bit);
        frame(0, b);
        // Bit 16 is the stick's, outside the button half.
        EXPECT_EQ(rd32(rdram_, kFeLastInputFrame), bit < 16 ? 600 + bit : 7u);
    }
}

TEST_F(GameTypeMenuTest, ListMovesWithDownOverUpAndStopsAtTheEnds) {
    struct Row {
        uint32_t phase, choice, low, previous, expected;
    };
    const Row rows[] = {
        {1, 3, kDown, 0, 4},
        {5, 3, kUp, 0, 2},
        {1, 3, kDown | kUp, 0, 4},      // together: down only
        {1, 3, kDown | kUp, kDown, 3},  // down held: up is not looked at
        {1, 3, kUp, kUp, 3},            // held up: no move
        {1, 7, kDown, 0, 7},
        {1, 0, kUp, 0, 0},
        {1, 9, kDown, 0, 7},            // capped at the last kind
        {0, 3, kDown, 0, 3},            // waiting for START
    };
    for (const Row& r : rows) {
        wr8(rdram_, kAttractStep, r.phase);
        wr8(rdram_, kMainMenuChoice, r.choice);
        wr8(rdram_, kFeColdStart, 1);
        frame(0, r.low, r.previous);
        EXPECT_EQ(rd8(rdram_, kMainMenuChoice), r.expected) << r.phase << " " << r.choice << " " << r.low;
        EXPECT_EQ(rd8(rdram_, kFeColdStart), r.phase == 0 ? 1u : 0u);
    }
    EXPECT_TRUE(calls().empty());
}

TEST_F(GameTypeMenuTest, StartLeavesForTheChoiceAndZForTheRecords) {
    wr8(rdram_, kAttractStep, 1);
    wr8(rdram_, kMainMenuChoice, 3);
    frame(1, kStart);
    EXPECT_EQ(calls(), (Calls{{kFeFlagsClear, 0xFFFF}, {kFeEnterMenu, 1}}));

    fakes_.clear_calls();
    wr8(rdram_, kMainMenuChoice, 7);
    frame(0, kStart);
    EXPECT_EQ(calls(), (Calls{{kFeFlagsClear, 0xFFFF}, {kFeSetMode, 2}}));

    fakes_.clear_calls();
    wr8(rdram_, kMainMenuChoice, 6);
    frame(0, kZ | kStart | kDown);  // every check runs: Z, the move, then START on the new choice
    EXPECT_EQ(calls(), (Calls{{kFeFlagsClear, 0xFFFF}, {kFeSetMode, 3}, {kFeFlagsClear, 0xFFFF}, {kFeSetMode, 2}}));

    fakes_.clear_calls();
    frame(0, kZ, kZ);  // held Z
    EXPECT_TRUE(calls().empty());
}

TEST_F(GameTypeMenuTest, OtherButtonsAreNotStartZOrTheDpad) {
    for (uint32_t bit = 0; bit < 16; ++bit) {
        const uint32_t b = 1u << bit;
        if (b == kStart || b == kZ || b == kDown || b == kUp) continue;
        for (uint32_t phase : {0u, 1u}) {
            wr8(rdram_, kAttractStep, phase);
            wr8(rdram_, kMainMenuChoice, 3);
            frame(0, b);
            EXPECT_EQ(rd8(rdram_, kAttractStep), phase) << b;
            EXPECT_EQ(rd8(rdram_, kMainMenuChoice), 3u) << b;
            EXPECT_TRUE(calls().empty()) << b;
            // Nor does the bit held on the previous frame hold START or Z.
            wr8(rdram_, kMainMenuChoice, 7);
            frame(0, kStart, 0xFFFFu & ~kStart);
            EXPECT_EQ(rd8(rdram_, kAttractStep), 1u) << b;
            fakes_.clear_calls();
        }
    }
    wr8(rdram_, kAttractStep, 1);
    frame(0, kZ, 0xFFFFu & ~kZ);
    EXPECT_EQ(calls(), (Calls{{kFeFlagsClear, 0xFFFF}, {kFeSetMode, 3}}));
}

TEST_F(GameTypeMenuTest, BothControllersOnOneFrame) {
    // Controller 0 opens the list; controller 1's press on the same frame then chooses.
    wr8(rdram_, kMainMenuChoice, 2);
    frame(0, kStart);
    frame(1, kStart);
    EXPECT_EQ(calls(), (Calls{{kFeFlagsClear, 0xFFFF}, {kFeFlagsClear, 0xFFFF}, {kFeEnterMenu, 1}}));

    // Both press down in the list: two steps, capped.
    wr8(rdram_, kMainMenuChoice, 6);
    frame(0, kDown);
    frame(1, kDown);
    EXPECT_EQ(rd8(rdram_, kMainMenuChoice), 7u);
    // Each controller's previous word is its own: controller 1 holding down does not hold 0's.
    wr8(rdram_, kMainMenuChoice, 4);
    wr32(rdram_, kFePadPrevious + 8 * 1 + 4, kDown);
    frame(0, kDown);
    EXPECT_EQ(rd8(rdram_, kMainMenuChoice), 5u);
}

}  // namespace
