// The menu pages' input step: the shared list cursor with its tier headers and lock, value
// changes, the actions of the options and saves pages, the dialog, the button set-ups, the
// profiles' names and the Controller Pak manager's delete, and START's ways out.
#include <gtest/gtest.h>

#include <vector>

#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "translated/frontend/menu_pages.h"
#include "translated/frontend/saves.h"
#include "translated/frontend/settings.h"
#include "translated/frontend/settings_block.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::menu_pages;
namespace st = bmk::translated::settings;

// Addresses go through int32_t because the recompiled code keeps N64 registers sign-extended:
// 0x80292340 must reach the accessor as a negative 32-bit value.
uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }

constexpr uint32_t kStack = 0x800F0000u;
// Held sign-extended in 64 bits, since the test compares the whole ra register; the plain unsigned
// constant would not match it.
constexpr int64_t kCallerRa = static_cast<int32_t>(0x80001234u);
constexpr uint32_t kA = 0x8000, kB = 0x4000, kZ = 0x2000, kStart = 0x1000, kDUp = 0x0800, kDDown = 0x0400;
constexpr uint32_t kDLeft = 0x0200, kDRight = 0x0100, kR = 0x0010, kCLeft = 0x0002, kCRight = 0x0001;
constexpr uint32_t kItemCounts = 0x80292340u;
constexpr uint32_t kSoundPlay = 0x8002F594u, kSoundStateGet = 0x8002F57Cu, kMusicSetVolume = 0x8002A928u;
constexpr uint32_t kMesgSend = 0x80003910u;
// Addresses passed as the third argument of the sound call. The tests tell the two sounds of a
// locked row apart by them, as both carry the same sound number.
constexpr uint32_t kSlot = 0x8004A12Cu, kLockedSlot = 0x8004A130u;
constexpr uint32_t kLists = 0x80600000u;  // kind lists at + 0x100 p, value lists at + 0x100 p + 0x80
constexpr uint32_t kNoteItems = 0x80601000u;

