// The RSP task runner: tables, data memory set-up and the microcode call.
#include <gtest/gtest.h>

#include "n64os/rsp.h"
#include "testkit/os.h"
#include "testkit/testkit.h"

namespace {

class RspTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        n64os::reset_rsp_for_tests();
        g_calls = 0;
    }
    void TearDown() override {
        n64os::reset_rsp_for_tests();
        RdramTest::TearDown();
    }

    // These are static because the runner takes plain function pointers, which carry no fixture
    // object.
    static int g_calls;
    static uint32_t g_ucode_seen;
    static int g_exit_reason;
    static uint8_t g_dmem_seen[n64os::kDmemSize];
    static int test_ucode(uint8_t*, uint32_t ucode) {
        ++g_calls;
        g_ucode_seen = ucode;
        // The copy is taken during the call, so the checks see data memory exactly as the
        // microcode met it.
        std::memcpy(g_dmem_seen, n64os::rsp_dmem(), n64os::kDmemSize);
        return g_exit_reason;
    }
    static n64os::RspMicrocodeFn lookup(const n64os::OSTask& task) { return task.type == 2 ? &test_ucode : nullptr; }

    n64os::OSTask audio_task(uint32_t type = 2) {
        n64os::OSTask t{};
        t.type = type;
        t.ucode = 0x80041000u;
        t.ucode_data = 0x80123457u;
        t.data_ptr = 0x80200000u;
        return t;
    }
};
int RspTest::g_calls = 0;
uint32_t RspTest::g_ucode_seen = 0;
int RspTest::g_exit_reason = 1;
uint8_t RspTest::g_dmem_seen[n64os::kDmemSize];

TEST_F(RspTest, TablesHoldTheConsoleValues) {
    n64os::rspInitTables();
    const uint16_t* rcp = n64os::rsp_reciprocal_table();
    EXPECT_EQ(rcp[0], 0xFFFF);
    EXPECT_EQ(rcp[1], 0xFF00);
    EXPECT_EQ(rcp[2], 0xFE01);
    EXPECT_EQ(rcp[511], 0x0040);
    const uint16_t* rsq = n64os::rsp_inverse_sqrt_table();
    EXPECT_EQ(rsq[0], 0x6A09);
    EXPECT_EQ(rsq[1], 0xFFFF);
    EXPECT_EQ(rsq[2], 0x6955);
    EXPECT_EQ(rsq[511], 0x6A64);
}

TEST_F(RspTest, RunningATaskFillsDataMemoryAndCallsTheMicrocode) {
    n64os::set_rsp_microcode_lookup(&lookup);
    g_exit_reason = 1;
    // Microcode data read from physical 0x123450: the address loses its top byte and low bits.
    for (uint32_t i = 0; i < 0xF80; ++i) dedara::sb(rdram_, static_cast<int32_t>(0x80123450u + i), i * 7 + 1);
    dedara::sb(rdram_, static_cast<int32_t>(0x80123450u + 0xF80), 0xEE);  // beyond the copy
    // This marker sits just past the 0xF80 copied bytes; a copy one byte too long would replace
    // 0x5A with 0xEE.
    n64os::rsp_dmem()[0xF80 ^ 3] = 0x5A;
    const n64os::OSTask task = audio_task();
    ASSERT_TRUE(n64os::rspRunTask(rdram_, task));
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(g_ucode_seen, 0x80041000u);
    for (uint32_t i = 0; i < 0xF80; ++i) {
        // Data memory keeps the bytes of each 32-bit word in reverse order, so byte 0 is at index
        // 3 and byte 5 at index 6. A copy from the unaligned 0x80123457 would fail at once, giving
        // 50 instead of 1.
        ASSERT_EQ(g_dmem_seen[i ^ 3], static_cast<uint8_t>(i * 7 + 1)) << i;
    }
    EXPECT_EQ(g_dmem_seen[0xF80 ^ 3], 0x5A);  // kept from before
    uint32_t words[16];
    // The task record fills the last 64 bytes. Whole words need no index swap on a little-endian
    // host.
    std::memcpy(words, g_dmem_seen + 0xFC0, sizeof words);
    EXPECT_EQ(words[0], 2u);
    EXPECT_EQ(words[4], 0x80041000u);
    // The record keeps the address as given; only the copy's source is masked.
    EXPECT_EQ(words[6], 0x80123457u);
    EXPECT_EQ(words[12], 0x80200000u);
}

TEST_F(RspTest, UnknownMicrocodeOrAnUnexpectedExitFails) {
    n64os::set_rsp_microcode_lookup(&lookup);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(n64os::rspRunTask(rdram_, audio_task(7)));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "No registered RSP ucode for 7 (returned `nullptr`)\n");
    EXPECT_EQ(g_calls, 0);

    g_exit_reason = 5;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(n64os::rspRunTask(rdram_, audio_task(2)));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "RSP ucode 2 exited unexpectedly. exit_reason: 5\n");
    // The microcode did run this time; its exit reason alone made the task fail.
    EXPECT_EQ(g_calls, 1);
    // SetUp doesn't restore the exit reason, and the next test relies on 1.
    g_exit_reason = 1;
}

TEST_F(RspTest, TheOsLayerGoesThroughTheInstalledPair) {
    n64os::rsp_init();  // nothing installed: no tables, no failure
    EXPECT_EQ(n64os::rsp_reciprocal_table()[0], 0);
    EXPECT_FALSE(n64os::run_rsp_task(rdram_, audio_task()));

    n64os::set_rsp_microcode_lookup(&lookup);
    // The lookup alone isn't enough: the OS layer reaches the tables and the runner only through
    // this pair.
    n64os::set_rsp_callbacks({&n64os::rspInitTables, &n64os::rspRunTask});
    n64os::rsp_init();
    EXPECT_EQ(n64os::rsp_reciprocal_table()[0], 0xFFFF);
    EXPECT_TRUE(n64os::run_rsp_task(rdram_, audio_task()));
    EXPECT_EQ(g_calls, 1);
}

}  // namespace
