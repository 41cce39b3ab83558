// Byte-plane clear, swizzled span-fill pieces and flagged list scans.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "math_test_util.h"
#include "testkit/testkit.h"
#include "translated/math/spans.h"

namespace {

using namespace mathtest;

// The base is a multiple of 8, so offsets from it show alignment and the XOR 4 swizzle directly.
constexpr uint32_t kPlane = 0x80200000;   // byte plane, 8-aligned
constexpr uint32_t kColour = 0x80210000;  // colour plane
constexpr uint32_t kSpanFillTail = 0x80032274;

class BlockClearTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        // clear() adds the same 0x40 to its offset, so the two cancel: p = 2 lands on kPlane + 2.
        // The result is right only if the routine adds the row pointer to a0.
        dedara::sw(rdram_, A(ram::kSpanRowAlpha), kPlane - 0x40);  // the row starts before the test area
        fill();
    }
    void fill() {
        // Spans in these tests reach offset 55 at most, so the rest of the 128 bytes shows any
        // overrun.
        for (uint32_t b = 0; b < 128; ++b) dedara::sb(rdram_, A(kPlane + b), 0xFF);
    }
    // Offsets (from kPlane) of the bytes cleared.
    std::set<uint32_t> cleared() {
        std::set<uint32_t> out;
        for (uint32_t b = 0; b < 128; ++b)
            if (dedara::lbu(rdram_, A(kPlane + b)) == 0) out.insert(b);
        return out;
    }
    void clear(uint32_t p, uint32_t n, uint32_t flag) {
        testkit::ContextBuilder ctx(rdram_);
        ctx.arg(0, 0x40 + p).arg(1, n).arg(2, flag);
        block_clear_aligned(rdram_, ctx);
    }
};

TEST_F(BlockClearTest, ClearsExactlyTheSpanInEitherLayout) {
    for (uint32_t flag : {0u, 1u}) {
        // Start offsets 0 to 15 and lengths 0 to 40 cover spans inside one 8-byte group, spans
        // across a boundary, and spans with whole groups in the middle.
        for (uint32_t p = 0; p < 16; ++p) {
            for (uint32_t n = 0; n <= 40; ++n) {
                fill();
                clear(p, n, flag);
                std::set<uint32_t> want;
                // XOR 4 swaps the two 4-byte halves of each 8-byte group; with the flag clear,
                // bytes stay in plain order.
                for (uint32_t i = 0; i < n; ++i) want.insert(flag ? ((p + i) ^ 4) : p + i);
                ASSERT_EQ(cleared(), want) << "flag " << flag << " p " << p << " n " << n;
            }
        }
    }
}

TEST_F(BlockClearTest, WorkedExamples) {
    // Logical bytes 2, 3 and 4 land on 6, 7 and 0, so a short span can touch both halves of its
    // group.
    clear(2, 3, 1);
    EXPECT_EQ(cleared(), (std::set<uint32_t>{6, 7, 0}));
    fill();
    // Logical bytes 6 to 13 cross a group boundary: 6 and 7 go to 2 and 3, 8 to 11 go to 12 to 15,
    // and 12 and 13 go to 8 and 9.
    clear(6, 8, 1);
    EXPECT_EQ(cleared(), (std::set<uint32_t>{2, 3, 12, 13, 14, 15, 8, 9}));
    fill();
    clear(8, 8, 0);
    EXPECT_EQ(cleared(), (std::set<uint32_t>{8, 9, 10, 11, 12, 13, 14, 15}));
    fill();
    clear(3, 0, 1);
    clear(3, 0, 0);
    EXPECT_TRUE(cleared().empty());
}

TEST_F(BlockClearTest, ExtraEntries) {
    // The middle, entered with the head's registers: from the next multiple of 8 (the
    // head covered what lies before it) to the end of the span.
    testkit::ContextBuilder mid(rdram_);
    // Register 9 is t1, the span's start, 5 is a1, the length, 6 is a2, the layout flag, and 13 is
    // t5, the mask. Start 5 rounds up to 8 and the span ends before 5 + 20 = 25, so bytes 8 to 24
    // are cleared.
    mid.reg(9, static_cast<int32_t>(kPlane + 5)).reg(5, 20).reg(6, 0).reg(13, -8);
    func_800323CC(rdram_, mid);
    std::set<uint32_t> want;
    for (uint32_t b = 8; b < 25; ++b) want.insert(b);
    EXPECT_EQ(cleared(), want);
    // The remainder slots, 4 bytes apart: remainder n clears t1 + n - 1 down to t1; the
    // return slot nothing.
    struct Slot {
        void (*entry)(uint8_t*, DedaraContext*);
        uint32_t n;
    };
    // Each entry lies one instruction after the one before and clears one byte less: 0x8003242C
    // clears 7, and 0x80032448, seven instructions later, clears none.
    const Slot slots[] = {{func_8003242C, 7}, {func_80032430, 6}, {func_80032434, 5}, {func_80032438, 4},
                          {func_8003243C, 3}, {func_80032440, 2}, {func_80032444, 1}, {func_80032448, 0}};
    for (const Slot& sl : slots) {
        SCOPED_TRACE(sl.n);
        fill();
        testkit::ContextBuilder slot(rdram_);
        // t1 is the only register the slots are given; the count lies in the choice of entry.
        slot.reg(9, static_cast<int32_t>(kPlane + 32));
        sl.entry(rdram_, slot);
        std::set<uint32_t> bytes;
        for (uint32_t b = 32; b < 32 + sl.n; ++b) bytes.insert(b);
        EXPECT_EQ(cleared(), bytes);
    }
}

class SpanFillTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        for (uint32_t b = 0; b < 64; ++b) {
            // 0xEE differs from the fill bytes 0x12, 0x34 and 0xC0, so changed() sees each byte
            // written.
            dedara::sb(rdram_, A(kColour + b), 0xEE);
            dedara::sb(rdram_, A(kPlane + b), 0xEE);
        }
    }
    testkit::ContextBuilder regs(uint32_t pixel, uint32_t count) {
        testkit::ContextBuilder ctx(rdram_);
        // Registers 8 and 9 are t0 and t1, the logical addresses of the first pixel: two bytes per
        // pixel in the colour plane, one in the byte plane. The fill patterns in 11 and 25 repeat
        // across 64 bits, so stores of any width put down the same values.
        ctx.reg(8, static_cast<int32_t>(kColour + 2 * pixel));
        ctx.reg(9, static_cast<int32_t>(kPlane + pixel));
        ctx.reg(5, count);
        ctx.reg(11, 0x1234123412341234ll);
        ctx.reg(25, static_cast<int64_t>(0xC0C0C0C0C0C0C0C0ull));
        ctx.reg(13, -8);
        ctx.reg(7, 1);
        return ctx;
    }
    // Physical byte offsets that changed, per plane.
    std::vector<uint32_t> changed(uint32_t base) {
        std::vector<uint32_t> out;
        for (uint32_t b = 0; b < 64; ++b)
            if (dedara::lbu(rdram_, A(base + b)) != 0xEE) out.push_back(b);
        return out;
    }
};

TEST_F(SpanFillTest, PixelsGoToSwizzledPlaces) {
    auto ctx = regs(3, 3);
    span_fill_pixels(rdram_, ctx);
    // The count runs down to 0 while the addresses move by logical position, not swizzled: three
    // pixels on from 3 gives colour offset 12 and plane offset 6.
    EXPECT_EQ(ctx->a1, 0);
    EXPECT_EQ(ctx->t0, static_cast<int32_t>(kColour + 12));
    EXPECT_EQ(ctx->t1, static_cast<int32_t>(kPlane + 6));
    // Logical pixels 3, 4, 5: colour bytes 6-11, plane bytes 3-5, each XOR 4.
    EXPECT_EQ(changed(kColour), (std::vector<uint32_t>{2, 3, 12, 13, 14, 15}));
    EXPECT_EQ(changed(kPlane), (std::vector<uint32_t>{0, 1, 7}));
    // Offset 12 is pixel 4, logical byte 8 XOR 4. Offset 7 in the byte plane is pixel 3.
    EXPECT_EQ(dedara::lhu(rdram_, A(kColour + 12)), 0x1234);
    EXPECT_EQ(dedara::lbu(rdram_, A(kPlane + 7)), 0xC0);
}

TEST_F(SpanFillTest, NoPixelsWritesNothing) {
    // A count of 0 has to be caught before the first store, and the addresses stay where they
    // were.
    auto ctx = regs(3, 0);
    span_fill_pixels(rdram_, ctx);
    EXPECT_EQ(ctx->t0, static_cast<int32_t>(kColour + 6));
    EXPECT_EQ(ctx->t1, static_cast<int32_t>(kPlane + 3));
    EXPECT_TRUE(changed(kColour).empty());
    EXPECT_TRUE(changed(kPlane).empty());
    // The end of the chain runs on the same registers and adds no write either.
    span_fill_chain_end(rdram_, ctx);
    EXPECT_TRUE(changed(kColour).empty());
}

