// Fighter control from the root to the upkeep step: the root's shared counter and change
// counter with its gate, the line-up change, the sequence counter and stand-off target,
// the input gate and pad override, the upkeep step and its countdowns, the field resets,
// and both fighters run through the real object pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fight_fixture.h"
#include "testkit/byte_mutator.h"
#include "testkit/ram_model.h"
#include "testkit/thread_snapshot.h"
#include "translated/ai/ai_ram.h"
#include "translated/camera/camera_ram.h"
#include "translated/fight/fighter_control.h"

namespace fight_test {
namespace {

namespace cc = bmk::translated::control_callee;
using namespace bmk::translated::control_ram;
using bmk::translated::camera_ram::kGroundViewTimer;
using bmk::translated::mainloop::kFightMusicTrack;
using bmk::translated::mainloop::kPlayerLists;
using bmk::translated::mainloop::kTrackedPoints;

// Entries of the cascade.
constexpr uint32_t kRoot = 0x801B027Cu;
constexpr uint32_t kLineupAdvance = 0x801B0434u;
constexpr uint32_t kMemberEnter = 0x801B0528u;
constexpr uint32_t kGate = 0x801B063Cu;
// Second way into the gate, four bytes behind the first. It skips the load of the change counter
// and judges whatever a1 holds, so a caller has to have the counter in a1 already.
constexpr uint32_t kGateEntry = 0x801B0640u;
constexpr uint32_t kClearWords = 0x801B06B8u;
constexpr uint32_t kSequenceStep = 0x801B06CCu;
constexpr uint32_t kSequenceSpawn = 0x801B01B4u;
constexpr uint32_t kInputGate = 0x801B084Cu;
// Second way into the input gate, behind the load of the pad word from k1. A caller that comes in
// here must bring the pad word in v1.
constexpr uint32_t kInputGateEntry = 0x801B0850u;
constexpr uint32_t kPadOverride = 0x801B09E8u;
// The three pad override entries differ in what they take: the first a direction in v1, this one a
// word in a0 with its halves swapped, so that 0x00300100 becomes the pad word 0x01000030, and the
// next one a word already split over a0 and v1.
constexpr uint32_t kPadOverrideHalves = 0x801B09F4u;
constexpr uint32_t kPadOverrideSplit = 0x801B09F8u;
constexpr uint32_t kUpkeep = 0x801B0A08u;
// Second way into the upkeep step. The input gate leaves for this one when the pads stand, while
// the pad override goes on at the first.
constexpr uint32_t kUpkeepEntry = 0x801B0A0Cu;
constexpr uint32_t kAcceptStep = 0x801B0C1Cu;
constexpr uint32_t kCountdowns = 0x801B0C54u;
constexpr uint32_t kCountdownsEntry = 0x801B0C5Cu;
constexpr uint32_t kClearMoveGlobals = 0x801B03B8u;
constexpr uint32_t kClearMotionFields = 0x801B03ECu;
constexpr uint32_t kClearFlags = 0x801B0414u;
// Neighbours.
constexpr uint32_t kSetStateInner = 0x801BC61Cu;
constexpr uint32_t kSoundRequest = 0x801B2818u;
constexpr uint32_t kRandom = 0x801B6578u;

constexpr uint32_t kHandler = 3u;   // both fighters' handler number
constexpr uint32_t kSequenceHandler = 11u;
constexpr uint32_t kPadWord = 0x00480008u;  // held 0x48, pressed 0x08

class FighterControlTest : public FightTest {
protected:
    // The addresses in the list get fakes without a body: the call is recorded with its registers
    // and control returns at once, so tests can count the calls and check a0, a2 and ra.
    void SetUp() override {
        FightTest::SetUp();
        for (uint32_t a : {cc::kFunc801B9FBC, cc::kFillTable801D9E08, kSoundRequest}) fakes_.add(a);
        // The position copy, as the game's does it.
        fakes_.add(cc::kObjectCopyPosition, [](uint8_t* rdram, DedaraContext* ctx) {
            // a2 is the new object, a3 its type byte and s5 the object copied from. The afterimage
            // test relies on all three: it finds type 31 and the fighter's position words in the
            // new slot.
            dedara::sb(rdram, ctx->a2, static_cast<uint64_t>(ctx->a3));
            for (int32_t off : {4, 8, 12}) dedara::sw(rdram, ctx->a2 + off, dedara::lwu(rdram, ctx->s5 + off));
        });
        // Both fighters start with an ordinary handler and full health. Zero health makes the
        // input gate clear the pads and an opponent with handler 11 stops the change gate, so
        // either would send unrelated tests down another path.
        for (uint32_t n = 0; n < 2; ++n) {
            w8(slot(n), kHandler);
            w16(slot(n) + kObjHealth, kFullHealth);
        }
    }

    // Sets up the registers the control chain works from: fp is the fighter's slot, gp its index,
    // k1 the address of its pad word (four bytes per player) and sp the stack. Addresses go
    // through int32_t because the 64-bit registers hold 32-bit values sign-extended; the
    // expectations cast the same way. Other registers keep what the last run left in them.
    void select(uint32_t n) {
        ctx_.fp = static_cast<int32_t>(slot(n));
        ctx_.gp = n;
        ctx_.k1 = static_cast<int32_t>(kPadBits + 4 * n);
        ctx_.sp = static_cast<int32_t>(kStack);
    }

    // Where the chain stopped: the fake it reached, the call-site id of that continuation
    // and the registers it handed over.
    struct End {
        // Zero means that no stopping fake was reached, since run_from and the tests that call run
        // directly put a fresh End here first.
        uint32_t vram = 0;
        uint32_t site = 0;
        DedaraContext regs{};
    };
    // Plants fakes that end the chain. Such a fake does not go on to the next step, so control
    // unwinds back to the test with the state of that moment kept in end_. A later add for the
    // same address in a test is meant to take over from the one made here.
    void stop_at(std::initializer_list<uint32_t> addresses) {
        for (uint32_t vram : addresses) {
            fakes_.add(vram, [this, vram](uint8_t*, DedaraContext* ctx) {
                // The caller pushes a resume entry before it calls, so the top entry names the
                // place the fake was called from. Several paths lead to the same function, and the
                // site tells them apart. The index needs a depth of at least 1.
                const dedara::ResumeRecord& r = dedara::game_thread_locals.resume;
                end_.vram = vram;
                end_.site = r.entries[r.depth - 1].call_site;
                end_.regs = *ctx;
                // Counted so that a test can insist on exactly one stop; end_ alone would show
                // just the last of several.
                ++stops_;
            });
        }
    }
    // Runs one entry for fighter n and forgets the result of the run before, so that a loop over
    // cases cannot pass on an old stop. Tests that need a1, v1, a0 or t2 set call select and run
    // themselves.
    void run_from(uint32_t entry, uint32_t n) {
        select(n);
        end_ = End{};
        stops_ = 0;
        run(entry);
    }
    // game_random returns these values in turn (the last one repeats).
    void fake_random(std::vector<uint32_t> values) {
        // The list must hold at least one value, because size() - 1 of an empty one wraps round.
        // With {5, 0xFF, 0} the calls get 5, 0xFF, 0 and then 0 again for as long as they go on.
        random_values_ = std::move(values);
        random_next_ = 0;
        fakes_.add(kRandom, [this](uint8_t*, DedaraContext* ctx) {
            const std::size_t i = std::min(random_next_++, random_values_.size() - 1);
            ctx->a2 = static_cast<int32_t>(random_values_[i]);
        });
    }

