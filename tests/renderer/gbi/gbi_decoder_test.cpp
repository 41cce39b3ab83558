// Field layouts of the RSP-side decoders where the families differ, the RDP decoders' fields
// and the full sync inside a list.
#include "gbi_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace {

using prism_test::GbiFixture;
using testkit::DisplayListBuilder;
using Prism::GbiType;
using testkit::GbiFamily;

class GbiDecoderTest : public ::testing::Test, public GbiFixture {
protected:
    static constexpr uint32_t kData = 0x200000;
    void SetUp() override {
        plantFixedMatrix(kData, Prism::identityMatrix());
        for (uint32_t i = 0; i < 8; i++) {
            plantVertex(kData + 0x100 + 16 * i, int16_t(i), 0, 0);
        }
        plantLight(kData + 0x200, 10, 20, 30, 0, 127, 0);
    }
};

TEST_F(GbiDecoderTest, F3DPopMatrixAndForcedMatrix) {
    useFamily(Prism::kGbiF3D);
    DisplayListBuilder list(GbiFamily::F3D);
    list.matrix(kData, false, true, true).raw(0xBD000000, 1);  // a non-zero selector pops nothing
    // Three commands ride along with the forced matrix; the fourth runs again.
    list.raw(0x039E0040, kData).fillColor(1).fillColor(2).fillColor(3).fillColor(4).end();
    run(list);
    EXPECT_EQ(rsp().modelViewIndex, 2);
    EXPECT_EQ(rdp().fillColorStack.top(), 4u);
    // With nothing after its three: none of them sets the fill colour.
    DisplayListBuilder riders(GbiFamily::F3D);
    riders.raw(0x039E0040, kData).fillColor(5).fillColor(6).fillColor(7).end();
    run(riders);
    EXPECT_EQ(rdp().fillColorStack.top(), 4u);
    // A forced matrix in RDRAM's last command: the walk stops at its first rider, said once.
    DisplayListBuilder last(GbiFamily::F3D);
    last.raw(0x039E0040, kData);
    last.plant(rdram.data(), kRDRAMBytes - 8);
    testing::internal::CaptureStderr();
    driver.runDisplayList(kRDRAMBytes - 8);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[prism] display list 0x007FFFF8 runs out of RDRAM; walk stopped\n");
    DisplayListBuilder pop(GbiFamily::F3D);
    pop.popMatrix().end();
    run(pop);
    EXPECT_EQ(rsp().modelViewIndex, 1);
}

TEST_F(GbiDecoderTest, F3DEX2VertexCountsFromTheEndIndex) {
    useFamily(Prism::kGbiF3DEX2);
    struct Case {
        uint32_t count, end;
        uint32_t loaded;
    };
    for (const Case& c : {Case{4, 4, 4}, Case{5, 4, 0}}) {
        workload().reset(0);
        DisplayListBuilder list(GbiFamily::F3DEX2);
        list.raw(0x01000000 | c.count << 12 | c.end * 2, kData + 0x100).end();
        run(list);
        EXPECT_EQ(workload().vertexCount(), c.loaded) << c.count;
    }
    // The end index is w0[7:1]; bit 8 belongs to neither field: two vertices end at slot 6.
    DisplayListBuilder list(GbiFamily::F3DEX2);
    list.raw(0x01000000 | 2 << 12 | 0x100 | 6 * 2, kData + 0x100).end();
    run(list);
    for (uint32_t i = 0; i < 2; i++) {
        EXPECT_EQ(std::memcmp(rsp().vertices[4 + i].data(), rdram.data() + kData + 0x100 + 16 * i, 16), 0) << i;
    }
}

