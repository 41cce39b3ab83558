#pragma once
// The front end's saves: the save image of the settings block with its packing, the check
// bytes of an image, the EEPROM image's transfer, and the status area in which the save
// routines report to the menus.
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

// Character codes and the 5-bit glyph codes that names are saved in.
void font_glyph_to_char(uint8_t* rdram, DedaraContext* ctx);           // 0x801C06F0: a0 glyph -> v0 character
void font_glyph_to_char_801C0728(uint8_t* rdram, DedaraContext* ctx);  // v0 = 32
void font_glyph_to_char_801C0730(uint8_t* rdram, DedaraContext* ctx);  // v0 = 46
void font_glyph_to_char_801C0738(uint8_t* rdram, DedaraContext* ctx);  // v0 = 47
void font_glyph_to_char_801C0740(uint8_t* rdram, DedaraContext* ctx);  // v0 = 58
void font_glyph_to_char_801C0748(uint8_t* rdram, DedaraContext* ctx);  // v0 = 44
void font_char_to_glyph(uint8_t* rdram, DedaraContext* ctx);           // 0x801C08E4: a0 character -> v0 glyph
void font_char_to_glyph_801C0924(uint8_t* rdram, DedaraContext* ctx);  // v0 = 27
void font_char_to_glyph_801C092C(uint8_t* rdram, DedaraContext* ctx);  // v0 = 28
void font_char_to_glyph_801C0934(uint8_t* rdram, DedaraContext* ctx);  // v0 = 29
void font_char_to_glyph_801C093C(uint8_t* rdram, DedaraContext* ctx);  // v0 = 30
void font_char_to_glyph_801C0944(uint8_t* rdram, DedaraContext* ctx);  // v0 = 31
void font_char_to_glyph_801C094C(uint8_t* rdram, DedaraContext* ctx);  // v0 = 27

// a0 image entries, a1 record entries, a2 count; v0 the image address after the last entry.
void name_entries_decode(uint8_t* rdram, DedaraContext* ctx);    // 0x801C0758
void name_entries_encode(uint8_t* rdram, DedaraContext* ctx);    // 0x801C0958
// a0 the image's record entries; v0 the address after their 420 bytes.
void records_names_decode(uint8_t* rdram, DedaraContext* ctx);   // 0x801C0820
void records_names_encode(uint8_t* rdram, DedaraContext* ctx);   // 0x801C0A10
void setup_table_pack(uint8_t* rdram, DedaraContext* ctx);       // 0x801C9680: a0 image
void setup_table_unpack(uint8_t* rdram, DedaraContext* ctx);     // 0x801C98BC: a0 image
void settings_bytes_unpack(uint8_t* rdram, DedaraContext* ctx);  // 0x801C99F4: a0 setup groups, a1 entry
void profiles_pack(uint8_t* rdram, DedaraContext* ctx);          // 0x801C9A9C: a0 image + 0x2B
void profiles_unpack(uint8_t* rdram, DedaraContext* ctx);        // 0x801C9BE0: a0 image + 0x2B
void progress_ratings_pack(uint8_t* rdram, DedaraContext* ctx);  // 0x801C9D78: a0 image + 0x1F3
void progress_ratings_unpack(uint8_t* rdram, DedaraContext* ctx);  // 0x801C9EE4: a0 image + 0x1F3

// a0 image, a1 length (a multiple of 128): v0 0 when the check bytes match, else 1.
void save_checks_verify(uint8_t* rdram, DedaraContext* ctx);     // 0x801CD08C
void save_checks_write(uint8_t* rdram, DedaraContext* ctx);      // 0x801CD1C4
void eeprom_save_write(uint8_t* rdram, DedaraContext* ctx);      // 0x801CD2C4: a0 image
void eeprom_save_read(uint8_t* rdram, DedaraContext* ctx);       // 0x801CD324: a0 image; v0 0 when loaded

// Loading and saving the settings block. v0 of the load: 0 when the EEPROM image was taken.
void settings_load(uint8_t* rdram, DedaraContext* ctx);      // 0x801CD7F0
void settings_load_pak(uint8_t* rdram, DedaraContext* ctx);  // 0x801CD914: v0 `pak_load`'s code
// a0 the target: negative the EEPROM, 0 or 1 that port's Controller Pak. v0 the target's
// outcome: `pak_save`'s code, 1 when no EEPROM took the image, else 0.
void settings_save(uint8_t* rdram, DedaraContext* ctx);      // 0x801CDB4C

// The Controller Pak manager's messages and texts.
void pak_message_tick(uint8_t* rdram, DedaraContext* ctx);   // 0x801CDE20: a0 word for the text; v0 timer
void pak_chars_to_text(uint8_t* rdram, DedaraContext* ctx);  // 0x801CDF58: a0 text, a1 Pak codes, a2 count
void pak_decimal_text(uint8_t* rdram, DedaraContext* ctx);   // 0x801CE1AC: a0 four characters, a1 number
// a0-a3 as `fe_draw_text`'s first four (a2 x, a3 y): v0 the matrices filled, 0 when no message.
void pak_message_draw(uint8_t* rdram, DedaraContext* ctx);   // 0x801CE468

