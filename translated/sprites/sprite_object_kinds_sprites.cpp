// The sprite cases of the sprite-object draw pass: kind 18 (a character's sprite with
// per-pass frame preparation, the slot-5 cache and a clip band), kinds 21 and 26 (tinted
// sprites in draw mode 5) and kind 30 (effect sprites, and the revealed image of anim 174).
//
// The per-pass marks live in the pass's frame: the kind-18 marks by (frame slot, side) at
// 396 + 2 slot + side, the kind-30 marks by (side, slot) at 380 + 6 side + slot. A frame
// slot or side outside those twelve bytes (game data can name one) reads no mark and
// sets none, so its object is prepared every time.
#include "sprite_object_kinds.h"

#include "sprite_object_kinds_kit.h"
#include "translated/sprites/sprites_ram.h"

namespace bmk::translated::sprite_object_kinds {

using namespace kit;
using namespace sprites_ram;

namespace {

constexpr uint32_t kSegModeByte = 25;  // low byte of the entry's draw-mode halfword
constexpr uint32_t kScene12 = 12;
constexpr uint32_t kMarkRows = 6, kSides = 2;

// Slot-5 cache: anim and frame of the last image unpacked, the buffer index recorded with
// it, the buffer index in use.
constexpr uint32_t kCacheFrame = mainloop::kSpriteReloadBytes + 1u;
constexpr uint32_t kCacheIndex = mainloop::kSpriteReloadBytes + 2u;
// Slot-5 buffers of entries 26 (side 0) and 27 (side 1), one set per buffer index.
constexpr uint32_t kSlot5Side0Colour = 0x80254860u;
constexpr uint32_t kSlot5Side0Alpha = 0x80264580u;
constexpr uint32_t kSlot5Side1Colour = 0x80320E20u;
constexpr uint32_t kSlot5Side1Alpha = 0x80330B40u;
constexpr uint32_t kSlot5Stride = 0x17BB0u;
constexpr uint32_t kRamEnd = 0x80800000u;
constexpr uint32_t kSlot5Entry = 26u;

// Kind-21 image buffers: 7744-byte slots, two halves by frame parity.
constexpr uint32_t kKind21FreeBuffers = 0x8011EBA0u;
constexpr uint32_t kKind21FreeHalf = 0x3C80u;
constexpr uint32_t kKind21FixedHalf = 0x30D40u;
constexpr uint32_t kKind21SlotSize = 0x1E40u;
constexpr uint32_t kKind21FixedSlots = 25u;  // whole slots in a half
constexpr uint32_t kKind21FreeSlots = 2u;
constexpr uint32_t kKind21Entry = 11u;
constexpr uint32_t kKind26Entry = 17u;
constexpr uint32_t kKind26Colour = 2u;
constexpr uint32_t kKind21SpriteKind = 2u;

// Kind 30.
constexpr uint32_t kAnim21Entry = 16u;
constexpr uint32_t kNoImage = 17u;
constexpr uint32_t kAnim175FirstEntry = 18u;
constexpr uint32_t kAnim175Slots = 3u;
constexpr uint32_t kRevealCharacter = 4u;


// Mark offsets in the frame; false when the slot or side has no mark.
bool kind18_mark(uint32_t slot, uint32_t side, int64_t& off) {
    if (slot >= kMarkRows || side >= kSides) return false;
    off = kFrameMarksBySlot + 2 * static_cast<int64_t>(slot) + side;
    return true;
}
bool kind30_mark(uint32_t side, uint32_t slot, int64_t& off) {
    if (slot >= kMarkRows || side >= kSides) return false;
    off = kFrameMarksBySide + static_cast<int64_t>(kMarkRows * side + slot);
    return true;
}

}  // namespace

void close_texture_convert(uint8_t* rdram, DedaraContext* ctx) { put(rdram, ctx, 0xBA000903u, 0x00000C00u); }

// --- Kind 18 ----------------------------------------------------------------------------------

void kind18_search_arguments(uint8_t* rdram, DedaraContext* ctx) {
    fset(rdram, ctx, kKind18SizeFactor, 4);
    fset(rdram, ctx, kClipLeft, rd16(rdram, u32(ctx->s0) + kObjProjectileTrackedSecond));
    fset(rdram, ctx, kClipRight, rd16(rdram, u32(ctx->s0) + kObjProjectileTracked));
    // The object's own side when its character is that side's, else the other one.
    const uint32_t owner = u32(ctx->s3);
    const uint32_t c = rd8(rdram, kMatchSetup + owner);
    uint32_t side = (c + 1u == obj_field8(rdram, ctx, kObjSpawnerHandler) ? owner : owner ^ 1u) & 0xFFu;
    if (rd8(rdram, kSceneNumber) == kScene12) {
        ctx->s3 = 0;
        side = 0;
    }
    ctx->s1 = side;
    ctx->a0 = side;
    ctx->a1 = ctx->s2;
    ctx->a2 = ctx->sp + kFrameSlot;
}

Kind18Load kind18_after_search(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t slot = fb(rdram, ctx, kFrameSlot);
    const uint32_t side = u32(ctx->s1);
    const uint32_t anim = u32(ctx->s2);
    int64_t mark = 0;
    if (kind18_mark(slot, side, mark) && fb(rdram, ctx, mark) != 0) return Kind18Load::Marked;

    // Anim 88 of character 0 shrinks over frames 1-7, all drawn as frame 7.
    const int32_t frame = static_cast<int32_t>(u32(ctx->s5));
    if (rd8(rdram, kMatchSetup + u32(ctx->s3)) == 0 && anim == 88 && frame != 0 && frame < 8) {
        fset(rdram, ctx, kKind18SizeFactor, static_cast<uint32_t>(11 - frame));
        ctx->s5 = 7;
    }

    // A sprite-table entry of its own stops the object unless its slot is 4 or 5.
    const uint32_t table_word = rd32(rdram, kSpriteTable + kSpriteTableRecordSize * anim + 8u * side);
    if (table_word != 0 && slot != 4 && slot != 5) {
        fsetb(rdram, ctx, kKind18SkipFlag, 1);
        return Kind18Load::Skipped;
    }

    const uint32_t character = kMatchSetup + side;
    fset(rdram, ctx, kKeptWord, character);
    if (rd8(rdram, character) == 9 && anim == 198) wr8(rdram, mainloop::kGreyFlag, 1);

    const uint32_t lookup_entry = rd32(rdram, kImageSlotIndex);
    if (slot == 5) {
        const uint32_t h = rd8(rdram, kCacheIndex);
        const bool same = anim == rd8(rdram, mainloop::kSpriteReloadBytes) && u32(ctx->s5) == rd8(rdram, kCacheFrame);
        // An index reset by the loader (0xFF) or past the buffers' room is no hit.
        const bool room = kSlot5Side1Colour + kSlot5Stride * (h + 1u) <= kRamEnd;
        if (same && room) {
            wr8(rdram, boot_ram::kSegToggle, h);
            const uint32_t j = kSlot5Stride * h;
            const uint32_t e26 = entry_address(kSlot5Entry), e27 = entry_address(kSlot5Entry + 1u);
            wr32(rdram, e26 + kSegBuffer, kSlot5Side0Colour + j);
            wr32(rdram, e26 + kSegImage, kSlot5Side0Alpha + j);
            wr32(rdram, e27 + kSegBuffer, kSlot5Side1Colour + j);
            wr32(rdram, e27 + kSegImage, kSlot5Side1Alpha + j);
            return Kind18Load::CacheHit;
        }
        wr8(rdram, mainloop::kSpriteReloadBytes, anim & 0xFFu);
        wr8(rdram, kCacheFrame, u32(ctx->s5) & 0xFFu);
        wr8(rdram, kCacheIndex, rd8(rdram, boot_ram::kSegToggle));
        lookup_arguments(rdram, ctx, lookup_entry, anim, side);
        return Kind18Load::LookupSlot5;
    }
    lookup_arguments(rdram, ctx, lookup_entry, anim, side);
    return Kind18Load::Lookup;
}

void kind18_after_lookup(uint8_t* rdram, DedaraContext* ctx) {
    if (rd8(rdram, fw(rdram, ctx, kKeptWord)) == 9 && u32(ctx->s2) == 198) wr8(rdram, mainloop::kGreyFlag, 0);
}

Kind18Draw kind18_draw_begin(uint8_t* rdram, DedaraContext* ctx) {
    if (fb(rdram, ctx, kKind18SkipFlag) != 0) return Kind18Draw::Skip;
    fsetb(rdram, ctx, kKind18Mode, rd8(rdram, entry_address(rd32(rdram, kImageSlotIndex)) + kSegModeByte));
    const uint32_t slot = fb(rdram, ctx, kFrameSlot);
    if (slot == 4 || slot == 5) return Kind18Draw::Black;
    colour_arguments(ctx, obj_field8(rdram, ctx, kObjColour), obj_field8(rdram, ctx, kObjFade));
    return Kind18Draw::Colour;
}

void kind18_blit_arguments(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t left = fw(rdram, ctx, kClipLeft);
    uint32_t right = fw(rdram, ctx, kClipRight);
    if (right != 0 || left != 0) {
        if (right == 0) right = kScreenWidth;
        // Only the right and bottom edges follow the screen's shift.
        const uint32_t s = rd8(rdram, mainloop::kViewContext) & 31u;
        put(rdram, ctx, kScissor | scissor_x(ctx, left) << 12,
            scissor_x(ctx, right << s) << 12 | scissor_x(ctx, kScreenHeight << s));
    }
    const uint32_t slot = fb(rdram, ctx, kFrameSlot);
    if (slot == 4 || slot == 5) {
        put(rdram, ctx, 0xFA000100u, 0);
        put(rdram, ctx, 0xFB000000u, 0);
    }
    const uint32_t size = (obj_word(rdram, ctx, kObjDepth) * fw(rdram, ctx, kKind18SizeFactor)) >> 2;
    blit_arguments(rdram, ctx, scaled(u32(ctx->s7), size), scaled(size, fw(rdram, ctx, kScaleY)),
                   fb(rdram, ctx, kKind18Mode), fb(rdram, ctx, kFlipFlag), 0, 0x80022350u);
    fset(rdram, ctx, kClipRight, right);
}

void kind18_draw_end(uint8_t* rdram, DedaraContext* ctx) {
    close_texture_convert(rdram, ctx);
    if (fw(rdram, ctx, kClipRight) != 0 || fw(rdram, ctx, kClipLeft) != 0) {
        put(rdram, ctx, kScissor, screen_corner(rdram, ctx));
    }
    int64_t mark = 0;
    if (kind18_mark(fb(rdram, ctx, kFrameSlot), u32(ctx->s1), mark)) fsetb(rdram, ctx, mark, 1);
}

// --- Kinds 21 and 26 ----------------------------------------------------------------------------

bool kind21_begin(uint8_t* rdram, DedaraContext* ctx) {
    if (u32(ctx->s2) == 12) {
        ctx->s7 = reg(u32(ctx->s7) << 1);
        fset(rdram, ctx, kScaleY, fw(rdram, ctx, kScaleY) << 1);
    }
    wr8(rdram, kSpriteKind, kKind21SpriteKind);
    if (u32(ctx->s1) == 21) {
        wr32(rdram, kImageSlotIndex, kKind21Entry);
        fset(rdram, ctx, kKeptWord2, fb(rdram, ctx, kKind21PassCount));
        colour_arguments(ctx, obj_field8(rdram, ctx, kObjColour), obj_field8(rdram, ctx, kObjFade));
        return true;
    }
    wr32(rdram, kImageSlotIndex, kKind26Entry);
    colour_arguments(ctx, kKind26Colour, obj_field8(rdram, ctx, kObjFade));
    return false;
}

Kind21Slot kind21_slot(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t c = fw(rdram, ctx, kKeptWord2);
    const uint32_t parity = rd8(rdram, kFrameParityByte);
    const uint32_t entry = rd32(rdram, kImageSlotIndex);
    Kind21Slot kind;
    uint32_t at;
    if (obj_field8(rdram, ctx, kObjFixedImage) != 0) {
        // A lookup past a half's 25 whole slots would write into the next: none is made.
        if (c >= kKind21FixedSlots) return Kind21Slot::None;
        const uint32_t base = rd8(rdram, mainloop::kControlMode) == 1 ? kSpriteDest0 : kSpriteDest1;
        at = base + kKind21FixedHalf * parity + kKind21SlotSize * c;
        kind = Kind21Slot::Fixed;
    } else {
        if (static_cast<int32_t>(c) >= static_cast<int32_t>(kKind21FreeSlots)) return Kind21Slot::None;
        at = kKind21FreeBuffers + kKind21FreeHalf * parity + kKind21SlotSize * fb(rdram, ctx, kKind21PassCount);
        kind = Kind21Slot::Free;
    }
    wr32(rdram, entry_address(entry) + kSegImage, at);
    lookup_arguments(rdram, ctx, rd32(rdram, kImageSlotIndex), u32(ctx->s2), 2);
    return kind;
}

void kind21_count(uint8_t* rdram, DedaraContext* ctx) {
    fsetb(rdram, ctx, kKind21PassCount, fb(rdram, ctx, kKind21PassCount) + 1u);
}

void kind21_blit_arguments(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t depth = obj_word(rdram, ctx, kObjDepth);
    blit_arguments(rdram, ctx, scaled(depth, u32(ctx->s7)), scaled(fw(rdram, ctx, kScaleY), depth), kBlitMode5,
                   fb(rdram, ctx, kFlipFlag), 0, 0x800227A4u);
}

// --- Kind 30 ------------------------------------------------------------------------------------

void kind30_colour_arguments(uint8_t* rdram, DedaraContext* ctx) {
    // The sum is not cut to a byte: a character byte of 255 gives side 1.
    ctx->s3 = rd8(rdram, kMatchSetup) + 1u == obj_field8(rdram, ctx, kObjSpawnerHandler) ? 0 : 1;
    colour_arguments(ctx, obj_field8(rdram, ctx, kObjColour), obj_field8(rdram, ctx, kObjFade));
}

Kind30Path kind30_choose(uint8_t*, DedaraContext* ctx) {
    const uint32_t anim = u32(ctx->s2);
    if (static_cast<int32_t>(anim) < 110) {
        if (anim == 21) return Kind30Path::Anim21;
        return anim == 109 ? Kind30Path::Frame : Kind30Path::Nothing;
    }
    if (anim < 117) return anim == 116 ? Kind30Path::Frame : Kind30Path::Nothing;
    const uint32_t i = anim - 174u;
    if (i >= 26) return Kind30Path::Nothing;
    if (i == 1) return Kind30Path::Anim175;
    return i == 0 || i == 2 || i == 3 || i == 25 ? Kind30Path::Table : Kind30Path::Nothing;
}

bool kind30_anim21_begin(uint8_t* rdram, DedaraContext* ctx) {
    wr32(rdram, kImageSlotIndex, kAnim21Entry);
    wr8(rdram, kSpriteKind, 3);
    ctx->s3 = 2;
    if (fb(rdram, ctx, kKind30PassCount) != 0) return false;
    lookup_arguments(rdram, ctx, rd32(rdram, kImageSlotIndex), 21, 2);
    return true;
}

void kind30_anim21_end(uint8_t* rdram, DedaraContext* ctx) {
    fsetb(rdram, ctx, kKind30PassCount, fb(rdram, ctx, kKind30PassCount) + 1u);
}

bool kind30_table_side(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t anim = u32(ctx->s2);
    if (anim == 177 || anim == 199 || anim == 176) {
        ctx->s3 = obj_field8(rdram, ctx, kObjOwner);
        return false;
    }
    if (anim != 174) return false;  // the side stays as it is
    const uint32_t side = obj_field8(rdram, ctx, kObjOwner) ^ 1u;
    ctx->s3 = side;
    return rd8(rdram, kMatchSetup + side) == kRevealCharacter;
}

bool kind30_reveal_load_due(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t side = obj_field8(rdram, ctx, kObjOwner) ^ 1u;
    ctx->s3 = side;
    if (rd8(rdram, kSpriteLoadFlags + kFramesLoadedFlag) != 0) return false;
    ctx->a0 = side;
    return true;
}

void kind30_reveal_loaded(uint8_t* rdram, DedaraContext*) { wr16(rdram, mainloop::kStageTimer, 1); }

void kind30_reveal_arguments(uint8_t* rdram, DedaraContext* ctx) {
    // The top edge rises 3 pixels a count, unclamped; the alpha grows 5 a count up to 50.
    int32_t n = rd16s(rdram, mainloop::kStageTimer);
    put(rdram, ctx, kScissor | scissor_x(ctx, static_cast<uint32_t>(220 - 3 * n)), screen_corner(rdram, ctx));
    n = rd16s(rdram, mainloop::kStageTimer);
    put(rdram, ctx, 0xFA000100u, n < 51 ? static_cast<uint32_t>(5 * n) & 0xFFu : 0xFFu);
    ctx->a0 = ctx->s6;
    ctx->a1 = ctx->s3;
}

void kind30_reveal_end(uint8_t* rdram, DedaraContext* ctx) {
    put(rdram, ctx, kScissor, screen_corner(rdram, ctx));
    put(rdram, ctx, 0xB9000002u, 0);
}

void kind30_search_arguments(uint8_t*, DedaraContext* ctx) {
    ctx->a0 = ctx->s3;
    ctx->a1 = ctx->s2;
    ctx->a2 = ctx->sp + kFrameSlot;
}

bool kind30_frame_lookup_due(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t side = u32(ctx->s3);
    fset(rdram, ctx, kKeptWord2, u32(ctx->sp + kFrameMarksBySide + kMarkRows * side));
    int64_t mark = 0;
    if (kind30_mark(side, fb(rdram, ctx, kFrameSlot), mark) && fb(rdram, ctx, mark) != 0) return false;
    lookup_arguments(rdram, ctx, rd32(rdram, kImageSlotIndex), u32(ctx->s2), side);
    return true;
}

void kind30_frame_mark(uint8_t* rdram, DedaraContext* ctx) {
    int64_t mark = 0;
    if (kind30_mark(u32(ctx->s3), fb(rdram, ctx, kFrameSlot), mark)) fsetb(rdram, ctx, mark, 1);
}

bool kind30_anim175_begin(uint8_t* rdram, DedaraContext* ctx) {
    wr8(rdram, kSpriteKind, 6);
    const uint32_t side = obj_field8(rdram, ctx, kObjOwner) ^ 1u;
    ctx->s3 = side;
    fset(rdram, ctx, kKeptWord, u32(ctx->sp + kFrameMarksBySide + kMarkRows * side));
    // The count shares its byte with the mark of the side's frame slot 1.
    int64_t count_at = 0;
    const uint32_t k = kind30_mark(side, 1, count_at) ? fb(rdram, ctx, count_at) : 0u;
    wr32(rdram, kImageSlotIndex, kAnim175FirstEntry + side + 2u * k);
    if (k >= kAnim175Slots) {
        wr32(rdram, kImageSlotIndex, kAnim175FirstEntry + side);
        return false;
    }
    lookup_arguments(rdram, ctx, kAnim175FirstEntry + side + 2u * k, 175, side);
    return true;
}

void kind30_anim175_count(uint8_t* rdram, DedaraContext* ctx) {
    int64_t count_at = 0;
    if (kind30_mark(u32(ctx->s3), 1, count_at)) fsetb(rdram, ctx, count_at, fb(rdram, ctx, count_at) + 1u);
}

void kind30_nothing(uint8_t* rdram, DedaraContext*) { wr32(rdram, kImageSlotIndex, kNoImage); }

bool kind30_blit_arguments(uint8_t* rdram, DedaraContext* ctx) {
    if (rd32(rdram, kImageSlotIndex) == kNoImage) return false;
    const uint32_t depth = obj_word(rdram, ctx, kObjDepth);
    blit_arguments(rdram, ctx, scaled(u32(ctx->s7), depth), scaled(fw(rdram, ctx, kScaleY), depth), kBlitMode5,
                   fb(rdram, ctx, kFlipFlag), 0, 0x80022C80u);
    return true;
}

}  // namespace bmk::translated::sprite_object_kinds
