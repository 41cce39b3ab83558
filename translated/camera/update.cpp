// The camera step of a frame. By the camera behaviour byte it follows the fighters
// (target between them, distance, yaw and an eye on a circle around the target, then the
// scene's limits and the common tail: settle smoothing, pitch from height, timed moves and
// the shake), plays the scripted opening move, or settles after it.
#include <cmath>

#include "camera_kit.h"
#include "translated/camera/routines.h"
#include "translated/math/trig.h"

namespace bmk::translated {

using namespace camera_ram;
using namespace camera_detail;

namespace {

// All the registrations below measure their size to this one end, so the scene entries and the
// tail lie inside the range of camera_update. The same address is where camera_pose_blend starts.
constexpr uint32_t kRoutineEnd = 0x8002D864u;

// The routine's 200-byte frame. The head's words, then the tail's.
constexpr int64_t kFrame = 200;
// Written once by camera_update, then reloaded either by its own epilogue or by the tail,
// whichever closes the frame.
constexpr int64_t kRa = 0x14;
// 0xCC is 204, the 200 bytes of the frame plus 4, so this slot lies above the frame and outlives
// no more than the caller's own call.
constexpr int64_t kSecondRecord = 0xCC;   // a1, in the caller's argument area
// 1 in the scenes that recompute kPairSide from the fighters' direction, and back to 0 once that
// has been done.
constexpr int64_t kSceneFlag = 0x6F;      // byte
// This and the growth below are used by behaviour 3 alone, to carry two locals across the call of
// camera_pose_blend.
constexpr int64_t kStepLimit = 0xA4;
constexpr int64_t kStepGrowth = 0xA0;
// The follow target in scene units. follow_target writes all three words; the eye placement reads
// them, and the tail reads the height again for the pitch.
constexpr int64_t kTargetX = 0xC4;
constexpr int64_t kTargetY = 0xC0;
constexpr int64_t kTargetZ = 0xBC;
// The scene scale as the tail will use it. It must be in place before the tail runs, which takes
// it from here and not from game RAM.
constexpr int64_t kScaleCopy = 0x30;
// Already divided by the scene scale and bounded; the tail multiplies it by the scale again to get
// back to world units.
constexpr int64_t kFollowDistance = 0x9C;
// Shares its offset with kHeight. The head has finished with the direction when the tail stores
// the height there.
constexpr int64_t kDirection = 0x78;        // double
constexpr int64_t kDirectionLength = 0x80;  // double
constexpr int64_t kOrbitBase = 0xB8;
constexpr int64_t kOrbitAngle = 0xB0;
// Holds the sine already multiplied by the follow distance, which makes it an offset in scene
// units.
constexpr int64_t kOrbitSine = 0xAC;
constexpr int64_t kSavedXCopy = 0x48;
constexpr int64_t kSavedYCopy = 0x38;
constexpr int64_t kSavedZCopy = 0x40;
constexpr int64_t kDiffX = 0x24;
constexpr int64_t kDiffY = 0x20;
constexpr int64_t kDiffZ = 0x1C;
constexpr int64_t kHeight = 0x78;   // double
// 1 while a timed move runs, so the pitch then takes its computed value at once.
constexpr int64_t kDivisor = 0x90;  // R of the smoothing

// Camera behaviours.
constexpr uint32_t kBehaviourFollow = 1;
// Behaviour 3 turns into 4 when its timer runs out, and 4 turns into 0, which camera_update leaves
// alone.
constexpr uint32_t kBehaviourMove = 3;
constexpr uint32_t kBehaviourSettle = 4;
using mainloop::kFightRunState;  // the camera behaviour byte

// Fields of a tracked-point record and of a fight object.
constexpr int64_t kPointWorldZ = 0x08;
// These three are floats in scene units, filled by tracked_point_to_scene, with y as the height.
// kPointWorldZ above is the integer world height of the same record.
constexpr int64_t kPointX = 0x0C;
constexpr int64_t kPointY = 0x10;
constexpr int64_t kPointZ = 0x14;
using fight_ram::kObjVerticalVelocity;

// Pose and move-table entries of a scene.
uint32_t move_entry(uint32_t scene) { return kCameraMoveTable + kMoveEntrySize * scene; }
// Entries start with a pose and continue with the move's own floats, so both the kPose and the
// kMove offsets are valid here.
float move_f(const uint8_t* rdram, uint32_t scene, uint32_t off) { return rdf(rdram, move_entry(scene) + off); }
// The pitch of entry 1 of the move table, which behaviours 3 and 4 overwrite.
constexpr uint32_t kScene1MovePitch = kCameraMoveTable + kMoveEntrySize * 1 + kPosePitch;

// The saved pose is the camera's memory between frames: smoothing starts from it and the timed
// moves use it as an end point.
float saved(const uint8_t* rdram, uint32_t field) { return rdf(rdram, kCameraSavedPose + field); }
void set_saved(uint8_t* rdram, uint32_t field, float v) { wrf(rdram, kCameraSavedPose + field, v); }

// Unsigned to float by way of the signed conversion. 0x80000000 converts to -2147483648, and
// adding 4294967296 gives 2147483648.
float ufloat(uint32_t v) {
    float f = static_cast<float>(static_cast<int32_t>(v));
    if (static_cast<int32_t>(v) < 0) f = f + 4294967296.0f;
    return f;
}
// The negation is done unsigned, so the most negative integer gives 0x80000000 without signed
// overflow.
uint32_t iabs(int32_t v) { return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v); }

// The positions that the head leaves in registers, read and written through them.
float pos(const uint8_t* rdram, int64_t r) { return dedara::lwc1(rdram, reg(u32(r))); }
// The register holds an N64 address, which is sign-extended from 32 bits before use; a write goes
// straight to the camera's fields in game RAM.
void set_pos(uint8_t* rdram, int64_t r, float v) { dedara::swc1(rdram, reg(u32(r)), v); }
// Depends on dispatch_registers having put the range mode in v1 and the constant 1 in a2, and on
// no call having replaced them since.
bool range_mode_one(const DedaraContext* ctx) { return ctx->v1 == ctx->a2; }

// --- Scene limits ------------------------------------------------------------------------------

void limits_scene0(uint8_t* rdram, DedaraContext* ctx) {
    // v0 is the address of the camera's z; only the far side is bounded.
    const float zmax = rdf(rdram, kLimitScene0ZMax);
    if (pos(rdram, ctx->v0) > zmax) set_pos(rdram, ctx->v0, zmax);
}

// Gives the eye a minimum height in the two outer zones of x and leaves x alone. At x = 300 a
// height of 250 becomes 300; between the two zones there is no minimum.
void limits_scene1(uint8_t* rdram, DedaraContext* ctx) {
    const float x = pos(rdram, ctx->t4);
    const float y = pos(rdram, ctx->t0);
    if (x < rdf(rdram, kLimitScene1X)) {
        if (y < 350.0f) set_pos(rdram, ctx->t0, 350.0f);
    } else if (x > 270.0f && y < 300.0f) {
        set_pos(rdram, ctx->t0, 300.0f);
    }
}

// Bounds x on both sides, z and the height from above, then adds the shake.
void limits_scene2(uint8_t* rdram, DedaraContext* ctx) {
    const float x = pos(rdram, ctx->t4);
    if (x > 79.0f) {
        set_pos(rdram, ctx->t4, 79.0f);
    } else if (x < rdf(rdram, kLimitScene2XMin)) {
        set_pos(rdram, ctx->t4, rdf(rdram, kLimitScene2XMin));
    }
    if (pos(rdram, ctx->v0) > rdf(rdram, kLimitScene2ZMax)) set_pos(rdram, ctx->v0, rdf(rdram, kLimitScene2ZMax));
    if (pos(rdram, ctx->t0) > 1000.0f) set_pos(rdram, ctx->t0, 1000.0f);
    // The shake byte is signed and is added after the cap of 1000, so it can carry the eye past
    // it: a shake of 3 at the cap gives 1060.
    const int32_t shake = dedara::lb(rdram, at(kCameraShakeHeight));
    set_pos(rdram, ctx->t0, pos(rdram, ctx->t0) + static_cast<float>(20 * shake));
}

// Range mode 1 has only a minimum height. The other modes raise the eye by a third of its distance
// in x from a reference point, so 30 units to either side add 10.
void limits_scene3(uint8_t* rdram, DedaraContext* ctx) {
    if (range_mode_one(ctx)) {
        if (pos(rdram, ctx->t0) < rdf(rdram, kLimitScene3YMin)) set_pos(rdram, ctx->t0, rdf(rdram, kLimitScene3YMin));
        return;
    }
    const float x = pos(rdram, ctx->t4);
    const float ref = rdf(rdram, kLimitScene3XRef);
    float d = x - ref;
    if (x < ref) d = neg(d);
    set_pos(rdram, ctx->t0, d / 3.0f + pos(rdram, ctx->t0));
}

// Applies in range mode 1 only and bounds x by a limit that depends on the yaw.
void limits_scene4(uint8_t* rdram, DedaraContext* ctx) {
    if (!range_mode_one(ctx)) return;
    const float a = rdf(rdram, kCameraYaw);
    const float x = pos(rdram, ctx->t4);
    if (x > 50.0f && a < 180.0f) {
        set_pos(rdram, ctx->t4, 50.0f);
        return;
    }
    // fpr 16 holds 360 from dispatch_registers. Above a yaw of 180 the limit widens by 3 units for
    // each degree short of a full turn: at 350 it is 10 * 3 + 50 = 80.
    const float t = (dedara::fpr_s(ctx, 16) - a) * 3.0f + 50.0f;
    if (x > t && a > 180.0f) set_pos(rdram, ctx->t4, t);
}

// Here the 360 in fpr 16 serves as a height: the minimum where z is below -200. The second test
// reads the height again, so it sees the result of the first.
void limits_scene6(uint8_t* rdram, DedaraContext* ctx) {
    const float f16 = dedara::fpr_s(ctx, 16);
    if (pos(rdram, ctx->v0) < -200.0f && pos(rdram, ctx->t0) < f16) set_pos(rdram, ctx->t0, f16);
    if (pos(rdram, ctx->t4) > 580.0f && pos(rdram, ctx->t0) < 270.0f) set_pos(rdram, ctx->t0, 270.0f);
}

void limits_scene7(uint8_t* rdram, DedaraContext* ctx) {
    if (!range_mode_one(ctx)) return;
    if (pos(rdram, ctx->t4) < -300.0f) set_pos(rdram, ctx->t4, -300.0f);
    // The upper bound of x holds only while the scene's event flag is 0; the lower bound above
    // holds in either case.
    if (rd8(rdram, kSceneEventFlag) == 0 && pos(rdram, ctx->t4) > 700.0f) set_pos(rdram, ctx->t4, 700.0f);
    // t1 is the address of the saved yaw. The tail's steady finish copies that into the camera's
    // yaw, so this makes the camera face straight ahead.
    set_pos(rdram, ctx->t1, 0.0f);
}

// Past a threshold in z the minimum height rises one for one with z: 40 units beyond it, the eye
// must be 40 above the base height.
void limits_scene8(uint8_t* rdram, DedaraContext* ctx) {
    const float z0 = pos(rdram, ctx->v0);
    const float zt = rdf(rdram, kLimitScene8Z);
    if (z0 > zt) {
        const float v = (rdf(rdram, kLimitScene8Y) + z0) - zt;
        if (v > pos(rdram, ctx->t0)) set_pos(rdram, ctx->t0, v);
    }
    // The minimum height above was worked out from z before this bound. The cap of 2000 comes last
    // and so wins over that minimum.
    if (z0 > rdf(rdram, kLimitScene8ZMax)) set_pos(rdram, ctx->v0, rdf(rdram, kLimitScene8ZMax));
    if (pos(rdram, ctx->t0) > 2000.0f) set_pos(rdram, ctx->t0, 2000.0f);
}

// Changes the height only, by 7 units for each step of the signed shake byte.
void limits_scene11(uint8_t* rdram, DedaraContext* ctx) {
    const int32_t shake = dedara::lb(rdram, at(kCameraShakeHeight));
    set_pos(rdram, ctx->t0, pos(rdram, ctx->t0) + static_cast<float>(7 * shake));
}

// Pins x and the height, keeps z at 700 or more, and zeroes both the saved yaw and the camera's
// yaw, which undoes the yaw the follow step has just computed.
void limits_scene12(uint8_t* rdram, DedaraContext* ctx) {
    set_pos(rdram, ctx->t4, 110.0f);
    set_pos(rdram, ctx->t0, 146.0f);
    if (pos(rdram, ctx->v0) < 700.0f) set_pos(rdram, ctx->v0, 700.0f);
    set_pos(rdram, ctx->t1, 0.0f);
    wrf(rdram, kCameraYaw, pos(rdram, ctx->t1));
}

// --- Behaviours 3 and 4 -------------------------------------------------------------------------

// Scripted move toward the scene's move-table entry.
void move_before_blend(uint8_t* rdram, DedaraContext* ctx, uint32_t s, float limit, float growth) {
    // Written again on each frame of the move, so the countdown cannot run down while the move
    // lasts.
    wr8(rdram, kRoundEndCountdown, 100);
    // The blend overwrites the camera's pose, so x, z and yaw are first put back to the saved
    // starting values. Height and pitch go the other way, from camera to saved, because
    // move_after_blend steps them from there and replaces what the blend made of them.
    wrf(rdram, kCameraPosition, saved(rdram, kPoseX));
    set_saved(rdram, kPoseY, rdf(rdram, kCameraY));
    wrf(rdram, kCameraZ, saved(rdram, kPoseZ));
    set_saved(rdram, kPosePitch, rdf(rdram, kCameraPitch));
    wrf(rdram, kCameraYaw, saved(rdram, kPoseYaw));
    if (s == 1) wrf(rdram, kScene1MovePitch, 80.0f);
    // Locals do not last across the call that follows, so both values go through the frame to
    // move_after_blend.
    frame_set_f(rdram, ctx, kStepLimit, limit);
    frame_set_f(rdram, ctx, kStepGrowth, growth);
    // With a3 = 1 the blend gives the start pose a share of timer / length and the table entry the
    // rest. With 20 frames left of 80, the result is a quarter start and three quarters entry.
    ctx->a0 = reg(move_entry(s));
    ctx->a1 = rd32(rdram, kCameraMoveTimer);
    ctx->a2 = rd32(rdram, kCameraMoveLength);
    ctx->a3 = 1;
}

void move_after_blend(uint8_t* rdram, DedaraContext* ctx) {
    const float limit = frame_f(rdram, ctx, kStepLimit);
    const float growth = frame_f(rdram, ctx, kStepGrowth);
    const uint32_t s = scene_number(rdram);
    const uint32_t f = rd8(rdram, kSceneCameraFlags + s);
    // These two flags discard the blend's x or yaw and put the fixed starting value back.
    if (f & kFlagKeepX) wrf(rdram, kCameraPosition, saved(rdram, kPoseX));
    if (f & kFlagKeepYaw) wrf(rdram, kCameraYaw, saved(rdram, kPoseYaw));
    // The height moves by the speed from before this frame's step. With a speed of 4 and a step of
    // -1 it rises by 4, and the next frame uses 3.
    const float v = rdf(rdram, kCameraVerticalSpeed);
    wrf(rdram, kCameraVerticalSpeed, move_f(rdram, s, kMoveVerticalStep) + v);
    wrf(rdram, kCameraY, v + saved(rdram, kPoseY));
    // The floor is on the speed, not the height: it bounds how fast the camera can sink.
    if (move_f(rdram, s, kMoveVerticalFloor) > rdf(rdram, kCameraVerticalSpeed)) {
        wrf(rdram, kCameraVerticalSpeed, move_f(rdram, s, kMoveVerticalFloor));
    }
    // Below the threshold, the height is not set to it; the two constants stored after the
    // threshold are added to the present height.
    if (s == 8 && rdf(rdram, kMoveFloorScene8) > rdf(rdram, kCameraY)) {
        wrf(rdram, kCameraY, rdf(rdram, kMoveFloorScene8 + 8) + (rdf(rdram, kCameraY) + rdf(rdram, kMoveFloorScene8 + 4)));
    }
    if (s == 6) {
        wrf(rdram, kCameraPitch, saved(rdram, kPosePitch));
    } else {
        // A tenth of the remaining pitch, bounded above by the limit and then by a step that may
        // grow only by growth per frame. A difference of 30 gives 3, which a limit of 1.5 cuts to
        // 1.5.
        float q = (move_f(rdram, s, kPosePitch) - saved(rdram, kPosePitch)) / 10.0f;
        if (q > limit) q = limit;
        const float g = rdf(rdram, kCameraStep) + growth;
        // kCameraStep advances only on frames where it is the tighter bound, so the motion starts
        // gently and then runs at the tenth or the limit.
        if (q > g) {
            q = g;
            wrf(rdram, kCameraStep, g);
        }
        wrf(rdram, kCameraPitch, q + saved(rdram, kPosePitch));
    }
    // The frame that brings the timer to 0 does not store it, but goes on to hand over to the
    // settling behaviour.
    const uint32_t t = static_cast<uint32_t>(rd32(rdram, kCameraMoveTimer)) - 1u;
    if (t != 0) {
        wr32(rdram, kCameraMoveTimer, t);
        return;
    }
    wr8(rdram, kFightRunState, kBehaviourSettle);
    // The length is a float in the table and is cut toward zero. It has to be at least 1 after
    // that, because settle decrements the timer before it tests for 0.
    const int32_t n = dedara::trunc_w_s(move_f(rdram, s, kMoveSettleLength));
    wr32(rdram, kCameraMoveTimer, static_cast<uint32_t>(n));
    wr32(rdram, kCameraMoveLength, static_cast<uint32_t>(n));
    wrf(rdram, kCameraSpinAngle, 0.0f);
    set_saved(rdram, kPosePitch, rdf(rdram, kCameraPitch));
    // The saved yaw is the base to which settle adds the spin angle, so it must match the heading
    // at which the move ended. Scene 8 without the flag keeps the saved yaw it already has.
    if (f & kFlagKeepYaw) {
        set_saved(rdram, kPoseYaw, rdf(rdram, kCameraYaw));
    } else if (s != 8) {
        set_saved(rdram, kPoseYaw, move_f(rdram, s, kPoseYaw));
    }
}

// Settling after the move: pitch eased toward the entry's, optional spin.
void settle(uint8_t* rdram, uint32_t s, float limit, float growth) {
    // While this countdown runs the whole step is held: neither the timer nor the pose changes.
    if (rd8(rdram, kFightEndCountdown) != 0) return;
    // Scene 1 has a pitch limit of its own, and its entry now asks for 45 degrees in place of the
    // 80 used during the move.
    if (s == 1) {
        limit = rdf(rdram, kSettlePitchLimitScene1);
        wrf(rdram, kScene1MovePitch, 45.0f);
    }
    if (s == 6) {
        wr8(rdram, kScene6SettleBytes, 0xFF);
        wr8(rdram, kScene6SettleBytes + 1, 0xFF);
    }
    const int32_t t = rd32(rdram, kCameraMoveTimer);
    // The countdown is held at 100 until the timer falls to 50, then left alone for the last 50
    // frames.
    if (t >= 51) wr8(rdram, kRoundEndCountdown, 100);
    const uint32_t f = rd8(rdram, kSceneCameraFlags + s);
    if (f & kFlagSpin) {
        // Tested before the increase is added, so the final speed can end up to one increase above
        // the 6 tested here.
        if (6.0f > rdf(rdram, kCameraSpinSpeed)) {
            wrf(rdram, kCameraSpinSpeed, static_cast<float>(rdd(rdram, kSpinSpeedIncrease) +
                                                            static_cast<double>(rdf(rdram, kCameraSpinSpeed))));
        }
        // The angle is used first and advanced afterwards, so the first frame of a spin shows the
        // saved yaw itself.
        const float a = rdf(rdram, kCameraSpinAngle);
        wrf(rdram, kCameraYaw, saved(rdram, kPoseYaw) + a);
        wrf(rdram, kCameraSpinAngle, rdf(rdram, kCameraSpinSpeed) + a);
    }
    // As in the move, the old speed is applied first, but to the camera's own height, since no
    // blend has overwritten it here.
    const float v = rdf(rdram, kCameraVerticalSpeed);
    wrf(rdram, kCameraVerticalSpeed, move_f(rdram, s, kMoveVerticalStep) + v);
    wrf(rdram, kCameraY, v + rdf(rdram, kCameraY));
    if (move_f(rdram, s, kMoveVerticalFloor) > rdf(rdram, kCameraVerticalSpeed)) {
        wrf(rdram, kCameraVerticalSpeed, move_f(rdram, s, kMoveVerticalFloor));
    }
    // Scenes 6 and 1 stop at a fixed lowest height; scene 8 again adds two constants to the
    // present height instead.
    if (s == 6 && -2000.0f > rdf(rdram, kCameraY)) wrf(rdram, kCameraY, -2000.0f);
    if (s == 1 && rdf(rdram, kSettleFloorScene1) > rdf(rdram, kCameraY)) wrf(rdram, kCameraY, rdf(rdram, kSettleFloorScene1));
    if (s == 8 && rdf(rdram, kSettleFloorScene8) > rdf(rdram, kCameraY)) {
        wrf(rdram, kCameraY, rdf(rdram, kSettleFloorScene8 + 8) + (rdf(rdram, kCameraY) + rdf(rdram, kSettleFloorScene8 + 4)));
    }
    const float p = rdf(rdram, kCameraPitch);
    // The pitch is eased from where the camera is now, and this copy is the base to which the step
    // is added below.
    set_saved(rdram, kPosePitch, p);
    float q = (move_f(rdram, s, kPosePitch) - p) / 10.0f;
    // Bounded on both sides here, so the pitch can also fall by no more than the limit in a frame.
    // The growing step after it still bounds rises only.
    if (q > limit) q = limit;
    else if (neg(limit) > q) q = neg(limit);
    const float g = rdf(rdram, kCameraStep) + growth;
    if (q > g) {
        q = g;
        wrf(rdram, kCameraStep, g);
    }
    // t was read at the top and nothing in between writes the timer. When it reaches 0, the
    // behaviour byte becomes 0 and later frames leave the camera where it is.
    const uint32_t left = static_cast<uint32_t>(t) - 1u;
    wr32(rdram, kCameraMoveTimer, left);
    wrf(rdram, kCameraPitch, q + saved(rdram, kPosePitch));
    if (left == 0) wr8(rdram, kFightRunState, 0);
}

// --- Follow camera ---------------------------------------------------------------------------------

// Steps F1 to F4 up to the direction's square root: target, distance, direction.
void follow_target(uint8_t* rdram, DedaraContext* ctx, uint32_t s) {
    // Leaves the target, the bounded distance and the first direction component in the frame, and
    // the squared length in fpr 12, ready for the square root that camera_update calls next.
    const int64_t p = reg(u32(ctx->a0));
    const int64_t q = dedara::lw(rdram, ctx->sp + kSecondRecord);
    uint32_t m = rd8(rdram, kCameraRangeMode);
    if (m > 3) m = 0;  // the game's modes are 0 to 3; a higher one follows as mode 0
    const float scale = rdf(rdram, kSceneScale);
    const float px = dedara::lwc1(rdram, p + kPointX), py = dedara::lwc1(rdram, p + kPointY),
                pz = dedara::lwc1(rdram, p + kPointZ);
    const float qx = dedara::lwc1(rdram, q + kPointX), qy = dedara::lwc1(rdram, q + kPointY),
                qz = dedara::lwc1(rdram, q + kPointZ);
    // The midpoint of the two records, used by modes 0 and 1; modes 2 and 3 replace it with a
    // point tied to one record.
    float tx = static_cast<float>(static_cast<double>(px + qx) * 0.5);
    float tz = static_cast<float>(static_cast<double>(qz + pz) * 0.5);
    float ty;
    const uint32_t k1 = u32(rd32(rdram, kPairDirection));
    const uint32_t k2 = u32(rd32(rdram, kPairDirection + 4));
    // Mode 2 watches the first record from a point shifted along the pair direction, and mode 3
    // the second record shifted the opposite way. Outside scene 0 both aim lower by 5120 world
    // units.
    if (m == 2) {
        tx = static_cast<float>(static_cast<int32_t>(50u * k1)) / scale + px;
        tz = static_cast<float>(static_cast<int32_t>(50u * k2)) / scale + pz;
        ty = py;
        if (s != 0) ty = py - 5120.0f / scale;
    } else if (m == 3) {
        tx = qx - static_cast<float>(static_cast<int32_t>(50u * k1)) / scale;
        tz = qz - static_cast<float>(static_cast<int32_t>(50u * k2)) / scale;
        ty = qy;
        if (s != 0) ty = qy - 5120.0f / scale;
    } else {
        // The lower of the two heights, so one fighter leaving the ground does not pull the target
        // up.
        ty = qy < py ? qy : py;
    }
    frame_set_f(rdram, ctx, kTargetX, tx);
    frame_set_f(rdram, ctx, kTargetY, ty);
    frame_set_f(rdram, ctx, kScaleCopy, scale);

    // Height override.
    const uint32_t ground = rd8(rdram, kGroundViewTimer);
    // While this timer runs, the target height is the scene's base offset, whatever the heights of
    // the fighters; modes 2 and 3 keep their lowering.
    if (ground != 0) {
        ty = rdf(rdram, mainloop::kSceneOffset);
        if ((m == 2 || m == 3) && s != 0) ty = ty - 5120.0f / scale;
        frame_set_f(rdram, ctx, kTargetY, ty);
    }

    // Follow distance.
    const uint32_t range = u32(rd32(rdram, kCameraRange));
    const float lo = static_cast<float>(static_cast<int32_t>(range)) / scale;
    const float hi = rdf(rdram, kFollowDistanceMax) / scale;
    float d0;
    // The close-up view takes the smallest distance that the range mode allows.
    if (rd8(rdram, mainloop::kCloseupViewTimer) != 0) {
        d0 = lo;
    } else {
        // The wanted distance is normally twice the gap between the fighters. The larger of that
        // and the range is then compared with a measure of how far apart they are vertically and
        // how fast they move up or down.
        const uint32_t u = 2u * u32(rd32(rdram, kPairDistance));
        const float lim = ufloat(range > u ? range : u);
        const int32_t dz = static_cast<int32_t>(u32(dedara::lw(rdram, p + kPointWorldZ)) -
                                                u32(dedara::lw(rdram, q + kPointWorldZ)));
        const int32_t w0 = rd32(rdram, mainloop::kFightObject + kObjVerticalVelocity);
        const int32_t w1 = rd32(rdram, mainloop::kFightObject + mainloop::kFightObjectStride + kObjVerticalVelocity);
        // With range 98000, a gap of 30000 and no vertical speed, a height difference of 40000
        // gives e = 120000. That exceeds 98000, so the distance becomes 4 * 40000 = 160000 world
        // units. A difference of 30000 gives 90000 and keeps twice the gap, 60000.
        const int32_t e = static_cast<int32_t>(3u * (iabs(dz) + 2u * iabs(w1) + 2u * iabs(w0)));
        // The later conditions force the horizontal rule whatever the height difference.
        if (lim > static_cast<float>(e) || ground != 0 || s == 12 || (s == 7 && rd8(rdram, kSceneEventFlag) == 0)) {
            d0 = ufloat(u) / scale;
        } else {
            d0 = static_cast<float>(static_cast<int32_t>(4u * iabs(dz))) / scale;
        }
    }
    float d;
    // The lower bound is tested first and so wins if the two ever cross. The 60000 of the example
    // above would be raised to 98000 here.
    if (lo > d0) d = lo;
    else if (d0 > hi) d = hi;
    else d = d0;
    frame_set_f(rdram, ctx, kFollowDistance, d);

    // Direction.
    frame_set_f(rdram, ctx, kTargetZ, tz);
    float a, b;
    // Scene 2 takes the direction from the camera's present position to the target; the other
    // scenes use the direction of the pair.
    if (s == 2) {
        a = tx - rdf(rdram, kCameraPosition);
        b = tz - rdf(rdram, kCameraZ);
    } else {
        a = rdf(rdram, kPairDirectionFloats + 4);
        b = rdf(rdram, kPairDirectionFloats);
    }
    // Only the first component is needed after the square root, where it is divided by the length
    // to give the sine of the yaw. The second counts toward the length alone.
    frame_set_d(rdram, ctx, kDirection, static_cast<double>(a));
    const double ad = a, bd = b;
    dedara::fpr_s(ctx, 12) = static_cast<float>(ad * ad + bd * bd);
}

// Step F7 after the alignment: the saved yaw follows the yaw by at most 0.5 a frame and
// lags it by at most 45.
void smoothed_yaw(uint8_t* rdram) {
    // Needs the two angles within 180 degrees of each other, which angle_align_near has just
    // arranged. A saved yaw of 100 against a yaw of 90 becomes 99.5; against 40 it jumps to 85,
    // which is 45 away; within half a degree it takes the yaw itself.
    const float w = saved(rdram, kPoseYaw);
    const float c = rdf(rdram, kCameraYaw);
    if (w > c) {
        const float e = w - c;
        if (e > 45.0f) set_saved(rdram, kPoseYaw, c + 45.0f);
        else if (static_cast<double>(e) > 0.5) set_saved(rdram, kPoseYaw, static_cast<float>(static_cast<double>(w) - 0.5));
        else set_saved(rdram, kPoseYaw, c);
    } else if (c > w) {
        // The same rule with the signs turned: the saved yaw climbs by 0.5, or is pulled up to 45
        // below the yaw.
        const float e = w - c;
        if (-45.0f > e) set_saved(rdram, kPoseYaw, c + -45.0f);
        else if (-0.5 > static_cast<double>(e)) set_saved(rdram, kPoseYaw, static_cast<float>(static_cast<double>(w) + 0.5));
        else set_saved(rdram, kPoseYaw, c);
    }
}

// Adds whole turns to an angle in game RAM while it is negative.
void turn_up(uint8_t* rdram, uint32_t addr) {
    // -450 becomes -90 and then 270. Angles of 360 and more are left as they are, and angle_step
    // ends the loop for a value that adding 360 cannot change.
    float a = rdf(rdram, addr);
    while (a < 0.0f && angle_step(a, 360.0f)) {
        wrf(rdram, addr, a);
        a = rdf(rdram, addr);
    }
}

// Step F12: the registers that the scene limits and the common tail read.
void dispatch_registers(uint8_t* rdram, DedaraContext* ctx, uint32_t s) {
    // The limits and the tail take their input from these registers and not from arguments, so
    // this has to run after the last call of the head and before the limits.
    ctx->t2 = s;
    ctx->t5 = s;
    ctx->v1 = rd8(rdram, kCameraRangeMode);
    ctx->a2 = 1;
    // Constants that are compared with registers: range_mode_one tests v1 against a2, and the tail
    // tests t2 against a3 to recognise scene 11.
    ctx->a3 = 11;
    // Addresses, not values: t4, t0 and v0 point at the camera's x, height and z, and t1 at the
    // saved yaw.
    ctx->t4 = reg(kCameraPosition);
    ctx->t0 = reg(kCameraY);
    ctx->v0 = reg(kCameraZ);
    ctx->t1 = reg(kCameraSavedPose + kPoseYaw);
    // Read by the limits of scenes 4 and 6; the tail sets fpr 16 to 1 once they are done.
    dedara::fpr_s(ctx, 16) = 360.0f;
    dedara::fpr_s(ctx, 18) = 0.0f;
}

}  // namespace

