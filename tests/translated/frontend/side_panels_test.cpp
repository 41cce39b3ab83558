// The selection screen's two side panels, run as the element walker runs them: the left panel's
// slot before the right one's, frame after frame. The image drawer, the text drawers, the picture
// overlay and the record label are fakes that leave a marker command in the list (and record
// their texts); the palette load, the colour fix, the confirmation, the grid slots and the
// choice labels run real.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "testkit/byte_mutator.h"
#include "testkit/front_end_data.h"
#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "translated/frontend/elements.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/frontend/selection.h"
#include "translated/frontend/settings_block.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::frontend;
using namespace bmk::translated::frontend::selection;

uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
int32_t rd16s(const uint8_t* rd, uint32_t a) { return dedara::lh(rd, static_cast<int32_t>(a)); }
uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
int32_t rd32s(const uint8_t* rd, uint32_t a) { return dedara::lw(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr16(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sh(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }
void wrf(uint8_t* rd, uint32_t a, float v) { dedara::swc1(rd, static_cast<int32_t>(a), v); }
void wrd(uint8_t* rd, uint32_t a, double v) { dedara::sdc1(rd, static_cast<int32_t>(a), v); }
uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }
float bitsf(uint32_t u) { return std::bit_cast<float>(u); }

constexpr uint32_t kListWord = 0x80100000u;
constexpr uint32_t kMatrixArea = 0x80380000u;
constexpr uint32_t kStack = 0x800F0000u;
constexpr uint32_t kHandler = 0x801BB054u;  // a picture animation handler
constexpr uint32_t kTileDraw = 0x801BDB40u, kDrawText = 0x801BF510u, kTabbed = 0x801BE610u,
                   kGlyphs = 0x801BEF64u, kText3d = 0x801BEA3Cu, kNumberLabel = 0x801CA540u;
constexpr uint32_t kSetMode = 0x801AEC64u, kFlameStep = 0x801BCC54u;
constexpr uint32_t kImageList = 0x801F3430u;
constexpr uint32_t kPicturePhase = 0x801F3580u, kPicturePhaseRight = 0x801F35B8u;
constexpr uint32_t kPictureColour = 0x801F3584u, kPictureColourRight = 0x801F35BCu;
constexpr uint32_t kClearHeight = 0x802C9DE4u;
constexpr uint32_t kLabelTexts = 0x80420000u;  // the option names' texts

struct Cmd {
    uint32_t w0, w1;
    bool operator==(const Cmd&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Cmd& c) {
    return os << std::hex << "{" << c.w0 << ", " << c.w1 << "}" << std::dec;
}
using Cmds = std::vector<Cmd>;

// A text drawer's call as the fake saw it.
struct TextCall {
    uint32_t op;  // the drawer's address
    std::string text;
    uint32_t slot;
    float x, y, z, scale;
    uint32_t r, g, b, a;
};

// The markers the fakes leave.
Cmd tile_marker(uint32_t mask_address, float x) { return {0xD0000000u | (mask_address & 0xFFFFFFu), bits(x)}; }
Cmd overlay_marker(uint32_t mirror, int32_t clock, int32_t a1) {
    return {0xD1000000u | mirror << 16 | (static_cast<uint32_t>(clock) & 0xFFFFu), static_cast<uint32_t>(a1)};
}
Cmd text_marker(uint32_t op, float x, float y) {
    const uint32_t tag = op == kDrawText ? 0xD2u : op == kTabbed ? 0xD3u : op == kGlyphs ? 0xD4u : 0xD5u;
    return {tag << 24 | (static_cast<uint32_t>(static_cast<int32_t>(x)) & 0xFFFFu), bits(y)};
}

uint32_t record(uint32_t n) { return kCharacterRecord + kCharacterRecordSize * n; }

// The display-list pieces the panels are built from.
void add(Cmds& to, const Cmds& more) { to.insert(to.end(), more.begin(), more.end()); }
Cmds palette_off() { return {{0xBA000E02u, 0}, {0x06000000u, kImageList}}; }  // records without palettes
Cmds picture(uint32_t rec, uint32_t mask, float x) {
    Cmds c = palette_off();
    c.push_back(tile_marker(rec + mask, x));
    return c;
}
Cmds left_blend() {
    return {{0xE7000000u, 0}, {0xB900031Du, 0x0F0A4000u}, {0xF9000000u, 0x000000FAu}, {0xB9000002u, 0}, {0xE7000000u, 0}};
}
Cmds right_blend() { return {{0xE7000000u, 0}, {0xFCFFFFFFu, 0xFFFCF67Bu}, {0xF9000000u, 0x000000FAu}, {0xB9000002u, 0}}; }
Cmd close_left() { return {0x06000000u, 0x801F3550u}; }
Cmd close_right() { return {0x06000000u, 0x801F3588u}; }
// The left box's rectangle as the left grid writes it, the right one's as the right grid does.
Cmd rect_left(int32_t xi, int32_t yi) {
    return {0xE4000000u | ((static_cast<uint32_t>(306 - xi) << 14) & 0xFFC000u) | ((static_cast<uint32_t>(296 - yi) << 2) & 0xFFCu),
            ((static_cast<uint32_t>(240 - xi) << 14) & 0xFFC000u) | ((static_cast<uint32_t>(230 - yi) << 2) & 0xFFCu)};
}
Cmd rect_right(int32_t xi, int32_t yi) {
    return {0xE4000000u | ((static_cast<uint32_t>((xi + 400) * 4) & 0xFFFu) << 12) | (static_cast<uint32_t>((296 - yi) * 4) & 0xFFFu),
            ((static_cast<uint32_t>((xi + 334) * 4) & 0xFFFu) << 12) | (static_cast<uint32_t>((230 - yi) * 4) & 0xFFFu)};
}
Cmds portrait_box(Cmd rect, uint32_t image) {
    return {{0xB900031Du, 0x0F0A4000u}, {0xBA001301u, 0}, {0xBA000C02u, 0}, {0xFCFFFFFFu, 0xFFFCF87Cu},
            {0xFD100000u, image}, {0xF5100000u, 0x07080200u}, {0xE6000000u, 0}, {0xF3000000u, 0x0778F0BBu},
            {0xE7000000u, 0}, {0xF5101600u, 0x00080200u}, {0xF2000000u, 0x000AC0ACu}, rect,
            {0xB3000000u, 0x00000560u}, {0xB2000000u, 0x02AAFD56u}};
}
Cmds fire_box(Cmd rect) {
    return {{0xB900031Du, 0x0F0A4000u}, {0xBA001301u, 0}, {0xBA000C02u, 0}, {0xFA000000u, 0xFF0000FFu},
            {0xFB000000u, 0x00FF00FFu}, {0xFC30FE23u, 0x5FFEF3FBu}, {0xFD900000u, 0x802C8AA0u},
            {0xF5900000u, 0x07080200u}, {0xE6000000u, 0}, {0xF3000000u, 0x077FF100u}, {0xE7000000u, 0},
            {0xF5881000u, 0x00080200u}, {0xF2000000u, 0x000FC0FCu}, rect, {0xB3000000u, 0}, {0xB2000000u, 0x03E002E8u}};
}

class SidePanelTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        data_ = std::make_unique<testkit::FrontEndData>(rdram_);
        data_->slot(0, 0x801B7DFCu, 0, 0x20);
        data_->slot(1, 0x801B944Cu, 0, 0x20);
        wr32(rdram_, kFeStateFlags, 0x20);
        wr32(rdram_, kFeFrameState + kStateMatrixArea, kMatrixArea);
        wr32(rdram_, kFeFrameCounter, 1000);
        wrd(rdram_, 0x80292A68u, 0.0);  // pulse rate: the pulse rests at 128
        for (uint32_t n = 0; n < 11; ++n) {
            const uint32_t r = record(n);
            wr32(rdram_, r + 0x04, 0x80500000u + (n << 12));
            wr32(rdram_, r + 0x0C, 0x80600000u + n);
            wr16(rdram_, r + 0x7E, 1024);
            wr16(rdram_, r + 0x80, 20);
            wr16(rdram_, r + 0x82, 300);
            wr16(rdram_, r + 0x84, 200);
            wr32(rdram_, r + 0x88, kHandler);
        }
        const char suffix[6] = {' ', 'W', 'I', 'N', 'S', 0};
        for (uint32_t i = 0; i < 6; ++i) {
            wr8(rdram_, 0x802929C8u + i, static_cast<uint8_t>(suffix[i]));
            wr8(rdram_, 0x80292A04u + i, static_cast<uint8_t>(suffix[i]));
        }
        for (uint32_t j = 0; j < 12; ++j) wr32(rdram_, 0x801F34C0u + 4 * j, kLabelTexts + 16 * j);
        for (uint32_t j = 0; j < 16; ++j) wr32(rdram_, 0x801F34F0u + 4 * j, kLabelTexts + 0x400 + 16 * j);
        wrf(rdram_, 0x80292A74u, 250.0f);
        fakes_.add(kSetMode);
        fakes_.add(kFlameStep);
        fakes_.add(kTileDraw, [this](uint8_t* rd, DedaraContext* ctx) {
            const uint32_t sp = static_cast<uint32_t>(ctx->sp);
            std::vector<uint32_t> block{static_cast<uint32_t>(ctx->a1), static_cast<uint32_t>(ctx->a2),
                                        static_cast<uint32_t>(ctx->a3)};
            for (uint32_t off = 0x10; off <= 0x3C; off += 4) block.push_back(rd32(rd, sp + off));
            tile_blocks_.push_back(block);
            mark(rd, ctx, tile_marker(rd32(rd, sp + 0x3C), bitsf(rd32(rd, sp + 0x2C))));
        });
        fakes_.add(kHandler, [](uint8_t* rd, DedaraContext* ctx) {
            const uint32_t sp = static_cast<uint32_t>(ctx->sp);
            mark(rd, ctx, overlay_marker(rd32(rd, sp + 0x14), static_cast<int32_t>(ctx->a3), static_cast<int32_t>(ctx->a1)));
        });
        for (uint32_t op : {kDrawText, kTabbed, kGlyphs, kText3d}) {
            fakes_.add(op, [this, op](uint8_t* rd, DedaraContext* ctx) {
                const uint32_t sp = static_cast<uint32_t>(ctx->sp);
                TextCall t{op, {}, static_cast<uint32_t>(ctx->a1), bitsf(static_cast<uint32_t>(ctx->a3)),
                           bitsf(rd32(rd, sp + 0x10)), bitsf(rd32(rd, sp + 0x14)), 0, 0, 0, 0, 0};
                for (uint32_t a = static_cast<uint32_t>(ctx->a2); rd8(rd, a) != 0 && t.text.size() < 16; ++a) {
                    t.text.push_back(static_cast<char>(rd8(rd, a)));
                }
                if (op != kGlyphs) {
                    t.r = rd32(rd, sp + 0x18);
                    t.g = rd32(rd, sp + 0x1C);
                    t.b = rd32(rd, sp + 0x20);
                    t.a = rd32(rd, sp + 0x24);
                }
                if (op == kDrawText || op == kText3d) t.scale = bitsf(rd32(rd, sp + 0x28));
                texts_.push_back(t);
                mark(rd, ctx, text_marker(op, t.x, t.y));
                ctx->v0 = 2;
            });
        }
        fakes_.add(kNumberLabel, [](uint8_t* rd, DedaraContext* ctx) {
            const uint32_t text = 0x80430000u + 16 * static_cast<uint32_t>(ctx->a0) + 8 * static_cast<uint32_t>(ctx->a1);
            wr8(rd, text, 'A' + static_cast<uint32_t>(ctx->a0));
            wr8(rd, text + 1, '0' + static_cast<uint32_t>(ctx->a1));
            wr8(rd, text + 2, 0);
            ctx->v0 = static_cast<int32_t>(text);
        });
        // Names of the labels' texts, the profiles and the overlay's headings.
        for (uint32_t j = 0; j < 0x500; j += 16) wr8(rdram_, kLabelTexts + j, 'N');
        for (uint32_t a : {0x802929F4u, 0x802929FCu, 0x80292A0Cu, 0x80292A28u,
                           0x802929A4u, 0x802929B0u, 0x802929D0u, 0x802929DCu, 0x80292994u, 0x8029299Cu}) {
            wr8(rdram_, a, 'T');
        }
    }

    static void mark(uint8_t* rd, DedaraContext* ctx, Cmd c) {
        const uint32_t word = static_cast<uint32_t>(ctx->a0);
        const uint32_t at = rd32(rd, word);
        if (at - kDisplayListArea <= kFeDisplayListSize - 8) {
            wr32(rd, at, c.w0);
            wr32(rd, at + 4, c.w1);
        }
        wr32(rd, word, at + 8);
    }

    // The set-up of a screen: its selector, the starting side 0, both characters and colours.
    void setup(uint32_t selector, uint32_t c0, uint32_t c1) {
        wr8(rdram_, kMatchSetup + 0, c0);
        wr8(rdram_, kMatchSetup + 1, c1);
        wr8(rdram_, kMatchSetup + 2, 0);
        wr8(rdram_, kMatchSetup + 3, 1);
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, 0).arg(1, selector);
        menu_select_setup(rdram_, b);
    }

    // One frame of the walker; the list the panels appended.
    Cmds frame() {
        texts_.clear();
        wr32(rdram_, kFeFrameCounter, rd32(rdram_, kFeFrameCounter) + 1);
        wr32(rdram_, kListWord, kDisplayListArea);
        wr32(rdram_, kFeMatrixCount, 0);
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, kListWord).arg(1, kFeFrameState);
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before = b->ra;
        fe_elements_run(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before) << "the return address";
        Cmds out;
        const uint32_t end = std::min(rd32(rdram_, kListWord), kDisplayListArea + kFeDisplayListSize);
        for (uint32_t a = kDisplayListArea; a < end; a += 8) out.push_back({rd32(rdram_, a), rd32(rdram_, a + 4)});
        return out;
    }

    // Both panels already showing their characters, nothing moving: a screen some time in.
    void settled(uint32_t selector, int32_t clock) {
        setup(selector, 2, 7);
        wr16(rdram_, kSlideOffset + 2, 0);
        wr32(rdram_, kPanelRecord, record(2));
        wr32(rdram_, kPanelRecord + 4, record(7));
        wr8(rdram_, kPictureColour, rd8(rdram_, kSelectionColour));
        wr8(rdram_, kPictureColourRight, rd8(rdram_, kSelectionColour + 1));
        wr32(rdram_, kPanelClock, static_cast<uint32_t>(clock));
        wr32(rdram_, kPanelMark, 0);
        wr32(rdram_, kChangeStamp, 0);
    }

    std::vector<TextCall> texts_of(uint32_t op) const {
        std::vector<TextCall> out;
        for (const auto& t : texts_) {
            if (t.op == op) out.push_back(t);
        }
        return out;
    }

    std::unique_ptr<testkit::FrontEndData> data_;
    testkit::Fakes fakes_;
    std::vector<TextCall> texts_;
    std::vector<std::vector<uint32_t>> tile_blocks_;  // each image call's a1-a3 and stack words 0x10-0x3C
};

