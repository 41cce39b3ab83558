// The boot segment's remaining small routines: string helpers, the 64-bit remainder,
// an unused pair decompressor, task address conversion, an overlap-safe move, the
// device-manager thread body, byte-wise word access and an interrupt-guarded counter.
#include <cstdio>

#include "boot_util.h"
#include "dedara/kit.h"
#include "translated/boot/ram.h"
#include "translated/boot/routines.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace boot_util;
using namespace dedara;
namespace ram = boot_ram;

namespace {
// Strings are walked at most this far: game text never comes close.
constexpr uint32_t kMaxStringWalk = kConsoleRamSize;

[[noreturn]] void unterminated(const char* routine, uint32_t address) {
    char text[128];
    std::snprintf(text, sizeof text, "%s: no terminator within %u bytes of %08X", routine, kMaxStringWalk, address);
    fatal_error(routine, __LINE__, text);
}
}  // namespace

// a0 = 0-terminated string: v0 = bytes before the terminator. No stack frame.
void string_length(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8000317C);
    const uint32_t start = u32(ctx->a0);
    for (uint32_t i = 0; i < kMaxStringWalk; ++i) {
        if (lbu(rdram, s32(start + i)) == 0) {
            ctx->v0 = s32(i);
            return;
        }
    }
    unterminated("string_length", start);
}

// a0 = string, a1 = character: v0 = address of the first byte equal to the character
// (the terminator for 0), or 0 when the terminator comes first.
void string_find_char(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800031A4);
    const uint32_t start = u32(ctx->a0);
    const uint8_t wanted = static_cast<uint8_t>(ctx->a1);
    for (uint32_t i = 0; i < kMaxStringWalk; ++i) {
        const uint8_t b = lbu(rdram, s32(start + i));
        if (b == wanted) {
            ctx->v0 = s32(start + i);
            return;
        }
        if (b == 0) {
            ctx->v0 = 0;
            return;
        }
    }
    unterminated("string_find_char", start);
}

namespace {
// a0:a1 mod a2:a3 through the caller's four argument words; v0:v1 = the remainder.
void u64_remainder(uint8_t* rdram, DedaraContext* ctx) {
    sw(rdram, ctx->sp + 0, ctx->a0);
    sw(rdram, ctx->sp + 4, ctx->a1);
    sw(rdram, ctx->sp + 8, ctx->a2);
    sw(rdram, ctx->sp + 12, ctx->a3);
    // A zero divisor yields the dividend, as the console's divide leaves it.
    mips_ddivu(ctx, ld(rdram, ctx->sp + 0), ld(rdram, ctx->sp + 8));
    const uint64_t r = static_cast<uint64_t>(ctx->hi);
    ctx->v0 = s32(static_cast<uint32_t>(r >> 32));
    ctx->v1 = s32(static_cast<uint32_t>(r));
}
}  // namespace

void u64_rem(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8000477C);
    u64_remainder(rdram, ctx);
}

void u64_rem_twin(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80004820);
    u64_remainder(rdram, ctx);
}

// a0 = packed source, a1 = destination, a2 = packed length: decodes 2-byte tokens (a
// literal, or a back-reference of 1-8 bytes at distance 1-8192); v0 = bytes written.
void lz_pair_decompress(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800005EC);
    ctx->sp -= 8;
    sw(rdram, ctx->sp + 4, ctx->s0);
    const uint32_t src = u32(ctx->a0);
    const uint32_t dst = u32(ctx->a1);
    const int32_t length = static_cast<int32_t>(ctx->a2);
    uint32_t out = 0;
    int32_t consumed = 0;
    while (consumed < length) {
        const uint32_t b0 = lbu(rdram, s32(src + static_cast<uint32_t>(consumed)));
        const uint32_t b1 = lbu(rdram, s32(src + static_cast<uint32_t>(consumed) + 1));
        if (b0 == 0) {
            sb(rdram, s32(dst + out), b1);
            out += 1;
        } else {
            const uint32_t count = (b0 & 7) + 1;
            const uint32_t distance = (b1 << 5) + (b0 >> 3) + 1;
            for (uint32_t i = 0; i < count; ++i) {
                sb(rdram, s32(dst + out), lbu(rdram, s32(dst + out - distance)));
                out += 1;
            }
        }
        consumed += 2;
    }
    ctx->v0 = s32(out);
    ctx->v1 = consumed;
    ctx->s0 = lw(rdram, ctx->sp + 4);
    ctx->sp += 8;
}