    End end_;
    int stops_ = 0;
    std::vector<uint32_t> random_values_;
    std::size_t random_next_ = 0;
};

// --- Control root ------------------------------------------------------------------------------

TEST_F(FighterControlTest, SharedCounterRisesOncePerRunAndStopsAt64) {
    stop_at({kSequenceStep});
    // Start value and value after one run for either fighter, so a live counter rises by two: 1
    // becomes 3. Zero means off and stays zero. From 63 the first run reaches 64 and the second
    // leaves it there, and 200, already past the limit, is not pulled back.
    const uint32_t cases[][2] = {{0, 0}, {1, 3}, {62, 64}, {63, 64}, {64, 64}, {200, 200}};
    for (const auto& c : cases) {
        w8(kLastHitterChangeMark, c[0]);
        run_from(kRoot, 0);
        run_from(kRoot, 1);
        EXPECT_EQ(r8(kLastHitterChangeMark), c[1]) << "from " << c[0];
    }
}

TEST_F(FighterControlTest, RootKeepsThePositionAndMarksTheFighter) {
    stop_at({kSequenceStep});
    // The phase records take eight bytes per fighter, the X word and then the Z word. Player 2
    // therefore lands at +8 and +12, and the zero expected at +0 shows that player 1's pair is
    // left alone.
    w32(slot(1) + kObjX, 0x12345678u);
    w32(slot(1) + kObjZ, 0xFEDCBA98u);
    w8(kFightByteA093, 1);
    w8(kFightState, 3);
    w8(slot(1) + kObjMoveByte, 2);
    run_from(kRoot, 1);
    EXPECT_EQ(r32(kFighterPhaseRecords + 8), 0x12345678u);
    EXPECT_EQ(r32(kFighterPhaseRecords + 12), 0xFEDCBA98u);
    EXPECT_EQ(r32(kFighterPhaseRecords), 0u);
    EXPECT_EQ(r8(ext(1) + 112), 4u);
    EXPECT_EQ(r8(ext(1) + 5), 0xC0u);
    // A count of 3 or more, and no flag: no mark.
    w8(ext(1) + 5, 0);
    // The mark byte was zeroed just before, so a value of 0xC0 after the run could come from this
    // run alone. The move byte at 3 is the first count that gets no mark; the run before had 2.
    w8(slot(1) + kObjMoveByte, 3);
    run_from(kRoot, 1);
    EXPECT_EQ(r8(ext(1) + 5), 0u);
    w8(kFightState, 0);
    w8(kFightByteA094, 1);
    w8(slot(1) + kObjMoveByte, 0);
    run_from(kRoot, 1);
    EXPECT_EQ(r8(ext(1) + 5), 0xC0u);
}

TEST_F(FighterControlTest, ChangeCounterAndGate) {
    // The root can leave by any of these, so all four are stopped and a wrong turn shows up as a
    // wrong address instead of running on into real code.
    stop_at({kSequenceStep, kObjectManagerNextSlot, kLineupAdvance, kSetStateInner});
    struct Case {
        const char* name;
        // The last value here is written as one byte, which is the top byte of the big-endian
        // fight script word.
        uint32_t state, counter, opponent, word8868;
        uint32_t want_vram, want_site, want_counter;
    };
    // The counter at ext +144 moves in states 1 and 17 and only once it is above zero. After the
    // step, up to 65 the gate is asked (5 becomes 6 and passes), from 66 the gate stops the
    // fighter (65 becomes 66), and exactly 70 takes the line-up change instead. The count of 80
    // has a test of its own. The sites separate a pass straight from the root, such as 0x801B0324,
    // from a pass through the gate, such as 0x801B06A8.
    const Case cases[] = {
        {"other state: counter stands", 2, 5, kHandler, 0, kSequenceStep, 0x801B0324, 5},
        {"state 1, idle", 1, 0, kHandler, 0, kSequenceStep, 0x801B0330, 0},
        {"state 1 counts, gate passes", 1, 5, kHandler, 0, kSequenceStep, 0x801B06A8, 6},
        {"state 17 counts, its own gate site", 17, 5, kHandler, 1, kSequenceStep, 0x801B0688, 6},
        {"state 17, fight byte 2 stops", 17, 5, kHandler, 2, kObjectManagerNextSlot, 0x801B06B0, 6},
        {"state 1, fight byte 2 stops", 1, 5, kHandler, 2, kObjectManagerNextSlot, 0x801B06B0, 6},
        {"opponent 11 stops", 1, 5, kSequenceHandler, 0, kObjectManagerNextSlot, 0x801B06B0, 6},
        {"65 counts to 66: stops", 1, 65, kHandler, 0, kObjectManagerNextSlot, 0x801B0644, 66},
        {"70: line-up change", 1, 69, kHandler, 0, kLineupAdvance, 0x801B0354, 70},
        {"79 still stops", 1, 78, kHandler, 0, kObjectManagerNextSlot, 0x801B0644, 79},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w8(kFightState, c.state);
        w8(ext(0) + 144, c.counter);
        w8(slot(1), c.opponent);
        w8(kFightScriptWord, c.word8868);
        // Both timers start at zero, so the 60 and 30 expected below must have been written by
        // this run.
        w8(kGroundViewTimer, 0);
        w8(slot(0) + 164, 0);
        run_from(kRoot, 0);
        EXPECT_EQ(stops_, 1);
        EXPECT_EQ(end_.vram, c.want_vram);
        EXPECT_EQ(end_.site, c.want_site);
        EXPECT_EQ(r8(ext(0) + 144), c.want_counter);
        // The two timers are tied to the count: a run that raises the counter also sets the view
        // timer to 60 and the fighter's byte +164 to 30, and a run that leaves the counter alone
        // touches neither.
        const bool counted = c.want_counter != c.counter;
        EXPECT_EQ(r8(kGroundViewTimer), counted ? 60u : 0u);
        EXPECT_EQ(r8(slot(0) + 164), counted ? 30u : 0u);
        // The next step works from these three registers, so each way out of the root has to hand
        // them on unchanged.
        EXPECT_EQ(end_.regs.fp, static_cast<int32_t>(slot(0)));
        EXPECT_EQ(end_.regs.gp, 0);
        EXPECT_EQ(end_.regs.k1, static_cast<int32_t>(kPadBits));
    }
}

TEST_F(FighterControlTest, GateEnteredBehindTheCounterLoadTakesA1) {
    stop_at({kSequenceStep, kObjectManagerNextSlot});
    w8(kFightState, 1);
    w8(slot(1), kHandler);
    w8(kFightScriptWord, 0);
    struct Case {
        uint32_t a1, counter, want_vram, want_site;
    };
    // a1 and the stored counter disagree on purpose. With 65 in a1 and 66 in memory the gate
    // passes, and with 66 in a1 and 0 in memory it stops, so the register decides and the memory
    // is not read again.
    for (const Case c : {Case{65, 66, kSequenceStep, 0x801B06A8}, Case{66, 0, kObjectManagerNextSlot, 0x801B0644}}) {
        SCOPED_TRACE(c.a1);
        w8(ext(0) + 144, c.counter);
        select(0);
        ctx_.a1 = static_cast<int32_t>(c.a1);
        end_ = End{};
        stops_ = 0;
        run(kGateEntry);
        EXPECT_EQ(stops_, 1);
        EXPECT_EQ(end_.vram, c.want_vram);
        EXPECT_EQ(end_.site, c.want_site);
    }
}

TEST_F(FighterControlTest, CountEightySetsTheStateAndClearsBothFighters) {
    stop_at({kSequenceStep, kObjectManagerNextSlot});
    // This fake is added after the stops and simply returns, so the root goes on behind the state
    // change to its clears and then to the gate.
    fakes_.add(kSetStateInner);
    w8(kFightState, 1);
    // One short of 80: the run under test makes the step to 80 itself.
    w8(ext(1) + 144, 79);
    // The byte planted at +80 of the table has to arrive as the new state in a2 of the call
    // checked below.
    w8(kChangeStateTable + 80, 42);
    // From here both fighters get different values in the same fields. Afterwards it can be told
    // which ones were cleared on the running fighter and which on the opponent; the script pointer
    // is the field treated differently, kept for the runner and cleared for the opponent.
    w32(ext(1) + 124, 0x11111111u);
    w8(slot(1) + kObjMoveByte, 5);
    w32(ext(0) + 124, 0x22222222u);
    w8(slot(0) + kObjMoveByte, 6);
    w32(slot(0) + kObjScript, 0x801CA000u);
    // This byte of the opponent's extension is expected to turn up in byte +187 of the opponent's
    // slot.
    w8(ext(0) + 151, 0x5A);
    w32(slot(1) + kObjScript, 0x801CB000u);
    run_from(kRoot, 1);

    const auto set = fakes_.calls_to(kSetStateInner);
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0].a2, 42);
    EXPECT_EQ(set[0].ra, static_cast<int32_t>(0x801B0380u));
    EXPECT_EQ(set[0].regs.fp, static_cast<int32_t>(slot(1)));
    EXPECT_EQ(r8(ext(1) + 144), 0u);
    EXPECT_EQ(r16(slot(1) + 46), 1u);
    // Own fields by the clear of the move globals, the opponent's by the root.
    EXPECT_EQ(r32(ext(1) + 124), 0u);
    EXPECT_EQ(r8(slot(1) + kObjMoveByte), 0u);
    EXPECT_EQ(r32(slot(1) + kObjScript), 0x801CB000u);
    EXPECT_EQ(r32(ext(0) + 124), 0u);
    EXPECT_EQ(r8(slot(0) + kObjMoveByte), 0u);
    EXPECT_EQ(r32(slot(0) + kObjScript), 0u);
    EXPECT_EQ(r8(slot(0) + 187), 0x5Au);
    // The gate reads the cleared counter and passes.
    EXPECT_EQ(end_.vram, kSequenceStep);
    EXPECT_EQ(end_.site, 0x801B06A8u);
    // t2 holds the opponent's slot when the sequence step is reached, although the root was run
    // for player 2.
    EXPECT_EQ(end_.regs.t2, static_cast<int32_t>(slot(0)));
}

// --- Line-up change -----------------------------------------------------------------------------

struct LineupCase {
    const char* name;
    uint32_t state, position, count, cpu, opponent;
    std::vector<uint32_t> want_members;  // codes L[0..13] after the change
    uint32_t want_position, want_handler, want_last;
    uint32_t script = 0;  // byte 0x801D8868
};

TEST_F(FighterControlTest, LineupAdvancesOrRotatesAndTheMemberEnters) {
    stop_at({kGate});
    // Fourteen codes, all different, so a member that is moved, lost or doubled shows at its
    // index.
    const std::vector<uint32_t> start = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23};
    // A rotation takes the code at the current position, moves the later ones down and puts it
    // behind the last counted member: position 1 of 4 turns 11, 12, 13 into 12, 13, 11 and the
    // position stays. An advance leaves the codes and raises the position. Either way the handler
    // becomes the code now at the position plus 1, so code 12 gives 13. State 1, an opponent with
    // handler 11 or a script byte of 2 choose the advance.
    const LineupCase cases[] = {
        {"rotate from the middle", 0, 1, 4, 0, kHandler, {10, 12, 13, 11, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}, 1, 13, 0},
        {"last counted member stays", 0, 3, 4, 0, kHandler, start, 3, 14, 1},
        {"CPU eleven rotates within ten", 0, 0, 11, 1, kHandler, {11, 12, 13, 14, 15, 16, 17, 18, 19, 10, 20, 21, 22, 23}, 0, 12, 0},
        {"player eleven rotates all", 0, 0, 11, 0, kHandler, {11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 10, 21, 22, 23}, 0, 12, 0},
        {"state 1 advances to the last", 1, 2, 4, 0, kHandler, start, 3, 14, 1},
        {"opponent 11 advances", 0, 0, 4, 0, kSequenceHandler, start, 1, 12, 0},
        {"script byte 2 advances", 0, 0, 4, 0, kHandler, start, 1, 12, 0, 2},
        {"script byte 1 rotates", 0, 1, 4, 0, kHandler, {10, 12, 13, 11, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}, 1, 13, 0, 1},
    };
    for (const LineupCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A player's record is 16 bytes: position at +0, count at +1 and fourteen member codes
        // from +2. The test runs player 2, whose record is the second.
        const uint32_t rec = kPlayerLists + 16;
        w8(rec, c.position);
        w8(rec + 1, c.count);
        for (uint32_t i = 0; i < 14; ++i) w8(rec + 2 + i, start[i]);
        w8(kFightState, c.state);
        w8(kFightScriptWord, c.script);
        w8(slot(0), c.opponent);
        w8(slot(1) + kObjCpuFlag, c.cpu);
        // The fields from here to the health get values the entering member must replace; left at
        // their defaults, a forgotten reset would go unseen.
        w8(slot(1) + kObjLastBar, 0);
        w32(slot(1) + kObjScript, 0x801CA000u);
        w32(slot(1) + kObjHeight, 5);
        w16(slot(1) + kObjHealth, 100);
        run_from(kLineupAdvance, 1);
        for (uint32_t i = 0; i < 14; ++i) EXPECT_EQ(r8(rec + 2 + i), c.want_members[i]) << "member " << i;
        EXPECT_EQ(r8(rec), c.want_position);
        EXPECT_EQ(r8(slot(1)), c.want_handler);
        EXPECT_EQ(r8(slot(1) + kObjLastBar), c.want_last);
        EXPECT_EQ(r32(slot(1) + kObjScript), 0u);
        EXPECT_EQ(r32(slot(1) + kObjHeight), 0x1C000u);
        EXPECT_EQ(r32(slot(1) + 152), 0x1C000u);
        EXPECT_EQ(r16(slot(1) + 60), 160u);
        EXPECT_EQ(r16(slot(1) + kObjHealth), kFullHealth);
        EXPECT_EQ(end_.vram, kGate);
        // The site equals the gate's own address: the member's entry runs straight on into the
        // gate and does not jump to it.
        EXPECT_EQ(end_.site, 0x801B063Cu);
        // The record and the count are still in t0 and a3 when the gate is reached.
        EXPECT_EQ(end_.regs.t0, static_cast<int32_t>(rec));
        EXPECT_EQ(end_.regs.a3, static_cast<int64_t>(c.count));
    }
}

