// The Gfx Thread, the SP Task Thread and the events start-up, with a fake game thread
// that submits tasks and receives the SP and DP messages.
#include <gtest/gtest.h>
#include <thread>

#include <chrono>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>

#include "dedara/context.h"
#include "n64os/events.h"
#include "n64os/messages.h"
#include "n64os/renderer_context.h"
#include "n64os/rsp.h"
#include "n64os/threads.h"
#include "n64os/vi.h"
#include "testkit/os.h"
#include "testkit/testkit.h"

namespace {

using n64os::kMesgBlock;
using testkit::Journal;

int64_t sx(uint32_t a) { return static_cast<int32_t>(a); }

constexpr uint32_t kMsgSp = 0x5;
constexpr uint32_t kMsgDp = 0xD;

std::atomic<int> g_audio_tasks{0};
int audio_ucode(uint8_t*, uint32_t) {
    g_audio_tasks.fetch_add(1);
    return n64os::kRspExitNormal;
}
n64os::RspMicrocodeFn audio_lookup(const n64os::OSTask& task) { return task.type == 2 ? &audio_ucode : nullptr; }

class EventsTest : public testkit::EventThreadTest {
protected:
    void SetUp() override {
        EventThreadTest::SetUp();
        g_audio_tasks.store(0);
        n64os::set_rsp_microcode_lookup(&audio_lookup);
        n64os::set_rsp_callbacks({&n64os::rspInitTables, &n64os::rspRunTask});
    }
    void TearDown() override {
        unsetenv("BMK_ASYNC_GFX");
        EventThreadTest::TearDown();
    }
    // A task record in RDRAM.
    uint32_t task(uint32_t type, uint32_t data_ptr) {
        const uint32_t t = threads().alloc(sizeof(n64os::OSTask));
        n64os::OSTask* rec = reinterpret_cast<n64os::OSTask*>(dedara::rdram_ptr(rdram_, sx(t)));
        rec->type = type;
        rec->ucode = 0x80041000u;
        rec->ucode_data = 0x80050000u;
        rec->data_ptr = data_ptr;
        return t;
    }
    // A game thread that registers the SP and DP messages on its queue, runs `body`, and
    // notes every message it receives afterwards with `recv_note`.
    uint32_t events_queue() {
        const uint32_t q = threads().create_queue(8);
        n64os::set_event_mesg(rdram_, n64os::kEventSp, q, kMsgSp);
        n64os::set_event_mesg(rdram_, n64os::kEventDp, q, kMsgDp);
        return q;
    }
    static std::string name(uint32_t msg) { return msg == kMsgSp ? "SP" : msg == kMsgDp ? "DP" : std::to_string(msg); }
};

TEST_F(EventsTest, StartUpBringsUpTheThreadsAndTheRenderer) {
    static std::atomic<int> ready_calls;
    ready_calls = 0;
    n64os::set_events_callbacks(nullptr, [] { ready_calls.fetch_add(1); });
    fake_clock();  // the VI Thread waits for the test's clock
    ASSERT_EQ(start_events(), "");
    EXPECT_EQ(ready_calls.load(), 1);
    EXPECT_EQ(n64os::rsp_reciprocal_table()[1], 0xFF00);  // the runner's tables were built
    // The VI Thread runs: its first retrace needs no sleep.
    ASSERT_TRUE(renderer().wait_for("update_screen", 1));
    EXPECT_TRUE(n64os::no_rsp_task_pending());
}

struct StartupCase {
    int result;
    int api;
    const char* shown;  // null: nothing shown
};

class StartupFailureTest : public EventsTest, public testing::WithParamInterface<StartupCase> {};

std::vector<std::string>* g_errors = nullptr;

TEST_P(StartupFailureTest, AFailedRendererIsReportedAndStopsTheStartUp) {
    const StartupCase c = GetParam();
    std::vector<std::string> errors;
    g_errors = &errors;
    dedara::set_error_callback([](const char* text) { g_errors->push_back(text); });
    auto answers = renderer().answers();
    answers.valid = false;
    answers.setup_result = c.result;
    answers.chosen_api = c.api;
    renderer().set_answers(answers);

    testing::internal::CaptureStderr();
    EXPECT_EQ(start_events(), "Failed to initialize the renderer");
    const std::string err = testing::internal::GetCapturedStderr();
    dedara::set_error_callback(nullptr);
    if (c.shown) {
        const std::string text = std::string("An error has been encountered on startup: ") + c.shown;
        EXPECT_EQ(errors, std::vector<std::string>{text});
        EXPECT_EQ(err, text + "\n");
    } else {
        EXPECT_TRUE(errors.empty());
    }
    // The context was asked for its result and destroyed (after the start-up was told);
    // no VI Thread, no screen update.
    ASSERT_TRUE(renderer().wait_for("destroy", 1));
    EXPECT_EQ(renderer().ops(), (std::vector<std::string>{"create", "chosen_api", "valid", "setup_result", "destroy"}));
}

const char* const kDriverHint = "\nPlease make sure your GPU drivers and your OS are up to date.";

INSTANTIATE_TEST_SUITE_P(
    Results, StartupFailureTest,
    testing::Values(
        StartupCase{1, 2, "Failed to load dynamic libraries. Make sure the DLLs are next to the dedara executable."},
        StartupCase{2, 1, "D3D12 is not supported on this platform. Please select a different graphics API."},
        StartupCase{3, 2, "Unable to initialize Vulkan.\nPlease make sure your GPU drivers and your OS are up to date."},
        StartupCase{4, 0, "Unable to find compatible graphics device.\nPlease make sure your GPU drivers and your OS are up to date."},
        StartupCase{5, 2, nullptr}),
    [](const testing::TestParamInfo<StartupCase>& info) { return "result" + std::to_string(info.param.result); });

TEST_F(EventsTest, AFactoryThatMakesNoContextStopsTheStartUpQuietly) {
    n64os::renderer::set_renderer_callbacks(
        [](std::unique_ptr<n64os::renderer::RendererContext>&, uint8_t*, n64os::WindowHandle, bool) {}, nullptr);
    std::vector<std::string> errors;
    g_errors = &errors;
    dedara::set_error_callback([](const char* text) { g_errors->push_back(text); });
    EXPECT_EQ(start_events(), "Failed to initialize the renderer");
    dedara::set_error_callback(nullptr);
    renderer().install();
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(renderer().ops().empty());  // the test's renderer was never asked
}

// A graphics task goes to the renderer, an RDP list too, an audio task to the RSP task
// runner; the SP message of a graphics task comes before its DP message, an RDP list
// brings a DP message only and an audio task an SP message only.
TEST_F(EventsTest, TasksReachTheirThreadsAndRaiseTheirEvents) {
    ASSERT_EQ(start_events(), "");
    Journal& log = journal();
    const uint32_t q = events_queue();
    const uint32_t out = threads().alloc(4);
    const uint32_t gfx = task(n64os::kGraphicsTask, 0x80234560u);
    const uint32_t audio = task(2, 0x80345670u);
    testkit::FakeRenderer* r = &renderer();
    const uint32_t dead = threads().create_queue(1);
    const uint32_t game = threads().create(2, 10, [=, &log](uint8_t* rdram, DedaraContext*) {
        auto receive = [&] {
            n64os::mesg_recv(rdram, q, out, kMesgBlock);
            log.add(name(dedara::lwu(rdram, sx(out))));
        };
        const auto start = std::chrono::steady_clock::now();
        n64os::submit_sp_task(rdram, gfx);
        // The submitter waits until the renderer has the list, or until the wait runs out
        // (on a busy machine the Gfx Thread may get to the list later).
        const bool waited_out =
            std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(n64os::kGfxWaitMs);
        log.add(r->count("send_display_list") == 1 || waited_out ? "gfx submitted, list seen or wait out"
                                                                  : "gfx submitted early");
        receive();
        receive();
        n64os::submit_rdp_list(0x00300000u, 0x00300100u);
        log.add("rdp submitted");
        receive();
        n64os::submit_sp_task(rdram, audio);
        receive();
        log.add("audio tasks " + std::to_string(g_audio_tasks.load()));
        n64os::mesg_recv(rdram, dead, 0, kMesgBlock);
    });
    threads().boot({game});
    ASSERT_TRUE(log.wait_for_size(7));
    EXPECT_EQ(log.entries(), (std::vector<std::string>{"gfx submitted, list seen or wait out", "SP", "DP",
                                                        "rdp submitted", "DP", "SP", "audio tasks 1"}));
    const auto calls = renderer().calls();
    std::vector<std::string> work;
    for (const auto& c : calls) {
        if (c.op == "send_display_list") {
            work.push_back("dl " + std::to_string(c.a));
            EXPECT_EQ(c.task.ucode, 0x80041000u);
        }
        if (c.op == "send_rdp_list") work.push_back("rdp " + std::to_string(c.a) + "-" + std::to_string(c.b));
    }
    EXPECT_EQ(work, (std::vector<std::string>{"dl " + std::to_string(0x80234560u),
                                               "rdp " + std::to_string(0x00300000u) + "-" + std::to_string(0x00300100u)}));
    EXPECT_TRUE(testkit::eventually([] { return n64os::no_rsp_task_pending(); }));
}

// Without BMK_ASYNC_GFX a submitter waits for the renderer, but not beyond 500 ms; the work
// still completes later with its messages.
TEST_F(EventsTest, ASlowRendererReleasesTheSubmitterAfterItsWait) {
    ASSERT_EQ(start_events(), "");
    Journal& log = journal();
    const uint32_t q = events_queue();
    const uint32_t out = threads().alloc(4);
    const uint32_t gfx = task(n64os::kGraphicsTask, 0x80234560u);
    testkit::FakeRenderer* r = &renderer();
    r->hold_display_lists();
    const uint32_t game = threads().create(2, 10, [=, &log](uint8_t* rdram, DedaraContext*) {
        n64os::submit_sp_task(rdram, gfx);
        log.add("released, lists seen " + std::to_string(r->count("send_display_list")) + ", pending " +
                std::to_string(n64os::no_rsp_task_pending() ? 0 : 1));
        for (;;) {
            n64os::mesg_recv(rdram, q, out, kMesgBlock);
            log.add(name(dedara::lwu(rdram, sx(out))));
        }
    });
    threads().boot({game});
    ASSERT_TRUE(log.wait_for_size(2));  // released, and the SP message (posted before the list is drawn)
    r->release_display_lists();
    ASSERT_TRUE(log.wait_for_size(3));
    EXPECT_EQ(log.entries(), (std::vector<std::string>{"released, lists seen 0, pending 1", "SP", "DP"}));
}

// A first frame the renderer takes seconds over (the driver building its shaders) holds no
// game thread past the submitter's bounded wait: while the renderer is still inside the
// first display list, retraces keep reaching the game, its audio tasks run and its
// controller reads are answered; the list's DP message comes once the renderer is done.
TEST_F(EventsTest, ARendererStuckInTheFirstListHoldsUpNoGameThread) {
    constexpr uint32_t kMsgVi = 0x77;
    constexpr uint32_t kMsgSi = 0x51;
    constexpr int kRetraces = 6;
    testkit::TestRuntime::set_game_started(true);
    testkit::FakeClock& clock = fake_clock();
    ASSERT_EQ(start_events(), "");
    testkit::FakeRenderer* r = &renderer();
    r->hold_display_lists();
    const uint32_t q = events_queue();
    n64os::set_event_mesg(rdram_, n64os::kEventSi, q, kMsgSi);
    n64os::vi_set_event(rdram_, q, kMsgVi, 1);
    const uint32_t out = threads().alloc(4);
    const uint32_t gfx = task(n64os::kGraphicsTask, 0x80234560u);
    const uint32_t audio = task(2, 0);
    struct Seen {
        std::atomic<int> retraces{0}, sp{0}, si{0}, dp{0};
        std::atomic<bool> released{false};
    };
    auto seen = std::make_shared<Seen>();
    const uint32_t game = threads().create(2, 10, [=](uint8_t* rdram, DedaraContext*) {
        n64os::submit_sp_task(rdram, gfx);
        seen->released.store(true);
        for (;;) {
            n64os::mesg_recv(rdram, q, out, kMesgBlock);
            const uint32_t msg = dedara::lwu(rdram, sx(out));
            if (msg == kMsgVi) {
                // As a game's scheduler: an audio task and a controller read each retrace.
                seen->retraces.fetch_add(1);
                n64os::submit_sp_task(rdram, audio);
                n64os::send_si_message();
            } else if (msg == kMsgSp) {
                seen->sp.fetch_add(1);
            } else if (msg == kMsgSi) {
                seen->si.fetch_add(1);
            } else if (msg == kMsgDp) {
                seen->dp.fetch_add(1);
            }
        }
    });
    threads().boot({game});
    ASSERT_TRUE(testkit::eventually([&] { return seen->released.load(); }));
    // One retrace at a time: the next sleep is granted once the game has handled the last
    // granted sleep's retrace and every message that retrace brought (its audio task's SP and
    // its controller read's SI). A game thread lagging on a busy machine would otherwise let
    // retraces pile up in its queue of eight, and the queue drops what no longer fits.
    uint64_t granted_at = clock.sleeps();
    int retraces_at_grant = seen->retraces.load();
    clock.allow_sleeps(1);
    ASSERT_TRUE(testkit::eventually([&] {
        const int n = seen->retraces.load();
        if (n >= kRetraces) return true;
        const bool handled = seen->sp.load() >= 1 + n && seen->si.load() >= n;
        if (clock.sleeps() > granted_at && n > retraces_at_grant && handled) {
            granted_at = clock.sleeps();
            retraces_at_grant = n;
            clock.allow_sleeps(1);
        }
        return false;
    }));
    // The graphics task's SP message and one per audio task.
    ASSERT_TRUE(testkit::eventually([&] {
        return seen->sp.load() >= 1 + kRetraces && seen->si.load() >= kRetraces;
    }));
    EXPECT_EQ(r->waiting(), 1u);  // still inside the first list
    EXPECT_EQ(r->count("send_display_list"), 0u);
    EXPECT_EQ(seen->dp.load(), 0);
    EXPECT_GE(g_audio_tasks.load(), kRetraces);

    r->release_display_lists();
    ASSERT_TRUE(testkit::eventually([&] { return seen->dp.load() == 1; }));
    EXPECT_EQ(r->count("send_display_list"), 1u);
}

// The Gfx Thread takes actions in the order they were queued, whichever thread queued them:
// display lists from a game thread and the VI Thread's screen update, queued in turn while
// the renderer is busy, reach it in that order.
TEST_F(EventsTest, ActionsFromSeveralThreadsReachTheRendererInTheirOrder) {
    setenv("BMK_ASYNC_GFX", "1", 1);
    testkit::TestRuntime::set_game_started(true);
    testkit::FakeClock& clock = fake_clock();
    ASSERT_EQ(start_events(), "");
    testkit::FakeRenderer& r = renderer();
    ASSERT_TRUE(r.wait_for("update_screen", 1));
    r.hold_display_lists();
    n64os::submit_sp_task(rdram_, task(n64os::kGraphicsTask, 0x80100000u));
    ASSERT_TRUE(testkit::eventually([&] { return r.waiting() == 1; }));  // the renderer is busy with it

    n64os::submit_sp_task(rdram_, task(n64os::kGraphicsTask, 0x80200000u));
    const uint64_t before = clock.sleeps();
    clock.allow_sleeps(1);  // the VI Thread queues the next retrace's screen update
    ASSERT_TRUE(testkit::eventually([&] { return clock.sleeps() > before; }));
    n64os::submit_sp_task(rdram_, task(n64os::kGraphicsTask, 0x80300000u));
    r.release_display_lists();

    ASSERT_TRUE(r.wait_for("send_display_list", 3));
    ASSERT_TRUE(r.wait_for("update_screen", 2));
    std::vector<std::string> order;
    for (const auto& c : r.calls()) {
        if (c.op == "send_display_list") order.push_back("list " + std::to_string(c.a >> 20));
        if (c.op == "update_screen") order.push_back("screen");
    }
    EXPECT_EQ(order, (std::vector<std::string>{"screen", "list 2049", "list 2050", "screen", "list 2051"}));
}

TEST_F(EventsTest, AsyncGraphicsDoesNotWaitForTheRenderer) {
    setenv("BMK_ASYNC_GFX", "", 1);  // present, with any value
    ASSERT_EQ(start_events(), "");
    Journal& log = journal();
    const uint32_t gfx = task(n64os::kGraphicsTask, 0x80234560u);
    testkit::FakeRenderer* r = &renderer();
    r->hold_display_lists();
    const uint32_t dead = threads().create_queue(1);
    const uint32_t game = threads().create(2, 10, [=, &log](uint8_t* rdram, DedaraContext*) {
        n64os::submit_sp_task(rdram, gfx);
        n64os::submit_rdp_list(0x100, 0x200);
        log.add("returned");
        n64os::mesg_recv(rdram, dead, 0, kMesgBlock);
    });
    threads().boot({game});
    ASSERT_TRUE(log.wait_for_size(1));
    EXPECT_EQ(renderer().count("send_display_list"), 0u);
    EXPECT_FALSE(n64os::no_rsp_task_pending());
    r->release_display_lists();
    ASSERT_TRUE(renderer().wait_for("send_rdp_list", 1));
    EXPECT_TRUE(testkit::eventually([] { return n64os::no_rsp_task_pending(); }));
}

// The kit's view of a waiting game holds only when nothing can run before the next event:
// never while an audio task runs or while its SP message is on its way to the sleeping idle
// loop, so the first time it holds the game thread has taken every message of its chain.
TEST_F(EventsTest, TheGameWaitsOnlyOnceEveryTaskMessageHasBeenTaken) {
    fake_clock();  // no retraces
    ASSERT_EQ(start_events(), "");
    constexpr uint32_t kTasks = 40;
    const uint32_t q = events_queue();
    const uint32_t audio = task(2, 0);
    const uint32_t dead = threads().create_queue(1);
    auto taken = std::make_shared<std::atomic<uint32_t>>(0);
    const uint32_t gate = threads().create_queue(1);
    const uint32_t game = threads().create(2, 10, [=](uint8_t* rdram, DedaraContext*) {
        n64os::mesg_recv(rdram, gate, 0, kMesgBlock);
        for (uint32_t i = 0; i < kTasks; ++i) {
            n64os::submit_sp_task(rdram, audio);
            n64os::mesg_recv(rdram, q, 0, kMesgBlock);
            taken->fetch_add(1);
        }
        n64os::mesg_recv(rdram, dead, 0, kMesgBlock);
    });
    threads().boot({game});
    ASSERT_TRUE(testkit::eventually([&] { return game_threads_wait(); }));
    n64os::post_host_message(gate, 0, false, n64os::MessageSource::VI);
    // Polled without a pause, to meet every moment the chain is between two steps.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!game_threads_wait()) ASSERT_LT(std::chrono::steady_clock::now(), end) << "the chain did not end";
    EXPECT_EQ(taken->load(), kTasks);
    EXPECT_EQ(g_audio_tasks.load(), static_cast<int>(kTasks));
}

// An audio task counts as pending from its submission until its microcode has run, with
// no graphics work at all.
TEST_F(EventsTest, AnAudioTaskIsPendingUntilItsMicrocodeHasRun) {
    static std::atomic<bool> running, release;
    running = false;
    release = false;
    n64os::set_rsp_microcode_lookup([](const n64os::OSTask&) -> n64os::RspMicrocodeFn {
        return [](uint8_t*, uint32_t) {
            running = true;
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return n64os::kRspExitNormal;
        };
    });
    ASSERT_EQ(start_events(), "");
    EXPECT_TRUE(n64os::no_rsp_task_pending());
    n64os::submit_sp_task(rdram_, task(2, 0));
    EXPECT_FALSE(n64os::no_rsp_task_pending());
    ASSERT_TRUE(testkit::eventually([] { return running.load(); }));
    EXPECT_FALSE(n64os::no_rsp_task_pending());
    release = true;
    EXPECT_TRUE(testkit::eventually([] { return n64os::no_rsp_task_pending(); }));
}

// Before the game registers its event messages, finished work posts nothing.
TEST_F(EventsTest, EventsWithoutARegisteredMessagePostNothing) {
    ASSERT_EQ(start_events(), "");
    const uint32_t gfx = task(n64os::kGraphicsTask, 0x80234560u);
    const uint32_t audio = task(2, 0);
    Journal& log = journal();
    const uint32_t dead = threads().create_queue(1);
    const uint32_t game = threads().create(2, 10, [=, &log](uint8_t* rdram, DedaraContext*) {
        n64os::submit_sp_task(rdram, gfx);
        n64os::submit_sp_task(rdram, audio);
        log.add("done");
        n64os::mesg_recv(rdram, dead, 0, kMesgBlock);
    });
    threads().boot({game});
    ASSERT_TRUE(log.wait_for_size(1));
    ASSERT_TRUE(testkit::eventually([] { return n64os::no_rsp_task_pending(); }));
    n64os::send_si_message();
    EXPECT_TRUE(n64os::no_host_messages_pending());
}

TEST_F(EventsTest, AnAudioTaskWithoutMicrocodeIsFatal) {
    EXPECT_EXIT(
        {
            ASSERT_EQ(start_events(), "");
            const uint32_t bad = task(3, 0);
            const uint32_t dead = threads().create_queue(1);
    const uint32_t game = threads().create(2, 10, [=](uint8_t* rdram, DedaraContext*) {
                n64os::submit_sp_task(rdram, bad);
                n64os::mesg_recv(rdram, dead, 0, kMesgBlock);
            });
            threads().boot({game});
            for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        },
        testing::ExitedWithCode(1),
        "No registered RSP ucode for 3 \\(returned `nullptr`\\)\nFailed to execute task type: 3\n"
        "Exiting with exit status '1'. Function task_thread_func, at file lib/R64OverudEreduvo/n64os/src/events.cpp:[0-9]+\n");
}

// At exit the Gfx Thread waits for the runtime to release the renderer, then shuts it down.
TEST_F(EventsTest, TheRendererShutsDownAtExitAfterItsRelease) {
    ASSERT_EQ(start_events(), "");
    testkit::TestRuntime::set_exit(true);
    EXPECT_EQ(renderer().count("shutdown"), 0u);
    testkit::TestRuntime::release_renderer();
    n64os::join_event_threads();
    const auto ops = renderer().ops();
    ASSERT_GE(ops.size(), 2u);
    EXPECT_EQ(ops[ops.size() - 2], "shutdown");
    EXPECT_EQ(ops.back(), "destroy");
}

}  // namespace

