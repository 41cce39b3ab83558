#pragma once
// The mod manager: every opened mod with its lookup tables, which mods are enabled and in
// which order they load, the state of a load for the running game, and the thread that
// writes the mod list file and the mods' configuration files in the background.
//
// Lock order: the runtime's mod lock, then the opened-mods lock, then the configuration
// lock. The save thread takes the opened-mods lock before the configuration lock and
// holds neither while it writes files.
#include <blockingconcurrentqueue.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "dedara/config.h"
#include "dedara/mods/code_handle.h"
#include "dedara/mods/entry.h"
#include "dedara/mods/manifest.h"
#include "dedara/mods/open.h"
#include "dedara/mods/status.h"
#include "dedara/version.h"

namespace dedara::mods {

// Requests to the save thread.
struct ModConfigQueueSaveMod {
    std::string mod_id;  // write this mod's configuration file
};
struct ModConfigQueueSave {};          // write the mod list file
struct ModConfigQueueEnd {};           // stop the thread
struct ModConfigSetLatestGamemode {};  // the latest game mode changed: write the mod list file
using ModConfigQueueRequest =
    std::variant<ModConfigQueueSaveMod, ModConfigQueueSave, ModConfigQueueEnd, ModConfigSetLatestGamemode>;

// One package that failed to open in a scan.
struct ModScanError {
    std::filesystem::path path;
    ModOpenStatus status = ModOpenStatus::Good;
    std::string detail;
};

// What the program shows of one opened mod.
struct ModDetails {
    std::string mod_id;
    std::string display_name;
    std::string description;
    std::string short_description;
    Version version;
    std::vector<std::string> authors;
    std::vector<ModDependency> dependencies;
    bool runtime_toggleable = false;
    bool enabled_by_default = false;
    bool custom_gamemode = false;
};

// Whether a mod's dependency is met.
enum class DependencyStatus : uint32_t {
    Met = 0,          // loaded with at least the required version
    NotDeclared = 1,  // not among the mod's required or optional dependencies
    NotLoaded = 2,    // declared, but no mod of that id is loaded
    WrongVersion = 3, // loaded with a lower version than required
};

inline constexpr std::size_t kNoOrderIndex = static_cast<std::size_t>(-1);
inline constexpr std::chrono::milliseconds kModSaveGatherTime{1000};

class ModManager : public ModTables {
public:
    // Registers the code and ROM patch contents and the ".dmod" container, and starts the
    // save thread. Requests that arrive less than `save_gather` apart are written together,
    // `save_gather` after the last one.
    explicit ModManager(std::chrono::milliseconds save_gather = kModSaveGatherTime);
    // Ends the save thread (see shutdown) before the mods are released.
    ~ModManager();
    ModManager(const ModManager&) = delete;
    ModManager& operator=(const ModManager&) = delete;

    // Registration of content and container types. A container is refused (false) for an
    // unknown content type id, a "." in the extension or an extension already registered.
    std::size_t add_content_type(ModContentType type);
    bool add_container_type(const std::string& extension, const std::vector<std::size_t>& supported_content_types,
                            bool requires_manifest);

    // Closes every opened mod, then opens each package of the folder (not recursive) and
    // the mods held in memory. Answers the packages that failed, in the order they failed.
    // A folder that cannot be read is reported on stdout; the mods opened before stay.
    std::vector<ModScanError> scan_mods_folder(const std::filesystem::path& folder);
    void close_all_mods();

    // Adds a mod game id with the next game index; a known id keeps its index.
    std::pair<std::size_t, bool> register_mod_game_id(const std::string& mod_game_id);
    void set_mods_json_path(const std::filesystem::path& path);
    void set_mod_config_folder(const std::filesystem::path& path);
    std::filesystem::path mods_json_path() const;
    // Only the tests call this: it serves mods, which are never loaded.
    std::filesystem::path mod_config_folder() const;
    // Stores the game mode of the game being started and asks for the mod list file to be
    // written.
    void set_latest_game_mode(const std::string& game_mode);
    std::string latest_game_mode() const;

    // Enables or disables the opened mod `mod_id` with the mods it depends on (see the
    // source for the rules while a game runs). With `request_save` the mod list file is
    // written afterwards, whether or not anything changed, as long as the id names a mod.
    void set_mod_enabled(const std::string& mod_id, bool enabled, bool request_save);
    // Reads the mod list file and applies its order and enabled mods to the opened mods.
    void apply_stored_mod_config();
    // Asks the save thread to write a mod's configuration file.
    // Only the tests call this: it serves mods, which are never loaded.
    void request_mod_config_save(const std::string& mod_id);

