// The frame scheduler on the OS layer: the main loop and the audio thread send tasks, the
// VI Thread releases one retrace at a time, and the scheduler starts audio tasks first,
// hands graphics tasks and RDP lists to the runtime's Gfx Thread, replies once the RSP and
// RDP parts are done and shows each frame through the VI swap replacement.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dedara/os_layer_replacements.h"
#include "n64os/messages.h"
#include "n64os/threads.h"
#include "scheduler_game.h"
#include "translated/boot/hooks.h"
#include "translated/boot/ram.h"
#include "translated/boot/routines.h"
#include "translated/hooks/game_hooks.h"

namespace {

using namespace scheduler_game;
namespace ram = bmk::translated::boot_ram;
namespace os_vram = bmk::translated::os_vram;

constexpr uint32_t kFb1 = 0x80300000u;
constexpr uint32_t kFb2 = 0x80340000u;

// What the scheduler thread hands to the runtime, in order.
testkit::Journal* g_log = nullptr;

bool on_scheduler() { return n64os::current_thread_address() == ram::kSchedulerThread; }

std::string hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", v);
    return text;
}

std::string task_name(uint32_t rsp_record) {
    const uint32_t task = rsp_record - ram::kTaskRsp;
    for (int i = 0; i < 8; ++i) {
        if (task == gfx_task(i)) return "G" + std::to_string(i);
        if (i < 4 && task == audio_task(i)) return "A" + std::to_string(i);
    }
    return "?" + hex(rsp_record);
}

void logging_rdp_buffer(uint8_t* rdram, DedaraContext* ctx) {
    if (on_scheduler()) {
        std::string name = "?";
        for (int i = 0; i < 8; ++i) {
            if (static_cast<uint32_t>(ctx->a0) == rdp_list(i)) name = "G" + std::to_string(i);
        }
        g_log->add("rdp list " + name + " " + hex(static_cast<uint32_t>(ctx->a3)));
    }
    bmk::translated::hooks::submit_rdp_buffer(rdram, ctx);
}

class SchedulerOnOsTest : public SchedulerGameTest {
protected:
    void SetUp() override {
        SchedulerGameTest::SetUp();
        g_log = &journal();
        // The replacements the scheduler calls, seen on their way to the runtime.
        fakes.add(os_vram::kSpTaskStartGo, [](uint8_t* rdram, DedaraContext* ctx) {
            if (on_scheduler()) g_log->add("start " + task_name(static_cast<uint32_t>(ctx->a0)));
            dedara::sp_task_start_go_dedara(rdram, ctx);
        });
        fakes.add(os_vram::kViSwapBuffer, [](uint8_t* rdram, DedaraContext* ctx) {
            if (on_scheduler()) g_log->add("swap " + hex(static_cast<uint32_t>(ctx->a0)));
            dedara::vi_swap_buffer_dedara(rdram, ctx);
        });
        fakes.add(os_vram::kMesgSend, [](uint8_t* rdram, DedaraContext* ctx) {
            const uint32_t mq = static_cast<uint32_t>(ctx->a0);
            if (on_scheduler()) {
                if (mq == kFrameQueue) g_log->add("retrace");
                if (mq == kGfxReplyQueue || mq == kAudioReplyQueue) {
                    g_log->add("reply " + hex(static_cast<uint32_t>(ctx->a1)));
                }
            }
            dedara::mesg_send_dedara(rdram, ctx);
        });
        bmk::translated::boot_hooks::set_rdp_buffer_hook(&logging_rdp_buffer);
    }
    void TearDown() override {
        SchedulerGameTest::TearDown();
        fakes.reset();
    }
    // Waits until the scheduler has logged `steps` more entries since `before` and the
    // clients have queued the tasks they send on that retrace; returns the new entries.
    std::vector<std::string> outcome(std::size_t before, std::size_t steps, int32_t gfx_queued, int32_t audio_queued) {
        // RAM is read only once every game thread waits in the OS layer, which orders the
        // reads after what the threads wrote.
        EXPECT_TRUE(testkit::eventually([&] {
            return journal().size() >= before + steps && settled() &&
                   n64os::mesg_queue(rdram_, ram::kGfxTaskQueue)->valid_count == gfx_queued &&
                   n64os::mesg_queue(rdram_, ram::kAudioTaskQueue)->valid_count == audio_queued;
        }));
        EXPECT_TRUE(settled());
        const std::vector<std::string> all = journal().entries();
        return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
    }
    // Releases a retrace and returns what the scheduler did for it.
    std::vector<std::string> retrace(std::size_t steps, int32_t gfx_queued, int32_t audio_queued) {
        const std::size_t before = journal().size();
        next_retrace();
        return outcome(before, steps, gfx_queued, audio_queued);
    }
    testkit::Fakes fakes;
};

