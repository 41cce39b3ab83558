#pragma once
// Game registration: the record of the game the runtime carries and the current game.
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

// Inserts a copy under its game id (the first record of an id is kept). Fatal when the
// display name is empty.
bool register_game(const GameRecord& game);
std::optional<GameRecord> find_game(const std::string& game_id);
std::vector<GameRecord> registered_games();

// The current game (empty id until a game is started).
void set_current_game_id(const std::string& game_id);
std::string get_current_game_id();
std::optional<GameRecord> current_game();

// Forgets every registration (tests only).
void reset_games_for_tests();

}  // namespace dedara
