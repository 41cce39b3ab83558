// Command-move recognition. `move_command_match` walks the fighter's move list for the
// stance column, fires the records whose trigger buttons changed this frame and tries each
// record's sequences against the input history from the current frame backwards, element
// by element from the last one. The first sequence that matches goes to start arbitration,
// which starts the move, refuses it or keeps it pending for a retry.
//
// The matcher is one routine with many entries; its working set lives in the register
// record, so each entry runs alone. Condition elements hand over to their handler, which
// carries on at one of the matcher's entries: one host level per condition element.
// Script data bounds every walk: a list without an end record, a sequence without a
// terminator or a window list without its 0 byte stops the program with a message.
#include <atomic>
#include <cstdio>

#include "fight_kit.h"
#include "translated/ai/ai_ram.h"
#include "translated/fight/collision.h"
#include "translated/fight/move_match.h"

namespace bmk::translated {

using namespace fight;
using namespace move_ram;

namespace {

constexpr uint32_t kAttackButtons = 0x3Fu;
// An input word keeps the six attack buttons in bits 0 to 5 and the four directions in bits 6 to
// 9.
constexpr uint32_t kDirectionBits = 0x3C0u;
// Keeps a byte offset inside a 1024-byte ring of 256 four-byte entries. It also wraps offsets that
// went below zero: -4 becomes 0x3FC, the last entry.
constexpr uint32_t kRingMask = 0x3FCu;
constexpr uint32_t kHoldPassedBit = 0x80u;
constexpr uint32_t kDenyListBit = 0x80u;
// The low six bits of the status kind pick the window list and bit 0x80 picks how the list is
// read. Bit 0x40 plays no part in either choice.
constexpr uint32_t kWindowIndexBits = 0x3Fu;
constexpr uint32_t kFightersRestartHandler = 11u;
constexpr uint32_t kOwnedObjectHandler = 18u;

// Fields of `player_ext` and `fight_object`.
using fight_ram::kExtBusy;
using fight_ram::kExtComboOpenerCopy;
using fight_ram::kExtConditionByte;
using fight_ram::kExtFreezeHold;
using fight_ram::kExtGauge;
using fight_ram::kExtGaugeCopy;
using fight_ram::kExtHealthMinBlock;
using fight_ram::kExtInputEvents;
using fight_ram::kExtLatch;
using fight_ram::kExtLinkCountdown;
using fight_ram::kExtLinkValue;
using fight_ram::kExtNearGate;
using fight_ram::kExtPendingMoveParam;
using fight_ram::kExtPendingTrigger;
using fight_ram::kExtReactionTimer;
using fight_ram::kExtStateHint;
using fight_ram::kExtStatusParam;
using fight_ram::kExtStatusRequest;

using fight_ram::kObjActionCount;
using fight_ram::kObjComboAllowance;
using fight_ram::kObjEffectCounter;
using fight_ram::kObjFacing;
using fight_ram::kObjFlags;
using fight_ram::kObjHeightAboveFloor;
using fight_ram::kObjKnockoutVoiceDue;
using fight_ram::kObjLaunchWatched;
using fight_ram::kObjMoveByte;
using fight_ram::kObjMoveGate;
using fight_ram::kObjOwner;
using fight_ram::kObjPendingExtra;
using fight_ram::kObjPendingRelease;
using fight_ram::kObjReleaseFlags;
using fight_ram::kObjSecondStatusLevel;
using fight_ram::kObjSpawnCountdown;
using fight_ram::kObjStatusCompanion;
using fight_ram::kObjStatusKind;
using fight_ram::kObjStatusLevel;
using fight_ram::kObjStruggle;

// Anything that is not slot 0 gets slot 0 as its opponent, so the answer is meaningful for the two
// fighters only.
uint32_t opponent_of(uint32_t fp) { return fp == slot_address(0) ? slot_address(1) : slot_address(0); }
// Distance in units of 256 less the opponent's width from the table. A distance of 0x5800 and a
// width of 0x20 give 0x58 - 0x20 = 56. The result may wrap below zero; callers judge the sign of
// the difference they build from it.
uint32_t gap_to(const uint8_t* rdram, uint32_t opponent) {
    const int32_t distance = rd32s(rdram, kPairDistance);
    return static_cast<uint32_t>((distance >> 8) - static_cast<int32_t>(rd8(rdram, kHandlerWidthTable + rd8(rdram, opponent))));
}
// `t2` points just past the current three-byte element, so the code lies at -3, the first operand
// at -2 and the second at -1. Handlers must read operands before they move `t2`.
uint32_t b1_of(const uint8_t* rdram, const DedaraContext* ctx) { return rd8(rdram, u32(ctx->t2) - 2); }
uint32_t b2_of(const uint8_t* rdram, const DedaraContext* ctx) { return rd8(rdram, u32(ctx->t2) - 1); }
void set_t5(DedaraContext* ctx, uint32_t v) { ctx->t5 = reg(v); }

// Walk bounds of the call in progress on this thread.
thread_local uint32_t t_records = 0;
// These counters last across the nested calls between matcher and condition handlers, which
// re-enter the matcher for each condition. Being per thread, they bound the whole walk; they are
// reset at the top entry and at the retry entry only.
thread_local uint32_t t_conditions = 0;
// Kept for error messages. Entries other than the top one do not set it, so they report the list
// of the last full walk on this thread.
thread_local uint32_t t_list = 0;

[[noreturn]] void script_broken(const char* text) { dedara::fatal_error("move_command_match", __LINE__, text); }

void note_once(std::atomic<bool>& said, const char* text) {
    // `exchange` lets exactly one caller see false, so each message is printed once per run.
    // Relaxed order is enough because no other data depends on the flag.
    if (!said.exchange(true, std::memory_order_relaxed)) std::fprintf(stderr, "[bmk] move scripts: %s\n", text);
}
std::atomic<bool> g_said_undefined_code{false};
std::atomic<bool> g_said_empty_record{false};
std::atomic<bool> g_said_page_zero{false};

// An address that script data names: game RAM (console RAM and the mod areas above it) or
// a mapped page of the TLB-mapped segments. Anything else is broken data.
uint32_t script_address(const uint8_t* rdram, uint32_t fp, uint32_t address, const char* what) {
    constexpr uint32_t kRamFirst = 0x80000000u;
    constexpr uint32_t kRamLimit = 0x81000000u;
    constexpr uint32_t kMappedLimit = 0x01000000u;
    if (address >= kRamFirst && address < kRamLimit) return address;
    // The range test must come first: it keeps the page index at 0xFFF or below before the page
    // table is read. A negative slot means the page is not mapped.
    if (address < kMappedLimit && dedara::tlb_page_table.slot[address >> 12] >= 0) return address;
    char text[200];
    std::snprintf(text, sizeof text, "the %s address %08X of handler %u (move list at %08X) lies outside game RAM", what,
                  address, rd8(rdram, fp + kObjHandler), t_list);
    script_broken(text);
}

// The test value and mask of an input element of code `code` (below 224).
void element_pattern(const uint8_t* rdram, uint32_t base, uint32_t code, uint32_t& v, uint32_t& k) {
    if (code < 64) {
        // Codes 0 to 10 compare all four direction bits with the table entry. Codes 11 to 63 use
        // the entry ten lower and check just the bits set in it. So codes 4 and 14 share entry 4,
        // but 14 also accepts further directions held with it.
        if (code <= 10) {
            v = rd16(rdram, base + 2 * code);
            k = kDirectionBits;
        } else {
            v = rd16(rdram, base + 2 * code - 20);
            k = v;
        }
    } else {
        // Codes 64 to 127 want exactly these attack buttons, codes from 128 want at least these.
        // 0x41 fits when button bit 0 is held alone; 0x81 fits whatever else is held. Code 64 asks
        // for no attack button at all.
        v = code & kAttackButtons;
        k = code < 128 ? kAttackButtons : v;
    }
}

}  // namespace

void empty_return_801BB918(uint8_t* rdram, DedaraContext* ctx) { DEDARA_PROLOGUE(0x801BB918); }

// The matcher's body from the entry `own`.
static void move_match_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own) {
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x801BB920, 0x801BB922, 0x801BB92A, 0x801BB932, 0x801BB93A, 0x801BB942, 0x801BB94A, 0x801BB952, 0x801BB95A,
        0x801BB962, 0x801BB96A, 0x801BB972, 0x801BB97A, 0x801BB982, 0x801BB98A, 0x801BB992, 0x801BB99A, 0x801BB9A2,
        0x801BB9AA, 0x801BB9B2, 0x801BB9BA, 0x801BB9C2, 0x801BB9CA, 0x801BB9D2, 0x801BB9DA, 0x801BB9E2, 0,
        0x801BB948, 0x801BB922, 0x801BB92A, 0x801BB932, 0x801BB93A, 0x801BB942, 0x801BB94A, 0x801BB952, 0x801BB95A,
        0x801BB962, 0x801BB96A, 0x801BB972, 0x801BB97A, 0x801BB982, 0x801BB98A, 0x801BB992, 0x801BB99A, 0x801BB9A2,
        0x801BB9AA, 0x801BB9B2, 0x801BB9BA, 0x801BB9C2, 0x801BB9CA, 0x801BB9D2, 0x801BB9DA, 0x801BB9E2, 0,
        0x801BB9E8, 0,
        0x801BB9EC, 0,
        0x801BB9F8, 0,
        0x801BBA18, 0x801BB922, 0x801BB92A, 0x801BB932, 0x801BB93A, 0x801BB942, 0x801BB94A, 0x801BB952, 0x801BB95A,
        0x801BB962, 0x801BB96A, 0x801BB972, 0x801BB97A, 0x801BB982, 0x801BB98A, 0x801BB992, 0x801BB99A, 0x801BB9A2,
        0x801BB9AA, 0x801BB9B2, 0x801BB9BA, 0x801BB9C2, 0x801BB9CA, 0x801BB9D2, 0x801BB9DA, 0x801BB9E2, 0,
        0x801BBA20, 0x801BB922, 0x801BB92A, 0x801BB932, 0x801BB93A, 0x801BB942, 0x801BB94A, 0x801BB952, 0x801BB95A,
        0x801BB962, 0x801BB96A, 0x801BB972, 0x801BB97A, 0x801BB982, 0x801BB98A, 0x801BB992, 0x801BB99A, 0x801BB9A2,
        0x801BB9AA, 0x801BB9B2, 0x801BB9BA, 0x801BB9C2, 0x801BB9CA, 0x801BB9D2, 0x801BB9DA, 0x801BB9E2, 0,
        0x801BBAEC, 0,
        0x801BBCE0, 0x801BB922, 0x801BB92A, 0x801BB932, 0x801BB93A, 0x801BB942, 0x801BB94A, 0x801BB952, 0x801BB95A,
        0x801BB962, 0x801BB96A, 0x801BB972, 0x801BB97A, 0x801BB982, 0x801BB98A, 0x801BB992, 0x801BB99A, 0x801BB9A2,
        0x801BB9AA, 0x801BB9B2, 0x801BB9BA, 0x801BB9C2, 0x801BB9CA, 0x801BB9D2, 0x801BB9DA, 0x801BB9E2, 0,
        0x801BBD70, 0x801BB922, 0x801BB92A, 0x801BB932, 0x801BB93A, 0x801BB942, 0x801BB94A, 0x801BB952, 0x801BB95A,
        0x801BB962, 0x801BB96A, 0x801BB972, 0x801BB97A, 0x801BB982, 0x801BB98A, 0x801BB992, 0x801BB99A, 0x801BB9A2,
        0x801BB9AA, 0x801BB9B2, 0x801BB9BA, 0x801BB9C2, 0x801BB9CA, 0x801BB9D2, 0x801BB9DA, 0x801BB9E2, 0,
        0x801BBD78, 0x801BB922, 0x801BB92A, 0x801BB932, 0x801BB93A, 0x801BB942, 0x801BB94A, 0x801BB952, 0x801BB95A,
        0x801BB962, 0x801BB96A, 0x801BB972, 0x801BB97A, 0x801BB982, 0x801BB98A, 0x801BB992, 0x801BB99A, 0x801BB9A2,
        0x801BB9AA, 0x801BB9B2, 0x801BB9BA, 0x801BB9C2, 0x801BB9CA, 0x801BB9D2, 0x801BB9DA, 0x801BB9E2, 0,
    };
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x801BB922, 0x801BB92A, 0x801BB932, 0x801BB93A, 0x801BB942, 0x801BB94A,
                           0x801BB952, 0x801BB95A, 0x801BB962, 0x801BB96A, 0x801BB972, 0x801BB97A, 0x801BB982,
                           0x801BB98A, 0x801BB992, 0x801BB99A, 0x801BB9A2, 0x801BB9AA, 0x801BB9B2, 0x801BB9BA,
                           0x801BB9C2, 0x801BB9CA, 0x801BB9D2, 0x801BB9DA, 0x801BB9E2);
    // Each entry jumps straight to its label and relies on the caller having left the working set
    // in the registers. The address 0x801BB920 has no case: it takes the default and runs the
    // set-up below.
    switch (own) {
        case 0x801BB948u: goto record_test;
        case 0x801BB9E8u: goto match_none;
        case 0x801BB9ECu: goto clear_trigger;
        case 0x801BB9F8u: goto drop_restore;
        case 0x801BBA18u: goto sequence_start;
        case 0x801BBA20u: goto sequence_done;
        case 0x801BBAECu:
            t_records = 0;
            t_conditions = 0;
            goto retry;
        case 0x801BBCE0u: goto element_next;
        case 0x801BBD70u: goto element_verdict;
        case 0x801BBD78u: goto sequence_fail;
        default: break;
    }
    // Entry: keep the gauge, find the move list.
    {
        const uint32_t fp = u32(ctx->fp);
        t_records = 0;
        t_conditions = 0;
        // Saved before any sequence is tried, because `move_cond_spend_gauge` lowers the original
        // while matching is still under way. The refusal after a 255 terminator puts this copy
        // back.
        wr8(rdram, ext_of(fp) + kExtGaugeCopy, rd8(rdram, ext_of(fp) + kExtComboOpenerCopy));
        // Each handler has 16 bytes in the table, which is four list pointers, one per stance
        // column. Masking `a0` with 3 keeps the column within them.
        t_list = rd32(rdram, kMoveListTable + 16 * rd8(rdram, fp + kObjHandler) + 4 * (u32(ctx->a0) & 3u));
        ctx->a1 = reg(script_address(rdram, fp, t_list, "move list"));
    }
