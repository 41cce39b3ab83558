// The model matrix pool and the drawing of one placed model: culling, node colours, the
// translation, rotation and spin or scale matrices of the model's pool slot, its display
// lists; and the rotation reflected in the model's own x axis.
#include "dedara/kit.h"
#include "drawing_kit.h"
#include "translated/drawing/routines.h"
#include "translated/math/fixed_matrix.h"
#include "translated/math/float_matrix.h"
#include "translated/math/trig.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace drawing;

namespace {

// dl_model_draw's frame: its four argument registers; the caller's stack arguments follow
// the frame.
constexpr int64_t kModelFrame = 0x30;
// Offsets start at 0x10 because the o32 calling convention leaves the lowest 16 bytes of a frame
// to the called functions as home space for a0 to a3.
constexpr int64_t kModelListPtr = 0x10;
constexpr int64_t kModelMirror = 0x14;
constexpr int64_t kModelList = 0x18;
constexpr int64_t kModelRow = 0x1C;
// Stack arguments are reached through the moved sp: kModelFrame undoes the move and 0x10 skips the
// caller's own home space for a0 to a3. The part count comes first, then x, y and z, three angles
// and the scale, one word each.
constexpr int64_t kModelParts = kModelFrame + 0x10;
constexpr int64_t kModelX = kModelFrame + 0x14;
constexpr int64_t kModelRoll = kModelFrame + 0x20;
constexpr int64_t kModelScale = kModelFrame + 0x2C;

constexpr uint32_t kGeometryClear = 0xB6000000u;
constexpr uint32_t kGeometrySet = 0xB7000000u;
constexpr uint32_t kCullFront = 0x00001000u;
constexpr uint32_t kCullBack = 0x00002000u;
// Pushes a copy of the modelview matrix and multiplies into it. A model uses this once and
// kMatrixMul for its other matrices, so a single pop at the end undoes them all.
constexpr uint32_t kMatrixPushMul = 0x01040040u;  // modelview, multiply, push
constexpr uint32_t kMatrixMul = 0x01000040u;      // modelview, multiply
constexpr uint32_t kUnitScale = 4096u;

// mtx_rotate_rpy_mirror's frame: the destination and the float matrix built first.
namespace mirror_frame {
constexpr int64_t kFrame = 0x60;
constexpr int64_t kDestination = 0x10;
// Sixteen floats take 0x40 bytes, so the matrix ends at 0x58, inside the 0x60 byte frame.
constexpr int64_t kFloatMatrix = 0x18;
}  // namespace mirror_frame

// mtx_rotate_rpy_mirror_f's frame: the destination, the three angles in radians, then the
// sine and cosine of each.
namespace mirror_f_frame {
constexpr int64_t kFrame = 0x40;
constexpr int64_t kDestination = 0x10;
constexpr int64_t kRoll = 0x14, kPitch = 0x18, kYaw = 0x1C;
constexpr int64_t kSinR = 0x20, kCosR = 0x24, kSinP = 0x28, kCosP = 0x2C, kSinY = 0x30, kCosY = 0x34;
}  // namespace mirror_f_frame

// Matrix of the next model's slot in `section` of the current parity's half.
uint32_t slot_matrix(const uint8_t* rdram, uint32_t section) {
    // The model count is the slot number, so calls with different sections name matrices of the
    // same model only while the count stands still. With parity 1 and a count of 2 the result lies
    // one half, the section offset and two matrices past the pool's start.
    return kModelMatrixPool + frame_parity(rdram) * kModelMatrixHalfSize + section +
           rd32(rdram, kModelMatrixCount) * kMatrixSize;
}

// Word i of prop model row `row`.
uint32_t part_entry(const uint8_t* rdram, uint32_t row, uint32_t i) {
    return rd32(rdram, kPropModelRecords + kPropModelRecordSize * row + 4u * i);
}

// Loads a0 to a3 afresh from the slot and the frame. It has to run before each rotation call,
// since a called function may leave other values in these registers.
void rotation_arguments(uint8_t* rdram, DedaraContext* ctx) {
    ctx->a0 = reg(slot_matrix(rdram, kModelRotationSection));
    ctx->a1 = reg(frame_rd(rdram, ctx, kModelRoll));
    ctx->a2 = reg(frame_rd(rdram, ctx, kModelRoll + 4));
    ctx->a3 = reg(frame_rd(rdram, ctx, kModelRoll + 8));
}

// Back faces culled (front faces when `front`).
void append_culling(uint8_t* rdram, uint32_t list_ptr, bool front) {
    // Both culling bits are written each time, one cleared and one set, so the outcome does not
    // depend on the state an earlier list left behind.
    if (front) {
        dl_append(rdram, list_ptr, kGeometryClear, kCullBack);
        dl_append(rdram, list_ptr, kGeometrySet, kCullFront);
    } else {
        dl_append(rdram, list_ptr, kGeometrySet, kCullBack);
        dl_append(rdram, list_ptr, kGeometryClear, kCullFront);
    }
}

}  // namespace

