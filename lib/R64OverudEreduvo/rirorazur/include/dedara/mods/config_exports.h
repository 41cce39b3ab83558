#pragma once
// The configuration and path functions that mod code imports from the runtime by name:
// the calling mod's option values and version, whether a dependency is met, the mods
// folder, the mod's own package, the save file's path, and a save file of the mod's own.
//
// Strings pass as zero-terminated UTF-8 at N64 addresses in RDRAM's byte order. A string
// read from a mod ends at its zero byte, at 64 KiB or at the end of the writable RDRAM,
// whichever comes first; an address outside that RDRAM reads as an empty string. Strings
// handed to a mod are blocks of the dedara heap that the mod frees; 0 when there is no
// room, no heap, or the text cannot be formed (a file-system error never reaches the
// mod).
#include <cstddef>
#include <cstdint>
#include <string>

#include "dedara/context.h"
#include "dedara/mods/manager.h"

namespace dedara::mods {

inline constexpr std::size_t kMaxModStringLength = 0x10000;

// A string argument at `vram`.
std::string read_mod_string(const uint8_t* rdram, int64_t vram);
// A new heap block with the text (length rounded down to 16, plus 16 bytes); its N64
// address, or 0.
uint32_t return_mod_string(uint8_t* rdram, const std::string& text);

// The functions over a given manager, with the calling mod's index where they take one.
void dedara_get_config_u32(ModManager& manager, uint8_t* rdram, DedaraContext* ctx, std::size_t mod_index);
void dedara_get_config_double(ModManager& manager, uint8_t* rdram, DedaraContext* ctx, std::size_t mod_index);
void dedara_get_config_string(ModManager& manager, uint8_t* rdram, DedaraContext* ctx, std::size_t mod_index);
void dedara_free_config_string(uint8_t* rdram, DedaraContext* ctx);
void dedara_get_mod_version(ModManager& manager, uint8_t* rdram, DedaraContext* ctx, std::size_t mod_index);
void dedara_change_save_file(ModManager& manager, uint8_t* rdram, DedaraContext* ctx, std::size_t mod_index);
void dedara_get_save_file_path(uint8_t* rdram, DedaraContext* ctx);
void dedara_get_mod_folder_path(uint8_t* rdram, DedaraContext* ctx);
void dedara_get_mod_file_path(ModManager& manager, uint8_t* rdram, DedaraContext* ctx, std::size_t mod_index);
void dedara_is_dependency_met(ModManager& manager, uint8_t* rdram, DedaraContext* ctx, std::size_t mod_index);

// Registers the ten functions by name, over the program's manager: the three without a mod
// index as runtime exports, the seven with one as exports that receive it.
void register_config_exports();

}  // namespace dedara::mods
