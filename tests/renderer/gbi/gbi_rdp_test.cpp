// Raw RDP buffers: commands carried across buffers, the edge-walker triangles (trapezoids,
// fill triangles, texture coordinates, perspective subdivision, clipping, wide-screen stretch)
// and the rectangles (fill and copy modes, flips, the top-edge correction, wide-screen
// widening and copies, snapping to the scissor).
#include "gbi_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using prism_test::GbiFixture;
using testkit::DisplayListBuilder;
using testkit::GbiFamily;
using testkit::RdpTriangle;

constexpr int32_t kOne = 65536;

class GbiRdpTest : public ::testing::Test, public GbiFixture {
protected:
    void SetUp() override { useFamily(Prism::kGbiF3D); }

    size_t rawVertices() { return workload().rawPositions.size() / 4; }

    void raw(const RdpTriangle& t) {
        DisplayListBuilder b(GbiFamily::Rdp);
        b.rdpTriangle(t);
        runRaw(b);
    }

    // A right triangle from (10, 0) down to y = 10, widening to x = 20.
    static RdpTriangle rightTriangle(uint8_t command) {
        RdpTriangle t;
        t.command = command;
        t.yh = 0;
        t.ym = 40;
        t.yl = 40;
        t.xh = 10 * kOne;
        t.xm = 10 * kOne;
        t.dxmdy = kOne;
        t.xl = 20 * kOne;
        return t;
    }
};

// The image commands of a raw buffer: every field of each, the widths one more than the
// command's field.
TEST_F(GbiRdpTest, RawImageCommandsSetEveryField) {
    DisplayListBuilder b(GbiFamily::Rdp);
    b.raw(0xFD68013F, 0x80123456)   // texture image: format 3, size 1, 320 wide
        .raw(0xFF50027F, 0x00234560)  // colour image: format 2, size 2, 640 wide
        .raw(0xFE000000, 0x00345670);  // depth image
    runRaw(b);
    EXPECT_EQ(rdp().textureImage.fmt, 3);
    EXPECT_EQ(rdp().textureImage.siz, 1);
    EXPECT_EQ(rdp().textureImage.width, 320);
    EXPECT_EQ(rdp().textureImage.address, 0x123456u);
    EXPECT_EQ(rdp().colorImage.fmt, 2);
    EXPECT_EQ(rdp().colorImage.siz, 2);
    EXPECT_EQ(rdp().colorImage.width, 640);
    EXPECT_EQ(rdp().colorImage.address, 0x234560u);
    EXPECT_EQ(rdp().depthImage.address, 0x345670u);
    // The widest texture image: a width field of 0xFFF is 4096 pixels; bits 12-18 belong to no field.
    DisplayListBuilder wide(GbiFamily::Rdp);
    wide.raw(0xFD17FFFF, 0x00000008);
    runRaw(wide);
    EXPECT_EQ(rdp().textureImage.fmt, 0);
    EXPECT_EQ(rdp().textureImage.siz, 2);
    EXPECT_EQ(rdp().textureImage.width, 4096);
    EXPECT_EQ(rdp().textureImage.address, 0x8u);
}

TEST_F(GbiRdpTest, CommandStraddlingBuffersRunsOnceWhenItsLastByteArrives) {
    RdpTriangle t = rightTriangle(0x0F);
    t.tex[2] = kOne;
    DisplayListBuilder b(GbiFamily::Rdp);
    b.rdpTriangle(t);
    ASSERT_EQ(b.size(), 176u);
    b.plant(rdram.data(), 0x100000);
    const uint8_t* p = rdram.data() + 0x100000;
    driver.runRdpCommands(0, p, p + 4);  // not even the first word
    // Ranges with no bytes in them (no start, no end, or an end before the start) leave the
    // held word as it is.
    driver.runRdpCommands(0, p + 100, p + 4);
    driver.runRdpCommands(0, p + 4, nullptr);
    driver.runRdpCommands(0, nullptr, p + 8);
    EXPECT_EQ(rdp().partialHeldBytes, 4u);
    EXPECT_EQ(rdp().partialMissingBytes, 4u);
    driver.runRdpCommands(0, p + 4, p + 50);
    driver.runRdpCommands(0, p + 50, p + 100);
    EXPECT_EQ(state->drawCall.triangleCount, 0u);
    driver.runRdpCommands(0, p + 100, p + 176);  // completes it and holds nothing more
    EXPECT_EQ(state->drawCall.triangleCount, 2u);
    EXPECT_EQ(rdp().partialHeldBytes, 0u);
    EXPECT_EQ(rdp().partialMissingBytes, 0u);

    // A raw texture rectangle split between its two words.
    DisplayListBuilder r(GbiFamily::Rdp);
    r.texRect(0, 0, 32, 32, 0, 64, 0, 1024, 1024).fillColor(4);
    r.plant(rdram.data(), 0x110000);
    const uint8_t* q = rdram.data() + 0x110000;
    const size_t before = workload().rawTexcoords.size();
    driver.runRdpCommands(0, q, q + 12);
    driver.runRdpCommands(0, q + 12, q + 24);
    ASSERT_EQ(workload().rawTexcoords.size(), before + 12);
    EXPECT_FLOAT_EQ(workload().rawTexcoords[before], 2.0f);
    EXPECT_EQ(rdp().fillColorStack.top(), 4u);
}

// Each raw triangle command is four words of edges, eight more with shade, eight with
// texture and two with depth: the command after it is read where it starts.
TEST_F(GbiRdpTest, EveryRawTriangleKindTakesItsWords) {
    const struct {
        uint8_t command;
        uint32_t bytes;
    } kinds[] = {{0x08, 32}, {0x09, 48}, {0x0A, 96}, {0x0B, 112}, {0x0C, 96}, {0x0D, 112}, {0x0E, 160}, {0x0F, 176}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(int(kind.command));
        DisplayListBuilder b(GbiFamily::Rdp);
        b.rdpTriangle(rightTriangle(kind.command));
        ASSERT_EQ(b.size(), kind.bytes);
        b.fillColor(0x100u + kind.command);
        const size_t vertices = rawVertices();
        runRaw(b);
        EXPECT_EQ(driver.commandsRun(), 2u);
        EXPECT_EQ(rdp().fillColorStack.top(), 0x100u + kind.command);
        EXPECT_EQ(rawVertices() - vertices, 6u);
    }
}

