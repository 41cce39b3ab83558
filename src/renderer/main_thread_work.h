#pragma once
// Work other threads hand to the main thread, which owns the SDL window: run in posting
// order by the main thread's tick.
#include <functional>

namespace bmk::renderer {

void post_main_thread_work(std::function<void()> work);
// Main thread: runs everything posted so far.
void run_main_thread_work();

}  // namespace bmk::renderer
