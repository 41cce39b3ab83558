#pragma once
// The fighter's presentation after a run or a win: its start (arena, music, sprite data,
// camera path, phases and caption lists), the per-scene event scripts, the scene screen that
// flies the camera along its path past the fighter's sprite, and the later phases (picture,
// caption text, icon gallery).
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

// a0 scene number (11 and above: icon gallery only), a1 variant byte.
void fe_transition_screen(uint8_t* rdram, DedaraContext* ctx);           // 0x801C5E08
void presentation_sprite_load(uint8_t* rdram, DedaraContext* ctx);       // 0x801C5BA0: a0 sprite record
// a0 twelve path floats, a1 four angle floats.
void presentation_camera_set(uint8_t* rdram, DedaraContext* ctx);        // 0x801C5C34
void presentation_sprite_point_set(uint8_t* rdram, DedaraContext* ctx);  // 0x801C5CF8
void caption_list_select(uint8_t* rdram, DedaraContext* ctx);            // 0x801C5D3C
// a0 list pointer word, a1 frame record, a2 alpha, a3 layout (0 bottom lines, else centred).
void caption_lines_draw(uint8_t* rdram, DedaraContext* ctx);             // 0x801C6034
void presentation_projection_load(uint8_t* rdram, DedaraContext* ctx);   // 0x801C61C8: a0 list pointer word

// a0 list pointer word, a1 frame record; v0 1 once the scene phase ends the screen, 2 while
// it goes on, after it 2 minus the later phases' result.
void presentation_scene_screen(uint8_t* rdram, DedaraContext* ctx);  // 0x801C6268
// a0 list pointer word, a1 frame record, a2 elapsed frames; v0 1 once no phase is left.
void presentation_phases_draw(uint8_t* rdram, DedaraContext* ctx);   // 0x801C6E44

// The scenes' scripts: a0 frame record, a1 scene time n; v0 the time the camera takes.
void scene_event_801C779C(uint8_t* rdram, DedaraContext* ctx);  // scene 0
void scene_event_801C7A50(uint8_t* rdram, DedaraContext* ctx);
void scene_event_801C7B74(uint8_t* rdram, DedaraContext* ctx);
void scene_event_801C7C48(uint8_t* rdram, DedaraContext* ctx);
void scene_event_801C7D10(uint8_t* rdram, DedaraContext* ctx);  // scene 4
void scene_event_801C7E3C(uint8_t* rdram, DedaraContext* ctx);
void scene_event_801C7E54(uint8_t* rdram, DedaraContext* ctx);
void scene_event_801C7F0C(uint8_t* rdram, DedaraContext* ctx);
void scene_event_801C7FEC(uint8_t* rdram, DedaraContext* ctx);
void scene_event_801C8004(uint8_t* rdram, DedaraContext* ctx);
void scene_event_801C80D0(uint8_t* rdram, DedaraContext* ctx);
// a0 controller, a2:a3 its input word.
void presentation_scene_logic(uint8_t* rdram, DedaraContext* ctx);  // 0x801C81CC

namespace frontend {
inline constexpr uint32_t kPresentationSpriteLoad = 0x801C5BA0u;
inline constexpr uint32_t kPresentationCameraSet = 0x801C5C34u;
inline constexpr uint32_t kPresentationSpritePointSet = 0x801C5CF8u;
inline constexpr uint32_t kCaptionListSelect = 0x801C5D3Cu;
inline constexpr uint32_t kPresentationPhasesDraw = 0x801C6E44u;
inline constexpr uint32_t kCaptionLinesDraw = 0x801C6034u;
inline constexpr uint32_t kPresentationProjectionLoad = 0x801C61C8u;

// `presentation_state` of the scene screen.
inline constexpr uint32_t kPresentationMusicFlag = 0x802D3704u;    // byte, 1 once player 2 is started
inline constexpr uint32_t kPresentationSceneNumber = 0x802D3705u;  // `presentation_scene_number`
inline constexpr uint32_t kPresentationVariant = 0x802D3706u;      // the fighter's variant byte
inline constexpr uint32_t kPresentationSpritePoint = 0x802D3710u;  // x, y, z floats
inline constexpr uint32_t kPresentationSpriteFrame = 0x802D371Cu;  // byte
inline constexpr uint32_t kPresentationSpriteStep = 0x802D371Du;   // byte, the event scripts' step
inline constexpr uint32_t kPresentationSpriteRecord = 0x802D371Eu;  // byte, the record loaded last
inline constexpr uint32_t kCaptionLineCount = 0x802D371Fu;         // `caption_line_count`
inline constexpr uint32_t kSceneCaptionList = 0x802D3720u;
inline constexpr uint32_t kPictureCaptionList = 0x802D3724u;
inline constexpr uint32_t kTextCaptionList = 0x802D3728u;
inline constexpr uint32_t kCaptionListCurrent = 0x802D372Cu;       // `caption_list_current`
inline constexpr uint32_t kPresentationClock = 0x802D3730u;        // `presentation_clock`
inline constexpr uint32_t kPresentationSpriteFlags = 0x802D3734u;  // byte; 255 no sprite
inline constexpr uint32_t kPresentationGrey = 0x802D3735u;         // byte, grey of the 3D passes
inline constexpr uint32_t kPresentationEndRequest = 0x802D3736u;   // byte, 1 ends the scene phase's screen
inline constexpr uint32_t kPresentationSceneBit = 1u, kPresentationPictureBit = 2u;
inline constexpr uint32_t kPresentationTextBit = 4u, kPresentationGalleryBit = 8u;

// Overlay tables of the presentation scenes: s the scene number, o the player setting.
inline constexpr uint32_t kTextCaptionTable = 0x80291A9Cu;     // list address per o
inline constexpr uint32_t kSceneCaptionTable = 0x80291AB4u;    // list address per s
inline constexpr uint32_t kPictureCaptionTable = 0x80291AE0u;  // list address per s
inline constexpr uint32_t kScenePathTable = 0x80291B0Cu;       // 12 floats per s
inline constexpr uint32_t kSceneAngleTable = 0x80291D1Cu;      // 4 floats per s
inline constexpr uint32_t kSceneSpritePoints = 0x80291DCCu;    // 3 floats per s
inline constexpr uint32_t kSceneEventHandlers = 0x80291EF0u;   // routine address per s
inline constexpr uint32_t kSceneSpriteRecords = 0x80291F1Cu;   // byte per s; 200 the scene's own
inline constexpr uint32_t kPresentationPhaseTable = 0x80291F88u;  // phase flags per o
inline constexpr uint32_t kCaptionScale = 0x802947DCu;         // float, bottom lines
inline constexpr uint32_t kCaptionDepth = 0x802947E0u;         // float
inline constexpr uint32_t kPresentationSetting = 0x80127BB1u;  // the player setting o, 0-5
}  // namespace frontend

}  // namespace bmk::translated
