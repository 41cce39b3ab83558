// The head of a fighter's control: the control root with its change counter and gate, the
// line-up change that puts the next member into the slot, the sequence counter with its
// spawned objects and the stand-off target, and the three field resets. The steps hand
// over by continuations (a call of the next step, then a return).
#include <algorithm>
#include <atomic>
#include <cstdio>

#include "fight_kit.h"
#include "translated/ai/ai_ram.h"
#include "translated/camera/camera_ram.h"
#include "translated/fight/anim.h"
#include "translated/fight/fighter_control.h"
#include "translated/fight/object_helpers.h"

namespace bmk::translated {

using namespace fight;
using namespace control_ram;
using anim_ram::kExtChangeCounter;
using camera_ram::kGroundViewTimer;
using anim_ram::kFightByte9DF8;
using mainloop::kFightMusicTrack;
using mainloop::kPlayerLists;
namespace cc = control_callee;

namespace {

constexpr uint32_t kChangeMark = 0xC0u;          // `player_ext` +5 while the fight state asks for it
constexpr uint32_t kMarkByteValue = 4u;
// The mark counter in `fighter_control_root` climbs from any nonzero value to 64 and then holds
// there; 0 leaves it off.
constexpr uint32_t kRootCounterTop = 64u;
// The change counter's milestones: up to 65 the gate can still pass the fighter on, from 66 it
// stops it, at 70 the line-up moves on, and at 80 the new state is set and the counter returns to
// 0. The order 66 < 70 < 80 keeps the old member from being stepped while it is being replaced.
constexpr uint32_t kChangeLineup = 70u;
constexpr uint32_t kChangeNewState = 80u;
constexpr uint32_t kGateStop = 66u;
constexpr uint32_t kViewTimerValue = 60u;
constexpr uint32_t kChangeCountdown = 30u;
constexpr uint32_t kSequenceHandler = 11u;       // the handler number that counts sequences and passes gates
constexpr uint32_t kSequenceHoldLast = 40u;
constexpr uint32_t kSequenceEffectsFrom = 80u;
constexpr uint32_t kSequenceFlash = 0x1800u;
constexpr uint32_t kSequenceSoundP1 = 2011u;
constexpr uint32_t kSequenceSoundP2 = 11u;
constexpr uint32_t kStandOffMax = 320;
constexpr uint32_t kEnterHeight = 0x1C000u;
constexpr uint32_t kEnterGravity = 160u;
constexpr uint32_t kCpuLevelRows = 6u;
constexpr uint32_t kCpuLevelCap = 50u;
constexpr uint32_t kCpuLineupLong = 11u;         // a CPU line-up of this many keeps its last member last
constexpr uint32_t kIntroHold = 111u;
constexpr uint32_t kSpawnHandler = 20u;
constexpr uint32_t kSpawnStopCountdown = 20u;
constexpr uint32_t kSpawnKind = 7u;
// Field offsets of the `fight_object` and `player_ext` records used here.
using fight_ram::kExtGauge;
using fight_ram::kObjBodyClass;
using fight_ram::kObjKnockoutVoiceDue;
using fight_ram::kObjLowHealthSound;
using fight_ram::kObjReachLast;
using fight_ram::kObjScale;
using fight_ram::kObjStunCounter;
using fight_ram::kExtOptionMark;
using fight_ram::kExtFloorFrames;
using fight_ram::kExtActionCopy;
using fight_ram::kObjRecoveryFlags;
using fight_ram::kObjGravity;
using fight_ram::kObjAttackImmunity;
using fight_ram::kObjActionCount;
using fight_ram::kObjHeightAboveFloor;
using fight_ram::kObjStandOffTarget;
using fight_ram::kObjStandOffRow;
using fight_ram::kObjFacing;
using fight_ram::kObjScreenX;
using fight_ram::kObjScreenY;
using fight_ram::kObjDepth;
using fight_ram::kObjColour;

// Holds for slots 0 and 1 only: gp 0 gives slot 1, and gp 1 gives the record one stride below it.
uint32_t opponent_of_slot(int64_t gp) { return slot_address(1) - kFightObjectStride * u32(gp); }
uint32_t lineup_record(int64_t gp) { return kPlayerLists + kLineupBytes * u32(gp); }

// A line-up record whose position or count lies past its 14 member codes: the walk stops
// at the last code instead of reaching the next record. Said once per run.
std::atomic<bool> g_lineup_clamp_logged{false};
void note_lineup_clamp(uint32_t record, uint32_t position, uint32_t count) {
    // `exchange` hands back the old value, so only the first caller prints. Relaxed order is
    // enough because the flag protects no other data.
    if (g_lineup_clamp_logged.exchange(true, std::memory_order_relaxed)) return;
    std::fprintf(stderr,
                 "[bmk] line-up record at 0x%08X: position %u, count %u lie past its %u members; "
                 "the line-up stops at the last one\n",
                 record, position, count, kLineupMaxMembers);
}

// Moves the member at `p` to the end of the counted line-up; the members behind it move up.
void lineup_rotate(uint8_t* rdram, uint32_t record, uint32_t p, uint32_t m, bool cpu) {
    // For a CPU line-up of 11 the counted part is 10, so a rotation from index 3 ends at index 9
    // and the member at index 10 keeps its place.
    const uint32_t counted = (cpu && m == kCpuLineupLong) ? kCpuLineupLong - 1 : m;
    // Signed on purpose: a count of 0 gives -1 here, which the `end < 0` test below turns into a
    // plain return instead of a huge unsigned index.
    const int32_t last = static_cast<int32_t>(counted) - 1;
    // The member is already at the end of the counted part, so nothing stands behind it to move
    // up.
    if (static_cast<int32_t>(p) == last) return;
    const int32_t top = static_cast<int32_t>(kLineupMaxMembers) - 1;
    if (static_cast<int32_t>(p) > top || last > top) note_lineup_clamp(record, p, m);
    // The walk ends at index 13 at the latest, so a count above 14 cannot pull bytes of the next
    // record into this one.
    const int32_t end = std::min(last, top);
    if (static_cast<int32_t>(p) > top || end < 0) return;
    const uint32_t members = record + kLineupMembers;
    // Saved first, because the first pass of the loop overwrites this place. With members A B C D,
    // p = 1 and m = 4 the result is A C D B, and position 1 now names C.
    const uint32_t moved = rd8(rdram, members + p);
    for (int32_t k = static_cast<int32_t>(p) + 1; k <= end; ++k) {
        wr8(rdram, members + static_cast<uint32_t>(k) - 1, rd8(rdram, members + static_cast<uint32_t>(k)));
    }
    wr8(rdram, members + static_cast<uint32_t>(end), moved);
}

// A 32-bit product of a signed offset and a scale, shifted right arithmetically by `shift`.
int32_t scaled(uint32_t a, uint32_t b, unsigned shift) { return static_cast<int32_t>(a * b) >> shift; }

}  // namespace

// --- Field resets --------------------------------------------------------------------------

void fighter_clear_move_globals(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B03B8);
    // `fp` is the fighter being stepped. The resets below mix its own fields with globals that
    // both fighters share, so a call for one fighter also drops the lock and timer for the other.
    const uint32_t fp = u32(ctx->fp);
    wr32(rdram, kControlLock, 0);
    wr32(rdram, ext_of(fp) + kExtFloorFrames, 0);
    wr8(rdram, fp + kObjMoveByte, 0);
    wr8(rdram, kFightByte9DF8, 0);
    wr32(rdram, kControlTimer, 0);
    // Clears just the one word at this address; the longer AI ranges are wiped by
    // `lineup_member_enter` through `clear_words`.
    wr32(rdram, ai_ram::kCpuAiLearnTable, 0);
    wr32(rdram, kFightWord9F48, 0);
}

