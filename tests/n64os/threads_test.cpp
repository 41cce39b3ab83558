// N64 threads: thread lists, the hand-over of the turn, destroy and clean-up, naming.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>

#include <string>

#include "n64os/messages.h"
#include "n64os/threads.h"
#include "platform/host_thread.h"
#include "platform/thread.h"
#include "n64os/timers.h"
#include "testkit/address_space_limit.h"
#include "testkit/os.h"
#include "testkit/process_limits.h"
#include "testkit/testkit.h"

namespace {

using n64os::kMesgBlock;
using n64os::kRunQueue;
using testkit::GameThreadTest;
using testkit::Journal;

// Thread lists without any host thread: records placed in RDRAM by hand.
class ThreadListTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        n64os::reset_threads_for_tests();
    }
    void TearDown() override {
        n64os::reset_threads_for_tests();
        RdramTest::TearDown();
    }
    uint32_t thread(int index, int32_t priority) {
        const uint32_t t = 0x80100000u + 0x40u * static_cast<uint32_t>(index);
        n64os::thread_record(rdram_, t)->priority = priority;
        return t;
    }
    std::vector<uint32_t> walk(uint32_t list) {
        std::vector<uint32_t> out;
        for (uint32_t t = n64os::thread_list_head(rdram_, list); t != 0; t = n64os::thread_record(rdram_, t)->next) {
            out.push_back(t);
        }
        return out;
    }
};

// Started from outside any game thread, a record with no host side yet is marked started and
// joins no list; the rest of the record stays as it was.
TEST_F(ThreadListTest, StartedFromTheHostTheRecordReadsStarted) {
    const uint32_t t = thread(0, 10);
    n64os::N64Thread* rec = n64os::thread_record(rdram_, t);
    rec->next = 0x80100C40u;
    rec->queue = 0;
    rec->id = 6;
    rec->initial_sp = 0x803FFFF0u;
    n64os::thread_start(rdram_, t);
    EXPECT_EQ(rec->state, 1);
    EXPECT_EQ(rec->next, 0x80100C40u);
    EXPECT_EQ(rec->priority, 10);
    EXPECT_EQ(rec->queue, 0u);
    EXPECT_EQ(rec->id, 6);
    EXPECT_EQ(rec->context, nullptr);
    EXPECT_EQ(rec->initial_sp, 0x803FFFF0u);
    EXPECT_TRUE(walk(kRunQueue).empty());
}

TEST_F(ThreadListTest, OrderedByPriorityWithNewcomersBeforeTheirEquals) {
    for (uint32_t list : {kRunQueue, 0x80180000u}) {
        const uint32_t a = thread(0, 10), b = thread(1, 20), c = thread(2, 10), d = thread(3, 5);
        n64os::thread_list_insert(rdram_, list, a);
        n64os::thread_list_insert(rdram_, list, b);
        n64os::thread_list_insert(rdram_, list, c);
        n64os::thread_list_insert(rdram_, list, d);
        EXPECT_EQ(walk(list), (std::vector<uint32_t>{b, c, a, d}));
        EXPECT_EQ(n64os::thread_record(rdram_, c)->queue, list);

        EXPECT_EQ(n64os::thread_list_pop(rdram_, list), b);
        EXPECT_EQ(n64os::thread_record(rdram_, b)->queue, 0u);
        EXPECT_EQ(n64os::thread_list_pop(rdram_, list), c);  // the newcomer of priority 10 first

        EXPECT_FALSE(n64os::thread_list_remove(rdram_, list, b));  // not in the list any more
        EXPECT_FALSE(n64os::thread_list_remove(rdram_, 0, a));     // list 0 removes nothing
        EXPECT_TRUE(n64os::thread_list_remove(rdram_, list, d));   // the tail
        EXPECT_TRUE(n64os::thread_list_remove(rdram_, list, a));   // the head
        EXPECT_TRUE(n64os::thread_list_empty(rdram_, list));
    }
    EXPECT_EQ(n64os::get_run_queue_head(), 0u);
}

