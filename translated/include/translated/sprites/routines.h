#pragma once
// The sprite helpers of the resident code: the run-length image decoder, the on-demand
// sprite loaders, the span limits, the screen list of handler-31 objects, the
// camera-facing matrices and the frame-table search. Each has the translated-function
// signature.
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

void sprite_table_lookup(uint8_t* rdram, DedaraContext* ctx);       // 0x8001D824
// Case labels of its sprite-kind switch and their join, entered with its frame in place.
void func_8001DC1C(uint8_t* rdram, DedaraContext* ctx);
void func_8001DC28(uint8_t* rdram, DedaraContext* ctx);
void func_8001DC34(uint8_t* rdram, DedaraContext* ctx);
void func_8001DC40(uint8_t* rdram, DedaraContext* ctx);
void func_8001DC4C(uint8_t* rdram, DedaraContext* ctx);
void func_8001DC58(uint8_t* rdram, DedaraContext* ctx);
void func_8001DC64(uint8_t* rdram, DedaraContext* ctx);
void func_8001DC70(uint8_t* rdram, DedaraContext* ctx);
void func_8001DC7C(uint8_t* rdram, DedaraContext* ctx);
void func_8001DC88(uint8_t* rdram, DedaraContext* ctx);
void func_8001DC90(uint8_t* rdram, DedaraContext* ctx);
void image_unpack(uint8_t* rdram, DedaraContext* ctx);              // 0x8001DE9C
void span_table_min_x(uint8_t* rdram, DedaraContext* ctx);          // 0x8002369C
void span_table_max_x(uint8_t* rdram, DedaraContext* ctx);          // 0x800237D0
void rle_image_decode(uint8_t* rdram, DedaraContext* ctx);          // 0x80023904
void sprite_object_place(uint8_t* rdram, DedaraContext* ctx);       // 0x80023F30
void sprite_bank_load(uint8_t* rdram, DedaraContext* ctx);          // 0x80024184
void sprite_frames_load(uint8_t* rdram, DedaraContext* ctx);        // 0x800241FC
void func_8002453C(uint8_t* rdram, DedaraContext* ctx);             // 0x8002453C
void sprite_entries_retire(uint8_t* rdram, DedaraContext* ctx);     // 0x80024614
void asset_block_select_load(uint8_t* rdram, DedaraContext* ctx);   // 0x8002476C
void frame_table_search(uint8_t* rdram, DedaraContext* ctx);        // 0x80024A34
void frame_table_search_set0(uint8_t* rdram, DedaraContext* ctx);   // 0x80024AE8
void frame_table_search_set1(uint8_t* rdram, DedaraContext* ctx);   // 0x80024AF8
void frame_table_search_set2(uint8_t* rdram, DedaraContext* ctx);   // 0x80024B08
void frame_table_search_set3(uint8_t* rdram, DedaraContext* ctx);   // 0x80024B18
void frame_table_search_set4(uint8_t* rdram, DedaraContext* ctx);   // 0x80024B28
void frame_table_search_set5(uint8_t* rdram, DedaraContext* ctx);   // 0x80024B38
void object_matrix_push(uint8_t* rdram, DedaraContext* ctx);        // 0x80024B64
void func_80029FE0(uint8_t* rdram, DedaraContext* ctx);             // 0x80029FE0: a0, a1 into the decode words
void func_8002A024(uint8_t* rdram, DedaraContext* ctx);             // 0x8002A024: a0 into the word 0x80065B6C
void sprite_buffer_slot_select(uint8_t* rdram, DedaraContext* ctx); // 0x8002A030
void stream_unpack_in_box(uint8_t* rdram, DedaraContext* ctx);      // 0x80030EF0
void stream_unpack(uint8_t* rdram, DedaraContext* ctx);             // 0x80030F60
// Inner entries of the stream unpacker, on the registers its symbol loop keeps: the
// body, the row starts, run loops, row ends by code 255, gap steps, row ends, the exit.
void func_80031028(uint8_t* rdram, DedaraContext* ctx);
void func_800311C8(uint8_t* rdram, DedaraContext* ctx);
void func_800311D4(uint8_t* rdram, DedaraContext* ctx);
void func_8003124C(uint8_t* rdram, DedaraContext* ctx);
void func_8003132C(uint8_t* rdram, DedaraContext* ctx);
void func_800313E4(uint8_t* rdram, DedaraContext* ctx);
void func_800314A0(uint8_t* rdram, DedaraContext* ctx);
void func_800314DC(uint8_t* rdram, DedaraContext* ctx);
void func_80031588(uint8_t* rdram, DedaraContext* ctx);
void func_800316A8(uint8_t* rdram, DedaraContext* ctx);
void func_8003176C(uint8_t* rdram, DedaraContext* ctx);
void func_80031894(uint8_t* rdram, DedaraContext* ctx);
void record_unpack(uint8_t* rdram, DedaraContext* ctx);             // 0x800318D8
// Inner entries of the record unpacker: even row start, next code and texel writer of
// each parity, the exit.
void func_800319B4(uint8_t* rdram, DedaraContext* ctx);
void func_800319E8(uint8_t* rdram, DedaraContext* ctx);
void func_80031A54(uint8_t* rdram, DedaraContext* ctx);
void func_80031AE0(uint8_t* rdram, DedaraContext* ctx);
void func_80031B48(uint8_t* rdram, DedaraContext* ctx);
void func_80031BB4(uint8_t* rdram, DedaraContext* ctx);
void additive_frame_unpack(uint8_t* rdram, DedaraContext* ctx);     // 0x80031C70
// Inner entries of the additive unpacker: even row head, next code, run start, pixel step
// and its end of each parity, the finish.
void func_80031DA4(uint8_t* rdram, DedaraContext* ctx);
void func_80031E34(uint8_t* rdram, DedaraContext* ctx);
void func_80031EA0(uint8_t* rdram, DedaraContext* ctx);
void func_80031EB0(uint8_t* rdram, DedaraContext* ctx);
void func_80031F00(uint8_t* rdram, DedaraContext* ctx);
void func_80031F88(uint8_t* rdram, DedaraContext* ctx);
void func_80032098(uint8_t* rdram, DedaraContext* ctx);
void func_80032104(uint8_t* rdram, DedaraContext* ctx);
void func_80032114(uint8_t* rdram, DedaraContext* ctx);
void func_8003216C(uint8_t* rdram, DedaraContext* ctx);

