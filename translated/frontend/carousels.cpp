// The two sides' carousels on the selection screen: each call places one character on its
// side's ring, lifts the front one and makes it the side's choice, spins or hops away the
// others, starts the computer's random character, confirms the side when its time runs out,
// and hands a computer side's elements to the opponent row.
#include "frontend_kit.h"
#include "translated/audio/sound.h"
#include "translated/frontend/elements.h"
#include "translated/frontend/selection.h"
#include "translated/math/fixed_matrix.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace frontend;
using namespace frontend::selection;
using namespace ram_access;

namespace {

// Called by address through DEDARA_CALL_VRAM, not by function name like the other calls here.
constexpr uint32_t kOpponentRowDraw = 0x801B74D8u;

// Holds what differs between the two sides, so that the helpers can serve both. The index s picks
// the side's half of the shared tables, the own and other bits are tested in kLockMask, and
// hide_bit is tested in kSelector.
struct Side {
    uint32_t s;
    uint32_t own_bit, other_bit, row_mask, row_arg, hide_bit;
    // These are addresses of doubles, read from memory at each use, not the limits themselves.
    uint32_t spin_threshold, spin_limit;  // f64 of the overlay's data
    uint32_t sound_word;
    float slide_sign;
    uint32_t viewport, image_word0;
};

// row_arg is the index of the other side: 1 here and 0 for kSide1. The slide signs are opposite
// too, so confirmed characters move apart along x.
constexpr Side kSide0{0, 1, 2, 1, 1, 0x10, 0x80292A48u, 0x80292A50u, mainloop::kSoundHandleSlots + 4, -1.0f, 0x801F3530u, 0xFD100000u};
constexpr Side kSide1{1, 2, 1, 2, 0, 0x20, 0x80292A58u, 0x80292A60u, mainloop::kSoundHandleSlots + 8, 1.0f, 0x801F3540u, 0xFD10002Bu};

// Frame words.
constexpr int64_t kFrameSize = 0x50;
// Offsets into the 0x50-byte stack frame in emulated memory. The helpers pass their working values
// to one another through these words, so they may only run between the lowering and raising of sp.
// Offsets below 0x18 are left for outgoing call arguments.
constexpr uint32_t kList = 0x18, kElement = 0x1C, kMatrices = 0x20, kResult = 0x24, kLiftF = 0x28, kSpinV = 0x2C;
constexpr uint32_t kPosX = 0x30, kPosY = 0x34, kAngle = 0x38, kRingF = 0x3C, kItem = 0x40, kSound = 0x44, kRa = 0x4C;

float ff(const uint8_t* rdram, const DedaraContext* ctx, uint32_t off) { return rdf(rdram, FE_FRAME(off)); }
void sf(uint8_t* rdram, const DedaraContext* ctx, uint32_t off, float v) { wrf(rdram, FE_FRAME(off), v); }

// The random character starts only once the other side is locked and while this side's roulette
// state is still 0.
bool random_due(const uint8_t* rdram, const Side& side) {
    return rd8(rdram, kSelector) == 7 && rd8(rdram, kControlMode) != 0 && (rd8(rdram, kLockMask) & side.other_bit) != 0 &&
           rd8(rdram, kRouletteState + side.s) == 0;
}

// Despite its name, row_mask is compared for equality: the row takes over side 0 at control mode 1
// and side 1 at control mode 2.
bool row_due(const uint8_t* rdram, const Side& side) {
    return rd8(rdram, kControlMode) == side.row_mask && (rd8(rdram, kSelector) & kTeamModeBit) == 0;
}

// The comparison is strict, so the frame in which the counter equals the deadline still counts as
// in time.
bool timed_out(const uint8_t* rdram) { return rd32(rdram, kDeadline) < rd32(rdram, kFeFrameCounter); }

// Steps 4-8: false when the character is not drawn (nothing written).
bool place(uint8_t* rdram, const DedaraContext* ctx, const Side& side) {
    // The element carries its character index at +12. Indexes at or past the item count have no
    // place on the ring.
    const int32_t i = rd32s(rdram, rd32(rdram, FE_FRAME(kElement)) + 12);
    const int32_t n = static_cast<int32_t>(rd8(rdram, kItemCount));
    if (i >= n) return false;
    if ((rd8(rdram, kSelector) & side.hide_bit) != 0) return false;
    // Characters stand 70 scroll units apart. Only one turn is added or taken off below, so the
    // scroll has to keep d within one turn of the ring.
    const int32_t d = static_cast<int32_t>(70u * static_cast<uint32_t>(i) - rd32(rdram, kScroll + 4 * side.s));
    const float total = static_cast<float>(70 * n);
    float f = static_cast<float>(d);
    if (f > total) {
        f -= total;
    } else if (d < 0) {
        f += total;
    }
    // 70 units make 24.0625 degrees, while the ring is closed at 24 degrees per character. With 12
    // characters and no scroll, character 11 is at 770 units or 264.6875 degrees; that exceeds
    // 198, so 288 is taken off and it stands at -23.3125, next to the front.
    float angle = static_cast<float>(static_cast<double>(f) * 0.34375);
    const int32_t span = 24 * n;
    if (angle > static_cast<float>(span - 90)) {
        angle -= static_cast<float>(span);
    } else if (angle < static_cast<float>(90 - span)) {
        angle += static_cast<float>(span);
    }
    // Only the near half of the ring is drawn. A character outside it returns before any state is
    // touched, so its lift and spin stay frozen until it comes round again.
    if (angle > 90.0f || angle < -90.0f) return false;
    wr32(rdram, FE_FRAME(kItem), static_cast<uint32_t>(i));
    sf(rdram, ctx, kRingF, f);
    sf(rdram, ctx, kAngle, angle);
    const uint32_t at = static_cast<uint32_t>(i);
    // The lift table holds two signed halves per character, one for each side, and the spin table
    // two floats in the same order. Both sides can therefore show the same character in different
    // states.
    sf(rdram, ctx, kLiftF, static_cast<float>(rd16s(rdram, kLift + 4 * at + 2 * side.s)));
    sf(rdram, ctx, kSpinV, rdf(rdram, kSpin + 8 * at + 4 * side.s));
    // Default offsets; a confirmed front character or a hop replaces them later in the same call.
    sf(rdram, ctx, kPosY, -10.0f);
    sf(rdram, ctx, kPosX, 0.0f);
    return true;
}

// The window is one place wide, so two neighbours cannot both be in front. At scroll 30 character
// 0 has wrapped to the end of the ring and character 1, at 40, is already the front one.
bool is_front(const uint8_t* rdram, const DedaraContext* ctx) {
    const float f = ff(rdram, ctx, kRingF);
    return f >= 0.0f && f < 70.0f;
}

// Raises the front character by 5 a call while its stored lift is at most 99, and makes it the
// side's choice at the threshold. From 0 it takes 11 calls to reach 55, so characters that merely
// scroll past are not chosen; with selector 5 the first call is enough.
void front_rise(uint8_t* rdram, DedaraContext* ctx, const Side& side) {
    const float threshold = rd8(rdram, kSelector) == 5 ? 5.0f : 55.0f;
    const uint32_t i = rd32(rdram, FE_FRAME(kItem));
    if (rd16s(rdram, kLift + 4 * i + 2 * side.s) <= 99) sf(rdram, ctx, kLiftF, ff(rdram, ctx, kLiftF) + 5.0f);
    if (ff(rdram, ctx, kLiftF) >= threshold || (rd8(rdram, kLockMask) & side.own_bit) != 0) {
        wr8(rdram, kCursorItem + side.s, i & 0xFFu);
    }
}

// After confirmation the spin value serves as a slide distance instead of an angle. It grows by 3
// a call, so from 0 it takes 50 calls to reach 150, where y is 8.75; from then on the result is 0.
// The lift gained here comes on top of front_rise.
void front_confirmed(uint8_t* rdram, DedaraContext* ctx, const Side& side) {
    if ((rd8(rdram, kLockMask) & side.own_bit) == 0) return;
    const float spin = ff(rdram, ctx, kSpinV);
    sf(rdram, ctx, kPosX, side.slide_sign * spin);
    sf(rdram, ctx, kPosY, spin * 0.125f - 10.0f);
    if (spin < 150.0f) {
        sf(rdram, ctx, kSpinV, spin + 3.0f);
        sf(rdram, ctx, kLiftF, ff(rdram, ctx, kLiftF) + 5.0f);
    } else {
        wr32(rdram, FE_FRAME(kResult), 0);
    }
}

// Gone and Hop occur only while the side is locked, Spin and Rest only while it is not.
enum class Away { Gone, Hop, Spin, Rest };

// Step 10 up to its calls: what a non-front character does this frame.
Away away_kind(uint8_t* rdram, DedaraContext* ctx, const Side& side) {
    const uint32_t i = rd32(rdram, FE_FRAME(kItem));
    const int32_t lift = rd16s(rdram, kLift + 4 * i + 2 * side.s);
    float spin = ff(rdram, ctx, kSpinV);
    if ((rd8(rdram, kLockMask) & side.own_bit) != 0) {
        // A hop adds 6 to the lift each call, so a character starting from 0 is gone after 34
        // calls, at 204.
        if (lift >= 200) {
            wr32(rdram, FE_FRAME(kResult), 0);
            sf(rdram, ctx, kPosX, ff(rdram, ctx, kRingF));
            return Away::Gone;
        }
        return Away::Hop;
    }
    // A high lift, left from being in front, starts the spin. As decay lowers the lift meanwhile,
    // the spin has to pass its own threshold to keep going once the lift is at 99 or less.
    if (lift > 99 || static_cast<double>(spin) > rdd(rdram, side.spin_threshold)) {
        spin += 16.0f;
        sf(rdram, ctx, kSpinV, spin);
        if (static_cast<double>(spin) > rdd(rdram, side.spin_limit)) {
            // Past the limit the angle returns to 0, so the character ends facing as it began and
            // the spin test no longer holds through the angle.
            sf(rdram, ctx, kSpinV, 0.0f);
            return Away::Rest;
        }
        return Away::Spin;
    }
    sf(rdram, ctx, kSpinV, 0.0f);
    return Away::Rest;
}

// Runs after mtx_rotate, so the new spin shows one call later. The y offset is a parabola in the
// lift: 0 at lift 0, about -16.7 at 50, 0 again at 100, then growing.
void hop_after(uint8_t* rdram, DedaraContext* ctx) {
    sf(rdram, ctx, kSpinV, ff(rdram, ctx, kSpinV) + 5.0f);
    const float fl = ff(rdram, ctx, kLiftF) + 6.0f;
    sf(rdram, ctx, kLiftF, fl);
    sf(rdram, ctx, kPosY, (fl * fl - fl * 100.0f) / 150.0f);
    wr32(rdram, FE_FRAME(kResult), 4);
}

// Each window is as wide as the 16-degree spin step and excludes both ends, so a pass sounds at
// most once in each. Counting from 0, only 96 falls in the first and only 272 in the second.
uint32_t spin_sound(const uint8_t* rdram, const DedaraContext* ctx) {
    const float spin = ff(rdram, ctx, kSpinV);
    if (spin > 90.0f && spin < 106.0f) return 404;
    if (spin > 270.0f && spin < 286.0f) return 405;
    return 0;
}

// Stops at 0, so a lift of 10 or less does not turn negative.
void decay(uint8_t* rdram, DedaraContext* ctx) {
    const float fl = ff(rdram, ctx, kLiftF);
    sf(rdram, ctx, kLiftF, fl > 10.0f ? fl - 10.0f : 0.0f);
}

// Writes the working lift and spin back for the next call. The lift changes in whole steps, so
// cutting it to an integer loses nothing.
void store_state(uint8_t* rdram, const DedaraContext* ctx, const Side& side) {
    const uint32_t i = rd32(rdram, FE_FRAME(kItem));
    wr16(rdram, kLift + 4 * i + 2 * side.s, static_cast<uint32_t>(dedara::trunc_w_s(ff(rdram, ctx, kLiftF))));
    wrf(rdram, kSpin + 8 * i + 4 * side.s, ff(rdram, ctx, kSpinV));
}

// The matrix pointer comes first, so the floats travel as raw bits in integer registers. The fifth
// argument, the z part of the axis, goes on the stack at 0x10 and is 0 here.
void rotate_args(uint8_t* rdram, DedaraContext* ctx, uint32_t matrix, float angle, float ax, float ay) {
    ctx->a0 = reg(matrix);
    ctx->a1 = reg(float_bits(angle));
    ctx->a2 = reg(float_bits(ax));
    ctx->a3 = reg(float_bits(ay));
    wr32(rdram, FE_FRAME(0x10), float_bits(0.0f));
}

void translate_args(DedaraContext* ctx, uint32_t matrix, float x, float y, float z) {
    ctx->a0 = reg(matrix);
    ctx->a1 = reg(float_bits(x));
    ctx->a2 = reg(float_bits(y));
    ctx->a3 = reg(float_bits(z));
}

// Adds three word pairs to the display list: the side's viewport, the item list common to both
// sides, and the character's own image from its record.
void append_commands(uint8_t* rdram, const DedaraContext* ctx, const Side& side) {
    const uint32_t list = rd32(rdram, FE_FRAME(kList));
    fe_append(rdram, list, 0x03800010u, side.viewport);
    fe_append(rdram, list, 0x06000000u, kCarouselItemList);
    const uint32_t i = rd32(rdram, rd32(rdram, FE_FRAME(kElement)) + 12);
    fe_append(rdram, list, side.image_word0, rd32(rdram, kCharacterRecord + kCharacterRecordSize * i + 0x0C));
}

}  // namespace

