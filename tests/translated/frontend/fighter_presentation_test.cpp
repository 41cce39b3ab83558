// The fighter presentation's start and helpers: what a gallery-only start leaves alone, the
// music, sound and callback of each scene, the two kinds of sprite record, the phases and
// caption lists chosen, the caption count; the caption lines in their two layouts and the
// projection load.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "testkit/testkit.h"
#include "translated/arenas/scene_ram.h"
#include "translated/audio/driver.h"
#include "translated/frontend/fighter_presentation.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/frontend/results.h"
#include "translated/frontend/scene_sprites.h"
#include "translated/frontend/text.h"
#include "translated/mainloop/mainloop_ram.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::frontend;

// Addresses are kept as unsigned 32-bit constants, while the dedara loads and stores take a signed
// one. The cast keeps the bits, so 0x80310000 is passed on as a negative number.
uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
// Floats sit in RAM as their 32-bit patterns, so they are read as a word and reinterpreted, with
// no numeric conversion.
float rdf(const uint8_t* rd, uint32_t a) { return std::bit_cast<float>(rd32(rd, a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }
void wrf(uint8_t* rd, uint32_t a, float v) { wr32(rd, a, std::bit_cast<uint32_t>(v)); }
// Context registers are 64 bits wide and signed. Keeping the low 32 bits lets a sign-extended
// address compare equal to the unsigned constants here.
uint32_t u(int64_t r) { return static_cast<uint32_t>(r); }

constexpr uint32_t kStack = 0x800F0000u;
constexpr uint32_t kArenaSetup = 0x80005000u;  // a routine address of the set-up table
constexpr uint32_t kSoundHandle = 0x80123450u;
// The 0x100 spacing leaves room for 64 line pointers a list, and lets a test tell from an address
// which list was chosen.
constexpr uint32_t kLists = 0x80310000u;        // caption lists: scene s at + 0x100 s
constexpr uint32_t kSettingLists = 0x80318000u;  // caption-text lists: setting o at + 0x100 o
constexpr uint32_t kPictureLists = 0x8031C000u;

// Fixture that records the calls a start makes instead of running the routines. Its tables hold
// values worked out from the row and word index, so reading the wrong row or stride gives a
// visibly different number.
class FighterPresentationStartTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        // kArenaSetup has to be faked as well, because the start reaches it through the set-up
        // table filled below.
        for (uint32_t a : {kViBlack, kSoundsStopMask1, kFeMusicChange, kCompressedAssetLoad, kArenaSetup,
                           audio_ram::kMusicChange2, audio_ram::kMusic2Play, kSoundPlay, kFeMapScreenData}) {
            fakes_.add(a);
        }
        wr32(rdram_, kSoundBankPtr, kSoundHandle);
        wr32(rdram_, kFeFrameCounter, 777);
        // The tables have eleven rows, scenes 0 to 10; scene 11 is the first without one.
        for (uint32_t s = 0; s < 11; ++s) {
            wr32(rdram_, mainloop::kSceneSetupTable + 4 * s, kArenaSetup);
            wr8(rdram_, kSceneSpriteRecords + s, 10 + s);
            // A path row is 12 floats, hence the stride of 48 bytes. Word 5 of scene 3 holds 305.
            // The angle rows below take 16 bytes and the sprite points 12.
            for (uint32_t k = 0; k < 12; ++k) wrf(rdram_, kScenePathTable + 48 * s + 4 * k, 100.0f * s + k);
            for (uint32_t k = 0; k < 4; ++k) wrf(rdram_, kSceneAngleTable + 16 * s + 4 * k, -10.0f * s - k);
            for (uint32_t k = 0; k < 3; ++k) wrf(rdram_, kSceneSpritePoints + 12 * s + 4 * k, 0.5f * s + k);
            wr32(rdram_, kSceneCaptionTable + 4 * s, kLists + 0x100 * s);
            wr32(rdram_, kPictureCaptionTable + 4 * s, kPictureLists + 0x100 * s);
            // Scene s's list has s % 4 lines.
            for (uint32_t k = 0; k < s % 4; ++k) wr32(rdram_, kLists + 0x100 * s + 4 * k, 0x80320000u + k);
        }
        for (uint32_t o = 0; o < 6; ++o) {
            wr32(rdram_, kTextCaptionTable + 4 * o, kSettingLists + 0x100 * o);
            // Bit 0 is set for every setting, and the setting number sits above it: setting 2
            // gives 1 | 4 = 5.
            wr8(rdram_, kPresentationPhaseTable + o, 1u | (o << 1));
        }
        wr8(rdram_, kPresentationSetting, 2);
        // The fill colours start nonzero so that a start which failed to clear them would show.
        wr32(rdram_, kFeFillRed, 9);
        wr32(rdram_, kFeFillGreen, 9);
        wr32(rdram_, kFeFillBlue, 9);
    }
    // Runs one start on a fresh context and checks that the stack pointer comes back to where it
    // began. Recorded calls pile up across starts, so a test that loops must clear them itself.
    void start(uint32_t scene, uint32_t variant) {
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, scene).arg(1, variant);
        fe_transition_screen(rdram_, b);
        EXPECT_EQ(u(b->sp), kStack);
    }
    // Lists the addresses of all recorded calls in sequence. Comparing the whole list checks the
    // order and also that no other faked routine ran.
    std::vector<uint32_t> call_order() const {
        std::vector<uint32_t> order;
        for (const auto& c : fakes_.calls()) order.push_back(c.vram);
        return order;
    }
    testkit::Fakes fakes_;
};

