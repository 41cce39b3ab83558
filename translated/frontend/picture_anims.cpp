// The character pictures' animated overlays. A handler picks one image per layer from its
// table by a counter of its own, places the layer at fixed offsets from the side's origin
// scaled by the record's scale, mirrors it for the right side and draws it through the
// image drawer; then it moves its counter on.
#include "translated/frontend/picture_anims.h"

#include "frontend_kit.h"
#include "translated/frontend/images.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace frontend;
using namespace ram_access;

namespace {

// One layer: its image table, the picture's size and placement.
struct Layer {
    uint32_t table;
    // Bytes from one frame's word to the next. With 8, the words of layers A and B alternate in
    // one table, and B's `table` starts 4 bytes after A's.
    uint32_t stride;
    int32_t width, height;
    // Usually the height and the height less one, as `layer` fills them in. They are separate
    // because k640B uses one row fewer than its image has.
    int32_t tile_rows, row_end;
    // Offsets in quarter pixels at a scale of 1024: a kx of 316 is 79 pixels.
    int32_t kx, kx_mirror;  // Kx = kx + kx_mirror x m
    int32_t ky;
    // At a scale of 1024 the drawer gets 1365. The layer's position still uses the plain scale.
    bool wide_scale;        // (4 b) / 3 instead of b
    // Bytes to skip inside the image, for a layer whose picture does not start at the top of its
    // frame.
    uint32_t image_offset;  // added to the table word
};

// Covers the common layer, with all rows used and no image offset. Layers that differ are written
// out in full.
constexpr Layer layer(uint32_t table, uint32_t stride, int32_t w, int32_t h, int32_t kx, int32_t ky,
                      int32_t kx_mirror = 0, bool wide = false) {
    return {table, stride, w, h, h, h - 1, kx, kx_mirror, ky, wide, 0};
}

constexpr Layer k054A = layer(0x801F35FC, 8, 44, 43, 316, 138);
constexpr Layer k054B = layer(0x801F3600, 8, 44, 43, 224, 296);
constexpr Layer k24CA = layer(0x801F37A4, 4, 40, 30, 288, 249);
constexpr Layer k24CB = layer(0x801F380C, 4, 28, 38, 181, 284);
constexpr Layer k43CA = layer(0x801F3848, 8, 44, 42, 416, 237);
constexpr Layer k43CB = layer(0x801F384C, 8, 36, 51, 266, 229);
constexpr Layer k640A = layer(0x801F394C, 8, 24, 84, 388, 140);
// Written out because 43 rows are used of an image 44 high.
constexpr Layer k640B = {0x801F3950, 8, 44, 44, 43, 42, 228, 0, 131, false, 0};
constexpr Layer k850A = layer(0x801F3970, 8, 32, 64, 460, 112, 21, true);
constexpr Layer k850B = layer(0x801F3974, 8, 52, 28, 300, 112);
constexpr Layer kA44A = layer(0x801F39D8, 8, 32, 18, 357, 180, 22, true);
constexpr Layer kA44B = layer(0x801F39DC, 8, 44, 43, 113, 848, 19, true);
constexpr Layer kDB8A = layer(0x801F3A28, 4, 44, 18, 461, 408, -4);
// Uses the same table as kDB8A. At one byte per pixel, its picture starts after the 44 x 18 = 792
// bytes of layer A's.
constexpr Layer kDB8B = {0x801F3A28, 4, 44, 26, 26, 25, 461, -4, 483, false, 44 * 18};
constexpr Layer kFF0A = layer(0x801F3A50, 8, 52, 37, 292, 203, 22, true);
constexpr Layer kFF0B = layer(0x801F3A54, 8, 32, 64, 114, 214, 22, true);
constexpr Layer kC224A = layer(0x801F3B94, 8, 44, 32, 196, 215);
constexpr Layer kC224B = layer(0x801F3B98, 8, 44, 43, 196, 339);
constexpr Layer kC430A = layer(0x801F3BB8, 4, 44, 43, 532, 550);
constexpr Layer kC560A = layer(0x801F3C5C, 4, 44, 22, 336, 352);
constexpr Layer kC560B = layer(0x801F3CAC, 4, 24, 22, 419, 264);

// Counters: one word each in the overlay's data.
constexpr uint32_t kCounter054 = 0x801F35F8, kCounter43C = 0x801F3844, kCounter640 = 0x801F3948,
                   kCounter850 = 0x801F396C, kCounterA44 = 0x801F39D0, kCounterDB8A = 0x801F3A20,
                   kCounterDB8B = 0x801F3A24, kCounterFF0 = 0x801F3A4C, kCounterC224 = 0x801F3B90,
                   kCounterC430 = 0x801F3BB4, kCounterC560 = 0x801F3C58;

constexpr uint32_t kMirroredRight = 2480;  // 620 pixels in quarter pixels
// The scale is an unsigned 16-bit word in which 1024 means full size; the top is a signed offset
// in whole pixels.
constexpr uint32_t kRecordScale = 0x7E, kRecordTop = 0x80;

// The handler's frame: the drawer's stack words at 0x10-0x3B, then the handler's arguments
// and the frame indexes of its layers.
constexpr int64_t kFrame = 0x68;
// These slots start above the drawer's stack words, so filling in those words for each layer
// leaves the saved arguments intact.
constexpr uint32_t kList = 0x40, kOriginX = 0x44, kOriginY = 0x48, kClock = 0x4C, kRecord = 0x50, kMirror = 0x54,
                   kIndexA = 0x58, kIndexB = 0x5C, kRa = 0x64;

// The offsets count from the current sp, so fw and set_fw reach the handler's slots only between
// `enter` and `leave`.
uint32_t fw(const uint8_t* rdram, const DedaraContext* ctx, uint32_t off) { return rd32(rdram, FE_FRAME(off)); }
void set_fw(uint8_t* rdram, const DedaraContext* ctx, uint32_t off, uint32_t v) { wr32(rdram, FE_FRAME(off), v); }

// Opens the frame and stores all six arguments in it, because the drawer's calls may change the
// registers and the second layer needs the same values again.
void enter(uint8_t* rdram, DedaraContext* ctx) {
    // The record and the mirror flag are the fifth and sixth arguments on the caller's stack. They
    // must be read before sp moves, or the offsets would point into the new frame.
    const uint32_t record = rd32(rdram, FE_FRAME(0x10));
    const uint32_t mirror = rd32(rdram, FE_FRAME(0x14));
    ctx->sp -= kFrame;
    set_fw(rdram, ctx, kRa, u32(ctx->ra));
    set_fw(rdram, ctx, kList, u32(ctx->a0));
    set_fw(rdram, ctx, kOriginX, u32(ctx->a1));
    set_fw(rdram, ctx, kOriginY, u32(ctx->a2));
    set_fw(rdram, ctx, kClock, u32(ctx->a3));
    set_fw(rdram, ctx, kRecord, record);
    set_fw(rdram, ctx, kMirror, mirror);
}

void leave(uint8_t* rdram, DedaraContext* ctx) {
    ctx->ra = reg(fw(rdram, ctx, kRa));
    ctx->sp += kFrame;
}

// Frame indexes from the counter c: the same for both layers, or a third of it.
void indexes(uint8_t* rdram, const DedaraContext* ctx, int32_t a, int32_t b) {
    set_fw(rdram, ctx, kIndexA, static_cast<uint32_t>(a));
    set_fw(rdram, ctx, kIndexB, static_cast<uint32_t>(b));
}
int32_t counter(const uint8_t* rdram, uint32_t word) { return rd32s(rdram, word); }

// c + 1, or the restart value past the last.
void advance(uint8_t* rdram, uint32_t word, int32_t last, int32_t restart) {
    // With a last of 52 and a restart of 2, 51 goes to 52 and 52 goes to 2.
    const int32_t c = counter(rdram, word) + 1;
    wr32(rdram, word, static_cast<uint32_t>(c > last ? restart : c));
}

// The image drawer's arguments for one layer at frame index `index_slot`'s value.
void layer_arguments(uint8_t* rdram, DedaraContext* ctx, const Layer& l, uint32_t index_slot) {
    const uint32_t record = fw(rdram, ctx, kRecord);
    const uint32_t m = fw(rdram, ctx, kMirror);
    const int32_t b = static_cast<int32_t>(rd16(rdram, record + kRecordScale));
    const int32_t top = rd16s(rdram, record + kRecordTop);
    const uint32_t index = fw(rdram, ctx, index_slot);
    // With the flag at 1, kFF0A uses 292 + 22 = 314; for most layers the second term is 0 and both
    // sides use the same offset.
    const int32_t kx = l.kx + l.kx_mirror * static_cast<int32_t>(m);
    // Origin 20, kx 316 and scale 1024 give 80 + 316 = 396 quarter pixels. The product is taken
    // unsigned so that a large one wraps instead of being a signed overflow, then shifted as a
    // signed value.
    int32_t x = 4 * static_cast<int32_t>(fw(rdram, ctx, kOriginX)) +
                (static_cast<int32_t>(static_cast<uint32_t>(kx) * static_cast<uint32_t>(b)) >> 10);
    // The whole position is mirrored, origin included: 396 becomes 2480 - 396 = 2084.
    if (m != 0) x = static_cast<int32_t>(kMirroredRight) - x;
    // Not mirrored. The record's top is added after the scaling, so it shifts the layer by the
    // same number of pixels at any scale.
    const int32_t y = 4 * static_cast<int32_t>(fw(rdram, ctx, kOriginY)) +
                      (static_cast<int32_t>(static_cast<uint32_t>(l.ky) * static_cast<uint32_t>(b)) >> 10) + 4 * top;
    ctx->a0 = reg(fw(rdram, ctx, kList));
    // Index 3 with a stride of 8 reads the word at table + 24. The index is not checked here, so
    // each handler's counter limits must fit its table.
    ctx->a1 = reg(rd32(rdram, l.table + l.stride * index) + l.image_offset);
    ctx->a2 = 2;  // 8-bit colour index
    ctx->a3 = l.width;
    // The order is fixed by the drawer's stack arguments, from the fifth onwards. The position
    // goes as floats, still in quarter pixels.
    const uint32_t words[11] = {static_cast<uint32_t>(l.height),
                                static_cast<uint32_t>(l.width),
                                static_cast<uint32_t>(l.tile_rows),
                                0,
                                0,
                                static_cast<uint32_t>(l.width - 1),
                                static_cast<uint32_t>(l.row_end),
                                float_bits(static_cast<float>(x)),
                                float_bits(static_cast<float>(y)),
                                static_cast<uint32_t>(l.wide_scale ? (4 * b) / 3 : b),
                                m};
    // Fills 0x10 to 0x38, just below the saved arguments at 0x40. A twelfth word would still fit,
    // a thirteenth would overwrite the list.
    for (uint32_t i = 0; i < 11; ++i) set_fw(rdram, ctx, 0x10 + 4 * i, words[i]);
}

}  // namespace

