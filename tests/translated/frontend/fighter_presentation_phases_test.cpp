// The presentation's later phases: the picture read once and its palette converted in place,
// the fade levels at the phases' edges, the ends at 500 and 700 frames, the music fade of
// scenes 1 and 5, and the icon gallery with its titles and placement rows.
#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "testkit/testkit.h"
#include "translated/audio/driver.h"
#include "translated/frontend/fighter_presentation.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/frontend/images.h"
#include "translated/frontend/results.h"
#include "translated/frontend/settings.h"
#include "translated/frontend/text.h"
#include "translated/mainloop/mainloop_ram.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::frontend;

// Runs presentation_phases_draw against a block of emulated RAM, with the routines it calls
// replaced by fakes that record their arguments. The flags byte picks the phase: bit 2 draws the
// picture, 4 the text and 8 the gallery, while the elapsed frames e go in as a2. Each test writes
// flags and tables, calls draw(), then compares RAM, the display list and the recorded calls.
// draw() rewinds the list and the captions, but recorded calls and stack_words_ pile up over a
// whole test, so index 0 means the first call since the start or, for calls, since the last
// clear_calls.
uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
uint32_t rd16(const uint8_t* rd, uint32_t a) { return dedara::lhu(rd, static_cast<int32_t>(a)); }
uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr16(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sh(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }
// Registers are 64 bits wide and addresses sit in them sign-extended, so 0x80300000 reads as a
// negative number. Cutting to 32 bits lets them compare equal to the unsigned constants below.
uint32_t u(int64_t r) { return static_cast<uint32_t>(r); }

constexpr uint32_t kStack = 0x800F0000u;
// Address of the word that holds the list's write pointer. The routine gets this address, not the
// pointer, and moves the pointer on by 8 for each command.
constexpr uint32_t kListWord = 0x80300000u;
constexpr uint32_t kPool = 0x80302000u;
// One 8-byte row per scene, the start and end of its packed picture in ROM. The read length is the
// difference: 0x00B01234 - 0x00B00000 = 0x1234. A start of zero means that the scene has no
// picture.
constexpr uint32_t kPictureTable = 0x80291F28u;
// Zero until the picture is read, then the address left by the load. It is what keeps a later
// frame from reading it again.
constexpr uint32_t kPictureWord = 0x802D3700u;
constexpr uint32_t kMusicFade = 0x802D3738u;
constexpr uint32_t kPalette = 0x8007D7F0u;
// Placement rows of 22 bytes, one per scene, with a 16-bit code per icon; scene 3 starts at offset
// 66.
constexpr uint32_t kLayouts = 0x80292020u;
// Player 1's record: the icon count is in byte 1 and the icon numbers start at byte 2. Player 2's
// record follows 16 bytes later.
constexpr uint32_t kPlayer1 = 0x8004A328u;

struct Captions {
    int64_t alpha, layout;
};

class FighterPhasesTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        for (uint32_t a : {audio_ram::kMusic2SetVolume, kRomDmaRead, kFeWaitPendingDone, kFeElementMatrices}) {
            fakes_.add(a);
        }
        // The stack words the callee saw, sp+0x10 on.
        for (uint32_t a : {kTexrectImageDraw, kFeElementTransform}) {
            // The words are copied during the call because the caller may reuse that stack area as
            // soon as the callee returns. Both routines push into the same vector, so entries are
            // told apart only by call order.
            fakes_.add(a, [this](uint8_t* rd, DedaraContext* ctx) {
                std::vector<uint32_t> words;
                for (uint32_t k = 0; k < 11; ++k) words.push_back(rd32(rd, u(ctx->sp) + 0x10 + 4 * k));
                stack_words_.push_back(words);
            });
        }
        // Writes to the fixed palette address whatever a1 holds, so the load test checks a1 on its
        // own. The blue value wraps at a byte: colour 100 gets 300 & 0xFF = 44.
        fakes_.add(kInflate, [](uint8_t* rd, DedaraContext*) {
            // The inflated picture: colour k is (k, 255 - k, 3k).
            for (uint32_t k = 0; k < 256; ++k) {
                wr8(rd, kPalette + 3 * k, k);
                wr8(rd, kPalette + 3 * k + 1, 255 - k);
                wr8(rd, kPalette + 3 * k + 2, (3 * k) & 0xFF);
            }
        });
        fakes_.add(kCaptionLinesDraw, [this](uint8_t*, DedaraContext* ctx) { captions_.push_back({ctx->a2, ctx->a3}); });
        // The result is the number of matrices the title used up. The gallery test relies on it:
        // with 4 taken already, the second title starts at slot 7 and the count ends at 10.
        fakes_.add(kFeGlyphDraw3d, [](uint8_t*, DedaraContext* ctx) { ctx->v0 = 3; });
        wr32(rdram_, kListWord, kDisplayListArea);
        wr32(rdram_, kFeMatrixPool, kPool);
        // An easily recognised value: it turns up again as the restarted clock and as a stack
        // argument of the gallery's transform.
        wr32(rdram_, kFeFrameCounter, 5000);
        wr8(rdram_, kPresentationSceneNumber, 3);
        wr32(rdram_, kPictureTable + 8 * 3, 0x00B00000u);
        wr32(rdram_, kPictureTable + 8 * 3 + 4, 0x00B01234u);
        wr32(rdram_, kPictureWord, 0x800CA500u);  // loaded already unless a test says otherwise
        wr32(rdram_, kSceneCaptionList, 0x80310000u);
        wr32(rdram_, kPictureCaptionList, 0x80310100u);
        wr32(rdram_, kTextCaptionList, 0x80310200u);
    }
    // Draws one frame at elapsed time e, which may be negative, and returns v0: 0 while a phase is
    // left, 1 once none is. It also checks that the routine gives the stack pointer back
    // unchanged.
    int64_t draw(int32_t e) {
        captions_.clear();
        wr32(rdram_, kListWord, kDisplayListArea);
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, kListWord).arg(1, kFeFrameState).arg(2, static_cast<uint32_t>(e));
        presentation_phases_draw(rdram_, b);
        EXPECT_EQ(u(b->sp), kStack);
        return b->v0;
    }
    std::vector<testkit::DlCommand> commands() const {
        std::vector<testkit::DlCommand> out;
        // The list word has been moved past the last command, so it serves as the end of the list.
        for (uint32_t a = kDisplayListArea; a < rd32(rdram_, kListWord); a += 8) {
            out.push_back({a, rd32(rdram_, a), rd32(rdram_, a + 4)});
        }
        return out;
    }
    // The environment colour of the frame, or -1 without one.
    int64_t env_colour() const {
        for (const auto& c : commands()) {
            // The colour is unsigned and widens to a positive 64-bit value, so even 0xFFFFFFFF
            // can't be mistaken for the -1 of a frame without one.
            if (c.w0 == 0xFB000000u) return c.w1;
        }
        return -1;
    }
    testkit::Fakes fakes_;
    std::vector<Captions> captions_;
    std::vector<std::vector<uint32_t>> stack_words_;
};