TEST_F(FighterPresentationStartTest, SceneStartsInOrder) {
    wr32(rdram_, kCameraMoveTimer, 5);
    // The words beside the copied path, angles and sprite point stay as they are.
    wr32(rdram_, kPresentationStartFrame, 0x5A5A0001u);
    wr32(rdram_, kPresentationElementOffset, 0x5A5A0002u);
    wr8(rdram_, kPresentationEntry, 0x5B);
    // Unlike the three values before it, this one is meant to be overwritten.
    wr8(rdram_, kPresentationSpriteFrame, 0x5C);
    // Taken whole, 0x103 would be 259, beyond the last scene with table rows, so this also shows
    // that only the low byte counts.
    start(0x103, 0x207);  // low bytes: scene 3, variant 7
    // Neither kMusicChange2 nor kMusic2Play appears, as scene 3 plays the opening sound in place
    // of a tune.
    EXPECT_EQ(call_order(), (std::vector<uint32_t>{kViBlack, kSoundsStopMask1, kFeMusicChange, kCompressedAssetLoad,
                                                   kArenaSetup, kSoundPlay, kFeMapScreenData}));
    EXPECT_EQ(fakes_.calls_to(kViBlack)[0].a0, 1);
    EXPECT_EQ(fakes_.calls_to(kFeMusicChange)[0].a0, 40);
    EXPECT_EQ(fakes_.calls_to(kCompressedAssetLoad)[0].a0, 3);
    const auto sound = fakes_.calls_to(kSoundPlay)[0];
    EXPECT_EQ(u(sound.a0), kSoundHandle);
    EXPECT_EQ(sound.a1, 349);
    EXPECT_EQ(u(sound.a2), 0x8004A12Cu);
    EXPECT_EQ(rd8(rdram_, kPresentationSceneNumber), 3u);
    EXPECT_EQ(rd8(rdram_, kPresentationVariant), 7u);
    EXPECT_EQ(rd8(rdram_, kSceneNumber), 3u);
    for (uint32_t a : {kFeFillRed, kFeFillGreen, kFeFillBlue}) EXPECT_EQ(rd32(rdram_, a), 0u);
    // Exact float comparison is sound here: the values are small whole numbers, or halves for the
    // sprite point, which a float holds exactly.
    for (uint32_t k = 0; k < 12; ++k) EXPECT_EQ(rdf(rdram_, kPresentationPath + 4 * k), 300.0f + k);
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(rdf(rdram_, kPresentationAngles + 4 * k), -30.0f - k);
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(rdf(rdram_, kPresentationSpritePoint + 4 * k), 1.5f + k);
    EXPECT_EQ(rd32(rdram_, kPresentationStartFrame), 0x5A5A0001u);
    EXPECT_EQ(rd32(rdram_, kPresentationElementOffset), 0x5A5A0002u);
    EXPECT_EQ(rd8(rdram_, kPresentationEntry), 0x5Bu);
    EXPECT_EQ(rd8(rdram_, kPresentationSpriteFrame), 0u);  // the sprite load's first frame
    EXPECT_EQ(rd32(rdram_, kCameraMoveTimer), 0u);
    // The fixture's record for scene s is 10 + s, so scene 3 gives 13.
    EXPECT_EQ(rd8(rdram_, kPresentationSpriteRecord), 13u);
    // The clock takes the value the frame counter had at the start.
    EXPECT_EQ(rd32(rdram_, kPresentationClock), 777u);
    EXPECT_EQ(rd8(rdram_, kPresentationFlags), 5u);  // setting 2's phases
    EXPECT_EQ(rd32(rdram_, kSceneCaptionList), kLists + 0x300);
    EXPECT_EQ(rd32(rdram_, kPictureCaptionList), kPictureLists + 0x300);
    EXPECT_EQ(rd32(rdram_, kTextCaptionList), kSettingLists + 0x200);
    EXPECT_EQ(rd32(rdram_, kCaptionListCurrent), kLists + 0x300);  // bit 0 set: the scene's list
    EXPECT_EQ(rd8(rdram_, kCaptionLineCount), 3u);
}

