// The two stack resets of the fight code. A translated call chain lives on the host
// stack, so where the game abandons a deep chain (a fighter's state restart, the early
// exit from a fight frame) the hooks jump back to a landing pad that an outer hook set.
// The frames in between are translated routines and hooks that own nothing that needs
// releasing, so they are left with longjmp.
#include <atomic>
#include <csetjmp>
#include <cstdio>

#include "dedara/kit.h"
#include "hooks_internal.h"
#include "translated/hooks/game_hooks.h"
#include "translated/hooks/hook_services.h"

namespace bmk::translated::hooks {

namespace {

constexpr uint32_t kLoggedResets = 3;
constexpr int64_t kEarlyExitByteOffset = 0x778A;

std::atomic<uint32_t> g_restart_messages{0};
std::atomic<uint32_t> g_early_exit_messages{0};

// The marker that makes a save state refuse a thread inside one of these hooks.
void push_native_frame() { dedara::call_push(dedara::kNativeFrameSite, 0); }

void push_pad(dedara::LandingPadStack& pads, std::jmp_buf* pad, const char* hook) {
    if (!pads.push(pad)) dedara::fatal_error(hook, __LINE__, "Too many nested landing pads");
}

int slot_of(int64_t fp) { return static_cast<int32_t>(static_cast<uint32_t>(fp) - kFightObject) >> 8; }

}  // namespace

void dispatch_fighter_state(uint8_t* rdram, DedaraContext* ctx) {
    dedara::GameThreadLocals& locals = dedara::game_thread_locals;
    dedara::ResumeRecord& record = locals.resume;
    dedara::Func* const handler = dedara::get_function(static_cast<uint32_t>(ctx->a2));

    const HookServices& services = hook_services();
    const double now = services.game_time_seconds();
    const bool traced = services.dispatch_trace_active(now);
    const int slot = slot_of(ctx->fp);
    if (traced) {
        std::fprintf(stderr, "[bmk] dispatch t=%.3f slot %d type %u -> %08X depth %zu gp %d\n", now, slot,
                     static_cast<unsigned>(dedara::lbu(rdram, ctx->fp)), static_cast<uint32_t>(ctx->a2),
                     static_cast<std::size_t>(locals.dispatch_pads.count), static_cast<int32_t>(ctx->gp));
    }

    const uint32_t depth = record.depth;
    push_native_frame();
    const uint32_t pad_index = locals.dispatch_pads.count;
    std::jmp_buf pad;
    push_pad(locals.dispatch_pads, &pad, "dispatch_fighter_state");
    if (setjmp(pad) == 0) {
        handler(rdram, ctx);
    } else {
        // Back from restart_fighter_state: the fighter starts its state again from the
        // registers of the restart point.
        locals.dispatch_pads.count = pad_index + 1;
        record.depth = depth + 1;
        dedara::get_function(kFighterStateRestart)(rdram, ctx);
    }
    locals.dispatch_pads.count = pad_index;
    record.depth = depth;

    if (traced) {
        std::fprintf(stderr, "[bmk] dispatch return slot %d (fp now %08X gp %d)\n", slot,
                     static_cast<uint32_t>(ctx->fp), static_cast<int32_t>(ctx->gp));
    }
}

void restart_fighter_state(uint8_t* rdram, DedaraContext* ctx) {
    dedara::GameThreadLocals& locals = dedara::game_thread_locals;
    if (locals.dispatch_pads.empty()) {
        dedara::get_function(kFighterStateRestart)(rdram, ctx);
        return;
    }
    if (g_restart_messages.fetch_add(1, std::memory_order_relaxed) < kLoggedResets) {
        std::fprintf(stderr, "[bmk] fighter state restart at t=%.2f (fp=%08X)\n", hook_services().game_time_seconds(),
                     static_cast<uint32_t>(ctx->fp));
    }
    std::longjmp(*locals.dispatch_pads.back(), 1);
}

int run_fight_frame(uint8_t* rdram, DedaraContext* ctx) {
    dedara::GameThreadLocals& locals = dedara::game_thread_locals;
    if (locals.fight_frame_flag == 1) {
        // The nested call from fight_frame itself: run the body.
        locals.fight_frame_flag = 0;
        return 0;
    }
    hook_services().apply_infinite_health(rdram);

    dedara::ResumeRecord& record = locals.resume;
    const uint32_t dispatch_pads = locals.dispatch_pads.count;
    const uint32_t depth = record.depth;
    push_native_frame();
    const uint32_t pad_index = locals.fight_frame_pads.count;
    std::jmp_buf pad;
    push_pad(locals.fight_frame_pads, &pad, "run_fight_frame");
    if (setjmp(pad) == 0) {
        locals.fight_frame_flag = 1;
        dedara::get_function(kFightFrame)(rdram, ctx);
    } else {
        // Back from exit_fight_frame: the dispatches abandoned with the frame are gone.
        locals.dispatch_pads.count = dispatch_pads;
    }
    locals.fight_frame_pads.count = pad_index;
    record.depth = depth;
    return 1;
}

void exit_fight_frame(uint8_t* rdram, DedaraContext* ctx) {
    dedara::GameThreadLocals& locals = dedara::game_thread_locals;
    if (locals.fight_frame_pads.empty()) return;
    if (g_early_exit_messages.fetch_add(1, std::memory_order_relaxed) < kLoggedResets) {
        std::fprintf(stderr, "[bmk] fight frame early exit at t=%.2f\n", hook_services().game_time_seconds());
    }
    ctx->v0 = dedara::lb(rdram, ctx->v0 - kEarlyExitByteOffset);
    std::longjmp(*locals.fight_frame_pads.back(), 1);
}

void reset_landing_pad_counters() {
    g_restart_messages.store(0);
    g_early_exit_messages.store(0);
}

}  // namespace bmk::translated::hooks