TEST_F(FighterPhasesTest, PictureLoadedOnceWithItsPalette) {
    wr32(rdram_, kPictureWord, 0);
    wr8(rdram_, kPresentationFlags, 2);
    EXPECT_EQ(draw(100), 0);
    EXPECT_EQ(rd32(rdram_, kPictureWord), 0x800CA500u);
    const auto dma = fakes_.calls_to(kRomDmaRead).at(0);
    EXPECT_EQ(u(dma.a0), 0x00B00000u);
    EXPECT_EQ(u(dma.a1), 0x800CC500u);
    EXPECT_EQ(u(dma.a2), 0x1234u);
    const auto inflate = fakes_.calls_to(kInflate).at(0);
    EXPECT_EQ(u(inflate.a0), 0x800CC500u);
    EXPECT_EQ(u(inflate.a1), kPalette);
    EXPECT_EQ(u(inflate.a2), 0x800CA500u);
    std::vector<uint32_t> order;
    for (const auto& c : fakes_.calls()) order.push_back(c.vram);
    // The wait has to stand between the two: the inflate reads what the ROM read brings in, and
    // would otherwise work on bytes that have not arrived.
    EXPECT_EQ(std::vector<uint32_t>(order.begin(), order.begin() + 3),
              (std::vector<uint32_t>{kRomDmaRead, kFeWaitPendingDone, kInflate}));
    // Every colour converted from its own triplet (none overwritten before it was read).
    for (uint32_t k = 0; k < 256; ++k) {
        const uint32_t r = k, g = 255 - k, b = (3 * k) & 0xFF;
        // Five bits per channel with the lowest bit set. Colour 100 is (100, 155, 44), which
        // shifts down to 12, 19 and 5 and packs to 0x64CB. Output takes 2 bytes where input takes
        // 3, so going upwards the writes stay behind the reads: colour 10 writes bytes 20-21 and
        // reads 30-32.
        const uint32_t expected = (r >> 3) << 11 | (g >> 3) << 6 | (b >> 3) << 1 | 1;
        ASSERT_EQ(rd16(rdram_, kPalette + 2 * k), expected) << k;
    }
    // The picture word is set by now, so a second frame must leave both counts at one.
    draw(101);
    EXPECT_EQ(fakes_.count(kRomDmaRead), 1u);
    EXPECT_EQ(fakes_.count(kInflate), 1u);
}

