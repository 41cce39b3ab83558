// The program with the whole game's synthetic cartridge: the real start-up with the game's
// translated code and boot entry, the cartridge's digest in place of the supported image's.
#include "app/program.h"
#include "common/start_limits.h"
#include "audio/audio_output.h"
#include "rsp/audio_microcode.h"
#include "translated/boot/routines.h"
#include "translated/kept_registers.h"
#include "translated/sections.h"
#include "whole_game.h"

int main(int argc, char** argv) {
    bmk::prepare_main_thread();
    bmk::ProgramGame game;
    game.sections = bmk::translated::section_table();
    game.overlays = bmk::translated::overlay_section_table();
    game.entrypoint = &bmk::translated::game_entry;
    game.rom_hash = e2e::whole_game_cartridge_hash();
    bmk::set_audio_microcode(&bmk::rsp::aspMain);
    if (bmk::translated::kept_register_check_requested()) bmk::translated::check_kept_registers();
    bmk::program_main(argc, argv, game);
}
