#pragma once
// Game registration: the record of the game the runtime carries, the current game and
// the game status that the runtime start waits on.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dedara/context.h"

namespace dedara {

struct GameRecord;
using DecompressRomFn = bool (*)(std::vector<uint8_t>& out, const std::vector<uint8_t>& rom, const GameRecord& game,
                                 const std::string& game_mode);
using ThreadHookFn = void (*)(uint8_t* rdram, DedaraContext* ctx);

struct GameRecord {
    uint64_t rom_hash = 0;
    std::string internal_name;
    std::string display_name;
    std::string game_id;
    std::string mod_game_id;
    int32_t save_type = 0;
    DecompressRomFn decompress_rom = nullptr;
    bool rom_is_compressed = false;
    uint64_t entrypoint_vram = 0;
    Func* entrypoint = nullptr;
    ThreadHookFn thread_start_hook = nullptr;
    ThreadHookFn init_hook = nullptr;
};

// Inserts a copy under its game id (the first record of an id is kept) and registers a
// non-empty mod game id with the mod system. Fatal when the display name is empty.
bool register_game(const GameRecord& game);
std::optional<GameRecord> find_game(const std::string& game_id);
std::vector<GameRecord> registered_games();

// The current game (empty id until a game is started).
// Only the tests call this: to stand in for the runtime's start.
void set_current_game_id(const std::string& game_id);
std::string get_current_game_id();
std::optional<GameRecord> current_game();

// Game status.
enum GameStatus : int32_t {
    kGameNotStarted = 0,
    kGameStarted = 1,
    kGameQuitBeforeStart = 2,
};

// Stores the game mode and the current game id, sets the status to started and wakes
// every waiter; then tells the mod system the latest game mode. Neither the id nor the
// previous status is checked.
void start_game(const std::string& game_id, const std::string& game_mode);
bool is_game_started();
// Sets the exit flag, turns a status that is still "not started" into "quit before
// start", wakes every waiter and clears the current game id.
void quit_game();
// Only the tests call this: to read back what the runtime's start decided.
int32_t get_game_status();
// Blocks until the status is not "not started"; returns it.
int32_t wait_for_game_status();
// Back to "not started" (a boot whose mods failed to load waits for the next start).
void reset_game_status();
std::string get_game_mode();

// Forgets every registration, the current game, the game mode and the status (tests only).
void reset_games_for_tests();

}  // namespace dedara
