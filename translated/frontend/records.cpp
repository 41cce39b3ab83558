// The record tables of the settings block: their directory and default entries, inserting
// one value in a table's order, the overall table scored from tables 1 to 3, one player's
// results entered at once with the code of the positions reached, the name written later
// into those positions, and the six-character decimal text of a value.
#include "dedara/os_replacements.h"
#include "frontend_kit.h"
#include "translated/boot/routines.h"
#include "translated/frontend/settings.h"
#include "translated/frontend/settings_block.h"
#include "translated/math/random.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace frontend;
using namespace settings;
using namespace ram_access;
using boot_vram::kMemCopy;
using os_vram::kLlMul;
using os_vram::kUllDiv;

namespace {

constexpr uint32_t kDefaultNameCount = 10;
// Table 0 is the overall ranking, built from tables 1 to 3.
constexpr uint32_t kTenEntryTables = 4;       // tables 0 to 3
constexpr uint32_t kCharacterTables = 11;     // one pair per character 0 to 10
constexpr uint32_t kRecordedCharacters = 10;  // character 10's pair takes no results
// With this character `records_enter_results` leaves all tables alone and returns code 0.
constexpr uint32_t kNoRecordCharacter = 10;
// Points for first place; each lower place is worth one less, down to 1 for tenth.
constexpr uint32_t kTallyPointsBase = 10;
constexpr uint32_t kSlotDefaultValue = 100;
// The characters fill the upper three bytes. The low byte is zero, as in the names
// `records_name_apply` writes.
constexpr uint32_t kSlotDefaultName = 0x2E2E2E00u;  // three full stops
constexpr uint32_t kSettingNoCharacterRecords1 = kSettingValues + 29;
constexpr uint32_t kSettingNoCharacterRecords2 = kSettingValues + 31;

// A nonzero `order` ranks higher values first; zero ranks lower values first, as in table 3.
struct TableDefault {
    uint32_t address, count, order;
};
constexpr TableDefault kMainTables[kTenEntryTables] = {
    {kFirstRecordTable, 10, 1}, {0x80127D90u, 10, 1}, {0x80127DE0u, 10, 1}, {0x80127E30u, 10, 0}};
// The addresses are contiguous: eleven tables of 40 bytes take 0x1B8, which leads from 0x80127E80
// to the second block at 0x80128038. Numbers alternate between the blocks, so character 2 has
// tables 8 and 9, each 80 bytes into its block.
constexpr uint32_t kCharacterTablesA = 0x80127E80u;  // tables 4, 6, ..., 24: 40 bytes each
constexpr uint32_t kCharacterTablesB = 0x80128038u;  // tables 5, 7, ..., 25
constexpr uint32_t kCharacterTableBytes = 40;

uint32_t directory(uint32_t table) { return kRecordDirectory + 8 * table; }

// A directory row is eight bytes: the address word, then the count at byte 4 and the order at byte
// 5. `record_insert` relies on all three, so the row must exist before any insertion.
void write_directory(uint8_t* rdram, uint32_t table, uint32_t address, uint32_t count, uint32_t order) {
    wr32(rdram, directory(table), address);
    wr8(rdram, directory(table) + 4, count);
    wr8(rdram, directory(table) + 5, order);
}

// A 64-bit result comes back in two registers, with the high half in `v0`.
uint64_t pair_result(const DedaraContext* ctx) {
    return static_cast<uint64_t>(u32(ctx->v0)) << 32 | u32(ctx->v1);
}
// Splits two 64-bit operands into the four argument registers, high halves first, as the multiply,
// divide and remainder calls here take them.
void pair_arguments(DedaraContext* ctx, uint64_t a, uint64_t b) {
    ctx->a0 = reg(static_cast<uint32_t>(a >> 32));
    ctx->a1 = reg(static_cast<uint32_t>(a));
    ctx->a2 = reg(static_cast<uint32_t>(b >> 32));
    ctx->a3 = reg(static_cast<uint32_t>(b));
}

// The frames of the routines that call others: the return address, loop words and the
// 64-bit sums, above the callees' argument area.
constexpr int64_t kFrame = 0x40;
// Both are doublewords and also occupy the following word, so no other local may use 0x1C or 0x24.
constexpr uint32_t kSum = 0x18, kWeight = 0x20;
constexpr uint32_t kLocal0 = 0x28, kLocal1 = 0x2C, kLocal2 = 0x30;
constexpr uint32_t kFrameRa = 0x3C;

uint32_t local(const uint8_t* rdram, const DedaraContext* ctx, uint32_t off) { return rd32(rdram, FE_FRAME(off)); }
void set_local(uint8_t* rdram, DedaraContext* ctx, uint32_t off, uint32_t v) { wr32(rdram, FE_FRAME(off), v); }
// Reads a doubleword high word first, matching `set_wide`.
uint64_t wide(const uint8_t* rdram, const DedaraContext* ctx, uint32_t off) {
    return static_cast<uint64_t>(local(rdram, ctx, off)) << 32 | local(rdram, ctx, off + 4);
}
void set_wide(uint8_t* rdram, DedaraContext* ctx, uint32_t off, uint64_t v) {
    set_local(rdram, ctx, off, static_cast<uint32_t>(v >> 32));
    set_local(rdram, ctx, off + 4, static_cast<uint32_t>(v));
}

// `record_insert`'s arguments for one table of one player's results; the name is the
// caller's stack word 0x14.
void insert_arguments(const uint8_t* rdram, DedaraContext* ctx, uint32_t table, uint32_t value) {
    ctx->a0 = table;
    ctx->a1 = reg(value);
    // The caller's words lie above this frame, so its word 0x14 is at 0x54 from the lowered stack
    // pointer. Calling this before the frame is made would read the wrong word.
    ctx->a2 = reg(rd32(rdram, FE_FRAME(kFrame + 0x14)));
}

// Position d (1-based, 0 none) of table t takes the name.
void name_into(uint8_t* rdram, uint32_t table, uint32_t d, uint32_t name) {
    // The name is the first word of an entry, so position 1 writes at the table's start. The value
    // behind it is untouched.
    if (d != 0) wr32(rdram, rd32(rdram, directory(table)) + kRecordEntrySize * (d - 1), name);
}

}  // namespace

