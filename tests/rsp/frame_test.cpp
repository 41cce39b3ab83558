// The microcode's frame run by the task runner: list blocks, the list address, segment 0,
// the opcode byte, the handler table and the failure report.
#include <gtest/gtest.h>

#include <string>

#include "microcode_fixture.h"
#include "n64os/task.h"

namespace rsptest {
namespace {

using bmk::rsp::kAudioHandlerTable;

constexpr uint32_t kSegmentAddress = 0x200000u;  // where the tasks' data segments lie

n64os::RspMicrocodeFn lookup(const n64os::OSTask&) { return &bmk::rsp::aspMain; }

class FrameTest : public MicrocodeTest {
protected:
    void SetUp() override {
        MicrocodeTest::SetUp();
        n64os::set_rsp_microcode_lookup(&lookup);
        segment = testkit::AudioSegment::predictable();
    }
    // Runs `list` as the runner does: the segment from RDRAM, the list at `address` with
    // `size` bytes (the list's own size when 0).
    bool run_task(const AudioCommandList& list, uint32_t size = 0, uint32_t address = 0x80000000u | kListAddress) {
        segment.store(rdram_, 0x80000000u | kSegmentAddress);
        list.store(rdram_, address & ~7u);
        n64os::OSTask task{};
        task.type = 2;
        task.ucode = 0x80043AD0u;
        task.ucode_data = 0x80000000u | kSegmentAddress;
        task.data_ptr = address;
        task.data_size = size ? size : list.size_bytes();
        return n64os::rspRunTask(rdram_, task);
    }
    // DMEM bytes come from the segment when the runner starts the task.
    void plant(uint32_t d, uint32_t n, uint32_t byte) {
        for (uint32_t i = 0; i < n; i += 2) segment.half(d + i, byte * 0x101u);
    }
    testkit::AudioSegment segment = testkit::AudioSegment::predictable();
};

// Command k writes k + 1 to the DMEM word 0x4C0 + 4k (segment number 0x68 + k).
AudioCommandList marker_commands(uint32_t count) {
    AudioCommandList l;
    for (uint32_t k = 0; k < count; ++k) l.op(AudioOp::segment, 0, 0, ((0x68 + k) << 24) | (k + 1));
    return l;
}

TEST_F(FrameTest, ListsRunInBlocksOfFortyCommandsUntilTheirSize) {
    struct Case {
        uint32_t commands_in_rdram;
        uint32_t size;
        uint32_t ran;
    };
    const Case cases[] = {
        {41, 328, 41},  // a block of 320 bytes, then one of 8
        {41, 320, 40},  // exactly one block: the 41st command stays unread
        {3, 8, 1},
        {90, 720, 90},  // three blocks
    };
    for (const Case& c : cases) {
        SetUp();
        ASSERT_TRUE(run_task(marker_commands(c.commands_in_rdram), c.size)) << c.size;
        for (uint32_t k = 0; k < c.commands_in_rdram; ++k) {
            EXPECT_EQ(dw(0x4C0 + 4 * k), k < c.ran ? k + 1 : 0u) << c.size << " command " << k;
        }
    }
    // The second block of the 328-byte list read 8 bytes from list + 320 into 0x380; the
    // rest of the window still holds the first block.
    SetUp();
    ASSERT_TRUE(run_task(marker_commands(41), 328));
    EXPECT_EQ(dw(0x384), (0x68u + 40) << 24 | 41u);
    EXPECT_EQ(dw(0x38C), (0x68u + 1) << 24 | 2u);
}

TEST_F(FrameTest, ASizeThatIsNoMultipleOfEightRunsTheWindowsOldBytes) {
    // The data segment fills the command window; the list's last four bytes are missing.
    segment.word(0x38C, 0x69000077u);
    AudioCommandList list = marker_commands(2);
    ASSERT_TRUE(run_task(list, 12));
    EXPECT_EQ(dw(0x4C0), 1u);
    EXPECT_EQ(dw(0x4C4), 0x77u);
}

TEST_F(FrameTest, AnUnalignedListAddressReadsFromTheMultipleOfEightBelow) {
    ASSERT_TRUE(run_task(marker_commands(2), 16, 0x80000000u | (kListAddress + 3)));
    EXPECT_EQ(dw(0x4C0), 1u);
    EXPECT_EQ(dw(0x4C4), 2u);
}

TEST_F(FrameTest, SegmentZeroIsClearedOnceAndAnOverrideLastsForTheTask) {
    segment.word(bmk::rsp::kAudioSegmentTable, 0x300000u);  // cleared after the first fetch
    for (uint32_t i = 0; i < 8; ++i) {
        set_rb(0x000100 + i, 0x10 + i);
        set_rb(0x300100 + i, 0x30 + i);
        set_rb(0x180100 + i, 0xA0 + i);
    }
    AudioCommandList list;
    set_buffer(list, 0x600, 0x700, 8);
    list.op(AudioOp::load, 0, 0, 0x00000100u);
    list.op(AudioOp::segment, 0, 0, 0x00180000u);
    for (int k = 0; k < 40; ++k) list.op(AudioOp::noop, 0, 0, 0);
    set_buffer(list, 0x610, 0x700, 8);
    list.op(AudioOp::load, 0, 0, 0x00000100u);  // in the second block
    ASSERT_TRUE(run_task(list));
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(db(0x600 + i), 0x10 + i);
        EXPECT_EQ(db(0x610 + i), 0xA0 + i);
    }
    EXPECT_EQ(dw(bmk::rsp::kAudioSegmentTable), 0x180000u);
}

TEST_F(FrameTest, OpcodeBitSevenAndTargetBitsAboveTwelveAreIgnored) {
    struct Case {
        uint32_t w0;            // a clear of 16 bytes at 0x600, opcode byte as given
        uint32_t clear_target;  // handler table entry of opcode 2
        bool clears;
    };
    const Case cases[] = {
        {0x82000040u, 0x11DC, true},  {0x02000040u, 0x11DC, true},
        {0x02000040u, 0x51DC, true},  {0x02000040u, 0x0118, false},  // the no-op entry
        {0x82000040u, 0x5118, false},
    };
    for (const Case& c : cases) {
        SetUp();
        segment.handler(2, c.clear_target);
        plant(0x600, 16, 0xEE);
        AudioCommandList list;
        list.raw(c.w0, 16);
        ASSERT_TRUE(run_task(list)) << std::hex << c.w0;
        EXPECT_EQ(db(0x600), c.clears ? 0 : 0xEE) << std::hex << c.w0 << " " << c.clear_target;
        EXPECT_EQ(db(0x60F), c.clears ? 0 : 0xEE);
    }
}

// A handler-table jump to the filter's return target after its state load enters the
// filter's body with the registers the last filter command left: it filters again, from the
// response row that command left in the table, as a second filter command of the same fields
// does.
TEST_F(FrameTest, AJumpToTheFiltersStateReturnRunsItsBodyAgain) {
    auto filtered = [&](bool second, bool jump) {
        SetUp();
        for (uint32_t i = 0; i < 8; ++i) {
            segment.half(bmk::rsp::kCoefTable + 2 * i, 1000 * (i + 1));
            segment.half(bmk::rsp::kCoefTable + 16 + 2 * i, 9000 - 2000 * i);
            segment.half(0x600 + 2 * i, 3000 * i + 500);
        }
        if (jump) segment.handler(3, 0x1790);
        AudioCommandList list;
        set_buffer(list, 0x600, 0x700, 16);
        list.op(AudioOp::filter, bmk::rsp::pole_filter_flag_init, 0x2000, 0x9000);
        if (second && jump) list.raw(0x03000000u, 0);
        if (second && !jump) list.op(AudioOp::filter, bmk::rsp::pole_filter_flag_init, 0x2000, 0x9000);
        EXPECT_TRUE(run_task(list));
        return samples(0x700, 8);
    };
    const std::vector<int32_t> once = filtered(false, false);
    const std::vector<int32_t> twice = filtered(true, false);
    ASSERT_NE(once, twice);
    EXPECT_EQ(filtered(true, true), twice);
}

TEST_F(FrameTest, AnUnhandledJumpTargetEndsTheTaskWithARegisterDump) {
    struct Case {
        uint32_t opcode;
        uint32_t entry;   // 0: keep the table
        uint32_t target;  // the value printed
    };
    const Case cases[] = {
        {3, 0x8123, 0xFFFF8123u},  // sign-extended
        {3, 0x0123, 0x00000123u},
        {0x10, 0, 0xFFFFF000u},  // past the table: the first nibble mask
    };
    for (const Case& c : cases) {
        SetUp();
        if (c.entry) segment.handler(c.opcode, c.entry);
        plant(0x600, 16, 0xEE);
        AudioCommandList list;
        list.op(AudioOp::clear, 0, 0x40, 16);
        list.op(c.opcode, 0x05, 0x1234, 0xCAFEF00Du);
        list.op(AudioOp::clear, 0, 0x40, 16);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(run_task(list, 24));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "RSP ucode 2 exited unexpectedly. exit_reason: 3\n");

        // The place the jump came from: "[rsp/aspMain:" and its decimal digits, then "]".
        const std::string from = "[rsp/aspMain:";
        const size_t at = out.find(from);
        ASSERT_NE(at, std::string::npos) << out;
        const size_t digits = out.find_first_not_of("0123456789", at + from.size());
        ASSERT_TRUE(digits != std::string::npos && digits > at + from.size() && out[digits] == ']') << out;
        const std::string place = out.substr(at + from.size(), digits - at - from.size());
        char expected[1024];
        std::snprintf(expected, sizeof expected,
                      "Unhandled jump target 0x%04X in microcode aspMain, coming from [rsp/aspMain:%s]\n"
                      "Register dump: r0  = 00000000 r1  = %08X r2  = 00000000 r3  = 00000000 r4  = 00000000 "
                      "r5  = 000010C0 r6  = 00000000 r7  = 00000000\n"
                      "               r8  = 00000000 r9  = 00000000 r10 = 00000000 r11 = 00000000 r12 = 00000000 "
                      "r13 = 00000000 r14 = 00000000 r15 = 00000000\n"
                      "               r16 = 00000000 r17 = 00000000 r18 = 00000000 r19 = 00000000 r20 = 00000000 "
                      "r21 = 00000000 r22 = 00000000 r23 = 00000000\n"
                      "               r24 = 80100010 r25 = 00000008 r26 = 00000008 r27 = 00000390 r28 = %08X "
                      "r29 = CAFEF00D r30 = 00000000 r31 = 00001178\n",
                      c.target, place.c_str(), c.target, (c.opcode << 24) | 0x00051234u);
        EXPECT_EQ(out, expected);
        // The first command ran, the third did not.
        EXPECT_EQ(db(0x600), 0);
        EXPECT_EQ(dw(0x4C0), 0u);
    }
}

