// The 3D film of a presentation entry: the emblem, the entry's image and text pages, the
// camera path and its curve, the fade and the leaving.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <optional>
#include <vector>

#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "testkit/thread_snapshot.h"
#include "translated/camera/camera_ram.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/frontend/images.h"
#include "translated/frontend/presentation.h"
#include "translated/frontend/results.h"
#include "translated/frontend/settings.h"
#include "translated/frontend/text.h"
#include "translated/mainloop/callees.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::frontend;
namespace callee = bmk::translated::mainloop::callee;
namespace cam = bmk::translated::camera_ram;

// Addresses go through int32_t because the accessors take a signed 32-bit address: 0x80310000
// becomes a negative number. This one and the next two widen the loaded value with zeros, so a
// byte 0xFF reads as 255.
uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
uint32_t rd16(const uint8_t* rd, uint32_t a) { return dedara::lhu(rd, static_cast<int32_t>(a)); }
uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
// Sign-extending twin of rd32, for words that may be negative. The page level is one: it reaches
// -17 and -255 during a fade-out, which rd32 would show as huge unsigned numbers.
int32_t rd32s(const uint8_t* rd, uint32_t a) { return dedara::lw(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr16(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sh(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }
void wrd(uint8_t* rd, uint32_t a, double v) { dedara::sdc1(rd, static_cast<int32_t>(a), v); }
float bf(uint32_t v) { return std::bit_cast<float>(v); }
uint32_t fb(float f) { return std::bit_cast<uint32_t>(f); }
// A float passed in an integer register is just its 32 bits there, so the low word of the recorded
// register is reinterpreted, not converted: 0x41600000 becomes 14.0f.
float arg_f(int64_t r) { return bf(static_cast<uint32_t>(r)); }

constexpr uint32_t kStack = 0x800F0000u;
// This word holds the address where the next display-list command goes. The routines under test
// get the address of this word, not of the list, and advance the value stored in it.
constexpr uint32_t kListWord = 0x8004A318u;
constexpr uint32_t kPool = 0x80310000u;
constexpr uint32_t kPages = 0x80330000u;   // page table
constexpr uint32_t kTexts = 0x80331000u;   // page contents
constexpr uint32_t kExtra = 0x80250100u;   // the entry's own drawing routine (a fake)
// Selects the slot of the record and layout tables that record() and layout() address, so data
// planted through them is seen only while the presentation entry is 3.
constexpr uint32_t kEntry = 3;

using Cmds = std::vector<std::pair<uint32_t, uint32_t>>;

// Fixture for calling one routine at a time on emulated RAM. Callees are replaced by fakes that
// record their registers, so a test plants RAM, calls the routine and then checks three things:
// the display-list commands, the recorded calls and the state words left in RAM.
class PresentationFilmTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        wr32(rdram_, kFeFrameState, 0);
        wr32(rdram_, kFeMatrixPool, kPool);
        wr8(rdram_, kPresentationEntry, kEntry);
        for (uint32_t a : {kMtxRotate, kMtxTranslate, kMenuTextureCopy, kTexrectTileDraw, kExtra}) fakes_.add(a);
        fakes_.add(kMenuCiTextureLoad, [](uint8_t*, DedaraContext* ctx) { ctx->v0 = 2; });
        // The value returned here is what the page code adds to the matrix count. With 4 per title
        // and 3 per text draw, a title and four text draws leave 4 + 4 * 3 = 16.
        fakes_.add(kFeGlyphDraw3d, [](uint8_t*, DedaraContext* ctx) { ctx->v0 = 4; });
        // Arguments past the fourth lie on the stack from sp + 16 under the MIPS calling
        // convention. They are copied into lines_ during the call, since a later draw from the
        // same frame puts its own arguments in the same slots.
        fakes_.add(kFeTextDrawTabbed, [this](uint8_t* rd, DedaraContext* ctx) {
            const uint32_t sp = static_cast<uint32_t>(ctx->sp);
            // Shadows are black and lines white: green and blue follow red.
            EXPECT_EQ(rd32(rd, sp + 28), rd32(rd, sp + 24)) << "green";
            EXPECT_EQ(rd32(rd, sp + 32), rd32(rd, sp + 24)) << "blue";
            lines_.push_back({static_cast<uint32_t>(ctx->a2), bf(rd32(rd, sp + 16)), bf(rd32(rd, sp + 20)),
                              rd32(rd, sp + 24), rd32(rd, sp + 36)});
            ctx->v0 = 3;
        });
        // This word points at the page table. The table itself holds one pointer per page and ends
        // with a zero, as plant_pages writes it.
        wr32(rdram_, kPresentationPageTable, kPages);
    }
    struct Line {
        uint32_t text;
        float y, z;
        uint32_t red, alpha;
    };
    std::vector<Line> lines_;
    // Starts a new frame: the list is empty again and matrices are taken from the start of the
    // pool. The installed fakes stay; just their recorded calls go. A test that needs lines_ from
    // an earlier frame must copy them first.
    void reset_list() {
        lines_.clear();
        wr32(rdram_, kListWord, kDisplayListArea);
        wr32(rdram_, kFeMatrixCount, 0);
        fakes_.clear_calls();
    }
    // Reads the list back as pairs of words, 8 bytes per command, from its start up to the address
    // now in kListWord.
    Cmds emitted() const {
        Cmds v;
        for (uint32_t a = kDisplayListArea; a < rd32(rdram_, kListWord); a += 8) v.push_back({rd32(rdram_, a), rd32(rdram_, a + 4)});
        return v;
    }
    // Reads the stack as it is now, not as it was during the call. It gives the call's argument
    // only if nothing has written that slot since, so arguments of an earlier call from the same
    // frame must be captured inside the fake.
    uint32_t stack_word(const testkit::RecordedCall& c, uint32_t off) const {
        return rd32(rdram_, static_cast<uint32_t>(c.sp) + off);
    }
    // Page p's lines (the title first on page 0), each line a text of its own.
    void plant_pages(const std::vector<uint32_t>& lines_per_page) {
        uint32_t text = kTexts;
        for (uint32_t p = 0; p < lines_per_page.size(); ++p) {
            const uint32_t page = text;
            wr32(rdram_, kPages + 4 * p, page);
            const uint32_t words = lines_per_page[p] + (p == 0 ? 1 : 0);
            // The text pointers are made-up numbers that name page and word: 0x80340102 would be
            // word 2 of page 1. No characters are stored there, which works because the drawing
            // routines are fakes.
            for (uint32_t k = 0; k < words; ++k) wr32(rdram_, page + 4 * k, 0x80340000u + 0x100 * p + k);
            wr32(rdram_, page + 4 * words, 0);
            text += 4 * (words + 1);
        }
        wr32(rdram_, kPages + 4 * lines_per_page.size(), 0);
    }
    // Runs the title and page drawing for one frame. k counts frames from path time 120, so k =
    // -30 is path time 90 and the first page starts to fade in at k = 1. Page index, deadline and
    // level stay in RAM between calls, so a test steps k frame by frame to move through the pages.
    int64_t pages(int32_t k, int32_t v = 350, int32_t w = 1) {
        reset_list();
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, kListWord).arg(1, static_cast<uint32_t>(v)).arg(2, static_cast<uint32_t>(w)).arg(3, static_cast<uint32_t>(k));
        // Overwrites the 0x800 bytes below the stack pointer, so that a routine which reads a
        // stack slot before writing it does not get by on values left from an earlier call.
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        // Records the 0x200 bytes from kStack up before the call. Any write of the routine into
        // its caller's frame then shows as a difference afterwards.
        const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before = b->ra;
        presentation_text_pages_draw(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before) << "the return address";
        return b->v0;
    }
    uint32_t record() const { return kCharacterRecord + kCharacterRecordSize * kEntry; }
    uint32_t layout() const { return kEntryLayouts + 16 * kEntry; }
    testkit::Fakes fakes_;
};

