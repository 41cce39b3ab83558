// The animation-script interpreter: the run with its hold tests, the frame stepper's timer
// against a model of the format, the restart with its script choice, command 0, the
// handler contract, the continuations of waiting handlers, the ends of scripts that never
// leave, and a state change and a state restart carried through the whole interpreter.
#include <gtest/gtest.h>

#include <vector>

#include "anim_fixture.h"
#include "testkit/byte_mutator.h"
#include "translated/hooks/game_hooks.h"

namespace fight_test {
namespace {

namespace hooks = bmk::translated::hooks;

constexpr uint32_t kS = kScripts;           // the first script of a test
constexpr uint32_t kS2 = kScripts + 0x100;  // a second one
constexpr uint32_t kRoundEndCountdownByte = 0x801D8807u;
constexpr uint32_t kRoundEndMark = 0x801D9798u;
constexpr uint32_t kFightStateByte = 0x801DA090u;
constexpr uint32_t kSpawnedHandler = 9u;

class AnimScriptTest : public AnimTest {
protected:
    void SetUp() override {
        AnimTest::SetUp();
        // Command 0 is wired to the real restart; a test that uses another number plants it
        // itself.
        w32(kAnimCommandTable, kAnimCmdRestart);
    }
    void give_script(uint32_t n, uint32_t script, int32_t timer = 0) {
        w32(slot(n) + kObjScript, script);
        w32(slot(n) + kObjFrameTimer, static_cast<uint32_t>(timer));
    }
    int32_t timer(uint32_t n) const { return r32s(slot(n) + kObjFrameTimer); }
    uint32_t frame(uint32_t n) const { return r8(slot(n) + kObjFrame); }
    uint32_t position(uint32_t n) const { return r32(slot(n) + kObjScript); }
};

// A model of the stepper over a script of frame pairs: per frame, the frame shown, the
// timer and the script position.
struct StepModel {
    std::vector<std::pair<uint8_t, uint8_t>> pairs;
    int32_t speed;
    int32_t timer;
    uint32_t next = 0;  // index of the next pair
    uint8_t shown = 0;

