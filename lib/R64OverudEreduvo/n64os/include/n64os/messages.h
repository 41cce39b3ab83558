#pragma once
// Message queues in RDRAM for the game threads, and host messages: the one way for a
// host thread that is not a game thread to reach an N64 queue. Host messages wait in one
// lock-free queue until a game thread delivers them at its next queue operation, or the
// idle loop delivers them while the game is idle.
#include <array>
#include <cstdint>

namespace n64os {

// The console's message queue record in RDRAM (host word order).
struct N64MesgQueue {
    uint32_t empty_waiters;  // head word of the threads waiting to receive; list id = queue address
    uint32_t full_waiters;   // head word of the threads waiting to send; list id = queue address + 4
    int32_t valid_count;
    int32_t first;
    int32_t capacity;
    uint32_t messages;  // N64 address of `capacity` u32 slots
};
static_assert(sizeof(N64MesgQueue) == 0x18);

// Who raised a host message; the bit number in the requeue mask.
enum class MessageSource : uint32_t { Timer = 0, SP = 1, SI = 2, AI = 3, VI = 4, PI = 5, DP = 6 };
inline constexpr int kMessageSourceCount = 7;

// One message from a host thread to an N64 queue.
struct QueuedMessage {
    uint32_t mq;
    uint32_t msg;
    bool jam;
    bool requeue;  // retried when its queue is full, else dropped
};

// Hardware event kinds of set_event_mesg.
inline constexpr uint32_t kEventSp = 4;
inline constexpr uint32_t kEventSi = 5;
inline constexpr uint32_t kEventAi = 6;
inline constexpr uint32_t kEventDp = 9;

inline constexpr uint32_t kMesgBlock = 1;  // the flags value that blocks

N64MesgQueue* mesg_queue(uint8_t* rdram, uint32_t mq);

// Front operations: 0 done, -1 queue full / empty when not blocking.
int32_t mesg_send(uint8_t* rdram, uint32_t mq, uint32_t msg, uint32_t flags);
int32_t mesg_jam(uint8_t* rdram, uint32_t mq, uint32_t msg, uint32_t flags);
int32_t mesg_recv(uint8_t* rdram, uint32_t mq, uint32_t msg_ptr, uint32_t flags);

bool mesg_send_core(uint8_t* rdram, uint32_t mq, uint32_t msg, bool jam, bool block);
bool mesg_recv_core(uint8_t* rdram, uint32_t mq, uint32_t msg_ptr, bool block);

// Host messages.
void post_host_message(uint32_t mq, uint32_t msg, bool jam, MessageSource source);
void drain_host_messages(uint8_t* rdram);
void wait_host_message(uint8_t* rdram);
void wait_host_message_for(uint8_t* rdram, uint32_t timeout_ms);
// A host message that finds its queue full is kept waiting for room when its source's
// requeue flag is set, else dropped. Waiting messages are retried, oldest first, before
// any new message is taken, and a new message to a queue that is still full waits behind
// them: each sender's messages reach a queue in the order they were posted.
//
// True while the idle loop waits with nothing to deliver but messages whose queues are
// still full; false from the moment a message is posted until it has been delivered and
// the idle loop is waiting again.
bool is_game_idle();
// True when every message posted has been delivered or dropped, none waiting for room.
bool no_host_messages_pending();
// Host messages posted so far and those of them handled (delivered, dropped or kept
// waiting for room): equal when none is on its way. While the idle loop waits with nothing
// on its way, no game thread can run before `posted` moves.
struct HostMessageCounts {
    uint64_t posted;
    uint64_t handled;
};
HostMessageCounts host_message_counts();
void discard_host_messages();
// One flag per source in source order (timer, SP, SI, AI, VI, PI, DP).
void set_requeue_mask(const std::array<bool, kMessageSourceCount>& flags);

// Hardware event messages (SP, SI, AI, DP); other kinds are ignored.
void set_event_mesg(uint8_t* rdram, uint32_t kind, uint32_t mq, uint32_t msg);

// Wakes a thread sleeping in the idle loop without delivering anything.
// Only the tests call this: to wake the idle loop of a fixture by hand.
void post_wake_message();

// Tests: drop pending and waiting host messages, clear the idle flag, the requeue mask and
// the event pairs.
void reset_messages_for_tests();

}  // namespace n64os
