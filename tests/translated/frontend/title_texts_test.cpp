// The title's text elements: the caption's fade in and out, and the game-type wheel's
// placement, entries, scrolling and its single text while no controller is connected.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/frontend/text.h"
#include "translated/frontend/title.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::frontend;

uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
int32_t rd32s(const uint8_t* rd, uint32_t a) { return dedara::lw(rd, static_cast<int32_t>(a)); }
float rdf(const uint8_t* rd, uint32_t a) { return dedara::lwc1(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }
void wrf(uint8_t* rd, uint32_t a, float v) { dedara::swc1(rd, static_cast<int32_t>(a), v); }
void wrd(uint8_t* rd, uint32_t a, double v) { dedara::sdc1(rd, static_cast<int32_t>(a), v); }
float as_float(uint32_t w) { return std::bit_cast<float>(w); }

constexpr uint32_t kStack = 0x800F0000u;
constexpr uint32_t kListWord = 0x80100000u;
constexpr uint32_t kMatrices = 0x802CA000u;
constexpr uint32_t kWheelP = 0x801D2FA8u, kAppear = 0x801D2FACu;

struct Text {
    uint32_t matrix, string;
    float x, y, z;
    uint32_t r, g, b, alpha;
    float scale;
};

class TitleTextsTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        fakes_.add(0x80036970u, [](uint8_t*, DedaraContext* ctx) { ctx->fpr[0].f = std::sin(ctx->fpr[12].f); });
        fakes_.add(0x80036B30u, [](uint8_t*, DedaraContext* ctx) { ctx->fpr[0].f = std::cos(ctx->fpr[12].f); });
        fakes_.add(kFeDrawText, [this](uint8_t* rdram, DedaraContext* ctx) {
            const uint32_t sp = static_cast<uint32_t>(ctx->sp);
            texts_.push_back({static_cast<uint32_t>(ctx->a1), static_cast<uint32_t>(ctx->a2),
                              as_float(static_cast<uint32_t>(ctx->a3)), rdf(rdram, sp + 0x10), rdf(rdram, sp + 0x14),
                              rd32(rdram, sp + 0x18), rd32(rdram, sp + 0x1C), rd32(rdram, sp + 0x20),
                              rd32(rdram, sp + 0x24), rdf(rdram, sp + 0x28)});
            ctx->v0 = result_;
        });
        wrf(rdram_, 0x80292868u, -30.0f);
        wrd(rdram_, 0x80292870u, 0.0);  // no pulse unless a test asks
        wrf(rdram_, 0x80292878u, -480.0f);
        wrf(rdram_, 0x8029287Cu, -20.0f);
        wrf(rdram_, 0x80292880u, 0.25f);
        wrd(rdram_, 0x80292888u, 0.125);
        wrd(rdram_, 0x80292890u, 0.75);
        wrf(rdram_, 0x80292898u, 0.5f);
        wrf(rdram_, 0x8029289Cu, -40.0f);
        wrd(rdram_, 0x802928A0u, 0.625);
        for (uint32_t k = 0; k < 8; ++k) wr32(rdram_, 0x801D2F20u + 4 * k, 0x80292900u + 16 * k);
        wr32(rdram_, kWheelP, static_cast<uint32_t>(-10000));
        wrf(rdram_, kAppear, 0.5f);
        wr32(rdram_, kFePadCount, 1);
    }
    uint32_t element(void (*fn)(uint8_t*, DedaraContext*), uint32_t age) {
        texts_.clear();
        wr32(rdram_, kListWord, kDisplayListArea);
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, kListWord).arg(1, 0x801D2964u).arg(2, kMatrices).arg(3, age);
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before = b->ra;
        fn(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before) << "the return address";
        return static_cast<uint32_t>(b->v0);
    }
    void game_type(uint32_t t) { wr8(rdram_, settings::kMainMenuChoice, t); }
    testkit::Fakes fakes_;
    std::vector<Text> texts_;
    int64_t result_ = 0x1203;
};

