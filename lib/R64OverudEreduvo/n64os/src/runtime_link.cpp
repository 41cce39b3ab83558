// The runtime state the OS layer reads.
#include "n64os/runtime_link.h"

#include <atomic>
#include <cstdio>

namespace n64os {

namespace {
// Forwards the layer's questions and notices to callbacks kept in atomic pointers that start out
// null. Without a callback, the two queries answer false, the shutdown wait returns at once and a
// start failure is printed to stderr.
std::atomic<bool (*)()> g_exit_requested{nullptr};
std::atomic<bool (*)()> g_game_started{nullptr};
std::atomic<void (*)()> g_wait_renderer_shutdown{nullptr};
std::atomic<void (*)(const char*)> g_start_failed{nullptr};
}  // namespace

// The four stores are separate, so a concurrent caller may meet new and old callbacks mixed.
void set_runtime_link(const RuntimeLink& link) {
    g_exit_requested.store(link.exit_requested);
    g_game_started.store(link.game_started);
    g_wait_renderer_shutdown.store(link.wait_renderer_shutdown);
    g_start_failed.store(link.start_failed);
}

bool exit_requested() {
    auto fn = g_exit_requested.load();
    return fn && fn();
}

bool game_started() {
    auto fn = g_game_started.load();
    return fn && fn();
}

void wait_renderer_shutdown() {
    if (auto fn = g_wait_renderer_shutdown.load()) fn();
}

void start_failed(const char* cause) {
    if (auto fn = g_start_failed.load()) {
        fn(cause);
    } else {
        std::fprintf(stderr, "%s\n", cause);
    }
}

}  // namespace n64os
