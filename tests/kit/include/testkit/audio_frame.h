#pragma once
// A fight-like audio frame planted in RDRAM: 368 samples in three passes (160, 160, 48),
// each opened by a segment command; 16 voices of sample load, codebook load, ADPCM decode,
// resample and envelope mix into four buses; a four-line delay effect, one line through
// the pole filter; the main bus mixes, the interleave and the save of the output.
// Header only: include it from targets that link bmk_rsp.
#include <cstdint>
#include <random>

#include "n64os/task.h"
#include "testkit/audio_segment.h"

namespace testkit {

struct AudioFrameLayout {
    static constexpr uint32_t kSegment = 0x200000u;
    static constexpr uint32_t kList = 0x210000u;
    static constexpr uint32_t kSamples = 0x220000u;  // per voice 0x400: compressed frames
    static constexpr uint32_t kBooks = 0x230000u;    // codebooks and filter coefficients
    static constexpr uint32_t kStates = 0x240000u;   // per voice 0x100: ADPCM, resample, envelope
    static constexpr uint32_t kDelay = 0x250000u;    // per line 0x400
    static constexpr uint32_t kOutput = 0x260000u;   // 368 stereo samples
    static constexpr uint32_t kVoices = 16;
    static constexpr uint32_t kSamplesPerFrame = 368;
    static constexpr uint32_t kPassSamples[3] = {160, 160, 48};
    // DMEM buffers (absolute addresses).
    static constexpr uint32_t kCompressed = 0x5C0, kDecoded = 0x640, kResampled = 0x7C0;
    static constexpr uint32_t kDryLeft = 0xA00, kDryRight = 0xB40, kWetLeft = 0xC80, kWetRight = 0xDC0;
};

// Plants the frame (data segment, sample data, books, list) and returns its task.
inline n64os::OSTask plant_fight_audio_frame(uint8_t* rdram, uint32_t seed = 1) {
    using L = AudioFrameLayout;
    using bmk::rsp::AudioOp;
    auto sb = [&](uint32_t p, uint32_t v) { dedara::sb(rdram, static_cast<int32_t>(0x80000000u + p), v); };
    auto sh = [&](uint32_t p, uint32_t v) { dedara::sh(rdram, static_cast<int32_t>(0x80000000u + p), v); };
    std::mt19937 rng(seed);

    AudioSegment::predictable().store(rdram, 0x80000000u + L::kSegment);
    // Compressed frames: scales 4-9, codebook 0 or 1, random nibbles.
    for (uint32_t v = 0; v < L::kVoices; ++v) {
        for (uint32_t k = 0; k < 0x400 / 9; ++k) {
            const uint32_t at = L::kSamples + 0x400 * v + 9 * k;
            sb(at, ((4 + rng() % 6) << 4) | (rng() % 2));
            for (uint32_t b = 1; b < 9; ++b) sb(at + b, rng());
        }
    }
    // Two codebook entries (Q11 two-pole predictors), then the filter rows.
    const int32_t books[2][16] = {
        {-1024, -512, -256, -128, -64, -32, -16, -8, 1536, 1152, 864, 648, 486, 364, 273, 205},
        {-512, -256, -128, -64, -32, -16, -8, -4, 1024, 512, 256, 128, 64, 32, 16, 8}};
    for (uint32_t e = 0; e < 2; ++e) {
        for (uint32_t i = 0; i < 16; ++i) sh(L::kBooks + 32 * e + 2 * i, static_cast<uint32_t>(books[e][i]));
    }
    const int32_t filter[16] = {-2000, -1000, -500, -250, -125, -60, -30, -15,
                                6000,  4000,  2500, 1500, 900,  500, 300, 150};
    for (uint32_t i = 0; i < 16; ++i) sh(L::kBooks + 0x100 + 2 * i, static_cast<uint32_t>(filter[i]));

    AudioCommandList list;
    auto set_buffer = [&](uint32_t in, uint32_t out, uint32_t count) {
        list.op(AudioOp::set_buffer, 0, in - bmk::rsp::kAudioBufferArea,
                halves(out - bmk::rsp::kAudioBufferArea, count));
    };
    uint32_t done = 0;
    for (uint32_t pass = 0; pass < 3; ++pass) {
        const uint32_t n = L::kPassSamples[pass];
        const bool first = pass == 0;
        list.op(AudioOp::segment, 0, 0, 0x01000000u | L::kStates);
        for (uint32_t b : {L::kDryLeft, L::kDryRight, L::kWetLeft, L::kWetRight}) {
            list.op(AudioOp::clear, 0, b - bmk::rsp::kAudioBufferArea, 2 * n);
        }
        for (uint32_t v = 0; v < L::kVoices; ++v) {
            const uint32_t frames = (n + 15) / 16 + 1;
            const uint32_t state = 0x01000000u | (0x100 * v);  // segment 1
            list.op(AudioOp::load_table, 0, 0x40, L::kBooks);
            set_buffer(L::kCompressed, L::kDecoded, 9 * frames);
            list.op(AudioOp::load, 0, 0, L::kSamples + 0x400 * v + 9 * frames * pass);
            set_buffer(L::kCompressed, L::kDecoded, 32 * frames);
            list.op(AudioOp::adpcm_decode, first ? bmk::rsp::adpcm_flag_init : 0, 0, state);
            set_buffer(L::kDecoded + 32, L::kResampled, 2 * n);
            list.op(AudioOp::resample, first ? bmk::rsp::resample_flag_init : 0, 0xA000 + 0x600 * v, state + 0x20);
            if (first) {
                list.op(AudioOp::set_volume, 0x06, 0x2000 + 0x100 * v, 0);
                list.op(AudioOp::set_volume, 0x04, 0x3000 - 0x100 * v, 0);
                list.op(AudioOp::set_volume, 0x02, 0x6000, 0x00010400u);
                list.op(AudioOp::set_volume, 0x00, 0x1000, 0x0000F000u);
                list.op(AudioOp::set_volume, 0x08, 0x5A82, 0x2000);
            }
            set_buffer(L::kResampled, L::kDryLeft, 2 * n);
            list.op(AudioOp::set_buffer, bmk::rsp::set_buffer_flag_aux, L::kDryRight - bmk::rsp::kAudioBufferArea,
                    halves(L::kWetLeft - bmk::rsp::kAudioBufferArea, L::kWetRight - bmk::rsp::kAudioBufferArea));
            list.op(AudioOp::envelope_mix,
                    (first ? bmk::rsp::envelope_mix_flag_init : 0) | bmk::rsp::envelope_mix_flag_aux, 0, state + 0x40);
        }
        // Four delay lines fed by the wet buses; the last one filtered.
        for (uint32_t line = 0; line < 4; ++line) {
            const uint32_t delay = L::kDelay + 0x400 * line + 2 * done;
            const uint32_t wet = line % 2 ? L::kWetRight : L::kWetLeft;
            const uint32_t dry = line % 2 ? L::kDryRight : L::kDryLeft;
            set_buffer(L::kCompressed, L::kCompressed, 2 * n);
            list.op(AudioOp::load, 0, 0, delay);
            list.op(AudioOp::mix, 0, 0x3000, halves(wet - bmk::rsp::kAudioBufferArea, 0));
            if (line == 3) {
                list.op(AudioOp::load_table, 0, 32, L::kBooks + 0x100);
                list.op(AudioOp::filter, first ? bmk::rsp::pole_filter_flag_init : 0, 0x3000, 0x010000F0u);
            }
            list.op(AudioOp::mix, 0, 0x2000, halves(0, dry - bmk::rsp::kAudioBufferArea));
            list.op(AudioOp::save, 0, 0, delay + 0x200);
        }
        list.op(AudioOp::mix, 0, 0x7FFF,
                halves(L::kWetLeft - bmk::rsp::kAudioBufferArea, L::kDryLeft - bmk::rsp::kAudioBufferArea));
        list.op(AudioOp::mix, 0, 0x7FFF,
                halves(L::kWetRight - bmk::rsp::kAudioBufferArea, L::kDryRight - bmk::rsp::kAudioBufferArea));
        set_buffer(L::kCompressed, L::kCompressed, 2 * n);
        list.op(AudioOp::interleave, 0, 0,
                halves(L::kDryLeft - bmk::rsp::kAudioBufferArea, L::kDryRight - bmk::rsp::kAudioBufferArea));
        set_buffer(L::kCompressed, L::kCompressed, 4 * n);
        list.op(AudioOp::save, 0, 0, L::kOutput + 4 * done);
        done += n;
    }
    list.store(rdram, 0x80000000u + L::kList);

    n64os::OSTask task{};
    task.type = 2;
    task.ucode = 0x80000000u | 0x43AD0u;
    task.ucode_data = 0x80000000u | L::kSegment;
    task.data_ptr = 0x80000000u | L::kList;
    task.data_size = list.size_bytes();
    return task;
}

}  // namespace testkit