void picture_anim_801BB054(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BB054, 0x801BB056, 0x801BB05E);
    enter(rdram, ctx);
    // The index is copied to the frame once, so both layers show the same step even though a
    // drawer call lies between them.
    indexes(rdram, ctx, counter(rdram, kCounter054), counter(rdram, kCounter054));
    layer_arguments(rdram, ctx, k054A, kIndexA);
    DEDARA_CALL(0x801BB056, kTexrectImageDraw, texrect_image_draw);
    layer_arguments(rdram, ctx, k054B, kIndexB);
    DEDARA_CALL(0x801BB05E, kTexrectImageDraw, texrect_image_draw);
    // Frames 0 and 1 are shown once as a lead-in; after that the loop runs from 2 to 52.
    advance(rdram, kCounter054, 52, 2);
    leave(rdram, ctx);
}

// Has no counter of its own and leaves nothing behind: both indexes come from the clock argument,
// so the same clock draws the same picture.
void picture_anim_801BB24C(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BB24C, 0x801BB24E, 0x801BB256);
    enter(rdram, ctx);
    {
        const int32_t clock = static_cast<int32_t>(fw(rdram, ctx, kClock));
        // Layer A changes every 8 ticks over 25 frames, layer B every 4 over 13. Clock 210 gives
        // 26 % 25 = 1 and 52 % 13 = 0.
        indexes(rdram, ctx, (clock >> 3) % 25, (clock >> 2) % 13);
    }
    layer_arguments(rdram, ctx, k24CA, kIndexA);
    DEDARA_CALL(0x801BB24E, kTexrectImageDraw, texrect_image_draw);
    layer_arguments(rdram, ctx, k24CB, kIndexB);
    DEDARA_CALL(0x801BB256, kTexrectImageDraw, texrect_image_draw);
    leave(rdram, ctx);
}

