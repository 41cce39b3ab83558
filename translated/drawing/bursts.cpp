// Particle bursts: up to four sprays of twelve untextured pieces that fly outward from a
// point of the fight scene, slow down and fade, each piece over its own lifetime.
#include "dedara/kit.h"
#include "effects_kit.h"
#include "translated/drawing/effects.h"
#include "translated/math/fixed_matrix.h"
#include "translated/math/float_matrix.h"
#include "translated/math/random.h"
#include "translated/math/trig.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace drawing;

namespace {

// Both counts also fix the layout: the per-piece arrays of the record and the matrix areas below
// are sized for exactly four bursts of twelve pieces.
constexpr uint32_t kBursts = 4u;
constexpr uint32_t kPieces = 12u;

// Fields of a `particle_burst` record.
constexpr uint32_t kAngleX = 0x000u;
// The angle, speed and distance fields are arrays with one float per piece, so each takes 12 * 4 =
// 0x30 bytes.
constexpr uint32_t kAngleY = 0x030u;
constexpr uint32_t kAngleZ = 0x060u;
constexpr uint32_t kSpeed = 0x090u;
constexpr uint32_t kDistance = 0x0C0u;
// Three floats, x, y and z, shared by the whole burst.
constexpr uint32_t kCentre = 0x0F0u;
// Piece ages and lives are halfwords, 12 * 2 = 0x18 bytes for each array.
constexpr uint32_t kPieceAge = 0x0FCu;
constexpr uint32_t kPieceLife = 0x114u;
// Signed halfword. A negative value marks the record as free; zero or more means live.
constexpr uint32_t kAge = 0x12Cu;
constexpr uint32_t kLife = 0x12Eu;
constexpr uint32_t kSize = 0x130u;
// One byte per piece: zero selects mtx_rotate_rpy_f in the draw, anything else mtx_rotate_yxz_f.
constexpr uint32_t kRotationOrder = 0x132u;

// One fixed-point matrix takes 64 bytes. A half holds one frame's set: 4 * 64 = 256 for the
// bursts, 12 * 64 = 768 for one burst's pieces and 4 * 768 = 3072 for all pieces.
constexpr uint32_t kMatrixStride = 64u;
constexpr uint32_t kBurstMatrixHalf = 256u;
constexpr uint32_t kPieceMatrixHalf = 3072u;
constexpr uint32_t kPieceMatrixRecord = 768u;

uint32_t record(uint32_t n) { return kParticleBurst + kParticleBurstSize * n; }
// Address of a word field of piece i; piece_h does the same for halfwords. Neither checks its
// range, so n must stay below kBursts and i below kPieces. For example, the speed of piece 3 lies
// at record + 0x090 + 12.
uint32_t piece_f(uint32_t n, uint32_t field, uint32_t i) { return record(n) + field + 4u * i; }
uint32_t piece_h(uint32_t n, uint32_t field, uint32_t i) { return record(n) + field + 2u * i; }

// Spawn frame: the caller's life and size sit above it; the record, the piece, the speed
// base and the first four draws of the piece are kept while `random_shift` runs.
namespace spawn_frame {
constexpr int64_t kFrame = 0x38;
constexpr int64_t kRecord = 0x10, kPiece = 0x14, kBase = 0x18;
constexpr int64_t kDraws = 0x1C;  // four words
// The caller's fifth argument: the first 0x10 bytes above this frame are the home slots of the
// four register arguments. The size follows one word later.
constexpr int64_t kLifeArg = kFrame + 0x10;
}  // namespace spawn_frame

// Draw frame: the list position, the record and the piece, and two float matrices.
namespace draw_frame {
constexpr int64_t kFrame = 0xB0;
constexpr int64_t kList = 0x10, kRecord = 0x14, kPiece = 0x18;
// Each float matrix is 4 * 4 * 4 = 0x40 bytes, so kMatrixT ends exactly where kMatrixR begins.
constexpr int64_t kMatrixT = 0x20, kMatrixR = 0x60;
}  // namespace draw_frame

// Rotation frame: the three scaled angles and the six sines and cosines.
namespace rotate_frame {
constexpr int64_t kFrame = 0x40;
constexpr int64_t kMatrix = 0x10;
constexpr int64_t kAngles = 0x14;  // x, y, z
constexpr int64_t kValues = 0x20;  // sx, cx, sy, cy, sz, cz
}  // namespace rotate_frame

// Returns the position for the next command. Callers must carry that result on, or the next
// command lands on the same place.
uint32_t put(uint8_t* rdram, uint32_t at, uint32_t w0, uint32_t w1) {
    return dedara::dl_put(rdram, at, frame_dl_buffer(rdram), w0, w1);
}

}  // namespace

