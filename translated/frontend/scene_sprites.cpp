// Fighters as sprites in the front end's scenes. The main code's sprite machinery reads
// its fighters from `match_setup`: the screen-data loader rewrites bytes 0 and 2 while the
// segment loader runs, maps the staging page at virtual 0 through TLB entry 0 and loads the
// resource 32 bytes into it, then puts the bytes back.
#include "translated/frontend/scene_sprites.h"

#include "dedara/tlb.h"
#include "frontend_kit.h"
#include "translated/frontend/helpers.h"
#include "translated/sprites/sprite_blit.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace frontend;
using namespace ram_access;

namespace {

// Each slot has its own image area and a work area half that size, so slot 1 begins 69920 and
// 34960 bytes after slot 0.
constexpr uint32_t kSlotImage = kTitleImageWork, kSlotImageSize = 69920u;  // over the title image's work area
constexpr uint32_t kSlotWork = 0x800B0B50u, kSlotWorkSize = 34960u;
constexpr uint32_t kSegmentEntrySize = 28u;
constexpr uint32_t kFirstSlotEntry = 2u;  // the front end's slots are entries 2-4
constexpr uint32_t kPage = 0x1000u;
constexpr uint32_t kResourceOffset = 32u;

// Slot s: entry s + 2 takes its buffer pair.
void point_slot(uint8_t* rdram, uint32_t slot) {
    // Slot 1 is entry 3, 84 bytes into the table. Only the first two words of the entry are
    // rewritten.
    const uint32_t entry = kSegmentEntry + kSegmentEntrySize * (slot + kFirstSlotEntry);
    wr32(rdram, entry + 0, kSlotImage + kSlotImageSize * slot);
    wr32(rdram, entry + 4, kSlotWork + kSlotWorkSize * slot);
}

}  // namespace

// Picks one side's fighter and variant out of the match set-up. The side counts from 1: side 1
// reads bytes 0 and 2, side 2 reads bytes 1 and 3. Side 0 leaves the scene's earlier fighter in
// place.
void fe_copy_match_bytes(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C5010);
    const uint32_t side = u32(ctx->a0) & 0xFFu;
    if (side == 0) return;
    wr8(rdram, kSceneFighter, rd8(rdram, kMatchSetup - 1 + side));
    wr8(rdram, kSceneFighterVariant, rd8(rdram, kMatchSetup + 1 + side));
}

namespace {

// Where fe_scene_start_from begins: at the top, or directly at one of its caption cases.
enum class SceneCase { Start, Case1, Case2, Case4 };

constexpr int64_t kStartFrame = 0x28;
// Selector and flag are saved here because they are needed after several calls that reuse the
// argument registers.
constexpr uint32_t kStartSelector = 0x18, kStartFlag = 0x1C, kStartRa = 0x24;
constexpr uint32_t kSceneTune = 42;
constexpr uint32_t kSceneOpeningSound = 349;

// Opens the frame and sets the arguments for fe_map_screen_data. Adding 128 sets the top bit of a
// fighter number below 128: fighter 8 is passed as 136. The callee hands all eight bits to the
// record loader but strips the top bit for the match set-up, which gets 8 again.
void start_enter(uint8_t* rdram, DedaraContext* ctx) {
    ctx->sp -= kStartFrame;
    wr32(rdram, FE_FRAME(kStartRa), u32(ctx->ra));
    wr32(rdram, FE_FRAME(kStartSelector), u32(ctx->a0));
    wr32(rdram, FE_FRAME(kStartFlag), u32(ctx->a1));
    const uint32_t c = rd8(rdram, kSceneFighter);
    ctx->a0 = (c + 128) & 0xFFu;
    ctx->a1 = rd8(rdram, kSceneFighterVariant);
    ctx->a2 = reg(kStagingBuffer);  // the staging buffer
    ctx->a3 = c;
}

// Puts the fill colour, flame and camera back to zero, so that nothing from the previous screen
// shows in this scene. It has to run before the camera matrices are built.
void start_clear(uint8_t* rdram, DedaraContext* ctx) {
    wr32(rdram, kFeFillBlue, 0);
    wr32(rdram, kFeFillGreen, 0);
    wr32(rdram, kFeFillRed, 0);
    wr8(rdram, kFeFlameOn, 0);
    // fe_scene_draw reads this flag as a size step: fighter 8 is drawn with factor 48 instead of
    // 56.
    wr8(rdram, kFeFighterRowFlags, rd8(rdram, kSceneFighter) == 8 ? 1 : 0);
    wr32(rdram, kCameraMoveTimer, 0);
    for (uint32_t a : {kCameraPitch, kCameraYaw, kCameraRoll, kCameraPosition, kCameraPosition + 4,
                       kCameraPosition + 8}) {
        wrf(rdram, a, 0.0f);
    }
    (void)ctx;
}

// Both values are picked up later by fe_scene_draw. A sound of 0 means the caption comes in
// silently.
void caption(uint8_t* rdram, uint32_t text, uint32_t sound) {
    wr32(rdram, kSceneCaption, text);
    wr16(rdram, kSceneSound, sound);
}

}  // namespace

