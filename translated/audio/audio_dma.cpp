// The audio driver's sample DMA cache: 32 RAM buffers of 2048 bytes, each holding one
// window of the cartridge, kept in a used list sorted by cartridge address and a free list;
// misses fetch a whole window by cartridge DMA, and buffers unused for two frames go back
// to the free list at the start of each audio frame.
#include <cstdio>

#include "audio_kit.h"
#include "translated/audio/driver.h"
#include "translated/boot/routines.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace audio;

namespace {

constexpr uint32_t kCallbackFrame = 0x30;
// Stack slots of the fifth to seventh arguments of the cartridge DMA call; the first four travel
// in a0 to a3.
constexpr uint32_t kArgRam = 0x10, kArgSize = 0x14, kArgQueue = 0x18;
// Values needed after the DMA call are kept in the frame, because argument and result registers
// don't survive it.
constexpr uint32_t kOdd = 0x20, kRecord = 0x24;

// Stops the program, since going on would treat address 0 as a buffer record. The printed end
// address is one past the last byte.
[[noreturn]] void no_free_buffer(uint32_t addr, uint32_t len) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "audio: the sample cache has no free buffer for cartridge bytes %08X-%08X (all %u buffers "
                  "were used within the last three frames)",
                  addr, addr + len, kAudioDmaBufferCount);
    dedara::fatal_error("audio_dma_callback", __LINE__, text);
}

constexpr uint32_t kFrame = 0x28, kIndex = 0x18, kCount = 0x1C, kMessage = 0x20;

}  // namespace

// Takes a cartridge address and length in a0 and a1 and returns in v0 the physical RAM address of
// that first byte. On a miss it returns without waiting for the transfer; audio_dma_frame_start
// collects the completion messages.
void audio_dma_callback(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002B0D0, 0x8002B0D2, 0x8002B0DA, 0x8002B0E2);
    ctx->sp -= kCallbackFrame;
    {
        const uint32_t addr = u32(ctx->a0);
        const uint32_t len = u32(ctx->a1);
        // Ends up as the last record starting at or before `addr`, which is where a new window
        // must be inserted to keep the list sorted.
        uint32_t last = 0;
        uint32_t steps = 0;
        for (uint32_t rec = rd32(rdram, kAudioDmaState + kDmaStateUsed); rec != 0; rec = rd32(rdram, rec + kNodeNext)) {
            list_walk_step(steps, "sample cache's used list", kAudioDmaState);
            const uint32_t rom = rd32(rdram, rec + kDmaBufferRom);
            if (addr < rom) break;
            last = rec;
            // The whole request must lie in one window. With rom 0x1000 and 2048 bytes, address
            // 0x1700 hits for length 0x100 and misses for 0x101. A miss here goes on to the next
            // record, which may start closer to `addr`.
            if (s32(reg(rom + kAudioDmaWindow)) >= s32(reg(addr + len))) {
                // Refreshing the stamp keeps the buffer off the free list for the coming frames.
                wr32(rdram, rec + kDmaBufferStamp, rd32(rdram, kAudioFrameCounter));
                ctx->a0 = reg(rd32(rdram, rec + kDmaBufferRam) + addr - rom);
                goto hit;
            }
        }
        // Miss: the first free buffer takes the window, in order after `last`.
        const uint32_t rec = rd32(rdram, kAudioDmaState + kDmaStateFree);
        if (rec == 0) no_free_buffer(addr, len);
        // The free head moves on before the record's links are rewritten; afterwards its old
        // successor would be lost.
        wr32(rdram, kAudioDmaState + kDmaStateFree, rd32(rdram, rec + kNodeNext));
        node_unlink(rdram, rec);
        // Inserting at the head has no predecessor to link after, so the links are set by hand.
        // This also covers an empty used list.
        if (last == 0) {
            const uint32_t first = rd32(rdram, kAudioDmaState + kDmaStateUsed);
            wr32(rdram, rec + kNodeNext, first);
            wr32(rdram, rec + kNodePrev, 0);
            if (first != 0) wr32(rdram, first + kNodePrev, rec);
            wr32(rdram, kAudioDmaState + kDmaStateUsed, rec);
        } else {
            node_link(rdram, rec, last);
        }
        // The window starts on an even cartridge address, and the odd byte is added back to the
        // result: 0x1235 loads from 0x1234 and returns offset 1.
        const uint32_t odd = addr & 1u;
        wr32(rdram, rec + kDmaBufferRom, addr - odd);
        wr32(rdram, rec + kDmaBufferStamp, rd32(rdram, kAudioFrameCounter));
        // Picks this frame's next request slot. Each miss uses up a free buffer and none come back
        // before the next frame start, so `k` stays below the buffer count.
        const uint32_t k = rd32(rdram, kAudioDmaCount);
        wr32(rdram, kAudioDmaCount, k + 1);
        frame_wr(rdram, ctx, kOdd, odd);
        frame_wr(rdram, ctx, kRecord, rec);
        ctx->a0 = reg(kAudioDmaRequests + kAudioDmaRequestSize * k);
        ctx->a1 = 0;
        ctx->a2 = 0;
        ctx->a3 = reg(addr - odd);
        frame_wr(rdram, ctx, kArgRam, rd32(rdram, rec + kDmaBufferRam));
        frame_wr(rdram, ctx, kArgSize, kAudioDmaWindow);
        frame_wr(rdram, ctx, kArgQueue, kSampleDmaQueue);
    }
    DEDARA_CALL_VRAM(0x8002B0D2, os_vram::kPiStartDma);
    ctx->a0 = reg(rd32(rdram, frame_rd(rdram, ctx, kRecord) + kDmaBufferRam));
    DEDARA_CALL_VRAM(0x8002B0DA, os_vram::kVirtualToPhysical);
    ctx->v0 = reg(u32(ctx->v0) + frame_rd(rdram, ctx, kOdd));
    ctx->sp += kCallbackFrame;
    return;