// Runs the input step on emulated RAM with each function it calls replaced by a recording fake, so
// a test sets menu bytes, presses buttons, then reads back RAM and the recorded calls. The fakes
// do no work: after a faked page or mode change the menu bytes are still as the step left them.
class MenuPagesLogicTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        for (uint32_t f : {frontend::kSettingsBlockReset, frontend::kUnlockLevelUpdate, kSoundPlay, frontend::kFeFlagsClear,
                           frontend::kMenuSelectSetup, frontend::kProfileQueueAdd, frontend::kProfileQueueRemove,
                           frontend::kSetupEntryCopy, frontend::kFeSetMode, kMesgSend, kMusicSetVolume,
                           frontend::kPlayerSettingsReset, frontend::kMenuPageEnter, frontend::kFeFlagsSet}) {
            fakes_.add(f);
        }
        // These two fakes need handlers because the step branches on their results. They read the
        // members at call time, so a test can change the answer between two presses.
        fakes_.add(frontend::kFeFlagsTest, [this](uint8_t*, DedaraContext* ctx) { ctx->v0 = flags_; });
        fakes_.add(kSoundStateGet, [this](uint8_t*, DedaraContext* ctx) { ctx->v0 = sound_state_; });
        // Page 0: values of 3 and 2, a tier header, a value of 4, actions 4 and 5, a value of 5, action 7.
        plant(0, {3, 2, 255, 4, 0, 0, 5, 0});
        plant(1, {0, 0, 0, 0});
        plant(2, {2, 255, 3});
        plant(5, {0, 0, 0});
        // The tier checks compare against this level: with 2, a cursor tier of 3 is locked.
        wr8(rdram_, st::kProgressLevel, 2);
    }
    // Lays out one page's list. A kind of 255 is a header, 0 an action row, and other numbers are
    // how many values the row cycles through, so kind 3 gives values 0 to 2. Kinds and values lie
    // 0x80 bytes apart, which limits a page to 128 rows before the two lists overlap.
    void plant(uint32_t page, std::vector<uint32_t> kinds) {
        const uint32_t kinds_at = kLists + 0x100 * page;
        wr32(rdram_, st::kPageKindLists + 4 * page, kinds_at);
        wr32(rdram_, st::kPageValueLists + 4 * page, kinds_at + 0x80);
        for (uint32_t r = 0; r < kinds.size(); ++r) wr8(rdram_, kinds_at + r, kinds[r]);
        wr8(rdram_, kItemCounts + page, static_cast<uint32_t>(kinds.size()));
    }
    uint32_t value(uint32_t page, uint32_t row) { return rd8(rdram_, kLists + 0x100 * page + 0x80 + row); }
    void set_value(uint32_t page, uint32_t row, uint32_t v) { wr8(rdram_, kLists + 0x100 * page + 0x80 + row, v); }
    void on(uint32_t page, uint32_t cursor = 0) {
        wr8(rdram_, kMenuPage, page);
        wr8(rdram_, kMenuCursor, cursor);
    }
    // Makes one call of the input step for one controller and checks the calling convention around
    // it. Button state carries over between calls in RAM, so pressing the same button twice in a
    // row means holding it.
    void press(uint32_t pad, uint32_t buttons) {
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, pad);
        b->a2 = 0x1234;  // the high word is dropped
        // The upper half of the low word is filled with ones as noise; only the low 16 bits are
        // buttons. The checks on previous() would show the noise if it were stored.
        b->a3 = static_cast<int32_t>(0xFFFF0000u | buttons);
        b->ra = kCallerRa;
        // Fills the space below the stack pointer with junk, so a local that is read before it is
        // written does not happen to be zero.
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        // Taken after the arguments are set up and before the call, so any write into the caller's
        // stack area shows up as a difference.
        const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before = b->ra;
        menu_pages_logic(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before) << "the return address";
        EXPECT_EQ(b->ra, kCallerRa);
    }
    // A fresh press by controller 0: released first.
    void tap(uint32_t buttons, uint32_t pad = 0) {
        press(pad, 0);
        press(pad, buttons);
    }
    // Each controller has 8 bytes of previous buttons; the buttons are in the low word, at + 4.
    uint32_t previous(uint32_t pad) { return rd32(rdram_, frontend::kFePadPrevious + 8 * pad + 4); }
    // Collects the messages in the order they were sent, and checks that each one went to the save
    // queue with 1 as its third argument.
    std::vector<uint32_t> sent() {
        std::vector<uint32_t> out;
        for (const auto& c : fakes_.calls_to(kMesgSend)) {
            EXPECT_EQ(static_cast<uint32_t>(c.a0), frontend::kSaveQueue);
            EXPECT_EQ(c.a2, 1);
            out.push_back(static_cast<uint32_t>(c.a1));
        }
        return out;
    }
    // Filters by the slot address in a2 and returns the sound numbers from a1. An exact comparison
    // with the result therefore also proves that no other sound used that slot.
    std::vector<uint32_t> sounds(uint32_t slot) {
        std::vector<uint32_t> out;
        for (const auto& c : fakes_.calls_to(kSoundPlay)) {
            if (static_cast<uint32_t>(c.a2) == slot) out.push_back(static_cast<uint32_t>(c.a1));
        }
        return out;
    }
    // A name takes 4 bytes: three letters and a zero. letters must have at least three characters.
    void name(uint32_t n, const char* letters) {
        for (uint32_t k = 0; k < 4; ++k) wr8(rdram_, st::kProfileNames + 4 * n + k, k < 3 ? letters[k] : 0);
    }
    std::string name_of(uint32_t n) {
        std::string s;
        for (uint32_t k = 0; k < 3; ++k) s += static_cast<char>(rd8(rdram_, st::kProfileNames + 4 * n + k));
        return s;
    }
    testkit::Fakes fakes_;
    // Result of the faked flags test. 0 lets Z leave the profiles page, and 0x20 blocks it.
    uint32_t flags_ = 0;
    // Result of the faked sound state query: 1 holds back the second sound of a locked row, 0 lets
    // it play.
    uint32_t sound_state_ = 1;
};

