// Script commands of the computer opponent that give its fighter something to do: timed
// directions and buttons handed over to their per-frame steps, pauses, the move request
// with its substitutions, turning towards the opponent and the range and category set-up.
//
// Working values live in registers as the game keeps them: s4 the button word, s5 the
// frame count (or the requested move), s6 the range byte (or the opponent's countdown),
// s7 the random mask, t8 the set-up variant.
#include "dedara/kit.h"
#include "translated/ai/ai_ram.h"
#include "translated/ai/routines.h"
#include "../fight/fight_kit.h"
#include "translated/fight/move_match.h"

namespace bmk::translated {

using namespace ai_ram;
using namespace fight_ram;
using namespace ram_access;
using move_ram::kLooseHealthRule;
using move_ram::kMoveWindowTable;

void fighter_face_opponent(uint8_t* rdram, DedaraContext* ctx);  // 0x801B616C
void ai_timed_setup(uint8_t* rdram, DedaraContext* ctx);
void ai_timed_store(uint8_t* rdram, DedaraContext* ctx);
void ai_timed_store_keep20(uint8_t* rdram, DedaraContext* ctx);

namespace {

// The search starts at 0 to 15 and runs to the end without wrapping, so even a start at 15 still
// tries nine masks.
constexpr uint32_t kAiButtonPickTable = 0x801C1174u;  // `ai_button_pick_table`, 24 masks
constexpr uint32_t kButtonPickBytes = 24u;
// The three tables lie 12 bytes apart, one byte for each of handlers 0 to 11. A larger handler
// number would read into the table that follows.
constexpr uint32_t kAiMoveTableA = 0x801C5025u;       // `ai_move_table_a`, one byte per handler
constexpr uint32_t kAiMoveTableB = 0x801C5031u;       // `ai_move_table_b`
constexpr uint32_t kAiMoveTableC = 0x801C503Du;       // `ai_move_table_c`
// A pause of this length leaves the script on the pause command instead of stepping past it.
constexpr uint32_t kPauseForever = 250u;
constexpr uint32_t kStateNoDraw = 17u;                // `fight_state` without the first draw
constexpr uint32_t kUnmatchedHandler = 11u;
// Compared with the count before it is raised, so the 60th failure in a row stops the script.
constexpr uint32_t kLinkFailuresBeforeStop = 59u;

// Record fields (`cpu_ai_record`) and fighter fields used here.
constexpr uint32_t kRecRange = 12u;
constexpr uint32_t kRecScriptCategory = 13u;
constexpr uint32_t kRecRangeByte = 14u;
// Two bytes, 22 and 23, filled together by ai_cmd_timed_state_pair.
constexpr uint32_t kRecStateCodes = 22u;
using fight_ram::kObjVerticalVelocity;
using fight_ram::kObjFacing;
using fight_ram::kObjFlags;
using fight_ram::kObjWaitByte;
using fight_ram::kObjMoveByte;
using fight_ram::kObjHeightAboveFloor;
using fight_ram::kObjReactionLockout;
// Negative offset: a halfword 498 bytes before the fighter object. While it is not 0, a move
// request has to wait.
constexpr int32_t kFpExtBusy = -512 + 14;

uint32_t t9_of(const DedaraContext* ctx) { return u32(ctx->t9); }
uint32_t k1_of(const DedaraContext* ctx) { return u32(ctx->k1); }
uint32_t own(const DedaraContext* ctx) { return u32(ctx->fp); }
uint32_t opponent(const DedaraContext* ctx) { return u32(ctx->gp); }
// Operands are counted from the command byte at t9, so they have to be read before t9 is moved on.
uint32_t operand(const uint8_t* rdram, const DedaraContext* ctx, uint32_t n) { return rd8(rdram, t9_of(ctx) + n); }
uint32_t level(const uint8_t* rdram) { return rd8(rdram, kCpuLevel); }

// Steps 1-5 of the timed set-up up to the random draws; t8 holds the variant.
void timed_directions(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t f = operand(rdram, ctx, 1);
    uint32_t d = 0;
    const bool facing_back = rd8s(rdram, own(ctx) + kObjFacing) < 0;
    // Bit 1 is tested first, so an operand with both low bits set acts as if only bit 1 were. The
    // two directions swap with the facing: operand 6 gives 0x140 for a facing of 0 or more and
    // 0x240 for a negative one.
    if ((f & 2u) != 0) {
        d = facing_back ? 0x200u : 0x100u;
    } else if ((f & 1u) != 0) {
        d = facing_back ? 0x100u : 0x200u;
    }
    if ((f & 4u) != 0) d |= 0x40u;
    if ((f & 8u) != 0) d |= 0x80u;
    // Assigned, not added, so buttons left in s4 by an earlier command are dropped.
    ctx->s4 = reg(d);
    ctx->s5 = operand(rdram, ctx, 2);
    ctx->s6 = operand(rdram, ctx, 3);
}

// Steps 4 and 5 after the frame draw: held buttons, the range byte and the lockout.
void timed_range(uint8_t* rdram, DedaraContext* ctx) {
    uint32_t b = u32(ctx->s6);
    // 255 asks for button 0x01 (step 6); every other b with both top bits holds b's low six.
    if (ctx->t8 == 0 && b != 255u && (b & 0xC0u) == 0xC0u) {
        b &= 0x3Fu;
        // The directions use bits 6 to 9, so the low six bits are still free and adding works like
        // a bitwise or.
        ctx->s4 = reg(u32(ctx->s4) + b);
    }
    ctx->s6 = reg(b);
    // Every variant stores this byte, and the threat scan entry at 0x801C1B10 uses it later as its
    // base radius. For 255 it is stored before ai_timed_setup changes s6 to 1.
    wr8(rdram, k1_of(ctx) + kRecRangeByte, b);
    if (ctx->t8 == 2) wr8(rdram, own(ctx) + kObjReactionLockout, b);
}

// Step 6 after the draw in a2: the newly pressed buttons from the pick table.
void timed_pick(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t b = u32(ctx->s6);
    // The low four bits of the draw pick the starting mask; the first mask sharing a bit with the
    // wanted buttons wins, and only the shared bits are used. They go to the upper half of the
    // word, so 0x04 becomes 0x40000. With no match s4 stays as it is.
    for (uint32_t i = u32(ctx->a2) & 15u; i < kButtonPickBytes; ++i) {
        const uint32_t x = rd8(rdram, kAiButtonPickTable + i) & b;
        if (x != 0) {
            ctx->s4 = reg(u32(ctx->s4) + (x << 16));
            return;
        }
    }
}

// --- The move request ---------------------------------------------------------------------

bool ready_first(const uint8_t* rdram, const DedaraContext* ctx) {
    // On the floor and not moving up or down faster than the limit allows: a vertical velocity of
    // 256 passes, 257 does not, and negative values pass.
    return rd32(rdram, own(ctx) + kObjHeightAboveFloor) == 0 && rd32s(rdram, own(ctx) + kObjVerticalVelocity) < 257;
}

bool ready_rest(const uint8_t* rdram, const DedaraContext* ctx) {
    // Needs one of the low six status bits set and the lock, the round-end countdown and both
    // special-state values at 0.
    return (rd16(rdram, own(ctx) + kObjStatusLevel) & 63u) != 0 && rd8(rdram, kControlLockSecond) == 0 &&
           rd8(rdram, kRoundEndCountdown) == 0 && rd16(rdram, kSpecialStateValue) == 0 &&
           rd16(rdram, kSpecialStateWord) == 0;
}

bool opponent_ready(const uint8_t* rdram, const DedaraContext* ctx) {
    return rd16(rdram, opponent(ctx) + kObjHealth) != 0 && rd8(rdram, opponent(ctx) + kObjHandler) != kUnmatchedHandler;
}

bool state_or_flag(const uint8_t* rdram, const DedaraContext* ctx) {
    return rd8(rdram, kFightState) == kStateNoDraw || rd8(rdram, opponent(ctx) + kObjLastBar) != 0;
}

// Level chance, the draws' tests and the rest after them.
bool level_draw_passes(const uint8_t* rdram, uint32_t r) {
    const uint32_t l = level(rdram);
    // From level 50 on the draw is ignored. Levels 30 to 49 pass one draw in four, using bits 1
    // and 2, and lower levels one in eight. A draw of 9 passes at level 30, as 9 >> 1 is 4, but
    // fails at level 29, as 9 & 7 is 1.
    if (l >= 50) return true;
    return (l >= 30 ? (r >> 1) & 3u : r & 7u) == 0;
}

bool level_rest_passes(const uint8_t* rdram, const DedaraContext* ctx) {
    const uint32_t health = rd16(rdram, opponent(ctx) + kObjHealth);
    if (health == 0) return false;
    // Health of exactly 0x1800 still passes here, whereas open_substitution requires less than
    // 0x1800.
    if (rd8(rdram, kLooseHealthRule) == 0 && health >= 0x1801u) return false;
    if (!state_or_flag(rdram, ctx)) return false;
    return rd8(rdram, own(ctx) + kObjHandler) != kUnmatchedHandler;
}

bool open_checks_pass(const uint8_t* rdram, const DedaraContext* ctx) {
    if (rd8(rdram, own(ctx) + kObjHandler) == kUnmatchedHandler ||
        rd8(rdram, opponent(ctx) + kObjHandler) == kUnmatchedHandler) {
        return false;
    }
    if (rd8(rdram, opponent(ctx) + kObjKnockoutVoiceDue) != 0 || rd32(rdram, opponent(ctx) + kObjHeightAboveFloor) != 0) return false;
    // 0x4000 is 64 units at the scale the threat commands use after shifting by 8.
    if (rd32s(rdram, kPairDistance) >= 0x4000) return false;
    return state_or_flag(rdram, ctx);
}

// The open-opponent draw in a2 against the mask in s7: the substitutions of tables A and B.
void open_substitution(const uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t health = rd16(rdram, opponent(ctx) + kObjHealth);
    const uint32_t handler = rd8(rdram, own(ctx) + kObjHandler);
    // A mask of 1 splits the draws evenly; a mask of 3 sends three in four to table A and one in
    // four to table B.
    if ((u32(ctx->a2) & u32(ctx->s7)) != 0) {
        // Table A requires low health even when the loose rule is on; only table B honours that
        // rule. If the test fails, the move and the countdown set by the caller stay in force.
        if (health < 0x1800u) {
            ctx->s5 = rd8(rdram, kAiMoveTableA + handler);
            ctx->s6 = 40;
        }
    } else if (rd8(rdram, kLooseHealthRule) != 0 || health < 0x1800u) {
        ctx->s5 = rd8(rdram, kAiMoveTableB + handler);
        // 150 is the value at which request writes the opponent's countdown and then stops the
        // script.
        ctx->s6 = 150;
    }
}

// Whether the move in s5 passes the fighter's move-link list: a list of allowed moves
// must hold it before its zero; a list of forbidden moves (bit 7) must not hold it, the
// zero included, so move 0 passes neither.
bool link_passes(const uint8_t* rdram, const DedaraContext* ctx) {
    const uint32_t link = rd8(rdram, own(ctx) + kObjStatusKind);
    if (link == 0) return true;
    const uint32_t table = rd32(rdram, kMoveWindowTable + 4u * rd8(rdram, own(ctx) + kObjHandler));
    // The low six bits of the link choose the list and bit 7 its meaning: 0x85 is list 5, read as
    // forbidden moves.
    const uint32_t list = rd32(rdram, table + 4u * (link & 63u));
    // Only the low byte of the move is compared, as the list entries are single bytes.
    const uint32_t move = u32(ctx->s5) & 0xFFu;
    bool listed = false;
    uint32_t steps = 0;
    for (uint32_t a = list; rd8(rdram, a) != 0; ++a) {
        fight::walk_step(steps, "move-link list", list);
        if (rd8(rdram, a) == move) {
            listed = true;
            break;
        }
    }
    // An empty list refuses every move when it is a list of allowed ones, and refuses only move 0
    // when it is a list of forbidden ones.
    return link < 128u ? listed : !listed && move != 0;
}

// Wait leaves the script in place, Stop makes the caller clear it, and Done means the script has
// been advanced past the command.
enum class Outcome { Wait, Stop, Done };

Outcome request(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t k1 = k1_of(ctx);
    // Tested before the link list, so frames spent waiting here do not count as link failures.
    if (rd16(rdram, own(ctx) + kFpExtBusy) != 0) return Outcome::Wait;
    if (!link_passes(rdram, ctx)) {
        const uint32_t failures = rd8(rdram, k1 + kRecCounter);
        wr8(rdram, k1 + kRecCounter, failures + 1u);
        return failures >= kLinkFailuresBeforeStop ? Outcome::Stop : Outcome::Wait;
    }
    // The move is handed to the fighter before the countdown is looked at, so it takes effect even
    // when the script is stopped just below.
    wr8(rdram, own(ctx) + kObjTypeParam, u32(ctx->s5));
    const uint32_t p = u32(ctx->s6);
    if (p != 0) {
        // 151, set on the level path, stops the script without touching the opponent's countdown.
        // 150 writes it and then stops. 16, 36 and 40 write it and let the script go on, and 0
        // skips the write.
        if (p >= 151u) return Outcome::Stop;
        wr8(rdram, opponent(ctx) + kObjWaitByte, p);
        if (p == 150u) return Outcome::Stop;
    }
    ctx->t9 = reg(t9_of(ctx) + 2u);
    wr8(rdram, k1 + kRecFramesLeft, 0);
    wr8(rdram, k1 + kRecCounter, 0);
    // The position after the two-byte command is saved here, since the caller next turns the
    // fighter and ends the frame. The failure counter restarts with it.
    wr32(rdram, k1 + kRecScript, t9_of(ctx));
    return Outcome::Done;
}

void stop_script(uint8_t* rdram, const DedaraContext* ctx) {
    // Both the current command and the script are cleared, so neither remains to be resumed.
    wr32(rdram, k1_of(ctx) + kRecCommand, 0);
    wr32(rdram, k1_of(ctx) + kRecScript, 0);
}

}  // namespace

// The five timed input commands: each sets its variant and enters the shared set-up.
void ai_cmd_timed_direction_range_b(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C0FD8, 0x801C0FDA);
    // The set-up tests only for variants 0, 2 and 3, so 4 runs through it just as 1 does.
    ctx->t8 = 4;
    DEDARA_CALL(0x801C0FDA, 0x801C102C, ai_timed_setup);
}

