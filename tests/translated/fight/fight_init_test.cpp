// Fight entry: the working area wiped, the choices taken over, the opponent's level, the
// set-up routines in order and the caller's registers handed back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "dedara/mips.h"
#include "fight_fixture.h"
#include "testkit/thread_snapshot.h"

namespace fight_test {
namespace {

using bmk::translated::mainloop::kControlMode;
using bmk::translated::mainloop::kFightMusicTrack;
constexpr uint32_t kSceneNumber = 0x8004AB78u;
constexpr uint32_t kMatchSetup = 0x8004E98Cu;

class FightInitTest : public FightTest {
protected:
    void SetUp() override {
        FightTest::SetUp();
        fake_neighbours();
        // fighters_place_for_round gives player 2 a start position.
        fakes_.add(callee::kFightersPlaceForRound, [](uint8_t* rdram, DedaraContext*) {
            dedara::sw(rdram, static_cast<int32_t>(slot(1) + 4), 0xFFFFD000u);
            dedara::sw(rdram, static_cast<int32_t>(slot(1) + 8), 0x00004000u);
        });
        // A plain table row per difficulty: base levels 10 + column, bounds -8 and 12.
        for (uint32_t row = 0; row < 6; ++row) {
            for (uint32_t col = 0; col < 14; ++col) w8(kCpuLevelTable + 16 * row + col, 10 + col + row);
            w8(kCpuLevelTable + 16 * row + 14, static_cast<uint8_t>(-8));
            w8(kCpuLevelTable + 16 * row + 15, 12);
        }
        for (uint32_t i = 0; i < 20; ++i) w32(kStageTuneTable + 4 * i, 0x01020304u * (i + 1));
        wf(kMinimumDistance, 1.0f);
        wf(kDirectionScale, 256.0f);
    }