// Main entry: a0, a1 = the two tracked-point records.
void camera_update(uint8_t* rdram, DedaraContext* ctx) {
    // The first address is the entry; each of the others appears again as the first argument of a
    // DEDARA_CALL below, so the list and the calls must be changed together. Values needed after a
    // call go through the frame or game RAM.
    DEDARA_PROLOGUE(0x8002BA70, 0x8002BA72, 0x8002BC30, 0x8002C524, 0x8002C5B0, 0x8002C620, 0x8002C6F0, 0x8002C808,
                    0x8002C814, 0x8002C8E4, 0x8002C910, 0x8002C924);
    ctx->sp -= kFrame;
    dedara::sw(rdram, ctx->sp + kRa, ctx->ra);
    // Stored after sp has moved, which is why the offset counts from the new frame. follow_target
    // reads the second record's address from here.
    dedara::sw(rdram, ctx->sp + kSecondRecord, ctx->a1);
    {
        const uint32_t s = scene_number(rdram);
        const bool flagged = s == 0 || s == 4 || s == 5 || s == 7 || s == 8 || s == 9 || s == 10;
        dedara::sb(rdram, ctx->sp + kSceneFlag, flagged ? 1 : 0);
        // Pitch limit and growth matter to behaviours 3 and 4 only; following ignores them.
        float limit = 1.5f, growth = rdf(rdram, kGrowthOther);
        if (s == 7) {
            limit = rdf(rdram, kPitchLimitScene7);
            growth = rdf(rdram, kGrowthScene7);
        } else if (s == 8) {
            growth = rdf(rdram, kGrowthScene8);
        }
        switch (rd8(rdram, kFightRunState)) {
            case kBehaviourFollow:
                follow_target(rdram, ctx, s);
                goto follow_length;
            case kBehaviourMove:
                move_before_blend(rdram, ctx, s, limit, growth);
                goto move_blend;
            case kBehaviourSettle:
                settle(rdram, s, limit, growth);
                goto epilogue;
            // Any other behaviour value leaves the camera untouched and only closes the frame.
            default:
                goto epilogue;
        }
    }

move_blend:
    DEDARA_CALL(0x8002BC30, 0x8002D864, camera_pose_blend);
    move_after_blend(rdram, ctx);
    goto epilogue;

follow_length:
    DEDARA_CALL(0x8002C524, 0x80033F70, sqrt_f);
    {
        double len = static_cast<double>(dedara::fpr_s(ctx, 0));
        // Two fighters at the same spot give a zero length; the stored substitute keeps the
        // divisions by it defined.
        if (len == 0.0) len = rdd(rdram, kDirectionLengthZero);
        frame_set_d(rdram, ctx, kDirectionLength, len);
        // Only the flagged scenes refresh the side. The others go on with whatever kPairSide
        // already holds, and it decides both the yaw rule and the side on which the eye is placed.
        if (dedara::lbu(rdram, ctx->sp + kSceneFlag) == 1) {
            dedara::sb(rdram, ctx->sp + kSceneFlag, 0);
            const float b = rdf(rdram, kPairDirectionFloats);
            wr32(rdram, kPairSide, (b < 0.0f || std::isnan(b)) ? 1u : 0u);
        }
        dedara::fpr_d(ctx, 12) = frame_d(rdram, ctx, kDirection) / len;
        // Scene 2 takes the ordinary yaw rule even when the side is set.
        if (rd32(rdram, kPairSide) != 0 && scene_number(rdram) != 2) goto yaw_side;
    }
    DEDARA_CALL(0x8002C620, 0x8002DFF0, asin_d);
    {
        float yaw = static_cast<float>((rdd(rdram, kYawRuleOther) * dedara::fpr_d(ctx, 0)) / rdd(rdram, kYawRuleOther + 8));
        // An arcsine reaches only from -90 to 90 degrees, so the sign of the other component
        // selects the far half: 30 becomes 150 when that component is negative. Scene 2 skips
        // this.
        if (rdf(rdram, kPairDirectionFloats) < 0.0f && scene_number(rdram) != 2) yaw = 180.0f - yaw;
        wrf(rdram, kCameraYaw, yaw);
        goto yaw_turn;
    }
yaw_side:
    DEDARA_CALL(0x8002C5B0, 0x8002DFF0, asin_d);
    {
        // The mirrored rule: an arcsine of 30 degrees gives -30, which turn_up makes 330, or 210
        // when the other component is positive.
        float yaw = static_cast<float>(-(rdd(rdram, kYawRuleSide) * dedara::fpr_d(ctx, 0)) / rdd(rdram, kYawRuleSide + 8));
        if (rdf(rdram, kPairDirectionFloats) > 0.0f) yaw = 180.0f - yaw;
        wrf(rdram, kCameraYaw, yaw);
    }
yaw_turn:
    turn_up(rdram, kCameraYaw);
    // During a timed move there is no lag: the saved yaw takes the new yaw at once, which makes
    // the difference used for the orbit zero.
    if (rd32(rdram, kCameraMoveTimer) != 0) {
        set_saved(rdram, kPoseYaw, rdf(rdram, kCameraYaw));
        goto orbit_base;
    }
    // Here the saved yaw is the target and the camera's yaw is the angle being moved. With 350
    // saved and a yaw of 10, the yaw becomes 370 and smoothing goes up to 350.5, not down through
    // a whole turn.
    dedara::fpr_s(ctx, 12) = saved(rdram, kPoseYaw);
    ctx->a1 = reg(kCameraYaw);
    DEDARA_CALL(0x8002C6F0, 0x8002DA7C, angle_align_near);
    smoothed_yaw(rdram);
    // Both angles are wrapped only after smoothing, since wrapping can undo the alignment that
    // smoothed_yaw needs.
    ctx->a0 = reg(kCameraSavedPose + kPoseYaw);
    DEDARA_CALL(0x8002C808, 0x8002DAE8, angle_wrap);
    ctx->a0 = reg(kCameraYaw);
    DEDARA_CALL(0x8002C814, 0x8002DAE8, angle_wrap);
orbit_base:
    {
        // How far the yaw is ahead of the saved one. Feeding it into the orbit base makes the eye
        // swing round with the smoothed yaw; with no difference, the base is a plain constant.
        const double e = static_cast<double>(rdf(rdram, kCameraYaw) - saved(rdram, kPoseYaw));
        float base;
        if (rdf(rdram, kPairDirectionFloats) < 0.0f) {
            base = static_cast<float>(rdd(rdram, kOrbitBaseNegative + 16) +
                                      (rdd(rdram, kOrbitBaseNegative) * e) / rdd(rdram, kOrbitBaseNegative + 8));
        } else {
            base = static_cast<float>(rdd(rdram, kOrbitBasePositive + 16) -
                                      (rdd(rdram, kOrbitBasePositive) * e) / rdd(rdram, kOrbitBasePositive + 8));
        }
        frame_set_f(rdram, ctx, kOrbitBase, base);
        dedara::fpr_d(ctx, 12) =
            static_cast<double>(rdf(rdram, kPairDirectionFloats + 4)) / frame_d(rdram, ctx, kDirectionLength);
    }
    DEDARA_CALL(0x8002C8E4, 0x8002DFF0, asin_d);
    {
        // The arcsine is rounded to single precision before the double sum; leaving that out can
        // change the last bits of the angle.
        const double r = static_cast<double>(static_cast<float>(dedara::fpr_d(ctx, 0)));
        const float angle =
            static_cast<float>((static_cast<double>(frame_f(rdram, ctx, kOrbitBase)) - rdd(rdram, kOrbitAngleOffset)) + r);
        frame_set_f(rdram, ctx, kOrbitAngle, angle);
        dedara::fpr_s(ctx, 12) = angle;
    }
    DEDARA_CALL(0x8002C910, 0x80036970, sin_f);
    frame_set_f(rdram, ctx, kOrbitSine, frame_f(rdram, ctx, kFollowDistance) * dedara::fpr_s(ctx, 0));
    // The angle is read back from the frame, because fpr 12 need not still hold it after the sine
    // call.
    dedara::fpr_s(ctx, 12) = frame_f(rdram, ctx, kOrbitAngle);
    DEDARA_CALL(0x8002C924, 0x80036B30, cos_f);
    {
        const float d = frame_f(rdram, ctx, kFollowDistance);
        float cs = d * dedara::fpr_s(ctx, 0);
        // The orbit base used the sign of this same component, so the cosine's sign has to be
        // chosen by the same test.
        if (rdf(rdram, kPairDirectionFloats) < 0.0f) cs = neg(cs);
        turn_up(rdram, kCameraSavedPose + kPoseYaw);

        // Eye height, then x and z on the orbit.
        const uint32_t s = scene_number(rdram);
        const float scale = rdf(rdram, kSceneScale);
        frame_set_f(rdram, ctx, kScaleCopy, scale);
        const uint32_t m = rd8(rdram, kCameraRangeMode);
        const float ty = frame_f(rdram, ctx, kTargetY);
        const float lo = static_cast<float>(rd32(rdram, kCameraRange)) / scale;
        float y;
        // Scene 11 in range mode 1 keeps a fixed height over the target. Otherwise the eye also
        // rises by a third of the distance beyond the minimum: 30 units further back puts it 10
        // higher.
        if (s == 11 && m == 1) {
            y = rdf(rdram, kEyeHeightScene11) / scale + ty;
        } else {
            const uint32_t height = m == 1 ? kEyeHeightScene11 + 8 : kEyeHeightScene11 + 4;
            y = (rdf(rdram, height) / scale + ty) + (d - lo) / 3.0f;
        }
        const float tx = frame_f(rdram, ctx, kTargetX);
        const float tz = frame_f(rdram, ctx, kTargetZ);
        const float sn = frame_f(rdram, ctx, kOrbitSine);
        wrf(rdram, kCameraY, y);
        // The side mirrors the eye through the target: both offsets change sign together, so the
        // distance stays the same.
        if (rd32(rdram, kPairSide) != 0) {
            wrf(rdram, kCameraPosition, tx + sn);
            wrf(rdram, kCameraZ, tz - cs);
        } else {
            wrf(rdram, kCameraPosition, tx - sn);
            wrf(rdram, kCameraZ, tz + cs);
        }

        // Scene limits, then the common tail, which returns from the routine.
        dispatch_registers(rdram, ctx, s);
        // The limits correct the position just written to game RAM, and the tail then reads the
        // corrected values from there.
        switch (s) {
            case 0: limits_scene0(rdram, ctx); break;
            case 1: limits_scene1(rdram, ctx); break;
            case 2: limits_scene2(rdram, ctx); break;
            case 3: limits_scene3(rdram, ctx); break;
            case 4: limits_scene4(rdram, ctx); break;
            case 6: limits_scene6(rdram, ctx); break;
            case 7: limits_scene7(rdram, ctx); break;
            case 8: limits_scene8(rdram, ctx); break;
            case 11: limits_scene11(rdram, ctx); break;
            case 12: limits_scene12(rdram, ctx); break;
            default: break;  // 5, 9, 10 and 13 up: no limits
        }
    }
    // The tail restores ra and releases the 200 bytes itself. Going on to the epilogue would
    // release them a second time.
    DEDARA_CALL(0x8002BA72, 0x8002CFD8, camera_update_tail);
    return;

epilogue:
    // Reached by behaviours 3 and 4 and by the idle ones; the follow path closes its frame in the
    // tail.
    ctx->ra = dedara::lw(rdram, ctx->sp + kRa);
    ctx->sp += kFrame;
}

