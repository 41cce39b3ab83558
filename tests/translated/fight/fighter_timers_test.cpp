// Fighter control from the timer step to the vertical step: the timers and the two checks of
// handler 6, the hold step with its recovery counter, the release with its count report and
// handler change, the zero-health reaction, the damage percentage with the fight's maxima,
// the floor under the fighter, and one cascade from the control root to the action step.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fight_fixture.h"
#include "testkit/thread_snapshot.h"
#include "translated/fight/fighter_control.h"

namespace fight_test {
namespace {

namespace cc = bmk::translated::control_callee;
namespace hooks = bmk::translated::hooks;
using namespace bmk::translated::control_ram;

// Entries of the cascade.
constexpr uint32_t kRoot = 0x801B027Cu;
// The step's start and the entry one instruction later. Entering at the later address skips the
// first instruction, so the register it would have loaded must already hold its value;
// TimersAgeTheirFields hands the timer over in v1 that way.
constexpr uint32_t kTimers = 0x801B0CC8u;
constexpr uint32_t kTimersEntry = 0x801B0CCCu;
constexpr uint32_t kHold = 0x801B1020u;
constexpr uint32_t kHoldEntry = 0x801B1024u;
constexpr uint32_t kRelease = 0x801B11F0u;
constexpr uint32_t kReleaseReaction = 0x801B12ACu;
constexpr uint32_t kCountReport = 0x801B12C4u;
constexpr uint32_t kDamagePercent = 0x801B1344u;
constexpr uint32_t kPendingHandlerEntry = 0x801B1490u;
constexpr uint32_t kZeroHealthTest = 0x801B14A0u;
constexpr uint32_t kZeroHealthReaction = 0x801B14DCu;
constexpr uint32_t kVertical = 0x801B1560u;
// Neighbours.
constexpr uint32_t kClearOwnerSelf = 0x801B5AA8u;
constexpr uint32_t kStartReaction = 0x801BC920u;

// The handler number SetUp plants in both slots. It also indexes the per-handler tables, so tests
// that fill a table entry use the same number.
constexpr uint32_t kHandler = 3u;
constexpr uint32_t kHandlerSix = 6u;

// Drives one part of the fighter chain at a time: SetUp plants two healthy fighters and fakes the
// neighbours, stop_at chooses where the chain ends, run_from starts it, and end_ tells through
// which branch it left and with which registers.
class FighterTimersTest : public FightTest {
protected:
    // The base fixture is set up first, since the fakes and memory writes below build on it. These
    // fakes are defaults: a test that adds the same address again replaces the behaviour, as the
    // floor test does with the stage effect.
    void SetUp() override {
        FightTest::SetUp();
        for (uint32_t a : {cc::kEffectSpawnRotated, cc::kPickReaction39Or40, kStartReaction, kClearOwnerSelf,
                           cc::kStageObjectEffect, kFighterStateRestart}) {
            fakes_.add(a);
        }
        // Gravity as a plain fall: the height drops by 100 and is left in a0.
        fakes_.add(cc::kObjectApplyGravity, [](uint8_t* rdram, DedaraContext* ctx) {
            // Word +12 of the object is the height. The new value must be both stored and left in
            // a0, because the vertical step goes on with a0 when it works out the floor.
            const int32_t h = dedara::lw(rdram, ctx->fp + 12) - 100;
            dedara::sw(rdram, ctx->fp + 12, static_cast<uint32_t>(h));
            ctx->a0 = h;
        });
        // Health must not be zero here, or runs that reach the zero-health test would turn into a
        // reaction instead of going on to the vertical step.
        for (uint32_t n = 0; n < 2; ++n) {
            w8(slot(n), kHandler);
            w16(slot(n) + kObjHealth, kFullHealth);
        }
        // The clock's top byte has to be nonzero: a running struggle ends at once when it is zero,
        // as a case of RecoveryCounter shows.
        w32(kFightClock, 0x60090000u);
    }

    // Loads the registers the chain expects from its caller: the fighter's slot, the player
    // number, the address of that player's pad word (four bytes per player) and the stack. Other
    // registers are left alone, so a test can plant a2, a3, t2 or ra around this call and they
    // reach the code.
    void select(uint32_t n) {
        ctx_.fp = static_cast<int32_t>(slot(n));
        ctx_.gp = n;
        ctx_.k1 = static_cast<int32_t>(kPadBits + 4 * n);
        ctx_.sp = static_cast<int32_t>(kStack);
    }

    // Where the chain stopped: the fake it reached, the call-site id of that continuation
    // and the registers it handed over.
    struct End {
        // Stays 0 when no stop was reached, which is how the landing pad test proves that the
        // chain was abandoned.
        uint32_t vram = 0;
        uint32_t site = 0;
        DedaraContext regs{};
    };
    // Makes the given addresses end the chain: the fake notes where it was reached and returns
    // without going on. If a run reaches two of them, the later one overwrites end_, so a stop
    // that is called as a subroutine does not hide the final one.
    void stop_at(std::initializer_list<uint32_t> addresses) {
        for (uint32_t vram : addresses) {
            fakes_.add(vram, [this, vram](uint8_t*, DedaraContext* ctx) {
                const dedara::ResumeRecord& r = dedara::game_thread_locals.resume;
                end_.vram = vram;
                // The newest resume entry belongs to the call that led here. Several branches
                // reach the same address, so the call site is what tells them apart.
                end_.site = r.entries[r.depth - 1].call_site;
                end_.regs = *ctx;
            });
        }
    }
    // Clears end_ first, so a stop noted by an earlier run cannot satisfy the checks of this one.
    // Recorded fake calls are kept; tests that count them across runs call clear_calls themselves.
    void run_from(uint32_t entry, uint32_t n) {
        select(n);
        end_ = End{};
        run(entry);
    }

    End end_;
};

// --- Timer step ---------------------------------------------------------------------------------

TEST_F(FighterTimersTest, TimersAgeTheirFields) {
    stop_at({kHoldEntry, kHold});
    const uint32_t o = slot(0), e = ext(0);
    // Byte countdowns: 1 runs out, 0 stays.
    const uint32_t bytes[] = {o + 221, o + 222, o + 248, o + 70, o + 244, e + 13, e + 20, e + 11, e + 42, e + 57};
    for (uint32_t a : bytes) w8(a, 1);
    // This byte counts upward and wraps: 63 goes to 0 here, while the cases below show it resting
    // at 3 and moving from 4 to 5.
    w8(e + 99, 63);
    run_from(kTimers, 0);
    for (uint32_t a : bytes) EXPECT_EQ(r8(a), 0u) << std::hex << a;
    EXPECT_EQ(r8(e + 99), 0u);
    // The second run starts with the bytes at 0 and shows that they stay there; a plain decrement
    // would turn them into 255.
    run_from(kTimers, 0);
    for (uint32_t a : bytes) EXPECT_EQ(r8(a), 0u) << std::hex << a;
    // +221 stands while the struggle byte is set.
    w8(o + 221, 5);
    w8(o + 145, 1);
    run_from(kTimers, 0);
    EXPECT_EQ(r8(o + 221), 5u);

    struct Case {
        const char* name;
        uint32_t addr, width, value, want;
    };
    // Worked numbers with the speed at 256: 300 - 256 = 44, and 100 would go below zero, so it
    // stops at 0. Halfword +88 loses 20 only while it is above 20: 21 becomes 1, 20 stays.
    const Case cases[] = {
        {"+168 below the speed", e + 168, 16, 100, 0},
        {"+168 drains by the speed", e + 168, 16, 300, 44},
        {"+116 at 256", e + 116, 16, 256, 0},
        {"+116 below 256", e + 116, 16, 5, 0},
        {"+116 above 256", e + 116, 16, 300, 44},
        {"+99 at 3 stays", e + 99, 8, 3, 3},
        {"+99 at 4 cycles", e + 99, 8, 4, 5},
        {"+88 at 20 stays", e + 88, 16, 20, 20},
        {"+88 at 21", e + 88, 16, 21, 1},
    };
    // The speed that +168 drains by. It stays planted for the rest of the test, including the
    // entry run at the end.
    w16(o + 64, 256);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.width == 8 ? w8(c.addr, c.value) : w16(c.addr, c.value);
        run_from(kTimers, 0);
        EXPECT_EQ(c.width == 8 ? r8(c.addr) : r16(c.addr), c.want);
    }

