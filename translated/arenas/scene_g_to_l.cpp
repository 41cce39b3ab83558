// Scenes G to L: their set-ups, the family of draw hooks that always pick group 0,
// scene G's lamp-lit objects, scene H's block animation, camera sway and coupled objects,
// scene I's turning models and scene J's coupled objects.
#include <cmath>

#include "arenas_kit.h"
#include "translated/arenas/routines.h"
#include "translated/arenas/scenes.h"
#include "translated/boot/ram.h"
#include "translated/camera/camera_ram.h"
#include "translated/drawing/drawing_ram.h"
#include "translated/drawing/effects.h"
#include "translated/drawing/unpackers.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace arenas;

namespace {

struct NodeWrite {
    uint32_t node;
    int64_t list;  // -1: left as it was
    uint32_t flags;
    int64_t argument;  // -1: left as it was
};

void write_nodes(uint8_t* rdram, const NodeWrite* nodes, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t at = drawing_ram::kSceneNodeTable + drawing_ram::kSceneNodeSize * nodes[i].node;
        if (nodes[i].list >= 0) wr32(rdram, at + drawing_ram::kNodeList, static_cast<uint32_t>(nodes[i].list));
        wr16(rdram, at + drawing_ram::kNodeFlags, nodes[i].flags);
        if (nodes[i].argument >= 0) wr32(rdram, at + drawing_ram::kNodeArgument, static_cast<uint32_t>(nodes[i].argument));
    }
}

// Group 0 of the first pass holds `order`; the late pass draws nothing.
void write_group0(uint8_t* rdram, const uint8_t* order, uint32_t n) {
    for (uint32_t k = 0; k < n; ++k) wr8(rdram, drawing_ram::kNodeOrderEarly + drawing_ram::kNodeOrderColumns * k, order[k]);
    wr8(rdram, drawing_ram::kNodeOrderEarlyCounts, n);
    wr8(rdram, drawing_ram::kNodeOrderLateCounts, 0);
}

struct SceneValues {
    uint32_t model_list, draw_hook, per_frame, object, colours;
    uint32_t offset_bits;
    int64_t scale_bits;  // -1: the float at scale_from
    uint32_t scale_from;
    uint32_t fight_value, sprite2;
};

void write_slots(uint8_t* rdram, const SceneValues& v) {
    wr32(rdram, kSceneModelList, v.model_list);
    wr32(rdram, kSceneDrawHook, v.draw_hook);
    wr32(rdram, kSceneDrawCallback, scene_vram::kSceneSkyListBuild);
}
void write_callbacks(uint8_t* rdram, const SceneValues& v) {
    wr32(rdram, kScenePerFrameCallback, v.per_frame);
    wr32(rdram, kSceneObjectCallback, v.object);
}
void write_scene_values(uint8_t* rdram, const SceneValues& v) {
    wr32(rdram, kSceneOffset, v.offset_bits);
    wr32(rdram, kSceneScale, v.scale_bits >= 0 ? static_cast<uint32_t>(v.scale_bits) : rd32(rdram, v.scale_from));
    wr8(rdram, kSceneSpriteParameter, 1);
    wr8(rdram, kSceneSpriteParameter2, v.sprite2);
    wr8(rdram, kSceneFightValue, v.fight_value);
}
void fx_arguments(uint8_t* rdram, DedaraContext* ctx, uint32_t rows, uint32_t level) {
    ctx->a0 = rows;
    ctx->a1 = reg(rd32(rdram, kSceneScale));
    ctx->a2 = ctx->a1;
    ctx->a3 = level;
}
void expand_arguments(uint8_t* rdram, DedaraContext* ctx, const uint32_t (&a)[8]) {
    ctx->a0 = reg(a[0]);
    ctx->a1 = reg(a[1]);
    ctx->a2 = reg(a[2]);
    ctx->a3 = reg(a[3]);
    for (uint32_t k = 0; k < 4; ++k) dedara::sw(rdram, ctx->sp + 0x10 + 4 * k, a[4 + k]);
}
void unpack_arguments(DedaraContext* ctx, uint32_t sources, uint32_t destinations, uint32_t codes, uint32_t n) {
    ctx->a0 = reg(sources);
    ctx->a1 = reg(destinations);
    ctx->a2 = reg(codes);
    ctx->a3 = n;
}
void write_rows(uint8_t* rdram, const uint8_t* row_bytes, const uint32_t (*origins)[3], uint32_t rows, const uint8_t (&ramp)[9]) {
    for (uint32_t r = 0; r < rows; ++r) {
        wr8(rdram, drawing_ram::kFxRowEntries + r, row_bytes[r]);
        for (uint32_t k = 0; k < 3; ++k) wr32(rdram, drawing_ram::kFxRowOrigins + 12 * r + 4 * k, origins[r][k]);
    }
    for (uint32_t i = 0; i < 9; ++i) wr8(rdram, drawing_ram::kFxColourKeys + i, ramp[i]);
}
// Model row 0 and pose record 0 of the props (scenes G and H).
void write_prop_row0(uint8_t* rdram, const uint32_t (&models)[4]) {
    for (uint32_t k = 0; k < 4; ++k) wr32(rdram, kPropModelRecords + 4 * k, models[k]);
    for (uint32_t k = 0; k < 4; ++k) wr32(rdram, kPropPoseRecords + 4 * k, 0);
}