    // One call is one frame. A timer of 256 or more pays for the frame and the shown pair stays;
    // below that, pairs are taken until the timer is no longer negative, so a fast script can pass
    // several in one frame and show just the last.
    void frame() {
        if (timer >= 256) {
            timer -= 256;
            return;
        }
        do {
            const auto [d, f] = pairs.at(next++);
            // A duration d is worth d * 65536 / speed timer units, 256 of them being a frame:
            // duration 3 at speed 300 gives 196608 / 300 = 655. Speed 0 counts as -1, which keeps
            // the timer negative so that the loop goes on.
            const int32_t q = speed == 0 ? -1 : (static_cast<int32_t>(d) << 16) / speed;
            // The low byte of the old timer is carried over as a fraction of a frame, and the mask
            // also makes a negative timer usable: -10 & 0xFF is 246, so duration 1 at speed 256
            // leaves 246 + 256 - 256 = 246.
            timer = (timer & 0xFF) + q - 256;
            shown = f;
        } while (timer < 0);
    }
};

TEST_F(AnimScriptTest, StepperFollowsTheTimerModel) {
    const std::vector<std::pair<uint8_t, uint8_t>> pairs = {{1, 1}, {1, 2}, {3, 3}, {1, 4}, {2, 5}, {1, 6},
                                                            {4, 7}, {1, 8}, {1, 9}, {2, 10}, {5, 11}, {1, 12}};
    testkit::AnimScript script(kS);
    // Six copies come to 138 units of duration. The fastest case, speed 1000, uses up about 24 *
    // 1000 / 256 = 94 of them in its 24 frames, so neither the model nor the interpreter gets to
    // the end.
    for (int i = 0; i < 6; ++i) {
        for (const auto& [d, f] : pairs) script.pair(d, f);
    }
    script.plant(rdram_);
    struct Case {
        int32_t speed, timer;
    };
    for (const Case& c : {Case{256, 0}, Case{512, 0}, Case{128, 0}, Case{300, 0}, Case{200, 255}, Case{256, -10},
                          Case{1000, 0}, Case{77, 0}}) {
        SCOPED_TRACE(testing::Message() << "speed " << c.speed << " timer " << c.timer);
        // The starting timers are all below 256, so the first frame takes a pair and `shown` is
        // set before it is compared.
        StepModel model{{}, c.speed, c.timer};
        for (int i = 0; i < 6; ++i) model.pairs.insert(model.pairs.end(), pairs.begin(), pairs.end());
        give_script(0, kS, c.timer);
        w16(slot(0) + kObjAnimSpeed, static_cast<uint32_t>(c.speed));
        for (int f = 0; f < 24; ++f) {
            model.frame();
            run_anim(0);
            ASSERT_EQ(timer(0), model.timer) << "frame " << f;
            ASSERT_EQ(frame(0), model.shown) << "frame " << f;
            ASSERT_EQ(position(0), kS + 2 * model.next) << "frame " << f;
        }
        EXPECT_EQ(ctx_.ra, static_cast<int32_t>(kRunCaller));
    }
}

TEST_F(AnimScriptTest, StepperEdgeRows) {
    testkit::AnimScript(kS).pair(1, 1).pair(1, 2).pair(1, 3).command(30).plant(rdram_);
    plant_command(30, kSetTimer, [](uint8_t*, DedaraContext* ctx) { ctx->a0 = 0; });
    // Speed 128: a pair of duration 1 stays two frames.
    w16(slot(0) + kObjAnimSpeed, 128);
    give_script(0, kS);
    run_anim(0);
    // 65536 / 128 = 512 units, less 256 for this frame, leave 256: the next run just counts that
    // off, and the one after it takes the second pair.
    EXPECT_EQ(timer(0), 256);
    run_anim(0);
    EXPECT_EQ(frame(0), 1u);
    run_anim(0);
    EXPECT_EQ(frame(0), 2u);
    // Speed 512: of two pairs of duration 1 one is passed at once; the low byte alternates.
    w16(slot(0) + kObjAnimSpeed, 512);
    give_script(0, kS);
    run_anim(0);
    // The first pair gives 128 - 256 = -128, so the second is taken in the same run: (-128 & 0xFF)
    // + 128 - 256 = 0.
    EXPECT_EQ(frame(0), 2u);
    EXPECT_EQ(timer(0), 0);
    // Speed 0 and below: every pair is passed at once up to the command.
    for (uint32_t speed : {0u, 0xFF00u}) {
        fakes_.clear_calls();
        w16(slot(0) + kObjAnimSpeed, speed);
        give_script(0, kS);
        run_anim(0);
        EXPECT_EQ(frame(0), 3u);
        EXPECT_EQ(position(0), kS + 6);
        EXPECT_EQ(fakes_.count(command_handler(30)), 1u);
    }
    // Timer 256: it becomes 0 and nothing is taken; 255: the next pair at once.
    w16(slot(0) + kObjAnimSpeed, 256);
    give_script(0, kS, 256);
    w8(slot(0) + kObjFrame, 77);
    run_anim(0);
    EXPECT_EQ(timer(0), 0);
    EXPECT_EQ(frame(0), 77u);
    give_script(0, kS, 255);
    run_anim(0);
    EXPECT_EQ(timer(0), 255);
    EXPECT_EQ(frame(0), 1u);
}

TEST_F(AnimScriptTest, RecordReachedThroughTheTlbStepsLikeOneInKseg0) {
    // A record at a mapped address is stepped through the RAM accessors: frame by frame its
    // timer, frame and position match slot 0's record in KSEG0 over the same script.
    testkit::AnimScript script(kS);
    for (int i = 0; i < 3; ++i) script.pair(1, 1).pair(2, 2).pair(1, 3).pair(3, 4).pair(1, 5).pair(2, 6);
    script.plant(rdram_);
    constexpr uint32_t kMappedPage = 0x00400000u;
    constexpr int32_t kPhysicalPage = 0x00300000;
    // A record at 0x00400100 has just the 256 bytes in front of it on its own page. Reads further
    // back fall below 0x00400000, which is why the page below is mapped too.
    constexpr uint32_t kMapped = kMappedPage + 0x100u;
    // The page below holds the fighter-side bytes the run reads before the record.
    dedara::tlb_page_table.slot[(kMappedPage >> 12) - 1] = kPhysicalPage - 0x1000;
    dedara::tlb_page_table.slot[kMappedPage >> 12] = kPhysicalPage;
    for (uint32_t o : {slot(0), kMapped}) {
        // Speed 300 does not divide 65536 evenly, so the timers carry fractions and a difference
        // in the arithmetic would show up within the 12 frames.
        w16(o + kObjAnimSpeed, 300);
        w32(o + kObjScript, kS);
        w32(o + kObjFrameTimer, 0);
    }
    for (int f = 0; f < 12; ++f) {
        run_anim(0);
        select(0);
        ctx_.fp = static_cast<int32_t>(kMapped);
        ctx_.ra = static_cast<int32_t>(kRunCaller);
        run(kAnimScriptRunAt);
        EXPECT_EQ(ctx_.ra, static_cast<int32_t>(kRunCaller));
        ASSERT_EQ(r32(kMapped + kObjFrameTimer), r32(slot(0) + kObjFrameTimer)) << "frame " << f;
        ASSERT_EQ(r8(kMapped + kObjFrame), r8(slot(0) + kObjFrame)) << "frame " << f;
        ASSERT_EQ(r32(kMapped + kObjScript), r32(slot(0) + kObjScript)) << "frame " << f;
    }
    // The mapped record's fields lie in the physical page, not at the address's KSEG0 twin.
    EXPECT_EQ(dedara::lhu(rdram_, static_cast<int32_t>(0x80000000u + kPhysicalPage + 0x100u + kObjAnimSpeed)), 300u);
    // 0x80400100 is where plain masking into KSEG0 would have put the record; the 0 there shows
    // that the speed was not written that way.
    EXPECT_EQ(dedara::lhu(rdram_, static_cast<int32_t>(0x80000000u + kMapped + kObjAnimSpeed)), 0u);
    // The page table is global, so the two entries go back to -1, unmapped, for the tests that
    // follow.
    dedara::tlb_page_table.slot[(kMappedPage >> 12) - 1] = -1;
    dedara::tlb_page_table.slot[kMappedPage >> 12] = -1;
}

TEST_F(AnimScriptTest, HeldFighterIsLeftAlone) {
    testkit::AnimScript(kS).pair(2, 7).plant(rdram_);
    struct Case {
        uint32_t counter, state;
        bool animates;
    };
    // A counter of 0 lets the fighter animate. A nonzero one holds it in states 0 and 3, while in
    // state 17 a counter of 1 still animates and 66 or 255 holds.
    for (const Case& c : {Case{66, 17, false}, Case{255, 17, false}, Case{1, 17, true}, Case{1, 3, false},
                          Case{65, 0, false}, Case{0, 3, true}}) {
        SCOPED_TRACE(testing::Message() << "counter " << c.counter << " state " << c.state);
        give_script(0, kS, 0);
        w8(slot(0) + kObjFrame, 0);
        w8(ext(0) + kExtChangeCounter, c.counter);
        w8(kFightStateByte, c.state);
        // Zeroed so that the check below proves the run stored its caller, which it does even for
        // a held fighter.
        w32(kAnimReturnAddress, 0);
        const RamModel before = fighters_now();
        run_anim(0);
        EXPECT_EQ(r32(kAnimReturnAddress), kRunCaller);
        EXPECT_EQ(ctx_.ra, static_cast<int32_t>(kRunCaller));
        if (c.animates) {
            EXPECT_EQ(frame(0), 7u);
            EXPECT_EQ(timer(0), 256);
        } else {
            EXPECT_EQ(fighters_now().b, before.b);
        }
    }
}

TEST_F(AnimScriptTest, FighterWithoutScriptRestartsAndShowsTheFirstPairAtOnce) {
    testkit::AnimScript(kS2).pair(4, 0x21).plant(rdram_);
    plant_script_set({kS2});
    fake_random({0x5A});
    RamModel m = scribble_fighters();
    w32(slot(0) + kObjScript, 0);
    // The expected image starts from the scribbled bytes with the script pointer already cleared.
    // The rows below are what the restart and the first step write, grouped by width, and a byte
    // outside them must keep its scribble.
    m = fighters_now();
    const uint32_t o = slot(0), x = ext(0);
    // ext(1) + 20 belongs to the other fighter: the restart reaches beyond the object it runs for.
    for (uint32_t a : {x + 52, x + 152, x + 147, x + 128, x + 104, x + 68, x + 59, x + 2, o + 69, o + 44, o + 170,
                       o + 148, o + 192, o + 204, o + 139, ext(1) + 20, o + 28})
        m.set8(a, 0);
    for (uint32_t a : {x + 166, x + 30, o + 46, o + 168, x + 16, o + 184, o + 40}) m.set16(a, 0);
    for (uint32_t a : {o + 136, x + 96, x + 76, x + 72, x + 36, o + 96, x + 48, o + 176, x + 64, o + 52})
        m.set32(a, 0);
    m.set16(o + 60, 96);
    m.set16(o + 80, 255);
    m.set16(o + 82, 255);
    for (uint32_t i = 0; i < 4; ++i) m.set8(o + 64 + i, m.at(o + 76 + i));
    // The timer is the big-endian word at +24, so +27 is its low byte, the fraction that the first
    // step carries over.
    const int32_t carried = m.at(o + 27);
    m.set8(o + 20, 0x21);
    m.set32(o + 32, kS2 + 2);
    // Duration 4 at speed 256, less one frame, adds 768 to the carried byte: the first pair is
    // taken in the same run as the restart.
    m.set32(o + 24, static_cast<uint32_t>(carried + 4 * 256 - 256));

    run_anim(0);
    EXPECT_EQ(fakes_.count(kGameRandomAt), 1u);
    EXPECT_EQ(fighters_now().b, m.b);
}

TEST_F(AnimScriptTest, RestartMarksTheLessonOnlyForPlayer2BelowSevenUnits) {
    testkit::AnimScript(kS2).pair(4, 1).plant(rdram_);
    plant_script_set({kS2});
    fake_random({0});
    struct Case {
        uint32_t flags, n, units;
        bool marked;
    };
    // All three terms count: the lesson byte is 14, the object is 1 and the clock byte is below 7.
    // Rows two to four break one term each.
    for (const Case& c : {Case{14, 1, 6, true}, Case{14, 1, 7, false}, Case{14, 0, 0, false}, Case{13, 1, 0, false}}) {
        w8(kLessonKind, c.flags);
        w8(kFightClock + 1, c.units);
        w8(kLessonResult, 0);
        give_script(c.n, 0);
        run_anim(c.n);
        EXPECT_EQ(r8(kLessonResult), c.marked ? 14u : 0u) << c.flags << " " << c.n << " " << c.units;
    }
}

TEST_F(AnimScriptTest, ScriptChoiceTakesBitsTwoAndThreeOfTheDraw) {
    std::vector<uint32_t> scripts;
    for (uint32_t i = 0; i < 4; ++i) {
        scripts.push_back(kS + 0x10 * i);
        testkit::AnimScript(kS + 0x10 * i).pair(9, static_cast<uint8_t>(i)).plant(rdram_);
    }
    struct Case {
        uint32_t count, draw, chosen;
    };
    // The index is (draw >> 2) & 3: 0xC gives 3, 0x4 gives 1, 0x3 gives 0, and 0xFFFFFFF8 gives 2
    // because the higher bits are ignored. A set of one script stays at 0 for both draws.
    for (const Case& c : {Case{1, 0xFFFFFFFF, 0}, Case{1, 0x4, 0}, Case{4, 0xC, 3}, Case{4, 0x4, 1},
                          Case{4, 0x3, 0}, Case{4, 0xFFFFFFF8, 2}}) {
        plant_script_set(std::vector<uint32_t>(scripts.begin(), scripts.begin() + c.count));
        fake_random({c.draw});
        give_script(0, 0);
        run_anim(0);
        // The chosen script's first pair is already taken in this run, hence the + 2.
        EXPECT_EQ(position(0), scripts[c.chosen] + 2) << c.count << " " << c.draw;
    }
}

TEST_F(AnimScriptTest, SpawnedObjectsStayInTheirOwnRecords) {
    // Slot 5 ends its script with command 0: the restart writes none of the player_ext
    // rows, which would fall into slot 3's record.
    plant_script_set({kS2}, kSpawnedHandler);
    testkit::AnimScript(kS).command(0, {0, 0}).plant(rdram_);
    testkit::AnimScript(kS2).pair(2, 6).plant(rdram_);
    fake_random({0});
    const RamModel fighters = scribble_fighters();
    scribble(slot(2), 38 * 256);
    w8(slot(5), kSpawnedHandler);
    w16(slot(5) + kObjAnimSpeed, 256);
    w8(slot(5) + kObjFlags, 0);  // no wait
    give_script(5, kS);
    give_script(6, 0);
    // Slots 2 to 4 are copied here, where a restart that treated slot 5 as a fighter would write.
    const auto others = bytes(slot(2), 3 * 256);
    const auto slot6 = bytes(slot(6), 256);
    run_anim(5);
    EXPECT_EQ(fighters_now().b, fighters.b);
    EXPECT_EQ(bytes(slot(2), 3 * 256), others);
    // Byte 165 and halfword 60 belong to slot 5's own record, so the restart did run; it skipped
    // just the `player_ext` rows.
    EXPECT_EQ(r8(slot(5) + 165), 0u);
    EXPECT_EQ(r16(slot(5) + 60), 96u);
    EXPECT_EQ(frame(5), 6u);
    EXPECT_EQ(position(5), kS2 + 2);
    // A spawned object without a script leaves at once.
    run_anim(6);
    EXPECT_EQ(bytes(slot(6), 256), slot6);
    EXPECT_EQ(ctx_.ra, static_cast<int32_t>(kRunCaller));
}

TEST_F(AnimScriptTest, HandlersReceiveTheContractAndContinueBehindTheCommand) {
    testkit::AnimScript(kS).command(40, {7, 8}).pair(2, 9).plant(rdram_);
    // kStep goes on behind the 4-byte command, so the pair at kS + 4 is taken in the same run and
    // the cursor ends at kS + 6.
    plant_command(40, kStep);
    give_script(1, kS);
    run_anim(1);
    const auto calls = fakes_.calls_to(command_handler(40));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].a0, 0);
    EXPECT_EQ(calls[0].a1, static_cast<int32_t>(kS));
    // a2 is the command's offset in the handler table, 4 * 40 = 160, and t8 the handler read from
    // there. gp holds the object number and k1 its pad word, 4 bytes per player.
    EXPECT_EQ(calls[0].a2, 160);
    EXPECT_EQ(calls[0].regs.t8, static_cast<int32_t>(command_handler(40)));
    EXPECT_EQ(calls[0].regs.fp, static_cast<int32_t>(slot(1)));
    EXPECT_EQ(calls[0].regs.gp, 1);
    EXPECT_EQ(calls[0].regs.k1, static_cast<int32_t>(kPadBits + 4));
    EXPECT_EQ(frame(1), 9u);
    EXPECT_EQ(position(1), kS + 6);
    EXPECT_EQ(ctx_.ra, static_cast<int32_t>(kRunCaller));
    EXPECT_EQ(ctx_.fp, static_cast<int32_t>(slot(1)));
    EXPECT_EQ(ctx_.gp, 1);
}

