#pragma once
// The title sequence of the front end: the resources each visit unpacks (element slots and
// the 96 front-end models), the fighter row of the attract cycle, the element routines of
// the title screen (spinning model, colour fade, rising particles, reflection-mapped models,
// texts and the game-type wheel), the lens and shine rows with their interpolation and
// bulge helpers, the textured-particle effect and the two timed geometry tables.
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

void fe_resource_setup(uint8_t* rdram, DedaraContext* ctx);  // 0x801AEE60

// a0, a1, a2 the fighters of slots 0-2 (low bytes); v0 0.
void fe_fighter_row_load(uint8_t* rdram, DedaraContext* ctx);  // 0x801B275C
// Element routines: a0 list pointer word, a1 slot, a2 first free matrix, a3 age; v0 matrices built.
void fe_fighter_row_draw(uint8_t* rdram, DedaraContext* ctx);         // 0x801B285C
void fe_spin_shatter_element(uint8_t* rdram, DedaraContext* ctx);     // 0x801B0A44
void fe_colour_fade_element(uint8_t* rdram, DedaraContext* ctx);      // 0x801B0F4C
void fe_reflect_swing_element(uint8_t* rdram, DedaraContext* ctx);    // 0x801B118C
void fe_rise_particles_element(uint8_t* rdram, DedaraContext* ctx);   // 0x801B14C0
void fe_reflect_slide_a_element(uint8_t* rdram, DedaraContext* ctx);  // 0x801B1608
void fe_reflect_slide_b_element(uint8_t* rdram, DedaraContext* ctx);  // 0x801B19E0
void fe_reflect_title_element(uint8_t* rdram, DedaraContext* ctx);    // 0x801B1C7C
void fe_text_fade_element(uint8_t* rdram, DedaraContext* ctx);        // 0x801B21B0
void fe_game_type_wheel_element(uint8_t* rdram, DedaraContext* ctx);  // 0x801B22CC

// f12 from, f14 to, a2 step, a3 span; f0.
void ui_lerp(uint8_t* rdram, DedaraContext* ctx);  // 0x801B2990
// f12 x, f14 y, a2 radius (bits); f0 the falloff, 0 or more.
void func_801B29B4(uint8_t* rdram, DedaraContext* ctx);  // 0x801B29B4
// a0 destination vertices, a1 source vertices, a2 distance (bits), a3 last index; f0.
void vtx_lens_bulge(uint8_t* rdram, DedaraContext* ctx);  // 0x801B2A1C
void lens_element_0(uint8_t* rdram, DedaraContext* ctx);  // 0x801B2D84
void lens_element_1(uint8_t* rdram, DedaraContext* ctx);  // 0x801B2FB0
void lens_element_2(uint8_t* rdram, DedaraContext* ctx);  // 0x801B3154
void lens_element_3(uint8_t* rdram, DedaraContext* ctx);  // 0x801B32F8
void lens_element_4(uint8_t* rdram, DedaraContext* ctx);  // 0x801B349C
void lens_element_5(uint8_t* rdram, DedaraContext* ctx);  // 0x801B3640
void lens_element_6(uint8_t* rdram, DedaraContext* ctx);  // 0x801B37E4
void lens_element_7(uint8_t* rdram, DedaraContext* ctx);  // 0x801B3988
void shine_element_0(uint8_t* rdram, DedaraContext* ctx);  // 0x801B3B2C
void shine_element_1(uint8_t* rdram, DedaraContext* ctx);  // 0x801B3E94
void shine_element_2(uint8_t* rdram, DedaraContext* ctx);  // 0x801B40AC
void shine_element_3(uint8_t* rdram, DedaraContext* ctx);  // 0x801B42C4
void shine_element_4(uint8_t* rdram, DedaraContext* ctx);  // 0x801B44DC
void shine_element_5(uint8_t* rdram, DedaraContext* ctx);  // 0x801B46F4
void shine_element_6(uint8_t* rdram, DedaraContext* ctx);  // 0x801B490C
void shine_element_7(uint8_t* rdram, DedaraContext* ctx);  // 0x801B4B24

// a0 list pointer word, a1 cycle time.
void geometry_table_a_draw(uint8_t* rdram, DedaraContext* ctx);  // 0x801C4550
void geometry_table_b_draw(uint8_t* rdram, DedaraContext* ctx);  // 0x801C457C
// a0 list pointer word, a1 table, a2 entries, a3 cycle time.
void geometry_table_draw(uint8_t* rdram, DedaraContext* ctx);  // 0x801C45A8
// a0 list pointer word, a1 entry, a2 size level (signed byte).
void geometry_entry_draw(uint8_t* rdram, DedaraContext* ctx);  // 0x801C4728
// a0 particle array (12,288 bytes).
void particle_effect_init(uint8_t* rdram, DedaraContext* ctx);  // 0x801C4960
// f12 x, f14 y, a2 z (bits), a3 half-length (bits), sp+0x10 angle.
void particle_effect_step(uint8_t* rdram, DedaraContext* ctx);  // 0x801C4A70
// a0 list pointer word.
void particle_effect_draw(uint8_t* rdram, DedaraContext* ctx);  // 0x801C4E10

namespace frontend {
inline constexpr uint32_t kFeFighterRowDraw = 0x801B285Cu;
inline constexpr uint32_t kFeSpinShatterElement = 0x801B0A44u;
inline constexpr uint32_t kFeColourFadeElement = 0x801B0F4Cu;
inline constexpr uint32_t kFeReflectSwingElement = 0x801B118Cu;
inline constexpr uint32_t kFeRiseParticlesElement = 0x801B14C0u;
inline constexpr uint32_t kFeReflectSlideAElement = 0x801B1608u;
inline constexpr uint32_t kFeReflectSlideBElement = 0x801B19E0u;
inline constexpr uint32_t kFeReflectTitleElement = 0x801B1C7Cu;
inline constexpr uint32_t kFeTextFadeElement = 0x801B21B0u;
inline constexpr uint32_t kFeGameTypeWheelElement = 0x801B22CCu;
inline constexpr uint32_t kUiLerp = 0x801B2990u;
inline constexpr uint32_t kFunc801B29B4 = 0x801B29B4u;
inline constexpr uint32_t kVtxLensBulge = 0x801B2A1Cu;
inline constexpr uint32_t kGeometryTableADraw = 0x801C4550u;
inline constexpr uint32_t kGeometryTableBDraw = 0x801C457Cu;
inline constexpr uint32_t kGeometryTableDraw = 0x801C45A8u;
inline constexpr uint32_t kGeometryEntryDraw = 0x801C4728u;
inline constexpr uint32_t kParticleEffectStep = 0x801C4A70u;

// The front-end models that set-up unpacks: where each one's buffers lie.
struct FeModelRow {
    uint32_t commands_at;  // offset into the unpacked block
    uint32_t commands;
    uint32_t vertices_at;
    uint32_t vertices;
    uint32_t image_table;  // 0: none
    uint32_t vertex_buffer;
    uint32_t list_buffer;
    uint32_t rest_copy;  // 0: none
};
inline constexpr uint32_t kFeModelCount = 96u;
extern const FeModelRow kFeModelRows[kFeModelCount];

// Resource set-up's staging area.
inline constexpr uint32_t kFeModelBlockRom = 0x00A6AA60u;
inline constexpr uint32_t kFeModelBlockPackedSize = 0x8F10u;
inline constexpr uint32_t kFeModelBlock = 0x802DEF10u;  // `fe_model_block`

}  // namespace frontend

}  // namespace bmk::translated
