// Script commands of the computer opponent that test the fight and either go on with
// the next command or jump to a target word stored behind the command. One routine
// with many entries: each handler, and the shared tails that handlers and the health
// lead commands jump into.
#include "dedara/kit.h"
#include "translated/ai/ai_ram.h"
#include "translated/ai/routines.h"
#include "translated/fight/fight_ram.h"
#include "translated/fight/routines.h"
#include "translated/ram_access.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace ai_ram;
using namespace fight_ram;
using namespace ram_access;
namespace c = ai_callee;

namespace {

using fight_ram::kObjFlags;
using fight_ram::kObjHeightAboveFloor;
// Relative to the pointer in fp. The sum wraps in 32 bits, so the negative offset reads 507 bytes
// below it.
constexpr int32_t kExtState = -512 + 5;
using fight_ram::kExtDamageLogCountdown;

// Names the point where ai_tests_from begins. Some values are complete commands; others, such as
// ByteBody, CompareAligned or SelectCaseFalse, enter a shared tail and rely on registers that the
// caller has already filled.
enum class Start {
    OpponentByte, OwnByte, ByteBody, InReach, CompareBranch, CompareAligned, DistanceAtLeast, StateAtLeast,
    LevelAtLeast, LevelAtMost, OpponentHeightAtLeast, OpponentHeightAtMost, VspeedAtLeast, VspeedAtMost, Chance,
    OpponentStatus40, RecentStatus40, OpponentStatusClear, RecentStatusClear, ChanceRecent80, SkipTarget,
    OpponentStatus80, StatusTestOpponent, StatusTestRecent80, StatusTestRecent, StatusTestLevel, OpponentStatus10,
    Select1, Select2, Select3, Select4, SelectCases, SelectNextCase, SelectCaseFalse,
};

uint32_t t9_of(const DedaraContext* ctx) { return u32(ctx->t9); }
// Byte 0 at t9 is the command itself, so operands count from 1. Read them before t9 is moved on,
// or they come from the wrong place.
uint32_t operand(const uint8_t* rdram, const DedaraContext* ctx, uint32_t n) { return rd8(rdram, t9_of(ctx) + n); }
uint32_t level(const uint8_t* rdram) { return rd8(rdram, kCpuLevel); }
int32_t opponent_height(const uint8_t* rdram, const DedaraContext* ctx) {
    return rd32s(rdram, u32(ctx->gp) + kObjHeightAboveFloor);
}
// Merges four history bytes, so a bit counts as set if it was set in one or more of them. A test
// for a clear bit therefore needs it clear in all four.
uint32_t recent_status(const uint8_t* rdram, const DedaraContext* ctx) {
    const uint32_t k1 = u32(ctx->k1);
    return rd8(rdram, k1 + kRecStatusHistory) | rd8(rdram, k1 + kRecStatusHistory + 1) |
           rd8(rdram, k1 + kRecStatusHistory + 2) | rd8(rdram, k1 + kRecStatusHistory + 3);
}
void set_t9(DedaraContext* ctx, uint32_t v) { ctx->t9 = reg(v); }
// The pair has two uses. For compare_branch the jump is taken when s5 >= s6, as signed numbers;
// for the status tests s5 is the mask and s6 the value the masked bits must equal.
void set_compare(DedaraContext* ctx, int32_t s5, int32_t s6) {
    ctx->s5 = s5;
    ctx->s6 = s6;
}

}  // namespace

