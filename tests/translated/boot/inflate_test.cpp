// The deflate decompressor: round trips of every block type, the documented details of
// its state words, and refusal of malformed streams without writes outside the output.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <string>

#include "dedara/kit.h"
#include "testkit/testkit.h"
#include "translated/boot/hooks.h"
#include "translated/boot/ram.h"
#include "translated/boot/routines.h"

namespace {

using namespace bmk::translated;
namespace ram = boot_ram;

// Leaves the host stack below the caller full of non-zero bytes, so that a decoder that
// reads a local it never set reads garbage rather than the zeros of a fresh stack.
[[gnu::noinline]] void dirty_host_stack() {
    volatile uint8_t fill[64 * 1024];
    for (auto& b : fill) b = 0xA5;
}

constexpr uint32_t kSrc = 0x80500000u;
constexpr uint32_t kDst = 0x80100000u;
constexpr uint32_t kWork = ram::kInflateWorkArea;

// LSB-first bit writer for hand-made deflate streams.
class BitWriter {
public:
    // `n` may exceed 32 (a run of zero bits): bits past the value's width are zero.
    void bits(uint32_t value, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) put(i < 32 ? (value >> i) & 1 : 0);
    }
    // A Huffman code, sent most significant bit first.
    void code(uint32_t code, uint32_t len) {
        for (uint32_t i = len; i-- > 0;) put((code >> i) & 1);
    }
    void align() {
        while (nbits_ != 0) put(0);
    }
    void byte(uint8_t b) { bits(b, 8); }
    // Fixed-code literal/length symbol.
    void fixed_symbol(uint32_t sym) {
        if (sym < 144) {
            code(0x30 + sym, 8);
        } else if (sym < 256) {
            code(0x190 + sym - 144, 9);
        } else if (sym < 280) {
            code(sym - 256, 7);
        } else {
            code(0xC0 + sym - 280, 8);
        }
    }
    std::vector<uint8_t> done() {
        std::vector<uint8_t> out = out_;
        if (nbits_) out.push_back(cur_);
        return out;
    }

private:
    void put(uint32_t bit) {
        cur_ |= static_cast<uint8_t>(bit << nbits_);
        if (++nbits_ == 8) {
            out_.push_back(cur_);
            cur_ = 0;
            nbits_ = 0;
        }
    }
    std::vector<uint8_t> out_;
    uint8_t cur_ = 0;
    uint32_t nbits_ = 0;
};

std::vector<uint8_t> with_header(const std::vector<uint8_t>& raw, uint8_t h0 = 0x78, uint8_t h1 = 0x9C) {
    std::vector<uint8_t> out(raw.size() + 2);
    out[0] = h0;
    out[1] = h1;
    std::copy(raw.begin(), raw.end(), out.begin() + 2);
    return out;
}

std::vector<uint8_t> sample_data(std::size_t size, uint32_t seed) {
    // Word-structured data with repeats at many distances, like code and tables.
    std::mt19937 rng(seed);
    std::vector<uint8_t> out;
    out.reserve(size);
    while (out.size() < size) {
        const uint32_t kind = rng() % 4;
        if (kind == 0 && out.size() > 64) {
            const std::size_t dist = 1 + rng() % std::min<std::size_t>(out.size(), 30000);
            const std::size_t len = 3 + rng() % 60;
            for (std::size_t i = 0; i < len && out.size() < size; ++i) out.push_back(out[out.size() - dist]);
        } else if (kind == 1) {
            const uint32_t w = 0x27BD0000u | (rng() & 0xFF);
            for (int i = 0; i < 4 && out.size() < size; ++i) out.push_back(static_cast<uint8_t>(w >> (24 - 8 * i)));
        } else {
            out.push_back(static_cast<uint8_t>("brawlmark fighters"[rng() % 18]));
        }
    }
    return out;
}

class InflateTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        boot_hooks::reset();
    }
    void TearDown() override {
        boot_hooks::reset();
        RdramTest::TearDown();
    }

    uint32_t run(const std::vector<uint8_t>& stream, uint32_t src = kSrc, uint32_t dst = kDst,
                 uint32_t stack = testkit::kDefaultStack) {
        dedara::rdram_write_bytes(rdram_, static_cast<int32_t>(src), stream.data(), static_cast<uint32_t>(stream.size()));
        testkit::ContextBuilder ctx(rdram_, stack);
        ctx.arg(0, src).arg(1, dst).arg(2, kWork).ra(0x80012344u);
        dirty_host_stack();
        inflate(rdram_, ctx);
        EXPECT_EQ(ctx->sp, static_cast<int32_t>(stack)) << "stack not balanced";
        EXPECT_EQ(ctx->ra, static_cast<int32_t>(0x80012344u)) << "return address not restored";
        return static_cast<uint32_t>(ctx->v0);
    }
    std::vector<uint8_t> read(uint32_t addr, uint32_t size) {
        std::vector<uint8_t> out(size);
        dedara::rdram_read_bytes(rdram_, static_cast<int32_t>(addr), out.data(), size);
        return out;
    }
    uint32_t word(uint32_t addr) { return dedara::lwu(rdram_, static_cast<int32_t>(addr)); }
    void fill(uint32_t addr, uint32_t size, uint8_t value) {
        std::vector<uint8_t> b(size, value);
        dedara::rdram_write_bytes(rdram_, static_cast<int32_t>(addr), b.data(), size);
    }
};

