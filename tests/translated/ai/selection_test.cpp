// Script choice and learning: the idle-opponent ring lengths, the credit of the learned
// weights, the weighted start, the fallback script and the approach distance.
#include "ai_fixture.h"
#include "testkit/ram_model.h"

namespace ai_test {
namespace {

class SelectionTest : public AiTest {
protected:
    // Calls cpu_ai_start_script for player 0 with category c.
    void start(uint32_t c) {
        ctx_.fp = static_cast<int32_t>(slot(0));
        ctx_.k1 = static_cast<int32_t>(record(0));
        ctx_.t3 = c;
        ctx_.sp = static_cast<int32_t>(kStack);
        run(kStartScript);
    }
    uint32_t entry(uint32_t c, uint32_t m) const { return 0x801D9798u + 32 * c + 2 * m; }
};

TEST_F(SelectionTest, IdleOpponentRuleNeedsRingEntriesByLevel) {
    struct Case {
        uint32_t level, fighter, quiet;
    };
    const Case cases[] = {{50, 0, 9}, {50, 11, 19}, {1, 0, 58}, {1, 11, 68}};
    for (const Case& c : cases) {
        for (uint32_t quiet : {c.quiet - 1, c.quiet}) {
            SCOPED_TRACE(testing::Message() << c.level << " " << c.fighter << " " << quiet);
            w8(kCpuLevel, c.level);
            w8(slot(0), c.fighter);
            w32(kCpuAiScriptSets + 4 * c.fighter, kSetTables);
            w32(kPairDistance, 0x1000);
            w8(slot(1) + 44, 0x01);  // this run's contact entry has bit 0
            w8(slot(0) + 212, 40);   // the run advances the index to 41
            w8(slot(0) + 216, 0);
            w8(0x801DA088, 0);
            for (uint32_t i = 0; i < 128; ++i) {
                w8(kCpuAiActionRing + i, 0);
                w8(kCpuAiContactRing + i, 0);
            }
            for (uint32_t i = 1; i < quiet; ++i) w8(kCpuAiContactRing + ((41 - i) & 127), 1);
            w32(record(0), 0);
            w8(record(0) + 26, 0);
            w32(slot(0) + 96, 0x00012345u);
            w32(slot(0) + 96 - 192, 0x5A5A5A5Au);
            run_ai(0);
            EXPECT_EQ(r8(0x801DA088), quiet == c.quiet ? 4u : 1u);
            EXPECT_EQ(r8(slot(0) + 216), quiet == c.quiet ? 12u : 0u);
            EXPECT_EQ(r32(slot(0) + 96), quiet == c.quiet ? 0u : 0x00012345u);  // the rule clears own word +96
            EXPECT_EQ(r32(slot(0) + 96 - 192), 0x5A5A5A5Au);
        }
    }
}

// The follow-up rule: own byte +95 set, the first nonzero of 18 action entries from
// (idx - (53 - level)) back. Level 10 and index 41 put the scan at 126 down to 109, so
// each end is met at its entry and one past; the gates of the reaction rules each alone.
TEST_F(SelectionTest, FollowUpRuleScansEighteenActionEntriesBackFromItsStart) {
    struct Case {
        const char* name;
        uint32_t at = 126, action = 5;
        uint32_t ref = 1, opponent_flags = 0, own_height = 0, opponent_height = 0;
        uint32_t hold = 0x12345678, lockout = 0;
        int64_t threat = 0x10000000;
        uint32_t category = 6, left_lockout = 12;
        bool hold_cleared = true;
    };
    const Case cases[] = {
        {"found at the scan's start"},
        {.name = "found at its eighteenth entry", .at = 109, .opponent_flags = 0x01, .category = 7},
        {.name = "one above the start", .at = 127, .category = 1, .left_lockout = 0, .hold_cleared = false},
        {.name = "one past the eighteenth", .at = 108, .category = 1, .left_lockout = 0, .hold_cleared = false},
        {.name = "own +95 clear", .ref = 0, .category = 1, .left_lockout = 0, .hold_cleared = false},
        {.name = "opponent in hit state", .opponent_flags = 0x10, .category = 2, .left_lockout = 0},
        {.name = "own height", .own_height = 1, .category = 1, .left_lockout = 0, .hold_cleared = false},
        {.name = "opponent height", .opponent_height = 1, .category = 1, .left_lockout = 0, .hold_cleared = false},
        {.name = "hold negative", .hold = 0xFFFF0000u, .category = 1, .left_lockout = 0, .hold_cleared = false},
        {.name = "lockout runs out this run", .lockout = 1},
        {.name = "lockout still on", .lockout = 2, .category = 1, .left_lockout = 0, .hold_cleared = false},
        {.name = "action 29, no threat", .action = 29, .category = 1, .left_lockout = 0},
        {.name = "action 29, threat near", .action = 29, .threat = 0x400, .category = 9},
    };
    int64_t threat = 0;
    fakes_.add(bmk::translated::ai_callee::kCpuAiThreatScan, [&threat](uint8_t*, DedaraContext* ctx) { ctx->t3 = threat; });
    w8(kCpuLevel, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t i = 0; i < 128; ++i) {
            w8(kCpuAiActionRing + i, 0);
            w8(kCpuAiContactRing + i, 0);
        }
        w8(kCpuAiActionRing + c.at, c.action);
        w8(slot(0) + 212, 40);
        w8(slot(0) + 95, c.ref);
        w8(slot(1) + 44, c.opponent_flags);
        w32(slot(0) + 152, c.own_height);
        w32(slot(1) + 152, c.opponent_height);
        w32(slot(0) + 96, c.hold);
        w8(slot(0) + 216, c.lockout);
        w32(record(0), 0);
        w32(record(0) + 12, 0x0BADF00D);
        w8(0x801DA088, 0);
        threat = c.threat;
        fakes_.clear_calls();
        run_ai(0);
        EXPECT_EQ(r8(0x801DA088), c.category);
        EXPECT_EQ(r8(slot(0) + 216), c.left_lockout);
        EXPECT_EQ(r32(slot(0) + 96), c.hold_cleared ? 0u : c.hold);
        EXPECT_EQ(r32(record(0) + 12), c.category >= 6 ? 0u : 0x0BADF00Du);
        EXPECT_EQ(fakes_.count(bmk::translated::ai_callee::kCpuAiThreatScan), c.action == 29 ? 1u : 0u);
    }
}

// The pending reaction (own byte +214 category, +215 delay): counted down while no lesson
// runs; at 0 it is dropped for a negative hold, kept at 1 while the fighter is off the floor,
// otherwise its category starts with lockout 250 and +214, +215 and word +96 are cleared.
TEST_F(SelectionTest, PendingReactionCountsDownThenStartsWithLockout250) {
    struct Case {
        const char* name;
        uint32_t delay, hold = 0x00012345, height = 0, lesson = 0;
        uint32_t left_delay, left_category = 12, category = 1, lockout = 0;
    };
    const Case cases[] = {
        {.name = "no delay", .delay = 0, .left_delay = 0},
        {.name = "counting", .delay = 2, .left_delay = 1},
        {.name = "due", .delay = 1, .left_delay = 0, .left_category = 0, .category = 12, .lockout = 250},
        {.name = "due with a negative hold", .delay = 1, .hold = 0xFFFF0000u, .left_delay = 0},
        {.name = "due with a hold half of 0", .delay = 1, .hold = 0x0000FFFFu, .left_delay = 0, .left_category = 0,
         .category = 12, .lockout = 250},
        {.name = "due off the floor", .delay = 1, .height = 1, .left_delay = 1},
        {.name = "lesson", .delay = 2, .lesson = 1, .left_delay = 2, .category = 0},
    };
    w8(kLessonIdleScript, kCmdStop);  // the lesson's fallback script
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w8(slot(0) + 214, 12), w8(slot(0) + 215, c.delay);
        w32(slot(0) + 96, c.hold);
        w32(slot(0) + 152, c.height);
        w8(kLessonKind, c.lesson);
        w8(slot(0) + 216, 0);
        w32(record(0), 0);
        w8(0x801DA088, 0);
        run_ai(0);
        EXPECT_EQ(r8(slot(0) + 215), c.left_delay);
        EXPECT_EQ(r8(slot(0) + 214), c.left_category);
        EXPECT_EQ(r8(0x801DA088), c.category);
        EXPECT_EQ(r8(slot(0) + 216), c.lockout);
        EXPECT_EQ(r32(slot(0) + 96), c.category == 12 ? 0u : c.hold);
    }
    w8(kLessonKind, 0);
}