TEST_F(ThreadListTest, RunningQueueHeadIsAHostWord) {
    const uint32_t a = thread(0, 1);
    n64os::thread_list_insert(rdram_, kRunQueue, a);
    EXPECT_EQ(n64os::get_run_queue_head(), a);
    n64os::set_run_queue_head(0);
    EXPECT_TRUE(n64os::thread_list_empty(rdram_, kRunQueue));
}

class HandOverTest : public GameThreadTest {
protected:
    // A queue nobody sends to: threads park there for the rest of the test.
    uint32_t dead_queue() {
        if (!dead_) dead_ = threads().create_queue(1);
        return dead_;
    }
    uint32_t dead_ = 0;
};

TEST_F(HandOverTest, CreationLeavesTheThreadWaitingUntilStarted) {
    Journal& log = journal();
    const uint32_t t = threads().create(7, 10, [=, this, &log](uint8_t* rdram, DedaraContext* ctx) {
        log.add("ran a0=" + std::to_string(ctx->a0) + " sp=" + std::to_string(static_cast<uint32_t>(ctx->sp)));
        n64os::thread_destroy(rdram, 0);
    }, 42);
    const n64os::N64Thread* rec = n64os::thread_record(rdram_, t);
    EXPECT_EQ(rec->state, 0);
    EXPECT_EQ(rec->id, 7);
    EXPECT_EQ(rec->priority, 10);
    EXPECT_EQ(rec->initial_sp, 0x803FFFF0u);
    ASSERT_EQ(n64os::copy_thread_list().size(), 1u);
    EXPECT_FALSE(n64os::copy_thread_list()[0]->started.load());
    EXPECT_EQ(log.size(), 0u);

    threads().boot({t});
    ASSERT_TRUE(log.wait_for_size(1));
    EXPECT_EQ(log.entries()[0], "ran a0=42 sp=" + std::to_string(0x803FFFF0u));
    EXPECT_EQ(rec->state, 1);
}

class StartPreemptionTest : public HandOverTest, public testing::WithParamInterface<int32_t> {};

// A runs at priority 10 and starts B; B takes the turn inside thread_start only when its
// priority is higher.
TEST_P(StartPreemptionTest, StartPreemptsOnlyForAHigherPriority) {
    const int32_t b_priority = GetParam();
    Journal& log = journal();
    testkit::GameThreads& gt = threads();
    const uint32_t b = gt.create(2, b_priority, [=, this, &log](uint8_t* rdram, DedaraContext*) {
        log.add("B runs");
        n64os::thread_destroy(rdram, 0);
    });
    const uint32_t a = gt.create(3, 10, [=, this, &log](uint8_t* rdram, DedaraContext*) {
        n64os::thread_start(rdram, b);
        log.add("A after start");
        n64os::thread_destroy(rdram, 0);  // hands the turn to B if B still waits
    });
    gt.boot({a});
    ASSERT_TRUE(log.wait_for_size(2));
    if (b_priority > 10) {
        EXPECT_EQ(log.entries(), (std::vector<std::string>{"B runs", "A after start"}));
    } else {
        EXPECT_EQ(log.entries(), (std::vector<std::string>{"A after start", "B runs"}));
    }
}

INSTANTIATE_TEST_SUITE_P(Priorities, StartPreemptionTest, testing::Values(10, 11));