struct RoundTrip {
    const char* name;
    std::size_t size;
    int level;
    int strategy;
};

class InflateRoundTrip : public InflateTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(InflateRoundTrip, DecodesWhatZlibEncoded) {
    const RoundTrip& p = GetParam();
    const std::vector<uint8_t> data = sample_data(p.size, 7);
    const std::vector<uint8_t> raw = testkit::deflate_raw_compress(data, p.level, p.strategy);
    // Header bytes are skipped unread, whatever they hold.
    const uint32_t n = run(with_header(raw, 0xAB, 0xCD));
    ASSERT_EQ(n, data.size());
    EXPECT_EQ(read(kDst, n), data);
    EXPECT_EQ(word(ram::kInflateOutCount), data.size());
    // The input index counts the deflate bytes used (header not counted, trailer unread).
    EXPECT_EQ(word(ram::kInflateInIndex), raw.size());
    EXPECT_LT(word(ram::kInflateBitCount), 8u);
}

INSTANTIATE_TEST_SUITE_P(
    BlockTypes, InflateRoundTrip,
    ::testing::Values(RoundTrip{"empty_fixed", 0, 6, Z_FIXED}, RoundTrip{"stored", 70000, 0, Z_DEFAULT_STRATEGY},
                      RoundTrip{"fixed", 300000, 6, Z_FIXED}, RoundTrip{"dynamic", 300000, 9, Z_DEFAULT_STRATEGY},
                      RoundTrip{"dynamic_fast", 200000, 1, Z_DEFAULT_STRATEGY},
                      RoundTrip{"huffman_only", 100000, 6, Z_HUFFMAN_ONLY}, RoundTrip{"rle", 100000, 6, Z_RLE},
                      RoundTrip{"tiny", 5, 9, Z_DEFAULT_STRATEGY}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InflateTest, ZlibWrappedStreamDecodesLikeRawStream) {
    std::vector<uint8_t> data(50000);
    std::mt19937 rng(3);
    for (auto& b : data) b = static_cast<uint8_t>(rng() % 7);  // skewed: dynamic tables with long codes
    const std::vector<uint8_t> z = testkit::zlib_compress(data, 9);
    ASSERT_EQ(run(z), data.size());
    EXPECT_EQ(read(kDst, static_cast<uint32_t>(data.size())), data);
    // Everything but the 2 header and 4 trailer bytes was used.
    EXPECT_EQ(word(ram::kInflateInIndex), z.size() - 6);
}

TEST_F(InflateTest, TheHooksSeeTheArgumentsAndTheCount) {
    static std::vector<std::string> seen;
    seen.clear();
    boot_hooks::set_inflate_hooks(
        [](uint8_t*, DedaraContext* ctx) {
            seen.push_back("start " + std::to_string(static_cast<uint32_t>(ctx->a0)) + " " +
                           std::to_string(static_cast<uint32_t>(ctx->a1)));
        },
        [](uint8_t* rdram, DedaraContext*) {
            seen.push_back("done " + std::to_string(dedara::lwu(rdram, static_cast<int32_t>(ram::kInflateOutCount))));
        });
    const std::vector<uint8_t> data = sample_data(1000, 1);
    EXPECT_EQ(run(testkit::zlib_compress(data)), 1000u);
    EXPECT_EQ(seen, (std::vector<std::string>{"start " + std::to_string(kSrc) + " " + std::to_string(kDst), "done 1000"}));
    // The default start hook keeps the arguments for the thread.
    boot_hooks::reset();
    run(testkit::zlib_compress(data), kSrc, kDst + 0x100);
    EXPECT_EQ(dedara::game_thread_locals.inflate_args[0], static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(kSrc))));
    EXPECT_EQ(dedara::game_thread_locals.inflate_args[1],
              static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(kDst + 0x100))));
}