TEST_F(FighterControlTest, LineupChangeClearsTheSlotAndTheOpponentsFields) {
    stop_at({kGate});
    // Two members with codes 4 and 5. In state 1 the change advances from position 0 to 1, so code
    // 5 enters and the handler becomes 6.
    w8(kPlayerLists + 1, 2);
    w8(kPlayerLists + 2, 4);
    w8(kPlayerLists + 3, 5);
    w8(kFightState, 1);
    w32(slot(0) + kObjAnimNumber, 0x00070008u);
    w32(slot(0) + kObjFrame, 0x01020304u);
    // Two neighbouring halves with different values: the first must be cleared and the second
    // survive, which proves a 16-bit store at +228.
    w16(slot(0) + 228, 0x1234);
    w16(slot(0) + 230, 0x5678);
    w8(slot(0) + 219, 1);
    w32(ext(1) + 124, 9);
    w8(slot(1) + kObjMoveByte, 9);
    w32(slot(1) + kObjScript, 0x801CA000u);
    w8(kFightTuneSet, 6);
    w8(kIntroCountdown, 3);
    w8(kClampAlways, 4);
    // A clock at zero is the case in which the intro countdown and the clamp byte are not touched.
    // The second half of the test sets the clock and expects 111 in both.
    w32(kFightClock, 0);
    w8(kFightScriptWord, 1);
    run_from(kLineupAdvance, 0);
    EXPECT_EQ(r8(slot(0)), 6u);  // member 5 at the new position 1
    EXPECT_EQ(r32(slot(0) + kObjAnimNumber), 0u);
    EXPECT_EQ(r32(slot(0) + kObjFrame), 0u);
    EXPECT_EQ(r16(slot(0) + 228), 0u);
    EXPECT_EQ(r16(slot(0) + 230), 0x5678u);
    EXPECT_EQ(r8(slot(0) + 219), 0u);
    EXPECT_EQ(r32(kFightScriptWord), 0u);
    EXPECT_EQ(r32(ext(1) + 124), 0u);
    EXPECT_EQ(r8(slot(1) + kObjMoveByte), 0u);
    EXPECT_EQ(r32(slot(1) + kObjScript), 0u);
    EXPECT_EQ(r8(kFightMusicTrack), 6u);
    // The fight clock is zero: the intro bytes keep their values.
    EXPECT_EQ(r8(kIntroCountdown), 3u);
    EXPECT_EQ(r8(kClampAlways), 4u);
    EXPECT_EQ(r8(kEnteringSlot), 0u);
    // The table fill belongs to a CPU member's entry; this fighter has no CPU flag.
    EXPECT_EQ(fakes_.count(cc::kFillTable801D9E08), 0u);
    // With the clock running both are set to 111.
    w32(kFightClock, 0x60090000u);
    w8(kPlayerLists, 0);
    run_from(kLineupAdvance, 1);
    EXPECT_EQ(r8(kIntroCountdown), 111u);
    EXPECT_EQ(r8(kClampAlways), 111u);
    EXPECT_EQ(r8(kEnteringSlot), 1u);
}

TEST_F(FighterControlTest, CpuMemberSetsTheLevelAndClearsTheOpponentsAreas) {
    stop_at({kGate});
    namespace ai = bmk::translated::ai_ram;
    // Start address and length in bytes of the three areas that a CPU member's entry clears.
    const uint32_t areas[][2] = {{ai::kCpuAiLearnDecayed, 1600}, {ai::kCpuAiRecord, 64}, {ai::kCpuAiActionRing, 512}};
    struct Case {
        uint32_t selector, level, want;
    };
    // Selector, planted level and level expected. Selector 2 reads its row and gets 33. Selector 9
    // gets 50 although the planted row 5 holds 77, so the level does not come from the table
    // there.
    for (const Case& c : {Case{2, 33, 33}, Case{9, 77, 50}, Case{5, 50, 50}}) {
        SCOPED_TRACE(c.selector);
        for (const auto& a : areas) {
            // Guard words go in front of and behind the area. They show a clear that starts too
            // early or runs too far.
            w32(a[0] - 4, 0xAAAAAAAAu);
            for (uint32_t o = 0; o < a[1]; o += 4) w32(a[0] + o, 0x5A5A5A5Au);
            w32(a[0] + a[1], 0xBBBBBBBBu);
        }
        w8(kFightState, 1);
        w8(kPlayerLists, 1);  // advances to position 2
        w8(kPlayerLists + 1, 5);
        w8(kMatchOptions, c.selector);
        // Rows are 16 bytes long and the byte inside the row goes by the member's position, which
        // is 2 after the advance. The selector is limited to 5 here so that the planted byte stays
        // inside the rows in use.
        const uint32_t row = std::min(c.selector, 5u);
        w8(kCpuLevelTable + 16 * row + 2, c.level);
        w8(slot(0) + kObjCpuFlag, 1);
        fakes_.clear_calls();
        run_from(kLineupAdvance, 0);
        EXPECT_EQ(r8(kCpuLevel), c.want);
        for (const auto& a : areas) {
            // The word right in front of the action ring is expected to be cleared along with it,
            // while the guards in front of the other two areas must stand.
            EXPECT_EQ(r32(a[0] - 4), a[0] == ai::kCpuAiActionRing ? 0u : 0xAAAAAAAAu);
            for (uint32_t o = 0; o < a[1]; o += 4) ASSERT_EQ(r32(a[0] + o), 0u) << std::hex << a[0] + o;
        }
        EXPECT_EQ(r32(ai::kCpuAiActionRing + 512), 0xBBBBBBBBu);
        const auto fill = fakes_.calls_to(cc::kFillTable801D9E08);
        ASSERT_EQ(fill.size(), 1u);
        EXPECT_EQ(fill[0].ra, static_cast<int32_t>(0x801B0614u));
    }
}

TEST_F(FighterControlTest, LineupNeverLeavesThePlayersRecord) {
    stop_at({kGate});
    // The run is expected to write its note about a bad record to stderr. It is captured so that
    // the notes can be counted at the end.
    testing::internal::CaptureStderr();
    for (uint32_t gp : {0u, 1u}) {
        SCOPED_TRACE(gp);
        const uint32_t rec = kPlayerLists + 16 * gp;
        // Multiplying by an odd number gives neighbouring bytes different values, so a byte
        // shifted across the edge of the record cannot go unnoticed.
        for (uint32_t a = kPlayerLists; a < kTrackedPoints + 48; ++a) w8(a, (a * 7) & 0xFF);
        // A rotation over a count of 200, then an advance past the last code.
        w8(rec, 0);
        // 200 is far more than the fourteen codes a record has room for. A rotation that trusted
        // it would move bytes of the following records.
        w8(rec + 1, 200);
        w8(kFightState, 0);
        // Collects the bytes from the player lists to 48 bytes into the tracked points, without
        // the 16 bytes of the record under test, which are allowed to change.
        auto outside = [&]() {
            std::vector<uint8_t> v;
            for (uint32_t a = kPlayerLists; a < kTrackedPoints + 48; ++a) {
                if (a < rec || a >= rec + 16) v.push_back(static_cast<uint8_t>(r8(a)));
            }
            return v;
        };
        const auto before = outside();
        const uint32_t first = r8(rec + 2);
        run_from(kLineupAdvance, gp);
        EXPECT_EQ(outside(), before);
        EXPECT_EQ(r8(rec + 2 + 13), first);  // the rotation ends at the last code
        // Position 13 is the last code. The advance still raises the stored position to 14, but
        // the member is read from index 13, so the handler is that code plus 1.
        w8(rec, 13);
        w8(kFightState, 1);
        run_from(kLineupAdvance, gp);
        EXPECT_EQ(outside(), before);
        EXPECT_EQ(r8(rec), 14u);
        EXPECT_EQ(r8(slot(gp)), r8(rec + 2 + 13) + 1);
    }
    // Both players' rotations ran past the record: the note is said once a run at most
    // (an earlier test of this run may have said it already).
    const std::string said = testing::internal::GetCapturedStderr();
    std::size_t notes = 0;
    // Counts the occurrences of the phrase; each search starts one character behind the last hit.
    for (std::size_t at = said.find("lie past its"); at != std::string::npos; at = said.find("lie past its", at + 1))
        ++notes;
    // An upper limit and not an exact count, since the note may have been used up by a test that
    // ran earlier in the same process.
    EXPECT_LE(notes, 1u) << said;
}

// A rotation whose position or count alone lies past the 14 member codes says so; one at
// the last code with both inside says nothing. Each row runs in a fresh process, since the
// note is said once a run.
using FighterControlDeathTest = FighterControlTest;

TEST_F(FighterControlDeathTest, LineupNotesAPositionOrACountPastTheMembers) {
    // In this style GoogleTest starts the test binary anew for the child, so the flag behind the
    // once-a-run note is fresh in each row.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    stop_at({kGate});
    struct Case {
        uint8_t position, count;
        const char* said;
    };
    // The limits from both sides: index 13 and count 14 are the last good values, 14 and 15 the
    // first bad ones. The pattern "^rotated" matches at the very start of stderr, so a note
    // written before the mark makes a quiet row fail.
    for (const Case& c : {Case{13, 5, "^rotated"}, Case{14, 5, "position 14, count 5 lie past its 14 members"},
                          Case{0, 14, "^rotated"}, Case{0, 15, "position 0, count 15 lie past its 14 members"}}) {
        SCOPED_TRACE(testing::Message() << int(c.position) << " " << int(c.count));
        // The child has to leave by itself, because a statement that merely returns counts as a
        // failed death test. The mark is written after the run, so exit code 0 also shows that the
        // line-up change came back.
        EXPECT_EXIT(
            {
                w8(kPlayerLists, c.position);
                w8(kPlayerLists + 1, c.count);
                w8(kFightState, 0);
                run_from(kLineupAdvance, 0);
                std::fputs("rotated\n", stderr);
                std::_Exit(0);
            },
            testing::ExitedWithCode(0), c.said);
    }
}

