// Program entry of "Brawlmark: Nativized".
#include "app/program.h"
#include "app/translated_game.h"
#include "common/start_limits.h"
#include "game/game_info.h"

// Prepares the main thread before anything else; if program_main returns, the process exits with
// status 0.
int main(int argc, char** argv) {
    bmk::prepare_main_thread();
    bmk::program_main(argc, argv, bmk::translated_program_game(bmk::game::kRomHash));
}