// Rebuilds the directory and fills tables 1 to 25 with falling or rising default values. Table 0
// gets only its directory row here; the ranking at the end supplies its entries.
void records_set_defaults(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BF760, 0x801BF762, 0x801BF76A, 0x801BF772, 0x801BF77A);
    // Start value and step, subtracted per place. Tables 1 and 2 run from 11 down to 2. Table 3
    // ranks low values first, so its step of -3 makes it rise from 16 to 43.
    static constexpr int32_t kMainFills[3][2] = {{11, 1}, {11, 1}, {16, -3}};
    ctx->sp -= kFrame;
    wr32(rdram, FE_FRAME(kFrameRa), u32(ctx->ra));
    // All four directory rows are written before the ranking, which inserts into table 0 through
    // its row.
    for (uint32_t t = 0; t < kTenEntryTables; ++t) {
        write_directory(rdram, t, kMainTables[t].address, kMainTables[t].count, kMainTables[t].order);
    }
    for (set_local(rdram, ctx, kLocal0, 1); local(rdram, ctx, kLocal0) < kTenEntryTables;
         set_local(rdram, ctx, kLocal0, local(rdram, ctx, kLocal0) + 1)) {
        {
            const uint32_t t = local(rdram, ctx, kLocal0);
            ctx->a0 = reg(kMainTables[t].address);
            ctx->a1 = 10;
            ctx->a2 = kMainFills[t - 1][0];
            ctx->a3 = kMainFills[t - 1][1];
        }
        DEDARA_CALL(0x801BF762, kRecordsTableFill, records_table_fill);
    }
    // Character 10 gets its default tables too, although `records_enter_results` stops at
    // character 9.
    for (set_local(rdram, ctx, kLocal0, 0); local(rdram, ctx, kLocal0) < kCharacterTables;
         set_local(rdram, ctx, kLocal0, local(rdram, ctx, kLocal0) + 1)) {
        {
            const uint32_t c = local(rdram, ctx, kLocal0);
            write_directory(rdram, 4 + 2 * c, kCharacterTablesA + kCharacterTableBytes * c, 5, 1);
            ctx->a0 = reg(kCharacterTablesA + kCharacterTableBytes * c);
            ctx->a1 = 5;
            // Gives 15, 13, 11, 9, 7.
            ctx->a2 = 15;
            ctx->a3 = 2;
        }
        DEDARA_CALL(0x801BF76A, kRecordsTableFill, records_table_fill);
        {
            const uint32_t c = local(rdram, ctx, kLocal0);
            write_directory(rdram, 5 + 2 * c, kCharacterTablesB + kCharacterTableBytes * c, 5, 1);
            ctx->a0 = reg(kCharacterTablesB + kCharacterTableBytes * c);
            ctx->a1 = 5;
            // Gives 35, 30, 25, 20, 15.
            ctx->a2 = 35;
            ctx->a3 = 5;
        }
        DEDARA_CALL(0x801BF772, kRecordsTableFill, records_table_fill);
    }
    // Both sides start with the lowest value at 100 and a placeholder name, so an entry made
    // before a name is typed still has one.
    for (uint32_t p = 0; p < 2; ++p) {
        wr32(rdram, kSettingsBlock + 4 * p, kSlotDefaultValue);  // `slot_lowest_value`
        wr32(rdram, kLastEntryNames + 4 * p, kSlotDefaultName);
    }
    // Must come last, because it scores the names just placed in tables 1 to 3.
    DEDARA_CALL(0x801BF77A, kRecordsRankOverall, records_rank_overall);
    ctx->ra = reg(rd32(rdram, FE_FRAME(kFrameRa)));
    ctx->sp += kFrame;
}