TEST_F(PresentationFilmTest, EmblemSlidesInAndSpins) {
    struct Row {
        int32_t s, x;
    };
    // The x position follows -710 + 3 * s until it reaches -355. s = 118 gives -356, while s = 119
    // would give -353 and is held at -355, so these two rows sit on either side of the clamp.
    for (const Row& r : {Row{0, -710}, Row{100, -410}, Row{118, -356}, Row{119, -355}, Row{5000, -355}}) {
        reset_list();
        // Starting at 2 shows that the routine appends to the pool instead of starting over: its
        // three matrices take slots 2, 3 and 4, and the count ends at 5.
        wr32(rdram_, kFeMatrixCount, 2);
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, kListWord).arg(1, static_cast<uint32_t>(r.s)).arg(2, static_cast<uint32_t>(-250)).arg(3, static_cast<uint32_t>(-600)).arg(4, 7);
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        const testkit::RamModel above_1 = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before_1 = b->ra;
        fe_element_transform(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above_1), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before_1) << "the return address";
        const auto rot = fakes_.calls_to(kMtxRotate);
        ASSERT_EQ(rot.size(), 2u);
        // Slots are 64 bytes each. The matrix built first goes into the last slot, so the order of
        // the calls is the reverse of the order in the display list.
        EXPECT_EQ(static_cast<uint32_t>(rot[0].a0), kPool + 64 * 4);
        EXPECT_EQ(arg_f(rot[0].a1), 14.0f);
        EXPECT_EQ(arg_f(rot[0].a3), 1.0f);
        EXPECT_EQ(static_cast<uint32_t>(rot[1].a0), kPool + 64 * 3);
        EXPECT_EQ(arg_f(rot[1].a1), -8.0f);
        EXPECT_EQ(arg_f(rot[1].a2), 1.0f);
        const auto tr = fakes_.calls_to(kMtxTranslate).at(0);
        EXPECT_EQ(static_cast<uint32_t>(tr.a0), kPool + 64 * 2);
        EXPECT_EQ(arg_f(tr.a1), static_cast<float>(r.x)) << r.s;
        EXPECT_EQ(arg_f(tr.a2), -250.0f);
        EXPECT_EQ(arg_f(tr.a3), -600.0f);
        // The command with parameter 02 loads the translation, and the two with 00 multiply the
        // rotations onto it. A vertex therefore meets the 14 degree rotation first, then the -8
        // degree one, then the translation. Swapping slots or commands would swing the emblem
        // around another point.
        EXPECT_EQ(emitted(), (Cmds{{0xBA001301u, 0x00080000u}, {0xBA000E02u, 0}, {0xB6000000u, 0x00060004u},
                                   {0x01020040u, kPool + 128}, {0x01000040u, kPool + 192}, {0x01000040u, kPool + 256},
                                   {0x06000000u, kEmblemList}}));
        EXPECT_EQ(rd32(rdram_, kFeMatrixCount), 5u);
    }
}

