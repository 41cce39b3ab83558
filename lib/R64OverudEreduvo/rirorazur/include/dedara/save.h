#pragma once
// The cartridge's save memory (EEPROM or SRAM) as one host buffer, loaded from the save
// file at game start and written back by the save writer thread shortly after the game
// changes it. The EEPROM replacements and SRAM DMA copy between RDRAM and this buffer.
#include <cstdint>
#include <filesystem>
#include <string>

#include "dedara/context.h"

namespace dedara {

enum SaveType : int32_t {
    kSaveNone = 0,
    kSaveEeprom4k = 1,   // 64 blocks of 8 bytes
    kSaveEeprom16k = 2,  // 256 blocks of 8 bytes
    kSaveSram = 3,
    kSaveFlash = 4,
    kSaveAll = 5,
};

// Bytes of save memory of a save type (0 for an unknown type).
uint32_t save_memory_size(int32_t save_type);
// What the EEPROM probe answers for a save type.
uint32_t eeprom_probe_answer(int32_t save_type);

void set_save_type(int32_t save_type);
int32_t get_save_type();
bool eeprom_allowed();
bool sram_allowed();

// Size of the save buffer now (0 before init_saves).
uint32_t save_buffer_size();
// Copies into / out of the save buffer under the save mutex. The part of a request that
// lies past the end of the buffer is ignored (a read leaves that part of `dst` as it
// was). A write signals the save writer once, whatever its length.
void save_write(const uint8_t* src, uint32_t offset, uint32_t length);
void save_read(uint8_t* dst, uint32_t offset, uint32_t length);

// Saves folder = data folder / "saves" [/ subfolder]; save file = saves folder / name + ".bin".
void set_save_file(const std::string& subfolder, const std::string& name);
std::filesystem::path get_saves_folder();
std::filesystem::path get_save_file_path();

// Reads the save file (or its ".bak") into the buffer; bytes the file does not cover,
// and the whole buffer when there is no file, read as zero.
void read_save_file();
// Writes the buffer through the backup writer; reports a failure through the error
// message and carries on.
void write_save_file();

// At game start: save file named `name` in the saves folder, buffer sized by the save
// type, the file read, the save writer started. A writer thread the system refuses raises
// its std::system_error (the only one raised here), the writer left stopped.
void init_saves(uint8_t* rdram, const std::string& name);
// Writes every pending change to the current file, then switches to another one and
// reads it. A subfolder or name that would leave the saves folder is refused.
void change_save_file(const std::string& subfolder, const std::string& name);
// Joins the save writer (it ends once the exit flag is set, after writing what is
// pending) and writes anything still pending.
void join_save_writer();

// Stops the writer and forgets the buffer, paths and save type (tests only).
void reset_saves_for_tests();

// Replacements of the console's EEPROM routines.
void eeprom_probe_dedara(uint8_t* rdram, DedaraContext* ctx);
void osEepromWrite_dedara(uint8_t* rdram, DedaraContext* ctx);
void osEepromLongWrite_dedara(uint8_t* rdram, DedaraContext* ctx);
void osEepromRead_dedara(uint8_t* rdram, DedaraContext* ctx);
void osEepromLongRead_dedara(uint8_t* rdram, DedaraContext* ctx);

}  // namespace dedara
