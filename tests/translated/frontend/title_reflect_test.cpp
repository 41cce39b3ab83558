// The reflection-mapped title elements: the swing's darkening, turn sounds and flag
// hand-overs; the slides' approach, sounds and tune; the title element's image, flame start,
// flash and idle test. Matrix builders and drawers are fakes; the interpolation and the sine
// and cosine are the real routines.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "../math/math_test_util.h"
#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "translated/frontend/flame.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/frontend/images.h"
#include "translated/frontend/title.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::frontend;

// Drives four title elements frame by frame and compares their memory writes, display lists and
// recorded calls with values worked out in the tests. SetUp plants the constants the routines
// read, and element() performs one call at a given age. Arguments that lie on the stack are copied
// by two custom fakes into looks_ and image_words_, while register arguments come from fakes_.
// State bytes such as the sound counts and the flame switch live on between calls, so tests run
// ages in sequence or preset those bytes. clear_calls() does not empty looks_, which is cleared
// separately.
uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
int32_t rd32s(const uint8_t* rd, uint32_t a) { return dedara::lw(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }
void wrf(uint8_t* rd, uint32_t a, float v) { dedara::swc1(rd, static_cast<int32_t>(a), v); }
void wrd(uint8_t* rd, uint32_t a, double v) { dedara::sdc1(rd, static_cast<int32_t>(a), v); }
// Recovers a float from the integer register or raw word that carried its bits; a numeric
// conversion would give a different value.
float as_float(int64_t r) { return std::bit_cast<float>(static_cast<uint32_t>(r)); }

constexpr uint32_t kStack = 0x800F0000u;
constexpr uint32_t kListWord = 0x80100000u;
// The same 20-byte slots, here at index 7. Its word at +8 is the mask of flags it depends on, and
// +16 becomes 0xFFFFFFFF when it restarts.
constexpr uint32_t kSlot = 0x801D2964u + 20 * 7;
constexpr uint32_t kMatrices = 0x802CA000u;
constexpr uint32_t kSoundPlay = 0x8002F594u;
// A byte with two parts: the low seven bits are cleared early in a slide, and the top bit outlasts
// it.
constexpr uint32_t kSlideSound = 0x801D2F48u;

// A display-list command, comparable as a pair of words, so that expected lists can be written out
// in full.
struct Cmd {
    uint32_t w0, w1;
    bool operator==(const Cmd&) const = default;
};

// Holds the emulated memory, the fakes and the copied stack arguments for the reflection tests.
class ReflectElementsTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        for (uint32_t a : {kSoundPlay, kMtxRotate, kMtxTranslate, kMtxScale, kMtxLookat, kFeMusicChange,
                           kGeometryTableADraw, kGeometryTableBDraw, kFlameEffectStep}) {
            fakes_.add(a);
        }
        // This replaces the plain fake registered in the loop. The eye is in a2, a3 and sp + 0x10
        // and the target in the next three stack words, so most of it must be read while the
        // call's frame is live.
        fakes_.add(kMtxLookat, [this](uint8_t* rdram, DedaraContext* ctx) {
            const uint32_t sp = static_cast<uint32_t>(ctx->sp);
            const auto f = [&](uint32_t off) { return std::bit_cast<float>(rd32(rdram, sp + off)); };
            looks_.push_back({static_cast<uint32_t>(ctx->a1), {as_float(ctx->a2), as_float(ctx->a3), f(0x10)},
                              {f(0x14), f(0x18), f(0x1C)}});
        });
        // The first four arguments are in registers and the other eleven on the stack from sp +
        // 0x10. Clearing first means image_words_ describes the latest draw only.
        fakes_.add(kTexrectImageDraw, [this](uint8_t* rdram, DedaraContext* ctx) {
            image_words_.clear();
            for (uint32_t k = 0; k < 11; ++k) image_words_.push_back(rd32(rdram, static_cast<uint32_t>(ctx->sp) + 0x10 + 4 * k));
        });
        mathtest::plant_game_constants(rdram_);
        wrd(rdram_, 0x80292808u, 0.0174532925);  // the swing's curve
        wrd(rdram_, 0x80292810u, 0.02);
        wrd(rdram_, 0x80292818u, 1.25);
        // Slide A passes 0.8 as its scale, subtracts 2.5 from its x and turns its wobble by 0.05 a
        // frame.
        wrf(rdram_, 0x80292820u, 0.8f);
        wrd(rdram_, 0x80292828u, 2.5);
        wrd(rdram_, 0x80292830u, 0.05);
        wrd(rdram_, 0x80292838u, 0.02);
        wrd(rdram_, 0x80292840u, 1.25);
        // The rate of slide B's wobble: at age 20 the phase is 20 * 0.04 = 0.8.
        wrd(rdram_, 0x80292848u, 0.04);
        wrf(rdram_, 0x80292850u, 0.7f);
        // This word reappears among the title image's stack arguments, and the 0.9 after it as the
        // scale of the title's model.
        wr32(rdram_, 0x80292854u, 0x01E0u);
        wrf(rdram_, 0x80292858u, 0.9f);
        wrd(rdram_, 0x80292860u, 0.03);
    }
    // Performs one frame: rewinds the list, sets the four arguments, calls fn and returns v0. It
    // also checks that the stack pointer, the caller's frame and the return address survive.
    uint32_t element(void (*fn)(uint8_t*, DedaraContext*), uint32_t age) {
        wr32(rdram_, kListWord, kDisplayListArea);
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, kListWord).arg(1, kSlot).arg(2, kMatrices).arg(3, age);
        // Junk below the stack pointer keeps a routine from passing by luck on zeroed locals.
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
    // The element advances the pointer in kListWord as it writes, so the distance from the area's
    // start is what this call emitted.
    std::vector<Cmd> list() const {
        std::vector<Cmd> out;
        for (uint32_t a = kDisplayListArea; a < rd32(rdram_, kListWord); a += 8) out.push_back({rd32(rdram_, a), rd32(rdram_, a + 4)});
        return out;
    }
    // The commands each reflecting element emits: one for the look-at record, one for its second
    // half 16 bytes in, and one for a shared list. Only the record's address differs between
    // elements.
    static std::vector<Cmd> reflection(uint32_t record) {
        return {{0x03840010u, record}, {0x03820010u, record + 16}, {0x06000000u, 0x801D2D80u}};
    }
    // One look-at call: the record it fills, where the eye is and what it faces.
    struct Look {
        uint32_t record;
        float eye[3], target[3];
    };
    testkit::Fakes fakes_;
    std::vector<uint32_t> image_words_;
    std::vector<Look> looks_;
};