TEST_F(FighterPhasesTest, PictureCommands) {
    wr8(rdram_, kPresentationFlags, 2);
    draw(200);
    const uint32_t expected[] = {0x01030040u, 0x0004AB30u, 0xBC000404u, 0x00000001u, 0xBC000C04u, 0x00000001u,
                                 0xBC001404u, 0x0000FFFFu, 0xBC001C04u, 0x0000FFFFu, 0xFD100000u, 0x8007D7F0u,
                                 0xE8000000u, 0x00000000u, 0xF5000100u, 0x07000000u, 0xE6000000u, 0x00000000u,
                                 0xF0000000u, 0x073FC000u, 0xE7000000u, 0x00000000u, 0x06000000u, 0x80291F90u,
                                 0xFB000000u, 0xFEFEFEFFu};
    const auto list = commands();
    ASSERT_EQ(list.size(), 13u);
    for (uint32_t k = 0; k < 13; ++k) {
        EXPECT_EQ(list[k].w0, expected[2 * k]) << k;
        EXPECT_EQ(list[k].w1, expected[2 * k + 1]) << k;
    }
    const auto image = fakes_.calls_to(kTexrectImageDraw).at(0);
    // The pixels begin 0x300 bytes into the inflated data, just after 256 triplets of 3 bytes.
    // They stay there although the converted palette fills only the first 0x200.
    EXPECT_EQ(u(image.a1), 0x8007DAF0u);
    EXPECT_EQ(image.a2, 2);
    EXPECT_EQ(image.a3, 256);
    const uint32_t words[] = {150, 32, 30, 0, 0, 255, 149, 0, 0, 2560, 0};
    for (uint32_t k = 0; k < 11; ++k) EXPECT_EQ(stack_words_.at(0).at(k), words[k]) << k;
    ASSERT_EQ(captions_.size(), 1u);
    EXPECT_EQ(captions_[0].alpha, 254);
    EXPECT_EQ(captions_[0].layout, 0);
    EXPECT_EQ(fakes_.count(kFeElementMatrices), 0u);
}

// a0 does not outlast a call: the picture's drawer takes the list word afresh from the frame
// even when the projection load (a game routine a mod may replace) leaves another value.
TEST_F(FighterPhasesTest, ThePictureDrawerTakesTheListWordAfterTheProjection) {
    // Runs the real projection routine first, so its commands still reach the list, and only then
    // spoils a0.
    fakes_.add(kPresentationProjectionLoad, [](uint8_t* rd, DedaraContext* ctx) {
        presentation_projection_load(rd, ctx);
        ctx->a0 = static_cast<int32_t>(0x80123450u);
    });
    wr8(rdram_, kPresentationFlags, 2);
    draw(200);
    ASSERT_EQ(fakes_.count(kTexrectImageDraw), 1u);
    EXPECT_EQ(u(fakes_.calls_to(kTexrectImageDraw)[0].a0), kListWord);
    EXPECT_EQ(u(fakes_.calls_to(kPresentationProjectionLoad)[0].a0), kListWord);
    EXPECT_EQ(commands().size(), 13u);
}

