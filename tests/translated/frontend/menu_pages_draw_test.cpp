// The menu pages' drawing: the pulse, the rows of each page from its tables, the cursor's
// colours, tiers with their marker and dimming, numeric rows, the drawing band, page 5's
// lines and page 0's scrolling.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "translated/frontend/frame.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/frontend/menu_pages.h"
#include "translated/frontend/results.h"
#include "translated/frontend/saves.h"
#include "translated/frontend/settings.h"
#include "translated/frontend/settings_block.h"
#include "translated/frontend/text.h"
#include "translated/mainloop/callees.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::menu_pages;
using bmk::translated::settings::kProgressLevel;

uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }
void wrf(uint8_t* rd, uint32_t a, float f) { wr32(rd, a, std::bit_cast<uint32_t>(f)); }
float rdf(const uint8_t* rd, uint32_t a) { return std::bit_cast<float>(rd32(rd, a)); }
void wrd(uint8_t* rd, uint32_t a, double d) {
    const uint64_t b = std::bit_cast<uint64_t>(d);
    wr32(rd, a, static_cast<uint32_t>(b >> 32));
    wr32(rd, a + 4, static_cast<uint32_t>(b));
}
float f32(uint32_t bits) { return std::bit_cast<float>(bits); }

constexpr uint32_t kStack = 0x800F0000u;
constexpr uint32_t kPointerWord = 0x80100000u;
constexpr uint32_t kPool = 0x80110000u;
constexpr uint32_t kItemCounts = 0x80292340u, kValueX = 0x80292618u, kTitles = 0x80292630u, kKinds = 0x80292648u,
                   kValues = 0x80292660u;
constexpr uint32_t kZeroText = 0x80292310u, kMarker = 0x80295388u, kSubtitle = 0x802952FCu;
constexpr float kLabelScale = 0.8f, kCentredScale = 0.7f, kMarkerScale = 0.6f, kValueColumn = 100.0f;
constexpr double kClosingStep = 0.25;

struct Text {
    uint32_t routine, text, matrix;
    float x, y;
    uint32_t r, g, b;
    float scale;
};

class MenuPagesDrawTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        for (uint32_t r : {frontend::kFeTextDraw3d, frontend::kFeDrawText}) {
            fakes_.add(r, [this, r](uint8_t* rd, DedaraContext* ctx) {
                const uint32_t sp = static_cast<uint32_t>(ctx->sp);
                texts_.push_back({r, static_cast<uint32_t>(ctx->a2), static_cast<uint32_t>(ctx->a1),
                                  f32(static_cast<uint32_t>(ctx->a3)), f32(rd32(rd, sp + 0x10)), rd32(rd, sp + 0x18),
                                  rd32(rd, sp + 0x1C), rd32(rd, sp + 0x20), f32(rd32(rd, sp + 0x28))});
                ctx->v0 = static_cast<int64_t>(text_matrices_);
            });
        }
        fakes_.add(mainloop::callee::kSinF, [this](uint8_t*, DedaraContext* ctx) { ctx->fpr[0].f = sin_; });
        fakes_.add(frontend::kSettingsValidate);
        fakes_.add(frontend::kFeElementMatrices);
        fakes_.add(frontend::kFeElementTransform, [this](uint8_t* rd, DedaraContext* ctx) {
            transform_word_ = rd32(rd, static_cast<uint32_t>(ctx->sp) + 0x10);
        });
        fakes_.add(frontend::kFeDrawTextModels, [this](uint8_t* rd, DedaraContext* ctx) {
            title_y_ = rdf(rd, static_cast<uint32_t>(ctx->sp) + 0x10);
            title_z_ = rdf(rd, static_cast<uint32_t>(ctx->sp) + 0x14);
            ctx->v0 = 1;
            // Argument registers do not survive a call: what comes next sets its own.
            ctx->a0 = ctx->a1 = ctx->a2 = ctx->a3 = 0x5EED;
        });
        fakes_.add(frontend::kPakMessageDraw, [](uint8_t*, DedaraContext* ctx) { ctx->v0 = 0; });
        fakes_.add(frontend::kPakDecimalText, [](uint8_t* rd, DedaraContext* ctx) {
            for (uint32_t k = 0; k < 4; ++k) wr8(rd, static_cast<uint32_t>(ctx->a0) + k, k < 2 ? ' ' : '7');
        });
        for (uint32_t r : {kPlayerSetupsPanelDraw, kProfilesPanelDraw, kChoiceDialogDraw}) fakes_.add(r);
        wr32(rdram_, frontend::kFeFrameState + frontend::kStateMatrixArea, kPool);
        wr32(rdram_, frontend::kFeFrameState + frontend::kStateCounter, 10);
        wr32(rdram_, frontend::kFeMatrixCount, 0);
        wrf(rdram_, 0x80295458u, kLabelScale);
        wrd(rdram_, 0x80295460u, 0.01);
        wrd(rdram_, 0x80295488u, kClosingStep);
        wrf(rdram_, 0x80295490u, kCentredScale);
        wrf(rdram_, 0x80295494u, kMarkerScale);
        for (uint32_t p = 0; p < 6; ++p) {
            wrf(rdram_, kValueX + 4 * p, kValueColumn);
            wr32(rdram_, kTitles + 4 * p, 0x80140000u + p);
        }
    }
    // Page p's list: n rows of the given kinds and values; row r's record at record(p, r),
    // its label at label(p, r), its value texts at value_text(p, r, v), its buffer at buffer(p, r).
    static uint32_t record(uint32_t p, uint32_t r) { return 0x80120000u + 0x1000 * p + 0x40 * r; }
    static uint32_t label(uint32_t p, uint32_t r) { return 0x80130000u + 0x1000 * p + 0x10 * r; }
    static uint32_t value_text(uint32_t p, uint32_t r, uint32_t v) { return 0x80150000u + 0x1000 * p + 0x40 * r + 4 * v; }
    static uint32_t buffer(uint32_t p, uint32_t r) { return 0x80160000u + 0x1000 * p + 0x10 * r; }
    void plant(uint32_t p, float first_y, const std::vector<uint32_t>& kinds, const std::vector<uint32_t>& values,
               uint32_t after_kinds = 0) {
        const uint32_t list = 0x80170000u + 0x1000 * p, kind_list = list + 0x400, value_list = list + 0x800;
        wr8(rdram_, kItemCounts + p, static_cast<uint32_t>(kinds.size()));
        wr32(rdram_, kPageItemLists + 4 * p, list);
        wrf(rdram_, kPageRowStarts + 4 * p, first_y);
        wr32(rdram_, kKinds + 4 * p, kind_list);
        wr32(rdram_, kValues + 4 * p, value_list);
        for (uint32_t r = 0; r < kinds.size(); ++r) {
            wr32(rdram_, list + 4 * r, record(p, r));
            wr32(rdram_, record(p, r), label(p, r));
            for (uint32_t v = 0; v < 8; ++v) wr32(rdram_, record(p, r) + 4 + 4 * v, value_text(p, r, v));
            wr32(rdram_, record(p, r) + 8, buffer(p, r));
            wr8(rdram_, kind_list + r, kinds[r]);
            wr8(rdram_, value_list + r, values[r]);
        }
        wr8(rdram_, kind_list + kinds.size(), after_kinds);
    }
    void draw() {
        texts_.clear();
        fakes_.clear_calls();
        wr32(rdram_, kPointerWord, frontend::kDisplayListArea);
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, kPointerWord).arg(1, frontend::kFeFrameState);
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before = b->ra;
        menu_pages_draw(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before) << "the return address";
    }
    const Text* find(uint32_t text) const {
        for (const Text& t : texts_)
            if (t.text == text) return &t;
        return nullptr;
    }
    int32_t cursor_tier() const { return static_cast<int8_t>(rd8(rdram_, kCursorTier)); }
    int32_t next_tier() const { return static_cast<int8_t>(rd8(rdram_, kNextRowTier)); }
    float sin_ = 1.0f;
    uint32_t text_matrices_ = 2;  // matrices each text takes
    uint32_t transform_word_ = 0;
    float title_y_ = 0.0f, title_z_ = 0.0f;
    testkit::Fakes fakes_;
    std::vector<Text> texts_;
};

