// The front end's 640x480 frames: the screen geometry, the opening of each frame's display
// list, the RDP list that clears the picture, the end of frame that hands the task to the
// scheduler, and the VI mode change that waits one frame.
//
// Every command goes through the bounded appends: a list that outgrows its buffer writes
// nothing past it. A display list that did is sent as a full sync and an end only, so that
// its task still comes back; an RDP list that did is left out of the task.
#include "translated/frontend/frame.h"

#include <cstdio>

#include "frontend_kit.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace frontend;
using namespace ram_access;

namespace {

constexpr uint32_t kG_RDPFULLSYNC = 0xE9000000u;
// These words carry the RDP or display-list command code in their top byte. A command is two
// 32-bit words, so one append takes 8 bytes of the list.
constexpr uint32_t kG_ENDDL = 0xB8000000u;
constexpr uint32_t kG_RDPPIPESYNC = 0xE7000000u;
constexpr uint32_t kG_DL_PUSH = 0x06000000u;
constexpr uint32_t kG_SETSCISSOR = 0xED000000u;
// Colour image command for 16-bit pixels. Its low 12 bits are left free for the image width minus
// one, which the users OR in.
constexpr uint32_t kG_SETCIMG_RGBA16 = 0xFF100000u;
constexpr uint32_t kFullScreenScissor = 0x00A00780u;  // (0,0)-(640,480)
// Drops the top three address bits, so a cached address such as 0x80100000 becomes the physical
// 0x00100000.
constexpr uint32_t kSegmentMask = 0x1FFFFFFFu;

constexpr uint32_t kVideoModeTableStride = 80u;
constexpr int32_t kSecondVideoGroup = 14;
// Marks the pending slot as empty. Zero can't do that, because mode 0 is a valid table index.
constexpr uint32_t kNoPendingMode = 0xFFFFFFFFu;
constexpr uint32_t kSpecialFeaturesOff = 0xAAu;  // gamma, gamma dither, divot and dither filter off

// Fields of a `sched_task` record.
using mainloop::kTaskBootCode;
using mainloop::kTaskBootCodeSize;
using mainloop::kTaskCode;
using mainloop::kTaskData;
using mainloop::kTaskDataSize;
using mainloop::kTaskDisplayList;
using mainloop::kTaskDisplayListSize;
using mainloop::kTaskFlags;
using mainloop::kTaskFrameBuffer;
using mainloop::kTaskOutput;
using mainloop::kTaskOutputSize;
using mainloop::kTaskReplyMessage;
using mainloop::kTaskReplyQueue;
using mainloop::kTaskSchedulingWord;
using mainloop::kTaskStack;
using mainloop::kTaskStackSize;
using mainloop::kTaskType;
using mainloop::kTaskYield;
using mainloop::kTaskYieldSize;
// The first two words of a task record hold the RDP list; fe_frame_end fills them from its a2 and
// a3.
constexpr uint32_t kRdpListStart = 0x00u;
constexpr uint32_t kRdpListBytes = 0x04u;

}  // namespace

// Takes the state's address in a0, the width in a1, the height in a2 and the VI mode in a3. The
// parity is not touched, so the caller has to set it.
void fe_frame_state_init(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801AE794, 0x801AE796);
    ctx->sp -= 0x18;
    wr32(rdram, FE_FRAME(0x14), u32(ctx->ra));
    {
        const uint32_t state = u32(ctx->a0);
        wr32(rdram, state + kStateWidth, u32(ctx->a1));
        wr32(rdram, state + kStateHeight, u32(ctx->a2));
        wr32(rdram, state + kStateViMode, u32(ctx->a3));
        // The clear height starts equal to the frame height. While the two match, fe_clear_screen
        // lets the flame effect stand in for the colour fill.
        wr32(rdram, state + kStateClearHeight, u32(ctx->a2));
        wr32(rdram, state + kStateCounter, 0);
        for (uint32_t field : {kStateFloatD4, kStateFloatD8, kStateLightY, kStateFloatE4}) {
            wrf(rdram, state + field, 0.0f);
        }
    }
    DEDARA_CALL_VRAM(0x801AE796, kCameraProjectionSetup);
    ctx->ra = reg(rd32(rdram, FE_FRAME(0x14)));
    ctx->sp += 0x18;
}

