// The configuration store.
#include "dedara/config.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <system_error>

#include "dedara/backup_writer.h"
#include "dedara/paths.h"
#include "dedara/version.h"
#include "platform/input_file.h"

namespace dedara::config {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Holds option rows in schema_ and their current values in values_, and moves the values to and
// from a JSON file. Rows are added first, because loading and saving walk the schema and not the
// file. load_config reads the file or its backup copy, converts each member or takes the row's
// default, then recomputes which rows are disabled or hidden; set_option_value recomputes only
// what the changed row controls. The is_mod_ flag selects the folder, the document layout, how
// whole numbers are stored and whether problems with the file are reported.
bool ascii_iequal(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Only A-Z are folded, so the result does not depend on the locale, and bytes of non-ASCII
        // letters must match exactly.
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The kind counts as well as the content: a uint32_t 1 matches neither the double 1.0 nor true.
bool values_match(const ConfigValue& a, const ConfigValue& b) {
    if (a.index() != b.index()) return false;
    return a == b;  // doubles with ==, so a NaN matches nothing
}

// A number that an integer row (precision 0) can hold.
bool fits_int32(double v) { return v >= -2147483648.0 && v <= 2147483647.0; }

// The limits are tested before the cast because converting an out-of-range double to an integer is
// undefined in C++. 3.9 gives 3, -3.9 gives -3 and 5e9 gives 2147483647.
int32_t to_int32(double v) {
    if (std::isnan(v)) return 0;
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);  // toward zero
}

// Gives monostate when the variant does not hold the record that the type calls for;
// get_values_json then finds no value to write and leaves the row out.
ConfigValue default_of(const ConfigOption& option) {
    switch (option.type) {
        case ConfigOptionType::Enum:
            if (auto* e = std::get_if<ConfigOptionEnum>(&option.variant)) return e->default_value;
            break;
        case ConfigOptionType::Number:
            if (auto* n = std::get_if<ConfigOptionNumber>(&option.variant)) return n->default_value;
            break;
        case ConfigOptionType::String:
            if (auto* s = std::get_if<ConfigOptionString>(&option.variant)) return s->default_value;
            break;
        case ConfigOptionType::Bool:
            if (auto* b = std::get_if<ConfigOptionBool>(&option.variant)) return b->default_value;
            break;
    }
    return std::monostate{};
}

// A missing member, an explicit null and a parent that is no object all look the same to the
// caller. The null is static so that the returned reference stays valid; otherwise the reference
// points into the object, which must outlive it.
const json& member_or_null(const json& object, const std::string& key) {
    static const json null_value;
    if (!object.is_object()) return null_value;
    auto it = object.find(key);
    return it == object.end() ? null_value : *it;
}

// A whole number as a mod's stored file keeps it: truncated toward zero, as a JSON integer
// while one can hold it (beyond that the truncated value is already whole). A value that is
// no number at all cannot be written as one and is left out.
std::optional<json> mod_whole_number(double v) {
    if (!std::isfinite(v)) return std::nullopt;
    const double t = std::trunc(v);
    // The upper bound is strict because 2^63 itself does not fit an int64_t. So 5e9 becomes the
    // integer 5000000000, while 1e19 stays a double.
    if (t >= -9223372036854775808.0 && t < 9223372036854775808.0) return json(static_cast<int64_t>(t));
    return json(t);
}

// The value a stored member gives a row, or nothing when it is of the wrong kind (or an
// enum key no entry has, or a number an integer row of the program's own settings cannot
// hold; a mod's rows take any number, as their Number values are doubles).
std::optional<ConfigValue> convert_member(const ConfigOption& option, const json& member, bool is_mod) {
    switch (option.type) {
        case ConfigOptionType::Enum: {
            const auto* e = std::get_if<ConfigOptionEnum>(&option.variant);
            if (!e || !member.is_string()) return std::nullopt;  // a number is never an enum value
            auto entry = find_enum_entry_by_key(e->options, member.get_ref<const std::string&>());
            if (entry == e->options.end()) return std::nullopt;
            return static_cast<uint32_t>(entry->value);
        }
        case ConfigOptionType::Number: {
            const auto* n = std::get_if<ConfigOptionNumber>(&option.variant);
            if (!n || !member.is_number()) return std::nullopt;
            const double v = member.get<double>();
            // For a whole-number row of the program, 3e9 is refused here and the row gets its
            // default. A fraction such as 3.7 passes and is held as 3.7 until saving writes it as
            // 3.
            if (n->precision == 0 && !is_mod && !fits_int32(v)) return std::nullopt;
            return v;  // not clamped to the row's range
        }
        case ConfigOptionType::String:
            if (!member.is_string()) return std::nullopt;
            return member.get<std::string>();
        case ConfigOptionType::Bool:
            if (!member.is_boolean()) return std::nullopt;
            return member.get<bool>();
    }
    // Reached only for a type outside the enumeration. The result is an engaged optional holding
    // monostate, so callers take it as converted and use no default.
    return ConfigValue{std::monostate{}};
}

}  // namespace