// A timer below one frame (negative included) reads the next item at once and leaves the
// timer as it was for the command; one frame or more only counts the frame off.
TEST_F(AnimScriptTest, TimerBelowOneFrameReadsTheCommandWithTheTimerUntouched) {
    testkit::AnimScript(kS).command(40, {7, 8}).pair(2, 9).plant(rdram_);
    std::vector<int32_t> seen;
    // The timer is read inside the handler, because the pair behind the command changes it before
    // the run ends.
    plant_command(40, kStep, [&](uint8_t*, DedaraContext*) { seen.push_back(timer(0)); });
    struct Case {
        int32_t timer;
        bool read;
        int32_t after;  // the timer when the command is not reached
    };
    for (const Case& c : {Case{-10, true, 0}, Case{-300, true, 0}, Case{0, true, 0}, Case{255, true, 0},
                          Case{256, false, 0}, Case{257, false, 1}}) {
        SCOPED_TRACE(c.timer);
        seen.clear();
        give_script(0, kS, c.timer);
        run_anim(0);
        if (c.read) {
            EXPECT_EQ(seen, std::vector<int32_t>{c.timer});
        } else {
            EXPECT_TRUE(seen.empty());
            EXPECT_EQ(timer(0), c.after);
            EXPECT_EQ(position(0), kS);
        }
    }
}

