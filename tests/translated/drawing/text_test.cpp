// The screen-text drawer and its character map.
#include <unistd.h>

#include <string>

#include "testkit/ram_model.h"
#include "drawing_fixture.h"
#include "translated/drawing/unpackers.h"

namespace drawing_test {
namespace {

constexpr uint32_t kString = 0x80210000u;
constexpr uint32_t kGlyphInfo = 0x80069D38u;
constexpr uint32_t kGlyphBitmaps = 0x80069E60u;
constexpr uint32_t kColours = 0x80048180u;
constexpr uint32_t kScales = 0x80048198u;
constexpr uint32_t kRecord = 0x80200000u;

// Size indexes of the planted scale table.
constexpr uint32_t kNatural = 0, kDouble = 1, kZero = 2;

constexpr uint32_t kCombineGlyph = 0xFCFFFFFFu, kCombinePair = 0xFC30FE61u;
constexpr uint8_t kTexRect = 0xE4, kSetTile = 0xF5, kSetTimg = 0xFD, kLoadBlock = 0xF3, kHalf2 = 0xB3, kHalfCont = 0xB2;

struct Glyph {
    uint32_t g, w, h;
    uint8_t advance, offset;
};
// A: 6 x 7; B: 5 x 7; '.': 2 x 2 with an advance byte of 0xFE; glyphs 64, 65 and 66 (codes
// 0x80-0x87): 6 x 5; glyph 71: 8 x 8.
constexpr Glyph kFont[] = {{0, 6, 7, 1, 0},  {1, 5, 7, 0, 0},  {52, 2, 2, 0xFE, 0}, {64, 6, 5, 0, 0},
                           {65, 6, 5, 0, 0}, {66, 6, 5, 0, 0}, {71, 8, 8, 0, 0}};

class TextTest : public DrawingTest {
protected:
    void SetUp() override {
        DrawingTest::SetUp();
        for (const Glyph& g : kFont) set_glyph(g.g, g.w, g.h, g.advance, g.offset);
        w32(kColours + 4, 0x123456FFu);  // colour 1
        w32(kScales + 4 * kNatural, 127);
        w32(kScales + 4 * kDouble, 254);
        w32(kScales + 4 * kZero, 0);
    }
    void set_glyph(uint32_t g, uint32_t w, uint32_t h, uint32_t advance, uint32_t offset) {
        w32(kGlyphInfo + 4 * g, w << 24 | h << 16 | advance << 8 | offset);
    }
    void draw(int32_t x, int32_t y, const std::string& text, uint32_t size = kNatural, uint32_t colour = 1) {
        for (uint32_t i = 0; i < text.size(); ++i) w8(kString + i, static_cast<uint8_t>(text[i]));
        w8(kString + static_cast<uint32_t>(text.size()), 0);
        testkit::ContextBuilder ctx = context();
        ctx.arg(0, dr::kDisplayListPointer).arg(1, static_cast<uint32_t>(x)).arg(2, static_cast<uint32_t>(y));
        ctx.arg(3, kString).arg(4, colour).arg(5, size);
        testkit::scribble(rdram_, static_cast<uint32_t>(ctx->sp) - 0x800, 0x800);
        const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kTestStack, 0x200);
        if (ctx->ra == 0) ctx->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before = ctx->ra;
        draw_text_2d(rdram_, ctx);
        EXPECT_EQ(static_cast<uint32_t>(ctx->sp), kTestStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(ctx->ra, ra_before) << "the return address";
    }
    std::vector<Cmd> with_opcode(uint8_t op) const {
        std::vector<Cmd> out;
        for (const Cmd& c : commands())
            if ((c.w0 >> 24) == op) out.push_back(c);
        return out;
    }
    // Corners of the n-th rectangle in quarter pixels: xl, yl, xh, yh.
    std::array<uint32_t, 4> rect(std::size_t n) const {
        const Cmd c = with_opcode(kTexRect).at(n);
        return {(c.w1 >> 12) & 0xFFF, c.w1 & 0xFFF, (c.w0 >> 12) & 0xFFF, c.w0 & 0xFFF};
    }
};

const std::vector<Cmd> kSetup = {
    {0xE7000000u, 0},           {0xBA001701u, 0},          {0xBA001301u, 0},
    {0xBA001001u, 0},           {0xB900031Du, 0x00504240u}, {0xF5900000u, 0x01080200u},
    {0xFA000100u, 0x123456FFu}, {0xFB000000u, 0},
};

TEST_F(TextTest, TwoLettersSetUpCombineLoadAndRectangles) {
    draw(10, 20, "AB");
    std::vector<Cmd> want = kSetup;
    const std::vector<Cmd> a = {
        {kCombineGlyph, 0xFFFDF2F9u},
        {0xF5880200u, 0x03080200u},   // render tile: I 8-bit, one 8-byte word per row
        {0xF2000000u, 0x0301C01Cu},   // 8 x 7 texels
        {0xFD900000u, kGlyphBitmaps},  // glyph 0
        {0xF3000000u, 0x0101F000u},   // 8 rows of 8 texels: 32 units
        {0xE404006Cu, 0x03028050u},   // (40, 80) to (64, 108)
        {0xB3000000u, 0},
        {0xB2000000u, 0x04000400u},
        {0xE7000000u, 0},
    };
    want.insert(want.end(), a.begin(), a.end());
    const std::vector<Cmd> got = commands();
    ASSERT_EQ(got.size(), 8u + 9u + 8u);
    EXPECT_EQ(std::vector<Cmd>(got.begin(), got.begin() + 17), want);
    // B starts (w + 1 + b) = 8 pixels right of A, with no second combine.
    EXPECT_EQ(rect(1), (std::array<uint32_t, 4>{72, 80, 92, 108}));
    EXPECT_EQ(got[19], (Cmd{0xFD900000u, kGlyphBitmaps + 288}));
}

TEST_F(TextTest, CentringSpacesAndEndBytes) {
    struct Case {
        const char* what;
        std::string text;
        uint32_t size;
        uint32_t first_xl;  // quarter pixels; 0 with no rectangle
        std::size_t rects;
    };
    const Case cases[] = {
        // 8 + 4 + 6 pixels wide: x = 160 - 9.
        {"A, space, B", "A B", kNatural, 151 * 4, 2},
        // Twice the size: 16 + 4 + 12 pixels wide, the space still 4 of them.
        {"double size", "A B", kDouble, (160 - (16 + 4 + 12) / 2) * 4, 2},
        // The advance byte 0xFE counts as 254 when centring: (2 + 254 + 1) / 2 = 128.5.
        {"advance byte read unsigned", ".", kNatural, 32 * 4, 1},
        {"empty", "", kNatural, 0, 0},
        {"only spaces", "   ", kNatural, 0, 0},
        {"a line feed ends the text", "A\nB", kNatural, 156 * 4, 1},
        {"byte 19 ends the text", std::string("A\x13" "B"), kNatural, 156 * 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        draw(0, 0, c.text, c.size);
        EXPECT_EQ(with_opcode(kTexRect).size(), c.rects);
        if (c.rects != 0) {
            EXPECT_EQ(rect(0)[0], c.first_xl);
        } else {
            EXPECT_EQ(commands(), kSetup);  // no combine either
        }
    }
}

TEST_F(TextTest, SpaceMovesFourPixelsAtEveryScaleAndLowBytesDrawTheDot) {
    draw(10, 0, " A", kDouble);
    EXPECT_EQ(rect(0)[0], 14u * 4);
    EXPECT_EQ(rect(0)[2], (14u + 12) * 4);
    SetUp();
    draw(10, 0, std::string("\x14\x1F"));
    const std::vector<Cmd> images = with_opcode(kSetTimg);
    ASSERT_EQ(images.size(), 2u);
    for (const Cmd& c : images) EXPECT_EQ(c.w1, kGlyphBitmaps + 288 * 52);
}

TEST_F(TextTest, CharacterMap) {
    auto model = [](uint32_t c) -> uint32_t {
        if (c == 0x20) return 255;
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return 26 + c - 'a';
        if (c >= '0' && c <= '9') return 53 + c - '0';
        switch (c) {
            case '.': return 52;
            case '-': return 63;
            case 0x81: case 0x83: case 0x85: case 0x87: return 64;
            case 0x82: case 0x86: return 65;
            case 0x80: case 0x84: return 66;
            case '+': return 67;
            case '\'': return 68;
            case ',': return 69;
            case '/': return 70;
            case 0x89: return 71;
            default: return 52;
        }
    };
    for (uint32_t c = 0; c < 0x300; ++c) {
        testkit::ContextBuilder ctx = context();
        ctx.arg(0, c | 0xABCD0000u);  // only the low byte counts
        text_char_to_glyph(rdram_, ctx);
        EXPECT_EQ(static_cast<uint32_t>(ctx->v0), model(c & 0xFF)) << std::hex << c;
    }
}

TEST_F(TextTest, MirroredCodesStartAtTheFarTexelAndStepBackwards) {
    struct Case {
        uint8_t code;
        uint32_t glyph, half2, steps;
    };
    // Glyphs 64-66 are 6 x 5: s0 = 5 x 32 = 160, t0 = 4 x 32 = 128; 0xFC00 is -1024 in 16 bits.
    const Case cases[] = {
        {0x83, 64, 0x00000000u, 0x04000400u}, {0x85, 64, 0x00A00000u, 0xFC000400u},
        {0x81, 64, 0x00000080u, 0x0400FC00u}, {0x87, 64, 0x00A00080u, 0xFC00FC00u},
        {0x82, 65, 0x00000000u, 0x04000400u}, {0x86, 65, 0x00A00000u, 0xFC000400u},
        {0x84, 66, 0x00000000u, 0x04000400u}, {0x80, 66, 0x00000080u, 0x0400FC00u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.code));
        SetUp();
        draw(10, 10, std::string(1, static_cast<char>(c.code)));
        EXPECT_EQ(with_opcode(kSetTimg).at(0).w1, kGlyphBitmaps + 288 * c.glyph);
        EXPECT_EQ(with_opcode(kHalf2).at(0).w1, c.half2);
        EXPECT_EQ(with_opcode(kHalfCont).at(0).w1, c.steps);
    }
}

TEST_F(TextTest, GlyphSeventyOneSwitchesTheCombineOnceEachWay) {
    draw(10, 10, "A\x89\x89" "B");
    // Both words of each combine: the pair glyph's blends primitive and environment by the
    // texel with the texel's alpha, the others take the primitive colour.
    EXPECT_EQ(with_opcode(0xFC), (std::vector<Cmd>{{kCombineGlyph, 0xFFFDF2F9u}, {kCombinePair, 0x55FEF379u},
                                                   {kCombineGlyph, 0xFFFDF2F9u}}));
    const std::vector<Cmd> tiles = with_opcode(kSetTile);  // the set-up's load tile first
    ASSERT_EQ(tiles.size(), 5u);
    EXPECT_EQ(tiles[2].w0, 0xF5000000u | 3u << 21 | 1u << 19 | 1u << 9);  // IA
    EXPECT_EQ(with_opcode(kSetTimg).at(1).w0, 0xFD000000u | 3u << 21 | 2u << 19);
    EXPECT_EQ(commands().size(), 8u + 9u + 9u + 8u + 9u);
}

TEST_F(TextTest, LoadLengthCapsAt0x7FF) {
    struct Case {
        uint32_t w, h, lrs;
    };
    const Case cases[] = {
        {6, 7, 31},       // 8 rows of 8
        {64, 62, 2015},   // 63 rows of 64: 2016 units
        {64, 63, 0x7FF},  // 64 rows of 64: 2048 units
        {255, 255, 0x7FF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w * 1000 + c.h);
        SetUp();
        set_glyph(0, c.w, c.h, 0, 0);
        draw(10, 10, "A");
        EXPECT_EQ(with_opcode(kLoadBlock).at(0).w1, 0x01000000u | c.lrs << 12);
    }
}

TEST_F(TextTest, GlyphsCutAtTheLeftOrTopEdgeStartFurtherIn) {
    struct Case {
        const char* what;
        int32_t x, y;
        uint8_t code;
        std::array<uint32_t, 4> rect;
        uint32_t half2;
    };
    const Case cases[] = {
        // y = -5: the top 5 rows are off screen, t starts at row 5.
        {"negative y", 10, -5, 'A', {40, 0, 64, 8}, 5u * 32},
        // x = -3: three columns off screen, s starts at column 3.
        {"negative x", -3, 10, 'A', {0, 40, 12, 68}, (3u * 32) << 16},
        // Mirrored left-right and cut by 3: columns 5, 4, 3 are off screen, s starts at 2.
        {"mirrored x", -3, 10, 0x85, {0, 40, 12, 60}, (2u * 32) << 16},
        // Mirrored top-bottom and cut by 2 rows: rows 4 and 3 are off screen, t starts at 2.
        {"mirrored y", 10, -2, 0x81, {40, 0, 64, 12}, 2u * 32},
        // Mirrored but not cut: the far texel.
        {"mirrored, inside", 10, 10, 0x87, {40, 40, 64, 60}, (5u * 32) << 16 | 4u * 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        draw(c.x, c.y, std::string(1, static_cast<char>(c.code)));
        EXPECT_EQ(rect(0), c.rect);
        EXPECT_EQ(with_opcode(kHalf2).at(0).w1, c.half2);
    }
}

TEST_F(TextTest, WideCentredLineStartsLeftOfTheScreen) {
    set_glyph(0, 60, 7, 0, 0);
    draw(0, 0, "AAAAAA");  // 366 pixels: x = 160 - 183 = -23
    EXPECT_EQ(rect(0), (std::array<uint32_t, 4>{0, 0, 37 * 4, 28}));
    EXPECT_EQ(with_opcode(kHalf2).at(0).w1, (23u * 32) << 16);
    EXPECT_EQ(rect(1)[0], 38u * 4);
}

TEST_F(TextTest, VerticalOffsetMovesOnlyItsGlyph) {
    set_glyph(1, 5, 7, 0, 0xFE);  // B two pixels up
    draw(10, 20, "BA");
    EXPECT_EQ(rect(0)[1], 18u * 4);
    EXPECT_EQ(rect(1)[1], 20u * 4);
}

TEST_F(TextTest, DecodedGlyphDrawsWithItsOwnSizes) {
    // A 5 x 2 glyph from its coded record, then drawn.
    const uint8_t record[] = {5, 2, 3, 0, 0, 0, 0, 11, 0x42, 0x81, 0xF5};
    for (uint32_t i = 0; i < sizeof record; ++i) w8(kRecord + i, record[i]);
    testkit::ContextBuilder dec = context();
    dec.arg(0, kRecord).arg(1, 0);
    func_800302E0(rdram_, dec);
    draw(10, 20, "AA");
    EXPECT_EQ(rect(0), (std::array<uint32_t, 4>{40, 80, 60, 88}));
    EXPECT_EQ(rect(1)[0], (10u + 5 + 1 + 3) * 4);
    EXPECT_EQ(with_opcode(kLoadBlock).at(0).w1, 0x01000000u | 11u << 12);  // 3 rows of 8: 12 units
}

TEST_F(TextTest, AppendsStopAtTheBufferEndWhileThePointerAdvances) {
    const uint32_t end = buffer_start(0) + kBufferSize;
    w32(dr::kDisplayListPointer, end - 16);
    for (uint32_t a = end; a < end + 512; a += 4) w32(a, 0x5A5A5A5Au);
    draw(10, 20, "AB");
    EXPECT_EQ(pointer(), end - 16 + 25 * 8);
    EXPECT_EQ(r32(end - 16), 0xE7000000u);
    EXPECT_EQ(r32(end - 8), 0xBA001701u);
    for (uint32_t a = end; a < end + 512; a += 4) ASSERT_EQ(r32(a), 0x5A5A5A5Au) << std::hex << a;
}

// A line restored just after a glyph lookup of its drawing walk finishes from what it
// left in its stack frame.
TEST_F(TextTest, LineResumesAfterItsGlyphLookup) {
    uint32_t frame_sp = 0, pointer_then = 0;
    std::vector<uint32_t> frame_words;
    fakes.add(0x80030D90u, [&](uint8_t* rd, DedaraContext* ctx) {
        const uint32_t c = static_cast<uint32_t>(ctx->a0);
        text_char_to_glyph(rd, ctx);
        if (c != 'B') return;
        frame_sp = static_cast<uint32_t>(ctx->sp);
        pointer_then = dedara::lwu(rd, static_cast<int32_t>(dr::kDisplayListPointer));
        for (uint32_t a = frame_sp; a < kTestStack + 0x20; a += 4) frame_words.push_back(dedara::lwu(rd, static_cast<int32_t>(a)));
    });
    draw(10, 20, "AB");
    const std::vector<Cmd> want = commands();
    ASSERT_NE(frame_sp, 0u);

    // Back to the moment of the lookup: the list up to then, the frame as it was.
    for (uint32_t a = pointer_then; a < pointer_then + 0x100; a += 4) w32(a, 0);
    w32(dr::kDisplayListPointer, pointer_then);
    for (uint32_t i = 0; i < frame_words.size(); ++i) w32(frame_sp + 4 * i, frame_words[i]);
    testkit::ContextBuilder ctx(rdram_, frame_sp);
    ctx->v0 = 1;  // glyph B
    dedara::ResumeRecord& r = dedara::game_thread_locals.resume;
    r.count = 1;
    r.cursor = 0;
    r.entries[0] = dedara::CallSiteEntry{0x80030562u + 1, 0};
    dedara::resume_in_progress.store(1);
    draw_text_2d(rdram_, ctx);
    dedara::resume_in_progress.store(0);
    EXPECT_EQ(r.count, 0u);
    EXPECT_EQ(static_cast<uint32_t>(ctx->sp), kTestStack);
    EXPECT_EQ(commands(), want);
}

using TextDeathTest = TextTest;

TEST_F(TextDeathTest, ZeroScaleBreaksAtTheStepDivision) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"A", "Encountered break at original vram 0x800308A0"},
        {"\x85", "Encountered break at original vram 0x8003085C"},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                dup2(2, 1);
                draw(10, 10, c.text, kZero);
            },
            testing::ExitedWithCode(1), c.message);
    }
}

TEST_F(TextDeathTest, TextWithoutAnEndByteEndsTheProgram) {
    for (uint32_t i = 0; i < 0x10010; ++i) w8(kString + i, ' ');
    for (int32_t x : {0, 10}) {
        testkit::ContextBuilder ctx = context();
        ctx.arg(0, dr::kDisplayListPointer).arg(1, static_cast<uint32_t>(x)).arg(2, 0).arg(3, kString).arg(4, 1).arg(5, 0);
        EXPECT_DEATH(draw_text_2d(rdram_, ctx), "no byte below 20 ends the text");
    }
}

}  // namespace
}  // namespace drawing_test
