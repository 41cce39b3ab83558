#pragma once
// The boot segment's routines (boot threads, memory and cartridge helpers, frame
// scheduler, deflate decompressor, remaining system routines) and the resident code's
// segment and sprite loaders. Each has the translated-function signature.
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

// --- boot threads ----------------------------------------------------------------------
void game_entry(uint8_t* rdram, DedaraContext* ctx);           // 0x80000400
void boot_main(uint8_t* rdram, DedaraContext* ctx);            // 0x80000450
void idle_thread_main(uint8_t* rdram, DedaraContext* ctx);     // 0x800004AC
void main_thread_main(uint8_t* rdram, DedaraContext* ctx);     // 0x80000520
void pi_manager_setup(uint8_t* rdram, DedaraContext* ctx);     // 0x800006B0
void main_queue_setup(uint8_t* rdram, DedaraContext* ctx);     // 0x800006FC

// --- memory and cartridge helpers ------------------------------------------------------
void rom_dma_read(uint8_t* rdram, DedaraContext* ctx);         // 0x80000740
void rom_dma_read_blocks(uint8_t* rdram, DedaraContext* ctx);  // 0x800007B4
void mem_clear(uint8_t* rdram, DedaraContext* ctx);            // 0x80002B80
void mem_copy(uint8_t* rdram, DedaraContext* ctx);             // 0x80003150

// --- frame scheduler ---------------------------------------------------------------------
void scheduler_init(uint8_t* rdram, DedaraContext* ctx);         // 0x80001DF0
void scheduler_add_client(uint8_t* rdram, DedaraContext* ctx);   // 0x80001EE8
void scheduler_thread_main(uint8_t* rdram, DedaraContext* ctx);  // 0x80001F20
void gfx_task_rsp_start(uint8_t* rdram, DedaraContext* ctx);     // 0x800022C0
void gfx_task_dispatch(uint8_t* rdram, DedaraContext* ctx);      // 0x80002420
void osDpSetNextBuffer(uint8_t* rdram, DedaraContext* ctx);      // 0x80003BB0

// --- deflate decompressor ----------------------------------------------------------------
void inflate(uint8_t* rdram, DedaraContext* ctx);                // 0x80000900
void build_decode_table(uint8_t* rdram, DedaraContext* ctx);     // 0x80000960
void decode_codes(uint8_t* rdram, DedaraContext* ctx);           // 0x80000FA0
void inflate_stored_block(uint8_t* rdram, DedaraContext* ctx);   // 0x80001410
void inflate_fixed_block(uint8_t* rdram, DedaraContext* ctx);    // 0x80001564
void inflate_dynamic_block(uint8_t* rdram, DedaraContext* ctx);  // 0x800016CC
void inflate_one_block(uint8_t* rdram, DedaraContext* ctx);      // 0x80001BF0
void inflate_blocks(uint8_t* rdram, DedaraContext* ctx);         // 0x80001D10

// Block results besides 0: a block of type 3, and (this system's addition) a stream that
// is malformed or would read or write past its bounds.
inline constexpr int32_t kInflateBadBlockType = 2;
inline constexpr int32_t kInflateCorrupt = 1;
// Result of build_decode_table for a code set that cannot be built (over-subscribed,
// a length above 16, too many codes).
inline constexpr int32_t kDecodeTableBad = 2;

// --- remaining system routines -----------------------------------------------------------
void lz_pair_decompress(uint8_t* rdram, DedaraContext* ctx);      // 0x800005EC
void string_length(uint8_t* rdram, DedaraContext* ctx);           // 0x8000317C
void string_find_char(uint8_t* rdram, DedaraContext* ctx);        // 0x800031A4
void sp_task_to_physical(uint8_t* rdram, DedaraContext* ctx);     // 0x80003650
void u64_rem(uint8_t* rdram, DedaraContext* ctx);                 // 0x8000477C
void u64_rem_twin(uint8_t* rdram, DedaraContext* ctx);            // 0x80004820
void pi_manager_thread_main(uint8_t* rdram, DedaraContext* ctx);  // 0x80004C50
void func_80005480(uint8_t* rdram, DedaraContext* ctx);           // 0x80005480
void mem_move(uint8_t* rdram, DedaraContext* ctx);                // 0x80005810
void store_u32_bytes(uint8_t* rdram, DedaraContext* ctx);         // 0x80005D10
void load_u32_bytes(uint8_t* rdram, DedaraContext* ctx);          // 0x80005D40
void counter_try_take(uint8_t* rdram, DedaraContext* ctx);        // 0x80006500