record_test: {
    const uint32_t fp = u32(ctx->fp);
    const uint32_t rec = u32(ctx->a1);
    // Counted for each record visited, including those reached again through a condition handler's
    // re-entry.
    if (++t_records > kMoveRecordLimit) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "the move list of handler %u at %08X has no end record within %u records (now at %08X)",
                      rd8(rdram, fp + kObjHandler), t_list, kMoveRecordLimit, rec);
        script_broken(text);
    }
    const uint32_t mask = rd8(rdram, rec + 0);
    const uint32_t count = rd8(rdram, rec + 1);
    const uint32_t release = rd8(rdram, rec + 2);
    ctx->s3 = reg(count);
    ctx->t8 = reg(release);
    // A record has a trigger mask, a sequence count, a release flag and a hold length, followed by
    // one pointer per sequence. The release flag decides whether the mask is tested against `v1`
    // or `t9`.
    uint32_t bits = (release == 0 ? u32(ctx->v1) : u32(ctx->t9)) & mask;
    if (bits == 0) goto not_fired;
    if (release != 0) {
        const uint32_t frames = rd8(rdram, rec + 3);
        const uint32_t ring = kInputHistory + (fp - kFightObject) * 4;
        // Adding 1016 steps back two entries in the ring, and adding 1020 steps back one. With the
        // index at 4 the start is 1020, the last entry. The newest entry, at index - 4, is left
        // out, because the buttons have just been let go there.
        uint32_t o = (rd32(rdram, kInputHistoryIndex) + 1016u) & kRingMask;
        for (uint32_t j = 0; j < frames; ++j) {
            // All the mask's buttons must be down in each of the `frames` entries; one gap rejects
            // the record. A hold length of 0 skips the test and leaves the 0x80 mark off.
            if ((rd16(rdram, ring + o) & mask) != mask) goto not_fired;
            o = (o + 1020u) & kRingMask;
        }
        if (frames != 0) bits |= kHoldPassedBit;
    }
    if (count == 0) {
        // A record that fires without sequences is broken data: it ends the walk as the end
        // record does.
        note_once(g_said_empty_record, "a record fired with no sequences; the walk ends with no move");
        goto match_none;
    }
    wr8(rdram, ext_of(fp) + kExtInputEvents, bits);
    wr8(rdram, kMatchTriggerMask, mask);
    goto sequence_start;