TEST_F(MenuPagesDrawTest, PulseFollowsTheSineAndHoldsAt128UnderPageOnesDialog) {
    plant(0, 100.0f, {}, {});
    plant(1, 100.0f, {0}, {0});
    struct Case {
        uint32_t page, dialog;
        float sine;
        uint32_t pulse;
    };
    for (const Case c : {Case{0, 0, 0.0f, 192}, Case{0, 0, 1.0f, 255}, Case{0, 0, -1.0f, 129}, Case{1, 1, 1.0f, 128},
                         Case{0, 1, -1.0f, 129}}) {
        wr8(rdram_, kMenuPage, c.page);
        wr8(rdram_, kDialogOpen, c.dialog);
        sin_ = c.sine;
        draw();
        const Text* t = find(kSubtitle);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->r, c.pulse) << c.page << " " << c.sine;
        EXPECT_EQ(t->g, c.pulse);
        EXPECT_EQ(fakes_.count(kChoiceDialogDraw), c.dialog);
    }
}

TEST_F(MenuPagesDrawTest, PageOnesFirstRowFollowsThePakFullByte) {
    plant(1, 100.0f, {0, 0}, {0, 0});
    wr8(rdram_, kMenuPage, 1);
    wr8(rdram_, saves::kPakFullFlag, 1);
    draw();
    EXPECT_EQ(rd32(rdram_, rd32(rdram_, kPageItemLists + 4)), 0x80292354u);
    wr8(rdram_, saves::kPakFullFlag, 0);
    draw();
    EXPECT_EQ(rd32(rdram_, rd32(rdram_, kPageItemLists + 4)), 0x8029234Cu);
}

// Every row of page 1 is a centred row, whatever its kind and place: drawn flat at x 0.0 in
// the centred rows' scale and (r, g, g), the last one as the closing row in (r, g, b).
TEST_F(MenuPagesDrawTest, PageOnesRowsAreAllCentred) {
    plant(1, 100.0f, {3, 3, 3}, {0, 0, 0});
    wr32(rdram_, 0x8029234Cu, label(1, 0));  // the first row's record while the Pak-full byte is 0
    wr8(rdram_, saves::kPakFullFlag, 0);
    wr8(rdram_, kMenuPage, 1);
    wr8(rdram_, kMenuCursor, 9);
    draw();
    for (uint32_t r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        const Text* t = find(label(1, r));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->routine, frontend::kFeDrawText);
        EXPECT_EQ(t->x, 0.0f);
        // The closing row adds its step to the scale the rows before it left in force.
        EXPECT_EQ(t->scale, r < 2 ? kCentredScale : static_cast<float>(kClosingStep + static_cast<double>(kCentredScale)));
        EXPECT_EQ((std::vector<uint32_t>{t->r, t->g, t->b}), (std::vector<uint32_t>{90, 90, r < 2 ? 90u : 150u}));
    }
}