// a0 is the address of the list's write pointer, which every append moves on, and a1 is the frame
// state. There are no nested calls, so no stack frame is needed and locals may live through the
// whole function.
void fe_frame_setup(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801AE3BC);
    const uint32_t pointer = u32(ctx->a0);
    const uint32_t state = u32(ctx->a1);
    const uint32_t p = rd32(rdram, state + kStateParity);
    const uint32_t w = rd32(rdram, state + kStateWidth);
    const uint32_t h = rd32(rdram, state + kStateHeight);
    const dedara::DlBuffer buf = fe_list_buffer(rdram, state);
    // The two commands set segment 0 to address 0 and segment 2 to this frame's buffer: parity 0
    // gives kStagingArea, parity 1 gives kFeFrameBuffer1.
    dedara::dl_append(rdram, pointer, buf, 0xBC000006u, 0);
    dedara::dl_append(rdram, pointer, buf, 0xBC000806u, (kStagingArea & kSegmentMask) + (kFeFrameBuffer1 - kStagingArea) * p);
    // Each parity has its own matrix area, so building one frame leaves the matrices of the
    // previous one alone. The count restarts at 0 and is checked against the pool in fe_frame_end.
    wr32(rdram, state + kStateMatrixArea, state + kStateMatrixAreas + kMatrixAreaSize * p);
    wr32(rdram, kFeMatrixCount, 0);
    // Viewport scale and centre are half the size in quarter pixels, hence size * 2: a width of
    // 640 gives 1280, which is 320.0. The depth halfwords between them are left as they are.
    wr16(rdram, kFeViewport + 0x0, w * 2);
    wr16(rdram, kFeViewport + 0x2, h * 2);
    wr16(rdram, kFeViewport + 0x8, w * 2);
    wr16(rdram, kFeViewport + 0xA, h * 2);
    dedara::dl_append(rdram, pointer, buf, kG_DL_PUSH, kFeViewportList);
    // The scissor corner is in quarter pixels, 12 bits per axis: 640x480 gives 0xA00 and 0x780,
    // packed as 0x00A00780. The upper left corner stays at (0,0).
    const uint32_t x = u32(dedara::trunc_w_s(static_cast<float>(static_cast<int32_t>(w)) * 4.0f));
    const uint32_t y = u32(dedara::trunc_w_s(static_cast<float>(static_cast<int32_t>(h)) * 4.0f));
    dedara::dl_append(rdram, pointer, buf, kG_SETSCISSOR, (x & 0xFFFu) << 12 | (y & 0xFFFu));
    dedara::dl_append(rdram, pointer, buf, kG_DL_PUSH, kFeFrameSetupList);
    // Address 0x02000000 is offset 0 of segment 2, so the segment command above has to come first
    // in the list. A width of 640 is stored as 639, giving 0xFF10027F.
    dedara::dl_append(rdram, pointer, buf, kG_SETCIMG_RGBA16 | ((w - 1) & 0xFFFu), 0x02000000u);
}

namespace {

// fe_clear_screen's stack frame.
constexpr int64_t kClearFrameSize = 0x28;
// The write pointer sits in N64 memory and not in a C++ local, because the flame effect is handed
// its address.
constexpr uint32_t kClearPointer = 0x18;    // the RDP list's write pointer
constexpr uint32_t kClearStartWord = 0x1C;  // a0
constexpr uint32_t kClearSizeWord = 0x20;   // a1
constexpr uint32_t kClearState = 0x10;      // a2
constexpr uint32_t kClearRa = 0x24;

// Rebuilds the list's bounds from the stack frame, so they can be had again after a nested call.
// The slot holds a0, which is the address of the word holding the start, hence the two reads; that
// word must be written first.
dedara::DlBuffer rdp_buffer(const uint8_t* rdram, const DedaraContext* ctx) {
    const uint32_t start = rd32(rdram, rd32(rdram, FE_FRAME(kClearStartWord)));
    return {start, start + kRdpListSize};
}

}  // namespace

