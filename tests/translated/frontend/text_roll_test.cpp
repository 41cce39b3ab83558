// The text roll: the lines by their codes, the walk's end and the roll's state, the music
// programme's tune changes, cross-fades and fade-out, and leaving by START or at the end.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "translated/audio/driver.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/frontend/presentation.h"
#include "translated/frontend/results.h"
#include "translated/frontend/settings.h"
#include "translated/frontend/text.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::frontend;
namespace au = bmk::translated::audio_ram;

uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
int32_t rd32s(const uint8_t* rd, uint32_t a) { return dedara::lw(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr16(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sh(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }
float bf(uint32_t v) { return std::bit_cast<float>(v); }
uint32_t fb(float f) { return std::bit_cast<uint32_t>(f); }

constexpr uint32_t kStack = 0x800F0000u;
constexpr uint32_t kListWord = 0x8004A318u;
constexpr uint32_t kRecord = 0x80322000u;
constexpr uint32_t kPool = 0x80310000u;
constexpr uint32_t kStrings = 0x80330000u;

struct Drawn {
    std::string text;
    bool models;
    float y, scale;
    uint32_t slot = 0;  // the matrices the drawer is given
};

class TextRollTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        wr32(rdram_, kFeFrameState, 0);
        wr32(rdram_, kFeMatrixPool, kPool);
        for (uint32_t a : {kFeElementMatrices, kFeElementTransform, kFeMusicChange, au::kMusicChange2, au::kMusic2Play,
                           kMusicSetVolume, au::kMusic2SetVolume, au::kMusicStop, au::kMusic2Stop, kFeSetMode}) {
            fakes_.add(a);
        }
        auto record = [this](bool models) {
            return [this, models](uint8_t* rd, DedaraContext* ctx) {
                std::string t;
                for (uint32_t p = static_cast<uint32_t>(ctx->a2); rd8(rd, p) != 0; ++p) t.push_back(static_cast<char>(rd8(rd, p)));
                const uint32_t sp = static_cast<uint32_t>(ctx->sp);
                EXPECT_EQ(bf(static_cast<uint32_t>(ctx->a3)), 0.0f);
                EXPECT_EQ(bf(rd32(rd, sp + 20)), -1200.0f);
                if (!models) {
                    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(rd32(rd, sp + 24 + 4 * k), 255u) << k;  // white, opaque
                }
                drawn_.push_back({t, models, bf(rd32(rd, sp + 16)), bf(rd32(rd, sp + (models ? 24 : 40))),
                                  static_cast<uint32_t>(ctx->a1)});
                ctx->v0 = 2;
            };
        };
        fakes_.add(kFeDrawText, record(false));
        fakes_.add(kFeDrawTextModels, record(true));
        wr32(rdram_, kRollShowAbove, fb(-300.0f));
        wr32(rdram_, kRollTitleScale, fb(1.25f));
        wr32(rdram_, kRollHeadingScale, fb(1.5f));
        wr32(rdram_, kRollWalkAbove, fb(-300.0f));
        tunes({5, 6, 7});
        reset();
    }
    void reset() { fe_vars_reset(rdram_, testkit::ContextBuilder(rdram_, kStack)); }
    void lines(const std::vector<std::string>& texts) {
        uint32_t at = kStrings;
        for (uint32_t k = 0; k < texts.size(); ++k) {
            wr32(rdram_, kRollLines + 4 * k, at);
            for (char c : texts[k]) wr8(rdram_, at++, static_cast<uint8_t>(c));
            wr8(rdram_, at++, 0);
        }
        wr32(rdram_, kRollLines + 4 * texts.size(), 0);
    }
    void tunes(const std::vector<uint32_t>& numbers) {
        for (uint32_t k = 0; k < 12; ++k) wr8(rdram_, kRollTunes + k, k < numbers.size() ? numbers[k] : 0);
        for (uint32_t k = 0; k < 12; ++k) wr16(rdram_, kRollTuneLengths + 2 * k, 100 + k);
    }
    void draw(uint32_t counter) {
        drawn_.clear();
        fakes_.clear_calls();
        wr32(rdram_, kListWord, kDisplayListArea);
        wr32(rdram_, kFeMatrixCount, 0);
        wr32(rdram_, kRecord + 4, counter);
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, kListWord).arg(1, kRecord);
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before = b->ra;
        text_roll_draw(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before) << "the return address";
    }
    void logic(uint32_t pad, uint32_t buttons) {
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, pad).arg(2, 0x5550u + pad).arg(3, buttons);
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        const testkit::RamModel above_1 = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        // The pad history: this pad's two words become the input, the words around them stay.
        std::vector<uint32_t> history(10);
        for (uint32_t k = 0; k < 10; ++k) history[k] = rd32(rdram_, kFePadPrevious - 8 + 4 * k);
        history[2 + 2 * pad] = 0x5550u + pad;
        history[3 + 2 * pad] = buttons;
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before_1 = b->ra;
        text_roll_logic(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above_1), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before_1) << "the return address";
        EXPECT_EQ(rd32(rdram_, kFePadPrevious + 8 * pad + 4), buttons);
        for (uint32_t k = 0; k < 10; ++k) EXPECT_EQ(rd32(rdram_, kFePadPrevious - 8 + 4 * k), history[k]) << k;
    }
    // Level sends of this frame: (player, level) in order.
    std::vector<std::pair<int, int32_t>> sends() const {
        std::vector<std::pair<int, int32_t>> v;
        for (const auto& c : fakes_.calls()) {
            if (c.vram == kMusicSetVolume) v.push_back({1, static_cast<int32_t>(c.a0)});
            if (c.vram == au::kMusic2SetVolume) v.push_back({2, static_cast<int32_t>(c.a0)});
        }
        return v;
    }
    testkit::Fakes fakes_;
    std::vector<Drawn> drawn_;
};

