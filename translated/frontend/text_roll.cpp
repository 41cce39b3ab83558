// The text roll (front-end mode 4): lines scroll up in front of the spinning emblem while a
// programme of tunes plays, cross-fading between the two music players at each change; when
// the last line has left the picture the music fades out and the front end moves on.
#include <cstdio>

#include "frontend_kit.h"
#include "translated/audio/driver.h"
#include "translated/frontend/drawers.h"
#include "translated/frontend/helpers.h"
#include "translated/frontend/presentation.h"
#include "translated/frontend/results.h"
#include "translated/frontend/settings.h"
#include "translated/frontend/text.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace frontend;
using namespace ram_access;
using audio_ram::kMusic2Play;
using audio_ram::kMusic2SetVolume;
using audio_ram::kMusicChange2;
using audio_ram::kMusicStop;

namespace {

constexpr uint32_t kStart = 0x1000;
constexpr float kPictureBottom = 540.0f;
// Sixty cross-fade steps of 546 take kRollLevel1 from 0 to 32760, past kSteady, while kRollLevel2
// drops from 32767 to 7. kSteady + kCrossStep is exactly kFull, which the first tune relies on.
// kFadeStep is twice the cross step, so the closing fade from full takes 30 draws.
constexpr int32_t kFull = 0x7FFF, kSteady = 32221, kCrossStep = 546, kFadeStep = 1092;
constexpr uint32_t kMaxRollLines = 0x10000;  // the roll's list ends with a 0 word well before this

// text_roll_draw's frame: outgoing words at 0x10-0x28, then its own.
constexpr uint32_t kRlFrame = 0x48;
constexpr uint32_t kRlList = 0x2C, kRlRecord = 0x30, kRlY = 0x34, kRlN = 0x38, kRlRa = 0x3C;

// These accessors reach the stack frame, so they hold only between lowering sp and raising it
// again; that is why ra is reloaded before sp goes back up.
uint32_t fw(const uint8_t* rdram, const DedaraContext* ctx, uint32_t off) { return rd32(rdram, FE_FRAME(off)); }
float ff(const uint8_t* rdram, const DedaraContext* ctx, uint32_t off) { return bits_float(fw(rdram, ctx, off)); }
void fset(uint8_t* rdram, DedaraContext* ctx, uint32_t off, uint32_t v) { wr32(rdram, FE_FRAME(off), v); }
void fsetf(uint8_t* rdram, DedaraContext* ctx, uint32_t off, float v) { fset(rdram, ctx, off, float_bits(v)); }

uint32_t counter(const uint8_t* rdram, const DedaraContext* ctx) { return rd32(rdram, fw(rdram, ctx, kRlRecord) + 4); }
// Each matrix takes 64 bytes, so the first free one lies 64 x count past the pool's base.
// line_drawn raises the count after each drawn line, which keeps the next line from overwriting
// it.
uint32_t free_slot(const uint8_t* rdram) { return rd32(rdram, kFeMatrixPool) + 64 * rd32(rdram, kFeMatrixCount); }

[[noreturn]] void roll_unterminated() {
    char line[96];
    std::snprintf(line, sizeof line, "the roll's line list at 0x%08X has no end within %u lines", kRollLines,
                  kMaxRollLines);
    dedara::fatal_error("text_roll_draw", __LINE__, line);
}
uint32_t roll_line(const uint8_t* rdram, const DedaraContext* ctx) {
    // The bound is checked before every read of the list, including the one that looks for the
    // closing 0 word, so a list without an end stops with an error instead of running through
    // memory.
    if (fw(rdram, ctx, kRlN) >= kMaxRollLines) roll_unterminated();
    return rd32(rdram, kRollLines + 4 * fw(rdram, ctx, kRlN));
}

// The layout of a line by its first character.
struct Layout {
    bool models;   // drawn with the glyph models
    uint32_t skip;  // characters not passed on
    float scale, gap, advance;
};
// The markers 'c' and 't' are stripped through skip = 1, while 'h' and 'g' stay part of the text
// handed on. Any other first character means an unmarked line, passed whole at scale 1.
Layout layout(const uint8_t* rdram, uint32_t line) {
    switch (rd8(rdram, line)) {
        case 'c': return {false, 1, 0.75f, 30.0f, 75.0f};
        case 't': return {false, 1, rdf(rdram, kRollTitleScale), 0.0f, 85.0f};
        case 'h': return {true, 0, rdf(rdram, kRollHeadingScale), 0.0f, 85.0f};
        case 'g': return {true, 0, 1.0f, 0.0f, 85.0f};
        default: return {false, 0, 1.0f, 0.0f, 85.0f};
    }
}

void line_arguments(uint8_t* rdram, DedaraContext* ctx, uint32_t line, const Layout& l) {
    ctx->a0 = reg(fw(rdram, ctx, kRlList));
    ctx->a1 = reg(free_slot(rdram));
    ctx->a2 = reg(line + l.skip);
    ctx->a3 = reg(float_bits(0.0f));
    fset(rdram, ctx, 0x10, fw(rdram, ctx, kRlY));
    fsetf(rdram, ctx, 0x14, -1200.0f);
    // The two drawing routines differ in their stack arguments: model text takes the scale at
    // 0x18, flat text takes four words of 255 there and the scale at 0x28. Both must stay below
    // kRlList at 0x2C.
    if (l.models) {
        fsetf(rdram, ctx, 0x18, l.scale);
    } else {
        for (uint32_t k = 0; k < 4; ++k) fset(rdram, ctx, 0x18 + 4 * k, 255);
        fsetf(rdram, ctx, 0x28, l.scale);
    }
}

// Must run straight after a drawing call, while v0 still holds the number of matrices it used.
// Clearing kRollState records that this draw still had a line to show.
void line_drawn(uint8_t* rdram, const DedaraContext* ctx) {
    wr32(rdram, kFeMatrixCount, rd32(rdram, kFeMatrixCount) + u32(ctx->v0));
    wr8(rdram, kRollState, 0);
}

bool tune_odd(const uint8_t* rdram) { return (rd8(rdram, kRollTune) & 1) != 0; }

}  // namespace

