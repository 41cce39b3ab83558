// The count register, the speed multiplier, the clock helpers and the Timer Thread.
#include "n64os/timers.h"

#include <atomic>
#include <chrono>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unordered_map>

#include "n64os/messages.h"
#include "n64os/records.h"
#include "n64os/threads.h"

namespace n64os {

namespace {

class SystemClock final : public Clock {
public:
    int64_t now_ns() override {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void sleep_ms(int64_t ms) override {
        if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    bool wait(moodycamel::LightweightSemaphore& sem, int64_t timeout_us) override {
        return timeout_us < 0 ? sem.wait() : sem.wait(timeout_us);
    }
    void yield() override { std::this_thread::yield(); }
};

struct TimeState {
    SystemClock system;
    std::atomic<Clock*> clock{&system};
    std::atomic<int64_t> origin{system.now_ns()};
    std::atomic<uint32_t> speed{1};
    // The lockstep anchor. Both halves change together: readers retry while the
    // sequence number is odd or moved, so a count never mixes two retraces.
    std::atomic<uint32_t> anchor_sequence{0};
    std::atomic<int64_t> anchor_time{0};  // nanoseconds since the time origin
    std::atomic<uint64_t> anchor_retraces{0};
    // In lockstep the Timer Thread may wait for a count that only a retrace brings: it
    // raises the flag before it reads the anchor, and the retrace that finds the flag
    // raised gives the semaphore one count without an action, noted in `timer_wakes`.
    std::atomic<bool> timer_wants_retrace{false};
    std::atomic<uint32_t> timer_wakes{0};
    // The timer lock: a timer record's interval, queue and message are written by
    // set_timer on a game thread and read by the Timer Thread when the timer fires.
    std::mutex timer_mutex;
    moodycamel::ConcurrentQueue<TimerAction> timer_queue{192};
    moodycamel::LightweightSemaphore timer_semaphore;
    std::thread timer_thread;
    std::atomic<bool> timer_stop{false};
};

// Lives for the whole process: the Timer Thread is never joined.
TimeState& time_state() {
    static TimeState* s = new TimeState;
    return *s;
}

// The time origin is taken while the program's static objects are initialised.
[[maybe_unused]] const bool g_origin_taken = (time_state(), true);

uint64_t load_value(N64Timer* t) { return std::atomic_ref<uint64_t>(t->value).load(std::memory_order_relaxed); }
void store_value(N64Timer* t, uint64_t v) { std::atomic_ref<uint64_t>(t->value).store(v, std::memory_order_relaxed); }

void read_anchor(int64_t& time, uint64_t& retraces) {
    TimeState& s = time_state();
    for (;;) {
        const uint32_t before = s.anchor_sequence.load();
        if (before & 1u) continue;
        time = s.anchor_time.load();
        retraces = s.anchor_retraces.load();
        if (s.anchor_sequence.load() == before) return;
    }
}

// The active timers ordered by (value, address). Each address has one entry; the value
// it was inserted with is kept beside it, so re-arming a timer that is still active
// removes the old entry and inserts a new one instead of changing a key in place.
class ActiveTimers {
public:
    bool empty() const { return order_.empty(); }

    void insert(uint64_t value, uint32_t timer) {
        erase(timer);
        order_.emplace(value, timer);
        key_[timer] = value;
    }

    void erase(uint32_t timer) {
        auto it = key_.find(timer);
        if (it == key_.end()) return;
        order_.erase({it->second, timer});
        key_.erase(it);
    }

    std::pair<uint64_t, uint32_t> take_first() {
        const auto first = *order_.begin();
        order_.erase(order_.begin());
        key_.erase(first.second);
        return first;
    }

    void apply(uint8_t* rdram, const TimerAction& action) {
        if (const auto* add = std::get_if<AddTimerAction>(&action)) {
            insert(load_value(timer_record(rdram, add->timer)), add->timer);
        } else if (const auto* remove = std::get_if<RemoveTimerAction>(&action)) {
            erase(remove->timer);
        }
    }

private:
    std::set<std::pair<uint64_t, uint32_t>> order_;
    std::unordered_map<uint32_t, uint64_t> key_;
};

TimerAction take_action() {
    TimerAction a;
    while (!time_state().timer_queue.try_dequeue(a)) {
    }
    return a;
}

// Handles one count taken from the timer semaphore: a retrace's wake-up carries nothing,
// any other count has its action in the queue.
void take_signalled(uint8_t* rdram, ActiveTimers& active) {
    std::atomic<uint32_t>& wakes = time_state().timer_wakes;
    uint32_t n = wakes.load();
    while (n != 0) {
        if (wakes.compare_exchange_weak(n, n - 1)) return;
    }
    active.apply(rdram, take_action());
}

// Nanoseconds at the current speed for `counts` counts, whole microseconds, kept far
// from overflow.
int64_t counts_to_ns(uint64_t counts, uint64_t speed) {
    const unsigned __int128 us = static_cast<unsigned __int128>(counts) * 1000u / (kCountsPerMs * speed);
    constexpr int64_t kFar = std::numeric_limits<int64_t>::max() / 4;
    return us > static_cast<unsigned __int128>(kFar / 1000) ? kFar : static_cast<int64_t>(us) * 1000;
}

// Steady-clock time at which the count reaches `value` at the current speed. In lockstep
// the count moves with the clock only inside the current retrace: a value at or past the
// next retrace has no time on the clock, and the Timer Thread is woken by that retrace.
std::optional<int64_t> expiry_time(uint64_t value) {
    TimeState& s = time_state();
    const uint64_t speed = get_speed_multiplier();
    if (speed < 2) return get_time_origin() + counts_to_ns(value, speed);
    s.timer_wants_retrace.store(true);
    int64_t anchor_time;
    uint64_t retraces;
    read_anchor(anchor_time, retraces);
    const uint64_t base = kCountsPerVi * retraces;
    if (value <= base) return get_time_origin() + anchor_time;
    if (value - base >= kCountsPerVi) return std::nullopt;
    return get_time_origin() + anchor_time + counts_to_ns(value - base, speed);
}

void fire(uint8_t* rdram, ActiveTimers& active, uint32_t timer) {
    N64Timer* t = timer_record(rdram, timer);
    uint32_t mq = 0;
    uint32_t msg = 0;
    uint64_t interval = 0;
    uint64_t value = 0;
    {
        std::lock_guard lock(time_state().timer_mutex);
        mq = t->mq;
        msg = t->msg;
        interval = t->interval;
        if (interval != 0) {
            value = interval + cpu_count_now();
            store_value(t, value);
        }
    }
    post_host_message(mq, msg, false, MessageSource::Timer);
    if (interval != 0) active.insert(value, timer);
}

}  // namespace

Clock& clock() { return *time_state().clock.load(); }

void set_clock(Clock* c) {
    TimeState& s = time_state();
    s.clock.store(c ? c : &s.system);
    s.origin.store(clock().now_ns());
}

N64Timer* timer_record(uint8_t* rdram, uint32_t timer) {
    return game_record<N64Timer>(rdram, timer, "timer record");
}

uint64_t cpu_count_now() {
    const uint64_t speed = get_speed_multiplier();
    const int64_t elapsed = time_since_start();
    if (speed < 2) {
        const uint64_t us = elapsed > 0 ? static_cast<uint64_t>(elapsed) / 1000u : 0;
        return static_cast<uint64_t>(static_cast<unsigned __int128>(speed) * kCountsPerMs * us / 1000u);
    }
    int64_t anchor_time;
    uint64_t retraces;
    read_anchor(anchor_time, retraces);
    const int64_t d = elapsed - anchor_time;
    const uint64_t since = d > 0 ? static_cast<uint64_t>(d) : 0;
    const unsigned __int128 inside = static_cast<unsigned __int128>(speed) * since * kCountsPerMs / 1000000u;
    const uint64_t capped = inside > kCountsPerVi - 1 ? kCountsPerVi - 1 : static_cast<uint64_t>(inside);
    return capped + kCountsPerVi * retraces;
}

uint64_t get_cpu_count() { return cpu_count_now(); }

uint64_t get_cpu_time() { return cpu_count_now(); }

int32_t set_timer(uint8_t* rdram, uint32_t timer, uint64_t countdown, uint64_t interval, uint32_t mq, uint32_t msg) {
    N64Timer* t = timer_record(rdram, timer);
    {
        std::lock_guard lock(time_state().timer_mutex);
        const uint64_t value = cpu_count_now() + (countdown != 0 ? countdown : interval);
        store_value(t, value);
        t->interval = interval;
        t->mq = mq;
        t->msg = msg;
    }
    time_state().timer_queue.enqueue(AddTimerAction{timer});
    time_state().timer_semaphore.signal();
    return 0;
}

void set_speed_multiplier(uint32_t n) { time_state().speed.store(n == 0 ? 1 : n); }

uint32_t get_speed_multiplier() { return time_state().speed.load(); }

void record_vi_time() {
    TimeState& s = time_state();
    s.anchor_sequence.fetch_add(1);
    s.anchor_time.store(time_since_start());
    s.anchor_retraces.fetch_add(1);
    s.anchor_sequence.fetch_add(1);
    if (s.timer_wants_retrace.exchange(false)) {
        s.timer_wakes.fetch_add(1);
        s.timer_semaphore.signal();
    }
}

int64_t get_time_origin() { return time_state().origin.load(); }

int64_t time_since_start() { return clock().now_ns() - get_time_origin(); }

void sleep_until(int64_t steady_ns) {
    const int64_t now = clock().now_ns();
    if (now < steady_ns) clock().sleep_ms((steady_ns - now + 999999) / 1000000);
}

void sleep_ms(uint32_t ms) { clock().sleep_ms(ms); }

void start_timer_thread(uint8_t* rdram) {
    time_state().timer_stop.store(false);
    time_state().timer_thread = start_runtime_thread("Timer Thread", [rdram] { timer_thread_main(rdram); });
}

void timer_thread_main(uint8_t* rdram) {
    set_host_thread_name("Timer Thread");
    set_host_thread_priority(3);
    TimeState& s = time_state();
    ActiveTimers active;
    for (;;) {
        while (s.timer_semaphore.tryWait()) {
            if (s.timer_stop.load()) return;
            take_signalled(rdram, active);
        }
        while (active.empty()) {
            if (!clock().wait(s.timer_semaphore, -1)) continue;
            if (s.timer_stop.load()) return;
            take_signalled(rdram, active);
        }
        const auto [value, timer] = active.take_first();
        const std::optional<int64_t> expiry = expiry_time(value);
        if (!expiry) {
            // Only a retrace (or a new action) can change what is due.
            const bool woken = clock().wait(s.timer_semaphore, -1);
            active.insert(value, timer);
            if (s.timer_stop.load()) return;
            if (woken) take_signalled(rdram, active);
            continue;
        }
        const int64_t now = clock().now_ns();
        if (*expiry > now) {
            const int64_t ms = (*expiry - now) / 1000000;
            if (ms > 0 && clock().wait(s.timer_semaphore, ms * 1000)) {
                if (s.timer_stop.load()) return;
                active.insert(value, timer);
                take_signalled(rdram, active);
                continue;
            }
        }
        fire(rdram, active, timer);
    }
}

void reset_timers_for_tests() {
    TimeState& s = time_state();
    if (s.timer_thread.joinable()) {
        s.timer_stop.store(true);
        s.timer_semaphore.signal();
        s.timer_thread.join();
    }
    TimerAction a;
    while (s.timer_queue.try_dequeue(a)) {
    }
    while (s.timer_semaphore.tryWait()) {
    }
    s.timer_wants_retrace.store(false);
    s.timer_wakes.store(0);
    s.timer_stop.store(false);
    s.speed.store(1);
    s.anchor_sequence.store(0);
    s.anchor_time.store(0);
    s.anchor_retraces.store(0);
}

}  // namespace n64os
