// The sprite frame lookup: loads a record's group on first use, selects the side's decode
// tables and palette, finds the frame in the record's frame set, checks its padded size
// against the buffer of the current `sprite_kind` and unpacks it into the image slot of
// `image_slot_index`, alone or composed with the matching frame of an overlay record.
//
// The loaders block on cartridge reads, so the lookup keeps its arguments in its caller's
// argument area and its working state in its own 88-byte frame: a thread restored at a
// loader call comes back with only its registers and RAM.
#include "dedara/kit.h"
#include "translated/boot/routines.h"
#include "translated/sections.h"
#include "translated/sprites/routines.h"
#include "translated/sprites/sprites_ram.h"

namespace bmk::translated {

using namespace sprites_ram;

namespace {

int32_t s32(uint32_t a) { return static_cast<int32_t>(a); }
uint32_t u32(int64_t r) { return static_cast<uint32_t>(r); }

constexpr int64_t kFrame = 88;
constexpr int64_t kRaSlot = 0x54;
constexpr int64_t kDecisionSlot = 0x20;
constexpr int64_t kFrameSlot = 0x24;   // the frame found
constexpr int64_t kFormatSlot = 0x28;  // its image format code
constexpr int64_t kIndexSlot = 0x2C;   // its number in the set
constexpr int64_t kLimitSlot = 0x30;   // the buffer limit of the kind
// The caller's argument area, above the frame.
constexpr int64_t kArgBuffer = kFrame + 0x0;
constexpr int64_t kArgRecord = kFrame + 0x4;
constexpr int64_t kArgFrame = kFrame + 0x8;
constexpr int64_t kArgSide = kFrame + 0xC;
constexpr int64_t kArgOverlay = kFrame + 0x10;

constexpr uint32_t kFormatPrimary = 0;
constexpr uint32_t kFormatAlternative = 5;
constexpr uint32_t kPlaceholderSize = 16;
constexpr uint32_t kSpecialColourSetSetup = 9;
constexpr uint32_t kSpecialColourSet = 19;

// Buffer limits by `sprite_kind`; kinds without a buffer of their own take the largest.
uint32_t kind_limit(uint32_t kind) {
    switch (kind) {
        case 0: return kFullBoxLimit;
        case 2: return 7744;
        case 3: return 1920;
        case 4: return 1920;
        case 5: return 24960;
        case 6: case 7: case 8: return 6144;
        case 9: return 13320;
        case 10: return 32400;
        case 11: return 256;
        case 12: return 4608;
        default: return kFullBoxLimit;
    }
}

uint32_t le16(const uint8_t* rdram, uint32_t a) {
    return dedara::lbu(rdram, s32(a)) | (static_cast<uint32_t>(dedara::lbu(rdram, s32(a + 1))) << 8);
}
int32_t le32(const uint8_t* rdram, uint32_t a) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < 4; ++i) v |= static_cast<uint32_t>(dedara::lbu(rdram, s32(a + i))) << (8 * i);
    return static_cast<int32_t>(v);
}

// frame_set: +2 frame count, +4 offset limit, +8 frame offsets.
uint32_t set_count(const uint8_t* rdram, uint32_t set) { return le16(rdram, set + 2); }
int32_t set_limit(const uint8_t* rdram, uint32_t set) { return le32(rdram, set + 4); }
int32_t set_offset(const uint8_t* rdram, uint32_t set, int32_t f) {
    return le32(rdram, set + 8 + 4 * static_cast<uint32_t>(f));
}

uint32_t arg(const uint8_t* rdram, const DedaraContext* ctx, int64_t slot) { return dedara::lwu(rdram, ctx->sp + slot); }
uint32_t side_of(const uint8_t* rdram, const DedaraContext* ctx) { return arg(rdram, ctx, kArgSide) & 0xFFu; }
uint32_t entry_of(uint32_t record, uint32_t side) { return kSpriteTable + kSpriteTableRecordSize * record + 8u * side; }

enum class Load { None, Record199, Frames, Bank, Asset };

