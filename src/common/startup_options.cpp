/*
 * Holds the process's single options object, unlocked; references handed out earlier see later
 * sets.
 */
#include "common/startup_options.h"

namespace bmk {
namespace {
StartupOptions options;
}

const StartupOptions& startup_options() { return options; }

void set_startup_options(const StartupOptions& value) {
    options = value;
    // Corrected after the copy, so a passed 0 reads back as 1.
    if (options.speed_multiplier == 0) options.speed_multiplier = 1;
}

}  // namespace bmk
