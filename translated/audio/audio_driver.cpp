// The game's audio driver: start-up of the sound (heap, synthesizer, bank and sequence
// files, music players, sound-effect player), the audio thread and one audio frame (the
// synthesizer's command list sent to the RSP as an audio task, the finished buffers handed
// to the audio interface).
#include <cstdio>

#include "audio_kit.h"
#include "translated/audio/driver.h"
#include "translated/audio/sequence.h"
#include "translated/audio/synth.h"
#include "translated/boot/hooks.h"
#include "translated/boot/ram.h"
#include "translated/boot/routines.h"
#include "translated/mainloop/mainloop_ram.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace audio;
using mainloop::kAudioHeap;
using mainloop::kAudioHeapSize;
using mainloop::kBootMicrocode;
using mainloop::kBootMicrocodeSize;
using mainloop::kResetPending;
using mainloop::kSoundBankPtr;

namespace {

// The driver writes through every block it takes from the heap: an exhausted heap stops
// the program instead of writing at address 0.
void heap_taken(uint8_t* rdram, DedaraContext* ctx, const char* routine, const char* what, uint32_t bytes) {
    // Must follow the allocation directly, while v0 still holds its result.
    if (u32(ctx->v0) != 0) return;
    const uint32_t heap = kGameAudioHeap;
    char text[256];
    // Bytes left are the heap's end, base plus length, minus its current position.
    std::snprintf(text, sizeof text,
                  "audio: the audio heap is exhausted (%s: %u bytes wanted, %u of %u bytes left)", what, bytes,
                  rd32(rdram, heap + kHeapBase) + rd32(rdram, heap + kHeapLength) - rd32(rdram, heap + kHeapCurrent),
                  rd32(rdram, heap + kHeapLength));
    dedara::fatal_error(routine, __LINE__, text);
}

// Arguments of `audio_heap_alloc` for one block of `bytes` from `heap`.
void heap_args(uint8_t* rdram, DedaraContext* ctx, uint32_t heap, uint32_t bytes) {
    // The size is the allocator's fifth argument and goes on the stack at +0x10, so the caller
    // must already have opened a frame with that slot free. Both long routines here also read the
    // size back from the slot after the call.
    ctx->a0 = 0;
    ctx->a1 = 0;
    ctx->a2 = reg(heap);
    ctx->a3 = 1;
    frame_wr(rdram, ctx, 0x10, bytes);
}

}  // namespace

// --- start-up --------------------------------------------------------------------------------

namespace {
// audio_init's frame: the allocator's size argument at +0x10, then the records it hands
// over and its own words.
constexpr uint32_t kInitFrame = 0x98;
// The records must not overlap: this one ends at 0x3C, the driver's at 0x4C, the player's at 0x6C
// and the sound player's at 0x84, just below the two bank pointers.
constexpr uint32_t kSynthConfig = 0x18;    // 36 bytes
constexpr uint32_t kDriverConfig = 0x40;   // 12 bytes
constexpr uint32_t kPlayerConfig = 0x50;   // 28 bytes
constexpr uint32_t kSoundConfig = 0x70;    // 20 bytes
// The two bank addresses live in the frame because they are needed again after calls that
// overwrite the registers.
constexpr uint32_t kMusicBank = 0x88;
constexpr uint32_t kSoundBank = 0x8C;

void init_heap_args(uint8_t* rdram, DedaraContext* ctx, uint32_t bytes) { heap_args(rdram, ctx, kGameAudioHeap, bytes); }

// Fills the player record in audio_init's frame, so it works only while `sp` is that routine's.
// Both music players get the same settings, written afresh before each csp_init.
void player_config(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t c = u32(ctx->sp) + kPlayerConfig;
    wr32(rdram, c + kPlayerConfigVoiceCount, 44);
    wr32(rdram, c + kPlayerConfigEventCount, 50);
    wr8(rdram, c + kPlayerConfigChannelCount, 16);
    wr32(rdram, c + kPlayerConfigHeap, kGameAudioHeap);
    // Zero leaves the player without oscillator callbacks.
    wr32(rdram, c + kPlayerConfigOscStart, 0);
    wr32(rdram, c + kPlayerConfigOscUpdate, 0);
    wr32(rdram, c + kPlayerConfigOscStop, 0);
}
}  // namespace

