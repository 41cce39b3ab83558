// The lesson texts of the fight's last phase: the dispatch, the tries gauge, the
// demonstration prompt and its skip, the message clock with the opening, result, attempt
// banner and final table, the clock end, the step text and input rows, and the menu. The
// screen items are caught at the item routines as (x, y, text, style).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "fight_fixture.h"
#include "testkit/byte_mutator.h"
#include "translated/fight/lesson.h"

namespace fight_test {
namespace {

using namespace bmk::translated::lesson_ram;

constexpr uint32_t kScreenMessagesEntry = 0x801C27C4u;
constexpr uint32_t kMoveListDisplay = 0x801C3C1Cu;
constexpr uint32_t kEmptyStub = 0x801C2658u;
constexpr uint32_t kSoundRequest = 0x801B2818u;
constexpr uint32_t kLinesShown = 0x801D8819u;
constexpr uint32_t kActionHold = 0x801DA000u;
constexpr uint32_t kProgress = 0x80127C48u;  // `progress_entries`, 16 bytes per port
constexpr uint32_t kSettingsBlock = 0x80127B20u;
constexpr uint32_t kBlock = 0x80311000u;
constexpr uint32_t kSpriteRequest = 0x801D87F0u;  // `overlay_sprite_request`: x, y, scale

struct Item {
    int32_t x, y;
    uint32_t text, style;
    bool operator==(const Item&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Item& i) {
    return os << "(" << i.x << ", " << i.y << ", 0x" << std::hex << i.text << ", " << std::dec << i.style << ")";
}

// Catches the screen items as (x, y, text, style), and the sounds.
class ItemsTest : public FightTest {
protected:
    void SetUp() override {
        FightTest::SetUp();
        for (uint32_t a : {kSoundRequest, callee::kFightFrameAbort}) fakes_.add(a);
        fakes_.add(callee::kScreenItemPos, [this](uint8_t*, DedaraContext* ctx) {
            x_ = static_cast<int32_t>(ctx->a0);
            y_ = static_cast<int32_t>(ctx->a1);
        });
        fakes_.add(callee::kScreenItemAdd, [this](uint8_t*, DedaraContext* ctx) {
            items_.push_back(Item{x_, y_, static_cast<uint32_t>(ctx->a0), static_cast<uint32_t>(ctx->v1)});
        });
    }
    void frame() {
        items_.clear();
        fakes_.clear_calls();
        ctx_.sp = static_cast<int32_t>(kStack);
        run(kScreenMessagesEntry);
    }
    std::vector<uint32_t> sounds() const {
        std::vector<uint32_t> v;
        for (const auto& c : fakes_.calls_to(kSoundRequest)) v.push_back(static_cast<uint32_t>(c.a0));
        return v;
    }
    std::vector<Item> items_;
    int32_t x_ = -1, y_ = -1;
};

class ScreenMessagesTest : public ItemsTest {
protected:
    void SetUp() override {
        ItemsTest::SetUp();
        fakes_.add(kMoveListDisplay);
        w8(kLessonKind, 2);
        w8(kIntroCountdown, 40);  // no label or rows unless a test lowers it
        for (uint32_t l = 0; l < 5; ++l) {
            for (uint32_t col = 0; col < 3; ++col) w32(kLessonTexts + 20 * col + 4 * l, 0x80320000u + 0x100 * col + l);
        }
        for (uint32_t r = 0; r < 6; ++r) {
            for (uint32_t col = 0; col < 3; ++col) w32(kLessonRatingTexts + 24 * col + 4 * r, 0x80321000u + 0x100 * col + r);
        }
    }
};

TEST_F(ScreenMessagesTest, DispatchAndOrdinaryFights) {
    w8(kFightState, 3);
    w8(kLessonMsg, 100);
    frame();
    const auto list = fakes_.calls_to(kMoveListDisplay);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].regs.t7, 257);
    EXPECT_TRUE(items_.empty());
    EXPECT_EQ(r8(kControlLock), 0u);

