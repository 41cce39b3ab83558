// Command-move recognition: move lists and sequences made up here, the input history
// written by the real player input step from a button script, the record walk, the
// element tests, start arbitration with its pending moves, and every condition handler.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "fight_fixture.h"
#include "testkit/byte_mutator.h"
#include "translated/fight/move_match.h"

namespace fight_test {
namespace {

using namespace bmk::translated::move_ram;

constexpr uint32_t kMatch = 0x801BB920u;
constexpr uint32_t kRetry = 0x801BBAECu;
constexpr uint32_t kNext = 0x801BBCE0u;
constexpr uint32_t kVerdict = 0x801BBD70u;
constexpr uint32_t kFail = 0x801BBD78u;
constexpr uint32_t kMatchTriggerMask = 0x801DA0B4u;
constexpr uint32_t kAltParamByte = 0x801D88BCu;

constexpr uint32_t kType = 5;
constexpr uint32_t kOpponentType = 6;
constexpr uint32_t kLists = 0x80200000u;     // one list per column, 0x400 apart
constexpr uint32_t kSequences = 0x80201000u;
constexpr uint32_t kWindowLists = 0x80202000u;
constexpr uint32_t kWindowArray = 0x80208000u;

constexpr uint32_t kA = 0x01, kB = 0x02, kC = 0x04;
constexpr uint32_t kUp = 0x40, kDown = 0x80, kFwd = 0x100, kBack = 0x200;

// `direction_code_table` entry i: a direction pattern, distinct across the first 32.
uint32_t direction_entry(uint32_t i) {
    static constexpr uint32_t kDirs[16] = {0,     kFwd,         kBack,         kUp,          kDown,     kFwd | kUp,
                                           kFwd | kDown, kBack | kUp, kBack | kDown, kUp | kDown, kFwd | kBack,
                                           kFwd | kUp | kDown, kBack | kUp | kDown, kFwd | kBack | kUp, 0x3C0, 0};
    return kDirs[i % 16];
}

struct Record {
    uint32_t mask;
    uint32_t release;
    uint32_t hold;
    std::vector<uint32_t> sequences;
};

class MoveMatchTest : public FightTest {
protected:
    void SetUp() override {
        FightTest::SetUp();
        add_pad_fake();
        for (uint32_t i = 0; i < 80; ++i) w16(kDirectionCodeTable + 2 * i, direction_entry(i));
        w8(slot(0) + kObjHandler, kType);
        w8(slot(1) + kObjHandler, kOpponentType);
        w8(slot(0) + 36, 2);
        w8(slot(1) + 36, 0xFE);
        for (uint32_t c = 0; c < 4; ++c) w32(kMoveListTable + 16 * kType + 4 * c, kLists + 0x400 * c);
        w32(kMoveWindowTable + 4 * kType, kWindowArray);
        seq_cursor_ = kSequences;
        window_cursor_ = kWindowLists;
        // Both accept masks open, no window, not busy.
        w16(slot(0) + 80, 0x3F);
        w16(slot(0) + 82, 0x3F);
    }

    // The pad update of the input step: held, newly pressed and newly released halves.
    void add_pad_fake() {
        fakes_.add(callee::kPadButtonsUpdate, [](uint8_t* rdram, DedaraContext* ctx) {
            const int64_t pad = ctx->v0;
            const uint32_t held = static_cast<uint32_t>(ctx->a1) & 0xFFFFu;
            const uint32_t prev = dedara::lhu(rdram, pad);
            dedara::sh(rdram, pad, held);
            dedara::sh(rdram, pad + 2, held & ~prev);
            dedara::sh(rdram, pad + 8, prev & ~held);
        });
    }

    // A sequence of [code, b1, b2] elements and its terminator.
    uint32_t sequence(const std::vector<std::array<uint32_t, 3>>& elements, uint32_t m, uint32_t x = 0,
                      uint32_t t = 254) {
        const uint32_t at = seq_cursor_;
        for (const auto& e : elements)
            for (uint32_t b : e) w8(seq_cursor_++, b);
        w8(seq_cursor_++, t);
        w8(seq_cursor_++, m);
        w8(seq_cursor_++, x);
        return at;
    }
    // The list of column `column`, ended by an end record unless `end` is false.
    void list(const std::vector<Record>& records, uint32_t column = 0, bool end = true) {
        uint32_t at = kLists + 0x400 * column;
        for (const Record& r : records) {
            w8(at, r.mask);
            w8(at + 1, static_cast<uint32_t>(r.sequences.size()));
            w8(at + 2, r.release);
            w8(at + 3, r.hold);
            at += 4;
            for (uint32_t s : r.sequences) {
                w32(at, s);
                at += 4;
            }
        }
        if (end) w32(at, 0);
    }
    // Window list k: the bytes given, then its 0.
    void window_list(uint32_t k, const std::vector<uint32_t>& states) {
        w32(kWindowArray + 4 * k, window_cursor_);
        for (uint32_t s : states) w8(window_cursor_++, s);
        w8(window_cursor_++, 0);
    }

    // One fight frame of input per entry: player 1 holds these buttons.
    void frames(const std::vector<uint32_t>& held) {
        for (uint32_t h : held) {
            ctx_.a0 = static_cast<int32_t>(h);
            ctx_.a1 = 0;
            run(0x801AF240);
        }
    }
    void idle(uint32_t n) { frames(std::vector<uint32_t>(n, 0)); }

    // Runs the matcher for player 1 with this frame's button changes, as the move-match
    // step hands them over.
    int32_t match(uint32_t column = 0) {
        const uint32_t pressed = r16(kPadBits + 2) & 0x3F;
        const uint32_t released = r16(kPadBits + 8) & 0x3F;
        ctx_.a0 = static_cast<int32_t>(column);
        ctx_.v1 = pressed;
        ctx_.t9 = pressed != 0 ? 0 : released;
        ctx_.fp = static_cast<int32_t>(slot(0));
        ctx_.gp = 0;
        run(kMatch);
        return static_cast<int32_t>(ctx_.a2);
    }
    int32_t retry() {
        ctx_.fp = static_cast<int32_t>(slot(0));
        ctx_.gp = 0;
        w8(kMatchStateHint, r8(ext(0) + 148));
        w8(ext(0) + 155, r8(ext(0) + 153));
        ctx_.s7 = r8(slot(0) + 254);
        ctx_.s4 = r8(slot(0) + 171);
        ctx_.a2 = r8(slot(0) + 169);
        run(kRetry);
        return static_cast<int32_t>(ctx_.a2);
    }

