// RDRAM byte lanes, doubleword order and the unaligned word forms.
#include <gtest/gtest.h>
#include <fstream>
#include <string>

#include <array>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>
#include <sys/resource.h>

#include "testkit/address_space_limit.h"

#include "testkit/testkit.h"

namespace {

using namespace dedara;

class RdramAccessTest : public testkit::RdramTest {
protected:
    uint32_t host_word(uint32_t addr) {
        uint32_t v;
        std::memcpy(&v, rdram_ + (addr - 0x80000000u), 4);
        return v;
    }
    static constexpr int64_t k(uint32_t a) { return static_cast<int32_t>(a); }
};

TEST_F(RdramAccessTest, ByteAndHalfwordLanes) {
    sb(rdram_, k(0x80000001u), 0x12);
    EXPECT_EQ(rdram_[2], 0x12);
    EXPECT_EQ((host_word(0x80000000u) >> 16) & 0xFF, 0x12u);

    sw(rdram_, k(0x80000010u), 0xA1B2C3D4u);
    const uint8_t expect_bytes[4] = {0xA1, 0xB2, 0xC3, 0xD4};
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(lbu(rdram_, k(0x80000010u + i)), expect_bytes[i]) << i;
    EXPECT_EQ(lhu(rdram_, k(0x80000010u)), 0xA1B2u);
    EXPECT_EQ(lhu(rdram_, k(0x80000012u)), 0xC3D4u);
    EXPECT_EQ(lb(rdram_, k(0x80000010u)), static_cast<int8_t>(0xA1));
    EXPECT_EQ(lh(rdram_, k(0x80000010u)), static_cast<int16_t>(0xA1B2));
    EXPECT_EQ(lw(rdram_, k(0x80000010u)), static_cast<int32_t>(0xA1B2C3D4u));

    sh(rdram_, k(0x80000022u), 0xBEEF);
    EXPECT_EQ(host_word(0x80000020u), 0x0000BEEFu);
}

TEST_F(RdramAccessTest, DoublewordIsHighWordFirst) {
    sd(rdram_, k(0x80000100u), 0x0123456789ABCDEFull);
    EXPECT_EQ(host_word(0x80000100u), 0x01234567u);
    EXPECT_EQ(host_word(0x80000104u), 0x89ABCDEFu);
    EXPECT_EQ(static_cast<uint64_t>(ld(rdram_, k(0x80000100u))), 0x0123456789ABCDEFull);
    sdc1(rdram_, k(0x80000108u), 1.0);
    EXPECT_EQ(host_word(0x80000108u), 0x3FF00000u);
    EXPECT_EQ(ldc1(rdram_, k(0x80000108u)), 1.0);
    swc1(rdram_, k(0x80000110u), -2.5f);
    EXPECT_EQ(host_word(0x80000110u), 0xC0200000u);
    EXPECT_EQ(lwc1(rdram_, k(0x80000110u)), -2.5f);
}

// Unaligned forms checked against a plain big-endian byte model.
TEST_F(RdramAccessTest, UnalignedWordFormsMatchBigEndianModel) {
    const std::array<uint8_t, 8> mem = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87};
    rdram_write_bytes(rdram_, k(0x80000200u), mem.data(), 8);
    const uint32_t rt = 0xCAFEBABEu;
    for (uint32_t off = 0; off < 4; ++off) {
        // lwl loads bytes [addr .. end of word] into the high end of rt.
        uint32_t expect_l = rt;
        for (uint32_t i = 0; i < 4 - off; ++i) {
            const uint32_t shift = 24 - 8 * i;
            expect_l = (expect_l & ~(0xFFu << shift)) | (static_cast<uint32_t>(mem[off + i]) << shift);
        }
        EXPECT_EQ(static_cast<uint64_t>(lwl(rdram_, k(0x80000200u + off), static_cast<int32_t>(rt))),
                  static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(expect_l))))
            << "lwl " << off;
        // lwr loads bytes [start of word .. addr] into the low end of rt.
        uint32_t expect_r = rt;
        for (uint32_t i = 0; i <= off; ++i) {
            const uint32_t shift = 8 * i;
            expect_r = (expect_r & ~(0xFFu << shift)) | (static_cast<uint32_t>(mem[off - i]) << shift);
        }
        EXPECT_EQ(static_cast<uint64_t>(lwr(rdram_, k(0x80000200u + off), static_cast<int32_t>(rt))),
                  static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(expect_r))))
            << "lwr " << off;
    }
    // The usual pair reads an unaligned word.
    int64_t v = lwl(rdram_, k(0x80000201u), 0);
    v = lwr(rdram_, k(0x80000204u), v);
    EXPECT_EQ(static_cast<uint32_t>(v), 0x21324354u);

    // swl/swr pair stores an unaligned word and leaves neighbours alone.
    swl(rdram_, k(0x80000301u), static_cast<int32_t>(0xAABBCCDDu));
    swr(rdram_, k(0x80000304u), static_cast<int32_t>(0xAABBCCDDu));
    std::array<uint8_t, 8> out{};
    rdram_read_bytes(rdram_, k(0x80000300u), out.data(), 8);
    EXPECT_EQ(out, (std::array<uint8_t, 8>{0x00, 0xAA, 0xBB, 0xCC, 0xDD, 0x00, 0x00, 0x00}));
}