// Fills a table with `a1` entries: values start at `a2` and fall by `a3`, with names from the list
// of ten beginning at a random one. Every call uses up one random draw, even when the names are
// later replaced.
void records_table_fill(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BF8E0, 0x801BF8E2);
    ctx->sp -= 0x28;
    wr32(rdram, FE_FRAME(0x24), u32(ctx->ra));
    // The four arguments go into the caller's argument area just above this 0x28-byte frame, to
    // outlast the random call.
    wr32(rdram, FE_FRAME(0x28), u32(ctx->a0));
    wr32(rdram, FE_FRAME(0x2C), u32(ctx->a1));
    wr32(rdram, FE_FRAME(0x30), u32(ctx->a2));
    wr32(rdram, FE_FRAME(0x34), u32(ctx->a3));
    DEDARA_CALL(0x801BF8E2, kRandomQuadratic, random_quadratic);
    const uint32_t k = u32(ctx->v0) % kDefaultNameCount;
    const uint32_t table = rd32(rdram, FE_FRAME(0x28));
    const int32_t count = rd32s(rdram, FE_FRAME(0x2C));
    const uint32_t start = rd32(rdram, FE_FRAME(0x30));
    const uint32_t step = rd32(rdram, FE_FRAME(0x34));
    const uint32_t names = rd32(rdram, kRecordDefaultNames);
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t entry = table + kRecordEntrySize * static_cast<uint32_t>(i);
        // Names wrap round the list: starting at 7, five entries take names 7, 8, 9, 0, 1. Up to
        // ten entries never use the same list position twice.
        wr32(rdram, entry, rd32(rdram, names + 4 * ((k + static_cast<uint32_t>(i)) % kDefaultNameCount)));
        // Unsigned wrapping makes negative steps work: start 16, step -3 gives 22 at index 2. Only
        // the low 16 bits are kept.
        wr16(rdram, entry + 4, (start - static_cast<uint32_t>(i) * step) & 0xFFFFu);
    }
    ctx->ra = reg(rd32(rdram, FE_FRAME(0x24)));
    ctx->sp += 0x28;
}

