// The 2D effect table: set-up, the emission switch's timer and the per-frame update, with
// a scripted random generator.
#include "effects_fixture.h"

namespace drawing_test {
namespace {

constexpr uint32_t kPause = 0x8004A302u;
constexpr uint32_t kHalt = 0x801D888Eu;
constexpr uint32_t kView = 0x8004A918u;
constexpr uint32_t kAfterTable = 0x80061BA8u;  // the colour keys and the fields behind them
constexpr uint32_t kAfterTableBytes = 0x20u;

uint32_t entry(uint32_t row, uint32_t index) { return 0x80061428u + 320 * row + 16 * index; }

class EffectTableTest : public EffectsTest {
protected:
    void setup(uint32_t rows, float d1, float d2, uint32_t level) {
        testkit::ContextBuilder ctx = context();
        ctx.arg(0, rows).arg(1, bits(d1)).arg(2, bits(d2)).arg(3, level);
        fx_setup(rdram_, ctx);
        EXPECT_EQ(ctx->sp, static_cast<int32_t>(kTestStack));
    }
    void update() {
        testkit::ContextBuilder ctx = context();
        fx_table_update(rdram_, ctx);
        EXPECT_EQ(ctx->sp, static_cast<int32_t>(kTestStack));
    }
    void timer_step() {
        testkit::ContextBuilder ctx = context();
        fx_timer_step(rdram_, ctx);
    }
    void put_entry(uint32_t row, uint32_t index, float x, float y, float z, uint32_t life) {
        wf(entry(row, index), x);
        wf(entry(row, index) + 4, y);
        wf(entry(row, index) + 8, z);
        w16(entry(row, index) + 14, life);
    }
    struct E {
        float x, y, z;
        int32_t life;
        bool operator==(const E&) const = default;
    };
    E get(uint32_t row, uint32_t index) const {
        return {rf(entry(row, index)), rf(entry(row, index) + 4), rf(entry(row, index) + 8), r16s(entry(row, index) + 14)};
    }
    // Fills [a, a + n) with a pattern and checks it later.
    void fill(uint32_t a, uint32_t n) {
        for (uint32_t k = 0; k < n; ++k) w8(a + k, 0xC0 ^ k);
    }
    void expect_filled(uint32_t a, uint32_t n) {
        for (uint32_t k = 0; k < n; ++k) ASSERT_EQ(r8(a + k), (0xC0 ^ k) & 0xFFu) << std::hex << a + k;
    }
};

TEST_F(EffectTableTest, SetupResetsTheUsedRowsInOrder) {
    std::deque<uint32_t> values;
    for (uint32_t k = 0; k < 40; ++k) values.push_back(k << 28 | 0x0ABCDEFu);
    script_random(values);
    wf(dr::kFxDrift, 3.0f);
    wf(dr::kFxDrift + 4, -2.0f);
    wf(dr::kFxDrift + 8, 0.5f);
    w8(dr::kFxRowEntries, 7);
    put_entry(2, 0, 1.0f, 2.0f, 3.0f, 77);
    w16(entry(2, 0) + 12, 0);
    put_entry(0, 5, 9.0f, 9.0f, 9.0f, 1);

    setup(2, 5.0f, 10.0f, 200);
    EXPECT_EQ(r8(dr::kFxRowCount), 2u);
    EXPECT_EQ(rf(dr::kFxStep), 41.0f);
    EXPECT_EQ(rf(dr::kFxSizeSpan), 20.5f);
    EXPECT_EQ(rf(dr::kFxColourSpan), 574.0f);
    EXPECT_EQ(r8(dr::kFxLevel), 200u);
    EXPECT_EQ(r8(dr::kFxEmitSwitch), 1u);
    EXPECT_EQ(r16s(dr::kFxEmitTimer), 1);
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(rf(dr::kFxDrift + 4 * k), 0.0f);
    EXPECT_EQ(random_calls, 40);
    for (uint32_t row = 0; row < 2; ++row) {
        for (uint32_t i = 0; i < 20; ++i) {
            const uint32_t k = 20 * row + i;
            EXPECT_EQ(get(row, i), (E{0.0f, 0.0f, 0.0f, static_cast<int32_t>(100 + (k & 15))})) << row << "," << i;
            EXPECT_EQ(r16(entry(row, i) + 12), 1u);
        }
    }
    EXPECT_EQ(get(2, 0), (E{1.0f, 2.0f, 3.0f, 77}));  // row 2 is not in use
    EXPECT_EQ(r16(entry(2, 0) + 12), 0u);
    EXPECT_EQ(r8(dr::kFxRowEntries), 7u);  // the row sizes are the scene's
}

TEST_F(EffectTableTest, NoRowsNoResets) {
    script_random({});
    put_entry(0, 0, 1.0f, 2.0f, 3.0f, 60);
    setup(0, 75.0f, 75.0f, 0);
    EXPECT_EQ(random_calls, 0);
    EXPECT_EQ(get(0, 0), (E{1.0f, 2.0f, 3.0f, 60}));
    w8(dr::kFxRowEntries, 20);
    update();
    EXPECT_EQ(random_calls, 0);
    EXPECT_EQ(get(0, 0), (E{1.0f, 2.0f, 3.0f, 60}));
}

TEST_F(EffectTableTest, OversizedCountsWriteOnlyInsideTheTable) {
    // The colour keys and the unused bytes up to the drift lie right behind row 5.
    fill(kAfterTable, 0x10);
    fill(dr::kFxRowOrigins, 0x48);
    script_random({});
    setup(255, 75.0f, 75.0f, 0);
    EXPECT_EQ(r8(dr::kFxRowCount), 255u);
    EXPECT_EQ(random_calls, 6 * 20);
    expect_filled(kAfterTable, 0x10);
    expect_filled(dr::kFxRowOrigins, 0x48);

    for (uint32_t row = 0; row < 8; ++row) w8(dr::kFxRowEntries + row, 255);
    random_calls = 0;
    update();  // every entry of the six rows is live (life 100 -> 99): two draws each
    EXPECT_EQ(random_calls, 6 * 20 * 2);
    expect_filled(kAfterTable, 0x10);
    EXPECT_EQ(get(5, 19).life, 99);
}

TEST_F(EffectTableTest, UpdateMovesLiveEntriesAndRespawnsOrParksExpiredOnes) {
    setup(2, 5.0f, 10.0f, 0);  // step 41
    wf(dr::kFxDrift, 1.0f);
    wf(dr::kFxDrift + 4, 2.0f);
    wf(dr::kFxDrift + 8, -1.0f);
    w8(dr::kFxRowEntries, 4);
    w8(dr::kFxRowEntries + 1, 2);
    put_entry(0, 0, 10.0f, 20.0f, 30.0f, 51);  // 50 after the decrement: still live
    put_entry(0, 1, 10.0f, 20.0f, 30.0f, 51);
    put_entry(0, 2, 10.0f, 20.0f, 30.0f, 50);  // 49: expired, row 0 with the switch off parks
    put_entry(0, 3, 10.0f, 20.0f, 30.0f, 10);  // parked: 9, then 10 again
    put_entry(0, 4, 5.0f, 5.0f, 5.0f, 80);     // beyond the row's entries
    put_entry(1, 0, 10.0f, 20.0f, 30.0f, 50);  // other rows respawn regardless of the switch
    put_entry(1, 1, 10.0f, 20.0f, 30.0f, 51);
    w8(dr::kFxEmitSwitch, 0);
    // Draws: x then z of (0, 0), of (0, 1), the reset of (1, 0), x and z of (1, 1).
    script_random({0x7FFF0000u, 0x7FFF0001u, 0x80000000u, 0u, 0x30000000u, 0xFFFFFFFFu, 0x7FFF0000u});
    update();
    EXPECT_EQ(random_calls, 7);
    // y = (20 + 2) + 41; x = 10 + 1 -/+ 41; z = 30 - 1 -/+ 41.
    EXPECT_EQ(get(0, 0), (E{11.0f - 41.0f, 63.0f, 29.0f + 41.0f, 50}));
    EXPECT_EQ(get(0, 1), (E{11.0f + 41.0f, 63.0f, 29.0f - 41.0f, 50}));
    EXPECT_EQ(get(0, 2), (E{10.0f, 20.0f, 30.0f, 10}));
    EXPECT_EQ(get(0, 3), (E{10.0f, 20.0f, 30.0f, 10}));
    EXPECT_EQ(get(0, 4), (E{5.0f, 5.0f, 5.0f, 80}));
    EXPECT_EQ(get(1, 0), (E{0.0f, 0.0f, 0.0f, 103}));
    EXPECT_EQ(get(1, 1), (E{11.0f + 41.0f, 63.0f, 29.0f - 41.0f, 50}));

    // With the switch on, the parked entries of row 0 respawn (the two at 50 expire too).
    w8(dr::kFxEmitSwitch, 1);
    w8(dr::kFxRowEntries + 1, 0);  // a row with no entries is skipped
    script_random({0x10000000u, 0x20000000u, 0x50000000u, 0x60000000u});
    update();
    EXPECT_EQ(get(0, 0), (E{0.0f, 0.0f, 0.0f, 101}));
    EXPECT_EQ(get(0, 1), (E{0.0f, 0.0f, 0.0f, 102}));
    EXPECT_EQ(get(0, 2), (E{0.0f, 0.0f, 0.0f, 105}));
    EXPECT_EQ(get(0, 3), (E{0.0f, 0.0f, 0.0f, 106}));
    EXPECT_EQ(get(1, 1).life, 50);
}

TEST_F(EffectTableTest, PauseAndTheFightsHaltFreezeEveryEntry) {
    setup(1, 5.0f, 10.0f, 0);
    w8(dr::kFxRowEntries, 2);
    put_entry(0, 0, 1.0f, 2.0f, 3.0f, 60);
    put_entry(0, 1, 1.0f, 2.0f, 3.0f, 40);
    script_random({});
    w8(kPause, 1);
    update();
    w8(kPause, 0);
    w8(kHalt, 1);
    w8(kView, 0);
    update();
    EXPECT_EQ(random_calls, 0);
    EXPECT_EQ(get(0, 0), (E{1.0f, 2.0f, 3.0f, 60}));
    EXPECT_EQ(get(0, 1), (E{1.0f, 2.0f, 3.0f, 40}));
    // In the front end's view the halt flag does not count.
    w8(kView, 1);
    update();
    EXPECT_EQ(random_calls, 3);
    EXPECT_EQ(get(0, 0).life, 59);
}

TEST_F(EffectTableTest, TimerTogglesOnRandomPeriods) {
    struct Row {
        uint32_t level, switch_in;
        int32_t timer_in;
        uint32_t random;
        uint32_t switch_out;
        int32_t timer_out;
        int draws;
    };
    const Row rows[] = {
        {255, 1, 0, 0x1FF, 1, 0, 0},      // the steady level stops the timer
        {255, 0, -5, 0x1FF, 0, -5, 0},
        {200, 1, 3, 0x1FF, 1, 2, 0},      // counting down
        {200, 1, 0, 0xFFFFFFFFu, 0, 511, 1},  // an off period: r & 0x1FF
        {200, 0, 0, 0x1FF, 1, 2326, 1},   // an on period: 511 x 255 / 56
        {0, 0, -1, 0x1FF, 1, 509, 1},     // 511 x 255 / 256
        {200, 0, 0, 0x12340000u, 1, 0, 1},  // a timer of 0 toggles on the next call
    };
    for (const Row& r : rows) {
        w8(dr::kFxLevel, r.level);
        w8(dr::kFxEmitSwitch, r.switch_in);
        w16(dr::kFxEmitTimer, static_cast<uint32_t>(r.timer_in));
        random_calls = 0;
        script_random({r.random});
        timer_step();
        EXPECT_EQ(r8(dr::kFxEmitSwitch), r.switch_out) << r.level << " " << r.timer_in;
        EXPECT_EQ(r16s(dr::kFxEmitTimer), r.timer_out) << r.level << " " << r.timer_in;
        EXPECT_EQ(random_calls, r.draws);
    }
}

TEST_F(EffectTableTest, SecondTimerStepAfterSetupTurnsTheSwitchOff) {
    script_random({0xAAAAAAAAu, 0x00000123u});
    setup(0, 75.0f, 75.0f, 30);
    timer_step();
    EXPECT_EQ(r8(dr::kFxEmitSwitch), 1u);
    timer_step();
    EXPECT_EQ(r8(dr::kFxEmitSwitch), 0u);
    EXPECT_EQ(r16s(dr::kFxEmitTimer), 0xAA);  // the first queued value: 0xAAAAAAAA & 0x1FF
}

}  // namespace
}  // namespace drawing_test
