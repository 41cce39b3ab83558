// Program entry of "Brawlmark: Nativized".
#include "app/program.h"
#include "game/game_info.h"
#include "translated/boot/routines.h"
#include "translated/sections.h"

int main(int argc, char** argv) {
    bmk::ProgramGame game;
    game.sections = bmk::translated::section_table();
    game.overlays = bmk::translated::overlay_section_table();
    game.entrypoint = &bmk::translated::game_entry;
    game.rom_hash = bmk::game::kRomHash;
    bmk::program_main(argc, argv, game);
}
