// ModHeap and the dedara heap in RDRAM.
#include "dedara/heap.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dedara/sections.h"
#include "testkit/testkit.h"

namespace {

using testkit::ContextBuilder;

// A 16-byte aligned host arena.
struct HostArena {
    explicit HostArena(std::size_t n) : size(n), bytes(new(std::align_val_t(16)) uint8_t[n]) {}
    ~HostArena() { ::operator delete[](bytes, std::align_val_t(16)); }
    std::size_t size;
    uint8_t* bytes;
};

uint32_t u32(const void* base, uint32_t off) {
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(base) + off, 4);
    return v;
}
uint32_t frag_of(const void* arena, const void* block) {
    return static_cast<uint32_t>(static_cast<const uint8_t*>(block) - static_cast<const uint8_t*>(arena)) - 16;
}
uint32_t frag_size(const void* arena, uint32_t f) { return u32(arena, f + 8); }
uint32_t bin_head(const void* arena, uint32_t bin) { return u32(arena, bin * 4); }
uint32_t bin_of(uint32_t size) { return 31 - __builtin_clz(size / 32); }

// Walks the address-ordered list: the fragments tile the arena exactly, links agree,
// no two free fragments touch, and every free fragment is in its bin's list.
void expect_consistent(const void* arena) {
    const auto stats = dedara::mod_heap_stats(arena);
    uint32_t f = 160, prev = 0, total = 0, used_bytes = 0;
    bool prev_free = false;
    while (f) {
        ASSERT_EQ(u32(arena, f + 4), prev) << "prev link of " << f;
        const uint32_t size = frag_size(arena, f);
        ASSERT_GE(size, 32u);
        ASSERT_EQ(size % 32, 0u);
        const bool used = static_cast<const uint8_t*>(arena)[f + 12] != 0;
        if (!used) {
            ASSERT_FALSE(prev_free) << "two free neighbours at " << f;
            ASSERT_TRUE(stats.bin_mask & (1u << bin_of(size)));
            bool found = false;
            for (uint32_t g = bin_head(arena, bin_of(size)); g; g = u32(arena, g + 16)) found |= g == f;
            ASSERT_TRUE(found) << "free fragment " << f << " not in its bin";
        } else {
            used_bytes += size;
        }
        prev_free = !used;
        total += size;
        prev = f;
        f = u32(arena, f);
        if (f) {
            ASSERT_EQ(f, prev + size);
        }
    }
    EXPECT_EQ(total, stats.capacity);
    EXPECT_EQ(used_bytes, stats.allocated);
}