// The countdown digit's marker at its place (both panels draw it every full frame).
Cmd countdown_marker() { return text_marker(kText3d, -30.0f, -450.0f); }

TEST_F(SidePanelTest, NoPictureDrawsNothing) {
    setup(3, 2, 7);
    wr32(rdram_, record(2) + 4, 0);
    wr32(rdram_, record(7) + 4, 0);
    for (int f = 0; f < 4; ++f) {
        SCOPED_TRACE(f);
        EXPECT_TRUE(frame().empty());
        EXPECT_EQ(rd32(rdram_, kFeMatrixCount), 0u);
        EXPECT_EQ(rd32(rdram_, kFlameLeft), 0u);
        EXPECT_EQ(rd32(rdram_, kFlameRight), 639u);
        EXPECT_EQ(rd32(rdram_, kPanelMark), rd32(rdram_, kChangeStamp));
    }
    EXPECT_EQ(rd32(rdram_, kPanelRecord), record(2)) << "taken over all the same";
}

TEST_F(SidePanelTest, TakeOverAtTheMarkAndOneTickLater) {
    settled(3, 29);
    wr32(rdram_, kPanelRecord, record(4));  // an older record on both sides
    wr32(rdram_, kPanelRecord + 4, record(4));
    wr32(rdram_, kPanelMark, 30);
    wr32(rdram_, kChangeStamp, 30);
    wr32(rdram_, record(2) + 8, 0x80700000u);  // the left character has palettes
    // Clock 30 = mark: both take over and draw their first views.
    Cmds want;
    add(want, {{0xE7000000u, 0}, {0xFD100000u, kPaletteBuffers + 0x80}, {0xE8000000u, 0}, {0xF5000100u, 0x07000000u},
               {0xE6000000u, 0}, {0xF0000000u, 0x073FC000u}, {0xE7000000u, 0}, {0xBA000E02u, 0x00008000u},
               {0x06000000u, kImageList}, tile_marker(record(2) + 0x12, 0.0f), {0xE7000000u, 0},
               overlay_marker(0, 30, 0), close_left()});
    add(want, picture(record(7), 0x12, 620.0f));
    add(want, {{0xE7000000u, 0}, overlay_marker(1, 30, 0), close_right(), countdown_marker()});
    EXPECT_EQ(frame(), want);
    EXPECT_EQ(rd32(rdram_, kPanelRecord), record(2));
    EXPECT_EQ(rd32(rdram_, kPanelRecord + 4), record(7));
    EXPECT_EQ(rd8(rdram_, kPaletteToggle), 0x40u) << "the left palettes copied";
    EXPECT_EQ(rd32(rdram_, kClearHeight), 370u);
    // Clock 31 = mark + 1: the first views once more; the left one leaves the clear at 123.
    const Cmds second = frame();
    EXPECT_EQ(rd32(rdram_, kClearHeight), 123u);
    ASSERT_GE(second.size(), 10u);
    EXPECT_EQ(second[9], tile_marker(record(2) + 0x12, 0.0f));
    EXPECT_EQ(rd8(rdram_, kPicturePhaseRight), 2u);
    // Clock 32: the left half B with its blend, the right side's empty phase.
    want.clear();
    add(want, {{0xE7000000u, 0}, {0xFD100000u, kPaletteBuffers + 0x80}, {0xE8000000u, 0}, {0xF5000100u, 0x07000000u},
               {0xE6000000u, 0}, {0xF0000000u, 0x073FC000u}, {0xE7000000u, 0}, {0xBA000E02u, 0x00008000u},
               {0x06000000u, kImageList}, tile_marker(record(2) + 0x36, 0.0f)});
    add(want, left_blend());
    add(want, {overlay_marker(0, 32, 0), close_left(), close_right(), countdown_marker()});
    EXPECT_EQ(frame(), want);
}

