// The fighter presentation's start and its small helpers: the scene's arena, music and
// sprite data, the camera path and sprite point copied into the presentation state, the
// phases and caption lists chosen; the caption lines drawn under the picture or centred on
// the screen, and the projection the scene and the picture are drawn with.
#include "translated/frontend/fighter_presentation.h"

#include "frontend_kit.h"
#include "translated/frontend/results.h"
#include "translated/frontend/scene_sprites.h"
#include "translated/frontend/text.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace frontend;
using namespace ram_access;

namespace {

constexpr uint32_t kGalleryOnlyScenes = 11;  // scene numbers from here on show the icon gallery alone
constexpr uint32_t kPresentationTune = 40;
constexpr uint32_t kSceneOpeningSound = 349;
constexpr uint32_t kOwnResource = 200;       // a sprite record that stands for the scene's own resource
// Counting stops here because one more line would wrap the stored byte to 0.
constexpr uint32_t kMaxCaptionLines = 255;   // the count is a byte
constexpr uint32_t kSceneDrawCallbackValue = 0x800160C8u;  // the arenas' fill-list callback

struct SceneMusic {
    uint32_t scene, tune;
    bool callback, play;
};
// Scenes in this table start their own tune, and the others get the opening sound instead. The
// callback flag installs the scene draw callback; the play flag adds the second music call after
// the change of tune.
constexpr SceneMusic kSceneMusic[] = {{1, 47, true, false}, {5, 45, true, true}, {9, 44, false, true}};

// Returns null for a scene without an entry, which is also how the caller tells the two sound
// cases apart.
const SceneMusic* scene_music(uint32_t s) {
    for (const SceneMusic& m : kSceneMusic) {
        if (m.scene == s) return &m;
    }
    return nullptr;
}

// fe_transition_screen's frame: the variant byte and the return address.
constexpr int64_t kStartFrame = 0x20;
constexpr uint32_t kStartVariant = 0x18, kStartRa = 0x1C;

uint32_t scene_number(const uint8_t* rdram) { return rd8(rdram, kPresentationSceneNumber); }

}  // namespace

