#include "savestate/requests.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <utility>

#include "log/log_file.h"

namespace bmk::savestate {

namespace {

constexpr int64_t kSafePointLimitNs = 10'000'000'000;

int64_t steady_now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Requests {
    std::mutex mutex;  // the save-state mutex: every field but `kind`
    std::atomic<int32_t> kind{0};
    std::filesystem::path path;
    SaveCondition condition;
    bool quiet = false;
    int64_t request_time = 0;
    std::shared_ptr<State> pending;
    std::string last_refusal;
    SaveStateResult result;
    std::filesystem::path states_folder;
    std::shared_ptr<State> restoring;
    std::atomic<int64_t (*)()> clock{&steady_now_ns};
};

Requests& requests() {
    static Requests* r = new Requests;  // lives until the process ends
    return *r;
}

int64_t now_ns() { return requests().clock.load()(); }

// Counts a finished request and logs its message. The mutex is held.
void finish_locked(Requests& r, bool ok, bool was_load, const std::string& message) {
    r.result.counter += 1;
    r.result.ok = ok;
    r.result.was_load = was_load;
    r.result.quiet = r.quiet && !was_load;
    r.result.message = message;
    r.kind.exchange(0);
    r.quiet = false;
    r.pending.reset();
    std::fprintf(stderr, "[bmk] save state: %s\n", message.c_str());
    std::fflush(stderr);
    drain_log_pipes();
}

}  // namespace

void request_save_state(const std::filesystem::path& path, const SaveCondition& condition, bool quiet) {
    Requests& r = requests();
    std::lock_guard lock(r.mutex);
    if (r.kind.load() != 0) return;
    r.condition = condition;
    r.quiet = quiet;
    r.path = path;
    r.request_time = now_ns();
    r.kind.store(static_cast<int32_t>(RequestKind::Save), std::memory_order_release);
}

bool request_load_state(const std::filesystem::path& path, std::string* out) {
    std::string error;
    std::shared_ptr<State> state = read_state_file(path, error);
    Requests& r = requests();
    if (!state) {
        // A caller that takes the reason reports it itself.
        if (!out) std::fprintf(stderr, "[bmk] save state: load failed: %s\n", error.c_str());
        {
            std::lock_guard lock(r.mutex);
            r.result.counter += 1;
            r.result.ok = false;
            r.result.was_load = true;
            r.result.quiet = false;
            r.result.message = "load failed: " + error;
        }
        if (out) *out = error;
        return false;
    }
    std::lock_guard lock(r.mutex);
    if (r.kind.load() != 0) {
        if (out) *out = "busy";
        return false;
    }
    r.path = path;
    r.pending = std::move(state);
    r.request_time = now_ns();
    r.kind.store(static_cast<int32_t>(RequestKind::Load), std::memory_order_release);
    return true;
}

bool save_state_busy() { return requests().kind.load(std::memory_order_acquire) != 0; }

SaveStateResult save_state_last_result() {
    Requests& r = requests();
    std::lock_guard lock(r.mutex);
    return r.result;
}

void set_states_folder(const std::filesystem::path& folder) {
    Requests& r = requests();
    std::lock_guard lock(r.mutex);
    r.states_folder = folder;
}

std::filesystem::path quicksave_path() {
    Requests& r = requests();
    std::lock_guard lock(r.mutex);
    return r.states_folder / kQuicksaveName;
}

void finish_save_state_request(bool ok, bool was_load, const std::string& message) {
    Requests& r = requests();
    std::lock_guard lock(r.mutex);
    finish_locked(r, ok, was_load, message);
}

RequestKind pending_request_kind() {
    return static_cast<RequestKind>(requests().kind.load(std::memory_order_acquire));
}

SaveCondition pending_save_condition() {
    Requests& r = requests();
    std::lock_guard lock(r.mutex);
    return r.condition;
}

void restart_request_clock() {
    Requests& r = requests();
    std::lock_guard lock(r.mutex);
    r.request_time = now_ns();
}

bool refuse_pending_request(const std::string& reason) {
    Requests& r = requests();
    std::lock_guard lock(r.mutex);
    r.last_refusal = reason;
    const int32_t kind = r.kind.load();
    if (kind == 0 || now_ns() - r.request_time <= kSafePointLimitNs) return false;
    const bool load = kind == static_cast<int32_t>(RequestKind::Load);
    finish_locked(r, false, load, std::string(load ? "load" : "save") + " failed: no safe point (" + reason + ")");
    return true;
}

TakenRequest take_pending_request() {
    Requests& r = requests();
    std::lock_guard lock(r.mutex);
    return TakenRequest{static_cast<RequestKind>(r.kind.load()), r.path, r.pending};
}

void keep_restoring_state(std::shared_ptr<State> state) {
    Requests& r = requests();
    std::shared_ptr<State> previous;
    {
        std::lock_guard lock(r.mutex);
        previous = std::exchange(r.restoring, std::move(state));
    }
}

void set_request_clock_for_tests(int64_t (*now)()) { requests().clock.store(now ? now : &steady_now_ns); }

void reset_save_state_requests_for_tests() {
    Requests& r = requests();
    std::lock_guard lock(r.mutex);
    r.kind.store(0);
    r.path.clear();
    r.condition = SaveCondition{};
    r.quiet = false;
    r.request_time = 0;
    r.pending.reset();
    r.last_refusal.clear();
    r.result = SaveStateResult{};
    r.states_folder.clear();
    r.restoring.reset();
    r.clock.store(&steady_now_ns);
}

}  // namespace bmk::savestate