// Frees all records by setting their age to -1. The other fields keep old contents, which the
// update and the draw skip while the age is negative.
void particle_bursts_reset(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002962C);
    (void)ctx;
    for (uint32_t n = 0; n < kBursts; ++n) wr16(rdram, record(n) + kAge, 0xFFFFu);
}

// Takes the centre in f12, f14 and a2, the speed base in a3, and life and size from the stack. It
// claims the first free record, then fills the twelve pieces one by one, keeping its loop state in
// the N64 frame across the calls.
void particle_burst_spawn(uint8_t* rdram, DedaraContext* ctx) {
    // The first address is the routine's own entry; the others are the sites of the DEDARA_CALLs
    // in the body, and the two must stay in step.
    DEDARA_PROLOGUE(0x80029660, 0x80029662, 0x8002966A, 0x80029672, 0x8002967A, 0x80029682);
    using namespace spawn_frame;
    ctx->sp -= kFrame;
    {
        uint32_t n = 0;
        while (n < kBursts && rd16s(rdram, record(n) + kAge) >= 0) ++n;
        if (n == kBursts) n = 0;  // all live: the first restarts
        const uint32_t b = record(n);
        wrf(rdram, b + kCentre, dedara::fpr_s(ctx, 12));
        wrf(rdram, b + kCentre + 4, dedara::fpr_s(ctx, 14));
        // The third coordinate arrives as raw float bits in an integer register, so it is stored
        // as a word without conversion.
        wr32(rdram, b + kCentre + 8, u32(ctx->a2));
        wr16(rdram, b + kAge, 0);
        wr16(rdram, b + kLife, frame_rd(rdram, ctx, kLifeArg));
        wr16(rdram, b + kSize, frame_rd(rdram, ctx, kLifeArg + 4));
        frame_wr(rdram, ctx, kRecord, n);
        frame_wr(rdram, ctx, kBase, u32(ctx->a3));
        frame_wr(rdram, ctx, kPiece, 0);
    }
piece:
    // Each piece uses five draws in a fixed order: two for the angles, then speed, starting
    // distance and life. Each result comes back in v0 and must be saved before the next call
    // replaces it; the fifth is read straight from v0.
    DEDARA_CALL(0x80029662, 0x80032590, random_shift);
    frame_wr(rdram, ctx, kDraws, u32(ctx->v0));
    DEDARA_CALL(0x8002966A, 0x80032590, random_shift);
    frame_wr(rdram, ctx, kDraws + 4, u32(ctx->v0));
    DEDARA_CALL(0x80029672, 0x80032590, random_shift);
    frame_wr(rdram, ctx, kDraws + 8, u32(ctx->v0));
    DEDARA_CALL(0x8002967A, 0x80032590, random_shift);
    frame_wr(rdram, ctx, kDraws + 12, u32(ctx->v0));
    DEDARA_CALL(0x80029682, 0x80032590, random_shift);
    {
        const uint32_t n = frame_rd(rdram, ctx, kRecord);
        const uint32_t i = frame_rd(rdram, ctx, kPiece);
        const uint32_t r1 = frame_rd(rdram, ctx, kDraws), r2 = frame_rd(rdram, ctx, kDraws + 4);
        const uint32_t r3 = frame_rd(rdram, ctx, kDraws + 8), r4 = frame_rd(rdram, ctx, kDraws + 12);
        const uint32_t r5 = u32(ctx->v0);
        // Within each group of four the directions start 90 apart, and the draws then scatter
        // them.
        const int32_t ring = static_cast<int32_t>(90u * i);
        float ax = 0.0f, ay = 0.0f, az = 0.0f;
        uint32_t order = 0;
        if (i < 4) {
            // ax falls in -8 to 7. az falls in ring - 30 to ring + 33, so piece 1 gets 60 to 123.
            ax = static_cast<float>(7 - static_cast<int32_t>(r1 & 15u));
            az = static_cast<float>(ring - 30 + static_cast<int32_t>(r2 & 63u));
        } else if (i < 8) {
            // The 570 brings ring back from 360..630: piece 4 gets -210 to -147 and piece 7 gets
            // 60 to 123.
            ay = static_cast<float>(ring - 570 + static_cast<int32_t>(r1 & 63u));
            az = static_cast<float>(7 - static_cast<int32_t>(r2 & 15u));
        } else {
            // ay falls in 82 to 97. With az zero, the first row of the y-first matrix is (cy, sx *
            // sy, -sy * cx), so ax steers the path of a piece moved along x. That is why this
            // group needs the other rotation order.
            ax = static_cast<float>(ring - 30 + static_cast<int32_t>(r1 & 63u));
            ay = static_cast<float>(97 - static_cast<int32_t>(r2 & 15u));
            order = 1;
        }
        wrf(rdram, piece_f(n, kAngleX, i), ax);
        wrf(rdram, piece_f(n, kAngleY, i), ay);
        wrf(rdram, piece_f(n, kAngleZ, i), az);
        wr8(rdram, record(n) + kRotationOrder + i, order);
        // The caller passes a speed base of 4 or more, so the modulus is at least 1.
        const int32_t speed_base = static_cast<int32_t>(frame_rd(rdram, ctx, kBase));
        // The remainder, left in hi, adds up to a quarter of the base. A base of 20 gives 20 / 4 =
        // 5, a remainder of 0 to 4 and speeds of 20 to 24.
        dedara::mips_divu(ctx, r3, speed_base / 4);
        wrf(rdram, piece_f(n, kSpeed, i), static_cast<float>(speed_base + static_cast<int32_t>(u32(ctx->hi))));
        // Pieces start 0 to 15 units out instead of all at the centre.
        wrf(rdram, piece_f(n, kDistance, i), static_cast<float>(static_cast<int32_t>(r4 & 15u)));
        wr16(rdram, piece_h(n, kPieceAge, i), 0);
        // A burst life of 30 gives pieces 23 to 30, so no piece outlives its burst. The update and
        // the draw divide by this value, so the life argument has to exceed 7.
        wr16(rdram, piece_h(n, kPieceLife, i), frame_rd(rdram, ctx, kLifeArg) - (r5 & 7u));
        frame_wr(rdram, ctx, kPiece, i + 1);
        if (i + 1 < kPieces) goto piece;
    }
    ctx->sp += kFrame;
}

