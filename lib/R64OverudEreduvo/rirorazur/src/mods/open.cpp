// Opening a mod package into an opened mod.
#include "dedara/mods/open.h"

#include <system_error>

#include "dedara/mods/file_handle.h"
#include "dedara/version.h"
#include "platform/input_file.h"

namespace dedara::mods {

namespace fs = std::filesystem;

namespace {

// The manifest of a package that may come without one.
void fill_default_manifest(const ModTables& tables, ModManifest& manifest) {
    manifest.mod_game_ids.clear();
    // Every known game id is listed, so the WrongGame check in open_mod_with_manifest passes
    // whatever game the package was made for.
    for (const auto& [game_id, index] : tables.mod_game_ids) manifest.mod_game_ids.push_back(game_id);
    // stem() drops the folder and the last extension only: "mods/my.pack.zip" gives the id
    // "my.pack". For a folder, a dot in its name cuts the id in the same way.
    manifest.mod_id = manifest.mod_root_path.stem().string();
    manifest.display_name = manifest.mod_id;
    manifest.description.clear();
    manifest.short_description.clear();
    manifest.authors = {"Unknown"};
    manifest.minimum_dedara_version = Version{};
    manifest.version = Version{};
    manifest.enabled_by_default = true;
    manifest.custom_gamemode = false;
    manifest.dependencies.clear();
    manifest.dependencies_by_id.clear();
    manifest.native_libraries.clear();
}

}  // namespace

// Picks the file handle from what the path is on disk, a zip handle for a regular file and a loose
// handle for a folder, then leaves the rest to open_mod_with_manifest. mod_root_path is set first
// because the default manifest takes its id from it and add_opened_mod indexes the mod by its file
// name.
ModOpenStatus open_mod_at_path(ModTables& tables, const fs::path& path, std::string& detail,
                               const std::vector<std::size_t>& supported_content_types, bool requires_manifest) {
    detail.clear();
    ModManifest manifest;
    manifest.mod_root_path = path;

    std::error_code ec;
    const bool exists = fs::exists(path, ec);
    // The error_code overloads report trouble through ec instead of throwing. A path that cannot
    // be queried at all therefore ends as DoesNotExist, while a failure in the two later queries
    // ends as FileError.
    if (ec || !exists) return ModOpenStatus::DoesNotExist;
    const bool is_file = fs::is_regular_file(path, ec);
    if (ec) return ModOpenStatus::FileError;
    const bool is_folder = fs::is_directory(path, ec);
    if (ec) return ModOpenStatus::FileError;

    ModOpenStatus status = ModOpenStatus::Good;
    // The handle's constructor reports through status, so status must be read before the handle is
    // used.
    if (is_file) manifest.file_handle = std::make_unique<ZipModFileHandle>(path, status);
    else if (is_folder) manifest.file_handle = std::make_unique<LooseModFileHandle>(path, status);
    else return ModOpenStatus::NotFileOrFolder;
    if (status != ModOpenStatus::Good) return status;

    return open_mod_with_manifest(tables, manifest, detail, supported_content_types, requires_manifest);
}

// The image counterpart of open_mod_at_path. No root path is set here, and any failure of the zip
// handle is reported as InvalidZip.
ModOpenStatus open_mod_in_memory(ModTables& tables, std::span<const uint8_t> image, std::string& detail,
                                 const std::vector<std::size_t>& supported_content_types, bool requires_manifest) {
    detail.clear();
    ModManifest manifest;
    ModOpenStatus status = ModOpenStatus::Good;
    manifest.file_handle = std::make_unique<ZipModFileHandle>(image, status);
    if (status != ModOpenStatus::Good) return ModOpenStatus::InvalidZip;
    return open_mod_with_manifest(tables, manifest, detail, supported_content_types, requires_manifest);
}

// Reads or makes up the manifest, rejects a duplicate id or an unknown game, finds the content
// types, config and thumbnail, and only then adds the mod to the tables. On success the manifest
// has been moved from, so the caller must not go on using it.
ModOpenStatus open_mod_with_manifest(ModTables& tables, ModManifest& manifest, std::string& detail,
                                     const std::vector<std::size_t>& supported_content_types,
                                     bool requires_manifest) {
    if (!manifest.file_handle) return ModOpenStatus::FileError;
    config::Config config = config::Config::Config_for_mod();

    bool found = false;
    std::string why;
    const std::vector<uint8_t> manifest_bytes =
        manifest.file_handle->read_file_up_to("mod.json", platform::kMaxJsonSize, found, &why);
    if (!found && !why.empty()) {
        // Present but not handed out (too large, a FIFO, a link out of the package).
        detail = "mod.json " + why;
        // Failing here keeps a mod.json that exists but could not be read from being treated as
        // absent, which would give the package a default manifest.
        return ModOpenStatus::FileError;
    }
    if (found) {
        const ModOpenStatus s = parse_mod_manifest(manifest, manifest_bytes, detail, &config);
        if (s != ModOpenStatus::Good) return s;
    } else if (requires_manifest) {
        return ModOpenStatus::NoManifest;
    } else {
        fill_default_manifest(tables, manifest);
        // A package's file name becomes the id, and the id a file name again.
        if (!mod_id_is_usable(manifest.mod_id)) {
            detail = "id";
            return ModOpenStatus::IncorrectManifestFieldType;
        }
    }

    if (tables.seen_mod_ids.contains(manifest.mod_id)) {
        detail = manifest.mod_id;
        return ModOpenStatus::DuplicateMod;
    }
    // The id is taken before the games are checked, and nothing here gives it back. A package that
    // ends as WrongGame still makes a later one with the same id a DuplicateMod.
    tables.seen_mod_ids.insert(manifest.mod_id);

    std::vector<std::size_t> game_indices;
    for (const std::string& game_id : manifest.mod_game_ids) {
        auto it = tables.mod_game_ids.find(game_id);
        if (it == tables.mod_game_ids.end()) {
            detail = game_id;
            return ModOpenStatus::WrongGame;
        }
        game_indices.push_back(it->second);
    }

    std::vector<std::size_t> content_types;
    // Keeps an id only if it indexes a registered content type and the package holds that type's
    // file. The range test comes first because the ids may come from the caller's list.
    auto detect = [&](std::size_t id) {
        if (id < tables.content_types.size() && manifest.file_handle->file_exists(tables.content_types[id].content_file_name))
            content_types.push_back(id);
    };
    // An empty list means no restriction, so every registered type is tried.
    if (!supported_content_types.empty()) {
        for (std::size_t id : supported_content_types) detect(id);
    } else {
        for (std::size_t id = 0; id < tables.content_types.size(); ++id) detect(id);
    }

    // The id and version go in before the stored config is loaded. The result of the load is
    // dropped, so a missing or rejected config does not stop the mod from opening.
    config.set_id(manifest.mod_id);
    config.set_mod_version(version_to_string(manifest.version));
    parse_mod_config_storage(manifest.mod_id, config);

    std::vector<uint8_t> thumbnail = manifest.file_handle->read_file("thumb.dds", found);
    // The PNG is read only if there is no DDS. Having neither is no error.
    if (!found) thumbnail = manifest.file_handle->read_file("thumb.png", found);

    add_opened_mod(tables, std::move(manifest), std::move(config), std::move(game_indices), std::move(content_types),
                   std::move(thumbnail));
    return ModOpenStatus::Good;
}

void add_opened_mod(ModTables& tables, ModManifest&& manifest, config::Config&& config,
                    std::vector<std::size_t>&& game_indices, std::vector<std::size_t>&& content_types,
                    std::vector<uint8_t>&& thumbnail) {
    std::lock_guard lock(tables.opened_mods_mutex);
    const std::size_t mod_index = tables.opened_mods.size();
    // Both index entries are made before the manifest is moved into opened_mods, since their keys
    // are read from it. try_emplace keeps the first mod under a repeated key. The lock spans all
    // four updates, so mod_index stays the position the new entry gets.
    tables.opened_index_by_id.try_emplace(manifest.mod_id, mod_index);
    tables.opened_index_by_file_name.try_emplace(manifest.mod_root_path.filename(), mod_index);
    tables.opened_mods.emplace_back(tables.content_types, std::move(manifest), std::move(config),
                                    std::move(game_indices), std::move(content_types), std::move(thumbnail));
    tables.mod_order.push_back(mod_index);
}

// Accepts a stored config only if it is an object whose "mod_id" is this mod's id and whose
// "storage" is an object. is_string() is tested before get_ref, which throws on a value of another
// type.
bool parse_mod_config_storage(const std::string& mod_id, config::Config& config) {
    return config.load_config([mod_id](const nlohmann::json& stored) {
        if (!stored.is_object()) return false;
        auto id = stored.find("mod_id");
        if (id == stored.end() || !id->is_string() || id->get_ref<const std::string&>() != mod_id) return false;
        auto storage = stored.find("storage");
        return storage != stored.end() && storage->is_object();
    });
}

}  // namespace dedara::mods
