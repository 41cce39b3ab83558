// Message queues in RDRAM and host messages.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "n64os/messages.h"
#include "n64os/threads.h"
#include "testkit/os.h"
#include "testkit/testkit.h"

namespace {

using n64os::kMesgBlock;
using n64os::MessageSource;
using testkit::GameThreadTest;
using testkit::Journal;

int64_t sx(uint32_t a) { return static_cast<int32_t>(a); }

class MessageQueueTest : public GameThreadTest {
protected:
    n64os::N64MesgQueue* q(uint32_t mq) { return n64os::mesg_queue(rdram_, mq); }
    uint32_t slot_word(uint32_t mq, int32_t i) {
        return dedara::lwu(rdram_, sx(q(mq)->messages + 4u * static_cast<uint32_t>(i)));
    }
    uint32_t dead() {
        if (!dead_) dead_ = threads().create_queue(1);
        return dead_;
    }
    uint32_t dead_ = 0;
};

// The store rules, exercised through the core operations without blocking.
TEST_F(MessageQueueTest, JamGoesBeforeTheOldestAndSendAfterTheNewest) {
    const uint32_t mq = threads().create_queue(8);
    const uint32_t out = threads().alloc(4);
    ASSERT_TRUE(n64os::mesg_send_core(rdram_, mq, 0x11, false, false));
    ASSERT_TRUE(n64os::mesg_send_core(rdram_, mq, 0x22, false, false));
    EXPECT_EQ(q(mq)->first, 0);
    ASSERT_TRUE(n64os::mesg_send_core(rdram_, mq, 0x33, true, false));  // jam with first = 0
    EXPECT_EQ(q(mq)->first, 7);
    EXPECT_EQ(slot_word(mq, 7), 0x33u);
    EXPECT_EQ(q(mq)->valid_count, 3);

    std::vector<uint32_t> got;
    while (n64os::mesg_recv_core(rdram_, mq, out, false)) got.push_back(dedara::lwu(rdram_, sx(out)));
    EXPECT_EQ(got, (std::vector<uint32_t>{0x33, 0x11, 0x22}));
    EXPECT_EQ(q(mq)->first, 2);  // wrapped from 7 through 0

    ASSERT_TRUE(n64os::mesg_send_core(rdram_, mq, 0x44, false, false));
    dedara::sw(rdram_, sx(out), 0xDEAD);
    ASSERT_TRUE(n64os::mesg_recv_core(rdram_, mq, 0, false));  // taken, written nowhere
    EXPECT_EQ(dedara::lwu(rdram_, sx(out)), 0xDEADu);
    EXPECT_EQ(q(mq)->valid_count, 0);

    // A record without slots has no room, whatever count it claims.
    const uint32_t bare = threads().create_queue(1);
    q(bare)->capacity = 0;
    q(bare)->valid_count = -1;
    EXPECT_FALSE(n64os::mesg_send_core(rdram_, bare, 0x55, false, false));
    EXPECT_FALSE(n64os::mesg_send_core(rdram_, bare, 0x55, true, false));
    EXPECT_EQ(q(bare)->valid_count, -1);
    EXPECT_EQ(q(bare)->first, 0);
}

// Non-blocking front operations on a game thread: -1 and nothing changed.
TEST_F(MessageQueueTest, NonBlockingOperationsFailWithoutChangingTheQueue) {
    Journal& log = journal();
    testkit::GameThreads& gt = threads();
    const uint32_t empty = gt.create_queue(2);
    const uint32_t full = gt.create_queue(1);
    const uint32_t slotless = gt.create_queue(1);
    const uint32_t out = gt.alloc(4);
    ASSERT_TRUE(n64os::mesg_send_core(rdram_, full, 9, false, false));
    const uint32_t t = gt.create(2, 10, [=, this, &log](uint8_t* rdram, DedaraContext*) {
        dedara::sw(rdram, sx(out), 0xAAAA);
        log.add("recv empty " + std::to_string(n64os::mesg_recv(rdram, empty, out, 0)));
        log.add("send full " + std::to_string(n64os::mesg_send(rdram, full, 1, 0)));
        log.add("jam full " + std::to_string(n64os::mesg_jam(rdram, full, 1, 2)));  // only 1 blocks
        log.add("send room " + std::to_string(n64os::mesg_send(rdram, empty, 5, 0)));
        log.add("recv no slots " + std::to_string(n64os::mesg_recv(rdram, slotless, out, 0)));
        n64os::mesg_recv(rdram, dead(), 0, kMesgBlock);
    });
    // A record without slots that claims a message holds nothing to receive.
    q(slotless)->capacity = 0;
    q(slotless)->valid_count = 1;
    gt.boot({t});
    ASSERT_TRUE(log.wait_for_size(5));
    EXPECT_EQ(log.entries(), (std::vector<std::string>{"recv empty -1", "send full -1", "jam full -1", "send room 0",
                                                        "recv no slots -1"}));
    EXPECT_EQ(q(slotless)->valid_count, 1);
    EXPECT_EQ(q(slotless)->first, 0);
    EXPECT_EQ(dedara::lwu(rdram_, sx(out)), 0xAAAAu);
    EXPECT_EQ(q(full)->valid_count, 1);
    EXPECT_EQ(q(full)->first, 0);
    EXPECT_EQ(slot_word(full, 0), 9u);
    EXPECT_EQ(q(empty)->valid_count, 1);
}

// A blocking send to a full queue gives the turn away and returns once a receive has
// made room and the sender has the turn again.
TEST_F(MessageQueueTest, BlockingSendToAFullQueueWaitsForRoom) {
    Journal& log = journal();
    testkit::GameThreads& gt = threads();
    const uint32_t mq = gt.create_queue(1);
    const uint32_t out = gt.alloc(4);
    ASSERT_TRUE(n64os::mesg_send_core(rdram_, mq, 1, false, false));
    const uint32_t receiver = gt.create(3, 5, [=, this, &log](uint8_t* rdram, DedaraContext*) {
        log.add("receiver runs");
        n64os::mesg_recv(rdram, mq, out, kMesgBlock);
        log.add("receiver got " + std::to_string(dedara::lwu(rdram, sx(out))));
        n64os::mesg_recv(rdram, dead(), 0, kMesgBlock);
    });
    const uint32_t sender = gt.create(2, 10, [=, this, &log](uint8_t* rdram, DedaraContext* ctx) {
        n64os::thread_start(rdram, receiver);
        log.add("sender sends");
        const int32_t r = n64os::mesg_send(rdram, mq, 2, kMesgBlock);
        log.add("sender sent " + std::to_string(r) + " blocked flag " +
                std::to_string(n64os::current_thread_context(rdram)->blocked.load()));
        n64os::mesg_recv(rdram, dead(), 0, kMesgBlock);
    });
    gt.boot({sender});
    ASSERT_TRUE(log.wait_for_size(4));
    // The receiver's receive wakes the sender, which preempts it before it returns.
    EXPECT_EQ(log.entries(), (std::vector<std::string>{"sender sends", "receiver runs", "sender sent 0 blocked flag 0",
                                                        "receiver got 1"}));
    EXPECT_EQ(q(mq)->valid_count, 1);
    EXPECT_EQ(slot_word(mq, q(mq)->first), 2u);
}

// While a thread waits in a queue its blocked flag is set.
TEST_F(MessageQueueTest, AWaitingThreadIsMarkedBlocked) {
    testkit::GameThreads& gt = threads();
    const uint32_t mq = gt.create_queue(1);
    const uint32_t t = gt.create(2, 10, [=](uint8_t* rdram, DedaraContext*) { n64os::mesg_recv(rdram, mq, 0, 1); });
    gt.boot({t});
    ASSERT_TRUE(testkit::eventually([&] {
        for (auto* c : n64os::copy_thread_list()) {
            if (c->thread == t) return c->blocked.load() == 1;
        }
        return false;
    }));
    EXPECT_EQ(n64os::thread_list_head(rdram_, mq), t);
}

// Host messages that find their queue full: the shell's flags requeue timer, SP and DP
// messages and drop SI, AI, VI and PI ones; a send from a host thread that is not a game
// thread is dropped too.
TEST_F(MessageQueueTest, FullQueueRequeuesOrDropsHostMessagesBySource) {
    n64os::set_requeue_mask({true, true, false, false, false, false, true});
    Journal& log = journal();
    testkit::GameThreads& gt = threads();
    const uint32_t mq = gt.create_queue(1);
    const uint32_t out = gt.alloc(4);
    ASSERT_TRUE(n64os::mesg_send_core(rdram_, mq, 100, false, false));
    for (uint32_t source = 0; source < 7; ++source) {
        n64os::post_host_message(mq, 1 + source, false, static_cast<MessageSource>(source));
    }
    EXPECT_EQ(n64os::mesg_send(rdram_, mq, 8, kMesgBlock), 0);  // not a game thread: posted
    EXPECT_FALSE(n64os::no_host_messages_pending());

    const uint32_t reader = gt.create(2, 10, [=, this, &log](uint8_t* rdram, DedaraContext*) {
        for (;;) {
            if (n64os::mesg_recv(rdram, mq, out, 0) != 0) break;
            log.add(std::to_string(dedara::lwu(rdram, sx(out))));
        }
        log.add("empty");
        n64os::mesg_recv(rdram, dead(), 0, kMesgBlock);
    });
    gt.boot({reader});
    ASSERT_TRUE(log.wait_for_size(5));
    // 100 was there; then timer (1), SP (2) and DP (7), retried in the order set aside.
    EXPECT_EQ(log.entries(), (std::vector<std::string>{"100", "1", "2", "7", "empty"}));
    EXPECT_TRUE(n64os::no_host_messages_pending());
}

// With the idle loop asleep, a host message wakes the receiver.
TEST_F(MessageQueueTest, IdleLoopDeliversHostMessages) {
    Journal& log = journal();
    testkit::GameThreads& gt = threads();
    const uint32_t mq = gt.create_queue(4);
    const uint32_t out = gt.alloc(4);
    const uint32_t t = gt.create(2, 10, [=, this, &log](uint8_t* rdram, DedaraContext*) {
        for (;;) {
            n64os::mesg_recv(rdram, mq, out, kMesgBlock);
            log.add(std::to_string(dedara::lwu(rdram, sx(out))));
        }
    });
    gt.boot({t});
    for (uint32_t msg : {1u, 2u}) {
        ASSERT_TRUE(testkit::eventually([] { return n64os::is_game_idle(); }));
        n64os::post_host_message(mq, msg, false, MessageSource::VI);
        ASSERT_TRUE(log.wait_for_size(msg));
    }
    EXPECT_EQ(log.entries(), (std::vector<std::string>{"1", "2"}));
}

// A message posted to the sleeping idle loop is pending from the post on: the game is idle
// again only once the loop has delivered it and the receiver has run and blocked again.
// (The loop's semaphore alone reads as empty while the loop has been woken but has not
// taken the message yet.)
TEST_F(MessageQueueTest, PostedMessageKeepsTheGameBusyUntilItsReceiverHasRun) {
    testkit::GameThreads& gt = threads();
    const uint32_t mq = gt.create_queue(4);
    auto received = std::make_shared<std::atomic<uint32_t>>(0);
    auto idle_while_running = std::make_shared<std::atomic<uint32_t>>(0);
    const uint32_t t = gt.create(2, 10, [=](uint8_t* rdram, DedaraContext*) {
        for (;;) {
            n64os::mesg_recv(rdram, mq, 0, kMesgBlock);
            if (n64os::is_game_idle()) idle_while_running->fetch_add(1);
            received->fetch_add(1);
        }
    });
    gt.boot({t});
    for (uint32_t round = 1; round <= 20; ++round) {
        ASSERT_TRUE(testkit::eventually([] { return n64os::is_game_idle(); }));
        const n64os::HostMessageCounts before = n64os::host_message_counts();
        EXPECT_EQ(before.posted, before.handled);
        n64os::post_host_message(mq, round, false, MessageSource::VI);
        const n64os::HostMessageCounts after = n64os::host_message_counts();
        EXPECT_EQ(after.posted, before.posted + 1);
        ASSERT_TRUE(testkit::eventually([] { return n64os::is_game_idle(); }));
        ASSERT_EQ(received->load(), round) << "idle before the receiver ran";
        EXPECT_TRUE(n64os::no_host_messages_pending());
        const n64os::HostMessageCounts done = n64os::host_message_counts();
        EXPECT_EQ(done.posted, done.handled);
    }
    EXPECT_EQ(idle_while_running->load(), 0u) << "the game read as idle while its receiver ran";
}

// A jam posted by a host thread goes before the oldest message when it is delivered.
TEST_F(MessageQueueTest, HostJamGoesBeforeTheOldestMessage) {
    Journal& log = journal();
    testkit::GameThreads& gt = threads();
    const uint32_t mq = gt.create_queue(4);
    const uint32_t out = gt.alloc(4);
    ASSERT_TRUE(n64os::mesg_send_core(rdram_, mq, 1, false, false));
    ASSERT_TRUE(n64os::mesg_send_core(rdram_, mq, 2, false, false));
    EXPECT_EQ(n64os::mesg_jam(rdram_, mq, 3, kMesgBlock), 0);
    const uint32_t reader = gt.create(2, 10, [=, this, &log](uint8_t* rdram, DedaraContext*) {
        while (n64os::mesg_recv(rdram, mq, out, 0) == 0) log.add(std::to_string(dedara::lwu(rdram, sx(out))));
        log.add("empty");
        n64os::mesg_recv(rdram, dead(), 0, kMesgBlock);
    });
    gt.boot({reader});
    ASSERT_TRUE(log.wait_for_size(4));
    EXPECT_EQ(log.entries(), (std::vector<std::string>{"3", "1", "2", "empty"}));
}

// While the idle loop keeps retrying a message whose queue is full, the game counts as
// idle; a later receive makes room and the retried message arrives.
TEST_F(MessageQueueTest, RetriedMessageKeepsTheGameIdleUntilThereIsRoom) {
    n64os::set_requeue_mask({true, true, false, false, false, false, true});
    Journal& log = journal();
    testkit::GameThreads& gt = threads();
    const uint32_t mq = gt.create_queue(1);
    const uint32_t gate = gt.create_queue(1);
    const uint32_t out = gt.alloc(4);
    ASSERT_TRUE(n64os::mesg_send_core(rdram_, mq, 100, false, false));
    const uint32_t t = gt.create(2, 10, [=, this, &log](uint8_t* rdram, DedaraContext*) {
        n64os::mesg_recv(rdram, gate, 0, kMesgBlock);
        for (;;) {
            n64os::mesg_recv(rdram, mq, out, kMesgBlock);
            log.add(std::to_string(dedara::lwu(rdram, sx(out))));
        }
    });
    gt.boot({t});
    ASSERT_TRUE(testkit::eventually([] { return n64os::is_game_idle(); }));
    n64os::post_host_message(mq, 7, false, MessageSource::Timer);
    n64os::post_host_message(mq, 8, false, MessageSource::VI);  // dropped: the queue is full
    // The idle loop takes the timer message, finds the queue full and posts it again, over
    // and over; once the VI message has been dropped the game counts as idle throughout.
    EXPECT_TRUE(testkit::eventually([] {
        for (int i = 0; i < 10000; ++i) {
            if (!n64os::is_game_idle()) return false;
        }
        return true;
    }));
    EXPECT_EQ(log.size(), 0u);

    n64os::mesg_send(rdram_, gate, 0, kMesgBlock);
    ASSERT_TRUE(log.wait_for_size(2));
    EXPECT_EQ(log.entries(), (std::vector<std::string>{"100", "7"}));
    ASSERT_TRUE(testkit::eventually([] { return n64os::is_game_idle() && n64os::no_host_messages_pending(); }));
}

// One host thread that posts when asked, as an event thread does: every message it posts
// comes from the same sender.
class Sender {
public:
    Sender() : thread_([this] { loop(); }) {}
    ~Sender() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    // Returns once the message has been posted.
    void post(uint32_t mq, uint32_t msg, MessageSource source) {
        std::unique_lock lock(mutex_);
        next_ = n64os::QueuedMessage{mq, msg, false, false};
        source_ = source;
        cv_.notify_all();
        cv_.wait(lock, [&] { return !next_; });
    }

private:
    void loop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            cv_.wait(lock, [&] { return done_ || next_; });
            if (done_) return;
            n64os::post_host_message(next_->mq, next_->msg, false, source_);
            next_.reset();
            cv_.notify_all();
        }
    }
    std::mutex mutex_;
    std::condition_variable cv_;
    std::optional<n64os::QueuedMessage> next_;
    MessageSource source_ = MessageSource::SP;
    bool done_ = false;
    std::thread thread_;
};

