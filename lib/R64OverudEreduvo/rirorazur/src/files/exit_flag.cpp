// The runtime's exit flag.
#include "dedara/exit_flag.h"

#include <atomic>

namespace dedara {

namespace {
// Holds one process-wide atomic flag that threads can set, read and clear without a lock.
std::atomic<bool> g_exit_flag{false};
}

void set_exit_flag() { g_exit_flag.store(true); }
bool exit_flag_is_set() { return g_exit_flag.load(); }
void clear_exit_flag_for_tests() { g_exit_flag.store(false); }

}  // namespace dedara