    void init(uint32_t opponent, uint32_t carried) {
        ctx_.a0 = opponent;
        ctx_.a1 = carried;
        run(0x801AD900u);
    }
};

TEST_F(FightInitTest, WipesTheAreaAndHandsBackEveryRegister) {
    for (uint32_t a = kPlayerExt; a < kPlayerExt + kFightRamAreaBytes; a += 97) w8(a, 0xA5);
    w8(kPlayerExt + kFightRamAreaBytes - 1, 0xA5);
    w8(kPlayerExt + kFightRamAreaBytes, 0x5A);  // first byte past the area
    for (int r = 1; r < 32; ++r) ctx_.gpr[r] = static_cast<int32_t>(0x80100000u + 0x100u * r);
    ctx_.sp = static_cast<int32_t>(kStack);
    ctx_.a0 = 2;
    ctx_.a1 = 0;
    const DedaraContext before = ctx_;
    run(0x801AD900u);

    for (uint32_t a = kPlayerExt; a < kPlayerExt + kFightRamAreaBytes; a += 97) {
        ASSERT_NE(r8(a), 0xA5u) << std::hex << a;  // written values are never 0xA5
    }
    EXPECT_EQ(r8(kPlayerExt + kFightRamAreaBytes - 1), 0u);
    EXPECT_EQ(r8(kPlayerExt + kFightRamAreaBytes), 0x5Au);
    for (int r = 1; r < 32; ++r) EXPECT_EQ(ctx_.gpr[r], before.gpr[r]) << "register " << r;
    EXPECT_EQ(dedara::rounding_mode(&ctx_), dedara::RoundingMode::Nearest);
    EXPECT_NE(ctx_.status & 0x20000000u, 0u);
    // The set-up routines, in order; no stage effect outside arena 15.
    EXPECT_EQ(call_order({callee::kEmptyReturn801BAC68, callee::kFightersPlaceForRound, callee::kStageEffectInit,
                          callee::kRoundSetupPlayers}),
              (std::vector<uint32_t>{callee::kEmptyReturn801BAC68, callee::kFightersPlaceForRound,
                                     callee::kRoundSetupPlayers}));
    EXPECT_EQ(r16(kInputRingScroll), 4096u);
    EXPECT_EQ(r16(kMoveListScroll), 60u);
    EXPECT_EQ(r8(kMoveListSlide), 52u);
    EXPECT_EQ(r8(kArenaVariant), 6u);
    EXPECT_EQ(r8(kFightByteA060), 2u);
}

TEST_F(FightInitTest, BothPlayersComputerDrivenCopyNoOptions) {
    w8(kControlMode, 3);
    for (uint32_t i = 0; i < 0x22; ++i) w8(kSettingsMatchKind + i, 0x40 + i);
    init(4, 0);
    EXPECT_EQ(r8(kFightState), 0u);
    EXPECT_EQ(r8(kMatchOptions), 0u);
    EXPECT_EQ(r8(kCpuVsCpu), 1u);
    EXPECT_EQ(r8(kCpuLevel), 50u);
    EXPECT_EQ(r8(slot(0) + 3), 1u);
    EXPECT_EQ(r8(slot(1) + 3), 1u);
    EXPECT_EQ(r8(kFightPlayerInfo + 3), 1u);
    EXPECT_EQ(r8(kFightPlayerInfo + 7), 1u);
}

TEST_F(FightInitTest, CopiesOptionsInTwoRunsOfNine) {
    w8(kControlMode, 2);
    w8(kMatchSetup, 7);
    w8(kMatchSetup + 1, 9);
    for (uint32_t i = 0; i < 0x22; ++i) w8(kSettingsMatchKind + i, 0x40 + i);
    init(4, 0);
    EXPECT_EQ(r8(kFightState), 0x40u);
    EXPECT_EQ(r8(kFightState + 1), 0x41u);
    EXPECT_EQ(r8(kFightState + 2), 0x42u);
    for (uint32_t i = 0; i < 9; ++i) {
        EXPECT_EQ(r8(kFightState + 3 + i), 0x48u + i);
        EXPECT_EQ(r8(kFightState + 12 + i), 0x58u + i);
    }
    EXPECT_EQ(r8(kFightState + 21), 0u);  // not a tenth pass
    EXPECT_EQ(r8(kBehaviourOption), 0x61u);
    EXPECT_EQ(r8(kFightPlayerInfo), 7u);
    EXPECT_EQ(r8(kFightPlayerInfo + 4), 9u);
    EXPECT_EQ(r8(slot(0) + 3), 0u);  // mask 2: player 2 only
    EXPECT_EQ(r8(slot(1) + 3), 1u);
}

// Player 1's flag is bit 0 of the mask; player 2's is the mask's low byte shifted right by
// one, so masks past 3 give it values other than 0 and 1.
TEST_F(FightInitTest, CpuFlagsFromTheMask) {
    struct Row { uint32_t mask, p1, p2; };
    const Row rows[] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 1}, {3, 1, 1}, {4, 0, 2},
                        {5, 1, 2}, {7, 1, 3}, {0x80, 0, 0x40}, {0xFF, 1, 0x7F}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mask);
        w8(kControlMode, r.mask);
        init(4, 0);
        EXPECT_EQ(r8(slot(0) + 3), r.p1);
        EXPECT_EQ(r8(kFightPlayerInfo + 3), r.p1);
        EXPECT_EQ(r8(slot(1) + 3), r.p2);
        EXPECT_EQ(r8(kFightPlayerInfo + 7), r.p2);
    }
}

