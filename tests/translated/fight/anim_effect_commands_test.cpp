// The effect list's allocation, the counted-effect command and the fighter type changes,
// whose restart leaves through the `restart_fighter_state` hook with a dispatch's landing
// pad and without one.
#include <gtest/gtest.h>

#include <vector>

#include "anim_fixture.h"
#include "translated/hooks/game_hooks.h"

namespace fight_test {
namespace {

namespace hooks = bmk::translated::hooks;

constexpr uint32_t kS = kScripts;
constexpr uint32_t kEffectAlloc = 0x801BE638u;
// One past the last of 200 records of 28 bytes: record 199 starts at 0x801D73AC, and 28 bytes on
// is 0x801D73C8. The allocation leaves this address in a2 and t6 when it finds nothing free.
constexpr uint32_t kEffectEnd = 0x801D73C8u;
constexpr uint32_t kTypeParamTable = 0x801C51E2u;
constexpr uint8_t kCounted = 60, kTake = 61, kRevert = 62;

// Puts the three routines into the command table under numbers the tests choose, so that a planted
// script reaches them through the interpreter's own dispatch.
class EffectCommandTest : public AnimTest {
protected:
    void SetUp() override {
        AnimTest::SetUp();
        w32(kAnimCommandTable + 4 * kCounted, 0x801BE614u);
        w32(kAnimCommandTable + 4 * kTake, 0x801BE6B0u);
        w32(kAnimCommandTable + 4 * kRevert, 0x801BE720u);
        w16(slot(5) + kObjAnimSpeed, 256);
    }
    // Plays one frame from `at`. A frame timer of 0 makes the interpreter step the script in this
    // very run instead of counting down what an earlier run left.
    void play(uint32_t n, uint32_t at) {
        w32(slot(n) + kObjScript, at);
        w32(slot(n) + kObjFrameTimer, 0);
        run_anim(n);
    }
};

TEST_F(EffectCommandTest, AllocationTakesTheFirstFreeRecordOrWritesNothing) {
    for (uint32_t i = 0; i < 200; ++i) w8(effect(i), 1 + i % 7);
    const auto full = bytes(kEffectList, 200 * 28);
    select(5);
    run(kEffectAlloc);
    EXPECT_EQ(bytes(kEffectList, 200 * 28), full);
    EXPECT_EQ(ctx_.a2, static_cast<int32_t>(kEffectEnd));
    EXPECT_EQ(ctx_.t6, static_cast<int32_t>(kEffectEnd));
    EXPECT_NE(ctx_.t5, 0);
    // Record 199 alone free, for slot 5 at height 1000.
    w8(effect(199), 0);
    w32(slot(5) + kObjHeight, 1000);
    w8(slot(5) + 243, 4);
    run(kEffectAlloc);
    EXPECT_EQ(ctx_.a2, static_cast<int32_t>(0x801D73ACu));
    EXPECT_EQ(r8(effect(199)), 3u);
    EXPECT_EQ(r8(effect(199) + 1), 5u);
    EXPECT_EQ(r8(effect(199) + 2), 4u);
    // 33512 is 32512 above the height of 1000 planted in the slot, and t5 carries the same number
    // back. Byte +2 above is the slot's own +243, here 4.
    EXPECT_EQ(r32(effect(199) + 12), 33512u);
    EXPECT_EQ(r8(effect(199) + 20), 96u);
    EXPECT_EQ(r8(effect(199) + 21), 252u);
    EXPECT_EQ(r8(effect(199) + 27), 2u);
    EXPECT_EQ(ctx_.t5, 33512);
    EXPECT_EQ(bytes(kEffectList, 199 * 28), std::vector<uint8_t>(full.begin(), full.begin() + 199 * 28));
}

TEST_F(EffectCommandTest, SevenCountedEffectsSpawnSix) {
    testkit::AnimScript s(kS);
    // No pair lies between the commands, so one run meets all seven. The count at +243 goes up
    // before the record is written, which numbers the records 1 to 6. The seventh command leaves
    // the count at 6 and record 6 free, and the script still goes on.
    for (int i = 0; i < 7; ++i) s.command(kCounted, {0, 0});
    s.pair(1, 0xB1).plant(rdram_);
    play(0, kS);
    EXPECT_EQ(r8(slot(0) + kObjFrame), 0xB1u);
    EXPECT_EQ(r8(slot(0) + 243), 6u);
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(r8(effect(i)), 3u);
        EXPECT_EQ(r8(effect(i) + 2), i + 1);
    }
    EXPECT_EQ(r8(effect(6)), 0u);
}

TEST_F(EffectCommandTest, TakingTheOpponentsTypeAndTheLock) {
    testkit::AnimScript(kS).command(kTake, {2, 0}).pair(1, 0xB1).plant(rdram_);
    w8(slot(1), 9);
    w8(slot(1) + 140, 0x05);
    w8(slot(0) + 140, 0x11);
    w8(kTypeParamTable + 16 * 9 + 2, 0x77);
    // Locked: only the hold.
    w8(0x801D889Cu, 1);
    play(0, kS);
    EXPECT_EQ(r8(slot(0)), kFighterHandler);
    EXPECT_EQ(r32(slot(0) + 188), 0u);
    EXPECT_EQ(r32(slot(0) + kObjScript), kS);
    // A hold of 16 frames, of which this run has already used one: 16 x 256 - 256 = 3840 at speed
    // 256. The position stays on the command, so it is tried again when the hold is over.
    EXPECT_EQ(r32s(slot(0) + kObjFrameTimer), 3840);
    w8(0x801D889Cu, 0);
    play(0, kS);
    EXPECT_EQ(r8(slot(0)), 9u);
    // The opponent's 0x05 with bit 0x80 added. The word at +188 keeps what the revert needs: the
    // old type 3 in its first byte and the old +140 value 0x11 in its second.
    EXPECT_EQ(r8(slot(0) + 140), 0x85u);
    EXPECT_EQ(r8(slot(0) + 188), kFighterHandler);
    EXPECT_EQ(r8(slot(0) + 189), 0x11u);
    EXPECT_EQ(r8(slot(0) + 191), 0x77u);
    EXPECT_EQ(r32(slot(0) + kObjScript), kS + 4);
    EXPECT_EQ(r32s(slot(0) + kObjFrameTimer), 3840);
    // 15 frames only count down; the 16th goes on behind the command.
    for (int f = 0; f < 15; ++f) run_anim(0);
    EXPECT_EQ(r8(slot(0) + kObjFrame), 0u);
    run_anim(0);
    EXPECT_EQ(r8(slot(0) + kObjFrame), 0xB1u);
}

TEST_F(EffectCommandTest, RevertRestoresTheTypeAndRestartsWithAndWithoutALandingPad) {
    std::vector<int64_t> states;
    fakes_.add(kFighterStateRestart);
    testkit::AnimScript(kS).command(kRevert, {12, 0}).pair(1, 0xB1).plant(rdram_);
    // The state the take command leaves, with type 3 and 0x11 saved in the top bytes of +188. The
    // revert clears that word, so this has to run again before the next one.
    auto transformed = [&] {
        w8(slot(0), 9);
        w8(slot(0) + 140, 0x85);
        w32(slot(0) + 188, 0x03110077u);
    };
    // Without a pad the hook calls the restart and control comes back up the chain.
    transformed();
    play(0, kS);
    ASSERT_EQ(fakes_.count(kFighterStateRestart), 1u);
    EXPECT_EQ(fakes_.calls_to(kFighterStateRestart)[0].a2, 12);
    EXPECT_EQ(r8(slot(0)), 3u);
    EXPECT_EQ(r8(slot(0) + 140), 0x11u);
    EXPECT_EQ(r32(slot(0) + 188), 0u);
    EXPECT_EQ(r8(slot(0) + kObjFrame), 0u);  // nothing behind the command ran
    // Under the state dispatch the chain is abandoned at the pad.
    transformed();
    fakes_.clear_calls();
    bool continued = false;
    const uint32_t handler = state_handler_address(9);
    // Plays the part of a state's behaviour that calls the interpreter. The flag is set only if
    // that call returns here, which a restart leaving through the landing pad must prevent.
    fakes_.add(handler, [&continued](uint8_t* rdram, DedaraContext* ctx) {
        ctx->ra = static_cast<int32_t>(kRunCaller);
        dedara::get_function(kAnimScriptRunAt)(rdram, ctx);
        continued = true;
    });
    w32(slot(0) + kObjScript, kS);
    w32(slot(0) + kObjFrameTimer, 0);
    select(0);
    ctx_.a2 = static_cast<int32_t>(handler);
    // Taken before the dispatch because the calls between the pad and the restart do not return:
    // the depth has to be back at this value afterwards, with no pad left over.
    const uint32_t depth = dedara::game_thread_locals.resume.depth;
    hooks::dispatch_fighter_state(rdram_, &ctx_);
    EXPECT_FALSE(continued);
    ASSERT_EQ(fakes_.count(kFighterStateRestart), 1u);
    EXPECT_EQ(fakes_.calls_to(kFighterStateRestart)[0].a2, 12);
    EXPECT_EQ(r8(slot(0)), 3u);
    EXPECT_EQ(dedara::game_thread_locals.resume.depth, depth);
    EXPECT_EQ(dedara::game_thread_locals.dispatch_pads.count, 0u);
    // Not transformed: no restart, the script goes on.
    fakes_.clear_calls();
    play(0, kS);
    EXPECT_EQ(fakes_.count(kFighterStateRestart), 0u);
    EXPECT_EQ(r8(slot(0) + kObjFrame), 0xB1u);
}

TEST_F(EffectCommandTest, HandlerSixRestartsInState34) {
    fakes_.add(kFighterStateRestart);
    testkit::AnimScript(kS).command(kRevert, {12, 0}).pair(1, 0xB1).plant(rdram_);
    w8(slot(0), 6);
    w8(slot(0) + 149, 0x10);
    play(0, kS);
    ASSERT_EQ(fakes_.count(kFighterStateRestart), 1u);
    EXPECT_EQ(fakes_.calls_to(kFighterStateRestart)[0].a2, 34);
    EXPECT_EQ(r8(slot(0)), 6u);
    // With `player_ext` +5 set it takes the ordinary path: not transformed, on.
    fakes_.clear_calls();
    w8(ext(0) + 5, 1);
    play(0, kS);
    EXPECT_EQ(fakes_.count(kFighterStateRestart), 0u);
    EXPECT_EQ(r8(slot(0) + kObjFrame), 0xB1u);
    // Each of the other two conditions alone: handler 5 or 7 with bit 0x10, handler 6
    // without it.
    w8(ext(0) + 5, 0);
    w8(slot(0) + 140, 0);
    for (auto [handler, flags] : {std::pair{5u, 0x10u}, {7u, 0x10u}, {6u, 0xEFu}}) {
        SCOPED_TRACE(handler);
        fakes_.clear_calls();
        w8(slot(0), handler);
        w8(slot(0) + 149, flags);
        play(0, kS);
        EXPECT_EQ(fakes_.count(kFighterStateRestart), 0u);
        EXPECT_EQ(r8(slot(0) + kObjFrame), 0xB1u);
    }
}

}  // namespace
}  // namespace fight_test