// The draw hooks' one body: the arguments go to the caller's home words; group 0.
void group0_hook(uint8_t* rdram, DedaraContext* ctx) {
    dedara::sw(rdram, ctx->sp + 0x0, u32(ctx->a0));
    dedara::sw(rdram, ctx->sp + 0x4, u32(ctx->a1));
    dedara::sw(rdram, ctx->sp + 0x8, u32(ctx->a2));
    dedara::sw(rdram, ctx->sp + 0xC, u32(ctx->a3));
    ctx->v0 = 0;
}

uint32_t fbits(float f) { return std::bit_cast<uint32_t>(f); }

constexpr SceneValues kSceneG = {0x801933C0u, scene_vram::kSceneGDrawHook, scene_vram::kSceneFrameNone,
                                 scene_vram::kSceneGObjectLight, 0x80044D74u, 0xC28C0000u, 0x43820000, 0, 13, 1};
constexpr SceneValues kSceneH = {0x8019ADC0u, scene_vram::kSceneHDrawHook, scene_vram::kSceneHFrame,
                                 scene_vram::kSceneObjectLightClear, 0x80044D20u, 0, 0x42480000, 0, 14, 1};
constexpr SceneValues kSceneK = {0x8017F5C0u, scene_vram::kSceneKDrawHook, scene_vram::kSceneFrameNone,
                                 scene_vram::kSceneObjectLightClear, 0x80044D80u, 0x42700000u, 0x42480000, 0, 17, 0};
constexpr SceneValues kSceneL = {0x801764E0u, scene_vram::kSceneLDrawHook, scene_vram::kSceneFrameNone,
                                 scene_vram::kSceneObjectLightClear, 0x80044D8Cu, 0, 0x437A0000, 0, 9, 0};

constexpr SceneValues kSceneI = {0u, scene_vram::kSceneIDrawHook, scene_vram::kSceneIFrame,
                                 scene_vram::kSceneObjectLightClear, 0x80044D08u, 0xC2200000u, 0x42DC0000, 0, 15, 1};
constexpr SceneValues kSceneJ = {0x80184DC0u, scene_vram::kSceneJDrawHook, scene_vram::kSceneJFrame,
                                 scene_vram::kSceneObjectLightClear, 0x80044D38u, 0, -1, 0x800487DCu, 16, 0};

// Transform slot s of array k (0-2 position, 3-5 angles).
constexpr uint32_t slot_at(uint32_t k, uint32_t s) {
    return drawing_ram::kNodePlacementTable + drawing_ram::kPlacementArrayStride * k + 4 * s;
}
void write_slot(uint8_t* rdram, uint32_t s, uint32_t x, uint32_t y, uint32_t z) {
    wr32(rdram, slot_at(0, s), x);
    wr32(rdram, slot_at(1, s), y);
    wr32(rdram, slot_at(2, s), z);
    for (uint32_t k = 3; k < 6; ++k) wr32(rdram, slot_at(k, s), 0);
}

