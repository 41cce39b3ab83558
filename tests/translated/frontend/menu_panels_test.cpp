// The menu pages' panels: the two players' set-ups, the profiles with their labels, and the
// two-choice dialog's settling options.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "translated/frontend/menu_pages.h"
#include "translated/frontend/settings_block.h"
#include "translated/frontend/text.h"
#include "translated/mainloop/callees.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::menu_pages;
using namespace bmk::translated::settings;

uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }
void wrf(uint8_t* rd, uint32_t a, float f) { wr32(rd, a, std::bit_cast<uint32_t>(f)); }
// Stores the high word at `a` and the low word at `a + 4`, the order a big-endian double has in
// memory. For 0.0625, whose bits are 0x3FB0000000000000, that is 0x3FB00000 followed by 0.
void wrd(uint8_t* rd, uint32_t a, double d) {
    const uint64_t b = std::bit_cast<uint64_t>(d);
    wr32(rd, a, static_cast<uint32_t>(b >> 32));
    wr32(rd, a + 4, static_cast<uint32_t>(b));
}
// Reinterprets the bits and does no numeric conversion: float arguments reach the fakes as raw
// register and stack words.
float f32(uint32_t bits) { return std::bit_cast<float>(bits); }

constexpr uint32_t kStack = 0x800F0000u;
constexpr uint32_t kPointerWord = 0x80100000u;
constexpr uint32_t kPool = 0x80110000u;

// One recorded text draw. The fake fills it by position, so the order of the fields here must
// match its initializer list.
struct Text {
    uint32_t routine, text, matrix;
    float x, y, z;
    uint32_t r, g, b, a;
    float scale;
    std::string chars;
};

// Runs the panel routines on planted tables and judges them by the text calls they make and the
// words they leave in memory. What a test plants stays between its draws; only `texts_` starts
// afresh with each one.
class MenuPanelsTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        for (uint32_t r : {frontend::kFeTextDraw3d, frontend::kFeDrawText}) {
            // One recorder serves both text routines, so a test sees their calls in a single list
            // in drawing order. a1 holds the matrix, a2 the text and a3 the bits of x; the rest is
            // read from sp + 0x10 upward, because the calling convention keeps the first 16 bytes
            // for the register arguments.
            fakes_.add(r, [this, r](uint8_t* rd, DedaraContext* ctx) {
                const uint32_t sp = static_cast<uint32_t>(ctx->sp);
                Text t{r, static_cast<uint32_t>(ctx->a2), static_cast<uint32_t>(ctx->a1), f32(static_cast<uint32_t>(ctx->a3)),
                       f32(rd32(rd, sp + 0x10)), f32(rd32(rd, sp + 0x14)), rd32(rd, sp + 0x18), rd32(rd, sp + 0x1C),
                       rd32(rd, sp + 0x20), rd32(rd, sp + 0x24), f32(rd32(rd, sp + 0x28)), {}};
                // The characters are copied at the time of the call, since a pointer alone would
                // not do: all the profile records are drawn from one buffer that is rewritten for
                // each row. The limit of 16 ends the copy where no zero byte follows.
                for (uint32_t i = 0; i < 16 && rd8(rd, t.text + i) != 0; ++i) t.chars += static_cast<char>(rd8(rd, t.text + i));
                texts_.push_back(t);
                // The panels add this result to their matrix count, which is why the tests expect
                // two matrices for each text.
                ctx->v0 = 2;
            });
        }
        // A constant sine holds the pulsing colours at one value, so they can be compared exactly.
        fakes_.add(mainloop::callee::kSinF, [](uint8_t*, DedaraContext* ctx) { ctx->fpr[0].f = 1.0f; });
        wr32(rdram_, frontend::kFeFrameState + frontend::kStateMatrixArea, kPool);
        wr32(rdram_, frontend::kFeFrameState + frontend::kStateCounter, 10);
        // Starting above zero shows that the panels append to the matrices already there: the
        // first text must get `kPool + 64 * 5`, not the start of the pool.
        wr32(rdram_, frontend::kFeMatrixCount, 5);
        wr32(rdram_, kPointerWord, frontend::kDisplayListArea);
        // Page tables: item lists whose labels are "L<row>".
        for (uint32_t p = 0; p < 6; ++p) {
            // Each page takes 0x100 bytes: pointers at 0, records at 0x40 and labels at 0x80, the
            // last two spaced 8 apart. Page 1, row 2 has its record at 0x80120150 and its label
            // "L2" at 0x80120190, the title the dialog tests select.
            const uint32_t items = 0x80120000u + 0x100 * p;
            wr32(rdram_, kPageItemLists + 4 * p, items);
            wrf(rdram_, kPageRowStarts + 4 * p, 150.0f);
            for (uint32_t r = 0; r < 8; ++r) {
                const uint32_t record = items + 0x40 + 8 * r, label = items + 0x80 + 8 * r;
                wr32(rdram_, items + 4 * r, record);
                wr32(rdram_, record, label);
                wr8(rdram_, label, 'L');
                wr8(rdram_, label + 1, '0' + r);
                wr8(rdram_, label + 2, 0);
            }
        }
        // The value texts are told apart by address alone, so no characters are planted: value 4
        // must be drawn from 0x80130040.
        for (uint32_t v = 0; v < 8; ++v) wr32(rdram_, kSettingValueTexts + 4 * v, 0x80130000u + 0x10 * v);
        wrf(rdram_, 0x80295430u, 0.75f);
        wrf(rdram_, 0x80295434u, 0.6f);
        wrf(rdram_, 0x80295438u, -700.0f);
        wrd(rdram_, 0x80295440u, 0.0625);
        wrd(rdram_, 0x80295448u, 0.03);
        wrf(rdram_, 0x80295450u, -480.0f);
        wrf(rdram_, 0x80295454u, 0.7f);
    }
    // Calls one panel routine and checks that it gives back the stack pointer, the caller's frame
    // and the return address. It resets neither the display list pointer nor the matrix count, so
    // a test that draws repeatedly and checks them must set them itself.
    void draw(void (*routine)(uint8_t*, DedaraContext*)) {
        texts_.clear();
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, kPointerWord).arg(1, frontend::kFeFrameState);
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before = b->ra;
        routine(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before) << "the return address";
    }
    // The bits above the low byte are set on purpose in both arguments: `label(3, 2)` passes 0x103
    // and 0x302, and the result must still be that of profile 3 in mode 2. The return value is the
    // address where the text starts.
    uint32_t label(uint32_t profile, uint32_t mode) {
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, 0x100 | profile).arg(1, 0x300 | mode);
        fe_number_label(rdram_, b);
        return static_cast<uint32_t>(b->v0);
    }
    std::string text_at(uint32_t a) const {
        std::string s;
        for (uint32_t i = 0; i < 16 && rd8(rdram_, a + i) != 0; ++i) s += static_cast<char>(rd8(rdram_, a + i));
        return s;
    }
    testkit::Fakes fakes_;
    std::vector<Text> texts_;
};

