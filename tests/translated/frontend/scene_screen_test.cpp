// The fighter's fly-in scene: its clock and speed-up, the arrival sound, the grey level, the
// end of the scene, the frame's commands, the sprite and the captions.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/frontend/presentation.h"
#include "translated/frontend/results.h"
#include "translated/frontend/scene_sprites.h"
#include "translated/frontend/text.h"
#include "translated/mainloop/callees.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::frontend;
namespace callee = bmk::translated::mainloop::callee;

uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
uint32_t rd16(const uint8_t* rd, uint32_t a) { return dedara::lhu(rd, static_cast<int32_t>(a)); }
uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr16(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sh(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }
float bf(uint32_t v) { return std::bit_cast<float>(v); }
uint32_t fb(float f) { return std::bit_cast<uint32_t>(f); }

constexpr uint32_t kStack = 0x800F0000u;
constexpr uint32_t kListWord = 0x8004A318u;
constexpr uint32_t kRecord = 0x80320000u;  // the frame record handed to the draw routine
constexpr uint32_t kPool = 0x80310000u;
constexpr uint32_t kFirstCaption = 0x80293738u;
// K has a fraction: on frames 613 and 616 the event value (d + K) x 100 rounds up to a
// whole number in single precision, one more than the double form.
constexpr float kD0 = 10000.0f, kT1 = -100.0f, kK = 500.006f, kT2 = -600.0f;

struct Glyphs {
    uint32_t text;
    float x, y, z;
    uint32_t mode;
    float scale, angle;
};

class FlyInSceneTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        wr32(rdram_, kFeFrameState, 0);
        wr32(rdram_, kFeMatrixPool, kPool);
        wr32(rdram_, kSceneStartDistance, fb(kD0));
        wr32(rdram_, kSceneEventThreshold, fb(kT1));
        wr32(rdram_, kSceneEventOffset, fb(kK));
        wr32(rdram_, kSceneEndThreshold, fb(kT2));
        wr32(rdram_, kSceneCaption, kFirstCaption);
        wr16(rdram_, kSceneSound, 380);
        wr8(rdram_, kSceneSpeed, 1);
        wr8(rdram_, kFeWinnerSide, 1);
        wr32(rdram_, kFeModeAfterScene, 5);
        wr32(rdram_, kSoundBankPtr, 0x80123450u);
        wr32(rdram_, kSceneSoundRef, 0x80456780u);
        for (uint32_t a : {kSoundPlay, callee::kSoundEventPost, kSoundsStopMask3, kFeSetMode, kCameraMatricesBuild,
                           kMtxTranslate}) {
            fakes_.add(a);
        }
        fakes_.add(kFeSpriteDraw, [this](uint8_t* rd, DedaraContext* ctx) {
            const uint32_t sp = static_cast<uint32_t>(ctx->sp);
            sprite_ = {rd32(rd, sp + 16), rd32(rd, sp + 20), rd32(rd, sp + 24)};
        });
        fakes_.add(callee::kPointProject, [](uint8_t* rd, DedaraContext* ctx) {
            wr32(rd, static_cast<uint32_t>(ctx->a3), 64);
        });
        fakes_.add(callee::kDepthScale, [](uint8_t* rd, DedaraContext* ctx) {
            // Both results are stored as words: their addresses are word-aligned, apart, and
            // in the caller's own frame above the outgoing argument words.
            const uint32_t sp = static_cast<uint32_t>(ctx->sp), x = static_cast<uint32_t>(ctx->a3), y = rd32(rd, sp + 16);
            for (uint32_t a : {x, y}) {
                EXPECT_EQ(a % 4, 0u) << std::hex << a;
                EXPECT_GE(a, sp + 0x24);
                EXPECT_LT(a, sp + 0x58);
            }
            EXPECT_NE(x, y);
            wr32(rd, y, static_cast<uint32_t>(-800));
        });
        fakes_.add(kFeGlyphDraw3d, [this](uint8_t* rd, DedaraContext* ctx) {
            const uint32_t sp = static_cast<uint32_t>(ctx->sp);
            glyphs_.push_back({static_cast<uint32_t>(ctx->a2), bf(static_cast<uint32_t>(ctx->a3)), bf(rd32(rd, sp + 16)),
                               bf(rd32(rd, sp + 20)), rd32(rd, sp + 24), bf(rd32(rd, sp + 28)), bf(rd32(rd, sp + 32))});
            ctx->v0 = 5;
        });
    }
    // One frame at `counter`: the draw routine, then the logic of both controllers.
    void frame(uint32_t counter, uint32_t pad0 = 0, uint32_t pad1 = 0) {
        draw(counter);
        logic(0, pad0);
        logic(1, pad1);
    }
    void draw(uint32_t counter) {
        glyphs_.clear();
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
        fe_scene_draw(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before) << "the return address";
    }
    void logic(uint32_t pad, uint32_t buttons) {
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, pad).arg(2, 0x12345678u).arg(3, buttons);
        fe_scene_logic(rdram_, b);
        EXPECT_EQ(rd32(rdram_, kFePadPrevious + 8 * pad), 0x12345678u);
        EXPECT_EQ(rd32(rdram_, kFePadPrevious + 8 * pad + 4), buttons);
    }
    // The scene distance of the last frame: the flip angle is 360 - d, truncated.
    float distance_of(uint32_t t) const { return static_cast<float>(t) / 120.0f * -2000.0f + kD0; }
    float angle() const { return glyphs_.at(0).angle; }
    float camera_z() const { return bf(static_cast<uint32_t>(fakes_.calls_to(kMtxTranslate).at(0).a3)); }
    std::vector<std::pair<uint32_t, uint32_t>> emitted() const {
        std::vector<std::pair<uint32_t, uint32_t>> v;
        for (uint32_t a = kDisplayListArea; a < rd32(rdram_, kListWord); a += 8) v.push_back({rd32(rdram_, a), rd32(rdram_, a + 4)});
        return v;
    }
    testkit::Fakes fakes_;
    std::vector<Glyphs> glyphs_;
    std::vector<uint32_t> sprite_;  // the sprite's size, flags and grey words
};

