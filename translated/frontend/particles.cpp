// The front end's small effects: the textured-particle effect (up to 256 triangles that keep
// their own life and drift in their vertices' colour bytes, emitted along a segment and
// faded out over seven draws) and the two tables of timed triangles that grow and shrink in
// their windows of a 360-step cycle.
#include "frontend_kit.h"
#include "translated/frontend/title.h"
#include "translated/math/fixed_matrix.h"
#include "translated/math/random.h"
#include "translated/math/trig.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace frontend;
using namespace ram_access;
using mainloop::callee::kCosF;
using mainloop::callee::kSinF;

namespace {

constexpr uint32_t kG_DL = 0x06000000u;
constexpr uint32_t kG_MTX_PUSH_LOAD = 0x01060040u;
constexpr uint32_t kG_VTX_3 = 0x04200030u;
constexpr uint32_t kG_TRI1 = 0xBF000000u;
constexpr uint32_t kTriangle012 = 0x00000A14u;

// The particle effect's state.
constexpr uint32_t kParticleShare = 0x802D3670u;       // f32 accumulator
// The sum that the steps before the last draw built up in kParticleShare. particle_effect_step
// divides by it, so emitters share the free slots by their half lengths.
constexpr uint32_t kParticleShareTotal = 0x802D3674u;  // f32
constexpr uint32_t kParticleCount = 0x802D3678u;
// Slot of the oldest live particle. Live ones fill kParticleCount slots from here, wrapping from
// 255 to 0.
constexpr uint32_t kParticleOldest = 0x802D367Cu;
constexpr uint32_t kParticleMatrix = 0x802D3680u;
// Holds the address of the particle array that the caller gave to particle_effect_init, not the
// array itself.
constexpr uint32_t kParticleArray = 0x802D36C0u;
constexpr uint32_t kParticleShareStart = 0x80293710u;  // f32
constexpr uint32_t kParticleAngleScale = 0x80293718u;  // f64
constexpr uint32_t kParticleShareReset = 0x80293720u;  // f32
constexpr uint32_t kParticleList = 0x80291778u;
constexpr uint32_t kParticleSlots = 256;
// Three 16-byte vertices: position at 0, texture coordinates at 8, colour bytes at 12 to 15.
constexpr uint32_t kParticleBytes = 48;
constexpr uint32_t kLifeStep = 32;

// The geometry tables' data.
constexpr uint32_t kRingCounter = 0x80290CF8u;
// Eight sets of 12 bytes, one per phase step, each with three pairs of 16-bit texture coordinates.
constexpr uint32_t kRingTexCoords = 0x80290CFCu;
// Entries of 12 bytes: x, y, z, start and duration as 16-bit words, then the phase byte at 10 and
// the level byte at 11. The last two are written back at run time, so the tables must be writable.
constexpr uint32_t kGeometryTableA = 0x80290D68u;
constexpr uint32_t kGeometryTableB = 0x80290E7Cu;
constexpr uint32_t kGeometryList = 0x80290F00u;
constexpr uint32_t kRingAddress = 0x802D3660u;
// Room for 20 triangles of three vertices.
constexpr uint32_t kRingVertices = 60;
constexpr int32_t kCycle = 360;
constexpr int32_t kFullLevel = 16;

// particle_effect_step's frame.
constexpr int64_t kStepFrame = 0x58;
constexpr uint32_t kStepX = 0x10;
constexpr uint32_t kStepY = 0x14;
constexpr uint32_t kStepHalf = 0x18;
constexpr uint32_t kStepSin = 0x1C;
constexpr uint32_t kStepCos = 0x20;
constexpr uint32_t kStepCount = 0x24;  // f32 n
constexpr uint32_t kStepH = 0x28;
constexpr uint32_t kStepZ = 0x2C;
constexpr uint32_t kStepSlot = 0x30;
constexpr uint32_t kStepSpawned = 0x34;
constexpr uint32_t kStepZBits = 0x38;
constexpr uint32_t kStepRa = 0x54;
// The angle is the fifth argument, at 0x10 on the caller's stack, so it is reached by adding this
// function's own frame size once sp has moved.
constexpr uint32_t kStepAngle = kStepFrame + 0x10;  // the caller's stack word

// geometry_table_draw's frame.
constexpr int64_t kTableFrame = 0x28;
constexpr uint32_t kTableList = 0x10;
constexpr uint32_t kTableBase = 0x14;
constexpr uint32_t kTableCount = 0x18;
constexpr uint32_t kTableTime = 0x1C;
constexpr uint32_t kTableIndex = 0x20;
constexpr uint32_t kTableRa = 0x24;

void wr_pos(uint8_t* rdram, uint32_t v, int32_t x, int32_t y, int32_t z) {
    wr16(rdram, v + 0, static_cast<uint32_t>(x));
    wr16(rdram, v + 2, static_cast<uint32_t>(y));
    wr16(rdram, v + 4, static_cast<uint32_t>(z));
}

// The MIPS division leaves the remainder in HI, with the sign of the dividend: -7 by 3 gives -1.
// The scratch context keeps the caller's own HI and LO unchanged.
int32_t remainder_of(int32_t a, int32_t b) {
    DedaraContext scratch{};
    dedara::mips_div(&scratch, a, b);
    return static_cast<int32_t>(scratch.hi);
}

int32_t quotient_of(int32_t a, int32_t b) {
    DedaraContext scratch{};
    dedara::mips_div(&scratch, a, b);
    return static_cast<int32_t>(scratch.lo);
}

}  // namespace

