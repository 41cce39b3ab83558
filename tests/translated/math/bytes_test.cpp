// Byte copy, text length and byte search.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "math_test_util.h"
#include "testkit/testkit.h"
#include "translated/math/bytes.h"

namespace {

using namespace mathtest;

constexpr uint32_t kBuf = 0x80100001;  // odd: byte lanes matter

class BytesTest : public testkit::RdramTest {
protected:
    void put(uint32_t at, const std::string& s) {
        dedara::rdram_write_bytes(rdram_, A(at), s.data(), static_cast<uint32_t>(s.size()));
    }
    std::string get(uint32_t at, uint32_t n) {
        std::string s(n, '\0');
        dedara::rdram_read_bytes(rdram_, A(at), s.data(), n);
        return s;
    }
    int64_t run(dedara::Func* fn, uint32_t a0, uint32_t a1 = 0, uint32_t a2 = 0) {
        testkit::ContextBuilder ctx(rdram_);
        ctx.arg(0, a0).arg(1, a1).arg(2, a2).reg(2, 0x5A5A5A5A);  // v0 must be written, 0 included
        fn(rdram_, ctx);
        return ctx->v0;
    }
};

TEST_F(BytesTest, CopyGoesForwardAndReturnsTheDestination) {
    put(kBuf, "abcdefgh");
    EXPECT_EQ(run(byte_copy, kBuf + 0x100, kBuf, 8), static_cast<int32_t>(kBuf + 0x100));
    EXPECT_EQ(get(kBuf + 0x100, 9), std::string("abcdefgh\0", 9));
    // Nothing at all for a count of 0.
    put(kBuf + 0x200, "zz");
    EXPECT_EQ(run(byte_copy, kBuf + 0x200, kBuf, 0), static_cast<int32_t>(kBuf + 0x200));
    EXPECT_EQ(get(kBuf + 0x200, 2), "zz");
    // A destination inside the source above it repeats the leading bytes.
    run(byte_copy, kBuf + 2, kBuf, 6);
    EXPECT_EQ(get(kBuf, 8), "abababab");
}

TEST_F(BytesTest, TextLength) {
    put(kBuf, std::string("hello\0world", 11));
    EXPECT_EQ(run(text_length, kBuf), 5);
    EXPECT_EQ(run(text_length, kBuf + 5), 0);
}

TEST_F(BytesTest, FindByte) {
    put(kBuf, std::string("BRAWL\0A", 7));
    EXPECT_EQ(run(text_find_byte, kBuf, 'A'), static_cast<int32_t>(kBuf + 2));
    EXPECT_EQ(run(text_find_byte, kBuf, 0x141), static_cast<int32_t>(kBuf + 2));  // low 8 bits only
    EXPECT_EQ(run(text_find_byte, kBuf, 0), static_cast<int32_t>(kBuf + 5));      // the terminator
    EXPECT_EQ(run(text_find_byte, kBuf, 'Z'), 0);
    EXPECT_EQ(run(text_find_byte, kBuf + 5, 'A'), 0);  // the A after the terminator is not seen
}

TEST_F(BytesTest, TextWithoutTerminatorStopsWithAMessage) {
    std::memset(testkit::rdram(), 'x', dedara::kConsoleRamSize);
    EXPECT_DEATH(run(text_length, 0x80000000), "no terminating zero byte");
    EXPECT_DEATH(run(text_find_byte, 0x80000000, 'A'), "text_find_byte: no terminating zero byte within 8 MiB");
    // A zero in the last byte of console RAM still ends the text.
    testkit::rdram()[dedara::rdram_offset(0x80000000 + dedara::kConsoleRamSize - 1, 3)] = 0;
    EXPECT_EQ(run(text_find_byte, 0x80000000, 'A'), 0);
    EXPECT_EQ(run(text_find_byte, 0x80000000, 0), static_cast<int32_t>(0x80000000 + dedara::kConsoleRamSize - 1));
}

}  // namespace