    w8(kFightState, 1);
    w8(kLessonKind, 0);
    std::vector<uint32_t> before;
    for (uint32_t a = 0x801D3200u; a < 0x801DA0C0u; a += 4) before.push_back(r32(a));
    frame();
    std::vector<uint32_t> after;
    for (uint32_t a = 0x801D3200u; a < 0x801DA0C0u; a += 4) after.push_back(r32(a));
    EXPECT_EQ(after, before);
    EXPECT_TRUE(items_.empty());
    EXPECT_EQ(fakes_.count(callee::kScreenItemPos), 0u);
    EXPECT_EQ(fakes_.count(kMoveListDisplay), 0u);
}

TEST_F(ScreenMessagesTest, TriesGauge) {
    const std::pair<int32_t, int32_t> cases[] = {{8, 0}, {7, 0}, {6, 1}, {2, 3}, {1, 3}, {0, -1}, {-1, -1}};
    for (auto [tries, offset] : cases) {
        SCOPED_TRACE(tries);
        w8(kLessonTries, static_cast<uint32_t>(tries));
        frame();
        // The frame's screen calls: the gauge's placement, its item when there are tries left,
        // and nothing before or after them.
        const std::vector<uint32_t> calls = call_order(
            {callee::kScreenItemPos, callee::kScreenItemAdd, callee::kFightFrameAbort});
        std::vector<uint32_t> gauge = {callee::kScreenItemPos};
        if (offset >= 0) gauge.push_back(callee::kScreenItemAdd);
        EXPECT_EQ(calls, gauge);
        if (offset < 0) {
            EXPECT_TRUE(items_.empty());
        } else {
            ASSERT_EQ(items_.size(), 1u);
            EXPECT_EQ(items_[0], (Item{20, 40, kTriesGauge + static_cast<uint32_t>(offset), 0}));
        }
    }
}

TEST_F(ScreenMessagesTest, DemonstrationPromptAndSkip) {
    w8(kLessonDemo, 1);
    w32(kFightFrameCounter, 8);
    frame();
    EXPECT_EQ(items_, (std::vector<Item>{{0, 216, kDemoPrompt, 0}}));
    w32(kFightFrameCounter, 4);  // bit 3 clear: the prompt blinks off
    frame();
    EXPECT_TRUE(items_.empty());
    // A skip is possible: the other prompt, and an attack button skips.
    w8(kLessonRecordLock, 5);
    w32(kFightFrameCounter, 8);
    frame();
    EXPECT_EQ(items_, (std::vector<Item>{{0, 216, kDemoPromptSkip, 0}}));
    EXPECT_EQ(r16(kLessonSkipButtons), 0u);
    w16(kP1GameButtons, 0xC5);
    w8(slot(0) + kObjMoveByte, 3);
    frame();
    EXPECT_EQ(r16(kLessonSkipButtons), 0x05u);
    EXPECT_EQ(r8(slot(0) + kObjMoveByte), 0u);
    EXPECT_EQ(r16(kLessonTimer), 40u);
    EXPECT_EQ(r8(kActionHold), 40u);
    EXPECT_EQ(r8(kHitPausePending), 40u);
    // Skipped: the fast-blinking note.
    w32(kFightFrameCounter, 4);
    frame();
    EXPECT_EQ(items_, (std::vector<Item>{{0, 216, kDemoSkipped, 0}}));
    // No prompt in an attempt or while a message runs.
    w8(kLessonMsgClock, 3);
    w8(kLessonMsg, 1);
    frame();
    for (const Item& i : items_) EXPECT_NE(i.y, 216);
}

TEST_F(ScreenMessagesTest, OpeningAndResultMessages) {
    w8(kLessonMsgClock, 1);
    w8(kLessonMsg, 1);
    w8(kLessonNumber, 3);
    w8(kLessonRecordLock, 5);
    w8(kLessonFailed, 1);
    w8(kLessonResultDelay, 2);
    w8(kActionHold, 9);
    w32(kInputHistoryIndex, 77);
    frame();
    EXPECT_EQ(r8(kLessonMsgClock), 2u);
    EXPECT_EQ(r32(kInputHistoryIndex), 0u);
    EXPECT_EQ(r8(kActionHold), 9u);  // the opening leaves the hold alone
    EXPECT_EQ(r32(kFightClock), 0x70090000u);
    EXPECT_EQ(items_, (std::vector<Item>{{0, 54, 0x80320003u, 16},
                                         {0, 77, 0x80320103u, 0},
                                         {0, 92, 0x80320203u, 0},
                                         {260, 40, kLessonLabelText, 32}}));
    EXPECT_EQ(r8(kLessonTries), 8u);
    EXPECT_EQ(r8(kLessonRecordLock), 0u);
    EXPECT_EQ(r8(kLessonFailed), 0u);
    EXPECT_EQ(r8(kLessonResultDelay), 0u);

    struct Case {
        uint32_t tries, failed, clock;
        uint32_t want_rating, want_score;
    };
    for (const Case& c : {Case{8, 0, 2, 4, 4}, Case{7, 0, 2, 4, 4}, Case{2, 0, 0x0F, 1, 1}, Case{0, 0, 2, 0, 0},
                          Case{6, 1, 2, 5, 0}}) {
        SCOPED_TRACE(c.tries);
        w8(kLessonMsgClock, c.clock);
        w8(kLessonMsg, 2);
        w8(kLessonTries, c.tries);
        w8(kLessonFailed, c.failed);
        w8(kLessonDoneNumber, 2);
        w8(kLessonMenuShown, 100);
        w8(kLessonScores + 2, 0xEE);
        w16(kInputRingScroll, 200);
        frame();
        EXPECT_EQ(r8(kLessonScores + 2), c.want_score);
        EXPECT_EQ(r8(kLessonMenuShown), 0u);
        EXPECT_EQ(r16(kInputRingScroll), 72u);
        EXPECT_EQ(r8(kActionHold), 4u);
        std::vector<Item> want = {{0, 60, 0x80320002u, 16}, {0, 83, 0x80321000u + c.want_rating, 0},
                                  {0, 98, 0x80321100u + c.want_rating, 0}};
        if (((c.clock + 1) & 0x10) != 0) want.push_back(Item{0, 198, 0x80321200u + c.want_rating, 16});
        std::vector<Item> got = items_;
        if (c.tries > 0) got.erase(got.begin());  // the gauge
        EXPECT_EQ(got, want);
    }
    w16(kInputRingScroll, 100);
    w8(kLessonMsgClock, 2);
    frame();
    EXPECT_EQ(r16(kInputRingScroll), 0u);
    // Lesson 5 has no score byte: the byte after the five is left alone.
    w8(kLessonDoneNumber, 5);
    w8(kLessonScores + 5, 0xEE);
    w8(kLessonMsg, 2);
    w8(kLessonMsgClock, 2);
    frame();
    EXPECT_EQ(r8(kLessonScores + 5), 0xEEu);
}

using ScreenMessagesDeathTest = ScreenMessagesTest;

// Standard error holding `line` exactly once.
class SaidOnce : public testing::MatcherInterface<const std::string&> {
public:
    explicit SaidOnce(std::string line) : line_(std::move(line)) {}
    bool MatchAndExplain(const std::string& err, testing::MatchResultListener*) const override {
        const std::size_t first = err.find(line_);
        return first != std::string::npos && err.find(line_, first + 1) == std::string::npos;
    }
    void DescribeTo(std::ostream* os) const override { *os << "holds \"" << line_ << "\" exactly once"; }

private:
    std::string line_;
};

// A score that has no place in its table is noted once in a run, however often it comes (the
// child starts the program afresh, so the note has not been given yet).
TEST_F(ScreenMessagesDeathTest, AScoreOutsideItsTableIsNotedOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto results = [this] {
        for (int i = 0; i < 3; ++i) {
            w8(kLessonDoneNumber, 5);
            w8(kLessonMsg, 2);
            w8(kLessonMsgClock, 2);
            frame();
        }
        std::fflush(stderr);
        std::_Exit(0);
    };
    EXPECT_EXIT(results(), testing::ExitedWithCode(0),
                testing::MakeMatcher(new SaidOnce("[bmk] lesson texts: lesson 5 lies outside its table; not stored\n")));
}

TEST_F(ScreenMessagesTest, AttemptBannerSpriteAndTexts) {
    // The growing banner sprite while the timer is 100 or more.
    const std::pair<uint32_t, int32_t> scales[] = {{100, -1792}, {128, 0}, {159, 1984}, {160, 2048},
                                                   {234, 2048},  {235, 1920}, {249, 128}};
    w8(kLessonMsg, 5);
    for (auto [clock, scale] : scales) {
        SCOPED_TRACE(clock);
        w16(kLessonTimer, 300);
        w8(kLessonMsgClock, clock - 1);
        frame();
        EXPECT_EQ(r32s(kSpriteRequest + 8), scale);
        EXPECT_EQ(r32(kSpriteRequest + 4), 0x9C00u);
        EXPECT_EQ(r32(kSpriteRequest), 0xA000u);
        EXPECT_EQ(sounds(), clock == 160 ? std::vector<uint32_t>{373} : std::vector<uint32_t>{});
        EXPECT_TRUE(items_.empty());
    }
    // Below 100: the met or missed text; a lesson's last step hands over to its result.
    struct Case {
        uint32_t delay, step, clock;
        uint32_t want_text, want_style, want_clock, want_msg;
        std::vector<uint32_t> want_sounds;
    };
    const Case cases[] = {
        {2, 1, 150, kBannerMet, 64, 150, 5, {2422}},
        {0, 1, 150, kBannerOther, 48, 150, 5, {2423}},
        {2, 0, 244, kBannerMet, 64, 244, 5, {}},
        {2, 0, 245, kBannerMet, 64, 0, 2, {}},
        {2, 1, 245, kBannerMet, 64, 245, 5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clock);
        w16(kLessonTimer, 99);
        w8(kLessonResultDelay, c.delay);
        w8(kLessonStep, c.step);
        w8(kLessonMsg, 5);
        w8(kLessonMsgClock, c.clock - 1);
        w8(kLessonTextDelay, 0);
        w32(kFightFrameCounter, 0);
        frame();
        EXPECT_EQ(r8(kLessonMsgClock), c.want_clock);
        EXPECT_EQ(r8(kLessonMsg), c.want_msg);
        EXPECT_EQ(r8(kLessonTextDelay), 2u);
        EXPECT_EQ(sounds(), c.want_sounds);
        EXPECT_EQ(items_, (std::vector<Item>{{0, 40, c.want_text, c.want_style}}));
    }
    w32(kFightFrameCounter, 8);
    frame();
    EXPECT_TRUE(items_.empty());
}

TEST_F(ScreenMessagesTest, FinalTableAndTheBestTotal) {
    w8(kLessonMsg, 50);
    w8(slot(0), 3);
    for (uint32_t r = 0; r < 5; ++r) w8(kLessonScores + r, 4);
    w8(kLessonScores + 1, 0);
    // Row 1's first frame (clock 90): its sound, rows 0 and 1.
    w8(kLessonMsgClock, 89);
    frame();
    EXPECT_EQ(sounds(), (std::vector<uint32_t>{2423}));
    ASSERT_EQ(items_.size(), 8u);
    EXPECT_EQ(items_[0], (Item{0, 57, kTableHeadingA, 0}));
    EXPECT_EQ(items_[2], (Item{114, 71, kOptionNameOne + 9, 80}));  // option 0's name
    EXPECT_EQ(items_[4], (Item{36, 96, 0x80320000u + 8, 16}));
    EXPECT_EQ(items_[5], (Item{210, 96, 0x80321204u, 32}));
    EXPECT_EQ(items_[7], (Item{210, 112, 0x80321200u, 48}));
    // The total, shown from clock 215 while bit 4 of the clock is set, goes to the
    // progress byte of player 1's handler number when it is larger.
    struct Case {
        uint32_t option, mask, stored;
        uint32_t want_at, want;
    };
    w8(kLessonScores + 1, 4);
    for (const Case& c : {Case{0, 0, 10, kProgress + 2, 70}, Case{1, 0, 10, kProgress + 2, 20},
                          Case{2, 1, 10, kProgress + 16 + 2, 120}, Case{2, 3, 130, kProgress + 2, 130},
                          // Only control mode 1 names port 1's entry.
                          Case{2, 2, 10, kProgress + 2, 120}, Case{2, 3, 10, kProgress + 2, 120}}) {
        SCOPED_TRACE(c.option);
        w8(kLessonOption, c.option);
        w8(0x8004A2FCu, c.mask);
        for (uint32_t a = kProgress; a < kProgress + 32; ++a) w8(a, c.stored);
        w8(kLessonMsgClock, 0xEF);  // 240: bit 4 set
        frame();
        EXPECT_EQ(r8(c.want_at), c.want);
        EXPECT_EQ(items_.back(), (Item{0, 206, r32(kLessonGradeTexts + 4 * 20), 0}));
        for (uint32_t a = kProgress; a < kProgress + 32; ++a) {
            if (a != c.want_at) {
                ASSERT_EQ(r8(a), c.stored) << std::hex << a;
            }
        }
    }
    // Handler numbers 1 and 16 name the entry's first and last bytes.
    w8(kLessonOption, 1);
    w8(0x8004A2FCu, 0);
    for (const auto& [handler, at] : {std::pair{1u, kProgress}, std::pair{16u, kProgress + 15}}) {
        SCOPED_TRACE(handler);
        for (uint32_t a = kProgress; a < kProgress + 32; ++a) w8(a, 0);
        w8(slot(0), handler);
        w8(kLessonMsgClock, 0xEF);
        frame();
        for (uint32_t a = kProgress; a < kProgress + 32; ++a) ASSERT_EQ(r8(a), a == at ? 20u : 0u) << std::hex << a;
    }
    // A handler number outside 1-16 has no progress byte: the settings block stays as it was.
    for (const uint32_t handler : {0u, 17u}) {
        SCOPED_TRACE(handler);
        w8(slot(0), handler);
        std::vector<uint32_t> settings;
        for (uint32_t a = kSettingsBlock; a < kSettingsBlock + 0x400; ++a) settings.push_back(r8(a));
        w8(kLessonMsgClock, 0xEF);
        frame();
        EXPECT_EQ(items_.back().y, 206);
        for (uint32_t a = kSettingsBlock, i = 0; a < kSettingsBlock + 0x400; ++a, ++i) {
            ASSERT_EQ(r8(a), settings[i]) << std::hex << a;
        }
    }
    w8(slot(0), 40);
    std::vector<uint32_t> settings;
    for (uint32_t a = kSettingsBlock; a < kSettingsBlock + 0x400; ++a) settings.push_back(r8(a));
    w8(kLessonMsgClock, 0xEF);
    frame();
    EXPECT_EQ(items_.back().y, 206);
    for (uint32_t a = kSettingsBlock, i = 0; a < kSettingsBlock + 0x400; ++a, ++i) {
        ASSERT_EQ(r8(a), settings[i]) << std::hex << a;
    }
    w8(slot(0), 3);
    // The total line from clock 190 (s = 25); up to 214 the line only, the grade from 215
    // (s = 50; bit 4 is set in 214 and 215).
    for (auto [clock, last_y] : {std::pair{189u, 160}, {190u, 190}, {214u, 190}, {215u, 206}}) {
        SCOPED_TRACE(clock);
        w8(kLessonMsgClock, clock - 1);
        frame();
        if (last_y == 190) {
            EXPECT_EQ(items_.back(), (Item{0, 190, kTableTotalLine, 16}));
        } else {
            EXPECT_EQ(items_.back().y, last_y);  // 160: the last row's rating
        }
    }
    // Clock 224 (bit 4 clear) blinks the total away and stores no progress.
    for (uint32_t a = kProgress; a < kProgress + 32; ++a) w8(a, 0);
    w8(kLessonMsgClock, 0xDF);
    frame();
    EXPECT_EQ(items_.back(), (Item{0, 190, kTableTotalLine, 16}));
    for (uint32_t a = kProgress; a < kProgress + 32; ++a) ASSERT_EQ(r8(a), 0u) << std::hex << a;
    // The hold: from 248 the clock steps back 32 frames, 15 times.
    w8(kLessonTableHold, 0);
    w8(kLessonMsgClock, 247);
    frame();
    EXPECT_EQ(r8(kLessonMsgClock), 216u);
    EXPECT_EQ(r8(kLessonTableHold), 1u);
    w8(kLessonTableHold, 15);
    w8(kLessonMsgClock, 247);
    frame();
    EXPECT_EQ(r8(kLessonMsgClock), 248u);
    EXPECT_EQ(r8(kLessonTableHold), 15u);
    EXPECT_EQ(items_.back().y, 206);  // no blink test once the hold is spent
}

TEST_F(ScreenMessagesTest, ClockEnd) {
    struct Case {
        const char* name;
        uint32_t msg, tries, option, menu, demo;
        bool abort;
        uint32_t want_msg, want_step, want_menu_shown;
    };
    const Case cases[] = {
        {"result ends", 2, 3, 0, 0, 0, false, 0, 4, 100},
        {"no tries, menu: back to the menu", 2, 0, 0, 1, 0, false, 0, 0, 0},
        {"no tries, no menu: the fight ends", 2, 0, 0, 0, 0, true, 0, 0, 0},
        {"no tries under option 1", 2, 0, 1, 0, 0, false, 0, 4, 100},
        {"banner ends into the rows", 5, 0, 0, 0, 1, false, 5, 4, 100},
    };
    w8(kIntroCountdown, 0);
    w32(kLessonStepData, kBlock);
    w8(kBlock, 0x10);  // a row with a right symbol only
    w8(kBlock + 1, 0xFF);
    w8(kLinesShown, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w8(kLessonMsg, c.msg);
        w8(kLessonMsgClock, 249);
        w8(kLessonTries, c.tries);
        w8(kLessonOption, c.option);
        w8(kLessonMenuMode, c.menu);
        w8(kLessonDemo, c.demo);
        w8(kLessonStep, 4);
        w8(kLessonMenuShown, 100);
        frame();
        EXPECT_EQ(r8(kLessonMsgClock), 0u);
        EXPECT_EQ(fakes_.count(callee::kFightFrameAbort), c.abort ? 1u : 0u);
        EXPECT_EQ(r8(kLessonMsg), c.want_msg);
        EXPECT_EQ(r8(kLessonStep), c.want_step);
        EXPECT_EQ(r8(kLessonMenuShown), c.want_menu_shown);
        if (c.abort) continue;
        // Only the label (and for the banner, the label again with the rows).
        const std::size_t first = c.tries > 0 && c.tries <= 8 ? 1 : 0;
        ASSERT_GT(items_.size(), first);
        EXPECT_EQ(items_[first], (Item{260, 40, kLessonLabelText, 32}));
        EXPECT_EQ(items_.size(), first + (c.msg == 5 ? 3u : 1u));
    }
}

TEST_F(ScreenMessagesTest, StepTextAndInputRows) {
    for (uint32_t i = 0; i < 16; ++i) {
        w32(kSequenceLeftSymbols + 4 * i, 0x80330000u + 0x10 * i);
        w8(0x80330000u + 0x10 * i, 10 + i);  // width
        w32(kSequenceRightSymbols + 4 * i, 0x80331000u + i);
        w32(kSequenceRightSymbolsAfter + 4 * i, 0x80332000u + i);
    }
    // Rows 0x10 (no left), 0x23, 0x40 (left 0 from the second table), then the text.
    const std::vector<uint32_t> block = {0x10, 0x23, 0x40, 0xFF, 'T', 'x', 0};
    for (uint32_t i = 0; i < block.size(); ++i) w8(kBlock + i, block[i]);
    w8(kBlock - 1, 0x05);  // the byte before the block is no row before the first
    w32(kLessonStepData, kBlock);
    w8(kIntroCountdown, 0);
    w8(kLessonKind, 1);
    w8(kLinesShown, 64);
    frame();
    const std::vector<Item> rows = {{174, 56, 0x80331001u, 0},
                                    {120 - 13, 70, 0x80330031u, 0},
                                    {174, 70, 0x80331002u, 0},
                                    {120 - 10, 84, 0x80330001u, 0},
                                    {191, 84, 0x80332004u, 0}};
    std::vector<Item> want = {{0, 40, kBlock + 4, 16}, {260, 40, kLessonLabelText, 32}};
    want.insert(want.end(), rows.begin(), rows.end());
    EXPECT_EQ(items_, want);
    EXPECT_EQ(r8(kLessonListComplete), 0xFFu);

    // Two lines shown: the list is not complete; the text waits out its delay.
    w8(kLessonListComplete, 0);
    w8(kLinesShown, 2);
    w8(kLessonTextDelay, 1);
    frame();
    EXPECT_EQ(items_.size(), 1u + 3u);
    EXPECT_EQ(r8(kLessonTextDelay), 0u);
    EXPECT_EQ(r8(kLessonListComplete), 0u);
    // No lines: no rows and no text.
    w8(kLinesShown, 0);
    frame();
    EXPECT_EQ(items_, (std::vector<Item>{{260, 40, kLessonLabelText, 32}}));

    // An attempt with one row matched: that row in style 32; under option 2 the others hide.
    w8(kLessonKind, 2);
    w8(kLinesShown, 64);
    w8(kLessonDemo, 0);
    w8(kLessonMatchIndex, 1);
    frame();
    EXPECT_EQ(items_[1], (Item{174, 56, 0x80331001u, 32}));
    EXPECT_EQ(items_[2].style, 0u);
    w8(kLessonOption, 2);
    frame();
    EXPECT_EQ(items_, (std::vector<Item>{{260, 40, kLessonLabelText, 32}, {174, 56, 0x80331001u, 32}}));
    // A demonstration under option 2 shows no row.
    w8(kLessonDemo, 1);
    w8(kLessonRecordLock, 0);
    w32(kFightFrameCounter, 0);
    frame();
    EXPECT_EQ(items_, (std::vector<Item>{{260, 40, kLessonLabelText, 32}}));
    // Kind 30 rows take their right symbol by the row byte.
    w8(kLessonOption, 0);
    w8(kLessonKind, 30);
    frame();
    EXPECT_EQ(items_[1].text, kReactionRowLow);
    EXPECT_EQ(items_[5].text, kReactionRowHigh);
}

TEST_F(ScreenMessagesTest, LessonMenu) {
    w8(kLessonMsg, 100);
    w8(kLessonMsgClock, 1);
    w8(kIntroCountdown, 0);
    struct Case {
        uint32_t from, pressed, intro;
        uint32_t want;
    };
    for (const Case& c : {Case{0, 0xC0, 0, 1}, Case{5, 0x80, 0, 5}, Case{3, 0x40, 0, 2}, Case{3, 0x40, 1, 3}}) {
        SCOPED_TRACE(c.from);
        w8(kLessonMenuChoice, c.from);
        w16(kPadBits + 2, c.pressed & 0x80);
        w16(kPadBits + 6, c.pressed & 0x40);
        w8(kIntroCountdown, c.intro);
        w32(kFightFrameCounter, 8);
        frame();
        EXPECT_EQ(r8(kLessonMenuChoice), c.want);
        EXPECT_EQ(r8(kControlLock), 1u);
        EXPECT_EQ(items_.size(), 6u);  // the highlighted line blinks off
        EXPECT_EQ(items_[0], (Item{0, 51, kMenuTitle, 0}));
        EXPECT_EQ(r8(kLessonMsg), 100u);
    }
    w32(kFightFrameCounter, 0);
    w8(kIntroCountdown, 0);
    w16(kPadBits + 6, 0);
    w16(kPadBits + 2, 0);
    frame();
    ASSERT_EQ(items_.size(), 7u);
    EXPECT_EQ(items_[1], (Item{66, 88, 0x80320000u, 16}));
    EXPECT_EQ(items_[6], (Item{0, 196, kMenuQuitLine, 32}));
    // A choice starts its lesson; the quit line ends the fight.
    w8(kLessonMenuChoice, 2);
    w16(kPadBits + 2, 0x01);
    frame();
    EXPECT_EQ(r8(kLessonNumber), 2u);
    EXPECT_EQ(r16(kLessonMsgClock), 0u);
    EXPECT_EQ(r8(kControlLock), 0u);
    EXPECT_EQ(fakes_.count(callee::kFightFrameAbort), 0u);
    w8(kLessonMsg, 100);
    w8(kLessonMenuChoice, 5);
    frame();
    EXPECT_EQ(fakes_.count(callee::kFightFrameAbort), 1u);
}

// Damaged lesson variables and step data: whatever the frame shows, it writes only the
// lesson bytes, the sprite request, the input-ring scroll and a progress byte of the
// player's entry, never the rest of the settings block or the fight area past the lesson
// variables.
TEST_F(ScreenMessagesTest, DamagedLessonStateStaysInItsPlace) {
    testkit::ByteMutator mutator(0x5C4E);
    const std::vector<uint8_t> lesson_bytes(0x40, 0);
    const std::vector<uint8_t> block = {0x21, 0x13, 0x40, 0xFF, 'T', 'x', 0};
    for (uint32_t i = 0; i < 16; ++i) w32(kSequenceLeftSymbols + 4 * i, 0x80330000u);
    for (int run = 0; run < 300; ++run) {
        std::vector<uint8_t> vars = mutator.mutate(lesson_bytes, true);
        for (auto& v : vars) v = static_cast<uint8_t>(v ^ mutator.below(256));
        for (uint32_t i = 0; i < vars.size(); ++i) w8(0x801D8800u + i, vars[i]);
        std::vector<uint8_t> data = mutator.mutate(block, true);
        data.push_back(0xFF);
        for (uint32_t i = 0; i < data.size(); ++i) w8(kBlock + i, data[i]);
        w32(kLessonStepData, kBlock);
        w8(kLessonMsg, static_cast<uint32_t>(std::vector<uint32_t>{1, 2, 5, 50, 100, 7}[mutator.below(6)]));
        w8(kLessonMsgClock, static_cast<uint32_t>(mutator.below(256)));
        w8(kIntroCountdown, static_cast<uint32_t>(mutator.below(40)));
        w8(slot(0), static_cast<uint32_t>(mutator.below(64)));
        for (uint32_t a = 0x801DA000u; a < 0x801DA04Cu; ++a) w8(a, static_cast<uint32_t>(mutator.below(16)));
        std::vector<uint8_t> before;
        for (uint32_t a = kSettingsBlock; a < kSettingsBlock + 0x400; ++a) before.push_back(static_cast<uint8_t>(r8(a)));
        std::vector<uint32_t> fight_after_lesson;
        for (uint32_t a = 0x801DA04Cu; a < 0x801DA0C0u; a += 4) fight_after_lesson.push_back(r32(a));
        frame();
        const uint32_t handler = r8(slot(0));
        for (uint32_t a = kSettingsBlock, i = 0; a < kSettingsBlock + 0x400; ++a, ++i) {
            const bool own = handler >= 1 && handler <= 16 && (a == kProgress + handler - 1 || a == kProgress + 15 + handler);
            if (!own) {
                ASSERT_EQ(r8(a), before[i]) << "run " << run << " at " << std::hex << a;
            }
        }
        for (uint32_t a = 0x801DA04Cu, i = 0; a < 0x801DA0C0u; a += 4, ++i) {
            ASSERT_EQ(r32(a), fight_after_lesson[i]) << "run " << run;
        }
    }
}

// --- Move list ------------------------------------------------------------------------------------

constexpr uint32_t kList = 0x80340000u;
constexpr uint32_t kMoves = 0x80341000u;
constexpr uint32_t kSpeed = 0x801D888Au;
constexpr uint32_t kCanUp = 0x801D888Cu;
constexpr uint32_t kCanDown = 0x801D888Du;
constexpr uint32_t kSelected = 0x801D8890u;
constexpr uint32_t kToggle = 0x8004A2FBu;
constexpr uint32_t kCharacter = 2u;

// Player 1's list: group 1 with moves 0 and 1, group 2 with move 2 (whose name begins
// below 20), then the end; symbols by index with widths 10 + index.
class MoveListTest : public ItemsTest {
protected:
    void SetUp() override {
        ItemsTest::SetUp();
        w8(kFightState, 3);
        w8(kFightPlayerInfo, kCharacter);
        w32(kMoveListsByCharacter + 4 * kCharacter, kList);
        w32(kMoveListHeadings + 4, 0x80350001u);
        w32(kMoveListHeadings + 8, 0x80350002u);
        // The marked left table runs into the right one: the right one is planted last.
        for (uint32_t i = 0; i < 16; ++i) {
            for (uint32_t t : {kSequenceLeftSymbols, kSequenceLeftSymbolsMarked}) {
                const uint32_t sym = 0x80360000u + (t == kSequenceLeftSymbols ? 0 : 0x1000) + 0x10 * i;
                w32(t + 4 * i, sym);
                w8(sym, 10 + i);
            }
        }
        for (uint32_t i = 0; i < 16; ++i) {
            w32(kSequenceRightSymbols + 4 * i, 0x80370000u + i);
            w32(kSequenceRightSymbolsAfter + 4 * i, 0x80371000u + i);
        }
        const std::vector<uint32_t> list = {0x01020000, kMoves, kMoves + 0x100, 0x02010000, kMoves + 0x200, 0x00000000};
        for (uint32_t i = 0; i < list.size(); ++i) w32(kList + 4 * i, list[i]);
        plant(kMoves, {0x21, 0x13, 0xFF, 'A', 'b', 0});
        plant(kMoves + 0x100, {0x31, 0xEF, 0x40, 0xFF, 'C', 'd', 0});
        plant(kMoves + 0x200, {0x12, 0xFF, 5, 'x', 0});
        w16(kMoveListScroll, 60);
        w8(kMoveListFullView, 1);
        w8(kMoveListSlide, 0);
    }
    void plant(uint32_t at, std::vector<uint32_t> bytes) {
        for (uint32_t i = 0; i < bytes.size(); ++i) w8(at + i, bytes[i]);
    }
    static Item left(uint32_t index, int32_t y, bool marked = false) {
        const uint32_t sym = 0x80360000u + (marked ? 0x1000 : 0) + 0x10 * index;
        return Item{104 - static_cast<int32_t>(10 + index), y, sym + 1, 0};
    }
};

TEST_F(MoveListTest, FullViewLayoutAndSelection) {
    w8(kSelected, 7);
    frame();
    const std::vector<Item> want = {
        {0, 70, 0x80350001u, 32},  // heading 1 at scroll + 10
        {0, 92, kMoves + 3, 16},   // move 0's name on the selection line
        left(1, 108),
        {158, 108, 0x80370002u, 0},
        left(3, 122),
        {158, 122, 0x80370001u, 0},
        {0, 154, kMoves + 0x104, 16},  // 32 below the last row
        left(1, 170),
        {158, 170, 0x80370003u, 0},
        left(0, 184, true),  // after the prefix: the marked table, and the second right table
        {175, 184, 0x80371004u, 0},
        {0, 226, 0x80350002u, 32},  // the next heading 42 below the last row
        left(2, 264),               // move 2: no name, its row 16 below the name line
        {158, 264, 0x80370001u, 0},
    };
    EXPECT_EQ(items_, want);
    EXPECT_EQ(r8(kSelected), 0u);
    EXPECT_EQ(r8(kCanUp), 0u);  // the list's first move cannot scroll up
    EXPECT_EQ(r8(kCanDown), 1u);
    EXPECT_EQ(r16(kSpeed), 0u);
    // The selected name blinks while the list stands.
    w32(kFightFrameCounter, 8);
    frame();
    EXPECT_EQ(items_.size(), want.size() - 1);
    EXPECT_EQ(items_[1], want[2]);
}

// The left symbol and the right column of each row by the byte just before it: the
// prefix when the row has one, and never for a list's first row.
TEST_F(MoveListTest, RowSymbolsFollowTheByteBefore) {
    constexpr uint32_t kMove = kMoves + 0x400;
    struct Row {
        std::vector<uint32_t> rows;  // the move's bytes up to its 0xFF
        std::vector<Item> want;      // the items after the heading and the name
    };
    const Row rows[] = {
        // A first row with low nibble 0 has no left symbol, whatever byte lies before it.
        {{0x50, 0x13}, {{158, 108, 0x80370005u, 0}, left(3, 122), {158, 122, 0x80370001u, 0}}},
        {{0xEF, 0x50}, {{158, 108, 0x80370005u, 0}}},
        // After the prefix the row looks back at the prefix, not at the row before it.
        {{0x20, 0xEF, 0x40}, {{158, 108, 0x80370002u, 0}, left(0, 122, true), {175, 122, 0x80371004u, 0}}},
        {{0x31, 0xEF, 0x42}, {left(1, 108), {158, 108, 0x80370003u, 0}, left(2, 122, true), {158, 122, 0x80370004u, 0}}},
        // The prefix marks its own row only.
        {{0xEF, 0x23, 0x30}, {left(3, 108, true), {158, 108, 0x80370002u, 0}, left(0, 122), {175, 122, 0x80371003u, 0}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::PrintToString(r.rows));
        const std::vector<uint32_t> list = {0x01010000, kMove, 0x00000000};
        for (uint32_t i = 0; i < list.size(); ++i) w32(kList + 4 * i, list[i]);
        w8(kMove - 1, 0x01);  // a byte with a nonzero low nibble just before the move
        std::vector<uint32_t> bytes = r.rows;
        bytes.insert(bytes.end(), {0xFF, 'N', 0});
        plant(kMove, bytes);
        w16(kMoveListScroll, 60);
        frame();
        std::vector<Item> want = {{0, 70, 0x80350001u, 32}, {0, 92, kMove + static_cast<uint32_t>(r.rows.size()) + 1, 16}};
        want.insert(want.end(), r.want.begin(), r.want.end());
        EXPECT_EQ(items_, want);
    }
}

TEST_F(MoveListTest, ScrollingStopsAtTheNextName) {
    w16(kP1GameButtons, 0xC0);  // up and down: up cannot move past the first move
    frame();
    EXPECT_EQ(static_cast<int16_t>(r16(kSpeed)), -2);
    w16(kP1GameButtons, 0);
    int frames = 0;
    while (r8(kSelected) != 1 && frames < 100) {
        frame();
        ++frames;
    }
    EXPECT_EQ(frames, 31);
    EXPECT_EQ(static_cast<int16_t>(r16(kMoveListScroll)), -2);
    EXPECT_EQ(r16(kSpeed), 0u);
    EXPECT_EQ(r8(kCanUp), 1u);
    EXPECT_EQ(r8(kCanDown), 1u);  // the word after move 1 is the next header
    // Up and down together now scroll up.
    w16(kP1GameButtons, 0xC0);
    frame();
    EXPECT_EQ(r16(kSpeed), 2u);
    // A list whose selected move is the last one cannot scroll down.
    w32(kList + 12, 0);
    w16(kMoveListScroll, static_cast<uint32_t>(-2));
    w16(kSpeed, 0);
    w16(kP1GameButtons, 0x80);
    frame();
    EXPECT_EQ(r8(kCanDown), 0u);
    EXPECT_EQ(r16(kSpeed), 0u);
}

TEST_F(MoveListTest, ViewsSlideAndToggle) {
    // The single view: the selected move only, 52 higher, and no headings.
    w8(kMoveListFullView, 0);
    w8(kMoveListSlide, 52);
    w8(kSelected, 1);
    frame();
    EXPECT_EQ(items_.size(), 5u);
    EXPECT_EQ(items_[0], (Item{0, 154 - 52, kMoves + 0x104, 16}));
    EXPECT_EQ(r8(kSelected), 1u);
    // A toggle while the list moves, or during the start countdown, is ignored.
    w8(kToggle, 1);
    w16(kSpeed, 2);
    frame();
    EXPECT_EQ(r8(kMoveListFullView), 0u);
    w16(kSpeed, 0);
    w8(kIntroCountdown, 32);
    frame();
    EXPECT_EQ(r8(kMoveListFullView), 0u);
    // Otherwise it opens the full view, which slides in 4 pixels a frame and ignores the
    // buttons until it is in place.
    w8(kIntroCountdown, 31);
    w16(kP1GameButtons, 0x80);
    frame();
    EXPECT_EQ(r8(kMoveListFullView), 1u);
    EXPECT_EQ(r8(kMoveListSlide), 48u);
    EXPECT_EQ(r16(kSpeed), 0u);
    w8(kToggle, 0);
    for (int f = 0; f < 12; ++f) frame();
    EXPECT_EQ(r8(kMoveListSlide), 0u);
    EXPECT_EQ(r16(kSpeed), 0u);
    frame();
    EXPECT_EQ(static_cast<int16_t>(r16(kSpeed)), -2);
    // Closing: the slide rises back to 52 and stops.
    w8(kMoveListFullView, 0);
    w8(kMoveListSlide, 48);
    frame();
    EXPECT_EQ(r8(kMoveListSlide), 52u);
    frame();
    EXPECT_EQ(r8(kMoveListSlide), 52u);
}

TEST_F(MoveListTest, UnendedListStops) {
    for (uint32_t i = 0; i < 0x2000; ++i) w8(kMoves + i, 0x21);
    EXPECT_DEATH(frame(), "move list: a move at 0x80341000 does not end");
}

// Damaged move lists: the display writes only its own bytes, whatever the list holds.
TEST_F(MoveListTest, DamagedListsWriteOnlyTheDisplayBytes) {
    testkit::ByteMutator mutator(0x3E7);
    std::vector<uint8_t> list;
    for (uint32_t a = kList; a < kList + 24; ++a) list.push_back(static_cast<uint8_t>(r8(a)));
    std::vector<uint8_t> moves;
    for (uint32_t a = kMoves; a < kMoves + 8; ++a) moves.push_back(static_cast<uint8_t>(r8(a)));
    for (int run = 0; run < 300; ++run) {
        // The list's words may point anywhere in the move area, which ends in markers.
        for (uint32_t a = kMoves; a < kMoves + 0x400; ++a) w8(a, 0xFF);
        // Headings and move words may be anything; the counts keep the list's shape and the
        // address words stay inside the move area.
        std::vector<uint8_t> l = mutator.mutate(list, true);
        l[1] = static_cast<uint8_t>(2 * (l[1] & 1));
        l[13] = static_cast<uint8_t>(l[13] % 2);
        l[20] = l[21] = 0;
        for (uint32_t i : {4u, 8u, 16u}) {
            l[i] = 0x80;
            l[i + 1] = 0x34;
            l[i + 2] = static_cast<uint8_t>(0x10 + (l[i + 2] & 3));
            l[i + 3] = 0;
        }
        for (uint32_t i = 0; i < l.size(); ++i) w8(kList + i, l[i]);
        const std::vector<uint8_t> m = mutator.mutate(moves, true);
        for (uint32_t i = 0; i < m.size(); ++i) w8(kMoves + i, m[i]);
        w16(kMoveListScroll, static_cast<uint32_t>(mutator.below(0x10000)));
        w8(kMoveListSlide, static_cast<uint32_t>(4 * mutator.below(14)));
        w8(kMoveListFullView, static_cast<uint32_t>(mutator.below(2)));
        std::vector<uint32_t> before;
        for (uint32_t a = 0x801D8800u; a < 0x801D8900u; a += 4) before.push_back(r32(a));
        frame();
        for (uint32_t a = 0x801D8800u, i = 0; a < 0x801D8900u; a += 4, ++i) {
            if (a == 0x801D8888u || a == 0x801D888Cu || a == 0x801D8890u) continue;  // the display's bytes
            ASSERT_EQ(r32(a), before[i]) << "run " << run << " at " << std::hex << a;
        }
        ASSERT_EQ(r8(0x801D8891u), before[(0x801D8890u - 0x801D8800u) / 4] >> 16 & 0xFF) << "run " << run;
    }
}

}  // namespace
}  // namespace fight_test
