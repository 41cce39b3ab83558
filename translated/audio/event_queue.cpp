// The timed event queue of the synthesizer's clients and the doubly linked list
// primitives of the audio library. Pending items keep signed deltas, each counted from
// the item before it; events of equal time leave in the order they were posted.
#include <cstdio>

#include "audio_kit.h"
#include "translated/audio/synth.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace audio;

namespace {
// Frame words of the queue operations.
constexpr uint32_t kFrameSize = 0x40;
// The three queue operations and the init share these words. Values needed after a call are
// written here and read back from the frame, not kept in host locals. Some slots change role:
// kDelta is the count of items left in event_queue_init and the step counter in
// event_queue_flush_type.
constexpr uint32_t kQueue = 0x18, kEvent = 0x1C, kDelta = 0x20, kMask = 0x24, kItem = 0x28, kNode = 0x2C;
}  // namespace

// Reached when a list walk takes more steps than it may, which means the links form a loop. It
// stops the program with the list's name and head address, where the walk would otherwise spin
// without end.
void audio::list_walk_overrun(const char* what, uint32_t head) {
    char text[160];
    std::snprintf(text, sizeof text, "audio: the %s at %08X does not end; the list is broken", what, head);
    dedara::fatal_error("audio list walk", __LINE__, text);
}

void list_unlink(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80039820);
    node_unlink(rdram, u32(ctx->a0));
}

// a0 is the node to insert and a1 the node it goes behind. Passing a list head as a1 therefore
// puts the node at the front.
void list_link(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80039850);
    node_link(rdram, u32(ctx->a0), u32(ctx->a1));
}

// a0 is the queue, a1 an array of items and a2 their number. The heads are cleared before the
// first item is linked, because linking reads the links already there.
void event_queue_init(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003A95C, 0x8003A95E);
    ctx->sp -= kFrameSize;
    {
        const uint32_t queue = u32(ctx->a0);
        frame_wr(rdram, ctx, kQueue, queue);
        frame_wr(rdram, ctx, kItem, u32(ctx->a1));
        frame_wr(rdram, ctx, kDelta, u32(ctx->a2));  // items still to link
        wr32(rdram, queue + kQueueSpare, 0);
        wr32(rdram, queue + kQueuePendingList + kNodeNext, 0);
        wr32(rdram, queue + kQueuePendingList + kNodePrev, 0);
        wr32(rdram, queue + kQueueFreeList + kNodeNext, 0);
        wr32(rdram, queue + kQueueFreeList + kNodePrev, 0);
    }
    // The count is tested as signed, so zero or a negative number leaves the free list empty and
    // later posts are dropped. Each item goes right behind the head, so three items end up on the
    // list as third, second, first.
    while (static_cast<int32_t>(frame_rd(rdram, ctx, kDelta)) > 0) {
        ctx->a0 = reg(frame_rd(rdram, ctx, kItem));
        ctx->a1 = reg(frame_rd(rdram, ctx, kQueue) + kQueueFreeList);
        DEDARA_CALL(0x8003A95E, 0x80039850, list_link);
        frame_wr(rdram, ctx, kItem, frame_rd(rdram, ctx, kItem) + kQueueItemSize);
        frame_wr(rdram, ctx, kDelta, frame_rd(rdram, ctx, kDelta) - 1);
    }
    ctx->sp += kFrameSize;
}

