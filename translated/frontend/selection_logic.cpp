// The character selection screen's per-controller logic: confirmed players' extra choices and
// the computer team's size, joining a computer side, leaving the screen, the team-size phase,
// the carousel cursor with its auto-repeat and the random-pick roulette, confirmations and
// colour changes; and the announcements of the chosen names with the selection's completion.
#include "frontend_kit.h"
#include "translated/audio/sound.h"
#include "translated/frontend/elements.h"
#include "translated/frontend/helpers.h"
#include "translated/frontend/selection.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace frontend;
using namespace frontend::selection;
using namespace ram_access;

namespace {

// Each call of selection_screen_logic serves one side and sends it down one path: a confirmed side
// picks extra options, a computer-held side waits for Start to join, a side in its team-size phase
// changes its size, and the rest steer a carousel or watch a roulette before they confirm. The
// side bits in kLockMask and kControlMode choose the path. selection_announce runs first in each
// call, speaks the names and raises the flag that marks the selection as complete. Button edges
// come from comparing the pad with a stored history, so that history is written after the edge
// tests.
constexpr uint32_t kButtonA = 0x8000, kButtonB = 0x4000, kButtonZ = 0x2000, kButtonStart = 0x1000;
constexpr uint32_t kButtonUp = 0x0800, kButtonDown = 0x0400, kButtonLeft = 0x0200, kButtonRight = 0x0100;
constexpr uint32_t kConfirmButtons = 0xD00F;
constexpr uint32_t kTeamSlots = 11;
constexpr uint32_t kInputDelayDone = 40;

constexpr uint32_t kAnnounceWord1 = mainloop::kSoundHandleSlots + 4;  // 0x8004A12C
constexpr uint32_t kJoinSoundWord = mainloop::kSoundHandleSlots + 20;  // 0x8004A13C
constexpr uint32_t kJoinSound = 8;
constexpr uint32_t kNameSoundOffset = 0x10;

// Frame of `selection_screen_logic`.
constexpr int64_t kLogicFrame = 0x38;
constexpr uint32_t kLogicSide = 0x20;
constexpr uint32_t kLogicPadHigh = 0x24;
constexpr uint32_t kLogicPadLow = 0x28;
constexpr uint32_t kLogicFrameRecord = 0x2C;
constexpr uint32_t kLogicRa = 0x34;

// One side's pad for this call: high and low are the two words passed in, and before is the low
// word stored by the last write_history. Edges are tested on the low word alone.
struct Pad {
    uint32_t u, high, low, before;
};

Pad pad_of(const uint8_t* rdram, const DedaraContext* ctx) {
    const uint32_t u = rd32(rdram, FE_FRAME(kLogicSide));
    return {u, rd32(rdram, FE_FRAME(kLogicPadHigh)), rd32(rdram, FE_FRAME(kLogicPadLow)),
            rd32(rdram, kFePadPrevious + 8 * u + 4)};
}

bool pressed(const Pad& p, uint32_t bit) { return (p.low & bit) != 0 && (p.before & bit) == 0; }
bool released(const Pad& p, uint32_t bit) { return (p.low & bit) == 0 && (p.before & bit) != 0; }

// From here on the current buttons count as the previous ones, so pressed and released are false
// for the rest of the call.
void write_history(uint8_t* rdram, const DedaraContext* ctx) {
    const Pad p = pad_of(rdram, ctx);
    wr32(rdram, kFePadPrevious + 8 * p.u, p.high);
    wr32(rdram, kFePadPrevious + 8 * p.u + 4, p.low);
}

void stamp(uint8_t* rdram, uint32_t k) { wr32(rdram, kChangeStamp, rd32(rdram, kPanelClock) + k); }

// Left lowers, right raises a team size between 2 and 11, both in the same frame.
void team_size_step(uint8_t* rdram, const Pad& p, uint32_t side) {
    const uint32_t at = settings::kCharacterListSizes + side;
    if (pressed(p, kButtonLeft) && rd8(rdram, at) >= 3) {
        wr8(rdram, at, rd8(rdram, at) - 1);
        stamp(rdram, 2);
    }
    if (pressed(p, kButtonRight) && rd8(rdram, at) < 11) {
        wr8(rdram, at, rd8(rdram, at) + 1);
        stamp(rdram, 2);
    }
}

// The inputs of a side that has confirmed.
void confirmed_side(uint8_t* rdram, const DedaraContext* ctx) {
    const Pad p = pad_of(rdram, ctx);
    // The slots of kButtonChoice follow the order of confirming, not the side: the first confirmer
    // owns slot 0 even when it is side 1.
    const uint32_t k = p.u == rd8(rdram, kFirstConfirmer) ? 0 : 1;
    if (rd8(rdram, kControlMode) != 0 || rd8(rdram, kButtonChoice + k) != 0) {
        // Once there is a computer side or the choice is made, Left and Right change the other
        // side's team size, as long as kCpuTeamAdjust is set.
        if (rd8(rdram, kCpuTeamAdjust) != 0) team_size_step(rdram, p, 1 - p.u);
    } else {
        for (uint32_t i = 0; i < 6; ++i) {
            if ((rd16(rdram, settings::kPlayerButtonMasks + settings::kPlayerButtonMasksSize * p.u + 2 * i) & p.low) == 0) {
                continue;
            }
            stamp(rdram, 2);
            // One byte packs two options, the high half for Up and the low half for Down, and
            // adding 1 leaves 0 to mean no choice: 0x25 gives 3 with Up and 6 with Down. The loop
            // goes on after a match, so with several buttons held the last one that writes counts.
            const uint32_t option = rd8(rdram, kOptionTable + i);
            if ((p.low & kButtonUp) != 0) {
                wr8(rdram, kButtonChoice + k, (option >> 4) + 1);
            } else if ((p.low & kButtonDown) != 0 && i != 5) {
                wr8(rdram, kButtonChoice + k, (option & 15) + 1);
            }
        }
    }
    if ((p.low & kConfirmButtons) != 0 && (p.before & kConfirmButtons) == 0) {
        if (rd8(rdram, kCpuTeamAdjust) != 0) {
            wr8(rdram, kCpuTeamAdjust, 0);
        } else {
            wr8(rdram, kHurry, 1);
        }
    }
}

// A player takes over the computer's side.
void join_side(uint8_t* rdram, const DedaraContext* ctx) {
    const uint32_t u = rd32(rdram, FE_FRAME(kLogicSide));
    const uint32_t o = 1 - u;
    const uint32_t counter = rd32(rdram, rd32(rdram, FE_FRAME(kLogicFrameRecord)) + kStateCounter);
    wr8(rdram, kControlMode, rd8(rdram, kControlMode) ^ (1u << u));
    stamp(rdram, 1);
    wr16(rdram, kSeriesRowScroll, 0);
    if ((rd8(rdram, kSelector) & kTeamModeBit) != 0) {
        // Opens the team-size phase for the newcomer, which press_choice closes again. The
        // deadline is set twice as far off as in the other branch.
        wr8(rdram, kSelector, rd8(rdram, kSelector) | (16u << u));
        wr8(rdram, kCpuTeamAdjust, 0);
        wr32(rdram, kDeadline, counter + 2560);
    } else {
        // If the other side had already confirmed, its pick is undone: the lift and spin of its 11
        // entries, its roulette and the lock go back to zero, and it has to choose again.
        if ((rd8(rdram, kLockMask) & (1u << o)) != 0) {
            for (uint32_t i = 0; i < 11; ++i) {
                wr16(rdram, kLift + 4 * i + 2 * o, 0);
                wrf(rdram, kSpin + 8 * i + 4 * o, 0.0f);
            }
            wr8(rdram, kRouletteState + o, 0);
            wr8(rdram, kLockMask, 0);
        }
        // Clears the marks of the names already announced, so that the picks made from now on are
        // spoken.
        wr8(rdram, kAnnounceState, 0);
        wr32(rdram, kDeadline, counter + 1280);
    }
}

enum class Leave { Stay, MenuB, MenuZ, Title };

Leave leave_choice(const uint8_t* rdram, const DedaraContext* ctx) {
    const Pad p = pad_of(rdram, ctx);
    const uint32_t sel = rd8(rdram, kSelector);
    bool leave = false;
    // Z is tested as held, not as freshly pressed. It counts for selectors 6 and 7, in team mode,
    // or while the ladder position is 0; selector 5 accepts B or Z in any case, and B wins when
    // both are held.
    if ((p.low & kButtonZ) != 0 &&
        (sel == 6 || sel == 7 || (sel & kTeamModeBit) != 0 || rd8(rdram, settings::kLadderPosition) == 0)) {
        leave = true;
    }
    if (sel == 5 && (p.low & (kButtonB | kButtonZ)) != 0) leave = true;
    if (!leave) return Leave::Stay;
    if (sel != 5) return Leave::Title;
    return (p.low & kButtonB) != 0 ? Leave::MenuB : Leave::MenuZ;
}

// ---- the carousel cursor ----

int32_t step_of(int32_t d) { return (d / 2 + 70) / d; }

// A change of Left or Right clears the timer, so the new direction moves at once. The longer first
// delay of 10 returns only when the whole pad is let go.
void cursor_reset(uint8_t* rdram, const Pad& p) {
    if (((p.low ^ p.before) & (kButtonLeft | kButtonRight)) == 0) return;
    wrf(rdram, kRepeatTimer + 4 * p.u, 0.0f);
    if (p.high == 0 && p.low == 0) wr32(rdram, kMoveDelay + 4 * p.u, 10);
}

void cursor_idle(uint8_t* rdram, const Pad& p) {
    const uint32_t u = p.u;
    int32_t d = rd32s(rdram, kMoveDelay + 4 * u);
    int32_t t = rd32s(rdram, kTargetItem + 4 * u);
    float timer = rdf(rdram, kRepeatTimer + 4 * u);
    const bool right = (p.low & kButtonRight) != 0, left = (p.low & kButtonLeft) != 0;
    if (right && !left) {
        // The timer is positive while Right repeats and negative while Left does. Holding Right
        // from rest with a delay of 10 moves the target at once and sets the timer to 9; nine
        // calls count it down and the tenth moves again. From then on the delay is 7, and the
        // target moves once in seven calls.
        if (timer > 0.0f) {
            timer -= 1.0f;
        } else {
            timer = static_cast<float>(d - 1);
            d = 7;
            ++t;
        }
    }
    if (left && !right) {
        if (timer < 0.0f) {
            timer += 1.0f;
        } else {
            timer = static_cast<float>(1 - d);
            d = 7;
            --t;
        }
    }
    // step_of rounds 70 / d, the width of an item over the delay: d = 7 gives 73 / 7 = 10, so
    // seven calls cross one item, the same time as one repeat.
    const int32_t s = step_of(d);
    int32_t x = rd32s(rdram, kScroll + 4 * u);
    // The margin of one step keeps the second test from undoing the first. With t = 1 and s = 10,
    // x climbs from 0 and rests at 60, while coming from 140 it falls to 70.
    if (x < 70 * t - s) x += s;
    if (x > 70 * t) x -= s;
    wrf(rdram, kRepeatTimer + 4 * u, timer);
    wr32(rdram, kMoveDelay + 4 * u, static_cast<uint32_t>(d));
    wr32(rdram, kTargetItem + 4 * u, static_cast<uint32_t>(t));
    wr32(rdram, kScroll + 4 * u, static_cast<uint32_t>(x));
}

// One frame of the roulette; true when the wheel has come round to its character (state 7).
bool cursor_roulette(uint8_t* rdram, uint32_t u) {
    const int32_t n = static_cast<int32_t>(rd8(rdram, kItemCount));
    const int32_t t = rd32s(rdram, kTargetItem + 4 * u);
    const int32_t d = rd32s(rdram, kMoveDelay + 4 * u);
    int32_t x = rd32s(rdram, kScroll + 4 * u) + step_of(d);
    if (x >= 70 * n) x -= 70 * n;
    wr32(rdram, kScroll + 4 * u, static_cast<uint32_t>(x));
    uint32_t state = rd8(rdram, kRouletteState + u);
    // The bit of value 4 is on while the wheel stands strictly inside the target's cell. A spin
    // that begins in state 1 goes to 5 and 6 when it first meets the cell, to 2 and 3 as it
    // leaves, and to 7 when it comes back, so it makes one more lap before it stops.
    state = (70 * t < x && x < 70 * t + 70) ? (state | 4u) : (state & ~4u);
    wr8(rdram, kRouletteState + u, state);
    switch (state) {
        case 2:
            wr8(rdram, kRouletteState + u, 3);
            [[fallthrough]];
        case 3:
            // The delay grows as the target nears, which slows the wheel: with n = 11, ten items
            // short gives 2 and a step of 35, one item short gives 11 and a step of 6. n may be at
            // most 12, because a distance of 12 would make the delay 0, and step_of divides by it.
            wr32(rdram, kMoveDelay + 4 * u, static_cast<uint32_t>(12 - ((t + n - x / 70) % n)));
            return false;
        case 5:
            wr8(rdram, kRouletteState + u, 6);
            return false;
        case 7:
            return true;
        default:
            return false;
    }
}

void roulette_done(uint8_t* rdram, uint32_t u) {
    wr8(rdram, kRouletteState + u, 0);
    // Takes back the advance cursor_roulette made in this call, provided the delay is unchanged
    // since. The wheel then rests at its item or less than a step below, where cursor_idle leaves
    // it alone. For item 0 the result can be negative, which cursor_wrap allows down to -69.
    wr32(rdram, kScroll + 4 * u, static_cast<uint32_t>(rd32s(rdram, kScroll + 4 * u) - step_of(rd32s(rdram, kMoveDelay + 4 * u))));
}

void cursor_wrap(uint8_t* rdram, uint32_t u) {
    const int32_t n = static_cast<int32_t>(rd8(rdram, kItemCount));
    const int32_t w = 70 * n;
    int32_t x = rd32s(rdram, kScroll + 4 * u);
    int32_t t = rd32s(rdram, kTargetItem + 4 * u);
    // The scroll shifts by a whole strip together with the target, so it keeps gliding in the same
    // direction. With ten items w is 700: Right, pressed while x rests at 620 on item 9, makes t
    // 10 and x 630, which become 0 and -70, and x is then held at -69.
    if (t < 0) {
        x += w;
        t += n;
    } else if (t >= n) {
        x -= w;
        t -= n;
    }
    if (x >= w) {
        x = w;
    } else if (x < -69) {
        x = -69;
    }
    wr32(rdram, kScroll + 4 * u, static_cast<uint32_t>(x));
    wr32(rdram, kTargetItem + 4 * u, static_cast<uint32_t>(t));
}

// What a fresh press of a confirm button does for an unconfirmed side.
enum class Press { Nothing, Random, RandomTeam, Confirm };

Press press_choice(uint8_t* rdram, const Pad& p) {
    if ((p.low & kConfirmButtons) == 0 || (p.before & kConfirmButtons) != 0) return Press::Nothing;
    if ((rd8(rdram, kSelector) & (16u << p.u)) != 0) {
        wr8(rdram, kSelector, rd8(rdram, kSelector) ^ (16u << p.u));
        return Press::Nothing;
    }
    // Sides that were locked at the start have gone to confirmed_side, so this matters only when
    // the bit is set later in the same call.
    if ((rd8(rdram, kLockMask) & (1u << p.u)) != 0) return Press::Nothing;
    if ((p.low & (kButtonStart | kButtonUp)) == (kButtonStart | kButtonUp)) return Press::Random;
    if ((p.low & (kButtonStart | kButtonDown)) == (kButtonStart | kButtonDown)) return Press::RandomTeam;
    return Press::Confirm;
}

}  // namespace