TEST_F(ReflectElementsTest, SwingDarkensThenTurnsWithTwoSoundsAndHandsOverFlags) {
    EXPECT_EQ(element(fe_reflect_swing_element, 119), 1u);
    std::vector<Cmd> want = reflection(0x802C84B0u);
    want.push_back({0xFB000000u, 0x040404FFu});
    want.push_back({0xFA000000u, 0x000000FFu});
    EXPECT_EQ(list(), want);
    const auto look = fakes_.calls_to(kMtxLookat).at(0);
    EXPECT_EQ(static_cast<uint32_t>(look.a1), 0x802C84B0u);
    EXPECT_EQ(element(fe_reflect_swing_element, 120), 2u);
    EXPECT_EQ(list()[3].w1, 0xFFFFFFFFu);
    EXPECT_EQ(as_float(fakes_.calls_to(kMtxRotate).at(0).a1), 0.0f);
    EXPECT_EQ(static_cast<uint32_t>(fakes_.calls_to(kMtxRotate).at(0).a0), kMatrices + 64);

    wr32(rdram_, kFeStateFlags, 4);
    // The slot depends on flag 4, so clearing that flag at age 270 must restart it.
    wr32(rdram_, kSlot + 8, 4);
    std::vector<uint32_t> sound_ages;
    for (uint32_t age = 121; age <= 320; ++age) {
        // Calls pile up over the loop, so a sound is noticed by the count changing across one
        // frame.
        const std::size_t before = fakes_.count(kSoundPlay);
        element(fe_reflect_swing_element, age);
        if (fakes_.count(kSoundPlay) != before) sound_ages.push_back(age);
        const uint32_t flags = rd32(rdram_, kFeStateFlags);
        // Each hand-over is checked on the frame before and the frame itself, which pins it to one
        // age: flag 8 is raised at 261 and flag 4 dropped at 270.
        if (age == 260) {
            EXPECT_EQ(flags & 8u, 0u);
        }
        if (age == 261) {
            EXPECT_EQ(flags & 8u, 8u);
            EXPECT_EQ(rd32s(rdram_, kFeDrawInterval), 3);
        }
        if (age == 269) {
            EXPECT_EQ(flags & 4u, 4u);
        }
        if (age == 270) {
            EXPECT_EQ(flags & 4u, 0u);
            EXPECT_EQ(rd32(rdram_, kSlot + 16), 0xFFFFFFFFu);
        }
        // Planted after the call for age 308, so ages 309 to 320 are the ones that must leave both
        // words alone. The interval 7 differs from the 3 written at age 261, so a repeat of that
        // step would show.
        if (age == 308) {
            wr32(rdram_, kFeStateFlags, 4);
            wr32(rdram_, kFeDrawInterval, 7);
        }
    }
    EXPECT_EQ(sound_ages, (std::vector<uint32_t>{209, 265}));
    const auto sounds = fakes_.calls_to(kSoundPlay);
    EXPECT_EQ(sounds[0].a1, 348);
    EXPECT_EQ(static_cast<uint32_t>(sounds[0].a2), 0x8004A128u);
    EXPECT_EQ(static_cast<uint32_t>(sounds[1].a2), 0x8004A12Cu);
    EXPECT_EQ(rd32s(rdram_, 0x802C84D0u), 2);
    // Past 307 the steps run negative: no flag changes.
    EXPECT_EQ(rd32(rdram_, kFeStateFlags), 4u);
    EXPECT_EQ(rd32s(rdram_, kFeDrawInterval), 7);
    // The darkening resets the sound count.
    element(fe_reflect_swing_element, 5);
    EXPECT_EQ(rd32s(rdram_, 0x802C84D0u), 0);
    // The swing's place at age 200 (s = 70): x = 100 - 100 cos(curve x lerp(110, 0, 70, 150)),
    // z = 3x, y from its own word; the reflection looks at (x, 0, 100).
    wrf(rdram_, 0x801D2E40u, 7.0f);
    fakes_.clear_calls();
    // The copied look-at calls are a separate vector, and without this the 200 or so frames above
    // would still be in it.
    looks_.clear();
    element(fe_reflect_swing_element, 200);
    // Here the angle is 110 - 110 * 70 / 150, about 58.67 degrees. Its cosine is about 0.52, so x
    // is about 48 and z about 144.
    const double swing_x = 100.0 - 100.0 * std::cos(0.0174532925 * (110.0 - 110.0 * 70.0 / 150.0));
    const auto place = fakes_.calls_to(kMtxTranslate).at(0);
    EXPECT_EQ(static_cast<uint32_t>(place.a0), kMatrices);
    EXPECT_NEAR(as_float(place.a1), swing_x, 0.01);
    EXPECT_EQ(as_float(place.a2), 7.0f);
    // The tolerance is three times that of x because z is three times x, and the error grows with
    // it.
    EXPECT_NEAR(as_float(place.a3), 3.0 * swing_x, 0.03);
    ASSERT_EQ(looks_.size(), 1u);
    EXPECT_NEAR(looks_[0].target[0], swing_x, 0.01);
    EXPECT_EQ(looks_[0].target[1], 0.0f);
    EXPECT_EQ(looks_[0].target[2], 100.0f);
    EXPECT_EQ(looks_[0].eye[2], 0.0f);
}