// Frame: the sum at 0x18, the weight at 0x20 (doublewords); the caller's stack words
// above the frame.
void records_enter_results(uint8_t* rdram, DedaraContext* ctx) {
    // Inserts one player's run into the tables and packs the positions reached into one number,
    // the table 1 digit lowest. Digits are base 11 for tables 1 to 3 and base 6 for the character
    // tables, with 0 for no place. `records_name_apply` unpacks them, so table order and bases
    // must agree in both.
    DEDARA_PROLOGUE(0x801BFA44, 0x801BFA46, 0x801BFA4E, 0x801BFA56, 0x801BFA5E, 0x801BFA66, 0x801BFA6E, 0x801BFA76,
                    0x801BFA7E, 0x801BFA86, 0x801BFA8E, 0x801BFA96, 0x801BFA9E, 0x801BFAA6, 0x801BFAAE);
    // Read before the frame is made, so the offset is from the caller's own stack pointer. This
    // early return has changed neither the stack nor a table.
    if (rd32(rdram, u32(ctx->sp) + 0x18) == kNoRecordCharacter) {
        ctx->v0 = 0;
        ctx->v1 = 0;
        return;
    }
    ctx->sp -= kFrame;
    wr32(rdram, FE_FRAME(kFrameRa), u32(ctx->ra));
    // The register arguments are saved in the caller's area, because each insertion reuses the
    // registers.
    wr32(rdram, FE_FRAME(kFrame + 0), u32(ctx->a0));
    wr32(rdram, FE_FRAME(kFrame + 4), u32(ctx->a1));
    wr32(rdram, FE_FRAME(kFrame + 8), u32(ctx->a2));
    wr32(rdram, FE_FRAME(kFrame + 12), u32(ctx->a3));
    insert_arguments(rdram, ctx, 1, rd32(rdram, FE_FRAME(kFrame + 0)));
    DEDARA_CALL(0x801BFA46, kRecordInsert, record_insert);
    set_wide(rdram, ctx, kSum, u32(ctx->v0));
    // A ten-entry table has eleven outcomes, 0 to 10, so the next digit is worth 11.
    set_wide(rdram, ctx, kWeight, 11);
    insert_arguments(rdram, ctx, 2, rd32(rdram, FE_FRAME(kFrame + 4)));
    DEDARA_CALL(0x801BFA4E, kRecordInsert, record_insert);
    pair_arguments(ctx, wide(rdram, ctx, kWeight), u32(ctx->v0));
    DEDARA_CALL(0x801BFA56, kLlMul, dedara::ll_mul_dedara);
    // Adds digit times weight. Positions 2, 0 and 1 in tables 1 to 3 give 2 + 0 * 11 + 1 * 121 =
    // 123.
    set_wide(rdram, ctx, kSum, wide(rdram, ctx, kSum) + pair_result(ctx));
    pair_arguments(ctx, wide(rdram, ctx, kWeight), 11);
    DEDARA_CALL(0x801BFA5E, kLlMul, dedara::ll_mul_dedara);
    set_wide(rdram, ctx, kWeight, pair_result(ctx));
    // Table 3 ranks low values first, so the starting value of 100 finds no place below default
    // entries of at most 43.
    insert_arguments(rdram, ctx, 3, rd32(rdram, FE_FRAME(kFrame + 8)));
    DEDARA_CALL(0x801BFA66, kRecordInsert, record_insert);
    pair_arguments(ctx, wide(rdram, ctx, kWeight), u32(ctx->v0));
    DEDARA_CALL(0x801BFA6E, kLlMul, dedara::ll_mul_dedara);
    set_wide(rdram, ctx, kSum, wide(rdram, ctx, kSum) + pair_result(ctx));
    // The weight is now 1331, the value of the first base 6 digit.
    pair_arguments(ctx, wide(rdram, ctx, kWeight), 11);
    DEDARA_CALL(0x801BFA76, kLlMul, dedara::ll_mul_dedara);
    set_wide(rdram, ctx, kWeight, pair_result(ctx));
    // Either setting being nonzero skips the character tables. Their digits then stay 0, so the
    // later name pass leaves those tables alone.
    if (rd8(rdram, kSettingNoCharacterRecords2) == 0 && rd8(rdram, kSettingNoCharacterRecords1) == 0) {
        for (set_local(rdram, ctx, kLocal0, 0); local(rdram, ctx, kLocal0) < kRecordedCharacters;
             set_local(rdram, ctx, kLocal0, local(rdram, ctx, kLocal0) + 1)) {
            // Best values are bytes indexed by character. An untouched 0 never gets a place,
            // because these tables rank high values first and no stored entry is below 0.
            insert_arguments(rdram, ctx, 4 + 2 * local(rdram, ctx, kLocal0),
                             rd8(rdram, rd32(rdram, FE_FRAME(kFrame + 12)) + local(rdram, ctx, kLocal0)));
            DEDARA_CALL(0x801BFA7E, kRecordInsert, record_insert);
            pair_arguments(ctx, wide(rdram, ctx, kWeight), u32(ctx->v0));
            DEDARA_CALL(0x801BFA86, kLlMul, dedara::ll_mul_dedara);
            set_wide(rdram, ctx, kSum, wide(rdram, ctx, kSum) + pair_result(ctx));
            // Five entries plus no place make six outcomes. With twenty such digits the largest
            // code is below 1331 * 6^20, about 4.9 * 10^18, which fits in 64 bits but is far
            // beyond 32.
            pair_arguments(ctx, wide(rdram, ctx, kWeight), 6);
            DEDARA_CALL(0x801BFA8E, kLlMul, dedara::ll_mul_dedara);
            set_wide(rdram, ctx, kWeight, pair_result(ctx));
            // The second table of each character follows its first, so the digits run through
            // tables 4, 5, 6 and on to 23 without a gap.
            insert_arguments(rdram, ctx, 5 + 2 * local(rdram, ctx, kLocal0),
                             rd8(rdram, rd32(rdram, FE_FRAME(kFrame + 0x10)) + local(rdram, ctx, kLocal0)));
            DEDARA_CALL(0x801BFA96, kRecordInsert, record_insert);
            pair_arguments(ctx, wide(rdram, ctx, kWeight), u32(ctx->v0));
            DEDARA_CALL(0x801BFA9E, kLlMul, dedara::ll_mul_dedara);
            set_wide(rdram, ctx, kSum, wide(rdram, ctx, kSum) + pair_result(ctx));
            pair_arguments(ctx, wide(rdram, ctx, kWeight), 6);
            DEDARA_CALL(0x801BFAA6, kLlMul, dedara::ll_mul_dedara);
            set_wide(rdram, ctx, kWeight, pair_result(ctx));
        }
    }
    // A code of 0 means no table changed, so the overall table is still right and the ranking is
    // skipped.
    if (wide(rdram, ctx, kSum) != 0) {
        DEDARA_CALL(0x801BFAAE, kRecordsRankOverall, records_rank_overall);
    }
    ctx->v0 = reg(static_cast<uint32_t>(wide(rdram, ctx, kSum) >> 32));
    ctx->v1 = reg(static_cast<uint32_t>(wide(rdram, ctx, kSum)));
    ctx->ra = reg(rd32(rdram, FE_FRAME(kFrameRa)));
    ctx->sp += kFrame;
}