// file_name_ is built from the member id_, as the parameter has been moved from by then. Members
// are initialised in declaration order, so id_ has to stay declared before file_name_.
Config::Config(std::string name, std::string id, bool requires_confirmation)
    : name_(std::move(name)), id_(std::move(id)), requires_confirmation_(requires_confirmation),
      file_name_(id_ + ".json") {}

// The id starts empty, which makes the file name just ".json"; set_id has to be called before the
// file is loaded or saved.
Config Config::Config_for_mod() {
    Config c("Mod Config", "", false);
    c.is_mod_ = true;
    return c;
}

// Changes which file later loads and saves use; the values in memory and a file under the former
// id are left alone.
void Config::set_id(const std::string& id) {
    id_ = id;
    file_name_ = id + ".json";
}

void Config::set_mod_version(const std::string& version) { mod_version_ = version; }

// A row's index is its position in the vector, and the rules refer to rows by that index, so rows
// must keep their order. Adding a row also sets its value to the default, which is why rows go in
// before load_config. When an id is added again, the id leads to the later row.
void Config::add_option(const ConfigOption& option) {
    schema_.options.push_back(option);
    schema_.options_by_id[option.id] = schema_.options.size() - 1;
    values_[option.id] = default_of(option);
}

void Config::add_enum_option(const std::string& id, const std::string& name, const std::string& description,
                             const std::vector<ConfigEnumEntry>& options, uint32_t default_value, bool hidden) {
    add_option(ConfigOption{id, name, description, hidden, ConfigOptionType::Enum,
                            ConfigOptionEnum{options, default_value}});
}

void Config::add_number_option(const std::string& id, const std::string& name, const std::string& description,
                               double min, double max, double step, int32_t precision, bool percent,
                               double default_value, bool hidden) {
    add_option(ConfigOption{id, name, description, hidden, ConfigOptionType::Number,
                            ConfigOptionNumber{min, max, step, precision, percent, default_value}});
}

void Config::add_bool_option(const std::string& id, const std::string& name, const std::string& description,
                             bool default_value, bool hidden) {
    add_option(ConfigOption{id, name, description, hidden, ConfigOptionType::Bool, ConfigOptionBool{default_value}});
}

// Looks for the current value first, then the row's default; an id that neither map knows gives
// monostate.
ConfigValue Config::get_option_value(const std::string& id) const {
    if (auto it = values_.find(id); it != values_.end()) return it->second;
    if (auto it = schema_.options_by_id.find(id); it != schema_.options_by_id.end())
        return default_of(schema_.options[it->second]);
    return std::monostate{};
}

// An unknown id is ignored. The value is stored without a check of its kind or range, so the
// caller passes the kind the row has. Only the rules that this row controls are evaluated again,
// and nothing is written to disk.
void Config::set_option_value(const std::string& id, const ConfigValue& value) {
    auto it = values_.find(id);
    if (it == values_.end()) return;
    it->second = value;
    if (auto idx = schema_.options_by_id.find(id); idx != schema_.options_by_id.end()) update_rules(idx->second);
}