// The template is 15 characters and a zero, filling the 16 bytes up to 0x802D37AF. The wins go to
// offsets 4 and 5, the losses to 13 and 14. Offset 6 becomes a comma in mode 2 and the end of the
// text in mode 1, while mode 0 returns the address of offset 8, where the losses begin.
TEST_F(MenuPanelsTest, TheLabelShowsWinsAndLossesAsTwoDigitsEach) {
    const char tmpl[17] = "W:  xx_ L:   yy";
    for (uint32_t i = 0; i < 16; ++i) wr8(rdram_, 0x8029528Cu + i, static_cast<uint8_t>(tmpl[i]));
    wr8(rdram_, kProfileWins + 3, 7);
    wr8(rdram_, kProfileLosses + 3, 42);
    EXPECT_EQ(label(3, 2), 0x802D37A0u);
    EXPECT_EQ(text_at(0x802D37A0u), "W:  07, L:   42");
    EXPECT_EQ(label(3, 1), 0x802D37A0u);
    EXPECT_EQ(text_at(0x802D37A0u), "W:  07");
    EXPECT_EQ(label(3, 0), 0x802D37A8u);
    EXPECT_EQ(text_at(0x802D37A8u), "L:   42");
    EXPECT_EQ(rd8(rdram_, 0x802D37B0u), 0u);  // nothing past the buffer
    // A profile with zero counts still gets two digits each, and nothing of the earlier 07 and 42
    // may remain in the shared buffer.
    label(5, 2);
    EXPECT_EQ(text_at(0x802D37A0u), "W:  00, L:   00");
}

