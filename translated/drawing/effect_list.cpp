// The fight's effect list as screen-aligned texture rectangles. The call loads its images
// into texture memory (the common image always, the character-2, character-7 and scene-7
// images when the match has them), then walks the 200 effect records: each live one is
// placed in the scene, kept or left by its depth against fighter 1 (pass 1 the farther
// ones, pass 0 the others), given colour and mode commands when they differ from the
// previous effect's, sized by its distance and drawn as one rectangle.
//
// The working state lives in the routine's frame, so that each registered entry runs the
// rest of the routine from the state the stretch before it leaves. The routine takes the
// write position itself and returns the new one; every command passes the bounded append
// of the frame's display-list buffer.
#include "translated/drawing/effect_list.h"

#include "dedara/kit.h"
#include "dedara/os_replacements.h"
#include "drawing_kit.h"
#include "translated/boot/routines.h"
#include "translated/camera/routines.h"
#include "translated/fight/fight_ram.h"
#include "translated/mainloop/callees.h"
#include "translated/sections.h"
#include "translated/sprites/routines.h"
#include "translated/sprites/sprites_ram.h"

namespace bmk::translated {

using namespace drawing;
using namespace effect_list_frame;
using mainloop::callee::kEffectListDraw;
using mainloop::callee::kSpriteTableLookup;
using os_vram::kVirtualToPhysical;
using sprites_ram::kSegHeight;   // rows
using sprites_ram::kSegOriginX;
using sprites_ram::kSegOriginY;
using sprites_ram::kSegWidth;    // drawn width
using sprites_ram::kSegWidth2;   // row length

namespace {

// Entries.
constexpr uint32_t kFunc800272F0 = 0x800272F0u;  // loop head
constexpr uint32_t kFunc80027478 = 0x80027478u;  // colour cases 0-4
constexpr uint32_t kFunc800274C4 = 0x800274C4u;
constexpr uint32_t kFunc80027510 = 0x80027510u;
constexpr uint32_t kFunc80027558 = 0x80027558u;
constexpr uint32_t kFunc800275A0 = 0x800275A0u;
constexpr uint32_t kFunc80027618 = 0x80027618u;  // kind 3
constexpr uint32_t kFunc800276E4 = 0x800276E4u;  // kind 16
constexpr uint32_t kFunc800277A8 = 0x800277A8u;  // kind 7
constexpr uint32_t kFunc8002785C = 0x8002785Cu;  // the other kinds

constexpr uint32_t kEffectStateList = 0x80047D30u;  // the effect drawing's fixed state list (game data)

// `effect_entry` fields.
constexpr uint32_t kEffectKind = 0x00u;
constexpr uint32_t kEffectOwnerOrEighths = 0x01u;
constexpr uint32_t kEffectX = 0x04u;
constexpr uint32_t kEffectDepth = 0x08u;
constexpr uint32_t kEffectHeight = 0x0Cu;
constexpr uint32_t kEffectColourValue = 0x18u;

// Images: their index in the frame, slot, sprite record and sprite-set byte.
constexpr uint32_t kImageCommon = 0, kImageChar2 = 1, kImageChar7 = 2, kImageScene7 = 3;
constexpr uint32_t kImages = 4;
constexpr uint32_t kCommonSlot = 10;
constexpr uint32_t kChar2Slot = 28;
constexpr uint32_t kChar7SlotBase = 22;
constexpr uint32_t kScene7Slot = 32;
constexpr uint32_t kChar2Record = 150, kChar7Record = 166, kScene7Record = 200;
constexpr uint32_t kChar2SpriteKind = 11, kChar7SpriteKind = 6, kScene7SpriteKind = 0;
constexpr uint32_t kChar2 = 2, kChar7 = 7, kScene7 = 7;
constexpr uint32_t kScene7Variant = 2;
constexpr uint32_t kChar7Frames = 9;
constexpr uint32_t kPhaseB = 8;  // byte of `anim_counters`

// How one image goes into texture memory (its tiles, place and format).
struct ImageLoad {
    bool sixteen_bit;
    bool pipe_sync;
    uint32_t load_tile[2];
    uint32_t draw_tile_w0, draw_tile_w1;
    uint32_t size_base;
    uint32_t image_w0;
    uint32_t image_word;  // the slot word whose address the texture-image command takes
    uint32_t block_base;
};
constexpr ImageLoad kLoads[kImages] = {
    {false, false, {0xF5700000u, 0x00080200u}, 0xF5680000u, 0x01080200u, 0x01000000u, 0xFD900000u, 0x04, 0x00000000u},
    {true, true, {0xF5100018u, 0x02080200u}, 0xF5100018u, 0x03080200u, 0x03000000u, 0xFD100000u, 0x00, 0x02000000u},
    {false, true, {0xF5900054u, 0x04080200u}, 0xF5880054u, 0x05080200u, 0x05000000u, 0xFD900000u, 0x04, 0x04000000u},
    {false, true, {0xF59000EAu, 0x06080200u}, 0xF58800EAu, 0x07080200u, 0x07000000u, 0xFD900000u, 0x04, 0x06000000u},
};
constexpr int32_t kMaxLoadTexel = 2047;

// Colour cases: primitive and environment colours.
constexpr uint32_t kCases = 5;
constexpr uint32_t kPrim[kCases] = {0xC0FFC0FFu, 0xFFC0C0FFu, 0xC0C0FFFFu, 0xFFFFC0FFu, 0xFFFFFFFFu};
constexpr uint32_t kEnv[kCases] = {0x00FF00FFu, 0xFF0000FFu, 0x0000FFFFu, 0xFFFF00FFu, 0x00FFFFFFu};
constexpr int32_t kNoColour = -1;
constexpr uint32_t kKind8Case = 3;

// Modes: the mode commands after the pipe sync, and each mode's image and draw tile.
struct Mode {
    uint32_t mode;
    uint32_t image;
    uint32_t tile;
    uint32_t count;
    uint32_t commands[6][2];
};
constexpr Mode kModes[] = {
    {1, kImageCommon, 1, 3,
     {{0xFC30FE61u, 0x55FEF379u}, {0xB900031Du, 0x00504240u}, {0xB9000002u, 0x00000000u}}},
    {3, kImageChar2, 3, 4,
     {{0xFCFFFFFFu, 0xFFFCF279u}, {0xB900031Du, 0x0F0A4000u}, {0xB9000002u, 0x00000001u}, {0xF9000000u, 0x00000001u}}},
    {7, kImageScene7, 7, 5,
     {{0xFC313262u, 0x5566DB6Du}, {0xFA000100u, 0xFFFF00FFu}, {0xFB000000u, 0xFF000000u},
      {0xB900031Du, 0x00504240u}, {0xB9000002u, 0x00000000u}}},
    {16, kImageChar7, 5, 6,
     {{0xFC313262u, 0x5566DB6Du}, {0xFA000100u, 0x404040FFu}, {0xFB000000u, 0x00000000u},
      {0xB900031Du, 0x0F0A4000u}, {0xB9000002u, 0x00000001u}, {0xF9000000u, 0x00000001u}}},
};
constexpr uint32_t kModeCommon = 0, kModeKind3 = 1, kModeKind7 = 2, kModeKind16 = 3;

constexpr uint32_t kSetPrimColour = 0xFA000100u;
constexpr uint32_t kSetEnvColour = 0xFB000000u;
constexpr uint32_t kKind8Prim = 0xFFFFC0FFu, kKind8Env = 0xFFFF00FFu;
constexpr uint32_t kSetTileSize = 0xF2000000u;
constexpr uint32_t kLoadSync = 0xE6000000u;
constexpr uint32_t kLoadBlock = 0xF3000000u;
constexpr uint32_t kTextureRectangle = 0xE4000000u;
constexpr uint32_t kRdpHalf2 = 0xB3000000u;
constexpr uint32_t kRdpHalfCont = 0xB2000000u;

constexpr uint32_t kHideFrom = 49;           // the fading player's level from which its kind-3 effects hide
constexpr uint32_t kSmallestFactor = 700;    // sizes below it are drawn with it
constexpr uint32_t kScreenRight = 0x140000;  // 320 pixels in 1/4096
constexpr uint32_t kScreenBottom = 0xF0000;  // 240 pixels
constexpr uint32_t kStepNumerator = 0x400000;

int32_t s32(uint32_t v) { return static_cast<int32_t>(v); }

uint32_t fw(const uint8_t* rdram, const DedaraContext* ctx, int64_t off) { return frame_rd(rdram, ctx, off); }
void fset(uint8_t* rdram, DedaraContext* ctx, int64_t off, uint32_t v) { frame_wr(rdram, ctx, off, v); }
uint32_t frame_addr(const DedaraContext* ctx, int64_t off) { return u32(ctx->sp + off); }

uint32_t slot_record(uint32_t slot) { return kSegmentEntry + kSegmentEntrySize * slot; }

// Appends at the position kept in the frame.
void put(uint8_t* rdram, DedaraContext* ctx, uint32_t w0, uint32_t w1) {
    fset(rdram, ctx, kPosition, dedara::dl_put(rdram, fw(rdram, ctx, kPosition), frame_dl_buffer(rdram), w0, w1));
}

// --- Frame ---------------------------------------------------------------------------------

void make_frame(uint8_t* rdram, DedaraContext* ctx) {
    ctx->sp -= kSize;
    fset(rdram, ctx, kSaveRa, u32(ctx->ra));
    fset(rdram, ctx, kPosition, u32(ctx->a0));
    fset(rdram, ctx, kPass, u32(ctx->a1) & 0xFFu);
}

void leave_frame(uint8_t* rdram, DedaraContext* ctx) {
    ctx->v0 = reg(fw(rdram, ctx, kPosition));
    ctx->ra = reg(fw(rdram, ctx, kSaveRa));
    ctx->sp += kSize;
}

// --- Texture set-up ------------------------------------------------------------------------

void start(uint8_t* rdram, DedaraContext* ctx) {
    wr32(rdram, kImageSlotIndex, kCommonSlot);
    put(rdram, ctx, kCallList, kEffectStateList);
    fset(rdram, ctx, kChar7Slot, kChar7SlotBase);
    fset(rdram, ctx, kLoaded, 0);
    fset(rdram, ctx, kImage, kImageCommon);
}

// The player (0 or 1) who plays `character`, player 1 first; -1 when neither does.
int32_t player_of(const uint8_t* rdram, uint32_t character) {
    if (rd8(rdram, sprites_ram::kMatchSetup) == character) return 0;
    if (rd8(rdram, sprites_ram::kMatchSetup + 1) == character) return 1;
    return -1;
}

bool bank_loaded(const uint8_t* rdram) {
    return rd8(rdram, sprites_ram::kSpriteLoadFlags + sprites_ram::kBankLoadedFlag) != 0;
}

// Whether the current image is loaded in this call, and whether a lookup fills its slot
// first (its arguments are then set).
enum class ImageStep { Skip, Load, LookupAndLoad };
ImageStep image_head(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t image = fw(rdram, ctx, kImage);
    const int32_t phase_a = rd32s(rdram, kAnimCounters);
    int32_t player = 0;
    uint32_t slot = 0, record = 0, frame = 0, variant = 0, kind = 0;
    switch (image) {
        case kImageCommon:
            return ImageStep::Load;
        case kImageChar2:
            player = player_of(rdram, kChar2);
            if (player < 0) return ImageStep::Skip;
            slot = kChar2Slot, record = kChar2Record, frame = static_cast<uint32_t>(phase_a);
            variant = static_cast<uint32_t>(player), kind = kChar2SpriteKind;
            break;
        case kImageChar7:
            player = player_of(rdram, kChar7);
            if (player < 0) return ImageStep::Skip;
            slot = kChar7SlotBase + static_cast<uint32_t>(player);
            fset(rdram, ctx, kChar7Slot, slot);
            record = kChar7Record, frame = static_cast<uint32_t>(phase_a % static_cast<int32_t>(kChar7Frames));
            variant = static_cast<uint32_t>(player), kind = kChar7SpriteKind;
            break;
        default:
            if (rd8(rdram, kSceneNumber) != kScene7) return ImageStep::Skip;
            slot = kScene7Slot, record = kScene7Record, frame = rd8(rdram, kAnimCounters + kPhaseB);
            variant = kScene7Variant, kind = kScene7SpriteKind;
            break;
    }
    // The characters' images are looked up only while the second bank is not loaded
    // (their loads then reuse what their slots hold); the scene image always.
    if (image != kImageScene7 && bank_loaded(rdram)) return ImageStep::Load;
    wr8(rdram, sprites_ram::kSpriteKind, kind);
    ctx->a0 = reg(slot);
    ctx->a1 = reg(record);
    ctx->a2 = reg(frame);
    ctx->a3 = reg(variant);
    fset(rdram, ctx, kArg4, 0);
    return ImageStep::LookupAndLoad;
}

uint32_t image_slot(const uint8_t* rdram, const DedaraContext* ctx, uint32_t image) {
    switch (image) {
        case kImageCommon:
            return kCommonSlot;
        case kImageChar2:
            return kChar2Slot;
        case kImageChar7:
            return fw(rdram, ctx, kChar7Slot);
        default:
            return kScene7Slot;
    }
}

// The image's address goes to the translation.
void image_address_argument(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t image = fw(rdram, ctx, kImage);
    ctx->a0 = reg(rd32(rdram, slot_record(image_slot(rdram, ctx, image)) + kLoads[image].image_word));
}

// The load commands of the current image, its sizes kept for the drawing.
void image_load(uint8_t* rdram, DedaraContext* ctx) {
    fset(rdram, ctx, kPhysical, u32(ctx->v0));
    const uint32_t image = fw(rdram, ctx, kImage);
    const ImageLoad& l = kLoads[image];
    const uint32_t e = slot_record(image_slot(rdram, ctx, image));
    const uint32_t w = static_cast<uint32_t>(rd16s(rdram, e + kSegWidth2));
    const uint32_t h = static_cast<uint32_t>(rd16s(rdram, e + kSegHeight));
    const uint32_t w8 = (w + 7u) & 0xFFF8u;
    fset(rdram, ctx, kImageSizes + 8 * image, static_cast<uint32_t>(rd16s(rdram, e + kSegWidth)));
    fset(rdram, ctx, kImageSizes + 8 * image + 4, h);
    fset(rdram, ctx, kLoaded, fw(rdram, ctx, kLoaded) | 1u << image);

    const uint32_t texels = w8 * h;
    const int32_t n = l.sixteen_bit ? s32(texels) : s32(texels + 1u) >> 1;
    const int32_t last = n - 1 < kMaxLoadTexel ? n - 1 : kMaxLoadTexel;
    const uint32_t line = l.sixteen_bit ? (((2u * w + 7u) >> 3) & 0x1FFu) << 9 : (((w + 7u) >> 3) & 0x1FFu) << 9;

    put(rdram, ctx, l.load_tile[0], l.load_tile[1]);
    put(rdram, ctx, l.draw_tile_w0 | line, l.draw_tile_w1);
    put(rdram, ctx, kSetTileSize, l.size_base | (((w8 - 1u) << 14) & 0xFFC000u) | ((4u * h - 4u) & 0xFFCu));
    put(rdram, ctx, kLoadSync, 0);
    if (l.pipe_sync) put(rdram, ctx, kPipeSync, 0);
    put(rdram, ctx, l.image_w0, fw(rdram, ctx, kPhysical));
    put(rdram, ctx, kLoadBlock, l.block_base | ((static_cast<uint32_t>(last) & 0xFFFu) << 12));
}

// On to the next image; false after the last.
bool next_image(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t image = fw(rdram, ctx, kImage) + 1;
    fset(rdram, ctx, kImage, image);
    return image < kImages;
}

// --- The walk --------------------------------------------------------------------------------

void walk_start(uint8_t* rdram, DedaraContext* ctx) {
    fset(rdram, ctx, kMode, 0);
    fset(rdram, ctx, kColour, static_cast<uint32_t>(kNoColour));
    fset(rdram, ctx, kEntry, fight_ram::kEffectList);
}

uint32_t entry_of(const uint8_t* rdram, const DedaraContext* ctx) { return fw(rdram, ctx, kEntry); }
uint32_t kind_of(const uint8_t* rdram, const DedaraContext* ctx) { return rd8(rdram, entry_of(rdram, ctx) + kEffectKind); }

// Top of an iteration. True when the effect is live (the scene point's arguments are set).
bool entry_head(uint8_t* rdram, DedaraContext* ctx) {
    fset(rdram, ctx, kHide, 0);
    const uint32_t e = entry_of(rdram, ctx);
    if (rd8(rdram, e + kEffectKind) == 0) return false;
    ctx->a0 = reg(rd32(rdram, e + kEffectX));
    ctx->a1 = reg(rd32(rdram, e + kEffectDepth));
    ctx->a2 = reg(rd32(rdram, e + kEffectHeight));
    ctx->a3 = reg(frame_addr(ctx, kScenePoint));
    fset(rdram, ctx, kArg4, frame_addr(ctx, kScenePoint + 4));
    fset(rdram, ctx, kArg5, frame_addr(ctx, kScenePoint + 8));
    return true;
}

// The scene point in f12, f14 and a2, the output word's address in a3.
void scene_point_arguments(uint8_t* rdram, DedaraContext* ctx, int64_t out) {
    dedara::fpr_s(ctx, 12) = bits_float(fw(rdram, ctx, kScenePoint));
    dedara::fpr_s(ctx, 14) = bits_float(fw(rdram, ctx, kScenePoint + 4));
    ctx->a2 = reg(fw(rdram, ctx, kScenePoint + 8));
    ctx->a3 = reg(frame_addr(ctx, out));
}

// Pass 0 keeps the effects at least as near as fighter 1, pass 1 the farther ones.
bool in_pass(const uint8_t* rdram, const DedaraContext* ctx) {
    const uint32_t p = fw(rdram, ctx, kNearness);
    const uint32_t fighter = rd32(rdram, fight_ram::kFightObject + fight_ram::kObjDepth);
    switch (fw(rdram, ctx, kPass)) {
        case 0:
            return p >= fighter;
        case 1:
            return p < fighter;
        default:
            return false;
    }
}

// The colour step. The colour case to append goes to v1; false when none is appended.
bool colour_step(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t kind = kind_of(rdram, ctx);
    if (kind == 3 || kind == 7 || kind == 16) {
        fset(rdram, ctx, kColour, static_cast<uint32_t>(kNoColour));
        return false;
    }
    if (kind == 8) {
        if (fw(rdram, ctx, kColour) != kKind8Case) {
            put(rdram, ctx, kPipeSync, 0);
            put(rdram, ctx, kSetPrimColour, kKind8Prim);
            put(rdram, ctx, kSetEnvColour, kKind8Env);
            fset(rdram, ctx, kColour, kKind8Case);
        }
        return false;
    }
    const uint32_t q = rd8(rdram, entry_of(rdram, ctx) + kEffectColourValue) / 10u;
    if (q == fw(rdram, ctx, kColour)) return false;
    ctx->v1 = q < kCases ? q : kCases - 1;
    return true;
}

void colour_case(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t c = u32(ctx->v1);
    put(rdram, ctx, kPipeSync, 0);
    put(rdram, ctx, kSetPrimColour, kPrim[c]);
    put(rdram, ctx, kSetEnvColour, kEnv[c]);
    fset(rdram, ctx, kColour, c);
}

// The kind case (index into kModes) of the current effect, in v1.
void kind_dispatch(uint8_t* rdram, DedaraContext* ctx) {
    switch (kind_of(rdram, ctx)) {
        case 3:
            ctx->v1 = kModeKind3;
            break;
        case 7:
            ctx->v1 = kModeKind7;
            break;
        case 16:
            ctx->v1 = kModeKind16;
            break;
        default:
            ctx->v1 = kModeCommon;
            break;
    }
}

// The mode step and the rest before the screen position. False when the effect is not
// drawn; else the screen position's arguments are set.
bool mode_step(uint8_t* rdram, DedaraContext* ctx) {
    const Mode& m = kModes[u32(ctx->v1)];
    if (fw(rdram, ctx, kMode) != m.mode) {
        put(rdram, ctx, kPipeSync, 0);
        for (uint32_t i = 0; i < m.count; ++i) put(rdram, ctx, m.commands[i][0], m.commands[i][1]);
        fset(rdram, ctx, kMode, m.mode);
    }
    wr32(rdram, kImageSlotIndex, image_slot(rdram, ctx, m.image));
    const uint32_t p = fw(rdram, ctx, kNearness);
    uint32_t s = m.mode == 1 ? (3u * p) >> 2 : p;

    const uint32_t e = entry_of(rdram, ctx);
    const uint32_t kind = rd8(rdram, e + kEffectKind);
    const uint32_t b = rd8(rdram, e + kEffectOwnerOrEighths);
    if (kind == 3 && rd8(rdram, fight_ram::kLastHitterChangeMark) >= kHideFrom &&
        b + 1u == rd8(rdram, fight_ram::kLastHitter)) {
        fset(rdram, ctx, kHide, 1);
    }
    if (bank_loaded(rdram) && (kind == 3 || kind == 16)) return false;
    // An image that this call did not load is not drawn.
    if ((fw(rdram, ctx, kLoaded) & 1u << m.image) == 0) return false;
    if ((kind == 1 || kind == 8) && b < 8) s = (s * b) >> 3;
    if (rd16(rdram, fight_ram::kSequenceCount) != 0 && kind != 3) s = 2u * s;
    fset(rdram, ctx, kSizeFactor, s);
    scene_point_arguments(rdram, ctx, kScreenX);
    fset(rdram, ctx, kArg4, frame_addr(ctx, kScreenY));
    return true;
}

// The corner, the size check and the rectangle.
void rectangle(uint8_t* rdram, DedaraContext* ctx) {
    uint32_t s = fw(rdram, ctx, kSizeFactor);
    const uint32_t e = slot_record(rd32(rdram, kImageSlotIndex));
    const uint32_t ox = static_cast<uint32_t>(rd16s(rdram, e + kSegOriginX));
    const uint32_t oy = static_cast<uint32_t>(rd16s(rdram, e + kSegOriginY));
    const uint32_t h = static_cast<uint32_t>(rd16s(rdram, e + kSegHeight));
    const uint32_t x0 = static_cast<uint32_t>(s32(fw(rdram, ctx, kScreenX)) >> 4) - s * ox;
    const uint32_t y0 = static_cast<uint32_t>(s32(fw(rdram, ctx, kScreenY)) >> 4) - s * h + s * oy;
    if (s < kSmallestFactor) s = kSmallestFactor;
    if (fw(rdram, ctx, kHide) != 0) return;
    if (s32(x0) <= 0 || s32(y0) <= 0 || x0 >= kScreenRight || y0 >= kScreenBottom) return;

    const Mode& m = kModes[u32(ctx->v1)];
    const uint32_t wd = fw(rdram, ctx, kImageSizes + 8 * m.image);
    const uint32_t hd = fw(rdram, ctx, kImageSizes + 8 * m.image + 4);
    const uint32_t xl = (x0 >> 10) & 0xFFFu, yl = (y0 >> 10) & 0xFFFu;
    const uint32_t xh = ((x0 + wd * s) >> 10) & 0xFFFu, yh = ((y0 + hd * s) >> 10) & 0xFFFu;
    const float fraction = static_cast<float>(s32(y0)) / 4096.0f - static_cast<float>(s32(y0) >> 12);
    const uint32_t t = static_cast<uint32_t>(dedara::trunc_w_s(32.0f - 32.0f * fraction));
    const uint32_t d = kStepNumerator / s;
    put(rdram, ctx, kTextureRectangle | xh << 12 | yh, m.tile << 24 | xl << 12 | yl);
    put(rdram, ctx, kRdpHalf2, t & 0xFFFFu);
    put(rdram, ctx, kRdpHalfCont, d << 16 | (d & 0xFFFFu));
}

// On to the next effect; false after the last.
bool next_entry(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t next = entry_of(rdram, ctx) + fight_ram::kEffectEntrySize;
    fset(rdram, ctx, kEntry, next);
    return next != fight_ram::kEffectListEnd;
}

void finish(uint8_t* rdram, DedaraContext* ctx) {
    put(rdram, ctx, kPipeSync, 0);
    put(rdram, ctx, kOtherModeLAlphaCompare, 0);
    leave_frame(rdram, ctx);
}

// The routine from `own`, its main entry or one of its later entries.
void effect_list_draw_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own) {
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x80026B98, 0x80026B9A, 0x80026BA2, 0x80026BAA, 0x80026BB2, 0x80026BBA, 0x80026BC2, 0,
        0x800272F0, 0x80026BAA, 0x80026BB2, 0x80026BBA, 0x80026BC2, 0,
        0x80027478, 0x80026BAA, 0x80026BB2, 0x80026BBA, 0x80026BC2, 0,
        0x800274C4, 0x80026BAA, 0x80026BB2, 0x80026BBA, 0x80026BC2, 0,
        0x80027510, 0x80026BAA, 0x80026BB2, 0x80026BBA, 0x80026BC2, 0,
        0x80027558, 0x80026BAA, 0x80026BB2, 0x80026BBA, 0x80026BC2, 0,
        0x800275A0, 0x80026BAA, 0x80026BB2, 0x80026BBA, 0x80026BC2, 0,
        0x80027618, 0x80026BAA, 0x80026BB2, 0x80026BBA, 0x80026BC2, 0,
        0x800276E4, 0x80026BAA, 0x80026BB2, 0x80026BBA, 0x80026BC2, 0,
        0x800277A8, 0x80026BAA, 0x80026BB2, 0x80026BBA, 0x80026BC2, 0,
        0x8002785C, 0x80026BAA, 0x80026BB2, 0x80026BBA, 0x80026BC2, 0,
    };
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x80026B9A, 0x80026BA2, 0x80026BAA, 0x80026BB2, 0x80026BBA, 0x80026BC2);
    switch (own) {
        case kEffectListDraw:
            break;
        case kFunc800272F0:
            goto loop_head;
        case kFunc80027478: case kFunc800274C4: case kFunc80027510: case kFunc80027558: case kFunc800275A0:
            ctx->v1 = own == kFunc80027478   ? 0
                      : own == kFunc800274C4 ? 1
                      : own == kFunc80027510 ? 2
                      : own == kFunc80027558 ? 3
                                            : 4;
            goto colour;
        case kFunc80027618:
            ctx->v1 = kModeKind3;
            goto mode;
        case kFunc800276E4:
            ctx->v1 = kModeKind16;
            goto mode;
        case kFunc800277A8:
            ctx->v1 = kModeKind7;
            goto mode;
        default:
            ctx->v1 = kModeCommon;
            goto mode;
    }

    make_frame(rdram, ctx);
    start(rdram, ctx);