// Each further entry runs its case of the caption switch, then the rest, in the routine's
// frame with the arguments the main entry kept there.
static void fe_scene_start_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own, SceneCase from) {
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x801C504C, 0x801C504E, 0x801C5056, 0x801C505E, 0x801C5066, 0x801C506E, 0x801C5076, 0,
        0x801C5170, 0x801C5076, 0,
        0x801C5190, 0x801C5076, 0,
        0x801C51AC, 0x801C5076, 0,
    };
    // Ties this entry to its own run of kEntrySites. The runs end with 0, and the three later
    // entries list just the one call they can still reach. A call added to the shared tail has to
    // appear in all four runs.
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x801C504E, 0x801C5056, 0x801C505E, 0x801C5066, 0x801C506E, 0x801C5076);
    // The later entries skip start_enter, because the stack pointer already stands at the
    // routine's frame; opening it again would lose the saved selector, flag and return address.
    // C++ doesn't allow a goto past an initialised local, so a new local between here and the
    // labels needs its own braces.
    switch (from) {
        case SceneCase::Start: break;
        case SceneCase::Case1: goto case1;
        case SceneCase::Case2: goto case2;
        case SceneCase::Case4: goto case4;
    }
    start_enter(rdram, ctx);
    DEDARA_CALL(0x801C504E, kFeMapScreenData, fe_map_screen_data);
    // Slot 0 takes the fighter's frames; fe_scene_draw draws from the same slot.
    ctx->a0 = 0;
    ctx->a1 = rd8(rdram, kSceneFighter);
    ctx->a2 = 1;
    DEDARA_CALL(0x801C5056, kFeSpriteFramesLoad, fe_sprite_frames_load);
    start_clear(rdram, ctx);
    DEDARA_CALL_VRAM(0x801C505E, kCameraMatricesBuild);
    ctx->a0 = reg(rd32(rdram, kSoundBankPtr));
    ctx->a1 = kSceneOpeningSound;
    ctx->a2 = reg(kSceneSoundRef);
    DEDARA_CALL_VRAM(0x801C5066, kSoundPlay);
    ctx->a0 = kSceneTune;
    DEDARA_CALL(0x801C506E, kFeMusicChange, fe_music_change);
    // Read back from the frame, since a0 has been reused by the calls above. 1 and 3 share a
    // caption, 2 has its own, and anything else, 0 included, takes the last one.
    switch (rd32(rdram, FE_FRAME(kStartSelector)) & 0xFFu) {
        case 1:
        case 3: goto case1;
        case 2: goto case2;
        default: goto case4;
    }
case1:
    // The three caption texts lie 8 bytes apart, at offsets 0, 8 and 16.
    caption(rdram, kSceneCaptionTexts, 380);
    goto rest;
case2:
    // The sound of 0 keeps fe_scene_draw from playing its two arrival sounds.
    caption(rdram, kSceneCaptionTexts + 8, 0);
    goto rest;
case4:
    caption(rdram, kSceneCaptionTexts + 16, 379);
rest:
    // All entries meet here. The flag is reduced to 0 or 1 and decides whether fe_scene_draw shows
    // its third caption.
    wr8(rdram, kSceneThirdCaption, (rd32(rdram, FE_FRAME(kStartFlag)) & 0xFFu) != 0 ? 1 : 0);
    // Normal speed again, in case the last run of the scene was sped up.
    wr8(rdram, kSceneSpeed, 1);
    DEDARA_CALL_VRAM(0x801C5076, kSceneSetupPresentation);
    // Closes the frame that start_enter opened, also for the entries that came in at a case label.
    ctx->ra = reg(rd32(rdram, FE_FRAME(kStartRa)));
    ctx->sp += kStartFrame;
}