// Frame: the code at 0x18 (doubleword), the name and the table.
void records_name_apply(uint8_t* rdram, DedaraContext* ctx) {
    // Takes a name in `a0` and a position code in `a2` and `a3`, and reads off one digit per table
    // in the order `records_enter_results` packed them. A code of 0 writes no names.
    DEDARA_PROLOGUE(0x801BFCDC, 0x801BFCDE, 0x801BFCE6, 0x801BFCEE, 0x801BFCF6, 0x801BFCFE);
    ctx->sp -= kFrame;
    wr32(rdram, FE_FRAME(kFrameRa), u32(ctx->ra));
    {
        // Drops the low byte and turns each zero among the other three into a space, so 0x41004200
        // becomes 0x41204200.
        uint32_t name = u32(ctx->a0) & 0xFFFFFF00u;
        for (uint32_t shift = 8; shift < 32; shift += 8) {
            if (((name >> shift) & 0xFFu) == 0) name |= 0x20u << shift;
        }
        set_local(rdram, ctx, kLocal1, name);
        set_wide(rdram, ctx, kSum, static_cast<uint64_t>(u32(ctx->a2)) << 32 | u32(ctx->a3));
    }
    // Positions 1-10 of tables 1 to 3 in base 11, then 1-5 of tables 4 to 23 in base 6.
    for (set_local(rdram, ctx, kLocal0, 1); local(rdram, ctx, kLocal0) <= 3;
         set_local(rdram, ctx, kLocal0, local(rdram, ctx, kLocal0) + 1)) {
        // The remainder is the position in this table, and the division below removes it. For 123
        // the digits come out as 2, 0 and 1.
        pair_arguments(ctx, wide(rdram, ctx, kSum), 11);
        DEDARA_CALL(0x801BFCDE, boot_vram::kU64Rem, u64_rem);
        name_into(rdram, local(rdram, ctx, kLocal0), u32(ctx->v1), local(rdram, ctx, kLocal1));
        // The division starts from the same stored code as the remainder, so the quotient may
        // replace it only after both calls.
        pair_arguments(ctx, wide(rdram, ctx, kSum), 11);
        DEDARA_CALL(0x801BFCE6, kUllDiv, dedara::ull_div_dedara);
        set_wide(rdram, ctx, kSum, pair_result(ctx));
    }
    // Starts at table 4 only after the three base 11 digits are gone; what is left is purely base
    // 6.
    for (set_local(rdram, ctx, kLocal0, 4); local(rdram, ctx, kLocal0) <= 23;
         set_local(rdram, ctx, kLocal0, local(rdram, ctx, kLocal0) + 1)) {
        pair_arguments(ctx, wide(rdram, ctx, kSum), 6);
        DEDARA_CALL(0x801BFCEE, boot_vram::kU64Rem, u64_rem);
        name_into(rdram, local(rdram, ctx, kLocal0), u32(ctx->v1), local(rdram, ctx, kLocal1));
        pair_arguments(ctx, wide(rdram, ctx, kSum), 6);
        DEDARA_CALL(0x801BFCF6, kUllDiv, dedara::ull_div_dedara);
        set_wide(rdram, ctx, kSum, pair_result(ctx));
    }
    // The overall table groups points by name, so it must be rebuilt once the names have changed.
    DEDARA_CALL(0x801BFCFE, kRecordsRankOverall, records_rank_overall);
    ctx->ra = reg(rd32(rdram, FE_FRAME(kFrameRa)));
    ctx->sp += kFrame;
}

