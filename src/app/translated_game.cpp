/*
 * Collects what the translated code exports into one record, with the entry point and microcode as
 * function pointers, and stores the caller's hash unchecked.
 */
#include "app/translated_game.h"

#include "rsp/audio_microcode.h"
#include "translated/boot/routines.h"
#include "translated/sections.h"

namespace bmk {

ProgramGame translated_program_game(uint64_t rom_hash) {
    ProgramGame game;
    game.sections = translated::section_table();
    game.overlays = translated::overlay_section_table();
    game.entrypoint = &translated::game_entry;
    game.audio_microcode = &rsp::aspMain;
    game.rom_hash = rom_hash;
    return game;
}

}  // namespace bmk