TEST_F(GbiRdpTest, ExtendedCommandsInRawBuffersStopAtTheBufferEnd) {
    // A three-command extended rectangle whose last two commands lie past the buffer: the
    // walk stops without reading them.
    DisplayListBuilder b(GbiFamily::Rdp);
    b.extended(0x24, 2, 0).raw(0x00100010, 0x00400040).raw(0, 0x04000400).fillColor(6);
    b.plant(rdram.data(), 0x100000);
    driver.setExtendedOpcode(0x24);
    testing::internal::CaptureStderr();
    driver.runRdpCommands(0, rdram.data() + 0x100000, rdram.data() + 0x100008);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("run past their buffer"), std::string::npos);
    EXPECT_EQ(state->drawCall.triangleCount, 0u);
    driver.runRdpCommands(0, rdram.data() + 0x100000, rdram.data() + 0x100018);
    EXPECT_EQ(state->drawCall.triangleCount, 2u);
    // A whole extended rectangle is followed by the commands after it.
    driver.runRdpCommands(0, rdram.data() + 0x100000, rdram.data() + 0x100020);
    EXPECT_EQ(rdp().fillColorStack.top(), 6u);
}

TEST_F(GbiRdpTest, TrapezoidsFollowTheMiddleVertex) {
    struct Case {
        int16_t yh, ym, yl;
        size_t vertices;  // each trapezoid is a quad: two triangles
    };
    const Case cases[] = {{0, 20, 40, 12}, {0, 0, 40, 6}, {0, 40, 40, 6}};
    for (const Case& c : cases) {
        workload().rawPositions.clear();
        RdpTriangle t = rightTriangle(0x08);
        t.yh = c.yh;
        t.ym = c.ym;
        t.yl = c.yl;
        t.dxldy = -kOne;
        raw(t);
        EXPECT_EQ(rawVertices(), c.vertices) << c.ym;
    }
}

TEST_F(GbiRdpTest, FillTriangleDrawsWithoutColourTextureOrDepth) {
    raw(rightTriangle(0x08));
    ASSERT_EQ(rawVertices(), 6u);
    const Prism::Workload& w = workload();
    for (size_t v = 0; v < 6; v++) {
        EXPECT_EQ(w.rawPositions[4 * v + 2], 0.0f);
        EXPECT_EQ(w.rawPositions[4 * v + 3], 1.0f);
        for (int k = 0; k < 4; k++) {
            EXPECT_EQ(w.rawColors[4 * v + k], 0.0f);
        }
        EXPECT_EQ(w.rawTexcoords[2 * v], 0.0f);
        EXPECT_EQ(w.rawTexcoords[2 * v + 1], 0.0f);
    }
    // The corners: (10, 0), (10, 0), (20, 10), (10, 10).
    EXPECT_FLOAT_EQ(w.rawPositions[0], 10.0f);
    EXPECT_FLOAT_EQ(*std::max_element(w.rawPositions.begin(), w.rawPositions.end()), 20.0f);
    EXPECT_EQ(pair().drawColorArea, Prism::FixedPointRect(40, 0, 80, 40));
    EXPECT_TRUE(pair().drawDepthArea.isNull()) << "the mode writes no depth";
    // Every other bit of the mode writes none either.
    rdp().setOtherMode(0, ~0x20u);
    raw(rightTriangle(0x08));
    EXPECT_TRUE(pair().drawDepthArea.isNull());
    // With depth writes on (other mode bit 5) the same triangle covers the depth area too.
    rdp().setOtherMode(0, 0x20);
    raw(rightTriangle(0x08));
    EXPECT_EQ(pair().drawDepthArea, Prism::FixedPointRect(40, 0, 80, 40));
}

TEST_F(GbiRdpTest, TexturedTriangleWithoutPerspectivePassesSAndTOverSixteen) {
    RdpTriangle t = rightTriangle(0x0A);
    t.tex[0] = 64 * kOne;
    t.tex[1] = 32 * kOne;
    t.tex[2] = kOne;
    raw(t);
    ASSERT_EQ(rawVertices(), 6u);
    for (size_t v = 0; v < 6; v++) {
        EXPECT_FLOAT_EQ(workload().rawTexcoords[2 * v], 4.0f);
        EXPECT_FLOAT_EQ(workload().rawTexcoords[2 * v + 1], 2.0f);
        EXPECT_FLOAT_EQ(workload().rawPositions[4 * v + 3], 1.0f);
    }
    EXPECT_EQ(state->drawCall.textureOn, 1);
}

// Every vertex of a shaded, textured, depth-tested triangle carries each attribute at its own
// place: the start value plus the edge step per line below the top and the x step per pixel
// right of the major edge, each channel with gradients of its own (and a slanted major edge).
TEST_F(GbiRdpTest, EveryAttributeFollowsItsOwnGradients) {
    rdp().setOtherMode(0, 0);
    RdpTriangle t;
    t.command = 0x0F;
    t.yh = 0;
    t.ym = 20;
    t.yl = 40;
    t.xh = 10 * kOne;
    t.dxhdy = kOne / 2;
    t.xm = 10 * kOne;
    t.dxmdy = 2 * kOne;
    t.xl = 20 * kOne;
    t.dxldy = kOne / 2;
    const float base[4] = {100, 50, 10, 200}, dx[4] = {2, -3, 1, -1}, de[4] = {7, 4, -1, -5};
    for (int k = 0; k < 4; k++) {
        t.shade[k] = int32_t(base[k]) * kOne;
        t.shadeDx[k] = int32_t(dx[k]) * kOne;
        t.shadeDe[k] = int32_t(de[k]) * kOne;
    }
    const float texBase[2] = {64, 32}, texDx[2] = {4, -1}, texDe[2] = {-2, 3};
    for (int k = 0; k < 2; k++) {
        t.tex[k] = int32_t(texBase[k]) * kOne;
        t.texDx[k] = int32_t(texDx[k]) * kOne;
        t.texDe[k] = int32_t(texDe[k]) * kOne;
    }
    t.tex[2] = kOne;
    t.z = 0x20000000;  // 0.25, then 1/2048 a pixel and 1/1024 a line
    t.dzdx = 0x00100000;
    t.dzde = 0x00200000;
    raw(t);
    const Prism::Workload& w = workload();
    ASSERT_EQ(rawVertices(), 12u);
    for (size_t v = 0; v < rawVertices(); v++) {
        SCOPED_TRACE(v);
        const float x = w.rawPositions[4 * v], y = w.rawPositions[4 * v + 1];
        const float across = x - (10.0f + 0.5f * y);
        for (int k = 0; k < 4; k++) {
            EXPECT_NEAR(w.rawColors[4 * v + k], (base[k] + de[k] * y + dx[k] * across) / 255.0f, 1e-5f) << k;
        }
        for (int k = 0; k < 2; k++) {
            EXPECT_NEAR(w.rawTexcoords[2 * v + k], (texBase[k] + texDe[k] * y + texDx[k] * across) / 16.0f, 1e-4f)
                << k;
        }
        EXPECT_NEAR(w.rawPositions[4 * v + 2], 0.25f + y / 1024.0f + across / 2048.0f, 1e-6f);
        EXPECT_EQ(w.rawPositions[4 * v + 3], 1.0f);
    }
}

