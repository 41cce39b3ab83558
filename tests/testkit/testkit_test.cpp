// The shared test kit itself: cartridges, fakes, register records and the decoder.
#include <gtest/gtest.h>
#include <zlib.h>

#include "testkit/ram_model.h"
#include "testkit/testkit.h"

namespace {

using namespace testkit;

// Checks the test kit by feeding its pieces small known inputs and comparing exact bytes,
// registers and text. The cartridge tests read back images from the builder, and the context test
// reads arguments out of registers and stack. The tests on emulated memory write words through the
// dedara store helpers, then let the fakes, the display list decoder or the memory model work on
// them. V64 swaps the bytes of each pair and N64 reverses each group of four, so the word 11223344
// starts with 44 in the N64 image.
TEST(Cartridge, ByteOrdersAndHeader) {
    CartridgeBuilder cart(0x2000);
    cart.u32(0x1000, 0x11223344u);
    const auto z64 = cart.image(RomByteOrder::Z64);
    const auto v64 = cart.image(RomByteOrder::V64);
    const auto n64 = cart.image(RomByteOrder::N64);
    EXPECT_EQ((std::vector<uint8_t>(z64.begin(), z64.begin() + 4)), (std::vector<uint8_t>{0x80, 0x37, 0x12, 0x40}));
    EXPECT_EQ((std::vector<uint8_t>(v64.begin(), v64.begin() + 4)), (std::vector<uint8_t>{0x37, 0x80, 0x40, 0x12}));
    EXPECT_EQ((std::vector<uint8_t>(n64.begin(), n64.begin() + 4)), (std::vector<uint8_t>{0x40, 0x12, 0x37, 0x80}));
    EXPECT_EQ(n64[0x1000], 0x44);
    EXPECT_EQ(std::string(z64.begin() + 0x20, z64.begin() + 0x29), "BRAWLMARK");
    EXPECT_EQ(z64[0x3F], 2);
}

TEST(Cartridge, CompressedStreamsRoundTrip) {
    std::vector<uint8_t> data(5000);
    // The second term shifts the pattern every 13 bytes, so the data does not simply repeat every
    // 256 bytes; the cast keeps the low 8 bits.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + i / 13);
    CartridgeBuilder cart(0x4000);
    const std::size_t n = cart.zlib(0x100, data);
    std::vector<uint8_t> out(data.size());
    // uncompress reads this as the room in the output buffer and overwrites it with the length
    // produced, so it must be set before the call.
    uLongf out_len = static_cast<uLongf>(out.size());
    ASSERT_EQ(uncompress(out.data(), &out_len, cart.z64().data() + 0x100, n), Z_OK);
    EXPECT_EQ(out, data);
    // The raw stream is only checked for having content: it lacks the zlib wrapper that uncompress
    // expects.
    EXPECT_FALSE(deflate_raw_compress(data, 0).empty());
}

TEST(ContextBuilderTest, ArgumentsFollowTheCallingConvention) {
    uint8_t* rd = rdram();
    ContextBuilder b(rd, 0x80300000u);
    b.arg(0, 0x80123456u).arg64(2, 0x0000000180000000ull).arg(4, 0xAABBCCDDu).arg64(6, 0x1122334455667788ull);
    // A 32-bit argument is sign-extended into the 64-bit register, so an address with the top bit
    // set gets ones in its upper half.
    EXPECT_EQ(static_cast<uint64_t>(b->a0), 0xFFFFFFFF80123456ull);
    // A 64-bit argument is split over a register pair, high word first: 0x180000000 gives 1 in a2
    // and 0x80000000, sign-extended, in a3.
    EXPECT_EQ(b->a2, 1);
    EXPECT_EQ(static_cast<uint64_t>(b->a3), 0xFFFFFFFF80000000ull);
    // From the fifth word on, arguments live on the stack at sp plus 4 times their index: index 4
    // at 0x10, index 6 at 0x18.
    EXPECT_EQ(dedara::lwu(rd, b->sp + 0x10), 0xAABBCCDDu);
    EXPECT_EQ(static_cast<uint64_t>(dedara::ld(rd, b->sp + 0x18)), 0x1122334455667788ull);
}

// Stands in for translated code with one direct call and one through t9; the prologue lists the
// same two call sites that the calls below name.
void caller(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80010000, 0x80010008, 0x80010010);
    DEDARA_CALL_VRAM(0x80010008, 0x80020000);
    DEDARA_CALL_INDIRECT(0x80010010, ctx->t9);
}

class FakesTest : public RdramTest {};