TEST_F(FighterPhasesTest, FadeLevels) {
    struct Row {
        uint32_t flags;
        int32_t e;
        int64_t level;  // -1: none emitted
        int64_t alpha;  // the captions' alpha
    };
    // Levels climb by 4 a frame, stop at 254 and fall the same way before the phase's end. For the
    // picture 63 gives 252 and 64 would give 256, so 254; near its end 437 gives 4 * (500 - 437) =
    // 252. The text phase falls towards 700 instead, and the gallery alone draws no captions.
    for (const Row& r : {Row{2, 437, 252, 252}, Row{2, 436, 254, 254}, Row{2, 0, 0, 0}, Row{2, 63, 252, 252},
                         Row{2, 64, 254, 254}, Row{4, 64, -1, 254}, Row{2, 500, 0, 0}, Row{4, 637, -1, 252}, Row{4, 636, -1, 254}, Row{4, 10, -1, 40},
                         Row{8, 100, -1, -1}}) {
        SCOPED_TRACE(r.e);
        wr8(rdram_, kPresentationFlags, r.flags);
        draw(r.e);
        // Repeats the level in the three colour bytes and sets the lowest byte to 255: 252 becomes
        // 0xFCFCFCFF.
        EXPECT_EQ(env_colour(), r.level < 0 ? -1 : static_cast<int64_t>(static_cast<uint32_t>(r.level) * 0x01010100u + 0xFF));
        if (r.alpha < 0) {
            EXPECT_TRUE(captions_.empty());
        } else {
            ASSERT_EQ(captions_.size(), 1u);
            EXPECT_EQ(captions_[0].alpha, r.alpha);
            EXPECT_EQ(captions_[0].layout, r.flags == 2 ? 0 : 1);
        }
    }
}

TEST_F(FighterPhasesTest, PhasesEndOnTime) {
    wr8(rdram_, kPresentationFlags, 0x0B);
    EXPECT_EQ(draw(500), 0);
    EXPECT_EQ(rd8(rdram_, kPresentationFlags), 0x0Bu);
    EXPECT_EQ(draw(501), 0);
    // The end of the picture clears the scene bit along with its own, so 0x0B becomes 0x08. Frame
    // 500 still belongs to the phase, 501 does not.
    EXPECT_EQ(rd8(rdram_, kPresentationFlags), 0x08u);
    EXPECT_EQ(rd32(rdram_, kPresentationClock), 5000u);
    EXPECT_EQ(rd32(rdram_, kCaptionListCurrent), 0x80310000u);  // only the gallery left: the scene's list
    wr8(rdram_, kPresentationFlags, 2);
    // Compared as unsigned, -1 would be far above 500 and end the phase at once.
    EXPECT_EQ(draw(-1), 0) << "the picture's time is a signed one too";
    EXPECT_EQ(rd8(rdram_, kPresentationFlags), 2u);
    EXPECT_EQ(draw(501), 1);
    // The scene bit alone is no phase of this routine: no time ends it here.
    wr8(rdram_, kPresentationFlags, 1);
    EXPECT_EQ(draw(701), 0);
    EXPECT_EQ(rd8(rdram_, kPresentationFlags), 1u);
    for (uint32_t flags : {4u, 8u, 12u}) {
        wr8(rdram_, kPresentationFlags, flags);
        EXPECT_EQ(draw(-1), 0) << "a time before the phase's start is a signed one";
        EXPECT_EQ(draw(700), 0);
        EXPECT_EQ(rd8(rdram_, kPresentationFlags), flags);
        // Text and gallery share one clock and one end, so flags 12 drop to 0 in a single call and
        // the result turns to 1.
        EXPECT_EQ(draw(701), 1);
        EXPECT_EQ(rd8(rdram_, kPresentationFlags), 0u);
    }
    EXPECT_EQ(draw(5), 1);  // nothing left
}