// The flip angle and the event value, both in single precision.
float flip(float d) {
    const float a = 360.0f - d;
    return static_cast<float>(static_cast<int32_t>(a));
}
int32_t event_value(float d) {
    const float v = (d + kK) * 100.0f;
    return static_cast<int32_t>(v);
}

// A starting distance just above 0: 360 - d is 360 in single precision (359 in double).
TEST_F(FlyInSceneTest, FlipAngleIsSinglePrecision) {
    wr32(rdram_, kSceneStartDistance, fb(1e-6f));
    draw(500);
    EXPECT_EQ(angle(), 360.0f);
}

TEST_F(FlyInSceneTest, FirstFrameStartsAtTheStartingDistance) {
    draw(500);
    EXPECT_EQ(rd32(rdram_, kSceneStartFrame), 500u);
    EXPECT_EQ(camera_z(), -kD0);
    ASSERT_EQ(glyphs_.size(), 2u);  // no third caption
    EXPECT_EQ(glyphs_[0].text, kFirstCaption);
    EXPECT_EQ(glyphs_[0].x, -240.0f - kD0);
    EXPECT_EQ(glyphs_[0].y, 30.0f);
    EXPECT_EQ(glyphs_[0].z, -300.0f);
    EXPECT_EQ(glyphs_[0].mode, 1u);
    EXPECT_EQ(glyphs_[0].scale, 1.0f);
    EXPECT_EQ(glyphs_[0].angle, flip(kD0));
    EXPECT_EQ(glyphs_[1].text, kSceneSecondCaption);
    EXPECT_EQ(glyphs_[1].x, -230.0f + kD0);
    EXPECT_EQ(glyphs_[1].y, -40.0f);
    EXPECT_EQ(rd32(rdram_, kFeMatrixCount), 1u + 5 + 5);
    // The point projected and the sprite placed at the camera's distance.
    const auto project = fakes_.calls_to(callee::kPointProject).at(0);
    auto regs = project.regs;
    EXPECT_EQ(dedara::fpr_s(&regs, 12), 0.0f);
    EXPECT_EQ(bf(static_cast<uint32_t>(project.a2)), -kD0 - 346.0f);
    const auto sprite = fakes_.calls_to(kFeSpriteDraw).at(0);
    EXPECT_EQ(sprite.a1, 0);
    EXPECT_EQ(sprite.a2, 0x12C000);
    EXPECT_EQ(sprite.a3, -100);  // -800 >> 3
    EXPECT_EQ(sprite_, (std::vector<uint32_t>{(56u * 64) >> 5, 4u, 0u}));
    const uint32_t m = kPool;
    const std::vector<std::pair<uint32_t, uint32_t>> want = {
        {0x06000000u, 0x80291800u}, {0x01020040u, m},          {0xFB000000u, 0x000000FFu},
        {0x06000000u, 0x802AA510u}, {0xE7000000u, 0},           {0xBA001301u, 0x00080000u}};
    EXPECT_EQ(emitted(), want);
    // Character 8's sprite is smaller; the second frame counts from the latched start.
    wr8(rdram_, kFeFighterRowFlags, 1);
    draw(501);
    EXPECT_EQ(angle(), flip(distance_of(1)));
    EXPECT_EQ(sprite_.at(0), (48u * 64) >> 5);
}