void fe_scene_start(uint8_t* rdram, DedaraContext* ctx) { fe_scene_start_from(rdram, ctx, 0x801C504Cu, SceneCase::Start); }
void fe_scene_start_case_1(uint8_t* rdram, DedaraContext* ctx) { fe_scene_start_from(rdram, ctx, 0x801C5170u, SceneCase::Case1); }
void fe_scene_start_case_2(uint8_t* rdram, DedaraContext* ctx) { fe_scene_start_from(rdram, ctx, 0x801C5190u, SceneCase::Case2); }
void fe_scene_start_case_4(uint8_t* rdram, DedaraContext* ctx) { fe_scene_start_from(rdram, ctx, 0x801C51ACu, SceneCase::Case4); }

// Mode 6 has nothing to undo when it ends; the routine exists so that its address can be called.
void fe_mode6_exit_stub(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C5208);
    (void)rdram;
    (void)ctx;
}

namespace {

// fe_map_screen_data's frame: the TLB call's stack words, the saved set-up bytes, the
// arguments and the page gap.
constexpr int64_t kMapFrame = 0x40;
// The gap found by map_page is kept as well, because map_leave needs it after the record loader
// has run.
constexpr uint32_t kMapSaved0 = 0x18, kMapSaved2 = 0x1C, kMapCharacter = 0x20, kMapBuffer = 0x28,
                   kMapResource = 0x2C, kMapGap = 0x30, kMapRa = 0x3C;

// Saves the two set-up bytes before overwriting them; the other order would save the temporary
// values and map_leave would then restore those.
void map_enter(uint8_t* rdram, DedaraContext* ctx) {
    ctx->sp -= kMapFrame;
    wr32(rdram, FE_FRAME(kMapRa), u32(ctx->ra));
    wr32(rdram, FE_FRAME(kMapSaved0), rd8(rdram, kMatchSetup + 0));
    wr32(rdram, FE_FRAME(kMapSaved2), rd8(rdram, kMatchSetup + 2));
    wr32(rdram, FE_FRAME(kMapCharacter), u32(ctx->a0) & 0xFFu);
    wr32(rdram, FE_FRAME(kMapBuffer), u32(ctx->a2));
    wr32(rdram, FE_FRAME(kMapResource), u32(ctx->a3) & 0xFFFFu);
    // Unlike the set-up bytes this one isn't put back: fe_sprite_draw reads it later to recognise
    // the dark variant.
    wr8(rdram, kMappedVariant, u32(ctx->a1) & 0xFFu);
    wr8(rdram, kMatchSetup + 0, u32(ctx->a0) & 0x7Fu);
    wr8(rdram, kMatchSetup + 2, u32(ctx->a1) & 0xFFu);
}

// TLB entry 0 onto the staging page; then the loader's arguments.
void map_page(uint8_t* rdram, DedaraContext* ctx) {
    ctx->a0 = 0;
    // Entry 0 is released first, so that the new mapping doesn't meet an old one at the same
    // index.
    dedara::unmap_tlb_entry(rdram, ctx);
    const uint32_t buffer = rd32(rdram, FE_FRAME(kMapBuffer));
    // Distance up to the next 4 KB boundary, as a TLB page must start on one. A buffer ending in
    // 0x400 gives 0xC00, and one already aligned gives 0.
    const uint32_t gap = (kPage - buffer) & (kPage - 1);
    const uint32_t page = buffer + gap;
    wr32(rdram, FE_FRAME(kMapGap), gap);
    ctx->a0 = 0;
    ctx->a1 = 0;
    ctx->a2 = 0;
    // Drops the segment bits to get the physical address: 0x80100000 becomes 0x00100000.
    ctx->a3 = reg(page & 0x7FFFFFFu);
    // In the argument order of libultra's osMapTLB these two are the odd page, where -1 leaves it
    // unmapped, and the address space, where -1 means global.
    wr32(rdram, FE_FRAME(0x10), 0xFFFFFFFFu);
    wr32(rdram, FE_FRAME(0x14), 0xFFFFFFFFu);
    dedara::map_tlb_entry(rdram, ctx);
    ctx->a0 = 0;
    ctx->a1 = rd32(rdram, FE_FRAME(kMapCharacter));
    ctx->a2 = reg(page + kResourceOffset);
    ctx->a3 = rd32(rdram, FE_FRAME(kMapResource));
}

// Returns how much of the buffer is in use: the gap, the 32 bytes before the resource and the
// loader's returned length, rounded up to 8. With a gap of 3072 and a length of 1001 that is 4105,
// returned as 4112.
void map_leave(uint8_t* rdram, DedaraContext* ctx) {
    ctx->v0 = reg((rd32(rdram, FE_FRAME(kMapGap)) + kResourceOffset + u32(ctx->v0) + 7) & ~7u);
    wr8(rdram, kMatchSetup + 0, rd32(rdram, FE_FRAME(kMapSaved0)));
    wr8(rdram, kMatchSetup + 2, rd32(rdram, FE_FRAME(kMapSaved2)));
    ctx->ra = reg(rd32(rdram, FE_FRAME(kMapRa)));
    ctx->sp += kMapFrame;
}

}  // namespace

