// Scene F: the set-up with its mover and panorama backdrop, the per-frame reordering by
// camera height, the event's model switch, the spin and the props, and the presentation
// screen's endless flight.
#include "arenas_kit.h"
#include "translated/arenas/routines.h"
#include "translated/arenas/scenes.h"
#include "translated/camera/camera_ram.h"
#include "translated/drawing/drawing_ram.h"
#include "translated/drawing/effects.h"
#include "translated/drawing/unpackers.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace arenas;

namespace {

// Node numbers, not slots: scene_f_setup gives node 15 slot 6 and node 23 slot 16.
constexpr uint32_t kMoverMain = 15u;
constexpr uint32_t kMoverCompanion = 23u;
constexpr uint32_t kEventWord = 0x801C42C0u;
constexpr uint32_t kWrapLimit = 0x80048780u;
constexpr uint32_t kSpinSlowDown = 0x80048788u;
constexpr uint32_t kFlightStartZ = 0x80048790u;
constexpr uint32_t kPresentationWrap = 0x80048794u;
constexpr uint32_t kFlightTurnTarget = 0x80048798u;
constexpr uint32_t kFloorHeight = 6144u;

uint32_t node_at(uint32_t n) { return drawing_ram::kSceneNodeTable + drawing_ram::kSceneNodeSize * n; }
// Arrays 0 to 2 hold x, y and z and 3 to 5 the angles. The slot comes from a node's argument, so
// changing that argument moves the node to another placement without touching the floats.
uint32_t field(uint32_t array, uint32_t slot) {
    return drawing_ram::kNodePlacementTable + drawing_ram::kPlacementArrayStride * array + 4 * slot;
}
void set_model(uint8_t* rdram, uint32_t n, uint32_t model) { wr32(rdram, node_at(n), model); }
// Writes column 0, the group scene_f_draw_hook returns.
void set_entry(uint8_t* rdram, uint32_t k, uint32_t node) {
    wr8(rdram, drawing_ram::kNodeOrderEarly + drawing_ram::kNodeOrderColumns * k, node);
}

// A slot value: a resident-data address (0x8004xxxx) stands for the float there, anything
// else is a float's bits.
uint32_t slot_value(const uint8_t* rdram, uint32_t v) { return (v & 0xFFFF0000u) == 0x80040000u ? rd32(rdram, v) : v; }
// Zero is also the bit pattern of 0.0f, so an unused component is passed as plain 0. For example,
// 0x8004873C is loaded from memory, while 0x430C0000 is stored unchanged as 140.0. A real float
// with the bits 0x8004xxxx would be a negative number next to zero, so the two kinds do not clash
// here.
void write_slot(uint8_t* rdram, uint32_t slot, const uint32_t (&v)[6]) {
    for (uint32_t a = 0; a < 6; ++a) wr32(rdram, field(a, slot), slot_value(rdram, v[a]));
}

constexpr uint32_t kF140 = 0x430C0000u;  // 140.0

}  // namespace

