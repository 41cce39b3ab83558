// The wait loop of `music_change`: instead of spinning, each pass delivers a host message
// and lets the other game threads run.
#include <xmmintrin.h>

#include <atomic>

#include "translated/hooks/game_hooks.h"
#include "translated/hooks/hook_services.h"

namespace bmk::translated::hooks {

namespace {
// MXCSR bits 0-5: invalid, denormal, divide-by-zero, overflow, underflow, precision.
constexpr uint32_t kSseExceptionFlags = 0x3F;
constexpr uint32_t kHostMessageWaitMs = 1;
}  // namespace

std::atomic<uint32_t> fpu_sticky_flags{0};

void idle_loop_hook(uint8_t* rdram, DedaraContext*) {
    fpu_sticky_flags.fetch_or(_mm_getcsr() & kSseExceptionFlags, std::memory_order_relaxed);
    const HookServices& services = hook_services();
    services.wait_host_message_for(rdram, kHostMessageWaitMs);
    if (!services.exit_requested()) {
        services.preemption_check(rdram);
        return;
    }
    // The runtime is ending: this thread stays parked until the process goes.
    services.park_forever();
}

}  // namespace bmk::translated::hooks
