#pragma once
// The game camera: projection set-up, the per-frame camera step with its registered
// entries, the view matrices, scene points, pose blend and angle routines, and the
// placement of scene points on the screen.
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

// Set-up.
void camera_projection_setup(uint8_t* rdram, DedaraContext* ctx);  // 0x8002B680
void camera_set_range_mode(uint8_t* rdram, DedaraContext* ctx);    // 0x8002B750: mode
void camera_pose_set(uint8_t* rdram, DedaraContext* ctx);          // 0x8002B7BC: f12 x, f14 y, z, pitch, yaw
void camera_perspective_build(uint8_t* rdram, DedaraContext* ctx); // 0x8002B7FC: norm, fovy, aspect, near, far, scale

// Matrices and scene points.
void camera_matrices_build(uint8_t* rdram, DedaraContext* ctx);    // 0x8002B854
void tracked_point_to_scene(uint8_t* rdram, DedaraContext* ctx);   // 0x8002B990: record
void point_to_scene(uint8_t* rdram, DedaraContext* ctx);           // 0x8002BA14: x, y, z, &X, &Y, &Z

// The camera step (a0, a1 = the two tracked-point records) and the entries of its scene
// dispatch, each run from the register state and stack frame that the head leaves.
void camera_update(uint8_t* rdram, DedaraContext* ctx);            // 0x8002BA70
void camera_update_scene0(uint8_t* rdram, DedaraContext* ctx);     // 0x8002CB40
void camera_update_scene1(uint8_t* rdram, DedaraContext* ctx);     // 0x8002CB70
void camera_update_scene2(uint8_t* rdram, DedaraContext* ctx);     // 0x8002CBF4
void camera_update_scene3(uint8_t* rdram, DedaraContext* ctx);     // 0x8002CCB4
void camera_update_scene4(uint8_t* rdram, DedaraContext* ctx);     // 0x8002CD34
void camera_update_scene6(uint8_t* rdram, DedaraContext* ctx);     // 0x8002CDDC
void camera_update_scene7(uint8_t* rdram, DedaraContext* ctx);     // 0x8002CE54
void camera_update_scene8(uint8_t* rdram, DedaraContext* ctx);     // 0x8002CEBC
void camera_update_scene12(uint8_t* rdram, DedaraContext* ctx);    // 0x8002CF50
void camera_update_scene11(uint8_t* rdram, DedaraContext* ctx);    // 0x8002CFA4
void camera_update_tail(uint8_t* rdram, DedaraContext* ctx);       // 0x8002CFD8

// Pose blend, arcsine and angles.
void camera_pose_blend(uint8_t* rdram, DedaraContext* ctx);        // 0x8002D864: pose, t, n, from_pose
void angle_align_near(uint8_t* rdram, DedaraContext* ctx);         // 0x8002DA7C: f12 target, a1 &angle
void angle_wrap(uint8_t* rdram, DedaraContext* ctx);               // 0x8002DAE8: &angle
void asin_d(uint8_t* rdram, DedaraContext* ctx);                   // 0x8002DFF0: f12 double, result f0

// Placement.
void point_project(uint8_t* rdram, DedaraContext* ctx);            // 0x8002DB68: f12 x, f14 y, z, &size
void depth_scale(uint8_t* rdram, DedaraContext* ctx);              // 0x8002DC74: f12 x, f14 y, z, &sx, sp+16 &sy
void mtx_xform4_f(uint8_t* rdram, DedaraContext* ctx);             // 0x8002DE38: mf, x, y, z, w, four addresses
void place_in_scene(uint8_t* rdram, DedaraContext* ctx);           // 0x8002DF2C: object, scratch record

}  // namespace bmk::translated
