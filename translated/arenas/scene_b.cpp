// Scene B: the railway arena. A signal light turns red with a warning sound before three
// moving models pass along the x axis, lit while they cross the lit stretch and loud while
// they are near; the draw hook shows or hides two nodes by the camera's place and picks one
// of seven groups; the object callback lights the fighters with four point lights, the first
// of them the signal.
#include <cmath>

#include "arenas_kit.h"
#include "translated/arenas/routines.h"
#include "translated/arenas/scenes.h"
#include "translated/audio/sound.h"
#include "translated/camera/camera_ram.h"
#include "translated/drawing/drawing_ram.h"
#include "translated/drawing/effects.h"
#include "translated/drawing/unpackers.h"
#include "translated/math/random.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace arenas;

namespace {

constexpr uint32_t kSceneBSignalVertices = 0x80044DB8u;
constexpr uint32_t kSignalVertexCount = 86u;
// The brightening at set-up covers the first 69 vertices, while the signal's remap covers all 86.
constexpr uint32_t kBrightVertexCount = 69u;
constexpr uint32_t kSceneBStartX0 = 0x800486E8u;
constexpr uint32_t kSceneBStartX1 = 0x800486ECu;
// Start positions of a passage, copied as raw float bits into the x array of the three slots.
constexpr uint32_t kSceneBPassageX0 = 0x800486F0u;  // then X1 and X2 at +4, +8
constexpr uint32_t kSceneBLitHigh = 0x800486FCu;
constexpr uint32_t kSceneBLitLow = 0x80048700u;
constexpr uint32_t kSceneBPassageEnd = 0x80048704u;
constexpr uint32_t kSceneBPassageModel = 0x801A31D0u;
constexpr uint32_t kSceneBPropModel = 0x801A2A30u;
constexpr uint32_t kSceneBModelList = 0x80199FD0u;
constexpr uint32_t kWarningSound = 416u;
constexpr uint32_t kPassageSound = 412u;
constexpr uint32_t kVolumeEvent = 8u;
// Largest positive 16-bit value; the passage volume is clamped to it before being stored as a
// halfword.
constexpr uint32_t kFullVolume = 0x7FFFu;
// Nodes 0 to 9 hold the fixed scenery, nodes 10 to 12 the moving models.
constexpr uint32_t kFirstMovingNode = 10u;
constexpr uint32_t kFloorHeight = 3584u;
constexpr int32_t kCameraCue = 38;
constexpr float kScale = 230.0f;
// Distance each model covers along x in one call of scene_b_frame.
constexpr float kStep = 25.0f;

uint32_t node_at(uint32_t n) { return drawing_ram::kSceneNodeTable + drawing_ram::kSceneNodeSize * n; }
void set_model(uint8_t* rdram, uint32_t n, uint32_t model) { wr32(rdram, node_at(n) + drawing_ram::kNodeList, model); }
// Placements are stored as one array per component, indexed by slot, not as one record per model.
// Array 0 is x, so field(0, 2) is the x of slot 2.
uint32_t field(uint32_t array, uint32_t slot) {
    return drawing_ram::kNodePlacementTable + drawing_ram::kPlacementArrayStride * array + 4 * slot;
}
// A moving node: transform slot k with colour set k + 1, kind 1.
void place_moving(uint8_t* rdram, uint32_t node, uint32_t slot) {
    // Slot 2 gives flags 0x31. The node number sets the place in the order and the slot says which
    // placement and colours it uses, so order_moving can reorder the models without moving their
    // data.
    wr16(rdram, node_at(node) + drawing_ram::kNodeFlags, ((slot + 1) << 4) | 1u);
    wr32(rdram, node_at(node) + drawing_ram::kNodeArgument, slot);
}
// A model of 0 leaves the three nodes without a list, their state between passages.
void set_moving_models(uint8_t* rdram, uint32_t model) {
    for (uint32_t k = 0; k < 3; ++k) set_model(rdram, kFirstMovingNode + k, model);
}
void set_triple(uint8_t* rdram, uint32_t at, uint32_t r, uint32_t g, uint32_t b) {
    wr8(rdram, at, r);
    wr8(rdram, at + 1, g);
    wr8(rdram, at + 2, b);
}

// The float-to-unsigned conversion by truncation: a quotient of -1.0 or less gives 0xFFFFFFFF.
uint32_t to_unsigned(float v) {
    // Values from 2^31 up do not fit the signed conversion, so that amount is taken off first and
    // put back as the top bit: 3000000000 converts 852516352 and then sets bit 31.
    if (v >= 2147483648.0f) return static_cast<uint32_t>(dedara::trunc_w_s(v - 2147483648.0f)) | 0x80000000u;
    const int32_t w = dedara::trunc_w_s(v);
    return w < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(w);
}

// Draw order of the moving models from the camera's x and the slots' x before they move.
void order_moving(uint8_t* rdram) {
    const float camera_x = rdf(rdram, camera_ram::kCameraPosition);
    uint32_t slots[3];
    // Slot 0 is treated as the low end of x and slot 2 as the high end. A camera beyond slot 2
    // gets 0, 1, 2, so the model nearest to it comes last; a camera below slot 0 gets the reverse.
    // In between, the middle slot comes last.
    if (camera_x > rdf(rdram, field(0, 2))) {
        slots[0] = 0, slots[1] = 1, slots[2] = 2;
    } else if (camera_x < rdf(rdram, field(0, 0))) {
        slots[0] = 2, slots[1] = 1, slots[2] = 0;
    } else {
        slots[0] = 0, slots[1] = 2, slots[2] = 1;
    }
    for (uint32_t k = 0; k < 3; ++k) place_moving(rdram, kFirstMovingNode + k, slots[k]);
}

// Moves the three models on and colours them: red while inside the lit stretch, fading to
// black outside it.
void move_and_colour(uint8_t* rdram) {
    const float hi = rdf(rdram, kSceneBLitHigh);
    const float lo = rdf(rdram, kSceneBLitLow);
    for (uint32_t k = 0; k < 3; ++k) {
        const float x = rdf(rdram, field(0, k)) + kStep;
        wrf(rdram, field(0, k), x);
        const uint32_t a = drawing_ram::kNodeColourSets + kColourSetSize * k;
        const uint32_t d = drawing_ram::kNodeColourSetsEnv + kColourSetSize * k;
        // Both ends of the stretch count as lit.
        if (lo <= x && x <= hi) {
            // The red level falls with the distance from x = -260. Distances up to 400 are held at
            // 400, which caps the level at 10000 / 400 = 25 and rules out a division by zero; a
            // distance of 1000 gives 10.
            int32_t m = dedara::trunc_w_s(std::fabs(x + 260.0f));
            if (m < 401) m = 400;
            set_triple(rdram, a, static_cast<uint32_t>(10000 / m), 0, 0);
            set_triple(rdram, d, 0, 0, 0);
        } else {
            set_triple(rdram, a, 0, 0, 0);
            // A grey level of one step for every 24 units beyond the high limit, so 240 units give
            // 10. Just the low eight bits are kept: a quotient of 256 comes out as 0 again, and
            // one of -1.0 or less as 255.
            const uint32_t u = to_unsigned((std::fabs(x) - hi) / 24.0f) & 0xFFu;
            set_triple(rdram, d, u, u, u);
        }
    }
}

}  // namespace