void selection_screen_logic(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B5750, 0x801B5752, 0x801B575A, 0x801B5762, 0x801B576A, 0x801B5772, 0x801B577A,
                    0x801B5782, 0x801B578A, 0x801B5792, 0x801B579A, 0x801B57A2, 0x801B57AA, 0x801B57B2,
                    0x801B57BA, 0x801B57C2, 0x801B57CA, 0x801B57D2);
    ctx->sp -= kLogicFrame;
    wr32(rdram, FE_FRAME(kLogicRa), u32(ctx->ra));
    wr32(rdram, FE_FRAME(kLogicSide), u32(ctx->a0) & 0xFFu);
    wr32(rdram, FE_FRAME(kLogicPadHigh), u32(ctx->a2));
    wr32(rdram, FE_FRAME(kLogicPadLow), u32(ctx->a3));
    wr32(rdram, FE_FRAME(kLogicFrameRecord), rd32(rdram, FE_FRAME(kLogicFrame + 0x10)));

    ctx->a0 = rd32(rdram, FE_FRAME(kLogicSide));
    DEDARA_CALL(0x801B5752, 0x801BC780, selection_announce);
    ctx->a0 = 0x60;
    DEDARA_CALL(0x801B575A, kFeFlagsTest, fe_flags_test);
    if (ctx->v0 == 0) goto done;
    if ((rd8(rdram, kLockMask) & (1u << rd32(rdram, FE_FRAME(kLogicSide)))) != 0) {
        confirmed_side(rdram, ctx);
        goto history;
    }
    ctx->a0 = 0x80;
    DEDARA_CALL(0x801B5762, kFeFlagsTest, fe_flags_test);
    // 0x80 is the flag selection_announce sets on completion. While it is set, a side that has not
    // confirmed gets no input.
    if (ctx->v0 != 0) goto done;
    if ((rd8(rdram, kControlMode) & (1u << rd32(rdram, FE_FRAME(kLogicSide)))) != 0) {
        // Written before joining, so the Start press that joins is already history: press_choice
        // further down sees no fresh press and does not confirm a character with it.
        write_history(rdram, ctx);
        if ((rd32(rdram, FE_FRAME(kLogicPadLow)) & kButtonStart) == 0 || rd8(rdram, kSelector) == 6) goto done;
        join_side(rdram, ctx);
        ctx->a0 = reg(rd32(rdram, mainloop::kSoundBankPtr));
        ctx->a1 = kJoinSound;
        ctx->a2 = reg(kJoinSoundWord);
        DEDARA_CALL(0x801B576A, 0x8002F594, sound_play);
    }
    switch (leave_choice(rdram, ctx)) {
        case Leave::Stay:
            break;
        case Leave::MenuB:
        case Leave::MenuZ:
        case Leave::Title:
            ctx->a0 = 0xFFFF;
            DEDARA_CALL(0x801B5772, kFeFlagsClear, fe_flags_clear);
            if (rd8(rdram, kSelector) != 5) {
                ctx->a0 = 0;
                DEDARA_CALL(0x801B577A, kFeSetMode, fe_set_mode);
            } else if ((rd32(rdram, FE_FRAME(kLogicPadLow)) & kButtonB) != 0) {
                wr8(rdram, kLeaveByte, 1);
                ctx->a0 = 2;
                DEDARA_CALL(0x801B5782, kFeSetMode, fe_set_mode);
            } else {
                ctx->a0 = 4;
                DEDARA_CALL_VRAM(0x801B578A, kMenuPageEnter);
                ctx->a0 = 9;
                DEDARA_CALL(0x801B5792, kFeSetMode, fe_set_mode);
                wr8(rdram, kLeaveByte, 0);
            }
            goto history;
    }
    if ((rd8(rdram, kSelector) & (16u << rd32(rdram, FE_FRAME(kLogicSide)))) != 0) {
        team_size_step(rdram, pad_of(rdram, ctx), rd32(rdram, FE_FRAME(kLogicSide)));
    } else {
        cursor_reset(rdram, pad_of(rdram, ctx));
        if (rd8(rdram, kRouletteState + rd32(rdram, FE_FRAME(kLogicSide))) == 0) {
            cursor_idle(rdram, pad_of(rdram, ctx));
        } else if (cursor_roulette(rdram, rd32(rdram, FE_FRAME(kLogicSide)))) {
            ctx->a0 = rd32(rdram, FE_FRAME(kLogicSide));
            DEDARA_CALL(0x801B579A, 0x801B5418, selection_confirm);
            roulette_done(rdram, rd32(rdram, FE_FRAME(kLogicSide)));
        }
        cursor_wrap(rdram, rd32(rdram, FE_FRAME(kLogicSide)));
    }
    // Both sides share this byte, so each call that gets here advances it, whichever side it
    // serves. Until it reaches 40 the cursor moves, but confirming and colour changes are held
    // back.
    if (rd8(rdram, kInputDelay) < kInputDelayDone) {
        wr8(rdram, kInputDelay, rd8(rdram, kInputDelay) + 1);
        goto history;
    }
    if (rd8(rdram, kRouletteState + rd32(rdram, FE_FRAME(kLogicSide))) != 0) goto history;
    switch (press_choice(rdram, pad_of(rdram, ctx))) {
        case Press::Random:
            ctx->a0 = rd32(rdram, FE_FRAME(kLogicSide));
            DEDARA_CALL(0x801B57A2, 0x801B64E4, selection_random_character);
            goto history;
        case Press::RandomTeam:
            ctx->a0 = rd32(rdram, FE_FRAME(kLogicSide));
            DEDARA_CALL(0x801B57AA, 0x801B553C, team_random_pick);
            goto history;
        case Press::Confirm:
            ctx->a0 = rd32(rdram, FE_FRAME(kLogicSide));
            DEDARA_CALL(0x801B57B2, 0x801B5418, selection_confirm);
            goto history;
        case Press::Nothing:
            if ((rd32(rdram, FE_FRAME(kLogicPadLow)) & kConfirmButtons) != 0 &&
                (rd32(rdram, kFePadPrevious + 8 * rd32(rdram, FE_FRAME(kLogicSide)) + 4) & kConfirmButtons) == 0) {
                goto history;  // a fresh press that ended a team-size phase or met a confirmed side
            }
            break;
    }
    // Colours change on release, so Up and Down can be held for the Start combinations without
    // stepping the colour at the press.
    if (released(pad_of(rdram, ctx), kButtonUp)) {
        wr8(rdram, kSelectionColour + rd32(rdram, FE_FRAME(kLogicSide)), rd8(rdram, kSelectionColour + rd32(rdram, FE_FRAME(kLogicSide))) + 1);
        ctx->a0 = rd32(rdram, FE_FRAME(kLogicSide));
        DEDARA_CALL(0x801B57BA, 0x801B52C4, cursor_item_grade);
        // The colours run from 0 to the returned grade + 6: at grade 0, going up from 6 returns to
        // 0, and going down from 0 gives 6.
        if (rd8(rdram, kSelectionColour + rd32(rdram, FE_FRAME(kLogicSide))) >= u32(ctx->v0) + 7) {
            wr8(rdram, kSelectionColour + rd32(rdram, FE_FRAME(kLogicSide)), 0);
        }
        ctx->a0 = rd32(rdram, FE_FRAME(kLogicSide));
        ctx->a1 = 1;
        DEDARA_CALL(0x801B57C2, 0x801B5608, colour_choice_fix);
    } else if (released(pad_of(rdram, ctx), kButtonDown)) {
        ctx->a0 = rd32(rdram, FE_FRAME(kLogicSide));
        DEDARA_CALL(0x801B57CA, 0x801B52C4, cursor_item_grade);
        if (rd8(rdram, kSelectionColour + rd32(rdram, FE_FRAME(kLogicSide))) == 0) {
            wr8(rdram, kSelectionColour + rd32(rdram, FE_FRAME(kLogicSide)), u32(ctx->v0) + 6);
        } else {
            wr8(rdram, kSelectionColour + rd32(rdram, FE_FRAME(kLogicSide)), rd8(rdram, kSelectionColour + rd32(rdram, FE_FRAME(kLogicSide))) - 1);
        }
        ctx->a0 = rd32(rdram, FE_FRAME(kLogicSide));
        ctx->a1 = -1;
        DEDARA_CALL(0x801B57D2, 0x801B5608, colour_choice_fix);
    }
