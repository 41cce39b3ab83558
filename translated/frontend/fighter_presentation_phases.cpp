// The presentation's later phases, after its scene: the picture read from the cartridge and
// shown with its caption lines, the caption text alone over the background elements, and
// the gallery of the player's icons under the spinning emblem; each fades in and out and
// ends on time. Scenes 1 and 5 fade their music down meanwhile.
#include "translated/frontend/fighter_presentation.h"

#include "frontend_kit.h"
#include "translated/audio/driver.h"
#include "translated/frontend/helpers.h"
#include "translated/frontend/images.h"
#include "translated/frontend/results.h"
#include "translated/frontend/settings.h"
#include "translated/frontend/text.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace frontend;
using namespace ram_access;

namespace {

constexpr uint32_t kPictureWorkWord = 0x802D3700u;  // 0 until the picture is loaded
constexpr uint32_t kMusicFade = 0x802D3738u;        // halfword, +768 per frame
// Eight bytes per scene; a start of 0 means that the scene has no picture.
constexpr uint32_t kPictureTable = 0x80291F28u;     // cartridge start and end per scene
constexpr uint32_t kPictureWorkArea = 0x800CA500u;  // inflate's work area; the packed picture behind it
constexpr uint32_t kPackedOffset = 0x2000u;
// The inflated image opens with 256 colours of three bytes, 0x300 in all, and the pixel indices
// follow.
constexpr uint32_t kPictureIndices = kTitleImageWork + 0x300u;
constexpr uint32_t kPictureList = 0x80291F90u;      // called before the picture and the icons
constexpr uint32_t kGalleryTitle1 = 0x802947B4u, kGalleryTitle1Second = 0x802947C0u, kGalleryTitle2 = 0x802947CCu;
constexpr uint32_t kIconLayouts = 0x80292020u;      // 22 bytes per icon count
// Players count from 1, so the base is moved back by one record of 16 bytes. Player 0 has no
// record.
constexpr uint32_t kPlayerRecords = mainloop::kPlayerLists - 16u;  // player q's record at + 16 q
constexpr uint32_t kPictureFrames = 500, kTextFrames = 700;
constexpr uint32_t kFadeStop = 31000, kFadeStep = 768;
constexpr uint32_t kScenesWithPictures = 11;

// The frame: the callees' stack words, the list word, the frame record, e, the fade level
// and the return address.
constexpr int64_t kPhaseFrame = 0x58;
// The outgoing stack arguments start at 0x10 and reach up to 0x3B at most, just below the first of
// these words.
constexpr uint32_t kPList = 0x40, kPRecord = 0x44, kPElapsed = 0x48, kPLevel = 0x4C, kPFade = 0x50, kPRa = 0x54;

uint32_t fw(const uint8_t* rdram, const DedaraContext* ctx, uint32_t off) { return rd32(rdram, FE_FRAME(off)); }
void fset(uint8_t* rdram, const DedaraContext* ctx, uint32_t off, uint32_t v) { wr32(rdram, FE_FRAME(off), v); }
uint32_t flags(const uint8_t* rdram) { return rd8(rdram, kPresentationFlags); }
uint32_t scene(const uint8_t* rdram) { return rd8(rdram, kPresentationSceneNumber); }
int32_t elapsed(const uint8_t* rdram, const DedaraContext* ctx) { return static_cast<int32_t>(fw(rdram, ctx, kPElapsed)); }
uint32_t list_word(const uint8_t* rdram, const DedaraContext* ctx) { return fw(rdram, ctx, kPList); }

bool fades_music(const uint8_t* rdram) { return scene(rdram) == 1 || scene(rdram) == 5; }

// The palette's RGB triplets become RGBA5551 halfwords in place, four colours a pass; a
// halfword never lies behind the triplet it comes from.
void palette_convert(uint8_t* rdram) {
    for (uint32_t k = 0; k < 256; k += 4) {
        uint32_t colour[4];
        for (uint32_t j = 0; j < 4; ++j) {
            const uint32_t at = kTitleImageWork + 3 * (k + j);
            // All four colours are read before any is written. Each channel keeps its top five
            // bits and the lowest bit is set for opaque: FF 80 08 becomes 0xF800 + 0x0400 + 0x0002
            // + 1 = 0xFC03.
            const uint32_t r = rd8(rdram, at), g = rd8(rdram, at + 1), b = rd8(rdram, at + 2);
            colour[j] = ((r << 8) & 0xF800u) | ((g << 3) & 0x07C0u) | ((b >> 3) << 1) | 1u;
        }
        for (uint32_t j = 0; j < 4; ++j) wr16(rdram, kTitleImageWork + 2 * (k + j), colour[j]);
    }
}

// The fade level of the frame: down over the phase's last 64 frames, up over its first 64.
void fade_level(uint8_t* rdram, const DedaraContext* ctx) {
    const int32_t e = elapsed(rdram, ctx);
    int32_t level = 255;
    if ((flags(rdram) & (kPresentationPictureBit | kPresentationTextBit)) != 0) {
        const int32_t end = (flags(rdram) & kPresentationPictureBit) != 0 ? kPictureFrames : kTextFrames;
        // Four levels a frame. In the picture phase frame 450 gives 200, and frame 436 gives 256,
        // which is capped. The cap is 254 because 255 stands for no fade and makes
        // picture_commands leave out its colour.
        const int32_t v = 4 * (end - e);
        level = v >= 255 ? 254 : (v < 0 ? 0 : v);
    }
    // Comes last so that the fade in overrides the value above: frame 0 gives 0 and frame 63 gives
    // 252.
    if (e < 64) level = 4 * e;
    fset(rdram, ctx, kPLevel, static_cast<uint32_t>(level));
}

void picture_commands(uint8_t* rdram, const DedaraContext* ctx) {
    const uint32_t list = list_word(rdram, ctx);
    // The syncs between these commands keep the load from overlapping work still under way. The
    // tile points at word 0x100, the upper half of texture memory, where the hardware looks for
    // palettes; the count field holds 255, for 256 colours.
    fe_append(rdram, list, 0xFD100000u, kTitleImageWork);  // the palette into texture memory
    fe_append(rdram, list, 0xE8000000u, 0);
    fe_append(rdram, list, 0xF5000100u, 0x07000000u);
    fe_append(rdram, list, 0xE6000000u, 0);
    fe_append(rdram, list, 0xF0000000u, 0x073FC000u);
    fe_append(rdram, list, 0xE7000000u, 0);
    fe_append(rdram, list, 0x06000000u, kPictureList);
    const int32_t level = static_cast<int32_t>(fw(rdram, ctx, kPLevel));
    // The level goes into red, green and blue of the environment colour with alpha full: level 200
    // gives 0xC8C8C8FF.
    if (level < 255) fe_append(rdram, list, 0xFB000000u, static_cast<uint32_t>(level) * 0x01010100u + 0xFFu);
}

void picture_arguments(uint8_t* rdram, DedaraContext* ctx) {
    ctx->a0 = reg(list_word(rdram, ctx));
    ctx->a1 = reg(kPictureIndices);
    ctx->a2 = 2;
    ctx->a3 = 256;
    const uint32_t words[] = {150, 32, 30, 0, 0, 255, 149, float_bits(0.0f), float_bits(0.0f), 2560, 0};
    // The first four arguments travel in registers; the fifth and later ones go on the stack from
    // 0x10, floats as their bit patterns.
    for (uint32_t k = 0; k < 11; ++k) fset(rdram, ctx, 0x10 + 4 * k, words[k]);
}

uint32_t gallery_player(const uint8_t* rdram) { return rd8(rdram, kFeWinnerSide); }

void title_arguments(uint8_t* rdram, DedaraContext* ctx, uint32_t text, float x, float y) {
    ctx->a0 = reg(list_word(rdram, ctx));
    // Points at the first free matrix in the pool, 64 bytes each. The pool does not move on by
    // itself, so each draw needs matrices_used after it.
    ctx->a1 = reg(rd32(rdram, kFeMatrixPool) + 64 * rd32(rdram, kFeMatrixCount));
    ctx->a2 = reg(text);
    ctx->a3 = reg(float_bits(x));
    fset(rdram, ctx, 0x10, float_bits(y));
    fset(rdram, ctx, 0x14, float_bits(-500.0f));
    fset(rdram, ctx, 0x18, 0);
    fset(rdram, ctx, 0x1C, float_bits(1.0f));
    fset(rdram, ctx, 0x20, float_bits(0.0f));
}

// The draw returns in v0 how many matrices it used. This has to run before v0 changes; without it
// the second title would be given the same matrices as the first.
void matrices_used(uint8_t* rdram, const DedaraContext* ctx) {
    wr32(rdram, kFeMatrixCount, rd32(rdram, kFeMatrixCount) + u32(ctx->v0));
}

// The icons of player q's record, placed by the layout of their count.
void icons_draw(uint8_t* rdram, const DedaraContext* ctx, uint32_t q) {
    const uint32_t list = list_word(rdram, ctx);
    fe_append(rdram, list, 0x06000000u, kPictureList);
    fe_append(rdram, list, 0xBA000E02u, 0);  // no colour table
    const uint32_t record = kPlayerRecords + 16 * q;
    // The record holds the number of tinted icons, the number of all icons, then one icon number
    // per byte. The tinted ones come first. A count of zero or less draws nothing.
    const uint32_t tinted = rd8(rdram, record);
    const int32_t n = rd8s(rdram, record + 1);
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t icon = rd8(rdram, record + 2 + static_cast<uint32_t>(i));
        const uint32_t image = rd32(rdram, kCharacterRecord + kCharacterRecordSize * icon + 12);
        // One row of eleven halfwords per icon count, so a single icon uses row 0. Each halfword
        // packs the position and the line: 40 is x 40 on the top line, 1040 is x 40 on the second,
        // and 1960 is x -40 on the third.
        int32_t c = rd16s(rdram, kIconLayouts + 22 * static_cast<uint32_t>(n - 1) + 2 * static_cast<uint32_t>(i));
        int32_t y = -50;
        if (c >= 501) {
            c -= 1000;
            y = 50;
            if (c >= 501) {
                c -= 1000;
                y = 150;
            }
        }
        // Rectangle corners are given in quarter pixels, measured from the screen point 320, 240.
        // The corners lie 66 pixels apart each way.
        const auto q4 = [](int32_t v) { return static_cast<uint32_t>(4 * v); };
        fe_append(rdram, list, 0xE7000000u, 0);
        if (static_cast<uint32_t>(i) < tinted) {
            fe_append(rdram, list, 0xFC11FE23u, 0xFFFFF7FBu);  // texel x primitive colour
        } else {
            fe_append(rdram, list, 0xFCFFFFFFu, 0xFFFCF279u);  // texel
        }
        fe_append(rdram, list, 0xFD100000u, image);
        fe_append(rdram, list, 0xF5100000u, 0x07080200u);
        fe_append(rdram, list, 0xE6000000u, 0);
        fe_append(rdram, list, 0xF3000000u, 0x0778F0BBu);
        fe_append(rdram, list, 0xE7000000u, 0);
        fe_append(rdram, list, 0xF5101600u, 0x00080200u);
        fe_append(rdram, list, 0xF2000000u, 0x000AC0ACu);
        fe_append(rdram, list, 0xE4000000u | (q4(c + 386) & 0xFFFu) << 12 | (q4(y + 306) & 0xFFCu),
                  (q4(c + 320) & 0xFFCu) << 12 | (q4(y + 240) & 0xFFCu));
        // Texture positions count in 1/32 texel, so 0x560 = 43 x 32 starts at the last of 44 rows.
        // The steps count in 1/1024: 682 forward across and 682 back down, about two thirds of a
        // texel per pixel.
        fe_append(rdram, list, 0xB3000000u, 0x00000560u);  // rows bottom first
        fe_append(rdram, list, 0xB2000000u, 0x02AAFD56u);  // 44 texels over 66 pixels
    }
}

}  // namespace