// A sender's RSP-done message finds its queue full and is retried by the thread that
// delivers messages; the sender's RDP-done message comes after. Whichever way the messages
// are delivered (a game thread's drain, the idle loop's wait, the timed wait), the receiver
// gets them in the order they were sent, and every later message to the queue waits behind.
TEST_F(MessageQueueTest, ARetriedMessageKeepsItsPlaceBeforeTheSendersLaterOnes) {
    n64os::set_requeue_mask({true, true, false, false, false, false, true});
    const uint32_t out = threads().alloc(4);
    const std::vector<std::pair<std::string, std::function<void(uint8_t*)>>> deliveries = {
        {"drain", [](uint8_t* rdram) { n64os::drain_host_messages(rdram); }},
        {"idle wait", [](uint8_t* rdram) { n64os::wait_host_message(rdram); }},
        {"timed wait", [](uint8_t* rdram) { n64os::wait_host_message_for(rdram, 1000); }},
    };
    for (const auto& [name, deliver] : deliveries) {
        SCOPED_TRACE(name);
        const uint32_t mq = threads().create_queue(1);
        ASSERT_TRUE(n64os::mesg_send_core(rdram_, mq, 100, false, false));
        Sender gfx;
        gfx.post(mq, 1, MessageSource::SP);
        deliver(rdram_);  // full: kept for later
        EXPECT_FALSE(n64os::no_host_messages_pending());
        gfx.post(mq, 2, MessageSource::DP);
        std::vector<uint32_t> got;
        for (int i = 0; i < 3; ++i) {
            if (i > 0) deliver(rdram_);  // one message has room each time
            ASSERT_TRUE(n64os::mesg_recv_core(rdram_, mq, out, false));
            got.push_back(dedara::lwu(rdram_, sx(out)));
        }
        EXPECT_EQ(got, (std::vector<uint32_t>{100, 1, 2}));
        EXPECT_TRUE(n64os::no_host_messages_pending());
    }
}

