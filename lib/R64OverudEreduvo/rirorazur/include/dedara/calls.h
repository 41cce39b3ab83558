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

// Call overrides: a host function may stand in for a callee by its N64 address (a test's
// fake, a mod's replacement, a hooked game function translated again). One flag test when
// none is set, one table read per call for addresses in the first 8 MiB of KSEG0.
// get_function answers the override too. Set while no game thread runs.
//
// An override made for one host function (`only_for`) stands in only for calls that would
// reach that function, so an overlay that shares its addresses keeps its own functions; one
// without stands in for whatever lies at the address.
struct CallOverride {
    Func* func = nullptr;
    Func* only_for = nullptr;
};
extern std::atomic<bool> call_overrides_active;
// The override's function at vram (whatever it stands in for), or null.
// Only the tests call this: it serves mods, which are never loaded.
Func* find_call_override(uint32_t vram);
// The function standing in for `callee` at vram, or null.
Func* call_override_for(uint32_t vram, Func* callee);
CallOverride get_call_override(uint32_t vram);
// A null function removes the override of that address.
void set_call_override(uint32_t vram, Func* func, Func* only_for = nullptr);
// Only the tests call this: it serves mods, which are never loaded.
void clear_call_overrides();

// A debug check of the console's rule that a callee gives its caller back s0-s7, gp, sp
// and fp as they were at the call. Off by default, it costs one flag test per call. Turned
// on with the host functions it covers (set while no game thread runs), each call that
// reaches one of them compares those registers after the call with their values before it
// and hands every difference to the report. A stand-in for a callee is not checked, nor a
// call made while a saved call chain is resumed (the registers at such a call are the
// restored thread's, not its caller's).
struct KeptRegisterChange {
    uint32_t site;    // call-site id
    uint32_t target;  // N64 address called (0 where the call named only the host function)
    Func* callee;
    unsigned reg;     // register number: 16-23, 28, 29 or 30
    int64_t before;
    int64_t after;
};
using KeptRegisterReport = void(const KeptRegisterChange& change);
extern std::atomic<bool> kept_register_check_active;
// Checks the calls that reach any of `callees` (count of them). With no report a change is
// a fatal error that names the call, the callee and the register.
// Only the tests call these two: the kept-register check runs in the whole-game test.
void set_kept_register_check(Func* const* callees, std::size_t count, KeptRegisterReport* report = nullptr);
void clear_kept_register_check();
// The checked form of a call: `func` is the host function that the call reaches.
void checked_call(uint8_t* rdram, DedaraContext* ctx, uint32_t site, uint32_t target, Func* func);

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

// A body that several registered entries share (entries inside one routine) lists every
// call site of the body in its prologue, and for each entry the sites that the entry can
// reach: the entry's address, its sites, then 0, entry after entry. A resumed entry takes
// only its own sites (S or S + 1); any other fails with the entry's own address, as a
// routine of its own would.
template <std::size_t N>
constexpr bool entry_reaches_call_site(const uint32_t (&entry_sites)[N], uint32_t own, uint32_t id) {
    std::size_t i = 0;
    while (i < N) {
        const bool mine = entry_sites[i] == own;
        for (++i; i < N && entry_sites[i] != 0; ++i) {
            if (mine && (id == entry_sites[i] || id == entry_sites[i] + 1u)) return true;
        }
        ++i;
    }
    return false;
}
// The compile-time check of a shared body's table against its prologue: every site of an
// entry is one of the body's, and every site of the body belongs to some entry.
template <std::size_t N, std::size_t M>
constexpr bool entry_sites_match(const uint32_t (&entry_sites)[N], const uint32_t (&sites)[M]) {
    for (std::size_t i = 0; i < N;) {
        for (++i; i < N && entry_sites[i] != 0; ++i) {
            if (!call_site_listed(sites, entry_sites[i])) return false;
        }
        ++i;
    }
    for (std::size_t k = 1; k < M; ++k) {  // entry 0 is a placeholder
        bool owned = false;
        for (std::size_t i = 0; i < N && !owned;) {
            for (++i; i < N && entry_sites[i] != 0; ++i) owned = owned || entry_sites[i] == sites[k];
            ++i;
        }
        if (!owned) return false;
    }
    return true;
}

inline void call_direct(uint8_t* rdram, DedaraContext* ctx, uint32_t site, uint32_t vram, Func* func) {
    call_push(site, 0);
    if (call_overrides_active.load(std::memory_order_relaxed)) [[unlikely]] {
        if (Func* stand_in = call_override_for(vram, func)) func = stand_in;
    }
    if (kept_register_check_active.load(std::memory_order_relaxed)) [[unlikely]] {
        checked_call(rdram, ctx, site, vram, func);
    } else {
        func(rdram, ctx);
    }
    call_pop();
}

inline void call_indirect_target(uint8_t* rdram, DedaraContext* ctx, uint32_t site, uint32_t target) {
    call_push(site, target);
    Func* func = get_function(target);  // answers overrides too
    if (kept_register_check_active.load(std::memory_order_relaxed)) [[unlikely]] {
        checked_call(rdram, ctx, site, target, func);
    } else {
        func(rdram, ctx);
    }
    call_pop();
}

// A direct call to a routine named only by its N64 address (a neighbour that lives in
// another area, an OS replacement): recorded as a direct call, reached through the
// function table.
inline void call_direct_vram(uint8_t* rdram, DedaraContext* ctx, uint32_t site, uint32_t vram) {
    call_push(site, 0);
    Func* func = get_function(vram);  // answers overrides too
    if (kept_register_check_active.load(std::memory_order_relaxed)) [[unlikely]] {
        checked_call(rdram, ctx, site, vram, func);
    } else {
        func(rdram, ctx);
    }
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

// The prologue of a body that several entries share: the entry running it (`own`), the
// table of each entry's call sites (see entry_reaches_call_site), then every site of the
// body.
#define DEDARA_PROLOGUE_SHARED(own, entry_sites, ...)                                       \
    static constexpr uint32_t dedara_call_sites_[] = {0u __VA_OPT__(, ) __VA_ARGS__};     \
    static_assert(::dedara::entry_sites_match(entry_sites, dedara_call_sites_),            \
                  "the entries' call sites are not the body's");                           \
    do {                                                                                    \
        if (::dedara::resume_in_progress.load(std::memory_order_relaxed) != 0 &&            \
            ::dedara::game_thread_locals.resume.count != 0) [[unlikely]] {                  \
            const uint32_t dedara_resume_id_ = ::dedara::resume_next_call_site(rdram, ctx, (own)); \
            if (!::dedara::entry_reaches_call_site(entry_sites, (own), dedara_resume_id_)) {  \
                ::dedara::report_resume_failure(rdram, ctx, (own));                         \
            }                                                                               \
            DEDARA_PP_FOR_EACH(DEDARA_RESUME_SITE, __VA_ARGS__)                              \
            ::dedara::report_resume_failure(rdram, ctx, (own));                             \
        }                                                                                   \
    } while (0)
