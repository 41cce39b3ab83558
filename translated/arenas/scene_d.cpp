// Scene D: the set-up with its 23 nodes and four effect rows, the table sets chosen from the
// camera's position, the wind that drifts over the effect and the spin of two models.
#include "arenas_kit.h"
#include "translated/arenas/routines.h"
#include "translated/arenas/scenes.h"
#include "translated/camera/routines.h"
#include "translated/drawing/drawing_ram.h"
#include "translated/drawing/effects.h"
#include "translated/drawing/unpackers.h"
#include "translated/fight/fight_ram.h"
#include "translated/math/random.h"
#include "translated/math/trig.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace arenas;

namespace {

// Chosen over kColours when the scene number byte equals kVariantScene. The same test in
// scene_d_setup also hides three entries per group instead of one and stores 11 instead of 18 in
// kSceneFightValue.
constexpr uint32_t kColoursVariant = 0x80044D50u;
constexpr uint32_t kColours = 0x80044D98u;
constexpr uint32_t kVariantScene = 6u;

// Table sets: first-pass counts, entries, second-pass counts, entries.
constexpr uint32_t kNormalSet[4] = {0x80044F7Cu, 0x80044F84u, 0x80044FFCu, 0x80045004u};
constexpr uint32_t kLowCameraSet[4] = {0x8004502Cu, 0x80045034u, 0x800450BCu, 0x800450C4u};
constexpr int32_t kLowCameraHeight = 300;
constexpr uint32_t kFightRunStateNoSwitch = 1u;

// Wind and spin.
constexpr uint32_t kWindStrength = 0x8004A878u;
constexpr uint32_t kWindTargetStrength = 0x8004A87Cu;
constexpr uint32_t kWindDirection = 0x8004A880u;
constexpr uint32_t kWindTargetDirection = 0x8004A884u;
// Player 2's hold counter and hold suspend bytes start and stop the spin.
constexpr uint32_t kSpinStartByte = fight_ram::kPlayerExt + fight_ram::kPlayerExtStride + fight_ram::kExtHoldCounter;
constexpr uint32_t kSpinStopByte = fight_ram::kPlayerExt + fight_ram::kPlayerExtStride + fight_ram::kExtHoldSuspend;
constexpr float kSpinRateMax = 4.0f;

// Resident constants.
constexpr uint32_t kRowLowZ = 0x80048710u;
constexpr uint32_t kRow1X = 0x80048714u;
constexpr uint32_t kSinMultiplier = 0x80048718u;
constexpr uint32_t kSinDivisor = 0x80048720u;
constexpr uint32_t kCosMultiplier = 0x80048728u;
constexpr uint32_t kCosDivisor = 0x80048730u;
constexpr uint32_t kSpinAngleLimit = 0x80048738u;

// Transform slots: the angles of slots 0 to 2 (three arrays of 24 floats).
constexpr uint32_t kAngleArrays = drawing_ram::kNodePlacementTable + 3 * drawing_ram::kPlacementArrayStride;
constexpr uint32_t kSecondAngles = kAngleArrays + drawing_ram::kPlacementArrayStride;

// Routines and data of this scene.
constexpr uint32_t kModelList = 0x8019B390u;
constexpr uint32_t kCloudImageD = 0x801735C0u;
constexpr float kScale = 205.0f;
constexpr uint32_t kEffectRows = 4u;
constexpr uint32_t kEffectLevel = 255u;
constexpr uint32_t kRowEntries = 20u;

// One set-up row. The sentinel -1 cannot clash with a list: an address such as 0x801955C0 turns
// negative as int32_t but is not -1, and the cast back to uint32_t restores it.
struct Node {
    int32_t list;  // -1: left as it was
    uint32_t kind;
    int32_t argument;  // -1: left as it was
};
// The index is the node number. Nodes 12 to 15 keep the list already in memory and get arguments 0
// to 3. Nodes 17, 21 and 22 are kind 1 with arguments 0, 1 and 2, the numbers of the three
// transform slots whose angles the set-up clears.
constexpr Node kNodes[23] = {
    {static_cast<int32_t>(0x801955C0u), 0, -1}, {static_cast<int32_t>(0x80196E00u), 4, -1},
    {static_cast<int32_t>(0x8019EAC0u), 4, -1}, {static_cast<int32_t>(0x8019BA90u), 0, -1},
    {static_cast<int32_t>(0x80197C80u), 0, -1}, {static_cast<int32_t>(0x80198470u), 0, -1},
    {static_cast<int32_t>(0x8019EC10u), 0, -1}, {static_cast<int32_t>(0x8019CA00u), 0, -1},
    {static_cast<int32_t>(0x8019D230u), 0, -1}, {static_cast<int32_t>(0x8019DA60u), 0, -1},
    {static_cast<int32_t>(0x8019E290u), 0, -1}, {static_cast<int32_t>(0x8019F200u), 0, -1},
    {-1, 3, 0}, {-1, 3, 1}, {-1, 3, 2}, {-1, 3, 3},
    {static_cast<int32_t>(0x8019B0B0u), 0, -1}, {static_cast<int32_t>(0x801A2470u), 1, 0},
    {static_cast<int32_t>(0x80196480u), 0, -1}, {static_cast<int32_t>(0x80196AF0u), 0, -1},
    {static_cast<int32_t>(0x80197A60u), 0, -1}, {static_cast<int32_t>(0x801A2840u), 1, 1},
    {static_cast<int32_t>(0x801A2B50u), 1, 2},
};

// Loads the arguments of scene_copy_tables: four in registers and the fifth on the stack at sp +
// 0x10, where the o32 convention expects it. The caller must have lowered sp first, or the store
// lands in its own caller's frame.
void set_table_args(uint8_t* rdram, DedaraContext* ctx, const uint32_t (&set)[4]) {
    ctx->a0 = 7;
    ctx->a1 = reg(set[0]);
    ctx->a2 = reg(set[1]);
    ctx->a3 = reg(set[2]);
    dedara::sw(rdram, ctx->sp + 0x10, set[3]);
}

// Hides the last n entries of every first-pass group. A group holding fewer keeps none.
void hide_entries(uint8_t* rdram, uint32_t n) {
    // The counts are cut in place and the entries stay where they are, so a second call without
    // fresh tables would hide n more. Both callers run scene_copy_tables first.
    for (uint32_t g = 0; g < drawing_ram::kNodeOrderColumns; ++g) {
        const uint32_t at = drawing_ram::kNodeOrderEarlyCounts + g;
        const uint32_t c = rd8(rdram, at);
        // The test keeps the subtraction from wrapping below zero: with n = 3, a count of 5
        // becomes 2, and counts of 3 or 2 become 0.
        wr8(rdram, at, c > n ? c - n : 0u);
    }
}

}  // namespace