not_fired:
    // A count of 0 marks the end record. Otherwise the next record follows the header and the
    // pointers: with 3 sequences it is 4 + 12 = 16 bytes further on.
    if (count == 0) goto match_none;
    ctx->a1 = reg(rec + 4 + 4 * count);
    goto record_test;
}
match_none:
    // -1 in `a2` tells the caller that there is no move. Control runs on into the next label,
    // which can also be entered alone to drop the trigger and leave `a2` as it is.
    ctx->a2 = -1;
clear_trigger:
    wr8(rdram, ext_of(u32(ctx->fp)) + kExtInputEvents, 0);
    return;
drop_restore:
    wr8(rdram, ext_of(u32(ctx->fp)) + kExtInputEvents, 0);
    // `a2` carries the gauge value to restore, so it has to be stored before it is overwritten
    // with the no-move result.
    wr8(rdram, ext_of(u32(ctx->fp)) + kExtComboOpenerCopy, u32(ctx->a2));
    ctx->a2 = -1;
    return;

sequence_start: {
    const uint32_t fp = u32(ctx->fp);
    // The pointer is read at `a1` + 4 for every sequence, because `a1` itself moves on by 4 after
    // each failure. It stands on the record header for the first sequence only.
    const uint32_t start = script_address(rdram, fp, rd32(rdram, u32(ctx->a1) + 4), "move sequence");
    ctx->t3 = reg(start);
    // A facing of 0 or below selects the mirrored half of the direction table, so one sequence
    // serves both sides of the screen.
    ctx->s0 = reg(rd8s(rdram, fp + kObjFacing) > 0 ? kDirectionCodeTable : kDirectionCodeTable + kDirectionMirrorBytes);
    uint32_t p = start;
    // Finds the terminator first, since elements are matched from the last one back to the first.
    // Its two operand bytes are the move number and an extra byte, loaded into `a2` and `s4`
    // below.
    for (uint32_t n = 0; rd8(rdram, p) < kTerminatorFrom; ++n, p += 3) {
        if (n == kSequenceElementLimit) {
            char text[200];
            std::snprintf(text, sizeof text,
                          "the move sequence at %08X (handler %u, move list at %08X) has no terminator within %u "
                          "elements",
                          start, rd8(rdram, fp + kObjHandler), t_list, kSequenceElementLimit);
            script_broken(text);
        }
    }
    ctx->a2 = reg(rd8(rdram, p + 1));
    ctx->s4 = reg(rd8(rdram, p + 2));
    wr8(rdram, kMatchEndCode, rd8(rdram, p));
    ctx->t2 = reg(p);
    // The parameter and the state hint are cleared for each sequence, so values set by conditions
    // of a failed one do not reach the next.
    wr16(rdram, kMatchMoveParam, 0);
    wr8(rdram, kMatchStateHint, 0);
    ctx->s1 = reg(kInputHistory);
    ctx->a0 = reg(kInputHistory + (fp - kFightObject) * 4);
    // The index points past the newest entry, so the walk starts 4 bytes before it. A result below
    // zero is wrapped by the mask when it is used.
    ctx->t1 = reg(rd32(rdram, kInputHistoryIndex) - 4);
}
element_next: {
    // Reaching the start means that every element held. A sequence consisting of a terminator
    // alone therefore matches at once.
    if (ctx->t2 == ctx->t3) {
        ctx->t4 = 0;
        goto sequence_done;
    }
    const uint32_t at = u32(ctx->t2);
    const uint32_t code = rd8(rdram, at - 3);
    const uint32_t b2 = rd8(rdram, at - 1);
    ctx->t4 = reg(code);
    ctx->t5 = reg(rd8(rdram, at - 2));
    if (code >= kFirstCondition) {
        if (code > kLastCondition) {
            note_once(g_said_undefined_code, "element codes 249-253 are not defined; such a sequence fails");
            goto sequence_fail;
        }
        if (++t_conditions > kConditionLimit) {
            char text[200];
            std::snprintf(text, sizeof text,
                          "the walk of the move list of handler %u at %08X runs more than %u condition elements",
                          rd8(rdram, u32(ctx->fp) + kObjHandler), t_list, kConditionLimit);
            script_broken(text);
        }
        ctx->t4 = reg(kMoveOpcodeTable);
        ctx->a3 = reg(kMoveOpcodeTable + 4 * (code - kFirstCondition));
        ctx->at = 0;
        goto dispatch;
    }
    uint32_t v = 0;
    uint32_t k = 0;
    element_pattern(rdram, u32(ctx->s0), code, v, k);
    const uint32_t ring = u32(ctx->a0);
    // The second halfword of a ring entry is used here, where the hold test and the run test read
    // the first. Any one bit of `v` is enough. An operand of 3 allows three frames; 0 fails
    // without looking.
    if (b2 == kPressElement) {
        // Look back at most b1 frames for a press of a bit of V; every frame looked at is used up.
        for (;;) {
            ctx->t5 = reg(u32(ctx->t5) - 1);
            if (static_cast<int32_t>(u32(ctx->t5)) < 0) goto sequence_fail;
            const uint32_t o = u32(ctx->t1) & kRingMask;
            ctx->t1 = reg(o - 4);
            if ((rd16(rdram, ring + o + 2) & v) != 0) break;
        }
    } else {
        // The run of fitting frames, at most b2 of them (at least one); the frame that breaks
        // it counts as examined but is left for the element before.
        const uint32_t limit = b2 == 0 ? 1 : b2;
        for (uint32_t n = 0; n < limit; ++n) {
            const uint32_t o = u32(ctx->t1) & kRingMask;
            ctx->t5 = reg(u32(ctx->t5) - 1);
            if ((rd16(rdram, ring + o) & k) != v) {
                // `t1` stays on the breaking frame, so the element before starts its own test
                // there.
                ctx->t1 = reg(o);
                break;
            }
            ctx->t1 = reg(o - 4);
        }
        if (static_cast<int32_t>(u32(ctx->t5)) >= 0) goto sequence_fail;
    }
    ctx->t2 = reg(u32(ctx->t2) - 3);
    goto element_next;
}
// Condition elements: a3 = the element's slot of the opcode table.
dispatch:
    // The code is worked back from the slot address: table + 8 gives 8 / 4 + 224 = 226. The
    // handler finishes the rest of the walk through one of the matcher's entries, so each case
    // returns at once and leaves the registers as the result.
    switch ((u32(ctx->a3) - kMoveOpcodeTable) / 4 + kFirstCondition) {
        case 224: DEDARA_CALL(0x801BB922, 0x801BBDD4, move_cond_near); return;
        case 225: DEDARA_CALL(0x801BB92A, 0x801BBE84, move_cond_held_recently); return;
        case 226: DEDARA_CALL(0x801BB932, 0x801BBF08, move_cond_value_reached_entry_801BBF08); return;
        case 227: DEDARA_CALL(0x801BB93A, 0x801BC1F8, move_cond_state_is_entry_801BC1F8); return;
        case 228: DEDARA_CALL(0x801BB942, 0x801BC220, move_cond_opponent_flag); return;
        case 229: DEDARA_CALL(0x801BB94A, 0x801BBF00, move_cond_value_reached_entry_801BBF00); return;
        case 230: DEDARA_CALL(0x801BB952, 0x801BC1F0, move_cond_state_is); return;
        case 231: DEDARA_CALL(0x801BB95A, 0x801BC244, move_cond_opponent_low); return;
        case 232: DEDARA_CALL(0x801BB962, 0x801BBF98, move_cond_opponent_value_reached); return;
        case 233: DEDARA_CALL(0x801BB96A, 0x801BC04C, move_cond_opponent_weak); return;
        case 234: DEDARA_CALL(0x801BB972, 0x801BBE40, move_cond_far); return;
        case 235: DEDARA_CALL(0x801BB97A, 0x801BC268, move_cond_opponent_high); return;
        case 236: DEDARA_CALL(0x801BB982, 0x801BC288, move_cond_no_own_object18); return;
        case 237: DEDARA_CALL(0x801BB98A, 0x801BC2D0, move_cond_player_state_min); return;
        case 238: DEDARA_CALL(0x801BB992, 0x801BC2E4, move_cond_spend_gauge); return;
        case 239: DEDARA_CALL(0x801BB99A, 0x801BC318, move_cond_struggling); return;
        case 240: DEDARA_CALL(0x801BB9A2, 0x801BC344, move_cond_health_min); return;
        case 241: DEDARA_CALL(0x801BB9AA, 0x801BC368, move_cond_ext35_is); return;
        case 242: DEDARA_CALL(0x801BB9B2, 0x801BC394, move_cond_pair_byte_is); return;
        case 243: DEDARA_CALL(0x801BB9BA, 0x801BC3B0, move_set_param); return;
        case 244: DEDARA_CALL(0x801BB9C2, 0x801BC3CC, move_cond_alt_move); return;
        case 245: DEDARA_CALL(0x801BB9CA, 0x801BC400, move_cond_linked); return;
        case 246: DEDARA_CALL(0x801BB9D2, 0x801BBEF8, move_cond_value_reached); return;
        case 247: DEDARA_CALL(0x801BB9DA, 0x801BC434, move_cond_ext_timer_running); return;
        default: DEDARA_CALL(0x801BB9E2, 0x801BC440, move_cond_fight_byte_clear); return;
    }