// Frame: the table's entries, the position reached and the entry being moved.
void record_insert(uint8_t* rdram, DedaraContext* ctx) {
    // Puts a value and name into table `a0` at its ranked place and returns that place counted
    // from 1, or 0 if it does not qualify. The table keeps its length.
    DEDARA_PROLOGUE(0x801BFE74, 0x801BFE76);
    ctx->sp -= kFrame;
    wr32(rdram, FE_FRAME(kFrameRa), u32(ctx->ra));
    wr32(rdram, FE_FRAME(kFrame + 4), u32(ctx->a1));
    wr32(rdram, FE_FRAME(kFrame + 8), u32(ctx->a2));
    {
        const uint32_t table = u32(ctx->a0);
        // The comparison is signed on the full value, although an entry stores only 16 bits.
        const int32_t value = static_cast<int32_t>(ctx->a1);
        const uint32_t entries = rd32(rdram, directory(table));
        const int32_t n = static_cast<int32_t>(rd8(rdram, directory(table) + 4));
        const bool higher_first = rd8(rdram, directory(table) + 5) != 0;
        // Whether entry i stays above the new value (a new value goes below equal ones).
        const auto stays_above = [&](int32_t i) {
            const auto v = static_cast<int32_t>(rd16(rdram, entries + kRecordEntrySize * static_cast<uint32_t>(i) + 4));
            return higher_first ? v >= value : v <= value;
        };
        // If even the last entry stays above, the table is left as it is. No call has been made
        // yet, so the return address needs no restoring.
        if (n == 0 || stays_above(n - 1)) {
            ctx->v0 = 0;
            ctx->sp += kFrame;
            return;
        }
        // Searches upward from the end for the lowest entry that stays above; 0 remains if there
        // is none. Inserting 9 into 11, 10, 9, 8, 7 gives index 3, below the equal 9.
        int32_t p = 0;
        for (int32_t i = n - 1; i >= 0; --i) {
            if (stays_above(i)) {
                p = i + 1;
                break;
            }
        }
        set_local(rdram, ctx, kLocal0, entries);
        set_local(rdram, ctx, kLocal1, static_cast<uint32_t>(p));
        // For a one-entry table this is -1, and the signed loop test then moves nothing.
        set_local(rdram, ctx, kLocal2, static_cast<uint32_t>(n - 2));
    }
    // Entries p to n - 2 move down one place, from the end; the last one drops out.
    for (; static_cast<int32_t>(local(rdram, ctx, kLocal2)) >= static_cast<int32_t>(local(rdram, ctx, kLocal1));
         set_local(rdram, ctx, kLocal2, local(rdram, ctx, kLocal2) - 1)) {
        // Going from the end, each entry is copied before its place is overwritten. With ten
        // entries and index 3, entry 8 goes to 9 first and entry 3 to 4 last.
        ctx->a0 = reg(local(rdram, ctx, kLocal0) + kRecordEntrySize * (local(rdram, ctx, kLocal2) + 1));
        ctx->a1 = reg(local(rdram, ctx, kLocal0) + kRecordEntrySize * local(rdram, ctx, kLocal2));
        ctx->a2 = kRecordEntrySize;
        DEDARA_CALL(0x801BFE76, kMemCopy, mem_copy);
    }
    {
        const uint32_t at = local(rdram, ctx, kLocal0) + kRecordEntrySize * local(rdram, ctx, kLocal1);
        wr32(rdram, at, rd32(rdram, FE_FRAME(kFrame + 8)));
        wr16(rdram, at + 4, rd32(rdram, FE_FRAME(kFrame + 4)) & 0xFFFFu);
        // Adding 1 keeps 0 free to mean no place, which the position codes rely on.
        ctx->v0 = local(rdram, ctx, kLocal1) + 1;
    }
    ctx->ra = reg(rd32(rdram, FE_FRAME(kFrameRa)));
    ctx->sp += kFrame;
}