// Each textured triangle names its tile and its mip levels (the draw call keeps levels + 1);
// a change of either alone, or of the texture switch alone, reaches the draw call and starts
// a new one; a triangle that changes none of them joins the call before it.
TEST_F(GbiRdpTest, TexturedTrianglesTakeTheirTileAndLevels) {
    struct Step {
        uint8_t tile, levels;
        bool newCall;
    };
    // The texture is off, with the first step's tile and levels.
    state->drawCall.textureOn = 0;
    state->drawCall.textureTile = 2;
    state->drawCall.textureLevels = 1;
    const Step steps[] = {{2, 0, true}, {5, 0, true}, {5, 3, true}, {5, 3, false}, {1, 3, true}, {1, 6, true}};
    uint32_t triangles = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << int(step.tile) << " " << int(step.levels));
        RdpTriangle t = rightTriangle(0x0A);
        t.tile = step.tile;
        t.levels = step.levels;
        raw(t);
        EXPECT_EQ(state->drawCall.textureOn, 1);
        EXPECT_EQ(state->drawCall.textureTile, step.tile);
        EXPECT_EQ(state->drawCall.textureLevels, step.levels + 1);
        // Each command is a quad of two triangles.
        triangles = (step.newCall ? 0 : triangles) + 2;
        EXPECT_EQ(state->drawCall.triangleCount, triangles);
    }
}

TEST_F(GbiRdpTest, PerspectiveSubdivisionOnlyWhereWChangesUnderShading) {
    rdp().setOtherMode(1u << 19, 0);
    struct Case {
        const char* name;
        int32_t wDx;        // w gradient along x (w is 1 at the left edge; the triangle is 10 wide)
        int32_t wDe;        // and down the edge (the triangle is 10 tall)
        bool shadeGradient;
        bool subdivided;
        float rowEdge = 0.0f;  // when non-zero: the first row of cells ends on this line
        bool perspective = true;
    };
    // "w largest at the top left": across 3% (1 to 0.97), down 0.4% a line. Rows 8 high hold
    // 1 to 0.938 at their corners (6.6%); 4 high, 1 to 0.954 (4.8%).
    const Case cases[] = {{"w changes 3%", 196, 0, true, false},
                          {"w doubles", 6554, 0, true, true},
                          {"w doubles down the edge", 0, 6554, true, true},
                          {"constant shade", 6554, 0, false, false},
                          {"w largest at the top left", -197, -262, true, true, 4.0f},
                          {"w doubles without perspective", 6554, 0, true, false, 0.0f, false}};
    for (const Case& c : cases) {
        rdp().setOtherMode(c.perspective ? 1u << 19 : 0, 0);
        workload().rawPositions.clear();
        RdpTriangle t = rightTriangle(0x0E);
        t.shade[0] = 100 * kOne;
        t.shadeDx[0] = c.shadeGradient ? kOne : 0;
        t.tex[2] = kOne;
        t.texDx[2] = c.wDx;
        t.texDe[2] = c.wDe;
        raw(t);
        EXPECT_EQ(rawVertices() > 6, c.subdivided) << c.name << ": " << rawVertices();
        EXPECT_GT(rawVertices(), 0u) << c.name;
        if (c.rowEdge != 0.0f) {
            size_t onEdge = 0;
            for (size_t v = 0; v < rawVertices(); v++) {
                onEdge += std::fabs(workload().rawPositions[4 * v + 1] - c.rowEdge) < 1e-4f ? 1 : 0;
            }
            EXPECT_GT(onEdge, 0u) << c.name;
        }
    }
    // A triangle wide at its top, whose top right corner alone holds the least w (0.97, with
    // 1.004 a line down): rows 8 high span 6.4%, rows 4 high 4.7%, so the first row ends at 4.
    rdp().setOtherMode(1u << 19, 0);
    workload().rawPositions.clear();
    RdpTriangle t = rightTriangle(0x0E);
    t.ym = 0;
    t.xm = 20 * kOne;
    t.dxmdy = 0;
    t.dxldy = -kOne;
    t.shade[0] = 100 * kOne;
    t.shadeDx[0] = kOne;
    t.tex[2] = kOne;
    t.texDx[2] = -197;
    t.texDe[2] = 262;
    raw(t);
    std::set<float> rowEdges;
    for (size_t v = 0; v < rawVertices(); v++) {
        rowEdges.insert(workload().rawPositions[4 * v + 1]);
    }
    EXPECT_EQ(rowEdges.count(4.0f), 1u) << rawVertices();
}

TEST_F(GbiRdpTest, TriangleOutsideTheScissorDrawsNothing) {
    rdp().setScissor(0, 400, 0, 800, 800);
    const uint32_t calls = workload().drawCallCount;
    raw(rightTriangle(0x08));
    EXPECT_EQ(rawVertices(), 0u);
    EXPECT_EQ(state->drawCall.triangleCount, 0u);
    EXPECT_EQ(workload().drawCallCount, calls);
}

