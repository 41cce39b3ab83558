#pragma once
// The fight's effect list drawn as screen-aligned texture rectangles, twice a frame: the
// effects behind the fighters (pass 1) and those in front of them (pass 0).
//
// Besides its main entry the routine has ten registered entries: the loop head, the five
// colour cases and the four kind cases. Each finds the routine's frame (below) as the
// stretch before it leaves it and runs the rest of the routine; an entry after the loop
// head finishes its effect and runs the remaining ones through the loop head's entry.
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

// a0 = write position, a1 = pass (low byte: 1 behind the fighters, 0 in front).
// v0 = the position behind the last appended command.
void effect_list_draw(uint8_t* rdram, DedaraContext* ctx);  // 0x80026B98
void func_800272F0(uint8_t* rdram, DedaraContext* ctx);     // loop head
void func_80027478(uint8_t* rdram, DedaraContext* ctx);     // colour case 0
void func_800274C4(uint8_t* rdram, DedaraContext* ctx);     // colour case 1
void func_80027510(uint8_t* rdram, DedaraContext* ctx);     // colour case 2
void func_80027558(uint8_t* rdram, DedaraContext* ctx);     // colour case 3
void func_800275A0(uint8_t* rdram, DedaraContext* ctx);     // colour case 4
void func_80027618(uint8_t* rdram, DedaraContext* ctx);     // kind 3
void func_800276E4(uint8_t* rdram, DedaraContext* ctx);     // kind 16
void func_800277A8(uint8_t* rdram, DedaraContext* ctx);     // kind 7
void func_8002785C(uint8_t* rdram, DedaraContext* ctx);     // the other kinds (mode 1)

// The routine's frame (offsets from its stack pointer), as its entries expect it.
namespace effect_list_frame {
inline constexpr int64_t kSize = 0x90;
inline constexpr int64_t kArg4 = 0x10;        // outgoing stack argument words
inline constexpr int64_t kArg5 = 0x14;
inline constexpr int64_t kSaveRa = 0x18;
inline constexpr int64_t kPosition = 0x1C;    // the write position
inline constexpr int64_t kPass = 0x20;
inline constexpr int64_t kImage = 0x24;       // image being loaded (0 common, 1 character 2, 2 character 7, 3 scene 7)
inline constexpr int64_t kScenePoint = 0x28;  // s1, s2, s3 (floats)
inline constexpr int64_t kNearness = 0x34;    // p from the projection
inline constexpr int64_t kScreenX = 0x38;     // 1/65536 pixel
inline constexpr int64_t kScreenY = 0x3C;
inline constexpr int64_t kMode = 0x40;        // 0, 1, 3, 7 or 16
inline constexpr int64_t kColour = 0x44;      // -1, 0 to 4
inline constexpr int64_t kChar7Slot = 0x48;
inline constexpr int64_t kLoaded = 0x4C;      // bit per image loaded in this call
inline constexpr int64_t kHide = 0x50;
inline constexpr int64_t kSizeFactor = 0x54;  // s
inline constexpr int64_t kEntry = 0x58;       // address of the effect being drawn
inline constexpr int64_t kPhysical = 0x5C;    // the image address for the texture-image command
inline constexpr int64_t kImageSizes = 0x64;  // per image: drawn width, height (words)
}  // namespace effect_list_frame

}  // namespace bmk::translated