// Fills the single group and the slots for the fight first; when kViewContext is not 0, the last
// block replaces parts of that for the presentation screen. That block must stay after the writes
// it overrides.
void scene_f_setup(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800173C8, 0x800173CA, 0x800173D2, 0x800173DA, 0x800173E2, 0x800173EA);
    ctx->sp -= 0x28;
    {
        // slot is signed so that -1 can mean that no argument is written. The node number is
        // stored because the table skips 9 and 14.
        struct Node {
            uint32_t node, model, kind;
            int64_t slot;
        };
        static constexpr Node nodes[] = {
            {0, 0x801A33D0, 1, 7},  {1, 0x801A72C0, 1, 0},  {2, 0, 0, -1},          {3, 0, 0, -1},          {4, 0x801A2F70, 1, 8},
            {5, 0x801A8730, 0, -1}, {6, 0x801A8B90, 0, -1}, {7, 0x8019ECE0, 0, -1}, {8, 0x801AC6C0, 0, -1}, {10, 0x801A79C0, 1, 1},
            {11, 0x801A79C0, 1, 2}, {12, 0x801A79C0, 1, 3}, {13, 0x801A79C0, 0, -1}, {15, 0x801A33D0, 2, 6}, {16, 0x801A2F70, 1, 9},
            {17, 0x801A2F70, 1, 10}, {18, 0x801A2F70, 1, 11}, {19, 0x801A2F70, 1, 12}, {20, 0, 1, 13},      {21, 0, 1, 14},
            {22, 0, 1, 15},         {23, 0x801A7840, 1, 16}};
        for (const Node& n : nodes) {
            wr32(rdram, node_at(n.node), n.model);
            wr16(rdram, node_at(n.node) + drawing_ram::kNodeFlags, n.kind);
            if (n.slot >= 0) wr32(rdram, node_at(n.node) + drawing_ram::kNodeArgument, static_cast<uint32_t>(n.slot));
        }
        // Positions matter, since later code rewrites entries by index: 5 and 6 hold the movers 15
        // and 23, 10 and 11 hold nodes 1 and 0. Node 8 is the one entry of the second pass.
        static constexpr uint8_t order[21] = {20, 21, 22, 2, 3, 15, 23, 7, 5, 6, 1, 0, 4, 16, 17, 18, 19, 10, 11, 12, 13};
        wr8(rdram, drawing_ram::kNodeOrderEarlyCounts, 21);
        for (uint32_t k = 0; k < 21; ++k) set_entry(rdram, k, order[k]);
        wr8(rdram, drawing_ram::kNodeOrderLateCounts, 1);
        wr8(rdram, drawing_ram::kNodeOrderLate, 8);
        write_slot(rdram, 0, {0x8004873Cu, 0x80048740u, 0x80048744u, 0, 0, 0});
        write_slot(rdram, 1, {0, 0x80048748u, 0, 0, 0, 0});
        write_slot(rdram, 2, {0, 0x8004874Cu, 0, 0, 0, 0});
        write_slot(rdram, 3, {0, 0x80048750u, 0, 0, 0, 0});
    }
    ctx->a0 = kMoverMain;
    ctx->a1 = kMoverCompanion;
    // Comes after the node loop, which stored the movers' slots. Slots 6 and 16 get no write_slot
    // call in this set-up.
    DEDARA_CALL(0x800173CA, 0x8001B658u, mover_route_pick);
    wrf(rdram, drawing_ram::kSpinAngle, 0.0f);
    write_slot(rdram, 7, {0x80048754u, 0x80048758u, 0x8004875Cu, 0, 0x80048760u, 0});
    write_slot(rdram, 8, {0x80048764u, kF140, 0x43FA0000u, 0, 0, 0});
    write_slot(rdram, 9, {0x80048768u, kF140, 0x44340000u, 0, 0x42C80000u, 0});
    write_slot(rdram, 10, {0x8004876Cu, kF140, 0x44660000u, 0, 0x41F00000u, 0});
    write_slot(rdram, 11, {0xC41B0000u, kF140, 0x80048770u, 0, 0x428C0000u, 0});
    write_slot(rdram, 12, {0x80048774u, kF140, 0x80048778u, 0, 0x43480000u, 0});
    write_slot(rdram, 13, {0, 0x8004877Cu, 0, 0, 0, 0});
    write_slot(rdram, 14, {0, 0xC5610000u, 0, 0, 0, 0});
    write_slot(rdram, 15, {0, 0xC4E10000u, 0, 0, 0, 0});
    wr32(rdram, kSceneModelList, 0);
    wr32(rdram, kSceneDrawHook, scene_vram::kSceneFDrawHook);
    wr32(rdram, kScenePerFrameCallback, scene_vram::kSceneFFrame);
    wr32(rdram, kSceneObjectCallback, scene_vram::kSceneObjectLightClear);
    wrf(rdram, kSceneOffset, 0.0f);
    // The bit pattern of 60.0, read back below as a word that can go straight into a1 and a2.
    wr32(rdram, kSceneScale, 0x42700000u);
    wr8(rdram, kSceneSpriteParameter, 1);
    wr8(rdram, kSceneSpriteParameter2, 1);
    wr8(rdram, kSceneFightValue, 10);
    ctx->a0 = 0;
    ctx->a1 = reg(rd32(rdram, kSceneScale));
    ctx->a2 = ctx->a1;
    ctx->a3 = 0;
    DEDARA_CALL(0x800173D2, 0x800284CCu, fx_setup);
    for (uint32_t r = 0; r < 3; ++r) {
        wr32(rdram, kPropModelRecords + kPropModelRecordSize * r, 0x801A2F70u);
        for (uint32_t k = 1; k < 4; ++k) wrf(rdram, kPropModelRecords + kPropModelRecordSize * r + 4 * k, 0.0f);
        for (uint32_t k = 0; k < 4; ++k) wrf(rdram, kPropPoseRecords + kPropPoseRecordSize * r + 4 * k, 0.0f);
    }
    ctx->a0 = reg(0x80045770u);
    ctx->a1 = reg(0x800457A0u);
    ctx->a2 = reg(0x800457B8u);
    ctx->a3 = reg(0x800457E8u);
    dedara::sw(rdram, ctx->sp + 0x10, 0x802EBFACu);
    dedara::sw(rdram, ctx->sp + 0x14, 0x80045800u);
    dedara::sw(rdram, ctx->sp + 0x18, 0x80045830u);
    dedara::sw(rdram, ctx->sp + 0x1C, 12u);
    DEDARA_CALL(0x800173DA, 0x8001C11Cu, scene_models_expand);
    ctx->a0 = reg(0x802EC078u);
    ctx->a1 = reg(0x802EBFACu);
    ctx->a2 = reg(0x802EC144u);
    ctx->a3 = 51;
    DEDARA_CALL(0x800173E2, 0x8002FEC0u, scene_blocks_unpack);
    wr32(rdram, kSceneDrawCallback, scene_vram::kScenePanoramaListBuild);
    if (rd8(rdram, kViewContext) == 0) {
        DEDARA_CALL(0x800173EA, 0x800142A0u, scene_backdrop_load);
    } else {
        // Replaces the fight's frame callback, so node 0 keeps model 0x801A33D0 and slot 7, the
        // slot that the flight moves.
        wr32(rdram, kScenePerFrameCallback, scene_vram::kSceneFPresentationFrame);
        set_model(rdram, 15, 0);
        set_model(rdram, 1, 0);
        set_model(rdram, 6, 0);
        // Node 23 moves from entry 6 to entry 11, right behind node 0, while nodes 1 and 0 move
        // up. The group still has 21 entries.
        set_entry(rdram, 6, 1);
        set_entry(rdram, 10, 0);
        set_entry(rdram, 11, 23);
        wr32(rdram, kSceneDrawCallback, scene_vram::kSceneFillListBuild);
        wr8(rdram, kHazeColour + 1, 0);
        wr8(rdram, kHazeColour + 2, 0);
        wr8(rdram, kHazeColour, 0);
    }
    ctx->sp += 0x28;
}

