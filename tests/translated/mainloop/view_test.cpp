// View set-up, the screen clear list and the frame-buffer clear.
#include <gtest/gtest.h>

#include <bit>

#include "harness.h"
#include "translated/mainloop/view.h"

namespace mainloop_test {
namespace {

using namespace bmk::translated;

uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
// Reads zero-extended, so words with the top bit set compare equal to plain uint32_t constants.
uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }
// Sign-extends a 32-bit value the way a 64-bit register holds it: 0x80200008 becomes
// 0xFFFFFFFF80200008. Pointers passed in a0 or compared with v0 need this form.
int64_t sx(uint32_t v) { return static_cast<int32_t>(v); }

// The display-list buffer of the parity under test.
constexpr uint32_t kListBuffer = 0x80200000u;

// Colour channels as passed in, and the expected fill word, which holds the same 16-bit pixel
// twice.
struct ClearCase {
    uint32_t r, g, b;
    uint32_t fill;
};

class ScreenClearListTest : public testkit::RdramTest, public ::testing::WithParamInterface<ClearCase> {};

TEST_P(ScreenClearListTest, NineCommandsFillTheFrameBufferOfTheParity) {
    const ClearCase& cc = GetParam();
    wr32(rdram_, ml::kFrameBufferTable, ml::kFrameBuffer0);
    wr32(rdram_, ml::kFrameBufferTable + 4, ml::kFrameBuffer1);
    // Parity 1 selects the second entry of both tables, so the list must name kFrameBuffer1, and
    // its bounds come from the buffer stored at offset 4.
    wr8(rdram_, ml::kFrameParityByte, 1);
    wr32(rdram_, ml::kDisplayListBufferTable + 4, kListBuffer);
    // The list starts 8 bytes into the buffer, which shows that commands go to the pointer in a0
    // and not to the buffer's start.
    const uint32_t dl = kListBuffer + 8;
    DedaraContext ctx = fresh_context();
    ctx.a0 = sx(dl);
    ctx.a1 = cc.r;
    ctx.a2 = cc.g;
    ctx.a3 = cc.b;
    screen_clear_list(rdram_, &ctx);
    // Nine commands of 8 bytes each move the returned pointer by 72.
    EXPECT_EQ(ctx.v0, sx(dl + 72));
    // Each row is the first and second word of one command. Only the second words of the fifth and
    // sixth rows vary with the set-up: the frame buffer chosen by parity and the fill colour.
    const uint32_t expected[9][2] = {
        {0xE7000000u, 0}, {0xBA001402u, 0x00300000u}, {0xFCFFFFFFu, 0xFFFE793Cu}, {0xB900031Du, 0x0F0A4000u},
        {0xFF10013Fu, ml::kFrameBuffer1}, {0xF7000000u, cc.fill}, {0xF64FC3BCu, 0}, {0xE7000000u, 0}, {0xBA001402u, 0},
    };
    for (uint32_t i = 0; i < 9; ++i) {
        EXPECT_EQ(rd32(rdram_, dl + 8 * i), expected[i][0]) << i;
        EXPECT_EQ(rd32(rdram_, dl + 8 * i + 4), expected[i][1]) << i;
    }
    // The word after the ninth command must still be zero, so no tenth command was written.
    EXPECT_EQ(rd32(rdram_, dl + 72), 0u);
}

// Near the end of the frame's buffer only the commands that fit are written; the pointer
// still moves past all nine, so the frame's overflow check drops the list.
class ScreenClearListBounds : public testkit::RdramTest {};

TEST_F(ScreenClearListBounds, CommandsPastTheBufferAreNotWritten) {
    // The parity byte is not written in this test; the buffer goes in the first table entry, the
    // one for parity 0.
    wr32(rdram_, ml::kDisplayListBufferTable, kListBuffer);
    const uint32_t end = kListBuffer + 29600u;  // a buffer holds 3,700 commands
    // Guard pattern behind the buffer. Nine commands starting at end - 32 would reach end + 40,
    // which lies inside these 64 bytes, so a stray write shows up.
    for (uint32_t a = end; a < end + 64; a += 4) wr32(rdram_, a, 0xA5A5A5A5u);
    const uint32_t dl = end - 32;  // room for four commands
    DedaraContext ctx = fresh_context();
    ctx.a0 = sx(dl);
    screen_clear_list(rdram_, &ctx);
    // The returned pointer is end + 40, past the buffer, although only 32 bytes were written.
    EXPECT_EQ(ctx.v0, sx(dl + 72));
    EXPECT_EQ(rd32(rdram_, dl), 0xE7000000u);
    EXPECT_EQ(rd32(rdram_, dl + 24), 0xB900031Du);  // the fourth command, the last that fits
    for (uint32_t a = end; a < end + 64; a += 4) EXPECT_EQ(rd32(rdram_, a), 0xA5A5A5A5u) << std::hex << a;
}

// Each channel keeps its top five bits and the lowest pixel bit is set. For 8, 8, 8 each channel
// becomes 1, so the pixel is 0x0800 + 0x0040 + 0x0002 + 1 = 0x0843, doubled to 0x08430843. A
// channel value of 7 drops to 0 and gives the same word as black.
INSTANTIATE_TEST_SUITE_P(Colours, ScreenClearListTest,
                         ::testing::Values(ClearCase{255, 255, 255, 0xFFFFFFFFu}, ClearCase{0, 0, 0, 0x00010001u},
                                           ClearCase{8, 8, 8, 0x08430843u}, ClearCase{7, 7, 7, 0x00010001u},
                                           ClearCase{255, 0, 0, 0xF801F801u}, ClearCase{0, 0, 255, 0x003F003Fu}));

class ViewSetupTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        // Records the seven arguments of the matrix call, four from registers and three from the
        // stack. Floats are kept as raw bits. The list is assigned, not appended to, so it holds
        // the latest call and stays empty if there was none.
        fakes.add(callee::kMtxPerspective, [this](uint8_t* rd, DedaraContext* ctx) {
            args = {static_cast<uint32_t>(ctx->a0), static_cast<uint32_t>(ctx->a1), static_cast<uint32_t>(ctx->a2),
                    static_cast<uint32_t>(ctx->a3), dedara::lwu(rd, ctx->sp + 16), dedara::lwu(rd, ctx->sp + 20),
                    dedara::lwu(rd, ctx->sp + 24)};
        });
    }
    testkit::Fakes fakes;
    std::vector<uint32_t> args;
};

