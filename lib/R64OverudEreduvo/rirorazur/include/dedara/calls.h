#pragma once
// Call kit for translated routines: the resume prologue and the call macros that keep
// the per-thread call-site stack.
//
//   void func_80001000(uint8_t* rdram, DedaraContext* ctx) {
//       DEDARA_PROLOGUE(0x80001000, 0x80001010, 0x80001040);
//       ...
//       DEDARA_CALL(0x80001010, 0x80002000, func_80002000);       // direct call
//       ...
//       DEDARA_CALL_INDIRECT(0x80001040, ctx->t9);                 // jalr t9
//       DEDARA_CALL_VRAM(0x80001050, 0x80003000);                  // neighbour by address
//   }
//
// The prologue lists the routine's own call sites; a site id S resumes just before call
// S and S + 1 just after it. Call-site ids must be integer literals (they name labels).
// While resuming, control jumps straight to a call, so a routine keeps no initialised
// host locals alive across its calls.
//
// The compiler checks the list both ways: a listed site that no call uses names a
// missing label, and a call whose site the prologue does not list fails a static
// assertion. (A function without a prologue, such as a test's scripted thread body, is
// not checked.)
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "dedara/context.h"
#include "dedara/resume.h"
#include "dedara/sections.h"

namespace dedara {

// Test seam: a fake may stand in for any callee by its N64 address. One flag test when
// no fake is set.
extern std::atomic<bool> call_overrides_active;
Func* find_call_override(uint32_t vram);
void set_call_override(uint32_t vram, Func* func);
void clear_call_overrides();

// The call sites a prologue lists, for the compile-time check of every call.
struct UnlistedCallSites {};
template <std::size_t N>
constexpr bool call_site_listed(const uint32_t (&sites)[N], uint32_t site) {
    for (std::size_t i = 1; i < N; ++i) {  // entry 0 is a placeholder
        if (sites[i] == site) return true;
    }
    return false;
}
constexpr bool call_site_listed(UnlistedCallSites, uint32_t) { return true; }

inline void call_direct(uint8_t* rdram, DedaraContext* ctx, uint32_t site, uint32_t vram, Func* func) {
    call_push(site, 0);
    if (call_overrides_active.load(std::memory_order_relaxed)) [[unlikely]] {
        if (Func* fake = find_call_override(vram)) func = fake;
    }
    func(rdram, ctx);
    call_pop();
}

inline void call_indirect_target(uint8_t* rdram, DedaraContext* ctx, uint32_t site, uint32_t target) {
    call_push(site, target);
    Func* func = nullptr;
    if (call_overrides_active.load(std::memory_order_relaxed)) [[unlikely]] func = find_call_override(target);
    if (!func) func = get_function(target);
    func(rdram, ctx);
    call_pop();
}

// A direct call to a routine named only by its N64 address (a neighbour that lives in
// another area, an OS replacement): recorded as a direct call, reached through the
// function table.
inline void call_direct_vram(uint8_t* rdram, DedaraContext* ctx, uint32_t site, uint32_t vram) {
    call_push(site, 0);
    Func* func = nullptr;
    if (call_overrides_active.load(std::memory_order_relaxed)) [[unlikely]] func = find_call_override(vram);
    if (!func) func = get_function(vram);
    func(rdram, ctx);
    call_pop();
}

}  // namespace dedara

// Found by calls in functions without a prologue; a prologue's own list hides it.
inline constexpr ::dedara::UnlistedCallSites dedara_call_sites_{};

