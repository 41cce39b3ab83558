// The boot: from the runtime's entry to the resident code's `game_main`, through the idle
// and main threads.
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
constexpr uint32_t kIdleThreadId = 1;
constexpr uint32_t kMainThreadId = 3;
constexpr uint32_t kBootPriority = 10;
constexpr uint32_t kIdlePriority = 0;
}  // namespace

// The runtime's entry: clears the segment's zero-initialised area, sets the boot stack
// and jumps to boot_main through the function table.
void game_entry(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80000400, 0x80000402);
    for (uint32_t a = ram::kBootBssStart; a < ram::kBootBssStart + ram::kBootBssSize; a += 8) {
        sw(rdram, s32(a), 0);
        sw(rdram, s32(a + 4), 0);
    }
    ctx->sp = s32(ram::kBootStackTop);
    ctx->t2 = s32(boot_vram::kBootMain);
    DEDARA_CALL_INDIRECT(0x80000402, ctx->t2);
}

// Creates and starts the idle thread (id 1, priority 10).
void boot_main(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80000450, 0x80000452, 0x8000045A, 0x80000462);
    ctx->sp -= 32;
    sw(rdram, ctx->sp + 28, ctx->ra);
    DEDARA_CALL_VRAM(0x80000452, os_vram::kOsInit);
    ctx->a0 = s32(ram::kIdleThread);
    ctx->a1 = kIdleThreadId;
    ctx->a2 = s32(boot_vram::kIdleThreadMain);
    ctx->a3 = 0;
    sw(rdram, ctx->sp + 16, ram::kMainThread);  // stack top: the main thread's record follows the stack
    sw(rdram, ctx->sp + 20, kBootPriority);
    DEDARA_CALL_VRAM(0x8000045A, os_vram::kThreadCreate);
    ctx->a0 = s32(ram::kIdleThread);
    DEDARA_CALL_VRAM(0x80000462, os_vram::kThreadStart);
    ctx->ra = lw(rdram, ctx->sp + 28);
    ctx->sp += 32;
}

// Idle thread: DMA reply queue, the main thread (id 3, priority 10, the idle thread's own
// argument), its own priority down to 0, then the runtime's idle loop for good.
void idle_thread_main(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800004AC, 0x800004AE, 0x800004B6, 0x800004BE, 0x800004C6);
    ctx->sp -= 32;
    sw(rdram, ctx->sp + 28, ctx->ra);
    sw(rdram, ctx->sp + 32, ctx->a0);
    DEDARA_CALL(0x800004AE, boot_vram::kPiManagerSetup, pi_manager_setup);
    ctx->a0 = s32(ram::kMainThread);
    ctx->a1 = kMainThreadId;
    ctx->a2 = s32(boot_vram::kMainThreadMain);
    ctx->a3 = lw(rdram, ctx->sp + 32);
    sw(rdram, ctx->sp + 16, ram::kPiRequestMessages);  // stack top: the request messages follow the stack
    sw(rdram, ctx->sp + 20, kBootPriority);
    DEDARA_CALL_VRAM(0x800004B6, os_vram::kThreadCreate);
    ctx->a0 = s32(ram::kMainThread);
    DEDARA_CALL_VRAM(0x800004BE, os_vram::kThreadStart);
    ctx->a0 = s32(ram::kIdleThread);
    ctx->a1 = kIdlePriority;
    DEDARA_CALL_VRAM(0x800004C6, os_vram::kThreadSetPri);
    // The idle loop (a branch to itself at 0x80000508) is the runtime's.
    boot_hooks::idle_loop(rdram);
}

// The PI manager (empty on this system) and the DMA reply queue.
void pi_manager_setup(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800006B0, 0x800006B2, 0x800006BA);
    ctx->sp -= 24;
    sw(rdram, ctx->sp + 20, ctx->ra);
    ctx->a0 = 150;
    ctx->a1 = s32(ram::kPiRequestQueue);
    ctx->a2 = s32(ram::kPiRequestMessages);
    ctx->a3 = 50;
    DEDARA_CALL_VRAM(0x800006B2, os_vram::kPiCreateManager);
    ctx->a0 = s32(ram::kDmaReplyQueue);
    ctx->a1 = s32(ram::kDmaReplySlot);
    ctx->a2 = 1;
    DEDARA_CALL_VRAM(0x800006BA, os_vram::kMesgQueueCreate);
    ctx->ra = lw(rdram, ctx->sp + 20);
    ctx->sp += 24;
}