TEST_F(ReflectElementsTest, SlideAPlaysItsSoundsAndTuneOnceAndTheLastOnlyOnTheFirstRun) {
    std::vector<std::pair<uint32_t, int64_t>> sounds;
    // Plays ages 0 to 70 in order and collects each sound with its age. The fakes are cleared
    // every frame, so a call found in them belongs to the current age.
    const auto run = [&] {
        sounds.clear();
        for (uint32_t age = 0; age <= 70; ++age) {
            fakes_.clear_calls();
            EXPECT_EQ(element(fe_reflect_slide_a_element, age), 2u);
            for (const auto& c : fakes_.calls_to(kSoundPlay)) sounds.push_back({age, c.a1});
            if (age == 8) {
                EXPECT_EQ(rd8(rdram_, kSlideSound) & 0x7Fu, 0u);
            }
            if (age == 40) {
                EXPECT_EQ(fakes_.calls_to(kFeMusicChange).size(), 1u);
                EXPECT_EQ(fakes_.calls_to(kFeMusicChange).at(0).a0, 40);
                // At age 40 the distance is 0, not the eased value, so x is 50 - 2.5 - 8 = 39.5.
                EXPECT_EQ(as_float(fakes_.calls_to(kMtxTranslate).at(0).a1), static_cast<float>((50.0 - 2.5) - 8.0));
            }
            const auto table = fakes_.calls_to(kGeometryTableBDraw).at(0);
            EXPECT_EQ(static_cast<uint32_t>(table.a0), kListWord);
            // The table index advances every second frame: ages 8 and 9 both give 4.
            EXPECT_EQ(table.a1, (age >> 1) % 360);
        }
    };
    // All low bits are set and the top bit is clear: the count must be wiped by age 8, and the
    // slide must still count as its first run.
    wr8(rdram_, kSlideSound, 0x7F);
    run();
    EXPECT_EQ(sounds, (std::vector<std::pair<uint32_t, int64_t>>{{9, 309}, {40, 11}, {58, 430}}));
    // The top bit is now set with a count of 2. The second run starts from this byte and lacks the
    // sound 430 at age 58.
    EXPECT_EQ(rd8(rdram_, kSlideSound), 0x82u);
    run();
    EXPECT_EQ(sounds, (std::vector<std::pair<uint32_t, int64_t>>{{9, 309}, {40, 11}}));
    // The eased last 60: d = 120 - 60 cos(0.75 x 0.02 x d) / 1.25 - 35, x = ((-d + 50) - 2.5) - 8;
    // before it the plain lerp less 35.
    for (const uint32_t age : {20u, 33u, 35u, 39u}) {
        SCOPED_TRACE(age);
        fakes_.clear_calls();
        element(fe_reflect_slide_a_element, age);
        // Age 20 gives d = 150, above 60, so x is -(150 - 35) + 39.5 = -75.5. Age 33 gives 52.5,
        // which the curve turns into about 86.1, so x is about -11.6.
        double d = 300.0 - 300.0 * age / 40.0;
        if (d <= 60.0) d = 120.0 - 60.0 * std::cos(0.75 * (0.02 * d)) / 1.25;
        d -= 35.0;
        EXPECT_NEAR(as_float(fakes_.calls_to(kMtxTranslate).at(0).a1), ((-d + 50.0) - 2.5) - 8.0, 0.01);
    }
    // The scale, the look-at record and the reflection commands.
    const auto scale = fakes_.calls_to(kMtxScale).at(0);
    EXPECT_EQ(static_cast<uint32_t>(scale.a0), kMatrices);
    EXPECT_EQ(as_float(scale.a1), 0.8f);
    EXPECT_EQ(static_cast<uint32_t>(fakes_.calls_to(kMtxLookat).at(0).a1), 0x802C84E0u);
    EXPECT_EQ(list(), reflection(0x802C84E0u));
}

