// Display-list appends of the main loop, the fixed list header and the fields of the
// frame's graphics task.
#include "mainloop_kit.h"

#include "translated/mainloop/probes.h"

namespace bmk::translated::mainloop {

// Points s6 at the display-list pointer word and reports the new value to the probe before the
// word itself changes, so the probe still finds the old pointer in RAM.
void dl_store_pointer(uint8_t* rdram, DedaraContext* ctx, uint32_t site, uint32_t value) {
    ctx->s6 = reg(kDisplayListPointer);
    probe_dl_pointer_store(rdram, ctx, site, value);
    dedara::sw(rdram, reg(kDisplayListPointer), value);
}

// Appends one 8-byte command, w0 then w1, to the list buffer of `parity`. The probe runs first and
// is given the pointer as it will stand after the append, 8 bytes further on.
bool dl_append_in(uint8_t* rdram, DedaraContext* ctx, uint32_t site, uint32_t parity, uint32_t w0, uint32_t w1) {
    ctx->s6 = reg(kDisplayListPointer);
    probe_dl_pointer_store(rdram, ctx, site, dl_pointer(rdram) + 8);
    return dedara::dl_append(rdram, kDisplayListPointer, frame_list_buffer(rdram, parity), w0, w1);
}

uint32_t dl_write_header(uint8_t* rdram, DedaraContext* ctx, uint32_t site, uint32_t parity) {
    // Rewinds the pointer to the start of this parity's buffer. It has to precede the appends,
    // which continue from wherever the pointer stands.
    dl_store_pointer(rdram, ctx, site, dl_buffer_start(rdram, parity));
    dl_append_in(rdram, ctx, site, parity, 0xBC000006u, 0x00000000u);
    dl_append_in(rdram, ctx, site, parity, 0x06000000u, kFixedInitialDisplayList);
    const uint32_t frame_buffer = dedara::lwu(rdram, reg(kFrameBufferTable + 4 * parity));
    // The sum wraps at 32 bits, which clears the top address bit: a table entry of 0x80300000 goes
    // into the command as 0x00300000.
    dl_append_in(rdram, ctx, site, parity, 0xFF10013Fu, frame_buffer + 0x80000000u);
    return dl_pointer(rdram);
}

// Parity selects just two fields, the reply message (32 bytes apart) and the frame buffer (one
// table word each). The rest are the same for both frames.
void frame_task_fill(uint8_t* rdram, uint32_t task, uint32_t parity) {
    auto field = [&](uint32_t offset, uint32_t value) { dedara::sw(rdram, reg(task + offset), value); };
    field(kTaskType, 1);
    field(kTaskFlags, 2);
    field(kTaskBootCode, kBootMicrocode);
    field(kTaskBootCodeSize, kBootMicrocodeSize);
    field(kTaskCode, kMicrocode);
    field(kTaskData, kMicrocodeData);
    field(kTaskDataSize, kMicrocodeDataSize);
    field(kTaskStack, kRspStack);
    field(kTaskStackSize, kRspStackSize);
    field(kTaskOutput, 0);
    field(kTaskOutputSize, 0);
    field(kTaskYield, kYieldBuffer);
    field(kTaskYieldSize, kYieldBufferSize);
    field(kTaskSchedulingWord, 99);
    field(kTaskReplyQueue, kFrameQueue);
    field(kTaskReplyMessage, kTaskDoneMessage + 32 * parity);
    field(kTaskFrameBuffer, dedara::lwu(rdram, reg(kFrameBufferTable + 4 * parity)));
}

}  // namespace bmk::translated::mainloop
