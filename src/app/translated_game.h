#pragma once
// The game record of a program that carries the translated game: its four code sections,
// its boot entry and its audio microcode. The program and the whole game's test runs fill
// it the same way; only the digest of the cartridge image they accept differs. The
// translated code itself is linked by the program.
#include <cstdint>

#include "app/program.h"

namespace bmk {

ProgramGame translated_program_game(uint64_t rom_hash);

}  // namespace bmk
