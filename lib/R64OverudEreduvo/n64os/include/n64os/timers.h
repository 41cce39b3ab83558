#pragma once
// Time on the host: the count register derived from a steady clock (or, when running
// faster than real time, from the retraces released), the speed multiplier, the game's
// timers fired by the Timer Thread as host messages, and the clock and sleep helpers.
#include <concurrentqueue.h>  // before the semaphore header, which relies on it
#include <lightweightsemaphore.h>

#include <cstddef>
#include <cstdint>
#include <variant>

namespace n64os {

inline constexpr uint64_t kCountsPerMs = 46875;      // at speed 1
inline constexpr uint64_t kCountsPerVi = 781250;     // one retrace at 60 Hz

// The steady clock the layer measures time with. The system clock is used unless tests
// install another one.
class Clock {
public:
    virtual ~Clock() = default;
    virtual int64_t now_ns() = 0;
    virtual void sleep_ms(int64_t ms) = 0;
    // Takes one count of `sem`, waiting up to `timeout_us` (negative: no limit).
    virtual bool wait(moodycamel::LightweightSemaphore& sem, int64_t timeout_us) = 0;
    // Gives the processor away once while polling.
    virtual void yield() = 0;
};

Clock& clock();
// Installs `c` (null: the system clock) and takes the time origin from it again.
// Only the tests call this: with a clock they drive themselves.
void set_clock(Clock* c);

// The console's timer record in RDRAM. The two 64-bit fields are single host values.
struct N64Timer {
    uint32_t next;
    uint32_t prev;
    uint64_t interval;  // 0 = one-shot
    uint64_t value;     // count at which it expires
    uint32_t mq;
    uint32_t msg;
};
static_assert(offsetof(N64Timer, interval) == 0x08);
static_assert(offsetof(N64Timer, value) == 0x10);
static_assert(offsetof(N64Timer, mq) == 0x18);
static_assert(offsetof(N64Timer, msg) == 0x1C);

struct AddTimerAction {
    uint32_t timer;
};
struct RemoveTimerAction {
    uint32_t timer;
};
using TimerAction = std::variant<AddTimerAction, RemoveTimerAction>;

N64Timer* timer_record(uint8_t* rdram, uint32_t timer);

uint64_t cpu_count_now();
uint64_t get_cpu_count();
uint64_t get_cpu_time();
int32_t set_timer(uint8_t* rdram, uint32_t timer, uint64_t countdown, uint64_t interval, uint32_t mq, uint32_t msg);

void set_speed_multiplier(uint32_t n);  // 0 is taken as 1
uint32_t get_speed_multiplier();
void record_vi_time();

int64_t get_time_origin();   // steady-clock nanoseconds
int64_t time_since_start();  // nanoseconds since the time origin
void sleep_until(int64_t steady_ns);
void sleep_ms(uint32_t ms);

void start_timer_thread(uint8_t* rdram);
void timer_thread_main(uint8_t* rdram);

// Tests: stop the Timer Thread if it runs, drop pending timer actions, reset the speed
// multiplier and the lockstep anchor.
void reset_timers_for_tests();

}  // namespace n64os
