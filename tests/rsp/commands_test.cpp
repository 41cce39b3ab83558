// The state-setting, buffer transfer, mix and interleave commands.
#include <gtest/gtest.h>

#include <vector>

#include "microcode_fixture.h"

namespace rsptest {
namespace {

using namespace bmk::rsp;

// Adds nothing to the base fixture. Tests that loop over cases call SetUp() themselves, because
// gtest runs it only once per TEST_F and leftovers of one case would otherwise reach the next.
class CommandsTest : public MicrocodeTest {};

// Every halfword from kBufIn up to kAudioCommandBuffer gets a known value before the run and is
// compared after it, so a command that writes a neighbouring field fails as surely as one that
// misses its own.
TEST_F(CommandsTest, StateCommandsWriteTheirFieldsOnly) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, uint32_t>> words;    // w0, w1
        std::vector<std::pair<uint32_t, uint32_t>> changed;  // DMEM halfword, value
    };
    // Buffer offsets are stored with 0x5C0 added: set buffer turns 0x0A40 into 0x1000 and 0x0100
    // into 0x06C0, while the count 0x0020 goes in as it is. In the 0x09 commands flag 8 selects
    // the gains first, then flag 4 selects volume over ramp, and flag 2 selects left over right. A
    // set loop stores one word over the first two halfwords of the left ramp, which is why 0x374
    // keeps 0x3333.
    const Case cases[] = {
        {"noop", {{0x00FF1234u, 0x55555555u}}, {}},
        {"set buffer", {{0x08000A40u, 0x01000020u}}, {{kBufIn, 0x1000}, {kBufOut, 0x06C0}, {kBufCount, 0x0020}}},
        {"set buffer aux keeps the count",
         {{0x08080010u, 0x00200030u}},
         {{kAuxDryRight, 0x05D0}, {kAuxWetLeft, 0x05E0}, {kAuxWetRight, 0x05F0}}},
        {"gains win over every other flag", {{0x090E1111u, 0x22223333u}}, {{kDryGain, 0x1111}, {kWetGain, 0x3333}}},
        {"left volume", {{0x09061111u, 0x22223333u}}, {{kVolLeft, 0x1111}}},
        {"right volume", {{0x09041111u, 0x22223333u}}, {{kVolRight, 0x1111}}},
        {"left ramp", {{0x09021111u, 0x22223333u}}, {{kRampTargetLeft, 0x1111}, {0x372, 0x2222}, {0x374, 0x3333}}},
        {"right ramp (flag 1 plays no part)",
         {{0x09011111u, 0x22223333u}},
         {{kRampTargetRight, 0x1111}, {0x378, 0x2222}, {0x37A, 0x3333}}},
        {"a set loop over a left ramp",
         {{0x09021111u, 0x22223333u}, {0x0F000000u, 0x00123456u}},
         {{kRampTargetLeft, 0x0012}, {0x372, 0x3456}, {0x374, 0x3333}}},
        {"segment 16 is buf_in and buf_out", {{0x07000000u, 0x10ABCDEFu}}, {{kBufIn, 0x00AB}, {kBufOut, 0xCDEF}}},
    };
    for (const Case& c : cases) {
        SetUp();
        // The fill depends on the address, so a halfword copied from another place shows up too,
        // not just a cleared or overwritten one.
        for (uint32_t d = kBufIn; d < kAudioCommandBuffer; d += 2) set_dh(d, 0xA000 + d);
        AudioCommandList list;
        for (const auto& [w0, w1] : c.words) list.raw(w0, w1);
        ASSERT_EQ(run(list), 1) << c.name;
        for (uint32_t d = kBufIn; d < kAudioCommandBuffer; d += 2) {
            // Halfwords that the case doesn't list must still hold their fill.
            uint32_t expected = 0xA000 + d;
            for (const auto& [at, value] : c.changed) {
                if (at == d) expected = value;
            }
            EXPECT_EQ(dh(d), expected) << c.name << " at " << std::hex << d;
        }
    }
}

// The top byte of w1 gives the segment number and the rest the base: 0x03FEDCBA stores 0x00FEDCBA
// in entry 3, at byte 12 of the table, and 0x0F123456 goes to entry 15, at byte 60.
TEST_F(CommandsTest, SegmentBasesKeepTheirLowTwentyFourBits) {
    AudioCommandList list;
    list.op(AudioOp::segment, 0, 0, 0x03FEDCBAu);
    list.op(AudioOp::segment, 0, 0, 0x0F123456u);
    ASSERT_EQ(run(list), 1);
    EXPECT_EQ(dw(kAudioSegmentTable + 12), 0x00FEDCBAu);
    EXPECT_EQ(dw(kAudioSegmentTable + 60), 0x00123456u);
}