TEST_F(TextRollTest, ResetKeepsTheLevels) {
    wr32(rdram_, kRollLevel1, 77);
    wr8(rdram_, kRollChange, 2);
    wr8(rdram_, kRollState, 2);
    wr32(rdram_, kRollStart, fb(5.0f));
    wr8(rdram_, kFeFlameOn, 1);
    for (uint32_t k = 0; k < 3; ++k) wr32(rdram_, kFeFillRed + 4 * k, 9);
    reset();
    EXPECT_EQ(rd8(rdram_, kRollTune), 0xFFu);
    EXPECT_EQ(rd32(rdram_, kRollTuneTimer), 0u);
    EXPECT_EQ(rd32(rdram_, kRollStart), 0u);
    EXPECT_EQ(rd8(rdram_, kRollFirstTune), 1u);
    EXPECT_EQ(rd8(rdram_, kRollState), 0u);
    EXPECT_EQ(rd8(rdram_, kFeFlameOn), 0u);
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(rd32(rdram_, kFeFillRed + 4 * k), 0u);
    EXPECT_EQ(rd32(rdram_, kRollLevel1), 77u);
    EXPECT_EQ(rd8(rdram_, kRollChange), 2u);
}

TEST_F(TextRollTest, EmptyRollDrawsOnlyTheEmblem) {
    lines({});
    for (uint32_t c = 1000; c < 1400; ++c) {
        draw(c);
        EXPECT_TRUE(drawn_.empty());
        EXPECT_EQ(rd8(rdram_, kRollState), 0u);
    }
    const auto t = fakes_.calls_to(kFeElementTransform).at(0);
    EXPECT_EQ(t.a1, 1000);
    EXPECT_EQ(t.a2, -250);
    EXPECT_EQ(t.a3, -600);
    EXPECT_EQ(rd32(rdram_, static_cast<uint32_t>(t.sp) + 16), 1399u);
    EXPECT_EQ(fakes_.count(kFeElementMatrices), 1u);
}

