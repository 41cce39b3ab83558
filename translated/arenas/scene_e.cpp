// Scene E: the set-up with its nine nodes and three groups, the draw hook that picks a group
// by the camera's x, and the per-frame event, rocking and flickering vertex colours.
#include "arenas_kit.h"
#include "translated/arenas/routines.h"
#include "translated/arenas/scenes.h"
#include "translated/camera/camera_ram.h"
#include "translated/drawing/drawing_ram.h"
#include "translated/drawing/effects.h"
#include "translated/drawing/unpackers.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace arenas;

namespace {

constexpr uint32_t kSetA = 0x80044F10u;  // 12 vertex addresses
// 12 vertices of 16 bytes fill 0xC0 bytes, so the copies of set A end exactly where kSetBCopies
// begins. A larger kSetACount would overwrite set B's copies.
constexpr uint32_t kSetACopies = 0x8004AC18u;
constexpr uint32_t kSetACount = 12u;
constexpr uint32_t kSetB = 0x80044F40u;  // 10 vertex addresses
constexpr uint32_t kSetBCopies = 0x8004ACD8u;
constexpr uint32_t kSetBCount = 10u;
constexpr uint32_t kVertexSize = 16u;
constexpr uint32_t kCoupledHandler = 60u;
constexpr float kRockLimit = 20.0f;

void copy_vertex(uint8_t* rdram, uint32_t from, uint32_t to) {
    for (uint32_t i = 0; i < kVertexSize; ++i) wr8(rdram, to + i, rd8(rdram, from + i));
}

// Each placement component has an array of its own, indexed by slot: k 0 to 2 is the position and
// 3 to 5 the angles, so one slot's values lie a stride apart.
uint32_t slot_at(uint32_t k, uint32_t s) {
    return drawing_ram::kNodePlacementTable + drawing_ram::kPlacementArrayStride * k + 4 * s;
}

}  // namespace

// Writes nodes, groups and slots directly instead of copying tables as scene D does, then takes
// the vertex copies that scene_e_frame needs.
void scene_e_setup(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80016C30, 0x80016C32, 0x80016C3A, 0x80016C42, 0x80016C4A, 0x80016C52);
    ctx->sp -= 0x28;
    {
        // Node 0 starts without a list; the event in scene_e_frame supplies one. Nodes 7 and 8
        // share a list and differ in their slot, 0 and 1.
        const uint32_t lists[9] = {0u, 0x80190DC0u, 0x801940B0u, 0x8018BDC0u, 0x80190C80u, 0x801952B0u, 0x801962A0u, 0x801966F0u, 0x801966F0u};
        for (uint32_t i = 0; i < 9; ++i) {
            const uint32_t at = drawing_ram::kSceneNodeTable + drawing_ram::kSceneNodeSize * i;
            wr32(rdram, at + drawing_ram::kNodeList, lists[i]);
            wr16(rdram, at + drawing_ram::kNodeFlags, i >= 7 ? 1u : 0u);
            if (i >= 7) wr32(rdram, at + drawing_ram::kNodeArgument, i - 7);
        }
        // Group 1 lists all nine nodes, group 0 leaves out node 1 and group 2 leaves out node 0.
        // The short rows end in a padding zero, which would read as node 0 if the loop ran past
        // counts[g].
        const uint8_t groups[3][9] = {{4, 3, 2, 0, 5, 6, 7, 8}, {4, 3, 1, 2, 0, 5, 6, 7, 8}, {4, 3, 1, 2, 5, 6, 7, 8}};
        const uint32_t counts[3] = {8, 9, 8};
        for (uint32_t g = 0; g < 3; ++g) {
            wr8(rdram, drawing_ram::kNodeOrderEarlyCounts + g, counts[g]);
            // Entries are interleaved by group, seven to a row: entry 3 of group 2 is at 7 * 3 + 2
            // = 23.
            for (uint32_t k = 0; k < counts[g]; ++k) wr8(rdram, drawing_ram::kNodeOrderEarly + 7 * k + g, groups[g][k]);
            wr8(rdram, drawing_ram::kNodeOrderLateCounts + g, 0);
        }
        const float slots[2][3] = {{1000.0f, 0.0f, -350.0f}, {-1400.0f, 0.0f, -916.0f}};
        for (uint32_t s = 0; s < 2; ++s) {
            for (uint32_t k = 0; k < 3; ++k) wrf(rdram, slot_at(k, s), slots[s][k]);
            for (uint32_t k = 3; k < 6; ++k) wrf(rdram, slot_at(k, s), 0.0f);
        }
    }
    wr32(rdram, kSceneModelList, 0);
    wr32(rdram, kSceneDrawHook, scene_vram::kSceneEDrawHook);
    wr32(rdram, kScenePerFrameCallback, scene_vram::kSceneEFrame);
    wr32(rdram, kSceneObjectCallback, scene_vram::kSceneObjectLightClear);
    DEDARA_CALL(0x80016C32, 0x8001BB48u, scene_data_load);
    wr32(rdram, kSceneDrawCallback, scene_vram::kSceneSkyListBuild);
    ctx->a0 = reg(0x80044D5Cu);
    DEDARA_CALL(0x80016C3A, 0x8001C094u, scene_load_colours);
    wrf(rdram, kSceneOffset, 0.0f);
    wrf(rdram, kSceneScale, 60.0f);
    wr8(rdram, kSceneSpriteParameter, 1);
    wr8(rdram, kSceneSpriteParameter2, 1);
    wr8(rdram, kSceneFightValue, 12);
    ctx->a0 = 0;
    ctx->a1 = reg(rd32(rdram, kSceneScale));
    ctx->a2 = ctx->a1;
    ctx->a3 = 0;
    DEDARA_CALL(0x80016C42, 0x800284CCu, fx_setup);
    ctx->a0 = reg(0x800456B8u);
    ctx->a1 = reg(0x800456DCu);
    ctx->a2 = reg(0x800456F0u);
    ctx->a3 = reg(0x80045714u);
    dedara::sw(rdram, ctx->sp + 0x10, 0x802E44E8u);
    dedara::sw(rdram, ctx->sp + 0x14, 0x80045728u);
    dedara::sw(rdram, ctx->sp + 0x18, 0x8004574Cu);
    dedara::sw(rdram, ctx->sp + 0x1C, 9u);
    DEDARA_CALL(0x80016C4A, 0x8001C11Cu, scene_models_expand);
    ctx->a0 = reg(0x802E454Cu);
    ctx->a1 = reg(0x802E44E8u);
    ctx->a2 = reg(0x802E45B0u);
    ctx->a3 = 25;
    DEDARA_CALL(0x80016C52, 0x8002FEC0u, scene_blocks_unpack);
    for (uint32_t k = 0; k < kSetACount; ++k) copy_vertex(rdram, rd32(rdram, kSetA + 4 * k), kSetACopies + kVertexSize * k);
    // Has to run before the dimming below, or the copies would hold 128 and the event could not
    // bring the old colours back.
    for (uint32_t k = 0; k < kSetBCount; ++k) copy_vertex(rdram, rd32(rdram, kSetB + 4 * k), kSetBCopies + kVertexSize * k);
    for (uint32_t k = 0; k < kSetBCount; ++k) {
        const uint32_t v = rd32(rdram, kSetB + 4 * k);
        for (uint32_t c = 12; c < 15; ++c) wr8(rdram, v + c, 128);
    }
    ctx->sp += 0x28;
}