TEST_F(SidePanelTest, SlideOfFifteenEndsAtZeroOnBothSides) {
    struct Case {
        int32_t left, right;
        uint32_t stamp;  // the clock plus 1 where the last slide happened: 40 before the left tick, 41 after
    };
    for (const Case& c : {Case{15, 0, 41}, Case{0, 15, 42}, Case{15, 15, 42}}) {
        SCOPED_TRACE(testing::Message() << c.left << " " << c.right);
        settled(3, 40);
        wr16(rdram_, kSlideOffset, static_cast<uint32_t>(c.left));
        wr16(rdram_, kSlideOffset + 2, static_cast<uint32_t>(c.right));
        frame();
        EXPECT_EQ(rd16s(rdram_, kSlideOffset), 0);
        EXPECT_EQ(rd16s(rdram_, kSlideOffset + 2), 0);
        EXPECT_EQ(rd32(rdram_, kChangeStamp), c.stamp);
        EXPECT_EQ(rd32(rdram_, kPanelMark), c.stamp);
        if (c.left != 0 && c.right == 0) {
            EXPECT_EQ(rd32(rdram_, kClearHeight), 370u);
        }
    }
    // A confirmed side whose panel is already in has nothing to slide: no change is stamped.
    for (uint32_t lock : {1u, 2u}) {
        SCOPED_TRACE(lock);
        settled(3, 40);
        wr16(rdram_, kSlideOffset, 0);
        wr16(rdram_, kSlideOffset + 2, 0);
        wr8(rdram_, kLockMask, lock);
        frame();
        EXPECT_EQ(rd32(rdram_, kChangeStamp), 0u);
    }
}

TEST_F(SidePanelTest, ANewCharacterOrColourRestartsItsSidesPicture) {
    struct Case {
        const char* name;
        bool new_record, new_colour, restarts;
    };
    for (const Case& c : {Case{"unchanged", false, false, false}, Case{"another character", true, false, true},
                          Case{"another colour", false, true, true}}) {
        SCOPED_TRACE(c.name);
        settled(3, 40);
        if (c.new_record) wr32(rdram_, kPanelRecord, record(4));
        if (c.new_colour) wr8(rdram_, kPictureColour, rd8(rdram_, kSelectionColour) ^ 1);
        frame();
        EXPECT_EQ(rd32(rdram_, kChangeStamp), c.restarts ? 42u : 0u);
        EXPECT_EQ(rd8(rdram_, kPictureColour), rd8(rdram_, kSelectionColour));
    }
    // The right picture likewise, each change alone.
    for (const Case& c : {Case{"unchanged", false, false, false}, Case{"another character", true, false, true},
                          Case{"another colour", false, true, true}}) {
        SCOPED_TRACE(std::string("right: ") + c.name);
        settled(3, 40);
        if (c.new_record) wr32(rdram_, kPanelRecord + 4, record(4));
        if (c.new_colour) wr8(rdram_, kPictureColourRight, rd8(rdram_, kSelectionColour + 1) ^ 1);
        frame();
        EXPECT_EQ(rd32(rdram_, kChangeStamp), c.restarts ? 42u : 0u);
        EXPECT_EQ(rd8(rdram_, kPictureColourRight), rd8(rdram_, kSelectionColour + 1));
    }
}