TEST_F(AnimScriptTest, WaitingHandlersRunAgainFromTheLastPair) {
    // Command 41 waits a frame at a time; command 42 holds for 7 more frames.
    testkit::AnimScript(kS).pair(1, 1).command(41).plant(rdram_);
    testkit::AnimScript(kS2).pair(1, 1).command(42).plant(rdram_);
    plant_command(41, kSetTimer, [](uint8_t*, DedaraContext* ctx) { ctx->a0 = 0; });
    plant_command(42, kTick, [](uint8_t*, DedaraContext* ctx) { ctx->a0 = 2048; });
    give_script(0, kS);
    // The first run shows the pair and the other three read command 41, which sets the timer to 0
    // and keeps the cursor on itself.
    for (int f = 0; f < 4; ++f) run_anim(0);
    EXPECT_EQ(fakes_.count(command_handler(41)), 3u);
    EXPECT_EQ(position(0), kS + 2);
    EXPECT_EQ(timer(0), 0);

    give_script(1, kS2);
    std::vector<int> frames_run;
    for (int f = 1; f <= 18; ++f) {
        const std::size_t before = fakes_.count(command_handler(42));
        run_anim(1);
        if (fakes_.count(command_handler(42)) != before) frames_run.push_back(f);
        if (f == 2) {
            // kTick takes this frame off the 2048 it was given, leaving 1792, or 7 * 256. Frames 3
            // to 9 count that down to 0, so the handler runs again in frame 10 and, by the same
            // sum, in frame 18.
            EXPECT_EQ(timer(1), 1792);
        }
    }
    EXPECT_EQ(frames_run, (std::vector<int>{2, 10, 18}));
}