// After its final state store each DSP command leaves its return point in r31, and that
// return point, reached through a handler-table entry, clears the continuation target (r5)
// and goes on with the next command; so do the transfers that end in a DMA. A command with
// an unhandled entry after them shows both in its register dump.
TEST_F(FrameTest, TheReturnPointsAfterTheFinalStateStores) {
    struct Case {
        AudioOp op;
        uint32_t flags;
        uint32_t w0_low;
        uint32_t w1;
        uint32_t return_point;
        bool clears_continuation;
    };
    const Case cases[] = {
        {AudioOp::adpcm_decode, bmk::rsp::adpcm_flag_init, 0x2000, 0x9000, 0x16F8, true},
        {AudioOp::filter, bmk::rsp::pole_filter_flag_init, 0x2000, 0x9000, 0x1868, true},
        {AudioOp::resample, bmk::rsp::resample_flag_init, 0x2000, 0x9000, 0x1B24, true},
        {AudioOp::envelope_mix, bmk::rsp::envelope_mix_flag_init, 0x2000, 0x9000, 0x1E10, true},
        {AudioOp::load, 0, 0, 0x100, 0x1240, false},
        {AudioOp::save, 0, 0, 0x100, 0x1280, false},
        {AudioOp::load_table, 0, 0x40, 0x100, 0x12BC, false},
    };
    // The value the register dump gives `reg`: the name, blanks, "= " and eight upper-case
    // hexadecimal digits.
    auto dumped = [&](const std::string& out, const std::string& reg) {
        for (size_t at = out.find(reg); at != std::string::npos; at = out.find(reg, at + 1)) {
            size_t k = at + reg.size();
            if (k >= out.size() || out[k] != ' ') continue;
            while (k < out.size() && out[k] == ' ') ++k;
            if (out.compare(k, 2, "= ") != 0 || k + 10 > out.size()) continue;
            const std::string value = out.substr(k + 2, 8);
            if (value.find_first_not_of("0123456789ABCDEF") == std::string::npos) return value;
        }
        return std::string("none");
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.return_point);
        for (const bool through_table : {false, true}) {
            SCOPED_TRACE(through_table);
            SetUp();
            segment.handler(0x10 - 1, 0x0123);  // opcode 15: unhandled
            if (through_table) segment.handler(static_cast<uint32_t>(AudioOp::noop), c.return_point);
            plant(0x600, 16, 0xEE);
            AudioCommandList list;
            set_buffer(list, 0x600, 0x700, 16);
            if (through_table) {
                list.op(AudioOp::noop, 0, 0, 0);
            } else {
                list.op(c.op, c.flags, c.w0_low, c.w1);
            }
            list.op(AudioOp::clear, 0, 0x40, 16);
            list.op(0x0F, 0, 0, 0);
            testing::internal::CaptureStdout();
            testing::internal::CaptureStderr();
            EXPECT_FALSE(run_task(list, 40));
            const std::string out = testing::internal::GetCapturedStdout();
            testing::internal::GetCapturedStderr();
            EXPECT_EQ(db(0x600), 0) << out;  // the command after it ran
            EXPECT_EQ(dumped(out, "r5"), c.clears_continuation ? "00000000" : "000010C0") << out;
            if (!through_table) {
                char r31[16];
                std::snprintf(r31, sizeof r31, "%08X", c.return_point);
                EXPECT_EQ(dumped(out, "r31"), r31) << out;
            }
        }
    }
}