// Scene H's state.
constexpr uint32_t kBlockTick = kScenePrivateHalf + 1;  // byte: frames into the step
constexpr uint32_t kBlockDurations = 0x80044F68u;
constexpr uint32_t kBlockWord = 0x8019C58Cu;
constexpr uint32_t kBlockImages = 0x80190DC0u;
constexpr uint32_t kCoupledHandler = 60u;
constexpr uint32_t kLateSwitchRunState = 3u;
constexpr uint32_t kLateSwitchCameraTimer = 20u;

}  // namespace

void scene_g_setup(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800180DC, 0x800180DE, 0x800180E6, 0x800180EE, 0x800180F6, 0x800180FE, 0x80018106);
    ctx->sp -= 0x28;
    {
        static constexpr NodeWrite nodes[] = {{0, 0x801991B0, 0, -1}, {1, 0x8019B650, 0, -1}, {2, 0x8019BE10, 0, -1},
                                              {3, 0x8019D340, 0, -1}, {4, 0x8019E580, 0, -1}, {5, 0x8019EF50, 0, -1},
                                              {6, 0x8019E040, 4, -1}, {10, -1, 3, 0},         {11, -1, 3, 1}};
        write_nodes(rdram, nodes, 9);
        static constexpr uint8_t order[] = {5, 4, 0, 3, 1, 2, 6, 10, 11};
        write_group0(rdram, order, 9);
        write_prop_row0(rdram, {0x8019FD60u, 0x8019FF90u, 0x801A0140u, 0u});
        write_slots(rdram, kSceneG);
    }
    DEDARA_CALL(0x800180DE, 0x8001BB48u, scene_data_load);
    ctx->a0 = reg(kSceneG.colours);
    DEDARA_CALL(0x800180E6, 0x8001C094u, scene_load_colours);
    write_callbacks(rdram, kSceneG);
    if (rd8(rdram, kViewContext) == 0) {
        ctx->a0 = 0;
        DEDARA_CALL(0x800180EE, 0x800280D4u, overlay_image_load);
    }
    write_scene_values(rdram, kSceneG);
    fx_arguments(rdram, ctx, 2, 200);
    DEDARA_CALL(0x800180F6, 0x800284CCu, fx_setup);
    {
        static constexpr uint8_t row_bytes[] = {20, 20};
        const uint32_t origins[2][3] = {{rd32(rdram, 0x8004879Cu), fbits(30.0f), rd32(rdram, 0x800487A0u)},
                                        {rd32(rdram, 0x800487A4u), fbits(30.0f), rd32(rdram, 0x800487A8u)}};
        write_rows(rdram, row_bytes, origins, 2, {255, 255, 255, 255, 255, 0, 255, 0, 0});
    }
    expand_arguments(rdram, ctx, {0x80045860u, 0x80045890u, 0x800458A8u, 0x800458D8u, 0x802E917Cu, 0x800458F0u, 0x80045920u, 12u});
    DEDARA_CALL(0x800180FE, 0x8001C11Cu, scene_models_expand);
    unpack_arguments(ctx, 0x802E9208u, 0x802E917Cu, 0x802E9294u, 35);
    DEDARA_CALL(0x80018106, 0x8002FEC0u, scene_blocks_unpack);
    ctx->sp += 0x28;
}

void scene_g_draw_hook(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80018404);
    group0_hook(rdram, ctx);
}

void scene_g_object_light(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8001841C, 0x8001841E);
    ctx->sp -= 0x20;
    for (uint32_t k = 0; k < 3; ++k) wr16(rdram, u32(ctx->a0) + 0x28 + 2 * k, 0);
    ctx->a1 = reg(0xC5559000u);
    ctx->a2 = reg(0x42340000u);
    ctx->a3 = reg(0x45480000u);
    dedara::sw(rdram, ctx->sp + 0x10, 48u);
    dedara::sw(rdram, ctx->sp + 0x14, 16u);
    dedara::sw(rdram, ctx->sp + 0x18, 0u);
    DEDARA_CALL(0x8001841E, 0x8001378Cu, point_light_add);
    ctx->sp += 0x20;
}

