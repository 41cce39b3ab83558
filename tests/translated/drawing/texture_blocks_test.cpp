// Texture block unpacking: the block table walk and the halfword copy code.
#include <cstdlib>
#include <random>
#include <string>

#include "testkit/ram_model.h"
#include "drawing_fixture.h"
#include "translated/drawing/unpackers.h"

namespace drawing_test {
namespace {

constexpr uint32_t kBitstreamDecode = 0x8002A29Cu;
constexpr uint32_t kCoded = 0x80200000u;
constexpr uint32_t kOut = 0x80120000u;
constexpr uint32_t kSources = 0x80210000u, kDestinations = 0x80210100u, kDescriptors = 0x80210200u;
// Marks output memory as untouched: a halfword that still reads 0xA5A5 after a run counts as not
// written.
constexpr uint16_t kFill = 0xA5A5;

// The halfword copy code of a value list: a copy (distance 1-64, one or two values)
// wherever the values allow it, else a literal (values with bit 6 clear).
std::vector<uint8_t> encode_halfwords(const std::vector<uint16_t>& v, std::mt19937& rng) {
    // Each item is told apart by bit 0 of its first byte. Set means a one-byte copy, with distance
    // - 1 in bits 6-1 and bit 7 asking for two values: distance 3, one value is 2 << 1 | 1 = 0x05.
    // Clear means a two-byte literal.
    std::vector<uint8_t> out;
    for (std::size_t i = 0; i < v.size();) {
        std::vector<std::pair<uint32_t, uint32_t>> copies;  // distance, count
        for (uint32_t d = 1; d <= 64 && d <= i; ++d) {
            if (v[i - d] != v[i]) continue;
            // The bound on i + 1 keeps a two-value copy from running past the list, so an encoded
            // list decodes to exactly its own length. At distance 1 the second source is the value
            // the copy has itself just written.
            const bool two = i + 1 < v.size() && (d == 1 ? v[i] : v[i + 1 - d]) == v[i + 1];
            copies.emplace_back(d, two ? 2 : 1);
        }
        // A quarter of the positions that could be copies become literals anyway, so both item
        // kinds turn up even in repetitive lists.
        if (!copies.empty() && rng() % 4 != 0) {
            const auto [d, n] = copies[rng() % copies.size()];
            out.push_back(static_cast<uint8_t>(1u | (d - 1) << 1 | (n == 2 ? 0x80u : 0u)));
            i += n;
            continue;
        }
        EXPECT_EQ(v[i] & 0x40, 0) << "a literal cannot hold bit 6";
        // The first byte gives up its bit 0 to the item kind, so value bit 8 moves to bit 7 of the
        // second byte and value bit 7 to bit 6. That leaves no place for value bit 6. For 0xA515
        // the bytes are 0xA4 and 0x95.
        out.push_back(static_cast<uint8_t>((v[i] >> 8) & 0xFE));
        out.push_back(static_cast<uint8_t>(((v[i] >> 8) & 1) << 7 | ((v[i] >> 7) & 1) << 6 | (v[i] & 0x3F)));
        i += 1;
    }
    return out;
}

// Runs the unpackers on coded bytes planted in emulated memory: unpack() calls the copy code
// directly, while blocks() goes through the three parallel tables that set_block() fills. Tests
// with several cases call SetUp() again for each, which puts the fill back over the output area.
class TextureBlockTest : public DrawingTest {
protected:
    void SetUp() override {
        DrawingTest::SetUp();
        // Covers 0x100 bytes before kOut as well, so writes ahead of the destination show up too.
        fill(kOut - 0x100, 0x8000);
        // No function is given for the bit stream decoder, as the tests look only at the arguments
        // recorded for its calls.
        fakes.add(kBitstreamDecode);
    }
    void fill(uint32_t from, uint32_t bytes) {
        for (uint32_t a = from; a < from + bytes; a += 2) w16(a, kFill);
    }
    void plant(uint32_t at, const std::vector<uint8_t>& bytes) {
        for (uint32_t i = 0; i < bytes.size(); ++i) w8(at + i, bytes[i]);
    }
    // The size counts halfword values, not bytes, and is signed so that a test can pass a negative
    // one.
    void unpack(uint32_t coded, uint32_t out, int32_t size) {
        testkit::ContextBuilder ctx = context();
        ctx.arg(0, coded).arg(1, out).arg(2, static_cast<uint32_t>(size));
        halfword_block_unpack(rdram_, ctx);
    }
    uint32_t r16(uint32_t a) const { return dedara::lhu(rdram_, static_cast<int32_t>(a)); }
    std::vector<uint16_t> values(uint32_t at, uint32_t n) const {
        std::vector<uint16_t> out;
        for (uint32_t i = 0; i < n; ++i) out.push_back(static_cast<uint16_t>(r16(at + 2 * i)));
        return out;
    }
    std::vector<uint8_t> snapshot(uint32_t from, uint32_t bytes) const {
        std::vector<uint8_t> out(bytes);
        dedara::rdram_read_bytes(rdram_, static_cast<int32_t>(from), out.data(), bytes);
        return out;
    }
    // The count goes into the register unmasked, so tests can put stray bits in its high half.
    // Around the call the helper also checks the stack pointer, the caller's frame and the return
    // address.
    void blocks(uint32_t count) {
        testkit::ContextBuilder ctx = context();
        ctx.arg(0, kSources).arg(1, kDestinations).arg(2, kDescriptors).arg(3, count);
        // Scribbling over the stack below the caller's frame keeps the unpacker from passing by
        // luck on what an earlier call left there.
        testkit::scribble(rdram_, static_cast<uint32_t>(ctx->sp) - 0x800, 0x800);
        const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kTestStack, 0x200);
        if (ctx->ra == 0) ctx->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before = ctx->ra;
        scene_blocks_unpack(rdram_, ctx);
        EXPECT_EQ(static_cast<uint32_t>(ctx->sp), kTestStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(ctx->ra, ra_before) << "the return address";
    }
    // The descriptor holds the method in its top three bits and the size in the low 13: method 1
    // with size 0x1ABC is stored as 0x3ABC. A size must stay below 0x2000, or it would spill into
    // the method.
    void set_block(uint32_t i, uint32_t source, uint32_t destination, uint32_t method, uint32_t size) {
        w32(kSources + 4 * i, source);
        w32(kDestinations + 4 * i, destination);
        w16(kDescriptors + 2 * i, method << 13 | size);
    }
};

TEST_F(TextureBlockTest, CopyCodeItems) {
    struct Case {
        const char* what;
        std::vector<uint8_t> coded;
        int32_t size;
        std::vector<uint16_t> want;  // from the destination on; the value after keeps the fill
    };
    const Case cases[] = {
        {"largest literal", {0xFE, 0xFF}, 1, {0xFFBF}},
        {"literal bits: m 7-1, t 7, t 6, t 5-0", {0xA4, 0x95}, 1, {0xA515}},
        {"distance 1, count 2 repeats the last value twice", {0x12, 0x34, 0x81}, 3, {0x1234, 0x1234, 0x1234}},
        {"distance 3, count 1", {0x02, 0x01, 0x04, 0x02, 0x06, 0x03, 0x05}, 4, {0x0201, 0x0402, 0x0603, 0x0201}},
        {"distance 64 after 64 literals", {}, 65, {}},
        {"a two-value copy at size - 1 writes one value past size", {0x10, 0x01, 0x20, 0x02, 0x83}, 3,
         {0x1001, 0x2002, 0x1001, 0x2002}},
        {"size 0 decodes nothing", {0x10, 0x01}, 0, {}},
        {"a negative size decodes nothing", {0x10, 0x01}, -4, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        std::vector<uint8_t> coded = c.coded;
        std::vector<uint16_t> want = c.want;
        // The distance 64 case is built here, since its 64 literals are too long for the table.
        // Entry 5, for example, is 0x0A 0x3F and decodes to 0x0A3F. All 64 values differ, so a
        // copy from a wrong distance cannot give the expected one.
        if (coded.empty() && c.size == 65) {
            for (uint16_t i = 0; i < 64; ++i) {
                coded.push_back(static_cast<uint8_t>(2 * i));
                coded.push_back(0x3F);
                want.push_back(static_cast<uint16_t>(2 * i << 8 | 0x3F));
            }
            coded.push_back(0x7F);  // distance 64, one value
            want.push_back(want[0]);
        }
        plant(kCoded, coded);
        unpack(kCoded, kOut, c.size);
        // The extra expected value catches a write past the end; for the cases that decode nothing
        // it is the whole check.
        want.push_back(kFill);
        EXPECT_EQ(values(kOut, static_cast<uint32_t>(want.size())), want);
        EXPECT_EQ(r16(kOut - 2), kFill);
    }
}

TEST_F(TextureBlockTest, EncodedValuesRoundTrip) {
    std::mt19937 rng(1204);
    for (int round = 0; round < 200; ++round) {
        SetUp();
        const uint32_t n = 1 + rng() % 600;
        std::vector<uint16_t> v;
        for (uint32_t i = 0; i < n; ++i) {
            if (i > 0 && rng() % 2 == 0) {
                // Repeats come from 1 to 80 values back, beyond the 64 a copy can reach, so some
                // repeated values have to be coded as literals.
                v.push_back(v[i - 1 - rng() % std::min<uint32_t>(i, 80)]);
            } else {
                // The mask clears bit 6, which a literal cannot carry.
                v.push_back(static_cast<uint16_t>(rng() & 0xFFBF));
            }
        }
        // Encoding comes before the fill value is appended to v below; otherwise the guard would
        // be coded as part of the data.
        plant(kCoded, encode_halfwords(v, rng));
        unpack(kCoded, kOut, static_cast<int32_t>(n));
        v.push_back(kFill);
        ASSERT_EQ(values(kOut, n + 1), v) << "round " << round;
    }
}

TEST_F(TextureBlockTest, CopyFromBeforeTheBlockStopsItAndTheNextBlockDecodes) {
    // Block 0: a literal, then a copy from two values back; block 1: two literals.
    plant(kCoded, {0x12, 0x34, 0x03, 0x56, 0x78});
    plant(kCoded + 0x100, {0x0A, 0x0B, 0x0C, 0x0D});
    const uint32_t out1 = kOut + 0x1000;
    // This is the halfword the bad copy would read: with one value written, two back is kOut - 2.
    // Its value differs from the fill, so a copy that went ahead would show as 0x9999 at kOut + 2.
    w16(kOut - 2, 0x9999);
    set_block(0, kCoded, kOut, 0, 3);
    set_block(1, kCoded + 0x100, out1, 0, 2);
    const std::vector<uint8_t> before = snapshot(kOut - 0x80, 0x2000);
    testing::internal::CaptureStderr();
    blocks(2);
    // The second run must leave the same output and add no second report.
    blocks(2);
    const std::string log = testing::internal::GetCapturedStderr();
    // At most one line rather than exactly one, because an earlier test in the same process may
    // already have used up the single report.
    EXPECT_LE(std::count(log.begin(), log.end(), '\n'), 1);
    EXPECT_EQ(values(kOut - 2, 4), (std::vector<uint16_t>{0x9999, 0x1234, kFill, kFill}));
    EXPECT_EQ(values(out1, 3), (std::vector<uint16_t>{0x0A0B, 0x0C0D, kFill}));
    // Only the decoded values changed.
    std::vector<uint8_t> after = snapshot(kOut - 0x80, 0x2000);
    // Puts the old bytes back over the three halfwords that were meant to change, so that the
    // comparison below covers everything else in the range.
    for (uint32_t a : {kOut, out1, out1 + 2})
        for (uint32_t k = 0; k < 2; ++k) after[a + k - (kOut - 0x80)] = before[a + k - (kOut - 0x80)];
    EXPECT_EQ(after, before);
}

// The first copy from before its block in the process is reported, once. The child of a
// threadsafe death test runs the program again, so it starts without an earlier report.
using TextureBlockDeathTest = TextureBlockTest;

TEST_F(TextureBlockDeathTest, TheFirstCopyFromBeforeTheBlockIsReported) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    plant(kCoded, {0x12, 0x34, 0x03, 0x56, 0x78});
    set_block(0, kCoded, kOut, 0, 3);
    // The pattern is anchored at both ends, so the two runs together must print this one line and
    // nothing more. The explicit exit is what gives EXPECT_EXIT a status to check.
    EXPECT_EXIT(
        {
            blocks(1);
            blocks(1);
            std::exit(0);
        },
        testing::ExitedWithCode(0),
        "^\\[bmk\\] texture block at [0-9A-F]{8}: a copy reaches 2 values back after 1 values; the block stops there\n$");
}

TEST_F(TextureBlockTest, BlockTableByMethod) {
    const uint32_t outs[] = {kOut, kOut + 0x400, kOut + 0x800, kOut + 0xC00, kOut + 0x1000};
    plant(kCoded, {0x12, 0x22, 0x81});
    set_block(0, kCoded, outs[0], 0, 3);
    set_block(1, kCoded, outs[1], 2, 3);        // methods 2-7 are skipped
    set_block(2, kCoded + 0x40, outs[2], 1, 0x1ABC);  // bit stream: size passed along
    set_block(3, kCoded, outs[3], 7, 0x1FFF);
    set_block(4, kCoded, outs[4], 0, 0);
    // The low half gives five blocks, one for each entry set above.
    blocks(0xABCD0005u);  // only the low 16 bits count
    EXPECT_EQ(values(outs[0], 4), (std::vector<uint16_t>{0x1222, 0x1222, 0x1222, kFill}));
    EXPECT_EQ(values(outs[1], 1), std::vector<uint16_t>{kFill});
    EXPECT_EQ(values(outs[3], 1), std::vector<uint16_t>{kFill});
    EXPECT_EQ(values(outs[4], 1), std::vector<uint16_t>{kFill});
    const auto calls = fakes.calls_to(kBitstreamDecode);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(static_cast<uint32_t>(calls[0].a0), kCoded + 0x40);
    EXPECT_EQ(static_cast<uint32_t>(calls[0].a1), outs[2]);
    // The size arrives without the method bits that shared its descriptor.
    EXPECT_EQ(calls[0].a2, 0x1ABC);
}

TEST_F(TextureBlockTest, CountWithLowHalfZeroDecodesNothing) {
    // Both entries are valid, one for each decoding method, so a block decoded by mistake would
    // show either at kOut or as a recorded call.
    plant(kCoded, {0x12, 0x22});
    set_block(0, kCoded, kOut, 0, 1);
    set_block(1, kCoded, kOut, 1, 1);
    blocks(0x10000u);
    EXPECT_EQ(r16(kOut), kFill);
    EXPECT_EQ(fakes.calls().size(), 0u);
}

// A count whose low half is 0x0800 (bit 11 alone) decodes 2048 blocks, in order, and not
// the one after them; the high half is not part of the count.
TEST_F(TextureBlockTest, CountOf0x800BlocksDecodesEachOnceAndNoMore) {
    constexpr uint32_t kBigSources = 0x80300000u, kBigDestinations = 0x80310000u, kBigDescriptors = 0x80320000u;
    constexpr uint32_t kBlocks = 0x800;
    // The loop fills one entry more than the count. That entry is valid too, so a walk that goes
    // one block too far makes 2049 calls instead of failing in some less clear way.
    for (uint32_t i = 0; i <= kBlocks; ++i) {
        // Different strides for source and destination, and sizes that step by 7 modulo 0x2000,
        // tie each recorded call to its index. Block 1171, for example, has size 8197 & 0x1FFF =
        // 5. Method 1 reaches only the fake, so nothing has to be planted at these addresses.
        w32(kBigSources + 4 * i, 0x80400000u + 3 * i);
        w32(kBigDestinations + 4 * i, 0x80500000u + 5 * i);
        w16(kBigDescriptors + 2 * i, 1u << 13 | (i * 7u & 0x1FFFu));
    }
    testkit::ContextBuilder ctx = context();
    ctx.arg(0, kBigSources).arg(1, kBigDestinations).arg(2, kBigDescriptors).arg(3, 0x30000u | kBlocks);
    testkit::scribble(rdram_, static_cast<uint32_t>(ctx->sp) - 0x800, 0x800);
    const testkit::RamModel above_1 = testkit::caller_frame_whole(rdram_, kTestStack, 0x200);
    if (ctx->ra == 0) ctx->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
    const int64_t ra_before_1 = ctx->ra;
    scene_blocks_unpack(rdram_, ctx);
    EXPECT_EQ(static_cast<uint32_t>(ctx->sp), kTestStack);
    EXPECT_EQ(testkit::ram_differences(rdram_, above_1), "") << "the caller's frame";
    EXPECT_EQ(ctx->ra, ra_before_1) << "the return address";
    const auto calls = fakes.calls_to(kBitstreamDecode);
    ASSERT_EQ(calls.size(), kBlocks);
    for (uint32_t i = 0; i < kBlocks; ++i) {
        ASSERT_EQ(static_cast<uint32_t>(calls[i].a0), 0x80400000u + 3 * i) << i;
        ASSERT_EQ(static_cast<uint32_t>(calls[i].a1), 0x80500000u + 5 * i) << i;
        ASSERT_EQ(calls[i].a2, static_cast<int64_t>(i * 7u & 0x1FFFu)) << i;
    }
}

// Seeded damage to coded blocks and block tables: a block writes only its own values
// (and the one a closing two-value copy adds), and nothing before its destination.
TEST_F(TextureBlockTest, MutatedBlocksWriteOnlyTheirDestinations) {
    std::mt19937 rng(2204);
    constexpr uint32_t kBlocks = 3, kSpacing = 0x4010;  // room for 8192 values and one more
    constexpr uint32_t kWatchFrom = kOut - 0x100, kWatchBytes = kSpacing * kBlocks + 0x200;
    for (int round = 0; round < 120; ++round) {
        SetUp();
        // The watched range is 0xC230 bytes, more than the 0x8000 that SetUp() fills, so it is
        // filled again in full.
        fill(kWatchFrom, kWatchBytes);
        std::vector<uint8_t> coded(0x3000);
        for (auto& b : coded) b = static_cast<uint8_t>(rng());
        plant(kCoded, coded);
        uint32_t sizes[kBlocks];
        bool decoded[kBlocks];
        for (uint32_t i = 0; i < kBlocks; ++i) {
            // About a quarter of the blocks draw a random method, which may still be 0; the others
            // use the copy code.
            const uint32_t method = rng() % 4 == 0 ? rng() % 8 : 0;
            sizes[i] = rng() % 3 == 0 ? rng() % 8192 : rng() % 600;
            decoded[i] = method == 0;
            // Sources start at any byte, odd ones included, so decoding may begin in the middle of
            // what another block reads as an item.
            set_block(i, kCoded + static_cast<uint32_t>(rng() % 0x1000), kOut + kSpacing * i, method, sizes[i]);
        }
        const std::vector<uint8_t> before = snapshot(kWatchFrom, kWatchBytes);
        // Random copies can reach back before their block and cause a report, which is captured
        // here and dropped.
        testing::internal::CaptureStderr();
        blocks(kBlocks);
        testing::internal::GetCapturedStderr();
        const std::vector<uint8_t> after = snapshot(kWatchFrom, kWatchBytes);
        for (uint32_t off = 0; off < kWatchBytes; ++off) {
            const uint32_t a = kWatchFrom + off;
            bool inside = false;
            for (uint32_t i = 0; i < kBlocks; ++i) {
                const uint32_t start = kOut + kSpacing * i;
                // The window is one value wider than the size, for a two-value copy that starts at
                // the last value: size 3 allows 8 bytes. Blocks with another method get no window,
                // so their whole destination must stay as it was.
                inside |= decoded[i] && a >= start && a < start + 2 * (sizes[i] + 1);
            }
            if (!inside) {
                ASSERT_EQ(after[off], before[off]) << "round " << round << " at " << std::hex << a;
            }
        }
    }
}

}  // namespace
}  // namespace drawing_test