// Entries of the scene dispatch: the scene's limits, then the common tail.
void camera_update_scene0(uint8_t* rdram, DedaraContext* ctx) {
    // These entries open no frame. They need the one from camera_update still open and the
    // registers as dispatch_registers leaves them, and the tail they call then closes that frame.
    DEDARA_PROLOGUE(0x8002CB40, 0x8002CB42);
    limits_scene0(rdram, ctx);
    DEDARA_CALL(0x8002CB42, 0x8002CFD8, camera_update_tail);
}

void camera_update_scene1(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002CB70, 0x8002CB72);
    limits_scene1(rdram, ctx);
    DEDARA_CALL(0x8002CB72, 0x8002CFD8, camera_update_tail);
}

void camera_update_scene2(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002CBF4, 0x8002CBF6);
    limits_scene2(rdram, ctx);
    DEDARA_CALL(0x8002CBF6, 0x8002CFD8, camera_update_tail);
}

void camera_update_scene3(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002CCB4, 0x8002CCB6);
    limits_scene3(rdram, ctx);
    DEDARA_CALL(0x8002CCB6, 0x8002CFD8, camera_update_tail);
}

void camera_update_scene4(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002CD34, 0x8002CD36);
    limits_scene4(rdram, ctx);
    DEDARA_CALL(0x8002CD36, 0x8002CFD8, camera_update_tail);
}