// a0 = 64-byte RSP task: v0 = the static copy at 0x8000F600, whose non-zero address
// words are turned into physical addresses. Frame of 32 bytes: s0 (the word offset
// index) at sp+20, ra at sp+28.
void sp_task_to_physical(uint8_t* rdram, DedaraContext* ctx) {
    static constexpr uint32_t kAddressFields[7] = {0x10, 0x18, 0x20, 0x28, 0x2C, 0x30, 0x38};
    DEDARA_PROLOGUE(0x80003650, 0x80003652, 0x8000365A);
    ctx->sp -= 32;
    sw(rdram, ctx->sp + 20, ctx->s0);
    sw(rdram, ctx->sp + 28, ctx->ra);
    ctx->a1 = s32(ram::kStaticTaskCopy);
    ctx->a2 = 64;
    DEDARA_CALL(0x80003652, boot_vram::kMemMove, mem_move);
    for (ctx->s0 = 0; ctx->s0 < 7; ctx->s0 += 1) {
        ctx->a0 = lw(rdram, s32(ram::kStaticTaskCopy + kAddressFields[ctx->s0]));
        if (ctx->a0 == 0) continue;
        DEDARA_CALL_VRAM(0x8000365A, os_vram::kVirtualToPhysical);
        sw(rdram, s32(ram::kStaticTaskCopy + kAddressFields[ctx->s0]), ctx->v0);
    }
    ctx->v0 = s32(ram::kStaticTaskCopy);
    ctx->s0 = lw(rdram, ctx->sp + 20);
    ctx->ra = lw(rdram, ctx->sp + 28);
    ctx->sp += 32;
}

// a0 = source, a1 = destination, a2 = length: v0 = destination; the ranges may overlap.
void mem_move(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80005810);
    const uint32_t src = u32(ctx->a0);
    const uint32_t dst = u32(ctx->a1);
    const uint32_t n = u32(ctx->a2);
    ctx->v0 = ctx->a1;
    if (n == 0 || src == dst) return;
    if (src > dst || dst >= src + n) {
        copy_forward(rdram, dst, src, n);
        return;
    }
    for (uint32_t i = n; i != 0; --i) sb(rdram, s32(dst + i - 1), lbu(rdram, s32(src + i - 1)));
}

namespace {
constexpr uint32_t kIoTypeReply = 10;
constexpr uint32_t kIoTypeRead = 11;
constexpr uint32_t kIoTypeWrite = 12;
constexpr int kManagerSaved[4] = {16, 17, 18, 31};  // s0-s2, ra
}  // namespace

// The body of a device-manager thread (a0 = manager record): serves I/O requests from its
// command queue forever. Frame of 48 bytes: s0 the record, s1 the request, s2 the result;
// message slots at sp+24 and sp+28; saved registers from sp+32.
void pi_manager_thread_main(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80004C50, 0x80004C52, 0x80004C5A, 0x80004C62, 0x80004C6A, 0x80004C72, 0x80004C7A,
                    0x80004C82);
    ctx->sp -= 48;
    for (int i = 0; i < 4; ++i) sw(rdram, ctx->sp + 32 + 4 * i, ctx->gpr[kManagerSaved[i]]);
    ctx->s0 = ctx->a0;
    for (;;) {
        ctx->a0 = lw(rdram, ctx->s0 + 0x08);
        ctx->a1 = ctx->sp + 24;
        ctx->a2 = os_vram::kMesgBlock;
        DEDARA_CALL_VRAM(0x80004C52, os_vram::kMesgRecv);
        ctx->s1 = lw(rdram, ctx->sp + 24);
        ctx->s2 = -1;
        if (lhu(rdram, ctx->s1) == kIoTypeReply) {
            ctx->a0 = lw(rdram, ctx->s1 + 0x04);
            ctx->a1 = ctx->s1;
            ctx->a2 = os_vram::kMesgNoBlock;
            DEDARA_CALL_VRAM(0x80004C5A, os_vram::kMesgSend);
        } else if (lhu(rdram, ctx->s1) == kIoTypeRead || lhu(rdram, ctx->s1) == kIoTypeWrite) {
            ctx->a0 = lw(rdram, ctx->s0 + 0x10);
            ctx->a1 = ctx->sp + 28;
            ctx->a2 = os_vram::kMesgBlock;
            DEDARA_CALL_VRAM(0x80004C62, os_vram::kMesgRecv);
            ctx->a0 = lhu(rdram, ctx->s1) == kIoTypeWrite ? 1 : 0;
            ctx->a1 = lw(rdram, ctx->s1 + 0x0C);
            ctx->a2 = lw(rdram, ctx->s1 + 0x08);
            ctx->a3 = lw(rdram, ctx->s1 + 0x10);
            ctx->t9 = lw(rdram, ctx->s0 + 0x14);
            DEDARA_CALL_INDIRECT(0x80004C6A, ctx->t9);
            ctx->s2 = static_cast<int32_t>(ctx->v0);
        }
        if (ctx->s2 == 0) {
            ctx->a0 = lw(rdram, ctx->s0 + 0x0C);
            ctx->a1 = ctx->sp + 28;
            ctx->a2 = os_vram::kMesgBlock;
            DEDARA_CALL_VRAM(0x80004C72, os_vram::kMesgRecv);
            ctx->a0 = lw(rdram, ctx->s1 + 0x04);
            ctx->a1 = ctx->s1;
            ctx->a2 = os_vram::kMesgNoBlock;
            DEDARA_CALL_VRAM(0x80004C7A, os_vram::kMesgSend);
            ctx->a0 = lw(rdram, ctx->s0 + 0x10);
            ctx->a1 = 0;
            ctx->a2 = os_vram::kMesgNoBlock;
            DEDARA_CALL_VRAM(0x80004C82, os_vram::kMesgSend);
        }
    }
}

