#pragma once
// Work other threads hand to the main thread, which owns the SDL window: run in posting
// order by the main thread's tick.
#include <functional>

namespace bmk::renderer {

// Queues `work` on behalf of `owner` (any address that names who posted it).
void post_main_thread_work(const void* owner, std::function<void()> work);
// Drops the work `owner` posted that has not run yet, after waiting for work that is
// running now. Called before the owner goes away; never from inside posted work.
void cancel_main_thread_work(const void* owner);
// Main thread: runs everything posted so far.
void run_main_thread_work();

}  // namespace bmk::renderer
