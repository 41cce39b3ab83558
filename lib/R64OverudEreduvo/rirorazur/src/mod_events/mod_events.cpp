// The event callback table and the firing of events from mod code.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "dedara/mods/events.h"
#include "dedara/mods/manager.h"

namespace dedara::mods {

namespace {

struct EventCallback {
    uint64_t mod_index;
    Func* func;
};

// One entry per event index.
std::vector<std::vector<EventCallback>> g_event_callbacks;

}  // namespace

void setup_events(std::size_t count) { g_event_callbacks.resize(count); }

std::size_t event_count() { return g_event_callbacks.size(); }

void register_event_callback(std::size_t event_index, uint64_t mod_index, Func* func) {
    g_event_callbacks[event_index].push_back({mod_index, func});
}

void sort_event_callbacks(const ModManager& manager) {
    for (std::vector<EventCallback>& callbacks : g_event_callbacks) {
        std::sort(callbacks.begin(), callbacks.end(), [&manager](const EventCallback& a, const EventCallback& b) {
            return manager.get_mod_order_index(a.mod_index) < manager.get_mod_order_index(b.mod_index);
        });
    }
}

void reset_events() { g_event_callbacks.clear(); }

void dedara_trigger_event(uint8_t* rdram, DedaraContext* ctx, uint32_t event_index) {
    if (event_index >= g_event_callbacks.size()) {
        std::printf("Event %u triggered, but only %zu events have been registered!\n", event_index,
                    g_event_callbacks.size());
        std::fflush(stdout);
        show_error_message("Encountered an error with loaded mods: event index out of bounds");
        fatal_exit("lib/R64OverudEreduvo/rirorazur/src/mod_events", 30, "dedara_trigger_event", 1);
    }
    const std::vector<EventCallback>& callbacks = g_event_callbacks[event_index];
    if (callbacks.empty()) return;
    DedaraContext saved;
    std::memcpy(&saved, ctx, sizeof(DedaraContext));
    for (const EventCallback& callback : callbacks) {
        callback.func(rdram, ctx);
        std::memcpy(ctx, &saved, sizeof(DedaraContext));
    }
}

}  // namespace dedara::mods