// Starts the sound in a fixed order: heap, synthesizer and audio thread, bank files, sequence
// file, players. Every later step allocates from the heap, and the players need the music bank.
void audio_init(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002A380, 0x8002A382, 0x8002A38A, 0x8002A392, 0x8002A39A, 0x8002A3A2, 0x8002A3AA, 0x8002A3B2,
                    0x8002A3BA, 0x8002A3C2, 0x8002A3CA, 0x8002A3D2, 0x8002A3DA, 0x8002A3E2, 0x8002A3EA, 0x8002A3F2,
                    0x8002A3FA, 0x8002A402, 0x8002A40A, 0x8002A412, 0x8002A41A, 0x8002A422, 0x8002A42A, 0x8002A432);
    ctx->sp -= kInitFrame;
    ctx->a0 = reg(kGameAudioHeap);
    ctx->a1 = reg(kAudioHeap);
    ctx->a2 = reg(kAudioHeapSize);
    DEDARA_CALL(0x8002A382, 0x800375B0, audio_heap_init);

    {
        const uint32_t c = u32(ctx->sp) + kSynthConfig;
        wr32(rdram, c + 0x00, 44);
        wr32(rdram, c + kConfigPvoiceCount, 22);
        wr32(rdram, c + kConfigUpdateCount, 50);
        wr32(rdram, c + 0x0C, 1);
        // This field and the output rate are placeholders; audio_thread_create fills in both
        // before the synthesizer reads the record.
        wr32(rdram, c + kConfigDmaCtor, 0);
        wr32(rdram, c + kConfigHeap, kGameAudioHeap);
        wr32(rdram, c + kConfigOutputRate, 0);
        // Type 6 makes audio_thread_create supply the game's own effect table.
        wr8(rdram, c + kConfigFxType, 6);
        const uint32_t d = u32(ctx->sp) + kDriverConfig;
        // Requested output rate, then one retrace per audio frame and room for 4096 commands in
        // each command list.
        wr32(rdram, d + kDriverConfigRate, 22050);
        wr32(rdram, d + kDriverConfigRetraces, 1);
        wr32(rdram, d + kDriverConfigCapacity, 4096);
        ctx->a0 = reg(c);
        // The second argument is the audio thread's priority. The thread is created and started
        // inside this call, before the banks are loaded.
        ctx->a1 = 12;
        ctx->a2 = reg(d);
    }
    DEDARA_CALL(0x8002A38A, 0x8002AA20, audio_thread_create);

    // The music bank.
    init_heap_args(rdram, ctx, kMusicBankBytes);
    DEDARA_CALL(0x8002A392, 0x800375F0, audio_heap_alloc);
    heap_taken(rdram, ctx, "audio_init", "music bank file", kMusicBankBytes);
    // Kept in the frame before the transfer, since v0 is gone after it.
    frame_wr(rdram, ctx, kMusicBank, u32(ctx->v0));
    ctx->a0 = reg(kMusicBankRom);
    ctx->a1 = ctx->v0;
    ctx->a2 = reg(kMusicBankBytes);
    DEDARA_CALL(0x8002A39A, 0x80000740, rom_dma_read);
    // The setup call gets the loaded file and the cartridge address of its sample data. The file's
    // bank pointers are read only after this call.
    ctx->a0 = reg(frame_rd(rdram, ctx, kMusicBank));
    ctx->a1 = reg(kMusicWaveRom);
    DEDARA_CALL(0x8002A3A2, 0x80037754, bank_file_setup);

    // The sound bank.
    init_heap_args(rdram, ctx, kSoundBankBytes);
    DEDARA_CALL(0x8002A3AA, 0x800375F0, audio_heap_alloc);
    heap_taken(rdram, ctx, "audio_init", "sound bank file", kSoundBankBytes);
    frame_wr(rdram, ctx, kSoundBank, u32(ctx->v0));
    ctx->a0 = reg(kSoundBankRom);
    ctx->a1 = ctx->v0;
    ctx->a2 = reg(kSoundBankBytes);
    DEDARA_CALL(0x8002A3B2, 0x80000740, rom_dma_read);
    ctx->a0 = reg(frame_rd(rdram, ctx, kSoundBank));
    ctx->a1 = reg(kSoundWaveRom);
    DEDARA_CALL(0x8002A3BA, 0x80037754, bank_file_setup);
    wr32(rdram, kSoundBankPtr, rd32(rdram, frame_rd(rdram, ctx, kSoundBank) + kBankFileBanks));

    // The sequence bank file: its count first, then its header and entries.
    init_heap_args(rdram, ctx, 4);
    DEDARA_CALL(0x8002A3C2, 0x800375F0, audio_heap_alloc);
    heap_taken(rdram, ctx, "audio_init", "sequence bank count", 4);
    // Points for now at a 4-byte block holding just the start of the file, enough to read the
    // count. The full block replaces it below.
    wr32(rdram, kSeqFilePtr, u32(ctx->v0));
    ctx->a0 = reg(kSeqBankRom);
    ctx->a1 = ctx->v0;
    ctx->a2 = 4;
    DEDARA_CALL(0x8002A3CA, 0x80000740, rom_dma_read);
    {
        const int32_t count = rd16s(rdram, rd32(rdram, kSeqFilePtr) + kSeqFileCount);
        // Four header bytes plus eight per tune: 20 tunes take 164 bytes.
        init_heap_args(rdram, ctx, static_cast<uint32_t>(8 * count + 4));
    }
    DEDARA_CALL(0x8002A3D2, 0x800375F0, audio_heap_alloc);
    heap_taken(rdram, ctx, "audio_init", "sequence bank file", frame_rd(rdram, ctx, 0x10));
    wr32(rdram, kSeqFilePtr, u32(ctx->v0));
    // The size is read back from the allocator's argument slot, so this must come before any call
    // that reuses it.
    ctx->a2 = reg(frame_rd(rdram, ctx, 0x10));
    ctx->a0 = reg(kSeqBankRom);
    ctx->a1 = ctx->v0;
    DEDARA_CALL(0x8002A3DA, 0x80000740, rom_dma_read);
    ctx->a0 = reg(rd32(rdram, kSeqFilePtr));
    ctx->a1 = reg(kSeqBankRom);
    DEDARA_CALL(0x8002A3E2, 0x80037858, seq_file_setup);

    init_heap_args(rdram, ctx, kMusicSeqBufferBytes);
    DEDARA_CALL(0x8002A3EA, 0x800375F0, audio_heap_alloc);
    heap_taken(rdram, ctx, "audio_init", "music buffer 1", kMusicSeqBufferBytes);
    wr32(rdram, kMusicSeqBuffers, u32(ctx->v0));

    // The tunes' lengths, raised to even. Tunes past the file's count have none.
    {
        const uint32_t file = rd32(rdram, kSeqFilePtr);
        const int32_t count = rd16s(rdram, file + kSeqFileCount);
        for (uint32_t i = 0; i < kMusicTuneCount; ++i) {
            uint32_t length = 0;
            // Entries past the file's count lie outside the loaded block and must not be read;
            // those tunes get length 0.
            if (static_cast<int32_t>(i) < count) {
                length = rd32(rdram, file + kSeqFileEntries + kSeqEntrySize * i + 4) & 0xFFFFu;
                // An odd length such as 1001 is stored as 1002.
                if (length & 1u) length += 1;
            }
            wr16(rdram, kMusicSeqLengths + 2 * i, length);
        }
    }

    // Music player 1 with the music bank's first bank and tune 17.
    player_config(rdram, ctx);
    init_heap_args(rdram, ctx, kSeqPlayerSize);
    DEDARA_CALL(0x8002A3F2, 0x800375F0, audio_heap_alloc);
    heap_taken(rdram, ctx, "audio_init", "music player 1", kSeqPlayerSize);
    wr32(rdram, kMusicPlayers, u32(ctx->v0));
    ctx->a0 = ctx->v0;
    ctx->a1 = ctx->sp + kPlayerConfig;
    DEDARA_CALL(0x8002A3FA, 0x80038960, csp_init);
    // The bank has to be set on the player before music_change starts the first tune on it.
    ctx->a0 = reg(rd32(rdram, kMusicPlayers));
    ctx->a1 = reg(rd32(rdram, frame_rd(rdram, ctx, kMusicBank) + kBankFileBanks));
    DEDARA_CALL(0x8002A402, 0x80038AD0, csp_set_bank);
    ctx->a0 = kFirstTune;
    DEDARA_CALL(0x8002A40A, 0x8002A790, music_change);

    // The sound-effect player.
    {
        // Parameter record for the sound-effect player, passed by address. It allocates from the
        // same audio heap as everything else here.
        const uint32_t s = u32(ctx->sp) + kSoundConfig;
        wr32(rdram, s + 0x00, 64);
        wr32(rdram, s + 0x04, 64);
        wr32(rdram, s + 0x08, 6);
        wr32(rdram, s + 0x0C, kGameAudioHeap);
        wr16(rdram, s + 0x10, 8);
        ctx->a0 = reg(s);
    }
    DEDARA_CALL_VRAM(0x8002A412, kSoundPlayerInit);

    // Music player 2, with the same bank and no tune yet.
    init_heap_args(rdram, ctx, kMusicSeqBufferBytes);
    DEDARA_CALL(0x8002A41A, 0x800375F0, audio_heap_alloc);
    heap_taken(rdram, ctx, "audio_init", "music buffer 2", kMusicSeqBufferBytes);
    wr32(rdram, kMusicSeqBuffers + 4, u32(ctx->v0));
    // Written again rather than trusting that the record is unchanged after the calls since player
    // 1.
    player_config(rdram, ctx);
    init_heap_args(rdram, ctx, kSeqPlayerSize);
    DEDARA_CALL(0x8002A422, 0x800375F0, audio_heap_alloc);
    heap_taken(rdram, ctx, "audio_init", "music player 2", kSeqPlayerSize);
    wr32(rdram, kMusicPlayers + 4, u32(ctx->v0));
    ctx->a0 = ctx->v0;
    ctx->a1 = ctx->sp + kPlayerConfig;
    DEDARA_CALL(0x8002A42A, 0x80038960, csp_init);
    ctx->a0 = reg(rd32(rdram, kMusicPlayers + 4));
    ctx->a1 = reg(rd32(rdram, frame_rd(rdram, ctx, kMusicBank) + kBankFileBanks));
    DEDARA_CALL(0x8002A432, 0x80038AD0, csp_set_bank);
    ctx->sp += kInitFrame;
}

