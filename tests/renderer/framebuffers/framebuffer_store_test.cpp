// The framebuffer store's bookkeeping, RDRAM snapshots and the byte order moves between
// RDRAM and N64 order: no GPU work.
#include "prism/common/rdram_access.h"
#include "prism/framebuffers/framebuffer_store.h"
#include "prism/framebuffers/n64_bytes.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <vector>

namespace {

using Prism::Framebuffer;
using Prism::FramebufferStore;
using Prism::RDRAMSnapshot;

struct AcquireStep {
    bool resetFirst;
    uint32_t width;
    uint32_t height;
    uint32_t expectHeight;
    bool expectWidthChanged;
};

TEST(FramebufferStoreTest, AcquireKeepsTheFramesLargestHeight) {
    // One image acquired in turn; heights shrink only after a reset or a new width.
    const AcquireStep steps[] = {
        {false, 320, 100, 100, true},  // new record
        {false, 320, 60, 100, false},  // same frame, smaller: keeps 100
        {false, 320, 120, 120, false}, // same frame, larger
        {true, 320, 60, 60, false},    // after the reset the request counts
        {false, 640, 40, 40, true},    // new width takes the new height
    };
    FramebufferStore store;
    for (const AcquireStep& step : steps) {
        if (step.resetFirst) {
            store.resetTracking();
        }
        Framebuffer& fb = store.acquire(0x100000, 2, step.width, step.height);
        fb.loadedHeight = 7;
        EXPECT_EQ(fb.height, step.expectHeight) << step.width << "x" << step.height;
        EXPECT_EQ(fb.maxHeight, step.expectHeight);
        EXPECT_EQ(fb.widthChanged, step.expectWidthChanged);
        EXPECT_EQ(fb.addressEnd, 0x100000 + step.width * 2 * step.expectHeight);
    }
    // A new pixel size alone flags and resets the loaded rows.
    Framebuffer& fb = store.acquire(0x100000, 3, 640, 40);
    EXPECT_TRUE(fb.sizChanged);
    EXPECT_FALSE(fb.widthChanged);
    EXPECT_EQ(fb.loadedHeight, 0u);
    EXPECT_EQ(store.find(0x100000), &fb);
    EXPECT_EQ(store.find(0x100004), nullptr);
}

TEST(FramebufferStoreTest, FindMostRecentTakesTheLatestDrawnOverlap) {
    FramebufferStore store;
    Framebuffer& a = store.acquire(0x1000, 2, 16, 16);  // [0x1000, 0x1200)
    Framebuffer& b = store.acquire(0x1100, 2, 16, 16);  // [0x1100, 0x1300)
    Framebuffer& c = store.acquire(0x2000, 2, 16, 16);  // [0x2000, 0x2200)
    a.writeSequence = store.nextSequence();
    b.writeSequence = store.nextSequence();
    c.writeSequence = store.nextSequence();
    EXPECT_EQ(a.writeSequence, 1u);
    struct Case {
        uint32_t start, end;
        const Framebuffer* expected;
    } cases[] = {
        {0x1000, 0x1100, &a},   // a only: b starts at the end
        {0x10F0, 0x1110, &b},   // both: b drawn later
        {0x1200, 0x1300, &b},   // a ends where the range starts
        {0x0000, 0x3000, &c},   // all three
        {0x1300, 0x2000, nullptr},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(store.findMostRecent(test.start, test.end), test.expected) << std::hex << test.start;
    }
    // Equal sequences (a pair's colour and depth) go to the higher address either way.
    a.writeSequence = b.writeSequence;
    EXPECT_EQ(store.findMostRecent(0x10F0, 0x1110), &b);
    c.writeSequence = b.writeSequence;
    EXPECT_EQ(store.findMostRecent(0x0000, 0x3000), &c);
    c.writeSequence = b.writeSequence + 1;
    // The same whichever image was acquired first.
    for (const bool higherFirst : {true, false}) {
        FramebufferStore pair;
        Framebuffer& first = pair.acquire(higherFirst ? 0x5100 : 0x5000, 2, 16, 16);
        Framebuffer& second = pair.acquire(higherFirst ? 0x5000 : 0x5100, 2, 16, 16);
        first.writeSequence = second.writeSequence = 7;
        EXPECT_EQ(pair.findMostRecent(0x5000, 0x5300), higherFirst ? &first : &second) << higherFirst;
        // The lower image drawn later wins over the higher address.
        Framebuffer& lower = higherFirst ? second : first;
        lower.writeSequence = 8;
        EXPECT_EQ(pair.findMostRecent(0x5000, 0x5300), &lower) << higherFirst;
    }
    a.writeSequence = b.writeSequence + 1;
    EXPECT_EQ(store.findMostRecent(0x10F0, 0x1110), &a);

    store.markOverlapped(&a, 0x1000, 0x1200);
    EXPECT_FALSE(a.overlapped);
    EXPECT_TRUE(b.overlapped);
    EXPECT_FALSE(c.overlapped);

    store.discard({0x1100, 0x9999});
    EXPECT_EQ(store.find(0x1100), nullptr);
    EXPECT_EQ(store.framebuffers.size(), 2u);
}

TEST(FramebufferStoreTest, PairDrawsTakeBackChangedBytes) {
    FramebufferStore store;
    Framebuffer& under = store.acquire(0x8000, 2, 16, 16);  // [0x8000, 0x8200)
    Framebuffer& fb = store.acquire(0x8100, 2, 16, 4);      // 128 bytes
    // Four bytes each: just before the drawn bytes, their last word, just past them.
    Framebuffer& before = store.acquire(0x80FC, 2, 2, 1);
    Framebuffer& tail = store.acquire(0x817C, 2, 2, 1);
    Framebuffer& after = store.acquire(0x8180, 2, 2, 1);
    fb.changedBytes = 200;
    store.recordPairDraw(fb, 0);
    EXPECT_EQ(fb.changedBytes, 72u);
    EXPECT_EQ(fb.sizeBytes, 128u);
    EXPECT_EQ(fb.writeSequence, 1u);
    EXPECT_TRUE(under.overlapped);
    EXPECT_FALSE(fb.overlapped);
    EXPECT_FALSE(before.overlapped);
    EXPECT_TRUE(tail.overlapped);
    EXPECT_FALSE(after.overlapped);
    store.recordPairDraw(fb, 0);  // more drawn than changed: 0, not below
    EXPECT_EQ(fb.changedBytes, 0u);
    store.resetTracking();
    store.acquire(0x8100, 2, 16, 2);
    store.recordPairDraw(fb, Framebuffer::kDepthFormat);
    EXPECT_EQ(fb.sizeBytes, 128u);  // the largest drawn size stays
    EXPECT_EQ(fb.fmt, Framebuffer::kDepthFormat);
    EXPECT_EQ(fb.writeSequence, 3u);
}

TEST(FramebufferStoreTest, DitherCountsAndFrameCounters) {
    FramebufferStore store;
    Framebuffer& fb = store.acquire(0x4000, 2, 8, 8);
    fb.addDitherCounts({3, 5, 5, 0});
    EXPECT_EQ(fb.mostUsedDitherPattern(), 1u);
    fb.addDitherCounts({0, 0, 0, 11});
    EXPECT_EQ(fb.mostUsedDitherPattern(), 3u);
    store.resetTracking();
    EXPECT_EQ(fb.ditherCounts, (std::array<uint32_t, 4>{}));
    EXPECT_EQ(fb.mostUsedDitherPattern(), 0u);
    store.reinterpretCache[1] = 2;
    store.advanceFrame();
    EXPECT_TRUE(store.reinterpretCache.empty());
    EXPECT_EQ(store.getFrameIndex(), 1u);
}

// Storing hashes passes over a framebuffer with no height bound or no size yet: its hash stays.
TEST(FramebufferStoreTest, StoredHashesSkipFramebuffersWithoutHeightOrSize) {
    std::vector<uint8_t> rdram(Prism::kRDRAMSize, 0);
    FramebufferStore store;
    Framebuffer& whole = store.acquire(0x1000, 2, 8, 4);
    Framebuffer& noHeight = store.acquire(0x2000, 2, 8, 4);
    Framebuffer& noSize = store.acquire(0x3000, 2, 8, 4);
    whole.sizeBytes = noHeight.sizeBytes = 64;
    noHeight.maxHeight = 0;
    noSize.sizeBytes = 0;
    for (Framebuffer* fb : {&whole, &noHeight, &noSize}) {
        fb->ramHash = 5;
    }
    store.storeRAMHashes(rdram.data());
    EXPECT_NE(whole.ramHash, 5u);
    EXPECT_EQ(noHeight.ramHash, 5u);
    EXPECT_EQ(noSize.ramHash, 5u);
}

TEST(FramebufferStoreTest, RAMHashesFollowTheBytesAndStopAtRDRAMsEnd) {
    std::vector<uint8_t> rdram(Prism::kRDRAMSize, 0);
    FramebufferStore store;
    Framebuffer& fb = store.acquire(0x1000, 2, 8, 4);
    fb.sizeBytes = 64;
    // Reaches 32 bytes past RDRAM's end: only the 32 inside are hashed or snapshotted.
    Framebuffer& edge = store.acquire(Prism::kRDRAMSize - 32, 2, 8, 4);
    edge.sizeBytes = 64;

    std::vector<Framebuffer*> changed;
    store.collectChangedFramebuffers(rdram.data(), changed, true);
    EXPECT_EQ(changed.size(), 2u);  // fresh hashes are 0
    store.collectChangedFramebuffers(rdram.data(), changed, false);
    EXPECT_TRUE(changed.empty());

    rdram[0x1000 + 63] = 1;
    store.collectChangedFramebuffers(rdram.data(), changed, false);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0], &fb);
    store.collectChangedFramebuffers(rdram.data(), changed, false);
    EXPECT_EQ(changed.size(), 1u);  // not stored
    store.storeRAMHashes(rdram.data());
    store.collectChangedFramebuffers(rdram.data(), changed, false);
    EXPECT_TRUE(changed.empty());

    rdram[Prism::kRDRAMSize - 1] = 9;
    store.collectChangedFramebuffers(rdram.data(), changed, false);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0], &edge);

    RDRAMSnapshot snapshot;
    store.snapshotFramebuffers(snapshot, rdram.data(), 4);
    const RDRAMSnapshot::Entry* inside = snapshot.find(4, 0x1000);
    const RDRAMSnapshot::Entry* cut = snapshot.find(4, Prism::kRDRAMSize - 32);
    ASSERT_NE(inside, nullptr);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(inside->length, 64u);
    EXPECT_EQ(cut->length, 32u);
    EXPECT_EQ(snapshot.dataOf(*inside)[63], 1);
    EXPECT_EQ(snapshot.dataOf(*cut)[31], 9);

    // Images whose size ends inside a word are snapshotted to that word's end.
    for (const auto& [size, length] : {std::pair{5u, 8u}, std::pair{6u, 8u}, std::pair{7u, 8u}, std::pair{8u, 8u}}) {
        SCOPED_TRACE(size);
        store.acquire(0x3000, 1, 2, 2).sizeBytes = size;
        RDRAMSnapshot tails;
        store.snapshotFramebuffers(tails, rdram.data(), 1);
        const RDRAMSnapshot::Entry* tail = tails.find(1, 0x3000);
        ASSERT_NE(tail, nullptr);
        EXPECT_EQ(tail->length, length);
    }
}

