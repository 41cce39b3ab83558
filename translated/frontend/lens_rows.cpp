// The row of eight mesh elements under a sweeping lens, and its reflection-mapped twin that
// fades in behind the lens: the interpolation and bulge helpers, the eight lens-row handlers
// (element 0 also runs the row's clock) and the eight shine-row handlers (element 0 also moves
// the eye, the brightness and the render mode). Each row is one routine with a member table.
#include "frontend_kit.h"
#include "translated/frontend/elements.h"
#include "translated/frontend/title.h"
#include "translated/math/fixed_matrix.h"
#include "translated/math/trig.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace frontend;
using namespace ram_access;
using mainloop::callee::kCosF;
using mainloop::callee::kSinF;

namespace {

constexpr uint32_t kSqrtF = 0x80033F70u;
constexpr uint32_t kG_DL = 0x06000000u;
constexpr uint32_t kG_SETENVCOLOR = 0xFB000000u;
constexpr uint32_t kG_SETPRIMCOLOR = 0xFA000000u;
constexpr uint32_t kG_RENDERMODE = 0xB900031Du;
constexpr uint32_t kG_MOVEMEM_LOOKAT_X = 0x03840010u;
constexpr uint32_t kG_MOVEMEM_LOOKAT_Y = 0x03820010u;
constexpr uint32_t kRenderOpaque = 0x0F0A4000u;

// `element_row_state` of the overlay data.
constexpr uint32_t kLensPassedCount = 0x801D3008u;  // `lens_passed_count`
// Count of shine elements that have reached full strength. Lens element k stops drawing once this
// is at least k + 1, so the two rows overlap only while a shine element is still fading in.
constexpr uint32_t kShineDoneCount = 0x801D300Cu;   // `shine_done_count`
constexpr uint32_t kLensPosition = 0x801D3010u;     // `lens_position`
// Written by lens element 0 and read by both rows as the z translation, so the shine row follows
// the lens row's clock without keeping one of its own.
constexpr uint32_t kRowDepth = 0x801D3014u;         // `row_depth` (s16)
constexpr uint32_t kLensCounter = 0x801D3018u;      // `lens_counter`: a word per element
// Element 0's fade counter lies apart from the other seven because the angle counter occupies the
// word between them. shine_fade_counter() hides the gap.
constexpr uint32_t kShineFadeCounter0 = 0x801D3038u;  // element 0's `shine_fade_counter`
constexpr uint32_t kShineAngleCounter = 0x801D303Cu;  // `shine_angle_counter`
constexpr uint32_t kShineFadeCounter1 = 0x801D3040u;  // elements 1-7
constexpr uint32_t kLensRowList = 0x801D2FD8u;
constexpr uint32_t kShineRowList = 0x801D2FB0u;
constexpr uint32_t kLensStart7 = 0x802928B0u;  // f32: element 7's start x
constexpr uint32_t kShineEyeX = 0x802928B8u;   // f64 angle steps of the moving eye
constexpr uint32_t kShineEyeY = 0x802928C0u;
constexpr uint32_t kShineBrightness = 0x802C8550u;  // `shine_brightness` (s16)
constexpr uint32_t kShineLookat = 0x802C8558u;      // `shine_lookat`, 32 bytes
// Lens counter value at which the sweep is over: position runs from -200 to 400 over 30 steps
// starting at count 1, so it arrives at count 31.
constexpr uint32_t kRowEnd = 31;

// One element of the lens row. Rest and start are x positions, dest and src are arrays of 16-byte
// vertices, and last is the index of the final vertex, not a count.
struct LensMember {
    float rest;
    float start;  // element 7 reads its own from the overlay
    uint32_t dest;
    uint32_t src;
    int32_t last;
};

// In each row src begins right after dest's last + 1 vertices. For element 0, 0x802BF830 + 89 * 16
// = 0x802BFDC0. Raising last without moving the arrays would make the bulge overwrite its own
// source.
constexpr LensMember kLensMembers[8] = {
    {-200.0f, -56.0f, 0x802BF830u, 0x802BFDC0u, 88},
    {-150.0f, -6.0f, 0x802C0350u, 0x802C0B50u, 127},
    {-100.0f, 44.0f, 0x802C1350u, 0x802C1F90u, 195},
    {-55.0f, 89.0f, 0x802C2BD0u, 0x802C34A0u, 140},
    {-11.0f, 133.0f, 0x802C3D70u, 0x802C49B0u, 195},
    {45.0f, 189.0f, 0x802C55F0u, 0x802C5CC0u, 108},
    {103.0f, 247.0f, 0x802C6390u, 0x802C6A50u, 107},
    {153.0f, 0.0f, 0x802C7110u, 0x802C79E0u, 140},
};

// Each value is the rest x of the same lens element plus 25, the offset lens_element adds when it
// translates (-200 + 25 = -175). The two tables must change together, or the shine copy appears
// beside the mesh it replaces.
constexpr float kShineX[8] = {-175.0f, -125.0f, -75.0f, -30.0f, 14.0f, 70.0f, 128.0f, 178.0f};

// For k = 7 this gives 0x801D3040 + 24 = 0x801D3058. The k - 1 would wrap for element 0, which is
// why it is handled first.
uint32_t shine_fade_counter(uint32_t k) { return k == 0 ? kShineFadeCounter0 : kShineFadeCounter1 + 4 * (k - 1); }

// vtx_lens_bulge's frame.
constexpr int64_t kBulgeFrame = 0x28;
constexpr uint32_t kBulgeDest = 0x10;
constexpr uint32_t kBulgeSrc = 0x14;
constexpr uint32_t kBulgeX = 0x18;
constexpr uint32_t kBulgeLast = 0x1C;
constexpr uint32_t kBulgeRa = 0x24;

// Frame of the row handlers: mtx_lookat's stack words and scratch matrix, then the state.
constexpr int64_t kRowFrame = 0x88;
// The seven stack words for mtx_lookat fill 0x10 to 0x2B. The 64-byte scratch matrix then runs
// from 0x30 up to kRowList at 0x70, so neither can grow without moving the saved state.
constexpr uint32_t kRowScratch = 0x30;
constexpr uint32_t kRowList = 0x70;
constexpr uint32_t kRowMatrix = 0x74;
constexpr uint32_t kRowMember = 0x78;
constexpr uint32_t kRowValue = 0x7C;  // x of the lens row, alpha of the shine row
constexpr uint32_t kRowSin = 0x80;
constexpr uint32_t kRowRa = 0x84;

// Loads the registers ui_lerp reads. The two floats go in f12 and f14, and the integers follow in
// a2 and a3, since under this calling convention the leading floats use up the first two argument
// slots.
void lerp_args(DedaraContext* ctx, float from, float to, int32_t step, int32_t steps) {
    ctx->fpr[12].f = from;
    ctx->fpr[14].f = to;
    ctx->a2 = step;
    ctx->a3 = steps;
}

// Saves what the handler needs after its calls, since callees are free to overwrite the argument
// registers. The stack pointer must drop first, because the frame offsets are taken from it. Every
// path that enters here has to finish through row_leave().
void row_enter(uint8_t* rdram, DedaraContext* ctx, uint32_t member) {
    ctx->sp -= kRowFrame;
    wr32(rdram, FE_FRAME(kRowRa), u32(ctx->ra));
    wr32(rdram, FE_FRAME(kRowList), u32(ctx->a0));
    wr32(rdram, FE_FRAME(kRowMatrix), u32(ctx->a2));
    wr32(rdram, FE_FRAME(kRowMember), member);
}

// Returns 1 on the paths that filled the caller's matrix and drew, and 0 on those that appended
// nothing. The return address is read before the stack pointer is raised, while the frame offsets
// still apply.
void row_leave(uint8_t* rdram, DedaraContext* ctx, uint32_t matrices) {
    ctx->v0 = reg(matrices);
    ctx->ra = reg(rd32(rdram, FE_FRAME(kRowRa)));
    ctx->sp += kRowFrame;
}

uint32_t frame_word(const uint8_t* rdram, const DedaraContext* ctx, uint32_t off) { return rd32(rdram, FE_FRAME(off)); }

// Converts toward zero to an unsigned word; a negative value gives 0xFFFFFFFF.
uint32_t to_unsigned(float v) {
    // The signed conversion covers only values below 2^31, so larger ones are lowered by 2^31 and
    // get the top bit back afterwards: 3000000000 becomes 852516352, and the XOR restores
    // 3000000000.
    if (v < 0.0f) return 0xFFFFFFFFu;
    if (v < 2147483648.0f) return static_cast<uint32_t>(dedara::trunc_w_s(v));
    return static_cast<uint32_t>(dedara::trunc_w_s(v - 2147483648.0f)) ^ 0x80000000u;
}

}  // namespace

