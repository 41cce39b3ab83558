#pragma once
// The arena scenes' set-ups and the callbacks they install. Each has the translated-function
// signature.
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

// --- scene A ---------------------------------------------------------------------------------
void scene_a_setup(uint8_t* rdram, DedaraContext* ctx);                // 0x8001388C
void scene_a_draw_hook(uint8_t* rdram, DedaraContext* ctx);            // 0x80013BF4
void scene_a_frame(uint8_t* rdram, DedaraContext* ctx);                // 0x80013C30
void scene_a_backdrop_load(uint8_t* rdram, DedaraContext* ctx);        // 0x80013CD4
void scene_a_backdrop_list_build(uint8_t* rdram, DedaraContext* ctx);  // 0x800155E4
void scene_fill_list_build(uint8_t* rdram, DedaraContext* ctx);        // 0x800160C8

// --- scene B ---------------------------------------------------------------------------------
void scene_b_setup(uint8_t* rdram, DedaraContext* ctx);         // 0x80013D28
void scene_b_draw_hook(uint8_t* rdram, DedaraContext* ctx);     // 0x8001419C
void scene_b_object_light(uint8_t* rdram, DedaraContext* ctx);  // 0x80014C90
void scene_b_frame(uint8_t* rdram, DedaraContext* ctx);         // 0x80014DAC

// --- scene C ---------------------------------------------------------------------------------
void scene_c_draw_hook(uint8_t* rdram, DedaraContext* ctx);  // 0x80015BB4
void scene_c_setup(uint8_t* rdram, DedaraContext* ctx);      // 0x80015D20
void scene_c_frame(uint8_t* rdram, DedaraContext* ctx);      // 0x80015FBC

// --- scene D ---------------------------------------------------------------------------------
void scene_d_setup(uint8_t* rdram, DedaraContext* ctx);        // 0x800162A8
void scene_tables_select(uint8_t* rdram, DedaraContext* ctx);  // 0x800167B0: a0 entries hidden per group
void scene_d_draw_hook(uint8_t* rdram, DedaraContext* ctx);    // 0x80016874
void scene_d_object_none(uint8_t* rdram, DedaraContext* ctx);  // 0x80016958
void scene_d_frame(uint8_t* rdram, DedaraContext* ctx);        // 0x80016960

// --- scene E ---------------------------------------------------------------------------------
void scene_e_setup(uint8_t* rdram, DedaraContext* ctx);      // 0x80016C30
void scene_e_draw_hook(uint8_t* rdram, DedaraContext* ctx);  // 0x800170B4
void scene_e_frame(uint8_t* rdram, DedaraContext* ctx);      // 0x80017114

// --- scene F ---------------------------------------------------------------------------------
void scene_f_setup(uint8_t* rdram, DedaraContext* ctx);               // 0x800173C8
void scene_f_draw_hook(uint8_t* rdram, DedaraContext* ctx);           // 0x80017AA0
void scene_f_frame(uint8_t* rdram, DedaraContext* ctx);               // 0x80017AB8
void scene_f_presentation_frame(uint8_t* rdram, DedaraContext* ctx);  // 0x80017DBC

// --- the mover ---------------------------------------------------------------------------------
void mover_step(uint8_t* rdram, DedaraContext* ctx);               // 0x8001ACB8: a0 main node, a1 companion node
void mover_route_a_step(uint8_t* rdram, DedaraContext* ctx);       // 0x8001AD3C: a0 main node, a1 companion node
void mover_route_b_step(uint8_t* rdram, DedaraContext* ctx);       // 0x8001B16C: a0 main node, a1 companion node
void mover_advance(uint8_t* rdram, DedaraContext* ctx);            // 0x8001B544: a0 transform slot
void mover_route_pick(uint8_t* rdram, DedaraContext* ctx);         // 0x8001B658: a0 main node, a1 companion node
void mover_turn_approach(uint8_t* rdram, DedaraContext* ctx);      // 0x8001BA50: f12 target turn rate
void mover_turn_approach_alt(uint8_t* rdram, DedaraContext* ctx);  // 0x8001BACC: f12 target turn rate

