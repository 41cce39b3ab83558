// Program entry of "Brawlmark: Nativized".
#include "app/program.h"
#include "common/start_limits.h"
#include "audio/audio_output.h"
#include "game/game_info.h"
#include "rsp/audio_microcode.h"
#include "translated/boot/routines.h"
#include "translated/sections.h"

int main(int argc, char** argv) {
    bmk::prepare_main_thread();
    bmk::ProgramGame game;
    game.sections = bmk::translated::section_table();
    game.overlays = bmk::translated::overlay_section_table();
    game.entrypoint = &bmk::translated::game_entry;
    game.rom_hash = bmk::game::kRomHash;
    bmk::set_audio_microcode(&bmk::rsp::aspMain);
    bmk::program_main(argc, argv, game);
}
