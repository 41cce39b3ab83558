// The front end's text drawers: the tabbed and the scaled flat-colour text, the glyph-model
// text with its reflection, and the two drawers that measure a string to place it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testkit/front_end_data.h"
#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/frontend/text.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::frontend;

// Guest addresses in this file are unsigned 0x80...... values, while the dedara accessors take a
// signed 32-bit address, so these wrappers do the cast in one place. Mixing up wr32 and wrf
// changes the stored bits: wr32 of 1 stores the integer 1, wrf stores the pattern of 1.0f.
uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
float rdf(const uint8_t* rd, uint32_t a) { return dedara::lwc1(rd, static_cast<int32_t>(a)); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }
void wrf(uint8_t* rd, uint32_t a, float v) { dedara::swc1(rd, static_cast<int32_t>(a), v); }
void wrd(uint8_t* rd, uint32_t a, double v) { dedara::sdc1(rd, static_cast<int32_t>(a), v); }
// Floats travel to the drawers as raw words, in a3 and on the stack. memcpy takes the bit pattern
// without a numeric conversion: bits(7.0f) is 0x40E00000, not 7.
uint32_t bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}
// The inverse of bits for a register value: the cast drops the upper half of the 64-bit register,
// so only the low word is read as a float and any sign extension above it is ignored.
float as_float(int64_t r) {
    const uint32_t u = static_cast<uint32_t>(r);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

constexpr uint32_t kStack = 0x800F0000u;
// The drawers receive the address of this word, not the write position itself. The word holds
// where the next command goes, and a drawer leaves it just past its last command; emitted() relies
// on that.
constexpr uint32_t kPointerWord = 0x8004A318u;
constexpr uint32_t kMatrices = 0x80300000u;
constexpr uint32_t kText = 0x80310000u;
constexpr uint32_t kGlyphList = 0x80320000u;  // glyph n's list: kGlyphList + 0x100 n
// These six addresses are where the drawers' calls to matrix and trigonometry routines are caught.
// SetUp puts a recorder at each one, so the tests can compare the arguments rather than finished
// matrices.
constexpr uint32_t kMtxTranslateAt = 0x800337C8u;
constexpr uint32_t kMtxScaleAt = 0x80033F24u;
constexpr uint32_t kMtxRotateAt = 0x800339B4u;
constexpr uint32_t kMtxLookatAt = 0x80033E50u;
constexpr uint32_t kSinAt = 0x80036970u;
constexpr uint32_t kCosAt = 0x80036B30u;

// One display-list command as its two 32-bit words. The defaulted comparison lets whole lists be
// checked with a single EXPECT_EQ.
struct Cmd {
    uint32_t w0, w1;
    bool operator==(const Cmd&) const = default;
};
// gtest finds this through the namespace of Cmd when it prints a mismatch, so it has to stay
// beside the type. Hex makes the opcode in the top byte of w0 readable.
std::ostream& operator<<(std::ostream& os, const Cmd& c) {
    return os << std::hex << "{" << c.w0 << ", " << c.w1 << "}" << std::dec;
}

// One recorded call to a matrix builder: slot is the matrix address from a0, and a, b, c are the
// next three arguments. For translate and scale they are x, y, z; for rotate they are the angle
// and then the axis x and y.
struct Placed {
    uint32_t slot;
    float a, b, c;
};

class FeTextTest : public testkit::RdramTest {
protected:
    // Every test starts with an empty display list and recorders in place of the matrix builders.
    // Since the recorders write no matrix, the slots in RAM stay unfilled unless a test calls
    // fakes_.reset().
    void SetUp() override {
        RdramTest::SetUp();
        data_ = std::make_unique<testkit::FrontEndData>(rdram_);  // the code sections resolve
        wr32(rdram_, kFeFrameState, 0);  // parity 0
        wr32(rdram_, kPointerWord, kDisplayListArea);
        // The returned lambda keeps a reference to the vector it is given, so it must be handed a
        // member of the fixture, which lives as long as fakes_ may call it, never a local.
        auto record = [this](std::vector<Placed>& into) {
            return [&into](uint8_t*, DedaraContext* ctx) {
                into.push_back({static_cast<uint32_t>(ctx->a0), as_float(ctx->a1), as_float(ctx->a2), as_float(ctx->a3)});
            };
        };
        fakes_.add(kMtxTranslateAt, record(translated_));
        fakes_.add(kMtxScaleAt, record(scaled_));
        // Rotate has five arguments. The fifth, the axis z, does not fit in a0 to a3 and is read
        // from the stack at sp+16, which is why it goes to a vector of its own.
        fakes_.add(kMtxRotateAt, [this](uint8_t* rd, DedaraContext* ctx) {
            rotated_.push_back({static_cast<uint32_t>(ctx->a0), as_float(ctx->a1), as_float(ctx->a2), as_float(ctx->a3)});
            rotated_z_.push_back(rdf(rd, static_cast<uint32_t>(ctx->sp) + 16));
        });
        // Sine takes its argument in float register 12 and returns in register 0. The result is a
        // value the test chose, so expectations built on it are exact, and sin_args_ shows both
        // which phase was asked for and whether sine was called at all.
        fakes_.add(kSinAt, [this](uint8_t*, DedaraContext* ctx) {
            sin_args_.push_back(ctx->fpr[12].f);
            ctx->fpr[0].f = sin_value_;
        });
        fakes_.add(kCosAt, [this](uint8_t*, DedaraContext* ctx) { ctx->fpr[0].f = cos_value_; });
        // Ten arguments are kept in order: three from registers, then seven stack words from
        // sp+16. They stay raw words, so an address and floats can sit in one list; the matrix
        // address in a0 is not kept.
        fakes_.add(kMtxLookatAt, [this](uint8_t* rd, DedaraContext* ctx) {
            lookat_.push_back(static_cast<uint32_t>(ctx->a1));
            lookat_.push_back(static_cast<uint32_t>(ctx->a2));
            lookat_.push_back(static_cast<uint32_t>(ctx->a3));
            for (uint32_t k = 0; k < 7; ++k) lookat_.push_back(rd32(rd, static_cast<uint32_t>(ctx->sp) + 16 + 4 * k));
        });
    }

    // Text glyph table entry for a byte, and glyph-model table entry for a letter.
    void text_glyph(char c, float w, bool present = true) {
        const uint32_t e = kTextGlyphTable + 8u * static_cast<uint32_t>(c - 32);
        wr32(rdram_, e, present ? kGlyphList + 0x100u * static_cast<uint32_t>(c) : 0);
        wrf(rdram_, e + 4, w);
    }
    // Index 0 is 'A' and 26 is '.'. The list address here is built from the index, while
    // text_glyph builds it from the character code, so list_of gives the right address only for
    // the text table.
    void model_glyph(uint32_t index, float w) {
        wr32(rdram_, kGlyphModelTable + 8 * index, kGlyphList + 0x100u * index);
        wrf(rdram_, kGlyphModelTable + 8 * index + 4, w);
    }
    static uint32_t list_of(char c) { return kGlyphList + 0x100u * static_cast<uint32_t>(c); }
    // The loop runs one past the last character to write the ending 0. Without it, remains of a
    // longer earlier string would be drawn too.
    void text(const std::string& s) {
        for (size_t i = 0; i <= s.size(); ++i) dedara::sb(rdram_, static_cast<int32_t>(kText + i), i < s.size() ? s[i] : 0);
    }

    // a0-a3 then the stack words from sp+0x10.
    int64_t call(void (*fn)(uint8_t*, DedaraContext*), float x, const std::vector<uint32_t>& stack) {
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, kPointerWord).arg(1, kMatrices).arg(2, kText).arg(3, bits(x));
        for (size_t i = 0; i < stack.size(); ++i) b.arg(static_cast<unsigned>(4 + i), stack[i]);
        // Only the 0x800 bytes below the stack pointer are touched, where the callee's own frame
        // will lie. Leftovers of an earlier call therefore can't pass for values this call stored.
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before = b->ra;
        fn(rdram_, b);
        // These are EXPECT rather than ASSERT because a fatal gtest assertion returns without a
        // value, which does not compile in a function that returns int64_t.
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before) << "the return address";
        return b->v0;
    }
    // Red is passed as 0x110 on purpose: the extra bit above the low byte must not spill into the
    // colour word, which begins with 0x10.
    int64_t tabbed(float x, uint32_t alpha = 255) {
        return call(fe_text_draw_tabbed, x, {bits(7.0f), bits(-3.0f), 0x110, 0x22, 0x33, alpha});
    }
    int64_t text3d(float x, float scale, uint32_t alpha = 255) {
        return call(fe_text_draw_3d, x, {bits(7.0f), bits(-3.0f), 0x10, 0x20, 0x30, alpha, bits(scale)});
    }
    int64_t glyphs(float x, int32_t mode, float scale, float angle) {
        return call(fe_glyph_draw_3d, x,
                    {bits(7.0f), bits(-3.0f), static_cast<uint32_t>(mode), bits(scale), bits(angle)});
    }

    // Reads from the start of the display-list area up to the current write position, 8 bytes a
    // command. A test that draws more than once has to set kPointerWord back first, or the
    // commands of the earlier draws are returned as well.
    std::vector<Cmd> emitted() const {
        std::vector<Cmd> v;
        for (uint32_t a = kDisplayListArea; a < rd32(rdram_, kPointerWord); a += 8) v.push_back({rd32(rdram_, a), rd32(rdram_, a + 4)});
        return v;
    }
    std::vector<float> translated_x() const {
        std::vector<float> v;
        for (const auto& p : translated_) v.push_back(p.a);
        return v;
    }
    size_t count(uint32_t w0) const {
        size_t n = 0;
        for (const auto& c : emitted()) n += c.w0 == w0;
        return n;
    }

    std::unique_ptr<testkit::FrontEndData> data_;
    testkit::Fakes fakes_;
    std::vector<Placed> translated_, scaled_, rotated_;
    std::vector<float> rotated_z_, sin_args_;
    std::vector<uint32_t> lookat_;
    float sin_value_ = 0.0f, cos_value_ = 1.0f;
};

