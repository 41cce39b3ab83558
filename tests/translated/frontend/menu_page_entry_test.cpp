// The menu pages' entry (the page shown, its state reset, the tune and the Pak manager's
// note list) and the button number of an input word.
#include <gtest/gtest.h>

#include <map>

#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "translated/frontend/helpers.h"
#include "translated/frontend/menu_pages.h"
#include "translated/frontend/saves.h"
#include "translated/frontend/settings.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::menu_pages;

uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }

constexpr uint32_t kStack = 0x800F0000u;
// The cast through int32_t sign-extends the address to 64 bits, the form a 32-bit address has in a
// register, so it can be compared directly with ra.
constexpr int64_t kCallerRa = static_cast<int32_t>(0x80001234u);
constexpr uint32_t kDialogFlag = 0x802D3787u;  // non-zero while the two-choice dialog is open

// Runs the page entry with the level update, the music change and the save request faked, so a
// test sees what is reset in memory and which of those calls were made.
class MenuPageEntryTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        fakes_.add(frontend::kUnlockLevelUpdate);
        fakes_.add(frontend::kFeMusicChange);
        fakes_.add(frontend::kSaveRequestArg, [](uint8_t* rd, DedaraContext* ctx) {
            // The list is still empty when the request returns.
            EXPECT_EQ(rd8(rd, kPakPageItemCount), 0u);
            // A value that is easy to tell from an item count: the test later expects the count to
            // be 0, so a result stored there would show.
            ctx->v0 = 7;
        });
    }
    // Calls the entry over a junk-filled stack and checks that sp, the caller's frame and the
    // return address come back unchanged. The address is set beforehand, so the fallback for a
    // zero one does not apply here.
    void enter(uint32_t page) {
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, page);
        b->ra = kCallerRa;
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before = b->ra;
        menu_page_enter(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before) << "the return address";
        EXPECT_EQ(b->ra, kCallerRa);
    }
    // Every field the entry resets, dirtied.
    void dirty() {
        wr32(rdram_, kListScroll, 0x41200000u);
        wr8(rdram_, kMenuCursor, 4);
        wr8(rdram_, kNameCharPos, 2);
        wr8(rdram_, kLastLetter, 70);
        wr8(rdram_, kDialogFlag, 1);
        // The two layout bytes are dirtied although the entry keeps them: the first test expects 3
        // and 5 to be there still.
        wr8(rdram_, kLayoutRow, 3);
        wr8(rdram_, kLayoutRow + 1, 5);
        for (uint32_t a : {frontend::kFeFillRed, frontend::kFeFillGreen, frontend::kFeFillBlue}) wr32(rdram_, a, 9);
        wr32(rdram_, kScreenWord, 1);
        wr8(rdram_, frontend::kFeFlameOn, 1);
    }
    testkit::Fakes fakes_;
};

TEST_F(MenuPageEntryTest, APageEntryResetsThePageStateAndKeepsTheLayoutRows) {
    dirty();
    enter(0x102);  // low 8 bits: page 2
    EXPECT_EQ(rd8(rdram_, kMenuPage), 2u);
    EXPECT_EQ(rd32(rdram_, kListScroll), 0u);
    EXPECT_EQ(rd8(rdram_, kMenuCursor), 0u);
    EXPECT_EQ(rd8(rdram_, kNameCharPos), 0u);
    // 65 is the character code of 'A', so the letter goes back to the start of the alphabet and
    // not to 0.
    EXPECT_EQ(rd8(rdram_, kLastLetter), 65u);
    EXPECT_EQ(rd8(rdram_, kDialogFlag), 0u);
    EXPECT_EQ(rd8(rdram_, kLayoutRow), 3u);
    EXPECT_EQ(rd8(rdram_, kLayoutRow + 1), 5u);
    for (uint32_t a : {frontend::kFeFillRed, frontend::kFeFillGreen, frontend::kFeFillBlue}) EXPECT_EQ(rd32(rdram_, a), 0u);
    EXPECT_EQ(rd32(rdram_, kScreenWord), 480u);
    EXPECT_EQ(rd8(rdram_, frontend::kFeFlameOn), 0u);
    EXPECT_EQ(rd32(rdram_, kMenuDataWord), 0x8029526Cu);
    EXPECT_EQ(fakes_.count(frontend::kUnlockLevelUpdate), 1u);
    ASSERT_EQ(fakes_.count(frontend::kFeMusicChange), 1u);
    EXPECT_EQ(fakes_.calls_to(frontend::kFeMusicChange)[0].a0, 40);
    EXPECT_EQ(fakes_.count(frontend::kSaveRequestArg), 0u);
}