TEST_F(PresentationFilmTest, EntryImageScaledMirroredAndRestored) {
    // The record's picture word (+4) alone decides whether there is an image: the words on
    // either side of it do not count, and any set bit of it does.
    struct Picture {
        uint32_t before, word, after;
        bool drawn;
    };
    // 0x000000FF has just low bits set and 0x80000000 is negative as a signed word, so a check of
    // the high bits alone or a "greater than zero" check would fail here. The words need not be
    // real addresses, since the routines that receive them are fakes.
    for (const Picture& p : {Picture{0, 0, 0, false}, Picture{0xFFFFFFFFu, 0, 0xFFFFFFFFu, false},
                             Picture{0, 0x000000FFu, 0, true}, Picture{0, 0x80000000u, 0, true}}) {
        SCOPED_TRACE(p.word);
        wr32(rdram_, record(), p.before);
        wr32(rdram_, record() + 4, p.word);
        wr32(rdram_, record() + 8, p.after);
        reset_list();
        presentation_image_draw(rdram_, testkit::ContextBuilder(rdram_, kStack).arg(0, kListWord).arg(1, 10).arg(2, 99));
        EXPECT_TRUE(emitted().empty());  // nothing of its own, whether drawn or not
        EXPECT_EQ(fakes_.count(kTexrectTileDraw), p.drawn ? 1u : 0u);
        if (!p.drawn) {
            EXPECT_TRUE(fakes_.calls().empty());  // no image: nothing at all
        }
    }
    wr32(rdram_, record(), 0);
    wr32(rdram_, record() + 8, 0);

    wr32(rdram_, record() + 4, 0x80260000u);
    wr16(rdram_, record() + 16, 77);
    wr16(rdram_, record() + 126, 200);
    // Stored as 16 bits, 0xFFEC, so the routine has to sign-extend it. With the layout's 50 it
    // gives the image's y of 30; read unsigned, it would put the image far off the screen.
    wr16(rdram_, record() + 128, static_cast<uint32_t>(-20));
    wr32(rdram_, layout(), 100);
    wr32(rdram_, layout() + 4, 50);
    // The scale is fixed point with 8 fractional bits: 384 / 256 = 1.5, which turns the record's
    // size of 200 into 300.
    wr32(rdram_, layout() + 8, 384);  // 1.5
    for (bool mirror : {false, true}) {
        SCOPED_TRACE(mirror);
        wr8(rdram_, layout() + 12, mirror ? 1 : 0);
        for (bool extra : {false, true}) {
            // The word at +136 is the address of the entry's own drawing routine, and zero means
            // there is none.
            wr32(rdram_, record() + 136, extra ? kExtra : 0);
            reset_list();
            uint32_t size_seen = 0;
            std::vector<uint32_t> words;  // the stack words +16 to +60
            // Replaces the plain fake to look at the state during the call. The record's size is
            // 300 only while the tile is drawn and is back at 200 on return, and the call to the
            // entry's own routine later reuses the stack slots at +16 and +20.
            fakes_.add(kTexrectTileDraw, [&](uint8_t* rd, DedaraContext* ctx) {
                size_seen = rd16(rd, record() + 126);
                for (uint32_t off = 16; off <= 60; off += 4) words.push_back(rd32(rd, static_cast<uint32_t>(ctx->sp) + off));
            });
            testkit::ContextBuilder b(rdram_, kStack);
            b.arg(0, kListWord).arg(1, 10).arg(2, 99);
            testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
            const testkit::RamModel above_2 = testkit::caller_frame_whole(rdram_, kStack, 0x200);
            if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
            const int64_t ra_before_2 = b->ra;
            presentation_image_draw(rdram_, b);
            EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
            EXPECT_EQ(testkit::ram_differences(rdram_, above_2), "") << "the caller's frame";
            EXPECT_EQ(b->ra, ra_before_2) << "the return address";
            EXPECT_EQ(rd16(rdram_, record() + 126), 200u);  // restored
            EXPECT_EQ(size_seen, 300u);
            const auto copy = fakes_.calls_to(kMenuTextureCopy).at(0);
            EXPECT_EQ(static_cast<uint32_t>(copy.a0), record());
            EXPECT_EQ(copy.a1, 0);
            const auto t = fakes_.calls_to(kTexrectTileDraw).at(0);
            EXPECT_EQ(static_cast<uint32_t>(t.a1), 0x80260000u);
            EXPECT_EQ(t.a2, 2);
            EXPECT_EQ(t.a3, 192);
            // Height 272, then the horizontal step, whose sign is all that mirroring changes in
            // these words, the vertical step, and the texel range from 0, 0 to 191, 271, the last
            // column and row of a 192 by 272 image.
            const uint32_t want[] = {272, mirror ? static_cast<uint32_t>(-16) : 16u, 16, 0, 0, 191, 271};
            ASSERT_EQ(words.size(), 12u);
            for (uint32_t k = 0; k < 7; ++k) EXPECT_EQ(words[k], want[k]) << k;
            // The layout's x of 100 plus the argument 10. The y of 30 below it is the layout's 50
            // plus the record's -20.
            EXPECT_EQ(bf(words[7]), 110.0f);
            EXPECT_EQ(bf(words[8]), 30.0f);
            EXPECT_EQ(words[9], 300u);
            EXPECT_EQ(words[10], 255u);
            EXPECT_EQ(words[11], record() + 18);
            const auto runs = fakes_.calls_to(kExtra);
            ASSERT_EQ(runs.size(), extra ? 1u : 0u);
            if (!extra) {
                EXPECT_TRUE(emitted().empty());
                continue;
            }
            // These mode commands belong to the entry's own routine: without one, the list stays
            // empty, as checked just above.
            EXPECT_EQ(emitted(), (Cmds{{0xE7000000u, 0}, {0xB9000002u, 1}, {0xBA001701u, 0x00800000u}}));
            // The entry's own routine gets the x already reflected, 620 - 110 = 510, and the
            // mirror flag as well. Its y is the layout's plain 50, without the record's -20 that
            // the image gets.
            EXPECT_EQ(runs[0].a1, mirror ? 620 - 110 : 110);
            EXPECT_EQ(runs[0].a2, 50);
            EXPECT_EQ(runs[0].a3, 99);
            EXPECT_EQ(stack_word(runs[0], 16), record());
            EXPECT_EQ(stack_word(runs[0], 20), mirror ? 1u : 0u);
        }
    }
}

