// The RDP state: its setters with the dirty bits they raise, the images and address masks,
// the push/pop stacks, the scissor with alignment origins, and the constructor's tables.
#include "testkit/frame_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <tuple>

namespace {

using Prism::RDP;
using prism_test::FrameFixture;

// Each test drives the RDP setters through `rdp()` and then reads back what they left: the RDP's
// own fields, the bits gathered in `state->dirtyMask`, and, for image changes, the pairs recorded
// in the workload. GoogleTest builds a new fixture object for each test, so stack depths and tile
// fields set by one test do not reach the next. Within a test the calls do build on each other, so
// their order matters.
class RDPStateTest : public ::testing::Test, public FrameFixture {
protected:
    // Bits raised while the fixture was being set up are dropped, so a test starts from an empty
    // mask.
    void SetUp() override { state->dirtyMask = 0; }
};

// The rows run in order on one RDP, and the checks after the loop rely on what they leave. The
// three flag rows add up to 0xF, and the last other mode and combine values are the ones repeated
// further down.
TEST_F(RDPStateTest, SettersRaiseTheirDirtyBits) {
    struct Case {
        std::string name;
        std::function<void(RDP&)> set;
        // A bit position, not a mask: 8 stands for 1u << 8, which is 0x100.
        uint32_t bit;
    };
    const Case cases[] = {
        {"texture image", [](RDP& r) { r.setTextureImage(0, 2, 64, 0x100000); }, 8},
        {"set tile", [](RDP& r) { r.setTile(0, 0, 2, 8, 0, 0, 0, 0, 0, 0, 0, 0); }, 8},
        {"tile size", [](RDP& r) { r.setTileSize(1, 0, 0, 60, 60); }, 8},
        {"tile hash", [](RDP& r) { r.setTileHash(2, 0x1234); }, 8},
        {"tile hash clear", [](RDP& r) { r.clearTileHash(2); }, 8},
        {"other mode", [](RDP& r) { r.setOtherMode(0x00100000, 0x30); }, 9},
        {"other mode, high word only", [](RDP& r) { r.setOtherMode(0x00200000, 0x30); }, 9},
        {"combine", [](RDP& r) { r.setCombine(0x11223344'FC000000ull); }, 7},
        {"env", [](RDP& r) { r.setEnvColor(0x80808080); }, 13},
        {"blend", [](RDP& r) { r.setBlendColor(0x01020304); }, 16},
        {"fog", [](RDP& r) { r.setFogColor(0xFF0000FF); }, 14},
        {"prim", [](RDP& r) { r.setPrimColor(128, 16, 0x10203040); }, 12},
        {"fill", [](RDP& r) { r.setFillColor(0xFFFEFFFE); }, 15},
        {"prim depth", [](RDP& r) { r.setPrimDepth(100, 2); }, 22},
        {"convert", [](RDP& r) { r.setConvert(1, 2, 3, 4, 5, 6); }, 23},
        {"key r", [](RDP& r) { r.setKeyR(10, 20, 30); }, 24},
        {"key gb", [](RDP& r) { r.setKeyGB(1, 2, 3, 4, 5, 6); }, 24},
        {"scissor", [](RDP& r) { r.setScissor(0, 0, 0, 1280, 960); }, 5},
        {"extended flag a", [](RDP& r) { r.setExtendedFlagA(true); }, 27},
        {"extended flag b", [](RDP& r) { r.setExtendedFlagB(3); }, 27},
        {"extended flag c", [](RDP& r) { r.setExtendedFlagC(true); }, 27},
    };
    for (const Case& c : cases) {
        state->dirtyMask = 0;
        c.set(rdp());
        // The whole mask is compared, so a setter that raises a second bit fails just as one that
        // raises none does.
        EXPECT_EQ(state->dirtyMask, 1u << c.bit) << c.name;
    }
    // The three extended flags share one word: A bit 0, B bits 1-2, C bit 3.
    EXPECT_EQ(rdp().extendedFlags, 0xFu);
    // Clearing C takes bit 3 out and leaves A and B: 0xF becomes 0x7.
    rdp().setExtendedFlagC(false);
    EXPECT_EQ(rdp().extendedFlags, 0x7u);
    // Flag B takes the value's two low bits alone.
    rdp().setExtendedFlagB(1);
    // B = 1 sits in bits 1-2 as 0x2, and A adds 0x1. The old B value of 3 has to be cleared first,
    // or the word would stay 0x7.
    EXPECT_EQ(rdp().extendedFlags, 0x3u);
    rdp().setExtendedFlagB(6);
    // 6 is binary 110; its two low bits, 10, shifted up by one give 0x4, and A makes it 0x5. An
    // unmasked value would spill into C's bit and give 0xD.
    EXPECT_EQ(rdp().extendedFlags, 0x5u);

    // Setters that change nothing the GPU needs, and repeats that change nothing.
    state->dirtyMask = 0;
    // The colour and depth images report a change through their own `changed` fields, which the
    // draw picks up when it decides on a new framebuffer pair, so no dirty bit is expected here.
    rdp().setColorImage(0, 2, 320, 0x200000);
    rdp().setDepthImage(0x300000);
    rdp().setRectAlign({});
    rdp().setScissorAlign({});
    // The same words as in the last other mode row above. The combine value below is likewise a
    // repeat, and the push leaves the current colour as it was.
    rdp().setOtherMode(0x00200000, 0x30);
    rdp().setCombine(0x11223344'FC000000ull);
    rdp().pushEnvColor();
    EXPECT_EQ(state->dirtyMask, 0u);
}

TEST_F(RDPStateTest, TileHashesAreKeptByTheLowThreeBitsOfTheTile) {
    for (uint8_t t = 0; t < 8; t++) {
        rdp().setTileHash(t, 0x1000 + t);
    }
    // 13 & 7 = 5 and 10 & 7 = 2, so these calls land on tiles already filled by the loop. A
    // cleared hash reads as 0, and comparing the whole array shows that the other six entries were
    // not touched.
    rdp().setTileHash(13, 0xABCD);  // tile 5
    rdp().clearTileHash(10);        // tile 2
    EXPECT_EQ(rdp().tileTextureHashes,
              (std::array<uint64_t, 8>{0x1000, 0x1001, 0, 0x1003, 0x1004, 0xABCD, 0x1006, 0x1007}));
}

TEST_F(RDPStateTest, ColourValuesAreStoredAsTheCommandsGiveThem) {
    rdp().setPrimColor(64, 31, 0xFF804000);
    // The colour's top byte is red and its lowest is alpha, each divided by 255: FF, 80, 40, 00
    // give 1, 128/255, 64/255, 0. The LOD fraction is divided by 256 (64 / 256 = 0.25) and the
    // minimum level by 32.
    EXPECT_EQ(rdp().primColorStack.top(), (Prism::float4{1.0f, 128 / 255.0f, 64 / 255.0f, 0.0f}));
    EXPECT_FLOAT_EQ(rdp().primLod[0].x, 0.25f);
    EXPECT_FLOAT_EQ(rdp().primLod[0].y, 31 / 32.0f);
    // Every bit of every channel; the minimum level keeps its five low bits.
    rdp().setPrimColor(255, 0x25, 0xFFFFFFFF);
    EXPECT_EQ(rdp().primColorStack.top(), (Prism::float4{1.0f, 1.0f, 1.0f, 1.0f}));
    EXPECT_FLOAT_EQ(rdp().primLod[0].x, 255 / 256.0f);
    // 0x25 is 37, and 37 & 31 = 5.
    EXPECT_FLOAT_EQ(rdp().primLod[0].y, 5 / 32.0f);
    rdp().setPrimColor(64, 31, 0xFF804000);

    // Bit 15 of z is dropped; both factors are single precision.
    rdp().setPrimDepth(0x8000, 0xFFFF);
    // 0x8000 has bit 15 alone set, so nothing is left of z once that bit is dropped.
    EXPECT_EQ(rdp().primDepthStack.top().x, 0.0f);
    // An exact comparison with the product of a single-precision reciprocal. Dividing by 65535 or
    // working in double precision may round differently in the last bit.
    EXPECT_EQ(rdp().primDepthStack.top().y, float(0xFFFF) * (1.0f / 65535.0f));
    rdp().setPrimDepth(0x7FFF, 0);
    EXPECT_EQ(rdp().primDepthStack.top().x, float(0x7FFF) * (1.0f / 32767.0f));

    // A marker in the component that neither key setter owns; the comparisons below expect it to
    // come through unchanged.
    rdp().keyCenter.w = 0.5f;
    rdp().setKeyR(255, 51, 7);
    rdp().setKeyGB(0, 102, 1, 255, 0, 2);
    EXPECT_EQ(rdp().keyCenter, (Prism::float4{1.0f, 0.0f, 1.0f, 0.5f}));
    // Centres and scales are divided by 255: 51 / 255 = 0.2 for red and 102 / 255 = 0.4 for green.
    // `setKeyGB` takes centre, scale and width for green, then the same three for blue.
    EXPECT_EQ(rdp().keyScale, (Prism::float4{0.2f, 0.4f, 0.0f, 0.0f}));
    // Widths are 4.8 fixed point; the fourth component is left alone.
    EXPECT_EQ(rdp().keyWidth, (Prism::float4{7 / 256.0f, 1 / 256.0f, 2 / 256.0f, 0.0f}));
    rdp().setKeyR(0, 0, 0xFFF);
    EXPECT_EQ(rdp().keyWidth.x, 4095 / 256.0f);
    // Every bit of each field, with the bits above it set too: the fields keep only theirs.
    rdp().setKeyR(0x3FF, 0x1FF, 0xFFFF);
    rdp().setKeyGB(0x1FF, 0x7FF, 0x1FFF, 0x2FF, 0x3FF, 0x7FFF);
    // 0x3FF & 0xFF = 255 gives exactly 1; unmasked it would be 1023 / 255, about 4. Widths keep 12
    // bits, so 0xFFFF, 0x1FFF and 0x7FFF all come out as 4095.
    EXPECT_EQ(rdp().keyCenter, (Prism::float4{1.0f, 1.0f, 1.0f, 0.5f}));
    EXPECT_EQ(rdp().keyScale, (Prism::float4{1.0f, 1.0f, 1.0f, 0.0f}));
    EXPECT_EQ(rdp().keyWidth, (Prism::float4{4095 / 256.0f, 4095 / 256.0f, 4095 / 256.0f, 0.0f}));

    rdp().setCombine(0xAABBCCDD'FC121824ull);
    // The low half of the 64-bit value is `word0` and the high half is `word1`.
    EXPECT_EQ(rdp().combineStack.top().word0, 0xFC121824u);
    EXPECT_EQ(rdp().combineStack.top().word1, 0xAABBCCDDu);
}

TEST_F(RDPStateTest, ImagesMarkChangesOnlyWhenTheyDiffer) {
    rdp().colorImage.changed = 0;
    rdp().setColorImage(0, 2, 320, 0x100000);
    EXPECT_EQ(rdp().colorImage.changed, 1);
    // The flag is cleared by hand because no draw runs here to consume it. Without this the next
    // check would see the mark left by the first call.
    rdp().colorImage.changed = 0;
    rdp().setColorImage(0, 2, 320, 0x100000);
    EXPECT_EQ(rdp().colorImage.changed, 0);
    // The address stays the same; a different width is enough to count as a change.
    rdp().setColorImage(0, 2, 640, 0x100000);
    EXPECT_EQ(rdp().colorImage.changed, 1);

    rdp().depthImage.changed = 0;
    rdp().setDepthImage(0x200000);
    EXPECT_EQ(rdp().depthImage.changed, 1);
    rdp().depthImage.changed = 0;
    rdp().setDepthImage(0x200000);
    EXPECT_EQ(rdp().depthImage.changed, 0);

    // An identical texture image still raises the texture bit.
    rdp().setTextureImage(0, 2, 32, 0x1000);
    state->dirtyMask = 0;
    rdp().setTextureImage(0, 2, 32, 0x1000);
    EXPECT_EQ(state->dirtyMask, 1u << 8);
}

// A pending change of either image alone opens a new framebuffer pair (after one that drew)
// with both addresses; with neither changed the current pair goes on.
TEST_F(RDPStateTest, EitherImageChangeAloneOpensANewPair) {
    // The draw below gives the first pair something drawn, so a later image change has to close it
    // and open another.
    rdp().setColorImage(0, 2, 320, 0x100000);
    rdp().setDepthImage(0x200000);
    draw(1);
    // The pair closed says why: 3 when the colour image changed, 4 when only the depth did.
    struct Row {
        const char* what;
        uint32_t color, depth;
        bool opens;
        uint32_t reason;
    };
    // Each row is a change relative to the row before it, so the order cannot be altered freely:
    // "depth only" repeats the colour address 0x140000 set by "colour only". When both images
    // change, the colour reason 3 wins over 4.
    const Row rows[] = {
        {"neither", 0x100000, 0x200000, false, 0},
        {"colour only", 0x140000, 0x200000, true, 3},
        {"depth only", 0x140000, 0x240000, true, 4},
        {"both", 0x180000, 0x280000, true, 3},
        {"neither again", 0x180000, 0x280000, false, 0},
    };
    for (const Row& row : rows) {
        const uint32_t before = workload().pairCount;
        rdp().setColorImage(0, 2, 320, row.color);
        rdp().setDepthImage(row.depth);
        draw(1);  // applies the pending change, then draws into the pair
        EXPECT_EQ(workload().pairCount, before + (row.opens ? 1 : 0)) << row.what;
        if (row.opens) {
            // `before` was the number of pairs ahead of the draw, so the pair that was open then,
            // and is now closed, has index `before - 1`.
            EXPECT_EQ(workload().framebufferPairs[before - 1].flushReason, row.reason) << row.what;
        }
        EXPECT_EQ(workload().currentFramebufferPair().colorAddress, row.color) << row.what;
        EXPECT_EQ(workload().currentFramebufferPair().depthAddress, row.depth) << row.what;
        // The draw must consume both flags. One left set would open a pair in a later row where
        // neither address changes.
        EXPECT_EQ(rdp().colorImage.changed, 0) << row.what;
        EXPECT_EQ(rdp().depthImage.changed, 0) << row.what;
    }
}

TEST_F(RDPStateTest, ImageAddressesAreMaskedByTheAddressingMode) {
    struct Case {
        uint32_t address;
        bool extended;
        uint32_t masked;
    };
    // Thirty-one bits are kept only when extended addressing is on and bit 31 of the address is
    // set: 0x8F123456 becomes 0x0F123456. If either condition is missing, the low 24 bits remain,
    // so 0x7F123456 gives 0x123456 in both modes. All three image setters follow the same rule.
    const Case cases[] = {
        {0x80123456, false, 0x123456}, {0x80123456, true, 0x00123456}, {0x8F123456, true, 0x0F123456},
        {0x7F123456, true, 0x123456},  {0x7F123456, false, 0x123456},
        // Bit 31 with the flag off: the low 24 bits alone, bits 24-30 dropped with bit 31.
        {0x8F123456, false, 0x123456},
        // Every one of the 31 bits kept.
        {0xFFFFFFFF, true, 0x7FFFFFFF},
    };
    for (const Case& c : cases) {
        state->setExtendedAddressing(c.extended);
        rdp().setTextureImage(0, 2, 1, c.address);
        EXPECT_EQ(rdp().textureImage.address, c.masked) << std::hex << c.address << " " << c.extended;
        rdp().setColorImage(0, 2, 1, c.address);
        EXPECT_EQ(rdp().colorImage.address, c.masked);
        rdp().setDepthImage(c.address);
        EXPECT_EQ(rdp().depthImage.address, c.masked);
    }
}

// Set tile writes each field of the one tile at its width (the tile index at 3 bits) and
// leaves the size and the other tiles.
TEST_F(RDPStateTest, SetTileKeepsEachFieldAtItsWidth) {
    // The members follow the argument order of `setTile`, which takes t before s (`cmt`, `cms`,
    // `maskt`, `masks`), while `RDPTile` is initialised with s before t. The s and t values differ
    // in each row, so swapped arguments would show.
    struct Case {
        uint8_t tile, fmt, siz;
        uint16_t line, tmem;
        uint8_t palette, cmt, cms, maskt, masks, shiftt, shifts;
        Prism::RDPTile expected;
    };
    const Case cases[] = {
        {5, 4, 1, 0x123, 0x0AB, 9, 1, 2, 6, 5, 11, 3,
         {.fmt = 4, .siz = 1, .line = 0x123, .tmem = 0x0AB, .palette = 9, .cms = 2, .cmt = 1, .masks = 5,
          .maskt = 6, .shifts = 3, .shiftt = 11}},
        {13, 0xF, 6, 0x3FF, 0x2FF, 0x1F, 7, 5, 0x1E, 0x13, 0x2A, 0x17,
         {.fmt = 7, .siz = 2, .line = 0x1FF, .tmem = 0xFF, .palette = 15, .cms = 1, .cmt = 3, .masks = 3,
          .maskt = 14, .shifts = 7, .shiftt = 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.tile));
        rdp().tiles = {};
        // The size goes in before `setTile`, so the comparison below fails if `setTile` resets or
        // overwrites it.
        rdp().setTileSize(5, 4, 8, 12, 16);
        rdp().setTile(c.tile, c.fmt, c.siz, c.line, c.tmem, c.palette, c.cmt, c.cms, c.maskt, c.masks, c.shiftt,
                      c.shifts);
        Prism::RDPTile expected = c.expected;
        expected.uls = 4;
        expected.ult = 8;
        expected.lrs = 12;
        expected.lrt = 16;
        for (uint32_t t = 0; t < 8; t++) {
            // Both rows address tile 5, the second through its low three bits, so the other seven
            // tiles must still equal a default tile.
            EXPECT_EQ(rdp().tiles[t], t == 5 ? expected : Prism::RDPTile()) << t;
        }
    }
}

TEST_F(RDPStateTest, StacksHoldSixteenEntriesAndPopOnlyAboveTheBottom) {
    rdp().setEnvColor(0x10101010);
    // The depth counts the current entry and starts at 1, so fifteen pushes fill all sixteen.
    for (int i = 0; i < 15; i++) {
        rdp().pushEnvColor();
    }
    EXPECT_EQ(rdp().envColorStack.depth, 16);
    // This overwrites the sixteenth entry alone. The fifteen below keep 0x10 in each channel,
    // which is what the first pop uncovers as 16 / 255.
    rdp().setEnvColor(0xFFFFFFFF);
    rdp().pushEnvColor();  // ignored at the top
    EXPECT_EQ(rdp().envColorStack.depth, 16);
    EXPECT_EQ(rdp().envColorStack.top().x, 1.0f);

    state->dirtyMask = 0;
    rdp().popEnvColor();
    EXPECT_EQ(rdp().envColorStack.depth, 15);
    EXPECT_EQ(rdp().envColorStack.top().x, 16 / 255.0f);
    EXPECT_EQ(state->dirtyMask, 1u << 13);
    // Fourteen more pops bring the depth from 15 to 1, where the bottom entry stays in place.
    for (int i = 0; i < 14; i++) {
        rdp().popEnvColor();
    }
    state->dirtyMask = 0;
    rdp().popEnvColor();  // at depth 1: nothing
    EXPECT_EQ(rdp().envColorStack.depth, 1);
    EXPECT_EQ(state->dirtyMask, 0u);

    // The prim push copies the LOD entry with the colour; each pop raises its stack's bit.
    rdp().setPrimColor(128, 8, 0x01020304);
    rdp().pushPrimColor();
    // `primLod` is indexed by the prim colour stack's depth less one: after the push the current
    // entry is 1, and it holds the copied 128 / 256 = 0.5.
    EXPECT_EQ(rdp().primLod[1].x, 0.5f);
    rdp().setPrimColor(0, 0, 0);
    // The setter writes the current entry alone, so entry 0 keeps 0.5 for the pop to return to.
    EXPECT_EQ(rdp().primLod[1].x, 0.0f);
    EXPECT_EQ(rdp().primLod[0].x, 0.5f);
    rdp().setScissor(1, 4, 4, 40, 40);
    rdp().pushScissor();
    rdp().setScissor(2, 0, 0, 8, 8);
    // Cleared after the setters, which raise the same bits as the pops checked below.
    state->dirtyMask = 0;
    rdp().popPrimColor();
    rdp().popScissor();
    rdp().pushCombine();
    rdp().popCombine();
    rdp().pushBlendColor();
    rdp().popBlendColor();
    rdp().pushFogColor();
    rdp().popFogColor();
    rdp().pushFillColor();
    rdp().popFillColor();
    // One bit for each of the six stacks popped since the mask was cleared; the env bit, 13, is
    // absent because that stack was not touched.
    EXPECT_EQ(state->dirtyMask, (1u << 12) | (1u << 5) | (1u << 7) | (1u << 16) | (1u << 14) | (1u << 15));
    EXPECT_EQ(rdp().scissorStack.top().rect, Prism::FixedPointRect(4, 4, 40, 40));
    EXPECT_EQ(rdp().scissorStack.top().mode, 1);

    // At the bottom of every stack a pop raises nothing.
    state->dirtyMask = 0;
    // Each push above has been matched by a pop, so all seven stacks are back at depth 1.
    rdp().popPrimColor();
    rdp().popScissor();
    rdp().popCombine();
    rdp().popBlendColor();
    rdp().popFogColor();
    rdp().popFillColor();
    rdp().popEnvColor();
    EXPECT_EQ(state->dirtyMask, 0u);
}

TEST_F(RDPStateTest, ScissorOriginsMoveByTheColourImageWidth) {
    rdp().setColorImage(0, 2, 320, 0x100000);
    Prism::AlignmentRecord align;
    align.rightOrigin = 1024;
    // The stored record applies to the plain `setScissor` calls that follow, while
    // `setScissorAligned` is given its own.
    rdp().setScissorAlign(align);
    rdp().setScissor(0, 0, 0, 0, 960);
    // The right edge is 0 + 320 x 1024 / 256 = 1280, the image's full width in quarter pixels. The
    // left origin is still the default 2048, which moves nothing.
    EXPECT_EQ(rdp().scissorStack.top().rect, Prism::FixedPointRect(0, 0, 1280, 960));
    EXPECT_EQ(rdp().scissorStack.top().rightOrigin, 1024);
    EXPECT_EQ(rdp().scissorStack.top().leftOrigin, 2048);

    // Centre origin, offsets and bounds of a record given with the command.
    Prism::AlignmentRecord centred;
    centred.leftOrigin = 512;
    centred.rightOrigin = 2048;
    centred.ulxOffset = -8;
    centred.lryOffset = 4;
    centred.maxX = 1000;
    centred.minY = 16;
    rdp().setScissorAligned(3, 0, 0, 1200, 100, centred);
    // Left: 0 + 320 x 512 / 256 - 8 = 632. Top: 0 raised to the minimum 16. Right: 1200 with no
    // origin shift, cut to the maximum 1000. Bottom: 100 + 4 = 104.
    EXPECT_EQ(rdp().scissorStack.top().rect, Prism::FixedPointRect(632, 16, 1000, 104));
    EXPECT_EQ(rdp().scissorStack.top().mode, 3);
    EXPECT_EQ(rdp().scissorStack.top().leftOrigin, 512);

    // Origins below 2048 move an edge by width x origin / 256 (320 x 2047 / 256 = 2558.75,
    // truncated); 2048 leaves it.
    for (const auto& [origin, left, right] :
         {std::tuple{2047, 2558 + 8, 2558 + 80}, std::tuple{2048, 8, 80}}) {
        SCOPED_TRACE(origin);
        Prism::AlignmentRecord edge;
        // The same origin on both edges checks each edge's shift on its own: with 2047 the left
        // goes from 8 to 2566 and the right from 80 to 2638.
        edge.leftOrigin = uint16_t(origin);
        edge.rightOrigin = uint16_t(origin);
        rdp().setScissorAligned(0, 8, 0, 80, 100, edge);
        EXPECT_EQ(rdp().scissorStack.top().rect.ulx, left);
        EXPECT_EQ(rdp().scissorStack.top().rect.lrx, right);
    }

    EXPECT_EQ(rdp().originOffset(100, 2048), 100);
    // The same arithmetic called directly: 320 x 512 / 256 = 640 is added to the coordinate.
    EXPECT_EQ(rdp().originOffset(100, 512), 100 + 640);
}

TEST_F(RDPStateTest, ResetAndFrameEndPutBackTheDefaults) {
    // The state before any setter has run. The default scissor spans 8192 quarter pixels, or 2048
    // pixels, each way; entries above the first start with an empty rectangle.
    EXPECT_EQ(rdp().scissorStack.top().rect, Prism::FixedPointRect(0, 0, 8192, 8192));
    EXPECT_EQ(rdp().combineStack.depth, 1);
    EXPECT_EQ(rdp().scissorStack.entries[1].rect, Prism::FixedPointRect());

    rdp().setExtendedFlagB(2);
    rdp().setExtendedRectMode(3);
    Prism::AlignmentRecord align;
    align.leftOrigin = 0;
    rdp().setRectAlign(align);
    rdp().setScissorAlign(align);
    // Run after `setScissorAlign`, so the current scissor entry takes on left origin 0. The reset
    // must then repair that entry as well as the stored record.
    rdp().setScissor(0, 0, 0, 4, 4);
    rdp().setEnvColor(0xFFFFFFFF);
    rdp().resetFrameExtensions();
    EXPECT_EQ(rdp().extendedFlags, 0u);
    EXPECT_EQ(rdp().extendedRectMode, 0);
    EXPECT_EQ(rdp().rectAlign.leftOrigin, 2048);
    EXPECT_EQ(rdp().scissorAlign.leftOrigin, 2048);
    EXPECT_EQ(rdp().scissorStack.entries[0].leftOrigin, 2048);
    EXPECT_EQ(rdp().envColorStack.top().x, 1.0f);  // colours stay
}

// Every field the task start clears, scribbled first; the stacks' upper entries keep theirs.
TEST_F(RDPStateTest, ResetClearsTheFirstEntriesAndTheModes) {
    RDP& r = rdp();
    // Four different non-zero components, so a reset that misses one of them is caught.
    const Prism::float4 junk{0.5f, 0.25f, 0.125f, 2.0f};
    for (auto* stack : {&r.envColorStack, &r.primColorStack, &r.primDepthStack, &r.blendColorStack, &r.fogColorStack}) {
        // The depth is written directly, without pushes, so the reset has to bring it back to 1
        // itself.
        stack->depth = 3;
        for (auto& e : stack->entries) {
            e = junk;
        }
    }
    r.fillColorStack.depth = 3;
    r.fillColorStack.entries.fill(0x12345678);
    r.combineStack.depth = 3;
    for (auto& e : r.combineStack.entries) {
        e.word0 = 0x11;
        e.word1 = 0x22;
    }
    r.scissorStack.depth = 3;
    for (auto& e : r.scissorStack.entries) {
        e.rect = Prism::FixedPointRect(4, 4, 8, 8);
        e.mode = 2;
    }
    r.primLod[0] = junk;
    r.setOtherMode(0x00300000, 0x30);
    r.setConvert(1, 2, 3, 4, 5, 6);
    r.keyCenter = r.keyScale = r.keyWidth = junk;
    r.partialHeldBytes = 5;
    r.partialMissingBytes = 7;

    r.reset();

    const Prism::float4 zero{};
    for (auto* stack : {&r.envColorStack, &r.primColorStack, &r.primDepthStack, &r.blendColorStack, &r.fogColorStack}) {
        EXPECT_EQ(stack->depth, 1);
        EXPECT_EQ(stack->entries[0], zero);
        // Only the first entry is cleared. The values above it are stale but out of reach until a
        // push, which copies the current entry over them.
        EXPECT_EQ(stack->entries[1], junk);
    }
    EXPECT_EQ(r.fillColorStack.depth, 1);
    EXPECT_EQ(r.fillColorStack.entries[0], 0u);
    EXPECT_EQ(r.fillColorStack.entries[1], 0x12345678u);
    EXPECT_EQ(r.combineStack.depth, 1);
    EXPECT_EQ(r.combineStack.entries[0], RDP::CombineEntry{});
    EXPECT_EQ(r.combineStack.entries[1].word0, 0x11u);
    EXPECT_EQ(r.scissorStack.depth, 1);
    // The scissor's first entry goes back to the full default rectangle, not to zero as the other
    // stacks' entries do.
    EXPECT_EQ(r.scissorStack.entries[0].rect, Prism::FixedPointRect(0, 0, 8192, 8192));
    EXPECT_EQ(r.scissorStack.entries[0].mode, 0);
    EXPECT_EQ(r.scissorStack.entries[1].rect, Prism::FixedPointRect(4, 4, 8, 8));
    EXPECT_EQ(r.scissorStack.entries[1].mode, 2);
    EXPECT_EQ(r.primLod[0], zero);
    EXPECT_EQ(r.otherMode.H, 0u);
    EXPECT_EQ(r.otherMode.L, 0u);
    EXPECT_EQ(r.convert, (decltype(r.convert){}));
    EXPECT_EQ(r.keyCenter, zero);
    EXPECT_EQ(r.keyScale, zero);
    EXPECT_EQ(r.keyWidth, zero);
    EXPECT_EQ(r.partialHeldBytes, 0u);
    EXPECT_EQ(r.partialMissingBytes, 0u);
}

TEST_F(RDPStateTest, CommandLengthsOfRawCommands) {
    // Indices 8 to 15 follow their low bits: 4 words as the base, 2 more for bit 0, and 8 more for
    // each of bits 1 and 2. So 9 takes 6, 10 and 12 take 12 each, and 15 takes 4 + 2 + 8 + 8 = 22.
    // Indices 7 and 38 pin the edges of the longer ranges, and the table must reach index 255.
    const std::pair<uint32_t, uint8_t> cases[] = {{0, 1},   {7, 1},   {8, 4},   {9, 6},   {10, 12}, {11, 14},
                                                  {12, 12}, {13, 14}, {14, 20}, {15, 22}, {36, 2},  {37, 2},
                                                  {38, 1},  {63, 1},  {255, 1}};
    for (const auto& [index, words] : cases) {
        EXPECT_EQ(rdp().commandWordCounts[index], words) << index;
    }
}

}  // namespace