bool asset_pair(uint32_t k, uint32_t r) {
    switch (k) {
        case 1: return r == 132 || r == 133;
        case 2: return r == 132 || r == 134 || r == 173 || r == 188;
        case 4: return r == 133 || r == 134;
        case 5: return r == 131 || r == 134;
        default: return false;
    }
}

Load loading_decision(const uint8_t* rdram, uint32_t side, uint32_t r) {
    const uint32_t k = dedara::lbu(rdram, s32(kMatchSetup + side));
    auto flag = [&](uint32_t byte) { return dedara::lbu(rdram, s32(kSpriteLoadFlags + byte)); };
    auto asset = [&] {
        return asset_pair(k, r) && flag(kBlockSetFlag + side) == 0 ? Load::Asset : Load::None;
    };
    auto frames = [&] { return flag(kFramesLoadedFlag) == 0 ? Load::Frames : asset(); };
    if (r == 199 && flag(kRecord199Flag) == 0) return Load::Record199;
    if (r == 176) return k != 1 ? frames() : asset();
    if (r == 174) return (k == 3 || k == 5) ? frames() : asset();
    if (r == 171) return (k == 2 || k == 4) ? frames() : asset();
    if (r == 153) return k == 2 ? frames() : asset();
    if (r == 177 || r == 185 || r == 186 || r == 187) return flag(kBankLoadedFlag) == 0 ? Load::Bank : asset();
    return asset();
}

// The frame search: the nearest frame at or before f whose offset lies below the set's
// limit. -1 when none does (a set without frames, or whose frame 0 is not below it).
int32_t frame_below_limit(const uint8_t* rdram, uint32_t set, int32_t f) {
    if (set_count(rdram, set) == 0) return -1;
    const int32_t limit = set_limit(rdram, set);
    while (f >= 0 && set_offset(rdram, set, f) >= limit) --f;
    return f;
}

// Steps after the palette: the record's frame set, the frame, the size check and the
// unpacker to call with its arguments.
enum class Unpack : uint32_t { None, Stream, Record, AloneInBox, SpecialColours, FighterColours };
struct Decision {
    Unpack unpack = Unpack::None;
    uint32_t a0 = 0, a1 = 0, a2 = 0;
};

// Steps after the palette up to the kind switch: the record's frame set and the frame,
// kept in the stack frame. False when there is nothing to unpack.
bool find_frame(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t side = side_of(rdram, ctx);
    uint32_t record = arg(rdram, ctx, kArgRecord) & 0xFFFFu;
    dedara::sh(rdram, s32(kSpriteRecordNumber), record);
    if (record > 255) {
        record = 255;
        dedara::sh(rdram, s32(kSpriteRecordNumber), record);
    }
    int32_t f = static_cast<int32_t>(arg(rdram, ctx, kArgFrame) - 1u);
    dedara::sw(rdram, s32(kSpriteFrameIndex), static_cast<uint32_t>(f));

    const uint32_t entry = entry_of(record, side);
    uint32_t set = dedara::lwu(rdram, s32(entry));
    uint32_t format = kFormatPrimary;
    if (set != 0) {
        if (dedara::lbu(rdram, s32(kSpriteKind)) == 1) return false;
    } else {
        set = dedara::lwu(rdram, s32(entry + 4));
        format = kFormatAlternative;
        if (set == 0) return false;
    }

    const int32_t count = static_cast<int32_t>(set_count(rdram, set));
    dedara::sw(rdram, s32(kSpriteFrameCount), static_cast<uint32_t>(count));
    if (f >= count) {
        f = count - 1;
        dedara::sw(rdram, s32(kSpriteFrameIndex), static_cast<uint32_t>(f));
    }
    if (f < 0) {
        f = 0;
        dedara::sw(rdram, s32(kSpriteFrameIndex), 0);
    }
    const uint32_t slot = kSegmentEntry + kSegmentEntrySize * dedara::lwu(rdram, s32(kImageSlotIndex));
    dedara::sh(rdram, s32(slot + kSegKind), format);

    const int32_t found = frame_below_limit(rdram, set, f);
    if (found != f) {
        f = found < 0 ? 0 : found;  // the search stops at frame 0
        dedara::sw(rdram, s32(kSpriteFrameIndex), static_cast<uint32_t>(f));
    }
    if (found < 0) return false;  // no frame of the set lies below its limit: nothing to unpack

    dedara::sw(rdram, ctx->sp + kFrameSlot, set + static_cast<uint32_t>(set_offset(rdram, set, f)));
    dedara::sw(rdram, ctx->sp + kFormatSlot, format);
    dedara::sw(rdram, ctx->sp + kIndexSlot, static_cast<uint32_t>(f));
    return true;
}