element_verdict:
    // Stepping `t2` before the test is harmless on failure, because the next sequence sets it
    // afresh. A verdict of 0 counts as failed; it has to be negative to hold.
    ctx->t2 = reg(u32(ctx->t2) - 3);
    if (static_cast<int32_t>(u32(ctx->t5)) < 0) goto element_next;
sequence_fail:
    ctx->t4 = 1;
sequence_done:
    if (ctx->t4 != 0) {
        // `s3` counts the sequences left in this record. After the last failure `a1` stands on the
        // last pointer less 4, so adding 8 lands on the next record: with two sequences that is
        // record + 4 + 8 = record + 12.
        ctx->s3 = reg(u32(ctx->s3) - 1);
        if (ctx->s3 != 0) {
            ctx->a1 = reg(u32(ctx->a1) + 4);
            goto sequence_start;
        }
        ctx->a1 = reg(u32(ctx->a1) + 8);
        goto record_test;
    }
    // Start arbitration after a match: a2 = M, s4 = X, t8 = the record's release flag.
    {
        const uint32_t fp = u32(ctx->fp);
        const uint32_t m = u32(ctx->a2);
        const uint32_t release = u32(ctx->t8);
        ctx->s7 = ctx->t8;
        const uint32_t busy_window = rd8(rdram, ext_of(fp) + kExtStatusRequest);
        // A busy fighter is still let through when its window byte is nonzero and equals the
        // current status kind.
        const bool busy = rd16(rdram, ext_of(fp) + kExtBusy) != 0 && (busy_window == 0 || busy_window != rd8(rdram, fp + kObjStatusKind));
        // A busy fighter does not lose the move: number, extra byte, trigger, release flag and
        // parameter are stored as pending and the caller is told there is none. A nonzero action
        // code, as set by `move_cond_linked`, bypasses this.
        if (rd8(rdram, kMatchActionCode) == 0 && busy) {
            wr8(rdram, fp + kObjStatusCompanion, m);
            wr8(rdram, fp + kObjPendingExtra, u32(ctx->s4));
            wr8(rdram, ext_of(fp) + kExtPendingTrigger, rd8(rdram, ext_of(fp) + kExtInputEvents));
            wr8(rdram, fp + kObjPendingRelease, release);
            wr8(rdram, ext_of(fp) + kExtPendingMoveParam, rd8(rdram, kMatchMoveParam));
            goto match_none;
        }
        // This move number starts nothing. It sets a latch, and `move_cond_struggling` fails for
        // as long as that latch is nonzero.
        if (m == kLatchOnly) {
            wr8(rdram, ext_of(fp) + kExtLatch, 1);
            goto match_none;
        }
        // Presses and releases have separate accept masks in the fighter. One button shared with
        // the record's trigger mask is enough to go on.
        const uint32_t accept = rd16(rdram, fp + (release != 0 ? kObjSecondStatusLevel : kObjStatusLevel)) &
                                rd8(rdram, kMatchTriggerMask);
        if (accept != 0) {
            if (rd8(rdram, fp + kObjStatusKind) == 0) goto start;
            goto window;
        }
        // A sequence ending in 255 is dropped if its button is not accepted now, and the gauge
        // value saved at entry is put back. Other terminators go on to the retry path, which can
        // keep the move pending.
        if (rd8(rdram, kMatchEndCode) == 255) {
            ctx->a2 = reg(rd8(rdram, ext_of(fp) + kExtGaugeCopy));
            goto drop_restore;
        }
    }
