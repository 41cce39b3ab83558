#pragma once
// Named game-RAM addresses of the 3D drawing: the model matrix pool, the scene node and
// node order tables, the placement and colour tables, the view matrix slots and the draw
// hook of the scene state block, the instance matrix pool and the scene unit constants.
// Addresses that another area names already are imported from it.
#include <cstdint>

#include "translated/arenas/scene_ram.h"
#include "translated/boot/ram.h"
#include "translated/camera/camera_ram.h"
#include "translated/mainloop/mainloop_ram.h"

namespace bmk::translated::drawing_ram {

// --- Display list ---------------------------------------------------------------------------
using mainloop::kDisplayListPointer;         // `display_list_pointer`
using mainloop::kDisplayListBufferTable;     // start of each parity's buffer
using mainloop::kDisplayListBufferSize;
using boot_ram::kFrameParityByte;            // `frame_parity_byte`

// --- Model matrix pool ------------------------------------------------------------------------
inline constexpr uint32_t kModelMatrixCount = 0x8004ADA0u;  // models drawn in this frame, 0-20
inline constexpr uint32_t kModelMatrixPool = 0x8004ADA8u;   // `model_matrix_pool`, one half per parity
inline constexpr uint32_t kModelMatrixHalfSize = 3840u;
inline constexpr uint32_t kModelRotationSection = 1280u;    // section 1 within a half
inline constexpr uint32_t kModelExtraSection = 2560u;       // section 2: spin or scale
inline constexpr uint32_t kModelSlots = 20u;
inline constexpr uint32_t kMatrixSize = 64u;                // `mtx_fixed` and `mtx_f`

// The prop models: four rows of four display-list words (0 = none).
using scene_ram::kPropModelRecords;                         // `prop_model_records`
using scene_ram::kPropModelRecordSize;

// Spin controls.
inline constexpr uint32_t kSpinAngle = 0x8004A870u;         // f32 degrees
using mainloop::kViewSpinFlag;                              // byte: spin the next model

// Degrees to radians of the reflected rotation (f32 of the resident data).
inline constexpr uint32_t kMirrorDegToRad = 0x80045AE0u;

// --- Node colours ---------------------------------------------------------------------------
using mainloop::kPositiveColourOffset;     // primitive red, green, blue of the node being drawn
using mainloop::kNegativeColourOffset;    // environment red, green, blue of the node being drawn
using mainloop::kViewContext;         // `view_context`: 0 fight, 1 front end
using mainloop::kFlashLevel;          // `flash_level`
using mainloop::kFlashMode;           // the flash's colour mode
inline constexpr uint32_t kSceneBrightness = 0x801D7E8Cu;  // `scene_brightness`: the glow byte
inline constexpr uint32_t kNodeColourSets = 0x8004AB88u;   // `node_colour_sets`: primitive colours
inline constexpr uint32_t kNodeColourSetsEnv = 0x8004ABA0u;  // environment colours of the sets

// --- Scene nodes ------------------------------------------------------------------------------
inline constexpr uint32_t kSceneNodeTable = 0x8004A3B0u;    // `scene_node_table`, 24 nodes
inline constexpr uint32_t kSceneNodeSize = 12u;
inline constexpr uint32_t kNodeList = 0x0u;                 // display list
inline constexpr uint32_t kNodeFlags = 0x4u;                // u16: colour set << 4 | kind
inline constexpr uint32_t kNodeArgument = 0x8u;             // the kind's argument

// `node_placement_table`: six arrays of 24 floats, each kPlacementArrayStride apart:
// x, y, z, roll, pitch, yaw.
inline constexpr uint32_t kNodePlacementTable = 0x8004A630u;
inline constexpr uint32_t kPlacementArrayStride = 0x60u;

// `node_order_table`s: 24 rows of 7 node numbers, and 7 count bytes.
inline constexpr uint32_t kNodeOrderEarly = 0x8004A4D0u;
inline constexpr uint32_t kNodeOrderEarlyCounts = 0x8004A620u;
inline constexpr uint32_t kNodeOrderLate = 0x8004A578u;
inline constexpr uint32_t kNodeOrderLateCounts = 0x8004A628u;
inline constexpr uint32_t kNodeOrderColumns = 7u;

// --- Stage instances ----------------------------------------------------------------------------
// Records 0-39 of the `floor_chain_point` records: x at +0, y at +4, lift at +36.
inline constexpr uint32_t kFloorChainPoints = 0x801D7F80u;
inline constexpr uint32_t kFloorChainPointSize = 48u;
inline constexpr uint32_t kFloorChainDrawn = 40u;
inline constexpr uint32_t kInstanceMatrixPool = 0x80190000u;  // `instance_matrix_pool`, 40 per parity
// Scene unit constants (f32 of the resident data).
inline constexpr uint32_t kSceneUnitOffsetX = 0x800488C0u;
inline constexpr uint32_t kSceneUnitFactorX = 0x800488C4u;
inline constexpr uint32_t kSceneUnitFactorY = 0x800488C8u;
inline constexpr uint32_t kSceneUnitOffsetY = 0x800488CCu;

// --- Scene state of the 3D passes ---------------------------------------------------------------
using scene_ram::kSceneModelList;                            // display list of the arena's model, 0 = none
inline constexpr uint32_t kViewRollMatrix = 0x8004A930u;     // `view_matrix_slots`: R1, one per parity
inline constexpr uint32_t kViewTranslateMatrix = 0x8004A9B0u;  // T
inline constexpr uint32_t kViewMatrix = 0x8004AA30u;         // R2, then the float view matrix V
inline constexpr uint32_t kViewMatrixFixed = 0x8004AAB0u;    // V as the modelview loads it
using mainloop::kScenePerspectiveMatrix;                     // `scene_perspective_matrix`
using mainloop::kPerspectiveNormaliser;                      // `perspective_normaliser`
using mainloop::kTileScrollWords;                            // `tile_scroll_words` W0
using mainloop::kSecondTileScroll;                                 // tile scroll word W4
using scene_ram::kSceneDrawHook;                             // `scene_draw_hook`
using boot_ram::kSceneNumber;                                // the arena being drawn
using mainloop::kCameraMoveTimer;                            // `camera_move_timer`

// --- Screen matrices and the shaded wedges ------------------------------------------------------
inline constexpr uint32_t kIdentityMatrix = 0x80061BD0u;     // `identity_matrix` (mtx_fixed)
inline constexpr uint32_t kOrthoMatrix = 0x80061C10u;        // `ortho_matrix`: 320 x 240 screen pixels
inline constexpr uint32_t kQuadVertexBuffers = 0x80047D80u;  // `quad_vertex_buffers`: 192 bytes per parity
using mainloop::kQuadSlotCount;                              // `quad_slot_count`: wedges drawn, 0-3
using mainloop::kFightObject;                                // `fight_object`, 256-byte slots
using mainloop::kFightObjectStride;

// --- Overlay image ------------------------------------------------------------------------------
inline constexpr uint32_t kOverlayImageBlock = 0x803A5200u;   // `overlay_image_block`: width, height words
inline constexpr uint32_t kOverlayImagePixels = 0x803A5208u;  // its IA 8-bit pixels
inline constexpr uint32_t kOverlayImageWidth = 0x80061BC8u;   // `overlay_image_width` (s16)
inline constexpr uint32_t kOverlayImageHeight = 0x80061BCAu;  // `overlay_image_height` (s16)
inline constexpr uint32_t kOverlaySetupList = 0x80047F00u;    // `overlay_setup_list` (game data)
using fight_ram::kFallingParticle;  // `falling_particle`: 200 records of 12 bytes
using fight_ram::kFallingParticleCount;  // `falling_particle_count` (byte)

// --- 2D effect table ----------------------------------------------------------------------------
inline constexpr uint32_t kFxRowCount = 0x800613C0u;     // `fx_row_count`, 0-6
inline constexpr uint32_t kFxRowOrigins = 0x800613C8u;   // `fx_row_origins`: x, y, z per row
inline constexpr uint32_t kFxRowEntries = 0x80061410u;   // `fx_row_entries`: one byte per row, 0-20
inline constexpr uint32_t kFxStep = 0x80061418u;         // `fx_step` (f32)
inline constexpr uint32_t kFxColourSpan = 0x8006141Cu;   // `fx_colour_span` (f32)
inline constexpr uint32_t kFxSizeSpan = 0x80061420u;     // `fx_size_span` (f32)
inline constexpr uint32_t kEffectTable = 0x80061428u;    // `effect_table`: 320 bytes per row
inline constexpr uint32_t kFxColourKeys = 0x80061BA8u;   // `fx_colour_keys`: three RGB triples
inline constexpr uint32_t kFxDrift = 0x80061BB8u;        // `fx_drift`: x, y, z
inline constexpr uint32_t kFxLevel = 0x80061BC4u;        // `fx_level`
inline constexpr uint32_t kFxEmitSwitch = 0x80061BC5u;   // `fx_emit_switch`
inline constexpr uint32_t kFxEmitTimer = 0x80061BC6u;    // `fx_emit_timer` (s16)
inline constexpr uint32_t kFxRows = 6u;
inline constexpr uint32_t kFxRowSlots = 20u;
inline constexpr uint32_t kFxRowSize = 320u;
inline constexpr uint32_t kFxEntrySize = 16u;
inline constexpr uint32_t kFxDrawSetupList = 0x80047F60u;  // `fx_draw_setup_list` (game data)
using mainloop::kPauseState;                               // `pause_state`
using mainloop::kMoveListFullView;                         // `move_list_full_view`
using boot_ram::kSegmentEntry;                             // `segment_entry`, 28-byte records
using boot_ram::kSegmentEntrySize;
using boot_ram::kImageSlotIndex;                           // `image_slot_index`

// --- Particle bursts ----------------------------------------------------------------------------
inline constexpr uint32_t kParticleBurst = 0x80061C50u;       // `particle_burst`: 4 records of 320 bytes
inline constexpr uint32_t kParticleBurstSize = 0x140u;
inline constexpr uint32_t kBurstMatrices = 0x80062150u;       // `burst_matrices`: 256 bytes per parity
inline constexpr uint32_t kBurstPieceMatrices = 0x80062350u;  // `burst_piece_matrices`: 3072 bytes per parity
inline constexpr uint32_t kBurstPieceList = 0x80047FE0u;      // `burst_piece_list` (game data)
inline constexpr uint32_t kBurstAngleFactor = 0x80048018u;    // degrees to radians of the y-x-z rotation
using camera_ram::kSceneScale;                                // f32 scene scale

// --- Font and screen text -----------------------------------------------------------------------
using mainloop::kGlyphInfo;                                   // `glyph_info`: w, h, advance, offset per glyph
using mainloop::kSmallImagePixels;                            // the glyph bitmaps, one slot per glyph
using mainloop::kSmallImageSlotSize;                          // 288 bytes
inline constexpr uint32_t kGlyphSlots = 72u;
inline constexpr uint32_t kTextColourTable = 0x80048180u;     // colour index -> red, green, blue, (unused)
inline constexpr uint32_t kTextScaleTable = 0x80048198u;      // size index -> scale word, 127 = natural size

// --- Packed models and the triangle scatter ------------------------------------------------------
inline constexpr uint32_t kReferenceVertex = 0x80048170u;     // the vertex before a packed list's first
using mainloop::kScatterDivisor;                              // `scatter_divisor`

// --- 2D layer of a fight --------------------------------------------------------------------------
using mainloop::kBlinkCounter;                                // `blink_counter`
using mainloop::kHealthDisplay;                               // `health_shown`: a halfword per side
using mainloop::kGlyphList;                                   // `glyph_list`: 8 bytes per glyph
inline constexpr uint32_t kLayerStateList = 0x80047C40u;      // the layer's fixed state list (game data)
inline constexpr uint32_t kDigitImageTable = 0x80047C18u;     // `digit_image_table`: 10 header words
inline constexpr uint32_t kHealthBarShape = 0x80047C80u;      // `health_bar_shape`: bases, extents, tips
inline constexpr uint32_t kGaugeSetupList = 0x80047CB0u;      // the gauge bars' state list (game data)
using fight_ram::kFightClock;  // `fight_clock`: countdown, units, tens
using fight_ram::kPlayerExt;  // `player_ext`, 256 bytes per fighter
inline constexpr uint32_t kOverlaySpriteRequest = 0x801D87F0u;  // `overlay_sprite_request`: x, y, scale
inline constexpr uint32_t kAnimCounters = 0x800613B0u;        // `anim_counters`: phase A, divider A, B, divider B

}  // namespace bmk::translated::drawing_ram
