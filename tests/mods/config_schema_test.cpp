// The configuration schema of a manifest: options added to the mod's configuration, their
// checks, and the rules that disable or hide one option by the value of another.
#include "dedara/mods/config_schema.h"

#include <gtest/gtest.h>

#include <string>

#include "dedara/mods/manifest.h"
#include "testkit/mod_package.h"

namespace {

using namespace dedara::mods;
using namespace dedara::config;
using nlohmann::json;
using testkit::ManifestBuilder;

// One parse as the tests see it: the returned status, the detail text and the configuration that
// took the options. The configuration starts from Config_for_mod, so the parser has an object to
// add to.
struct Parsed {
    ModOpenStatus status;
    std::string detail;
    Config config = Config::Config_for_mod();
};

// Sends the builder's JSON through the whole manifest parser as bytes, so the schema is reached by
// way of the manifest and not by a direct call. The manifest itself is local and dropped. The
// detail and the options are written straight into the result while the call runs, and the status
// is set from its return value.
Parsed parse(const ManifestBuilder& m) {
    Parsed p;
    ModManifest manifest;
    const std::string text = m.text();
    p.status = parse_mod_manifest(manifest, std::vector<uint8_t>(text.begin(), text.end()), p.detail, &p.config);
    return p;
}

// The id serves as the name too, so a test that reads the name back expects the id. With no
// choices the "options" field is still there, as an empty list.
json enum_option(const char* id, std::vector<std::string> choices) {
    return {{"id", id}, {"name", id}, {"type", "Enum"}, {"options", choices}};
}
json number_option(const char* id) { return {{"id", id}, {"name", id}, {"type", "Number"}}; }
json bool_option(const char* id) { return {{"id", id}, {"name", id}, {"type", "Bool"}}; }
// Takes the object by value, so one good option can serve many cases without being changed. The
// key is added if absent and replaced if present: with(bool_option("x"), "id", 3) keeps the name
// and type valid and leaves the id as the one fault.
json with(json object, const char* key, json value) {
    object[key] = std::move(value);
    return object;
}

// A field of the wrong type gives IncorrectManifestFieldType for the schema or its option list,
// but IncorrectConfigSchemaType inside an option. An option that is no object, such as 5, counts
// as one that lacks its id. Every fault inside a rule gives the one status of that rule's kind.
TEST(ModConfigSchema, RefusedSchemas) {
    const json good_enum = enum_option("mode", {"Low", "High"});
    // The text in `what` only labels a failure. The detail is compared by content, since the
    // parsed side is a std::string.
    const struct {
        const char* what;
        ManifestBuilder manifest;
        ModOpenStatus status;
        const char* detail;
    } cases[] = {
        {"schema a list", ManifestBuilder().set("config_schema", json::array()),
         ModOpenStatus::IncorrectManifestFieldType, "config_schema"},
        {"no options", ManifestBuilder().set("config_schema", json::object()),
         ModOpenStatus::MissingConfigSchemaField, "options"},
        {"options an object", ManifestBuilder().set("config_schema", {{"options", json::object()}}),
         ModOpenStatus::IncorrectManifestFieldType, "options"},
        {"option not an object", ManifestBuilder().option(5), ModOpenStatus::MissingConfigSchemaField, "id"},
        {"no id", ManifestBuilder().option({{"name", "n"}, {"type", "Bool"}}), ModOpenStatus::MissingConfigSchemaField,
         "id"},
        {"id a number", ManifestBuilder().option(with(bool_option("x"), "id", 3)),
         ModOpenStatus::IncorrectConfigSchemaType, "id"},
        {"no name", ManifestBuilder().option({{"id", "x"}, {"type", "Bool"}}), ModOpenStatus::MissingConfigSchemaField,
         "name"},
        {"description a number", ManifestBuilder().option(with(bool_option("x"), "description", 1)),
         ModOpenStatus::IncorrectConfigSchemaType, "description"},
        {"no type", ManifestBuilder().option({{"id", "x"}, {"name", "n"}}), ModOpenStatus::MissingConfigSchemaField,
         "type"},
        {"type in other case", ManifestBuilder().option(with(bool_option("x"), "type", "bool")),
         ModOpenStatus::IncorrectConfigSchemaType, "type"},
        {"enum choices A and a", ManifestBuilder().option(enum_option("x", {"A", "a"})),
         ModOpenStatus::DuplicateEnumStrings, "options"},
        {"enum choices not texts", ManifestBuilder().option(with(enum_option("x", {}), "options", {"A", 1})),
         ModOpenStatus::IncorrectConfigSchemaType, "options"},
        {"enum default no choice", ManifestBuilder().option(with(good_enum, "default", "Mid")),
         ModOpenStatus::InvalidConfigSchemaDefault, "default"},
        {"enum default without choices",
         ManifestBuilder().option({{"id", "x"}, {"name", "n"}, {"type", "Enum"}, {"default", "Low"}}),
         ModOpenStatus::InvalidConfigSchemaDefault, "default"},
        {"enum default a number", ManifestBuilder().option(with(good_enum, "default", 0)),
         ModOpenStatus::IncorrectConfigSchemaType, "default"},
        {"number min a text", ManifestBuilder().option(with(number_option("x"), "min", "0")),
         ModOpenStatus::IncorrectConfigSchemaType, "min"},
        {"number percent a number", ManifestBuilder().option(with(number_option("x"), "percent", 1)),
         ModOpenStatus::IncorrectConfigSchemaType, "percent"},
        {"number default a bool", ManifestBuilder().option(with(number_option("x"), "default", true)),
         ModOpenStatus::IncorrectConfigSchemaType, "default"},
        {"string default a number",
         ManifestBuilder().option({{"id", "x"}, {"name", "n"}, {"type", "String"}, {"default", 1}}),
         ModOpenStatus::IncorrectConfigSchemaType, "default"},
        {"bool default a text", ManifestBuilder().option(with(bool_option("x"), "default", "true")),
         ModOpenStatus::IncorrectConfigSchemaType, "default"},
        {"disabled by a number option",
         ManifestBuilder().option(number_option("n")).option(
             with(bool_option("x"), "disabled_from", {{"id", "n"}, {"matches", {1}}})),
         ModOpenStatus::InvalidDisableOptionDependency, "disabled_from"},
        {"hidden by an option nobody has",
         ManifestBuilder().option(with(bool_option("x"), "hidden_from", {{"id", "ghost"}, {"matches", true}})),
         ModOpenStatus::InvalidHiddenOptionDependency, "hidden_from"},
        {"rule not an object", ManifestBuilder().option(with(bool_option("x"), "disabled_from", "x")),
         ModOpenStatus::InvalidDisableOptionDependency, "disabled_from"},
        {"rule without matches",
         ManifestBuilder().option(with(bool_option("x"), "hidden_from", {{"id", "x"}})),
         ModOpenStatus::InvalidHiddenOptionDependency, "hidden_from"},
        {"bool rule matching a text",
         ManifestBuilder().option(with(bool_option("x"), "hidden_from", {{"id", "x"}, {"matches", "true"}})),
         ModOpenStatus::InvalidHiddenOptionDependency, "hidden_from"},
        {"rule whose id is a number",
         ManifestBuilder().option(with(bool_option("x"), "disabled_from", {{"id", 3}, {"matches", true}})),
         ModOpenStatus::InvalidDisableOptionDependency, "disabled_from"},
        {"enum rule matching a lone text",
         ManifestBuilder().option(good_enum).option(
             with(bool_option("x"), "hidden_from", {{"id", "mode"}, {"matches", "Low"}})),
         ModOpenStatus::InvalidHiddenOptionDependency, "hidden_from"},
        {"enum rule whose first text names no choice",
         ManifestBuilder().option(good_enum).option(
             with(bool_option("x"), "disabled_from", {{"id", "mode"}, {"matches", {"Mid", "High"}}})),
         ModOpenStatus::InvalidDisableOptionDependency, "disabled_from"},
        // Every option is checked before any rule.
        {"bad rule before a bad later option",
         ManifestBuilder()
             .option(with(bool_option("x"), "disabled_from", "x"))
             .option({{"id", "y"}, {"type", "Bool"}}),
         ModOpenStatus::MissingConfigSchemaField, "name"},
    };
    // The checks do not stop the loop, so one failing row does not hide the rows after it.
    for (const auto& c : cases) {
        const Parsed p = parse(c.manifest);
        EXPECT_EQ(p.status, c.status) << c.what;
        // The detail names the field and not the option it belongs to. For a rule it is the rule's
        // own key: a rule whose inner id is 3 reports "disabled_from", not "id".
        EXPECT_EQ(p.detail, c.detail) << c.what;
    }
}

// The options keep the order in which they are added, and the indices below rely on it: mode 0,
// empty 1, speed 2, plain 3, title 4, on 5.
TEST(ModConfigSchema, OptionsOfEachType) {
    const Parsed p = parse(ManifestBuilder()
                               .option(with(with(enum_option("mode", {"Low", "High"}), "default", "high"),
                                            "description", "How much"))
                               .option({{"id", "empty"}, {"name", "Empty"}, {"type", "Enum"}})
                               .option({{"id", "speed"},
                                        {"name", "Speed"},
                                        {"type", "Number"},
                                        {"min", -1},
                                        {"max", 2.5},
                                        {"step", 0.25},
                                        {"precision", 2.7},
                                        {"percent", true},
                                        {"default", 1}})
                               .option(number_option("plain"))
                               .option({{"id", "title"}, {"name", "Title"}, {"type", "String"}, {"default", "hi"}})
                               .option(with(bool_option("on"), "default", true)));
    // Stops the test here on failure, because everything below reads options that a refused schema
    // need not have added.
    ASSERT_EQ(p.status, ModOpenStatus::Good) << p.detail;
    // A reference into p.config, so it is valid only as long as p is.
    const ConfigSchema& schema = p.config.get_config_schema();
    ASSERT_EQ(schema.options.size(), 6u);

    const ConfigOption& mode = schema.options[0];
    EXPECT_EQ(mode.id, "mode");
    EXPECT_EQ(mode.name, "mode");
    EXPECT_EQ(mode.description, "How much");
    EXPECT_FALSE(mode.hidden);
    EXPECT_EQ(mode.type, ConfigOptionType::Enum);
    // std::get throws when the variant holds another alternative, so this line also checks that
    // the variant agrees with the type field.
    const auto& e = std::get<ConfigOptionEnum>(mode.variant);
    ASSERT_EQ(e.options.size(), 2u);
    // A choice's value is its position in the list: Low is 0 and High is 1. The single text from
    // the manifest becomes both key and name.
    EXPECT_EQ(e.options[1].value, 1);
    EXPECT_EQ(e.options[1].key, "High");
    EXPECT_EQ(e.options[1].name, "High");
    EXPECT_EQ(e.default_value, 1u);  // "high" names High, ignoring case
    // No value has been set yet, so the default comes back. An enum value is held as a uint32_t
    // index and not as the choice's text.
    EXPECT_EQ(std::get<uint32_t>(p.config.get_option_value("mode")), 1u);

    // An enum may leave out its choices as long as it gives no default. With a default the same
    // option is refused, as in the table of refused schemas.
    EXPECT_TRUE(std::get<ConfigOptionEnum>(schema.options[1].variant).options.empty());

    const auto& n = std::get<ConfigOptionNumber>(schema.options[2].variant);
    // The manifest gives -1 and the default 1 as JSON integers, and 2.5 and 0.25 as fractions.
    // Both forms are accepted and held as floating-point numbers.
    EXPECT_EQ(n.min, -1.0);
    EXPECT_EQ(n.max, 2.5);
    EXPECT_EQ(n.step, 0.25);
    // The fraction is cut off and not rounded: 2.7 gives 2, where rounding would give 3.
    EXPECT_EQ(n.precision, 2);
    EXPECT_TRUE(n.percent);
    EXPECT_EQ(n.default_value, 1.0);
    const auto& plain = std::get<ConfigOptionNumber>(schema.options[3].variant);
    // Number fields left out of the manifest read as zero or false and are no error.
    EXPECT_EQ(plain.min, 0.0);
    EXPECT_EQ(plain.precision, 0);
    EXPECT_FALSE(plain.percent);

    EXPECT_EQ(std::get<ConfigOptionString>(schema.options[4].variant).default_value, "hi");
    EXPECT_TRUE(std::get<ConfigOptionBool>(schema.options[5].variant).default_value);
    // The map leads from an id to the option's index in the list. "on" was added last of six, so
    // it has index 5.
    EXPECT_EQ(schema.options_by_id.at("on"), 5u);
}

// An empty list is a valid schema, while a schema with no "options" field at all is refused.
TEST(ModConfigSchema, EmptyOptionsAddNothing) {
    const Parsed p = parse(ManifestBuilder().set("config_schema", {{"options", json::array()}}));
    EXPECT_EQ(p.status, ModOpenStatus::Good);
    EXPECT_TRUE(p.config.get_config_schema().options.empty());
}

// Converting a floating-point number that does not fit the integer type is undefined in C++, so
// the value has to be limited before the conversion. 1e300 lies far above the 32-bit range and
// -1e300 far below it.
TEST(ModConfigSchema, PrecisionsBeyondTheIntegerRangeAreHeldAtItsEnds) {
    const Parsed p = parse(ManifestBuilder()
                               .option(with(number_option("a"), "precision", 1e300))
                               .option(with(number_option("b"), "precision", -1e300)));
    ASSERT_EQ(p.status, ModOpenStatus::Good);
    EXPECT_EQ(std::get<ConfigOptionNumber>(p.config.get_config_schema().options[0].variant).precision, INT32_MAX);
    EXPECT_EQ(std::get<ConfigOptionNumber>(p.config.get_config_schema().options[1].variant).precision, INT32_MIN);
}

// The indices used below are detail 0, extra 1, mode 2, on 3 and self 4.
TEST(ModConfigSchema, RulesDisableAndHideOptionsByOtherValues) {
    // "detail" is disabled while mode is Low or High ("Mid" is kept out: reading stops at
    // the first text that names no choice); "extra" is hidden while "on" is false, and the
    // option it names comes after it. "self" names itself.
    Parsed p = parse(ManifestBuilder()
                         .option(with(number_option("detail"), "disabled_from",
                                      {{"id", "mode"}, {"matches", {"low", "High", "Mid", "Off"}}}))
                         .option(with(bool_option("extra"), "hidden_from", {{"id", "on"}, {"matches", false}}))
                         .option(enum_option("mode", {"Off", "Low", "High"}))
                         .option(with(bool_option("on"), "default", true))
                         .option(with(bool_option("self"), "disabled_from", {{"id", "self"}, {"matches", true}})));
    ASSERT_EQ(p.status, ModOpenStatus::Good) << p.detail;
    const ConfigSchema& schema = p.config.get_config_schema();
    // `matches` is keyed by the option that carries the rule and holds values of the option it
    // watches. Among Off, Low, High the text "low" gives 1, ignoring case, and "High" gives 2.
    // "Mid" ends the reading, so "Off" is not added although it is a real choice.
    EXPECT_EQ(schema.disable_rules.matches.at(0),
              (std::vector<ConfigValue>{ConfigValue{uint32_t{1}}, ConfigValue{uint32_t{2}}}));
    // `dependents` runs the other way, from the watched option to those that depend on it. When
    // mode (2) changes, this set tells that detail (0) is affected.
    EXPECT_EQ(schema.disable_rules.dependents.at(2), (std::unordered_set<std::size_t>{0}));
    // A bool rule gives one bare value and not a list, and is stored as a list of one.
    EXPECT_EQ(schema.hide_rules.matches.at(1), std::vector<ConfigValue>{ConfigValue{false}});
    // "on" has index 3, after the rule's owner at 1. The id can be resolved because rules are read
    // once every option is known.
    EXPECT_EQ(schema.hide_rules.dependents.at(3), (std::unordered_set<std::size_t>{1}));
    // An option that names itself is accepted and appears as its own dependent.
    EXPECT_EQ(schema.disable_rules.dependents.at(4), (std::unordered_set<std::size_t>{4}));

    // The configuration applies them.
    p.config.set_option_value("mode", uint32_t{2});
    // High is 2, which is in the rule's list {1, 2}.
    EXPECT_TRUE(p.config.is_option_disabled(0));
    // Off is 0 and not in the list, so the change has to clear the disabled state set just before.
    p.config.set_option_value("mode", uint32_t{0});
    EXPECT_FALSE(p.config.is_option_disabled(0));
    // "on" starts as true by its default, so this is the change that makes the hide rule match.
    p.config.set_option_value("on", false);
    EXPECT_TRUE(p.config.is_option_hidden(1));
}

// With a null configuration the rules are not looked at: the id "ghost" belongs to no option, yet
// the schema passes. A caller that needs the rules checked has to pass a configuration.
TEST(ModConfigSchema, WithoutAConfigurationOnlyTheOptionsAreChecked) {
    std::string detail;
    const json schema = {{"options", {with(bool_option("x"), "disabled_from", {{"id", "ghost"}, {"matches", true}})}}};
    EXPECT_EQ(parse_config_schema(schema, nullptr, detail), ModOpenStatus::Good);
    // This option lacks both name and type. The detail shows that the name is looked for first,
    // and that the options themselves are still checked in full without a configuration.
    EXPECT_EQ(parse_config_schema({{"options", {{{"id", "x"}}}}}, nullptr, detail),
              ModOpenStatus::MissingConfigSchemaField);
    EXPECT_EQ(detail, "name");
}

}  // namespace