// Run by `lineup_advance` before the next member is entered, so nothing of the outgoing member's
// scale, stun or immunity carries over. The last write is a global, not a field of the object at
// `fp`.
void object_clear_motion_fields(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B03EC);
    const uint32_t fp = u32(ctx->fp);
    wr8(rdram, fp + kObjBodyClass, 0);
    wr8(rdram, fp + kObjAttackImmunity, 0);
    wr32(rdram, fp + kObjScale, 0);
    wr16(rdram, fp + kObjKnockoutVoiceDue, 0);
    wr32(rdram, fp + kObjStunCounter, 0);
    wr32(rdram, fp + kObjReachLast, 0);
    wr32(rdram, ext_of(fp) + kExtFloorFrames, 0);
    wr32(rdram, kHoldOwner, 0);
}

// `lineup_member_enter` calls this only after `lineup_advance` has tested `kFightScriptWord`.
// Clearing the word earlier would lose the value that decides between stepping the position and
// rotating the members.
void fighter_clear_flags(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B0414);
    const uint32_t fp = u32(ctx->fp);
    wr8(rdram, fp + kObjLowHealthSound, 0);
    wr32(rdram, kFightScriptWord, 0);
    wr32(rdram, kAttackPresetFlag, 0);
    wr32(rdram, kFightWord9F44, 0);
}