// Prepares the state so that the first text_roll_draw starts tune 0 at once: the timer is already
// at 0, the index 0xFF wraps to 0 when raised by one, and kRollStart at 0.0 means that no start
// count has been taken yet.
void fe_vars_reset(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C8280);
    wr8(rdram, kRollTune, 0xFF);
    wr32(rdram, kRollTuneTimer, 0);
    wr8(rdram, kFeFlameOn, 0);
    wr32(rdram, kFeFillBlue, 0);
    wr32(rdram, kFeFillGreen, 0);
    wr32(rdram, kFeFillRed, 0);
    wr32(rdram, kRollStart, float_bits(0.0f));
    wr8(rdram, kRollFirstTune, 1);
    wr8(rdram, kRollState, 0);
}

// Places and draws the lines first, then runs the tune timer and the volumes, because the music
// depends on what the walk left in kRollState: 0 while a line is drawn or the roll has not begun,
// 1 when the walk drew none. The fade turns 1 into 2, which text_roll_logic takes as the end.
void text_roll_draw(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C82E0, 0x801C82E2, 0x801C82EA, 0x801C82F2, 0x801C82FA, 0x801C8302, 0x801C830A,
                    0x801C8312, 0x801C831A, 0x801C8322, 0x801C832A, 0x801C8332, 0x801C833A, 0x801C8342);
    ctx->sp -= kRlFrame;
    fset(rdram, ctx, kRlRa, u32(ctx->ra));
    fset(rdram, ctx, kRlList, u32(ctx->a0));
    fset(rdram, ctx, kRlRecord, u32(ctx->a1));
    if (rdf(rdram, kRollStart) == 0.0f) wr32(rdram, kRollStart, float_bits(static_cast<float>(counter(rdram, ctx))));
    // The first line starts at -400 and gains 1.5 per count, so after 200 counts it stands at
    // -100. An unmarked first line passes 540 after 627 counts.
    fsetf(rdram, ctx, kRlY,
          static_cast<float>(static_cast<double>(static_cast<float>(counter(rdram, ctx)) - rdf(rdram, kRollStart)) *
                                 1.5 -
                             400.0));
    DEDARA_CALL(0x801C82E2, kFeElementMatrices, fe_element_matrices);
    ctx->a0 = reg(fw(rdram, ctx, kRlList));
    ctx->a1 = 1000;
    ctx->a2 = -250;
    ctx->a3 = -600;
    fset(rdram, ctx, 0x10, counter(rdram, ctx));
    DEDARA_CALL(0x801C82EA, kFeElementTransform, fe_element_transform);

    // Until the first line is high enough, or if the list is empty, the walk is skipped and
    // kRollState keeps its value, so the music does not start fading before any text has appeared.
    if (rd32(rdram, kRollLines) == 0 || !(ff(rdram, ctx, kRlY) > rdf(rdram, kRollShowAbove))) goto tunes;
    for (fset(rdram, ctx, kRlN, 0);;) {
        // Assumes that nothing is left to draw; line_drawn puts the state back to 0 for any line
        // that is. Only a walk in which every visited line has reached 540 ends with 1.
        wr8(rdram, kRollState, 1);
        if (rd8(rdram, roll_line(rdram, ctx)) == 'c') fsetf(rdram, ctx, kRlY, ff(rdram, ctx, kRlY) - 30.0f);
        if (ff(rdram, ctx, kRlY) < kPictureBottom) {
            line_arguments(rdram, ctx, roll_line(rdram, ctx), layout(rdram, roll_line(rdram, ctx)));
            if (layout(rdram, roll_line(rdram, ctx)).models) {
                DEDARA_CALL(0x801C82F2, kFeDrawTextModels, fe_draw_text_models);
            } else {
                DEDARA_CALL(0x801C82FA, kFeDrawText, fe_draw_text);
            }
            line_drawn(rdram, ctx);
        }
        // The position moves down even for a line that was not drawn, since the places of all
        // later lines depend on it. A 'c' line takes 105 in total, 30 before it and 75 after.
        fsetf(rdram, ctx, kRlY, ff(rdram, ctx, kRlY) - layout(rdram, roll_line(rdram, ctx)).advance);
        fset(rdram, ctx, kRlN, fw(rdram, ctx, kRlN) + 1);
        if (roll_line(rdram, ctx) == 0 || !(ff(rdram, ctx, kRlY) > rdf(rdram, kRollWalkAbove))) break;
    }