// The woken receiver of higher priority takes the turn inside the send.
TEST_F(HandOverTest, SendPreemptsForAHigherPriorityReceiver) {
    Journal& log = journal();
    testkit::GameThreads& gt = threads();
    const uint32_t q = gt.create_queue(4);
    const uint32_t slot = gt.alloc(4);
    const uint32_t dead = dead_queue();
    const uint32_t hi = gt.create(2, 20, [=, this, &log](uint8_t* rdram, DedaraContext*) {
        n64os::mesg_recv(rdram, q, slot, kMesgBlock);
        log.add("hi got " + std::to_string(dedara::lwu(rdram, static_cast<int32_t>(slot))));
        n64os::mesg_recv(rdram, dead, 0, kMesgBlock);
    });
    const uint32_t lo = gt.create(3, 10, [=, this, &log](uint8_t* rdram, DedaraContext*) {
        n64os::thread_start(rdram, hi);  // hi runs at once and blocks on the empty queue
        log.add("lo sends");
        EXPECT_EQ(n64os::mesg_send(rdram, q, 77, kMesgBlock), 0);
        log.add("lo after send");
        n64os::mesg_recv(rdram, dead, 0, kMesgBlock);
    });
    gt.boot({lo});
    ASSERT_TRUE(log.wait_for_size(3));
    EXPECT_EQ(log.entries(), (std::vector<std::string>{"lo sends", "hi got 77", "lo after send"}));
}

// The idle loop hands the turn only to a thread of strictly higher priority than its own:
// a woken thread of the idle thread's priority waits while one above it runs.
TEST_F(HandOverTest, TheIdleLoopYieldsOnlyToAHigherPriority) {
    Journal& log = journal();
    testkit::GameThreads& gt = threads();
    const uint32_t equal_q = gt.create_queue(1);
    const uint32_t higher_q = gt.create_queue(1);
    const uint32_t dead = dead_queue();
    const uint32_t equal = gt.create(2, 5, [=, &log](uint8_t* rdram, DedaraContext*) {
        n64os::mesg_recv(rdram, equal_q, 0, kMesgBlock);
        log.add("equal");
        n64os::mesg_recv(rdram, dead, 0, kMesgBlock);
    });
    const uint32_t higher = gt.create(3, 6, [=, &log](uint8_t* rdram, DedaraContext*) {
        n64os::mesg_recv(rdram, higher_q, 0, kMesgBlock);
        log.add("higher");
        n64os::mesg_recv(rdram, dead, 0, kMesgBlock);
    });
    gt.boot({equal, higher}, 5);
    ASSERT_TRUE(testkit::eventually([] { return n64os::is_game_idle(); }));
    n64os::post_host_message(equal_q, 1, false, n64os::MessageSource::VI);
    n64os::post_host_message(higher_q, 2, false, n64os::MessageSource::VI);
    ASSERT_TRUE(log.wait_for_size(1));
    ASSERT_TRUE(testkit::eventually([] { return n64os::is_game_idle(); }));
    EXPECT_EQ(log.entries(), (std::vector<std::string>{"higher"}));
}

// Receivers of one queue wake one per message, highest priority first; among equal
// priorities the one that blocked last stands first.
TEST_F(HandOverTest, ReceiversWakeByPriorityThenLatestFirst) {
    Journal& log = journal();
    testkit::GameThreads& gt = threads();
    const uint32_t q = gt.create_queue(8);
    const uint32_t dead = dead_queue();
    std::vector<uint32_t> receivers;
    const std::vector<std::pair<std::string, int32_t>> specs = {{"r5a", 5}, {"r9", 9}, {"r5b", 5}, {"r7", 7}};
    for (const auto& [name, priority] : specs) {
        receivers.push_back(gt.create(static_cast<int32_t>(receivers.size()) + 10, priority,
                                      [&log, q, dead, name = name](uint8_t* rdram, DedaraContext*) {
                                          n64os::mesg_recv(rdram, q, 0, kMesgBlock);
                                          log.add(name);
                                          n64os::mesg_recv(rdram, dead, 0, kMesgBlock);
                                      }));
    }
    const uint32_t sender = gt.create(2, 20, [=, this, &log](uint8_t* rdram, DedaraContext*) {
        // Each receiver runs until it blocks, in the order r5a, r9, r5b, r7.
        for (uint32_t r : receivers) {
            n64os::thread_set_priority(rdram, 0, 1);
            n64os::thread_start(rdram, r);
            n64os::thread_set_priority(rdram, 0, 20);
        }
        log.add("sending");
        for (uint32_t i = 0; i < 4; ++i) {
            n64os::mesg_send(rdram, q, i, kMesgBlock);
            n64os::thread_set_priority(rdram, 0, 1);  // the woken receiver runs now
            n64os::thread_set_priority(rdram, 0, 20);
        }
        n64os::mesg_recv(rdram, dead, 0, kMesgBlock);
    });
    gt.boot({sender});
    ASSERT_TRUE(log.wait_for_size(5));
    EXPECT_EQ(log.entries(), (std::vector<std::string>{"sending", "r9", "r7", "r5b", "r5a"}));
}