void scene_h_setup(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80018468, 0x8001846A, 0x80018472, 0x8001847A, 0x80018482, 0x8001848A, 0x80018492);
    ctx->sp -= 0x28;
    {
        static constexpr NodeWrite nodes[] = {{0, 0x801A4550, 2, 0}, {1, 0x8019ADC0, 0, -1}};
        write_nodes(rdram, nodes, 2);
        static constexpr uint8_t order[] = {0};
        write_group0(rdram, order, 1);
        const uint32_t stride = drawing_ram::kPlacementArrayStride;
        const uint32_t slot0 = drawing_ram::kNodePlacementTable;
        wrf(rdram, slot0, 370.0f);
        wr32(rdram, slot0 + stride, rd32(rdram, 0x800487ACu));
        wrf(rdram, slot0 + 2 * stride, -380.0f);
        for (uint32_t k = 3; k < 6; ++k) wrf(rdram, slot0 + k * stride, 0.0f);
        write_prop_row0(rdram, {0u, 0u, 0x801A4240u, 0u});
        wr8(rdram, kScenePrivateByte91C, 0);
        write_slots(rdram, kSceneH);
    }
    DEDARA_CALL(0x8001846A, 0x8001BB48u, scene_data_load);
    ctx->a0 = reg(kSceneH.colours);
    DEDARA_CALL(0x80018472, 0x8001C094u, scene_load_colours);
    write_callbacks(rdram, kSceneH);
    if (rd8(rdram, kViewContext) == 0) {
        ctx->a0 = 0;
        DEDARA_CALL(0x8001847A, 0x800280D4u, overlay_image_load);
    }
    write_scene_values(rdram, kSceneH);
    fx_arguments(rdram, ctx, 0, 0);
    DEDARA_CALL(0x80018482, 0x800284CCu, fx_setup);
    expand_arguments(rdram, ctx, {0x80045950u, 0x80045960u, 0x80045968u, 0x80045978u, 0x802EE8E8u, 0x80045980u, 0x80045990u, 4u});
    DEDARA_CALL(0x8001848A, 0x8001C11Cu, scene_models_expand);
    unpack_arguments(ctx, 0x802EE98Cu, 0x802EE8E8u, 0x802EEA30u, 41);
    DEDARA_CALL(0x80018492, 0x8002FEC0u, scene_blocks_unpack);
    ctx->sp += 0x28;
}

void scene_h_draw_hook(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8001869C);
    group0_hook(rdram, ctx);
}