TEST_F(SidePanelTest, ComputerRightSideSlidesInOnceTheLeftConfirms) {
    struct Case {
        uint32_t hurry;
        std::vector<int32_t> offsets;
    };
    for (const Case& c : {Case{0, {13, 6, 0}}, Case{1, {4, 0}}}) {
        SCOPED_TRACE(c.hurry);
        settled(3, 40);
        wr8(rdram_, kControlMode, 2);
        wr16(rdram_, kSeriesRowScroll, 0);
        wr16(rdram_, kSlideOffset + 2, 20);
        wr8(rdram_, kHurry, c.hurry);
        frame();
        EXPECT_EQ(rd16s(rdram_, kSlideOffset + 2), 20) << "the left side still choosing";
        wr8(rdram_, kLockMask, 1);
        for (int32_t o : c.offsets) {
            frame();
            EXPECT_EQ(rd16s(rdram_, kSlideOffset + 2), o);
            EXPECT_EQ(rd8(rdram_, kLockMask), 1u);
        }
        frame();
        EXPECT_EQ(rd8(rdram_, kLockMask), 3u) << "confirmed on the first call that finds it in";
    }
}

TEST_F(SidePanelTest, FireRisesWithTheClock) {
    settled(3, 9);
    wr32(rdram_, kFlameLeft, 50);
    frame();
    EXPECT_EQ(rd32s(rdram_, kFlameTop), 156);
    EXPECT_EQ(rd32s(rdram_, kChangeStamp), 10);
    EXPECT_EQ(rd32s(rdram_, kPanelMark), 10);
    EXPECT_EQ(rd32(rdram_, kFlameLeft), 0u);
    EXPECT_EQ(rd32(rdram_, kFlameRight), 639u);
    EXPECT_EQ(rd32(rdram_, kClearHeight), 370u);
    settled(3, 23);
    frame();
    EXPECT_EQ(rd32s(rdram_, kFlameTop), 374);
}

TEST_F(SidePanelTest, FireNarrowsToTheFreeSide) {
    settled(3, 26);  // the left panel's tick makes it 27
    wr16(rdram_, record(2) + 0x84, 123);
    wr16(rdram_, record(7) + 0x84, 200);
    frame();
    EXPECT_EQ(rd32s(rdram_, kFlameRight), 440);
    EXPECT_EQ(rd8(rdram_, kFlameStepPeriod), 3u);
    EXPECT_EQ(rd8(rdram_, kPicturePhaseRight), 1u);
    EXPECT_EQ(rd32s(rdram_, kFlameLeft), 123) << "the left panel's value";
    EXPECT_EQ(rd32s(rdram_, kPicturePhase), 1);
    EXPECT_EQ(rd32s(rdram_, kFlameTop), 368);
    frame();  // 28: the right side draws nothing next, the left side half B
    EXPECT_EQ(rd32s(rdram_, kFlameRight), 300);
    EXPECT_EQ(rd8(rdram_, kPicturePhaseRight), 2u);
    frame();  // 29
    EXPECT_EQ(rd32s(rdram_, kFlameLeft), 340);
    EXPECT_EQ(rd32s(rdram_, kFlameRight), 639);
    EXPECT_EQ(rd8(rdram_, kPicturePhaseRight), 4u);
}

TEST_F(SidePanelTest, StreakCaptions) {
    struct Case {
        uint32_t streak;
        std::string text;
    };
    for (const Case& c : {Case{1, " 1 WIN"}, Case{0, ""}, Case{7, " 7 WINS"}, Case{123, "23 WINS"}}) {
        SCOPED_TRACE(c.streak);
        settled(3, 40);
        wr16(rdram_, kPanelYShift, 0xFFB0);  // -80
        wr8(rdram_, settings::kSlotWins, c.streak);
        wr8(rdram_, settings::kSlotWins + 1, c.streak);
        frame();
        const auto drawn = texts_of(kDrawText);
        if (c.text.empty()) {
            EXPECT_TRUE(drawn.empty());
            continue;
        }
        ASSERT_EQ(drawn.size(), 4u);
        const float xs[4] = {-325, -330, 285, 290}, ys[4] = {-375, -370, -375, -370};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(drawn[i].text, c.text);
            EXPECT_EQ(drawn[i].x, xs[i]);
            EXPECT_EQ(drawn[i].y, ys[i]);
            EXPECT_EQ(drawn[i].z, -1200.0f);
            EXPECT_EQ(drawn[i].r, i % 2 == 0 ? 0u : 255u);
        }
    }
}

TEST_F(SidePanelTest, CountdownDigit) {
    struct Case {
        int32_t d;
        bool shown;
        char digit;
        uint32_t g;
    };
    for (const Case& c : {Case{1279, true, '9', 0}, Case{1280, false, 0, 0}, Case{-5, true, '0', 236},
                          Case{1216, true, '9', 252}, Case{0, true, '0', 0}}) {
        SCOPED_TRACE(c.d);
        settled(3, 40);
        wr32(rdram_, kDeadline, rd32(rdram_, kFeFrameCounter) + 1 + static_cast<uint32_t>(c.d));
        frame();
        const auto drawn = texts_of(kText3d);
        ASSERT_EQ(drawn.size(), c.shown ? 1u : 0u);
        if (!c.shown) continue;
        EXPECT_EQ(drawn[0].text, std::string(1, c.digit));
        EXPECT_EQ(drawn[0].g, c.g);
        EXPECT_EQ(drawn[0].b, c.g);
        EXPECT_EQ(drawn[0].r, 255u);
        EXPECT_EQ(drawn[0].scale, 1.5f);
    }
}

