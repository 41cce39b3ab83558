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

// --- Kinds 40 and 59: scene models ---------------------------------------------------------
// Arguments of point_project: the object's scene point, its depth-scale word.
void model_project_arguments(uint8_t* rdram, DedaraContext* ctx);
// Kind 40: texture perspective on; true with dl_model_draw's arguments when the model
// number and part level name rows of the tables.
bool kind40_model_arguments(uint8_t* rdram, DedaraContext* ctx);
// Pipe sync, perspective off, the part level into the model's pose record.
void kind40_end(uint8_t* rdram, DedaraContext* ctx);
// Kind 59: true with the object callback's argument (and its address in t9) when the
// model is lit.
bool kind59_lit(uint8_t* rdram, DedaraContext* ctx);
// The callback's offsets into the node colour bytes.
void kind59_colour_offsets(uint8_t* rdram, DedaraContext* ctx);
bool kind59_model_arguments(uint8_t* rdram, DedaraContext* ctx);
// Perspective off; the node colour bytes cleared after a lit model.
void kind59_end(uint8_t* rdram, DedaraContext* ctx);

// --- Kind 41: spinning scene model or scene-8 sprite ----------------------------------------
enum class Kind41Path { Nothing, Sprite, Model };
// By the scene number (left in v0).
Kind41Path kind41_scene(uint8_t* rdram, DedaraContext* ctx);
// Scene 8: sprite kind, image slot 31, anim 70; arguments of set_draw_colour.
void kind41_sprite_begin(uint8_t* rdram, DedaraContext* ctx);
// True with the lookup's arguments for the pass's first scene-8 object; then the count.
bool kind41_lookup_due(uint8_t* rdram, DedaraContext* ctx);
void kind41_count(uint8_t* rdram, DedaraContext* ctx);
void kind41_blit_arguments(uint8_t* rdram, DedaraContext* ctx);
// The model choice by the scene in v0: t1 = 1 and t2 = 4096, then the scene's case.
void kind41_model_choice(uint8_t* rdram, DedaraContext* ctx);
// One scene's case on the t1 and t2 the register record holds.
void kind41_model_case(uint8_t* rdram, DedaraContext* ctx, uint32_t scene);
// Perspective on, the spin and scale; arguments of dl_model_draw.
void kind41_model_arguments(uint8_t* rdram, DedaraContext* ctx);
// Texture perspective off.
void perspective_off(uint8_t* rdram, DedaraContext* ctx);

// --- Kind 56: shared sprite --------------------------------------------------------------------
enum class Kind56Step { Hidden, Lookup, Draw };
// Unit scales, anim 99, image side and slot; the lookup's arguments for the pass's first four.
Kind56Step kind56_begin(uint8_t* rdram, DedaraContext* ctx);
void kind56_count(uint8_t* rdram, DedaraContext* ctx);
void kind56_colour_arguments(uint8_t* rdram, DedaraContext* ctx);
void kind56_blit_arguments(uint8_t* rdram, DedaraContext* ctx);

// --- Kind 61: sprite with floor image -----------------------------------------------------------
// Black colours, image slot 32, anim 96 for the alternate set; false on a cache hit (the
// slot flipped to its other buffers), else true with the lookup's arguments.
bool kind61_begin(uint8_t* rdram, DedaraContext* ctx);
// The looked-up anim and frame into the cache.
void kind61_record(uint8_t* rdram, DedaraContext* ctx);
// True with sprite_blit's arguments for the floor image (none for frame 119).
bool kind61_floor_arguments(uint8_t* rdram, DedaraContext* ctx);
// The height back; arguments of place_in_scene.
void kind61_place_arguments(uint8_t* rdram, DedaraContext* ctx);
// Pipe sync and black colours; arguments of sprite_blit for the object itself.
void kind61_object_arguments(uint8_t* rdram, DedaraContext* ctx);

}  // namespace bmk::translated::sprite_object_kinds
