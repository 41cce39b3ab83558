// The title sequence run by the element dispatcher frame after frame: model 0 spins and
// shatters, the flags hand over from 1 to 4 to 8, the reflection-mapped models, texts and
// wheel follow, the fighter row and the idle test move the attract cycle on; and a snapshot
// of game RAM taken mid-sequence gives the same later display lists when restored.
#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <memory>
#include <vector>

#include "testkit/front_end_data.h"
#include "../math/math_test_util.h"
#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "translated/frontend/elements.h"
#include "translated/frontend/flame.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/frontend/images.h"
#include "translated/frontend/results.h"
#include "translated/frontend/scene_sprites.h"
#include "translated/frontend/text.h"
#include "translated/frontend/title.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::frontend;
using testkit::FrontEndData;

// Drives fe_elements_run one frame at a time on an emulated RAM image and collects the
// display-list words that each frame appends. The fixture plants the constants and slots that the
// elements read and puts fakes in place of the drawing, sound and music calls. Both tests step
// through frame() with consecutive counters, because state left in RAM by one frame is the input
// of the next. One test logs when the flags and the attract step change; the other replays a
// stretch of frames after putting RAM back.
uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }
void wrf(uint8_t* rd, uint32_t a, float v) { dedara::swc1(rd, static_cast<int32_t>(a), v); }
void wrd(uint8_t* rd, uint32_t a, double v) { dedara::sdc1(rd, static_cast<int32_t>(a), v); }

constexpr uint32_t kStack = 0x800F0000u;
constexpr uint32_t kPointerWord = 0x800E0000u;
constexpr uint32_t kMatrixArea = 0x802C9DF0u;
constexpr uint32_t kRamBytes = 0x800000u;
// Index of kFeReflectTitleElement in the slots table of SetUp. frame() watches this slot's start
// frame, so reordering the table means changing this number too.
constexpr uint32_t kTitleSlot = 6;

class TitleRunTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        data_ = std::make_unique<FrontEndData>(rdram_);
        for (uint32_t a : {0x8002F594u, kFeMusicChange, kTexrectImageDraw, kFlameEffectStep, kFeElementMatrices,
                           kFeSpriteDraw}) {
            fakes_.add(a);
        }
        mathtest::plant_game_constants(rdram_);
        // The fake's result stands for the matrices one text takes up, so texts still count
        // towards the kFeMatrixCount limit checked below although nothing is drawn.
        fakes_.add(kFeDrawText, [](uint8_t*, DedaraContext* ctx) { ctx->v0 = 2; });
        const std::pair<uint32_t, float> floats[] = {
            {0x802927D8u, 0.0f},   {0x802927DCu, 140.0f}, {0x802927E0u, 300.0f}, {0x802927E4u, 200.0f},
            {0x802927E8u, 220.0f}, {0x802927ECu, 190.0f}, {0x802927F0u, 330.0f}, {0x80292820u, 0.8f},
            {0x80292850u, 0.7f},   {0x80292858u, 0.9f},   {0x80292868u, -30.0f}, {0x80292878u, -480.0f},
            {0x8029287Cu, -20.0f}, {0x80292880u, 0.25f},  {0x80292898u, 0.5f},   {0x8029289Cu, -40.0f},
            {0x80293710u, 160.0f}, {0x80293720u, 1.0f}};
        for (const auto& [a, v] : floats) wrf(rdram_, a, v);
        // 0.0174532925 is pi / 180, the factor from degrees to radians.
        const std::pair<uint32_t, double> doubles[] = {
            {0x802927F4u, 1.0},  {0x802927FCu, 0.5},  {0x80292808u, 0.0174532925}, {0x80292810u, 0.02},
            {0x80292818u, 1.25}, {0x80292828u, 2.5},  {0x80292830u, 0.05},         {0x80292838u, 0.02},
            {0x80292840u, 1.25}, {0x80292848u, 0.04}, {0x80292860u, 0.03},         {0x80292870u, 0.01},
            {0x80292888u, 0.125}, {0x80292890u, 0.75}, {0x802928A0u, 0.625},       {0x80293718u, 0.0174532925}};
        for (const auto& [a, v] : doubles) wrd(rdram_, a, v);
        // Far outside the wheel's range, so its first run places it directly on the game type
        // instead of scrolling there.
        wr32(rdram_, 0x801D2FA8u, static_cast<uint32_t>(-10000));
        dedara::sb(rdram_, static_cast<int32_t>(0x80069820u), 1);  // `scatter_divisor` of the shatter
        // With a count of 0 the wheel element would draw its single no-controller text instead of
        // the entries.
        wr32(rdram_, kFePadCount, 1);
        // The title's slots, in dispatch order, and the fighter row on a flag of its own.
        const uint32_t slots[][3] = {{kFeSpinShatterElement, 0x80500000u, 1}, {kFeColourFadeElement, 0x80500100u, 1},
                                     {kFeRiseParticlesElement, 0x80500200u, 4}, {kFeReflectSwingElement, 0x80500300u, 4},
                                     {kFeReflectSlideAElement, 0x80500400u, 8}, {kFeReflectSlideBElement, 0x80500500u, 8},
                                     {kFeReflectTitleElement, 0x80500600u, 8},  {kFeTextFadeElement, 0, 8},
                                     {kFeGameTypeWheelElement, 0, 8},           {kFeFighterRowDraw, 0, 0x10}};
        // The columns are element, data address and the state flag that enables the slot; the row
        // number becomes the slot number.
        for (uint32_t i = 0; i < std::size(slots); ++i) data_->slot(i, slots[i][0], slots[i][1], slots[i][2]);
        // Starts with the two flag 1 elements and the fighter row. Bit 0x10 stays set in each flag
        // value expected below.
        wr32(rdram_, kFeStateFlags, 1 | 0x10);
        wr32(rdram_, kFeFrameState, 0);
        wr32(rdram_, kFeFrameState + kStateMatrixArea, kMatrixArea);
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, kStagingBuffer);
        particle_effect_init(rdram_, b);
    }
    // One drawn frame; the list's words.
    std::vector<uint32_t> frame(uint32_t counter) {
        wr32(rdram_, kFeFrameCounter, counter);
        // Matrix count and list position start afresh each frame, so the count is per frame and
        // lists from different runs can be compared word for word.
        wr32(rdram_, kFeMatrixCount, 0);
        wr32(rdram_, kPointerWord, kDisplayListArea);
        testkit::ContextBuilder b(rdram_, kStack);
        // The list position is passed by address: the run advances the word at kPointerWord, which
        // then marks the end of the list.
        b.arg(0, kPointerWord).arg(1, kFeFrameState);
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        // Taken after the scribble and covering the 0x200 bytes from kStack up, which the run must
        // leave as they were.
        const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before = b->ra;
        fe_elements_run(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before) << "the return address";
        std::vector<uint32_t> words;
        for (uint32_t a = kDisplayListArea; a < rd32(rdram_, kPointerWord); a += 4) words.push_back(rd32(rdram_, a));
        // Like the mode loop after the attract cycle moved on, a title element that restarted
        // itself counts as activity.
        const uint32_t start = rd32(rdram_, FrontEndData::slot_address(kTitleSlot) + kSlotStartFrame);
        // Only the change to 0xFFFFFFFF counts. Writing the input frame whenever the value is
        // 0xFFFFFFFF would keep renewing the activity while the element waits to start.
        if (start == 0xFFFFFFFFu && title_start_ != 0xFFFFFFFFu) wr32(rdram_, kFeLastInputFrame, counter);
        title_start_ = start;
        return words;
    }
    std::unique_ptr<FrontEndData> data_;
    testkit::Fakes fakes_;
    // Held outside the emulated RAM; the initial value keeps a title element that has not started
    // yet from counting as a restart.
    uint32_t title_start_ = 0xFFFFFFFFu;
};