// Both sides run the same steps with their own values and call-site ids.
void carousel_item_draw_p1(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B6600, 0x801B6602, 0x801B660A, 0x801B6612, 0x801B661A, 0x801B6622, 0x801B662A, 0x801B6632, 0x801B663A, 0x801B6642, 0x801B664A, 0x801B6652);
    ctx->sp -= kFrameSize;
    wr32(rdram, FE_FRAME(kRa), u32(ctx->ra));
    wr32(rdram, FE_FRAME(kList), u32(ctx->a0));
    wr32(rdram, FE_FRAME(kElement), u32(ctx->a1));
    wr32(rdram, FE_FRAME(kMatrices), u32(ctx->a2));
    // The result is 3 when the matrices at +0, +64 and +128 are set and 4 when a hop or spin also
    // fills the one at +192. A character that is not drawn or has left gives 0.
    wr32(rdram, FE_FRAME(kResult), 3);
    if (random_due(rdram, kSide0)) {
        ctx->a0 = kSide0.s;
        DEDARA_CALL(0x801B6602, 0x801B64E4, selection_random_character);
        // Both sides share this byte. At 0 neither random_due nor row_due holds, so the random
        // start is not repeated and this call goes on to draw the carousel.
        wr8(rdram, kControlMode, 0);
    } else if (row_due(rdram, kSide0)) {
        ctx->a0 = reg(rd32(rdram, FE_FRAME(kList)));
        ctx->a1 = reg(rd32(rdram, FE_FRAME(kElement)));
        ctx->a2 = reg(rd32(rdram, FE_FRAME(kMatrices)));
        ctx->a3 = kSide0.row_arg;
        DEDARA_CALL_VRAM(0x801B660A, kOpponentRowDraw);
        // The row has done the drawing; v0 stays as that call left it, and no lift or spin is
        // stored.
        goto leave;
    }
    // Tested before the character is placed, so even a character out of view can confirm the side.
    if (timed_out(rdram)) {
        ctx->a0 = kSide0.s;
        DEDARA_CALL(0x801B6612, 0x801B5418, selection_confirm);
    }
    if (!place(rdram, ctx, kSide0)) {
        ctx->v0 = 0;
        goto leave;
    }
    if (is_front(rdram, ctx)) {
        front_rise(rdram, ctx, kSide0);
        ctx->a0 = reg(rd32(rdram, FE_FRAME(kElement)));
        // Comes between the rise and the slide, with the choice already updated by front_rise.
        DEDARA_CALL(0x801B661A, kFeListPush, fe_list_push);
        front_confirmed(rdram, ctx, kSide0);
    } else {
        switch (away_kind(rdram, ctx, kSide0)) {
            case Away::Gone:
                break;
            case Away::Hop:
                rotate_args(rdram, ctx, rd32(rdram, FE_FRAME(kMatrices)) + 192, ff(rdram, ctx, kSpinV), 1.0f,
                            0.0f);
                DEDARA_CALL(0x801B6622, 0x800339B4, mtx_rotate);
                hop_after(rdram, ctx);
                break;
            case Away::Spin:
                // away_kind has already added this call's 16 degrees, so the new angle is used at
                // once. The turn is about y, while a hop tumbles about x.
                rotate_args(rdram, ctx, rd32(rdram, FE_FRAME(kMatrices)) + 192, ff(rdram, ctx, kSpinV), 0.0f,
                            1.0f);
                DEDARA_CALL(0x801B662A, 0x800339B4, mtx_rotate);
                wr32(rdram, FE_FRAME(kResult), 4);
                wr32(rdram, FE_FRAME(kSound), spin_sound(rdram, ctx));
                if (rd32(rdram, FE_FRAME(kSound)) == 404) {
                    ctx->a0 = reg(rd32(rdram, mainloop::kSoundBankPtr));
                    ctx->a1 = 404;
                    ctx->a2 = reg(kSide0.sound_word);
                    DEDARA_CALL(0x801B6632, 0x8002F594, sound_play);
                } else if (rd32(rdram, FE_FRAME(kSound)) == 405) {
                    ctx->a0 = reg(rd32(rdram, mainloop::kSoundBankPtr));
                    ctx->a1 = 405;
                    ctx->a2 = reg(kSide0.sound_word);
                    DEDARA_CALL(0x801B663A, 0x8002F594, sound_play);
                }
                decay(rdram, ctx);
                break;
            case Away::Rest:
                decay(rdram, ctx);
                break;
        }
    }
    // Has to come before the selector 5 exit, so that lift and spin keep moving while nothing is
    // drawn.
    store_state(rdram, ctx, kSide0);
    if (rd8(rdram, kSelector) == 5) {
        ctx->v0 = 0;
        goto leave;
    }
    rotate_args(rdram, ctx, rd32(rdram, FE_FRAME(kMatrices)) + 64, ff(rdram, ctx, kAngle), 0.0f, 1.0f);
    DEDARA_CALL(0x801B6642, 0x800339B4, mtx_rotate);
    translate_args(ctx, rd32(rdram, FE_FRAME(kMatrices)) + 128, 0.0f, ff(rdram, ctx, kPosY), 167.0f);
    DEDARA_CALL(0x801B664A, 0x800337C8, mtx_translate);
    // The lift acts along z: 0 gives -245 and 100 gives -145. The x offset is nonzero only for a
    // confirmed front character that is sliding.
    translate_args(ctx, rd32(rdram, FE_FRAME(kMatrices)), ff(rdram, ctx, kPosX), 0.0f,
                   (ff(rdram, ctx, kLiftF) - 428.0f) + 183.0f);
    DEDARA_CALL(0x801B6652, 0x800337C8, mtx_translate);
    append_commands(rdram, ctx, kSide0);
    ctx->v0 = rd32s(rdram, FE_FRAME(kResult));