void scene_h_frame(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800186B4);
    (void)ctx;
    if (rd8(rdram, mainloop::kFightRunState) == kLateSwitchRunState &&
        rd32(rdram, camera_ram::kCameraMoveTimer) == kLateSwitchCameraTimer) {
        wr32(rdram, kSceneModelList, 0);
        wr8(rdram, drawing_ram::kNodeOrderEarlyCounts, 0);
        wr8(rdram, drawing_ram::kNodeOrderLate, 1);
        wr8(rdram, drawing_ram::kNodeOrderLate + drawing_ram::kNodeOrderColumns, 0);
        wr8(rdram, drawing_ram::kNodeOrderLateCounts, 2);
    }
    {
        const uint32_t tick = (rd8(rdram, kBlockTick) + 1u) & 0xFFu;
        wr8(rdram, kBlockTick, tick);
        const uint32_t z = rd8(rdram, kScenePrivateHalf);
        const uint32_t r = z < 10 ? z : 19u - z;
        if (rd8(rdram, kBlockDurations + z) == tick) {
            wr8(rdram, kBlockTick, 0);
            wr8(rdram, kScenePrivateHalf, z + 1 >= 20 ? 0u : z + 1);
        }
        wr32(rdram, kBlockWord, kBlockImages + r * 4096u);
    }
    {
        const uint32_t c = rd8(rdram, kScenePrivateByte91C);
        const int32_t q = c < 120 ? 60 - static_cast<int32_t>(c) : static_cast<int32_t>(c) - 180;
        const float qf = static_cast<float>(q);
        const float qa = static_cast<float>(q < 0 ? -q : q);
        wrf(rdram, camera_ram::kCameraRoll, static_cast<float>(static_cast<double>(qf) / (static_cast<double>(qa) * 0.25 + 20.0)));
        wr8(rdram, kScenePrivateByte91C, c + 1 >= 240 ? 0u : c + 1);
    }
    if (rd8(rdram, kViewContext) != 0) return;
    const uint32_t first_angle = drawing_ram::kNodePlacementTable + 3 * drawing_ram::kPlacementArrayStride;
    const uint32_t third_angle = drawing_ram::kNodePlacementTable + 5 * drawing_ram::kPlacementArrayStride;
    for (uint32_t s = 0; s < fight_ram::kFightObjectCount; ++s) {
        const uint32_t obj = fight_ram::kFightObject + fight_ram::kFightObjectStride * s;
        if (rd8(rdram, obj) != kCoupledHandler) continue;
        const float e = rdf(rdram, camera_ram::kCameraRoll) * 6.0f;
        const float a = e > 0.0f ? std::fmin(e, 5.0f) : std::fmax(e, -5.0f);
        const int32_t h86 = dedara::trunc_w_s(a + static_cast<float>(rd16s(rdram, obj + 0x56)));
        wr16(rdram, obj + 0x56, static_cast<uint32_t>(h86));
        const float h84 = static_cast<float>(rd16s(rdram, obj + 0x54));
        const float ra = h84 / 256.0f + rdf(rdram, first_angle);
        wrf(rdram, first_angle, ra);
        wr16(rdram, obj + 0x54, static_cast<uint32_t>(dedara::trunc_w_s(h84 - ra * 256.0f / 100.0f)));
        const float h86f = static_cast<float>(rd16s(rdram, obj + 0x56));
        const float rc = rdf(rdram, third_angle) - h86f / 256.0f;
        wrf(rdram, third_angle, rc);
        wr16(rdram, obj + 0x56, static_cast<uint32_t>(dedara::trunc_w_s(rc * 256.0f / 100.0f + h86f)));
    }
}

void scene_i_setup(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80018B30, 0x80018B32, 0x80018B3A, 0x80018B42, 0x80018B4A, 0x80018B52);
    ctx->sp -= 0x28;
    {
        const NodeWrite nodes[] = {{0, 0x801870D0, 5, rd8(rdram, kViewContext) == 0 ? 0x80187070 : 0},
                                   {1, 0x80187220, 0, -1},
                                   {2, 0x80188C40, 0, -1},
                                   {3, 0x8018B540, 1, 0},
                                   {4, 0x8018B5A0, 1, 1},
                                   {5, 0x8018B600, 1, 2},
                                   {6, -1, 3, 0},
                                   {7, 0x801825C0, 0, -1},
                                   {8, 0x8018B660, 0, -1}};
        write_nodes(rdram, nodes, 9);
        static constexpr uint8_t order[] = {6, 7, 8, 3, 4, 5, 1, 2, 0};
        write_group0(rdram, order, 9);
        write_slot(rdram, 0, 0x43580000u, rd32(rdram, 0x800487B0u), 0x43800000u);
        write_slot(rdram, 1, rd32(rdram, 0x800487B4u), 0xC47A0000u, 0x442D0000u);
        write_slot(rdram, 2, 0x431E0000u, 0xC47A0000u, rd32(rdram, 0x800487B8u));
        write_slots(rdram, kSceneI);
    }
    DEDARA_CALL(0x80018B32, 0x8001BB48u, scene_data_load);
    ctx->a0 = reg(kSceneI.colours);
    DEDARA_CALL(0x80018B3A, 0x8001C094u, scene_load_colours);
    write_callbacks(rdram, kSceneI);
    write_scene_values(rdram, kSceneI);
    ctx->a0 = 1;
    ctx->a1 = reg(0x41200000u);
    ctx->a2 = reg(0x42C80000u);
    ctx->a3 = 30;
    DEDARA_CALL(0x80018B42, 0x800284CCu, fx_setup);
    {
        static constexpr uint8_t row_bytes[] = {20};
        const uint32_t origins[1][3] = {{rd32(rdram, 0x800487BCu), rd32(rdram, 0x800487C0u), rd32(rdram, 0x800487C4u)}};
        write_rows(rdram, row_bytes, origins, 1, {240, 240, 240, 224, 224, 224, 208, 208, 208});
    }
    expand_arguments(rdram, ctx, {0x800459A0u, 0x800459C4u, 0x800459D8u, 0x800459FCu, 0x802DF420u, 0x80045A10u, 0x80045A34u, 9u});
    DEDARA_CALL(0x80018B4A, 0x8001C11Cu, scene_models_expand);
    unpack_arguments(ctx, 0x802DF45Cu, 0x802DF420u, 0x802DF498u, 15);
    DEDARA_CALL(0x80018B52, 0x8002FEC0u, scene_blocks_unpack);
    ctx->sp += 0x28;
}