TEST_F(MenuPagesLogicTest, TheListCursorIsSharedSkipsHeadersStopsAtTheEndsAndHonoursTheNextTier) {
    on(0, 0);
    press(0, kDDown);
    press(1, kDDown);  // the other controller moves the same cursor
    EXPECT_EQ(rd8(rdram_, kMenuCursor), 3u) << "row 2 is a header and is jumped over";
    press(0, 0);
    press(0, kDUp);
    EXPECT_EQ(rd8(rdram_, kMenuCursor), 1u) << "and again going up";
    press(0, kDUp);  // held: nothing new
    EXPECT_EQ(rd8(rdram_, kMenuCursor), 1u);
    press(0, 0);
    press(0, kDUp | kDDown);  // down, then up, in one call
    EXPECT_EQ(rd8(rdram_, kMenuCursor), 1u);
    on(0, 0);
    tap(kDUp);
    EXPECT_EQ(rd8(rdram_, kMenuCursor), 0u);
    // Row 7 is the last of the 8 planted rows, so the cursor must stay there and not wrap to 0.
    on(0, 7);
    tap(kDDown);
    EXPECT_EQ(rd8(rdram_, kMenuCursor), 7u);
    // The next row's tier, less 1, above the level: D-down is ignored; at the level it moves.
    on(0, 4);
    // 4 - 1 = 3 is above level 2, so the move is refused. The tier 3 tried next gives 2, which
    // equals the level and is allowed.
    wr8(rdram_, kNextRowTier, 4);
    tap(kDDown);
    EXPECT_EQ(rd8(rdram_, kMenuCursor), 4u);
    wr8(rdram_, kNextRowTier, 3);
    tap(kDDown);
    EXPECT_EQ(rd8(rdram_, kMenuCursor), 5u);
    // Read as unsigned this would be 255 - 1 = 254, far above the level, and the cursor would stay
    // on row 5.
    wr8(rdram_, kNextRowTier, 0xFF);  // -1: signed
    tap(kDDown);
    EXPECT_EQ(rd8(rdram_, kMenuCursor), 6u);
    EXPECT_EQ(previous(0), kDDown);
    // The high word stays 0 although press() passes 0x1234 in a2.
    EXPECT_EQ(rd32(rdram_, frontend::kFePadPrevious), 0u);
}

TEST_F(MenuPagesLogicTest, ValueRowsWrapAndALockedRowSoundsTwice) {
    struct Case { uint32_t row, before, buttons, after; };
    // A, B, D-right and C-right step up and D-left steps down, both wrapping at the row's kind:
    // row 0 has kind 3, so 0 goes down to 2 and 2 goes up to 0. In the last case D-left and A come
    // together and the value goes from 2 to 3, so the step up wins and only one step is made.
    for (const Case& c : {Case{0, 0, kDLeft, 2}, Case{0, 2, kA, 0}, Case{0, 2, kDRight, 0}, Case{0, 1, kCRight, 2},
                          Case{1, 0, kDLeft, 1}, Case{3, 3, kB, 0}, Case{6, 3, kDLeft, 2}, Case{6, 2, kDLeft | kA, 3}}) {
        fakes_.clear_calls();
        on(0, c.row);
        set_value(0, c.row, c.before);
        tap(c.buttons);
        EXPECT_EQ(value(0, c.row), c.after) << "row " << c.row << " from " << c.before;
        EXPECT_EQ(sounds(kSlot), std::vector<uint32_t>{432});
        // The volume call is expected once for each change, whichever row it is on.
        ASSERT_EQ(fakes_.count(kMusicSetVolume), 1u);
        EXPECT_EQ(fakes_.calls_to(kMusicSetVolume)[0].a0, 0x7FFF);
    }
    // Locked: the cursor tier above the level.
    fakes_.clear_calls();
    on(0, 0);
    set_value(0, 0, 1);
    // This tier is compared as it stands, without the 1 taken off the next row's tier: 3 is locked
    // at level 2, while a next row of tier 3 could still be stepped onto.
    wr8(rdram_, kCursorTier, 3);
    tap(kA);
    EXPECT_EQ(value(0, 0), 1u);
    EXPECT_EQ(sounds(kLockedSlot), std::vector<uint32_t>{434});
    EXPECT_TRUE(sounds(kSlot).empty()) << "the first sound is still playing";
    EXPECT_EQ(rd8(rdram_, kLockedSoundPending), 1u);
    // The query gets the word stored in the slot, not the slot's address.
    EXPECT_EQ(static_cast<uint32_t>(fakes_.calls_to(kSoundStateGet)[0].a0), rd32(rdram_, kLockedSlot));
    sound_state_ = 0;
    // A is still held, so this is no new press. The second sound comes from the pending byte
    // alone, which is looked at on calls without fresh input too.
    press(0, kA);
    EXPECT_EQ(sounds(kSlot), std::vector<uint32_t>{434});
    EXPECT_EQ(rd8(rdram_, kLockedSoundPending), 0u);
    EXPECT_EQ(fakes_.count(kMusicSetVolume), 0u);
}