TEST_F(RdramAccessTest, ByteCopiesApplyTheLaneRule) {
    const char text[] = "BRAWLMARK";
    for (uint32_t a = 0x80000400u; a < 0x80000410u; ++a) sb(rdram_, k(a), 0xEE);
    rdram_write_bytes(rdram_, k(0x80000403u), text, 9);
    EXPECT_EQ(lbu(rdram_, k(0x80000403u)), 'B');
    EXPECT_EQ(lbu(rdram_, k(0x8000040Bu)), 'K');
    EXPECT_EQ(lhu(rdram_, k(0x80000404u)), ('R' << 8) | 'A');
    EXPECT_EQ(lbu(rdram_, k(0x80000402u)), 0xEE);  // the bytes either side are left alone
    EXPECT_EQ(lbu(rdram_, k(0x8000040Cu)), 0xEE);
    char back[11];
    std::memset(back, 0x55, sizeof back);
    rdram_read_bytes(rdram_, k(0x80000403u), back, 9);
    EXPECT_EQ(std::string(back, 9), "BRAWLMARK");
    EXPECT_EQ(back[9], 0x55);  // nothing past the size is written
}

TEST_F(RdramAccessTest, KernelAddressesAndUpperMirrorShareOffsets) {
    // 0xFFFFFFFF80000000-style sign-extended and 0xA0000000-segment addresses land inside
    // the reservation by the same arithmetic.
    sw(rdram_, static_cast<int64_t>(0xFFFFFFFF80001000ull), 0x11223344u);
    EXPECT_EQ(host_word(0x80001000u), 0x11223344u);
    EXPECT_EQ(rdram_offset(static_cast<int32_t>(0x9FFFFFFCu), 0), 0x1FFFFFFCu);
}

// The process's private writable memory (VmData) in bytes, or 0 when it cannot be read.
std::size_t data_size() {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word == "VmData:") {
            std::size_t kib = 0;
            status >> kib;
            return kib * 1024;
        }
    }
    return 0;
}

// The reservation in a process of its own (none made yet). No room for 4 GiB: nothing is
// reserved and nothing else of the low 4 GiB is touched (a page placed there stays). Room
// for the reservation but not for its 512 MiB of writable memory: the reservation is given
// back. With room again, the next call reserves, and the 512 MiB are writable.
void reservation_failures() {
    int wrong = 0;
    uint8_t* page = nullptr;
    for (uintptr_t at : {0x60000000ul, 0x70000000ul, 0x50000000ul, 0x40000000ul}) {
        void* p = ::mmap(reinterpret_cast<void*>(at), 4096, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        if (p == reinterpret_cast<void*>(at)) {
            page = static_cast<uint8_t*>(p);
            break;
        }
        if (p != MAP_FAILED) ::munmap(p, 4096);
    }
    if (page == nullptr) std::_Exit(100);
    page[7] = 0x5C;
    {
        testkit::AddressSpaceLimit limit(std::size_t{1} << 30);
        if (dedara::rdram_reserve() != nullptr) wrong |= 1;
    }
    if (::msync(page, 4096, MS_ASYNC) != 0 || page[7] != 0x5C) std::_Exit(wrong | 2);

    rlimit saved{};
    ::getrlimit(RLIMIT_DATA, &saved);
    rlimit data = saved;
    data.rlim_cur = data_size() + (std::size_t{256} << 20);
    const std::size_t before = testkit::mapped_address_space();
    if (::setrlimit(RLIMIT_DATA, &data) != 0) std::_Exit(101);
    // The limit must hold for 512 MiB of writable memory made from inaccessible memory.
    void* probe = ::mmap(nullptr, std::size_t{512} << 20, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (probe == MAP_FAILED) std::_Exit(102);
    const bool limit_holds = ::mprotect(probe, std::size_t{512} << 20, PROT_READ | PROT_WRITE) != 0;
    ::munmap(probe, std::size_t{512} << 20);
    if (!limit_holds) std::_Exit(103);
    if (dedara::rdram_reserve() != nullptr) wrong |= 4;
    ::setrlimit(RLIMIT_DATA, &saved);
    if (testkit::mapped_address_space() >= before + (std::size_t{1} << 30)) wrong |= 8;

    uint8_t* rdram = dedara::rdram_reserve();
    if (rdram == nullptr || dedara::rdram_base() != rdram) std::_Exit(wrong | 16);
    rdram[0] = 1;
    rdram[0x1FFFFFFF] = 2;
    if (dedara::rdram_reserve() != rdram) wrong |= 32;
    std::_Exit(wrong);
}

TEST(RdramReserveTest, AFailedReservationTouchesNothingAndGivesItsAddressSpaceBack) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(reservation_failures(), testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
