// The two 3D passes of a frame: the early pass builds and loads the view from the camera,
// sets the render modes, the clip ratio and the arena's scrolling tile, calls the arena's
// model list and draws the early node order; the late pass loads the same view again and
// draws the late node order. The arena's draw hook picks the node order column.
#include "dedara/kit.h"
#include "drawing_kit.h"
#include "translated/drawing/probes.h"
#include "translated/drawing/routines.h"
#include "translated/math/fixed_matrix.h"
#include "translated/math/float_matrix.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace drawing;

namespace {

// Frame of both passes: the hook's stack argument, the list pointer, the camera position,
// the node order column and the node counter. The camera angles are the caller's stack
// words behind the frame.
constexpr int64_t kFrame = 0x38;
constexpr int64_t kHookArg = 0x10;
constexpr int64_t kListPtr = 0x18;
constexpr int64_t kCameraX = 0x1C;  // x, y, z
constexpr int64_t kColumn = 0x28;
constexpr int64_t kCounter = 0x2C;
constexpr int64_t kAngles = kFrame + 0x10;  // A0, A1, A2

constexpr uint32_t kMatrixLoadModelview = 0x01020040u;
constexpr uint32_t kMatrixLoadProjection = 0x01030040u;
constexpr uint32_t kRdpHalf1 = 0xB4000000u;
constexpr uint32_t kSetBlendColour = 0xF9000000u;
constexpr uint32_t kSetTile = 0xF5000000u;
constexpr uint32_t kSetTileSize = 0xF2000000u;
constexpr uint32_t kPhysicalMask = 0x1FFFFFFFu;

enum class Start { Top, TileArena0, TileRgba, TileIntensity, NoTile };

uint32_t view_slot(const uint8_t* rdram, uint32_t base) { return base + kMatrixSize * frame_parity(rdram); }

float camera(const uint8_t* rdram, const DedaraContext* ctx, uint32_t axis) {
    return bits_float(frame_rd(rdram, ctx, kCameraX + 4 * axis));
}

void save_arguments(uint8_t* rdram, DedaraContext* ctx) {
    frame_wr(rdram, ctx, kListPtr, u32(ctx->a0));
    frame_wr(rdram, ctx, kCameraX, u32(ctx->a1));
    frame_wr(rdram, ctx, kCameraX + 4, u32(ctx->a2));
    frame_wr(rdram, ctx, kCameraX + 8, u32(ctx->a3));
}

// The view and projection loads: the fixed view matrix of this frame's parity and the
// scene's perspective, both by physical address.
void append_view_loads(uint8_t* rdram, uint32_t list_ptr) {
    dl_append(rdram, list_ptr, kMatrixLoadModelview, view_slot(rdram, kViewMatrixFixed) & kPhysicalMask);
    dl_append(rdram, list_ptr, kMatrixLoadProjection, kScenePerspectiveMatrix & kPhysicalMask);
}

// The clip ratio r on the four sides.
void append_clip_ratio(uint8_t* rdram, uint32_t list_ptr, uint32_t r) {
    dl_append(rdram, list_ptr, 0xBC000404u, r);
    dl_append(rdram, list_ptr, 0xBC000C04u, r);
    dl_append(rdram, list_ptr, 0xBC001404u, 0x10000u - r);
    dl_append(rdram, list_ptr, 0xBC001C04u, 0x10000u - r);
}

void append_pipe_sync_alpha_off(uint8_t* rdram, uint32_t list_ptr) {
    dl_append(rdram, list_ptr, kPipeSync, 0);
    dl_append(rdram, list_ptr, kOtherModeLAlphaCompare, 0);
}

// Tile 5 of the arena and its size, scrolled by (s, t).
void append_tile(uint8_t* rdram, uint32_t list_ptr, uint32_t tile_w0, uint32_t tile_w1, uint32_t s, uint32_t t,
                 uint32_t size_w1) {
    dl_append(rdram, list_ptr, tile_w0, tile_w1);
    dl_append(rdram, list_ptr, kSetTileSize | (s & 0xFFFu) << 12 | (t & 0xFFFu), size_w1);
}

// The draw hook's arguments: the camera position and the first two angles, each
// truncated toward zero.
void hook_arguments(uint8_t* rdram, DedaraContext* ctx) {
    ctx->a0 = dedara::trunc_w_s(camera(rdram, ctx, 0));
    ctx->a1 = dedara::trunc_w_s(camera(rdram, ctx, 1));
    ctx->a2 = dedara::trunc_w_s(camera(rdram, ctx, 2));
    ctx->a3 = dedara::trunc_w_s(bits_float(frame_rd(rdram, ctx, kAngles)));
    frame_wr(rdram, ctx, kHookArg,
             static_cast<uint32_t>(dedara::trunc_w_s(bits_float(frame_rd(rdram, ctx, kAngles + 4)))));
    ctx->t9 = reg(rd32(rdram, kSceneDrawHook));
}

// Arguments of the next node of the order at (rows, counts); false when the column's
// count says the order is done.
void node_arguments(uint8_t* rdram, DedaraContext* ctx, uint32_t rows) {
    const int32_t c = static_cast<int32_t>(frame_rd(rdram, ctx, kColumn));
    const int32_t i = static_cast<int32_t>(frame_rd(rdram, ctx, kCounter));
    ctx->a0 = reg(frame_rd(rdram, ctx, kListPtr));
    ctx->a1 = rd8(rdram, rows + static_cast<uint32_t>(static_cast<int32_t>(kNodeOrderColumns) * i + c));
    ctx->a2 = reg(frame_rd(rdram, ctx, kCameraX));
}

uint32_t column_count(const uint8_t* rdram, const DedaraContext* ctx, uint32_t counts) {
    return rd8(rdram, counts + frame_rd(rdram, ctx, kColumn));
}

// After a node: the pipe sync and alpha compare off, the counter's next value (signed 16
// bits), and whether it is still below the column's count.
bool node_done_next(uint8_t* rdram, DedaraContext* ctx, uint32_t counts) {
    append_pipe_sync_alpha_off(rdram, frame_rd(rdram, ctx, kListPtr));
    const int16_t i = static_cast<int16_t>(frame_rd(rdram, ctx, kCounter) + 1);
    frame_wr(rdram, ctx, kCounter, static_cast<uint32_t>(static_cast<int32_t>(i)));
    return i < static_cast<int32_t>(column_count(rdram, ctx, counts));
}

}  // namespace

