// Cartridge DMA requests: the completion message through the host-message queue, the
// game's PI request, and the requests that are dropped or end the program.
#include <gtest/gtest.h>

#include <vector>

#include "dedara/dma.h"
#include "dedara/os_layer_replacements.h"
#include "dedara/os_replacements.h"
#include "dedara/rom.h"
#include "n64os/messages.h"
#include "testkit/os.h"
#include "testkit/testkit.h"

namespace {

int64_t sx(uint32_t a) { return static_cast<int32_t>(a); }

class DmaCompletionTest : public testkit::GameThreadTest {
protected:
    void SetUp() override {
        GameThreadTest::SetUp();
        // 320 KiB of bytes that do not repeat on power-of-two strides, so that an address
        // that loses a bit reads other bytes.
        std::vector<uint8_t> rom(0x50000);
        for (std::size_t k = 0; k < rom.size(); ++k) rom[k] = static_cast<uint8_t>((k * 2654435761u) >> 24);
        rom_ = rom;
        dedara::set_rom(std::move(rom));
    }
    void TearDown() override {
        dedara::reset_rom_for_tests();
        GameThreadTest::TearDown();
    }
    n64os::N64MesgQueue* q(uint32_t mq) { return n64os::mesg_queue(rdram_, mq); }
    std::vector<uint8_t> rom_;
};

TEST_F(DmaCompletionTest, ReadPostsOnePiMessageWithValueZero) {
    const uint32_t mq = threads().create_queue(4);
    dedara::do_dma(rdram_, mq, sx(0x80300000u), 0x10000010u, 6, 0);
    EXPECT_EQ(dedara::lbu(rdram_, sx(0x80300005u)), rom_[0x15]);
    EXPECT_FALSE(n64os::no_host_messages_pending());
    EXPECT_EQ(q(mq)->valid_count, 0);  // delivered at the next queue operation of a game thread
    n64os::drain_host_messages(rdram_);
    EXPECT_EQ(q(mq)->valid_count, 1);
    EXPECT_EQ(dedara::lwu(rdram_, sx(q(mq)->messages)), 0u);

    // Size 0 still completes.
    dedara::do_dma(rdram_, mq, sx(0x80300000u), 0x10000000u, 0, 0);
    n64os::drain_host_messages(rdram_);
    EXPECT_EQ(q(mq)->valid_count, 2);
}

// The completion goes behind the messages already waiting (a send, not a jam), and it is
// a PI message: the PI flag of the requeue mask alone decides whether it waits for room in
// a full queue.
TEST_F(DmaCompletionTest, CompletionIsAppendedAsAPiMessage) {
    const uint32_t mq = threads().create_queue(3);
    ASSERT_TRUE(n64os::mesg_send_core(rdram_, mq, 0x11, false, false));
    dedara::do_dma(rdram_, mq, sx(0x80300000u), 0x10000000u, 4, 0);
    n64os::drain_host_messages(rdram_);
    EXPECT_EQ(q(mq)->valid_count, 2);
    EXPECT_EQ(q(mq)->first, 0);
    EXPECT_EQ(dedara::lwu(rdram_, sx(q(mq)->messages)), 0x11u);
    EXPECT_EQ(dedara::lwu(rdram_, sx(q(mq)->messages + 4)), 0u);

    for (bool pi_requeued : {false, true}) {
        SCOPED_TRACE(pi_requeued);
        // Every other source takes the opposite flag.
        const bool others = !pi_requeued;
        n64os::set_requeue_mask({others, others, others, others, others, pi_requeued, others});
        const uint32_t full = threads().create_queue(1);
        ASSERT_TRUE(n64os::mesg_send_core(rdram_, full, 0x22, false, false));
        dedara::do_dma(rdram_, full, sx(0x80300000u), 0x10000000u, 4, 0);
        n64os::drain_host_messages(rdram_);
        EXPECT_EQ(n64os::no_host_messages_pending(), !pi_requeued);
        const uint32_t got = threads().alloc(4);
        ASSERT_TRUE(n64os::mesg_recv_core(rdram_, full, got, false));
        EXPECT_EQ(dedara::lwu(rdram_, sx(got)), 0x22u);
        n64os::drain_host_messages(rdram_);
        EXPECT_EQ(q(full)->valid_count, pi_requeued ? 1 : 0);
        if (pi_requeued) {
            EXPECT_EQ(dedara::lwu(rdram_, sx(q(full)->messages)), 0u);
        }
        n64os::discard_host_messages();
    }
}

TEST_F(DmaCompletionTest, UnknownRegionPostsNothing) {
    const uint32_t mq = threads().create_queue(4);
    testing::internal::CaptureStderr();
    dedara::do_dma(rdram_, mq, sx(0x80300000u), 0x04000000u, 8, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[WARN] PI DMA read from unknown region, phys address 0x04000000\n");
    EXPECT_TRUE(n64os::no_host_messages_pending());
}

// The game's request: arguments on its N64 stack, the device address taken as a ROM
// address, and the thread's blocking receive woken by the completion.
TEST_F(DmaCompletionTest, GameRequestCompletesInsideTheRequest) {
    testkit::GameThreads& gt = threads();
    const uint32_t mq = gt.create_queue(1);
    const uint32_t msg = gt.alloc(4);
    const uint32_t park = gt.create_queue(1);
    testkit::Journal& log = journal();  // outlives the thread, which is still parked at the end
    const uint32_t t = gt.create(3, 10, [&log, mq, msg, park](uint8_t* rdram, DedaraContext*) {
        testkit::ContextBuilder c(rdram, 0x80380000u);
        // Read; the device address's top four bits give way to the cartridge's, the rest is
        // the ROM offset 0x45A3C.
        c.arg(0, 0x80100800u).arg(1, 0).arg(2, 0).arg(3, 0x70045A3Cu);
        c.arg(4, 0x80300001u).arg(5, 9).arg(6, mq).reg(2, 5);
        dedara::pi_start_dma_dedara(rdram, c);
        log.add("v0 " + std::to_string(c->v0));
        dedara::sw(rdram, sx(msg), 0xFFFF);
        testkit::ContextBuilder r(rdram);
        r.arg(0, mq).arg(1, msg).arg(2, 1);
        dedara::mesg_recv_dedara(rdram, r);
        log.add("recv " + std::to_string(r->v0) + " msg " + std::to_string(dedara::lwu(rdram, sx(msg))));
        n64os::mesg_recv(rdram, park, 0, 1);  // parks for the rest of the test
    });
    gt.boot({t});
    ASSERT_TRUE(log.wait_for_size(2));
    EXPECT_EQ(log.entries(), (std::vector<std::string>{"v0 0", "recv 0 msg 0"}));
    for (uint32_t k = 0; k < 9; ++k) EXPECT_EQ(dedara::lbu(rdram_, sx(0x80300001u + k)), rom_[0x45A3C + k]) << k;
}

// Every one of the 28 offset bits of the device address is kept: an offset with bit k set
// (0x123 beside it) reads those cartridge bytes, or zeros past the end of the 320 KiB image,
// never the bytes at 0x123. The top four bits are the cartridge's whatever the game gives.
TEST_F(DmaCompletionTest, GameRequestKeepsEachOffsetBitOfTheDeviceAddress) {
    const uint32_t mq = threads().create_queue(1);
    for (int k = 0; k < 28; ++k) {
        SCOPED_TRACE(k);
        const uint32_t offset = (1u << k) | 0x123u;
        const uint32_t top = (k & 1) != 0 ? 0xF0000000u : 0x20000000u;
        testkit::ContextBuilder c(rdram_, 0x80380000u);
        c.arg(0, 0x80100800u).arg(1, 0).arg(2, 0).arg(3, top | offset);
        c.arg(4, 0x80300000u).arg(5, 8).arg(6, mq).reg(2, 5);
        dedara::pi_start_dma_dedara(rdram_, c);
        EXPECT_EQ(c->v0, 0);
        for (uint32_t b = 0; b < 8; ++b) {
            const uint8_t want = offset + b < rom_.size() ? rom_[offset + b] : 0;
            EXPECT_EQ(dedara::lbu(rdram_, sx(0x80300000u + b)), want) << b;
        }
        n64os::discard_host_messages();
    }
}

// The error is not caught on the game thread, so the program ends.
TEST_F(DmaCompletionTest, GameWriteRequestEndsTheProgram) {
    EXPECT_DEATH(
        {
            testkit::GameThreads& gt = threads();
            const uint32_t t = gt.create(3, 10, [](uint8_t* rdram, DedaraContext*) {
                testkit::ContextBuilder c(rdram, 0x80380000u);
                c.arg(2, 1).arg(3, 0xB0001000u).arg(4, 0x80300000u).arg(5, 4).arg(6, 0x80100000u);
                dedara::pi_start_dma_dedara(rdram, c);
            });
            gt.boot({t});
            testkit::eventually([] { return false; });
        },
        "ROM DMA write unimplemented");
}

}  // namespace
