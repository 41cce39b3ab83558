#pragma once
// Fixture for the graphics, SP-task and VI threads: game threads as in GameThreadTest, a
// recording renderer, and the event threads started on demand and joined at the end.
#include <string>

#include "n64os/renderer_context.h"
#include "testkit/fake_renderer.h"
#include "testkit/game_threads.h"

namespace testkit {

class EventThreadTest : public GameThreadTest {
protected:
    void SetUp() override;
    FakeRenderer& renderer() { return renderer_; }
    // Runs the events start-up on a host thread in the Game Start Thread's role; returns
    // the text of the error it raised, empty when the renderer was set up. Install a fake
    // clock first when the test paces the VI Thread.
    std::string start_events(n64os::WindowHandle window = {nullptr, 0xFFFFFFFFu});
    void stop_helper_threads() override;
    // True when nothing runs until the next event: every started game thread but the idle
    // thread (id 1) is blocked, the idle loop waits, and no host message or RSP task is
    // pending, a message counting as pending until the idle loop has delivered it. Read
    // once, not waited for; true only when all of it held at one moment.
    bool game_threads_wait() const;

private:
    FakeRenderer renderer_;
};

}  // namespace testkit
