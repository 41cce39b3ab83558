// The name-entry panel: the categories a record code shows (and which pulse), the countdown
// digit and its grey, the letter grid, the cursor box and the typed name, for each column.
#include <gtest/gtest.h>

#include <utility>

#include <bit>
#include <string>
#include <vector>

#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/frontend/results.h"
#include "translated/frontend/settings_block.h"
#include "translated/frontend/text.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::frontend;
using namespace bmk::translated::settings;

// Runs name_entry_panel_draw on emulated memory with the text, box and sine routines swapped for
// fakes, then checks what those fakes were handed. SetUp seeds the texts, the cursor factors and
// the state of side 1; draw() passes the arguments, runs the panel once and leaves the text calls
// in drawn_ in call order. Tests change one input, such as the record code or the timer, and draw
// again. Several checks index drawn_ by position, so the order of the panel's calls is itself
// under test. Emulated memory, the phase word included, carries over from one draw to the next
// within a test.
uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }
float word_float(uint32_t v) { return std::bit_cast<float>(v); }

constexpr uint32_t kStack = 0x800F0000u;
constexpr uint32_t kListWord = 0x80300000u;
constexpr uint32_t kPool = 0x80310000u;
constexpr uint32_t kChain = 0x80320000u;
constexpr uint32_t kTitles = 0x80320200u;
constexpr uint32_t kPhaseWord = 0x80282E60u;

// One captured call. Text calls and the box share these fields but fill them from different stack
// slots: w18 is the word at sp+0x18 for a text and the word at sp+0x10 for the box.
struct Drawn {
    uint32_t vram;
    std::string text;
    float x, y;
    uint32_t w18, w1c;  // stack words: colour components or mode and scale
    uint32_t w20 = 0;   // the third colour component
};

class NamePanelTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        for (uint32_t a : {kFeDrawTextModels, kFeTextDraw3d, kFeDrawText, kFeTextDrawTabbed, kFeGlyphDraw3d}) {
            fakes_.add(a, [this, a](uint8_t* rd, DedaraContext* ctx) {
                // The x coordinate arrives as raw float bits in integer register a3, so it is
                // reinterpreted, not converted; y is the fifth argument and therefore the first
                // one on the stack, at sp+0x10.
                Drawn d{a, "", word_float(static_cast<uint32_t>(ctx->a3)), 0, 0, 0};
                // The 16-character cap ends the copy if a wrong pointer leads to memory with no
                // zero byte.
                for (uint32_t p = static_cast<uint32_t>(ctx->a2); rd8(rd, p) != 0 && d.text.size() < 16; ++p) {
                    d.text.push_back(static_cast<char>(rd8(rd, p)));
                }
                const uint32_t sp = static_cast<uint32_t>(ctx->sp);
                d.y = word_float(rd32(rd, sp + 0x10));
                d.w18 = rd32(rd, sp + 0x18);
                d.w1c = rd32(rd, sp + 0x1C);
                d.w20 = rd32(rd, sp + 0x20);
                drawn_.push_back(d);
                ctx->v0 = 1;
            });
        }
        fakes_.add(kFeElementDrawTinted, [this](uint8_t* rd, DedaraContext* ctx) {
            box_ = {kFeElementDrawTinted, "", word_float(static_cast<uint32_t>(ctx->a1)),
                    word_float(static_cast<uint32_t>(ctx->a2)), rd32(rd, static_cast<uint32_t>(ctx->sp) + 0x10),
                    rd32(rd, static_cast<uint32_t>(ctx->sp) + 0x1C)};
        });
        // A constant sine makes the pulse independent of the phase, which moves on with each draw:
        // a pulsing title has green 191, a steady one 255.
        fakes_.add(mainloop::callee::kSinF, [](uint8_t*, DedaraContext* ctx) { ctx->fpr[0].f = 0.5f; });
        wr32(rdram_, kFeMatrixPool, kPool);
        // The name sits behind two further pointers: entry 3 leads to kChain, that to kChain + 8,
        // and that to the text. draw() passes 0x103, so "HERO" appears only if the upper bits are
        // dropped to give 3.
        wr32(rdram_, kCharacterNameChains + 4 * 3, kChain);
        wr32(rdram_, kChain, kChain + 8);
        wr32(rdram_, kChain + 8, kChain + 16);
        write_text(kChain + 16, "HERO");
        // Heading entries 1 to 5 get texts "C1" to "C5", so a captured text tells which entry was
        // used. Entry 0 gets none.
        for (uint32_t r = 1; r <= 5; ++r) {
            write_text(kTitles + 8 * r, std::string("C") + static_cast<char>('0' + r));
            wr32(rdram_, kRecordHeadingTexts + 4 * r, kTitles + 8 * r);
        }
        write_text(0x80292BFCu, "[a b c d e f]");
        // Doubles: 1.0 for both cursor factors and the angle factor.
        for (uint32_t a : {0x80292C28u, 0x80292C30u, 0x80292C38u}) {
            const uint64_t one = std::bit_cast<uint64_t>(1.0);
            // Emulated memory is big-endian, so the high half of a double goes at the lower
            // address.
            wr32(rdram_, a, static_cast<uint32_t>(one >> 32));
            wr32(rdram_, a + 4, static_cast<uint32_t>(one));
        }
        wr32(rdram_, kEntryName + 4, 0x4B4C4D00u);  // side 1 "KLM"
        wr32(rdram_, kNameCursorCol + 4, 40);
        wr32(rdram_, kNameCursorRow + 4, 32);
        wr32(rdram_, kNameEntryTimer, 2560);
        wr32(rdram_, kPhaseWord, 350);
    }
    void write_text(uint32_t a, const std::string& s) {
        for (uint32_t k = 0; k <= s.size(); ++k) wr8(rdram_, a + k, k < s.size() ? s[k] : 0);
    }
    // The 64-bit code takes two argument words, high half first, and the final 1 picks the side
    // whose name and cursor SetUp filled.
    void draw(uint64_t code, int32_t column = 0) {
        drawn_.clear();
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, kListWord).arg(1, 99).arg(2, 0x103).arg(3, static_cast<uint32_t>(column));
        b.arg(4, static_cast<uint32_t>(code >> 32)).arg(5, static_cast<uint32_t>(code)).arg(6, 1);
        // Filling the area below the stack pointer with junk exposes a routine that reads a local
        // before writing it; the snapshot taken next exposes one that writes into its caller's
        // frame.
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before = b->ra;
        name_entry_panel_draw(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before) << "the return address";
    }
    std::vector<Drawn> categories() const {
        std::vector<Drawn> v;
        for (const Drawn& d : drawn_) if (d.vram == kFeDrawText) v.push_back(d);
        return v;
    }
    testkit::Fakes fakes_;
    std::vector<Drawn> drawn_;
    Drawn box_{};
};