// Runs one test command from the point that start names. On entry t9 points at the command, except
// for the tails that expect it moved on; fp is the own object, gp the opponent's and k1 the record
// with the status history. The paths leave t9 at the target or behind the command and then hand
// over to the dispatcher, or to a condition routine for select kinds 0 to 2. own is the address of
// the entry in use.
static void ai_tests_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own, Start start) {
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x801C1578, 0x801C157A, 0x801C15AA, 0,
        0x801C1580, 0x801C157A, 0x801C15AA, 0,
        0x801C1584, 0x801C157A, 0x801C15AA, 0,
        0x801C15C4, 0x801C15AA, 0,
        0x801C15E0, 0x801C15AA, 0,
        0x801C15E4, 0x801C15AA, 0,
        0x801C15FC, 0x801C15AA, 0,
        0x801C1610, 0x801C15AA, 0,
        0x801C161C, 0x801C15AA, 0,
        0x801C162C, 0x801C15AA, 0,
        0x801C163C, 0x801C15AA, 0,
        0x801C164C, 0x801C15AA, 0,
        0x801C165C, 0x801C15AA, 0,
        0x801C166C, 0x801C15AA, 0,
        0x801C167C, 0x801C157A, 0x801C15AA, 0,
        0x801C16A0, 0x801C158A, 0x801C1592, 0x801C159A, 0x801C15A2, 0x801C15AA, 0,
        0x801C16AC, 0x801C158A, 0x801C1592, 0x801C159A, 0x801C15A2, 0x801C15AA, 0,
        0x801C16B8, 0x801C158A, 0x801C1592, 0x801C159A, 0x801C15A2, 0x801C15AA, 0,
        0x801C16C4, 0x801C158A, 0x801C1592, 0x801C159A, 0x801C15A2, 0x801C15AA, 0,
        0x801C16D0, 0x801C1582, 0x801C158A, 0x801C1592, 0x801C159A, 0x801C15A2, 0x801C15AA, 0,
        0x801C170C, 0x801C15AA, 0,
        0x801C1718, 0x801C158A, 0x801C1592, 0x801C159A, 0x801C15A2, 0x801C15AA, 0,
        0x801C1730, 0x801C158A, 0x801C1592, 0x801C159A, 0x801C15A2, 0x801C15AA, 0,
        0x801C1738, 0x801C158A, 0x801C1592, 0x801C159A, 0x801C15A2, 0x801C15AA, 0,
        0x801C175C, 0x801C158A, 0x801C1592, 0x801C159A, 0x801C15A2, 0x801C15AA, 0,
        0x801C1778, 0x801C158A, 0x801C1592, 0x801C159A, 0x801C15A2, 0x801C15AA, 0,
        0x801C17AC, 0x801C15AA, 0,
        0x801C17BC, 0x801C158A, 0x801C1592, 0x801C159A, 0x801C15A2, 0x801C15AA, 0,
        0x801C17F4, 0x801C158A, 0x801C1592, 0x801C159A, 0x801C15AA, 0,
        0x801C1800, 0x801C158A, 0x801C1592, 0x801C159A, 0x801C15AA, 0,
        0x801C180C, 0x801C158A, 0x801C1592, 0x801C159A, 0x801C15AA, 0,
        0x801C1818, 0x801C158A, 0x801C1592, 0x801C159A, 0x801C15AA, 0,
        0x801C1820, 0x801C158A, 0x801C1592, 0x801C159A, 0x801C15AA, 0,
        0x801C1828, 0x801C158A, 0x801C1592, 0x801C159A, 0x801C15AA, 0,
        0x801C185C, 0x801C158A, 0x801C1592, 0x801C159A, 0x801C15AA, 0,
    };
    // The seven addresses are the call sites in the body below. In the table above, a group opens
    // with an entry's address and closes with 0.
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x801C157A, 0x801C1582, 0x801C158A, 0x801C1592, 0x801C159A, 0x801C15A2,
                           0x801C15AA);
    switch (start) {
        case Start::OpponentByte: ctx->s4 = ctx->gp; goto byte_body;
        case Start::OwnByte: ctx->s4 = ctx->fp; goto byte_body;
        case Start::ByteBody: goto byte_body;
        case Start::InReach:
            // Jumps when the distance is at most operand plus reach, in steps of 256: operand 10
            // and reach 30 give a limit of 10240.
            set_compare(ctx, static_cast<int32_t>((operand(rdram, ctx, 1) + rd8(rdram, kCpuAiReach)) << 8),
                        rd32s(rdram, kPairDistance));
            goto compare_branch;
        case Start::CompareBranch: goto compare_branch;
        case Start::CompareAligned: goto compare_aligned;
        case Start::DistanceAtLeast:
            // The operand counts in steps of 4096 here, not 256 as in the reach test: 3 means
            // 12288.
            set_compare(ctx, rd32s(rdram, kPairDistance), static_cast<int32_t>(operand(rdram, ctx, 1) << 12));
            goto compare_branch;
        case Start::StateAtLeast:
            set_compare(ctx, static_cast<int32_t>(rd8(rdram, u32(ctx->fp) + kExtState)),
                        static_cast<int32_t>(operand(rdram, ctx, 1)));
            goto compare_branch;
        case Start::LevelAtLeast:
            set_compare(ctx, static_cast<int32_t>(level(rdram)), static_cast<int32_t>(operand(rdram, ctx, 1)));
            goto compare_branch;
        case Start::LevelAtMost:
            // The operands are swapped against LevelAtLeast, which turns the shared s5 >= s6 test
            // into level <= operand.
            set_compare(ctx, static_cast<int32_t>(operand(rdram, ctx, 1)), static_cast<int32_t>(level(rdram)));
            goto compare_branch;
        case Start::OpponentHeightAtLeast:
            set_compare(ctx, opponent_height(rdram, ctx), static_cast<int32_t>(operand(rdram, ctx, 1) << 8));
            goto compare_branch;
        case Start::OpponentHeightAtMost:
            set_compare(ctx, static_cast<int32_t>(operand(rdram, ctx, 1) << 8), opponent_height(rdram, ctx));
            goto compare_branch;
        case Start::VspeedAtLeast:
            // The operand is a signed byte, so downward and upward speeds can both be given: 0xFE
            // is -2 and compares as -512. Multiplying avoids a left shift of a negative number.
            set_compare(ctx, rd32s(rdram, u32(ctx->gp) + kObjVerticalVelocity), rd8s(rdram, t9_of(ctx) + 1) * 256);
            goto compare_branch;
        case Start::VspeedAtMost:
            set_compare(ctx, rd8s(rdram, t9_of(ctx) + 1) * 256, rd32s(rdram, u32(ctx->gp) + kObjVerticalVelocity));
            goto compare_branch;
        case Start::Chance:
            // 255 means a certain jump and needs no random draw. As t9 is moved on here, the path
            // joins at compare_aligned; going through compare_branch would add the 8 twice.
            if (operand(rdram, ctx, 1) != 255) goto chance_draw;
            set_t9(ctx, t9_of(ctx) + 8);
            set_compare(ctx, 255, 0);
            goto compare_aligned;
        // With mask 0xC0 and value 0x40, bit 0x40 must be set and bit 0x80 clear: 0x5A passes,
        // 0xDA does not.
        case Start::OpponentStatus40: set_compare(ctx, 0xC0, 0x40); goto status_test_opponent;
        case Start::RecentStatus40: set_compare(ctx, 0xC0, 0x40); goto status_test_recent;
        // Passes only when both upper bits are clear.
        case Start::OpponentStatusClear: set_compare(ctx, 0xC0, 0x00); goto status_test_opponent;
        case Start::RecentStatusClear: set_compare(ctx, 0xC0, 0x00); goto status_test_recent;
        case Start::ChanceRecent80:
            // Tested before the draw, so an opponent off the floor costs no random number.
            if (opponent_height(rdram, ctx) != 0) goto skip_command;
            goto chance_recent_draw;
        case Start::SkipTarget: goto skip_target;
        case Start::OpponentStatus80:
            // While this byte is nonzero the jump is not taken, whatever the status. skip_target
            // only aligns, so the 8 must be added first.
            if (rd8(rdram, kControlLockSecond) != 0) {
                set_t9(ctx, t9_of(ctx) + 8);
                goto skip_target;
            }
            set_compare(ctx, 0x80, 0x80);
            goto status_test_opponent;
        case Start::StatusTestOpponent: goto status_test_opponent;
        case Start::StatusTestRecent80: goto status_test_recent_80;
        case Start::StatusTestRecent: goto status_test_recent;
        case Start::StatusTestLevel: goto status_test_level;
        case Start::OpponentStatus10: {
            // Read before t9 moves, since the operand belongs to the current command.
            const uint32_t l = operand(rdram, ctx, 1);
            set_t9(ctx, (t9_of(ctx) + 8) & ~3u);
            // Unlike in status_test_level, the level is checked before the flag. Both failures
            // continue behind the command; they differ only in which dispatcher entry they use.
            if (l > level(rdram)) goto next;
            if ((rd8(rdram, u32(ctx->gp) + kObjFlags) & 0x10u) == 0) goto dispatch_loaded;
            set_t9(ctx, rd32(rdram, t9_of(ctx) - 4));
            goto next;
        }
        // a3 is the number of cases and t1 the address of their target words, still unaligned. The
        // added 4, 6 or 8 makes room for the command byte and one kind byte per case: Select4 at
        // 0x102 fills 0x102 to 0x106, and 0x10A aligned down gives 0x108.
        case Start::Select1: ctx->a3 = 1; ctx->t1 = reg(t9_of(ctx) + 4); goto select_cases;
        case Start::Select2: ctx->a3 = 2; ctx->t1 = reg(t9_of(ctx) + 6); goto select_cases;
        case Start::Select3: ctx->a3 = 3; ctx->t1 = reg(t9_of(ctx) + 6); goto select_cases;
        case Start::Select4: ctx->a3 = 4; ctx->t1 = reg(t9_of(ctx) + 8); goto select_cases;
        case Start::SelectCases: goto select_cases;
        case Start::SelectNextCase: goto select_next_case;
        case Start::SelectCaseFalse: goto select_case_false;
    }

