// The frame scheduler: its thread turns retrace, RSP-done and RDP-done events into task
// starts and replies, gives audio tasks precedence, and sends retrace messages to its
// clients.
#include "boot_util.h"
#include "dedara/kit.h"
#include "translated/boot/hooks.h"
#include "translated/boot/ram.h"
#include "translated/boot/routines.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace boot_util;
using namespace dedara;
namespace ram = boot_ram;

namespace {
constexpr uint32_t kSchedulerThreadId = 20;
constexpr uint32_t kSchedulerPriority = 13;

// Graphics task states (`gfx_state`).
constexpr uint8_t kGfxIdle = 0;
// Set once the RSP part has been started and kept after that part ends, until the frame is swapped
// in and the state returns to idle. An undisturbed task goes 0, 5, 1, 0; one interrupted for audio
// goes 1, 3, 4, 1 in the middle.
constexpr uint8_t kGfxRunning = 1;
// The task is ready, but its framebuffer was still shown or queued when gfx_task_rsp_start looked.
constexpr uint8_t kGfxWaitingFramebuffer = 2;
// A yield was asked for and the RSP has not answered yet. The next RSP-done event tells whether
// the task was saved or had run to its end.
constexpr uint8_t kGfxYieldRequested = 3;
// The task is saved halfway while audio has the RSP; gfx_task_rsp_start resumes it.
constexpr uint8_t kGfxYielded = 4;
// Received from the queue, with its RSP part not started. Its RDP list, if it has one, is dealt
// with in this state.
constexpr uint8_t kGfxTaken = 5;
// `rdp_list_state`.
constexpr uint8_t kListNone = 0;
// The next RDP-done event then belongs to this list and not to the frame, which is how the
// scheduler thread tells the two apart.
constexpr uint8_t kListSubmitted = 1;
// The list is held back because its framebuffer is still shown or queued; gfx_task_dispatch tries
// again on a later retrace.
constexpr uint8_t kListWaiting = 2;

uint8_t state(const uint8_t* rdram, uint32_t addr) { return lbu(rdram, s32(addr)); }
void set_state(uint8_t* rdram, uint32_t addr, uint8_t value) { sb(rdram, s32(addr), value); }
uint32_t gfx_task_field(const uint8_t* rdram, uint32_t offset) {
    // Two reads: the task pointer stored at kGfxTask, then the field at that offset. The pointer
    // is fetched anew on each call, so a task must have been received before this is used.
    return lwu(rdram, lw(rdram, s32(ram::kGfxTask)) + offset);
}
uint32_t audio_task_field(const uint8_t* rdram, uint32_t offset) {
    return lwu(rdram, lw(rdram, s32(ram::kAudioTask)) + offset);
}
}  // namespace