history:
    write_history(rdram, ctx);
done:
    ctx->ra = reg(rd32(rdram, FE_FRAME(kLogicRa)));
    ctx->sp += kLogicFrame;
}

// ---- announcements and completion ----

namespace {

constexpr int64_t kAnnounceFrame = 0x20;
constexpr uint32_t kAnnounceSide = 0x18;
constexpr uint32_t kAnnounceRa = 0x1C;

// With selector 6 or 7 only the sides not held by the computer are announced: control mode 2 gives
// 1, which is side 0 alone.
uint32_t announce_sides(const uint8_t* rdram) {
    const uint32_t sel = rd8(rdram, kSelector);
    return (sel == 6 || sel == 7) ? (rd8(rdram, kControlMode) ^ 3u) : 3u;
}

bool team_announcing(const uint8_t* rdram) {
    const uint32_t sel = rd8(rdram, kSelector);
    return sel != 6 && (sel & kTeamModeBit) != 0;
}

// Team mode: whether side s has a member left to announce (not for a random team).
bool member_waiting(const uint8_t* rdram, uint32_t s) {
    // kAnnounceState has two uses: in team mode it is side 0's count of announced members,
    // otherwise its bits 1 and 2 mark the sides already announced and 4 marks completion. A team
    // count above 15 never has a member waiting.
    const uint32_t done = rd8(rdram, s == 0 ? kAnnounceState : kAnnounceCount1);
    const uint32_t count = rd8(rdram, kTeamCount + s);
    return done < count && count <= 15;
}

// Counts the member as announced and sets up the announcement of its name.
void next_member(uint8_t* rdram, DedaraContext* ctx, uint32_t s) {
    const uint32_t at = s == 0 ? kAnnounceState : kAnnounceCount1;
    const uint32_t done = rd8(rdram, at);
    const uint32_t m = rd8(rdram, settings::kCharacterLists + kTeamSlots * s + done);
    wr8(rdram, at, done + 1);
    ctx->a0 = reg(rd32(rdram, mainloop::kSoundBankPtr));
    ctx->a1 = rd16s(rdram, kCharacterRecord + kCharacterRecordSize * m + kNameSoundOffset);
    ctx->a2 = reg(s == 0 ? mainloop::kSoundHandleSlots : kAnnounceWord1);
}

// Non-team mode: whether side s's confirmed character is yet to be announced.
bool pick_waiting(const uint8_t* rdram, uint32_t s) {
    const uint32_t bit = 1u << s;
    return (announce_sides(rdram) & bit) != 0 && (rd8(rdram, kLockMask) & bit) != 0 &&
           (rd8(rdram, kAnnounceState) & bit) == 0;
}

// Both sides use the same handle word, and the caller goes on only when that word's sound state is
// 0, so the second name waits for the first.
void announce_pick(uint8_t* rdram, DedaraContext* ctx, uint32_t s) {
    wr8(rdram, kAnnounceState, rd8(rdram, kAnnounceState) | (1u << s));
    ctx->a0 = reg(rd32(rdram, mainloop::kSoundBankPtr));
    ctx->a1 = rd16s(rdram, kCharacterRecord + kCharacterRecordSize * rd8(rdram, kCursorItem + s) + kNameSoundOffset);
    ctx->a2 = reg(mainloop::kSoundHandleSlots);
}

bool complete(const uint8_t* rdram) {
    const uint32_t l = rd8(rdram, kLockMask) & 3u;
    const uint32_t sel = rd8(rdram, kSelector);
    // Outside team mode and selector 6, the bit of value 4 makes completion happen once until
    // join_side clears it. Selector 6 needs just one confirmed side.
    if (l == 3 && (rd8(rdram, kAnnounceState) & 4u) == 0) return true;
    if (l == 3 && (sel == 6 || (sel & kTeamModeBit) != 0)) return true;
    return (l == 1 || l == 2) && sel == 6;
}

}  // namespace