byte_body: {
    uint32_t o = operand(rdram, ctx, 1);
    // Offset 41 is redirected, so a script that names it tests the byte at 40.
    if (o == 41) o = 40;
    const uint32_t b = rd8(rdram, u32(ctx->s4) + o);
    const uint32_t m = operand(rdram, ctx, 2);
    const uint32_t v = operand(rdram, ctx, 3);
    // This command has four bytes before its target, so it adds 10 where the two-byte commands add
    // 8. At 0x102 that gives 0x10C, with the target word at 0x108; adding 8 would put the target
    // at 0x104, on top of the last two operands.
    set_t9(ctx, (t9_of(ctx) + 10) & ~3u);
    // Jumps when the masked byte equals operand 3. A value with bits outside the mask can never
    // match.
    if ((b & m) == v) set_t9(ctx, rd32(rdram, t9_of(ctx) - 4));
    goto next;
}

chance_draw:
    DEDARA_CALL_VRAM(0x801C157A, fight_callee::kGameRandom);
    // The operand is read after the draw, so t9 must survive the call. Operand 127 jumps for
    // random bytes 0 to 127, half of the 256 values; operand 0 still jumps on a 0.
    set_compare(ctx, static_cast<int32_t>(operand(rdram, ctx, 1)), static_cast<int32_t>(u32(ctx->a2) & 0xFFu));