// Queues, event bindings and the scheduler thread (id 20, priority 13).
void scheduler_init(uint8_t* rdram, DedaraContext* ctx) {
    // The first address is the function's own, the same one registered at the end; each further
    // address reappears in one call below, in the same order.
    DEDARA_PROLOGUE(0x80001DF0, 0x80001DF2, 0x80001DFA, 0x80001E02, 0x80001E0A, 0x80001E12, 0x80001E1A, 0x80001E22,
                    0x80001E2A, 0x80001E32);
    ctx->sp -= 32;
    sw(rdram, ctx->sp + 28, ctx->ra);
    // Read back below as the retrace count for the VI event: 1 asks for a message on every
    // retrace.
    sb(rdram, s32(ram::kViRetraceCount), 1);
    ctx->a0 = 254;
    DEDARA_CALL_VRAM(0x80001DF2, os_vram::kViCreateManager);
    ctx->a0 = s32(ram::kGfxTaskQueue);
    ctx->a1 = s32(ram::kGfxTaskSlots);
    ctx->a2 = 3;
    DEDARA_CALL_VRAM(0x80001DFA, os_vram::kMesgQueueCreate);
    ctx->a0 = s32(ram::kAudioTaskQueue);
    ctx->a1 = s32(ram::kAudioTaskSlots);
    ctx->a2 = 3;
    DEDARA_CALL_VRAM(0x80001E02, os_vram::kMesgQueueCreate);
    ctx->a0 = s32(ram::kSchedEventQueue);
    ctx->a1 = s32(ram::kSchedEventSlots);
    // Retrace, RSP-done and RDP-done messages share this one queue, so the scheduler thread
    // handles them strictly one at a time and its state bytes need no lock between events.
    ctx->a2 = 5;
    DEDARA_CALL_VRAM(0x80001E0A, os_vram::kMesgQueueCreate);
    ctx->a0 = os_vram::kEventDp;
    ctx->a1 = s32(ram::kSchedEventQueue);
    // The message is a plain number, not a pointer; the thread compares it directly to choose its
    // branch.
    ctx->a2 = ram::kEventRdpDone;
    DEDARA_CALL_VRAM(0x80001E12, os_vram::kSetEventMesg);
    ctx->a0 = os_vram::kEventSp;
    ctx->a1 = s32(ram::kSchedEventQueue);
    ctx->a2 = ram::kEventRspDone;
    DEDARA_CALL_VRAM(0x80001E1A, os_vram::kSetEventMesg);
    ctx->a0 = s32(ram::kSchedEventQueue);
    ctx->a1 = ram::kEventRetrace;
    ctx->a2 = lbu(rdram, s32(ram::kViRetraceCount));
    DEDARA_CALL_VRAM(0x80001E22, os_vram::kViSetEvent);
    // Cleared before the thread starts, because the thread's broadcast loop reads this count on
    // each retrace.
    sb(rdram, s32(ram::kClientCount), 0);
    ctx->a0 = s32(ram::kSchedulerThread);
    ctx->a1 = kSchedulerThreadId;
    ctx->a2 = s32(boot_vram::kSchedulerThreadMain);
    ctx->a3 = 0;
    // The fifth and sixth arguments go on the stack at sp+16 and sp+20. The stack pointer passed
    // is the top of the area, since MIPS stacks grow downwards.
    sw(rdram, ctx->sp + 16, ram::kSchedulerStackTop);
    sw(rdram, ctx->sp + 20, kSchedulerPriority);
    DEDARA_CALL_VRAM(0x80001E2A, os_vram::kThreadCreate);
    ctx->a0 = s32(ram::kSchedulerThread);
    // Started last: the thread may run at once, and it needs the queues, the event bindings and
    // the client count in place.
    DEDARA_CALL_VRAM(0x80001E32, os_vram::kThreadStart);
    ctx->ra = lw(rdram, ctx->sp + 28);
    ctx->sp += 32;
}

// a1 = client queue (a0, the client record, is not read): v0 = the client's index, or 3
// with nothing added when three clients are registered.
void scheduler_add_client(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80001EE8);
    const uint32_t n = lbu(rdram, s32(ram::kClientCount));
    if (n >= ram::kMaxSchedulerClients) {
        ctx->v0 = n;
        return;
    }
    // The queue is stored before the count grows, so a broadcast that interrupts here never reads
    // an unfilled slot. With one client registered, n is 1: the queue goes to kClientQueues + 4,
    // the count becomes 2 and v0 is 1.
    sw(rdram, s32(ram::kClientQueues + 4 * n), ctx->a1);
    sb(rdram, s32(ram::kClientCount), n + 1);
    ctx->v0 = n;
}