// Sizes and addresses come from display lists: random images, many reaching past RDRAM or
// starting beyond it, are hashed and snapshotted only inside it.
TEST(FramebufferStoreTest, RandomImagesAreReadOnlyInsideRDRAM) {
    std::vector<uint8_t> rdram(Prism::kRDRAMSize, 0x5A);
    std::mt19937 random(29);
    FramebufferStore store;
    RDRAMSnapshot snapshot;
    std::vector<Framebuffer*> changed;
    for (uint32_t round = 0; round < 400; round++) {
        uint32_t address;
        switch (random() % 3) {
        case 0: address = uint32_t(random()); break;
        case 1: address = Prism::kRDRAMSize - 1 - random() % 8192; break;
        default: address = random() % Prism::kRDRAMSize; break;
        }
        const uint8_t siz = uint8_t(random() % 4);
        Framebuffer& fb = store.acquire(address, siz, 1 + random() % 4096, random() % 1025);
        fb.sizeBytes = fb.rowBytes(fb.width) * fb.height;
        fb.maxHeight = fb.height;
        store.collectChangedFramebuffers(rdram.data(), changed, true);
        store.storeRAMHashes(rdram.data());
        snapshot.clear();
        store.snapshotFramebuffers(snapshot, rdram.data(), round);
        for (const RDRAMSnapshot::Entry& entry : snapshot.entries) {
            ASSERT_LE(uint64_t(entry.address) + entry.length, entry.length == 0 ? UINT64_MAX : Prism::kRDRAMSize)
                << std::hex << entry.address;
        }
        if (store.framebuffers.size() > 16) {
            store.discard({store.framebuffers.begin()->first});
        }
    }
}

