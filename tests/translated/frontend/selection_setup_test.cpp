// The selection screen's set-up by selector, the series of opponents, and the operations on
// one side: confirming, colours, grades, random characters and teams, the two-digit text.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "dedara/game.h"
#include "platform/memory.h"
#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/frontend/selection.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::frontend;
using namespace bmk::translated::frontend::selection;

// The address is cast to a signed 32-bit value, so 0x80048310 goes in as a negative number, the
// sign-extended form in which a 64-bit MIPS register holds such an address.
uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
// Sign-extends the halfword, which the checks on negative offsets such as the -80 panel shift
// depend on.
int32_t rd16s(const uint8_t* rd, uint32_t a) { return dedara::lh(rd, static_cast<int32_t>(a)); }
uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
float rdf(const uint8_t* rd, uint32_t a) { return dedara::lwc1(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }

constexpr uint32_t kStack = 0x800F0000u;
constexpr uint32_t kGeneratorState = 0x80048310u;
constexpr uint32_t kFlameStep = 0x801BCC54u;
constexpr uint32_t kTeams = settings::kCharacterLists;
constexpr uint32_t kTeamSizes = settings::kCharacterListSizes;
constexpr uint32_t kProgress = settings::kProgressEntries;
constexpr uint32_t kSeries = settings::kLadderOrder;
constexpr uint32_t kStage = settings::kLadderPosition;

// The tests' own model of one generator step. The 4ull keeps the multiplication in 64 bits; the
// product is then cut to its low 32 bits before the shift, so a new state stays below 0x40000000.
// For s = 1 it gives 6 * 7 = 42, and 42 >> 2 = 10; for s = 5, 22 * 23 = 506 gives 126.
uint32_t step(uint32_t s) { return static_cast<uint32_t>((4ull * s + 2) * (4ull * s + 3)) >> 2; }

// Runs translated functions against emulated RAM, with the frontend routines they call replaced by
// fakes. The fakes and the recorded cooling values live outside that RAM, so clear_rdram leaves
// them alone and a test looping over several cases has to reset them itself.
class SelectionSetupTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        for (uint32_t a : {kFeFlagsClear, kFeFlagsSet, kFeSetMode}) fakes_.add(a);
        // The cooling byte is sampled at the moment of each flame step, because the set-up writes
        // a different value over it afterwards; reading RAM after the call would show just the
        // last one.
        fakes_.add(kFlameStep, [this](uint8_t* rd, DedaraContext*) { cooling_seen_.push_back(rd8(rd, kFlameCooling)); });
    }
    // Calls one translated function with up to two arguments and checks what it owes its caller:
    // the stack pointer back at kStack, the 0x200 bytes from there upwards unchanged, and the
    // return address preserved. The v0 result is kept in v0_ for the test to read.
    void call(void (*fn)(uint8_t*, DedaraContext*), uint32_t a0 = 0, uint32_t a1 = 0) {
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, a0).arg(1, a1);
        // Fills the 0x800 bytes below the stack pointer, where the callee's frame will lie, so
        // that a local read before it is written does not happen to find a convenient zero.
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        // Must be taken after the substitution above and before the call, or the later comparison
        // would not be against the value the function was entered with.
        const int64_t ra_before = b->ra;
        fn(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before) << "the return address";
        v0_ = static_cast<uint32_t>(b->v0);
    }
    // Every byte of game RAM back to 0, the fakes kept.
    void clear_rdram() { platform::discard_pages(rdram_, dedara::kRdramWritableSize); }
    void seed(uint32_t s) { wr32(rdram_, kGeneratorState, s); }
    uint32_t state() const { return rd32(rdram_, kGeneratorState); }

    testkit::Fakes fakes_;
    std::vector<uint32_t> cooling_seen_;
    uint32_t v0_ = 0;
};

