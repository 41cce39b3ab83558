// The fighter's fly-in scene (front-end mode 6): the camera closes in along a straight line,
// the grey level rises once it has arrived, the captions slide in while their letters flip
// upright, and after a fixed distance the front end moves on. The shown side's controller
// can run the scene three times faster.
#include "frontend_kit.h"
#include "translated/frontend/presentation.h"
#include "translated/frontend/results.h"
#include "translated/frontend/scene_sprites.h"
#include "translated/frontend/text.h"
#include "translated/mainloop/callees.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace frontend;
using namespace ram_access;
using mainloop::callee::kDepthScale;
using mainloop::callee::kPointProject;
using mainloop::callee::kSoundEventPost;

namespace {

// Distance at which the camera stops. fe_scene_draw holds its camera copy at this value from then
// on, while the raw distance goes on falling.
constexpr float kArrival = 1000.0f;
// The test against 39 comes before the step of 8 is added, so a level that starts at 0 runs 8, 16,
// 24, 32, 40 and then stays at 40.
constexpr uint32_t kGreyStep = 8, kGreyTop = 39;
constexpr uint32_t kSpeedButtons = 0xD00Fu;  // A, B, START and the C buttons
constexpr uint32_t kFastSpeed = 3;
constexpr uint32_t kSceneEventType = 8;

// fe_scene_draw's frame: outgoing words at 0x10-0x20, then its own.
constexpr uint32_t kDrawFrame = 0x58;
// kD holds the raw distance for the whole call. kSlide and kCam start as copies of it and are then
// held at 0 and 1000, so the thresholds and the flip angle must read kD. kProj, kSx and kSy are
// written by the projection calls through their addresses.
constexpr uint32_t kList = 0x28, kD = 0x2C, kSlide = 0x30, kCam = 0x34, kProj = 0x38, kSx = 0x3C, kSy = 0x40,
                   kCaption = 0x44, kDrawRa = 0x48;

uint32_t fw(const uint8_t* rdram, const DedaraContext* ctx, uint32_t off) { return rd32(rdram, FE_FRAME(off)); }
float ff(const uint8_t* rdram, const DedaraContext* ctx, uint32_t off) { return bits_float(fw(rdram, ctx, off)); }
void fset(uint8_t* rdram, DedaraContext* ctx, uint32_t off, uint32_t v) { wr32(rdram, FE_FRAME(off), v); }
void fsetf(uint8_t* rdram, DedaraContext* ctx, uint32_t off, float v) { fset(rdram, ctx, off, float_bits(v)); }

// Address of the next free matrix: 64 bytes for each one already counted. The slot isn't taken
// until kFeMatrixCount goes up, so two calls without a count in between return the same address.
uint32_t matrix_slot(const uint8_t* rdram) { return rd32(rdram, kFeMatrixPool) + 64 * rd32(rdram, kFeMatrixCount); }

// Reads kSceneSound afresh for each call, so both sounds must be played before fe_scene_draw
// clears that halfword.
void sound_arguments(uint8_t* rdram, DedaraContext* ctx, uint32_t reference) {
    ctx->a0 = reg(rd32(rdram, kSoundBankPtr));
    ctx->a1 = rd16s(rdram, kSceneSound);
    ctx->a2 = reg(reference);
}

// The fighter's point, 346 behind the camera's distance.
void point_arguments(uint8_t* rdram, DedaraContext* ctx, float x) {
    // Under the MIPS o32 convention the first two float arguments travel in f12 and f14, and the
    // third goes as raw bits in a2.
    dedara::fpr_s(ctx, 12) = x;
    dedara::fpr_s(ctx, 14) = -350.0f;
    // With the camera held at 1000 this gives a depth of -1346.
    ctx->a2 = reg(float_bits(-ff(rdram, ctx, kCam) - 346.0f));
}

// A caption's glyphs: z -300, scale 1, the flip angle from the distance.
void caption_arguments(uint8_t* rdram, DedaraContext* ctx, uint32_t text, float x, float y, uint32_t mode) {
    ctx->a0 = reg(fw(rdram, ctx, kList));
    ctx->a1 = reg(matrix_slot(rdram));
    ctx->a2 = reg(text);
    ctx->a3 = reg(float_bits(x));
    // From the fifth argument on, values go to the outgoing stack words, which start at 0x10.
    fsetf(rdram, ctx, 0x10, y);
    fsetf(rdram, ctx, 0x14, -300.0f);
    fset(rdram, ctx, 0x18, mode);
    fsetf(rdram, ctx, 0x1C, 1.0f);
    // Uses the raw distance, cut to a whole number: 100.5 left gives 259, and 0 gives the full
    // turn of 360. Below zero the angle keeps growing past 360, because kD isn't held there as
    // kSlide is.
    fsetf(rdram, ctx, 0x20,
          static_cast<float>(static_cast<int32_t>(360.0f - ff(rdram, ctx, kD))));
}

// The glyph drawer's return value is taken as the number of matrices it used. It must be counted
// before the next caption asks for matrix_slot, or that caption would overwrite matrices the list
// still refers to.
void matrices_used(uint8_t* rdram, const DedaraContext* ctx) {
    wr32(rdram, kFeMatrixCount, rd32(rdram, kFeMatrixCount) + u32(ctx->v0));
}

}  // namespace

