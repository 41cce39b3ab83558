#pragma once
// Named game-RAM addresses of the 3D drawing: the model matrix pool, the scene node and
// node order tables, the placement and colour tables, the view matrix slots and the draw
// hook of the scene state block, the instance matrix pool and the scene unit constants.
// Addresses that another area names already are imported from it.
#include <cstdint>

#include "translated/boot/ram.h"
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
inline constexpr uint32_t kPropModelRecords = 0x8004A888u;  // `prop_model_records`
inline constexpr uint32_t kPropModelRecordSize = 16u;

// Spin controls.
inline constexpr uint32_t kSpinAngle = 0x8004A870u;         // f32 degrees
using mainloop::kViewSpinFlag;                              // byte: spin the next model

// Degrees to radians of the reflected rotation (f32 of the resident data).
inline constexpr uint32_t kMirrorDegToRad = 0x80045AE0u;

// --- Node colours ---------------------------------------------------------------------------
using mainloop::kViewNodeColours;     // primitive red, green, blue of the node being drawn
using mainloop::kSceneColourBytes;    // environment red, green, blue of the node being drawn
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
inline constexpr uint32_t kSceneModelList = 0x8004A92Cu;     // display list of the arena's model, 0 = none
inline constexpr uint32_t kViewRollMatrix = 0x8004A930u;     // `view_matrix_slots`: R1, one per parity
inline constexpr uint32_t kViewTranslateMatrix = 0x8004A9B0u;  // T
inline constexpr uint32_t kViewMatrix = 0x8004AA30u;         // R2, then the float view matrix V
inline constexpr uint32_t kViewMatrixFixed = 0x8004AAB0u;    // V as the modelview loads it
using mainloop::kScenePerspectiveMatrix;                     // `scene_perspective_matrix`
using mainloop::kPerspectiveNormaliser;                      // `perspective_normaliser`
using mainloop::kTileScrollWords;                            // `tile_scroll_words` W0
using mainloop::kViewWordF4;                                 // tile scroll word W4
inline constexpr uint32_t kSceneDrawHook = 0x8004AD9Cu;      // `scene_draw_hook`
using boot_ram::kSceneNumber;                                // the arena being drawn
using mainloop::kCameraMoveTimer;                            // `camera_move_timer`

}  // namespace bmk::translated::drawing_ram