// v0 = the word at 0x80007040.
void func_80005480(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80005480);
    ctx->v0 = lw(rdram, s32(ram::kWord80007040));
}

// a0 = value, a1 = address: the four bytes, most significant first (any alignment).
void store_u32_bytes(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80005D10);
    const uint32_t value = u32(ctx->a0);
    const uint32_t addr = u32(ctx->a1);
    for (uint32_t i = 0; i < 4; ++i) sb(rdram, s32(addr + i), value >> (24 - 8 * i));
}

// a0 = address: v0 = the four bytes there, most significant first (any alignment).
void load_u32_bytes(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80005D40);
    const uint32_t addr = u32(ctx->a0);
    uint32_t value = 0;
    for (uint32_t i = 0; i < 4; ++i) value = (value << 8) | lbu(rdram, s32(addr + i));
    ctx->v0 = s32(value);
}

// a0 = u32 counter: v0 = 1 after decrementing a non-zero counter, else 0, with
// interrupts disabled around the test. Frame of 32 bytes: the interrupt state at sp+20,
// the result at sp+24, ra at sp+28.
void counter_try_take(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80006500, 0x80006502, 0x8000650A);
    ctx->sp -= 32;
    sw(rdram, ctx->sp + 28, ctx->ra);
    sw(rdram, ctx->sp + 32, ctx->a0);
    DEDARA_CALL_VRAM(0x80006502, os_vram::kIntDisable);
    sw(rdram, ctx->sp + 20, ctx->v0);
    ctx->t0 = lw(rdram, ctx->sp + 32);
    if (lw(rdram, ctx->t0) != 0) {
        sw(rdram, ctx->t0, lwu(rdram, ctx->t0) - 1);
        sw(rdram, ctx->sp + 24, 1);
    } else {
        sw(rdram, ctx->sp + 24, 0);
    }
    ctx->a0 = lw(rdram, ctx->sp + 20);
    DEDARA_CALL_VRAM(0x8000650A, os_vram::kIntRestore);
    ctx->v0 = lw(rdram, ctx->sp + 24);
    ctx->ra = lw(rdram, ctx->sp + 28);
    ctx->sp += 32;
}

DEDARA_REGISTER(kSectionBoot, 0x800005EC, dedara::kSizeToNext, lz_pair_decompress);
DEDARA_REGISTER(kSectionBoot, 0x8000317C, dedara::kSizeToNext, string_length);
DEDARA_REGISTER(kSectionBoot, 0x800031A4, dedara::kSizeToNext, string_find_char);
DEDARA_REGISTER(kSectionBoot, 0x80003650, dedara::kSizeToNext, sp_task_to_physical);
DEDARA_REGISTER(kSectionBoot, 0x8000477C, dedara::kSizeToNext, u64_rem);
DEDARA_REGISTER(kSectionBoot, 0x80004820, dedara::kSizeToNext, u64_rem_twin);
DEDARA_REGISTER(kSectionBoot, 0x80004C50, dedara::kSizeToNext, pi_manager_thread_main);
DEDARA_REGISTER(kSectionBoot, 0x80005480, dedara::kSizeToNext, func_80005480);
DEDARA_REGISTER(kSectionBoot, 0x80005810, dedara::kSizeToNext, mem_move);
DEDARA_REGISTER(kSectionBoot, 0x80005D10, dedara::kSizeToNext, store_u32_bytes);
DEDARA_REGISTER(kSectionBoot, 0x80005D40, dedara::kSizeToNext, load_u32_bytes);
DEDARA_REGISTER(kSectionBoot, 0x80006500, dedara::kSizeToNext, counter_try_take);

}  // namespace bmk::translated
