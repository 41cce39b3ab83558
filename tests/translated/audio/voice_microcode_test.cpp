// A voice's whole chain, decode stage, resampler and envelope mixer, started on a planted
// ADPCM wave and run through the audio microcode: the main bus buffers hold the samples
// that the decode, resample and envelope formulas give for the wave, at unity pitch and at
// half pitch, with a fixed volume.
#include <bit>
#include <cmath>

#include "n64os/rsp.h"
#include "rsp/audio_microcode.h"
#include "rsp/dmem_layout.h"
#include "stage_fixture.h"
#include "testkit/adpcm_encoder.h"
#include "testkit/audio_segment.h"

namespace stagetest {
namespace {

constexpr uint32_t kDecoder = 0x80400000u, kResampler = 0x80400050u, kEnvMixer = 0x80400090u;
constexpr uint32_t kWaveRecord = 0x80402000u, kBook = 0x80402100u, kUpdate = 0x80402200u;
constexpr int32_t kSamples = 64;

int32_t clamp16(int64_t x) { return testkit::adpcm_clamp16(x); }
int64_t floor_div(int64_t a, int64_t b) { return testkit::adpcm_floor_div(a, b); }
int32_t frac_mul(int64_t a, int64_t b) { return clamp16(floor_div(2 * a * b + 32768, 65536)); }

// Resample with the predictable rows: output j reads at 16.16 position (j - 1) x pitch from
// the window base, four history samples (zero after an init) before the input, and blends
// samples 1 and 2 of its window by the position's top six fraction bits.
std::vector<int32_t> resample_model(const std::vector<int32_t>& input, uint32_t pitch, int32_t outputs) {
    auto x = [&](int64_t k) -> int32_t {
        return k < 4 ? 0 : static_cast<std::size_t>(k - 4) < input.size() ? input[static_cast<std::size_t>(k - 4)] : 0;
    };
    std::vector<int32_t> y;
    for (int32_t j = 0; j < outputs; ++j) {
        const int64_t pos = (int64_t{j} - 1) * pitch;
        const int64_t i = floor_div(pos, 65536);
        const int64_t c = (pos - i * 65536) >> 10;
        y.push_back(clamp16(int64_t{frac_mul(x(i + 1), 0x7FFF - 512 * c)} + frac_mul(x(i + 2), 512 * c)));
    }
    return y;
}

// A fixed envelope level mixed into a cleared buffer.
std::vector<int32_t> mix_model(const std::vector<int32_t>& in, int32_t level, int32_t gain) {
    const int64_t g = frac_mul(level, gain);
    std::vector<int32_t> out;
    for (int32_t s : in) out.push_back(clamp16(floor_div(32768 + 2 * g * s, 65536)));
    return out;
}

class VoiceMicrocodeTest : public StageTest {
protected:
    void SetUp() override {
        StageTest::SetUp();
        n64os::reset_rsp_for_tests();
        testkit::AudioSegment::predictable().store_dmem(n64os::rsp_dmem());
        fakes_.add(kParamFree);
        set_d(kResampleClampLimit, 1.99996948);
        set_f(kResampleClampRatio, 1.99996948f);
        for (uint32_t i = 0; i < 128; ++i) set_h(kPanGainTable + 2 * i, 20000 + 50 * i);
        // The voice's chain as the synthesizer builds it.
        call(adpcm_load_init, {kDecoder, kDmaCtor, kHeapRecord});
        call(resampler_init, {kResampler, kHeapRecord});
        call(env_mixer_init, {kEnvMixer, kHeapRecord});
        call(resampler_param, {kResampler, static_cast<uint32_t>(kStageReqSetSource), kDecoder});
        call(env_mixer_param, {kEnvMixer, static_cast<uint32_t>(kStageReqSetSource), kResampler});
        // A wave of eight frames against a two-pole predictor.
        std::vector<int32_t> samples;
        for (int k = 0; k < 128; ++k) samples.push_back(static_cast<int32_t>(std::lround(6000 * std::sin(k * 0.31))));
        wave_ = testkit::adpcm_encode(samples, kPredictor);
        for (uint32_t i = 0; i < wave_.bytes.size(); ++i) set_b(kRomImage + i, wave_.bytes[i]);
        set_w(kWaveRecord + kWaveRom, kRom);
        set_w(kWaveRecord + kWaveLength, static_cast<uint32_t>(wave_.bytes.size()));
        set_w(kWaveRecord + kWaveKind, 0);
        set_w(kWaveRecord + kWaveLoop, 0);
        set_w(kWaveRecord + kWaveCodebook, kBook);
        set_w(kBook + kCodebookOrder, 2);
        set_w(kBook + kCodebookPredictors, 1);
        for (uint32_t i = 0; i < 16; ++i) set_h(kBook + kCodebookTable + 2 * i, static_cast<uint32_t>(kPredictor[i]));
    }
    void TearDown() override {
        n64os::reset_rsp_for_tests();
        StageTest::TearDown();
    }

