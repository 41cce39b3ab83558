// Helpers of the fight's sprite drawing: the span limits of a band of rows of the image
// in slot 0 or 1, the screen list of handler-31 objects, and the camera-facing matrix
// set drawn at a tracked point.
#include <bit>

#include "../drawing/drawing_kit.h"
#include "dedara/kit.h"
#include "translated/camera/routines.h"
#include "translated/math/fixed_matrix.h"
#include "translated/sections.h"
#include "translated/sprites/routines.h"
#include "translated/sprites/sprites_ram.h"

namespace bmk::translated {

using namespace sprites_ram;

namespace {

int32_t s32(uint32_t a) { return static_cast<int32_t>(a); }
uint32_t u32(int64_t r) { return static_cast<uint32_t>(r); }

// The entries r .. r + n - 1 of the current slot's half of the span table; `field` 0 is
// the left bound, 2 the right one.
template <typename Better>
void span_extreme(uint8_t* rdram, DedaraContext* ctx, uint32_t field, uint32_t start, Better better) {
    const uint32_t n = u32(ctx->a0) & 0xFFFFu;
    const uint32_t r = u32(ctx->a1) & 0xFFFFu;
    uint32_t best = start;
    if (n != 0) {
        const uint32_t base = kSpanTable + kSpanHalfSize * dedara::lwu(rdram, s32(kImageSlotIndex)) + 4u * r;
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t v = dedara::lhu(rdram, s32(base + 4u * k + field));
            if (better(v, best)) best = v;
        }
    }
    ctx->v0 = static_cast<int32_t>(best);
}

// A handler-31 object with an owner that has a list (0 or 1).
bool screen_listed(const uint8_t* rdram, uint32_t obj) {
    return dedara::lbu(rdram, s32(obj + kObjHandler)) == kScreenListedHandler &&
           dedara::lbu(rdram, s32(obj + kObjAfterimageFighter)) <= 1;
}

// A full list takes the next object in its last entry.
void screen_count_make_room(uint8_t* rdram, uint32_t obj) {
    const uint32_t count = kObjectScreenCount + dedara::lbu(rdram, s32(obj + kObjAfterimageFighter));
    if (dedara::lbu(rdram, s32(count)) >= kObjectScreenEntries) dedara::sb(rdram, s32(count), kObjectScreenEntries - 1);
}

// Appends the placed object's screen position and flag bit to its owner's list.
void screen_entry_store(uint8_t* rdram, uint32_t obj) {
    const uint32_t owner = dedara::lbu(rdram, s32(obj + kObjAfterimageFighter));
    const uint32_t count = kObjectScreenCount + owner;
    const uint32_t i = dedara::lbu(rdram, s32(count));
    dedara::sb(rdram, s32(count), i + 1);
    const uint32_t entry = kObjectScreenList + kObjectScreenListStride * owner + kObjectScreenEntrySize * i;
    dedara::sw(rdram, s32(entry), dedara::lwu(rdram, s32(obj + kObjScreenX)) >> 4);
    dedara::sw(rdram, s32(entry + 4), dedara::lwu(rdram, s32(obj + kObjScreenY)) >> 4);
    dedara::sb(rdram, s32(entry + 8), dedara::lbu(rdram, s32(obj + kObjFacing)) >> 7);
}

}  // namespace

// a0 = rows n, a1 = first row r: the smallest left bound, 320 when none is smaller.
void span_table_min_x(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002369C);
    span_extreme(rdram, ctx, 0, kSpanNone, [](uint32_t v, uint32_t best) { return v < best; });
}

// a0 = rows n, a1 = first row r: the largest right bound, 0 when n is 0.
void span_table_max_x(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800237D0);
    span_extreme(rdram, ctx, 2, 0, [](uint32_t v, uint32_t best) { return v > best; });
}