// Bytes in one matrix: sixteen integer halfwords followed by sixteen fraction halfwords, 32 + 32.
constexpr uint32_t kSlot = 64;

// --- tabbed text -------------------------------------------------------------------------

TEST_F(FeTextTest, TabbedEmptyStringSetsUpAndScales) {
    // Alpha 255 and 254 sit on either side of the choice of mode word: only full alpha gets the
    // first one, and 254 already takes the other. The list and scaled_ are reset in each pass
    // because the exact lists are compared.
    for (const auto& [alpha, mode] : {std::pair{255u, 0x00552048u}, std::pair{254u, 0x005041C8u}}) {
        wr32(rdram_, kPointerWord, kDisplayListArea);
        scaled_.clear();
        text("");
        EXPECT_EQ(tabbed(0.0f, alpha), 1);
        EXPECT_EQ(emitted(), (std::vector<Cmd>{{0xE7000000u, 0},
                                               {0xFA000000u, 0x10223300u | alpha},  // only the low bytes
                                               {0xFCFFFFFFu, 0xFFFDF6FBu},
                                               {0xB6000000u, 0x00020000u},
                                               {0xB900031Du, mode},
                                               {0x01020040u, kMatrices}}));
        ASSERT_EQ(scaled_.size(), 1u);
        EXPECT_EQ(scaled_[0].slot, kMatrices);
        EXPECT_EQ(scaled_[0].a, 0.75f);
        EXPECT_EQ(scaled_[0].b, 0.75f);
        EXPECT_EQ(scaled_[0].c, 1.0f);
    }
}

