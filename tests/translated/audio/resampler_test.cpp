// The resampler stage: requests, input counts with the carried fraction, the clamp and the
// quantised pitch, pass-through, and its command words.
#include <bit>

#include "stage_fixture.h"

namespace stagetest {
namespace {

// Drives the resampler stage through its set-up, request and pull routines, with a fake source in
// front of it. A pull returns command words, which the tests check together with the sample count
// asked of the source and the pitch and fraction left in the stage record. The fraction, the pitch
// and the needs-init flag last from one pull to the next, so a test that pulls more than once has
// to allow for them or put them back. SetUp connects the source and sets the clamp constants
// before any pull.
constexpr uint32_t kStage = 0x80400000u;
constexpr uint32_t kOut = 0x80400E80u;  // the envelope mixer's input offset
// The stage's state is expected at the very base of the heap, which means that it is the first
// block taken from it.
constexpr uint32_t kState = kHeapBase;

class ResamplerTest : public StageTest {
protected:
    void SetUp() override {
        StageTest::SetUp();
        call(resampler_init, {kStage, kHeapRecord});
        call(resampler_param, {kStage, static_cast<uint32_t>(kStageReqSetSource), kFakeSource});
        // The clamp ratio is set well away from the limit, so a clamped pitch (1.5) cannot be
        // mistaken for one cut off at the limit (1.9999). The limit is stored as a double, the
        // ratio as a float.
        set_d(kResampleClampLimit, 1.9999);
        set_f(kResampleClampRatio, 1.5f);
        set_h(kOut, 0x20);
    }
    void pitch(float ratio) {
        // Request values travel as 32-bit words, so the float goes over as its bit pattern and is
        // not converted to an integer.
        call(resampler_param, {kStage, static_cast<uint32_t>(kStageReqSetPitch), std::bit_cast<uint32_t>(ratio)});
    }
    // Samples asked of the source by each pull so far.
    std::vector<int64_t> asked() const {
        std::vector<int64_t> out;
        for (const auto& c : fakes_.calls_to(kFakePull)) out.push_back(c.a2);
        return out;
    }
    std::vector<std::pair<int64_t, int64_t>> forwarded() const {
        std::vector<std::pair<int64_t, int64_t>> out;
        for (const auto& c : fakes_.calls_to(kFakeParam)) out.emplace_back(c.a1, c.a2);
        return out;
    }
};

TEST_F(ResamplerTest, Construction) {
    EXPECT_EQ(w(kStage + kStagePull), kResamplerPull);
    EXPECT_EQ(w(kStage + kStageType), 1u);
    EXPECT_EQ(w(kStage + kResamplerState), kState);
    EXPECT_EQ(f(kStage + kResamplerPitch), 1.0f);
    EXPECT_EQ(w(kStage + kResamplerNeedsInit), 1u);
}

TEST_F(ResamplerTest, HalfPitchCarriesTheFraction) {
    pitch(0.5f);
    source_shift_ = 0x20;  // the source reports its samples 32 bytes on
    // 5 samples of 2 bytes give the length 0x0A, and the pitch 0.5 x 0x8000 gives 0x4000. The 0x01
    // in the third word appears on the first pull only, because that pull uses up the needs-init
    // flag.
    EXPECT_EQ(pull(resampler_pull, kStage, kOut, 5),
              (std::vector<uint32_t>{0x08000160u, 0x0020000Au, 0x05014000u, phys(kState)}));
    EXPECT_EQ(f(kStage + kResamplerFraction), 0.5f);
    EXPECT_EQ(pull(resampler_pull, kStage, kOut, 5),
              (std::vector<uint32_t>{0x08000160u, 0x0020000Au, 0x05004000u, phys(kState)}));
    EXPECT_EQ(f(kStage + kResamplerFraction), 0.0f);
    // 5 x 0.5 = 2.5 asks for 2 samples and carries 0.5. The next pull has 2.5 + 0.5 = 3 and
    // carries nothing. Without the carry it would ask for 2 again and the source would fall
    // behind.
    EXPECT_EQ(asked(), (std::vector<int64_t>{2, 3}));
}

TEST_F(ResamplerTest, PitchFieldFromTheClampedQuantisedRatio) {
    struct Case {
        float ratio;
        uint32_t field;
        float stored;
        int64_t asked;  // for 8 output samples
    } cases[] = {
        {1.0f, 0x8000, 1.0f, 8},
        {1.0f + 1.0f / 65536.0f, 0x8000, 1.0f, 8},  // quantised down
        {2.5f, 0xC000, 1.5f, 12},                   // above the limit: the clamp ratio
        {1.99f, 0xFEB8, 65208.0f / 32768.0f, 15},   // below it: kept, quantised
        {0.05f, 0x0666, 1638.0f / 32768.0f, 0},     // the source is asked for nothing
    };
    // The pitch is cut to steps of 1/32768: 1.99 x 32768 = 65208.32 becomes 65208 (0xFEB8), and 8
    // x 65208 / 32768 = 15.9 asks for 15 samples. For 0.05 the step is 1638, and 8 outputs need
    // only 0.4 of a sample.
    for (const Case& c : cases) {
        pitch(c.ratio);
        // Cleared for each case, since the part carried over from the case before could add a
        // sample to the count.
        set_f(kStage + kResamplerFraction, 0.0f);
        fakes_.clear_calls();
        const auto got = pull(resampler_pull, kStage, kOut, 8);
        ASSERT_EQ(got.size(), 4u);
        EXPECT_EQ(got[2] & 0xFFFFu, c.field) << c.ratio;
        EXPECT_EQ(f(kStage + kResamplerPitch), c.stored) << c.ratio;
        // The list always has one entry here: for the lowest ratio the source is still pulled,
        // with a count of 0.
        EXPECT_EQ(asked(), std::vector<int64_t>{c.asked}) << c.ratio;
    }
    // A ratio equal to the limit is kept: only a larger one is clamped.
    set_d(kResampleClampLimit, 1.75);
    pitch(1.75f);
    set_f(kStage + kResamplerFraction, 0.0f);
    fakes_.clear_calls();
    const auto got = pull(resampler_pull, kStage, kOut, 8);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[2] & 0xFFFFu, 0xE000u);
    EXPECT_EQ(f(kStage + kResamplerPitch), 1.75f);
    EXPECT_EQ(asked(), std::vector<int64_t>{14});
}

TEST_F(ResamplerTest, PassThroughAndEmptyPulls) {
    // A pull of no samples gives no commands and does not reach the source.
    EXPECT_TRUE(pull(resampler_pull, kStage, kOut, 0).empty());
    EXPECT_TRUE(asked().empty());
    call(resampler_param, {kStage, static_cast<uint32_t>(kStageReqPassThrough), 0});
    source_shift_ = 0x20;
    // Passing through takes a single two-word command, with 7 samples x 2 bytes = 0x0E as its
    // length, and input and output counts are equal.
    EXPECT_EQ(pull(resampler_pull, kStage, kOut, 7), (std::vector<uint32_t>{0x0A000160u, 0x0020000Eu}));
    EXPECT_EQ(asked(), std::vector<int64_t>{7});
    // Passing through does not use up the flag, so it is still set for the first pull that
    // resamples.
    EXPECT_EQ(w(kStage + kResamplerNeedsInit), 1u);
}

TEST_F(ResamplerTest, RequestsAndForwarding) {
    pitch(0.75f);
    call(resampler_param, {kStage, static_cast<uint32_t>(kStageReqPassThrough), 0});
    // Fraction and flag are moved away from the values that a reset gives them, so the checks
    // below prove that the reset wrote them.
    set_f(kStage + kResamplerFraction, 0.25f);
    set_w(kStage + kResamplerNeedsInit, 0);
    call(resampler_param, {kStage, static_cast<uint32_t>(kStageReqStart), 99});
    EXPECT_EQ(w(kStage + kResamplerStarted), 1u);
    call(resampler_param, {kStage, static_cast<uint32_t>(kStageReqReset), 55});
    EXPECT_EQ(w(kStage + kResamplerNeedsInit), 1u);
    EXPECT_EQ(w(kStage + kResamplerStarted), 0u);
    EXPECT_EQ(w(kStage + kResamplerPassThrough), 0u);
    EXPECT_EQ(f(kStage + kResamplerFraction), 0.0f);
    // The reset ends pass-through and clears the fraction, but the pitch set before it stays.
    EXPECT_EQ(f(kStage + kResamplerPitch), 0.75f);
    for (uint32_t code : {0u, 2u, 3u, 5u, 6u, 10u, 0xFFFFFFFFu}) {
        EXPECT_EQ(call(resampler_param, {kStage, code, 0x1234}).v0, 0);
    }
    // 99 and 55 turn up nowhere: the first two entries carry 0 as their value, while the codes
    // from the loop go on with 0x1234 unchanged. 0xFFFFFFFF is recorded as -1 because the register
    // is sign-extended.
    EXPECT_EQ(forwarded(), (std::vector<std::pair<int64_t, int64_t>>{
                               {9, 0}, {4, 0}, {0, 0x1234}, {2, 0x1234}, {3, 0x1234}, {5, 0x1234}, {6, 0x1234},
                               {10, 0x1234}, {-1, 0x1234}}));
    // Without a source nothing is forwarded.
    set_w(kStage + kStageSource, 0);
    fakes_.clear_calls();
    call(resampler_param, {kStage, static_cast<uint32_t>(kStageReqReset), 0});
    call(resampler_param, {kStage, 5, 0});
    EXPECT_TRUE(forwarded().empty());
}

}  // namespace
}  // namespace stagetest