TEST_F(PresentationFilmTest, TitleTurnsAndPagesFadeInStayAndOut) {
    plant_pages({2, 0, 1});
    // Before path time 120 only the title: the page state starts over.
    wr32(rdram_, kPresentationPageIndex, 2);
    EXPECT_EQ(pages(-30, 350, 1), 0);
    EXPECT_EQ(rd32(rdram_, kPresentationPageIndex), 0u);
    EXPECT_EQ(rd32(rdram_, kPageDeadline), 500u);
    EXPECT_EQ(rd32(rdram_, kPageLevel), 0u);
    auto title = fakes_.calls_to(kFeGlyphDraw3d);
    ASSERT_EQ(title.size(), 1u);
    EXPECT_EQ(static_cast<uint32_t>(title[0].a2), 0x80340000u);
    // The division is done in integers and cuts towards zero: -700 / 3 is -233, so the title's x
    // is -323.
    EXPECT_EQ(arg_f(title[0].a3), static_cast<float>(-700 / 3 - 90));
    EXPECT_EQ(bf(stack_word(title[0], 16)), 200.0f);
    EXPECT_EQ(bf(stack_word(title[0], 20)), -999.0f);
    EXPECT_EQ(stack_word(title[0], 24), 1u);
    EXPECT_EQ(bf(stack_word(title[0], 32)), 0.0f);  // (0 / 30) turns
    EXPECT_TRUE(fakes_.calls_to(kFeTextDrawTabbed).empty());
    EXPECT_EQ(rd32(rdram_, kFeMatrixCount), 4u);
    EXPECT_EQ(pages(0), 0);
    EXPECT_TRUE(fakes_.calls_to(kFeTextDrawTabbed).empty());

    // Page 0 fades in over 16 frames, its lines from word 1 with their shadows.
    std::vector<int32_t> levels;
    // The level rises by 16 a frame and is capped: 16 at k = 1, 240 at k = 15, and 255 rather than
    // 256 at k = 16.
    for (int32_t k = 1; k <= 16; ++k) {
        EXPECT_EQ(pages(k), 0);
        levels.push_back(rd32s(rdram_, kPageLevel));
    }
    EXPECT_EQ(levels.front(), 16);
    EXPECT_EQ(levels[14], 240);
    EXPECT_EQ(levels.back(), 255);
    // Copied because the next call of pages() clears lines_. There are four draws for two lines:
    // each line's black shadow at half alpha, 5 units lower, and then the white text over it.
    const auto lines = lines_;
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].text, 0x80340001u);
    EXPECT_EQ(lines[0].y, 175.0f);
    EXPECT_EQ(lines[0].z, -1499.0f);
    EXPECT_EQ(lines[0].red, 0u);
    EXPECT_EQ(lines[0].alpha, 255u >> 1);
    EXPECT_EQ(lines[1].red, 255u);
    EXPECT_EQ(lines[1].alpha, 255u);
    EXPECT_EQ(lines[1].y, 180.0f);
    EXPECT_EQ(lines[2].text, 0x80340002u);
    EXPECT_EQ(lines[3].y, 125.0f);
    EXPECT_EQ(rd32(rdram_, kFeMatrixCount), 4u + 4 * 3);
    // It stays to 500, then fades out with alphas 239, 223, ... and page 1 (empty) follows.
    for (int32_t k = 17; k <= 500; ++k) pages(k);
    EXPECT_EQ(rd32s(rdram_, kPageLevel), 255);
    EXPECT_EQ(pages(501), 0);
    // A negative level marks the fade-out, and its low byte is the alpha: -17 & 0xFF = 239, then
    // -33 gives 223. The deadline moves on by 500 on this same frame, while page 0 is still
    // visible.
    EXPECT_EQ(rd32s(rdram_, kPageLevel), -17);
    EXPECT_EQ(lines_.at(1).alpha & 0xFFu, 239u);
    EXPECT_EQ(rd32(rdram_, kPageDeadline), 1000u);
    // From -17 the level falls by 16 a frame: 14 more frames bring it to -241, alpha 15, and the
    // 15th passes the end and switches the page. That is frame 516, and the increment inside the
    // loop leaves k at 517.
    int32_t k = 502;
    while (rd32(rdram_, kPresentationPageIndex) == 0) pages(k++);
    EXPECT_EQ(k, 502 + 15);
    EXPECT_EQ(rd32s(rdram_, kPageLevel), 0);
    // The empty page fades without lines; the last page reports its fade-out and end.
    for (; k <= 1000; ++k) {
        pages(k);
        if (rd32(rdram_, kPresentationPageIndex) == 1) {
            EXPECT_TRUE(fakes_.calls_to(kFeTextDrawTabbed).empty());
        }
    }
    EXPECT_EQ(rd32(rdram_, kPresentationPageIndex), 1u);
    // This stretch covers the rest of page 1, its fade-out and the whole stay of page 2. The
    // result stays 0 because just the last page's fade-out reports the end.
    for (; k <= 1500; ++k) EXPECT_EQ(pages(k), 0);
    EXPECT_EQ(pages(k++), 1);  // the last page starts fading out
    int64_t last = 1;
    // There is no page to move on to, so the last page is held instead: the index stays at 2, the
    // level stops at -255 and the result remains 1 however long the caller goes on.
    for (int32_t n = 0; n < 40; ++n) last = pages(k++);
    EXPECT_EQ(last, 1);
    EXPECT_EQ(rd32(rdram_, kPresentationPageIndex), 2u);
    EXPECT_EQ(rd32s(rdram_, kPageLevel), -255);
}