// From the join of the kind switch, with the frame found and the kind's limit: the size
// check and the unpacker to call.
Decision size_check_and_choice(uint8_t* rdram, DedaraContext* ctx, uint32_t limit) {
    const uint32_t side = side_of(rdram, ctx);
    const uint32_t frame = dedara::lwu(rdram, ctx->sp + kFrameSlot);
    const uint32_t format = dedara::lwu(rdram, ctx->sp + kFormatSlot);
    const int32_t f = dedara::lw(rdram, ctx->sp + kIndexSlot);
    const uint32_t slot = kSegmentEntry + kSegmentEntrySize * dedara::lwu(rdram, s32(kImageSlotIndex));
    const uint64_t need = static_cast<uint64_t>((le16(rdram, frame + 6) + 1u) & 0xFFFEu) *
                          ((le16(rdram, frame + 4) + 9u) & 0xFFF8u);
    if (need > limit) {
        dedara::sh(rdram, s32(slot + kSegHeight2), kPlaceholderSize);
        dedara::sh(rdram, s32(slot + kSegWidth), kPlaceholderSize);
        dedara::sh(rdram, s32(slot + kSegWidth2), kPlaceholderSize);
        dedara::sh(rdram, s32(slot + kSegHeight), kPlaceholderSize);
        return {};
    }

    if (format == kFormatAlternative) dedara::sb(rdram, ctx->sp + kArgOverlay + 3, 0);
    const uint32_t overlay = arg(rdram, ctx, kArgOverlay) & 0xFFu;
    if (overlay == 0) return {format == kFormatAlternative ? Unpack::Record : Unpack::Stream, frame, 0, 0};

    const uint32_t overlay_set = dedara::lwu(rdram, s32(entry_of(overlay, side) + 4));  // same side
    int32_t g = -1;
    if (overlay_set != 0) {
        const int32_t overlay_count = static_cast<int32_t>(set_count(rdram, overlay_set));
        g = frame_below_limit(rdram, overlay_set, f >= overlay_count ? overlay_count - 1 : f);
    }
    if (g < 0) return {Unpack::AloneInBox, frame, 0, 0};
    const uint32_t overlay_frame = overlay_set + static_cast<uint32_t>(set_offset(rdram, overlay_set, g));
    if (dedara::lbu(rdram, s32(kMatchSetup + 2 + side)) == kSpecialColourSetSetup)
        return {Unpack::SpecialColours, frame, overlay_frame, kSpecialColourSet};
    return {Unpack::FighterColours, frame, overlay_frame,
            dedara::lbu(rdram, s32(kFightObject + kFightObjectSize * side + kFighterColourSet))};
}

}  // namespace

// a0 = side: points the decode-table words at the side's slots. Leaf.
void sprite_buffer_slot_select(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002A030);
    const uint32_t side = u32(ctx->a0) & 0xFFu;
    dedara::sw(rdram, s32(kPixelTreesPtr), kBlock4kLow + kDecodeSlotSize * side);
    dedara::sw(rdram, s32(kCodeTreePtr), kBlock4kHigh + kDecodeSlotSize * side);
}

// The decode words beside the two tree pointers: 0 at 0x80065B50, a0 and a1 at 0x80065B58
// and 0x80065B5C, and through the setter 0 at 0x80065B6C. No routine calls it and no routine
// reads those words.
void func_80029FE0(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80029FE0, 0x80029FE2);
    dedara::sw(rdram, s32(kDecodeWord50), 0);
    dedara::sw(rdram, s32(kDecodeWord58), u32(ctx->a0));
    dedara::sw(rdram, s32(kDecodeWord5C), u32(ctx->a1));
    ctx->a0 = 0;
    DEDARA_CALL(0x80029FE2, 0x8002A024u, func_8002A024);
}

