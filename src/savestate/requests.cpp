#include "savestate/requests.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "input/ports.h"
#include "log/log_file.h"

namespace bmk::savestate {

namespace {

constexpr int64_t kSafePointLimitNs = 10'000'000'000;

// The clock of the 10 s for a safe point: the game's time (the VIs the game was given, 60
// to a second), which stands still while the game cannot run, paused under the menus or
// with the process stopped. The steady clock ran on meanwhile, so a save asked for before
// a stop of 10 s or more (SIGSTOP, a suspended laptop) failed with "no safe point" at the
// first refusal after it, as if the game had had those seconds to reach one.
int64_t game_now_ns() { return static_cast<int64_t>(std::llround(game_time_seconds() * 1e9)); }

// One save or load request, from the moment it is queued until its result.
struct Request {
    uint64_t ticket = 0;
    RequestKind kind = RequestKind::None;
    std::filesystem::path path;
    SaveCondition condition;
    bool quiet = false;
    bool kept = false;  // its result is kept for take_request_result
    bool taken = false;  // the safe point is making it
    int64_t request_time = 0;  // when it became the one served; the 10 s limit counts from it
    std::shared_ptr<State> pending;  // the parsed file of a load
};

struct Requests {
    std::mutex mutex;  // the save-state mutex: every field but `kind`
    std::condition_variable finished;  // a request was finished
    bool ended = false;  // the run has ended: no request is served any more
    std::atomic<int32_t> kind{0};  // the kind of queue.front(), 0 while the queue is empty
    // The requests in the order they came; the front one is served. A second save request
    // used to be dropped without a trace while one was pending (a step then took that other
    // request's result for its own, and its file was never written): a save is now queued
    // or refused with a line.
    std::deque<Request> queue;
    uint64_t last_ticket = 0;
    std::vector<std::pair<uint64_t, SaveStateResult>> kept_results;
    std::string last_refusal;
    SaveStateResult result;
    std::filesystem::path states_folder;
    std::shared_ptr<State> restoring;
    std::atomic<int64_t (*)()> clock{&game_now_ns};
};

Requests& requests() {
    static Requests* r = new Requests;  // lives until the process ends
    return *r;
}

int64_t now_ns() { return requests().clock.load()(); }

// Counts a result and logs its message. The mutex is held.
void count_result_locked(Requests& r, SaveStateOutcome outcome, bool was_load, bool quiet,
                         const std::string& message) {
    r.result.counter += 1;
    r.result.ok = outcome == SaveStateOutcome::Made;
    r.result.outcome = outcome;
    r.result.was_load = was_load;
    r.result.quiet = quiet;
    r.result.message = message;
    std::fprintf(stderr, "[bmk] save state: %s\n", message.c_str());
    std::fflush(stderr);
    drain_log_pipes();
}

// Adds a request at the back; the first one is served at once. The mutex is held.
uint64_t enqueue_locked(Requests& r, Request request) {
    request.ticket = ++r.last_ticket;
    request.request_time = now_ns();
    const uint64_t ticket = request.ticket;
    const bool first = r.queue.empty() && !r.ended;
    r.queue.push_back(std::move(request));
    if (first) r.kind.store(static_cast<int32_t>(r.queue.front().kind), std::memory_order_release);
    return ticket;
}

// Finishes the request being served with a result; the next one is then served, its 10 s
// counted from now. The mutex is held.
void finish_locked(Requests& r, SaveStateOutcome outcome, bool was_load, const std::string& message) {
    bool quiet = false;
    if (!r.queue.empty()) {
        Request& done = r.queue.front();
        quiet = done.quiet && !was_load;
        if (done.kept) {
            SaveStateResult kept{r.result.counter + 1, outcome == SaveStateOutcome::Made, was_load, quiet, message,
                                 outcome};
            r.kept_results.emplace_back(done.ticket, std::move(kept));
        }
        r.queue.pop_front();
    }
    if (r.queue.empty() || r.ended) {
        r.kind.exchange(0);
    } else {
        r.queue.front().request_time = now_ns();
        r.kind.store(static_cast<int32_t>(r.queue.front().kind), std::memory_order_release);
    }
    count_result_locked(r, outcome, was_load, quiet, message);
    r.finished.notify_all();
}

}  // namespace

uint64_t request_save_state(const std::filesystem::path& path, const SaveCondition& condition, bool quiet,
                            WhenBusy when_busy) {
    Requests& r = requests();
    std::lock_guard lock(r.mutex);
    if (!r.queue.empty() && when_busy == WhenBusy::Refuse) {
        count_result_locked(r, SaveStateOutcome::Busy, false, quiet,
                            "save to " + path.string() + " not made: another request is pending");
        return 0;
    }
    Request request;
    request.kind = RequestKind::Save;
    request.path = path;
    request.condition = condition;
    request.quiet = quiet;
    request.kept = when_busy == WhenBusy::Queue;
    return enqueue_locked(r, std::move(request));
}

namespace {

// A load that meets a pending request is not made. A caller that takes the reason gets
// "busy"; a key press's is counted as a failed load with a line, as a refused quick save
// is (it used to be dropped without a word). The mutex is held.
bool refuse_busy_load_locked(Requests& r, const std::filesystem::path& path, std::string* out) {
    if (r.queue.empty()) return false;
    if (out) *out = "busy";
    else {
        count_result_locked(r, SaveStateOutcome::Busy, true, false,
                            "load from " + path.string() + " not made: another request is pending");
    }
    return true;
}

}  // namespace

bool request_load_state(const std::filesystem::path& path, std::string* out, uint64_t* ticket) {
    Requests& r = requests();
    {
        // Before the file is read: while a save is pending, its file may not be written yet,
        // and a load of it used to say "can't open" rather than why it was not made.
        std::lock_guard lock(r.mutex);
        if (refuse_busy_load_locked(r, path, out)) return false;
    }
    std::string error;
    std::shared_ptr<State> state = read_state_file(path, error);
    if (!state) {
        // A caller that takes the reason reports it itself.
        if (!out) std::fprintf(stderr, "[bmk] save state: load failed: %s\n", error.c_str());
        std::error_code ec;
        const bool missing = std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::not_found;
        {
            std::lock_guard lock(r.mutex);
            r.result.counter += 1;
            r.result.ok = false;
            r.result.outcome = missing ? SaveStateOutcome::NoFile : SaveStateOutcome::Unusable;
            r.result.was_load = true;
            r.result.quiet = false;
            r.result.message = "load failed: " + error;
        }
        if (out) *out = error;
        return false;
    }
    std::lock_guard lock(r.mutex);
    if (refuse_busy_load_locked(r, path, out)) return false;  // one came while the file was read
    Request request;
    request.kind = RequestKind::Load;
    request.path = path;
    request.pending = std::move(state);
    request.kept = ticket != nullptr;
    const uint64_t queued = enqueue_locked(r, std::move(request));
    if (ticket) *ticket = queued;
    return true;
}

std::optional<SaveStateResult> take_request_result(uint64_t ticket) {
    Requests& r = requests();
    std::lock_guard lock(r.mutex);
    const auto it = std::find_if(r.kept_results.begin(), r.kept_results.end(),
                                 [ticket](const auto& kept) { return kept.first == ticket; });
    if (it == r.kept_results.end()) return std::nullopt;
    SaveStateResult result = std::move(it->second);
    r.kept_results.erase(it);
    return result;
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

namespace {

std::string request_text(const Request& request) {
    return (request.kind == RequestKind::Load ? "load from " : "save to ") + request.path.string();
}

}  // namespace

std::string untaken_request_pending() {
    Requests& r = requests();
    std::lock_guard lock(r.mutex);
    for (const Request& request : r.queue) {
        if (!request.kept) return request_text(request);
    }
    return "";
}

void end_save_state_requests(const std::string& why, std::chrono::milliseconds wait) {
    Requests& r = requests();
    std::unique_lock lock(r.mutex);
    r.ended = true;
    r.kind.store(0, std::memory_order_release);
    // The one being made is finished first: its own line says what became of it. The end
    // said it was not made while it was being written, and its "saved" line came after.
    r.finished.wait_for(lock, wait, [&] { return r.queue.empty() || !r.queue.front().taken; });
    for (const Request& request : r.queue) {
        if (request.taken) {
            std::fprintf(stderr, "[bmk] save state: %s not finished: the run ended while it was being made\n",
                         request_text(request).c_str());
        } else if (!request.kept) {
            std::fprintf(stderr, "[bmk] save state: %s not made: the run ended first (%s)\n",
                         request_text(request).c_str(), why.c_str());
        }
    }
    std::fflush(stderr);
}

void finish_save_state_request(SaveStateOutcome outcome, bool was_load, const std::string& message) {
    Requests& r = requests();
    std::lock_guard lock(r.mutex);
    // Past the end only the request being made is finished: the others were said not made.
    if (r.ended && (r.queue.empty() || !r.queue.front().taken)) return;
    finish_locked(r, outcome, was_load, message);
}

RequestKind pending_request_kind() {
    return static_cast<RequestKind>(requests().kind.load(std::memory_order_acquire));
}

SaveCondition pending_save_condition() {
    Requests& r = requests();
    std::lock_guard lock(r.mutex);
    return r.queue.empty() ? SaveCondition{} : r.queue.front().condition;
}

void restart_request_clock() {
    Requests& r = requests();
    std::lock_guard lock(r.mutex);
    if (!r.queue.empty()) r.queue.front().request_time = now_ns();
}

bool refuse_pending_request(const std::string& reason) {
    Requests& r = requests();
    std::lock_guard lock(r.mutex);
    r.last_refusal = reason;
    if (r.ended || r.queue.empty() || now_ns() - r.queue.front().request_time <= kSafePointLimitNs) return false;
    const bool load = r.queue.front().kind == RequestKind::Load;
    finish_locked(r, SaveStateOutcome::NoSafePoint, load,
                  std::string(load ? "load" : "save") + " failed: no safe point (" + reason + ")");
    return true;
}

TakenRequest take_pending_request() {
    Requests& r = requests();
    std::lock_guard lock(r.mutex);
    if (r.queue.empty() || r.ended) return TakenRequest{};
    Request& front = r.queue.front();
    front.taken = true;
    return TakenRequest{front.kind, front.path, front.pending};
}

void keep_restoring_state(std::shared_ptr<State> state) {
    Requests& r = requests();
    std::shared_ptr<State> previous;
    {
        std::lock_guard lock(r.mutex);
        previous = std::exchange(r.restoring, std::move(state));
    }
}

void set_request_clock_for_tests(int64_t (*now)()) { requests().clock.store(now ? now : &game_now_ns); }

void reset_save_state_requests_for_tests() {
    Requests& r = requests();
    std::lock_guard lock(r.mutex);
    r.kind.store(0);
    r.ended = false;
    r.queue.clear();
    r.last_ticket = 0;
    r.kept_results.clear();
    r.last_refusal.clear();
    r.result = SaveStateResult{};
    r.states_folder.clear();
    r.restoring.reset();
    r.clock.store(&game_now_ns);
}

}  // namespace bmk::savestate