void ai_cmd_timed_direction_random(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C0FE0, 0x801C0FE2);
    // Variant 3 replaces the fixed frame count with a random one.
    ctx->t8 = 3;
    DEDARA_CALL(0x801C0FE2, 0x801C102C, ai_timed_setup);
}

void ai_cmd_timed_direction_range(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C1018, 0x801C101A);
    ctx->t8 = 1;
    DEDARA_CALL(0x801C101A, 0x801C102C, ai_timed_setup);
}

void ai_cmd_timed_direction_lockout(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C1020, 0x801C1022);
    // Variant 2 also copies the range byte to the fighter's reaction lockout.
    ctx->t8 = 2;
    DEDARA_CALL(0x801C1022, 0x801C102C, ai_timed_setup);
}

void ai_cmd_timed_buttons(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C1028, 0x801C102C);
    ctx->t8 = 0;
    DEDARA_CALL(0x801C102C, 0x801C102C, ai_timed_setup);
}

void ai_timed_setup(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C102C, 0x801C102E, 0x801C1036, 0x801C103E);
    // Has to run first: it fills s4 to s6, which the steps below change.
    timed_directions(rdram, ctx);
    if (ctx->t8 == 3) {
        DEDARA_CALL_VRAM(0x801C102E, fight_callee::kGameRandom);
        // For variant 3 operand 2 is a mask for the draw, not a count. Mask 0x0F and a draw of
        // 0x35 give 5 + 2 = 7 frames. The sum is cut to a byte, so a masked draw of 254 gives 0.
        ctx->s5 = reg(((u32(ctx->a2) & operand(rdram, ctx, 2)) + 2u) & 0xFFu);
    }
    timed_range(rdram, ctx);
    // Only variant 0 presses new buttons, and an operand of 0 means none, so then no random number
    // is drawn.
    if (ctx->t8 == 0 && ctx->s6 != 0) {
        // 255 stands for button 0x01 alone: it is held through the low half of s4, and s6 becomes
        // 1 so that the pick looks for the same button.
        if (ctx->s6 == 255) {
            ctx->s6 = 1;
            ctx->s4 = reg(u32(ctx->s4) + 1u);
        }
        DEDARA_CALL_VRAM(0x801C1036, fight_callee::kGameRandom);
        timed_pick(rdram, ctx);
    }
    // Moved only now, because operand 2 is read again above after the first draw.
    ctx->t9 = reg(t9_of(ctx) + 4u);
    DEDARA_CALL(0x801C103E, 0x801C1138, ai_timed_store);
}

