// Particle bursts: spawn and reuse of the four records, lifetimes, the pieces' flight, and
// the drawing with the real matrix routines.
#include <algorithm>
#include <cmath>

#include "effects_fixture.h"
#include "testkit/ram_model.h"

namespace drawing_test {
namespace {

// Each test puts the four burst records into a known state, runs the translated reset, spawn,
// update or draw routine, and reads the result back from the records, the display list or the
// matrix slots. The records carry all state between calls: spawn fills one, update ages it and
// moves its twelve pieces, and draw turns the live ones into commands and matrices. A burst age of
// -1 marks a free record, so reset comes first wherever a test counts on free ones. Tests often
// overwrite fields after a spawn, which makes their numbers independent of the random draws.
constexpr uint32_t kRecords = 0x80061C50u;
// Matrices take 64 bytes. The burst slots hold 4 per parity, 256 bytes, and the piece slots 4 x 12
// per parity, 3072 bytes.
constexpr uint32_t kBurstSlots = 0x80062150u;
constexpr uint32_t kPieceSlots = 0x80062350u;
constexpr uint32_t kAngleFactor = 0x80048018u;
constexpr uint32_t kSceneScale = 0x8004AB74u;

// A record begins with five arrays of twelve floats, 0x30 bytes each: x, y and z angles at 0x00,
// 0x30 and 0x60, speeds at 0x90, distances at 0xC0. The position follows at 0xF0, then 16-bit
// piece ages at 0xFC and piece lives at 0x114. Burst age, life and size are at 0x12C, 0x12E and
// 0x130, and one rotation order byte per piece starts at 0x132.
uint32_t rec(uint32_t n) { return kRecords + 0x140 * n; }

class ParticleBurstsTest : public EffectsTest {
protected:
    void SetUp() override {
        EffectsTest::SetUp();
        // Written after the base setup, so nothing there can overwrite these two values.
        wf(kAngleFactor, static_cast<float>(M_PI / 180.0));
        wf(kSceneScale, 2.5f);
    }
    void reset() {
        testkit::ContextBuilder ctx = context();
        particle_bursts_reset(rdram_, ctx);
    }
    void update() {
        testkit::ContextBuilder ctx = context();
        particle_bursts_update(rdram_, ctx);
    }
    void spawn(float x, float y, float z, uint32_t speed_base, uint32_t life, uint32_t size) {
        testkit::ContextBuilder ctx = context();
        // Under the MIPS o32 convention the two leading floats travel in float registers 12 and
        // 14, while z goes as raw bits in an integer register.
        ctx.arg_float(12, x).arg_float(14, y).arg(2, bits(z)).arg(3, speed_base).arg(4, life).arg(5, size);
        particle_burst_spawn(rdram_, ctx);
        EXPECT_EQ(ctx->sp, static_cast<int32_t>(kTestStack));
    }
    uint32_t draw() {
        testkit::ContextBuilder ctx = context();
        ctx.arg(0, pointer());
        particle_bursts_draw(rdram_, ctx);
        EXPECT_EQ(ctx->sp, static_cast<int32_t>(kTestStack));
        // The routine returns the new end of the display list; storing it keeps the list pointer
        // in step with the commands just written.
        w32(dr::kDisplayListPointer, static_cast<uint32_t>(ctx->v0));
        return static_cast<uint32_t>(ctx->v0);
    }
    // The read has to be signed: a free record holds 0xFFFF, which must come back as -1.
    int32_t age(uint32_t n) const { return r16s(rec(n) + 0x12C); }
    float piece(uint32_t n, uint32_t field, uint32_t i) const { return rf(rec(n) + field + 4 * i); }
    int32_t piece16(uint32_t n, uint32_t field, uint32_t i) const { return r16s(rec(n) + field + 2 * i); }
    void set_piece(uint32_t n, uint32_t i, int32_t piece_age, int32_t piece_life) {
        w16(rec(n) + 0xFC + 2 * i, static_cast<uint32_t>(piece_age));
        w16(rec(n) + 0x114 + 2 * i, static_cast<uint32_t>(piece_life));
    }
};

// These five commands, 40 bytes, open every list checked here, even when no burst is live.
const std::vector<Cmd> kHeader = {
    {0xBB000000u, 0}, {0xE7000000u, 0}, {0xB900031Du, 0x00504240u}, {0xFC323864u, 0xFF73FFFFu}, {0xB6000000u, 0x3000u},
};

TEST_F(ParticleBurstsTest, AfterResetNothingMovesAndTheDrawIsTheHeader) {
    for (uint32_t n = 0; n < 4; ++n) w16(rec(n) + 0x12C, 5);
    // A marker in the first piece's distance: neither the reset nor an update of a free record may
    // change it.
    wf(rec(1) + 0xC0, 7.0f);
    reset();
    for (uint32_t n = 0; n < 4; ++n) EXPECT_EQ(age(n), -1);
    update();
    EXPECT_EQ(piece(1, 0xC0, 0), 7.0f);
    EXPECT_EQ(draw(), buffer_start(0) + 40);
    EXPECT_EQ(commands(), kHeader);
}

TEST_F(ParticleBurstsTest, SpawnSetsEveryPieceFromFiveDraws) {
    reset();
    std::deque<uint32_t> values;
    for (uint32_t i = 0; i < 12; ++i) {
        const bool high = i % 2 == 1;  // odd pieces take the top of each range
        // Five values per piece in the order they are drawn, 12 x 5 = 60 in all. 27 is above 25 on
        // purpose, so that the remainder shows in the speed.
        values.insert(values.end(), {high ? 0xFFFFFFFFu : 0u, high ? 0xFFFFFFFFu : 0u, high ? 0xFFFFFFFFu : 27u,
                                     high ? 0xFFFFFFFFu : 3u, high ? 0xFFFFFFFFu : 0u});
    }
    script_random(values);
    spawn(1.0f, 2.0f, 3.0f, 100, 30, 2560);
    EXPECT_EQ(random_calls, 60);
    EXPECT_EQ(age(0), 0);
    EXPECT_EQ(r16s(rec(0) + 0x12E), 30);
    EXPECT_EQ(r16s(rec(0) + 0x130), 2560);
    EXPECT_EQ(rf(rec(0) + 0xF0), 1.0f);
    EXPECT_EQ(rf(rec(0) + 0xF8), 3.0f);
    struct Row {
        uint32_t i;
        float ax, ay, az;
        uint32_t order;
    };
    // The small tilt runs from 7 for zero draws to -8 for all ones. It lands on x for pieces 0 and
    // 1, on z for 4 and 5, and on y around 90 for 8 and 11 (90 + 7 = 97, 90 - 8 = 82). Only the
    // last two rows have order 1.
    const Row rows[] = {
        {0, 7.0f, 0.0f, -30.0f, 0},     {1, -8.0f, 0.0f, 90.0f + 33.0f, 0},
        {4, 0.0f, -210.0f, 7.0f, 0},    {5, 0.0f, 450.0f - 570.0f + 63.0f, -8.0f, 0},
        {8, 690.0f, 97.0f, 0.0f, 1},    {11, 990.0f + 33.0f, 82.0f, 0.0f, 1},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(piece(0, 0x00, r.i), r.ax) << r.i;
        EXPECT_EQ(piece(0, 0x30, r.i), r.ay) << r.i;
        EXPECT_EQ(piece(0, 0x60, r.i), r.az) << r.i;
        EXPECT_EQ(r8(rec(0) + 0x132 + r.i), r.order) << r.i;
    }
    // Speed: base + r3 mod 25 (r3 unsigned: 0xFFFFFFFF mod 25 = 20); distance r4 & 15;
    // piece life: life - (r5 & 7).
    EXPECT_EQ(piece(0, 0x90, 0), 102.0f);
    EXPECT_EQ(piece(0, 0x90, 1), 120.0f);
    EXPECT_EQ(piece(0, 0xC0, 0), 3.0f);
    EXPECT_EQ(piece(0, 0xC0, 1), 15.0f);
    EXPECT_EQ(piece16(0, 0xFC, 1), 0);
    EXPECT_EQ(piece16(0, 0x114, 0), 30);
    EXPECT_EQ(piece16(0, 0x114, 1), 23);
}

TEST_F(ParticleBurstsTest, SpawnTakesTheFirstFreeRecordOrRestartsTheFirst) {
    reset();
    script_random({});
    w16(rec(0) + 0x12C, 3);
    w16(rec(2) + 0x12C, 4);
    // Records 0 and 2 are busy, so record 1 is the first free one.
    spawn(5.0f, 0.0f, 0.0f, 100, 21, 4000);
    EXPECT_EQ(age(1), 0);
    EXPECT_EQ(rf(rec(1) + 0xF0), 5.0f);
    w16(rec(3) + 0x12C, 6);
    w16(rec(1) + 0x12C, 7);
    // With all four busy the first record restarts, although record 1 has the highest age, 7. The
    // choice goes by position, not by age.
    spawn(9.0f, 0.0f, 0.0f, 100, 40, 4000);
    EXPECT_EQ(age(0), 0);
    EXPECT_EQ(r16s(rec(0) + 0x12E), 40);
    EXPECT_EQ(rf(rec(0) + 0xF0), 9.0f);
    EXPECT_EQ(age(1), 7);
    EXPECT_EQ(age(2), 4);
    EXPECT_EQ(age(3), 6);
    EXPECT_EQ(rf(rec(1) + 0xF0), 5.0f);
}

TEST_F(ParticleBurstsTest, LifeOf21IsLiveForTwentyOneUpdates) {
    reset();
    script_random({});
    spawn(0.0f, 0.0f, 0.0f, 100, 21, 4000);
    for (int u = 1; u <= 21; ++u) {
        update();
        ASSERT_EQ(age(0), u);
    }
    const float before = piece(0, 0xC0, 0);
    // Update 22 finds the age already equal to the life and frees the record instead of counting
    // on.
    update();
    EXPECT_EQ(age(0), -1);
    EXPECT_GT(piece(0, 0xC0, 0), before);  // still advanced in the freeing update
    EXPECT_EQ(draw(), buffer_start(0) + 40);
}

TEST_F(ParticleBurstsTest, PiecesSlowFromTheirSpeedToTwoThirds) {
    reset();
    script_random({});
    spawn(0.0f, 0.0f, 0.0f, 100, 20, 4000);
    wf(rec(0) + 0x90, 100.0f);
    wf(rec(0) + 0xC0, 5.0f);
    set_piece(0, 0, 0, 20);
    set_piece(0, 1, 20, 20);
    wf(rec(0) + 0x94, 100.0f);
    wf(rec(0) + 0xC4, 5.0f);
    update();
    EXPECT_EQ(piece16(0, 0xFC, 0), 1);
    // The age is raised before the slowdown is taken: at 1 of 20 the step is 100 - 33.33 / 20 =
    // 98.33, which puts the piece at 103.33.
    EXPECT_NEAR(piece(0, 0xC0, 0), 5.0 + (100.0 - 100.0 / 3.0 / 20.0), 1e-4);
    EXPECT_EQ(piece16(0, 0xFC, 1), 20);  // stays at its life
    EXPECT_NEAR(piece(0, 0xC0, 1), 5.0 + 200.0 / 3.0, 1e-4);
}

TEST_F(ParticleBurstsTest, UpdateWritesOnlyTheAgesAndDistancesOfLiveRecords) {
    // The four records and a margin on each side, scribbled so that any other byte written shows.
    const uint32_t from = rec(0) - 0x40, size = 4 * 0x140 + 0x80;
    testkit::scribble(rdram_, from, size);
    // Burst ages against their lives: 0 of 10 and 9 of 10 stay live, 10 of 10 is freed, -1 is
    // free and left alone.
    const int32_t ages[] = {0, -1, 10, 9};
    for (uint32_t n = 0; n < 4; ++n) {
        w16(rec(n) + 0x12C, static_cast<uint32_t>(ages[n]));
        w16(rec(n) + 0x12E, 10);
        // Piece i: speed 24 (i + 1), distance i, life 8, age i up to 8 (pieces 8-11 at their life).
        for (uint32_t i = 0; i < 12; ++i) {
            wf(rec(n) + 0x90 + 4 * i, 24.0f * static_cast<float>(i + 1));
            wf(rec(n) + 0xC0 + 4 * i, static_cast<float>(i));
            set_piece(n, i, static_cast<int32_t>(std::min(i, 8u)), 8);
        }
    }
    // The copy is taken after the setup, so it differs from RAM only by the changes entered below.
    testkit::RamModel want = testkit::ram_model(rdram_, from, size);
    const int32_t new_ages[] = {1, -1, -1, 10};
    // Record 2 is freed by this update, yet its pieces still move. Record 1 is skipped because a
    // free record must stay as it is.
    for (uint32_t n : {0u, 2u, 3u}) {
        want.set16(rec(n) + 0x12C, static_cast<uint32_t>(new_ages[n]));
        for (uint32_t i = 0; i < 12; ++i) {
            // Piece 2 as an example: its speed is 72 and its age becomes 3, so its distance goes
            // from 2 to 2 + 72 - 24 x 3 / 8 = 65.
            const uint32_t age = std::min(i + 1, 8u);
            want.set16(rec(n) + 0xFC + 2 * i, age);
            // t = (speed / 3) x age / 8 = (i + 1) x age, exact in single precision.
            want.set32(rec(n) + 0xC0 + 4 * i, bits(static_cast<float>(i + 24 * (i + 1) - (i + 1) * age)));
        }
    }
    update();
    EXPECT_EQ(testkit::ram_differences(rdram_, want), "");
}

TEST_F(ParticleBurstsTest, AlphaHoldsForHalfTheLifeThenFades) {
    reset();
    script_random({});
    spawn(0.0f, 0.0f, 0.0f, 100, 30, 2560);
    const uint32_t ages14[] = {0, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    // Past half the life the alpha is 255 x (14 - age) / 7, cut to a whole number: age 8 gives
    // 218.57, stored as 218.
    const uint32_t want14[] = {255, 255, 255, 218, 182, 145, 109, 72, 36, 0};
    for (uint32_t i = 0; i < 10; ++i) set_piece(0, i, ages14[i], 14);
    // An odd life has its half at 7.5, not 7: age 7 still holds 255, and age 8 gives 255 x 7 / 7.5
    // = 238. A half cut to 7 would give 255 there.
    set_piece(0, 10, 7, 15);
    set_piece(0, 11, 8, 15);
    draw();
    const std::vector<Cmd> all = commands();
    // After the header come one burst matrix, three commands for each of the 12 pieces (color,
    // matrix, display list) and one closing command: 1 + 36 + 1 = 38.
    ASSERT_EQ(all.size(), 5u + 38u);
    for (uint32_t i = 0; i < 12; ++i) {
        const uint32_t want = i < 10 ? want14[i] : (i == 10 ? 255u : 238u);
        EXPECT_EQ(all[6 + 3 * i], (Cmd{0xFA000100u, 0xFFFFFF00u | want})) << i;
    }
}

TEST_F(ParticleBurstsTest, DrawPushesTheBurstThenEachPieceInTheParitysSlots) {
    reset();
    script_random({});
    spawn(1.0f, 2.0f, 3.0f, 100, 30, 2560);  // scale 2560 / (512 x 2.5) = 2
    spawn(0.0f, 0.0f, 0.0f, 100, 30, 2560);
    w16(rec(0) + 0x12C, 0xFFFF);             // only record 1 is drawn
    set_parity(1);
    const uint32_t end = draw();
    const std::vector<Cmd> all = commands();
    ASSERT_EQ(all.size(), 5u + 38u);
    EXPECT_EQ(end, buffer_start(1) + 8 * 43);
    // 256 skips the four slots of parity 0, and 64 skips record 0. The slot follows the record
    // number, not the count of bursts drawn.
    const uint32_t slot = kBurstSlots + 256 + 64;
    EXPECT_EQ(all[5], (Cmd{0x01040040u, slot}));
    for (uint32_t i = 0; i < 12; ++i) {
        EXPECT_EQ(all[7 + 3 * i], (Cmd{0x01040040u, kPieceSlots + 3072 + 768 + 64 * i})) << i;
        EXPECT_EQ(all[8 + 3 * i], (Cmd{0x06000000u, 0x80047FE0u})) << i;
    }
    EXPECT_EQ(all[42], (Cmd{0xBD000000u, 0}));
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(fixed(slot, i, i), 2.0);
    EXPECT_EQ(fixed(slot, 3, 0), 0.0);
    EXPECT_EQ(fixed(slot, 3, 3), 1.0);
    // Record 0's slot of this parity stays as it was.
    EXPECT_EQ(r32(kBurstSlots + 256), 0u);
}

TEST_F(ParticleBurstsTest, YFirstRotationPlacesThePiece) {
    reset();
    script_random({});
    spawn(0.0f, 0.0f, 0.0f, 100, 30, 2560);
    // Piece 8: y 90, x a, z 0 at distance d sits at (0, d sin a, -d cos a).
    const float a = 30.0f, d = 10.0f;
    // Only angles and distance are set. The order byte comes from the spawn, which gives piece 8
    // order 1.
    wf(rec(0) + 0x00 + 4 * 8, a);
    wf(rec(0) + 0x30 + 4 * 8, 90.0f);
    wf(rec(0) + 0x60 + 4 * 8, 0.0f);
    wf(rec(0) + 0xC0 + 4 * 8, d);
    draw();
    const uint32_t m = kPieceSlots + 64 * 8;
    EXPECT_NEAR(fixed(m, 3, 0), 0.0, 1e-3);
    // For 30 degrees and distance 10 the piece sits at (0, 5, -8.66). Turning about x first would
    // leave the offset on the x axis untouched and end at (0, 0, -10), so this height tells the
    // two orders apart.
    EXPECT_NEAR(fixed(m, 3, 1), d * std::sin(a * M_PI / 180), 1e-3);
    EXPECT_NEAR(fixed(m, 3, 2), -d * std::cos(a * M_PI / 180), 1e-3);
}

TEST_F(ParticleBurstsTest, YxzRotationIsRyRxRz) {
    using M3 = std::array<std::array<double, 3>, 3>;
    const auto mul = [](const M3& p, const M3& q) {
        M3 r{};
        // The sums build on the zeros of r{}, so the braces are needed.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k) r[i][j] += p[i][k] * q[k][j];
        return r;
    };
    const double x = 25 * M_PI / 180, y = -70 * M_PI / 180, z = 130 * M_PI / 180;
    // The matrices are written for row vectors, so in a product the leftmost rotation acts first:
    // ry, then rx, then rz.
    const M3 rx = {{{1, 0, 0}, {0, std::cos(x), std::sin(x)}, {0, -std::sin(x), std::cos(x)}}};
    const M3 ry = {{{std::cos(y), 0, -std::sin(y)}, {0, 1, 0}, {std::sin(y), 0, std::cos(y)}}};
    const M3 rz = {{{std::cos(z), std::sin(z), 0}, {-std::sin(z), std::cos(z), 0}, {0, 0, 1}}};
    const M3 want = mul(mul(ry, rx), rz);
    // Fills all 16 entries with 9, so any entry the routine fails to write shows up, including the
    // fourth row and column.
    for (uint32_t k = 0; k < 16; ++k) wf(kScratch + 4 * k, 9.0f);
    testkit::ContextBuilder ctx = context();
    // Three different angles, none a multiple of 90, keep a swapped order or sign from giving the
    // same matrix.
    ctx.arg(0, kScratch).arg(1, bits(25.0f)).arg(2, bits(-70.0f)).arg(3, bits(130.0f));
    mtx_rotate_yxz_f(rdram_, ctx);
    EXPECT_EQ(ctx->sp, static_cast<int32_t>(kTestStack));
    for (uint32_t i = 0; i < 4; ++i) {
        for (uint32_t j = 0; j < 4; ++j) {
            const double expect = (i < 3 && j < 3) ? want[i][j] : (i == j ? 1.0 : 0.0);
            EXPECT_NEAR(rf(kScratch + 16 * i + 4 * j), expect, 1e-4) << i << "," << j;
        }
    }
}

}  // namespace
}  // namespace drawing_test