    // Queries. Those by mod index need an opened mod's index unless said otherwise.
    std::optional<ModDetails> get_mod_details(const std::string& mod_id) const;
    std::string get_mod_display_name(std::size_t mod_index) const;
    std::string get_mod_id(std::size_t mod_index) const;
    Version get_mod_version(std::size_t mod_index) const;
    std::filesystem::path get_mod_path(std::size_t mod_index) const;
    // The dependency mod id and the function name of one import of the mod's code.
    std::pair<std::string, std::string> get_mod_import_info(std::size_t mod_index, std::size_t import_index) const;
    // The mod's position in the load order, kNoOrderIndex when it has none.
    std::size_t get_mod_order_index(std::size_t mod_index) const;
    DependencyStatus get_dependency_status(std::size_t mod_index, const std::string& dependency_id) const;
    // The option's current value; none for an index past the opened mods or an unknown id.
    config::ConfigValue get_mod_config_value(std::size_t mod_index, const std::string& option_id) const;
    // Copies, under the opened-mods lock.
    std::set<std::string> enabled_mod_ids_copy() const;
    std::set<std::string> auto_enabled_mod_ids_copy() const;
    // Only the tests call this: it serves mods, which are never loaded.
    std::vector<std::string> mod_order_ids() const;

    // Sends the end request to the save thread and waits for it; the thread first writes
    // what its last requests asked for. Later calls do nothing.
    void shutdown();

    // Mods given as zip images in memory (mod id -> image), opened by the scan after the
    // folder. The images must outlive the mods.
    std::map<std::string, std::span<const uint8_t>> in_memory_mods;
    std::set<std::string> enabled_mod_ids;
    std::set<std::string> auto_enabled_mod_ids;
    std::vector<std::size_t> mod_order_positions;
    // Mods loaded for the running game, and the code mods among them in activation order.
    std::unordered_map<std::string, std::size_t> loaded_index_by_id;
    std::vector<std::size_t> code_mods;
    std::size_t code_content_type_id = 0;
    std::size_t rom_patch_content_type_id = 0;
    // Index of the running game's mod game id; -1 while no game runs.
    int32_t running_game_index = -1;
    // Game functions that loaded code stands in for (a mod's replacement or a hooked
    // function translated again), by host function; empty while no mod is loaded.
    std::map<Func*, PatchedFunction> patched_functions;
    // Per hook slot: the replacement that calls the slot itself was compiled with it.
    std::vector<bool> handled_hook_slots;
    std::vector<CodeTrampoline> trampolines;
    // The function-table entries that mod functions took at their loaded addresses, with
    // what stood there before (null: nothing), in the order taken.
    std::vector<std::pair<uint32_t, Func*>> mod_function_entries;
    // The hooked game functions translated again (game sections, then patch sections).
    std::unique_ptr<ModCodeHandle> regenerated_code[2];
    // Guards the mods' configuration values.
    mutable std::mutex config_mutex;

private:
    void enqueue(ModConfigQueueRequest request);
    void save_thread_main();
    void enable_content(ModEntry& entry);
    void disable_content(ModEntry& entry);
    // The ids reached from `start` through required dependencies, skipping ids already in
    // `into`; `on_added` is called for each id added.
    template <typename F>
    void collect_dependencies(const std::string& start, std::set<std::string>& into, F&& on_added);

    std::chrono::milliseconds save_gather_;
    std::string latest_game_mode_;  // guarded by the opened-mods lock
    std::filesystem::path mods_json_path_;
    std::filesystem::path mod_config_folder_;
    mutable std::mutex paths_mutex_;
    moodycamel::BlockingConcurrentQueue<ModConfigQueueRequest> save_queue_;
    std::mutex shutdown_mutex_;
    std::thread save_thread_;
};

// The enable operation of the code content: the mod, when loaded for the running game,
// joins the code mods.
void code_content_enable(ModManager& manager, ModEntry& entry);

// The mod list file. read_mods_json is false when neither the file nor its ".bak"
// parses (the outputs then stay as they were); a member of the wrong type is skipped.
bool read_mods_json(const std::filesystem::path& path, std::string& latest_game_mode,
                    std::set<std::string>& enabled_mod_ids, std::vector<std::string>& mod_order);
bool write_mods_json(const std::filesystem::path& path, const std::string& latest_game_mode,
                     const std::set<std::string>& enabled_mod_ids, const std::vector<std::string>& mod_order);

// The manager of the program, built before main and installed as the runtime's mod
// system by install_mod_manager.
ModManager& mod_manager();
void install_mod_manager();

}  // namespace dedara::mods
