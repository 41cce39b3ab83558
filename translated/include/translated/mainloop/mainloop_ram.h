#pragma once
// Named game-RAM addresses of the game's main loop: the frame queue and its messages, the
// display-list buffers and graphics tasks, the fight-mode bytes, the sound requests, the
// loaders' tables and staging areas, the view globals, and the records of neighbouring
// areas that the loop reads or writes at fixed addresses.
#include <cstdint>

#include "translated/arenas/scene_ram.h"
#include "translated/boot/ram.h"
#include "translated/camera/camera_ram.h"
#include "translated/fight/fight_ram.h"
#include "translated/frontend/settings_block.h"

namespace bmk::translated::mainloop {

// --- Start-up -----------------------------------------------------------------------------
// The work area cleared at start-up runs from `sound_request_queue` up to the settings block.
inline constexpr uint32_t kResidentWorkAreaSize = 907808u;
inline constexpr uint32_t kAudioHeap = 0x80128240u;
inline constexpr uint32_t kAudioHeapSize = 308096u;
using settings::kRecordDirectory;  // its first word marks the settings block as set up

// --- Frame queue and its messages -----------------------------------------------------------
inline constexpr uint32_t kFrameQueue = 0x8004A168u;            // `frame_queue`, 8 slots
inline constexpr uint32_t kFrameQueueSlots = 0x8004A180u;
inline constexpr uint32_t kFrameQueueCapacity = 8u;
inline constexpr uint32_t kFrameQueueClient = 0x8004A1A0u;      // `frame_queue_client`
inline constexpr uint32_t kTaskDoneMessage = 0x8004A1A8u;       // `task_done_message`, 32 bytes per parity
inline constexpr uint32_t kResetMessage = 0x8004A1E8u;          // `reset_message`
inline constexpr uint16_t kMessageRetrace = 1;
inline constexpr uint16_t kMessageTaskDone = 2;
inline constexpr uint16_t kMessageReset = 4;
inline constexpr uint32_t kResetWarningEvent = 14;
inline constexpr uint32_t kResetPending = 0x8004A30Cu;          // `reset_pending`

// --- Display lists and graphics tasks --------------------------------------------------------
inline constexpr uint32_t kDisplayListAreaPointer = 0x8004A164u;  // `display_list_area_pointer`
inline constexpr uint32_t kDisplayListArea = 0x8006F0B0u;         // `display_list_area`
inline constexpr uint32_t kDisplayListBufferSize = 29600u;        // 3,700 commands per parity
inline constexpr uint32_t kDisplayListMaxCommands = 3700u;
inline constexpr uint32_t kDisplayListBufferTable = 0x8004A310u;  // `display_list_buffer_table`
inline constexpr uint32_t kDisplayListPointer = 0x8004A318u;      // `display_list_pointer`
inline constexpr uint32_t kFrameBufferTable = 0x8004A320u;        // `frame_buffer_table`
inline constexpr uint32_t kFrameBuffer0 = 0x803B5000u;
inline constexpr uint32_t kFrameBuffer1 = 0x803DA800u;
inline constexpr uint32_t kFrameBufferBytes = 153600u;            // 320 x 240 x 16 bits
using boot_ram::kFrameParityByte;                                 // `frame_parity_byte`
inline constexpr uint32_t kPendingTaskCount = 0x8004A308u;        // `pending_task_count`
inline constexpr uint32_t kCurrentTaskPointer = 0x8004A208u;      // `current_task_pointer`
inline constexpr uint32_t kFrameTask = 0x8004A210u;               // `frame_task`, 96 bytes per parity
inline constexpr uint32_t kFrameTaskSize = 96u;
inline constexpr uint32_t kDisplayListByte3AD = 0x8004A3ADu;      // cleared with the buffer table
inline constexpr uint32_t kFixedInitialDisplayList = 0x800495A0u;
inline constexpr uint32_t kBootMicrocode = 0x800425F0u;
inline constexpr uint32_t kBootMicrocodeSize = 208u;
inline constexpr uint32_t kMicrocode = 0x800426C0u;
inline constexpr uint32_t kMicrocodeData = 0x80049640u;
inline constexpr uint32_t kMicrocodeDataSize = 2048u;
inline constexpr uint32_t kRspStack = 0x80068420u;
inline constexpr uint32_t kRspStackSize = 1024u;
inline constexpr uint32_t kYieldBuffer = 0x8000C3B8u;
inline constexpr uint32_t kYieldBufferSize = 2304u;
using boot_ram::kGfxTaskQueue;  // the scheduler's graphics queue

// Fields of a `sched_task` record.
inline constexpr uint32_t kTaskSchedulingWord = 0x0Cu;
inline constexpr uint32_t kTaskFrameBuffer = 0x10u;
inline constexpr uint32_t kTaskType = 0x18u;
inline constexpr uint32_t kTaskFlags = 0x1Cu;
inline constexpr uint32_t kTaskBootCode = 0x20u;
inline constexpr uint32_t kTaskBootCodeSize = 0x24u;
inline constexpr uint32_t kTaskCode = 0x28u;
inline constexpr uint32_t kTaskCodeSize = 0x2Cu;
inline constexpr uint32_t kTaskData = 0x30u;
inline constexpr uint32_t kTaskDataSize = 0x34u;
inline constexpr uint32_t kTaskStack = 0x38u;
inline constexpr uint32_t kTaskStackSize = 0x3Cu;
inline constexpr uint32_t kTaskOutput = 0x40u;
inline constexpr uint32_t kTaskOutputSize = 0x44u;
inline constexpr uint32_t kTaskDisplayList = 0x48u;
inline constexpr uint32_t kTaskDisplayListSize = 0x4Cu;
inline constexpr uint32_t kTaskYield = 0x50u;
inline constexpr uint32_t kTaskYieldSize = 0x54u;
inline constexpr uint32_t kTaskReplyQueue = 0x58u;
inline constexpr uint32_t kTaskReplyMessage = 0x5Cu;

// --- Fight-mode bytes -------------------------------------------------------------------------
inline constexpr uint32_t kMusicEnabled = 0x8004A2D0u;      // `music_enabled`
inline constexpr uint32_t kFightRunState = 0x8004A2D1u;     // `fight_run_state`
inline constexpr uint32_t kMatchOverLatch = 0x8004A2D2u;    // `match_over_latch`
inline constexpr uint32_t kInfoBandFlag = 0x8004A2F8u;      // `info_band_flag`
inline constexpr uint32_t kFightExitCode = 0x8004A2F9u;     // `fight_exit_code`
inline constexpr uint32_t kZButtonHeld = 0x8004A2FAu;       // Z held by the controlling pad
inline constexpr uint32_t kZButtonFlags = 0x8004A2FBu;      // `z_button_flags`: Z pressed in this frame
inline constexpr uint32_t kControlMode = 0x8004A2FCu;       // `control_mode`
inline constexpr uint32_t kHiddenPlayer = 0x8004A2FDu;      // `hidden_player`
inline constexpr uint32_t kPlacementByte2FE = 0x8004A2FEu;  // cleared before the fighters are placed
inline constexpr uint32_t kStartReleased = 0x8004A300u;     // `start_released`, one byte per pad
inline constexpr uint32_t kPauseState = 0x8004A302u;        // `pause_state`
inline constexpr uint32_t kZToggleCounter = 0x8004A303u;    // `z_toggle_counter`
inline constexpr uint32_t kPauseOwner = 0x8004A304u;        // `pause_owner`
inline constexpr uint32_t kPauseDelay = 0x8004A305u;        // `pause_delay`
inline constexpr uint32_t kDemoTimer = 0x8004A306u;         // `demo_timer`
inline constexpr uint32_t kSpecialMatchKind = 0x8004A3A8u;  // `special_match_kind`
inline constexpr uint32_t kFrameResultByte = 0x8004A3ACu;   // `frame_result_byte`
inline constexpr uint32_t kScatterDivisor = 0x80069820u;      // `scatter_divisor`: 1 while the front end runs, 10 in the fight
inline constexpr uint32_t kDegreeCycle = 0x8004D162u;       // `degree_cycle`
inline constexpr uint32_t kBlinkCounter = 0x8004D15Cu;       // `blink_counter`
inline constexpr uint32_t kHealthDisplay = 0x80061380u;     // `health_display`, two halfwords
inline constexpr uint32_t kStageTimer = 0x8004F282u;        // `stage_timer`
using scene_ram::kSceneSpriteParameter2;                   // set to 1 by every fight-mode step
inline constexpr uint32_t kSceneLimitTable = 0x80044CC4u;   // `scene_limit_table`
inline constexpr uint32_t kDemoTimerStart = 1200u;

// Match choice and the per-player lists.
using boot_ram::kMatchSetup;                                // `match_setup`, 4 bytes
inline constexpr uint32_t kPlayerLists = 0x8004A328u;       // `player_lists`, 16 bytes per player
inline constexpr uint32_t kPlayerListStride = 16u;
inline constexpr uint32_t kSettingsListLength = 11u;        // characters of one settings list

// Tracked-point records of the two fighters.
inline constexpr uint32_t kTrackedPoints = 0x8004A348u;     // `tracked_point_record`, 48 bytes each
inline constexpr uint32_t kTrackedPointStride = 48u;

// Sprite lookups of the drawn frames.
using boot_ram::kSpriteKind;
inline constexpr uint32_t kSpriteFrameBytes = 0x8004E990u;  // two bytes, then the frame numbers at +2
using boot_ram::kSpriteLoadTurn;
using boot_ram::kGreyFlag;                                  // set while a mirrored fighter is looked up
inline constexpr uint32_t kSpriteReloadBytes = 0x8004E9ADu; // two bytes set to 255 by a reload
inline constexpr uint32_t kSpanCursor = 0x8004F1B8u;         // `span_cursor`
inline constexpr uint32_t kSpriteBufferWord1 = 0x8004F1BCu;
inline constexpr uint32_t kSpanTable = 0x8004E9B8u;         // `span_table`: 1024 bytes per image slot 0, 1
inline constexpr uint32_t kSpriteLoadFlags = 0x8004F284u;    // `sprite_load_flags`, five bytes
inline constexpr uint32_t kSpriteLoadedByte = 0x8004F288u;
inline constexpr uint32_t kQuadSlotCount = 0x80061BCCu;

// --- Sound requests and music ---------------------------------------------------------------
inline constexpr uint32_t kSoundRequestQueue = 0x8004A100u;  // `sound_request_queue`, 10 words
inline constexpr uint32_t kSoundRequestCapacity = 10u;
inline constexpr uint32_t kSoundHandleSlots = 0x8004A128u;   // `sound_handle_slots`, 10 words
inline constexpr uint32_t kSoundHandleSlotCount = 10u;
inline constexpr uint32_t kSceneSoundHandle = 0x8004A134u;   // slot 3
inline constexpr uint32_t kSoundRequestCount = 0x8004A150u;
inline constexpr uint32_t kSoundBankPtr = 0x80066B30u;        // `sound_bank_ptr`
inline constexpr uint32_t kFightMusicTrack = 0x8004AB7Bu;    // `fight_music_track`
inline constexpr uint32_t kMusicTrackTable = 0x80044908u;    // `music_track_table`, 12 bytes
using scene_ram::kSceneSoundVolume;                         // signed halfword
inline constexpr uint32_t kEndOfMatchSound = 0x110Fu;

// --- Scene state ------------------------------------------------------------------------------
using scene_ram::kSceneNumber;                               // scene number
inline constexpr uint32_t kSceneFrameCounter = 0x8004ABCCu;  // `scene_frame_counter`
using scene_ram::kSceneDrawCallback;
using scene_ram::kSceneObjectCallback;
using scene_ram::kScenePerFrameCallback;
inline constexpr uint32_t kSceneSetupTable = 0x800450CCu;    // `scene_setup_table`
using camera_ram::kCameraPoseTable;                          // `camera_pose_table`, 20 bytes
using camera_ram::kCameraMoveTable;                          // `camera_move_table`, 40 bytes
using camera_ram::kSceneCameraFlags;                         // `scene_camera_flags`
using scene_ram::kNegativeColourOffset;                      // R, G, B
inline constexpr uint32_t kEndCameraDoubles = 0x80048640u;   // four doubles

// View globals written by the view set-up.
using scene_ram::kViewContext;
using scene_ram::kScenePrivateByte919;
inline constexpr uint32_t kViewSpinFlag = 0x8004A874u;
inline constexpr uint32_t kScenePerspectiveMatrix = 0x8004AB30u;
using scene_ram::kSceneOffset;
using scene_ram::kScenePrivateByteB7D;
using scene_ram::kPositiveColourOffset;                      // R, G, B
using scene_ram::kTopSkyAlpha;
using scene_ram::kHorizonSkyAlpha;
using scene_ram::kCloudImage;
using scene_ram::kScenePrivateFloat;
using scene_ram::kSceneStateWord;
inline constexpr uint32_t kPerspectiveNormaliser = 0x8004ABECu;
using scene_ram::kTileScrollWords;                           // `tile_scroll_words`
using scene_ram::kSecondTileScroll;
using scene_ram::kSceneSubCounter;
using scene_ram::kDirectionStepCounter;
using scene_ram::kCloudScrollS;
using scene_ram::kCloudScrollT;
using scene_ram::kScenePrivateHalf;
inline constexpr uint32_t kViewFarPlane = 0x80048680u;
using scene_ram::kCloudImageFight;
using scene_ram::kCloudImageFrontEnd;

// --- Camera record (written here at fixed places) ----------------------------------------------
using camera_ram::kCameraSavedPose;
using camera_ram::kCameraPosition;
using camera_ram::kCameraY;
using camera_ram::kCameraZ;
using camera_ram::kCameraPitch;
using camera_ram::kCameraYaw;
using camera_ram::kCameraRoll;
using camera_ram::kCameraVerticalSpeed;
using camera_ram::kCameraSpinSpeed;
using camera_ram::kCameraStep;
using camera_ram::kCameraMoveTimer;  // non-zero blocks START while running
using camera_ram::kCameraMoveLength;

// --- Screen items, glyphs, small images ---------------------------------------------------------
inline constexpr uint32_t kScreenItemCount = 0x80069830u;
inline constexpr uint32_t kScreenItemList = 0x80069838u;     // 16 bytes per item
inline constexpr uint32_t kGlyphInfo = 0x80069D38u;  // `glyph_info`
inline constexpr uint32_t kSmallImagePixels = 0x80069E60u;   // `small_image_pixels`, 288 bytes per slot
inline constexpr uint32_t kSmallImageSlotSize = 288u;
inline constexpr uint32_t kPauseTextFirst = 0x800448F0u;     // 5 characters
inline constexpr uint32_t kPauseTextSecond = 0x800448F8u;    // 4 characters
inline constexpr uint32_t kPauseTextThird = 0x800448FCu;     // 2 characters
inline constexpr uint32_t kPauseTextFourth = 0x80044900u;    // 3 characters

// --- Controllers --------------------------------------------------------------------------------
inline constexpr uint32_t kPadTable = 0x800683A8u;           // 4 records of 6 bytes
inline constexpr uint32_t kPadPointerTable = 0x800683C0u;    // `pad_pointer_table`
inline constexpr uint32_t kPresentPads = 0x80068410u;
using settings::kPlayerButtonMasks;
inline constexpr uint16_t kButtonZ = 0x2000;
inline constexpr uint16_t kButtonStart = 0x1000;
inline constexpr uint16_t kButtonUp = 0x0800;
inline constexpr uint16_t kButtonDown = 0x0400;
inline constexpr uint16_t kButtonLeft = 0x0200;
inline constexpr uint16_t kButtonRight = 0x0100;
inline constexpr uint32_t kCommandUp = 0x40u;
inline constexpr uint32_t kCommandDown = 0x80u;
inline constexpr uint32_t kCommandLeft = 0x100u;
inline constexpr uint32_t kCommandRight = 0x200u;

// --- Settings block -----------------------------------------------------------------------------
using settings::kSettingsBlock;
using settings::kSettingsMatchKind;
using fight_ram::kSettingsCameraRange;
using settings::kCharacterLists;
using settings::kCharacterListSizes;
using settings::kLadderPosition;

// --- Loaders --------------------------------------------------------------------------------------
using boot_ram::kSegmentRomTable;                            // `segment_rom_table`, 8 bytes per entry
inline constexpr uint32_t kSegmentFrontEnd = 1u;
inline constexpr uint32_t kSegmentFight = 2u;
inline constexpr uint32_t kSegmentFighterBase = 3u;
inline constexpr uint32_t kSegmentAssetBase = 14u;
inline constexpr uint32_t kAssetDestinationTable = 0x80044CD4u;  // `asset_destination_table`
inline constexpr uint32_t kFightResultsBlock = 0x8004A2D8u;  // `fight_results_block`
// The front-end overlay loads at `front_end_main` (callee::kFrontEndMain), the fight
// overlay at `fight_init` (callee::kFightInit).
inline constexpr uint32_t kFrontEndCodeBytes = 0x219E0u;  // the overlay's code; its data follows
inline constexpr uint32_t kFrontEndDataBytes = 0xC7160u;  // from the end of the code up to the front end's work area
inline constexpr uint32_t kFightOverlayCodeBytes = 91488u;
using fight_ram::kCpuLevelTable;                           // the overlay's data starts with it
inline constexpr uint32_t kFightOverlayDataBytes = 62048u;
using boot_ram::kStagingArea;                                // fighter data; front-end inflate work area
inline constexpr uint32_t kFrontEndStaging = 0x802D6000u;
using boot_ram::kInflateWorkArea;
inline constexpr uint32_t kSmallImageStaging = 0x80300000u;
inline constexpr uint32_t kAssetStaging = 0x80313090u;
inline constexpr uint32_t kAssetInflateWork = 0x80311090u;
inline constexpr uint32_t kAssetCacheBytes = 600000u;
inline constexpr uint32_t kFighterData0 = 0x801DB000u;
inline constexpr uint32_t kFighterData1 = 0x801E5000u;
inline constexpr uint32_t kSmallImagesEncodedRom = 0xA69A60u;
inline constexpr uint32_t kSmallImagesEncodedBytes = 3872u;
inline constexpr uint32_t kSmallImagesRawRom = 0xA6A980u;
inline constexpr uint32_t kSmallImagesRawBytes = 224u;
using boot_ram::kAssetSlots;                                 // fighter p's asset at + kAssetSlotSize x p
using boot_ram::kAssetSlotSize;
inline constexpr uint32_t kFighterVertexBlock = 0x8023E408u;
inline constexpr uint32_t kFighterVertexOffsets = 0x8023F0F0u;
inline constexpr uint32_t kFighterVertexCount = 147u;

// --- Boot segment ---------------------------------------------------------------------------------
inline constexpr uint32_t kTvTypeWord = 0x80000300u;
inline constexpr uint32_t kViModeNtsc = 0x800066C0u;
inline constexpr uint32_t kViModeOther = 0x80006B20u;

// --- Fight overlay (records of the fight, read and written at fixed places) ------------------------
using fight_ram::kFightObject;
using fight_ram::kFightObjectStride;
using fight_ram::kFightObjectCount;
using fight_ram::kFighterCharacterChange;
using fight_ram::kFighterStartByte;
using fight_ram::kGlyphList;
using fight_ram::kFlashLevel;
using fight_ram::kFlashMode;
using fight_ram::kRoundEndMarker;
using fight_ram::kFinishSlot;
using fight_ram::kHitPauseCount;
using fight_ram::kFightWinnerWord;
using fight_ram::kMaxCountByPlayer;
using fight_ram::kClockTicks;
using fight_ram::kFightScriptWord;
using fight_ram::kCloseupViewTimer;
using fight_ram::kCameraOverrideMode;
using fight_ram::kMoveListFullView;
using fight_ram::kObjHandler;
using fight_ram::kObjX;
using fight_ram::kObjZ;
using fight_ram::kObjHeight;
using fight_ram::kObjFrame;
using fight_ram::kObjFacing;
using fight_ram::kObjAnimNumber;
using fight_ram::kObjStopCount;
using fight_ram::kObjHealth;
using fight_ram::kObjScale;
using fight_ram::kObjScreenX;
using fight_ram::kObjScreenY;
using fight_ram::kObjDepth;
using fight_ram::kObjTypeByte;
using fight_ram::kObjFadeMark;
using fight_ram::kObjHeightAboveFloor;
using fight_ram::kObjBurstDone;
using fight_ram::kObjBurstRaise;
using fight_ram::kObjBurstStrength;

}  // namespace bmk::translated::mainloop