// Prepares the scene in its waiting state: signal green, moving nodes empty and a random wait
// counting down. scene_b_frame takes over from there through kSceneEventWord and kSceneStateWord.
void scene_b_setup(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80013D28, 0x80013D2A, 0x80013D32, 0x80013D3A, 0x80013D42, 0x80013D4A, 0x80013D52, 0x80013D5A,
                    0x80013D62, 0x80013D6A);
    ctx->sp -= 0x28;
    {
        static constexpr uint32_t models[10] = {0x8019BEA0u, 0x8019C7D0u, 0x8019CCD0u, 0x8019D780u, 0x8019EC70u,
                                                0x8019F230u, 0x801A0340u, 0x801A1450u, 0x801A2220u, 0x8019B920u};
        for (uint32_t n = 0; n < 10; ++n) {
            set_model(rdram, n, models[n]);
            wr16(rdram, node_at(n) + drawing_ram::kNodeFlags, 0);
        }
        set_moving_models(rdram, 0);
        // Node 10 + k starts with slot k; order_moving reassigns the slots on each frame of a
        // passage.
        for (uint32_t k = 0; k < 3; ++k) place_moving(rdram, kFirstMovingNode + k, k);
    }
    ctx->a0 = 7;
    ctx->a1 = reg(0x8004535Cu);
    ctx->a2 = reg(0x80045364u);
    ctx->a3 = reg(0x800453ACu);
    dedara::sw(rdram, ctx->sp + 0x10, 0x800453B4u);
    DEDARA_CALL(0x80013D2A, 0x8001C474u, scene_copy_tables);
    wr32(rdram, field(0, 0), rd32(rdram, kSceneBStartX0));
    wr32(rdram, field(0, 1), rd32(rdram, kSceneBStartX1));
    wrf(rdram, field(0, 2), -1600.0f);
    // Arrays 1 to 5 are zeroed for the three slots. The frame code changes x alone, so they keep
    // these zeros as far as this scene's own routines go.
    for (uint32_t k = 0; k < 3; ++k) {
        for (uint32_t a = 1; a < 6; ++a) wrf(rdram, field(a, k), 0.0f);
    }
    for (uint32_t i = 0; i < kPropRecordCount; ++i) {
        const uint32_t model = kPropModelRecords + kPropModelRecordSize * i;
        wr32(rdram, model, kSceneBPropModel);
        for (uint32_t w = 1; w < 4; ++w) wr32(rdram, model + 4 * w, 0);
        const uint32_t pose = kPropPoseRecords + kPropPoseRecordSize * i;
        for (uint32_t w = 0; w < 3; ++w) wrf(rdram, pose + 4 * w, 0.0f);
        // The fourth float numbers the records from 3.0 up: record 0 gets 3.0, record 2 gets 5.0.
        wrf(rdram, pose + 12, 3.0f + static_cast<float>(i));
    }
    wr32(rdram, kSceneDrawHook, scene_vram::kSceneBDrawHook);
    wr32(rdram, kSceneObjectCallback, scene_vram::kSceneBObjectLight);
    wr32(rdram, kScenePerFrameCallback, scene_vram::kSceneBFrame);
    wr32(rdram, kSceneModelList, kSceneBModelList);
    wrf(rdram, kSceneOffset, 0.0f);
    wrf(rdram, kSceneScale, kScale);
    wr8(rdram, kSceneSpriteParameter, 1);
    wr8(rdram, kSceneSpriteParameter2, 0);
    wr8(rdram, kSceneFightValue, 7);
    ctx->a0 = 0;
    ctx->a1 = reg(float_bits(kScale));
    ctx->a2 = ctx->a1;
    ctx->a3 = 0;
    DEDARA_CALL(0x80013D32, 0x800284CCu, fx_setup);
    // 1 is the green signal and 0 the red one, as scene_b_object_light reads it.
    wr32(rdram, kSceneStateWord, 1);
    DEDARA_CALL(0x80013D3A, 0x80032590u, random_shift);
    // The wait before a passage is 300 to 1323 calls of scene_b_frame.
    wr32(rdram, kSceneEventWord, (u32(ctx->v0) & 0x3FFu) + 300u);
    ctx->a0 = reg(0x80045254u);
    ctx->a1 = reg(0x80045288u);
    ctx->a2 = reg(0x800452A4u);
    ctx->a3 = reg(0x800452D8u);
    dedara::sw(rdram, ctx->sp + 0x10, 0x802EABF8u);
    dedara::sw(rdram, ctx->sp + 0x14, 0x800452F4u);
    dedara::sw(rdram, ctx->sp + 0x18, 0x80045328u);
    dedara::sw(rdram, ctx->sp + 0x1C, 13u);
    DEDARA_CALL(0x80013D42, 0x8001C11Cu, scene_models_expand);
    // The three addresses lie 156 bytes apart, which is 39 words, the count in a3.
    ctx->a0 = reg(0x802EAC94u);
    ctx->a1 = reg(0x802EABF8u);
    ctx->a2 = reg(0x802EAD30u);
    ctx->a3 = 39;
    DEDARA_CALL(0x80013D4A, 0x8002FEC0u, scene_blocks_unpack);
    // Brightens the vertices before the remap at the end of the set-up works on the same array.
    ctx->a0 = reg(kSceneBSignalVertices);
    ctx->a1 = kBrightVertexCount;
    ctx->a2 = 128;
    DEDARA_CALL(0x80013D52, 0x8001C30Cu, vertex_colours_brighten);
    wr32(rdram, kSceneDrawCallback, scene_vram::kScenePanoramaListBuild);
    // A non-zero view context swaps the panorama for a coloured sky: the callback set just above
    // is overwritten, and the sky colours are filled in for it. Otherwise the backdrop image is
    // loaded for the panorama.
    if (rd8(rdram, kViewContext) != 0) {
        DEDARA_CALL(0x80013D5A, 0x8001BB48u, scene_data_load);
        wr32(rdram, kSceneDrawCallback, scene_vram::kSceneSkyListBuild);
        set_triple(rdram, kTopSkyColour, 255, 0, 0);
        wr8(rdram, kTopSkyAlpha, 255);
        set_triple(rdram, kHorizonSkyColour, 255, 192, 4);
        wr8(rdram, kHorizonSkyAlpha, 0);
        set_triple(rdram, kHazeColour, 0, 0, 0);
        set_triple(rdram, kSkyPrimitiveColour, 48, 0, 0);
    } else {
        DEDARA_CALL(0x80013D62, 0x800142A0u, scene_backdrop_load);
    }
    // The remap takes the same arguments for red as for green, so the call belongs with the write
    // of kSceneStateWord; doing one without the other would let vertex colours and light disagree.
    ctx->a0 = reg(kSceneBSignalVertices);
    ctx->a1 = kSignalVertexCount;
    ctx->a2 = 0;
    ctx->a3 = 1;
    DEDARA_CALL(0x80013D6A, 0x8001C1E8u, vertex_colours_remap);
    ctx->sp += 0x28;
}