TEST_F(HandOverTest, PriorityChangeMovesAWaitingThreadAndPreemptsOnlyForHigher) {
    Journal& log = journal();
    testkit::GameThreads& gt = threads();
    const uint32_t dead = dead_queue();
    const uint32_t b = gt.create(3, 5, [=, this, &log](uint8_t* rdram, DedaraContext*) {
        log.add("b");
        n64os::mesg_recv(rdram, dead, 0, kMesgBlock);
    });
    const uint32_t c = gt.create(4, 6, [=, this, &log](uint8_t* rdram, DedaraContext*) {
        log.add("c");
        n64os::mesg_recv(rdram, dead, 0, kMesgBlock);
    });
    const uint32_t a = gt.create(2, 10, [=, this, &log](uint8_t* rdram, DedaraContext*) {
        n64os::thread_start(rdram, b);  // both wait in the running queue: c (6) before b (5)
        n64os::thread_start(rdram, c);
        EXPECT_EQ(n64os::thread_list_head(rdram, kRunQueue), c);
        n64os::thread_set_priority(rdram, b, 8);  // b moves in front, still below a
        EXPECT_EQ(n64os::thread_list_head(rdram, kRunQueue), b);
        EXPECT_EQ(n64os::thread_get_priority(rdram, b), 8);
        log.add("a lowers itself");
        n64os::thread_set_priority(rdram, 0, 7);  // b (8) takes over; c (6) does not
        log.add("a again");
        n64os::mesg_recv(rdram, dead, 0, kMesgBlock);
    });
    gt.boot({a});
    ASSERT_TRUE(log.wait_for_size(4));
    EXPECT_EQ(log.entries(), (std::vector<std::string>{"a lowers itself", "b", "a again", "c"}));
}

TEST_F(HandOverTest, DestroyingItselfHandsTheTurnOnAndDestroyingAnotherKeepsIt) {
    Journal& log = journal();
    testkit::GameThreads& gt = threads();
    const uint32_t q = gt.create_queue(4);
    const uint32_t dead = dead_queue();
    const uint32_t victim = gt.create(5, 15, [=, this, &log](uint8_t* rdram, DedaraContext*) {
        log.add("victim runs");
        n64os::mesg_recv(rdram, q, 0, kMesgBlock);
        log.add("victim woke");  // never: it is destroyed while it waits
    });
    const uint32_t heir = gt.create(6, 8, [=, this, &log](uint8_t* rdram, DedaraContext*) {
        log.add("heir runs");
        n64os::mesg_recv(rdram, q, 0, kMesgBlock);
        n64os::mesg_recv(rdram, dead, 0, kMesgBlock);
    });
    const uint32_t never = gt.create(7, 30, [&](uint8_t*, DedaraContext*) { log.add("never started runs"); });
    const uint32_t boss = gt.create(2, 10, [=, this, &log](uint8_t* rdram, DedaraContext*) {
        n64os::thread_start(rdram, victim);  // runs at once and blocks on q
        n64os::thread_start(rdram, heir);
        n64os::thread_destroy(rdram, victim);
        n64os::thread_destroy(rdram, never);
        log.add("boss keeps the turn");
        n64os::mesg_send(rdram, q, 1, kMesgBlock);  // nobody waits on q now
        log.add("boss ends");
        n64os::thread_destroy(rdram, 0);
    });
    gt.boot({boss});
    ASSERT_TRUE(log.wait_for_size(4));
    EXPECT_EQ(log.entries(),
              (std::vector<std::string>{"victim runs", "boss keeps the turn", "boss ends", "heir runs"}));
    EXPECT_EQ(n64os::thread_record(rdram_, victim)->context, nullptr);
    EXPECT_EQ(n64os::thread_record(rdram_, never)->context, nullptr);
    EXPECT_EQ(n64os::thread_record(rdram_, boss)->context, nullptr);
    // victim, never and boss ended and wait for the cleaner; idle and heir live on.
    std::size_t cleaned = 0;
    EXPECT_TRUE(testkit::eventually([&] {
        cleaned += n64os::clean_finished_threads();
        return cleaned >= 3;
    }));
    EXPECT_EQ(cleaned, 3u);
    EXPECT_EQ(n64os::copy_thread_list().size(), 2u);
}