// Row lengths the run-length decoder derives from an image header's content width W:
// texture pixels and alpha-map bytes per row.
namespace rle_image {
constexpr uint32_t texture_row_pixels(uint32_t w) { return (w + 5u) & 0xFFFCu; }
constexpr uint32_t alpha_row_bytes(uint32_t w) { return (w + 9u) & 0xFFF8u; }
}  // namespace rle_image

namespace sprites_vram {
inline constexpr uint32_t kSpanTableMinX = 0x8002369Cu;
inline constexpr uint32_t kSpanTableMaxX = 0x800237D0u;
inline constexpr uint32_t kSpriteObjectPlace = 0x80023F30u;
inline constexpr uint32_t kSpriteBankLoad = 0x80024184u;
inline constexpr uint32_t kSpriteFramesLoad = 0x800241FCu;
inline constexpr uint32_t kFunc8002453C = 0x8002453Cu;
inline constexpr uint32_t kSpriteEntriesRetire = 0x80024614u;
inline constexpr uint32_t kAssetBlockSelectLoad = 0x8002476Cu;
inline constexpr uint32_t kFrameTableSearch = 0x80024A34u;
inline constexpr uint32_t kFrameTableSearchSet0 = 0x80024AE8u;
inline constexpr uint32_t kFrameTableSearchSet1 = 0x80024AF8u;
inline constexpr uint32_t kFrameTableSearchSet2 = 0x80024B08u;
inline constexpr uint32_t kFrameTableSearchSet3 = 0x80024B18u;
inline constexpr uint32_t kFrameTableSearchSet4 = 0x80024B28u;
inline constexpr uint32_t kFrameTableSearchSet5 = 0x80024B38u;
inline constexpr uint32_t kObjectMatrixPush = 0x80024B64u;
// Neighbours called by address.
inline constexpr uint32_t kPlaceInScene = 0x8002DF2Cu;
inline constexpr uint32_t kRandomOffsetsFill = 0x800300C0u;
}  // namespace sprites_vram

}  // namespace bmk::translated
