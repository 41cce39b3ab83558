#pragma once
// Cases that both sequence players answer alike, for the tests of each: a bank of one
// instrument with one sound over every key and velocity, the cents-to-ratio model, and
// the tables of worked values (pitch bend, pan, ramp time, volume, tremolo byte).
// Header only: include it from targets that link bmk_translated.
#include <cmath>
#include <cstdint>

#include "dedara/rdram.h"
#include "translated/audio/audio_ram.h"
#include "translated/audio/sequence.h"

namespace testkit::seqcases {

// The bank as the player tests plant it (N64 addresses).
struct Bank {
    static constexpr uint32_t kBank = 0x80481000u;
    static constexpr uint32_t kInst = 0x80481100u;
    static constexpr uint32_t kSound = 0x80481200u;
    static constexpr uint32_t kKeyMap = 0x80481300u;
    static constexpr uint32_t kEnvelope = 0x80481400u;
    static constexpr uint32_t kWaveTable = 0x80481500u;
    static constexpr int32_t kAttack = 10000, kDecay = 20000, kRelease = 30000;
    static constexpr uint32_t kKeyBase = 60;
    static constexpr uint32_t kInstVolume = 100;
};

// One instrument (volume 100, pan 64, priority 5, bend range 200) with one sound over
// every key and velocity: key base 60, pan 64, volume 127, the envelope of `Bank`.
inline void plant_bank(uint8_t* rdram) {
    using namespace bmk::translated::audio_ram;
    auto w = [rdram](uint32_t a, uint32_t v) { dedara::sw(rdram, static_cast<int32_t>(a), v); };
    auto h = [rdram](uint32_t a, uint32_t v) { dedara::sh(rdram, static_cast<int32_t>(a), v); };
    auto b = [rdram](uint32_t a, uint32_t v) { dedara::sb(rdram, static_cast<int32_t>(a), v); };
    h(Bank::kBank + kBankInstrumentCount, 1);
    w(Bank::kBank + kBankInstruments, Bank::kInst);
    b(Bank::kInst + kInstrumentVolume, Bank::kInstVolume);
    b(Bank::kInst + kInstrumentPan, 64);
    b(Bank::kInst + kInstrumentPriority, 5);
    h(Bank::kInst + kInstrumentBendRange, 200);
    h(Bank::kInst + kInstSoundCount, 1);
    w(Bank::kInst + kInstSounds, Bank::kSound);
    w(Bank::kSound + kSoundEnvelope, Bank::kEnvelope);
    w(Bank::kSound + kSoundKeyMap, Bank::kKeyMap);
    w(Bank::kSound + kSoundWaveTable, Bank::kWaveTable);
    b(Bank::kSound + kSoundPan, 64);
    b(Bank::kSound + kSoundVolume, 127);
    b(Bank::kKeyMap + kKeyMapVelocityHigh, 127);
    b(Bank::kKeyMap + kKeyMapKeyHigh, 127);
    b(Bank::kKeyMap + kKeyMapKeyBase, Bank::kKeyBase);
    w(Bank::kEnvelope + kEnvAttackTime, Bank::kAttack);
    w(Bank::kEnvelope + kEnvDecayTime, Bank::kDecay);
    w(Bank::kEnvelope + kEnvReleaseTime, Bank::kRelease);
    b(Bank::kEnvelope + kEnvAttackVolume, 127);
    b(Bank::kEnvelope + kEnvDecayVolume, 100);
}

// cents_to_ratio as specified: square-and-multiply over |cents| from the cent ratio.
inline float ratio_of(int32_t cents, float cent_up, float cent_down) {
    float x = cents >= 0 ? cent_up : cent_down;
    uint32_t n = cents >= 0 ? static_cast<uint32_t>(cents) : static_cast<uint32_t>(-cents);
    float r = 1.0f;
    while (n != 0) {
        if (n & 1u) r = r * x;
        n >>= 1;
        if (n != 0) x = x * x;
    }
    return r;
}

// Pitch bend on a channel with a range of 200 cents: data bytes and the cents they give.
struct BendCase {
    uint8_t lo, hi;
    int32_t cents;
};
inline constexpr BendCase kBendCases[] = {{0, 0, -200}, {0x7F, 0x7F, 199}, {0x7F, 0x3F, 0}, {0, 0x40, 0}};

// Channel pan, sound pan, the voice's pan.
struct PanCase {
    uint32_t channel, sound, pan;
};
inline constexpr PanCase kPanCases[] = {{64, 64, 64}, {0, 10, 0}, {127, 127, 127}, {1, 64, 1}};

// A voice's `segment_end` of 5000 at the player time `now`: the ramp time of its updates.
struct RampCase {
    int32_t now, ramp;
};
inline constexpr int32_t kRampSegmentEnd = 5000;
inline constexpr RampCase kRampCases[] = {{4990, 10}, {5000, 0}, {5001, 1000}};

// The voice volume with every byte input at 127 and the player at 32767, and with
// velocity and channel volume at 100.
inline constexpr int32_t kFullVolume = 31505;
inline constexpr int32_t kVelocity100Volume = 19533;

// An oscillator value and the tremolo byte it leaves.
struct TremoloCase {
    float value;
    uint32_t level;
};
inline constexpr TremoloCase kTremoloCases[] = {
    {100.9f, 100}, {256.0f, 0}, {-0.9f, 0}, {-1.0f, 255}, {300.7f, 44}, {-3.0f, 255}, {127.0f, 127},
};

}  // namespace testkit::seqcases