// a0 and a1 are the addresses of two words that receive the RDP list's start and its size in
// bytes; a2 is the frame state. The two results are of the kind fe_frame_end takes in a2 and a3.
void fe_clear_screen(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801AE568, 0x801AE56A);
    ctx->sp -= kClearFrameSize;
    wr32(rdram, FE_FRAME(kClearRa), u32(ctx->ra));
    wr32(rdram, FE_FRAME(kClearStartWord), u32(ctx->a0));
    wr32(rdram, FE_FRAME(kClearSizeWord), u32(ctx->a1));
    wr32(rdram, FE_FRAME(kClearState), u32(ctx->a2));
    {
        // The list buffer and the frame buffer are both chosen by the global parity byte here, not
        // by the parity in the frame state.
        const uint32_t b = rd8(rdram, kFrameParityByte);
        const uint32_t start = kRdpListBuffers + kRdpListSize * b;
        const uint32_t state = u32(ctx->a2);
        const uint32_t w = rd32(rdram, state + kStateWidth);
        // The start has to go out through a0 before rdp_buffer runs, since that helper reads it
        // back from there.
        wr32(rdram, u32(ctx->a0), start);
        wr32(rdram, FE_FRAME(kClearPointer), start);
        const dedara::DlBuffer buf = rdp_buffer(rdram, ctx);
        const uint32_t pointer = FE_FRAME(kClearPointer);
        dedara::dl_append(rdram, pointer, buf, kG_RDPPIPESYNC, 0);
        dedara::dl_append(rdram, pointer, buf, kG_SETCIMG_RGBA16 | ((w - 1) & 0xFFFu),
                          rd32(rdram, kFrameBufferTable + 4 * b));
        dedara::dl_append(rdram, pointer, buf, kG_SETSCISSOR, kFullScreenScissor);
        const bool flame = rd8(rdram, kFeFlameOn) != 0;
        // The fill is skipped only when the flame effect is on and the clear height equals the
        // frame height. With any other clear height the rows are filled even under the flame.
        if (!flame || rd32(rdram, state + kStateHeight) != rd32(rdram, state + kStateClearHeight)) {
            // Packs 8-bit channels into a 5-5-5-1 pixel with the alpha bit set: red 255, green
            // 128, blue 0 give 0xF800 | 0x0400 | 1 = 0xFC01.
            const uint32_t c = (rd32(rdram, kFeFillRed) >> 3) << 11 | (rd32(rdram, kFeFillGreen) >> 3) << 6 |
                               (rd32(rdram, kFeFillBlue) >> 3) << 1 | 1u;
            const uint32_t rows = rd32(rdram, state + kStateClearHeight);
            // Switches the RDP to fill cycles, which the fill colour and the fill rectangle below
            // depend on.
            dedara::dl_append(rdram, pointer, buf, 0xEF300000u, 0);
            // The fill colour register holds two 16-bit pixels, so the same pixel goes into both
            // halves.
            dedara::dl_append(rdram, pointer, buf, 0xF7000000u, c << 16 | (c & 0xFFFFu));
            // In fill mode the lower right corner is inclusive, hence the minus one. 640 columns
            // and 480 rows give 639 << 14 | 479 << 2, so the command word is 0xF69FC77C.
            dedara::dl_append(rdram, pointer, buf, 0xF6000000u | ((w - 1) & 0x3FFu) << 14 | ((rows - 1) & 0x3FFu) << 2,
                              0);
        }
    }
    // The effect gets the address of the write pointer. The size is measured from that pointer
    // afterwards, so whatever the effect appends is counted.
    if (rd8(rdram, kFeFlameOn) != 0) {
        ctx->a0 = reg(FE_FRAME(kClearPointer));
        ctx->a1 = reg(rd32(rdram, FE_FRAME(kClearState)));
        DEDARA_CALL_VRAM(0x801AE56A, kFlameEffectDraw);
    }
    {
        const dedara::DlBuffer buf = rdp_buffer(rdram, ctx);
        const uint32_t size_word = rd32(rdram, FE_FRAME(kClearSizeWord));
        if (dedara::dl_append(rdram, FE_FRAME(kClearPointer), buf, kG_RDPFULLSYNC, 0)) {
            // The size includes the full sync just appended. A plain clear without the flame is
            // seven commands, 56 bytes.
            wr32(rdram, size_word, (rd32(rdram, FE_FRAME(kClearPointer)) - buf.start) & ~7u);
        } else {
            // The list does not fit: the frame goes out without it.
            if (visit_log_first(VisitLog::RdpListOverflow)) {
                std::fprintf(stderr,
                             "[bmk] front end: the screen clear's RDP list at 0x%08X outgrew its %u bytes; "
                             "frames with such a list are sent without it\n",
                             buf.start, kRdpListSize);
            }
            // Start and size are both zeroed, so a caller that passes them on to fe_frame_end puts
            // an empty RDP list into the task.
            wr32(rdram, rd32(rdram, FE_FRAME(kClearStartWord)), 0);
            wr32(rdram, size_word, 0);
        }
    }
    ctx->ra = reg(rd32(rdram, FE_FRAME(kClearRa)));
    ctx->sp += kClearFrameSize;
}