// Main thread: clears RAM up to 0x80400000, reads and inflates the resident code to
// 0x8000F960 and jumps to its entry.
void main_thread_main(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80000520, 0x80000522, 0x8000052A, 0x80000532, 0x8000053A, 0x80000542, 0x8000054A,
                    0x80000552);
    ctx->t6 = lw(rdram, s32(ram::kResetType));
    ctx->sp -= 24;
    sw(rdram, ctx->sp + 20, ctx->ra);
    sw(rdram, ctx->sp + 24, ctx->a0);
    if (ctx->t6 != 0) {
        ctx->a0 = s32(ram::kStagingArea);
        ctx->a1 = ram::kMainClearEnd - ram::kStagingArea;
        DEDARA_CALL(0x80000522, boot_vram::kMemClear, mem_clear);
    } else {
        ctx->a0 = s32(boot_vram::kGameMain);
        ctx->a1 = ram::kMainClearEnd - boot_vram::kGameMain;
        DEDARA_CALL(0x8000052A, boot_vram::kMemClear, mem_clear);
    }
    ctx->a0 = s32(boot_vram::kGameMain);
    ctx->a1 = ram::kMainClearEnd - boot_vram::kGameMain;
    DEDARA_CALL_VRAM(0x80000532, os_vram::kNoop80002C20);
    ctx->a0 = s32(boot_vram::kGameMain);
    ctx->a1 = ram::kMainClearEnd - boot_vram::kGameMain;
    DEDARA_CALL_VRAM(0x8000053A, os_vram::kNoop80002CA0);
    // The size is the ROM end word minus the ROM start word, unchecked.
    ctx->a0 = lw(rdram, s32(ram::kSegmentRomTable));
    ctx->a1 = s32(ram::kStagingArea);
    ctx->a2 = s32(lwu(rdram, s32(ram::kSegmentRomTable + 4)) - lwu(rdram, s32(ram::kSegmentRomTable)));
    DEDARA_CALL(0x80000542, boot_vram::kRomDmaRead, rom_dma_read);
    ctx->a0 = s32(ram::kStagingArea);
    ctx->a1 = s32(boot_vram::kGameMain);
    ctx->a2 = s32(ram::kInflateWorkArea);
    DEDARA_CALL(0x8000054A, boot_vram::kInflate, inflate);
    ctx->t9 = s32(boot_vram::kGameMain);
    DEDARA_CALL_INDIRECT(0x80000552, ctx->t9);
    ctx->ra = lw(rdram, ctx->sp + 20);
    ctx->sp += 24;
}

// Called by game_main after scheduler_init: the main client queue of the scheduler.
void main_queue_setup(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800006FC, 0x800006FE, 0x80000706);
    ctx->sp -= 24;
    sw(rdram, ctx->sp + 20, ctx->ra);
    ctx->a0 = s32(ram::kMainClientQueue);
    ctx->a1 = s32(ram::kMainClientSlots);
    ctx->a2 = 4;
    DEDARA_CALL_VRAM(0x800006FE, os_vram::kMesgQueueCreate);
    ctx->a0 = s32(ram::kMainClientRecord);
    ctx->a1 = s32(ram::kMainClientQueue);
    DEDARA_CALL(0x80000706, boot_vram::kSchedulerAddClient, scheduler_add_client);
    ctx->ra = lw(rdram, ctx->sp + 20);
    ctx->sp += 24;
}

DEDARA_REGISTER(kSectionBoot, 0x80000400, dedara::kSizeToNext, game_entry);
DEDARA_REGISTER(kSectionBoot, 0x80000450, dedara::kSizeToNext, boot_main);
DEDARA_REGISTER(kSectionBoot, 0x800004AC, dedara::kSizeToNext, idle_thread_main);
DEDARA_REGISTER(kSectionBoot, 0x80000520, dedara::kSizeToNext, main_thread_main);
DEDARA_REGISTER(kSectionBoot, 0x800006B0, dedara::kSizeToNext, pi_manager_setup);
DEDARA_REGISTER(kSectionBoot, 0x800006FC, dedara::kSizeToNext, main_queue_setup);

}  // namespace bmk::translated