TEST_F(FightInitTest, LessonTypes) {
    struct Case {
        uint32_t type, option, want_type, want_menu, want_option;
    };
    for (const Case& c : {Case{5, 0, 4, 1, 1}, Case{4, 1, 4, 0, 0}, Case{4, 2, 4, 0, 2}, Case{3, 0, 3, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " option " << c.option);
        for (uint32_t i = 0; i < 0x22; ++i) w8(kSettingsMatchKind + i, 0x40 + i);
        w8(kSettingsMatchKind, c.type);
        w8(kSettingsLessonOption, c.option);
        init(4, 0);
        EXPECT_EQ(r8(kFightState), c.want_type);
        EXPECT_EQ(r8(kLessonMenuMode), c.want_menu);
        EXPECT_EQ(r8(kLessonOption), c.want_option);
        const bool lesson = c.want_type == 4;
        for (uint32_t k : {1u, 5u, 6u, 8u}) EXPECT_EQ(r8(kMatchOptions + k) == 0, lesson) << k;
        EXPECT_NE(r8(kMatchOptions + 2), 0u);
    }
}

TEST_F(FightInitTest, SceneTwelveIsALesson) {
    w8(kSceneNumber, 12);
    init(4, 0);
    EXPECT_EQ(r8(kLessonKind), 1u);
}

TEST_F(FightInitTest, TuneByArenaOrByTheTrackLeftByTheLastFight) {
    w8(kSceneFightValue, 5);
    init(4, 0);
    EXPECT_EQ(r32(kFightTuneSet), 0x01020304u * 6);
    EXPECT_EQ(r32(kFightTuneSet + 4), 0x01020304u * 6);
    EXPECT_EQ(r8(kFightMusicTrack), 6u);
    EXPECT_EQ(r8(kStageByte), 5u);

    w8(kFightMusicTrack, 9);
    w8(kStageFactorTable + 5, 33);
    init(4, 0);
    EXPECT_EQ(r32(kFightTuneSet), 0x01020304u * 10);
    EXPECT_EQ(r8(kFightMusicTrack), 10u);
    EXPECT_EQ(r8(kStageFactor), 33u);
}

TEST_F(FightInitTest, ArenaFifteenRunsTheStageEffectAndEighteenHoldsPlayerTwo) {
    w8(kSceneFightValue, 15);
    init(4, 0);
    EXPECT_EQ(fakes_.count(callee::kStageEffectInit), 1u);
    EXPECT_EQ(r8(ext(1) + kExtHoldFlag), 0u);

    fakes_.clear_calls();
    w8(kSceneFightValue, 18);
    init(4, 0);
    EXPECT_EQ(fakes_.count(callee::kStageEffectInit), 0u);
    EXPECT_EQ(r8(ext(1) + kExtHoldFlag), 1u);
    EXPECT_EQ(r32(ext(1) + kExtHoldX), 0xFFFFD000u);
    EXPECT_EQ(r32(ext(1) + kExtHoldY), 0x00004000u);
}

// The second entry keeps the area and the choices as they are: on arena 18 player 2 is held
// only below lesson 2.
TEST_F(FightInitTest, SecondEntryHoldsPlayerTwoOnArenaEighteenOnlyBelowLesson2) {
    for (const uint32_t lesson : {1u, 2u}) {
        fakes_.clear_calls();
        w8(kStageByte, 18);
        w8(kLessonNumber, lesson);
        w8(ext(1) + kExtHoldFlag, 0);
        // The record that the first part lays out.
        ctx_.sp = static_cast<int32_t>(kStack - 128);
        for (int r = 1; r <= 28; ++r) w32(kStack - 128 + 4 * r, 0x1000u + r);
        w32(kStack - 128, 0x80011850u);
        w32(kStack - 128 + 120, kStack - 128);
        w32(kStack - 128 + 124, 0x801FFFF0u);
        run(0x801ADB3Cu);
        EXPECT_EQ(r8(ext(1) + kExtHoldFlag), lesson < 2 ? 1u : 0u) << lesson;
        EXPECT_EQ(fakes_.count(callee::kRoundSetupPlayers), 1u) << lesson;
        EXPECT_EQ(r8(kLessonNumber), lesson);
    }
}

TEST_F(FightInitTest, GeometryIsValidBeforeTheFirstFrame) {
    // Player 2 starts 0x5000 away on the lower-x side: the side flag becomes 1.
    init(4, 0);
    EXPECT_EQ(r32s(kPairDistance), 0x5000);
    EXPECT_EQ(r32s(kPairDirection), -154);  // 256 x -0.6, to nearest
    EXPECT_EQ(r32s(kPairDirection + 4), 205);
    EXPECT_EQ(r32(kPairSide), 1u);
}

// cpu_level_compute alone, with the CPU flags planted (fight_init sets them after it runs).
TEST_F(FightInitTest, OpponentLevel) {
    struct Case {
        uint32_t opponent, difficulty;
        int32_t bias, row14, row15;
        uint32_t base;  // row byte at the capped column
        uint32_t p1_cpu, p2_cpu;
        int32_t want_bias;
        uint32_t want_level, want_bonus;
    };
    const Case cases[] = {
        {0, 0, 7, -8, 12, 0, 0, 1, 0, 1, 0},             // first opponent: plain table level, 0 gives 1
        {0, 0, 7, -8, 12, 22, 0, 1, 0, 22, 0},
        {3, 1, 50, -8, 12, 20, 0, 1, 12, 32, 0},         // bias clamped to the upper bound
        {5, 2, -30, -8, 12, 20, 0, 1, -8, 12, 0},        // and the lower
        {5, 2, 5, -8, 12, 50, 0, 1, 5, 50, 0},           // sum 55
        {5, 2, 10, -8, 12, 50, 0, 1, 10, 50, 0x801D34C0u},  // sum 60, player 2 computer-driven
        {5, 2, 10, -8, 12, 50, 1, 0, 10, 50, 0x801D35C0u},  // player 1 computer-driven
        {5, 2, 10, -8, 12, 50, 0, 0, 10, 50, 0},
        {5, 2, -8, -8, 12, 3, 0, 1, -8, 1, 0},           // sum -5
        {5, 9, 0, -4, 4, 17, 0, 1, 0, 17, 0},            // difficulty 9 uses row 5
        {20, 1, 0, -4, 4, 0, 0, 1, 0, 4, 0},             // opponent 20: column 15, the upper bound itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "opponent " << c.opponent << " difficulty " << c.difficulty << " bias "
                                        << c.bias);
        const uint32_t row = kCpuLevelTable + 16 * std::min(c.difficulty, 5u);
        const uint32_t column = std::min(c.opponent, 15u);
        w8(row + 14, static_cast<uint32_t>(c.row14));
        w8(row + 15, static_cast<uint32_t>(c.row15));
        if (column < 14) w8(row + column, c.base);
        w8(kOpponentIndex, c.opponent);
        w8(kMatchOptions, c.difficulty);
        w8(kCpuLevelBias, static_cast<uint32_t>(c.bias));
        w8(kFightPlayerInfo + 3, c.p1_cpu);
        w8(kFightPlayerInfo + 7, c.p2_cpu);
        w32(kHumanBonusSlot, 0);
        run(0x801ADD2Cu);
        EXPECT_EQ(r8s(kCpuLevelBias), c.want_bias);
        EXPECT_EQ(r8(kCpuLevel), c.want_level);
        EXPECT_EQ(r32(kHumanBonusSlot), c.want_bonus);
    }
}