compare_branch:
    // Together with the alignment below, this finds the end of the command: from 0x100 or 0x102 t9
    // becomes 0x108, and the target word lies just before it at 0x104.
    set_t9(ctx, t9_of(ctx) + 8);
compare_aligned:
    set_t9(ctx, t9_of(ctx) & ~3u);
    // Equal values jump. The casts keep the comparison signed, which negative speeds need.
    if (static_cast<int32_t>(ctx->s5) < static_cast<int32_t>(ctx->s6)) goto next;
    set_t9(ctx, rd32(rdram, t9_of(ctx) - 4));
    goto next;

chance_recent_draw:
    DEDARA_CALL_VRAM(0x801C1582, fight_callee::kGameRandom);
    // Goes on when the random byte is at most five times the level: level 10 passes for 0 to 50,
    // 51 of 256 values. From level 51 on the draw cannot fail.
    if (level(rdram) * 5u < (u32(ctx->a2) & 0xFFu)) goto skip_command;
status_test_recent_80:
    // The height is tested again because ai_status_test_recent_80 enters here without passing the
    // check in ChanceRecent80.
    if (rd8(rdram, kControlLockSecond) != 0 || opponent_height(rdram, ctx) != 0) {
        set_t9(ctx, t9_of(ctx) + 8);
        goto skip_target;
    }
    set_compare(ctx, 0x80, 0x80);
    ctx->s4 = recent_status(rdram, ctx);
    goto status_test_level;

