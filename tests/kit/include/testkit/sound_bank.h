#pragma once
// The game's sound-effect player in RDRAM with a planted sound bank: the player set up by the
// real `sound_player_init` on its own heap, the real event queue and list routines, recording
// fakes of the synthesizer's voice calls, sounds planted by number (descriptor, envelope, key
// map), the queue's pending events, and a clock that calls the handler whenever the
// synthesizer would. Header only: include it from targets that link bmk_translated.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "dedara/kit.h"
#include "testkit/context_builder.h"
#include "testkit/fakes.h"
#include "translated/audio/audio_ram.h"
#include "translated/audio/sound.h"

namespace testkit {

// Where the player, its heap and the bank live. The defaults sit clear of the game RAM the
// scene and fight records use.
struct SoundPlayerLayout {
    uint32_t player = 0x80070000u;
    uint32_t heap = 0x80070100u;  // `audio_heap` record
    uint32_t synth = 0x80070200u;
    uint32_t config = 0x80070300u;
    uint32_t bank = 0x80071000u;
    uint32_t table = 0x80071100u;    // sound table: the descriptor of sound n at + 12 + 4n (n below 500)
    uint32_t records = 0x80072000u;  // descriptors, envelopes and key maps, 48 bytes a sound
    uint32_t heap_start = 0x80100000u;
    uint32_t heap_length = 0x10000u;
};

struct SoundKeyMap {
    uint8_t next_low = 0, delay = 0, cls = 0, flags = 0, base = 60;
    int8_t detune = 0;
};
struct SoundEnvelope {
    int32_t attack = 10000, decay = 200000, release = 50000;
    uint8_t attack_volume = 127, decay_volume = 100;
};

// A pending event of the player's queue; `due` counts microseconds from now.
struct SoundPending {
    int32_t type;
    uint32_t target, value, extra, due;
};

// A call of one of the synthesizer's voice routines: `voice` is the sound object whose voice
// record it got, `at` the rig's clock.
struct SoundVoiceCall {
    uint32_t vram;
    uint32_t voice;
    int64_t a2, a3;
    uint64_t at;
};

class SoundPlayerRig {
public:
    explicit SoundPlayerRig(SoundPlayerLayout layout = {}) : layout_(layout) {}
    SoundPlayerRig(const SoundPlayerRig&) = delete;
    SoundPlayerRig& operator=(const SoundPlayerRig&) = delete;

    const SoundPlayerLayout& layout() const { return layout_; }

    // Plants the player's pointers, heap, synthesizer word, cent ratios and the empty bank into
    // cleared RDRAM, registers the translated routines by address, and puts the recording fakes
    // of the synthesizer in `fakes`. Starts the clock and the record area afresh.
    void plant(uint8_t* rdram, Fakes& fakes) {
        using namespace bmk::translated::audio_ram;
        using namespace bmk::translated::sound_ram;
        rdram_ = rdram;
        calls.clear();
        voices_available = true;
        now = 0;
        last_call_ = 0;
        next_record_ = layout_.records;
        for (const auto& f : dedara::registered_functions()) dedara::register_function_address(f.vram, f.func);
        set_f(kCentRatioUp, static_cast<float>(std::pow(2.0, 1.0 / 1200.0)));
        set_f(kCentRatioDown, static_cast<float>(std::pow(2.0, -1.0 / 1200.0)));
        set_w(0x8004815Cu, layout_.player);  // the player's pointer word
        set_w(layout_.heap + kHeapBase, layout_.heap_start);
        set_w(layout_.heap + kHeapCurrent, layout_.heap_start);
        set_w(layout_.heap + kHeapLength, layout_.heap_length);
        set_w(kSynthDriverPointer, layout_.synth);
        set_w(layout_.bank + kBankSoundTable, layout_.table);
        fakes.add(kSynthAddPlayer);
        fakes.add(kSynthAllocVoice, [this](uint8_t*, DedaraContext* ctx) {
            record(kSynthAllocVoice, ctx);
            ctx->v0 = voices_available ? 1 : 0;
        });
        for (uint32_t v : {kSynthStartVoice, kSynthSetVolume, kSynthSetPan, kSynthSetPitch, kSynthSetFxMix, kSynthStopVoice,
                           kSynthFreeVoice}) {
            fakes.add(v, [this, v](uint8_t*, DedaraContext* ctx) { record(v, ctx); });
        }
    }

    // `sound_player_init` with a configuration of these counts (the game's: 64, 64, 6, 8).
    void init(uint32_t objects = 64, uint32_t events = 64, uint32_t limit = 6, uint32_t classes = 8) {
        set_w(layout_.config + 0, objects);
        set_w(layout_.config + 4, events);
        set_w(layout_.config + 8, limit);
        set_w(layout_.config + 12, layout_.heap);
        set_h(layout_.config + 16, classes);
        call(bmk::translated::sound_player_init, {layout_.config});
        last_call_ = now;
    }