json Config::get_values_json() const {
    json values = json::object();
    for (const ConfigOption& option : schema_.options) {
        ConfigValue value = get_option_value(option.id);
        // A value of another kind than the row's is written as the row's default.
        const ConfigValue fallback = default_of(option);
        switch (option.type) {
            case ConfigOptionType::Enum: {
                const auto* e = std::get_if<ConfigOptionEnum>(&option.variant);
                // v points into value or fallback, so both locals have to live until the member is
                // written.
                const uint32_t* v = std::get_if<uint32_t>(&value);
                if (!v) v = std::get_if<uint32_t>(&fallback);
                if (!e || !v) break;
                // The value is held as uint32_t but looked up as int32_t, so 4294967295 finds an
                // entry with the value -1.
                auto entry = find_enum_entry_by_value(e->options, static_cast<int32_t>(*v));
                // The key is stored and not the number, so entries can be renumbered without
                // changing what a saved file means. A value that no entry has is left out, and the
                // next load gives the row its default.
                if (entry != e->options.end()) values[option.id] = entry->key;
                break;
            }
            case ConfigOptionType::Number: {
                const auto* n = std::get_if<ConfigOptionNumber>(&option.variant);
                const double* v = std::get_if<double>(&value);
                if (!v) v = std::get_if<double>(&fallback);
                if (!n || !v) break;
                // A row with decimals is written as it is. With precision 0, 2.9 becomes 2 for
                // both kinds of file, but 5e9 is limited to 2147483647 in the program's file and
                // kept as 5000000000 in a mod's.
                if (n->precision != 0) values[option.id] = *v;
                else if (!is_mod_) values[option.id] = to_int32(*v);
                else if (std::optional<json> whole = mod_whole_number(*v)) values[option.id] = *std::move(whole);
                break;
            }
            case ConfigOptionType::String: {
                const std::string* v = std::get_if<std::string>(&value);
                if (!v) v = std::get_if<std::string>(&fallback);
                if (v) values[option.id] = *v;
                break;
            }
            case ConfigOptionType::Bool: {
                const bool* v = std::get_if<bool>(&value);
                if (!v) v = std::get_if<bool>(&fallback);
                if (v) values[option.id] = *v;
                break;
            }
        }
    }
    return values;
}

// The program's file is the bare object of values. A mod's file wraps that object in "storage"
// beside its id and versions, and load_config has to unwrap the same member.
json Config::get_json_config() const {
    json values = get_values_json();
    if (!is_mod_) return values;
    json document = json::object();
    document["mod_id"] = id_;
    document["mod_version"] = mod_version_;
    document["dedara_version"] = version_to_string(get_project_version());
    document["storage"] = std::move(values);
    return document;
}

fs::path Config::file_path() const { return get_config_folder(is_mod_) / file_name_; }

bool Config::save_config_json(const json& document, WriteFailure* failure) const {
    const std::string text = document.dump(4);
    // The earlier copy kept beside the file is what load_config turns to when the file itself
    // cannot be read.
    return write_file_with_backup(file_path(), text.data(), text.size(), kMaxJsonFileSize, failure);
}

bool Config::save_config() { return save_config_json(get_json_config()); }

ConfigValue Config::parse_option_value(const ConfigOption& option, const json& member) const {
    if (std::optional<ConfigValue> v = convert_member(option, member, is_mod_)) return *std::move(v);
    return default_of(option);
}