#define DEDARA_CHECK_LISTED(site)                                                          \
    static_assert(::dedara::call_site_listed(dedara_call_sites_, site),                   \
                  "call site " #site " is not listed in the routine's DEDARA_PROLOGUE");

// The target of an indirect call: the register value, or the saved target while a
// resumed frame repeats its call.
#define DEDARA_INDIRECT_TARGET(reg)                                                        \
    ((::dedara::resume_in_progress.load(std::memory_order_relaxed) != 0 &&                 \
      ::dedara::game_thread_locals.resume.armed != 0)                                       \
         ? static_cast<uint32_t>(take_resume_value())                                       \
         : static_cast<uint32_t>(reg))

#define DEDARA_CALL(site, callee_vram, callee)                                             \
    DEDARA_CHECK_LISTED(site)                                                              \
    dedara_call_##site : __attribute__((unused));                                          \
    ::dedara::call_direct(rdram, ctx, site, callee_vram, callee);                          \
    dedara_after_##site : __attribute__((unused));

#define DEDARA_CALL_VRAM(site, callee_vram)                                                \
    DEDARA_CHECK_LISTED(site)                                                              \
    dedara_call_##site : __attribute__((unused));                                          \
    ::dedara::call_direct_vram(rdram, ctx, site, callee_vram);                             \
    dedara_after_##site : __attribute__((unused));

#define DEDARA_CALL_INDIRECT(site, reg)                                                    \
    DEDARA_CHECK_LISTED(site)                                                              \
    dedara_call_##site : __attribute__((unused));                                          \
    ::dedara::call_indirect_target(rdram, ctx, site, DEDARA_INDIRECT_TARGET(reg));         \
    dedara_after_##site : __attribute__((unused));

// --- resume prologue -------------------------------------------------------------------
#define DEDARA_PP_PARENS ()
#define DEDARA_PP_EXPAND(...) DEDARA_PP_EXPAND4(DEDARA_PP_EXPAND4(DEDARA_PP_EXPAND4(DEDARA_PP_EXPAND4(__VA_ARGS__))))
#define DEDARA_PP_EXPAND4(...) DEDARA_PP_EXPAND3(DEDARA_PP_EXPAND3(DEDARA_PP_EXPAND3(DEDARA_PP_EXPAND3(__VA_ARGS__))))
#define DEDARA_PP_EXPAND3(...) DEDARA_PP_EXPAND2(DEDARA_PP_EXPAND2(DEDARA_PP_EXPAND2(DEDARA_PP_EXPAND2(__VA_ARGS__))))
#define DEDARA_PP_EXPAND2(...) DEDARA_PP_EXPAND1(DEDARA_PP_EXPAND1(DEDARA_PP_EXPAND1(DEDARA_PP_EXPAND1(__VA_ARGS__))))
#define DEDARA_PP_EXPAND1(...) __VA_ARGS__
#define DEDARA_PP_FOR_EACH(macro, ...) __VA_OPT__(DEDARA_PP_EXPAND(DEDARA_PP_FOR_EACH_HELPER(macro, __VA_ARGS__)))
#define DEDARA_PP_FOR_EACH_HELPER(macro, a1, ...) \
    macro(a1) __VA_OPT__(DEDARA_PP_FOR_EACH_AGAIN DEDARA_PP_PARENS(macro, __VA_ARGS__))
#define DEDARA_PP_FOR_EACH_AGAIN() DEDARA_PP_FOR_EACH_HELPER

#define DEDARA_RESUME_SITE(site)                                                            \
    if (dedara_resume_id_ == (site)) goto dedara_call_##site;                               \
    if (dedara_resume_id_ == (site) + 1u) goto dedara_after_##site;

// First statement of every translated routine: own N64 address, then its call sites.
#define DEDARA_PROLOGUE(own, ...)                                                           \
    static constexpr uint32_t dedara_call_sites_[] = {0u __VA_OPT__(, ) __VA_ARGS__};     \
    (void)dedara_call_sites_;                                                               \
    do {                                                                                    \
        if (::dedara::resume_in_progress.load(std::memory_order_relaxed) != 0 &&            \
            ::dedara::game_thread_locals.resume.count != 0) [[unlikely]] {                  \
            const uint32_t dedara_resume_id_ = ::dedara::resume_next_call_site(rdram, ctx, (own)); \
            (void)dedara_resume_id_;                                                        \
            DEDARA_PP_FOR_EACH(DEDARA_RESUME_SITE, __VA_ARGS__)                              \
            ::dedara::report_resume_failure(rdram, ctx, (own));                             \
        }                                                                                   \
    } while (0)