    // Plants sound n: its descriptor (wave table 0x80090000 + n), envelope and key map.
    // Returns the descriptor's address.
    uint32_t add_sound(uint32_t n, SoundKeyMap k = {}, SoundEnvelope e = {}, uint8_t sample_pan = 64, uint8_t sample_volume = 127) {
        // The bank's own byte layout, written out here rather than taken from the player's
        // offsets, so that a wrong offset in the player reads the wrong field.
        const uint32_t desc = next_record_, env = desc + 16, key = desc + 32;
        next_record_ += 48;
        set_w(desc + 0, env);                     // envelope
        set_w(desc + 4, key);                     // key map
        set_w(desc + 8, 0x80090000u + n);         // wave table
        set_b(desc + 12, sample_pan);
        set_b(desc + 13, sample_volume);
        set_w(env + 0, static_cast<uint32_t>(e.attack));
        set_w(env + 4, static_cast<uint32_t>(e.decay));
        set_w(env + 8, static_cast<uint32_t>(e.release));
        set_b(env + 12, e.attack_volume);
        set_b(env + 13, e.decay_volume);
        set_b(key + 0, k.next_low);
        set_b(key + 1, k.delay);
        set_b(key + 2, k.cls);
        set_b(key + 3, k.flags);
        set_b(key + 4, k.base);
        set_b(key + 5, static_cast<uint8_t>(k.detune));
        set_w(descriptor_slot(n), desc);
        return desc;
    }
    // The table word that holds sound n's descriptor.
    uint32_t descriptor_slot(uint32_t n) const { return layout_.table + bmk::translated::sound_ram::kSoundTableFirst + 4 * n; }

    DedaraContext call(dedara::Func* fn, std::initializer_list<uint32_t> args = {}) {
        ContextBuilder b(rdram_);
        unsigned i = 0;
        for (uint32_t a : args) b.arg(i++, a);
        fn(rdram_, b);
        return b.ctx();
    }
    // `sound_play` on the planted bank; returns the chain head.
    uint32_t play(uint32_t n, uint32_t handle = 0) {
        return static_cast<uint32_t>(call(bmk::translated::sound_play, {layout_.bank, n, handle}).v0);
    }
    void post(uint32_t object, uint32_t type, uint32_t value = 0) {
        call(bmk::translated::sound_event_post, {object, type, value});
    }

    // The queue's pending events in their order, with their due times counted from now.
    std::vector<SoundPending> pending() const {
        using namespace bmk::translated::audio_ram;
        using namespace bmk::translated::sound_ram;
        std::vector<SoundPending> out;
        uint32_t due = 0;
        for (uint32_t item = w(layout_.player + kSpQueue + kQueuePendingList); item != 0; item = w(item)) {
            due += w(item + kItemDelta);
            out.push_back({h(item + kItemEvent), w(item + kItemEvent + 4), w(item + kItemEvent + 8), w(item + kItemEvent + 12), due});
            if (out.size() > 1000) break;
        }
        return out;
    }
    std::vector<SoundPending> pending_of(int32_t type, uint32_t target = 0) const {
        std::vector<SoundPending> out;
        for (const auto& p : pending())
            if (p.type == type && (target == 0 || p.target == target)) out.push_back(p);
        return out;
    }

    // Calls the handler whenever the synthesizer would, up to `span` microseconds on: each call
    // comes the handler's last delay after the call before it (or after `init`), whatever the
    // spans the time was run in.
    void run_for(uint64_t span) {
        using namespace bmk::translated::sound_ram;
        const uint64_t until = now + span;
        for (int guard = 0; guard < 100000; ++guard) {
            const uint64_t due = last_call_ + w(layout_.player + kSpNextDelay);
            if (due > until) break;
            now = due;
            call(bmk::translated::sound_player_handler, {layout_.player});
            last_call_ = now;
        }
        now = until;
    }

    // Objects on the in-use list, newest first.
    std::vector<uint32_t> in_use() const {
        std::vector<uint32_t> out;
        for (uint32_t o = w(bmk::translated::sound_ram::kSoundInUseHead); o != 0 && out.size() < 1000; o = w(o)) out.push_back(o);
        return out;
    }
    uint32_t in_use_count() const { return static_cast<uint32_t>(in_use().size()); }

    std::vector<SoundVoiceCall> voice_calls(uint32_t vram, uint32_t object = 0) const {
        std::vector<SoundVoiceCall> out;
        for (const auto& c : calls)
            if (c.vram == vram && (object == 0 || c.voice == object)) out.push_back(c);
        return out;
    }

    // Every voice call, in order.
    std::vector<SoundVoiceCall> calls;
    // What the voice allocation answers.
    bool voices_available = true;
    // The clock of `run_for`, microseconds.
    uint64_t now = 0;

private:
    void record(uint32_t vram, const DedaraContext* ctx) {
        EXPECT_EQ(static_cast<uint32_t>(ctx->a0), layout_.synth);
        calls.push_back({vram, static_cast<uint32_t>(ctx->a1) - bmk::translated::sound_ram::kSoVoice, ctx->a2, ctx->a3, now});
    }
    static int64_t at(uint32_t a) { return static_cast<int32_t>(a); }
    uint32_t w(uint32_t a) const { return dedara::lwu(rdram_, at(a)); }
    int32_t h(uint32_t a) const { return dedara::lh(rdram_, at(a)); }
    void set_w(uint32_t a, uint32_t v) { dedara::sw(rdram_, at(a), v); }
    void set_h(uint32_t a, uint32_t v) { dedara::sh(rdram_, at(a), v); }
    void set_b(uint32_t a, uint32_t v) { dedara::sb(rdram_, at(a), v); }
    void set_f(uint32_t a, float v) { dedara::swc1(rdram_, at(a), v); }

    SoundPlayerLayout layout_;
    uint8_t* rdram_ = nullptr;
    uint32_t next_record_ = 0;
    uint64_t last_call_ = 0;  // the clock at the handler's last call
};

}  // namespace testkit