// --- audio thread ------------------------------------------------------------------------------

namespace {
constexpr uint32_t kCreateFrame = 0x140;
// The loop index is kept in the frame like the arguments, since the calls inside the loops
// overwrite registers. The effect copy is last: 66 words from 0x30 end at 0x138, inside the 0x140
// frame.
constexpr uint32_t kCfg = 0x20, kPriority = 0x24, kDrvCfg = 0x28, kIndex = 0x2C, kFxCopy = 0x30;
constexpr uint32_t kFxWords = 66;

uint32_t config_heap(uint8_t* rdram, DedaraContext* ctx) { return rd32(rdram, frame_rd(rdram, ctx, kCfg) + kConfigHeap); }
uint32_t dma_record(uint32_t i) { return kAudioDmaBuffers + kAudioDmaBufferRecord * i; }
}  // namespace

// Takes the synthesizer record, a thread priority and the driver record. It completes the first,
// starts the synthesizer, allocates all buffers, creates the queues and starts the thread last,
// because the thread uses all of these at once.
void audio_thread_create(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002AA20, 0x8002AA22, 0x8002AA2A, 0x8002AA32, 0x8002AA3A, 0x8002AA42, 0x8002AA4A, 0x8002AA52,
                    0x8002AA5A, 0x8002AA62, 0x8002AA6A, 0x8002AA72, 0x8002AA7A, 0x8002AA82);
    ctx->sp -= kCreateFrame;
    frame_wr(rdram, ctx, kCfg, u32(ctx->a0));
    frame_wr(rdram, ctx, kPriority, u32(ctx->a1));
    frame_wr(rdram, ctx, kDrvCfg, u32(ctx->a2));
    // Gives the synthesizer the routine that hands out the sample cache's callback; it must be in
    // place before synth_global_init.
    wr32(rdram, u32(ctx->a0) + kConfigDmaCtor, kAudioDmaCallbackCreate);
    ctx->a0 = reg(rd32(rdram, u32(ctx->a2) + kDriverConfigRate));
    DEDARA_CALL_VRAM(0x8002AA22, kAiSetFrequency);
    {
        const uint32_t cfg = frame_rd(rdram, ctx, kCfg);
        const int32_t rate = s32(ctx->v0);
        // The rate the hardware really reached, returned by the call, replaces the requested one
        // and sets the frame size.
        wr32(rdram, cfg + kConfigOutputRate, static_cast<uint32_t>(rate));
        const uint32_t retraces = rd32(rdram, frame_rd(rdram, ctx, kDrvCfg) + kDriverConfigRetraces);
        // Samples per frame at 60 retraces a second, rounded up to a whole sample and then to a
        // multiple of 16. At 22050 this is 367.5, then 368, which already is a multiple of 16; 369
        // would become 384.
        const float fsize = static_cast<float>(retraces) * static_cast<float>(rate) / 60.0f;
        int32_t samples = dedara::trunc_w_s(fsize);
        if (static_cast<float>(samples) < fsize) samples += 1;
        if (samples & 15) samples = (samples & ~15) + 16;
        wr32(rdram, kFrameSamples, static_cast<uint32_t>(samples));
        // With 368 samples the limits are 352 and 464. The upper margin of 96 matches the 96 that
        // audio_frame adds, so the longest frame just fits its buffer.
        wr32(rdram, kMinFrameSamples, static_cast<uint32_t>(samples - 16));
        wr32(rdram, kMaxFrameSamples, static_cast<uint32_t>(samples + 96));
        if (rd8(rdram, cfg + kConfigFxType) == 6) {
            for (uint32_t i = 0; i < kFxWords; ++i) frame_wr(rdram, ctx, kFxCopy + 4 * i, rd32(rdram, kFxGameTable + 4 * i));
            // The parameters point into this routine's frame, so they are valid only until it
            // returns; synth_global_init is called well before that.
            wr32(rdram, cfg + kConfigFxParams, u32(ctx->sp) + kFxCopy);
        }
        ctx->a0 = reg(kGameSynthDriver);
        ctx->a1 = reg(cfg);
    }
    DEDARA_CALL(0x8002AA2A, 0x800398AC, synth_global_init);

    // The sample cache's buffer records, chained in index order, each with 2048 bytes.
    wr32(rdram, dma_record(0) + kNodePrev, 0);
    wr32(rdram, dma_record(0) + kNodeNext, 0);
    // Runs one short of the buffer count, because each pass links record i + 1 behind record i and
    // gives RAM to record i. The last record gets its RAM after the loop.
    for (frame_wr(rdram, ctx, kIndex, 0); frame_rd(rdram, ctx, kIndex) < kAudioDmaBufferCount - 1;
         frame_wr(rdram, ctx, kIndex, frame_rd(rdram, ctx, kIndex) + 1)) {
        ctx->a0 = reg(dma_record(frame_rd(rdram, ctx, kIndex) + 1));
        ctx->a1 = reg(dma_record(frame_rd(rdram, ctx, kIndex)));
        DEDARA_CALL(0x8002AA32, 0x80039850, list_link);
        heap_args(rdram, ctx, config_heap(rdram, ctx), kAudioDmaWindow);
        DEDARA_CALL(0x8002AA3A, 0x800375F0, audio_heap_alloc);
        heap_taken(rdram, ctx, "audio_thread_create", "sample buffer", kAudioDmaWindow);
        wr32(rdram, dma_record(frame_rd(rdram, ctx, kIndex)) + kDmaBufferRam, u32(ctx->v0));
    }
    heap_args(rdram, ctx, config_heap(rdram, ctx), kAudioDmaWindow);
    DEDARA_CALL(0x8002AA42, 0x800375F0, audio_heap_alloc);
    heap_taken(rdram, ctx, "audio_thread_create", "sample buffer", kAudioDmaWindow);
    wr32(rdram, dma_record(kAudioDmaBufferCount - 1) + kDmaBufferRam, u32(ctx->v0));

    // Two command lists.
    for (frame_wr(rdram, ctx, kIndex, 0); frame_rd(rdram, ctx, kIndex) < 2;
         frame_wr(rdram, ctx, kIndex, frame_rd(rdram, ctx, kIndex) + 1)) {
        // A command takes 8 bytes, so a capacity of 4096 needs 32768 bytes per list.
        heap_args(rdram, ctx, config_heap(rdram, ctx),
                  8 * rd32(rdram, frame_rd(rdram, ctx, kDrvCfg) + kDriverConfigCapacity));
        DEDARA_CALL(0x8002AA4A, 0x800375F0, audio_heap_alloc);
        heap_taken(rdram, ctx, "audio_thread_create", "command list", frame_rd(rdram, ctx, 0x10));
        wr32(rdram, kCommandLists + 4 * frame_rd(rdram, ctx, kIndex), u32(ctx->v0));
    }
    // audio_frame uses this to work out where a list ends, so it must match the size allocated
    // above.
    wr32(rdram, kCommandCapacity, rd32(rdram, frame_rd(rdram, ctx, kDrvCfg) + kDriverConfigCapacity));

    // Three output records, each followed by its sample buffer.
    for (frame_wr(rdram, ctx, kIndex, 0); frame_rd(rdram, ctx, kIndex) < 3;
         frame_wr(rdram, ctx, kIndex, frame_rd(rdram, ctx, kIndex) + 1)) {
        heap_args(rdram, ctx, config_heap(rdram, ctx), kOutputRecordSize);
        DEDARA_CALL(0x8002AA52, 0x800375F0, audio_heap_alloc);
        heap_taken(rdram, ctx, "audio_thread_create", "output record", kOutputRecordSize);
        {
            const uint32_t rec = u32(ctx->v0);
            wr32(rdram, kOutputRecords + 4 * frame_rd(rdram, ctx, kIndex), rec);
            // The record carries its own completion message: a type and a pointer back to itself.
            // The audio thread finds the finished record through that pointer.
            wr16(rdram, rec + kOutputDoneType, static_cast<uint32_t>(kOutputDoneMessage));
            wr32(rdram, rec + kOutputDoneRecord, rec);
            // Four bytes per sample, sized for the longest frame: 464 samples need 1856 bytes.
            heap_args(rdram, ctx, config_heap(rdram, ctx), 4 * rd32(rdram, kMaxFrameSamples));
        }
        DEDARA_CALL(0x8002AA5A, 0x800375F0, audio_heap_alloc);
        heap_taken(rdram, ctx, "audio_thread_create", "output buffer", frame_rd(rdram, ctx, 0x10));
        wr32(rdram, rd32(rdram, kOutputRecords + 4 * frame_rd(rdram, ctx, kIndex)) + kOutputBuffer, u32(ctx->v0));
    }

    // The queues must exist before the thread starts, because it waits on them. The DMA queue has
    // one slot per cache buffer, as many as can be loading at once.
    ctx->a0 = reg(kAudioReplyQueue);
    ctx->a1 = reg(kAudioReplySlots);
    ctx->a2 = kAudioMessageSlots;
    DEDARA_CALL_VRAM(0x8002AA62, os_vram::kMesgQueueCreate);
    ctx->a0 = reg(kAudioFrameQueue);
    ctx->a1 = reg(kAudioFrameSlots);
    ctx->a2 = kAudioMessageSlots;
    DEDARA_CALL_VRAM(0x8002AA6A, os_vram::kMesgQueueCreate);
    ctx->a0 = reg(kSampleDmaQueue);
    ctx->a1 = reg(kSampleDmaSlots);
    ctx->a2 = kAudioDmaBufferCount;
    DEDARA_CALL_VRAM(0x8002AA72, os_vram::kMesgQueueCreate);

    ctx->a0 = reg(kAudioThread);
    ctx->a1 = kAudioThreadId;
    ctx->a2 = reg(kAudioManagerLoop);
    ctx->a3 = 0;
    // Initial stack pointer of the thread. Stacks grow downward, so it uses the memory just below
    // the buffer records.
    frame_wr(rdram, ctx, 0x10, kAudioDmaBuffers);
    frame_wr(rdram, ctx, 0x14, frame_rd(rdram, ctx, kPriority));
    DEDARA_CALL_VRAM(0x8002AA7A, os_vram::kThreadCreate);
    ctx->a0 = reg(kAudioThread);
    DEDARA_CALL_VRAM(0x8002AA82, os_vram::kThreadStart);
    ctx->sp += kCreateFrame;
}