namespace {

// fe_frame_end's stack frame.
constexpr int64_t kEndFrameSize = 0x28;
// Keeps the state's address across the nested calls, after which the parity and the task are
// worked out again from it.
constexpr uint32_t kEndState = 0x18;
constexpr uint32_t kEndRa = 0x24;

// The matrices the frame's pool holds: the frame's own area, or page 5's larger pool when
// the menu pages put it in the area's place.
uint32_t matrix_pool_slots(const uint8_t* rdram, uint32_t state) {
    const uint32_t pool = rd32(rdram, state + kStateMatrixArea);
    // Either of the two page pools counts as a match, whatever the frame's parity is.
    for (uint32_t parity : {0u, 1u}) {
        if (pool == kTitleImageWork + kPakPagePoolSize * parity) return kPakPagePoolSlots;
    }
    return kMatrixAreaSlots;
}

// Closes the list with a full sync and an end; returns the address behind the end. A list
// whose close does not fit its buffer is replaced by the close alone.
uint32_t close_list(uint8_t* rdram, uint32_t start, uint32_t at) {
    const dedara::DlBuffer buf{start, start + kFeDisplayListSize};
    // Both closing commands must fit, the full sync at `at` and the end 8 bytes later. A list with
    // room for just one of them is treated as overflowing too.
    if (!buf.holds_command(at) || !buf.holds_command(at + 8)) {
        if (visit_log_first(VisitLog::ListOverflow)) {
            std::fprintf(stderr,
                         "[bmk] front end: a frame's display list at 0x%08X outgrew its %u bytes (%d); "
                         "such frames are sent empty\n",
                         start, kFeDisplayListSize, static_cast<int32_t>(at - start));
        }
        // Restarting at the front overwrites the first two commands, so the closed list is exactly
        // 16 bytes long.
        at = start;
    }
    at = dedara::dl_put(rdram, at, buf, kG_RDPFULLSYNC, 0);
    return dedara::dl_put(rdram, at, buf, kG_ENDDL, 0);
}

// Fills the rest of a task record for parity p. The RDP list words are not written here;
// fe_frame_end has stored them before.
void task_fill(uint8_t* rdram, uint32_t task, uint32_t p, uint32_t list, uint32_t bytes) {
    auto field = [&](uint32_t offset, uint32_t value) { wr32(rdram, task + offset, value); };
    field(kTaskSchedulingWord, 99);
    field(kTaskFrameBuffer, kStagingArea + (kFeFrameBuffer1 - kStagingArea) * p);
    field(kTaskType, 1);
    field(kTaskFlags, 2);
    field(kTaskBootCode, mainloop::kBootMicrocode);
    field(kTaskBootCodeSize, mainloop::kBootMicrocodeSize);
    field(kTaskCode, mainloop::kMicrocode);
    field(kTaskData, mainloop::kMicrocodeData);
    field(kTaskDataSize, mainloop::kMicrocodeDataSize);
    field(kTaskStack, mainloop::kRspStack);
    field(kTaskStackSize, mainloop::kRspStackSize);
    field(kTaskOutput, 0);
    field(kTaskOutputSize, 0);
    field(kTaskDisplayList, list);
    field(kTaskDisplayListSize, bytes);
    field(kTaskYield, mainloop::kYieldBuffer);
    field(kTaskYieldSize, mainloop::kYieldBufferSize);
    field(kTaskReplyQueue, kFrameQueue);
    // The reply messages lie 32 bytes apart, one per parity. front_end_main puts the task-done
    // code into both before its loop starts.
    field(kTaskReplyMessage, kTaskDoneMessage + 32 * p);
}

}  // namespace