TEST_F(SidePanelTest, RecordTextsRiseAwayWithTheLift) {
    struct Case {
        int32_t lift;
        uint32_t lock;
        bool left_drawn;
        int32_t d;
    };
    for (const Case& c : {Case{100, 1, true, 0}, Case{150, 1, true, 150}, Case{150, 0, true, 0}, Case{180, 1, false, 0},
                          Case{179, 1, true, 282}, Case{50, 1, true, 0}, Case{101, 1, true, 2},
                          Case{-20, 1, true, 0}}) {
        SCOPED_TRACE(c.lift);
        settled(5, 40);
        wr8(rdram_, settings::kProfileQueue, 2);
        wr8(rdram_, settings::kProfileQueue + 1, 3);
        wr16(rdram_, kLift + 4 * 2, static_cast<uint32_t>(c.lift));  // the left cursor's character
        wr16(rdram_, kLift + 4 * 7 + 2, 150);                        // the right one's, unconfirmed
        wr8(rdram_, kLockMask, c.lock);
        wr8(rdram_, settings::kProfileQueue + 2, 1);
        wr8(rdram_, kPicturePhaseRight, 8);  // the right first view's red texts come last
        wr8(rdram_, kStreakSide, 1);
        wrf(rdram_, 0x80292A7Cu, 0.625f);  // the two record captions' scales
        wrf(rdram_, 0x80292A80u, 0.875f);
        frame();
        // The record mode's two white captions, centred above the panels.
        const auto captions = texts_of(kDrawText);
        ASSERT_EQ(captions.size(), 2u);
        const int32_t shift = rd16s(rdram_, kPanelYShift);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(captions[i].x, 0.0f);
            EXPECT_EQ(captions[i].y, static_cast<float>(-shift - (i == 0 ? 505 : 545)));
            EXPECT_EQ(captions[i].z, -1200.0f);
            EXPECT_EQ(captions[i].r, 255u);
            EXPECT_EQ(captions[i].g, 255u);
            EXPECT_EQ(captions[i].b, 255u);
            EXPECT_EQ(captions[i].a, 255u);
            EXPECT_EQ(captions[i].scale, i == 0 ? 0.625f : 0.875f);
        }
        const auto names = texts_of(kGlyphs);
        const auto lines = texts_of(kTabbed);
        ASSERT_EQ(names.size(), c.left_drawn ? 2u : 1u);
        const TextCall& right_name = names.back();
        EXPECT_EQ(right_name.x, 100.0f);
        EXPECT_EQ(right_name.y, 240.0f);
        EXPECT_EQ(right_name.text, "") << "profile 3's name is empty";
        ASSERT_EQ(lines.size(), c.left_drawn ? 7u : 5u);
        const TextCall& right_first = lines[lines.size() - 5];  // then the right panel's three red texts
        EXPECT_EQ(right_first.text, "C1");
        EXPECT_EQ(right_first.x, 420.0f);
        EXPECT_EQ(right_first.y, 250.0f);
        EXPECT_EQ(right_first.r, 128u) << "the streak side's pulse";
        EXPECT_EQ(right_first.g, 0u);
        if (!c.left_drawn) continue;
        EXPECT_EQ(names[0].x, -290.0f);
        EXPECT_EQ(names[0].y, static_cast<float>(240 + c.d));
        EXPECT_EQ(names[0].z, -400.0f);
        EXPECT_EQ(lines[0].text, "B1");
        EXPECT_EQ(lines[0].x, -740.0f);
        EXPECT_EQ(lines[0].y, static_cast<float>(530 + c.d));
        EXPECT_EQ(lines[0].r, 255u);
        EXPECT_EQ(lines[1].text, "B0");
        EXPECT_EQ(lines[1].x, -770.0f);
        EXPECT_EQ(lines[1].y, static_cast<float>(470 + c.d));
        // Each drawer takes the matrices after those used so far (64 bytes each, 2 a call
        // here): the left name, its two lines, then the right name.
        EXPECT_EQ(lines[0].slot - names[0].slot, 2u * 64u);
        EXPECT_EQ(lines[1].slot - names[0].slot, 4u * 64u);
        EXPECT_EQ(right_name.slot - names[0].slot, 6u * 64u);
    }
}

// Each picture's whole argument block: the right one's columns mirrored, each placed by its
// side's slide, with its record's top (signed) and scale (unsigned).
TEST_F(SidePanelTest, MirroredRightPicture) {
    struct Row {
        int32_t slide, top;
        uint32_t scale;
    };
    for (const Row& r : {Row{300, 20, 1024}, Row{0, -20, 0x8400}, Row{0, -0x8000, 0xFFFF}}) {
        SCOPED_TRACE(r.slide);
        const int32_t slide = r.slide;
        settled(3, 40);
        wr16(rdram_, record(7) + 0x80, static_cast<uint32_t>(r.top));
        wr16(rdram_, record(7) + 0x7E, r.scale);
        wr16(rdram_, record(2) + 0x80, static_cast<uint32_t>(r.top + 1));
        wr16(rdram_, record(2) + 0x7E, r.scale - 1);
        wr16(rdram_, kSlideOffset, 0);  // the left panel in place
        wr16(rdram_, kSlideOffset + 2, static_cast<uint32_t>(slide));
        wr8(rdram_, kControlMode, 2);  // a computer side waiting: the panel keeps its place
        wr8(rdram_, kPicturePhaseRight, 8);
        wr32(rdram_, kPicturePhase, 8);
        tile_blocks_.clear();
        const Cmds list = frame();
        const auto tiles = fakes_.calls_to(kTileDraw);
        ASSERT_EQ(tiles.size(), 2u);
        EXPECT_EQ(tile_blocks_.front(),
                  (std::vector<uint32_t>{0x80502000u, 0, 192, 272, 16, 16, 0, 0, 191, 271,
                                         bits(0.0f),
                                         bits(static_cast<float>(r.top + 1)), r.scale - 1, 255, record(2) + 0x12}));
        EXPECT_EQ(tile_blocks_.back(),
                  (std::vector<uint32_t>{0x80507000u, 0, 192, 272, 0xFFFFFFF0u, 16, 0, 0, 191, 271,
                                         bits(static_cast<float>(620 + slide)), bits(static_cast<float>(r.top)),
                                         r.scale, 255, record(7) + 0x12}));
        EXPECT_EQ(list[list.size() - 5], tile_marker(record(7) + 0x12, static_cast<float>(620 + slide)));
        const Cmd overlay = overlay_marker(1, 41, -slide);
        EXPECT_NE(std::find(list.begin(), list.end(), overlay), list.end());
        fakes_.clear_calls();
    }
}

TEST_F(SidePanelTest, TeamGridsPortraitsAndFire) {
    settled(8, 40);
    wr8(rdram_, kControlMode, 0);
    wr8(rdram_, kSelector, 0x08);  // the sizes are set
    wr8(rdram_, settings::kCharacterListSizes, 5);
    wr8(rdram_, settings::kCharacterListSizes + 1, 3);
    wr8(rdram_, kTeamCount, 2);
    wr8(rdram_, kTeamCount + 1, 17);  // filled at random (16 + a size of 1, the least such count)
    wr8(rdram_, settings::kCharacterLists, 4);
    wr8(rdram_, settings::kCharacterLists + 1, 9);
    Cmds want;
    // Left: N = 5 gives (180, 100), (108, 100), (36, 100), (146, -10), (73, -10).
    add(want, portrait_box(rect_left(180, 100), 0x80600004u));
    add(want, portrait_box(rect_left(108, 100), 0x80600009u));
    add(want, fire_box(rect_left(36, 100)));
    add(want, fire_box(rect_left(146, -10)));
    add(want, fire_box(rect_left(73, -10)));
    want.push_back(close_left());
    for (int32_t x : {180, 108, 36}) add(want, portrait_box(rect_right(x, 100), 0x8028FC30u));
    want.push_back(close_right());  // no countdown yet: the team screens have 2560 frames
    EXPECT_EQ(frame(), want);
    EXPECT_EQ(want[11], (Cmd{0xE41F8310u, 0x000F0208u}));
    EXPECT_EQ(want[2 * 14 + 3 * 16 + 1 + 11], (Cmd{0xE4910310u, 0x00808208u}));
}

