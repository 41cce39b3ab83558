// Message queues in RDRAM and the host-message queue through which the runtime's own
// threads reach them.
#include "n64os/messages.h"

#include <concurrentqueue.h>  // before the semaphore header, which relies on it
#include <lightweightsemaphore.h>

#include <atomic>
#include <deque>

#include "internal.h"
#include "n64os/records.h"
#include "n64os/threads.h"

namespace n64os {

namespace {

constexpr int kHostQueueSpins = 10000;

struct HostQueue {
    moodycamel::ConcurrentQueue<QueuedMessage> queue{192};
    // Only the game thread holding the turn takes messages, so one token serves them all.
    // Each posting thread's messages come out in the order it posted them; the order
    // between threads is not kept.
    moodycamel::ConsumerToken consumer{queue};
    // Its count is the number of messages posted and not yet taken, less one while the
    // idle loop sleeps on it: a message signalled to the sleeping loop leaves it at 0.
    moodycamel::LightweightSemaphore semaphore{0, kHostQueueSpins};
    // Messages posted, and those of them handled: stored, dropped or kept waiting for room.
    // A message counts as posted before it is signalled and as handled once its store has
    // made its receiver runnable, so the two differ for as long as one is on its way,
    // including one the idle loop has been woken for and not yet taken.
    std::atomic<uint64_t> posted{0};
    std::atomic<uint64_t> handled{0};
    // Messages taken that found their queue full and are retried, oldest first. They stay
    // here rather than going back into the host queue, where a later message of the same
    // sender could be taken before them: each queue gets its messages in the order they
    // were taken, and the host queue keeps each sender's messages in the order posted.
    // Only the game thread holding the turn touches the list, as with the queues in RDRAM.
    std::deque<QueuedMessage> waiting;
    std::atomic<uint64_t> waiting_count{0};
    std::atomic<bool> idle_waiting{false};
    std::atomic<uint32_t> requeue_mask{0};
    std::mutex events_mutex;
    detail::EventPairs pairs{};
};

// Lives for the whole process: the runtime's threads post to it until the process ends.
HostQueue& host() {
    static HostQueue* h = new HostQueue;
    return *h;
}

// The message slot `slot` of a queue's array.
uint32_t* message_slot(uint8_t* rdram, const N64MesgQueue* q, int32_t slot) {
    return game_record<uint32_t>(rdram, q->messages + 4u * static_cast<uint32_t>(slot), "message slot");
}

void enqueue(const QueuedMessage& m) {
    host().posted.fetch_add(1);
    host().queue.enqueue(m);
    host().semaphore.signal();
}

void count_handled(uint64_t n = 1) { host().handled.fetch_add(n); }

bool nothing_pending() {
    const HostMessageCounts c = host_message_counts();
    return c.handled == c.posted;
}

// Takes one message after its semaphore count has been taken.
QueuedMessage take() {
    QueuedMessage m{};
    while (!host().queue.try_dequeue(host().consumer, m)) {
    }
    return m;
}

bool has_room(const N64MesgQueue* q) { return q->capacity > 0 && q->valid_count < q->capacity; }
bool has_message(const N64MesgQueue* q) { return q->capacity > 0 && q->valid_count > 0; }

// Stores `msg` into a queue with room and makes its first waiting receiver runnable.
void store(uint8_t* rdram, uint32_t mq, N64MesgQueue* q, uint32_t msg, bool jam) {
    const int32_t cap = q->capacity;
    int32_t slot;
    if (jam) {
        q->first = (q->first + cap - 1) % cap;
        slot = q->first;
    } else {
        slot = (q->first + q->valid_count) % cap;
    }
    *message_slot(rdram, q, slot) = msg;
    q->valid_count += 1;
    // The record's own head words are the lists' heads: no second look-up of the queue.
    if (q->empty_waiters != 0) make_runnable(rdram, thread_list_pop(rdram, mq));
}

// Stores the waiting messages whose queues have room now, in order, and keeps the rest.
// Once one message of a queue finds it full the later ones of that queue do too, so each
// queue's messages keep their order. Returns how many were stored.
std::size_t retry_waiting(uint8_t* rdram) {
    HostQueue& h = host();
    if (h.waiting.empty()) return 0;
    std::size_t kept = 0;
    std::size_t stored = 0;
    for (const QueuedMessage& m : h.waiting) {
        N64MesgQueue* q = mesg_queue(rdram, m.mq);
        if (has_room(q)) {
            // The receiver becomes runnable: the game is no longer idle.
            h.idle_waiting.store(false);
            store(rdram, m.mq, q, m.msg, m.jam);
            ++stored;
        } else {
            h.waiting[kept++] = m;
        }
    }
    h.waiting.resize(kept);
    h.waiting_count.store(kept);
    return stored;
}

// A message just taken whose queue is full: kept waiting when its source retries, else
// dropped. The waiting messages were retried before any new message was taken, so a queue
// with room has none of them left and a new message never overtakes one.
void keep_or_drop(const QueuedMessage& m) {
    HostQueue& h = host();
    if (m.requeue) {
        h.waiting.push_back(m);
        h.waiting_count.store(h.waiting.size());
    }
    count_handled();
}

// Blocks the calling thread in one of a queue's waiter lists until it is given the turn again.
void block_in(uint8_t* rdram, uint32_t list) {
    thread_list_insert(rdram, list, current_thread_address());
    UltraThreadContext* own = detail::own_context();
    own->blocked.store(1);
    run_next_and_wait(rdram);
    own->blocked.store(0);
}

// A thread that runs no N64 thread (the Game Start Thread) has nothing to block.
bool can_block() { return current_thread_address() != 0 && detail::own_context() != nullptr; }

}  // namespace

namespace detail {

std::mutex& events_mutex() { return host().events_mutex; }

EventPairs& event_pairs_locked() { return host().pairs; }

void post_event_locked(EventPair pair, MessageSource source) {
    const auto i = static_cast<int>(pair);
    const EventPairs& p = host().pairs;
    if (p.mq[i] != 0) post_host_message(p.mq[i], p.msg[i], false, source);
}

}  // namespace detail

N64MesgQueue* mesg_queue(uint8_t* rdram, uint32_t mq) {
    return game_record<N64MesgQueue>(rdram, mq, "message queue");
}

bool mesg_send_core(uint8_t* rdram, uint32_t mq, uint32_t msg, bool jam, bool block) {
    N64MesgQueue* q = mesg_queue(rdram, mq);
    while (!has_room(q)) {
        if (!block || !can_block()) return false;
        block_in(rdram, mq + 4);
    }
    store(rdram, mq, q, msg, jam);
    return true;
}

bool mesg_recv_core(uint8_t* rdram, uint32_t mq, uint32_t msg_ptr, bool block) {
    N64MesgQueue* q = mesg_queue(rdram, mq);
    while (!has_message(q)) {
        if (!block || !can_block()) return false;
        block_in(rdram, mq);
    }
    if (msg_ptr != 0) {
        const uint32_t msg = *message_slot(rdram, q, q->first);
        *game_record<uint32_t>(rdram, msg_ptr, "message word") = msg;
    }
    q->first = (q->first + 1) % q->capacity;
    q->valid_count -= 1;
    if (q->full_waiters != 0) make_runnable(rdram, thread_list_pop(rdram, mq + 4));
    return true;
}

namespace {

int32_t send_or_jam(uint8_t* rdram, uint32_t mq, uint32_t msg, uint32_t flags, bool jam) {
    if (!is_game_thread()) {
        enqueue(QueuedMessage{mq, msg, jam, false});
        return 0;
    }
    drain_host_messages(rdram);
    const bool stored = mesg_send_core(rdram, mq, msg, jam, flags == kMesgBlock);
    preemption_check(rdram);
    return stored ? 0 : -1;
}

}  // namespace

int32_t mesg_send(uint8_t* rdram, uint32_t mq, uint32_t msg, uint32_t flags) {
    return send_or_jam(rdram, mq, msg, flags, false);
}

int32_t mesg_jam(uint8_t* rdram, uint32_t mq, uint32_t msg, uint32_t flags) {
    return send_or_jam(rdram, mq, msg, flags, true);
}

int32_t mesg_recv(uint8_t* rdram, uint32_t mq, uint32_t msg_ptr, uint32_t flags) {
    drain_host_messages(rdram);
    const bool taken = mesg_recv_core(rdram, mq, msg_ptr, flags == kMesgBlock);
    preemption_check(rdram);
    return taken ? 0 : -1;
}

void post_host_message(uint32_t mq, uint32_t msg, bool jam, MessageSource source) {
    const bool requeue = (host().requeue_mask.load() >> static_cast<uint32_t>(source)) & 1u;
    enqueue(QueuedMessage{mq, msg, jam, requeue});
}

void post_wake_message() { enqueue(QueuedMessage{0, 0, false, false}); }

void drain_host_messages(uint8_t* rdram) {
    retry_waiting(rdram);
    while (host().semaphore.tryWait()) {
        const QueuedMessage m = take();
        N64MesgQueue* q = m.mq != 0 ? mesg_queue(rdram, m.mq) : nullptr;
        if (q && has_room(q)) {
            store(rdram, m.mq, q, m.msg, m.jam);
        } else if (q) {
            keep_or_drop(m);
            continue;
        }
        count_handled();
    }
}

void wait_host_message(uint8_t* rdram) {
    HostQueue& h = host();
    // A receive since the last pass may have made room for a waiting message.
    if (retry_waiting(rdram) > 0) return;
    h.idle_waiting.store(true);
    h.semaphore.wait();
    const QueuedMessage m = take();
    N64MesgQueue* q = m.mq != 0 ? mesg_queue(rdram, m.mq) : nullptr;
    if (q && !has_room(q) && m.requeue) {
        // Nothing can make room before another message wakes a thread: the game stays idle.
        keep_or_drop(m);
        return;
    }
    h.idle_waiting.store(false);
    if (q && has_room(q)) store(rdram, m.mq, q, m.msg, m.jam);
    count_handled();
}

void wait_host_message_for(uint8_t* rdram, uint32_t timeout_ms) {
    if (retry_waiting(rdram) > 0) return;
    if (!host().semaphore.wait(static_cast<int64_t>(timeout_ms) * 1000)) return;
    const QueuedMessage m = take();
    N64MesgQueue* q = m.mq != 0 ? mesg_queue(rdram, m.mq) : nullptr;
    if (q && has_room(q)) {
        store(rdram, m.mq, q, m.msg, m.jam);
    } else if (q) {
        keep_or_drop(m);
        return;
    }
    count_handled();
}

// The counts are read before the flag: a message handled by then has left the idle loop's
// hands, so the flag is set again only once the threads it woke have given the turn back.
// Messages kept waiting for room do not count: only a receive can make room, and no game
// thread runs while the idle loop waits.
bool is_game_idle() {
    const HostQueue& h = host();
    return nothing_pending() && h.idle_waiting.load();
}

bool no_host_messages_pending() { return nothing_pending() && host().waiting_count.load() == 0; }

HostMessageCounts host_message_counts() {
    // Handled first: a message handled after this read was posted before the next one.
    const uint64_t handled = host().handled.load();
    return HostMessageCounts{host().posted.load(), handled};
}

void discard_host_messages() {
    HostQueue& h = host();
    while (h.semaphore.tryWait()) {
        take();
        count_handled();
    }
    h.waiting.clear();
    h.waiting_count.store(0);
}

void set_requeue_mask(const std::array<bool, kMessageSourceCount>& flags) {
    uint32_t mask = 0;
    for (int n = 0; n < kMessageSourceCount; ++n) {
        if (flags[n]) mask |= 1u << n;
    }
    host().requeue_mask.store(mask);
}

void set_event_mesg(uint8_t* rdram, uint32_t kind, uint32_t mq, uint32_t msg) {
    int index;
    switch (kind) {
        case kEventSp: index = static_cast<int>(detail::EventPair::Sp); break;
        case kEventDp: index = static_cast<int>(detail::EventPair::Dp); break;
        case kEventAi: index = static_cast<int>(detail::EventPair::Ai); break;
        case kEventSi: index = static_cast<int>(detail::EventPair::Si); break;
        default: return;
    }
    std::lock_guard lock(host().events_mutex);
    host().pairs.mq[index] = mq;
    host().pairs.msg[index] = msg;
}

void reset_messages_for_tests() {
    HostQueue& h = host();
    discard_host_messages();
    // A thread ended between taking a message and handling it leaves it counted as posted.
    h.handled.store(h.posted.load());
    h.idle_waiting.store(false);
    h.requeue_mask.store(0);
    std::lock_guard lock(h.events_mutex);
    h.pairs = detail::EventPairs{};
}

}  // namespace n64os