// Returns from + (to - from) * step / steps in f0. Nothing is clamped, so a step beyond steps
// extrapolates along the same line, and steps must not be zero. Both integers are converted to
// float before dividing, which keeps the fraction: step 3 of 30 gives 0.1.
void ui_lerp(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B2990);
    (void)rdram;
    const float d = ctx->fpr[14].f - ctx->fpr[12].f;
    const float q = static_cast<float>(static_cast<int32_t>(ctx->a2)) / static_cast<float>(static_cast<int32_t>(ctx->a3));
    ctx->fpr[0].f = q * d + ctx->fpr[12].f;
}

// Takes an offset x in f12, a height h in f14 and a radius r as float bits in a2. With d = sqrt(x²
// + h²) it returns (r - d) * h / d, or 0 once d exceeds r. For h = 50 and r = 200, x = 0 gives 150
// and x = 120 gives d = 130 and about 26.9. The caller must keep d above zero; vtx_lens_bulge does
// so with its constant h of 50.
void func_801B29B4(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B29B4, 0x801B29B6);
    ctx->sp -= 0x20;
    wr32(rdram, FE_FRAME(0x14), u32(ctx->ra));
    // The height and radius are kept in the frame because both are needed again after the square
    // root call, which may overwrite their registers.
    wrf(rdram, FE_FRAME(0x18), ctx->fpr[14].f);
    wr32(rdram, FE_FRAME(0x1C), u32(ctx->a2));
    ctx->fpr[12].f = ctx->fpr[14].f * ctx->fpr[14].f + ctx->fpr[12].f * ctx->fpr[12].f;
    DEDARA_CALL(0x801B29B6, kSqrtF, sqrt_f);
    {
        const float d = ctx->fpr[0].f;
        const float v = ((bits_float(rd32(rdram, FE_FRAME(0x1C))) - d) * rdf(rdram, FE_FRAME(0x18))) / d;
        ctx->fpr[0].f = v < 0.0f ? 0.0f : v;
    }
    ctx->ra = reg(rd32(rdram, FE_FRAME(0x14)));
    ctx->sp += 0x20;
}

