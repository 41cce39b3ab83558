// The presentation's scene screen, once per frame: the scene's script, the camera along its
// path with its eased turn, the arena's passes (or scene 1's own model and titles, scene 5's
// scrolling band, scene 8's enlarged picture), the fighter's sprite and the caption box;
// after the scene phase the later phases take the frame.
#include "translated/frontend/fighter_presentation.h"

#include "frontend_kit.h"
#include "translated/frontend/drawers.h"
#include "translated/frontend/images.h"
#include "translated/frontend/results.h"
#include "translated/frontend/scene_sprites.h"
#include "translated/frontend/text.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace frontend;
using namespace ram_access;

namespace {

// Draws one frame of the presentation and tells the caller, through v0, how it stands. With the
// scene bit set, a scene's handler turns the elapsed time into path progress, that progress places
// and turns the camera, and the camera globals then feed the model, scene passes and sprite that
// are drawn. Scene 5 skips all of that and goes from its band straight to the captions. The small
// helpers load argument registers and stack words just ahead of each call, so their order is tied
// to the calls around them. Values needed after a call live in the stack frame inside rdram, not
// in C++ locals.
constexpr uint32_t kSceneDurations = 0x80291E90u;  // float frames per scene
constexpr uint32_t kCaptionBoxList = 0x80291EC0u;
constexpr uint32_t kTurnRate = 0x802947E8u;        // K (double)
constexpr uint32_t kSceneOneTitle = 0x8029479Cu, kSceneOneSubtitle = 0x802947A8u;
constexpr uint32_t kSceneOneModel = 0x802AAA30u;
constexpr uint32_t kBandRecord = kCharacterRecord + 5 * kCharacterRecordSize;
constexpr uint32_t kPictureRecord = kCharacterRecord + 8 * kCharacterRecordSize;
constexpr uint32_t kImageSize = 0x7E, kImageY = 0x80, kImageRoutine = 0x88, kImageTiles = 0x12, kImageData = 4;
// Progress along the camera path is counted in these steps; path_progress divides by the same
// number to get a fraction from 0 to 1.
constexpr uint32_t kPathEnd = 240;
// A table byte with this value means that the scene uses the sprite record of its own number; see
// sprite_record.
constexpr uint32_t kOwnResource = 200;
constexpr uint32_t kNoSprite = 255;
// Copies of the band sit 213 apart. Copy 0 covers positions 0 to 212, copy 1 covers 213 to 425 and
// copy 2 covers 426 to 638, so the limit of 620 can only drop the third one.
constexpr int32_t kBandPeriod = 213, kBandEnd = 620;
constexpr uint32_t kSceneWithPitch = 2;

// The frame: the callees' stack words, then the list word, the frame record, e, f, t, the
// path point and its tangent, the sprite's X, Y and size, a counter, the texture mode and
// the picture's saved size, the return address.
constexpr int64_t kScreenFrame = 0xA0;
// The words from 0x10 up to 0x3C carry stack arguments to the callees, so nothing that must
// outlive a call may be placed below 0x40.
constexpr uint32_t kList = 0x40, kRecord = 0x44, kE = 0x48, kF = 0x4C, kT = 0x50, kPoint = 0x54, kTangent = 0x60,
                   kX = 0x6C, kY = 0x70, kSize = 0x74, kCount = 0x78, kMode = 0x7C, kSaved = 0x80, kRa = 0x9C;

uint32_t fw(const uint8_t* rdram, const DedaraContext* ctx, uint32_t off) { return rd32(rdram, FE_FRAME(off)); }
float ff(const uint8_t* rdram, const DedaraContext* ctx, uint32_t off) { return rdf(rdram, FE_FRAME(off)); }
void fset(uint8_t* rdram, const DedaraContext* ctx, uint32_t off, uint32_t v) { wr32(rdram, FE_FRAME(off), v); }
void fsetf(uint8_t* rdram, const DedaraContext* ctx, uint32_t off, float v) { wrf(rdram, FE_FRAME(off), v); }
uint32_t scene(const uint8_t* rdram) { return rd8(rdram, kPresentationSceneNumber); }
uint32_t list_word(const uint8_t* rdram, const DedaraContext* ctx) { return fw(rdram, ctx, kList); }
uint32_t record_word(const uint8_t* rdram, const DedaraContext* ctx, uint32_t off) {
    return rd32(rdram, fw(rdram, ctx, kRecord) + off);
}

// A non-negative float as the unsigned word a conversion toward zero gives.
uint32_t float_to_unsigned(float v) {
    // The signed conversion only reaches 2^31 - 1, so larger values are brought down by 2^31 first
    // and get the top bit back afterwards. For example 3000000000.0 converts as 852516352, and the
    // xor makes it 3000000000 again.
    if (v < 2147483648.0f) return static_cast<uint32_t>(dedara::trunc_w_s(v));
    return static_cast<uint32_t>(dedara::trunc_w_s(v - 2147483648.0f)) ^ 0x80000000u;
}

// Opens the frame and keeps the return address and both arguments there. The stack pointer has to
// move first, because the frame words are addressed from it.
void screen_enter(uint8_t* rdram, DedaraContext* ctx) {
    ctx->sp -= kScreenFrame;
    fset(rdram, ctx, kRa, u32(ctx->ra));
    fset(rdram, ctx, kList, u32(ctx->a0));
    fset(rdram, ctx, kRecord, u32(ctx->a1));
    // The subtraction is unsigned, so the elapsed count stays right even if the counter has
    // wrapped past zero since the clock was set.
    const uint32_t span = rd32(rdram, u32(ctx->a1) + kStateCounter) - rd32(rdram, kPresentationClock);
    fsetf(rdram, ctx, kE, static_cast<float>(span));
}

// The return address must be read back before the stack pointer is raised, while the frame offsets
// still point at this frame.
void screen_leave(uint8_t* rdram, DedaraContext* ctx, int64_t result) {
    ctx->v0 = result;
    ctx->ra = reg(fw(rdram, ctx, kRa));
    ctx->sp += kScreenFrame;
}

// --- scene 5's band --------------------------------------------------------------------------

int32_t band_position(const uint8_t* rdram, const DedaraContext* ctx) {
    const int32_t q = dedara::trunc_w_s(ff(rdram, ctx, kE));
    // The remainder makes the band slide and start over every 213 frames. At elapsed time 200 the
    // copies stand at 200, 413 and 626, and the last of these is past the limit and is left out.
    return q % kBandPeriod + kBandPeriod * static_cast<int32_t>(fw(rdram, ctx, kCount));
}

// True while copy kCount of the band is drawn: the first always, the others below 620.
bool band_copy(uint8_t* rdram, DedaraContext* ctx) {
    if (fw(rdram, ctx, kCount) >= 3) return false;
    if (fw(rdram, ctx, kCount) != 0 && band_position(rdram, ctx) >= kBandEnd) return false;
    // The mask turns the matrix's virtual address into a physical one.
    fe_append(rdram, list_word(rdram, ctx), 0x01030040u, mainloop::kScenePerspectiveMatrix & 0x1FFFFFFFu);
    ctx->a0 = reg(kBandRecord);
    ctx->a1 = reg(2u - rd8(rdram, kControlMode));
    return true;
}

void band_texture_arguments(const uint8_t* rdram, DedaraContext* ctx) {
    ctx->a0 = reg(list_word(rdram, ctx));
    ctx->a1 = reg(kBandRecord);
    ctx->a2 = reg(2u - rd8(rdram, kControlMode));
}

void tile_arguments(uint8_t* rdram, DedaraContext* ctx, uint32_t image, int32_t step, float x, float y, uint32_t scale,
                    uint32_t grey, uint32_t tiles) {
    ctx->a0 = reg(list_word(rdram, ctx));
    ctx->a1 = reg(image);
    // v0 still holds the result of the texture load made just before, and it is passed on as the
    // third argument. No other call may come between that load and this helper.
    ctx->a2 = ctx->v0;
    ctx->a3 = 192;
    const uint32_t words[] = {272,           static_cast<uint32_t>(step), 16, 0, 0, 191, 271, float_bits(x),
                              float_bits(y), scale,                       grey, tiles};
    // Twelve words from 0x10 end at 0x3C, directly below the saved list word at 0x40. A thirteenth
    // would overwrite it.
    for (uint32_t k = 0; k < 12; ++k) fset(rdram, ctx, 0x10 + 4 * k, words[k]);
}

// Scale, height and grey all follow from the position, so a copy changes steadily as it slides.
// With a record size of 256, position 0 gives scale 272, no lift and grey 0; position 600 gives
// scale 372, a y smaller by 150 and grey 239.
void band_tile_arguments(uint8_t* rdram, DedaraContext* ctx) {
    const int32_t p = band_position(rdram, ctx);
    uint32_t m = static_cast<uint32_t>(p / 6 + 272) * rd16(rdram, kBandRecord + kImageSize);
    if (m >= 120961) m = 590976;
    const float y = static_cast<float>(rd16s(rdram, kBandRecord + kImageY) - (p >> 2));
    tile_arguments(rdram, ctx, rd32(rdram, kBandRecord + kImageData), 16, static_cast<float>(p), y, m >> 8,
                   static_cast<uint32_t>((255 * p) / 640), kBandRecord + kImageTiles);
}

// --- the scene phase ---------------------------------------------------------------------------

bool straight_path(uint32_t s) { return s == 1 || s == 4 || s == 8 || s == 10; }

void event_arguments(const uint8_t* rdram, DedaraContext* ctx) {
    ctx->a0 = reg(fw(rdram, ctx, kRecord));
    // The handler receives whole elapsed frames, and its return value, not the elapsed time
    // itself, drives the camera. A handler can therefore hold or pace the movement.
    ctx->a1 = reg(float_to_unsigned(ff(rdram, ctx, kE)));
    ctx->t9 = reg(rd32(rdram, kSceneEventHandlers + 4 * scene(rdram)));
}

// The handler's time, clamped to the path's 240 steps.
void path_progress(uint8_t* rdram, DedaraContext* ctx) {
    float f = static_cast<float>(u32(ctx->v0));
    // Progress stops at the end of the path: a handler result of 60 gives t = 0.25, while 500 is
    // cut to 240 and gives t = 1, so the camera rests at its last point. The clamped value is kept
    // in kF too, since scene 8 passes it to its picture routine.
    if (!(f < 240.0f)) f = 240.0f;
    fsetf(rdram, ctx, kF, f);
    fsetf(rdram, ctx, kT, f / static_cast<float>(kPathEnd));
}

void straight_point(uint8_t* rdram, const DedaraContext* ctx) {
    const float t = ff(rdram, ctx, kT);
    for (uint32_t i = 0; i < 3; ++i) {
        const float from = rdf(rdram, kPresentationPath + 4 * i);
        // Path points are 16 bytes apart, although only three floats of each are read here.
        const float to = rdf(rdram, kPresentationPath + 16 + 4 * i);
        fsetf(rdram, ctx, kPoint + 4 * i, from + (to - from) * t);
    }
}

void camera_place(uint8_t* rdram, DedaraContext* ctx) {
    for (uint32_t i = 0; i < 3; ++i) wr32(rdram, kCameraPosition + 4 * i, fw(rdram, ctx, kPoint + 4 * i));
    // Leaves the angle in f12 as the argument of the cosine call that comes next, so camera_place
    // must run right before it and camera_turn, which reads f0, right after.
    ctx->fpr[12].f = static_cast<float>(rdd(rdram, kTurnRate) * static_cast<double>(ff(rdram, ctx, kT)));
}

void camera_turn(uint8_t* rdram, const DedaraContext* ctx) {
    // Maps the cosine to a weight: 1 gives 0, 0 gives one half and -1 gives 1. The turn thus
    // starts slowly even though t itself moves evenly.
    const float w = (1.0f - ctx->fpr[0].f) / 2.0f;
    const float u0 = rdf(rdram, kPresentationAngles), u1 = rdf(rdram, kPresentationAngles + 4);
    const float r0 = rdf(rdram, kPresentationAngles + 8), r1 = rdf(rdram, kPresentationAngles + 12);
    // The angle table holds start and end pairs, yaw first and then pitch, and one weight serves
    // both so that the two turns keep in step.
    wrf(rdram, kCameraYaw, u0 + (u1 - u0) * w);
    wrf(rdram, kCameraPitch, r0 + (r1 - r0) * w);
    wrf(rdram, kCameraRoll, 0.0f);
}

void point_arguments(uint8_t* rdram, DedaraContext* ctx) {
    ctx->fpr[12].f = rdf(rdram, kPresentationSpritePoint);
    ctx->fpr[14].f = rdf(rdram, kPresentationSpritePoint + 4);
    // The third coordinate travels as raw float bits in an integer register, as the MIPS o32
    // calling convention asks after two leading floats.
    ctx->a2 = reg(rd32(rdram, kPresentationSpritePoint + 8));
}

float camera(const uint8_t* rdram, uint32_t i) { return rdf(rdram, kCameraPosition + 4 * i); }

// draw_3d_scene's and its late twin's arguments: the camera record's six words.
void pass_arguments(uint8_t* rdram, DedaraContext* ctx) {
    ctx->a0 = reg(list_word(rdram, ctx));
    ctx->a1 = reg(rd32(rdram, kCameraPosition));
    ctx->a2 = reg(rd32(rdram, kCameraPosition + 4));
    ctx->a3 = reg(rd32(rdram, kCameraPosition + 8));
    // Pitch goes before yaw in the argument words. All six values are copied as float bits,
    // without conversion.
    fset(rdram, ctx, 0x10, rd32(rdram, kCameraPitch));
    fset(rdram, ctx, 0x14, rd32(rdram, kCameraYaw));
    fset(rdram, ctx, 0x18, rd32(rdram, kCameraRoll));
}

void pass_colours(uint8_t* rdram, const DedaraContext* ctx) {
    const uint32_t list = list_word(rdram, ctx);
    // The multiplication repeats the grey byte in red, green and blue, and the addition fills the
    // lowest byte: grey 0x40 becomes 0x404040FF. A byte cannot carry into its neighbour here.
    fe_append(rdram, list, 0xFB000000u, rd8(rdram, kPresentationGrey) * 0x01010100u + 0xFFu);
    fe_append(rdram, list, 0xFA000000u, 0x000000FFu);
}

uint32_t matrix_slot(const uint8_t* rdram, const DedaraContext* ctx, uint32_t i) {
    // One matrix takes 64 bytes, so slot 3 starts 192 bytes into this frame record's matrix area.
    return record_word(rdram, ctx, kStateMatrixArea) + 64 * i;
}

// Places a title relative to the camera by negating its position; lift is subtracted from y to set
// the second title apart from the first. The text's matrices start at the first free slot, so
// kFeMatrixCount has to be up to date on entry.
void title_arguments(uint8_t* rdram, DedaraContext* ctx, uint32_t text, float lift) {
    ctx->a0 = reg(list_word(rdram, ctx));
    ctx->a1 = reg(matrix_slot(rdram, ctx, rd32(rdram, kFeMatrixCount)));
    ctx->a2 = reg(text);
    ctx->a3 = reg(float_bits(-camera(rdram, 0)));
    fset(rdram, ctx, 0x10, float_bits(-camera(rdram, 1) - lift));
    fset(rdram, ctx, 0x14, float_bits(-camera(rdram, 2)));
    fset(rdram, ctx, 0x18, 2);  // the whole string turns
    fset(rdram, ctx, 0x1C, float_bits(5.0f));
    fset(rdram, ctx, 0x20, rd32(rdram, kCameraYaw));
}

void matrices_used(uint8_t* rdram, const DedaraContext* ctx) {
    // The glyph drawer returns how many slots it filled. If this were not added after each title,
    // the next one would overwrite matrices that the display list still refers to.
    wr32(rdram, kFeMatrixCount, rd32(rdram, kFeMatrixCount) + u32(ctx->v0));
}

uint32_t sprite_record(const uint8_t* rdram) {
    const uint32_t r = rd8(rdram, kSceneSpriteRecords + scene(rdram));
    return r == kOwnResource ? scene(rdram) : r;
}

void picture_tile_arguments(uint8_t* rdram, DedaraContext* ctx) {
    // The size is read from the record at this moment, so the caller must have stored the enlarged
    // value already.
    const float y = static_cast<float>(rd16s(rdram, kPictureRecord + kImageY) - 40);
    tile_arguments(rdram, ctx, rd32(rdram, kPictureRecord + kImageData), -16, 580.0f, y,
                   rd16(rdram, kPictureRecord + kImageSize), 255, kPictureRecord + kImageTiles);
}

void caption_box(uint8_t* rdram, const DedaraContext* ctx) {
    const uint32_t list = list_word(rdram, ctx);
    fe_append(rdram, list, 0x06000000u, kCaptionBoxList);
    // Each line of text raises the top edge by 30 rows: three lines give 490 - 90 = 400. The shift
    // below then turns this into quarter pixels, 1600.
    const uint32_t top = (490u - 30u * rd8(rdram, kCaptionLineCount)) & 0x3FEu;
    fe_append(rdram, list, 0xF6A0077Cu, top << 2);  // to (640, 479): 30 rows a line
    fe_append(rdram, list, 0xE7000000u, 0);
}

}  // namespace

