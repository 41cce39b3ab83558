#pragma once
// A small cartridge for the game's audio driver and the resident data its routines read:
// a music bank with one bank, one instrument and one sound over every key (base 60) on an
// ADPCM wave of a sine; a sound bank with one empty bank; a sequence bank of the 48 tunes
// the driver reads the lengths of, whose tune 17 is the caller's song and every other one
// the caller's tracks for it (none: a file without tracks), all at one division; and the
// constants, effect table, volume scale and microcode data segment planted in RAM. Header
// only: include it from targets that link bmk_translated and bmk_rsp.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

#include "dedara/rdram.h"
#include "testkit/adpcm_encoder.h"
#include "testkit/audio_segment.h"
#include "testkit/cseq_encoder.h"
#include "translated/audio/audio_ram.h"
#include "translated/audio/driver.h"
#include "translated/audio/sequence.h"

namespace testkit {

struct AudioCartridge {
    std::vector<uint8_t> rom;
    std::vector<uint8_t> song;     // tune 17 as stored
    std::vector<int32_t> decoded;  // the instrument's wave as the decode gives it from silence

    static constexpr AdpcmPredictor kPredictor = {-1024, -512, -256, -128, -64, -32, -16, -8,
                                                  1536,  1152, 864,  648,  486, 364, 273, 205};
    static constexpr uint32_t kTunes = 48;
    static constexpr uint32_t kSineSamples = 8192;
    // Envelope of the instrument's sound, microseconds.
    static constexpr uint32_t kAttack = 10000, kDecay = 20000, kRelease = 30000;

    // `song_tracks`: the tracks of tune 17 at the given division; `other_tunes`, when given,
    // the tracks of every other tune. With `looped` the wave loops over its whole length for
    // ever.
    static AudioCartridge build(const std::vector<CseqTrack>& song_tracks, uint32_t division = 96, bool looped = false,
                                const std::function<std::vector<CseqTrack>(uint32_t)>& other_tunes = {}) {
        using namespace bmk::translated::audio_ram;
        AudioCartridge c;
        std::vector<uint8_t>& rom = c.rom;
        rom.assign(0xA00000, 0);
        auto put = [&rom](uint32_t at, uint32_t v, int bytes) {
            for (int i = 0; i < bytes; ++i) rom[at + static_cast<uint32_t>(i)] = static_cast<uint8_t>(v >> (8 * (bytes - 1 - i)));
        };
        const uint32_t m = kMusicBankRom;
        put(m + 0x00, 0x4231, 2);
        put(m + 0x02, 1, 2);
        put(m + 0x04, 0x10, 4);
        put(m + 0x10, 1, 2);  // bank: one instrument, no percussion
        put(m + 0x1C, 0x20, 4);
        put(m + 0x20, 0x7F400500u, 4);  // volume 127, pan 64, priority 5
        put(m + 0x2C, 200, 2);          // bend range
        put(m + 0x2E, 1, 2);            // one sound
        put(m + 0x30, 0x40, 4);
        put(m + 0x40, 0x60, 4);  // envelope, key map, wave table
        put(m + 0x44, 0x80, 4);
        put(m + 0x48, 0x90, 4);
        put(m + 0x4C, 0x407F, 2);  // pan 64, volume 127
        put(m + 0x60, kAttack, 4);
        put(m + 0x64, kDecay, 4);
        put(m + 0x68, kRelease, 4);
        put(m + 0x6C, 0x7F64, 2);        // attack volume 127, decay volume 100
        put(m + 0x80, 0x007F007Fu, 4);   // velocities 0-127, keys 0-127
        put(m + 0x84, 60, 1);            // key base
        std::vector<int32_t> sine;
        for (uint32_t k = 0; k < kSineSamples; ++k) sine.push_back(static_cast<int32_t>(std::lround(9000 * std::sin(k * 0.11))));
        const AdpcmWave wave = adpcm_encode(sine, kPredictor);
        c.decoded = wave.decoded;
        put(m + 0x90, 0, 4);
        put(m + 0x94, static_cast<uint32_t>(wave.bytes.size()), 4);
        put(m + 0x98, 0, 1);  // ADPCM
        put(m + 0x9C, looped ? 0xD8 : 0, 4);
        put(m + 0xD8, 0, 4);  // loop record: start, end, count (-1: for ever), state
        put(m + 0xDC, kSineSamples, 4);
        put(m + 0xE0, 0xFFFFFFFFu, 4);
        put(m + 0xA0, 0xB0, 4);
        put(m + 0xB0, 2, 4);  // codebook: order 2, one predictor
        put(m + 0xB4, 1, 4);
        for (uint32_t i = 0; i < 16; ++i) put(m + 0xB8 + 2 * i, static_cast<uint32_t>(kPredictor[i]), 2);
        std::copy(wave.bytes.begin(), wave.bytes.end(), rom.begin() + kMusicWaveRom);

        put(kSoundBankRom + 0, 0x4231, 2);
        put(kSoundBankRom + 2, 1, 2);
        put(kSoundBankRom + 4, 0x10, 4);

        c.song = cseq_file(song_tracks, division);
        const uint32_t s = kSeqBankRom;
        put(s + 2, kTunes, 2);
        for (uint32_t i = 0; i < kTunes; ++i) {
            const std::vector<uint8_t> file =
                i == 17 ? c.song : cseq_file(other_tunes ? other_tunes(i) : std::vector<CseqTrack>{}, division);
            if (file.size() > tune_offset(i + 1) - tune_offset(i) || s + tune_offset(i + 1) > kSoundBankRom) {
                throw std::length_error("a tune outgrows its room in the sequence bank");
            }
            put(s + 4 + 8 * i, tune_offset(i), 4);
            put(s + 8 + 8 * i, static_cast<uint32_t>(file.size()), 4);
            std::copy(file.begin(), file.end(), rom.begin() + s + tune_offset(i));
        }
        return c;
    }
    static uint32_t tune_offset(uint32_t tune) { return 0x200 + 0x800 * tune; }