// The escape rule of the hit state: status kinds 8 to 10 close to an opponent that lands
// hits, each of its eight conditions alone; the chance by level, handler 11 and the human
// bonus slot, each met at its value and one past. A start is category 34 with lockout 20;
// otherwise the hit state ends the run (own +80 and +46 clear).
TEST_F(SelectionTest, HitStateEscapeNeedsEveryConditionAndTheChance) {
    struct Case {
        const char* name;
        uint32_t status_kind = 8;
        uint32_t distance = 0x1000;
        uint32_t opponent_hits = 1, reaction_timer = 7680, height = 0, health = 0x7800, lock = 0, options = 1;
        uint32_t level = 50, handler = 0;
        bool bonus = false;
        int64_t draw = 3;
        bool draws = true, starts = true;
    };
    auto c = [](const char* name) {
        Case k;
        k.name = name;
        return k;
    };
    std::vector<Case> cases;
    auto add = [&](Case k) { cases.push_back(k); };
    {
        Case k = c("level 50: chance 4, r 3");
        add(k);
        k.name = "r 4";
        k.draw = 4, k.starts = false;
        add(k);
        k.name = "only the low byte: 0x103 is 3";
        k.draw = 0x103, k.starts = true;
        add(k);
        k.name = "0x1FF is 255";
        k.draw = 0x1FF, k.starts = false;
        add(k);
    }
    for (auto [kind, ok] : {std::pair{7u, false}, {8u, true}, {0x49u, true}, {10u, true}, {11u, false}}) {
        Case k = c("status kind");
        k.status_kind = kind, k.draws = ok, k.starts = ok;
        add(k);
    }
    auto off = [&](const char* name, auto set) {
        Case k = c(name);
        set(k);
        k.draws = k.starts = false;
        add(k);
    };
    off("distance 0x5800", [](Case& k) { k.distance = 0x5800; });
    off("opponent lands no hits", [](Case& k) { k.opponent_hits = 0; });
    off("reaction timer run out", [](Case& k) { k.reaction_timer = 0; });
    off("height 0x3000", [](Case& k) { k.height = 0x3000; });
    off("no health", [](Case& k) { k.health = 0; });
    off("end-sequence lock", [](Case& k) { k.lock = 140; });
    off("no match options", [](Case& k) { k.options = 0; });
    {
        Case k = c("distance 0x57FF");
        k.distance = 0x57FF;
        add(k);
        k = c("height 0x2FFF");
        k.height = 0x2FFF;
        add(k);
    }
    struct Chance {
        uint32_t level, handler;
        bool bonus;
        uint32_t chance;
    };
    for (const Chance& h : {Chance{9, 0, false, 1}, Chance{20, 0, false, 1}, Chance{21, 0, false, 2},
                            Chance{33, 0, false, 2}, Chance{34, 0, false, 4}, Chance{50, 11, false, 5},
                            Chance{50, 0, true, 16}, Chance{20, 11, true, 8}}) {
        for (uint32_t r : {h.chance - 1, h.chance}) {
            Case k = c("chance");
            k.level = h.level, k.handler = h.handler, k.bonus = h.bonus, k.draw = r, k.starts = r < h.chance;
            add(k);
        }
    }
    {
        Case k = c("level 8 draws and ends");
        k.level = 8, k.draw = 0, k.starts = false;
        add(k);
    }
    w32(kCpuAiScriptSets + 4 * 11, kSetTables);
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.name << ": kind " << k.status_kind << " level " << k.level << " handler "
                                        << k.handler << " bonus " << k.bonus << " draw " << k.draw);
        const uint32_t o = slot(0);
        w8(o, k.handler);
        w8(o + 44, 0x10);
        w8(o + 168, k.status_kind);
        w16(o + 80, 0);
        w16(o + 46, 0);
        w32(o + 152, k.height);
        w16(o + 84, k.health);
        w16(ext(0) + 168, k.reaction_timer);
        w8(o + 216, 0);
        w8(slot(1) + 141, k.opponent_hits);
        w32(kPairDistance, k.distance);
        w8(0x801D889E, k.lock);
        w8(0x801DA091, k.options);
        w8(kCpuLevel, k.level);
        w32(0x801D922C, k.bonus ? slot(1) : slot(0));
        w8(0x801DA088, 0xEE);
        w32(record(0), 0x80250000);
        fakes_.clear_calls();
        randoms_ = {k.draw};
        run_ai(0);
        // The rule's draw, and the script start's own draw of the alternative.
        EXPECT_EQ(fakes_.count(kRandomStub), !k.draws ? 0u : k.starts ? 2u : 1u);
        EXPECT_EQ(r8(0x801DA088), k.starts ? 34u : 0xEEu);
        EXPECT_EQ(r8(o + 216), k.starts ? 20u : 0u);
    }
}