void ai_timed_store(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C1138, 0x801C113C);
    // Clears the link codes, then runs on into the next entry; entering at ai_timed_store_keep20
    // leaves them as they are.
    wr32(rdram, k1_of(ctx) + kRecMoveLinkCodes, 0);
    DEDARA_CALL(0x801C113C, 0x801C113C, ai_timed_store_keep20);
}

void ai_timed_store_keep20(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C113C, 0x801C113E);
    wr32(rdram, k1_of(ctx) + kRecButtons, u32(ctx->s4));
    // Only the low byte of s5 is stored, so a count cannot exceed 255.
    wr8(rdram, k1_of(ctx) + kRecFramesLeft, u32(ctx->s5));
    DEDARA_CALL(0x801C113E, 0x801C0BAC, cpu_ai_continue_command);
}

void ai_cmd_timed_state_pair(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C0FE8, 0x801C0FEA);
    {
        const uint32_t k1 = k1_of(ctx);
        // Here operand 1 is the frame count and operands 2 and 3 are the state codes. The buttons
        // are cleared, but neither the link codes nor the range byte is reset.
        wr8(rdram, k1 + kRecStateCodes, operand(rdram, ctx, 2));
        wr8(rdram, k1 + kRecStateCodes + 1, operand(rdram, ctx, 3));
        wr32(rdram, k1 + kRecButtons, 0);
        wr8(rdram, k1 + kRecFramesLeft, operand(rdram, ctx, 1));
        ctx->t9 = reg(t9_of(ctx) + 4u);
    }
    DEDARA_CALL(0x801C0FEA, 0x801C0BAC, cpu_ai_continue_command);
}

