// The presentation scenes' scripts frame by frame: scene 0's three stages, the ping-pong
// and looping frames with their sounds, the second sprite records, the flicker, the hold;
// and the START of the shown player in the screen's logic.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "testkit/testkit.h"
#include "translated/arenas/scene_ram.h"
#include "translated/audio/driver.h"
#include "translated/frontend/fighter_presentation.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/frontend/results.h"
#include "translated/frontend/scene_sprites.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::frontend;

uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
// The word is read as an integer and its bits taken as a float, so the exact comparisons below see
// the stored value without any conversion.
float rdf(const uint8_t* rd, uint32_t a) { return std::bit_cast<float>(rd32(rd, a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }
void wrf(uint8_t* rd, uint32_t a, float v) { wr32(rd, a, std::bit_cast<uint32_t>(v)); }
void wrd(uint8_t* rd, uint32_t a, double v) { dedara::sdc1(rd, static_cast<int32_t>(a), v); }
// Registers are 64 bits wide with sign-extended words; cutting to 32 bits lets addresses and times
// compare with unsigned constants.
uint32_t u(int64_t r) { return static_cast<uint32_t>(r); }

constexpr uint32_t kStack = 0x800F0000u;
constexpr uint32_t kFrameRecord = 0x802C9CF0u;
// Four doubles that the scripts read from memory. In the tests below the first ends scene 0's
// second stage, the second and third are the time offset and the centre of the arc, and the last
// scales the slide.
constexpr uint32_t kD1 = 0x802947F0u, kD2 = 0x802947F8u, kD3 = 0x80294800u, kD4 = 0x80294808u;
constexpr uint32_t kFlicker = 0x80292114u;
constexpr uint32_t kSoundRef = 0x8004A128u;

using Handler = void (*)(uint8_t*, DedaraContext*);

class FighterSceneEventsTest : public testkit::RdramTest {
protected:
    // The loader and both sound calls are replaced by recording fakes, so a script's effects can
    // be read as calls. The points and doubles are planted with values that the expected positions
    // are worked out from.
    void SetUp() override {
        RdramTest::SetUp();
        fakes_.add(kFeMapScreenData);
        fakes_.add(kSoundPlay);
        fakes_.add(audio_ram::kMusic2Play);
        wr32(rdram_, kSoundBankPtr, 0x80123450u);
        wrf(rdram_, kSceneSpritePoints, 100.0f);
        wrf(rdram_, kSceneSpritePoints + 4, 20.0f);
        wrf(rdram_, kSceneSpritePoints + 48, -60.0f);
        wrd(rdram_, kD1, 300.0);
        wrd(rdram_, kD2, 250.5);
        wrd(rdram_, kD3, 270.0);
        wrd(rdram_, kD4, 1.5);
    }
    // Calls a script for time n and returns its v0, the time the scene goes on with. That can
    // differ from n: scripts below mirror it, hold it or shift it.
    uint32_t run(Handler h, uint32_t n) {
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, kFrameRecord).arg(1, n);
        h(rdram_, b);
        EXPECT_EQ(u(b->sp), kStack);
        return u(b->v0);
    }
    // F is the sprite frame, S the step added to it and R the loaded sprite record. They are
    // single unsigned bytes, so a step of -1 reads as 255.
    uint32_t F() const { return rd8(rdram_, kPresentationSpriteFrame); }
    uint32_t S() const { return rd8(rdram_, kPresentationSpriteStep); }
    uint32_t R() const { return rd8(rdram_, kPresentationSpriteRecord); }
    void state(uint32_t f, uint32_t s, uint32_t r) {
        wr8(rdram_, kPresentationSpriteFrame, f);
        wr8(rdram_, kPresentationSpriteStep, s);
        wr8(rdram_, kPresentationSpriteRecord, r);
    }
    std::vector<int64_t> sounds() const {
        std::vector<int64_t> out;
        for (const auto& c : fakes_.calls_to(kSoundPlay)) {
            // The bank and the third argument are checked on each recorded call, which leaves the
            // sound number in a1 as the one value the tests compare.
            EXPECT_EQ(u(c.a0), 0x80123450u);
            EXPECT_EQ(u(c.a2), kSoundRef);
            out.push_back(c.a1);
        }
        return out;
    }
    std::vector<int64_t> loads() const {
        std::vector<int64_t> out;
        // The record number is the loader's fourth argument, so the result is the sequence of
        // records loaded, repeats included.
        for (const auto& c : fakes_.calls_to(kFeMapScreenData)) out.push_back(c.a3);
        return out;
    }
    testkit::Fakes fakes_;
};

TEST_F(FighterSceneEventsTest, SceneZeroForward) {
    // The frame swings between 1 and 21. 20 + 1 reaches 21 and turns the step to 255, which takes
    // it back to 20 on the next call; at the low end 2 - 1 reaches 1 and the step becomes 1 again.
    state(20, 1, 0);
    EXPECT_EQ(run(scene_event_801C779C, 239), 239u);
    EXPECT_EQ(F(), 21u);
    EXPECT_EQ(S(), 255u);
    EXPECT_EQ(rd8(rdram_, kPresentationSpriteFlags), 1u);
    EXPECT_EQ(run(scene_event_801C779C, 240), 240u);  // 240 still swings
    EXPECT_EQ(F(), 20u);
    state(2, 255, 0);
    run(scene_event_801C779C, 100);
    EXPECT_EQ(F(), 1u);
    EXPECT_EQ(S(), 1u);
    EXPECT_TRUE(loads().empty());
}

TEST_F(FighterSceneEventsTest, SceneZeroBackwardWithItsArc) {
    state(15, 1, 0);
    // Marker values for the point. They must survive while F is below 8, which shows that the arc
    // has not started yet.
    wrf(rdram_, kPresentationSpritePoint, -1.0f);
    wrf(rdram_, kPresentationSpritePoint + 4, -2.0f);
    // Frames 241-243: record 13 loaded once, F 2, 4, 6, the point unmoved; time mirrored.
    for (uint32_t n = 241; n <= 243; ++n) {
        // The time now runs backward: 241 returns 239 and 243 returns 237. F restarts from 0 with
        // the new record and moves by 2, so the old frame 15 has no effect.
        EXPECT_EQ(run(scene_event_801C779C, n), 480u - n);
        EXPECT_EQ(F(), 2 * (n - 240));
        EXPECT_EQ(S(), 2u);
        EXPECT_EQ(rdf(rdram_, kPresentationSpritePoint), -1.0f);
    }
    EXPECT_EQ(loads(), (std::vector<int64_t>{13}));
    EXPECT_EQ(R(), 13u);
    // F reaches 8 at 244: the point moves.
    EXPECT_EQ(run(scene_event_801C779C, 244), 236u);
    EXPECT_EQ(F(), 8u);
    EXPECT_EQ(rdf(rdram_, kPresentationSpritePoint), 100.0f - 4.0f * 3.0f);
    // The height is a parabola around time 270. At 244, v is -26 / 120, about -0.217, so y is
    // about 200 - 9.39 + 20 = 210.6. The comparison is exact, so the expression keeps its float
    // operations in this order.
    const float v = static_cast<float>(244.0 - 270.0) / 120.0f;
    EXPECT_EQ(rdf(rdram_, kPresentationSpritePoint + 4), ((-v * v) * 200.0f + 200.0f) + 20.0f);
    run(scene_event_801C779C, 245);
    EXPECT_EQ(F(), 10u);
    EXPECT_EQ(S(), 2u);  // below 12 the step stays
    // Reaching 12 changes the step to 3 for the frames after it; F itself still shows 12 here.
    run(scene_event_801C779C, 246);
    EXPECT_EQ(F(), 12u);
    EXPECT_EQ(S(), 3u);
    // With S = 3 the frames run 15, 18, ..., 33, then 36 goes back to 13; from 13 the cycle
    // 16, ..., 31 meets 34 itself, which goes back to 13 too.
    std::vector<uint32_t> seen;
    for (uint32_t n = 247; n < 262; ++n) {
        run(scene_event_801C779C, n);
        seen.push_back(F());
    }
    EXPECT_EQ(seen, (std::vector<uint32_t>{15, 18, 21, 24, 27, 30, 33, 13, 16, 19, 22, 25, 28, 31, 13}));
    EXPECT_EQ(S(), 3u);
    // The record is loaded on entering the stage and not again, however long the frame cycle runs.
    EXPECT_EQ(loads().size(), 1u);
    EXPECT_EQ(rdf(rdram_, kPresentationSpritePoint + 4), [] {
        // The last call was for time 261, so w is -9 / 120 = -0.075 and y is 200 - 1.125 + 20 =
        // 218.875.
        const float w = static_cast<float>(261.0 - 270.0) / 120.0f;
        return ((-w * w) * 200.0f + 200.0f) + 20.0f;
    }());
}

TEST_F(FighterSceneEventsTest, SceneZeroThirdStage) {
    // Recognisable numbers go into the two source tables, twelve words and then four, so that a
    // copy with a wrong order or length shows.
    for (uint32_t k = 0; k < 12; ++k) wrf(rdram_, 0x80291E50u + 4 * k, 1000.0f + k);
    for (uint32_t k = 0; k < 4; ++k) wrf(rdram_, 0x80291E80u + 4 * k, 2000.0f + k);
    state(5, 3, 13);
    wr8(rdram_, kPresentationSpriteFlags, 1);
    // 480 - 300 = 180. The stage changes on a time greater than the limit, not equal to it.
    EXPECT_EQ(run(scene_event_801C779C, 300), 180u);  // D1 itself is still the second stage
    EXPECT_EQ(run(scene_event_801C779C, 301), 50u);   // 301 - 250.5, toward zero
    // 255 in the flags marks the path as installed. While it is there, later frames neither copy
    // the tables again nor use the 250.5 offset.
    EXPECT_EQ(rd8(rdram_, kPresentationSpriteFlags), 255u);
    for (uint32_t k = 0; k < 12; ++k) EXPECT_EQ(rdf(rdram_, kPresentationPath + 4 * k), 1000.0f + k);
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(rdf(rdram_, kPresentationAngles + 4 * k), 2000.0f + k);
    // Clearing one copied word makes a second installation visible, as it would put 1000 back.
    wrf(rdram_, kPresentationPath, 0.0f);
    // Time 302 less the limit of 300 gives 2, where the first frame of the stage subtracted 250.5.
    EXPECT_EQ(run(scene_event_801C779C, 302), 2u);  // later frames take D1
    EXPECT_EQ(rdf(rdram_, kPresentationPath), 0.0f);  // the path is installed once
    EXPECT_EQ(rd8(rdram_, kPresentationSpriteFlags), 255u);
    // A time before the offset: -1.
    wr8(rdram_, kPresentationSpriteFlags, 1);
    wrd(rdram_, kD2, 400.0);
    EXPECT_EQ(run(scene_event_801C779C, 301), 0xFFFFFFFFu);
}

TEST_F(FighterSceneEventsTest, FlickerAndTheSecondPlayer) {
    state(9, 1, 0);
    EXPECT_EQ(run(scene_event_801C7A50, 10), 10u);
    EXPECT_EQ(F(), 10u);
    EXPECT_EQ(rdf(rdram_, scene_ram::kSceneScale), 40.0f);
    run(scene_event_801C7A50, 11);  // F 11: down, and the second player starts once
    EXPECT_EQ(S(), 255u);
    EXPECT_EQ(rd8(rdram_, kPresentationMusicFlag), 1u);
    // F is put back so that it reaches 11 a second time. With the music flag already 1, the count
    // of calls to the second player stays at one.
    state(10, 1, 0);
    run(scene_event_801C7A50, 12);
    EXPECT_EQ(fakes_.count(audio_ram::kMusic2Play), 1u);
    // From 240: record 132, then the flicker word from 2224 plays sound 26 once.
    wr32(rdram_, kFlicker, 2224);
    std::vector<uint32_t> frames;
    for (uint32_t n = 240; n < 250; ++n) {
        run(scene_event_801C7A50, n);
        frames.push_back(F());
    }
    EXPECT_EQ(loads(), (std::vector<int64_t>{132}));
    EXPECT_EQ(sounds(), (std::vector<int64_t>{26}));
    // 2224, 2352, 2480, 1792 (2608 wrapped), 1920, ..., 2560, 1792
    EXPECT_EQ(frames, (std::vector<uint32_t>{8, 9, 9, 7, 7, 8, 8, 9, 9, 10}));
    // From 360 on it stops at the first 2304.
    wr32(rdram_, kFlicker, 2176);
    for (uint32_t n = 360; n < 365; ++n) run(scene_event_801C7A50, n);
    EXPECT_EQ(rd32(rdram_, kFlicker), 2304u);
    EXPECT_EQ(F(), 9u);
    // A start on the 128 grid from 1792 never reaches 2352.
    fakes_.clear_calls();
    wr32(rdram_, kFlicker, 1792);
    // The values go 1792, 1920, ..., 2304, 2432, so they pass over 2352 and no sound is played,
    // even across several wraps.
    for (uint32_t n = 240; n < 260; ++n) run(scene_event_801C7A50, n);
    EXPECT_TRUE(sounds().empty());
}

TEST_F(FighterSceneEventsTest, CountdownToTwoFrames) {
    // 20 + 1 reaches the end of this script's cycle, so F starts over at 1 and the sound is played
    // in that same frame; the next call simply gives 2.
    state(20, 1, 0);
    run(scene_event_801C7B74, 100);  // 21: back to 1 with sound 220
    EXPECT_EQ(F(), 1u);
    run(scene_event_801C7B74, 101);
    EXPECT_EQ(F(), 2u);
    EXPECT_EQ(sounds(), (std::vector<int64_t>{220}));
    fakes_.clear_calls();
    std::vector<uint32_t> frames;
    // Twenty frames from the switch at 206: the new record begins at 40, counts down to 26 at time
    // 220, then alternates between 27 and 26. The record and sound 224 must each occur once in all
    // that time.
    for (uint32_t n = 206; n < 226; ++n) {
        EXPECT_EQ(run(scene_event_801C7B74, n), n);
        frames.push_back(F());
    }
    EXPECT_EQ(loads(), (std::vector<int64_t>{117}));
    EXPECT_EQ(sounds(), (std::vector<int64_t>{224}));
    EXPECT_EQ(frames, (std::vector<uint32_t>{40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 27, 26, 27,
                                             26, 27}));
}

TEST_F(FighterSceneEventsTest, SlideThenTimeHeld) {
    // The record is set to 1 rather than 0 because the later load of 133 depends on it, as the
    // case with record 0 further down shows.
    state(0, 1, 1);
    std::vector<int64_t> expected_sounds;
    for (uint32_t n = 200; n < 217; ++n) {
        EXPECT_EQ(run(scene_event_801C7D10, n), n);
        // The expected sounds follow from the frames seen, so a sound must fall exactly where F is
        // 1 or 8. The count of three checked afterwards keeps this from passing when neither frame
        // occurs.
        if (F() == 1 || F() == 8) expected_sounds.push_back(44);
        // The slide is linear in the time left until 240: at 200 it gives 1.5 * 40 - 60 = 0, at
        // 216 it gives 1.5 * 24 - 60 = -24. The sum is formed in double and rounded to float once.
        EXPECT_EQ(rdf(rdram_, kPresentationSpritePoint),
                  static_cast<float>(1.5 * static_cast<double>(240 - n) + static_cast<double>(-60.0f)));
    }
    EXPECT_EQ(sounds(), expected_sounds);
    EXPECT_EQ(expected_sounds.size(), 3u);  // F 1, 8, then 1 again after 16
    EXPECT_EQ(rd8(rdram_, kPresentationSpriteFlags), 1u);
    EXPECT_EQ(run(scene_event_801C7D10, 240), 240u);
    EXPECT_EQ(loads(), (std::vector<int64_t>{133}));
    EXPECT_EQ(F(), 2u);
    // From 240 on the returned time stays at 240, however far the real one has gone.
    EXPECT_EQ(run(scene_event_801C7D10, 900), 240u);
    // A scene that starts with record 0 never loads 133.
    fakes_.clear_calls();
    state(0, 1, 0);
    run(scene_event_801C7D10, 250);
    EXPECT_TRUE(loads().empty());
    // Up to 23, then held at 23.
    state(22, 1, 133);
    run(scene_event_801C7D10, 251);
    EXPECT_EQ(F(), 23u);
}

TEST_F(FighterSceneEventsTest, HoldOfTenFramesAndItsReturn) {
    state(5, 1, 0);
    // Before 120 the script just steps F by one. The load at 120 then puts F and S back to 0,
    // which is where the model below starts.
    EXPECT_EQ(run(scene_event_801C80D0, 119), 119u);
    EXPECT_EQ(F(), 6u);
    // A model of the hold step, from F 0 and S 0 after the load.
    uint32_t f = 0, s = 0;
    // F climbs by 2 to 12; from there S counts the frames. Frames 5 to 13 show 12 while S goes
    // from 1 to 9. At S 10 F moves on through 14 to 28, and 30 is cut to 29. S goes on counting
    // and wraps to 0 at frame 260, so 300 frames also cover a second hold.
    for (uint32_t frame = 0; frame < 300; ++frame) {
        run(scene_event_801C80D0, 120 + frame);
        f = (f + 2) & 0xFFu;
        if (f >= 12) {
            s = (s + 1) & 0xFFu;
            if (s < 10) {
                f = 12;
            } else if (f >= 29) {
                f = 29;
            }
        }
        // The model carries its state from frame to frame, so after one difference the rest would
        // fail as well; ASSERT stops at the first.
        ASSERT_EQ(F(), f) << frame;
        ASSERT_EQ(S(), s) << frame;
        if (frame < 5) {
            EXPECT_EQ(F(), 2 * (frame + 1));
        }
        if (frame >= 5 && frame < 14) {
            EXPECT_EQ(F(), 12u);
        }
        if (frame >= 14 && frame < 22) {
            EXPECT_EQ(F(), 14u + 2 * (frame - 14));
        }
    }
    // The record and the sound occur once in the 300 frames, although F returns to 12 after the
    // wrap.
    EXPECT_EQ(loads(), (std::vector<int64_t>{160}));
    EXPECT_EQ(sounds(), (std::vector<int64_t>{139}));
    // The counter wraps from 255 to 0: twelve again for ten frames.
    state(29, 255, 160);
    for (uint32_t k = 0; k < 10; ++k) {
        run(scene_event_801C80D0, 500);
        EXPECT_EQ(F(), 12u);
        EXPECT_EQ(S(), k);
    }
    run(scene_event_801C80D0, 500);
    EXPECT_EQ(F(), 14u);
}

TEST_F(FighterSceneEventsTest, TheSmallerScripts) {
    // This script's cycle is short: after 7 comes 1.
    state(7, 1, 0);
    run(scene_event_801C7E3C, 5);
    EXPECT_EQ(F(), 1u);
    wr8(rdram_, kPresentationSpriteFlags, 1);
    EXPECT_EQ(run(scene_event_801C7FEC, 77), 77u);
    EXPECT_EQ(rd8(rdram_, kPresentationSpriteFlags), 255u);
    // Grey 64 every frame; after 211 record 131, up by 2 to 41, sound 194 at 24.
    state(20, 1, 0);
    run(scene_event_801C7C48, 210);
    EXPECT_EQ(F(), 2u);
    EXPECT_EQ(rd8(rdram_, kPresentationGrey), 64u);
    state(20, 1, 0);
    run(scene_event_801C7C48, 211);
    EXPECT_EQ(loads(), (std::vector<int64_t>{131}));
    EXPECT_EQ(F(), 2u);
    // 22 + 2 reaches 24, the frame with the sound. In the next case 40 + 2 would be 42 and is cut
    // to 41.
    state(22, 1, 131);
    run(scene_event_801C7C48, 212);
    state(40, 1, 131);
    run(scene_event_801C7C48, 213);
    EXPECT_EQ(F(), 41u);
    EXPECT_EQ(sounds(), (std::vector<int64_t>{194}));
    // Camera word 1 every frame; up by 1 to 21, wrapping to 2, until 240; from 241 record 130
    // with sound 237.
    fakes_.clear_calls();
    state(20, 1, 0);
    run(scene_event_801C7E54, 240);
    EXPECT_EQ(F(), 2u);
    EXPECT_TRUE(loads().empty());
    // From 241 the new record's first frame also plays its sound, so one call accounts for both
    // lists below.
    state(0, 1, 0);
    run(scene_event_801C7E54, 241);
    EXPECT_EQ(rd32(rdram_, kCameraMoveTimer), 1u);
    EXPECT_EQ(loads(), (std::vector<int64_t>{130}));
    EXPECT_EQ(sounds(), (std::vector<int64_t>{237}));
    state(42, 1, 130);
    run(scene_event_801C7E54, 242);
    EXPECT_EQ(F(), 43u);
    // Sound 240 on each wrap to 2; after 211 record 132, sound 248 at 16, held at 39.
    fakes_.clear_calls();
    state(20, 1, 0);
    run(scene_event_801C7F0C, 100);
    EXPECT_EQ(F(), 2u);
    // 14 + 2 reaches 16 and plays 248; a frame already at 39 stays there and plays nothing.
    state(14, 1, 132);
    run(scene_event_801C7F0C, 300);
    state(39, 1, 132);
    run(scene_event_801C7F0C, 301);
    EXPECT_EQ(F(), 39u);
    EXPECT_EQ(sounds(), (std::vector<int64_t>{240, 248}));
    // The same script a frame at a time: the time, the frame before and after, the sprite
    // record loaded (its frame starts at 0) and the sound played, if any.
    struct Step {
        // One call of the script. A load or sound of 0 stands for none, which is why the expected
        // lists are empty then.
        uint32_t time, f, r, f_after, load, sound;
    };
    // The rows cover the edges. At 211 frame 20 also ends as 2, but through the load and without
    // the wrap's sound 240. From 13 the frame goes 15, 17 and so steps over 16 in silence. Both 37
    // and 38 end at 39, the second by the cut.
    for (const Step& c : {Step{210, 19, 0, 20, 0, 0}, Step{210, 20, 0, 2, 0, 240}, Step{211, 20, 0, 2, 132, 0},
                          Step{211, 14, 132, 16, 0, 248}, Step{400, 13, 132, 15, 0, 0},
                          Step{400, 15, 132, 17, 0, 0}, Step{400, 37, 132, 39, 0, 0},
                          Step{400, 38, 132, 39, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << "time " << c.time << " frame " << c.f);
        fakes_.clear_calls();
        state(c.f, 1, c.r);
        // The flags start at a value other than 1, so the 1 checked below must have been written
        // by this call.
        wr8(rdram_, kPresentationSpriteFlags, 255);
        EXPECT_EQ(run(scene_event_801C7F0C, c.time), c.time);
        EXPECT_EQ(F(), c.f_after);
        EXPECT_EQ(S(), 1u);
        EXPECT_EQ(rd8(rdram_, kPresentationSpriteFlags), 1u);
        EXPECT_EQ(loads(), c.load ? std::vector<int64_t>{c.load} : std::vector<int64_t>{});
        EXPECT_EQ(sounds(), c.sound ? std::vector<int64_t>{c.sound} : std::vector<int64_t>{});
    }
    // Scale 390 before 240; afterwards record 171, sound 259 at 28, 71 held, time 240.
    fakes_.clear_calls();
    state(3, 1, 0);
    // 75 is a mark; the script has to replace it with 390.
    wrf(rdram_, scene_ram::kSceneScale, 75.0f);
    EXPECT_EQ(run(scene_event_801C8004, 239), 239u);
    EXPECT_EQ(rdf(rdram_, scene_ram::kSceneScale), 390.0f);
    EXPECT_EQ(run(scene_event_801C8004, 240), 240u);
    // 26 + 2 reaches 28 and plays sound 259. The time passed in is 700, but the script still
    // answers 240.
    state(26, 1, 171);
    EXPECT_EQ(run(scene_event_801C8004, 700), 240u);
    // 70 + 2 would be 72 and is cut to 71, the last frame.
    state(70, 1, 171);
    run(scene_event_801C8004, 701);
    EXPECT_EQ(F(), 71u);
    EXPECT_EQ(loads(), (std::vector<int64_t>{171}));
    EXPECT_EQ(sounds(), (std::vector<int64_t>{259}));
}

// --- the screen's logic ------------------------------------------------------------------------

class FighterSceneLogicTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        // Winner side 2 makes controller 1 the shown player: sides count from 1, controllers from
        // 0. The three list pointers get distinct values, so the test can tell which list was
        // chosen.
        wr8(rdram_, kFeWinnerSide, 2);
        wr32(rdram_, kSceneCaptionList, 0x80310000u);
        wr32(rdram_, kPictureCaptionList, 0x80310100u);
        wr32(rdram_, kTextCaptionList, 0x80310200u);
    }
    // Gives the logic one pad reading. The 64-bit pad word has the buttons in its low half, with
    // 0x12 in the high half to show that both halves are stored. The store as the previous reading
    // must happen for either controller and any button, or a held button would look new on the
    // next frame.
    void press(uint32_t controller, uint32_t low, uint32_t previous_low) {
        wr32(rdram_, kFePadPrevious + 8 * controller + 4, previous_low);
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, controller).arg64(2, (uint64_t{0x12} << 32) | low).arg(4, 0x802C9CF0u);
        presentation_scene_logic(rdram_, b);
        EXPECT_EQ(u(b->sp), kStack);
        EXPECT_EQ(rd32(rdram_, kFePadPrevious + 8 * controller), 0x12u);
        EXPECT_EQ(rd32(rdram_, kFePadPrevious + 8 * controller + 4), low);
    }
};