TEST_F(FightInitTest, OpponentThreeStartsFromFullBias) {
    w8(kMatchOptions, 0);
    init(3, 0xFE);
    EXPECT_EQ(r8s(kCpuLevelBias), 12);  // 50 clamped to row 0's upper bound
    init(4, 0xFE);
    EXPECT_EQ(r8s(kCpuLevelBias), -2);  // the carried byte, signed
    EXPECT_EQ(r8(kCpuLevel), 14u - 2u);  // row 0, column 4
}

TEST_F(FightInitTest, SecondEntryRunsFromTheLessonStepsWithTheRecordInPlace) {
    // The record that the first part lays out, with the caller's registers.
    ctx_.sp = static_cast<int32_t>(kStack - 128);
    for (int r = 1; r <= 28; ++r) w32(kStack - 128 + 4 * r, 0x1000u + r);
    w32(kStack - 128, 0x80011850u);
    w32(kStack - 128 + 120, kStack - 128);
    w32(kStack - 128 + 124, 0x801FFFF0u);
    w8(kFightState, 5);
    w8(kControlMode, 1);
    w32(0x801D9224u, 0x01020304u);  // words that only this part clears when entered here
    w32(0x801D9238u, 0x05060708u);
    run(0x801ADB3Cu);
    EXPECT_EQ(r32(0x801D9224u), 0u);
    EXPECT_EQ(r32(0x801D9238u), 0u);
    EXPECT_EQ(r8(kFightState), 4u);
    EXPECT_EQ(r8(kLessonMenuMode), 1u);
    EXPECT_EQ(r8(slot(0) + 3), 1u);
    EXPECT_EQ(fakes_.count(callee::kRoundSetupPlayers), 1u);
    EXPECT_EQ(ctx_.sp, static_cast<int32_t>(kStack));
    EXPECT_EQ(ctx_.v0, 0x1002);
    EXPECT_EQ(ctx_.fp, static_cast<int32_t>(0x801FFFF0u));
    EXPECT_EQ(ctx_.ra, static_cast<int32_t>(0x80011850u));
}