TEST_F(AnimScriptTest, Command0HoldsOnlyWithTheMappedByteAndTheRoundEndMark) {
    testkit::AnimScript(kS).command(0, {0, 0}).plant(rdram_);
    testkit::AnimScript(kS2).pair(3, 4).plant(rdram_);
    plant_script_set({kS2});
    fake_random({0});
    struct Case {
        bool mapped;
        uint32_t byte49, countdown, mark;
        bool holds;
    };
    // Page 0 maps to the physical page 0x300000 (N64 address 0x80300000).
    for (const Case& c : {Case{true, 1, 1, 16, true}, Case{false, 1, 1, 16, false}, Case{true, 0, 1, 16, false},
                          Case{true, 1, 0, 16, false}, Case{true, 1, 1, 17, false}}) {
        SCOPED_TRACE(testing::Message() << c.mapped << c.byte49 << c.countdown << c.mark);
        // Command 0 reads the byte through address 0x49, which the page entry sends to 0x80300049.
        // In the unmapped row the byte is still 1 in memory, and the command does not hold because
        // the address has no page.
        dedara::tlb_page_table.slot[0] = c.mapped ? 0x300000 : -1;
        w8(0x80300049u, c.byte49);
        w8(kRoundEndCountdownByte, c.countdown);
        w8(kRoundEndMark, c.mark);
        w8(slot(0) + 165, 0x55);
        give_script(0, kS);
        run_anim(0);
        // Holding leaves 1792, a wait of 2048 less this frame, with the cursor still on the
        // command; otherwise the restart picks kS2 and clears byte 165.
        if (c.holds) {
            EXPECT_EQ(timer(0), 1792);
            EXPECT_EQ(position(0), kS);
            EXPECT_EQ(r8(slot(0) + 165), 0x55u);
        } else {
            EXPECT_EQ(position(0), kS2 + 2);
            EXPECT_EQ(r8(slot(0) + 165), 0u);
        }
    }
    dedara::tlb_page_table.slot[0] = -1;
}