hit:
    // a0 already includes the offset into the window, so no odd byte is added on this path.
    DEDARA_CALL_VRAM(0x8002B0E2, os_vram::kVirtualToPhysical);
    ctx->sp += kCallbackFrame;
}

void audio_dma_callback_create(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002B24C);
    // The lists are set up once; later calls must not reset them while buffers are in use. The
    // chain behind the free head is built by audio_thread_create.
    if (rd8(rdram, kAudioDmaState + kDmaStateReady) == 0) {
        wr32(rdram, kAudioDmaState + kDmaStateUsed, 0);
        wr32(rdram, kAudioDmaState + kDmaStateFree, kAudioDmaBuffers);
        wr8(rdram, kAudioDmaState + kDmaStateReady, 1);
    }
    wr32(rdram, u32(ctx->a0), kAudioDmaState);
    ctx->v0 = reg(kAudioDmaCallback);
}

void audio_dma_frame_start(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002B284, 0x8002B286);
    ctx->sp -= kFrame;
    frame_wr(rdram, ctx, kCount, rd32(rdram, kAudioDmaCount));
    // Takes one completion message per transfer started since the last frame, so that the queue
    // has room again. The receive doesn't block, so a late transfer can't stall the audio thread.
    for (frame_wr(rdram, ctx, kIndex, 0); frame_rd(rdram, ctx, kIndex) < frame_rd(rdram, ctx, kCount);
         frame_wr(rdram, ctx, kIndex, frame_rd(rdram, ctx, kIndex) + 1)) {
        ctx->a0 = reg(kSampleDmaQueue);
        ctx->a1 = ctx->sp + kMessage;
        ctx->a2 = os_vram::kMesgNoBlock;
        DEDARA_CALL_VRAM(0x8002B286, os_vram::kMesgRecv);
    }
    {
        const uint32_t counter = rd32(rdram, kAudioFrameCounter);
        uint32_t steps = 0;
        uint32_t rec = rd32(rdram, kAudioDmaState + kDmaStateUsed);
        while (rec != 0) {
            list_walk_step(steps, "sample cache's used list", kAudioDmaState);
            // Saved first, because moving the record to the free list overwrites its links.
            const uint32_t next = rd32(rdram, rec + kNodeNext);
            // At counter 10 a buffer stamped 9 stays and one stamped 8 is released.
            if (rd32(rdram, rec + kDmaBufferStamp) + 1u < counter) {
                if (rd32(rdram, kAudioDmaState + kDmaStateUsed) == rec) wr32(rdram, kAudioDmaState + kDmaStateUsed, next);
                node_unlink(rdram, rec);
                const uint32_t free = rd32(rdram, kAudioDmaState + kDmaStateFree);
                if (free != 0) {
                    // The record goes in behind the free head, which stays the next one to be
                    // taken.
                    node_link(rdram, rec, free);
                } else {
                    wr32(rdram, kAudioDmaState + kDmaStateFree, rec);
                    wr32(rdram, rec + kNodeNext, 0);
                    wr32(rdram, rec + kNodePrev, 0);
                }
            }
            rec = next;
        }
        wr32(rdram, kAudioDmaCount, 0);
        // Raised after the release pass, so hits and misses of the coming frame are stamped with
        // the new number.
        wr32(rdram, kAudioFrameCounter, counter + 1);
    }
    ctx->sp += kFrame;
}

DEDARA_REGISTER(kSectionResident, 0x8002B0D0, dedara::kSizeToNext, audio_dma_callback);
DEDARA_REGISTER(kSectionResident, 0x8002B24C, dedara::kSizeToNext, audio_dma_callback_create);
DEDARA_REGISTER(kSectionResident, 0x8002B284, dedara::kSizeToNext, audio_dma_frame_start);

}  // namespace bmk::translated
