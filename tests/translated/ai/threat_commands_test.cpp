// Threat scan, health lead, the select commands' condition kinds, the jumps on threats,
// handlers and pending reactions, the script drop and the script switch.
#include "ai_fixture.h"

#include <utility>
#include <vector>

namespace ai_test {
namespace {

constexpr uint32_t kHealthLead = 0x801C1870u;
constexpr uint32_t kCondAhead = 0x801C1938u;
constexpr uint32_t kCondBehind = 0x801C1954u;
constexpr uint32_t kCondFlagClear = 0x801C1970u;
constexpr uint32_t kJump = 0x801C1988u;
constexpr uint32_t kJumpAfter = 0x801C198Cu;
constexpr uint32_t kWaitReaction = 0x801C199Cu;
constexpr uint32_t kMarkedThreat = 0x801C19E4u;
constexpr uint32_t kSecondThreatNear = 0x801C1A04u;
constexpr uint32_t kThreatNear = 0x801C1A44u;
constexpr uint32_t kOpponentHandler = 0x801C1A7Cu;
constexpr uint32_t kDropScript = 0x801C1AA4u;
constexpr uint32_t kScanNoRange = 0x801C1B08u;
constexpr uint32_t kScan = 0x801C1B10u;
constexpr uint32_t kScanGivenRange = 0x801C1B14u;
constexpr uint32_t kSwitchScript = 0x801C1C3Cu;
constexpr uint32_t kSelectCaseFalse = 0x801C185Cu;
constexpr uint32_t kSwitchFlag = 0x801D9188u;
constexpr uint32_t kLineUp = 0x8004A328u;
constexpr uint32_t kAt = kScriptArea + 0x200;  // a multiple of 4
constexpr uint32_t kTarget = 0x80251230u;
constexpr uint32_t kNone = 0x10000000u;

class ThreatTest : public AiTest {
protected:
    void SetUp() override {
        AiTest::SetUp();
        real_routines();  // the real lead, scan and drop
        for (uint32_t a : {kNextCommand, kDispatchLoaded, kEndFrame, kSelectCaseFalse}) fakes_.add(a);
        ctx_.fp = static_cast<int32_t>(slot(0));
        ctx_.gp = static_cast<int32_t>(slot(1));
        ctx_.k1 = static_cast<int32_t>(record(0));
        ctx_.v1 = 0;
    }
    // A spawned threat in `s` at offset (dx, dz) x 256 from the own fighter, owned by player 1.
    void threat(uint32_t s, int32_t dx, int32_t dz, int32_t facing = 2) {
        w8(slot(s) + kObjHandler, 18);
        w8(slot(s) + 84, 1);
        w32(slot(s) + 4, static_cast<uint32_t>(dx * 256));
        w32(slot(s) + 8, static_cast<uint32_t>(dz * 256));
        w32(slot(s) + 104, static_cast<uint32_t>(dx * 256));
        w8(slot(s) + 36, static_cast<uint32_t>(facing));
    }
    // Runs a command at kAt with operand `r` and the target word at kAt + 4; returns t9 after.
    uint32_t exec(uint32_t handler, uint8_t r = 0) {
        w8(kAt, 0x30);
        w8(kAt + 1, r);
        w32(kAt + 4, kTarget);
        fakes_.clear_calls();
        ctx_.t9 = static_cast<int32_t>(kAt);
        run(handler);
        return static_cast<uint32_t>(ctx_.t9);
    }
    // The return address the command's exit (the next command or the dispatch) received:
    // the one its call of the threat scan left.
    uint32_t exit_ra() const { return static_cast<uint32_t>(fakes_.calls().back().ra); }
    void scan(uint32_t entry = kScan) {
        run(entry);
    }
};

TEST_F(ThreatTest, HealthLeadInBothForms) {
    struct Row { uint32_t own, other, own_flag, other_flag; int32_t lead; };
    const Row rows[] = {{0x7800, 0x1000, 1, 1, 0x6800},   {0x1000, 0x7800, 1, 1, -0x6800},
                        {0x1000, 0x1000, 0, 1, 30720},    {0x1000, 0x1000, 1, 0, -30720},
                        {0x8000, 0, 1, 1, -32768}};
    for (const Row& r : rows) {
        w16(slot(0) + 84, r.own);
        w16(slot(1) + 84, r.other);
        w8(slot(0) + 143, r.own_flag);
        w8(slot(1) + 143, r.other_flag);
        run(kHealthLead);
        EXPECT_EQ(static_cast<int32_t>(ctx_.s6), r.lead) << std::hex << r.own << " " << r.other;
    }
    // Line-up form: ((R1 - R0) << 15) + health - 0x8000 for each; only a deficit counts, halved.
    w8(kFightState, 0x21);
    w8(kLineUp + 0, 1);
    w8(kLineUp + 1, 2);  // own: one in reserve
    w8(kLineUp + 16, 0);
    w8(kLineUp + 17, 2);  // opponent: two
    // Odd deficits show the halving rounds down; a deficit of 1 still counts, one of 0 not.
    for (auto [own, other] : {std::pair{0x7800, 0x1000}, {0x7801, 0x1000}, {0x7800, 0x1001}, {0x8000, 0x0001},
                              {0x8000, 0x0000}}) {
        SCOPED_TRACE(testing::Message() << std::hex << own << " " << other);
        w16(slot(0) + 84, static_cast<uint32_t>(own));
        w16(slot(1) + 84, static_cast<uint32_t>(other));
        run(kHealthLead);
        const int32_t a = (1 << 15) + own - 0x8000, b = (2 << 15) + other - 0x8000;
        EXPECT_EQ(static_cast<int32_t>(ctx_.s6), a - b < 0 ? (a - b) >> 1 : 0);
    }
    w16(slot(0) + 84, 0x7800);
    w16(slot(1) + 84, 0x1000);
    ctx_.fp = static_cast<int32_t>(slot(1));  // slot 1 reads the second record as its own
    ctx_.gp = static_cast<int32_t>(slot(0));
    run(kHealthLead);
    EXPECT_EQ(static_cast<int32_t>(ctx_.s6), 0);
}

TEST_F(ThreatTest, ConditionKinds) {
    w32(kAt, kTarget);
    struct Row { uint32_t entry; uint32_t own, other; uint32_t flag; bool success; };
    const Row rows[] = {{kCondAhead, 0x3000, 0, 0, true},     {kCondAhead, 0x2FFF, 0, 0, false},
                        {kCondBehind, 0, 0x3001, 0, true},    {kCondBehind, 0, 0x3000, 0, false},
                        {kCondFlagClear, 0, 0, 0, true},      {kCondFlagClear, 0, 0, 1, false},
                        // the lead compares signed: a lead counts as neither a large deficit nor
                        // the other way round, and the flag byte only steers the third kind
                        {kCondBehind, 0x3000, 0, 1, false},   {kCondAhead, 0, 0x3000, 1, false},
                        {kCondFlagClear, 0x3000, 0, 0, true}};
    for (const Row& r : rows) {
        w16(slot(0) + 84, r.own);
        w16(slot(1) + 84, r.other);
        w8(slot(0) + 143, 1);
        w8(slot(1) + 143, 1);
        w8(kFightByte5DE2, r.flag);
        ctx_.t1 = static_cast<int32_t>(kAt);
        ctx_.a3 = 3;
        ctx_.t9 = 0;
        fakes_.clear_calls();
        run(r.entry);
        EXPECT_EQ(fakes_.count(kNextCommand), r.success ? 1u : 0u) << std::hex << r.entry << " " << r.own;
        EXPECT_EQ(fakes_.count(kSelectCaseFalse), r.success ? 0u : 1u);
        EXPECT_EQ(static_cast<uint32_t>(ctx_.t9), r.success ? kTarget : 0u);
        EXPECT_EQ(ctx_.a3, r.success ? 3 : 2);
    }
}

// The two lead kinds call the health lead as the call at 0x801C193A does, returning to
// 0x801C1942; the flag kind calls nothing.
TEST_F(ThreatTest, LeadKindsCallTheHealthLeadWithTheirReturnAddress) {
    fakes_.add(bmk::translated::ai_callee::kCpuAiHealthLead, [](uint8_t*, DedaraContext* ctx) { ctx->s6 = 0x3000; });
    w32(kAt, kTarget);
    for (uint32_t entry : {kCondAhead, kCondBehind, kCondFlagClear}) {
        SCOPED_TRACE(entry);
        ctx_.t1 = static_cast<int32_t>(kAt);
        ctx_.a3 = 3;
        ctx_.ra = 0x80001234;
        fakes_.clear_calls();
        run(entry);
        const auto calls = fakes_.calls_to(bmk::translated::ai_callee::kCpuAiHealthLead);
        ASSERT_EQ(calls.size(), entry == kCondFlagClear ? 0u : 1u);
        if (!calls.empty()) {
            EXPECT_EQ(static_cast<uint32_t>(calls[0].ra), 0x801C1942u);
        }
        EXPECT_EQ(fakes_.count(kNextCommand), entry == kCondBehind ? 0u : 1u);
    }
}

TEST_F(ThreatTest, ScanCountsTheOpponentsNearThreats) {
    w8(kCpuAiReach, 3);
    w8(record(0) + 14, 5);
    scan();
    EXPECT_EQ(static_cast<uint32_t>(ctx_.t3), kNone);
    EXPECT_EQ(static_cast<uint32_t>(ctx_.t4), kNone);
    EXPECT_EQ(ctx_.t5, 0);
    EXPECT_EQ(ctx_.s4, 64);  // (5 + 3) squared
    ctx_.s4 = 7;  // this entry starts the radius term from 0
    run(kScanNoRange);
    EXPECT_EQ(ctx_.s4, 9);
    ctx_.s4 = 7;
    run(kScanGivenRange);
    EXPECT_EQ(ctx_.s4, 100);

    threat(2, 10, 0);         // 100
    threat(3, 3, 4);          // 25, and marked
    w8(slot(3) + 138, 12);
    threat(4, 1, 1);          // 2, but another kind of object
    w8(slot(4) + kObjHandler, 17);
    threat(5, 1, 0);          // 1, but the own player's
    w8(slot(5) + 84, 0);
    threat(6, 0, 1);          // 1, but byte +97 is 20
    w8(slot(6) + 97, 20);
    threat(39, 6, 0);         // 36, in the last slot
    scan();
    EXPECT_EQ(ctx_.t3, 25);
    EXPECT_EQ(ctx_.t4, 36);
    EXPECT_EQ(ctx_.t5, 12);
    EXPECT_EQ(ctx_.s5, 25);
    // Byte +97 of 20 and 21 leave the object out; the values next to them do not.
    for (auto [b97, counts] : {std::pair{19u, true}, {20u, false}, {21u, false}, {22u, true}}) {
        SCOPED_TRACE(b97);
        w8(slot(6) + 97, b97);
        scan();
        EXPECT_EQ(ctx_.t3, counts ? 1 : 25);
        EXPECT_EQ(ctx_.t4, counts ? 25 : 36);
    }
}

TEST_F(ThreatTest, FarThreatsCountOnlyComingTowardsTheFighter) {
    // d = (own +104 - object +104) >> 8; the object sits at dx (x 256) so d = -dx.
    struct Row { int32_t dx; int32_t facing; bool counts; };
    const Row rows[] = {{8192, 2, true},  {8192, -2, true},  {8193, 2, false}, {8193, -2, true},
                        {-8192, -2, false}, {-8192, 2, true}, {-8191, -2, true}, {-9000, 2, true},
                        {-9000, -2, false}};
    for (const Row& r : rows) {
        threat(2, r.dx, 0, r.facing);
        scan();
        EXPECT_EQ(static_cast<uint32_t>(ctx_.t3) != kNone, r.counts) << r.dx << " " << r.facing;
    }
}

TEST_F(ThreatTest, Jumps) {
    EXPECT_EQ(exec(kJump), kTarget);
    ctx_.t9 = static_cast<int32_t>(kAt + 9);  // a handler that already added 8
    run(kJumpAfter);
    EXPECT_EQ(static_cast<uint32_t>(ctx_.t9), kTarget);

    w8(slot(1) + kObjHandler, 7);
    EXPECT_EQ(exec(kOpponentHandler, 6), kTarget);
    EXPECT_EQ(exec(kOpponentHandler, 7), kAt + 8);
    w8(slot(1) + kObjHandler, 0);
    EXPECT_EQ(exec(kOpponentHandler, 255), kAt + 8);
    EXPECT_EQ(fakes_.count(kNextCommand), 1u);

    // Marked threats.
    EXPECT_EQ(exec(kMarkedThreat), kAt + 8);
    EXPECT_EQ(exit_ra(), 0x801C19EEu);
    threat(9, 50, 0);
    w8(slot(9) + 138, 12);
    EXPECT_EQ(exec(kMarkedThreat), kTarget);
    EXPECT_EQ(exit_ra(), 0x801C19EEu);
}

TEST_F(ThreatTest, RangeJumps) {
    // Nearest threat, or the players' distance when there is none: jumps within 2r.
    w32(kPairDistance, 20 * 256 + 255);
    EXPECT_EQ(exec(kThreatNear, 10), kTarget);    // 20 <= 2 x 10
    EXPECT_EQ(exit_ra(), 0x801C1A4Eu);
    EXPECT_EQ(exec(kThreatNear, 9), kAt + 8);
    w8(kCpuAiReach, 50);  // the radius term does not enter these tests
    threat(2, 3, 4);       // 5
    EXPECT_EQ(exec(kThreatNear, 3), kTarget);
    EXPECT_EQ(exec(kThreatNear, 2), kAt + 8);
    // Second threat: r = 255 jumps exactly when two count.
    EXPECT_EQ(exec(kSecondThreatNear, 255), kAt + 8);
    threat(3, 100, 0);
    EXPECT_EQ(exec(kSecondThreatNear, 255), kTarget);
    EXPECT_EQ(exec(kSecondThreatNear, 50), kTarget);  // second at 100 <= 2 x 50
    EXPECT_EQ(exec(kSecondThreatNear, 49), kAt + 8);
    EXPECT_EQ(exit_ra(), 0x801C1A0Eu);
}

TEST_F(ThreatTest, WaitReaction) {
    struct Row { uint32_t delay, category; bool waits; };
    const Row rows[] = {{1, 4, true}, {1, 6, true}, {1, 7, false}, {2, 4, false}, {0, 5, false}};
    for (const Row& r : rows) {
        w8(slot(0) + 215, r.delay);
        w8(slot(0) + 214, r.category);
        w8(kAt + 1, 4);
        w8(kAt + 2, 5);
        w8(kAt + 3, 6);
        fakes_.clear_calls();
        ctx_.t9 = static_cast<int32_t>(kAt);
        run(kWaitReaction);
        EXPECT_EQ(fakes_.count(kEndFrame), r.waits ? 1u : 0u) << r.delay << " " << r.category;
        EXPECT_EQ(static_cast<uint32_t>(ctx_.t9), r.waits ? kAt : kAt + 4);
    }
}

TEST_F(ThreatTest, DropAndSwitch) {
    w32(record(0), 0x80251111u);
    run(kDropScript);
    EXPECT_EQ(r32(record(0)), 0u);
    EXPECT_EQ(fakes_.count(kEndFrame), 1u);

    uint32_t category = 0, start_ra = 0;
    fakes_.add(kStartScript, [&category, &start_ra](uint8_t*, DedaraContext* ctx) {
        category = static_cast<uint32_t>(ctx->t3);
        start_ra = static_cast<uint32_t>(ctx->ra);
        ctx->t9 = static_cast<int32_t>(kTarget);
    });
    w32(kSwitchFlag, 0x00ABCDEFu);
    exec(kSwitchScript, 33);
    EXPECT_EQ(category, 33u);
    EXPECT_EQ(r32(kSwitchFlag), 0x01ABCDEFu);  // only the top byte
    EXPECT_EQ(static_cast<uint32_t>(ctx_.t9), kTarget);
    ASSERT_EQ(fakes_.count(kNextCommand), 1u);
    // The start is called from 0x801C1C46; the next command is jumped to with that return address.
    EXPECT_EQ(start_ra, 0x801C1C4Eu);
    EXPECT_EQ(static_cast<uint32_t>(fakes_.calls_to(kNextCommand)[0].ra), 0x801C1C4Eu);
}

}  // namespace
}  // namespace ai_test