TEST_F(AnimScriptTest, Command0WaitsWhileTheWaitByteIsSet) {
    testkit::AnimScript(kS).command(0, {0, 0}).plant(rdram_);
    testkit::AnimScript(kS2).pair(3, 4).plant(rdram_);
    plant_script_set({kS2});
    fake_random({0});
    w8(slot(0) + kObjFlags, 0x10);
    w8(slot(0) + kObjWaitByte, 1);
    w8(slot(0) + 165, 0x55);
    give_script(0, kS);
    for (int f = 0; f < 3; ++f) {
        run_anim(0);
        EXPECT_EQ(timer(0), 0);
        EXPECT_EQ(position(0), kS);
    }
    // No draw is made while waiting, so a waiting fighter does not use up random numbers.
    EXPECT_EQ(fakes_.count(kGameRandomAt), 0u);
    w8(slot(0) + kObjWaitByte, 0);
    run_anim(0);
    EXPECT_EQ(r8(slot(0) + 165), 0u);
    EXPECT_EQ(position(0), kS2 + 2);
    EXPECT_EQ(fakes_.count(kGameRandomAt), 1u);
}

TEST_F(AnimScriptTest, StateChangeThroughDrawOrderNoticeStartAndFirstStep) {
    entry(kFighterArray + 8 * 8, kS, 0x30, 5, 0x01, 0x02);
    testkit::AnimScript(kS).pair(3, 0x44).plant(rdram_);
    fake_random({0x10});
    // The draw equals the chance, 0x10 against 0x10, and the notice still comes: it goes into the
    // opponent's record, slot 0, with 5 in byte 214 and the value 40 found at index 5 in byte 215.
    w8(kCpuNoticeChance + 5, 0x10);
    w8(kCpuNoticeValue + 5, 40);
    select(1);
    ctx_.a2 = 8;
    run(kFighterSetState);
    run_anim(1);
    EXPECT_EQ(r8(kDrawOrderList), 1u);
    EXPECT_EQ(r8(slot(0) + 214), 5u);
    EXPECT_EQ(r8(slot(0) + 215), 40u);
    EXPECT_EQ(r8(ext(1) + kExtStateNumber), 8u);
    EXPECT_EQ(r16(slot(1) + 44), 0x0100u);
    EXPECT_EQ(frame(1), 0x44u);
    EXPECT_EQ(position(1), kS + 2);
    EXPECT_EQ(timer(1), 512);
}