void scene_i_draw_hook(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80018EC0);
    group0_hook(rdram, ctx);
}

void scene_i_frame(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80018ED8);
    (void)ctx;
    const float limit = rdf(rdram, 0x800487C8u);
    const double step = rdd(rdram, 0x800487D0u);
    for (uint32_t s = 0; s < 2; ++s) {
        const uint32_t at = slot_at(4, s);
        wrf(rdram, at, static_cast<float>(static_cast<double>(rdf(rdram, at)) + step));
        if (rdf(rdram, at) > limit) wrf(rdram, at, 0.0f);
    }
    const uint32_t at = slot_at(4, 2);
    wrf(rdram, at, static_cast<float>(static_cast<double>(rdf(rdram, at)) - step));
    if (0.0f > rdf(rdram, at)) wrf(rdram, at, limit);
}

void scene_j_setup(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80018F70, 0x80018F72, 0x80018F7A, 0x80018F82, 0x80018F8A, 0x80018F92, 0x80018F9A);
    ctx->sp -= 0x28;
    {
        static constexpr NodeWrite nodes[] = {{0, -1, 3, 0}, {1, -1, 3, 1}, {2, 0x80187880, 0, -1}, {3, 0x8018B8F0, 1, 0}};
        write_nodes(rdram, nodes, 4);
        static constexpr uint8_t order[] = {0, 1, 2, 3};
        write_group0(rdram, order, 4);
        write_slot(rdram, 0, 0x42280000u, 0x42820000u, rd32(rdram, 0x800487D8u));
        write_slots(rdram, kSceneJ);
    }
    DEDARA_CALL(0x80018F72, 0x8001BB48u, scene_data_load);
    ctx->a0 = reg(kSceneJ.colours);
    DEDARA_CALL(0x80018F7A, 0x8001C094u, scene_load_colours);
    write_callbacks(rdram, kSceneJ);
    if (rd8(rdram, kViewContext) == 0) {
        ctx->a0 = 1;
        DEDARA_CALL(0x80018F82, 0x800280D4u, overlay_image_load);
    }
    write_scene_values(rdram, kSceneJ);
    ctx->a0 = 2;
    ctx->a1 = reg(fbits(rdf(rdram, kSceneScale) / 2.0f));
    ctx->a2 = ctx->a1;
    ctx->a3 = 200;
    DEDARA_CALL(0x80018F8A, 0x800284CCu, fx_setup);
    {
        static constexpr uint8_t row_bytes[] = {20, 30};
        const uint32_t z = rd32(rdram, 0x800487E0u);
        const uint32_t origins[2][3] = {{0xC2800000u, 0x423C0000u, z}, {0x3F800000u, 0x423C0000u, z}};
        write_rows(rdram, row_bytes, origins, 2, {128, 128, 128, 64, 64, 64, 0, 0, 0});
    }
    expand_arguments(rdram, ctx, {0x80045A58u, 0x80045A64u, 0x80045A6Cu, 0x80045A78u, 0x802DEEB0u, 0x80045A80u, 0x80045A8Cu, 3u});
    DEDARA_CALL(0x80018F92, 0x8001C11Cu, scene_models_expand);
    unpack_arguments(ctx, 0x802DEEF8u, 0x802DEEB0u, 0x802DEF40u, 18);
    DEDARA_CALL(0x80018F9A, 0x8002FEC0u, scene_blocks_unpack);
    ctx->sp += 0x28;
}