TEST(RDRAMSnapshotTest, GrowthFindAndClear) {
    RDRAMSnapshot snapshot;
    std::vector<uint8_t> source(10);
    std::iota(source.begin(), source.end(), 1);
    snapshot.append(1, 0xA000, source.data(), 10);
    EXPECT_EQ(snapshot.usedBytes, 10u);
    EXPECT_EQ(snapshot.store.size(), 15u);
    EXPECT_EQ(snapshot.store[14], 0);
    snapshot.append(3, 0xA000, source.data() + 2, 4);  // fits: no growth
    EXPECT_EQ(snapshot.store.size(), 15u);
    snapshot.append(2, 0xB000, source.data(), 8);  // 22 bytes used: grows to 33
    EXPECT_EQ(snapshot.store.size(), 33u);
    RDRAMSnapshot exact;
    exact.append(1, 0xA000, source.data(), 10);
    exact.append(2, 0xA000, source.data(), 5);  // exactly full at 15: no growth
    EXPECT_EQ(exact.store.size(), 15u);
    exact.append(3, 0xC000, source.data() + 6, 1);  // a single byte is kept too
    EXPECT_EQ(exact.dataOf(exact.entries[2])[0], 7);

    struct Case {
        uint32_t id, address;
        int expectedEntry;  // -1: none
    } cases[] = {{0, 0xA000, -1}, {1, 0xA000, 0}, {2, 0xA000, 0}, {3, 0xA000, 1},
                 {9, 0xA000, 1},  {1, 0xB000, -1}, {2, 0xB000, 2}, {9, 0xC000, -1}};
    for (const Case& test : cases) {
        const RDRAMSnapshot::Entry* entry = snapshot.find(test.id, test.address);
        if (test.expectedEntry < 0) {
            EXPECT_EQ(entry, nullptr) << test.id << " " << std::hex << test.address;
        } else {
            EXPECT_EQ(entry, &snapshot.entries[test.expectedEntry]) << test.id << " " << std::hex << test.address;
        }
    }
    const RDRAMSnapshot::Entry* second = snapshot.find(3, 0xA000);
    EXPECT_EQ(second->offset, 10u);
    EXPECT_EQ(snapshot.dataOf(*second)[0], 3);

    snapshot.clear();
    EXPECT_EQ(snapshot.find(9, 0xA000), nullptr);
    EXPECT_EQ(snapshot.store.size(), 33u);
    snapshot.append(5, 0xC000, source.data() + 5, 2);
    EXPECT_EQ(snapshot.entries[0].offset, 0u);
    EXPECT_EQ(snapshot.store[0], 6);
}