TEST_F(AnimScriptTest, RestartCommandLeavesTheChainThroughTheDispatchPad) {
    // The state handler runs the interpreter; command 43 asks for state 8, and the
    // restart that the pad runs sets it.
    entry(kFighterArray + 8 * 8, kS2, 0x30, 0, 0, 0);
    testkit::AnimScript(kS).pair(1, 1).command(43, {8, 0}).pair(1, 2).plant(rdram_);
    testkit::AnimScript(kS2).pair(5, 0x50).plant(rdram_);
    bool continued = false;
    plant_command(43, 0, [&continued](uint8_t* rdram, DedaraContext* ctx) {
        ctx->a2 = 8;
        // The hook does not come back: control goes to the dispatch pad, so the assignment behind
        // it stays unreached and `continued` stays false.
        hooks::restart_fighter_state(rdram, ctx);
        continued = true;
    });
    // The fake restart sets the state from a2 and runs the interpreter in the same frame, so the
    // new script's first pair shows without another dispatch.
    fakes_.add(kFighterStateRestart, [](uint8_t* rdram, DedaraContext* ctx) {
        dedara::get_function(kFighterSetState)(rdram, ctx);
        dedara::get_function(kAnimScriptRunAt)(rdram, ctx);
    });
    const uint32_t handler = state_handler_address(kFighterHandler);
    fakes_.add(handler, [](uint8_t* rdram, DedaraContext* ctx) {
        ctx->ra = static_cast<int32_t>(kRunCaller);
        dedara::get_function(kAnimScriptRunAt)(rdram, ctx);
    });
    give_script(1, kS, 0);
    w32(slot(1) + kObjFrameTimer, 0);
    const uint32_t depth = dedara::game_thread_locals.resume.depth;
    select(1);
    ctx_.a2 = static_cast<int32_t>(handler);
    hooks::dispatch_fighter_state(rdram_, &ctx_);  // frame 1: pair 1 stays one frame
    EXPECT_EQ(frame(1), 1u);
    ctx_.a2 = static_cast<int32_t>(handler);
    hooks::dispatch_fighter_state(rdram_, &ctx_);  // frame 2: command 43
    EXPECT_FALSE(continued);
    const auto restarts = fakes_.calls_to(kFighterStateRestart);
    ASSERT_EQ(restarts.size(), 1u);
    EXPECT_EQ(restarts[0].a2, 8);
    EXPECT_EQ(restarts[0].regs.fp, static_cast<int32_t>(slot(1)));
    EXPECT_EQ(restarts[0].regs.gp, 1);
    EXPECT_EQ(r8(ext(1) + kExtStateNumber), 8u);
    EXPECT_EQ(r8(kDrawOrderList), 1u);
    EXPECT_EQ(frame(1), 0x50u);
    EXPECT_EQ(position(1), kS2 + 2);
    // Leaving through the pad must take down what the abandoned calls set up: the resume depth
    // returns to its old value and no pad stays behind.
    EXPECT_EQ(dedara::game_thread_locals.resume.depth, depth);
    EXPECT_EQ(dedara::game_thread_locals.dispatch_pads.count, 0u);
}

TEST_F(AnimScriptTest, DamagedScriptsAndListsStayInsideTheirRecords) {
    // Every command leaves, so a run ends at the first command it meets; damaged pairs at
    // any speed only move the position forward over the script.
    for (uint32_t c = 0; c < 256; ++c) w32(kAnimCommandTable + 4 * c, kLeave);
    std::vector<uint8_t> base;
    testkit::AnimScript s(kS);
    s.pair(1, 1).pair(2, 2).pair(5, 3).command(4, {1, 2}).pair(3, 4).pair(1, 5).pair(9, 6).command(7).word(kS);
    base = s.bytes();
    testkit::ByteMutator mutator(79);
    for (int round = 0; round < 300; ++round) {
        const std::vector<uint8_t> damaged = mutator.mutate(base, true);
        // The 64 bytes are rewritten in each round with zeros behind the damaged script, so that
        // nothing of a longer earlier one remains.
        for (uint32_t i = 0; i < 64; ++i) w8(kS + i, i < damaged.size() ? damaged[i] : 0);
        const uint32_t n = 2 + mutator.below(38);
        w8(slot(n), kSpawnedHandler);
        w16(slot(n) + kObjAnimSpeed, static_cast<uint32_t>(mutator.below(0x10000)));
        give_script(n, kS, static_cast<int32_t>(mutator.below(0x10000)) - 0x8000);
        const auto below = bytes(kPlayerExt, slot(n) - kPlayerExt);
        const auto above = bytes(slot(n) + 256, slot(40) - slot(n) - 256);
        for (int f = 0; f < 8; ++f) run_anim(n);
        ASSERT_EQ(bytes(kPlayerExt, slot(n) - kPlayerExt), below);
        ASSERT_EQ(bytes(slot(n) + 256, slot(40) - slot(n) - 256), above);
        const uint32_t at = position(n);
        ASSERT_GE(at, kS);
        ASSERT_LE(at, kS + 64);
        ASSERT_EQ((at - kS) % 2, 0u);
        // The byte just before the cursor is the frame of the last pair taken. At kS no pair was
        // taken, so there is nothing to compare.
        if (at != kS) {
            ASSERT_EQ(frame(n), r8(at - 1));
        }
        ASSERT_EQ(ctx_.ra, static_cast<int32_t>(kRunCaller));
        w8(slot(n), 0);

        // A damaged draw-order list and any target position.
        std::vector<uint8_t> list(40);
        for (uint32_t p = 0; p < 40; ++p) list[p] = static_cast<uint8_t>(p);
        list = mutator.mutate(list, true);
        for (uint32_t p = 0; p < 40; ++p) w8(kDrawOrderList + p, list[p]);
        ctx_.gp = list[mutator.below(40)];
        // Targets 40 to 43 lie past the 40 entries of the list, and the 64 bytes behind the
        // scratch copy must keep their values for them too.
        ctx_.t8 = static_cast<int64_t>(mutator.below(44));
        const auto behind = bytes(kDrawOrderScratch + 40, 64);
        run(kDrawOrderMoveAt);
        ASSERT_EQ(bytes(kDrawOrderScratch + 40, 64), behind);
    }
}

