// Thread, message-queue, event, timer and time replacements: the game's arguments mapped
// onto the OS layer.
#include "dedara/os_layer_replacements.h"
#include "dedara/rdram.h"
#include "n64os/messages.h"
#include "n64os/threads.h"
#include "n64os/timers.h"

namespace dedara {

namespace {
// Unpacks each call's arguments from a0-a3 and, past the fourth, from the game's stack, then makes
// one n64os call. Addresses and flags are cut to 32 bits with u32, while priorities keep their
// sign through int32_t. Where the game expects a result it goes to v0, and for the 64-bit time to
// v0 and v1.
uint32_t u32(int64_t reg) { return static_cast<uint32_t>(reg); }
int64_t sign_extend(uint32_t value) { return static_cast<int32_t>(value); }
// A 64-bit stack argument has its high word at the lower address: words 1 and 2 give
// 0x0000000100000002.
uint64_t stack_pair(uint8_t* rdram, DedaraContext* ctx, int offset) {
    return (uint64_t{lwu(rdram, ctx->sp + offset)} << 32) | lwu(rdram, ctx->sp + offset + 4);
}
}  // namespace

void thread_create_dedara(uint8_t* rdram, DedaraContext* ctx) {
    n64os::thread_create(rdram, u32(ctx->a0), static_cast<int32_t>(ctx->a1), u32(ctx->a2), u32(ctx->a3),
                         lwu(rdram, ctx->sp + 0x10), lw(rdram, ctx->sp + 0x14));
}

void thread_start_dedara(uint8_t* rdram, DedaraContext* ctx) { n64os::thread_start(rdram, u32(ctx->a0)); }

void thread_set_pri_dedara(uint8_t* rdram, DedaraContext* ctx) {
    n64os::thread_set_priority(rdram, u32(ctx->a0), static_cast<int32_t>(ctx->a1));
}

void thread_get_pri_dedara(uint8_t* rdram, DedaraContext* ctx) {
    ctx->v0 = n64os::thread_get_priority(rdram, u32(ctx->a0));
}

void thread_destroy_dedara(uint8_t* rdram, DedaraContext* ctx) { n64os::thread_destroy(rdram, u32(ctx->a0)); }

void mesg_recv_dedara(uint8_t* rdram, DedaraContext* ctx) {
    ctx->v0 = n64os::mesg_recv(rdram, u32(ctx->a0), u32(ctx->a1), u32(ctx->a2));
}

void mesg_send_dedara(uint8_t* rdram, DedaraContext* ctx) {
    ctx->v0 = n64os::mesg_send(rdram, u32(ctx->a0), u32(ctx->a1), u32(ctx->a2));
}

void mesg_jam_dedara(uint8_t* rdram, DedaraContext* ctx) {
    ctx->v0 = n64os::mesg_jam(rdram, u32(ctx->a0), u32(ctx->a1), u32(ctx->a2));
}

void set_event_mesg_dedara(uint8_t* rdram, DedaraContext* ctx) {
    n64os::set_event_mesg(rdram, u32(ctx->a0), u32(ctx->a1), u32(ctx->a2));
}

void set_timer_dedara(uint8_t* rdram, DedaraContext* ctx) {
    // The 64-bit countdown needs an even register pair, so it sits in a2 (high) and a3 (low) and
    // a1 is skipped. The interval then fills sp + 0x10 to 0x17, which puts the last two arguments
    // at 0x18 and 0x1C.
    const uint64_t countdown = (uint64_t{u32(ctx->a2)} << 32) | u32(ctx->a3);
    const uint64_t interval = stack_pair(rdram, ctx, 0x10);
    ctx->v0 = n64os::set_timer(rdram, u32(ctx->a0), countdown, interval, lwu(rdram, ctx->sp + 0x18),
                               lwu(rdram, ctx->sp + 0x1C));
}

void get_time_dedara(uint8_t*, DedaraContext* ctx) {
    const uint64_t t = n64os::get_cpu_time();
    // Each half is sign-extended by itself, as a 32-bit register result is.
    ctx->v0 = sign_extend(static_cast<uint32_t>(t >> 32));
    ctx->v1 = sign_extend(static_cast<uint32_t>(t));
}

void get_count_dedara(uint8_t*, DedaraContext* ctx) {
    ctx->v0 = static_cast<int64_t>(uint64_t{static_cast<uint32_t>(n64os::get_cpu_count())});
}

}  // namespace dedara