// Rebuilds `object_screen_list` from the handler-31 objects. An owner byte other than 0
// and 1 has no list: such an object is passed over. Frame of 0x50 bytes: the placement
// scratch record at sp+0x18, s0 (the object) at sp+0x48, ra at sp+0x4C.
void sprite_object_place(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80023F30, 0x80023F32);
    ctx->sp -= 0x50;
    dedara::sw(rdram, ctx->sp + 0x48, u32(ctx->s0));
    dedara::sw(rdram, ctx->sp + 0x4C, u32(ctx->ra));
    dedara::sb(rdram, s32(kObjectScreenCount + 1), 0);
    dedara::sb(rdram, s32(kObjectScreenCount), 0);
    ctx->s0 = s32(kFightObject);
    while (u32(ctx->s0) < kFightObject + kFightObjectSlots * kFightObjectSize) {
        if (screen_listed(rdram, u32(ctx->s0))) {
            screen_count_make_room(rdram, u32(ctx->s0));
            ctx->a0 = ctx->s0;
            ctx->a1 = ctx->sp + 0x18;
            DEDARA_CALL(0x80023F32, 0x8002DF2C, place_in_scene);
            screen_entry_store(rdram, u32(ctx->s0));
        }
        ctx->s0 = s32(u32(ctx->s0) + kFightObjectSize);
    }
    ctx->s0 = dedara::lw(rdram, ctx->sp + 0x48);
    ctx->ra = dedara::lw(rdram, ctx->sp + 0x4C);
    ctx->sp += 0x50;
}

// a0 = display-list pointer word, a1 = player: translation to the other player's tracked
// point, a turn to the camera's angles and the scene's scale, then the fixed list.
// Frame of 0x28 bytes: a0 at sp+0x20, a1 at sp+0x24, ra at sp+0x1C.
void object_matrix_push(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80024B64, 0x80024B66, 0x80024B6E, 0x80024B76);
    ctx->sp -= 0x28;
    dedara::sw(rdram, ctx->sp + 0x1C, u32(ctx->ra));
    dedara::sw(rdram, ctx->sp + 0x20, u32(ctx->a0));
    dedara::sw(rdram, ctx->sp + 0x24, u32(ctx->a1));
    {
        const uint32_t set = kObjectMatrices + kObjectMatrixSetSize * dedara::lbu(rdram, s32(kFrameParityByte));
        const uint32_t point = kTrackedPoints + kTrackedPointStride * ((u32(ctx->a1) ^ 1u));
        ctx->a0 = s32(set);
        ctx->a1 = dedara::lw(rdram, s32(point + 0x0C));
        ctx->a2 = dedara::lw(rdram, s32(point + 0x10));
        ctx->a3 = dedara::lw(rdram, s32(point + 0x14));
    }
    DEDARA_CALL(0x80024B66, 0x800337C8, mtx_translate);
    ctx->a0 = s32(kObjectMatrices + kObjectMatrixSetSize * dedara::lbu(rdram, s32(kFrameParityByte)) + 64);
    ctx->a1 = 0;
    ctx->a2 = s32(dedara::lwu(rdram, s32(kCameraYaw)) ^ 0x80000000u);
    ctx->a3 = dedara::lw(rdram, s32(kCameraRoll));
    DEDARA_CALL(0x80024B6E, 0x80036E1C, mtx_rotate_rpy);
    {
        const float s = 230.0f / dedara::lwc1(rdram, s32(kSceneScale));
        const int64_t bits = s32(std::bit_cast<uint32_t>(s));
        ctx->a0 = s32(kObjectMatrices + kObjectMatrixSetSize * dedara::lbu(rdram, s32(kFrameParityByte)) + 128);
        ctx->a1 = bits;
        ctx->a2 = bits;
        ctx->a3 = bits;
    }
    DEDARA_CALL(0x80024B76, 0x80033F24, mtx_scale);
    {
        const uint32_t word = dedara::lwu(rdram, ctx->sp + 0x20);
        const uint32_t set = kObjectMatrices + kObjectMatrixSetSize * dedara::lbu(rdram, s32(kFrameParityByte));
        drawing::dl_append(rdram, word, 0x01040040u, set);
        drawing::dl_append(rdram, word, 0x01000040u, set + 64);
        drawing::dl_append(rdram, word, 0x01000040u, set + 128);
        drawing::dl_append(rdram, word, 0x06000000u, kObjectModelList);
    }
    ctx->ra = dedara::lw(rdram, ctx->sp + 0x1C);
    ctx->sp += 0x28;
}

DEDARA_REGISTER(kSectionResident, 0x8002369C, dedara::kSizeToNext, span_table_min_x);
DEDARA_REGISTER(kSectionResident, 0x800237D0, dedara::kSizeToNext, span_table_max_x);
DEDARA_REGISTER(kSectionResident, 0x80023F30, dedara::kSizeToNext, sprite_object_place);
DEDARA_REGISTER(kSectionResident, 0x80024B64, dedara::kSizeToNext, object_matrix_push);

}  // namespace bmk::translated