// A glyph of width w is placed 10 w past the pen and the pen then moves 20 w. A (1.5) lands at 15
// and leaves the pen at 30, B (2.0) lands at 30 + 20 = 50 and leaves it at 70, and the second A
// lands at 85. Slot 0 holds the scale, so glyphs use slots 1 to 3 and the result is 4.
TEST_F(FeTextTest, TabbedPlacesGlyphsByHalfAdvance) {
    text_glyph('A', 1.5f);
    text_glyph('B', 2.0f);
    text("ABA");
    EXPECT_EQ(tabbed(0.0f), 4);
    EXPECT_EQ(translated_x(), (std::vector<float>{15.0f, 50.0f, 85.0f}));  // the pen stood at 70 after B
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(translated_[k].slot, kMatrices + kSlot * (k + 1));
        EXPECT_EQ(translated_[k].b, 7.0f);
        EXPECT_EQ(translated_[k].c, -3.0f);
    }
    const auto cmds = emitted();
    // Six set-up commands, then three for each glyph: push its matrix, call its list, pop. The pop
    // brings back the scaled base, so one glyph's translation doesn't add to the next.
    ASSERT_EQ(cmds.size(), 6u + 3 * 3);
    EXPECT_EQ(cmds[6], (Cmd{0x01040040u, kMatrices + kSlot}));
    EXPECT_EQ(cmds[7], (Cmd{0x06000000u, list_of('A')}));
    EXPECT_EQ(cmds[8], (Cmd{0xBD000000u, 0}));
    EXPECT_EQ(cmds[10], (Cmd{0x06000000u, list_of('B')}));
}

// Pen moves of the other bytes, seen through where the glyph after them lands.
TEST_F(FeTextTest, TabbedPenMoves) {
    struct Row {
        const char* name;
        std::string text;
        float x0;
        std::vector<float> xs;
    };
    // The widths put the pen just short of a tab stop and exactly on one. Stops lie every 400
    // units from the starting x, not from 0: from x = 100, C leaves the pen at 499 and the tab
    // goes to 500, while D leaves it at 500 and the tab goes to 900. B then lands 20 further on.
    text_glyph('A', 1.5f);
    text_glyph('B', 2.0f);
    text_glyph('C', 19.95f);  // 20 w comes to 399
    text_glyph('D', 20.0f);   // 400
    text_glyph('E', 1.0f, false);
    text_glyph('Z', 2.0f);  // the table's last entry, 58
    // A space is never looked up, nor is a byte past the table's 59 entries, whatever the
    // words there hold: entry 0, then those of 'j', 'k', 0xC8 and 0x01.
    for (uint32_t d : {0u, 59u, 74u, 75u, 168u, 225u}) {
        wr32(rdram_, kTextGlyphTable + 8 * d, kGlyphList + 0x100u * d);
        wrf(rdram_, kTextGlyphTable + 8 * d + 4, 1.0f);
    }
    // For " A j A" the pen goes 30, 60 after A, 90 after the second space; j switches the pitch
    // without moving it, the next space adds 50 to make 140, and A lands 25 in at 165. "\x01\xC8"
    // is kept apart from "A" because a hex escape would take the A as another digit.
    const Row rows[] = {
        {"Z is looked up", "ZA", 0.0f, {20.0f, 55.0f}},
        {"tab just before a stop", "C\tB", 100.0f, {299.5f, 520.0f}},
        {"tab on a stop goes to the next", "D\tB", 100.0f, {300.0f, 920.0f}},
        {"tab from the origin", "\tB", 100.0f, {520.0f}},
        {"j: 25 into a 50 cell", "jAB", 0.0f, {25.0f, 75.0f}},
        {"k: 10 into a 35 cell", "kAB", 0.0f, {10.0f, 45.0f}},
        {"space 30, in fixed pitch 50", " A j A", 0.0f, {45.0f, 165.0f}},
        {"no list: a space, no slot", "AEA", 0.0f, {15.0f, 75.0f}},
        {"control and high bytes", "\x01\xC8" "A", 0.0f, {75.0f}},
        {"[ is past the table", "[A", 0.0f, {45.0f}},
    };
    for (const auto& r : rows) {
        translated_.clear();
        wr32(rdram_, kPointerWord, kDisplayListArea);
        text(r.text);
        // One slot for the scale plus one for each glyph drawn. A blank or a glyph without a list
        // takes none, so a wrong count shows a slot wasted on something not drawn.
        EXPECT_EQ(tabbed(r.x0), static_cast<int64_t>(r.xs.size() + 1)) << r.name;
        EXPECT_EQ(translated_x(), r.xs) << r.name;
    }
}

// The real matrix builders: the scale in slot 0 and the first glyph's translation in slot 1.
TEST_F(FeTextTest, TabbedFillsTheMatrixSlots) {
    // Removes the recorders so that the real builders write to RAM. translated_ and scaled_ stay
    // empty here, and the matrices themselves are inspected.
    fakes_.reset();
    text_glyph('A', 1.5f);
    text("A");
    EXPECT_EQ(tabbed(0.0f), 2);
    // The accessor loads an unsigned halfword; the cast to int16_t is what turns the stored 0xFFFD
    // into -3.
    auto whole = [&](uint32_t m, uint32_t i) {  // integer halfword i of the 4 x 4 matrix
        return static_cast<int16_t>(dedara::lhu(rdram_, static_cast<int32_t>(m + 2 * i)));
    };
    auto fraction = [&](uint32_t m, uint32_t i) { return dedara::lhu(rdram_, static_cast<int32_t>(m + 32 + 2 * i)); };
    // 0.75 is split into the integer part 0 and the fraction 0.75 x 65536 = 49152 = 0xC000.
    // Elements 12 to 14 hold the translation x, y, z, here 15, 7 and -3.
    EXPECT_EQ(whole(kMatrices, 0), 0);
    EXPECT_EQ(fraction(kMatrices, 0), 0xC000u);  // 0.75
    EXPECT_EQ(whole(kMatrices, 10), 1);
    EXPECT_EQ(whole(kMatrices + kSlot, 12), 15);
    EXPECT_EQ(whole(kMatrices + kSlot, 13), 7);
    EXPECT_EQ(whole(kMatrices + kSlot, 14), -3);
}