void picture_anim_801BB43C(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BB43C, 0x801BB43E, 0x801BB446);
    enter(rdram, ctx);
    indexes(rdram, ctx, counter(rdram, kCounter43C), counter(rdram, kCounter43C));
    layer_arguments(rdram, ctx, k43CA, kIndexA);
    DEDARA_CALL(0x801BB43E, kTexrectImageDraw, texrect_image_draw);
    layer_arguments(rdram, ctx, k43CB, kIndexB);
    DEDARA_CALL(0x801BB446, kTexrectImageDraw, texrect_image_draw);
    // Loops over 32 frames, one per call.
    advance(rdram, kCounter43C, 31, 0);
    leave(rdram, ctx);
}

void picture_anim_801BB640(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BB640, 0x801BB642, 0x801BB64A);
    enter(rdram, ctx);
    // Counter values 0 to 11 give indexes 0 to 3, so each of the four frames is held for three
    // calls.
    indexes(rdram, ctx, counter(rdram, kCounter640) / 3, counter(rdram, kCounter640) / 3);
    layer_arguments(rdram, ctx, k640A, kIndexA);
    DEDARA_CALL(0x801BB642, kTexrectImageDraw, texrect_image_draw);
    layer_arguments(rdram, ctx, k640B, kIndexB);
    DEDARA_CALL(0x801BB64A, kTexrectImageDraw, texrect_image_draw);
    advance(rdram, kCounter640, 11, 0);
    leave(rdram, ctx);
}

