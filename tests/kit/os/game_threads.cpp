/*
 * Starts game threads on the OS layer inside a test and ends them again. The runtime link that
 * install() sets reads state shared by the whole file: the exit and started flags, the renderer
 * gate and the start failures. GameThreads hands out RDRAM, entry addresses and stacks from
 * counters that only move on, and thread bodies are C++ functions registered under made-up entry
 * addresses. The fixture resets the OS layer around each test; its teardown signals exit first,
 * then stops the helper threads, then ends the game threads.
 */
#include "testkit/game_threads.h"

#include <gtest/gtest.h>

#include <thread>

#include "n64os/events.h"
#include "n64os/renderer_context.h"
#include "n64os/rsp.h"
#include "n64os/runtime_link.h"
#include "n64os/vi.h"
#include "n64os/timers.h"

namespace testkit {

namespace {

constexpr uint32_t kAllocBase = 0x80100000u;
constexpr uint32_t kAllocEnd = 0x80200000u;
constexpr uint32_t kEntryBase = 0x80600000u;
// Stacks are handed out downwards from here, 0x2000 bytes each, which gives 256 of them before
// they would reach kAllocEnd.
constexpr uint32_t kStackTop = 0x80400000u;
constexpr uint32_t kStackSize = 0x2000u;

std::atomic<bool> g_exit{false};
std::atomic<bool> g_game_started{false};
std::mutex g_renderer_mutex;
std::condition_variable g_renderer_cv;
// Guarded by g_renderer_mutex. Once set it stays set until the next install(), so a thread that
// starts waiting after the release returns at once.
bool g_renderer_released = false;

std::mutex g_start_failures_mutex;
std::vector<std::string> g_start_failures;

bool test_exit_requested() { return g_exit.load(); }
bool test_game_started() { return g_game_started.load(); }
void test_wait_renderer_shutdown() {
    std::unique_lock lock(g_renderer_mutex);
    g_renderer_cv.wait(lock, [] { return g_renderer_released; });
}
// As the runtime does: keeps the cause and quits.
void test_start_failed(const char* cause) {
    {
        std::lock_guard lock(g_start_failures_mutex);
        g_start_failures.emplace_back(cause);
    }
    g_exit.store(true);
}

}  // namespace

// Journal.

void Journal::add(std::string entry) {
    {
        std::lock_guard lock(mutex_);
        entries_.push_back(std::move(entry));
    }
    cv_.notify_all();
}

std::vector<std::string> Journal::entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

std::size_t Journal::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

// Counts the entries present now, not those added since the call: true at once when n are already
// there, false when the limit passes first. After clear() the count starts from 0 again.
bool Journal::wait_for_size(std::size_t n, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, limit, [&] { return entries_.size() >= n; });
}

void Journal::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        // The time is looked at only after the condition failed, so the condition is tested at
        // least once even with a limit of 0, and once more after the last sleep.
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// TestRuntime.

void TestRuntime::install() {
    g_exit.store(false);
    g_game_started.store(false);
    {
        std::lock_guard lock(g_renderer_mutex);
        g_renderer_released = false;
    }
    n64os::set_runtime_link(
        n64os::RuntimeLink{&test_exit_requested, &test_game_started, &test_wait_renderer_shutdown, &test_start_failed});
    std::lock_guard lock(g_start_failures_mutex);
    g_start_failures.clear();
}

std::vector<std::string> TestRuntime::start_failures() {
    std::lock_guard lock(g_start_failures_mutex);
    return g_start_failures;
}

void TestRuntime::set_exit(bool on) { g_exit.store(on); }

void TestRuntime::set_game_started(bool on) { g_game_started.store(on); }

void TestRuntime::release_renderer() {
    {
        std::lock_guard lock(g_renderer_mutex);
        g_renderer_released = true;
    }
    g_renderer_cv.notify_all();
}

// GameThreads.

GameThreads::GameThreads(uint8_t* rdram)
    : rdram_(rdram), next_alloc_(kAllocBase), next_entry_(kEntryBase), next_stack_(kStackTop) {}

GameThreads::~GameThreads() { end_all(); }

uint32_t GameThreads::alloc(uint32_t bytes) {
    const uint32_t address = next_alloc_;
    // Rounds up to 8 bytes so that every address stays 8-aligned: 0x41 bytes take 0x48.
    next_alloc_ += (bytes + 7u) & ~7u;
    if (next_alloc_ > kAllocEnd) {
        ADD_FAILURE() << "test RDRAM area exhausted";
        std::abort();
    }
    return address;
}

uint32_t GameThreads::entry(Body body) {
    const uint32_t vram = next_entry_;
    // Each body needs its own address, as that is the key it is registered under: 0x80600000, then
    // 0x80600020, and so on.
    next_entry_ += 0x20;
    fakes_.add(vram, std::move(body));
    return vram;
}

uint32_t GameThreads::create(int32_t id, int32_t priority, Body body, uint32_t arg) {
    const uint32_t thread = alloc(0x40);
    const uint32_t e = entry(std::move(body));
    const uint32_t stack = next_stack_;
    next_stack_ -= kStackSize;
    n64os::thread_create(rdram_, thread, id, e, arg, stack, priority);
    return thread;
}

