#pragma once
// The shell's settings: five sections (General, Graphics, Sound, Cheats, Window), each a
// configuration section with its schema and its "<id>.json" file in the data folder.
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include <utility>

#include "dedara/config.h"

namespace bmk::config {

using dedara::config::Config;
using dedara::config::ConfigValue;

// The sections the settings screen shows; the Window section has no value here.
enum class Section : uint32_t { General = 0, Graphics = 1, Sound = 2, Cheats = 3 };

Config& general_section();
Config& graphics_section();
Config& sound_section();
Config& cheats_section();
Config& window_section();

// What the graphics section hands to the runtime: entry values, never list positions.
struct GraphicsSettings {
    bool developer_mode = false;
    int32_t resolution = 0;
    int32_t window_mode = 0;
    int32_t extended_aspect = 0;
    int32_t graphics_api = 0;
    int32_t aspect_ratio = 0;
    int32_t antialiasing = 0;
    int32_t refresh_rate = 0;
    int32_t high_precision_framebuffer = 0;
    int32_t refresh_rate_manual = 0;
    int32_t downsampling = 0;
};

// Receives every applied graphics configuration (the runtime's graphics config setter).
using GraphicsSink = std::function<void(const GraphicsSettings&)>;
void set_graphics_sink(GraphicsSink sink);
// Run after a change of a General option: recomputes which ports report a Controller Pak.
void set_controller_paks_updater(std::function<void()> updater);
// Runs each section file write of set_config_value (default: none, the write runs at once);
// the menus keep writes made inside a menu frame until their lock is released.
void set_config_write_runner(std::function<void(std::function<void()>)> runner);

// True while window_mode is Fullscreen.
extern std::atomic<bool> fullscreen_active;

// Start-up: schemas, loading and rewriting of the five files, graphics hand-over, log
// lines and the saved window geometry.
void register_options();
void register_graphics_options();
nlohmann::json load_config_section(Config& section);
void apply_graphics_settings();

// Typed readers. They never throw: a key the section does not know, or an option of
// another kind, gives the option's default (or false / 0 / min when there is none).
bool get_bool_option(Config& section, const std::string& key);
double get_number_option(Config& section, const std::string& key, double min, double max);
uint32_t get_graphics_enum_option(const std::string& key);
ConfigValue get_section_option_value(Section section, const std::string& key);
// The section for a value; a value that names no section gives the general section.
Config* section_by_index(Section section);

std::pair<int32_t, bool> get_volume_settings();
bool controller_pak_enabled(uint32_t port);
std::string pak_port_key(uint32_t port);
bool get_cheat_option(const std::string& key);
bool pause_when_unfocused_enabled();

// Choices of an enumeration that this machine can carry out: the settings rows show only
// those. Every choice is offered until `limit_choices` names the ones of an option (the
// graphics API where Direct3D 12 does not exist, the antialiasing counts of the device).
void limit_choices(Section section, const std::string& key, std::vector<uint32_t> values);
bool choice_offered(Section section, const std::string& key, uint32_t value);

// The write path: stores, rewrites the section's file, logs, runs the side effects.
void set_config_value(Section section, const std::string& key, const ConfigValue& value);

// Writes a section's document to its file; a failure is said in one line naming the file
// that failed (the section's file or its ".bak") and why, each failure once in a run
// however often the section is written. False when the file was not written.
bool save_section(const Config& section, const nlohmann::json& document);

// Back to the state before register_options (tests only).
void reset_settings_for_tests();

}  // namespace bmk::config