// Runs once for each polled controller, with its index in a0 and the two poll results in a2 and
// a3. The winner side counts from 1, hence i + 1; a side of 0 matches no controller.
void fe_scene_logic(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C5750);
    const uint32_t i = u32(ctx->a0);
    if ((u32(ctx->a3) & kSpeedButtons) != 0 && i + 1 == rd8(rdram, kFeWinnerSide)) {
        // The speed multiplies all the elapsed frames, not just the coming ones: a press at frame
        // 30 moves the scene time from 30 to 90. It stays at 3 until fe_scene_start sets it back
        // to 1.
        wr8(rdram, kSceneSpeed, kFastSpeed);
    }
    // Stored for both matching and other controllers, 8 bytes apiece.
    wr32(rdram, kFePadPrevious + 8 * i, u32(ctx->a2));
    wr32(rdram, kFePadPrevious + 8 * i + 4, u32(ctx->a3));
}

// Works out the distance from the elapsed frames, lets it trigger sounds and the mode change, then
// appends the model, the fighter sprite and the captions to the list. a0 is the address of the
// list's write pointer and a1 the frame state, whose second word is the frame number.
void fe_scene_draw(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C5210, 0x801C5212, 0x801C521A, 0x801C5222, 0x801C522A, 0x801C5232, 0x801C523A,
                    0x801C5242, 0x801C524A, 0x801C5252, 0x801C525A, 0x801C5262, 0x801C526A, 0x801C5272);
    ctx->sp -= kDrawFrame;
    fset(rdram, ctx, kDrawRa, u32(ctx->ra));
    fset(rdram, ctx, kList, u32(ctx->a0));
    {
        const uint32_t now = rd32(rdram, u32(ctx->a1) + 4);
        uint32_t start = rd32(rdram, kSceneStartFrame);
        // A start of 0 means the scene hasn't begun, so the first frame drawn records its own
        // number and sees zero elapsed time.
        if (start == 0) start = now;
        wr32(rdram, kSceneStartFrame, start);
        const float t = static_cast<float>((now - start) * rd8(rdram, kSceneSpeed));
        // The camera covers 2000 units in 120 frames at speed 1: after 60 frames it is 1000
        // closer, at speed 3 it is 3000 closer.
        const float d = t / 120.0f * -2000.0f + rdf(rdram, kSceneStartDistance);
        fsetf(rdram, ctx, kD, d);
        fsetf(rdram, ctx, kSlide, d);
        fsetf(rdram, ctx, kCam, d);
    }
    // Plays once, since the halfword is cleared afterwards. A caption set up with sound 0 skips
    // both calls.
    if (rd16s(rdram, kSceneSound) != 0 && (ff(rdram, ctx, kD) < kArrival || rd8(rdram, kSceneSpeed) == 0)) {
        sound_arguments(rdram, ctx, kCountdownSoundRefs);
        DEDARA_CALL_VRAM(0x801C5212, kSoundPlay);
        sound_arguments(rdram, ctx, kResultsSoundRef);
        DEDARA_CALL_VRAM(0x801C521A, kSoundPlay);
        wr16(rdram, kSceneSound, 0);
    }
    if (ff(rdram, ctx, kD) < kArrival) {
        if (rd8(rdram, kSceneGrey) <= kGreyTop) wr8(rdram, kSceneGrey, rd8(rdram, kSceneGrey) + kGreyStep);
        if (ff(rdram, ctx, kD) < 0.0f) {
            // Below this threshold the event is posted again on each drawn frame, with a value
            // that follows the distance.
            if (ff(rdram, ctx, kD) < rdf(rdram, kSceneEventThreshold)) {
                ctx->a0 = reg(rd32(rdram, kSceneSoundRef));
                ctx->a1 = kSceneEventType;
                ctx->a2 = dedara::trunc_w_s((ff(rdram, ctx, kD) + rdf(rdram, kSceneEventOffset)) * 100.0f);
                DEDARA_CALL_VRAM(0x801C5222, kSoundEventPost);
            }
            // The mode change doesn't cut the frame short; the rest of the scene is still drawn
            // below.
            if (ff(rdram, ctx, kD) < rdf(rdram, kSceneEndThreshold)) {
                DEDARA_CALL_VRAM(0x801C522A, kSoundsStopMask3);
                ctx->a0 = reg(rd32(rdram, kFeModeAfterScene));
                DEDARA_CALL_VRAM(0x801C5232, kFeSetMode);
            }
            // Rests the captions at their final places once the distance has passed zero.
            fsetf(rdram, ctx, kSlide, 0.0f);
        }
        fsetf(rdram, ctx, kCam, kArrival);
    }
    DEDARA_CALL_VRAM(0x801C523A, kCameraMatricesBuild);
    point_arguments(rdram, ctx, 0.0f);
    ctx->a3 = ctx->sp + kProj;
    DEDARA_CALL_VRAM(0x801C5242, kPointProject);
    // Kept in the stack frame because the address is needed again after the translate call, when
    // the matrix command is appended.
    fset(rdram, ctx, kCaption, matrix_slot(rdram));
    ctx->a0 = reg(fw(rdram, ctx, kCaption));
    ctx->a1 = reg(float_bits(0.0f));
    ctx->a2 = reg(float_bits(-350.0f));
    ctx->a3 = reg(float_bits(-ff(rdram, ctx, kCam)));
    DEDARA_CALL_VRAM(0x801C524A, kMtxTranslate);
    {
        const uint32_t list = fw(rdram, ctx, kList);
        const uint32_t g = rd8(rdram, kSceneGrey);
        fe_append(rdram, list, 0x06000000u, kFlyInModelList);
        fe_append(rdram, list, 0x01020040u, fw(rdram, ctx, kCaption));
        // Environment colour with equal red, green and blue and full alpha: level 40 gives
        // 0x282828FF.
        fe_append(rdram, list, 0xFB000000u, g * 0x01010100u + 0xFFu);
        fe_append(rdram, list, 0x06000000u, kFlyInFighterList);
        // Takes the slot filled above, so that the captions' matrices start after it.
        wr32(rdram, kFeMatrixCount, rd32(rdram, kFeMatrixCount) + 1);
    }
    point_arguments(rdram, ctx, -13.0f);
    ctx->a3 = ctx->sp + kSx;
    fset(rdram, ctx, 0x10, u32(ctx->sp) + kSy);
    DEDARA_CALL_VRAM(0x801C5252, kDepthScale);
    ctx->a0 = reg(fw(rdram, ctx, kList));
    ctx->a1 = 0;
    ctx->a2 = 0x12C000;
    ctx->a3 = static_cast<int32_t>(fw(rdram, ctx, kSy)) >> 3;
    // The projected size times 56/32, or 48/32 when the row flag is 1: a projection of 32 gives 56
    // or 48.
    fset(rdram, ctx, 0x10, ((56 - 8 * rd8(rdram, kFeFighterRowFlags)) * fw(rdram, ctx, kProj)) >> 5);
    // Flag 4 asks fe_sprite_draw for a tinted pass under the normal one.
    fset(rdram, ctx, 0x14, 4);
    fset(rdram, ctx, 0x18, rd8(rdram, kSceneGrey));
    DEDARA_CALL(0x801C525A, kFeSpriteDraw, fe_sprite_draw);
    // A pipe sync goes ahead of the mode change, which turns on perspective correction for
    // textures.
    fe_append(rdram, fw(rdram, ctx, kList), 0xE7000000u, 0);
    fe_append(rdram, fw(rdram, ctx, kList), 0xBA001301u, 0x00080000u);
    // Comes in from the left: x is -740 with 500 left to slide and -240 at rest.
    caption_arguments(rdram, ctx, rd32(rdram, kSceneCaption), -240.0f - ff(rdram, ctx, kSlide), 30.0f, 1);
    DEDARA_CALL(0x801C5262, kFeGlyphDraw3d, fe_glyph_draw_3d);
    matrices_used(rdram, ctx);
    // Mirrors the first caption from the right: x is 270 with 500 left and -230 at rest.
    caption_arguments(rdram, ctx, kSceneSecondCaption, -230.0f + ff(rdram, ctx, kSlide), -40.0f, 1);
    DEDARA_CALL(0x801C526A, kFeGlyphDraw3d, fe_glyph_draw_3d);
    matrices_used(rdram, ctx);
    if (rd8(rdram, kSceneThirdCaption) != 0) {
        // This one moves vertically instead, from above down to a height of 200.
        caption_arguments(rdram, ctx, kSceneThirdCaptionText, -230.0f, ff(rdram, ctx, kSlide) + 200.0f, 0);
        DEDARA_CALL(0x801C5272, kFeGlyphDraw3d, fe_glyph_draw_3d);
        matrices_used(rdram, ctx);
    }
    ctx->ra = reg(fw(rdram, ctx, kDrawRa));
    ctx->sp += kDrawFrame;
}

DEDARA_REGISTER(kSectionFrontEnd, 0x801C5210, dedara::kSizeToNext, fe_scene_draw);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C5750, dedara::kSizeToNext, fe_scene_logic);

}  // namespace bmk::translated