TEST_F(InflateTest, StoredBlocksIgnoreTheComplementAndMayBeEmpty) {
    BitWriter w;
    w.bits(0, 1);  // not last
    w.bits(0, 2);  // stored
    w.align();
    w.bits(0, 16);       // length 0
    w.bits(0x1234, 16);  // any complement
    w.bits(1, 1);        // last
    w.bits(0, 2);
    w.align();
    w.bits(3, 16);
    w.bits(0xBEEF, 16);
    for (uint8_t b : {'a', 'b', 'c'}) w.byte(b);
    const std::vector<uint8_t> raw = w.done();
    ASSERT_EQ(run(with_header(raw)), 3u);
    EXPECT_EQ(read(kDst, 3), (std::vector<uint8_t>{'a', 'b', 'c'}));
    EXPECT_EQ(word(ram::kInflateInIndex), raw.size());
}

TEST_F(InflateTest, LongCopiesGoThroughMemCopyAndOverlappingOnesRepeatBytes) {
    testkit::Fakes fakes;
    std::vector<std::pair<uint32_t, uint32_t>> copies;  // (distance, length)
    fakes.add(boot_vram::kMemCopy, [&](uint8_t* rdram, DedaraContext* ctx) {
        copies.emplace_back(static_cast<uint32_t>(ctx->a0 - ctx->a1), static_cast<uint32_t>(ctx->a2));
        mem_copy(rdram, ctx);
    });
    // 'x' then a distance-1, length-258 copy; then "abcdef" and a distance-6, length-6 copy.
    BitWriter w;
    w.bits(1, 1);
    w.bits(1, 2);  // fixed
    w.fixed_symbol('x');
    w.fixed_symbol(285);  // length 258
    w.code(0, 5);         // distance 1
    for (char c : std::string("abcdef")) w.fixed_symbol(static_cast<uint8_t>(c));
    w.fixed_symbol(260);  // length 6
    w.code(4, 5);         // distance code 4: 5-6, one extra bit
    w.bits(1, 1);         // distance 6
    w.fixed_symbol(256);
    const uint32_t n = run(with_header(w.done()));
    ASSERT_EQ(n, 1u + 258 + 6 + 6);
    const std::vector<uint8_t> out = read(kDst, n);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 259), std::vector<uint8_t>(259, 'x'));
    EXPECT_EQ(std::string(out.begin() + 259, out.end()), "abcdefabcdef");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0], std::make_pair(6u, 6u));
}

TEST_F(InflateTest, BlockTypeThreeEndsDecodingWithTheCountBeforeIt) {
    BitWriter w;
    w.bits(0, 1);
    w.bits(0, 2);
    w.align();
    w.bits(2, 16);
    w.bits(0xFFFD, 16);
    w.byte('h');
    w.byte('i');
    w.bits(1, 1);
    w.bits(3, 2);  // reserved type
    w.bits(0, 13);
    const std::vector<uint8_t> stream = with_header(w.done());
    EXPECT_EQ(run(stream), 2u);
    EXPECT_EQ(read(kDst, 2), (std::vector<uint8_t>{'h', 'i'}));

    // inflate_blocks itself reports the block result 2.
    dedara::sw(rdram_, static_cast<int32_t>(ram::kInflateSource), kSrc + 2);
    dedara::sw(rdram_, static_cast<int32_t>(ram::kInflateDest), kDst);
    dedara::sw(rdram_, static_cast<int32_t>(ram::kInflateWork), kWork);
    dedara::sw(rdram_, static_cast<int32_t>(ram::kInflateInIndex), 0);
    testkit::ContextBuilder ctx(rdram_);
    inflate_blocks(rdram_, ctx);
    EXPECT_EQ(ctx->v0, kInflateBadBlockType);
}

TEST_F(InflateTest, FixedBlocksRebuildTheirTablesInTheSameWorkArea) {
    // One fixed block, then a stream of many fixed blocks: the same table space.
    const std::vector<uint8_t> one = sample_data(2000, 11);
    run(with_header(testkit::deflate_raw_compress(one, 6, Z_FIXED)));
    const uint32_t entries = word(ram::kInflateTableCount);
    ASSERT_GT(entries, 0u);

    BitWriter w;
    for (int block = 0; block < 40; ++block) {
        w.bits(block == 39 ? 1 : 0, 1);
        w.bits(1, 2);
        w.fixed_symbol('A' + block % 26);
        w.fixed_symbol(256);
    }
    fill(kWork + 8 * entries, 256, 0xEE);
    ASSERT_EQ(run(with_header(w.done())), 40u);
    EXPECT_EQ(word(ram::kInflateTableCount), entries);
    EXPECT_EQ(read(kWork + 8 * entries, 256), std::vector<uint8_t>(256, 0xEE));
}

// Malformed streams: decoding stops, nothing is written outside [dst, dst + result). The
// output may run on for megabytes, so the stack (where the routines keep their callers'
// registers) lies below the output and its guard, out of the output's reach, and all of RAM
// from the output up to the work area (the routine's own, written as it decodes) is guarded.
class InflateRefuses : public InflateTest {
protected:
    static constexpr uint32_t kGuard = 0x1000;
    static constexpr uint32_t kStack = kDst - kGuard;