namespace {
constexpr uint32_t kLoopFrame = 0x38;
constexpr uint32_t kClientArea = 0x10, kFrameMessage = 0x20, kDone = 0x24, kPrevious = 0x28, kFirst = 0x2C,
                   kReplyMessage = 0x30;
}  // namespace

// Body of the audio thread. Each retrace message makes it build and send one frame, then wait for
// the task sent one frame earlier. That finished record goes to the audio interface in the next
// audio_frame call, and a quit message ends the loop.
void audio_manager_loop(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002AD74, 0x8002AD76, 0x8002AD7E, 0x8002AD86, 0x8002AD8E, 0x8002AD96, 0x8002AD9E);
    ctx->sp -= kLoopFrame;
    // Registers the frame queue with the scheduler. The client record lies in this frame, which
    // stays open as long as the loop runs.
    ctx->a0 = ctx->sp + kClientArea;
    ctx->a1 = reg(kAudioFrameQueue);
    DEDARA_CALL(0x8002AD76, 0x80001EE8, scheduler_add_client);
    frame_wr(rdram, ctx, kDone, 0);
    // Zero means no finished buffer yet, so audio_frame skips the hand-over.
    frame_wr(rdram, ctx, kPrevious, 0);
    frame_wr(rdram, ctx, kFirst, 1);
    while (frame_rd(rdram, ctx, kDone) == 0) {
        // The game is stopping: this thread stays out of the way for good.
        if (rd8(rdram, kResetPending) != 0) boot_hooks::idle_loop(rdram);
        ctx->a0 = reg(kAudioFrameQueue);
        ctx->a1 = ctx->sp + kFrameMessage;
        ctx->a2 = os_vram::kMesgBlock;
        DEDARA_CALL_VRAM(0x8002AD7E, os_vram::kMesgRecv);
        {
            const int32_t type = rd16s(rdram, frame_rd(rdram, ctx, kFrameMessage));
            if (type == kAudioMessageQuit) {
                frame_wr(rdram, ctx, kDone, 1);
                continue;
            }
            if (type != kAudioMessageRetrace) continue;
            const uint32_t counter = rd32(rdram, kAudioFrameCounter);
            // Three records take turns: one being filled, one whose task may still be running and
            // one handed to the audio interface. The counter is read here, before audio_frame
            // raises it.
            ctx->a0 = reg(rd32(rdram, kOutputRecords + 4 * (counter % 3)));
            ctx->a1 = reg(frame_rd(rdram, ctx, kPrevious));
        }
        DEDARA_CALL(0x8002AD86, 0x8002AED8, audio_frame);
        // No task was sent, so no reply will come and waiting for one would block.
        if (ctx->v0 == 0) continue;
        // The first task sent is not waited for. From then on the wait collects the previous
        // frame's reply: frame 2 takes the reply of frame 1, and frame 3 hands over record 1.
        if (frame_rd(rdram, ctx, kFirst) != 0) {
            frame_wr(rdram, ctx, kFirst, 0);
            continue;
        }
        ctx->a0 = reg(kAudioReplyQueue);
        ctx->a1 = ctx->sp + kReplyMessage;
        ctx->a2 = os_vram::kMesgBlock;
        DEDARA_CALL_VRAM(0x8002AD8E, os_vram::kMesgRecv);
        // The word at +4 of the completion message is the output record.
        ctx->a0 = reg(rd32(rdram, frame_rd(rdram, ctx, kReplyMessage) + 4));
        DEDARA_CALL(0x8002AD96, 0x8002B090, audio_frame_done);
        frame_wr(rdram, ctx, kPrevious, rd32(rdram, frame_rd(rdram, ctx, kReplyMessage) + 4));
    }
    ctx->a0 = reg(kGameSynthDriver);
    DEDARA_CALL(0x8002AD9E, 0x80039874, synth_global_close);
    ctx->sp += kLoopFrame;
}