TEST_F(FighterControlTest, DamagedLineupRecordsStayInsideTheirRecord) {
    stop_at({kGate});
    // Built from a constant, outside the loop, so one mutator works through all 400 runs.
    testkit::ByteMutator mutator(0x11E0);
    for (uint32_t a = kPlayerLists; a < kTrackedPoints + 48; ++a) w8(a, (a * 13) & 0xFF);
    for (int run = 0; run < 400; ++run) {
        // Runs alternate between the two players, so damage is looked for both behind and in front
        // of a record.
        const uint32_t gp = static_cast<uint32_t>(run & 1);
        const uint32_t rec = kPlayerLists + 16 * gp;
        std::vector<uint8_t> record(16);
        // The undamaged record has position 3, count 3 and the codes 22 to 35; the mutator then
        // spoils it. Sixteen bytes are read from the result, so it has to keep its length.
        for (uint32_t i = 0; i < 16; ++i) record[i] = static_cast<uint8_t>(i < 2 ? 3 : 20 + i);
        record = mutator.mutate(record, true);
        for (uint32_t i = 0; i < 16; ++i) w8(rec + i, record[i]);
        std::vector<uint8_t> before;
        for (uint32_t a = kPlayerLists; a < kTrackedPoints + 48; ++a) {
            if (a < rec || a >= rec + 16) before.push_back(static_cast<uint8_t>(r8(a)));
        }
        // State 0 lets the change rotate and state 1 makes it advance; both are exposed to the
        // damaged position and count.
        w8(kFightState, mutator.below(2));
        w8(slot(gp) + kObjCpuFlag, mutator.below(2));
        run_from(kLineupAdvance, gp);
        std::vector<uint8_t> after;
        for (uint32_t a = kPlayerLists; a < kTrackedPoints + 48; ++a) {
            if (a < rec || a >= rec + 16) after.push_back(static_cast<uint8_t>(r8(a)));
        }
        // Stops at the first damaged run and names it: bytes written outside stay in memory and
        // would blur the runs that follow.
        ASSERT_EQ(after, before) << "run " << run;
        ASSERT_EQ(end_.vram, kGate) << "run " << run;
    }
}

TEST_F(FighterControlTest, ClearWordsClearsItsRangeAndStopsOnABadOne) {
    for (uint32_t a = 0x80300000u; a < 0x80300020u; a += 4) w32(a, 0xFFFFFFFFu);
    // a0 is the first word to clear and a1 the address behind the last one. The words at 80300000
    // and 80300018 stay set, which checks both ends, and a0 finishes equal to a1.
    ctx_.a0 = static_cast<int32_t>(0x80300004u);
    ctx_.a1 = static_cast<int32_t>(0x80300018u);
    run(kClearWords);
    EXPECT_EQ(r32(0x80300000u), 0xFFFFFFFFu);
    for (uint32_t a = 0x80300004u; a < 0x80300018u; a += 4) EXPECT_EQ(r32(a), 0u);
    EXPECT_EQ(r32(0x80300018u), 0xFFFFFFFFu);
    EXPECT_EQ(ctx_.a0, ctx_.a1);
    // The start lies past the end and the end is not on a word step from it, so counting up by 4
    // from 80300010 does not meet 80300002. The function must stop with a message and not go on
    // clearing.
    ctx_.a0 = static_cast<int32_t>(0x80300010u);
    ctx_.a1 = static_cast<int32_t>(0x80300002u);
    EXPECT_DEATH(run(kClearWords), "word range of clear_words at 80300010 does not end");
}

// --- Sequence counter and stand-off -----------------------------------------------------------