TEST_F(FrameTest, TheStateAreaOutlivesTheTask) {
    // Task 1 resamples and leaves its state in DMEM 0xF90-0xFAF; task 2's resample with
    // both flags puts task 1's saved input in front of its own input.
    for (uint32_t i = 0; i < 32; ++i) segment.half(0x640 + 2 * i, 1000 + 37 * i);
    AudioCommandList first;
    set_buffer(first, 0x640, 0x800, 32);
    first.op(AudioOp::resample, bmk::rsp::resample_flag_init, 0x8000, 0x9000);
    ASSERT_TRUE(run_task(first));
    std::vector<int32_t> saved = rsamples(0x9000 + 16, 8);
    const int32_t offset = rsh(0x9000 + 10);
    ASSERT_NE(offset, 0);

    AudioCommandList second;
    set_buffer(second, 0x700, 0x800, 16);
    second.op(AudioOp::resample, bmk::rsp::resample_flag_init | bmk::rsp::resample_flag_continue, 0x9000, 0x9100);
    ASSERT_TRUE(run_task(second));
    // The saved input below the input, the zero history over its part below the new base.
    std::vector<int32_t> below = samples(0x700 - 16, 8);
    const int32_t history_start = 8 - offset / 2 - 4;
    for (int32_t i = 0; i < 8; ++i) {
        const bool history = i >= history_start && i < history_start + 4;
        EXPECT_EQ(below[i], history ? 0 : saved[i]) << i;
    }
}

TEST_F(FrameTest, AnEmptyListRunsNothing) {
    segment.word(0x380, 0x02000040u).word(0x384, 16);  // a clear in the window
    plant(0x600, 16, 0xEE);
    for (int32_t size : {0, -8}) {
        ASSERT_TRUE(run_task(AudioCommandList{}, static_cast<uint32_t>(size)));
        EXPECT_EQ(db(0x600), 0xEE);
    }
}

}  // namespace
}  // namespace rsptest