// Writes a magnified copy of a vertex array, with strength set by the element's distance x from
// the lens (float bits in a2). It always reads src and writes dest, so the enlargement does not
// build up from one call to the next. Returns 1.5 times the bulge value in f0, which lens_element
// turns into an alpha.
void vtx_lens_bulge(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B2A1C, 0x801B2A1E);
    ctx->sp -= kBulgeFrame;
    wr32(rdram, FE_FRAME(kBulgeRa), u32(ctx->ra));
    wr32(rdram, FE_FRAME(kBulgeDest), u32(ctx->a0));
    wr32(rdram, FE_FRAME(kBulgeSrc), u32(ctx->a1));
    wr32(rdram, FE_FRAME(kBulgeX), u32(ctx->a2));
    wr32(rdram, FE_FRAME(kBulgeLast), u32(ctx->a3));
    ctx->fpr[12].f = bits_float(u32(ctx->a2));
    ctx->fpr[14].f = 50.0f;
    ctx->a2 = reg(float_bits(200.0f));
    DEDARA_CALL(0x801B2A1E, kFunc801B29B4, func_801B29B4);
    {
        const float g = ctx->fpr[0].f;
        const float k = g / 50.0f;
        const float x = bits_float(rd32(rdram, FE_FRAME(kBulgeX)));
        // Scale in 8.8 fixed point, where 256 is unchanged size. The bulge value lies between 0
        // and 150, so k is at most 3 and the scale at most 1024, well within 16 bits. At x = 120
        // the scale is 393, the shift 64 and z 13.
        const int32_t m = static_cast<int16_t>(dedara::trunc_w_s(k * 256.0f + 256.0f));
        const int32_t shift = dedara::trunc_w_s(k * x);
        const uint32_t z = static_cast<uint32_t>(dedara::trunc_w_d(static_cast<double>(g) * 0.5));
        const uint32_t dest = rd32(rdram, FE_FRAME(kBulgeDest));
        const uint32_t src = rd32(rdram, FE_FRAME(kBulgeSrc));
        const int32_t last = rd32s(rdram, FE_FRAME(kBulgeLast));
        // The bound is inclusive: last = 88 handles 89 vertices.
        for (int32_t i = 0; i <= last; ++i) {
            const uint32_t s = src + 16 * static_cast<uint32_t>(i);
            const uint32_t d = dest + 16 * static_cast<uint32_t>(i);
            // Vertices whose source z is below 6 are left as they stand in dest, so only the
            // raised part of the mesh is moved.
            if (rd16s(rdram, s + 4) < 6) continue;
            // Only x, y and z are stored; the vertex's other fields in dest keep their values. The
            // arithmetic shift rounds negative products down. With scale 393 and shift 64, a
            // source x of 10 becomes 15 + 64 = 79.
            wr16(rdram, d + 2, static_cast<uint32_t>((rd16s(rdram, s + 2) * m) >> 8));
            wr16(rdram, d + 4, z);
            wr16(rdram, d + 0, static_cast<uint32_t>(((rd16s(rdram, s + 0) * m) >> 8) + shift));
        }
        ctx->fpr[0].f = static_cast<float>(static_cast<double>(g) * 1.5);
    }
    ctx->ra = reg(rd32(rdram, FE_FRAME(kBulgeRa)));
    ctx->sp += kBulgeFrame;
}