static void draw_3d_scene_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own, Start start) {
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x80012BCC, 0x80012BCE, 0x80012BD6, 0x80012BDE, 0x80012BE6, 0x80012BEE, 0x80012BF6, 0x80012BFE, 0x80012C06,
        0x80012C0E, 0,
        0x80012F2C, 0x80012C06, 0x80012C0E, 0,
        0x80012FA4, 0x80012C06, 0x80012C0E, 0,
        0x80013018, 0x80012C06, 0x80012C0E, 0,
        0x8001308C, 0x80012C06, 0x80012C0E, 0,
    };
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x80012BCE, 0x80012BD6, 0x80012BDE, 0x80012BE6, 0x80012BEE, 0x80012BF6,
                           0x80012BFE, 0x80012C06, 0x80012C0E);
    switch (start) {
        case Start::Top: break;
        case Start::TileArena0: goto tile_arena0;
        case Start::TileRgba: goto tile_rgba;
        case Start::TileIntensity: goto tile_intensity;
        case Start::NoTile: goto scene_model;
    }
    ctx->sp -= kFrame;
    save_arguments(rdram, ctx);
    dl_append(rdram, u32(ctx->a0), kPipeSync, 0);
    DEDARA_CALL(0x80012BCE, 0x8001BB9C, dl_set_node_colours);
    {
        const uint32_t list_ptr = frame_rd(rdram, ctx, kListPtr);
        dl_append(rdram, list_ptr, 0xBA000903u, 0x00000C00u);  // texture convert: filter
        dl_append(rdram, list_ptr, 0xBA001701u, 0x00000000u);  // pipeline: N-primitive
        dl_append(rdram, list_ptr, kSetBlendColour, 0x00000001u);
    }

    // View: V = T x R2 x R1 (translation by the negated camera, then the pitch and yaw,
    // then the roll), fixed for the modelview load.
    ctx->a0 = reg(view_slot(rdram, kViewRollMatrix));
    ctx->a1 = reg(frame_rd(rdram, ctx, kAngles));
    ctx->a2 = reg(float_bits(0.0f));
    ctx->a3 = reg(float_bits(0.0f));
    DEDARA_CALL(0x80012BD6, 0x80036CD0, mtx_rotate_rpy_f);
    ctx->a0 = reg(view_slot(rdram, kViewMatrix));
    ctx->a1 = reg(float_bits(0.0f));
    ctx->a2 = reg(frame_rd(rdram, ctx, kAngles + 4));
    ctx->a3 = reg(frame_rd(rdram, ctx, kAngles + 8));
    DEDARA_CALL(0x80012BDE, 0x80036CD0, mtx_rotate_rpy_f);
    ctx->a0 = reg(view_slot(rdram, kViewTranslateMatrix));
    ctx->a1 = reg(float_bits(static_cast<float>(0.0 - static_cast<double>(camera(rdram, ctx, 0)))));
    ctx->a2 = reg(float_bits(static_cast<float>(0.0 - static_cast<double>(camera(rdram, ctx, 1)))));
    ctx->a3 = reg(float_bits(static_cast<float>(0.0 - static_cast<double>(camera(rdram, ctx, 2)))));
    DEDARA_CALL(0x80012BE6, 0x80033780, mtx_translate_f);
    ctx->a0 = reg(view_slot(rdram, kViewTranslateMatrix));
    ctx->a1 = reg(view_slot(rdram, kViewMatrix));
    ctx->a2 = reg(view_slot(rdram, kViewMatrix));
    DEDARA_CALL(0x80012BEE, 0x80036F10, mtx_mul_f);
    ctx->a0 = reg(view_slot(rdram, kViewMatrix));
    ctx->a1 = reg(view_slot(rdram, kViewRollMatrix));
    ctx->a2 = reg(view_slot(rdram, kViewMatrix));
    DEDARA_CALL(0x80012BF6, 0x80036F10, mtx_mul_f);
    ctx->a0 = reg(view_slot(rdram, kViewMatrix));
    ctx->a1 = reg(view_slot(rdram, kViewMatrixFixed));
    DEDARA_CALL(0x80012BFE, 0x80037080, mtx_f_to_fixed);
    {
        const uint32_t list_ptr = frame_rd(rdram, ctx, kListPtr);
        append_view_loads(rdram, list_ptr);
        dl_append(rdram, list_ptr, kRdpHalf1, rd16(rdram, kPerspectiveNormaliser));
        append_clip_ratio(rdram, list_ptr, rd8(rdram, kViewContext) != 0 ? 2u : 3u);
    }

    // The arena's scrolling tile.
    switch (rd8(rdram, kSceneNumber)) {
        case 0: goto tile_arena0;
        case 4:
        case 9: goto tile_rgba;
        case 6:
        case 12: goto tile_intensity;
        default: goto scene_model;
    }