TEST_F(MenuPagesLogicTest, ActionRowsOfTheOptionsAndSavesPages) {
    // 10.0 as a float. Any value other than zero will do, to show that changing the page puts the
    // scroll back to 0.
    wr32(rdram_, kListScroll, 0x41200000u);
    on(0, 4);
    tap(kDRight);  // D-left or D-right alone does nothing on an action row
    EXPECT_EQ(rd8(rdram_, kMenuPage), 0u);
    tap(kA);
    EXPECT_EQ(rd8(rdram_, kMenuPage), 3u);
    EXPECT_EQ(rd8(rdram_, kMenuCursor), 0u);
    EXPECT_EQ(rd32(rdram_, kListScroll), 0u);
    on(0, 5);
    // C-right confirms an action row, unlike D-right, which was ignored above.
    tap(kCRight);
    EXPECT_EQ(sounds(kSlot), std::vector<uint32_t>{265});
    EXPECT_EQ(fakes_.count(frontend::kPlayerSettingsReset), 1u);
    on(0, 7);
    tap(kB);
    EXPECT_EQ(rd8(rdram_, kMenuPage), 1u);
    on(1, 0);
    tap(kA);
    // The same row acts by this flag: clear, it sends message 2; set, it enters page 5 instead and
    // sends nothing.
    wr8(rdram_, saves::kPakFullFlag, 1);
    tap(kA);
    ASSERT_EQ(fakes_.count(frontend::kMenuPageEnter), 1u);
    EXPECT_EQ(fakes_.calls_to(frontend::kMenuPageEnter)[0].a0, 5);
    on(1, 1);
    tap(kA);
    // Message 2 is from row 0 with the flag clear, 3 from row 1. Both are checked here because
    // sent() gathers the calls of the whole test.
    EXPECT_EQ(sent(), (std::vector<uint32_t>{2, 3}));
    on(1, 3);
    tap(kA);
    EXPECT_EQ(rd8(rdram_, kMenuPage), 0u);
    // Row 0 here has kind 2, so A steps its value from 0 to 1 and no action runs.
    on(2, 0);  // no action rows on page 2
    tap(kA);
    EXPECT_EQ(value(2, 0), 1u);
}

// The action is picked by the page and then the row: action rows past row 7 of page 0 are
// no rows of page 1, and do nothing.
TEST_F(MenuPagesLogicTest, ActionRowsPastRowSevenOfTheOptionsPageDoNothing) {
    plant(0, {3, 2, 255, 4, 0, 0, 5, 0, 0, 0, 0, 0});
    // If the row numbers ran on into page 1, rows 8 to 11 would act as its rows 0 to 3: a message,
    // another message, the dialog and a page change. The checks below look for each of these.
    for (uint32_t row = 8; row < 12; ++row) {
        on(0, row);
        tap(kA);
        EXPECT_EQ(rd8(rdram_, kMenuPage), 0u) << row;
        EXPECT_EQ(rd8(rdram_, kMenuCursor), row);
        EXPECT_EQ(rd8(rdram_, kDialogOpen), 0u) << row;
    }
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(fakes_.count(frontend::kMenuPageEnter), 0u);
    EXPECT_EQ(fakes_.count(frontend::kPlayerSettingsReset), 0u);
}

TEST_F(MenuPagesLogicTest, TheResetDialogOpensAnswersNoAndAnswersYesByLeaving) {
    // Row 2 of page 1 opens the dialog. Choice 0 is "no" and is the one set on opening, so a
    // second A by itself resets nothing.
    on(1, 2);
    tap(kA);
    EXPECT_EQ(rd8(rdram_, kDialogOpen), 1u);
    EXPECT_EQ(rd8(rdram_, kDialogChoice), 0u);
    // 0x3F000000 is 0.5 as a float, the starting scale in both directions.
    EXPECT_EQ(rd32(rdram_, kDialogScales), 0x3F000000u);
    EXPECT_EQ(rd32(rdram_, kDialogScales + 4), 0x3F000000u);
    tap(kDDown);  // no cursor input while open
    EXPECT_EQ(rd8(rdram_, kMenuCursor), 2u);
    tap(kDLeft);
    EXPECT_EQ(rd8(rdram_, kDialogChoice), 1u);
    tap(kDRight);
    EXPECT_EQ(rd8(rdram_, kDialogChoice), 0u);
    tap(kA);  // "no"
    EXPECT_EQ(rd8(rdram_, kDialogOpen), 0u);
    EXPECT_EQ(fakes_.count(frontend::kSettingsBlockReset), 0u);
    EXPECT_EQ(rd8(rdram_, kMenuPage), 1u);
    // The cursor is still on row 2 after "no", so A opens the dialog again.
    tap(kA);
    tap(kDLeft);
    tap(kA);  // "yes": reset, sound 8 and out through START
    EXPECT_EQ(rd8(rdram_, kDialogOpen), 0u);
    EXPECT_EQ(fakes_.count(frontend::kSettingsBlockReset), 1u);
    EXPECT_EQ(fakes_.count(frontend::kUnlockLevelUpdate), 1u);
    EXPECT_EQ(sounds(kSlot), std::vector<uint32_t>{8});
    EXPECT_EQ(sent(), std::vector<uint32_t>{9});
    ASSERT_EQ(fakes_.count(frontend::kFeSetMode), 1u);
    EXPECT_EQ(fakes_.calls_to(frontend::kFeSetMode)[0].a0, 0);
    ASSERT_EQ(fakes_.count(frontend::kFeFlagsSet), 1u);
    EXPECT_EQ(fakes_.calls_to(frontend::kFeFlagsSet)[0].a0, 0x10);
    // "Yes" adds START to this call's buttons so the normal way out runs at once. The sum is also
    // what gets stored, 0x8000 + 0x1000, so a START held on the next call is not a fresh press.
    EXPECT_EQ(previous(0), kA | kStart);
}