// --- Sequence objects ------------------------------------------------------------------------

void sequence_object_spawn(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B01B4, 0x801B01BC, 0x801B01D8, 0x801B0208, 0x801B0230);
    // The calls below each put a new return address in `ra`, so the caller's is kept on the
    // emulated stack and reloaded at the end. Each value set is the call site plus 8, the MIPS
    // return point behind the delay slot: 0x801B01BC gives 0x801B01C4.
    ctx->sp -= 8;
    dedara::sw(rdram, ctx->sp, static_cast<uint64_t>(ctx->ra));
    ctx->ra = reg(0x801B01C4u);
    DEDARA_CALL(0x801B01BC, 0x801B5A6C, object_slot_alloc);
    // The allocator hands back the new slot in a2, and `game_random` returns its number in a2 as
    // well, so the slot address has to move to t2 before the first random call.
    ctx->t2 = ctx->a2;
    wr8(rdram, u32(ctx->t2) + kObjColour, kSpawnKind);
    wr8(rdram, u32(ctx->t2) + kObjHandler, kSpawnHandler);
    wr8(rdram, u32(ctx->t2) + kObjStopCount, kSpawnStopCountdown);
    ctx->ra = reg(0x801B01E0u);
    DEDARA_CALL(0x801B01D8, 0x801B6578, game_random);
    {
        const uint32_t o = u32(ctx->t2);
        const uint32_t fp = u32(ctx->fp);
        // The low three bits of the random number choose one of eight script bytes.
        wr8(rdram, o + kObjScript, rd8(rdram, kSpawnPickTable + (u32(ctx->a2) & 7u)));
        wr8(rdram, o + kObjFacing, rd8(rdram, fp + kObjFacing));
        wr32(rdram, o + kObjDepth, 2u * rd32(rdram, fp + kObjDepth));
        ctx->ra = reg(0x801B0210u);
    }
    DEDARA_CALL(0x801B0208, 0x801B6578, game_random);
    {
        const uint32_t fp = u32(ctx->fp);
        // The random byte gives -0x40000 to 0x3F800 before scaling. At a depth of 4096 that is -64
        // to +63.5 pixels, as the screen position keeps whole pixels in its upper 16 bits. The
        // product is held to 32 bits, so depths up to 8192 fit without wrapping.
        const int32_t off = scaled((u32(ctx->a2) & 0xFFu) * 2048u - 0x40000u, rd32(rdram, fp + kObjDepth), 8);
        wr32(rdram, u32(ctx->t2) + kObjScreenX, rd32(rdram, fp + kObjScreenX) + static_cast<uint32_t>(off));
        ctx->ra = reg(0x801B0238u);
    }
    DEDARA_CALL(0x801B0230, 0x801B6578, game_random);
    {
        const uint32_t fp = u32(ctx->fp);
        // The same scheme with a narrower spread that lies wholly on the negative side: at a depth
        // of 4096 it is -60 to about -28 pixels from the fighter's own screen Y.
        const int32_t off = scaled((u32(ctx->a2) & 0xFFu) * 512u - 0x3C000u, rd32(rdram, fp + kObjDepth), 8);
        wr32(rdram, u32(ctx->t2) + kObjScreenY, rd32(rdram, fp + kObjScreenY) + static_cast<uint32_t>(off));
    }
    ctx->ra = dedara::lw(rdram, ctx->sp);
    ctx->sp += 8;
}

// --- Control root ----------------------------------------------------------------------------