// Takes the array's address in a0 and fills in what stays the same for a slot's whole use.
// Positions, life and drift are left to particle_effect_step, and the zero count keeps the unset
// slots from being drawn.
void particle_effect_init(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C4960, 0x801C4962);
    ctx->sp -= 0x18;
    wr32(rdram, FE_FRAME(0x14), u32(ctx->ra));
    wr32(rdram, kParticleShare, rd32(rdram, kParticleShareStart));
    // Set here as well because a step may divide by the total before the first draw has stored
    // one.
    wr32(rdram, kParticleShareTotal, rd32(rdram, kParticleShareStart));
    wr32(rdram, kParticleOldest, 0);
    wr32(rdram, kParticleCount, 0);
    wr32(rdram, kParticleArray, u32(ctx->a0));
    ctx->a0 = reg(kParticleMatrix);
    ctx->a1 = reg(float_bits(0.0f));
    ctx->a2 = reg(float_bits(0.0f));
    ctx->a3 = reg(float_bits(0.0f));
    DEDARA_CALL(0x801C4962, kMtxTranslate, mtx_translate);
    {
        const uint32_t array = rd32(rdram, kParticleArray);
        // The corners match the positions written at spawn: left, right, then the middle one 30
        // units lower in y.
        constexpr uint32_t kCoords[3][2] = {{0, 0}, {1024, 0}, {512, 1024}};
        for (uint32_t off = 0; off < kParticleSlots * kParticleBytes; off += kParticleBytes) {
            for (uint32_t v = 0; v < 3; ++v) {
                const uint32_t vertex = array + off + 16 * v;
                wr16(rdram, vertex + 8, kCoords[v][0]);
                wr16(rdram, vertex + 10, kCoords[v][1]);
                // Vertex 0 keeps these bytes, but in vertex 1 the first two are replaced by the
                // drift at each spawn.
                wr8(rdram, vertex + 12, 255);
                wr8(rdram, vertex + 13, 255);
                wr8(rdram, vertex + 14, 255);
            }
        }
    }
    ctx->ra = reg(rd32(rdram, FE_FRAME(0x14)));
    ctx->sp += 0x18;
}

