// The fire behind the front end's screens: its set-up, its step against scripted random
// values and against a model of the field over the real generator, and its RDP commands.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

#include "testkit/front_end_data.h"
#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "translated/frontend/flame.h"
#include "translated/frontend/frontend_ram.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::frontend;

// The casts through int32_t turn an address such as 0x800E0000 into the negative, sign-extended
// number that a context's 64-bit registers hold for it.
uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
uint32_t rd16(const uint8_t* rd, uint32_t a) { return dedara::lhu(rd, static_cast<int32_t>(a)); }
uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }

constexpr uint32_t kStack = 0x800F0000u;
constexpr uint32_t kRandomState = 0x80048310u;
constexpr uint32_t kRecord = 0x800E0000u;  // a frame record: width at +0xE8, height at +0xEC
constexpr uint32_t kListWord = 0x800E1000u;

// The product is taken in 64 bits, cut to its low 32 and then shifted, so a value is below 2^30.
// State 0 gives 2 * 3 = 6, shifted to 1; state 1 gives 6 * 7 = 42, shifted to 10. The value is
// also the next state.
uint32_t next_random(uint32_t s) { return static_cast<uint32_t>((4ull * s + 2) * (4ull * s + 3)) >> 2; }

class FlameTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        data_ = std::make_unique<testkit::FrontEndData>(rdram_);
        run(flame_effect_init);
    }
    // Calls a routine and checks what it owes its caller. The stack below the pointer is scribbled
    // over first, so that leftovers of an earlier call cannot pass for values the routine stored
    // itself.
    void run(void (*fn)(uint8_t*, DedaraContext*)) {
        testkit::ContextBuilder b(rdram_, kStack);
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before = b->ra;
        fn(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before) << "the return address";
    }
    // Random values from a script, then `rest`.
    void script(std::deque<uint32_t> values, uint32_t rest = 1000) {
        script_ = std::move(values);
        fakes_.add(kRandomQuadratic, [this, rest](uint8_t*, DedaraContext* ctx) {
            ++random_calls_;
            // Once the script is used up, the default of 1000 is a quiet value: its low byte is
            // 232, which leaves a seed as it is, and 1000 % 3 = 1 sends heat straight up.
            if (script_.empty()) {
                ctx->v0 = rest;
                return;
            }
            ctx->v0 = script_.front();
            script_.pop_front();
        });
    }
    uint32_t heat(uint32_t r, uint32_t c) const { return rd8(rdram_, kFlameHeat + 64 * r + c); }
    void set_heat(uint32_t r, uint32_t c, uint32_t v) { wr8(rdram_, kFlameHeat + 64 * r + c, v); }
    std::vector<uint8_t> field() const {
        std::vector<uint8_t> v(4096);
        for (uint32_t i = 0; i < 4096; ++i) v[i] = static_cast<uint8_t>(rd8(rdram_, kFlameHeat + i));
        return v;
    }
    // The list word goes back to the start of the buffer before the call and the routine moves it
    // on, so words() then returns the commands of this draw alone.
    void draw(uint32_t width, uint32_t height) {
        wr32(rdram_, kRecord + 0xE8, width);
        wr32(rdram_, kRecord + 0xEC, height);
        wr32(rdram_, kListWord, kRdpListBuffers);
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, kListWord).arg(1, kRecord);
        flame_effect_draw(rdram_, b);
    }
    std::vector<uint32_t> words() const {
        std::vector<uint32_t> v;
        for (uint32_t a = kRdpListBuffers; a < rd32(rdram_, kListWord); a += 4) v.push_back(rd32(rdram_, a));
        return v;
    }

    std::unique_ptr<testkit::FrontEndData> data_;
    testkit::Fakes fakes_;
    std::deque<uint32_t> script_;
    int random_calls_ = 0;
};

TEST_F(FlameTest, InitColdFieldAndColourRamps) {
    EXPECT_EQ(field(), std::vector<uint8_t>(4096, 128));
    for (uint32_t i = 0; i < 64; ++i) EXPECT_EQ(rd8(rdram_, kFlameSeed + i), 124u);
    EXPECT_EQ(rd8(rdram_, kFlameStepPeriod), 1u);
    EXPECT_EQ(rd8(rdram_, kFlameStepCounter), 0u);
    EXPECT_EQ(rd32(rdram_, kFlameTop), 0u);
    // The entries from 128 up are 16-bit colours with five bits each of red, green and blue and
    // one of alpha. Red climbs from 136 to 167 (31 steps), green from 168 to 199, and blue from
    // 200 on, reaching 27 at 255. A cold cell, 128, has alpha 0 and so is transparent.
    const std::pair<uint32_t, uint32_t> entries[] = {
        {0, 0},         {127, 127},    {128, 0},      {135, 0},      {136, 0x0001}, {137, 0x0801},
        {167, 0xF801},  {168, 0xF801}, {199, 0xFFC1}, {200, 0xFFC1}, {255, 0xFFF7},
    };
    for (const auto& [i, want] : entries) EXPECT_EQ(rd16(rdram_, kFlameColours + 2 * i), want) << i;
}