// Fills the shared scene fields, the node table and the effect rows, and leaves the callbacks that
// run later as target addresses in memory, not as C++ pointers.
void scene_d_setup(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800162A8, 0x800162AA, 0x800162B2, 0x800162BA, 0x800162C2, 0x800162CA, 0x800162D2);
    ctx->sp -= 0x28;
    ctx->a0 = reg(rd8(rdram, kSceneNumber) == kVariantScene ? kColoursVariant : kColours);
    DEDARA_CALL(0x800162AA, 0x8001C094u, scene_load_colours);
    for (uint32_t i = 0; i < 23; ++i) {
        const uint32_t node = drawing_ram::kSceneNodeTable + drawing_ram::kSceneNodeSize * i;
        if (kNodes[i].list != -1) wr32(rdram, node + drawing_ram::kNodeList, static_cast<uint32_t>(kNodes[i].list));
        wr16(rdram, node + drawing_ram::kNodeFlags, kNodes[i].kind);
        if (kNodes[i].argument != -1) wr32(rdram, node + drawing_ram::kNodeArgument, static_cast<uint32_t>(kNodes[i].argument));
    }
    set_table_args(rdram, ctx, kNormalSet);
    DEDARA_CALL(0x800162B2, 0x8001C474u, scene_copy_tables);
    hide_entries(rdram, rd8(rdram, kSceneNumber) == kVariantScene ? 3u : 1u);
    for (uint32_t a = 0; a < 3; ++a) {
        for (uint32_t slot = 0; slot < 3; ++slot) wrf(rdram, kAngleArrays + a * drawing_ram::kPlacementArrayStride + 4 * slot, 0.0f);
    }
    wr32(rdram, kSceneModelList, kModelList);
    wr32(rdram, kSceneDrawHook, scene_vram::kSceneDDrawHook);
    wr32(rdram, kSceneDrawCallback, scene_vram::kSceneSkyListBuild);
    wr32(rdram, kScenePerFrameCallback, scene_vram::kSceneDFrame);
    wr32(rdram, kCloudImage, kCloudImageD);
    wr32(rdram, kSceneObjectCallback, scene_vram::kSceneDObjectNone);
    if (rd8(rdram, kViewContext) == 0) {
        ctx->a0 = 1;
        DEDARA_CALL(0x800162BA, 0x800280D4u, overlay_image_load);
    }
    wrf(rdram, kSceneOffset, 0.0f);
    wrf(rdram, kSceneScale, kScale);
    wr8(rdram, kSceneSpriteParameter, 2);
    wr8(rdram, kSceneSpriteParameter2, 1);
    wr8(rdram, kSceneFightValue, rd8(rdram, kSceneNumber) == kVariantScene ? 11u : 18u);
    ctx->a0 = kEffectRows;
    // kSceneScale was written just above and is read back as raw bits: after an integer first
    // argument, o32 passes floats in integer registers, so a1 and a2 hold the bit pattern of
    // 205.0, not the number 205.
    ctx->a1 = reg(rd32(rdram, kSceneScale));
    ctx->a2 = ctx->a1;
    ctx->a3 = kEffectLevel;
    DEDARA_CALL(0x800162C2, 0x800284CCu, fx_setup);
    for (uint32_t r = 0; r < kEffectRows; ++r) wr8(rdram, drawing_ram::kFxRowEntries + r, kRowEntries);
    // Zero strength and a zero countdown make the first frame draw new targets at once and let the
    // wind build up from still air.
    wrf(rdram, kWindStrength, 0.0f);
    wr16(rdram, kSceneCountdown, 0);
    {
        const float row_low_z = rdf(rdram, kRowLowZ);
        const float origins[4][3] = {{-162.0f, 136.0f, -153.0f},
                                     {rdf(rdram, kRow1X), 136.0f, -144.0f},
                                     {-162.0f, 136.0f, row_low_z},
                                     {620.0f, 136.0f, row_low_z}};
        for (uint32_t r = 0; r < 4; ++r) {
            for (uint32_t k = 0; k < 3; ++k) wrf(rdram, drawing_ram::kFxRowOrigins + 12 * r + 4 * k, origins[r][k]);
        }
        const uint8_t ramp[9] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0x00, 0x00};
        for (uint32_t i = 0; i < 9; ++i) wr8(rdram, drawing_ram::kFxColourKeys + i, ramp[i]);
    }
    ctx->a0 = reg(0x80045510u);
    ctx->a1 = reg(0x80045564u);
    ctx->a2 = reg(0x80045590u);
    ctx->a3 = reg(0x800455E4u);
    // Arguments five to eight go on the stack from sp + 0x10 to sp + 0x1C, inside the 0x28 bytes
    // reserved at entry.
    dedara::sw(rdram, ctx->sp + 0x10, 0x802E8EA0u);
    dedara::sw(rdram, ctx->sp + 0x14, 0x80045610u);
    dedara::sw(rdram, ctx->sp + 0x18, 0x80045664u);
    dedara::sw(rdram, ctx->sp + 0x1C, 21u);
    DEDARA_CALL(0x800162CA, 0x8001C11Cu, scene_models_expand);
    ctx->a0 = reg(0x802E8F28u);
    ctx->a1 = reg(0x802E8EA0u);
    ctx->a2 = reg(0x802E8FB0u);
    // The three addresses lie 0x88 bytes apart, which is 34 words of four bytes, so this count has
    // to change together with them. The lowest, in a1, was also passed to scene_models_expand.
    ctx->a3 = 34;
    DEDARA_CALL(0x800162D2, 0x8002FEC0u, scene_blocks_unpack);
    ctx->sp += 0x28;
}