TEST_F(PresentationFilmTest, UnendedPageStopsWithAMessage) {
    wr32(rdram_, kPages, kTexts);
    // The statement runs in a child process, so the endless page it plants is gone for the parent.
    // 5000 nonzero words are more than the 4096 the search for the end accepts, and k = 1 is the
    // first frame that draws a page's lines.
    EXPECT_DEATH(
        {
            for (uint32_t k = 0; k < 5000; ++k) wr32(rdram_, kTexts + 4 * k, 0x80340000u);
            pages(1);
        },
        "has no end within 4096 lines");
}

TEST_F(PresentationFilmTest, CurvePointAndTangent) {
    const uint32_t coeffs = 0x80320000u, point = 0x80320100u, tangent = 0x80320200u;
    // Four coefficients per axis, highest power first: a u^3 + b u^2 + c u + d. The zeros and
    // negative values in the last two axes make a swapped coefficient or axis show.
    const float c[12] = {1.5f, -2.0f, 3.0f, 4.0f, 0.25f, 0.5f, -1.0f, 100.0f, -3.0f, 0.0f, 2.0f, -50.0f};
    for (uint32_t k = 0; k < 12; ++k) wr32(rdram_, coeffs + 4 * k, fb(c[k]));
    testkit::ContextBuilder b(rdram_, kStack);
    // The curve parameter is a float and the first argument, so it travels in f12 and a0 is left
    // unused. The three addresses start at a1.
    b.arg(1, coeffs).arg(2, point).arg(3, tangent).arg_float(12, 0.75f);
    func_801C30E0(rdram_, b);
    for (uint32_t k = 0; k < 3; ++k) {
        const float* r = c + 4 * k;
        const float u = 0.75f, u2 = u * u, u3 = u2 * u;
        // Exact comparison works because 0.75, its powers and the coefficients are short binary
        // fractions, so no step rounds. For x the point is 0.6328125 - 1.125 + 2.25 + 4 =
        // 5.7578125 and the tangent 2.53125 - 3 + 3 = 2.53125.
        EXPECT_EQ(bf(rd32(rdram_, point + 4 * k)), r[0] * u3 + r[1] * u2 + r[2] * u + r[3]) << k;
        EXPECT_EQ(bf(rd32(rdram_, tangent + 4 * k)), 3.0f * r[0] * u2 + 2.0f * r[1] * u + r[2]) << k;
    }
    EXPECT_EQ(bf(rd32(rdram_, point)), 1.5f * 0.421875f - 2.0f * 0.5625f + 2.25f + 4.0f);
}

TEST_F(PresentationFilmTest, FadeClampsAt16) {
    for (uint32_t n : {0u, 1u, 15u, 16u, 17u, 200u}) {
        reset_list();
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, kListWord).arg(1, n);
        presentation_fade_draw(rdram_, b);
        const uint32_t m = n < 16 ? n : 16;
        // The alpha is 15 per step and stops at 15 * 16 = 240, also for n = 200. At n = 0 the two
        // commands are still issued, with alpha 0. The result turns to 1 at 16, which tells the
        // caller that the fade is complete.
        EXPECT_EQ(emitted(), (Cmds{{0xFA000000u, (15 * m) & 0xFFu}, {0x06000000u, kFadeList}})) << n;
        EXPECT_EQ(b->v0, n >= 16 ? 1 : 0);
    }
}

