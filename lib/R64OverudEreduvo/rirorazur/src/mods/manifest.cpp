// Parsing "mod.json".
#include "dedara/mods/manifest.h"

#include <nlohmann/json.hpp>

#include "dedara/mods/config_schema.h"
#include "platform/input_file.h"

namespace dedara::mods {

using nlohmann::json;

namespace {

// The member `key` of an object, or null when the value is no object or lacks it.
const json* find_member(const json& object, const char* key) {
    // The pointer reaches into the object and is good only while that lives unchanged. A member
    // holding JSON null is found, so the readers below report it as a wrong type, not as missing.
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// On failure, detail names the key and out keeps its value. The fallback serves a missing optional
// field; one that is present with another type is an error even when optional.
ModOpenStatus read_string_field(const json& object, const char* key, bool required, const std::string& fallback,
                                std::string& out, std::string& detail) {
    const json* value = find_member(object, key);
    if (!value) {
        if (required) {
            detail = key;
            return ModOpenStatus::MissingManifestField;
        }
        out = fallback;
        return ModOpenStatus::Good;
    }
    if (!value->is_string()) {
        detail = key;
        return ModOpenStatus::IncorrectManifestFieldType;
    }
    out = value->get<std::string>();
    return ModOpenStatus::Good;
}

// The field is required. Missing or mistyped, it leaves the key in detail; text that is no version
// leaves the text itself, with the status the caller chose for that field.
ModOpenStatus read_version_field(const json& object, const char* key, ModOpenStatus bad_text, Version& out,
                                 std::string& detail) {
    std::string text;
    if (ModOpenStatus s = read_string_field(object, key, true, {}, text, detail); s != ModOpenStatus::Good) return s;
    if (!version_from_string(text, out)) {
        detail = text;
        return bad_text;
    }
    return ModOpenStatus::Good;
}

// All or nothing: one element that is not a string empties the list again. A missing optional
// field gives an empty list, and an empty array satisfies a required one.
ModOpenStatus read_string_array_field(const json& object, const char* key, bool required,
                                      std::vector<std::string>& out, std::string& detail) {
    out.clear();
    const json* value = find_member(object, key);
    if (!value) {
        if (required) {
            detail = key;
            return ModOpenStatus::MissingManifestField;
        }
        return ModOpenStatus::Good;
    }
    if (!value->is_array()) {
        detail = key;
        return ModOpenStatus::IncorrectManifestFieldType;
    }
    for (const json& element : *value) {
        if (!element.is_string()) {
            out.clear();
            detail = key;
            return ModOpenStatus::IncorrectManifestFieldType;
        }
        out.push_back(element.get<std::string>());
    }
    return ModOpenStatus::Good;
}

// Takes just JSON true and false; 0, 1 or "true" count as a wrong type.
ModOpenStatus read_bool_field(const json& object, const char* key, bool required, bool fallback, bool& out,
                              std::string& detail) {
    const json* value = find_member(object, key);
    if (!value) {
        if (required) {
            detail = key;
            return ModOpenStatus::MissingManifestField;
        }
        out = fallback;
        return ModOpenStatus::Good;
    }
    if (!value->is_boolean()) {
        detail = key;
        return ModOpenStatus::IncorrectManifestFieldType;
    }
    out = value->get<bool>();
    return ModOpenStatus::Good;
}

// Comparing ranges keeps the answer independent of the locale, and bytes outside ASCII are no
// letters.
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// An identifier as in C, so "my_mod2" passes while "2mod" and "my-mod" do not. The single
// characters "*" and "." are accepted as special cases.
bool dependency_id_is_valid(std::string_view id) {
    if (id.empty()) return false;
    if (id.size() == 1 && (id[0] == '*' || id[0] == '.')) return true;
    if (!is_ascii_letter(id[0]) && id[0] != '_') return false;
    for (char c : id.substr(1))
        if (!is_ascii_letter(c) && !is_ascii_digit(c) && c != '_') return false;
    return true;
}

// Stops at the first bad text, leaving the dependencies before it in the manifest.
ModOpenStatus add_dependencies(ModManifest& manifest, const std::vector<std::string>& texts, bool optional,
                               std::string& detail) {
    for (const std::string& text : texts) {
        std::optional<ModDependency> dependency = parse_dependency_string(text);
        if (!dependency) {
            detail = text;
            return ModOpenStatus::InvalidDependencyString;
        }
        dependency->optional = optional;
        // The index is the size before the push below, so this line must come first. For a
        // repeated id the map keeps the first index: after "a:1.0.0" and "a:2.0.0" it still leads
        // to 1.0.0, though the vector holds both.
        manifest.dependencies_by_id.try_emplace(dependency->mod_id, manifest.dependencies.size());
        manifest.dependencies.push_back(std::move(*dependency));
    }
    return ModOpenStatus::Good;
}

ModOpenStatus read_native_libraries(ModManifest& manifest, const json& object, std::string& detail) {
    const json* value = find_member(object, "native_libraries");
    if (!value) return ModOpenStatus::Good;
    // Set ahead so that each error return below carries it; cleared again on success.
    detail = "native_libraries";
    if (!value->is_object()) return ModOpenStatus::IncorrectManifestFieldType;
    // The object keeps its members in ascending byte order of their names.
    for (const auto& [name, functions] : value->items()) {
        if (!functions.is_array()) return ModOpenStatus::IncorrectManifestFieldType;
        ModNativeLibrary library{name, {}};
        for (const json& function : functions) {
            if (!function.is_string()) return ModOpenStatus::IncorrectManifestFieldType;
            library.function_names.push_back(function.get<std::string>());
        }
        manifest.native_libraries.push_back(std::move(library));
    }
    detail.clear();
    return ModOpenStatus::Good;
}

}  // namespace

// Guards the use of the id as a file and folder name: no separators, no control characters, and
// not the two names that mean a directory itself or its parent. "a..b" is still fine.
bool mod_id_is_usable(std::string_view mod_id) {
    if (mod_id.empty() || mod_id == "." || mod_id == "..") return false;
    for (char c : mod_id) {
        // Where char is signed, the bytes of UTF-8 text above 0x7F would be negative and fall
        // under 0x20; the cast keeps such ids usable.
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) return false;
    }
    return true;
}

// Takes "id" or "id:version", split at the first colon: "foo:1.2.3" gives the id "foo" and the
// version 1.2.3. Without a colon the version keeps its default. ":1.2.3" fails on the empty id.
// Whether the dependency is optional is set by add_dependencies.
std::optional<ModDependency> parse_dependency_string(std::string_view text) {
    ModDependency dependency;
    std::string_view id = text;
    if (const std::size_t colon = text.find(':'); colon != std::string_view::npos) {
        id = text.substr(0, colon);
        if (!version_from_string(text.substr(colon + 1), dependency.version)) return std::nullopt;
    }
    if (!dependency_id_is_valid(id)) return std::nullopt;
    dependency.mod_id = std::string(id);
    return dependency;
}

// Reads the fields in a fixed order and returns at the first failure, so that order decides which
// error is reported. The lists are appended to, so the manifest should come in fresh, and after a
// failure it is left partly filled.
ModOpenStatus parse_mod_manifest(ModManifest& manifest, std::span<const uint8_t> bytes, std::string& detail,
                                 config::Config* config) {
    // Bounded like every JSON from outside: a small package must not cost gigabytes.
    json root;
    // Two of the texts the parser puts here are compared word for word below; if their wording
    // changed there, they would start to show up as details.
    std::string why;
    if (!platform::parse_bounded_json(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), root, &why)) {
        // A syntax error has no detail; a manifest refused by its size or depth says which.
        if (why == "is not valid JSON" || why == "is empty") detail.clear();
        else detail = why;
        return ModOpenStatus::FailedToParseManifest;
    }
    // Valid JSON whose top level is something else, such as [], gets a status of its own, apart
    // from text that does not parse.
    if (!root.is_object()) {
        detail.clear();
        return ModOpenStatus::InvalidManifestSchema;
    }