// Advances each live burst by one step: ages the burst and its pieces, then moves every piece
// outward. Only the distance changes; direction and speed stay as spawned.
void particle_bursts_update(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002996C);
    (void)ctx;
    for (uint32_t n = 0; n < kBursts; ++n) {
        const uint32_t b = record(n);
        const int32_t age = rd16s(rdram, b + kAge);
        if (age < 0) continue;
        const int32_t next = static_cast<int16_t>(age + 1);
        wr16(rdram, b + kAge, static_cast<uint32_t>(next));
        // The burst stays live while its age is at most its life: with a life of 30, the 31st
        // update frees it. The pieces still take their step in that call.
        if (rd16s(rdram, b + kLife) < next) wr16(rdram, b + kAge, 0xFFFFu);
        for (uint32_t i = 0; i < kPieces; ++i) {
            int32_t piece_age = rd16s(rdram, piece_h(n, kPieceAge, i));
            const int32_t piece_life = rd16s(rdram, piece_h(n, kPieceLife, i));
            // The age stops at the piece's life, so life - age in the draw cannot go below zero.
            if (piece_age < piece_life) {
                piece_age = static_cast<int16_t>(piece_age + 1);
                wr16(rdram, piece_h(n, kPieceAge, i), static_cast<uint32_t>(piece_age));
            }
            const float speed = rdf(rdram, piece_f(n, kSpeed, i));
            // The step is speed * (1 - age / (3 * life)), so a piece slows to two thirds of its
            // speed but does not stop. With speed 24, life 30 and age 15, t is 8 * 15 / 30 = 4 and
            // the step is 20.
            float t = (speed / 3.0f) * static_cast<float>(piece_age);
            t = t / static_cast<float>(piece_life);
            wrf(rdram, piece_f(n, kDistance, i), rdf(rdram, piece_f(n, kDistance, i)) + (speed - t));
        }
    }
}

