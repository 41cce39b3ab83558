// The game table and the current game.
#include "dedara/game.h"

#include <map>
#include <mutex>

namespace dedara {

namespace {
struct Games {
    std::mutex table_mutex;
    std::map<std::string, GameRecord> table;
    std::mutex current_mutex;
    std::string current_id;
};
Games& games() {
    static Games g;
    return g;
}
}  // namespace

bool register_game(const GameRecord& game) {
    if (game.display_name.empty()) fatal_error(__func__, __LINE__, "Game display name was not set.");
    auto& g = games();
    std::lock_guard lock(g.table_mutex);
    g.table.emplace(game.game_id, game);
    return true;
}

std::optional<GameRecord> find_game(const std::string& game_id) {
    auto& g = games();
    std::lock_guard lock(g.table_mutex);
    auto it = g.table.find(game_id);
    if (it == g.table.end()) return std::nullopt;
    return it->second;
}

std::vector<GameRecord> registered_games() {
    auto& g = games();
    std::lock_guard lock(g.table_mutex);
    std::vector<GameRecord> out;
    for (const auto& [id, rec] : g.table) out.push_back(rec);
    return out;
}

void set_current_game_id(const std::string& game_id) {
    auto& g = games();
    std::lock_guard lock(g.current_mutex);
    g.current_id = game_id;
}

std::string get_current_game_id() {
    auto& g = games();
    std::lock_guard lock(g.current_mutex);
    return g.current_id;
}

std::optional<GameRecord> current_game() { return find_game(get_current_game_id()); }

void reset_games_for_tests() {
    auto& g = games();
    {
        std::lock_guard lock(g.table_mutex);
        g.table.clear();
    }
    std::lock_guard lock(g.current_mutex);
    g.current_id.clear();
}

}  // namespace dedara