TEST_F(MessageQueueTest, TimedWaitStoresOrRetriesOneMessage) {
    n64os::set_requeue_mask({true, false, false, false, false, false, false});
    const uint32_t mq = threads().create_queue(1);
    n64os::wait_host_message_for(rdram_, 1);  // nothing posted: returns after the timeout
    EXPECT_EQ(q(mq)->valid_count, 0);

    n64os::post_host_message(mq, 5, false, MessageSource::Timer);
    n64os::post_host_message(mq, 6, false, MessageSource::Timer);
    n64os::wait_host_message_for(rdram_, 1000);
    EXPECT_EQ(q(mq)->valid_count, 1);
    n64os::wait_host_message_for(rdram_, 1000);  // full: posted again
    EXPECT_FALSE(n64os::no_host_messages_pending());
    n64os::discard_host_messages();
    EXPECT_TRUE(n64os::no_host_messages_pending());
    EXPECT_EQ(slot_word(mq, 0), 5u);
}

TEST_F(MessageQueueTest, AGameStartThreadNeverBlocks) {
    const uint32_t mq = threads().create_queue(1);
    int32_t recv = 0, send1 = -2, send2 = 0;
    testkit::GameThreads::run_as_start_thread([&] {
        recv = n64os::mesg_recv(rdram_, mq, 0, kMesgBlock);
        send1 = n64os::mesg_send(rdram_, mq, 1, kMesgBlock);
        send2 = n64os::mesg_send(rdram_, mq, 2, kMesgBlock);
    });
    EXPECT_EQ(recv, -1);
    EXPECT_EQ(send1, 0);
    EXPECT_EQ(send2, -1);
    EXPECT_EQ(q(mq)->valid_count, 1);
}

}  // namespace
