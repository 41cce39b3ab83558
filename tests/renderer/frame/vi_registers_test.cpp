// The VI register snapshot: the shown picture's address and size, and the rate history.
#include "prism/frame/vi_registers.h"

#include <gtest/gtest.h>

namespace {

using Prism::VIRegisters;

VIRegisters makeVI(uint32_t status, uint32_t origin, uint32_t width, uint32_t hStart, uint32_t hEnd, uint32_t vStart,
                   uint32_t vEnd, uint32_t xScale, uint32_t yScale, uint32_t currentLine = 0) {
    VIRegisters vi;
    vi.words[VIRegisters::kStatus] = status;
    vi.words[VIRegisters::kOrigin] = origin;
    vi.words[VIRegisters::kWidth] = width;
    vi.words[VIRegisters::kCurrentLine] = currentLine;
    vi.words[VIRegisters::kHorizontalVideo] = hStart << 16 | hEnd;
    vi.words[VIRegisters::kVerticalVideo] = vStart << 16 | vEnd;
    vi.words[VIRegisters::kXScale] = xScale;
    vi.words[VIRegisters::kYScale] = yScale;
    return vi;
}

TEST(VIRegisters, ShownPictureSizes) {
    struct Case {
        const char* name;
        VIRegisters vi;
        uint32_t width, height;
    };
    const Case cases[] = {
        {"NTSC 16-bit", makeVI(2, 0x100280, 320, 108, 748, 37, 511, 0x200, 0x400), 320, 240},
        {"serrate 640 halves", makeVI(0x42, 0x100500, 640, 108, 748, 37, 511, 0x200, 0x400), 320, 476},
        // 320 pixels shown: a width of 600 is exactly 1.875 times that and stays; 601 halves.
        {"serrate 600 stays whole", makeVI(0x42, 0x100500, 600, 108, 748, 37, 511, 0x200, 0x400), 600, 240},
        {"serrate 601 halves", makeVI(0x42, 0x100500, 601, 108, 748, 37, 511, 0x200, 0x400), 300, 476},
        // An X scale of 0 shows nothing of the line, so any width halves.
        {"serrate X scale 0 halves", makeVI(0x42, 0x100500, 640, 108, 748, 37, 511, 0, 0x400), 320, 476},
        {"serrate X scale 0 width 2 halves", makeVI(0x42, 0x100500, 2, 108, 748, 37, 511, 0, 0x400), 1, 476},
        {"serrate X scale 0 width 1 halves to nothing", makeVI(0x42, 0x100500, 1, 108, 748, 37, 511, 0, 0x400), 0,
         0},
        // An X scale of 1 shows 640 / 1024 = 0.625 pixels: width 1 (0.533) stays, width 2 (1.067) halves.
        {"serrate X scale 1 width 1 stays", makeVI(0x42, 0x100500, 1, 108, 748, 37, 511, 1, 0x400), 1, 240},
        {"serrate X scale 1 width 2 halves", makeVI(0x42, 0x100500, 2, 108, 748, 37, 511, 1, 0x400), 1, 476},
        {"240 lines round up to 244", makeVI(2, 0x100000, 320, 108, 748, 30, 510, 0x200, 0x400), 320, 244},
        {"zero width", makeVI(2, 0x100000, 0, 108, 748, 37, 511, 0x200, 0x400), 0, 0},
        {"zero vertical scale", makeVI(2, 0x100000, 320, 108, 748, 37, 511, 0x200, 0), 0, 0},
        {"no lines", makeVI(2, 0x100000, 320, 108, 748, 37, 37, 0x200, 0x400), 0, 0},
        // Only the low 12 bits of a scale register are the scale; bits 16-27 are the offset.
        {"Y scale of 8 alone", makeVI(2, 0x100000, 320, 108, 748, 37, 511, 0x200, 0x008), 320, 4},
        {"Y offset bits ignored", makeVI(2, 0x100000, 320, 108, 748, 37, 511, 0x200, 0x0FFF0400), 320, 240},
        {"Y scale only in the offset", makeVI(2, 0x100000, 320, 108, 748, 37, 511, 0x200, 0x0FFF0000), 0, 0},
        {"X offset bits ignored", makeVI(0x42, 0x100500, 640, 108, 748, 37, 511, 0x0FFF0200, 0x400), 320, 476},
    };
    for (const Case& c : cases) {
        const Prism::VISize size = c.vi.framebufferSize();
        EXPECT_EQ(size.width, c.width) << c.name;
        EXPECT_EQ(size.height, c.height) << c.name;
    }
}

TEST(VIRegisters, ShownAddressVisibilityAndPixelSize) {
    const VIRegisters ntsc = makeVI(2, 0x100280, 320, 108, 748, 37, 511, 0x200, 0x400);
    EXPECT_EQ(ntsc.framebufferAddress(), 0x100000u);  // one 640-byte line before the origin
    EXPECT_EQ(ntsc.pixelSize(), 2u);
    EXPECT_TRUE(ntsc.isVisible());
    EXPECT_EQ(makeVI(2, 0x200, 320, 108, 748, 37, 511, 0x200, 0x400).framebufferAddress(), 0x200u);
    // An origin of exactly one line goes back to address 0; one byte less stays where it is.
    EXPECT_EQ(makeVI(2, 640, 320, 108, 748, 37, 511, 0x200, 0x400).framebufferAddress(), 0u);
    EXPECT_EQ(makeVI(2, 639, 320, 108, 748, 37, 511, 0x200, 0x400).framebufferAddress(), 639u);
    EXPECT_EQ(makeVI(3, 1280, 320, 108, 748, 37, 511, 0x200, 0x400).framebufferAddress(), 0u);
    EXPECT_EQ(makeVI(3, 1279, 320, 108, 748, 37, 511, 0x200, 0x400).framebufferAddress(), 1279u);
    // Serrate on an odd field skips two lines; 32-bit lines are twice as long.
    EXPECT_EQ(makeVI(0x43, 0x101400, 640, 108, 748, 37, 511, 0x400, 0x400, 1).framebufferAddress(), 0x100000u);
    EXPECT_EQ(makeVI(0x43, 0x101400, 640, 108, 748, 37, 511, 0x400, 0x400, 0).framebufferAddress(), 0x100A00u);
    const VIRegisters blank = makeVI(0, 0x100000, 320, 108, 748, 37, 511, 0x200, 0x400);
    EXPECT_FALSE(blank.isVisible());
    EXPECT_EQ(blank.pixelSize(), 0u);
    EXPECT_EQ(blank.framebufferAddress(), 0x100000u);
    // Type 1 shows no picture either: its origin is not moved back by a line.
    EXPECT_EQ(makeVI(1, 0x100000, 320, 108, 748, 37, 511, 0x200, 0x400).framebufferAddress(), 0x100000u);
    EXPECT_FALSE(makeVI(2, 0x100000, 320, 0, 748, 37, 511, 0x200, 0x400).isVisible());
    EXPECT_FLOAT_EQ(ntsc.horizontalScale(), 2.0f);
    // A scale register of 0 is no scale at all.
    const VIRegisters unscaled = makeVI(2, 0x100280, 320, 108, 748, 37, 511, 0, 0);
    EXPECT_EQ(unscaled.horizontalScale(), 0.0f);
    EXPECT_EQ(unscaled.verticalScale(), 0.0f);
    EXPECT_FLOAT_EQ(makeVI(0xA, 0, 320, 108, 748, 37, 511, 0x200, 0x400).gamma(), 1.0f / 2.2f);

    VIRegisters moved = ntsc;
    moved.words[VIRegisters::kOrigin] += 0x25800;
    EXPECT_TRUE(moved.differs(ntsc));
    EXPECT_TRUE(moved.sameGeometry(ntsc));
    moved.words[VIRegisters::kYScale] = 0x200;
    EXPECT_FALSE(moved.sameGeometry(ntsc));
}

// One bit of one register changed at a time: the bits inside the compared fields make a
// different geometry, the bits beside them and the other registers do not.
TEST(VIRegisters, SameGeometryComparesEachFieldUnderItsMask) {
    const VIRegisters base = makeVI(0x3002, 0x100280, 320, 108, 748, 37, 511, 0x00A00200, 0x02000400);
    struct Case {
        uint32_t word;
        uint32_t bit;
        bool same;
    };
    const Case cases[] = {
        {VIRegisters::kWidth, 0, false},           {VIRegisters::kWidth, 11, false},
        {VIRegisters::kWidth, 12, true},           {VIRegisters::kHorizontalVideo, 0, false},
        {VIRegisters::kHorizontalVideo, 9, false}, {VIRegisters::kHorizontalVideo, 10, true},
        {VIRegisters::kHorizontalVideo, 16, false}, {VIRegisters::kHorizontalVideo, 25, false},
        {VIRegisters::kHorizontalVideo, 26, true}, {VIRegisters::kVerticalVideo, 0, false},
        {VIRegisters::kVerticalVideo, 9, false},   {VIRegisters::kVerticalVideo, 10, true},
        {VIRegisters::kVerticalVideo, 16, false},  {VIRegisters::kVerticalVideo, 25, false},
        {VIRegisters::kVerticalVideo, 26, true},   {VIRegisters::kXScale, 0, false},
        {VIRegisters::kXScale, 11, false},         {VIRegisters::kXScale, 12, true},
        {VIRegisters::kXScale, 15, true},          {VIRegisters::kXScale, 16, false},
        {VIRegisters::kXScale, 19, false},         {VIRegisters::kXScale, 23, false},
        {VIRegisters::kXScale, 27, false},         {VIRegisters::kXScale, 28, true},
        {VIRegisters::kYScale, 0, false},          {VIRegisters::kYScale, 11, false},
        {VIRegisters::kYScale, 12, true},          {VIRegisters::kYScale, 16, false},
        {VIRegisters::kYScale, 23, false},         {VIRegisters::kYScale, 27, false},
        {VIRegisters::kYScale, 28, true},          {VIRegisters::kStatus, 0, true},
        {VIRegisters::kOrigin, 4, true},           {VIRegisters::kCurrentLine, 0, true},
        {VIRegisters::kBurst, 0, true},            {VIRegisters::kVerticalSync, 0, true},
        {VIRegisters::kHorizontalSync, 0, true},
    };
    EXPECT_TRUE(base.sameGeometry(base));
    for (const Case& c : cases) {
        VIRegisters changed = base;
        changed.words[c.word] ^= 1u << c.bit;
        EXPECT_EQ(changed.sameGeometry(base), c.same) << "word " << c.word << " bit " << c.bit;
        EXPECT_EQ(base.sameGeometry(changed), c.same) << "word " << c.word << " bit " << c.bit;
    }
}

// Every bit of every register, changed on one side alone and then set on both sides: only
// the bits of the compared fields (the width's 12, both 10-bit fields of the two video
// registers, both 12-bit fields of the two scale registers) tell two geometries apart, and
// a bit both sides share never does. Any such bit makes the snapshots differ, and a
// snapshot never differs from itself.
TEST(VIRegisters, SameGeometryOverEveryBitOfEveryRegister) {
    uint32_t fields[VIRegisters::kCount] = {};
    fields[VIRegisters::kWidth] = 0xFFF;
    fields[VIRegisters::kHorizontalVideo] = 0x03FF03FF;
    fields[VIRegisters::kVerticalVideo] = 0x03FF03FF;
    fields[VIRegisters::kXScale] = 0x0FFF0FFF;
    fields[VIRegisters::kYScale] = 0x0FFF0FFF;
    const VIRegisters base = makeVI(0x3002, 0x100280, 320, 108, 748, 37, 511, 0x00A00200, 0x02000400);
    for (uint32_t word = 0; word < VIRegisters::kCount; word++) {
        for (uint32_t bit = 0; bit < 32; bit++) {
            const bool inField = (fields[word] >> bit & 1) != 0;
            VIRegisters changed = base;
            changed.words[word] ^= 1u << bit;
            EXPECT_EQ(changed.sameGeometry(base), !inField) << "word " << word << " bit " << bit;
            EXPECT_EQ(base.sameGeometry(changed), !inField) << "word " << word << " bit " << bit;
            EXPECT_TRUE(changed.sameGeometry(changed)) << "word " << word << " bit " << bit;
            EXPECT_TRUE(changed.differs(base)) << "word " << word << " bit " << bit;
            EXPECT_TRUE(base.differs(changed)) << "word " << word << " bit " << bit;
            EXPECT_FALSE(changed.differs(VIRegisters(changed))) << "word " << word << " bit " << bit;
        }
    }
}

TEST(VIHistory, RateNeedsThreeEqualSamples) {
    struct Case {
        uint32_t samples[3];
        uint32_t rate;
    };
    for (const Case& c : {Case{{2, 2, 2}, 30}, Case{{2, 2, 3}, 0}, Case{{1, 1, 1}, 60}, Case{{0, 0, 0}, 0},
                         Case{{3, 3, 2}, 0}, Case{{2, 3, 3}, 0}, Case{{2, 3, 2}, 0}}) {
        Prism::VIHistory history;
        for (uint32_t s : c.samples) {
            history.pushRateSample(s);
        }
        EXPECT_EQ(history.refreshRate(), c.rate) << c.samples[0] << c.samples[1] << c.samples[2];
    }
    Prism::VIHistory history;
    VIRegisters vi;
    vi.words[VIRegisters::kOrigin] = 5;
    history.push(vi, 320);
    EXPECT_EQ(history.entryIndex, 1u);
    EXPECT_EQ(history.current().width, 320u);
    EXPECT_EQ(history.current().registers.words[VIRegisters::kOrigin], 5u);
}

}  // namespace
