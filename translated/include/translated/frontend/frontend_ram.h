#pragma once
// Named addresses of the front end: its working RAM, the overlay data its core reads and
// the routines of the overlay that the core calls or hands to the screen runner.
#include <cstdint>

#include "translated/audio/driver.h"
#include "translated/boot/ram.h"
#include "translated/boot/routines.h"
#include "translated/arenas/scene_ram.h"
#include "translated/camera/camera_ram.h"
#include "translated/mainloop/callees.h"
#include "translated/mainloop/mainloop_ram.h"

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
inline constexpr uint32_t kTransitionStateByte = 0x802D373Au;

// Overlay data (kept from the overlay image).
inline constexpr uint32_t kFeFlameOn = 0x801CE504u;
inline constexpr uint32_t kFeMessageSlot = 0x801CE508u;     // `fe_message_slot`
inline constexpr uint32_t kFeDrawCountdown = 0x801CE50Cu;
inline constexpr uint32_t kFeFadeList = 0x801CE510u;        // static list called by the reset fade
inline constexpr uint32_t kFeControllerCount = 0x802829D0u;

// The per-parity display-list buffers of the front end's frames.
inline constexpr uint32_t kFeDisplayList0 = mainloop::kDisplayListArea;
inline constexpr uint32_t kFeDisplayList1 = 0x80076130u;
inline constexpr uint32_t kFeDisplayListSize = 28800u;
// The two frame buffers, back to back.
inline constexpr uint32_t kFeFrameBuffer0 = boot_ram::kStagingArea;
inline constexpr uint32_t kFeFrameBuffer1 = 0x8036A000u;
inline constexpr uint32_t kFeFrameBuffersSize = 0x12C000u;

// Settings block fields read by the core.
inline constexpr uint32_t kGameType = 0x80127C40u;  // `game_type`

// Routines of the front-end core.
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
inline constexpr uint32_t kFeViModeUpdate = 0x801AEA04u;
inline constexpr uint32_t kFeSetMode = 0x801AEC64u;
inline constexpr uint32_t kFeStartMatch = 0x801AEE04u;
inline constexpr uint32_t kFeViewSetup = 0x801B03E4u;
inline constexpr uint32_t kFeFlagsTest = 0x801B0614u;
inline constexpr uint32_t kFeElementsRun = 0x801B0624u;

// Routines of the other front-end screens, reached by address.
inline constexpr uint32_t kMenuSelectSetup = 0x801B4D50u;
inline constexpr uint32_t kRecordsResetCurrent = 0x801B52A0u;
inline constexpr uint32_t kSelectionLogic = 0x801B5750u;      // func_801B5750
inline constexpr uint32_t kFlameEffectStep = 0x801BCC54u;
inline constexpr uint32_t kFeControllerPoll = 0x801BE240u;
inline constexpr uint32_t kTitleLogic = 0x801BE3CCu;          // func_801BE3CC
inline constexpr uint32_t kRecordsLogic = 0x801C0C8Cu;        // func_801C0C8C
inline constexpr uint32_t kRecordsDraw = 0x801C1754u;         // func_801C1754
inline constexpr uint32_t kPresentationLogic = 0x801C3AACu;    // func_801C3AAC
inline constexpr uint32_t kPresentation3dScreen = 0x801C3390u;
inline constexpr uint32_t kParticleEffectDraw = 0x801C4E10u;
inline constexpr uint32_t kSceneScreenDraw = 0x801C5210u;     // func_801C5210
inline constexpr uint32_t kSceneScreenLogic = 0x801C5750u;    // func_801C5750
inline constexpr uint32_t kPresentationSceneScreen = 0x801C6268u;
inline constexpr uint32_t kTransitionLogic = 0x801C81CCu;     // func_801C81CC
inline constexpr uint32_t kRunEndDraw = 0x801C82E0u;          // func_801C82E0
inline constexpr uint32_t kRunEndLogic = 0x801C87E0u;         // func_801C87E0
inline constexpr uint32_t kMenuDraw = 0x801CAAD0u;            // func_801CAAD0
inline constexpr uint32_t kMenuLogic = 0x801CB9BCu;           // func_801CB9BC

// Neighbours in the main code.
inline constexpr uint32_t kGetTimeDedara = 0x80041100u;
inline constexpr uint32_t kSoundsStopMask1 = 0x8002F89Cu;
inline constexpr uint32_t kSoundsStopMask3 = 0x8002F8DCu;

}  // namespace bmk::translated::frontend