// The changed set-up bytes must stay in place across both calls, so they are restored only at the
// end. On return v0 is the number of buffer bytes used, which lets a caller put more data behind
// them.
void fe_map_screen_data(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C57B0, 0x801C57B2, 0x801C57BA);
    map_enter(rdram, ctx);
    DEDARA_CALL_VRAM(0x801C57B2, kLoadSegment);
    map_page(rdram, ctx);
    DEDARA_CALL_VRAM(0x801C57BA, kSpriteRecordLoad);
    map_leave(rdram, ctx);
}

// Loads one fighter's frames into a slot: a0 is the slot, a1 and a2 are passed on as 16-bit
// values. The slot's buffers and the cursor are set before the table lookup.
void fe_sprite_frames_load(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C58B4, 0x801C58B6);
    ctx->sp -= 0x20;
    wr32(rdram, FE_FRAME(0x1C), u32(ctx->ra));
    point_slot(rdram, u32(ctx->a0));
    wr32(rdram, kSpanCursor, 0);
    wr8(rdram, kSpriteKind, 0);
    // From here a0 is the segment entry and no longer the slot, so point_slot has to come first.
    ctx->a0 = reg(u32(ctx->a0) + kFirstSlotEntry);
    ctx->a1 = u32(ctx->a1) & 0xFFFFu;
    ctx->a2 = u32(ctx->a2) & 0xFFFFu;
    ctx->a3 = 0;
    wr32(rdram, FE_FRAME(0x10), 0);
    DEDARA_CALL_VRAM(0x801C58B6, kSpriteTableLookup);
    ctx->ra = reg(rd32(rdram, FE_FRAME(0x1C)));
    ctx->sp += 0x20;
}

