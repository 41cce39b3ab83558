// The presentation's scene screen: the hand-over to the later phases, the path progress from
// the script's time, the end of the scene phase, the passes of scenes 0, 1 and others, the
// sprite, the caption box, scene 5's band and scene 8's picture; and a whole presentation
// of scene 0 through the mode's draw handler to the mode that follows it.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <map>
#include <cmath>
#include <vector>

#include "testkit/front_end_data.h"
#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "translated/arenas/scene_ram.h"
#include "translated/audio/driver.h"
#include "translated/frontend/fighter_presentation.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/frontend/images.h"
#include "translated/frontend/results.h"
#include "translated/frontend/scene_sprites.h"
#include "translated/frontend/screens.h"
#include "translated/frontend/settings.h"
#include "translated/frontend/text.h"
#include "translated/mainloop/callees.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::frontend;
namespace callee = bmk::translated::mainloop::callee;

// Drives presentation_scene_screen, which draws the scene phase while flag bit 1 is set and hands
// the frame to the later phases otherwise. In the first fixture the scene's script is a fake whose
// result sets how far the camera has gone along its path; frame() draws one frame, and the tests
// then read the camera words, the display list and the callees' arguments. Elapsed time is the
// frame counter minus the presentation clock, 1000 - 900 = 100 by default. Two further fixtures
// fake less: one plays a whole presentation through the mode's draw handler, the other uses the
// real path and emblem routines.
uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
uint32_t rd16(const uint8_t* rd, uint32_t a) { return dedara::lhu(rd, static_cast<int32_t>(a)); }
uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
float rdf(const uint8_t* rd, uint32_t a) { return std::bit_cast<float>(rd32(rd, a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr16(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sh(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }
void wrf(uint8_t* rd, uint32_t a, float v) { wr32(rd, a, std::bit_cast<uint32_t>(v)); }
uint32_t u(int64_t r) { return static_cast<uint32_t>(r); }
// Some float arguments travel in integer registers or on the stack as raw bits; this turns such a
// word back into its value.
float fu(int64_t r) { return std::bit_cast<float>(u(r)); }

constexpr uint32_t kStack = 0x800F0000u;
constexpr uint32_t kListWord = 0x80300000u;
constexpr uint32_t kPool = 0x80302000u;
constexpr uint32_t kHandler = 0x80007000u;    // the scenes' script in these tests
constexpr uint32_t kCallback = 0x80007100u;   // the arena's per-frame callback
// Reached through a pointer at offset 0x88 of the picture's record, so a test that draws scene 8
// must store it there first.
constexpr uint32_t kPictureRoutine = 0x80007200u;
constexpr uint32_t kPathCurve = 0x801C30E0u;
constexpr uint32_t kMenuTextureCopy = 0x801B790Cu, kMenuCiTextureLoad = 0x801B7A18u;
// One float per scene, its length in frames.
constexpr uint32_t kDurations = 0x80291E90u;
// Two records with the same fields at the offsets used here: a scale at 0x7E and a vertical
// position at 0x80, both 16 bits wide.
constexpr uint32_t kBand = 0x801F30E4u, kPicture = 0x801F3288u;

class FighterSceneScreenTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        for (uint32_t a : {kPathCurve, callee::kCameraMatricesBuild, kMtxRotate, kMtxTranslate, callee::kMatrixPoolReset,
                           callee::kFxTimerStep, callee::kFxTableUpdate, callee::kDraw3dSceneLate, kCallback,
                           kFeSpriteFramesLoad, kMenuTextureCopy, kFeDrawText}) {
            fakes_.add(a);
        }
        for (uint32_t a : {callee::kDraw3dScene, kFeSpriteDraw, kPictureRoutine}) {
            fakes_.add(a, [this, a](uint8_t* rd, DedaraContext* ctx) { capture(rd, ctx, a); });
        }
        // The result is read from the fixture when the call happens, so a test can change the
        // script's time between frames without adding the fake again.
        fakes_.add(kHandler, [this](uint8_t*, DedaraContext* ctx) { ctx->v0 = handler_result_; });
        fakes_.add(kPresentationPhasesDraw, [this](uint8_t*, DedaraContext* ctx) { ctx->v0 = phases_result_; });
        // Follows the console's calling convention, argument in f12 and result in f0, and gives a
        // real cosine because the yaw is computed from it.
        fakes_.add(callee::kCosF, [](uint8_t*, DedaraContext* ctx) { ctx->fpr[0].f = std::cos(ctx->fpr[12].f); });
        // Both callees store words through the addresses they are given: one that is not a
        // multiple of 4 is an address error on the console.
        fakes_.add(callee::kDepthScale, [](uint8_t* rd, DedaraContext* ctx) {
            EXPECT_EQ(u(ctx->a3) % 4, 0u);
            EXPECT_EQ(rd32(rd, u(ctx->sp) + 16) % 4, 0u);
            wr32(rd, u(ctx->a3), 0x00A00000u);
            wr32(rd, rd32(rd, u(ctx->sp) + 16), 0xFFF00000u);
        });
        fakes_.add(callee::kPointProject, [](uint8_t* rd, DedaraContext* ctx) {
            EXPECT_EQ(u(ctx->a3) % 4, 0u);
            wr32(rd, u(ctx->a3), 21);
        });
        fakes_.add(kFeGlyphDraw3d, [this](uint8_t* rd, DedaraContext* ctx) {
            capture(rd, ctx, kFeGlyphDraw3d);
            // Matrices used per title. Scene 1's titles therefore start 4 slots apart, at 7 and
            // 11.
            ctx->v0 = 4;
        });
        fakes_.add(kMenuCiTextureLoad, [](uint8_t*, DedaraContext* ctx) { ctx->v0 = 2; });
        fakes_.add(kTexrectTileDraw, [this](uint8_t* rd, DedaraContext* ctx) {
            // The scale is noted during the call because the screen changes it in the record only
            // for the draw and puts the old value back afterwards.
            tile_scales_.push_back(rd16(rd, kPicture + 0x7E));
            capture(rd, ctx, kTexrectTileDraw);
        });
        wr32(rdram_, kFeFrameState + kStateMatrixArea, kPool);
        wr32(rdram_, kFeFrameCounter, 1000);
        wr32(rdram_, kPresentationClock, 900);
        wr8(rdram_, kPresentationFlags, 1);
        // Gives all eleven scenes the same script and a length of 600 frames, so a frame at time
        // 100 never ends the phase unless a test shortens it.
        for (uint32_t s = 0; s < 11; ++s) {
            wr32(rdram_, kSceneEventHandlers + 4 * s, kHandler);
            wrf(rdram_, kDurations + 4 * s, 600.0f);
            wr8(rdram_, kSceneSpriteRecords + s, 30 + s);
        }
        wr32(rdram_, scene_ram::kScenePerFrameCallback, kCallback);
        // Twelve floats from 10 to 120, in rows of four. A straight-line scene reads the first
        // three of row 0 as its start and the first three of row 1 as its end: x goes from 10 to
        // 50.
        for (uint32_t k = 0; k < 12; ++k) wrf(rdram_, kPresentationPath + 4 * k, 10.0f * (k + 1));
        // The angles come in pairs of start and end: yaw from 0 to 90, then pitch from 10 to 30.
        wrf(rdram_, kPresentationAngles, 0.0f);
        wrf(rdram_, kPresentationAngles + 4, 90.0f);
        wrf(rdram_, kPresentationAngles + 8, 10.0f);
        wrf(rdram_, kPresentationAngles + 12, 30.0f);
        wr8(rdram_, kPresentationSpriteFlags, 1);
        wr8(rdram_, kPresentationGrey, 0x40);
    }
    // Draws one frame of the given scene and returns v0. It clears the captured stacks but not the
    // recorded calls, so stack() counts calls from this frame while calls_to() counts from the
    // last clear_calls. The parity has to be set beforehand, since it decides which list buffer is
    // used.
    int64_t frame(uint32_t scene) {
        wr8(rdram_, kPresentationSceneNumber, scene);
        wr32(rdram_, kListWord, list_start());
        tile_scales_.clear();
        stacks_.clear();
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, kListWord).arg(1, kFeFrameState);
        presentation_scene_screen(rdram_, b);
        EXPECT_EQ(u(b->sp), kStack);
        return b->v0;
    }
    std::vector<std::pair<uint32_t, uint32_t>> commands() const {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (uint32_t a = list_start(); a < rd32(rdram_, kListWord); a += 8) out.push_back({rd32(rdram_, a), rd32(rdram_, a + 4)});
        return out;
    }
    // The frame's list buffer by its parity.
    uint32_t list_start() const { return rd32(rdram_, kFeFrameState + kStateParity) != 0 ? kFeDisplayList1 : kDisplayListArea; }
    // Finds the caption box's fill by its first word, which holds the fixed lower right corner,
    // and returns the top edge in whole pixels by dropping two fraction bits. The result is 0 when
    // the frame has no such fill.
    uint32_t fill_top() const {
        for (const auto& c : commands()) {
            if (c.first == 0xF6A0077Cu) return c.second >> 2;
        }
        return 0;
    }
    // The stack words sp+0x10 to sp+0x3C of a call, as the callee saw them.
    void capture(const uint8_t* rd, const DedaraContext* ctx, uint32_t vram) {
        std::array<uint32_t, 12> words{};
        // Copied while the callee runs, because these words belong to the caller's frame and may
        // be overwritten by its next call.
        for (uint32_t k = 0; k < 12; ++k) words[k] = rd32(rd, u(ctx->sp) + 0x10 + 4 * k);
        stacks_[vram].push_back(words);
    }
    // Stack word at sp + off of call n to vram.
    uint32_t stack(uint32_t vram, size_t n, uint32_t off) { return stacks_[vram].at(n).at((off - 0x10) / 4); }
    testkit::Fakes fakes_;
    std::map<uint32_t, std::vector<std::array<uint32_t, 12>>> stacks_;
    int64_t handler_result_ = 0;
    int64_t phases_result_ = 0;
    std::vector<uint32_t> tile_scales_;
};

TEST_F(FighterSceneScreenTest, LaterPhasesTakeTheFrame) {
    wr8(rdram_, kPresentationFlags, 0x0E);
    for (int64_t result : {0, 1}) {
        phases_result_ = result;
        // The phases' routine answers 0 to go on and 1 when done, which the screen passes on as 2
        // and 1. A caller can so tell a later phase still running from the scene phase, whose kept
        // frames return 0 in the duration test.
        EXPECT_EQ(frame(3), 2 - result);
        EXPECT_EQ(fakes_.calls_to(kPresentationPhasesDraw).back().a2, 100);
        EXPECT_TRUE(commands().empty());
        EXPECT_EQ(fakes_.count(kHandler), 0u);
    }
}

TEST_F(FighterSceneScreenTest, PathProgressFromTheScriptsTime) {
    struct Row {
        int64_t result;
        float t;
    };
    // Scene 4 runs a straight line from the first row of the path to the second.
    for (const Row& r : {Row{0, 0.0f}, Row{120, 0.5f}, Row{240, 1.0f}, Row{900, 1.0f}, Row{-1, 1.0f}}) {
        handler_result_ = r.result;
        frame(4);
        const auto call = fakes_.calls_to(kHandler).back();
        EXPECT_EQ(u(call.a0), kFeFrameState);
        EXPECT_EQ(call.a1, 100);
        for (uint32_t i = 0; i < 3; ++i) {
            const float from = 10.0f * (i + 1), to = 10.0f * (i + 5);
            // Exact equality works only because the expected value is computed in the same order
            // as the screen does it. For x at 120 this is 10 + (50 - 10) * 0.5 = 30.
            EXPECT_EQ(rdf(rdram_, kCameraPosition + 4 * i), from + (to - from) * r.t) << r.result;
        }
        // Yaw is blended with a half cosine instead of the plain progress. With K at 0 the cosine
        // is 1 and the weight 0, so yaw stays at its start angle in each row.
        const float w = (1.0f - std::cos(static_cast<float>(0.0 * r.t))) / 2.0f;  // K is 0 here
        EXPECT_EQ(rdf(rdram_, kCameraYaw), 0.0f + 90.0f * w);
        EXPECT_EQ(rdf(rdram_, kCameraRoll), 0.0f);
    }
    // Scenes 1, 8 and 10 run straight lines as well.
    wr32(rdram_, kPicture + 0x88, kPictureRoutine);  // scene 8 draws its picture with it
    for (uint32_t scene : {1u, 8u, 10u}) {
        // Scene 1 takes matrix slots and moves the count on, so it is set again before every
        // frame.
        wr32(rdram_, kFeMatrixCount, 5);
        frame(scene);
    }
    EXPECT_EQ(fakes_.count(kPathCurve), 0u);
    // Other scenes take the cubic path with the progress in f12.
    handler_result_ = 60;
    // A time of 60 is a quarter of the 240 frames, and 0.25 has an exact float value.
    frame(3);
    const auto curve = fakes_.calls_to(kPathCurve).at(0);
    EXPECT_EQ(curve.regs.fpr[12].f, 0.25f);
    EXPECT_EQ(u(curve.a1), kPresentationPath);
}

TEST_F(FighterSceneScreenTest, SceneEndsAfterItsDuration) {
    wrf(rdram_, kDurations + 4 * 3, 100.0f);
    wr8(rdram_, kPresentationEndRequest, 0);
    // The limit itself still belongs to the scene: with a length of 100 the frame at e = 100 is
    // drawn and kept, the one at 101 ends it.
    EXPECT_EQ(frame(3), 0);  // e = 100: kept
    EXPECT_EQ(rd8(rdram_, kPresentationFlags), 1u);
    wr32(rdram_, kFeFrameCounter, 1001);
    wr8(rdram_, kPresentationFlags, 0x05);
    wr32(rdram_, kTextCaptionList, 0x80310200u);
    wr8(rdram_, kPresentationEndRequest, 1);
    EXPECT_EQ(frame(3), 1);  // e = 101: ended; the result is the end request
    // Only the scene bit goes, 5 becoming 4. The clock restarts at the current frame and, as text
    // is the next phase, its caption list becomes the current one.
    EXPECT_EQ(rd8(rdram_, kPresentationFlags), 4u);
    EXPECT_EQ(rd32(rdram_, kPresentationClock), 1001u);
    EXPECT_EQ(rd32(rdram_, kCaptionListCurrent), 0x80310200u);
}

TEST_F(FighterSceneScreenTest, PassesOfEachScene) {
    // Yaw and pitch start apart (7 and 10), and the stack is scribbled: each of the camera's
    // six words has to reach its own argument.
    wrf(rdram_, kPresentationAngles, 7.0f);
    // Fills the stack below the caller with junk, so that an argument the screen forgets to store
    // shows up as a wrong value and not as a lucky zero.
    testkit::scribble(rdram_, kStack - 0x800, 0x800);
    frame(0);  // the first pass only
    EXPECT_EQ(fakes_.count(callee::kDraw3dScene), 1u);
    EXPECT_EQ(fakes_.count(callee::kDraw3dSceneLate), 0u);
    EXPECT_EQ(fakes_.count(kCallback), 0u);
    EXPECT_EQ(fakes_.count(callee::kFxTimerStep), 3u);
    EXPECT_EQ(fakes_.count(callee::kFxTableUpdate), 3u);
    const auto pass = fakes_.calls_to(callee::kDraw3dScene).at(0);
    EXPECT_EQ(rdf(rdram_, kCameraYaw), 7.0f);
    EXPECT_EQ(rdf(rdram_, kCameraPitch), 10.0f);
    EXPECT_EQ(u(pass.a1), rd32(rdram_, kCameraPosition));
    EXPECT_EQ(u(pass.a2), rd32(rdram_, kCameraPosition + 4));
    EXPECT_EQ(u(pass.a3), rd32(rdram_, kCameraPosition + 8));
    // The callee takes pitch before yaw, while the angle table holds yaw first. With equal start
    // angles a swap of the two would go unnoticed.
    EXPECT_EQ(stack(callee::kDraw3dScene, 0, 0x10), std::bit_cast<uint32_t>(10.0f));
    EXPECT_EQ(stack(callee::kDraw3dScene, 0, 0x14), std::bit_cast<uint32_t>(7.0f));
    // Roll must be stored as a real zero; the scribbled stack would give it away otherwise.
    EXPECT_EQ(stack(callee::kDraw3dScene, 0, 0x18), 0u);
    auto list = commands();
    EXPECT_EQ(list[0], (std::pair<uint32_t, uint32_t>{0xE7000000u, 0}));
    // The grey byte 0x40 is repeated in the three colour channels, with the last byte at full.
    EXPECT_EQ(list[1], (std::pair<uint32_t, uint32_t>{0xFB000000u, 0x404040FFu}));
    EXPECT_EQ(list[2], (std::pair<uint32_t, uint32_t>{0xFA000000u, 0x000000FFu}));
    fakes_.clear_calls();
    frame(7);  // both passes and the callback
    EXPECT_EQ(fakes_.count(callee::kDraw3dScene), 1u);
    EXPECT_EQ(fakes_.count(callee::kDraw3dSceneLate), 1u);
    EXPECT_EQ(fakes_.count(kCallback), 1u);
    fakes_.clear_calls();
    // Makes the slots easy to follow: rotation takes 5, translation 6, the titles start at 7 and
    // 11, and the count ends at 15.
    wr32(rdram_, kFeMatrixCount, 5);
    frame(1);  // its own model and titles
    EXPECT_EQ(fakes_.count(callee::kDraw3dScene) + fakes_.count(callee::kDraw3dSceneLate), 0u);
    EXPECT_EQ(fakes_.count(callee::kMatrixPoolReset), 0u);
    EXPECT_EQ(u(fakes_.calls_to(kMtxRotate).at(0).a0), kPool + 64 * 5);
    EXPECT_EQ(u(fakes_.calls_to(kMtxTranslate).at(0).a0), kPool + 64 * 6);
    // The model is moved by the negated camera position, which gives the same view as moving the
    // camera. The second title's height is negated in the same way and then lowered by 200.
    EXPECT_EQ(fu(fakes_.calls_to(kMtxTranslate).at(0).a1), -rdf(rdram_, kCameraPosition));
    const auto titles = fakes_.calls_to(kFeGlyphDraw3d);
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(u(titles[0].a2), 0x8029479Cu);
    EXPECT_EQ(u(titles[0].a1), kPool + 64 * 7);
    EXPECT_EQ(u(titles[1].a2), 0x802947A8u);
    EXPECT_EQ(u(titles[1].a1), kPool + 64 * 11);
    EXPECT_EQ(fu(stack(kFeGlyphDraw3d, 1, 0x10)), -rdf(rdram_, kCameraPosition + 4) - 200.0f);
    EXPECT_EQ(stack(kFeGlyphDraw3d, 1, 0x18), 2u);
    EXPECT_EQ(fu(stack(kFeGlyphDraw3d, 1, 0x1C)), 5.0f);
    EXPECT_EQ(rd32(rdram_, kFeMatrixCount), 15u);
    list = commands();
    ASSERT_GE(list.size(), 8u);
    EXPECT_EQ(list[0].second, 0x0004AB30u);  // the projection first
    // The rotation is loaded and the translation multiplied onto it, so the two commands differ in
    // their flags and must keep this order ahead of the model.
    EXPECT_EQ(list[5], (std::pair<uint32_t, uint32_t>{0x01020040u, kPool + 64 * 5}));
    EXPECT_EQ(list[6], (std::pair<uint32_t, uint32_t>{0x01000040u, kPool + 64 * 6}));
    EXPECT_EQ(list[7], (std::pair<uint32_t, uint32_t>{0x06000000u, 0x802AAA30u}));
}

TEST_F(FighterSceneScreenTest, SpriteAndCaptionBox) {
    // A large record byte stands for no record of its own, and the scene number is used in its
    // place. With the default of 33 in this byte the two cases would give different numbers, 33
    // and 3.
    wr8(rdram_, kSceneSpriteRecords + 3, 200);
    wr8(rdram_, kPresentationSpriteFrame, 6);
    wr32(rdram_, kFeFrameState + kStateParity, 1);
    frame(3);
    const auto load = fakes_.calls_to(kFeSpriteFramesLoad).at(0);
    EXPECT_EQ(load.a0, 1);
    EXPECT_EQ(load.a1, 3);  // 200: the scene's own record
    EXPECT_EQ(load.a2, 6);
    const auto draw = fakes_.calls_to(kFeSpriteDraw).at(0);
    EXPECT_EQ(draw.a1, 1);
    EXPECT_EQ(draw.a2, 0x00A00000 >> 3);
    // The shift has to be an arithmetic one: 0xFFF00000 is -1048576 and becomes -131072, whereas a
    // logical shift would make it large and positive.
    EXPECT_EQ(draw.a3, static_cast<int32_t>(0xFFF00000u) >> 3);
    EXPECT_EQ(stack(kFeSpriteDraw, 0, 0x10), 42u);
    EXPECT_EQ(stack(kFeSpriteDraw, 0, 0x14), 1u);
    // The rectangle's bottom edge is at 479, so a top of 490 lies below it and covers nothing.
    EXPECT_EQ(fill_top(), 490u);  // no caption lines: nothing filled
    // No sprite: nothing loaded or drawn, the syncs around it stay.
    fakes_.clear_calls();
    wr8(rdram_, kPresentationSpriteFlags, 255);
    wr8(rdram_, kPresentationSceneNumber, 3);
    wr32(rdram_, kSceneCaptionList, 0x80310000u);
    wr32(rdram_, 0x80310000u, 0x80320000u);
    wr32(rdram_, 0x80310004u, 0x80320000u);
    wr8(rdram_, kCaptionLineCount, 2);
    wr32(rdram_, kCaptionListCurrent, 0x80310000u);
    frame(3);
    EXPECT_EQ(fakes_.count(kFeSpriteFramesLoad) + fakes_.count(kFeSpriteDraw), 0u);
    // Each caption line raises the box by 30 pixels: 490 - 2 * 30 = 430.
    EXPECT_EQ(fill_top(), 430u);
    EXPECT_EQ(fakes_.count(kFeDrawText), 2u);
    // The scroll word runs 0-256 and wraps.
    wr32(rdram_, scene_ram::kTileScrollWords, 255);
    frame(3);
    // 256 is still a valid value and the wrap comes one frame later, so the cycle has 257 steps.
    EXPECT_EQ(rd32(rdram_, scene_ram::kTileScrollWords), 256u);
    frame(3);
    EXPECT_EQ(rd32(rdram_, scene_ram::kTileScrollWords), 0u);
    // Scene byte 2 sets angle 1 to 5.0 after the frame.
    wr8(rdram_, kSceneNumber, 2);
    frame(3);
    // The frame would otherwise leave pitch at 10, its start angle.
    EXPECT_EQ(rdf(rdram_, kCameraPitch), 5.0f);
}

TEST_F(FighterSceneScreenTest, BandOfSceneFive) {
    wr16(rdram_, kBand + 0x7E, 256);
    wr16(rdram_, kBand + 0x80, 100);
    wr32(rdram_, kBand + 4, 0x80500000u);
    struct Row {
        uint32_t counter;  // e = counter - 900
        std::vector<int32_t> positions;
    };
    // Copies of the tile stand 213 apart, starting at e modulo 213, and are drawn while their
    // position is below 620. At e = 193 the third copy is at 619 and still drawn; at 194 it would
    // be at 620 and is left out. At 223 the first position has wrapped to 10.
    for (const Row& r : {Row{900 + 193, {193, 406, 619}}, Row{900 + 194, {194, 407}}, Row{900 + 213 + 10, {10, 223, 436}}}) {
        fakes_.clear_calls();
        wr32(rdram_, kFeFrameCounter, r.counter);
        frame(5);
        // Scene 5 is a flat band: it needs neither the script nor a camera.
        EXPECT_EQ(fakes_.count(kHandler) + fakes_.count(callee::kCameraMatricesBuild), 0u);
        const auto tiles = fakes_.calls_to(kTexrectTileDraw);
        ASSERT_EQ(tiles.size(), r.positions.size());
        for (size_t k = 0; k < tiles.size(); ++k) {
            const int32_t p = r.positions[k];
            const auto at = [&](uint32_t off) { return stack(kTexrectTileDraw, k, off); };
            EXPECT_EQ(u(tiles[k].a1), 0x80500000u);
            EXPECT_EQ(tiles[k].a2, 2);
            EXPECT_EQ(fu(at(0x2C)), static_cast<float>(p));
            EXPECT_EQ(fu(at(0x30)), static_cast<float>(100 - (p >> 2)));
            // The tile grows as it moves right. At 193 the scale is 193 / 6 + 272 = 304, with 256
            // in the record meaning a factor of one. The height there is 100 - 48 = 52 and the
            // next argument 255 * 193 / 640 = 76, all in whole numbers.
            EXPECT_EQ(at(0x34), ((static_cast<uint32_t>(p / 6) + 272) * 256) >> 8);
            EXPECT_EQ(at(0x38), static_cast<uint32_t>(255 * p / 640));
            EXPECT_EQ(at(0x3C), kBand + 0x12);
        }
        EXPECT_EQ(fakes_.count(kMenuTextureCopy), r.positions.size());
        EXPECT_GE(fill_top(), 1u);
    }
    // A large product gives the scale 2308.
    wr16(rdram_, kBand + 0x7E, 1000);
    wr32(rdram_, kFeFrameCounter, 900);
    fakes_.clear_calls();
    frame(5);
    // At position 0 the product is 272 * 1000 = 272000. The shift alone would give 1062, so this
    // case takes another way to its scale than the rows above.
    EXPECT_EQ(stack(kTexrectTileDraw, 0, 0x34), 2308u);
}

TEST_F(FighterSceneScreenTest, PictureOfSceneEight) {
    wr16(rdram_, kPicture + 0x7E, 1024);
    wr16(rdram_, kPicture + 0x80, 0xFFF6);  // -10
    wr32(rdram_, kPicture + 0x88, kPictureRoutine);
    handler_result_ = 77;
    frame(8);
    ASSERT_EQ(tile_scales_.size(), 1u);
    // The record's scale of 1024 is multiplied by 307 / 256, about 1.2, and gives 1228 during the
    // draw. The next check sees 1024 again; without putting it back the picture would grow with
    // every frame.
    EXPECT_EQ(tile_scales_[0], (1024u * 307) >> 8);
    EXPECT_EQ(rd16(rdram_, kPicture + 0x7E), 1024u);
    EXPECT_EQ(stack(kTexrectTileDraw, 0, 0x14), static_cast<uint32_t>(-16));
    EXPECT_EQ(fu(stack(kTexrectTileDraw, 0, 0x2C)), 580.0f);
    // The vertical position is a signed halfword: 0xFFF6 has to be read as -10, not 65526, to
    // arrive at -50.
    EXPECT_EQ(fu(stack(kTexrectTileDraw, 0, 0x30)), -50.0f);
    EXPECT_EQ(stack(kTexrectTileDraw, 0, 0x34), (1024u * 307) >> 8);
    const auto routine = fakes_.calls_to(kPictureRoutine).at(0);
    EXPECT_EQ(routine.a1, 40);
    EXPECT_EQ(routine.a2, -40);
    // The script's time is handed on unchanged to the picture's routine.
    EXPECT_EQ(routine.a3, 77);
    EXPECT_EQ(stack(kPictureRoutine, 0, 0x10), kPicture);
    EXPECT_EQ(stack(kPictureRoutine, 0, 0x14), 1u);
}

// --- a whole presentation -----------------------------------------------------------------------

class FighterPresentationRunTest : public testkit::RdramTest {};

// Starts the presentation through the transition screen and then plays it frame by frame until the
// mode changes. Here the scene screen, the later phases and scene 0's own script are the real
// ones, so the test covers how they hand over to each other.
TEST_F(FighterPresentationRunTest, SceneZeroThroughEveryPhase) {
    testkit::FrontEndData data(rdram_);
    testkit::Fakes fakes;
    for (uint32_t a : {kViBlack, kSoundsStopMask1, kFeMusicChange, kCompressedAssetLoad, 0x80005000u, kSoundPlay,
                       kFeMapScreenData, kPathCurve, callee::kCosF, callee::kCameraMatricesBuild, callee::kDepthScale,
                       callee::kPointProject, callee::kMatrixPoolReset, callee::kFxTimerStep, callee::kFxTableUpdate,
                       callee::kDraw3dScene, kFeSpriteFramesLoad, kFeSpriteDraw, kFeDrawText, kRomDmaRead,
                       kFeWaitPendingDone, kInflate, kTexrectImageDraw, kFeElementMatrices, kFeElementTransform,
                       kFeSetMode, audio_ram::kMusic2Stop}) {
        fakes.add(a);
    }
    fakes.add(kFeGlyphDraw3d, [](uint8_t*, DedaraContext* ctx) { ctx->v0 = 1; });
    wr32(rdram_, mainloop::kSceneSetupTable, 0x80005000u);
    wr32(rdram_, kSceneEventHandlers, 0x801C779Cu);  // scene 0's own script
    // A length of 300 frames is drawn from e = 0 to e = 301, since the frame that notices the end
    // is still drawn: 302 in all.
    wrf(rdram_, kDurations, 300.0f);
    wr32(rdram_, 0x80291F28u, 0x00B00000u);  // scene 0 has a picture
    wr32(rdram_, 0x80291F2Cu, 0x00B00100u);
    // The presentation setting, 2 below, picks the byte of this table. 0x0F turns on all four
    // phases, and the same setting picks the row of the text caption table.
    wr8(rdram_, kPresentationPhaseTable + 2, 0x0F);
    // One caption line in each phase's list.
    for (uint32_t list : {0x80310000u, 0x80310100u, 0x80310200u}) wr32(rdram_, list, 0x80320000u);
    wr32(rdram_, kSceneCaptionTable, 0x80310000u);
    wr32(rdram_, kPictureCaptionTable, 0x80310100u);
    wr32(rdram_, kTextCaptionTable + 4 * 2, 0x80310200u);
    wr8(rdram_, kPresentationSetting, 2);
    wr8(rdram_, kFeWinnerSide, 1);
    wr32(rdram_, kFeModeAfterTransition, 5);
    wr32(rdram_, kFeFrameState + kStateMatrixArea, kPool);
    wr32(rdram_, kFeFrameCounter, 50);
    {
        testkit::ContextBuilder b(rdram_, kStack);
        fe_transition_screen(rdram_, b);  // scene 0, variant 0
    }
    ASSERT_EQ(rd8(rdram_, kPresentationFlags), 0x0Fu);
    uint32_t frames = 0, scene_frames = 0, picture_frames = 0;
    // The upper bound only stops a presentation that never ends; a correct run takes 1504 frames.
    while (fakes.count(kFeSetMode) == 0 && frames < 3000) {
        // Read before the draw, because the frame that ends a phase draws it and clears its bit in
        // the same call.
        const uint32_t before = rd8(rdram_, kPresentationFlags);
        // Makes the counts in the loop per frame. It also means that the checks after the loop see
        // the calls of the last frame only.
        fakes.clear_calls();
        wr32(rdram_, kListWord, kDisplayListArea);
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, kListWord).arg(1, kFeFrameState);
        // Looked up by address, as the game's mode table would do it, and not called by name.
        dedara::get_function(kFeMode8Draw)(rdram_, b);
        if ((before & 1) != 0) {
            ++scene_frames;
            EXPECT_EQ(fakes.count(callee::kDraw3dScene), 1u);
        } else if ((before & 2) != 0) {
            ++picture_frames;
            EXPECT_EQ(fakes.count(kTexrectImageDraw), 1u);
        } else {
            EXPECT_EQ(fakes.count(kFeGlyphDraw3d), 2u);  // the gallery's titles beside the caption text
            EXPECT_EQ(u(fakes.calls_to(kFeDrawText).at(0).a2), 0x80320000u);
        }
        wr32(rdram_, kFeFrameCounter, rd32(rdram_, kFeFrameCounter) + 1);
        ++frames;
    }
    EXPECT_EQ(scene_frames, 302u);    // e from 0 to 301
    EXPECT_EQ(picture_frames, 501u);  // the clock restarts at the last frame: e from 1 to 501
    // Text and gallery also start at e = 1 and end at 701, which makes 701 frames for the two
    // together.
    EXPECT_EQ(frames, 302u + 501u + 701u);
    ASSERT_EQ(fakes.count(kFeSetMode), 1u);
    EXPECT_EQ(fakes.calls_to(kFeSetMode)[0].a0, 5);
    EXPECT_EQ(fakes.count(audio_ram::kMusic2Stop), 1u);
    EXPECT_EQ(fakes.count(kSoundsStopMask1), 1u);
    EXPECT_EQ(fakes.count(kRomDmaRead), 0u);  // read once, long before
}