void selection_announce(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BC780, 0x801BC782, 0x801BC78A, 0x801BC792, 0x801BC79A, 0x801BC7A2, 0x801BC7AA,
                    0x801BC7B2, 0x801BC7BA, 0x801BC7C2, 0x801BC7CA, 0x801BC7D2);
    ctx->sp -= kAnnounceFrame;
    wr32(rdram, FE_FRAME(kAnnounceRa), u32(ctx->ra));
    wr32(rdram, FE_FRAME(kAnnounceSide), u32(ctx->a0) & 0xFFu);
    if (rd8(rdram, kSelector) == 6) wr32(rdram, kSpecialMatchKind, 2);
    if (team_announcing(rdram)) {
        if (member_waiting(rdram, 0)) {
            // Each side waits on the other side's sound and stops only its own, so the names of
            // the two teams take turns.
            ctx->a0 = reg(rd32(rdram, kAnnounceWord1));
            DEDARA_CALL(0x801BC782, 0x8002F57C, sound_state_get);
            if (ctx->v0 == 0) {
                if (rd32(rdram, mainloop::kSoundHandleSlots) != 0) {
                    ctx->a0 = reg(rd32(rdram, mainloop::kSoundHandleSlots));
                    DEDARA_CALL(0x801BC78A, 0x8002F798, sound_stop);
                }
                next_member(rdram, ctx, 0);
                DEDARA_CALL(0x801BC792, 0x8002F594, sound_play);
            }
        }
        if (member_waiting(rdram, 1)) {
            ctx->a0 = reg(rd32(rdram, mainloop::kSoundHandleSlots));
            DEDARA_CALL(0x801BC79A, 0x8002F57C, sound_state_get);
            if (ctx->v0 == 0) {
                if (rd32(rdram, kAnnounceWord1) != 0) {
                    ctx->a0 = reg(rd32(rdram, kAnnounceWord1));
                    DEDARA_CALL(0x801BC7A2, 0x8002F798, sound_stop);
                }
                next_member(rdram, ctx, 1);
                DEDARA_CALL(0x801BC7AA, 0x8002F594, sound_play);
            }
        }
    } else if (rd32(rdram, FE_FRAME(kAnnounceSide)) == 0) {
        if (pick_waiting(rdram, 0)) {
            ctx->a0 = reg(rd32(rdram, mainloop::kSoundHandleSlots));
            DEDARA_CALL(0x801BC7B2, 0x8002F57C, sound_state_get);
            if (ctx->v0 == 0) {
                announce_pick(rdram, ctx, 0);
                DEDARA_CALL(0x801BC7BA, 0x8002F594, sound_play);
            }
        }
    } else if (rd32(rdram, FE_FRAME(kAnnounceSide)) == 1) {
        if (pick_waiting(rdram, 1)) {
            ctx->a0 = reg(rd32(rdram, mainloop::kSoundHandleSlots));
            DEDARA_CALL(0x801BC7C2, 0x8002F57C, sound_state_get);
            if (ctx->v0 == 0) {
                announce_pick(rdram, ctx, 1);
                DEDARA_CALL(0x801BC7CA, 0x8002F594, sound_play);
            }
        }
    }
    if (complete(rdram)) {
        ctx->a0 = 0x80;
        DEDARA_CALL(0x801BC7D2, kFeFlagsSet, fe_flags_set);
        wr8(rdram, kFlameStepPeriod, 1);
        // In team modes this repeats on every call once both sides are confirmed, and
        // announce_state is side 0's count of announced members there: setting its bit of
        // value 4 counts up to four of side 0's remaining members as announced, so their
        // names are never spoken. The game does the same.
        wr8(rdram, kAnnounceState, rd8(rdram, kAnnounceState) | 4u);
        wr32(rdram, kFeDrawInterval, 2);
        // With selector 6 a single confirmed side gets here, so a mask of 1 or 2 becomes 3, and
        // the other side is treated as confirmed too.
        wr8(rdram, kLockMask, rd8(rdram, kLockMask) | 3u);
    }
    ctx->ra = reg(rd32(rdram, FE_FRAME(kAnnounceRa)));
    ctx->sp += kAnnounceFrame;
}

DEDARA_REGISTER(kSectionFrontEnd, 0x801B5750, dedara::kSizeToNext, selection_screen_logic);
DEDARA_REGISTER(kSectionFrontEnd, 0x801BC780, dedara::kSizeToNext, selection_announce);

}  // namespace bmk::translated
