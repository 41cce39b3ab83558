// The game's RAM clear, forward byte copy and cartridge reads.
#include "boot_util.h"
#include "dedara/kit.h"
#include "translated/boot/ram.h"
#include "translated/boot/routines.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace boot_util;
using namespace dedara;
namespace ram = boot_ram;

// a0 = destination, a1 = length (signed). Exactly the a1 bytes from a0 read 0 afterwards;
// nothing happens for a length of 0 or below. No stack frame.
void mem_clear(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80002B80);
    const int32_t length = static_cast<int32_t>(ctx->a1);
    if (length <= 0) return;
    clear_bytes(rdram, u32(ctx->a0), static_cast<uint32_t>(length));
}

// a0 = destination, a1 = source, a2 = count: v0 = destination; the bytes are copied one
// after the other from the first on, so a destination just ahead of the source repeats
// the bytes already copied.
void mem_copy(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80003150);
    ctx->v0 = ctx->a0;
    copy_forward(rdram, u32(ctx->a0), u32(ctx->a1), u32(ctx->a2));
}

// a0 = cartridge offset, a1 = RAM destination, a2 = size: reads the range and waits for
// the completion message on the DMA reply queue.
void rom_dma_read(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80000740, 0x80000742, 0x8000074A, 0x80000752);
    ctx->sp -= 64;
    sw(rdram, ctx->sp + 64, ctx->a0);
    sw(rdram, ctx->sp + 36, ctx->ra);
    sw(rdram, ctx->sp + 68, ctx->a1);
    sw(rdram, ctx->sp + 72, ctx->a2);
    ctx->a0 = ctx->a1;
    ctx->a1 = ctx->a2;
    DEDARA_CALL_VRAM(0x80000742, os_vram::kNoop80002CA0);
    ctx->a0 = ctx->sp + 44;  // request record in the frame
    ctx->a1 = 0;             // priority
    ctx->a2 = 0;             // read
    ctx->a3 = lw(rdram, ctx->sp + 64);
    sw(rdram, ctx->sp + 16, lw(rdram, ctx->sp + 68));
    sw(rdram, ctx->sp + 20, lw(rdram, ctx->sp + 72));
    sw(rdram, ctx->sp + 24, ram::kDmaReplyQueue);
    DEDARA_CALL_VRAM(0x8000074A, os_vram::kPiStartDma);
    ctx->a0 = s32(ram::kDmaReplyQueue);
    ctx->a1 = ctx->sp + 40;
    ctx->a2 = os_vram::kMesgBlock;
    DEDARA_CALL_VRAM(0x80000752, os_vram::kMesgRecv);
    ctx->ra = lw(rdram, ctx->sp + 36);
    ctx->sp += 64;
}

namespace {
constexpr uint32_t kDmaPiece = 0x14000;  // 81920 bytes per retrace
constexpr int kSavedRegs[10] = {16, 17, 18, 19, 20, 21, 22, 23, 30, 31};  // s0-s7, fp, ra
}  // namespace

// a0 = cartridge offset, a1 = RAM destination, a2 = size: the same read as rom_dma_read,
// one piece of at most 81920 bytes per retrace message on the main client queue.
// Registers: s0 cartridge offset, s1 RAM address, s2 size, s3 bytes done, s4 piece.
void rom_dma_read_blocks(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800007B4, 0x800007B6, 0x800007BE, 0x800007C6, 0x800007CE, 0x800007D6);
    ctx->sp -= 120;
    for (int i = 0; i < 10; ++i) sw(rdram, ctx->sp + 0x28 + 4 * i, ctx->gpr[kSavedRegs[i]]);
    sw(rdram, ctx->sp + 92, 0);  // message slot
    ctx->s0 = ctx->a0;
    ctx->s1 = ctx->a1;
    ctx->s2 = ctx->a2;
    ctx->s3 = 0;
    ctx->a0 = ctx->s1;
    ctx->a1 = ctx->s2;
    DEDARA_CALL_VRAM(0x800007B6, os_vram::kNoop80002CA0);
    // Retrace messages already waiting are dropped: the first piece starts at the next one.
    do {
        ctx->a0 = s32(ram::kMainClientQueue);
        ctx->a1 = ctx->sp + 92;
        ctx->a2 = os_vram::kMesgNoBlock;
        DEDARA_CALL_VRAM(0x800007BE, os_vram::kMesgRecv);
    } while (static_cast<int32_t>(ctx->v0) == 0);
    if (u32(ctx->s2) != 0) {
        do {
            ctx->a0 = s32(ram::kMainClientQueue);
            ctx->a1 = ctx->sp + 92;
            ctx->a2 = os_vram::kMesgBlock;
            DEDARA_CALL_VRAM(0x800007C6, os_vram::kMesgRecv);
            if (lh(rdram, lw(rdram, ctx->sp + 92)) == ram::kRetraceMessageType) {
                ctx->s4 = u32(ctx->s2) - u32(ctx->s3);
                if (u32(ctx->s4) > kDmaPiece) ctx->s4 = kDmaPiece;
                ctx->a0 = ctx->sp + 100;
                ctx->a1 = 0;
                ctx->a2 = 0;
                ctx->a3 = ctx->s0;
                sw(rdram, ctx->sp + 16, ctx->s1);
                sw(rdram, ctx->sp + 20, ctx->s4);
                sw(rdram, ctx->sp + 24, ram::kDmaReplyQueue);
                DEDARA_CALL_VRAM(0x800007CE, os_vram::kPiStartDma);
                ctx->a0 = s32(ram::kDmaReplyQueue);
                ctx->a1 = ctx->sp + 96;
                ctx->a2 = os_vram::kMesgBlock;
                DEDARA_CALL_VRAM(0x800007D6, os_vram::kMesgRecv);
                ctx->s0 = s32(u32(ctx->s0) + u32(ctx->s4));
                ctx->s1 = s32(u32(ctx->s1) + u32(ctx->s4));
                ctx->s3 = s32(u32(ctx->s3) + u32(ctx->s4));
            }
        } while (u32(ctx->s3) < u32(ctx->s2));
    }
    for (int i = 0; i < 10; ++i) ctx->gpr[kSavedRegs[i]] = lw(rdram, ctx->sp + 0x28 + 4 * i);
    ctx->sp += 120;
}

DEDARA_REGISTER(kSectionBoot, 0x80000740, dedara::kSizeToNext, rom_dma_read);
DEDARA_REGISTER(kSectionBoot, 0x800007B4, dedara::kSizeToNext, rom_dma_read_blocks);
DEDARA_REGISTER(kSectionBoot, 0x80002B80, dedara::kSizeToNext, mem_clear);
DEDARA_REGISTER(kSectionBoot, 0x80003150, dedara::kSizeToNext, mem_copy);

}  // namespace bmk::translated
