#pragma once
// The front end's presentation screens: the fighter's fly-in scene, the 3D film of a
// presentation entry with its overlay elements and hidden button sequences, and the text
// roll with its music programme.
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

// a0 list pointer word, a1 frame record.
void fe_scene_draw(uint8_t* rdram, DedaraContext* ctx);   // 0x801C5210
// a0 controller, a2:a3 its input word.
void fe_scene_logic(uint8_t* rdram, DedaraContext* ctx);  // 0x801C5750

// a0 list pointer word, a1 slide step, a2 y, a3 z; sp+16 spin step.
void fe_element_transform(uint8_t* rdram, DedaraContext* ctx);           // 0x801C3D04
// a0 list pointer word, a1 x offset, a2 frame value for the entry's own routine.
void presentation_image_draw(uint8_t* rdram, DedaraContext* ctx);        // 0x801C3F2C
// a0 list pointer word, a1 slide value, a2 element offset, a3 page time; v0 1 once the
// last page fades out.
void presentation_text_pages_draw(uint8_t* rdram, DedaraContext* ctx);   // 0x801C414C
// f12 path parameter, a1 twelve coefficients, a2 the point, a3 the tangent (three floats each).
void func_801C30E0(uint8_t* rdram, DedaraContext* ctx);                  // 0x801C30E0
// a0 list pointer word, a1 leave counter; v0 1 when the fade is complete.
void presentation_fade_draw(uint8_t* rdram, DedaraContext* ctx);         // 0x801C44F4
// a0 list pointer word, a1 frame record; v0 1 on the frame the fade ends.
void presentation_3d_screen(uint8_t* rdram, DedaraContext* ctx);         // 0x801C3390

// a0 controller, a2:a3 its input word. The further entries run on from their places in the
// sequence walk, in the frame the main entry built.
void presentation_3d_logic(uint8_t* rdram, DedaraContext* ctx);                 // 0x801C3AAC
void presentation_3d_logic_step_801C3B98(uint8_t* rdram, DedaraContext* ctx);   // a sequence's step
void presentation_3d_logic_case_801C3C08(uint8_t* rdram, DedaraContext* ctx);   // sequence 0's action
void presentation_3d_logic_case_801C3C24(uint8_t* rdram, DedaraContext* ctx);   // sequence 1's
void presentation_3d_logic_case_801C3C34(uint8_t* rdram, DedaraContext* ctx);   // sequence 2's
void presentation_3d_logic_case_801C3C6C(uint8_t* rdram, DedaraContext* ctx);   // sequence 3's
void presentation_3d_logic_next_801C3CAC(uint8_t* rdram, DedaraContext* ctx);   // clear, next sequence

void fe_vars_reset(uint8_t* rdram, DedaraContext* ctx);    // 0x801C8280
// a0 list pointer word, a1 frame record.
void text_roll_draw(uint8_t* rdram, DedaraContext* ctx);   // 0x801C82E0
// a0 controller, a2:a3 its input word.
void text_roll_logic(uint8_t* rdram, DedaraContext* ctx);  // 0x801C87E0

namespace frontend {
// The text roll and its music programme.
inline constexpr uint32_t kRollLevel1 = 0x802D3740u;     // the current tune's player, 0-32767
inline constexpr uint32_t kRollLevel2 = 0x802D3744u;     // the other player
inline constexpr uint32_t kRollTuneTimer = 0x802D3748u;  // frames to the next tune
inline constexpr uint32_t kRollTune = 0x802D374Cu;       // signed byte, -1 before the first
inline constexpr uint32_t kRollFirstTune = 0x802D374Du;  // byte, 1 until the first tune is in
inline constexpr uint32_t kRollChange = 0x802D374Eu;     // byte, 2 until the other player stops
inline constexpr uint32_t kRollStart = 0x802D3750u;      // float frame, 0.0 before the start
inline constexpr uint32_t kRollState = 0x802D3755u;      // byte: 0 drawing, 1 over, 2 faded
inline constexpr uint32_t kRollLines = 0x80292120u;      // text addresses, 0 at the end
inline constexpr uint32_t kRollTunes = 0x802922C0u;      // tune bytes, 0 at the end
inline constexpr uint32_t kRollTuneLengths = 0x802922CCu;  // halfword frames per tune
inline constexpr uint32_t kRollShowAbove = 0x80294E6Cu;  // floats K1, K3, K4, K5
inline constexpr uint32_t kRollTitleScale = 0x80294E70u;
inline constexpr uint32_t kRollHeadingScale = 0x80294E74u;
inline constexpr uint32_t kRollWalkAbove = 0x80294E78u;
inline constexpr uint32_t kSequenceProgress = 0x802D364Cu;  // five bytes, kept across entries
inline constexpr uint32_t kSequenceTable = 0x802854ECu;     // five rows of seven halfwords
// The film's overlay elements. The entry records are `character_record`'s (140 bytes).
inline constexpr uint32_t kEntryLayouts = 0x80285440u;        // 16 bytes per entry
inline constexpr uint32_t kPageDeadline = 0x802D35B0u;        // frames after path time 120
inline constexpr uint32_t kPageLevel = 0x802D35B4u;           // 0..255 in, -1..-255 out
inline constexpr uint32_t kPageLineX = 0x80293708u;           // float
inline constexpr uint32_t kPageShadowX = 0x8029370Cu;         // float
inline constexpr uint32_t kEmblemList = 0x802850D8u;
inline constexpr uint32_t kFadeList = 0x80285538u;
inline constexpr uint32_t kFilmEaseRate = 0x802936C8u;        // doubles
inline constexpr uint32_t kFilmEaseAngleFactor = 0x802936D8u;
inline constexpr uint32_t kFilmOrbitAngleFactor = 0x802936E0u;
inline constexpr uint32_t kFilmOrbitShrink = 0x802936E8u;
inline constexpr uint32_t kFilmImageSlide = 0x802936F0u;      // float
inline constexpr uint32_t kPresentationSoundRef = 0x8004A13Cu;
inline constexpr uint32_t kMenuTextureCopy = 0x801B790Cu;
inline constexpr uint32_t kMenuCiTextureLoad = 0x801B7A18u;
inline constexpr uint32_t kPresentationImageDraw = 0x801C3F2Cu;
inline constexpr uint32_t kPresentationTextPagesDraw = 0x801C414Cu;
inline constexpr uint32_t kFunc801C30E0 = 0x801C30E0u;
inline constexpr uint32_t kPresentationFadeDraw = 0x801C44F4u;
// The fly-in scene's state.
inline constexpr uint32_t kSceneStartFrame = 0x802D36DCu;  // 0 until the first frame
inline constexpr uint32_t kSceneGrey = 0x802D36E0u;        // byte, 0-40 (+8 per frame once arrived)
inline constexpr uint32_t kSceneStartDistance = 0x8029376Cu;  // floats D0, T1, K, T2
inline constexpr uint32_t kSceneEventThreshold = 0x80293770u;
inline constexpr uint32_t kSceneEventOffset = 0x80293774u;
inline constexpr uint32_t kSceneEndThreshold = 0x80293778u;
inline constexpr uint32_t kSceneSecondCaption = 0x80293748u;
inline constexpr uint32_t kSceneThirdCaptionText = 0x80293750u;
inline constexpr uint32_t kFlyInModelList = 0x80291800u;
inline constexpr uint32_t kFlyInFighterList = 0x802AA510u;
}  // namespace frontend

}  // namespace bmk::translated