TEST_F(FighterPresentationStartTest, GalleryOnlyFromSceneEleven) {
    // These four values are planted so that the checks in the loop can tell "left alone" from
    // "written with zero".
    wr8(rdram_, kSceneNumber, 4);
    wr32(rdram_, kPresentationClock, 55);
    wr32(rdram_, kCaptionListCurrent, 0x80330000u);
    wr8(rdram_, kCaptionLineCount, 6);
    // 11 is the first scene number past the tables, and 200 is one far above it that still fits in
    // a byte.
    for (uint32_t scene : {11u, 200u}) {
        fakes_.clear_calls();
        start(scene, 1);
        // The start ends after the third call, before the asset load and the set-up routine.
        EXPECT_EQ(call_order(), (std::vector<uint32_t>{kViBlack, kSoundsStopMask1, kFeMusicChange}));
        EXPECT_EQ(rd8(rdram_, kPresentationFlags), 8u);
        EXPECT_EQ(rd8(rdram_, kPresentationSceneNumber), scene);
        EXPECT_EQ(rd8(rdram_, kPresentationVariant), 1u);
        // The presentation's own scene number changes, but the shared one keeps its 4.
        EXPECT_EQ(rd8(rdram_, kSceneNumber), 4u);
        EXPECT_EQ(rd32(rdram_, kPresentationClock), 55u);
        EXPECT_EQ(rd32(rdram_, kCaptionListCurrent), 0x80330000u);
        EXPECT_EQ(rd8(rdram_, kCaptionLineCount), 6u);
    }
}

TEST_F(FighterPresentationStartTest, MusicSoundAndCallbackOfEachScene) {
    struct Row {
        uint32_t scene;
        int64_t tune;  // 0: the opening sound instead
        bool play, callback;
    };
    // The rows cover a tune changed but not played, a tune played with and without the callback,
    // and the first and last scenes, which use the sound.
    for (const Row& r : {Row{1, 47, false, true}, Row{5, 45, true, true}, Row{9, 44, true, false},
                         Row{0, 0, false, false}, Row{10, 0, false, false}}) {
        SCOPED_TRACE(r.scene);
        fakes_.clear_calls();
        // Planted again for each row, so a callback installed by an earlier row can't pass for one
        // set by this start.
        wr32(rdram_, scene_ram::kSceneDrawCallback, 0x80001234u);
        start(r.scene, 0);
        if (r.tune != 0) {
            // An assert rather than an expect, because the next line indexes the first recorded
            // call.
            ASSERT_EQ(fakes_.count(audio_ram::kMusicChange2), 1u);
            EXPECT_EQ(fakes_.calls_to(audio_ram::kMusicChange2)[0].a0, r.tune);
            EXPECT_EQ(fakes_.count(kSoundPlay), 0u);
        } else {
            EXPECT_EQ(fakes_.count(audio_ram::kMusicChange2), 0u);
            ASSERT_EQ(fakes_.count(kSoundPlay), 1u);
            EXPECT_EQ(fakes_.calls_to(kSoundPlay)[0].a1, 349);
        }
        EXPECT_EQ(fakes_.count(audio_ram::kMusic2Play), r.play ? 1u : 0u);
        EXPECT_EQ(rd32(rdram_, scene_ram::kSceneDrawCallback), r.callback ? 0x800160C8u : 0x80001234u);
    }
}

