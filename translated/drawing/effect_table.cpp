// The 2D effect table: up to six rows of twenty puffs that rise from their row's origin,
// jitter, age and respawn; row 0 respawns only while the emission switch, toggled on
// random periods, is on.
//
// The row count and the rows' entry counts come from the scene set-ups; the table holds
// six rows of twenty, so the loops that write entries stop there whatever the counts say.
#include <algorithm>

#include "dedara/kit.h"
#include "effects_kit.h"
#include "translated/drawing/effects.h"
#include "translated/math/random.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace drawing;

namespace {

// Fields of an `fx_entry`.
constexpr uint32_t kEntryX = 0x0u;
constexpr uint32_t kEntryY = 0x4u;
constexpr uint32_t kEntryZ = 0x8u;
// The flag and the life are neighbouring halfwords, so both need 16-bit stores; a word store at
// the flag would overwrite the life too.
constexpr uint32_t kEntryFlag = 0xCu;
constexpr uint32_t kEntryLife = 0xEu;

// Compared after the decrement: a life of 50 still moves the entry, 49 ends it. A fresh life of
// 100 thus gives 50 moving updates, and 115 gives 65.
constexpr int32_t kLifeLive = 50;
// Has to stay below kLifeLive, so that a parked entry fails the live test on its next update and
// reaches the switch test again.
constexpr uint32_t kLifeParked = 10u;
constexpr uint32_t kLifeBase = 100u;
constexpr uint32_t kLevelSteady = 255u;
constexpr uint32_t kJitterSplit = 0x7FFF0001u;

// Frames: the row and the index while a callee runs.
constexpr int64_t kFrame = 0x20;
// Each routine lowers sp by kFrame before it uses these offsets, so a callee's slots do not
// overlap its caller's.
constexpr int64_t kRow = 0x10;
constexpr int64_t kIndex = 0x14;
constexpr int64_t kEntry = 0x18;

uint32_t entry_address(uint32_t row, uint32_t index) { return kEffectTable + kFxRowSize * row + kFxEntrySize * index; }

// The rows and entries the table can hold.
uint32_t rows_in_use(const uint8_t* rdram) { return std::min(rd8(rdram, kFxRowCount), kFxRows); }
uint32_t entries_in_use(const uint8_t* rdram, uint32_t row) {
    return std::min(rd8(rdram, kFxRowEntries + row), kFxRowSlots);
}

// The compare is unsigned: a draw of 0x7FFF0000 subtracts and 0x7FFF0001 adds, a nearly even split
// of the 32-bit range.
float jitter(uint32_t r, float value, float step) { return r < kJitterSplit ? value - step : value + step; }

}  // namespace

// a1 and a2 carry float bit patterns that serve as divisors: 410.0 in a1 gives a step of 0.5 and a
// colour span of 7.0. The rows' entry counts are not written here.
void fx_setup(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800284CC, 0x800284CE);
    ctx->sp -= kFrame;
    wr8(rdram, kFxRowCount, u32(ctx->a0));
    wrf(rdram, kFxStep, 205.0f / bits_float(u32(ctx->a1)));
    wrf(rdram, kFxSizeSpan, 205.0f / bits_float(u32(ctx->a2)));
    wrf(rdram, kFxColourSpan, rdf(rdram, kFxStep) * 14.0f);
    wr8(rdram, kFxLevel, u32(ctx->a3));
    // The switch starts on with a timer of 1, so below level 255 the first fx_timer_step counts to
    // 0 and the second turns the switch off.
    wr8(rdram, kFxEmitSwitch, 1);
    wr16(rdram, kFxEmitTimer, 1);
    for (uint32_t i = 0; i < 3; ++i) wrf(rdram, kFxDrift + 4 * i, 0.0f);

    frame_wr(rdram, ctx, kRow, 0);
    while (frame_rd(rdram, ctx, kRow) < rows_in_use(rdram)) {
        frame_wr(rdram, ctx, kIndex, 0);
        // Resets the row's full capacity rather than its entry count, so a count raised later
        // finds entries that are already initialised.
        while (frame_rd(rdram, ctx, kIndex) < kFxRowSlots) {
            // The arguments are reloaded from the frame on each pass, because the callee is free
            // to change the argument registers.
            ctx->a0 = reg(frame_rd(rdram, ctx, kRow));
            ctx->a1 = reg(frame_rd(rdram, ctx, kIndex));
            DEDARA_CALL(0x800284CE, 0x800295C8, fx_entry_reset);
            frame_wr(rdram, ctx, kIndex, frame_rd(rdram, ctx, kIndex) + 1);
        }
        frame_wr(rdram, ctx, kRow, frame_rd(rdram, ctx, kRow) + 1);
    }
    ctx->sp += kFrame;
}

