#pragma once
// The program's start-up and end: command line, data folder, log, crash handler,
// settings, game registration, ROM, audio, the runtime's callbacks, save states and step
// scripts, then the runtime itself.
#include <cstdint>

#include "audio/audio_output.h"
#include "dedara/context.h"
#include "dedara/sections.h"

namespace bmk {

// What the program carries of the game: its translated code and boot entry, the
// translated microcode of its audio tasks (null for a game that has none), and the digest
// of the supported cartridge image.
struct ProgramGame {
    dedara::SectionTableData sections;
    dedara::OverlaySectionTable overlays;
    dedara::Func* entrypoint = nullptr;
    RspMicrocodeFn audio_microcode = nullptr;
    uint64_t rom_hash = 0;
};

// Never returns: ends the process with the step script's exit status.
[[noreturn]] void program_main(int argc, char** argv, const ProgramGame& game);

}  // namespace bmk
