/*
 * Supplies the seconds stamped on diagnostic lines, from a clock a test has installed through an
 * atomic pointer, or else from game_time_seconds().
 */
#include "diagnostics/game_clock.h"

#include <atomic>

#include "input/ports.h"

namespace bmk::diagnostics {
namespace {
std::atomic<GameClockFn> g_test_clock{nullptr};
}  // namespace

double diagnostic_game_time() {
    if (GameClockFn clock = g_test_clock.load(std::memory_order_acquire)) [[unlikely]]
        return clock();
    return game_time_seconds();
}

void set_game_clock_for_tests(GameClockFn clock) { g_test_clock.store(clock, std::memory_order_release); }

}  // namespace bmk::diagnostics
