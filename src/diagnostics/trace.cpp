/*
 * Reads the trace switches from the environment into one process-wide state and keeps a ring of
 * the latest events for each thread. read_trace_switches opens the output files and settles the on
 * flag, which recording and both dumps test first, doing nothing while it is off. Recording
 * touches just the calling thread's ring, so it takes no lock, and a dump lists the events of the
 * thread that calls it.
 */
#include "diagnostics/trace.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "common/environment.h"
#include "diagnostics/report_writer.h"

namespace bmk::diagnostics {
namespace {

struct TraceState {
    std::atomic<int> on{0};
    int trace_fd = -1;
    int coverage_fd = -1;
    TraceWindow window;
};
TraceState g_trace;

thread_local TraceRing t_ring = {};

}  // namespace

TraceRing& current_trace_ring() { return t_ring; }

void read_trace_switches() {
    // Both files are written through their descriptors, unbuffered, so a crash leaves
    // nothing unflushed.
    if (auto path = env_switch("BMK_TRACE_FILE")) g_trace.trace_fd = open_switch_output_file("BMK_TRACE_FILE", *path);
    // A number that does not scan leaves its field at -1.
    if (auto window = env_switch("BMK_TRACE_WINDOW")) {
        std::sscanf(window->c_str(), "%lf,%lf", &g_trace.window.start, &g_trace.window.end);
    }
    if (auto path = env_switch("BMK_COVERAGE_FILE")) g_trace.coverage_fd = open_switch_output_file("BMK_COVERAGE_FILE", *path);
    bool on = g_trace.trace_fd >= 0;
    // An open trace file turns tracing on by itself; otherwise the first character of BMK_TRACE
    // decides.
    if (!on) {
        auto trace = env_switch("BMK_TRACE");
        on = trace && trace->c_str()[0] == '1';
    }
    g_trace.on.store(on ? 1 : 0, std::memory_order_release);
}

bool tracing_on() { return g_trace.on.load(std::memory_order_relaxed) != 0; }

void record_trace_event(const char* name, bool leave) {
    if (!tracing_on()) return;
    TraceRing& r = t_ring;
    const size_t slot = r.position % kTraceRingSize;
    r.names[slot] = name;
    r.kinds[slot] = leave ? 1 : 0;
    // position keeps growing while count stops at the ring size, so a full ring overwrites its
    // oldest event.
    r.position += 1;
    if (r.count < kTraceRingSize) r.count += 1;
}

void dump_trace_ring(ReportWriter& out) {
    if (!tracing_on()) return;
    const TraceRing& r = t_ring;
    out.text("[bmk] last ").dec(r.count).text(" trace events on this thread (oldest first):\n");
    for (uint64_t i = 0; i < r.count; ++i) {
        // With position 300 and count 256, i = 0 gives slot 44, the oldest event left.
        const size_t slot = (r.position - r.count + i) % kTraceRingSize;
        const char* name = r.names[slot];
        out.text("  ").text(r.kinds[slot] ? "<" : ">").ch(' ').text(name ? name : "(null)").ch('\n');
    }
}

void dump_trace_ring(std::FILE* stream) {
    if (!tracing_on()) return;
    // Text still buffered in the stream must go out first, or the report would overtake it.
    std::fflush(stream);
    ReportWriter out(fileno(stream));
    dump_trace_ring(out);
}

TraceWindow trace_window() { return g_trace.window; }
int trace_file_fd() { return g_trace.trace_fd; }
int coverage_file_fd() { return g_trace.coverage_fd; }

// Clears the ring of the calling thread alone.
void reset_trace_switches_for_tests() {
    if (g_trace.trace_fd >= 0) ::close(g_trace.trace_fd);
    if (g_trace.coverage_fd >= 0) ::close(g_trace.coverage_fd);
    g_trace.trace_fd = -1;
    g_trace.coverage_fd = -1;
    g_trace.window = TraceWindow{};
    g_trace.on.store(0);
    t_ring = TraceRing{};
}

}  // namespace bmk::diagnostics
