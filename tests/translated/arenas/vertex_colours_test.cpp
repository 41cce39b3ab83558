// Vertex colour helpers: channel swaps, brightening toward white and random darkening of
// saved colours, on listed vertices that need not be adjacent.
#include "arenas_fixture.h"
#include "testkit/ram_model.h"

namespace arenas_test {
namespace {

constexpr uint32_t kRandomShift = 0x80032590u;
constexpr uint32_t kList = 0x80230000u;
constexpr uint32_t kSaved = 0x80231000u;
// Two vertices apart from each other, listed in reverse order.
constexpr uint32_t kVertexA = 0x80232040u;
constexpr uint32_t kVertexB = 0x80232000u;

class VertexColoursTest : public ArenasTest {
protected:
    void SetUp() override {
        ArenasTest::SetUp();
        w32(kList, kVertexA);
        w32(kList + 4, kVertexB);
        for (uint32_t i = 0; i < 0x60; ++i) w8(kVertexB + i, 0xCC);
    }
    void TearDown() override {
        fakes.reset();
        ArenasTest::TearDown();
    }
    void colour(uint32_t v, std::vector<uint8_t> rgba) {
        for (uint32_t i = 0; i < 4; ++i) w8(v + 12 + i, rgba[i]);
    }
    std::vector<uint8_t> colour(uint32_t v) const { return bytes(v + 12, 4); }
    testkit::Fakes fakes;
};

TEST_F(VertexColoursTest, RemapSwapsTwoChannelsAndSwapsBack) {
    colour(kVertexA, {255, 0, 0, 9});
    colour(kVertexB, {1, 2, 3, 4});
    call(vertex_colours_remap, {kList, 2, 0, 1});
    EXPECT_EQ(colour(kVertexA), (std::vector<uint8_t>{0, 255, 0, 9}));
    EXPECT_EQ(colour(kVertexB), (std::vector<uint8_t>{2, 1, 3, 4}));
    call(vertex_colours_remap, {kList, 2, 0x100, 0x201});  // only the low 8 bits choose
    EXPECT_EQ(colour(kVertexA), (std::vector<uint8_t>{255, 0, 0, 9}));
    call(vertex_colours_remap, {kList, 2, 3, 3});
    call(vertex_colours_remap, {kList, 0, 0, 3});
    call(vertex_colours_remap, {kList, 0xFFFFFFFFu, 0, 3});
    EXPECT_EQ(colour(kVertexA), (std::vector<uint8_t>{255, 0, 0, 9}));
    EXPECT_EQ(colour(kVertexB), (std::vector<uint8_t>{1, 2, 3, 4}));
    // The bytes around the colour are never touched.
    EXPECT_EQ(r32(kVertexB + 8), 0xCCCCCCCCu);
    EXPECT_EQ(r32(kVertexB + 16), 0xCCCCCCCCu);
}

TEST_F(VertexColoursTest, BrightenMovesRedGreenBlueTowardWhite) {
    struct Case {
        uint32_t amount;
        std::vector<uint8_t> before, after;
    };
    const Case cases[] = {
        {69, {0, 255, 100, 7}, {69, 255, 100 + (155 * 69) / 255, 7}},
        {128, {0, 10, 254, 0}, {128, 10 + (245 * 128) / 255, 254, 0}},
        {255, {0, 31, 200, 1}, {255, 255, 255, 1}},
        {0, {5, 6, 7, 8}, {5, 6, 7, 8}},
        {0xFFFFFFFFu, {0, 254, 255, 3}, {255, 254, 255, 3}},  // -1: 0 - 1 keeps its low 8 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        colour(kVertexA, c.before);
        call(vertex_colours_brighten, {kList, 1, c.amount});
        EXPECT_EQ(colour(kVertexA), c.after);
    }
}

TEST_F(VertexColoursTest, RandomDarkensSavedColoursByMaskedDrawsNeverBelowZero) {
    std::vector<uint32_t> draws = {0x12345678u, 0xFFFFFFFFu, 0x00000005u, 0x80000040u, 0x0000003Fu, 0x11111111u};
    std::size_t next = 0;
    fakes.add(kRandomShift, [&](uint8_t*, DedaraContext* ctx) {
        ctx->v0 = static_cast<int32_t>(draws[next++ % draws.size()]);
    });
    // Saved colours: vertex 0 (A) and vertex 1 (B) with their alphas.
    for (uint32_t i = 0; i < 4; ++i) {
        w8(kSaved + 12 + i, std::vector<uint8_t>{100, 0, 63, 77}[i]);
        w8(kSaved + 16 + 12 + i, std::vector<uint8_t>{64, 10, 255, 88}[i]);
    }
    colour(kVertexA, {1, 1, 1, 9});
    colour(kVertexB, {1, 1, 1, 9});
    call(vertex_colours_random, {kList, 2, 63, kSaved});
    EXPECT_EQ(fakes.count(kRandomShift), 6u);
    // Masked draws: 0x38, 0x3F, 0x05 for A; 0x00, 0x3F, 0x11 for B.
    EXPECT_EQ(colour(kVertexA), (std::vector<uint8_t>{100 - 0x38, 0, 63 - 5, 9}));
    EXPECT_EQ(colour(kVertexB), (std::vector<uint8_t>{64, 0, 255 - 0x11, 9}));
    EXPECT_EQ(r8(kSaved + 12), 100u);  // the saved colours stay

    fakes.clear_calls();
    call(vertex_colours_random, {kList, 0, 63, kSaved});
    call(vertex_colours_random, {kList, 0xFFFFFFFEu, 63, kSaved});
    EXPECT_EQ(fakes.count(kRandomShift), 0u);
}

TEST_F(VertexColoursTest, RandomKeepsItsRegistersInItsOwnAlignedFrame) {
    std::vector<uint32_t> sps;
    fakes.add(kRandomShift, [&](uint8_t*, DedaraContext* ctx) {
        sps.push_back(static_cast<uint32_t>(ctx->sp));
        ctx->v0 = 0;
    });
    const testkit::RamModel caller = testkit::caller_frame(rdram_, kStack, 0, 32);
    call(vertex_colours_random, {kList, 1, 63, kSaved});
    EXPECT_EQ(testkit::ram_differences(rdram_, caller), "");
    ASSERT_EQ(sps.size(), 3u);
    // The generator runs on a doubleword-aligned stack below the six saved registers.
    for (uint32_t sp : sps) {
        EXPECT_EQ(sp % 8u, 0u);
        EXPECT_LE(sp + 6u * 8u, kStack);
    }
}

}  // namespace
}  // namespace arenas_test