// The hit state without the escape: with own half +80 AND 63 and own half +46 AND 2 both 0
// the run drops the script (unless its category is 6 or 7), clears the pending reaction on
// status bit 0x20, counts a delay of 2 or more down and ends; otherwise it goes on. In a
// lesson player 1's script is dropped first and the run goes on.
TEST_F(SelectionTest, HitStateDropsCountsDownAndEndsOrGoesOn) {
    struct Case {
        const char* name;
        uint32_t player = 0, flags = 0x10, status_level = 0, recovery = 0, category = 1, delay = 5, lesson = 0;
        bool dropped = true;
        uint32_t left_pending = 12, left_delay = 4;
        bool goes_on = false;
    };
    const Case cases[] = {
        {"ends and drops"},
        {.name = "category 5 dropped", .category = 5},
        {.name = "category 6 kept", .category = 6, .dropped = false},
        {.name = "category 7 kept", .category = 7, .dropped = false},
        {.name = "category 8 dropped", .category = 8},
        {.name = "struck: the pending reaction cleared", .flags = 0x30, .left_pending = 0, .left_delay = 0},
        {.name = "delay 2", .delay = 2, .left_delay = 1},
        {.name = "delay 1 stays", .delay = 1, .left_delay = 1},
        {.name = "status level 0x40 has no attack bits", .status_level = 0x40},
        {.name = "status level 1 goes on", .status_level = 1, .delay = 0, .dropped = false, .left_delay = 0,
         .goes_on = true},
        {.name = "recovery bit 1 ends", .recovery = 1},
        {.name = "recovery bit 2 goes on", .recovery = 2, .delay = 0, .dropped = false, .left_delay = 0,
         .goes_on = true},
        {.name = "lesson, player 0 goes on", .delay = 0, .lesson = 1, .dropped = false, .left_delay = 0,
         .goes_on = true},
        {.name = "lesson, player 1 drops and goes on", .player = 1, .delay = 0, .lesson = 1, .left_delay = 0,
         .goes_on = true},
    };
    w8(kLessonIdleScript, kCmdStop);  // the lesson's fallback script
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t o = slot(c.player), rec = record(c.player);
        w8(o + 44, c.flags);
        w8(o + 168, 0);  // no escape
        w16(o + 80, c.status_level), w16(o + 46, c.recovery);
        w8(o + 214, 12), w8(o + 215, c.delay);
        w8(kLessonKind, c.lesson);
        w32(rec + 0, kScriptArea);
        w32(rec + 4, 0x01000000u);
        w8(rec + 24, c.category);
        fakes_.clear_calls();
        run_ai(c.player);
        EXPECT_EQ(fakes_.count(kStopHandler), c.goes_on ? 1u : 0u);
        const uint32_t script = c.dropped ? (c.goes_on ? kLessonIdleScript : 0u) : kScriptArea;
        EXPECT_EQ(r32(rec + 0), script);
        EXPECT_EQ(r32(rec + 4), c.dropped && !c.goes_on ? 0u : 0x01000000u);
        EXPECT_EQ(r8(o + 214), c.left_pending);
        EXPECT_EQ(r8(o + 215), c.left_delay);
    }
    w8(kLessonKind, 0);
}

