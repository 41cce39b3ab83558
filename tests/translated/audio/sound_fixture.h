/*
 * Plants a sound player in emulated RDRAM, calls the translated routines on it with raw register
 * arguments and reads the results back from memory. The work is done by the rig, which holds the
 * clock, the recorded voice calls and the switch for free voices; the fixture forwards to it and
 * exposes those three by reference. SetUp lays out the memory, and a test then calls init before
 * it plays a sound. Tests handle addresses as plain 32-bit values, which the accessors widen on
 * the way to memory.
 */
#pragma once
// The sound-effect player in RDRAM with the real event queue, heap and list routines and
// recording fakes of the synthesizer's voice calls: the kit's player rig with its planted
// sound bank, under the names the sound tests use.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "testkit/ram_model.h"
#include "testkit/sound_bank.h"
#include "testkit/testkit.h"
#include "translated/audio/audio_ram.h"
#include "translated/audio/sound.h"
#include "translated/audio/synth.h"

namespace soundtest {

using namespace bmk::translated;
using namespace bmk::translated::audio_ram;
using namespace bmk::translated::sound_ram;

// Sign-extends a 32-bit value the way the MIPS registers hold it, so 0x80070400 becomes
// 0xFFFFFFFF80070400. Addresses passed without this step would not match register contents.
inline int64_t R(uint32_t v) { return static_cast<int32_t>(v); }

inline constexpr testkit::SoundPlayerLayout kLayout{};
inline constexpr uint32_t kPlayer = kLayout.player;
inline constexpr uint32_t kHeap = kLayout.heap;
inline constexpr uint32_t kSynth = kLayout.synth;
inline constexpr uint32_t kConfig = kLayout.config;
inline constexpr uint32_t kHandles = 0x80070400u;  // caller handle words
inline constexpr uint32_t kBank = kLayout.bank;
inline constexpr uint32_t kTable = kLayout.table;
inline constexpr uint32_t kRecords = kLayout.records;
inline constexpr uint32_t kHeapStart = kLayout.heap_start;

using KeyMap = testkit::SoundKeyMap;
using Envelope = testkit::SoundEnvelope;
using Pending = testkit::SoundPending;
using VoiceCall = testkit::SoundVoiceCall;

// Copies the bit pattern instead of converting the number, so 0x40000000 gives 2.0f. The copy by
// memcpy avoids the undefined behaviour of a pointer cast.
inline float bits_float(uint32_t b) {
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}
inline uint32_t float_bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

class SoundTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        rig_.plant(rdram_, fakes_);
    }

    std::vector<VoiceCall> voice_calls(uint32_t vram, uint32_t object = 0) const { return rig_.voice_calls(vram, object); }
    void init(uint32_t objects = 64, uint32_t events = 64, uint32_t limit = 6, uint32_t classes = 8) {
        rig_.init(objects, events, limit, classes);
    }
    // Plants sound n: its descriptor, envelope and key map.
    uint32_t add_sound(uint32_t n, KeyMap k, Envelope e = {}, uint8_t sample_pan = 64, uint8_t sample_volume = 127) {
        return rig_.add_sound(n, k, e, sample_pan, sample_volume);
    }
    DedaraContext call(dedara::Func* fn, std::initializer_list<uint32_t> args = {}) {
        // The caller's frame is captured before the call, so that a write by the routine into
        // stack space it does not own shows up as a difference afterwards.
        const testkit::RamModel above = testkit::caller_frame(rdram_, testkit::kDefaultStack, 0x40, 0x1C0);
        const DedaraContext after = rig_.call(fn, args);
        EXPECT_EQ(static_cast<uint32_t>(after.sp), testkit::kDefaultStack) << "the stack pointer";
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        return after;
    }
    uint32_t play(uint32_t n, uint32_t handle = 0) { return rig_.play(n, handle); }
    void post(uint32_t object, uint32_t type, uint32_t value = 0) { rig_.post(object, type, value); }
    std::vector<Pending> pending() const { return rig_.pending(); }
    std::vector<Pending> pending_of(int32_t type) const { return rig_.pending_of(type); }
    void run_for(uint64_t span) { rig_.run_for(span); }
    uint32_t in_use_count() const { return rig_.in_use_count(); }

    uint32_t w(uint32_t a) const { return dedara::lwu(rdram_, R(a)); }
    int32_t h(uint32_t a) const { return dedara::lh(rdram_, R(a)); }
    uint32_t b(uint32_t a) const { return dedara::lbu(rdram_, R(a)); }
    float f(uint32_t a) const { return dedara::lwc1(rdram_, R(a)); }
    void set_w(uint32_t a, uint32_t v) { dedara::sw(rdram_, R(a), v); }
    void set_h(uint32_t a, uint32_t v) { dedara::sh(rdram_, R(a), v); }
    void set_b(uint32_t a, uint32_t v) { dedara::sb(rdram_, R(a), v); }
    void set_f(uint32_t a, float v) { dedara::swc1(rdram_, R(a), v); }

    testkit::Fakes fakes_;
    testkit::SoundPlayerRig rig_;
    // These references bind to members of rig_, so rig_ has to stay declared above them: members
    // are initialized in order of declaration.
    std::vector<VoiceCall>& voice_calls_ = rig_.calls;
    bool& voices_available_ = rig_.voices_available;
    uint64_t& now_ = rig_.now;
};

}  // namespace soundtest
