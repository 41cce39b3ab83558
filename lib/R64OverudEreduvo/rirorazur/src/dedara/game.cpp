// The game table, the current game, the game status and the mod system's slot.
#include "dedara/game.h"

#include <atomic>
#include <map>
#include <mutex>

#include "dedara/exit_flag.h"
#include "dedara/mods.h"
#include "dedara/paths.h"

namespace dedara {

namespace {
// The id and mode share current_mutex, the table has its own, and the status is atomic so that a
// thread can wait on it without holding either.
struct Games {
    std::mutex table_mutex;
    std::map<std::string, GameRecord> table;
    std::mutex current_mutex;  // current id and game mode
    std::string current_id;
    std::string game_mode;
    std::atomic<int32_t> status{kGameNotStarted};
};
Games& games() {
    static Games g;
    return g;
}

// The mod mutex stays held while mod callbacks run, so the decoder reset has a mutex of its own
// and can be set or fetched meanwhile.
struct Mods {
    std::mutex mutex;  // the mod mutex: every mod-system call
    ModSystem system;
    bool installed = false;
    std::mutex decoder_mutex;
    std::function<void()> decoder_reset;
};
Mods& mods() {
    static Mods m;
    return m;
}
}  // namespace

bool register_game(const GameRecord& game) {
    if (game.display_name.empty()) fatal_error(__func__, __LINE__, "Game display name was not set.");
    auto& g = games();
    {
        std::lock_guard lock(g.table_mutex);
        // A second registration under the same id leaves the first record in place, yet the mod
        // hook below still runs and the result is still true.
        g.table.emplace(game.game_id, game);
    }
    if (!game.mod_game_id.empty()) {
        // The table lock is released by now, so the mod system's callback may look games up.
        with_mod_system([&](const ModSystem& m) {
            if (m.register_game) m.register_game(game.mod_game_id);
        });
    }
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

// The two locks are taken one after the other, never together. An id that isn't in the table gives
// nullopt.
std::optional<GameRecord> current_game() { return find_game(get_current_game_id()); }

void start_game(const std::string& game_id, const std::string& game_mode) {
    auto& g = games();
    std::lock_guard lock(g.current_mutex);
    g.game_mode = game_mode;
    g.current_id = game_id;
    // The mode and id are set before the status, so a thread woken here that asks for either gets
    // the new values, after waiting for current_mutex if need be.
    g.status.store(kGameStarted);
    g.status.notify_all();
    // Current-game mutex first, then the mod mutex.
    with_mod_system([&](const ModSystem& m) {
        // This runs with both mutexes held, and neither is recursive: a callback that asks for the
        // game id or mode, or enters the mod system again, would deadlock.
        if (m.set_latest_game_mode) m.set_latest_game_mode(game_mode);
    });
}

bool is_game_started() { return games().status.load() != kGameNotStarted; }

void quit_game() {
    auto& g = games();
    set_exit_flag();
    int32_t expected = kGameNotStarted;
    // Only a game that hasn't started becomes kGameQuitBeforeStart, which releases the threads in
    // wait_for_game_status. A started game keeps its status and is ended through the exit flag.
    g.status.compare_exchange_strong(expected, kGameQuitBeforeStart);
    g.status.notify_all();
    std::lock_guard lock(g.current_mutex);
    g.current_id.clear();
}

int32_t get_game_status() { return games().status.load(); }

int32_t wait_for_game_status() {
    auto& g = games();
    int32_t s = g.status.load();
    // The status can be reset between the wake-up and the load, so it is checked again before it
    // is returned.
    while (s == kGameNotStarted) {
        g.status.wait(kGameNotStarted);
        s = g.status.load();
    }
    return s;
}

void reset_game_status() {
    auto& g = games();
    g.status.store(kGameNotStarted);
    g.status.notify_all();
}

std::string get_game_mode() {
    auto& g = games();
    std::lock_guard lock(g.current_mutex);
    return g.game_mode;
}

void reset_games_for_tests() {
    auto& g = games();
    {
        std::lock_guard lock(g.table_mutex);
        g.table.clear();
    }
    std::lock_guard lock(g.current_mutex);
    g.current_id.clear();
    g.game_mode.clear();
    g.status.store(kGameNotStarted);
    g.status.notify_all();
}

// The mod system's slot.

void set_mod_system(ModSystem system) {
    auto& m = mods();
    std::lock_guard lock(m.mutex);
    m.installed = true;
    m.system = std::move(system);
}

bool has_mod_system() {
    auto& m = mods();
    std::lock_guard lock(m.mutex);
    return m.installed;
}

// Returns false without calling fn when no system is installed. fn runs under the mod mutex, so it
// must not call has_mod_system or with_mod_system itself.
bool with_mod_system(const std::function<void(const ModSystem&)>& fn) {
    auto& m = mods();
    std::lock_guard lock(m.mutex);
    if (!m.installed) return false;
    fn(m.system);
    return true;
}

void shutdown_mod_system() {
    std::function<void()> shutdown;
    {
        auto& m = mods();
        std::lock_guard lock(m.mutex);
        // Copied under the lock but called after it, so the shutdown can itself use functions that
        // take the mod mutex.
        if (m.installed) shutdown = m.system.shutdown;
    }
    if (shutdown) shutdown();
}

// The caller keeps all mod-system calls out for as long as the returned lock lives, its own
// thread's included.
std::unique_lock<std::mutex> lock_mod_manager() { return std::unique_lock(mods().mutex); }

std::filesystem::path mods_folder_path() { return get_data_folder_path() / "mods"; }
std::filesystem::path mod_config_folder_path() { return get_data_folder_path() / "mod_config"; }
std::filesystem::path mods_file_path() { return get_data_folder_path() / "mods.json"; }

void set_decoder_options_reset(std::function<void()> reset) {
    auto& m = mods();
    std::lock_guard lock(m.decoder_mutex);
    m.decoder_reset = std::move(reset);
}

void reset_decoder_options() {
    std::function<void()> reset;
    {
        auto& m = mods();
        std::lock_guard lock(m.decoder_mutex);
        // A copy is called outside the lock, so the reset may install another one.
        reset = m.decoder_reset;
    }
    if (reset) reset();
}

void clear_mod_system() {
    auto& m = mods();
    std::lock_guard lock(m.mutex);
    // The callbacks are dropped without running shutdown, so shutdown_mod_system has to come first
    // where that is wanted.
    m.system = ModSystem{};
    m.installed = false;
}

void reset_mod_system_for_tests() {
    clear_mod_system();
    set_decoder_options_reset(nullptr);
}

}  // namespace dedara