tunes:
    wr32(rdram, kRollTuneTimer, rd32(rdram, kRollTuneTimer) - 1);
    // Adding 1 back tests the value from before the decrement, so the change comes on the draw
    // that finds the timer at 0. A length of 100 therefore gives 101 draws between changes.
    if (rd32s(rdram, kRollTuneTimer) + 1 == 0) {
        wr8(rdram, kRollTune, rd8(rdram, kRollTune) + 1);
        wr8(rdram, kRollChange, 2);
        // A 0 byte closes the programme and sends the index back to the first tune. The player
        // follows the index's parity, so the tunes alternate across this wrap only if their number
        // is even.
        if (rd8(rdram, kRollTunes + rd8(rdram, kRollTune)) == 0) wr8(rdram, kRollTune, 0);
        ctx->a0 = rd8(rdram, kRollTunes + rd8(rdram, kRollTune));
        if (tune_odd(rdram)) {
            DEDARA_CALL_VRAM(0x801C8302, kMusicChange2);
            DEDARA_CALL_VRAM(0x801C830A, kMusic2Play);
        } else {
            DEDARA_CALL(0x801C8312, kFeMusicChange, fe_music_change);
        }
        wr32(rdram, kRollTuneTimer, rd16(rdram, kRollTuneLengths + 2 * rd8(rdram, kRollTune)));
        // Level 1 belongs to the tune just started and level 2 to the one going out, whichever
        // player each is on, so the roles swap here along with the parity.
        wr32(rdram, kRollLevel1, 0);
        wr32(rdram, kRollLevel2, kFull);
    }

    // Once the new tune is close to full, the levels are snapped to their ends and no more volumes
    // are sent. A nonzero kRollState keeps this branch out, so that the closing fade can run.
    if (rd32(rdram, kRollLevel1) >= static_cast<uint32_t>(kSteady) && rd8(rdram, kRollState) == 0) {
        wr32(rdram, kRollLevel1, kFull);
        wr32(rdram, kRollLevel2, 0);
        // The value 2 marks a change whose outgoing player is still running. It is stopped once,
        // and the 1 written afterwards prevents a further stop on each later draw.
        if (rd8(rdram, kRollChange) == 2) {
            if (tune_odd(rdram)) {
                DEDARA_CALL_VRAM(0x801C831A, kMusicStop);
            } else {
                DEDARA_CALL_VRAM(0x801C8322, kMusic2Stop);
            }
            wr8(rdram, kRollChange, 1);
        }
        goto done;
    }
    if (rd8(rdram, kRollState) != 0) {
        if (rd32s(rdram, kRollLevel1) >= kFadeStep) wr32(rdram, kRollLevel1, rd32(rdram, kRollLevel1) - kFadeStep);
        // Both levels have to run down before the state becomes 2, because a tune change during
        // the fade puts level 2 back to full. From 32767 and 0, level 1 reaches 7 on the 30th draw
        // and ends it.
        if (rd32s(rdram, kRollLevel2) >= kFadeStep) {
            wr32(rdram, kRollLevel2, rd32(rdram, kRollLevel2) - kFadeStep);
        } else if (rd32s(rdram, kRollLevel1) < kFadeStep + 1) {
            wr8(rdram, kRollState, 2);
        }
    } else {
        // There is nothing to fade from at the first tune, so the levels are set one step short of
        // the end: the lines below make them 32767 and 0 in this same draw.
        if (rd8(rdram, kRollFirstTune) != 0) {
            wr32(rdram, kRollLevel1, kSteady);
            wr32(rdram, kRollLevel2, kCrossStep);
            wr8(rdram, kRollFirstTune, 0);
        }
        wr32(rdram, kRollLevel1, rd32(rdram, kRollLevel1) + kCrossStep);
        wr32(rdram, kRollLevel2, rd32(rdram, kRollLevel2) - kCrossStep);
    }
    // The levels to the players: the current tune's first.
    ctx->a0 = reg(rd32(rdram, kRollLevel1));
    if (tune_odd(rdram)) {
        DEDARA_CALL_VRAM(0x801C832A, kMusic2SetVolume);
        ctx->a0 = reg(rd32(rdram, kRollLevel2));
        DEDARA_CALL_VRAM(0x801C8332, kMusicSetVolume);
    } else {
        DEDARA_CALL_VRAM(0x801C833A, kMusicSetVolume);
        ctx->a0 = reg(rd32(rdram, kRollLevel2));
        DEDARA_CALL_VRAM(0x801C8342, kMusic2SetVolume);
    }
