#include "scheduler_game.h"

#include <mutex>

#include "dedara/game.h"
#include "dedara/kit.h"
#include "dedara/rom.h"
#include "hooks/game_services.h"
#include "n64os/events.h"
#include "n64os/messages.h"
#include "n64os/rsp.h"
#include "n64os/threads.h"
#include "savestate/safe_point.h"
#include "translated/boot/hooks.h"
#include "translated/boot/ram.h"
#include "translated/boot/routines.h"
#include "translated/hooks/adjustments.h"
#include "translated/hooks/game_hooks.h"
#include "translated/hooks/hook_services.h"
#include "translated/sections.h"

namespace scheduler_game {

using namespace dedara;
using namespace bmk::translated;
namespace ram = boot_ram;

uint32_t gfx_task(int index) { return kGfxTasks + 0x60u * static_cast<uint32_t>(index); }
uint32_t audio_task(int index) { return kAudioTasks + 0x60u * static_cast<uint32_t>(index); }
uint32_t display_list(int index) { return kDisplayLists + 0x100u * static_cast<uint32_t>(index); }
uint32_t rdp_list(int index) { return kRdpLists + 0x100u * static_cast<uint32_t>(index); }

namespace {

// Appends `value` to the counted list at `list` (count word, then the values).
void append(uint8_t* rdram, uint32_t list, uint32_t value) {
    const uint32_t n = lwu(rdram, sx(list));
    sw(rdram, sx(list + 4 + 4 * n), value);
    sw(rdram, sx(list), n + 1);
}

}  // namespace

// --- the kit-written game ------------------------------------------------------------------

// Starts the scheduler, registers the main loop's queue (client 0) and the main client
// queue (client 1), sets up the PI reply queue and the test's queues, starts the audio
// thread when there is one and runs the scenario named in RAM.
void game_main(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8000F960, 0x8000F962, 0x8000F96A, 0x8000F972, 0x8000F97A, 0x8000F982, 0x8000F98A, 0x8000F992,
                    0x8000F99A, 0x8000F9A2, 0x8000F9AA);
    ctx->sp -= 32;
    sw(rdram, ctx->sp + 28, ctx->ra);
    DEDARA_CALL_VRAM(0x8000F962, boot_vram::kSchedulerInit);
    ctx->a0 = sx(kFrameQueue);
    ctx->a1 = sx(kFrameSlots);
    ctx->a2 = 4;
    DEDARA_CALL_VRAM(0x8000F96A, os_vram::kMesgQueueCreate);
    ctx->a0 = sx(kFrameClient);
    ctx->a1 = sx(kFrameQueue);
    DEDARA_CALL_VRAM(0x8000F972, boot_vram::kSchedulerAddClient);
    DEDARA_CALL_VRAM(0x8000F97A, boot_vram::kMainQueueSetup);
    DEDARA_CALL_VRAM(0x8000F982, boot_vram::kPiManagerSetup);
    ctx->a0 = sx(kGfxReplyQueue);
    ctx->a1 = sx(kGfxReplySlots);
    ctx->a2 = 2;
    DEDARA_CALL_VRAM(0x8000F98A, os_vram::kMesgQueueCreate);
    ctx->a0 = sx(kAudioReplyQueue);
    ctx->a1 = sx(kAudioReplySlots);
    ctx->a2 = 2;
    DEDARA_CALL_VRAM(0x8000F992, os_vram::kMesgQueueCreate);
    ctx->a0 = sx(kParkQueue);
    ctx->a1 = sx(kParkSlots);
    ctx->a2 = 1;
    DEDARA_CALL_VRAM(0x8000F99A, os_vram::kMesgQueueCreate);
    ctx->a0 = lw(rdram, sx(kAudioThreadWord));
    if (ctx->a0 != 0) {
        DEDARA_CALL_VRAM(0x8000F9A2, os_vram::kThreadStart);  // more urgent: runs until it blocks
    }
    ctx->t9 = lw(rdram, sx(kScenario));
    DEDARA_CALL_INDIRECT(0x8000F9AA, ctx->t9);
    ctx->ra = lw(rdram, ctx->sp + 28);
    ctx->sp += 32;
}