TEST_F(CommandsTest, ClearAndMoveWorkInGroupsOfSixteen) {
    struct Case {
        const char* name;
        AudioOp op;
        // For clear, w0_lo is the start as an offset into the buffer area and w1 the byte count:
        // offset 0x40 is DMEM 0x600.
        uint32_t w0_lo, w1;
        std::vector<std::pair<uint32_t, uint32_t>> zeroed;  // [from, to)
    };
    // Counts round up to 16 but starts are not aligned: offset 0x45 with count 3 clears 0x605 to
    // 0x614. Offset 0xA30 is DMEM 0xFF0, so its 32 bytes fill the last line and go on at 0x000.
    const Case clears[] = {
        {"count 1", AudioOp::clear, 0x40, 1, {{0x600, 0x610}}},
        {"count 17", AudioOp::clear, 0x40, 17, {{0x600, 0x620}}},
        {"count 0", AudioOp::clear, 0x40, 0, {}},
        {"wraps at 4 KiB", AudioOp::clear, 0xA30, 32, {{0xFF0, 0x1000}, {0x000, 0x010}}},
        {"unaligned start", AudioOp::clear, 0x45, 3, {{0x605, 0x615}}},
    };
    for (const Case& c : clears) {
        SetUp();
        // Regions to watch (the task record's list address and size at 0xFF0 excluded).
        const std::pair<uint32_t, uint32_t> watched[] = {{0x5C0, 0x100}, {0xFE0, 0x10}, {0xFF8, 8}, {0x000, 0x10}};
        // The watched regions reach beyond the cleared ranges, so a group too many is caught as
        // well as one too few.
        for (const auto& [d, n] : watched) fill_dmem(d, n, 0xEE);
        AudioCommandList list;
        list.op(c.op, 0, c.w0_lo, c.w1);
        ASSERT_EQ(run(list), 1);
        for (const auto& [d, n] : watched) {
            for (uint32_t k = 0; k < n; ++k) {
                bool zero = false;
                // A case may have several ranges, as the wrapping one does; a byte counts as
                // zeroed if it lies in at least one of them.
                for (const auto& [from, to] : c.zeroed) zero |= d + k >= from && d + k < to;
                ASSERT_EQ(db(d + k), zero ? 0 : 0xEE) << c.name << " at " << std::hex << d + k;
            }
        }
    }

    // Moves: group k reads its 16 bytes, then writes them.
    struct Move {
        const char* name;
        uint32_t from, to, count;
        std::vector<uint32_t> expected;  // bytes from 0x600 on: source byte i is 0x10 + i
    };
    auto seq = [](uint32_t first, uint32_t n) {
        std::vector<uint32_t> v;
        for (uint32_t i = 0; i < n; ++i) v.push_back(first + i);
        return v;
    };
    // Group 0 copies 0x600-0x60F to 0x610, and group 1 then reads that copy and writes it to
    // 0x620. The 16 source bytes 0x10 to 0x1F therefore appear three times.
    std::vector<uint32_t> forward = seq(0x10, 16);
    for (uint32_t r = 0; r < 2; ++r) {
        for (uint32_t i = 0; i < 16; ++i) forward.push_back(0x10 + i);
    }
    // Each group's source lies above everything written so far, so 0x600-0x62F receives 0x20 to
    // 0x4F. The last line, 0x630-0x63F, is only read and keeps 0x40 to 0x4F.
    std::vector<uint32_t> down = seq(0x20, 48);
    down.insert(down.end(),
                {0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F});
    const Move moves[] = {
        {"d = s + 16 repeats the first group", 0x600, 0x610, 32, forward},
        {"d = s - 16 shifts down without loss", 0x610, 0x600, 48, down},
    };
    for (const Move& mv : moves) {
        SetUp();
        // The pattern is laid down again for each move, because the overlapping copies destroy
        // their own source.
        for (uint32_t i = 0; i < 64; ++i) set_db(0x600 + i, 0x10 + i);
        AudioCommandList list;
        list.op(AudioOp::move, 0, mv.from - kAudioBufferArea, halves(mv.to - kAudioBufferArea, mv.count));
        ASSERT_EQ(run(list), 1);
        for (uint32_t i = 0; i < mv.expected.size(); ++i)
            EXPECT_EQ(db(0x600 + i), mv.expected[i]) << mv.name << " " << i;
    }

    // Count 20 copies 32 bytes; count 0 nothing.
    for (uint32_t count : {20u, 0u}) {
        SetUp();
        for (uint32_t i = 0; i < 64; ++i) set_db(0x600 + i, 0x10 + i);
        fill_dmem(0x700, 48, 0xEE);
        AudioCommandList list;
        list.op(AudioOp::move, 0, 0x600 - kAudioBufferArea, halves(0x700 - kAudioBufferArea, count));
        ASSERT_EQ(run(list), 1);
        for (uint32_t i = 0; i < 48; ++i) {
            // The 48 watched bytes leave 16 beyond the rounded copy, and these must keep 0xEE.
            EXPECT_EQ(db(0x700 + i), count && i < 32 ? 0x10 + i : 0xEE) << count << " " << i;
        }
    }
}