void scene_j_draw_hook(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80019228);
    group0_hook(rdram, ctx);
}

void scene_j_frame(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80019240);
    (void)ctx;
    if (rd8(rdram, kViewContext) != 0) return;
    const uint32_t third_angle = slot_at(5, 0);
    for (uint32_t s = 0; s < fight_ram::kFightObjectCount; ++s) {
        const uint32_t obj = fight_ram::kFightObject + fight_ram::kFightObjectStride * s;
        if (rd8(rdram, obj) != kCoupledHandler) continue;
        const float h84 = static_cast<float>(rd16s(rdram, obj + 0x54));
        const float rc = rdf(rdram, third_angle) - h84 / 256.0f;
        wrf(rdram, third_angle, rc);
        wr16(rdram, obj + 0x54, static_cast<uint32_t>(dedara::trunc_w_s(rc * 256.0f / 200.0f + h84)));
    }
}

void scene_k_setup(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8001942C, 0x8001942E, 0x80019436, 0x8001943E, 0x80019446, 0x8001944E);
    ctx->sp -= 0x28;
    {
        static constexpr NodeWrite nodes[] = {{0, -1, 3, 0}, {1, -1, 3, 1}, {2, -1, 3, 2}, {3, -1, 3, 3},
                                              {4, -1, 3, 4}, {5, -1, 3, 5}, {6, 0x801848F0, 4, -1}, {7, 0x801850E0, 0, -1}};
        write_nodes(rdram, nodes, 8);
        static constexpr uint8_t order[] = {5, 4, 3, 2, 1, 0, 6, 7};
        write_group0(rdram, order, 8);
        write_slots(rdram, kSceneK);
    }
    DEDARA_CALL(0x8001942E, 0x8001BB48u, scene_data_load);
    ctx->a0 = reg(kSceneK.colours);
    DEDARA_CALL(0x80019436, 0x8001C094u, scene_load_colours);
    write_callbacks(rdram, kSceneK);
    write_scene_values(rdram, kSceneK);
    fx_arguments(rdram, ctx, 6, 255);
    DEDARA_CALL(0x8001943E, 0x800284CCu, fx_setup);
    {
        static constexpr uint8_t row_bytes[] = {15, 15, 10, 10, 10, 10};
        const uint32_t y0 = rd32(rdram, 0x800487E4u), z0 = rd32(rdram, 0x800487E8u), y4 = rd32(rdram, 0x800487ECu);
        const uint32_t origins[6][3] = {{0xC4AF0000u, y0, z0},
                                        {rd32(rdram, 0x800487F0u), y0, z0},
                                        {0xC3F00000u, 0x43A00000u, 0},
                                        {0x43E60000u, rd32(rdram, 0x800487F4u), 0},
                                        {rd32(rdram, 0x800487F8u), y4, 0xC3FA0000u},
                                        {rd32(rdram, 0x800487FCu), y4, rd32(rdram, 0x80048800u)}};
        write_rows(rdram, row_bytes, origins, 6, {255, 128, 0, 255, 255, 0, 255, 255, 64});
    }
    expand_arguments(rdram, ctx, {0x80045A98u, 0x80045AA4u, 0x80045AACu, 0x80045AB8u, 0x802DC744u, 0x80045AC0u, 0x80045ACCu, 3u});
    DEDARA_CALL(0x80019446, 0x8001C11Cu, scene_models_expand);
    unpack_arguments(ctx, 0x802DC774u, 0x802DC744u, 0x802DC7A4u, 12);
    DEDARA_CALL(0x8001944E, 0x8002FEC0u, scene_blocks_unpack);
    ctx->sp += 0x28;
}