// The scheduler thread. Frame of 0x60 bytes: event message at sp+0x48, the retrace
// message record (s16 type 1) at sp+0x4C, s0 (broadcast index) at sp+0x50, ra at sp+0x58.
void scheduler_thread_main(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80001F20, 0x80001F22, 0x80001F2A, 0x80001F32, 0x80001F3A, 0x80001F42, 0x80001F4A, 0x80001F52,
                    0x80001F5A, 0x80001F62, 0x80001F6A, 0x80001F72, 0x80001F7A, 0x80001F82, 0x80001F8A, 0x80001F92,
                    0x80001F9A, 0x80001FA2, 0x80001FAA, 0x80001FB2, 0x80001FBA, 0x80001FC2);
    ctx->sp -= 0x60;
    sw(rdram, ctx->sp + 0x50, ctx->s0);
    sw(rdram, ctx->sp + 0x58, ctx->ra);
    set_state(rdram, ram::kAudioBusy, 0);
    set_state(rdram, ram::kGfxState, kGfxIdle);
    set_state(rdram, ram::kRdpListState, kListNone);
    // No frame is being drawn yet, so the RDP counts as finished; gfx_task_rsp_start clears this
    // flag for each new task.
    set_state(rdram, ram::kRdpDone, 1);
    set_state(rdram, ram::kGfxRspBusy, 0);
    // Written once, then its address is sent to every client on each retrace. It can live in this
    // frame because the loop below never returns.
    sh(rdram, ctx->sp + 0x4C, static_cast<uint16_t>(ram::kRetraceMessageType));
    for (;;) {
        ctx->a0 = s32(ram::kSchedEventQueue);
        ctx->a1 = ctx->sp + 0x48;
        ctx->a2 = os_vram::kMesgBlock;
        DEDARA_CALL_VRAM(0x80001F22, os_vram::kMesgRecv);
        ctx->t0 = lw(rdram, ctx->sp + 0x48);
        if (u32(ctx->t0) == ram::kEventRetrace) {
            // While an audio task runs, a retrace starts no task and is merely passed on to the
            // clients.
            if (state(rdram, ram::kAudioBusy) == 0) {
                ctx->a0 = s32(ram::kAudioTaskQueue);
                ctx->a1 = s32(ram::kAudioTask);
                ctx->a2 = os_vram::kMesgNoBlock;
                DEDARA_CALL_VRAM(0x80001F2A, os_vram::kMesgRecv);
                if (static_cast<int32_t>(ctx->v0) == 0) {
                    // The RSP runs one task at a time, so graphics must give way first. The audio
                    // task just received stays in kAudioTask and is started by the RSP-done
                    // branch.
                    if (state(rdram, ram::kGfxRspBusy) != 0) {
                        DEDARA_CALL_VRAM(0x80001F32, os_vram::kSpTaskYield);
                        set_state(rdram, ram::kGfxState, kGfxYieldRequested);
                    } else {
                        ctx->a0 = s32(lwu(rdram, s32(ram::kAudioTask)) + ram::kTaskRsp);
                        DEDARA_CALL_VRAM(0x80001F3A, os_vram::kSpTaskLoad);
                        ctx->a0 = s32(lwu(rdram, s32(ram::kAudioTask)) + ram::kTaskRsp);
                        DEDARA_CALL_VRAM(0x80001F42, os_vram::kSpTaskStartGo);
                        // Must be set before the dispatch below, which checks it and would
                        // otherwise start a graphics task on the RSP that audio now occupies.
                        set_state(rdram, ram::kAudioBusy, 1);
                        if (state(rdram, ram::kRdpDone) == 1) {
                            DEDARA_CALL(0x80001F4A, boot_vram::kGfxTaskDispatch, gfx_task_dispatch);
                        }
                    }
                } else if (state(rdram, ram::kGfxState) == kGfxIdle ||
                           state(rdram, ram::kRdpListState) == kListWaiting) {
                    // An idle state lets dispatch take a new task; a waiting list is tried against
                    // the framebuffers again.
                    DEDARA_CALL(0x80001F52, boot_vram::kGfxTaskDispatch, gfx_task_dispatch);
                } else {
                    // Gives a taken or framebuffer-waiting task its chance to start. In the
                    // running state the call does nothing.
                    DEDARA_CALL(0x80001F5A, boot_vram::kGfxTaskRspStart, gfx_task_rsp_start);
                }
            }
            // Every client gets the same retrace record; the count is read again after
            // each send, and a full client queue misses the message.
            for (ctx->s0 = 0; u32(ctx->s0) < state(rdram, ram::kClientCount); ctx->s0 += 1) {
                ctx->a0 = lw(rdram, s32(ram::kClientQueues + 4 * u32(ctx->s0)));
                ctx->a1 = ctx->sp + 0x4C;
                ctx->a2 = os_vram::kMesgNoBlock;
                DEDARA_CALL_VRAM(0x80001F62, os_vram::kMesgSend);
            }
        } else if (u32(ctx->t0) == ram::kEventRdpDone) {
            if (state(rdram, ram::kRdpListState) == kListSubmitted) {
                // The task's RDP list is done, not the frame.
                set_state(rdram, ram::kRdpListState, kListNone);
                // If audio holds the RSP, the start is left to the audio-done branch, which finds
                // the list state cleared.
                if (state(rdram, ram::kAudioBusy) == 0) {
                    DEDARA_CALL(0x80001F6A, boot_vram::kGfxTaskRspStart, gfx_task_rsp_start);
                }
            } else {
                set_state(rdram, ram::kRdpDone, 1);
                // A frame ends when both its RSP and RDP parts are done, in either order. If the
                // RSP is still busy, only the flag is kept and the RSP-done branch finishes the
                // frame.
                if (state(rdram, ram::kGfxRspBusy) == 0) {
                    // Finish the graphics task.
                    ctx->a0 = s32(gfx_task_field(rdram, ram::kTaskFramebuffer));
                    sw(rdram, s32(ram::kLastFramebuffer), ctx->a0);
                    DEDARA_CALL_VRAM(0x80001F72, os_vram::kViSwapBuffer);
                    set_state(rdram, ram::kGfxState, kGfxIdle);
                    ctx->a0 = s32(gfx_task_field(rdram, ram::kTaskReplyQueue));
                    ctx->a1 = s32(gfx_task_field(rdram, ram::kTaskReplyMessage));
                    ctx->a2 = os_vram::kMesgBlock;
                    // A blocking send: the scheduler handles no further events until the reply
                    // queue has room.
                    DEDARA_CALL_VRAM(0x80001F7A, os_vram::kMesgSend);
                }
            }
        } else if (u32(ctx->t0) == ram::kEventRspDone) {
            if (state(rdram, ram::kGfxState) == kGfxYieldRequested) {
                ctx->a0 = s32(lwu(rdram, s32(ram::kGfxTask)) + ram::kTaskRsp);
                DEDARA_CALL_VRAM(0x80001F82, os_vram::kSpTaskYielded);
                // 1 means the task was saved and can be resumed. kGfxRspBusy stays set in that
                // case, so an RDP-done event cannot finish a half-run frame.
                if (static_cast<int32_t>(ctx->v0) == 1) {
                    ctx->a0 = s32(lwu(rdram, s32(ram::kAudioTask)) + ram::kTaskRsp);
                    DEDARA_CALL_VRAM(0x80001F8A, os_vram::kSpTaskLoad);
                    ctx->a0 = s32(lwu(rdram, s32(ram::kAudioTask)) + ram::kTaskRsp);
                    DEDARA_CALL_VRAM(0x80001F92, os_vram::kSpTaskStartGo);
                    set_state(rdram, ram::kAudioBusy, 1);
                    set_state(rdram, ram::kGfxState, kGfxYielded);
                } else {
                    // The RSP part ran to its end: the frame finishes at its RDP-done event.
                    set_state(rdram, ram::kGfxState, kGfxRunning);
                    ctx->a0 = s32(lwu(rdram, s32(ram::kAudioTask)) + ram::kTaskRsp);
                    DEDARA_CALL_VRAM(0x80001F9A, os_vram::kSpTaskLoad);
                    ctx->a0 = s32(lwu(rdram, s32(ram::kAudioTask)) + ram::kTaskRsp);
                    DEDARA_CALL_VRAM(0x80001FA2, os_vram::kSpTaskStartGo);
                    set_state(rdram, ram::kAudioBusy, 1);
                    set_state(rdram, ram::kGfxRspBusy, 0);
                }
            } else if (state(rdram, ram::kAudioBusy) != 0) {
                // The audio task is done.
                ctx->a0 = s32(audio_task_field(rdram, ram::kTaskReplyQueue));
                ctx->a1 = s32(audio_task_field(rdram, ram::kTaskReplyMessage));
                ctx->a2 = os_vram::kMesgBlock;
                DEDARA_CALL_VRAM(0x80001FAA, os_vram::kMesgSend);
                set_state(rdram, ram::kAudioBusy, 0);
                // Graphics gets the RSP back here, whether yielded or newly taken. A list that is
                // submitted or waiting holds it back for now.
                if (state(rdram, ram::kRdpListState) == kListNone) {
                    DEDARA_CALL(0x80001FB2, boot_vram::kGfxTaskRspStart, gfx_task_rsp_start);
                }
            } else {
                // The graphics task's RSP part is done.
                set_state(rdram, ram::kGfxRspBusy, 0);
                // The RDP finished first, so this event completes the frame. Otherwise the later
                // RDP-done event does, finding kGfxRspBusy already 0.
                if (state(rdram, ram::kRdpDone) == 1) {
                    ctx->a0 = s32(gfx_task_field(rdram, ram::kTaskFramebuffer));
                    sw(rdram, s32(ram::kLastFramebuffer), ctx->a0);
                    DEDARA_CALL_VRAM(0x80001FBA, os_vram::kViSwapBuffer);
                    set_state(rdram, ram::kGfxState, kGfxIdle);
                    ctx->a0 = s32(gfx_task_field(rdram, ram::kTaskReplyQueue));
                    ctx->a1 = s32(gfx_task_field(rdram, ram::kTaskReplyMessage));
                    ctx->a2 = os_vram::kMesgBlock;
                    DEDARA_CALL_VRAM(0x80001FC2, os_vram::kMesgSend);
                }
            }
        }
        // Any other event is ignored.
    }
}

