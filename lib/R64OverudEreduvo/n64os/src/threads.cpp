// N64 threads, the hand-over of the turn, the idle loop, the thread cleaner and the
// operations save states use to park and re-create threads.
#include "n64os/threads.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "dedara/context.h"
#include "dedara/rdram.h"
#include "internal.h"
#include "n64os/messages.h"
#include "n64os/records.h"
#include "n64os/runtime_link.h"
#include "platform/limits.h"
#include "platform/thread.h"

namespace n64os {

namespace {

struct ThreadState {
    std::atomic<uint32_t> run_queue_head{0};
    std::mutex list_mutex;  // the thread-list mutex
    std::condition_variable list_cv;
    std::vector<UltraThreadContext*> live;
    moodycamel::ConcurrentQueue<UltraThreadContext*> cleaner_queue{192};
    moodycamel::LightweightSemaphore cleaner_semaphore;
    std::thread cleaner;
    std::atomic<ThreadNameCallback> name_callback{nullptr};
    std::atomic<SafePointHook> safe_point{nullptr};
    std::atomic<RestoredThreadEntry> restored_entry{nullptr};
};

// Lives for the whole process: host threads may still wait on it while the process ends.
ThreadState& state() {
    static ThreadState* s = new ThreadState;
    return *s;
}

thread_local uint32_t t_current_thread = 0;
thread_local bool t_is_game_thread = false;
thread_local UltraThreadContext* t_context = nullptr;
thread_local uint8_t* t_rdram = nullptr;
thread_local std::string t_host_name;

// The context field is written by the thread that destroys or parks a thread while the
// thread itself may be reading it, so it is always accessed atomically.
//
// A record's context is a host pointer kept in game RAM, and a restored save state
// brings game RAM from a file: only a pointer to a context that is alive in this process
// is ever used; anything else reads as no context.
bool is_live_context(UltraThreadContext* ctx) {
    ThreadState& s = state();
    std::lock_guard lock(s.list_mutex);
    return std::find(s.live.begin(), s.live.end(), ctx) != s.live.end();
}
UltraThreadContext* load_context(N64Thread* rec) {
    UltraThreadContext* ctx = std::atomic_ref<UltraThreadContext*>(rec->context).load(std::memory_order_acquire);
    if (ctx != nullptr && !is_live_context(ctx)) return nullptr;
    return ctx;
}
void store_context(N64Thread* rec, UltraThreadContext* ctx) {
    std::atomic_ref<UltraThreadContext*>(rec->context).store(ctx, std::memory_order_release);
}

// The context of a thread taken from a run or wait list, which must be alive.
UltraThreadContext* listed_context(uint8_t* rdram, uint32_t thread) {
    UltraThreadContext* ctx = load_context(thread_record(rdram, thread));
    if (ctx == nullptr) {
        char msg[128];
        std::snprintf(msg, sizeof msg, "The thread record at 0x%08X in a thread list has no running thread", thread);
        dedara::fatal_error("listed_context", __LINE__, msg);
    }
    return ctx;
}

uint32_t* head_word(uint8_t* rdram, uint32_t list) {
    return game_record<uint32_t>(rdram, list, "thread list head");
}

uint32_t read_head(uint8_t* rdram, uint32_t list) {
    if (list == kRunQueue) return state().run_queue_head.load(std::memory_order_relaxed);
    return *head_word(rdram, list);
}

void write_head(uint8_t* rdram, uint32_t list, uint32_t value) {
    if (list == kRunQueue) {
        state().run_queue_head.store(value, std::memory_order_relaxed);
    } else {
        *head_word(rdram, list) = value;
    }
}

[[noreturn]] void no_threads_left() { throw std::runtime_error("No threads left to run!\n"); }

void wait_for_turn_blocked_seam() { wait_for_turn_blocked(t_rdram ? t_rdram : dedara::rdram_base()); }

[[maybe_unused]] const bool g_seam_installed = [] {
    dedara::set_wait_for_turn_blocked(&wait_for_turn_blocked_seam);
    return true;
}();

void thread_finished(UltraThreadContext* ctx) {
    ThreadState& s = state();
    // Handed to the cleaner before it leaves the live list: whoever sees the list without it
    // (a test ending, a save-state load parking threads) finds it in the cleaner's queue. The
    // cleaner joins the host thread before freeing the context, so the erase below is done
    // by then.
    s.cleaner_queue.enqueue(ctx);
    s.cleaner_semaphore.signal();
    {
        std::lock_guard lock(s.list_mutex);
        std::erase(s.live, ctx);
    }
    s.list_cv.notify_all();
}

void free_finished(UltraThreadContext* ctx) {
    if (ctx->host_thread.joinable()) ctx->host_thread.join();
    delete ctx;
}

UltraThreadContext* take_finished() {
    UltraThreadContext* ctx = nullptr;
    while (!state().cleaner_queue.try_dequeue(ctx)) {
    }
    return ctx;
}

void thread_host_main(uint8_t* rdram, uint32_t thread, uint32_t entry, uint32_t arg, UltraThreadContext* ctx) {
    t_current_thread = thread;
    t_is_game_thread = true;
    t_context = ctx;
    t_rdram = rdram;
    N64Thread* rec = thread_record(rdram, thread);

    std::string name;
    if (ThreadNameCallback cb = state().name_callback.load()) {
        cb(name, *rec);
    } else {
        name = "Game Thread " + std::to_string(rec->id);
    }
    set_host_thread_name(name);
    ctx->initialized_semaphore.signal();

    bool run = true;
    if (!ctx->restore_record) {
        try {
            wait_for_turn(rdram, ctx);
        } catch (const thread_terminated&) {
            run = false;
        }
    }

    if (run && load_context(rec) == ctx) {
        ctx->started.store(true);
        bool failed = false;
        try {
            if (ctx->restore_record) {
                if (RestoredThreadEntry restored = state().restored_entry.load()) restored(rdram, ctx);
            } else {
                dedara::run_thread_entry(rdram, entry, rec->initial_sp, arg);
            }
        } catch (const thread_terminated&) {
        } catch (const host_thread_failure& e) {
            // A thread this one created could not be given a host thread: the game cannot
            // go on. The runtime is told and shuts down; the turn is not handed on, so no
            // other game code runs meanwhile.
            failed = true;
            store_context(rec, nullptr);
            start_failed(e.what());
        }
        if (!failed && load_context(rec) == ctx) {
            // The entry returned or the thread destroyed itself: hand the turn on.
            store_context(rec, nullptr);
            if (thread_list_empty(rdram, kRunQueue)) no_threads_left();
            const uint32_t next = thread_list_pop(rdram, kRunQueue);
            listed_context(rdram, next)->run_semaphore.signal();
        }
    }
    thread_finished(ctx);
}

UltraThreadContext* launch(uint8_t* rdram, uint32_t thread, uint32_t entry, uint32_t arg, void* restore_record) {
    auto* ctx = new UltraThreadContext(thread, entry, arg);
    ctx->restore_record = restore_record;
    store_context(thread_record(rdram, thread), ctx);
    {
        // Held until the host thread object is stored, so that the thread cannot reach
        // the cleaner before its handle exists.
        std::lock_guard lock(state().list_mutex);
        state().live.push_back(ctx);
        try {
            ctx->host_thread = platform::HostThread(
                kGameThreadStackSize, [=] { thread_host_main(rdram, thread, entry, arg, ctx); });
        } catch (const std::system_error& e) {
            // Nothing of the thread is left behind: the record has no context again.
            state().live.pop_back();
            store_context(thread_record(rdram, thread), nullptr);
            delete ctx;
            throw host_thread_failure(
                e.code(), "host thread of N64 thread " + std::to_string(thread_record(rdram, thread)->id));
        }
    }
    ctx->initialized_semaphore.wait();
    return ctx;
}

}  // namespace

namespace detail {

UltraThreadContext* own_context() { return t_context; }

void check_revoked(uint8_t* rdram) {
    if (t_current_thread != 0 && load_context(thread_record(rdram, t_current_thread)) != t_context) {
        throw thread_terminated();
    }
}

}  // namespace detail

N64Thread* thread_record(uint8_t* rdram, uint32_t thread) {
    return game_record<N64Thread>(rdram, thread, "thread record");
}

// Thread lists.

void thread_list_insert(uint8_t* rdram, uint32_t list, uint32_t thread) {
    N64Thread* rec = thread_record(rdram, thread);
    uint32_t prev = 0;
    uint32_t cur = read_head(rdram, list);
    while (cur != 0 && thread_record(rdram, cur)->priority > rec->priority) {
        prev = cur;
        cur = thread_record(rdram, cur)->next;
    }
    rec->next = cur;
    rec->queue = list;
    if (prev == 0) {
        write_head(rdram, list, thread);
    } else {
        thread_record(rdram, prev)->next = thread;
    }
}

uint32_t thread_list_pop(uint8_t* rdram, uint32_t list) {
    const uint32_t head = read_head(rdram, list);
    if (head == 0) return 0;
    N64Thread* rec = thread_record(rdram, head);
    write_head(rdram, list, rec->next);
    rec->queue = 0;
    return head;
}

bool thread_list_remove(uint8_t* rdram, uint32_t list, uint32_t thread) {
    if (list == 0) return false;
    uint32_t prev = 0;
    uint32_t cur = read_head(rdram, list);
    while (cur != 0) {
        N64Thread* rec = thread_record(rdram, cur);
        if (cur == thread) {
            if (prev == 0) {
                write_head(rdram, list, rec->next);
            } else {
                thread_record(rdram, prev)->next = rec->next;
            }
            return true;
        }
        prev = cur;
        cur = rec->next;
    }
    return false;
}

bool thread_list_empty(uint8_t* rdram, uint32_t list) { return read_head(rdram, list) == 0; }

uint32_t thread_list_head(uint8_t* rdram, uint32_t list) { return read_head(rdram, list); }

// Hand-over.

void make_runnable(uint8_t* rdram, uint32_t thread) {
    thread_list_insert(rdram, kRunQueue, thread);
    thread_record(rdram, thread)->state = 1;
}

void preemption_check(uint8_t* rdram) {
    if (thread_list_empty(rdram, kRunQueue)) return;
    const uint32_t self = t_current_thread;
    if (self == 0) return;  // the Game Start Thread has no priority to compare
    const uint32_t head = thread_list_head(rdram, kRunQueue);
    if (thread_record(rdram, self)->priority >= thread_record(rdram, head)->priority) return;
    thread_list_pop(rdram, kRunQueue);
    make_runnable(rdram, self);
    switch_to_thread(rdram, head);
}

void switch_to_thread(uint8_t* rdram, uint32_t thread) {
    UltraThreadContext* own = t_context;
    listed_context(rdram, thread)->run_semaphore.signal();
    wait_for_turn(rdram, own);
}

void run_next_and_wait(uint8_t* rdram) {
    if (thread_list_empty(rdram, kRunQueue)) no_threads_left();
    UltraThreadContext* own = t_context;
    const uint32_t next = thread_list_pop(rdram, kRunQueue);
    listed_context(rdram, next)->run_semaphore.signal();
    wait_for_turn(rdram, own);
}

void wait_for_turn(uint8_t* rdram, UltraThreadContext* context) {
    context->run_semaphore.wait();
    if (load_context(thread_record(rdram, t_current_thread)) != context) throw thread_terminated();
}

void idle_loop(uint8_t* rdram) {
    for (;;) {
        if (SafePointHook hook = state().safe_point.load()) hook(rdram);
        wait_host_message(rdram);
        detail::check_revoked(rdram);
        const uint32_t self = t_current_thread;
        if (self == 0 || thread_list_empty(rdram, kRunQueue)) continue;
        const uint32_t head = thread_list_head(rdram, kRunQueue);
        if (thread_record(rdram, self)->priority < thread_record(rdram, head)->priority) {
            thread_list_pop(rdram, kRunQueue);
            make_runnable(rdram, self);
            switch_to_thread(rdram, head);
        }
    }
}

// Thread operations.

void thread_create(uint8_t* rdram, uint32_t thread, int32_t id, uint32_t entry, uint32_t arg, uint32_t stack_top,
                   int32_t priority) {
    N64Thread* rec = thread_record(rdram, thread);
    rec->next = 0;
    rec->queue = 0;
    rec->priority = priority;
    rec->id = id;
    rec->state = 0;
    rec->initial_sp = stack_top - 16;
    launch(rdram, thread, entry, arg, nullptr);
}

void thread_start(uint8_t* rdram, uint32_t thread) {
    if (t_current_thread != 0) {
        make_runnable(rdram, thread);
        preemption_check(rdram);
        return;
    }
    N64Thread* rec = thread_record(rdram, thread);
    rec->state = 1;
    if (UltraThreadContext* ctx = load_context(rec)) ctx->run_semaphore.signal();
}

void thread_destroy(uint8_t* rdram, uint32_t thread) {
    if (thread == 0 || thread == t_current_thread) throw thread_terminated();
    N64Thread* rec = thread_record(rdram, thread);
    if (rec->state != 0) thread_list_remove(rdram, rec->queue, thread);
    if (UltraThreadContext* ctx = load_context(rec)) {
        store_context(rec, nullptr);
        ctx->run_semaphore.signal();
    }
}

void thread_set_priority(uint8_t* rdram, uint32_t thread, int32_t priority) {
    const uint32_t t = thread == 0 ? t_current_thread : thread;
    N64Thread* rec = thread_record(rdram, t);
    if (rec->priority == priority) return;
    rec->priority = priority;
    if (t != t_current_thread && rec->state != 0) {
        const uint32_t list = rec->queue;
        // A thread in no list (started from outside and not yet run) has no place to move to.
        if (thread_list_remove(rdram, list, t)) thread_list_insert(rdram, list, t);
    }
    preemption_check(rdram);
}

int32_t thread_get_priority(uint8_t* rdram, uint32_t thread) {
    const uint32_t t = thread == 0 ? t_current_thread : thread;
    return thread_record(rdram, t)->priority;
}

// Calling host thread.

bool is_game_thread() { return t_is_game_thread; }

void mark_game_thread() { t_is_game_thread = true; }

uint32_t current_thread_address() { return t_current_thread; }

void set_host_thread_name(const std::string& name) {
    t_host_name = name;
    platform::set_current_thread_name(name);
}

std::string current_host_thread_name() { return t_host_name; }

void set_host_thread_priority(uint32_t level) {
    if (level > 4) throw std::runtime_error("Invalid thread priority!");
}

void set_thread_name_callback(ThreadNameCallback callback) { state().name_callback.store(callback); }

// The runtime's own threads.

// A thread refused at a limit was said without the limit that ran short.
host_thread_failure::host_thread_failure(std::error_code code, const std::string& thread)
    : std::system_error(code, "can't start the " + thread),
      text_(code == std::errc::resource_unavailable_try_again
                ? std::string(std::system_error::what()) + "; " + platform::thread_limits_text()
                : std::string(std::system_error::what())) {}

std::thread start_runtime_thread(const std::string& thread, std::function<void()> body) {
    try {
        return std::thread(std::move(body));
    } catch (const std::system_error& e) {
        throw host_thread_failure(e.code(), thread);
    }
}

// Thread cleaner.

void start_thread_cleaner() {
    state().cleaner = start_runtime_thread("Thread Cleaner", [] {
        set_host_thread_name("Thread Cleaner");
        ThreadState& s = state();
        while (!exit_requested()) {
            if (s.cleaner_semaphore.wait(10000)) free_finished(take_finished());
        }
    });
}

void join_thread_cleaner() {
    if (state().cleaner.joinable()) state().cleaner.join();
}

std::size_t clean_finished_threads() {
    std::size_t n = 0;
    while (state().cleaner_semaphore.tryWait()) {
        free_finished(take_finished());
        ++n;
    }
    return n;
}

// Save-state support.

void set_safe_point_hook(SafePointHook hook) { state().safe_point.store(hook); }

void set_restored_thread_entry(RestoredThreadEntry entry) { state().restored_entry.store(entry); }

UltraThreadContext* current_thread_context(uint8_t* rdram) {
    if (t_current_thread == 0) return nullptr;
    return load_context(thread_record(rdram, t_current_thread));
}

std::vector<UltraThreadContext*> copy_thread_list() {
    std::lock_guard lock(state().list_mutex);
    return state().live;
}

bool park_other_threads(uint8_t* rdram) {
    ThreadState& s = state();
    UltraThreadContext* own = current_thread_context(rdram);
    std::vector<UltraThreadContext*> kept = copy_thread_list();
    std::erase(kept, own);
    for (UltraThreadContext* c : kept) {
        N64Thread* rec = thread_record(rdram, c->thread);
        if (load_context(rec) == c) store_context(rec, nullptr);
        c->run_semaphore.signal();
    }
    std::unique_lock lock(s.list_mutex);
    return s.list_cv.wait_for(lock, std::chrono::seconds(5), [&] {
        for (UltraThreadContext* c : kept) {
            if (std::find(s.live.begin(), s.live.end(), c) != s.live.end()) return false;
        }
        return true;
    });
}

UltraThreadContext* recreate_thread(uint8_t* rdram, uint32_t thread, uint32_t entry, uint32_t arg,
                                    void* restore_record) {
    return launch(rdram, thread, entry, arg, restore_record);
}

void wait_for_turn_blocked(uint8_t* rdram) {
    UltraThreadContext* own = t_context;
    if (!own) return;
    own->blocked.store(1);
    try {
        wait_for_turn(rdram, own);
    } catch (...) {
        own->blocked.store(0);
        throw;
    }
    own->blocked.store(0);
}

uint32_t get_run_queue_head() { return state().run_queue_head.load(std::memory_order_relaxed); }

void set_run_queue_head(uint32_t head) { state().run_queue_head.store(head, std::memory_order_relaxed); }

void reset_threads_for_tests() {
    clean_finished_threads();
    ThreadState& s = state();
    s.run_queue_head.store(0);
    s.name_callback.store(nullptr);
    s.safe_point.store(nullptr);
    s.restored_entry.store(nullptr);
}

}  // namespace n64os
