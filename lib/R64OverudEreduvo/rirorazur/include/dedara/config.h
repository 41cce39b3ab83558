#pragma once
// The configuration store: a schema of typed options, the current value of each, and the
// JSON file that keeps them between runs ("<id>.json" in the data folder, or, for a mod,
// in its "mod_config" folder wrapped with the mod's identity).
#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "dedara/backup_writer.h"
#include "platform/input_file.h"

namespace dedara::config {

enum class ConfigOptionType : int32_t { Enum = 1, Number = 2, String = 3, Bool = 4 };

// none, enum value, number, string, bool.
using ConfigValue = std::variant<std::monostate, uint32_t, double, std::string, bool>;

struct ConfigEnumEntry {
    int32_t value = 0;
    std::string key;   // the word written to the file
    std::string name;  // menu label
};

struct ConfigOptionEnum {
    std::vector<ConfigEnumEntry> options;
    uint32_t default_value = 0;
};
struct ConfigOptionNumber {
    double min = 0;
    double max = 0;
    double step = 0;
    int32_t precision = 0;  // digits after the point; 0 for an integer
    bool percent = false;
    double default_value = 0;
};
struct ConfigOptionString {
    std::string default_value;
};
struct ConfigOptionBool {
    bool default_value = false;
};
using ConfigOptionVariant = std::variant<ConfigOptionEnum, ConfigOptionNumber, ConfigOptionString, ConfigOptionBool>;

struct ConfigOption {
    std::string id;
    std::string name;
    std::string description;
    bool hidden = false;
    ConfigOptionType type = ConfigOptionType::Bool;
    ConfigOptionVariant variant;
};

// A rule table: which options a controlling option governs, and the values of the
// controlling option at which each dependent is affected.
struct ConfigOptionRules {
    std::unordered_map<std::size_t, std::unordered_set<std::size_t>> dependents;  // controlling -> dependents
    std::unordered_map<std::size_t, std::vector<ConfigValue>> matches;            // dependent -> values
};

struct ConfigSchema {
    std::vector<ConfigOption> options;
    std::unordered_map<std::string, std::size_t> options_by_id;
    ConfigOptionRules disable_rules;
    ConfigOptionRules hide_rules;
};

using ConfigValidator = std::function<bool(const nlohmann::json&)>;

class Config {
public:
    Config(std::string name, std::string id, bool requires_confirmation = false);
    // A mod's configuration: named "Mod Config", id and version set by the mod loader.
    static Config Config_for_mod();

    void set_id(const std::string& id);
    void set_mod_version(const std::string& version);
    const std::string& get_name() const { return name_; }
    const std::string& get_id() const { return id_; }
    const std::string& get_file_name() const { return file_name_; }
    bool is_mod() const { return is_mod_; }
    bool requires_confirmation() const { return requires_confirmation_; }

    ConfigSchema& get_config_schema() { return schema_; }
    const ConfigSchema& get_config_schema() const { return schema_; }

    void add_option(const ConfigOption& option);
    void add_enum_option(const std::string& id, const std::string& name, const std::string& description,
                         const std::vector<ConfigEnumEntry>& options, uint32_t default_value, bool hidden = false);
    void add_number_option(const std::string& id, const std::string& name, const std::string& description,
                           double min, double max, double step, int32_t precision, bool percent,
                           double default_value, bool hidden = false);
    void add_bool_option(const std::string& id, const std::string& name, const std::string& description,
                         bool default_value, bool hidden = false);

    ConfigValue get_option_value(const std::string& id) const;
    void set_option_value(const std::string& id, const ConfigValue& value);

    nlohmann::json get_values_json() const;
    nlohmann::json get_json_config() const;
    // True when the file now holds the document; on failure `failure`, when given, names
    // the file that failed and why (see write_file_with_backup).
    bool save_config_json(const nlohmann::json& document, WriteFailure* failure = nullptr) const;
    bool save_config();
    bool load_config(const ConfigValidator& validator = {});

    // Only the tests call these three: they serve mods' configuration schemas, and mods are never
    // loaded.
    bool is_option_disabled(std::size_t index) const;
    bool is_option_hidden(std::size_t index) const;

    // Converts a stored member for a row: the row's default when it has the wrong kind.
    ConfigValue parse_option_value(const ConfigOption& option, const nlohmann::json& member) const;

private:
    std::filesystem::path file_path() const;
    void update_rules(std::size_t index);
    void update_all_rules();

    std::string name_;
    std::string id_;
    bool requires_confirmation_ = false;
    bool is_mod_ = false;
    std::string file_name_;
    std::string mod_version_;
    ConfigSchema schema_;
    std::unordered_map<std::string, ConfigValue> values_;
    std::unordered_set<std::size_t> disabled_;
    std::unordered_set<std::size_t> hidden_;
};

// The data folder, or its "mod_config" subfolder for a mod.
std::filesystem::path get_config_folder(bool is_mod);
// Parses the stream as JSON; false when the stream is not good or the text does not
// parse. Closes the stream.
// Only the tests call this and parse_json_text: configurations are read through
// platform::read_json_file, which also bounds the file's size.
bool read_json_file(std::ifstream& stream, nlohmann::json& out);

// Deepest nesting of arrays and objects that the files read by the program may have;
// deeper text is refused before it is parsed (the parser's result is freed and printed
// recursively). Every JSON from outside goes through platform::parse_bounded_json.
inline constexpr std::size_t kMaxJsonDepth = platform::kMaxJsonDepth;
// Parses the text as JSON without throwing. On failure `out` is untouched and `why` (when
// given) says what is wrong: "is empty", "is larger than 16 MiB", "is nested more than 64
// levels deep" or "is not valid JSON".
bool parse_json_text(std::string_view text, nlohmann::json& out, std::string* why = nullptr);
// A value as compact JSON for a log line: at most `limit` bytes, cut with "..." after.
std::string json_excerpt(const nlohmann::json& value, std::size_t limit = 60);

// Reading a file of the data folder that the program rewrites from what it read.
enum class JsonFileRead {
    Missing,   // no file by that name
    Parsed,    // `out` holds the document
    Unusable,  // the name is taken by something that cannot be read as JSON (`why` says)
};
// Reads and parses the file (up to kMaxJsonFileSize bytes). `why` for Unusable: "is a
// folder", "is a FIFO", "is a socket", "is a device", the system's reason for a failed open or read (such as "Permission denied"),
// "is larger than 16 MiB", or a reason of parse_json_text.
inline constexpr std::uintmax_t kMaxJsonFileSize = platform::kMaxJsonSize;
JsonFileRead read_json_at(const std::filesystem::path& path, nlohmann::json& out, std::string& why);
// Moves an unusable file out of the way as "<path>.invalid" (the backup writer's).
using dedara::keep_invalid_file_aside;

std::vector<ConfigEnumEntry>::const_iterator find_enum_entry_by_key(const std::vector<ConfigEnumEntry>& options,
                                                                   const std::string& key);
std::vector<ConfigEnumEntry>::const_iterator find_enum_entry_by_value(const std::vector<ConfigEnumEntry>& options,
                                                                     int32_t value);
bool enum_entry_is_new(const std::vector<ConfigEnumEntry>& options, const std::string& key, int32_t value);

void add_option_rule(ConfigOptionRules& rules, std::size_t dependent, std::size_t controlling,
                     const std::vector<ConfigValue>& values);
std::unordered_map<std::size_t, bool> evaluate_option_rules(const ConfigOptionRules& rules, std::size_t controlling,
                                                            const ConfigValue& value);

}  // namespace dedara::config