// --- with the film's path and emblem routines ---------------------------------------------------

class FighterPresentationJointTest : public testkit::RdramTest {};

// Leaves the path curve and the emblem's transform out of the fakes, so the real routines run and
// their results can be checked in RAM and in the display list.
TEST_F(FighterPresentationJointTest, CubicPathAndGalleryEmblem) {
    testkit::FrontEndData data(rdram_);
    testkit::Fakes fakes;
    for (uint32_t a : {callee::kCosF, callee::kCameraMatricesBuild, callee::kDepthScale, callee::kPointProject,
                       callee::kMatrixPoolReset, callee::kFxTimerStep, callee::kFxTableUpdate, callee::kDraw3dScene,
                       callee::kDraw3dSceneLate, kCallback, kFeSpriteFramesLoad, kFeSpriteDraw, kFeDrawText, kMtxRotate,
                       kMtxTranslate, kFeElementMatrices, kCaptionLinesDraw}) {
        fakes.add(a);
    }
    fakes.add(kHandler, [](uint8_t*, DedaraContext* ctx) { ctx->v0 = 120; });  // half the path
    fakes.add(kFeGlyphDraw3d, [](uint8_t*, DedaraContext* ctx) { ctx->v0 = 1; });
    wr32(rdram_, kSceneEventHandlers + 4 * 3, kHandler);
    wr32(rdram_, scene_ram::kScenePerFrameCallback, kCallback);
    wrf(rdram_, kDurations + 4 * 3, 600.0f);
    wr32(rdram_, kFeFrameState + kStateMatrixArea, kPool);
    wr32(rdram_, kFeFrameCounter, 100);
    // Rows x, y, z of a, b, c, d.
    const float rows[3][4] = {{8.0f, 4.0f, 2.0f, 1.0f}, {-16.0f, 0.5f, 3.0f, -7.0f}, {1.5f, -2.0f, 0.25f, 100.0f}};
    for (uint32_t k = 0; k < 3; ++k) {
        for (uint32_t c = 0; c < 4; ++c) wrf(rdram_, kPresentationPath + 16 * k + 4 * c, rows[k][c]);
    }
    wr8(rdram_, kPresentationFlags, 1);
    wr8(rdram_, kPresentationSceneNumber, 3);
    wr32(rdram_, kListWord, kDisplayListArea);
    {
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, kListWord).arg(1, kFeFrameState);
        presentation_scene_screen(rdram_, b);
    }
    const float v = 0.5f, v2 = v * v, v3 = v2 * v;
    for (uint32_t k = 0; k < 3; ++k) {
        const float* r = rows[k];
        EXPECT_EQ(rdf(rdram_, kCameraPosition + 4 * k), r[0] * v3 + r[1] * v2 + r[2] * v + r[3]) << k;
    }
    // The gallery's emblem: its modes, three matrices from the pool and the model.
    wr8(rdram_, kPresentationFlags, 8);
    wr8(rdram_, kFeWinnerSide, 1);
    wr32(rdram_, kFeMatrixCount, 2);
    wr32(rdram_, 0x80291F28u + 8 * 3, 0x00B00000u);  // scene 3 has a picture
    wr32(rdram_, kListWord, kDisplayListArea);
    {
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, kListWord).arg(1, kFeFrameState);
        presentation_scene_screen(rdram_, b);
    }
    const uint32_t expected[][2] = {{0xBA001301u, 0x00080000u}, {0xBA001301u, 0x00080000u}, {0xBA000E02u, 0},
                                    {0xB6000000u, 0x00060004u}, {0x01020040u, kPool + 64 * 2},
                                    {0x01000040u, kPool + 64 * 3}, {0x01000040u, kPool + 64 * 4},
                                    {0x06000000u, 0x802850D8u}};
    for (uint32_t k = 0; k < 8; ++k) {
        EXPECT_EQ(rd32(rdram_, kDisplayListArea + 8 * k), expected[k][0]) << k;
        EXPECT_EQ(rd32(rdram_, kDisplayListArea + 8 * k + 4), expected[k][1]) << k;
    }
    // Slots 2 to 4 go to the emblem and, as the glyph fake returns 1, one to each of the two
    // titles, so the count ends at 7.
    EXPECT_EQ(rd32(rdram_, kFeMatrixCount), 2u + 3 + 2);  // the emblem's three, a slot per title
}

}  // namespace