void picture_anim_801BB850(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BB850, 0x801BB852, 0x801BB85A);
    enter(rdram, ctx);
    indexes(rdram, ctx, counter(rdram, kCounter850), counter(rdram, kCounter850));
    layer_arguments(rdram, ctx, k850A, kIndexA);
    DEDARA_CALL(0x801BB852, kTexrectImageDraw, texrect_image_draw);
    layer_arguments(rdram, ctx, k850B, kIndexB);
    DEDARA_CALL(0x801BB85A, kTexrectImageDraw, texrect_image_draw);
    // The same counter range as the handler above, but used without the division: twelve frames,
    // one per call.
    advance(rdram, kCounter850, 11, 0);
    leave(rdram, ctx);
}

namespace {

// The counter moves first; layer B is drawn with an alpha compare against the blend alpha.
void a44_enter(uint8_t* rdram, DedaraContext* ctx) {
    enter(rdram, ctx);
    // Because the counter moves before it is used, a stored 0 draws step 1, and step 0 is drawn
    // after the wrap at 34.
    int32_t n = counter(rdram, kCounterA44) + 1;
    if (n >= 34) n = 0;
    wr32(rdram, kCounterA44, static_cast<uint32_t>(n));
    // Layer A rests on frame 0 up to step 20, then changes every second call, reaching (33 - 20)
    // >> 1 = 6. Layer B changes every fourth call and ends at 33 >> 2 = 8.
    indexes(rdram, ctx, n < 20 ? 0 : (n - 20) >> 1, n >> 2);
}

// Adds three commands to the list and draws nothing. The last one switches the alpha compare on,
// and it stays on for whatever follows in the list until the caller switches it off.
void a44_blend_on(uint8_t* rdram, const DedaraContext* ctx) {
    const uint32_t list = fw(rdram, ctx, kList);
    fe_append(rdram, list, 0xFCFFFFFFu, 0xFFFCF279u);
    fe_append(rdram, list, 0xF9000000u, 0x000000FAu);
    fe_append(rdram, list, 0xB9000002u, 0x00000001u);
}

}  // namespace