    uint32_t run_guarded(const std::vector<uint8_t>& stream) {
        fill(kDst - kGuard, kWork - (kDst - kGuard), 0x5A);
        const uint32_t n = run(stream, kSrc, kDst, kStack);
        EXPECT_EQ(first_changed(kDst - kGuard, kDst), kDst) << "written before the output";
        if (n < kWork - kDst) {
            EXPECT_EQ(first_changed(kDst + n, kWork), kWork) << "written past the count of " << n;
        }
        return n;
    }

    // The first address of [from, to) that no longer holds the guard byte, or `to`.
    uint32_t first_changed(uint32_t from, uint32_t to) const {
        for (uint32_t a = from; a < to; ++a) {
            if (rdram_[(a - 0x80000000u) ^ 3u] != 0x5A) return a;
        }
        return to;
    }
};

std::vector<uint8_t> dynamic_header(uint32_t hlit, uint32_t hdist, uint32_t hclen, BitWriter& w) {
    w.bits(1, 1);
    w.bits(2, 2);
    w.bits(hlit, 5);
    w.bits(hdist, 5);
    w.bits(hclen, 4);
    return {};
}

TEST_F(InflateRefuses, MalformedStreams) {
    struct Case {
        const char* name;
        std::vector<uint8_t> raw;
        uint32_t written;
    };
    std::vector<Case> cases;
    {  // a copy reaching before the output
        BitWriter w;
        w.bits(1, 1);
        w.bits(1, 2);
        w.fixed_symbol('a');
        w.fixed_symbol(257);  // length 3
        w.code(1, 5);         // distance 2
        w.fixed_symbol(256);
        cases.push_back({"distance_too_far", w.done(), 1});
    }
    {  // fixed length symbol 286 does not exist
        BitWriter w;
        w.bits(1, 1);
        w.bits(1, 2);
        w.fixed_symbol('a');
        w.fixed_symbol(286);
        w.bits(0, 16);
        cases.push_back({"invalid_length_symbol", w.done(), 1});
    }
    {  // distance symbol 30 does not exist
        BitWriter w;
        w.bits(1, 1);
        w.bits(1, 2);
        w.fixed_symbol('a');
        w.fixed_symbol(257);
        w.code(30, 5);
        w.bits(0, 16);
        cases.push_back({"invalid_distance_symbol", w.done(), 1});
    }
    {  // every code-length code 1 bit long: over-subscribed
        BitWriter w;
        dynamic_header(0, 0, 15, w);
        for (int i = 0; i < 19; ++i) w.bits(1, 3);
        w.bits(0, 64);
        cases.push_back({"oversubscribed_code_lengths", w.done(), 0});
    }
    {  // a run of zeros past the end of the length list
        BitWriter w;
        dynamic_header(0, 0, 14, w);  // 257 + 1 lengths; 18 code-length codes sent
        // Code lengths for symbols 18 and 1 (order: 16 17 18 0 8 7 9 6 10 5 11 4 12 3 13 2 14 1): 1 bit each.
        const int order[18] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1};
        for (int sym : order) w.bits(sym == 18 || sym == 1 ? 1 : 0, 3);
        // Canonical codes: symbol 1 -> 0, symbol 18 -> 1.
        w.code(1, 1);
        w.bits(127, 7);  // 138 zeros
        w.code(1, 1);
        w.bits(127, 7);  // 138 more: 276 > 258
        w.bits(0, 32);
        cases.push_back({"repeat_past_list", w.done(), 0});
    }
    {  // a literal/length code set with no end-of-block code reachable: only invalid codes
        BitWriter w;
        w.bits(1, 1);
        w.bits(1, 2);
        for (int i = 0; i < 10; ++i) w.fixed_symbol('z');
        // then the stream just ends: the input runs out at the end of console RAM
        cases.push_back({"runs_off_the_end", w.done(), 10});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "runs_off_the_end") {
            // Put the stream near the end of console RAM, followed by zeros (empty stored blocks, forever).
            const uint32_t src = 0x807F0000u;
            fill(src, 0x10000, 0);
            fill(kDst - 0x1000, 0x1000, 0x5A);
            fill(kDst, 0x1000, 0x5A);
            EXPECT_EQ(run(with_header(c.raw), src), c.written);
            EXPECT_EQ(read(kDst - 0x1000, 0x1000), std::vector<uint8_t>(0x1000, 0x5A));
            continue;
        }
        EXPECT_EQ(run_guarded(with_header(c.raw)), c.written);
        // The refusal reaches inflate_blocks as a non-zero result.
        dedara::sw(rdram_, static_cast<int32_t>(ram::kInflateInIndex), 0);
        testkit::ContextBuilder ctx(rdram_);
        inflate_blocks(rdram_, ctx);
        EXPECT_EQ(ctx->v0, kInflateCorrupt);
    }
}