    uint32_t seq_cursor_ = 0;
    uint32_t window_cursor_ = 0;
};

// --- The record walk -------------------------------------------------------------------------

TEST_F(MoveMatchTest, RecordTriggersAndTheEndRecord) {
    const uint32_t s_a = sequence({}, 40, 7);
    const uint32_t s_b = sequence({}, 41, 8);
    const uint32_t s_rel = sequence({}, 42, 9);
    // Mask 0 with sequences never fires and is skipped; a release record does not fire on a
    // press; the press record for B fires.
    list({{0, 0, 0, {s_a}}, {kB, 1, 0, {s_rel}}, {kA, 0, 0, {s_a}}, {kB, 0, 0, {s_b}}});
    frames({kB});
    EXPECT_EQ(match(), 41);
    EXPECT_EQ(static_cast<uint32_t>(ctx_.s4), 8u);
    EXPECT_EQ(r8(kMatchTriggerMask), kB);
    EXPECT_EQ(r8(ext(0) + 155), kB);
    // Releasing B fires the release record.
    frames({0});
    EXPECT_EQ(match(), 42);
    // C fires nothing: the walk reaches the end record; the trigger byte is cleared.
    w8(ext(0) + 155, 0x55);
    frames({kC});
    EXPECT_EQ(match(), -1);
    EXPECT_EQ(r8(ext(0) + 155), 0u);
}

TEST_F(MoveMatchTest, TerminatorOnlyMatchesAtOnceAndOperandsOf254Or255DoNotEndASequence) {
    // [press A within 255] [hold neutral b1=254? no: code 0 b1 0 b2 254] -> the 254/255 operands
    // sit in b1 and b2 and are stepped over by the terminator search.
    const uint32_t s = sequence({{0x81, 255, 255}, {0, 0, 254}}, 50, 3);
    list({{kA, 0, 0, {s}}});
    idle(3);
    frames({kA});
    EXPECT_EQ(match(), 50);
    EXPECT_EQ(r8(kMatchEndCode), 254u);
}

TEST_F(MoveMatchTest, MatchTriggerMaskNamesTheLastRecordThatFiredEvenWhenItsSequencesFail) {
    const uint32_t never = sequence({{0x81, 0, 255}}, 60);  // a press element with b1 = 0 never passes
    list({{kA, 0, 0, {never}}, {kB, 0, 0, {never, never}}});
    frames({kA | kB});
    EXPECT_EQ(match(), -1);
    EXPECT_EQ(r8(kMatchTriggerMask), kB);
    EXPECT_EQ(r8(ext(0) + 155), 0u);
}

TEST_F(MoveMatchTest, FirstMatchingSequenceEndsTheWalk) {
    const uint32_t fails = sequence({{0x82, 1, 255}}, 70);
    // The second sequence spends the gauge; the later record would spend it again.
    const uint32_t spends = sequence({{238, 1, 1}}, 71);
    const uint32_t later = sequence({{238, 1, 1}}, 72);
    list({{kA, 0, 0, {fails, spends}}, {kA, 0, 0, {later}}});
    w8(ext(0) + 18, 5);
    frames({kA});
    EXPECT_EQ(match(), 71);
    EXPECT_EQ(r8(ext(0) + 18), 4u);
    EXPECT_EQ(r8(ext(0) + 129), 5u);  // the copy taken at entry
}

TEST_F(MoveMatchTest, ReleaseHoldFramesTestTheFramesBeforeTheCurrentOne) {
    const uint32_t s = sequence({}, 80);
    struct Row {
        std::vector<uint32_t> script;
        int32_t want;
        uint32_t trigger;
        uint32_t hold = 3;  // both buttons held in each of the `hold` frames before
    };
    const std::vector<Row> rows = {
        {{kA | kB, kA | kB, kA | kB, kA}, 80, kB | 0x80},  // B released; A still held now does not matter
        {{kA, kA | kB, kA | kB, kA}, -1, 0},              // B only in two of the frames
        {{kA | kB, kA | kB, kA | kB, 0}, 80, kA | kB | 0x80},
        {{kB, 0}, 80, kB, 0},                             // no hold frames: nothing tested, no 0x80
        {{kB, 0}, -1, 0, 1},                              // one frame before: A missing
        {{kA | kB, kA}, 80, kB | 0x80, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.hold);
        list({{kA | kB, 1, row.hold, {s}}});
        idle(4);
        frames(row.script);
        EXPECT_EQ(match(), row.want);
        EXPECT_EQ(r8(ext(0) + 155), row.trigger);
    }
}

// --- Elements --------------------------------------------------------------------------------

TEST_F(MoveMatchTest, PressAndHoldElements) {
    struct Row {
        const char* what;
        std::vector<std::array<uint32_t, 3>> elements;
        std::vector<uint32_t> script;  // the last frame presses A or C
        bool matches;
    };
    // Element codes: 0x81 = A at least; 4 = down exactly (facing +2); 64 + 2 = only B.
    const std::vector<Row> rows = {
        {"press window b1 = 0 never passes", {{0x82, 0, 255}}, {kB, kA}, false},
        {"press found one frame back", {{0x82, 2, 255}}, {kB, kA}, true},
        {"press two frames back needs b1 3", {{0x82, 2, 255}}, {kB, 0, kA}, false},
        {"press two frames back, b1 3", {{0x82, 3, 255}}, {kB, 0, kA}, true},
        {"press of one button of two (0x83: A or B)", {{0x83, 2, 255}}, {kB, kC}, true},
        {"hold b1 0 always passes", {{4, 0, 1}}, {0, kA}, true},
        {"hold b2 0 examines one frame", {{4, 1, 0}}, {kDown, kDown, kDown | kA}, false},
        {"hold b2 0 with b1 0 passes on that frame", {{4, 0, 0}}, {kDown | kA}, true},
        {"hold b2 = b1: run at its limit fails", {{4, 2, 2}}, {kDown, kDown, kDown | kA}, false},
        {"hold b2 > b1: run at its limit passes", {{4, 2, 3}}, {kDown, kDown, kDown | kA}, true},
        {"hold run broken after b1 frames passes", {{4, 2, 9}}, {0, kDown, kDown | kA}, true},
        {"hold run broken too early fails", {{4, 2, 9}}, {0, 0, kDown | kA}, false},
        {"exact direction with another one held fails", {{4, 1, 9}}, {kDown | kFwd, kDown | kFwd | kA}, false},
        {"at-least direction with another one held", {{14, 1, 9}}, {kDown | kFwd, kDown | kFwd | kA}, true},
        // Code 10 is the last exact code (entry 10: forward and back); 11 is the first at-least
        // code (entry 1: forward).
        {"code 10 exact: its pattern alone", {{10, 1, 9}}, {kFwd | kBack, kFwd | kBack | kA}, true},
        {"code 10 exact: another direction held fails", {{10, 1, 9}}, {kFwd | kBack | kUp, kFwd | kBack | kUp | kA},
         false},
        {"code 11 at least: forward with up held", {{11, 1, 9}}, {kFwd | kUp, kFwd | kUp | kA}, true},
        {"code 11 at least: forward missing fails", {{11, 1, 9}}, {kUp, kUp | kA}, false},
        {"code 63, the last direction code (entry 53)", {{63, 1, 9}}, {kFwd | kUp | kDown, kFwd | kUp | kDown | kA},
         true},
        {"code 128 at least no button fits any frame", {{128, 1, 9}}, {kA, kA | kC}, true},
        {"exact buttons 64+1 with B held fails", {{65, 1, 2}}, {kA | kB, kA | kB | kC}, false},
        {"at-least buttons 128+1 with B held", {{129, 1, 2}}, {kA | kB, kA | kB | kC}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        seq_cursor_ = kSequences;
        list({{kA | kC, 0, 0, {sequence(row.elements, 90)}}});
        idle(8);
        frames(row.script);
        EXPECT_EQ(match(), row.matches ? 90 : -1);
    }
}

TEST_F(MoveMatchTest, PressConsumesFramesUpToTheMatchAndHoldLeavesTheBreakingFrame) {
    // Sequence: B pressed, then A pressed (last element first): the A press consumes the
    // current frame, so B must be pressed before it.
    list({{kA, 0, 0, {sequence({{0x82, 4, 255}, {0x81, 4, 255}}, 91)}}});
    idle(4);
    frames({kA | kB});  // both in one frame: B's press is consumed with A's
    EXPECT_EQ(match(), -1);
    idle(4);
    frames({kB, kB | kA});
    EXPECT_EQ(match(), 91);
    // A down run, then up before it: the up frame that breaks the down run is left for the up
    // element, which needs two frames examined.
    seq_cursor_ = kSequences;
    list({{kA, 0, 0, {sequence({{3, 1, 9}, {4, 1, 9}}, 92)}}});
    idle(4);
    frames({0, kUp, kDown, kDown | kA});
    EXPECT_EQ(match(), 92);
}

TEST_F(MoveMatchTest, FacingChoosesTheDirectionView) {
    // Exact code 1 and at-least code 11 read entry 1 for facing +2 and entry 11 (entry 1 of the
    // second view) for -2.
    w16(kDirectionCodeTable + 2, kFwd);
    w16(kDirectionCodeTable + 22, kBack);
    for (int facing : {2, -2}) {
        w8(slot(0) + 36, static_cast<uint32_t>(facing));
        for (uint32_t code : {1u, 11u}) {
            seq_cursor_ = kSequences;
            list({{kA, 0, 0, {sequence({{code, 1, 255}}, 93)}}});
            for (uint32_t pressed : {kFwd, kBack}) {
                idle(2);
                frames({pressed | kA});
                const bool want = pressed == (facing > 0 ? kFwd : kBack);
                EXPECT_EQ(match(), want ? 93 : -1) << "facing " << facing << " code " << code << " press " << pressed;
            }
        }
    }
}

TEST_F(MoveMatchTest, HistoryOffsetsWrapAtTheRingsEnd) {
    list({{kA, 0, 0, {sequence({{0x82, 3, 255}, {0x81, 1, 255}}, 94)}}});
    // Bring the index to 4: the current frame is entry 0, B was pressed in entry 255.
    idle(255);
    frames({kB, kB | kA});
    ASSERT_EQ(r32(kInputHistoryIndex), 4u);
    EXPECT_EQ(match(), 94);
}

TEST_F(MoveMatchTest, BrokenScriptsFailOrEndTheWalk) {
    // Codes 249-253 fail their sequence; the next sequence is tried.
    const uint32_t undefined = sequence({{249, 0, 0}}, 95);
    const uint32_t plain = sequence({}, 96);
    list({{kA, 0, 0, {undefined, plain}}});
    frames({kA});
    EXPECT_EQ(match(), 96);
    // A record that fires with count 0 ends the walk as the end record does.
    w8(kLists, kA);
    w8(kLists + 1, 0);
    idle(1);
    frames({kA});
    EXPECT_EQ(match(), -1);
}

using MoveMatchDeathTest = MoveMatchTest;

// The first undefined code of the process is noted on standard error (the child starts the
// program afresh, so the note has not been given yet).
TEST_F(MoveMatchDeathTest, AnUndefinedCodeIsNotedOnStandardError) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto walk = [this] {
        list({{kA, 0, 0, {sequence({{249, 0, 0}}, 95), sequence({}, 96)}}});
        frames({kA});
        const bool next_sequence = match() == 96;
        std::fflush(stderr);
        std::_Exit(next_sequence ? 0 : 1);
    };
    EXPECT_EXIT(walk(), testing::ExitedWithCode(0),
                "\\[bmk\\] move scripts: element codes 249-253 are not defined; such a sequence fails");
}

TEST_F(MoveMatchDeathTest, AListWithoutEndRecordEndsWithAMessage) {
    // Records of mask 0 and count 1 all the way.
    for (uint32_t i = 0; i < 0x9000; i += 8) {
        w32(kLists + i, 0x00010000u);
        w32(kLists + i + 4, kSequences);
    }
    frames({kA});
    EXPECT_DEATH(match(), "move list of handler 5 at 80200000 has no end record within 4096 records");
}

TEST_F(MoveMatchDeathTest, ASequenceWithoutTerminatorEndsWithAMessage) {
    list({{kA, 0, 0, {kSequences}}});
    for (uint32_t i = 0; i < 3 * 5000; ++i) w8(kSequences + i, 0);
    frames({kA});
    EXPECT_DEATH(match(), "move sequence at 80201000 \\(handler 5, move list at 80200000\\) has no terminator");
}

TEST_F(MoveMatchDeathTest, AWindowListWithoutZeroAndAStrayAddressEndWithAMessage) {
    list({{kA, 0, 0, {sequence({}, 97)}}});
    w8(slot(0) + 168, 3);
    w32(kWindowArray + 12, kWindowLists);
    for (uint32_t i = 0; i < 5000; ++i) w8(kWindowLists + i, 1);
    frames({kA});
    EXPECT_DEATH(match(), "move window list 3 of handler 5 at 80202000 has no 0 byte");
    w32(kWindowArray + 12, 0x00400000u);  // page unmapped
    EXPECT_DEATH(match(), "move window list address 00400000 of handler 5 .* lies outside game RAM");
    // Just below game RAM and just past its end (the mod areas end at 0x81000000).
    w32(kWindowArray + 12, 0x7FFFFFFFu);
    EXPECT_DEATH(match(), "move window list address 7FFFFFFF of handler 5 .* lies outside game RAM");
    w32(kWindowArray + 12, 0x81000000u);
    EXPECT_DEATH(match(), "move window list address 81000000 of handler 5 .* lies outside game RAM");
}

// --- Start arbitration -----------------------------------------------------------------------

TEST_F(MoveMatchTest, StartThroughOpenMaskWithoutWindow) {
    list({{kA, 0, 0, {sequence({{248, 3, 0}}, 0, 12)}}});  // 248 with b1 = 3 leaves the hint 9
    w8(slot(0) + 255, 0xA7);
    frames({kA});
    EXPECT_EQ(match(), 0);  // M = 0 starts when no window is open
    EXPECT_EQ(static_cast<uint32_t>(ctx_.s4), 12u);
    EXPECT_EQ(r8(ext(0) + 148), 9u);
    EXPECT_EQ(r8(slot(0) + 255), 0xA0u);
    EXPECT_EQ(r8(ext(0) + 155), kA);
}

TEST_F(MoveMatchTest, WindowListsAllowOrDenyAndNeverStartStateZero) {
    window_list(2, {30, 31});
    struct Row {
        uint32_t window;
        uint32_t m;
        int32_t want;
    };
    const std::vector<Row> rows = {
        {2, 31, 31}, {2, 32, -1}, {2, 0, -1},               // allow list
        {0x82, 31, -1}, {0x82, 32, 32}, {0x82, 0, -1},      // deny list
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.window * 1000 + row.m);
        seq_cursor_ = kSequences;
        list({{kA, 0, 0, {sequence({}, row.m)}}});
        w8(slot(0) + 168, row.window);
        w8(slot(0) + 169, 77);
        idle(1);
        frames({kA});
        EXPECT_EQ(match(), row.want);
        // A refusal drops the pending move; a start leaves it.
        EXPECT_EQ(r8(slot(0) + 169), row.want < 0 ? 0u : 77u);
        EXPECT_EQ(r8(ext(0) + 155), row.want < 0 ? 0u : kA);
    }
}

TEST_F(MoveMatchTest, WindowClosesForK14And8To10AndForPressesAtCount3) {
    for (uint32_t k = 0; k < 16; ++k) window_list(k, {50});
    struct Row {
        uint32_t window;
        uint32_t count;
        uint32_t release;
        bool closes;
    };
    const std::vector<Row> rows = {
        {14, 0, 0, true}, {8, 0, 1, true}, {9, 0, 0, true}, {10, 0, 0, true}, {0x80 | 14, 0, 0, true},
        {7, 0, 0, false}, {11, 0, 0, false}, {7, 3, 0, true}, {7, 3, 1, false}, {7, 2, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.window * 100 + row.count * 10 + row.release);
        seq_cursor_ = kSequences;
        list({{kA, row.release, 0, {sequence({}, 50)}}});
        w8(slot(0) + 168, row.window);
        w8(slot(0) + 141, row.count);
        w16(slot(0) + 80, 0x3F);
        w16(slot(0) + 82, 0x3F);
        w16(ext(0) + 44, 0x1234);
        idle(2);
        frames(row.release ? std::vector<uint32_t>{kA, 0} : std::vector<uint32_t>{kA});
        // The scan still uses the window as read: an allow list admits 50, a deny list refuses it.
        EXPECT_EQ(match(), row.window & 0x80 ? -1 : 50);
        EXPECT_EQ(r8(slot(0) + 168), row.closes ? 0u : row.window);
        EXPECT_EQ(r32(slot(0) + 80), row.closes ? 0u : 0x003F003Fu);
        EXPECT_EQ(r16(ext(0) + 44), row.closes ? 0u : 0x1234u);
    }
}

TEST_F(MoveMatchTest, BusyPendLatchAndTheGaugeGivenBack) {
    // Busy with no matching +74: the move pends without the hint.
    list({{kA, 0, 0, {sequence({{243, 9, 1}, {248, 3, 0}}, 60, 4)}}});
    w16(ext(0) + 14, 1);
    w8(ext(0) + 148, 0xEE);
    frames({kA});
    EXPECT_EQ(match(), -1);
    EXPECT_EQ(r8(slot(0) + 169), 60u);
    EXPECT_EQ(r8(slot(0) + 171), 4u);
    EXPECT_EQ(r8(ext(0) + 153), kA);
    EXPECT_EQ(r8(ext(0) + 31), 9u);
    EXPECT_EQ(r8(ext(0) + 148), 0xEEu);
    EXPECT_EQ(r8(ext(0) + 155), 0u);
    // Busy, but +74 equals the open window: the move goes on through the window.
    window_list(5, {60});
    w8(slot(0) + 168, 5);
    w8(ext(0) + 74, 5);
    idle(1);
    frames({kA});
    EXPECT_EQ(match(), 60);
    w16(ext(0) + 14, 0);
    w8(slot(0) + 168, 0);
    // A latch sequence sets the latch; busy, it pends as 255 instead.
    seq_cursor_ = kSequences;
    list({{kA, 0, 0, {sequence({}, kLatchOnly)}}});
    idle(1);
    frames({kA});
    EXPECT_EQ(match(), -1);
    EXPECT_EQ(r8(ext(0) + 32), 1u);
    w16(ext(0) + 14, 1);
    idle(1);
    frames({kA});
    EXPECT_EQ(match(), -1);
    EXPECT_EQ(r8(slot(0) + 169), 255u);
    // With an action code the busy pend is skipped but the busy test after a mask miss holds.
    w16(ext(0) + 14, 1);
    w8(slot(0) + 169, 0);
    w16(slot(0) + 80, 0);
    w8(ext(0) + 57, 3);  // link countdown
    w8(ext(0) + 56, 7);  // link value
    seq_cursor_ = kSequences;
    list({{kA, 0, 0, {sequence({{245, 7, 66}}, 61)}}});
    idle(1);
    frames({kA});
    EXPECT_EQ(match(), -1);
    EXPECT_EQ(r8(0x801DA0B7), 66u);
    EXPECT_EQ(r8(slot(0) + 169), 0u);
}

TEST_F(MoveMatchTest, AMaskMissGivesTheGaugeBackOnlyForT255) {
    for (uint32_t t : {255u, 254u}) {
        SCOPED_TRACE(t);
        seq_cursor_ = kSequences;
        list({{kA, 0, 0, {sequence({{238, 2, 3}}, 62, 1, t)}}});
        w16(slot(0) + 80, 0);  // mask misses
        w8(slot(0) + 169, 0);
        w8(ext(0) + 18, 10);
        idle(1);
        frames({kA});
        EXPECT_EQ(match(), -1);
        EXPECT_EQ(r8(ext(0) + 18), t == 255 ? 10u : 7u);
        // T = 254 with no window pends the move with the hint.
        EXPECT_EQ(r8(slot(0) + 169), t == 255 ? 0u : 62u);
    }
}

TEST_F(MoveMatchTest, APendingMoveOfState0LooksLikeNone) {
    // A mask miss pends the move with its X and hint, but state 0 in +169 reads as nothing
    // pending, so the control step never retries it.
    list({{kA, 0, 0, {sequence({{248, 3, 0}}, 0, 6)}}});
    w16(slot(0) + 80, 0);
    w8(slot(0) + 169, 44);
    frames({kA});
    EXPECT_EQ(match(), -1);
    EXPECT_EQ(r8(slot(0) + 169), 0u);
    EXPECT_EQ(r8(slot(0) + 171), 6u);
    EXPECT_EQ(r8(ext(0) + 148), 9u);
    EXPECT_EQ(r8(ext(0) + 155), 0u);
}

TEST_F(MoveMatchTest, RetryOfAPendingMove) {
    // Stored by a mask miss, the move starts on a retry once a window that admits it opens.
    list({{kA, 0, 0, {sequence({{248, 3, 0}}, 63, 5)}}});
    w16(slot(0) + 80, 0);
    frames({kA});
    EXPECT_EQ(match(), -1);
    ASSERT_EQ(r8(slot(0) + 169), 63u);
    EXPECT_EQ(r8(ext(0) + 148), 9u);
    // No window yet: the retry stores it again.
    EXPECT_EQ(retry(), -1);
    EXPECT_EQ(r8(slot(0) + 169), 63u);
    // Busy: the retry leaves it pending.
    window_list(1, {63});
    w8(slot(0) + 168, 1);
    w16(ext(0) + 14, 1);
    EXPECT_EQ(retry(), -1);
    EXPECT_EQ(r8(slot(0) + 169), 63u);
    w16(ext(0) + 14, 0);
    EXPECT_EQ(retry(), 63);
    EXPECT_EQ(static_cast<uint32_t>(ctx_.s4), 5u);
    EXPECT_EQ(r8(ext(0) + 148), 9u);
}

// --- Condition handlers ----------------------------------------------------------------------

class MoveConditionTest : public MoveMatchTest {
protected:
    void SetUp() override {
        MoveMatchTest::SetUp();
        for (uint32_t a : {kNext, kVerdict, kFail}) fakes_.add(a);
    }
    enum Exit { kHolds, kFails };
    // Runs the handler of `code` for element [code, b1, b2] as the element loop enters it,
    // with every other register set to a marker; checks the registers the handler may not
    // change; returns whether the element holds.
    Exit run_condition(uint32_t code, uint32_t b1, uint32_t b2, uint32_t gp = 0) {
        const uint32_t element = 0x80203000u;
        w8(element, code);
        w8(element + 1, b1);
        w8(element + 2, b2);
        for (int r = 1; r < 32; ++r) ctx_.gpr[r] = static_cast<int64_t>(0x5A5A0000 + 0x101 * r);
        ctx_.fp = static_cast<int32_t>(slot(gp));
        ctx_.gp = gp;
        ctx_.t2 = static_cast<int32_t>(element + 3);
        ctx_.t3 = static_cast<int32_t>(element);
        ctx_.t5 = b1;
        ctx_.a0 = static_cast<int32_t>(kInputHistory + 1024 * gp);
        ctx_.t1 = static_cast<int32_t>(r32(kInputHistoryIndex) - 4);
        ctx_.s0 = static_cast<int32_t>(r8s(slot(gp) + 36) > 0 ? kDirectionCodeTable : kDirectionCodeTable + 20);
        ctx_.a2 = 123;
        ctx_.t4 = static_cast<int32_t>(kMoveOpcodeTable);
        ctx_.a3 = static_cast<int32_t>(kMoveOpcodeTable + 4 * (code - 224));
        ctx_.at = 0;
        const DedaraContext before = ctx_;
        fakes_.clear_calls();
        run(r32(kMoveOpcodeTable + 4 * (code - 224)));
        const auto calls = fakes_.calls();
        EXPECT_EQ(calls.size(), 1u);
        if (calls.size() != 1) return kFails;
        const DedaraContext& at = calls[0].regs;
        for (int r = 1; r < 32; ++r) {
            const bool free_reg = r == 1 || r == 8 || r == 12 || r == 13 || r == 14 || r == 7 ||  // at t0 t4 t5 t6 a3
                                  (r == 9 && code == 225) || (r == 10 && (code == 227 || code == 230 || code == 245)) ||
                                  (r == 6 && code == 244) || r == 31;
            if (!free_reg) {
                EXPECT_EQ(at.gpr[r], before.gpr[r]) << "code " << code << " changed r" << r;
            }
        }
        last_t1_ = static_cast<uint32_t>(at.t1);
        last_a2_ = static_cast<int32_t>(at.a2);
        if (calls[0].vram == kFail) return kFails;
        if (calls[0].vram == kNext) {
            EXPECT_EQ(static_cast<uint32_t>(at.t2), element);
            return kHolds;
        }
        EXPECT_EQ(static_cast<uint32_t>(at.t2), element + 3);
        return static_cast<int32_t>(at.t5) < 0 ? kHolds : kFails;
    }
    uint32_t last_t1_ = 0;
    int32_t last_a2_ = 0;
};

TEST_F(MoveMatchTest, OpcodeTableNamesTheHandlersDispatchedBySwitch) {
    // The game's table words, checked against the registered handlers.
    static constexpr uint32_t kEntries[25] = {
        0x801BBDD4, 0x801BBE84, 0x801BBF08, 0x801BC1F8, 0x801BC220, 0x801BBF00, 0x801BC1F0, 0x801BC244, 0x801BBF98,
        0x801BC04C, 0x801BBE40, 0x801BC268, 0x801BC288, 0x801BC2D0, 0x801BC2E4, 0x801BC318, 0x801BC344, 0x801BC368,
        0x801BC394, 0x801BC3B0, 0x801BC3CC, 0x801BC400, 0x801BBEF8, 0x801BC434, 0x801BC440};
    for (uint32_t i = 0; i < 25; ++i) {
        w32(kMoveOpcodeTable + 4 * i, kEntries[i]);
        EXPECT_NE(dedara::get_function(kEntries[i]), nullptr);
    }
    // Through the element loop: a sequence of one condition reaches that handler.
    fakes_.reset();
    for (uint32_t i = 0; i < 25; ++i) {
        add_pad_fake();
        fakes_.add(kEntries[i]);
        seq_cursor_ = kSequences;
        list({{kA, 0, 0, {sequence({{224 + i, 0, 0}}, 1)}}});
        idle(1);
        frames({kA});
        match();
        const auto calls = fakes_.calls_to(kEntries[i]);
        ASSERT_EQ(calls.size(), 1u) << 224 + i;
        EXPECT_EQ(static_cast<uint32_t>(calls[0].regs.a3), kMoveOpcodeTable + 4 * i);
        fakes_.reset();
    }
}

class MoveConditionRows : public MoveConditionTest {
protected:
    void SetUp() override {
        MoveConditionTest::SetUp();
        static constexpr uint32_t kEntries[25] = {
            0x801BBDD4, 0x801BBE84, 0x801BBF08, 0x801BC1F8, 0x801BC220, 0x801BBF00, 0x801BC1F0, 0x801BC244,
            0x801BBF98, 0x801BC04C, 0x801BBE40, 0x801BC268, 0x801BC288, 0x801BC2D0, 0x801BC2E4, 0x801BC318,
            0x801BC344, 0x801BC368, 0x801BC394, 0x801BC3B0, 0x801BC3CC, 0x801BC400, 0x801BBEF8, 0x801BC434,
            0x801BC440};
        for (uint32_t i = 0; i < 25; ++i) w32(kMoveOpcodeTable + 4 * i, kEntries[i]);
        w8(kHandlerWidthTable + kOpponentType, 4);
    }
    bool holds(uint32_t code, uint32_t b1, uint32_t b2, uint32_t gp = 0) {
        return run_condition(code, b1, b2, gp) == kHolds;
    }
};

TEST_F(MoveConditionRows, DistanceConditions) {
    // gap = (distance >> 8) - width 4.
    struct Row {
        int32_t distance;
        uint32_t code, b1, b2;
        bool want;
    };
    const std::vector<Row> rows = {
        {3 * 256, 224, 0, 0, true},    {4 * 256, 224, 0, 0, false},  // b1 0: gap negative only
        {13 * 256, 224, 10, 0, true},  {14 * 256, 224, 10, 0, false},
        {260 * 256, 234, 255, 0, true}, {259 * 256, 234, 255, 0, false},
    };
    for (const Row& r : rows) {
        w32(kPairDistance, static_cast<uint32_t>(r.distance));
        EXPECT_EQ(holds(r.code, r.b1, r.b2), r.want) << r.code << " at " << r.distance;
    }
    // 224 with b2 = 1 against handler 11 fails at any distance; with b2 = 2 only the gap counts.
    w32(kPairDistance, 0);
    w8(slot(1) + kObjHandler, 11);
    w8(kHandlerWidthTable + 11, 4);
    EXPECT_FALSE(holds(224, 10, 1));
    EXPECT_TRUE(holds(224, 10, 2));
    w8(slot(1) + kObjHandler, kOpponentType);
    w8(ext(1) + 98, 3);
    EXPECT_FALSE(holds(224, 10, 1));
    EXPECT_TRUE(holds(224, 10, 0));
}

TEST_F(MoveConditionRows, HeldRecentlyLooksBackAndLeavesThePosition) {
    idle(4);
    frames({kDown, kA, kA | kB});
    const uint32_t current = (r32(kInputHistoryIndex) - 4) & 0x3FC;
    EXPECT_FALSE(holds(225, 0, 4));           // b1 0 never holds
    EXPECT_FALSE(holds(225, 2, 4));           // down three frames back
    EXPECT_TRUE(holds(225, 3, 4));
    EXPECT_EQ(last_t1_, (current - 8) & 0x3FC);  // left on the matching frame
    EXPECT_TRUE(holds(225, 1, 0x80 | kA | kB)); // exactly A and B held, now
    EXPECT_FALSE(holds(225, 1, 0x80 | kA));     // exactly A: B is held too
    EXPECT_TRUE(holds(225, 2, 0x80 | kA));      // one frame back only A
}

TEST_F(MoveConditionRows, CountValueConditions) {
    // 246 / 229 compare b1 with own +243 / +187.
    w8(slot(0) + 243, 5);
    EXPECT_TRUE(holds(246, 0, 0));
    EXPECT_TRUE(holds(246, 5, 0));
    EXPECT_FALSE(holds(246, 6, 0));
    w8(slot(0) + 187, 255);
    EXPECT_TRUE(holds(229, 255, 0));
    w8(slot(0) + 187, 254);
    EXPECT_FALSE(holds(229, 255, 0));
    // 226: mode +220 and b2 gates, then own +141 (+185 when closer than 0x7000) when the
    // opponent's bit 0x10 of +44 is set.
    w8(slot(0) + 141, 2);
    w8(slot(0) + 185, 3);
    w8(slot(1) + 44, 0x10);
    w32(kPairDistance, 0x6FFF);
    EXPECT_TRUE(holds(226, 5, 0));
    w32(kPairDistance, 0x7000);
    EXPECT_FALSE(holds(226, 5, 0));
    EXPECT_TRUE(holds(226, 2, 0));
    w8(slot(0) + 220, 3);
    EXPECT_FALSE(holds(226, 0, 1));
    w8(slot(0) + 220, 2);
    EXPECT_FALSE(holds(226, 0, 2));
    EXPECT_TRUE(holds(226, 0, 0));
    w8(slot(0) + 220, 1);
    EXPECT_FALSE(holds(226, 0, 0));
    EXPECT_TRUE(holds(226, 0, 1));
    w8(slot(0) + 220, 0);
    w8(slot(1) + 44, 0);
    EXPECT_TRUE(holds(226, 0, 0));
    EXPECT_FALSE(holds(226, 1, 0));
}

TEST_F(MoveConditionRows, OpponentCountCondition232) {
    const auto ready = [&] {
        w8(slot(0) + 44, 0x10);
        w16(ext(0) + 168, 1);
        w32(slot(0) + 152, 0x2FFF);
        w8(slot(1) + 141, 2);
        w8(slot(1) + 185, 4);
        w8(slot(0) + 196, 1);
        w32(kPairDistance, 0x57FF);
        w8(0x801D889E, 0);
        w8(0x801D9790, 0);
    };
    ready();
    EXPECT_TRUE(holds(232, 6, 0));  // 2 + 4
    EXPECT_FALSE(holds(232, 7, 0));
    w8(0x801D889E, 1);
    EXPECT_FALSE(holds(232, 3, 0));  // +185 not added
    EXPECT_TRUE(holds(232, 2, 0));
    struct Gate {
        uint32_t addr, width, value;
    };
    for (const Gate& g : std::vector<Gate>{{slot(0) + 44, 1, 0}, {0x801D9790, 1, 1}, {ext(0) + 168, 2, 0},
                                            {slot(0) + 152, 4, 0x3000}, {slot(1) + 141, 1, 0},
                                            {kPairDistance, 4, 0x5800}}) {
        ready();
        if (g.width == 1) w8(g.addr, g.value);
        if (g.width == 2) w16(g.addr, g.value);
        if (g.width == 4) w32(g.addr, g.value);
        EXPECT_FALSE(holds(232, 0, 0)) << std::hex << g.addr;
    }
    // A count of 1 needs own +196 clear and adds the byte of the mapped page 0 (0 unmapped).
    ready();
    w8(slot(1) + 141, 1);
    EXPECT_FALSE(holds(232, 0, 0));
    w8(slot(0) + 196, 0);
    const int32_t saved = dedara::tlb_page_table.slot[0];
    dedara::tlb_page_table.slot[0] = -1;
    EXPECT_TRUE(holds(232, 1, 0));
    EXPECT_FALSE(holds(232, 2, 0));
    dedara::tlb_page_table.slot[0] = 0x00400000;
    w8(0x80400000u + kPageZeroCountByte, 5);
    EXPECT_TRUE(holds(232, 6, 0));
    EXPECT_FALSE(holds(232, 7, 0));
    dedara::tlb_page_table.slot[0] = saved;
}

TEST_F(MoveConditionRows, OpponentWeak233) {
    // Plain rule: only F and H < 6145.
    w8(0x801D922A, 1);
    w32(kPairDistance, 0x7FFFFFFF);
    w8(slot(1) + 143, 1);
    w16(slot(1) + 84, 6144);
    EXPECT_TRUE(holds(233, 1, 0));
    w16(slot(1) + 84, 6145);
    EXPECT_FALSE(holds(233, 1, 0));
    w8(slot(1) + 143, 0);
    w16(slot(1) + 84, 0);
    EXPECT_FALSE(holds(233, 1, 0));
    w8(0x801D922A, 0);
    // Gated rule with b2: F = 0 and H < 257.
    w16(slot(1) + 84, 256);
    EXPECT_TRUE(holds(233, 0, 1));
    w16(slot(1) + 84, 257);
    EXPECT_FALSE(holds(233, 0, 1));
    w16(0x801D9790, 0x0001);  // the halfword: its second byte counts too
    w16(slot(1) + 84, 0);
    EXPECT_FALSE(holds(233, 0, 1));
    w16(0x801D9790, 0);
    // Gated rule without b2.
    w8(slot(1) + 143, 1);
    w16(slot(1) + 84, 100);
    EXPECT_TRUE(holds(233, 0, 0));
    w32(slot(1) + 152, 1024);
    EXPECT_FALSE(holds(233, 0, 0));
    w32(slot(1) + 152, 1023);
    w16(0x801D9792, 1);
    EXPECT_FALSE(holds(233, 0, 0));
    w16(0x801D9792, 0);
    // H = 0: own count 3 and distance below 0x4C00.
    w16(slot(1) + 84, 0);
    w8(slot(0) + 141, 2);
    w32(kPairDistance, 0x4BFF);
    EXPECT_FALSE(holds(233, 0, 0));
    w8(slot(0) + 141, 3);
    EXPECT_TRUE(holds(233, 0, 0));
    w32(kPairDistance, 0x4C00);
    EXPECT_FALSE(holds(233, 0, 0));
    // Loose rule: F alone.
    w32(kPairDistance, 0);
    w16(slot(1) + 84, 0x7000);
    w8(0x801DA09F, 1);
    EXPECT_TRUE(holds(233, 0, 0));
    w8(slot(1) + 143, 0);
    EXPECT_FALSE(holds(233, 0, 0));
}

TEST_F(MoveConditionRows, ShortConditions) {
    // 230/227: the byte must be non-zero and equal b1 or b2.
    w8(slot(0) + 30, 0);
    EXPECT_FALSE(holds(230, 0, 0));
    w8(slot(0) + 30, 7);
    EXPECT_TRUE(holds(230, 1, 7));
    EXPECT_FALSE(holds(230, 1, 2));
    w8(slot(0) + 29, 9);
    EXPECT_TRUE(holds(227, 9, 0));
    // 228.
    w8(slot(1) + 44, 1);
    EXPECT_TRUE(holds(228, 0, 0));
    w8(slot(1) + 44, 0xFE);
    EXPECT_FALSE(holds(228, 0, 0));
    // 231 / 235 at b1 = 0.
    for (int32_t h : {0, 255, 256, 1}) {
        w32(slot(1) + 152, static_cast<uint32_t>(h));
        EXPECT_EQ(holds(231, 0, 0), h < 256) << h;
        EXPECT_EQ(holds(235, 0, 0), h > 0) << h;
    }
    // 237.
    w8(ext(0) + 5, 4);
    EXPECT_TRUE(holds(237, 99, 0));
    EXPECT_TRUE(holds(237, 0, 4));
    EXPECT_FALSE(holds(237, 0, 5));
    // 238: not enough leaves the gauge; a larger cost stops at 0.
    w8(ext(0) + 18, 3);
    EXPECT_FALSE(holds(238, 4, 1));
    EXPECT_EQ(r8(ext(0) + 18), 3u);
    EXPECT_TRUE(holds(238, 3, 200));
    EXPECT_EQ(r8(ext(0) + 18), 0u);
    // 239.
    w8(slot(0) + 145, 1);
    w8(slot(0) + 228, 1);
    EXPECT_TRUE(holds(239, 0, 0));
    w8(ext(0) + 32, 1);
    EXPECT_FALSE(holds(239, 0, 0));
    // 240 at 7808 / 7807, and blocked by player_ext +33.
    w16(slot(0) + 84, 7808);
    EXPECT_TRUE(holds(240, 0, 0));
    w16(slot(0) + 84, 7807);
    EXPECT_FALSE(holds(240, 0, 0));
    w16(slot(0) + 84, 0x7800);
    w8(ext(0) + 33, 1);
    EXPECT_FALSE(holds(240, 0, 0));
    // 241.
    w8(ext(0) + 35, 6);
    EXPECT_TRUE(holds(241, 1, 6));
    EXPECT_FALSE(holds(241, 1, 2));
    // 242 expects 0x81 for slot 0 and 0x80 for slot 1.
    w8(0x801D9234, 0x81);
    EXPECT_TRUE(holds(242, 0, 0, 0));
    EXPECT_FALSE(holds(242, 0, 0, 1));
    w8(0x801D9234, 0x80);
    EXPECT_TRUE(holds(242, 0, 0, 1));
    // 247.
    w16(ext(0) + 116, 0x100);
    EXPECT_TRUE(holds(247, 0, 0));
    w16(ext(0) + 116, 0);
    EXPECT_FALSE(holds(247, 0, 0));
    // 236: an owned live object in slots 2-31 fails; in slot 32 it is not seen.
    EXPECT_TRUE(holds(236, 0, 0));
    w8(slot(32), 18);
    w8(slot(32) + 180, 1);
    EXPECT_TRUE(holds(236, 0, 0));
    w8(slot(31), 18);
    w8(slot(31) + 180, 1);
    w8(slot(31) + 84, 1);
    EXPECT_TRUE(holds(236, 0, 0));   // owned by the other fighter
    EXPECT_FALSE(holds(236, 0, 0, 1));
}

TEST_F(MoveConditionRows, ResultWritingConditions) {
    // 243 always holds: alt_param_byte = b2, match_move_param = b1.
    EXPECT_TRUE(holds(243, 12, 34));
    EXPECT_EQ(r8(kAltParamByte), 34u);
    EXPECT_EQ(r8(kMatchMoveParam), 12u);
    // 244 at 97 changes nothing, at 98 takes a2 = b2 and match_move_param = alt_param_byte.
    w8(kMatchMoveParam, 0);
    w8(slot(1) + 147, 90);
    EXPECT_TRUE(holds(244, 7, 55));
    EXPECT_EQ(last_a2_, 123);
    EXPECT_EQ(r8(kMatchMoveParam), 0u);
    EXPECT_TRUE(holds(244, 8, 55));
    EXPECT_EQ(last_a2_, 55);
    EXPECT_EQ(r8(kMatchMoveParam), 34u);
    // 245: +57 and +56 non-zero, +56 = b1.
    w8(ext(0) + 57, 1);
    w8(ext(0) + 56, 0);
    EXPECT_FALSE(holds(245, 0, 5));
    w8(ext(0) + 56, 4);
    EXPECT_FALSE(holds(245, 3, 5));
    EXPECT_TRUE(holds(245, 4, 5));
    EXPECT_EQ(r8(0x801DA0B7), 5u);
    // 248: b1 = 3 writes the hint whether or not the byte is clear.
    w8(0x801DA099, 1);
    EXPECT_FALSE(holds(248, 3, 0));
    EXPECT_EQ(r8(kMatchStateHint), 9u);
    w8(0x801DA096, 0);
    EXPECT_TRUE(holds(248, 2, 0));
    w8(0x801D8808, 1);
    EXPECT_FALSE(holds(248, 0, 0));
    w8(0x801D8808, 2);
    EXPECT_TRUE(holds(248, 0, 0));
    w8(0x801DA095, 1);
    EXPECT_FALSE(holds(248, 0, 0));
}

// --- Damaged scripts -------------------------------------------------------------------------

void throw_on_error(const char* text) { throw std::runtime_error(text); }

TEST_F(MoveMatchTest, DamagedScriptsEndWithAMoveNoMoveOrAClearStop) {
    // A list of every element kind for both records, window lists of both kinds.
    window_list(1, {40, 41});
    window_list(2, {42});
    const uint32_t s1 = sequence({{0x82, 4, 255}, {4, 1, 3}, {0x81, 2, 255}}, 40, 1);
    const uint32_t s2 = sequence({{224, 10, 1}, {225, 3, 4}, {238, 1, 1}, {243, 1, 2}, {244, 0, 3}}, 41, 2, 255);
    const uint32_t s3 = sequence({{236, 0, 0}, {226, 0, 1}, {232, 0, 0}, {233, 0, 0}, {245, 1, 1}}, 42, 3);
    const uint32_t s4 = sequence({{11, 0, 255}, {129, 1, 1}, {65, 0, 0}}, 255, 4);
    list({{kA, 0, 0, {s1, s2}}, {kB, 1, 2, {s3}}, {kA | kB, 0, 0, {s4}}});
    const uint32_t region_end = seq_cursor_;
    for (uint32_t i = 0; i < 16; ++i) w8(region_end + i, 0xFF);  // a fence of terminators
    window_list(0, {});
    window_list(3, {40, 42});
    std::vector<uint8_t> original;
    for (uint32_t a = kLists; a < kLists + 64; ++a) original.push_back(static_cast<uint8_t>(r8(a)));
    for (uint32_t a = kSequences; a < region_end; ++a) original.push_back(static_cast<uint8_t>(r8(a)));
    std::vector<uint8_t> windows;
    for (uint32_t a = kWindowLists; a < window_cursor_; ++a) windows.push_back(static_cast<uint8_t>(r8(a)));

    dedara::set_error_callback(throw_on_error);
    testkit::ByteMutator mutator(0x5EED0076u);
    uint32_t moves = 0, none = 0, stops = 0;
    run_on_game_stack([&] {
        for (int round = 0; round < 600; ++round) {
            const std::vector<uint8_t> bytes = mutator.mutate(original, true);
            const std::vector<uint8_t> wl = mutator.mutate(windows, true);
            for (uint32_t i = 0; i < 64; ++i) w8(kLists + i, bytes[i]);
            for (uint32_t i = 64; i < bytes.size(); ++i) w8(kSequences + i - 64, bytes[i]);
            for (uint32_t i = 0; i < wl.size(); ++i) w8(kWindowLists + i, wl[i]);
            w8(slot(0) + 168, static_cast<uint32_t>(mutator.below(4)) | (mutator.below(2) ? 0x80u : 0u));
            w8(slot(0) + 36, mutator.below(2) ? 2u : 0xFEu);
            frames({static_cast<uint32_t>(mutator.below(0x400))});
            const uint32_t depth = dedara::game_thread_locals.resume.depth;
            try {
                const int32_t result = match();
                (result >= 0 ? moves : none) += 1;
            } catch (const std::runtime_error& e) {
                dedara::game_thread_locals.resume.depth = depth;
                const std::string text = e.what();
                EXPECT_TRUE(text.find("move") != std::string::npos) << text;
                stops += 1;
            }
        }
    });
    dedara::set_error_callback(nullptr);
    EXPECT_EQ(moves + none + stops, 600u);
    EXPECT_GT(none, 0u);
    EXPECT_GT(moves, 0u);
    EXPECT_GT(stops, 0u);
}

}  // namespace
}  // namespace fight_test