// Makes slot 0 the next one to be filled. Without it dl_model_draw stops drawing once the count
// has reached kModelSlots.
void matrix_pool_reset(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8001C5E0);
    wr32(rdram, kModelMatrixCount, 0);
}

// Takes the list pointer, mirror value, display list and prop model row in a0 to a3. It fills one
// slot with two or three matrices, appends the commands that use them, and then claims the slot by
// raising the count. A refused model appends nothing and claims nothing.
void dl_model_draw(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8001C5EC, 0x8001C5EE, 0x8001C5F6, 0x8001C5FE, 0x8001C606, 0x8001C60E, 0x8001C616,
                    0x8001C61E);
    ctx->sp -= kModelFrame;
    frame_wr(rdram, ctx, kModelListPtr, u32(ctx->a0));
    frame_wr(rdram, ctx, kModelMirror, u32(ctx->a1));
    frame_wr(rdram, ctx, kModelList, u32(ctx->a2));
    frame_wr(rdram, ctx, kModelRow, u32(ctx->a3));
    {
        // Nothing without the lowest part entry that would be drawn, nothing past 20 models.
        const uint32_t parts = frame_rd(rdram, ctx, kModelParts);
        // With parts 2 this tests entry 1, the last one the loop below would reach; if it is zero
        // the model is dropped even when entries 3 and 2 are filled. A display list in a2 bypasses
        // the test.
        if (u32(ctx->a2) == 0 && part_entry(rdram, u32(ctx->a3), 3u - parts) == 0) goto done;
        if (rd32(rdram, kModelMatrixCount) == kModelSlots) goto done;
        const uint32_t list_ptr = u32(ctx->a0);
        // A reflection turns the winding of the triangles round, so the faces to be hidden count
        // as front faces. Any nonzero mirror value selects this, while the reflected matrix needs
        // exactly 1.
        append_culling(rdram, list_ptr, u32(ctx->a1) != 0);
        dl_append(rdram, list_ptr, kPipeSync, 0);
    }
    // a0 still holds the list pointer from entry, which is the argument this call reads.
    DEDARA_CALL(0x8001C5EE, 0x8001BB9C, dl_set_node_colours);

    ctx->a0 = reg(slot_matrix(rdram, 0));
    ctx->a1 = reg(frame_rd(rdram, ctx, kModelX));
    ctx->a2 = reg(frame_rd(rdram, ctx, kModelX + 4));
    ctx->a3 = reg(frame_rd(rdram, ctx, kModelX + 8));
    DEDARA_CALL(0x8001C5F6, 0x800337C8, mtx_translate);

    // Rotation: reflected for exactly 1, and built plainly again while the spin flag is set.
    rotation_arguments(rdram, ctx);
    if (frame_rd(rdram, ctx, kModelMirror) != 1) goto rotate_plain;
    DEDARA_CALL(0x8001C5FE, 0x8001CD4C, mtx_rotate_rpy_mirror);
    goto rotate_done;
rotate_plain:
    DEDARA_CALL(0x8001C606, 0x80036E1C, mtx_rotate_rpy);
rotate_done:
    if (rd8(rdram, kViewSpinFlag) == 0) goto rotation_built;
    // The destination is the same slot matrix, so this build replaces the one just made, reflected
    // or not.
    rotation_arguments(rdram, ctx);
    DEDARA_CALL(0x8001C60E, 0x80036E1C, mtx_rotate_rpy);
rotation_built:
    {
        // The braces keep these locals out of the way of the earlier jumps to done, since C++
        // forbids a goto into the scope of an initialised variable.
        const uint32_t list_ptr = frame_rd(rdram, ctx, kModelListPtr);
        // Each multiply acts on vertices before those already on the stack: a vertex is first spun
        // or scaled, then rotated, then moved into place. Swapping the commands would rotate the
        // model's position as well.
        dl_append(rdram, list_ptr, kMatrixPushMul, slot_matrix(rdram, 0));
        dl_append(rdram, list_ptr, kMatrixMul, slot_matrix(rdram, kModelRotationSection));
    }

    // Third matrix: the spin by the spin angle, else a scale other than 1.
    if (rd8(rdram, kViewSpinFlag) == 0) goto scale;
    ctx->a0 = reg(slot_matrix(rdram, kModelExtraSection));
    ctx->a1 = reg(float_bits(0.0f));
    ctx->a2 = reg(rd32(rdram, kSpinAngle));
    ctx->a3 = reg(float_bits(0.0f));
    DEDARA_CALL(0x8001C616, 0x80036E1C, mtx_rotate_rpy);
    goto extra_matrix;
