// The record slot of each human side: its wins, flagged wins, lowest result and the best
// two values of each character over a run of fights; closed into the code of the record
// places it earned when the side loses. And the load of the saved block.
#include "frontend_kit.h"
#include "translated/boot/ram.h"
#include "translated/frontend/results.h"
#include "translated/frontend/settings.h"
#include "translated/frontend/settings_block.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace frontend;
using namespace settings;
using namespace ram_access;

namespace {

constexpr uint32_t kCharacters = 11;
// Starting value for a slot's lowest result, and the replacement for a result of 0.
constexpr uint32_t kNoResult = 100;

// Fields of the fight's result record.
constexpr uint32_t kWinners = 0, kValueA = 4, kValueB = 12, kFlag = 20, kResult = 24;

// Eleven bytes per slot, one for each character: slot 1, character 2 is byte 13.
uint32_t best_a(uint32_t s, uint32_t c) { return kSlotCharBestA + kCharacters * s + c; }
uint32_t best_b(uint32_t s, uint32_t c) { return kSlotCharBestB + kCharacters * s + c; }

// The character's best values of slot s rise to the record's (byte against the whole word).
void best_values_update(uint8_t* rdram, uint32_t record, uint32_t s) {
    // The character is the one side `s` has in the current match setup, so the setup must still
    // describe this fight.
    const uint32_t c = rd8(rdram, kMatchSetup + s);
    const uint32_t b = rd32(rdram, record + kValueB + 4 * s);
    if (rd8(rdram, best_b(s, c)) < b) wr8(rdram, best_b(s, c), b & 0xFFu);
    const uint32_t a = rd32(rdram, record + kValueA + 4 * s);
    if (rd8(rdram, best_a(s, c)) < a) wr8(rdram, best_a(s, c), a & 0xFFu);
}

// record_slot_commit's frame: the callee's stack words, then the record, slot and return.
constexpr uint32_t kCommitFrame = 0x30;
// The record word is used twice: it holds the record's address up to the table entry, then the 0
// or 1 that is returned.
constexpr uint32_t kCommitRecord = 0x20, kCommitSlot = 0x24, kCommitRa = 0x28;

// func_801C2960's frame.
constexpr uint32_t kUpdateFrame = 0x28;
constexpr uint32_t kUpdateRecord = 0x18, kFirst = 0x1C, kUpdateRa = 0x20;

}  // namespace

void record_slot_clear(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C26D4);
    const uint32_t s = u32(ctx->a0) & 0xFFu;
    wr8(rdram, kSlotFlagWins + s, 0);
    wr8(rdram, kSlotWins + s, 0);
    for (uint32_t c = 0; c < kCharacters; ++c) {
        wr8(rdram, best_a(s, c), 0);
        wr8(rdram, best_b(s, c), 0);
    }
    // The lowest result restarts at 100 and not at 0, because no later result could fall below 0.
    wr32(rdram, kSettingsBlock + 4 * s, kNoResult);  // `slot_lowest_value`
}

// Closes a losing side's slot: the last fight's character values are added, the run goes into the
// record tables, the position code is kept as pending and the slot is emptied. Returns 1 if a
// table place was reached, otherwise 0. The lost fight changes neither the wins nor the lowest
// result.
void record_slot_commit(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C27A0, 0x801C27A2, 0x801C27AA);
    ctx->sp -= kCommitFrame;
    wr32(rdram, FE_FRAME(kCommitRa), u32(ctx->ra));
    wr32(rdram, FE_FRAME(kCommitRecord), u32(ctx->a0));
    wr32(rdram, FE_FRAME(kCommitSlot), u32(ctx->a1) & 0xFFu);
    {
        const uint32_t s = rd32(rdram, FE_FRAME(kCommitSlot));
        best_values_update(rdram, rd32(rdram, FE_FRAME(kCommitRecord)), s);
        ctx->a0 = rd8(rdram, kSlotWins + s);
        ctx->a1 = rd8(rdram, kSlotFlagWins + s);
        ctx->a2 = reg(rd32(rdram, kSettingsBlock + 4 * s));
        // The callee gets addresses inside the slot for both character arrays, not copies. The
        // slot can therefore be cleared only after it returns.
        ctx->a3 = reg(best_a(s, 0));
        wr32(rdram, FE_FRAME(0x10), best_b(s, 0));
        // The entries carry the side's last used name until `records_name_apply` writes another
        // one.
        wr32(rdram, FE_FRAME(0x14), rd32(rdram, kLastEntryNames + 4 * s));
        wr32(rdram, FE_FRAME(0x18), rd8(rdram, kMatchSetup + s));
    }
    DEDARA_CALL(0x801C27A2, kRecordsEnterResults, records_enter_results);
    {
        const uint32_t s = rd32(rdram, FE_FRAME(kCommitSlot));
        // The code is 64 bits wide, high word first, with eight bytes for each side.
        wr32(rdram, kPendingRecords + 8 * s, u32(ctx->v0));
        wr32(rdram, kPendingRecords + 8 * s + 4, u32(ctx->v1));
        // The answer is put in the frame because the clear call may overwrite the result
        // registers.
        wr32(rdram, FE_FRAME(kCommitRecord), (u32(ctx->v0) | u32(ctx->v1)) != 0 ? 1u : 0u);
        ctx->a0 = s;
    }
    DEDARA_CALL(0x801C27AA, kRecordSlotClear, record_slot_clear);
    ctx->v0 = reg(rd32(rdram, FE_FRAME(kCommitRecord)));
    ctx->ra = reg(rd32(rdram, FE_FRAME(kCommitRa)));
    ctx->sp += kCommitFrame;
}