TEST_F(GbiRdpTest, ExpandStretchesFullWidthRawTrianglesFromTheEdge) {
    user.aspectRatio = Prism::RenderUserConfig::AspectRatio::Expand;
    rdp().setColorImage(0, 2, 320, 0x300000);
    rdp().setScissor(0, 0, 0, 1280, 960);
    // A left edge a quarter pixel inside the 1.5-pixel reach of the screen's edge stays where
    // it is and marks nothing; at 1.5 it is moved out.
    for (const auto& [xh, minX, widened] : {std::tuple{kOne * 7 / 4, 1.75f, 0}, std::tuple{kOne * 3 / 2, -160.0f, 1}}) {
        RdpTriangle near = rightTriangle(0x08);
        near.xh = xh;
        near.xm = xh;
        const size_t first = rawVertices();
        raw(near);
        ASSERT_GT(rawVertices(), first);
        float least = 1e9f;
        for (size_t v = first; v < rawVertices(); v++) {
            least = std::min(least, workload().rawPositions[4 * v]);
        }
        EXPECT_FLOAT_EQ(least, minX);
        EXPECT_EQ(state->drawCall.widened, widened);
    }
    RdpTriangle t = rightTriangle(0x0C);
    t.xh = kOne / 2;
    t.xm = kOne / 2;
    t.xl = 20 * kOne;
    t.shade[0] = 100 * kOne;
    t.shadeDx[0] = kOne / 10;
    const size_t before = rawVertices();
    raw(t);
    ASSERT_GT(rawVertices(), before);
    const Prism::Workload& w = workload();
    float minX = 1e9f, colourAtMin = 0.0f;
    for (size_t v = before; v < rawVertices(); v++) {
        if (w.rawPositions[4 * v] < minX) {
            minX = w.rawPositions[4 * v];
            colourAtMin = w.rawColors[4 * v];
        }
    }
    EXPECT_FLOAT_EQ(minX, -160.0f);
    // Extrapolated along x from the major edge at 0.5: 100 + 0.1 x (-160.5).
    EXPECT_NEAR(colourAtMin, (100.0f - 16.05f) / 255.0f, 1e-4f);
    EXPECT_EQ(state->drawCall.widened, 1);
}

// A raw triangle is widened under Expand only when the scissor starts at x = 0 and reaches the
// colour image's last pixel (width x 4 - 4 in quarter pixels); then its edge 1.5 pixels from
// the left moves out by half the scissor's width.
TEST_F(GbiRdpTest, ExpandWidensTrianglesOnlyUnderAFullWidthScissor) {
    struct Row {
        const char* name;
        bool expand;
        uint32_t ulx, lrx;
        float minX;
    };
    const Row rows[] = {
        {"right edge at the last pixel", true, 0, 1276, -159.5f},
        {"right edge short of the last pixel", true, 0, 1275, 1.5f},
        {"left edge one past 0", true, 1, 1280, 1.5f},
        {"not Expand", false, 0, 1280, 1.5f},
    };
    rdp().setColorImage(0, 2, 320, 0x300000);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        user.aspectRatio = row.expand ? Prism::RenderUserConfig::AspectRatio::Expand
                                      : Prism::RenderUserConfig::AspectRatio::Original;
        rdp().setScissor(0, int32_t(row.ulx), 0, int32_t(row.lrx), 960);
        state->drawCall.widened = 0;
        RdpTriangle t = rightTriangle(0x08);
        t.xh = kOne * 3 / 2;
        t.xm = kOne * 3 / 2;
        const size_t first = rawVertices();
        raw(t);
        ASSERT_GT(rawVertices(), first);
        float least = 1e9f;
        for (size_t v = first; v < rawVertices(); v++) {
            least = std::min(least, workload().rawPositions[4 * v]);
        }
        EXPECT_FLOAT_EQ(least, row.minX);
        EXPECT_EQ(state->drawCall.widened, row.minX < 0.0f ? 1 : 0);
    }
}

// A triangle from y = 2 whose middle vertex at y = 7 splits it in two: the high and middle
// edges run from the top line, the low edge from the middle vertex (15, 7) back to x = 10 at
// y = 12, the high edge leaning left by a quarter pixel a line.
TEST_F(GbiRdpTest, EachEdgeRunsFromItsOwnStartLine) {
    RdpTriangle t = rightTriangle(0x08);
    t.yh = 8;
    t.ym = 28;
    t.yl = 48;
    t.dxhdy = -kOne / 4;
    t.xl = 15 * kOne;
    t.dxldy = -kOne;
    raw(t);
    ASSERT_GT(rawVertices(), 0u);
    std::set<std::pair<float, float>> corners;
    for (size_t v = 0; v < rawVertices(); v++) {
        corners.insert({workload().rawPositions[4 * v], workload().rawPositions[4 * v + 1]});
    }
    EXPECT_EQ(corners, (std::set<std::pair<float, float>>{{10, 2}, {15, 7}, {8.75f, 7}, {7.5f, 12}, {10, 12}}));
}

// Rectangles.

// A texture rectangle draws from its tile at one level, whatever the levels of the draw
// before it on the same tile. When it turns texturing on, or changes the tile or the levels,
// its draw call takes its tiles anew; with all three as before it keeps the ones it has.
TEST_F(GbiRdpTest, TextureRectanglesDrawAtOneLevel) {
    struct Case {
        const char* what;
        uint8_t textureOn, tile, levels;
        bool takesTiles;
    };
    const Case cases[] = {
        {"texturing off before", 0, 3, 1, true},
        {"another tile before", 1, 2, 1, true},
        {"two levels before", 1, 3, 2, true},
        {"all as before", 1, 3, 1, false},
    };
    rdp().tiles[3].line = 8;
    rdp().tiles[3].fmt = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The LOD bit, applied: the draw samples as many tiles as levels.
        rdp().setOtherMode(1u << 16, 0);
        state->drawCall.otherModeH = 1u << 16;
        state->drawCall.textureOn = c.textureOn;
        state->drawCall.textureTile = c.tile;
        state->drawCall.textureLevels = c.levels;
        state->drawCall.tileCount = 0;  // what the draw before it sampled
        state->dirtyMask = 0;
        DisplayListBuilder b(GbiFamily::Rdp);
        b.texRect(0, 0, 32, 32, 3, 0, 0, 1024, 1024);
        runRaw(b);
        const Prism::DrawCall& d = state->drawCall;
        EXPECT_EQ(d.textureOn, 1);
        EXPECT_EQ(d.textureTile, 3);
        EXPECT_EQ(d.textureLevels, 1);
        ASSERT_EQ(d.tileCount, c.takesTiles ? 1u : 0u);
        if (c.takesTiles) {
            EXPECT_EQ(workload().drawCallTiles[d.tileStart].tile, rdp().tiles[3]);
        }
    }
}