uint32_t GameThreads::boot(const std::vector<uint32_t>& threads, int32_t idle_priority) {
    // The idle thread runs at 255 while it starts the others, and only then drops to
    // idle_priority, so the whole list is started before lower priorities get their turn. The list
    // is captured by value because the body runs after boot() has returned.
    const uint32_t idle = create(1, 255, [threads, idle_priority](uint8_t* rdram, DedaraContext*) {
        for (uint32_t t : threads) n64os::thread_start(rdram, t);
        n64os::thread_set_priority(rdram, 0, idle_priority);
        n64os::idle_loop(rdram);
    });
    start(idle);
    return idle;
}

void GameThreads::start(uint32_t thread) { n64os::thread_start(rdram_, thread); }

void GameThreads::run_as_start_thread(const std::function<void()>& fn) {
    // Capturing by reference works only because the join below keeps fn alive until the host
    // thread is done.
    std::thread t([&] {
        n64os::mark_game_thread();
        fn();
    });
    t.join();
}

uint32_t GameThreads::create_queue(int32_t capacity) {
    const uint32_t mq = alloc(sizeof(n64os::N64MesgQueue));
    // A queue of capacity 0 or less still gets one 4-byte slot, so its message address is its own;
    // the capacity field keeps the value as given.
    const uint32_t slots = alloc(4u * static_cast<uint32_t>(capacity > 0 ? capacity : 1));
    n64os::N64MesgQueue* q = n64os::mesg_queue(rdram_, mq);
    q->empty_waiters = 0;
    q->full_waiters = 0;
    q->valid_count = 0;
    q->first = 0;
    q->capacity = capacity;
    q->messages = slots;
    return mq;
}

namespace {

std::atomic<bool> g_ending{false};

// Safe point of the idle loop while the test ends: the idle thread holds the turn, so every
// other game thread is blocked or waits for its turn. It parks them all, then leaves
// itself without handing the turn on.
void ending_safe_point(uint8_t* rdram) {
    if (!g_ending.load()) return;
    n64os::park_other_threads(rdram);
    n64os::N64Thread* rec = n64os::thread_record(rdram, n64os::current_thread_address());
    // The record must lose its context before the throw unwinds this thread, since the code after
    // the throw never runs here.
    std::atomic_ref<n64os::UltraThreadContext*>(rec->context).store(nullptr);
    throw n64os::thread_terminated();
}

}  // namespace

void GameThreads::end_all() {
    if (ended_) return;
    // Set before the work, so the destructor does nothing after TearDown has already ended the
    // threads.
    ended_ = true;
    if (!n64os::copy_thread_list().empty()) {
        g_ending.store(true);
        n64os::set_safe_point_hook(&ending_safe_point);
        // The hook and the flag are in place before the first wake message. Polling posts a new
        // message each round, until the thread list is empty or five seconds are over.
        const bool ended = eventually(
            [] {
                n64os::post_wake_message();  // the idle loop passes its safe point when it wakes
                return n64os::copy_thread_list().empty();
            },
            std::chrono::seconds(5));
        n64os::set_safe_point_hook(nullptr);
        g_ending.store(false);
        // Without an idle loop (threads created but never started, or a test that ended the
        // idle thread) the threads are revoked from here.
        if (!ended && !n64os::park_other_threads(rdram_)) ADD_FAILURE() << "game threads did not end";
    }
    n64os::clean_finished_threads();
    n64os::reset_threads_for_tests();
    n64os::reset_messages_for_tests();
    fakes_.reset();
}

// Fixture.

void GameThreadTest::SetUp() {
    RdramTest::SetUp();
    reset_os_layer();
    TestRuntime::install();
    threads_ = std::make_unique<GameThreads>(rdram_);
}

void GameThreadTest::TearDown() {
    // Exit, renderer gate and fake clock are all released before the helper threads are stopped,
    // as a helper blocked on one of them could not finish.
    TestRuntime::set_exit(true);
    TestRuntime::release_renderer();
    if (clock_) clock_->release();
    stop_helper_threads();
    n64os::reset_timers_for_tests();
    threads_->end_all();
    threads_.reset();
    reset_os_layer();
    // The OS layer was given a raw pointer to the fake clock, so it is taken back before the clock
    // is destroyed.
    n64os::set_clock(nullptr);
    clock_.reset();
    RdramTest::TearDown();
}

FakeClock& GameThreadTest::fake_clock() {
    // Created on first use; tests that never call this keep the default clock.
    if (!clock_) {
        clock_ = std::make_unique<FakeClock>();
        n64os::set_clock(clock_.get());
    }
    return *clock_;
}

void reset_os_layer() {
    n64os::reset_timers_for_tests();
    n64os::reset_threads_for_tests();
    n64os::reset_messages_for_tests();
    n64os::reset_events_for_tests();
    n64os::reset_vi_for_tests();
    n64os::renderer::reset_renderer_for_tests();
    n64os::reset_rsp_for_tests();
}

}  // namespace testkit