// Page 0 at progress level 0: three headers, a row of kind 0, the fourth header with the
// marker, then a dimmed row and a numeric row out of the band.
TEST_F(MenuPagesDrawTest, LevelZeroMarksTheFourthHeaderAndDimsTheRowsAfterIt) {
    plant(0, 240.0f, {3, 255, 255, 255, 0, 255, 3, 40}, {1, 0, 0, 0, 0, 0, 2, 3});
    wr8(rdram_, kMenuPage, 0);
    wr8(rdram_, kMenuCursor, 0);
    wr8(rdram_, kProgressLevel, 0);
    wr8(rdram_, buffer(0, 7) + 1, 'x');
    wrf(rdram_, kListScroll, 0.0f);
    draw();
    // The scissor box first.
    EXPECT_EQ(rd32(rdram_, frontend::kDisplayListArea), 0xED000154u);
    EXPECT_EQ(rd32(rdram_, frontend::kDisplayListArea + 4), 0x00A005C8u);
    // Row 0 at the cursor: white label at -440, value from record + 8 in (pulse, 0, 0).
    const Text* row0 = find(label(0, 0));
    ASSERT_NE(row0, nullptr);
    EXPECT_EQ(row0->routine, frontend::kFeTextDraw3d);
    EXPECT_EQ(row0->x, -440.0f);
    EXPECT_EQ(row0->y, 240.0f);
    EXPECT_EQ((std::vector<uint32_t>{row0->r, row0->g, row0->b}), (std::vector<uint32_t>{255, 255, 255}));
    const Text* v0 = find(rd32(rdram_, record(0, 0) + 8));  // value 1's text word
    ASSERT_NE(v0, nullptr);
    EXPECT_EQ((std::vector<float>{v0->x, v0->y, v0->scale}), (std::vector<float>{kValueColumn, 240.0f, kLabelScale}));
    EXPECT_EQ((std::vector<uint32_t>{v0->r, v0->g, v0->b}), (std::vector<uint32_t>{255, 0, 0}));
    // Headers: centred, (90, 90, 150), 48 below the step; the fourth with the marker.
    const float header_y[4] = {144.0f, 48.0f, -48.0f, -192.0f};
    const uint32_t header_row[4] = {1, 2, 3, 5};
    for (uint32_t h = 0; h < 4; ++h) {
        const Text* t = find(label(0, header_row[h]));
        ASSERT_NE(t, nullptr) << h;
        EXPECT_EQ(t->routine, frontend::kFeDrawText);
        EXPECT_EQ(t->y, header_y[h]);
        EXPECT_EQ(t->x, h == 3 ? -200.0f : 0.0f);
        EXPECT_EQ(t->scale, kCentredScale);
        EXPECT_EQ((std::vector<uint32_t>{t->r, t->g, t->b}), (std::vector<uint32_t>{90, 90, 150}));
    }
    const Text* marker = find(kMarker);
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ((std::vector<float>{marker->x, marker->y, marker->scale}), (std::vector<float>{200.0f, -192.0f, kMarkerScale}));
    // Row 4 of kind 0 away from the cursor, after the headers' scale change.
    const Text* row4 = find(label(0, 4));
    ASSERT_NE(row4, nullptr);
    EXPECT_EQ((std::vector<uint32_t>{row4->r, row4->g, row4->b}), (std::vector<uint32_t>{90, 91, 91}));
    EXPECT_EQ(row4->y, -96.0f);
    EXPECT_EQ(row4->scale, kCentredScale);
    // Row 6 dimmed at -240 (inside the band) without its value; row 7 out of the band.
    const Text* row6 = find(label(0, 6));
    ASSERT_NE(row6, nullptr);
    EXPECT_EQ((std::vector<uint32_t>{row6->r, row6->g, row6->b}), (std::vector<uint32_t>{45, 45, 45}));
    EXPECT_EQ(find(value_text(0, 6, 2)), nullptr);
    EXPECT_EQ(find(label(0, 7)), nullptr);
    // The numeric row's buffer is written all the same.
    EXPECT_EQ(rd32(rdram_, record(0, 7) + 4), buffer(0, 7));
    EXPECT_EQ(rd8(rdram_, buffer(0, 7)), '3');
    EXPECT_EQ(rd8(rdram_, buffer(0, 7) + 1), 'x');
    EXPECT_EQ(rd8(rdram_, buffer(0, 7) + 5), 'S');
    EXPECT_EQ(texts_.size(), 1u + 1 + 1 + 4 + 1 + 1 + 1);  // subtitle, row 0 and value, headers, marker, rows 4, 6
    EXPECT_EQ(cursor_tier(), -3);
    EXPECT_EQ(next_tier(), -2);
}

