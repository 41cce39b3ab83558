// The audio interface replacements and the shell's audio callbacks.
#include <atomic>

#include "dedara/os_replacements.h"
#include "dedara/rdram.h"

namespace dedara {

namespace {
// Bridges the game's audio calls to callbacks the shell registers, which sit as atomics in one
// shared static. A new rate goes to the shell and is then remembered, so the length query can use
// it later. Sample buffers pass straight through, and a missing callback is skipped.
constexpr uint32_t kStartRate = 48000;
constexpr int64_t kNoCallbackBytes = 100;  // what "bytes still queued" is without a callback

struct Audio {
    std::atomic<void (*)(const int16_t*, std::size_t)> queue_samples{nullptr};
    std::atomic<uint32_t (*)()> frames_remaining{nullptr};
    std::atomic<void (*)(uint32_t)> set_frequency{nullptr};
    std::atomic<uint32_t> sample_rate{kStartRate};
};
Audio& audio() {
    static Audio a;
    return a;
}

void set_frequency(uint32_t rate) {
    auto& a = audio();
    if (auto fn = a.set_frequency.load()) fn(rate);
    a.sample_rate.store(rate);
}
}  // namespace

// Does not announce the current rate to the new set_frequency: audio_start or a game call has to
// follow for the shell to hear one.
void set_audio_callbacks(const AudioCallbacks& callbacks) {
    auto& a = audio();
    a.queue_samples.store(callbacks.queue_samples);
    a.frames_remaining.store(callbacks.frames_remaining);
    a.set_frequency.store(callbacks.set_frequency);
}

void audio_start() { set_frequency(kStartRate); }

uint32_t get_audio_sample_rate() { return audio().sample_rate.load(); }

void ai_set_frequency_dedara(uint8_t*, DedaraContext* ctx) {
    const auto rate = static_cast<uint32_t>(ctx->a0);
    set_frequency(rate);
    ctx->v0 = static_cast<int64_t>(uint64_t{rate});
}

void ai_set_next_buffer_dedara(uint8_t* rdram, DedaraContext* ctx) {
    const auto size = static_cast<uint32_t>(ctx->a1);
    auto queue = audio().queue_samples.load();
    // size counts bytes and the callback takes 16-bit samples, so 7 bytes pass on 3 samples.
    if (size >= 2 && queue) {
        // The samples as they lie in RDRAM, in host word order; the shell orders them.
        queue(reinterpret_cast<const int16_t*>(rdram_ptr(rdram, ctx->a0)), size / 2);
    }
    ctx->v0 = 0;
}

void ai_get_length_dedara(uint8_t*, DedaraContext* ctx) {
    auto& a = audio();
    auto frames = a.frames_remaining.load();
    const int64_t remaining = frames ? 4 * int64_t{frames()} : kNoCallbackBytes;
    // With 1000 frames left at 48000 this is 4000 - 800 = 3200; without a callback 100 - 800 is
    // negative and the answer becomes 0.
    const int64_t length = remaining - int64_t{a.sample_rate.load() / 60};
    ctx->v0 = length > 0 ? static_cast<int64_t>(static_cast<uint32_t>(length)) : 0;
}

}  // namespace dedara
