#pragma once
// Named game-RAM addresses of the arena scenes: the fields of `scene_state_block`
// (0x8004A918-0x8004AD9F), the prop records, the raw RDP list buffers the draw callbacks
// write, and the game data the shared scene routines read. Other areas import these
// names; this header includes nothing of theirs.
#include <cstdint>

namespace bmk::translated::scene_ram {

// --- Scene state block ---------------------------------------------------------------------
// The block runs up to the model matrix count (drawing_ram::kModelMatrixCount).
inline constexpr uint32_t kViewContext = 0x8004A918u;         // `view_context`: resolution shift r (low 5 bits)
inline constexpr uint32_t kScenePrivateByte919 = 0x8004A919u;  // scene-private byte
inline constexpr uint32_t kSceneSoundVolume = 0x8004A91Au;    // scene sound volume (s16)
inline constexpr uint32_t kScenePrivateByte91C = 0x8004A91Cu;  // scene-private byte
inline constexpr uint32_t kSceneDrawCallback = 0x8004A920u;   // draw callback slot
inline constexpr uint32_t kSceneObjectCallback = 0x8004A924u;  // object callback slot
inline constexpr uint32_t kScenePerFrameCallback = 0x8004A928u;  // per-frame callback slot
inline constexpr uint32_t kSceneModelList = 0x8004A92Cu;      // model display list, 0 = none
inline constexpr uint32_t kSceneOffset = 0x8004AB70u;         // scene offset (f32, scene units)
inline constexpr uint32_t kSceneScale = 0x8004AB74u;          // scene scale (f32, game units per scene unit)
inline constexpr uint32_t kSceneNumber = 0x8004AB78u;         // scene number
inline constexpr uint32_t kSceneSpriteParameter = 0x8004AB79u;   // sprite parameter handed to the blitter
inline constexpr uint32_t kSceneSpriteParameter2 = 0x8004AB7Au;  // second sprite parameter
inline constexpr uint32_t kSceneFightValue = 0x8004AB7Cu;     // scene value for the fight's arena byte
inline constexpr uint32_t kScenePrivateByteB7D = 0x8004AB7Du;  // scene-private byte
inline constexpr uint32_t kPositiveColourOffset = 0x8004AB7Eu;  // R, G, B of the object or node drawn
inline constexpr uint32_t kNegativeColourOffset = 0x8004AB82u;  // R, G, B (environment colour)
inline constexpr uint32_t kColourSetSize = 3u;                // colour set c at + 3 x (c - 1)
inline constexpr uint32_t kHazeColour = 0x8004ABB5u;          // R, G, B
inline constexpr uint32_t kSkyPrimitiveColour = 0x8004ABB8u;  // R, G, B
inline constexpr uint32_t kTopSkyColour = 0x8004ABBCu;        // R, G, B
inline constexpr uint32_t kHorizonSkyColour = 0x8004ABC0u;    // R, G, B
inline constexpr uint32_t kTopSkyAlpha = 0x8004ABC3u;
inline constexpr uint32_t kHorizonSkyAlpha = 0x8004ABC4u;
inline constexpr uint32_t kCloudImage = 0x8004ABC8u;          // address of the 64 x 64 intensity image
inline constexpr uint32_t kScenePrivateFloat = 0x8004ABD0u;
inline constexpr uint32_t kScenePrivateWordD4 = 0x8004ABD4u;
inline constexpr uint32_t kScenePrivateWordD8 = 0x8004ABD8u;
inline constexpr uint32_t kScenePrivateWordDC = 0x8004ABDCu;
inline constexpr uint32_t kSceneStateWord = 0x8004ABE0u;      // meaning per scene
inline constexpr uint32_t kScenePrivateWordE4 = 0x8004ABE4u;
inline constexpr uint32_t kSceneEventWord = 0x8004ABE8u;      // meaning per scene
inline constexpr uint32_t kTileScrollWords = 0x8004ABF0u;     // `tile_scroll_words`: the counter 0..256
inline constexpr uint32_t kSecondTileScroll = 0x8004ABF4u;    // second texture scroll word
inline constexpr uint32_t kSceneSubCounter = 0x8004ABF8u;     // sub-counter of scenes 4 and 9 (0..4)
inline constexpr uint32_t kDirectionStepCounter = 0x8004ABF9u;
inline constexpr uint32_t kCloudScrollS = 0x8004ABFCu;        // f32 in [0, 256)
inline constexpr uint32_t kCloudScrollT = 0x8004AC00u;        // f32 in [0, 256)
inline constexpr uint32_t kScenePrivateHalf = 0x8004AD78u;
inline constexpr uint32_t kSceneDrawHook = 0x8004AD9Cu;       // `scene_draw_hook`: draw hook slot

// Values of the cloud image word.
inline constexpr uint32_t kCloudImageFight = 0x803A4200u;
inline constexpr uint32_t kCloudImageFrontEnd = 0x801ABB20u;

// Scene-private countdown (s16) below the prop records: scene C's thunder, scene D's wind.
inline constexpr uint32_t kSceneCountdown = 0x8004A876u;

// --- Prop records ----------------------------------------------------------------------------
inline constexpr uint32_t kPropModelRecords = 0x8004A888u;   // `prop_model_records`, four of 16 bytes
inline constexpr uint32_t kPropModelRecordSize = 16u;
inline constexpr uint32_t kPropPoseRecords = 0x8004A8C8u;    // `prop_pose_records`, four of 20 bytes
inline constexpr uint32_t kPropPoseRecordSize = 20u;
inline constexpr uint32_t kPropRecordCount = 4u;

// --- Raw RDP lists ---------------------------------------------------------------------------
inline constexpr uint32_t kRdpListBuffers = 0x80068820u;     // one per frame parity
inline constexpr uint32_t kRdpListBufferSize = 1600u;

// --- Game data of the resident section --------------------------------------------------------
inline constexpr uint32_t kSceneSkyHeadingScroll = 0x80048808u;  // f64: quarter texels per degree
inline constexpr uint32_t kSceneDegreeFactor = 0x80048810u;      // f32: pi, with / 180 degrees to radians
inline constexpr uint32_t kLightNearDistance = 0x800486D4u;      // f32: smallest squared distance kept
inline constexpr uint32_t kLightNearReplacement = 0x800486D8u;   // f32: what replaces a smaller one
inline constexpr uint32_t kScene2LowerTopColour = 0x80044DA4u;   // R, G, B
inline constexpr uint32_t kScene2LowerHorizonColour = 0x80044DA8u;  // R, G, B
inline constexpr uint32_t kPresentationColours = 0x80044DACu;    // 12-byte colour descriptor

// --- Backdrop images of the panorama scenes -----------------------------------------------------
// The panorama block is inflated where the fight keeps its cloud image.
inline constexpr uint32_t kPanoramaImage = 0x803A4208u;
inline constexpr uint32_t kSkyBlock = 0x803AC908u;
inline constexpr uint32_t kSkyImage = 0x803AC910u;

}  // namespace bmk::translated::scene_ram