// A submitter waits only until the renderer has done its work: four lists in a row a quick
// renderer takes at once return long before the 2 s that four 500 ms waits run out would take;
// and a later list the renderer holds keeps its submitter until it is drawn (or the wait is out).
TEST_F(EventsTest, EachSubmitterIsReleasedOnceTheRendererHasItsWork) {
    ASSERT_EQ(start_events(), "");
    Journal& log = journal();
    testkit::FakeRenderer* r = &renderer();
    const uint32_t gfx = task(n64os::kGraphicsTask, 0x80234560u);
    const uint32_t dead = threads().create_queue(1);
    const uint32_t game = threads().create(2, 10, [=, &log](uint8_t* rdram, DedaraContext*) {
        auto start = std::chrono::steady_clock::now();
        for (uint32_t i = 0; i < 4; ++i) n64os::submit_rdp_list(0x100 * i, 0x100 * i + 0x80);
        const auto took = std::chrono::steady_clock::now() - start;
        log.add(took < std::chrono::milliseconds(1000) ? "released promptly" : "waited the waits out");
        r->hold_display_lists();
        start = std::chrono::steady_clock::now();
        n64os::submit_sp_task(rdram, gfx);
        const bool waited_out = std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(500);
        log.add(r->count("send_display_list") == 1 || waited_out ? "held list seen or wait out"
                                                                  : "held list left early");
        n64os::mesg_recv(rdram, dead, 0, kMesgBlock);
    });
    threads().boot({game});
    ASSERT_TRUE(log.wait_for_size(1));
    ASSERT_TRUE(testkit::eventually([&] { return r->waiting() == 1 || log.entries().size() == 2; }));
    r->release_display_lists();
    ASSERT_TRUE(log.wait_for_size(2));
    EXPECT_EQ(log.entries(), (std::vector<std::string>{"released promptly", "held list seen or wait out"}));
    EXPECT_EQ(renderer().count("send_rdp_list"), 4u);
}

// The graphics are idle only while no action waits in the queue or is in the renderer's hands.
TEST_F(EventsTest, GraphicsAreIdleOnlyWithNoActionQueuedOrInHand) {
    fake_clock();  // held still: after the first retrace's actions no retrace queues more
    ASSERT_EQ(start_events(), "");
    EXPECT_TRUE(testkit::eventually([] { return n64os::graphics_idle(); }));
    testkit::FakeRenderer* r = &renderer();
    r->hold_display_lists();
    const uint32_t gfx = task(n64os::kGraphicsTask, 0x80234560u);
    const uint32_t dead = threads().create_queue(1);
    const uint32_t game = threads().create(2, 10, [=](uint8_t* rdram, DedaraContext*) {
        n64os::submit_sp_task(rdram, gfx);
        n64os::mesg_recv(rdram, dead, 0, kMesgBlock);
    });
    threads().boot({game});
    ASSERT_TRUE(testkit::eventually([&] { return r->waiting() == 1; }));
    EXPECT_FALSE(n64os::graphics_idle());
    r->release_display_lists();
    EXPECT_TRUE(testkit::eventually([] { return n64os::graphics_idle(); }));
}