TEST_F(ReflectElementsTest, SlideBSwitchesTheFlameOffOnlyOnTheFarApproach) {
    for (uint32_t age = 0; age <= 45; ++age) {
        SCOPED_TRACE(age);
        // Both words are planted anew for every age, so a value that differs afterwards was
        // written by this frame. From age 32 on they must come through unchanged.
        wr8(rdram_, kFeFlameOn, 1);
        wr32(rdram_, kFeFrameState + kStateClearHeight, 480);
        fakes_.clear_calls();
        EXPECT_EQ(element(fe_reflect_slide_b_element, age), 2u);
        EXPECT_EQ(rd8(rdram_, kFeFlameOn), age <= 31 ? 0u : 1u);
        EXPECT_EQ(rd32(rdram_, kFeFrameState + kStateClearHeight), age <= 31 ? 640u : 480u);
        EXPECT_EQ(fakes_.count(kSoundPlay), 0u);
        EXPECT_EQ(list(), reflection(0x802C8500u));
        if (age == 40) {
            EXPECT_EQ(as_float(fakes_.calls_to(kMtxTranslate).at(0).a1), 67.0f);
        }
        EXPECT_EQ(as_float(fakes_.calls_to(kMtxTranslate).at(0).a2), 28.0f);
    }
    // Its wobble takes both angles at phi / 2: eye (60 sin, 60 cos, 220) toward (6, 0, 0).
    looks_.clear();
    element(fe_reflect_slide_b_element, 20);
    ASSERT_EQ(looks_.size(), 1u);
    EXPECT_EQ(looks_[0].record, 0x802C8500u);
    // The phase is 0.8 and its half 0.4, so the eye is at about (23.4, 55.3).
    EXPECT_NEAR(looks_[0].eye[0], 60.0 * std::sin(20 * 0.04 / 2), 0.01);
    EXPECT_NEAR(looks_[0].eye[1], 60.0 * std::cos(20 * 0.04 / 2), 0.01);
    EXPECT_EQ(looks_[0].eye[2], 220.0f);
    EXPECT_EQ((std::vector<float>{looks_[0].target[0], looks_[0].target[1], looks_[0].target[2]}),
              (std::vector<float>{6.0f, 0.0f, 0.0f}));
    // Slide A's wobble takes the sine at phi / 2 and the cosine at phi itself.
    looks_.clear();
    element(fe_reflect_slide_a_element, 20);
    ASSERT_EQ(looks_.size(), 1u);
    EXPECT_EQ(looks_[0].record, 0x802C84E0u);
    // The phase is 1.0: the sine takes 0.5 and the cosine 1.0, so the eye is at about (28.8,
    // 32.4). Halving both would put y near 52.7.
    EXPECT_NEAR(looks_[0].eye[0], 60.0 * std::sin(20 * 0.05 / 2), 0.01);
    EXPECT_NEAR(looks_[0].eye[1], 60.0 * std::cos(20 * 0.05), 0.01);
    EXPECT_EQ(looks_[0].eye[2], 220.0f);
    EXPECT_EQ((std::vector<float>{looks_[0].target[0], looks_[0].target[1], looks_[0].target[2]}),
              (std::vector<float>{6.0f, 0.0f, 0.0f}));
}