TEST_F(TitleRunTest, FlagsHandOverAndTheAttractCycleMovesOn) {
    std::map<uint32_t, uint32_t> flag_changes;  // frame -> flags after it
    std::vector<uint32_t> advances;
    uint32_t flags = rd32(rdram_, kFeStateFlags), step = rd8(rdram_, kAttractStep);
    std::size_t longest = 0;
    for (uint32_t f = 0; f < 1300; ++f) {
        longest = std::max(longest, frame(f).size());
        if (rd32(rdram_, kFeStateFlags) != flags) flag_changes[f] = flags = rd32(rdram_, kFeStateFlags);
        if (rd8(rdram_, kAttractStep) != step) {
            advances.push_back(f);
            step = rd8(rdram_, kAttractStep);
        }
        // Stops at the first frame that needs more matrices than the area holds, before later
        // frames run on overwritten data.
        ASSERT_LE(rd32(rdram_, kFeMatrixCount), kMatrixAreaSlots) << f;
    }
    // Neighbouring stages overlap: flag 4 joins at frame 185 and flag 1 goes 20 frames later; flag
    // 8 joins at 446 and flag 4 goes 9 frames later.
    EXPECT_EQ(flag_changes, (std::map<uint32_t, uint32_t>{{185, 0x15}, {205, 0x14}, {446, 0x1C}, {455, 0x18}}));
    // The steps come 242 frames apart, apart from the extra one at 1001: 967 + 242 = 1209.
    EXPECT_EQ(advances, (std::vector<uint32_t>{241, 483, 725, 967, 1001, 1209}));
    // The longest list is counted in words of four bytes, the limit in bytes.
    EXPECT_LT(longest * 4, kFeDisplayListSize);
    // The spin's sound at the shatter, the two turn sounds, the slide's three and its tune.
    std::vector<int64_t> sounds;
    for (const auto& c : fakes_.calls_to(0x8002F594u)) sounds.push_back(c.a1);
    EXPECT_EQ(sounds, (std::vector<int64_t>{8, 348, 348, 309, 11, 430}));
    EXPECT_EQ(fakes_.calls_to(kFeMusicChange).at(0).a0, 40);
}

TEST_F(TitleRunTest, ARestoredSnapshotDrawsTheSameLaterFrames) {
    for (uint32_t f = 0; f < 430; ++f) frame(f);
    std::vector<uint8_t> snapshot(kRamBytes);
    dedara::rdram_read_bytes(rdram_, static_cast<int32_t>(0x80000000u), snapshot.data(), kRamBytes);
    std::vector<std::vector<uint32_t>> first;
    // In the first pass these 100 frames take in the handover from flag 4 to 8 at 446 to 455 and
    // the attract step at 483.
    for (uint32_t f = 430; f < 530; ++f) first.push_back(frame(f));
    dedara::rdram_write_bytes(rdram_, static_cast<int32_t>(0x80000000u), snapshot.data(), kRamBytes);
    // The frame numbers must repeat as well, since the counter is an input that frame() writes
    // itself.
    for (uint32_t f = 430; f < 530; ++f) ASSERT_EQ(frame(f), first[f - 430]) << f;
}

}  // namespace