TEST_F(TitleTextsTest, CaptionFadesInWithItsAgeAndOutOnceFlagEightIsSet) {
    struct Row {
        uint32_t age, alpha;
    };
    for (const Row& r : {Row{0, 0}, Row{15, 240}, Row{16, 255}, Row{300, 255}}) {
        EXPECT_EQ(element(fe_text_fade_element, r.age), 3u);
        ASSERT_EQ(texts_.size(), 1u);
        const Text& t = texts_[0];
        EXPECT_EQ(t.alpha, r.alpha);
        EXPECT_EQ(t.string, 0x80292740u);
        EXPECT_EQ(t.matrix, kMatrices);
        EXPECT_EQ(t.y, -470.0f);
        EXPECT_EQ(t.z, -30.0f);
        EXPECT_EQ((std::vector<uint32_t>{t.r, t.g, t.b}), (std::vector<uint32_t>{20, 40, 200}));
        EXPECT_EQ(t.scale, 1.0f);
        EXPECT_EQ(rd32(rdram_, kDisplayListArea), 0xBA000402u);
        EXPECT_EQ(rd32(rdram_, kDisplayListArea + 4), 0x30u);
        EXPECT_EQ(rd32(rdram_, kDisplayListArea + 8), 0xB9000002u);
        EXPECT_EQ(rd32(rdram_, kListWord), kDisplayListArea + 16);
    }
    // Fading out from the stored level, 8 a frame, until a level below 9 ends it (and stays).
    // 240 is the level that flag 8 finds when it is set at age 15; the stored level is
    // compared unsigned.
    struct Out {
        uint32_t from, frames, first, last, left;
    };
    wr32(rdram_, kFeStateFlags, 8);
    for (const Out& o : {Out{255, 31, 247, 7, 7}, Out{240, 29, 232, 8, 8}, Out{9, 1, 1, 1, 1}, Out{8, 0, 0, 0, 8},
                         Out{0, 0, 0, 0, 0}, Out{0x80000000u, 32, 255, 7, 7}}) {
        SCOPED_TRACE(o.from);
        wr32(rdram_, 0x802C8540u, o.from);
        std::vector<uint32_t> alphas;
        for (uint32_t frame = 0; frame < 40; ++frame) {
            if (element(fe_text_fade_element, 500) == 0) break;
            alphas.push_back(texts_.at(0).alpha);
            EXPECT_EQ(rd32(rdram_, 0x802C8540u), alphas.back());
        }
        ASSERT_EQ(alphas.size(), o.frames);
        if (o.frames != 0) {
            EXPECT_EQ(alphas.front(), o.first);
            EXPECT_EQ(alphas.back(), o.last);
        }
        EXPECT_TRUE(texts_.empty());
        EXPECT_EQ(rd32(rdram_, kListWord), kDisplayListArea);  // nothing appended
        EXPECT_EQ(rd32(rdram_, 0x802C8540u), o.left);
    }
}

TEST_F(TitleTextsTest, WheelIsPlacedOnTheGameTypeAndDrawsTheEntriesNearIt) {
    game_type(2);
    result_ = 3;
    EXPECT_EQ(element(fe_game_type_wheel_element, 0), 9u);
    EXPECT_EQ(rd32s(rdram_, kWheelP), 40);
    EXPECT_EQ(rdf(rdram_, kAppear), 0.625f);
    ASSERT_EQ(texts_.size(), 3u);
    struct Want {
        uint32_t entry;
        float y;
        uint32_t alpha;
        float size;
    };
    const Want want[3] = {{1, -431.0f, 128, 0.5f}, {2, -477.0f, 191, 1.0f}, {3, -523.0f, 128, 0.5f}};
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(texts_[i].string, 0x80292900u + 16 * want[i].entry);
        EXPECT_EQ(texts_[i].matrix, kMatrices + 64 * 3 * i);
        EXPECT_EQ(texts_[i].y, want[i].y);
        EXPECT_EQ(texts_[i].z, -40.0f);
        EXPECT_EQ(texts_[i].alpha, want[i].alpha);
        EXPECT_EQ(texts_[i].scale, 0.625f * want[i].size);
        EXPECT_EQ(texts_[i].r + texts_[i].g + texts_[i].b, 0u);
    }
}

