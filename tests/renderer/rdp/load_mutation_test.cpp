// A bounded seeded run of damaged load commands: texture images anywhere in the address
// space (with and without extended addressing), any tile fields and load coordinates, loads
// from and around drawn framebuffers, each load recorded and replayed into TMEM. Nothing
// may read outside RDRAM (AddressSanitizer watches the RDRAM buffer's ends); every load
// that was recorded lies inside it.
#include "testkit/frame_fixture.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using Prism::LoadType;
using Prism::RDP;
using prism_test::FrameFixture;

class LoadMutationTest : public ::testing::Test, public FrameFixture {};

TEST_F(LoadMutationTest, DamagedLoadsStayInsideRDRAM) {
    std::mt19937 random(0x19);
    auto pick = [&](uint32_t bits) { return uint32_t(random()) & ((1u << bits) - 1); };
    // Addresses near the interesting places: RDRAM's end, a drawn framebuffer, anywhere.
    auto address = [&]() -> uint32_t {
        switch (pick(2)) {
        case 0: return FrameFixture::kRDRAMBytes - pick(12);
        case 1: return 0x100000 + pick(16);
        case 2: return uint32_t(random());
        default: return 0x80000000u | pick(28);
        }
    };
    // Coordinates: mostly small, sometimes the field's extremes.
    auto coordinate = [&]() -> uint16_t { return uint16_t(pick(1) ? pick(8) : pick(12)); };

    ::testing::internal::CaptureStderr();
    uint32_t recorded = 0;
    for (uint32_t step = 0; step < 4000; step++) {
        if (step % 64 == 0) {
            state->beginWalk();
            state->setExtendedAddressing(pick(1) != 0);
            rdp().setColorImage(0, 2, uint16_t(1 + pick(10)), 0x100000);
            draw(1);
            markColorDrawn(0, int32_t(pick(8)), 320);
        }
        rdp().setTextureImage(uint8_t(pick(3)), uint8_t(pick(2)), uint16_t(1 + pick(12)), address());
        const uint8_t tile = uint8_t(pick(3));
        rdp().setTile(tile, uint8_t(pick(3)), uint8_t(pick(2)), uint16_t(pick(9)), uint16_t(pick(9)),
                      uint8_t(pick(4)), uint8_t(pick(2)), uint8_t(pick(2)), uint8_t(pick(4)), uint8_t(pick(4)),
                      uint8_t(pick(4)), uint8_t(pick(4)));
        const size_t before = workload().loadOperations.size();
        switch (pick(2)) {
        case 0:
        case 1: rdp().loadTile(tile, coordinate(), coordinate(), coordinate(), coordinate()); break;
        case 2: rdp().loadBlock(tile, coordinate(), coordinate(), coordinate(), uint16_t(pick(12))); break;
        default: rdp().loadTLUT(tile, coordinate(), coordinate(), coordinate(), coordinate()); break;
        }
        if (workload().loadOperations.size() == before) {
            continue;
        }
        recorded++;
        const Prism::LoadOperation& op = workload().loadOperations.back();
        Prism::LoadExtent extent;
        switch (op.type) {
        case LoadType::Tile: extent = RDP::tileLoadExtent(op.tile, op.textureImage); break;
        case LoadType::Block: extent = RDP::blockLoadExtent(op.tile, op.textureImage); break;
        case LoadType::TLUT: extent = RDP::tlutLoadExtent(op.tile, op.textureImage); break;
        }
        ASSERT_LE(extent.start, uint64_t(FrameFixture::kRDRAMBytes)) << "step " << step;
        if (op.type != LoadType::TLUT) {
            ASSERT_LE(extent.end, uint64_t(FrameFixture::kRDRAMBytes)) << "step " << step;
        }
        // The replay of the record.
        switch (op.type) {
        case LoadType::Tile: EXPECT_TRUE(rdp().copyTileToTmem(op.tile, op.textureImage, false)); break;
        case LoadType::Block: EXPECT_TRUE(rdp().copyBlockToTmem(op.tile, op.textureImage, false)); break;
        case LoadType::TLUT: EXPECT_TRUE(rdp().copyTlutToTmem(op.tile, op.textureImage, false)); break;
        }
        if (step % 16 == 0) {
            draw(1);
        }
    }
    const std::string log = ::testing::internal::GetCapturedStderr();
    // Both kinds of load happened: recorded ones and refused ones, the latter logged at most
    // once per walk.
    EXPECT_GT(recorded, 500u);
    EXPECT_GT(state->refusedRangeCount(), 500u);
    EXPECT_LE(uint32_t(std::count(log.begin(), log.end(), '\n')), 4000u / 64 + 1);
    state->closeFramebufferPair(5);
}

}  // namespace
