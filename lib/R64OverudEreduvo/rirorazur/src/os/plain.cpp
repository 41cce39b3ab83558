// Replacements with no console effect, message-queue creation, 64-bit arithmetic and
// address conversion.
#include <cstdint>

#include "dedara/os_replacements.h"
#include "dedara/rdram.h"

namespace dedara {

namespace {
// Stands in for console library routines that need little or no work here: empty bodies, a queue
// initialiser, 64-bit arithmetic and an address conversion. The arithmetic takes its operands as
// 32-bit halves, high word first, in a0/a1 and a2/a3, and returns the result the same way in
// v0/v1. Joining cuts both halves to 32 bits first, so a sign-extended low word cannot spill into
// the high one.
uint64_t pair(int64_t high, int64_t low) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | static_cast<uint32_t>(low);
}
// Both halves are sign-extended as 32-bit register values: 0x180000000 gives v0 = 1 and v1 =
// 0xFFFFFFFF80000000.
void set_pair_result(DedaraContext* ctx, uint64_t value) {
    ctx->v0 = static_cast<int32_t>(static_cast<uint32_t>(value >> 32));
    ctx->v1 = static_cast<int32_t>(static_cast<uint32_t>(value));
}
}  // namespace

void os_init_dedara(uint8_t*, DedaraContext*) {}
void noop_80002C20_dedara(uint8_t*, DedaraContext*) {}
void noop_80002CA0_dedara(uint8_t*, DedaraContext*) {}
void pi_create_manager_dedara(uint8_t*, DedaraContext*) {}
void vi_create_manager_dedara(uint8_t*, DedaraContext*) {}
void sp_task_yield_dedara(uint8_t*, DedaraContext*) {}
void sp_task_load_dedara(uint8_t*, DedaraContext*) {}
void noop_80004610_dedara(uint8_t*, DedaraContext*) {}
void int_disable_dedara(uint8_t*, DedaraContext*) {}
void int_restore_dedara(uint8_t*, DedaraContext*) {}
void noop_80005BA0_dedara(uint8_t*, DedaraContext*) {}
void noop_800062C0_dedara(uint8_t*, DedaraContext*) {}
void noop_80036CA0_dedara(uint8_t*, DedaraContext*) {}
void sp_task_yielded_dedara(uint8_t*, DedaraContext* ctx) { ctx->v0 = 0; }
void zero_80003CF0_dedara(uint8_t*, DedaraContext* ctx) { ctx->v0 = 0; }

void mesg_queue_create_dedara(uint8_t* rdram, DedaraContext* ctx) {
    const int64_t q = ctx->a0;
    sw(rdram, q + 0x00, 0);              // threads waiting to receive
    sw(rdram, q + 0x04, 0);              // threads waiting to send
    sw(rdram, q + 0x08, 0);              // message count
    sw(rdram, q + 0x0C, 0);              // first message
    // The capacity comes from the third argument and the array address from the second. The array
    // itself is not touched.
    sw(rdram, q + 0x10, ctx->a2);        // capacity
    sw(rdram, q + 0x14, ctx->a1);        // message array
}

void ull_div_dedara(uint8_t*, DedaraContext* ctx) {
    const uint64_t n = pair(ctx->a0, ctx->a1);
    const uint64_t d = pair(ctx->a2, ctx->a3);
    // Dividing by zero is undefined in C++, so that case gets a fixed answer of all ones.
    set_pair_result(ctx, d == 0 ? ~uint64_t{0} : n / d);
}

void ll_div_dedara(uint8_t*, DedaraContext* ctx) {
    const auto n = static_cast<int64_t>(pair(ctx->a0, ctx->a1));
    const auto d = static_cast<int64_t>(pair(ctx->a2, ctx->a3));
    int64_t q;
    if (d == 0) {
        // A zero divisor answers -1, or 1 when the dividend is negative.
        q = n >= 0 ? -1 : 1;
    } else if (n == INT64_MIN && d == -1) {
        // The true quotient, 2^63, does not fit and the C++ division would be undefined, so the
        // wrapped value is given.
        q = INT64_MIN;
    } else {
        q = n / d;
    }
    set_pair_result(ctx, static_cast<uint64_t>(q));
}

void ll_mul_dedara(uint8_t*, DedaraContext* ctx) {
    // Unsigned multiplication wraps, and its low 64 bits are right for signed operands too.
    set_pair_result(ctx, pair(ctx->a0, ctx->a1) * pair(ctx->a2, ctx->a3));
}

void ull_rshift_dedara(uint8_t*, DedaraContext* ctx) {
    // The count is the low word of the second pair; the mask keeps the shift defined, so 64 shifts
    // by 0.
    set_pair_result(ctx, pair(ctx->a0, ctx->a1) >> (ctx->a3 & 63));
}

void ll_lshift_dedara(uint8_t*, DedaraContext* ctx) {
    set_pair_result(ctx, pair(ctx->a0, ctx->a1) << (ctx->a3 & 63));
}

void virtual_to_physical_dedara(uint8_t*, DedaraContext* ctx) {
    const auto a = static_cast<uint32_t>(ctx->a0);
    // 0x80001000 and 0xA0001000 both become 0x1000; addresses outside that range come back
    // unchanged.
    const uint32_t p = (a >= 0x80000000u && a <= 0xBFFFFFFFu) ? (a & 0x1FFFFFFFu) : a;
    ctx->v0 = static_cast<int64_t>(uint64_t{p});
}

int32_t pak_status_zero() { return 0; }

}  // namespace dedara