TEST_F(SpanFillTest, WordHeadFillsTheLeadingPixelsThenContinuesInTheTail) {
    testkit::Fakes fakes;
    DedaraContext seen{};
    // The fake stands in for the tail and has to be in place before the call. It copies the
    // registers at the moment control arrives.
    fakes.add(kSpanFillTail, [&](uint8_t*, DedaraContext* ctx) { seen = *ctx; });
    auto ctx = regs(3, 20);
    span_fill_words(rdram_, ctx);
    ASSERT_EQ(fakes.count(kSpanFillTail), 1u);
    // The tail receives the start addresses and count unchanged, so it gets the whole span, not
    // what the head left over.
    EXPECT_EQ(seen.t0, static_cast<int32_t>(kColour + 6));
    EXPECT_EQ(seen.t1, static_cast<int32_t>(kPlane + 3));
    EXPECT_EQ(seen.a1, 20);
    // Colour: logical pixels 3 to 9; byte plane: logical pixels 3 to 7.
    std::vector<uint32_t> colour, plane;
    // Bytes 6 to 19 are seven 2-byte pixels, while the byte plane stops at the 8-byte boundary
    // after pixel 7. XOR 4 disturbs the order, hence the sorting to match changed().
    for (uint32_t b = 6; b < 20; ++b) colour.push_back(b ^ 4);
    for (uint32_t b = 3; b < 8; ++b) plane.push_back(b ^ 4);
    std::sort(colour.begin(), colour.end());
    std::sort(plane.begin(), plane.end());
    EXPECT_EQ(changed(kColour), colour);
    EXPECT_EQ(changed(kPlane), plane);
    // XOR 4 keeps a byte odd or even, so odd offsets still hold the low half, 0x34.
    for (uint32_t b : colour) EXPECT_EQ(dedara::lbu(rdram_, A(kColour + b)), (b & 1) ? 0x34 : 0x12) << b;
    for (uint32_t b : plane) EXPECT_EQ(dedara::lbu(rdram_, A(kPlane + b)), 0xC0) << b;
}

// --- flagged lists --------------------------------------------------------------------------

constexpr uint32_t kList = 0x80220001;
// Both this address and the list's are odd, so the scans run on unaligned data.
constexpr uint32_t kFlags = 0x80230003;

class ListScanTest : public testkit::RdramTest {
protected:
    void bytes(uint32_t at, const std::vector<uint8_t>& b) {
        dedara::rdram_write_bytes(rdram_, A(at), b.data(), static_cast<uint32_t>(b.size()));
    }
    // Items of (flag, length in 3-byte units) in the plain format; the unused length byte
    // holds a decoy.
    std::vector<uint8_t> plain_list(const std::vector<std::pair<bool, uint8_t>>& items, uint8_t after) {
        std::vector<uint8_t> out;
        for (auto [flag, c] : items) {
            // c has to be at least 1, as the next three lines write bytes 0 to 2 of the item.
            std::vector<uint8_t> item(3u * c, 0x55);
            // The first byte must not be zero, because a zero there ends the list.
            item[0] = 0x11;
            item[1] = flag ? 0x3F : c;
            // The flag decides which byte holds the length: byte 2 when set, byte 1 when clear.
            // Taking the decoy 0x3F instead would skip 63 * 3 = 189 bytes, so a wrong choice shows
            // in t2.
            item[2] = flag ? c : 0x3F;
            out.insert(out.end(), item.begin(), item.end());
        }
        out.push_back(0);
        out.push_back(after);
        return out;
    }
    testkit::ContextBuilder regs() {
        testkit::ContextBuilder ctx(rdram_);
        ctx.arg(0, kFlags);
        // t5 counts the flag bytes read, t4 the bits left in the current one, and t7 holds that
        // byte. With t4 at 0 the first item has to load a new flag byte.
        ctx.reg(13, 0).reg(12, 0).reg(15, 0);  // t5, t4, t7
        return ctx;
    }
};

TEST_F(ListScanTest, EmptyListTakesNoFlag) {
    bytes(kList, {0, 0x42});
    auto ctx = regs();
    ctx.reg(24, static_cast<int32_t>(kList - 0x100)).reg(14, 0x100);  // t8 + t6
    flagged_list_skip(rdram_, ctx);
    // t2 is the distance skipped. v1 ends on the terminating zero, and v0 holds the byte after it,
    // which t8 also holds times 128.
    EXPECT_EQ(ctx->t2, 0);
    EXPECT_EQ(ctx->v0, 0x42);
    EXPECT_EQ(ctx->v1, static_cast<int32_t>(kList));
    EXPECT_EQ(ctx->t8, 0x42 * 128);
    EXPECT_EQ(ctx->t3, static_cast<int32_t>(kList));
    // The terminator is seen before a flag is needed, so no flag byte is loaded.
    EXPECT_EQ(ctx->t5, 0);
    EXPECT_EQ(ctx->t4, 0);
}