TEST_F(NamePanelTest, CategoriesOfACode) {
    struct Row {
        uint64_t code;
        std::vector<std::string> titles;
        std::vector<uint32_t> greens;
    };
    uint64_t p9 = 1;
    // Multiplying by 36 nine times gives the weight of the tenth base-36 place. Even 1331 * p9 *
    // 36, about 4.9e18, still fits in 64 bits.
    for (int k = 0; k < 9; ++k) p9 *= 36;
    // The low 1331 values hold three base-11 digits, for C1 to C3. Above them come base-36 places,
    // each made of two base-6 digits, the lower for C4 and the upper for C5: 12 is 0 and 2, a
    // second place in C5 alone, and 7 is 1 and 1, first in both. A digit of 1 pulses, other
    // nonzero digits are steady, and 0 shows nothing. For C4 and C5 the smallest nonzero digit
    // over ten places counts, so 3, 1, 5 gives 1.
    const Row rows[] = {
        {0, {}, {}},
        {11, {"C2"}, {191}},                                      // first place pulses
        {1331ull * 36 * 36 * 36 * 36 * 36, {"C4"}, {191}},
        {1331ull * (3 + 12 * p9), {"C4", "C5"}, {255, 255}},     // steady third and second places
        {5 + 11 * 2 + 121 * 10, {"C1", "C2", "C3"}, {255, 255, 255}},
        {1331ull * p9 * 36, {}, {}},                                // an eleventh place is not read
        {1331ull * p9 * 7, {"C4", "C5"}, {191, 191}},               // the tenth place is
        {1331ull * (7 + 14 * 36), {"C4", "C5"}, {191, 191}},        // the best of two places, not the last
        {1331ull * (3 + 1 * 36 + 5 * 36 * 36), {"C4"}, {191}},     // and a later better one wins
    };
    for (const Row& r : rows) {
        draw(r.code);
        const std::vector<Drawn> c = categories();
        ASSERT_EQ(c.size(), r.titles.size()) << r.code;
        for (size_t k = 0; k < c.size(); ++k) {
            EXPECT_EQ(c[k].text, r.titles[k]);
            // Rows are spaced by what is shown, not by category, so C2 alone still takes the top
            // row at 262.
            EXPECT_EQ(c[k].y, 262.0f - 37.0f * k);
            EXPECT_EQ(c[k].w1c, r.greens[k]);
        }
    }
}

