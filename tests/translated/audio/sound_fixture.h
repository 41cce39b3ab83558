#pragma once
// The sound-effect player in RDRAM with the real event queue, heap and list routines and
// recording fakes of the synthesizer's voice calls: a planted sound bank, a player set up
// by the real `sound_player_init`, and a clock that calls the handler the way the
// synthesizer does.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "testkit/testkit.h"
#include "translated/audio/audio_ram.h"
#include "translated/audio/sound.h"
#include "translated/audio/synth.h"

namespace soundtest {

using namespace bmk::translated;
using namespace bmk::translated::audio_ram;
using namespace bmk::translated::sound_ram;

inline int64_t R(uint32_t v) { return static_cast<int32_t>(v); }

inline constexpr uint32_t kPlayer = 0x80070000u;
inline constexpr uint32_t kHeap = 0x80070100u;
inline constexpr uint32_t kSynth = 0x80070200u;
inline constexpr uint32_t kConfig = 0x80070300u;
inline constexpr uint32_t kHandles = 0x80070400u;  // caller handle words
inline constexpr uint32_t kBank = 0x80071000u;
inline constexpr uint32_t kTable = 0x80071100u;
inline constexpr uint32_t kRecords = 0x80072000u;
inline constexpr uint32_t kHeapStart = 0x80100000u;

struct KeyMap {
    uint8_t next_low = 0, delay = 0, cls = 0, flags = 0, base = 60;
    int8_t detune = 0;
};
struct Envelope {
    int32_t attack = 10000, decay = 200000, release = 50000;
    uint8_t attack_volume = 127, decay_volume = 100;
};

struct Pending {
    int32_t type;
    uint32_t target, value, extra, due;  // due: microseconds from now
};

struct VoiceCall {
    uint32_t vram;
    uint32_t voice;  // object address (voice record - 12)
    int64_t a2, a3;
    uint64_t at;
};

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
        for (const auto& f : dedara::registered_functions()) dedara::register_function_address(f.vram, f.func);
        set_f(kCentRatioUp, static_cast<float>(std::pow(2.0, 1.0 / 1200.0)));
        set_f(kCentRatioDown, static_cast<float>(std::pow(2.0, -1.0 / 1200.0)));
        set_w(kSoundPlayerPtr, kPlayer);
        set_w(kHeap + kHeapBase, kHeapStart);
        set_w(kHeap + kHeapCurrent, kHeapStart);
        set_w(kHeap + kHeapLength, 0x10000);
        set_w(kSynthDriverPointer, kSynth);
        set_w(kBank + kBankSoundTable, kTable);
        next_record_ = kRecords;
        fakes_.add(kSynthAddPlayer);
        fakes_.add(kSynthAllocVoice, [this](uint8_t*, DedaraContext* ctx) {
            record(kSynthAllocVoice, ctx);
            ctx->v0 = voices_available_ ? 1 : 0;
        });
        for (uint32_t v : {kSynthStartVoice, kSynthSetVolume, kSynthSetPan, kSynthSetPitch, kSynthSetFxMix,
                           kSynthStopVoice, kSynthFreeVoice}) {
            fakes_.add(v, [this, v](uint8_t*, DedaraContext* ctx) { record(v, ctx); });
        }
    }

    void record(uint32_t vram, const DedaraContext* ctx) {
        EXPECT_EQ(static_cast<uint32_t>(ctx->a0), kSynth);
        voice_calls_.push_back({vram, static_cast<uint32_t>(ctx->a1) - kSoVoice, ctx->a2, ctx->a3, now_});
    }
    std::vector<VoiceCall> voice_calls(uint32_t vram, uint32_t object = 0) const {
        std::vector<VoiceCall> out;
        for (const auto& c : voice_calls_)
            if (c.vram == vram && (object == 0 || c.voice == object)) out.push_back(c);
        return out;
    }

    void init(uint32_t objects = 64, uint32_t events = 64, uint32_t limit = 6, uint32_t classes = 8) {
        set_w(kConfig + kCfgObjects, objects);
        set_w(kConfig + kCfgEvents, events);
        set_w(kConfig + kCfgVoicedLimit, limit);
        set_w(kConfig + kCfgHeap, kHeap);
        set_h(kConfig + kCfgClasses, classes);
        call(sound_player_init, {kConfig});
    }

    // Plants sound n: its descriptor, envelope and key map.
    uint32_t add_sound(uint32_t n, KeyMap k, Envelope e = {}, uint8_t sample_pan = 64, uint8_t sample_volume = 127) {
        const uint32_t desc = next_record_, env = desc + 16, key = desc + 32;
        next_record_ += 48;
        set_w(desc + kDescEnvelope, env);
        set_w(desc + kDescKeyMap, key);
        set_w(desc + kDescWaveTable, 0x80090000u + n);
        set_b(desc + kDescSamplePan, sample_pan);
        set_b(desc + kDescSampleVolume, sample_volume);
        set_w(env + kEnvAttackTime, static_cast<uint32_t>(e.attack));
        set_w(env + kEnvDecayTime, static_cast<uint32_t>(e.decay));
        set_w(env + kEnvReleaseTime, static_cast<uint32_t>(e.release));
        set_b(env + kEnvAttackVolume, e.attack_volume);
        set_b(env + kEnvDecayVolume, e.decay_volume);
        set_b(key + kKeyNextLow, k.next_low);
        set_b(key + kKeyDelay, k.delay);
        set_b(key + kKeyClass, k.cls);
        set_b(key + kKeyFlags, k.flags);
        set_b(key + kKeyBase, k.base);
        set_b(key + kKeyDetune, static_cast<uint8_t>(k.detune));
        set_w(kTable + kSoundTableFirst + 4 * n, desc);
        return desc;
    }

    DedaraContext call(dedara::Func* fn, std::initializer_list<uint32_t> args = {}) {
        testkit::ContextBuilder b(rdram_);
        unsigned i = 0;
        for (uint32_t a : args) b.arg(i++, a);
        fn(rdram_, b);
        return b.ctx();
    }
    uint32_t play(uint32_t n, uint32_t handle = 0) {
        return static_cast<uint32_t>(call(sound_play, {kBank, n, handle}).v0);
    }
    void post(uint32_t object, uint32_t type, uint32_t value = 0) { call(sound_event_post, {object, type, value}); }

    // The queue's pending events with their due times counted from now.
    std::vector<Pending> pending() const {
        std::vector<Pending> out;
        uint32_t due = 0;
        for (uint32_t item = w(kPlayer + kSpQueue + kQueuePendingList); item != 0; item = w(item)) {
            due += w(item + kItemDelta);
            out.push_back({h(item + kItemEvent), w(item + kItemEvent + 4), w(item + kItemEvent + 8),
                           w(item + kItemEvent + 12), due});
            if (out.size() > 1000) break;
        }
        return out;
    }
    std::vector<Pending> pending_of(int32_t type) const {
        std::vector<Pending> out;
        for (const auto& p : pending())
            if (p.type == type) out.push_back(p);
        return out;
    }

    // Calls the handler whenever its next event falls due, up to `until` microseconds.
    void run_for(uint64_t span) {
        const uint64_t until = now_ + span;
        for (int guard = 0; guard < 100000; ++guard) {
            const uint32_t d = w(kPlayer + kSpNextDelay);
            if (now_ + d > until) break;
            now_ += d;
            call(sound_player_handler, {kPlayer});
        }
        now_ = until;
    }
    // Lets the events posted since the last handler call (due now) be handled: the
    // synthesizer's next call comes after the pending delay.
    uint32_t in_use_count() const {
        uint32_t n = 0;
        for (uint32_t o = w(kSoundInUseHead); o != 0 && n < 1000; o = w(o)) ++n;
        return n;
    }

    uint32_t w(uint32_t a) const { return dedara::lwu(rdram_, R(a)); }
    int32_t h(uint32_t a) const { return dedara::lh(rdram_, R(a)); }
    uint32_t b(uint32_t a) const { return dedara::lbu(rdram_, R(a)); }
    float f(uint32_t a) const { return dedara::lwc1(rdram_, R(a)); }
    void set_w(uint32_t a, uint32_t v) { dedara::sw(rdram_, R(a), v); }
    void set_h(uint32_t a, uint32_t v) { dedara::sh(rdram_, R(a), v); }
    void set_b(uint32_t a, uint32_t v) { dedara::sb(rdram_, R(a), v); }
    void set_f(uint32_t a, float v) { dedara::swc1(rdram_, R(a), v); }

    testkit::Fakes fakes_;
    std::vector<VoiceCall> voice_calls_;
    bool voices_available_ = true;
    uint64_t now_ = 0;
    uint32_t next_record_ = kRecords;
};

}  // namespace soundtest
