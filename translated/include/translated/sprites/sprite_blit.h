#pragma once
// The sprite blitter: draws the image of `image_slot_index` as strips of texture
// rectangles. Besides its main entry the routine has seven registered entries, each of
// which finds the routine's 720-byte frame and registers as the stretch before it leaves
// them and runs the rest of the routine:
//   0x8001F618  tile head of modes 1 and 5 (intensity plane at TMEM 0)
//   0x8001F670  tile head of mode 7 (intensity-alpha plane at TMEM 0)
//   0x8001F6C0  tile head of mode 8 (alpha threshold)
//   0x8001F73C  tile head of the other modes (intensity plane behind the colour rows)
//   0x8001F80C  strip loop head
//   0x8001FC8C  strip load and rectangle of modes 1, 5 and 7 (8-bit plane only)
//   0x800201E4  strip load and rectangles of the other modes
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

// a0 = address of the display-list pointer word, a1 = x, a2 = y (20.12), a3 = x scale,
// sp+0x10 = y scale (0x1000 = 1.0), sp+0x14 = mode, sp+0x18 = mirror x, sp+0x1C = mirror y
// (low bytes). No result.
void sprite_blit(uint8_t* rdram, DedaraContext* ctx);    // 0x8001ECB4
void func_8001F618(uint8_t* rdram, DedaraContext* ctx);
void func_8001F670(uint8_t* rdram, DedaraContext* ctx);
void func_8001F6C0(uint8_t* rdram, DedaraContext* ctx);
void func_8001F73C(uint8_t* rdram, DedaraContext* ctx);
void func_8001F80C(uint8_t* rdram, DedaraContext* ctx);
void func_8001FC8C(uint8_t* rdram, DedaraContext* ctx);
void func_800201E4(uint8_t* rdram, DedaraContext* ctx);

// Words of the blitter's frame (offsets from its stack pointer), as its entries expect them.
namespace sprite_blit_frame {
inline constexpr int64_t kSize = 0x2D0;
inline constexpr int64_t kSaveF20 = 0x18;        // 8 bytes each
inline constexpr int64_t kSaveF22 = 0x20;
inline constexpr int64_t kSaveS0 = 0x28;         // s0 to s7, one word each
inline constexpr int64_t kSaveFp = 0x48;
inline constexpr int64_t kSaveRa = 0x4C;
inline constexpr int64_t kStripHeightFx = 0x6C;  // y scale x rows per strip
inline constexpr int64_t kImageStripNumber = 0x80;
inline constexpr int64_t kStripRowsX4 = 0x84;
inline constexpr int64_t kTotalRows = 0x88;
inline constexpr int64_t kSaveTopInt = 0x90;
inline constexpr int64_t kMirrorYWord = 0x94;    // word copy of the mirror-y byte
inline constexpr int64_t kSaveFirstRow = 0x98;
inline constexpr int64_t kXLeftInt = 0x9C;
inline constexpr int64_t kRowsLoaded = 0xA0;
inline constexpr int64_t kModeWord = 0xAC;       // word copy of the mode byte
inline constexpr int64_t kSaveTFraction = 0x1E4;
inline constexpr int64_t kTBase = 0x200;
inline constexpr int64_t kTStart = 0x204;
inline constexpr int64_t kYStep = 0x208;
inline constexpr int64_t kSStart = 0x20C;
inline constexpr int64_t kXStep = 0x210;
inline constexpr int64_t kStripIndex = 0x214;
inline constexpr int64_t kRowsPerStrip = 0x218;
inline constexpr int64_t kImageWidth = 0x224;
inline constexpr int64_t kLastStripTrim = 0x22C;
inline constexpr int64_t kStripCount = 0x234;
inline constexpr int64_t kYTopFx = 0x23C;
inline constexpr int64_t kXLeftFx = 0x240;
inline constexpr int64_t kPointTOffsets = 0x250;  // 8 words each
inline constexpr int64_t kPointListY = 0x290;
inline constexpr int64_t kPointListX = 0x2B0;
inline constexpr uint32_t kPoints = 8;
// The caller's argument area above the frame.
inline constexpr int64_t kArgDlPointer = 0x2D0;
inline constexpr int64_t kArgYScale = 0x2E0;
inline constexpr int64_t kArgMode = 0x2E7;       // low bytes of the argument words
inline constexpr int64_t kArgMirrorX = 0x2EB;
inline constexpr int64_t kArgMirrorY = 0x2EF;
}  // namespace sprite_blit_frame

}  // namespace bmk::translated