void ai_cmd_timed_wait(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C1008, 0x801C100A);
    {
        const uint32_t k1 = k1_of(ctx);
        // Read before t9 moves, otherwise the count would come from the next command. Unlike the
        // pause below, this wait leaves the range byte alone.
        const uint32_t n = operand(rdram, ctx, 1);
        ctx->t9 = reg(t9_of(ctx) + 2u);
        wr32(rdram, k1 + kRecMoveLinkCodes, 0);
        wr32(rdram, k1 + kRecButtons, 0);
        wr8(rdram, k1 + kRecFramesLeft, n);
    }
    DEDARA_CALL(0x801C100A, 0x801C0BAC, cpu_ai_continue_command);
}

void ai_cmd_timed_pause(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C1150, 0x801C1152);
    {
        const uint32_t k1 = k1_of(ctx);
        const uint32_t n = operand(rdram, ctx, 1);
        wr8(rdram, k1 + kRecFramesLeft, n);
        wr32(rdram, k1 + kRecButtons, 0);
        wr32(rdram, k1 + kRecMoveLinkCodes, 0);
        wr8(rdram, k1 + kRecRangeByte, 0);
        // With 250 t9 stays on this command, so the script does not get past the pause by itself.
        // Any other count steps over its two bytes.
        if (n != kPauseForever) ctx->t9 = reg(t9_of(ctx) + 2u);
    }
    DEDARA_CALL(0x801C1152, 0x801C0BAC, cpu_ai_continue_command);
}

