// The node colour commands (the node colours lifted by the screen flash and the glow) and
// the instanced drawing of one scene node at the first 40 floor chain points.
#include <algorithm>

#include "dedara/kit.h"
#include "drawing_kit.h"
#include "translated/drawing/routines.h"
#include "translated/math/fixed_matrix.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace drawing;

namespace {

constexpr uint32_t kSetEnvColour = 0xFB000000u;
constexpr uint32_t kSetPrimColour = 0xFA000100u;  // minimum level 1, level fraction 0
constexpr uint32_t kMatrixPushMul = 0x01040040u;
// Upper limit for the environment colour channels and for the primitive channels that are lifted;
// primitive channels left alone may exceed it.
constexpr uint32_t kChannelLimit = 127u;
constexpr uint32_t kFrontEndView = 1u;
constexpr float kLiftFactor = 500.0f;
constexpr float kInstanceDepth = 767.0f;

// dl_node_instances_draw's frame: the list pointer, the node, the split x, the record index.
namespace instances_frame {
constexpr int64_t kFrame = 0x28;
// The index is kept in the frame with the arguments, so it survives the call made for each
// instance.
constexpr int64_t kListPtr = 0x10, kNode = 0x14, kSplit = 0x18, kIndex = 0x1C;
}  // namespace instances_frame

// dl_node_instance_draw's frame: the list pointer, the node and the instance's matrix.
namespace instance_frame {
constexpr int64_t kFrame = 0x20;
constexpr int64_t kListPtr = 0x10, kNode = 0x14, kMatrix = 0x18;
}  // namespace instance_frame

uint32_t node_address(uint32_t n) { return kSceneNodeTable + kSceneNodeSize * n; }

// Scene x of floor chain point i.
float instance_x(const uint8_t* rdram, uint32_t i) {
    // Scales the point's first float into scene units and subtracts the scene offset. The result
    // is both compared with the split and used as the instance's x.
    return rdf(rdram, kFloorChainPoints + kFloorChainPointSize * i) * rdf(rdram, kSceneUnitFactorX) -
           rdf(rdram, kSceneUnitOffsetX);
}

}  // namespace

// Appends an environment and a primitive colour to the list in a0. Outside view context 0 the
// flash level, mode and glow stay 0, so the stored colours are used with nothing added.
void dl_set_node_colours(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8001BB9C);
    const uint32_t list_ptr = u32(ctx->a0);
    uint32_t level = 0, mode = 0, glow = 0;
    if (rd8(rdram, kViewContext) == 0) {
        level = rd8(rdram, kFlashLevel);
        mode = rd8(rdram, kFlashMode);
        const uint32_t b = rd8(rdram, kSceneBrightness);
        // A brightness of 10 gives 39 and 64 gives 255; from 65 on the byte mask wraps, so 65
        // gives 3. Zero is left out because the formula would turn it into 255.
        if (b != 0) glow = (4u * b - 1u) & 0xFFu;
    }
    uint32_t env[3];
    // The sum is limited after the addition: a glow of 39 on a channel of 100 gives 127, not 139.
    for (uint32_t i = 0; i < 3; ++i) env[i] = std::min(glow + rd8(rdram, kNegativeColourOffset + i), kChannelLimit);
    dl_append(rdram, list_ptr, kSetEnvColour, env[0] << 24 | env[1] << 16 | env[2] << 8);

    uint32_t prim[3];
    for (uint32_t i = 0; i < 3; ++i) prim[i] = rd8(rdram, kPositiveColourOffset + i);
    const auto lift = [level](uint32_t c) {
        // Adds four times the flash level: level 10 lifts 60 to 100, level 20 would give 140 and
        // stops at 127. The largest sum, 1275, fits the 16-bit cast.
        return static_cast<uint32_t>(std::min<int32_t>(static_cast<int16_t>(4u * level + c), kChannelLimit));
    };
    // Modes 1 and 4 lift all three channels, mode 2 blue only, and other values red only. Mode 0
    // lands in the red case too, where level 0 still applies the limit.
    if (mode == 1 || mode == 4) {
        for (uint32_t& c : prim) c = lift(c);
    } else if (mode == 2) {
        prim[2] = lift(prim[2]);
    } else {
        prim[0] = lift(prim[0]);
    }
    dl_append(rdram, list_ptr, kSetPrimColour, prim[0] << 24 | prim[1] << 16 | prim[2] << 8 | 0xFFu);
}

// Appends the node's own list once, then walks the points from both ends towards the split x,
// passed as float bits in a2. The view test comes before sp moves, so its return has nothing to
// restore.
void dl_node_instances_draw(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8001BE18, 0x8001BE1A, 0x8001BE22);
    using namespace instances_frame;
    if (rd8(rdram, kViewContext) == kFrontEndView) return;
    ctx->sp -= kFrame;
    frame_wr(rdram, ctx, kListPtr, u32(ctx->a0));
    frame_wr(rdram, ctx, kNode, u32(ctx->a1));
    frame_wr(rdram, ctx, kSplit, u32(ctx->a2));
    dl_append(rdram, u32(ctx->a0), kCallList, rd32(rdram, node_address(u32(ctx->a1)) + kNodeArgument));

    // Points at or left of the split from the first on, the rest from the last back; a
    // comparison with a NaN ends either run.
    frame_wr(rdram, ctx, kIndex, 0);
