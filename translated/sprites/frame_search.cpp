// The frame-table search: which of a fighter's sprite sets holds a sprite record, made
// current in `image_slot_index` and the sprite-set byte.
#include "dedara/kit.h"
#include "translated/sections.h"
#include "translated/sprites/routines.h"
#include "translated/sprites/sprites_ram.h"

namespace bmk::translated {

using namespace sprites_ram;

namespace {

int32_t s32(uint32_t a) { return static_cast<int32_t>(a); }

constexpr uint32_t kSetSlotOffset[6] = {2, 18, 20, 22, 24, 26};
constexpr uint32_t kSpriteKindBase = 5;   // sprite-set byte = set number + 5
constexpr uint32_t kOwnSetRecord = 199;   // always set 5
constexpr uint32_t kSet5Record = 176;     // set 5 for character 9
constexpr uint32_t kSet5Character = 9;

// The tail of one set: a0 = player, a2 = the set-number byte.
void set_tail(uint8_t* rdram, DedaraContext* ctx, uint32_t slot_offset) {
    dedara::sw(rdram, s32(kImageSlotIndex), static_cast<uint32_t>(ctx->a0) + slot_offset);
    dedara::sb(rdram, s32(kSpriteKind), (dedara::lbu(rdram, ctx->a2) + kSpriteKindBase) & 0xFFu);
}

}  // namespace

// a0 = player, a1 = sprite record, a2 = address of the byte that receives the set number.
// Leaf; no result.
void frame_table_search(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80024A34);
    if (ctx->a1 == kOwnSetRecord) {
        dedara::sb(rdram, ctx->a2, 5);
    } else {
        const uint32_t c = dedara::lbu(rdram, s32(kMatchSetup + static_cast<uint32_t>(ctx->a0)));
        const uint32_t row = kSpriteSetTable + kSpriteSetRowSize * c;
        uint32_t j = 0;
        for (uint32_t k = 0; k < 7; ++k) {
            if (ctx->a1 == static_cast<int64_t>(dedara::lbu(rdram, s32(row + 2 * k)))) {
                j = k;
                break;
            }
        }
        dedara::sb(rdram, ctx->a2, dedara::lbu(rdram, s32(row + 2 * j + 1)));
        if (ctx->a1 == kSet5Record && c == kSet5Character) dedara::sb(rdram, ctx->a2, 5);
    }
    const uint32_t s = dedara::lbu(rdram, ctx->a2);
    set_tail(rdram, ctx, s < 6 ? kSetSlotOffset[s] : kSetSlotOffset[0]);
}

// The targets of the routine's jump table, one per set number 0 to 5.
void frame_table_search_set0(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80024AE8);
    set_tail(rdram, ctx, kSetSlotOffset[0]);
}
void frame_table_search_set1(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80024AF8);
    set_tail(rdram, ctx, kSetSlotOffset[1]);
}
void frame_table_search_set2(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80024B08);
    set_tail(rdram, ctx, kSetSlotOffset[2]);
}
void frame_table_search_set3(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80024B18);
    set_tail(rdram, ctx, kSetSlotOffset[3]);
}
void frame_table_search_set4(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80024B28);
    set_tail(rdram, ctx, kSetSlotOffset[4]);
}
void frame_table_search_set5(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80024B38);
    set_tail(rdram, ctx, kSetSlotOffset[5]);
}

DEDARA_REGISTER(kSectionResident, 0x80024A34, dedara::kSizeToNext, frame_table_search);
DEDARA_REGISTER(kSectionResident, 0x80024AE8, dedara::kSizeToNext, frame_table_search_set0);
DEDARA_REGISTER(kSectionResident, 0x80024AF8, dedara::kSizeToNext, frame_table_search_set1);
DEDARA_REGISTER(kSectionResident, 0x80024B08, dedara::kSizeToNext, frame_table_search_set2);
DEDARA_REGISTER(kSectionResident, 0x80024B18, dedara::kSizeToNext, frame_table_search_set3);
DEDARA_REGISTER(kSectionResident, 0x80024B28, dedara::kSizeToNext, frame_table_search_set4);
DEDARA_REGISTER(kSectionResident, 0x80024B38, dedara::kSizeToNext, frame_table_search_set5);

}  // namespace bmk::translated
