// The game's RAM clear and copy, and its cartridge reads against fakes of the OS calls.
#include <gtest/gtest.h>

#include "dedara/kit.h"
#include "fake_os.h"
#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "translated/boot/ram.h"
#include "translated/boot/routines.h"

namespace {

using namespace bmk::translated;
using boot_test::FakeOs;
namespace ram = boot_ram;

class MemoryTest : public testkit::RdramTest {
protected:
    std::vector<uint8_t> read(uint32_t addr, uint32_t size) {
        std::vector<uint8_t> out(size);
        dedara::rdram_read_bytes(rdram_, static_cast<int32_t>(addr), out.data(), size);
        return out;
    }
    void write(uint32_t addr, const std::vector<uint8_t>& bytes) {
        dedara::rdram_write_bytes(rdram_, static_cast<int32_t>(addr), bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    void pattern(uint32_t addr, uint32_t size) {
        std::vector<uint8_t> b(size);
        for (uint32_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(0x40 + i * 7);
        write(addr, b);
    }
};

TEST_F(MemoryTest, MemClearClearsExactlyTheGivenBytes) {
    constexpr uint32_t kBase = 0x80200000u;
    for (uint32_t misalign = 0; misalign < 4; ++misalign) {
        for (int32_t length : {-5, 0, 1, 3, 11, 12, 13, 31, 32, 33, 100, 1000}) {
            SCOPED_TRACE(testing::Message() << "misalign " << misalign << " length " << length);
            pattern(kBase, 1200);
            const std::vector<uint8_t> before = read(kBase, 1200);
            testkit::ContextBuilder ctx(rdram_);
            ctx.arg(0, kBase + 64 + misalign).arg(1, static_cast<uint32_t>(length));
            mem_clear(rdram_, ctx);
            std::vector<uint8_t> expected = before;
            for (int32_t i = 0; i < length; ++i) expected[64 + misalign + static_cast<uint32_t>(i)] = 0;
            EXPECT_EQ(read(kBase, 1200), expected);
        }
    }
}

TEST_F(MemoryTest, MemCopyRunsForwardAndRepeatsOverlappingBytes) {
    constexpr uint32_t kBase = 0x80200000u;
    struct Case {
        uint32_t dst, src, n;
    };
    for (const Case& c : {Case{0x100, 0x0, 40}, Case{0x101, 0x0, 40}, Case{0x103, 0x2, 77}, Case{0x0, 0x5, 50},
                          Case{0x11, 0x10, 30}, Case{0x16, 0x10, 40}, Case{0x20, 0x20, 9}, Case{0x40, 0x0, 0},
                          Case{0x101, 0x1, 2},     // ends before the next word
                          Case{0x0, 0x4, 40}, Case{0x1, 0x9, 43},     // down over itself in the same lanes
                          Case{0x104, 0x100, 40}, Case{0x10B, 0x103, 30},  // up over itself in the same lanes
                          Case{0x108, 0x100, 8}}) {                        // just past the source: no repeat
        SCOPED_TRACE(testing::Message() << "dst " << c.dst << " src " << c.src << " n " << c.n);
        pattern(kBase, 0x200);
        std::vector<uint8_t> expected = read(kBase, 0x200);
        for (uint32_t i = 0; i < c.n; ++i) expected[c.dst + i] = expected[c.src + i];
        testkit::ContextBuilder ctx(rdram_);
        ctx.arg(0, kBase + c.dst).arg(1, kBase + c.src).arg(2, c.n);
        mem_copy(rdram_, ctx);
        EXPECT_EQ(read(kBase, 0x200), expected);
        EXPECT_EQ(ctx->v0, static_cast<int32_t>(kBase + c.dst));
    }
    // mem_copy(d, d - 1, n) fills n bytes with the byte at d - 1.
    write(kBase + 0x1FF, {0x77});
    testkit::ContextBuilder ctx(rdram_);
    ctx.arg(0, kBase + 0x200).arg(1, kBase + 0x1FF).arg(2, 50);
    mem_copy(rdram_, ctx);
    EXPECT_EQ(read(kBase + 0x200, 50), std::vector<uint8_t>(50, 0x77));
}

// Addresses outside the direct RAM window go through the TLB byte by byte: a range over two
// mapped pages, the second's physical page not next to the first's, is cleared and copied
// exactly, and the mapped addresses' direct-window twins are left alone.
TEST_F(MemoryTest, ClearAndCopyThroughTlbMappedPages) {
    constexpr uint32_t kMapped = 0x00100000u;            // two virtual pages
    constexpr int32_t kPage0 = 0x00300000, kPage1 = 0x00305000;
    dedara::tlb_page_table.slot[kMapped >> 12] = kPage0;
    dedara::tlb_page_table.slot[(kMapped >> 12) + 1] = kPage1;
    const uint32_t phys0 = 0x80000000u + kPage0, phys1 = 0x80000000u + kPage1;
    const uint32_t twin = 0x80000000u + kMapped;
    pattern(phys0 + 0xF00, 0x100);
    pattern(phys1, 0x100);
    pattern(twin + 0xF00, 0x200);
    const std::vector<uint8_t> twin_before = read(twin + 0xF00, 0x200);
    std::vector<uint8_t> low = read(phys0 + 0xF00, 0x100), high = read(phys1, 0x100);

    testkit::ContextBuilder clear(rdram_);
    clear.arg(0, kMapped + 0xFF3).arg(1, 30);  // 13 bytes in the first page, 17 in the second
    mem_clear(rdram_, clear);
    for (uint32_t i = 0xF3; i < 0x100; ++i) low[i] = 0;
    for (uint32_t i = 0; i < 17; ++i) high[i] = 0;
    EXPECT_EQ(read(phys0 + 0xF00, 0x100), low);
    EXPECT_EQ(read(phys1, 0x100), high);

    // From the direct window into the mapped range, across the page boundary.
    pattern(0x80200000u, 40);
    const std::vector<uint8_t> source = read(0x80200000u, 40);
    testkit::ContextBuilder copy(rdram_);
    copy.arg(0, kMapped + 0xFEC).arg(1, 0x80200000u).arg(2, 40);
    mem_copy(rdram_, copy);
    for (uint32_t i = 0; i < 20; ++i) low[0xEC + i] = source[i];
    for (uint32_t i = 0; i < 20; ++i) high[i] = source[20 + i];
    EXPECT_EQ(read(phys0 + 0xF00, 0x100), low);
    EXPECT_EQ(read(phys1, 0x100), high);
    EXPECT_EQ(read(twin + 0xF00, 0x200), twin_before);
}

class CartridgeReadTest : public MemoryTest {
protected:
    void SetUp() override {
        MemoryTest::SetUp();
        os = std::make_unique<FakeOs>(rdram_);
        os->rom.resize(0x100000);
        for (std::size_t i = 0; i < os->rom.size(); ++i) os->rom[i] = static_cast<uint8_t>(i * 13 + (i >> 8));
        os->create_queue(ram::kDmaReplyQueue, ram::kDmaReplySlot, 1);
        os->create_queue(ram::kMainClientQueue, ram::kMainClientSlots, 4);
        // A retrace message record, and one of another type.
        dedara::sh(rdram_, static_cast<int32_t>(kRetrace), 1);
        dedara::sh(rdram_, static_cast<int32_t>(kOther), 2);
    }
    void TearDown() override {
        os.reset();
        MemoryTest::TearDown();
    }
    std::vector<uint8_t> rom_bytes(uint32_t offset, uint32_t size) {
        return std::vector<uint8_t>(os->rom.begin() + offset, os->rom.begin() + offset + size);
    }
    // (dest, size) of every DMA, in order.
    std::vector<std::pair<uint32_t, uint32_t>> dmas() {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const auto& d : os->dmas) out.emplace_back(d.dest, d.size);
        return out;
    }
    static constexpr uint32_t kRetrace = 0x80250000u;
    static constexpr uint32_t kOther = 0x80250010u;
    std::unique_ptr<FakeOs> os;
};

TEST_F(CartridgeReadTest, RomDmaReadCopiesAndWaitsForTheCompletion) {
    for (uint32_t size : {0u, 6u, 0x1234u}) {
        SCOPED_TRACE(size);
        os->fakes.clear_calls();
        testkit::ContextBuilder ctx(rdram_);
        ctx.arg(0, 0x10010).arg(1, 0x80100002).arg(2, size);
        rom_dma_read(rdram_, ctx);
        EXPECT_EQ(read(0x80100002, size), rom_bytes(0x10010, size));
        const auto calls = os->fakes.calls();
        ASSERT_EQ(calls.size(), 3u);
        EXPECT_EQ(calls[0].vram, os_vram::kNoop80002CA0);
        EXPECT_EQ(calls[0].a0, static_cast<int32_t>(0x80100002u));
        EXPECT_EQ(calls[0].a1, size);
        EXPECT_EQ(calls[1].vram, os_vram::kPiStartDma);
        EXPECT_EQ(calls[1].a1, 0);  // priority
        EXPECT_EQ(calls[1].a2, 0);  // read
        EXPECT_EQ(calls[1].a3, 0x10010);
        ASSERT_FALSE(os->dmas.empty());
        EXPECT_EQ(os->dmas.back(), (boot_test::DmaRequest{0x10010, 0x80100002u, size, ram::kDmaReplyQueue}));
        // Waits (blocking) on the reply queue, and leaves it empty: a size of 0 too.
        EXPECT_EQ(calls[2].vram, os_vram::kMesgRecv);
        EXPECT_EQ(calls[2].a0, static_cast<int32_t>(ram::kDmaReplyQueue));
        EXPECT_EQ(calls[2].a2, 1);
        EXPECT_EQ(os->pending(ram::kDmaReplyQueue), 0u);
        EXPECT_EQ(ctx->sp, static_cast<int32_t>(testkit::kDefaultStack));
    }
}

TEST_F(CartridgeReadTest, RomDmaReadBlocksMovesOnePiecePerRetrace) {
    // Two retraces already waiting are dropped; a message of another type moves nothing.
    os->post(ram::kMainClientQueue, kRetrace);
    os->post(ram::kMainClientQueue, kRetrace);
    std::vector<uint32_t> pieces_at_retrace;
    int blocked = 0;
    os->on_block = [&](uint32_t queue) {
        ASSERT_EQ(queue, ram::kMainClientQueue);
        pieces_at_retrace.push_back(static_cast<uint32_t>(dmas().size()));
        os->post(queue, ++blocked == 2 ? kOther : kRetrace);
    };
    testkit::ContextBuilder ctx(rdram_);
    ctx.arg(0, 0x20000).arg(1, 0x80400000).arg(2, 200000);
    ctx->s0 = 0x1111;
    ctx->s7 = 0x7777;
    rom_dma_read_blocks(rdram_, ctx);
    EXPECT_EQ(dmas(), (std::vector<std::pair<uint32_t, uint32_t>>{
                          {0x80400000u, 81920u}, {0x80400000u + 81920u, 81920u}, {0x80400000u + 163840u, 36160u}}));
    // Each piece starts only after a new retrace: none before the first wait.
    EXPECT_EQ(pieces_at_retrace, (std::vector<uint32_t>{0, 1, 1, 2}));
    // Each piece is a read at priority 0 from the cartridge address it has reached, with
    // its I/O message in the routine's frame (120 bytes, at +100).
    const auto starts = os->fakes.calls_to(os_vram::kPiStartDma);
    ASSERT_EQ(starts.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(starts[i].a0, static_cast<int32_t>(testkit::kDefaultStack - 120 + 100));
        EXPECT_EQ(starts[i].a1, 0);  // priority
        EXPECT_EQ(starts[i].a2, 0);  // read
        EXPECT_EQ(starts[i].a3, 0x20000 + 81920 * static_cast<int32_t>(i));
    }
    EXPECT_EQ(read(0x80400000, 200000), rom_bytes(0x20000, 200000));
    EXPECT_EQ(ctx->s0, 0x1111);  // saved registers come back
    EXPECT_EQ(ctx->s7, 0x7777);
    EXPECT_EQ(ctx->sp, static_cast<int32_t>(testkit::kDefaultStack));
}

TEST_F(CartridgeReadTest, RomDmaReadBlocksOfNothingOnlyDrainsTheQueue) {
    os->post(ram::kMainClientQueue, kRetrace);
    os->post(ram::kMainClientQueue, kOther);
    testkit::ContextBuilder ctx(rdram_);
    ctx.arg(0, 0x20000).arg(1, 0x80400000).arg(2, 0);
    // Its 120-byte frame: s0-s7, fp and ra saved from +0x28 in that order, and the message
    // slot at +92 holding the last message drained; nothing else in the frame is written.
    const uint32_t frame = testkit::kDefaultStack - 120;
    testkit::scribble(rdram_, frame, 120);
    testkit::RamModel want = testkit::ram_model(rdram_, frame, 120);
    const int regs[10] = {16, 17, 18, 19, 20, 21, 22, 23, 30, 31};
    for (int i = 0; i < 10; ++i) {
        ctx->gpr[regs[i]] = static_cast<int32_t>(0x80123400u + 0x11u * static_cast<uint32_t>(i));
        want.set32(frame + 0x28 + 4 * static_cast<uint32_t>(i), 0x80123400u + 0x11u * static_cast<uint32_t>(i));
    }
    want.set32(frame + 92, kOther);
    rom_dma_read_blocks(rdram_, ctx);  // would throw ThreadBlocked if it waited
    EXPECT_TRUE(dmas().empty());
    EXPECT_EQ(os->pending(ram::kMainClientQueue), 0u);
    EXPECT_EQ(testkit::ram_differences(rdram_, want), "");
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(ctx->gpr[regs[i]], static_cast<int32_t>(0x80123400u + 0x11u * static_cast<uint32_t>(i))) << i;
}

}  // namespace
