// The start-up screen matrices and the shaded wedge of a beam object.
#include <bit>
#include <cmath>

#include "effects_fixture.h"

namespace drawing_test {
namespace {

// Runs two routines on emulated memory: one builds an orthographic and an identity matrix, the
// other writes four vertices and twelve display-list commands for a beam. The wedge tests share
// the positions planted by SetUp and vary the byte at +0xD4, which moves the two ends of the beam.
// Parity and slot count together select the vertex buffer, so a test that draws more than once
// must reset them or allow for them.
constexpr uint32_t kObject = 0x801D34C0u + 5 * 256;
constexpr uint32_t kOwner = 0x801D34C0u;        // slot 0
constexpr uint32_t kOther = 0x801D34C0u + 256;  // slot 1
constexpr uint32_t kVertices = 0x80047D80u;
constexpr int32_t kPx = 65536;

class WedgeTest : public EffectsTest {
protected:
    // Owner at (100, 50) px with depth 65536; offsets (10, 20) put the start A at (110, 30)
    // px. The object sits at (210, 130) px; the other fighter's depth 4096 gives w = 10.
    void SetUp() override {
        EffectsTest::SetUp();
        w8(kObject + 0x54, 0);
        w32(kOwner + 0x68, 100 * kPx);
        w32(kOwner + 0x6C, 50 * kPx);
        w32(kOwner + 0x70, 65536);
        w16(kObject + 0xD8, 10);
        w16(kObject + 0xDA, 20);
        w32(kObject + 0x68, 210 * kPx);
        w32(kObject + 0x6C, 130 * kPx);
        w32(kOther + 0x70, 4096);
    }
    void draw() {
        testkit::ContextBuilder ctx = context();
        ctx.arg(0, dr::kDisplayListPointer).arg(1, kObject);
        shaded_wedge_draw(rdram_, ctx);
    }
    struct V {
        int32_t x, y;
        bool operator==(const V&) const = default;
    };
    std::array<V, 4> vertices(uint32_t buffer) const {
        std::array<V, 4> out{};
        // A vertex takes 16 bytes and starts with x and y as signed halfwords; the rest of it is
        // not read here.
        for (uint32_t k = 0; k < 4; ++k) out[k] = {r16s(buffer + 16 * k), r16s(buffer + 16 * k + 2)};
        return out;
    }
};

// The two calls' arguments whole, with a first callee that leaves the argument
// registers changed, as a callee may.
TEST_F(WedgeTest, OrthoAndRotateCallsTakeTheirOwnArguments) {
    std::vector<std::vector<uint32_t>> frames;
    // Under the MIPS o32 convention arguments five to eight lie at sp + 0x10 to sp + 0x1C, so they
    // have to be copied while the callee runs.
    const auto stack_words = [&](uint8_t* rdram, DedaraContext* ctx) {
        std::vector<uint32_t> w;
        for (int64_t off = 0x10; off <= 0x1C; off += 4) w.push_back(dedara::lwu(rdram, ctx->sp + off));
        frames.push_back(w);
    };
    fakes.add(0x80037544u, [&](uint8_t* rdram, DedaraContext* ctx) {
        stack_words(rdram, ctx);
        // If the caller reused these registers for the second call, the zeros expected of the
        // rotate call would come out as 0x5A5A.
        ctx->a0 = ctx->a1 = ctx->a2 = ctx->a3 = 0x5A5A;
    });
    fakes.add(0x800339B4u, stack_words);
    testkit::ContextBuilder ctx = context();
    ortho_matrix_init(rdram_, ctx);
    // A float passed in an integer register shows up as its bit pattern, sign-extended to 64 bits:
    // 320.0f becomes 0x43A00000.
    const auto bits = [](float f) { return static_cast<int64_t>(static_cast<int32_t>(std::bit_cast<uint32_t>(f))); };
    const auto ortho = fakes.calls_to(0x80037544u), rotate = fakes.calls_to(0x800339B4u);
    ASSERT_EQ(ortho.size(), 1u);
    ASSERT_EQ(rotate.size(), 1u);
    EXPECT_EQ(ortho[0].a0, static_cast<int32_t>(dr::kOrthoMatrix));
    EXPECT_EQ(ortho[0].a1, bits(0.0f));
    EXPECT_EQ(ortho[0].a2, bits(320.0f));
    EXPECT_EQ(ortho[0].a3, bits(240.0f));
    EXPECT_EQ(rotate[0].a0, static_cast<int32_t>(dr::kIdentityMatrix));
    EXPECT_EQ(rotate[0].a1, 0);
    EXPECT_EQ(rotate[0].a2, 0);
    EXPECT_EQ(rotate[0].a3, 0);
    ASSERT_EQ(frames.size(), 2u);
    // These are 0, 1, 10 and 1 as floats. Near 1 and far 10 give the -2/9 and -11/9 of the
    // finished matrix.
    EXPECT_EQ(frames[0], (std::vector<uint32_t>{0u, 0x3F800000u, 0x41200000u, 0x3F800000u}));
    EXPECT_EQ(frames[1][0], 0x3F800000u);
    EXPECT_EQ(ctx->sp, static_cast<int32_t>(kTestStack));
}

TEST_F(WedgeTest, OrthoAndIdentityMatricesFromTheMathRoutines) {
    testkit::ContextBuilder ctx = context();
    ortho_matrix_init(rdram_, ctx);
    EXPECT_EQ(ctx->sp, static_cast<int32_t>(kTestStack));
    // Diagonal 2/320, -2/240, -2/9, 1; translation row -1, 1, -11/9, 1.
    const double want[4][4] = {{2.0 / 320, 0, 0, 0}, {0, -2.0 / 240, 0, 0}, {0, 0, -2.0 / 9, 0}, {-1, 1, -11.0 / 9, 1}};
    for (uint32_t i = 0; i < 4; ++i) {
        for (uint32_t j = 0; j < 4; ++j) {
            EXPECT_NEAR(fixed(dr::kOrthoMatrix, i, j), want[i][j], 2.0 / 65536) << i << "," << j;
            EXPECT_EQ(fixed(dr::kIdentityMatrix, i, j), i == j ? 1.0 : 0.0) << i << "," << j;
        }
    }
    // A pixel lands at clip (x/160 - 1, 1 - y/120).
    const double x = 40, y = 180;
    // For x = 40 the result is -0.75, for y = 180 it is -0.5. The rounding error of the stored
    // factor is multiplied by the pixel value, so the tolerance is wider than for single elements.
    EXPECT_NEAR(x * fixed(dr::kOrthoMatrix, 0, 0) + fixed(dr::kOrthoMatrix, 3, 0), x / 160 - 1, 1e-3);
    EXPECT_NEAR(y * fixed(dr::kOrthoMatrix, 1, 1) + fixed(dr::kOrthoMatrix, 3, 1), 1 - y / 120, 1e-3);
}

TEST_F(WedgeTest, PhasesGrowHoldAndDrawBack) {
    // Independent model: A = (110, 30), B = (210, 130) px, half-width 10.
    struct Row {
        uint32_t t;
        V a;
        V b;
    };
    const auto grown = [](uint32_t t) { return static_cast<int32_t>(100.0 * t / 21.0); };
    // Valid from t = 80 up only: the subtraction is unsigned and would wrap below that. From 124
    // on the clamp holds the start at the full 100 px.
    const auto back = [](uint32_t t) { return static_cast<int32_t>(100.0 * (std::min(t, 124u) - 80) / 44.0); };
    const Row rows[] = {
        {0, {110, 30}, {110, 30}},
        {20, {110, 30}, {110 + grown(20), 30 + grown(20)}},
        {21, {110, 30}, {210, 130}},
        {80, {110, 30}, {210, 130}},
        {81, {110 + back(81), 30 + back(81)}, {210, 130}},
        {124, {210, 130}, {210, 130}},
        {255, {210, 130}, {210, 130}},
    };
    for (const Row& r : rows) {
        // Without this reset the count would reach its limit of three and the later rows would
        // draw nothing.
        w8(dr::kQuadSlotCount, 0);
        set_parity(0);
        w8(kObject + 0xD4, r.t);
        draw();
        // Order in the buffer: start, left corner, end, right corner. At t = 0 start and end
        // coincide, but the corners still lie 10 px to either side.
        const std::array<V, 4> want = {r.a, V{r.b.x - 10, r.b.y}, r.b, V{r.b.x + 10, r.b.y}};
        EXPECT_EQ(vertices(kVertices), want) << "t = " << r.t;
    }
    EXPECT_EQ(grown(20), 95);  // 20/21 of the length
    EXPECT_EQ(back(81), 2);    // 1/44 of the way
}

TEST_F(WedgeTest, TwelveCommandsAroundTheWedge) {
    // The game data of the buffer: z, flag, texture coordinates and colours of each vertex.
    for (uint32_t k = 0; k < 4; ++k) {
        // Fills the three words behind x and y with a different value for each vertex and word, so
        // a stray or swapped write shows.
        for (uint32_t b = 4; b < 16; b += 4) w32(kVertices + 16 * k + b, 0x11223344u * (k + 1) + b);
    }
    w8(kObject + 0xD4, 40);
    draw();
    for (uint32_t k = 0; k < 4; ++k) {
        for (uint32_t b = 4; b < 16; b += 4) EXPECT_EQ(r32(kVertices + 16 * k + b), 0x11223344u * (k + 1) + b) << k;
    }
    // The vertex load covers 0x40 bytes, four vertices of 16. The two 0xBF commands hold vertex
    // numbers times ten: 0, 1, 2 and 0, 3, 2, two triangles sharing the edge from start to end.
    const std::vector<Cmd> want = {
        {0x01030040u, 0x80061C10u}, {0x01060040u, 0x80061BD0u}, {0x04300040u, kVertices},
        {0xBB000000u, 0},           {0xE7000000u, 0},           {0xB900031Du, 0x00504240u},
        {0xFCFFFFFFu, 0xFFFE793Cu}, {0xB6000000u, 0x00003000u}, {0xBF000000u, 0x00000A14u},
        {0xBF000000u, 0x00001E14u}, {0xBD000000u, 0},           {0x01030040u, 0x0004AB30u},
    };
    EXPECT_EQ(commands(), want);
    EXPECT_EQ(r8(dr::kQuadSlotCount), 1u);
}

TEST_F(WedgeTest, NegativePixelsTruncateTowardZero) {
    w16(kObject + 0xD8, 0);
    w16(kObject + 0xDA, 0);
    // An arithmetic shift would round down to -2 and -3; the expected -1 and -2 need a division
    // that truncates.
    w32(kOwner + 0x68, static_cast<uint32_t>(-3 * kPx / 2));  // -1.5 px
    w32(kOwner + 0x6C, static_cast<uint32_t>(-5 * kPx / 2));  // -2.5 px
    w8(kObject + 0xD4, 50);
    draw();
    EXPECT_EQ(vertices(kVertices)[0], (V{-1, -2}));
}

TEST_F(WedgeTest, ThirdBufferOfTheParityThenNoMore) {
    set_parity(1);
    w8(dr::kQuadSlotCount, 2);
    w8(kObject + 0xD4, 40);
    draw();
    // Each parity owns three buffers of 64 bytes: 192 skips those of parity 0, 128 the first two
    // of parity 1.
    const uint32_t third = kVertices + 192 + 128;
    EXPECT_EQ(commands()[2], (Cmd{0x04300040u, third}));
    EXPECT_EQ(vertices(third)[2], (V{210, 130}));
    EXPECT_EQ(r8(dr::kQuadSlotCount), 3u);
    // A fourth wedge in the frame writes nothing.
    const uint32_t end = pointer();
    // At t = 0 a drawn wedge would put its end at (110, 30), so finding (210, 130) afterwards
    // shows that the buffer was left alone.
    w8(kObject + 0xD4, 0);
    draw();
    EXPECT_EQ(pointer(), end);
    EXPECT_EQ(r8(dr::kQuadSlotCount), 3u);
    EXPECT_EQ(vertices(third)[2], (V{210, 130}));
}

}  // namespace
}  // namespace drawing_test