void scene_f_draw_hook(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80017AA0);
    (void)rdram;
    ctx->v0 = 0;
}

// State carried between calls is the spin rate in kScenePrivateWordDC, its start request in
// kScenePrivateWordE4 and the event stage in kScenePrivateByteB7D.
void scene_f_frame(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80017AB8, 0x80017ABA, 0x80017AC2);
    ctx->sp -= 0x18;
    {
        // Node 1 comes before node 0 in the order, so trading their models changes which is listed
        // first: above 1000 it is 0x801A33D0, otherwise 0x801A72C0. Model and slot move together,
        // or each model would appear at the other's place.
        const bool high = rdf(rdram, camera_ram::kCameraPosition + 4) > 1000.0f;
        set_model(rdram, 1, high ? 0x801A33D0u : 0x801A72C0u);
        wr32(rdram, node_at(1) + drawing_ram::kNodeArgument, high ? 7u : 0u);
        set_model(rdram, 0, high ? 0x801A72C0u : 0x801A33D0u);
        wr32(rdram, node_at(0) + drawing_ram::kNodeArgument, high ? 0u : 7u);
    }
    // Runs before the event test so that the value 1 lasts until the next call; the other way
    // round it would turn into 2 at once.
    if (rd8(rdram, kScenePrivateByteB7D) == 1) wr8(rdram, kScenePrivateByteB7D, 2);
    if (rd8(rdram, camera_ram::kSceneEventFlag) == 1) {
        if (rd8(rdram, kScenePrivateByteB7D) == 0) wr8(rdram, kScenePrivateByteB7D, 1);
        for (uint32_t n : {4u, 16u, 17u, 18u, 19u}) set_model(rdram, n, 0);
        set_model(rdram, 7, 0x801ABDA0u);
        // Node 5 takes over the model node 7 had at set-up. As node 7 stands one entry earlier,
        // the new model is listed ahead of the old one.
        set_model(rdram, 5, 0x8019ECE0u);
        wr32(rdram, kEventWord, 0xFFFF31BCu);
    }
    {
        const float limit = rdf(rdram, kWrapLimit);
        float a = rdf(rdram, field(4, 0)) + rdf(rdram, kScenePrivateWordDC);
        if (a > limit) a = a - 360.0f;
        wrf(rdram, field(4, 0), a);
        float t = rdf(rdram, drawing_ram::kSpinAngle) + 10.0f;
        if (t > limit) t = t - 360.0f;
        wrf(rdram, drawing_ram::kSpinAngle, t);
        // The request is cleared as it is taken, so it starts one spin. It is read after the angle
        // was moved, so the new rate acts from the next call, already reduced by one slow-down
        // step.
        if (rd32(rdram, kScenePrivateWordE4) == 1) {
            wr32(rdram, kScenePrivateWordE4, 0);
            wrf(rdram, kScenePrivateWordDC, 2.0f);
        }
        const float s = rdf(rdram, kScenePrivateWordDC);
        // Subtracted in double, then narrowed; a rate of zero or less is stored as 0.
        wrf(rdram, kScenePrivateWordDC, s > 0.0f ? static_cast<float>(static_cast<double>(s) - rdd(rdram, kSpinSlowDown)) : 0.0f);
    }
    ctx->a0 = kMoverMain;
    ctx->a1 = kMoverCompanion;
    DEDARA_CALL(0x80017ABA, 0x8001ACB8u, mover_step);
    {
        // Compares with the height found after mover_step. With the main mover at y 500, the
        // camera must be above 1100 for node 15 to come before node 23; at 1100 or less node 23
        // comes first.
        const bool above = rdf(rdram, camera_ram::kCameraPosition + 4) > rdf(rdram, field(1, 6)) + 600.0f;
        set_entry(rdram, 5, above ? kMoverMain : kMoverCompanion);
        set_entry(rdram, 6, above ? kMoverCompanion : kMoverMain);
        if (rd8(rdram, mainloop::kFightRunState) == 1 && rd32(rdram, camera_ram::kCameraMoveTimer) == 0) {
            for (uint32_t n : {10u, 11u, 12u, 13u}) set_model(rdram, n, 0);
            set_model(rdram, 3, 0x801A70F0u);
            set_model(rdram, 2, 0x801A6180u);
            for (uint32_t n : {20u, 21u, 22u}) set_model(rdram, n, 0x801A6180u);
        } else {
            // Nodes 10 to 13 get their model back here, but nodes 2, 3 and 20 to 22 keep the
            // models given above.
            for (uint32_t n : {10u, 11u, 12u, 13u}) set_model(rdram, n, 0x801A79C0u);
        }
    }
    ctx->a0 = kFloorHeight;
    DEDARA_CALL(0x80017AC2, 0x800154A0u, handler59_objects_step);
    if (rd8(rdram, kScenePrivateByte919) == 1) {
        for (uint32_t r = 0; r < 3; ++r) wrf(rdram, kPropPoseRecords + kPropPoseRecordSize * r, 90.0f);
    }
    ctx->sp += 0x18;
}