void scene_b_draw_hook(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8001419C);
    const int32_t x = static_cast<int32_t>(ctx->a0);
    const int32_t z = static_cast<int32_t>(ctx->a2);
    // Node 6 has its list while z is below 356, and node 3 loses its list once z is below -700.
    set_model(rdram, 6, z < 356 ? 0x801A0340u : 0u);
    set_model(rdram, 3, z < -700 ? 0u : 0x8019D780u);
    uint32_t group;
    // The order of the tests matters, since this area is cut out of the bands below. At z = -600
    // an x of 0 gives group 6 and an x of 200 gives group 1. An x of exactly -698 matches neither
    // this test nor the next and is handled as the middle band.
    if (x >= -697 && z < -518) {
        if (x < 170) {
            group = 6;
            // Group 6 has its early count rewritten on each selection, because it depends on the
            // fight's run state.
            wr8(rdram, drawing_ram::kNodeOrderEarlyCounts + 6, rd8(rdram, mainloop::kFightRunState) == 1 ? 9u : 12u);
        } else {
            group = 1;
        }
    } else if (x < -698) {
        group = z >= 391 ? 4 : 3;
    } else if (z >= 391) {
        group = x >= 170 ? 5 : 2;
    } else {
        group = x >= 170 ? 1 : 0;
    }
    ctx->v0 = group;
}