// --- scaled text ---------------------------------------------------------------------------

TEST_F(FeTextTest, ScaledEmptyStringAppendsNothing) {
    text("");
    EXPECT_EQ(text3d(0.0f, 2.0f), 0);
    EXPECT_TRUE(emitted().empty());
    EXPECT_TRUE(scaled_.empty());
}

// At scale 1.0 no scale matrix is built, so the first glyph takes slot 0 and the result equals the
// number of glyphs. Each glyph loads its matrix over the previous one, so nothing is pushed or
// popped.
TEST_F(FeTextTest, ScaleOneStartsAtSlotZeroWithoutMultiplies) {
    text_glyph('A', 1.5f);
    text("AA");
    EXPECT_EQ(text3d(0.0f, 1.0f), 2);
    EXPECT_TRUE(scaled_.empty());
    EXPECT_EQ(translated_x(), (std::vector<float>{15.0f, 45.0f}));
    EXPECT_EQ(translated_[0].slot, kMatrices);
    const auto cmds = emitted();
    EXPECT_EQ(cmds[3], (Cmd{0xB6000000u, 0x00022000u}));
    EXPECT_EQ(cmds[4], (Cmd{0xB900031Du, 0x0F0A4000u}));
    EXPECT_EQ(cmds[5], (Cmd{0x01020040u, kMatrices}));
    EXPECT_EQ(cmds[6], (Cmd{0x06000000u, list_of('A')}));
    EXPECT_EQ(count(0x01000040u), 0u);
}

// The scale takes slot 0 and the glyphs start at slot 1. Each glyph loads its translation and then
// multiplies by the scale, so the translation itself isn't scaled and the pen has to be: A lands
// at 15 x 2 = 30, the pen moves to 60, the next A lands at 90.
TEST_F(FeTextTest, ScaleTwoScalesEachGlyphAboutItsOrigin) {
    text_glyph('A', 1.5f);
    text("AA");
    EXPECT_EQ(text3d(0.0f, 2.0f, 128), 3);
    ASSERT_EQ(scaled_.size(), 1u);
    EXPECT_EQ(scaled_[0].a, 2.0f);
    EXPECT_EQ(scaled_[0].c, 1.0f);
    EXPECT_EQ(translated_x(), (std::vector<float>{30.0f, 90.0f}));  // the pen ends the first glyph at 60
    const auto cmds = emitted();
    EXPECT_EQ(cmds[4], (Cmd{0xB900031Du, 0x005041C8u}));
    EXPECT_EQ(cmds[5], (Cmd{0x01020040u, kMatrices + kSlot}));
    EXPECT_EQ(cmds[6], (Cmd{0x01000040u, kMatrices}));
    EXPECT_EQ(cmds[7], (Cmd{0x06000000u, list_of('A')}));
    // Two glyphs with one load and one multiply each; no further matrix commands of these two
    // kinds appear.
    EXPECT_EQ(count(0x01020040u) + count(0x01000040u), 4u);
}

TEST_F(FeTextTest, ScaledPenMoves) {
    struct Row {
        const char* name;
        std::string text;
        float scale;
        std::vector<float> xs;
    };
    text_glyph('A', 1.5f);
    text_glyph('Z', 2.0f);  // the table's last entry, 58
    // The words behind the 59 entries are no glyphs, whatever they hold: bytes 91 ('['),
    // 106 ('j'), 127 and 159 look nothing up there.
    for (uint32_t d : {59u, 74u, 95u, 127u}) {
        wr32(rdram_, kTextGlyphTable + 8 * d, kGlyphList + 0x100u * d);
        wrf(rdram_, kTextGlyphTable + 8 * d + 4, 1.0f);
    }
    // Nor are the words before the table, where bytes below 32 and from 160 would index.
    for (uint32_t back : {128u, 33u, 31u}) {
        wr32(rdram_, kTextGlyphTable - 8 * back, kGlyphList);
        wrf(rdram_, kTextGlyphTable - 8 * back + 4, 1.0f);
    }
    // In "jA A" at scale 2, A lands at 25 x 2 = 50 and leaves the pen at 100, the fixed-pitch
    // space adds 50 x 2, and the second A lands at 200 + 50 = 250.
    const Row rows[] = {
        {"j: 25 into a 50 cell, spaces 50", "jA A", 2.0f, {50.0f, 250.0f}},
        {"bytes 91-159 advance like a space", "[\x7F\x9F" "A", 1.0f, {105.0f}},
        {"Z is looked up", "ZA", 1.0f, {20.0f, 55.0f}},
        {"bytes from 160 too", "\xA0\xFF" "A", 1.0f, {75.0f}},
        {"and bytes below 32", "\x01" "A", 1.0f, {45.0f}},
        {"a space is looked up (entry 0 empty)", " A", 1.0f, {45.0f}},
        {"scale 0 scales, it highlights nothing", "A", 0.0f, {0.0f}},
    };
    for (const auto& r : rows) {
        translated_.clear();
        wr32(rdram_, kPointerWord, kDisplayListArea);
        text(r.text);
        text3d(0.0f, r.scale);
        EXPECT_EQ(translated_x(), r.xs) << r.name;
    }
    // With an entry of its own the space is a glyph: 10 w in, and the pen steps 10 w on.
    text_glyph(' ', 1.0f);
    translated_.clear();
    wr32(rdram_, kPointerWord, kDisplayListArea);
    text(" A");
    EXPECT_EQ(text3d(0.0f, 1.0f), 2);
    EXPECT_EQ(translated_x(), (std::vector<float>{10.0f, 35.0f}));
}