// Repeats one flight: reset, climb, turn, advance, then copy the pose to the companion. The moving
// slot is the one in node 0's argument, slot 7 from set-up.
void scene_f_presentation_frame(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80017DBC, 0x80017DBE, 0x80017DC6, 0x80017DCE, 0x80017DD6);
    ctx->sp -= 0x18;
// Reads node 0's argument afresh at each use, so a change made during a call is picked up.
#define FLIGHT_I rd32(rdram, node_at(0) + drawing_ram::kNodeArgument)
    wr32(rdram, kSceneEventWord, rd32(rdram, kSceneEventWord) + 1);
    // The counter was just raised, so a start value of 0 gives 1 and begins the first flight.
    // Later, passing z 2000 restarts it and sets the counter back to 1.
    if (rdf(rdram, field(2, FLIGHT_I)) > 2000.0f || rd32s(rdram, kSceneEventWord) <= 1) {
        wr32(rdram, kSceneEventWord, 1);
        wrf(rdram, field(1, FLIGHT_I), 0.0f);
        wrf(rdram, field(0, FLIGHT_I), 4000.0f);
        wr32(rdram, field(2, FLIGHT_I), rd32(rdram, kFlightStartZ));
        wrf(rdram, field(3, FLIGHT_I), 10.0f);
        wrf(rdram, field(5, FLIGHT_I), -20.0f);
        wrf(rdram, field(4, FLIGHT_I), -90.0f);
        wrf(rdram, kScenePrivateFloat, 0.0f);
        dedara::fpr_s(ctx, 12) = 0.0f;
        DEDARA_CALL(0x80017DBE, 0x8001BACCu, mover_turn_approach_alt);
    }
    {
        float t = rdf(rdram, drawing_ram::kSpinAngle) + 20.0f;
        if (rdf(rdram, kPresentationWrap) < t) t = t - 360.0f;
        wrf(rdram, drawing_ram::kSpinAngle, t);
    }
    // Counting these steps alone, the height goes from 0 to 2000 in 40 calls, the reset call
    // included, and turning begins on the 41st.
    if (rdf(rdram, field(1, FLIGHT_I)) < 2000.0f) {
        wrf(rdram, field(1, FLIGHT_I), rdf(rdram, field(1, FLIGHT_I)) + 50.0f);
    } else {
        // Below zero the angle is steered towards the target in memory, and from zero upwards
        // towards 0. The angle then changes by kScenePrivateWordD4, read after the call.
        if (rdf(rdram, field(4, FLIGHT_I)) < 0.0f) {
            dedara::fpr_s(ctx, 12) = rdf(rdram, kFlightTurnTarget);
            DEDARA_CALL(0x80017DC6, 0x8001BACCu, mover_turn_approach_alt);
        } else {
            dedara::fpr_s(ctx, 12) = 0.0f;
            DEDARA_CALL(0x80017DCE, 0x8001BACCu, mover_turn_approach_alt);
        }
        if (rdf(rdram, kScenePrivateFloat) < 110.0f) wrf(rdram, kScenePrivateFloat, rdf(rdram, kScenePrivateFloat) + 1.0f);
        wrf(rdram, field(4, FLIGHT_I), rdf(rdram, field(4, FLIGHT_I)) + rdf(rdram, kScenePrivateWordD4));
    }
    ctx->a0 = FLIGHT_I;
    DEDARA_CALL(0x80017DD6, 0x8001B544u, mover_advance);
    {
        const uint32_t i = FLIGHT_I;
        const uint32_t j = rd32(rdram, node_at(23) + drawing_ram::kNodeArgument);
        wr32(rdram, field(1, j), rd32(rdram, field(1, i)));
        wr32(rdram, field(0, j), rd32(rdram, field(0, i)));
        wr32(rdram, field(2, j), rd32(rdram, field(2, i)));
        // Has to come before this angle is copied below, or the companion would take the unclamped
        // value.
        if (rdf(rdram, field(5, i)) < -30.0f) wrf(rdram, field(5, i), -30.0f);
        wr32(rdram, field(3, j), rd32(rdram, field(3, i)));
        wr32(rdram, field(5, j), rd32(rdram, field(5, i)));
        wr32(rdram, field(4, j), rd32(rdram, field(4, i)));
    }
#undef FLIGHT_I
    ctx->sp += 0x18;
}

DEDARA_REGISTER(kSectionResident, 0x800173C8, dedara::kSizeToNext, scene_f_setup);
DEDARA_REGISTER(kSectionResident, 0x80017AA0, dedara::kSizeToNext, scene_f_draw_hook);
DEDARA_REGISTER(kSectionResident, 0x80017AB8, dedara::kSizeToNext, scene_f_frame);
DEDARA_REGISTER(kSectionResident, 0x80017DBC, dedara::kSizeToNext, scene_f_presentation_frame);

}  // namespace bmk::translated
