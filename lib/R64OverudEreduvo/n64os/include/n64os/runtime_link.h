#pragma once
// What the OS layer reads of the runtime's own state: the exit flag, whether the game
// has been started, and the renderer-shutdown semaphore of the exit sequence. The
// runtime start installs these; until then the exit flag reads false, the game reads
// as not started and the shutdown wait returns at once.

namespace n64os {

struct RuntimeLink {
    bool (*exit_requested)() = nullptr;         // the runtime's exit flag
    bool (*game_started)() = nullptr;           // the game status is not "not started"
    void (*wait_renderer_shutdown)() = nullptr; // blocks until the exit sequence releases the renderer
};

void set_runtime_link(const RuntimeLink& link);

bool exit_requested();
bool game_started();
void wait_renderer_shutdown();

}  // namespace n64os
