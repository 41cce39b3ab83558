// Cartridge DMA transfers: ROM reads in the console's byte order, the save area, unknown
// regions and the requests that end the program.
#include "dedara/dma.h"

#include <gtest/gtest.h>

#include <vector>

#include "dedara/rom.h"
#include "dedara/save.h"
#include "files_fixture.h"
#include "testkit/testkit.h"

namespace {

// A ROM image whose byte k is (k * 7 + 3) mod 251, so every offset is told apart.
std::vector<uint8_t> pattern_rom(std::size_t size) {
    // Within any 251 bytes in a row each value occurs once, because 7 and 251 share no factor. A
    // copy that is off by 256 bytes still shows: offset 0 holds 3, while offset 0x100 holds 1795
    // mod 251 = 38.
    std::vector<uint8_t> rom(size);
    for (std::size_t k = 0; k < size; ++k) rom[k] = static_cast<uint8_t>((k * 7 + 3) % 251);
    return rom;
}

// Installs a 0x4000-byte pattern image for each test. ROM and save state live outside the fixture
// object, so TearDown resets both, or they would carry over into the next test.
class DmaTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        dedara::set_rom(pattern_rom(0x4000));
    }
    void TearDown() override {
        dedara::reset_rom_for_tests();
        dedara::reset_saves_for_tests();
        RdramTest::TearDown();
    }
    // Reads RDRAM by raw host offset, without the byte rule that lbu applies. A mistake shared by
    // the transfer and lbu would cancel out; this accessor makes it visible.
    uint8_t host(uint32_t offset) const { return rdram_[offset]; }
};

TEST_F(DmaTest, RomReadPlacesBytesByTheByteRule) {
    EXPECT_TRUE(dedara::pi_dma_transfer(rdram_, static_cast<int32_t>(0x80100002u), 0x10000010u, 6, dedara::kDmaRead));
    const std::vector<uint8_t> rom = pattern_rom(0x20);
    // N64 addresses 0x80100002-0x80100007 live at host offsets 0x100001, 0x100000, 0x100007 ... 0x100004.
    const uint32_t host_offsets[6] = {0x100001, 0x100000, 0x100007, 0x100006, 0x100005, 0x100004};
    // The ROM offset is the device address minus 0x10000000, so the first byte is rom[0x10] = 115.
    // It lands at 0x100002 ^ 3 = 0x100001.
    for (int k = 0; k < 6; ++k) EXPECT_EQ(host(host_offsets[k]), rom[0x10 + k]) << k;
    // Neighbours untouched.
    EXPECT_EQ(host(0x100002), 0);
    // Host offsets 0x100002 and 0x100003 are N64 addresses 0x80100001 and 0x80100000, the two
    // bytes just before the target. They share its first word, so a copy of whole words would
    // disturb them.
    EXPECT_EQ(host(0x100003), 0);
    EXPECT_EQ(dedara::lbu(rdram_, static_cast<int32_t>(0x80100008u)), 0);
}

TEST_F(DmaTest, EveryAlignmentAndLengthMatchesTheImage) {
    const std::vector<uint8_t> rom = pattern_rom(0x4000);
    for (uint32_t dst_align = 0; dst_align < 4; ++dst_align) {
        for (uint32_t src = 0x100; src < 0x104; ++src) {
            for (uint32_t size : {0u, 1u, 3u, 4u, 5u, 7u, 8u, 13u, 64u}) {
                // The zero checks below need clean RDRAM in every pass: the 64-byte pass leaves
                // pattern bytes exactly where the next source's 0-byte pass expects zero. The
                // installed ROM has to survive this reset.
                testkit::reset_runtime_state();
                const uint32_t dst = 0x80200000u + dst_align;
                dedara::pi_dma_transfer(rdram_, static_cast<int32_t>(dst), 0x10000000u + src, size, 0);
                for (uint32_t k = 0; k < size; ++k) {
                    ASSERT_EQ(dedara::lbu(rdram_, static_cast<int32_t>(dst + k)), rom[src + k])
                        << "align " << dst_align << " src " << src << " size " << size << " byte " << k;
                }
                // With size 0 this is the target byte itself, which shows that nothing was
                // written.
                EXPECT_EQ(dedara::lbu(rdram_, static_cast<int32_t>(dst + size)), 0);
                // For alignments 1 to 3 the byte below the target lies in the same word, so this
                // catches a first partial word that is written whole.
                if (dst_align > 0) {
                    EXPECT_EQ(dedara::lbu(rdram_, static_cast<int32_t>(dst - 1)), 0);
                }
            }
        }
    }
}