namespace {

// Draws one lens element: update its counter, find its x, translate, bulge the vertices, then
// append colours and the shared display list. Returns 1 in v0 when it drew, 0 when its shine twin
// has taken over. The member argument is used only before the first call on a path; afterwards it
// is read back from the frame, and new code should keep to that.
void lens_element(uint8_t* rdram, DedaraContext* ctx, uint32_t own, uint32_t member) {
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x801B2D84, 0x801B2D86, 0x801B2D8E, 0x801B2D96, 0x801B2D9E, 0x801B2DA6, 0x801B2DAE, 0x801B2DB6, 0,
        0x801B2FB0, 0x801B2D86, 0x801B2D8E, 0x801B2D96, 0x801B2D9E, 0x801B2DA6, 0x801B2DAE, 0x801B2DB6, 0,
        0x801B3154, 0x801B2D86, 0x801B2D8E, 0x801B2D96, 0x801B2D9E, 0x801B2DA6, 0x801B2DAE, 0x801B2DB6, 0,
        0x801B32F8, 0x801B2D86, 0x801B2D8E, 0x801B2D96, 0x801B2D9E, 0x801B2DA6, 0x801B2DAE, 0x801B2DB6, 0,
        0x801B349C, 0x801B2D86, 0x801B2D8E, 0x801B2D96, 0x801B2D9E, 0x801B2DA6, 0x801B2DAE, 0x801B2DB6, 0,
        0x801B3640, 0x801B2D86, 0x801B2D8E, 0x801B2D96, 0x801B2D9E, 0x801B2DA6, 0x801B2DAE, 0x801B2DB6, 0,
        0x801B37E4, 0x801B2D86, 0x801B2D8E, 0x801B2D96, 0x801B2D9E, 0x801B2DA6, 0x801B2DAE, 0x801B2DB6, 0,
        0x801B3988, 0x801B2D86, 0x801B2D8E, 0x801B2D96, 0x801B2D9E, 0x801B2DA6, 0x801B2DAE, 0x801B2DB6, 0,
    };
    // Each table row holds an entry's own address, the call sites all eight entries share, and a
    // closing zero. The shared sites must match the DEDARA_CALL addresses below, so adding a call
    // means extending both lists.
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x801B2D86, 0x801B2D8E, 0x801B2D96, 0x801B2D9E, 0x801B2DA6, 0x801B2DAE,
                           0x801B2DB6);
    row_enter(rdram, ctx, member);
    if (member != 0) goto member_step;
    // The clock advances before the test for element 0 being finished, because the other elements
    // and the shine row still need the position and depth after element 0 has stopped drawing.
    wr32(rdram, kLensCounter, rd32(rdram, kLensCounter) + 1);
    // Position uses the count less one and depth the full count. At count 1 the lens is at -200
    // and depth is already 95; at count 31 they are 400 and -32.
    lerp_args(ctx, -200.0f, 400.0f, rd32s(rdram, kLensCounter) - 1, 30);
    DEDARA_CALL(0x801B2D86, kUiLerp, ui_lerp);
    wr32(rdram, kLensPosition, static_cast<uint32_t>(dedara::trunc_w_s(ctx->fpr[0].f)));
    lerp_args(ctx, 100.0f, -200.0f, rd32s(rdram, kLensCounter), 70);
    DEDARA_CALL(0x801B2D8E, kUiLerp, ui_lerp);
    wr16(rdram, kRowDepth, static_cast<uint32_t>(dedara::trunc_w_s(ctx->fpr[0].f)));
    // From count 31 on, every call clears the flags and sets the attract step again, since the
    // counter keeps rising.
    if (rd32s(rdram, kLensCounter) < static_cast<int32_t>(kRowEnd)) goto clock_done;
    ctx->a0 = 8;
    DEDARA_CALL(0x801B2D96, kFeFlagsClear, fe_flags_clear);
    wr8(rdram, kAttractStep, 1);