// A link in a decoding table leads to its sub-table only when the whole sub-table lies in
// the work area's tables: one that ends at their end is followed, one that starts 8 bytes
// later or 16 bytes before them is refused without reading it. Tables that start at the
// RAM's first byte are inside it.
TEST_F(InflateTest, SubTableLinksStayInsideTheWorkAreasTables) {
    // Four entries: the main table and one sub-table.
    auto entry = [&](uint32_t at, uint32_t op, uint32_t used, uint32_t second) {
        dedara::sw(rdram_, static_cast<int32_t>(at), op << 24 | used << 16);
        dedara::sw(rdram_, static_cast<int32_t>(at + 4), second);
    };
    struct Row {
        uint32_t tables;
        int32_t sub;  // from the tables' start
        uint32_t result;
        std::vector<uint8_t> out;
    };
    const Row rows[] = {{0x80600000u, 16, 0, {'Q'}},
                        {0x80600000u, 24, kInflateCorrupt, {0x5A}},
                        {0x80600000u, -16, kInflateCorrupt, {0x5A}},
                        {0x80000000u, 16, 0, {'Q'}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.sub);
        SCOPED_TRACE(r.tables);
        const uint32_t kTables = r.tables;
        fill(kDst, 16, 0x5A);
        const uint32_t sub = kTables + static_cast<uint32_t>(r.sub);
        entry(kTables, 16 + 1, 1, sub);  // code 0: a link to a one-bit sub-table
        entry(kTables + 8, 15, 1, 0);    // code 1: end of block
        entry(sub, 16, 1, uint32_t{'Q'} << 16);
        entry(sub + 8, 16, 1, uint32_t{'R'} << 16);
        dedara::sw(rdram_, static_cast<int32_t>(ram::kInflateWork), kTables);
        dedara::sw(rdram_, static_cast<int32_t>(ram::kInflateTableCount), 4);
        dedara::sw(rdram_, static_cast<int32_t>(ram::kInflateSource), kSrc);
        dedara::sw(rdram_, static_cast<int32_t>(ram::kInflateDest), kDst);
        dedara::sw(rdram_, static_cast<int32_t>(ram::kInflateInIndex), 0);
        dedara::sw(rdram_, static_cast<int32_t>(ram::kInflateOutCount), 0);
        dedara::sw(rdram_, static_cast<int32_t>(ram::kInflateBitBuf), 0);
        dedara::sw(rdram_, static_cast<int32_t>(ram::kInflateBitCount), 0);
        fill(kSrc, 16, 0);
        dedara::sb(rdram_, static_cast<int32_t>(kSrc), 0x04);  // bits 0 (link), 0 ('Q'), 1 (end)
        testkit::ContextBuilder ctx(rdram_);
        ctx.arg(0, kTables).arg(1, 0).arg(2, 1).arg(3, 0);
        decode_codes(rdram_, ctx);
        EXPECT_EQ(static_cast<uint32_t>(ctx->v0), r.result);
        EXPECT_EQ(read(kDst, 1), r.out);
    }
}

// The header's largest counts, 288 literal/length and 32 distance codes, are taken as
// they are: a block that gives lengths to all 320 codes decodes.
TEST_F(InflateTest, DynamicBlockTakesTheLargestCodeCounts) {
    BitWriter w;
    dynamic_header(31, 31, 6, w);  // 257 + 31, 1 + 31, 4 + 6 code-length codes
    // Code-length codes in their sending order 16 17 18 0 8 7 9 6 10 5: symbols 0, 5, 8
    // and 9 get 2 bits each, canonical codes 00, 01, 10, 11.
    for (uint32_t len : {0u, 0u, 0u, 2u, 2u, 0u, 2u, 0u, 0u, 2u}) w.bits(len, 3);
    for (int i = 0; i < 224; ++i) w.code(2, 2);  // symbols 0-223: 8 bits
    for (int i = 0; i < 64; ++i) w.code(3, 2);   // symbols 224-287: 9 bits (a full code space)
    for (int i = 0; i < 32; ++i) w.code(1, 2);   // 32 distance codes of 5 bits
    // Canonical codes: symbol s < 224 is s in 8 bits, s >= 224 is 448 + s - 224 in 9 bits.
    w.code('A', 8);
    w.code('B', 8);
    w.code(448 + 257 - 224, 9);  // length 3
    w.code(1, 5);                // distance 2
    w.code(448 + 256 - 224, 9);  // end of block
    const std::vector<uint8_t> want = {'A', 'B', 'A', 'B', 'A'};
    EXPECT_EQ(run(with_header(w.done())), want.size());
    EXPECT_EQ(read(kDst, 5), want);
}