TEST_F(FakesTest, DirectAndIndirectCallsReachFakesAndAreRecorded) {
    Fakes fakes;
    int seen = 0;
    fakes.add(0x80020000u, [&](uint8_t*, DedaraContext* ctx) { seen += static_cast<int>(ctx->a0); });
    fakes.add(0x80030000u);
    ContextBuilder b(rdram_);
    // Register 25 is t9, the one that caller jumps through.
    b.arg(0, 5).reg(25, static_cast<int32_t>(0x80030000u));
    caller(rdram_, b);
    ASSERT_EQ(fakes.calls().size(), 2u);
    EXPECT_EQ(fakes.calls()[0].vram, 0x80020000u);
    EXPECT_EQ(fakes.calls()[0].depth, 1u);
    EXPECT_EQ(fakes.calls()[1].vram, 0x80030000u);
    EXPECT_EQ(seen, 5);
    EXPECT_EQ(dedara::get_function(0x80030000u) != nullptr, true);
}

TEST_F(FakesTest, DisplayListDecoderFollowsCalls) {
    const uint32_t words[] = {0xE7000000, 0, 0x06000000, 0x80100800, 0xE9000000, 0, 0xB8000000, 0};
    const uint32_t sub[] = {0xFA000000, 0xFF0000FF, 0xB8000000, 0};
    for (uint32_t i = 0; i < 8; ++i) dedara::sw(rdram_, static_cast<int32_t>(0x80100000u + 4 * i), words[i]);
    for (uint32_t i = 0; i < 4; ++i) dedara::sw(rdram_, static_cast<int32_t>(0x80100800u + 4 * i), sub[i]);
    auto flat = decode_display_list(rdram_, 0x80100000u);
    // Without following, the call counts as one command and the end command is included, which
    // makes four.
    ASSERT_EQ(flat.size(), 4u);
    EXPECT_EQ(flat[1].name(), "G_DL");
    auto deep = decode_display_list(rdram_, 0x80100000u, DecodeOptions{100, true});
    // The two commands of the called list are put in right after the call, so the outer four
    // become six and the colour command stands at index 2.
    ASSERT_EQ(deep.size(), 6u);
    EXPECT_EQ(deep[2].name(), "G_SETPRIMCOLOR");
    EXPECT_EQ(deep[2].w1, 0xFF0000FFu);
    EXPECT_EQ(format_display_list({flat[0]}), "80100000: E7000000 00000000 G_RDPPIPESYNC\n");
}

class RamModelTest : public RdramTest {};

// The model starts as the stretch is, takes the writes a routine must make, and every byte
// that then differs (a write that did not happen, a wrong value, a byte changed that no
// write names) is one line.
TEST_F(RamModelTest, ListsMissedWrongAndUnexpectedBytes) {
    dedara::sw(rdram_, static_cast<int32_t>(0x80100000u), 0x11223344u);
    dedara::sw(rdram_, static_cast<int32_t>(0x80100004u), 0x55667788u);
    RamModel want = ram_model(rdram_, 0x80100000u, 8);
    EXPECT_EQ(ram_differences(rdram_, want), "");
    // Bytes 2 and 3 are now wanted as A0 B0 instead of 33 44.
    want.set16(0x80100002u, 0xA0B0u);
    want.set8(0x80100006u, 0x77u);  // the value it holds already
    // The half written as expected, byte 0x80100001 changed without a write named.
    dedara::sh(rdram_, static_cast<int32_t>(0x80100002u), 0xA0B0u);
    dedara::sb(rdram_, static_cast<int32_t>(0x80100001u), 0x99u);
    EXPECT_EQ(ram_differences(rdram_, want), "80100001: 99, want 22\n");
    // Puts byte 1 back so that only the two errors made next are listed.
    dedara::sb(rdram_, static_cast<int32_t>(0x80100001u), 0x22u);
    dedara::sb(rdram_, static_cast<int32_t>(0x80100003u), 0xB1u);
    dedara::sb(rdram_, static_cast<int32_t>(0x80100006u), 0x00u);
    EXPECT_EQ(ram_differences(rdram_, want), "80100003: B1, want B0\n80100006: 00, want 77\n");
    // Taken while memory still holds the wrong bytes; the two words named next cover all eight, so
    // none of them remains in the model.
    RamModel words = ram_model(rdram_, 0x80100000u, 8);
    words.set32(0x80100004u, 0x3F800000u);
    words.set32(0x80100000u, 0x3F800000u);  // 1.0f
    dedara::swc1(rdram_, static_cast<int32_t>(0x80100000u), 1.0f);
    dedara::sw(rdram_, static_cast<int32_t>(0x80100004u), 0x3F800000u);
    EXPECT_EQ(ram_differences(rdram_, words), "");
    // A scribbled stretch names its addresses: no two neighbouring bytes alike.
    scribble(rdram_, 0x80100000u, 8);
    const std::vector<uint8_t> bytes = ram_bytes(rdram_, 0x80100000u, 8);
    for (std::size_t i = 1; i < bytes.size(); ++i) EXPECT_NE(bytes[i], bytes[i - 1]) << i;
}

}  // namespace