skip_command:
    set_t9(ctx, t9_of(ctx) + 8);
// Expects t9 already advanced by 8 and steps over the target without reading it.
skip_target:
    set_t9(ctx, t9_of(ctx) & ~3u);
    goto next;

status_test_opponent:
    ctx->s4 = rd8(rdram, u32(ctx->gp) + kObjFlags);
    goto status_test_level;
status_test_recent:
    ctx->s4 = recent_status(rdram, ctx);
status_test_level: {
    // Needs the status bits in s4, the mask in s5, the wanted value in s6, and t9 still at the
    // command.
    ctx->s4 = ctx->s4 & ctx->s5;
    const uint32_t l = operand(rdram, ctx, 1);
    set_t9(ctx, (t9_of(ctx) & ~3u) + 8);
    // The jump needs both a status match and a level of at least operand 1. A mismatch and a level
    // that is too low both continue behind the target.
    if (ctx->s4 != ctx->s6) goto next;
    if (l > level(rdram)) goto dispatch_loaded;
    set_t9(ctx, rd32(rdram, t9_of(ctx) - 4));
    goto next;
}

select_cases:
    ctx->t1 = reg(u32(ctx->t1) & ~3u);
select_next_case:
    // Operand 1 is the kind of the case under test, because t9 moves one byte further with each
    // failed case. Cases are tried in order and the first true one decides.
    switch (operand(rdram, ctx, 1)) {
        case 0: goto select_kind0;
        case 1: goto select_kind1;
        case 2: goto select_kind2;
        default: break;
    }
    // Kinds from 3 up share this test: the case is true while the 16-bit countdown, found two
    // strides below the own object, is not 0.
    if (rd16(rdram, u32(ctx->fp) - 2u * fight_ram::kPlayerExtStride + kExtDamageLogCountdown) != 0) {
        set_t9(ctx, rd32(rdram, u32(ctx->t1)));
        goto next;
    }
    // select_case_false does not lower a3 itself, so whoever enters there must have done it. Kinds
    // 0 to 2 pass a3 on to their condition routine unlowered.
    ctx->a3 = reg(u32(ctx->a3) - 1u);
select_case_false:
    // t1 steps to the next target together with the kind byte. Select2 at 0x100 has its kinds at
    // 0x101 and 0x102 and its targets at 0x104 and 0x108; if both cases fail, t1 ends at 0x10C,
    // where the script continues.
    ctx->t1 = reg(u32(ctx->t1) + 4u);
    if (u32(ctx->a3) == 0) {
        ctx->t9 = ctx->t1;
        goto next;
    }
    set_t9(ctx, t9_of(ctx) + 1);
    goto select_next_case;

select_kind0:
    // The condition routine takes over from here with t9, t1 and a3 as they stand. The return
    // keeps control from running on into the next kind.
    DEDARA_CALL_VRAM(0x801C158A, c::kAiCondFlagClear);
    return;
select_kind1:
    DEDARA_CALL_VRAM(0x801C1592, c::kAiCondAhead);
    return;
select_kind2:
    DEDARA_CALL_VRAM(0x801C159A, c::kAiCondBehind);
    return;

dispatch_loaded:
    // cpu_ai_dispatch_loaded takes the command byte in s7, so it is fetched here from the new t9.
    ctx->s7 = rd8(rdram, t9_of(ctx));
    DEDARA_CALL(0x801C15A2, 0x801C0B5C, cpu_ai_dispatch_loaded);
    return;
next:
    DEDARA_CALL(0x801C15AA, 0x801C0B58, cpu_ai_next_command);
}

