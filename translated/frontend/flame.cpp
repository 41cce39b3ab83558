// The fire: heat rises from a flickering seed row one cell per step, drifting left or right
// and cooling at random by up to the cooling divisor; the field is drawn through a
// black-red-yellow-white colour table.
#include "translated/frontend/flame.h"

#include "dedara/mips.h"
#include "frontend_kit.h"
#include "translated/math/random.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace frontend;
using namespace ram_access;

namespace {

// Keeps a 64 by 64 field of heat bytes in rdram and animates it as fire. The init routine must run
// first, as it fills the field, the seed row and the colour table and sets the step rate. Each due
// step copies the seeds into the field, moves the heat of burning cells to the row above and then
// changes some seeds for the next step. Drawing only reads the field, uses the heat bytes as
// indices into the colour table and stretches the picture over the screen or a smaller box.
constexpr uint32_t kSide = 64;
constexpr uint32_t kCold = 128;
constexpr uint32_t kSeedStart = 124;  // below cold: nothing burns until the seed heats up
constexpr uint32_t kSeedRow = 54;
// Heat moves back by at most 65 bytes. From row 2, column 0 that reaches index 63, still inside
// the field, whereas row 1 could reach index -1.
constexpr uint32_t kFirstRow = 2;
constexpr uint32_t kHeatRow12 = kFlameHeat + 12 * kSide;

}  // namespace

void flame_effect_init(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BCB30);
    (void)ctx;
    wr8(rdram, kFlameStepCounter, 0);
    wr8(rdram, kFlameStepPeriod, 1);
    for (uint32_t i = 0; i < kSide * kSide; ++i) wr8(rdram, kFlameHeat + i, kCold);
    for (uint32_t i = 0; i < kSide; ++i) wr8(rdram, kFlameSeed + i, kSeedStart);
    // Indices 136 to 167 raise red from 0 to 31, 168 to 199 do the same for green, and from 200 on
    // blue rises, reaching 27 at index 255. The lowest bit, alpha in this 16-bit format, is set
    // from 136 on, while 128 to 135 are fully clear, so cold cells do not show.
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        if (i >= 128 && i < 136) c = 0;
        else if (i >= 136 && i < 168) c = (i - 136) << 11 | 1;  // black to red
        else if (i >= 168 && i < 200) c = 0xF801u | (i - 168) << 6;  // red to yellow
        else if (i >= 200) c = 0xFFC1u | (i - 200);  // yellow to near white
        wr16(rdram, kFlameColours + 2 * i, c);
    }
    // Zero selects the full screen in flame_effect_draw.
    wr32(rdram, kFlameTop, 0);
}

namespace {

constexpr int64_t kStepFrame = 0x28;
constexpr uint32_t kStepColumn = 0x10, kStepRow = 0x14, kStepFirst = 0x18, kStepRa = 0x24;

uint32_t fw(const uint8_t* rdram, const DedaraContext* ctx, uint32_t off) { return rd32(rdram, FE_FRAME(off)); }
void set_fw(uint8_t* rdram, const DedaraContext* ctx, uint32_t off, uint32_t v) { wr32(rdram, FE_FRAME(off), v); }

// False when this call only counts.
bool step_enter(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t counter = (rd8(rdram, kFlameStepCounter) + 1) & 0xFFu;
    wr8(rdram, kFlameStepCounter, counter);
    // With a period of 3 two calls only count and the third does the work. The return comes before
    // the stack pointer moves, so the caller has no frame to close.
    if (counter < rd8(rdram, kFlameStepPeriod)) return false;
    wr8(rdram, kFlameStepCounter, 0);
    for (uint32_t i = 0; i < kSide; ++i) wr8(rdram, kFlameHeat + kSeedRow * kSide + i, rd8(rdram, kFlameSeed + i));
    ctx->sp -= kStepFrame;
    set_fw(rdram, ctx, kStepRa, u32(ctx->ra));
    set_fw(rdram, ctx, kStepColumn, 0);
    set_fw(rdram, ctx, kStepRow, kFirstRow);
    return true;
}

uint32_t cell(const uint8_t* rdram, const DedaraContext* ctx) {
    return kSide * fw(rdram, ctx, kStepRow) + fw(rdram, ctx, kStepColumn);
}

// The next cell in column order; false past the last.
bool next_cell(uint8_t* rdram, const DedaraContext* ctx) {
    uint32_t r = fw(rdram, ctx, kStepRow) + 1;
    uint32_t c = fw(rdram, ctx, kStepColumn);
    if (r == kSide) {
        r = kFirstRow;
        ++c;
    }
    set_fw(rdram, ctx, kStepRow, r);
    set_fw(rdram, ctx, kStepColumn, c);
    return c < kSide;
}

// True when the cell burns on (two random values are wanted); a cold cell is settled here.
bool cell_burns(uint8_t* rdram, const DedaraContext* ctx) {
    const uint32_t p = cell(rdram, ctx);
    const int32_t h = static_cast<int32_t>(rd8(rdram, kFlameHeat + p));
    // Works with twice the heat above 128. With cooling 10, a heat of 132 gives 8 and goes cold,
    // while 133 gives 10 and burns on. Seeds of 124 give -8, so they go cold at once.
    if (2 * h - 256 < static_cast<int32_t>(rd8(rdram, kFlameCooling))) {
        wr8(rdram, kFlameHeat + p, kCold);
        return false;
    }
    return true;
}

void cell_rises(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t p = cell(rdram, ctx);
    const int32_t h = static_cast<int32_t>(rd8(rdram, kFlameHeat + p));
    dedara::mips_div(ctx, ctx->v0, rd8(rdram, kFlameCooling));
    // The remainder has to be taken now, since the next division overwrites hi.
    const int32_t m = static_cast<int32_t>(ctx->hi);
    dedara::mips_div(ctx, static_cast<int32_t>(fw(rdram, ctx, kStepFirst)), 3);
    const int32_t drift = static_cast<int32_t>(ctx->hi);
    // For a non-negative random value the remainder 0, 1 or 2 selects the column to the right, the
    // same column or the one to the left, one row up. At the side edges the index simply runs on
    // into the neighbouring row.
    const uint32_t to = static_cast<uint32_t>(static_cast<int32_t>(p) - static_cast<int32_t>(kSide) + 1 - drift);
    // The loss is half the remainder, rounded up: heat 140 with remainder 5 becomes 137. The test
    // in cell_burns keeps the result from falling below 128.
    wr8(rdram, kFlameHeat + to, static_cast<uint32_t>(((2 * h - 256 - m) >> 1) + 128));
    wr8(rdram, kFlameHeat + p, static_cast<uint32_t>(h - 1));
}

void seed_flickers(uint8_t* rdram, const DedaraContext* ctx) {
    const uint32_t q = u32(ctx->v0) & 0xFFu;
    const uint32_t i = fw(rdram, ctx, kStepColumn);
    // Only low bytes under 20 change a seed; for the rest it keeps its value, so a hot spot lasts
    // over several steps.
    if (q < 10) wr8(rdram, kFlameSeed + i, 255);
    else if (q < 20) wr8(rdram, kFlameSeed + i, kCold);
}

}  // namespace

