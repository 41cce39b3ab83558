#pragma once
// The command-line choices that the rest of the shell reads after start-up. The program
// entry fills them once before the runtime starts; afterwards they are only read.
#include <cstdint>

namespace bmk {

struct StartupOptions {
    bool mute = false;              // --mute
    uint32_t speed_multiplier = 1;  // --speed N (never 0)
    uint64_t frame_limit = 0;       // --frames N; 0 = none. Non-zero means an unattended run.
    bool hidden = false;            // --hidden
};

const StartupOptions& startup_options();
// The program entry (before the runtime starts) and tests.
void set_startup_options(const StartupOptions& options);

// Unattended runs (a frame limit is set) show no message boxes.
inline bool unattended_run() { return startup_options().frame_limit != 0; }

}  // namespace bmk
