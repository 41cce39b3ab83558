// Resume steps and the fatal end of a failed resume.
#include "dedara/resume.h"

#include <cstdio>
#include <cstdlib>

namespace dedara {

thread_local constinit GameThreadLocals game_thread_locals{};
std::atomic<uint32_t> resume_in_progress{0};

namespace {
std::atomic<WaitForTurnBlockedFn> g_wait_for_turn_blocked{nullptr};
std::atomic<DrainLogsFn> g_drain_logs{nullptr};

// The frame of the last resume step, so that a failure in the innermost frame (whose
// step has already ended the resume) still names its frame and the chain's length.
thread_local uint32_t t_last_frame = 0;
thread_local uint32_t t_last_count = 0;
}  // namespace

void set_wait_for_turn_blocked(WaitForTurnBlockedFn fn) { g_wait_for_turn_blocked.store(fn); }
void set_drain_logs(DrainLogsFn fn) { g_drain_logs.store(fn); }

void drain_logs() {
    std::fflush(nullptr);
    if (DrainLogsFn drain = g_drain_logs.load()) drain();
}

uint32_t resume_next_call_site(uint8_t* rdram, DedaraContext* ctx, uint32_t own_address) {
    ResumeRecord& r = game_thread_locals.resume;
    const uint32_t i = r.cursor;
    const uint32_t n = r.count;
    if (i >= n || i >= kMaxCallSites) report_resume_failure(rdram, ctx, own_address);
    r.cursor = i + 1;
    t_last_frame = i;
    t_last_count = n;
    const CallSiteEntry entry = r.entries[i];
    if (i + 1 == n) {
        r.cursor = 0;
        r.count = 0;
        // While the thread waits for its turn here, the innermost call counts as made: its
        // entry is in place (the chain was copied whole), and a save taken meanwhile must
        // record the chain the thread was restored with. Counted only once the call is
        // repeated, the chain would read a call short, and a chain of that one call would
        // read as none, refusing every save until the thread ran again. The repeated call
        // pushes the entry once more, so the depth goes back first.
        const uint32_t depth = r.depth;
        r.depth = depth + 1;
        if (WaitForTurnBlockedFn wait = g_wait_for_turn_blocked.load()) wait();
        r.depth = depth;
    } else if (entry.target != 0) {
        r.armed = 1;
        r.saved_target = entry.target;
    }
    return entry.call_site;
}

void report_resume_failure(uint8_t* rdram, DedaraContext* ctx, uint32_t own_address) {
    const ResumeRecord& r = game_thread_locals.resume;
    uint32_t k = r.cursor == 0 ? 0 : r.cursor - 1;
    uint32_t count = r.count;
    if (count == 0 && t_last_count != 0) {
        k = t_last_frame;
        count = t_last_count;
    }
    const uint32_t site = k <= 255 ? r.entries[k].call_site : 0;
    char msg[161];
    std::snprintf(msg, sizeof msg, "resuming a thread failed in %08X (call site %08X, frame %u of %u)", own_address, site,
                  k + 1, count);
    abort_save_state(msg);
}

void abort_save_state(const char* message) {
    std::fprintf(stderr, "[bmk] save state: %s; the game can't continue\n", message);
    drain_logs();
    std::_Exit(3);
}

}  // namespace dedara
