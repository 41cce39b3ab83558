// The frame scheduler against fakes of the OS calls: the order in which it starts
// graphics and audio tasks, hands over RDP lists, shows framebuffers and replies.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <string>

#include "dedara/kit.h"
#include "fake_os.h"
#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "translated/boot/hooks.h"
#include "translated/boot/ram.h"
#include "translated/boot/routines.h"

namespace {

using namespace bmk::translated;
using boot_test::FakeOs;
using boot_test::ThreadBlocked;
namespace ram = boot_ram;

// Tasks, framebuffers and queues sit at fixed addresses far apart, so a task's fields cannot run
// into the next one's. G and L differ in having an RDP list, and so in whether a list goes out
// before the RSP part.
constexpr uint32_t kTaskG = 0x80200000u;  // graphics, no RDP list
constexpr uint32_t kTaskL = 0x80200100u;  // graphics with an RDP list
constexpr uint32_t kTaskA = 0x80200200u;  // audio
constexpr uint32_t kTaskB = 0x80200300u;  // audio
constexpr uint32_t kFramebuffer = 0x80380000u;
constexpr uint32_t kOtherFramebuffer = 0x80390000u;
constexpr uint32_t kGfxReply = 0x80220000u;
// A queue's slots begin 0x20 past its address. Eight 4-byte messages fill another 0x20, so the
// graphics queue ends at 0x80220040, exactly where this one starts; a ninth slot would overlap it.
constexpr uint32_t kAudioReply = 0x80220040u;
constexpr uint32_t kClientQueue0 = 0x80230000u;
constexpr uint32_t kClientQueue2 = 0x80230040u;

// Drives the scheduler thread on the test's own host thread. Each time the thread waits with an
// empty event queue, FakeOs calls `on_block`, and the next step posts an event that lets it go on.
// The OS calls recorded between two waits are turned into short lines in `trace`, under the step
// that caused them, so a test compares one list of strings to check both what was called and in
// what order.
class SchedulerTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        boot_hooks::reset();
        boot_test::load_boot_section();
        os = std::make_unique<FakeOs>(rdram_);
        // The lambda reads `dp_answer` when the call happens, not when it is added, so a test can
        // change the answer after SetUp has run.
        os->fakes.add(boot_vram::kOsDpSetNextBuffer, [this](uint8_t*, DedaraContext* ctx) { ctx->v0 = dp_answer; });
        os->create_queue(kGfxReply, kGfxReply + 0x20, 8);
        os->create_queue(kAudioReply, kAudioReply + 0x20, 8);
        os->create_queue(kClientQueue0, kClientQueue0 + 0x20, 8);
        // The message is what tells two tasks on the same reply queue apart when a reply is put
        // into the trace, so it has to differ within a queue.
        make_task(kTaskG, 0, kGfxReply, 0x1111);
        make_task(kTaskL, 0x80210000u, kGfxReply, 0x1112);
        make_task(kTaskA, 0, kAudioReply, 0x2222);
        make_task(kTaskB, 0, kAudioReply, 0x3333);
        names = {{kTaskG, "G"}, {kTaskL, "L"}, {kTaskA, "A"}, {kTaskB, "B"}};