TEST_F(FighterSceneLogicTest, OnlyANewStartOfTheShownPlayer) {
    // 7 leaves phases pending, so a press that wrongly counted would change the flags or set the
    // end request. 0x1000 is the START bit.
    wr8(rdram_, kPresentationFlags, 7);
    press(1, 0x1000, 0x1000);  // held from the frame before
    press(0, 0x1000, 0);       // the other player
    press(1, 0x0800, 0);       // another button
    EXPECT_EQ(rd8(rdram_, kPresentationFlags), 7u);
    EXPECT_EQ(rd8(rdram_, kPresentationEndRequest), 0u);
}

TEST_F(FighterSceneLogicTest, StartSkipsThePendingPhases) {
    wr8(rdram_, kPresentationFlags, 0x0F);
    wr32(rdram_, kCaptionListCurrent, 0);
    // The other button, 0x20, is held in both readings while START is new, so the decision rests
    // on the changed bit and not on the whole word. Of the flags 0x0F the two low bits are
    // cleared, which leaves 0x0C.
    press(1, 0x1000 | 0x20, 0x20);
    EXPECT_EQ(rd8(rdram_, kPresentationFlags), 0x0Cu);
    EXPECT_EQ(rd32(rdram_, kCaptionListCurrent), 0x80310200u);  // the caption text's list
    EXPECT_EQ(rd8(rdram_, kPresentationEndRequest), 1u);
    // In the caption-text phase a press ends it all, choosing no list.
    wr8(rdram_, kPresentationFlags, 4);
    wr8(rdram_, kPresentationEndRequest, 0);
    // A marker that is none of the three lists shows that the press in this phase leaves the
    // current list alone.
    wr32(rdram_, kCaptionListCurrent, 0x80999999u);
    press(1, 0x1000, 0);
    EXPECT_EQ(rd8(rdram_, kPresentationFlags), 0u);
    EXPECT_EQ(rd32(rdram_, kCaptionListCurrent), 0x80999999u);
    EXPECT_EQ(rd8(rdram_, kPresentationEndRequest), 1u);
}

}  // namespace