// A refused stream is logged once, with the address of the stream the caller passed.
TEST_F(InflateRefuses, RefusalIsLoggedOnceWithTheSourceAddress) {
    BitWriter w;
    w.bits(1, 1);
    w.bits(1, 2);
    w.fixed_symbol('a');
    w.fixed_symbol(257);
    w.code(1, 5);  // distance 2, one byte written so far
    w.fixed_symbol(256);
    ::testing::internal::CaptureStderr();
    run(with_header(w.done()));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find("80500000"), std::string::npos) << log;
    // A good stream logs nothing.
    ::testing::internal::CaptureStderr();
    run(testkit::zlib_compress(sample_data(2000, 3), 6));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(InflateRefuses, DamagedStreamsNeverWriteOutsideTheirOutput) {
    const std::vector<uint8_t> data = sample_data(20000, 5);
    const std::vector<uint8_t> good = testkit::zlib_compress(data, 9);
    std::mt19937 rng(99);
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<uint8_t> bad = good;
        const int flips = 1 + static_cast<int>(rng() % 4);
        for (int f = 0; f < flips; ++f) bad[2 + rng() % (bad.size() - 2)] ^= static_cast<uint8_t>(1 + rng() % 255);
        if (trial % 3 == 0) bad.resize(2 + rng() % (bad.size() - 2));
        SCOPED_TRACE(trial);
        // The work area must not reach into the guard below the output either.
        const uint32_t n = run_guarded(bad);
        EXPECT_LE(n, 0x800000u);
        if (HasFailure()) break;
    }
}

TEST_F(InflateTest, OutputStopsAtTheEndOfConsoleRam) {
    // 64 KiB of zeros decoded to 16 KiB before the end of RAM: refused at the end.
    const std::vector<uint8_t> data(0x10000, 0);
    const uint32_t dst = 0x80800000u - 0x4000u;
    EXPECT_LE(run(testkit::zlib_compress(data, 9), kSrc, dst), 0x4000u);
}

// zlib's own raw inflate of a whole stream: empty unless the stream ends properly.
std::vector<uint8_t> zlib_inflate_raw(const std::vector<uint8_t>& raw) {
    z_stream z{};
    std::vector<uint8_t> out(1 << 16);
    if (inflateInit2(&z, -15) != Z_OK) return {};
    z.next_in = const_cast<uint8_t*>(raw.data());
    z.avail_in = static_cast<uInt>(raw.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&z, Z_FINISH);
    out.resize(z.total_out);
    inflateEnd(&z);
    return rc == Z_STREAM_END ? out : std::vector<uint8_t>{};
}

// A dynamic block whose end-of-block code (2 bits) is shorter than its longest code
// (3 bits) and ends on the stream's last bit: "abc", then `pad` more 'a's.
std::vector<uint8_t> short_end_code_block(uint32_t pad) {
    BitWriter w;
    dynamic_header(0, 0, 14, w);  // 257 + 1 lengths, 18 code-length codes
    // Code-length code: 0, 1 and 18 get 2 bits (00, 01, 10), 2 and 3 get 3 bits (110, 111).
    const int order[18] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1};
    for (int sym : order) w.bits(sym == 0 || sym == 1 || sym == 18 ? 2 : sym == 2 || sym == 3 ? 3 : 0, 3);
    w.code(2, 2), w.bits(97 - 11, 7);   // symbols 0-96: no code
    w.code(1, 2);                       // 'a': 1 bit
    w.code(7, 3), w.code(7, 3);         // 'b', 'c': 3 bits
    w.code(2, 2), w.bits(138 - 11, 7);  // 100-237
    w.code(2, 2), w.bits(18 - 11, 7);   // 238-255
    w.code(6, 3);                       // end of block: 2 bits
    w.code(0, 2);                       // the one distance code: none
    // Literal/length codes: 'a' 0, end of block 10, 'b' 110, 'c' 111.
    w.code(0, 1), w.code(6, 3), w.code(7, 3);
    for (uint32_t i = 0; i < pad; ++i) w.code(0, 1);
    w.code(2, 2);
    return w.done();
}