// Returns false only when the validator refuses the document, and at that point no value or rule
// has changed. A missing or unusable file still counts as a successful load.
bool Config::load_config(const ConfigValidator& validator) {
    const fs::path path = file_path();
    json document;
    std::string why;
    const JsonFileRead result = read_json_at(path, document, why);
    bool read = result == JsonFileRead::Parsed;
    if (!read) {
        std::string backup_why;
        // The backup copy is tried when the file is missing as well as when it is unusable. Its
        // own reason is dropped, so messages speak of the main file.
        read = read_json_at(backup_copy_path(path), document, backup_why) == JsonFileRead::Parsed;
    }
    if (result == JsonFileRead::Unusable && !is_mod_) {
        // The file is about to be rewritten: the user's own goes aside first, and is said so.
        const std::string instead = read ? "using its previous copy " + backup_copy_path(path).string() : "using the defaults";
        std::string move_error;
        if (const auto aside = keep_invalid_file_aside(path, move_error)) {
            std::fprintf(stderr, "[config] %s %s; kept it as %s, %s\n", path.string().c_str(), why.c_str(),
                         aside->string().c_str(), instead.c_str());
        } else {
            std::fprintf(stderr, "[config] %s %s and could not be moved aside (%s); %s\n", path.string().c_str(),
                         why.c_str(), move_error.c_str(), instead.c_str());
        }
    }
    // With neither copy readable, values_ stays as it is, which means the defaults if nothing was
    // set since the rows were added. The program's settings are written out at once; a mod's file
    // is not created here.
    if (!read) {
        if (!is_mod_) save_config();
        update_all_rules();
        return true;
    }
    // The validator sees the whole document, for a mod including the members around "storage", and
    // runs before the first value is replaced.
    if (validator && !validator(document)) return false;

    const json* values = &document;
    if (is_mod_) values = &member_or_null(document, "storage");
    // The loop below still runs: member_or_null then gives null for each row, so the rows take
    // their defaults without a message of their own.
    if (!values->is_object()) {
        std::fprintf(stderr, "[config] %s: the stored values are not a JSON object; using the defaults\n",
                     path.string().c_str());
    }
    for (const ConfigOption& option : schema_.options) {
        const json& member = member_or_null(*values, option.id);
        // Each row is overwritten, so a member absent from the file resets its row to the default
        // instead of keeping the value in memory. Members that belong to no row are ignored and
        // disappear at the next save.
        std::optional<ConfigValue> value = convert_member(option, member, is_mod_);
        if (!value) {
            // A mod's stored values fall back to their defaults silently.
            if (!member.is_null() && !is_mod_) {
                std::fprintf(stderr, "[config] %s: unusable value %s for \"%s\"; using its default\n",
                             path.string().c_str(), json_excerpt(member).c_str(), option.id.c_str());
            }
            value = default_of(option);
        }
        values_[option.id] = *std::move(value);
    }
    // The loop wrote to values_ directly, past set_option_value, so the disabled and hidden sets
    // are still those of the earlier values until this call.
    update_all_rules();
    return true;
}

void Config::update_rules(std::size_t index) {
    if (index >= schema_.options.size()) return;
    const ConfigValue value = get_option_value(schema_.options[index].id);
    // The result names each dependent with on or off, so a row that no longer matches is taken out
    // of the set as well.
    for (const auto& [dependent, on] : evaluate_option_rules(schema_.disable_rules, index, value)) {
        if (on) disabled_.insert(dependent);
        else disabled_.erase(dependent);
    }
    for (const auto& [dependent, on] : evaluate_option_rules(schema_.hide_rules, index, value)) {
        // A row hidden by its own definition is not tracked in hidden_, since no rule may show it;
        // is_option_hidden answers for it from the flag.
        if (dependent < schema_.options.size() && schema_.options[dependent].hidden) continue;
        if (on) hidden_.insert(dependent);
        else hidden_.erase(dependent);
    }
}

void Config::update_all_rules() {
    for (std::size_t i = 0; i < schema_.options.size(); ++i) update_rules(i);
}

bool Config::is_option_disabled(std::size_t index) const { return disabled_.count(index) != 0; }

bool Config::is_option_hidden(std::size_t index) const {
    if (index < schema_.options.size() && schema_.options[index].hidden) return true;
    return hidden_.count(index) != 0;
}

fs::path get_config_folder(bool is_mod) {
    const fs::path data = get_data_folder_path();
    return is_mod ? data / "mod_config" : data;
}