namespace {

// fe_sprite_draw's frame: the blitter's four stack words, then the arguments.
constexpr int64_t kDrawFrame = 0x48;
// The flags, grey level and both scales are kept here because a second pass may need them after
// the first blit has used the registers.
constexpr uint32_t kDrawList = 0x20, kDrawX = 0x28, kDrawY = 0x2C, kDrawScale = 0x30, kDrawFlags = 0x34,
                   kDrawGrey = 0x38, kDrawTintScale = 0x40, kDrawRa = 0x44;
constexpr uint32_t kDarkVariant = 9;
constexpr uint32_t kG_DL = 0x06000000u;

// Takes over the arguments, points the slot's entry at its buffers again and prepares the shared
// blitter state.
void draw_enter(uint8_t* rdram, DedaraContext* ctx) {
    // The fifth to seventh arguments lie in the caller's frame, so they are read before the stack
    // pointer moves. Afterwards the same offsets would reach this routine's own frame.
    const uint32_t scale = rd32(rdram, FE_FRAME(16));
    const uint32_t flags = rd32(rdram, FE_FRAME(20)) & 0xFFu;
    const uint32_t grey = rd32(rdram, FE_FRAME(24)) & 0xFFu;
    ctx->sp -= kDrawFrame;
    wr32(rdram, FE_FRAME(kDrawRa), u32(ctx->ra));
    wr32(rdram, FE_FRAME(kDrawList), u32(ctx->a0));
    wr32(rdram, FE_FRAME(kDrawX), u32(ctx->a2));
    wr32(rdram, FE_FRAME(kDrawY), u32(ctx->a3));
    wr32(rdram, FE_FRAME(kDrawScale), scale);
    wr32(rdram, FE_FRAME(kDrawFlags), flags);
    wr32(rdram, FE_FRAME(kDrawGrey), grey);
    const uint32_t slot = u32(ctx->a1);
    point_slot(rdram, slot);
    const bool dark = rd8(rdram, kMappedVariant) == kDarkVariant;
    wr32(rdram, kImageSlotIndex, slot + kFirstSlotEntry);
    wr16(rdram, kBlitPrimAlpha, 128);
    // Vertical scale of the tinted pass: three times the normal scale for the dark variant, half
    // of it otherwise. A scale of 100 gives 300 or 50.
    wr32(rdram, FE_FRAME(kDrawTintScale), dark ? (6u * scale) >> 1 : scale >> 1);
}

// The dark variant forces the tinted pass whatever the flags say; other fighters get it through
// flag 4.
bool tinted_pass(const uint8_t* rdram, const DedaraContext* ctx) {
    return rd8(rdram, kMappedVariant) == kDarkVariant || (rd32(rdram, FE_FRAME(kDrawFlags)) & 4u) != 0;
}

// The blitter's arguments for one pass.
void blit_arguments(uint8_t* rdram, DedaraContext* ctx, uint32_t vertical, uint32_t mode) {
    const uint32_t flags = rd32(rdram, FE_FRAME(kDrawFlags));
    ctx->a0 = reg(rd32(rdram, FE_FRAME(kDrawList)));
    ctx->a1 = reg(rd32(rdram, FE_FRAME(kDrawX)));
    ctx->a2 = reg(rd32(rdram, FE_FRAME(kDrawY)));
    ctx->a3 = reg(rd32(rdram, FE_FRAME(kDrawScale)));
    wr32(rdram, FE_FRAME(16), vertical);
    wr32(rdram, FE_FRAME(20), mode);
    // Flag bits 0 and 1 become separate words of 0 or 1: flags of 3 give 1 and 1, flags of 4 give
    // 0 and 0.
    wr32(rdram, FE_FRAME(24), flags & 1u);
    wr32(rdram, FE_FRAME(28), (flags & 2u) >> 1);
}

// Appends the sprite list and the colours for the tinted pass, then sets the blitter's arguments
// with mode 1.
void tint_setup(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t list = rd32(rdram, FE_FRAME(kDrawList));
    fe_append(rdram, list, kG_DL, kSceneSpriteList);
    // Primitive colour black with full alpha.
    fe_append(rdram, list, 0xFA000100u, 0x000000FFu);
    // The grey level goes into the environment colour with alpha 0: level 40 gives 0x28282800.
    fe_append(rdram, list, 0xFB000000u, rd32(rdram, FE_FRAME(kDrawGrey)) * 0x01010100u);
    blit_arguments(rdram, ctx, rd32(rdram, FE_FRAME(kDrawTintScale)), 1);
}

// Appends the sprite list again, because the tinted pass may have changed the state in between;
// mode 0 and equal scales follow.
void normal_setup(uint8_t* rdram, DedaraContext* ctx) {
    fe_append(rdram, rd32(rdram, FE_FRAME(kDrawList)), kG_DL, kSceneSpriteList);
    blit_arguments(rdram, ctx, rd32(rdram, FE_FRAME(kDrawScale)), 0);
}

}  // namespace

// One or two passes. The dark variant gets the tinted pass alone, flag 4 gets the tinted pass and
// then the normal one over it, and the rest get just the normal pass.
void fe_sprite_draw(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C5978, 0x801C597A, 0x801C5982);
    draw_enter(rdram, ctx);
    if (tinted_pass(rdram, ctx)) {
        tint_setup(rdram, ctx);
        DEDARA_CALL(0x801C597A, 0x8001ECB4u, sprite_blit);
        // Tested again after the blit because tinted_pass is also true for flag 4, which still
        // needs its normal pass.
        if (rd8(rdram, kMappedVariant) == kDarkVariant) goto done;
    }
    normal_setup(rdram, ctx);
    DEDARA_CALL(0x801C5982, 0x8001ECB4u, sprite_blit);
done:
    // Both paths end with perspective correction for textures turned on, so the drawing that
    // follows doesn't depend on which passes ran.
    fe_append(rdram, rd32(rdram, FE_FRAME(kDrawList)), 0xBA001301u, 0x00080000u);
    ctx->ra = reg(rd32(rdram, FE_FRAME(kDrawRa)));
    ctx->sp += kDrawFrame;
}

DEDARA_REGISTER(kSectionFrontEnd, 0x801C5010, dedara::kSizeToNext, fe_copy_match_bytes);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C504C, dedara::kSizeToNext, fe_scene_start);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C5170, dedara::kSizeToNext, fe_scene_start_case_1);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C5190, dedara::kSizeToNext, fe_scene_start_case_2);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C51AC, dedara::kSizeToNext, fe_scene_start_case_4);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C5208, dedara::kSizeToNext, fe_mode6_exit_stub);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C57B0, dedara::kSizeToNext, fe_map_screen_data);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C58B4, dedara::kSizeToNext, fe_sprite_frames_load);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C5978, dedara::kSizeToNext, fe_sprite_draw);

}  // namespace bmk::translated
