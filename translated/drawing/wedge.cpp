// The screen matrices built at start-up (an orthographic projection of the 320 x 240
// screen and an identity model view) and the shaded wedge that a beam object draws from
// its owner towards its own position.
#include "dedara/kit.h"
#include "effects_kit.h"
#include "translated/drawing/effects.h"
#include "translated/math/fixed_matrix.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace drawing;

namespace {

// Holds the outgoing stack arguments at 0x10 to 0x1C; the first four arguments travel in a0 to a3.
constexpr int64_t kOrthoFrame = 0x28;

// Fields of the fight object slots that the wedge reads.
using fight_ram::kObjOwner;
using fight_ram::kObjScreenX;
using fight_ram::kObjScreenY;
using fight_ram::kObjDepth;
using fight_ram::kObjWedgePhase;
using fight_ram::kObjWedgeStartX;
using fight_ram::kObjWedgeStartY;

constexpr uint32_t kWedgesPerFrame = 3u;
// Three buffers of 64 bytes make one bank, and four 16-byte vertices fill one buffer, so these
// sizes and the wedge limit must change together.
constexpr uint32_t kQuadBank = 192u;
constexpr uint32_t kQuadBuffer = 64u;
constexpr uint32_t kVertexSize = 16u;
constexpr uint32_t kGrowSteps = 21u;
constexpr uint32_t kFullUntil = 80u;
// 124 - 80 = 44, the divisor of the draw-back below.
constexpr uint32_t kBackUntil = 124u;
constexpr float kPixel = 65536.0f;

}  // namespace

void ortho_matrix_init(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80027CB0, 0x80027CB2, 0x80027CBA);
    ctx->sp -= kOrthoFrame;
    ctx->a0 = reg(kOrthoMatrix);
    ctx->a1 = reg(float_bits(0.0f));    // left
    ctx->a2 = reg(float_bits(320.0f));  // right
    // Bottom 240 with top 0 makes y grow downwards, so vertices can be given in screen pixels.
    ctx->a3 = reg(float_bits(240.0f));  // bottom
    frame_wr(rdram, ctx, 0x10, float_bits(0.0f));   // top
    frame_wr(rdram, ctx, 0x14, float_bits(1.0f));   // near
    frame_wr(rdram, ctx, 0x18, float_bits(10.0f));  // far
    frame_wr(rdram, ctx, 0x1C, float_bits(1.0f));   // scale
    DEDARA_CALL(0x80027CB2, 0x80037544, mtx_ortho);
    ctx->a0 = reg(kIdentityMatrix);
    // A turn by zero degrees about z yields the identity.
    ctx->a1 = reg(float_bits(0.0f));  // angle
    ctx->a2 = reg(float_bits(0.0f));  // axis x, y, z
    ctx->a3 = reg(float_bits(0.0f));
    frame_wr(rdram, ctx, 0x10, float_bits(1.0f));
    DEDARA_CALL(0x80027CBA, 0x800339B4, mtx_rotate);
    ctx->sp += kOrthoFrame;
}