TEST_F(MenuPanelsTest, ProfilesShowTheCursorRowTheEmptyRowsAndTheEditedLetter) {
    // A nonzero word makes profiles 0 and 5 named; the other six count as empty.
    wr32(rdram_, kProfileNames + 4 * 0, 0x414E4E00u);
    wr32(rdram_, kProfileNames + 4 * 5, 0x424F4200u);
    // The cursor stands on an empty profile, so the test also shows that the cursor's colour wins
    // over the one for empty rows.
    wr8(rdram_, kMenuCursor, 2);
    wr8(rdram_, kNameCharPos, 1);
    draw(profiles_panel_draw);
    ASSERT_EQ(texts_.size(), 8u * 3 + 5);
    for (uint32_t n = 0; n < 8; ++n) {
        const Text& number = texts_[3 * n];
        const Text& name = texts_[3 * n + 1];
        const Text& record = texts_[3 * n + 2];
        const uint32_t want = n == 2 ? 0xFFE682u : (n == 0 || n == 5) ? 0x878787u : 0x3C3C3Cu;
        EXPECT_EQ(number.chars, std::string(1, static_cast<char>('1' + n)) + ":");
        for (const Text* t : {&number, &record}) {
            EXPECT_EQ(t->r << 16 | t->g << 8 | t->b, want) << n;
            EXPECT_FLOAT_EQ(t->scale, 0.7f);
            EXPECT_FLOAT_EQ(t->y, 225.0f - 70.0f * static_cast<float>(n));
            EXPECT_FLOAT_EQ(t->z, -1200.0f);
        }
        EXPECT_FLOAT_EQ(number.x, -480.0f);
        EXPECT_EQ(name.text, kProfileNames + 4 * n);
        EXPECT_FLOAT_EQ(name.x, -400.0f);
        EXPECT_EQ(name.r << 16 | name.g << 8 | name.b, 0xFFFFFFu);
        // Only the cursor row's name gets a negative scale, here -2.0 with `kNameCharPos` at 1;
        // the other names are drawn at 1.0.
        EXPECT_FLOAT_EQ(name.scale, n == 2 ? -2.0f : 1.0f);
        EXPECT_EQ(record.text, 0x802D37A0u);
    }
    // The five footer lines, each its own text at its own place, white, at scale 0.5.
    const struct {
        uint32_t text;
        float x, y;
    } footers[5] = {{0x8029529Cu, -450.0f, -320.0f}, {0x802952B0u, -450.0f, -380.0f}, {0x802952C8u, -450.0f, -440.0f},
                    {0x802952E0u, 150.0f, -360.0f},  {0x802952F0u, 150.0f, -420.0f}};
    for (uint32_t k = 0; k < 5; ++k) {
        EXPECT_EQ(texts_[24 + k].text, footers[k].text) << k;
        EXPECT_FLOAT_EQ(texts_[24 + k].x, footers[k].x) << k;
        EXPECT_FLOAT_EQ(texts_[24 + k].y, footers[k].y) << k;
        EXPECT_FLOAT_EQ(texts_[24 + k].z, -1200.0f) << k;
        EXPECT_FLOAT_EQ(texts_[24 + k].scale, 0.5f) << k;
        const Text& t = texts_[24 + k];
        EXPECT_EQ(t.r << 24 | t.g << 16 | t.b << 8 | t.a, 0xFFFFFFFFu) << k;
    }
    // Each call's first matrix follows the matrices the calls before it filled.
    for (uint32_t k = 0; k < texts_.size(); ++k) EXPECT_EQ(texts_[k].matrix, kPool + 64 * (5 + 2 * k));
    // 29 texts of two matrices each on top of the initial 5 give 63.
    EXPECT_EQ(rd32(rdram_, frontend::kFeMatrixCount), 5u + 2 * 29);
}