TEST_F(SelectionSetupTest, SelectorTable) {
    struct Row {
        // The byte stored need not equal the selector passed in: 1 is stored as 2, and both 8 and
        // 64 as 0x38. The deadline is relative to the frame counter, and cpu_mask and confirmed
        // hold one bit per side, bit 0 for side 0 and bit 1 for side 1.
        uint32_t selector, items, stored, deadline, cpu_mask, confirmed;
        // The rows that leave these out start with kind 2 and expect 0. The 0x102 row shows that
        // the whole word is compared: its low byte is 2, yet it is kept.
        uint32_t kind = 2, kind_after = 0;  // the special match word: only 2 is put back to 0
    };
    // Starting side 0, hidden character available, frame counter 1000.
    const Row rows[] = {
        {0, 11, 0, 1280, 2, 0},    {1, 11, 2, 2560, 2, 1},    {2, 11, 2, 2560, 2, 1},
        {3, 11, 3, 1280, 0, 0},    {5, 11, 5, 1280, 0, 0},    {6, 10, 6, 1280, 2, 0},
        {7, 10, 7, 1280, 2, 0},    {8, 11, 0x38, 2560, 2, 0}, {9, 11, 9, 1280, 2, 0},
        {64, 10, 0x38, 2560, 2, 0},
        {0, 11, 0, 1280, 2, 0, 1, 1}, {0, 11, 0, 1280, 2, 0, 3, 3}, {0, 11, 0, 1280, 2, 0, 0x102, 0x102},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.selector);
        // Has to come before the writes below, since it wipes everything the previous row left as
        // well as anything already prepared for this one.
        clear_rdram();
        wr8(rdram_, settings::kHiddenCharacterFlag, 1);
        wr32(rdram_, kFeFrameCounter, 1000);
        // Series entries start at 20 so that an opponent copied from the series can be told apart
        // from a position or a zeroed byte: position 3 yields 23.
        for (uint32_t k = 0; k < 11; ++k) wr8(rdram_, kSeries + k, 20 + k);
        wr8(rdram_, kStage, 3);
        wr32(rdram_, kSpecialMatchKind, r.kind);
        for (uint32_t side = 0; side < 2; ++side) wr8(rdram_, kTeamCount + side, 6);  // cleared for both sides
        cooling_seen_.clear();
        fakes_.clear_calls();
        // The word just past the eleven lifts is not the table's.
        wr32(rdram_, kLift + 4 * 11, 0x5A5A5A5Au);
        call(menu_select_setup, 0x100, 0x100 | r.selector);  // only the low bytes count
        EXPECT_EQ(rd32(rdram_, kLift + 4 * 11), 0x5A5A5A5Au);
        EXPECT_EQ(rd8(rdram_, kItemCount), r.items);
        EXPECT_EQ(rd8(rdram_, kSelector), r.stored);
        EXPECT_EQ(rd32(rdram_, kDeadline), 1000 + r.deadline);
        EXPECT_EQ(rd8(rdram_, kControlMode), r.cpu_mask);
        EXPECT_EQ(rd8(rdram_, kLockMask), r.confirmed);
        EXPECT_EQ(rd8(rdram_, kFirstConfirmer), 2u) << "reset after the confirmation";
        // Selector 2 moves the series on by one before the opponent is read, so it meets entry 24
        // at position 4, while the other rows stay at position 3 and entry 23.
        const uint32_t stage = r.selector == 2 ? 4 : 3;
        EXPECT_EQ(rd8(rdram_, kStage), stage);
        if (r.cpu_mask != 0) {
            // With a computer side, side 1's character comes from the series, and 23 is kept
            // although it lies past the item count. At position 3 the row scroll is 1190 - 210 =
            // 980 and side 1's wheel scroll 70 * 23 = 1610; at position 4 they are 910 and 1680.
            EXPECT_EQ(rd8(rdram_, kMatchSetup + 1), 20 + stage);
            EXPECT_EQ(rd16s(rdram_, kSeriesRowScroll), 1190 - 70 * static_cast<int32_t>(stage));
            EXPECT_EQ(rd32(rdram_, kScroll + 4), 70 * (20 + stage));
        } else {
            EXPECT_EQ(rd16s(rdram_, kSeriesRowScroll), 0);
        }
        EXPECT_EQ(rd16s(rdram_, kPanelYShift), r.selector == 5 ? -80 : 0);
        const bool lifted = r.selector == 1 || r.selector == 2;
        // Checks the last of the eleven lifts as two halfwords, the first carrying the 200 and the
        // second staying 0. Together with the marker word behind it, this pins down where the loop
        // over the table ends.
        EXPECT_EQ(rd16s(rdram_, kLift + 4 * 10), lifted ? 200 : 0);
        EXPECT_EQ(rd16s(rdram_, kLift + 4 * 10 + 2), 0);
        EXPECT_EQ(rdf(rdram_, kSpin + 8 * 3), lifted ? 150.0f : 0.0f);
        EXPECT_EQ(rd32(rdram_, kSpecialMatchKind), r.kind_after);
        EXPECT_EQ(rd32(rdram_, kMoveDelay + 4), 10u);
        // The 300 goes to the side that did not start the selection, here side 1. The next test
        // starts from side 1 and finds it on side 0.
        EXPECT_EQ(rd16s(rdram_, kSlideOffset + 2), 300);
        EXPECT_EQ(rd8(rdram_, kTeamSizes + 1), 5u);
        EXPECT_EQ(rd8(rdram_, kTeamCount + 0), 0u);
        EXPECT_EQ(rd8(rdram_, kTeamCount + 1), 0u);
        EXPECT_EQ(rd32(rdram_, kFeDrawInterval), 1u);
        EXPECT_EQ(rd32(rdram_, kFeFrameState + kStateClearHeight), 479u);
        EXPECT_EQ(rd8(rdram_, kFeFlameOn), 1u);
        // Fifty flame steps run while cooling is 255, and the byte is lowered to 13 after the last
        // of them. Setting 13 earlier would show up in the recorded values.
        EXPECT_EQ(cooling_seen_, std::vector<uint32_t>(50, 255u));
        EXPECT_EQ(rd8(rdram_, kFlameCooling), 13u);
        // ASSERT rather than EXPECT, since the next line indexes the first recorded call and must
        // not run if there is none.
        ASSERT_EQ(fakes_.count(kFeSetMode), 1u);
        EXPECT_EQ(fakes_.calls_to(kFeSetMode)[0].a0, 5);
        EXPECT_EQ(fakes_.calls_to(kFeFlagsClear)[0].a0, 0xFFFF);
        EXPECT_EQ(fakes_.calls_to(kFeFlagsSet)[0].a0, 0x60);
    }
}