// The engagement and approach thresholds from the health lead, the clock and the damage log,
// each bound met at its value and one past; A and B come from the own handler's entries.
TEST_F(SelectionTest, ThresholdsFollowTheLeadTheClockAndTheDamageLog) {
    struct Case {
        int64_t lead;
        uint32_t a, b;
        int32_t clock;
        uint32_t damage_log, engage, approach;
    };
    const Case cases[] = {
        {0x2FFF, 0x47, 0x35, 3583, 0, 0x47, 0x35},
        {0x3000, 0x47, 0x35, 3584, 0, 35, 79},      // 1 | ((53 + 26) & 0xFE)
        {0x3000, 0x47, 0x35, 3583, 0, 35, 105},     // 1 | ((53 + 26 + 26) & 0xFE)
        {0x3000, 0x47, 0x34, 3583, 0, 35, 104},     // 0 | ((52 + 26 + 26) & 0xFE)
        {-0x2FFF, 0x47, 0x35, 3584, 0, 0x47, 0x35},
        {-0x3000, 0x47, 0x35, 3584, 0, 106, 27},    // 71 + 35; 1 | (26 & 0xFE)
        {-0x3000, 0x47, 0x35, 3583, 0, 106, 1},     // the clock is low: 1 | 0
        {-0x3000, 0x47, 0x35, -1, 0, 106, 1},       // a negative clock is low too
        {0x3000, 0x47, 0x35, 3583, 1, 142, 1},      // the damage log first: 2A, B AND 1
        {0, 0x90, 0x34, 3584, 1, 0x20, 0},          // 2 x 0x90, low 8 bits
        {0x3000, 0xFF, 0xFF, 3583, 0, 0x7F, 0xFD},  // 1 | ((255 + 127 + 127) & 0xFE): 0x1FD, low 8 bits
    };
    w8(slot(0), 2), w8(slot(1), 3);
    w32(kCpuAiScriptSets + 4 * 2, kSetTables);
    for (uint32_t h : {0u, 1u, 3u}) w8(kCpuAiEngagementBase + h, 0x11 * (h + 1)), w8(kCpuAiApproachBase + h, 0x22 * (h + 1));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "lead " << c.lead << " clock " << c.clock << " log " << c.damage_log);
        lead_ = c.lead;
        w8(kCpuAiEngagementBase + 2, c.a), w8(kCpuAiApproachBase + 2, c.b);
        w32(0x801D5DE0, static_cast<uint32_t>(c.clock));
        w8(ext(0) + 88, c.damage_log);
        w8(ext(1) + 88, 1 - c.damage_log);
        w32(record(0), kScriptArea);
        run_ai(0);
        EXPECT_EQ(r8(kCpuAiEngagementThreshold), c.engage);
        EXPECT_EQ(r8(kCpuAiApproachThreshold), c.approach);
    }
}