// Returns the group in v0 from x in a0 and z in a2. During a camera move or beyond z 3500 it uses
// group 1, the full set. The limits belong to the middle: x = 808 and x = -594 give group 1, 809
// gives 0 and -595 gives 2.
void scene_e_draw_hook(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800170B4);
    const int32_t x = static_cast<int32_t>(ctx->a0);
    const int32_t z = static_cast<int32_t>(ctx->a2);
    uint32_t group;
    if (rd32s(rdram, camera_ram::kCameraMoveTimer) > 0 || z > 3500) {
        group = 1;
    } else if (x > 808) {
        group = 0;
    } else if (x < -594) {
        group = 2;
    } else {
        group = 1;
    }
    ctx->v0 = group;
}

void scene_e_frame(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80017114, 0x80017116);
    ctx->sp -= 0x18;
    // The two tests follow each other, so an event flag of 1 takes the byte to 1 and on to 2
    // within one call. While the flag stays 1 the block repeats and writes the same values.
    if (rd8(rdram, camera_ram::kSceneEventFlag) == 1) wr8(rdram, kScenePrivateByteB7D, 1);
    if (rd8(rdram, kScenePrivateByteB7D) == 1) {
        wr8(rdram, kScenePrivateByteB7D, 2);
        wr32(rdram, drawing_ram::kSceneNodeTable + drawing_ram::kSceneNodeSize * 6, 0);
        wr32(rdram, drawing_ram::kSceneNodeTable, 0x801948E0u);
        wr32(rdram, 0x801C42D4u, 0x0001F0A5u);
        wr32(rdram, 0x801C43D4u, 0x000210D7u);
        // Restores whole vertices, undoing the 128 values written at set-up.
        for (uint32_t k = 0; k < kSetBCount; ++k) copy_vertex(rdram, kSetBCopies + kVertexSize * k, rd32(rdram, kSetB + 4 * k));
    }
    {
        const uint32_t angle_at = slot_at(5, 0);
        // Several matching objects act one after another on the same angle, that of slot 0.
        for (uint32_t s = 0; s < fight_ram::kFightObjectCount; ++s) {
            const uint32_t obj = fight_ram::kFightObject + fight_ram::kFightObjectStride * s;
            if (rd8(rdram, obj) != kCoupledHandler) continue;
            const float h = static_cast<float>(rd16s(rdram, obj + 0x54));
            float a = rdf(rdram, angle_at) - h / 200.0f;
            wrf(rdram, angle_at, a);
            if (a > kRockLimit) {
                a = kRockLimit;
            } else if (a < -kRockLimit) {
                a = -kRockLimit;
            }
            wrf(rdram, angle_at, a);
            // The halfword pushes the angle and the angle pushes back. With an angle of 0 and h =
            // 400 the angle becomes -2, and h becomes -2 * 256 / 200 + 400 = 397.44, cut to 397.
            // The clamped angle is used, so the push back is at most 25.6.
            wr16(rdram, obj + 0x54, static_cast<uint32_t>(dedara::trunc_w_s(a * 256.0f / 200.0f + h)));
        }
    }
    ctx->a0 = reg(kSetA);
    ctx->a1 = kSetACount;
    ctx->a2 = 63;
    ctx->a3 = reg(kSetACopies);
    DEDARA_CALL(0x80017116, 0x8001C3A8u, vertex_colours_random);
    ctx->sp += 0x18;
}

DEDARA_REGISTER(kSectionResident, 0x80016C30, dedara::kSizeToNext, scene_e_setup);
DEDARA_REGISTER(kSectionResident, 0x800170B4, dedara::kSizeToNext, scene_e_draw_hook);
DEDARA_REGISTER(kSectionResident, 0x80017114, dedara::kSizeToNext, scene_e_frame);

}  // namespace bmk::translated