TEST_F(ReflectElementsTest, TitleCollapsesItsModelThenFadesTheImageIn) {
    // The flame byte at 1 keeps the flame's start out of this test, and red at 1 keeps the flash
    // out.
    wr8(rdram_, kFeFlameOn, 1);
    wr32(rdram_, kFeFillRed, 1);
    EXPECT_EQ(element(fe_reflect_title_element, 39), 3u);
    const auto scales = fakes_.calls_to(kMtxScale);
    ASSERT_EQ(scales.size(), 2u);
    EXPECT_EQ(static_cast<uint32_t>(scales[0].a0), kMatrices + 128);
    // By age 39 the model in the third matrix has shrunk to scale 0; the other scale is the
    // planted 0.9.
    EXPECT_EQ(as_float(scales[0].a1), 0.0f);
    EXPECT_EQ(as_float(scales[1].a1), 0.9f);
    EXPECT_EQ(fakes_.count(kTexrectImageDraw), 0u);
    EXPECT_EQ(list(), reflection(0x802C8520u));
    EXPECT_EQ(fakes_.calls_to(kGeometryTableADraw).at(0).a1, 19);
    const auto moved = fakes_.calls_to(kMtxTranslate);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(static_cast<uint32_t>(moved[0].a0), kMatrices + 64);
    EXPECT_EQ((std::vector<float>{as_float(moved[0].a1), as_float(moved[0].a2), as_float(moved[0].a3)}),
              (std::vector<float>{4.0f, -90.0f, 50.0f}));

    fakes_.clear_calls();
    EXPECT_EQ(element(fe_reflect_title_element, 40), 2u);
    // The image's six commands come before the reflection's three, so from age 40 on index 4 is
    // the word with the image's alpha.
    std::vector<Cmd> want = {{0x06000000u, 0x801D2F50u}, {0xB900031Du, 0x00504240u}, {0xB9000002u, 1},
                             {0xFA000000u, 0},           {0xFB000000u, 40},           {0xBA001301u, 0x00080000u}};
    for (const Cmd& c : reflection(0x802C8520u)) want.push_back(c);
    EXPECT_EQ(list(), want);
    const auto image = fakes_.calls_to(kTexrectImageDraw).at(0);
    EXPECT_EQ(static_cast<uint32_t>(image.a1), 0x8008E910u);
    EXPECT_EQ(image.a2, 0);
    EXPECT_EQ(image.a3, 504);
    // 503 and 69 are one less than the sizes 504 and 70. The height 270 is passed as a float, so
    // its bits are compared.
    EXPECT_EQ(image_words_, (std::vector<uint32_t>{70, 504, 2, 0, 0, 503, 69, std::bit_cast<uint32_t>(270.0f), 0x1E0,
                                                   1024, 0}));
    // Alpha fits 40 plus 4 for each frame after age 40: age 93 gives 40 + 53 * 4 = 252. Age 94
    // would give 256 and is held at 255, and the mode in the second command changes on that frame.
    element(fe_reflect_title_element, 93);
    EXPECT_EQ(list()[1].w1, 0x00504240u);
    EXPECT_EQ(list()[4].w1, 252u);
    element(fe_reflect_title_element, 94);
    EXPECT_EQ(list()[1].w1, 0x0F0A4000u);
    EXPECT_EQ(list()[4].w1, 255u);
    // Its wobble takes both angles at phi / 2, as slide B's.
    looks_.clear();
    wrd(rdram_, 0x80292860u, 0.06);
    // With the rate now 0.06 the phase is 1.2 and its half 0.6, so the eye is at about (33.9,
    // 49.5).
    element(fe_reflect_title_element, 20);
    ASSERT_EQ(looks_.size(), 1u);
    EXPECT_EQ(looks_[0].record, 0x802C8520u);
    EXPECT_NEAR(looks_[0].eye[0], 60.0 * std::sin(20 * 0.06 / 2), 0.01);
    EXPECT_NEAR(looks_[0].eye[1], 60.0 * std::cos(20 * 0.06 / 2), 0.01);
    EXPECT_EQ(looks_[0].eye[2], 220.0f);
    EXPECT_EQ((std::vector<float>{looks_[0].target[0], looks_[0].target[1], looks_[0].target[2]}),
              (std::vector<float>{6.0f, 0.0f, 0.0f}));
}