// The film's frames with the scene's routines faked.
class PresentationScreenTest : public PresentationFilmTest {
protected:
    void SetUp() override {
        PresentationFilmTest::SetUp();
        for (uint32_t a : {callee::kMatrixPoolReset, kCameraMatricesBuild, callee::kSceneDirectionSet,
                           callee::kFxTimerStep, callee::kFxTableUpdate, callee::kDraw3dScene,
                           callee::kDraw3dSceneLate, kSoundPlay, kPerFrame}) {
            fakes_.add(a);
        }
        // These two compute real values, because the camera position and angles are compared
        // exactly with the same formula written out in the tests.
        fakes_.add(callee::kCosF, [](uint8_t*, DedaraContext* ctx) {
            dedara::fpr_s(ctx, 0) = std::cos(dedara::fpr_s(ctx, 12));
        });
        fakes_.add(callee::kSinF, [](uint8_t*, DedaraContext* ctx) {
            dedara::fpr_s(ctx, 0) = std::sin(dedara::fpr_s(ctx, 12));
        });
        // Takes the place of the plain fake registered above. The camera timer has to be read
        // during the scene draw, since it is back at its old value once the frame returns.
        fakes_.add(callee::kDraw3dScene, [this](uint8_t* rd, DedaraContext* ctx) {
            timer_seen_ = rd32(rd, kCameraMoveTimer);
            pass_angle1_ = bf(rd32(rd, static_cast<uint32_t>(ctx->sp) + 16));
        });
        wr32(rdram_, kScenePerFrameSlot, kPerFrame);
        // A straight path: x = 10u + 1, y = 20u + 2, z = 30u + 3.
        const float path[12] = {0, 0, 10, 1, 0, 0, 20, 2, 0, 0, 30, 3};
        for (uint32_t k = 0; k < 12; ++k) wr32(rdram_, kPresentationPath + 4 * k, fb(path[k]));
        const float angles[4] = {10.0f, 40.0f, -5.0f, 15.0f};
        for (uint32_t k = 0; k < 4; ++k) wr32(rdram_, kPresentationAngles + 4 * k, fb(angles[k]));
        // The film reads its rates and factors from RAM, so they have to be planted. They are test
        // values: changing one changes the numbers expected below.
        wrd(rdram_, kFilmEaseRate, 0.05);
        wrd(rdram_, kFilmEaseAngleFactor, 3.14159);
        wrd(rdram_, kFilmOrbitAngleFactor, 0.0174533);
        wrd(rdram_, kFilmOrbitShrink, 1.1);
        wr32(rdram_, kFilmImageSlide, fb(630.0f));
        // frame(e) stores 1000 + e as the current frame, so e is the number of frames since the
        // film began.
        wr32(rdram_, kPresentationStartFrame, 1000);
        wr32(rdram_, kPresentationOrbitRadius, fb(50.0f));
        wr8(rdram_, kPresentationReady, 2);
        // This halfword comes back as the sound number when the path ends at frame 120.
        wr16(rdram_, record() + 16, 123);
        plant_pages({1});
        wr32(rdram_, kSoundBankPtr, 0x80120000u);
    }
    // Draws the film at e frames after its start and returns the routine's result, nonzero once
    // the film is over. Frames may be skipped, but what happens on one particular frame, such as
    // the sound at 120, is then missed.
    int64_t frame(uint32_t e) {
        reset_list();
        wr32(rdram_, kRecord + 4, 1000 + e);
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, kListWord).arg(1, kRecord);
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        const testkit::RamModel above_3 = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before_3 = b->ra;
        presentation_3d_screen(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above_3), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before_3) << "the return address";
        return b->v0;
    }
    static constexpr uint32_t kRecord = 0x80322000u;
    static constexpr uint32_t kPerFrame = 0x80250200u;
    static constexpr uint32_t kScenePerFrameSlot = 0x8004A928u;
    // A starting value that is neither 0 nor 1, so that a scene draw which never ran cannot look
    // like a right timer value.
    uint32_t timer_seen_ = 99;
    float pass_angle1_ = 0.0f;
};

// The ready byte must be 2 for the film to draw. At 1 the frame returns 0 without a command or a
// call.
TEST_F(PresentationScreenTest, NotReadyDrawsNothing) {
    wr8(rdram_, kPresentationReady, 1);
    EXPECT_EQ(frame(50), 0);
    EXPECT_TRUE(emitted().empty());
    EXPECT_TRUE(fakes_.calls().empty());
}