// Takes the list position in a0 and returns the new one in v0. Each live burst gets a matrix for
// its centre and size, and each piece one for its distance and direction. List position, burst and
// piece indices live in the frame, since the calls reuse the registers.
void particle_bursts_draw(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80029A9C, 0x80029A9E, 0x80029AA6, 0x80029AAE, 0x80029AB6, 0x80029ABE, 0x80029AC6,
                    0x80029ACE);
    using namespace draw_frame;
    ctx->sp -= kFrame;
    {
        uint32_t dl = u32(ctx->a0);
        // These state commands go out once per call, even when no burst is live.
        dl = put(rdram, dl, 0xBB000000u, 0x00000000u);
        dl = put(rdram, dl, kPipeSync, 0x00000000u);
        dl = put(rdram, dl, 0xB900031Du, 0x00504240u);
        dl = put(rdram, dl, 0xFC323864u, 0xFF73FFFFu);
        dl = put(rdram, dl, 0xB6000000u, 0x00003000u);
        frame_wr(rdram, ctx, kList, dl);
        frame_wr(rdram, ctx, kRecord, 0);
    }
burst_top:
    if (frame_rd(rdram, ctx, kRecord) >= kBursts) goto done;
    {
        const uint32_t b = record(frame_rd(rdram, ctx, kRecord));
        if (rd16s(rdram, b + kAge) < 0) goto burst_next;
        ctx->a0 = ctx->sp + kMatrixT;
        // The matrix address takes the first argument register, so the floats follow as raw bits
        // in a1 to a3.
        ctx->a1 = reg(rd32(rdram, b + kCentre));
        ctx->a2 = reg(rd32(rdram, b + kCentre + 4));
        ctx->a3 = reg(rd32(rdram, b + kCentre + 8));
    }
    DEDARA_CALL(0x80029A9E, 0x80033780, mtx_translate_f);
    {
        const uint32_t n = frame_rd(rdram, ctx, kRecord);
        const float size = static_cast<float>(rd16s(rdram, record(n) + kSize));
        const float divisor = rdf(rdram, kSceneScale) * 512.0f;
        for (uint32_t k = 0; k < 3; ++k) {
            // 20 bytes is one row plus one element, so this visits the three diagonal scale
            // elements and leaves the translation alone. A size of 256 with a scene scale of 0.5
            // gives 256 / (0.5 * 512) = 1.
            const uint32_t m = u32(ctx->sp + kMatrixT) + 20u * k;
            wrf(rdram, m, (rdf(rdram, m) * size) / divisor);
        }
        ctx->a0 = ctx->sp + kMatrixT;
        // The parity picks the half, so this frame's matrices do not overwrite those the previous
        // frame's list refers to.
        ctx->a1 = reg(kBurstMatrices + frame_parity(rdram) * kBurstMatrixHalf + n * kMatrixStride);
    }
    DEDARA_CALL(0x80029AA6, 0x80037080, mtx_f_to_fixed);
    {
        const uint32_t n = frame_rd(rdram, ctx, kRecord);
        // The command stores only an address, which must match the one just given to
        // mtx_f_to_fixed.
        const uint32_t dl = put(rdram, frame_rd(rdram, ctx, kList), 0x01040040u,
                                kBurstMatrices + frame_parity(rdram) * kBurstMatrixHalf + n * kMatrixStride);
        frame_wr(rdram, ctx, kList, dl);
        frame_wr(rdram, ctx, kPiece, 0);
    }
piece_top:
    {
        const uint32_t n = frame_rd(rdram, ctx, kRecord);
        const uint32_t i = frame_rd(rdram, ctx, kPiece);
        ctx->a0 = ctx->sp + kMatrixT;
        // The piece is moved along x alone; the rotation multiplied on afterwards turns that
        // offset into its direction.
        ctx->a1 = reg(rd32(rdram, piece_f(n, kDistance, i)));
        ctx->a2 = reg(float_bits(0.0f));
        ctx->a3 = reg(float_bits(0.0f));
    }
    DEDARA_CALL(0x80029AAE, 0x80033780, mtx_translate_f);
    {
        const uint32_t n = frame_rd(rdram, ctx, kRecord);
        const uint32_t i = frame_rd(rdram, ctx, kPiece);
        ctx->a0 = ctx->sp + kMatrixR;
        ctx->a1 = reg(rd32(rdram, piece_f(n, kAngleX, i)));
        ctx->a2 = reg(rd32(rdram, piece_f(n, kAngleY, i)));
        ctx->a3 = reg(rd32(rdram, piece_f(n, kAngleZ, i)));
        if (rd8(rdram, record(n) + kRotationOrder + i) != 0) goto y_first;
    }
    DEDARA_CALL(0x80029AB6, 0x80036CD0, mtx_rotate_rpy_f);
    goto rotated;