// A thread destroyed in the middle of a waiters list: later sends wake the others only.
TEST_F(HandOverTest, DestroyedWaiterLeavesTheQueueList) {
    Journal& log = journal();
    testkit::GameThreads& gt = threads();
    const uint32_t q = gt.create_queue(4);
    const uint32_t dead = dead_queue();
    std::vector<uint32_t> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.push_back(gt.create(10 + i, 5 + i, [&log, q, dead, i](uint8_t* rdram, DedaraContext*) {
            n64os::mesg_recv(rdram, q, 0, kMesgBlock);
            log.add("w" + std::to_string(i));
            n64os::mesg_recv(rdram, dead, 0, kMesgBlock);
        }));
    }
    const uint32_t main = gt.create(2, 10, [=, this, &log](uint8_t* rdram, DedaraContext*) {
        for (uint32_t w : waiters) n64os::thread_start(rdram, w);
        n64os::thread_set_priority(rdram, 0, 1);  // all three run and block: list w2, w1, w0
        n64os::thread_set_priority(rdram, 0, 10);
        n64os::thread_destroy(rdram, waiters[1]);
        log.add("destroyed w1");
        for (uint32_t i = 0; i < 3; ++i) n64os::mesg_send(rdram, q, i, kMesgBlock);
        n64os::thread_set_priority(rdram, 0, 1);
        log.add("main again");
        n64os::mesg_recv(rdram, dead, 0, kMesgBlock);
    });
    gt.boot({main});
    ASSERT_TRUE(log.wait_for_size(4));
    EXPECT_EQ(log.entries(), (std::vector<std::string>{"destroyed w1", "w2", "w0", "main again"}));
    EXPECT_EQ(n64os::mesg_queue(rdram_, q)->valid_count, 1);  // the third message found no waiter
}

TEST_F(HandOverTest, ThreadsAreNamedByIdOrByTheCallback) {
    Journal& log = journal();
    auto record_names = [=, this, &log](uint8_t* rdram, DedaraContext*) {
        char shown[16] = {};
        pthread_getname_np(pthread_self(), shown, sizeof shown);
        log.add(n64os::current_host_thread_name() + "|" + shown);
        n64os::thread_destroy(rdram, 0);
    };
    testkit::GameThreads& gt = threads();
    const uint32_t n5 = gt.create(5, 20, record_names);
    const uint32_t n_long = gt.create(123456, 20, record_names);
    n64os::set_thread_name_callback([](std::string& out, const n64os::N64Thread& t) {
        out = "Named " + std::to_string(t.id);
    });
    const uint32_t n9 = gt.create(9, 20, record_names);
    n64os::set_thread_name_callback(nullptr);
    const uint32_t main = gt.create(2, 10, [=, this, &log](uint8_t* rdram, DedaraContext*) {
        for (uint32_t t : {n5, n_long, n9}) n64os::thread_start(rdram, t);
        n64os::thread_destroy(rdram, 0);
    });
    gt.boot({main});
    ASSERT_TRUE(log.wait_for_size(3));

    const std::string long_name = "Game Thread 123456";
    EXPECT_EQ(log.entries(), (std::vector<std::string>{"Game Thread 5|Game Thread 5",
                                                        long_name + "|" + platform::short_thread_name(long_name),
                                                        "Named 9|Named 9"}));
    EXPECT_LE(platform::short_thread_name(long_name).size(), 15u);
}