TEST_F(MenuPanelsTest, SetUpsShowTheFixedHeadingsOrTheChosenProfiles) {
    // Each entry is six bytes, one per row, and neighbouring entries differ in every row, so
    // reading the wrong player's entry shows up as a wrong value text.
    for (uint32_t e = 0; e < 10; ++e) {
        for (uint32_t r = 0; r < 6; ++r) wr8(rdram_, kSetupEntryTable + 6 * e + r, (e + r) % 8);
    }
    wr8(rdram_, kLayoutRow, 1);
    wr8(rdram_, kLayoutRow + 1, 1);
    wr8(rdram_, kMenuPage, 3);
    draw(player_setups_panel_draw);
    ASSERT_EQ(texts_.size(), 2u + 6 * 3 + 1);
    EXPECT_EQ(texts_[0].text, 0x8029527Cu);
    EXPECT_EQ(texts_[1].text, 0x80295280u);
    EXPECT_FLOAT_EQ(texts_[1].x, 315.0f);
    EXPECT_FLOAT_EQ(texts_[0].scale, 0.75f);
    const float ys[6] = {150.0f, 100.0f, 50.0f, -50.0f, -100.0f, -150.0f};
    for (uint32_t r = 0; r < 6; ++r) {
        const Text& l = texts_[2 + 3 * r];
        const Text& v1 = texts_[3 + 3 * r];
        const Text& v2 = texts_[4 + 3 * r];
        EXPECT_EQ(l.chars, "L" + std::to_string(r));
        EXPECT_FLOAT_EQ(l.y, ys[r]);
        EXPECT_FLOAT_EQ(v1.y, ys[r]);
        EXPECT_EQ(v1.text, 0x80130000u + 0x10 * ((0 + r) % 8));
        EXPECT_EQ(v2.text, 0x80130000u + 0x10 * ((1 + r) % 8));
        EXPECT_FLOAT_EQ(v2.x, 260.0f);
        // Pulse 255 (sine 1.0): player 1's row green, player 2's red with the low six bits inverted.
        EXPECT_EQ(v1.r << 16 | v1.g << 8 | v1.b, r == 1 ? 0x00FF00u : 0x646464u);
        // 255 with its low six bits inverted is 192, hence 0xC0 in red.
        EXPECT_EQ(v2.r << 16 | v2.g << 8 | v2.b, r == 1 ? 0xC00000u : 0x646464u);
    }
    const Text& leave = texts_.back();
    EXPECT_FLOAT_EQ(leave.x, -200.0f);
    EXPECT_FLOAT_EQ(leave.y, -300.0f);
    EXPECT_EQ(leave.r << 16 | leave.g << 8 | leave.b, 0x646464u);

    // Opened from the selection screen, with player 2 on the leaving row.
    wr8(rdram_, kLeaveByte, 1);
    // The queue holds profile numbers counted from 1, so 3 and 7 select names 2 and 6. Their
    // set-ups are entries 4 and 8, one above the queued number, because entries 0 and 1 belong to
    // the fixed headings.
    wr8(rdram_, kProfileQueue, 3);
    wr8(rdram_, kProfileQueue + 1, 7);
    // Row 6 comes after the six setting rows 0 to 5 and is the leaving row.
    wr8(rdram_, kLayoutRow + 1, 6);
    draw(player_setups_panel_draw);
    EXPECT_EQ(texts_[0].text, kProfileNames + 4 * 2);
    EXPECT_EQ(texts_[1].text, kProfileNames + 4 * 6);
    EXPECT_EQ(texts_[3].text, 0x80130000u + 0x10 * (4 % 8));
    EXPECT_EQ(texts_[4].text, 0x80130000u + 0x10 * (8 % 8));
    EXPECT_FLOAT_EQ(texts_.back().x, -320.0f);
    EXPECT_EQ(texts_.back().r << 16 | texts_.back().g << 8 | texts_.back().b, 0xFF0000u);
    // Player 1 on the leaving row lights it as well.
    wr8(rdram_, kLayoutRow, 6);
    wr8(rdram_, kLayoutRow + 1, 1);
    draw(player_setups_panel_draw);
    EXPECT_EQ(texts_.back().r << 16 | texts_.back().g << 8 | texts_.back().b, 0xFF0000u);
}