TEST_F(PresentationScreenTest, FlightEaseAndEndOfThePath) {
    // e <= 90: the path at u = e / 120, the angles eased by (1 - cos(A u)) / 2.
    EXPECT_EQ(frame(60), 0);
    const float u = 60.0f / 120.0f;
    EXPECT_EQ(bf(rd32(rdram_, cam::kCameraPosition)), 10.0f * u + 1.0f);
    EXPECT_EQ(bf(rd32(rdram_, cam::kCameraY)), 20.0f * u + 2.0f);
    EXPECT_EQ(bf(rd32(rdram_, cam::kCameraZ)), 30.0f * u + 3.0f);
    // The product is formed in double and then cut to float, as the exact comparison needs. At u =
    // 0.5 the cosine is close to 0, so the ease is about 0.5, the yaw about 25 and the pitch about
    // 5.
    const float ease = (1.0f - std::cos(static_cast<float>(3.14159 * static_cast<double>(u)))) * 0.5f;
    EXPECT_EQ(bf(rd32(rdram_, cam::kCameraYaw)), 10.0f + ease * 30.0f);
    EXPECT_EQ(bf(rd32(rdram_, cam::kCameraPitch)), -5.0f + ease * 20.0f);
    EXPECT_EQ(bf(rd32(rdram_, cam::kCameraRoll)), 0.0f);
    EXPECT_EQ(bf(rd32(rdram_, kFeFrameState + 0xD4)), 10.0f * u + 1.0f);
    // The frame state keeps the position as x, z, y, unlike the camera record with x, y, z: +0xD8
    // is z and +0xDC is y.
    EXPECT_EQ(bf(rd32(rdram_, kFeFrameState + 0xD8)), 30.0f * u + 3.0f);
    EXPECT_EQ(bf(rd32(rdram_, kFeFrameState + 0xDC)), 20.0f * u + 2.0f);
    EXPECT_EQ(emitted(), (Cmds{{0xFB000000u, 0xFFu}, {0xFA000000u, 0xFFu}}));  // no overlay yet
    EXPECT_EQ(fakes_.count(callee::kSceneDirectionSet), 3u);
    EXPECT_EQ(fakes_.count(callee::kFxTimerStep), 3u);
    EXPECT_EQ(fakes_.count(callee::kFxTableUpdate), 3u);
    EXPECT_EQ(fakes_.count(kPerFrame), 1u);  // scene 0's own step
    // The scene's two passes get the position and the angles.
    const auto pass = fakes_.calls_to(callee::kDraw3dSceneLate).at(0);
    EXPECT_EQ(arg_f(pass.a1), 10.0f * u + 1.0f);
    EXPECT_EQ(bf(stack_word(pass, 16)), -5.0f + ease * 20.0f);

    // e = 90 is the flight's last frame: p = 90 without the ease's cosine, no overlay; the
    // ease begins at e = 91.
    frame(90);
    EXPECT_EQ(bf(rd32(rdram_, cam::kCameraPosition)), 10.0f * 0.75f + 1.0f);
    EXPECT_EQ(fakes_.count(callee::kCosF), 2u);  // the two angles only
    EXPECT_EQ(emitted(), (Cmds{{0xFB000000u, 0xFFu}, {0xFA000000u, 0xFFu}}));
    frame(91);
    const float p91 = 90.0f + 30.0f * std::cos(static_cast<float>(3.0 * 0.05 * (91.0 - 120.0)));
    EXPECT_EQ(bf(rd32(rdram_, cam::kCameraPosition)), 10.0f * (p91 / 120.0f) + 1.0f);
    EXPECT_EQ(fakes_.count(callee::kCosF), 3u);

    // 90 < e <= 120: p eases towards 120; e = 120 is the path's end and plays the sound.
    frame(100);
    // With the planted rate the angle is 0.15 * -20 = -3, its cosine about -0.99 and p about 60.3.
    // That lies behind the 90 of frame 90, so this checks the formula and not a smooth joining of
    // the two parts.
    const float p = 90.0f + 30.0f * std::cos(static_cast<float>(3.0 * 0.05 * (100.0 - 120.0)));
    EXPECT_EQ(bf(rd32(rdram_, cam::kCameraPosition)), 10.0f * (p / 120.0f) + 1.0f);
    EXPECT_EQ(fakes_.count(kSoundPlay), 0u);
    frame(120);
    // At e = 120 the cosine of 0 is 1, so p is 90 + 30 = 120, u is 1 and x is 10 + 1.
    EXPECT_EQ(bf(rd32(rdram_, cam::kCameraPosition)), 11.0f);
    {
        // e = 120 still eases: its cosine is taken of 0.
        const auto cosines = fakes_.calls_to(callee::kCosF);
        ASSERT_FALSE(cosines.empty());
        EXPECT_EQ(cosines[0].regs.fpr[12].f, 0.0f);
    }
    // The end angles come out exact although 3.14159 is not quite pi: its cosine rounds to -1 in
    // float, which makes the ease exactly 1.
    EXPECT_EQ(bf(rd32(rdram_, cam::kCameraPitch)), 15.0f);
    EXPECT_EQ(bf(rd32(rdram_, cam::kCameraYaw)), 40.0f);
    const auto sound = fakes_.calls_to(kSoundPlay);
    ASSERT_EQ(sound.size(), 1u);
    EXPECT_EQ(sound[0].a1, 123);
    EXPECT_EQ(static_cast<uint32_t>(sound[0].a2), kPresentationSoundRef);
    EXPECT_EQ(rd32(rdram_, kPresentationElementOffset), 1u);
    frame(190);  // the heading keeps turning, one degree per 35 frames; no second sound
    EXPECT_EQ(bf(rd32(rdram_, cam::kCameraYaw)), 40.0f - 70.0f / 35.0f);
    EXPECT_EQ(fakes_.count(kSoundPlay), 0u);
}

// In this case the pitch in the camera record is 10 lower than the one used for drawing: 5 against
// 15 in the frame state and in the scene draw. The camera timer is 1 just during the draw and 0
// again afterwards, and the per-frame routine does not run.
TEST_F(PresentationScreenTest, SceneTwoAndEntrySeven) {
    wr8(rdram_, kSceneNumber, 2);
    wr8(rdram_, kPresentationEntry, 7);
    wr32(rdram_, kCameraMoveTimer, 0);
    frame(130);
    EXPECT_EQ(bf(rd32(rdram_, cam::kCameraPitch)), 5.0f);  // the camera record only
    EXPECT_EQ(bf(rd32(rdram_, kFeFrameState + 0xE0)), 15.0f);
    EXPECT_EQ(pass_angle1_, 15.0f);
    EXPECT_EQ(timer_seen_, 1u);
    EXPECT_EQ(rd32(rdram_, kCameraMoveTimer), 0u);
    EXPECT_EQ(fakes_.count(kPerFrame), 0u);
}