// The decoder fetches ahead of the bits it needs while the input has room: a stream that
// ends within a few bytes of the end of console RAM still decodes whole, with the input
// index of a byte-by-byte fetch; one whose last bytes lie past the end is refused (and
// logged), even when those bytes are there to be read.
TEST_F(InflateRefuses, StreamsEndingAtTheEndOfConsoleRam) {
    struct Case {
        std::string name;
        std::vector<uint8_t> raw;
        std::vector<uint8_t> data;
        int32_t slack;  // bytes of console RAM behind the stream; < 0: bytes past its end
    };
    const std::vector<uint8_t> data = sample_data(3000, 21);
    std::vector<Case> cases;
    const struct {
        const char* name;
        int level, strategy;
    } kinds[] = {{"fixed", 6, Z_FIXED}, {"dynamic", 9, Z_DEFAULT_STRATEGY}, {"stored", 0, Z_DEFAULT_STRATEGY}};
    for (const auto& k : kinds) {
        const std::vector<uint8_t> raw = testkit::deflate_raw_compress(data, k.level, k.strategy);
        for (int32_t slack : {0, 1, 3, 7, 8, 9, -1, -5}) {
            cases.push_back({std::string(k.name) + " slack " + std::to_string(slack), raw, data, slack});
        }
    }
    // The stream's bits end exactly with the short code: the lookup has fewer bits than
    // its table width left.
    std::vector<uint8_t> short_data = {'a', 'b', 'c'};
    {
        // As many 'a's as end the block on a byte boundary.
        uint32_t extra = 0;
        for (; extra < 8; ++extra) {
            const std::vector<uint8_t> a = short_end_code_block(extra), b = short_end_code_block(extra + 1);
            if (b.size() > a.size()) break;  // `extra` pads fill the last byte exactly
        }
        short_data.insert(short_data.end(), extra, 'a');
        EXPECT_EQ(zlib_inflate_raw(short_end_code_block(extra)), short_data) << "the hand-made block";
        for (int32_t slack : {0, -1}) {
            cases.push_back({"short_end_code slack " + std::to_string(slack), short_end_code_block(extra), short_data, slack});
        }
    }
    constexpr uint32_t kRamEnd = 0x80800000u;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> stream = with_header(c.raw);
        const uint32_t src = kRamEnd - static_cast<uint32_t>(stream.size()) - static_cast<uint32_t>(c.slack);
        fill(src - 64, static_cast<uint32_t>(stream.size()) + 128, 0xFF);  // whatever lies around it
        fill(kDst - 0x1000, 0x1000, 0x5A);
        fill(kDst, 0x40000, 0x5A);
        ::testing::internal::CaptureStderr();
        const uint32_t n = run(stream, src);
        const bool refused = ::testing::internal::GetCapturedStderr().find("refused") != std::string::npos;
        EXPECT_EQ(refused, c.slack < 0);
        EXPECT_EQ(read(kDst - 0x1000, 0x1000), std::vector<uint8_t>(0x1000, 0x5A)) << "written before the output";
        EXPECT_EQ(read(kDst + n, 0x40000 - n), std::vector<uint8_t>(0x40000 - n, 0x5A)) << "written past the count";
        if (c.slack >= 0) {
            ASSERT_EQ(n, c.data.size());
            EXPECT_EQ(read(kDst, n), c.data);
            EXPECT_EQ(word(ram::kInflateInIndex), c.raw.size());
            EXPECT_LT(word(ram::kInflateBitCount), 8u);
        } else {
            // All the data may be out: the missing bytes may hold only the end-of-block code.
            ASSERT_LE(n, c.data.size());
            EXPECT_EQ(read(kDst, n), std::vector<uint8_t>(c.data.begin(), c.data.begin() + n));
            EXPECT_LE(src + 2 + word(ram::kInflateInIndex), kRamEnd) << "input index past the end of RAM";
        }
    }
}

// Output that reaches the end of console RAM exactly is kept whole, whether its last
// symbol is a literal, a block copy reaching back to the start of the output or an
// overlapping copy; one byte further and that last symbol is refused, nothing written.
TEST_F(InflateTest, OutputEndingAtTheEndOfConsoleRam) {
    struct Case {
        const char* name;
        std::string lead;    // literals
        uint32_t copy_sym;   // 0: one more literal 'z' at the end
        uint32_t dist_code;  // distance code, then `dist_extra` bits of value `dist_bits`
        uint32_t dist_extra, dist_bits;
        uint32_t last;  // bytes of the last symbol
    };
    const Case cases[] = {{"literal_last", "abc", 0, 0, 0, 0, 1},
                          {"block_copy_from_the_start", "brawlmrk", 262, 5, 1, 1, 8},  // length 8, distance 8
                          {"overlapping_copy_last", "x", 285, 0, 0, 0, 258}};          // length 258, distance 1
    constexpr uint32_t kRamEnd = 0x80800000u;
    for (const Case& c : cases) {
        BitWriter w;
        w.bits(1, 1);
        w.bits(1, 2);
        std::string want = c.lead;
        for (char ch : c.lead) w.fixed_symbol(static_cast<uint8_t>(ch));
        if (c.copy_sym == 0) {
            w.fixed_symbol('z');
            want += 'z';
        } else {
            w.fixed_symbol(c.copy_sym);
            w.code(c.dist_code, 5);
            w.bits(c.dist_bits, c.dist_extra);
            const uint32_t base = c.dist_code < 4 ? c.dist_code : (2u + (c.dist_code & 1)) << (c.dist_code / 2 - 1);
            const uint32_t dist = base + 1 + c.dist_bits;
            for (uint32_t k = 0; k < c.last; ++k) want += want[want.size() - dist];
        }
        w.fixed_symbol(256);
        const std::vector<uint8_t> stream = with_header(w.done());
        const auto total = static_cast<uint32_t>(want.size());
        for (uint32_t over : {0u, 1u}) {
            SCOPED_TRACE(std::string(c.name) + (over ? " one byte over" : " exactly"));
            const uint32_t dst = kRamEnd - total + over;
            fill(kRamEnd, 16, 0x5A);
            const uint32_t n = run(stream, kSrc, dst);
            const uint32_t kept = over ? total - c.last : total;
            ASSERT_EQ(n, kept);
            EXPECT_EQ(read(dst, n), std::vector<uint8_t>(want.begin(), want.begin() + n));
            EXPECT_EQ(read(kRamEnd, 16), std::vector<uint8_t>(16, 0x5A)) << "written past the end of console RAM";
        }
    }
}