TEST_F(FighterControlTest, SequenceCountsOnlyForItsHandlerAndSlot) {
    stop_at({kInputGateEntry});
    struct Case {
        const char* name;
        uint32_t count, handler, slot_word, gp;
        uint32_t want_count, want_hold;
    };
    // The counter moves when it is above zero, the fighter has handler 11 and the sequence slot
    // names that fighter. The new count is also written to the hit pause byte up to 40: from 39
    // both become 40, while from 40 the count goes to 41 and the pause byte keeps its old value.
    const Case cases[] = {
        {"first counted frame", 1, kSequenceHandler, 0, 0, 2, 2},
        {"player 2 counted", 39, kSequenceHandler, 1, 1, 40, 40},
        {"41 leaves the hold", 40, kSequenceHandler, 0, 0, 41, 7},
        {"other handler stands", 5, kHandler, 0, 0, 5, 7},
        {"other slot stands", 5, kSequenceHandler, 1, 0, 5, 7},
        {"no sequence", 0, kSequenceHandler, 0, 0, 0, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w16(kSequenceCount, c.count);
        w16(kSequenceSlot, c.slot_word);
        // A marker: 7 is none of the counts expected in the counting rows, so finding it
        // afterwards means the byte was not written.
        w8(kHitPauseCount, 7);
        w8(slot(c.gp), c.handler);
        fakes_.clear_calls();
        run_from(kSequenceStep, c.gp);
        EXPECT_EQ(r16(kSequenceCount), c.want_count);
        EXPECT_EQ(r8(kHitPauseCount), c.want_hold);
        const auto events = fakes_.calls_to(cc::kFunc801B9FBC);
        ASSERT_EQ(events.size(), c.want_count != c.count ? 1u : 0u);
        // The event call comes exactly when the count moved, and it gets the count after the step,
        // not before.
        if (!events.empty()) {
            EXPECT_EQ(events[0].a2, static_cast<int64_t>(c.want_count));
            EXPECT_EQ(events[0].ra, static_cast<int32_t>(0x801B072Cu));
        }
        EXPECT_EQ(end_.site, 0x801B07A4u);
    }
}

TEST_F(FighterControlTest, SequenceKeepsItsRegistersInItsFrame) {
    stop_at({kInputGateEntry});
    // The callee spoils the three registers that the sequence step needs again, so the step passes
    // only if it reloads them from its own stack frame.
    fakes_.add(cc::kFunc801B9FBC, [](uint8_t*, DedaraContext* ctx) {
        ctx->ra = 1;
        ctx->k1 = 2;
        ctx->gp = 3;
    });
    w16(kSequenceCount, 3);
    w16(kSequenceSlot, 1);
    w8(slot(1), kSequenceHandler);
    w32(kPadBits + 4, kPadWord);
    select(1);
    // A recognisable return address, looked for both in the register afterwards and in the saved
    // word on the stack.
    ctx_.ra = static_cast<int32_t>(0x801B0380u);
    run(kSequenceStep);
    EXPECT_EQ(end_.regs.ra, static_cast<int32_t>(0x801B0380u));
    EXPECT_EQ(end_.regs.k1, static_cast<int32_t>(kPadBits + 4));
    EXPECT_EQ(end_.regs.gp, 1);
    EXPECT_EQ(end_.regs.sp, static_cast<int32_t>(kStack));
    // The pad word is loaded through k1 after the call. With the spoiled k1 of 2 this value could
    // not have come out.
    EXPECT_EQ(end_.regs.v1, static_cast<int32_t>(kPadWord));
    // The frame lies below the caller's sp: ra at -16, k1 at -12 and gp at -8. It is gone again by
    // the time the gate is reached, as sp has its first value.
    EXPECT_EQ(r32(kStack - 16), 0x801B0380u);
    EXPECT_EQ(r32(kStack - 12), kPadBits + 4);
    EXPECT_EQ(r32(kStack - 8), 1u);
}

TEST_F(FighterControlTest, SequenceFlashSoundAndSpawnFromEighty) {
    stop_at({kInputGateEntry});
    // The spawn is replaced here to count its calls; what it does is tested on the real one below.
    fakes_.add(kSequenceSpawn);
    struct Case {
        const char* name;
        uint32_t count, gp, random, frame;
        uint32_t want_flash, want_sound, want_spawns;
    };
    // The count in a row is the one before the step: 78 becomes 79 and gives nothing yet, 79
    // becomes 80 and starts the effects. The sound request is 2011 for player 1 and 11 for player
    // 2. The last row changes the random value and the frame together and gets neither flash,
    // sound nor spawn.
    const Case cases[] = {
        {"79: events only", 78, 0, 0x00, 0, 0, 0, 0},
        {"80, low nibble zero, player 1", 79, 0, 0x30, 4, 0x1800, 2011, 1},
        {"player 2's sound", 100, 1, 0x00, 8, 0x1800, 11, 1},
        {"low nibble set, odd frame", 100, 0, 0x31, 5, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_random({c.random});
        w16(kSequenceCount, c.count);
        w16(kSequenceSlot, c.gp);
        w8(slot(c.gp), kSequenceHandler);
        w32(kFightFrameCounter, c.frame);
        w16(kFlashLevel, 0);
        fakes_.clear_calls();
        run_from(kSequenceStep, c.gp);
        EXPECT_EQ(r16(kFlashLevel), c.want_flash);
        const auto sounds = fakes_.calls_to(kSoundRequest);
        ASSERT_EQ(sounds.size(), c.want_sound ? 1u : 0u);
        if (c.want_sound) {
            EXPECT_EQ(sounds[0].a0, static_cast<int64_t>(c.want_sound));
        }
        ASSERT_EQ(fakes_.count(kSequenceSpawn), c.want_spawns);
        if (c.want_spawns) {
            EXPECT_EQ(fakes_.calls_to(kSequenceSpawn)[0].ra, static_cast<int32_t>(0x801B0790u));
        }
        EXPECT_EQ(end_.regs.gp, static_cast<int64_t>(c.gp));
    }
}

TEST_F(FighterControlTest, SequenceSpawnPlacesAnObjectAroundTheFighter) {
    // The spawn draws three times, in this order: 5 picks the byte 0x45 from the table, 0xFF gives
    // the offset at +104 and 0 the offset at +108.
    fake_random({0x00000005u, 0x000000FFu, 0x00000000u});
    for (uint32_t i = 0; i < 8; ++i) w8(kSpawnPickTable + i, 0x40 + i);
    w8(slot(0) + 36, 0xFE);
    w32(slot(0) + 104, 0x00500000u);
    w32(slot(0) + 108, 0x00200000u);
    w32(slot(0) + 112, 256);
    // Slots 2-4 in use: the object takes slot 5.
    for (uint32_t n = 2; n < 5; ++n) w8(slot(n), 1);
    select(0);
    ctx_.ra = static_cast<int32_t>(0x801B0790u);
    run(kSequenceSpawn);
    const uint32_t o = slot(5);
    EXPECT_EQ(r8(o), 20u);
    EXPECT_EQ(r8(o + 58), 20u);
    EXPECT_EQ(r8(o + 142), 7u);
    EXPECT_EQ(r8(o + 32), 0x45u);
    EXPECT_EQ(r8(o + 36), 0xFEu);
    // The fighter's +112 is 256 and the object's is 512.
    EXPECT_EQ(r32(o + 112), 512u);
    EXPECT_EQ(r32(o + 104), 0x00500000u + 0x3F800u);       // 255 x 2048 - 0x40000
    EXPECT_EQ(r32(o + 108), 0x00200000u - 0x3C000u);       // 0 x 512 - 0x3C000
    EXPECT_EQ(ctx_.ra, static_cast<int32_t>(0x801B0790u));
    EXPECT_EQ(ctx_.sp, static_cast<int32_t>(kStack));
    // With every slot in use the spare record takes the object, and slot 39 is untouched.
    for (uint32_t n = 2; n < 40; ++n) w8(slot(n), 1);
    w32(slot(39) + 104, 0x1234u);
    // The three random values are used up by now, so the draws of this run all get the last one,
    // 0.
    select(0);
    run(kSequenceSpawn);
    EXPECT_EQ(r8(kObjectSpareRecord), 20u);
    EXPECT_EQ(r32(slot(39) + 104), 0x1234u);
}

TEST_F(FighterControlTest, StandOffTarget) {
    stop_at({kInputGate, kInputGateEntry});
    struct Case {
        const char* name;
        int32_t row;
        uint32_t own, there, scale;
        int32_t table;
        uint32_t want_word, want_site;
    };
    // The table value is scaled by the opponent's +112, with 4096 as one: -20 at 2048 gives -10. A
    // fighter level with or past the opponent gets the opponent's place plus that value in the low
    // half (100 + 10 = 110), one behind it gets the place minus it in the high half (100 - 10 =
    // 90). Results are held to 0 to 320: 315 + 10 ends at 320 and 5 - 10 at 0.
    const Case cases[] = {
        {"equal places: +b in the low half", 2, 100, 100, 4096, 10, 110, 0x801B083C},
        {"behind: -b in the high half", 2, 50, 100, 4096, 10, 90u << 16, 0x801B084C},
        {"above 320 clamps", 2, 400, 315, 4096, 10, 320, 0x801B083C},
        {"below 0 clamps", 3, 0, 5, 4096, 10, 0, 0x801B084C},
        {"half scale", 2, 200, 100, 2048, -20, 90, 0x801B083C},
        {"cancel", -1, 0, 0, 0, 0, 0, 0x801B07B8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w8(slot(1), 5);
        w8(slot(0) + 206, static_cast<uint32_t>(c.row));
        // Filled with a pattern, so a target stored as a half alone would leave the other half
        // dirty and fail the comparison of the whole word.
        w32(slot(0) + 200, 0xDEADBEEFu);
        w16(slot(0) + 104, c.own);
        w16(slot(1) + 104, c.there);
        w32(slot(1) + 112, c.scale);
        // Rows are 12 bytes long, and column 5 goes with the handler 5 given to the opponent
        // above. The cancel row of -1 has no table entry to plant.
        if (c.row > 0) w8(kStandOffTable + 12 * c.row + 5, static_cast<uint32_t>(c.table));
        run_from(kSequenceStep, 0);
        EXPECT_EQ(r32(slot(0) + 200), c.want_word);
        EXPECT_EQ(end_.vram, kInputGate);
        EXPECT_EQ(end_.site, c.want_site);
        // A negative row is a request to cancel: the target word is cleared and the row byte goes
        // back to 0. Any other row stays in place for the next frame.
        EXPECT_EQ(r8(slot(0) + 206), c.row < 0 ? 0u : static_cast<uint32_t>(c.row));
    }
    // No row: the pad word goes to the gate's second entry.
    w8(slot(0) + 206, 0);
    w32(slot(0) + 200, 0xDEADBEEFu);
    // The top bit is set on purpose, so the check on v1 also covers the sign extension of the
    // loaded word.
    w32(kPadBits, 0x80010002u);
    run_from(kSequenceStep, 0);
    EXPECT_EQ(end_.vram, kInputGateEntry);
    EXPECT_EQ(end_.regs.v1, static_cast<int32_t>(0x80010002u));
    EXPECT_EQ(r32(slot(0) + 200), 0xDEADBEEFu);
}

// --- Input gate and pad override ----------------------------------------------------------

class InputGateTest : public FighterControlTest {
protected:
    void SetUp() override {
        FighterControlTest::SetUp();
        // These four are the ways out of the gate: on to the upkeep with the pads as they are, or
        // into one of the three pad override entries.
        stop_at({kUpkeepEntry, kPadOverride, kPadOverrideHalves, kPadOverrideSplit});
        w32(kFightClock, 0x60090000u);  // the clock runs
    }
};

// The gate's first entry loads the pad word from k1; its second entry takes v1 as it is.
TEST_F(InputGateTest, SecondEntryKeepsThePadWordInV1) {
    w8(slot(0), kHandler);
    w16(slot(0) + kObjHealth, kFullHealth);
    // k1 points at one pad word and v1 holds another. The word saved for later tells which of the
    // two the entry used.
    for (auto [entry, saved] : {std::pair{kInputGate, kPadWord}, std::pair{kInputGateEntry, 0x00300030u}}) {
        SCOPED_TRACE(entry);
        w32(kPadBits, kPadWord);
        select(0);
        ctx_.v1 = 0x00300030;
        end_ = End{};
        run(entry);
        EXPECT_EQ(r32(kSavedPadWord), saved);
        EXPECT_NE(end_.vram, 0u);
    }
}

TEST_F(InputGateTest, FlagsClearStandOrForceThePads) {
    struct Case {
        const char* name;
        // Address and value of each flag byte to set. The case starts from cleared memory, so
        // these flags are the ones that differ from the resting state.
        std::vector<std::pair<uint32_t, uint32_t>> bytes;  // byte writes
        int32_t distance;
        uint32_t want_vram, want_site;
        // Where the pads stand, v1 follows the fighter's health: 0x7800 with full health here, 0
        // with no health in the next test. At the first override entry it is the direction to
        // force.
        int64_t want_v1;
        uint32_t player = 0;  // the fighter that runs the gate
    };
    // Either fighter's change counter blocks the pads, also those of the other one; the rows using
    // these run the gate for player 1.
    const uint32_t p1_counter = ext(0) + 144, p2_counter = ext(1) + 144;
    // One flag per row shows the exit that belongs to it, and rows with two show which test comes
    // first. Special value 90 passes over a lesson result and a counting change. During the intro
    // with the clamp set, a distance up to 0xC000 forces the facing direction and 0xC001 clears
    // the pads. During a sequence, below 0x9000 forces the facing, 0x9000 to 0x9FFF clears, and
    // from 0xA000 the fighter is sent away, even with the control lock set.
    const Case cases[] = {
        {"nothing set: pads stand (intro below 32)", {}, 0, kUpkeepEntry, 0x801B09B4, 0x7800},
        {"special 90 beats every flag", {{kSpecialStateWord, 90}, {kLessonResult, 1}, {p1_counter, 3}}, 0,
         kUpkeepEntry, 0x801B0864, 0x7800},
        {"other special value", {{kSpecialStateWord, 5}}, 0, kPadOverrideHalves, 0x801B086C, -1},
        {"lesson with hold", {{kLessonKind, 1}, {ext(0) + 132, 1}}, 0, kPadOverrideSplit, 0x801B0888, 0},
        {"lesson alone", {{kLessonKind, 1}}, 0, kUpkeepEntry, 0x801B09B4, 0x7800},
        {"hold alone", {{ext(0) + 132, 1}}, 0, kUpkeepEntry, 0x801B09B4, 0x7800},
        // The hold flag is the running fighter's own: in lessons player 2 is the held one.
        {"lesson, player 2 held, player 1 runs", {{kLessonKind, 1}, {ext(1) + 132, 1}}, 0, kUpkeepEntry, 0x801B09B4,
         0x7800, 0},
        {"lesson, player 2 held, player 2 runs", {{kLessonKind, 1}, {ext(1) + 132, 1}}, 0, kPadOverrideSplit,
         0x801B0888, 0, 1},
        {"lesson, player 1 held, player 2 runs", {{kLessonKind, 1}, {ext(0) + 132, 1}}, 0, kUpkeepEntry, 0x801B09B4,
         0x7800, 1},
        {"lesson result", {{kLessonResult, 1}}, 0, kPadOverrideSplit, 0x801B0898, 0},
        {"lesson hit seen", {{0x801D880Eu, 1}}, 0, kPadOverrideSplit, 0x801B08A8, 0},
        {"CPU stop", {{0x801DA000u, 1}}, 0, kPadOverrideSplit, 0x801B08B8, 0},
        {"player 1 counting", {{p1_counter, 1}}, 0, kPadOverrideSplit, 0x801B08C8, 0},
        {"player 2 counting", {{p2_counter, 1}}, 0, kPadOverrideSplit, 0x801B08D8, 0},
        {"word 9F40", {{kFightWord9F40, 1}}, 0, kPadOverrideSplit, 0x801B08E8, 0},
        {"fight byte 2", {{kFightScriptWord, 2}}, 0, kPadOverrideSplit, 0x801B08FC, 0},
        {"fight byte 1", {{kFightScriptWord, 1}}, 0, kUpkeepEntry, 0x801B09B4, 0x7800},
        {"byte 9F30", {{kFightByte9F30, 1}}, 0, kPadOverrideSplit, 0x801B091C, 0},
        {"control lock", {{kControlLock, 1}}, 0, kPadOverrideSplit, 0x801B0988, 0},
        {"round end", {{kRoundEndCountdown, 1}}, 0, kPadOverrideSplit, 0x801B0998, 0},
        {"intro 32 without clamp", {{kIntroCountdown, 32}}, 0, kPadOverrideSplit, 0x801B09C4, 0},
        {"intro, near: facing", {{kIntroCountdown, 32}, {kClampAlways, 1}}, 0xC000, kPadOverride, 0x801B09E8, -2},
        {"intro, far", {{kIntroCountdown, 32}, {kClampAlways, 1}}, 0xC001, kPadOverrideSplit, 0x801B09DC, 0},
        {"sequence, near", {{kSequenceCount, 1}}, 0x8FFF, kPadOverride, 0x801B09E8, -2},
        {"sequence, 0x9000", {{kSequenceCount, 1}}, 0x9000, kPadOverrideSplit, 0x801B096C, 0},
        {"sequence, 0x9FFF", {{kSequenceCount, 1}}, 0x9FFF, kPadOverrideSplit, 0x801B096C, 0},
        {"sequence, far: away", {{kSequenceCount, 1}, {kControlLock, 1}}, 0xA000, kPadOverride, 0x801B0978, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Wipes the whole stretch of fight memory, so that no flag of the row before can decide
        // this one. The fighter slots lie inside it, which is why handler, health and the other
        // inputs are written again afterwards.
        for (uint32_t a = 0x801D3200u; a < 0x801DA0C0u; a += 4) w32(a, 0);
        w8(slot(c.player), kHandler);
        w16(slot(c.player) + kObjHealth, kFullHealth);
        // As a signed byte 0xFE is -2. A fighter forced along its facing therefore gives v1 = -2,
        // and one sent away gives 2.
        w8(slot(c.player) + 36, 0xFE);
        w32(kFightClock, 0x60090000u);
        for (const auto& [a, v] : c.bytes) w8(a, v);
        w32(kPairDistance, static_cast<uint32_t>(c.distance));
        w32(kPadBits + 4 * c.player, kPadWord);
        run_from(kInputGate, c.player);
        EXPECT_EQ(r32(kSavedPadWord), kPadWord);
        EXPECT_EQ(end_.vram, c.want_vram);
        EXPECT_EQ(end_.site, c.want_site);
        // The halves entry takes its input from a0 and v1 means nothing to it, so that exit is
        // checked by a0.
        if (c.want_vram == kPadOverrideHalves) {
            EXPECT_EQ(end_.regs.a0, 0);
        } else {
            EXPECT_EQ(end_.regs.v1, c.want_v1);
        }
        if (c.want_vram == kPadOverrideSplit) {
            EXPECT_EQ(end_.regs.a0, 0);
        }
    }
}

TEST_F(InputGateTest, HealthAndStruggleDecideTheLastTest) {
    // With no health the byte at +228 decides: while it is set the pads stand, and without it they
    // are cleared.
    w16(slot(1) + kObjHealth, 0);
    w8(slot(1) + 228, 1);
    run_from(kInputGate, 1);
    EXPECT_EQ(end_.site, 0x801B09B4u);
    EXPECT_EQ(end_.regs.v1, 0);
    w8(slot(1) + 228, 0);
    w8(slot(1) + 229, 1);  // the low byte of +228's half does not count
    run_from(kInputGate, 1);
    EXPECT_EQ(end_.site, 0x801B0934u);
    // The fight clock at zero clears before health is looked at.
    w32(kFightClock, 0);
    // Health is still 0 and +228 still clear, yet the site is now 0x801B090C, so the clock is
    // tested before the health.
    run_from(kInputGate, 1);
    EXPECT_EQ(end_.site, 0x801B090Cu);
}

TEST_F(FighterControlTest, PadOverrideWritesTheRecord) {
    stop_at({kUpkeep});
    struct Case {
        const char* name;
        uint32_t entry;
        int64_t a0, v1;
        uint32_t want_word, want_released, want_site;
    };
    // A negative direction forces 0x0200 into the held half and zero forces 0x0100. A word other
    // than zero leaves the released word alone and jumps to the upkeep from 0x801B09FC. A zero
    // word clears the released word as well and runs on into the upkeep, which shows as the
    // upkeep's own address for a site.
    const Case cases[] = {
        {"backward direction", kPadOverride, 0, -2, 0x02000000u, 0x11112222u, 0x801B09FC},
        {"forward direction", kPadOverride, 0, 0, 0x01000000u, 0x11112222u, 0x801B09FC},
        {"halves", kPadOverrideHalves, 0x00300100, 0, 0x01000030u, 0x11112222u, 0x801B09FC},
        {"cleared", kPadOverrideHalves, 0, 5, 0, 0, 0x801B0A08},
        {"cleared by the split entry", kPadOverrideSplit, 0, 0, 0, 0, 0x801B0A08},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pad words of the two players lie side by side and the released words follow them, so
        // player 1 owns +0 and +8. Player 2's word in between is the guard.
        w32(kPadBits + 4, 0xAAAABBBBu);
        w32(kPadBits, kPadWord);
        w32(kPadBits + 8, 0x11112222u);
        select(0);
        ctx_.a0 = c.a0;
        ctx_.v1 = c.v1;
        end_ = End{};
        run(c.entry);
        EXPECT_EQ(r32(kPadBits), c.want_word);
        EXPECT_EQ(r32(kPadBits + 8), c.want_released);
        EXPECT_EQ(r32(kPadBits + 4), 0xAAAABBBBu);  // player 2's record
        EXPECT_EQ(end_.site, c.want_site);
    }
}

// --- Upkeep ------------------------------------------------------------------------------------

class UpkeepTest : public FighterControlTest {
protected:
    void SetUp() override {
        FighterControlTest::SetUp();
        // The upkeep has several ways out: end of control, the accept step or the countdowns. All
        // are stopped, and the timer steps behind them too.
        stop_at({kObjectManagerNextSlot, kCountdownsEntry, kAcceptStep, cc::kFighterTimersStep,
                 cc::kFighterTimersStepEntry801B0CCC});
    }
};

TEST_F(UpkeepTest, LowHealthSoundOnce) {
    struct Case {
        uint32_t health, given, last, tune;
        uint32_t want_sound, want_track;
    };
    // The limit is 6144 inclusive; 6145 is silent. The sound is 5326, or 5323 when byte +143 is
    // set, and a fighter whose byte +219 already says the sound was given stays silent. With +143
    // set a tune other than zero also becomes the music track.
    for (const Case& c : {Case{6144, 0, 0, 7, 5326, 0}, Case{6144, 0, 1, 7, 5323, 7}, Case{6145, 0, 1, 7, 0, 0},
                          Case{100, 1, 1, 7, 0, 0}, Case{0, 0, 1, 0, 5323, 0}}) {
        SCOPED_TRACE(c.health);
        w16(slot(0) + kObjHealth, c.health);
        w8(slot(0) + 219, c.given);
        w8(slot(0) + 143, c.last);
        w8(kLowHealthTune, c.tune);
        w8(kFightMusicTrack, 0);
        fakes_.clear_calls();
        run_from(kUpkeep, 0);
        const auto sounds = fakes_.calls_to(kSoundRequest);
        ASSERT_EQ(sounds.size(), c.want_sound ? 1u : 0u);
        if (c.want_sound) {
            EXPECT_EQ(sounds[0].a0, static_cast<int64_t>(c.want_sound));
            EXPECT_EQ(sounds[0].ra, static_cast<int32_t>(0x801B0A48u));
            EXPECT_EQ(r8(slot(0) + 219), 1u);
        }
        EXPECT_EQ(r8(kFightMusicTrack), c.want_track);
        // The tune is used up by being handed to the music track: it goes back to 0 then, and
        // otherwise keeps its value.
        EXPECT_EQ(r8(kLowHealthTune), c.want_track ? 0u : c.tune);
    }
}

TEST_F(UpkeepTest, FadeByte) {
    // On frame 0 the step depends on the range. 64 goes up by one and the climb rests at 95, 127
    // goes up to 128, 128 to 191 fall by two, and 193 to 254 fall by one and rest at 192. Values
    // up to 63 and 255 stand. The rows with an odd frame show no step.
    const uint32_t cases[][3] = {
        // byte, frame counter, result
        {0, 0, 0},     {1, 0, 1},     {63, 0, 63},   {64, 0, 65},    {94, 0, 95},   {95, 0, 95},
        {127, 0, 128}, {128, 0, 126}, {191, 0, 189}, {192, 0, 192},  {193, 0, 192}, {254, 0, 253},
        {255, 0, 255}, {64, 1, 64},   {200, 3, 200},
    };
    for (const auto& c : cases) {
        w8(slot(0) + 151, c[0]);
        w32(kFightFrameCounter, c[1]);
        run_from(kUpkeep, 0);
        EXPECT_EQ(r8(slot(0) + 151), c[2]) << "from " << c[0] << " frame " << c[1];
    }
}

TEST_F(UpkeepTest, HitPauseAndFreezeEndTheControl) {
    // The hit pause is the first way for the upkeep to end the control; the site tells it from the
    // freeze tested next.
    w8(kHitPauseCount, 1);
    run_from(kUpkeep, 0);
    EXPECT_EQ(end_.site, 0x801B0AC0u);
    w8(kHitPauseCount, 0);
    // The freeze needs both flags, a lesson and a pending hit pause. With both set the animation
    // timer stays at 0x300 and the pad word is not kept in the extension.
    w8(kLessonKind, 1);
    w8(kHitPausePending, 1);
    w32(slot(0) + 24, 0x300);
    w32(kPadBits, kPadWord);
    run_from(kUpkeep, 0);
    EXPECT_EQ(end_.site, 0x801B0AF0u);
    EXPECT_EQ(r32(slot(0) + 24), 0x300u);
    EXPECT_EQ(r16(ext(0) + 156), 0u);
    // Bit 0x20 of +44 keeps the fighter running; its animation timer gains a frame.
    w8(slot(0) + 44, 0x20);
    run_from(kUpkeep, 0);
    EXPECT_EQ(end_.vram, kCountdownsEntry);
    // One frame is 0x100 on this timer, so 0x300 becomes 0x400.
    EXPECT_EQ(r32(slot(0) + 24), 0x400u);
    // The held half of the pad word is kept in the extension at +156 once the fighter runs on.
    EXPECT_EQ(r16(ext(0) + 156), 0x48u);
    // One freeze flag alone does nothing.
    w8(slot(0) + 44, 0);
    w8(kLessonKind, 0);
    run_from(kUpkeep, 0);
    EXPECT_EQ(end_.vram, kCountdownsEntry);
    // Still 0x400: the extra frame on the timer goes with the freeze that bit 0x20 overrides, not
    // with an ordinary pass.
    EXPECT_EQ(r32(slot(0) + 24), 0x400u);
}

TEST_F(UpkeepTest, AfterimagesEveryFourthFrame) {
    // Slots 2 and 3 are taken, so the afterimage must land in slot 4.
    for (uint32_t n = 2; n < 4; ++n) w8(slot(n), 1);
    // Every copied word has its own pattern, so one copied to the wrong place in the new object is
    // noticed.
    w32(slot(0) + 4, 0x100);
    w32(slot(0) + 8, 0x200);
    w32(slot(0) + 12, 0x300);
    w32(slot(0) + 20, 0x14141414u);
    w32(slot(0) + 36, 0x24242424u);
    w32(slot(0) + 52, 0x34343434u);
    w32(slot(0) + 140, 0x8C000001u);
    // The count of frames left. It is lowered first and then tested, so 1 becomes 0, and that
    // frame still leaves an image.
    w8(slot(0) + 249, 1);
    run_from(kUpkeep, 0);
    EXPECT_EQ(r8(slot(0) + 249), 0u);
    const uint32_t o = slot(4);
    EXPECT_EQ(r8(o), 31u);
    EXPECT_EQ(r32(o + 4), 0x100u);
    EXPECT_EQ(r32(o + 8), 0x200u);
    EXPECT_EQ(r32(o + 12), 0x300u);
    EXPECT_EQ(r8(o + 85), kHandler);
    // The word at +140 is copied with 0x80 added: 0x8C000001 becomes 0x8C000081.
    EXPECT_EQ(r32(o + 140), 0x8C000081u);
    EXPECT_EQ(r16(o + 148), 144u);
    EXPECT_EQ(r32(o + 52), 0x34343434u);
    EXPECT_EQ(r32(o + 20), 0x14141414u);
    EXPECT_EQ(r8(o + 180), 0u);
    EXPECT_EQ(r32(o + 36), 0x24242424u);
    EXPECT_EQ(r8(o + 56), 10u);
    const auto copy = fakes_.calls_to(cc::kObjectCopyPosition);
    ASSERT_EQ(copy.size(), 1u);
    EXPECT_EQ(copy[0].a3, 31);
    EXPECT_EQ(copy[0].regs.s5, static_cast<int32_t>(slot(0)));
    EXPECT_EQ(copy[0].ra, static_cast<int32_t>(0x801B0B40u));

    // 5: the first frame (4) and the fifth (0) spawn.
    w8(slot(0) + 249, 5);
    fakes_.clear_calls();
    std::vector<uint32_t> frames;
    // The count of 5 is used up after five frames. The sixth runs with the count at 0 and must not
    // leave another image.
    for (uint32_t f = 0; f < 6; ++f) {
        // The calls add up over the frames, so a difference to the count before the run marks a
        // frame that left an image.
        const std::size_t before = fakes_.count(cc::kObjectCopyPosition);
        run_from(kUpkeep, 0);
        if (fakes_.count(cc::kObjectCopyPosition) != before) frames.push_back(f);
    }
    EXPECT_EQ(frames, (std::vector<uint32_t>{0, 4}));
}

TEST_F(UpkeepTest, CountdownsAndTheDrift) {
    struct Case {
        uint32_t count;
        int32_t drift, step;
        uint32_t want_count;
        int32_t want_drift;
    };
    // When the count runs out the step is added to the drift, and a result no more than 64 from
    // zero snaps to 0: 60 + 4 gives 0, 60 + 5 stays 65, and the same holds below zero. A count
    // already at 0 changes nothing, so the 7 of the last row is not added.
    for (const Case& c : {Case{1, 60, 4, 0, 0}, Case{1, 60, 5, 0, 65}, Case{1, -60, -4, 0, 0}, Case{1, -60, -5, 0, -65},
                          Case{2, 30, 0, 1, 30}, Case{0, 30, 7, 0, 30}}) {
        SCOPED_TRACE(c.drift + c.step);
        w8(slot(0) + 194, c.count);
        w16(slot(0) + 40, static_cast<uint32_t>(c.drift));
        w16(slot(0) + 42, static_cast<uint32_t>(c.step));
        run_from(kUpkeep, 0);
        EXPECT_EQ(r8(slot(0) + 194), c.want_count);
        // Read back through int16_t, because the drift is a signed half and -65 would otherwise
        // read as 65471.
        EXPECT_EQ(static_cast<int16_t>(r16(slot(0) + 40)), c.want_drift);
    }
    // A plain countdown in 16 bits: 2, 1, 0, and the third run shows that it does not wrap below
    // zero.
    w16(slot(0) + 158, 2);
    run_from(kUpkeep, 0);
    EXPECT_EQ(r16(slot(0) + 158), 1u);
    run_from(kUpkeep, 0);
    run_from(kUpkeep, 0);
    EXPECT_EQ(r16(slot(0) + 158), 0u);
}

TEST_F(UpkeepTest, BranchOnTheCountdownOfTheExtension) {
    struct Case {
        const char* name;
        int32_t e, f;
        uint32_t held166, flags44;
        uint32_t want_vram, want_site;
    };
    // With the countdown e at 0 the accept step is out of reach. Otherwise f chooses the test: an
    // f of 1 asks byte +166, which must be clear, and another f needs a common bit with byte +44,
    // as 2 and 3 have and 2 and 1 do not.
    const Case cases[] = {
        {"no countdown", 0, 1, 0, 0, kCountdownsEntry, 0x801B0BD8},
        {"f 1, +166 set", 3, 1, 1, 0, kCountdownsEntry, 0x801B0BFC},
        {"f 1, +166 clear", 3, 1, 0, 0, kAcceptStep, 0x801B0C04},
        {"f and +44 disjoint", 3, 2, 0, 1, kCountdownsEntry, 0x801B0C14},
        {"f and +44 meet", 3, 2, 0, 3, kAcceptStep, 0x801B0C1C},
        {"negative countdown counts", -1, -128, 0, 0x80, kAcceptStep, 0x801B0C1C},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w8(ext(0) + 2, static_cast<uint32_t>(c.e));
        w8(ext(0) + 0, static_cast<uint32_t>(c.f));
        w8(slot(0) + 166, c.held166);
        w8(slot(0) + 44, c.flags44);
        // The countdowns' second entry expects byte +164 in v1, so the upkeep must have loaded it
        // on each way there; 9 is the value looked for below.
        w8(slot(0) + 164, 9);
        run_from(kUpkeep, 0);
        EXPECT_EQ(end_.vram, c.want_vram);
        EXPECT_EQ(end_.site, c.want_site);
        // The countdown is lowered by one whenever it is not zero, also below zero: -1 becomes -2.
        EXPECT_EQ(r8s(ext(0) + 2), c.e == 0 ? 0 : c.e - 1);
        if (c.want_vram == kCountdownsEntry) {
            EXPECT_EQ(end_.regs.v1, 9);
        }
    }
}

// The upkeep runs on into the real countdowns: their second entry takes byte +164 from v1 and
// leaves the extension's countdown +2 as the upkeep stored it.
TEST_F(FighterControlTest, UpkeepGoesOnIntoTheCountdownsSecondEntry) {
    // The countdowns are left out of the stops here, unlike in the upkeep tests above, so the real
    // ones run.
    stop_at({kObjectManagerNextSlot, kAcceptStep, cc::kFighterTimersStep, cc::kFighterTimersStepEntry801B0CCC});
    struct Case {
        const char* name;
        int32_t e, f;
        uint32_t held166, flags44, c164, want164;
    };
    const Case cases[] = {
        {"no countdown", 0, 1, 0, 0, 9, 8},
        {"f 1, +166 set", 3, 1, 1, 0, 9, 8},
        {"f and +44 disjoint", 3, 2, 0, 1, 1, 0},
        {"+164 at 0 stays", 3, 1, 1, 0, 0, 0},
    };
    w16(ext(0) + 168, 0x0456u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w8(ext(0) + 2, static_cast<uint32_t>(c.e));
        w8(ext(0) + 0, static_cast<uint32_t>(c.f));
        w8(slot(0) + 166, c.held166);
        w8(slot(0) + 44, c.flags44);
        w8(slot(0) + 164, c.c164);
        w8(slot(0) + 165, 5);
        run_from(kUpkeep, 0);
        EXPECT_EQ(end_.vram, cc::kFighterTimersStepEntry801B0CCC);
        EXPECT_EQ(end_.site, 0x801B0C88u);
        EXPECT_EQ(end_.regs.v1, 0x456);
        // One less and not two: the step through the second entry does not count the extension's
        // byte down again.
        EXPECT_EQ(r8s(ext(0) + 2), c.e == 0 ? 0 : c.e - 1);
        EXPECT_EQ(r8(slot(0) + 164), c.want164);
        // Byte +165 falls by two per run, from 5 to 3.
        EXPECT_EQ(r8(slot(0) + 165), 3u);
    }
}

TEST_F(FighterControlTest, AcceptStepAndCountdowns) {
    stop_at({cc::kFighterTimersStep, cc::kFighterTimersStepEntry801B0CCC});
    // Sets the two conditions for the accept step and fills the fields it writes with markers, so
    // that taken and refused can be told apart.
    auto arm = [&](uint32_t hold, uint32_t special) {
        w8(slot(0) + 188, hold);
        w16(kSpecialStateValue, special);
        w8(ext(0) + 1, 0x33);
        w8(ext(0) + 2, 5);
        w8(slot(0) + 168, 0x77);
        w16(slot(0) + 80, 1);
        w16(slot(0) + 82, 1);
    };
    // Nothing held and no special value: the step is taken. Byte +1 of the extension moves to +168
    // and both halves at +80 and +82 become 63.
    arm(0, 0);
    run_from(kAcceptStep, 0);
    EXPECT_EQ(r16(slot(0) + 80), 63u);
    EXPECT_EQ(r16(slot(0) + 82), 63u);
    EXPECT_EQ(r8(slot(0) + 168), 0x33u);
    EXPECT_EQ(r8(ext(0) + 2), 0u);
    // Either condition alone refuses the step. +168 is cleared and does not get the new value, +80
    // keeps its marker, and the extension's countdown ends all the same.
    for (auto [hold, special] : {std::pair{1u, 0u}, std::pair{0u, 1u}}) {
        arm(hold, special);
        run_from(kAcceptStep, 0);
        EXPECT_EQ(r8(slot(0) + 168), 0u);
        EXPECT_EQ(r16(slot(0) + 80), 1u);
        EXPECT_EQ(r8(ext(0) + 2), 0u);
    }

    struct Case {
        const char* name;
        uint32_t c164, c165, c152, crossed;
        uint32_t want164, want165, want152, want_vram, want_site;
        bool copied;
    };
    // +165 falls by two but stops at 0, so 1 gives 0 and 5 gives 3. While +152 counts, the pair
    // direction is copied to the fighter and the count drops by one. Once the sides have crossed,
    // the count ends at once, 3 to 0, and nothing is copied.
    const Case cases[] = {
        {"idle", 0, 0, 0, 0, 0, 0, 0, cc::kFighterTimersStepEntry801B0CCC, 0x801B0C88, false},
        {"counting, 165 from 1", 5, 1, 0, 0, 4, 0, 0, cc::kFighterTimersStepEntry801B0CCC, 0x801B0C88, false},
        {"165 by two", 1, 5, 3, 0, 0, 3, 2, cc::kFighterTimersStep, 0x801B0CC8, true},
        {"crossed ends the direction count", 0, 2, 3, 1, 0, 0, 0, cc::kFighterTimersStep, 0x801B0CA8, false},
    };
    w32(kPairDirection, 0x1111u);
    w32(kPairDirection + 4, 0x2222u);
    w16(ext(0) + 168, 0x0456u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w8(slot(0) + 164, c.c164);
        w8(slot(0) + 165, c.c165);
        w8(ext(0) + 152, c.c152);
        w32(kPairSideSwapped, c.crossed);
        w32(slot(0) + 116, 0);
        w32(slot(0) + 120, 0);
        // The first entry is used here, so the countdowns load byte +164 themselves and v1 needs
        // no value.
        run_from(kCountdowns, 0);
        EXPECT_EQ(r8(slot(0) + 164), c.want164);
        EXPECT_EQ(r8(slot(0) + 165), c.want165);
        EXPECT_EQ(r8(ext(0) + 152), c.want152);
        EXPECT_EQ(end_.vram, c.want_vram);
        EXPECT_EQ(end_.site, c.want_site);
        EXPECT_EQ(r32(slot(0) + 116), c.copied ? 0x1111u : 0u);
        EXPECT_EQ(r32(slot(0) + 120), c.copied ? 0x2222u : 0u);
        if (c.want_vram == cc::kFighterTimersStepEntry801B0CCC) {
            EXPECT_EQ(end_.regs.v1, 0x456);
        }
    }
}

// --- Field resets ----------------------------------------------------------------------------------

TEST_F(FighterControlTest, FieldResetsClearSharedWordsForEitherFighter) {
    // Words that belong to the fight and not to one fighter. They are filled again for the second
    // pass, since the resets must clear them whichever fighter they run for.
    const uint32_t shared[] = {kControlLock, 0x801D9DF8u, kControlTimer, 0x801D9798u, kFightWord9F48,
                               kHoldOwner,   kFightScriptWord, kAttackPresetFlag, kFightWord9F44};
    for (uint32_t n : {0u, 1u}) {
        SCOPED_TRACE(n);
        for (uint32_t a : shared) w32(a, 0xFFFFFFFFu);
        w32(slot(n) + 228, 0x12345678u);
        w8(slot(n) + 219, 1);
        w8(slot(n) + 164, 2);
        select(n);
        ctx_.t2 = 0x7777;
        const DedaraContext before = ctx_;
        // The three resets run one after another and are judged by their joint result.
        for (uint32_t r : {kClearMoveGlobals, kClearMotionFields, kClearFlags}) run(r);
        EXPECT_EQ(r32(kControlLock), 0u);
        EXPECT_EQ(r8(0x801D9DF8u), 0u);
        EXPECT_EQ(r8(0x801D9DF9u), 0xFFu);  // a byte store
        for (uint32_t a : {kControlTimer, 0x801D9798u, kFightWord9F48, kHoldOwner, kFightScriptWord,
                           kAttackPresetFlag, kFightWord9F44}) {
            EXPECT_EQ(r32(a), 0u) << std::hex << a;
        }
        // The upper half alone is cleared, so 0x12345678 leaves 0x00005678.
        EXPECT_EQ(r32(slot(n) + 228), 0x00005678u);
        EXPECT_EQ(r8(slot(n) + 219), 0u);
        EXPECT_EQ(r8(slot(n) + 164), 0u);
        // Compares the complete register set: the resets are called in the middle of other steps
        // and may not change a single register.
        EXPECT_EQ(std::memcmp(&before, &ctx_, sizeof ctx_), 0);
    }
}

// Clearing the motion fields writes its eight stores for the fighter in fp and nothing else:
// not the other fighter, not either player record beyond fp - 388, not the words around
// hold_owner, and no register.
TEST_F(FighterControlTest, MotionFieldsClearOnlyTheirOwnStores) {
    // From the first player record to the end of the second fighter: the fighters begin at
    // 0x801D34C0 and 0x801D35C0 with 256 bytes each.
    constexpr uint32_t kRecords = 0x801D32C0u, kRecordsBytes = 0x400;  // both player records, both fighters
    constexpr uint32_t kGlobals = 0x801D9E00u, kGlobalsBytes = 0x200;
    for (uint32_t n : {0u, 1u}) {
        SCOPED_TRACE(n);
        // The order matters: fill the memory, take the model of it, enter the expected stores in
        // the model, then run and compare. A model taken after the run would agree with anything.
        testkit::scribble(rdram_, kRecords, kRecordsBytes);
        testkit::scribble(rdram_, kGlobals, kGlobalsBytes);
        testkit::RamModel records = testkit::ram_model(rdram_, kRecords, kRecordsBytes);
        testkit::RamModel globals = testkit::ram_model(rdram_, kGlobals, kGlobalsBytes);
        const uint32_t f = 0x801D34C0u + 256 * n;
        // Each store goes in with its own width, so a wider or narrower one in the real code shows
        // as a difference in the bytes beside it.
        records.set8(f + 192, 0);
        records.set8(f + 164, 0);
        records.set32(f + 88, 0);
        records.set16(f + 228, 0);
        records.set32(f + 144, 0);
        records.set32(f + 68, 0);
        // For player 1 this is 0x801D333C, byte 124 of the first record, and for player 2 the same
        // byte of the second.
        records.set32(f - 388, 0);
        globals.set32(0x801D9EF4u, 0);
        select(n);
        const DedaraContext before = ctx_;
        run(kClearMotionFields);
        EXPECT_EQ(testkit::ram_differences(rdram_, records), "");
        EXPECT_EQ(testkit::ram_differences(rdram_, globals), "");
        EXPECT_EQ(std::memcmp(&before, &ctx_, sizeof ctx_), 0);
    }
}

// --- Both fighters through the object pass ------------------------------------------------------------

TEST_F(FighterControlTest, BothFightersRunThroughTheObjectPass) {
    fake_neighbours();
    fakes_.add(kDrawOrderSort);
    plant_effect_handlers();
    // The handler table has four bytes per number, so both fighters, with handler 3, are
    // dispatched to the real root.
    w32(kObjectTypeHandlers + 4 * kHandler, kRoot);
    // The timer step is the end of this stretch: it sees the forced pad and goes on at
    // object_state_done, which puts the saved pad word back.
    std::vector<uint32_t> seen;
    fakes_.add(cc::kFighterTimersStep, [&seen](uint8_t* rdram, DedaraContext* ctx) {
        seen.push_back(dedara::lwu(rdram, ctx->k1));
        dedara::get_function(kObjectStateDone)(rdram, ctx);
    });
    // The same for the timer step's second entry: the countdowns choose one of the two, depending
    // on whether a direction count is running.
    fakes_.add(cc::kFighterTimersStepEntry801B0CCC, [&seen](uint8_t* rdram, DedaraContext* ctx) {
        seen.push_back(dedara::lwu(rdram, ctx->k1));
        dedara::get_function(kObjectStateDone)(rdram, ctx);
    });
    w32(kFightClock, 0x60090000u);
    // Intro running, clamp set and a distance of 0x8000, below the 0xC000 limit: the input gate
    // forces each fighter along its own facing.
    w8(kIntroCountdown, 111);
    w8(kClampAlways, 111);
    w32(kPairDistance, 0x8000);
    // Opposite facings, 2 and -2, so the two forced pad words differ and cannot be mixed up.
    w8(slot(0) + 36, 2);
    w8(slot(1) + 36, 0xFE);
    w32(kPadBits, 0x00480008u);
    w32(kPadBits + 4, 0x00100010u);
    w8(kLastHitterChangeMark, 10);
    run_on_game_stack([&] {
        ctx_.sp = static_cast<int32_t>(kStack);
        run(0x801AFC94u);
    });
    // One entry per fighter, so neither of them was stopped on the way and neither took the timer
    // step twice.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], 0x01000000u);  // player 1 forced forward
    EXPECT_EQ(seen[1], 0x02000000u);  // player 2 forced back
    EXPECT_EQ(r32(kSavedPadWord), 0x00100010u);  // the later fighter's word
    // Each fighter's own word is put back after its step.
    EXPECT_EQ(r32(kPadBits), 0x00480008u);
    EXPECT_EQ(r32(kPadBits + 4), 0x00100010u);
    // 10 becomes 12, as the root raises the shared counter once for each fighter.
    EXPECT_EQ(r8(kLastHitterChangeMark), 12u);
    // The extension keeps the forced held half, 0x0100 and 0x0200, and not the buttons really
    // held, although the pad words themselves are back by now.
    EXPECT_EQ(r16(ext(0) + 156), 0x0100u);
    EXPECT_EQ(r16(ext(1) + 156), 0x0200u);
    EXPECT_EQ(fakes_.count(callee::kFighterStagePhase), 2u);
    EXPECT_EQ(ctx_.sp, static_cast<int32_t>(kStack));
}

// The upkeep's two entries re-entered at a call site that is none of the body's: each fails
// naming its own address.
class UpkeepResumeDeathTest : public FightTest {};

TEST_F(UpkeepResumeDeathTest, AForeignCallSiteFailsNamingTheEntry) {
    struct Row {
        dedara::Func* entry;
        uint32_t address;
    };
    // The entries are called through their functions and not by address, so the row also carries
    // the address that the message has to name.
    const Row rows[] = {{bmk::translated::fighter_upkeep, 0x801B0A08u},
                        {bmk::translated::fighter_upkeep_entry_801B0A0C, 0x801B0A0Cu}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.address);
        char want[128];
        // The text is used as a regular expression, hence the escaped brackets. It also fixes the
        // frame count: the planted thread has a single frame.
        std::snprintf(want, sizeof want, "resuming a thread failed in %08X \\(call site 801B0A10, frame 1 of 1\\)",
                      r.address);
        EXPECT_EXIT(testkit::resume_at_site(rdram_, r.entry, 0x801B0A10u), testing::ExitedWithCode(3), want);
    }
}

// The pad override's three entries: each resumes inside its call of the upkeep (the fake
// ends the run with a mark) and fails, naming itself, at a call site of none of them.
TEST_F(UpkeepResumeDeathTest, PadOverrideEntriesResumeAtTheirCallsOnly) {
    // Leaves with code 7, which differs from the 3 of a failed resume, so the exit code alone says
    // whether the upkeep was reached.
    fakes_.add(0x801B0A08u, [](uint8_t*, DedaraContext*) {
        std::fputs("upkeep reached\n", stderr);
        std::_Exit(7);
    });
    struct Row {
        dedara::Func* entry;
        uint32_t address;
    };
    const Row rows[] = {{bmk::translated::pad_override, 0x801B09E8u},
                        {bmk::translated::pad_override_entry_801B09F4, 0x801B09F4u},
                        {bmk::translated::pad_override_entry_801B09F8, 0x801B09F8u}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.address);
        // The two calls of the upkeep: 0x801B09FC is the way with a forced word, 0x801B0A08 the
        // way with cleared pads. Each of the three entries must be able to resume at both.
        for (uint32_t site : {0x801B09FCu, 0x801B0A08u}) {
            EXPECT_EXIT(testkit::resume_at_site(rdram_, r.entry, site), testing::ExitedWithCode(7), "upkeep reached");
        }
        char want[128];
        std::snprintf(want, sizeof want, "resuming a thread failed in %08X \\(call site 801B0A10, frame 1 of 1\\)",
                      r.address);
        EXPECT_EXIT(testkit::resume_at_site(rdram_, r.entry, 0x801B0A10u), testing::ExitedWithCode(3), want);
    }
}

}  // namespace
}  // namespace fight_test