leave:
    // Every exit comes through here, since the saved ra must be read before sp is raised again.
    ctx->ra = reg(rd32(rdram, FE_FRAME(kRa)));
    ctx->sp += kFrameSize;
}

// Mirrors carousel_item_draw_p1 step by step; a change to the order or the values there is needed
// here too. The ids in DEDARA_PROLOGUE after the first are those of the calls below, in source
// order.
void carousel_item_draw_p2(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B6D7C, 0x801B6D7E, 0x801B6D86, 0x801B6D8E, 0x801B6D96, 0x801B6D9E, 0x801B6DA6, 0x801B6DAE, 0x801B6DB6, 0x801B6DBE, 0x801B6DC6, 0x801B6DCE);
    ctx->sp -= kFrameSize;
    wr32(rdram, FE_FRAME(kRa), u32(ctx->ra));
    wr32(rdram, FE_FRAME(kList), u32(ctx->a0));
    wr32(rdram, FE_FRAME(kElement), u32(ctx->a1));
    wr32(rdram, FE_FRAME(kMatrices), u32(ctx->a2));
    wr32(rdram, FE_FRAME(kResult), 3);
    if (random_due(rdram, kSide1)) {
        ctx->a0 = kSide1.s;
        DEDARA_CALL(0x801B6D7E, 0x801B64E4, selection_random_character);
        wr8(rdram, kControlMode, 0);
    } else if (row_due(rdram, kSide1)) {
        ctx->a0 = reg(rd32(rdram, FE_FRAME(kList)));
        ctx->a1 = reg(rd32(rdram, FE_FRAME(kElement)));
        ctx->a2 = reg(rd32(rdram, FE_FRAME(kMatrices)));
        ctx->a3 = kSide1.row_arg;
        DEDARA_CALL_VRAM(0x801B6D86, kOpponentRowDraw);
        goto leave;
    }
    // Nothing here remembers that the time ran out, so selection_confirm is called again on each
    // draw while the deadline lies in the past.
    if (timed_out(rdram)) {
        ctx->a0 = kSide1.s;
        DEDARA_CALL(0x801B6D8E, 0x801B5418, selection_confirm);
    }
    if (!place(rdram, ctx, kSide1)) {
        ctx->v0 = 0;
        goto leave;
    }
    if (is_front(rdram, ctx)) {
        front_rise(rdram, ctx, kSide1);
        ctx->a0 = reg(rd32(rdram, FE_FRAME(kElement)));
        DEDARA_CALL(0x801B6D96, kFeListPush, fe_list_push);
        front_confirmed(rdram, ctx, kSide1);
    } else {
        // Gone skips decay as well, so the lift stays at 200 or more and the character remains
        // gone while the side is locked.
        switch (away_kind(rdram, ctx, kSide1)) {
            case Away::Gone:
                break;
            case Away::Hop:
                rotate_args(rdram, ctx, rd32(rdram, FE_FRAME(kMatrices)) + 192, ff(rdram, ctx, kSpinV), 1.0f,
                            0.0f);
                DEDARA_CALL(0x801B6D9E, 0x800339B4, mtx_rotate);
                hop_after(rdram, ctx);
                break;
            case Away::Spin:
                rotate_args(rdram, ctx, rd32(rdram, FE_FRAME(kMatrices)) + 192, ff(rdram, ctx, kSpinV), 0.0f,
                            1.0f);
                DEDARA_CALL(0x801B6DA6, 0x800339B4, mtx_rotate);
                wr32(rdram, FE_FRAME(kResult), 4);
                wr32(rdram, FE_FRAME(kSound), spin_sound(rdram, ctx));
                if (rd32(rdram, FE_FRAME(kSound)) == 404) {
                    ctx->a0 = reg(rd32(rdram, mainloop::kSoundBankPtr));
                    ctx->a1 = 404;
                    ctx->a2 = reg(kSide1.sound_word);
                    DEDARA_CALL(0x801B6DAE, 0x8002F594, sound_play);
                } else if (rd32(rdram, FE_FRAME(kSound)) == 405) {
                    ctx->a0 = reg(rd32(rdram, mainloop::kSoundBankPtr));
                    ctx->a1 = 405;
                    ctx->a2 = reg(kSide1.sound_word);
                    DEDARA_CALL(0x801B6DB6, 0x8002F594, sound_play);
                }
                decay(rdram, ctx);
                break;
            case Away::Rest:
                decay(rdram, ctx);
                break;
        }
    }
    store_state(rdram, ctx, kSide1);
    // State has been stored by now, but no matrix for the ring and no display commands are
    // written, and the caller gets 0.
    if (rd8(rdram, kSelector) == 5) {
        ctx->v0 = 0;
        goto leave;
    }
    rotate_args(rdram, ctx, rd32(rdram, FE_FRAME(kMatrices)) + 64, ff(rdram, ctx, kAngle), 0.0f, 1.0f);
    DEDARA_CALL(0x801B6DBE, 0x800339B4, mtx_rotate);
    translate_args(ctx, rd32(rdram, FE_FRAME(kMatrices)) + 128, 0.0f, ff(rdram, ctx, kPosY), 167.0f);
    DEDARA_CALL(0x801B6DC6, 0x800337C8, mtx_translate);
    translate_args(ctx, rd32(rdram, FE_FRAME(kMatrices)), ff(rdram, ctx, kPosX), 0.0f,
                   (ff(rdram, ctx, kLiftF) - 428.0f) + 183.0f);
    DEDARA_CALL(0x801B6DCE, 0x800337C8, mtx_translate);
    append_commands(rdram, ctx, kSide1);
    ctx->v0 = rd32s(rdram, FE_FRAME(kResult));
leave:
    ctx->ra = reg(rd32(rdram, FE_FRAME(kRa)));
    ctx->sp += kFrameSize;
}

DEDARA_REGISTER(kSectionFrontEnd, 0x801B6600, dedara::kSizeToNext, carousel_item_draw_p1);
DEDARA_REGISTER(kSectionFrontEnd, 0x801B6D7C, dedara::kSizeToNext, carousel_item_draw_p2);

}  // namespace bmk::translated