// Spawns particles along a segment centred on x, y. The arguments are x in f12, y in f14, z and
// the half length as float bits in a2 and a3, and the angle on the stack. With all 256 slots live
// it returns at once, and the half length is not added to the share.
void particle_effect_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C4A70, 0x801C4A72, 0x801C4A7A, 0x801C4A82, 0x801C4A8A, 0x801C4A92);
    if (rd32s(rdram, kParticleCount) == static_cast<int32_t>(kParticleSlots)) return;
    ctx->sp -= kStepFrame;
    wr32(rdram, FE_FRAME(kStepRa), u32(ctx->ra));
    wrf(rdram, FE_FRAME(kStepX), ctx->fpr[12].f);
    wrf(rdram, FE_FRAME(kStepY), ctx->fpr[14].f);
    wr32(rdram, FE_FRAME(kStepZBits), u32(ctx->a2));
    wr32(rdram, FE_FRAME(kStepHalf), u32(ctx->a3));
    ctx->fpr[12].f = static_cast<float>(static_cast<double>(rdf(rdram, FE_FRAME(kStepAngle))) *
                                        rdd(rdram, kParticleAngleScale));
    // The slot carries the angle across the call to sin_f, and is then overwritten with the
    // cosine.
    wrf(rdram, FE_FRAME(kStepCos), ctx->fpr[12].f);  // the angle, until its cosine
    DEDARA_CALL(0x801C4A72, kSinF, sin_f);
    wrf(rdram, FE_FRAME(kStepSin), ctx->fpr[0].f);
    ctx->fpr[12].f = rdf(rdram, FE_FRAME(kStepCos));
    DEDARA_CALL(0x801C4A7A, kCosF, cos_f);
    wrf(rdram, FE_FRAME(kStepCos), ctx->fpr[0].f);
    {
        const float h = rdf(rdram, FE_FRAME(kStepHalf));
        const float free = static_cast<float>(static_cast<int32_t>(kParticleSlots) - rd32s(rdram, kParticleCount));
        // This emitter's part of the free slots. With 256 free, h = 20 and a total of 80, it is
        // 256 x 0.25 = 64, before the two limits below.
        float n = free * (h / rdf(rdram, kParticleShareTotal));
        // The total dates from before the last draw, so h can be larger than it and ask for more
        // than the free slots.
        if (n > free) n = free;
        // At most one particle for every two units of h: with h = 20 the 64 above drops to 10.
        if (static_cast<double>(n / h) > 0.5) n = static_cast<float>(0.5 * static_cast<double>(h));
        wrf(rdram, FE_FRAME(kStepCount), n);
        wr32(rdram, FE_FRAME(kStepSpawned), 0);
        // The negated test also catches NaN. A half length of 0 leaves here, past the divisions by
        // its whole part in the spawn loop.
        if (!(n > 0.0f)) goto counted;
        wr32(rdram, FE_FRAME(kStepH), static_cast<uint32_t>(dedara::trunc_w_s(h)));
        wr32(rdram, FE_FRAME(kStepZ), static_cast<uint32_t>(dedara::trunc_w_s(bits_float(rd32(rdram, FE_FRAME(kStepZBits))))));
        // First slot after the live ones: oldest 250 with 10 live gives 260, which wraps to 4.
        wr32(rdram, FE_FRAME(kStepSlot), (rd32(rdram, kParticleOldest) + rd32(rdram, kParticleCount)) & 0xFFu);
    }
