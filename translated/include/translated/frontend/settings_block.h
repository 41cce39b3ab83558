#pragma once
// Named addresses of the settings block: the one record of game RAM that outlives a fight
// and holds everything the game saves (button set-ups, option values, player profiles,
// progress, record tables and record slots, the ladder), and the front-end overlay data
// that the block's routines index it with.
#include <cstdint>

namespace bmk::translated::settings {

// The block, 0x80127B20-0x8012823F. Its first field is player p's `slot_lowest_value` (a
// signed word at +4p, the candidate for record table 3).
inline constexpr uint32_t kSettingsBlock = 0x80127B20u;       // `settings_block`
inline constexpr uint32_t kSettingsBlockSize = 0x720u;
// `match_options`, three groups (the fight's copy of them has that name in the fight).
inline constexpr uint32_t kSettingsMatchKind = 0x80127B30u;   // group A: bytes A0-A4, A0 the play mode
inline constexpr uint32_t kSettingsSwitchesA = 0x80127B38u;   // group B: bytes B0-B9
inline constexpr uint32_t kSettingsSwitchesB = 0x80127B48u;   // group C: bytes C0-C10
inline constexpr uint32_t kMatchOptionsACount = 5u;
inline constexpr uint32_t kMatchOptionsBCount = 10u;
inline constexpr uint32_t kMatchOptionsCCount = 11u;
inline constexpr uint32_t kSetupEntryTable = 0x80127B58u;     // `setup_entry_table`: 10 entries of 6 values
inline constexpr uint32_t kSetupEntrySize = 6u;
inline constexpr uint32_t kSetupEntryCount = 10u;
inline constexpr uint32_t kPlayerButtonMasks = 0x80127B98u;   // `player_button_masks`: 6 halfwords per player
inline constexpr uint32_t kPlayerButtonMasksSize = 12u;
inline constexpr uint32_t kSettingValues = 0x80127BB0u;       // `setting_values`, one byte per option
inline constexpr uint32_t kSettingValueCount = 34u;
inline constexpr uint32_t kCharacterLists = 0x80127BD8u;      // `character_lists`: 11 characters per player
inline constexpr uint32_t kCharacterListSizes = 0x80127BEEu;  // `character_list_sizes`, one byte per player
inline constexpr uint32_t kProfileNames = 0x80127BF0u;        // `profile_names`: a word per profile, 0 free
inline constexpr uint32_t kProfileWins = 0x80127C10u;         // `profile_wins`
inline constexpr uint32_t kProfileLosses = 0x80127C18u;       // `profile_losses`
inline constexpr uint32_t kProfileQueue = 0x80127C20u;        // `profile_queue`: profile numbers 1-8
inline constexpr uint32_t kProfileCount = 8u;
inline constexpr uint32_t kHiddenCharacterFlag = 0x80127C28u;  // `hidden_character_flag`
inline constexpr uint32_t kLadderStopFlag = 0x80127C29u;      // ladder stop flag
inline constexpr uint32_t kOpponentOrder = 0x80127C30u;       // `opponent_order`, 10 bytes
inline constexpr uint32_t kOpponentCounter = 0x80127C3Cu;     // `opponent_counter`
inline constexpr uint32_t kMainMenuChoice = 0x80127C40u;      // `main_menu_choice`
inline constexpr uint32_t kProgressEntries = 0x80127C48u;     // `progress_entries`: 16 bytes per port
inline constexpr uint32_t kProgressEntrySize = 16u;
inline constexpr uint32_t kRecordDirectory = 0x80127C70u;     // `record_directory`: 26 entries of 8 bytes
inline constexpr uint32_t kRecordTableCount = 26u;
inline constexpr uint32_t kFirstRecordTable = 0x80127D40u;    // table 0; the directory's set-up marker value
inline constexpr uint32_t kLastEntryNames = 0x801281F0u;      // `last_entry_names`: a name word per player
inline constexpr uint32_t kSlotFlagWins = 0x801281F8u;        // `slot_flag_wins`, a byte per player (table 2)
inline constexpr uint32_t kSlotWins = 0x801281FAu;            // `slot_wins`, a byte per player (table 1)
inline constexpr uint32_t kSlotCharBestA = 0x80128200u;       // `slot_char_best_a`: 11 bytes per player
inline constexpr uint32_t kSlotCharBestB = 0x80128218u;       // `slot_char_best_b`: 11 bytes per player
inline constexpr uint32_t kLadderOrder = 0x80128230u;         // `ladder_order`, 11 bytes
inline constexpr uint32_t kLadderPosition = 0x8012823Bu;      // `ladder_position`
inline constexpr uint32_t kOptionsTier = 0x8012823Cu;         // `options_tier`, 0-6

// Front-end overlay data that indexes the block.
inline constexpr uint32_t kProgressLevel = 0x802922F0u;       // `progress_level`, 0-5
inline constexpr uint32_t kButtonMaskTable = 0x802922FCu;     // `button_mask_table`: 8 halfwords
inline constexpr uint32_t kOption0ItemRecord = 0x802923A0u;   // option 0's item record: label, value texts
inline constexpr uint32_t kSettingValueCounts = 0x802925C4u;  // `setting_value_counts`, 34 bytes
inline constexpr uint32_t kPageKindLists = 0x80292648u;       // word 0: page 0's kind list
inline constexpr uint32_t kPageValueLists = 0x80292660u;      // word 0: page 0's value list
inline constexpr uint32_t kMatchOptionMapA = 0x80292678u;     // `match_option_maps`: 0 or 1 + option
inline constexpr uint32_t kMatchOptionMapB = 0x80292680u;
inline constexpr uint32_t kMatchOptionMapC = 0x8029268Cu;
inline constexpr uint32_t kOption0ValueText3 = 0x80295248u;   // option 0's fourth value text below level 5
inline constexpr uint32_t kOption0LevelFiveText3 = 0x80295234u;
inline constexpr uint32_t kOption0LevelFiveText4 = 0x80295240u;

// Record tables: entries of a name word and a 16-bit value.
inline constexpr uint32_t kRecordEntrySize = 8u;
inline constexpr uint32_t kRecordDefaultNames = 0x80282D58u;  // word: address of `record_default_names`
inline constexpr uint32_t kRecordTallyNames = 0x802D3450u;    // `record_tally`: 30 name words
inline constexpr uint32_t kRecordTallyPoints = 0x802D34C8u;   // and 30 point counts
inline constexpr uint32_t kPendingRecords = 0x802D3580u;      // `pending_records`: 64 bits per player

// The records page.
inline constexpr uint32_t kRecordHeadingTexts = 0x80282D40u;  // `record_heading_texts`: 6 text addresses
inline constexpr uint32_t kRecordsLastPage = 0x80282D5Cu;     // page drawn by the previous call
inline constexpr uint32_t kCharacterNameChains = 0x802831DCu;  // per character: three loads to its name
inline constexpr uint32_t kRecordsPageSlot = 0x802D3540u;     // sprite slot of the character picture
inline constexpr uint32_t kRecordsHeadingFraction = 0x802D3544u;  // float, 0 to 1.0
inline constexpr uint32_t kRecordsFractionStep = 0x80292B40u;  // double

}  // namespace bmk::translated::settings
