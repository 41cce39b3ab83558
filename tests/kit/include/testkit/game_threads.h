#pragma once
// Real game threads for tests: N64 threads created through the OS layer with bodies
// written as lambdas, queues and records placed in RDRAM, a journal for what the threads
// did, a test stand-in for the runtime's exit flag and game status, and a way to end
// every game thread so that threads left blocked never hang the test process.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dedara/kit.h"
#include "n64os/messages.h"
#include "n64os/threads.h"
#include "testkit/fake_clock.h"
#include "testkit/fakes.h"
#include "testkit/rdram_fixture.h"

namespace testkit {

// A thread-safe record of events, in order, with waits bounded by a generous limit (a
// limit that runs out is a failure, not a measurement).
class Journal {
public:
    void add(std::string entry);
    std::vector<std::string> entries() const;
    std::size_t size() const;
    // Waits until at least `n` entries exist; false after `limit`.
    bool wait_for_size(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    void clear();

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    std::vector<std::string> entries_;
};

// Waits until `condition` holds, polling; false after `limit`.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(10));

// The runtime state the OS layer reads, under the test's control.
struct TestRuntime {
    static void install();  // exit flag clear, game not started, renderer shutdown not released
    static void set_exit(bool on);
    static void set_game_started(bool on);
    static void release_renderer();
    // The causes the OS layer reported as failed start-up steps, in order (each also sets
    // the exit flag, as the runtime quits on one).
    static std::vector<std::string> start_failures();
};

class GameThreads {
public:
    using Body = std::function<void(uint8_t* rdram, DedaraContext* ctx)>;

    explicit GameThreads(uint8_t* rdram);
    ~GameThreads();
    GameThreads(const GameThreads&) = delete;
    GameThreads& operator=(const GameThreads&) = delete;

    // Creates an N64 thread (thread_create on the calling host thread) whose entry runs
    // `body` with `arg` in a0. Returns the address of its thread record.
    uint32_t create(int32_t id, int32_t priority, Body body, uint32_t arg = 0);
    // Boots the way the game does: an idle thread (id 1) starts `threads` at the highest
    // priority, lowers itself to `idle_priority` and runs the runtime's idle loop. Returns
    // the idle thread's record.
    uint32_t boot(const std::vector<uint32_t>& threads, int32_t idle_priority = 0);
    // thread_start from the calling host thread (a direct start when it runs no N64 thread).
    void start(uint32_t thread);
    // Runs `fn` on a new host thread marked as a game thread that runs no N64 thread
    // (the Game Start Thread's role) and waits for it.
    static void run_as_start_thread(const std::function<void()>& fn);

    // A message queue of `capacity` slots, set up as the queue-creation routine does.
    uint32_t create_queue(int32_t capacity);
    // Zeroed RDRAM of `bytes` (8-byte aligned) for records the test fills itself.
    uint32_t alloc(uint32_t bytes);
    // An entry function at a fresh address that runs `body`.
    uint32_t entry(Body body);

    // Ends every game thread: the idle loop, at its safe point, parks every other thread
    // and leaves; threads that never ran are revoked directly. Then joins and frees them
    // and resets the OS layer's thread and message state. Stop the event and timer
    // threads first.
    void end_all();

    uint8_t* rdram() const { return rdram_; }
    Fakes& fakes() { return fakes_; }

private:
    uint8_t* rdram_;
    Fakes fakes_;
    uint32_t next_alloc_;
    uint32_t next_entry_;
    uint32_t next_stack_;
    bool ended_ = false;
};

// Fixture: RDRAM, a fresh OS layer and game threads that end with the test.
class GameThreadTest : public RdramTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Called by TearDown, after the exit flag is set and the fake clock released and
    // before the game threads end: stop helper threads here.
    virtual void stop_helper_threads() {}
    GameThreads& threads() { return *threads_; }
    // A fake clock installed as the OS layer's clock until the end of the test.
    FakeClock& fake_clock();
    // A journal that outlives the test body, for game threads that may still run while
    // the test ends (their bodies should capture test locals by value).
    Journal& journal() { return journal_; }

private:
    Journal journal_;
    std::unique_ptr<GameThreads> threads_;
    std::unique_ptr<FakeClock> clock_;
};

// Resets every module of the OS layer that keeps process-wide state (tests only).
void reset_os_layer();

}  // namespace testkit