// Takes a free item, copies the caller's event into it and files it by time in the pending list.
// The caller's record may live on its stack, since only the copy stays in the queue.
void audio_event_post(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003A7AC, 0x8003A7AE, 0x8003A7B6, 0x8003A7BE, 0x8003A7C6, 0x8003A7CE, 0x8003A7D6);
    ctx->sp -= kFrameSize;
    frame_wr(rdram, ctx, kQueue, u32(ctx->a0));
    frame_wr(rdram, ctx, kEvent, u32(ctx->a1));
    frame_wr(rdram, ctx, kDelta, u32(ctx->a2));
    ctx->a0 = 1;
    DEDARA_CALL_VRAM(0x8003A7AE, kNoop800062C0);
    // The value returned here is handed back by the closing call, on the early return as well as
    // at the end. A new exit from this routine needs that closing call too.
    frame_wr(rdram, ctx, kMask, u32(ctx->v0));
    frame_wr(rdram, ctx, kItem, rd32(rdram, frame_rd(rdram, ctx, kQueue) + kQueueFreeList + kNodeNext));
    if (frame_rd(rdram, ctx, kItem) == 0) {
        // No free item: the event is dropped.
        ctx->a0 = reg(frame_rd(rdram, ctx, kMask));
        DEDARA_CALL_VRAM(0x8003A7B6, kNoop800062C0);
        ctx->sp += kFrameSize;
        return;
    }
    ctx->a0 = reg(frame_rd(rdram, ctx, kItem));
    // The item leaves the free list before it is filled, because the same link words will soon tie
    // it into the pending list.
    DEDARA_CALL(0x8003A7BE, 0x80039820, list_unlink);
    ctx->a0 = reg(frame_rd(rdram, ctx, kEvent));
    ctx->a1 = reg(frame_rd(rdram, ctx, kItem) + kItemEvent);
    ctx->a2 = kEventSize;
    DEDARA_CALL(0x8003A7C6, 0x80041190, audio_copy);
    {
        // Walk the pending list with the remaining time; the item goes behind `node`.
        const uint32_t queue = frame_rd(rdram, ctx, kQueue);
        const uint32_t item = frame_rd(rdram, ctx, kItem);
        const int32_t delta = static_cast<int32_t>(frame_rd(rdram, ctx, kDelta));
        // The end marker is meant for the tail. There the item gets delta 0, so it falls due
        // together with the last pending event but after it.
        const bool end_marker = delta == kEventEndMarker;
        uint32_t remaining = static_cast<uint32_t>(delta);
        uint32_t node = queue + kQueuePendingList;
        uint32_t steps = 0;
        for (;;) {
            list_walk_step(steps, "pending list of the event queue", queue);
            const uint32_t next = rd32(rdram, node + kNodeNext);
            if (next == 0) {
                wr32(rdram, item + kItemDelta, end_marker ? 0u : remaining);
                break;
            }
            const uint32_t next_delta = rd32(rdram, next + kItemDelta);
            // The strict comparison keeps equal times in posting order. With pending deltas 100
            // and 50, a post of 120 leaves 20 after the first item, which is less than 50: the new
            // item gets 20 and its successor drops to 30. A post of 100 leaves 0 and lands behind
            // the first item.
            if (static_cast<int32_t>(remaining) < static_cast<int32_t>(next_delta)) {
                wr32(rdram, item + kItemDelta, remaining);
                // The successor gives up the time now covered by the new item, so its own due time
                // and those of the items after it stay the same.
                wr32(rdram, next + kItemDelta, next_delta - remaining);
                break;
            }
            remaining -= next_delta;
            node = next;
        }
        frame_wr(rdram, ctx, kNode, node);
    }
    ctx->a0 = reg(frame_rd(rdram, ctx, kItem));
    ctx->a1 = reg(frame_rd(rdram, ctx, kNode));
    DEDARA_CALL(0x8003A7CE, 0x80039850, list_link);
    ctx->a0 = reg(frame_rd(rdram, ctx, kMask));
    DEDARA_CALL_VRAM(0x8003A7D6, kNoop800062C0);
    ctx->sp += kFrameSize;
}

// Moves the first pending event to the caller's record at a1 and returns its delta in v0. The
// following item's delta needs no change, since it already counts from the one removed.
void event_queue_next(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003A8D0, 0x8003A8D2, 0x8003A8DA, 0x8003A8E2, 0x8003A8EA, 0x8003A8F2, 0x8003A8FA);
    ctx->sp -= kFrameSize;
    frame_wr(rdram, ctx, kQueue, u32(ctx->a0));
    frame_wr(rdram, ctx, kEvent, u32(ctx->a1));
    ctx->a0 = 1;
    DEDARA_CALL_VRAM(0x8003A8D2, kNoop800062C0);
    frame_wr(rdram, ctx, kMask, u32(ctx->v0));
    frame_wr(rdram, ctx, kItem, rd32(rdram, frame_rd(rdram, ctx, kQueue) + kQueuePendingList + kNodeNext));
    if (frame_rd(rdram, ctx, kItem) == 0) {
        // An empty queue returns 0, just as an event due at once does. Only the type 0xFFFF tells
        // the two apart, so callers must look at it when the result is 0.
        wr16(rdram, frame_rd(rdram, ctx, kEvent) + kEventType, 0xFFFFu);
        ctx->a0 = reg(frame_rd(rdram, ctx, kMask));
        DEDARA_CALL_VRAM(0x8003A8DA, kNoop800062C0);
        ctx->v0 = 0;
        ctx->sp += kFrameSize;
        return;
    }
    ctx->a0 = reg(frame_rd(rdram, ctx, kItem));
    DEDARA_CALL(0x8003A8E2, 0x80039820, list_unlink);
    ctx->a0 = reg(frame_rd(rdram, ctx, kItem) + kItemEvent);
    ctx->a1 = reg(frame_rd(rdram, ctx, kEvent));
    ctx->a2 = kEventSize;
    DEDARA_CALL(0x8003A8EA, 0x80041190, audio_copy);
    ctx->a0 = reg(frame_rd(rdram, ctx, kItem));
    ctx->a1 = reg(frame_rd(rdram, ctx, kQueue) + kQueueFreeList);
    DEDARA_CALL(0x8003A8F2, 0x80039850, list_link);
    ctx->a0 = reg(frame_rd(rdram, ctx, kMask));
    DEDARA_CALL_VRAM(0x8003A8FA, kNoop800062C0);
    // The delta is read after the item has gone to the free list, which relies on linking touching
    // nothing but the link words.
    ctx->v0 = rd32s(rdram, frame_rd(rdram, ctx, kItem) + kItemDelta);
    ctx->sp += kFrameSize;
}