TEST_F(ListScanTest, NineItemsTakeTwoFlagBytes) {
    // Flags: items 1, 3 and 9 set.
    bytes(kFlags, {0b10100000, 0b10000000});
    // Flags are taken from the top bit down, so the first byte serves items 1 to 8 and the ninth
    // needs a second. The lengths add up to 16 units, or 48 bytes.
    std::vector<std::pair<bool, uint8_t>> items = {{true, 2}, {false, 1}, {true, 3}, {false, 1}, {false, 2},
                                                   {false, 1}, {false, 1}, {false, 4}, {true, 1}};
    uint32_t length = 0;
    for (auto [flag, c] : items) length += 3u * c;
    bytes(kList, plain_list(items, 0x07));
    auto ctx = regs();
    ctx.reg(24, static_cast<int32_t>(kList)).reg(14, 0);
    flagged_list_skip(rdram_, ctx);
    EXPECT_EQ(ctx->t2, static_cast<int64_t>(length));
    EXPECT_EQ(ctx->v1, static_cast<int32_t>(kList + length));
    EXPECT_EQ(ctx->v0, 7);
    EXPECT_EQ(ctx->t8, 7 * 128);
    EXPECT_EQ(ctx->t5, 2);  // two flag bytes read
    EXPECT_EQ(ctx->t4, 7);  // the ninth item read the second
    EXPECT_EQ(ctx->t7 & 0xFF, 0);  // 0x80 shifted once
}

TEST_F(ListScanTest, LoopHeadContinuesFromT2AndT3) {
    bytes(kFlags, {0x00});
    bytes(kList, plain_list({{false, 2}, {false, 1}}, 0x09));
    auto ctx = regs();
    ctx.reg(11, static_cast<int32_t>(kList)).reg(10, 6);  // t3 base, t2 past the first item
    func_800324A8(rdram_, ctx);
    // The scan keeps the 6 already in t2 and adds one item of 3 bytes. The 9 in v0 is something
    // else, the byte planted after the terminator.
    EXPECT_EQ(ctx->t2, 9);
    EXPECT_EQ(ctx->v0, 9);
    EXPECT_EQ(ctx->t5, 1);
    EXPECT_EQ(ctx->t4, 7);
}

TEST_F(ListScanTest, WideCountsTakeBitsOfTheHeadByte) {
    // Item 1, flag clear: 0xE5 0x02 -> 7 * 256 + 2 = 1794 units.
    // Item 2, flag set: head 0x9C, third byte 0x03 -> (0x1C << 6) + 3 = 1795 units.
    std::vector<uint8_t> list(3 * 1794, 0x55);
    list[0] = 0xE5;
    list[1] = 0x02;
    std::vector<uint8_t> second(3 * 1795, 0x55);
    second[0] = 0x9C;
    // Not used for a flagged item; the length comes from the head and the third byte.
    second[1] = 0x01;
    second[2] = 0x03;
    list.insert(list.end(), second.begin(), second.end());
    list.push_back(0);
    list.push_back(0x66);
    bytes(kList, list);
    bytes(kFlags, {0b01000000});
    auto ctx = regs();
    // The wide form takes the list address from t9 alone, not from the sum of t8 and t6.
    ctx.reg(25, static_cast<int32_t>(kList));
    flagged_list_skip_wide(rdram_, ctx);
    EXPECT_EQ(ctx->t2, 3 * (1794 + 1795));
    EXPECT_EQ(ctx->v0, 0x66);
    EXPECT_EQ(ctx->v1, static_cast<int32_t>(kList + 3 * (1794 + 1795)));
    // Two items took two of the eight flag bits.
    EXPECT_EQ(ctx->t4, 6);
    // The plain scan reads the same first item as 2 units.
    bytes(kList, {0xE5, 0x02, 0x55, 0x55, 0x55, 0x55, 0, 0x01});
    auto plain = regs();
    plain.reg(24, static_cast<int32_t>(kList)).reg(14, 0);
    flagged_list_skip(rdram_, plain);
    EXPECT_EQ(plain->t2, 6);
    // The wide loop head keeps t2.
    bytes(kList, {0x01, 0x01, 0x55, 0, 0x05});
    auto head = regs();
    // Base and offset add up to kList, so the entry reads the planted item only if it keeps the 9
    // in t2.
    head.reg(25, static_cast<int32_t>(kList - 9)).reg(10, 9);
    func_80032514(rdram_, head);
    EXPECT_EQ(head->t2, 9 + 3);
    EXPECT_EQ(head->v0, 5);
}

TEST_F(ListScanTest, UnterminatedListStopsWithAMessage) {
    // Both possible length bytes are 0, so the flag makes no difference.
    bytes(kList, {0x11, 0x00, 0x00});  // an item of length 0 never advances
    auto ctx = regs();
    ctx.reg(24, static_cast<int32_t>(kList)).reg(14, 0);
    // The death test runs the scan in a child process, so its abort does not end the test program.
    EXPECT_DEATH(flagged_list_skip(rdram_, ctx), "flagged list without its terminating zero byte");
}

}  // namespace