image_next:
    switch (image_head(rdram, ctx)) {
        case ImageStep::Skip:
            goto image_step;
        case ImageStep::Load:
            goto image_address;
        case ImageStep::LookupAndLoad:
            break;
    }
    DEDARA_CALL(0x80026B9A, kSpriteTableLookup, sprite_table_lookup);
image_address:
    image_address_argument(rdram, ctx);
    DEDARA_CALL(0x80026BA2, kVirtualToPhysical, dedara::virtual_to_physical_dedara);
    image_load(rdram, ctx);
image_step:
    if (next_image(rdram, ctx)) goto image_next;
    walk_start(rdram, ctx);

loop_head:
    if (!entry_head(rdram, ctx)) goto entry_step;
    DEDARA_CALL(0x80026BAA, mainloop::callee::kPointToScene, point_to_scene);
    scene_point_arguments(rdram, ctx, kNearness);
    DEDARA_CALL(0x80026BB2, mainloop::callee::kPointProject, point_project);
    if (!in_pass(rdram, ctx)) goto entry_step;
    if (!colour_step(rdram, ctx)) goto kind;
colour:
    colour_case(rdram, ctx);
kind:
    kind_dispatch(rdram, ctx);
mode:
    if (!mode_step(rdram, ctx)) goto entry_step;
    DEDARA_CALL(0x80026BBA, mainloop::callee::kDepthScale, depth_scale);
    rectangle(rdram, ctx);