// The cartridge's first address is the image's first byte.
TEST_F(DmaTest, TheFirstAddressOfTheCartridgeReadsTheImagesFirstBytes) {
    EXPECT_TRUE(dedara::pi_dma_transfer(rdram_, static_cast<int32_t>(0x80100000u), 0x10000000u, 8, dedara::kDmaRead));
    const std::vector<uint8_t> rom = pattern_rom(8);
    for (uint32_t k = 0; k < 8; ++k) EXPECT_EQ(dedara::lbu(rdram_, static_cast<int32_t>(0x80100000u + k)), rom[k]) << k;
}

TEST_F(DmaTest, SizeZeroCopiesNothingButCompletes) {
    // True means the request was accepted, not that bytes moved; an unknown region returns false
    // instead.
    EXPECT_TRUE(dedara::pi_dma_transfer(rdram_, static_cast<int32_t>(0x80100000u), 0x10000000u, 0, 0));
    EXPECT_EQ(dedara::lw(rdram_, static_cast<int32_t>(0x80100000u)), 0);
}

TEST_F(DmaTest, GameAddressOfTheCartridgeReadsTheSameBytes) {
    // 0xB0001000 as the game passes it, masked to the ROM range by the PI replacement.
    const uint32_t device = (0xB0001000u & 0x0FFFFFFFu) | 0x10000000u;
    // The masking gives 0x00001000 | 0x10000000 = 0x10001000, which is ROM offset 0x1000.
    dedara::pi_dma_transfer(rdram_, static_cast<int32_t>(0x80100000u), device, 4, 0);
    const std::vector<uint8_t> rom = pattern_rom(0x1004);
    EXPECT_EQ(dedara::lbu(rdram_, static_cast<int32_t>(0x80100000u)), rom[0x1000]);
    EXPECT_EQ(dedara::lbu(rdram_, static_cast<int32_t>(0x80100003u)), rom[0x1003]);
}

TEST_F(DmaTest, ReadPastTheEndOfTheImageGivesZeros) {
    // Fill the target first so the zeros are visible.
    for (uint32_t k = 0; k < 16; ++k) dedara::sb(rdram_, static_cast<int32_t>(0x80100000u + k), 0xEE);
    // The read starts six bytes before the end of the image: six pattern bytes arrive, and the
    // other ten must be written as zeros rather than left at 0xEE.
    EXPECT_TRUE(dedara::pi_dma_transfer(rdram_, static_cast<int32_t>(0x80100000u), 0x10000000u + 0x4000 - 6, 16, 0));
    const std::vector<uint8_t> rom = pattern_rom(0x4000);
    for (uint32_t k = 0; k < 6; ++k) EXPECT_EQ(dedara::lbu(rdram_, static_cast<int32_t>(0x80100000u + k)), rom[0x4000 - 6 + k]);
    for (uint32_t k = 6; k < 16; ++k) EXPECT_EQ(dedara::lbu(rdram_, static_cast<int32_t>(0x80100000u + k)), 0) << k;
    // A word with three bytes before the end and one past it.
    for (uint32_t k = 0; k < 8; ++k) dedara::sb(rdram_, static_cast<int32_t>(0x80100000u + k), 0xEE);
    EXPECT_TRUE(dedara::pi_dma_transfer(rdram_, static_cast<int32_t>(0x80100000u), 0x10000000u + 0x4000 - 3, 8, 0));
    for (uint32_t k = 0; k < 8; ++k) {
        EXPECT_EQ(dedara::lbu(rdram_, static_cast<int32_t>(0x80100000u + k)), k < 3 ? rom[0x4000 - 3 + k] : 0) << k;
    }

    // Wholly past the end, and an end that overflows 32 bits.
    for (uint32_t k = 0; k < 8; ++k) dedara::sb(rdram_, static_cast<int32_t>(0x80100000u + k), 0xEE);
    // 0xFFFFFFFC + 8 wraps to 4 in 32 bits, so a bounds check on the wrapped end would take this
    // for a range inside the image. The fill of 0xEE proves that zeros are really stored.
    dedara::pi_dma_transfer(rdram_, static_cast<int32_t>(0x80100000u), 0xFFFFFFFCu, 8, 0);
    for (uint32_t k = 0; k < 8; ++k) EXPECT_EQ(dedara::lbu(rdram_, static_cast<int32_t>(0x80100000u + k)), 0) << k;
}

