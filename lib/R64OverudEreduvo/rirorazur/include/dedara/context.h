#pragma once
// The register record of one N64 thread and the contract every translated function,
// OS replacement, host hook and mod export shares with the runtime.
#include <cstddef>
#include <cstdint>
#include <source_location>

// One 8-byte floating-point register slot. A double uses the whole slot, a single float
// the low 32 bits.
union FprSlot {
    double d;
    float f;
    uint32_t u32;
    uint64_t u64;
    int64_t s64;
};
static_assert(sizeof(FprSlot) == 8);

// Layout is shared by position with separately built code (native mods, the live
// recompiler): every offset below is binding.
struct DedaraContext {
    union {
        int64_t gpr[32];
        struct {
            int64_t r0, r1, r2, r3, r4, r5, r6, r7, r8, r9, r10, r11, r12, r13, r14, r15,
                r16, r17, r18, r19, r20, r21, r22, r23, r24, r25, r26, r27, r28, r29, r30, r31;
        };
        struct {
            int64_t zero, at, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7,
                s0, s1, s2, s3, s4, s5, s6, s7, t8, t9, k0, k1, gp, sp, fp, ra;
        };
    };
    FprSlot fpr[32];
    int64_t hi;
    int64_t lo;
    uint32_t* odd_float_base;
    uint32_t status;
    uint8_t fr_mode;
    // Emulated FCSR bits 0-23 (rounding mode, flags, enables, cause, condition) of
    // this thread, kept in the record's tail so it travels with the thread.
    uint8_t fcsr[3];
};

static_assert(sizeof(DedaraContext) == 544);
static_assert(offsetof(DedaraContext, gpr) == 0);
static_assert(offsetof(DedaraContext, r31) == 248);
static_assert(offsetof(DedaraContext, sp) == 232);
static_assert(offsetof(DedaraContext, fpr) == 256);
static_assert(offsetof(DedaraContext, fpr) + 31 * 8 == 504);
static_assert(offsetof(DedaraContext, hi) == 512);
static_assert(offsetof(DedaraContext, lo) == 520);
static_assert(offsetof(DedaraContext, odd_float_base) == 528);
static_assert(offsetof(DedaraContext, status) == 536);
static_assert(offsetof(DedaraContext, fr_mode) == 540);
static_assert(offsetof(DedaraContext, fcsr) == 541);

namespace dedara {

// Signature of every translated function, replacement, hook and mod export.
using Func = void(uint8_t* rdram, DedaraContext* ctx);

// Clears a record and points odd single floats at the high half of f0 (FR = 0).
void init_context(DedaraContext* ctx);

// Coprocessor-0 Status as translated code sees it.
void cop0_status_write(DedaraContext* ctx, uint32_t value);
int64_t cop0_status_read(const DedaraContext* ctx);

// Fatal paths reached from translated code. Both end the process with status 1.
[[noreturn]] void switch_error(const char* func, uint32_t vram, uint32_t jump_table);
[[noreturn]] void do_break(uint32_t vram);

// The runtime's error report: "%s\n" on stderr, then the shell's error callback if set.
void show_error_message(const char* text);
using ErrorCallback = void (*)(const char* text);
void set_error_callback(ErrorCallback cb);

// Ends the process at once (no destructors, no exit handlers) with `status`.
[[noreturn]] void fatal_exit(const char* file, int line, const char* func, int status);

// show_error_message(reason) followed by fatal_exit(..., 1), naming the caller's source
// file (as "src/audio/audio_output.cpp") and the given line.
[[noreturn]] void fatal_error(const char* func, int line, const char* text,
                              const std::source_location& where = std::source_location::current());

// Body run on the host thread of every newly started N64 thread: builds a fresh record
// with sp and a0 set, calls the game's thread-start hook, then the entry function.
void run_thread_entry(uint8_t* rdram, uint32_t entry_vram, uint32_t stack_pointer, uint32_t argument);

}  // namespace dedara