// A negative scale draws at scale 1.0 and picks a character to pulse, the one at the magnitude
// less one: -3.0 picks index 2. The phase moves by the step before sine is taken, from 1.0 to
// 1.25, and the new value is stored back.
TEST_F(FeTextTest, NegativeScaleHighlightsOneCharacter) {
    text_glyph('A', 1.5f);
    wrf(rdram_, kTextHighlightPhase, 1.0f);
    wrd(rdram_, kTextHighlightStep, 0.25);
    sin_value_ = 0.5f;
    text("AAA");
    EXPECT_EQ(text3d(0.0f, -3.0f), 3);  // scale 1.0: no scale matrix
    EXPECT_TRUE(scaled_.empty());
    EXPECT_EQ(rdf(rdram_, kTextHighlightPhase), 1.25f);
    EXPECT_EQ(sin_args_, (std::vector<float>{1.25f}));
    const auto cmds = emitted();
    // Set-up (5), glyphs 0 and 1 (2 each), glyph 2: matrix, sync, red pulse, list, sync, colour.
    ASSERT_EQ(cmds.size(), 5u + 4 + 6);
    // OR-ing 223 into the top byte works only because 223 (0xDF) already contains the red 0x10 of
    // the colour. With another red the old byte would have to be cleared first. The 31.5 comes
    // from the faked sine of 0.5, and 223.5 is cut down to 223.
    const uint32_t colour = 0x102030FFu;
    EXPECT_EQ(cmds[9], (Cmd{0x01020040u, kMatrices + 2 * kSlot}));
    EXPECT_EQ(cmds[10], (Cmd{0xE7000000u, 0}));
    EXPECT_EQ(cmds[11], (Cmd{0xFA000000u, colour | 223u << 24}));  // 192 + 31.5
    EXPECT_EQ(cmds[12], (Cmd{0x06000000u, list_of('A')}));
    EXPECT_EQ(cmds[13], (Cmd{0xE7000000u, 0}));
    // The plain colour is set again after the pulsing glyph, so that characters after it would not
    // be drawn in the pulse colour.
    EXPECT_EQ(cmds[14], (Cmd{0xFA000000u, colour}));

    // When the character is not a glyph nothing pulses and the phase stays.
    wr32(rdram_, kPointerWord, kDisplayListArea);
    sin_args_.clear();
    // Index 2 is now the space, which has no list. Indices count characters of the string, blanks
    // included, so the glyph after it does not inherit the pulse.
    text("AA A");
    EXPECT_EQ(text3d(0.0f, -3.0f), 3);
    EXPECT_TRUE(sin_args_.empty());
    EXPECT_EQ(rdf(rdram_, kTextHighlightPhase), 1.25f);
    // -0.5 highlights character 0.
    text("A");
    text3d(0.0f, -0.5f);
    EXPECT_EQ(sin_args_.size(), 1u);
}

// --- glyph-model text ----------------------------------------------------------------------

class GlyphTextTest : public FeTextTest {
protected:
    void SetUp() override {
        FeTextTest::SetUp();
        model_glyph(0, 1.0f);   // A
        model_glyph(1, 2.0f);   // B
        model_glyph(2, 1.5f);   // C
        model_glyph(26, 0.5f);  // . and [
        wrf(rdram_, kGlyphNegativeFactor, 0.5f);
        wrd(rdram_, kGlyphReflectionRate, 0.125);
        wrd(rdram_, kGlyphFixedLead, 11.0);
        wrd(rdram_, kGlyphFixedTrail, 13.0);
        wrd(rdram_, kGlyphFixedBlank, 17.0);
        wrd(rdram_, kGlyphBlank, 19.0);
        wrd(rdram_, kGlyphMeasureBlank, 23.0);
    }
    // The three commands the model drawer emits for its reflection, even for an empty string. They
    // come first in the list unless mode 2 puts its matrix load ahead of them.
    std::vector<Cmd> reflection() const {
        return {{0x03840010u, kReflectionRecord}, {0x03820010u, kReflectionRecord + 16}, {0x06000000u, kGlyphSetupList}};
    }
};

TEST_F(GlyphTextTest, EmptyStringStillSetsTheReflection) {
    struct Row {
        int32_t mode;
        float scale;
        int64_t slots;
    };
    // Slots without any glyph: none at scale 1.0, one for a scale matrix, and a second one for the
    // rotation in mode 2.
    for (const Row& r : {Row{0, 1.0f, 0}, Row{0, 2.0f, 1}, Row{2, 2.0f, 2}}) {
        wr32(rdram_, kPointerWord, kDisplayListArea);
        wr32(rdram_, kGlyphCallCounter, 8);
        sin_args_.clear();
        lookat_.clear();
        sin_value_ = 0.5f;
        cos_value_ = -0.25f;
        text("");
        EXPECT_EQ(glyphs(3.0f, r.mode, r.scale, 90.0f), r.slots);
        // The angle comes from the counter's value before it is raised: 8 gives a phase of 1.0,
        // although 9 is stored by the time the call returns.
        EXPECT_EQ(rd32(rdram_, kGlyphCallCounter), 9u);
        EXPECT_EQ(sin_args_, (std::vector<float>{1.0f}));  // 8 x 0.125
        // 30 and -15 follow from the faked sine 0.5 and cosine -0.25, each multiplied by 60.
        // Changing either fake value changes these words too.
        EXPECT_EQ(lookat_, (std::vector<uint32_t>{kReflectionRecord, bits(30.0f), bits(-15.0f), bits(220.0f),
                                                  bits(6.0f), 0, 0, 0, bits(1.0f), 0}));
        auto cmds = emitted();
        if (r.mode == 2) cmds.erase(cmds.begin());
        EXPECT_EQ(cmds, reflection());
    }
}

