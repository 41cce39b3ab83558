// The players' part of the settings block: button set-ups and the masks the fight reads,
// the resets of options, set-ups, profiles and progress, the check after a load, the
// profile queue with the count of a profile match, the match options handed to the fight,
// and the progress level with the option values it unlocks.
#include "frontend_kit.h"
#include "translated/frontend/settings.h"
#include "translated/frontend/settings_block.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace frontend;
using namespace settings;
using namespace ram_access;

namespace {

// Six different indices below 8, which is the form settings_validate demands of a set-up, so a
// reset always leaves a valid one behind.
constexpr uint8_t kDefaultSetup[kSetupEntrySize] = {6, 1, 3, 7, 2, 0};
constexpr uint32_t kCounterLimit = 99;

// The index is cut to its low byte but not checked against the number of entries. Only
// player_setup_apply makes that check, so callers of the default and copy functions must pass an
// entry that exists.
uint32_t setup_entry(uint32_t e) { return kSetupEntryTable + kSetupEntrySize * (e & 0xFFu); }
// A queue byte holds a profile number counted from 1, and 0 marks an empty place. Filled places
// come first, and the add, remove and match functions keep it so.
uint32_t queue(const uint8_t* rdram, uint32_t i) { return rd8(rdram, kProfileQueue + i); }
// Profile number n's name word, win and loss counters (n = 1 to 8).
uint32_t profile_name(uint32_t n) { return kProfileNames - 4 + 4 * n; }
// Numbers count from 1, so n = 1 lands on the first counter. n must not be 0, which would address
// the byte before the table.
uint32_t profile_wins(uint32_t n) { return kProfileWins - 1 + n; }
uint32_t profile_losses(uint32_t n) { return kProfileLosses - 1 + n; }

// Counts in one byte and stops at 99: 98 becomes 99, and 99 becomes 100 and is set back to 99.
void count_up(uint8_t* rdram, uint32_t counter) {
    uint32_t c = (rd8(rdram, counter) + 1) & 0xFFu;
    if (c >= kCounterLimit + 1) c = kCounterLimit;
    wr8(rdram, counter, c);
}

// A small frame that keeps the return address across the calls.
void enter(uint8_t* rdram, DedaraContext* ctx) {
    // The words at 0x14 and 0x18 stay free for the function that opens the frame. It keeps there
    // what it needs after a call, since the argument and result registers may not survive one.
    ctx->sp -= 0x20;
    wr32(rdram, FE_FRAME(0x1C), u32(ctx->ra));
}
void leave(uint8_t* rdram, DedaraContext* ctx) {
    // The return address is read before sp moves, because frame offsets count from the current sp.
    ctx->ra = reg(rd32(rdram, FE_FRAME(0x1C)));
    ctx->sp += 0x20;
}

}  // namespace

// Turns a set-up into the masks of one player: each of the six bytes picks a 16-bit mask from
// kButtonMaskTable. A byte 7 in place 3 reads the mask at offset 14 and writes it at offset 6 of
// the player's block. A player above 1 or an entry past the table changes nothing. The masks are
// copies, so a later change of the entry shows only after another call.
void player_setup_apply(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C8880);
    const uint32_t p = u32(ctx->a0) & 0xFFu;
    const uint32_t e = u32(ctx->a1) & 0xFFu;
    if (p >= 2 || e >= kSetupEntryCount) return;
    for (uint32_t j = 0; j < kSetupEntrySize; ++j) {
        const uint32_t value = rd8(rdram, setup_entry(e) + j);
        wr16(rdram, kPlayerButtonMasks + kPlayerButtonMasksSize * p + 2 * j, rd16(rdram, kButtonMaskTable + 2 * value));
    }
}