TEST_F(SelectionTest, CreditWrapsTheWeightByteAndBothEventsCancel) {
    struct Case {
        uint32_t own_status, opponent_status, weight;
    };
    const Case cases[] = {{0, 0x20, 0x84}, {0x20, 0, 116}, {0x20, 0x20, 124}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weight);
        w8(entry(5, 2), 124);
        w32(kCpuAiLearnSlot, entry(5, 2));
        w8(kCpuAiLearnWindow, 5);
        w8(slot(0) + 44, c.own_status);
        w8(slot(1) + 44, c.opponent_status);
        run_ai(0);
        EXPECT_EQ(r8(entry(5, 2)), c.weight);
        EXPECT_EQ(r32(kCpuAiLearnSlot), 0u);
        EXPECT_EQ(r8(kCpuAiLearnWindow), 4u);
    }
}

TEST_F(SelectionTest, ClosedWindowClearsTheSlotWithoutCredit) {
    w8(entry(5, 0), 10);
    w32(kCpuAiLearnSlot, entry(5, 0));
    w8(kCpuAiLearnWindow, 0);
    w8(slot(1) + 44, 0x20);
    run_ai(0);
    EXPECT_EQ(r8(entry(5, 0)), 10u);
    EXPECT_EQ(r32(kCpuAiLearnSlot), 0u);
}

TEST_F(SelectionTest, DecayEverySixtyFourthRun) {
    w16(kCpuAiTick, 63);
    w8(entry(1, 0), 5);                 // positive, no cool-down
    w8(entry(2, 0), 0xFB);              // -5
    w8(entry(3, 0), 5);
    w8(entry(3, 0) + 1, 0x13);          // cool-down runs out first
    w8(entry(50, 15), 1);               // the last decayed entry
    w8(entry(51, 0), 9);                // past the decayed categories
    run_ai(0);
    EXPECT_EQ(r16(kCpuAiTick), 64u);
    EXPECT_EQ(r8(entry(1, 0)), 4u);
    EXPECT_EQ(r8(entry(2, 0)), 0xFCu);
    EXPECT_EQ(r8(entry(3, 0)), 5u);
    EXPECT_EQ(r8(entry(3, 0) + 1), 0x12u);
    EXPECT_EQ(r8(entry(50, 15)), 0u);
    EXPECT_EQ(r8(entry(51, 0)), 9u);
    run_ai(0);  // tick 65: no decay
    EXPECT_EQ(r8(entry(1, 0)), 4u);
}