TEST_F(MenuPanelsTest, TheDialogsOptionsSettleOnTheirTargets) {
    wr8(rdram_, kMenuPage, 1);
    wr8(rdram_, kMenuCursor, 2);
    wrf(rdram_, kDialogScales, 0.5f);
    wrf(rdram_, kDialogScales + 4, 0.5f);
    wr8(rdram_, kDialogChoice, 0);
    float last0 = 0.0f;
    for (int frame = 0; frame < 20; ++frame) {
        // Each draw moves the pointer on by one eight-byte command, so it is put back for the
        // checks below to find the command at the start of the area.
        wr32(rdram_, kPointerWord, frontend::kDisplayListArea);
        draw(choice_dialog_draw);
        ASSERT_EQ(texts_.size(), 3u);
        EXPECT_EQ(rd32(rdram_, kPointerWord), frontend::kDisplayListArea + 8);
        EXPECT_EQ(rd32(rdram_, frontend::kDisplayListArea), 0x06000000u);
        EXPECT_EQ(rd32(rdram_, frontend::kDisplayListArea + 4), 0x80292698u);
        EXPECT_EQ(texts_[0].chars, "L2");
        EXPECT_FLOAT_EQ(texts_[0].z, -700.0f);
        // The title: centred, 80 up, light grey at full size.
        EXPECT_EQ(texts_[0].x, 0.0f);
        EXPECT_EQ(texts_[0].y, 80.0f);
        EXPECT_EQ(texts_[0].r << 16 | texts_[0].g << 8 | texts_[0].b, 0xC0C0C0u);
        EXPECT_EQ(texts_[0].a, 255u);
        EXPECT_EQ(texts_[0].scale, 1.0f);
        // Option 1 first, then option 0.
        EXPECT_EQ(texts_[1].text, 0x80295284u);
        EXPECT_EQ(texts_[2].text, 0x80295288u);
        EXPECT_FLOAT_EQ(texts_[1].scale, 0.5f);
        // The colour is the scale times 255 with the fraction dropped: 0.5 gives 127.5 and so 127.
        EXPECT_EQ(texts_[1].r, 127u);
        EXPECT_EQ(texts_[1].g, 127u);
        // The scale is stepped before it is drawn, so the first frame already shows option 0 at
        // 0.5625, with a red of 143.
        last0 = texts_[2].scale;
        EXPECT_EQ(texts_[2].r, static_cast<uint32_t>(last0 * 255.0f));
    }
    // 0.5 + 8 steps of 0.0625 = 1.0, then it stays inside the band.
    EXPECT_FLOAT_EQ(last0, 1.0f);
    EXPECT_EQ(texts_[2].g, 0u);
    // The other choice: option 0 shrinks back, option 1 grows.
    wr8(rdram_, kDialogChoice, 1);
    // The frames above kept adding to the count, so it is set back to 5 to measure a single draw.
    wr32(rdram_, frontend::kFeMatrixCount, 5);
    draw(choice_dialog_draw);
    EXPECT_EQ(rd32(rdram_, frontend::kFeMatrixCount), 5u + 3 * 2) << "the title's and each option's matrices";
    EXPECT_FLOAT_EQ(texts_[2].scale, 0.9375f);
    EXPECT_FLOAT_EQ(texts_[1].scale, 0.5625f);
}

// A scale exactly on the band's edge stays; one step outside moves a step toward the target.
TEST_F(MenuPanelsTest, DialogScalesOnTheBandsEdgeStay) {
    wr8(rdram_, kMenuPage, 1);
    wr8(rdram_, kMenuCursor, 2);
    // Widens the band to 0.25. This and the scales below are multiples of the 0.0625 step, which
    // floats hold exactly, so the edges are hit precisely: option 0 rests from 0.75 to 1.25 and
    // option 1 from 0.25 to 0.75.
    wrd(rdram_, 0x80295448u, 0.25);
    wr8(rdram_, kDialogChoice, 0);  // option 0 heads for 1.0, option 1 for 0.5
    // Both options' scales before and after a single draw. The first case steps up onto the lower
    // edge, the middle two already lie on an edge and stay, and the last steps down onto the upper
    // edge.
    struct Row {
        float before0, after0, before1, after1;
    };
    for (const Row& r : {Row{0.6875f, 0.75f, 0.1875f, 0.25f}, Row{0.75f, 0.75f, 0.25f, 0.25f},
                         Row{1.25f, 1.25f, 0.75f, 0.75f}, Row{1.3125f, 1.25f, 0.8125f, 0.75f}}) {
        SCOPED_TRACE(r.before0);
        wrf(rdram_, kDialogScales, r.before0);
        wrf(rdram_, kDialogScales + 4, r.before1);
        wr32(rdram_, kPointerWord, frontend::kDisplayListArea);
        draw(choice_dialog_draw);
        // Read from memory and not from the recorded text, because the stored scale is what the
        // next frame continues from.
        EXPECT_EQ(dedara::lwc1(rdram_, static_cast<int32_t>(kDialogScales)), r.after0);
        EXPECT_EQ(dedara::lwc1(rdram_, static_cast<int32_t>(kDialogScales + 4)), r.after1);
    }
}

}  // namespace