retry: {
    const uint32_t fp = u32(ctx->fp);
    const uint32_t busy_window = rd8(rdram, ext_of(fp) + kExtStatusRequest);
    // Tested again because this label is also an entry of its own, reached without the checks
    // above. Here a busy fighter just yields no move, and nothing new is stored.
    if (rd16(rdram, ext_of(fp) + kExtBusy) != 0 && (busy_window == 0 || busy_window != rd8(rdram, fp + kObjStatusKind)))
        goto match_none;
    // With no status kind there is no window list to consult, so the move is kept pending, this
    // time together with the state hint. Otherwise control runs on into the window check.
    if (rd8(rdram, fp + kObjStatusKind) == 0) {
        wr8(rdram, fp + kObjStatusCompanion, u32(ctx->a2));
        wr8(rdram, fp + kObjPendingExtra, u32(ctx->s4));
        wr8(rdram, fp + kObjPendingRelease, u32(ctx->s7));
        wr8(rdram, ext_of(fp) + kExtStateHint, rd8(rdram, kMatchStateHint));
        wr8(rdram, ext_of(fp) + kExtPendingTrigger, rd8(rdram, ext_of(fp) + kExtInputEvents));
        wr8(rdram, ext_of(fp) + kExtPendingMoveParam, rd8(rdram, kMatchMoveParam));
        goto match_none;
    }
}
window: {
    const uint32_t fp = u32(ctx->fp);
    const uint32_t w = rd8(rdram, fp + kObjStatusKind);
    const uint32_t k = w & kWindowIndexBits;
    // These window kinds end as soon as a move tries to use them, as does any window once the move
    // byte reaches 3 on a press. `w` and `k` were read beforehand, so the list below is still
    // chosen by the old kind.
    if (k == 14 || (k >= 8 && k <= 10) || (rd8(rdram, fp + kObjMoveByte) >= 3 && u32(ctx->s7) == 0)) {
        wr8(rdram, fp + kObjStatusKind, 0);
        wr32(rdram, fp + kObjStatusLevel, 0);
        wr16(rdram, ext_of(fp) + kExtStatusParam, 0);
    }
    const uint32_t lists = script_address(rdram, fp, rd32(rdram, kMoveWindowTable + 4 * rd8(rdram, fp + kObjHandler)),
                                          "move window table");
    const uint32_t list = script_address(rdram, fp, rd32(rdram, lists + 4 * k), "move window list");
    const uint32_t m = u32(ctx->a2);
    for (uint32_t n = 0;; ++n) {
        if (n == kWindowListLimit) {
            char text[200];
            std::snprintf(text, sizeof text, "the move window list %u of handler %u at %08X has no 0 byte within %u bytes",
                          k, rd8(rdram, fp + kObjHandler), list, kWindowListLimit);
            script_broken(text);
        }
        const uint32_t b = rd8(rdram, list + n);
        // Below 0x80 the list names the moves allowed, from 0x80 the moves refused. With the list
        // 5, 9, 0, move 9 starts under kind 0x03 and is refused under 0x83, while move 7 gets the
        // opposite answers. The order of the two tests makes move 0 refused either way.
        if (w < kDenyListBit) {
            if (b == 0) goto refuse;
            if (b == m) goto start;
        } else {
            if (b == m) goto refuse;
            if (b == 0) goto start;
        }
    }
}
start: {
    const uint32_t fp = u32(ctx->fp);
    // `a2` still holds the move number, which is the result for the caller. The release flag is
    // added into the cleared low four bits, so `s7` has to stay below 16 to leave the upper flags
    // alone.
    wr8(rdram, ext_of(fp) + kExtStateHint, rd8(rdram, kMatchStateHint));
    wr8(rdram, fp + kObjReleaseFlags, (rd8(rdram, fp + kObjReleaseFlags) & 0xF0u) + u32(ctx->s7));
    return;
}
refuse:
    wr8(rdram, ext_of(u32(ctx->fp)) + kExtInputEvents, 0);
    // Clearing the stored move number also drops a pending move, so a refused retry is not tried
    // again from this field.
    wr8(rdram, u32(ctx->fp) + kObjStatusCompanion, 0);
    ctx->a2 = -1;
}

// Each wrapper passes its own address to the shared body. That address must have its group in
// `kEntrySites` and, apart from this one, a case in the switch.
void move_command_match(uint8_t* rdram, DedaraContext* ctx) { move_match_from(rdram, ctx, 0x801BB920u); }
void move_record_test(uint8_t* rdram, DedaraContext* ctx) { move_match_from(rdram, ctx, 0x801BB948u); }
void move_match_none(uint8_t* rdram, DedaraContext* ctx) { move_match_from(rdram, ctx, 0x801BB9E8u); }
void move_match_clear_trigger(uint8_t* rdram, DedaraContext* ctx) { move_match_from(rdram, ctx, 0x801BB9ECu); }
void move_match_drop_restore(uint8_t* rdram, DedaraContext* ctx) { move_match_from(rdram, ctx, 0x801BB9F8u); }
void move_sequence_start(uint8_t* rdram, DedaraContext* ctx) { move_match_from(rdram, ctx, 0x801BBA18u); }
void move_sequence_done(uint8_t* rdram, DedaraContext* ctx) { move_match_from(rdram, ctx, 0x801BBA20u); }
// Decides on a move already chosen, without walking the list. The caller supplies the move in
// `a2`, its extra byte in `s4` and the release flag in `s7`.
void move_command_match_entry_801BBAEC(uint8_t* rdram, DedaraContext* ctx) {
    move_match_from(rdram, ctx, 0x801BBAECu);
}
void move_element_next(uint8_t* rdram, DedaraContext* ctx) { move_match_from(rdram, ctx, 0x801BBCE0u); }
void move_element_verdict(uint8_t* rdram, DedaraContext* ctx) { move_match_from(rdram, ctx, 0x801BBD70u); }
void move_sequence_fail(uint8_t* rdram, DedaraContext* ctx) { move_match_from(rdram, ctx, 0x801BBD78u); }

// --- Condition handlers ---------------------------------------------------------------------
// Each leaves its verdict in t5 (negative holds) at move_element_verdict, fails at once at
// move_sequence_fail, or steps t2 back itself and holds at move_element_next.

void move_cond_near(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BBDD4, 0x801BBDD6);
    {
        const uint32_t opponent = opponent_of(u32(ctx->fp));
        // With b2 = 1 two vetoes come before the distance: an opponent with handler 11, or a
        // nonzero gate byte. Both leave a positive verdict, which fails.
        if (b2_of(rdram, ctx) == 1) {
            if (rd8(rdram, opponent + kObjHandler) == kFightersRestartHandler) {
                set_t5(ctx, 1);
                goto verdict;
            }
            const uint32_t gate = rd8(rdram, ext_of(opponent) + kExtNearGate);
            if (gate != 0) {
                set_t5(ctx, gate);
                goto verdict;
            }
        }
        // Holds for a gap below b1: gap 20 against 30 gives -10, while gap 30 gives 0 and fails.
        set_t5(ctx, gap_to(rdram, opponent) - b1_of(rdram, ctx));
    }
verdict:
    DEDARA_CALL(0x801BBDD6, 0x801BBD70, move_element_verdict);
}

void move_cond_far(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BBE40, 0x801BBE42);
    // The reverse of the near test, for a gap above b1. A gap equal to the operand satisfies
    // neither condition.
    set_t5(ctx, b1_of(rdram, ctx) - gap_to(rdram, opponent_of(u32(ctx->fp))));
    DEDARA_CALL(0x801BBE42, 0x801BBD70, move_element_verdict);
}

void move_cond_held_recently(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BBE84, 0x801BBE86, 0x801BBE8E);
    {
        const uint32_t b2 = b2_of(rdram, ctx);
        uint32_t v = 0;
        uint32_t k = 0;
        // From 64 upwards the six attack buttons must fit exactly, with no looser form from 128 as
        // ordinary elements have. Lower values use the shared direction patterns.
        if (b2 >= 64) {
            v = b2 & kAttackButtons;
            k = kAttackButtons;
        } else {
            element_pattern(rdram, u32(ctx->s0), b2, v, k);
        }
        // Counts up from -b1, so a hit found in time leaves a negative verdict. With b1 = 3 it
        // looks at three frames; with 0 even a hit on the first frame leaves 0 and fails. `t1`
        // stays on the frame that fitted, so the element before can use it again.
        set_t5(ctx, 0u - b1_of(rdram, ctx));
        for (;;) {
            ctx->t1 = reg(u32(ctx->t1) & kRingMask);
            if ((rd16(rdram, u32(ctx->a0) + u32(ctx->t1)) & k) == v) goto verdict;
            set_t5(ctx, u32(ctx->t5) + 1);
            ctx->t1 = reg(u32(ctx->t1) - 4);
            if (static_cast<int32_t>(u32(ctx->t5)) >= 0) break;
        }
    }
    DEDARA_CALL(0x801BBE86, 0x801BBD78, move_sequence_fail);
    return;
verdict:
    DEDARA_CALL(0x801BBE8E, 0x801BBD70, move_element_verdict);
}