y_first:
    DEDARA_CALL(0x80029ABE, 0x80029E94, mtx_rotate_yxz_f);
rotated:
    ctx->a0 = ctx->sp + kMatrixT;
    ctx->a1 = ctx->sp + kMatrixR;
    // The product replaces its own first operand, so mtx_mul_f has to accept an output that is
    // also an input.
    ctx->a2 = ctx->sp + kMatrixT;
    DEDARA_CALL(0x80029AC6, 0x80036F10, mtx_mul_f);
    {
        const uint32_t n = frame_rd(rdram, ctx, kRecord);
        const uint32_t i = frame_rd(rdram, ctx, kPiece);
        ctx->a0 = ctx->sp + kMatrixT;
        ctx->a1 = reg(kBurstPieceMatrices + frame_parity(rdram) * kPieceMatrixHalf + n * kPieceMatrixRecord +
                      i * kMatrixStride);
    }
    DEDARA_CALL(0x80029ACE, 0x80037080, mtx_f_to_fixed);
    {
        const uint32_t n = frame_rd(rdram, ctx, kRecord);
        const uint32_t i = frame_rd(rdram, ctx, kPiece);
        const int32_t life = rd16s(rdram, piece_h(n, kPieceLife, i));
        const int32_t age = rd16s(rdram, piece_h(n, kPieceAge, i));
        uint32_t alpha = 255;
        // Opaque for the first half of the life, then a linear fade. With life 30, age 15 gives 15
        // * 510 / 30 = 255, age 20 gives 170 and age 30 gives 0. Odd lives need the cap: life 21
        // at age 10 gives 267.
        if (age >= life / 2) {
            // The spawn keeps every piece's life at 14 or more: no zero divisor.
            dedara::mips_div(ctx, (life - age) * 510, life);
            const int32_t a = static_cast<int32_t>(ctx->lo);
            alpha = static_cast<uint32_t>(a > 255 ? 255 : a);
        }
        uint32_t dl = frame_rd(rdram, ctx, kList);
        dl = put(rdram, dl, 0xFA000100u, 0xFFFFFF00u | alpha);
        dl = put(rdram, dl, 0x01040040u,
                 kBurstPieceMatrices + frame_parity(rdram) * kPieceMatrixHalf + n * kPieceMatrixRecord +
                     i * kMatrixStride);
        // All pieces share this one list; only the matrix and the alpha set before it differ.
        dl = put(rdram, dl, kCallList, kBurstPieceList);
        if (i + 1 < kPieces) {
            frame_wr(rdram, ctx, kList, dl);
            frame_wr(rdram, ctx, kPiece, i + 1);
            goto piece_top;
        }
        // Reached only after the twelfth piece, so the pop is sent once per live burst.
        frame_wr(rdram, ctx, kList, put(rdram, dl, kPopMatrix, 0x00000000u));
    }
burst_next:
    frame_wr(rdram, ctx, kRecord, frame_rd(rdram, ctx, kRecord) + 1);
    goto burst_top;
done:
    ctx->v0 = reg(frame_rd(rdram, ctx, kList));
    ctx->sp += kFrame;
}

