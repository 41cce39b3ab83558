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

bool EventThreadTest::game_threads_wait() const {
    if (!n64os::is_game_idle() || !n64os::no_host_messages_pending() || !n64os::no_rsp_task_pending()) return false;
    for (auto* c : n64os::copy_thread_list()) {
        if (c->started.load() && c->blocked.load() == 0 && c->thread != 0 &&
            n64os::thread_record(rdram_, c->thread)->id != 1) {
            return false;
        }
    }
    return true;
}

}  // namespace testkit