// a0 into the word 0x80065B6C. Leaf.
void func_8002A024(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002A024);
    dedara::sw(rdram, s32(kDecodeWord6C), u32(ctx->a0));
}

namespace {

// The lookup from its entry, or from a case label of the kind switch (own = the label,
// `limit` its buffer limit), which finds the routine's frame set up and goes on at the
// size check.
void sprite_table_lookup_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own, uint32_t limit) {
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x8001D824, 0x8001D826, 0x8001D82E, 0x8001D836, 0x8001D83E, 0x8001D846, 0x8001D84E, 0x8001D856, 0x8001D85E,
        0x8001D866, 0x8001D86E, 0x8001D876, 0,
        0x8001DC1C, 0x8001D826, 0x8001D82E, 0x8001D836, 0x8001D83E, 0x8001D846, 0x8001D84E, 0x8001D856, 0x8001D85E,
        0x8001D866, 0x8001D86E, 0x8001D876, 0,
        0x8001DC28, 0x8001D826, 0x8001D82E, 0x8001D836, 0x8001D83E, 0x8001D846, 0x8001D84E, 0x8001D856, 0x8001D85E,
        0x8001D866, 0x8001D86E, 0x8001D876, 0,
        0x8001DC34, 0x8001D826, 0x8001D82E, 0x8001D836, 0x8001D83E, 0x8001D846, 0x8001D84E, 0x8001D856, 0x8001D85E,
        0x8001D866, 0x8001D86E, 0x8001D876, 0,
        0x8001DC40, 0x8001D826, 0x8001D82E, 0x8001D836, 0x8001D83E, 0x8001D846, 0x8001D84E, 0x8001D856, 0x8001D85E,
        0x8001D866, 0x8001D86E, 0x8001D876, 0,
        0x8001DC4C, 0x8001D826, 0x8001D82E, 0x8001D836, 0x8001D83E, 0x8001D846, 0x8001D84E, 0x8001D856, 0x8001D85E,
        0x8001D866, 0x8001D86E, 0x8001D876, 0,
        0x8001DC58, 0x8001D826, 0x8001D82E, 0x8001D836, 0x8001D83E, 0x8001D846, 0x8001D84E, 0x8001D856, 0x8001D85E,
        0x8001D866, 0x8001D86E, 0x8001D876, 0,
        0x8001DC64, 0x8001D826, 0x8001D82E, 0x8001D836, 0x8001D83E, 0x8001D846, 0x8001D84E, 0x8001D856, 0x8001D85E,
        0x8001D866, 0x8001D86E, 0x8001D876, 0,
        0x8001DC70, 0x8001D826, 0x8001D82E, 0x8001D836, 0x8001D83E, 0x8001D846, 0x8001D84E, 0x8001D856, 0x8001D85E,
        0x8001D866, 0x8001D86E, 0x8001D876, 0,
        0x8001DC7C, 0x8001D826, 0x8001D82E, 0x8001D836, 0x8001D83E, 0x8001D846, 0x8001D84E, 0x8001D856, 0x8001D85E,
        0x8001D866, 0x8001D86E, 0x8001D876, 0,
        0x8001DC88, 0x8001D826, 0x8001D82E, 0x8001D836, 0x8001D83E, 0x8001D846, 0x8001D84E, 0x8001D856, 0x8001D85E,
        0x8001D866, 0x8001D86E, 0x8001D876, 0,
        0x8001DC90, 0x8001D826, 0x8001D82E, 0x8001D836, 0x8001D83E, 0x8001D846, 0x8001D84E, 0x8001D856, 0x8001D85E,
        0x8001D866, 0x8001D86E, 0x8001D876, 0,
    };
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x8001D826, 0x8001D82E, 0x8001D836, 0x8001D83E, 0x8001D846, 0x8001D84E,
                           0x8001D856, 0x8001D85E, 0x8001D866, 0x8001D86E, 0x8001D876);
    if (own != 0x8001D824u) {
        dedara::sw(rdram, ctx->sp + kLimitSlot, limit);
        goto join;
    }
    ctx->sp -= kFrame;
    dedara::sw(rdram, ctx->sp + kRaSlot, u32(ctx->ra));
    dedara::sw(rdram, ctx->sp + kArgBuffer, u32(ctx->a0));
    dedara::sw(rdram, ctx->sp + kArgRecord, u32(ctx->a1));
    dedara::sw(rdram, ctx->sp + kArgFrame, u32(ctx->a2));
    dedara::sw(rdram, ctx->sp + kArgSide, u32(ctx->a3));

    ctx->a0 = s32(side_of(rdram, ctx));
    ctx->a1 = s32(arg(rdram, ctx, kArgRecord));
    switch (loading_decision(rdram, side_of(rdram, ctx), arg(rdram, ctx, kArgRecord))) {
        case Load::Record199:
            DEDARA_CALL(0x8001D826, 0x8002453C, func_8002453C);
            break;
        case Load::Frames:
            DEDARA_CALL(0x8001D82E, 0x800241FC, sprite_frames_load);
            break;
        case Load::Bank:
            DEDARA_CALL(0x8001D836, 0x80024184, sprite_bank_load);
            break;
        case Load::Asset:
            DEDARA_CALL(0x8001D83E, 0x8002476C, asset_block_select_load);
            break;
        case Load::None:
            break;
    }

    ctx->a0 = s32(side_of(rdram, ctx));
    DEDARA_CALL(0x8001D846, 0x8002A030, sprite_buffer_slot_select);
    dedara::sw(rdram, s32(kImageSlotIndex), arg(rdram, ctx, kArgBuffer));
    ctx->a0 = s32(side_of(rdram, ctx));
    DEDARA_CALL(0x8001D84E, 0x8001D4BC, sprite_palette_select);

    dedara::sw(rdram, ctx->sp + kDecisionSlot, static_cast<uint32_t>(Unpack::None));
    if (!find_frame(rdram, ctx)) goto done;
    dedara::sw(rdram, ctx->sp + kLimitSlot, kind_limit(dedara::lbu(rdram, s32(kSpriteKind))));