TEST_F(ViewSetupTest, ResetsTheViewAndBuildsTheDefaultPerspective) {
    // Fills the view area with a non-zero pattern, so that a zero found later proves a write by
    // view_setup.
    for (uint32_t a = 0x8004A860u; a < 0x8004AE00u; a += 4) wr32(rdram_, a, 0xEEEEEEEEu);
    // Written after the fill so that the pattern cannot overwrite it. The value must come back as
    // the sixth matrix argument, which shows that it is read from memory.
    wr32(rdram_, ml::kViewFarPlane, std::bit_cast<uint32_t>(9000.0f));
    DedaraContext ctx = fresh_context();
    ctx.a0 = 0x100;  // only the low byte counts
    view_setup(rdram_, &ctx);
    EXPECT_EQ(static_cast<uint32_t>(ctx.sp), kTestStack);
    EXPECT_EQ(args, (std::vector<uint32_t>{0x8004AB30u, 0x8004ABECu, std::bit_cast<uint32_t>(33.0f), 0x3FAAAAABu,
                                           std::bit_cast<uint32_t>(2.0f), std::bit_cast<uint32_t>(9000.0f),
                                           std::bit_cast<uint32_t>(1.0f)}));
    // The argument 0x100 has a low byte of 0, so the stored byte and the pointer below must be
    // those for 0.
    EXPECT_EQ(rd8(rdram_, 0x8004A918u), 0u);
    EXPECT_EQ(rd32(rdram_, 0x8004ABC8u), 0x803A4200u);
    EXPECT_EQ(rd8(rdram_, 0x8004ABC3u), 255u);
    for (uint32_t a : {0x8004A919u, 0x8004A874u, 0x8004AB7Du, 0x8004AB7Eu, 0x8004AB7Fu, 0x8004AB80u, 0x8004AB82u,
                       0x8004AB83u, 0x8004AB84u, 0x8004ABC4u, 0x8004ABF8u, 0x8004ABF9u}) {
        EXPECT_EQ(rd8(rdram_, a), 0u) << std::hex << a;
    }
    for (uint32_t a : {0x8004AB70u, 0x8004ABD0u, 0x8004ABE0u, 0x8004ABF0u, 0x8004ABF4u, 0x8004ABFCu, 0x8004AC00u}) {
        EXPECT_EQ(rd32(rdram_, a), 0u) << std::hex << a;
    }
    EXPECT_EQ(dedara::lhu(rdram_, static_cast<int32_t>(0x8004AD78u)), 0u);
    EXPECT_EQ(rd8(rdram_, 0x8004AB81u), 0xEEu);  // between the two colour groups: not written

    // The first call may have changed the registers, so the context is renewed. Memory is not
    // refilled: the two values checked next must change from their results for 0.
    ctx = fresh_context();
    ctx.a0 = 1;
    view_setup(rdram_, &ctx);
    EXPECT_EQ(rd8(rdram_, 0x8004A918u), 1u);
    EXPECT_EQ(rd32(rdram_, 0x8004ABC8u), 0x801ABB20u);
}

TEST_F(ViewSetupTest, FramebufferClearZeroesExactlyOneBuffer) {
    const uint32_t buffer = ml::kFrameBuffer0;
    // Covers the buffer's 153600 bytes plus two guard words on each side. The checks read the
    // words on both sides of each boundary, so a clear that starts or ends one word off is caught.
    for (uint32_t a = buffer - 8; a < buffer + 153600u + 8; a += 4) wr32(rdram_, a, 0x12345678u);
    DedaraContext ctx = fresh_context();
    ctx.a0 = sx(buffer);
    framebuffer_clear(rdram_, &ctx);
    EXPECT_EQ(rd32(rdram_, buffer - 4), 0x12345678u);
    EXPECT_EQ(rd32(rdram_, buffer), 0u);
    EXPECT_EQ(rd32(rdram_, buffer + 153600u - 4), 0u);
    EXPECT_EQ(rd32(rdram_, buffer + 153600u), 0x12345678u);
}

}  // namespace
}  // namespace mainloop_test