    // +14 at 256 runs out and clears +169 and +74; at 257 only the timer moves.
    for (auto [value, want, cleared] : {std::tuple{256u, 0u, true}, std::tuple{257u, 1u, false}}) {
        // The timer loses 256 in a step. 256 reaches 0 and takes the two other fields with it; 257
        // leaves 1, so they keep their 9.
        w16(e + 14, value);
        w8(o + 169, 9);
        w16(e + 74, 9);
        run_from(kTimers, 0);
        EXPECT_EQ(r16(e + 14), want);
        EXPECT_EQ(r8(o + 169), cleared ? 0u : 9u);
        EXPECT_EQ(r16(e + 74), cleared ? 0u : 9u);
    }
    // +88 at 10020 drops to 10000 and raises +90 to 500, which counts to 499 at once.
    for (auto [before, want] : {std::pair{100u, 499u}, std::pair{300u, 299u}}) {
        // The raise depends on what +90 holds: 100 is lifted to 500 and then counted to 499,
        // whereas 300 is not lifted and simply counts to 299.
        w16(e + 88, 10020);
        w16(e + 90, before);
        run_from(kTimers, 0);
        EXPECT_EQ(r16(e + 88), 10000u);
        EXPECT_EQ(r16(e + 90), want);
    }
    // The entry works on the timer value it is handed.
    w16(e + 168, 1000);
    select(0);
    // Memory holds 1000 and the register 600. The result 600 - 256 = 344 proves that the register
    // is used; from memory it would be 744.
    ctx_.v1 = 600;
    run(kTimersEntry);
    EXPECT_EQ(r16(e + 168), 344u);
}

TEST_F(FighterTimersTest, TaggedAndPacedCountdowns) {
    stop_at({kHoldEntry});
    const uint32_t o = slot(0), e = ext(0);
    for (auto [tag, want_tag] : {std::pair{7u, 0u}, std::pair{8u, 8u}}) {
        // Extension byte +44 is a count and +45 its tag. When the count runs out, object byte +168
        // and word +80 are cleared only if +168 still equals the tag: 7 matches and both go, 8
        // differs and both stay.
        w8(e + 44, 1);
        w8(e + 45, 7);
        w8(o + 168, tag);
        w32(o + 80, 0x003F003Fu);
        run_from(kTimers, 0);
        // The halfword read covers the count and its tag together, so both must be gone.
        EXPECT_EQ(r16(e + 44), 0u);
        EXPECT_EQ(r8(o + 168), want_tag);
        EXPECT_EQ(r32(o + 80), want_tag ? 0x003F003Fu : 0u);
    }
    w8(e + 44, 3);
    run_from(kTimers, 0);
    EXPECT_EQ(r8(e + 44), 2u);

    struct Case {
        const char* name;
        uint32_t paced, pace, frame;
        uint32_t want_paced, want_41, want_pace;
    };
    // Byte +5 paces the count in +40 and moves on frames divisible by four. On frame 8 both go
    // from 3 to 2. On frame 4 a pace of 1 reaches 0, and that clears +40 and +41 although +40
    // still had counts left. On frame 5 nothing moves.
    const Case cases[] = {
        {"pace 1 ends the count at once", 3, 1, 4, 0, 0, 0},
        {"pace 3 counts both", 3, 3, 8, 2, 9, 2},
        {"not a fourth frame", 3, 3, 5, 3, 9, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w8(e + 40, c.paced);
        w8(e + 41, 9);
        w8(e + 5, c.pace);
        w32(kFightFrameCounter, c.frame);
        run_from(kTimers, 0);
        EXPECT_EQ(r8(e + 40), c.want_paced);
        EXPECT_EQ(r8(e + 41), c.want_41);
        EXPECT_EQ(r8(e + 5), c.want_pace);
    }
}

TEST_F(FighterTimersTest, HandlerSixRestartsIntoState34) {
    stop_at({kHoldEntry, kFighterStateRestart});
    struct Case {
        const char* name;
        // Inputs of the check: bit 0x10 of object byte +149 opens it, the pace in extension byte
        // +5 must be 0 or reach 0, and bits 0x02 and 0x04 of object byte +44 hold the restart
        // back.
        uint32_t flags149, pace, byte28, frame, flags44;
        bool restart;
        uint32_t want_pace;
    };
    // With the pace at 1, frame 16 brings it to 0 and the restart follows in the same step. Frame
    // 12 is divisible by four but not by eight, so the pace stands at 1 and the chain goes on to
    // the hold step.
    const Case cases[] = {
        {"pace 0, bits clear: at once", 0x10, 0, 0, 3, 0x00, true, 0},
        {"pace 0, bit 0x02 holds it", 0x10, 0, 0, 3, 0x02, false, 0},
        {"pace 0, bit 0x04 holds it", 0x10, 0, 0, 3, 0x04, false, 0},
        {"pace 1 on an eighth frame", 0x10, 1, 1, 16, 0x00, true, 0},
        {"pace 1 on another frame", 0x10, 1, 1, 12, 0x00, false, 1},
        {"byte 28 zero never paces", 0x10, 1, 0, 16, 0x00, false, 1},
        {"no bit 0x10: no check", 0x00, 0, 0, 0, 0x00, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w8(slot(1), kHandlerSix);
        w8(slot(1) + 149, c.flags149);
        w8(ext(1) + 5, c.pace);
        w8(slot(1) + 28, c.byte28);
        w8(slot(1) + 44, c.flags44);
        w32(kFightFrameCounter, c.frame);
        run_from(kTimers, 1);
        EXPECT_EQ(end_.vram, c.restart ? kFighterStateRestart : kHoldEntry);
        EXPECT_EQ(end_.site, c.restart ? 0x801B0EA0u : 0x801B0FCCu);
        // The state number travels to the restart in a2; on the other road a2 is not part of what
        // is handed over here, so it is checked only after a restart.
        if (c.restart) {
            EXPECT_EQ(end_.regs.a2, 34);
        }
        EXPECT_EQ(r8(ext(1) + 5), c.want_pace);
    }
}

TEST_F(FighterTimersTest, HandlerSixCountsOnTheOpponentAndSpawns) {
    stop_at({kHold, kHoldEntry});
    // The fake spoils k1 on purpose. The pad pointer checked at the hold step can then be right
    // only because the timer step saved it before the call and loaded it back.
    fakes_.add(cc::kEffectSpawnRotated, [](uint8_t*, DedaraContext* ctx) { ctx->k1 = 1; });
    w8(slot(0), kHandlerSix);
    // A nonzero +243 switches on the second check of handler 6. It works on the opponent, so the
    // counter is planted in the other fighter's extension.
    w8(slot(0) + 243, 1);
    w8(ext(1) + 115, 255);
    select(0);
    // A recognisable return address, so that its saved copy on the stack and its restored value
    // after the spawn can both be checked.
    ctx_.ra = static_cast<int32_t>(0x801B0CB0u);
    end_ = End{};
    run(kTimers);
    const auto spawns = fakes_.calls_to(cc::kEffectSpawnRotated);
    ASSERT_EQ(spawns.size(), 1u);
    EXPECT_EQ(spawns[0].regs.t6, 256);  // 255 + 1, while the byte wraps
    EXPECT_EQ(spawns[0].regs.s2, static_cast<int32_t>(slot(1)));
    EXPECT_EQ(spawns[0].ra, static_cast<int32_t>(0x801B1014u));
    EXPECT_EQ(spawns[0].sp, static_cast<int32_t>(kStack - 8));
    // The two words just below the caller's stack pointer still show what was saved around the
    // spawn: the return address at -8 and the pad pointer at -4.
    EXPECT_EQ(r32(kStack - 8), 0x801B0CB0u);
    EXPECT_EQ(r32(kStack - 4), kPadBits);
    EXPECT_EQ(r8(ext(1) + 115), 0u);
    // After the spawn the chain enters the hold step at its start, not one instruction in as it
    // does without a spawn.
    EXPECT_EQ(end_.vram, kHold);
    EXPECT_EQ(end_.site, 0x801B1020u);
    EXPECT_EQ(end_.regs.k1, static_cast<int32_t>(kPadBits));
    EXPECT_EQ(end_.regs.ra, static_cast<int32_t>(0x801B0CB0u));
    EXPECT_EQ(end_.regs.sp, static_cast<int32_t>(kStack));
    EXPECT_EQ(r8(slot(0) + 243), 1u);

    // The opponent's +147 ends the check without a spawn.
    w8(ext(1) + 147, 1);
    // The spawn of the first run is still recorded and would spoil the count of zero below.
    fakes_.clear_calls();
    run_from(kTimers, 0);
    EXPECT_EQ(fakes_.count(cc::kEffectSpawnRotated), 0u);
    EXPECT_EQ(r8(slot(0) + 243), 0u);
    EXPECT_EQ(end_.site, 0x801B0FF0u);
    // Other handlers hand the newly pressed half on, signed.
    w8(slot(0), kHandler);
    // The low half of the pad word holds the new presses. 0x8200 has its top bit set, so as a
    // signed halfword it reads 0x8200 - 0x10000 = -0x7E00.
    w32(kPadBits, 0x00008200u);
    run_from(kTimers, 0);
    EXPECT_EQ(end_.vram, kHoldEntry);
    EXPECT_EQ(end_.site, 0x801B0FC0u);
    EXPECT_EQ(end_.regs.v0, -0x7E00);
    // Handler 6 without its check: the same hand-on from its own call site.
    w8(slot(0), kHandlerSix);
    w8(slot(0) + 243, 0);
    // The high half is nonzero here and must not leak into v0: only 0x8300 is handed on, which
    // reads as -0x7D00.
    w32(kPadBits, 0x00118300u);
    fakes_.clear_calls();
    run_from(kTimers, 0);
    EXPECT_EQ(fakes_.count(cc::kEffectSpawnRotated), 0u);
    EXPECT_EQ(end_.vram, kHoldEntry);
    EXPECT_EQ(end_.site, 0x801B0FCCu);
    EXPECT_EQ(end_.regs.v0, -0x7D00);
}

// --- Hold step -----------------------------------------------------------------------------------

TEST_F(FighterTimersTest, HoldGathersPressesAndCarriesOutAClearRequest) {
    stop_at({kRelease});
    const uint32_t o = slot(0);
    // The hold step looks up a word by handler number, four bytes per entry, and hands it on in
    // k0.
    w32(kHandlerParamTable + 4 * kHandler, 0x801C7000u);
    w32(kPadBits, 0x00000011u);
    run_from(kHold, 0);
    w32(kPadBits, 0x00000012u);
    run_from(kHold, 0);
    // Presses are gathered over frames, not replaced: 0x11 and then 0x12 give 0x13.
    EXPECT_EQ(r16(o + 98), 0x13u);
    EXPECT_EQ(end_.regs.k0, static_cast<int32_t>(0x801C7000u));
    EXPECT_EQ(fakes_.count(kClearOwnerSelf), 0u);

    // Clear request and hold bit in one frame: cleared, and held all the same.
    w8(o + 44, 0x30);
    // Byte +45 latches the hold bit for the next frame. It starts at 0, so this run hands on 0 in
    // a2 and stores 16, and the following run hands on 16. The release later compares this latch
    // with the current bit.
    w8(o + 45, 0);
    // The fields from here to +170 get nonzero values so that the clearing shows. Byte +71 is
    // different: it is a countdown and only drops from 3 to 2.
    w16(o + 138, 0xFFFF);
    w8(o + 192, 1);
    w16(ext(0) + 16, 0xFFFF);
    w16(o + 40, 0x1234);
    w8(o + 170, 1);
    w8(o + 71, 3);
    run_from(kHold, 0);
    const auto cleared = fakes_.calls_to(kClearOwnerSelf);
    ASSERT_EQ(cleared.size(), 1u);
    EXPECT_EQ(cleared[0].ra, static_cast<int32_t>(0x801B1070u));
    // Of 0x30 the request bit 0x20 is used up, while the hold bit 0x10 stays.
    EXPECT_EQ(r8(o + 44), 0x10u);
    for (uint32_t a : {o + 138, o + 192, ext(0) + 16, o + 40, o + 170}) EXPECT_EQ(r8(a), 0u) << std::hex << a;
    EXPECT_EQ(r8(o + 45), 16u);
    EXPECT_EQ(r8(o + 71), 2u);
    EXPECT_EQ(end_.site, 0x801B10D0u);
    EXPECT_EQ(end_.regs.a0, 0x10);
    EXPECT_EQ(end_.regs.a2, 0);  // last frame's latch
    run_from(kHold, 0);
    EXPECT_EQ(end_.regs.a2, 16);
    // With +71 at 0 there is nothing to count down, and the step leaves through another call site.
    w8(o + 71, 0);
    run_from(kHold, 0);
    EXPECT_EQ(end_.site, 0x801B10C4u);
}

TEST_F(FighterTimersTest, HeldWithoutHealthMarksFarOrHigh) {
    stop_at({kRelease});
    struct Case {
        uint32_t health;
        int32_t distance, above;
        uint32_t want;
    };
    // Either limit is enough for the mark: a distance of 16384 or a height of 8192. The second
    // case stays one below both and sets nothing. With 1 health left, values far over both limits
    // do not matter.
    for (const Case& c : {Case{0, 16384, 0, 1}, Case{0, 16383, 8191, 0}, Case{0, 16383, 8192, 1},
                          Case{1, 20000, 9000, 0}}) {
        SCOPED_TRACE(c.distance);
        // Cleared for each case, so that the 1 from an earlier case cannot pass for a new mark.
        w8(kFightByte9F70, 0);
        w8(slot(0) + 44, 0x10);
        w16(slot(0) + kObjHealth, c.health);
        w32(kPairDistance, static_cast<uint32_t>(c.distance));
        w32(slot(0) + 152, static_cast<uint32_t>(c.above));
        run_from(kHold, 0);
        EXPECT_EQ(r8(kFightByte9F70), c.want);
    }
}

TEST_F(FighterTimersTest, RecoveryCounter) {
    stop_at({kRelease, kZeroHealthTest});
    constexpr uint32_t kScript = 0x801CB000u;
    // The script of handler 3. It should appear in object word +32 only when the counter ends a
    // struggle, not when a plain countdown ends.
    w32(kHandlerScriptTable + 4 * kHandler, kScript);
    struct Case {
        const char* name;
        // The starting state: counter goes to halfword +146, struggle to byte +145, presses to
        // byte +228, and pressed is the whole pad word.
        uint32_t counter, struggle, presses, pressed;
        // An address of 0 means that the case plants no extra byte.
        std::pair<uint32_t, uint32_t> flag;  // a byte to set
        uint32_t want_counter, want_presses;
        bool ended, script;
        int32_t timer_change;
        uint32_t want_vram, want_site;
    };
    // A plain counter loses 1 a frame. A struggle ends at 70 or less. With no presses counted, ten
    // buttons cost 10 each plus the 1: 300 - 101 = 199, and the timer loses 10 * 1280 = 12800.
    // With presses counted, a frame costs 2 (73 to 71), and a frame with a press adds one to the
    // count and takes 1024 from the timer. Control lock or special state stop the counting, but
    // the limit of 70 still applies. The 86th press ends the struggle whatever the counter says.
    const Case cases[] = {
        {"idle", 0, 0, 0, 0, {}, 0, 0, false, false, 0, kRelease, 0x801B10E4},
        {"plain 1 ends", 1, 0, 0, 0, {}, 0, 0, true, false, 0, kRelease, 0x801B11C4},
        {"plain 5", 5, 0, 0, 0, {}, 4, 0, false, false, 0, kRelease, 0x801B11BC},
        {"no clock ends the struggle", 200, 1, 0, 0, {kFightClock, 0}, 0, 0, true, true, 0, kRelease, 0x801B11F0},
        {"mashing all ten", 300, 1, 0, 0x3FF, {}, 199, 0, false, false, -12800, kRelease, 0x801B11BC},
        {"mashing to 70 ends", 71, 1, 0, 0, {}, 0, 0, true, true, 0, kRelease, 0x801B11F0},
        {"counted 71 ends", 71, 1, 5, 0, {}, 0, 0, true, true, 0, kRelease, 0x801B11F0},
        {"counted 73 pressed", 73, 1, 5, 0x400 | 0x1, {}, 71, 6, false, false, -1024, kRelease, 0x801B11BC},
        {"counted, only other bits", 73, 1, 5, 0x400, {}, 71, 5, false, false, 0, kRelease, 0x801B11BC},
        {"lock: 71 stands", 71, 1, 5, 1, {kControlLock, 1}, 71, 5, false, false, 0, kRelease, 0x801B11BC},
        {"lock: 70 ends", 70, 1, 5, 1, {kControlLock, 1}, 0, 0, true, true, 0, kRelease, 0x801B11F0},
        {"special: 100 stands", 100, 1, 5, 1, {kSpecialStateWord, 1}, 100, 5, false, false, 0, kRelease, 0x801B11BC},
        {"press past 85 ends the struggle", 300, 1, 85, 1, {}, 0, 0, true, false, -1024, kZeroHealthTest, 0x801B1174},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t o = slot(0);
        w32(kFightClock, 0x60000000u);  // the clock word's high byte alone
        // The defaults are written before the case's own flag, so the flag wins when it names one
        // of these bytes.
        w8(kControlLock, 0);
        w8(kSpecialStateWord, 0);
        if (c.flag.first) w8(c.flag.first, c.flag.second);
        w8(o + 44, 0);
        // Planted nonzero because this byte is expected to be cleared in all these cases, even
        // when the counter is idle.
        w8(o + 144, 0x11);
        w8(o + 145, c.struggle);
        w16(o + 146, c.counter);
        w8(o + 228, c.presses);
        w32(o + 24, 0x10000);
        w32(o + 32, 0x801CA000u);
        w32(kPadBits, c.pressed);
        ctx_.t2 = 0x7FFF;  // left by the caller: every road sets the limit it compares with
        run_from(kHold, 0);
        EXPECT_EQ(r16(o + 146), c.want_counter);
        EXPECT_EQ(r8(o + 228), c.want_presses);
        EXPECT_EQ(r8(o + 144), 0u);
        EXPECT_EQ(r8(o + 145), c.ended ? 0u : c.struggle);
        // Three outcomes for the script word: replaced when the counter or the clock ends a
        // struggle, zeroed when the press limit ends it, and otherwise untouched.
        EXPECT_EQ(r32(o + 32), c.script ? kScript : (c.want_vram == kZeroHealthTest ? 0u : 0x801CA000u));
        EXPECT_EQ(r32s(o + 24), 0x10000 + c.timer_change);
        EXPECT_EQ(end_.vram, c.want_vram);
        EXPECT_EQ(end_.site, c.want_site);
        // The hold bit is handed on in a0, and it is clear in these cases.
        EXPECT_EQ(end_.regs.a0, 0);
    }
}

// --- Release and zero health ----------------------------------------------------------------------

TEST_F(FighterTimersTest, ReleaseFrameReportsAndClears) {
    // The count report is called as a subroutine and the chain goes on after it, so end_ finally
    // shows the later stop; the report itself is checked through its recorded call.
    stop_at({kZeroHealthTest, kPendingHandlerEntry, 0x801B1484u, kReleaseReaction, kCountReport});
    struct Case {
        const char* name;
        // latch and held arrive in a2 and a0 from the hold step. A release is a frame with the
        // latch set and the hold bit clear. The straight byte then skips the report and the
        // clearing.
        uint32_t latch, held, straight, count, owner, health, struggle, counter;
        bool report;
        uint32_t want_counter, want_vram, want_site;
    };
    const uint32_t p2 = slot(1);
    // The opponent's count is reported from 3 on; 2 is cleared without a report. If the opponent
    // owns the hold, the counter is set to 600, and the release reaction follows only when no
    // struggle is running. Without health the chain takes the road through 0x801B1484u.
    const Case cases[] = {
        {"never held", 0, 0, 0, 5, 0, 100, 0, 0, false, 0, kZeroHealthTest, 0x801B11F0},
        {"still held", 16, 0x10, 0, 5, 0, 100, 0, 0, false, 0, kZeroHealthTest, 0x801B11F8},
        {"straight to the reaction", 16, 0, 1, 5, 0, 100, 0, 0, false, 0, kReleaseReaction, 0x801B120C},
        {"count 3 reported", 16, 0, 0, 3, 0, 100, 0, 500, true, 0, kPendingHandlerEntry, 0x801B1298},
        {"count 2 only cleared", 16, 0, 0, 2, 0, 100, 0, 200, false, 200, kPendingHandlerEntry, 0x801B1298},
        {"held by the opponent: 600", 16, 0, 0, 3, p2, 100, 0, 0, true, 600, kReleaseReaction, 0x801B12AC},
        {"600 with a struggle", 16, 0, 0, 0, p2, 100, 1, 0, false, 600, kPendingHandlerEntry, 0x801B12A4},
        {"no health", 16, 0, 0, 0, 0, 0, 0, 0, false, 0, 0x801B1484u, 0x801B1288},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakes_.clear_calls();
        w8(ext(0) + 127, c.straight);
        w8(p2 + 141, c.count);
        // These fields, from both fighters, are planted as 1 so that the loop further down can
        // show that a release clears them.
        w8(p2 + 29, 1);
        w16(p2 + 220, 1);
        w16(ext(1) + 18, 1);
        w8(ext(0) + 87, 1);
        w8(ext(0) + 76, 1);
        w32(kHoldOwner, c.owner);
        w16(slot(0) + kObjHealth, c.health);
        w8(slot(0) + 145, c.struggle);
        w16(slot(0) + 146, c.counter);
        // The pending handler number. On a release with health left it must come out in a3.
        w8(slot(0) + 188, 9);
        select(0);
        ctx_.a2 = c.latch;
        ctx_.a0 = c.held;
        end_ = End{};
        run(kRelease);
        EXPECT_EQ(end_.vram, c.want_vram);
        EXPECT_EQ(end_.site, c.want_site);
        const auto reports = fakes_.calls_to(kCountReport);
        ASSERT_EQ(reports.size(), c.report ? 1u : 0u);
        if (c.report) {
            // The report gets the counting fighter, which is the opponent of the one let go, in
            // t2, and the count in a3.
            EXPECT_EQ(reports[0].regs.t2, static_cast<int32_t>(p2));
            EXPECT_EQ(reports[0].a3, static_cast<int64_t>(c.count));
            EXPECT_EQ(reports[0].ra, static_cast<int32_t>(0x801B1240u));
        }
        const bool released = c.latch && !c.held && !c.straight;
        // When nothing is released, only the exit and the missing report are checked; the clearing
        // below belongs to a real release.
        if (!released) continue;
        EXPECT_EQ(r16(slot(0) + 146), c.want_counter);
        for (uint32_t a : {p2 + 141, p2 + 29, p2 + 220, ext(1) + 18, ext(0) + 87, ext(0) + 76}) {
            EXPECT_EQ(r8(a), 0u) << std::hex << a;
        }
        // With health left, a3 carries the pending handler number 9. Without health it carries 1,
        // the value HandlerChangeRestartsOrGoesOn passes to 0x801B1484u.
        EXPECT_EQ(end_.regs.a3, c.health ? 9 : 1);
    }
}

TEST_F(FighterTimersTest, ReleaseReactionStartsReaction46) {
    stop_at({kVertical});
    run_from(kReleaseReaction, 1);
    const auto pick = fakes_.calls_to(cc::kPickReaction39Or40);
    const auto start = fakes_.calls_to(kStartReaction);
    ASSERT_EQ(pick.size(), 1u);
    ASSERT_EQ(start.size(), 1u);
    // The two return addresses show the order: the pick returns to an earlier point than the start
    // of the reaction, which receives 46 in a2.
    EXPECT_EQ(pick[0].ra, static_cast<int32_t>(0x801B12B4u));
    EXPECT_EQ(start[0].a2, 46);
    EXPECT_EQ(start[0].ra, static_cast<int32_t>(0x801B12BCu));
    EXPECT_EQ(end_.site, 0x801B12BCu);
}

TEST_F(FighterTimersTest, HandlerChangeRestartsOrGoesOn) {
    // The restart hook: a pending handler number takes the slot and the fighter restarts.
    fakes_.add(cc::kFighterRestartWithType, [](uint8_t* rdram, DedaraContext* ctx) {
        // The first byte of a slot is its handler number, so it must change before the restart
        // runs for the new handler. The real hook is called here to show both of its ways out:
        // returning, or leaving to a landing pad.
        dedara::sb(rdram, ctx->fp, static_cast<uint64_t>(ctx->a3));
        hooks::restart_fighter_state(rdram, ctx);
    });
    stop_at({kZeroHealthTest});
    // No pending change: straight on.
    select(0);
    // A pending number of 0 means that no change is wanted.
    ctx_.a3 = 0;
    run(kPendingHandlerEntry);
    EXPECT_EQ(end_.site, 0x801B1490u);
    EXPECT_EQ(fakes_.count(cc::kFighterRestartWithType), 0u);

    // The released fighter without health marks 0x801D9F70 and takes its pending handler;
    // without a landing pad the restart returns and the zero-health test follows.
    w8(slot(0) + 188, 12);
    select(0);
    ctx_.a3 = 1;
    end_ = End{};
    // Enters where the release without health goes on. The mark comes from a3, the new handler
    // from slot byte +188, and the restart is asked for state 74.
    run(0x801B1484u);
    EXPECT_EQ(r8(kFightByte9F70), 1u);
    const auto restarts = fakes_.calls_to(kFighterStateRestart);
    ASSERT_EQ(restarts.size(), 1u);
    EXPECT_EQ(restarts[0].a2, 74);
    EXPECT_EQ(r8(slot(0)), 12u);
    EXPECT_EQ(fakes_.calls_to(cc::kFighterRestartWithType)[0].ra, static_cast<int32_t>(0x801B14A0u));
    EXPECT_EQ(end_.vram, kZeroHealthTest);
    EXPECT_EQ(end_.site, 0x801B14A0u);

    // Inside a state handler's landing pad the chain is abandoned.
    fakes_.clear_calls();
    end_ = End{};
    const uint32_t handler = state_handler_address(kHandler);
    // Runs the chain from inside a dispatched state handler, so that a landing pad exists while
    // the restart hook is called.
    fakes_.add(handler, [](uint8_t* rdram, DedaraContext* ctx) {
        ctx->a3 = 13;
        dedara::get_function(kPendingHandlerEntry)(rdram, ctx);
    });
    // Taken before the dispatch: leaving through the landing pad must also drop the resume entries
    // of the abandoned calls, or the depth would not match afterwards.
    const uint32_t depth = dedara::game_thread_locals.resume.depth;
    select(0);
    ctx_.a2 = static_cast<int32_t>(handler);
    hooks::dispatch_fighter_state(rdram_, &ctx_);
    EXPECT_EQ(fakes_.count(kFighterStateRestart), 1u);
    EXPECT_EQ(r8(slot(0)), 13u);
    EXPECT_EQ(end_.vram, 0u);  // the zero-health test never ran
    EXPECT_EQ(dedara::game_thread_locals.resume.depth, depth);
}

TEST_F(FighterTimersTest, ZeroHealthTestAndReaction) {
    stop_at({kVertical, kZeroHealthReaction});
    struct Case {
        const char* name;
        uint32_t round_end, flags44, health;
        uint32_t want_site;
    };
    // The order of the tests shows in the call sites. Round end comes first and wins even with no
    // health, then bits 0x04 and 0x10 of byte +44, then the health. Only the last case reaches the
    // reaction.
    for (const Case& c : {Case{"round over", 1, 0, 0, 0x801B14A8}, Case{"bit 0x04", 0, 0x04, 0, 0x801B14B8},
                          Case{"bit 0x10", 0, 0x10, 0, 0x801B14B8}, Case{"health left", 0, 0, 5, 0x801B14C4},
                          Case{"no health", 0, 0, 0, 0x801B14CC}}) {
        SCOPED_TRACE(c.name);
        w8(kRoundEndByte, c.round_end);
        w8(slot(0) + 44, c.flags44);
        w16(slot(0) + kObjHealth, c.health);
        run_from(kZeroHealthTest, 0);
        EXPECT_EQ(end_.site, c.want_site);
    }
}

TEST_F(FighterTimersTest, ZeroHealthReactionByHandler) {
    stop_at({kVertical});
    // The table has one byte per handler number. Slot 0 is switched to handler 8 while slot 1
    // keeps 3 from SetUp, so 52 and 51 also prove which fighter was looked up.
    w8(kZeroHealthReactionTable + kHandler, 51);
    w8(kZeroHealthReactionTable + 8, 52);
    w8(slot(0), 8);
    struct Case {
        const char* name;
        uint32_t n, last, special, special_value;
        bool reaction;
        uint32_t want_presses, want_mark;
    };
    // Byte +143 marks the last member and sets the control lock's second byte. The press count
    // then becomes 1 only if the special value is 0. In the special state the reaction is left
    // out, but the mark is still set.
    const Case cases[] = {
        {"player 2, handler 3", 1, 0, 0, 0, true, 0, 0},
        {"player 1, handler 8", 0, 0, 0, 0, true, 0, 0},
        {"last member: struggle count 1", 1, 1, 0, 0, true, 1, 1},
        {"last member, special value kept", 1, 1, 0, 5, true, 0, 1},
        {"last member, special state: no reaction", 1, 1, 1, 0, false, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakes_.clear_calls();
        const uint32_t o = slot(c.n);
        w16(o + kObjHealth, 0);
        w8(o + 143, c.last);
        w8(o + 228, 0);
        w8(o + 164, 0);
        w8(o + 165, 0);
        w8(kSpecialStateWord, c.special);
        w16(kSpecialStateValue, c.special_value);
        // The results are cleared for each case, so a mark or request left by the one before
        // cannot count.
        w8(kControlLockSecond, 0);
        w8(kDrawOrderRequest, 0);
        run_from(kZeroHealthReaction, c.n);
        EXPECT_EQ(r8(kControlLockSecond), c.want_mark);
        EXPECT_EQ(r8(o + 228), c.want_presses);
        const auto start = fakes_.calls_to(kStartReaction);
        ASSERT_EQ(start.size(), c.reaction ? 1u : 0u);
        if (c.reaction) {
            EXPECT_EQ(start[0].a2, c.n == 0 ? 52 : 51);
            EXPECT_EQ(start[0].ra, static_cast<int32_t>(0x801B1560u));
            EXPECT_EQ(r8(o + 165), 224u);
            EXPECT_EQ(r8(o + 164), 128u);
            // The request is 0x80 plus the player number, so player 2 asks with 0x81.
            EXPECT_EQ(r8(kDrawOrderRequest), 0x80u + c.n);
        }
        EXPECT_EQ(end_.site, c.reaction ? 0x801B1560u : 0x801B1508u);
    }
}

// --- Count report and damage percentage -------------------------------------------------------------

// The percentage by an independent model: the share of one full bar, whole percents, 99 at most.
uint32_t percent_model(int32_t diff) {
    // A negative difference means more health than the recorded value, which counts as no damage.
    if (diff < 0) return 0;
    // 30720 is one full bar. 307 gives 0.999 and is cut to 0, 308 gives 1.003 and becomes 1, 30412
    // gives 98.997 and becomes 98, and a full bar would be 100 but is held at 99.
    const double share = 100.0 * diff / 30720.0;
    return share >= 99.0 ? 99u : static_cast<uint32_t>(share);
}

TEST_F(FighterTimersTest, DamagePercentage) {
    for (int32_t diff : {0, -5, 307, 308, 15360, 30412, 30719, 30720}) {
        SCOPED_TRACE(diff);
        // The damage is the recorded value minus the current health. With a difference of 30720
        // the field holds 40720, above the signed 16-bit range, so the expected 99 also needs an
        // unsigned read.
        w16(ext(1) + 164, static_cast<uint32_t>(10000 + diff));
        w16(slot(1) + kObjHealth, 10000);
        // Reset for each difference, because the maximum only grows and a larger earlier result
        // would hide a smaller one.
        w32(kMaxDamagePercentByPlayer, 0);
        select(1);
        // The damage is measured on the fighter in fp, but the maximum belongs to the counting
        // fighter in t2, here player 1.
        ctx_.t2 = static_cast<int32_t>(slot(0));
        ctx_.a3 = 0;
        run(kDamagePercent);
        EXPECT_EQ(ctx_.t4, static_cast<int64_t>(percent_model(diff)));
        EXPECT_EQ(r32(kMaxDamagePercentByPlayer), percent_model(diff));
    }
    // The maximum only grows.
    w32(kMaxDamagePercentByPlayer, 60);
    // Uses the fields and registers left by the last loop case, a full bar of damage: 99 beats the
    // planted 60.
    run(kDamagePercent);
    EXPECT_EQ(ctx_.t4, 99);
    w16(ext(1) + 164, 10000);
    run(kDamagePercent);
    // Now there is no damage. The percentage returned drops to 0 while the stored maximum keeps
    // 99.
    EXPECT_EQ(ctx_.t4, 0);
    EXPECT_EQ(r32(kMaxDamagePercentByPlayer), 99u);
    EXPECT_EQ(r32(kMaxDamagePercentByPlayer + 4), 0u);
}

TEST_F(FighterTimersTest, CountReportOfTheCountingFighter) {
    // Player 1 let go: player 2 counted, its record and its maxima are written.
    const uint32_t counting = slot(1);
    w8(counting + 253, 0xA5);
    w8(counting + 255, 0x5A);
    w8(counting + 231, 3);
    // The difference is 3072, a tenth of the full bar 0x7800, so the report must write 10 percent.
    w16(ext(0) + 164, 0x7800);
    w16(slot(0) + kObjHealth, 0x7800 - 3072);
    w16(slot(0) + 168, 0xFFFF);
    // A pattern in all 24 bytes of the message makes untouched columns visible. The two players'
    // columns lie two bytes apart: what player 2 gets at 0x801D9172u, player 1 would get at
    // 0x801D9170u.
    for (uint32_t a = kHitMessage; a < kHitMessage + 24; a += 4) w32(a, 0xEEEEEEEEu);
    select(0);
    ctx_.t2 = static_cast<int32_t>(counting);
    // The message keeps the count with its mark, 103; the maxima take 3.
    ctx_.a3 = 103;
    ctx_.ra = static_cast<int32_t>(0x801B1240u);
    ctx_.t6 = 0x66;
    ctx_.t7 = 0x77;
    run(kCountReport);
    EXPECT_EQ(r8(0x801D9172u), 160u);
    EXPECT_EQ(r8(0x801D9173u), 103u);
    EXPECT_EQ(r16(0x801D9176u), 1280u);
    EXPECT_EQ(r16(0x801D917Au), 2048u);
    EXPECT_EQ(r16(0x801D9182u), 10u);
    EXPECT_EQ(r8(0x801D9186u), 0xA5u);
    EXPECT_EQ(r8(0x801D9187u), 0x5Au);
    // Player 1's columns are untouched.
    EXPECT_EQ(r16(0x801D9170u), 0xEEEEu);
    EXPECT_EQ(r16(0x801D9174u), 0xEEEEu);
    EXPECT_EQ(r16(0x801D9180u), 0xEEEEu);
    EXPECT_EQ(r16(0x801D9184u), 0xEEEEu);
    EXPECT_EQ(r16(slot(0) + 168), 0u);
    // 103 is a round-end mark on 3: equal to the maximum, written again.
    EXPECT_EQ(r8(counting + 231), 3u);
    EXPECT_EQ(r32(kMaxCountByPlayer + 4), 3u);
    EXPECT_EQ(r32(kMaxCountByPlayer), 0u);
    EXPECT_EQ(r32(kMaxDamagePercentByPlayer + 4), 10u);
    // The report starts one of the countdowns of the counting fighter; the timer step ages this
    // same extension byte.
    EXPECT_EQ(r8(ext(1) + 42), 4u);
    EXPECT_EQ(ctx_.a0, static_cast<int32_t>(0x801D9172u));
    EXPECT_EQ(ctx_.t4, 0x5A);
    EXPECT_EQ(ctx_.a3, 103);
    EXPECT_EQ(ctx_.ra, static_cast<int32_t>(0x801B1240u));
    EXPECT_EQ(ctx_.sp, static_cast<int32_t>(kStack));
    EXPECT_EQ(ctx_.t6, 0x66);
    EXPECT_EQ(ctx_.t7, 0x77);
    // A smaller count leaves the maxima.
    w8(counting + 231, 9);
    // 4 is below the 9 just planted, so neither the byte nor the word is written, although the
    // word holds only 3: the byte alone decides.
    ctx_.a3 = 4;
    run(kCountReport);
    EXPECT_EQ(r8(counting + 231), 9u);
    EXPECT_EQ(r32(kMaxCountByPlayer + 4), 3u);
}

// The count recorded: a count of 100 or more loses one 100 (the round-end mark), compared
// signed against the counting fighter's byte; the byte takes the low 8 bits, the word all.
TEST_F(FighterTimersTest, CountMaximaTakeTheCountWithoutItsMark) {
    struct Case {
        const char* name;
        uint32_t a3, stored;
        uint32_t want_byte, want_word;  // 0xEE: the byte is left; 0xEEEEEEEE: the word is left
    };
    // 511 - 100 = 411 fits the word but not the byte, which gets 411 - 256 = 155. 104 loses its
    // mark and becomes 4, which is below the recorded 5, so nothing is written.
    const Case cases[] = {
        {"99 has no mark", 99, 0, 99, 99},
        {"100 is 0", 100, 0, 0, 0},
        {"101 is 1", 101, 0, 1, 1},
        {"200 loses one mark only", 200, 0, 100, 100},
        {"511: the byte takes the low bits", 511, 0, 411 & 0xFF, 411},
        {"equal to the recorded count, written again", 5, 5, 5, 5},
        {"below the recorded count", 104, 5, 0xEE, 0xEEEEEEEE},
        {"negative: no mark, below every count", 0xFFFFFFFFu, 0, 0xEE, 0xEEEEEEEE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Run for both players, with the other one's byte and word holding a pattern, so a write
        // to the wrong side is noticed.
        for (const uint32_t p : {0u, 1u}) {
            SCOPED_TRACE(p);
            const uint32_t counting = slot(p);
            w8(counting + 231, c.stored);
            w8(slot(1 - p) + 231, 0xEE);
            w32(kMaxCountByPlayer, 0xEEEEEEEEu);
            w32(kMaxCountByPlayer + 4, 0xEEEEEEEEu);
            select(1 - p);
            ctx_.t2 = static_cast<int32_t>(counting);
            // The cast turns 0xFFFFFFFF into -1, so the register holds a sign-extended negative
            // count.
            ctx_.a3 = static_cast<int32_t>(c.a3);
            ctx_.sp = static_cast<int32_t>(kStack);
            run(kDamagePercent);
            EXPECT_EQ(r8(counting + 231), c.want_byte == 0xEE ? c.stored : c.want_byte);
            EXPECT_EQ(r32(kMaxCountByPlayer + 4 * p), c.want_word);
            EXPECT_EQ(r32(kMaxCountByPlayer + 4 * (1 - p)), 0xEEEEEEEEu);
            EXPECT_EQ(r8(slot(1 - p) + 231), 0xEEu);
            EXPECT_EQ(ctx_.a3, static_cast<int32_t>(c.a3));  // the caller's count comes back whole
        }
    }
}

TEST_F(FighterTimersTest, RoundEndReportThroughTheObjectPass) {
    // The object manager's round-end call with the real report: player 2 lost, player 1
    // counted 3 (reported as 103), player 2 lost half a bar.
    fake_neighbours();
    fakes_.add(kDrawOrderSort);
    plant_effect_handlers();
    plant_state_handler(kHandler);
    // Replaces the fake with one that forwards to the real report, so the call is counted and its
    // writes can still be checked.
    fakes_.add(kCountReport, [](uint8_t* rdram, DedaraContext* ctx) { bmk::translated::func_801B12C4(rdram, ctx); });
    w8(kIntroCountdown, 200);
    w8(kRoundEndByte, 9);
    w8(kSpecialStateWord, 1);
    w16(kRoundEndHold, 1);
    w8(kRoundEndCountdown, 10);
    w8(slot(0) + kObjMoveByte, 3);
    // Half a bar of damage on player 2: 15360 of 30720 is 50 percent, credited to player 1.
    w16(ext(1) + 164, 0x7800);
    w16(slot(1) + kObjHealth, 0x7800 - 15360);
    // A smaller earlier maximum, so that the count of 3 has something to raise.
    w32(kMaxCountByPlayer, 1);
    ctx_.sp = static_cast<int32_t>(kStack);
    run(0x801AFC94u);
    ASSERT_EQ(fakes_.count(kCountReport), 1u);
    // Player 1's record, counted by the fighter in slot 0.
    EXPECT_EQ(r8(0x801D9170u), 160u);
    EXPECT_EQ(r8(0x801D9171u), 103u);
    EXPECT_EQ(r16(0x801D9180u), 50u);
    EXPECT_EQ(r32(kMaxCountByPlayer), 3u);
    EXPECT_EQ(r32(kMaxDamagePercentByPlayer), 50u);
    EXPECT_EQ(r8(slot(0) + 231), 3u);
    // Player 2's column stays empty, because only the winner's side is reported.
    EXPECT_EQ(r8(0x801D9172u), 0u);
    EXPECT_EQ(ctx_.sp, static_cast<int32_t>(kStack));
}

TEST_F(FighterTimersTest, LessonResultRuleOnEveryReport) {
    struct Case {
        uint32_t kind, demo, number, want;
    };
    // The result 4 is written only when the lesson kind is set, no demo runs and the lesson number
    // is 4; the other three cases break one condition each.
    for (const Case& c : {Case{1, 0, 4, 4}, Case{0, 0, 4, 0}, Case{1, 1, 4, 0}, Case{1, 0, 3, 0}}) {
        w8(kLessonKind, c.kind);
        w8(kLessonDemo, c.demo);
        w8(kLessonNumber, c.number);
        w8(kLessonResult, 0);
        select(0);
        ctx_.t2 = static_cast<int32_t>(slot(1));
        // A count of 0 is enough: the rule does not depend on what was counted.
        ctx_.a3 = 0;
        run(kDamagePercent);
        EXPECT_EQ(r8(kLessonResult), c.want) << c.kind << c.demo << c.number;
    }
}

// --- Vertical step ------------------------------------------------------------------------------

TEST_F(FighterTimersTest, FloorUnderTheFighter) {
    stop_at({cc::kFighterActionStep});
    // Gives the stage floor a recognisable height in a2, so that a case using it can be told from
    // one with a computed floor.
    fakes_.add(cc::kStageObjectEffect, [](uint8_t*, DedaraContext* ctx) { ctx->a2 = 1234; });
    struct Case {
        const char* name;
        uint32_t mode, mode_slot, count, stage;
        int32_t want_floor_below;  // floor = new height - this, unless `stage_floor`
        bool stage_floor;
        uint32_t want_count, want_site;
        int32_t want_drop;
        bool marked;
    };
    // The finish mode works only on the fighter whose number is in the slot byte. The sinking
    // floor lies 8192 below the new height at count 120 and 512 deeper for each count gone: 8192 +
    // 119 * 512 = 69120 at count 1, where the countdown stops. Count 0 means not started: +149 is
    // marked, and the floor is bottomless except on stage 5, which keeps its own.
    const Case cases[] = {
        {"mode off", 0, 0, 50, 0, 0, true, 50, 0x801B15FC, 0, false},
        {"mode on for the other player", 1, 0, 50, 0, 0, true, 50, 0x801B15FC, 0, false},
        {"count 120", 1, 1, 120, 0, 8192, false, 119, 0x801B15EC, 256, false},
        {"count 1 stays", 1, 1, 1, 0, 69120, false, 1, 0x801B15EC, 256, false},
        {"not started: bottomless", 1, 1, 0, 0, 0, false, 0, 0x801B15BC, 0, true},
        {"not started, stage 5", 1, 1, 0, 5, 0, true, 0, 0x801B15FC, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w8(kFinishFlag, c.mode);
        w8(kFinishSlot, c.mode_slot);
        w8(kSinkCountdown, c.count);
        w8(kArenaVariant, c.stage);
        w32(slot(1) + 8, 0x5000);
        w32(slot(1) + 12, 0x20000);
        // Starts with another bit set, so that 0x03 shows the mark 0x02 being added without losing
        // what was there.
        w8(slot(1) + 149, 0x01);
        run_from(kVertical, 1);
        EXPECT_EQ(end_.site, c.want_site);
        EXPECT_EQ(end_.regs.a0, 0x20000 - 100);  // the height after gravity
        if (c.stage_floor) {
            EXPECT_EQ(end_.regs.a2, 1234);
        } else if (c.want_site == 0x801B15BC) {
            EXPECT_EQ(end_.regs.a2, -16777216);
        } else {
            // At count 120 the height after gravity is 131072 - 100 = 130972, and the floor is
            // 130972 - 8192 = 122780.
            EXPECT_EQ(end_.regs.a2, 0x20000 - 100 - c.want_floor_below);
        }
        EXPECT_EQ(r8(kSinkCountdown), c.want_count);
        EXPECT_EQ(r32s(slot(1) + 8), 0x5000 - c.want_drop);
        EXPECT_EQ(r8(slot(1) + 149), c.marked ? 0x03u : 0x01u);
    }
}

// --- The cascade ------------------------------------------------------------------------------------

TEST_F(FighterTimersTest, CascadeFromTheRootToTheActionStep) {
    std::vector<uint32_t> sites;
    // The action step is the deepest point of the chain, so the resume record then holds a call
    // site for all steps on the way.
    fakes_.add(cc::kFighterActionStep, [&sites](uint8_t*, DedaraContext*) {
        const dedara::ResumeRecord& r = dedara::game_thread_locals.resume;
        for (uint32_t i = 0; i < r.depth; ++i) sites.push_back(r.entries[i].call_site);
    });
    w32(kPadBits, 0x00480008u);
    select(0);
    const uint32_t depth = dedara::game_thread_locals.resume.depth;
    run(kRoot);
    const std::vector<uint32_t> want = {0x801B0324, 0x801B07A4, 0x801B09B4, 0x801B0BD8, 0x801B0C88,
                                        0x801B0FC0, 0x801B10E4, 0x801B11F0, 0x801B14C4, 0x801B15FC};
    // Must hold before the next line, which steps back from the end by the length of the expected
    // list. Only that tail is compared, so entries that were on the record before the root do not
    // matter.
    ASSERT_GE(sites.size(), want.size());
    EXPECT_EQ(std::vector<uint32_t>(sites.end() - static_cast<std::ptrdiff_t>(want.size()), sites.end()), want);
    // The chain must take its entries off again on the way back.
    EXPECT_EQ(dedara::game_thread_locals.resume.depth, depth);
    EXPECT_EQ(fakes_.calls_to(cc::kObjectApplyGravity)[0].ra, static_cast<int32_t>(0x801B1568u));
    EXPECT_EQ(fakes_.calls_to(cc::kStageObjectEffect)[0].ra, static_cast<int32_t>(0x801B15FCu));
    EXPECT_EQ(r16(slot(0) + 98), 0x08u);  // the hold step saw the pad's pressed half
}

// --- Resume --------------------------------------------------------------------------------------

// The entries of the three shared bodies re-entered along a saved chain of one frame: just
// after a tail call of their own code they return at once; at a call site of another body
// they fail, naming themselves.
using FighterTimersResumeDeathTest = FightTest;

TEST_F(FighterTimersResumeDeathTest, EachEntryResumesOnlyAtItsOwnCallSites) {
    namespace bt = bmk::translated;
    // own_tail is a call site inside the body of the entry, foreign one that belongs to another
    // body.
    struct Row {
        dedara::Func* entry;
        uint32_t address, own_tail, foreign;
    };
    const Row rows[] = {
        {bt::fighter_timers_step, 0x801B0CC8u, 0x801B0FC0u, 0x801B1174u},
        {bt::fighter_timers_step_entry_801B0CCC, 0x801B0CCCu, 0x801B0FF0u, 0x801B11BCu},
        {bt::fighter_hold_step, 0x801B1020u, 0x801B1174u, 0x801B11BCu},
        {bt::fighter_hold_step_entry_801B1024, 0x801B1024u, 0x801B11B8u, 0x801B0FC0u},
        {bt::fighter_recovery_limit_test, 0x801B11B8u, 0x801B11BCu, 0x801B1174u},
        {bt::fighter_recovery_limit_test_entry_801B11BC, 0x801B11BCu, 0x801B11CCu, 0x801B1020u},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.address);
        // The child process does the resuming, so neither its exit nor its memory changes reach
        // the other rows. The site plus one stands for the point after the tail call; only a
        // normal return gets as far as printing the word that is matched.
        EXPECT_EXIT(
            {
                testkit::resume_at_site(rdram_, r.entry, r.own_tail + 1);
                std::fputs("returned\n", stderr);
                std::_Exit(0);
            },
            testing::ExitedWithCode(0), "returned");
        char want[128];
        // The text is used as a regular expression, so the parentheses are escaped. It names the
        // address of the entry itself, which keeps the two entries of one body apart.
        std::snprintf(want, sizeof want, "resuming a thread failed in %08X \\(call site %08X, frame 1 of 1\\)",
                      r.address, r.foreign);
        EXPECT_EXIT(testkit::resume_at_site(rdram_, r.entry, r.foreign), testing::ExitedWithCode(3), want);
    }
}

}  // namespace
}  // namespace fight_test