forward_next:
    {
        const uint32_t i = frame_rd(rdram, ctx, kIndex);
        if (i >= kFloorChainDrawn) goto backward;
        const float x = instance_x(rdram, i);
        // The run stops at the first point beyond the split, so the points are expected in rising
        // x. With x of 0, 5, 20, 8, 30 and a split of 10, the first run draws points 0 and 1, the
        // second only point 4.
        if (!(x <= bits_float(frame_rd(rdram, ctx, kSplit)))) goto backward;
        ctx->a0 = reg(frame_rd(rdram, ctx, kListPtr));
        ctx->a1 = reg(frame_rd(rdram, ctx, kNode));
        ctx->a2 = i;
        ctx->a3 = reg(float_bits(x));
    }
    DEDARA_CALL(0x8001BE1A, 0x8001BF54, dl_node_instance_draw);
    frame_wr(rdram, ctx, kIndex, frame_rd(rdram, ctx, kIndex) + 1);
    goto forward_next;

backward:
    frame_wr(rdram, ctx, kIndex, kFloorChainDrawn - 1);
backward_next:
    {
        const int32_t i = static_cast<int32_t>(frame_rd(rdram, ctx, kIndex));
        // The index is read as signed: after point 0 the stored word wraps to 0xFFFFFFFF, which is
        // -1 here and ends the run.
        if (i < 0) goto done;
        const float x = instance_x(rdram, static_cast<uint32_t>(i));
        if (!(x > bits_float(frame_rd(rdram, ctx, kSplit)))) goto done;
        ctx->a0 = reg(frame_rd(rdram, ctx, kListPtr));
        ctx->a1 = reg(frame_rd(rdram, ctx, kNode));
        ctx->a2 = i;
        ctx->a3 = reg(float_bits(x));
    }
    DEDARA_CALL(0x8001BE22, 0x8001BF54, dl_node_instance_draw);
    frame_wr(rdram, ctx, kIndex, frame_rd(rdram, ctx, kIndex) - 1);
    goto backward_next;
done:
    ctx->sp += kFrame;
}

// Takes the list pointer, node, point index and x as float bits. It writes a translation matrix,
// then draws the node's list under it between a push and a pop.
void dl_node_instance_draw(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8001BF54, 0x8001BF56);
    using namespace instance_frame;
    ctx->sp -= kFrame;
    {
        const uint32_t i = u32(ctx->a2);
        const uint32_t point = kFloorChainPoints + kFloorChainPointSize * i;
        // The float at byte 36 of the point shifts the instance down the y axis by 500 times its
        // value, so 0.02 subtracts 10.
        const float y = (rdf(rdram, point + 4) * rdf(rdram, kSceneUnitFactorY) - rdf(rdram, kSceneUnitOffsetY)) -
                        rdf(rdram, point + 36) * kLiftFactor;
        // Each parity has 40 matrices of its own, one per point: parity 1 and point 5 give matrix
        // 45. An index of 40 or more would leave its half.
        const uint32_t m = kInstanceMatrixPool + (kFloorChainDrawn * frame_parity(rdram) + i) * kMatrixSize;
        frame_wr(rdram, ctx, kListPtr, u32(ctx->a0));
        frame_wr(rdram, ctx, kNode, u32(ctx->a1));
        frame_wr(rdram, ctx, kMatrix, m);
        ctx->a0 = reg(m);
        // x has to move to a1 before a3 receives the depth two lines further on.
        ctx->a1 = ctx->a3;
        ctx->a2 = reg(float_bits(y));
        ctx->a3 = reg(float_bits(kInstanceDepth));
    }
    DEDARA_CALL(0x8001BF56, 0x800337C8, mtx_translate);
    {
        const uint32_t list_ptr = frame_rd(rdram, ctx, kListPtr);
        dl_append(rdram, list_ptr, kMatrixPushMul, frame_rd(rdram, ctx, kMatrix));
        dl_append(rdram, list_ptr, kCallList, rd32(rdram, node_address(frame_rd(rdram, ctx, kNode)) + kNodeList));
        dl_append(rdram, list_ptr, kPopMatrix, 0);
    }
    ctx->sp += kFrame;
}

DEDARA_REGISTER(kSectionResident, 0x8001BB9C, dedara::kSizeToNext, dl_set_node_colours);
DEDARA_REGISTER(kSectionResident, 0x8001BE18, dedara::kSizeToNext, dl_node_instances_draw);
DEDARA_REGISTER(kSectionResident, 0x8001BF54, dedara::kSizeToNext, dl_node_instance_draw);

}  // namespace bmk::translated