void fighter_control_root(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B027C, 0x801B0324, 0x801B0330, 0x801B0354, 0x801B0360, 0x801B0378, 0x801B0398,
                    0x801B03B0);
    {
        const uint32_t fp = u32(ctx->fp);
        // One 8-byte record per slot takes X and Z before any later step can move the fighter, so
        // it holds the position at the start of this step.
        const uint32_t prev = kFighterPhaseRecords + 8u * u32(ctx->gp);
        wr32(rdram, prev, rd32(rdram, fp + kObjX));
        wr32(rdram, prev + 4, rd32(rdram, fp + kObjZ));
        if (rd8(rdram, kFightByteA093) != 0) wr8(rdram, ext_of(fp) + kExtOptionMark, kMarkByteValue);
        if ((rd8(rdram, kFightState) == 3 || rd8(rdram, kFightByteA094) != 0) && rd8(rdram, fp + kObjMoveByte) < 3) {
            wr8(rdram, ext_of(fp) + kExtGauge, kChangeMark);
        }
        const uint32_t shared = rd8(rdram, kLastHitterChangeMark);
        // This counter is global, so every run of the root advances it, whichever fighter is being
        // stepped.
        if (shared != 0 && shared < kRootCounterTop) wr8(rdram, kLastHitterChangeMark, shared + 1);
    }
    // The mask lets through both state 1 and state 17 (0x11). In other states a change in progress
    // is not cancelled: its counter simply stands still until such a state returns.
    if ((rd8(rdram, kFightState) & 0xFu) != 1) {
        DEDARA_CALL(0x801B0324, 0x801B06CC, sequence_counter_step);
        return;
    }
    // Zero means that no change is pending. Something else has to set the counter to 1 to start
    // one, as `fighter_round_end_gate` does; the root only carries it on.
    if (rd8(rdram, ext_of(u32(ctx->fp)) + kExtChangeCounter) == 0) {
        DEDARA_CALL(0x801B0330, 0x801B06CC, sequence_counter_step);
        return;
    }
    {
        const uint32_t fp = u32(ctx->fp);
        // Both values are written afresh on each counted step, so neither can run out during the
        // change. This also restores the immunity at step 71, after `lineup_advance` has cleared
        // it at step 70.
        wr8(rdram, kGroundViewTimer, kViewTimerValue);
        wr8(rdram, fp + kObjAttackImmunity, kChangeCountdown);
        const uint32_t c = (rd8(rdram, ext_of(fp) + kExtChangeCounter) + 1u) & 0xFFu;
        wr8(rdram, ext_of(fp) + kExtChangeCounter, c);
        // The gate's second entry takes the counter from a1 and does not read it from memory, so
        // a1 must hold the new value here.
        ctx->a1 = c;
    }
    if (ctx->a1 == kChangeLineup) {
        DEDARA_CALL(0x801B0354, 0x801B0434, lineup_advance);
        return;
    }
    if (ctx->a1 < kChangeNewState) {
        DEDARA_CALL(0x801B0360, 0x801B0640, fighter_control_gate_entry_801B0640);
        return;
    }
    ctx->a2 = rd8(rdram, kChangeStateTable + u32(ctx->a1));
    ctx->ra = reg(0x801B0380u);
    DEDARA_CALL(0x801B0378, 0x801BC61C, fighter_set_state_entry_801BC61C);
    // Must come before the gate below, whose main entry reads the counter from memory: a value of
    // 80 left there would stop the fighter, while 0 lets it through that test.
    wr8(rdram, ext_of(u32(ctx->fp)) + kExtChangeCounter, 0);
    wr16(rdram, u32(ctx->fp) + kObjRecoveryFlags, 1);
    ctx->t2 = reg(opponent_of_slot(ctx->gp));
    ctx->ra = reg(0x801B03A0u);
    DEDARA_CALL(0x801B0398, 0x801B03B8, fighter_clear_move_globals);
    {
        // The opponent's script and move byte are dropped too, and its action count is set from
        // the copy kept in its `player_ext`, so both sides go on from a fresh start.
        const uint32_t o = u32(ctx->t2);
        const uint32_t copy = rd8(rdram, ext_of(o) + kExtActionCopy);
        wr32(rdram, ext_of(o) + kExtFloorFrames, 0);
        wr8(rdram, o + kObjMoveByte, 0);
        wr32(rdram, o + kObjScript, 0);
        wr8(rdram, o + kObjActionCount, copy);
    }
    DEDARA_CALL(0x801B03B0, 0x801B063C, fighter_control_gate);
}