// Builds the rotation that turns about y first, then x, then z, for row vectors. The matrix
// address comes in a0 and the angles as float bits in a1 to a3.
void mtx_rotate_yxz_f(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80029E94, 0x80029E96, 0x80029E9E, 0x80029EA6, 0x80029EAE, 0x80029EB6, 0x80029EBE,
                    0x80029EC6);
    using namespace rotate_frame;
    ctx->sp -= kFrame;
    {
        // The angles are scaled and saved before the first call, because the argument registers do
        // not survive it.
        const float factor = rdf(rdram, kBurstAngleFactor);
        frame_wr(rdram, ctx, kMatrix, u32(ctx->a0));
        frame_wr(rdram, ctx, kAngles, float_bits(bits_float(u32(ctx->a1)) * factor));
        frame_wr(rdram, ctx, kAngles + 4, float_bits(bits_float(u32(ctx->a2)) * factor));
        frame_wr(rdram, ctx, kAngles + 8, float_bits(bits_float(u32(ctx->a3)) * factor));
        dedara::fpr_s(ctx, 12) = bits_float(frame_rd(rdram, ctx, kAngles));
    }
    DEDARA_CALL(0x80029E96, 0x80036970, sin_f);
    frame_wr(rdram, ctx, kValues, float_bits(dedara::fpr_s(ctx, 0)));
    // f12 is loaded again for each call, as sin_f and cos_f need not preserve it; their result
    // comes back in f0.
    dedara::fpr_s(ctx, 12) = bits_float(frame_rd(rdram, ctx, kAngles));
    DEDARA_CALL(0x80029E9E, 0x80036B30, cos_f);
    frame_wr(rdram, ctx, kValues + 4, float_bits(dedara::fpr_s(ctx, 0)));
    dedara::fpr_s(ctx, 12) = bits_float(frame_rd(rdram, ctx, kAngles + 4));
    DEDARA_CALL(0x80029EA6, 0x80036970, sin_f);
    frame_wr(rdram, ctx, kValues + 8, float_bits(dedara::fpr_s(ctx, 0)));
    dedara::fpr_s(ctx, 12) = bits_float(frame_rd(rdram, ctx, kAngles + 4));
    DEDARA_CALL(0x80029EAE, 0x80036B30, cos_f);
    frame_wr(rdram, ctx, kValues + 12, float_bits(dedara::fpr_s(ctx, 0)));
    dedara::fpr_s(ctx, 12) = bits_float(frame_rd(rdram, ctx, kAngles + 8));
    DEDARA_CALL(0x80029EB6, 0x80036970, sin_f);
    frame_wr(rdram, ctx, kValues + 16, float_bits(dedara::fpr_s(ctx, 0)));
    dedara::fpr_s(ctx, 12) = bits_float(frame_rd(rdram, ctx, kAngles + 8));
    DEDARA_CALL(0x80029EBE, 0x80036B30, cos_f);
    frame_wr(rdram, ctx, kValues + 20, float_bits(dedara::fpr_s(ctx, 0)));
    ctx->a0 = reg(frame_rd(rdram, ctx, kMatrix));
    // Must run before the writes below: they fill only the upper 3 by 3 part, and the last row and
    // column stay as the identity left them.
    DEDARA_CALL(0x80029EC6, 0x80037180, mtx_ident_f);
    {
        const auto value = [&](int64_t k) { return bits_float(frame_rd(rdram, ctx, kValues + 4 * k)); };
        const float sx = value(0), cx = value(1), sy = value(2), cy = value(3), sz = value(4), cz = value(5);
        const uint32_t m = frame_rd(rdram, ctx, kMatrix);
        const float sxsy = sx * sy;
        const float sxcy = sx * cy;
        // Rows are 16 bytes apart. With x and z zero, the first row becomes (cy, 0, -sy), a plain
        // turn about y.
        wrf(rdram, m + 0, cy * cz - sxsy * sz);
        wrf(rdram, m + 4, cy * sz + cz * sxsy);
        wrf(rdram, m + 8, (-sy) * cx);
        wrf(rdram, m + 16, (-cx) * sz);
        wrf(rdram, m + 20, cx * cz);
        wrf(rdram, m + 24, sx);
        wrf(rdram, m + 32, sxcy * sz + sy * cz);
        wrf(rdram, m + 36, sz * sy - sxcy * cz);
        wrf(rdram, m + 40, cx * cy);
    }
    ctx->sp += kFrame;
}

// Each address must equal the first one in the routine's DEDARA_PROLOGUE; that of mtx_rotate_yxz_f
// is also the target of the call in the draw.
DEDARA_REGISTER(kSectionResident, 0x8002962C, dedara::kSizeToNext, particle_bursts_reset);
DEDARA_REGISTER(kSectionResident, 0x80029660, dedara::kSizeToNext, particle_burst_spawn);
DEDARA_REGISTER(kSectionResident, 0x8002996C, dedara::kSizeToNext, particle_bursts_update);
DEDARA_REGISTER(kSectionResident, 0x80029A9C, dedara::kSizeToNext, particle_bursts_draw);
DEDARA_REGISTER(kSectionResident, 0x80029E94, dedara::kSizeToNext, mtx_rotate_yxz_f);

}  // namespace bmk::translated
