// The frame scheduler on the OS layer when its event queue is full: the test plays the
// RSP and the RDP, posting their done messages from one host thread as the Gfx Thread does,
// at points where the scheduler holds the turn (inside its RSP start and yield calls), so
// that the messages are taken, retried and delivered in a chosen order. The scheduler, the
// queues, the host messages and the idle loop are the real ones.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dedara/os_layer_replacements.h"
#include "n64os/messages.h"
#include "n64os/threads.h"
#include "scheduler_game.h"
#include "translated/boot/ram.h"
#include "translated/boot/routines.h"

namespace {

using namespace scheduler_game;
using n64os::MessageSource;
namespace ram = bmk::translated::boot_ram;
namespace os_vram = bmk::translated::os_vram;

constexpr uint32_t kFb = 0x80300000u;

// A host thread that posts the messages it is given, in order, as one event thread does.
class Poster {
public:
    Poster() : thread_([this] { loop(); }) {}
    ~Poster() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    struct Message {
        uint32_t mq;
        uint32_t msg;
        MessageSource source;
    };
    // Returns once all of them have been posted.
    void post(const std::vector<Message>& messages) {
        std::unique_lock lock(mutex_);
        todo_.insert(todo_.end(), messages.begin(), messages.end());
        cv_.notify_all();
        cv_.wait(lock, [&] { return todo_.empty(); });
    }

private:
    void loop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            cv_.wait(lock, [&] { return done_ || !todo_.empty(); });
            if (done_) return;
            while (!todo_.empty()) {
                const Message m = todo_.front();
                n64os::post_host_message(m.mq, m.msg, false, m.source);
                todo_.pop_front();
            }
            cv_.notify_all();
        }
    }
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Message> todo_;
    bool done_ = false;
    std::thread thread_;
};

// Where the scheduler thread stops until the test lets it go on.
class Stop {
public:
    // On the scheduler thread: announce the stop and wait to be let go.
    void reach() {
        std::unique_lock lock(mutex_);
        reached_ = true;
        cv_.notify_all();
        cv_.wait_for(lock, std::chrono::seconds(10), [&] { return released_; });
    }
    bool wait_reached() {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return reached_; });
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        cv_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool reached_ = false;
    bool released_ = false;
};

testkit::Journal* g_log = nullptr;
Stop* g_rsp_stop = nullptr;
Stop* g_send_stop = nullptr;
std::atomic<bool> g_stop_after_send{false};

bool on_scheduler() { return n64os::current_thread_address() == ram::kSchedulerThread; }

class SchedulerEventOrderTest : public SchedulerGameTest {
protected:
    void SetUp() override {
        SchedulerGameTest::SetUp();
        // Timer, SP and DP messages are retried when their queue is full, as the program sets it.
        n64os::set_requeue_mask({true, true, false, false, false, false, true});
        g_log = &journal();
        g_rsp_stop = &rsp_stop;
        g_send_stop = &send_stop;
        g_stop_after_send.store(false);
        // The RSP start of a graphics task stops the scheduler, as the runtime's wait for the
        // renderer does; the test posts the events meanwhile.
        fakes.add(os_vram::kSpTaskStartGo, [](uint8_t*, DedaraContext* ctx) {
            if (!on_scheduler()) return;
            const uint32_t task = static_cast<uint32_t>(ctx->a0) - ram::kTaskRsp;
            if (task == gfx_task(0)) {
                g_log->add("start G");
                g_rsp_stop->reach();
            } else {
                g_log->add(task == audio_task(0) ? "start A" : "start ?");
            }
        });
        fakes.add(os_vram::kSpTaskYield, [](uint8_t*, DedaraContext*) { g_log->add("yield"); });
        // The retrace message to a client, once armed: the scheduler stops after the send.
        fakes.add(os_vram::kMesgSend, [](uint8_t* rdram, DedaraContext* ctx) {
            const bool client = static_cast<uint32_t>(ctx->a0) == kFrameQueue;
            dedara::mesg_send_dedara(rdram, ctx);
            if (on_scheduler() && client && g_stop_after_send.exchange(false)) g_send_stop->reach();
        });
        fakes.add(os_vram::kViSwapBuffer, [](uint8_t*, DedaraContext* ctx) {
            g_log->add(static_cast<uint32_t>(ctx->a0) == kFb ? "swap" : "swap ?");
        });
    }
    void TearDown() override {
        rsp_stop.release();
        send_stop.release();
        SchedulerGameTest::TearDown();
        fakes.reset();
    }
    uint32_t replies(uint32_t mq) { return static_cast<uint32_t>(n64os::mesg_queue(rdram_, mq)->valid_count); }

    testkit::Fakes fakes;
    Stop rsp_stop;
    Stop send_stop;
};

using Steps = std::vector<std::string>;

// A graphics task's RSP part is running when an audio task arrives with a retrace: the
// scheduler asks for a yield. Its event queue fills with retraces before the task's
// RSP-done message arrives, so that message waits for room, and the RDP-done message
// follows while it waits. The scheduler takes the RSP-done first and then the RDP-done,
// which finishes the frame (the other way round the frame would never finish: the RDP-done
// would come while the RSP part still counted as busy, and the RSP-done only start the
// audio task).
TEST_F(SchedulerEventOrderTest, AnRspDoneThatWaitedForRoomStillComesBeforeTheRdpDone) {
    fill_gfx_task(0, kFb, 0);
    fill_audio_task(0);
    boot(0x8000FD00u, false);  // the main thread parks; the test sends the tasks
    // One client, the main loop's queue: after the retrace that starts the task the
    // scheduler makes one queue call (the send to it) before it receives again.
    dedara::sb(rdram_, sx(ram::kClientCount), 1);
    Poster gfx;

    // A retrace with the graphics task queued: its RSP part starts.
    gfx.post({{ram::kGfxTaskQueue, gfx_task(0), MessageSource::Timer}, {ram::kSchedEventQueue, 0, MessageSource::VI}});
    ASSERT_TRUE(rsp_stop.wait_reached());
    // While the renderer has it: an audio task, five retraces (the event queue's five
    // slots) and the RSP-done message, which finds no room at the send to the client.
    std::vector<Poster::Message> burst = {{ram::kAudioTaskQueue, audio_task(0), MessageSource::Timer}};
    for (int i = 0; i < 5; ++i) burst.push_back({ram::kSchedEventQueue, 0, MessageSource::VI});
    burst.push_back({ram::kSchedEventQueue, 2, MessageSource::SP});
    gfx.post(burst);
    g_stop_after_send.store(true);
    rsp_stop.release();
    // The RDP is done before the scheduler receives again.
    ASSERT_TRUE(send_stop.wait_reached());
    gfx.post({{ram::kSchedEventQueue, 1, MessageSource::DP}});
    send_stop.release();
    ASSERT_TRUE(settled());
    // The first retrace finds the audio task waiting: the yield; the RSP-done starts the
    // audio task, the RDP-done finishes the frame.
    EXPECT_EQ(journal().entries(), (Steps{"start G", "yield", "start A", "swap"}));
    EXPECT_EQ(byte(ram::kGfxState), 0u);
    EXPECT_EQ(replies(kGfxReplyQueue), 1u);

    // The audio task's end: its reply.
    gfx.post({{ram::kSchedEventQueue, 2, MessageSource::SP}});
    ASSERT_TRUE(settled());
    EXPECT_EQ(replies(kAudioReplyQueue), 1u);
    EXPECT_EQ(byte(ram::kAudioBusy), 0u);
    EXPECT_TRUE(n64os::no_host_messages_pending());
}

}  // namespace