TEST_F(FlyInSceneTest, OnlyTheShownSidesButtonsSpeedTheSceneUp) {
    struct Row {
        const char* what;
        uint32_t pad, buttons;
        bool faster;
    };
    for (const Row& r : {Row{"A on the shown side", 0, 0x8000, true}, Row{"C-left", 0, 0x0002, true},
                         Row{"A on the other side", 1, 0x8000, false}, Row{"D-pad", 0, 0x0F00, false},
                         Row{"Z, L and R", 0, 0x2030, false}}) {
        SCOPED_TRACE(r.what);
        wr32(rdram_, kSceneStartFrame, 0);
        wr8(rdram_, kSceneSpeed, 1);
        for (uint32_t t = 0; t < 60; ++t) frame(1000 + t);
        draw(1060);
        EXPECT_EQ(angle(), flip(distance_of(60)));
        logic(r.pad, r.buttons);
        draw(1061);
        EXPECT_EQ(angle(), flip(distance_of(r.faster ? 183 : 61)));
        draw(1062);
        EXPECT_EQ(angle(), flip(distance_of(r.faster ? 186 : 62)));
    }
}

TEST_F(FlyInSceneTest, ArrivalSoundGreyAndEnd) {
    for (uint32_t sound : {380u, 379u, 0u}) {
        SCOPED_TRACE(sound);
        wr32(rdram_, kSceneStartFrame, 0);
        wr16(rdram_, kSceneSound, sound);
        wr8(rdram_, kSceneGrey, 0);
        std::vector<uint32_t> greys, sound_frames;
        uint32_t ended = 0, events = 0;
        for (uint32_t t = 0; t < 700 && ended == 0; ++t) {
            draw(2000 + t);
            const float d = distance_of(t);
            greys.push_back(rd8(rdram_, kSceneGrey));
            const auto plays = fakes_.calls_to(kSoundPlay);
            if (!plays.empty()) {
                sound_frames.push_back(t);
                ASSERT_EQ(plays.size(), 2u);
                EXPECT_EQ(static_cast<uint32_t>(plays[0].a0), 0x80123450u);
                EXPECT_EQ(plays[0].a1, sound);
                EXPECT_EQ(static_cast<uint32_t>(plays[0].a2), 0x8004A130u);
                EXPECT_EQ(static_cast<uint32_t>(plays[1].a2), 0x8004A12Cu);
                EXPECT_LT(d, 1000.0f);
                EXPECT_GE(distance_of(t - 1), 1000.0f);
            }
            // The camera stops at 1000 while the captions keep moving until 0.
            EXPECT_EQ(camera_z(), d < 1000.0f ? -1000.0f : -d);
            EXPECT_EQ(glyphs_.at(1).x, -230.0f + (d < 0.0f ? 0.0f : d));
            const auto posts = fakes_.calls_to(callee::kSoundEventPost);
            EXPECT_EQ(posts.size(), d < kT1 ? 1u : 0u);
            if (!posts.empty()) {
                ++events;
                EXPECT_EQ(static_cast<uint32_t>(posts[0].a0), 0x80456780u);
                EXPECT_EQ(posts[0].a1, 8);
                EXPECT_EQ(posts[0].a2, event_value(d)) << t;
            }
            if (!fakes_.calls_to(kFeSetMode).empty()) ended = t;
        }
        EXPECT_EQ(sound_frames.size(), sound == 0 ? 0u : 1u);
        EXPECT_GT(events, 0u);
        // The grey level rises by 8 from the arrival and stops at 40.
        const auto first = std::find(greys.begin(), greys.end(), 8u);
        ASSERT_NE(first, greys.end());
        EXPECT_EQ(std::vector<uint32_t>(first, first + 6), (std::vector<uint32_t>{8, 16, 24, 32, 40, 40}));
        EXPECT_EQ(greys.back(), 40u);
        // The end: the sounds stop and the mode changes before the frame is drawn, which
        // still completes.
        ASSERT_GT(ended, 0u);
        EXPECT_LT(distance_of(ended), kT2);
        EXPECT_GE(distance_of(ended - 1), kT2);
        const auto calls = fakes_.calls();
        std::vector<uint32_t> order;
        for (const auto& c : calls) order.push_back(c.vram);
        const auto at = [&order](uint32_t a) { return std::find(order.begin(), order.end(), a) - order.begin(); };
        EXPECT_LT(at(kSoundsStopMask3), at(kFeSetMode));
        EXPECT_LT(at(kFeSetMode), at(kCameraMatricesBuild));
        EXPECT_EQ(fakes_.calls_to(kFeSetMode).at(0).a0, 5);
        EXPECT_EQ(glyphs_.size(), 2u);
        EXPECT_EQ(emitted().size(), 6u);
        const uint32_t grey = 40;
        EXPECT_EQ(emitted()[2].second, grey * 0x01010100u + 0xFFu);
        EXPECT_EQ(sprite_.at(2), grey);
    }
    // A level of 39 takes one more step and stays there.
    wr8(rdram_, kSceneGrey, 39);
    draw(2600);
    draw(2601);
    EXPECT_EQ(rd8(rdram_, kSceneGrey), 47u);

    // A speed byte of 0 holds the scene at its start but plays the arrival sound at once.
    wr32(rdram_, kSceneStartFrame, 0);
    wr16(rdram_, kSceneSound, 380);
    wr8(rdram_, kSceneSpeed, 0);
    fakes_.clear_calls();
    draw(3000);
    EXPECT_EQ(fakes_.calls_to(kSoundPlay).size(), 2u);
    EXPECT_EQ(rd16(rdram_, kSceneSound), 0u);
}

TEST_F(FlyInSceneTest, ThirdCaptionDropsFromAbove) {
    wr8(rdram_, kSceneThirdCaption, 1);
    draw(300);
    ASSERT_EQ(glyphs_.size(), 3u);
    EXPECT_EQ(glyphs_[2].text, kSceneThirdCaptionText);
    EXPECT_EQ(glyphs_[2].x, -230.0f);
    EXPECT_EQ(glyphs_[2].y, kD0 + 200.0f);
    EXPECT_EQ(glyphs_[2].mode, 0u);
    EXPECT_EQ(rd32(rdram_, kFeMatrixCount), 1u + 3 * 5);
}

}  // namespace