// The game's Controller Pak note. a0 the file-number word (find, alloc) or the file number
// (read, write), a1 the port; v0 the Controller Pak code.
void pak_file_find(uint8_t* rdram, DedaraContext* ctx);   // 0x801CD3A4
void pak_file_read(uint8_t* rdram, DedaraContext* ctx);   // 0x801CD590
void pak_file_alloc(uint8_t* rdram, DedaraContext* ctx);  // 0x801CD5F8
void pak_file_write(uint8_t* rdram, DedaraContext* ctx);  // 0x801CD66C
void pak_load(uint8_t* rdram, DedaraContext* ctx);        // 0x801CD6D4: a0 port
void pak_save(uint8_t* rdram, DedaraContext* ctx);        // 0x801CD9A4: a0 port

// The save device probe. a0 queue, a1 the presence byte: v0 port 0's error byte.
void pak_query_status(uint8_t* rdram, DedaraContext* ctx);   // 0x801CCBA0
void save_device_probe(uint8_t* rdram, DedaraContext* ctx);  // 0x801CCF4C: v0 0 or the handled code
// a0 the code, 0x100 added by the probe; a1 the port: v0 the code after handling.
void pak_error_handle(uint8_t* rdram, DedaraContext* ctx);   // 0x801CD410

// The Controller Pak manager's commands. a0 the port (the delete: a0 slot, a1 port).
void pak_notes_list(uint8_t* rdram, DedaraContext* ctx);      // 0x801CE29C
void pak_note_delete(uint8_t* rdram, DedaraContext* ctx);     // 0x801CE124
void pak_free_pages_get(uint8_t* rdram, DedaraContext* ctx);  // 0x801CE220: v0 the Pak code

// Save commands 10 and 11: a0 port; v0 1 when the port has no Pak.
void pak_progress_update(uint8_t* rdram, DedaraContext* ctx);  // 0x801CDC78

// The save thread: its loop with the command table's entries, its start and stop.
void save_thread_main(uint8_t* rdram, DedaraContext* ctx);           // 0x801CCC8C
void save_thread_loop_head(uint8_t* rdram, DedaraContext* ctx);      // 0x801CCCF4
void save_thread_load(uint8_t* rdram, DedaraContext* ctx);           // 0x801CCD7C: command 2
void save_thread_save_eeprom(uint8_t* rdram, DedaraContext* ctx);    // 0x801CCD8C: command 9
void save_thread_save_all(uint8_t* rdram, DedaraContext* ctx);       // 0x801CCD9C: command 3
void save_thread_list(uint8_t* rdram, DedaraContext* ctx);           // 0x801CCDD0: command 4
void save_thread_delete(uint8_t* rdram, DedaraContext* ctx);         // 0x801CCDE0: command 5
void save_thread_free_pages(uint8_t* rdram, DedaraContext* ctx);     // 0x801CCDFC: command 6
void save_thread_manager_check(uint8_t* rdram, DedaraContext* ctx);  // 0x801CCE0C: command 7
void save_thread_progress0(uint8_t* rdram, DedaraContext* ctx);      // 0x801CCE1C: command 10
void save_thread_progress1(uint8_t* rdram, DedaraContext* ctx);      // 0x801CCE2C: command 11
void save_thread_command_end(uint8_t* rdram, DedaraContext* ctx);    // 0x801CCE34
void save_thread_start(uint8_t* rdram, DedaraContext* ctx);          // 0x801CCE90
void save_thread_stop(uint8_t* rdram, DedaraContext* ctx);           // 0x801CCF10
// Command 7: v0 1 or 2 when START is held on port 0 or 1 with a Pak there, else 0.
void pak_manager_start_check(uint8_t* rdram, DedaraContext* ctx);    // 0x801CDE94
// a0 the note-list buffer, a1 the port: posts command 4; v0 the count of the previous list.
void save_request_arg(uint8_t* rdram, DedaraContext* ctx);           // 0x801CE0E4