scale:
    {
        const int32_t s = static_cast<int32_t>(frame_rd(rdram, ctx, kModelScale));
        // The scale is a fixed-point number with 4096 as 1, so 6144 gives 1.5. Both 0 and 4096
        // mean no scaling and leave the model with two matrices.
        if (s == 0 || s == static_cast<int32_t>(kUnitScale)) goto lists;
        const float k = static_cast<float>(s) * (1.0f / 4096.0f);
        ctx->a0 = reg(slot_matrix(rdram, kModelExtraSection));
        ctx->a1 = reg(float_bits(k));
        ctx->a2 = ctx->a1;
        ctx->a3 = ctx->a1;
    }
    DEDARA_CALL(0x8001C61E, 0x80033F24, mtx_scale);
extra_matrix:
    dl_append(rdram, frame_rd(rdram, ctx, kModelListPtr), kMatrixMul, slot_matrix(rdram, kModelExtraSection));

lists:
    {
        const uint32_t list_ptr = frame_rd(rdram, ctx, kModelListPtr);
        const uint32_t list = frame_rd(rdram, ctx, kModelList);
        if (list != 0) {
            dl_append(rdram, list_ptr, kCallList, list);
        } else {
            // Part entries 3 down to 3 - S; zero entries are skipped, a negative S draws none.
            const int32_t parts = static_cast<int32_t>(frame_rd(rdram, ctx, kModelParts));
            const uint32_t row = frame_rd(rdram, ctx, kModelRow);
            // A part count of 1 draws entries 3 and 2, and 3 draws entries 3, 2, 1 and 0. The
            // index is signed so that it can step below 0 and end the loop.
            for (int64_t i = 3; parts >= 0 && i >= 3 - static_cast<int64_t>(parts); --i) {
                const uint32_t w = part_entry(rdram, row, static_cast<uint32_t>(i));
                if (w != 0) dl_append(rdram, list_ptr, kCallList, w);
            }
        }
        // One pop matches the one push; the later multiplies changed only the pushed copy.
        dl_append(rdram, list_ptr, kPopMatrix, 0);
        // Returns to back face culling for whatever follows in the list, under the same nonzero
        // test that chose front faces above.
        if (frame_rd(rdram, ctx, kModelMirror) != 0) append_culling(rdram, list_ptr, false);
        dl_append(rdram, list_ptr, kPipeSync, 0);
        dl_append(rdram, list_ptr, kOtherModeLAlphaCompare, 0);
        // Raised last because slot_matrix reads the count throughout; an earlier increase would
        // send the remaining matrices to the next slot.
        wr32(rdram, kModelMatrixCount, rd32(rdram, kModelMatrixCount) + 1);
    }
done:
    ctx->sp += kModelFrame;
}

// Saves the destination and puts a stack address in a0, leaving the angles in a1 to a3 untouched
// for the float builder. The result is then converted to fixed point at the saved destination.
void mtx_rotate_rpy_mirror(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8001CD4C, 0x8001CD4E, 0x8001CD56);
    using namespace mirror_frame;
    ctx->sp -= kFrame;
    frame_wr(rdram, ctx, kDestination, u32(ctx->a0));
    ctx->a0 = ctx->sp + kFloatMatrix;
    DEDARA_CALL(0x8001CD4E, 0x8001CC0C, mtx_rotate_rpy_mirror_f);
    // Set again because the float builder overwrites a0 with its own arguments.
    ctx->a0 = ctx->sp + kFloatMatrix;
    ctx->a1 = reg(frame_rd(rdram, ctx, kDestination));
    DEDARA_CALL(0x8001CD56, 0x80037080, mtx_f_to_fixed);
    ctx->sp += kFrame;
}

