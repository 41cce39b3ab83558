#include "testkit/event_threads.h"

#include <stdexcept>

#include "n64os/events.h"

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

}  // namespace testkit