TEST_F(FlameTest, ColdStartOnlyChangesTheSeedRow) {
    wr8(rdram_, kFlameCooling, 12);
    script({5, 15, 25, 9, 10, 19, 20});
    run(flame_effect_step);
    EXPECT_EQ(random_calls_, 64);  // nothing burns: only the seed row draws
    // The seeds of 124 do reach row 54, but 2 * 124 - 256 = -8 is below the cooling of 12, so
    // those cells are set to 128 in the same step.
    EXPECT_EQ(field(), std::vector<uint8_t>(4096, 128));
    // A low byte below 10 lights a seed (255), one from 10 to 19 puts it out (128), and from 20 on
    // the old value, here 124, stays. The script tries both sides of each limit.
    const uint32_t want[7] = {255, 128, 124, 255, 128, 128, 124};
    for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(rd8(rdram_, kFlameSeed + i), want[i]) << i;
}

// One hot cell; the first two random values steer it.
TEST_F(FlameTest, HotCellRows) {
    // With D the cooling, r1 % 3 of 0, 1 or 2 sends the heat right, straight up or left, and r2 %
    // D, halved and rounded up, is what it loses on the way.
    struct Row {
        const char* name;
        uint32_t cooling, r, c, h, r1, r2;
        uint32_t to_r, to_c, to_value;
        bool burns = true;
    };
    const Row rows[] = {
        {"D 1: the heat rises whole", 1, 10, 5, 200, 1, 77, 9, 5, 200},
        {"D 12, up and left", 12, 10, 5, 200, 5, 12, 9, 4, 200},
        {"row 2, column 0, to the left: index 63", 12, 2, 0, 255, 2, 7, 0, 63, 251},
        {"column 63 to the right wraps to column 0", 12, 20, 63, 180, 0, 0, 20, 0, 180},
        // 2h - 256 = 12 = D: not below D, so it burns; m = 5 takes ceil(5 / 2) = 3 off.
        {"2h - 256 equal to D burns on", 12, 30, 7, 134, 1, 5, 29, 7, 131},
        {"2h - 256 one below D goes cold", 13, 30, 7, 134, 1, 5, 0, 0, 0, false},
        {"2h - 256 two below D goes cold", 12, 30, 7, 133, 1, 5, 0, 0, 0, false},
    };
    for (const auto& row : rows) {
        run(flame_effect_init);
        wr8(rdram_, kFlameCooling, row.cooling);
        set_heat(row.r, row.c, row.h);
        random_calls_ = 0;
        script({row.r1, row.r2});
        run(flame_effect_step);
        size_t warm = 0;
        for (uint8_t v : field()) warm += v != 128;
        if (!row.burns) {
            EXPECT_EQ(random_calls_, 64) << row.name;  // only the seed row draws
            EXPECT_EQ(heat(row.r, row.c), 128u) << row.name;
            EXPECT_EQ(warm, 0u) << row.name;
            continue;
        }
        // The lit cell draws twice and each of the 64 seeds once. The cell it heats draws nothing,
        // as in these rows the step has already passed it or never visits it.
        EXPECT_EQ(random_calls_, 2 + 64) << row.name;
        EXPECT_EQ(heat(row.to_r, row.to_c), row.to_value) << row.name;
        EXPECT_EQ(heat(row.r, row.c), row.h - 1) << row.name;
        EXPECT_EQ(warm, 2u) << row.name;
    }
}

TEST_F(FlameTest, CoolingOf255PutsTheFireOut) {
    for (uint32_t i = 0; i < 4096; ++i) wr8(rdram_, kFlameHeat + i, 128 + (i * 37) % 128);
    // The hottest cell gives 2 * 255 - 256 = 254, still below 255, so no stepped cell can burn.
    wr8(rdram_, kFlameCooling, 255);
    script({});
    run(flame_effect_step);
    std::vector<uint8_t> f = field();
    for (uint32_t i = 0; i < 128; ++i) f[i] = 128;  // rows 0 and 1 are never stepped
    EXPECT_EQ(f, std::vector<uint8_t>(4096, 128));
}

TEST_F(FlameTest, PeriodThreeStepsOnEveryThirdCall) {
    wr8(rdram_, kFlameStepPeriod, 3);
    wr8(rdram_, kFlameCooling, 12);
    set_heat(30, 30, 250);
    script({});
    for (uint32_t call = 1; call <= 6; ++call) {
        run(flame_effect_step);
        // The counter runs 1, 2, 0, and the field moves when it returns to 0: the cell reads 250,
        // 250, 249, 249, 249, 248.
        EXPECT_EQ(rd8(rdram_, kFlameStepCounter), call % 3) << call;
        EXPECT_EQ(heat(30, 30), 250u - call / 3) << call;
    }
}