TEST_F(SidePanelTest, TeamSizeTextsAndLabels) {
    settled(8, 40);
    wr8(rdram_, kControlMode, 0);
    wr8(rdram_, settings::kCharacterListSizes, 0);
    wr8(rdram_, settings::kCharacterListSizes + 1, 0);
    wr8(rdram_, kButtonChoice + 1, 2);
    frame();
    std::vector<std::string> drawn;
    for (const auto& t : texts_of(kDrawText)) drawn.push_back(t.text + "@" + std::to_string(static_cast<int>(t.x)));
    // The labels (the left grid's only), each side's heading and size number.
    EXPECT_EQ(drawn, (std::vector<std::string>{"T@0", "N@0", "T@-300", "0@-300", "T@300", "0@300"}));
    // A computer right side that nobody sizes draws neither heading nor number.
    settled(8, 40);
    wr8(rdram_, kControlMode, 2);
    wr8(rdram_, kSelector, 0x28);
    frame();
    EXPECT_TRUE(texts_of(kDrawText).empty());
    EXPECT_EQ(rd8(rdram_, settings::kCharacterListSizes + 1), 5u) << "copies the left side's size";
}

// A human sizing the computer's right team: the right grid draws the computer heading at
// x 0 in the pulse's grey with its own scale word, and the size number at x 0.
TEST_F(SidePanelTest, TheRightComputerTeamWhileAHumanSetsItsSize) {
    settled(8, 40);
    wr8(rdram_, kControlMode, 2);
    wr8(rdram_, kCpuTeamAdjust, 1);
    wr8(rdram_, settings::kCharacterListSizes, 0);
    wr8(rdram_, settings::kCharacterListSizes + 1, 3);
    wr16(rdram_, kPanelYShift, 7);
    wr8(rdram_, 0x802929B0u, 'L');  // the left side's computer heading
    wr8(rdram_, 0x802929DCu, 'R');  // the right side's
    wr32(rdram_, 0x80292A70u, bits(0.75f));
    wr32(rdram_, 0x80292A78u, bits(1.5f));
    frame();
    const uint32_t pulse = rd8(rdram_, kPanelPulse);
    const auto drawn = texts_of(kDrawText);
    auto at = [&](float x, float y) {
        for (const TextCall& t : drawn) {
            if (t.x == x && t.y == y) return t;
        }
        return TextCall{};
    };
    const TextCall heading = at(0.0f, 367.0f);
    EXPECT_EQ(heading.text, "R");
    EXPECT_EQ(heading.z, -1000.0f);
    EXPECT_EQ((std::vector<uint32_t>{heading.r, heading.g, heading.b, heading.a}),
              (std::vector<uint32_t>{pulse, pulse, pulse, 255}));
    EXPECT_EQ(heading.scale, 1.5f);
    // Both sides' size numbers come to x 0 (300 x 1 - 300 on the left, 300 - 300 x 1 on the right).
    std::vector<std::string> numbers;
    for (const TextCall& t : drawn) {
        if (t.x != 0.0f || t.y != 297.0f) continue;
        numbers.push_back(t.text);
        EXPECT_EQ((std::vector<uint32_t>{t.r, t.g, t.b, t.a}), (std::vector<uint32_t>{255, 64, 64, 255}));
        EXPECT_EQ(t.scale, 1.0f);
    }
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (std::vector<std::string>{"0", "3"}));
    EXPECT_EQ(rd8(rdram_, settings::kCharacterListSizes + 1), 3u) << "a sized team is not copied";
    // The left side, a human's, keeps its own heading at -300.
    EXPECT_EQ(at(-300.0f, 360.0f).text, "T");

    // The mirror: the computer on the left takes the left heading and its own scale word.
    settled(8, 40);
    wr8(rdram_, kControlMode, 1);
    wr8(rdram_, kCpuTeamAdjust, 1);
    wr16(rdram_, kPanelYShift, 7);
    frame();
    const TextCall left = [&] {
        for (const TextCall& t : texts_of(kDrawText)) {
            if (t.x == 0.0f && t.y == 367.0f) return t;
        }
        return TextCall{};
    }();
    EXPECT_EQ(left.text, "L");
    EXPECT_EQ(left.scale, 0.75f);
    EXPECT_EQ(left.z, -1000.0f);
    const uint32_t left_pulse = rd8(rdram_, kPanelPulse);
    EXPECT_EQ((std::vector<uint32_t>{left.r, left.g, left.b, left.a}),
              (std::vector<uint32_t>{left_pulse, left_pulse, left_pulse, 255}));
}

// A whole screen in plain mode from its set-up: the left side starts, the right panel slides in
// by 20 a frame; the first views while the clock is below 26, then the halves in turn.
TEST_F(SidePanelTest, PlainScreenFrameByFrame) {
    setup(3, 2, 7);
    const uint32_t deadline = rd32(rdram_, kDeadline);
    int32_t slide = 300;
    for (int32_t k = 1; k <= 34; ++k) {
        SCOPED_TRACE(k);
        const Cmds got = frame();
        Cmds want;
        if (slide > 0) slide -= 20;
        if (k >= 2) {
            // The left side: the first view up to clock 26, then phases 4, 1, 2 by (k - 1) mod 3.
            const int32_t left = k <= 26 ? 8 : (k - 1) % 3 == 0 ? 1 : (k - 1) % 3 == 1 ? 2 : 4;
            if (left == 8) {
                add(want, picture(record(2), 0x12, 0.0f));
                add(want, {{0xE7000000u, 0}, overlay_marker(0, k, 0)});
            } else if (left == 1) {
                add(want, picture(record(2), 0x5A, 0.0f));
            } else if (left == 2) {
                add(want, picture(record(2), 0x36, 0.0f));
                add(want, left_blend());
                want.push_back(overlay_marker(0, k, 0));
            }
            want.push_back(close_left());
            const int32_t right = k <= 26 ? 8 : (k - 1) % 3 == 0 ? 1 : (k - 1) % 3 == 1 ? 2 : 4;
            const float x = static_cast<float>(620 + slide);
            if (right == 8) {
                add(want, picture(record(7), 0x12, x));
                add(want, {{0xE7000000u, 0}, overlay_marker(1, k, -slide)});
            } else if (right == 1) {
                add(want, picture(record(7), 0x5A, x));
            } else if (right == 4) {
                add(want, picture(record(7), 0x36, x));
                add(want, right_blend());
                want.push_back(overlay_marker(1, k, -slide));
            }
            want.push_back(close_right());
            want.push_back(countdown_marker());
        }
        ASSERT_EQ(got, want);
        EXPECT_EQ(rd32s(rdram_, kPanelClock), k);
        EXPECT_EQ(deadline - rd32(rdram_, kFeFrameCounter), 1280u - static_cast<uint32_t>(k));
    }
}

