#pragma once
// Counters of the work that flows through the program, printed by the main-thread tick.
// The Gfx Thread, the audio path and the VI Thread increment them; the tick reads them.
#include <atomic>
#include <cstdint>

namespace bmk {

struct ActivityCounters {
    std::atomic<uint64_t> dls{0};             // display lists handed to the renderer
    std::atomic<uint64_t> rdplists{0};        // RDP command lists
    std::atomic<uint64_t> screens{0};         // screen updates
    std::atomic<uint64_t> audtasks{0};        // audio tasks started
    std::atomic<uint64_t> aibufs{0};          // audio buffers queued by the game
    std::atomic<uint64_t> origin_changes{0};  // VI origin changes

    // Audio statistics.
    std::atomic<uint64_t> audio_input_samples{0};
    std::atomic<uint64_t> audio_input_peak{0};
    std::atomic<uint64_t> audio_output_peak_milli{0};  // output peak x 1000
    std::atomic<uint64_t> audio_output_bytes{0};
};

ActivityCounters& activity_counters();
void reset_activity_counters_for_tests();

// Raises an atomic maximum.
inline void raise_to(std::atomic<uint64_t>& value, uint64_t candidate) {
    uint64_t seen = value.load(std::memory_order_relaxed);
    while (candidate > seen && !value.compare_exchange_weak(seen, candidate, std::memory_order_relaxed)) {
    }
}

}  // namespace bmk