// Three steps with the real generator against a model of the field.
TEST_F(FlameTest, StepsMatchAModelOfTheField) {
    wr8(rdram_, kFlameCooling, 13);
    for (uint32_t i = 0; i < 64; ++i) wr8(rdram_, kFlameSeed + i, i % 3 == 0 ? 255 : 200);
    uint32_t state = 0x1234567u;
    wr32(rdram_, kRandomState, state);
    std::vector<int> f(4096, 128), seed(64);
    for (uint32_t i = 0; i < 64; ++i) seed[i] = i % 3 == 0 ? 255 : 200;
    auto random = [&] { return state = next_random(state); };
    for (int step = 0; step < 3; ++step) {
        for (uint32_t i = 0; i < 64; ++i) f[54 * 64 + i] = seed[i];
        // Columns are the outer loop and rows the inner one, and the order matters twice: it
        // decides which cell gets which random values, and heat sent right lands in a column still
        // to come, where it is stepped again in this same step.
        for (int c = 0; c < 64; ++c) {
            for (int r = 2; r < 64; ++r) {
                const int p = 64 * r + c, h = f[p];
                if (2 * h - 256 < 13) {
                    f[p] = 128;
                    continue;
                }
                const uint32_t r1 = random(), r2 = random();
                const int m = static_cast<int>(r2 % 13);
                f[p - 64 + 1 - static_cast<int>(r1 % 3)] = h - (m + 1) / 2;
                f[p] = h - 1;
            }
        }
        // The seeds change after the field has been stepped, so a new seed shows in row 54 one
        // step later.
        for (uint32_t i = 0; i < 64; ++i) {
            const uint32_t q = random() & 0xFF;
            if (q < 10) seed[i] = 255;
            else if (q < 20) seed[i] = 128;
        }
        run(flame_effect_step);
    }
    const std::vector<uint8_t> got = field();
    for (uint32_t i = 0; i < 4096; ++i) ASSERT_EQ(got[i], f[i]) << "row " << i / 64 << " column " << i % 64;
    for (uint32_t i = 0; i < 64; ++i) EXPECT_EQ(static_cast<int>(rd8(rdram_, kFlameSeed + i)), seed[i]) << i;
    // Equal states at the end mean that the routine drew as many values as the model, not just
    // that the fields agree.
    EXPECT_EQ(rd32(rdram_, kRandomState), state);
    size_t warm = 0;
    for (uint8_t v : got) warm += v > 128;
    EXPECT_GT(warm, 100u);  // the fire has risen
}

TEST_F(FlameTest, DrawLoadsThePaletteAndTheFieldAndStretchesIt) {
    draw(640, 480);
    const std::vector<uint32_t> head = {
        0xE7000000u, 0,           0xFD100000u, kFlameColours, 0xE8000000u, 0,           0xF5000100u, 0x07000000u,
        0xE6000000u, 0,           0xF0000000u, 0x073FC000u,   0xE7000000u, 0,           0xBA000E02u, 0x00008000u,
        0xFD500000u, 0x802C8DA0u, 0xF5500000u, 0x07018060u,   0xE6000000u, 0,           0xF3000000u, 0x075FF100u,
        0xE7000000u, 0,           0xF5481000u, 0x00018060u,   0xF2000000u, 0x000FC0BCu, 0x2F00BCC0u, 0,
        0xFCFFFFFFu, 0xFFFCF279u};
    std::vector<uint32_t> whole = head;
    // The rectangle's corner is in quarter pixels: 0xA00 / 4 = 640 and 0x780 / 4 = 480. The
    // vertical texture step is 31200 divided by the height drawn, here 31200 / 480 = 65 = 0x41.
    for (uint32_t w : {0xE4A00780u, 0u, 0u, 0x00C80041u}) whole.push_back(w);
    EXPECT_EQ(words(), whole);

    wr32(rdram_, kFlameTop, 368);
    wr32(rdram_, kFlameLeft, 0);
    wr32(rdram_, kFlameRight, 639);
    draw(640, 480);
    const std::vector<uint32_t> w = words();
    ASSERT_EQ(w.size(), head.size() + 4);
    EXPECT_EQ(std::vector<uint32_t>(w.end() - 4, w.end()),
              (std::vector<uint32_t>{0xE49FC780u, 0x000005C0u, 0u, 0x00C80116u}));  // 31200 / 112 = 278
}

// Drawn near the end of the RDP list, nothing lands past its 1,600 bytes.
TEST_F(FlameTest, DrawKeepsToTheRdpList) {
    const uint32_t end = kRdpListBuffers + 1600;
    const uint32_t near_end = end - 40;
    wr32(rdram_, kRecord + 0xE8, 640);
    wr32(rdram_, kRecord + 0xEC, 480);
    wr32(rdram_, kListWord, near_end);
    for (uint32_t a = end; a < end + 256; a += 4) wr32(rdram_, a, 0x5A5A5A5Au);
    testkit::ContextBuilder b(rdram_, kStack);
    b.arg(0, kListWord).arg(1, kRecord);
    flame_effect_draw(rdram_, b);
    // The list word moves on by all 19 commands, 152 bytes, though just 40 were left, so the
    // caller can tell from it that the list ran over.
    EXPECT_EQ(rd32(rdram_, kListWord), near_end + 19 * 8);
    for (uint32_t a = end; a < end + 256; a += 4) ASSERT_EQ(rd32(rdram_, a), 0x5A5A5A5Au) << std::hex << a;
    EXPECT_EQ(rd32(rdram_, near_end), 0xE7000000u);
}

}  // namespace