void presentation_scene_screen(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C6268, 0x801C626A, 0x801C6272, 0x801C627A, 0x801C6282, 0x801C628A, 0x801C6292,
                    0x801C629A, 0x801C62A2, 0x801C62AA, 0x801C62B2, 0x801C62BA, 0x801C62C2, 0x801C62CA,
                    0x801C62D2, 0x801C62DA, 0x801C62E2, 0x801C62EA, 0x801C62F2, 0x801C62FA, 0x801C6302,
                    0x801C630A, 0x801C6312, 0x801C631A, 0x801C6322, 0x801C632A, 0x801C6332, 0x801C633A,
                    0x801C6342, 0x801C634A);
    screen_enter(rdram, ctx);
    // With the scene bit clear the later phases draw the whole frame, and their result is turned
    // round before it is returned: 0 becomes 2 and 2 becomes 0.
    if ((rd8(rdram, kPresentationFlags) & kPresentationSceneBit) == 0) {
        ctx->a0 = reg(list_word(rdram, ctx));
        ctx->a1 = reg(fw(rdram, ctx, kRecord));
        ctx->a2 = reg(static_cast<uint32_t>(dedara::trunc_w_s(ff(rdram, ctx, kE))));
        DEDARA_CALL(0x801C626A, kPresentationPhasesDraw, presentation_phases_draw);
        screen_leave(rdram, ctx, 2 - ctx->v0);
        return;
    }
    if (scene(rdram) == 5) {
        // Scene 5: its band alone, up to three copies side by side.
        for (fset(rdram, ctx, kCount, 0); band_copy(rdram, ctx); fset(rdram, ctx, kCount, fw(rdram, ctx, kCount) + 1)) {
            // band_copy has already set a0 and a1 for this call.
            DEDARA_CALL(0x801C6272, 0x801B790Cu, menu_texture_copy);
            band_texture_arguments(rdram, ctx);
            DEDARA_CALL(0x801C627A, 0x801B7A18u, menu_ci_texture_load);
            band_tile_arguments(rdram, ctx);
            DEDARA_CALL(0x801C6282, kTexrectTileDraw, texrect_tile_draw);
        }
        // Scene 5 has no handler call, camera move, sprite or tile scroll step, but its captions
        // and its time limit are handled like those of other scenes.
        goto captions;
    }
    event_arguments(rdram, ctx);
    DEDARA_CALL_INDIRECT(0x801C628A, ctx->t9);
    path_progress(rdram, ctx);
    if (straight_path(scene(rdram))) {
        straight_point(rdram, ctx);
    } else {
        ctx->fpr[12].f = ff(rdram, ctx, kT);
        ctx->a1 = reg(kPresentationPath);
        ctx->a2 = reg(FE_FRAME(kPoint));
        ctx->a3 = reg(FE_FRAME(kTangent));
        DEDARA_CALL_VRAM(0x801C6292, 0x801C30E0u);  // func_801C30E0, the film's cubic path
    }
    camera_place(rdram, ctx);
    DEDARA_CALL_VRAM(0x801C629A, mainloop::callee::kCosF);
    camera_turn(rdram, ctx);
    // Position, yaw, pitch and roll must all be stored before this call, and the two point calls
    // below come after it.
    DEDARA_CALL_VRAM(0x801C62A2, kCameraMatricesBuild);
    point_arguments(rdram, ctx);
    // The first call on the sprite's point gets the addresses of the X and Y words, the second the
    // address of the size word. The point is loaded again in between because argument registers do
    // not survive a call.
    ctx->a3 = reg(FE_FRAME(kX));
    fset(rdram, ctx, 0x10, FE_FRAME(kY));
    DEDARA_CALL_VRAM(0x801C62AA, mainloop::callee::kDepthScale);
    point_arguments(rdram, ctx);
    ctx->a3 = reg(FE_FRAME(kSize));
    DEDARA_CALL_VRAM(0x801C62B2, mainloop::callee::kPointProject);
    if (scene(rdram) == 1) {
        // Scene 1: its own model, turned with the camera, and two turning titles.
        ctx->a0 = reg(list_word(rdram, ctx));
        DEDARA_CALL(0x801C62BA, kPresentationProjectionLoad, presentation_projection_load);
        // The first slot is remembered in the frame: the rotation goes in slot i and the
        // translation in slot i + 1, and both numbers are needed again after the calls.
        fset(rdram, ctx, kCount, rd32(rdram, kFeMatrixCount));
        ctx->a0 = reg(matrix_slot(rdram, ctx, fw(rdram, ctx, kCount)));
        ctx->a1 = reg(rd32(rdram, kCameraYaw));
        ctx->a2 = reg(float_bits(0.0f));
        ctx->a3 = reg(float_bits(1.0f));
        fset(rdram, ctx, 0x10, float_bits(0.0f));
        DEDARA_CALL_VRAM(0x801C62C2, kMtxRotate);
        ctx->a0 = reg(matrix_slot(rdram, ctx, fw(rdram, ctx, kCount) + 1));
        ctx->a1 = reg(float_bits(-camera(rdram, 0)));
        ctx->a2 = reg(float_bits(-camera(rdram, 1)));
        ctx->a3 = reg(float_bits(-camera(rdram, 2)));
        DEDARA_CALL_VRAM(0x801C62CA, kMtxTranslate);
        {
            const uint32_t list = list_word(rdram, ctx);
            const uint32_t i = fw(rdram, ctx, kCount);
            fe_append(rdram, list, 0x01020040u, matrix_slot(rdram, ctx, i));
            fe_append(rdram, list, 0x01000040u, matrix_slot(rdram, ctx, i + 1));
            fe_append(rdram, list, 0x06000000u, kSceneOneModel);
            // The model has used two slots. The count must move on before title_arguments reads
            // it, or the title would write over the model's matrices.
            wr32(rdram, kFeMatrixCount, i + 2);
        }
        title_arguments(rdram, ctx, kSceneOneTitle, 0.0f);
        DEDARA_CALL(0x801C62D2, kFeGlyphDraw3d, fe_glyph_draw_3d);
        matrices_used(rdram, ctx);
        title_arguments(rdram, ctx, kSceneOneSubtitle, 200.0f);
        DEDARA_CALL(0x801C62DA, kFeGlyphDraw3d, fe_glyph_draw_3d);
        matrices_used(rdram, ctx);
    } else {
        DEDARA_CALL_VRAM(0x801C62E2, mainloop::callee::kMatrixPoolReset);
        // The main code's 2D effects advance three steps a frame here.
        for (fset(rdram, ctx, kCount, 0); fw(rdram, ctx, kCount) < 3; fset(rdram, ctx, kCount, fw(rdram, ctx, kCount) + 1)) {
            DEDARA_CALL_VRAM(0x801C62EA, mainloop::callee::kFxTimerStep);
            DEDARA_CALL_VRAM(0x801C62F2, mainloop::callee::kFxTableUpdate);
        }
        fe_append(rdram, list_word(rdram, ctx), 0xE7000000u, 0);
        pass_colours(rdram, ctx);
        pass_arguments(rdram, ctx);
        DEDARA_CALL_VRAM(0x801C62FA, mainloop::callee::kDraw3dScene);
    }
    fe_append(rdram, list_word(rdram, ctx), 0xE7000000u, 0);
    // The value 255 means no sprite this frame, and both loading and drawing are then skipped.
    if (rd8(rdram, kPresentationSpriteFlags) != kNoSprite) {
        ctx->a0 = reg(record_word(rdram, ctx, kStateParity));
        ctx->a1 = sprite_record(rdram);
        ctx->a2 = rd8(rdram, kPresentationSpriteFrame);
        DEDARA_CALL(0x801C6302, kFeSpriteFramesLoad, fe_sprite_frames_load);
        ctx->a0 = reg(list_word(rdram, ctx));
        ctx->a1 = reg(record_word(rdram, ctx, kStateParity));
        // fe_fighter_row_draw gives the same drawer positions multiplied by 4096. After this shift
        // a stored 32768 is one such unit, and the signed cast keeps negative positions negative.
        ctx->a2 = static_cast<int32_t>(fw(rdram, ctx, kX)) >> 3;
        ctx->a3 = static_cast<int32_t>(fw(rdram, ctx, kY)) >> 3;
        fset(rdram, ctx, 0x10, 2 * fw(rdram, ctx, kSize));
        fset(rdram, ctx, 0x14, rd8(rdram, kPresentationSpriteFlags));
        fset(rdram, ctx, 0x18, 0);
        DEDARA_CALL(0x801C630A, kFeSpriteDraw, fe_sprite_draw);
    }
    fe_append(rdram, list_word(rdram, ctx), 0xE7000000u, 0);
    // This pass comes after the sprite in the display list. Colours and arguments are set up again
    // for it, since the calls in between may have changed both; scenes 0 and 1 get neither this
    // pass nor the callback.
    if (scene(rdram) != 0 && scene(rdram) != 1) {
        pass_colours(rdram, ctx);
        pass_arguments(rdram, ctx);
        DEDARA_CALL_VRAM(0x801C6312, mainloop::callee::kDraw3dSceneLate);
        ctx->t9 = reg(rd32(rdram, scene_ram::kScenePerFrameCallback));
        DEDARA_CALL_INDIRECT(0x801C631A, ctx->t9);
    }
    {
        const int32_t c = rd32s(rdram, scene_ram::kTileScrollWords);
        // The counter runs from 0 through 256 and then returns to 0, a cycle of 257 frames.
        wr32(rdram, scene_ram::kTileScrollWords, c < 256 ? static_cast<uint32_t>(c + 1) : 0);
    }
    if (scene(rdram) == 8) {
        // Scene 8: its picture enlarged while drawn, and the record's own routine over it.
        fset(rdram, ctx, kSaved, rd16(rdram, kPictureRecord + kImageSize));
        // Enlarges by 307/256, about 1.2, so 256 becomes 307. The old size is restored after
        // drawing, because otherwise the growth would build up frame by frame: 256, 307, 368.
        wr16(rdram, kPictureRecord + kImageSize, (fw(rdram, ctx, kSaved) * 307u) >> 8);
        ctx->a0 = reg(kPictureRecord);
        ctx->a1 = 0;
        DEDARA_CALL(0x801C6322, 0x801B790Cu, menu_texture_copy);
        ctx->a0 = reg(list_word(rdram, ctx));
        ctx->a1 = reg(kPictureRecord);
        ctx->a2 = 0;
        DEDARA_CALL(0x801C632A, 0x801B7A18u, menu_ci_texture_load);
        picture_tile_arguments(rdram, ctx);
        DEDARA_CALL(0x801C6332, kTexrectTileDraw, texrect_tile_draw);
        ctx->a0 = reg(list_word(rdram, ctx));
        ctx->a1 = 40;
        ctx->a2 = -40;
        ctx->a3 = dedara::trunc_w_s(ff(rdram, ctx, kF));
        fset(rdram, ctx, 0x10, kPictureRecord);
        fset(rdram, ctx, 0x14, 1);
        ctx->t9 = reg(rd32(rdram, kPictureRecord + kImageRoutine));
        DEDARA_CALL_INDIRECT(0x801C633A, ctx->t9);
        wr16(rdram, kPictureRecord + kImageSize, fw(rdram, ctx, kSaved));
    }