TEST_F(TextRollTest, LineCodesAndPlaces) {
    lines({"plain", "cCentred", "tTitle", "hHeading", "gGlyphs", "last"});
    draw(1000);  // the start: y = -400, not above K1
    EXPECT_TRUE(drawn_.empty());
    wr32(rdram_, kRollWalkAbove, fb(-250.0f));
    draw(1200);  // y = 300 - 400 = -100
    ASSERT_EQ(drawn_.size(), 2u);  // the walk stops below K5 (-300)
    EXPECT_EQ(drawn_[0].text, "plain");
    EXPECT_EQ(drawn_[0].y, -100.0f);
    EXPECT_EQ(drawn_[0].scale, 1.0f);
    EXPECT_EQ(drawn_[1].text, "Centred");
    EXPECT_EQ(drawn_[1].y, -100.0f - 85.0f - 30.0f);
    EXPECT_EQ(drawn_[1].scale, 0.75f);
    draw(1400);  // y = 200
    ASSERT_EQ(drawn_.size(), 6u);
    const std::vector<Drawn> want = {{"plain", false, 200.0f, 1.0f},      {"Centred", false, 85.0f, 0.75f},
                                     {"Title", false, 10.0f, 1.25f},      {"hHeading", true, -75.0f, 1.5f},
                                     {"gGlyphs", true, -160.0f, 1.0f},    {"last", false, -245.0f, 1.0f}};
    for (uint32_t k = 0; k < 6; ++k) {
        EXPECT_EQ(drawn_[k].text, want[k].text);
        EXPECT_EQ(drawn_[k].models, want[k].models) << k;
        EXPECT_EQ(drawn_[k].y, want[k].y) << k;
        EXPECT_EQ(drawn_[k].scale, want[k].scale) << k;
        // Each line's matrices follow the 2 each line before it used (64 bytes a matrix).
        EXPECT_EQ(drawn_[k].slot, kPool + 128u * k) << k;
    }
    EXPECT_EQ(rd32(rdram_, kFeMatrixCount), 12u);
    EXPECT_EQ(rd8(rdram_, kRollState), 0u);
}

TEST_F(TextRollTest, PictureBottomAndTheRollsEnd) {
    // d = 740: the first line at 710, the second at 625, the third at 540.0 exactly.
    lines({"a", "b", "d"});
    wr32(rdram_, kRollStart, fb(1000.0f));
    draw(1740);
    EXPECT_TRUE(drawn_.empty());
    EXPECT_EQ(rd8(rdram_, kRollState), 1u);  // the last line walked lies above: the roll is over
    // A start 1/16 later puts the third line at 539.90625: drawn.
    wr32(rdram_, kRollStart, fb(1000.0625f));
    draw(1740);
    ASSERT_EQ(drawn_.size(), 1u);
    EXPECT_EQ(drawn_[0].text, "d");
    EXPECT_EQ(drawn_[0].y, 539.90625f);
    EXPECT_EQ(rd8(rdram_, kRollState), 0u);
}

TEST_F(TextRollTest, TunesCrossFadeAndFadeOut) {
    lines({});
    draw(1);  // the first tune: index 0 on player 1 at full level at once
    EXPECT_EQ(fakes_.calls_to(kFeMusicChange).at(0).a0, 5);
    EXPECT_EQ(sends(), (std::vector<std::pair<int, int32_t>>{{1, 32767}, {2, 0}}));
    EXPECT_EQ(rd32(rdram_, kRollTuneTimer), 100u);
    draw(2);  // steady: player 2 stopped once, no levels sent
    EXPECT_EQ(fakes_.count(au::kMusic2Stop), 1u);
    EXPECT_TRUE(sends().empty());
    EXPECT_EQ(rd8(rdram_, kRollChange), 1u);
    draw(3);
    EXPECT_EQ(fakes_.count(au::kMusic2Stop), 0u);
    // The change to index 1 on player 2 when the timer runs out: 60 frames of cross-fade.
    uint32_t c = 4;
    while (rd32s(rdram_, kRollTuneTimer) != 0) draw(c++);
    draw(c++);
    EXPECT_EQ(fakes_.calls_to(au::kMusicChange2).at(0).a0, 6);
    EXPECT_EQ(fakes_.count(au::kMusic2Play), 1u);
    EXPECT_EQ(sends(), (std::vector<std::pair<int, int32_t>>{{2, 546}, {1, 32767 - 546}}));
    for (uint32_t k = 2; k <= 60; ++k) draw(c++);
    EXPECT_EQ(sends(), (std::vector<std::pair<int, int32_t>>{{2, 32760}, {1, 7}}));
    draw(c++);
    EXPECT_EQ(fakes_.count(au::kMusicStop), 1u);
    EXPECT_EQ(rd32(rdram_, kRollLevel1), 32767u);
    EXPECT_EQ(rd32(rdram_, kRollLevel2), 0u);
    // After the list's last tune the programme starts again at index 0.
    while (rd8(rdram_, kRollTune) != 2) draw(c++);
    while (rd8(rdram_, kRollTune) == 2) draw(c++);
    EXPECT_EQ(rd8(rdram_, kRollTune), 0u);
    EXPECT_EQ(fakes_.calls_to(kFeMusicChange).at(0).a0, 5);
    EXPECT_EQ(rd32(rdram_, kRollTuneTimer), 100u);

    // The fade-out, once the cross-fade is over: both levels down by 1092 a frame, then state 2.
    for (uint32_t k = 0; k < 62; ++k) draw(c++);
    wr8(rdram_, kRollState, 1);
    std::vector<int32_t> l1;
    while (rd8(rdram_, kRollState) != 2) {
        draw(c++);
        l1.push_back(rd32s(rdram_, kRollLevel1));
    }
    EXPECT_EQ(l1.front(), 32767 - 1092);
    EXPECT_EQ(l1.size(), 30u);
    EXPECT_LT(l1.back(), 1093);
    // A level of exactly one step still takes it, down to 0.
    wr8(rdram_, kRollState, 1);
    wr32(rdram_, kRollLevel1, 1092);
    wr32(rdram_, kRollLevel2, 1092);
    draw(c++);
    EXPECT_EQ(rd32s(rdram_, kRollLevel1), 0);
    EXPECT_EQ(rd32s(rdram_, kRollLevel2), 0);
}