TEST_F(HandOverTest, TheLastRunnableThreadBlockingEndsTheProgram) {
    EXPECT_DEATH(
        {
            testkit::GameThreads& gt = threads();
            const uint32_t q = gt.create_queue(1);
            gt.start(gt.create(1, 10, [q](uint8_t* rdram, DedaraContext*) {
                n64os::mesg_recv(rdram, q, 0, kMesgBlock);
            }));
            for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        },
        "No threads left to run!");
}

// The safe point parks every other thread from the idle loop.
Journal* g_park_log = nullptr;
std::atomic<bool> g_park_now{false};

TEST_F(HandOverTest, ParkingRevokesEveryOtherThreadAndWaitsForThemToEnd) {
    Journal& log = journal();
    g_park_log = &log;
    testkit::GameThreads& gt = threads();
    const uint32_t q = gt.create_queue(1);
    const uint32_t a = gt.create(3, 10, [=, this, &log](uint8_t* rdram, DedaraContext*) {
        log.add("a");
        n64os::mesg_recv(rdram, q, 0, kMesgBlock);
        log.add("a woke");
    });
    n64os::set_safe_point_hook([](uint8_t* rdram) {
        if (!g_park_now.exchange(false)) return;
        const bool ended = n64os::park_other_threads(rdram);
        g_park_log->add(std::string("parked ") + (ended ? "all" : "not all") + ", left " +
                        std::to_string(n64os::copy_thread_list().size()));
    });
    const uint32_t idle = gt.boot({a});
    ASSERT_TRUE(log.wait_for_size(1));
    ASSERT_TRUE(testkit::eventually([] { return n64os::is_game_idle(); }));
    g_park_now.store(true);
    n64os::post_wake_message();
    ASSERT_TRUE(log.wait_for_size(2));
    EXPECT_EQ(log.entries(), (std::vector<std::string>{"a", "parked all, left 1"}));
    EXPECT_EQ(n64os::thread_record(rdram_, a)->context, nullptr);
    EXPECT_NE(n64os::thread_record(rdram_, idle)->context, nullptr);
    EXPECT_EQ(n64os::copy_thread_list().at(0)->thread, idle);
    n64os::set_safe_point_hook(nullptr);
}

// Translated routines nest a host call per jump made into a call: game threads run on
// stacks far larger than the system's default.
TEST_F(HandOverTest, GameThreadsRunOnSixteenMebibyteStacks) {
    Journal& log = journal();
    testkit::GameThreads& gt = threads();
    const uint32_t dead = dead_queue();
    std::atomic<std::size_t> stack{0};
    const uint32_t t = gt.create(2, 10, [&, dead](uint8_t* rdram, DedaraContext*) {
        stack.store(platform::current_thread_stack_size());
        log.add("measured");
        n64os::mesg_recv(rdram, dead, 0, kMesgBlock);
    });
    gt.boot({t});
    ASSERT_TRUE(log.wait_for_size(1));
    EXPECT_GE(stack.load(), std::size_t{16} * 1024 * 1024);
}

TEST_F(HandOverTest, TheCleanerJoinsFinishedThreadsUntilExit) {
    n64os::start_thread_cleaner();
    Journal& log = journal();
    testkit::GameThreads& gt = threads();
    const uint32_t t = gt.create(2, 10, [&log](uint8_t* rdram, DedaraContext*) { log.add("ran"); });
    gt.boot({t});
    ASSERT_TRUE(log.wait_for_size(1));
    ASSERT_TRUE(testkit::eventually([] { return n64os::copy_thread_list().size() == 1; }));  // the idle thread
    // The cleaner took the finished thread: nothing is left to clean here.
    ASSERT_TRUE(testkit::eventually([] { return n64os::clean_finished_threads() == 0; }));
    testkit::TestRuntime::set_exit(true);
    n64os::join_thread_cleaner();
}