TEST_F(NamePanelTest, CountdownDigitAndGrey) {
    struct Row {
        int32_t timer;
        char digit;
        uint32_t grey;
    };
    // The digit is '0' plus the timer divided by 256, so 2560 gives 10 and the character after
    // '9', which is ':'. The grey doubles the low byte up to 127, then falls as twice its distance
    // from 255: 127 and 128 both give 254, 255 gives 0. A negative timer shows a space.
    for (const Row& r : {Row{2560, ':', 0}, Row{2559, '9', 0}, Row{127, '0', 254}, Row{128, '0', 254},
                         Row{255, '0', 0}, Row{-1, ' ', 0}}) {
        wr32(rdram_, kNameEntryTimer, static_cast<uint32_t>(r.timer));
        draw(0);
        ASSERT_GE(drawn_.size(), 2u);
        EXPECT_EQ(drawn_[1].vram, kFeTextDraw3d);
        EXPECT_EQ(drawn_[1].text, std::string(1, r.digit)) << r.timer;
        EXPECT_EQ(drawn_[1].w18, r.grey) << r.timer;
        EXPECT_EQ(drawn_[1].w1c, r.grey) << r.timer;
        EXPECT_EQ(drawn_[1].w20, r.grey) << r.timer;
    }
}

TEST_F(NamePanelTest, LayoutGridBoxAndName) {
    draw(0, 0);
    // Name, digit, five grid rows, two texts, the typed name.
    ASSERT_EQ(drawn_.size(), 10u);
    EXPECT_EQ(drawn_[0].text, "HERO");
    EXPECT_EQ(drawn_[0].x, 0.0f);
    EXPECT_EQ(drawn_[1].x, -30.0f);
    // The lower-case template from SetUp is filled with six consecutive characters per row. The
    // last row starts at 'A' + 24, which is 'Y', and so runs past 'Z' into the next four ASCII
    // characters.
    const char* rows[] = {"[A B C D E F]", "[G H I J K L]", "[M N O P Q R]", "[S T U V W X]", "[Y Z [ \\ ] ^]"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(drawn_[2 + i].text, rows[i]);
        EXPECT_EQ(drawn_[2 + i].x, -227.0f);
        EXPECT_EQ(drawn_[2 + i].y, 50.0f - 50.0f * i);
    }
    EXPECT_EQ(drawn_[7].x, -10.0f);
    EXPECT_EQ(drawn_[8].x, 320.0f);
    EXPECT_EQ(drawn_[9].text, std::string(1, static_cast<char>(106)) + "KLM");
    EXPECT_EQ(drawn_[9].x, -106.0f);
    EXPECT_EQ(rd32(rdram_, kFeMatrixCount), 10u);
    // The box at column 40, row 32 with both factors 1: 320 - 160 and 37.5 - 256; alpha 90.
    EXPECT_EQ(box_.x, 160.0f);
    EXPECT_EQ(box_.y, -218.5f);
    EXPECT_EQ(box_.w18, 255u);
    EXPECT_EQ(box_.w1c, 90u);
    // The phase 350 goes on to 10, then 30.
    EXPECT_EQ(rd32(rdram_, kPhaseWord), 10u);
    // The second column is not one uniform shift: the two names move by 180, the grid by 350 and
    // the box by 262.5.
    draw(0, 1);
    EXPECT_EQ(rd32(rdram_, kPhaseWord), 30u);
    EXPECT_EQ(drawn_[0].x, 180.0f);
    EXPECT_EQ(drawn_[2].x, 123.0f);
    EXPECT_EQ(drawn_[9].x, 74.0f);
    EXPECT_EQ(box_.x, 262.5f + 160.0f);
    // The wrap at 361 degrees: 340 steps to 360, 341 to 1.
    for (const auto& [from, to] : {std::pair{340u, 360u}, std::pair{341u, 1u}, std::pair{339u, 359u}}) {
        wr32(rdram_, kPhaseWord, from);
        draw(0, 1);
        EXPECT_EQ(rd32(rdram_, kPhaseWord), to) << from;
    }
}

}  // namespace