TEST_F(GlyphTextTest, PlainStringLoadsOneMatrixPerGlyph) {
    text("A.B");
    EXPECT_EQ(glyphs(0.0f, 0, 1.0f, 0.0f), 3);
    EXPECT_TRUE(scaled_.empty());
    // Lead 9 w, trail 10 w.
    EXPECT_EQ(translated_x(), (std::vector<float>{9.0f, 19.0f + 4.5f, 19.0f + 9.5f + 18.0f}));
    auto cmds = emitted();
    cmds.erase(cmds.begin(), cmds.begin() + 3);
    EXPECT_EQ(cmds, (std::vector<Cmd>{{0x01020040u, kMatrices},
                                      {0x06000000u, kGlyphList},
                                      {0x01020040u, kMatrices + kSlot},
                                      {0x06000000u, kGlyphList + 0x100u * 26},
                                      {0x01020040u, kMatrices + 2 * kSlot},
                                      {0x06000000u, kGlyphList + 0x100u}}));
}

TEST_F(GlyphTextTest, TurnedStringPushesAndPopsEachGlyph) {
    text("AB");
    // Four slots: 0 the scale, 1 the turn of the whole string, 2 and 3 the glyphs. The turn is
    // loaded once as the base, and each glyph pushes its translation, multiplies by the scale,
    // draws and pops back to the base. Without the pop the second glyph would build on the first
    // one's matrix.
    EXPECT_EQ(glyphs(0.0f, 2, 2.0f, 45.0f), 4);
    ASSERT_EQ(scaled_.size(), 1u);
    EXPECT_EQ(scaled_[0].a, 2.0f);
    EXPECT_EQ(scaled_[0].b, 2.0f);
    ASSERT_EQ(rotated_.size(), 1u);
    EXPECT_EQ(rotated_[0].slot, kMatrices + kSlot);
    EXPECT_EQ(rotated_[0].a, 45.0f);  // the turn about the vertical axis
    EXPECT_EQ(rotated_[0].b, 0.0f);
    EXPECT_EQ(rotated_[0].c, 1.0f);
    EXPECT_EQ(rotated_z_[0], 0.0f);
    EXPECT_EQ(translated_x(), (std::vector<float>{18.0f, 38.0f + 36.0f}));
    EXPECT_EQ(translated_[0].slot, kMatrices + 2 * kSlot);
    EXPECT_EQ(translated_[1].slot, kMatrices + 3 * kSlot);
    auto cmds = emitted();
    EXPECT_EQ(cmds[0], (Cmd{0x01020040u, kMatrices + kSlot}));
    cmds.erase(cmds.begin(), cmds.begin() + 4);
    EXPECT_EQ(cmds, (std::vector<Cmd>{{0x01040040u, kMatrices + 2 * kSlot},
                                      {0x01000040u, kMatrices},
                                      {0x06000000u, kGlyphList},
                                      {0xBD000000u, 0},
                                      {0x01040040u, kMatrices + 3 * kSlot},
                                      {0x01000040u, kMatrices},
                                      {0x06000000u, kGlyphList + 0x100u},
                                      {0xBD000000u, 0}}));
}

// In mode 1 each character has its own angle: the first stands 90 behind the argument and each
// later one 30 further on. From 400 that gives 310, 340 and 370. A character below 360 needs a
// rotation slot besides its translation slot, the third only a translation, so 2 + 2 + 1 = 5.
TEST_F(GlyphTextTest, FlipInTurnsTheCharactersBelow360) {
    text("ABC");
    EXPECT_EQ(glyphs(0.0f, 1, 1.0f, 400.0f), 5);
    ASSERT_EQ(rotated_.size(), 2u);
    EXPECT_EQ(rotated_[0].a, 310.0f);
    EXPECT_EQ(rotated_[1].a, 340.0f);
    EXPECT_EQ(rotated_[0].b, 1.0f);  // about the horizontal axis
    EXPECT_EQ(rotated_[0].c, 0.0f);
    // Offsets add up: d = -50 then -20; the third character keeps them.
    const float z1 = -3.0f + 50.0f / 8, y1 = 7.0f - 50.0f / 32;
    const float z2 = z1 + 20.0f / 8, y2 = y1 - 20.0f / 32;
    ASSERT_EQ(translated_.size(), 3u);
    EXPECT_EQ(translated_[0].b, y1);
    EXPECT_EQ(translated_[0].c, z1);
    EXPECT_EQ(translated_[1].b, y2);
    EXPECT_EQ(translated_[2].b, y2);
    EXPECT_EQ(translated_[2].c, z2);
    EXPECT_EQ(translated_[2].slot, kMatrices + 4 * kSlot);

    // From 450 the first character stands at 360: turned in already, nothing rotates.
    rotated_.clear();
    translated_.clear();
    wr32(rdram_, kPointerWord, kDisplayListArea);
    EXPECT_EQ(glyphs(0.0f, 1, 1.0f, 450.0f), 3);
    EXPECT_TRUE(rotated_.empty());
    ASSERT_EQ(translated_.size(), 3u);
    EXPECT_EQ(translated_[0].b, 7.0f);
    EXPECT_EQ(translated_[0].c, -3.0f);
    EXPECT_EQ(translated_[2].slot, kMatrices + 2 * kSlot);
}