void flame_effect_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BCC54, 0x801BCC56, 0x801BCC5E, 0x801BCC66);
    if (!step_enter(rdram, ctx)) return;
    do {
        if (cell_burns(rdram, ctx)) {
            DEDARA_CALL(0x801BCC56, kRandomQuadratic, random_quadratic);
            // The first random value decides the drift and must be saved, because the second call
            // replaces v0, which then decides the cooling.
            set_fw(rdram, ctx, kStepFirst, u32(ctx->v0));
            DEDARA_CALL(0x801BCC5E, kRandomQuadratic, random_quadratic);
            cell_rises(rdram, ctx);
        }
    } while (next_cell(rdram, ctx));
    // The seed row: each byte flares up or goes cold now and then.
    for (set_fw(rdram, ctx, kStepColumn, 0); fw(rdram, ctx, kStepColumn) < kSide;
         set_fw(rdram, ctx, kStepColumn, fw(rdram, ctx, kStepColumn) + 1)) {
        DEDARA_CALL(0x801BCC66, kRandomQuadratic, random_quadratic);
        seed_flickers(rdram, ctx);
    }
    ctx->ra = reg(fw(rdram, ctx, kStepRa));
    ctx->sp += kStepFrame;
}

void flame_effect_draw(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BCE58);
    const uint32_t list = u32(ctx->a0);
    const uint32_t record = u32(ctx->a1);
    const int32_t w = rd32s(rdram, record + kStateWidth);
    const int32_t h = rd32s(rdram, record + kStateHeight);
    auto put = [&](uint32_t w0, uint32_t w1) { fe_rdp_append(rdram, list, w0, w1); };
    put(0xE7000000u, 0);
    put(0xFD100000u, kFlameColours);
    put(0xE8000000u, 0);
    put(0xF5000100u, 0x07000000u);
    put(0xE6000000u, 0);
    put(0xF0000000u, 0x073FC000u);
    put(0xE7000000u, 0);
    put(0xBA000E02u, 0x00008000u);
    // The picture starts at row 12 of the field, so heat that climbs above that row is never seen.
    put(0xFD500000u, kHeatRow12);
    put(0xF5500000u, 0x07018060u);
    put(0xE6000000u, 0);
    put(0xF3000000u, 0x075FF100u);
    put(0xE7000000u, 0);
    put(0xF5481000u, 0x00018060u);
    put(0xF2000000u, 0x000FC0BCu);
    put(0x2F00BCC0u, 0);
    put(0xFCFFFFFFu, 0xFFFCF279u);
    const int32_t top = rd32s(rdram, kFlameTop);
    int32_t ulx = 0, uly = 0, lrx = w, lry = h;
    uint32_t dtdy = 65;
    if (top != 0) {
        ulx = rd32s(rdram, kFlameLeft);
        uly = top;
        lrx = rd32s(rdram, kFlameRight);
        // A smaller box still shows the full height of the fire, so the texture step grows as the
        // box shrinks: for a screen height of 480 and a top of 240 it is 65 * 480 / 240 = 130. The
        // bottom edge stays at the screen height.
        dedara::mips_div(ctx, static_cast<int32_t>(65u * static_cast<uint32_t>(h)), h - top);
        dtdy = u32(ctx->lo) & 0xFFFFu;
    }
    // Coordinates are in quarter pixels in a 12-bit field, so 320 becomes 1280; the mask keeps a
    // value from spilling into the field beside it.
    auto fixed = [](int32_t v) { return (static_cast<uint32_t>(v) * 4u) & 0xFFFu; };
    put(0xE4000000u | fixed(lrx) << 12 | fixed(lry), fixed(ulx) << 12 | fixed(uly));
    put(0, 0x00C80000u | dtdy);
}

DEDARA_REGISTER(kSectionFrontEnd, 0x801BCB30, dedara::kSizeToNext, flame_effect_init);
DEDARA_REGISTER(kSectionFrontEnd, 0x801BCC54, dedara::kSizeToNext, flame_effect_step);
DEDARA_REGISTER(kSectionFrontEnd, 0x801BCE58, dedara::kSizeToNext, flame_effect_draw);

}  // namespace bmk::translated