// Parks the thread for the rest of the run.
void park(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8000FD00, 0x8000FD02);
    ctx->sp -= 24;
    for (;;) {
        ctx->a0 = sx(kParkQueue);
        ctx->a1 = 0;
        ctx->a2 = os_vram::kMesgBlock;
        DEDARA_CALL_VRAM(0x8000FD02, os_vram::kMesgRecv);
    }
}

// The main loop: one graphics task per retrace message, each sent once the previous one's
// reply came. s0 = frame index; the message slot is at sp+16, the reply at sp+20.
void main_loop(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8000FA00, 0x8000FA02, 0x8000FA0A, 0x8000FA12, 0x8000FA1A);
    ctx->sp -= 32;
    sw(rdram, ctx->sp + 28, ctx->ra);
    for (ctx->s0 = 0; static_cast<uint32_t>(ctx->s0) < lwu(rdram, sx(kFrameCount)); ctx->s0 += 1) {
        ctx->a0 = sx(kFrameQueue);
        ctx->a1 = ctx->sp + 16;
        ctx->a2 = os_vram::kMesgBlock;
        DEDARA_CALL_VRAM(0x8000FA02, os_vram::kMesgRecv);
        sw(rdram, sx(kRetraceTypes), static_cast<uint32_t>(lh(rdram, lw(rdram, ctx->sp + 16))));
        ctx->a0 = sx(ram::kGfxTaskQueue);
        ctx->a1 = sx(gfx_task(static_cast<int>(ctx->s0)));
        ctx->a2 = os_vram::kMesgBlock;
        DEDARA_CALL_VRAM(0x8000FA0A, os_vram::kMesgSend);
        ctx->a0 = sx(kGfxReplyQueue);
        ctx->a1 = ctx->sp + 20;
        ctx->a2 = os_vram::kMesgBlock;
        DEDARA_CALL_VRAM(0x8000FA12, os_vram::kMesgRecv);
        append(rdram, kGfxReplies, lwu(rdram, ctx->sp + 20));
    }
    DEDARA_CALL_VRAM(0x8000FA1A, 0x8000FD00);
}

// A loader on the main thread: the retrace-paced cartridge read of the range in RAM, then
// one graphics task (task 0) and its reply.
void loader(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8000FB00, 0x8000FB02, 0x8000FB0A, 0x8000FB12, 0x8000FB1A);
    ctx->sp -= 32;
    sw(rdram, ctx->sp + 28, ctx->ra);
    ctx->a0 = lw(rdram, sx(kLoadArgs));
    ctx->a1 = lw(rdram, sx(kLoadArgs + 4));
    ctx->a2 = lw(rdram, sx(kLoadArgs + 8));
    DEDARA_CALL_VRAM(0x8000FB02, boot_vram::kRomDmaReadBlocks);
    sw(rdram, sx(kLoadDone), 1);
    ctx->a0 = sx(ram::kGfxTaskQueue);
    ctx->a1 = sx(gfx_task(0));
    ctx->a2 = os_vram::kMesgBlock;
    DEDARA_CALL_VRAM(0x8000FB0A, os_vram::kMesgSend);
    ctx->a0 = sx(kGfxReplyQueue);
    ctx->a1 = ctx->sp + 20;
    ctx->a2 = os_vram::kMesgBlock;
    DEDARA_CALL_VRAM(0x8000FB12, os_vram::kMesgRecv);
    append(rdram, kGfxReplies, lwu(rdram, ctx->sp + 20));
    DEDARA_CALL_VRAM(0x8000FB1A, 0x8000FD00);
}