// Takes one fight's result record, closes the slots of human losers and extends the slot of a
// human winner. Returns a mask of the sides that earned a record place: bit 0 for side 0, bit 1
// for side 1.
void func_801C2960(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C2960, 0x801C2962, 0x801C296A, 0x801C2972);
    ctx->sp -= kUpdateFrame;
    wr32(rdram, FE_FRAME(kUpdateRa), u32(ctx->ra));
    wr32(rdram, FE_FRAME(kUpdateRecord), u32(ctx->a0));
    {
        const uint32_t r = u32(ctx->a0);
        // Clears both sides' codes first, so a code from an earlier fight cannot be taken for a
        // new one.
        for (uint32_t k = 0; k < 4; ++k) wr32(rdram, kPendingRecords + 4 * k, 0);
        // A result of 0 would otherwise win every lowest-value comparison. The change is made in
        // the caller's record itself.
        if (rd32(rdram, r + kResult) == 0) wr32(rdram, r + kResult, kNoResult);
        // A bit set in the control mode takes that side out: mode 1 leaves mask 2, and mode 0
        // leaves both sides.
        const uint32_t humans = rd8(rdram, mainloop::kControlMode) ^ 3u;
        wr8(rdram, kResultsWinnerMask, (humans & rd32(rdram, r + kWinners)) & 0xFFu);
        // For winners 0 to 3, subtracting from 3 flips the two side bits. With two humans and
        // winners 1 the loser mask is 2; with winners 0 both sides lose.
        wr8(rdram, kResultsLoserMask, (humans & (3u - rd32(rdram, r + kWinners))) & 0xFFu);
    }
    if (rd8(rdram, kResultsLoserMask) == 3) {
        ctx->a0 = reg(rd32(rdram, FE_FRAME(kUpdateRecord)));
        ctx->a1 = 0;
        DEDARA_CALL(0x801C2962, kRecordSlotCommit, record_slot_commit);
        // The first answer waits in the frame while the second slot is committed.
        wr32(rdram, FE_FRAME(kFirst), u32(ctx->v0));
        ctx->a0 = reg(rd32(rdram, FE_FRAME(kUpdateRecord)));
        ctx->a1 = 1;
        DEDARA_CALL(0x801C296A, kRecordSlotCommit, record_slot_commit);
        wr8(rdram, kResultsLoserMask, 0);
        // Slot 1's answer moves to bit 1, so answers 0 and 1 for slots 0 and 1 return 2.
        ctx->v0 = reg(((u32(ctx->v0) << 1) | rd32(rdram, FE_FRAME(kFirst))) & 0xFFu);
        goto out;
    }
    if (rd8(rdram, kResultsLoserMask) == 1 || rd8(rdram, kResultsLoserMask) == 2) {
        ctx->a0 = reg(rd32(rdram, FE_FRAME(kUpdateRecord)));
        // Masks 1 and 2 become slots 0 and 1; mask 3 was handled above.
        ctx->a1 = rd8(rdram, kResultsLoserMask) - 1;
        DEDARA_CALL(0x801C2972, kRecordSlotCommit, record_slot_commit);
    }
    // The winner's slot stays open. Both sides marked as winners name no slot.
    if (rd8(rdram, kResultsWinnerMask) == 1 || rd8(rdram, kResultsWinnerMask) == 2) {
        const uint32_t s = rd8(rdram, kResultsWinnerMask) - 1;
        const uint32_t r = rd32(rdram, FE_FRAME(kUpdateRecord));
        // Lower is better here, and an equal result leaves the slot unchanged.
        if (rd32(rdram, r + kResult) < rd32(rdram, kSettingsBlock + 4 * s)) {
            wr32(rdram, kSettingsBlock + 4 * s, rd32(rdram, r + kResult));
        }
        best_values_update(rdram, r, s);
        wr8(rdram, kSlotWins + s, (rd8(rdram, kSlotWins + s) + 1) & 0xFFu);
        // A flagged win counts in both totals, since the plain count was already raised.
        if (rd32(rdram, r + kFlag) != 0) wr8(rdram, kSlotFlagWins + s, (rd8(rdram, kSlotFlagWins + s) + 1) & 0xFFu);
    }
    {
        const uint32_t l = rd8(rdram, kResultsLoserMask);
        // The loser's pending code decides the answer. With no human loser the mask is 0, which
        // also keeps `l - 1` from being used as an index.
        const bool earned = (l == 1 || l == 2) &&
                            (rd32(rdram, kPendingRecords + 8 * (l - 1)) | rd32(rdram, kPendingRecords + 8 * (l - 1) + 4)) != 0;
        ctx->v0 = earned ? l : 0;
    }
out:
    ctx->ra = reg(rd32(rdram, FE_FRAME(kUpdateRa)));
    ctx->sp += kUpdateFrame;
}

void save_cmd_load(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C0AE0, 0x801C0AE2, 0x801C0AEA, 0x801C0AF2);
    ctx->sp -= 0x18;
    wr32(rdram, FE_FRAME(0x14), u32(ctx->ra));
    DEDARA_CALL_VRAM(0x801C0AE2, kSettingsLoad);
    DEDARA_CALL_VRAM(0x801C0AEA, kSettingsLoadPak);
    // The overall table is derived from tables 1 to 3, so ranking has to follow both loads.
    DEDARA_CALL(0x801C0AF2, kRecordsRankOverall, records_rank_overall);
    ctx->ra = reg(rd32(rdram, FE_FRAME(0x14)));
    ctx->sp += 0x18;
}

DEDARA_REGISTER(kSectionFrontEnd, 0x801C0AE0, dedara::kSizeToNext, save_cmd_load);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C26D4, dedara::kSizeToNext, record_slot_clear);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C27A0, dedara::kSizeToNext, record_slot_commit);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C2960, dedara::kSizeToNext, func_801C2960);

}  // namespace bmk::translated