TEST_F(DmaTest, UnknownRegionWarnsAndDropsTheRequest) {
    for (uint32_t dir : {0u, 1u}) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(dedara::pi_dma_transfer(rdram_, static_cast<int32_t>(0x80100000u), 0x04000000u, 8, dir));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, dir == 0 ? "[WARN] PI DMA read from unknown region, phys address 0x04000000\n"
                                : "[WARN] PI DMA write to unknown region, phys address 0x04000000\n");
    }
    // Checked after both directions, so neither dropped request may have touched the target word.
    EXPECT_EQ(dedara::lw(rdram_, static_cast<int32_t>(0x80100000u)), 0);
}

TEST_F(DmaTest, RomWriteIsAnError) {
    EXPECT_THROW(
        {
            try {
                dedara::pi_dma_transfer(rdram_, static_cast<int32_t>(0x80100000u), 0x10000000u, 4, 1);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "ROM DMA write unimplemented");
                // The inner catch checks the message; rethrowing lets EXPECT_THROW see the
                // exception and its type.
                throw;
            }
        },
        std::runtime_error);
}

class SramDmaTest : public DmaTest {
protected:
    // A member outlives TearDown, so the scratch folder still exists while the saves are being
    // reset.
    filestest::TempDir dir_;
    void SetUp() override {
        DmaTest::SetUp();
        dedara::set_data_folder_path(dir_.path());
    }
    void TearDown() override {
        // The base class resets the saves first, while the data folder path still points at this
        // test's folder.
        DmaTest::TearDown();
        dedara::set_data_folder_path({});
    }
};

TEST_F(SramDmaTest, SaveAreaRoundTripsThroughTheSaveMemory) {
    dedara::set_save_type(dedara::kSaveSram);
    dedara::init_saves(rdram_, "sram.test");
    const uint8_t src[7] = {1, 2, 3, 4, 5, 6, 7};
    // The bytes leave from an address with alignment 1 and return to one with alignment 2, so a
    // byte-order slip that cancels at equal alignments would show. Reading the save memory
    // directly in between checks its plain order too.
    dedara::rdram_write_bytes(rdram_, static_cast<int32_t>(0x80100001u), src, 7);
    EXPECT_TRUE(dedara::pi_dma_transfer(rdram_, static_cast<int32_t>(0x80100001u), 0x08000010u, 7, 1));
    uint8_t mem[7] = {};
    dedara::save_read(mem, 0x10, 7);
    EXPECT_EQ(std::vector<uint8_t>(mem, mem + 7), std::vector<uint8_t>(src, src + 7));

    EXPECT_TRUE(dedara::pi_dma_transfer(rdram_, static_cast<int32_t>(0x80200002u), 0x08000010u, 7, 0));
    uint8_t back[7] = {};
    dedara::rdram_read_bytes(rdram_, static_cast<int32_t>(0x80200002u), back, 7);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 7), std::vector<uint8_t>(src, src + 7));

    // A read that runs past the save memory's end gives zeros there.
    for (uint32_t k = 0; k < 8; ++k) dedara::sb(rdram_, static_cast<int32_t>(0x80300000u + k), 0xEE);
    // Starts four bytes before the end of the 32768-byte save memory, so bytes 4 to 7 lie past it
    // and must replace the 0xEE fill with zeros.
    dedara::pi_dma_transfer(rdram_, static_cast<int32_t>(0x80300000u), 0x08000000u + 32768 - 4, 8, 0);
    for (uint32_t k = 4; k < 8; ++k) EXPECT_EQ(dedara::lbu(rdram_, static_cast<int32_t>(0x80300000u + k)), 0) << k;
}