clock_done:
    if (rd8(rdram, kShineDoneCount) != 0) {
        row_leave(rdram, ctx, 0);
        return;
    }
    // Element 0 takes its rest and start from literals here rather than from kLensMembers, so a
    // change to its table row must be repeated in this branch.
    wrf(rdram, FE_FRAME(kRowValue), -200.0f);
    if (rd32s(rdram, kLensCounter) >= 2) goto place;
    // With one step in total, count 1 gives a ratio of 1 and x lands on -200. From count 2 the
    // lerp is skipped.
    lerp_args(ctx, -56.0f, -200.0f, rd32s(rdram, kLensCounter), 1);
    DEDARA_CALL(0x801B2D9E, kUiLerp, ui_lerp);
    wrf(rdram, FE_FRAME(kRowValue), ctx->fpr[0].f);
    goto place;

member_step:
    // Element 3, for example, stops when the done count reaches 4. Its own counter is not advanced
    // on this path, unlike element 0's.
    if (rd8(rdram, kShineDoneCount) >= member + 1) {
        row_leave(rdram, ctx, 0);
        return;
    }
    {
        // The braces matter: element 0's path jumps to place across this block, and C++ rejects a
        // goto that passes an initialised local in the same scope.
        const uint32_t counter = kLensCounter + 4 * member;
        wr32(rdram, counter, rd32(rdram, counter) + 1);
        const LensMember& m = kLensMembers[member];
        wrf(rdram, FE_FRAME(kRowValue), m.rest);
        if (rd32s(rdram, counter) >= 2) goto place;
        // Element 7's table entry holds 0 for start, so its value has to come from overlay memory.
        lerp_args(ctx, member == 7 ? rdf(rdram, kLensStart7) : m.start, m.rest, rd32s(rdram, counter), 1);
    }
    DEDARA_CALL(0x801B2DA6, kUiLerp, ui_lerp);
    wrf(rdram, FE_FRAME(kRowValue), ctx->fpr[0].f);

place:
    ctx->a0 = reg(frame_word(rdram, ctx, kRowMatrix));
    // The 25 applies to the translation only. The distance to the lens below is measured from x
    // without it.
    ctx->a1 = reg(float_bits(rdf(rdram, FE_FRAME(kRowValue)) + 25.0f));
    ctx->a2 = reg(float_bits(0.0f));
    ctx->a3 = reg(float_bits(static_cast<float>(rd16s(rdram, kRowDepth))));
    DEDARA_CALL(0x801B2DAE, kMtxTranslate, mtx_translate);
    {
        const LensMember& m = kLensMembers[frame_word(rdram, ctx, kRowMember)];
        const float dx = rdf(rdram, FE_FRAME(kRowValue)) - static_cast<float>(rd32s(rdram, kLensPosition));
        // The x slot now holds the distance to the lens, which is needed after the bulge call to
        // decide whether the lens has passed.
        wrf(rdram, FE_FRAME(kRowValue), dx);
        ctx->a0 = reg(m.dest);
        ctx->a1 = reg(m.src);
        ctx->a2 = reg(float_bits(dx));
        ctx->a3 = m.last;
    }
    DEDARA_CALL(0x801B2DB6, kVtxLensBulge, vtx_lens_bulge);
    {
        // The bulge returns at most 225, so the mask loses nothing. The tint is strongest under
        // the lens and reaches alpha 0 once the bulge has flattened out.
        const uint32_t alpha = static_cast<uint32_t>(dedara::trunc_w_s(ctx->fpr[0].f)) & 0xFFu;
        const uint32_t list = frame_word(rdram, ctx, kRowList);
        fe_append(rdram, list, kG_SETENVCOLOR, 0xFFC80000u | alpha);
        fe_append(rdram, list, kG_SETPRIMCOLOR, 0x64000000u);
        fe_append(rdram, list, kG_DL, kLensRowList);
        const uint32_t member_ = frame_word(rdram, ctx, kRowMember);
        // An element counts as passed when the lens has come within one unit of its x or moved
        // beyond it. It adds one per call at most, and nothing once the count covers it. Element 0
        // qualifies at count 1, as its x and the lens are both at -200. The count is what lets the
        // matching shine element start.
        if (rdf(rdram, FE_FRAME(kRowValue)) < 1.0f && rd8(rdram, kLensPassedCount) < member_ + 1) {
            wr8(rdram, kLensPassedCount, rd8(rdram, kLensPassedCount) + 1);
        }
    }
    row_leave(rdram, ctx, 1);
}

