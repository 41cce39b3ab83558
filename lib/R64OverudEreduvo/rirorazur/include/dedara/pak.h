#pragma once
// The Controller Pak on files: per controller port a folder in the saves folder with a
// header file listing the notes and one file per note. The replacements of the console
// library's Pak routines work on these files and answer with the library's result codes.
#include <cstdint>
#include <filesystem>

#include "dedara/context.h"

namespace dedara {

inline constexpr int kPakPorts = 4;
inline constexpr int kPakNotes = 16;
inline constexpr uint32_t kPakPages = 123;
inline constexpr uint32_t kPakPageSize = 256;
inline constexpr uint32_t kPakEntrySize = 32;

enum PfsResult : int32_t {
    kPfsOk = 0,
    kPfsNoPak = 1,           // a controller without a Pak
    kPfsNoController = 4,
    kPfsFailed = 5,          // not found, bad argument or file failure
    kPfsNoFreePages = 7,
    kPfsNoFreeEntry = 8,
    kPfsOtherAccessory = 11,
};

// One 32-byte entry of the header file: integers little-endian, texts in console order.
struct PakNoteEntry {
    uint32_t size = 0;          // note size as requested
    uint32_t game_code = 0;
    uint16_t company_code = 0;
    uint8_t extension[4] = {};
    uint8_t name[16] = {};

    bool in_use() const { return game_code != 0 && company_code != 0; }
    bool same_note(uint16_t company, uint32_t game, const uint8_t* ext, const uint8_t* game_name) const;
};

// Pages a note of `size` bytes occupies (rounded up, as its file is).
uint32_t pak_pages_of(uint32_t size);

std::filesystem::path pak_port_folder(int port);
std::filesystem::path pak_header_path(int port);
std::filesystem::path pak_note_file_path(int port, int note);
// A header file that cannot be read gives a cleared entry (and false).
bool pak_read_header_entry(int port, int entry, PakNoteEntry& out);
// Reads follow links; writes never do. Writing an entry or into a note goes into the
// existing file in place and only into a plain file of its own (a link or a second name
// is refused with one line); creating a note file or the header removes a link in the
// way with one line (what it named is left alone) and creates the file anew.
// The header file must exist.
bool pak_write_header_entry(int port, int entry, const PakNoteEntry& in);
bool pak_create_note_file(int port, int note, uint32_t size);
bool pak_read_note(int port, int note, uint32_t offset, uint8_t* buffer, uint32_t length);
bool pak_write_note(int port, int note, uint32_t offset, const uint8_t* buffer, uint32_t length);
// Creates the port's folder and a zeroed header file unless the header exists.
bool pak_prepare_port(int port);
// Whether BMK_PFS_LOG is set (read once).
bool pfs_log_enabled();

// The store's operations behind the replacements.
int32_t pfs_init(uint8_t* rdram, uint32_t queue, uint32_t record, int32_t channel);
int32_t pfs_allocate_file(int port, uint16_t company, uint32_t game, const uint8_t* name, const uint8_t* ext,
                          uint32_t size, int32_t& note);
int32_t pfs_find_file(int port, uint16_t company, uint32_t game, const uint8_t* name, const uint8_t* ext,
                      int32_t& note);
int32_t pfs_delete_file(int port, uint16_t company, uint32_t game, const uint8_t* name, const uint8_t* ext);
int32_t pfs_read_write_file(uint8_t* rdram, int port, int32_t note, uint8_t mode, int32_t offset, int32_t count,
                            uint32_t buffer);
int32_t pfs_file_state(int port, int32_t note, PakNoteEntry& out);
int32_t pfs_free_bytes(int port);
int32_t pfs_file_count(int port);

// Replacements (arguments from the register record, result in v0).
void osPfsInit_dedara(uint8_t* rdram, DedaraContext* ctx);
void pfs_noop_dedara(uint8_t* rdram, DedaraContext* ctx);
void osPfsAllocateFile_dedara(uint8_t* rdram, DedaraContext* ctx);
void osPfsFindFile_dedara(uint8_t* rdram, DedaraContext* ctx);
void osPfsDeleteFile_dedara(uint8_t* rdram, DedaraContext* ctx);
void osPfsReadWriteFile_dedara(uint8_t* rdram, DedaraContext* ctx);
void pfs_file_state_dedara(uint8_t* rdram, DedaraContext* ctx);
void pfs_free_bytes_dedara(uint8_t* rdram, DedaraContext* ctx);
void pfs_file_count_dedara(uint8_t* rdram, DedaraContext* ctx);

// Reads BMK_PFS_LOG again at its next use (tests only).
void reset_pak_for_tests();

}  // namespace dedara