// The audio thread: registers its queue (client 2), then one audio task per retrace
// message, each sent once the previous one's reply came.
void audio_main(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8000FC00, 0x8000FC02, 0x8000FC0A, 0x8000FC12, 0x8000FC1A, 0x8000FC22, 0x8000FC2A);
    ctx->sp -= 32;
    ctx->a0 = sx(kAudioClientQueue);
    ctx->a1 = sx(kAudioClientSlots);
    ctx->a2 = 4;
    DEDARA_CALL_VRAM(0x8000FC02, os_vram::kMesgQueueCreate);
    ctx->a0 = sx(kAudioClient);
    ctx->a1 = sx(kAudioClientQueue);
    DEDARA_CALL_VRAM(0x8000FC0A, boot_vram::kSchedulerAddClient);
    for (ctx->s0 = 0; static_cast<uint32_t>(ctx->s0) < lwu(rdram, sx(kAudioCount)); ctx->s0 += 1) {
        ctx->a0 = sx(kAudioClientQueue);
        ctx->a1 = ctx->sp + 16;
        ctx->a2 = os_vram::kMesgBlock;
        DEDARA_CALL_VRAM(0x8000FC12, os_vram::kMesgRecv);
        ctx->a0 = sx(ram::kAudioTaskQueue);
        ctx->a1 = sx(audio_task(static_cast<int>(ctx->s0)));
        ctx->a2 = os_vram::kMesgBlock;
        DEDARA_CALL_VRAM(0x8000FC1A, os_vram::kMesgSend);
        ctx->a0 = sx(kAudioReplyQueue);
        ctx->a1 = ctx->sp + 20;
        ctx->a2 = os_vram::kMesgBlock;
        DEDARA_CALL_VRAM(0x8000FC22, os_vram::kMesgRecv);
        append(rdram, kAudioReplies, lwu(rdram, ctx->sp + 20));
    }
    DEDARA_CALL_VRAM(0x8000FC2A, 0x8000FD00);
}

// --- the test audio microcode --------------------------------------------------------------

namespace {

std::mutex g_ucode_mutex;
std::vector<uint32_t> g_ucode_runs;

int audio_ucode(uint8_t*, uint32_t ucode_address) {
    std::lock_guard lock(g_ucode_mutex);
    g_ucode_runs.push_back(ucode_address);
    return n64os::kRspExitNormal;
}

n64os::RspMicrocodeFn audio_lookup(const n64os::OSTask& task) { return task.type == 2 ? &audio_ucode : nullptr; }

}  // namespace

std::vector<uint32_t> audio_ucode_runs() {
    std::lock_guard lock(g_ucode_mutex);
    return g_ucode_runs;
}

// --- fixture -------------------------------------------------------------------------------

void SchedulerGameTest::SetUp() {
    EventThreadTest::SetUp();
    {
        std::lock_guard lock(g_ucode_mutex);
        g_ucode_runs.clear();
    }
    // The boot segment's routines and replacements, as the runtime loads them, and the
    // game's own routines.
    dedara::register_code_sections(section_table(), overlay_section_table());
    dedara::reset_code_sections();
    dedara::overlay_load(0x1000, 0x80000400, 0x100000);
    dedara::register_function_address(kGameMain, &game_main);
    dedara::register_function_address(kMainLoop, &main_loop);
    dedara::register_function_address(kLoader, &loader);
    dedara::register_function_address(kAudioMain, &audio_main);
    dedara::register_function_address(0x8000FD00, &park);

    dedara::GameRecord game;
    game.game_id = "bmk.scheduler";
    game.display_name = "Scheduler test";
    game.thread_start_hook = &bmk::savestate::on_game_thread_created;
    dedara::register_game(game);
    dedara::set_current_game_id("bmk.scheduler");

    // The program's hooks: RDP lists go to the Gfx Thread; save states see the VI state.
    bmk::install_game_hook_services();
    n64os::set_rsp_microcode_lookup(&audio_lookup);
    n64os::set_rsp_callbacks({&n64os::rspInitTables, &n64os::rspRunTask});
    testkit::TestRuntime::set_game_started(true);
    clock = &fake_clock();
}