using Steps = std::vector<std::string>;

TEST_F(SchedulerOnOsTest, AudioFirstThenGraphicsThenTheSwapAndTheReplies) {
    fill_gfx_task(0, kFb1, 0);
    fill_gfx_task(1, kFb2, 0x48);    // with an RDP list
    fill_gfx_task(2, kFb2, 0);       // drawn into the framebuffer on screen
    fill_audio_task(0);
    fill_audio_task(1);
    dedara::sw(rdram_, sx(kFrameCount), 3);
    dedara::sw(rdram_, sx(kAudioCount), 2);
    boot(kMainLoop, true);

    // The clients in their order; nothing was sent before the first retrace.
    EXPECT_EQ(byte(ram::kClientCount), 3u);
    EXPECT_EQ(word(ram::kClientQueues), kFrameQueue);
    EXPECT_EQ(word(ram::kClientQueues + 4), ram::kMainClientQueue);
    EXPECT_EQ(word(ram::kClientQueues + 8), kAudioClientQueue);

    // Retrace 1: no task yet; the clients send theirs on its message.
    start_retraces();
    EXPECT_EQ(outcome(0, 1, 1, 1), Steps{"retrace"});
    EXPECT_EQ(word(kRetraceTypes), 1u);

    // Retrace 2: the audio task starts and takes the RSP; the graphics task is taken but
    // starts only once the audio task is done, and finishes with its RDP part.
    EXPECT_EQ(retrace(6, 1, 1), (Steps{"start A0", "retrace", "reply 200", "start G0", "swap 80300000", "reply 100"}));
    // Retrace 3: the second audio task starts; the RDP list of the next frame goes to the
    // RDP at once (its framebuffer is free), its RSP part after the audio reply.
    EXPECT_EQ(retrace(7, 1, 0),
              (Steps{"start A1", "rdp list G1 48", "retrace", "reply 201", "start G1", "swap 80340000", "reply 101"}));
    // Retrace 4: the third frame draws into the framebuffer now on screen: it waits.
    EXPECT_EQ(retrace(1, 0, 0), Steps{"retrace"});
    EXPECT_EQ(byte(ram::kGfxState), 2u);
    // Retrace 5: it starts without looking at the framebuffers again.
    EXPECT_EQ(retrace(4, 0, 0), (Steps{"start G2", "retrace", "swap 80340000", "reply 102"}));

    // The game threads got every reply.
    EXPECT_EQ(word(kGfxReplies), 3u);
    EXPECT_EQ(word(kGfxReplies + 4), 0x100u);
    EXPECT_EQ(word(kGfxReplies + 12), 0x102u);
    EXPECT_EQ(word(kAudioReplies), 2u);
    EXPECT_EQ(word(kAudioReplies + 8), 0x201u);
    EXPECT_EQ(word(ram::kLastFramebuffer), kFb2);
    EXPECT_EQ(byte(ram::kGfxState), 0u);
    EXPECT_EQ(byte(ram::kAudioBusy), 0u);

    // What the runtime did with them: the audio microcode ran for each audio task, the
    // renderer got the lists in the order the scheduler handed them over, and the screen
    // updates show each swapped framebuffer from the retrace after its swap.
    EXPECT_EQ(audio_ucode_runs(), (std::vector<uint32_t>{0x80050000u, 0x80050010u}));
    ASSERT_TRUE(renderer().wait_for("update_screen", 5));
    std::vector<std::string> lists;
    std::vector<uint32_t> shown;
    for (const testkit::RendererCall& c : renderer().calls()) {
        if (c.op == "update_screen") shown.push_back(c.vi.origin & 0xFFFFF000u);
        if (c.op == "send_display_list") lists.push_back("dl " + hex(c.task.data_ptr));
        if (c.op == "send_rdp_list") lists.push_back("rdp " + hex(c.a) + "-" + hex(c.b));
    }
    EXPECT_EQ(lists, (Steps{"dl 80233000", "rdp 234100-234148", "dl 80233100", "dl 80233200"}));
    EXPECT_EQ(shown, (std::vector<uint32_t>{0, 0, kFb1 & 0x1FFFFFFFu, kFb2 & 0x1FFFFFFFu, kFb2 & 0x1FFFFFFFu}));
}

}  // namespace
