// Re-entering the boot area's routines along a recorded call chain, as a restored thread
// does: a loader blocked in a retrace-paced cartridge read, and the scheduler blocked
// waiting for its next event. The thread is abandoned where it blocked (its host frames
// unwound), then re-entered with the register record and call chain it had there; RAM
// is left as it was, as a restore would bring it back.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "dedara/kit.h"
#include "fake_os.h"
#include "testkit/testkit.h"
#include "translated/boot/hooks.h"
#include "translated/boot/ram.h"
#include "translated/boot/routines.h"

namespace {

using namespace bmk::translated;
using boot_test::FakeOs;
using boot_test::ThreadBlocked;
namespace ram = boot_ram;

struct Snapshot {
    DedaraContext ctx;
    dedara::ResumeRecord chain;
};

// Called inside a fake of a blocking OS call: the thread's state at that point.
Snapshot capture(DedaraContext* ctx) {
    Snapshot s;
    std::memcpy(static_cast<void*>(&s.ctx), ctx, sizeof(DedaraContext));
    s.chain = dedara::game_thread_locals.resume;
    return s;
}

// Re-enters `entry` along the snapshot's chain.
void resume(uint8_t* rdram, Snapshot& s, dedara::Func* entry) {
    dedara::ResumeRecord& r = dedara::game_thread_locals.resume;
    std::memset(&r, 0, sizeof r);
    const uint32_t frames = s.chain.depth;
    for (uint32_t i = 0; i < frames; ++i) r.entries[i] = s.chain.entries[i];
    r.count = frames;
    s.ctx.odd_float_base = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(&s.ctx) + 260);
    dedara::resume_in_progress.store(1);
    entry(rdram, &s.ctx);
    dedara::resume_in_progress.store(0);
}

class BootResumeTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        boot_hooks::reset();
        boot_test::load_boot_section();
        os = std::make_unique<FakeOs>(rdram_);
        os->create_queue(ram::kDmaReplyQueue, ram::kDmaReplySlot, 1);
        os->create_queue(ram::kMainClientQueue, ram::kMainClientSlots, 4);
        dedara::sh(rdram_, static_cast<int32_t>(kRetraceRecord), 1);
    }
    void TearDown() override {
        dedara::resume_in_progress.store(0);
        os.reset();
        boot_hooks::reset();
        RdramTest::TearDown();
    }
    static constexpr uint32_t kRetraceRecord = 0x80250000u;
    std::unique_ptr<FakeOs> os;
};

TEST_F(BootResumeTest, ALoaderBlockedBetweenPiecesContinues) {
    // A 200000-byte sprite block: three pieces, one per retrace.
    std::vector<uint8_t> block;
    for (uint32_t i = 0; i < 12500; ++i) {
        const uint8_t rec[16] = {static_cast<uint8_t>(i % 200), 0, 0, 0, 16, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
        block.insert(block.end(), rec, rec + 16);
    }
    os->rom.assign(0x100000, 0);
    std::copy(block.begin(), block.end(), os->rom.begin() + 0x10000);
    const uint32_t r = ram::kAssetRecord + 32 * 3;
    dedara::sw(rdram_, static_cast<int32_t>(r), 0x10000);
    dedara::sw(rdram_, static_cast<int32_t>(r + 4), 0x10000 + 200000);
    dedara::sw(rdram_, static_cast<int32_t>(r + 8), 0x20000);

    std::optional<Snapshot> saved;
    int retraces = 0;
    os->on_block = [&](uint32_t queue) {
        ASSERT_EQ(queue, ram::kMainClientQueue);
        if (++retraces == 2 && !saved) {
            // Blocked for the second piece: the thread is saved here and abandoned.
            saved = capture(os->blocked_ctx);
            return;
        }
        os->post(queue, kRetraceRecord);
    };
    testkit::ContextBuilder ctx(rdram_, ram::kPiRequestMessages - 16);
    ctx.arg(0, 0).arg(1, 3).arg(2, 0x80280000u);
    ctx->s5 = 0x5555;
    EXPECT_THROW(sprite_set_load(rdram_, ctx), ThreadBlocked);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->chain.depth, 2u);  // the piece read, and its receive
    EXPECT_EQ(os->dmas.size(), 1u);

    resume(rdram_, *saved, &sprite_set_load);
    EXPECT_EQ(saved->ctx.sp, static_cast<int32_t>(ram::kPiRequestMessages - 16));
    EXPECT_EQ(saved->ctx.s5, 0x5555);
    std::vector<uint8_t> out(200000);
    dedara::rdram_read_bytes(rdram_, static_cast<int32_t>(0x80280000u), out.data(), 200000);
    EXPECT_EQ(out, block);
    ASSERT_EQ(os->dmas.size(), 5u);  // the two remaining pieces, then the 4 KiB block halves
    EXPECT_EQ(os->dmas[2].size, 36160u);
    EXPECT_EQ(dedara::lwu(rdram_, static_cast<int32_t>(ram::kSpriteTable + 24 * 199)), 0x80280000u + 16 * 199);
    EXPECT_EQ(dedara::game_thread_locals.resume.depth, 0u);
}

TEST_F(BootResumeTest, TheSchedulerBlockedMidFrameFinishesTheFrame) {
    constexpr uint32_t kTask = 0x80200000u, kReply = 0x80220000u;
    os->create_queue(kReply, kReply + 0x20, 4);
    dedara::sw(rdram_, static_cast<int32_t>(kTask + ram::kTaskFramebuffer), 0x80380000u);
    dedara::sw(rdram_, static_cast<int32_t>(kTask + ram::kTaskReplyQueue), kReply);
    dedara::sw(rdram_, static_cast<int32_t>(kTask + ram::kTaskReplyMessage), 0x1111);
    testkit::ContextBuilder init(rdram_, ram::kPiRequestMessages - 16);
    scheduler_init(rdram_, init);

    std::optional<Snapshot> saved;
    int waits = 0;
    os->on_block = [&](uint32_t queue) {
        ASSERT_EQ(queue, ram::kSchedEventQueue);
        switch (++waits) {
            case 1:  // a frame's task and a retrace: its RSP part starts
                os->post(ram::kGfxTaskQueue, kTask);
                os->post(queue, ram::kEventRetrace);
                break;
            case 2:  // waiting for the task's events: saved here
                saved = capture(os->blocked_ctx);
                break;
            case 3:
                os->post(queue, ram::kEventRspDone);
                break;
            case 4:
                os->post(queue, ram::kEventRdpDone);
                break;
            default:
                break;
        }
    };
    EXPECT_THROW(boot_test::run_entry(rdram_, boot_vram::kSchedulerThreadMain, ram::kSchedulerStackTop, 0), ThreadBlocked);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->chain.depth, 1u);
    EXPECT_EQ(dedara::lbu(rdram_, static_cast<int32_t>(ram::kGfxState)), 1u);
    os->fakes.clear_calls();

    // Re-entered, it takes up its wait again: the frame's state is kept, not set up anew.
    EXPECT_THROW(resume(rdram_, *saved, &scheduler_thread_main), ThreadBlocked);
    EXPECT_EQ(os->fakes.count(os_vram::kViSwapBuffer), 1u);
    EXPECT_EQ(os->drain(kReply), std::vector<uint32_t>{0x1111});
    EXPECT_EQ(dedara::lbu(rdram_, static_cast<int32_t>(ram::kGfxState)), 0u);
}

}  // namespace