// Rebuilds table 0 from nothing: names in tables 1 to 3 collect points by place, then each total
// is inserted in order. At least ten insertions follow the clearing fill, so none of its entries
// remain.
void records_rank_overall(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BFFCC, 0x801BFFCE, 0x801BFFD6, 0x801BFFDE, 0x801BFFE6);
    ctx->sp -= kFrame;
    wr32(rdram, FE_FRAME(kFrameRa), u32(ctx->ra));
    set_local(rdram, ctx, kLocal1, 0);  // the tally's size
    for (set_local(rdram, ctx, kLocal0, 1); local(rdram, ctx, kLocal0) <= 3;
         set_local(rdram, ctx, kLocal0, local(rdram, ctx, kLocal0) + 1)) {
        // The addresses come from the constant table; only the insertions into table 0 go through
        // the directory.
        ctx->a0 = reg(kMainTables[local(rdram, ctx, kLocal0)].address);
        ctx->a1 = 10;
        ctx->a2 = local(rdram, ctx, kLocal1);
        DEDARA_CALL(0x801BFFCE, kRecordsPointsAdd, records_points_add);
        // The size returned for one table is passed to the next, so a name found in several tables
        // keeps a single tally entry.
        set_local(rdram, ctx, kLocal1, u32(ctx->v0));
    }
    ctx->a0 = reg(kFirstRecordTable);
    ctx->a1 = 10;
    // Start and step of 0 make every value 0, so any total of 1 or more ranks above these entries.
    ctx->a2 = 0;
    ctx->a3 = 0;
    DEDARA_CALL(0x801BFFD6, kRecordsTableFill, records_table_fill);
    // The tally can hold up to 30 names, and the table keeps the best ten. Among equal totals the
    // name tallied first stays higher.
    for (set_local(rdram, ctx, kLocal0, 0); local(rdram, ctx, kLocal0) < local(rdram, ctx, kLocal1);
         set_local(rdram, ctx, kLocal0, local(rdram, ctx, kLocal0) + 1)) {
        ctx->a0 = 0;
        ctx->a1 = reg(rd32(rdram, kRecordTallyPoints + 4 * local(rdram, ctx, kLocal0)));
        ctx->a2 = reg(rd32(rdram, kRecordTallyNames + 4 * local(rdram, ctx, kLocal0)));
        DEDARA_CALL(0x801BFFDE, kRecordInsert, record_insert);
    }
    // Continues from the tally's size, so four names are followed by six blank entries. These have
    // 1 point, enough to displace the zero entries but never to pass a real name, since equal
    // values go below.
    for (; local(rdram, ctx, kLocal0) < 10; set_local(rdram, ctx, kLocal0, local(rdram, ctx, kLocal0) + 1)) {
        ctx->a0 = 0;
        ctx->a1 = 1;
        ctx->a2 = 0;
        DEDARA_CALL(0x801BFFE6, kRecordInsert, record_insert);
    }
    ctx->ra = reg(rd32(rdram, FE_FRAME(kFrameRa)));
    ctx->sp += kFrame;
}