// Shared body of the two gate entries. `load_counter` is true for the main entry, which reads the
// change counter itself; the other entry relies on the caller's a1. The outcome is either the
// sequence step for this fighter or a move to the next object slot.
static void control_gate_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own, bool load_counter) {
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x801B063C, 0x801B0644, 0x801B0688, 0x801B06A8, 0x801B06B0, 0,
        0x801B0640, 0x801B0644, 0x801B0688, 0x801B06A8, 0x801B06B0, 0,
    };
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x801B0644, 0x801B0688, 0x801B06A8, 0x801B06B0);
    if (load_counter) ctx->a1 = rd8(rdram, ext_of(u32(ctx->fp)) + kExtChangeCounter);
    // The cast makes the comparison unsigned, so a negative a1 would count as a very large value
    // and stop here too.
    if (static_cast<uint64_t>(ctx->a1) >= kGateStop) {
        DEDARA_CALL(0x801B0644, 0x801AFE60, object_manager_next_slot);
        return;
    }
    {
        // r starts at 11, so an opponent with that handler fails the `r < 2` test and this fighter
        // is skipped. With any other opponent the script word decides: 0 and 1 pass, 2 and above
        // stop.
        uint32_t r = kSequenceHandler;
        if (rd8(rdram, opponent_of_slot(ctx->gp) + kObjHandler) != kSequenceHandler) {
            // Both labels go on to `sequence_counter_step`; they differ only in the call-site
            // address.
            if (rd8(rdram, kFightState) == 17 && rd8(rdram, kFightScriptWord) < 2) goto state_17;
            r = rd8(rdram, kFightScriptWord);
        }
        if (r < 2) goto passes;
    }
    DEDARA_CALL(0x801B06B0, 0x801AFE60, object_manager_next_slot);
    return;
state_17:
    DEDARA_CALL(0x801B0688, 0x801B06CC, sequence_counter_step);
    return;
passes:
    DEDARA_CALL(0x801B06A8, 0x801B06CC, sequence_counter_step);
}

void fighter_control_gate(uint8_t* rdram, DedaraContext* ctx) { control_gate_from(rdram, ctx, 0x801B063C, true); }
void fighter_control_gate_entry_801B0640(uint8_t* rdram, DedaraContext* ctx) {
    control_gate_from(rdram, ctx, 0x801B0640, false);
}

// --- Line-up change --------------------------------------------------------------------------

void lineup_advance(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B0434, 0x801B0434, 0x801B0518, 0x801B0528);
    ctx->ra = reg(0x801B043Cu);
    // The clearing routine works on `fp`, which still is the same object: a change replaces the
    // member inside the slot, not the slot.
    DEDARA_CALL(0x801B0434, 0x801B03EC, object_clear_motion_fields);
    {
        const uint32_t fp = u32(ctx->fp);
        wr32(rdram, fp + kObjScript, 0);
        wr32(rdram, fp + kObjAnimNumber, 0);
        wr32(rdram, fp + kObjFrame, 0);
        const uint32_t o = opponent_of_slot(ctx->gp);
        wr32(rdram, ext_of(o) + kExtFloorFrames, 0);
        wr8(rdram, o + kObjMoveByte, 0);
        wr32(rdram, o + kObjScript, 0);
        wr8(rdram, kFightMusicTrack, rd8(rdram, kFightTuneSet));
        const uint32_t record = lineup_record(ctx->gp);
        const uint32_t p = rd8(rdram, record + kLineupPosition);
        const uint32_t m = rd8(rdram, record + kLineupCount);
        // t0 (record), a2 (member index) and a3 (count) are the inputs of `lineup_member_enter`,
        // so they have to be set on both paths below.
        ctx->t0 = reg(record);
        ctx->a3 = m;
        // Chooses how the next member is found. With members A B C and position 1, this branch
        // moves the position to 2 and C enters. Otherwise the position stays 1, the members become
        // A C B, and C enters as well, but B waits at the end for another turn. State 17 does not
        // count as state 1 here, unlike in the root.
        if (rd8(rdram, kFightState) == 1 || rd8(rdram, kFightScriptWord) >= 2 ||
            rd8(rdram, o + kObjHandler) == kSequenceHandler) {
            wr8(rdram, record + kLineupPosition, p + 1);
            ctx->a2 = p + 1;
            goto advance;
        }
        ctx->a2 = p;
        lineup_rotate(rdram, record, p, m, rd8(rdram, fp + kObjCpuFlag) != 0);
    }
    DEDARA_CALL(0x801B0518, 0x801B0528, lineup_member_enter);
    return;
advance:
    DEDARA_CALL(0x801B0528, 0x801B0528, lineup_member_enter);
}