captions:
    caption_box(rdram, ctx);
    ctx->a0 = reg(list_word(rdram, ctx));
    ctx->a1 = reg(fw(rdram, ctx, kRecord));
    ctx->a2 = 255;
    ctx->a3 = 0;
    DEDARA_CALL(0x801C6342, kCaptionLinesDraw, caption_lines_draw);
    // This tests a different scene number from the one used above. It runs after the frame's
    // passes have taken their pitch, so the fixed value does not affect those.
    if (rd8(rdram, kSceneNumber) == kSceneWithPitch) wrf(rdram, kCameraPitch, 5.0f);
    // The comparison is strict: with a duration of 300 the scene is still on at elapsed 300 and
    // ends at 301. Setting the clock to the current counter makes the later phases count from
    // zero.
    if (ff(rdram, ctx, kE) > rdf(rdram, kSceneDurations + 4 * scene(rdram))) {
        wr8(rdram, kPresentationFlags, rd8(rdram, kPresentationFlags) & ~kPresentationSceneBit);
        wr32(rdram, kPresentationClock, record_word(rdram, ctx, kStateCounter));
        DEDARA_CALL(0x801C634A, kCaptionListSelect, caption_list_select);
    }
    screen_leave(rdram, ctx, rd8(rdram, kPresentationEndRequest));
}

DEDARA_REGISTER(kSectionFrontEnd, 0x801C6268, dedara::kSizeToNext, presentation_scene_screen);

}  // namespace bmk::translated