// Loads and saves round the RDRAM address down to a multiple of 8 but don't round the count. The
// loads share one command list and their order matters, since the third overwrites part of what
// the second wrote.
TEST_F(CommandsTest, LoadAndSaveCopyExactLengthsAtMultiplesOfEight) {
    for (uint32_t i = 0; i < 16; ++i) set_rb(0x1000 + i, 0x40 + i);
    fill_dmem(0x600, 16, 0xEE);
    // Four guard bytes at the start of DMEM: the second load writes three of them and the fourth
    // must survive.
    fill_dmem(0x000, 4, 0xEE);
    AudioCommandList list;
    set_buffer(list, 0x600, 0x700, 6);
    list.op(AudioOp::load, 0, 0, 0x00001003u);  // from 0x1000
    set_buffer(list, 0x1000, 0x700, 3);         // buf_in 0x1000 is DMEM 0x000
    list.op(AudioOp::load, 0, 0, 0x00001000u);
    set_buffer(list, 0xFFE, 0x700, 4);  // runs past 0xFFF into 0x000
    list.op(AudioOp::load, 0, 0, 0x00001008u);
    set_buffer(list, 0x610, 0x600, 0);
    list.op(AudioOp::load, 0, 0, 0x00001000u);  // count 0: nothing
    // The count is still 0 here. buf_out points at 0x600, which holds 0x40 after the first load,
    // so a save that copied anything would leave a nonzero byte at 0x2000.
    list.op(AudioOp::save, 0, 0, 0x00002000u);
    ASSERT_EQ(run(list), 1);
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(db(0x600 + i), i < 6 ? 0x40 + i : 0xEE) << i;
    // The third load starts at source byte 8: 0x48 and 0x49 fill the last two DMEM bytes, and 0x4A
    // and 0x4B replace the 0x40 and 0x41 that the second load put at 0x000. Only its third byte,
    // 0x42, remains.
    EXPECT_EQ(db(0xFFE), 0x48);
    EXPECT_EQ(db(0xFFF), 0x49);
    EXPECT_EQ(db(0x000), 0x4A);
    EXPECT_EQ(db(0x001), 0x4B);
    EXPECT_EQ(db(0x002), 0x42);
    EXPECT_EQ(db(0x003), 0xEE);
    EXPECT_EQ(rb(0x2000), 0);

    // Save: 6 bytes from buf_out to the multiple of 8 below the address, through a segment.
    SetUp();
    for (uint32_t i = 0; i < 16; ++i) set_db(0x700 + i, 0x60 + i);
    for (uint32_t i = 0; i < 16; ++i) set_rb(0x3000 + i, 0xEE);
    AudioCommandList save;
    // Segment 5 gets base 0x3000, so address 0x05000007 resolves to 0x3007 and rounds down to
    // 0x3000.
    save.op(AudioOp::segment, 0, 0, 0x05003000u);
    set_buffer(save, 0x600, 0x700, 6);
    save.op(AudioOp::save, 0, 0, 0x05000007u);
    ASSERT_EQ(run(save), 1);
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(rb(0x3000 + i), i < 6 ? 0x60 + i : 0xEE) << i;
}