TEST_F(MenuPagesDrawTest, CursorTierBytesSeeTheRaisedCounterAndTheRowAfter) {
    plant(0, 100.0f, {3, 255, 3, 255}, {0, 0, 0, 0});
    wr8(rdram_, kMenuPage, 0);
    wr8(rdram_, kProgressLevel, 5);
    struct Case {
        uint32_t cursor;
        int32_t tier, next;
    };
    for (const Case c : {Case{0, -3, -2}, Case{1, -2, -2}, Case{2, -2, -1}, Case{3, -1, -1}}) {
        wr8(rdram_, kMenuCursor, c.cursor);
        draw();
        EXPECT_EQ(cursor_tier(), c.tier) << c.cursor;
        EXPECT_EQ(next_tier(), c.next) << c.cursor;
    }
    // On the last row the byte after the kind list decides.
    plant(0, 100.0f, {3, 255, 3}, {0, 0, 0}, 255);
    wr8(rdram_, kMenuCursor, 2);
    draw();
    EXPECT_EQ(cursor_tier(), -2);
    EXPECT_EQ(next_tier(), -1);
    plant(0, 100.0f, {3, 255, 3}, {0, 0, 0}, 7);
    draw();
    EXPECT_EQ(next_tier(), -2);
}

TEST_F(MenuPagesDrawTest, KindZeroAtTheCursorIsPulseRedLeftAndCentred) {
    plant(2, 100.0f, {0, 0, 0}, {0, 0, 0});  // rows 0 and 1 left, row 2 centred (the closing row)
    wr8(rdram_, kMenuPage, 2);
    for (uint32_t cursor : {0u, 2u}) {
        wr8(rdram_, kMenuCursor, cursor);
        draw();
        const Text* t = find(label(2, cursor));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->routine, cursor == 0 ? frontend::kFeTextDraw3d : frontend::kFeDrawText);
        EXPECT_EQ((std::vector<uint32_t>{t->r, t->g, t->b}), (std::vector<uint32_t>{255, 0, 0}));
        EXPECT_EQ(texts_.size(), 3u);  // labels only
    }
}

TEST_F(MenuPagesDrawTest, PageTwoNumericRowsAndItsClosingRow) {
    plant(2, 200.0f, {40, 40, 40, 0}, {0, 1, 3, 0});
    wr8(rdram_, kMenuPage, 2);
    wr8(rdram_, kMenuCursor, 9);
    for (uint32_t r = 1; r < 3; ++r)
        for (uint32_t k = 0; k < 6; ++k) wr8(rdram_, buffer(2, r) + k, 'a' + k);
    draw();
    const Text* zero = find(kZeroText);
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->y, 200.0f);
    EXPECT_EQ((std::vector<uint32_t>{zero->r, zero->g, zero->b}), (std::vector<uint32_t>{90, 91, 91}));
    EXPECT_NE(find(buffer(2, 1)), nullptr);
    EXPECT_EQ(rd8(rdram_, buffer(2, 1)), '1');
    for (uint32_t k = 1; k < 5; ++k) EXPECT_EQ(rd8(rdram_, buffer(2, 1) + k), 'a' + k);  // kept
    EXPECT_EQ(rd8(rdram_, buffer(2, 1) + 5), 0u);
    EXPECT_EQ(rd8(rdram_, buffer(2, 2)), '3');
    EXPECT_EQ(rd8(rdram_, buffer(2, 2) + 5), 'S');
    const Text* last = find(label(2, 3));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->routine, frontend::kFeDrawText);
    EXPECT_EQ(last->x, 0.0f);
    EXPECT_EQ(last->y, 200.0f - 3 * 48.0f - 48.0f);
    EXPECT_EQ(last->scale, static_cast<float>(kClosingStep + static_cast<double>(kLabelScale)));
    EXPECT_EQ((std::vector<uint32_t>{last->r, last->g, last->b}), (std::vector<uint32_t>{90, 91, 150}));
}

TEST_F(MenuPagesDrawTest, RowsOnTheBandEdgesAreLaidOutButNotDrawn) {
    for (const float y : {260.0f, -250.0f}) {
        plant(0, y, {3}, {0});
        wr8(rdram_, kMenuPage, 0);
        wr8(rdram_, kMenuCursor, 0);
        wrf(rdram_, kListScroll, 0.0f);
        draw();
        EXPECT_EQ(find(label(0, 0)), nullptr) << y;
        EXPECT_EQ(find(value_text(0, 0, 0)), nullptr) << y;
        // The target moved the scroll and the bottom set its lower limit.
        EXPECT_EQ(rdf(rdram_, kListScroll), y > 0.0f ? 460.0f : -16.0f) << y;
    }
}