// Needs the record in t0, the member index in a2 and the count in a3, as `lineup_advance` leaves
// them, and the slot's object in `fp`. The slot is reused: handler, height, speed and health are
// overwritten in place.
void lineup_member_enter(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B0528, 0x801B056C, 0x801B05E4, 0x801B05F4, 0x801B0604, 0x801B060C, 0x801B063C);
    {
        const uint32_t fp = u32(ctx->fp);
        const uint32_t record = u32(ctx->t0);
        uint32_t index = u32(ctx->a2);
        if (index >= kLineupMaxMembers) {
            note_lineup_clamp(record, index, u32(ctx->a3));
            // Only the local index is limited; a2 keeps the raw value, and the last-member test
            // below uses that one.
            index = kLineupMaxMembers - 1;
        }
        const uint32_t code = rd8(rdram, record + kLineupMembers + index);
        wr32(rdram, fp + kObjHeight, kEnterHeight);
        wr32(rdram, fp + kObjHeightAboveFloor, kEnterHeight);
        // Member codes count from 0 and handlers from 1: code 10 becomes handler 11, the one that
        // `sequence_counter_step` looks for.
        wr8(rdram, fp + kObjHandler, code + 1);
        wr32(rdram, fp + kObjScript, 0);
        wr32(rdram, fp + kObjVerticalVelocity, 0);
        wr16(rdram, fp + kObjGravity, kEnterGravity);
        // True for the last member of the line-up, such as index 2 of 3. In the other cases the
        // byte is left as it was, not cleared.
        if (ctx->a2 + 1 == ctx->a3) wr8(rdram, fp + kObjLastBar, 1);
        wr16(rdram, fp + kObjHealth, kFullHealth);
        ctx->ra = reg(0x801B0574u);
    }
    DEDARA_CALL(0x801B056C, 0x801B0414, fighter_clear_flags);
    // The level and the AI memory concern CPU fighters alone; for a player the whole block is
    // skipped.
    if (rd8(rdram, u32(ctx->fp) + kObjCpuFlag) == 0) goto entered;
    {
        // Option values above 5 use the last row. Each row has 16 bytes, so option 2 and position
        // 3 read byte 35 of the table. The level found is then capped at 50.
        const uint32_t row = std::min(rd8(rdram, kMatchOptions), kCpuLevelRows - 1);
        const uint32_t position = rd8(rdram, u32(ctx->t0) + kLineupPosition);
        const uint32_t level = rd8(rdram, kCpuLevelTable + 16u * row + position);
        wr8(rdram, kCpuLevel, std::min(level, kCpuLevelCap));
        // a0 is the first address and a1 the one just past the end. The three ranges are wiped so
        // that the new member does not start with what the AI had recorded before.
        ctx->a0 = reg(ai_ram::kCpuAiLearnDecayed);
        ctx->a1 = reg(ai_ram::kCpuAiLearnDecayed + kCpuLearnDecayedBytes);
        ctx->ra = reg(0x801B05ECu);
    }
    DEDARA_CALL(0x801B05E4, 0x801B06B8, clear_words);
    ctx->a0 = reg(ai_ram::kCpuAiRecord);
    ctx->a1 = reg(ai_ram::kCpuAiRecord + kCpuAiRecordsBytes);
    ctx->ra = reg(0x801B05FCu);
    DEDARA_CALL(0x801B05F4, 0x801B06B8, clear_words);
    ctx->a0 = reg(ai_ram::kCpuAiActionRing);
    ctx->a1 = reg(ai_ram::kCpuAiActionRing + kCpuAiRingsBytes);
    ctx->ra = reg(0x801B060Cu);
    DEDARA_CALL(0x801B0604, 0x801B06B8, clear_words);
    ctx->ra = reg(0x801B0614u);
    DEDARA_CALL_VRAM(0x801B060C, cc::kFillTable801D9E08);
entered:
    // With the clock at 0 both holds keep their present values.
    if (rd32(rdram, kFightClock) != 0) {
        wr8(rdram, kIntroCountdown, kIntroHold);
        wr8(rdram, kClampAlways, kIntroHold);
    }
    wr8(rdram, kEnteringSlot, u32(ctx->gp));
    // Uses the main entry, which reads the counter again. When the change came from the root it is
    // 70, so the gate goes to the next slot and the new member is not stepped any further in this
    // pass.
    DEDARA_CALL(0x801B063C, 0x801B063C, fighter_control_gate);
}