TEST_F(SelectionTest, StartOfLearnedCategoryCountsUseAndHalvesAtFifteen) {
    script_set_all({0x80250010, 0x80250020});
    w8(entry(5, 0), 40);
    w8(entry(5, 0) + 1, 0xF3);
    w8(entry(5, 1), 7);
    w8(entry(5, 1) + 1, 0xF0);
    randoms_ = {0x100};  // all used: best score 40/15 = 2; entry 0 scores 2 >= -1
    start(5);
    EXPECT_EQ(static_cast<uint32_t>(ctx_.t9), 0x80250010u);
    EXPECT_EQ(r8(entry(5, 0)), 20u);
    EXPECT_EQ(r8(entry(5, 0) + 1), 0x8Cu);
    EXPECT_EQ(r32(kCpuAiLearnSlot), entry(5, 0));
    EXPECT_EQ(r8(kCpuAiLearnWindow), 170u);
    EXPECT_EQ(r8(0x801DA089), 0u);
    EXPECT_EQ(r8(record(0) + 24), 5u);
    EXPECT_EQ(r8(record(0) + 26), 5u);
    EXPECT_EQ(ctx_.sp, static_cast<int32_t>(kStack));
}

TEST_F(SelectionTest, UnusedAlternativesAreChosenUniformlyByTheFirstDraw) {
    script_set_all({0x80250010, 0x80250020, 0x80250030, 0x80250040});
    for (uint32_t draw = 0; draw < 8; ++draw) {
        SCOPED_TRACE(draw);
        for (uint32_t m = 0; m < 4; ++m) w16(entry(7, m), 0);
        fakes_.clear_calls();
        randoms_ = {static_cast<int64_t>(0x1000 + draw)};
        start(7);
        EXPECT_EQ(fakes_.count(kRandomStub), 1u);
        EXPECT_EQ(r8(0x801DA089), draw % 4);
        EXPECT_EQ(r8(entry(7, draw % 4) + 1), 0x1Cu);
    }
}

TEST_F(SelectionTest, ExplorationSkipsUsedEntries) {
    script_set_all({0x80250010, 0x80250020, 0x80250030});
    w8(entry(8, 0) + 1, 0x10);
    w8(entry(8, 1) + 1, 0x10);
    randoms_ = {0, 1, 3, 2};  // 0 and 1 used, 3 % 3 = 0 used, 2 unused
    start(8);
    EXPECT_EQ(fakes_.count(kRandomStub), 4u);
    EXPECT_EQ(static_cast<uint32_t>(ctx_.t9), 0x80250030u);
}

TEST_F(SelectionTest, CategoriesOneAndTwoOpenNoLearningSlotAndThreeDoes) {
    script_set_all({0x80250010, 0x80250020, 0x80250030});
    w8(entry(3, 2) + 1, 0x10);  // used: category 3 draws again, the others take it
    for (uint32_t c : {1u, 2u, 3u}) {
        SCOPED_TRACE(c);
        w32(kCpuAiLearnSlot, 0);
        w8(kCpuAiLearnWindow, 77);
        randoms_ = {5, 0};  // 5 % 3 = 2, then 0
        start(c);
        EXPECT_EQ(static_cast<uint32_t>(ctx_.t9), c == 3 ? 0x80250010u : 0x80250030u);
        EXPECT_EQ(r32(kCpuAiLearnSlot), c == 3 ? entry(3, 0) : 0u);
        EXPECT_EQ(r8(kCpuAiLearnWindow), c == 3 ? 170u : 77u);
        EXPECT_EQ(r8(0x801DA088), c);
    }
}

