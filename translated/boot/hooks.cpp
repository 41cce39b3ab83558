// The host hooks of the boot routines and their defaults.
#include "translated/boot/hooks.h"

#include <atomic>

#include "dedara/kit.h"

namespace bmk::translated::boot_hooks {

namespace {
// Runs at the top of `inflate`, before any register changes, so a0 is still the stream address
// with its two header bytes and a1 the destination.
void default_on_inflate_start(uint8_t*, DedaraContext* ctx) {
    dedara::game_thread_locals.inflate_args[0] = static_cast<uint64_t>(ctx->a0);
    dedara::game_thread_locals.inflate_args[1] = static_cast<uint64_t>(ctx->a1);
}
void default_on_inflate_done(uint8_t*, DedaraContext*) {}
// Sets v0 so that the caller finds a defined result with no hook installed.
void default_submit_rdp_buffer(uint8_t*, DedaraContext* ctx) { ctx->v0 = 0; }
[[noreturn]] void default_idle_loop(uint8_t*) {
    dedara::fatal_error("idle_thread_main", __LINE__, "The idle thread has no idle loop to run");
}

// These start at the defaults and the setters turn null into a default, so the callers below need
// no null check.
std::atomic<dedara::Func*> g_on_inflate_start{&default_on_inflate_start};
std::atomic<dedara::Func*> g_on_inflate_done{&default_on_inflate_done};
std::atomic<dedara::Func*> g_submit_rdp_buffer{&default_submit_rdp_buffer};
std::atomic<IdleLoopFn> g_idle_loop{&default_idle_loop};
}  // namespace

// The two stores are separate: an inflate running meanwhile can start with the old pair and finish
// with the new.
void set_inflate_hooks(dedara::Func* on_start, dedara::Func* on_done) {
    g_on_inflate_start.store(on_start ? on_start : &default_on_inflate_start);
    g_on_inflate_done.store(on_done ? on_done : &default_on_inflate_done);
}

void set_rdp_buffer_hook(dedara::Func* submit) {
    g_submit_rdp_buffer.store(submit ? submit : &default_submit_rdp_buffer);
}

void set_idle_loop(IdleLoopFn idle_loop) { g_idle_loop.store(idle_loop ? idle_loop : &default_idle_loop); }

void reset() {
    set_inflate_hooks(nullptr, nullptr);
    set_rdp_buffer_hook(nullptr);
    set_idle_loop(nullptr);
}

void on_inflate_start(uint8_t* rdram, DedaraContext* ctx) { g_on_inflate_start.load(std::memory_order_relaxed)(rdram, ctx); }
// `inflate` calls this for refused streams too, and loads v0 afterwards, so a v0 set by the hook
// is lost.
void on_inflate_done(uint8_t* rdram, DedaraContext* ctx) { g_on_inflate_done.load(std::memory_order_relaxed)(rdram, ctx); }
void submit_rdp_buffer(uint8_t* rdram, DedaraContext* ctx) { g_submit_rdp_buffer.load(std::memory_order_relaxed)(rdram, ctx); }

void idle_loop(uint8_t* rdram) {
    // Unlike the relaxed loads above, this one also makes visible what the installing thread wrote
    // before its store.
    g_idle_loop.load()(rdram);
    // An idle loop never returns; one that does is a fault of the runtime.
    dedara::fatal_error("idle_thread_main", __LINE__, "The idle loop returned");
}

}  // namespace bmk::translated::boot_hooks