// Derives the progress level from the best byte of the first two progress entries, lets the
// options tier raise it, and then sets how many values options 0 and 1 offer. It must run again
// after progress or the tier changes, because nothing here watches them.
void unlock_level_update(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C8A68);
    uint32_t level = 0;
    for (uint32_t i = 0; i < 2 * kProgressEntrySize; ++i) {
        const uint32_t b = rd8(rdram, kProgressEntries + i);
        // The bounds belong to the higher rating: 4 gives 0, 5 gives 1, 54 gives 1, 55 gives 2 and
        // 120 gives 3. Progress alone therefore never gets past level 3.
        const uint32_t rating = b < 5 ? 0 : b < 55 ? 1 : b < 120 ? 2 : 3;
        if (rating > level) level = rating;
    }
    const uint32_t tier = rd8(rdram, kOptionsTier);
    // Tiers 1 and 2 both give 1, and from there each tier counts one less: 5 gives 4 and 6 gives
    // 5. Levels 4 and 5 can be reached only this way.
    const uint32_t candidate = tier <= 1 ? tier : (tier - 1) & 0xFFu;
    if (level < candidate) level = candidate;
    wr8(rdram, kProgressLevel, level & 0xFFu);
    wr8(rdram, kSettingValueCounts + 1, level >= 4 ? 6 : 5);
    // A fifth value of option 0 comes with other texts for values 3 and 4. The other branch
    // restores just the text of value 3, since value 4 is outside a count of four.
    if (level == 5) {
        wr8(rdram, kSettingValueCounts, 5);
        wr32(rdram, kOption0ItemRecord + 0x10, kOption0LevelFiveText3);
        wr32(rdram, kOption0ItemRecord + 0x14, kOption0LevelFiveText4);
    } else {
        wr32(rdram, kOption0ItemRecord + 0x10, kOption0ValueText3);
        wr8(rdram, kSettingValueCounts, 4);
    }
}

// Rewrites the entry only. A player who uses it keeps the old masks until player_setup_apply runs.
void setup_entry_default(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C8E1C);
    const uint32_t entry = setup_entry(u32(ctx->a0));
    for (uint32_t j = 0; j < kSetupEntrySize; ++j) wr8(rdram, entry + j, kDefaultSetup[j]);
}

void setup_entry_copy(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C8E68);
    const uint32_t from = setup_entry(u32(ctx->a0));
    const uint32_t to = setup_entry(u32(ctx->a1));
    for (uint32_t j = 0; j < kSetupEntrySize; ++j) wr8(rdram, to + j, rd8(rdram, from + j));
}

// Player 0 takes entry 0 and player 1 takes entry 1, whatever these hold at the time.
void player_setups_default(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C8EE0, 0x801C8EE2, 0x801C8EEA);
    enter(rdram, ctx);
    ctx->a0 = 0;
    ctx->a1 = 0;
    DEDARA_CALL(0x801C8EE2, kPlayerSetupApply, player_setup_apply);
    ctx->a0 = 1;
    ctx->a1 = 1;
    DEDARA_CALL(0x801C8EEA, kPlayerSetupApply, player_setup_apply);
    leave(rdram, ctx);
}

// Gives the first two queued profiles their own set-ups. Profile n owns entry n + 1, because
// entries 0 and 1 come before the profiles' entries: profile 3 uses entry 4. An empty place, 0,
// leads to entry 1.
void player_setups_from_choice(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C8F10, 0x801C8F12, 0x801C8F1A);
    enter(rdram, ctx);
    ctx->a0 = 0;
    ctx->a1 = (queue(rdram, 0) + 1) & 0xFFu;
    DEDARA_CALL(0x801C8F12, kPlayerSetupApply, player_setup_apply);
    ctx->a0 = 1;
    ctx->a1 = (queue(rdram, 1) + 1) & 0xFFu;
    DEDARA_CALL(0x801C8F1A, kPlayerSetupApply, player_setup_apply);
    leave(rdram, ctx);
}

