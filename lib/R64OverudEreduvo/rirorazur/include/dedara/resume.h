#pragma once
// Per-thread call chains that let a restored thread re-enter translated code at the
// call site where it was suspended.
#include <atomic>
#include <csetjmp>
#include <cstdint>

#include "dedara/context.h"

namespace dedara {

inline constexpr uint32_t kMaxCallSites = 256;
inline constexpr uint32_t kNativeFrameSite = 0xFFFFFFFFu;

// One recorded call: call site in the low half, target (0 for a direct call) in the high
// half of one 64-bit word.
struct CallSiteEntry {
    uint32_t call_site;
    uint32_t target;
};
static_assert(sizeof(CallSiteEntry) == 8);

struct ResumeRecord {
    uint32_t depth;
    uint32_t cursor;
    uint32_t count;
    uint32_t armed;
    uint32_t saved_target;
    CallSiteEntry entries[kMaxCallSites];
};

struct ThreadSaveView {
    DedaraContext* context;
    ResumeRecord* resume;
};

// A stack of landing pads (jump buffers) kept by the stack-reset hooks. Fixed capacity
// so that the thread-local block stays constant-initialised.
struct LandingPadStack {
    static constexpr uint32_t kCapacity = 64;
    std::jmp_buf* pads[kCapacity];
    uint32_t count;

    bool push(std::jmp_buf* pad) {
        if (count >= kCapacity) return false;
        pads[count++] = pad;
        return true;
    }
    void pop() {
        if (count) --count;
    }
    std::jmp_buf* back() const { return count ? pads[count - 1] : nullptr; }
    bool empty() const { return count == 0; }
};

struct GameThreadLocals {
    uint64_t inflate_args[2];
    LandingPadStack dispatch_pads;
    LandingPadStack fight_frame_pads;
    uint8_t fight_frame_flag;
    ThreadSaveView save_view;
    ResumeRecord resume;
};

// All zero when a thread first touches it. Every reader is linked into the program itself,
// so the block is reached at its fixed offset from the thread pointer (local-exec). With the
// default for an extern block in a position-independent program (initial-exec), the linker
// rewrites the offset `add` into an `lea`, which sets no flags; under UBSan's null checks
// g++ 12 tests the address with the flags of that `add` and then reports a null block.
extern thread_local constinit GameThreadLocals game_thread_locals [[gnu::tls_model("local-exec")]];

// 1 while a load is re-entering restored threads.
extern std::atomic<uint32_t> resume_in_progress;

inline ResumeRecord* current_resume_record() { return &game_thread_locals.resume; }

uint32_t resume_next_call_site(uint8_t* rdram, DedaraContext* ctx, uint32_t own_address);
[[noreturn]] void report_resume_failure(uint8_t* rdram, DedaraContext* ctx, uint32_t own_address);
[[noreturn]] void abort_save_state(const char* message);

// Seams filled by the OS layer and the shell.
// Parks the calling thread until the scheduler runs it (counts as blocked meanwhile).
using WaitForTurnBlockedFn = void (*)();
void set_wait_for_turn_blocked(WaitForTurnBlockedFn fn);
// Drains the log pipes before a fatal save-state exit.
using DrainLogsFn = void (*)();
void set_drain_logs(DrainLogsFn fn);
// Runs the installed drain, if any (every fatal exit does, so its lines reach the log).
void drain_logs();

// Pushes a native-frame marker (a host hook keeping a landing pad); see call_push.
inline void call_push(uint32_t site, uint32_t target) {
    ResumeRecord& r = game_thread_locals.resume;
    const uint32_t d = r.depth;
    r.depth = d + 1;
    if (d < kMaxCallSites) r.entries[d] = CallSiteEntry{site, target};
}
inline void call_pop() { game_thread_locals.resume.depth -= 1; }

// A call site that a state written by an earlier build recorded under another id: while
// such a state resumes, the frame about to be re-entered finds `site` where the state has
// `former` (and `site` + 1 for `former` + 1, the point just after the call). Called as a
// routine's first statement, before its prologue; otherwise it does nothing.
inline void resume_former_call_site(uint32_t former, uint32_t site) {
    if (resume_in_progress.load(std::memory_order_relaxed) == 0) return;
    ResumeRecord& r = game_thread_locals.resume;
    if (r.cursor >= r.count || r.cursor >= kMaxCallSites) return;
    uint32_t& id = r.entries[r.cursor].call_site;
    if (id == former) {
        id = site;
    } else if (id == former + 1u) {
        id = site + 1u;
    }
}

}  // namespace dedara

// Clears `armed` and returns the saved target sign-extended. Each source file that
// includes this header gets its own copy.
static inline int64_t take_resume_value() {
    dedara::ResumeRecord& r = dedara::game_thread_locals.resume;
    r.armed = 0;
    return static_cast<int32_t>(r.saved_target);
}