void camera_update_scene6(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002CDDC, 0x8002CDDE);
    limits_scene6(rdram, ctx);
    DEDARA_CALL(0x8002CDDE, 0x8002CFD8, camera_update_tail);
}

void camera_update_scene7(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002CE54, 0x8002CE56);
    limits_scene7(rdram, ctx);
    DEDARA_CALL(0x8002CE56, 0x8002CFD8, camera_update_tail);
}

void camera_update_scene8(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002CEBC, 0x8002CEBE);
    limits_scene8(rdram, ctx);
    DEDARA_CALL(0x8002CEBE, 0x8002CFD8, camera_update_tail);
}

void camera_update_scene12(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002CF50, 0x8002CF52);
    limits_scene12(rdram, ctx);
    DEDARA_CALL(0x8002CF52, 0x8002CFD8, camera_update_tail);
}

void camera_update_scene11(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002CFA4, 0x8002CFA6);
    limits_scene11(rdram, ctx);
    DEDARA_CALL(0x8002CFA6, 0x8002CFD8, camera_update_tail);
}

// Common tail: settle smoothing, pitch from height, one frame of a timed move or the
// steady finish with the shake; releases the frame that the head opened and returns.
void camera_update_tail(uint8_t* rdram, DedaraContext* ctx) {
    // Expects an open frame holding the target height, distance and scale, and the registers set
    // by dispatch_registers.
    DEDARA_PROLOGUE(0x8002CFD8, 0x8002D3E0, 0x8002D410, 0x8002D604, 0x8002D690, 0x8002D754, 0x8002D838);
    {
        float y = pos(rdram, ctx->t0);
        float x = pos(rdram, ctx->t4);
        float z = pos(rdram, ctx->v0);
        // The height after the scene's limits but before smoothing, kept for the pitch.
        const float y0 = y;
        dedara::fpr_s(ctx, 16) = 1.0f;
        float r = 1.0f;
        // Smoothing applies only outside a timed move; during one the computed position stands and
        // the divisor stays 1.
        if (rd32(rdram, kCameraMoveTimer) == 0) {
            // Settle smoothing: a twelfth of the way from the saved pose per frame.
            const float sx = saved(rdram, kPoseX), sy = saved(rdram, kPoseY), sz = saved(rdram, kPoseZ);
            frame_set_f(rdram, ctx, kSavedXCopy, sx);
            frame_set_f(rdram, ctx, kSavedYCopy, sy);
            frame_set_f(rdram, ctx, kSavedZCopy, sz);
            const float d = sx - x, e = sy - y, g = sz - z;
            frame_set_f(rdram, ctx, kDiffX, d);
            frame_set_f(rdram, ctx, kDiffY, e);
            frame_set_f(rdram, ctx, kDiffZ, g);
            const float ad = sx < x ? neg(d) : d, ae = sy < y ? neg(e) : e, ag = sz < z ? neg(g) : g;
            float m = ad;
            if (ae > m) m = ae;
            if (ag > m) m = ag;
            // The threshold comes from the largest of the three differences, whose own ratio is
            // therefore 12.
            const float s = m / 12.0f;
            // Gives the size of a difference in units of s, or 1 when it is within s. If nothing
            // moved, s is 0 and both tests fail, so there is no division by zero.
            auto ratio = [s](float diff, float cur, float old) {
                if (diff > s) return diff / s;
                if (diff < neg(s)) return (cur - old) / s;
                return 1.0f;
            };
            const float rx = ratio(d, x, sx), ry = ratio(e, y, sy), rz = ratio(g, z, sz);
            r = rx;
            if (ry > r) r = ry;
            if (rz > r) r = rz;
            // One divisor for all three axes keeps the motion on a straight line. From a saved x
            // of 0 toward 24, s is 2 and r is 12, so x becomes 2.
            x = sx - d / r;
            y = sy - e / r;
            z = sz - g / r;
            set_pos(rdram, ctx->t4, x);
            set_pos(rdram, ctx->t0, y);
            set_pos(rdram, ctx->v0, z);
        }
        frame_set_f(rdram, ctx, kDivisor, r);
        if (ctx->t2 == ctx->a3) {
            wrf(rdram, kCameraPitch, 5.0f);  // scene 11 keeps a fixed pitch
            goto timed_or_steady;
        }

        // Pitch from the eye's height above the follow target.
        const uint32_t scene = u32(ctx->t2);
        const float rng = static_cast<float>(rd32(rdram, kCameraRange));
        // Scene 0 reads the height back after smoothing; the other scenes use the one from before
        // it.
        const float big_y = scene != 0 ? y0 : pos(rdram, ctx->t0);
        const bool one = range_mode_one(ctx);
        const float k = scene != 0 ? (one ? 38400.0f : 23040.0f) : (one ? 33280.0f : 17920.0f);
        const float dist = frame_f(rdram, ctx, kFollowDistance);
        const float scale = frame_f(rdram, ctx, kScaleCopy);
        // The height the eye is expected to have at this distance, in scene units. With a distance
        // of 138000 world units, range 98000 and k = 23040, it is (10000 + 23040) / scale.
        const float q = ((dist * scale - rng) / 4.0f + k) / scale;
        // Only the height beyond the expected one tilts the camera; an eye exactly at it gets a
        // pitch of 0.
        const float h = (big_y - frame_f(rdram, ctx, kTargetY)) - q;
        const double hd = static_cast<double>(h);
        frame_set_d(rdram, ctx, kHeight, hd);
        // The squared slant distance: height and follow distance are the two short sides, and
        // height over the root is the sine of the pitch.
        dedara::fpr_s(ctx, 12) = static_cast<float>(hd * hd + static_cast<double>(dist * dist));
    }
    DEDARA_CALL(0x8002D3E0, 0x80033F70, sqrt_f);
    {
        const double dist = static_cast<double>(dedara::fpr_s(ctx, 0));
        // At very short distances a fixed divisor takes the place of the measured one.
        const double den = dist < rdd(rdram, kPitchDistanceMin) ? rdd(rdram, kPitchDivisorFixed) : dist;
        dedara::fpr_d(ctx, 12) = frame_d(rdram, ctx, kHeight) / den;
    }
    DEDARA_CALL(0x8002D410, 0x8002DFF0, asin_d);
    {
        const float p = static_cast<float>(rdd(rdram, kPitchDegrees) * dedara::fpr_d(ctx, 0) / rdd(rdram, kPitchDegrees + 8));
        wrf(rdram, kCameraPitch, p);
        const float sp = saved(rdram, kPosePitch);
        // Uses the divisor of the position smoothing, so pitch and position move in step: from a
        // saved 6 toward 18 with a divisor of 12 gives 7. A divisor of 1 gives the computed pitch.
        wrf(rdram, kCameraPitch, (p - sp) / frame_f(rdram, ctx, kDivisor) + sp);
    }

timed_or_steady:
    if (rd32(rdram, kCameraMoveTimer) == 0) goto steady;
    {
        const uint32_t scene = scene_number(rdram);
        // Scene 2 throws away the follow pose during its opening and blends against this fixed
        // one.
        if (scene == 2) {
            wrf(rdram, kCameraPosition, rdf(rdram, kScene2StartPosition));
            wrf(rdram, kCameraY, rdf(rdram, kScene2StartPosition + 4));
            wrf(rdram, kCameraPitch, 5.0f);
            wrf(rdram, kCameraYaw, 0.0f);
            wrf(rdram, kCameraZ, rdf(rdram, kScene2StartPosition + 8));
        }
        if (scene != 12) goto blend_from_camera;
        const int32_t t = rd32(rdram, kCameraMoveTimer);
        // camera_projection_setup starts scene 12 at 120, so frames 120 down to 30 circle and the
        // last 29 blend into the scene's stored pose.
        if (t >= 30) goto orbit;
        // The circle closes at timer 30 with a yaw of 360, where its x is 230 again, so the blend
        // picks up at the same x.
        wrf(rdram, kCameraPosition, 230.0f);
        wrf(rdram, kCameraZ, rdf(rdram, kScene12OrbitEndZ));
        ctx->a0 = reg(kCameraPoseTable + kPoseSize * u32(ctx->t5));
        ctx->a1 = t;
        ctx->a2 = 30;
        ctx->a3 = 1;
    }
    DEDARA_CALL(0x8002D754, 0x8002D864, camera_pose_blend);
    goto orbit_pose;

orbit:
    {
        // Scene 12's opening: four degrees a frame around (230, 228) at a growing radius.
        const uint32_t t = u32(rd32(rdram, kCameraMoveTimer));
        // Timer 120 gives 0 degrees, 119 gives 4, and 30 gives 32400 / 90 = 360.
        const float yaw = static_cast<float>(static_cast<int32_t>(43200u - 360u * t) / 90);
        wrf(rdram, kCameraYaw, yaw);
        dedara::fpr_s(ctx, 12) = static_cast<float>(rdd(rdram, kOrbitSinRadians) * static_cast<double>(yaw) /
                                                    rdd(rdram, kOrbitSinRadians + 8));
    }
    DEDARA_CALL(0x8002D604, 0x80036970, sin_f);
    {
        const uint32_t t = u32(rd32(rdram, kCameraMoveTimer));
        // The radius runs from 200 at timer 120 to 90000 / 90 + 200 = 1200 at timer 30. The
        // division is done on integers and drops the remainder.
        const int32_t r = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int32_t>(120000u - 1000u * t) / 90) + 200u);
        wrf(rdram, kCameraPosition, 230.0f - static_cast<float>(r) * dedara::fpr_s(ctx, 0));
        dedara::fpr_s(ctx, 12) = static_cast<float>(rdd(rdram, kOrbitCosRadians) *
                                                    static_cast<double>(rdf(rdram, kCameraYaw)) /
                                                    rdd(rdram, kOrbitCosRadians + 8));
    }
    DEDARA_CALL(0x8002D690, 0x80036B30, cos_f);
    {
        const uint32_t t = u32(rd32(rdram, kCameraMoveTimer));
        // Worked out again rather than kept, because the cosine call lies in between; it must stay
        // the same formula as for x or the path is no longer a circle.
        const int32_t r = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int32_t>(120000u - 1000u * t) / 90) + 200u);
        wrf(rdram, kCameraZ, static_cast<float>(r) * dedara::fpr_s(ctx, 0) + 228.0f);
    }