// Draws one reflection-mapped element once the lens has passed it. It fades in over ten calls,
// then reports itself done, which ends the matching lens element. As in lens_element, everything
// needed after a call comes from the frame.
void shine_element(uint8_t* rdram, DedaraContext* ctx, uint32_t own, uint32_t member) {
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x801B3B2C, 0x801B3B2E, 0x801B3B36, 0x801B3B3E, 0x801B3B46, 0x801B3B4E, 0,
        0x801B3E94, 0x801B3B2E, 0x801B3B36, 0x801B3B3E, 0x801B3B46, 0x801B3B4E, 0,
        0x801B40AC, 0x801B3B2E, 0x801B3B36, 0x801B3B3E, 0x801B3B46, 0x801B3B4E, 0,
        0x801B42C4, 0x801B3B2E, 0x801B3B36, 0x801B3B3E, 0x801B3B46, 0x801B3B4E, 0,
        0x801B44DC, 0x801B3B2E, 0x801B3B36, 0x801B3B3E, 0x801B3B46, 0x801B3B4E, 0,
        0x801B46F4, 0x801B3B2E, 0x801B3B36, 0x801B3B3E, 0x801B3B46, 0x801B3B4E, 0,
        0x801B490C, 0x801B3B2E, 0x801B3B36, 0x801B3B3E, 0x801B3B46, 0x801B3B4E, 0,
        0x801B4B24, 0x801B3B2E, 0x801B3B36, 0x801B3B3E, 0x801B3B46, 0x801B3B4E, 0,
    };
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x801B3B2E, 0x801B3B36, 0x801B3B3E, 0x801B3B46, 0x801B3B4E);
    // Element 2 waits for a passed count of 3. This return comes before row_enter, so there is no
    // frame to release and v0 is set directly.
    if (rd8(rdram, kLensPassedCount) < member + 1) {
        ctx->v0 = 0;
        return;
    }
    row_enter(rdram, ctx, member);
    if (member != 0) goto fade;
    wr32(rdram, kShineAngleCounter, rd32(rdram, kShineAngleCounter) + 1);
    // Subtracting one starts the angle at zero, where the eye's offsets are 60 * sin 0 = 0 and 60
    // * cos 0 = 60.
    ctx->fpr[12].f =
        static_cast<float>(static_cast<double>(rd32s(rdram, kShineAngleCounter) - 1) * rdd(rdram, kShineEyeX));
    DEDARA_CALL(0x801B3B2E, kSinF, sin_f);
    // The sine must be stored before the cosine call, which returns its result in the same
    // register.
    wrf(rdram, FE_FRAME(kRowSin), ctx->fpr[0].f);
    ctx->fpr[12].f =
        static_cast<float>(static_cast<double>(rd32s(rdram, kShineAngleCounter) - 1) * rdd(rdram, kShineEyeY));
    DEDARA_CALL(0x801B3B36, kCosF, cos_f);
    ctx->a0 = reg(FE_FRAME(kRowScratch));
    ctx->a1 = reg(kShineLookat);
    ctx->a2 = reg(float_bits(60.0f * rdf(rdram, FE_FRAME(kRowSin))));
    ctx->a3 = reg(float_bits(60.0f * ctx->fpr[0].f));
    {
        // Arguments beyond a0 to a3 are passed on the stack from sp + 0x10, so these words
        // continue directly from the two eye values in a2 and a3.
        const float words[7] = {220.0f, 6.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};
        for (uint32_t i = 0; i < 7; ++i) wrf(rdram, FE_FRAME(0x10 + 4 * i), words[i]);
    }
    DEDARA_CALL(0x801B3B3E, kMtxLookat, mtx_lookat);
    // Only the look-at block is sent on; the matrix written to the scratch area is not used. The
    // block holds two 16-byte halves, hence the + 16 for the second command.
    fe_append(rdram, frame_word(rdram, ctx, kRowList), kG_MOVEMEM_LOOKAT_X, kShineLookat);
    fe_append(rdram, frame_word(rdram, ctx, kRowList), kG_MOVEMEM_LOOKAT_Y, kShineLookat + 16);