TEST_F(SelectionSetupTest, SetupStartsFromTheMatchBytes) {
    // Character 10 without the hidden character resets to 0; the colours are taken over
    // and kept apart (both sides on character 0, human against human with selector 3).
    wr8(rdram_, kMatchSetup + 0, 10);
    // Side 1 is already on character 0, so the two sides clash only once side 0's character 10 has
    // been reset to 0. The colour check therefore has to work on the reset characters; before the
    // reset they differ, and both could have kept colour 4.
    wr8(rdram_, kMatchSetup + 1, 0);
    wr8(rdram_, kMatchSetup + 2, 4);
    wr8(rdram_, kMatchSetup + 3, 4);
    call(menu_select_setup, 1, 3);
    EXPECT_EQ(rd8(rdram_, kMatchSetup), 0u);
    EXPECT_EQ(rd8(rdram_, kCursorItem), 0u);
    EXPECT_EQ(rd8(rdram_, kSelectionColour + 0), 5u) << "side 0 steps up away from side 1's colour";
    EXPECT_EQ(rd8(rdram_, kSelectionColour + 1), 4u);
    EXPECT_EQ(rd16s(rdram_, kSlideOffset + 0), 300);
    EXPECT_EQ(rd16s(rdram_, kSlideOffset + 2), 0);
    EXPECT_EQ(rd8(rdram_, kStreakSide), 255u);
    // Each side's character past the count (10, 11 with the hidden character) resets alone.
    struct Row {
        uint32_t c0, c1, hidden, want0, want1;
    };
    // RAM is not cleared between these rows, so each one writes both characters and the hidden
    // flag again. The limits are tested on both edges: 9 stays and 10 resets without the flag, 10
    // stays and 11 resets with it.
    for (const Row& r : {Row{10, 9, 0, 0, 9}, Row{9, 10, 0, 9, 0}, Row{10, 10, 1, 10, 10}, Row{11, 11, 1, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << r.c0 << " " << r.c1 << " hidden " << r.hidden);
        wr8(rdram_, kMatchSetup + 0, r.c0);
        wr8(rdram_, kMatchSetup + 1, r.c1);
        wr8(rdram_, settings::kHiddenCharacterFlag, r.hidden);
        call(menu_select_setup, 1, 3);
        EXPECT_EQ(rd8(rdram_, kMatchSetup + 0), r.want0);
        EXPECT_EQ(rd8(rdram_, kMatchSetup + 1), r.want1);
    }
}

TEST_F(SelectionSetupTest, StreakStartsARandomCharacter) {
    // The win count equals the threshold here, which is already enough to start the random pick.
    wr8(rdram_, kRandomAfter, 3);
    wr8(rdram_, kSlotWins + 0, 3);
    seed(99);
    call(menu_select_setup, 0, 0);
    // Expecting exactly one step from the seed also fixes the order of draws: the character must
    // use the first number taken from the generator. The modulus is 10 because the hidden flag is
    // 0.
    const uint32_t r = step(99);
    EXPECT_EQ(rd32(rdram_, kTargetItem), r % 10);
    EXPECT_EQ(rd8(rdram_, kRouletteState), 1u);
    EXPECT_EQ(rd32(rdram_, kMoveDelay), 4u);
    EXPECT_EQ(rd8(rdram_, kStreakSide), 0u);
    EXPECT_EQ(rd32(rdram_, kScroll), 70 * (r % 10)) << "the wheel starts on the picked character";

    clear_rdram();
    wr8(rdram_, kSlotWins + 0, 9);  // random_after 0: never
    call(menu_select_setup, 0, 0);
    EXPECT_EQ(rd8(rdram_, kRouletteState), 0u);
    // The streak's side is recorded even though a threshold of 0 keeps the roulette from starting.
    EXPECT_EQ(rd8(rdram_, kStreakSide), 0u);
}

TEST_F(SelectionSetupTest, SeriesShuffleKeepsGroupsAndFinalOpponents) {
    for (uint32_t k = 0; k < 11; ++k) wr8(rdram_, kSeriesTemplate + k, 30 + k);
    // A nonzero position, so that the 0 expected after the reset has to be written by the
    // function.
    wr8(rdram_, kStage, 7);
    for (uint32_t sd : {1u, 12345u, 0x2FFFFFFFu}) {
        seed(sd);
        call(series_reset);
        EXPECT_EQ(rd8(rdram_, kStage), 0u);
        // Model: three draws, each giving three swaps inside its group.
        std::vector<uint32_t> m;
        for (uint32_t k = 0; k < 11; ++k) m.push_back(30 + k);
        uint32_t s = sd;
        for (uint32_t g = 0; g < 9; g += 3) {
            s = step(s);
            uint32_t r = s;
            // Each swap uses the whole remaining number modulo 3, then drops four bits. With seed
            // 1 the first draw is 10: 10 % 3 = 1 swaps the first two entries, then 0 swaps them
            // back, then 0 swaps third and first, so 30, 31, 32 ends as 32, 31, 30.
            for (uint32_t j = 0; j < 3; ++j, r >>= 4) std::swap(m[g + j], m[g + r % 3]);
        }
        // Covers entries 9 and 10 too, which the model never swaps, so the last two opponents must
        // come straight from the template.
        for (uint32_t k = 0; k < 11; ++k) EXPECT_EQ(rd8(rdram_, kSeries + k), m[k]) << k;
        // Checks the grouping without relying on the model: sorted, each group of three must still
        // hold its own template entries.
        for (uint32_t g = 0; g < 9; g += 3) {
            std::vector<uint32_t> grp{rd8(rdram_, kSeries + g), rd8(rdram_, kSeries + g + 1), rd8(rdram_, kSeries + g + 2)};
            std::sort(grp.begin(), grp.end());
            EXPECT_EQ(grp, (std::vector<uint32_t>{30 + g, 31 + g, 32 + g}));
        }
    }
}

TEST_F(SelectionSetupTest, ConfirmOutsideAndInsideTeamMode) {
    wr32(rdram_, kPanelClock, 40);
    wr8(rdram_, kFirstConfirmer, 2);
    call(selection_confirm, 1);
    EXPECT_EQ(rd8(rdram_, kLockMask), 2u);
    EXPECT_EQ(rd32(rdram_, kChangeStamp), 41u);
    EXPECT_EQ(rd8(rdram_, kFirstConfirmer), 1u);
    // Puts back 2, the value for nobody yet, and moves the clock on, so that a second confirmation
    // that did any work would leave a 1 or a stamp of 91 behind.
    wr8(rdram_, kFirstConfirmer, 2);
    wr32(rdram_, kPanelClock, 90);
    call(selection_confirm, 1);  // already locked: nothing at all
    EXPECT_EQ(rd8(rdram_, kFirstConfirmer), 2u);
    EXPECT_EQ(rd32(rdram_, kChangeStamp), 41u);

    clear_rdram();
    wr8(rdram_, kSelector, 9);
    wr8(rdram_, kTeamSizes + 0, 2);
    wr8(rdram_, kFirstConfirmer, 2);
    wr8(rdram_, kControlMode, 2);
    wr32(rdram_, kTargetItem, 7);
    call(selection_confirm, 0);
    EXPECT_EQ(rd8(rdram_, kLockMask), 0u);
    EXPECT_EQ(rd8(rdram_, kFirstConfirmer), 0u);
    EXPECT_EQ(rd8(rdram_, kTeams + 0), 7u);
    // The pick order holds the count after the pick, indexed by character. Picking character 7
    // again therefore overwrites the 1 with a 2, while the team list keeps both entries.
    EXPECT_EQ(rd8(rdram_, kTeamPickOrder + 7), 1u);
    wr32(rdram_, kTargetItem, 7);  // the same character again
    call(selection_confirm, 0);
    EXPECT_EQ(rd8(rdram_, kLockMask), 1u);
    EXPECT_EQ(rd8(rdram_, kTeams + 1), 7u);
    EXPECT_EQ(rd8(rdram_, kTeamPickOrder + 7), 2u);
    EXPECT_EQ(rd8(rdram_, kTeamCount), 2u);
    EXPECT_EQ(rd8(rdram_, kCpuTeamAdjust), 1u);

    // One pick in team mode by the side's count against its team's size: the pick goes into
    // the slot the count's low four bits name; the team is complete once the count reaches
    // the size, and only then, with a computer side, does the computer's team get adjusted.
    struct Pick {
        uint32_t side, size, count, control, locked, adjust, slot;
    };
    // In the last row count 17 has low bits 1, so the pick goes into slot 1, and the new count 18
    // is still under 20, so the side stays open. A count of 5 against size 3 still locks, so the
    // test is for reaching the size, not equalling it. Either computer bit triggers the adjustment
    // here, whichever side confirms.
    for (const Pick& p : {Pick{1, 3, 1, 1, 0, 0, 1}, Pick{1, 3, 2, 1, 2, 1, 2}, Pick{1, 3, 2, 0, 2, 0, 2},
                          Pick{0, 3, 2, 2, 1, 1, 2}, Pick{0, 3, 2, 1, 1, 1, 2}, Pick{0, 3, 2, 0, 1, 0, 2},
                          Pick{0, 3, 5, 0, 1, 0, 5}, Pick{0, 20, 17, 2, 0, 0, 1}}) {
        SCOPED_TRACE(testing::Message() << "side " << p.side << " size " << p.size << " count " << p.count
                                        << " control " << p.control);
        clear_rdram();
        // The selection's bytes and both teams scribbled: the model holds what may change.
        testkit::scribble(rdram_, 0x802C8980u, 0x120);
        testkit::scribble(rdram_, kTeams, 22);
        wr8(rdram_, kSelector, 9);
        wr8(rdram_, kLockMask, 0);
        wr8(rdram_, kTeamSizes + p.side, p.size);
        wr8(rdram_, kTeamCount + p.side, p.count);
        wr8(rdram_, kControlMode, p.control);
        wr8(rdram_, kFirstConfirmer, 1 - p.side);  // another side confirmed first: kept
        wr32(rdram_, kTargetItem + 4 * p.side, 0x300 | 6);  // only the low byte is the character
        // Both models are taken after the last preparing write, so the prepared values count as
        // the baseline and the set8 lines below name the full list of bytes the call may change.
        testkit::RamModel area = testkit::ram_model(rdram_, 0x802C8980u, 0x120);
        testkit::RamModel teams = testkit::ram_model(rdram_, kTeams, 22);
        area.set8(kLockMask, p.locked);
        if (p.adjust != 0) area.set8(kCpuTeamAdjust, 1);
        area.set8(kTeamCount + p.side, p.count + 1);
        area.set8(kTeamPickOrder + 11 * p.side + 6, p.count + 1);
        teams.set8(kTeams + 11 * p.side + p.slot, 6);
        call(selection_confirm, p.side);
        EXPECT_EQ(testkit::ram_differences(rdram_, area), "");
        EXPECT_EQ(testkit::ram_differences(rdram_, teams), "");
    }
}

TEST_F(SelectionSetupTest, GradeByProgress) {
    struct Row {
        uint32_t progress, cpu, item, grade;
    };
    // The grade rises at 5, 55 and 120, tested on both sides of each limit. Computer bit 1 belongs
    // to side 0 itself and forces grade 0, while bit 2 belongs to the opponent and changes
    // nothing. Item 10 gets grade 0 even with progress 200.
    const Row rows[] = {{4, 0, 3, 0}, {5, 0, 3, 1}, {54, 0, 3, 1}, {55, 0, 3, 2},
                        {119, 0, 3, 2}, {120, 0, 3, 3}, {200, 2, 3, 3}, {200, 1, 3, 0}, {200, 0, 10, 0}};
    for (const Row& r : rows) {
        clear_rdram();
        wr8(rdram_, kCursorItem + 0, r.item);
        wr8(rdram_, kProgress + r.item, r.progress);
        wr8(rdram_, kControlMode, r.cpu);
        call(cursor_item_grade, 0);
        EXPECT_EQ(v0_, r.grade) << r.progress << " " << r.cpu << " " << r.item;
    }
}

TEST_F(SelectionSetupTest, ColourFix) {
    // Colour 7 stays with grade 1, becomes 0 with grade 0.
    for (uint32_t progress : {0u, 5u}) {
        clear_rdram();
        wr8(rdram_, kCursorItem + 0, 2);
        // Different characters keep the clash rule out of this part: colour 7 falling to 0 then
        // equals side 1's colour 0, and that is allowed.
        wr8(rdram_, kCursorItem + 1, 3);
        wr8(rdram_, kProgress + 2, progress);
        wr8(rdram_, kSelectionColour, 7);
        call(colour_choice_fix, 0, 0);
        EXPECT_EQ(rd8(rdram_, kSelectionColour), progress == 0 ? 0u : 7u);
    }
    // Equal characters and colours against a human: one step away, with the wrap.
    struct Row {
        uint32_t colour;
        int32_t dir;
        uint32_t expected;
    };
    // Only the sign of the direction counts: -1 steps down, 0 and positive values step up by one,
    // so 5 takes 3 to 4 and not to 8. With zero progress the range is 0-6, hence 6 wraps to 0 and
    // 0 to 6.
    for (const Row& r : {Row{0, -1, 6}, Row{6, 0, 0}, Row{6, 1, 0}, Row{3, -1, 2}, Row{3, 5, 4}}) {
        clear_rdram();
        wr8(rdram_, kSelectionColour + 0, r.colour);
        wr8(rdram_, kSelectionColour + 1, r.colour);
        call(colour_choice_fix, 0, static_cast<uint32_t>(r.dir));
        EXPECT_EQ(rd8(rdram_, kSelectionColour), r.expected) << r.colour << " " << r.dir;
        EXPECT_EQ(rd8(rdram_, kSelectionColour + 1), r.colour);
    }
    // Against the computer: its colour is redrawn from 0-5 until it differs.
    for (uint32_t sd : {1u, 2u, 77u, 1000u}) {
        clear_rdram();
        wr8(rdram_, kControlMode, 2);
        wr8(rdram_, kSelectionColour + 0, 4);
        wr8(rdram_, kSelectionColour + 1, 4);
        seed(sd);
        call(colour_choice_fix, 0, 1);
        uint32_t s = sd, c;
        // Seed 1 exercises the retry: the first draw 10 gives 10 % 6 = 4, the colour already
        // taken, and the second draw 451 gives 1. Comparing the final state as well proves that no
        // extra number was drawn.
        do {
            s = step(s);
            c = s % 6;
        } while (c == 4);
        EXPECT_EQ(rd8(rdram_, kSelectionColour + 0), 4u);
        EXPECT_EQ(rd8(rdram_, kSelectionColour + 1), c);
        EXPECT_EQ(state(), s);
    }
}

TEST_F(SelectionSetupTest, RandomTeam) {
    wr8(rdram_, kTeamSizes + 1, 11);
    call(team_random_pick, 1);  // outside team mode: nothing
    EXPECT_EQ(rd8(rdram_, kLockMask), 0u);
    EXPECT_EQ(rd8(rdram_, kTeamCount + 1), 0u);

    wr8(rdram_, kSelector, 0x38);
    wr8(rdram_, kControlMode, 1);
    seed(4242);
    call(team_random_pick, 1);
    EXPECT_EQ(rd8(rdram_, kLockMask), 2u);
    EXPECT_EQ(rd8(rdram_, kCpuTeamAdjust), 1u);
    // 27 is 16 + 11: the team size with bit 4 set on top. The rows below with size 3 give 19 in
    // the same way.
    EXPECT_EQ(rd8(rdram_, kTeamCount + 1), 27u);
    std::vector<uint32_t> team;
    for (uint32_t i = 0; i < 11; ++i) team.push_back(rd8(rdram_, kTeams + 11 + i));
    std::vector<uint32_t> count(11, 0);
    // Eleven slots filled from ten characters make a repeat unavoidable. at() throws for a
    // character above 10 instead of writing outside the vector.
    for (uint32_t c : team) count.at(c)++;
    EXPECT_EQ(count[10], 0u) << "never the hidden character";
    EXPECT_EQ(std::count(count.begin(), count.end(), 2u), 1) << "one character twice";
    EXPECT_EQ(rd8(rdram_, kTeams + 0), 0u) << "side 0's team untouched";

    // Only the other side's computer bit sets the adjustment.
    struct Row {
        uint32_t side, cpu_mask, adjust;
    };
    // Unlike selection_confirm, the side's own computer bit does not count: side 1 needs bit 0 and
    // side 0 needs bit 1, so mask 3 works for side 0 through its second bit.
    for (const Row& r : {Row{1, 1, 1}, Row{1, 2, 0}, Row{0, 2, 1}, Row{0, 1, 0}, Row{0, 3, 1}, Row{1, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << "side " << r.side << " mask " << r.cpu_mask);
        clear_rdram();
        wr8(rdram_, kSelector, 0x38);
        wr8(rdram_, kTeamSizes + r.side, 3);
        wr8(rdram_, kControlMode, r.cpu_mask);
        seed(7);
        call(team_random_pick, r.side);
        EXPECT_EQ(rd8(rdram_, kCpuTeamAdjust), r.adjust);
        EXPECT_EQ(rd8(rdram_, kLockMask), 1u << r.side);
        EXPECT_EQ(rd8(rdram_, kTeamCount + r.side), 19u);
        EXPECT_EQ(rd8(rdram_, kTeamCount + (1 - r.side)), 0u);
    }
}

TEST_F(SelectionSetupTest, RandomCharacterAndDigits) {
    // The item count is the modulus of the draw, so it must be set first; with 11 the hidden
    // character can come up. Seed 5 steps to 126, and 126 % 11 = 5.
    wr8(rdram_, kItemCount, 11);
    seed(5);
    call(selection_random_character, 1);
    EXPECT_EQ(rd32(rdram_, kTargetItem + 4), step(5) % 11);
    EXPECT_EQ(rd8(rdram_, kMatchSetup + 1), step(5) % 11);
    // The wheel stays where it was while the target is already set, unlike the streak case in the
    // set-up, which places the wheel on the target at once.
    EXPECT_EQ(rd32(rdram_, kScroll + 4), 0u);
    EXPECT_EQ(rd8(rdram_, kRouletteState + 1), 1u);

    call(two_digit_text, 7);
    // The text comes back in v0 as ASCII from the top byte down, padded with zero bytes. 7 gives
    // the single digit 0x37 without a leading zero, 42 gives 0x34 0x32, and 0x10A is cut to its
    // low byte 10.
    EXPECT_EQ(v0_, 0x37000000u);
    call(two_digit_text, 42);
    EXPECT_EQ(v0_, 0x34320000u);
    call(two_digit_text, 0x100 + 10);
    EXPECT_EQ(v0_, 0x31300000u);
}

}  // namespace