        // Tests start from an initialised scheduler with one client, at index 0. A test that calls
        // `scheduler_add_client` itself gets the places after that one.
        testkit::ContextBuilder ctx(rdram_, ram::kPiRequestMessages - 16);
        scheduler_init(rdram_, ctx);
        ctx.arg(0, 0x8004A1A0).arg(1, kClientQueue0);
        scheduler_add_client(rdram_, ctx);
        // Drops what the set-up itself called. This must happen before `collect` first runs, since
        // `seen` counts from the start of the recorded calls.
        os->fakes.clear_calls();
    }
    // FakeOs was built on `rdram_`, so it goes before the base class tears down. The hooks outlive
    // a fixture and are reset at both ends, so that none leaks into another test.
    void TearDown() override {
        os.reset();
        boot_hooks::reset();
        RdramTest::TearDown();
    }
    // A `list` of 0 also gives a length of 0, which makes a task without an RDP list. Audio tasks
    // are given the framebuffer as well, and no test expects a swap from them.
    void make_task(uint32_t task, uint32_t list, uint32_t reply, uint32_t message) {
        const int32_t t = static_cast<int32_t>(task);
        dedara::sw(rdram_, t + ram::kTaskRdpList, list);
        dedara::sw(rdram_, t + ram::kTaskRdpLength, list ? 0x180 : 0);
        dedara::sw(rdram_, t + ram::kTaskFramebuffer, kFramebuffer);
        dedara::sw(rdram_, t + ram::kTaskReplyQueue, reply);
        dedara::sw(rdram_, t + ram::kTaskReplyMessage, message);
    }

    // Turns a recorded call into its trace line, or into an empty string for calls the trace
    // leaves out. A call with unexpected arguments gets a line with "?", so it fails the
    // comparison instead of vanishing.
    std::string describe(const testkit::RecordedCall& c) {
        const uint32_t a0 = static_cast<uint32_t>(c.a0);
        switch (c.vram) {
            // The start call receives the address of the RSP part inside the task, so the offset
            // is taken off before the name is looked up. An address that matches no task adds an
            // empty name and shows as "rsp " alone.
            case os_vram::kSpTaskStartGo: return "rsp " + names[a0 - ram::kTaskRsp];
            case os_vram::kSpTaskYield: return "yield";
            case os_vram::kViSwapBuffer: return a0 == kFramebuffer ? "swap" : "swap ?";
            // The size is a 64-bit argument, passed in the register pair a2 and a3, so its low
            // word is in a3. Both address and size must be those given to L in SetUp.
            case boot_vram::kOsDpSetNextBuffer: return a0 == 0x80210000u && c.a3 == 0x180 ? "rdp L" : "rdp ?";
            case os_vram::kMesgSend:
                if (a0 == kGfxReply) return std::string("reply ") + (c.a1 == 0x1111 ? "G" : "L");
                if (a0 == kAudioReply) return std::string("reply ") + (c.a1 == 0x2222 ? "A" : "B");
                return "";  // retrace messages to clients
            default: return "";
        }
    }
    // `seen` carries over from call to call, so a recorded call is described once. Clearing the
    // recorded calls in the middle of a run would leave `seen` past the end and lose the calls
    // that follow.
    void collect() {
        const auto calls = os->fakes.calls();
        for (; seen < calls.size(); ++seen) {
            const std::string line = describe(calls[seen]);
            if (!line.empty()) trace.push_back(line);
        }
    }
    using Step = std::pair<std::string, std::function<void()>>;
    // Runs the scheduler thread; each time it waits for an event the next step posts
    // something. After the last step the thread stays blocked and the run ends.
    void run(std::vector<Step> steps) {
        std::size_t next = 0;
        // The lambda refers to locals of `run`, so it is good only while `run` is active. A return
        // without posting leaves the thread blocked, which FakeOs turns into ThreadBlocked.
        os->on_block = [&](uint32_t queue) {
            // A failed ASSERT leaves just this lambda. Nothing is posted then, so the run ends
            // here, and the step count at the end fails too if steps were left.
            ASSERT_EQ(queue, ram::kSchedEventQueue);
            // Calls made since the last wait belong to the previous step, so they are taken in
            // before the new step's "> " line is added.
            collect();
            if (next < steps.size()) {
                trace.push_back("> " + steps[next].first);
                steps[next++].second();
            }
        };
        EXPECT_THROW(boot_test::run_entry(rdram_, boot_vram::kSchedulerThreadMain, ram::kSchedulerStackTop, 0),
                     ThreadBlocked);
        // A wait on the wrong queue returns before it collects, so the calls leading up to it are
        // picked up here and still show in the trace.
        collect();
        EXPECT_EQ(next, steps.size());
    }
    // The tasks are posted before the event, so they are already queued when the scheduler wakes
    // up. The lambda keeps copies, as it runs after this function has returned. A full queue fails
    // the ASSERT.
    Step event(const std::string& name, uint32_t message, std::vector<std::pair<uint32_t, uint32_t>> posts = {}) {
        return {name, [this, message, posts] {
                    for (auto [queue, task] : posts) ASSERT_TRUE(os->post(queue, task));
                    ASSERT_TRUE(os->post(ram::kSchedEventQueue, message));
                }};
    }
    // The messages 0, 1 and 2 are those `scheduler_init` binds to the retrace, the RDP event and
    // the RSP event; the init test checks the same numbers.
    Step retrace(std::vector<std::pair<uint32_t, uint32_t>> posts = {}) { return event("retrace", 0, posts); }
    Step rdp_done() { return event("rdp done", 1); }
    Step rsp_done() { return event("rsp done", 2); }
    uint8_t byte(uint32_t addr) { return dedara::lbu(rdram_, static_cast<int32_t>(addr)); }

    std::unique_ptr<FakeOs> os;
    std::map<uint32_t, std::string> names;
    std::vector<std::string> trace;
    std::size_t seen = 0;
    // 0 accepts an RDP list and -1 refuses it.
    int32_t dp_answer = 0;
};

