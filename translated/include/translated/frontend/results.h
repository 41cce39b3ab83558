#pragma once
// The selection screen's kind-of-game list, the record slots that a run of fights fills and
// the load of the saved block.
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

// a0 controller, a2:a3 its input word, sp+0x10 the frame record.
void game_type_menu_logic(uint8_t* rdram, DedaraContext* ctx);  // 0x801BE3CC
void record_slot_clear(uint8_t* rdram, DedaraContext* ctx);     // 0x801C26D4: a0 slot
// a0 fight result record, a1 slot; v0 1 when the slot earned records.
void record_slot_commit(uint8_t* rdram, DedaraContext* ctx);    // 0x801C27A0
// a0 fight result record; v0 the sides that enter a name.
void func_801C2960(uint8_t* rdram, DedaraContext* ctx);         // 0x801C2960
void save_cmd_load(uint8_t* rdram, DedaraContext* ctx);         // 0x801C0AE0
void fe_screen_state_reset(uint8_t* rdram, DedaraContext* ctx);  // 0x801C0B10: a0 music flag
// a0 controller, a2:a3 its input word, sp+0x10 the results state (low byte); v0 the new state.
void func_801C0C8C(uint8_t* rdram, DedaraContext* ctx);         // 0x801C0C8C
void records_page_next(uint8_t* rdram, DedaraContext* ctx);     // 0x801C0BD8: a0 frame, 0 for a player's step
void records_page_prev(uint8_t* rdram, DedaraContext* ctx);     // 0x801C0C5C
// a0 list pointer word, a2 the slots' character bytes, a3 column -1, 0 or 1.
void record_slot_stats_draw(uint8_t* rdram, DedaraContext* ctx);  // 0x801C2C04
// a0 list pointer word, a2 character, a3 column -1, 0 or 1; sp+0x10, 0x14 the side's
// record code (high word first), sp+0x18 the side.
void name_entry_panel_draw(uint8_t* rdram, DedaraContext* ctx);   // 0x801C18C8
// a0 list pointer word, a1 frame counter: the records pages.
void func_801C1754(uint8_t* rdram, DedaraContext* ctx);            // 0x801C1754
// a0 list pointer word, a1 frame counter, a2 `match_setup`: the results face.
void func_801C2404(uint8_t* rdram, DedaraContext* ctx);            // 0x801C2404
// a0 list pointer word, a2 place -1, 0 or 1, a3 controller.
void continue_countdown_draw(uint8_t* rdram, DedaraContext* ctx);  // 0x801C21C0
// a0 presentation entry (the arena scene), a1 start frame.
void fe_load_screen_data(uint8_t* rdram, DedaraContext* ctx);    // 0x801C321C

namespace frontend {
inline constexpr uint32_t kRecordSlotCommit = 0x801C27A0u;
inline constexpr uint32_t kSaveCmdLoad = 0x801C0AE0u;
inline constexpr uint32_t kSettingsLoad = 0x801CD7F0u;      // `settings_load`
inline constexpr uint32_t kSettingsLoadPak = 0x801CD914u;   // `settings_load_pak`

inline constexpr uint32_t kFeElementDrawTinted = 0x801C17D0u;
inline constexpr uint32_t kFeElementMatrices = 0x801C15E0u;
inline constexpr uint32_t kContinueCountdownDraw = 0x801C21C0u;
inline constexpr uint32_t kNameEntryPanelDraw = 0x801C18C8u;
inline constexpr uint32_t kRecordSlotStatsDraw = 0x801C2C04u;
inline constexpr uint32_t kRecordsPageNext = 0x801C0BD8u;
inline constexpr uint32_t kRecordsPagePrev = 0x801C0C5Cu;
inline constexpr uint32_t kResultsSoundRef = 0x8004A12Cu;      // the countdown's start and end
inline constexpr uint32_t kCountdownSoundRefs = 0x8004A130u;   // + 4s: the digit of slot s
inline constexpr uint32_t kCompressedAssetLoad = 0x80012ADCu;

// The results screen's state, 0x802D3550-0x802D35AD; i the controller.
inline constexpr uint32_t kRecordsPage = 0x802D3550u;         // `records_page`, -1 after the reset
inline constexpr uint32_t kNameCursorCol = 0x802D3558u;       // `name_cursor_col` + 4i, eighths of a cell
inline constexpr uint32_t kNameCursorRow = 0x802D3560u;       // `name_cursor_row` + 4i
inline constexpr uint32_t kNameCursorDir = 0x802D3568u;       // `name_cursor_dir` + i
inline constexpr uint32_t kNameLetterPos = 0x802D356Au;       // `name_letter_pos` + i
inline constexpr uint32_t kEntryName = 0x802D3570u;           // `entry_name` + 4i
inline constexpr uint32_t kRecordsPageDeadline = 0x802D3578u; // `records_page_deadline`
inline constexpr uint32_t kResultsDoneMask = 0x802D3590u;     // `results_done_mask`
inline constexpr uint32_t kContinueCounter = 0x802D3598u;     // `continue_counter` + 4s
inline constexpr uint32_t kWinnerWaitTimer = 0x802D35A0u;     // `winner_wait_timer`
inline constexpr uint32_t kNameEntryTimer = 0x802D35A4u;      // `name_entry_timer`
inline constexpr uint32_t kContinuePlayer = 0x802D35A8u;      // `continue_player`
inline constexpr uint32_t kContinueDigit = 0x802D35AAu;       // `continue_digit` + s
inline constexpr uint32_t kResultsFadeLevel = 0x802D35ACu;    // `results_fade_level`, halfword

// What the presentation screen starts from.
inline constexpr uint32_t kPresentationLeaveCounter = 0x802D35F4u;  // byte
inline constexpr uint32_t kPresentationOrbitRadius = 0x802D35F8u;   // float
inline constexpr uint32_t kPresentationAngles = 0x802D3600u;        // four floats
inline constexpr uint32_t kPresentationStartFrame = 0x802D3610u;
inline constexpr uint32_t kPresentationElementOffset = 0x802D3614u;
inline constexpr uint32_t kPresentationPath = 0x802D3618u;          // twelve floats
inline constexpr uint32_t kPresentationEntry = 0x802D3648u;         // byte
inline constexpr uint32_t kPresentationReady = 0x80295688u;         // byte, 2 when it may draw
inline constexpr uint32_t kPresentationLeaveRequest = 0x802854E0u;  // byte
inline constexpr uint32_t kPresentationPageTable = 0x802854E4u;
inline constexpr uint32_t kPresentationPageIndex = 0x802854E8u;
inline constexpr uint32_t kEntryAngleTable = 0x80285390u;           // 16 bytes per entry
inline constexpr uint32_t kEntryPathTable = 0x802851B0u;            // 48 bytes per entry

inline constexpr uint32_t kResultsLoserMask = 0x802D357Cu;   // `results_loser_mask`
inline constexpr uint32_t kResultsWinnerMask = 0x802D357Du;  // `results_winner_mask`
}  // namespace frontend

}  // namespace bmk::translated