// A non-zero port turns a request for page 0 or 4 into page 5. A request for page 5 with port 0
// sets the port to 1. The selection byte comes before the port: page 0 asked with port 2 then
// shows page 3 and leaves the port at 2.
TEST_F(MenuPageEntryTest, ThePakManagerWinsUnlessTheSelectionScreenOpenedThePages) {
    struct Row {
        uint32_t asked, port, from_selection, shown, port_after;
        bool music;
    };
    for (const Row r : {Row{0, 2, 0, 5, 2, false}, Row{4, 1, 0, 5, 1, false}, Row{5, 0, 0, 5, 1, false},
                        Row{0, 0, 1, 3, 0, false}, Row{0, 2, 1, 3, 2, false}, Row{4, 0, 0, 4, 0, false},
                        Row{1, 0, 0, 1, 0, true}}) {
        // Packs the row into one number for the failure text: 410 is page 4 asked, port 1, not
        // from the selection screen.
        SCOPED_TRACE(r.asked * 100 + r.port * 10 + r.from_selection);
        fakes_.clear_calls();
        dirty();
        wr8(rdram_, frontend::kPakManagerPort, r.port);
        wr8(rdram_, kLeaveByte, r.from_selection);
        wr8(rdram_, kPakPageItemCount, 9);
        // The list pointer is cleared and the count set to 9, so both must be written by the entry
        // for the checks on page 5 to hold. On the other pages the 9 has to survive.
        wr32(rdram_, kPakPageItemList, 0);
        // Six words cover three pads of 8 bytes each; the entry is expected to change the first
        // two pads only.
        for (uint32_t i = 0; i < 24; i += 4) wr32(rdram_, frontend::kFePadPrevious + i, 0x55u);
        enter(r.asked);
        EXPECT_EQ(rd8(rdram_, kMenuPage), r.shown);
        EXPECT_EQ(rd8(rdram_, frontend::kPakManagerPort), r.port_after);
        EXPECT_EQ(fakes_.count(frontend::kFeMusicChange), r.music ? 1u : 0u);
        EXPECT_EQ(rd32(rdram_, kMenuDataWord), r.from_selection != 0 ? 0x80295250u : 0x8029526Cu);
        if (r.shown == 5) {
            ASSERT_EQ(fakes_.count(frontend::kSaveRequestArg), 1u);
            const testkit::RecordedCall c = fakes_.calls_to(frontend::kSaveRequestArg)[0];
            EXPECT_EQ(static_cast<uint32_t>(c.a0), 0x800F3F60u);
            // The port byte counts from 1 and the request's second argument from 0, so port 2 is
            // passed as 1.
            EXPECT_EQ(c.a1, static_cast<int64_t>(r.port_after - 1));
            EXPECT_EQ(rd32(rdram_, kPakPageItemList), 0x800F3F60u);
            EXPECT_EQ(rd8(rdram_, kPakPageItemCount), 0u);
            for (uint32_t c2 = 0; c2 < 2; ++c2) {
                EXPECT_EQ(rd32(rdram_, frontend::kFePadPrevious + 8 * c2), 0u);
                // 0x1000 is the START bit in the low word of each pad's pair; the high word is
                // cleared.
                EXPECT_EQ(rd32(rdram_, frontend::kFePadPrevious + 8 * c2 + 4), 0x1000u);
            }
            EXPECT_EQ(rd32(rdram_, frontend::kFePadPrevious + 16), 0x55u);  // the third pad's left alone
        } else {
            EXPECT_EQ(fakes_.count(frontend::kSaveRequestArg), 0u);
            EXPECT_EQ(rd8(rdram_, kPakPageItemCount), 9u);
            EXPECT_EQ(rd32(rdram_, frontend::kFePadPrevious + 4), 0x55u);
        }
        EXPECT_EQ(rd8(rdram_, kLastLetter), 65u);
        EXPECT_EQ(rd8(rdram_, kDialogOpen), 0u);
    }
}