spawn:
    DEDARA_CALL(0x801C4A82, kRandomQuadratic, random_quadratic);
    {
        const int32_t big_h = rd32s(rdram, FE_FRAME(kStepH));
        const float h = rdf(rdram, FE_FRAME(kStepHalf));
        // With a whole half length of 10 and a random value that is not negative, m runs from 0 to
        // 19 and d from -10 to 9, which spreads the particles over both sides of the centre.
        const int32_t m = remainder_of(static_cast<int32_t>(ctx->v0), 2 * big_h);
        const int32_t d = dedara::trunc_w_s(static_cast<float>(m) - h);
        const float fd = static_cast<float>(d);
        // The offset d runs along (-sin, cos), so at angle 0 the segment lies along y.
        const int32_t x = dedara::trunc_w_s(rdf(rdram, FE_FRAME(kStepX)) - fd * rdf(rdram, FE_FRAME(kStepSin)));
        const int32_t y = dedara::trunc_w_s(rdf(rdram, FE_FRAME(kStepY)) + fd * rdf(rdram, FE_FRAME(kStepCos)));
        const int32_t z = rd32s(rdram, FE_FRAME(kStepZ));
        const uint32_t p = rd32(rdram, kParticleArray) + kParticleBytes * rd32(rdram, FE_FRAME(kStepSlot));
        wr_pos(rdram, p + 0, x - 30, y, z);
        wr_pos(rdram, p + 16, x + 30, y, z);
        wr_pos(rdram, p + 32, x, y - 30, z);
        // The fourth colour byte of vertex 0 is the life, counted down by particle_effect_draw.
        wr8(rdram, p + 15, 255);
        // Distance from the centre in eighths of the half length: 0 in the middle, 8 at the end.
        // For d = -5 and 10 it is 40 / 10 = 4.
        wr8(rdram, p + 16 + 15, static_cast<uint32_t>(quotient_of(8 * (d < 0 ? -d : d), big_h)));
    }
    DEDARA_CALL(0x801C4A8A, kRandomQuadratic, random_quadratic);
    // Drift in x per draw, 0 to 2 for a random value that is not negative, kept in vertex 1's
    // first colour byte.
    wr8(rdram, rd32(rdram, kParticleArray) + kParticleBytes * rd32(rdram, FE_FRAME(kStepSlot)) + 16 + 12,
        static_cast<uint32_t>(remainder_of(static_cast<int32_t>(ctx->v0), 3)));
    DEDARA_CALL(0x801C4A92, kRandomQuadratic, random_quadratic);
    // Drift in y per draw, -1 to 3 on the same terms. -1 is stored as 255, so the reader must
    // sign-extend the byte.
    wr8(rdram, rd32(rdram, kParticleArray) + kParticleBytes * rd32(rdram, FE_FRAME(kStepSlot)) + 16 + 13,
        static_cast<uint32_t>(remainder_of(static_cast<int32_t>(ctx->v0), 5) - 1));
    wr32(rdram, FE_FRAME(kStepSpawned), rd32(rdram, FE_FRAME(kStepSpawned)) + 1);
    wr32(rdram, FE_FRAME(kStepSlot), (rd32(rdram, FE_FRAME(kStepSlot)) + 1) & 0xFFu);
    // A fractional n rounds up: 2.5 spawns three. The free count is whole, so rounding up cannot
    // pass it.
    if (rdf(rdram, FE_FRAME(kStepCount)) > static_cast<float>(rd32s(rdram, FE_FRAME(kStepSpawned)))) goto spawn;
counted:
    wr32(rdram, kParticleCount, rd32(rdram, kParticleCount) + rd32(rdram, FE_FRAME(kStepSpawned)));
    // Added even when nothing was spawned, so the next total counts this emitter too.
    wrf(rdram, kParticleShare, rdf(rdram, kParticleShare) + rdf(rdram, FE_FRAME(kStepHalf)));
    ctx->ra = reg(rd32(rdram, FE_FRAME(kStepRa)));
    ctx->sp += kStepFrame;
}