void player_settings_reset(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C8F60, 0x801C8F62, 0x801C8F6A, 0x801C8F72);
    enter(rdram, ctx);
    for (uint32_t i = 0; i < kSettingValueCount; ++i) wr8(rdram, kSettingValues + i, 0);
    // Option 1 is the one setting whose default is not 0, so this must follow the loop.
    wr8(rdram, kSettingValues + 1, 2);
    ctx->a0 = 0;
    DEDARA_CALL(0x801C8F62, kSetupEntryDefault, setup_entry_default);
    ctx->a0 = 1;
    DEDARA_CALL(0x801C8F6A, kSetupEntryDefault, setup_entry_default);
    // Comes last because it reads the two entries just written.
    DEDARA_CALL(0x801C8F72, kPlayerSetupsDefault, player_setups_default);
    leave(rdram, ctx);
}

// Returns 0 in v0 when the block is good, 1 for an option value out of range and 2 for a bad
// set-up; 2 replaces 1 when both occur. A nonzero code resets the options and both entries
// together, not just the bad part. The profiles' own entries are not looked at.
void settings_validate(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C8FD4, 0x801C8FD6);
    {
        uint32_t code = 0;
        const uint32_t values = rd32(rdram, kPageValueLists);
        const uint32_t counts = rd32(rdram, kPageKindLists);
        for (uint32_t i = 0; i < kSettingValueCount; ++i) {
            const uint32_t v = rd8(rdram, values + i);
            // With a count of 5 the values 0 to 4 pass. Value 0 passes even where the count is 0.
            if (v != 0 && v >= rd8(rdram, counts + i)) code = 1;
        }
        for (uint32_t e = 0; e < 2; ++e) {
            for (uint32_t j = 0; j < kSetupEntrySize; ++j) {
                const uint32_t v = rd8(rdram, setup_entry(e) + j);
                bool bad = v >= 8;
                // A set-up may not name the same index twice: in 6, 1, 3, 7, 2, 6 the last byte
                // matches the first and gives code 2.
                for (uint32_t k = 0; k < j; ++k) bad = bad || rd8(rdram, setup_entry(e) + k) == v;
                if (bad) code = 2;
            }
        }
        ctx->v0 = code;
        if (code == 0) return;
    }
    enter(rdram, ctx);
    // The code waits in the frame because the reset may overwrite v0.
    wr32(rdram, FE_FRAME(0x18), u32(ctx->v0));
    DEDARA_CALL(0x801C8FD6, kPlayerSettingsReset, player_settings_reset);
    ctx->v0 = reg(rd32(rdram, FE_FRAME(0x18)));
    leave(rdram, ctx);
}

// Empties the profiles and the queue and gives each profile a copy of entry 0. The copy takes
// entry 0 as it stands, so defaults must be restored before this call if the profiles are to get
// them.
void player_records_reset(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C9598, 0x801C959A);
    enter(rdram, ctx);
    // The loop counter lives in the frame, not in a C++ local, and is read again from memory on
    // each pass and after the call.
    for (wr32(rdram, FE_FRAME(0x18), 0); rd32(rdram, FE_FRAME(0x18)) < kProfileCount;
         wr32(rdram, FE_FRAME(0x18), rd32(rdram, FE_FRAME(0x18)) + 1)) {
        {
            const uint32_t i = rd32(rdram, FE_FRAME(0x18));
            wr8(rdram, kProfileWins + i, 0);
            wr8(rdram, kProfileLosses + i, 0);
            wr32(rdram, kProfileNames + 4 * i, 0);
            wr8(rdram, kProfileQueue + i, 0);
            ctx->a0 = 0;
            ctx->a1 = i + 2;
        }
        DEDARA_CALL(0x801C959A, kSetupEntryCopy, setup_entry_copy);
    }
    leave(rdram, ctx);
}

// Clears one entry and leaves the progress level alone; unlock_level_update has to work that out
// afresh.
void progress_entry_clear(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C9640);
    const uint32_t entry = kProgressEntries + kProgressEntrySize * (u32(ctx->a0) & 0xFFu);
    for (uint32_t i = 0; i < kProgressEntrySize; ++i) wr8(rdram, entry + i, 0);
}