// Clears from a0 up to, but not including, a1. The test comes after the write and checks for
// equality, so a1 must lie above a0 by a multiple of 4; an empty range would not end at once.
void clear_words(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B06B8);
    const uint32_t start = u32(ctx->a0);
    uint32_t steps = 0;
    do {
        walk_step(steps, "word range of clear_words", start);
        // The pointer moves first and the write goes 4 bytes back, so a0 equals a1 when the loop
        // ends. A range of 8 bytes takes two passes.
        ctx->a0 = reg(u32(ctx->a0) + 4u);
        wr32(rdram, u32(ctx->a0) - 4u, 0);
    } while (u32(ctx->a0) != u32(ctx->a1));
}

// --- Sequence counter and stand-off target ----------------------------------------------------

void sequence_counter_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B06CC, 0x801B0724, 0x801B0740, 0x801B076C, 0x801B0788, 0x801B07A4, 0x801B07B8,
                    0x801B083C, 0x801B084C);
    {
        const uint32_t count = rd16(rdram, kSequenceCount);
        // The count runs only once something else has made it nonzero, and only for the fighter
        // with handler 11 in the recorded slot, so it rises at most once when both fighters are
        // stepped.
        if (count == 0 || rd8(rdram, u32(ctx->fp) + kObjHandler) != kSequenceHandler ||
            static_cast<int64_t>(rd16(rdram, kSequenceSlot)) != ctx->gp) {
            goto stand_off;
        }
        // Kept to 16 bits: after 0xFFFF the count becomes 0, which the test above reads as no
        // sequence.
        const uint32_t n = (count + 1u) & 0xFFFFu;
        wr16(rdram, kSequenceCount, n);
        // Up to 40 the hit pause is raised along with the count; from 41 on it is no longer
        // written here.
        if (n <= kSequenceHoldLast) wr8(rdram, kHitPauseCount, n);
        // ra, k1 and gp are saved because the calls below may change them, while the stand-off
        // part after `pop` still needs gp for the opponent and k1 as a pointer.
        ctx->sp -= 16;
        dedara::sw(rdram, ctx->sp + 0, static_cast<uint64_t>(ctx->ra));
        dedara::sw(rdram, ctx->sp + 4, static_cast<uint64_t>(ctx->k1));
        dedara::sw(rdram, ctx->sp + 8, static_cast<uint64_t>(ctx->gp));
        ctx->a2 = n;
        ctx->ra = reg(0x801B072Cu);
    }
    DEDARA_CALL_VRAM(0x801B0724, cc::kFunc801B9FBC);
    // Read again from memory rather than from n, so a change made by the call above is respected.
    // Below 80 there are no effects.
    if (rd16(rdram, kSequenceCount) < kSequenceEffectsFrom) goto pop;
    ctx->ra = reg(0x801B0748u);
    DEDARA_CALL(0x801B0740, 0x801B6578, game_random);
    // One random value in 16 brings the flash and its sound. The object spawn has its own test and
    // does not depend on this one.
    if ((u32(ctx->a2) & 0xFu) != 0) goto spawn;
    wr16(rdram, kFlashLevel, kSequenceFlash);
    // The slot number comes from the saved copy, since gp itself may have changed during the
    // calls.
    ctx->a0 = dedara::lw(rdram, ctx->sp + 8) == 0 ? kSequenceSoundP1 : kSequenceSoundP2;
    ctx->ra = reg(0x801B0774u);
    DEDARA_CALL(0x801B076C, 0x801B2818, fight_sound_request);
spawn:
    // Offset 3 is the low byte of the big-endian counter word, so an object is spawned on every
    // fourth counter value.
    if ((rd8(rdram, kFightFrameCounter + 3) & 3u) != 0) goto pop;
    ctx->ra = reg(0x801B0790u);
    DEDARA_CALL(0x801B0788, 0x801B01B4, sequence_object_spawn);
pop:
    // After the registers are restored control runs on into `stand_off`: a fighter with a running
    // sequence gets its target handled as well.
    ctx->ra = dedara::lw(rdram, ctx->sp + 0);
    ctx->k1 = dedara::lw(rdram, ctx->sp + 4);
    ctx->gp = dedara::lw(rdram, ctx->sp + 8);
    ctx->sp += 16;