void ai_cmd_jump_if_opponent_byte(uint8_t* rdram, DedaraContext* ctx) { ai_tests_from(rdram, ctx, 0x801C1578, Start::OpponentByte); }
void ai_cmd_jump_if_own_byte(uint8_t* rdram, DedaraContext* ctx) { ai_tests_from(rdram, ctx, 0x801C1580, Start::OwnByte); }
// The caller puts the base address of the object to test in s4.
void ai_byte_test_body(uint8_t* rdram, DedaraContext* ctx) { ai_tests_from(rdram, ctx, 0x801C1584, Start::ByteBody); }
void ai_cmd_jump_if_in_reach(uint8_t* rdram, DedaraContext* ctx) { ai_tests_from(rdram, ctx, 0x801C15C4, Start::InReach); }
void ai_compare_branch(uint8_t* rdram, DedaraContext* ctx) { ai_tests_from(rdram, ctx, 0x801C15E0, Start::CompareBranch); }
// For callers that have already added 8 to t9; ai_compare_branch does that step itself.
void ai_compare_branch_aligned(uint8_t* rdram, DedaraContext* ctx) { ai_tests_from(rdram, ctx, 0x801C15E4, Start::CompareAligned); }
void ai_cmd_jump_if_distance_at_least(uint8_t* rdram, DedaraContext* ctx) { ai_tests_from(rdram, ctx, 0x801C15FC, Start::DistanceAtLeast); }
void ai_cmd_jump_if_state_at_least(uint8_t* rdram, DedaraContext* ctx) { ai_tests_from(rdram, ctx, 0x801C1610, Start::StateAtLeast); }
void ai_cmd_jump_if_level_at_least(uint8_t* rdram, DedaraContext* ctx) { ai_tests_from(rdram, ctx, 0x801C161C, Start::LevelAtLeast); }
void ai_cmd_jump_if_level_at_most(uint8_t* rdram, DedaraContext* ctx) { ai_tests_from(rdram, ctx, 0x801C162C, Start::LevelAtMost); }
void ai_cmd_jump_if_opponent_height_at_least(uint8_t* rdram, DedaraContext* ctx) { ai_tests_from(rdram, ctx, 0x801C163C, Start::OpponentHeightAtLeast); }
void ai_cmd_jump_if_opponent_height_at_most(uint8_t* rdram, DedaraContext* ctx) { ai_tests_from(rdram, ctx, 0x801C164C, Start::OpponentHeightAtMost); }
void ai_cmd_jump_if_opponent_vspeed_at_least(uint8_t* rdram, DedaraContext* ctx) { ai_tests_from(rdram, ctx, 0x801C165C, Start::VspeedAtLeast); }
void ai_cmd_jump_if_opponent_vspeed_at_most(uint8_t* rdram, DedaraContext* ctx) { ai_tests_from(rdram, ctx, 0x801C166C, Start::VspeedAtMost); }
void ai_cmd_jump_by_chance(uint8_t* rdram, DedaraContext* ctx) { ai_tests_from(rdram, ctx, 0x801C167C, Start::Chance); }
void ai_cmd_jump_if_opponent_status_40(uint8_t* rdram, DedaraContext* ctx) { ai_tests_from(rdram, ctx, 0x801C16A0, Start::OpponentStatus40); }
void ai_cmd_jump_if_recent_status_40(uint8_t* rdram, DedaraContext* ctx) { ai_tests_from(rdram, ctx, 0x801C16AC, Start::RecentStatus40); }
void ai_cmd_jump_if_opponent_status_clear(uint8_t* rdram, DedaraContext* ctx) { ai_tests_from(rdram, ctx, 0x801C16B8, Start::OpponentStatusClear); }
void ai_cmd_jump_if_recent_status_clear(uint8_t* rdram, DedaraContext* ctx) { ai_tests_from(rdram, ctx, 0x801C16C4, Start::RecentStatusClear); }
void ai_cmd_jump_if_chance_recent_80(uint8_t* rdram, DedaraContext* ctx) { ai_tests_from(rdram, ctx, 0x801C16D0, Start::ChanceRecent80); }
void ai_skip_target(uint8_t* rdram, DedaraContext* ctx) { ai_tests_from(rdram, ctx, 0x801C170C, Start::SkipTarget); }
void ai_cmd_jump_if_opponent_status_80(uint8_t* rdram, DedaraContext* ctx) { ai_tests_from(rdram, ctx, 0x801C1718, Start::OpponentStatus80); }
// Mask and wanted value come from the caller in s5 and s6; only the status is loaded here.
void ai_status_test_opponent(uint8_t* rdram, DedaraContext* ctx) { ai_tests_from(rdram, ctx, 0x801C1730, Start::StatusTestOpponent); }
void ai_status_test_recent_80(uint8_t* rdram, DedaraContext* ctx) { ai_tests_from(rdram, ctx, 0x801C1738, Start::StatusTestRecent80); }
void ai_status_test_recent(uint8_t* rdram, DedaraContext* ctx) { ai_tests_from(rdram, ctx, 0x801C175C, Start::StatusTestRecent); }
void ai_status_test_level(uint8_t* rdram, DedaraContext* ctx) { ai_tests_from(rdram, ctx, 0x801C1778, Start::StatusTestLevel); }
// The same test as ai_cmd_jump_if_level_at_least under a second address, so both share one Start
// value and differ only in own.
void ai_cmd_jump_if_level_at_least_alt(uint8_t* rdram, DedaraContext* ctx) { ai_tests_from(rdram, ctx, 0x801C17AC, Start::LevelAtLeast); }
void ai_cmd_jump_if_opponent_status_10(uint8_t* rdram, DedaraContext* ctx) { ai_tests_from(rdram, ctx, 0x801C17BC, Start::OpponentStatus10); }
void ai_cmd_select_1(uint8_t* rdram, DedaraContext* ctx) { ai_tests_from(rdram, ctx, 0x801C17F4, Start::Select1); }
void ai_cmd_select_2(uint8_t* rdram, DedaraContext* ctx) { ai_tests_from(rdram, ctx, 0x801C1800, Start::Select2); }
void ai_cmd_select_3(uint8_t* rdram, DedaraContext* ctx) { ai_tests_from(rdram, ctx, 0x801C180C, Start::Select3); }
void ai_cmd_select_4(uint8_t* rdram, DedaraContext* ctx) { ai_tests_from(rdram, ctx, 0x801C1818, Start::Select4); }
// Needs a3 and t1 set; t1 may be unaligned here, whereas ai_select_next_case uses it as it is.
void ai_select_cases(uint8_t* rdram, DedaraContext* ctx) { ai_tests_from(rdram, ctx, 0x801C1820, Start::SelectCases); }
void ai_select_next_case(uint8_t* rdram, DedaraContext* ctx) { ai_tests_from(rdram, ctx, 0x801C1828, Start::SelectNextCase); }
// Entry for a condition that turned out false: a3 must already be lowered, while t1 and t9 still
// belong to the failed case.
void ai_select_case_false(uint8_t* rdram, DedaraContext* ctx) { ai_tests_from(rdram, ctx, 0x801C185C, Start::SelectCaseFalse); }