TEST_F(MenuPagesLogicTest, ButtonSetUpsAssignSwapAndLeave) {
    on(3);
    const uint32_t e0 = st::kSetupEntryTable, e1 = st::kSetupEntryTable + 6;
    // Each action starts with its own number as its button code, so a swap is easy to see: a
    // changed byte holds the number of the row it came from.
    for (uint32_t k = 0; k < 6; ++k) {
        wr8(rdram_, e0 + k, k);
        wr8(rdram_, e1 + k, k);
    }
    tap(kR);  // R is code 4, held by action 4: the two rows swap
    EXPECT_EQ(rd8(rdram_, e0 + 0), 4u);
    EXPECT_EQ(rd8(rdram_, e0 + 4), 0u);
    EXPECT_EQ(rd8(rdram_, kLayoutRow), 1u);
    EXPECT_EQ(rd8(rdram_, kLayoutRow + 1), 0u) << "each controller has its own row";
    // Code 7 is held by no action, so there is nothing to swap: row 1 takes 7 and its old code 1
    // is gone from the entry.
    press(0, kA);  // A (code 7) on row 1
    EXPECT_EQ(rd8(rdram_, e0 + 1), 7u);
    press(0, kA | kB);  // B while A is held: two buttons, nothing
    EXPECT_EQ(rd8(rdram_, e0 + 2), 2u);
    EXPECT_EQ(rd8(rdram_, kLayoutRow), 2u);
    // B was already down in the call before, so a check for newly pressed buttons would miss this.
    // What counts is that the buttons differ from the last call and that exactly one is down.
    press(0, kB);  // A released: B (code 6) assigned to row 2
    EXPECT_EQ(rd8(rdram_, e0 + 2), 6u);
    EXPECT_EQ(rd8(rdram_, kLayoutRow), 3u);
    press(0, kB);  // the same buttons again: nothing
    EXPECT_EQ(rd8(rdram_, kLayoutRow), 3u);
    // Controller 1 edits entry 1, starting at row 5. C-left is code 1, held by action 1, so rows 5
    // and 1 swap.
    wr8(rdram_, kLayoutRow + 1, 5);
    tap(kCLeft, 1);
    EXPECT_EQ(rd8(rdram_, e1 + 5), 1u);
    EXPECT_EQ(rd8(rdram_, e1 + 1), 5u);
    EXPECT_EQ(rd8(rdram_, kLayoutRow + 1), 0u) << "row 5 moves to row 0";
    tap(kDUp, 1);
    // The D-pad moves over seven rows, 0 to 6, and wraps both ways. Assigning a button wraps after
    // row 5 instead and so never lands on row 6, the way out.
    EXPECT_EQ(rd8(rdram_, kLayoutRow + 1), 6u);
    tap(kDDown, 1);
    EXPECT_EQ(rd8(rdram_, kLayoutRow + 1), 0u);
    // From the selection screen the players' profiles' entries (queue byte + 1) are edited.
    wr8(rdram_, kLeaveByte, 1);
    // Queue byte 3 gives entry 4, which begins at 6 * 4 = 24 bytes into the table. Entry 0, used
    // when the page is opened from the options, must stay as it was.
    wr8(rdram_, st::kProfileQueue, 3);
    wr8(rdram_, kLayoutRow, 0);
    tap(kA);
    EXPECT_EQ(rd8(rdram_, st::kSetupEntryTable + 6 * 4), 7u);
    EXPECT_EQ(rd8(rdram_, e0), 4u);
    // Row 6 leaves: to the selection screen, or to page 0.
    wr8(rdram_, kLayoutRow, 6);
    tap(kA);
    ASSERT_EQ(fakes_.count(frontend::kMenuSelectSetup), 1u);
    EXPECT_EQ(fakes_.calls_to(frontend::kFeFlagsClear)[0].a0, 0xFFFF);
    EXPECT_EQ(fakes_.calls_to(frontend::kMenuSelectSetup)[0].a1, 5);
    wr8(rdram_, kLeaveByte, 0);
    tap(kA);
    EXPECT_EQ(rd8(rdram_, kMenuPage), 0u);
    // Leaving does not put the row back to 0.
    EXPECT_EQ(rd8(rdram_, kLayoutRow), 6u);
}