// Player-record mode: the record texts before the left picture, the right first view's red
// texts, the captions; no overlay.
TEST_F(SidePanelTest, RecordScreenFrames) {
    setup(5, 2, 7);
    wr8(rdram_, settings::kProfileQueue, 1);
    wr8(rdram_, settings::kProfileQueue + 1, 2);
    wr8(rdram_, settings::kProfileQueue + 2, 2);
    frame();
    const Cmds got = frame();  // clock 2: both sides take over
    Cmds want;
    want.push_back(text_marker(kGlyphs, -290.0f, 240.0f));
    want.push_back(text_marker(kTabbed, -740.0f, 530.0f));
    want.push_back(text_marker(kTabbed, -770.0f, 470.0f));
    want.push_back(text_marker(kGlyphs, 100.0f, 240.0f));
    want.push_back(text_marker(kTabbed, 420.0f, 250.0f));
    want.push_back(text_marker(kTabbed, 400.0f, 470.0f));
    add(want, picture(record(2), 0x12, 0.0f));
    want.push_back(close_left());
    add(want, picture(record(7), 0x12, 880.0f));
    want.push_back(text_marker(kTabbed, -92.0f, 370.0f));
    want.push_back(text_marker(kTabbed, -138.0f, 330.0f));
    want.push_back(text_marker(kTabbed, -72.0f, 120.0f));
    want.push_back(close_right());
    want.push_back(text_marker(kDrawText, 0.0f, 80.0f - 505.0f));
    want.push_back(text_marker(kDrawText, 0.0f, 80.0f - 545.0f));
    want.push_back(text_marker(kText3d, -30.0f, -370.0f));
    EXPECT_EQ(got, want);
    EXPECT_EQ(rd32(rdram_, kFeMatrixCount), 2u * 12) << "every text's slots";
    // The right first view's three record texts: red, the two headings deep, the name nearer.
    struct Deep {
        float x, y, z;
    };
    for (const Deep& d : {Deep{-92.0f, 370.0f, -1600.0f}, Deep{-138.0f, 330.0f, -1600.0f}, Deep{-72.0f, 120.0f, -600.0f}}) {
        SCOPED_TRACE(d.x);
        int found = 0;
        for (const TextCall& t : texts_of(kTabbed)) {
            if (t.x != d.x || t.y != d.y) continue;
            ++found;
            EXPECT_EQ(t.z, d.z);
            EXPECT_EQ((std::vector<uint32_t>{t.r, t.g, t.b, t.a}), (std::vector<uint32_t>{255, 0, 0, 255}));
        }
        EXPECT_EQ(found, 1);
    }
}

// The right first view's record texts need a third profile, the player-record screen and a
// side still choosing: each missing alone leaves them out.
TEST_F(SidePanelTest, RecordTextsNeedAProfileTheRecordScreenAndAnOpenSide) {
    struct Row {
        const char* name;
        uint32_t selector, third_profile, lock_mask;
    };
    for (const Row& r : {Row{"no third profile", 5, 0, 0}, Row{"screen 7", 7, 2, 0}, Row{"both sides locked", 5, 2, 3}}) {
        SCOPED_TRACE(r.name);
        TearDown();
        SetUp();
        setup(r.selector, 2, 7);
        wr8(rdram_, settings::kProfileQueue, 1);
        wr8(rdram_, settings::kProfileQueue + 1, 2);
        wr8(rdram_, settings::kProfileQueue + 2, r.third_profile);
        frame();
        wr8(rdram_, kLockMask, r.lock_mask);
        frame();
        for (const TextCall& t : texts_of(kTabbed)) {
            EXPECT_FALSE((t.x == -92.0f && t.y == 370.0f) || (t.x == -138.0f && t.y == 330.0f) ||
                         (t.x == -72.0f && t.y == 120.0f))
                << t.x << " " << t.y;
        }
    }
}

}  // namespace

namespace {

// A team screen from its set-up: both sides set their sizes, then pick their members one by
// one; the grids fill with portraits, the labels appear under the left grid.
TEST_F(SidePanelTest, TeamScreenFrameByFrame) {
    setup(8, 2, 7);
    wr8(rdram_, kControlMode, 0);
    wr8(rdram_, settings::kCharacterListSizes, 3);
    wr8(rdram_, settings::kCharacterListSizes + 1, 2);
    const auto confirm = [this](uint32_t side, uint32_t character) {
        wr32(rdram_, kTargetItem + 4 * side, character);
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, side);
        selection_confirm(rdram_, b);
    };
    // Slots of three and of two members.
    const int32_t left_at[3][2] = {{180, 100}, {108, 100}, {36, 100}};
    const int32_t right_at[2][2] = {{146, 100}, {73, 100}};
    for (int32_t k = 1; k <= 8; ++k) {
        SCOPED_TRACE(k);
        if (k == 3) wr8(rdram_, kSelector, 0x08);  // both sizes set
        if (k == 4) confirm(0, 4);
        if (k == 5) confirm(1, 9);
        if (k == 6) {
            confirm(0, 5);
            confirm(0, 6);
            wr8(rdram_, kButtonChoice, 1);
        }
        if (k == 7) confirm(1, 1);
        const uint32_t selector = rd8(rdram_, kSelector);
        const Cmds got = frame();
        Cmds want;
        if (k >= 2) {
            for (uint32_t i = 0; i < 3; ++i) {
                const Cmd rect = rect_left(left_at[i][0], left_at[i][1]);
                if (i < rd8(rdram_, kTeamCount)) {
                    add(want, portrait_box(rect, 0x80600000u + rd8(rdram_, settings::kCharacterLists + i)));
                } else {
                    add(want, fire_box(rect));
                }
            }
            if (rd8(rdram_, kButtonChoice) != 0) {
                add(want, {text_marker(kDrawText, 0.0f, 170.0f), text_marker(kDrawText, 0.0f, 130.0f)});
            }
            if ((selector & 16) != 0) {
                add(want, {{0x03800010u, 0x80290B50u}, text_marker(kDrawText, -300.0f, 360.0f),
                           text_marker(kDrawText, -300.0f, 290.0f)});
            }
            want.push_back(close_left());
            for (uint32_t i = 0; i < 2; ++i) {
                const Cmd rect = rect_right(right_at[i][0], right_at[i][1]);
                if (i < rd8(rdram_, kTeamCount + 1)) {
                    add(want, portrait_box(rect, 0x80600000u + rd8(rdram_, settings::kCharacterLists + 11 + i)));
                } else {
                    add(want, fire_box(rect));
                }
            }
            if ((selector & 32) != 0) {
                add(want, {{0x03800010u, 0x80290B50u}, text_marker(kDrawText, 300.0f, 360.0f),
                           text_marker(kDrawText, 300.0f, 290.0f)});
            }
            want.push_back(close_right());
        }
        ASSERT_EQ(got, want);
    }
    EXPECT_EQ(rd8(rdram_, kLockMask), 3u);
    EXPECT_EQ(rd8(rdram_, settings::kCharacterLists + 2), 6u);
    EXPECT_EQ(rd8(rdram_, settings::kCharacterLists + 12), 1u);
}

}  // namespace

namespace {

TEST_F(SidePanelTest, PulseFollowsTheElementTime) {
    // The game's sine takes its constants from the resident data, which this fixture lacks.
    fakes_.add(0x80036970u, [](uint8_t*, DedaraContext* ctx) { ctx->fpr[0].f = std::sin(ctx->fpr[12].f); });
    for (const auto& [rate, pulse] : {std::pair{3.14159265358979 / 12.0, 159u}, std::pair{-3.14159265358979 / 12.0, 96u}}) {
        settled(3, 40);
        wrd(rdram_, 0x80292A68u, rate);
        frame();  // the elements start: time 0
        EXPECT_EQ(rd8(rdram_, kPanelPulse), 128u);
        frame();  // time 1: sin(pi / 6) = 0.5
        EXPECT_EQ(rd8(rdram_, kPanelPulse), pulse);
    }
}

}  // namespace