// Builds the matrix from angles in degrees, passed as float bits in a1 to a3. Sines and cosines go
// through the frame, since the calls take their argument in f12 and return in f0.
void mtx_rotate_rpy_mirror_f(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8001CC0C, 0x8001CC0E, 0x8001CC16, 0x8001CC1E, 0x8001CC26, 0x8001CC2E, 0x8001CC36,
                    0x8001CC3E);
    using namespace mirror_f_frame;
    ctx->sp -= kFrame;
    {
        const float k = rdf(rdram, kMirrorDegToRad);
        frame_wr(rdram, ctx, kDestination, u32(ctx->a0));
        dedara::swc1(rdram, ctx->sp + kRoll, k * bits_float(u32(ctx->a1)));
        dedara::swc1(rdram, ctx->sp + kPitch, bits_float(u32(ctx->a2)) * k);
        dedara::swc1(rdram, ctx->sp + kYaw, bits_float(u32(ctx->a3)) * k);
    }
    dedara::fpr_s(ctx, 12) = dedara::lwc1(rdram, ctx->sp + kRoll);
    DEDARA_CALL(0x8001CC0E, 0x80036970, sin_f);
    dedara::swc1(rdram, ctx->sp + kSinR, dedara::fpr_s(ctx, 0));
    dedara::fpr_s(ctx, 12) = dedara::lwc1(rdram, ctx->sp + kRoll);
    DEDARA_CALL(0x8001CC16, 0x80036B30, cos_f);
    dedara::swc1(rdram, ctx->sp + kCosR, dedara::fpr_s(ctx, 0));
    dedara::fpr_s(ctx, 12) = dedara::lwc1(rdram, ctx->sp + kPitch);
    DEDARA_CALL(0x8001CC1E, 0x80036970, sin_f);
    dedara::swc1(rdram, ctx->sp + kSinP, dedara::fpr_s(ctx, 0));
    dedara::fpr_s(ctx, 12) = dedara::lwc1(rdram, ctx->sp + kPitch);
    DEDARA_CALL(0x8001CC26, 0x80036B30, cos_f);
    dedara::swc1(rdram, ctx->sp + kCosP, dedara::fpr_s(ctx, 0));
    dedara::fpr_s(ctx, 12) = dedara::lwc1(rdram, ctx->sp + kYaw);
    DEDARA_CALL(0x8001CC2E, 0x80036970, sin_f);
    dedara::swc1(rdram, ctx->sp + kSinY, dedara::fpr_s(ctx, 0));
    dedara::fpr_s(ctx, 12) = dedara::lwc1(rdram, ctx->sp + kYaw);
    DEDARA_CALL(0x8001CC36, 0x80036B30, cos_f);
    dedara::swc1(rdram, ctx->sp + kCosY, dedara::fpr_s(ctx, 0));
    ctx->a0 = reg(frame_rd(rdram, ctx, kDestination));
    // Has to come before the element writes, which cover only the upper left 3 by 3 part; the last
    // row and column keep their identity values.
    DEDARA_CALL(0x8001CC3E, 0x80037180, mtx_ident_f);
    {
        const uint32_t m = frame_rd(rdram, ctx, kDestination);
        auto f = [&](int64_t off) { return dedara::lwc1(rdram, ctx->sp + off); };
        const float sr = f(kSinR), cr = f(kCosR), sp = f(kSinP), cp = f(kCosP), sy = f(kSinY), cy = f(kCosY);
        // The whole first row has its sign reversed: cp enters as -cp and sp stays positive. With
        // all angles 0 the diagonal is -1, 1, 1, 1, a plain reflection in x.
        const float ncp = -cp;
        wrf(rdram, m + 0, cy * ncp);
        wrf(rdram, m + 4, ncp * sy);
        wrf(rdram, m + 8, sp);
        wrf(rdram, m + 16, (sr * sp) * cy - cr * sy);
        wrf(rdram, m + 20, (sr * sp) * sy + cr * cy);
        wrf(rdram, m + 24, sr * cp);
        wrf(rdram, m + 32, (cr * sp) * cy + sr * sy);
        wrf(rdram, m + 36, (cr * sp) * sy - sr * cy);
        wrf(rdram, m + 40, cr * cp);
    }
    ctx->sp += kFrame;
}

DEDARA_REGISTER(kSectionResident, 0x8001C5E0, dedara::kSizeToNext, matrix_pool_reset);
DEDARA_REGISTER(kSectionResident, 0x8001C5EC, dedara::kSizeToNext, dl_model_draw);
DEDARA_REGISTER(kSectionResident, 0x8001CC0C, dedara::kSizeToNext, mtx_rotate_rpy_mirror_f);
DEDARA_REGISTER(kSectionResident, 0x8001CD4C, dedara::kSizeToNext, mtx_rotate_rpy_mirror);

}  // namespace bmk::translated