TEST_F(FighterPhasesTest, SceneWithoutPicture) {
    wr32(rdram_, kPictureTable + 8 * 3, 0);
    wr32(rdram_, kPictureWord, 0);
    wr8(rdram_, kPresentationFlags, 6);
    draw(10);
    // The picture bit is dropped and the same call goes on with the text phase, so no frame is
    // left blank in between.
    EXPECT_EQ(rd8(rdram_, kPresentationFlags), 4u);
    EXPECT_EQ(rd32(rdram_, kCaptionListCurrent), 0x80310200u);
    EXPECT_EQ(fakes_.count(kRomDmaRead), 0u);
    EXPECT_EQ(fakes_.count(kTexrectImageDraw), 0u);
    EXPECT_EQ(fakes_.count(kFeElementMatrices), 1u);
    // Scene numbers past the table are not looked up.
    wr8(rdram_, kPresentationSceneNumber, 11);
    wr8(rdram_, kPresentationFlags, 8);
    // A marker that no table holds: if it survives the call, no caption list was looked up.
    wr32(rdram_, kCaptionListCurrent, 0x80999999u);
    draw(10);
    EXPECT_EQ(rd32(rdram_, kCaptionListCurrent), 0x80999999u);
}

TEST_F(FighterPhasesTest, MusicFadeOfScenesOneAndFive) {
    for (uint32_t s : {1u, 5u}) {
        wr8(rdram_, kPresentationSceneNumber, s);
        // The fade's progress lives in RAM between frames. Without this reset scene 5 would start
        // where scene 1 stopped, at 31488.
        wr16(rdram_, kMusicFade, 0);
        fakes_.clear_calls();
        wr8(rdram_, kPresentationFlags, 8);
        for (int32_t frame = 0; frame < 60; ++frame) draw(100);
        const auto calls = fakes_.calls_to(audio_ram::kMusic2SetVolume);
        ASSERT_EQ(calls.size(), 41u);
        // Every call lowers the volume by 768, from 32767 down to 32767 - 40 * 768 = 2047. That
        // takes 41 of the 60 frames; the other 19 make no call.
        for (uint32_t k = 0; k < 41; ++k) EXPECT_EQ(calls[k].a0, 32767 - 768 * static_cast<int64_t>(k));
        EXPECT_EQ(calls.back().a0, 2047);
        EXPECT_EQ(rd16(rdram_, kMusicFade), 41u * 768);
    }
    wr8(rdram_, kPresentationSceneNumber, 3);
    wr16(rdram_, kMusicFade, 0);
    fakes_.clear_calls();
    draw(100);
    EXPECT_EQ(fakes_.count(audio_ram::kMusic2SetVolume), 0u);
}

