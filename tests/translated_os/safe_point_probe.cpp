/*
 * Serves save-state requests at the idle thread's safe point, then runs a pending reading and the
 * observer. The test's side posts wake messages to bring passes about and polls shared atomics for
 * the outcome. Install the hook before asking for anything, since every wait depends on its
 * passes.
 */
#include "safe_point_probe.h"

#include <atomic>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "n64os/threads.h"
#include "savestate/safe_point.h"
#include "testkit/game_threads.h"

namespace safe_point_probe {

namespace savestate = bmk::savestate;

namespace {

std::atomic<uint64_t> g_passes{0};
std::mutex g_probe_mutex;
std::function<uint64_t()> g_probe;
std::atomic<int64_t> g_probe_value{-1};
std::atomic<void (*)(uint8_t*)> g_observer{nullptr};

void probing_safe_point(uint8_t* rdram) {
    savestate::save_state_safe_point(rdram);
    {
        std::lock_guard lock(g_probe_mutex);
        // Runs at each pass until `in_turn` clears it, so a reading may repeat; it must not call
        // `in_turn`, which takes this same mutex.
        if (g_probe) g_probe_value.store(static_cast<int64_t>(g_probe()));
    }
    if (auto* observer = g_observer.load()) observer(rdram);
    // Counted last, so a higher count means a whole pass has ended.
    g_passes.fetch_add(1);
}

void pass_safe_point() {
    const uint64_t before = g_passes.load();
    n64os::post_wake_message();
    EXPECT_TRUE(testkit::eventually([&] { return g_passes.load() > before; }));
}

bmk::SaveStateResult serve(uint64_t counter_before) {
    testkit::eventually([&] {
        pass_safe_point();
        return savestate::save_state_last_result().counter != counter_before;
    });
    return savestate::save_state_last_result();
}

}  // namespace

void install() {
    savestate::install_save_state_hooks();
    n64os::set_safe_point_hook(&probing_safe_point);
}

void set_pass_observer(void (*observer)(uint8_t* rdram)) { g_observer.store(observer); }

int64_t in_turn(std::function<uint64_t()> read) {
    {
        std::lock_guard lock(g_probe_mutex);
        g_probe = std::move(read);
        // Values from 2^63 up turn negative and would look like no answer.
        g_probe_value.store(-1);
    }
    testkit::eventually([] {
        n64os::post_wake_message();
        return g_probe_value.load() >= 0;
    });
    // Waits out a reading still running, so `read`'s captures aren't used after the return.
    std::lock_guard lock(g_probe_mutex);
    g_probe = nullptr;
    return g_probe_value.load();
}

bmk::SaveStateResult save(const std::filesystem::path& path) {
    // Taken before the request, or a pass could serve it first and the change would be missed.
    const uint64_t before = savestate::save_state_last_result().counter;
    savestate::request_save_state(path, bmk::SaveCondition{}, false);
    return serve(before);
}

bmk::SaveStateResult load(const std::filesystem::path& path) {
    const uint64_t before = savestate::save_state_last_result().counter;
    std::string error;
    EXPECT_TRUE(savestate::request_load_state(path, &error)) << error;
    return serve(before);
}

}  // namespace safe_point_probe