// Once three wedges are counted it returns before writing vertices or commands. The count only
// goes up here.
void shaded_wedge_draw(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80027D2C);
    const uint32_t list_ptr = u32(ctx->a0);
    const uint32_t object = u32(ctx->a1);
    const uint32_t s = rd8(rdram, kQuadSlotCount);
    if (s >= kWedgesPerFrame) return;

    const uint32_t owner = rd8(rdram, object + kObjOwner);
    const uint32_t p = kFightObject + kFightObjectStride * owner;
    // The xor turns 0 into 1 and 1 into 0: q is the other side's object.
    const uint32_t q = kFightObject + kFightObjectStride * (owner ^ 1u);

    // Start A, fixed to the owner; far end B, the object itself.
    const int32_t depth = rd32s(rdram, p + kObjDepth);
    // The start offset scales with the owner's depth value; the unsigned product wraps where a
    // signed one would be undefined.
    const int32_t kx = static_cast<int32_t>(static_cast<uint32_t>(rd16s(rdram, object + kObjWedgeStartX)) *
                                            static_cast<uint32_t>(depth));
    const int32_t ky = static_cast<int32_t>(static_cast<uint32_t>(rd16s(rdram, object + kObjWedgeStartY)) *
                                            static_cast<uint32_t>(depth));
    float ax = static_cast<float>(rd32s(rdram, p + kObjScreenX)) + static_cast<float>(kx);
    float ay = static_cast<float>(rd32s(rdram, p + kObjScreenY)) - static_cast<float>(ky);
    float bx = static_cast<float>(rd32s(rdram, object + kObjScreenX));
    float by = static_cast<float>(rd32s(rdram, object + kObjScreenY));

    // Grow out over the first 21 steps, draw back in from step 81.
    const uint32_t t = rd8(rdram, object + kObjWedgePhase);
    // At t = 0 the far end sits on the start, at t = 20 it has 20/21 of the way, and from 21 to 80
    // neither branch runs.
    if (t < kGrowSteps) {
        const float k = static_cast<float>(static_cast<int32_t>(t));
        bx = ((bx - ax) * k) / 21.0f + ax;
        by = ((by - ay) * k) / 21.0f + ay;
    } else if (t > kFullUntil) {
        // The start now moves to the far end: t = 102 gives 22/44, half way. Holding t at 124
        // keeps it from overshooting, and the wedge stays at zero area.
        const uint32_t tb = t > kBackUntil ? kBackUntil : t;
        const float k = static_cast<float>(static_cast<int32_t>(tb - kFullUntil));
        ax = ((bx - ax) * k) / 44.0f + ax;
        ay = ((by - ay) * k) / 44.0f + ay;
    }

    const int32_t pax = dedara::trunc_w_s(ax / kPixel);
    const int32_t pay = dedara::trunc_w_s(ay / kPixel);
    const float pbx = bx / kPixel;
    const int32_t pby = dedara::trunc_w_s(by / kPixel);
    // Half the width of the far end in pixels, from the other side's depth: 4096 gives 10, 8192
    // gives 20.
    const int32_t w = static_cast<int32_t>(static_cast<uint32_t>(rd32s(rdram, q + kObjDepth)) * 10u) / 4096;
    const float wf = static_cast<float>(w);

    // For parity 1 and s = 2 the offset is 192 + 128 = 320.
    const uint32_t v = kQuadVertexBuffers + frame_parity(rdram) * kQuadBank + s * kQuadBuffer;
    // Vertex 0 is the tip; 1 to 3 are left, middle and right of a far edge that stays horizontal
    // whatever the wedge's direction.
    const int32_t xs[4] = {pax, dedara::trunc_w_s(pbx - wf), dedara::trunc_w_s(pbx), dedara::trunc_w_s(pbx + wf)};
    const int32_t ys[4] = {pay, pby, pby, pby};
    // Only x and y are written; the other bytes of each vertex, colour included, keep what the
    // buffer already holds.
    for (uint32_t i = 0; i < 4; ++i) {
        wr16(rdram, v + kVertexSize * i, static_cast<uint32_t>(xs[i]));
        wr16(rdram, v + kVertexSize * i + 2, static_cast<uint32_t>(ys[i]));
    }

    dl_append(rdram, list_ptr, 0x01030040u, kOrthoMatrix);
    // The model view is pushed as it is loaded, while the projection above is overwritten without
    // a push.
    dl_append(rdram, list_ptr, 0x01060040u, kIdentityMatrix);
    dl_append(rdram, list_ptr, 0x04300040u,
              kQuadVertexBuffers + frame_parity(rdram) * kQuadBank + rd8(rdram, kQuadSlotCount) * kQuadBuffer);
    dl_append(rdram, list_ptr, 0xBB000000u, 0x00000000u);
    dl_append(rdram, list_ptr, kPipeSync, 0x00000000u);
    dl_append(rdram, list_ptr, 0xB900031Du, 0x00504240u);
    // Colour and alpha come from the vertex shade alone.
    dl_append(rdram, list_ptr, 0xFCFFFFFFu, 0xFFFE793Cu);
    // Clears front and back culling, since the winding flips when the wedge points the other way
    // vertically.
    dl_append(rdram, list_ptr, 0xB6000000u, 0x00003000u);
    // Indices are stored times ten: 0, 10, 20 is triangle 0-1-2, and the next is 0-3-2, sharing
    // the middle edge.
    dl_append(rdram, list_ptr, 0xBF000000u, 0x00000A14u);
    dl_append(rdram, list_ptr, 0xBF000000u, 0x00001E14u);
    dl_append(rdram, list_ptr, kPopMatrix, 0x00000000u);
    // The pop brings back only the model view, so the scene projection has to be loaded again, by
    // physical address.
    dl_append(rdram, list_ptr, 0x01030040u, kScenePerspectiveMatrix & 0x1FFFFFFFu);
    // Counted last, because the vertex load command above reads the slot number from RAM again.
    wr8(rdram, kQuadSlotCount, s + 1);
}

DEDARA_REGISTER(kSectionResident, 0x80027CB0, dedara::kSizeToNext, ortho_matrix_init);
DEDARA_REGISTER(kSectionResident, 0x80027D2C, dedara::kSizeToNext, shaded_wedge_draw);

}  // namespace bmk::translated