namespace {
constexpr uint32_t kFrameFrame = 0x30;
constexpr uint32_t kRecord = 0x18, kPrev = 0x1C, kCount = 0x20, kList = 0x24, kBuffer = 0x28;

// The command list the audio frame is filling: [start, end), end 0 while none is. Kept
// per host thread: only the thread that runs the frame writes its commands, and a thread
// ended inside a frame takes its window with it.
thread_local uint32_t t_list_start = 0;
// An end of 0 switches the bounds check in put_command off.
thread_local uint32_t t_list_end = 0;

// Names the command that didn't fit, counting from 1: with 4096 slots the first one to fail is
// number 4097.
[[noreturn]] void list_full(uint32_t at, uint32_t start, uint32_t end) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "audio: the frame's command list at %08X is full: command %u does not fit in its %u; the task is "
                  "not sent",
                  start, (at - start) / 8 + 1, (end - start) / 8);
    dedara::fatal_error("audio_frame", __LINE__, text);
}
}  // namespace

// Set by audio_frame just before synth_frame and cleared right after, so the check covers just the
// commands written in between.
void set_command_list_window(uint32_t start, uint32_t end) {
    t_list_start = start;
    t_list_end = end;
}

void put_command(uint8_t* rdram, uint32_t at, uint32_t w0, uint32_t w1) {
    const uint32_t end = t_list_end;
    const uint32_t start = t_list_start;
    // Unsigned arithmetic lets the first test catch addresses on either side of the window, since
    // one below `start` wraps to a huge number. It also keeps end - at from wrapping in the
    // second, which demands room for a whole 8-byte command.
    if (end != 0 && (at - start > end - start || end - at < 8)) list_full(at, start, end);
    wr32(rdram, at, w0);
    wr32(rdram, at + 4, w1);
}