// Starts the presentation of scene a0 in variant a1. The scene number goes to RAM first because
// the helpers called later read it there and not from an argument. Both values are cut to a byte.
void fe_transition_screen(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C5E08, 0x801C5E0A, 0x801C5E12, 0x801C5E1A, 0x801C5E22, 0x801C5E2A, 0x801C5E32,
                    0x801C5E3A, 0x801C5E42, 0x801C5E4A, 0x801C5E52, 0x801C5E5A, 0x801C5E62);
    ctx->sp -= kStartFrame;
    wr32(rdram, FE_FRAME(kStartRa), u32(ctx->ra));
    wr32(rdram, FE_FRAME(kStartVariant), u32(ctx->a1) & 0xFFu);
    wr8(rdram, kPresentationSceneNumber, u32(ctx->a0) & 0xFFu);
    wr32(rdram, kFeFillBlue, 0);
    wr32(rdram, kFeFillGreen, 0);
    wr32(rdram, kFeFillRed, 0);
    // The screen is blanked and the sounds are stopped before anything is loaded, so the change of
    // scene is neither seen nor heard half done.
    ctx->a0 = 1;
    DEDARA_CALL_VRAM(0x801C5E0A, kViBlack);
    DEDARA_CALL_VRAM(0x801C5E12, kSoundsStopMask1);
    ctx->a0 = kPresentationTune;
    DEDARA_CALL_VRAM(0x801C5E1A, kFeMusicChange);
    // The variant waits in the frame across the calls above. It has to be in RAM before
    // presentation_sprite_load, which reads it from there.
    wr8(rdram, kPresentationVariant, rd32(rdram, FE_FRAME(kStartVariant)));
    // From scene 11 on only the gallery flag is set. Nothing is loaded, the per-scene tables below
    // are not indexed, and the caption lists keep what they held.
    if (scene_number(rdram) >= kGalleryOnlyScenes) {
        wr8(rdram, kPresentationFlags, kPresentationGalleryBit);
    } else {
        wr8(rdram, kSceneNumber, scene_number(rdram));
        ctx->a0 = scene_number(rdram);
        DEDARA_CALL_VRAM(0x801C5E22, kCompressedAssetLoad);
        // The arena's set-up routine is picked by scene number from a table of 4-byte pointers and
        // runs after the arena's assets have been loaded.
        ctx->t9 = reg(rd32(rdram, mainloop::kSceneSetupTable + 4 * scene_number(rdram)));
        DEDARA_CALL_INDIRECT(0x801C5E2A, ctx->t9);
        if (scene_music(scene_number(rdram)) != nullptr) {
            const SceneMusic& m = *scene_music(scene_number(rdram));
            // The callback is written after the arena's set-up has run, so the set-up cannot
            // replace it.
            if (m.callback) wr32(rdram, scene_ram::kSceneDrawCallback, kSceneDrawCallbackValue);
            ctx->a0 = m.tune;
        }
        // The table is searched again after each step instead of keeping the entry, so no C++
        // local has to live across a call. The tune set in a0 above is the argument of the call
        // that follows.
        if (scene_music(scene_number(rdram)) != nullptr) {
            DEDARA_CALL_VRAM(0x801C5E32, audio_ram::kMusicChange2);
            if (scene_music(scene_number(rdram))->play) {
                DEDARA_CALL_VRAM(0x801C5E3A, audio_ram::kMusic2Play);
            }
        } else {
            ctx->a0 = reg(rd32(rdram, kSoundBankPtr));
            ctx->a1 = kSceneOpeningSound;
            ctx->a2 = reg(kResultsSoundRef);
            DEDARA_CALL_VRAM(0x801C5E42, kSoundPlay);
        }
        ctx->a0 = rd8(rdram, kSceneSpriteRecords + scene_number(rdram));
        DEDARA_CALL(0x801C5E4A, kPresentationSpriteLoad, presentation_sprite_load);
        // Each scene has 48 bytes of path and 16 bytes of angles, the 12 and 4 words that
        // presentation_camera_set copies; for scene 2 the offsets are 96 and 32.
        ctx->a0 = reg(kScenePathTable + 48 * scene_number(rdram));
        ctx->a1 = reg(kSceneAngleTable + 16 * scene_number(rdram));
        ctx->a2 = scene_number(rdram);
        DEDARA_CALL(0x801C5E52, kPresentationCameraSet, presentation_camera_set);
        wr32(rdram, kCameraMoveTimer, 0);
        DEDARA_CALL(0x801C5E5A, kPresentationSpritePointSet, presentation_sprite_point_set);
        {
            // The scene number picks the scene and picture captions, while the presentation
            // setting picks the phases and the text captions.
            const uint32_t s = scene_number(rdram);
            const uint32_t o = rd8(rdram, kPresentationSetting);
            // Keeps the frame at which the presentation began, so that elapsed time can be taken
            // as a difference from the frame counter.
            wr32(rdram, kPresentationClock, rd32(rdram, kFeFrameCounter));
            wr8(rdram, kPresentationFlags, rd8(rdram, kPresentationPhaseTable + o));
            wr32(rdram, kSceneCaptionList, rd32(rdram, kSceneCaptionTable + 4 * s));
            wr32(rdram, kPictureCaptionList, rd32(rdram, kPictureCaptionTable + 4 * s));
            wr32(rdram, kTextCaptionList, rd32(rdram, kTextCaptionTable + 4 * o));
        }
        // Comes last because it chooses by the flags and reads one of the three list words, all
        // written just above.
        DEDARA_CALL(0x801C5E62, kCaptionListSelect, caption_list_select);
    }
    ctx->ra = reg(rd32(rdram, FE_FRAME(kStartRa)));
    ctx->sp += kStartFrame;
}

namespace {
constexpr int64_t kLoadFrame = 0x20;
constexpr uint32_t kLoadRecord = 0x18, kLoadRa = 0x1C;
}  // namespace

// Loads the sprite data of record a0 into the staging buffer and sets the sprite to frame 0 with a
// step of 1. The scene and the variant come from RAM and have to be set before the call.
void presentation_sprite_load(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C5BA0, 0x801C5BA2);
    ctx->sp -= kLoadFrame;
    wr32(rdram, FE_FRAME(kLoadRa), u32(ctx->ra));
    {
        const uint32_t r = u32(ctx->a0) & 0xFFu;
        const uint32_t s = scene_number(rdram);
        wr32(rdram, FE_FRAME(kLoadRecord), r);
        // Record 200: the scene's own resource of the front end's container; any other: that
        // resource of the fighter's data set.
        ctx->a0 = r == kOwnResource ? (s ^ 0x80u) : s;
        ctx->a1 = rd8(rdram, kPresentationVariant);
        ctx->a2 = reg(kStagingBuffer);
        ctx->a3 = r == kOwnResource ? s : r;
    }
    DEDARA_CALL(0x801C5BA2, kFeMapScreenData, fe_map_screen_data);
    // The record number is read back from the frame because a0 was reused as an argument of the
    // load.
    wr8(rdram, kPresentationSpriteRecord, rd32(rdram, FE_FRAME(kLoadRecord)));
    wr8(rdram, kPresentationSpriteFrame, 0);
    wr8(rdram, kPresentationSpriteStep, 1);
    ctx->ra = reg(rd32(rdram, FE_FRAME(kLoadRa)));
    ctx->sp += kLoadFrame;
}

