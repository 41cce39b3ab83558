#pragma once
// N64 threads on host threads. Every N64 thread runs on a host thread of its own and
// exactly one of them executes game code at a time: the one holding the turn. The turn
// passes from thread to thread through per-thread run semaphores, and only inside OS
// calls (blocking queue operations, starts, priority changes, a thread's end) or in the
// idle loop. The thread records and thread lists live in RDRAM.
#include <concurrentqueue.h>  // before the semaphore header, which relies on it
#include <lightweightsemaphore.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "dedara/resume.h"
#include "platform/host_thread.h"

namespace n64os {

struct UltraThreadContext;

// The console's thread record as it sits in RDRAM (host word order: the halfword at
// console offset 0x10 is found at host offset 0x12).
struct N64Thread {
    uint32_t next;      // next thread in the list this one is in; 0 ends the list
    int32_t priority;   // larger is more urgent
    uint32_t queue;     // list id the thread was last inserted into; 0 once popped
    uint32_t unused_0c;
    uint16_t unused_10;
    uint16_t state;     // 0 created, 1 started
    int32_t id;
    uint32_t unused_18;
    uint32_t unused_1c;
    UltraThreadContext* context;  // host side of the thread; null once revoked
    uint32_t initial_sp;          // stack top given at creation minus 16
};
static_assert(offsetof(N64Thread, priority) == 0x04);
static_assert(offsetof(N64Thread, queue) == 0x08);
static_assert(offsetof(N64Thread, state) == 0x12);
static_assert(offsetof(N64Thread, id) == 0x14);
static_assert(offsetof(N64Thread, context) == 0x20);
static_assert(offsetof(N64Thread, initial_sp) == 0x28);

inline constexpr uint32_t kRunQueue = 0xFFFFFFFFu;  // list id of the running queue
inline constexpr int kRunSemaphoreSpins = 10000;
// Host stack of a game thread: translated routines nest a host call for every jump made
// into a call, so game threads need much more than the system's default.
inline constexpr std::size_t kGameThreadStackSize = 16u * 1024 * 1024;

// Host side of one N64 thread.
struct UltraThreadContext {
    UltraThreadContext(uint32_t thread_, uint32_t entry_, uint32_t arg_)
        : thread(thread_), entry(entry_), arg(arg_) {}

    platform::HostThread host_thread;  // on a stack of kGameThreadStackSize
    moodycamel::LightweightSemaphore run_semaphore{0, kRunSemaphoreSpins};          // one signal = one turn
    moodycamel::LightweightSemaphore initialized_semaphore{0, kRunSemaphoreSpins};  // the host thread is set up
    uint32_t thread;  // N64 address of the N64Thread
    uint32_t entry;
    uint32_t arg;
    std::atomic<bool> started{false};
    std::atomic<int> blocked{0};  // 1 while waiting in a blocking queue operation or wait_for_turn_blocked
    std::atomic<dedara::ThreadSaveView*> save_view{nullptr};
    void* restore_record = nullptr;  // restore data of a thread re-created from a save state
};

// Unwinds a game host thread whose N64 thread has ended, been destroyed or been parked.
// Only the thread's host main function catches it.
class thread_terminated : public std::exception {};

// The system refused a host thread that the runtime needs (its limit on threads or on
// address space was reached). what() is "can't start the <thread>: <system reason>", and
// for a refusal at a limit (EAGAIN) "; " and the limits that are set
// (platform::thread_limits_text).
class host_thread_failure : public std::system_error {
public:
    host_thread_failure(std::error_code code, const std::string& thread);
    const char* what() const noexcept override { return text_.what(); }

private:
    std::runtime_error text_;  // copied without throwing, as an exception's text must be
};

// Starts one of the runtime's own threads; a refusal of the system becomes a
// host_thread_failure naming `thread`.
std::thread start_runtime_thread(const std::string& thread, std::function<void()> body);

// Host view of the thread record at N64 address `thread`.
N64Thread* thread_record(uint8_t* rdram, uint32_t thread);

// Thread operations. Thread arguments are N64 addresses; 0 means the caller where noted.
void thread_create(uint8_t* rdram, uint32_t thread, int32_t id, uint32_t entry, uint32_t arg, uint32_t stack_top,
                   int32_t priority);
void thread_start(uint8_t* rdram, uint32_t thread);
void thread_destroy(uint8_t* rdram, uint32_t thread);                         // 0 = caller
void thread_set_priority(uint8_t* rdram, uint32_t thread, int32_t priority);  // 0 = caller
int32_t thread_get_priority(uint8_t* rdram, uint32_t thread);                // 0 = caller

// Hand-over.
void make_runnable(uint8_t* rdram, uint32_t thread);
void preemption_check(uint8_t* rdram);
void run_next_and_wait(uint8_t* rdram);
void wait_for_turn(uint8_t* rdram, UltraThreadContext* context);
void switch_to_thread(uint8_t* rdram, uint32_t thread);
// Replaces the game's idle-thread loop; never returns normally.
[[noreturn]] void idle_loop(uint8_t* rdram);

// Thread lists: kRunQueue names the running queue's host head word, any other id the
// N64 address of a head word in RDRAM. Ordered by priority, highest first; a thread is
// inserted in front of the threads of equal priority.
void thread_list_insert(uint8_t* rdram, uint32_t list, uint32_t thread);
uint32_t thread_list_pop(uint8_t* rdram, uint32_t list);
bool thread_list_remove(uint8_t* rdram, uint32_t list, uint32_t thread);
bool thread_list_empty(uint8_t* rdram, uint32_t list);
uint32_t thread_list_head(uint8_t* rdram, uint32_t list);

// Calling host thread.
bool is_game_thread();
void mark_game_thread();  // the Game Start Thread: a game thread that runs no N64 thread
uint32_t current_thread_address();

// Host thread naming and priority levels for every runtime thread. Names are shortened
// to what the system keeps; the full name stays readable through current_host_thread_name.
void set_host_thread_name(const std::string& name);
// Only the tests call this: to read back a name the system shortened.
std::string current_host_thread_name();
void set_host_thread_priority(uint32_t level);  // 0-4; above 4 raises "Invalid thread priority!"

// Names new game threads: fills `out` for the thread record; called on the new thread.
using ThreadNameCallback = void (*)(std::string& out, const N64Thread& thread);
void set_thread_name_callback(ThreadNameCallback callback);

// The thread cleaner joins and frees the host side of finished threads.
void start_thread_cleaner();
void join_thread_cleaner();
// Joins and frees every finished thread waiting for the cleaner; returns how many.
// Only the tests call this: in the program the cleaner thread does it as threads finish.
std::size_t clean_finished_threads();

// Save-state support.
using SafePointHook = void (*)(uint8_t* rdram);
using RestoredThreadEntry = void (*)(uint8_t* rdram, UltraThreadContext* context);
void set_safe_point_hook(SafePointHook hook);
void set_restored_thread_entry(RestoredThreadEntry entry);
UltraThreadContext* current_thread_context(uint8_t* rdram);
std::vector<UltraThreadContext*> copy_thread_list();
bool park_other_threads(uint8_t* rdram);
UltraThreadContext* recreate_thread(uint8_t* rdram, uint32_t thread, uint32_t entry, uint32_t arg,
                                    void* restore_record);
void wait_for_turn_blocked(uint8_t* rdram);
uint32_t get_run_queue_head();
void set_run_queue_head(uint32_t head);

// Tests: forget the running queue and the registered callbacks. No game thread may be
// alive; finished threads are joined first.
void reset_threads_for_tests();

}  // namespace n64os