TEST_F(MenuPagesDrawTest, PageZeroScrollsSixteenAFrameToTheCursorRow) {
    std::vector<uint32_t> kinds(11, 3), values(11, 0);
    plant(0, -500.0f, kinds, values);
    wr8(rdram_, kMenuPage, 0);
    wr8(rdram_, kMenuCursor, 0);
    wrf(rdram_, kListScroll, 0.0f);
    for (int frame = 1; frame <= 33; ++frame) {
        draw();
        const float expected = frame <= 31 ? -16.0f * static_cast<float>(frame) : -500.0f;
        ASSERT_EQ(rdf(rdram_, kListScroll), expected) << frame;
    }
    // A list whose bottom is above -200 ends with a positive scroll; an empty one at 200.
    plant(0, 100.0f, {3}, {0});
    draw();
    draw();
    EXPECT_EQ(rdf(rdram_, kListScroll), 300.0f);
    plant(0, 100.0f, {}, {});
    draw();
    draw();
    EXPECT_EQ(rdf(rdram_, kListScroll), 200.0f);

    // Page 0's closing row is the header at i + 1 = n - 3: the closing scale, and no raise
    // of the tier counter.
    plant(0, 200.0f, {3, 255, 3, 3, 3}, {0, 0, 0, 0, 0});
    wr8(rdram_, kProgressLevel, 0);
    wr8(rdram_, kMenuCursor, 0);
    wrf(rdram_, kListScroll, 0.0f);
    draw();
    const Text* closing = find(label(0, 1));
    ASSERT_NE(closing, nullptr);
    EXPECT_EQ(closing->y, 200.0f - 2 * 48.0f);
    EXPECT_EQ(closing->scale, static_cast<float>(kClosingStep + static_cast<double>(kLabelScale)));

    // Under tiers, with progress level 0: rows of tier 1 still set the bottom, those of tier
    // 2 do not, so the cursor on the last row stops at 200 + row 5's y (-232).
    plant(0, 200.0f, {3, 255, 255, 255, 255, 3, 255, 3, 3, 3, 3}, std::vector<uint32_t>(11, 0));
    wr8(rdram_, kMenuCursor, 10);
    wrf(rdram_, kListScroll, 0.0f);
    for (int frame = 0; frame < 12; ++frame) draw();
    EXPECT_EQ(rdf(rdram_, kListScroll), -32.0f);
}

// One frame's step of page 0's scroll toward the cursor row's base y (-500): 16 when it is
// more than 15 away, else straight onto it; the list's limits (0 and 200 + -980) are far off.
TEST_F(MenuPagesDrawTest, PageZeroScrollStepsSixteenOnlyWhenMoreThanFifteenAway) {
    struct Row {
        float from, to;
    };
    for (const Row r : {Row{-485.0f, -500.0f}, Row{-484.5f, -500.5f}, Row{-515.0f, -500.0f}, Row{-515.5f, -499.5f},
                        Row{-500.0f, -500.0f}}) {
        plant(0, -500.0f, std::vector<uint32_t>(11, 3), std::vector<uint32_t>(11, 0));
        wr8(rdram_, kMenuPage, 0);
        wr8(rdram_, kMenuCursor, 0);
        wrf(rdram_, kListScroll, r.from);
        draw();
        EXPECT_EQ(rdf(rdram_, kListScroll), r.to) << r.from;
    }
}