// 246 from the top, 229 and 226 from their entries.
static void move_cond_value_reached_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own) {
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x801BBEF8, 0x801BBEFA, 0,
        0x801BBF00, 0x801BBEFA, 0,
        0x801BBF08, 0x801BBEFA, 0,
    };
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x801BBEFA);
    {
        const uint32_t fp = u32(ctx->fp);
        uint32_t v = 0;
        if (own == 0x801BBEF8u) {
            v = rd8(rdram, fp + kObjEffectCounter);
        } else if (own == 0x801BBF00u) {
            v = rd8(rdram, fp + kObjActionCount);
        } else {
            const uint32_t b2 = b2_of(rdram, ctx);
            const uint32_t mode = rd8(rdram, fp + kObjMoveGate);
            // Each of the next three tests leaves 0 or more and so fails the condition. Mode 3
            // blocks outright, mode 2 blocks elements with b2 = 2, and other nonzero modes block
            // elements with b2 = 0. Mode 0 blocks nothing.
            if (mode == 3) {
                set_t5(ctx, 3);
                goto verdict;
            }
            if (mode == 2 && b2 == 2) {
                set_t5(ctx, 1);
                goto verdict;
            }
            if (mode != 0 && mode != 2 && b2 == 0) {
                set_t5(ctx, mode - 1);
                goto verdict;
            }
            // Without bit 0x10 in the opponent's byte 44 the value stays 0, so the condition can
            // hold only for b1 = 0. Within distance 0x7000 the allowance is added to the count.
            if ((rd8(rdram, opponent_of(fp) + 44) & 0x10u) != 0) {
                v = rd8(rdram, fp + kObjMoveByte);
                if (rd32s(rdram, kPairDistance) < 0x7000) v += rd8(rdram, fp + kObjComboAllowance);
            }
        }
        // Negative exactly when the value has reached b1: for b1 = 3 a value of 3 gives -1 and
        // holds, 2 gives 0 and fails.
        set_t5(ctx, b1_of(rdram, ctx) - v - 1);
    }
verdict:
    DEDARA_CALL(0x801BBEFA, 0x801BBD70, move_element_verdict);
}
void move_cond_value_reached(uint8_t* rdram, DedaraContext* ctx) {
    move_cond_value_reached_from(rdram, ctx, 0x801BBEF8u);
}
void move_cond_value_reached_entry_801BBF00(uint8_t* rdram, DedaraContext* ctx) {
    move_cond_value_reached_from(rdram, ctx, 0x801BBF00u);
}
void move_cond_value_reached_entry_801BBF08(uint8_t* rdram, DedaraContext* ctx) {
    move_cond_value_reached_from(rdram, ctx, 0x801BBF08u);
}

void move_cond_opponent_value_reached(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BBF98, 0x801BBF9A);
    {
        const uint32_t fp = u32(ctx->fp);
        const uint32_t opponent = opponent_of(fp);
        const int32_t distance = rd32s(rdram, kPairDistance);
        const uint32_t s = rd8(rdram, opponent + kObjMoveByte);
        // The verdict starts at 0, so a gate below that is not met fails the condition. The gates
        // cover the fighter's flag, reaction timer and height, the opponent's count and the
        // distance between the two.
        set_t5(ctx, 0);
        if ((rd8(rdram, fp + kObjFlags) & 0x10u) == 0 || rd8(rdram, kSpecialStateWord) != 0 || rd16(rdram, ext_of(fp) + kExtReactionTimer) == 0 ||
            rd32s(rdram, fp + kObjHeightAboveFloor) >= 0x3000 || s == 0 || (s == 1 && rd8(rdram, fp + kObjSpawnCountdown) != 0) ||
            distance >= 0x5800) {
            goto verdict;
        }
        uint32_t v = s;
        if (rd8(rdram, kEndSequenceLock) == 0) {
            if (s == 1) {
                // The game reads page 0 here, not the opponent: the mapped byte, 0 when unmapped.
                note_once(g_said_page_zero, "condition 232 with an opponent count of 1 adds the byte at virtual 0xB9");
                if (dedara::tlb_page_table.slot[0] >= 0) v += rd8(rdram, kPageZeroCountByte);
            } else {
                v += rd8(rdram, opponent + kObjComboAllowance);
            }
        }
        set_t5(ctx, b1_of(rdram, ctx) - v - 1);
    }
verdict:
    DEDARA_CALL(0x801BBF9A, 0x801BBD70, move_element_verdict);
}

void move_cond_opponent_weak(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BC04C, 0x801BC04E);
    {
        const uint32_t fp = u32(ctx->fp);
        const uint32_t opponent = opponent_of(fp);
        const uint32_t health = rd16(rdram, opponent + kObjHealth);
        const uint32_t f = rd8(rdram, opponent + kObjLastBar);
        const uint32_t b1 = b1_of(rdram, ctx);
        if (b1 != 0) {
            // Needs a nonzero `f` and a health of at most 6144: 6144 - 6145 is -1 and holds, 6145
            // gives 0. With `f` at 0 the verdict is b1, which is positive here and fails.
            set_t5(ctx, f == 0 ? b1 : health - 6145u);
            goto verdict;
        }
        set_t5(ctx, 0);
        if (rd16(rdram, kSpecialStateWord) != 0) goto verdict;
        // With b1 = 0 and b2 set the test on `f` turns round: it must be 0, and health must be 256
        // or less. The checks further down apply only when both operands are 0.
        if (b2_of(rdram, ctx) != 0) {
            if (f == 0) set_t5(ctx, health - 257u);
            goto verdict;
        }
        if (rd8(rdram, kFightByte922A) != 0) goto verdict;
        if (rd32s(rdram, opponent + kObjHeightAboveFloor) >= 1024) goto verdict;
        if (rd8(rdram, opponent + kObjHandler) == kFightersRestartHandler) goto verdict;
        // At zero health the condition can still hold, but only with the fight byte clear, a move
        // byte of at least 3 and a distance below 0x4C00.
        if (health == 0 && (rd8(rdram, kFightByte9F70) != 0 || rd8(rdram, fp + kObjMoveByte) < 3 ||
                            rd32s(rdram, kPairDistance) >= 0x4C00)) {
            goto verdict;
        }
        if (rd16(rdram, kSpecialStateValue) != 0) goto verdict;
        // Under this rule a nonzero `f` is enough at any health. Without it the limit of 6144
        // applies here too.
        if (rd8(rdram, kLooseHealthRule) != 0) {
            if (f != 0) set_t5(ctx, 0xFFFFFFFFu);
            goto verdict;
        }
        if (f != 0) set_t5(ctx, health - 6145u);
    }
verdict:
    DEDARA_CALL(0x801BC04E, 0x801BBD70, move_element_verdict);
}

// 230 from the top (state copy +30), 227 from its entry (state byte +29).
static void move_cond_state_is_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own) {
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x801BC1F0, 0x801BC1F2, 0x801BC1FA, 0,
        0x801BC1F8, 0x801BC1F2, 0x801BC1FA, 0,
    };
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x801BC1F2, 0x801BC1FA);
    {
        const uint32_t v = rd8(rdram, u32(ctx->fp) + (own == 0x801BC1F0u ? 30u : 29u));
        // A state of 0 matches nothing, so an unused operand can be left at 0 without matching an
        // idle state.
        if (v != 0 && (v == b1_of(rdram, ctx) || v == b2_of(rdram, ctx))) goto holds;
    }
    DEDARA_CALL(0x801BC1F2, 0x801BBD78, move_sequence_fail);
    return;
holds:
    // This path goes to `move_element_next`, which does not step back itself. Without the step the
    // same element would be tested again until the condition limit stops the program.
    ctx->t2 = reg(u32(ctx->t2) - 3);
    DEDARA_CALL(0x801BC1FA, 0x801BBCE0, move_element_next);
}
void move_cond_state_is(uint8_t* rdram, DedaraContext* ctx) { move_cond_state_is_from(rdram, ctx, 0x801BC1F0u); }
void move_cond_state_is_entry_801BC1F8(uint8_t* rdram, DedaraContext* ctx) {
    move_cond_state_is_from(rdram, ctx, 0x801BC1F8u);
}

void move_cond_opponent_flag(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BC220, 0x801BC222);
    // Turns the flag bit into a verdict: 1 becomes -1 and holds, 0 stays 0 and fails.
    set_t5(ctx, 0u - (rd8(rdram, opponent_of(u32(ctx->fp)) + 44) & 1u));
    DEDARA_CALL(0x801BC222, 0x801BBD70, move_element_verdict);
}