// Takes the record to fill in a0 and a finished record, or 0, in a1. Returns 1 in v0 once a task
// is sent and 0 when the synthesizer produced no commands.
void audio_frame(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002AED8, 0x8002AEDA, 0x8002AEE2, 0x8002AEEA, 0x8002AEF2, 0x8002AEFA, 0x8002AF02, 0x8002AF0A);
    ctx->sp -= kFrameFrame;
    frame_wr(rdram, ctx, kRecord, u32(ctx->a0));
    frame_wr(rdram, ctx, kPrev, u32(ctx->a1));
    // Comes first, so that old sample buffers are free and the frame counter is raised before the
    // synthesizer asks for samples.
    DEDARA_CALL(0x8002AEDA, 0x8002B284, audio_dma_frame_start);
    ctx->a0 = reg(rd32(rdram, frame_rd(rdram, ctx, kRecord) + kOutputBuffer));
    DEDARA_CALL_VRAM(0x8002AEE2, os_vram::kVirtualToPhysical);
    frame_wr(rdram, ctx, kBuffer, u32(ctx->v0));
    if (frame_rd(rdram, ctx, kPrev) != 0) {
        ctx->a0 = reg(rd32(rdram, frame_rd(rdram, ctx, kPrev) + kOutputBuffer));
        // Length in bytes, four per sample, taken from the count stored when that record was
        // built.
        ctx->a1 = rd16s(rdram, frame_rd(rdram, ctx, kPrev) + kOutputSamples) * 4;
        DEDARA_CALL_VRAM(0x8002AEEA, kAiSetNextBuffer);
    }
    DEDARA_CALL_VRAM(0x8002AEF2, kAiGetLength);
    {
        // The frame's length follows what the audio interface still has queued: the
        // frame's samples less the queue plus 96, rounded down to 16, and never below the
        // minimum. However long the queue, the length stays within [minimum, maximum]
        // (queued is below 2^30, so the difference cannot wrap), and fits the record's buffer.
        const uint32_t r = frame_rd(rdram, ctx, kRecord);
        // The audio interface reports bytes; dividing by four gives samples.
        const int32_t queued = static_cast<int32_t>(u32(ctx->v0) >> 2);
        const int32_t minimum = rd32s(rdram, kMinFrameSamples);
        const int32_t n = rd32s(rdram, kFrameSamples) - queued + 96;
        // With 368 samples per frame, an empty queue gives 464, 100 queued give 364 and so 352,
        // and 200 queued give 264, which is raised to the minimum of 352.
        wr16(rdram, r + kOutputSamples, n < minimum ? static_cast<uint32_t>(minimum) : static_cast<uint32_t>(n) & 0xFFF0u);
        const uint32_t list = rd32(rdram, kCommandLists + 4 * rd32(rdram, kCommandListIndex));
        frame_wr(rdram, ctx, kList, list);
        ctx->a0 = reg(list);
        ctx->a1 = ctx->sp + kCount;
        ctx->a2 = reg(frame_rd(rdram, ctx, kBuffer));
        ctx->a3 = rd16s(rdram, r + kOutputSamples);
        // Limits put_command to the list allocated for this frame.
        set_command_list_window(list, list + 8 * rd32(rdram, kCommandCapacity));
    }
    DEDARA_CALL(0x8002AEFA, 0x80039AE8, synth_frame);
    set_command_list_window(0, 0);
    {
        const uint32_t list = frame_rd(rdram, ctx, kList);
        // The synthesizer returns the end of the commands it wrote; with the list's start this
        // gives the task's data size.
        const uint32_t end = u32(ctx->v0);
        // Nothing to run: the list index stays as it is and the next frame fills the same list
        // again.
        if (frame_rd(rdram, ctx, kCount) == 0) {
            ctx->v0 = 0;
            ctx->sp += kFrameFrame;
            return;
        }
        const uint32_t r = frame_rd(rdram, ctx, kRecord);
        // The task is part of the output record, so each of the three records has its own and a
        // running task isn't overwritten by the next frame.
        const uint32_t t = r + kOutputTask;
        const uint32_t os = t + boot_ram::kTaskRsp;
        wr32(rdram, t + 0x00, 0);
        wr32(rdram, t + 0x0C, 2);
        wr32(rdram, os + kTaskType, 2);
        wr32(rdram, os + kTaskFlags, 2);
        wr32(rdram, os + kTaskBootUcode, kBootMicrocode);
        wr32(rdram, os + kTaskBootUcodeSize, kBootMicrocodeSize);
        wr32(rdram, os + kTaskUcode, kAudioMicrocode);
        wr32(rdram, os + kTaskUcodeData, kAudioMicrocodeData);
        wr32(rdram, os + kTaskUcodeDataSize, 2048);
        wr32(rdram, os + kTaskDataPtr, list);
        // Whole 8-byte commands only.
        wr32(rdram, os + kTaskDataSize, (end - list) & ~7u);
        wr32(rdram, os + kTaskYieldData, 0);
        wr32(rdram, os + kTaskYieldDataSize, 1024);
        wr32(rdram, t + boot_ram::kTaskReplyQueue, kAudioReplyQueue);
        // On completion the record's own message goes to the reply queue, where audio_manager_loop
        // waits for it.
        wr32(rdram, t + boot_ram::kTaskReplyMessage, r + kOutputDoneType);
    }
    DEDARA_CALL_VRAM(0x8002AF02, os_vram::kNoop80036CA0);
    ctx->a0 = reg(boot_ram::kAudioTaskQueue);
    ctx->a1 = reg(frame_rd(rdram, ctx, kRecord) + kOutputTask);
    ctx->a2 = os_vram::kMesgBlock;
    DEDARA_CALL_VRAM(0x8002AF0A, os_vram::kMesgSend);
    // Switches lists after sending, so the next frame writes into the other one while the RSP may
    // still be reading this one.
    wr32(rdram, kCommandListIndex, rd32(rdram, kCommandListIndex) ^ 1u);
    ctx->v0 = 1;
    ctx->sp += kFrameFrame;
}

// Queries the remaining playback length and leaves it in v0. The finished buffer itself is handed
// over by the next audio_frame call.
void audio_frame_done(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002B090, 0x8002B092);
    ctx->sp -= 0x18;
    DEDARA_CALL_VRAM(0x8002B092, kAiGetLength);
    ctx->sp += 0x18;
}

DEDARA_REGISTER(kSectionResident, 0x8002A380, dedara::kSizeToNext, audio_init);
DEDARA_REGISTER(kSectionResident, 0x8002AA20, dedara::kSizeToNext, audio_thread_create);
DEDARA_REGISTER(kSectionResident, 0x8002AD74, dedara::kSizeToNext, audio_manager_loop);
DEDARA_REGISTER(kSectionResident, 0x8002AED8, dedara::kSizeToNext, audio_frame);
DEDARA_REGISTER(kSectionResident, 0x8002B090, dedara::kSizeToNext, audio_frame_done);

}  // namespace bmk::translated
