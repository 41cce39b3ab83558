#pragma once
// N64 addresses of the routines of other areas that the main loop calls. They are reached
// through the function table, so each may live in any area (or be a fake in a test).
// Routines another area names already are imported from it.
#include <cstdint>

#include "translated/boot/routines.h"

namespace bmk::translated::mainloop::callee {

// Replacements of console OS routines (named with the boot segment's calls).
using os_vram::kMesgQueueCreate;
using os_vram::kMesgRecv;
using os_vram::kMesgSend;
using os_vram::kNoop80002C20;
using os_vram::kNoop80002CA0;
using os_vram::kNoop80036CA0;
using os_vram::kSetEventMesg;
using os_vram::kViSwapBuffer;
inline constexpr uint32_t kViBlack = 0x800368C0u;
inline constexpr uint32_t kViSetMode = 0x80003C60u;
inline constexpr uint32_t kViSetSpecialFeatures = 0x80032AD0u;

// Boot segment and the resident loaders of the boot area.
using boot_vram::kAssetRecordLoad;
using boot_vram::kFighterPalettesLoad;
using boot_vram::kFightTlbSetup;
using boot_vram::kInflate;
using boot_vram::kLoadSegment;
using boot_vram::kMainQueueSetup;
using boot_vram::kMemClear;
using boot_vram::kRomDmaRead;
using boot_vram::kRomDmaReadBlocks;
using boot_vram::kSchedulerAddClient;
using boot_vram::kSchedulerInit;
using boot_vram::kSegmentBuffersAssign;
using boot_vram::kSegmentEntryInit;
using boot_vram::kSegmentRecordRead;
using boot_vram::kSpriteSetLoad;

// 3D model drawing.
inline constexpr uint32_t kDraw3dScene = 0x80012BCCu;
inline constexpr uint32_t kDraw3dSceneLate = 0x800131F4u;
inline constexpr uint32_t kMatrixPoolReset = 0x8001C5E0u;
inline constexpr uint32_t kEffectListDraw = 0x80026B98u;

// Screen composition and draw helpers.
inline constexpr uint32_t kGameBuffersSetup = 0x80024D40u;
inline constexpr uint32_t kSegmentEntries69Init = 0x800253B4u;
inline constexpr uint32_t kDraw2dLayer = 0x80025430u;
inline constexpr uint32_t kDraw2dPanel = 0x80026798u;
inline constexpr uint32_t kAnimCountersStep = 0x80026B00u;
inline constexpr uint32_t kOrthoMatrixInit = 0x80027CB0u;
inline constexpr uint32_t kDrawOverlayImageList = 0x80028140u;
inline constexpr uint32_t kFxTimerStep = 0x800285D4u;
inline constexpr uint32_t kFxTableUpdate = 0x800286A0u;
inline constexpr uint32_t kParticleBurstsReset = 0x8002962Cu;
inline constexpr uint32_t kParticleBurstSpawn = 0x80029660u;
inline constexpr uint32_t kParticleBurstsUpdate = 0x8002996Cu;
inline constexpr uint32_t kParticleBurstsDraw = 0x80029A9Cu;

// Sprites.
inline constexpr uint32_t kSpriteTableLookup = 0x8001D824u;
inline constexpr uint32_t kDrawTrackedSprites = 0x8001E0F4u;
inline constexpr uint32_t kSpriteObjectDraw = 0x80021BACu;

// Camera.
inline constexpr uint32_t kCameraProjectionSetup = 0x8002B680u;
inline constexpr uint32_t kCameraSetRangeMode = 0x8002B750u;
inline constexpr uint32_t kCameraMatricesBuild = 0x8002B854u;
inline constexpr uint32_t kTrackedPointToScene = 0x8002B990u;
inline constexpr uint32_t kPointToScene = 0x8002BA14u;
inline constexpr uint32_t kCameraUpdate = 0x8002BA70u;

// Arena scenes.
inline constexpr uint32_t kSceneFrameUpdate = 0x8001AA38u;
inline constexpr uint32_t kSceneCounterStep = 0x8001AA70u;
inline constexpr uint32_t kSceneDirectionSet = 0x8001AAE0u;

// Placement helpers and sound control.
inline constexpr uint32_t kPointProject = 0x8002DB68u;
inline constexpr uint32_t kDepthScale = 0x8002DC74u;
inline constexpr uint32_t kSoundPlay = 0x8002F594u;
inline constexpr uint32_t kSoundStop = 0x8002F798u;
inline constexpr uint32_t kSoundEventPost = 0x8002F8FCu;
inline constexpr uint32_t kSoundClassVolumeSet = 0x8002F960u;
inline constexpr uint32_t kFunc8003021C = 0x8003021Cu;
inline constexpr uint32_t kFunc800302E0 = 0x800302E0u;
inline constexpr uint32_t kDrawText2d = 0x80030558u;

// Audio driver and controllers.
inline constexpr uint32_t kAudioInit = 0x8002A380u;
inline constexpr uint32_t kMusicPlay = 0x8002A718u;
inline constexpr uint32_t kMusicChange = 0x8002A790u;
inline constexpr uint32_t kMusicSetVolume = 0x8002A928u;
inline constexpr uint32_t kControllerSetup = 0x8002B3A0u;
inline constexpr uint32_t kControllerInit = 0x8002B41Cu;
inline constexpr uint32_t kControllerStartRead = 0x8002B58Cu;
inline constexpr uint32_t kControllerRead = 0x8002B5B0u;

// Math.
inline constexpr uint32_t kMtxPerspective = 0x80032EC0u;
inline constexpr uint32_t kSinF = 0x80036970u;
inline constexpr uint32_t kCosF = 0x80036B30u;

// Overlays.
inline constexpr uint32_t kFrontEndMain = 0x801ACB20u;
inline constexpr uint32_t kFightInit = 0x801AD900u;
inline constexpr uint32_t kFightFrame = 0x801AE460u;

}  // namespace bmk::translated::mainloop::callee