// Rectangles share one projection of type 3 while nothing else draws between them; an RDP
// triangle between two rectangles opens a projection of type 4, and the next rectangle a new 3.
TEST_F(GbiRdpTest, RectanglesGatherInARectangleProjection) {
    rdp().setOtherMode(0, 0);
    DisplayListBuilder rects(GbiFamily::Rdp);
    rects.texRect(0, 0, 32, 32, 0, 0, 0, 1024, 1024).texRect(40, 0, 72, 32, 0, 0, 0, 1024, 1024);
    runRaw(rects);
    raw(rightTriangle(0x08));
    DisplayListBuilder last(GbiFamily::Rdp);
    last.texRect(0, 40, 32, 72, 0, 0, 0, 1024, 1024);
    runRaw(last);
    state->flush();
    const Prism::FramebufferPair& fp = pair();
    ASSERT_EQ(fp.projectionCount, 3u);
    const uint32_t types[] = {3, 4, 3}, draws[] = {2, 1, 1};
    for (uint32_t j = 0; j < 3; j++) {
        EXPECT_EQ(fp.projections[j].type, types[j]) << j;
        EXPECT_EQ(fp.projections[j].transformIndex, 0u) << j;
        EXPECT_EQ(fp.projections[j].drawCount, draws[j]) << j;
    }
}

TEST_F(GbiRdpTest, FillRectangleInFillModeCoversWholePixels) {
    rdp().setOtherMode(3u << 20, 0);
    DisplayListBuilder b(GbiFamily::F3D);
    b.fillRect(0, 0, 319 * 4, 239 * 4).end();
    run(b);
    EXPECT_EQ(state->drawCall.rect, Prism::FixedPointRect(0, 0, 1279, 959));
    EXPECT_EQ(state->drawCall.rect.width(true, true), 320);
    EXPECT_EQ(state->drawCall.rect.height(true, true), 240);
    EXPECT_EQ(state->drawCall.triangleCount, 2u);
    // Equal left and right edges still cover one whole column.
    b = DisplayListBuilder(GbiFamily::F3D);
    b.fillRect(40, 0, 40, 40).end();
    run(b);
    EXPECT_EQ(state->drawCall.rect, Prism::FixedPointRect(40, 0, 43, 43));
    EXPECT_EQ(state->drawCall.rect.width(true, true), 1);
    // And equal top and bottom edges one whole row.
    b = DisplayListBuilder(GbiFamily::F3D);
    b.fillRect(0, 40, 40, 40).end();
    run(b);
    EXPECT_EQ(state->drawCall.rect, Prism::FixedPointRect(0, 40, 43, 43));
    EXPECT_EQ(state->drawCall.rect.height(true, true), 1);
    // Inverted fill rectangles are dropped.
    b = DisplayListBuilder(GbiFamily::F3D);
    b.fillRect(40, 0, 0, 40).end();
    run(b);
    EXPECT_EQ(state->drawCall.triangleCount, 2u);
}

TEST_F(GbiRdpTest, TextureRectangleCoordinates) {
    struct Case {
        const char* name;
        uint32_t otherModeH;
        uint32_t uly;
        bool flip;
        int16_t s, t;  // 10.5 texels
        int16_t dsdx, dtdy;  // 5.10 texels a pixel
        int16_t expectDsdx;
        float corners[4][2];  // top left, top right, bottom left, bottom right
    };
    const Case cases[] = {
        {"1-cycle", 0, 0, false, 0, 0, 1024, 1024, 1024, {{0, 0}, {16, 0}, {0, 8}, {16, 8}}},
        {"copy mode", 2u << 20, 0, false, 0, 0, 4096, 1024, 1024, {{0, 0}, {16, 0}, {0, 8}, {16, 8}}},
        {"flipped", 0, 0, true, 0, 0, 1024, 1024, 1024, {{0, 0}, {0, 16}, {8, 0}, {8, 16}}},
        {"top fraction", 0, 1, false, 0, 0, 1024, 1024, 1024, {{0, 1}, {16, 1}, {0, 9}, {16, 9}}},
        // S from (1, 2) two texels a pixel along x, T half a texel along y; flipped, S runs
        // down and T across.
        {"start and steps", 0, 0, false, 32, 64, 2048, 512, 2048, {{1, 2}, {33, 2}, {1, 6}, {33, 6}}},
        {"start and steps flipped", 0, 0, true, 32, 64, 2048, 512, 2048, {{1, 2}, {1, 10}, {17, 2}, {17, 10}}},
        // Starts with bit 10 set: 33 texels (0x420) down, 34.5 (0x450) across.
        {"starts past 32 texels", 0, 0, false, 0x450, 0x420, 1024, 1024, 1024,
         {{34.5f, 33}, {50.5f, 33}, {34.5f, 41}, {50.5f, 41}}},
        // Every bit of T (-1/32) and the low fourteen of its step: 8 rows of 0x3FFF.
        {"every bit of t and of its step", 0, 0, false, 0x450, -1, 1024, 0x3FFF, 1024,
         {{34.5f, -0.03125f}, {50.5f, -0.03125f}, {34.5f, 127.9375f}, {50.5f, 127.9375f}}},
        // A negative T step (0xFC00, the top six bits): T runs back from 8 texels to 0.
        {"t stepping back", 0, 0, false, 0, 0x100, 1024, -1024, 1024, {{0, 8}, {16, 8}, {0, 0}, {16, 0}}},
    };
    // Each as a display list's three commands and as a raw RDP buffer's two.
    for (const GbiFamily family : {GbiFamily::F3D, GbiFamily::Rdp}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (family == GbiFamily::Rdp ? ", raw" : ""));
            workload().rawTexcoords.clear();
            rdp().setOtherMode(c.otherModeH, 0);
            // 16 x 8 pixels (copy mode includes the last column and row).
            const uint32_t lrx = c.otherModeH != 0 ? 60 : 64;
            const uint32_t lry = c.otherModeH != 0 ? 28 : 32;
            DisplayListBuilder b(family);
            b.texRect(0, c.uly, lrx, lry + c.uly, 0, c.s, c.t, c.dsdx, c.dtdy, c.flip);
            if (family == GbiFamily::Rdp) {
                runRaw(b);
            } else {
                b.end();
                run(b);
            }
            EXPECT_EQ(state->drawCall.dsdx, c.expectDsdx);
            EXPECT_EQ(state->drawCall.dtdy, c.dtdy);
            const auto& tc = workload().rawTexcoords;
            ASSERT_EQ(tc.size(), 12u);
            for (int k = 0; k < 4; k++) {
                EXPECT_FLOAT_EQ(tc[2 * k], c.corners[k][0]) << k;
                EXPECT_FLOAT_EQ(tc[2 * k + 1], c.corners[k][1]) << k;
            }
        }
    }
}