// Starts or resumes the graphics task's RSP part.
void gfx_task_rsp_start(uint8_t* rdram, DedaraContext* ctx) {
    // Callers make sure that kAudioBusy is 0 before coming here; this function does not check it.
    DEDARA_PROLOGUE(0x800022C0, 0x800022C2, 0x800022CA, 0x800022D2, 0x800022DA, 0x800022E2, 0x800022EA);
    ctx->sp -= 24;
    sw(rdram, ctx->sp + 20, ctx->ra);
    ctx->t0 = state(rdram, ram::kGfxState);
    if (ctx->t0 == kGfxYielded) {
        ctx->a0 = s32(lwu(rdram, s32(ram::kGfxTask)) + ram::kTaskRsp);
        DEDARA_CALL_VRAM(0x800022C2, os_vram::kSpTaskLoad);
        ctx->a0 = s32(lwu(rdram, s32(ram::kGfxTask)) + ram::kTaskRsp);
        DEDARA_CALL_VRAM(0x800022CA, os_vram::kSpTaskStartGo);
        set_state(rdram, ram::kGfxState, kGfxRunning);
        // Counts resumes of the current task in one byte, so 255 is followed by 0. Starting a new
        // task resets it.
        set_state(rdram, ram::kGfxResumeCount, static_cast<uint8_t>(state(rdram, ram::kGfxResumeCount) + 1));
        goto done;
    }
    // A task that has waited once starts here without a second look at the framebuffers.
    if (ctx->t0 == kGfxWaitingFramebuffer) goto start;
    if (ctx->t0 != kGfxTaken) goto done;
    if (lw(rdram, s32(ram::kGfxTask)) == 0) goto done;
    DEDARA_CALL_VRAM(0x800022D2, os_vram::kViGetCurrentFramebuffer);
    // Drawing into the buffer on screen, or the one queued to be shown next, would be visible, so
    // the task waits.
    if (u32(ctx->v0) == gfx_task_field(rdram, ram::kTaskFramebuffer)) goto wait;
    DEDARA_CALL_VRAM(0x800022DA, os_vram::kViGetNextFramebuffer);
    if (u32(ctx->v0) == gfx_task_field(rdram, ram::kTaskFramebuffer)) goto wait;
start:
    ctx->a0 = s32(lwu(rdram, s32(ram::kGfxTask)) + ram::kTaskRsp);
    DEDARA_CALL_VRAM(0x800022E2, os_vram::kSpTaskLoad);
    ctx->a0 = s32(lwu(rdram, s32(ram::kGfxTask)) + ram::kTaskRsp);
    DEDARA_CALL_VRAM(0x800022EA, os_vram::kSpTaskStartGo);
    // Setting the flags after the start is fine: the done event only enters the queue, and this
    // same thread reads it after returning to its loop.
    set_state(rdram, ram::kGfxRspBusy, 1);
    set_state(rdram, ram::kRdpDone, 0);
    set_state(rdram, ram::kGfxResumeCount, 0);
    set_state(rdram, ram::kGfxState, kGfxRunning);
    goto done;
wait:
    set_state(rdram, ram::kGfxState, kGfxWaitingFramebuffer);
done:
    ctx->ra = lw(rdram, ctx->sp + 20);
    ctx->sp += 24;
}