// Copies the 12 words at a0 and the 4 words at a1 unchanged, so the presentation works on its own
// copy and the scene tables stay as they are.
void presentation_camera_set(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C5C34);
    for (uint32_t k = 0; k < 12; ++k) wr32(rdram, kPresentationPath + 4 * k, rd32(rdram, u32(ctx->a0) + 4 * k));
    for (uint32_t k = 0; k < 4; ++k) wr32(rdram, kPresentationAngles + 4 * k, rd32(rdram, u32(ctx->a1) + 4 * k));
}

void presentation_sprite_point_set(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C5CF8);
    (void)ctx;
    // Three words make up a point, so scene 3's starts at byte 36.
    const uint32_t point = kSceneSpritePoints + 12 * scene_number(rdram);
    for (uint32_t k = 0; k < 3; ++k) wr32(rdram, kPresentationSpritePoint + 4 * k, rd32(rdram, point + 4 * k));
}

// Makes the caption list of the current phase the one that caption_lines_draw uses, and counts its
// lines. It has to run again whenever the phase flags or the list words change.
void caption_list_select(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C5D3C);
    (void)ctx;
    const uint32_t f = rd8(rdram, kPresentationFlags);
    // The scene list is both the first choice and the fallback: with several bits set the order is
    // scene, picture, text, and with none of the three set the scene list is used.
    uint32_t list = kSceneCaptionList;
    if ((f & kPresentationSceneBit) == 0) {
        if ((f & kPresentationPictureBit) != 0) {
            list = kPictureCaptionList;
        } else if ((f & kPresentationTextBit) != 0) {
            list = kTextCaptionList;
        }
    }
    const uint32_t lines = rd32(rdram, list);
    wr32(rdram, kCaptionListCurrent, lines);
    // A list without its ending 0 word among its first 255 counts 255 lines.
    uint32_t count = 0;
    wr8(rdram, kCaptionLineCount, 0);
    // The list is a row of string addresses ended by a 0 word. A list that starts with 0 leaves
    // the count at 0, and no line is then drawn.
    while (count < kMaxCaptionLines && rd32(rdram, lines + 4 * count) != 0) {
        ++count;
        wr8(rdram, kCaptionLineCount, count);
    }
}