TEST_F(FighterPhasesTest, GalleryOfPlayerOne) {
    wr8(rdram_, kPresentationFlags, 8);
    wr8(rdram_, kFeWinnerSide, 1);
    wr32(rdram_, kFeMatrixCount, 4);
    // Four icons, the first one tinted, placed by codes 500, 501, 1500, 1501.
    wr8(rdram_, kPlayer1, 1);
    wr8(rdram_, kPlayer1 + 1, 4);
    const uint32_t icons[] = {7, 2, 9, 0};
    // A code is split at the nearest thousand n, with 500 rounding down: x is code - 1000n and y
    // is 100n - 50. So 500 gives (500, -50), 501 gives (-499, 50) and 1501 gives (-499, 150). The
    // four values sit on both sides of the rounding edge.
    const int32_t codes[] = {500, 501, 1500, 1501};
    for (uint32_t i = 0; i < 4; ++i) {
        wr8(rdram_, kPlayer1 + 2 + i, icons[i]);
        wr32(rdram_, kCharacterRecord + kCharacterRecordSize * icons[i] + 12, 0x80400000u + icons[i]);
        wr16(rdram_, kLayouts + 22 * 3 + 2 * i, static_cast<uint32_t>(codes[i]));
    }
    // The text phase alone draws no gallery, whoever won.
    wr8(rdram_, kPresentationFlags, 4);
    draw(100);
    EXPECT_EQ(fakes_.count(kFeElementTransform), 0u);
    EXPECT_EQ(fakes_.count(kFeGlyphDraw3d), 0u);
    wr8(rdram_, kPresentationFlags, 8);
    draw(100);
    const auto transform = fakes_.calls_to(kFeElementTransform).at(0);
    EXPECT_EQ(transform.a1, 1000);
    EXPECT_EQ(transform.a2, -250);
    EXPECT_EQ(transform.a3, -600);
    EXPECT_EQ(stack_words_.at(0).at(0), 5000u);
    const auto titles = fakes_.calls_to(kFeGlyphDraw3d);
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(u(titles[0].a2), 0x802947B4u);
    EXPECT_EQ(u(titles[0].a1), kPool + 64 * 4);
    EXPECT_EQ(std::bit_cast<float>(u(titles[0].a3)), -320.0f);
    EXPECT_EQ(u(titles[1].a2), 0x802947CCu);
    EXPECT_EQ(u(titles[1].a1), kPool + 64 * 7);
    EXPECT_EQ(std::bit_cast<float>(u(titles[1].a3)), -360.0f);
    EXPECT_EQ(rd32(rdram_, kFeMatrixCount), 10u);
    const auto list = commands();
    // The perspective mode, the picture list and the colour-table mode, then 12 per icon.
    ASSERT_EQ(list.size(), 3u + 4 * 12);
    EXPECT_EQ(list[0].w0, 0xBA001301u);
    EXPECT_EQ(list[1].w1, 0x80291F90u);
    EXPECT_EQ(list[2].w0, 0xBA000E02u);
    const int32_t x[] = {500, -499, 500, -499}, y[] = {-50, 50, 50, 150};
    for (uint32_t i = 0; i < 4; ++i) {
        const auto* c = &list[3 + 12 * i];
        EXPECT_EQ(c[1].w0, i == 0 ? 0xFC11FE23u : 0xFCFFFFFFu);
        EXPECT_EQ(c[1].w1, i == 0 ? 0xFFFFF7FBu : 0xFFFCF279u);
        EXPECT_EQ(c[2].w1, 0x80400000u + icons[i]);
        // The image's load and its render tile.
        const std::vector<std::pair<uint32_t, uint32_t>> load = {
            {0xE7000000u, 0},           {0, 0},
            {0xFD100000u, 0x80400000u + icons[i]}, {0xF5100000u, 0x07080200u},
            {0xE6000000u, 0},           {0xF3000000u, 0x0778F0BBu},
            {0xE7000000u, 0},           {0xF5101600u, 0x00080200u},
            {0xF2000000u, 0x000AC0ACu}};
        for (uint32_t k = 0; k < load.size(); ++k) {
            if (k == 1) continue;  // the combiner, above
            EXPECT_EQ(c[k].w0, load[k].first) << i << " " << k;
            EXPECT_EQ(c[k].w1, load[k].second) << i << " " << k;
        }
        // Rectangle corners are in quarter pixels, from an origin moved by 320 and 240, and each
        // icon is 66 pixels wide and high. For x = 500 the corners are 3280 and 3544; the masks
        // below cut negative ones to the 12-bit field.
        const uint32_t x0 = static_cast<uint32_t>(4 * (x[i] + 320)), x1 = static_cast<uint32_t>(4 * (x[i] + 386));
        const uint32_t y0 = static_cast<uint32_t>(4 * (y[i] + 240)), y1 = static_cast<uint32_t>(4 * (y[i] + 306));
        EXPECT_EQ(c[9].w0, 0xE4000000u | (x1 & 0xFFF) << 12 | (y1 & 0xFFC)) << i;
        EXPECT_EQ(c[9].w1, (x0 & 0xFFC) << 12 | (y0 & 0xFFC)) << i;
        EXPECT_EQ(c[10].w1, 0x00000560u);
        EXPECT_EQ(c[11].w1, 0x02AAFD56u);
    }
    // Player 2's first title; nobody selected: no titles, no icons.
    wr8(rdram_, kFeWinnerSide, 2);
    wr8(rdram_, kPlayer1 + 16 + 1, 0);  // player 2 has no icons
    fakes_.clear_calls();
    draw(100);
    EXPECT_EQ(u(fakes_.calls_to(kFeGlyphDraw3d).at(0).a2), 0x802947C0u);
    EXPECT_EQ(commands().size(), 3u);
    wr8(rdram_, kFeWinnerSide, 0);
    fakes_.clear_calls();
    // The draw for player 2 moved the count on, so it is put back to 4 to show that a frame
    // without a winner takes no matrix.
    wr32(rdram_, kFeMatrixCount, 4);
    draw(100);
    EXPECT_EQ(fakes_.count(kFeGlyphDraw3d), 0u);
    EXPECT_EQ(fakes_.count(kFeElementTransform), 0u);
    EXPECT_TRUE(commands().empty());
    EXPECT_EQ(rd32(rdram_, kFeMatrixCount), 4u);
}

}  // namespace
