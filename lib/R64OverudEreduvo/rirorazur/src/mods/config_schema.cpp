// The options of a mod's "config_schema" and their disable and hide rules.
#include "dedara/mods/config_schema.h"

#include <cmath>
#include <limits>
#include <string_view>
#include <unordered_map>

namespace dedara::mods {

using nlohmann::json;
using namespace dedara::config;

namespace {

// Turns the JSON "config_schema" of a mod into options and rules in a Config, reporting the first
// problem as a status plus a detail that usually names the key at fault. The work takes two passes
// over the same array: parse_config_option checks and adds each option, then
// parse_option_dependencies resolves the disable and hide rules by option id. The second pass
// relies on options_by_id being filled by the first. Without a Config, the first pass still checks
// every option but stores nothing, and the rules are not read.
const json* find_member(const json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// The table is built on the first call and shared afterwards. Returning a reference matters, since
// parse_config_option compares an iterator from one call with the end from another. Names are
// matched with their case, so "bool" is not accepted.
const std::unordered_map<std::string, ConfigOptionType>& option_types() {
    static const std::unordered_map<std::string, ConfigOptionType> types = {
        {"Enum", ConfigOptionType::Enum},
        {"Number", ConfigOptionType::Number},
        {"String", ConfigOptionType::String},
        {"Bool", ConfigOptionType::Bool},
    };
    return types;
}

// A required text member: absent gives MissingConfigSchemaField, another JSON type
// IncorrectConfigSchemaType; the key is the detail.
ModOpenStatus read_required_text(const json& option, const char* key, std::string& out, std::string& detail) {
    const json* value = find_member(option, key);
    if (!value) {
        detail = key;
        return ModOpenStatus::MissingConfigSchemaField;
    }
    if (!value->is_string()) {
        detail = key;
        return ModOpenStatus::IncorrectConfigSchemaType;
    }
    out = value->get<std::string>();
    return ModOpenStatus::Good;
}

// The precision as an integer: the fraction dropped, values beyond the integer range held
// at its ends.
int32_t precision_of(double value) {
    // The bounds are tested first because casting a double outside the integer range is undefined.
    // For example, 2.7 gives 2 and 1e12 gives 2147483647.
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

// Entries are numbered by their position, and each text serves as both of the entry's strings.
// With options "Low" and "High" and the default "High", the entries get the values 0 and 1 and the
// default is stored as 1.
ModOpenStatus read_enum(const json& option, ConfigOptionEnum& data, std::string& detail) {
    if (const json* choices = find_member(option, "options")) {
        // Set ahead of the checks so that every early return below names the key; it is cleared
        // again once the list has been read.
        detail = "options";
        if (!choices->is_array()) return ModOpenStatus::IncorrectConfigSchemaType;
        int32_t value = 0;
        for (const json& choice : *choices) {
            if (!choice.is_string()) return ModOpenStatus::IncorrectConfigSchemaType;
            const std::string& text = choice.get_ref<const std::string&>();
            // Checked against the entries gathered so far, so the second of two equal texts is the
            // one that fails.
            if (!enum_entry_is_new(data.options, text, value)) return ModOpenStatus::DuplicateEnumStrings;
            data.options.push_back(ConfigEnumEntry{value, text, text});
            ++value;
        }
        detail.clear();
    }
    if (const json* fallback = find_member(option, "default")) {
        detail = "default";
        if (!fallback->is_string()) return ModOpenStatus::IncorrectConfigSchemaType;
        // The default is given as text and looked up among the entries just read, so this must
        // follow the options. With no options at all, any default is refused.
        auto entry = find_enum_entry_by_key(data.options, fallback->get_ref<const std::string&>());
        if (entry == data.options.end()) return ModOpenStatus::InvalidConfigSchemaDefault;
        data.default_value = static_cast<uint32_t>(entry->value);
        detail.clear();
    }
    return ModOpenStatus::Good;
}

ModOpenStatus read_number(const json& option, ConfigOptionNumber& data, std::string& detail) {
    // An absent member counts as success and leaves the target alone, so the initial values of
    // ConfigOptionNumber act as the defaults.
    auto number = [&](const char* key, double& out) {
        const json* value = find_member(option, key);
        if (!value) return true;
        if (!value->is_number()) {
            detail = key;
            return false;
        }
        out = value->get<double>();
        return true;
    };
    double precision = 0;
    // The chain stops at the first member of the wrong type, and that one is named in detail.
    if (!number("min", data.min) || !number("max", data.max) || !number("step", data.step) ||
        !number("precision", precision))
        return ModOpenStatus::IncorrectConfigSchemaType;
    // Precision is read as a double first, so a JSON number such as 2.0 is accepted as well as 2.
    data.precision = precision_of(precision);
    if (const json* percent = find_member(option, "percent")) {
        if (!percent->is_boolean()) {
            detail = "percent";
            return ModOpenStatus::IncorrectConfigSchemaType;
        }
        data.percent = percent->get<bool>();
    }
    if (!number("default", data.default_value)) return ModOpenStatus::IncorrectConfigSchemaType;
    return ModOpenStatus::Good;
}

}  // namespace

// A wrong type for the schema itself or its "options" list is reported as a manifest field error,
// while problems inside an option use the schema statuses. The config may be null when the schema
// is only to be checked.
ModOpenStatus parse_config_schema(const json& schema, Config* config, std::string& detail) {
    if (!schema.is_object()) {
        detail = "config_schema";
        return ModOpenStatus::IncorrectManifestFieldType;
    }
    const json* options = find_member(schema, "options");
    if (!options) {
        detail = "options";
        return ModOpenStatus::MissingConfigSchemaField;
    }
    if (!options->is_array()) {
        detail = "options";
        return ModOpenStatus::IncorrectManifestFieldType;
    }
    for (const json& option : *options) {
        // Options that were read before the failing one stay in the config, so its content is
        // complete only when Good is returned.
        if (ModOpenStatus s = parse_config_option(option, config, detail); s != ModOpenStatus::Good) return s;
    }
    // Rules are resolved against the options stored in the config, so without one there is nothing
    // to look them up in.
    if (!config) return ModOpenStatus::Good;
    // Rules may name any option, earlier or later, so they are read once all are added.
    for (const json& option : *options) {
        // This pass reports no detail of its own; the key is worked out here from the status.
        const ModOpenStatus s = parse_option_dependencies(option, *config);
        if (s == ModOpenStatus::InvalidDisableOptionDependency) detail = "disabled_from";
        else if (s == ModOpenStatus::InvalidHiddenOptionDependency) detail = "hidden_from";
        if (s != ModOpenStatus::Good) return s;
    }
    return ModOpenStatus::Good;
}

// Reads the members shared by all types first, then those of the given type. The order decides
// which problem is reported when an option has several.
ModOpenStatus parse_config_option(const json& option, Config* config, std::string& detail) {
    ConfigOption result;
    ModOpenStatus s;
    if ((s = read_required_text(option, "id", result.id, detail)) != ModOpenStatus::Good) return s;
    if ((s = read_required_text(option, "name", result.name, detail)) != ModOpenStatus::Good) return s;
    if (const json* description = find_member(option, "description")) {
        if (!description->is_string()) {
            detail = "description";
            return ModOpenStatus::IncorrectConfigSchemaType;
        }
        result.description = description->get<std::string>();
    }
    std::string type_name;
    if ((s = read_required_text(option, "type", type_name, detail)) != ModOpenStatus::Good) return s;
    auto type = option_types().find(type_name);
    if (type == option_types().end()) {
        detail = "type";
        return ModOpenStatus::IncorrectConfigSchemaType;
    }
    // The type and the variant must agree, since later code chooses by type and then asks the
    // variant for the matching data. Each case below therefore stores the data struct of its own
    // type.
    result.type = type->second;

    switch (result.type) {
        case ConfigOptionType::Enum: {
            ConfigOptionEnum data;
            if ((s = read_enum(option, data, detail)) != ModOpenStatus::Good) return s;
            result.variant = std::move(data);
            break;
        }
        case ConfigOptionType::Number: {
            ConfigOptionNumber data;
            if ((s = read_number(option, data, detail)) != ModOpenStatus::Good) return s;
            result.variant = data;
            break;
        }
        case ConfigOptionType::String: {
            ConfigOptionString data;
            // The default is optional for strings, but one of another JSON type is refused and not
            // converted.
            if (const json* fallback = find_member(option, "default")) {
                if (!fallback->is_string()) {
                    detail = "default";
                    return ModOpenStatus::IncorrectConfigSchemaType;
                }
                data.default_value = fallback->get<std::string>();
            }
            result.variant = std::move(data);
            break;
        }
        case ConfigOptionType::Bool: {
            ConfigOptionBool data;
            if (const json* fallback = find_member(option, "default")) {
                // Only a JSON true or false is accepted; 0, 1 or "true" are type errors.
                if (!fallback->is_boolean()) {
                    detail = "default";
                    return ModOpenStatus::IncorrectConfigSchemaType;
                }
                data.default_value = fallback->get<bool>();
            }
            result.variant = data;
            break;
        }
    }
    // Reached after every check has passed, so an option that fails is not added.
    if (config) config->add_option(result);
    return ModOpenStatus::Good;
}

// Reads both rules of one option, the disable rule first. Needs every option of the schema to be
// in the config already.
ModOpenStatus parse_option_dependencies(const json& option, Config& config) {
    ConfigSchema& schema = config.get_config_schema();
    const json* id = find_member(option, "id");
    if (!id || !id->is_string()) return ModOpenStatus::Good;  // refused by the first pass
    auto position = schema.options_by_id.find(id->get<std::string>());
    if (position == schema.options_by_id.end()) return ModOpenStatus::Good;
    if (!parse_option_dependency(option, position->second, "disabled_from", schema, schema.disable_rules))
        return ModOpenStatus::InvalidDisableOptionDependency;
    if (!parse_option_dependency(option, position->second, "hidden_from", schema, schema.hide_rules))
        return ModOpenStatus::InvalidHiddenOptionDependency;
    return ModOpenStatus::Good;
}

// True means that the rule was stored or that the option has none; false means that a rule is
// present but cannot be used. The rules argument is normally a member of the same schema that is
// passed as const, so adding a rule changes that schema while its options stay untouched.
bool parse_option_dependency(const json& option, std::size_t position, const std::string& key,
                             const ConfigSchema& schema, ConfigOptionRules& rules) {
    const json* rule = find_member(option, key);
    if (!rule) return true;
    if (!rule->is_object()) return false;
    const json* id = find_member(*rule, "id");
    if (!id || !id->is_string()) return false;
    // The referenced option may stand before or after this one in the list, because the ids of all
    // options are known by now.
    auto referenced = schema.options_by_id.find(id->get<std::string>());
    if (referenced == schema.options_by_id.end()) return false;
    const json* matches = find_member(*rule, "matches");
    if (!matches) return false;
    // The referenced option's type decides how "matches" is read, so its stored form is needed and
    // not just its id.
    std::vector<ConfigValue> values = read_dependency_matches(*matches, schema.options[referenced->second]);
    // An empty list means that nothing usable was given, and a rule without values is refused.
    if (values.empty()) return false;
    add_option_rule(rules, position, referenced->second, values);
    return true;
}

// Gives the values of the referenced option that trigger the rule, in the form its config value
// takes: a bool for Bool, a uint32_t for Enum. If that enum has "Off" and "On", a "matches" of
// ["On"] gives the single value 1.
std::vector<ConfigValue> read_dependency_matches(const json& matches, const ConfigOption& referenced) {
    std::vector<ConfigValue> values;
    switch (referenced.type) {
        case ConfigOptionType::Bool:
            // A Bool option takes one bare boolean; an array gives no values, and so the rule is
            // refused.
            if (matches.is_boolean()) values.emplace_back(matches.get<bool>());
            break;
        case ConfigOptionType::Enum: {
            const auto* data = std::get_if<ConfigOptionEnum>(&referenced.variant);
            if (!data || !matches.is_array()) break;
            // All elements are checked before any is read, so one that is not text voids the whole
            // list, and get_ref below meets strings alone.
            for (const json& text : matches)
                if (!text.is_string()) return {};
            for (const json& text : matches) {
                auto entry = find_enum_entry_by_key(data->options, text.get_ref<const std::string&>());
                if (entry == data->options.end()) break;
                values.emplace_back(static_cast<uint32_t>(entry->value));
            }
            break;
        }
        // Number and String options have no values to match here, so a rule that refers to one is
        // refused by the caller.
        case ConfigOptionType::Number:
        case ConfigOptionType::String:
            break;
    }
    return values;
}

}  // namespace dedara::mods
