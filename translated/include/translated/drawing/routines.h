#pragma once
// The 3D drawing routines: the model matrix pool and model drawing, the node colours and
// instanced nodes, the scene nodes and the two 3D passes of a frame. Each is a translated
// routine (RDRAM base, register record); the comment gives its N64 entry and arguments.
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

// Model matrix pool and model drawing.
void matrix_pool_reset(uint8_t* rdram, DedaraContext* ctx);          // 0x8001C5E0
void dl_model_draw(uint8_t* rdram, DedaraContext* ctx);              // 0x8001C5EC: list ptr, mirror, dl, row, parts, x, y, z, roll, pitch, yaw, scale
void mtx_rotate_rpy_mirror(uint8_t* rdram, DedaraContext* ctx);      // 0x8001CD4C: m, roll, pitch, yaw
void mtx_rotate_rpy_mirror_f(uint8_t* rdram, DedaraContext* ctx);    // 0x8001CC0C: mf, roll, pitch, yaw

// Node colours and instanced nodes.
void dl_set_node_colours(uint8_t* rdram, DedaraContext* ctx);        // 0x8001BB9C: list ptr
void dl_node_instances_draw(uint8_t* rdram, DedaraContext* ctx);     // 0x8001BE18: list ptr, node, split x
void dl_node_instance_draw(uint8_t* rdram, DedaraContext* ctx);      // 0x8001BF54: list ptr, node, record, x

// Scene nodes: the routine and the entries of its kind switch.
void draw_scene_node(uint8_t* rdram, DedaraContext* ctx);            // 0x800134BC: list ptr, node, split x
void draw_scene_node_kind4_800135AC(uint8_t* rdram, DedaraContext* ctx);
void draw_scene_node_kind0_800135BC(uint8_t* rdram, DedaraContext* ctx);
void draw_scene_node_kind1_800135EC(uint8_t* rdram, DedaraContext* ctx);
void draw_scene_node_kind2_800135F4(uint8_t* rdram, DedaraContext* ctx);
void draw_scene_node_kind3_800135FC(uint8_t* rdram, DedaraContext* ctx);
void draw_scene_node_kind5_8001361C(uint8_t* rdram, DedaraContext* ctx);
void draw_scene_node_colours_off_8001363C(uint8_t* rdram, DedaraContext* ctx);

// The 3D passes: the early pass and the entries of its arena switch, and the late pass.
// Arguments: list ptr, camera x, y, z, then the angles A0, A1, A2 on the stack.
void draw_3d_scene(uint8_t* rdram, DedaraContext* ctx);              // 0x80012BCC
void draw_3d_scene_tile_arena0_80012F2C(uint8_t* rdram, DedaraContext* ctx);
void draw_3d_scene_tile_rgba_80012FA4(uint8_t* rdram, DedaraContext* ctx);
void draw_3d_scene_tile_intensity_80013018(uint8_t* rdram, DedaraContext* ctx);
void draw_3d_scene_no_tile_8001308C(uint8_t* rdram, DedaraContext* ctx);
void draw_3d_scene_late(uint8_t* rdram, DedaraContext* ctx);         // 0x800131F4

}  // namespace bmk::translated
