#pragma once
// The "config_schema" of a manifest: the options a mod offers, added to the mod's own
// configuration, and the rules that disable or hide an option while another one holds
// certain values.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <vector>

#include "dedara/config.h"
#include "dedara/mods/status.h"

namespace dedara::mods {

// The whole "config_schema" value: every option first, then (with a configuration) the
// rules of each option.
ModOpenStatus parse_config_schema(const nlohmann::json& schema, config::Config* config, std::string& detail);

// One option object; adds the option to `config` when one is given.
ModOpenStatus parse_config_option(const nlohmann::json& option, config::Config* config, std::string& detail);

// The "disabled_from" and "hidden_from" rules of an option already added to `config`.
ModOpenStatus parse_option_dependencies(const nlohmann::json& option, config::Config& config);

// One rule key of an option at `position`; false when the rule is malformed. An absent
// key records nothing and is fine.
bool parse_option_dependency(const nlohmann::json& option, std::size_t position, const std::string& key,
                             const config::ConfigSchema& schema, config::ConfigOptionRules& rules);

// The values of the referenced option that a "matches" value names: one boolean for a
// Bool option, the named choices of an Enum option up to the first text that names none.
std::vector<config::ConfigValue> read_dependency_matches(const nlohmann::json& matches,
                                                         const config::ConfigOption& referenced);

}  // namespace dedara::mods