// Puts the profile in the first empty place, or does nothing if it meets the number earlier in the
// queue.
void profile_queue_add(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801CB740);
    const uint32_t n = u32(ctx->a0);
    for (uint32_t i = 0; i < kProfileCount - 1; ++i) {
        const uint32_t q = queue(rdram, i);
        if (q == 0) {
            wr8(rdram, kProfileQueue + i, n);
            return;
        }
        if (q == n) return;
    }
    // Reached when the earlier places hold other profiles. With eight places and eight different
    // numbers, the last can then only be empty or already hold n, so writing it loses nobody.
    wr8(rdram, kProfileQueue + kProfileCount - 1, n);
}

// Takes a profile out and closes the gap. A number that is not queued leaves the queue untouched.
// Names and counters are not moved here.
void profile_queue_remove(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801CB7A0);
    const uint32_t n = u32(ctx->a0);
    uint32_t k = 0;
    while (k < kProfileCount && queue(rdram, k) != n) ++k;
    if (k == kProfileCount) return;
    for (uint32_t i = k; i < kProfileCount - 1; ++i) wr8(rdram, kProfileQueue + i, queue(rdram, i + 1));
    wr8(rdram, kProfileQueue + kProfileCount - 1, 0);
    // Profiles above the removed one move down by one number. Removing 3 from 3, 1, 4, 2 leaves 1,
    // 4, 2 and then 1, 3, 2.
    for (uint32_t i = 0; i < kProfileCount; ++i) {
        const uint32_t q = queue(rdram, i);
        if (q > n) wr8(rdram, kProfileQueue + i, q - 1);
    }
}

// The winner stays, the loser goes behind the last queued profile and the next one moves up. From
// 3, 5, 2, 7 a win of the first player gives 3, 2, 7, 5, and a win of the second gives 2, 5, 7, 3.
void match_result_count(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801CB8D8);
    // The two players of the match are queue entries 0 and 1; with fewer queued the count
    // would land on profile 0, the bytes just before the counters, so nothing is counted.
    if (queue(rdram, 0) == 0 || queue(rdram, 1) == 0) return;
    const bool second_won = ctx->a0 == 1;
    uint32_t loser;
    if (second_won) {
        loser = queue(rdram, 0);
        wr8(rdram, kProfileQueue, queue(rdram, 1));
    } else {
        loser = queue(rdram, 1);
    }
    // Holds when the queue is full; otherwise the loop sets the place just before the first empty
    // one, where the loser closes the row.
    uint32_t last = kProfileCount - 1;
    for (uint32_t i = 2; i < kProfileCount; ++i) {
        const uint32_t q = queue(rdram, i);
        wr8(rdram, kProfileQueue + i - 1, q);
        if (q == 0) {
            last = i - 1;
            break;
        }
    }
    wr8(rdram, kProfileQueue + last, loser);
    // Place 0 holds the winner in both cases at this point, so the counting must come before the
    // swap below.
    count_up(rdram, profile_wins(queue(rdram, 0)));
    count_up(rdram, profile_losses(loser));
    // A second player who won keeps the second side, and the newcomer takes the first.
    if (second_won) {
        const uint32_t first = queue(rdram, 0);
        wr8(rdram, kProfileQueue, queue(rdram, 1));
        wr8(rdram, kProfileQueue + 1, first);
    }
}