TEST(ModHeap, InitChecksItsArenaAndFilesOneFragment) {
    HostArena a(4096);
    EXPECT_EQ(dedara::mod_heap_init(nullptr, 4096), nullptr);
    EXPECT_EQ(dedara::mod_heap_init(a.bytes + 8, 1000), nullptr);
    EXPECT_EQ(dedara::mod_heap_init(a.bytes, 191), nullptr);
    ASSERT_EQ(dedara::mod_heap_init(a.bytes, 192), a.bytes);
    EXPECT_EQ(dedara::mod_heap_stats(a.bytes).capacity, 32u);

    std::memset(a.bytes, 0xCC, a.size);
    ASSERT_EQ(dedara::mod_heap_init(a.bytes, 1000), a.bytes);
    const auto s = dedara::mod_heap_stats(a.bytes);
    EXPECT_EQ(s.capacity, 832u);  // 840 rounded down to 32
    EXPECT_EQ(s.allocated, 0u);
    EXPECT_EQ(s.failed_requests, 0u);
    EXPECT_EQ(s.bin_mask, 1u << bin_of(832));
    EXPECT_EQ(bin_head(a.bytes, bin_of(832)), 160u);
    expect_consistent(a.bytes);

    // An arena of more than 2 GiB past its header: the capacity stops at 0x80000000.
    // Reserved, not backed: the set-up writes only the header and the one fragment.
    const std::size_t big = std::size_t{0x80000000u} + 160 + 0x1000;
    void* reserved = ::mmap(nullptr, big, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(reserved, MAP_FAILED);
    const std::pair<std::size_t, uint32_t> capped[] = {
        {big, 0x80000000u},
        {big - 0x1000 + 0x40, 0x80000000u},  // two fragments more than 2 GiB
        {big - 0x1000, 0x80000000u},         // exactly 2 GiB
        {big - 0x1000 - 1, 0x80000000u - 32},  // one byte less: down to a multiple of 32
    };
    for (const auto& [size, capacity] : capped) {
        ASSERT_EQ(dedara::mod_heap_init(reserved, size), reserved);
        EXPECT_EQ(dedara::mod_heap_stats(reserved).capacity, capacity) << size;
    }
    ::munmap(reserved, big);
}

TEST(ModHeap, BlocksArePowerOfTwoFragmentsAlignedTo16) {
    HostArena a(1 << 16);
    ASSERT_TRUE(dedara::mod_heap_init(a.bytes, a.size));
    struct Case {
        uint32_t request, fragment;
    };
    const Case cases[] = {{1, 32}, {16, 32}, {17, 64}, {48, 64}, {49, 128}, {1000, 1024}, {1008, 1024}, {1009, 2048}};
    uint32_t expect_at = 160;
    for (const Case& c : cases) {
        void* p = dedara::mod_heap_alloc(a.bytes, c.request);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        EXPECT_EQ(frag_of(a.bytes, p), expect_at) << c.request;  // split from the front, in address order
        EXPECT_EQ(frag_size(a.bytes, frag_of(a.bytes, p)), c.fragment) << c.request;
        std::memset(p, 0xAB, c.request);
        expect_at += c.fragment;
    }
    const auto s = dedara::mod_heap_stats(a.bytes);
    EXPECT_EQ(s.allocated, expect_at - 160);
    EXPECT_EQ(s.peak_allocated, expect_at - 160);
    EXPECT_EQ(s.largest_request, 1009u);
    expect_consistent(a.bytes);
}

TEST(ModHeap, RequestsThatCannotBeMetAnswerNull) {
    HostArena a(1024);
    ASSERT_TRUE(dedara::mod_heap_init(a.bytes, a.size));  // capacity 864
    EXPECT_EQ(dedara::mod_heap_alloc(a.bytes, 0), nullptr);
    EXPECT_EQ(dedara::mod_heap_stats(a.bytes).failed_requests, 0u);  // a zero request is no failure
    EXPECT_EQ(dedara::mod_heap_alloc(a.bytes, 864 - 15), nullptr);
    EXPECT_EQ(dedara::mod_heap_alloc(a.bytes, 0xFFFFFFFFu), nullptr);
    // 864 bytes are there, but the smallest class for 600 is 1024.
    EXPECT_EQ(dedara::mod_heap_alloc(a.bytes, 600), nullptr);
    void* p = dedara::mod_heap_alloc(a.bytes, 400);  // a 512 fragment
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(dedara::mod_heap_alloc(a.bytes, 400), nullptr);  // 352 left
    EXPECT_EQ(dedara::mod_heap_stats(a.bytes).failed_requests, 4u);
    expect_consistent(a.bytes);
}

TEST(ModHeap, EdgesOfTheSmallestArenaAPowerOfTwoCapacityAndAMergedFragment) {
    {
        HostArena a(192);  // capacity 32: one block of up to 16 bytes
        ASSERT_TRUE(dedara::mod_heap_init(a.bytes, a.size));
        EXPECT_NE(dedara::mod_heap_alloc(a.bytes, 16), nullptr);
        EXPECT_EQ(dedara::mod_heap_alloc(a.bytes, 1), nullptr);
        EXPECT_EQ(dedara::mod_heap_stats(a.bytes).failed_requests, 1u);
    }
    for (const auto& [request, served] : {std::pair{1008u, true}, std::pair{1009u, false}}) {
        HostArena a(160 + 1024);  // capacity 1024, a power of two
        ASSERT_TRUE(dedara::mod_heap_init(a.bytes, a.size));
        EXPECT_EQ(dedara::mod_heap_alloc(a.bytes, request) != nullptr, served) << request;
        expect_consistent(a.bytes);
    }
    {
        // A 96-byte fragment from two merged ones lies in bin 1 and serves a 64-byte
        // fragment, leaving 32 bytes free behind it.
        HostArena a(4096);
        ASSERT_TRUE(dedara::mod_heap_init(a.bytes, a.size));
        void* x = dedara::mod_heap_alloc(a.bytes, 16);  // 32
        void* y = dedara::mod_heap_alloc(a.bytes, 48);  // 64
        ASSERT_NE(dedara::mod_heap_alloc(a.bytes, 16), nullptr);  // keeps the rest apart
        dedara::mod_heap_free(a.bytes, x);
        dedara::mod_heap_free(a.bytes, y);
        EXPECT_EQ(frag_size(a.bytes, 160), 96u);
        EXPECT_EQ(bin_head(a.bytes, 1), 160u);
        void* z = dedara::mod_heap_alloc(a.bytes, 48);
        EXPECT_EQ(frag_of(a.bytes, z), 160u);
        EXPECT_EQ(frag_size(a.bytes, 160), 64u);
        EXPECT_EQ(frag_size(a.bytes, 224), 32u);
        EXPECT_EQ(bin_head(a.bytes, 0), 224u);
        expect_consistent(a.bytes);
    }
}

TEST(ModHeap, FreeingNeighboursInEitherOrderLeavesOneFragment) {
    for (bool first_then_second : {true, false}) {
        HostArena a(4096);
        ASSERT_TRUE(dedara::mod_heap_init(a.bytes, a.size));
        void* x = dedara::mod_heap_alloc(a.bytes, 100);
        void* y = dedara::mod_heap_alloc(a.bytes, 100);
        void* guard = dedara::mod_heap_alloc(a.bytes, 100);
        dedara::mod_heap_free(a.bytes, first_then_second ? x : y);
        dedara::mod_heap_free(a.bytes, first_then_second ? y : x);
        EXPECT_EQ(frag_size(a.bytes, 160), 256u);
        EXPECT_EQ(u32(a.bytes, 160), frag_of(a.bytes, guard));
        EXPECT_EQ(u32(a.bytes, frag_of(a.bytes, guard) + 4), 160u);
        expect_consistent(a.bytes);
    }
}

TEST(ModHeap, FreeingTheBlockBetweenTwoFreeFragmentsMergesAllThree) {
    HostArena a(4096);
    ASSERT_TRUE(dedara::mod_heap_init(a.bytes, a.size));
    void* x = dedara::mod_heap_alloc(a.bytes, 100);  // 128
    void* y = dedara::mod_heap_alloc(a.bytes, 200);  // 256
    void* z = dedara::mod_heap_alloc(a.bytes, 100);  // 128
    void* guard = dedara::mod_heap_alloc(a.bytes, 16);
    dedara::mod_heap_free(a.bytes, x);
    dedara::mod_heap_free(a.bytes, z);
    // The whole arena after the merge, by hand from the one before it: x = 160 (128 bytes),
    // y = 288 (256), z = 544 (128), guard = 672 (32), the rest from 704 (3392, bin 6); bin 2
    // holds z, then x.
    std::vector<uint8_t> want(a.bytes, a.bytes + a.size);
    auto put = [&](uint32_t off, uint32_t v) { std::memcpy(want.data() + off, &v, 4); };
    ASSERT_EQ(bin_head(a.bytes, 2), 544u);
    want[288 + 12] = 0;              // y no longer used
    put(140, u32(a.bytes, 140) - 256);  // allocated
    put(160 + 8, 512);               // x takes in y and z
    put(288 + 8, 0);                 // the absorbed headers' sizes
    put(544 + 8, 0);
    put(160 + 0, 672);               // x links to the guard and back
    put(672 + 4, 160);
    put(544 + 16, 0);                // x out of bin 2 (z was before it), then z: bin 2 empty
    put(160 + 16, 0);
    put(544 + 20, 0);
    put(2 * 4, 0);
    put(4 * 4, 160);                 // x alone in bin 4
    put(160 + 20, 0);
    put(128, (u32(a.bytes, 128) & ~(1u << 2)) | (1u << 4));
    dedara::mod_heap_free(a.bytes, y);
    for (std::size_t k = 0; k < a.size; ++k) ASSERT_EQ(a.bytes[k], want[k]) << "arena byte " << k;
    EXPECT_EQ(frag_size(a.bytes, 160), 512u);
    EXPECT_EQ(bin_head(a.bytes, bin_of(512)), 160u);
    EXPECT_EQ(frag_size(a.bytes, frag_of(a.bytes, y)), 0u);
    EXPECT_EQ(u32(a.bytes, 160), frag_of(a.bytes, guard));
    expect_consistent(a.bytes);

    dedara::mod_heap_free(a.bytes, guard);
    const auto s = dedara::mod_heap_stats(a.bytes);
    EXPECT_EQ(s.allocated, 0u);
    EXPECT_EQ(frag_size(a.bytes, 160), s.capacity);
    EXPECT_EQ(u32(a.bytes, 160), 0u);
    EXPECT_EQ(s.bin_mask, 1u << bin_of(s.capacity));
}

// The bin heads (32 words from offset 0) and the bin mask at 128, read back whole.
void expect_bins(const void* arena, std::map<uint32_t, uint32_t> heads, uint32_t mask, const char* when) {
    for (uint32_t bin = 0; bin < 32; ++bin) EXPECT_EQ(bin_head(arena, bin), heads[bin]) << when << ", bin " << bin;
    EXPECT_EQ(u32(arena, 128), mask) << when;
}

// Splits and merges at the arena's end, where the fragment after has offset 0: nothing is
// linked back to it, so the bin heads at the arena's start keep what the bins hold.
// The 256 bytes: a = 160 (64 bytes), b = 224 (64), c = 288 (128, the last).
TEST(ModHeap, SplitsAndMergesAtTheEndLeaveTheBinHeadsAlone) {
    struct Case {
        const char* what;
        int frees[3];  // 0 = a, 1 = b, 2 = c; -1 = none
        std::map<uint32_t, uint32_t> heads;
        uint32_t mask;
    };
    const Case cases[] = {
        {"c after b: merged back", {1, 2, -1}, {{2, 224}}, 1u << 2},                 // 192 bytes, bin 2
        {"b between free a and c", {0, 2, 1}, {{3, 160}}, 1u << 3},                  // 256 bytes, bin 3
        {"b before free c", {2, 1, -1}, {{2, 224}}, 1u << 2},                        // 192 bytes, bin 2
        {"c alone", {2, -1, -1}, {{2, 288}}, 1u << 2},                               // 128 bytes, bin 2
    };
    for (const Case& c : cases) {
        HostArena a(160 + 256);
        ASSERT_TRUE(dedara::mod_heap_init(a.bytes, a.size));
        void* blocks[3] = {dedara::mod_heap_alloc(a.bytes, 48), nullptr, nullptr};
        expect_bins(a.bytes, {{2, 224}}, 1u << 2, "after the first split");  // 192 left, bin 2
        blocks[1] = dedara::mod_heap_alloc(a.bytes, 48);
        blocks[2] = dedara::mod_heap_alloc(a.bytes, 100);
        ASSERT_EQ(frag_of(a.bytes, blocks[2]), 288u);
        expect_bins(a.bytes, {}, 0, "all in use");
        for (int k : c.frees) {
            if (k >= 0) dedara::mod_heap_free(a.bytes, blocks[k]);
        }
        expect_bins(a.bytes, c.heads, c.mask, c.what);
        expect_consistent(a.bytes);
    }
}

TEST(ModHeap, StrayAndRepeatedFreesAreIgnored) {
    HostArena a(4096);
    ASSERT_TRUE(dedara::mod_heap_init(a.bytes, a.size));
    void* x = dedara::mod_heap_alloc(a.bytes, 100);
    void* y = dedara::mod_heap_alloc(a.bytes, 100);
    std::memset(y, 0xAB, 100);  // inside the block every byte, where a header's flags would be, is set
    dedara::mod_heap_free(a.bytes, x);
    std::vector<uint8_t> before(a.bytes, a.bytes + 512);
    dedara::mod_heap_free(a.bytes, x);                              // twice
    dedara::mod_heap_free(a.bytes, static_cast<uint8_t*>(y) + 16);  // not a block start
    dedara::mod_heap_free(a.bytes, a.bytes + 8);                    // the header
    // In the header, on the fragment grid, where the flag byte read would be that of the
    // allocated count (128 now: not 0).
    dedara::mod_heap_free(a.bytes, a.bytes + 144);
    dedara::mod_heap_free(a.bytes, a.bytes + 8192);                 // past the arena
    dedara::mod_heap_free(a.bytes, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(a.bytes, a.bytes + 512), before);
    expect_consistent(a.bytes);
}

// A pointer past the arena is never freed, even where the bytes there look like a block
// in use on the arena's 32-byte grid: the arena (4096 bytes, capacity 3936 after its
// 160-byte header) and the bytes after it stay as they were.
TEST(ModHeap, APointerPastTheArenaIsIgnoredWhateverLiesThere) {
    HostArena a(8192);
    ASSERT_TRUE(dedara::mod_heap_init(a.bytes, 4096));
    ASSERT_NE(dedara::mod_heap_alloc(a.bytes, 100), nullptr);
    const uint32_t fake[4] = {0, 0, 32, 1};  // next, prev, size 32, in use
    std::memcpy(a.bytes + 4096, fake, sizeof fake);
    std::vector<uint8_t> before(a.bytes, a.bytes + 4096 + 32);
    dedara::mod_heap_free(a.bytes, a.bytes + 4096 + 16);
    EXPECT_EQ(std::vector<uint8_t>(a.bytes, a.bytes + 4096 + 32), before);
    expect_consistent(a.bytes);
}

TEST(ModHeap, RandomUseKeepsTheArenaConsistentAndBlocksApart) {
    HostArena a(1 << 20);
    ASSERT_TRUE(dedara::mod_heap_init(a.bytes, a.size));
    std::mt19937 rng(7);
    std::map<uint8_t*, uint32_t> live;  // block -> size
    for (int step = 0; step < 4000; ++step) {
        if (live.empty() || rng() % 3 != 0) {
            const uint32_t size = 1 + rng() % (rng() % 8 == 0 ? 20000 : 300);
            auto* p = static_cast<uint8_t*>(dedara::mod_heap_alloc(a.bytes, size));
            if (!p) continue;
            auto next = live.lower_bound(p);
            if (next != live.end()) {
                ASSERT_LE(p + size, next->first);
            }
            if (next != live.begin()) {
                auto prev = std::prev(next);
                ASSERT_LE(prev->first + prev->second, p);
            }
            std::memset(p, step & 0xFF, size);
            live[p] = size;
        } else {
            auto it = live.begin();
            std::advance(it, rng() % live.size());
            dedara::mod_heap_free(a.bytes, it->first);
            live.erase(it);
        }
        if (step % 500 == 0) expect_consistent(a.bytes);
    }
    for (auto& [p, size] : live) dedara::mod_heap_free(a.bytes, p);
    const auto s = dedara::mod_heap_stats(a.bytes);
    EXPECT_EQ(s.allocated, 0u);
    EXPECT_EQ(frag_size(a.bytes, 160), s.capacity);
    expect_consistent(a.bytes);
}

class DedaraHeapTest : public testkit::RdramTest {
protected:
    void TearDown() override {
        dedara::reset_dedara_heap_for_tests();
        RdramTest::TearDown();
    }
};

// Before the heap is set up its offset reads 0, which the config exports take for "no heap
// yet". Checked in a freshly started copy of this program, where no other test set it up.
TEST(DedaraHeap, TheOffsetReadsZeroBeforeTheHeapIsSetUp) {
    const std::string style = testing::GTEST_FLAG(death_test_style);
    testing::GTEST_FLAG(death_test_style) = "threadsafe";  // the child starts the program anew
    EXPECT_EXIT(std::exit(dedara::dedara_heap_offset() == 0 ? 0 : 3), testing::ExitedWithCode(0), "");
    testing::GTEST_FLAG(death_test_style) = style;
}

TEST_F(DedaraHeapTest, InitPrintsItsOffsetAndSize) {
    testing::internal::CaptureStdout();
    dedara::init_dedara_heap(rdram_, 0x81000000u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Initializing dedara heap at offset 0x01000000 with size 0x1F000000\n");
    EXPECT_EQ(dedara::mod_heap_stats(rdram_ + 0x01000000).capacity, 0x1EFFFF60u);

    testing::internal::CaptureStdout();
    dedara::init_dedara_heap(rdram_, 0x81000001u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Initializing dedara heap at offset 0x01000010 with size 0x1EFFFFF0\n");
    EXPECT_EQ(dedara::dedara_heap_offset(), 0x01000010u);
    dedara::reset_dedara_heap_for_tests();  // as before any set-up
    EXPECT_EQ(dedara::dedara_heap_offset(), 0u);
}

TEST_F(DedaraHeapTest, ExportsHandOutN64AddressesAndFreeThem) {
    testing::internal::CaptureStdout();
    dedara::init_dedara_heap(rdram_, 0x81000000u);
    testing::internal::GetCapturedStdout();
    dedara::register_heap_exports();
    ASSERT_EQ(dedara::find_base_export("dedara_alloc"), &dedara::dedara_alloc);
    ASSERT_EQ(dedara::find_base_export("dedara_free"), &dedara::dedara_free);

    ContextBuilder alloc(rdram_);
    alloc.arg(0, 64);
    dedara::dedara_alloc(rdram_, alloc);
    EXPECT_EQ(alloc->v0, static_cast<int64_t>(static_cast<int32_t>(0x810000B0u)));  // 160 + 16 into the arena
    dedara::sw(rdram_, alloc->v0, 0x12345678);
    EXPECT_EQ(dedara::lw(rdram_, alloc->v0), 0x12345678);

    void* host = dedara::dedara_heap_alloc_host(rdram_, 32);
    EXPECT_EQ(static_cast<uint8_t*>(host) - rdram_, 0x01000000 + 160 + 128 + 16);

    uint8_t* arena = rdram_ + 0x01000000;
    std::vector<uint8_t> before(arena, arena + 512);
    ContextBuilder none(rdram_);
    none.arg(0, 0);
    dedara::dedara_free(rdram_, none);  // a0 = 0: nothing
    EXPECT_EQ(std::vector<uint8_t>(arena, arena + 512), before);

    ContextBuilder huge(rdram_);
    huge.arg(0, 0xF0000000u);
    huge->v0 = 0x1234;  // the answer is written, not left as it was
    dedara::dedara_alloc(rdram_, huge);
    EXPECT_EQ(huge->v0, 0);

    ContextBuilder f(rdram_);
    f.arg(0, static_cast<uint32_t>(alloc->v0));
    dedara::dedara_free(rdram_, f);
    dedara::dedara_heap_free_host(rdram_, host);
    dedara::dedara_heap_free_host(rdram_, nullptr);
    EXPECT_EQ(dedara::mod_heap_stats(arena).allocated, 0u);
    expect_consistent(arena);
}

}  // namespace