void move_cond_opponent_low(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BC244, 0x801BC246);
    // Holds below (b1 + 1) * 256: with b1 = 4 the height must be under 1280.
    set_t5(ctx, rd32(rdram, opponent_of(u32(ctx->fp)) + kObjHeightAboveFloor) - (b1_of(rdram, ctx) * 256 + 256));
    DEDARA_CALL(0x801BC246, 0x801BBD70, move_element_verdict);
}

void move_cond_opponent_high(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BC268, 0x801BC26A);
    // Holds above b1 * 256, so b1 = 4 needs a height over 1024. Heights from 1025 to 1279 satisfy
    // both this and the low test with the same operand.
    set_t5(ctx, b1_of(rdram, ctx) * 256 - rd32(rdram, opponent_of(u32(ctx->fp)) + kObjHeightAboveFloor));
    DEDARA_CALL(0x801BC26A, 0x801BBD70, move_element_verdict);
}

void move_cond_no_own_object18(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BC288, 0x801BC28A);
    set_t5(ctx, 0xFFFFFFFFu);
    for (uint32_t slot = kFirstSpawnedSlot; slot < 32; ++slot) {
        const uint32_t o = slot_address(slot);
        // The first spawned object with handler 18, a nonzero watched byte and this player as
        // owner fails the condition. The owner number serves as the verdict, and it fails even
        // when it is 0, since only negative values hold.
        if (rd8(rdram, o + kObjHandler) == kOwnedObjectHandler && rd8(rdram, o + kObjLaunchWatched) != 0 &&
            rd8(rdram, o + kObjOwner) == u32(ctx->gp)) {
            set_t5(ctx, rd8(rdram, o + kObjOwner));
            break;
        }
    }
    DEDARA_CALL(0x801BC28A, 0x801BBD70, move_element_verdict);
}

void move_cond_player_state_min(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BC2D0, 0x801BC2D2);
    // Compares with the second operand, not the first, and holds when the byte is at least b2.
    set_t5(ctx, b2_of(rdram, ctx) - rd8(rdram, ext_of(u32(ctx->fp)) + kExtGauge) - 1);
    DEDARA_CALL(0x801BC2D2, 0x801BBD70, move_element_verdict);
}

void move_cond_spend_gauge(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BC2E4, 0x801BC2E6);
    {
        const uint32_t fp = u32(ctx->fp);
        const uint32_t gauge = rd8(rdram, ext_of(fp) + kExtComboOpenerCopy);
        const uint32_t b1 = b1_of(rdram, ctx);
        // The first operand is what the gauge must contain, the second what is taken from it. A
        // gauge of 50 with b1 = 40 and b2 = 60 passes and ends at 0.
        if (gauge < b1) {
            set_t5(ctx, b1);
        } else {
            const int32_t left = static_cast<int32_t>(gauge) - static_cast<int32_t>(b2_of(rdram, ctx));
            // The amount is taken at once, although the elements earlier in the sequence have yet
            // to be tested. The matcher's copy from its entry still has the old value.
            wr8(rdram, ext_of(fp) + kExtComboOpenerCopy, left < 0 ? 0u : static_cast<uint32_t>(left));
            set_t5(ctx, 0xFFFFFFFFu);
        }
    }
    DEDARA_CALL(0x801BC2E6, 0x801BBD70, move_element_verdict);
}

void move_cond_struggling(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BC318, 0x801BC31A);
    {
        const uint32_t fp = u32(ctx->fp);
        uint32_t v = rd8(rdram, fp + kObjStruggle);
        // Holds when the first two bytes are nonzero and the latch is 0. On failure `v` is the
        // byte that decided it, 0 or positive, and so a failing verdict.
        if (v == 0) goto fails;
        v = rd8(rdram, fp + kObjKnockoutVoiceDue);
        if (v == 0) goto fails;
        v = rd8(rdram, ext_of(fp) + kExtLatch);
        if (v != 0) goto fails;
        set_t5(ctx, 0xFFFFFFFFu);
        goto verdict;
    fails:
        set_t5(ctx, v);
    }
verdict:
    DEDARA_CALL(0x801BC31A, 0x801BBD70, move_element_verdict);
}

void move_cond_health_min(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BC344, 0x801BC346);
    {
        const uint32_t fp = u32(ctx->fp);
        const uint32_t block = rd8(rdram, ext_of(fp) + kExtHealthMinBlock);
        const uint32_t health = rd16(rdram, fp + kObjHealth);
        if (block != 0) {
            set_t5(ctx, block);
        } else {
            // Holds from a health of 7808 upwards. Below that the health itself is the verdict,
            // which is not negative and so fails, as does a nonzero block byte.
            set_t5(ctx, health < 7808 ? health : 0xFFFFFFFFu);
        }
    }
    DEDARA_CALL(0x801BC346, 0x801BBD70, move_element_verdict);
}

void move_cond_ext35_is(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BC368, 0x801BC36A);
    {
        const uint32_t v = rd8(rdram, ext_of(u32(ctx->fp)) + kExtConditionByte);
        // A byte of 0 can match an operand of 0 here, unlike in `move_cond_state_is`. When nothing
        // matches, the byte itself is the failing verdict.
        set_t5(ctx, v == b1_of(rdram, ctx) || v == b2_of(rdram, ctx) ? 0xFFFFFFFFu : v);
    }
    DEDARA_CALL(0x801BC36A, 0x801BBD70, move_element_verdict);
}

void move_cond_pair_byte_is(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BC394, 0x801BC396);
    {
        const uint32_t v = rd8(rdram, collision_ram::kGrabMarker);
        // The expected marker depends on the player in `gp`: 0x81 for player 0 and 0x80 for player
        // 1.
        set_t5(ctx, v == (0x81u ^ u32(ctx->gp)) ? 0xFFFFFFFFu : v);
    }
    DEDARA_CALL(0x801BC396, 0x801BBD70, move_element_verdict);
}

// 243 from the top; 244 enters at 0x801BC3BC (parameter in t5) and 0x801BC3C4 (holds only).
static void move_set_param_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own) {
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x801BC3B0, 0x801BC3B2, 0,
        0x801BC3BC, 0x801BC3B2, 0,
        0x801BC3C4, 0x801BC3B2, 0,
    };
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x801BC3B2);
    if (own == 0x801BC3C4u) goto holds;
    // Element 243 leaves two values: b2 as the alternate parameter, and b1 as the move parameter,
    // which the matcher had already loaded into `t5`. The entry at 0x801BC3BC stores only the
    // parameter its caller put in `t5`.
    if (own == 0x801BC3B0u) wr8(rdram, collision_ram::kHitListEnd, b2_of(rdram, ctx));  // `alt_param_byte`
    wr8(rdram, kMatchMoveParam, u32(ctx->t5) & 0xFFu);
holds:
    set_t5(ctx, 0xFFFFFFFFu);
    DEDARA_CALL(0x801BC3B2, 0x801BBD70, move_element_verdict);
}
void move_set_param(uint8_t* rdram, DedaraContext* ctx) { move_set_param_from(rdram, ctx, 0x801BC3B0u); }
void move_set_param_entry_801BC3BC(uint8_t* rdram, DedaraContext* ctx) { move_set_param_from(rdram, ctx, 0x801BC3BCu); }
void move_set_param_entry_801BC3C4(uint8_t* rdram, DedaraContext* ctx) { move_set_param_from(rdram, ctx, 0x801BC3C4u); }

void move_cond_alt_move(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BC3CC, 0x801BC3CE, 0x801BC3D6);
    // Below 98 the condition holds and changes nothing. With b1 = 10, an opponent byte of 87 keeps
    // the move from the terminator and 88 switches to the alternate one.
    if (static_cast<int32_t>(rd8(rdram, opponent_of(u32(ctx->fp)) + 147) + b1_of(rdram, ctx)) < 98) {
        DEDARA_CALL(0x801BC3CE, 0x801BC3C4, move_set_param_entry_801BC3C4);
        return;
    }
    ctx->a2 = reg(b2_of(rdram, ctx));
    // The alternate parameter is what an element 243 stored earlier in this walk. As sequences are
    // read backwards, that element has to stand after this one in the data.
    set_t5(ctx, rd8(rdram, collision_ram::kHitListEnd));  // `alt_param_byte`
    DEDARA_CALL(0x801BC3D6, 0x801BC3BC, move_set_param_entry_801BC3BC);
}