// Room for the mappings of a test, not for another thread's stack (8 MiB for the runtime's
// own threads, 16 MiB for a game thread). The cases run in a fresh process of their own
// (death-test style "threadsafe"): the system keeps the stacks of ended threads for new
// ones, and a kept stack would need no new mapping.
constexpr std::size_t kNoRoomForAStack = 4u << 20;

// The checks of a case run in its own process: what failed goes to stderr (which the
// test shows), and the process ends with 0 only when nothing did.
struct ChildChecks {
    std::string failed;
    void expect(bool ok, const std::string& what) {
        if (!ok) failed += what + "\n";
    }
    [[noreturn]] void finish() {
        std::fputs(failed.c_str(), stderr);
        std::fflush(stderr);
        std::_Exit(failed.empty() ? 0 : 1);
    }
};

// A game thread creates a thread for which the system refuses a host thread (no room for
// its stack): nothing of the new thread is left, the runtime is told with the thread's id,
// the system's reason and the limits that are set, and the creating thread ends without
// handing the turn on.
TEST_F(HandOverTest, AThreadTheSystemRefusesIsReportedAndEndsItsCreator) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto run = [&] {
        Journal& log = journal();
        testkit::GameThreads& gt = threads();
        const uint32_t refused = gt.alloc(0x40);
        const uint32_t refused_entry = gt.entry([&log](uint8_t*, DedaraContext*) { log.add("refused runs"); });
        const uint32_t waiting = gt.create(4, 5, [&log](uint8_t*, DedaraContext*) { log.add("waiting runs"); });
        std::string limits;  // as they stood at the refusal
        const uint32_t creator = gt.create(3, 10, [=, &log, &limits](uint8_t* rdram, DedaraContext*) {
            n64os::thread_start(rdram, waiting);  // below this one: into the running queue
            log.add("creating");
            {
                testkit::AddressSpaceLimit limit(kNoRoomForAStack);
                limits = testkit::thread_limits_named();
                n64os::thread_create(rdram, refused, 9, refused_entry, 0, 0x80300000u, 20);
            }
            log.add("creator goes on");
        });
        const std::size_t live_before = n64os::copy_thread_list().size();
        gt.start(creator);
        ChildChecks c;
        c.expect(testkit::eventually([] { return !testkit::TestRuntime::start_failures().empty(); }),
                 "no start failure was reported");
        const std::vector<std::string> reported = testkit::TestRuntime::start_failures();
        c.expect(reported == std::vector<std::string>{"can't start the host thread of N64 thread 9: Resource "
                                                      "temporarily unavailable; " +
                                                      limits},
                 "reported: " + (reported.empty() ? std::string("nothing") : reported.front()));
        // The creator has left; the refused thread was never added.
        c.expect(testkit::eventually([&] { return n64os::copy_thread_list().size() == live_before - 1; }),
                 "the live list holds " + std::to_string(n64os::copy_thread_list().size()) + " threads");
        c.expect(n64os::thread_record(rdram_, refused)->context == nullptr, "the refused record has a context");
        c.expect(n64os::thread_record(rdram_, creator)->context == nullptr, "the creator's record has a context");
        c.expect(n64os::thread_record(rdram_, waiting)->context != nullptr, "the waiting thread was revoked");
        c.expect(n64os::get_run_queue_head() == waiting, "the turn was handed on");
        c.expect(log.entries() == std::vector<std::string>{"creating"}, "the threads did more than create");
        c.finish();
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
}

// The runtime's own threads that the system refuses fail with their names, the reason and
// the limits that are set.
TEST_F(HandOverTest, RuntimeThreadsTheSystemRefusesFailWithTheirNames) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto run = [&] {
        const struct {
            const char* name;
            void (*start)(uint8_t* rdram);
        } cases[] = {
            {"Timer Thread", [](uint8_t* rdram) { n64os::start_timer_thread(rdram); }},
            {"Thread Cleaner", [](uint8_t*) { n64os::start_thread_cleaner(); }},
        };
        ChildChecks c;
        for (const auto& each : cases) {
            std::string what = "no failure";
            std::string limits;
            try {
                testkit::AddressSpaceLimit limit(kNoRoomForAStack);
                limits = testkit::thread_limits_named();
                each.start(rdram_);
            } catch (const n64os::host_thread_failure& e) {
                what = e.what();
            }
            c.expect(what == std::string("can't start the ") + each.name + ": Resource temporarily unavailable; " +
                                 limits,
                     std::string(each.name) + ": " + what);
        }
        c.finish();
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
}