    // The resident constants the synthesizer, players and stages read, the game's effect
    // (no delay lines over 1024 samples of delay memory), volume scale 1.0 at level 0,
    // and the microcode's data segment.
    static void plant_resident_data(uint8_t* rdram) {
        using namespace bmk::translated::audio_ram;
        auto R = [](uint32_t a) { return static_cast<int64_t>(static_cast<int32_t>(a)); };
        auto d = [&](uint32_t a, double v) { dedara::sdc1(rdram, R(a), v); };
        auto f = [&](uint32_t a, float v) { dedara::swc1(rdram, R(a), v); };
        d(kRampUsecPerSecond, 1000000.0);
        d(kClientUsecPerSecond, 1000000.0);
        d(kCseqSecondsScale, 1000000.0);
        d(kCseqTicksScale, 1000000.0);
        f(kCentRatioUp, static_cast<float>(std::pow(2.0, 1.0 / 1200.0)));
        f(kCentRatioDown, static_cast<float>(std::pow(2.0, -1.0 / 1200.0)));
        f(kCseqDefaultTempo, 500000.0f);
        for (uint32_t i = 0; i < 128; ++i) dedara::sh(rdram, R(kPanGainTable + 2 * i), 20000 + 50 * i);
        for (uint32_t j = 8; j < 16; ++j) d(kRampMantissaTable + 8 * (j - 8), std::log2(j / 16.0));
        d(kRampFactorScale, std::log(2.0));
        d(kRampFractionScale, 65536.0);
        d(kResampleClampLimit, 1.99996948);
        f(kResampleClampRatio, 1.99996948f);
        for (uint32_t i = 0; i < 66; ++i) dedara::sw(rdram, R(kFxGameTable + 4 * i), 0);
        dedara::sw(rdram, R(kFxGameTable + 4), 1024);
        dedara::sw(rdram, R(kMusicVolumeScales), 0x10000);
        AudioSegment::predictable().store(rdram, kAudioMicrocodeData);
    }
};

}  // namespace testkit
