// The program with the whole game's synthetic cartridge: the real start-up with the game's
// translated code and boot entry, the cartridge's digest in place of the supported image's.
#include "app/program.h"
#include "app/translated_game.h"
#include "common/start_limits.h"
#include "translated/kept_registers.h"
#include "whole_game.h"

int main(int argc, char** argv) {
    bmk::prepare_main_thread();
    const bmk::ProgramGame game = bmk::translated_program_game(e2e::whole_game_cartridge_hash());
    if (bmk::translated::kept_register_check_requested()) bmk::translated::check_kept_registers();
    bmk::program_main(argc, argv, game);
}