// The rectangle's four corners and tile, each field told apart from its neighbours: the
// lower right's fields end at bits 12 and 0 and reach bit 11, the tile (5) has bit 27 set
// above it, which belongs to no field.
TEST_F(GbiRdpTest, TextureRectangleFieldsOfBothForms) {
    rdp().setOtherMode(0, 0);
    for (const GbiFamily family : {GbiFamily::F3D, GbiFamily::Rdp}) {
        SCOPED_TRACE(family == GbiFamily::Rdp ? "raw" : "display list");
        DisplayListBuilder b(family);
        b.texRect(0x011, 0x023, 0x805, 0xA03, 8 | 5, 0, 0, 1024, 1024);
        if (family == GbiFamily::Rdp) {
            runRaw(b);
        } else {
            b.end();
            run(b);
        }
        EXPECT_EQ(state->drawCall.rect, Prism::FixedPointRect(0x011, 0x023, 0x805, 0xA03));
        EXPECT_EQ(state->drawCall.textureTile, 5);
    }
}

// An extended rectangle stretched by its alignment offsets far past the screen, with the
// largest step: the end coordinate is s + span x dsdx / 1024 texels, with no wrap-around in
// the sum.
TEST_F(GbiRdpTest, WideExtendedRectanglesKeepTheirTextureCoordinates) {
    rdp().setOtherMode(0, 0);
    Prism::AlignmentRecord align;
    align.lrxOffset = 76000;  // to 20000 pixels
    align.lryOffset = 76000;
    Prism::drawTexRectAligned(*state, 0, 0, 4000, 4000, 0, 64, -64, 32767, 32767, false, align);
    const auto& tc = workload().rawTexcoords;
    ASSERT_EQ(tc.size(), 12u);
    const double span = 20000.0;
    const double s1 = 64.0 / 32.0 + span * 32767.0 / 1024.0;
    const double t1 = -64.0 / 32.0 + span * 32767.0 / 1024.0;
    EXPECT_FLOAT_EQ(tc[0], 2.0f);
    EXPECT_FLOAT_EQ(tc[1], -2.0f);
    EXPECT_FLOAT_EQ(tc[6], float(s1));  // bottom right
    EXPECT_FLOAT_EQ(tc[7], float(t1));
}

TEST_F(GbiRdpTest, ExpandWidensWrappingRawRectanglesFromTheLeftEdge) {
    user.aspectRatio = Prism::RenderUserConfig::AspectRatio::Expand;
    rdp().setColorImage(0, 2, 320, 0x300000);
    rdp().setScissor(0, 0, 0, 1280, 960);
    DisplayListBuilder b(GbiFamily::Rdp);
    b.tile(0, 0, 2, 8, 0, 0, 5).texRect(0, 0, 640, 64, 0, 0, 0, 1024, 1024);
    runRaw(b);
    EXPECT_EQ(state->drawCall.rect.ulx, -1280);
    EXPECT_EQ(state->drawCall.widened, 1);
    // s moved back by dsdx x width / 128 = 10240 (320 texels).
    EXPECT_FLOAT_EQ(workload().rawTexcoords[0], -320.0f);

    // A narrow wrapping rectangle at the edge is not drawn at all.
    const size_t before = workload().rawTexcoords.size();
    DisplayListBuilder narrow(GbiFamily::Rdp);
    narrow.texRect(0, 0, 16, 64, 0, 0, 0, 1024, 1024);
    runRaw(narrow);
    EXPECT_EQ(workload().rawTexcoords.size(), before);

    // The same at the right edge (within a pixel of it); narrower than 8 pixels only, and a
    // quarter pixel further from the edge it is drawn.
    struct Row {
        const char* what;
        uint32_t ulx, lrx;
        bool drawn;
    };
    const Row rows[] = {
        {"narrow, a pixel short of the right edge", 1260, 1276, false},
        {"narrow, a pixel and a quarter short", 1259, 1275, true},
        {"narrow, at the right edge", 1264, 1280, false},
        {"eight pixels wide at the left edge", 0, 32, true},
        {"just under eight pixels at the left edge", 0, 31, false},
    };
    // Touching neither edge, a wrapping rectangle is drawn where it is.
    {
        DisplayListBuilder middle(GbiFamily::Rdp);
        middle.texRect(400, 0, 640, 64, 0, 0, 0, 1024, 1024);
        runRaw(middle);
        EXPECT_EQ(state->drawCall.rect.ulx, 400);
        EXPECT_EQ(state->drawCall.rect.lrx, 640);
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const size_t count = workload().rawTexcoords.size();
        DisplayListBuilder one(GbiFamily::Rdp);
        one.texRect(row.ulx, 0, row.lrx, 64, 0, 0, 0, 1024, 1024);
        runRaw(one);
        EXPECT_EQ(workload().rawTexcoords.size() > count, row.drawn);
    }
}