orbit_pose:
    // Both parts of the opening share this height and pitch, which replace whatever the blend gave
    // for them.
    wrf(rdram, kCameraY, 146.0f);
    wrf(rdram, kCameraPitch, 3.0f);
    // Copies five consecutive words, so the camera fields must keep the order x, y, z, pitch, yaw.
    // Smoothing after the opening starts from this copy.
    for (uint32_t f = kPoseX; f <= kPoseYaw; f += 4) wr32(rdram, kCameraSavedPose + f, u32(rd32(rdram, kCameraPosition + f)));
    goto count_down;

blend_from_camera:
    // Copied before the blend, so the saved pose holds the plain follow pose and the first steady
    // frame has no trace of the opening pose to smooth away.
    for (uint32_t f = kPoseX; f <= kPoseYaw; f += 4) wr32(rdram, kCameraSavedPose + f, u32(rd32(rdram, kCameraPosition + f)));
    ctx->a0 = reg(kCameraPoseTable + kPoseSize * u32(ctx->t5));
    ctx->a1 = rd32(rdram, kCameraMoveTimer);
    ctx->a2 = 80;
    // With a3 = 0 the stored pose has a share of timer / 80: all of it at 80, a quarter at 20, and
    // the follow pose takes over as the timer falls.
    ctx->a3 = 0;
    DEDARA_CALL(0x8002D838, 0x8002D864, camera_pose_blend);