// Closes the round of steps, then draws, ages and moves each live particle.
void particle_effect_draw(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C4E10);
    // The hand-over comes before the test for an empty ring, or a draw without particles would
    // leave the steps dividing by an old total.
    wr32(rdram, kParticleShareTotal, rd32(rdram, kParticleShare));
    wr32(rdram, kParticleShare, rd32(rdram, kParticleShareReset));
    // The count and the oldest slot are copied because the loop changes the stored ones as
    // particles die. Reading them again would skip slots.
    const int32_t count = rd32s(rdram, kParticleCount);
    if (count == 0) return;
    const uint32_t list = u32(ctx->a0);
    const uint32_t oldest = rd32(rdram, kParticleOldest);
    const uint32_t array = rd32(rdram, kParticleArray);
    fe_append(rdram, list, kG_MTX_PUSH_LOAD, kParticleMatrix);
    fe_append(rdram, list, kG_DL, kParticleList);
    for (int32_t k = 0; k < count; ++k) {
        const uint32_t p = array + kParticleBytes * ((oldest + static_cast<uint32_t>(k)) & 0xFFu);
        fe_append(rdram, list, kG_VTX_3, p);
        fe_append(rdram, list, kG_TRI1, kTriangle012);
        // A life of 255 goes 223, 191, 159, 127, 95, 63 and then 31, which is below the step, so
        // the seventh draw is the last.
        const uint32_t life = (rd8(rdram, p + 15) - kLifeStep) & 0xFFu;
        if (life < kLifeStep) {
            // The triangle is already in the list by address, so its vertices must stay sensible.
            // The byte gets 32, and the particle is not moved again.
            wr8(rdram, p + 15, kLifeStep);
            wr32(rdram, kParticleCount, rd32(rdram, kParticleCount) - 1);
            // Moving the start of the ring is enough to free the slot: each particle starts at 255
            // and loses 32 per draw, so the oldest die first.
            wr32(rdram, kParticleOldest, (rd32(rdram, kParticleOldest) + 1) & 0xFFu);
            continue;
        }
        wr8(rdram, p + 15, life);
        const int32_t dx = rd8s(rdram, p + 16 + 12);
        const int32_t dy = rd8s(rdram, p + 16 + 13);
        // All three vertices move by the same amount, so the triangle keeps its shape.
        for (uint32_t v = 0; v < 3; ++v) {
            wr16(rdram, p + 16 * v + 0, static_cast<uint32_t>(rd16s(rdram, p + 16 * v + 0) + dx));
            wr16(rdram, p + 16 * v + 2, static_cast<uint32_t>(rd16s(rdram, p + 16 * v + 2) + dy));
        }
    }
}

void geometry_table_a_draw(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C4550, 0x801C4552);
    // The time must be moved out of a1 before the table's address goes in. geometry_table_draw
    // takes list, table, entry count and time in a0 to a3.
    ctx->a3 = ctx->a1;
    ctx->a1 = reg(kGeometryTableA);
    ctx->a2 = 23;
    DEDARA_CALL(0x801C4552, kGeometryTableDraw, geometry_table_draw);
}

void geometry_table_b_draw(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C457C, 0x801C457E);
    ctx->a3 = ctx->a1;
    ctx->a1 = reg(kGeometryTableB);
    // Eleven entries of 12 bytes, against 23 in table A. The count must follow the table's length,
    // as nothing in the table marks its end.
    ctx->a2 = 11;
    DEDARA_CALL(0x801C457E, kGeometryTableDraw, geometry_table_draw);
}

// Walks the table once, moves each entry's level by whether the time is in its window, and passes
// the entries still visible to geometry_entry_draw. Loop state lives in the stack frame because
// the call may change the registers.
void geometry_table_draw(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C45A8, 0x801C45AA);
    ctx->sp -= kTableFrame;
    wr32(rdram, FE_FRAME(kTableRa), u32(ctx->ra));
    wr32(rdram, FE_FRAME(kTableList), u32(ctx->a0));
    wr32(rdram, FE_FRAME(kTableBase), u32(ctx->a1));
    wr32(rdram, FE_FRAME(kTableCount), u32(ctx->a2));
    wr32(rdram, FE_FRAME(kTableTime), u32(ctx->a3));
    fe_append(rdram, u32(ctx->a0), kG_DL, kGeometryList);
    // Only the address is set again. The ring counter carries on from the last call, so new
    // vertices go after those already put in a list.
    wr32(rdram, kRingAddress, kStagingBuffer);
    for (wr32(rdram, FE_FRAME(kTableIndex), 0);
         rd32s(rdram, FE_FRAME(kTableIndex)) < rd32s(rdram, FE_FRAME(kTableCount));
         wr32(rdram, FE_FRAME(kTableIndex), rd32(rdram, FE_FRAME(kTableIndex)) + 1)) {
        {
            const uint32_t entry = rd32(rdram, FE_FRAME(kTableBase)) + 12 * rd32(rdram, FE_FRAME(kTableIndex));
            const int32_t t = rd32s(rdram, FE_FRAME(kTableTime));
            const int32_t start = rd16s(rdram, entry + 6);
            const int32_t end = start + rd16s(rdram, entry + 8);
            int32_t level = rd8s(rdram, entry + 11);
            // The second test covers a window that runs past the end of the cycle. With start 340
            // and duration 40 the end is 380: time 350 passes the first test, time 10 passes the
            // second as 370 < 380, and time 20 fails both.
            if ((start <= t && t < end) || t + kCycle < end) {
                // Grows by 1 per call up to 16 and shrinks by 2, so a full triangle is gone after
                // 8 calls outside its window.
                level = level + 1 > kFullLevel ? kFullLevel : level + 1;
            } else if (level <= 0) {
                // An entry at rest is not drawn and takes no room in the ring. A negative level
                // byte is also brought back to 0 here.
                wr8(rdram, entry + 11, 0);
                goto next;
            } else {
                level = level - 2 < 0 ? 0 : level - 2;
            }
            wr8(rdram, entry + 11, static_cast<uint32_t>(level));
            ctx->a0 = reg(rd32(rdram, FE_FRAME(kTableList)));
            ctx->a1 = reg(entry);
            ctx->a2 = level;
        }
        DEDARA_CALL(0x801C45AA, kGeometryEntryDraw, geometry_entry_draw);
    next:
        // The counter is an index into the ring: any value of 60 or more, read as the unsigned
        // index it is, starts the ring again (a word past 0x7FFFFFFF would otherwise place the
        // next vertices far outside the ring).
        if (rd32(rdram, kRingCounter) >= kRingVertices) wr32(rdram, kRingCounter, 0);
    }
    ctx->ra = reg(rd32(rdram, FE_FRAME(kTableRa)));
    ctx->sp += kTableFrame;
}