// Sets a base level in the record and then adds four lights to it. The record pointer is saved in
// the frame and reloaded before each later call, since a0 is an argument register that a call may
// change.
void scene_b_object_light(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80014C90, 0x80014C92, 0x80014C9A, 0x80014CA2, 0x80014CAA);
    ctx->sp -= 0x28;
    dedara::sw(rdram, ctx->sp + 0x28, u32(ctx->a0));  // the record, in the caller's argument area
    // Three halfwords at +0x28, +0x2A and +0x2C get -50, stored as 0xFFCE, before the lights are
    // added.
    for (uint32_t k = 0; k < 3; ++k) wr16(rdram, u32(ctx->a0) + 0x28 + 2 * k, static_cast<uint32_t>(-50) & 0xFFFFu);
    ctx->a1 = reg(float_bits(-268.0f));
    ctx->a2 = reg(float_bits(210.0f));
    ctx->a3 = reg(float_bits(-652.0f));
    {
        // The signal light is 0, 96, 0 while the state word is non-zero and 96, 0, 0 while it is
        // zero. The other three lights are an even 96, 96, 96.
        const bool green = rd32(rdram, kSceneStateWord) != 0;
        dedara::sw(rdram, ctx->sp + 0x10, green ? 0u : 96u);
        dedara::sw(rdram, ctx->sp + 0x14, green ? 96u : 0u);
        dedara::sw(rdram, ctx->sp + 0x18, 0u);
    }
    DEDARA_CALL(0x80014C92, 0x8001378Cu, point_light_add);
    ctx->a0 = reg(dedara::lwu(rdram, ctx->sp + 0x28));
    ctx->a1 = reg(float_bits(29.0f));
    ctx->a2 = reg(float_bits(230.0f));
    ctx->a3 = reg(float_bits(-216.0f));
    for (uint32_t k = 0; k < 3; ++k) dedara::sw(rdram, ctx->sp + 0x10 + 4 * k, 96u);
    DEDARA_CALL(0x80014C9A, 0x8001378Cu, point_light_add);
    ctx->a0 = reg(dedara::lwu(rdram, ctx->sp + 0x28));
    ctx->a1 = reg(float_bits(-690.0f));
    ctx->a2 = reg(float_bits(230.0f));
    ctx->a3 = reg(float_bits(-645.0f));
    for (uint32_t k = 0; k < 3; ++k) dedara::sw(rdram, ctx->sp + 0x10 + 4 * k, 96u);
    DEDARA_CALL(0x80014CA2, 0x8001378Cu, point_light_add);
    ctx->a0 = reg(dedara::lwu(rdram, ctx->sp + 0x28));
    ctx->a1 = reg(float_bits(-570.0f));
    ctx->a2 = reg(float_bits(230.0f));
    ctx->a3 = reg(float_bits(292.0f));
    for (uint32_t k = 0; k < 3; ++k) dedara::sw(rdram, ctx->sp + 0x10 + 4 * k, 96u);
    DEDARA_CALL(0x80014CAA, 0x8001378Cu, point_light_add);
    ctx->sp += 0x28;
}

