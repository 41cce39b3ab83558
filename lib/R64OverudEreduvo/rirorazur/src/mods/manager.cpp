// The mod manager: registration, the scan of the mods folder, enabling with dependencies,
// and the queries the runtime, the loader and the functions for mods ask.
#include "dedara/mods/manager.h"

#include <cstdio>
#include <system_error>
#include <tuple>

namespace dedara::mods {

namespace fs = std::filesystem;

namespace {

// A path as the log prints it.
std::string shown(const fs::path& path) { return path.string(); }

// Major, then minor, then patch as signed numbers; the suffix takes no part.
auto version_key(const Version& v) {
    // Tuples compare member by member, so 1.2.9 sorts below 1.10.0: minor 2 < 10 decides before
    // the patch is looked at.
    return std::tuple{static_cast<int32_t>(v.major), static_cast<int32_t>(v.minor), static_cast<int32_t>(v.patch)};
}

}  // namespace

// Registers the built-in content types and the container, then starts the save thread last, so
// that the registrations are in place before a second thread runs on this object. The ids that
// add_content_type returns are kept in members.
ModManager::ModManager(std::chrono::milliseconds save_gather) : save_gather_(save_gather) {
    ModContentType code;
    code.content_file_name = "mod_syms.bin";
    code.allow_runtime_toggle = false;
    code.on_enabled = [this](ModTables&, ModEntry& entry) { code_content_enable(*this, entry); };
    code_content_type_id = add_content_type(std::move(code));

    ModContentType rom_patch;
    rom_patch.content_file_name = "patch.bps";
    rom_patch.allow_runtime_toggle = false;
    rom_patch_content_type_id = add_content_type(std::move(rom_patch));

    // Given without its dot, which add_container_type puts in front. The list of supported content
    // types is empty and a manifest is required.
    add_container_type("dmod", {}, true);

    save_thread_ = std::thread([this] { save_thread_main(); });
}

ModManager::~ModManager() { shutdown(); }

// May be called more than once: after the join the thread is no longer joinable and a later call
// returns early, which is how the destructor can follow an explicit shutdown. The mutex keeps two
// callers from joining the same thread. The save thread still writes the batch it has gathered
// when the end request arrives, so the join waits for that write. Calling this from the save
// thread would make it join itself.
void ModManager::shutdown() {
    std::lock_guard lock(shutdown_mutex_);
    if (!save_thread_.joinable()) return;
    enqueue(ModConfigQueueEnd{});
    save_thread_.join();
}

// The id is the position in content_types. Containers and mod entries store these ids, so removing
// or reordering elements would make them point at other types.
std::size_t ModManager::add_content_type(ModContentType type) {
    content_types.push_back(std::move(type));
    return content_types.size() - 1;
}

// Content types have to be registered before a container that lists them, as an unknown id refuses
// the whole registration. An extension registered twice keeps its first entry and the second call
// returns false.
bool ModManager::add_container_type(const std::string& extension,
                                    const std::vector<std::size_t>& supported_content_types,
                                    bool requires_manifest) {
    for (std::size_t id : supported_content_types) {
        if (id >= content_types.size()) return false;
    }
    // The scan cuts a file name at its last dot, so a key such as ".tar.gz" could not match any
    // file. "dmod" is stored as ".dmod", the form the scan looks up.
    if (extension.find('.') != std::string::npos) return false;
    return container_types.try_emplace("." + extension, ModContainerType{supported_content_types, requires_manifest})
        .second;
}

// Records the mod's loaded index in code_mods. It relies on loaded_index_by_id having been filled;
// a mod that is not in it is passed over without an error.
void code_content_enable(ModManager& manager, ModEntry& entry) {
    auto it = manager.loaded_index_by_id.find(entry.manifest.mod_id);
    if (it != manager.loaded_index_by_id.end()) manager.code_mods.push_back(it->second);
}

// The maps and order tables hold positions in opened_mods, so they are emptied together with it
// under one lock; a leftover index would point at nothing or at another mod. Registered content
// types, containers and game ids stay.
void ModManager::close_all_mods() {
    std::lock_guard lock(opened_mods_mutex);
    opened_index_by_id.clear();
    opened_index_by_file_name.clear();
    opened_mods.clear();
    mod_order.clear();
    mod_order_positions.clear();
    seen_mod_ids.clear();
    enabled_mod_ids.clear();
    auto_enabled_mod_ids.clear();
}

// Closes what was open, then opens the packages of the folder and after them the in-memory mods.
// The returned list holds mods that failed to open; trouble with the folder itself is just
// printed. The file system gives entries in no fixed order, so a mod's index can differ from one
// scan to the next.
std::vector<ModScanError> ModManager::scan_mods_folder(const fs::path& folder) {
    close_all_mods();
    std::vector<ModScanError> errors;
    std::string detail;

    // A failure of the folder itself ends the scan; what opened before stays opened.
    auto folder_error = [&](const char* step, const std::error_code& ec) {
        std::printf("Error reading the mods folder %s: %s (%s)\n", shown(folder).c_str(), ec.message().c_str(), step);
    };

    std::error_code ec;
    try {
        fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
        if (ec) {
            folder_error("directory_iterator::directory_iterator", ec);
            // The end iterator makes the loop below run zero times, while the in-memory mods are
            // still opened.
            it = fs::directory_iterator();
        }
        for (; it != fs::directory_iterator();) {
            const fs::path path = it->path();
            const std::string file_name = path.filename().string();
            // "a.b.dmod" splits into "a.b" and ".dmod". A name without a dot gets an empty
            // extension, which matches no container, since add_container_type begins each key with
            // a dot.
            const std::size_t dot = file_name.rfind('.');
            const std::string stem = dot == std::string::npos ? file_name : file_name.substr(0, dot);
            const std::string extension = dot == std::string::npos ? std::string() : file_name.substr(dot);

            std::error_code type_ec;
            const fs::file_status status = it->status(type_ec);
            // An entry that vanished, a link to nothing or a file of unknown type does not end the
            // scan; it falls through to the skip message below.
            if (type_ec && status.type() != fs::file_type::not_found && status.type() != fs::file_type::unknown) {
                folder_error("directory_entry::status", type_ec);
                break;
            }

            bool is_package = false;
            std::vector<std::size_t> supported;
            bool requires_manifest = true;
            if (status.type() == fs::file_type::regular) {
                if (auto container = container_types.find(extension); container != container_types.end()) {
                    is_package = true;
                    supported = container->second.supported_content_types;
                    requires_manifest = container->second.requires_manifest;
                }
            } else if (status.type() == fs::file_type::directory) {
                // A directory is taken as a package whatever its name, with an empty list of
                // content types and the manifest required.
                is_package = true;
            }

            if (!is_package) {
                std::printf("Skipping non-mod %s%s\n", stem.c_str(), extension.c_str());
            } else {
                std::printf("Opening mod %s\n", stem.c_str());
                // The string is shared by all entries, so text left by an earlier failure must go
                // before the next open.
                detail.clear();
                const ModOpenStatus opened = open_mod_at_path(*this, path, detail, supported, requires_manifest);
                if (opened != ModOpenStatus::Good) errors.push_back({path, opened, detail});
            }

            it.increment(ec);
            if (ec) {
                folder_error("directory_iterator::operator++", ec);
                break;
            }
        }
    } catch (const fs::filesystem_error& e) {
        std::printf("Error reading the mods folder %s: %s\n", shown(folder).c_str(), e.what());
    }

    for (const auto& [mod_id, image] : in_memory_mods) {
        // The folder was scanned first, so a mod found there wins over an in-memory one with the
        // same id.
        if (opened_index_by_id.contains(mod_id)) continue;
        detail.clear();
        const ModOpenStatus opened = open_mod_in_memory(*this, image, detail, {}, true);
        if (opened != ModOpenStatus::Good) errors.push_back({fs::path(mod_id), opened, detail});
    }
    std::fflush(stdout);
    return errors;
}

// A new id gets the current count as its index: after two ids the third gets 2. Repeating a known
// id returns its old index and false, and uses up no number.
std::pair<std::size_t, bool> ModManager::register_mod_game_id(const std::string& mod_game_id) {
    const std::size_t next = mod_game_ids.size();
    auto [it, inserted] = mod_game_ids.try_emplace(mod_game_id, next);
    return {it->second, inserted};
}

// The lock is needed because the save thread reads this path while it runs. As long as the path is
// empty, that thread skips writing the mod list.
void ModManager::set_mods_json_path(const fs::path& path) {
    std::lock_guard lock(paths_mutex_);
    mods_json_path_ = path;
}

void ModManager::set_mod_config_folder(const fs::path& path) {
    std::lock_guard lock(paths_mutex_);
    mod_config_folder_ = path;
}

fs::path ModManager::mods_json_path() const {
    std::lock_guard lock(paths_mutex_);
    return mods_json_path_;
}

fs::path ModManager::mod_config_folder() const {
    std::lock_guard lock(paths_mutex_);
    return mod_config_folder_;
}

void ModManager::set_latest_game_mode(const std::string& game_mode) {
    {
        std::lock_guard lock(opened_mods_mutex);
        latest_game_mode_ = game_mode;
    }
    // The request carries no mode: the save thread reads latest_game_mode_ when it writes, so
    // several quick changes end in one write of the last value. It is queued after the lock is
    // released.
    enqueue(ModConfigSetLatestGamemode{});
}

std::string ModManager::latest_game_mode() const {
    // The method is const and the mutex member is not mutable, hence the cast. The mutex is not
    // recursive, so the caller must not already hold it.
    std::lock_guard lock(const_cast<std::mutex&>(opened_mods_mutex));
    return latest_game_mode_;
}

// The save thread collects ids in a set, so repeated requests within one gathering interval cost
// one write. An id that is not opened by then is dropped.
void ModManager::request_mod_config_save(const std::string& mod_id) { enqueue(ModConfigQueueSaveMod{mod_id}); }

void ModManager::enqueue(ModConfigQueueRequest request) { save_queue_.enqueue(std::move(request)); }

// Runs the callbacks in the order of the entry's content types and passes over unknown ids and
// types without a callback, such as the rom patch type as the constructor registers it.
// set_mod_enabled calls this with opened_mods_mutex held, so a callback that locks it again would
// deadlock.
void ModManager::enable_content(ModEntry& entry) {
    for (std::size_t id : entry.content_types) {
        if (id < content_types.size() && content_types[id].on_enabled) content_types[id].on_enabled(*this, entry);
    }
}

void ModManager::disable_content(ModEntry& entry) {
    for (std::size_t id : entry.content_types) {
        if (id < content_types.size() && content_types[id].on_disabled) content_types[id].on_disabled(*this, entry);
    }
}

// Walks the required dependencies with an explicit stack. Ids already in the set are neither
// reported nor walked again, so passing a filled set yields just the additions. If A needs B and B
// needs C, starting at A adds B, then C; A itself enters only through a cycle. A dependency that
// is not opened is still added, but has nothing to follow. The caller holds opened_mods_mutex.
template <typename F>
void ModManager::collect_dependencies(const std::string& start, std::set<std::string>& into, F&& on_added) {
    std::vector<std::string> stack{start};
    while (!stack.empty()) {
        const std::string id = std::move(stack.back());
        stack.pop_back();
        auto opened = opened_index_by_id.find(id);
        if (opened == opened_index_by_id.end()) continue;
        // Each id enters the set once, so the walk ends on cycles too.
        for (const ModDependency& dep : opened_mods[opened->second].manifest.dependencies) {
            if (dep.optional || into.contains(dep.mod_id)) continue;
            into.insert(dep.mod_id);
            stack.push_back(dep.mod_id);
            on_added(dep.mod_id);
        }
    }
}

// Mods chosen directly live in enabled_mod_ids, those pulled in as dependencies in
// auto_enabled_mod_ids. While a game runs, the mod must be toggleable at runtime and belong to
// that game; otherwise the call returns with no change and no save request. Content callbacks run
// only while a game runs.
void ModManager::set_mod_enabled(const std::string& mod_id, bool enabled, bool request_save) {
    {
        std::lock_guard lock(opened_mods_mutex);
        auto found = opened_index_by_id.find(mod_id);
        if (found == opened_index_by_id.end()) return;
        ModEntry& entry = opened_mods[found->second];
        const bool game_running = running_game_index != -1;
        if (game_running) {
            bool for_this_game = false;
            for (std::size_t g : entry.game_indices) for_this_game |= static_cast<int64_t>(g) == running_game_index;
            if (!entry.runtime_toggleable || !for_this_game) return;
        }

        if (enabled) {
            // A repeated enable inserts nothing, so the callbacks do not run a second time.
            if (enabled_mod_ids.insert(mod_id).second) {
                if (game_running) enable_content(entry);
                collect_dependencies(mod_id, auto_enabled_mod_ids, [&](const std::string& dep_id) {
                    if (!game_running) return;
                    if (auto dep = opened_index_by_id.find(dep_id); dep != opened_index_by_id.end())
                        enable_content(opened_mods[dep->second]);
                });
            }
        } else if (enabled_mod_ids.erase(mod_id) != 0) {
            if (game_running) disable_content(entry);
            // The needed set is rebuilt from the mods still enabled, because a dependency can be
            // shared. If A and B both need C, disabling A leaves C in the set; disabling B too
            // leaves it empty and C is dropped.
            std::set<std::string> still_needed;
            for (const std::string& id : enabled_mod_ids) collect_dependencies(id, still_needed, [](const std::string&) {});
            if (game_running) {
                for (const std::string& id : auto_enabled_mod_ids) {
                    if (still_needed.contains(id)) continue;
                    if (auto dep = opened_index_by_id.find(id); dep != opened_index_by_id.end())
                        disable_content(opened_mods[dep->second]);
                }
            }
            // Replaced after the loop, which needs the old set to find what is no longer needed.
            auto_enabled_mod_ids = std::move(still_needed);
        }
    }
    // apply_stored_mod_config passes false here, so applying the stored list does not cause it to
    // be written back.
    if (request_save) enqueue(ModConfigQueueSave{});
}

// The result is a copy, apart from the opened entry. The initializers are positional and must
// follow the member order of ModDetails.
std::optional<ModDetails> ModManager::get_mod_details(const std::string& mod_id) const {
    auto found = opened_index_by_id.find(mod_id);
    if (found == opened_index_by_id.end()) return std::nullopt;
    const ModEntry& entry = opened_mods[found->second];
    const ModManifest& m = entry.manifest;
    return ModDetails{m.mod_id,  m.display_name,         m.description,          m.short_description,
                      m.version, m.authors,              m.dependencies,         entry.runtime_toggleable,
                      m.enabled_by_default, m.custom_gamemode};
}

// This and the lookups by index below use at(), which throws std::out_of_range for a bad index.
std::string ModManager::get_mod_display_name(std::size_t mod_index) const {
    return opened_mods.at(mod_index).manifest.display_name;
}

std::string ModManager::get_mod_id(std::size_t mod_index) const { return opened_mods.at(mod_index).manifest.mod_id; }

Version ModManager::get_mod_version(std::size_t mod_index) const { return opened_mods.at(mod_index).manifest.version; }

fs::path ModManager::get_mod_path(std::size_t mod_index) const {
    return opened_mods.at(mod_index).manifest.mod_root_path;
}

// The mod must already have its recompiler_context, which is dereferenced here. The pair is the
// dependency's name and the imported symbol's name.
std::pair<std::string, std::string> ModManager::get_mod_import_info(std::size_t mod_index,
                                                                   std::size_t import_index) const {
    const DedarailerContext& context = *opened_mods.at(mod_index).recompiler_context;
    const ContextImport& import = context.import_symbols.at(import_index);
    return {context.dependencies.at(import.dependency_index), import.base.name};
}

// The inverse of mod_order: for the order {2, 0, 1} the positions are {1, 2, 0}, so mod 2 comes
// first. The table is filled by apply_stored_mod_config; until then, as for an index out of range,
// the result is kNoOrderIndex.
std::size_t ModManager::get_mod_order_index(std::size_t mod_index) const {
    return mod_index < mod_order_positions.size() ? mod_order_positions[mod_index] : kNoOrderIndex;
}

DependencyStatus ModManager::get_dependency_status(std::size_t mod_index, const std::string& dependency_id) const {
    const ModManifest& manifest = opened_mods.at(mod_index).manifest;
    auto declared = manifest.dependencies_by_id.find(dependency_id);
    if (declared == manifest.dependencies_by_id.end()) return DependencyStatus::NotDeclared;
    auto loaded = loaded_index_by_id.find(dependency_id);
    if (loaded == loaded_index_by_id.end() || loaded->second >= opened_mods.size()) return DependencyStatus::NotLoaded;
    const Version& required = manifest.dependencies[declared->second].version;
    const Version& have = opened_mods[loaded->second].manifest.version;
    return version_key(have) < version_key(required) ? DependencyStatus::WrongVersion : DependencyStatus::Met;
}

// An index out of range gives the empty value instead of throwing. The lock is the one the save
// thread holds while it copies the values.
config::ConfigValue ModManager::get_mod_config_value(std::size_t mod_index, const std::string& option_id) const {
    if (mod_index >= opened_mods.size()) return std::monostate{};
    std::lock_guard lock(config_mutex);
    return opened_mods[mod_index].config.get_option_value(option_id);
}

std::set<std::string> ModManager::enabled_mod_ids_copy() const {
    std::lock_guard lock(const_cast<std::mutex&>(opened_mods_mutex));
    return enabled_mod_ids;
}

std::set<std::string> ModManager::auto_enabled_mod_ids_copy() const {
    std::lock_guard lock(const_cast<std::mutex&>(opened_mods_mutex));
    return auto_enabled_mod_ids;
}

// Ids in load order, first to last. One lock covers the order and the entries it points into.
std::vector<std::string> ModManager::mod_order_ids() const {
    std::lock_guard lock(const_cast<std::mutex&>(opened_mods_mutex));
    std::vector<std::string> ids;
    for (std::size_t index : mod_order) ids.push_back(opened_mods[index].manifest.mod_id);
    return ids;
}

}  // namespace dedara::mods