// A transfer that ends before the next word boundary of RDRAM moves its bytes alone, both
// ways: the save memory and RDRAM past its end keep what they held.
TEST_F(SramDmaTest, ShortTransfersEndingBeforeAWordBoundaryMoveOnlyTheirBytes) {
    dedara::set_save_type(dedara::kSaveSram);
    dedara::init_saves(rdram_, "sram.test");
    const struct {
        uint32_t address, size;
    } rows[] = {{0x80100101u, 1}, {0x80100101u, 2}, {0x80100102u, 1}, {0x80100105u, 1}, {0x80100109u, 2},
                // A whole word and then the bytes of the next one, from a word boundary or
                // after two bytes of the word before.
                {0x80100100u, 7}, {0x80100102u, 7}};
    // The last row splits into three pieces: two bytes up to 0x80100104, one whole word, and a
    // single byte at 0x80100108, 2 + 4 + 1 = 7.
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.address << " size " << r.size);
        const uint8_t zeros[8] = {};
        // All rows share save offset 0x40, so the previous row's pattern has to be cleared first.
        dedara::save_write(zeros, 0x40, 8);
        // Eight bytes are filled although fewer are sent; any surplus byte that gets copied then
        // shows up as nonzero in the save memory.
        for (uint32_t k = 0; k < 8; ++k) dedara::sb(rdram_, static_cast<int32_t>(r.address + k), 0x31 + k);
        ASSERT_TRUE(dedara::pi_dma_transfer(rdram_, static_cast<int32_t>(r.address), 0x08000040u, r.size, 1));
        uint8_t mem[8] = {};
        dedara::save_read(mem, 0x40, 8);
        for (uint32_t k = 0; k < 8; ++k) EXPECT_EQ(mem[k], k < r.size ? 0x31 + k : 0) << "save byte " << k;

        const uint8_t pattern[8] = {0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98};
        // Values differ from the 0x31 series written before, so leftovers of the first half cannot
        // pass for a working read.
        dedara::save_write(pattern, 0x40, 8);
        for (uint32_t k = 0; k < 8; ++k) dedara::sb(rdram_, static_cast<int32_t>(r.address + k), 0xEE);
        ASSERT_TRUE(dedara::pi_dma_transfer(rdram_, static_cast<int32_t>(r.address), 0x08000040u, r.size, 0));
        for (uint32_t k = 0; k < 8; ++k) {
            EXPECT_EQ(dedara::lbu(rdram_, static_cast<int32_t>(r.address + k)), k < r.size ? 0x91 + k : 0xEE)
                << "RDRAM byte " << k;
        }
    }
}

TEST_F(SramDmaTest, SaveAreaUnderAnotherSaveTypeEndsTheProgram) {
    for (int32_t type : std::initializer_list<int32_t>{dedara::kSaveNone, dedara::kSaveEeprom4k, dedara::kSaveFlash, 17}) {
        dedara::set_save_type(type);
        // The exit happens in a child process, so the loop goes on to the next type. The line
        // number is matched as a pattern, so it may change without breaking the test.
        EXPECT_EXIT(dedara::pi_dma_transfer(rdram_, static_cast<int32_t>(0x80100000u), 0x08000000u, 8, 0),
                    testing::ExitedWithCode(1),
                    "Attempted to use SRAM saving with other save type\n"
                    "Exiting with exit status '1'. Function do_dma, at file lib/R64OverudEreduvo/rirorazur/src/pi/dma.cpp:[0-9]+\n")
            << type;
    }
}

}  // namespace