// The move request from its entry (the first two ready tests) or from 0x801C11A8.
static void request_move_from(uint8_t* rdram, DedaraContext* ctx, uint32_t entry) {
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x801C118C, 0x801C118E, 0x801C1196, 0x801C119E, 0x801C11A6, 0x801C11AE, 0x801C11B6, 0x801C11BE, 0,
        0x801C11A8, 0x801C118E, 0x801C1196, 0x801C119E, 0x801C11A6, 0x801C11AE, 0x801C11B6, 0x801C11BE, 0,
    };
    DEDARA_PROLOGUE_SHARED(entry, kEntrySites, 0x801C118E, 0x801C1196, 0x801C119E, 0x801C11A6, 0x801C11AE, 0x801C11B6,
                           0x801C11BE);
    // The entry at 0x801C11A8 leaves out this floor and velocity test but still goes through the
    // second group of tests.
    if (entry == 0x801C118Cu && !ready_first(rdram, ctx)) goto wait;
    if (!ready_rest(rdram, ctx)) goto wait;
    ctx->s5 = operand(rdram, ctx, 1);
    // With no countdown and the move from the operand, this is the plain request; the branches
    // below replace one or both.
    ctx->s6 = 0;
    // A move byte below 3 leads to the level chance and one of 3 or more to the open-opponent
    // tests. In the air with a low move byte, neither applies and the plain request is made.
    if (rd8(rdram, own(ctx) + kObjMoveByte) >= 3u || rd32(rdram, own(ctx) + kObjHeightAboveFloor) != 0) goto open_opponent;

    // Level chance.
    if (!opponent_ready(rdram, ctx)) goto open_opponent;
    // State 17 skips the first draw, so one random number fewer is used there.
    if (rd8(rdram, kFightState) != kStateNoDraw) {
        DEDARA_CALL_VRAM(0x801C118E, fight_callee::kGameRandom);
        if (!level_draw_passes(rdram, u32(ctx->a2))) goto open_opponent;
    }
    DEDARA_CALL_VRAM(0x801C1196, fight_callee::kGameRandom);
    // Level 40 sets the limit at 100, so 101 of the 256 byte values pass. From level 118 on the
    // limit is at least 256 and every draw passes.
    if ((u32(ctx->a2) & 0xFFu) > level(rdram) * 2u + 20u) goto open_opponent;
    if (!level_rest_passes(rdram, ctx)) goto open_opponent;
    // The scripted move is replaced by the handler's entry in table C, and 151 makes request stop
    // the script once the move is handed over.
    ctx->s5 = rd8(rdram, kAiMoveTableC + rd8(rdram, own(ctx) + kObjHandler));
    ctx->s6 = 151;
    goto request;