namespace {

// Damaged saved settings (the cartridge's own data is checked whole when the image is chosen):
// the teams, their sizes, the profiles' names, counters and choices, and the streaks. Every
// frame ends with its frame given back and the list advanced by whole commands.
TEST_F(SidePanelTest, DamagedSettingsAreDrawnWithoutHarm) {
    testkit::ByteMutator mutator(0x51DE);
    constexpr uint32_t kSettings = 0x80127BD8u, kSettingsSize = 0x58u;
    for (int run = 0; run < 300; ++run) {
        SCOPED_TRACE(run);
        const uint32_t selector = run % 3 == 0 ? 3u : run % 3 == 1 ? 5u : 8u;
        setup(selector, static_cast<uint32_t>(run) % 10, static_cast<uint32_t>(run * 7) % 10);
        std::vector<uint8_t> bytes(kSettingsSize);
        for (uint32_t i = 0; i < kSettingsSize; ++i) bytes[i] = static_cast<uint8_t>(rd8(rdram_, kSettings + i));
        for (int round = 0; round < 4; ++round) bytes = mutator.mutate(bytes, true);
        for (uint32_t i = 0; i < kSettingsSize; ++i) wr8(rdram_, kSettings + i, bytes[i]);
        wr8(rdram_, settings::kSlotWins, static_cast<uint32_t>(mutator.below(256)));
        wr8(rdram_, settings::kSlotWins + 1, static_cast<uint32_t>(mutator.below(256)));
        const uint32_t guard = kDisplayListArea + kFeDisplayListSize;
        wr32(rdram_, guard, 0x5AFE5AFEu);
        for (int f = 0; f < 4; ++f) {
            frame();
            ASSERT_EQ((rd32(rdram_, kListWord) - kDisplayListArea) % 8, 0u);
            ASSERT_EQ(rd32(rdram_, guard), 0x5AFE5AFEu) << "nothing written past the frame's list";
        }
    }
}

}  // namespace

namespace {

// Both sides confirmed: the right panel renews the stamp on every call, so from the next frame
// on both panels take their records over again and draw their first views every frame.
TEST_F(SidePanelTest, BothConfirmedShowTheFirstViewsEveryFrame) {
    settled(3, 40);
    wr8(rdram_, kLockMask, 3);
    wr32(rdram_, record(2) + 8, 0x80700000u);  // the left character has palettes
    wr32(rdram_, kPicturePhase, 4);
    frame();
    EXPECT_EQ(rd32s(rdram_, kPanelMark), 42);
    EXPECT_EQ(rd32s(rdram_, kPicturePhase), 4) << "no phase cycling once both have chosen";
    for (int32_t k = 42; k < 45; ++k) {
        SCOPED_TRACE(k);
        const uint32_t toggle = rd8(rdram_, kPaletteToggle);
        const Cmds list = frame();
        EXPECT_EQ(rd8(rdram_, kPaletteToggle), toggle ^ 0x40u) << "the palettes copied again";
        ASSERT_GE(list.size(), 10u);
        EXPECT_EQ(list[9], tile_marker(record(2) + 0x12, 0.0f));
        EXPECT_NE(std::find(list.begin(), list.end(), tile_marker(record(7) + 0x12, 620.0f)), list.end());
        EXPECT_EQ(rd32s(rdram_, kPanelMark), k + 1);
    }
}

// A character without an overlay handler: its picture, but neither the overlay nor its blend.
TEST_F(SidePanelTest, NoHandlerNoOverlay) {
    settled(3, 40);
    wr32(rdram_, record(2) + 0x88, 0);
    wr32(rdram_, record(7) + 0x88, 0);
    wr32(rdram_, kPicturePhase, 2);
    wr8(rdram_, kPicturePhaseRight, 4);
    Cmds want = picture(record(2), 0x36, 0.0f);
    want.push_back(close_left());
    add(want, picture(record(7), 0x36, 620.0f));
    add(want, {close_right(), countdown_marker()});
    EXPECT_EQ(frame(), want);
    wr32(rdram_, kPicturePhase, 8);
    wr8(rdram_, kPicturePhaseRight, 8);
    want = picture(record(2), 0x12, 0.0f);
    want.push_back(close_left());
    add(want, picture(record(7), 0x12, 620.0f));
    add(want, {close_right(), countdown_marker()});
    EXPECT_EQ(frame(), want);
    EXPECT_TRUE(fakes_.calls_to(kHandler).empty());
}

// A computer left side: its panel waits for the right side, slides in by 7 and is confirmed;
// on the selector-6 screen it never slides; in the team modes its team follows the right one.
TEST_F(SidePanelTest, ComputerLeftSide) {
    settled(3, 40);
    wr8(rdram_, kControlMode, 1);
    wr16(rdram_, kSeriesRowScroll, 0);
    wr16(rdram_, kSlideOffset, 10);
    frame();
    EXPECT_EQ(rd16s(rdram_, kSlideOffset), 10);
    wr8(rdram_, kLockMask, 2);
    frame();
    EXPECT_EQ(rd16s(rdram_, kSlideOffset), 3);
    frame();
    EXPECT_EQ(rd16s(rdram_, kSlideOffset), 0);
    EXPECT_EQ(rd8(rdram_, kLockMask), 2u);
    frame();
    EXPECT_EQ(rd8(rdram_, kLockMask), 3u);

    settled(3, 40);
    wr8(rdram_, kControlMode, 1);
    wr8(rdram_, kSelector, 6);
    wr8(rdram_, kLockMask, 3);
    wr16(rdram_, kSlideOffset, 10);
    frame();
    EXPECT_EQ(rd16s(rdram_, kSlideOffset), 10) << "not even a confirmed side snaps in";

    settled(8, 40);
    wr8(rdram_, kControlMode, 1);
    wr8(rdram_, kSelector, 0x08);
    wr8(rdram_, settings::kCharacterListSizes + 1, 2);
    frame();
    EXPECT_EQ(rd8(rdram_, settings::kCharacterListSizes), 2u) << "the right side's size";
    EXPECT_EQ(rd8(rdram_, kTeamCount), 0u);
    wr8(rdram_, kLockMask, 2);
    const Cmds list = frame();
    EXPECT_EQ(rd8(rdram_, kTeamCount), 2u + 16u) << "filled at random";
    EXPECT_EQ(rd8(rdram_, kLockMask), 3u);
    ASSERT_GE(list.size(), 5u);
    EXPECT_EQ(list[4], (Cmd{0xFD100000u, 0x8028FC30u}));
}

}  // namespace

namespace {

TEST_F(SidePanelTest, UnknownOverlayHandlerEndsTheProgram) {
    settled(3, 40);
    wr32(rdram_, record(2) + 0x88, 0x801BB0FCu);  // inside the overlay, but no routine starts there
    wr32(rdram_, kPicturePhase, 8);
    EXPECT_EXIT(frame(), testing::ExitedWithCode(1), "Failed to find function at 0x801BB0FC");
}

}  // namespace