// A thread re-created from a save state runs its restored entry at once; walking its
// call chain it parks as blocked through the runtime core's resume step until the
// scheduler gives it the turn.
Journal* g_restored_log = nullptr;

TEST_F(HandOverTest, RecreatedThreadParksBlockedUntilItIsScheduled) {
    g_restored_log = &journal();
    n64os::set_restored_thread_entry([](uint8_t* rdram, n64os::UltraThreadContext* ctx) {
        g_restored_log->add("restored " + std::to_string(reinterpret_cast<uintptr_t>(ctx->restore_record)));
        dedara::ResumeRecord* r = dedara::current_resume_record();
        r->count = 1;
        r->cursor = 0;
        r->entries[0] = dedara::CallSiteEntry{0x80001234u, 0};
        const uint32_t site = dedara::resume_next_call_site(rdram, nullptr, 0x80001000u);
        g_restored_log->add("scheduled at " + std::to_string(site) + " blocked " + std::to_string(ctx->blocked.load()));
    });
    testkit::GameThreads& gt = threads();
    const uint32_t idle = gt.boot({});
    ASSERT_TRUE(testkit::eventually([] { return n64os::is_game_idle(); }));

    // The record comes back with RDRAM: priority 10, started, at the head of the running queue.
    const uint32_t t = gt.alloc(0x40);
    n64os::N64Thread* rec = n64os::thread_record(rdram_, t);
    rec->priority = 10;
    rec->state = 1;
    rec->id = 4;
    n64os::set_run_queue_head(t);
    n64os::UltraThreadContext* ctx =
        n64os::recreate_thread(rdram_, t, 0x80001000u, 0, reinterpret_cast<void*>(uintptr_t{77}));
    EXPECT_EQ(rec->context, ctx);
    EXPECT_EQ(rec->priority, 10);  // nothing but the context field is written
    ASSERT_TRUE(journal().wait_for_size(1));
    EXPECT_EQ(journal().entries()[0], "restored 77");
    ASSERT_TRUE(testkit::eventually([&] { return ctx->blocked.load() == 1; }));
    EXPECT_TRUE(ctx->started.load());

    n64os::post_wake_message();  // the idle loop wakes, finds t ahead of it and hands over
    ASSERT_TRUE(journal().wait_for_size(2));
    EXPECT_EQ(journal().entries()[1], "scheduled at " + std::to_string(0x80001234u) + " blocked 0");
    // The restored entry returned: the turn went back to the idle thread.
    ASSERT_TRUE(testkit::eventually([] { return n64os::copy_thread_list().size() == 1; }));
    EXPECT_EQ(n64os::copy_thread_list()[0]->thread, idle);
    n64os::set_restored_thread_entry(nullptr);
}

TEST(HostThreadPriority, LevelsAboveFourAreRejected) {
    for (uint32_t level = 0; level <= 4; ++level) EXPECT_NO_THROW(n64os::set_host_thread_priority(level));
    try {
        n64os::set_host_thread_priority(5);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid thread priority!");
    }
}

}  // namespace

namespace {

// Thread records live in game RAM, which a save state brings from a file: a context
// pointer that is not a live thread of this process is never used.
TEST_F(ThreadListTest, ForgedContextPointersAreNeverFollowed) {
    const uint32_t t = thread(0, 10);
    n64os::thread_record(rdram_, t)->context = reinterpret_cast<n64os::UltraThreadContext*>(uintptr_t{0x10});
    n64os::thread_start(rdram_, t);    // would signal through the pointer
    n64os::thread_destroy(rdram_, t);  // likewise
    SUCCEED();
}

}  // namespace