// a0 is the display list's start, a1 the address of its write pointer, a2 and a3 the RDP list's
// start and size. The frame state is a fifth argument, on the stack.
void fe_frame_end(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801AE7D8, 0x801AE7DA, 0x801AE7E2, 0x801AE7EA);
    ctx->sp -= kEndFrameSize;
    wr32(rdram, FE_FRAME(kEndRa), u32(ctx->ra));
    {
        // Under the MIPS calling convention the fifth argument lies at 0x10 in the caller's frame,
        // which is this frame's size further up now that sp has been lowered.
        const uint32_t state = rd32(rdram, FE_FRAME(kEndFrameSize + 0x10));
        wr32(rdram, FE_FRAME(kEndState), state);
        const uint32_t p = rd32(rdram, state + kStateParity);
        const uint32_t start = u32(ctx->a0);
        const uint32_t end = close_list(rdram, start, rd32(rdram, u32(ctx->a1)));
        const uint32_t task = kFrameTask + kFrameTaskSize * p;
        wr32(rdram, kCurrentTaskPointer, task);
        wr32(rdram, task + kRdpListStart, u32(ctx->a2));
        wr32(rdram, task + kRdpListBytes, u32(ctx->a3));
        const int32_t matrices = rd32s(rdram, kFeMatrixCount);
        const uint32_t slots = matrix_pool_slots(rdram, state);
        // The pool size is only reported here, not enforced. The log check comes second, so a
        // frame within the limit does not use up the one message.
        if (matrices > static_cast<int32_t>(slots) && visit_log_first(VisitLog::MatrixPool)) {
            std::fprintf(stderr,
                         "[bmk] front end: a frame used %d matrices; its matrix pool holds %u and the rest went past it\n",
                         matrices, slots);
        }
        // The task's fields are written after the cache write-back below; keep what they need.
        wr32(rdram, task + kTaskDisplayList, start);
        // The size includes the two closing commands, so even a list without any drawing is 16
        // bytes long.
        wr32(rdram, task + kTaskDisplayListSize, end - start);
    }
    DEDARA_CALL_VRAM(0x801AE7DA, kNoop80036CA0);
    {
        // Everything is derived again from the stack frame and game RAM, because no C++ local is
        // carried across the call above.
        const uint32_t state = rd32(rdram, FE_FRAME(kEndState));
        const uint32_t p = rd32(rdram, state + kStateParity);
        const uint32_t task = kFrameTask + kFrameTaskSize * p;
        task_fill(rdram, task, p, rd32(rdram, task + kTaskDisplayList), rd32(rdram, task + kTaskDisplayListSize));
        ctx->a0 = reg(kGfxTaskQueue);
        ctx->a1 = reg(task);
        // The value 1 makes the send blocking: it waits while the queue is full and does not drop
        // the task.
        ctx->a2 = 1;
    }
    DEDARA_CALL_VRAM(0x801AE7E2, kMesgSend);
    // With the countdown at 3, three frame ends count it down to 0 and the fourth is the first to
    // turn the black screen off. From then on each frame end repeats that call.
    if (rd8(rdram, kFeBlankCountdown) != 0) {
        wr8(rdram, kFeBlankCountdown, rd8(rdram, kFeBlankCountdown) - 1);
    } else {
        ctx->a0 = 0;
        DEDARA_CALL_VRAM(0x801AE7EA, kViBlack);
    }
    {
        const uint32_t state = rd32(rdram, FE_FRAME(kEndState));
        // The parity flips only after the task has been sent, since everything above still refers
        // to the finished frame. State and global byte get the same value, so they agree from here
        // on.
        const uint32_t p = rd32(rdram, state + kStateParity) ^ 1u;
        wr32(rdram, state + kStateParity, p);
        wr8(rdram, kFrameParityByte, p);
        wr32(rdram, kPendingTaskCount, rd32(rdram, kPendingTaskCount) + 1);
    }
    ctx->ra = reg(rd32(rdram, FE_FRAME(kEndRa)));
    ctx->sp += kEndFrameSize;
}