join:
    {
        const Decision d = size_check_and_choice(rdram, ctx, dedara::lwu(rdram, ctx->sp + kLimitSlot));
        dedara::sw(rdram, ctx->sp + kDecisionSlot, static_cast<uint32_t>(d.unpack));
        ctx->a0 = s32(d.a0);
        ctx->a1 = s32(d.a1);
        ctx->a2 = s32(d.a2);
    }
    switch (static_cast<Unpack>(dedara::lwu(rdram, ctx->sp + kDecisionSlot))) {
        case Unpack::Stream:
            DEDARA_CALL(0x8001D856, 0x80030F60, stream_unpack);
            break;
        case Unpack::Record:
            DEDARA_CALL(0x8001D85E, 0x800318D8, record_unpack);
            break;
        case Unpack::AloneInBox:
            DEDARA_CALL(0x8001D866, 0x8001DE9C, image_unpack);
            break;
        case Unpack::SpecialColours:
            DEDARA_CALL(0x8001D86E, 0x8001DE9C, image_unpack);
            break;
        case Unpack::FighterColours:
            DEDARA_CALL(0x8001D876, 0x8001DE9C, image_unpack);
            break;
        case Unpack::None:
            break;
    }
done:
    ctx->ra = dedara::lw(rdram, ctx->sp + kRaSlot);
    ctx->sp += kFrame;
}

}  // namespace

// a0 = image slot, a1 = record, a2 = frame counted from 1, a3 = side, sp+0x10 = overlay
// record (low byte; 0 = none). No result.
void sprite_table_lookup(uint8_t* rdram, DedaraContext* ctx) { sprite_table_lookup_from(rdram, ctx, 0x8001D824, 0); }