// The count travels in the low half of w0, and source address 0x4004 rounds down to 0x4000. With
// the table at 0x4C0, a count of 0x140 runs 0x40 bytes into the buffer area at 0x5C0, so the
// length isn't cut at the table's end.
TEST_F(CommandsTest, LoadTableFillsTheCoefficientTableAndRunsOn) {
    for (uint32_t count : {0u, 0x20u, 0x140u}) {
        SetUp();
        for (uint32_t i = 0; i < 0x140; ++i) set_rb(0x4000 + i, (i * 3) & 0xFF);
        // Sixteen bytes more than the largest count, to catch a copy that runs too far.
        fill_dmem(kCoefTable, 0x150, 0xEE);
        AudioCommandList list;
        list.op(AudioOp::load_table, 0, count, 0x00004004u);
        ASSERT_EQ(run(list), 1);
        for (uint32_t i = 0; i < 0x150; ++i) {
            EXPECT_EQ(db(kCoefTable + i), i < count ? (i * 3) & 0xFF : 0xEE) << count << " " << std::hex << i;
        }
    }
}

// A model of one mixed sample: old output scaled by K and rounded, plus the scaled input.
int32_t mixed(int32_t o, int32_t g, int32_t x, int32_t k) {
    // 32768 is half of the divisor, and the sum is floored once, after both products are added.
    // With k = 0x7FFF and no input, 16384 gives exactly 16384 * 65536 and stays, while 16385 ends
    // 2 short of 16385 * 65536 and drops to 16384. The 64-bit literals matter because the doubled
    // products can add up to 2^32.
    return clamp16(floor_div(2LL * o * k + 32768 + 2LL * g * x, 65536));
}

TEST_F(CommandsTest, MixAddsTheScaledInputToTheRoundedOutput) {
    struct Case {
        int32_t out, in, gain, expected;
    };
    // The rows with gain 0 show the rounding of the old output alone. For the last row, 100 *
    // 65534 + 32768 + 1000 * 32768 = 39354168, which is 600.5 times 65536 and floors to 600.
    const Case cases[] = {
        {16384, 5, 0, 16384},
        {16385, 5, 0, 16384},
        {-16383, 5, 0, -16383},
        {-16384, 5, 0, -16383},
        {-32768, 5, 0, -32767},
        {32767, 5, 0, 32766},
        {0, 0, 0, 0},
        {32767, 32767, 0x7FFF, 32767},
        {32767, -32768, 0x7FFF, -1},
        {0, -32768, -32768, 32767},
        {100, 1000, 0x4000, 600},
    };
    for (const Case& c : cases) {
        SetUp();
        for (uint32_t i = 0; i < 16; ++i) {
            set_dh(0x600 + 2 * i, static_cast<uint32_t>(c.out));
            set_dh(0x700 + 2 * i, static_cast<uint32_t>(c.in));
        }
        AudioCommandList list;
        // Mix takes both its addresses from its own second word, input first; this command matters
        // only for the count of 32 bytes, and 0x900 is not touched.
        set_buffer(list, 0x900, 0x900, 32);
        list.op(AudioOp::mix, 0xFF, static_cast<uint32_t>(c.gain),
                halves(0x700 - kAudioBufferArea, 0x600 - kAudioBufferArea));
        ASSERT_EQ(run(list), 1);
        for (uint32_t i = 0; i < 16; ++i) {
            ASSERT_EQ(dsh(0x600 + 2 * i), c.expected) << c.out << " " << c.in << " " << c.gain;
        }
        // Ties the model to the hand-written results, since the later tests rely on mixed() for
        // their expected values.
        EXPECT_EQ(c.expected, mixed(c.out, c.gain, c.in, 0x7FFF));
    }
}

// K = -32768 with old and input at -32768 and gain -32768: both products are 2^30, their
// sum leaves 32 bits, and the result saturates upwards.
TEST_F(CommandsTest, MixWithTheOldScaleAtItsMinimum) {
    struct Case {
        int32_t out, in, gain;
    };
    const Case cases[] = {{-32768, -32768, -32768}, {-32768, 32767, 0x7FFF}, {100, 0, 0}, {32767, -32768, 0x7FFF}};
    for (const Case& c : cases) {
        SetUp();
        // The microcode reads K from DMEM, so planting it changes the scale of the old output;
        // 0x8000 is taken as signed, -32768. Output 100 without input then becomes -6553600 +
        // 32768, or -99.5 after the division, which floors to -100.
        set_dh(kMixOldScale, 0x8000);
        for (uint32_t i = 0; i < 16; ++i) {
            set_dh(0x600 + 2 * i, static_cast<uint32_t>(c.out));
            set_dh(0x700 + 2 * i, static_cast<uint32_t>(c.in));
        }
        AudioCommandList list;
        set_buffer(list, 0x900, 0x900, 32);
        list.op(AudioOp::mix, 0, static_cast<uint32_t>(c.gain),
                halves(0x700 - kAudioBufferArea, 0x600 - kAudioBufferArea));
        ASSERT_EQ(run(list), 1);
        const int32_t expected = mixed(c.out, c.gain, c.in, -32768);
        for (uint32_t i = 0; i < 16; ++i) {
            ASSERT_EQ(dsh(0x600 + 2 * i), expected) << c.out << " " << c.in << " " << c.gain;
        }
    }
    // Each doubled product is 2^31, so the quotient is 65536 and clamps to 32767. A sum kept to 32
    // bits would lose the 2^32 and give 0.
    EXPECT_EQ(mixed(-32768, -32768, -32768, -32768), 32767);
}