// The limit itself is still a run that leaves: its 4096th item may be the one that ends it.
TEST_F(AnimScriptTest, RunOfExactlyTheItemLimitLeaves) {
    int calls = 0;
    testkit::AnimScript(kS).command(44, {0, 0}).plant(rdram_);
    plant_command(44, 0, [&calls](uint8_t* rdram, DedaraContext* ctx) {
        // kStepAt reads again from a1, which still names the command, so the handler goes on 4095
        // times that way and its 4096th call leaves.
        dedara::get_function(++calls < 4096 ? kStepAt : kLeave)(rdram, ctx);
    });
    give_script(0, kS);
    run_on_game_stack([this] { run_anim(0); });
    EXPECT_EQ(calls, 4096);
    EXPECT_EQ(ctx_.ra, static_cast<int32_t>(kRunCaller));
}

using AnimScriptDeathTest = AnimScriptTest;

TEST_F(AnimScriptDeathTest, ScriptsThatNeverLeaveStopWithTheirPlace) {
    // A command that jumps to itself.
    testkit::AnimScript(kS).command(44, {0, 0}).plant(rdram_);
    plant_command(44, kStepAt);  // a1 still names the command
    give_script(0, kS);
    // EXPECT_EXIT runs the body in a child process, so the exit ends that process and the test
    // goes on to the second script. The parentheses are escaped because the text is a regular
    // expression.
    EXPECT_EXIT(run_on_game_stack([this] { run_anim(0); }), testing::ExitedWithCode(1),
                "slot 0 does not leave within 4096 items \\(command 44 at 801CA000\\)");
    // A loop back to the start at speed 0.
    testkit::AnimScript(kS2).label("top").pair(2, 1).pair(3, 2).command(45).plant(rdram_);
    // At speed 0 the timer stays negative after each pair, so none of them ends the frame and the
    // jump back to kS2 repeats until the item limit stops it.
    plant_command(45, kStepAt, [](uint8_t*, DedaraContext* ctx) { ctx->a1 = static_cast<int32_t>(kS2); });
    w8(slot(7), kSpawnedHandler);
    w16(slot(7) + kObjAnimSpeed, 0);
    give_script(7, kS2);
    EXPECT_EXIT(run_on_game_stack([this] { run_anim(7); }), testing::ExitedWithCode(1),
                "slot 7 does not leave within 4096 items");
}

TEST_F(AnimScriptDeathTest, UnregisteredHandlerEndsTheProgram) {
    testkit::AnimScript(kS).command(46, {0, 0}).plant(rdram_);
    w32(kAnimCommandTable + 4 * 46, 0x801CEEE0u);
    give_script(0, kS);
    EXPECT_EXIT(run_anim(0), testing::ExitedWithCode(1), "Failed to find function at 0x801CEEE0");
}

TEST_F(AnimScriptDeathTest, LeaveThatFindsAnotherReturnAddressEndsTheProgram) {
    testkit::AnimScript(kS).command(47, {0, 0}).plant(rdram_);
    // The handler overwrites the stored return address before leaving. The message names both: the
    // altered one first, then kRunCaller, which the run stored on entry.
    plant_command(47, kLeave, [](uint8_t* rdram, DedaraContext*) { dedara::sw(rdram, static_cast<int32_t>(kAnimReturnAddress), 0x801B9990u); });
    give_script(0, kS);
    EXPECT_EXIT(run_anim(0), testing::ExitedWithCode(1), "left through 801B9990, but its run stored 801B2EFA");
}

}  // namespace
}  // namespace fight_test
