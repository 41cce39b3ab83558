#pragma once
// What the OS layer reads of the runtime's own state: the exit flag, whether the game
// has been started, and the renderer-shutdown semaphore of the exit sequence; and where
// it reports a start-up step that failed. The runtime start installs these; until then
// the exit flag reads false, the game reads as not started, the shutdown wait returns at
// once and a failed step is only written to stderr.

namespace n64os {

struct RuntimeLink {
    bool (*exit_requested)() = nullptr;         // the runtime's exit flag
    bool (*game_started)() = nullptr;           // the game status is not "not started"
    void (*wait_renderer_shutdown)() = nullptr; // blocks until the exit sequence releases the renderer
    void (*start_failed)(const char* cause) = nullptr;  // a start-up step failed: keep the cause, quit
};

void set_runtime_link(const RuntimeLink& link);

bool exit_requested();
bool game_started();
void wait_renderer_shutdown();
void start_failed(const char* cause);

}  // namespace n64os