// Meant to be called repeatedly with the frame state in a0. The first call that sees a new mode
// only notes it, and a later call programs it.
void fe_vi_mode_update(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801AEA04, 0x801AEA06, 0x801AEA0E, 0x801AEA16, 0x801AEA1E);
    ctx->sp -= 0x20;
    wr32(rdram, FE_FRAME(0x1C), u32(ctx->ra));
    wr32(rdram, FE_FRAME(0x18), u32(ctx->a0));
    {
        const uint32_t state = u32(ctx->a0);
        int32_t m = rd32s(rdram, state + kStateViMode);
        // Where the TV type word is not 1, modes below 14 move to the second group. Mode 9 becomes
        // 23 and is stored back; as 23 is not below 14, the next call leaves it alone.
        if (m < kSecondVideoGroup && rd32(rdram, kTvTypeWord) != 1) {
            m += kSecondVideoGroup;
            wr32(rdram, state + kStateViMode, u32(m));
        }
        if (u32(m) == rd32(rdram, kFeViModeApplied)) goto out;
        if (rd32(rdram, kFeViModePending) == kNoPendingMode) {
            wr32(rdram, kFeViModePending, u32(m));
            goto out;
        }
        // Table entries are 80 bytes, so pending mode 9 lies 720 bytes in.
        ctx->a0 = reg(kViModeNtsc + kVideoModeTableStride * rd32(rdram, kFeViModePending));
    }
    DEDARA_CALL_VRAM(0x801AEA06, kViSetMode);
    // The screen goes black along with the mode change, and fe_frame_end lifts that once its
    // countdown has run out. The call is repeated after the special features are set.
    ctx->a0 = 1;
    DEDARA_CALL_VRAM(0x801AEA0E, kViBlack);
    ctx->a0 = kSpecialFeaturesOff;
    DEDARA_CALL_VRAM(0x801AEA16, kViSetSpecialFeatures);
    ctx->a0 = 1;
    DEDARA_CALL_VRAM(0x801AEA1E, kViBlack);
    wr32(rdram, kFeViModeApplied, rd32(rdram, rd32(rdram, FE_FRAME(0x18)) + kStateViMode));
    // Emptying the slot makes the next mode change wait for one call again.
    wr32(rdram, kFeViModePending, kNoPendingMode);
out:
    ctx->ra = reg(rd32(rdram, FE_FRAME(0x1C)));
    ctx->sp += 0x20;
}

// Ties each function to its address in the front end's section. The address must be the same as
// the first one in that function's prologue.
DEDARA_REGISTER(kSectionFrontEnd, 0x801AE3BC, dedara::kSizeToNext, fe_frame_setup);
DEDARA_REGISTER(kSectionFrontEnd, 0x801AE568, dedara::kSizeToNext, fe_clear_screen);
DEDARA_REGISTER(kSectionFrontEnd, 0x801AE794, dedara::kSizeToNext, fe_frame_state_init);
DEDARA_REGISTER(kSectionFrontEnd, 0x801AE7D8, dedara::kSizeToNext, fe_frame_end);
DEDARA_REGISTER(kSectionFrontEnd, 0x801AEA04, dedara::kSizeToNext, fe_vi_mode_update);

}  // namespace bmk::translated