tile_arena0:
    append_tile(rdram, frame_rd(rdram, ctx, kListPtr), kSetTile | 0x00680800u, 0x05018050u,
                rd32(rdram, kSecondTileScroll) + 2u, 2u - rd32(rdram, kTileScrollWords), 0x0507E0FEu);
    goto scene_model;
tile_rgba:
    append_tile(rdram, frame_rd(rdram, ctx, kListPtr), kSetTile | 0x00101000u, 0x05018050u,
                rd32(rdram, kTileScrollWords) + 2u, rd32(rdram, kSecondTileScroll) + 2u, 0x0507E0FEu);
    goto scene_model;
tile_intensity:
    append_tile(rdram, frame_rd(rdram, ctx, kListPtr), kSetTile | 0x00881000u, 0x05018060u,
                rd32(rdram, kSecondTileScroll) + 2u, 2u - rd32(rdram, kTileScrollWords), 0x050FE0FEu);

scene_model:
    {
        const uint32_t model = rd32(rdram, kSceneModelList);
        if (model != 0) dl_append(rdram, frame_rd(rdram, ctx, kListPtr), kCallList, model);
    }
    hook_arguments(rdram, ctx);
    DEDARA_CALL_INDIRECT(0x80012C06, ctx->t9);
    frame_wr(rdram, ctx, kColumn, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(ctx->v0))));
    append_pipe_sync_alpha_off(rdram, frame_rd(rdram, ctx, kListPtr));

    // The early node order of the hook's column.
    if (column_count(rdram, ctx, kNodeOrderEarlyCounts) == 0) goto done;
    frame_wr(rdram, ctx, kCounter, 0);