count_down:
    // Reached only with a timer that is not 0, so the decrement cannot wrap.
    wr32(rdram, kCameraMoveTimer, u32(rd32(rdram, kCameraMoveTimer)) - 1u);
    goto epilogue;

steady:
    {
        const uint32_t scene = scene_number(rdram);
        const float y = rdf(rdram, kCameraY);
        const float x = rdf(rdram, kCameraPosition);
        const float z = rdf(rdram, kCameraZ);
        // The visible yaw is the smoothed one; the raw yaw computed by the follow step served only
        // as its goal.
        wrf(rdram, kCameraYaw, saved(rdram, kPoseYaw));
        if (scene == 11 || scene == 2) wrf(rdram, kCameraPitch, 5.0f);
        // The signed shake byte counts eighths of a degree here, so 4 tilts the camera by 0.5.
        const float k = static_cast<float>(dedara::lb(rdram, at(kCameraShakeHeight))) / 8.0f;
        // Saved before the shake is added, so the shake never feeds into the next frame's pitch
        // smoothing.
        set_saved(rdram, kPosePitch, rdf(rdram, kCameraPitch));
        wrf(rdram, kCameraPitch, k + (scene == 12 ? 3.0f : rdf(rdram, kCameraPitch)));
        // These become the starting point of the next frame's smoothing.
        set_saved(rdram, kPoseX, x);
        set_saved(rdram, kPoseY, y);
        set_saved(rdram, kPoseZ, z);
    }