fade:
    {
        const uint32_t counter = shine_fade_counter(frame_word(rdram, ctx, kRowMember));
        wr32(rdram, counter, rd32(rdram, counter) + 1);
        // Counts 1 to 10 fade: the first gives 25.5, cut to 25, and the tenth gives 255. From
        // count 11 the element is at full strength.
        if (rd32s(rdram, counter) - 1 < 10) {
            lerp_args(ctx, 0.0f, 255.0f, rd32s(rdram, counter), 10);
            goto fading;
        }
        // Element 0 rewrites the brightness further down, so here it still sees the value from its
        // previous call.
        const uint32_t b = rd16(rdram, kShineBrightness) & 0xFFu;
        const uint32_t k = frame_word(rdram, ctx, kRowMember);
        fe_append(rdram, frame_word(rdram, ctx, kRowList), kG_SETPRIMCOLOR, b << 24 | b << 16 | b << 8 | 0xFFu);
        // Adds one only while the count does not yet cover this element, so repeated calls at full
        // strength leave it alone.
        if (rd8(rdram, kShineDoneCount) < k + 1) wr8(rdram, kShineDoneCount, rd8(rdram, kShineDoneCount) + 1);
        wr32(rdram, FE_FRAME(kRowValue), 255);
        // The last element sets the attract step on its counts 11 to 49 and stops doing so
        // afterwards.
        if (k == 7 && rd32s(rdram, counter) < 50) wr8(rdram, kAttractStep, 1);
        goto place;
    }
fading:
    DEDARA_CALL(0x801B3B46, kUiLerp, ui_lerp);
    {
        const uint32_t alpha = to_unsigned(ctx->fpr[0].f) & 0xFFu;
        wr32(rdram, FE_FRAME(kRowValue), alpha);
        // The multiplication copies the byte into red, green, blue and alpha: 25, or 0x19, becomes
        // 0x19191919. Colour and opacity therefore rise together.
        fe_append(rdram, frame_word(rdram, ctx, kRowList), kG_SETPRIMCOLOR, alpha * 0x01010101u);
    }

place:
    ctx->a0 = reg(frame_word(rdram, ctx, kRowMatrix));
    ctx->a1 = reg(float_bits(kShineX[frame_word(rdram, ctx, kRowMember)]));
    ctx->a2 = reg(float_bits(0.0f));
    ctx->a3 = reg(float_bits(static_cast<float>(rd16s(rdram, kRowDepth))));
    DEDARA_CALL(0x801B3B4E, kMtxTranslate, mtx_translate);
    {
        const uint32_t list = frame_word(rdram, ctx, kRowList);
        const int32_t depth = rd16s(rdram, kRowDepth);
        if (frame_word(rdram, ctx, kRowMember) == 0) {
            // Full brightness holds until depth turns negative, at lens count 24, and then falls
            // with it: a depth of -32 gives 223.
            wr16(rdram, kShineBrightness, static_cast<uint32_t>(depth >= 0 ? 255 : depth + 255));
            // One element sets the mode for the row, since a render mode stays in force until
            // another command replaces it.
            fe_append(rdram, list, kG_RENDERMODE, kRenderOpaque);
        }
        // Only the alpha byte is filled; red, green and blue stay 0. The sum is taken modulo 256:
        // depth -32 with alpha 255 gives 223.
        fe_append(rdram, list, kG_SETENVCOLOR, (static_cast<uint32_t>(depth) + frame_word(rdram, ctx, kRowValue)) & 0xFFu);
        fe_append(rdram, list, kG_DL, kShineRowList);
    }
    row_leave(rdram, ctx, 1);
}

}  // namespace