// A script start writes the record's command, category and counter bytes, the two start
// bytes, the learning slot, window and chosen entry (categories 3 and up) and its own
// stack frame, and nothing else of the opponent's RAM; ra, s1, s2 and s3 come back.
TEST_F(SelectionTest, StartWritesItsFieldsAndNothingElse) {
    struct Entry {
        int w;
        uint32_t b1;
    };
    struct Case {
        const char* name;
        uint32_t player, category;
        std::vector<Entry> entries;  // weight and byte +1 of each alternative
        std::vector<int64_t> draws;  // the random words, every one of them consumed
        uint32_t chosen;
        uint32_t w_after, b1_after;  // the chosen entry afterwards (categories 3 and up)
    };
    const std::vector<int64_t> hundred_ones(100, 1);
    auto misses_then = [&](int64_t last) {
        std::vector<int64_t> d = hundred_ones;
        d.push_back(last);
        return d;
    };
    const Case cases[] = {
        // best 5/2 = 2, bar -1: -3/2 truncates to -1 and passes, -2 does not.
        {"truncated negative score at the bar", 0, 5, {{5, 0x2C}, {-3, 0x2C}, {-2, 0x1C}, {0, 0x1C}}, {2, 1}, 1, 0xFD,
         0x3C},
        // score 0 passes the bar -1; 0x80000003 is taken unsigned: 3 (signed it would be -1).
        {"score 0 above a negative bar", 1, 5, {{5, 0x2C}, {-3, 0x2C}, {-2, 0x1C}, {0, 0x1C}},
         {6, static_cast<int32_t>(0x80000003u)}, 3, 0x00, 0x2C},
        // the best is the second entry's 9: bar 6, entry 0's 2 misses.
        {"best behind the first entry", 0, 9, {{2, 0x1C}, {9, 0x1C}, {6, 0x1C}}, {0, 2}, 2, 6, 0x2C},
        // best 9, bar 6: 5 misses, 13/2 = 6 passes.
        {"positive bar", 0, 9, {{9, 0x1C}, {5, 0x1C}, {13, 0x2C}, {2, 0x1C}}, {1, 2}, 2, 13, 0x3C},
        // best 40, bar 37: a hundred misses, then the next draw is taken untested.
        {"a hundred weighted misses", 0, 9, {{40, 0x1C}, {1, 0x1C}, {2, 0x1C}}, misses_then(2), 2, 2, 0x2C},
        // entry 2 unused: explore; a hundred draws of a used entry, then one untested.
        {"a hundred exploring misses", 0, 4, {{0, 0x10}, {7, 0x10}, {0, 0x00}, {0, 0x10}}, misses_then(1), 1, 7,
         0x2C},
        // 0x80000002 is taken unsigned: 2, the unused entry (signed it would be -2).
        {"exploring draw taken unsigned", 0, 4, {{0, 0x10}, {7, 0x10}, {0, 0x00}, {0, 0x10}},
         {static_cast<int32_t>(0x80000002u)}, 2, 0, 0x1C},
        // count 15 (0xF0): the weight halves (-5 >> 1 = -3), byte +1 becomes 0x8C.
        {"use count 15 halves", 0, 3, {{-5, 0xF0}, {-128, 0x1C}}, {1, 0}, 0, 0xFD, 0x8C},
        // 0xEF is one below: count 15 with cool-down 12, the weight stays.
        {"byte 239 counts on", 0, 3, {{-5, 0xEF}, {-128, 0x1C}}, {1, 0}, 0, 0xFB, 0xFC},
        // below category 3: one draw, no learning state touched.
        {"category 2", 0, 2, {{3, 0x1C}, {3, 0x1C}, {3, 0x1C}}, {5}, 2, 0, 0},
    };
    constexpr uint32_t kAiFrom = 0x801D9500u, kAiBytes = 0xC00u, kFrame = kStack - 16;
    constexpr uint32_t kTable = kSetTables + 0x100, kSet = kSetTables + 0x200, kScripts = 0x80251000u;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::scribble(rdram_, kAiFrom, kAiBytes);
        testkit::scribble(rdram_, kFrame, 16);
        const uint32_t n = static_cast<uint32_t>(c.entries.size());
        w8(slot(c.player), 2);  // handler 2: its own category table
        w32(kCpuAiScriptSets + 8, kTable);
        w32(kTable + 4 * c.category, kSet);
        w16(kSet, n);
        for (uint32_t i = 0; i < n; ++i) {
            w32(kSet + 4 + 4 * i, kScripts + 0x10 * i + c.category);
            w8(entry(c.category, i), static_cast<uint32_t>(c.entries[i].w) & 0xFF);
            w8(entry(c.category, i) + 1, c.entries[i].b1);
        }
        testkit::RamModel ai = testkit::ram_model(rdram_, kAiFrom, kAiBytes);
        testkit::RamModel frame = testkit::ram_model(rdram_, kFrame, 16);
        const uint32_t rec = record(c.player);
        ai.set16(rec + 4, 0);
        ai.set8(rec + 24, c.category);
        ai.set8(rec + 25, 0);
        ai.set8(rec + 26, c.category);
        ai.set8(0x801DA088, c.category);
        ai.set8(0x801DA089, c.chosen);
        if (c.category >= 3) {
            ai.set32(kCpuAiLearnSlot, entry(c.category, c.chosen));
            ai.set8(kCpuAiLearnWindow, 170);
            ai.set8(entry(c.category, c.chosen), c.w_after);
            ai.set8(entry(c.category, c.chosen) + 1, c.b1_after);
        }
        frame.set32(kFrame + 0, 0x80123450);
        frame.set32(kFrame + 4, 0x80123451);
        frame.set32(kFrame + 8, 0x80123452);
        frame.set32(kFrame + 12, 0x80123453);

        ctx_.ra = static_cast<int32_t>(0x80123450u);
        ctx_.s1 = static_cast<int32_t>(0x80123451u);
        ctx_.s2 = static_cast<int32_t>(0x80123452u);
        ctx_.s3 = static_cast<int32_t>(0x80123453u);
        ctx_.fp = static_cast<int32_t>(slot(c.player));
        ctx_.k1 = static_cast<int32_t>(rec);
        ctx_.t3 = c.category;
        ctx_.sp = static_cast<int32_t>(kStack);
        fakes_.clear_calls();
        randoms_.assign(c.draws.begin(), c.draws.end());
        run(kStartScript);

        EXPECT_EQ(fakes_.count(kRandomStub), c.draws.size());
        EXPECT_EQ(static_cast<uint32_t>(ctx_.t9), kScripts + 0x10 * c.chosen + c.category);
        EXPECT_EQ(testkit::ram_differences(rdram_, ai), "");
        EXPECT_EQ(testkit::ram_differences(rdram_, frame), "");
        EXPECT_EQ(ctx_.sp, static_cast<int32_t>(kStack));
        EXPECT_EQ(ctx_.ra, static_cast<int32_t>(0x80123450u));
        EXPECT_EQ(ctx_.s1, static_cast<int32_t>(0x80123451u));
        EXPECT_EQ(ctx_.s2, static_cast<int32_t>(0x80123452u));
        EXPECT_EQ(ctx_.s3, static_cast<int32_t>(0x80123453u));
    }
}

