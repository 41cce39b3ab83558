#pragma once
// Named game-RAM addresses of the boot segment, the frame scheduler, the deflate
// decompressor and the segment and sprite loaders. N64 addresses.
#include <cstdint>

#include "translated/arenas/scene_ram.h"
#include "translated/fight/fight_ram.h"

namespace bmk::translated::boot_ram {

// --- boot segment ------------------------------------------------------------------------
// The segment starts at `game_entry` (boot_vram::kGameEntry).
inline constexpr uint32_t kBootSegmentSize = 0x6EC0u;
inline constexpr uint32_t kResetType = 0x8000030Cu;        // reset-type word of the boot variables
inline constexpr uint32_t kSegmentRomTable = 0x800071E0u;  // `segment_rom_table`: u32 ROM start, u32 ROM end
inline constexpr uint32_t kBootBssStart = 0x800072C0u;     // zero-initialised area of the boot segment
inline constexpr uint32_t kBootBssSize = 0x8690u;
inline constexpr uint32_t kIdleThread = 0x800076C0u;        // thread record, id 1
inline constexpr uint32_t kMainThread = 0x80007C70u;        // thread record, id 3; the idle thread's stack ends here
inline constexpr uint32_t kBootStackTop = 0x8000B2C0u;
inline constexpr uint32_t kPiRequestMessages = 0x8000BE20u;  // 50 words; the main thread's stack ends here
inline constexpr uint32_t kDmaReplySlot = 0x8000BEE8u;
inline constexpr uint32_t kPiRequestQueue = 0x8000BEF0u;
inline constexpr uint32_t kDmaReplyQueue = 0x8000BF08u;      // one slot at kDmaReplySlot
inline constexpr uint32_t kMainClientRecord = 0x8000BF38u;
inline constexpr uint32_t kMainClientQueue = 0x8000BF40u;    // four slots at kMainClientSlots
inline constexpr uint32_t kMainClientSlots = 0x8000BF58u;
inline constexpr uint32_t kStagingArea = 0x802D4000u;        // packed data read from the cartridge
inline constexpr uint32_t kInflateWorkArea = 0x803A2000u;
inline constexpr uint32_t kMainClearEnd = 0x80400000u;

// --- remaining system routines ---------------------------------------------------------------
inline constexpr uint32_t kStaticTaskCopy = 0x8000F600u;  // 64 bytes
inline constexpr uint32_t kWord80007040 = 0x80007040u;

// --- frame scheduler ---------------------------------------------------------------------------
inline constexpr uint32_t kGfxTaskQueue = 0x8000CF40u;
inline constexpr uint32_t kGfxTaskSlots = 0x8000CF88u;    // 3 slots
inline constexpr uint32_t kAudioTaskQueue = 0x8000CF58u;
inline constexpr uint32_t kAudioTaskSlots = 0x8000CF98u;  // 3 slots
inline constexpr uint32_t kSchedEventQueue = 0x8000CF70u;
inline constexpr uint32_t kSchedEventSlots = 0x8000CFA8u;  // 5 slots
inline constexpr uint32_t kViRetraceCount = 0x8000CFBCu;   // `vi_retrace_count` (byte)
inline constexpr uint32_t kSchedulerStackTop = 0x8000C390u;
inline constexpr uint32_t kSchedulerThread = 0x8000CFC0u;  // thread record, id 20
inline constexpr uint32_t kClientQueues = 0x8000D170u;     // `client_queues`: three u32
inline constexpr uint32_t kClientCount = 0x8000D17Cu;      // `client_count` (byte)
inline constexpr uint32_t kLastFramebuffer = 0x8000D180u;  // `last_framebuffer` (u32)
inline constexpr uint32_t kAudioBusy = 0x8000D184u;        // `audio_busy`
inline constexpr uint32_t kGfxState = 0x8000D185u;         // `gfx_state`
inline constexpr uint32_t kRdpListState = 0x8000D186u;     // `rdp_list_state`
inline constexpr uint32_t kGfxRspBusy = 0x8000D187u;       // `gfx_rsp_busy`
inline constexpr uint32_t kRdpDone = 0x8000D188u;          // `rdp_done`
inline constexpr uint32_t kGfxResumeCount = 0x8000D189u;   // `gfx_resume_count`
inline constexpr uint32_t kGfxTask = 0x80006660u;          // `gfx_task` (u32)
inline constexpr uint32_t kAudioTask = 0x80006664u;        // `audio_task` (u32)
inline constexpr uint32_t kMaxSchedulerClients = 3;

// `sched_task`: fields the scheduler reads.
inline constexpr uint32_t kTaskRdpList = 0x00;
inline constexpr uint32_t kTaskRdpLength = 0x04;
inline constexpr uint32_t kTaskFramebuffer = 0x10;
inline constexpr uint32_t kTaskRsp = 0x18;  // the 64-byte OSTask
inline constexpr uint32_t kTaskReplyQueue = 0x58;
inline constexpr uint32_t kTaskReplyMessage = 0x5C;
inline constexpr uint32_t kSchedTaskSize = 96;

// `sched_event_msg` values.
inline constexpr uint32_t kEventRetrace = 0;
inline constexpr uint32_t kEventRdpDone = 1;
inline constexpr uint32_t kEventRspDone = 2;
// Type (s16) of the retrace message record that clients receive.
inline constexpr int16_t kRetraceMessageType = 1;

// --- deflate decompressor state words ----------------------------------------------------------
inline constexpr uint32_t kInflateSource = 0x8000BF70u;     // stream start + 2
inline constexpr uint32_t kInflateDest = 0x8000BF74u;
inline constexpr uint32_t kInflateInIndex = 0x8000BF78u;    // source bytes fetched
inline constexpr uint32_t kInflateOutCount = 0x8000BF7Cu;   // bytes written
inline constexpr uint32_t kInflateWork = 0x8000BF80u;
inline constexpr uint32_t kInflateBitBuf = 0x8000BF84u;
inline constexpr uint32_t kInflateBitCount = 0x8000BF88u;
inline constexpr uint32_t kInflateTableCount = 0x8000BF8Cu;  // decoding-table entries of the block

// Constant tables of the boot segment's data (RFC 1951 values).
inline constexpr uint32_t kInflateCodeLengthOrder = 0x80006560u;  // 19 bytes
inline constexpr uint32_t kInflateLengthBase = 0x80006574u;       // 31 halfwords
inline constexpr uint32_t kInflateLengthExtra = 0x800065B4u;      // 31 bytes
inline constexpr uint32_t kInflateDistBase = 0x800065D4u;         // 30 halfwords
inline constexpr uint32_t kInflateDistExtra = 0x80006610u;        // 30 bytes
inline constexpr uint32_t kInflateMaskBits = 0x80006630u;         // 17 halfwords
inline constexpr uint32_t kInflateLitLookupBits = 0x80006654u;    // u32
inline constexpr uint32_t kInflateDistLookupBits = 0x80006658u;   // u32

// --- segment loading ---------------------------------------------------------------------------
inline constexpr uint32_t kMatchSetup = 0x8004E98Cu;  // `match_setup`: fighters 1, 2, palettes 1, 2
inline constexpr uint32_t kAssetRecord = 0x80045D30u;  // `asset_record`, 32-byte records
inline constexpr uint32_t kAssetRecordSize = 32;
inline constexpr uint32_t kAssetSpriteStart = 0x00;
inline constexpr uint32_t kAssetSpriteEnd = 0x04;
inline constexpr uint32_t kAssetBlock4k = 0x08;
inline constexpr uint32_t kAssetPackedStart = 0x10;
inline constexpr uint32_t kAssetPackedEnd = 0x14;
inline constexpr uint32_t kAssetPalettes = 0x18;
inline constexpr uint32_t kPaletteRecordSize = 32;
inline constexpr uint32_t kFighterPalette1 = 0x8004CD80u;
inline constexpr uint32_t kFighterPalette2 = 0x8004CDA0u;
inline constexpr uint32_t kSpecialPalette = 0x80061390u;
inline constexpr uint32_t kSpecialPaletteRom = 0x80045D88u;  // word: ROM address of set 2's record 0
inline constexpr uint32_t kPaletteSlot = 0x00000000u;        // `palette_slot`, TLB entry 0
inline constexpr uint32_t kPalettePage = 0x003A4000u;        // its physical page
inline constexpr uint32_t kScene12Palette1 = 0x803A3FC0u;
inline constexpr uint32_t kScene12Palette0 = 0x803A3FE0u;
inline constexpr uint32_t kSegmentEntry = 0x8004CDC0u;  // `segment_entry`, 28-byte records
inline constexpr uint32_t kSegmentEntrySize = 28;
inline constexpr uint32_t kSegBuffer = 0x00;
inline constexpr uint32_t kSegImage = 0x04;
inline constexpr uint32_t kSegOriginX = 0x08;
inline constexpr uint32_t kSegOriginY = 0x0A;
inline constexpr uint32_t kSegWidth = 0x0C;
inline constexpr uint32_t kSegHeight = 0x0E;
inline constexpr uint32_t kSegWidth2 = 0x10;
inline constexpr uint32_t kSegHeight2 = 0x12;
inline constexpr uint32_t kSegKind = 0x18;
inline constexpr uint32_t kSpriteLoadTurn = 0x8004E994u;   // `sprite_load_turn`: also the double-buffered entry
inline constexpr uint32_t kSegSparePair = 0x8004E998u;     // two words
inline constexpr uint32_t kSegPreviousPair = 0x8004E9A0u;  // two words
inline constexpr uint32_t kSegEntry17Image = 0x8004CFA0u;
inline constexpr uint32_t kSegToggle = 0x8004E9B0u;        // byte
inline constexpr uint32_t kSegScene12Toggle = 0x8004E9ACu;  // byte
inline constexpr uint32_t kFrameParityByte = 0x80044904u;  // `frame_parity_byte`
using scene_ram::kSceneNumber;                             // scene byte of `scene_state_block`
inline constexpr uint32_t kImageSlotIndex = 0x8004E968u;  // `image_slot_index` (word)
inline constexpr uint32_t kSpriteKind = 0x8004E98Au;       // `sprite_kind`: 11 selects the special palette
inline constexpr uint32_t kGreyFlag = 0x8004E9A8u;         // byte, 1 = grey
using fight_ram::kPlayer1CpuFlag;                           // byte of `fight_object` slot 0
inline constexpr uint32_t kSegmentHeader10 = 0x80045AF0u;  // image header of entry 10

// --- sprite sets and asset records ------------------------------------------------------------
inline constexpr uint32_t kSpriteTable = 0x8004D168u;  // `sprite_table`: 256 records of 24 bytes
inline constexpr uint32_t kSpriteTableRecords = 256;
inline constexpr uint32_t kSpriteTableRecordSize = 24;
inline constexpr uint32_t kSpecialIdList = 0x80045C6Cu;  // `special_id_list`: 14 bytes per set
inline constexpr uint32_t kSpecialIdListSize = 14;
inline constexpr uint32_t kSpriteDest0 = 0x8020B480u;
inline constexpr uint32_t kSpriteDest1 = 0x802D7A40u;
inline constexpr uint32_t kSpriteDest2 = 0x801EE000u;
inline constexpr uint32_t kBlock4kLow = 0x80063B50u;   // + 0x800 x variant
inline constexpr uint32_t kBlock4kHigh = 0x80064B50u;  // + 0x800 x variant
inline constexpr uint32_t kColourTableRom = 0xA94450u;
inline constexpr uint32_t kImageIndexRom = 0xA94550u;
// The 256-byte colour table is read into kStagingArea.
inline constexpr uint32_t kSpriteImageIndex = 0x802D4100u;  // `sprite_image_index`, 0x820 bytes
inline constexpr uint32_t kImageRepeatLimits = 0x80045FB4u;  // two halfwords
inline constexpr uint32_t kImageAddressArrays = 0x80045FB8u;  // two words
inline constexpr uint32_t kImageWidthArrays = 0x80045FC0u;
inline constexpr uint32_t kImageHeightArrays = 0x80045FC8u;
inline constexpr uint32_t kImageOriginXArrays = 0x80045FD0u;
inline constexpr uint32_t kImageOriginYArrays = 0x80045FD8u;
inline constexpr uint32_t kUnpackedImages = 0x80206000u;
inline constexpr uint32_t kSpriteRecordFlags = 0x8004F286u;  // byte per variant
inline constexpr uint32_t kAssetSlots = 0x8011E560u;         // 800 bytes each
inline constexpr uint32_t kAssetSlotSize = 800;

}  // namespace bmk::translated::boot_ram
