#pragma once
// Named addresses of the front end: its working RAM, the overlay data its core reads and
// the routines of the overlay that the core calls or hands to the screen runner.
#include <cstdint>

#include "translated/audio/driver.h"
#include "translated/boot/ram.h"
#include "translated/boot/routines.h"
#include "translated/arenas/scene_ram.h"
#include "translated/camera/camera_ram.h"
#include "translated/frontend/settings_block.h"
#include "translated/mainloop/callees.h"
#include "translated/mainloop/mainloop_ram.h"
#include "translated/sprites/sprites_ram.h"

namespace bmk::translated::frontend {

using audio_ram::kMusic2Stop;
using boot_ram::kFrameParityByte;
using boot_vram::kMemClear;
using os_vram::kMesgRecv;
using mainloop::callee::kMusicSetVolume;
using boot_ram::kMatchSetup;
using mainloop::kControlMode;  // `cpu_control_mask`
using mainloop::kFightExitCode;
using mainloop::kFightResultsBlock;
using mainloop::kFrameBufferTable;
using mainloop::kFrameQueue;
using mainloop::kPendingTaskCount;

// Working RAM (cleared at every entry).
inline constexpr uint32_t kFeWorkArea = 0x80295660u;        // `fe_work_area`; first word: fade start frame
inline constexpr uint32_t kFeWorkAreaSize = 0x3E710u;
inline constexpr uint32_t kFeMatrixCount = 0x80295664u;     // `fe_matrix_count`
inline constexpr uint32_t kFeFillRed = 0x80295668u;         // clear colour, 0-255 each
inline constexpr uint32_t kFeFillGreen = 0x8029566Cu;
inline constexpr uint32_t kFeFillBlue = 0x80295670u;
inline constexpr uint32_t kFeFrameCounterCopy = 0x80295674u;
inline constexpr uint32_t kFeMode = 0x80295678u;            // `fe_mode`
inline constexpr uint32_t kFeModeAfterTransition = 0x8029567Cu;
inline constexpr uint32_t kFeModeAfterRecords = 0x80295680u;
inline constexpr uint32_t kFeModeAfterScene = 0x80295684u;
inline constexpr uint32_t kFeResultFlags = 0x80295689u;     // `fe_result_flags`
inline constexpr uint32_t kAttractStep = 0x8029568Au;       // `attract_step`
inline constexpr uint32_t kFeDrawInterval = 0x8029568Cu;    // `fe_draw_interval`
inline constexpr uint32_t kFeWinnerSide = 0x80295690u;      // `fe_winner_side`
inline constexpr uint32_t kFeBlankCountdown = 0x80295691u;  // `fe_blank_countdown`
inline constexpr uint32_t kFeResetFadeFlag = 0x80295692u;   // `fe_reset_fade_flag`
inline constexpr uint32_t kFeColdStart = 0x80295693u;      // `fe_cold_start`
inline constexpr uint32_t kFeFrameState = 0x802C9CF0u;      // `fe_frame_state`
inline constexpr uint32_t kFeFrameCounter = 0x802C9CF4u;    // frame counter of `fe_frame_state`
inline constexpr uint32_t kPresentationFlags = 0x802D373Au;        // `presentation_flags`
inline constexpr uint32_t kUiElementPointers = 0x802A1900u;  // `ui_element_pointers`: 52 slot addresses
inline constexpr uint32_t kFeRaiseList = 0x802A19D0u;        // `fe_raise_list`: 7 slot addresses
inline constexpr uint32_t kFeRaiseListSize = 7u;
inline constexpr uint32_t kFeRaiseCount = 0x802A19F0u;       // `fe_raise_count`
inline constexpr uint32_t kFeStateFlags = 0x802A20E8u;       // `fe_state_flags`
inline constexpr uint32_t kFeHighlightRecord = 0x802A8AF0u;  // `fe_highlight_record`, 16 bytes
inline constexpr uint32_t kFeLookatRecord = 0x802A8B00u;     // `fe_lookat_record`, 32 bytes
inline constexpr uint32_t kFePadRecordsPtr = 0x802D33F0u;    // `fe_pad_records_ptr`
inline constexpr uint32_t kFePadPrevious = 0x802D33F8u;      // `fe_pad_previous`: 8 bytes per controller
inline constexpr uint32_t kFePadReadPending = 0x802D3418u;   // `fe_pad_read_pending`: 1 while a read is in flight for the front end
inline constexpr uint32_t kFePadReadsOn = 0x802D3419u;       // `fe_pad_reads_on`: the save thread reads the pads when set
inline constexpr uint32_t kFeLastInputFrame = 0x802D3420u;   // `fe_last_input_frame`
inline constexpr uint32_t kPakManagerPort = 0x802D3B95u;     // `pak_manager_port`
inline constexpr uint32_t kSaveQueue = 0x802D3D48u;          // the save thread's queue, 2 messages

// Fields of `fe_frame_state`.
inline constexpr uint32_t kStateParity = 0x00u;
inline constexpr uint32_t kStateCounter = 0x04u;
inline constexpr uint32_t kStatePerspective = 0x08u;
inline constexpr uint32_t kStateLookat = 0x48u;
inline constexpr uint32_t kStateEyeX = 0xC8u;
inline constexpr uint32_t kStateEyeY = 0xCCu;
inline constexpr uint32_t kStateEyeZ = 0xD0u;  // negated
inline constexpr uint32_t kStateFloatD4 = 0xD4u;
inline constexpr uint32_t kStateFloatD8 = 0xD8u;
inline constexpr uint32_t kStateLightY = 0xE0u;
inline constexpr uint32_t kStateFloatE4 = 0xE4u;
inline constexpr uint32_t kStateWidth = 0xE8u;
inline constexpr uint32_t kStateHeight = 0xECu;
inline constexpr uint32_t kStateViMode = 0xF0u;
inline constexpr uint32_t kStateClearHeight = 0xF4u;
inline constexpr uint32_t kStateMatrixArea = 0xF8u;
inline constexpr uint32_t kStateMatrixAreas = 0x100u;
inline constexpr uint32_t kMatrixAreaSize = 0x4B00u;  // 300 matrices of 64 bytes
inline constexpr uint32_t kMatrixAreaSlots = 300u;

// Overlay data (kept from the overlay image).
inline constexpr uint32_t kFeFlameOn = 0x801CE504u;
inline constexpr uint32_t kFeMessageSlot = 0x801CE508u;     // `fe_message_slot`
inline constexpr uint32_t kFeDrawCountdown = 0x801CE50Cu;
inline constexpr uint32_t kFeFadeList = 0x801CE510u;        // static list called by the reset fade
inline constexpr uint32_t kFePadCount = 0x802829D0u;       // `fe_pad_count`: controllers the screens serve
inline constexpr uint32_t kAttractJumpTable = 0x80292700u;  // six code addresses, attract steps 0-5
inline constexpr uint32_t kFeFarPlane = 0x80292730u;        // `fe_far_plane` (float)
inline constexpr uint32_t kFeEnterMenuTargets = 0x80292818u;  // `fe_enter_menu_targets`, five code addresses
inline constexpr uint32_t kFeMusicByte = 0x801CE500u;       // `fe_music_byte`
inline constexpr uint32_t kFeFrameSetupList = 0x801CE540u;  // static list called by the frame set-up
inline constexpr uint32_t kFeViModeApplied = 0x801CE568u;   // VI mode index applied last
inline constexpr uint32_t kFeViModePending = 0x801CE56Cu;   // VI mode index waiting one frame (-1 none)
inline constexpr uint32_t kFeViewport = 0x80290B50u;        // viewport: vscale x, y at +0, +2; vtrans at +8, +0xA
inline constexpr uint32_t kFeViewportList = 0x80290B60u;    // static list that loads the viewport
inline constexpr uint32_t kUiElementTable = 0x801D2964u;    // `ui_element_table`: 52 slots of 20 bytes
inline constexpr uint32_t kUiElementSlotCount = 52u;
inline constexpr uint32_t kUiElementSlotSize = 20u;
inline constexpr uint32_t kSlotRoutine = 0u;                // fields of a `ui_element_slot`
inline constexpr uint32_t kSlotDisplayList = 4u;
inline constexpr uint32_t kSlotMask = 8u;
inline constexpr uint32_t kSlotStartFrame = 16u;

// The per-parity display-list buffers of the front end's frames.
using mainloop::kDisplayListArea;
inline constexpr uint32_t kFeDisplayList1 = 0x80076130u;
inline constexpr uint32_t kFeDisplayListSize = 28800u;
// The two frame buffers, back to back.
using boot_ram::kStagingArea;
inline constexpr uint32_t kFeFrameBuffer1 = 0x8036A000u;
inline constexpr uint32_t kFeFrameBuffersSize = 0x12C000u;

// Settings block fields read by the core.
using settings::kSettingValues;
using settings::kLadderStopFlag;
using settings::kOpponentOrder;
using settings::kOpponentCounter;
using settings::kMainMenuChoice;
using settings::kOptionsTier;
using settings::kSettingsBlockSize;
using settings::kFirstRecordTable;

// Routines of the front-end core.
using mainloop::callee::kFrontEndMain;
inline constexpr uint32_t kFrontEndLoopHead = 0x801AD2CCu;  // further entries of `front_end_main`
inline constexpr uint32_t kAttractTitle = 0x801AD318u;
inline constexpr uint32_t kAttractImageLoad = 0x801AD344u;
inline constexpr uint32_t kAttractPresentation = 0x801AD3B0u;
inline constexpr uint32_t kAttractFighterRow = 0x801AD3E4u;
inline constexpr uint32_t kAttractDemoFight = 0x801AD470u;
inline constexpr uint32_t kRandomPermutationFill = 0x801AD95Cu;
inline constexpr uint32_t kRandomSeedFromTime = 0x801ADAD8u;
inline constexpr uint32_t kRunScreen = 0x801ADB1Cu;
inline constexpr uint32_t kFeMode5Draw = 0x801ADE04u;
inline constexpr uint32_t kFeMode5Step = 0x801ADE5Cu;
inline constexpr uint32_t kFeSceneBackground = 0x801ADEC0u;
inline constexpr uint32_t kFeMode1Draw = 0x801ADF1Cu;
inline constexpr uint32_t kFeMode1Step = 0x801ADF50u;
inline constexpr uint32_t kFeMode8Draw = 0x801ADF84u;
inline constexpr uint32_t kFeMode8Step = 0x801ADFC8u;
inline constexpr uint32_t kFeMode4Step = 0x801AE030u;
inline constexpr uint32_t kFeMode2Step = 0x801AE064u;
inline constexpr uint32_t kFeMode6Step = 0x801AE098u;
inline constexpr uint32_t kFeMode3Draw = 0x801AE0CCu;
inline constexpr uint32_t kFeMode3Logic = 0x801AE114u;
inline constexpr uint32_t kFeMode3Step = 0x801AE388u;
inline constexpr uint32_t kFeFrameSetup = 0x801AE3BCu;
inline constexpr uint32_t kFeClearScreen = 0x801AE568u;
inline constexpr uint32_t kFeFrameEnd = 0x801AE7D8u;
inline constexpr uint32_t kFeFrameStateInit = 0x801AE794u;
inline constexpr uint32_t kFeViModeUpdate = 0x801AEA04u;
inline constexpr uint32_t kFeMusicChange = 0x801AEAD4u;
inline constexpr uint32_t kFeMusicCurrent = 0x801AEB14u;
inline constexpr uint32_t kFeWaitPendingDone = 0x801AEB20u;
inline constexpr uint32_t kFeWaitPendingBlanked = 0x801AEBB0u;
inline constexpr uint32_t kFeSetMode = 0x801AEC64u;
inline constexpr uint32_t kFeEnterMenu = 0x801AECB8u;
inline constexpr uint32_t kFeEnterMenuType0 = 0x801AED10u;  // further entries of `fe_enter_menu`
inline constexpr uint32_t kFeEnterMenuType1 = 0x801AED24u;
inline constexpr uint32_t kFeEnterMenuType2 = 0x801AED38u;
inline constexpr uint32_t kFeEnterMenuType3 = 0x801AED4Cu;
inline constexpr uint32_t kFeEnterMenuType4 = 0x801AED5Cu;
inline constexpr uint32_t kSettingsBlockReset = 0x801AED94u;
inline constexpr uint32_t kFeStartMatch = 0x801AEE04u;
inline constexpr uint32_t kFeResourceSetup = 0x801AEE60u;
inline constexpr uint32_t kFeViewSetup = 0x801B03E4u;
inline constexpr uint32_t kFeViewEyeReset = 0x801B0550u;
inline constexpr uint32_t kFeFlagsSet = 0x801B056Cu;
inline constexpr uint32_t kFeFlagsClear = 0x801B0584u;
inline constexpr uint32_t kFeFlagsTest = 0x801B0614u;
inline constexpr uint32_t kFeElementsRun = 0x801B0624u;
inline constexpr uint32_t kFeListPush = 0x801B09E0u;
inline constexpr uint32_t kElementLerp = 0x801B0A20u;
inline constexpr uint32_t kFeControllerStart = 0x801BE1D0u;

// Routines of the other front-end screens, reached by address.
inline constexpr uint32_t kFeFighterRowLoad = 0x801B275Cu;
inline constexpr uint32_t kMenuSelectSetup = 0x801B4D50u;
inline constexpr uint32_t kSeriesReset = 0x801B52A0u;
inline constexpr uint32_t kSelectionScreenLogic = 0x801B5750u;
inline constexpr uint32_t kFlameEffectInit = 0x801BCB30u;
inline constexpr uint32_t kFlameEffectStep = 0x801BCC54u;
inline constexpr uint32_t kFlameEffectDraw = 0x801BCE58u;
inline constexpr uint32_t kRecordsSetDefaults = 0x801BF760u;
inline constexpr uint32_t kFeControllerPoll = 0x801BE240u;
inline constexpr uint32_t kGameTypeMenuLogic = 0x801BE3CCu;          // func_801BE3CC
inline constexpr uint32_t kFeScreenStateReset = 0x801C0B10u;
inline constexpr uint32_t kFunc801C0C8C = 0x801C0C8Cu;        // func_801C0C8C
inline constexpr uint32_t kRecordSlotClear = 0x801C26D4u;
inline constexpr uint32_t kFunc801C2960 = 0x801C2960u;      // func_801C2960
inline constexpr uint32_t kFeLoadScreenData = 0x801C321Cu;
inline constexpr uint32_t kFunc801C1754 = 0x801C1754u;         // func_801C1754
inline constexpr uint32_t kPresentation3dLogic = 0x801C3AACu;
inline constexpr uint32_t kPresentation3dScreen = 0x801C3390u;
inline constexpr uint32_t kParticleEffectInit = 0x801C4960u;
inline constexpr uint32_t kParticleEffectDraw = 0x801C4E10u;
inline constexpr uint32_t kFeCopyMatchBytes = 0x801C5010u;
inline constexpr uint32_t kFeSceneStart = 0x801C504Cu;
inline constexpr uint32_t kFeMode6ExitStub = 0x801C5208u;
inline constexpr uint32_t kFeSceneDraw = 0x801C5210u;
inline constexpr uint32_t kFeSceneLogic = 0x801C5750u;
inline constexpr uint32_t kFeTransitionScreen = 0x801C5E08u;
inline constexpr uint32_t kPresentationSceneScreen = 0x801C6268u;
inline constexpr uint32_t kPresentationSceneLogic = 0x801C81CCu;
inline constexpr uint32_t kFeVarsReset = 0x801C8280u;
inline constexpr uint32_t kTextRollDraw = 0x801C82E0u;
inline constexpr uint32_t kMenuPageEnter = 0x801C8CA0u;
inline constexpr uint32_t kPlayerSetupsDefault = 0x801C8EE0u;
inline constexpr uint32_t kPlayerSetupsFromChoice = 0x801C8F10u;
inline constexpr uint32_t kPlayerSettingsReset = 0x801C8F60u;
inline constexpr uint32_t kPlayerRecordsReset = 0x801C9598u;
inline constexpr uint32_t kProgressEntryClear = 0x801C9640u;
inline constexpr uint32_t kTextRollLogic = 0x801C87E0u;
inline constexpr uint32_t kMenuPagesDraw = 0x801CAAD0u;       // `menu_pages_draw`
inline constexpr uint32_t kMenuPagesLogic = 0x801CB9BCu;      // `menu_pages_logic`
inline constexpr uint32_t kMatchResultCount = 0x801CB8D8u;
inline constexpr uint32_t kProfileNamesToRecords = 0x801CC95Cu;
inline constexpr uint32_t kFeLeavePrepare = 0x801CC9F0u;
inline constexpr uint32_t kSaveThreadStart = 0x801CCE90u;
inline constexpr uint32_t kSaveThreadStop = 0x801CCF10u;

// What the drawers of every screen read: glyph tables, text constants, the matrix pool.
inline constexpr uint32_t kTextGlyphTable = 0x802829E0u;       // `text_glyph_table`: 59 x (list, f32 w), byte - 32
inline constexpr uint32_t kTextGlyphCount = 59u;
inline constexpr uint32_t kGlyphModelTable = 0x80282BB8u;      // 27 x (list, f32 width), 'A'-'Z' then '.'
inline constexpr uint32_t kGlyphModelCount = 27u;
inline constexpr uint32_t kTextHighlightPhase = 0x80282C90u;   // `text_highlight_phase` (f32)
inline constexpr uint32_t kGlyphSetupList = 0x80282C98u;
inline constexpr uint32_t kGlyphCallCounter = 0x80282D30u;
inline constexpr uint32_t kTintedElementList = 0x80282DF8u;
inline constexpr uint32_t kTextHighlightStep = 0x80292AA0u;    // `text_highlight_step` (f64)
inline constexpr uint32_t kGlyphNegativeFactor = 0x80292AA8u;  // f32
inline constexpr uint32_t kGlyphReflectionRate = 0x80292AB0u;  // f64
inline constexpr uint32_t kGlyphFixedLead = 0x80292AB8u;       // f64
inline constexpr uint32_t kGlyphFixedTrail = 0x80292AC0u;      // f64
inline constexpr uint32_t kGlyphFixedBlank = 0x80292AC8u;      // f64
inline constexpr uint32_t kGlyphBlank = 0x80292AD0u;           // f64
inline constexpr uint32_t kGlyphMeasureBlank = 0x80292AD8u;    // f64
inline constexpr uint32_t kFeBackgroundList = 0x8029C420u;     // `fe_background_list`: model 3's list, the first background element
inline constexpr uint32_t kFeBackgroundList1 = 0x8029C820u;     // model 2's list, the second background element
inline constexpr uint32_t kPaletteBuffers = 0x802C8588u;      // `palette_buffer`: 512 bytes per side
inline constexpr uint32_t kPaletteBufferSize = 512u;
inline constexpr uint32_t kSelectionColour = 0x802C8A48u;     // `colour`: one byte per side
inline constexpr uint32_t kPaletteToggle = 0x802C8A88u;       // `palette_toggle`: 0x00 or 0x40 per side
inline constexpr uint32_t kCharacterRecord = 0x801F2E28u;     // `character_record`: 140 bytes each
inline constexpr uint32_t kCharacterRecordSize = 140u;
inline constexpr uint32_t kCharacterImageList = 0x801F3430u;  // called after a colour table load
inline constexpr uint32_t kFlameHeat = 0x802C8AA0u;           // `flame_buffers`: 64 x 64 heat bytes
inline constexpr uint32_t kFlameColours = 0x802C9AA0u;        // 256 RGBA16 entries
inline constexpr uint32_t kFlameSeed = 0x802C9CA0u;           // 64 bytes fed into row 54
inline constexpr uint32_t kFlameTop = 0x802C9CE0u;            // `flame_top`
inline constexpr uint32_t kFlameStepCounter = 0x802C9CE4u;
inline constexpr uint32_t kFlameStepPeriod = 0x802C9CE5u;     // `flame_step_period`
inline constexpr uint32_t kFlameCooling = 0x801F3CE0u;        // `flame_cooling`
inline constexpr uint32_t kFlameLeft = 0x801F3CE4u;           // `flame_left`
inline constexpr uint32_t kFlameRight = 0x801F3CE8u;          // `flame_right`
inline constexpr uint32_t kSceneCaption = 0x802D36D0u;        // the scene's first caption text
inline constexpr uint32_t kSceneCaptionTexts = 0x80293730u;   // three 8-byte texts
inline constexpr uint32_t kSceneSound = 0x802D36D6u;          // halfword: sound to play once, 0 none
inline constexpr uint32_t kSceneThirdCaption = 0x802D36D4u;
inline constexpr uint32_t kSceneSpeed = 0x802D36D8u;
inline constexpr uint32_t kSceneFighter = 0x802D36D9u;        // character number
inline constexpr uint32_t kSceneFighterVariant = 0x802D36DAu;
inline constexpr uint32_t kFeFighterRowFlags = 0x802C84A2u;
inline constexpr uint32_t kMappedVariant = 0x802D36F0u;       // variant of the screen data mapped last
inline constexpr uint32_t kSceneJumpTable = 0x80293758u;
inline constexpr uint32_t kSceneSpriteList = 0x80291830u;     // called before each sprite pass
inline constexpr uint32_t kFeMatrixPool = 0x802C9DE8u;         // `fe_matrix_pool`
inline constexpr uint32_t kReflectionRecord = 0x802D3430u;     // look-at record of the glyph text

// The title image block: read from the cartridge, inflated for the title screen.
inline constexpr uint32_t kTitleImageRom = 0x00A73970u;
inline constexpr uint32_t kTitleImageRomBytes = 0x3FE0u;
inline constexpr uint32_t kTitleImagePacked = 0x8007F7F0u;
inline constexpr uint32_t kTitleImage = 0x8008E910u;
inline constexpr uint32_t kTitleImageWork = 0x8007D7F0u;
// Page 5 of the menu pages draws with a matrix pool of its own per parity, over the title
// image's work area, in place of the frame's area.
inline constexpr uint32_t kPakPagePoolSize = 0x11120u;
inline constexpr uint32_t kPakPagePoolSlots = kPakPagePoolSize / 64u;  // 1,092 matrices
inline constexpr uint32_t kStagingBuffer = 0x800F3F60u;  // staging buffer: the particle effect's record, screen data, Pak notes

// Neighbours in the main code.
using boot_ram::kResetType;
using boot_vram::kInflate;
using boot_vram::kRomDmaRead;
using os_vram::kMesgSend;
using os_vram::kNoop80036CA0;
using mainloop::callee::kViBlack;
using mainloop::callee::kViSetMode;
using mainloop::callee::kViSetSpecialFeatures;
using mainloop::callee::kMusicChange;
using mainloop::callee::kMusicPlay;
using mainloop::callee::kControllerStartRead;
using mainloop::callee::kControllerRead;
using mainloop::callee::kCameraProjectionSetup;
using mainloop::callee::kMtxPerspective;
inline constexpr uint32_t kMtxLookatHilite = 0x800336BCu;
inline constexpr uint32_t kMtxTranslate = 0x800337C8u;
inline constexpr uint32_t kMtxScale = 0x80033F24u;
inline constexpr uint32_t kMtxRotate = 0x800339B4u;
inline constexpr uint32_t kMtxLookat = 0x80033E50u;
inline constexpr uint32_t kRandomQuadratic = 0x80032F20u;
inline constexpr uint32_t kViewSetup = 0x800129A0u;
using mainloop::kCurrentTaskPointer;
using mainloop::kFrameTask;
using mainloop::kFrameTaskSize;
using mainloop::kTaskDoneMessage;
using mainloop::kGfxTaskQueue;
using mainloop::kViewContext;
using mainloop::kFightRunState;
using mainloop::kSpecialMatchKind;
using mainloop::kSceneNumber;
using mainloop::kFightMusicTrack;
using mainloop::kInfoBandFlag;  // `game_type4_flag` of the front end's texts
using settings::kRecordDirectory;
using settings::kLadderPosition;
using mainloop::kTvTypeWord;
using mainloop::kViModeNtsc;  // the VI mode table: 80-byte records
using settings::kSettingsBlock;
using settings::kSettingsMatchKind;
using mainloop::kPadPointerTable;
using mainloop::kPresentPads;
using audio_ram::kControllerCount;
using scene_ram::kRdpListBuffers;  // `rdp_list_buffers`: 1600 bytes per parity
inline constexpr uint32_t kRdpListSize = 1600u;
inline constexpr uint32_t kGetTimeDedara = 0x80041100u;
inline constexpr uint32_t kSoundsStopMask1 = 0x8002F89Cu;
inline constexpr uint32_t kSoundsStopMask3 = 0x8002F8DCu;
using boot_ram::kImageSlotIndex;
using boot_ram::kSegmentEntry;
using boot_ram::kSpriteKind;  // the sprite lookup's mode byte
using boot_vram::kLoadSegment;
using boot_vram::kSpriteRecordLoad;
using mainloop::callee::kSpriteTableLookup;
using mainloop::callee::kCameraMatricesBuild;
using mainloop::callee::kSoundPlay;
using mainloop::kSoundBankPtr;
using mainloop::kSpanCursor;
using camera_ram::kCameraMoveTimer;
using camera_ram::kCameraPosition;
using camera_ram::kCameraPitch;
using camera_ram::kCameraYaw;
using camera_ram::kCameraRoll;
inline constexpr uint32_t kSceneSetupPresentation = 0x8001C56Cu;
using sprites_ram::kBlitPrimAlpha;
inline constexpr uint32_t kSceneSoundRef = 0x8004A148u;  // receives the scene's started sound

}  // namespace bmk::translated::frontend
