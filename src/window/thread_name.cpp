// Game threads: their names and their floating-point mode.
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include <mutex>
#include <string>

#include "common/environment.h"
#include "window/window.h"
#include "window/window_state.h"

namespace bmk {
namespace {

// Flush-to-zero and denormals-are-zero in MXCSR.
constexpr unsigned kFlushToZeroBits = 0x8040;

std::mutex ftz_mutex;
int ftz_state = -1;  // -1 not read yet; guarded by ftz_mutex

}  // namespace

bool ftz_enabled() {
    std::lock_guard lock(ftz_mutex);
    if (ftz_state < 0) {
        const auto value = env_switch("BMK_FTZ");
        ftz_state = (!value || value->empty() || (*value)[0] != '0') ? 1 : 0;
    }
    return ftz_state == 1;
}

std::string game_thread_name(int32_t thread_id) {
    if (ftz_enabled()) {
#if defined(__SSE__)
        _mm_setcsr(_mm_getcsr() | kFlushToZeroBits);
#endif
    }
    return "Game Thread " + std::to_string(thread_id);
}

void reset_ftz_for_tests() {
    std::lock_guard lock(ftz_mutex);
    ftz_state = -1;
}

void reset_window_state_for_tests() {
    reset_tick_for_tests();
    reset_ftz_for_tests();
    window_shared().focused.store(true);
}

}  // namespace bmk