void SchedulerGameTest::TearDown() {
    EventThreadTest::TearDown();
    namespace hooks = bmk::translated::hooks;
    hooks::reset_hook_services();
    hooks::reset_game_hooks_for_tests();
    hooks::reset_adjustments_for_tests();
    boot_hooks::reset();
    bmk::savestate::reset_machine_parts_for_tests();
    dedara::reset_rom_for_tests();
}

void SchedulerGameTest::fill_gfx_task(int index, uint32_t framebuffer, uint32_t rdp_bytes) {
    const uint32_t t = gfx_task(index);
    sw(rdram_, sx(t + ram::kTaskRdpList), rdp_bytes ? rdp_list(index) : 0);
    sw(rdram_, sx(t + ram::kTaskRdpLength), rdp_bytes);
    sw(rdram_, sx(t + ram::kTaskFramebuffer), framebuffer);
    sw(rdram_, sx(t + ram::kTaskRsp), n64os::kGraphicsTask);
    sw(rdram_, sx(t + ram::kTaskRsp + offsetof(n64os::OSTask, ucode)), 0x80041000u);
    sw(rdram_, sx(t + ram::kTaskRsp + offsetof(n64os::OSTask, data_ptr)), display_list(index));
    sw(rdram_, sx(t + ram::kTaskRsp + offsetof(n64os::OSTask, data_size)), 0x100);
    sw(rdram_, sx(t + ram::kTaskReplyQueue), kGfxReplyQueue);
    sw(rdram_, sx(t + ram::kTaskReplyMessage), 0x100u + static_cast<uint32_t>(index));
}

void SchedulerGameTest::fill_audio_task(int index) {
    const uint32_t t = audio_task(index);
    sw(rdram_, sx(t + ram::kTaskRsp), 2);
    sw(rdram_, sx(t + ram::kTaskRsp + offsetof(n64os::OSTask, ucode)), 0x80050000u + 0x10u * static_cast<uint32_t>(index));
    sw(rdram_, sx(t + ram::kTaskReplyQueue), kAudioReplyQueue);
    sw(rdram_, sx(t + ram::kTaskReplyMessage), 0x200u + static_cast<uint32_t>(index));
}

void SchedulerGameTest::boot(uint32_t scenario, bool audio) {
    sw(rdram_, sx(kScenario), scenario);
    if (audio) {
        audio_thread = threads().create(4, 12, [](uint8_t* rdram, DedaraContext* ctx) {
            dedara::get_function(kAudioMain)(rdram, ctx);
        });
        sw(rdram_, sx(kAudioThreadWord), audio_thread);
    }
    main_thread = threads().create(3, 10, [](uint8_t* rdram, DedaraContext* ctx) {
        dedara::get_function(kGameMain)(rdram, ctx);
    });
    idle_thread = threads().boot({main_thread});
    ASSERT_TRUE(settled());
}

void SchedulerGameTest::start_retraces() {
    ASSERT_EQ(start_events(), "");
    // The first retrace needs no sleep; the VI Thread then waits for the next one.
    ASSERT_TRUE(testkit::eventually([&] { return clock->sleeps() >= 1 && renderer().count("update_screen") >= 1; }));
}

void SchedulerGameTest::next_retrace() {
    const uint64_t before = clock->sleeps();
    const std::size_t screens = renderer().count("update_screen");
    clock->allow_sleeps(1);
    // The retrace is over once the VI Thread sleeps towards the next one and its screen
    // update has been drawn (a retrace whose update is still waiting would merge into it).
    ASSERT_TRUE(testkit::eventually(
        [&] { return clock->sleeps() > before && renderer().count("update_screen") > screens; }));
}

bool SchedulerGameTest::settled() {
    return testkit::eventually([&] { return game_threads_wait(); });
}

}  // namespace scheduler_game