node_next:
    node_arguments(rdram, ctx, kNodeOrderEarly);
    DEDARA_CALL(0x80012C0E, 0x800134BC, draw_scene_node);
    if (node_done_next(rdram, ctx, kNodeOrderEarlyCounts)) goto node_next;
done:
    ctx->sp += kFrame;
}

void draw_3d_scene(uint8_t* rdram, DedaraContext* ctx) { draw_3d_scene_from(rdram, ctx, 0x80012BCC, Start::Top); }
void draw_3d_scene_tile_arena0_80012F2C(uint8_t* rdram, DedaraContext* ctx) {
    draw_3d_scene_from(rdram, ctx, 0x80012F2C, Start::TileArena0);
}
void draw_3d_scene_tile_rgba_80012FA4(uint8_t* rdram, DedaraContext* ctx) {
    draw_3d_scene_from(rdram, ctx, 0x80012FA4, Start::TileRgba);
}
void draw_3d_scene_tile_intensity_80013018(uint8_t* rdram, DedaraContext* ctx) {
    draw_3d_scene_from(rdram, ctx, 0x80013018, Start::TileIntensity);
}
void draw_3d_scene_no_tile_8001308C(uint8_t* rdram, DedaraContext* ctx) {
    draw_3d_scene_from(rdram, ctx, 0x8001308C, Start::NoTile);
}

void draw_3d_scene_late(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800131F4, 0x800131F6, 0x800131FE, 0x80013206);
    check_dl_pointer_on_entry(rdram, 0x800131F4u);
    ctx->sp -= kFrame;
    save_arguments(rdram, ctx);
    append_view_loads(rdram, u32(ctx->a0));
    dl_append(rdram, u32(ctx->a0), kPipeSync, 0);
    DEDARA_CALL(0x800131F6, 0x8001BB9C, dl_set_node_colours);
    {
        const uint32_t list_ptr = frame_rd(rdram, ctx, kListPtr);
        dl_append(rdram, list_ptr, 0xBA001701u, 0x00000000u);  // pipeline: N-primitive
        dl_append(rdram, list_ptr, 0xBA001301u, 0x00080000u);  // texture perspective on
        dl_append(rdram, list_ptr, kOtherModeLAlphaCompare, 0);
        dl_append(rdram, list_ptr, kSetBlendColour, 0x00000001u);
        dl_append(rdram, list_ptr, kRdpHalf1, rd16(rdram, kPerspectiveNormaliser));
        append_clip_ratio(rdram, list_ptr, 3u);
    }
    hook_arguments(rdram, ctx);
    DEDARA_CALL_INDIRECT(0x800131FE, ctx->t9);
    frame_wr(rdram, ctx, kColumn, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(ctx->v0))));

    // The late node order of the hook's column.
    if (column_count(rdram, ctx, kNodeOrderLateCounts) == 0) goto done;
    frame_wr(rdram, ctx, kCounter, 0);
node_next:
    node_arguments(rdram, ctx, kNodeOrderLate);
    DEDARA_CALL(0x80013206, 0x800134BC, draw_scene_node);
    if (node_done_next(rdram, ctx, kNodeOrderLateCounts)) goto node_next;
done:
    ctx->sp += kFrame;
}

DEDARA_REGISTER(kSectionResident, 0x80012BCC, dedara::kSizeToNext, draw_3d_scene);
DEDARA_REGISTER(kSectionResident, 0x80012F2C, dedara::kSizeToNext, draw_3d_scene_tile_arena0_80012F2C);
DEDARA_REGISTER(kSectionResident, 0x80012FA4, dedara::kSizeToNext, draw_3d_scene_tile_rgba_80012FA4);
DEDARA_REGISTER(kSectionResident, 0x80013018, dedara::kSizeToNext, draw_3d_scene_tile_intensity_80013018);
DEDARA_REGISTER(kSectionResident, 0x8001308C, dedara::kSizeToNext, draw_3d_scene_no_tile_8001308C);
DEDARA_REGISTER(kSectionResident, 0x800131F4, dedara::kSizeToNext, draw_3d_scene_late);

}  // namespace bmk::translated