class ButtonNumberTest : public testkit::RdramTest {
protected:
    int64_t number(uint32_t high, uint32_t low) {
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, high).arg(1, low);
        // A leftover value in v0, so a path that returns without setting its result gives 0x77 and
        // fails.
        b->v0 = 0x77;
        func_801C8968(rdram_, b);
        return b->v0;
    }
};

TEST_F(ButtonNumberTest, ExactlyOneAssignableButtonGivesItsNumber) {
    const std::map<uint32_t, int64_t> single = {{0x8000, 8}, {0x4000, 7}, {0x0020, 6}, {0x0010, 5},
                                                {0x0008, 4}, {0x0004, 3}, {0x0002, 2}, {0x0001, 1}};
    // Tries all 65,536 button words, so each combination of two or more bits is covered as well as
    // the single ones. The assertion stops at the first wrong word instead of reporting thousands.
    for (uint32_t b = 0; b < 0x10000; ++b) {
        const auto it = single.find(b);
        ASSERT_EQ(number(0, b), it == single.end() ? 0 : it->second) << std::hex << b;
    }
    // The stick's bits above the buttons and the high word are ignored; a folded stick bit is not.
    EXPECT_EQ(number(0xFFFFFFF0u, 0x00050001u), 1);
    EXPECT_EQ(number(0, 0xFFFF8000u), 8);
    // 0x0008 alone gives 4, but 0x0100 beside it is a second set bit within the low 16, and the
    // word no longer matches a single button.
    EXPECT_EQ(number(0, 0x0108), 0);
    EXPECT_EQ(number(0, 0x0808), 0);
    EXPECT_EQ(number(0, 0x1000), 0);  // START
    EXPECT_EQ(number(0, 0x2000), 0);  // Z
    EXPECT_EQ(number(0, 0x8001), 0);
}

// The entries lie 12 bytes apart in one run of additions that falls through to the end. Entering
// at the first adds 6 to v0, at the next 5, and at the last nothing.
TEST_F(ButtonNumberTest, EachCaseEntryCountsItsStepsToTheEnd) {
    struct Row {
        void (*entry)(uint8_t*, DedaraContext*);
        int64_t steps;
    };
    for (const Row r : {Row{func_801C8968_801C8A14, 6}, Row{func_801C8968_801C8A20, 5}, Row{func_801C8968_801C8A2C, 4},
                        Row{func_801C8968_801C8A38, 3}, Row{func_801C8968_801C8A44, 2}, Row{func_801C8968_801C8A50, 1},
                        Row{func_801C8968_801C8A5C, 0}}) {
        testkit::ContextBuilder b(rdram_, kStack);
        b->v0 = 0;
        r.entry(rdram_, b);
        EXPECT_EQ(b->v0, r.steps);
        b->v0 = 0xFE;  // the count stays a byte
        r.entry(rdram_, b);
        // From 0xFE six steps give 0x104, kept as 4, while the last entry leaves 0xFE as it is.
        EXPECT_EQ(b->v0, (0xFE + r.steps) & 0xFF);
        b->v0 = 0x1F0;  // bits above the byte are dropped by every entry, the end's too
        r.entry(rdram_, b);
        // 0x1F0 is first cut to 0xF0, so six steps give 0xF6; no carry arises here, and no second
        // mask is needed in the expected value.
        EXPECT_EQ(b->v0, 0xF0 + r.steps);
    }
}

}  // namespace