// --- segment loading and TLB mapping (resident code) -------------------------------------
void load_segment(uint8_t* rdram, DedaraContext* ctx);            // 0x8001CD90
void fight_tlb_setup(uint8_t* rdram, DedaraContext* ctx);         // 0x8001CF5C
void segment_buffers_assign(uint8_t* rdram, DedaraContext* ctx);  // 0x8001D0C0
void fighter_palettes_load(uint8_t* rdram, DedaraContext* ctx);   // 0x8001D3BC
void segment_record_read(uint8_t* rdram, DedaraContext* ctx);     // 0x8001D46C
void sprite_palette_select(uint8_t* rdram, DedaraContext* ctx);   // 0x8001D4BC
void segment_entry_init(uint8_t* rdram, DedaraContext* ctx);      // 0x8001D7A8

// --- sprite set and asset loading (resident code) ----------------------------------------
void sprite_set_load(uint8_t* rdram, DedaraContext* ctx);     // 0x80020ED8
void sprite_record_load(uint8_t* rdram, DedaraContext* ctx);  // 0x80021714
void asset_record_load(uint8_t* rdram, DedaraContext* ctx);   // 0x80021B1C

// N64 addresses of the routines above.
namespace boot_vram {
inline constexpr uint32_t kGameEntry = 0x80000400u;
inline constexpr uint32_t kBootMain = 0x80000450u;
inline constexpr uint32_t kIdleThreadMain = 0x800004ACu;
inline constexpr uint32_t kMainThreadMain = 0x80000520u;
inline constexpr uint32_t kLzPairDecompress = 0x800005ECu;
inline constexpr uint32_t kPiManagerSetup = 0x800006B0u;
inline constexpr uint32_t kMainQueueSetup = 0x800006FCu;
inline constexpr uint32_t kRomDmaRead = 0x80000740u;
inline constexpr uint32_t kRomDmaReadBlocks = 0x800007B4u;
inline constexpr uint32_t kInflate = 0x80000900u;
inline constexpr uint32_t kBuildDecodeTable = 0x80000960u;
inline constexpr uint32_t kDecodeCodes = 0x80000FA0u;
inline constexpr uint32_t kInflateStoredBlock = 0x80001410u;
inline constexpr uint32_t kInflateFixedBlock = 0x80001564u;
inline constexpr uint32_t kInflateDynamicBlock = 0x800016CCu;
inline constexpr uint32_t kInflateOneBlock = 0x80001BF0u;
inline constexpr uint32_t kInflateBlocks = 0x80001D10u;
inline constexpr uint32_t kSchedulerInit = 0x80001DF0u;
inline constexpr uint32_t kSchedulerAddClient = 0x80001EE8u;
inline constexpr uint32_t kSchedulerThreadMain = 0x80001F20u;
inline constexpr uint32_t kGfxTaskRspStart = 0x800022C0u;
inline constexpr uint32_t kGfxTaskDispatch = 0x80002420u;
inline constexpr uint32_t kMemClear = 0x80002B80u;
inline constexpr uint32_t kMemCopy = 0x80003150u;
inline constexpr uint32_t kStringLength = 0x8000317Cu;
inline constexpr uint32_t kStringFindChar = 0x800031A4u;
inline constexpr uint32_t kSpTaskToPhysical = 0x80003650u;
inline constexpr uint32_t kOsDpSetNextBuffer = 0x80003BB0u;
inline constexpr uint32_t kU64Rem = 0x8000477Cu;
inline constexpr uint32_t kU64RemTwin = 0x80004820u;
inline constexpr uint32_t kPiManagerThreadMain = 0x80004C50u;
inline constexpr uint32_t kFunc80005480 = 0x80005480u;
inline constexpr uint32_t kMemMove = 0x80005810u;
inline constexpr uint32_t kStoreU32Bytes = 0x80005D10u;
inline constexpr uint32_t kLoadU32Bytes = 0x80005D40u;
inline constexpr uint32_t kCounterTryTake = 0x80006500u;
inline constexpr uint32_t kLoadSegment = 0x8001CD90u;
inline constexpr uint32_t kFightTlbSetup = 0x8001CF5Cu;
inline constexpr uint32_t kSegmentBuffersAssign = 0x8001D0C0u;
inline constexpr uint32_t kFighterPalettesLoad = 0x8001D3BCu;
inline constexpr uint32_t kSegmentRecordRead = 0x8001D46Cu;
inline constexpr uint32_t kSpritePaletteSelect = 0x8001D4BCu;
inline constexpr uint32_t kSegmentEntryInit = 0x8001D7A8u;
inline constexpr uint32_t kSpriteSetLoad = 0x80020ED8u;
inline constexpr uint32_t kSpriteRecordLoad = 0x80021714u;
inline constexpr uint32_t kAssetRecordLoad = 0x80021B1Cu;

// Neighbours called by address.
inline constexpr uint32_t kGameMain = 0x8000F960u;       // entry of the resident code
inline constexpr uint32_t kRleImageDecode = 0x80023904u;  // `rle_image_decode`
}  // namespace boot_vram