// The vertex commands of the colour-index and index-by-five builds: count and first slot from
// their own fields, every slot outside [first, first + count) left as it was.
TEST_F(GbiDecoderTest, VariantVertexCommandsTakeTheirCountAndFirstSlot) {
    constexpr uint32_t kRecords = kData + 0x400;
    struct Case {
        const char* name;
        GbiType family;
        uint32_t w0;
        uint32_t first, count, stride;
    };
    const Case cases[] = {
        // count w0[23:20] + 1 = 6, first w0[19:16] = 9
        {"colour index", Prism::kGbiF3DColorIndex, 0x04590000, 9, 6, 12},
        // first w0[23:16] / 5 = 35 / 5, count w0[15:9] = 3; bit 8 is in neither field
        {"index by five", Prism::kGbiF3DIndexByFive, 0x04000000 | 35 << 16 | 3 << 9 | 0x100, 7, 3, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useFamily(c.family);
        for (uint32_t i = 0; i < 8; i++) {
            for (uint32_t b = 0; b < c.stride; b++) {
                // Every record's colour-table index (byte 7) stays 0.
                setN64Byte(kRecords + c.stride * i + b, b == 7 ? 0 : uint8_t(0x11 * (i + 1) + b));
            }
        }
        for (auto& slot : rsp().vertices) {
            slot.fill(0xEE);
        }
        DisplayListBuilder list(GbiFamily::F3D);
        list.raw(0x07000000, kData + 0x600).raw(c.w0, kRecords).end();
        run(list);
        for (uint32_t k = 0; k < rsp().vertices.size(); k++) {
            const uint8_t* slot = rsp().vertices[k].data();
            const bool loaded = k >= c.first && k < c.first + c.count;
            // The position's x, N64 half 0 of both record layouts.
            const uint32_t x = uint32_t(slot[0 ^ 3]) << 8 | slot[1 ^ 3];
            const uint32_t record = kRecords + c.stride * (k - c.first);
            EXPECT_EQ(x, loaded ? uint32_t(n64Byte(record)) << 8 | n64Byte(record + 1) : 0xEEEEu) << k;
        }
    }
}

// The texture command's tile, level count, switch and both scales; the switch is w0[7:0] in
// F3D and w0[7:1] in F3DEX2. A bit outside every field (14) is set and changes nothing.
TEST_F(GbiDecoderTest, TextureCommandSetsEveryField) {
    struct Case {
        GbiType family;
        uint32_t w0;
        uint8_t on;
    };
    for (const Case& c : {Case{Prism::kGbiF3D, 0xBB005D81, 0x81}, Case{Prism::kGbiF3DEX2, 0xD7005D83, 0x41}}) {
        SCOPED_TRACE(c.family);
        useFamily(c.family);
        DisplayListBuilder list(builderFamily(c.family));
        list.raw(c.w0, 0x5A3CFFFF).end();
        run(list);
        EXPECT_EQ(rsp().textureTile, 5);
        EXPECT_EQ(rsp().textureLevels, 4);
        EXPECT_EQ(rsp().textureOn, c.on);
        EXPECT_EQ(rsp().textureScaleS, 0x5A3C);
        EXPECT_EQ(rsp().textureScaleT, 0xFFFF);
    }
}

TEST_F(GbiDecoderTest, F3DEX2MatrixPushIsInverted) {
    useFamily(Prism::kGbiF3DEX2);
    for (auto [params, index] : {std::pair{0x01u, 1}, std::pair{0x00u, 2}}) {
        rsp().modelViewIndex = 1;
        DisplayListBuilder list(GbiFamily::F3DEX2);
        list.raw(0xDA380000 | params, kData).end();
        run(list);
        EXPECT_EQ(rsp().modelViewIndex, index) << params;
    }
}

TEST_F(GbiDecoderTest, F3DEX2OtherModeAndMoveMemoryFields) {
    useFamily(Prism::kGbiF3DEX2);
    // The other mode word comes from a called list.
    DisplayListBuilder called(GbiFamily::F3DEX2);
    called.raw(0xE200001F, 0xDEADBEEF).end();  // length 32, shift 0
    called.plant(rdram.data(), 0x130000);
    DisplayListBuilder list(GbiFamily::F3DEX2);
    list.raw(0xDE000000, 0x130000)
        .raw(0xDC000600 | 10, kData + 0x200)  // offset 48: light 0
        .raw(0xDC000300 | 10, kData + 0x200)  // offset 24: lookAt slot 1
        .end();
    run(list);
    EXPECT_EQ(rsp().otherMode().low, 0xDEADBEEFu);
    EXPECT_EQ(rdp().otherMode.L, 0xDEADBEEFu);
    EXPECT_EQ(n64Byte(kData + 0x200), rsp().lights[0][0 ^ 3]);
    EXPECT_EQ(rsp().lights[0][0 ^ 3], 10);
    EXPECT_FLOAT_EQ(rsp().lookAtY[1], 1.0f);

    // The whole high word (length 32), then its cycle type alone (shift 20, length 2): the
    // field's old bits go, w1 is added, the other bits and the low word stay.
    DisplayListBuilder high(GbiFamily::F3DEX2);
    high.raw(0xE300001F, 0x00D5A5A5).end();
    run(high);
    EXPECT_EQ(rdp().otherMode.H, 0x00D5A5A5u);
    DisplayListBuilder cycle(GbiFamily::F3DEX2);
    cycle.raw(0xE3000A01, 0x00200000).end();
    run(cycle);
    EXPECT_EQ(rdp().otherMode.H, 0x00E5A5A5u);
    EXPECT_EQ(rsp().otherMode().low, 0xDEADBEEFu);
    EXPECT_EQ(rdp().otherMode.L, 0xDEADBEEFu);
}

// F3DEX2 move word 12 forces the combined matrix: a zero word asks for it to be computed
// again, any other keeps the one given.
TEST_F(GbiDecoderTest, F3DEX2MoveWordTwelveSetsWhetherTheCombinedMatrixIsComputed) {
    useFamily(Prism::kGbiF3DEX2);
    for (const auto& [value, changed] : {std::pair{0u, 1}, std::pair{1u, 0}, std::pair{0x80000000u, 0}}) {
        SCOPED_TRACE(value);
        rsp().modelViewProjChanged = uint8_t(1 - changed);
        DisplayListBuilder list(GbiFamily::F3DEX2);
        list.raw(0xDB0C0000, value).end();
        run(list);
        EXPECT_EQ(rsp().modelViewProjChanged, changed);
    }
}

TEST_F(GbiDecoderTest, F3DEX2Special1RecomputesOnlyUnderTheHBuilds) {
    useFamily(Prism::kGbiF3DEX2);
    for (uint8_t hBuild : {0, 1}) {
        driver.currentTable->flags[3] = hBuild;
        rsp().modelViewProjChanged = 1;
        DisplayListBuilder list(GbiFamily::F3DEX2);
        list.raw(0xD5000001, 0).end();
        run(list);
        EXPECT_EQ(rsp().modelViewProjChanged, hBuild != 0 ? 0 : 1) << int(hBuild);
    }
}

// The F3D numbering's other-mode commands (also S2DEX's): 0xBA sets the high word, 0xB9 the
// low word (here whole, shift 0 and length 32), each leaving the other word alone.
TEST_F(GbiDecoderTest, F3DOtherModeWordsEachAlone) {
    // Each family's words differ from the other's, so that none is left over from the row before.
    for (const auto& [type, h, l] : {std::tuple{Prism::kGbiF3D, 0x00ABCDEFu, 0x12345678u},
                                     std::tuple{Prism::kGbiS2DEX, 0x00FEDCBAu, 0x87654321u}}) {
        SCOPED_TRACE(type);
        useFamily(type);
        DisplayListBuilder low(GbiFamily::F3D);
        low.otherMode(false, 0, 32, l).end();
        run(low);
        EXPECT_EQ(rdp().otherMode.L, l);
        DisplayListBuilder high(GbiFamily::F3D);
        high.otherMode(true, 0, 32, h).end();
        run(high);
        EXPECT_EQ(rdp().otherMode.H, h);
        EXPECT_EQ(rdp().otherMode.L, l);
        DisplayListBuilder again(GbiFamily::F3D);
        again.otherMode(false, 0, 32, 0x0F0F0F0F).end();
        run(again);
        EXPECT_EQ(rdp().otherMode.H, h);
        EXPECT_EQ(rdp().otherMode.L, 0x0F0F0F0Fu);
        // A field of 4 bits at shift 4 of each word: w0[15:8] the shift, w0[7:0] the length.
        DisplayListBuilder fields(GbiFamily::F3D);
        fields.otherMode(false, 4, 4, 0xA0).otherMode(true, 4, 4, 0x50).end();
        run(fields);
        EXPECT_EQ(rdp().otherMode.L, 0x0F0F0FAFu);
        EXPECT_EQ(rdp().otherMode.H, (h & ~0xF0u) | 0x50u);
    }
}

TEST_F(GbiDecoderTest, F3DMoveWordAndGeometryMode) {
    useFamily(Prism::kGbiF3D);
    DisplayListBuilder list(GbiFamily::F3D);
    list.segment(5, 0x123450).raw(0xBC000008, 0x0100FF00).setGeometryMode(0x3000).clearGeometryMode(0x1000).end();
    run(list);
    EXPECT_EQ(rsp().segments[5], 0x123450u);
    EXPECT_FLOAT_EQ(rsp().fog.mul, 256.0f);
    EXPECT_FLOAT_EQ(rsp().fog.offset, -256.0f);
    EXPECT_EQ(rsp().geometryMode() & 0x3000u, 0x2000u);

    // The light count word is 0x80000000 + 32 x (lights + 1).
    DisplayListBuilder lights(GbiFamily::F3D);
    lights.raw(0xBC000002, 0x80000000 + 32 * 4).end();
    run(lights);
    EXPECT_EQ(rsp().lightCount, 3u);

    // Move memory 0x82 loads lookAt Y, 0x84 lookAt X (the light planted points along +y).
    rsp().lookAtX = {};
    rsp().lookAtY = {};
    DisplayListBuilder lookY(GbiFamily::F3D);
    lookY.raw(0x03820010, kData + 0x200).end();
    run(lookY);
    EXPECT_EQ(rsp().lookAtY, (std::array<float, 3>{0.0f, 1.0f, 0.0f}));
    EXPECT_EQ(rsp().lookAtX, (std::array<float, 3>{}));
    rsp().lookAtY = {};
    DisplayListBuilder lookX(GbiFamily::F3D);
    lookX.raw(0x03840010, kData + 0x200).end();
    run(lookX);
    EXPECT_EQ(rsp().lookAtX, (std::array<float, 3>{0.0f, 1.0f, 0.0f}));
    EXPECT_EQ(rsp().lookAtY, (std::array<float, 3>{}));

    // Clip ratios: offsets 0x0C and 0x1C are ratios 1 and 3, the value's low half signed.
    rsp().setClipRatioAll(1);
    DisplayListBuilder clip(GbiFamily::F3D);
    clip.raw(0xBC000C04, 0x00020005).raw(0xBC001C04, 0x0003FFFE).end();
    run(clip);
    EXPECT_EQ(rsp().clipRatios, (std::array<int16_t, 4>{1, 5, -1, -2}));
    // Offsets past the four ratios (ratios 4, 8, 16, ... 128) change none of them.
    DisplayListBuilder beyond(GbiFamily::F3D);
    for (const uint32_t offset : {0x24u, 0x44u, 0x84u, 0x104u, 0x204u, 0x404u}) {
        beyond.raw(0xBC000004 | offset << 8, 0x7777);
    }
    beyond.end();
    run(beyond);
    EXPECT_EQ(rsp().clipRatios, (std::array<int16_t, 4>{1, 5, -1, -2}));

    // S2DEX2 hands its move words to the F3DEX2 decoder, all but index 8 (fog there).
    useFamily(Prism::kGbiS2DEX2);
    DisplayListBuilder s2(GbiFamily::S2DEX2);
    // Its clip ratios: offsets 0x04 and 0x1C are ratios 0 and 3.
    s2.raw(0xDB060014, 0x00200000).raw(0xDB080000, 0x02000100).raw(0xDB040004, 0x00010009).raw(0xDB04001C, 0xFFF9)
        .end();
    run(s2);
    EXPECT_EQ(rsp().segments[5], 0x200000u);
    EXPECT_FLOAT_EQ(rsp().fog.mul, 256.0f);
    EXPECT_EQ(rsp().clipRatios, (std::array<int16_t, 4>{9, 5, -1, -7}));
    // An F3D fog offset with every bit of the low half set is -1.
    useFamily(Prism::kGbiF3D);
    DisplayListBuilder fog(GbiFamily::F3D);
    fog.raw(0xBC000008, 0x0200FFFF).end();
    run(fog);
    EXPECT_FLOAT_EQ(rsp().fog.mul, 512.0f);
    EXPECT_FLOAT_EQ(rsp().fog.offset, -1.0f);
}

TEST_F(GbiDecoderTest, RdpFieldsReachTheRdpState) {
    useFamily(Prism::kGbiF3D);
    DisplayListBuilder list(GbiFamily::F3D);
    list.raw(0xEFFFFFFF, 0x00000001)                                  // other mode: only w0's low 24 bits
        .tile(3, 2, 1, 8, 256, 2, 5)                                  // set tile
        // Tile 4: RGBA 16, line 16; palette 9, cmt 2, maskt 6, shiftt 3, cms 1, masks 4, shifts 7.
        .raw(0xF5102000, 0x04998D47)
        .raw(0xEC002021, 0x18100A06)  // convert: k0 1, k1 2, k2 35 (split between the words), k3 4, k4 5, k5 6
        .colorImage(0, 2, 320, 0x80300000)                            // colour image
        .raw(0xFD68013F, 0x80123456)  // texture image: format 3, size 1, 320 wide
        .scissor(0, 8, 16, 1280, 960)
        .raw(0xFC123456, 0x789ABCDE)  // combine: both words kept apart
        .raw(0xFB000000, 0x11223344)  // environment colour
        .raw(0xFA000F40, 0x55667788)  // primitive colour: min level 15, LOD fraction 0x40
        .raw(0xF9000000, 0x99AABBCC)  // blend colour
        .raw(0xF8000000, 0xDDEEFF01)  // fog colour
        .raw(0xFE000000, 0x80654320)  // depth image
        .raw(0xEE000000, 0x40000100)  // primitive depth: z 0x4000, dz 0x0100
        .raw(0xEB000000, 0x0ABC3366)  // key R: width 0xABC, centre 0x33, scale 0x66
        .raw(0xEA123456, 0x10203040)  // key GB: widths 0x123 and 0x456; G 0x10/0x20, B 0x30/0x40
        .end();
    run(list);
    EXPECT_EQ(rdp().combineStack.top(), (Prism::RDP::CombineEntry{0xFC123456u, 0x789ABCDEu}));
    EXPECT_EQ(rdp().envColorStack.top(), (Prism::float4{0x11 / 255.0f, 0x22 / 255.0f, 0x33 / 255.0f, 0x44 / 255.0f}));
    EXPECT_EQ(rdp().primColorStack.top(), (Prism::float4{0x55 / 255.0f, 0x66 / 255.0f, 0x77 / 255.0f, 0x88 / 255.0f}));
    EXPECT_EQ(rdp().primLod[size_t(rdp().primColorStack.depth - 1)].x, 0x40 / 256.0f);
    EXPECT_EQ(rdp().primLod[size_t(rdp().primColorStack.depth - 1)].y, 15 / 32.0f);
    EXPECT_EQ(rdp().blendColorStack.top(), (Prism::float4{0x99 / 255.0f, 0xAA / 255.0f, 0xBB / 255.0f, 0xCC / 255.0f}));
    EXPECT_EQ(rdp().fogColorStack.top(), (Prism::float4{0xDD / 255.0f, 0xEE / 255.0f, 0xFF / 255.0f, 0x01 / 255.0f}));
    EXPECT_EQ(rdp().depthImage.address, 0x654320u);
    EXPECT_EQ(rdp().primDepthStack.top().x, 0x4000 / 32767.0f);
    EXPECT_EQ(rdp().primDepthStack.top().y, 0x0100 / 65535.0f);
    EXPECT_EQ(rdp().keyWidth.x, 0xABC / 256.0f);
    EXPECT_EQ(rdp().keyCenter.x, 0x33 / 255.0f);
    EXPECT_EQ(rdp().keyScale.x, 0x66 / 255.0f);
    EXPECT_EQ(rdp().keyWidth.y, 0x123 / 256.0f);
    EXPECT_EQ(rdp().keyWidth.z, 0x456 / 256.0f);
    EXPECT_EQ(rdp().keyCenter.y, 0x10 / 255.0f);
    EXPECT_EQ(rdp().keyScale.y, 0x20 / 255.0f);
    EXPECT_EQ(rdp().keyCenter.z, 0x30 / 255.0f);
    EXPECT_EQ(rdp().keyScale.z, 0x40 / 255.0f);
    EXPECT_EQ(rdp().otherMode.H, 0xFFFFFFu);
    EXPECT_EQ(rdp().otherMode.L, 1u);
    const Prism::RDPTile& t = rdp().tiles[3];
    EXPECT_EQ(t.fmt, 2);
    EXPECT_EQ(t.siz, 1);
    EXPECT_EQ(t.line, 8);
    EXPECT_EQ(t.tmem, 256);
    EXPECT_EQ(t.cms, 2);
    EXPECT_EQ(t.masks, 5);
    const Prism::RDPTile expected4 = {.fmt = 0, .siz = 2, .line = 16, .tmem = 0, .palette = 9, .cms = 1, .cmt = 2,
                                      .masks = 4, .maskt = 6, .shifts = 7, .shiftt = 3};
    EXPECT_EQ(rdp().tiles[4], expected4);
    EXPECT_EQ(rdp().convert, (std::array<int32_t, 6>{1, 2, 35, 4, 5, 6}));
    // Nine-bit factors with their top and bottom bits set, so that each field's edges show;
    // a primitive depth with every bit of both halves set.
    DisplayListBuilder full(GbiFamily::F3D);
    full.raw(0xEC3872DD, 0xBDAFAB9F).raw(0xEE000000, 0xFFFFFFFF).end();
    run(full);
    EXPECT_EQ(rdp().convert, (std::array<int32_t, 6>{0x1C3, 0x12D, 0x1B7, 0x16B, 0x1D5, 0x19F}));
    EXPECT_EQ(rdp().primDepthStack.top().x, 1.0f);
    EXPECT_EQ(rdp().primDepthStack.top().y, 1.0f);
    EXPECT_EQ(rdp().colorImage.width, 320);
    EXPECT_EQ(rdp().colorImage.address, 0x300000u);
    EXPECT_EQ(rdp().textureImage.fmt, 3);
    EXPECT_EQ(rdp().textureImage.siz, 1);
    EXPECT_EQ(rdp().textureImage.width, 320);
    EXPECT_EQ(rdp().textureImage.address, 0x123456u);
    EXPECT_EQ(rdp().scissorStack.top().rect, Prism::FixedPointRect(8, 16, 1280, 960));
    // Tile sizes and scissor edges with each field's top bit set: tile 5 (w1[26:24]), every
    // coordinate 12 bits wide.
    DisplayListBuilder edges(GbiFamily::F3D);
    edges.tileSize(5, 0x801, 0x9AB, 0xFED, 0xC01).scissor(2, 0x803, 0x805, 0xFFF, 0xABC);
    edges.rdp(0x30, 0x004u << 12 | 0x008u, 6u << 24 | 0x03Cu << 12 | 0x00Cu).end();  // palette load, tile 6
    run(edges);
    EXPECT_EQ(rdp().tiles[5].uls, 0x801);
    EXPECT_EQ(rdp().tiles[5].ult, 0x9AB);
    EXPECT_EQ(rdp().tiles[5].lrs, 0xFED);
    EXPECT_EQ(rdp().tiles[5].lrt, 0xC01);
    EXPECT_EQ(rdp().tiles[6].uls, 0x004);
    EXPECT_EQ(rdp().tiles[6].ult, 0x008);
    EXPECT_EQ(rdp().tiles[6].lrs, 0x03C);
    EXPECT_EQ(rdp().tiles[6].lrt, 0x00C);
    EXPECT_EQ(rdp().scissorStack.top().mode, 2);
    EXPECT_EQ(rdp().scissorStack.top().rect, Prism::FixedPointRect(0x803, 0x805, 0xFFF, 0xABC));
}

TEST_F(GbiDecoderTest, FullSyncClosesTheFrameAndTheListGoesOn) {
    useFamily(Prism::kGbiF3D);
    uint32_t flushes = 0;
    driver.frameFlush = [&](Prism::RendererState&) { flushes++; };
    // The frame's extensions end with it.
    state->setGameRateOverride(20);
    state->setRenderToRamOverride(0);
    state->setExtendedScale(2.0f);
    state->setExtendedAddressing(true);
    state->texcoordInterpolationParams[0] = 1.0f;
    state->texcoordInterpolationParams[1] = 2.0f;
    DisplayListBuilder list(GbiFamily::F3D);
    list.fillColor(1).fullSync().fillColor(2).end();
    run(list);
    EXPECT_EQ(state->gameRateOverride, 0xFFFFu);
    EXPECT_EQ(state->renderToRamOverride, 0xFFu);
    EXPECT_EQ(state->extendedScale, 1.0f);
    EXPECT_EQ(state->extendedAddressing, 0u);
    EXPECT_EQ(state->texcoordInterpolationParams[0], 8092.0f);
    EXPECT_EQ(state->texcoordInterpolationParams[1], 8092.0f);
    EXPECT_EQ(flushes, 1u);
    EXPECT_NE(miRegister & 0x20, 0u);
    EXPECT_EQ(interruptChecks, 1u);
    EXPECT_EQ(rdp().fillColorStack.top(), 2u);
}

// Every family's set-up writes the eleven constants of its numbering, and no others.
TEST(GbiTablesTest, FamiliesGetTheConstantsOfTheirNumbering) {
    using Constants = std::unordered_map<uint32_t, uint32_t>;
    const Constants f3d = {{0, 0},   {1, 0x1},     {2, 0},      {3, 0x2},      {4, 0},     {5, 0x4},
                           {6, 0x2}, {7, 0x200},   {8, 0x1000}, {9, 0x2000},   {10, 0x3000}};
    const Constants f3dex2 = {{0, 0}, {1, 0x4},      {2, 0},     {3, 0x2},     {4, 0},      {5, 0x1},
                              {6, 0}, {7, 0x200000}, {8, 0x200}, {9, 0x400},   {10, 0x600}};
    struct Row {
        Prism::GbiType type;
        const Constants* expected;
    };
    const Row rows[] = {
        {Prism::kGbiF3D, &f3d},       {Prism::kGbiF3DFourTriangles, &f3d}, {Prism::kGbiF3DColorIndex, &f3d},
        {Prism::kGbiF3DIndexByFive, &f3d}, {Prism::kGbiF3DEX, &f3d},      {Prism::kGbiS2DEX, &f3d},
        {Prism::kGbiF3DEX2, &f3dex2}, {Prism::kGbiF3DZEX2, &f3dex2},      {Prism::kGbiL3DEX2, &f3dex2},
        {Prism::kGbiS2DEX2, &f3dex2},
    };
    for (const Row& row : rows) {
        Prism::GbiOpTable table;
        table.clear();
        Prism::setupFamily(table, row.type);
        EXPECT_EQ(table.constants, *row.expected) << "family " << row.type;
    }
}

// The sprite families take exactly the opcodes of their tables over the RDP handlers of a
// GBI-numbered table; every other opcode keeps the RDP handler (or none).
TEST(GbiTablesTest, SpriteFamiliesTakeExactlyTheirOpcodes) {
    std::vector<uint32_t> s2dex = {0x00, 0x01, 0x02, 0x06, 0xAF, 0xB1, 0xB3, 0xB4, 0xB8, 0xB9, 0xBA,
                                   0xBC, 0xC1, 0xC2, 0xC3, 0xC4, 0xE4, 0xFD, 0xFE, 0xFF};
    std::vector<uint32_t> s2dex2 = {0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0xDB, 0xDD, 0xDE, 0xDF,
                                    0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xEF, 0xF1, 0xFD, 0xFE, 0xFF};
    struct Row {
        Prism::GbiType type;
        const std::vector<uint32_t>* opcodes;
    };
    for (const Row& row : {Row{Prism::kGbiS2DEX, &s2dex}, Row{Prism::kGbiS2DEX2, &s2dex2}}) {
        SCOPED_TRACE(row.type);
        Prism::GbiOpTable rdpOnly;
        rdpOnly.clear();
        Prism::installRdpHandlers(rdpOnly, true);
        Prism::GbiOpTable table;
        table.clear();
        Prism::installRdpHandlers(table, true);
        Prism::setupFamily(table, row.type);
        std::vector<uint32_t> taken;
        for (uint32_t op = 0; op < 256; op++) {
            if (table.handlers[op] != rdpOnly.handlers[op]) {
                taken.push_back(op);
                EXPECT_NE(table.handlers[op], nullptr) << op;
            }
        }
        EXPECT_EQ(taken, *row.opcodes);
    }
}

// The four forms of the object texture load share one decoder, at 0xC1-0xC4 in S2DEX and at
// 0x05-0x08 in S2DEX2; the opcodes on either side decode something else.
TEST(GbiTablesTest, ObjectTextureLoadsFillTheirFourOpcodes) {
    struct Row {
        Prism::GbiType type;
        uint32_t first;
    };
    for (const Row& row : {Row{Prism::kGbiS2DEX, 0xC1}, Row{Prism::kGbiS2DEX2, 0x05}}) {
        SCOPED_TRACE(row.type);
        Prism::GbiOpTable table;
        table.clear();
        Prism::installRdpHandlers(table, true);
        Prism::setupFamily(table, row.type);
        const Prism::GbiHandler load = table.handlers[row.first];
        ASSERT_NE(load, nullptr);
        for (uint32_t op = row.first; op < row.first + 4; op++) {
            EXPECT_EQ(table.handlers[op], load) << op;
        }
        EXPECT_NE(table.handlers[row.first - 1], load);
        EXPECT_NE(table.handlers[row.first + 4], load);
    }
}

}  // namespace
