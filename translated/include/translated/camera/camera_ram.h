#pragma once
// Named game-RAM addresses of the game camera: the camera record, its matrix block and
// move words, the pose and move tables, the constants of the resident data that the camera
// and the placement routines read, and the fight words the camera reads or writes.
#include <cstdint>

#include "translated/arenas/scene_ram.h"
#include "translated/fight/fight_ram.h"

namespace bmk::translated::camera_ram {

// --- Camera record --------------------------------------------------------------------------
inline constexpr uint32_t kCameraRange = 0x800694A0u;          // `camera_range`, world units
inline constexpr uint32_t kCameraRangeMode = 0x800694A4u;      // `camera_range_mode`, byte
inline constexpr uint32_t kCameraSavedPose = 0x800694A8u;      // `camera_saved_pose`, a pose
inline constexpr uint32_t kCameraPosition = 0x800694BCu;       // `camera_position`: x, then y and z
inline constexpr uint32_t kCameraY = 0x800694C0u;              // y of `camera_position` (up)
inline constexpr uint32_t kCameraZ = 0x800694C4u;              // z of `camera_position`
inline constexpr uint32_t kCameraPitch = 0x800694C8u;          // `camera_pitch`, degrees
inline constexpr uint32_t kCameraYaw = 0x800694CCu;            // `camera_yaw`, degrees
inline constexpr uint32_t kCameraRoll = 0x800694D0u;           // `camera_roll`, degrees
inline constexpr uint32_t kCameraSpinAngle = 0x800694E4u;      // `camera_spin_angle`
inline constexpr uint32_t kCameraVerticalSpeed = 0x800694E8u;  // `camera_vertical_speed`
inline constexpr uint32_t kCameraSpinSpeed = 0x800694ECu;      // `camera_spin_speed`

// Fields of a `camera_pose` (also the layout of `camera_position`, `camera_pitch`, `camera_yaw`).
inline constexpr uint32_t kPoseX = 0x00u;
inline constexpr uint32_t kPoseY = 0x04u;
inline constexpr uint32_t kPoseZ = 0x08u;
inline constexpr uint32_t kPosePitch = 0x0Cu;
inline constexpr uint32_t kPoseYaw = 0x10u;
inline constexpr uint32_t kPoseSize = 20u;

// --- Matrix block: pairs of float matrices, the current member at + 64 x frame parity -------
inline constexpr uint32_t kCameraMatrixBlock = 0x800694F0u;     // `camera_matrix_block`: T x Ryr pair
inline constexpr uint32_t kCameraViewMatrix = 0x80069570u;      // T x Ryr x Rp pair
inline constexpr uint32_t kCameraProjectionMatrix = 0x800695F0u;  // one matrix
inline constexpr uint32_t kCameraPitchMatrix = 0x80069630u;     // Rp pair
inline constexpr uint32_t kCameraTranslationMatrix = 0x800696B0u;  // T pair
inline constexpr uint32_t kCameraYawRollMatrix = 0x80069730u;   // Ryr pair
inline constexpr uint32_t kMatrixSize = 64u;

// --- Move words -------------------------------------------------------------------------------
inline constexpr uint32_t kCameraStep = 0x800697B0u;        // `camera_step`
inline constexpr uint32_t kCameraMoveTimer = 0x800697B4u;   // `camera_move_timer`
inline constexpr uint32_t kCameraMoveLength = 0x800697B8u;  // `camera_move_length`

// --- Tables of the resident data ---------------------------------------------------------------
inline constexpr uint32_t kCameraPoseTable = 0x800449A8u;   // `camera_pose_table`, 20 bytes per scene
inline constexpr uint32_t kCameraMoveTable = 0x80044AACu;   // `camera_move_table`, 40 bytes per scene
inline constexpr uint32_t kMoveEntrySize = 40u;
inline constexpr uint32_t kMoveVerticalStep = 0x14u;        // float: added to the vertical speed
inline constexpr uint32_t kMoveVerticalFloor = 0x18u;       // float: lowest vertical speed
inline constexpr uint32_t kMoveLength = 0x1Cu;              // float: frames of the opening move
inline constexpr uint32_t kMoveSettleLength = 0x20u;        // float: frames of the settling
inline constexpr uint32_t kSceneCameraFlags = 0x80044CB4u;  // `scene_camera_flags`, one byte per scene
inline constexpr uint32_t kFlagSpin = 0x01u;
inline constexpr uint32_t kFlagKeepX = 0x02u;
inline constexpr uint32_t kFlagKeepYaw = 0x04u;

// --- Constants of the resident data -------------------------------------------------------------
inline constexpr uint32_t kFarPlane = 0x80048C40u;             // float
// Behaviours 3 and 4.
inline constexpr uint32_t kPitchLimitScene7 = 0x80048C44u;     // float
inline constexpr uint32_t kGrowthScene7 = 0x80048C48u;         // float
inline constexpr uint32_t kGrowthScene8 = 0x80048C50u;         // float
inline constexpr uint32_t kGrowthOther = 0x80048C58u;          // float
inline constexpr uint32_t kMoveFloorScene8 = 0x80048C5Cu;      // floats: threshold, first and second addend
inline constexpr uint32_t kSettlePitchLimitScene1 = 0x80048C68u;  // float
inline constexpr uint32_t kSpinSpeedIncrease = 0x80048C70u;    // double
inline constexpr uint32_t kSettleFloorScene1 = 0x80048C78u;    // float
inline constexpr uint32_t kSettleFloorScene8 = 0x80048C7Cu;    // floats: threshold, first and second addend
// Follow camera.
inline constexpr uint32_t kFollowDistanceMax = 0x80048C88u;    // float, world units
inline constexpr uint32_t kDirectionLengthZero = 0x80048C90u;  // double
inline constexpr uint32_t kYawRuleSide = 0x80048C98u;          // doubles: factor, divisor
inline constexpr uint32_t kYawRuleOther = 0x80048CA8u;         // doubles: factor, divisor
inline constexpr uint32_t kOrbitBaseNegative = 0x80048CB8u;    // doubles: factor, divisor, offset
inline constexpr uint32_t kOrbitBasePositive = 0x80048CD0u;    // doubles: factor, divisor, offset
inline constexpr uint32_t kOrbitAngleOffset = 0x80048CE8u;     // double
inline constexpr uint32_t kEyeHeightScene11 = 0x80048CF0u;     // floats: scene 11 mode 1, other modes, mode 1
inline constexpr uint32_t kSceneDispatchTable = 0x80048CFCu;   // 13 words
// Scene limits.
inline constexpr uint32_t kLimitScene0ZMax = 0x80048D30u;
inline constexpr uint32_t kLimitScene1X = 0x80048D34u;
inline constexpr uint32_t kLimitScene2XMin = 0x80048D38u;
inline constexpr uint32_t kLimitScene2ZMax = 0x80048D3Cu;
inline constexpr uint32_t kLimitScene3YMin = 0x80048D40u;
inline constexpr uint32_t kLimitScene3XRef = 0x80048D44u;
inline constexpr uint32_t kLimitScene8Z = 0x80048D48u;
inline constexpr uint32_t kLimitScene8Y = 0x80048D4Cu;
inline constexpr uint32_t kLimitScene8ZMax = 0x80048D50u;
// Common tail.
inline constexpr uint32_t kPitchDistanceMin = 0x80048D58u;     // double
inline constexpr uint32_t kPitchDivisorFixed = 0x80048D60u;    // double
inline constexpr uint32_t kPitchDegrees = 0x80048D68u;         // doubles: factor, divisor
inline constexpr uint32_t kScene2StartPosition = 0x80048D78u;  // floats x, y, z
inline constexpr uint32_t kOrbitSinRadians = 0x80048D88u;      // doubles: factor, divisor
inline constexpr uint32_t kOrbitCosRadians = 0x80048D98u;      // doubles: factor, divisor
inline constexpr uint32_t kScene12OrbitEndZ = 0x80048DA8u;     // float
// Placement.
inline constexpr uint32_t kSizeConstant = 0x80048DACu;         // float K of the size factor
// Arcsine (doubles).
inline constexpr uint32_t kAsinP = 0x80048DB8u;                // p0..p4
inline constexpr uint32_t kAsinQ = 0x80048DE0u;                // q0..q3
inline constexpr uint32_t kAsinR = 0x80048E10u;                // r0..r2
inline constexpr uint32_t kAsinS = 0x80048E28u;                // s0..s2
inline constexpr uint32_t kAsinOne = 0x80048E48u;
inline constexpr uint32_t kAsinMinusOne = 0x80048E50u;
inline constexpr uint32_t kAsinQuarter = 0x80048E58u;
inline constexpr uint32_t kAsinHalf = 0x80048E60u;
inline constexpr uint32_t kAsinMinusQuarter = 0x80048E68u;
inline constexpr uint32_t kAsinMinusHalf = 0x80048E70u;
inline constexpr uint32_t kAsinBound = 0x80048E78u;

// --- Scene state read by the camera -----------------------------------------------------------------
using scene_ram::kSceneScale;  // float: world units per scene unit

// --- Fight words read or written by the camera -------------------------------------------------------
using fight_ram::kPairDistance;  // `player_pair_geometry`: distance word
using fight_ram::kPairSide;  // side word, 0 or 1
using fight_ram::kPairDirection;  // two integer components
using fight_ram::kPairDirectionFloats;  // two float components
inline constexpr uint32_t kGroundViewTimer = 0x801D886Cu;     // `ground_view_timer`
using fight_ram::kFightEndCountdown;  // `fight_end_countdown`
using fight_ram::kRoundEndCountdown;  // `round_end_countdown`
inline constexpr uint32_t kSceneEventFlag = 0x801D7E87u;      // `scene_event_flag`
inline constexpr uint32_t kCameraShakeHeight = 0x801D7457u;   // signed byte: this frame's shake
inline constexpr uint32_t kScene6SettleBytes = 0x801C4261u;   // `scene6_settle_bytes`, two bytes

}  // namespace bmk::translated::camera_ram