TEST(N64BytesTest, WordsReverseAndPartialWordsKeepTheirOtherBytes) {
    // Host words of N64 bytes 00 01 02 ...: the byte at N64 offset i sits at i ^ 3.
    std::vector<uint8_t> host(72);
    for (uint32_t i = 0; i < host.size(); i++) {
        host[i ^ 3] = uint8_t(i);
    }
    for (uint32_t count : {0u, 2u, 4u, 37u, 67u}) {
        std::vector<uint8_t> n64(count + 1, 0xEE);
        Prism::readN64Bytes(n64.data(), host.data(), count);
        for (uint32_t i = 0; i < count; i++) {
            ASSERT_EQ(n64[i], i) << count;
        }
        EXPECT_EQ(n64[count], 0xEE) << count;
    }

    // Writes of `count` bytes at N64 offset `phase`: the bytes land through XOR 3, every
    // other byte keeps its value.
    struct Case {
        uint32_t phase, count;
    } cases[] = {{0, 2}, {2, 2}, {1, 3}, {1, 1}, {0, 4}, {0, 64}, {3, 41}, {0, 39}};
    for (const Case& test : cases) {
        std::vector<uint8_t> ram(80, 0xAA);
        std::vector<uint8_t> src(test.count);
        std::iota(src.begin(), src.end(), 1);
        Prism::writeN64Bytes(ram.data(), test.phase, src.data(), test.count);
        for (uint32_t n = 0; n < ram.size(); n++) {
            const bool inside = n >= test.phase && n < test.phase + test.count;
            const uint8_t expected = inside ? src[n - test.phase] : 0xAA;
            ASSERT_EQ(ram[n ^ 3], expected) << test.phase << "+" << test.count << " at " << n;
        }
    }
}

TEST(RDRAMAccessTest, RangesAreCutAtRDRAMsEnd) {
    const uint32_t end = Prism::kRDRAMSize;
    struct Case {
        uint32_t address, length, expected;
    } cases[] = {{0, 64, 64},        {end - 64, 64, 64}, {end - 64, 65, 64},
                 {end, 4, 0},        {0xFFFFFFF0u, 0x20, 0}, {end - 4, 0xFFFFFFFFu, 4}};
    for (const Case& test : cases) {
        EXPECT_EQ(Prism::boundedRDRAMLength(test.address, test.length), test.expected)
            << std::hex << test.address << " " << test.length;
    }
}

}  // namespace