using Trace = std::vector<std::string>;
// A queue and the task to put there, in the form that `retrace` takes.
const std::pair<uint32_t, uint32_t> kGfxG{ram::kGfxTaskQueue, kTaskG};
const std::pair<uint32_t, uint32_t> kGfxL{ram::kGfxTaskQueue, kTaskL};
const std::pair<uint32_t, uint32_t> kAudioA{ram::kAudioTaskQueue, kTaskA};
const std::pair<uint32_t, uint32_t> kAudioB{ram::kAudioTaskQueue, kTaskB};

TEST_F(SchedulerTest, InitCreatesQueuesBindingsAndTheThread) {
    const uint32_t sp = ram::kPiRequestMessages - 16;
    testkit::ContextBuilder ctx(rdram_, sp);
    ctx.ra(0x80001234u);
    // SetUp has already run `scheduler_init` once. Without clearing both records, the counts below
    // would be four bindings and two threads.
    os->fakes.clear_calls();
    os->threads.clear();
    // Its 32-byte frame holds the thread's stack top and priority as the fifth and sixth
    // arguments and the return address at +28; the caller's frame above stays as it was.
    testkit::scribble(rdram_, sp - 16, 48);
    // The model takes the scribbled bytes as they are, so a stray write shows up as a difference.
    // It starts 16 bytes into the new frame, leaving out the argument slots at its bottom, and
    // reaches 32 bytes into the caller's side.
    testkit::RamModel frame = testkit::ram_model(rdram_, sp - 16, 48);
    frame.set32(sp - 32 + 16, ram::kSchedulerStackTop);
    frame.set32(sp - 32 + 20, 13);
    frame.set32(sp - 32 + 28, 0x80001234u);
    scheduler_init(rdram_, ctx);
    EXPECT_EQ(ctx->sp, static_cast<int32_t>(sp));
    EXPECT_EQ(ctx->ra, static_cast<int32_t>(0x80001234u));
    EXPECT_EQ(testkit::ram_differences(rdram_, frame), "");
    EXPECT_EQ(byte(ram::kViRetraceCount), 1u);
    // The client added in SetUp is forgotten, because a new init starts the count at 0.
    EXPECT_EQ(byte(ram::kClientCount), 0u);
    const auto binds = os->fakes.calls_to(os_vram::kSetEventMesg);
    ASSERT_EQ(binds.size(), 2u);
    // In libultra, event 9 is the RDP's and event 4 the RSP's. They must arrive as messages 1 and
    // 2, or the scheduler would take one for the other.
    EXPECT_EQ(std::make_pair(binds[0].a0, binds[0].a2), std::make_pair(int64_t{9}, int64_t{1}));
    EXPECT_EQ(std::make_pair(binds[1].a0, binds[1].a2), std::make_pair(int64_t{4}, int64_t{2}));
    const auto vi = os->fakes.calls_to(os_vram::kViSetEvent);
    ASSERT_EQ(vi.size(), 1u);
    EXPECT_EQ(vi[0].a0, static_cast<int32_t>(ram::kSchedEventQueue));
    // Message 0, sent at each retrace rather than at every second or later one.
    EXPECT_EQ(vi[0].a1, 0);
    EXPECT_EQ(vi[0].a2, 1);
    for (auto [queue, slots] : {std::pair{ram::kGfxTaskQueue, 3u}, {ram::kAudioTaskQueue, 3u}, {ram::kSchedEventQueue, 5u}}) {
        // The word at +0x10 of a libultra message queue is its capacity.
        EXPECT_EQ(dedara::lwu(rdram_, static_cast<int32_t>(queue) + 0x10), slots);
    }
    ASSERT_EQ(os->threads.size(), 1u);
    EXPECT_EQ(os->threads[0].id, 20u);
    EXPECT_EQ(os->threads[0].entry, boot_vram::kSchedulerThreadMain);
    EXPECT_EQ(os->threads[0].stack_top, ram::kSchedulerStackTop);
    EXPECT_EQ(os->threads[0].priority, 13u);
}