void picture_anim_801BBA44(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BBA44, 0x801BBA46, 0x801BBA4E);
    a44_enter(rdram, ctx);
    layer_arguments(rdram, ctx, kA44A, kIndexA);
    DEDARA_CALL(0x801BBA46, kTexrectImageDraw, texrect_image_draw);
    // Must come between the two draws: earlier, layer A would be drawn with the compare as well.
    a44_blend_on(rdram, ctx);
    layer_arguments(rdram, ctx, kA44B, kIndexB);
    DEDARA_CALL(0x801BBA4E, kTexrectImageDraw, texrect_image_draw);
    // The same command as the last one in a44_blend_on with a value of 0, so that later drawing is
    // not affected by the compare.
    fe_append(rdram, fw(rdram, ctx, kList), 0xB9000002u, 0x00000000u);
    leave(rdram, ctx);
}

namespace {

// A counter with an idle phase: true when its layer is drawn this call (index stored).
bool window_step(uint8_t* rdram, const DedaraContext* ctx, uint32_t word, int32_t first, int32_t period,
                 uint32_t index_slot) {
    // With first 21 and period 39, calls 1 to 20 draw nothing, 21 and 22 use index 0, 37 and 38
    // use index 8, and the 39th sets the counter back to 0 without drawing.
    const int32_t n = counter(rdram, word) + 1;
    wr32(rdram, word, static_cast<uint32_t>(n));
    if (n >= period) {
        wr32(rdram, word, 0);
        return false;
    }
    // The index slot is left unset on a false return, so the caller must not prepare the layer
    // then.
    if (n < first) return false;
    set_fw(rdram, ctx, index_slot, static_cast<uint32_t>((n - first) >> 1));
    return true;
}

}  // namespace

// Each layer has its own counter and idle time, so a call may draw both, one or neither. The
// cycles of 39 and 46 calls line up again only after 1794.
void picture_anim_801BBDB8(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BBDB8, 0x801BBDBA, 0x801BBDC2);
    enter(rdram, ctx);
    if (window_step(rdram, ctx, kCounterDB8A, 21, 39, kIndexA)) {
        layer_arguments(rdram, ctx, kDB8A, kIndexA);
        DEDARA_CALL(0x801BBDBA, kTexrectImageDraw, texrect_image_draw);
    }
    // Called whether or not layer A was drawn, or its counter would stall. It is idle until 28,
    // then shows indexes 0 to 8 for two calls each.
    if (window_step(rdram, ctx, kCounterDB8B, 28, 46, kIndexB)) {
        layer_arguments(rdram, ctx, kDB8B, kIndexB);
        DEDARA_CALL(0x801BBDC2, kTexrectImageDraw, texrect_image_draw);
    }
    leave(rdram, ctx);
}

void picture_anim_801BBFF0(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BBFF0, 0x801BBFF2, 0x801BBFFA);
    enter(rdram, ctx);
    indexes(rdram, ctx, counter(rdram, kCounterFF0), counter(rdram, kCounterFF0));
    layer_arguments(rdram, ctx, kFF0A, kIndexA);
    DEDARA_CALL(0x801BBFF2, kTexrectImageDraw, texrect_image_draw);
    layer_arguments(rdram, ctx, kFF0B, kIndexB);
    DEDARA_CALL(0x801BBFFA, kTexrectImageDraw, texrect_image_draw);
    // Loops over 40 frames, one per call, with both layers in step.
    advance(rdram, kCounterFF0, 39, 0);
    leave(rdram, ctx);
}