TEST_F(SelectionTest, LessonFlagGivesTheFallbackScriptAndLeavesTheRecord) {
    w8(kLessonKind, 1);
    w32(record(0) + 4, 0x03040000);
    w32(record(0) + 24, 0x09080700);
    start(12);
    EXPECT_EQ(ctx_.t9, static_cast<int32_t>(0x801C5AC6u));
    EXPECT_EQ(r32(record(0) + 4), 0x03040000u);
    EXPECT_EQ(r32(record(0) + 24), 0x09080700u);
    EXPECT_EQ(fakes_.count(kRandomStub), 0u);
}

TEST_F(SelectionTest, ApproachPartEndsAtDistance0x13100) {
    w8(kCpuAiApproachBase, 0xFE);
    w8(slot(1) + 44, 0x10);  // an opponent in hit state asks for category 2
    for (auto [d, category] : {std::pair{0x130FFu, 2u}, std::pair{0x13100u, 1u}}) {
        SCOPED_TRACE(d);
        w32(kPairDistance, d);
        w32(record(0), 0);
        run_ai(0);
        EXPECT_EQ(r8(0x801DA088), category);
    }
}

TEST_F(SelectionTest, DistanceBandsWhenEngaging) {
    w8(kCpuAiEngagementBase, 0xFF);  // the engagement draw passes
    w16(slot(0) + 80, 1);
    w16(slot(1) - 388, 40);  // opponent long on the floor (kept above 29 by the run)
    struct Case {
        uint32_t d, category;
    };
    for (const Case& c : {Case{0x47FF, 17}, Case{0x4800, 18}, Case{0x9000, 19}, Case{0xC001, 19}}) {
        SCOPED_TRACE(c.d);
        w32(kPairDistance, c.d);
        w32(record(0), 0);
        randoms_ = {0x10};
        run_ai(0);
        EXPECT_EQ(r8(0x801DA088), c.category);
    }
}

}  // namespace
}  // namespace ai_test
