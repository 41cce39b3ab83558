#pragma once
// The scene framework's shared routines, the vertex-colour helpers, the sky and panorama
// raw RDP lists and the routines several scenes share. Each has the translated-function
// signature.
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

// --- scene framework -------------------------------------------------------------------------
void scene_object_light_clear(uint8_t* rdram, DedaraContext* ctx);  // 0x8001377C
void scene_frame_update(uint8_t* rdram, DedaraContext* ctx);        // 0x8001AA38
void scene_counter_step(uint8_t* rdram, DedaraContext* ctx);        // 0x8001AA70
void scene_direction_set(uint8_t* rdram, DedaraContext* ctx);       // 0x8001AAE0
void scene_frame_none(uint8_t* rdram, DedaraContext* ctx);          // 0x8001ACB0
void scene_data_load(uint8_t* rdram, DedaraContext* ctx);           // 0x8001BB48
void scene_load_colours(uint8_t* rdram, DedaraContext* ctx);        // 0x8001C094
void scene_models_expand(uint8_t* rdram, DedaraContext* ctx);       // 0x8001C11C
void scene_copy_tables(uint8_t* rdram, DedaraContext* ctx);         // 0x8001C474
void scene_setup_presentation(uint8_t* rdram, DedaraContext* ctx);  // 0x8001C56C

// --- vertex colours ----------------------------------------------------------------------------
void vertex_colours_remap(uint8_t* rdram, DedaraContext* ctx);     // 0x8001C1E8
void vertex_colours_brighten(uint8_t* rdram, DedaraContext* ctx);  // 0x8001C30C
void vertex_colours_random(uint8_t* rdram, DedaraContext* ctx);    // 0x8001C3A8

// --- raw RDP lists -------------------------------------------------------------------------------
void scene_sky_list_build(uint8_t* rdram, DedaraContext* ctx);       // 0x800198D0
void scene_panorama_list_build(uint8_t* rdram, DedaraContext* ctx);  // 0x80014330

// --- shared scene routines ------------------------------------------------------------------------
void point_light_add(uint8_t* rdram, DedaraContext* ctx);         // 0x8001378C
void scene_backdrop_load(uint8_t* rdram, DedaraContext* ctx);     // 0x800142A0
void handler59_objects_step(uint8_t* rdram, DedaraContext* ctx);  // 0x800154A0

namespace scene_vram {
inline constexpr uint32_t kSceneSkyListBuild = 0x800198D0u;
inline constexpr uint32_t kScenePanoramaListBuild = 0x80014330u;
inline constexpr uint32_t kSceneObjectLightClear = 0x8001377Cu;
inline constexpr uint32_t kSceneFrameNone = 0x8001ACB0u;
}  // namespace scene_vram

}  // namespace bmk::translated