void scene_k_draw_hook(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80019754);
    group0_hook(rdram, ctx);
}

void scene_l_setup(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8001976C, 0x8001976E, 0x80019776, 0x8001977E, 0x80019786, 0x8001978E);
    ctx->sp -= 0x28;
    wr8(rdram, drawing_ram::kNodeOrderEarlyCounts, 0);
    wr8(rdram, drawing_ram::kNodeOrderEarly, 0);
    wr8(rdram, drawing_ram::kNodeOrderLateCounts, 0);
    write_slots(rdram, kSceneL);
    DEDARA_CALL(0x8001976E, 0x8001BB48u, scene_data_load);
    ctx->a0 = reg(kSceneL.colours);
    DEDARA_CALL(0x80019776, 0x8001C094u, scene_load_colours);
    write_callbacks(rdram, kSceneL);
    write_scene_values(rdram, kSceneL);
    fx_arguments(rdram, ctx, 0, 0);
    DEDARA_CALL(0x8001977E, 0x800284CCu, fx_setup);
    ctx->a0 = reg(boot_ram::kStagingArea);
    ctx->a1 = 84;
    ctx->a2 = reg(0x802D4158u);
    ctx->a3 = 116;
    dedara::sw(rdram, ctx->sp + 0x10, 0x802D6098u);
    dedara::sw(rdram, ctx->sp + 0x14, 0x80176780u);
    dedara::sw(rdram, ctx->sp + 0x18, 0x801764E0u);
    DEDARA_CALL(0x80019786, 0x8002FE7Cu, buffer_two_pass);
    unpack_arguments(ctx, 0x802D60A4u, 0x802D6098u, 0x802D60B0u, 3);
    DEDARA_CALL(0x8001978E, 0x8002FEC0u, scene_blocks_unpack);
    ctx->sp += 0x28;
}

void scene_l_draw_hook(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800198B8);
    group0_hook(rdram, ctx);
}

DEDARA_REGISTER(kSectionResident, 0x800180DC, dedara::kSizeToNext, scene_g_setup);
DEDARA_REGISTER(kSectionResident, 0x80018404, dedara::kSizeToNext, scene_g_draw_hook);
DEDARA_REGISTER(kSectionResident, 0x8001841C, dedara::kSizeToNext, scene_g_object_light);
DEDARA_REGISTER(kSectionResident, 0x80018468, dedara::kSizeToNext, scene_h_setup);
DEDARA_REGISTER(kSectionResident, 0x8001869C, dedara::kSizeToNext, scene_h_draw_hook);
DEDARA_REGISTER(kSectionResident, 0x800186B4, dedara::kSizeToNext, scene_h_frame);
DEDARA_REGISTER(kSectionResident, 0x80018B30, dedara::kSizeToNext, scene_i_setup);
DEDARA_REGISTER(kSectionResident, 0x80018EC0, dedara::kSizeToNext, scene_i_draw_hook);
DEDARA_REGISTER(kSectionResident, 0x80018ED8, dedara::kSizeToNext, scene_i_frame);
DEDARA_REGISTER(kSectionResident, 0x80018F70, dedara::kSizeToNext, scene_j_setup);
DEDARA_REGISTER(kSectionResident, 0x80019228, dedara::kSizeToNext, scene_j_draw_hook);
DEDARA_REGISTER(kSectionResident, 0x80019240, dedara::kSizeToNext, scene_j_frame);
DEDARA_REGISTER(kSectionResident, 0x8001942C, dedara::kSizeToNext, scene_k_setup);
DEDARA_REGISTER(kSectionResident, 0x80019754, dedara::kSizeToNext, scene_k_draw_hook);
DEDARA_REGISTER(kSectionResident, 0x8001976C, dedara::kSizeToNext, scene_l_setup);
DEDARA_REGISTER(kSectionResident, 0x800198B8, dedara::kSizeToNext, scene_l_draw_hook);

}  // namespace bmk::translated