entry_step:
    if (next_entry(rdram, ctx)) {
        if (own > kFunc800272F0) {
            // The loop head lies before this entry: its own entry runs the rest.
            DEDARA_CALL(0x80026BC2, kFunc800272F0, func_800272F0);
            return;
        }
        goto loop_head;
    }
    finish(rdram, ctx);
}

}  // namespace

void effect_list_draw(uint8_t* rdram, DedaraContext* ctx) { effect_list_draw_from(rdram, ctx, 0x80026B98); }
void func_800272F0(uint8_t* rdram, DedaraContext* ctx) { effect_list_draw_from(rdram, ctx, 0x800272F0); }
void func_80027478(uint8_t* rdram, DedaraContext* ctx) { effect_list_draw_from(rdram, ctx, 0x80027478); }
void func_800274C4(uint8_t* rdram, DedaraContext* ctx) { effect_list_draw_from(rdram, ctx, 0x800274C4); }
void func_80027510(uint8_t* rdram, DedaraContext* ctx) { effect_list_draw_from(rdram, ctx, 0x80027510); }
void func_80027558(uint8_t* rdram, DedaraContext* ctx) { effect_list_draw_from(rdram, ctx, 0x80027558); }
void func_800275A0(uint8_t* rdram, DedaraContext* ctx) { effect_list_draw_from(rdram, ctx, 0x800275A0); }
void func_80027618(uint8_t* rdram, DedaraContext* ctx) { effect_list_draw_from(rdram, ctx, 0x80027618); }
void func_800276E4(uint8_t* rdram, DedaraContext* ctx) { effect_list_draw_from(rdram, ctx, 0x800276E4); }
void func_800277A8(uint8_t* rdram, DedaraContext* ctx) { effect_list_draw_from(rdram, ctx, 0x800277A8); }
void func_8002785C(uint8_t* rdram, DedaraContext* ctx) { effect_list_draw_from(rdram, ctx, 0x8002785C); }

