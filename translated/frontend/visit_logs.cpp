// The log lines the front end writes at most once per visit.
#include <atomic>

#include "frontend_kit.h"

namespace bmk::translated::frontend {

namespace {

std::atomic<bool> g_written[static_cast<uint32_t>(VisitLog::Count)];

}  // namespace

bool visit_log_first(VisitLog which) { return !g_written[static_cast<uint32_t>(which)].exchange(true); }

void visit_logs_rearm() {
    for (auto& w : g_written) w.store(false);
}

}  // namespace bmk::translated::frontend
