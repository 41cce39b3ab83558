// The entry of the resident game section: clears the work area, creates the main thread's
// frame queue, registers it with the scheduler, starts audio and controllers once, then
// alternates for ever between the main loop (front end and one fight) and a music change.
#include "translated/mainloop/game_entry.h"

#include "dedara/kit.h"
#include "translated/mainloop/callees.h"
#include "translated/mainloop/main_loop.h"
#include "translated/mainloop/mainloop_ram.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace mainloop;
namespace c = mainloop::callee;

namespace {
constexpr int64_t kFrameSize = 0x18;
constexpr uint32_t kMusicAfterFight = 17;
}  // namespace

// The first prologue address is the entry and the others are the call sites below, in order, so a
// call added or moved here needs its address changed in that list too. The routine does not
// return, and the stack space taken next is not given back.
void game_main(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8000F960, 0x8000F962, 0x8000F96A, 0x8000F972, 0x8000F97A, 0x8000F982, 0x8000F98A, 0x8000F992, 0x8000F99A, 0x8000F9A2, 0x8000F9F0, 0x8000F9AA, 0x8000F9B2, 0x8000F9BA);
    ctx->sp -= kFrameSize;
    // Both clears come before every store below, so no value set up here can be wiped by them.
    ctx->a0 = static_cast<int32_t>(kSoundRequestQueue);
    ctx->a1 = kResidentWorkAreaSize;
    DEDARA_CALL_VRAM(0x8000F962, c::kMemClear);
    ctx->a0 = static_cast<int32_t>(kAudioHeap);
    ctx->a1 = kAudioHeapSize;
    DEDARA_CALL_VRAM(0x8000F96A, c::kMemClear);
    dedara::sb(rdram, kResetPending, 0);
    // game_main_loop splits its two display-list buffers off this pointer on each call, so it must
    // be set before the loop is entered.
    dedara::sw(rdram, kDisplayListAreaPointer, kDisplayListArea);
    // The queue has to exist before kSchedulerAddClient is handed its address below.
    DEDARA_CALL(0x8000F972, 0x8000FA70, frame_queue_create);
    DEDARA_CALL_VRAM(0x8000F97A, c::kSchedulerInit);
    ctx->a0 = 1;
    DEDARA_CALL_VRAM(0x8000F982, c::kViBlack);
    ctx->a0 = static_cast<int32_t>(kFrameQueueClient);
    ctx->a1 = static_cast<int32_t>(kFrameQueue);
    DEDARA_CALL_VRAM(0x8000F98A, c::kSchedulerAddClient);
    DEDARA_CALL_VRAM(0x8000F992, c::kMainQueueSetup);
    DEDARA_CALL_VRAM(0x8000F99A, c::kAudioInit);
    ctx->a0 = 0;
    ctx->a1 = 20000;
    DEDARA_CALL_VRAM(0x8000F9A2, c::kSoundClassVolumeSet);
    DEDARA_CALL_VRAM(0x8000F9F0, c::kOrthoMatrixInit);
    dedara::sb(rdram, kMatchSetup + 0, 0);
    dedara::sb(rdram, kMatchSetup + 1, 0);
    // game_main_loop only counts this up and down and returns when it is zero, so one clear here
    // serves every later fight.
    dedara::sw(rdram, kPendingTaskCount, 0);
    dedara::sb(rdram, kMatchSetup + 2, 0);
    dedara::sb(rdram, kMatchSetup + 3, 0);
    dedara::sw(rdram, kRecordDirectory, 0);
    DEDARA_CALL_VRAM(0x8000F9AA, c::kControllerSetup);
    for (;;) {
        DEDARA_CALL(0x8000F9B2, 0x8000FAA0, game_main_loop);
        ctx->a0 = kMusicAfterFight;
        DEDARA_CALL_VRAM(0x8000F9BA, c::kMusicChange);
    }
}

// Takes no stack frame of its own. The slot array must have room for kFrameQueueCapacity messages,
// because the queue keeps its messages there.
void frame_queue_create(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8000FA70, 0x8000FA72);
    ctx->a0 = static_cast<int32_t>(kFrameQueue);
    ctx->a1 = static_cast<int32_t>(kFrameQueueSlots);
    ctx->a2 = kFrameQueueCapacity;
    DEDARA_CALL_VRAM(0x8000FA72, c::kMesgQueueCreate);
}

DEDARA_REGISTER(kSectionResident, 0x8000F960, dedara::kSizeToNext, game_main);
DEDARA_REGISTER(kSectionResident, 0x8000FA70, dedara::kSizeToNext, frame_queue_create);

}  // namespace bmk::translated
