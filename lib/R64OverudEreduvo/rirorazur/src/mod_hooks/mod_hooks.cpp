// Hook slots, their dispatch, and the return-value exports that hooks at a return read.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dedara/mods/hooks.h"
#include "dedara/mods/manager.h"
#include "dedara/sections.h"

namespace dedara::mods {

namespace {

struct Hook {
    uint64_t mod_index;
    Func* func;
};

struct HookSlot {
    std::vector<Hook> hooks;
    bool at_return = false;
};

std::vector<HookSlot> g_hook_slots;

// The spare register records of this thread: record 0 stays zero-filled, and every running
// run_hook keeps the registers it was entered with one level above its caller's. The
// records are kept when a dispatch ends, so once the stack has reached its deepest nesting
// dispatch allocates nothing.
struct SavedRegisterStack {
    std::vector<DedaraContext> records = std::vector<DedaraContext>(1, DedaraContext{});
    std::size_t depth = 0;  // the innermost running run_hook's record; 0 outside run_hook
};
thread_local SavedRegisterStack t_saved;

// The whole 544-byte record. Sixteen-byte moves in a straight line beat the string copy
// that a memcpy of this size becomes, and dispatch copies the record once per hook.
inline void copy_context(DedaraContext* dst, const DedaraContext* src) {
#if defined(__SSE2__)
    static_assert(sizeof(DedaraContext) % 16 == 0);
    auto* d = reinterpret_cast<__m128i*>(dst);
    const auto* s = reinterpret_cast<const __m128i*>(src);
#pragma GCC unroll 34
    for (std::size_t i = 0; i < sizeof(DedaraContext) / 16; ++i) _mm_storeu_si128(d + i, _mm_loadu_si128(s + i));
#else
    std::memcpy(dst, src, sizeof(DedaraContext));
#endif
}

const DedaraContext& saved_registers() { return t_saved.records[t_saved.depth]; }

int64_t sign_extend32(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

}  // namespace

void set_hook_slot_count(std::size_t count) { g_hook_slots.resize(count); }

std::size_t hook_slot_count() { return g_hook_slots.size(); }

void set_hook_slot_at_return(std::size_t slot, bool at_return) { g_hook_slots[slot].at_return = at_return; }

void add_hook_to_slot(std::size_t slot, uint64_t mod_index, Func* func) {
    g_hook_slots[slot].hooks.push_back({mod_index, func});
}

void sort_hook_slots(const ModManager& manager) {
    for (HookSlot& slot : g_hook_slots) {
        auto key = [&manager](const Hook& h) { return manager.get_mod_order_index(h.mod_index); };
        if (slot.at_return) {
            std::sort(slot.hooks.begin(), slot.hooks.end(), [&](const Hook& a, const Hook& b) { return key(a) > key(b); });
        } else {
            std::sort(slot.hooks.begin(), slot.hooks.end(), [&](const Hook& a, const Hook& b) { return key(a) < key(b); });
        }
    }
}

void reset_hook_slots() { g_hook_slots.clear(); }

void run_hook(uint8_t* rdram, DedaraContext* ctx, std::size_t slot) {
    if (slot >= g_hook_slots.size()) {
        std::printf("Hook slot %zu triggered, but only %zu hook slots have been registered!\n", slot,
                    g_hook_slots.size());
        std::fflush(stdout);
        show_error_message("Encountered an error with loaded mods: hook slot out of bounds");
        fatal_exit("lib/R64OverudEreduvo/rirorazur/src/mod_hooks", 34, "run_hook", 1);
    }

    SavedRegisterStack& stack = t_saved;
    const std::size_t level = stack.depth + 1;
    if (stack.records.size() <= level) stack.records.resize(level + 1);
    copy_context(&stack.records[level], ctx);
    stack.depth = level;

    for (const Hook& hook : g_hook_slots[slot].hooks) {
        hook.func(rdram, ctx);
        // A nested run_hook may have grown the stack: the record is looked up again.
        copy_context(ctx, &stack.records[level]);
    }

    stack.depth = level - 1;
}

void dedarahook_get_return_s32(uint8_t*, DedaraContext* ctx) { ctx->r2 = sign_extend32(saved_registers().r2); }
void dedarahook_get_return_u32(uint8_t*, DedaraContext* ctx) { ctx->r2 = sign_extend32(saved_registers().r2); }
void dedarahook_get_return_ptr(uint8_t*, DedaraContext* ctx) { ctx->r2 = sign_extend32(saved_registers().r2); }
void dedarahook_get_return_s16(uint8_t*, DedaraContext* ctx) {
    ctx->r2 = static_cast<int16_t>(static_cast<uint16_t>(saved_registers().r2));
}
void dedarahook_get_return_u16(uint8_t*, DedaraContext* ctx) { ctx->r2 = static_cast<uint16_t>(saved_registers().r2); }
void dedarahook_get_return_s8(uint8_t*, DedaraContext* ctx) {
    ctx->r2 = static_cast<int8_t>(static_cast<uint8_t>(saved_registers().r2));
}
void dedarahook_get_return_u8(uint8_t*, DedaraContext* ctx) { ctx->r2 = static_cast<uint8_t>(saved_registers().r2); }
void dedarahook_get_return_s64(uint8_t*, DedaraContext* ctx) {
    const DedaraContext& saved = saved_registers();
    ctx->r2 = sign_extend32(saved.r2);
    ctx->r3 = sign_extend32(saved.r3);
}
void dedarahook_get_return_u64(uint8_t*, DedaraContext* ctx) {
    const DedaraContext& saved = saved_registers();
    ctx->r2 = sign_extend32(saved.r2);
    ctx->r3 = sign_extend32(saved.r3);
}
void dedarahook_get_return_float(uint8_t*, DedaraContext* ctx) { ctx->fpr[0].u32 = saved_registers().fpr[0].u32; }
void dedarahook_get_return_double(uint8_t*, DedaraContext* ctx) {
    const DedaraContext& saved = saved_registers();
    ctx->fpr[0].u32 = saved.fpr[0].u32;
    ctx->fpr[1].u32 = saved.fpr[1].u32;
}

void register_hook_return_exports() {
    register_base_export("dedarahook_get_return_s32", &dedarahook_get_return_s32);
    register_base_export("dedarahook_get_return_u32", &dedarahook_get_return_u32);
    register_base_export("dedarahook_get_return_ptr", &dedarahook_get_return_ptr);
    register_base_export("dedarahook_get_return_s16", &dedarahook_get_return_s16);
    register_base_export("dedarahook_get_return_u16", &dedarahook_get_return_u16);
    register_base_export("dedarahook_get_return_s8", &dedarahook_get_return_s8);
    register_base_export("dedarahook_get_return_u8", &dedarahook_get_return_u8);
    register_base_export("dedarahook_get_return_s64", &dedarahook_get_return_s64);
    register_base_export("dedarahook_get_return_u64", &dedarahook_get_return_u64);
    register_base_export("dedarahook_get_return_float", &dedarahook_get_return_float);
    register_base_export("dedarahook_get_return_double", &dedarahook_get_return_double);
}

}  // namespace dedara::mods