open_opponent:
    // Failed level chances land here too. Their move byte is below 3, so they go straight on with
    // the scripted move.
    if (rd8(rdram, own(ctx) + kObjMoveByte) < 3u || (rd8(rdram, opponent(ctx) + kObjFlags) & 0x10u) == 0) {
        goto request;
    }
    // Set before the remaining tests, so it still reaches the opponent's wait byte when one of
    // them fails and the scripted move is kept.
    ctx->s6 = rd8(rdram, kLessonKind) != 0 ? 36 : 16;
    if (!open_checks_pass(rdram, ctx)) goto request;
    if (rd8(rdram, kFightState) == kStateNoDraw) {
        ctx->s7 = 1;
    } else {
        DEDARA_CALL_VRAM(0x801C119E, fight_callee::kGameRandom);
        // Outside state 17 only one draw in eight gets as far as a substitution.
        if ((u32(ctx->a2) & 7u) != 0) goto request;
        ctx->s7 = 3;
    }
    DEDARA_CALL_VRAM(0x801C11A6, fight_callee::kGameRandom);
    open_substitution(rdram, ctx);

request:
    // The label and the function share a name without conflict, because C++ labels have a name
    // space of their own.
    switch (request(rdram, ctx)) {
        case Outcome::Wait: break;
        case Outcome::Stop: stop_script(rdram, ctx); break;
        case Outcome::Done:
            // The fighter is turned only after the request went through; a waiting or stopped
            // request ends the frame without turning it.
            ctx->ra = reg(0x801C11AE + 8);
            DEDARA_CALL(0x801C11AE, 0x801B616C, fighter_face_opponent);
            DEDARA_CALL(0x801C11B6, 0x801C0BD4, cpu_ai_end_frame);
            return;
    }
