// The triangle scatter: offsets from each triangle's first vertex plus jitter, and the
// move of every triangle by its offset.
#include <unistd.h>

#include <memory>

#include "testkit/ram_model.h"
#include "drawing_fixture.h"
#include "translated/drawing/unpackers.h"

namespace drawing_test {
namespace {

constexpr uint32_t kVertices = 0x80200000u;
constexpr uint32_t kRecords = 0x80210000u;
constexpr uint32_t kRandomState = 0x80048310u;
constexpr uint32_t kDivisor = 0x80069820u;
constexpr uint16_t kFill = 0x7777;

// The game's quadratic generator, computed here on its own.
uint32_t next_random(uint32_t& state) {
    // Both factors take the state shifted left by two, and the product is cut to 32 bits and
    // shifted back by two, so the state stays below 2^30. State 0 gives 2 * 3 = 6 and then 1; the
    // largest state, 0x3FFFFFFF, gives 2 and then 0.
    const uint64_t a = 4ull * state + 2, b = 4ull * state + 3;
    state = static_cast<uint32_t>((a * b) & 0xFFFFFFFFull) >> 2;
    return state;
}

struct Offset {
    int16_t dx, dy, dz;
    bool operator==(const Offset&) const = default;
};

class ScatterTest : public DrawingTest {
protected:
    void SetUp() override {
        DrawingTest::SetUp();
        w8(kDivisor, 10);
        w32(kRandomState, 0x1234567u);
        // Vertices are 16 bytes with the position in the first six, records are 6 bytes. Filled
        // memory around them shows which ones a routine has written.
        for (uint32_t a = kVertices - 64; a < kVertices + 0x1000; a += 2) w16(a, kFill);
        for (uint32_t a = kRecords - 64; a < kRecords + 0x400; a += 2) w16(a, kFill);
    }
    void set_position(uint32_t v, int16_t x, int16_t y, int16_t z) {
        w16(kVertices + 16 * v, static_cast<uint16_t>(x));
        w16(kVertices + 16 * v + 2, static_cast<uint16_t>(y));
        w16(kVertices + 16 * v + 4, static_cast<uint16_t>(z));
    }
    int16_t s16(uint32_t a) const { return dedara::lh(rdram_, static_cast<int32_t>(a)); }
    Offset record(uint32_t k) const { return {s16(kRecords + 6 * k), s16(kRecords + 6 * k + 2), s16(kRecords + 6 * k + 4)}; }
    // n counts vertices, not triangles. The caller's frame is recorded after the arguments are
    // set, so a difference in it comes from the call.
    void fill(int32_t n) {
        testkit::ContextBuilder ctx = context();
        ctx.arg(0, kVertices).arg(1, kRecords).arg(2, static_cast<uint32_t>(n));
        testkit::scribble(rdram_, static_cast<uint32_t>(ctx->sp) - 0x800, 0x800);
        const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kTestStack, 0x200);
        if (ctx->ra == 0) ctx->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before = ctx->ra;
        random_offsets_fill(rdram_, ctx);
        EXPECT_EQ(static_cast<uint32_t>(ctx->sp), kTestStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(ctx->ra, ra_before) << "the return address";
    }
    void apply(int32_t n) {
        testkit::ContextBuilder ctx = context();
        ctx.arg(0, kVertices).arg(1, kRecords).arg(2, static_cast<uint32_t>(n));
        func_8003021C(rdram_, ctx);
    }
    std::vector<uint8_t> snapshot(uint32_t from, uint32_t bytes) const {
        std::vector<uint8_t> v(bytes);
        dedara::rdram_read_bytes(rdram_, static_cast<int32_t>(from), v.data(), bytes);
        return v;
    }
};

TEST_F(ScatterTest, OneRecordPerTriangleFromItsFirstVertex) {
    for (uint32_t v = 0; v < 147; ++v)
        set_position(v, static_cast<int16_t>(37 * v - 2000), static_cast<int16_t>(-29 * v + 1500), static_cast<int16_t>(v * v));
    fill(147);
    uint32_t state = 0x1234567u;
    for (uint32_t k = 0; k < 49; ++k) {
        const int32_t x = static_cast<int16_t>(37 * 3 * k - 2000), y = static_cast<int16_t>(-29 * 3 * k + 1500);
        const int32_t z = static_cast<int16_t>(9 * k * k);
        // Three statements fix the order of the draws as x, y, z, which has to be the routine's
        // order. The low four bits less 8 give a jitter of -8 to 7.
        const int32_t rx = static_cast<int32_t>(next_random(state) & 15) - 8;
        const int32_t ry = static_cast<int32_t>(next_random(state) & 15) - 8;
        const int32_t rz = static_cast<int32_t>(next_random(state) & 15) - 8;
        // The division drops the fraction towards zero and the shift then rounds down, with one
        // more bit for y. For the first triangle x is -2000 / 10 = -200 and -200 >> 3 = -25, while
        // y is 1500 / 10 = 150 and 150 >> 4 = 9.
        const Offset want = {static_cast<int16_t>(((x / 10) >> 3) + rx), static_cast<int16_t>(((y / 10) >> 4) + ry),
                             static_cast<int16_t>(((z / 10) >> 3) + rz)};
        ASSERT_EQ(record(k), want) << "record " << k;
    }
    EXPECT_EQ(dedara::lwu(rdram_, static_cast<int32_t>(kRandomState)), state);  // 147 draws, no more
    EXPECT_EQ(static_cast<uint16_t>(s16(kRecords + 6 * 49)), kFill);
    EXPECT_EQ(static_cast<uint16_t>(s16(kVertices + 6)), kFill);  // positions only read
}

TEST_F(ScatterTest, DivisorAndRoundingOfThePosition) {
    struct Case {
        int16_t x;
        uint32_t divisor;
        int32_t base;  // dx without the jitter
    };
    // The row with -15 shows that the two steps round differently: one truncating division by 80
    // would give 0, not -1.
    const Case cases[] = {
        {800, 10, 10},   // dx in 2-17
        {800, 1, 100},   // dx in 92-107
        {-5, 10, 0},     // -5 / 10 is 0
        {-15, 10, -1},   // -15 / 10 is -1, shifted right 3 still -1
        {-800, 1, -100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x * 100 + static_cast<int>(c.divisor));
        // Seed 0 draws 1, a jitter of -7, and 0x3FFFFFFF draws 0, the lowest jitter of -8. SetUp
        // puts back the divisor and the state, so both are set after it.
        for (uint32_t seed : {0u, 1u, 77u, 0x3FFFFFFFu}) {
            SetUp();
            w8(kDivisor, c.divisor);
            w32(kRandomState, seed);
            set_position(0, c.x, 0, 0);
            fill(3);
            uint32_t state = seed;
            const int32_t jitter = static_cast<int32_t>(next_random(state) & 15) - 8;
            EXPECT_EQ(record(0).dx, c.base + jitter);
            EXPECT_GE(record(0).dx, c.base - 8);
            EXPECT_LE(record(0).dx, c.base + 7);
        }
    }
}

TEST_F(ScatterTest, CountsRoundUpToWholeTrianglesAndZeroDoesNothing) {
    struct Case {
        int32_t n;
        uint32_t records;
    };
    for (const Case& c : {Case{0, 0}, Case{-3, 0}, Case{1, 1}, Case{4, 2}, Case{6, 2}, Case{249, 83}}) {
        SCOPED_TRACE(c.n);
        SetUp();
        const std::vector<uint8_t> vertices = snapshot(kVertices - 64, 0x1000);
        fill(c.n);
        uint32_t state = 0x1234567u;
        // A rounded-up count also draws for a whole triangle: n = 4 makes two records and six
        // draws.
        for (uint32_t i = 0; i < 3 * c.records; ++i) next_random(state);
        EXPECT_EQ(dedara::lwu(rdram_, static_cast<int32_t>(kRandomState)), state);
        // A record holds the fill exactly when its number is not below the expected count. A
        // written one cannot look like the fill, because a position of 0x7777, or 30583, with
        // divisor 10 gives about 382 or 191.
        for (uint32_t k = 0; k < 84; ++k) EXPECT_EQ(record(k) == (Offset{0x7777, 0x7777, 0x7777}), k >= c.records) << k;
        apply(c.n);
        if (c.n <= 0) {
            EXPECT_EQ(snapshot(kVertices - 64, 0x1000), vertices);
        }
    }
}

TEST_F(ScatterTest, ApplyingMovesEachVertexOfAGroupByItsRecordAndWraps) {
    for (uint32_t v = 0; v < 6; ++v) set_position(v, static_cast<int16_t>(100 * v), static_cast<int16_t>(-7), 32767);
    const Offset recs[] = {{3, -4, 1}, {-10, 20, 2}};
    for (uint32_t k = 0; k < 2; ++k) {
        w16(kRecords + 6 * k, static_cast<uint16_t>(recs[k].dx));
        w16(kRecords + 6 * k + 2, static_cast<uint16_t>(recs[k].dy));
        w16(kRecords + 6 * k + 4, static_cast<uint16_t>(recs[k].dz));
    }
    const std::vector<uint8_t> rest = snapshot(kVertices + 6, 10);
    // Applied twice with the same records, the moves add up, so z of the first group goes from
    // 32767 to -32768 and then to -32767.
    apply(6);
    EXPECT_EQ(s16(kVertices + 4), -32768);  // 32767 + 1
    apply(6);
    for (uint32_t v = 0; v < 6; ++v) {
        const Offset& r = recs[v / 3];
        EXPECT_EQ(s16(kVertices + 16 * v), static_cast<int16_t>(100 * v + 2 * r.dx));
        EXPECT_EQ(s16(kVertices + 16 * v + 2), static_cast<int16_t>(-7 + 2 * r.dy));
        EXPECT_EQ(s16(kVertices + 16 * v + 4), static_cast<int16_t>(32767 + 2 * r.dz));  // wraps past -32768
    }
    EXPECT_EQ(s16(kVertices + 4), -32767);
    EXPECT_EQ(snapshot(kVertices + 6, 10), rest);
    EXPECT_EQ(static_cast<uint16_t>(s16(kVertices + 96)), kFill);
}

TEST_F(ScatterTest, EmptyRoutineChangesNothing) {
    const std::vector<uint8_t> before = snapshot(kVertices - 64, 0x100);
    testkit::ContextBuilder ctx = context();
    ctx.arg(0, kVertices);
    func_800300B8(rdram_, ctx);
    EXPECT_EQ(snapshot(kVertices - 64, 0x100), before);
}

using ScatterDeathTest = ScatterTest;

TEST_F(ScatterDeathTest, ZeroDivisorBreaksAtTheCheck) {
    w8(kDivisor, 0);
    // EXPECT_EXIT runs the block in a child process and looks for the message on standard error
    // alone, so standard output is sent there first.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            fill(3);
        },
        testing::ExitedWithCode(1), "Encountered break at original vram 0x8003012C");
}

// Each component has its own check: a divisor that turns 0 at the second (or third)
// random draw, the one of dy (or dz), breaks at that component's check.
TEST_F(ScatterDeathTest, EachComponentBreaksAtItsOwnCheck) {
    for (const auto& [draws, site] : {std::pair<int, const char*>{2, "0x8003017C"}, {3, "0x800301C0"}}) {
        SCOPED_TRACE(site);
        // Stands in for the random routine with a fixed result of 5. The counter is shared through
        // a pointer, so copies of the callable go on with one count. Clearing the divisor during
        // draw 2 leaves the check of dx passed and makes the one of dy fail, which also shows that
        // the divisor is read again after the draw.
        fakes.add(0x80032F20u, [this, draws = draws, n = std::make_shared<int>(0)](uint8_t*, DedaraContext* ctx) {
            ctx->v0 = 5;
            if (++*n == draws) w8(kDivisor, 0);
        });
        EXPECT_EXIT(
            {
                dup2(2, 1);
                fill(1);
            },
            testing::ExitedWithCode(1), std::string("Encountered break at original vram ") + site);
    }
}

}  // namespace
}  // namespace drawing_test
