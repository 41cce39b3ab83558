// The fixed-point matrix format, its conversions and the fixed-point wrappers.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "math_test_util.h"
#include "testkit/testkit.h"
#include "translated/math/fixed_matrix.h"
#include "translated/math/float_matrix.h"
#include "translated/math/lookat.h"

namespace {

using namespace mathtest;

// Checks the conversion between float matrices and the split fixed-point format, then the wrappers
// that build a float matrix and convert it. Conversion tests write a matrix at one address,
// convert it to another and read the halves back. Wrapper tests run the float builder plus the
// conversion as a reference and compare its bytes with those of a single wrapper call. The last
// test replaces the callees with fakes to see which addresses the wrapper hands them.
constexpr uint32_t kMf = 0x80100000;
constexpr uint32_t kM = 0x80100100;
constexpr uint32_t kSp = testkit::kDefaultStack;

class FixedMatrixTest : public testkit::RdramTest {
protected:
    // The base set-up comes first, then the constants are planted in RAM, because the rotation and
    // perspective builders read their degree factors from there.
    void SetUp() override {
        RdramTest::SetUp();
        plant_game_constants(rdram_);
    }
    void to_fixed(uint32_t mf = kMf, uint32_t m = kM) {
        testkit::ContextBuilder ctx(rdram_);
        ctx.arg(0, mf).arg(1, m);
        mtx_f_to_fixed(rdram_, ctx);
    }
    void to_float(uint32_t mf, uint32_t m = kM) {
        testkit::ContextBuilder ctx(rdram_);
        ctx.arg(0, mf).arg(1, m);
        mtx_fixed_to_f(rdram_, ctx);
    }
    // A fixed matrix is 64 bytes: sixteen integer halves, then sixteen fraction halves 32 bytes
    // further on. Together the two halves of an entry form one signed 32-bit count of 1/65536
    // units. Entry [2][1] has its integer at offset 18 and its fraction at 50.
    uint16_t int_half(int i, int j, uint32_t m = kM) { return dedara::lhu(rdram_, A(m + 8 * i + 2 * j)); }
    uint16_t frac_half(int i, int j, uint32_t m = kM) { return dedara::lhu(rdram_, A(m + 32 + 8 * i + 2 * j)); }
    std::vector<uint8_t> bytes(uint32_t at, uint32_t n) {
        std::vector<uint8_t> out(n);
        dedara::rdram_read_bytes(rdram_, A(at), out.data(), n);
        return out;
    }
};

TEST_F(FixedMatrixTest, IdentityConvertsToOnesAndZeroFractions) {
    write_mat(rdram_, kMf, identity());
    to_fixed();
    // Console memory is big-endian, so each 1 is the second byte of its half: offsets 1, 11, 21
    // and 31.
    const std::vector<uint8_t> want = {0, 1, 0, 0, 0, 0, 0, 0,  0, 0, 0, 1, 0, 0, 0, 0,
                                       0, 0, 0, 0, 0, 1, 0, 0,  0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(bytes(kM, 32), want);
    EXPECT_EQ(bytes(kM + 32, 32), std::vector<uint8_t>(32, 0));
}

TEST_F(FixedMatrixTest, EntriesSplitIntoIntegerAndFractionHalves) {
    struct Row {
        float v;
        uint16_t integer, fraction;
    };
    // The value is multiplied by 65536, cut to an integer and split into halves. So -1.5 becomes
    // -98304 = 0xFFFE8000: the integer half is the floor, -2, and the fraction counts up from it.
    // Whatever does not fit in 32 bits, NaN included, is expected as 0x80000000.
    const Row rows[] = {
        {1.0f, 0x0001, 0x0000},
        {-0.5f, 0xFFFF, 0x8000},
        {2.25f, 0x0002, 0x4000},
        {1.5f, 0x0001, 0x8000},
        {-1.5f, 0xFFFE, 0x8000},
        {0.5f / 65536.0f, 0, 0},           // below one unit
        {-0.75f / 65536.0f, 0, 0},         // cut toward zero
        {0.99999f, 0x0000, 65535},
        {-0.99999f, 0xFFFF, 0x0001},       // -65535 units
        {32767.5f, 0x7FFF, 0x8000},
        {32768.0f, 0x8000, 0x0000},        // out of range
        {40000.0f, 0x8000, 0x0000},
        {-32768.0f, 0x8000, 0x0000},
        {-40000.0f, 0x8000, 0x0000},
        {std::nanf(""), 0x8000, 0x0000},
        {INFINITY, 0x8000, 0x0000},
    };
    // Sixteen entries at a time, each at a different position of the matrix.
    for (std::size_t base = 0; base < std::size(rows); base += 16) {
        for (std::size_t n = 0; n < 16; ++n) {
            // Positions beyond the end of the table are filled with zero, so rows can be added
            // without reading past it.
            const float v = base + n < std::size(rows) ? rows[base + n].v : 0.0f;
            dedara::swc1(rdram_, A(kMf + 4 * static_cast<uint32_t>(n)), v);
        }
        to_fixed();
        for (std::size_t n = 0; n < 16 && base + n < std::size(rows); ++n) {
            const Row& r = rows[base + n];
            const int i = static_cast<int>(n / 4), j = static_cast<int>(n % 4);
            EXPECT_EQ(int_half(i, j), r.integer) << r.v;
            EXPECT_EQ(frac_half(i, j), r.fraction) << r.v;
        }
    }
}

TEST_F(FixedMatrixTest, RoundTripKeepsMultiplesOfOneUnit) {
    Mat m{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m[i][j] = static_cast<float>((i * 4 + j) * 7919 - 60000) / 65536.0f * 123.0f / 128.0f;
    // Make every entry an exact multiple of 1/65536 below 128 in magnitude.
    for (auto& row : m)
        for (auto& e : row) e = std::trunc(e * 65536.0f) / 65536.0f;
    // The extremes need 7 integer bits and 16 fraction bits, 23 in all, which fits the 24-bit
    // precision of a single. That is why the round trip can be compared bit for bit.
    m[0][0] = -127.99998474121094f;  // -(128 - 1/65536)
    m[3][3] = 127.99998474121094f;
    write_mat(rdram_, kMf, m);
    to_fixed();
    constexpr uint32_t kBack = 0x80100200;
    to_float(kBack);
    const Mat back = read_mat(rdram_, kBack);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(bits(back[i][j]), bits(m[i][j])) << i << j;
    // The pair values pass through the routine's frame: the last pair's are left there.
    EXPECT_EQ(dedara::lw(rdram_, A(kSp - 16 + 4)), static_cast<int32_t>(std::lround(m[3][2] * 65536.0)));
    EXPECT_EQ(dedara::lw(rdram_, A(kSp - 16)), static_cast<int32_t>(std::lround(m[3][3] * 65536.0)));
}

TEST_F(FixedMatrixTest, FixedToFloatRoundsLargeValuesToNearest) {
    // 0x7FFFFFFF units: the conversion to single rounds to 2^31, divided gives 32768.
    dedara::sw(rdram_, A(kM), 0x7FFF0000);
    dedara::sw(rdram_, A(kM + 32), 0xFFFF0000);
    to_float(kMf);
    EXPECT_EQ(read_mat(rdram_, kMf)[0][0], 32768.0f);
}

TEST_F(FixedMatrixTest, TranslateWrapper) {
    testkit::ContextBuilder ctx(rdram_);
    ctx.arg(0, kM).arg(1, bits(10.0f)).arg(2, bits(20.0f)).arg(3, bits(30.0f));
    mtx_translate(rdram_, ctx);
    EXPECT_EQ(static_cast<uint32_t>(ctx->sp), kSp);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            uint16_t want = i == j ? 1 : 0;
            // Row 3 holds the translation, as the matrices act on row vectors: 10, 20 and 30 in
            // columns 0 to 2.
            if (i == 3 && j < 3) want = static_cast<uint16_t>(10 * (j + 1));
            EXPECT_EQ(int_half(i, j), want) << i << j;
            EXPECT_EQ(frac_half(i, j), 0) << i << j;
        }
}

// Each wrapper gives what its float builder gives, converted; its stack arguments are
// passed on from the caller's words.
struct WrapperCase {
    const char* name;
    dedara::Func* wrapper;
    dedara::Func* builder;
    std::vector<uint32_t> args;  // after the destination
};

class WrapperTest : public FixedMatrixTest, public ::testing::WithParamInterface<WrapperCase> {};

// The wrapper and its reference write their side records to separate places, so one run cannot
// hide a record the other failed to write.
constexpr uint32_t kLookat = 0x80100300, kLookatRef = 0x80100340, kHilite = 0x80100380, kHiliteRef = 0x80100390;
constexpr uint32_t kNorm = 0x801003A0, kNormRef = 0x801003A4;

// Takes the destination as the first argument and the rest as raw 32-bit words, floats by their
// bit pattern. It also checks that the routine gives the stack pointer back.
void call_with(uint8_t* rdram, dedara::Func* fn, uint32_t first, const std::vector<uint32_t>& rest) {
    testkit::ContextBuilder ctx(rdram);
    ctx.arg(0, first);
    for (unsigned n = 0; n < rest.size(); ++n) ctx.arg(n + 1, rest[n]);
    fn(rdram, ctx);
    EXPECT_EQ(static_cast<uint32_t>(ctx->sp), kSp);
}

TEST_P(WrapperTest, MatchesItsFloatBuilder) {
    const WrapperCase& c = GetParam();
    // The reference: float builder, then conversion (records to their own places).
    std::vector<uint32_t> ref_args = c.args;
    // Redirects record addresses by comparing raw words. Float arguments pass through unchanged:
    // 0x80100300 read as a float would be a tiny negative denormal, and no case uses one.
    for (auto& a : ref_args) {
        if (a == kLookat) a = kLookatRef;
        if (a == kHilite) a = kHiliteRef;
        if (a == kNorm) a = kNormRef;
    }
    call_with(rdram_, c.builder, kMf, ref_args);
    // The reference result goes 0x700 above kM, clear of the records, so both fixed matrices exist
    // when they are compared.
    to_fixed(kMf, kM + 0x700);
    call_with(rdram_, c.wrapper, kM, c.args);
    EXPECT_EQ(bytes(kM, 64), bytes(kM + 0x700, 64));
    EXPECT_EQ(bytes(kLookat, 32), bytes(kLookatRef, 32));
    EXPECT_EQ(bytes(kHilite, 16), bytes(kHiliteRef, 16));
    EXPECT_EQ(bytes(kNorm, 2), bytes(kNormRef, 2));
}

uint32_t f(float v) { return bits(v); }

// Argument lists leave out the destination, which call_with adds. The name becomes part of the
// test name, so it must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    All, WrapperTest,
    ::testing::Values(
        WrapperCase{"ident", mtx_ident, mtx_ident_f, {}},
        WrapperCase{"translate", mtx_translate, mtx_translate_f, {f(1.5f), f(-2.25f), f(100.0f)}},
        WrapperCase{"scale", mtx_scale, mtx_scale_f, {f(0.5f), f(3.0f), f(-1.0f)}},
        WrapperCase{"rotate", mtx_rotate, mtx_rotate_f, {f(30.0f), f(1.0f), f(2.0f), f(3.0f)}},
        WrapperCase{"rotate_rpy", mtx_rotate_rpy, mtx_rotate_rpy_f, {f(10.0f), f(20.0f), f(30.0f)}},
        WrapperCase{"perspective", mtx_perspective, mtx_perspective_f,
                    {kNorm, f(45.0f), f(1.333f), f(10.0f), f(5000.0f), f(1.0f)}},
        WrapperCase{"ortho", mtx_ortho, mtx_ortho_f,
                    {f(-160.0f), f(160.0f), f(-120.0f), f(120.0f), f(1.0f), f(100.0f), f(1.0f)}},
        WrapperCase{"lookat", mtx_lookat, mtx_lookat_f,
                    {kLookat, f(10.0f), f(20.0f), f(300.0f), f(0.0f), f(5.0f), f(0.0f), f(0.0f), f(1.0f), f(0.0f)}},
        WrapperCase{"lookat_hilite", mtx_lookat_hilite, mtx_lookat_hilite_f,
                    {kLookat, kHilite, f(10.0f), f(20.0f), f(300.0f), f(0.0f), f(5.0f), f(0.0f), f(0.0f), f(1.0f),
                     f(0.0f), f(1.0f), f(1.0f), f(1.0f), f(-1.0f), f(0.5f), f(0.25f), 32, 64}}),
    [](const ::testing::TestParamInfo<WrapperCase>& info) { return std::string(info.param.name); });

TEST_F(FixedMatrixTest, WrappersBuildInTheirScratchAndConvertIt) {
    testkit::Fakes fakes;
    fakes.add(0x80033ED0);  // mtx_scale_f
    fakes.add(0x80037080);  // mtx_f_to_fixed
    testkit::ContextBuilder ctx(rdram_);
    // With the callees faked, the arguments are never used as floats, so plain 1, 2 and 3 are
    // enough to show that they are passed on untouched.
    ctx.arg(0, kM).arg(1, 1).arg(2, 2).arg(3, 3);
    mtx_scale(rdram_, ctx);
    const auto calls = fakes.calls();
    ASSERT_EQ(calls.size(), 2u);
    // The frame is 88 bytes and the scratch matrix starts 24 bytes into it; 24 + 64 = 88, so it
    // ends right at the caller's stack pointer. Both calls must get this same address.
    EXPECT_EQ(calls[0].a0, static_cast<int32_t>(kSp - 88 + 24));
    EXPECT_EQ(calls[0].a1, 1);
    EXPECT_EQ(calls[0].a3, 3);
    EXPECT_EQ(calls[1].a0, static_cast<int32_t>(kSp - 88 + 24));
    EXPECT_EQ(calls[1].a1, static_cast<int32_t>(kM));
    EXPECT_EQ(calls[1].sp, static_cast<int32_t>(kSp - 88));
}

}  // namespace