namespace {

constexpr int32_t kCaptionStep = 67;
constexpr int32_t kCentredLift = -20;  // per line of the centred block
constexpr float kBottomBase = -540.0f;
constexpr uint32_t kWhite = 255;

// caption_lines_draw's frame: fe_draw_text's stack words, then the list word, the frame
// record, the alpha, the scale, the base, the line and the return address.
constexpr int64_t kLinesFrame = 0x50;
constexpr uint32_t kLinesList = 0x30, kLinesRecord = 0x34, kLinesAlpha = 0x38, kLinesScale = 0x3C,
                   kLinesBase = 0x40, kLinesIndex = 0x44, kLinesRa = 0x4C;

uint32_t fw(const uint8_t* rdram, const DedaraContext* ctx, uint32_t off) { return rd32(rdram, FE_FRAME(off)); }
void fset(uint8_t* rdram, const DedaraContext* ctx, uint32_t off, uint32_t v) { wr32(rdram, FE_FRAME(off), v); }

// Opens the frame and fixes what is common to all lines. A nonzero a3 asks for the centred block,
// with scale 1 and a base that drops by 20 for each line; otherwise the scale comes from RAM and
// the base is fixed.
void lines_enter(uint8_t* rdram, DedaraContext* ctx) {
    ctx->sp -= kLinesFrame;
    fset(rdram, ctx, kLinesRa, u32(ctx->ra));
    fset(rdram, ctx, kLinesList, u32(ctx->a0));
    fset(rdram, ctx, kLinesRecord, u32(ctx->a1));
    fset(rdram, ctx, kLinesAlpha, u32(ctx->a2) & 0xFFu);
    const int32_t n = static_cast<int32_t>(rd8(rdram, kCaptionLineCount));
    if (u32(ctx->a3) != 0) {
        fset(rdram, ctx, kLinesScale, float_bits(1.0f));
        fset(rdram, ctx, kLinesBase, float_bits(static_cast<float>(kCentredLift * n)));
    } else {
        fset(rdram, ctx, kLinesScale, rd32(rdram, kCaptionScale));
        fset(rdram, ctx, kLinesBase, float_bits(kBottomBase));
    }
    fset(rdram, ctx, kLinesIndex, 0);
}

// The arguments of line i's fe_draw_text, or false once every line is drawn.
bool line_arguments(uint8_t* rdram, DedaraContext* ctx) {
    const int32_t n = static_cast<int32_t>(rd8(rdram, kCaptionLineCount));
    const int32_t i = static_cast<int32_t>(fw(rdram, ctx, kLinesIndex));
    if (i >= n) return false;
    const float scale = bits_float(fw(rdram, ctx, kLinesScale));
    // The first line gets the largest y and the last stands one step above the base. Three centred
    // lines have a base of -60 and come out at 141, 74 and 7. Two lines under the picture at scale
    // 0.5 come out at -473 and -506.5.
    const float y = static_cast<float>((n - i) * kCaptionStep) * scale + bits_float(fw(rdram, ctx, kLinesBase));
    const uint32_t record = fw(rdram, ctx, kLinesRecord);
    ctx->a0 = reg(fw(rdram, ctx, kLinesList));
    // Text matrices go to the first free place in the frame's matrix area, at 64 bytes each.
    ctx->a1 = reg(rd32(rdram, record + kStateMatrixArea) + 64 * rd32(rdram, kFeMatrixCount));
    ctx->a2 = reg(rd32(rdram, rd32(rdram, kCaptionListCurrent) + 4 * static_cast<uint32_t>(i)));
    ctx->a3 = reg(float_bits(0.0f));
    fset(rdram, ctx, 0x10, float_bits(y));
    fset(rdram, ctx, 0x14, rd32(rdram, kCaptionDepth));
    fset(rdram, ctx, 0x18, kWhite);
    fset(rdram, ctx, 0x1C, kWhite);
    fset(rdram, ctx, 0x20, kWhite);
    fset(rdram, ctx, 0x24, fw(rdram, ctx, kLinesAlpha));
    fset(rdram, ctx, 0x28, float_bits(scale));
    return true;
}

// v0 is the number of matrices the text used. They have to be claimed before the next line's
// arguments are made, or that line would write over matrices the display list still points at.
void line_drawn(uint8_t* rdram, DedaraContext* ctx) {
    wr32(rdram, kFeMatrixCount, rd32(rdram, kFeMatrixCount) + u32(ctx->v0));
    fset(rdram, ctx, kLinesIndex, fw(rdram, ctx, kLinesIndex) + 1);
}

}  // namespace

// Draws the lines of the list that caption_list_select chose last. a0 is the display-list pointer
// word, a1 the frame record, a2 the alpha and a3 the choice of layout. The loop's state stays in
// the emulated frame, above the stack words passed to fe_draw_text.
void caption_lines_draw(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C6034, 0x801C6036);
    lines_enter(rdram, ctx);
    while (line_arguments(rdram, ctx)) {
        DEDARA_CALL(0x801C6036, kFeDrawText, fe_draw_text);
        line_drawn(rdram, ctx);
    }
    ctx->ra = reg(fw(rdram, ctx, kLinesRa));
    ctx->sp += kLinesFrame;
}

// Replaces the current projection, which then holds for the commands that follow in the list until
// another one is loaded.
void presentation_projection_load(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C61C8);
    const uint32_t list = u32(ctx->a0);
    // The mask turns the CPU address into the physical one the display list needs: 0x80123450
    // becomes 0x00123450.
    fe_append(rdram, list, 0x01030040u, mainloop::kScenePerspectiveMatrix & 0x1FFFFFFFu);  // projection, load
    fe_append(rdram, list, 0xBC000404u, 0x00000001u);  // clip ratio 1: RNX, RNY, RPX, RPY
    fe_append(rdram, list, 0xBC000C04u, 0x00000001u);
    // The two positive-side ratios are stored as -1 in 16 bits, the two negative-side ones above
    // as +1. The four have to agree in size for the clip box to be symmetrical.
    fe_append(rdram, list, 0xBC001404u, 0x0000FFFFu);
    fe_append(rdram, list, 0xBC001C04u, 0x0000FFFFu);
}

DEDARA_REGISTER(kSectionFrontEnd, 0x801C5BA0, dedara::kSizeToNext, presentation_sprite_load);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C5C34, dedara::kSizeToNext, presentation_camera_set);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C5CF8, dedara::kSizeToNext, presentation_sprite_point_set);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C5D3C, dedara::kSizeToNext, caption_list_select);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C5E08, dedara::kSizeToNext, fe_transition_screen);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C6034, dedara::kSizeToNext, caption_lines_draw);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C61C8, dedara::kSizeToNext, presentation_projection_load);

}  // namespace bmk::translated