// Takes the next graphics task, or hands its waiting RDP list to the RDP once its
// framebuffer is neither shown nor queued.
void gfx_task_dispatch(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80002420, 0x80002422, 0x8000242A, 0x80002432, 0x8000243A, 0x80002442, 0x8000244A, 0x80002452,
                    0x8000245A);
    ctx->sp -= 24;
    sw(rdram, ctx->sp + 20, ctx->ra);
    ctx->t0 = state(rdram, ram::kGfxState);
    if (ctx->t0 == kGfxTaken) {
        if (state(rdram, ram::kRdpListState) == kListWaiting) goto waiting_list;
        goto done;
    }
    // A new task is received only when idle, because the receive overwrites kGfxTask, which the
    // task in progress still needs.
    if (ctx->t0 != kGfxIdle) goto done;
    if (state(rdram, ram::kRdpListState) == kListWaiting) goto waiting_list;
    ctx->a0 = s32(ram::kGfxTaskQueue);
    ctx->a1 = s32(ram::kGfxTask);
    ctx->a2 = os_vram::kMesgNoBlock;
    DEDARA_CALL_VRAM(0x80002422, os_vram::kMesgRecv);
    if (static_cast<int32_t>(ctx->v0) != 0) goto done;
    set_state(rdram, ram::kGfxState, kGfxTaken);
    if (gfx_task_field(rdram, ram::kTaskRdpList) == 0) {
        // With audio running, the task stays taken and the audio-done branch starts it.
        if (state(rdram, ram::kAudioBusy) == 0) {
            DEDARA_CALL(0x8000242A, boot_vram::kGfxTaskRspStart, gfx_task_rsp_start);
        }
        goto done;
    }
    DEDARA_CALL_VRAM(0x80002432, os_vram::kViGetCurrentFramebuffer);
    if (u32(ctx->v0) == gfx_task_field(rdram, ram::kTaskFramebuffer)) goto list_waits;
    DEDARA_CALL_VRAM(0x8000243A, os_vram::kViGetNextFramebuffer);
    if (u32(ctx->v0) == gfx_task_field(rdram, ram::kTaskFramebuffer)) goto list_waits;
    ctx->a0 = s32(gfx_task_field(rdram, ram::kTaskRdpList));
    // The length is a 64-bit argument, which the calling convention places in the pair a2:a3 and
    // so skips a1. A length of 0x100 gives a2 = 0 and a3 = 0x100.
    ctx->a2 = 0;
    ctx->a3 = s32(gfx_task_field(rdram, ram::kTaskRdpLength));
    DEDARA_CALL(0x80002442, boot_vram::kOsDpSetNextBuffer, osDpSetNextBuffer);
    if (static_cast<int32_t>(ctx->v0) != -1) set_state(rdram, ram::kRdpListState, kListSubmitted);
    goto done;