// N64 addresses of the console OS routines the boot segment calls; the runtime puts its
// replacements there.
namespace os_vram {
inline constexpr uint32_t kOsInit = 0x80002590u;
inline constexpr uint32_t kThreadCreate = 0x800027C0u;
inline constexpr uint32_t kThreadStart = 0x80002910u;
inline constexpr uint32_t kThreadSetPri = 0x80002A60u;
inline constexpr uint32_t kNoop80002C20 = 0x80002C20u;  // instruction-cache invalidation (empty)
inline constexpr uint32_t kNoop80002CA0 = 0x80002CA0u;  // data-cache invalidation (empty)
inline constexpr uint32_t kPiCreateManager = 0x80002D50u;
inline constexpr uint32_t kMesgQueueCreate = 0x80002ED0u;
inline constexpr uint32_t kPiStartDma = 0x80002F00u;
inline constexpr uint32_t kMesgRecv = 0x80003010u;
inline constexpr uint32_t kViCreateManager = 0x800031F0u;
inline constexpr uint32_t kSetEventMesg = 0x80003550u;
inline constexpr uint32_t kViSetEvent = 0x800035C0u;
inline constexpr uint32_t kSpTaskYield = 0x80003630u;
inline constexpr uint32_t kSpTaskLoad = 0x8000376Cu;
inline constexpr uint32_t kSpTaskStartGo = 0x800038CCu;
inline constexpr uint32_t kMesgSend = 0x80003910u;
inline constexpr uint32_t kSpTaskYielded = 0x80003A60u;
inline constexpr uint32_t kViSwapBuffer = 0x80003AE0u;
inline constexpr uint32_t kViGetCurrentFramebuffer = 0x80003B30u;
inline constexpr uint32_t kViGetNextFramebuffer = 0x80003B70u;
inline constexpr uint32_t kUllDiv = 0x800047B8u;     // 64-bit unsigned division
inline constexpr uint32_t kLlMul = 0x800048B8u;      // 64-bit multiplication
inline constexpr uint32_t kIntDisable = 0x80004A10u;
inline constexpr uint32_t kIntRestore = 0x80004A30u;
inline constexpr uint32_t kVirtualToPhysical = 0x80005B20u;
inline constexpr uint32_t kNoop80036CA0 = 0x80036CA0u;  // cache operation (empty)

inline constexpr int64_t kMesgNoBlock = 0;
inline constexpr int64_t kMesgBlock = 1;
inline constexpr uint32_t kEventSp = 4;  // RSP task done
inline constexpr uint32_t kEventDp = 9;  // RDP done
}  // namespace os_vram

}  // namespace bmk::translated