TEST_F(FighterPresentationStartTest, SpriteRecordOfTheSceneOrOfTheFighter) {
    wr8(rdram_, kPresentationSceneNumber, 3);
    wr8(rdram_, kPresentationVariant, 4);
    struct Row {
        uint32_t record;
        int64_t character, resource;
    };
    // Record 200 asks for character 0x83, which is scene 3 with bit 7 set, and for resource 3, the
    // scene number. Record 17 asks for character 3 and uses the record itself as the resource.
    // 0x1C8 has the low byte 200 and must act like the first row.
    for (const Row& r : {Row{200, 0x83, 3}, Row{17, 3, 17}, Row{0x1C8, 0x83, 3}}) {
        fakes_.clear_calls();
        // Frame and step start away from 0 and 1, the values the load must leave behind.
        wr8(rdram_, kPresentationSpriteFrame, 9);
        wr8(rdram_, kPresentationSpriteStep, 255);
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, r.record);
        presentation_sprite_load(rdram_, b);
        EXPECT_EQ(u(b->sp), kStack);
        const auto map = fakes_.calls_to(kFeMapScreenData).at(0);
        EXPECT_EQ(map.a0, r.character);
        EXPECT_EQ(map.a1, 4);
        EXPECT_EQ(u(map.a2), 0x800F3F60u);
        EXPECT_EQ(map.a3, r.resource);
        EXPECT_EQ(rd8(rdram_, kPresentationSpriteRecord), r.record & 0xFFu);
        EXPECT_EQ(rd8(rdram_, kPresentationSpriteFrame), 0u);
        EXPECT_EQ(rd8(rdram_, kPresentationSpriteStep), 1u);
    }
}

TEST_F(FighterPresentationStartTest, CaptionListOfTheFirstPendingPhase) {
    wr32(rdram_, kSceneCaptionList, kLists);
    wr32(rdram_, kPictureCaptionList, kLists + 0x100);
    wr32(rdram_, kTextCaptionList, kLists + 0x200);
    struct Row {
        uint32_t flags, list;
    };
    // The lowest set bit among bits 0 to 2 decides: 6 has bits 1 and 2 and gives the picture list,
    // while 3 has bits 0 and 1 and gives the scene's. With none of the three set, as for 8 and 0,
    // the scene's list is used.
    for (const Row& r : {Row{6, kLists + 0x100}, Row{5, kLists}, Row{4, kLists + 0x200}, Row{8, kLists},
                         Row{0, kLists}, Row{3, kLists}}) {
        wr8(rdram_, kPresentationFlags, r.flags);
        testkit::ContextBuilder b(rdram_, kStack);
        caption_list_select(rdram_, b);
        EXPECT_EQ(rd32(rdram_, kCaptionListCurrent), r.list) << r.flags;
        EXPECT_EQ(rd8(rdram_, kCaptionLineCount), (r.list - kLists) / 0x100) << r.flags;  // lists of 0, 1, 2 lines
    }
}