stand_off:
    // The row byte is signed and has three meanings: 0 is no stand-off, a negative value asks for
    // it to be cancelled, and a positive value picks a table row.
    if (rd8s(rdram, u32(ctx->fp) + kObjStandOffRow) == 0) {
        // This path enters the input gate 4 bytes after its start, so v1 is loaded here; the other
        // paths use the main entry and leave v1 alone.
        ctx->v1 = dedara::lw(rdram, ctx->k1);
        DEDARA_CALL(0x801B07A4, 0x801B0850, fighter_input_gate_entry_801B0850);
        return;
    }
    if (rd8s(rdram, u32(ctx->fp) + kObjStandOffRow) < 0) {
        // Setting the row to 0 makes the cancelling happen once; the next step takes the branch
        // above.
        wr8(rdram, u32(ctx->fp) + kObjStandOffRow, 0);
        wr32(rdram, u32(ctx->fp) + kObjStandOffTarget, 0);
        DEDARA_CALL(0x801B07B8, 0x801B084C, fighter_input_gate);
        return;
    }
    {
        const uint32_t fp = u32(ctx->fp);
        const uint32_t o = opponent_of_slot(ctx->gp);
        const uint32_t row = rd8(rdram, fp + kObjStandOffRow);
        // A 16-bit read of the position word takes its upper half, the whole pixels.
        const uint32_t there = rd16(rdram, o + kObjScreenX);
        const int32_t d = static_cast<int32_t>(rd16(rdram, fp + kObjScreenX)) - static_cast<int32_t>(there);
        int32_t b = rd8s(rdram, kStandOffTable + kStandOffRowBytes * row + rd8(rdram, o + kObjHandler));
        // Keeps the target on the side where the fighter already stands: left of the opponent the
        // distance counts to the left.
        if (d < 0) b = -b;
        // The opponent's depth scales the distance, with 4096 as full size. For an opponent at
        // 200, a fighter to its left and a table value of 40, the target is 160 at depth 4096 and
        // 180 at depth 2048.
        int32_t x = static_cast<int32_t>(there) + scaled(static_cast<uint32_t>(b), rd32(rdram, o + kObjDepth), 12);
        x = std::clamp(x, 0, static_cast<int32_t>(kStandOffMax));
        // The side decides which half of the word holds the pixel: a target of 160 is stored as
        // 0x000000A0 at or right of the opponent and as 0x00A00000 left of it. The other half is
        // 0.
        if (d >= 0) {
            wr32(rdram, fp + kObjStandOffTarget, static_cast<uint32_t>(x));
            goto ahead;
        }
        wr32(rdram, fp + kObjStandOffTarget, static_cast<uint32_t>(x) << 16);
    }
    DEDARA_CALL(0x801B084C, 0x801B084C, fighter_input_gate);
    return;
ahead:
    DEDARA_CALL(0x801B083C, 0x801B084C, fighter_input_gate);
}

// Each address here must match the one the calls name for the same routine, as 0x801B01B4 does in
// `sequence_counter_step`.
DEDARA_REGISTER(kSectionFight, 0x801B01B4, dedara::kSizeToNext, sequence_object_spawn);
DEDARA_REGISTER(kSectionFight, 0x801B027C, dedara::kSizeToNext, fighter_control_root);
DEDARA_REGISTER(kSectionFight, 0x801B03B8, dedara::kSizeToNext, fighter_clear_move_globals);
DEDARA_REGISTER(kSectionFight, 0x801B03EC, dedara::kSizeToNext, object_clear_motion_fields);
DEDARA_REGISTER(kSectionFight, 0x801B0414, dedara::kSizeToNext, fighter_clear_flags);
DEDARA_REGISTER(kSectionFight, 0x801B0434, dedara::kSizeToNext, lineup_advance);
DEDARA_REGISTER(kSectionFight, 0x801B0528, dedara::kSizeToNext, lineup_member_enter);
DEDARA_REGISTER(kSectionFight, 0x801B063C, dedara::kSizeToNext, fighter_control_gate);
// The second gate entry is registered separately, one 4-byte instruction after the first, because
// the root continues there with the counter already in a1.
DEDARA_REGISTER(kSectionFight, 0x801B0640, dedara::kSizeToNext, fighter_control_gate_entry_801B0640);
DEDARA_REGISTER(kSectionFight, 0x801B06B8, dedara::kSizeToNext, clear_words);
DEDARA_REGISTER(kSectionFight, 0x801B06CC, dedara::kSizeToNext, sequence_counter_step);

}  // namespace bmk::translated