list_waits:
    set_state(rdram, ram::kRdpListState, kListWaiting);
    goto done;
waiting_list:
    DEDARA_CALL_VRAM(0x8000244A, os_vram::kViGetCurrentFramebuffer);
    if (u32(ctx->v0) == gfx_task_field(rdram, ram::kTaskFramebuffer)) goto done;
    DEDARA_CALL_VRAM(0x80002452, os_vram::kViGetNextFramebuffer);
    if (u32(ctx->v0) == gfx_task_field(rdram, ram::kTaskFramebuffer)) goto done;
    ctx->a0 = s32(gfx_task_field(rdram, ram::kTaskRdpList));
    ctx->a2 = 0;
    ctx->a3 = s32(gfx_task_field(rdram, ram::kTaskRdpLength));
    DEDARA_CALL(0x8000245A, boot_vram::kOsDpSetNextBuffer, osDpSetNextBuffer);
    // On -1 the state stays waiting, so a later dispatch submits the list again.
    if (static_cast<int32_t>(ctx->v0) != -1) set_state(rdram, ram::kRdpListState, kListSubmitted);
done:
    ctx->ra = lw(rdram, ctx->sp + 20);
    ctx->sp += 24;
}

// a0 = RDP command list, a2:a3 = its length: the list goes to the renderer through the
// RDP-buffer hook, which answers v0 = 0.
void osDpSetNextBuffer(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80003BB0);
    boot_hooks::submit_rdp_buffer(rdram, ctx);
}

// Each address registered here equals the first one in that function's prologue; keep the two the
// same.
DEDARA_REGISTER(kSectionBoot, 0x80001DF0, dedara::kSizeToNext, scheduler_init);
DEDARA_REGISTER(kSectionBoot, 0x80001EE8, dedara::kSizeToNext, scheduler_add_client);
DEDARA_REGISTER(kSectionBoot, 0x80001F20, dedara::kSizeToNext, scheduler_thread_main);
DEDARA_REGISTER(kSectionBoot, 0x800022C0, dedara::kSizeToNext, gfx_task_rsp_start);
DEDARA_REGISTER(kSectionBoot, 0x80002420, dedara::kSizeToNext, gfx_task_dispatch);
DEDARA_REGISTER(kSectionBoot, 0x80003BB0, dedara::kSizeToNext, osDpSetNextBuffer);

}  // namespace bmk::translated