TEST_F(TitleTextsTest, WheelEntryAlphasAndSizesAcrossTheWindow) {
    // With P = s + 16 k only entry 0 (s) and entries past it are drawn: one entry when s < 16.
    struct Row {
        int32_t s;
        bool drawn;
        uint32_t alpha;
        float size;
    };
    const Row rows[] = {
        {-20, false, 0, 0},       {-19, true, 32, 0.5f},    {-17, true, 96, 0.5f},
        {-16, true, 128, 0.5f},   {-1, true, 128, 0.5f},    {0, true, 128, static_cast<float>(0.0 + 0.75)},
        {7, true, 240, static_cast<float>(static_cast<double>(7.0f / 20.0f) + 0.75)},
        {9, true, 240, static_cast<float>(1.5 - static_cast<double>(9.0f / 20.0f))},
        {15, true, 144, static_cast<float>(1.5 - static_cast<double>(15.0f / 20.0f))},
    };
    wrf(rdram_, kAppear, 1.0f);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.s);
        // Entry 0 at s; the wheel's target placed so that it does not move before drawing.
        wr32(rdram_, kWheelP, static_cast<uint32_t>(r.s));
        element(fe_game_type_wheel_element, 0);
        const bool first_drawn = !texts_.empty() && texts_[0].string == 0x80292900u;
        ASSERT_EQ(first_drawn, r.drawn);
        if (!r.drawn) continue;
        EXPECT_EQ(texts_[0].alpha, r.alpha);
        EXPECT_EQ(texts_[0].scale, r.size);
    }
    // Past the middle: entry 0 at s = 24 is the second one drawn (entry 1 at s = 8 before it
    // is not: entries go k = 0 up). s = 32 to 35 fade out; from 36 nothing.
    for (const auto& [s, alpha] : std::vector<std::pair<int32_t, uint32_t>>{{24, 128}, {32, 128}, {35, 32}}) {
        wr32(rdram_, kWheelP, static_cast<uint32_t>(s));
        element(fe_game_type_wheel_element, 0);
        ASSERT_FALSE(texts_.empty());
        EXPECT_EQ(texts_[0].string, 0x80292900u) << s;
        EXPECT_EQ(texts_[0].alpha, alpha) << s;
    }
    wr32(rdram_, kWheelP, 36);
    element(fe_game_type_wheel_element, 0);
    EXPECT_NE(texts_.at(0).string, 0x80292900u);
    // A near entry drawn after another one in the pass takes the later lead: P = 23 puts
    // entry 0 at 23, entry 1 at 7 and entry 2 at -9.
    wr32(rdram_, kWheelP, 23);
    element(fe_game_type_wheel_element, 0);
    ASSERT_EQ(texts_.size(), 3u);  // and entry 2 at -9
    EXPECT_EQ(texts_[1].scale, static_cast<float>(static_cast<double>(7.0f / 20.0f) + 0.625));
}

TEST_F(TitleTextsTest, WheelScrollsByItsSteps) {
    const auto scroll = [&](int32_t p, uint32_t type) {
        wr32(rdram_, kWheelP, static_cast<uint32_t>(p));
        game_type(type);
        element(fe_game_type_wheel_element, 0);
        return rd32s(rdram_, kWheelP);
    };
    // From game type 6 to 0: 104 wraps to -24 and steps to -20, then climbs by 4 to 8.
    int32_t p = scroll(104, 0);
    EXPECT_EQ(p, -20);
    std::vector<int32_t> path;
    while (p != 8 && path.size() < 20) path.push_back(p = scroll(p, 0));
    EXPECT_EQ(path, (std::vector<int32_t>{-16, -12, -8, -4, 0, 4, 8}));
    EXPECT_EQ(scroll(8 + 50, 0), 8 + 42);    // d = 50: step 8
    EXPECT_EQ(scroll(8 - 50, 0), 8 - 45);    // d = -50: step 5
    EXPECT_EQ(scroll(8 + 3, 0), 8);          // inside one step: lands
    EXPECT_EQ(scroll(8 - 70, 0), 62);       // d = -70: P + 128 = 66, then down by 4
    EXPECT_EQ(scroll(-127, 7), 5);          // d = -247: one shift of 128 leaves it below, step up 4
    // Each bound met at its value and one past (target 8).
    const struct {
        int32_t d, after;
    } bounds[] = {
        {40, 44}, {41, 41}, {64, 64},
        {65, -50},   // P - 128 = -55, d = -63: step 5 up
        {-40, -28}, {-41, -28}, {-64, -51},
        {-65, 67},   // P + 128 = 71, d = 63: step 4 down
    };
    for (const auto& b : bounds) EXPECT_EQ(scroll(8 + b.d, 0), b.after) << b.d;
}

TEST_F(TitleTextsTest, WithoutAControllerOneBlackTextPulses) {
    wr32(rdram_, kFePadCount, 0);
    wr32(rdram_, kWheelP, 40);
    wrf(rdram_, kAppear, 0.9f);
    wrd(rdram_, 0x80292870u, 3.14159265358979 / 180.0 / 6.0);  // 1 degree a frame
    EXPECT_EQ(element(fe_game_type_wheel_element, 30), 3u);
    ASSERT_EQ(texts_.size(), 1u);
    EXPECT_EQ(texts_[0].string, 0x802927C8u);
    EXPECT_EQ(texts_[0].y, -480.0f);
    EXPECT_EQ(texts_[0].z, -20.0f);
    EXPECT_EQ(texts_[0].alpha, 128u + 2 * 31);  // sin 30 degrees: p = 31
    EXPECT_EQ(rdf(rdram_, kAppear), 0.25f);
    EXPECT_EQ(rd32s(rdram_, kWheelP), 40);
    // With a controller the centred entry pulses the same way.
    wr32(rdram_, kFePadCount, 2);
    game_type(2);
    element(fe_game_type_wheel_element, 30);
    EXPECT_EQ(texts_.at(1).alpha, 191u + 31);
}

}  // namespace