done:
    ctx->ra = reg(fw(rdram, ctx, kRlRa));
    ctx->sp += kRlFrame;
}

// Leaves the roll on a new press of Start or when text_roll_draw has set the state to 2. The
// arguments are kept in the frame because the calls in between may change the registers.
void text_roll_logic(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C87E0, 0x801C87E2, 0x801C87EA, 0x801C87F2);
    ctx->sp -= 0x20;
    wr32(rdram, FE_FRAME(0x18), u32(ctx->ra));
    wr32(rdram, FE_FRAME(0x10), u32(ctx->a0));
    wr32(rdram, FE_FRAME(0x14), u32(ctx->a2));
    wr32(rdram, FE_FRAME(0x1C), u32(ctx->a3));
    // Start counts only if it was up in this pad's previous word, so a button held since an
    // earlier screen does not end the roll.
    if (((u32(ctx->a3) & kStart) != 0 && (rd32(rdram, kFePadPrevious + 8 * u32(ctx->a0) + 4) & kStart) == 0) ||
        rd8(rdram, kRollState) == 2) {
        ctx->a0 = 3;
        DEDARA_CALL_VRAM(0x801C87E2, kFeSetMode);
        // Both players are stopped, since leaving in the middle of a cross-fade finds both of them
        // sounding.
        DEDARA_CALL_VRAM(0x801C87EA, kMusic2Stop);
        DEDARA_CALL_VRAM(0x801C87F2, kMusicStop);
        wr8(rdram, kAttractStep, 1);
    }
    // The previous pad words, 8 bytes per pad, are replaced only after the test above; storing
    // them earlier would hide every new press.
    wr32(rdram, kFePadPrevious + 8 * rd32(rdram, FE_FRAME(0x10)), rd32(rdram, FE_FRAME(0x14)));
    wr32(rdram, kFePadPrevious + 8 * rd32(rdram, FE_FRAME(0x10)) + 4, rd32(rdram, FE_FRAME(0x1C)));
    ctx->ra = reg(rd32(rdram, FE_FRAME(0x18)));
    ctx->sp += 0x20;
}

DEDARA_REGISTER(kSectionFrontEnd, 0x801C8280, dedara::kSizeToNext, fe_vars_reset);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C82E0, dedara::kSizeToNext, text_roll_draw);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C87E0, dedara::kSizeToNext, text_roll_logic);

}  // namespace bmk::translated