TEST_F(CommandsTest, MixAndInterleaveRoundTheirCounts) {
    struct Case {
        AudioOp op;
        uint32_t count, touched;  // bytes of output written
    };
    // Mix rounds its count up to 32 bytes. Interleave counts the bytes of one input and rounds to
    // 16, then writes twice that: 17 becomes 32 per input and 64 of output.
    const Case cases[] = {
        {AudioOp::mix, 1, 32},        {AudioOp::mix, 33, 64},        {AudioOp::mix, 0, 0},
        {AudioOp::interleave, 6, 32}, {AudioOp::interleave, 17, 64}, {AudioOp::interleave, 0, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        set_dh(kMixOldScale, 0);
        for (uint32_t i = 0; i < 64; ++i) {
            set_dh(0x600 + 2 * i, 0x100 + i);  // input a
            set_dh(0x700 + 2 * i, 0x200 + i);  // input b
            set_dh(0x800 + 2 * i, 0xEEEE);
        }
        AudioCommandList list;
        // Interleave writes to buf_out, whereas mix gets 0x800 from its own word, so both cases
        // leave their results in the same place.
        set_buffer(list, 0x900, 0x800, c.count);
        if (c.op == AudioOp::mix) {
            list.op(AudioOp::mix, 0, 0x7FFF, halves(0x600 - kAudioBufferArea, 0x800 - kAudioBufferArea));
        } else {
            list.op(AudioOp::interleave, 0, 0, halves(0x600 - kAudioBufferArea, 0x700 - kAudioBufferArea));
        }
        ASSERT_EQ(run(list), 1);
        for (uint32_t i = 0; i < 64; ++i) {
            int32_t expected = static_cast<int16_t>(0xEEEE);
            // i counts halfwords and touched counts bytes. In the interleaved output even places
            // hold input a and odd places input b, both at index i / 2.
            if (2 * i < c.touched) {
                // K = 0 drops the old output: the mix leaves the input at gain 0x7FFF, one less.
                expected = c.op == AudioOp::mix ? mixed(0, 0x7FFF, 0x100 + static_cast<int32_t>(i), 0)
                                                : (i % 2 ? 0x200 : 0x100) + static_cast<int32_t>(i / 2);
            }
            ASSERT_EQ(dsh(0x800 + 2 * i), expected) << static_cast<int>(c.op) << " count " << c.count << " " << i;
        }
    }
}

TEST_F(CommandsTest, MixInPlaceAndAcrossItsOwnPasses) {
    // in == out: each sample becomes mix(o, g, o).
    set_samples(0x600, {1000, -2000, 30000, -30000, 7, 0, 16385, -16385, 1, 2, 3, 4, 5, 6, 7, 8});
    // The expected values need the samples as they were, so they are saved before the mix
    // overwrites them.
    const std::vector<int32_t> before = samples(0x600, 16);
    AudioCommandList list;
    set_buffer(list, 0x900, 0x900, 32);
    list.op(AudioOp::mix, 0, 0x2000, halves(0x600 - kAudioBufferArea, 0x600 - kAudioBufferArea));
    ASSERT_EQ(run(list), 1);
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(dsh(0x600 + 2 * i), mixed(before[i], 0x2000, before[i], 0x7FFF)) << i;

    // in = out - 32: the next pass's input is read after the first half of this pass's
    // output is stored and before the second half is.
    SetUp();
    set_dh(kMixOldScale, 0);
    // Sample i is 100 + i from 0x5E0 on. Pass 0 thus reads samples 0-15, and the area it writes at
    // 0x600 starts out holding samples 16-31.
    for (uint32_t i = 0; i < 48; ++i) set_dh(0x5E0 + 2 * i, 100 + i);
    AudioCommandList shift;
    set_buffer(shift, 0x900, 0x900, 64);
    shift.op(AudioOp::mix, 0, 0x7FFF, halves(0x5E0 - kAudioBufferArea, 0x600 - kAudioBufferArea));
    ASSERT_EQ(run(shift), 1);
    // With K = 0 values this small come through unchanged: 100 gives 6586168 / 65536, which floors
    // to 100. The checks below therefore tell stored results from originals by the sample number.
    auto g = [](int32_t x) { return mixed(0, 0x7FFF, x, 0); };
    for (int32_t k = 0; k < 16; ++k) EXPECT_EQ(dsh(0x600 + 2 * k), g(100 + k)) << k;
    // Pass 1 read 0x600-0x61F: pass 0's first eight results, then the original samples.
    for (int32_t k = 0; k < 8; ++k) EXPECT_EQ(dsh(0x620 + 2 * k), g(g(100 + k))) << k;
    // At k = 8 the original 124 is expected. Had pass 0 stored its second half before this read,
    // 108 would appear instead.
    for (int32_t k = 8; k < 16; ++k) EXPECT_EQ(dsh(0x620 + 2 * k), g(116 + k)) << k;
}

TEST_F(CommandsTest, UnalignedGroupsReadZerosAndWriteOnlyToTheirLineEnd) {
    set_dh(kMixOldScale, 0);
    for (uint32_t i = 0; i < 32; ++i) {
        set_dh(0x600 + 2 * i, 0x100 + i);
        set_dh(0x700 + 2 * i, 0xEEEE);
    }
    AudioCommandList list;
    set_buffer(list, 0x900, 0x900, 32);
    // Input from 0x608: its first group holds samples 4-7 and zeros; output at 0x708 is
    // written 8 bytes per group.
    list.op(AudioOp::mix, 0, 0x7FFF, halves(0x608 - kAudioBufferArea, 0x708 - kAudioBufferArea));
    // The command makes two 16-byte groups, at input 0x608 and 0x618 and output 0x708 and 0x718.
    ASSERT_EQ(run(list), 1);
    auto g = [](int32_t x) { return mixed(0, 0x7FFF, x, 0); };
    const int32_t untouched = static_cast<int16_t>(0xEEEE);
    // Each group is cut at its line's end on both sides: samples 0x104-0x107 and 0x10C-0x10F
    // arrive, and the zeros read after them would land past the output line, so they are not
    // written. Input samples 0x108-0x10B belong to neither group and never appear.
    const std::vector<int32_t> expected = {
        untouched, untouched, untouched, untouched, g(0x104),  g(0x105),  g(0x106),  g(0x107),  // 0x700 line
        untouched, untouched, untouched, untouched, g(0x10C),  g(0x10D),  g(0x10E),  g(0x10F),  // 0x710 line
        untouched, untouched, untouched, untouched, untouched, untouched, untouched, untouched};
    EXPECT_EQ(samples(0x700, 24), expected);

    // The interleave reads the partial groups the same way but writes its 32 bytes whole.
    SetUp();
    for (uint32_t i = 0; i < 16; ++i) {
        set_dh(0x600 + 2 * i, 0x100 + i);
        set_dh(0x700 + 2 * i, 0x200 + i);
    }
    AudioCommandList inter;
    set_buffer(inter, 0x900, 0x805, 16);
    inter.op(AudioOp::interleave, 0, 0, halves(0x604 - kAudioBufferArea, 0x700 - kAudioBufferArea));
    ASSERT_EQ(run(inter), 1);
    std::vector<int32_t> pairs;
    for (int32_t i = 0; i < 8; ++i) {
        // Input a starts at 0x604, so its group holds the six samples 0x102-0x107 up to the line
        // end and then two zeros. Input b is aligned and supplies all eight.
        pairs.push_back(i < 6 ? 0x102 + i : 0);
        pairs.push_back(0x200 + i);
    }
    // Written from the odd address 0x805 on.
    for (uint32_t i = 0; i < 16; ++i) {
        // Each sample is put together from two bytes, high byte first, because the samples begin
        // at an odd address.
        EXPECT_EQ(static_cast<int16_t>((db(0x805 + 2 * i) << 8) | db(0x806 + 2 * i)), pairs[i]) << i;
    }
}

}  // namespace
}  // namespace rsptest