    // Each step assigns s inside its condition, so the status that failed is the one returned.
    auto fail = [](ModOpenStatus s) { return s != ModOpenStatus::Good; };
    ModOpenStatus s;

    std::string game_id;
    if (fail(s = read_string_field(root, "game_id", true, {}, game_id, detail))) return s;
    manifest.mod_game_ids.push_back(std::move(game_id));

    if (fail(s = read_string_field(root, "id", true, {}, manifest.mod_id, detail))) return s;
    // The id names the mod's configuration file and save folder.
    if (!mod_id_is_usable(manifest.mod_id)) {
        detail = "id";
        return ModOpenStatus::IncorrectManifestFieldType;
    }
    if (fail(s = read_string_field(root, "display_name", true, {}, manifest.display_name, detail))) return s;
    if (fail(s = read_string_field(root, "description", false, {}, manifest.description, detail))) return s;
    if (fail(s = read_string_field(root, "short_description", false, {}, manifest.short_description, detail)))
        return s;
    if (fail(s = read_version_field(root, "version", ModOpenStatus::InvalidVersionString, manifest.version, detail)))
        return s;
    if (fail(s = read_string_array_field(root, "authors", true, manifest.authors, detail))) return s;
    if (fail(s = read_version_field(root, "minimum_dedara_version", ModOpenStatus::InvalidMinimumDedaraVersionString,
                                    manifest.minimum_dedara_version, detail)))
        return s;
    // Absent means true. apply_stored_mod_config consults this for mods the stored order does not
    // list, so a listed mod that was switched off stays off.
    if (fail(s = read_bool_field(root, "enabled_by_default", false, true, manifest.enabled_by_default, detail)))
        return s;
    if (fail(s = read_bool_field(root, "custom_gamemode", false, false, manifest.custom_gamemode, detail))) return s;

    // Both lists are read before either is added, so a wrong type in optional_dependencies is
    // reported ahead of a malformed string in dependencies.
    std::vector<std::string> required_texts;
    std::vector<std::string> optional_texts;
    if (fail(s = read_string_array_field(root, "dependencies", false, required_texts, detail))) return s;
    if (fail(s = read_string_array_field(root, "optional_dependencies", false, optional_texts, detail))) return s;

    // Required ones go in first: for an id in both lists, dependencies_by_id then leads to the
    // required entry.
    if (fail(s = add_dependencies(manifest, required_texts, false, detail))) return s;
    if (fail(s = add_dependencies(manifest, optional_texts, true, detail))) return s;
    if (fail(s = read_native_libraries(manifest, root, detail))) return s;

    // Without a schema, config is left as the caller passed it.
    if (const json* schema = find_member(root, "config_schema")) {
        if (fail(s = parse_config_schema(*schema, config, detail))) return s;
    }
    return ModOpenStatus::Good;
}

}  // namespace dedara::mods