// A save taken while the players' set-up waits (as on a cartridge read) and restored: the
// second entry re-enters at that call and finishes from the record the first part laid out.
TEST_F(FightInitTest, SecondEntryResumedAtThePlayersSetUpFinishesFromItsRecord) {
    ctx_.sp = static_cast<int32_t>(kStack - 128);
    for (int r = 1; r <= 28; ++r) w32(kStack - 128 + 4 * r, 0x1000u + r);
    w32(kStack - 128, 0x80011850u);
    w32(kStack - 128 + 120, kStack - 128);
    w32(kStack - 128 + 124, 0x801FFFF0u);
    w8(kControlMode, 2);
    std::optional<testkit::ThreadSnapshot> saved;
    fakes_.add(callee::kRoundSetupPlayers, [&saved](uint8_t*, DedaraContext* ctx) {
        if (!saved) {
            saved = testkit::capture_thread(ctx);
            throw testkit::ThreadAbandoned{};
        }
    });
    EXPECT_THROW(run(0x801ADB3Cu), testkit::ThreadAbandoned);
    ASSERT_TRUE(saved.has_value());
    ASSERT_EQ(saved->chain.depth, 1u);
    EXPECT_EQ(saved->chain.entries[0].call_site, 0x801AD922u);
    EXPECT_EQ(r16(kInputRingScroll), 0u);  // nothing of the rest ran before the save

    testkit::resume_thread(rdram_, *saved, &bmk::translated::fight_init_entry_801ADB3C);
    EXPECT_EQ(fakes_.count(callee::kRoundSetupPlayers), 2u);  // the waiting call again
    EXPECT_EQ(fakes_.count(callee::kFightersPlaceForRound), 1u);
    EXPECT_EQ(r16(kInputRingScroll), 4096u);
    EXPECT_EQ(r16(kMoveListScroll), 60u);
    EXPECT_EQ(r8(kMoveListSlide), 52u);
    EXPECT_EQ(r8(slot(0) + 3), 0u);  // control mode 2: player 2 computer-driven
    EXPECT_EQ(r8(slot(1) + 3), 1u);
    EXPECT_EQ(saved->ctx.sp, static_cast<int32_t>(kStack));
    EXPECT_EQ(saved->ctx.v0, 0x1002);
    EXPECT_EQ(saved->ctx.fp, static_cast<int32_t>(0x801FFFF0u));
    EXPECT_EQ(saved->ctx.ra, static_cast<int32_t>(0x80011850u));
    EXPECT_EQ(dedara::game_thread_locals.resume.depth, 0u);
}

using FightInitDeathTest = FightInitTest;

// A saved chain at a call neither entry makes stops the program naming the entry it came
// through.
TEST_F(FightInitDeathTest, EachEntryRefusesACallSiteItDoesNotMake) {
    struct Row {
        dedara::Func* entry;
        uint32_t address;
    };
    for (const Row& r : {Row{&bmk::translated::fight_init, 0x801AD900u},
                         Row{&bmk::translated::fight_init_entry_801ADB3C, 0x801ADB3Cu}}) {
        for (uint32_t id : {0x801AD932u, 0x801AE462u}) {
            SCOPED_TRACE(testing::Message() << std::hex << r.address << " " << id);
            char want[128];
            std::snprintf(want, sizeof want, "resuming a thread failed in %08X \\(call site %08X, frame 1 of 1\\)",
                          r.address, id);
            EXPECT_EXIT(testkit::resume_at_site(rdram_, r.entry, id), testing::ExitedWithCode(3), want);
        }
    }
}

}  // namespace
}  // namespace fight_test