// A wrapping rectangle at the left edge is widened only in a raw buffer, under Expand, not
// flipped, under a real scissor from x <= 0 to at least one pixel short of the image's
// right edge, and centred: each of these alone keeps it as it is. One at the right edge is
// widened by the scissor's width to the right; one touching both edges is left alone.
TEST_F(GbiRdpTest, ExpandWidensOnlyUnderEveryCondition) {
    struct Row {
        const char* what;
        bool raw, expand, flip;
        int32_t scissorLeft, scissorRight, scissorTop;  // quarter pixels; below 960 at the top: null
        uint16_t leftOrigin, rightOrigin;
        int32_t ulx;  // the rectangle's left edge after the widening (0: kept)
        uint32_t cms = 0;      // the tile's s clamp and mirror bits (mask 5)
        int16_t dsdx = 1024;
        uint32_t rectLeft = 0, rectRight = 640;  // the rectangle drawn, quarter pixels
        int32_t lrx = 640;                       // its right edge after the widening
    };
    const Row rows[] = {
        {"all conditions", true, true, false, 0, 1280, 0, 2048, 2048, -1280},
        {"a display list's", false, true, false, 0, 1280, 0, 2048, 2048, 0},
        {"not Expand", true, false, false, 0, 1280, 0, 2048, 2048, 0},
        {"flipped", true, true, true, 0, 1280, 0, 2048, 2048, 0},
        {"a null scissor", true, true, false, 0, 1280, 964, 2048, 2048, 0},
        {"scissor from x = 1/4", true, true, false, 1, 1280, 0, 2048, 2048, 0},
        {"scissor one pixel short", true, true, false, 0, 1276, 0, 2048, 2048, -1276},
        {"scissor a quarter more short", true, true, false, 0, 1275, 0, 2048, 2048, 0},
        {"left origin moved", true, true, false, 0, 1280, 0, 0, 2048, 0},
        {"right origin moved", true, true, false, 0, 1280, 0, 2048, 0, 0},
        // A clamped tile is widened only when the rectangle does not step across it.
        {"a clamped tile", true, true, false, 0, 1280, 0, 2048, 2048, 0, 2},
        {"a clamped tile with no step", true, true, false, 0, 1280, 0, 2048, 2048, -1280, 2, 0},
        {"at the right edge", true, true, false, 0, 1280, 0, 2048, 2048, 640, 0, 1024, 640, 1280, 2560},
        {"a pixel short of the right edge", true, true, false, 0, 1280, 0, 2048, 2048, 640, 0, 1024, 640, 1276,
         2556},
        {"a pixel and a quarter short of it", true, true, false, 0, 1280, 0, 2048, 2048, 640, 0, 1024, 640, 1275,
         1275},
        {"touching both edges", true, true, false, 0, 1280, 0, 2048, 2048, 0, 0, 1024, 0, 1280, 1280},
    };
    rdp().setColorImage(0, 2, 320, 0x300000);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        user.aspectRatio = row.expand ? Prism::RenderUserConfig::AspectRatio::Expand
                                      : Prism::RenderUserConfig::AspectRatio::Original;
        rdp().setScissor(0, row.scissorLeft, row.scissorTop, row.scissorRight, 960);
        rdp().rectAlign.leftOrigin = row.leftOrigin;
        rdp().rectAlign.rightOrigin = row.rightOrigin;
        DisplayListBuilder b(row.raw ? GbiFamily::Rdp : GbiFamily::F3D);
        b.tile(0, 0, 2, 8, 0, row.cms, 5)
            .texRect(row.rectLeft, 0, row.rectRight, 64, 0, 0, 0, row.dsdx, 1024, row.flip);
        if (row.raw) {
            runRaw(b);
        } else {
            b.end();
            run(b);
        }
        EXPECT_EQ(state->drawCall.rect.ulx, row.ulx);
        EXPECT_EQ(state->drawCall.rect.lrx, row.lrx);
        const bool widened = row.ulx != int32_t(row.rectLeft) || row.lrx != int32_t(row.rectRight);
        EXPECT_EQ(state->drawCall.widened, widened ? 1 : 0);
    }
}

TEST_F(GbiRdpTest, ExtendedRectangleCountDrawsCopiesBesideTheScreen) {
    rdp().setColorImage(0, 2, 320, 0x300000);
    DisplayListBuilder target(GbiFamily::F3D);
    for (int i = 0; i < 3; i++) {
        target.texRect(400, 400, 464, 464, 0, 0, 0, 1024, 1024);
    }
    target.end();
    target.plant(rdram.data(), 0x120000);
    // Every draw call's left and right edges and screen copy, the closed ones of the current
    // pair and the open one once it has triangles.
    const auto drawn = [&] {
        std::vector<std::array<int32_t, 3>> calls;
        const Prism::FramebufferPair& pair = workload().currentFramebufferPair();
        for (uint32_t j = 0; j < pair.projectionCount; j++) {
            for (uint32_t d = 0; d < pair.projections[j].drawCount; d++) {
                const Prism::DrawCall& call = pair.projections[j].drawCalls[d].drawCall;
                calls.push_back({call.rect.ulx, call.rect.lrx, call.screenCopy});
            }
        }
        if (state->drawCall.triangleCount != 0) {
            calls.push_back({state->drawCall.rect.ulx, state->drawCall.rect.lrx, state->drawCall.screenCopy});
        }
        return calls;
    };
    // Outside Expand the counted rectangles are drawn once each, with no copies. In Expand each
    // counted one is followed by its copies a screen (1280 quarter pixels) to the left and to
    // the right, each a draw call of its own marked as the left (-1) or right (+1) copy.
    using Aspect = Prism::RenderUserConfig::AspectRatio;
    using Call = std::array<int32_t, 3>;
    const Call own{400, 464, 0}, left{400 - 1280, 464 - 1280, -1}, right{400 + 1280, 464 + 1280, 1};
    const struct {
        Aspect aspect;
        std::vector<Call> calls;
    } cases[] = {{Aspect::Expand, {own, left, right, own, left, right, own}}, {Aspect::Original, {own, own, own}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.aspect));
        user.aspectRatio = c.aspect;
        const size_t before = workload().rawPositions.size();
        const size_t callsBefore = drawn().size();
        DisplayListBuilder b(GbiFamily::F3D);
        b.raw(0x06008002, 0x120000).end();  // call with two extended rectangles
        run(b);
        EXPECT_EQ((workload().rawPositions.size() - before) / 4, size_t(6 * c.calls.size()));
        EXPECT_EQ(rdp().extendedRectCount, 0);
        const std::vector<Call> calls = drawn();
        EXPECT_EQ(std::vector<Call>(calls.begin() + long(callsBefore), calls.end()), c.calls);
    }
    // A rectangle flagged with bit 1 is itself the copy: bit 0 puts it one screen to the left.
    user.aspectRatio = Aspect::Expand;
    for (const auto& [flags, ulx] : {std::pair{3u, 400 - 1280}, std::pair{2u, 400}}) {
        DisplayListBuilder flagged(GbiFamily::F3D);
        flagged.texRect(400, 400, 464, 464, 0, 0, 0, 1024, 1024, false, flags).end();
        run(flagged);
        EXPECT_EQ(state->drawCall.rect.ulx, ulx) << flags;
        EXPECT_EQ(state->drawCall.widened, 1) << flags;
    }
    // The flipped form leaves those bits alone: the same flags move nothing.
    DisplayListBuilder flipped(GbiFamily::F3D);
    flipped.texRect(400, 400, 464, 464, 0, 0, 0, 1024, 1024, true, 3).end();
    run(flipped);
    EXPECT_EQ(state->drawCall.rect.ulx, 400);
    // A flagged copy among counted rectangles is drawn once, as one quad: top left, top right,
    // bottom left, bottom right, then top right and bottom left again.
    DisplayListBuilder copy(GbiFamily::F3D);
    copy.texRect(400, 400, 464, 464, 0, 0, 0, 1024, 1024, false, 3).end();
    copy.plant(rdram.data(), 0x121000);
    const size_t before = workload().rawPositions.size();
    DisplayListBuilder counted(GbiFamily::F3D);
    counted.raw(0x06008002, 0x121000).end();
    run(counted);
    const std::vector<float> positions(workload().rawPositions.begin() + long(before), workload().rawPositions.end());
    EXPECT_EQ(positions, (std::vector<float>{-1, 1, 0, 1, 1, 1, 0, 1, -1, -1, 0, 1, 1, -1, 0, 1, 1, 1, 0, 1, -1, -1, 0, 1}));
}