    // Starts the voice (volume 0x7FFF, centre pan, dry) at `ratio`, pulls 64 samples and
    // runs the list; returns the main left and right buffers.
    std::pair<std::vector<int32_t>, std::vector<int32_t>> play(float ratio) {
        set_w(kUpdate + kUpdateNext, 0);
        set_w(kUpdate + kUpdateDelta, 0);
        set_w(kUpdate + kUpdateType, static_cast<uint32_t>(kUpdateStartParams) << 16);
        set_w(kUpdate + kUpdateData, std::bit_cast<uint32_t>(ratio));
        set_w(kUpdate + kUpdateStartVolume, 0x7FFFu << 16 | 64u << 8 | 0u);
        set_w(kUpdate + kUpdateStartRamp, 0);
        set_w(kUpdate + kUpdateStartWave, kWaveRecord);
        call(env_mixer_param, {kEnvMixer, static_cast<uint32_t>(kStageReqQueueUpdate), kUpdate});
        const DedaraContext c = call(env_mixer_pull, {kEnvMixer, 0, static_cast<uint32_t>(kSamples), 0, kList});
        const uint32_t bytes = static_cast<uint32_t>(c.v0) - kList;
        uint8_t* dmem = n64os::rsp_dmem();
        auto set_dword = [dmem](uint32_t d, uint32_t v) {
            for (uint32_t i = 0; i < 4; ++i) dmem[(d + i) ^ 3u] = static_cast<uint8_t>(v >> (24 - 8 * i));
        };
        set_dword(bmk::rsp::kTaskListAddress, kList);
        set_dword(bmk::rsp::kTaskListSize, bytes);
        EXPECT_EQ(bmk::rsp::aspMain(rdram_, 0), bmk::rsp::kExitListDone);
        auto buffer = [dmem](uint32_t offset) {
            std::vector<int32_t> out;
            const uint32_t at = bmk::rsp::kAudioBufferArea + offset;
            for (uint32_t i = 0; i < kSamples; ++i) {
                out.push_back(static_cast<int16_t>((dmem[(at + 2 * i) ^ 3u] << 8) | dmem[(at + 2 * i + 1) ^ 3u]));
            }
            return out;
        };
        return {buffer(kBufferMainLeft), buffer(kBufferMainRight)};
    }
    // The levels a start with volume 0x7FFF and pan 64 sets, and the dry gain of send 0.
    static constexpr int32_t kLevel = 0x7FFE;
    static int32_t side(int32_t pan) { return (kLevel * (20000 + 50 * pan)) >> 15; }

    static constexpr testkit::AdpcmPredictor kPredictor = {-1024, -512, -256, -128, -64, -32, -16, -8,
                                                           1536,  1152, 864,  648,  486, 364, 273, 205};
    testkit::AdpcmWave wave_;
};

TEST_F(VoiceMicrocodeTest, UnityPitch) {
    const auto [left, right] = play(1.0f);
    const auto y = resample_model(wave_.decoded, 0x8000, kSamples);
    EXPECT_EQ(left, mix_model(y, side(64), 20000));
    EXPECT_EQ(right, mix_model(y, side(63), 20000));
    EXPECT_NE(y[20], 0);  // the wave reached the buses
}

TEST_F(VoiceMicrocodeTest, HalfPitch) {
    const auto [left, right] = play(0.5f);
    const auto y = resample_model(wave_.decoded, 0x4000, kSamples);
    EXPECT_EQ(left, mix_model(y, side(64), 20000));
    EXPECT_EQ(right, mix_model(y, side(63), 20000));
    EXPECT_EQ(w(kDecoder + kDecoderSamplePos), 32u);  // half as many samples asked of the wave
}

}  // namespace
}  // namespace stagetest