TEST_F(FighterPresentationStartTest, CaptionCountStopsAt255Lines) {
    constexpr uint32_t kLong = 0x80340000u;
    // The count is stored in a byte. Without a stop at 255, 300 lines would wrap to 44.
    for (uint32_t k = 0; k < 300; ++k) wr32(rdram_, kLong + 4 * k, 0x80320000u);
    wr32(rdram_, kSceneCaptionList, kLong);
    wr8(rdram_, kPresentationFlags, 1);
    testkit::ContextBuilder b(rdram_, kStack);
    caption_list_select(rdram_, b);
    EXPECT_EQ(rd8(rdram_, kCaptionLineCount), 255u);
    // Word 254 becomes the terminator, leaving words 0 to 253 as lines.
    wr32(rdram_, kLong + 4 * 254, 0);  // 254 lines
    caption_list_select(rdram_, b);
    EXPECT_EQ(rd8(rdram_, kCaptionLineCount), 254u);
    // The words after the first are still nonzero, so the count must end at the first zero word.
    wr32(rdram_, kLong, 0);  // empty
    caption_list_select(rdram_, b);
    EXPECT_EQ(rd8(rdram_, kCaptionLineCount), 0u);
}

// --- caption lines and the projection -------------------------------------------------------

constexpr uint32_t kListWord = 0x80300000u;
constexpr uint32_t kRecord = 0x80301000u;  // a frame record
constexpr uint32_t kPool = 0x80302000u;

// The arguments of one text-drawing call, as the recorder below picks them up.
struct Line {
    uint32_t text, matrix;
    float x, y, z, scale;
    uint32_t colour[4];
};

// Fixture that replaces the text drawing with a recorder, so positions, colours and matrices can
// be checked line by line.
class FighterCaptionsTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        // The first four arguments come in registers, with x as float bits in a3. The rest are on
        // the stack from sp + 16: y, z, four colour words, then the scale at sp + 40.
        fakes_.add(kFeDrawText, [this](uint8_t* rd, DedaraContext* ctx) {
            const uint32_t sp = u(ctx->sp);
            Line l{u(ctx->a2), u(ctx->a1), std::bit_cast<float>(u(ctx->a3)), rdf(rd, sp + 16), rdf(rd, sp + 20),
                   rdf(rd, sp + 40), {rd32(rd, sp + 24), rd32(rd, sp + 28), rd32(rd, sp + 32), rd32(rd, sp + 36)}};
            lines_.push_back(l);
            // The result is the number of matrices the line used; the caller moves its matrix
            // count on by it.
            ctx->v0 = 2;
        });
        wr32(rdram_, kListWord, kDisplayListArea);
        wr32(rdram_, kRecord + 0xF8, kPool);
        // Starting at 3 rather than 0 shows that the lines take matrices after those already in
        // use.
        wr32(rdram_, kFeMatrixCount, 3);
        wr32(rdram_, kCaptionListCurrent, kLists);
        for (uint32_t k = 0; k < 3; ++k) wr32(rdram_, kLists + 4 * k, 0x80320000u + 0x10 * k);
        wrf(rdram_, kCaptionScale, 1.0f);
        wrf(rdram_, kCaptionDepth, -700.0f);
    }
    // Only the recorded lines are cleared here. The matrix count carries over from one draw to the
    // next within a test.
    void draw(uint32_t count, uint32_t alpha, uint32_t layout) {
        lines_.clear();
        wr8(rdram_, kCaptionLineCount, count);
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, kListWord).arg(1, kRecord).arg(2, alpha).arg(3, layout);
        caption_lines_draw(rdram_, b);
        EXPECT_EQ(u(b->sp), kStack);
    }
    testkit::Fakes fakes_;
    std::vector<Line> lines_;
};

TEST_F(FighterCaptionsTest, NoLinesDrawNothing) {
    draw(0, 255, 0);
    draw(0, 255, 1);
    EXPECT_TRUE(lines_.empty());
    EXPECT_EQ(rd32(rdram_, kFeMatrixCount), 3u);
    // The write position hasn't moved, so no display list commands were added either.
    EXPECT_EQ(rd32(rdram_, kListWord), kDisplayListArea);
}

