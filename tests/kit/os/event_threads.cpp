#include "testkit/event_threads.h"

#include <stdexcept>

#include "n64os/events.h"
#include "n64os/messages.h"
#include "n64os/threads.h"

namespace testkit {

void EventThreadTest::SetUp() {
    GameThreadTest::SetUp();
    renderer_.install();
}

std::string EventThreadTest::start_events(n64os::WindowHandle window) {
    std::string error;
    GameThreads::run_as_start_thread([&] {
        try {
            n64os::events_startup(rdram_, window);
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
    });
    return error;
}

void EventThreadTest::stop_helper_threads() { n64os::join_event_threads(); }

// One consistent view: the idle loop, waiting, holds the turn, and only a host message wakes
// it, so while no message is posted no game thread runs and nothing read here changes. The
// RSP work is read after the first count of posted messages: a task that ends posts its
// message before it stops counting as pending, so a task that ended unseen moved the count.
bool EventThreadTest::game_threads_wait() const {
    const n64os::HostMessageCounts before = n64os::host_message_counts();
    if (before.handled != before.posted || !n64os::is_game_idle() || !n64os::no_rsp_task_pending()) return false;
    for (auto* c : n64os::copy_thread_list()) {
        if (c->started.load() && c->blocked.load() == 0 && c->thread != 0 &&
            n64os::thread_record(rdram_, c->thread)->id != 1) {
            return false;
        }
    }
    return n64os::host_message_counts().posted == before.posted;
}

}  // namespace testkit