// Adds one table's places to the tally and returns its new size. Names are compared as whole
// words, so the same name twice in one table collects both scores. A name in first place here and
// third in another table totals 10 + 8 = 18.
void records_points_add(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C00B8);
    const uint32_t table = u32(ctx->a0);
    const int32_t count = static_cast<int32_t>(ctx->a1);
    uint32_t m = u32(ctx->a2);
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t name = rd32(rdram, table + kRecordEntrySize * static_cast<uint32_t>(i));
        // The count must not exceed 10 if every place is to be worth at least one point.
        const uint32_t points = kTallyPointsBase - static_cast<uint32_t>(i);
        uint32_t j = 0;
        while (j < m && rd32(rdram, kRecordTallyNames + 4 * j) != name) ++j;
        if (j < m) {
            wr32(rdram, kRecordTallyPoints + 4 * j, rd32(rdram, kRecordTallyPoints + 4 * j) + points);
        } else {
            // A new name goes just past the current end, so the tally arrays need room for every
            // different name of all three tables.
            wr32(rdram, kRecordTallyNames + 4 * m, name);
            wr32(rdram, kRecordTallyPoints + 4 * m, points);
            ++m;
        }
    }
    ctx->v0 = reg(m);
}

// Writes the digits from the right into exactly six bytes and adds no terminator. Digits beyond
// the sixth are dropped.
void decimal_text(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C0648);
    const uint32_t text = u32(ctx->a0);
    int32_t n = static_cast<int32_t>(ctx->a1);
    for (int32_t pos = 5; pos >= 0; --pos) {
        // Once the number is used up the rest becomes spaces, but the last position always gets a
        // digit: 407 gives three spaces and 407, and 0 gives five spaces and 0.
        const uint32_t c = (n != 0 || pos == 5) ? static_cast<uint32_t>('0' + n % 10) & 0xFFu : ' ';
        wr8(rdram, text + static_cast<uint32_t>(pos), c);
        n /= 10;
    }
    ctx->v0 = -1;
}

// The first six sizes reach exactly to the next address in the list, such as 0x801BF760 + 384 =
// 0x801BF8E0.
DEDARA_REGISTER(kSectionFrontEnd, 0x801BF760, 384, records_set_defaults);
DEDARA_REGISTER(kSectionFrontEnd, 0x801BF8E0, 356, records_table_fill);
DEDARA_REGISTER(kSectionFrontEnd, 0x801BFA44, 664, records_enter_results);
DEDARA_REGISTER(kSectionFrontEnd, 0x801BFCDC, 408, records_name_apply);
DEDARA_REGISTER(kSectionFrontEnd, 0x801BFE74, 344, record_insert);
DEDARA_REGISTER(kSectionFrontEnd, 0x801BFFCC, 236, records_rank_overall);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C00B8, 168, records_points_add);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C0648, 168, decimal_text);

}  // namespace bmk::translated