TEST_F(FighterCaptionsTest, CentredBlock) {
    draw(1, 255, 7);
    ASSERT_EQ(lines_.size(), 1u);
    // At scale 1 the top line sits at 47 times the line count, 47 for one line and 141 for three.
    // Each further line is 67 lower: 141, 74, 7.
    EXPECT_EQ(lines_[0].y, 47.0f);
    EXPECT_EQ(lines_[0].scale, 1.0f);
    draw(3, 255, 1);
    ASSERT_EQ(lines_.size(), 3u);
    EXPECT_EQ(lines_[0].y, 141.0f);
    EXPECT_EQ(lines_[1].y, 74.0f);
    EXPECT_EQ(lines_[2].y, 7.0f);
}

TEST_F(FighterCaptionsTest, BottomLines) {
    draw(2, 0x1FF, 0);
    ASSERT_EQ(lines_.size(), 2u);
    // At scale 1 line k of n sits at 67 * (n - k) - 540, so two lines give 134 - 540 and 67 - 540.
    EXPECT_EQ(lines_[0].y, -406.0f);
    EXPECT_EQ(lines_[1].y, -473.0f);
    for (uint32_t k = 0; k < 2; ++k) {
        const Line& l = lines_[k];
        EXPECT_EQ(l.text, 0x80320000u + 0x10 * k);
        EXPECT_EQ(l.x, 0.0f);
        EXPECT_EQ(l.z, -700.0f);
        EXPECT_EQ(l.colour[0], 255u);
        EXPECT_EQ(l.colour[1], 255u);
        EXPECT_EQ(l.colour[2], 255u);
        EXPECT_EQ(l.colour[3], 255u);  // the low byte of 0x1FF
        // A matrix takes 64 bytes. The first line gets index 3 and the second index 5, since the
        // recorder reports two used each time.
        EXPECT_EQ(l.matrix, kPool + 64 * (3 + 2 * k));  // each line's first free matrix
    }
    EXPECT_EQ(rd32(rdram_, kFeMatrixCount), 7u);
    wrf(rdram_, kCaptionScale, 0.75f);
    draw(2, 0x80, 0);
    ASSERT_EQ(lines_.size(), 2u);
    // The scale shrinks the line spacing but not the 540 offset: 100.5 - 540 = -439.5, then 50.25
    // - 540 = -489.75.
    EXPECT_EQ(lines_[0].y, 134.0f * 0.75f - 540.0f);
    EXPECT_EQ(lines_[1].y, 67.0f * 0.75f - 540.0f);
    EXPECT_EQ(lines_[0].scale, 0.75f);
    EXPECT_EQ(lines_[0].colour[3], 0x80u);
}

TEST_F(FighterCaptionsTest, CountReadAgainAfterEachLine) {
    // A drawer that shortens the list to one line after the first: the loop stops at once.
    fakes_.add(kFeDrawText, [this](uint8_t* rd, DedaraContext* ctx) {
        lines_.push_back(Line{u(ctx->a2), 0, 0, 0, 0, 0, {}});
        // The loop must compare its index with the count in RAM each time round. A count kept from
        // before the loop would draw all three lines.
        wr8(rd, kCaptionLineCount, 1);
        ctx->v0 = 1;
    });
    draw(3, 255, 0);
    EXPECT_EQ(lines_.size(), 1u);
}

TEST_F(FighterCaptionsTest, ProjectionLoad) {
    // Starting 16 bytes into the area shows that the commands go where the list word points, not
    // to the start of the area.
    wr32(rdram_, kListWord, kDisplayListArea + 16);
    testkit::ContextBuilder b(rdram_, kStack);
    b.arg(0, kListWord);
    presentation_projection_load(rdram_, b);
    // Ten words were written, 40 bytes, and the list word must end up just past them.
    EXPECT_EQ(rd32(rdram_, kListWord), kDisplayListArea + 16 + 40);
    const uint32_t expected[] = {0x01030040u, 0x0004AB30u, 0xBC000404u, 0x00000001u, 0xBC000C04u,
                                 0x00000001u, 0xBC001404u, 0x0000FFFFu, 0xBC001C04u, 0x0000FFFFu};
    for (uint32_t k = 0; k < 10; ++k) EXPECT_EQ(rd32(rdram_, kDisplayListArea + 16 + 4 * k), expected[k]) << k;
}

}  // namespace