TEST_F(TextRollTest, FirstTuneByteZero) {
    tunes({});
    lines({});
    draw(1);
    EXPECT_EQ(rd8(rdram_, kRollTune), 0u);
    EXPECT_EQ(fakes_.calls_to(kFeMusicChange).at(0).a0, 0);
    EXPECT_EQ(rd32(rdram_, kRollTuneTimer), 100u);
    uint32_t c = 2;
    while (rd32s(rdram_, kRollTuneTimer) != 0) draw(c++);
    draw(c);
    EXPECT_EQ(rd8(rdram_, kRollTune), 0u);  // index 1 ends the list: back to index 0
    EXPECT_EQ(fakes_.calls_to(kFeMusicChange).at(0).a0, 0);
    EXPECT_EQ(rd32(rdram_, kRollTuneTimer), 100u);
}

TEST_F(TextRollTest, StartOrTheEndLeaves) {
    logic(0, 0x1000);
    EXPECT_EQ(fakes_.count(kFeSetMode), 1u);
    EXPECT_EQ(fakes_.calls_to(kFeSetMode).at(0).a0, 3);
    EXPECT_EQ(fakes_.count(au::kMusic2Stop), 1u);
    EXPECT_EQ(fakes_.count(au::kMusicStop), 1u);
    EXPECT_EQ(rd8(rdram_, kAttractStep), 1u);
    fakes_.clear_calls();
    logic(0, 0x1000);  // held
    logic(1, 0x8000);
    EXPECT_EQ(fakes_.count(kFeSetMode), 0u);
    // With the roll's state at 2 each controller's call leaves; the second repeats the first.
    wr8(rdram_, kRollState, 2);
    logic(0, 0);
    logic(1, 0);
    EXPECT_EQ(fakes_.count(kFeSetMode), 2u);
    EXPECT_EQ(fakes_.count(au::kMusicStop), 2u);
}

TEST_F(TextRollTest, UnendedLineListStopsWithAMessage) {
    // Every word of the list names a line, far past the list's room (the floats after the
    // list become tiny negative values too): high above the picture the walk never ends.
    wr8(rdram_, kStrings, 'x');
    wr8(rdram_, kStrings + 1, 0);
    wr32(rdram_, kRollStart, fb(1.0f));
    EXPECT_DEATH(
        {
            wr32(rdram_, kRecord + 4, 4000000);
            for (uint32_t k = 0; k < 0x10001; ++k) wr32(rdram_, kRollLines + 4 * k, kStrings);
            text_roll_draw(rdram_, testkit::ContextBuilder(rdram_, kStack).arg(0, kListWord).arg(1, kRecord));
        },
        "has no end within");
}

}  // namespace