wait:
    DEDARA_CALL(0x801C11BE, 0x801C0BD4, cpu_ai_end_frame);
}

void ai_cmd_request_move(uint8_t* rdram, DedaraContext* ctx) { request_move_from(rdram, ctx, 0x801C118C); }
void ai_request_move_checks(uint8_t* rdram, DedaraContext* ctx) { request_move_from(rdram, ctx, 0x801C11A8); }

void ai_cmd_face_opponent(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C1544, 0x801C1546, 0x801C154E);
    ctx->ra = reg(0x801C1546 + 8);
    DEDARA_CALL(0x801C1546, 0x801B616C, fighter_face_opponent);
    // Two bytes are skipped, although no operand is read.
    ctx->t9 = reg(t9_of(ctx) + 2u);
    DEDARA_CALL(0x801C154E, 0x801C0B58, cpu_ai_next_command);
}

void ai_cmd_set_range_category(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C1554, 0x801C1556);
    // The reach is added once, when the command runs, and the sum wraps at a byte: 250 with a
    // reach of 10 stores 4. This is record byte 12, not the range byte at 14 that the threat scan
    // reads.
    wr8(rdram, k1_of(ctx) + kRecRange, (operand(rdram, ctx, 1) + rd8(rdram, kCpuAiReach)) & 0xFFu);
    wr8(rdram, k1_of(ctx) + kRecScriptCategory, operand(rdram, ctx, 2));
    ctx->t9 = reg(t9_of(ctx) + 4u);
    DEDARA_CALL(0x801C1556, 0x801C0B58, cpu_ai_next_command);
}

DEDARA_REGISTER(kSectionFight, 0x801C0FD8, dedara::kSizeToNext, ai_cmd_timed_direction_range_b);
DEDARA_REGISTER(kSectionFight, 0x801C0FE0, dedara::kSizeToNext, ai_cmd_timed_direction_random);
DEDARA_REGISTER(kSectionFight, 0x801C0FE8, dedara::kSizeToNext, ai_cmd_timed_state_pair);
DEDARA_REGISTER(kSectionFight, 0x801C1008, dedara::kSizeToNext, ai_cmd_timed_wait);
DEDARA_REGISTER(kSectionFight, 0x801C1018, dedara::kSizeToNext, ai_cmd_timed_direction_range);
DEDARA_REGISTER(kSectionFight, 0x801C1020, dedara::kSizeToNext, ai_cmd_timed_direction_lockout);
DEDARA_REGISTER(kSectionFight, 0x801C1028, dedara::kSizeToNext, ai_cmd_timed_buttons);
DEDARA_REGISTER(kSectionFight, 0x801C102C, dedara::kSizeToNext, ai_timed_setup);
DEDARA_REGISTER(kSectionFight, 0x801C1138, dedara::kSizeToNext, ai_timed_store);
DEDARA_REGISTER(kSectionFight, 0x801C113C, dedara::kSizeToNext, ai_timed_store_keep20);
// The size must be explicit: 0x801C1150 + 36 is 0x801C1174, where the 24-byte button pick table
// begins. That table fills the space up to the next entry at 0x801C118C and is data, not code.
DEDARA_REGISTER(kSectionFight, 0x801C1150, 36, ai_cmd_timed_pause);
DEDARA_REGISTER(kSectionFight, 0x801C118C, dedara::kSizeToNext, ai_cmd_request_move);
DEDARA_REGISTER(kSectionFight, 0x801C11A8, dedara::kSizeToNext, ai_request_move_checks);
DEDARA_REGISTER(kSectionFight, 0x801C1544, dedara::kSizeToNext, ai_cmd_face_opponent);
DEDARA_REGISTER(kSectionFight, 0x801C1554, dedara::kSizeToNext, ai_cmd_set_range_category);

}  // namespace bmk::translated