// Bit 0 of a0 stands for the first queued profile and bit 1 for the second. Each set bit passes on
// that profile's name word, the value from a1 and the player's own pair of pending record words.
// The matching queue place must hold a profile number.
void profile_names_to_records(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801CC95C, 0x801CC95E, 0x801CC966);
    enter(rdram, ctx);
    wr32(rdram, FE_FRAME(0x18), u32(ctx->a0));
    wr32(rdram, FE_FRAME(0x14), u32(ctx->a1));
    if ((rd32(rdram, FE_FRAME(0x18)) & 1u) != 0) {
        ctx->a0 = reg(rd32(rdram, profile_name(queue(rdram, 0))));
        ctx->a1 = reg(rd32(rdram, FE_FRAME(0x14)));
        ctx->a2 = reg(rd32(rdram, kPendingRecords));
        ctx->a3 = reg(rd32(rdram, kPendingRecords + 4));
        DEDARA_CALL(0x801CC95E, kRecordsNameApply, records_name_apply);
    }
    if ((rd32(rdram, FE_FRAME(0x18)) & 2u) != 0) {
        ctx->a0 = reg(rd32(rdram, profile_name(queue(rdram, 1))));
        ctx->a1 = reg(rd32(rdram, FE_FRAME(0x14)));
        ctx->a2 = reg(rd32(rdram, kPendingRecords + 8));
        ctx->a3 = reg(rd32(rdram, kPendingRecords + 12));
        DEDARA_CALL(0x801CC966, kRecordsNameApply, records_name_apply);
    }
    leave(rdram, ctx);
}

void fe_leave_prepare(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801CC9F0, 0x801CC9F2);
    enter(rdram, ctx);
    // Must come first: the value count tested below for option 0 is set by this call.
    DEDARA_CALL(0x801CC9F2, kUnlockLevelUpdate, unlock_level_update);
    leave(rdram, ctx);
    // A map byte is a setting's index plus one, so 3 copies setting 2, and 0 leaves that match
    // option as it was.
    const auto fill = [rdram](uint32_t group, uint32_t map, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t m = rd8(rdram, map + i);
            if (m != 0) wr8(rdram, group + i, rd8(rdram, kSettingValues + m - 1));
        }
    };
    fill(kSettingsMatchKind, kMatchOptionMapA, kMatchOptionsACount);
    // Option 0's values 3 and 4 swap their texts when it has five values: the match gets them
    // back in its own order.
    const uint32_t s = rd8(rdram, kSettingValues);
    // Runs after the first fill because it replaces one of the bytes that fill may have written.
    // With five values, 7 - s turns 3 into 4 and 4 into 3, while values below 3 keep what the map
    // gave.
    if (rd8(rdram, kSettingValueCounts) == 4) {
        wr8(rdram, kSettingsMatchKind + 2, s);
    } else if (s >= 3) {
        wr8(rdram, kSettingsMatchKind + 2, 7 - s);
    }
    fill(kSettingsSwitchesA, kMatchOptionMapB, kMatchOptionsBCount);
    fill(kSettingsSwitchesB, kMatchOptionMapC, kMatchOptionsCCount);
}

// The address repeats the first one in the function's DEDARA_PROLOGUE, so the two must be changed
// together.
DEDARA_REGISTER(kSectionFrontEnd, 0x801C8880, 232, player_setup_apply);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C8A68, 568, unlock_level_update);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C8E1C, 76, setup_entry_default);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C8E68, 120, setup_entry_copy);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C8EE0, 48, player_setups_default);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C8F10, 80, player_setups_from_choice);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C8F60, 116, player_settings_reset);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C8FD4, 244, settings_validate);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C9598, 168, player_records_reset);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C9640, 64, progress_entry_clear);
DEDARA_REGISTER(kSectionFrontEnd, 0x801CB740, 96, profile_queue_add);
DEDARA_REGISTER(kSectionFrontEnd, 0x801CB7A0, 312, profile_queue_remove);
DEDARA_REGISTER(kSectionFrontEnd, 0x801CB8D8, 228, match_result_count);
DEDARA_REGISTER(kSectionFrontEnd, 0x801CC95C, 148, profile_names_to_records);
DEDARA_REGISTER(kSectionFrontEnd, 0x801CC9F0, 428, fe_leave_prepare);

}  // namespace bmk::translated