TEST_F(SchedulerTest, AFourthClientIsRefused) {
    testkit::ContextBuilder ctx(rdram_);
    // SetUp took place 0, so the calls for 1 and 2 are accepted and the call for 3 finds all three
    // places taken. v0 is the count before the call in each case, so 3 is the answer to a refusal.
    for (uint32_t i = 1; i < 4; ++i) {
        ctx.arg(1, kClientQueue0 + 0x100 * i);
        scheduler_add_client(rdram_, ctx);
        EXPECT_EQ(ctx->v0, i);
    }
    EXPECT_EQ(byte(ram::kClientCount), 3u);
    // Byte offset 8 is the third place. It still holds the queue added with i = 2, so the refused
    // client did not overwrite it.
    EXPECT_EQ(dedara::lwu(rdram_, static_cast<int32_t>(ram::kClientQueues + 8)), kClientQueue0 + 0x200);
    EXPECT_EQ(dedara::lwu(rdram_, static_cast<int32_t>(ram::kClientCount + 4)), 0u);  // last_framebuffer untouched
}

TEST_F(SchedulerTest, FrameFinishesAtWhicheverEventComesSecond) {
    // Neither event alone ends the frame. After the RSP event the trace has no swap; the RDP event
    // then brings the swap first and the reply after it, when the framebuffer has already been
    // handed over.
    run({retrace({kGfxG}), rsp_done(), rdp_done()});
    EXPECT_EQ(trace, (Trace{"> retrace", "rsp G", "> rsp done", "> rdp done", "swap", "reply G"}));
    EXPECT_EQ(dedara::lwu(rdram_, static_cast<int32_t>(ram::kLastFramebuffer)), kFramebuffer);
    EXPECT_EQ(byte(ram::kGfxState), 0u);
    EXPECT_EQ(os->drain(kGfxReply), std::vector<uint32_t>{0x1111});
}

TEST_F(SchedulerTest, FrameFinishesAtTheRspEventWhenTheRdpWasFirst) {
    run({retrace({kGfxG}), rdp_done(), rsp_done()});
    EXPECT_EQ(trace, (Trace{"> retrace", "rsp G", "> rdp done", "> rsp done", "swap", "reply G"}));
}

TEST_F(SchedulerTest, ATaskWhoseFramebufferIsShownWaitsForTheNextRetrace) {
    // The fake keeps giving this answer for the whole run, so the start at the second retrace
    // cannot come from a changed framebuffer.
    os->current_framebuffer = kFramebuffer;
    run({retrace({kGfxG}), retrace(), rsp_done(), rdp_done()});
    // The second retrace starts it without asking for the framebuffers again.
    EXPECT_EQ(trace, (Trace{"> retrace", "> retrace", "rsp G", "> rsp done", "> rdp done", "swap", "reply G"}));
    EXPECT_EQ(os->fakes.count(os_vram::kViGetCurrentFramebuffer), 1u);
}

TEST_F(SchedulerTest, AnAudioTaskDuringTheGraphicsRspPartYieldsAndStartsAtItsEnd) {
    // The first RSP event ends G's RSP part and lets A start, and the second one belongs to A. G
    // then lacks just its RDP event, which completes the frame after A has been answered.
    run({retrace({kGfxG}), retrace({kAudioA}), rsp_done(), rsp_done(), rdp_done()});
    EXPECT_EQ(trace, (Trace{"> retrace", "rsp G", "> retrace", "yield", "> rsp done", "rsp A", "> rsp done",
                            "reply A", "> rdp done", "swap", "reply G"}));
}

