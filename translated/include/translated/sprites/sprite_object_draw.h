#pragma once
// The sprite-object draw pass: once per fight frame it draws every fight object in the
// order of `draw_order_list` (the two fighters through the fighter draw, the others by
// the drawing case of their kind), and the colour routine of its sprite cases.
//
// Besides its main entry the pass has 27 registered entries. Each finds the pass's
// 416-byte frame and the walk's registers (fp, s0-s7, f20) as the stretch before it
// leaves them and runs the rest of the pass; an entry after the loop head finishes the
// current position and runs the remaining positions through the loop head's entry.
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

// a0 = address of the display-list pointer word. No result.
void sprite_object_draw(uint8_t* rdram, DedaraContext* ctx);  // 0x80021BAC
void func_80021D94(uint8_t* rdram, DedaraContext* ctx);       // loop head
void func_80021E24(uint8_t* rdram, DedaraContext* ctx);       // kind-61 step
void func_80021E38(uint8_t* rdram, DedaraContext* ctx);       // common placement
void func_80021EAC(uint8_t* rdram, DedaraContext* ctx);       // scene point of kinds 40, 59
void func_80021ED0(uint8_t* rdram, DedaraContext* ctx);       // second dispatch
void func_80021EF0(uint8_t* rdram, DedaraContext* ctx);       // kind 18
void func_8002241C(uint8_t* rdram, DedaraContext* ctx);       // kind 17
void func_80022590(uint8_t* rdram, DedaraContext* ctx);       // kinds 21, 26
void func_800227D0(uint8_t* rdram, DedaraContext* ctx);       // kind 30
void func_800228B0(uint8_t* rdram, DedaraContext* ctx);       // kind 30, anims 174, 176, 177, 199
void func_80022B54(uint8_t* rdram, DedaraContext* ctx);       // kind 30, anim 175
void func_80022BDC(uint8_t* rdram, DedaraContext* ctx);       // kind 30, other anims
void func_80022CAC(uint8_t* rdram, DedaraContext* ctx);       // kind 33
void func_80022CC0(uint8_t* rdram, DedaraContext* ctx);       // kind 40
void func_80022DD4(uint8_t* rdram, DedaraContext* ctx);       // kind 41
void func_80022E00(uint8_t* rdram, DedaraContext* ctx);       // kind 41, scene 8
void func_80022EF8(uint8_t* rdram, DedaraContext* ctx);       // kind 41, model scenes
void func_80022F24(uint8_t* rdram, DedaraContext* ctx);       // kind 41, scene 2 model
void func_80022F34(uint8_t* rdram, DedaraContext* ctx);       // kind 41, scene 3 model
void func_80022F44(uint8_t* rdram, DedaraContext* ctx);       // kind 41, scene 5 model
void func_80022F54(uint8_t* rdram, DedaraContext* ctx);       // kind 41, scene 7 model
void func_80022F74(uint8_t* rdram, DedaraContext* ctx);       // kind 41, scene 9 model
void func_80022F80(uint8_t* rdram, DedaraContext* ctx);       // kind 41, model drawing
void func_8002309C(uint8_t* rdram, DedaraContext* ctx);       // kind 56
void func_800231C4(uint8_t* rdram, DedaraContext* ctx);       // kind 59
void func_800233B4(uint8_t* rdram, DedaraContext* ctx);       // kind 61
void func_80023638(uint8_t* rdram, DedaraContext* ctx);       // loop step

// a0 = address of the display-list pointer word, a1 = colour number, a2 = fade level
// (0 opaque .. 64 transparent). Appends four commands; a leaf without a frame.
void set_draw_colour(uint8_t* rdram, DedaraContext* ctx);  // 0x80024068

namespace sprite_object_vram {
inline constexpr uint32_t kSpriteObjectDrawSpecial = 0x8001E37Cu;
inline constexpr uint32_t kSetDrawColour = 0x80024068u;
inline constexpr uint32_t kShadedWedgeDraw = 0x80027D2Cu;
}  // namespace sprite_object_vram

// Offsets in the pass's frame, as its entries and callees expect them.
namespace sprite_object_frame {
inline constexpr int64_t kSize = 416;
inline constexpr int64_t kArgYScale = 16;        // outgoing argument words
inline constexpr int64_t kArgMode = 20;
inline constexpr int64_t kArgMirrorX = 24;
inline constexpr int64_t kArgMirrorY = 28;
inline constexpr int64_t kSaveF20 = 56;          // 8 bytes
inline constexpr int64_t kSaveS0 = 64;           // s0 to s7, one word each
inline constexpr int64_t kSaveFp = 96;
inline constexpr int64_t kSaveRa = 100;
inline constexpr int64_t kKind41Model = 268;
inline constexpr int64_t kLocalDlPointer = 272;
inline constexpr int64_t kPlacementRecord = 276;
inline constexpr int64_t kScenePoint = 288;      // x, height, z floats
inline constexpr int64_t kScaleY = 336;
inline constexpr int64_t kHomeS7 = 340;          // word
inline constexpr int64_t kHomeS2 = 344;          // word
inline constexpr int64_t kFrameSlot = 352;
inline constexpr int64_t kHomeS3 = 354;          // byte
inline constexpr int64_t kHomeS5 = 356;          // byte
inline constexpr int64_t kFlipFlag = 357;
inline constexpr int64_t kKind18SkipFlag = 359;
inline constexpr int64_t kKind61SavedHeight = 372;
inline constexpr int64_t kPlayerDrawPositions = 376;  // slot 0, slot 1
inline constexpr int64_t kKind41PassCount = 379;
inline constexpr int64_t kFrameMarksBySide = 380;     // 12 bytes
inline constexpr int64_t kKind56PassCount = 392;
inline constexpr int64_t kKind30PassCount = 393;
inline constexpr int64_t kKind21PassCount = 395;
inline constexpr int64_t kFrameMarksBySlot = 396;     // 12 bytes
inline constexpr int64_t kArgDlPointer = 416;         // the caller's a0 home
}  // namespace sprite_object_frame

}  // namespace bmk::translated