// Brings back the normal tables and hides the number of entries per group given in a0. The number
// goes to the stack first because set_table_args overwrites a0 with 7.
void scene_tables_select(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800167B0, 0x800167B2);
    ctx->sp -= 0x20;
    dedara::sw(rdram, ctx->sp + 0x18, u32(ctx->a0));
    set_table_args(rdram, ctx, kNormalSet);
    DEDARA_CALL(0x800167B2, 0x8001C474u, scene_copy_tables);
    // Only the low byte of the argument counts: 0x103 hides 3 entries.
    hide_entries(rdram, dedara::lwu(rdram, ctx->sp + 0x18) & 0xFFu);
    ctx->sp += 0x20;
}

// Takes the camera's x, y and z in a0, a1 and a2 and returns a group from 0 to 6 in v0. It can
// copy the low-camera tables but does not copy the normal ones back; scene_tables_select does
// that.
void scene_d_draw_hook(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80016874, 0x80016876);
    ctx->sp -= 0x20;
    // x and z are needed after the call, which may overwrite the argument registers. The height in
    // a1 is tested before it and needs no copy.
    dedara::sw(rdram, ctx->sp + 0x18, u32(ctx->a0));
    dedara::sw(rdram, ctx->sp + 0x1C, u32(ctx->a2));
    if (rd8(rdram, mainloop::kFightRunState) != kFightRunStateNoSwitch && static_cast<int32_t>(ctx->a1) < kLowCameraHeight) {
        set_table_args(rdram, ctx, kLowCameraSet);
        DEDARA_CALL(0x80016876, 0x8001C474u, scene_copy_tables);
    }
    {
        const int32_t x = dedara::lw(rdram, ctx->sp + 0x18);
        const int32_t z = dedara::lw(rdram, ctx->sp + 0x1C);
        uint32_t group;
        // The x limit depends on z. At x = 600 a z of -200 gives group 3, because the limit there
        // is 580, while z = 0 gives group 0, because it is 620. Left of -150, z alone decides:
        // -121 to 683 is group 6, below is 5 and above is 4.
        if (x < -150) {
            group = z < -121 ? 5u : (z <= 683 ? 6u : 4u);
        } else if (z < -121) {
            group = x < 580 ? 1u : 3u;
        } else {
            group = x < 620 ? 0u : 2u;
        }
        ctx->v0 = group;
    }
    ctx->sp += 0x20;
}