// The address registered for a wrapper must equal the own value it passes to ai_tests_from, so
// change the two together.
DEDARA_REGISTER(kSectionFight, 0x801C1578, dedara::kSizeToNext, ai_cmd_jump_if_opponent_byte);
DEDARA_REGISTER(kSectionFight, 0x801C1580, dedara::kSizeToNext, ai_cmd_jump_if_own_byte);
DEDARA_REGISTER(kSectionFight, 0x801C1584, dedara::kSizeToNext, ai_byte_test_body);
DEDARA_REGISTER(kSectionFight, 0x801C15C4, dedara::kSizeToNext, ai_cmd_jump_if_in_reach);
DEDARA_REGISTER(kSectionFight, 0x801C15E0, dedara::kSizeToNext, ai_compare_branch);
DEDARA_REGISTER(kSectionFight, 0x801C15E4, dedara::kSizeToNext, ai_compare_branch_aligned);
DEDARA_REGISTER(kSectionFight, 0x801C15FC, dedara::kSizeToNext, ai_cmd_jump_if_distance_at_least);
DEDARA_REGISTER(kSectionFight, 0x801C1610, dedara::kSizeToNext, ai_cmd_jump_if_state_at_least);
DEDARA_REGISTER(kSectionFight, 0x801C161C, dedara::kSizeToNext, ai_cmd_jump_if_level_at_least);
DEDARA_REGISTER(kSectionFight, 0x801C162C, dedara::kSizeToNext, ai_cmd_jump_if_level_at_most);
DEDARA_REGISTER(kSectionFight, 0x801C163C, dedara::kSizeToNext, ai_cmd_jump_if_opponent_height_at_least);
DEDARA_REGISTER(kSectionFight, 0x801C164C, dedara::kSizeToNext, ai_cmd_jump_if_opponent_height_at_most);
DEDARA_REGISTER(kSectionFight, 0x801C165C, dedara::kSizeToNext, ai_cmd_jump_if_opponent_vspeed_at_least);
DEDARA_REGISTER(kSectionFight, 0x801C166C, dedara::kSizeToNext, ai_cmd_jump_if_opponent_vspeed_at_most);
DEDARA_REGISTER(kSectionFight, 0x801C167C, dedara::kSizeToNext, ai_cmd_jump_by_chance);
DEDARA_REGISTER(kSectionFight, 0x801C16A0, dedara::kSizeToNext, ai_cmd_jump_if_opponent_status_40);
DEDARA_REGISTER(kSectionFight, 0x801C16AC, dedara::kSizeToNext, ai_cmd_jump_if_recent_status_40);
DEDARA_REGISTER(kSectionFight, 0x801C16B8, dedara::kSizeToNext, ai_cmd_jump_if_opponent_status_clear);
DEDARA_REGISTER(kSectionFight, 0x801C16C4, dedara::kSizeToNext, ai_cmd_jump_if_recent_status_clear);
DEDARA_REGISTER(kSectionFight, 0x801C16D0, dedara::kSizeToNext, ai_cmd_jump_if_chance_recent_80);
DEDARA_REGISTER(kSectionFight, 0x801C170C, dedara::kSizeToNext, ai_skip_target);
DEDARA_REGISTER(kSectionFight, 0x801C1718, dedara::kSizeToNext, ai_cmd_jump_if_opponent_status_80);
DEDARA_REGISTER(kSectionFight, 0x801C1730, dedara::kSizeToNext, ai_status_test_opponent);
DEDARA_REGISTER(kSectionFight, 0x801C1738, dedara::kSizeToNext, ai_status_test_recent_80);
DEDARA_REGISTER(kSectionFight, 0x801C175C, dedara::kSizeToNext, ai_status_test_recent);
DEDARA_REGISTER(kSectionFight, 0x801C1778, dedara::kSizeToNext, ai_status_test_level);
DEDARA_REGISTER(kSectionFight, 0x801C17AC, dedara::kSizeToNext, ai_cmd_jump_if_level_at_least_alt);
DEDARA_REGISTER(kSectionFight, 0x801C17BC, dedara::kSizeToNext, ai_cmd_jump_if_opponent_status_10);
DEDARA_REGISTER(kSectionFight, 0x801C17F4, dedara::kSizeToNext, ai_cmd_select_1);
DEDARA_REGISTER(kSectionFight, 0x801C1800, dedara::kSizeToNext, ai_cmd_select_2);
DEDARA_REGISTER(kSectionFight, 0x801C180C, dedara::kSizeToNext, ai_cmd_select_3);
DEDARA_REGISTER(kSectionFight, 0x801C1818, dedara::kSizeToNext, ai_cmd_select_4);
DEDARA_REGISTER(kSectionFight, 0x801C1820, dedara::kSizeToNext, ai_select_cases);
DEDARA_REGISTER(kSectionFight, 0x801C1828, dedara::kSizeToNext, ai_select_next_case);
DEDARA_REGISTER(kSectionFight, 0x801C185C, dedara::kSizeToNext, ai_select_case_false);

}  // namespace bmk::translated