TEST_F(GlyphTextTest, PitchAndBlanks) {
    struct Row {
        const char* name;
        std::string text;
        float scale;
        std::vector<float> xs;
        std::vector<float> scale_args;  // the scale matrix's three factors, when built
    };
    // In "A a1B" the space, 'a' and '1' are three blanks of 19 each, so B lands at 19 + 57 + 18 =
    // 94. A negative scale shrinks the advances by the factor 0.5, giving 4.5 for A, and stretches
    // only the height by its magnitude; even -1.0 builds a matrix, unlike 1.0.
    const Row rows[] = {
        {"j: fixed pitch from the overlay", "jAB", 1.0f, {11.0f, 24.0f + 11.0f}, {}},
        {"blank and digit", "A a1B", 1.0f, {9.0f, 19.0f + 57.0f + 18.0f}, {}},
        {"fixed blank", "j A", 1.0f, {17.0f + 11.0f}, {}},
        {"scale 2 doubles the advances", "AB", 2.0f, {18.0f, 38.0f + 36.0f}, {2.0f, 2.0f, 1.0f}},
        {"negative scale: stretch and factor", "AB", -3.0f, {4.5f, 9.5f + 9.0f}, {1.0f, 3.0f, 1.0f}},
        {"-1.0 like any negative scale", "AB", -1.0f, {4.5f, 9.5f + 9.0f}, {1.0f, 1.0f, 1.0f}},
        {"scale 0 is not negative", "AB", 0.0f, {0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
    };
    // The words around the model table are not glyphs of it: below it lies the text glyph
    // table, above it other data. Bytes outside 'A'-'Z' and '.' are blanks all the same.
    for (char c = 32; c < 91; ++c) text_glyph(c, 5.0f);
    for (uint32_t i = 27; i < 128; ++i) {
        wr32(rdram_, kGlyphModelTable + 8 * i, kGlyphList + 0x100u * i);
        wrf(rdram_, kGlyphModelTable + 8 * i + 4, 4.0f);
    }
    for (const auto& r : rows) {
        translated_.clear();
        scaled_.clear();
        wr32(rdram_, kPointerWord, kDisplayListArea);
        text(r.text);
        glyphs(0.0f, 0, r.scale, 0.0f);
        EXPECT_EQ(translated_x(), r.xs) << r.name;
        std::vector<float> s;
        // Keeps the last scale call's factors and stays empty when none was made, which is how a
        // row with empty scale_args demands that no scale matrix is built.
        for (const auto& p : scaled_) s = {p.a, p.b, p.c};
        EXPECT_EQ(s, r.scale_args) << r.name;
        // With a scale matrix each drawn glyph multiplies by it once; at exactly 1.0 nothing does.
        EXPECT_EQ(count(0x01000040u), r.scale == 1.0f ? 0u : r.xs.size()) << r.name;
    }
}

// --- measured text ---------------------------------------------------------------------------

TEST_F(GlyphTextTest, ModelsTextIsCentred) {
    struct Row {
        const char* name;
        std::string text;
        float first_x;  // where the first glyph lands
    };
    // Width: A 19, B 38, a blank 23 (times the scale 1).
    const Row rows[] = {
        {"AB", "AB", 100.0f - 57.0f / 2 + 9.0f},
        {"codes 92-192 measure nothing", "A\\\xC0", 100.0f - 19.0f / 2 + 9.0f},
        {"below 65 and from 193 a blank", "A0\xC1", 100.0f - (19.0f + 46.0f) / 2 + 9.0f},
        {"j measured by widths", "jAB", 100.0f - 57.0f / 2 + 11.0f},
    };
    for (const auto& r : rows) {
        translated_.clear();
        text(r.text);
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, kPointerWord).arg(1, kMatrices).arg(2, kText).arg(3, bits(100.0f));
        b.arg(4, bits(7.0f)).arg(5, bits(-3.0f)).arg(6, bits(1.0f));
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        const testkit::RamModel above_1 = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before_1 = b->ra;
        fe_draw_text_models(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above_1), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before_1) << "the return address";
        ASSERT_FALSE(translated_.empty()) << r.name;
        EXPECT_FLOAT_EQ(translated_[0].a, r.first_x) << r.name;
        EXPECT_EQ(translated_[0].b, 7.0f) << r.name;
    }
}