// Works through the flags in order: drop a missing picture, load, set the fade level, draw, and
// only then test for the end. The frame on which a phase ends is therefore still drawn in full.
void presentation_phases_draw(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C6E44, 0x801C6E46, 0x801C6E4E, 0x801C6E56, 0x801C6E5E, 0x801C6E66, 0x801C6E6E,
                    0x801C6E76, 0x801C6E7E, 0x801C6E86, 0x801C6E8E, 0x801C6E96, 0x801C6E9E, 0x801C6EA6);
    ctx->sp -= kPhaseFrame;
    fset(rdram, ctx, kPRa, u32(ctx->ra));
    fset(rdram, ctx, kPList, u32(ctx->a0));
    fset(rdram, ctx, kPRecord, u32(ctx->a1));
    fset(rdram, ctx, kPElapsed, u32(ctx->a2));
    fset(rdram, ctx, kPLevel, 255);
    // The volume is 0x7FFF less the fade. From 0 the last value used is 30720, which gives volume
    // 2047; the next, 31488, is past the stop, so the subtraction never goes below zero.
    if (fades_music(rdram) && rd16(rdram, kMusicFade) < kFadeStop) {
        fset(rdram, ctx, kPFade, rd16(rdram, kMusicFade));
        ctx->a0 = 0x7FFF - fw(rdram, ctx, kPFade);
        DEDARA_CALL_VRAM(0x801C6E46, audio_ram::kMusic2SetVolume);
        wr16(rdram, kMusicFade, fw(rdram, ctx, kPFade) + kFadeStep);
    }
    // A scene without a picture loses its picture phase (scenes past the table have none).
    if (scene(rdram) < kScenesWithPictures && rd32(rdram, kPictureTable + 8 * scene(rdram)) == 0) {
        wr8(rdram, kPresentationFlags, flags(rdram) & ~kPresentationPictureBit);
        DEDARA_CALL(0x801C6E4E, kCaptionListSelect, caption_list_select);
    }
    if (rd32(rdram, kPictureWorkWord) == 0 && (flags(rdram) & kPresentationPictureBit) != 0) {
        {
            const uint32_t start = rd32(rdram, kPictureTable + 8 * scene(rdram));
            const uint32_t end = rd32(rdram, kPictureTable + 8 * scene(rdram) + 4);
            // Set before the read starts and tested above, so the picture is loaded only once
            // while the word stays nonzero.
            wr32(rdram, kPictureWorkWord, kPictureWorkArea);
            ctx->a0 = reg(start);
            ctx->a1 = reg(rd32(rdram, kPictureWorkWord) + kPackedOffset);
            ctx->a2 = reg(end - start);
        }
        DEDARA_CALL_VRAM(0x801C6E56, kRomDmaRead);
        // The cartridge read goes on in the background, so inflating has to wait until the packed
        // bytes have arrived.
        DEDARA_CALL(0x801C6E5E, kFeWaitPendingDone, fe_wait_pending_done);
        ctx->a0 = reg(rd32(rdram, kPictureWorkWord) + kPackedOffset);
        ctx->a1 = reg(kTitleImageWork);
        ctx->a2 = reg(rd32(rdram, kPictureWorkWord));
        DEDARA_CALL_VRAM(0x801C6E66, kInflate);
        palette_convert(rdram);
    }
    // Follows the removal of a missing picture, because the flags decide which length the fade out
    // is measured against.
    fade_level(rdram, ctx);
    if ((flags(rdram) & kPresentationPictureBit) != 0) {
        ctx->a0 = reg(list_word(rdram, ctx));
        DEDARA_CALL(0x801C6E6E, kPresentationProjectionLoad, presentation_projection_load);
        picture_commands(rdram, ctx);
        picture_arguments(rdram, ctx);
        DEDARA_CALL(0x801C6E76, kTexrectImageDraw, texrect_image_draw);
    }
    if ((flags(rdram) & (kPresentationTextBit | kPresentationGalleryBit)) != 0) {
        ctx->a0 = reg(list_word(rdram, ctx));
        DEDARA_CALL_VRAM(0x801C6E7E, kFeElementMatrices);
    }
    if ((flags(rdram) & (kPresentationPictureBit | kPresentationTextBit)) != 0) {
        ctx->a0 = reg(list_word(rdram, ctx));
        ctx->a1 = reg(fw(rdram, ctx, kPRecord));
        ctx->a2 = fw(rdram, ctx, kPLevel) & 0xFFu;
        // Tells the caption drawing whether it shares the screen with the picture (0) or stands
        // alone (1).
        ctx->a3 = (flags(rdram) & kPresentationPictureBit) != 0 ? 0 : 1;
        DEDARA_CALL(0x801C6E86, kCaptionLinesDraw, caption_lines_draw);
    }
    // Without a winning side there is no player record to read, so the gallery draws nothing,
    // though its time still runs.
    if ((flags(rdram) & kPresentationGalleryBit) != 0 && gallery_player(rdram) != 0) {
        fe_append(rdram, list_word(rdram, ctx), 0xBA001301u, 0x00080000u);  // perspective correction
        ctx->a0 = reg(list_word(rdram, ctx));
        ctx->a1 = 1000;
        ctx->a2 = -250;
        ctx->a3 = -600;
        // The state counter is the fifth argument and grows with time, which is what turns the
        // emblem.
        fset(rdram, ctx, 0x10, rd32(rdram, fw(rdram, ctx, kPRecord) + kStateCounter));
        DEDARA_CALL_VRAM(0x801C6E8E, kFeElementTransform);
        title_arguments(rdram, ctx, gallery_player(rdram) == 2 ? kGalleryTitle1Second : kGalleryTitle1, -320.0f,
                        210.0f);
        DEDARA_CALL(0x801C6E96, kFeGlyphDraw3d, fe_glyph_draw_3d);
        matrices_used(rdram, ctx);
        title_arguments(rdram, ctx, kGalleryTitle2, -360.0f, 150.0f);
        DEDARA_CALL(0x801C6E9E, kFeGlyphDraw3d, fe_glyph_draw_3d);
        matrices_used(rdram, ctx);
        icons_draw(rdram, ctx, gallery_player(rdram));
    }
    if ((flags(rdram) & kPresentationPictureBit) != 0) {
        // The fade reaches 0 at frame 500, so the switch at 501 happens on a dark picture. The
        // text and gallery bits survive, and the caption list is chosen again after the flags have
        // changed.
        if (elapsed(rdram, ctx) > static_cast<int32_t>(kPictureFrames)) {
            wr8(rdram, kPresentationFlags, flags(rdram) & ~(kPresentationSceneBit | kPresentationPictureBit));
            wr32(rdram, kPresentationClock, rd32(rdram, fw(rdram, ctx, kPRecord) + kStateCounter));
            DEDARA_CALL(0x801C6EA6, kCaptionListSelect, caption_list_select);
        }
    } else if ((flags(rdram) & (kPresentationTextBit | kPresentationGalleryBit)) != 0) {
        // Tested only when no picture is flagged, so the picture's elapsed time is never held
        // against this longer limit.
        if (elapsed(rdram, ctx) > static_cast<int32_t>(kTextFrames)) wr8(rdram, kPresentationFlags, 0);
    }
    // Returns 1 once no phase is left, including on the very frame that cleared the last flag.
    ctx->v0 = flags(rdram) == 0 ? 1 : 0;
    ctx->ra = reg(fw(rdram, ctx, kPRa));
    ctx->sp += kPhaseFrame;
}

DEDARA_REGISTER(kSectionFrontEnd, 0x801C6E44, dedara::kSizeToNext, presentation_phases_draw);

}  // namespace bmk::translated
