// Timed input commands, pauses, the move request and the one-step commands: what each
// leaves in the record and the fighters and where the script goes on.
#include "ai_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <tuple>
#include <vector>

#include "testkit/thread_snapshot.h"

namespace ai_test {
namespace {

// Each test writes one script command's bytes into the emulated memory, sets up the fighters and
// the own script record, and runs a single handler at its address. The handler's possible exits
// are faked, so the run ends where the script would go on, and the test then reads the record, the
// fighters and t9. The simple commands come first. The move request follows with its own fixture,
// because its outcome also depends on ready tests, move lists, random draws and the opponent's
// state. Most values are chosen to sit on both sides of a limit.
constexpr uint32_t kDirectionRangeB = 0x801C0FD8u;
constexpr uint32_t kDirectionRandom = 0x801C0FE0u;
constexpr uint32_t kStatePair = 0x801C0FE8u;
constexpr uint32_t kWait = 0x801C1008u;
constexpr uint32_t kDirectionRange = 0x801C1018u;
constexpr uint32_t kDirectionLockout = 0x801C1020u;
constexpr uint32_t kButtons = 0x801C1028u;
constexpr uint32_t kPause = 0x801C1150u;
constexpr uint32_t kRequestMove = 0x801C118Cu;
constexpr uint32_t kFaceOpponentCmd = 0x801C1544u;
constexpr uint32_t kSetRangeCategory = 0x801C1554u;
constexpr uint32_t kFaceOpponent = 0x801B616Cu;
constexpr uint32_t kPickTable = 0x801C1174u;
// Two levels of pointers: the word for a handler leads to that handler's own table, whose words
// lead to lists of moves ended by a zero byte.
constexpr uint32_t kLinkTable = 0x801C4BBCu;
// The three move tables hold one byte per handler and lie 12 bytes apart, so handler 11 reads the
// last byte before the next table begins.
constexpr uint32_t kMoveTableA = 0x801C5025u;
constexpr uint32_t kMoveTableB = 0x801C5031u;
constexpr uint32_t kMoveTableC = 0x801C503Du;
constexpr uint32_t kLooseHealth = 0x801DA09Fu;
constexpr uint32_t kAt = kScriptArea + 0x100;

class TimedTest : public AiTest {
protected:
    void SetUp() override {
        AiTest::SetUp();
        // The three exits are faked so that a handler stops at its exit instead of running on into
        // further script commands. exec() tells from the call counts which one was taken.
        for (uint32_t a : {kContinueCommand, kNextCommand, kEndFrame}) fakes_.add(a);
        ctx_.fp = static_cast<int32_t>(slot(0));
        ctx_.gp = static_cast<int32_t>(slot(1));
        ctx_.k1 = static_cast<int32_t>(record(0));
        w8(slot(0) + 36, 2);
    }
    // Runs `handler` on the command bytes `bytes` at kAt; returns the exit taken.
    uint32_t exec(uint32_t handler, std::initializer_list<uint8_t> bytes) {
        uint32_t a = kAt;
        for (uint8_t b : bytes) w8(a++, b);
        // The log is cleared before the run, so a call count checked after exec() covers that one
        // command and not earlier ones in the same test.
        fakes_.clear_calls();
        ctx_.t9 = static_cast<int32_t>(kAt);
        run(handler);
        uint32_t exit = 0, exits = 0;
        for (uint32_t e : {kContinueCommand, kNextCommand, kEndFrame}) {
            if (fakes_.count(e) != 0) exit = e;
            exits += static_cast<uint32_t>(fakes_.count(e));
        }
        // A handler has to leave through exactly one exit; taking none, or passing through two,
        // fails here even when the caller ignores the returned address.
        EXPECT_EQ(exits, 1u);
        return exit;
    }
    uint32_t t9() const { return static_cast<uint32_t>(ctx_.t9); }
    uint32_t rec(uint32_t off) const { return record(0) + off; }
};

TEST_F(TimedTest, DirectionFlagsFollowTheFacing) {
    struct Row { uint8_t f; int32_t facing; uint32_t d; };
    // Bits 1 and 2 of the operand are relative to the facing and swap between 0x200 and 0x100 when
    // it turns. With both set the result is that of bit 2 alone. Bits 4 and 8 ignore the facing
    // and move up four places: 15 at facing -2 gives 0x200 + 0x40 + 0x80 = 0x2C0.
    const Row rows[] = {{1, 2, 0x200}, {1, -2, 0x100}, {2, 2, 0x100}, {2, -2, 0x200}, {3, 2, 0x100},
                        {3, -2, 0x200}, {4, 2, 0x40},   {8, 2, 0x80},   {12, -2, 0xC0}, {15, -2, 0x2C0},
                        {0, 2, 0}};
    for (const Row& r : rows) {
        w8(slot(0) + 36, static_cast<uint32_t>(r.facing));
        // Filled with ones so that the handler's clearing of the word shows; a record that started
        // at zero would pass without it.
        w32(rec(20), 0xFFFFFFFFu);
        EXPECT_EQ(exec(kDirectionRange, {0x30, r.f, 7, 9}), kContinueCommand);
        EXPECT_EQ(r32(rec(8)), r.d) << int(r.f) << " " << r.facing;
        EXPECT_EQ(r8(rec(5)), 7u);
        EXPECT_EQ(r8(rec(14)), 9u);
        EXPECT_EQ(r32(rec(20)), 0u);
        EXPECT_EQ(t9(), kAt + 4);
    }
}

TEST_F(TimedTest, VariantsDifferInLockoutAndFrames) {
    // This variant stores the last operand only at record +14. The lockout variant below writes
    // the same 33 to fighter +216 as well, so this one has to run first, while that byte is still
    // 0.
    exec(kDirectionRangeB, {0x30, 2, 5, 33});
    EXPECT_EQ(r32(rec(8)), 0x100u);
    EXPECT_EQ(r8(rec(14)), 33u);
    EXPECT_EQ(r8(slot(0) + 216), 0u);
    exec(kDirectionLockout, {0x30, 2, 5, 33});
    EXPECT_EQ(r8(slot(0) + 216), 33u);
    EXPECT_EQ(fakes_.count(kRandomStub), 0u);
    // Random frames: (draw & n) + 2, kept to a byte.
    struct Row { uint8_t n; int64_t draw; uint32_t frames; };
    // The sum wraps in a byte: 254 & 255 is 254, plus 2 is 256, stored as 0, and 255 gives 257,
    // stored as 1. For 0x13 with n = 0x0F the masked draw is 3, which gives 5 frames.
    for (const Row r : {Row{0, 0xFFFF, 2}, Row{255, 254, 0}, Row{255, 255, 1}, Row{0x0F, 0x13, 5}}) {
        randoms_ = {r.draw};
        exec(kDirectionRandom, {0x30, 1, r.n, 4});
        EXPECT_EQ(r8(rec(5)), r.frames) << int(r.n) << " " << r.draw;
        EXPECT_EQ(r32(rec(8)), 0x200u);
    }
}

TEST_F(TimedTest, ButtonsHeldAndPicked) {
    const uint8_t picks[24] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x03, 0x30, 0x01, 0x02, 0x04, 0x08,
                               0x10, 0x20, 0x0C, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x01, 0x02, 0x04};
    for (uint32_t i = 0; i < 24; ++i) w8(kPickTable + i, picks[i]);
    // 0xFF shares a bit with every nonzero mask, so reading one entry too far would press a button
    // in the 0x40 row, where no table entry matches.
    w8(kPickTable + 24, 0xFF);  // past the table: never read
    struct Row { uint8_t b; int64_t draw; uint32_t word; uint32_t range; };
    // The low half of the word is what is held, the high half what is pressed. The draw's low four
    // bits give the first entry, and the search goes forward until an entry shares a bit with the
    // mask; the shared bits are pressed. Draw 0x16 starts at entry 6, where 0x03 misses 0x20, and
    // entry 7, 0x30, gives 0x20.
    const Row rows[] = {
        {255, 0x10, 0x00010001, 255},   // holds 0x01, presses entry 0 & 1
        {255, 0x01, 0x00010001, 255},   // entries 1-5 miss, entry 6 (0x03) gives 0x01
        {0xC3, 0x02, 0x00030003, 3},    // holds 3; entry 2 (0x04) misses, entry 6 gives 0x03
        {0xC3, 0x00, 0x00010003, 3},
        {0x30, 0x0E, 0x00100000, 0x30}, // entry 14 (0x0C) misses, entry 19 gives 0x10
        {0x40, 0x05, 0x00000000, 0x40}, // no byte shares a bit: nothing pressed
        {0x20, 0x16, 0x00200000, 0x20}, // from entry 6 on: entry 7 (0x30)
    };
    for (const Row& r : rows) {
        randoms_ = {r.draw};
        exec(kButtons, {0x30, 0, 6, r.b});
        EXPECT_EQ(r32(rec(8)), r.word) << std::hex << int(r.b) << " " << r.draw;
        EXPECT_EQ(r8(rec(14)), r.range) << std::hex << int(r.b);
        EXPECT_EQ(r8(rec(5)), 6u);
    }
    // b = 0: nothing pressed, no draw.
    fakes_.clear_calls();
    w8(slot(0) + 36, static_cast<uint32_t>(-2));
    // The direction operand still works without buttons: 2 at facing -2 gives 0x200, and both
    // button halves stay clear.
    exec(kButtons, {0x30, 2, 6, 0});
    EXPECT_EQ(r32(rec(8)), 0x200u);
    EXPECT_EQ(fakes_.count(kRandomStub), 0u);
}

TEST_F(TimedTest, PairWaitAndPause) {
    w32(rec(20), 0x11223344u);
    w32(rec(8), 0xFFFFFFFFu);
    // The first operand is the frame count at +5; the other two go to the low half of word +20.
    // The other commands in this test clear that whole word.
    exec(kStatePair, {0x30, 9, 0x41, 0x42});
    EXPECT_EQ(r8(rec(22)), 0x41u);
    EXPECT_EQ(r8(rec(23)), 0x42u);
    EXPECT_EQ(r16(rec(20)), 0x1122u);  // the rest of word +20 stays
    EXPECT_EQ(r32(rec(8)), 0u);
    EXPECT_EQ(r8(rec(5)), 9u);
    EXPECT_EQ(t9(), kAt + 4);

    EXPECT_EQ(exec(kWait, {0x30, 0}), kContinueCommand);
    EXPECT_EQ(r32(rec(20)), 0u);
    EXPECT_EQ(r8(rec(5)), 0u);  // 256 frames
    EXPECT_EQ(t9(), kAt + 2);

    // A pause of 250 leaves t9 on the command itself, so the script would read the same pause
    // again. 249 and 7 step past its two bytes.
    for (const auto& [n, next] : {std::pair{uint8_t{7}, kAt + 2}, std::pair{uint8_t{250}, kAt},
                                  std::pair{uint8_t{249}, kAt + 2}}) {
        w8(rec(14), 5);
        w32(rec(20), 1);
        exec(kPause, {0x30, n});
        EXPECT_EQ(t9(), next) << int(n);
        EXPECT_EQ(r8(rec(5)), n);
        EXPECT_EQ(r8(rec(14)), 0u);
        EXPECT_EQ(r32(rec(20)), 0u);
    }
}

TEST_F(TimedTest, RangeCategoryAndTurning) {
    // The stored range is the operand plus the reach, kept to a byte: 200 + 100 = 300 is stored as
    // 44.
    for (const auto& [reach, r, stored] : {std::tuple{10u, 20u, 30u}, std::tuple{200u, 100u, 44u}}) {
        w8(kCpuAiReach, reach);
        EXPECT_EQ(exec(kSetRangeCategory, {0x30, static_cast<uint8_t>(r), 21, 0}), kNextCommand);
        EXPECT_EQ(r8(rec(12)), stored);
        EXPECT_EQ(r8(rec(13)), 21u);
        EXPECT_EQ(t9(), kAt + 4);
    }
    // The real turn: player 1 behind player 2's position faces +2.
    w8(slot(0) + 36, static_cast<uint32_t>(-2));
    w32(slot(0) + 104, 100);
    w32(slot(1) + 104, 900);
    EXPECT_EQ(exec(kFaceOpponentCmd, {0x30, 0}), kNextCommand);
    EXPECT_EQ(r8s(slot(0) + 36), 2);
    EXPECT_EQ(t9(), kAt + 2);
}

// The move request. Own fighter of handler 4 standing with attack bits, opponent of
// handler 6 at full health; neither substitution applies unless a test opens it.
class RequestTest : public TimedTest {
protected:
    void SetUp() override {
        TimedTest::SetUp();
        // The turn is faked here because the request calls it once when it goes through, so done()
        // can use that call as the sign of success.
        fakes_.add(kFaceOpponent);
        w8(slot(0) + kObjHandler, 4);
        w8(slot(1) + kObjHandler, 6);
        w16(slot(0) + 80, 1);
        w8(slot(0) + 141, 3);
        // Each table gets a different byte for handler 4, so the move found at fighter +191 tells
        // which table was used, or that the asked move went through unchanged.
        w8(kMoveTableA + 4, 0xA4);
        w8(kMoveTableB + 4, 0xB4);
        w8(kMoveTableC + 4, 0xC4);
    }
    uint32_t ask(uint8_t move = 0x22) { return exec(kRequestMove, {0x30, move}); }
    bool done() const { return fakes_.count(kFaceOpponent) == 1; }
    // An empty record also passes this test, so a test that expects a stop puts a nonzero script
    // position at +0 first.
    bool stopped() const { return r32(rec(0)) == 0 && r32(rec(4)) == 0; }
    // A move-link list `n` of the own handler holding `moves` (zero added).
    void link_list(uint32_t n, std::initializer_list<uint8_t> moves) {
        // Lists lie 0x20 bytes apart, so one holds at most 31 moves and its zero before running
        // into the next. List 5 starts at 0x802701A0.
        const uint32_t table = 0x80270000u, list = 0x80270100u + 0x20 * n;
        w32(kLinkTable + 4 * 4, table);
        w32(table + 4 * n, list);
        uint32_t a = list;
        for (uint8_t m : moves) w8(a++, m);
        w8(a, 0);
    }
};

TEST_F(RequestTest, WaitsUntilTheFighterIsReady) {
    struct Row { uint32_t address; uint32_t value; int width; };
    // Each row spoils one ready test while the others hold, and the old value is put back
    // afterwards, so a refusal can come only from that row.
    const Row rows[] = {{slot(0) + 152, 1, 32}, {slot(0) + 16, 257, 32}, {slot(0) + 80, 0x40, 16},
                        {0x801D8805u, 1, 8},    {0x801D8807u, 1, 8},     {0x801D9792u, 1, 16},
                        {0x801D9790u, 1, 16},   {ext(0) + 14, 1, 16}};
    auto put = [this](const Row& r, uint32_t v) {
        if (r.width == 32) w32(r.address, v);
        if (r.width == 16) w16(r.address, v);
        if (r.width == 8) w8(r.address, v);
    };
    for (const Row& r : rows) {
        const uint32_t old = r.width == 32 ? r32(r.address) : r.width == 16 ? r16(r.address) : r8(r.address);
        put(r, r.value);
        // Waiting and success both leave through the end of the frame. The difference lies in
        // fighter +191 and the turn, which a waiting request leaves untouched.
        EXPECT_EQ(ask(), kEndFrame) << std::hex << r.address;
        EXPECT_EQ(r8(slot(0) + 191), 0u) << std::hex << r.address;
        EXPECT_FALSE(done());
        put(r, old);
    }
    // 256 is the largest vertical velocity tried that still passes; 257 was refused above. The
    // values set next are nonzero so that the saved position and the two cleared bytes can be
    // seen.
    w32(slot(0) + 16, 256);
    w32(rec(0), 0x12345678u);
    w8(rec(5), 4);
    w8(rec(25), 7);
    EXPECT_EQ(ask(), kEndFrame);
    EXPECT_EQ(r8(slot(0) + 191), 0x22u);
    EXPECT_TRUE(done());
    EXPECT_EQ(t9(), kAt + 2);
    EXPECT_EQ(r32(rec(0)), kAt + 2);
    EXPECT_EQ(r8(rec(5)), 0u);
    EXPECT_EQ(r8(rec(25)), 0u);
    EXPECT_EQ(r8(slot(1) + 71), 0u);
}

// Entered at 0x801C11A8 the request leaves out the first two ready tests (height and
// vertical velocity) and keeps the rest.
TEST_F(RequestTest, TheSecondEntryLeavesOutTheFirstTwoReadyTests) {
    auto ask_checks = [this] { return exec(0x801C11A8u, {0x30, 0x22}); };
    for (const auto& [offset, value] : {std::pair{152u, 1u}, {16u, 257u}}) {
        SCOPED_TRACE(offset);
        w32(slot(0) + 152, 0);
        w32(slot(0) + 16, 256);
        w32(slot(0) + offset, value);
        // A request that went through leaves 0x22 here, so without this reset the second pass
        // could succeed on the first one's result.
        w8(slot(0) + 191, 0);
        EXPECT_EQ(ask_checks(), kEndFrame);
        EXPECT_EQ(r8(slot(0) + 191), 0x22u);
        EXPECT_TRUE(done());
    }
    w32(slot(0) + 152, 0);
    w32(slot(0) + 16, 256);
    w8(slot(0) + 191, 0);
    w16(slot(0) + 80, 0x40);  // no attack bits
    EXPECT_EQ(ask_checks(), kEndFrame);
    EXPECT_EQ(r8(slot(0) + 191), 0u);
    EXPECT_FALSE(done());
}

TEST_F(RequestTest, MoveLinkLists) {
    link_list(5, {0x21, 0x22, 0x23});
    link_list(6, {0x30});
    struct Row { uint8_t link, move; bool passes; };
    // Without bit 0x80 the move has to be in the list; with it the move must not be. Link 5 lets
    // 0x22 through and refuses 0x24, and 0x85 does the reverse. Move 0 is refused under either
    // form and passes only when the link byte is 0. In 0xC6 the list number is 6, without the two
    // top bits.
    const Row rows[] = {{0x05, 0x22, true}, {0x05, 0x24, false}, {0x05, 0x00, false}, {0x85, 0x22, false},
                        {0x85, 0x24, true}, {0x85, 0x00, false}, {0x00, 0x00, true},  {0xC6, 0x30, false}};
    for (const Row& r : rows) {
        w8(slot(0) + 168, r.link);
        // A refused request must leave this byte alone, so it starts at a value no row asks for.
        w8(slot(0) + 191, 0xEE);
        w8(rec(25), 0);
        fakes_.clear_calls();
        ask(r.move);
        EXPECT_EQ(done(), r.passes) << std::hex << int(r.link) << " " << int(r.move);
        EXPECT_EQ(r8(slot(0) + 191), r.passes ? r.move : 0xEEu);
        EXPECT_EQ(r8(rec(25)), r.passes ? 0u : 1u);
    }
    // The 60th failure in a row stops the script.
    w8(slot(0) + 168, 0x05);
    w32(rec(0), kAt);
    // The two refusals below take the count from 58 to 59, which still goes on, and then to 60,
    // which stops the script. The count itself is kept when the record is stopped.
    w8(rec(25), 58);
    ask(0x24);
    EXPECT_FALSE(stopped());
    ask(0x24);
    EXPECT_TRUE(stopped());
    EXPECT_EQ(r8(rec(25)), 60u);
}

TEST_F(RequestTest, MoveListWithoutItsZeroStops) {
    const uint32_t table = 0x80270000u, list = 0x80280000u;
    w32(kLinkTable + 4 * 4, table);
    w32(table + 4 * 2, list);
    // The list holds neither the asked move 0x22 nor a zero within 0x11000 bytes, so the search
    // can end only by giving up, with a message naming the list's address.
    for (uint32_t i = 0; i < 0x11000; ++i) w8(list + i, 0x31);
    w8(slot(0) + 168, 0x02);
    EXPECT_DEATH(ask(0x22), "the move-link list at 80280000 does not end");
}

TEST_F(RequestTest, LevelChanceRequestsTableCAndStops) {
    w8(slot(0) + 141, 0);
    w16(slot(1) + kObjHealth, 0x1800);
    w8(slot(1) + kObjLastBar, 1);
    w32(rec(0), kAt);
    struct Row { uint32_t level; std::vector<int64_t> draws; bool substitutes; };
    // Two draws have to pass in turn, and a row with one draw fails on it and takes no second. The
    // second draw has a limit that depends on the level: 120 passes and 121 fails at level 50, 40
    // passes and 41 fails at level 10.
    const std::vector<Row> rows = {
        {50, {0xFF, 120}, true},  {50, {0, 121}, false},  {29, {8, 0}, true},    {29, {4}, false},
        {30, {0x19, 0}, true},    {30, {2}, false},    {10, {0, 40}, true},   {10, {0, 41}, false},
    };
    for (const Row& r : rows) {
        w8(kCpuLevel, r.level);
        // Taking table C stops the script and clears this word, so it is set again for each row;
        // otherwise a later row would look stopped from the start.
        w32(rec(0), kAt);
        w8(slot(0) + 191, 0);
        randoms_ = {r.draws.begin(), r.draws.end()};
        fakes_.clear_calls();
        ask();
        EXPECT_TRUE(randoms_.empty()) << r.level;
        EXPECT_EQ(r8(slot(0) + 191), r.substitutes ? 0xC4u : 0x22u) << r.level << " " << r.draws.back();
        EXPECT_EQ(stopped(), r.substitutes);
        EXPECT_EQ(r8(slot(1) + 71), 0u);
    }
    // fight_state 17 draws once, and the opponent's +143 is not needed.
    w8(kFightState, 17);
    w8(slot(1) + kObjLastBar, 0);
    w8(kCpuLevel, 50);
    randoms_ = {120};
    fakes_.clear_calls();
    ask();
    EXPECT_EQ(fakes_.count(kRandomStub), 1u);
    EXPECT_EQ(r8(slot(0) + 191), 0xC4u);
    // Health above the loose limit needs the loose-health rule.
    w8(kFightState, 0);
    w8(slot(1) + kObjLastBar, 1);
    w16(slot(1) + kObjHealth, 0x1801);
    // Both draws would pass, so the health alone, one above 0x1800, keeps table C out. The same
    // draws succeed below once the loose-health byte is set.
    randoms_ = {0, 0};
    ask();
    EXPECT_EQ(r8(slot(0) + 191), 0x22u);
    w8(kLooseHealth, 1);
    randoms_ = {0, 0};
    ask();
    EXPECT_EQ(r8(slot(0) + 191), 0xC4u);
    // An own fighter of handler 11 never takes table C.
    w8(slot(0) + kObjHandler, 11);
    // The entry for handler 11 is filled in, so a wrong use of table C would show as 0xCB. Both
    // draws are still consumed before the plain move is requested.
    w8(kMoveTableC + 11, 0xCB);
    randoms_ = {0, 0};
    ask();
    EXPECT_TRUE(randoms_.empty());
    EXPECT_EQ(r8(slot(0) + 191), 0x22u);
    w8(slot(0) + kObjHandler, 4);
}

TEST_F(RequestTest, OpenOpponentSubstitutions) {
    w8(slot(1) + 44, 0x10);
    w8(slot(1) + kObjLastBar, 1);
    w32(kPairDistance, 0x3FFF);
    struct Row { uint32_t health, lesson; std::vector<int64_t> draws; uint32_t move, countdown; bool stops; };
    // The second draw picks the table: 1 leads to table A and 4 to table B, each only when the
    // opponent's health allows it. The countdown goes to opponent +71 even without a substitution,
    // and its length depends on the outcome: 40 for table A, 150 for table B, otherwise 16, or 36
    // in a lesson.
    const std::vector<Row> rows = {
        {0x17FF, 0, {9}, 0x22, 16, false},      // first draw fails: no substitution
        {0x17FF, 1, {9}, 0x22, 36, false},      // during a lesson the countdown is 36
        {0x17FF, 0, {0, 1}, 0xA4, 40, false},   // table A
        {0x1800, 0, {0, 1}, 0x22, 16, false},   // table A needs low health
        {0x17FF, 0, {0, 4}, 0xB4, 150, true},   // table B stops
        {0x7800, 0, {0, 4}, 0x22, 16, false},
    };
    for (const Row& r : rows) {
        w16(slot(1) + kObjHealth, r.health);
        w8(kLessonKind, r.lesson);
        w8(slot(1) + 71, 0);
        w32(rec(0), kAt);
        randoms_ = {r.draws.begin(), r.draws.end()};
        ask();
        EXPECT_TRUE(randoms_.empty());
        EXPECT_EQ(r8(slot(0) + 191), r.move) << std::hex << r.health << " " << r.draws.back();
        EXPECT_EQ(r8(slot(1) + 71), r.countdown);
        EXPECT_EQ(stopped(), r.stops);
    }
    // fight_state 17: no first draw, mask 1.
    w8(kLessonKind, 0);
    w8(kFightState, 17);
    w16(slot(1) + kObjHealth, 0x17FF);
    // With the first draw gone, this 1 is the draw that picks the table, and it leads to table A
    // as in the rows above.
    randoms_ = {1};
    fakes_.clear_calls();
    ask();
    EXPECT_EQ(fakes_.count(kRandomStub), 1u);
    EXPECT_EQ(r8(slot(0) + 191), 0xA4u);
    // Too far, the opponent off the floor or marked at +228, or either fighter of handler
    // 11: only the countdown.
    w8(kFightState, 0);
    struct Block {
        uint32_t address, value, restore;
        bool word;
    };
    // Each entry closes one condition and is undone at the end of its pass, so the conditions are
    // tried one at a time. A distance of 0x4000 is the first that is too far, as 0x3FFF worked
    // above.
    for (const Block& b : {Block{kPairDistance, 0x4000u, 0x3FFFu, true}, Block{slot(1) + 152, 1u, 0u, true},
                           Block{slot(1) + 228, 1u, 0u, false}, Block{slot(0) + kObjHandler, 11u, 4u, false},
                           Block{slot(1) + kObjHandler, 11u, 6u, false}}) {
        SCOPED_TRACE(testing::Message() << std::hex << b.address);
        b.word ? w32(b.address, b.value) : w8(b.address, b.value);
        w8(slot(1) + 71, 0);
        w32(rec(0), kAt);
        // These draws gave table A in the rows above. None is taken here, which shows that the
        // conditions are tested before any draw is made.
        randoms_ = {0, 1};
        fakes_.clear_calls();
        ask();
        EXPECT_EQ(fakes_.count(kRandomStub), 0u);
        EXPECT_EQ(r8(slot(0) + 191), 0x22u);
        EXPECT_EQ(r8(slot(1) + 71), 16u);
        b.word ? w32(b.address, b.restore) : w8(b.address, b.restore);
    }
}

// The move request's two entries share one body: each re-entered inside each of its seven
// calls calls that routine again (its fake ends the run naming the site it was called from),
// and a site of another routine fails the resume under the entry's own address.
class RequestMoveResumeDeathTest : public AiTest {};

TEST_F(RequestMoveResumeDeathTest, BothEntriesResumeInsideEachCall) {
    // Pairs each call site with the routine called there: the four draws, then the turn, then the
    // two ends of the frame.
    const std::pair<uint32_t, uint32_t> callee_of[] = {
        {0x801C118Eu, kRandomStub}, {0x801C1196u, kRandomStub}, {0x801C119Eu, kRandomStub},
        {0x801C11A6u, kRandomStub}, {0x801C11AEu, kFaceOpponent}, {0x801C11B6u, kEndFrame},
        {0x801C11BEu, kEndFrame}};
    for (uint32_t callee : {kRandomStub, kFaceOpponent, kEndFrame}) {
        fakes_.add(callee, [](uint8_t*, DedaraContext*) {
            const dedara::ResumeRecord& chain = dedara::game_thread_locals.resume;
            // The innermost resume record holds the site the routine was called from; 0 is printed
            // when there is none. The process then ends at once with code 7, so nothing after the
            // first call reached can run.
            std::fprintf(stderr, "reached from %08X\n", chain.depth > 0 ? chain.entries[chain.depth - 1].call_site : 0u);
            std::_Exit(7);
        });
    }
    for (uint32_t entry : {kRequestMove, 0x801C11A8u}) {
        // The second entry lies after the four sites that draw, yet has to resume inside them too,
        // because both entries run the same body.
        for (const auto& [site, callee] : callee_of) expect_resume_reaches(entry, site);
        char failed[64];
        std::snprintf(failed, sizeof failed, "resuming a thread failed in %08X", entry);
        // 0x801C1152 lies just after the start of the pause command and is none of the seven
        // sites, so the resume has to fail with exit code 3 and name the entry it was started
        // under.
        EXPECT_EXIT(testkit::resume_at_site(rdram_, dedara::get_function(entry), 0x801C1152u),
                    testing::ExitedWithCode(3), failed);
    }
}

}  // namespace
}  // namespace ai_test
