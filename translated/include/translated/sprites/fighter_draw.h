#pragma once
// The two fighter passes of a fight frame that feed the sprite blitter: the tracked-sprite
// pass, which draws a second image of each fighter beneath them (its shadow in the arenas
// that choose the shadow mode), and the fighter draw, which draws one fighter as a sprite,
// a 3D model or a marker for the sprite-object pass.
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

// a0 = address of the display-list pointer word. No result.
void draw_tracked_sprites(uint8_t* rdram, DedaraContext* ctx);  // 0x8001E0F4

// a0 = address of the display-list pointer word, a1 = slot (low byte, 0 or 1). No result.
void sprite_object_draw_special(uint8_t* rdram, DedaraContext* ctx);  // 0x8001E37C

// Frames of the two routines (offsets from their stack pointer).
namespace tracked_sprites_frame {
inline constexpr int64_t kSize = 0x30;
inline constexpr int64_t kArgYScale = 0x10;  // the blitter's stack arguments
inline constexpr int64_t kArgMode = 0x14;
inline constexpr int64_t kArgMirrorX = 0x18;
inline constexpr int64_t kArgMirrorY = 0x1C;
inline constexpr int64_t kSaveRa = 0x20;
inline constexpr int64_t kDlPointer = 0x24;  // the caller's pointer word
inline constexpr int64_t kPlayer = 0x28;
}  // namespace tracked_sprites_frame

namespace fighter_draw_frame {
inline constexpr int64_t kSize = 0x48;
inline constexpr int64_t kArgYScale = 0x10;  // the blitter's stack arguments
inline constexpr int64_t kArgMode = 0x14;
inline constexpr int64_t kArgMirrorX = 0x18;
inline constexpr int64_t kArgMirrorY = 0x1C;
inline constexpr int64_t kSaveRa = 0x20;
inline constexpr int64_t kDlPointer = 0x24;  // the caller's pointer word
inline constexpr int64_t kSlot = 0x28;
inline constexpr int64_t kNode = 0x2C;       // model form: index of the node being drawn
inline constexpr int64_t kBlitMode = 0x30;   // m
inline constexpr int64_t kScaleX = 0x34;     // sx
inline constexpr int64_t kScaleY = 0x38;     // sy
inline constexpr int64_t kMirrorX = 0x3C;
}  // namespace fighter_draw_frame

}  // namespace bmk::translated