// A flagged copy outside Expand is drawn once where it is and still uses up one counted
// rectangle; with none counted the count stays at zero.
TEST_F(GbiRdpTest, AFlaggedCopyOutsideExpandTakesOneFromTheCount) {
    rdp().setColorImage(0, 2, 320, 0x300000);
    user.aspectRatio = Prism::RenderUserConfig::AspectRatio::Original;
    DisplayListBuilder target(GbiFamily::F3D);
    target.texRect(400, 400, 464, 464, 0, 0, 0, 1024, 1024, false, 3).end();
    target.plant(rdram.data(), 0x120000);
    for (const auto& [count, after] : {std::pair{2u, 1}, std::pair{0u, 0}}) {
        SCOPED_TRACE(count);
        const size_t before = rawVertices();
        DisplayListBuilder b(GbiFamily::F3D);
        b.raw(0x06008000 | count, 0x120000).end();  // a call that counts the extended rectangles
        run(b);
        EXPECT_EQ(rdp().extendedRectCount, after);
        EXPECT_EQ(rawVertices() - before, 6u);
        EXPECT_EQ(state->drawCall.rect.ulx, 400);
    }
}

// A texture rectangle of no width or no height draws nothing; a quarter pixel of each draws.
TEST_F(GbiRdpTest, TextureRectanglesOfNoAreaDrawNothing) {
    struct Row {
        int32_t lrx, lry;
        size_t vertices;
    };
    for (const Row& row : {Row{400, 464, 0}, Row{464, 400, 0}, Row{401, 401, 6}}) {
        SCOPED_TRACE(row.lrx * 1000 + row.lry);
        const size_t before = rawVertices();
        DisplayListBuilder b(GbiFamily::F3D);
        b.texRect(400, 400, row.lrx, row.lry, 0, 0, 0, 1024, 1024).end();
        run(b);
        EXPECT_EQ(rawVertices() - before, row.vertices);
    }
}

// A textured rectangle widens its tile's texel bounds by what it shows: under a scissor that
// cuts it, by the texels at the clipped box's edges (each edge rounded up to whole pixels,
// offsets from the rectangle's rounded-up corner); under one that holds it, by its own
// corners. The rectangle runs from (0.5, 1.5) to (16, 9.5) pixels (its corner rounds up to
// (1, 2)), one texel a pixel from (0, 0); the top's fraction adds one texel to T.
TEST_F(GbiRdpTest, TexturedRectanglesWidenTheirTilesBoundsByWhatTheyShow) {
    rdp().setOtherMode(0, 0);
    struct Case {
        const char* name;
        bool flip;
        uint32_t scissor[4];  // quarter pixels
        int32_t minS, minT, maxS, maxT;
    };
    const Case cases[] = {
        // Clipped to (4, 5) - (12, 8) whole pixels: 3 to 11 across, 3 to 6 down, plus 1.
        {"cut by the scissor", false, {16, 17, 48, 30}, 3, 4, 11, 7},
        // Flipped, S runs down (3 to 6) and T across (3 to 11, plus 1).
        {"cut by the scissor, flipped", true, {16, 17, 48, 30}, 3, 4, 6, 12},
        // The whole rectangle: 15 texels across and 8 down from the start, T one further.
        {"inside the scissor", false, {0, 0, 1280, 960}, 0, 1, 15, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DisplayListBuilder b(GbiFamily::F3D);
        b.combine(0xFFFFFF, 0xFFFCF279)  // the texel colour and alpha in both cycles
            .tile(0, 0, 2, 2, 0)
            .tileSize(0, 0, 0, 60, 60)
            .scissor(0, c.scissor[0], c.scissor[1], c.scissor[2], c.scissor[3])
            .texRect(2, 6, 64, 38, 0, 0, 0, 1024, 1024, c.flip)
            .end();
        run(b);
        ASSERT_EQ(state->drawCall.tileCount, 1u);
        const Prism::DrawCallTile& tile = workload().drawCallTiles.at(state->drawCall.tileStart);
        EXPECT_EQ(tile.minTexcoordS, c.minS);
        EXPECT_EQ(tile.minTexcoordT, c.minT);
        EXPECT_EQ(tile.maxTexcoordS, c.maxS);
        EXPECT_EQ(tile.maxTexcoordT, c.maxT);
    }
}

TEST_F(GbiRdpTest, FixLRSnapsRectanglesToTheScissor) {
    rdp().setScissor(0, 0, 0, 1280, 960);
    for (bool fix : {true, false}) {
        enhancement.fixRectLR = fix;
        DisplayListBuilder b(GbiFamily::F3D);
        b.fillRect(0, 0, 1277, 900).end();
        run(b);
        EXPECT_EQ(state->drawCall.rect.lrx, fix ? 1280 : 1277);
    }
    // A rectangle starting at the scissor's edge keeps its own end; one starting a quarter
    // pixel inside is snapped. The same on each axis.
    enhancement.fixRectLR = true;
    struct Row {
        int32_t ulx, uly, lrx, lry;
        Prism::FixedPointRect drawn;
    };
    const Row rows[] = {
        {1280, 0, 1283, 900, {1280, 0, 1283, 900}},
        {1279, 0, 1283, 900, {1279, 0, 1280, 900}},
        {0, 960, 100, 963, {0, 960, 100, 963}},
        {0, 959, 100, 963, {0, 959, 100, 960}},
        // Ends five quarter pixels from the edge stay; four are snapped.
        {0, 0, 1285, 900, {0, 0, 1285, 900}},
        {0, 0, 1284, 900, {0, 0, 1280, 900}},
        {0, 0, 100, 965, {0, 0, 100, 965}},
        {0, 0, 100, 964, {0, 0, 100, 960}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.ulx << ", " << row.uly << " to " << row.lrx << ", " << row.lry);
        DisplayListBuilder b(GbiFamily::F3D);
        b.fillRect(uint32_t(row.ulx), uint32_t(row.uly), uint32_t(row.lrx), uint32_t(row.lry)).end();
        run(b);
        EXPECT_EQ(state->drawCall.rect, row.drawn);
    }
}

}  // namespace