// Removes the pending events of one type and keeps the due times of the others. The type is cut to
// 16 bits and sign-extended to match the signed read in the comparison below.
void event_queue_flush_type(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003A690, 0x8003A692, 0x8003A69A, 0x8003A6A2, 0x8003A6AA);
    ctx->sp -= kFrameSize;
    frame_wr(rdram, ctx, kQueue, u32(ctx->a0));
    frame_wr(rdram, ctx, kEvent, static_cast<uint32_t>(static_cast<int16_t>(ctx->a1)));  // the type
    frame_wr(rdram, ctx, kDelta, 0);  // walk steps
    ctx->a0 = 1;
    DEDARA_CALL_VRAM(0x8003A692, kNoop800062C0);
    frame_wr(rdram, ctx, kMask, u32(ctx->v0));
    frame_wr(rdram, ctx, kItem, rd32(rdram, frame_rd(rdram, ctx, kQueue) + kQueuePendingList + kNodeNext));
    while (frame_rd(rdram, ctx, kItem) != 0) {
        {
            uint32_t steps = frame_rd(rdram, ctx, kDelta);
            list_walk_step(steps, "pending list of the event queue", frame_rd(rdram, ctx, kQueue));
            frame_wr(rdram, ctx, kDelta, steps);
            const uint32_t item = frame_rd(rdram, ctx, kItem);
            const uint32_t next = rd32(rdram, item + kNodeNext);
            // The successor is saved first, because linking the item into the free list overwrites
            // its next pointer.
            frame_wr(rdram, ctx, kNode, next);
            if (rd16s(rdram, item + kItemEvent + kEventType) != static_cast<int32_t>(frame_rd(rdram, ctx, kEvent))) {
                frame_wr(rdram, ctx, kItem, next);
                continue;
            }
            if (next != 0) {
                // The removed item's wait passes to its successor. With deltas 10, 20 and 30,
                // removing the second makes the third 50, so it is still due at 60.
                wr32(rdram, next + kItemDelta, rd32(rdram, next + kItemDelta) + rd32(rdram, item + kItemDelta));
            }
        }
        ctx->a0 = reg(frame_rd(rdram, ctx, kItem));
        DEDARA_CALL(0x8003A69A, 0x80039820, list_unlink);
        ctx->a0 = reg(frame_rd(rdram, ctx, kItem));
        ctx->a1 = reg(frame_rd(rdram, ctx, kQueue) + kQueueFreeList);
        DEDARA_CALL(0x8003A6A2, 0x80039850, list_link);
        frame_wr(rdram, ctx, kItem, frame_rd(rdram, ctx, kNode));
    }
    ctx->a0 = reg(frame_rd(rdram, ctx, kMask));
    DEDARA_CALL_VRAM(0x8003A6AA, kNoop800062C0);
    ctx->sp += kFrameSize;
}

// The interrupt-mask bracket of the game's routine is empty in this system and is left
// out here, as is the table entry: nothing calls this routine.
void event_queue_flush(uint8_t* rdram, uint32_t queue) {
    uint32_t steps = 0;
    uint32_t item = rd32(rdram, queue + kQueuePendingList + kNodeNext);
    // The whole list is emptied, so no deltas need to be carried over as they are in
    // event_queue_flush_type.
    while (item != 0) {
        list_walk_step(steps, "pending list of the event queue", queue);
        const uint32_t next = rd32(rdram, item + kNodeNext);
        node_unlink(rdram, item);
        node_link(rdram, item, queue + kQueueFreeList);
        item = next;
    }
}

// event_queue_flush has no address and no caller: a plain helper without an entry.
DEDARA_REGISTER(kSectionResident, 0x80039820, dedara::kSizeToNext, list_unlink);
DEDARA_REGISTER(kSectionResident, 0x80039850, dedara::kSizeToNext, list_link);
DEDARA_REGISTER(kSectionResident, 0x8003A690, dedara::kSizeToNext, event_queue_flush_type);
DEDARA_REGISTER(kSectionResident, 0x8003A7AC, dedara::kSizeToNext, audio_event_post);
DEDARA_REGISTER(kSectionResident, 0x8003A8D0, dedara::kSizeToNext, event_queue_next);
DEDARA_REGISTER(kSectionResident, 0x8003A95C, dedara::kSizeToNext, event_queue_init);

}  // namespace bmk::translated