// Output bounds by where the output starts: below RAM nothing may be written; near the end
// of the writable RDRAM only the bytes before its end.
TEST_F(InflateTest, OutputOutsideOrAtTheEndOfTheWritableRam) {
    BitWriter w;
    w.bits(1, 1);
    w.bits(1, 2);
    for (char ch : std::string("abc")) w.fixed_symbol(static_cast<uint8_t>(ch));
    w.fixed_symbol(256);
    const std::vector<uint8_t> stream = with_header(w.done());
    const struct {
        uint32_t dst, kept;
    } cases[] = {{0x7FFFFFF0u, 0}, {0xA0000000u, 0}, {0xB0000000u, 0}, {0xA0000000u - 2, 2}, {0xA0000000u - 3, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dst);
        ::testing::internal::CaptureStderr();
        const uint32_t n = run(stream, kSrc, c.dst);
        const bool refused = ::testing::internal::GetCapturedStderr().find("refused") != std::string::npos;
        EXPECT_EQ(n, c.kept);
        EXPECT_EQ(refused, c.kept < 3);
        const std::string abc = "abc";
        if (c.kept > 0) {
            EXPECT_EQ(read(c.dst, c.kept), std::vector<uint8_t>(abc.begin(), abc.begin() + c.kept));
        }
    }
}

struct TableCase {
    const char* name;
    std::vector<uint32_t> lengths;
    uint32_t requested;
    int32_t result;
    uint32_t bits;
    bool has_table;
};

class DecodeTable : public InflateTest, public ::testing::WithParamInterface<TableCase> {};

TEST_P(DecodeTable, ResultAndBits) {
    const TableCase& c = GetParam();
    const uint32_t lens = 0x80200000u, out_table = 0x80200800u, out_bits = 0x80200804u;
    for (std::size_t i = 0; i < c.lengths.size(); ++i) dedara::sw(rdram_, static_cast<int32_t>(lens + 4 * i), c.lengths[i]);
    dedara::sw(rdram_, static_cast<int32_t>(ram::kInflateWork), kWork);
    dedara::sw(rdram_, static_cast<int32_t>(ram::kInflateTableCount), 0);
    dedara::sw(rdram_, static_cast<int32_t>(out_table), 0xDEADBEEF);
    dedara::sw(rdram_, static_cast<int32_t>(out_bits), c.requested);
    testkit::ContextBuilder ctx(rdram_);
    ctx.arg(0, lens).arg(1, static_cast<uint32_t>(c.lengths.size())).arg(2, 300).arg(3, 0);
    ctx.arg(4, 0).arg(5, out_table).arg(6, out_bits);
    build_decode_table(rdram_, ctx);
    EXPECT_EQ(ctx->v0, c.result);
    EXPECT_EQ(ctx->sp, static_cast<int32_t>(testkit::kDefaultStack));
    if (c.result != kDecodeTableBad) {
        EXPECT_EQ(word(out_bits), c.bits);
    }
    EXPECT_EQ(word(out_table) != 0, c.has_table);
    if (c.has_table) {
        EXPECT_EQ(word(out_table), kWork + 8);  // after the first table's header
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sets, DecodeTable,
    ::testing::Values(TableCase{"complete", {2, 2, 2, 2}, 7, 0, 2, true},
                      TableCase{"single_one_bit_code", {0, 1, 0}, 7, 0, 1, true},
                      TableCase{"incomplete", {2, 0, 2}, 7, 1, 2, true},
                      TableCase{"requested_below_shortest", {3, 3, 3, 3, 3, 3, 3, 3}, 1, 0, 3, true},
                      TableCase{"all_zero", {0, 0, 0}, 7, 0, 0, false},
                      TableCase{"oversubscribed", {1, 1, 1}, 7, kDecodeTableBad, 0, false},
                      TableCase{"length_above_16", {17, 1}, 7, kDecodeTableBad, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