TEST_F(MenuPagesLogicTest, ProfileLettersRepeatWrapAndFillEmptyOnes) {
    on(4, 0);
    wr8(rdram_, kLastLetter, 'K');
    // The timer is counted down first and a step is made once it is 0 or less, then it is set to 8
    // again. From 8, seven held calls bring it to 1 and the eighth steps.
    press(0, kDRight);  // timer 0: -1, steps at once; empty letter takes the last letter
    EXPECT_EQ(name_of(0)[0], 'K');
    EXPECT_EQ(rd8(rdram_, kLetterRepeatTimer), 8u);
    for (int i = 0; i < 7; ++i) press(0, kDRight);
    EXPECT_EQ(name_of(0)[0], 'K');
    press(0, kDRight);
    EXPECT_EQ(name_of(0)[0], 'L') << "every 8 calls while held";
    EXPECT_EQ(fakes_.count(frontend::kProfileQueueAdd), 2u);
    // The queue holds profile numbers plus 1, so profile 0 is added as 1 and a 0 byte can mean an
    // empty place.
    EXPECT_EQ(fakes_.calls_to(frontend::kProfileQueueAdd)[0].a0, 1);
    // Clearing the timer makes the next call step at once, without seven more held calls.
    wr8(rdram_, kLetterRepeatTimer, 0);
    wr8(rdram_, st::kProfileNames, 'Z');
    press(0, kDRight);
    EXPECT_EQ(name_of(0)[0], 'A');
    wr8(rdram_, kLetterRepeatTimer, 0);
    press(0, kDLeft);
    EXPECT_EQ(name_of(0)[0], 'Z');
    EXPECT_EQ(rd8(rdram_, kLastLetter), 'Z');
    // A moves to the next letter, filling both with the last letter; D-left on an empty letter
    // gives the one before the last letter.
    press(0, 0);
    press(0, kA);
    EXPECT_EQ(rd8(rdram_, kNameCharPos), 1u);
    EXPECT_EQ(name_of(0).substr(0, 2), "ZZ");
    press(0, 0);
    wr8(rdram_, kNameCharPos, 2);
    // Each controller has its own repeat timer byte, while the letter position and the cursor are
    // shared: controller 1 goes on with the name that controller 0 began.
    wr8(rdram_, kLetterRepeatTimer + 1, 0);
    press(1, kDLeft);
    // The third letter was empty and the last letter was Z, so D-left gives Y.
    EXPECT_EQ(name_of(0), "ZZY");
    press(0, kB);
    EXPECT_EQ(rd8(rdram_, kNameCharPos), 0u);
    EXPECT_EQ(rd8(rdram_, kMenuCursor), 1u) << "the third letter confirmed moves on";
    press(0, 0);
    // Three confirms, with a release between them, fill and finish profile 1 from the last letter
    // without any D-pad input.
    press(0, kB);
    press(0, 0);
    press(0, kB);
    press(0, 0);
    press(0, kB);
    EXPECT_EQ(rd8(rdram_, kMenuCursor), 2u) << "profile 1 is named by now";
    // Not past an empty profile; D-up stops at 0.
    on(4, 3);
    tap(kDDown);
    EXPECT_EQ(rd8(rdram_, kMenuCursor), 3u);
    on(4, 0);
    tap(kDUp);
    EXPECT_EQ(rd8(rdram_, kMenuCursor), 0u);
}