TEST_F(PresentationScreenTest, LeavingFadesBelow90InSixteenFramesAbove90TwoPerFrame) {
    wr8(rdram_, kPresentationLeaveCounter, 1);
    uint32_t frames = 0;
    int64_t done = 0;
    // Both counters step after the frame is drawn, so frames includes the one that reported the
    // end. The upper limit on e ends the loop if the fade never finishes.
    for (uint32_t e = 10; done == 0 && e < 60; ++e, ++frames) done = frame(e);
    EXPECT_EQ(frames, 16u);
    EXPECT_EQ(emitted().back(), (std::pair<uint32_t, uint32_t>{0x06000000u, kFadeList}));
    EXPECT_EQ(rd8(rdram_, kPresentationLeaveRequest), 1u);

    // The counter and the request byte keep their values after the first fade, so they are set
    // again before the second, which starts beyond frame 90.
    wr8(rdram_, kPresentationLeaveCounter, 1);
    wr8(rdram_, kPresentationLeaveRequest, 0);
    frames = 0;
    done = 0;
    std::vector<uint32_t> alphas;
    for (uint32_t e = 200; done == 0 && e < 260; ++e, ++frames) {
        done = frame(e);
        for (const auto& c : emitted()) {
            // The frame's ordinary setup also issues this command, with 0xFF, and is left out
            // here. A fade alpha cannot be mistaken for it: 15 * 17 would be 255, but the step
            // stops at 16.
            if (c.first == 0xFA000000u && c.second != 0xFFu) alphas.push_back(c.second);
        }
    }
    EXPECT_EQ(frames, 9u);
    // The counter goes 1, 3, 5 up to 15, giving 15 to 225. The ninth frame's 17 is clamped to 16,
    // which gives 240 and ends the film.
    EXPECT_EQ(alphas, (std::vector<uint32_t>{15, 45, 75, 105, 135, 165, 195, 225, 240}));
    // The radius grows by the factor and the elements follow it.
    EXPECT_EQ(rd32s(rdram_, kPresentationElementOffset), static_cast<int32_t>(bf(rd32(rdram_, kPresentationOrbitRadius))));
}

// No test code sets the leave counter here, so the leaving has to be started by the film itself
// when the page drawing reports its end.
TEST_F(PresentationScreenTest, PagesEndingStartTheLeaving) {
    plant_pages({0});  // a title and no lines: the only page ends at once
    int64_t done = 0;
    uint32_t e = 121;
    for (; done == 0 && e < 1000; ++e) done = frame(e);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(rd8(rdram_, kPresentationLeaveRequest), 1u);
    // e has already stepped past the last frame drawn. The bound lies well below the loop's own
    // limit of 1000.
    EXPECT_LT(e, 700u);
}

// Interrupts one frame in the middle of its scene draw, rebuilds it from the saved thread and
// compares the lists with an uninterrupted run. State that the routine held outside emulated RAM
// and its saved registers would be lost here and change the lists.
TEST_F(PresentationScreenTest, StateSavedInTheSceneDrawRestoresWithTheSameLists) {
    plant_pages({3, 2});
    wr32(rdram_, record() + 4, 0x80260000u);
    wr32(rdram_, layout() + 8, 256);
    // Both runs must begin from the same state. The first run changes the page words, radius and
    // leave bytes in RAM, so the second would otherwise start in the middle of a fade.
    const auto start = [this] {
        wr32(rdram_, kPresentationPageIndex, 0);
        wr32(rdram_, kPageDeadline, 500);
        wr32(rdram_, kPageLevel, 0);
        wr32(rdram_, kPresentationElementOffset, 0);
        wr32(rdram_, kPresentationOrbitRadius, fb(50.0f));
        wr8(rdram_, kPresentationLeaveCounter, 0);
        wr8(rdram_, kPresentationLeaveRequest, 0);
        wr32(rdram_, 0x8004ABF0u, 250);
    };
    // Frames 118 to 130, with START on frame 125.
    const auto run = [this](bool save) {
        std::vector<Cmds> lists;
        // This range takes in the end of the path at 120, the first page's fade-in from 121 and
        // the start of the leaving at 125. The frame that is interrupted, 126, thus has most of
        // the film's state in use.
        for (uint32_t e = 118; e <= 130; ++e) {
            if (e == 125) wr8(rdram_, kPresentationLeaveCounter, 1);
            if (save && e == 126) {
                std::optional<testkit::ThreadSnapshot> saved;
                // The exception drops the host's call stack, so that just the emulated RAM and the
                // captured registers are left to continue from.
                fakes_.add(callee::kDraw3dScene, [&saved](uint8_t*, DedaraContext* ctx) {
                    saved = testkit::capture_thread(ctx);
                    throw testkit::ThreadAbandoned{};
                });
                reset_list();
                wr32(rdram_, kRecord + 4, 1000 + e);
                testkit::ContextBuilder b(rdram_, kStack);
                b.arg(0, kListWord).arg(1, kRecord);
                EXPECT_THROW(presentation_3d_screen(rdram_, b), testkit::ThreadAbandoned);
                // Puts a plain fake back before resuming. The capturing one would throw again on a
                // further scene draw, and it refers to a local variable that ends with this block.
                fakes_.add(callee::kDraw3dScene);
                EXPECT_TRUE(saved.has_value());
                // A plain return, because gtest's ASSERT macros need a function that returns void
                // and this lambda returns the lists. The size check after both runs then reports
                // the shortfall.
                if (!saved) return lists;
                testkit::resume_thread(rdram_, *saved, presentation_3d_screen);
                // The capture was taken inside the callee, with the stack pointer lower. Its
                // return to kStack shows that the resumed frame ran to its end and released its
                // stack.
                EXPECT_EQ(static_cast<uint32_t>(saved->ctx.sp), kStack);
            } else {
                frame(e);
            }
            lists.push_back(emitted());
        }
        return lists;
    };
    start();
    const std::vector<Cmds> straight = run(false);
    start();
    const std::vector<Cmds> restored = run(true);
    // Must stop the test on a mismatch, as the loop below uses the index of one run for the other.
    ASSERT_EQ(straight.size(), restored.size());
    for (size_t k = 0; k < straight.size(); ++k) EXPECT_EQ(straight[k], restored[k]) << "frame " << 118 + k;
    // A frame without overlays has just its two colour commands. More than two shows that the
    // compared lists hold the film's own drawing.
    EXPECT_GT(straight.back().size(), 2u);
}

}  // namespace