void move_cond_linked(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BC400, 0x801BC402, 0x801BC40A);
    {
        const uint32_t fp = u32(ctx->fp);
        const uint32_t value = rd8(rdram, ext_of(fp) + kExtLinkValue);
        if (rd8(rdram, ext_of(fp) + kExtLinkCountdown) != 0 && value != 0 && value == b1_of(rdram, ctx)) {
            // A nonzero action code makes start arbitration skip the step that turns a match into
            // a pending move while the fighter is busy.
            wr8(rdram, kMatchActionCode, b2_of(rdram, ctx));
            goto holds;
        }
    }
    DEDARA_CALL(0x801BC402, 0x801BBD78, move_sequence_fail);
    return;
holds:
    ctx->t2 = reg(u32(ctx->t2) - 3);
    DEDARA_CALL(0x801BC40A, 0x801BBCE0, move_element_next);
}

void move_cond_ext_timer_running(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BC434, 0x801BC436);
    // Any running timer value gives a negative verdict and holds; 0 gives 0 and fails.
    set_t5(ctx, 0u - rd16(rdram, ext_of(u32(ctx->fp)) + kExtFreezeHold));
    DEDARA_CALL(0x801BC436, 0x801BBD70, move_element_verdict);
}

void move_cond_fight_byte_clear(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BC440, 0x801BC442);
    {
        const uint32_t b1 = b1_of(rdram, ctx);
        uint32_t v = 0;
        if (b1 == 3) {
            // Set before the byte is tested, but a failure does not leave it behind: the next
            // sequence start clears the hint. On success it is copied into the fighter's record.
            wr8(rdram, kMatchStateHint, 9);
            v = rd8(rdram, kFightByteA099);
        } else if (b1 == 2) {
            v = rd8(rdram, ai_ram::kAiRunEndFlag);
        } else if (rd8(rdram, kLessonKind) == 1) {
            // With lesson kind 1 the condition fails, since b1 is a byte and cannot be negative.
            // Operands 2 and 3 are handled above and are not affected by the lesson.
            set_t5(ctx, b1);
            goto verdict;
        } else {
            v = rd8(rdram, kFightByteA095);
        }
        // Holds only when the chosen byte is 0, because 0 - 1 is the one negative result.
        set_t5(ctx, v - 1);
    }
verdict:
    DEDARA_CALL(0x801BC442, 0x801BBD70, move_element_verdict);
}

// Each address here must equal the one its function passes to its prologue or to the shared body.
// Entries into the middle of a routine have their own line, so they can be reached by address like
// whole functions.
DEDARA_REGISTER(kSectionFight, 0x801BB918, dedara::kSizeToNext, empty_return_801BB918);
DEDARA_REGISTER(kSectionFight, 0x801BB920, dedara::kSizeToNext, move_command_match);
DEDARA_REGISTER(kSectionFight, 0x801BB948, dedara::kSizeToNext, move_record_test);
DEDARA_REGISTER(kSectionFight, 0x801BB9E8, dedara::kSizeToNext, move_match_none);
DEDARA_REGISTER(kSectionFight, 0x801BB9EC, dedara::kSizeToNext, move_match_clear_trigger);
DEDARA_REGISTER(kSectionFight, 0x801BB9F8, dedara::kSizeToNext, move_match_drop_restore);
DEDARA_REGISTER(kSectionFight, 0x801BBA18, dedara::kSizeToNext, move_sequence_start);
DEDARA_REGISTER(kSectionFight, 0x801BBA20, dedara::kSizeToNext, move_sequence_done);
DEDARA_REGISTER(kSectionFight, 0x801BBAEC, dedara::kSizeToNext, move_command_match_entry_801BBAEC);
DEDARA_REGISTER(kSectionFight, 0x801BBCE0, dedara::kSizeToNext, move_element_next);
DEDARA_REGISTER(kSectionFight, 0x801BBD70, dedara::kSizeToNext, move_element_verdict);
DEDARA_REGISTER(kSectionFight, 0x801BBD78, dedara::kSizeToNext, move_sequence_fail);
DEDARA_REGISTER(kSectionFight, 0x801BBDD4, dedara::kSizeToNext, move_cond_near);
DEDARA_REGISTER(kSectionFight, 0x801BBE40, dedara::kSizeToNext, move_cond_far);
DEDARA_REGISTER(kSectionFight, 0x801BBE84, dedara::kSizeToNext, move_cond_held_recently);
DEDARA_REGISTER(kSectionFight, 0x801BBEF8, dedara::kSizeToNext, move_cond_value_reached);
DEDARA_REGISTER(kSectionFight, 0x801BBF00, dedara::kSizeToNext, move_cond_value_reached_entry_801BBF00);
DEDARA_REGISTER(kSectionFight, 0x801BBF08, dedara::kSizeToNext, move_cond_value_reached_entry_801BBF08);
DEDARA_REGISTER(kSectionFight, 0x801BBF98, dedara::kSizeToNext, move_cond_opponent_value_reached);
DEDARA_REGISTER(kSectionFight, 0x801BC04C, dedara::kSizeToNext, move_cond_opponent_weak);
DEDARA_REGISTER(kSectionFight, 0x801BC1F0, dedara::kSizeToNext, move_cond_state_is);
DEDARA_REGISTER(kSectionFight, 0x801BC1F8, dedara::kSizeToNext, move_cond_state_is_entry_801BC1F8);
DEDARA_REGISTER(kSectionFight, 0x801BC220, dedara::kSizeToNext, move_cond_opponent_flag);
DEDARA_REGISTER(kSectionFight, 0x801BC244, dedara::kSizeToNext, move_cond_opponent_low);
DEDARA_REGISTER(kSectionFight, 0x801BC268, dedara::kSizeToNext, move_cond_opponent_high);
DEDARA_REGISTER(kSectionFight, 0x801BC288, dedara::kSizeToNext, move_cond_no_own_object18);
DEDARA_REGISTER(kSectionFight, 0x801BC2D0, dedara::kSizeToNext, move_cond_player_state_min);
DEDARA_REGISTER(kSectionFight, 0x801BC2E4, dedara::kSizeToNext, move_cond_spend_gauge);
DEDARA_REGISTER(kSectionFight, 0x801BC318, dedara::kSizeToNext, move_cond_struggling);
DEDARA_REGISTER(kSectionFight, 0x801BC344, dedara::kSizeToNext, move_cond_health_min);
DEDARA_REGISTER(kSectionFight, 0x801BC368, dedara::kSizeToNext, move_cond_ext35_is);
DEDARA_REGISTER(kSectionFight, 0x801BC394, dedara::kSizeToNext, move_cond_pair_byte_is);
DEDARA_REGISTER(kSectionFight, 0x801BC3B0, dedara::kSizeToNext, move_set_param);
DEDARA_REGISTER(kSectionFight, 0x801BC3BC, dedara::kSizeToNext, move_set_param_entry_801BC3BC);
DEDARA_REGISTER(kSectionFight, 0x801BC3C4, dedara::kSizeToNext, move_set_param_entry_801BC3C4);
DEDARA_REGISTER(kSectionFight, 0x801BC3CC, dedara::kSizeToNext, move_cond_alt_move);
DEDARA_REGISTER(kSectionFight, 0x801BC400, dedara::kSizeToNext, move_cond_linked);
DEDARA_REGISTER(kSectionFight, 0x801BC434, dedara::kSizeToNext, move_cond_ext_timer_running);
DEDARA_REGISTER(kSectionFight, 0x801BC440, dedara::kSizeToNext, move_cond_fight_byte_clear);

}  // namespace bmk::translated