// Each glyph is measured at 10 w but drawn in a cell of 20 w. The cells of "AB" therefore run from
// 130 to 270 at scale 2, with x = 200 in their middle.
TEST_F(FeTextTest, DrawTextEndsAtX) {
    text_glyph('A', 1.5f);
    text_glyph('B', 2.0f);
    text("AB");
    testkit::ContextBuilder b(rdram_, kStack);
    b.arg(0, kPointerWord).arg(1, kMatrices).arg(2, kText).arg(3, bits(200.0f));
    b.arg(4, bits(7.0f)).arg(5, bits(-3.0f)).arg(6, 0x10).arg(7, 0x20).arg(8, 0x30).arg(9, 0x40).arg(10, bits(2.0f));
    testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
    const testkit::RamModel above_2 = testkit::caller_frame_whole(rdram_, kStack, 0x200);
    if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
    const int64_t ra_before_2 = b->ra;
    fe_draw_text(rdram_, b);
    EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
    EXPECT_EQ(testkit::ram_differences(rdram_, above_2), "") << "the caller's frame";
    EXPECT_EQ(b->ra, ra_before_2) << "the return address";
    EXPECT_EQ(b->v0, 3);
    // Measured 10 w x scale: (15 + 20) x 2 = 70, so the pen starts at 130; A lands 30 in, B 40
    // after the 60-unit cell of A.
    EXPECT_EQ(translated_x(), (std::vector<float>{160.0f, 230.0f}));
    EXPECT_EQ(emitted()[1], (Cmd{0xFA000000u, 0x10203040u}));

    // Blanks, control and high bytes measure 15 x scale; 'Z' is the last measured code, and
    // from 91 on nothing counts (not even the glyph model entry that follows the table).
    text_glyph('Z', 0.5f);
    text_glyph(' ', 2.5f);  // a blank's own entry is never measured
    // Byte 91 would index entry 59, right behind the text table, where the first model entry lies.
    // Its width of 3.0 would add 60 units at scale 2, so "A[B" would start at 70 instead of 130.
    model_glyph(0, 3.0f);
    struct Row {
        const char* text;
        float first_x;  // 200 - width + A's 30
    };
    // "A B" measures (15 + 15 + 20) x 2 = 100, so the pen starts at 100 and A lands at 130. "AZ"
    // measures (15 + 5) x 2 = 40 and A lands at 190. Had the space been measured by its own width
    // of 2.5, "A B" would begin 20 units further left.
    for (const Row& r : {Row{"A B", 130.0f}, Row{"A\x01" "B", 130.0f}, Row{"A\xA0" "B", 130.0f}, Row{"AZ", 190.0f},
                         Row{"A[B", 160.0f}, Row{"AaB", 160.0f}}) {
        SCOPED_TRACE(r.text);
        translated_.clear();
        wr32(rdram_, kPointerWord, kDisplayListArea);
        text(r.text);
        testkit::ContextBuilder c(rdram_, kStack);
        c.arg(0, kPointerWord).arg(1, kMatrices).arg(2, kText).arg(3, bits(200.0f));
        c.arg(4, bits(7.0f)).arg(5, bits(-3.0f)).arg(6, 0x10).arg(7, 0x20).arg(8, 0x30).arg(9, 0x40).arg(10, bits(2.0f));
        fe_draw_text(rdram_, c);
        ASSERT_FALSE(translated_.empty());
        EXPECT_EQ(translated_[0].a, r.first_x);
    }
}

TEST_F(FeTextTest, UnendedTextStopsWithAMessage) {
    // Fills slightly more than the 0x10000-byte bound with 'A' (0x41), so no ending 0 lies within
    // it.
    for (uint32_t i = 0; i < 0x10010u; i += 4) wr32(rdram_, kText + i, 0x41414141u);
    // EXPECT_EXIT runs the call in a child process and matches the message on its error output.
    // What the drawer writes to RAM before it stops does not reach the test's own process.
    EXPECT_EXIT(tabbed(0.0f), testing::ExitedWithCode(1), "fe_text_draw_tabbed: the text at 0x80310000 has no end");
    EXPECT_EXIT(glyphs(0.0f, 0, 1.0f, 0.0f), testing::ExitedWithCode(1), "fe_glyph_draw_3d: the text");
}

// The walk bound is 0x10000 bytes: 0xFFFF bytes before the 0 still draw; 0x10000 do not.
TEST_F(FeTextTest, TextsEndWithinTheirBound) {
    auto fill = [this](uint32_t n) {  // '!' has no glyph: each byte only moves the pen
        // memset addresses the host buffer directly, so the guest address is masked down to an
        // offset. That is fine for zeros, where the order of bytes inside a word makes no
        // difference; the '!' bytes go through the accessor.
        std::memset(rdram_ + (kText & 0x7FFFFFu), 0, 0x10010u);
        for (uint32_t i = 0; i < n; ++i) dedara::sb(rdram_, static_cast<int32_t>(kText + i), '!');
    };
    // For the two drawers that measure first. It repeats the argument layout of call without the
    // stack and frame checks, which the tests above already make for these routines.
    auto centred = [this](void (*fn)(uint8_t*, DedaraContext*), const std::vector<uint32_t>& stack) {
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, kPointerWord).arg(1, kMatrices).arg(2, kText).arg(3, bits(0.0f));
        for (size_t i = 0; i < stack.size(); ++i) b.arg(static_cast<unsigned>(4 + i), stack[i]);
        fn(rdram_, b);
        return b->v0;
    };
    // The result for a text of bare '!' is the slots used besides glyphs: one for the tabbed
    // drawer's own scale, none for the others at scale 1.0.
    struct Row {
        const char* routine;
        std::function<int64_t()> draw;
        int64_t slots;  // what the drawer returns for the text that ends in time
    };
    const Row rows[] = {
        {"fe_text_draw_tabbed", [&] { return tabbed(0.0f); }, 1},
        {"fe_text_draw_3d", [&] { return text3d(0.0f, 1.0f); }, 0},
        {"fe_glyph_draw_3d", [&] { return glyphs(0.0f, 0, 1.0f, 0.0f); }, 0},
        {"fe_draw_text",
         [&] {
             return centred(fe_draw_text, {bits(7.0f), bits(-3.0f), 0x10, 0x20, 0x30, 0x40, bits(1.0f)});
         },
         0},
        {"fe_draw_text_models", [&] { return centred(fe_draw_text_models, {bits(7.0f), bits(-3.0f), bits(1.0f)}); }, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.routine);
        // With 0xFFFF bytes the ending 0 is the last byte inside the bound; with 0x10000 it lies
        // just outside.
        fill(0xFFFFu);
        wr32(rdram_, kPointerWord, kDisplayListArea);
        EXPECT_EQ(r.draw(), r.slots);
        fill(0x10000u);
        // The expected text starts with the routine's own name, so a measuring drawer has to stop
        // in its own walk over the string, before it passes an endless text on.
        EXPECT_EXIT(r.draw(), testing::ExitedWithCode(1), std::string(r.routine) + ": the text at 0x80310000 has no end");
    }
}

}  // namespace