// The runtime's yielded query always answers 0; a console that yields the graphics task
// runs the audio task in between and resumes the graphics task at the audio task's end.
TEST_F(SchedulerTest, AYieldedGraphicsTaskIsResumedAfterTheAudioTask) {
    // Now the first RSP event means that G was set aside, not finished. It needs another RSP event
    // after its resume before the RDP event can complete the frame.
    os->yielded_answer = 1;
    std::vector<uint32_t> states;  // gfx_state after the yield and after the resume
    // A step runs while the thread is blocked, so the state read here is the one left by the event
    // before: 4 while G is set aside and A runs. The next step reads 1, with G running again.
    const Step audio_done{"rsp done", [&] {
                              states.push_back(byte(ram::kGfxState));
                              ASSERT_TRUE(os->post(ram::kSchedEventQueue, 2));
                          }};
    const Step graphics_done{"rsp done", [&] {
                                 states.push_back(byte(ram::kGfxState));
                                 ASSERT_TRUE(os->post(ram::kSchedEventQueue, 2));
                             }};
    run({retrace({kGfxG}), retrace({kAudioA}), rsp_done(), audio_done, graphics_done, rdp_done()});
    EXPECT_EQ(trace, (Trace{"> retrace", "rsp G", "> retrace", "yield", "> rsp done", "rsp A", "> rsp done",
                            "reply A", "rsp G", "> rsp done", "> rdp done", "swap", "reply G"}));
    EXPECT_EQ(states, (std::vector<uint32_t>{4, 1}));
    std::vector<uint32_t> loads;
    for (const auto& c : os->fakes.calls_to(os_vram::kSpTaskLoad)) loads.push_back(static_cast<uint32_t>(c.a0));
    EXPECT_EQ(loads, (std::vector<uint32_t>{kTaskG + ram::kTaskRsp, kTaskA + ram::kTaskRsp, kTaskG + ram::kTaskRsp}));
    const auto queries = os->fakes.calls_to(os_vram::kSpTaskYielded);
    // The query is made once, at the RSP event that follows the yield request. The later RSP
    // events, for A's end and G's real end, do not ask.
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(static_cast<uint32_t>(queries[0].a0), kTaskG + ram::kTaskRsp);
    EXPECT_EQ(byte(ram::kGfxResumeCount), 1u);
    EXPECT_EQ(byte(ram::kGfxState), 0u);
    EXPECT_EQ(byte(ram::kAudioBusy), 0u);
}

TEST_F(SchedulerTest, TheRdpListGoesFirstAndItsEventDoesNotFinishTheFrame) {
    // The first RDP event belongs to the list and starts the RSP part. The frame still needs one
    // RSP and one RDP event after that, hence two RDP events in this run.
    run({retrace({kGfxL}), rdp_done(), rsp_done(), rdp_done()});
    EXPECT_EQ(trace, (Trace{"> retrace", "rdp L", "> rdp done", "rsp L", "> rsp done", "> rdp done", "swap", "reply L"}));
}

TEST_F(SchedulerTest, ARefusedRdpListIsDroppedAndTheRspPartStartsNextRetrace) {
    dp_answer = -1;
    // No RDP event is posted, as a refused list never produces one. The task must go on from the
    // retrace alone, or it would stay stuck.
    run({retrace({kGfxL}), retrace()});
    EXPECT_EQ(trace, (Trace{"> retrace", "rdp L", "> retrace", "rsp L"}));
    EXPECT_EQ(byte(ram::kRdpListState), 0u);
}

TEST_F(SchedulerTest, AnRdpListWaitsWhileItsFramebufferIsQueued) {
    os->next_framebuffer = kFramebuffer;
    const Step released{"retrace, released", [this] {
                            os->next_framebuffer = kOtherFramebuffer;
                            ASSERT_TRUE(os->post(ram::kSchedEventQueue, 0));
                        }};
    // `rdp_list_state` as each event arrives: 2 while the list waits, 1 once submitted, 0 when done.
    std::vector<uint32_t> states;
    // Wraps a step so that the list's state is noted before the step posts. `post` is a copy
    // because `step` is gone once the wrapper returns.
    const auto seen_state = [&](Step step) {
        return Step{step.first, [&, post = step.second] {
                        states.push_back(byte(ram::kRdpListState));
                        post();
                    }};
    };
    run({seen_state(retrace({kGfxL})), seen_state(retrace()), seen_state(released), seen_state(rdp_done())});
    // The wrapper reads before its event is handled, so the state after the last event has to be
    // read separately. This gives the final 0.
    states.push_back(byte(ram::kRdpListState));
    EXPECT_EQ(trace, (Trace{"> retrace", "> retrace", "> retrace, released", "rdp L", "> rdp done", "rsp L"}));
    EXPECT_EQ(states, (std::vector<uint32_t>{0, 2, 2, 1, 0}));
}