void picture_anim_801BC224(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BC224, 0x801BC226, 0x801BC22E);
    enter(rdram, ctx);
    indexes(rdram, ctx, counter(rdram, kCounterC224) / 3, counter(rdram, kCounterC224) / 3);
    layer_arguments(rdram, ctx, kC224A, kIndexA);
    DEDARA_CALL(0x801BC226, kTexrectImageDraw, texrect_image_draw);
    layer_arguments(rdram, ctx, kC224B, kIndexB);
    DEDARA_CALL(0x801BC22E, kTexrectImageDraw, texrect_image_draw);
    // Twelve counter values divided by 3: four frames, each held for three calls.
    advance(rdram, kCounterC224, 11, 0);
    leave(rdram, ctx);
}

void picture_anim_801BC430(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BC430, 0x801BC432);
    enter(rdram, ctx);
    // A single layer, so the second index is just set to 0. The counter's 120 values divided by 3
    // give 40 frames.
    indexes(rdram, ctx, counter(rdram, kCounterC430) / 3, 0);
    layer_arguments(rdram, ctx, kC430A, kIndexA);
    DEDARA_CALL(0x801BC432, kTexrectImageDraw, texrect_image_draw);
    advance(rdram, kCounterC430, 119, 0);
    leave(rdram, ctx);
}

void picture_anim_801BC560(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BC560, 0x801BC562, 0x801BC56A);
    enter(rdram, ctx);
    // One counter at two speeds: layer A has 20 frames of two calls, layer B 10 frames of four. At
    // 39 the indexes are 19 and 9, and both layers restart together.
    indexes(rdram, ctx, counter(rdram, kCounterC560) >> 1, counter(rdram, kCounterC560) >> 2);
    layer_arguments(rdram, ctx, kC560A, kIndexA);
    DEDARA_CALL(0x801BC562, kTexrectImageDraw, texrect_image_draw);
    layer_arguments(rdram, ctx, kC560B, kIndexB);
    DEDARA_CALL(0x801BC56A, kTexrectImageDraw, texrect_image_draw);
    advance(rdram, kCounterC560, 39, 0);
    leave(rdram, ctx);
}

// Each address must equal the first one in that handler's prologue; the handlers are listed in
// rising order of address.
DEDARA_REGISTER(kSectionFrontEnd, 0x801BB054, dedara::kSizeToNext, picture_anim_801BB054);
DEDARA_REGISTER(kSectionFrontEnd, 0x801BB24C, dedara::kSizeToNext, picture_anim_801BB24C);
DEDARA_REGISTER(kSectionFrontEnd, 0x801BB43C, dedara::kSizeToNext, picture_anim_801BB43C);
DEDARA_REGISTER(kSectionFrontEnd, 0x801BB640, dedara::kSizeToNext, picture_anim_801BB640);
DEDARA_REGISTER(kSectionFrontEnd, 0x801BB850, dedara::kSizeToNext, picture_anim_801BB850);
DEDARA_REGISTER(kSectionFrontEnd, 0x801BBA44, dedara::kSizeToNext, picture_anim_801BBA44);
DEDARA_REGISTER(kSectionFrontEnd, 0x801BBDB8, dedara::kSizeToNext, picture_anim_801BBDB8);
DEDARA_REGISTER(kSectionFrontEnd, 0x801BBFF0, dedara::kSizeToNext, picture_anim_801BBFF0);
DEDARA_REGISTER(kSectionFrontEnd, 0x801BC224, dedara::kSizeToNext, picture_anim_801BC224);
DEDARA_REGISTER(kSectionFrontEnd, 0x801BC430, dedara::kSizeToNext, picture_anim_801BC430);
DEDARA_REGISTER(kSectionFrontEnd, 0x801BC560, dedara::kSizeToNext, picture_anim_801BC560);

}  // namespace bmk::translated
