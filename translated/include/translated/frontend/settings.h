#pragma once
// The routines that keep the settings block: the players' button set-ups, the resets and
// the check after a load, the profile queue and the count of a profile match, the match
// options handed to the fight, the progress level, the record tables with their codes of
// positions, the decimal number text and the records page.
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

void player_setup_apply(uint8_t* rdram, DedaraContext* ctx);         // 0x801C8880: a0 player, a1 entry
void unlock_level_update(uint8_t* rdram, DedaraContext* ctx);        // 0x801C8A68
void setup_entry_default(uint8_t* rdram, DedaraContext* ctx);        // 0x801C8E1C: a0 entry
void setup_entry_copy(uint8_t* rdram, DedaraContext* ctx);           // 0x801C8E68: a0 source, a1 destination
void player_setups_default(uint8_t* rdram, DedaraContext* ctx);      // 0x801C8EE0
void player_setups_from_choice(uint8_t* rdram, DedaraContext* ctx);  // 0x801C8F10
void player_settings_reset(uint8_t* rdram, DedaraContext* ctx);      // 0x801C8F60
void settings_validate(uint8_t* rdram, DedaraContext* ctx);          // 0x801C8FD4: v0 0, 1 or 2
void player_records_reset(uint8_t* rdram, DedaraContext* ctx);       // 0x801C9598
void progress_entry_clear(uint8_t* rdram, DedaraContext* ctx);       // 0x801C9640: a0 port
void profile_queue_add(uint8_t* rdram, DedaraContext* ctx);          // 0x801CB740: a0 profile 1-8
void profile_queue_remove(uint8_t* rdram, DedaraContext* ctx);       // 0x801CB7A0: a0 profile 1-8
void match_result_count(uint8_t* rdram, DedaraContext* ctx);         // 0x801CB8D8: a0 1 when the second won
void profile_names_to_records(uint8_t* rdram, DedaraContext* ctx);   // 0x801CC95C: a0 player mask, a1 passed on
void fe_leave_prepare(uint8_t* rdram, DedaraContext* ctx);           // 0x801CC9F0

void records_set_defaults(uint8_t* rdram, DedaraContext* ctx);  // 0x801BF760
// a0 first entry, a1 count, a2 first value, a3 step.
void records_table_fill(uint8_t* rdram, DedaraContext* ctx);    // 0x801BF8E0
// a0-a2 values of tables 1-3, a3 bytes of tables 4, 6, ..., 22; sp+0x10 bytes of tables 5,
// 7, ..., 23, sp+0x14 name, sp+0x18 character. v0:v1 the code of positions reached.
void records_enter_results(uint8_t* rdram, DedaraContext* ctx);  // 0x801BFA44
void records_name_apply(uint8_t* rdram, DedaraContext* ctx);     // 0x801BFCDC: a0 name, a2:a3 code
void record_insert(uint8_t* rdram, DedaraContext* ctx);          // 0x801BFE74: a0 table, a1 value, a2 name; v0 position
void records_rank_overall(uint8_t* rdram, DedaraContext* ctx);   // 0x801BFFCC
void records_points_add(uint8_t* rdram, DedaraContext* ctx);     // 0x801C00B8: a0 entries, a1 count, a2 tally size
void records_page_draw(uint8_t* rdram, DedaraContext* ctx);      // 0x801C0160: a0 list pointer word, a2 page
void decimal_text(uint8_t* rdram, DedaraContext* ctx);           // 0x801C0648: a0 six bytes, a1 number

namespace frontend {
inline constexpr uint32_t kPlayerSetupApply = 0x801C8880u;
inline constexpr uint32_t kUnlockLevelUpdate = 0x801C8A68u;
inline constexpr uint32_t kSetupEntryDefault = 0x801C8E1Cu;
inline constexpr uint32_t kSetupEntryCopy = 0x801C8E68u;
inline constexpr uint32_t kSettingsValidate = 0x801C8FD4u;
inline constexpr uint32_t kProfileQueueAdd = 0x801CB740u;
inline constexpr uint32_t kProfileQueueRemove = 0x801CB7A0u;
inline constexpr uint32_t kRecordsTableFill = 0x801BF8E0u;
inline constexpr uint32_t kRecordsEnterResults = 0x801BFA44u;
inline constexpr uint32_t kRecordsNameApply = 0x801BFCDCu;
inline constexpr uint32_t kRecordInsert = 0x801BFE74u;
inline constexpr uint32_t kRecordsRankOverall = 0x801BFFCCu;
inline constexpr uint32_t kRecordsPointsAdd = 0x801C00B8u;
inline constexpr uint32_t kRecordsPageDraw = 0x801C0160u;
inline constexpr uint32_t kDecimalText = 0x801C0648u;
inline constexpr uint32_t kFeElementTransform = 0x801C3D04u;
}  // namespace frontend

}  // namespace bmk::translated