// Writes one triangle of half width `level` into the ring at the counter, adds its two commands to
// the list and moves the counter by three. The caller must wrap the counter before the next entry,
// as no bound is checked here.
void geometry_entry_draw(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C4728);
    const uint32_t entry = u32(ctx->a1);
    const int32_t level = static_cast<int8_t>(u32(ctx->a2) & 0xFFu);
    const uint32_t n = rd32(rdram, kRingCounter);
    const uint32_t v = rd32(rdram, kRingAddress) + 16 * n;
    // The phase goes 12, 24, 36, 48, 60 and then, as 72 is past the end, 0. Shifted right by 3
    // this picks coordinate sets 1, 3, 4, 6, 7 and 0, and never one past the eighth.
    uint32_t phase = (rd8(rdram, entry + 10) + 12) & 0xFFu;
    if (phase >= 64) phase = 0;
    wr8(rdram, entry + 10, phase);
    const int32_t x = rd16s(rdram, entry + 0), y = rd16s(rdram, entry + 2), z = rd16s(rdram, entry + 4);
    // Level 16 gives a triangle 32 units wide and 32 high around the entry's point, with its tip
    // towards larger y.
    wr_pos(rdram, v + 0, x - level, y - level, z);
    wr_pos(rdram, v + 16, x + level, y - level, z);
    wr_pos(rdram, v + 32, x, y + level, z);
    const uint32_t set = kRingTexCoords + 12 * (phase >> 3);
    for (uint32_t k = 0; k < 3; ++k) {
        wr16(rdram, v + 16 * k + 8, rd16(rdram, set + 4 * k));
        wr16(rdram, v + 16 * k + 10, rd16(rdram, set + 4 * k + 2));
    }
    fe_append(rdram, u32(ctx->a0), kG_VTX_3, v);
    fe_append(rdram, u32(ctx->a0), kG_TRI1, kTriangle012);
    wr32(rdram, kRingCounter, n + 3);
}

DEDARA_REGISTER(kSectionFrontEnd, 0x801C4550, dedara::kSizeToNext, geometry_table_a_draw);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C457C, dedara::kSizeToNext, geometry_table_b_draw);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C45A8, dedara::kSizeToNext, geometry_table_draw);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C4728, dedara::kSizeToNext, geometry_entry_draw);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C4960, dedara::kSizeToNext, particle_effect_init);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C4A70, dedara::kSizeToNext, particle_effect_step);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C4E10, dedara::kSizeToNext, particle_effect_draw);

}  // namespace bmk::translated