void fx_entry_reset(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800295C8, 0x800295CA);
    ctx->sp -= kFrame;
    {
        const uint32_t e = entry_address(u32(ctx->a0), u32(ctx->a1));
        // Kept in the frame across random_shift, since the life is stored only after that call
        // returns.
        frame_wr(rdram, ctx, kEntry, e);
        wr16(rdram, e + kEntryFlag, 1);
        wrf(rdram, e + kEntryX, 0.0f);
        wrf(rdram, e + kEntryY, 0.0f);
        wrf(rdram, e + kEntryZ, 0.0f);
    }
    DEDARA_CALL(0x800295CA, 0x80032590, random_shift);
    // The top four bits of the draw add 0 to 15, so lives run from 100 to 115 and entries reset
    // together do not all expire together. A draw of 0x30000000 gives 103.
    wr16(rdram, frame_rd(rdram, ctx, kEntry) + kEntryLife, kLifeBase + (u32(ctx->v0) >> 28));
    ctx->sp += kFrame;
}

void fx_timer_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800285D4, 0x800285D6);
    // Both early returns come before sp is lowered, so they have nothing to restore.
    if (rd8(rdram, kFxLevel) == kLevelSteady) return;
    {
        const int32_t timer = rd16s(rdram, kFxEmitTimer);
        if (timer > 0) {
            wr16(rdram, kFxEmitTimer, static_cast<uint32_t>(timer - 1));
            return;
        }
    }
    ctx->sp -= kFrame;
    wr8(rdram, kFxEmitSwitch, rd8(rdram, kFxEmitSwitch) ^ 1u);
    DEDARA_CALL(0x800285D6, 0x80032590, random_shift);
    // The new period is 0 to 511 steps; an off period keeps this value unscaled.
    wr16(rdram, kFxEmitTimer, u32(ctx->v0) & 0x1FFu);
    if (rd8(rdram, kFxEmitSwitch) == 1) {
        // An on period, scaled by the level (at most 254 here, so the divisor is 2 or more).
        const int32_t t = rd16s(rdram, kFxEmitTimer);
        // A higher level lengthens the on period: a draw of 256 becomes 255 at level 0 (divisor
        // 256) and 510 at level 128 (divisor 128).
        const int32_t d = 256 - static_cast<int32_t>(rd8(rdram, kFxLevel));
        wr16(rdram, kFxEmitTimer, static_cast<uint32_t>((t * 255) / d));
    }
    ctx->sp += kFrame;
}

