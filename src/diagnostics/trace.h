#pragma once
// Trace switches and the per-thread ring of the latest trace events, which crash and
// write-watch reports list.
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace bmk::diagnostics {

class ReportWriter;

inline constexpr size_t kTraceRingSize = 256;

// One per thread, all zero for a new thread. Entry of the i-th valid event, oldest
// first: (position - count + i) % kTraceRingSize.
struct TraceRing {
    const char* names[kTraceRingSize];  // texts that outlive the ring
    uint8_t kinds[kTraceRingSize];      // 0 = enter, non-zero = leave
    uint64_t position;                  // events written in all
    uint64_t count;                     // valid events, at most kTraceRingSize
};

// Only the tests call this: to read a thread's ring.
TraceRing& current_trace_ring();

// Reads BMK_TRACE_FILE, BMK_TRACE_WINDOW, BMK_COVERAGE_FILE and BMK_TRACE once, at
// start-up, before other threads exist.
void read_trace_switches();

bool tracing_on();
// Records an event on the calling thread's ring when tracing is on.
// Only the tests call this: to add an event by hand.
void record_trace_event(const char* name, bool leave);

// Lists the calling thread's ring; nothing when tracing is off. Async-signal-safe.
void dump_trace_ring(ReportWriter& out);
// The same onto a C stream (flushed first, then written to its descriptor).
void dump_trace_ring(std::FILE* stream);

struct TraceWindow {
    double start = -1.0;
    double end = -1.0;
};
// Only the tests call these three: to read back what the switches set up.
TraceWindow trace_window();
// The open trace and coverage files (unbuffered descriptors), -1 when none.
int trace_file_fd();
int coverage_file_fd();

// Closes the files and forgets the switches.
void reset_trace_switches_for_tests();

}  // namespace bmk::diagnostics