// Case labels of the kind switch: each sets its kind's limit and goes on at the join.
void func_8001DC1C(uint8_t* rdram, DedaraContext* ctx) {
    sprite_table_lookup_from(rdram, ctx, 0x8001DC1C, kind_limit(0));
}
void func_8001DC28(uint8_t* rdram, DedaraContext* ctx) {
    sprite_table_lookup_from(rdram, ctx, 0x8001DC28, kind_limit(2));
}
void func_8001DC34(uint8_t* rdram, DedaraContext* ctx) {
    sprite_table_lookup_from(rdram, ctx, 0x8001DC34, kind_limit(3));
}
void func_8001DC40(uint8_t* rdram, DedaraContext* ctx) {
    sprite_table_lookup_from(rdram, ctx, 0x8001DC40, kind_limit(4));
}
void func_8001DC4C(uint8_t* rdram, DedaraContext* ctx) {
    sprite_table_lookup_from(rdram, ctx, 0x8001DC4C, kind_limit(5));
}
void func_8001DC58(uint8_t* rdram, DedaraContext* ctx) {
    sprite_table_lookup_from(rdram, ctx, 0x8001DC58, kind_limit(6));
}
void func_8001DC64(uint8_t* rdram, DedaraContext* ctx) {
    sprite_table_lookup_from(rdram, ctx, 0x8001DC64, kind_limit(10));
}
void func_8001DC70(uint8_t* rdram, DedaraContext* ctx) {
    sprite_table_lookup_from(rdram, ctx, 0x8001DC70, kind_limit(9));
}
void func_8001DC7C(uint8_t* rdram, DedaraContext* ctx) {
    sprite_table_lookup_from(rdram, ctx, 0x8001DC7C, kind_limit(11));
}
void func_8001DC88(uint8_t* rdram, DedaraContext* ctx) {
    sprite_table_lookup_from(rdram, ctx, 0x8001DC88, kind_limit(12));
}
// The join itself: the limit the frame holds.
void func_8001DC90(uint8_t* rdram, DedaraContext* ctx) {
    sprite_table_lookup_from(rdram, ctx, 0x8001DC90, dedara::lwu(rdram, ctx->sp + kLimitSlot));
}

DEDARA_REGISTER(kSectionResident, 0x8001D824, dedara::kSizeToNext, sprite_table_lookup);
DEDARA_REGISTER(kSectionResident, 0x8001DC1C, dedara::kSizeToNext, func_8001DC1C);
DEDARA_REGISTER(kSectionResident, 0x8001DC28, dedara::kSizeToNext, func_8001DC28);
DEDARA_REGISTER(kSectionResident, 0x8001DC34, dedara::kSizeToNext, func_8001DC34);
DEDARA_REGISTER(kSectionResident, 0x8001DC40, dedara::kSizeToNext, func_8001DC40);
DEDARA_REGISTER(kSectionResident, 0x8001DC4C, dedara::kSizeToNext, func_8001DC4C);
DEDARA_REGISTER(kSectionResident, 0x8001DC58, dedara::kSizeToNext, func_8001DC58);
DEDARA_REGISTER(kSectionResident, 0x8001DC64, dedara::kSizeToNext, func_8001DC64);
DEDARA_REGISTER(kSectionResident, 0x8001DC70, dedara::kSizeToNext, func_8001DC70);
DEDARA_REGISTER(kSectionResident, 0x8001DC7C, dedara::kSizeToNext, func_8001DC7C);
DEDARA_REGISTER(kSectionResident, 0x8001DC88, dedara::kSizeToNext, func_8001DC88);
DEDARA_REGISTER(kSectionResident, 0x8001DC90, dedara::kSizeToNext, func_8001DC90);
DEDARA_REGISTER(kSectionResident, 0x80029FE0, dedara::kSizeToNext, func_80029FE0);
DEDARA_REGISTER(kSectionResident, 0x8002A024, dedara::kSizeToNext, func_8002A024);
DEDARA_REGISTER(kSectionResident, 0x8002A030, dedara::kSizeToNext, sprite_buffer_slot_select);

}  // namespace bmk::translated