TEST_F(ReflectElementsTest, FlameStartFlashAndIdleTest) {
    // The flame starts on the first frame with the flame byte 0, warmed up below age 40.
    wr32(rdram_, kFeFillRed, 1);
    element(fe_reflect_title_element, 10);
    EXPECT_EQ(rd8(rdram_, kFeFlameOn), 1u);
    EXPECT_EQ(rd32(rdram_, kFlameRight), 639u);
    EXPECT_EQ(rd8(rdram_, kFlameStepPeriod), 1u);
    EXPECT_EQ(rd8(rdram_, kFlameCooling), 1u);
    EXPECT_EQ(fakes_.count(kFlameEffectStep), 5u);
    wr8(rdram_, kFeFlameOn, 0);
    wr8(rdram_, kFlameCooling, 0);
    // A start at age 50 adds no warm-up steps, so the count stays at the five from age 10.
    element(fe_reflect_title_element, 50);
    EXPECT_EQ(fakes_.count(kFlameEffectStep), 5u);
    EXPECT_EQ(rd8(rdram_, kFlameCooling), 12u);  // the flash's level from age 36, R = 1: nothing more

    // The flash: R = 0 whitens, then 255 falls to 127 and becomes 1 with the flame back on.
    wr32(rdram_, kFeFillRed, 0);
    // Set to 1 so that the 0 expected after the whitening shows that the flash switched the flame
    // off.
    wr8(rdram_, kFeFlameOn, 1);
    element(fe_reflect_title_element, 36);
    EXPECT_EQ(rd32s(rdram_, kFeFillRed), 255);
    EXPECT_EQ(rd32s(rdram_, kFeFillBlue), 255);
    EXPECT_EQ(rd8(rdram_, kFeFlameOn), 0u);
    EXPECT_EQ(rd8(rdram_, kFlameCooling), 27u);
    fakes_.clear_calls();
    // Age 36 left this byte 0, which would start the flame again with its warm-up steps and spoil
    // the count of one below.
    wr8(rdram_, kFeFlameOn, 1);
    element(fe_reflect_title_element, 37);
    EXPECT_EQ(fakes_.count(kFlameEffectStep), 1u);
    EXPECT_EQ(rd32s(rdram_, kFeFillRed), 1);
    EXPECT_EQ(rd32s(rdram_, kFeFillGreen), 1);
    EXPECT_EQ(rd8(rdram_, kFeFlameOn), 1u);
    EXPECT_EQ(rd32s(rdram_, kFeDrawInterval), 1);
    element(fe_reflect_title_element, 35);  // before age 36 the flash does not run
    // The 12 is what age 37 left in place, since this frame does not touch it.
    EXPECT_EQ(rd8(rdram_, kFlameCooling), 12u);

    // Idle test from age 40: 1001 frames since the last activity.
    wr32(rdram_, kFeFrameCounter, 5000);
    wr32(rdram_, kFeLastInputFrame, 4000);
    // 255 marks the step as untouched: a gap of 5000 - 4000 = 1000 frames must leave it, and 5000
    // - 3999 = 1001 must set it to 0 and restart the slot.
    wr8(rdram_, kAttractStep, 255);
    wr32(rdram_, kSlot + 16, 4000);
    element(fe_reflect_title_element, 60);
    EXPECT_EQ(rd8(rdram_, kAttractStep), 255u);
    wr32(rdram_, kFeLastInputFrame, 3999);
    element(fe_reflect_title_element, 60);
    EXPECT_EQ(rd8(rdram_, kAttractStep), 0u);
    EXPECT_EQ(rd32(rdram_, kSlot + 16), 0xFFFFFFFFu);
}

}  // namespace