void scene_d_object_none(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80016958);
    (void)rdram;
    (void)ctx;
}

// Works in a fixed order: pick wind targets, ease towards them, turn the wind into the drift
// vector, then spin the models. What must last between frames is kept in memory.
void scene_d_frame(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80016960, 0x80016962, 0x8001696A, 0x80016972, 0x8001697A, 0x80016982, 0x8001698A, 0x80016992);
    ctx->sp -= 0x20;
    // A drawn count of 3 lasts three frames of counting down, and the fourth frame draws again. A
    // count of 0 draws on the very next frame.
    if (rd16s(rdram, kSceneCountdown) > 0) {
        wr16(rdram, kSceneCountdown, static_cast<uint32_t>(rd16s(rdram, kSceneCountdown) - 1));
    } else {
        DEDARA_CALL(0x80016962, 0x80032590u, random_shift);
        wr16(rdram, kSceneCountdown, u32(ctx->v0) & 0xFFu);
        DEDARA_CALL(0x8001696A, 0x80032590u, random_shift);
        wrf(rdram, kWindTargetStrength, static_cast<float>(u32(ctx->v0) & 0xFFu));
        DEDARA_CALL(0x80016972, 0x80032590u, random_shift);
        wrf(rdram, kWindTargetDirection, static_cast<float>(u32(ctx->v0) % 360u));
    }
    {
        const float s = rdf(rdram, kWindStrength);
        // Closes a fifth of the gap per frame: from 0 towards 100 it goes 20, 36, 48.8.
        wrf(rdram, kWindStrength, s + (rdf(rdram, kWindTargetStrength) - s) / 5.0f);
    }
    dedara::fpr_s(ctx, 12) = rdf(rdram, kWindTargetDirection);
    ctx->a1 = reg(kWindDirection);
    // The easing below takes a plain difference: from 350 to 10 degrees it would first step back
    // by 34, the long way round. The target in f12 and the address of the direction go to
    // angle_align_near beforehand so that both lie on the same turn.
    DEDARA_CALL(0x8001697A, 0x8002DA7Cu, angle_align_near);
    {
        const float d = rdf(rdram, kWindDirection);
        wrf(rdram, kWindDirection, d + (rdf(rdram, kWindTargetDirection) - d) / 10.0f);
    }
    ctx->a0 = reg(kWindDirection);
    DEDARA_CALL(0x80016982, 0x8002DAE8u, angle_wrap);
    dedara::fpr_s(ctx, 12) = static_cast<float>(static_cast<double>(rdf(rdram, kWindDirection)) * rdd(rdram, kSinMultiplier) /
                                                rdd(rdram, kSinDivisor));
    DEDARA_CALL(0x8001698A, 0x80036970u, sin_f);
    wrf(rdram, drawing_ram::kFxDrift, rdf(rdram, kWindStrength) * dedara::fpr_s(ctx, 0) / 256.0f);
    wrf(rdram, drawing_ram::kFxDrift + 4, 0.0f);
    dedara::fpr_s(ctx, 12) = static_cast<float>(static_cast<double>(rdf(rdram, kWindDirection)) * rdd(rdram, kCosMultiplier) /
                                                rdd(rdram, kCosDivisor));
    DEDARA_CALL(0x80016992, 0x80036B30u, cos_f);
    // 0.00390625 is exactly 1/256, the same scale as on the x axis.
    wrf(rdram, drawing_ram::kFxDrift + 8, rdf(rdram, kWindStrength) * dedara::fpr_s(ctx, 0) * 0.00390625f);
    {
        float r = rdf(rdram, kScenePrivateFloat);
        if (rd8(rdram, kSpinStartByte) != 0) r = kSpinRateMax;
        // Tested after the start byte, so stop wins when both are set.
        if (rd8(rdram, kSpinStopByte) != 0) r = 0.0f;
        if (r > kSpinRateMax) r = kSpinRateMax;
        const float limit = rdf(rdram, kSpinAngleLimit);
        for (uint32_t slot = 1; slot <= 2; ++slot) {
            const uint32_t at = kSecondAngles + 4 * slot;
            float a = rdf(rdram, at) + r;
            // The body is empty because the stepping happens in the condition; the loop also ends
            // when wrap_step returns false.
            while (a > limit && wrap_step(a, -360.0f)) {
            }
            wrf(rdram, at, a);
        }
        // Stored after use, so this frame turns at the full rate. Without a new start it loses a
        // twentieth per frame: 4, 3.8, 3.61.
        wrf(rdram, kScenePrivateFloat, r - r / 20.0f);
    }
    ctx->sp += 0x20;
}

DEDARA_REGISTER(kSectionResident, 0x800162A8, dedara::kSizeToNext, scene_d_setup);
DEDARA_REGISTER(kSectionResident, 0x800167B0, dedara::kSizeToNext, scene_tables_select);
DEDARA_REGISTER(kSectionResident, 0x80016874, dedara::kSizeToNext, scene_d_draw_hook);
DEDARA_REGISTER(kSectionResident, 0x80016958, dedara::kSizeToNext, scene_d_object_none);
DEDARA_REGISTER(kSectionResident, 0x80016960, dedara::kSizeToNext, scene_d_frame);

}  // namespace bmk::translated
