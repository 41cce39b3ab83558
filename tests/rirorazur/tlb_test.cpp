// TLB entries, the page table and translated accesses through it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "testkit/testkit.h"

namespace {

using namespace dedara;

class TlbTest : public testkit::RdramTest {
protected:
    // map_tlb_entry as translated code calls it: odd address as the fifth (stack) argument.
    void map(uint32_t index, uint32_t mask, uint32_t vaddr, uint32_t even, uint32_t odd) {
        testkit::ContextBuilder b(rdram_);
        b.arg(0, index).arg(1, mask).arg(2, vaddr).arg(3, even).arg(4, odd).arg(5, 0xFFFFFFFFu);
        map_tlb_entry(rdram_, b);
    }
    void unmap(uint32_t index) {
        testkit::ContextBuilder b(rdram_);
        b.arg(0, index);
        unmap_tlb_entry(rdram_, b);
    }
    static int32_t slot(uint32_t n) { return tlb_page_table.slot[n]; }
};

// In a process of its own, before anything maps a page: all 4096 slots are unmapped.
TEST(TlbStartTest, EveryPageIsUnmappedAtProgramStart) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh run of the program, not a fork
    EXPECT_EXIT(
        {
            for (uint32_t n = 0; n < 4096; ++n) {
                if (tlb_page_table.slot[n] != -1) {
                    std::fprintf(stderr, "slot %u holds %d\n", n, tlb_page_table.slot[n]);
                    std::_Exit(1);
                }
            }
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

TEST_F(TlbTest, MappedPagesRedirectTranslatedAccesses) {
    testing::internal::CaptureStderr();
    map(5, 0, 0x00030000, 0x001DB000, 0x001DC000);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[bmk] osMapTLB 5: 00030000 (+1000 x2) -> even 001DB000 odd 001DC000\n");
    EXPECT_EQ(slot(0x30), 0x001DB000);
    EXPECT_EQ(slot(0x31), 0x001DC000);
    EXPECT_EQ(slot(0x32), -1);

    sb(rdram_, static_cast<int32_t>(0x801DC005u), 0x5A);
    EXPECT_EQ(lbu(rdram_, 0x00031005), 0x5A);
    EXPECT_EQ(rdram_offset(0x00031005, 3), (0x005u ^ 3u) | 0x001DC000u);
    sw(rdram_, 0x00030FFC, 0xDEADBEEFu);
    EXPECT_EQ(lwu(rdram_, static_cast<int32_t>(0x801DBFFCu)), 0xDEADBEEFu);
    // A doubleword crossing from the even to the odd page finds each word separately.
    sd(rdram_, 0x00030FFC - 4, 0x1122334455667788ull);
    EXPECT_EQ(lwu(rdram_, static_cast<int32_t>(0x801DBFF8u)), 0x11223344u);

    unmap(5);
    EXPECT_EQ(slot(0x30), -1);
    EXPECT_EQ(tlb_entry(5).virtual_address, 0x00030000u);  // fields stay, only valid drops
    EXPECT_EQ(tlb_entry(5).valid, 0);
}

TEST_F(TlbTest, MappingRules) {
    testing::internal::CaptureStderr();
    // No odd page: only slot 0.
    map(0, 0, 0x00000000, 0x003A4000, 0xFFFFFFFF);
    EXPECT_EQ(slot(0), 0x003A4000);
    EXPECT_EQ(slot(1), -1);
    // Unaligned virtual address rounds down to the pair; top physical bits are dropped.
    map(1, 0, 0x00045678, 0x803A5000, 0x803A6000);
    EXPECT_EQ(tlb_entry(1).virtual_address, 0x00044000u);
    EXPECT_EQ(slot(0x44), 0x003A5000);
    EXPECT_EQ(slot(0x45), 0x003A6000);
    // Only bits 29 to 31 are dropped: bit 28 and the bits below the page stay in the slot.
    map(12, 0, 0x00060000, 0xF03A7FFF, 0x003A9001);
    EXPECT_EQ(slot(0x60), 0x103A7FFF);
    EXPECT_EQ(slot(0x61), 0x003A9001);
    // Every bit below bit 29 stays, each one shown set in one half and (bit 12) clear in the other.
    map(13, 0, 0x00070000, 0xFFFFEFFF, 0x7FFFFFFE);
    EXPECT_EQ(slot(0x70), 0x1FFFEFFF);
    EXPECT_EQ(slot(0x71), 0x1FFFFFFE);
    // A larger mask: 16 KiB halves.
    map(2, 0x6000, 0x00100000, 0x00200000, 0x00300000);
    EXPECT_EQ(tlb_entry(2).half_size, 0x4000u);
    EXPECT_EQ(slot(0x103), 0x00203000);
    EXPECT_EQ(slot(0x104), 0x00300000);
    // The higher index wins where two entries overlap.
    map(9, 0, 0x00000000, 0x00500000, 0xFFFFFFFF);
    map(3, 0, 0x00000000, 0x00400000, 0xFFFFFFFF);
    EXPECT_EQ(slot(0), 0x00500000);
    // Pages at or above 16 MiB are dropped: the last pair fits exactly, a pair above adds nothing.
    map(4, 0x6000, 0x00FF8000, 0x00600000, 0x00700000);
    EXPECT_EQ(slot(0xFF8), 0x00600000);
    EXPECT_EQ(slot(0xFFB), 0x00603000);
    EXPECT_EQ(slot(0xFFF), 0x00703000);
    map(8, 0x6000, 0x01000000, 0x00900000, 0x00A00000);
    map(8 + 3, 0x01FFE000, 0x00000000, 0x00B00000, 0x01B00000);  // 16 MiB halves: odd half all above
    EXPECT_EQ(slot(0xFFF), 0x00B00000 + 0xFFF000);
    unmap(11);
    EXPECT_EQ(slot(0xFFF), 0x00703000);
    // Index is masked to five bits; remapping replaces the whole entry.
    map(32 + 9, 0, 0x00010000, 0x00800000, 0xFFFFFFFF);
    EXPECT_EQ(tlb_entry(9).virtual_address, 0x00010000u);
    EXPECT_EQ(slot(0), 0x00400000);
    // Unmapping a never-mapped index only rebuilds.
    unmap(20);
    EXPECT_EQ(slot(0x10), 0x00800000);
    testing::internal::GetCapturedStderr();
}

TEST_F(TlbTest, OnlyTheFirst64MapsAndEntriesOneAndSixAreLogged) {
    testing::internal::CaptureStderr();
    for (int i = 0; i < 64; ++i) map(10, 0, 0x00010000, 0x00200000, 0xFFFFFFFF);
    const std::string first = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 64);
    testing::internal::CaptureStderr();
    map(10, 0, 0x00010000, 0x00200000, 0xFFFFFFFF);
    map(1, 0, 0x00020000, 0x00210000, 0xFFFFFFFF);
    map(6, 0, 0x00030000, 0x00220000, 0xFFFFFFFF);
    const std::string later = testing::internal::GetCapturedStderr();
    EXPECT_EQ(later,
              "[bmk] osMapTLB 1: 00020000 (+1000 x2) -> even 00210000 odd FFFFFFFF\n"
              "[bmk] osMapTLB 6: 00030000 (+1000 x2) -> even 00220000 odd FFFFFFFF\n");
}

TEST_F(TlbTest, SnapshotAndRestore) {
    testing::internal::CaptureStderr();
    map(7, 0, 0x00030000, 0x001DB000, 0x001DC000);
    testing::internal::GetCapturedStderr();
    const auto snap = tlb_snapshot();
    ASSERT_EQ(snap.size(), 32u);
    EXPECT_EQ(snap[7].valid, 1u);
    EXPECT_EQ(snap[7].odd_physical, 0x001DC000u);

    tlb_restore({});
    for (uint32_t i = 0; i < 32; ++i) EXPECT_EQ(tlb_entry(i).valid, 0) << i;
    for (uint32_t n = 0; n < 4096; ++n) ASSERT_EQ(slot(n), -1) << n;
    EXPECT_EQ(tlb_entry(3).even_physical, kTlbNoPage);

    std::vector<TlbSnapshotRecord> many(40, TlbSnapshotRecord{0, 0, 0, kTlbNoPage, kTlbNoPage});
    many[7] = snap[7];
    many[7].valid = 5;  // any non-zero value restores as valid
    many[35] = TlbSnapshotRecord{1, 0x00050000, 0x1000, 0x00100000, kTlbNoPage};
    tlb_restore(many);
    EXPECT_EQ(tlb_entry(7).valid, 1);
    EXPECT_EQ(slot(0x31), 0x001DC000);
    EXPECT_EQ(slot(0x50), -1);  // record 35 ignored

    // The snapshot as it was taken (valid 1) comes back whole; a record marked invalid maps
    // nothing whatever pages it names.
    std::vector<TlbSnapshotRecord> again = snap;
    again[9] = TlbSnapshotRecord{0, 0x00060000, 0x1000, 0x00120000, 0x00121000};
    tlb_restore(again);
    for (uint32_t i = 0; i < 32; ++i) {
        const TlbEntry e = tlb_entry(i);
        EXPECT_EQ(e.valid, i == 7 ? 1 : 0) << i;
        EXPECT_EQ(e.virtual_address, again[i].virtual_address) << i;
        EXPECT_EQ(e.half_size, again[i].half_size) << i;
        EXPECT_EQ(e.even_physical, again[i].even_physical) << i;
        EXPECT_EQ(e.odd_physical, again[i].odd_physical) << i;
    }
    for (uint32_t n = 0; n < 4096; ++n) {
        const int32_t expected = n == 0x30 ? 0x001DB000 : n == 0x31 ? 0x001DC000 : -1;
        ASSERT_EQ(slot(n), expected) << n;
    }
}

TEST_F(TlbTest, KernelAddressesNeverConsultTheTable) {
    testing::internal::CaptureStderr();
    map(0, 0, 0x00000000, 0x00100000, 0x00101000);
    testing::internal::GetCapturedStderr();
    sw(rdram_, static_cast<int64_t>(0xFFFFFFFF80000010ull), 0x12345678u);
    EXPECT_EQ(rdram_offset(static_cast<int64_t>(0xFFFFFFFF80000010ull), 0), 0x10u);
    EXPECT_EQ(lwu(rdram_, 0x00000010), 0u);  // the mapped page at virtual 0 is elsewhere
    EXPECT_EQ(lwu(rdram_, static_cast<int32_t>(0x80100010u)), 0u);
    sw(rdram_, 0x00000010, 0xABCDEF01u);
    EXPECT_EQ(lwu(rdram_, static_cast<int32_t>(0x80100010u)), 0xABCDEF01u);
}

}  // namespace
