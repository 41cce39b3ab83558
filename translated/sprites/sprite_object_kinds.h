#pragma once
// The drawing cases of the sprite-object draw pass, as steps between the calls the pass
// makes for them. Each step reads what it needs from the pass's frame and registers (the
// walk's fp, s0-s7, f20 and the frame words of sprite_object_frame) and leaves there what
// a later step reads, so that a case resumed at one of its calls finds its state again;
// a step that ends in a call sets that call's arguments.
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated::sprite_object_kinds {

// Shared by the sprite cases.
void close_texture_convert(uint8_t* rdram, DedaraContext* ctx);  // G_SETOTHERMODE_H back to filtering

// --- Kind 18: character sprite ------------------------------------------------------------
// Side, clip words and size factor; arguments of frame_table_search.
void kind18_search_arguments(uint8_t* rdram, DedaraContext* ctx);
enum class Kind18Load { Marked, Skipped, CacheHit, Lookup, LookupSlot5 };
// Marks, shrinking frames, the skip rule, the grey palette and the slot-5 cache; arguments
// of sprite_table_lookup when one is due.
Kind18Load kind18_after_search(uint8_t* rdram, DedaraContext* ctx);
// The grey palette back off.
void kind18_after_lookup(uint8_t* rdram, DedaraContext* ctx);
enum class Kind18Draw { Skip, Colour, Black };
// Skip test and draw mode; arguments of set_draw_colour for Colour.
Kind18Draw kind18_draw_begin(uint8_t* rdram, DedaraContext* ctx);
// Clip scissor, black colours; arguments of sprite_blit.
void kind18_blit_arguments(uint8_t* rdram, DedaraContext* ctx);
// Texture convert, full-screen scissor, the mark.
void kind18_draw_end(uint8_t* rdram, DedaraContext* ctx);

// --- Kinds 21 and 26: tinted sprites in draw mode 5 ---------------------------------------
// Doubling, sprite kind, image slot; arguments of set_draw_colour. True for kind 21.
bool kind21_begin(uint8_t* rdram, DedaraContext* ctx);
enum class Kind21Slot { None, Fixed, Free };
// The kind-21 image buffer and the lookup's arguments, when one is made.
Kind21Slot kind21_slot(uint8_t* rdram, DedaraContext* ctx);
void kind21_count(uint8_t* rdram, DedaraContext* ctx);
void kind21_blit_arguments(uint8_t* rdram, DedaraContext* ctx);

// --- Kind 30: effect sprites --------------------------------------------------------------
// Image side; arguments of set_draw_colour.
void kind30_colour_arguments(uint8_t* rdram, DedaraContext* ctx);
enum class Kind30Path { Anim21, Frame, Table, Anim175, Nothing };
Kind30Path kind30_choose(uint8_t* rdram, DedaraContext* ctx);
// Anim 21: slot 16; true with the lookup's arguments for the pass's first one.
bool kind30_anim21_begin(uint8_t* rdram, DedaraContext* ctx);
void kind30_anim21_end(uint8_t* rdram, DedaraContext* ctx);
// Anims 174, 176, 177, 199: the side; true for the revealed image of anim 174.
bool kind30_table_side(uint8_t* rdram, DedaraContext* ctx);
// Revealed image: true with sprite_frames_load's argument while the frames are not loaded.
bool kind30_reveal_load_due(uint8_t* rdram, DedaraContext* ctx);
void kind30_reveal_loaded(uint8_t* rdram, DedaraContext* ctx);
// Narrowed scissor and primitive colour; arguments of object_matrix_push.
void kind30_reveal_arguments(uint8_t* rdram, DedaraContext* ctx);
void kind30_reveal_end(uint8_t* rdram, DedaraContext* ctx);
// Frame path: arguments of frame_table_search; then true with the lookup's arguments
// when the slot is not prepared yet; then the mark.
void kind30_search_arguments(uint8_t* rdram, DedaraContext* ctx);
bool kind30_frame_lookup_due(uint8_t* rdram, DedaraContext* ctx);
void kind30_frame_mark(uint8_t* rdram, DedaraContext* ctx);
// Anim 175: true with the lookup's arguments for the side's first three; then the count.
bool kind30_anim175_begin(uint8_t* rdram, DedaraContext* ctx);
void kind30_anim175_count(uint8_t* rdram, DedaraContext* ctx);
// Nothing to draw: slot 17.
void kind30_nothing(uint8_t* rdram, DedaraContext* ctx);
// True with sprite_blit's arguments when there is an image to draw.
bool kind30_blit_arguments(uint8_t* rdram, DedaraContext* ctx);

}  // namespace bmk::translated::sprite_object_kinds