TEST_F(MenuPagesDrawTest, PageFiveUsesItsPoolAndStandsItsNotesTwentyThreeApart) {
    plant(5, 100.0f, {0, 0, 0}, {0, 0, 0});
    wr8(rdram_, kItemCounts + 5, 0);
    wr8(rdram_, saves::kPakNoteCount, 3);
    wr32(rdram_, saves::kPakFreePages, 77);
    wr8(rdram_, kMenuPage, 5);
    wr8(rdram_, kMenuCursor, 9);
    wr32(rdram_, frontend::kFeFrameState + frontend::kStateParity, 1);
    draw();
    EXPECT_EQ(rd32(rdram_, frontend::kFeFrameState + frontend::kStateMatrixArea), 0x8007D7F0u + 0x11120u);
    EXPECT_EQ(rd8(rdram_, kItemCounts + 5), 3u);
    for (uint32_t r = 0; r < 3; ++r) {
        const Text* t = find(label(5, r));
        ASSERT_NE(t, nullptr) << r;
        EXPECT_EQ(t->routine, frontend::kFeTextDraw3d);
        EXPECT_EQ((std::vector<float>{t->x, t->y, t->scale}),
                  (std::vector<float>{-450.0f, 125.0f - 23.0f * static_cast<float>(r), 0.5f}));
        EXPECT_EQ(t->matrix, 0x8007D7F0u + 0x11120u + 64u * (1 + 2 * 4 + 2 * r));  // title, header lines
    }
    EXPECT_NE(find(0x80295368u), nullptr);
}

// A frame of page 5 may use more matrices than the frame's own area holds: its pool has
// room for 1,092, and the frame's end checks the count against the pool in use.
TEST_F(MenuPagesDrawTest, PageFivesLargerPoolIsWhatTheFrameEndChecks) {
    for (uint32_t a : {frontend::kNoop80036CA0, frontend::kMesgSend, frontend::kViBlack}) fakes_.add(a);
    auto frame_log = [&](uint32_t page, uint32_t notes) {
        plant(page, 100.0f, std::vector<uint32_t>(notes, 0), std::vector<uint32_t>(notes, 0));
        wr8(rdram_, kMenuPage, page);
        wr8(rdram_, saves::kPakNoteCount, notes);
        wr32(rdram_, frontend::kFeFrameState + frontend::kStateMatrixArea, kPool);
        wr32(rdram_, frontend::kFeMatrixCount, 0);
        frontend::visit_logs_rearm();
        testing::internal::CaptureStderr();
        draw();
        const uint32_t used = rd32(rdram_, frontend::kFeMatrixCount);
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, frontend::kDisplayListArea).arg(1, kPointerWord).arg(2, 0x80068820u).arg(3, 0).arg(4, frontend::kFeFrameState);
        fe_frame_end(rdram_, b);
        wr32(rdram_, frontend::kFeFrameState + frontend::kStateParity, 0);
        return std::pair{used, testing::internal::GetCapturedStderr()};
    };
    text_matrices_ = 24;  // a note's name and size as 3D glyphs
    const auto [pak_used, pak_log] = frame_log(5, 16);
    EXPECT_GT(pak_used, 300u);
    EXPECT_LE(pak_used, 1092u);
    EXPECT_EQ(pak_log.find("matrices"), std::string::npos) << pak_log;
    // As many matrices on another page run past the frame's area of 300.
    text_matrices_ = 48;
    const auto [list_used, list_log] = frame_log(2, 16);
    EXPECT_GT(list_used, 300u);
    EXPECT_NE(list_log.find("used " + std::to_string(list_used) + " matrices; its matrix pool holds 300"),
              std::string::npos)
        << list_log;
}

TEST_F(MenuPagesDrawTest, PanelPagesDrawNoListAndClearTheTierBytes) {
    wr8(rdram_, kCursorTier, 5);
    wr8(rdram_, kNextRowTier, 6);
    for (uint32_t p : {3u, 4u}) {
        wr8(rdram_, kMenuPage, p);
        draw();
        const auto panel = fakes_.calls_to(p == 3 ? kPlayerSetupsPanelDraw : kProfilesPanelDraw);
        ASSERT_EQ(panel.size(), 1u);
        EXPECT_EQ(static_cast<uint32_t>(panel[0].a0), kPointerWord);
        EXPECT_EQ(static_cast<uint32_t>(panel[0].a1), frontend::kFeFrameState);
        EXPECT_EQ(rd32(rdram_, kPointerWord), frontend::kDisplayListArea);  // no scissor
        EXPECT_EQ(cursor_tier(), 0);
        EXPECT_EQ(next_tier(), 0);
    }
}