void fx_table_update(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800286A0, 0x800286A2, 0x800286AA, 0x800286B2);
    ctx->sp -= kFrame;
    frame_wr(rdram, ctx, kRow, 0);
    while (frame_rd(rdram, ctx, kRow) < rows_in_use(rdram)) {
        frame_wr(rdram, ctx, kIndex, 0);
        while (frame_rd(rdram, ctx, kIndex) < entries_in_use(rdram, frame_rd(rdram, ctx, kRow))) {
            {
                // Either freeze skips the entry before its life is touched, so it resumes exactly
                // where it stopped.
                if (rd8(rdram, kPauseState) != 0) goto next_entry;
                if (rd8(rdram, kViewContext) == 0 && rd8(rdram, kMoveListFullView) != 0) goto next_entry;
                const uint32_t row = frame_rd(rdram, ctx, kRow);
                const uint32_t e = entry_address(row, frame_rd(rdram, ctx, kIndex));
                // The 16-bit cast makes a stored life of 0 become -1, which counts as expired
                // rather than as a large positive life.
                const int32_t life = static_cast<int16_t>(rd16(rdram, e + kEntryLife) - 1u);
                wr16(rdram, e + kEntryLife, static_cast<uint32_t>(life));
                if (life >= kLifeLive) goto live;
                if (rd8(rdram, kFxEmitSwitch) != 1 && row == 0) {
                    // Rewriting the parked value on each update keeps the life from counting down
                    // while the switch is off. Once it is on, the next update falls through to the
                    // reset.
                    wr16(rdram, e + kEntryLife, kLifeParked);
                    goto next_entry;
                }
                ctx->a0 = reg(row);
                ctx->a1 = reg(frame_rd(rdram, ctx, kIndex));
            }
            DEDARA_CALL(0x800286A2, 0x800295C8, fx_entry_reset);
            goto next_entry;
        live:
            {
                // The braces keep these locals out of scope at next_entry; C++ does not allow a
                // goto to jump past their initialisation into their scope.
                const uint32_t e = entry_address(frame_rd(rdram, ctx, kRow), frame_rd(rdram, ctx, kIndex));
                const float step = rdf(rdram, kFxStep);
                // The step is the constant rise on top of the drift. Keep the order of the
                // additions, as regrouping floats can change the rounding.
                wrf(rdram, e + kEntryY, (rdf(rdram, e + kEntryY) + rdf(rdram, kFxDrift + 4)) + step);
                wrf(rdram, e + kEntryX, rdf(rdram, e + kEntryX) + rdf(rdram, kFxDrift));
                wrf(rdram, e + kEntryZ, rdf(rdram, e + kEntryZ) + rdf(rdram, kFxDrift + 8));
            }
            DEDARA_CALL(0x800286AA, 0x80032590, random_shift);
            {
                const uint32_t e = entry_address(frame_rd(rdram, ctx, kRow), frame_rd(rdram, ctx, kIndex));
                wrf(rdram, e + kEntryX, jitter(u32(ctx->v0), rdf(rdram, e + kEntryX), rdf(rdram, kFxStep)));
            }
            // A second draw gives z its own sign; reusing the first would tie the x and z jitter
            // together.
            DEDARA_CALL(0x800286B2, 0x80032590, random_shift);
            {
                const uint32_t e = entry_address(frame_rd(rdram, ctx, kRow), frame_rd(rdram, ctx, kIndex));
                wrf(rdram, e + kEntryZ, jitter(u32(ctx->v0), rdf(rdram, e + kEntryZ), rdf(rdram, kFxStep)));
            }
        next_entry:
            // The frozen, parked, reset and live paths all meet here; one that missed this
            // increment would repeat the same entry forever.
            frame_wr(rdram, ctx, kIndex, frame_rd(rdram, ctx, kIndex) + 1);
        }
        frame_wr(rdram, ctx, kRow, frame_rd(rdram, ctx, kRow) + 1);
    }
    ctx->sp += kFrame;
}

// These addresses have to match the ones in the prologues and in the DEDARA_CALL lines, such as
// 0x800295C8 for fx_entry_reset.
DEDARA_REGISTER(kSectionResident, 0x800284CC, dedara::kSizeToNext, fx_setup);
DEDARA_REGISTER(kSectionResident, 0x800285D4, dedara::kSizeToNext, fx_timer_step);
DEDARA_REGISTER(kSectionResident, 0x800286A0, dedara::kSizeToNext, fx_table_update);
DEDARA_REGISTER(kSectionResident, 0x800295C8, dedara::kSizeToNext, fx_entry_reset);

}  // namespace bmk::translated