// These wrappers bind an entry address and an element number to the shared routine, because a
// registered function receives only rdram and ctx. Each address must be the first word of that
// element's row in kEntrySites.
void lens_element_0(uint8_t* rdram, DedaraContext* ctx) { lens_element(rdram, ctx, 0x801B2D84u, 0); }
void lens_element_1(uint8_t* rdram, DedaraContext* ctx) { lens_element(rdram, ctx, 0x801B2FB0u, 1); }
void lens_element_2(uint8_t* rdram, DedaraContext* ctx) { lens_element(rdram, ctx, 0x801B3154u, 2); }
void lens_element_3(uint8_t* rdram, DedaraContext* ctx) { lens_element(rdram, ctx, 0x801B32F8u, 3); }
void lens_element_4(uint8_t* rdram, DedaraContext* ctx) { lens_element(rdram, ctx, 0x801B349Cu, 4); }
void lens_element_5(uint8_t* rdram, DedaraContext* ctx) { lens_element(rdram, ctx, 0x801B3640u, 5); }
void lens_element_6(uint8_t* rdram, DedaraContext* ctx) { lens_element(rdram, ctx, 0x801B37E4u, 6); }
void lens_element_7(uint8_t* rdram, DedaraContext* ctx) { lens_element(rdram, ctx, 0x801B3988u, 7); }
void shine_element_0(uint8_t* rdram, DedaraContext* ctx) { shine_element(rdram, ctx, 0x801B3B2Cu, 0); }
void shine_element_1(uint8_t* rdram, DedaraContext* ctx) { shine_element(rdram, ctx, 0x801B3E94u, 1); }
void shine_element_2(uint8_t* rdram, DedaraContext* ctx) { shine_element(rdram, ctx, 0x801B40ACu, 2); }
void shine_element_3(uint8_t* rdram, DedaraContext* ctx) { shine_element(rdram, ctx, 0x801B42C4u, 3); }
void shine_element_4(uint8_t* rdram, DedaraContext* ctx) { shine_element(rdram, ctx, 0x801B44DCu, 4); }
void shine_element_5(uint8_t* rdram, DedaraContext* ctx) { shine_element(rdram, ctx, 0x801B46F4u, 5); }
void shine_element_6(uint8_t* rdram, DedaraContext* ctx) { shine_element(rdram, ctx, 0x801B490Cu, 6); }
void shine_element_7(uint8_t* rdram, DedaraContext* ctx) { shine_element(rdram, ctx, 0x801B4B24u, 7); }

// Every address here must equal the one the routine passes to its prologue, directly or through
// its wrapper's own argument.
DEDARA_REGISTER(kSectionFrontEnd, 0x801B2990, dedara::kSizeToNext, ui_lerp);
DEDARA_REGISTER(kSectionFrontEnd, 0x801B29B4, dedara::kSizeToNext, func_801B29B4);
DEDARA_REGISTER(kSectionFrontEnd, 0x801B2A1C, dedara::kSizeToNext, vtx_lens_bulge);
DEDARA_REGISTER(kSectionFrontEnd, 0x801B2D84, dedara::kSizeToNext, lens_element_0);
DEDARA_REGISTER(kSectionFrontEnd, 0x801B2FB0, dedara::kSizeToNext, lens_element_1);
DEDARA_REGISTER(kSectionFrontEnd, 0x801B3154, dedara::kSizeToNext, lens_element_2);
DEDARA_REGISTER(kSectionFrontEnd, 0x801B32F8, dedara::kSizeToNext, lens_element_3);
DEDARA_REGISTER(kSectionFrontEnd, 0x801B349C, dedara::kSizeToNext, lens_element_4);
DEDARA_REGISTER(kSectionFrontEnd, 0x801B3640, dedara::kSizeToNext, lens_element_5);
DEDARA_REGISTER(kSectionFrontEnd, 0x801B37E4, dedara::kSizeToNext, lens_element_6);
DEDARA_REGISTER(kSectionFrontEnd, 0x801B3988, dedara::kSizeToNext, lens_element_7);
DEDARA_REGISTER(kSectionFrontEnd, 0x801B3B2C, dedara::kSizeToNext, shine_element_0);
DEDARA_REGISTER(kSectionFrontEnd, 0x801B3E94, dedara::kSizeToNext, shine_element_1);
DEDARA_REGISTER(kSectionFrontEnd, 0x801B40AC, dedara::kSizeToNext, shine_element_2);
DEDARA_REGISTER(kSectionFrontEnd, 0x801B42C4, dedara::kSizeToNext, shine_element_3);
DEDARA_REGISTER(kSectionFrontEnd, 0x801B44DC, dedara::kSizeToNext, shine_element_4);
DEDARA_REGISTER(kSectionFrontEnd, 0x801B46F4, dedara::kSizeToNext, shine_element_5);
DEDARA_REGISTER(kSectionFrontEnd, 0x801B490C, dedara::kSizeToNext, shine_element_6);
DEDARA_REGISTER(kSectionFrontEnd, 0x801B4B24, dedara::kSizeToNext, shine_element_7);

}  // namespace bmk::translated