// Runs the passage cycle from kSceneEventWord. Above 1 it is a countdown, 1 launches the models,
// and 0 means a passage is under way until slot 0 crosses the end line and a new countdown is
// drawn.
void scene_b_frame(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80014DAC, 0x80014DAE, 0x80014DB6, 0x80014DBE, 0x80014DC6, 0x80014DCE, 0x80014DD6, 0x80014DDE,
                    0x80014DE6, 0x80014DEE, 0x80014DF6, 0x80014DFE, 0x80014E06);
    ctx->sp -= 0x28;
    wr8(rdram, camera_ram::kSceneEventFlag, 1);
    // The counter on entry, kept in the frame: the warning's calls run between the test and
    // the second look at it.
    dedara::sw(rdram, ctx->sp + 0x20, rd32(rdram, kSceneEventWord));
    // The signal turns red at 60, green at 50 and red again at 30, then stays red until the
    // passage is over. Each turn to red plays the warning.
    if (dedara::lwu(rdram, ctx->sp + 0x20) == 60u || dedara::lwu(rdram, ctx->sp + 0x20) == 30u) {
        ctx->a0 = reg(kSceneBSignalVertices);
        ctx->a1 = kSignalVertexCount;
        ctx->a2 = 0;
        ctx->a3 = 1;
        DEDARA_CALL(0x80014DAE, 0x8001C1E8u, vertex_colours_remap);
        wr32(rdram, kSceneStateWord, 0);
        // The old sound is stopped first, because sound_play is given the address of this same
        // handle slot. The handle is then read afresh for the volume event.
        ctx->a0 = reg(rd32(rdram, mainloop::kSceneSoundHandle));
        DEDARA_CALL(0x80014DB6, 0x8002F798u, sound_stop);
        ctx->a0 = reg(rd32(rdram, mainloop::kSoundBankPtr));
        ctx->a1 = kWarningSound;
        ctx->a2 = reg(mainloop::kSceneSoundHandle);
        DEDARA_CALL(0x80014DBE, 0x8002F594u, sound_play);
        ctx->a0 = reg(rd32(rdram, mainloop::kSceneSoundHandle));
        ctx->a1 = kVolumeEvent;
        ctx->a2 = kFullVolume;
        DEDARA_CALL(0x80014DC6, 0x8002F8FCu, sound_event_post);
        wr16(rdram, kSceneSoundVolume, kFullVolume);
    } else if (dedara::lwu(rdram, ctx->sp + 0x20) == 50u) {
        ctx->a0 = reg(kSceneBSignalVertices);
        ctx->a1 = kSignalVertexCount;
        ctx->a2 = 0;
        ctx->a3 = 1;
        DEDARA_CALL(0x80014DCE, 0x8001C1E8u, vertex_colours_remap);
        wr32(rdram, kSceneStateWord, 1);
    }
    // The camera cue forces the word to 1, which launches a passage in this very call. It skips
    // what is left of the countdown, including its warnings, and restarts a passage already
    // running.
    if (rd32s(rdram, camera_ram::kCameraMoveTimer) == kCameraCue && rd8(rdram, mainloop::kFightRunState) == 3) {
        wr32(rdram, kSceneEventWord, 1);
    }
    if (rd32(rdram, kSceneEventWord) == 1) {
        set_moving_models(rdram, kSceneBPassageModel);
        for (uint32_t k = 0; k < 3; ++k) wr32(rdram, field(0, k), rd32(rdram, kSceneBPassageX0 + 4 * k));
        // Clearing the word here sends the test below into the moving branch, so the models take
        // their first step in the same call.
        wr32(rdram, kSceneEventWord, 0);
        ctx->a0 = reg(rd32(rdram, mainloop::kSceneSoundHandle));
        DEDARA_CALL(0x80014DD6, 0x8002F798u, sound_stop);
        ctx->a0 = reg(rd32(rdram, mainloop::kSoundBankPtr));
        ctx->a1 = kPassageSound;
        ctx->a2 = reg(mainloop::kSceneSoundHandle);
        DEDARA_CALL(0x80014DDE, 0x8002F594u, sound_play);
    }
    if (rd32(rdram, kSceneEventWord) != 0) {
        wr32(rdram, kSceneEventWord, rd32(rdram, kSceneEventWord) - 1);
    } else {
        // The order is settled before the step because it compares the camera with the positions
        // the models have now.
        order_moving(rdram);
        move_and_colour(rdram);
        // Slot 0 decides the end for all three models. The test is strict, so standing exactly on
        // the line still counts as running.
        if (rdf(rdram, kSceneBPassageEnd) < rdf(rdram, field(0, 0))) {
            DEDARA_CALL(0x80014DE6, 0x80032590u, random_shift);
            wr32(rdram, kSceneEventWord, (u32(ctx->v0) & 0x3FFu) + 300u);
            set_moving_models(rdram, 0);
            ctx->a0 = reg(kSceneBSignalVertices);
            ctx->a1 = kSignalVertexCount;
            ctx->a2 = 0;
            ctx->a3 = 1;
            DEDARA_CALL(0x80014DEE, 0x8001C1E8u, vertex_colours_remap);
            wr32(rdram, kSceneStateWord, 1);
            // The stop is skipped when there is no sound handle.
            if (rd32(rdram, mainloop::kSceneSoundHandle) != 0) {
                ctx->a0 = reg(rd32(rdram, mainloop::kSceneSoundHandle));
                DEDARA_CALL(0x80014DF6, 0x8002F798u, sound_stop);
            }
        } else {
            {
                const float end = rdf(rdram, kSceneBPassageEnd);
                // The volume is 8 per unit of difference between the end line and the distance of
                // slot 0 from x = 0. A difference of 1000 gives 8000, and 4096 gives 32768, which
                // is clamped to 32767. It fades to nothing as slot 0 reaches the end.
                int32_t v = dedara::trunc_w_s(std::fabs(8.0f * (end - std::fabs(rdf(rdram, field(0, 0))))));
                if (v > static_cast<int32_t>(kFullVolume)) v = static_cast<int32_t>(kFullVolume);
                // Kept in the frame because the value is needed again after the call, when the
                // argument registers may have changed.
                dedara::sw(rdram, ctx->sp + 0x24, static_cast<uint32_t>(v));
            }
            ctx->a0 = reg(rd32(rdram, mainloop::kSceneSoundHandle));
            ctx->a1 = kVolumeEvent;
            ctx->a2 = reg(dedara::lwu(rdram, ctx->sp + 0x24));
            DEDARA_CALL(0x80014DFE, 0x8002F8FCu, sound_event_post);
            wr16(rdram, kSceneSoundVolume, dedara::lwu(rdram, ctx->sp + 0x24) & 0xFFFFu);
        }
    }
    // Reached on all paths, whether the scene is waiting or a passage is running.
    ctx->a0 = kFloorHeight;
    DEDARA_CALL(0x80014E06, 0x800154A0u, handler59_objects_step);
    ctx->sp += 0x28;
}

DEDARA_REGISTER(kSectionResident, 0x80013D28, dedara::kSizeToNext, scene_b_setup);
DEDARA_REGISTER(kSectionResident, 0x8001419C, dedara::kSizeToNext, scene_b_draw_hook);
DEDARA_REGISTER(kSectionResident, 0x80014C90, dedara::kSizeToNext, scene_b_object_light);
DEDARA_REGISTER(kSectionResident, 0x80014DAC, dedara::kSizeToNext, scene_b_frame);

}  // namespace bmk::translated