epilogue:
    // Closes the frame that camera_update opened, for the scene entries as well, so control goes
    // back to the caller of camera_update.
    ctx->ra = dedara::lw(rdram, ctx->sp + kRa);
    ctx->sp += kFrame;
}

DEDARA_REGISTER(kSectionResident, 0x8002BA70, kRoutineEnd - 0x8002BA70, camera_update);
DEDARA_REGISTER(kSectionResident, 0x8002CB40, kRoutineEnd - 0x8002CB40, camera_update_scene0);
DEDARA_REGISTER(kSectionResident, 0x8002CB70, kRoutineEnd - 0x8002CB70, camera_update_scene1);
DEDARA_REGISTER(kSectionResident, 0x8002CBF4, kRoutineEnd - 0x8002CBF4, camera_update_scene2);
DEDARA_REGISTER(kSectionResident, 0x8002CCB4, kRoutineEnd - 0x8002CCB4, camera_update_scene3);
DEDARA_REGISTER(kSectionResident, 0x8002CD34, kRoutineEnd - 0x8002CD34, camera_update_scene4);
DEDARA_REGISTER(kSectionResident, 0x8002CDDC, kRoutineEnd - 0x8002CDDC, camera_update_scene6);
DEDARA_REGISTER(kSectionResident, 0x8002CE54, kRoutineEnd - 0x8002CE54, camera_update_scene7);
DEDARA_REGISTER(kSectionResident, 0x8002CEBC, kRoutineEnd - 0x8002CEBC, camera_update_scene8);
DEDARA_REGISTER(kSectionResident, 0x8002CF50, kRoutineEnd - 0x8002CF50, camera_update_scene12);
DEDARA_REGISTER(kSectionResident, 0x8002CFA4, kRoutineEnd - 0x8002CFA4, camera_update_scene11);
DEDARA_REGISTER(kSectionResident, 0x8002CFD8, kRoutineEnd - 0x8002CFD8, camera_update_tail);

}  // namespace bmk::translated