DEDARA_REGISTER(kSectionResident, 0x80026B98, dedara::kSizeToNext, effect_list_draw);
DEDARA_REGISTER(kSectionResident, 0x800272F0, dedara::kSizeToNext, func_800272F0);
DEDARA_REGISTER(kSectionResident, 0x80027478, dedara::kSizeToNext, func_80027478);
DEDARA_REGISTER(kSectionResident, 0x800274C4, dedara::kSizeToNext, func_800274C4);
DEDARA_REGISTER(kSectionResident, 0x80027510, dedara::kSizeToNext, func_80027510);
DEDARA_REGISTER(kSectionResident, 0x80027558, dedara::kSizeToNext, func_80027558);
DEDARA_REGISTER(kSectionResident, 0x800275A0, dedara::kSizeToNext, func_800275A0);
DEDARA_REGISTER(kSectionResident, 0x80027618, dedara::kSizeToNext, func_80027618);
DEDARA_REGISTER(kSectionResident, 0x800276E4, dedara::kSizeToNext, func_800276E4);
DEDARA_REGISTER(kSectionResident, 0x800277A8, dedara::kSizeToNext, func_800277A8);
DEDARA_REGISTER(kSectionResident, 0x8002785C, dedara::kSizeToNext, func_8002785C);

}  // namespace bmk::translated