TEST_F(SchedulerTest, AudioTasksStartOneAtATimeAtRetraces) {
    // The second retrace comes while A is still running and starts nothing. A's end does not start
    // B either; B waits for the retrace after it.
    run({retrace({kAudioA, kAudioB}), retrace(), rsp_done(), retrace()});
    EXPECT_EQ(trace, (Trace{"> retrace", "rsp A", "> retrace", "> rsp done", "reply A", "> retrace", "rsp B"}));
}

TEST_F(SchedulerTest, RetracesReachEveryClientButAFullQueueMissesThem) {
    // With one slot, the second retrace finds this queue full. The scheduler must drop that
    // message rather than wait, or the other clients would stop getting theirs.
    os->create_queue(kClientQueue2, kClientQueue2 + 0x20, 1);
    testkit::ContextBuilder ctx(rdram_);
    ctx.arg(1, ram::kMainClientQueue);
    os->create_queue(ram::kMainClientQueue, ram::kMainClientSlots, 4);
    scheduler_add_client(rdram_, ctx);
    ctx.arg(1, kClientQueue2);
    scheduler_add_client(rdram_, ctx);
    run({retrace(), retrace(), event("unknown", 7)});
    // The message is the address of a record in the thread's own stack frame, 0x24 below the stack
    // top (16 + 0x60 - 0x4C). Clients therefore all get the same pointer at each retrace.
    const uint32_t record = ram::kSchedulerStackTop - 16 - 0x60 + 0x4C;
    EXPECT_EQ(os->drain(kClientQueue0), (std::vector<uint32_t>{record, record}));
    EXPECT_EQ(os->drain(ram::kMainClientQueue), (std::vector<uint32_t>{record, record}));
    EXPECT_EQ(os->drain(kClientQueue2), (std::vector<uint32_t>{record}));
    EXPECT_EQ(dedara::lh(rdram_, static_cast<int32_t>(record)), 1);
    // Messages to clients have no trace line, and event 7 makes the scheduler do nothing, so just
    // the step names remain.
    EXPECT_TRUE(trace == (Trace{"> retrace", "> retrace", "> unknown"}));
}

TEST_F(SchedulerTest, OsDpSetNextBufferHandsTheListToTheHook) {
    // Static, so that the hook's lambda can reach them without capturing anything.
    static uint32_t seen_list, seen_size;
    boot_hooks::set_rdp_buffer_hook([](uint8_t*, DedaraContext* ctx) {
        seen_list = static_cast<uint32_t>(ctx->a0);
        seen_size = static_cast<uint32_t>(ctx->a3);
        ctx->v0 = 0;
    });
    testkit::ContextBuilder ctx(rdram_);
    // The 64-bit size needs an even register pair, so it goes to arguments 2 and 3 and argument 1
    // stays unused.
    ctx.arg(0, 0x80210000).arg64(2, 0x180);
    // A value other than 0, so that the 0 below shows the call really wrote its answer.
    ctx->v0 = 5;
    osDpSetNextBuffer(rdram_, ctx);
    EXPECT_EQ(ctx->v0, 0);
    EXPECT_EQ(seen_list, 0x80210000u);
    EXPECT_EQ(seen_size, 0x180u);
    // Without the runtime's hook the list goes nowhere, and the answer is still 0.
    boot_hooks::reset();
    seen_list = 0;
    ctx->v0 = 5;
    osDpSetNextBuffer(rdram_, ctx);
    EXPECT_EQ(ctx->v0, 0);
    EXPECT_EQ(seen_list, 0u) << "the reset took the hook away";
}

// The reset puts the default idle loop back: without the runtime's loop the idle thread
// ends the program with its message.
using SchedulerDeathTest = SchedulerTest;

TEST_F(SchedulerDeathTest, TheResetTakesTheIdleLoopAway) {
    // If this loop were still in place, the child process would print another message and exit
    // with 0. EXPECT_DEATH fails on both counts.
    boot_hooks::set_idle_loop([](uint8_t*) {
        std::fprintf(stderr, "the test's loop\n");
        std::exit(0);
    });
    boot_hooks::reset();
    EXPECT_DEATH(boot_hooks::idle_loop(rdram_), "The idle thread has no idle loop to run");
}

}  // namespace