TEST_F(MenuPagesLogicTest, ProfileDeleteShiftsTheRestAndAlwaysClearsProfileSeven) {
    const char* names[] = {"AAA", "BBB", "CCC", "DDD", "EEE", "FFF", "GGG", "HHH"};
    for (uint32_t n = 0; n < 8; ++n) {
        name(n, names[n]);
        // Wins and losses get different ranges, so a shifted record shows both its table and its
        // old place: 17 is the wins of profile 7, 26 the losses of profile 6.
        wr8(rdram_, st::kProfileWins + n, 10 + n);
        wr8(rdram_, st::kProfileLosses + n, 20 + n);
    }
    on(4, 5);
    wr8(rdram_, kNameCharPos, 2);
    tap(kCLeft);
    EXPECT_EQ(name_of(5), "GGG");
    EXPECT_EQ(name_of(6), "HHH");
    EXPECT_EQ(rd32(rdram_, st::kProfileNames + 28), 0u);
    EXPECT_EQ(rd8(rdram_, st::kProfileWins + 6), 17u);
    EXPECT_EQ(rd8(rdram_, st::kProfileLosses + 5), 26u);
    EXPECT_EQ(rd8(rdram_, st::kProfileWins + 7), 0u);
    EXPECT_EQ(rd8(rdram_, kNameCharPos), 0u);
    // Profile n owns set-up entry n + 2, as entries 0 and 1 belong to the controllers. Deleting
    // profile 5 moves entry 8 to 7 first, then takes entry 9, and last copies entry 0 into 9 for
    // the emptied profile 7. Going upwards matters: moving 9 down first would overwrite entry 8
    // before it was read.
    const auto copies = fakes_.calls_to(frontend::kSetupEntryCopy);
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_EQ(copies[0].a0, 8);
    EXPECT_EQ(copies[0].a1, 7);
    EXPECT_EQ(copies[1].a0, 9);
    EXPECT_EQ(copies[2].a0, 0);
    EXPECT_EQ(copies[2].a1, 9);
    ASSERT_EQ(fakes_.count(frontend::kProfileQueueRemove), 1u);
    // Profile 5 is number 6 in the queue.
    EXPECT_EQ(fakes_.calls_to(frontend::kProfileQueueRemove)[0].a0, 6);
    // Profile 7, or an empty profile: profile 7 cleared, the queue left alone.
    for (uint32_t cursor : {7u, 7u - 1u}) {
        fakes_.clear_calls();
        name(7, "XYZ");
        wr8(rdram_, st::kProfileWins + 7, 5);
        if (cursor == 6) wr32(rdram_, st::kProfileNames + 24, 0);
        on(4, cursor);
        tap(kCLeft);
        EXPECT_EQ(rd32(rdram_, st::kProfileNames + 28), 0u);
        EXPECT_EQ(rd8(rdram_, st::kProfileWins + 7), 0u);
        EXPECT_EQ(fakes_.count(frontend::kProfileQueueRemove), 0u);
        // No profile is shifted, so a single copy is left.
        EXPECT_EQ(fakes_.count(frontend::kSetupEntryCopy), 1u);
    }
    // C-right: records cleared, the queue refilled by the named profiles.
    tap(kCRight);
    for (uint32_t n = 0; n < 8; ++n) {
        EXPECT_EQ(rd8(rdram_, st::kProfileWins + n), 0u);
        EXPECT_EQ(rd8(rdram_, st::kProfileQueue + n), n < 6 ? n + 1 : 0u) << n;
    }
}

TEST_F(MenuPagesLogicTest, ProfilesZAndStart) {
    on(4, 0);
    tap(kZ);
    EXPECT_EQ(fakes_.calls_to(frontend::kFeFlagsTest)[0].a0, 0x60);
    EXPECT_EQ(fakes_.count(frontend::kFeSetMode), 1u);
    // With a tested flag set, Z does nothing; the message list below still has only the 9 from the
    // first Z.
    flags_ = 0x20;
    tap(kZ);
    EXPECT_EQ(sent(), std::vector<uint32_t>{9});
    // START with one profile: only the two flags cleared.
    name(0, "ABC");
    wr8(rdram_, kLeaveByte, 1);
    wr8(rdram_, kDialogOpen, 0);
    tap(kStart);
    EXPECT_EQ(rd8(rdram_, kLeaveByte), 0u);
    EXPECT_EQ(fakes_.count(frontend::kMenuSelectSetup), 0u);
    EXPECT_EQ(fakes_.count(frontend::kFeSetMode), 1u);
    name(1, "DEF");
    // flags_ is still 0x20, so START does not depend on it. With two named profiles it goes to the
    // selection screen and passes the number of the controller that pressed it.
    tap(kStart, 1);
    ASSERT_EQ(fakes_.count(frontend::kMenuSelectSetup), 1u);
    EXPECT_EQ(fakes_.calls_to(frontend::kMenuSelectSetup)[0].a0, 1);
    EXPECT_EQ(fakes_.calls_to(frontend::kMenuSelectSetup)[0].a1, 5);
}