// The stream is closed on each way out, so the caller cannot go on reading from it.
bool read_json_file(std::ifstream& stream, json& out) {
    if (!stream.good()) {
        stream.close();
        return false;
    }
    std::string text;
    char buffer[65536];
    // The last block is usually short: read then fails but gcount is above 0, and without the
    // second test those bytes would be lost. A 70000-byte file takes one block of 65536 and one of
    // 4464.
    while (stream.read(buffer, sizeof buffer) || stream.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(stream.gcount()));
        // Stops an oversized file from being read to its end; the text grows at most one buffer
        // past the limit.
        if (text.size() > kMaxJsonFileSize) break;
    }
    // Reaching the end of the file tells a full read from one that broke off. A text of exactly
    // kMaxJsonFileSize is still accepted.
    const bool complete = stream.eof() && !stream.bad() && text.size() <= kMaxJsonFileSize;
    stream.close();
    return complete && parse_json_text(text, out);
}

bool parse_json_text(std::string_view text, json& out, std::string* why) {
    return platform::parse_bounded_json(text, out, why);
}

std::string json_excerpt(const json& value, std::size_t limit) {
    // The replace handler puts a substitute character for invalid UTF-8, where the default handler
    // would throw while a message is being built.
    std::string text = value.dump(-1, ' ', false, json::error_handler_t::replace);
    if (text.size() > limit) {
        // Cut at a character boundary of the UTF-8 text.
        std::size_t cut = limit;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        // With limit 10 and a three-byte character at bytes 9 to 11, cut steps back from 10 to 9
        // and the whole character goes. The dots come on top, so the result can be three bytes
        // longer than the limit.
        text.resize(cut);
        text += "...";
    }
    return text;
}

// Missing and unusable are kept apart because load_config moves a file aside and reports it only
// in the second case.
JsonFileRead read_json_at(const fs::path& path, json& out, std::string& why) {
    switch (platform::read_json_file(path, out, why)) {
        case platform::InputFileRead::Missing: return JsonFileRead::Missing;
        case platform::InputFileRead::Read: return JsonFileRead::Parsed;
        case platform::InputFileRead::Refused: break;
    }
    return JsonFileRead::Unusable;
}

// The first match wins, and no match gives options.end(). The iterator points into the caller's
// vector, so it must not be used after that vector changes.
std::vector<ConfigEnumEntry>::const_iterator find_enum_entry_by_key(const std::vector<ConfigEnumEntry>& options,
                                                                   const std::string& key) {
    for (auto it = options.begin(); it != options.end(); ++it)
        if (ascii_iequal(it->key, key)) return it;
    return options.end();
}

std::vector<ConfigEnumEntry>::const_iterator find_enum_entry_by_value(const std::vector<ConfigEnumEntry>& options,
                                                                     int32_t value) {
    for (auto it = options.begin(); it != options.end(); ++it)
        if (it->value == value) return it;
    return options.end();
}

// With an entry "Low" of value 0, the pair "low" and 5 is refused for its key and "High" and 0 for
// its value, while "High" and 1 is new.
bool enum_entry_is_new(const std::vector<ConfigEnumEntry>& options, const std::string& key, int32_t value) {
    if (options.empty()) return true;
    if (find_enum_entry_by_key(options, key) != options.end()) return false;
    return find_enum_entry_by_value(options, value) == options.end();
}

// Both arguments are row indices. With dependent 3, controlling 1 and the value true, evaluating
// row 1 gives 3 as on when it holds true and as off when it holds false.
void add_option_rule(ConfigOptionRules& rules, std::size_t dependent, std::size_t controlling,
                     const std::vector<ConfigValue>& values) {
    rules.dependents[controlling].insert(dependent);
    rules.matches[dependent] = values;
}

// Changes nothing itself: it returns a state for each dependent of the controlling row, including
// those that are off, and an empty map when the row controls nothing.
std::unordered_map<std::size_t, bool> evaluate_option_rules(const ConfigOptionRules& rules, std::size_t controlling,
                                                            const ConfigValue& value) {
    std::unordered_map<std::size_t, bool> result;
    auto deps = rules.dependents.find(controlling);
    if (deps == rules.dependents.end()) return result;
    for (std::size_t dependent : deps->second) {
        bool on = false;
        if (auto m = rules.matches.find(dependent); m != rules.matches.end()) {
            for (const ConfigValue& listed : m->second) {
                if (values_match(value, listed)) {
                    on = true;
                    break;
                }
            }
        }
        result[dependent] = on;
    }
    return result;
}

}  // namespace dedara::config
