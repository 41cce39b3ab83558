#pragma once
// Named game-RAM addresses of the sprite helpers: the run-length image decoder's slot
// records, the on-demand sprite loaders' buffers and flags, the span table, the screen
// list of handler-31 objects, the camera-facing matrices and the sprite-set table.
// Addresses that another area names already are imported from it.
#include <cstdint>

#include "translated/boot/ram.h"
#include "translated/camera/camera_ram.h"
#include "translated/mainloop/mainloop_ram.h"

namespace bmk::translated::sprites_ram {

// --- Image slots ---------------------------------------------------------------------------
using boot_ram::kImageSlotIndex;      // `image_slot_index` (word)
using boot_ram::kSegmentEntry;        // `segment_entry` records, 28 bytes each
using boot_ram::kSegmentEntrySize;
using boot_ram::kSegBuffer;           // +0x00 colour texture
using boot_ram::kSegImage;            // +0x04 alpha map (0 = none)
using boot_ram::kSegOriginX;
using boot_ram::kSegOriginY;
using boot_ram::kSegWidth;
using boot_ram::kSegHeight;
using boot_ram::kSegWidth2;
using boot_ram::kSegHeight2;
using boot_ram::kSegKind;
using boot_ram::kSpriteKind;          // `sprite_kind`: the sprite-set byte
using boot_ram::kPaletteSlot;         // `mapped_palette`: 16 colours at virtual 0
inline constexpr uint32_t kSegBoxWidth = 0x14;   // width of a composed image
inline constexpr uint32_t kSegBoxHeight = 0x16;  // rows of a composed image
inline constexpr uint32_t kSegColourSet = 0x1A;  // level colour set of a composed image

// --- Frame lookup and the unpackers -----------------------------------------------------------
inline constexpr uint32_t kSpriteFrameIndex = 0x8004E980u;    // `sprite_frame_index` (word)
inline constexpr uint32_t kSpriteFrameCount = 0x8004E984u;    // `sprite_frame_count` (word)
inline constexpr uint32_t kSpriteRecordNumber = 0x8004E988u;  // `sprite_record_number` (halfword)
using boot_ram::kBlock4kLow;          // pixel-tree slots, 2 KB per side
using boot_ram::kBlock4kHigh;         // code-tree slots, 2 KB per side
inline constexpr uint32_t kDecodeSlotSize = 2048u;
inline constexpr uint32_t kPixelTreesPtr = 0x80065B54u;       // `pixel_trees_ptr`
inline constexpr uint32_t kCodeTreePtr = 0x80065B60u;         // `code_tree_ptr`
// Words beside the tree pointers that only func_80029FE0 writes; nothing reads them.
inline constexpr uint32_t kDecodeWord50 = 0x80065B50u;
inline constexpr uint32_t kDecodeWord58 = 0x80065B58u;
inline constexpr uint32_t kDecodeWord5C = 0x80065B5Cu;
inline constexpr uint32_t kDecodeWord6C = 0x80065B6Cu;
inline constexpr uint32_t kLevelColourSets = 0x800481B0u;     // `level_colour_sets`: table address per set
inline constexpr uint32_t kFighterColourSet = 0x8Eu;          // `fight_object` byte: overlay colour set
inline constexpr uint32_t kFullBoxLimit = 34960u;             // bytes of the largest sprite buffer

// --- Sprite table and the on-demand loaders -------------------------------------------------
using boot_ram::kSpriteTable;         // `sprite_table`: 256 records of 24 bytes
using boot_ram::kSpriteTableRecords;
using boot_ram::kSpriteTableRecordSize;
using boot_ram::kMatchSetup;          // `match_setup`: character of player p at +p
using boot_ram::kSceneNumber;         // arena byte; 12 moves the block-set areas
using boot_ram::kAssetRecord;
using boot_ram::kAssetRecordSize;
using boot_ram::kAssetPalettes;       // +0x18: ROM address of an asset's 32-byte sub-records
using boot_ram::kFighterPalette1;     // palette record of player 0; player 1's follows
using boot_ram::kPaletteRecordSize;
using boot_ram::kSpriteDest0;         // `player_sprite_buffer` B of player 0
using boot_ram::kSpriteDest1;         // B of player 1
using mainloop::kSpriteLoadFlags;     // `sprite_load_flags`, five bytes
using mainloop::kFighterVertexOffsets;  // offset table O: 49 entries of 6 bytes

// Bytes of `sprite_load_flags`.
inline constexpr uint32_t kBankLoadedFlag = 0u;      // `sprite_bank_load`
inline constexpr uint32_t kFramesLoadedFlag = 1u;    // `sprite_frames_load`
inline constexpr uint32_t kBlockSetFlag = 2u;        // `asset_block_select_load`, + player
inline constexpr uint32_t kRecord199Flag = 4u;       // the record-199 loader
inline constexpr uint32_t kSpriteBankAsset = 12u;

// Block-set area A of each player; in scene 12 both players share one.
inline constexpr uint32_t kBlockSetArea0 = 0x802A9F90u;
inline constexpr uint32_t kBlockSetArea1 = 0x80376550u;
inline constexpr uint32_t kBlockSetAreaShared = 0x80320000u;
inline constexpr uint32_t kBlockSetScene = 12u;

// Model block M of character 4 and the vertex groups inside it.
inline constexpr uint32_t kModelBlock = 0x8023D400u;
inline constexpr uint32_t kModelBlockVertexOffset = 0x1008u;
inline constexpr uint32_t kOffsetGroupUnits = 147u;  // 49 groups of 48 bytes, in 16-byte units

// Tail D = (B + kSpriteTailOffset + 15) & ~15, high range H = B + kHighRangeOffset.
inline constexpr uint32_t kSpriteTailOffset = 0x1A320u;
inline constexpr uint32_t kHighRangeOffset = 300000u;
inline constexpr uint32_t kHighRangeSize = 194400u;

// Cartridge ranges the loaders copy (start, length).
struct RomRange {
    uint32_t start;
    uint32_t size;
};
inline constexpr RomRange kCommonFrames{0x8B60u, 0x8E80u};        // other characters; record 199
inline constexpr RomRange kChar5SecondFrames{0x119E0u, 0x1810u};
inline constexpr RomRange kChar2Frames{0x131F0u, 0xA440u};
inline constexpr RomRange kChar3Frames{0x1D630u, 0x7720u};
inline constexpr RomRange kChar4Frames{0x24D50u, 0x9F50u};
inline constexpr RomRange kChar1BlockSet{0x1EB6C0u, 0x7B30u};
inline constexpr RomRange kChar2BlockSet{0x2C2270u, 0xCE20u};
inline constexpr RomRange kChar4BlockSet{0x469650u, 0x6D30u};
inline constexpr RomRange kChar4ModelBlock{0x471430u, 0x1B70u};
inline constexpr RomRange kChar5BlockSet{0x53CC30u, 0x70D0u};
inline constexpr RomRange kChar5FirstFrames{0x543D00u, 0x9A10u};

// --- Span table -------------------------------------------------------------------------------
using mainloop::kSpanTable;           // `span_table`: 256 entries of 4 bytes per slot 0, 1
using mainloop::kSpanCursor;          // `span_cursor`
using mainloop::kSpriteBufferWord1;   // kept 0: the cursor while an overlay frame is drawn
inline constexpr uint32_t kSpanHalfSize = 1024u;
inline constexpr uint32_t kSpanNone = 320u;          // the minimum when no row is narrower

// --- Screen list of handler-31 objects ----------------------------------------------------------
inline constexpr uint32_t kObjectScreenList = 0x8004F1C0u;   // `object_screen_list`
inline constexpr uint32_t kObjectScreenCount = 0x8004F280u;  // its count byte per owner
inline constexpr uint32_t kObjectScreenListStride = 96u;     // per owner
inline constexpr uint32_t kObjectScreenEntrySize = 12u;
inline constexpr uint32_t kObjectScreenEntries = 8u;
inline constexpr uint32_t kScreenListedHandler = 31u;
using mainloop::kFightObject;         // `fight_object`, 40 slots of 256 bytes
inline constexpr uint32_t kFightObjectSlots = 40u;
inline constexpr uint32_t kFightObjectSize = 256u;
using fight_ram::kObjHandler;
using fight_ram::kObjFacing;    // bit 7 is listed
using fight_ram::kObjScreenX;
using fight_ram::kObjScreenY;
using fight_ram::kObjAfterimageFighter;

// --- Camera-facing matrices ------------------------------------------------------------------
inline constexpr uint32_t kObjectMatrices = 0x8023EF70u;  // three per parity, behind M
inline constexpr uint32_t kObjectMatrixSetSize = 192u;
inline constexpr uint32_t kObjectModelList = 0x80046010u;  // fixed display list of the resident data
using mainloop::kTrackedPoints;       // `tracked_point_record`, 48 bytes each
using mainloop::kTrackedPointStride;
using mainloop::kDisplayListBufferTable;
using mainloop::kDisplayListBufferSize;
using boot_ram::kFrameParityByte;
using camera_ram::kCameraYaw;
using camera_ram::kCameraRoll;
using camera_ram::kSceneScale;

// --- Sprite blitter ---------------------------------------------------------------------------
inline constexpr uint32_t kBlitPrimAlpha = 0x8004D15Eu;       // `blit_prim_alpha` (halfword; low byte read)

// --- Fighter draw ----------------------------------------------------------------------------
inline constexpr uint32_t kFighterFadeCounter = 0x8004D160u;  // `fighter_fade_counter`: one for both fighters, 0-16
inline constexpr uint32_t kFloorSoundLatch = 0x8004E9A9u;     // `floor_sound_latch`: 1 once the floor sound started

// --- Draw colours ----------------------------------------------------------------------------
inline constexpr uint32_t kColourTable = 0x80045BB8u;  // `colour_table`: 9-byte entries
inline constexpr uint32_t kColourEntrySize = 9u;

// --- Sprite sets ----------------------------------------------------------------------------
inline constexpr uint32_t kSpriteSetTable = 0x80045EF0u;  // `sprite_set_table`: 7 (key, set) pairs per character
inline constexpr uint32_t kSpriteSetRowSize = 14u;

}  // namespace bmk::translated::sprites_ram