TEST_F(MenuPagesDrawTest, SetUpCallsComeInOrderAndTheDialogIsDrawnLast) {
    const char line[37] = "xxxx PAGES FREE                    ";
    for (uint32_t k = 0; k < 36; ++k) wr8(rdram_, 0x80295310u + k, static_cast<uint8_t>(line[k]));
    wrf(rdram_, 0x80295468u, -900.0f);
    wrf(rdram_, 0x80295478u, -260.0f);
    wrf(rdram_, 0x80295480u, -300.0f);
    plant(5, 100.0f, {0}, {0});
    wr8(rdram_, saves::kPakNoteCount, 1);
    wr32(rdram_, saves::kPakFreePages, 77);
    wr8(rdram_, kMenuPage, 5);
    wr8(rdram_, kDialogOpen, 1);
    wr32(rdram_, frontend::kFeFrameState + frontend::kStateParity, 0);
    draw();
    std::vector<uint32_t> order;
    for (const testkit::RecordedCall& c : fakes_.calls())
        if (c.vram != frontend::kFeTextDraw3d && c.vram != frontend::kFeDrawText) order.push_back(c.vram);
    EXPECT_EQ(order, (std::vector<uint32_t>{mainloop::callee::kSinF, frontend::kSettingsValidate, frontend::kFeElementMatrices,
                                            frontend::kFeElementTransform, frontend::kFeDrawTextModels,
                                            frontend::kPakDecimalText, kChoiceDialogDraw}));
    EXPECT_EQ(fakes_.calls().back().vram, kChoiceDialogDraw);
    const testkit::RecordedCall transform = fakes_.calls_to(frontend::kFeElementTransform).at(0);
    EXPECT_EQ((std::vector<int64_t>{transform.a1, transform.a2, transform.a3}), (std::vector<int64_t>{1000, -250, -600}));
    EXPECT_EQ(transform_word_, 10u);
    const testkit::RecordedCall title = fakes_.calls_to(frontend::kFeDrawTextModels).at(0);
    EXPECT_EQ(static_cast<uint32_t>(title.a2), 0x80140005u);
    EXPECT_EQ(static_cast<uint32_t>(title.a1), 0x8007D7F0u);
    EXPECT_EQ(title_y_, 300.0f);
    EXPECT_EQ(title_z_, -900.0f);
    EXPECT_EQ(static_cast<uint32_t>(fakes_.calls_to(frontend::kPakDecimalText).at(0).a1), 77u);
    // The free-space line: the template with the number in front, in the frame's own buffer.
    ASSERT_GE(texts_.size(), 4u);
    EXPECT_EQ((std::vector<float>{texts_[0].x, texts_[0].y}), (std::vector<float>{0.0f, -213.0f}));
    std::string chars;
    for (uint32_t k = 0; k < 15; ++k) chars += static_cast<char>(rd8(rdram_, texts_[0].text + k));
    EXPECT_EQ(chars, "  77 PAGES FREE");
    EXPECT_EQ((std::vector<uint32_t>{texts_[1].text, texts_[2].text, texts_[3].text}),
              (std::vector<uint32_t>{0x80295334u, 0x80295354u, 0x80295368u}));
    EXPECT_EQ((std::vector<float>{texts_[1].y, texts_[2].y, texts_[3].x, texts_[3].y}),
              (std::vector<float>{-260.0f, -300.0f, -440.0f, 240.0f}));
    EXPECT_EQ((std::vector<uint32_t>{texts_[2].r, texts_[3].r}), (std::vector<uint32_t>{255, 255}));  // sine 1
    // The other three lines are white, each channel whole; the last one in 3D at half scale.
    for (uint32_t i : {0u, 1u, 3u}) {
        SCOPED_TRACE(i);
        EXPECT_EQ((std::vector<uint32_t>{texts_[i].r, texts_[i].g, texts_[i].b}), (std::vector<uint32_t>{255, 255, 255}));
    }
    EXPECT_EQ(texts_[3].routine, frontend::kFeTextDraw3d);
    EXPECT_EQ(texts_[3].scale, 0.5f);
}

}  // namespace