// --- scenes G, H, K and L ------------------------------------------------------------------------
void scene_g_setup(uint8_t* rdram, DedaraContext* ctx);         // 0x800180DC
void scene_g_draw_hook(uint8_t* rdram, DedaraContext* ctx);     // 0x80018404
void scene_g_object_light(uint8_t* rdram, DedaraContext* ctx);  // 0x8001841C
void scene_h_setup(uint8_t* rdram, DedaraContext* ctx);         // 0x80018468
void scene_h_draw_hook(uint8_t* rdram, DedaraContext* ctx);     // 0x8001869C
void scene_h_frame(uint8_t* rdram, DedaraContext* ctx);         // 0x800186B4
void scene_i_setup(uint8_t* rdram, DedaraContext* ctx);         // 0x80018B30
void scene_i_draw_hook(uint8_t* rdram, DedaraContext* ctx);     // 0x80018EC0
void scene_i_frame(uint8_t* rdram, DedaraContext* ctx);         // 0x80018ED8
void scene_j_setup(uint8_t* rdram, DedaraContext* ctx);         // 0x80018F70
void scene_j_draw_hook(uint8_t* rdram, DedaraContext* ctx);     // 0x80019228
void scene_j_frame(uint8_t* rdram, DedaraContext* ctx);         // 0x80019240
void scene_k_setup(uint8_t* rdram, DedaraContext* ctx);         // 0x8001942C
void scene_k_draw_hook(uint8_t* rdram, DedaraContext* ctx);     // 0x80019754
void scene_l_setup(uint8_t* rdram, DedaraContext* ctx);         // 0x8001976C
void scene_l_draw_hook(uint8_t* rdram, DedaraContext* ctx);     // 0x800198B8

// The routines a set-up installs in the scene slots.
namespace scene_vram {
inline constexpr uint32_t kSceneADrawHook = 0x80013BF4u;
inline constexpr uint32_t kSceneAFrame = 0x80013C30u;
inline constexpr uint32_t kSceneABackdropListBuild = 0x800155E4u;
inline constexpr uint32_t kSceneFillListBuild = 0x800160C8u;
inline constexpr uint32_t kSceneBDrawHook = 0x8001419Cu;
inline constexpr uint32_t kSceneBObjectLight = 0x80014C90u;
inline constexpr uint32_t kSceneBFrame = 0x80014DACu;
inline constexpr uint32_t kSceneCDrawHook = 0x80015BB4u;
inline constexpr uint32_t kSceneCFrame = 0x80015FBCu;
inline constexpr uint32_t kSceneDDrawHook = 0x80016874u;
inline constexpr uint32_t kSceneDObjectNone = 0x80016958u;
inline constexpr uint32_t kSceneDFrame = 0x80016960u;
inline constexpr uint32_t kSceneEDrawHook = 0x800170B4u;
inline constexpr uint32_t kSceneEFrame = 0x80017114u;
inline constexpr uint32_t kSceneFDrawHook = 0x80017AA0u;
inline constexpr uint32_t kSceneFFrame = 0x80017AB8u;
inline constexpr uint32_t kSceneFPresentationFrame = 0x80017DBCu;
inline constexpr uint32_t kSceneGDrawHook = 0x80018404u;
inline constexpr uint32_t kSceneGObjectLight = 0x8001841Cu;
inline constexpr uint32_t kSceneHDrawHook = 0x8001869Cu;
inline constexpr uint32_t kSceneHFrame = 0x800186B4u;
inline constexpr uint32_t kSceneIDrawHook = 0x80018EC0u;
inline constexpr uint32_t kSceneIFrame = 0x80018ED8u;
inline constexpr uint32_t kSceneJDrawHook = 0x80019228u;
inline constexpr uint32_t kSceneJFrame = 0x80019240u;
inline constexpr uint32_t kSceneKDrawHook = 0x80019754u;
inline constexpr uint32_t kSceneLDrawHook = 0x800198B8u;
}  // namespace scene_vram

}  // namespace bmk::translated
