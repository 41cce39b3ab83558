// The mod list file "mods.json" (enabled mods, load order, latest game mode), how it is
// applied to the opened mods at start, and the save thread that writes it and the mods'
// configuration files in the background.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <numeric>

#include "dedara/backup_writer.h"
#include "dedara/mods/manager.h"

namespace dedara::mods {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

bool all_strings(const json& array) {
    return std::all_of(array.begin(), array.end(), [](const json& e) { return e.is_string(); });
}

}  // namespace

bool read_mods_json(const fs::path& path, std::string& latest_game_mode, std::set<std::string>& enabled_mod_ids,
                    std::vector<std::string>& mod_order) {
    json doc;
    std::string why;
    const config::JsonFileRead read = config::read_json_at(path, doc, why);
    if (read == config::JsonFileRead::Unusable) {
        std::printf("Error reading the mod list %s: it %s\n", path.string().c_str(), why.c_str());
    }
    bool parsed = read == config::JsonFileRead::Parsed;
    if (!parsed) {
        std::string backup_why;
        parsed = config::read_json_at(backup_copy_path(path), doc, backup_why) == config::JsonFileRead::Parsed;
    }
    if (!parsed) return false;
    if (!doc.is_object()) return true;

    if (auto enabled = doc.find("enabled_mods"); enabled != doc.end() && enabled->is_array() && all_strings(*enabled)) {
        for (const json& id : *enabled) enabled_mod_ids.insert(id.get<std::string>());
    }
    if (auto order = doc.find("mod_order"); order != doc.end() && order->is_array()) {
        mod_order.clear();
        if (all_strings(*order)) {
            for (const json& id : *order) mod_order.push_back(id.get<std::string>());
        }
    }
    if (auto mode = doc.find("latest_game_mode"); mode != doc.end()) {
        latest_game_mode = mode->is_string() ? mode->get<std::string>() : std::string();
    }
    return true;
}

bool write_mods_json(const fs::path& path, const std::string& latest_game_mode,
                     const std::set<std::string>& enabled_mod_ids, const std::vector<std::string>& mod_order) {
    json doc = json::object();
    doc["enabled_mods"] = json::array();
    for (const std::string& id : enabled_mod_ids) doc["enabled_mods"].push_back(id);
    doc["mod_order"] = json::array();
    for (const std::string& id : mod_order) doc["mod_order"].push_back(id);
    doc["latest_game_mode"] = latest_game_mode;

    // Written in one call, so that copies of the program sharing the data folder each
    // write a temporary file of their own.
    const std::string text = doc.dump(4);
    return write_file_with_backup(path, text.data(), text.size(), config::kMaxJsonFileSize);
}

void ModManager::apply_stored_mod_config() {
    std::string latest = latest_game_mode();
    std::set<std::string> stored_enabled;
    std::vector<std::string> stored_order;
    read_mods_json(mods_json_path(), latest, stored_enabled, stored_order);

    std::vector<bool> listed;
    {
        std::lock_guard lock(opened_mods_mutex);
        latest_game_mode_ = latest;
        const std::size_t n = opened_mods.size();
        // Unlisted (new) mods first in opening order, then the listed ones in stored order;
        // an id listed twice counts at its last position.
        std::vector<std::size_t> key(n);
        std::iota(key.begin(), key.end(), std::size_t{0});
        listed.assign(n, false);
        for (std::size_t p = 0; p < stored_order.size(); ++p) {
            auto it = opened_index_by_id.find(stored_order[p]);
            if (it == opened_index_by_id.end()) continue;
            key[it->second] = n + p;
            listed[it->second] = true;
        }
        mod_order.resize(n);
        std::iota(mod_order.begin(), mod_order.end(), std::size_t{0});
        std::sort(mod_order.begin(), mod_order.end(), [&](std::size_t a, std::size_t b) { return key[a] < key[b]; });
        mod_order_positions.assign(n, kNoOrderIndex);
        for (std::size_t p = 0; p < n; ++p) mod_order_positions[mod_order[p]] = p;
    }

    for (std::size_t i = 0; i < listed.size(); ++i) {
        const ModManifest& manifest = opened_mods[i].manifest;
        if (stored_enabled.contains(manifest.mod_id) || (!listed[i] && manifest.enabled_by_default)) {
            set_mod_enabled(manifest.mod_id, true, false);
        }
    }
}

void ModManager::save_thread_main() {
    std::set<std::string> pending_mods;
    bool pending_save = false;
    bool active = true;

    auto handle = [&](ModConfigQueueRequest& request) {
        if (auto* save_mod = std::get_if<ModConfigQueueSaveMod>(&request)) pending_mods.insert(save_mod->mod_id);
        else if (std::holds_alternative<ModConfigQueueEnd>(request)) active = false;
        else pending_save = true;  // a save, or a new latest game mode
    };

    while (active) {
        ModConfigQueueRequest request;
        save_queue_.wait_dequeue(request);
        handle(request);
        // Gather until the queue stays quiet for the whole interval. An end request stops
        // the gathering; what the batch asked for is still written below.
        while (active && save_queue_.wait_dequeue_timed(request, save_gather_)) handle(request);

        if (!pending_mods.empty()) {
            std::vector<std::pair<config::Config, json>> stored;
            {
                std::lock_guard opened(opened_mods_mutex);
                for (const std::string& id : pending_mods) {
                    auto it = opened_index_by_id.find(id);
                    if (it == opened_index_by_id.end()) continue;
                    std::lock_guard values(config_mutex);
                    const config::Config& cfg = opened_mods[it->second].config;
                    stored.emplace_back(cfg, cfg.get_json_config());
                }
            }
            for (const auto& [cfg, document] : stored) cfg.save_config_json(document);
            pending_mods.clear();
        }

        if (pending_save) {
            pending_save = false;
            std::set<std::string> enabled;
            std::vector<std::string> order;
            std::string mode;
            {
                std::lock_guard opened(opened_mods_mutex);
                enabled = enabled_mod_ids;
                for (std::size_t index : mod_order) order.push_back(opened_mods[index].manifest.mod_id);
                mode = latest_game_mode_;
            }
            const fs::path path = mods_json_path();
            if (!path.empty()) write_mods_json(path, mode, enabled, order);
        }
    }
}

}  // namespace dedara::mods