TEST_F(MenuPagesLogicTest, PakManagerDeletesWithAReleaseBAndGuardsStart) {
    on(5, 0);
    // The byte holds the port plus 1, so that 0 can mean no port; leaving the page sets it back to
    // 0.
    wr8(rdram_, frontend::kPakManagerPort, 2);  // port 1: controller 1 acts
    wr32(rdram_, kPakPageItemList, kNoteItems);
    // The list holds pointers to items 0x10 bytes apart, and the first word of each item points to
    // its text. Deleting row 1 changes only that word of item 1, at 0x40 + 0x10.
    for (uint32_t r = 0; r < 3; ++r) {
        wr32(rdram_, kNoteItems + 4 * r, kNoteItems + 0x40 + 0x10 * r);
        wr32(rdram_, kNoteItems + 0x40 + 0x10 * r, 0x80650000u + r);
    }
    // A mark that controller 0's calls must leave alone: had they been handled, the A and B
    // pressed below would have replaced it.
    wr32(rdram_, frontend::kFePadPrevious + 4, 0x1000);
    press(0, kA);
    press(0, kB);
    EXPECT_EQ(previous(0), 0x1000u) << "the other controller returns at once";
    EXPECT_EQ(rd8(rdram_, kPakStartGuard), 0u);
    press(1, kDDown);
    EXPECT_EQ(rd8(rdram_, kMenuCursor), 1u);
    press(1, kB);  // B alone
    // A pressed while B is down does not arm the delete, so the B that follows the release sends
    // nothing. It takes A alone, a release, then B.
    press(1, kA | kB);
    press(1, 0);
    press(1, kB);
    EXPECT_TRUE(sent().empty());
    press(1, kA);
    press(1, 0);
    press(1, kB);
    // The port goes in bits 8 and up and the row in bits 16 and up: port 1 and row 1 give 0x10105,
    // followed by 0x106 with the port only.
    EXPECT_EQ(sent(), (std::vector<uint32_t>{5 + (1 << 8) + (1 << 16), 6 + (1 << 8)}));
    EXPECT_EQ(rd32(rdram_, kNoteItems + 0x50), 0x80295398u);
    EXPECT_EQ(rd32(rdram_, kNoteItems + 0x40), 0x80650000u);
    EXPECT_EQ(rd8(rdram_, kPakDeleteArmed), 0u);
    // START is looked at only after 60 calls on the page.
    for (uint32_t i = rd8(rdram_, kPakStartGuard); i < 60; ++i) press(1, i % 2 ? kStart : 0);
    EXPECT_EQ(fakes_.count(frontend::kFeSetMode), 0u);
    EXPECT_EQ(rd8(rdram_, kPakStartGuard), 60u);
    // The loop ended with START down; without this release the next START would count as held and
    // nothing would happen.
    press(1, 0);
    press(1, kStart);
    EXPECT_EQ(fakes_.count(frontend::kFeSetMode), 1u);
    EXPECT_EQ(rd8(rdram_, frontend::kPakManagerPort), 0u);
    EXPECT_EQ(rd8(rdram_, kPakStartGuard), 60u);
}

TEST_F(MenuPagesLogicTest, StartSavesAndLeavesEvenWithTheDialogOpenOrGoesBackToTheSelection) {
    on(1, 2);
    wr8(rdram_, kDialogOpen, 1);
    // Set on purpose: on page 1 this byte does not lead back to the selection screen, and START
    // saves, leaves and clears it.
    wr8(rdram_, kLeaveByte, 1);
    wr8(rdram_, frontend::kPakManagerPort, 2);
    tap(kStart);
    EXPECT_EQ(sent(), std::vector<uint32_t>{9});
    EXPECT_EQ(fakes_.count(frontend::kFeSetMode), 1u);
    EXPECT_EQ(fakes_.count(frontend::kFeFlagsSet), 1u);
    EXPECT_EQ(rd8(rdram_, frontend::kPakManagerPort), 0u);
    EXPECT_EQ(rd8(rdram_, kDialogOpen), 0u);
    EXPECT_EQ(rd8(rdram_, kLeaveByte), 0u);
    press(0, kStart);  // held: nothing more
    EXPECT_EQ(fakes_.count(frontend::kFeSetMode), 1u);
    // Page 3 opened from the selection screen: back to it, the flag kept.
    fakes_.clear_calls();
    on(3);
    wr8(rdram_, kLeaveByte, 1);
    tap(kStart, 1);
    ASSERT_EQ(fakes_.count(frontend::kMenuSelectSetup), 1u);
    EXPECT_EQ(fakes_.calls_to(frontend::kMenuSelectSetup)[0].a0, 1);
    EXPECT_EQ(fakes_.calls_to(frontend::kFeFlagsClear)[0].a0, 0xFFFF);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(rd8(rdram_, kLeaveByte), 1u);
    // Page 3 from the options page: START saves and leaves.
    wr8(rdram_, kLeaveByte, 0);
    tap(kStart);
    EXPECT_EQ(sent(), std::vector<uint32_t>{9});
}

}  // namespace
