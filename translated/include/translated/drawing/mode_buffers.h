#pragma once
// The fight's mode buffers: the images of the 2D layer and the glyph tables, decoded at
// every fight's set-up from the packed range of the cartridge, and the raw images of
// image slots 6-9. Named game-RAM addresses of the set-up and its routines.
#include <cstdint>

#include "dedara/context.h"
#include "translated/drawing/drawing_ram.h"

namespace bmk::translated {

namespace mode_buffers_ram {
inline constexpr uint32_t kGlyphCodeTable = 0x80047AD0u;    // `glyph_code_table`: glyph number per index
inline constexpr uint32_t kGlyphImageTable = 0x800611C8u;   // `glyph_image_table`: 36 texture words
inline constexpr uint32_t kGlyphRecords = 0x80061258u;      // `glyph_record`s: origin x, y, row length, rows
inline constexpr uint32_t kGlyphCount = 36u;
inline constexpr uint32_t kGlyphRecordSize = 8u;
inline constexpr uint32_t kImagePalette = 0x80047B18u;      // colours of the 2D layer's images
inline constexpr uint32_t kInflatedBanks = 0x802D74C0u;     // the packed range's image banks, inflated
inline constexpr uint32_t kGaugeShown = 0x80061384u;        // `gauge_shown`, a byte per side
inline constexpr uint32_t kRawImage6 = 0x80046FA0u;         // raw images of the resident data
inline constexpr uint32_t kRawImage7 = 0x80046DD0u;
using mainloop::kHealthDisplay;                             // shown health, a halfword per side
using mainloop::kBlinkCounter;                              // `blink_counter`
using boot_ram::kAssetSlots;                                // the two images the fight set-up loads
using boot_ram::kAssetSlotSize;
using boot_ram::kStagingArea;                               // the packed blocks as read
using boot_ram::kInflateWorkArea;

// The packed range: six blocks, each a big-endian distance to the next and a raw deflate
// stream.
inline constexpr uint32_t kPackedRangeRom = 0x8F6AD0u;
inline constexpr uint32_t kPackedRangeSize = 0x34C0u;
inline constexpr uint32_t kPackedBlocks = 6u;
}  // namespace mode_buffers_ram

void game_buffers_setup(uint8_t* rdram, DedaraContext* ctx);        // 0x80024D40
void segment_entries_6_9_init(uint8_t* rdram, DedaraContext* ctx);  // 0x800253B4
void glyph_image_load(uint8_t* rdram, DedaraContext* ctx);          // 0x80026920


}  // namespace bmk::translated