namespace frontend {
inline constexpr uint32_t kPakProgressUpdate = 0x801CDC78u;
inline constexpr uint32_t kSaveThreadMain = 0x801CCC8Cu;
inline constexpr uint32_t kPakManagerStartCheck = 0x801CDE94u;
inline constexpr uint32_t kSaveRequestArg = 0x801CE0E4u;
inline constexpr uint32_t kSaveThreadRecord = 0x802D3B98u;    // the save thread's `N64Thread`
inline constexpr uint32_t kSaveQueueMessages = 0x802D3D60u;   // the save queue's two message words
inline constexpr uint32_t kSaveCommandTable = 0x80295634u;    // ten entry addresses, commands 2 to 11
inline constexpr uint32_t kSaveThreadStackEnd = 0x8011E540u;  // the save thread's top of stack
inline constexpr uint32_t kPakNotesList = 0x801CE29Cu;
inline constexpr uint32_t kPakNoteDelete = 0x801CE124u;
inline constexpr uint32_t kPakFreePagesGet = 0x801CE220u;
inline constexpr uint32_t kPakQueryStatus = 0x801CCBA0u;
inline constexpr uint32_t kEepromProbe = 0x800365D0u;  // `eeprom_probe_dedara`
inline constexpr uint32_t kPakFileFind = 0x801CD3A4u;
inline constexpr uint32_t kPakFileRead = 0x801CD590u;
inline constexpr uint32_t kPakFileAlloc = 0x801CD5F8u;
inline constexpr uint32_t kPakFileWrite = 0x801CD66Cu;
inline constexpr uint32_t kSaveDeviceProbe = 0x801CCF4Cu;
inline constexpr uint32_t kPakErrorHandle = 0x801CD410u;  // a0 code, a1 port
inline constexpr uint32_t kPakMessageTick = 0x801CDE20u;
inline constexpr uint32_t kPakCharsToText = 0x801CDF58u;
inline constexpr uint32_t kPakDecimalText = 0x801CE1ACu;
inline constexpr uint32_t kPakMessageDraw = 0x801CE468u;
inline constexpr uint32_t kSettingsSave = 0x801CDB4Cu;  // the loads' addresses: results.h
inline constexpr uint32_t kPakLoad = 0x801CD6D4u;   // a0 port: v0 0 when the note was read and checked
inline constexpr uint32_t kPakSave = 0x801CD9A4u;   // a0 port: v0 0 when the note was written
inline constexpr uint32_t kFontGlyphToChar = 0x801C06F0u;
inline constexpr uint32_t kFontCharToGlyph = 0x801C08E4u;
inline constexpr uint32_t kNameEntriesDecode = 0x801C0758u;
inline constexpr uint32_t kNameEntriesEncode = 0x801C0958u;
inline constexpr uint32_t kRecordsNamesDecode = 0x801C0820u;
inline constexpr uint32_t kRecordsNamesEncode = 0x801C0A10u;
inline constexpr uint32_t kSetupTablePack = 0x801C9680u;
inline constexpr uint32_t kSetupTableUnpack = 0x801C98BCu;
inline constexpr uint32_t kSettingsBytesUnpack = 0x801C99F4u;
inline constexpr uint32_t kProfilesPack = 0x801C9A9Cu;
inline constexpr uint32_t kProfilesUnpack = 0x801C9BE0u;
inline constexpr uint32_t kProgressRatingsPack = 0x801C9D78u;
inline constexpr uint32_t kProgressRatingsUnpack = 0x801C9EE4u;
inline constexpr uint32_t kSaveChecksVerify = 0x801CD08Cu;
inline constexpr uint32_t kSaveChecksWrite = 0x801CD1C4u;
inline constexpr uint32_t kEepromSaveWrite = 0x801CD2C4u;
inline constexpr uint32_t kEepromSaveRead = 0x801CD324u;
}  // namespace frontend

namespace saves {
// `save_image`, the Controller Pak note's 768 bytes; `eeprom_image` is its window at +0x70.
inline constexpr uint32_t kSaveImage = 0x802D37B0u;
inline constexpr uint32_t kSaveImageSize = 768u;
inline constexpr uint32_t kEepromImage = 0x802D3820u;
inline constexpr uint32_t kEepromImageSize = 512u;
// The fields of the EEPROM image that the packers are handed.
inline constexpr uint32_t kImageOptionsTier = kEepromImage + 0x2Au;
inline constexpr uint32_t kImageProfiles = kEepromImage + 0x2Bu;
inline constexpr uint32_t kImageRecordNames = kEepromImage + 0x4Fu;
inline constexpr uint32_t kImageProgressRatings = kEepromImage + 0x1F3u;

// `save_status_area`, 0x802D3B80-0x802D3B97.
inline constexpr uint32_t kSaveStatusArea = 0x802D3B80u;       // word: the note-list buffer
inline constexpr uint32_t kSaveMessage = 0x802D3B84u;          // word: the message text, 0 none
inline constexpr uint32_t kSaveMessageSeen = 0x802D3B88u;      // word: the message last seen
inline constexpr uint32_t kSaveMessageTimer = 0x802D3B8Cu;     // byte
inline constexpr uint32_t kPakPresence = 0x802D3B8Du;          // byte: bit n, a Pak on port n
inline constexpr uint32_t kPakNoteCount = 0x802D3B8Eu;         // byte: entries of the note list
inline constexpr uint32_t kPakFreePages = 0x802D3B90u;         // signed word
inline constexpr uint32_t kPakFullFlag = 0x802D3B94u;          // byte; the manager request at +1 is `frontend::kPakManagerPort`
inline constexpr uint32_t kEepromKind = 0x802D3B96u;          // byte: 0 none, 1 4-Kbit, 2 16-Kbit
// `pak_full_texts`: the Pak-full text of each port (overlay data).
inline constexpr uint32_t kPakFullTexts = 0x802926F4u;
// `pak_pfs_records`: the Pfs record of ports 0 and 1.
inline constexpr uint32_t kPakPfsRecords = 0x802D3AB0u;
inline constexpr uint32_t kPakPfsRecordSize = 104u;
}  // namespace saves

}  // namespace bmk::translated
