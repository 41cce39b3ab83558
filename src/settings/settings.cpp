/*
 * Keeps the program's option sections in one shared state object, declares their options with
 * ranges and defaults, and carries values between disk, memory and the parts that use them. At
 * startup `register_options` adds the options first, then loads, clamps and writes back each
 * section, and then hands the graphics values to the sink. Later changes enter through
 * `set_config_value`, which updates memory, has the file written directly or by the runner, and
 * triggers the side effect of the general or graphics section. Values are read and set under
 * `config_mutex`, file writes triggered by a change are ordered by `save_mutex`, and callbacks are
 * guarded by `hooks_mutex`. Where two of them nest, `save_mutex` is taken before `config_mutex`,
 * so code that holds `config_mutex` must not start such a write.
 */
#include "settings/settings.h"

#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <memory>
#include <mutex>

#include "rhi/rhi.h"
#include "settings/window_geometry.h"

namespace bmk::config {

using dedara::config::ConfigEnumEntry;
using dedara::config::ConfigOption;
using dedara::config::ConfigOptionBool;
using dedara::config::ConfigOptionEnum;
using dedara::config::ConfigOptionNumber;
using dedara::config::ConfigOptionType;

// Mirrors whether `window_mode` is 1. `apply_graphics_settings` refreshes it, and being atomic it
// can be read without `config_mutex`.
std::atomic<bool> fullscreen_active{false};

namespace {

struct Sections {
    Config general{"General", "general"};
    Config graphics{"Graphics", "graphics"};
    Config sound{"Sound", "sound"};
    Config cheats{"Cheats", "cheats"};
    Config window{"Window", "window"};
};

struct SettingsState {
    // The accessors hand out references into this object, so they stay valid until
    // `reset_settings_for_tests` replaces it.
    std::unique_ptr<Sections> sections = std::make_unique<Sections>();
    std::recursive_mutex config_mutex;
    // Serialises file writes, so that readers on the audio and game threads never wait
    // for the disk and the file written last holds the latest values.
    std::mutex save_mutex;
    // Guards the three callbacks below. Callers copy one out under the lock and call the copy
    // after releasing it, so a callback may take its time or install another one without
    // deadlocking here.
    std::mutex hooks_mutex;
    GraphicsSink graphics_sink;
    std::function<void()> paks_updater;
    std::function<void(std::function<void()>)> write_runner;
    // Guarded by config_mutex: the offered values of the options `limit_choices` named, by
    // section and key.
    std::map<std::pair<Section, std::string>, std::vector<uint32_t>> offered;
    // Guarded by config_mutex: the write failures that have been said.
    std::set<std::string> said_failures;
};

// Built on first use, so a call from another file's static initialiser finds it ready, and C++
// makes that first construction safe between threads.
SettingsState& state() {
    static SettingsState s;
    return s;
}

// Returns null for an unknown key or an index outside the option list. The pointer goes into the
// section's own schema, so use it before options are added or the sections are replaced.
const ConfigOption* find_option(const Config& section, const std::string& key) {
    const auto& schema = section.get_config_schema();
    auto it = schema.options_by_id.find(key);
    if (it == schema.options_by_id.end() || it->second >= schema.options.size()) return nullptr;
    return &schema.options[it->second];
}

// Drops the fraction, so 59.9 gives 59 and -1.5 gives -1. NaN and out-of-range values are handled
// before the cast because converting them to an integer is undefined behaviour: NaN gives 0 and
// 3e9 gives INT32_MAX.
int32_t truncate_to_i32(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

const char* kPakDescription = "Saves go to saves/controllerpak_port<N>/ in the app folder.";

}  // namespace

Config& general_section() { return state().sections->general; }
Config& graphics_section() { return state().sections->graphics; }
Config& sound_section() { return state().sections->sound; }
Config& cheats_section() { return state().sections->cheats; }
Config& window_section() { return state().sections->window; }

void set_graphics_sink(GraphicsSink sink) {
    std::lock_guard lock(state().hooks_mutex);
    state().graphics_sink = std::move(sink);
}

void set_controller_paks_updater(std::function<void()> updater) {
    std::lock_guard lock(state().hooks_mutex);
    state().paks_updater = std::move(updater);
}

void set_config_write_runner(std::function<void(std::function<void()>)> runner) {
    std::lock_guard lock(state().hooks_mutex);
    state().write_runner = std::move(runner);
}

// Ports count from 0 in code and from 1 in the key: port 0 is stored as "pak_port_1".
std::string pak_port_key(uint32_t port) { return "pak_port_" + std::to_string(port + 1); }

// Replaces an earlier list for the same option. The list only decides what `choice_offered`
// answers; `set_config_value` and the readers do not consult it.
void limit_choices(Section section, const std::string& key, std::vector<uint32_t> values) {
    std::lock_guard lock(state().config_mutex);
    state().offered[{section, key}] = std::move(values);
}

// An option without a list offers every value, while one with an empty list offers none.
bool choice_offered(Section section, const std::string& key, uint32_t value) {
    std::lock_guard lock(state().config_mutex);
    const auto it = state().offered.find({section, key});
    return it == state().offered.end() || std::find(it->second.begin(), it->second.end(), value) != it->second.end();
}

void register_graphics_options() {
    Config& g = graphics_section();
    g.add_enum_option("resolution", "Resolution",
                      "Original: 240p. Original2x: 480p. Auto: the smallest multiple of 240p at least as tall as the "
                      "window, scaled down to fit it.",
                      {{0, "Original", "Original (240p)"}, {1, "Original2x", "Original 2x (480p)"}, {2, "Auto", "Auto (fit window)"}},
                      0);
    // The limits 1 and 4 are repeated in `apply_graphics_settings`, which clamps again when it
    // reads the value, so change both together. The same goes for 20 and 360 of
    // `refresh_rate_manual`.
    g.add_number_option("downsampling", "Downsampling",
                        "Renders at N times the resolution and scales down (supersampling). Original/Original2x only.", 1,
                        4, 1, 0, false, 1);
    g.add_enum_option("window_mode", "Window mode", "", {{0, "Windowed", "Windowed"}, {1, "Fullscreen", "Fullscreen"}}, 0);
    // The number in each entry is the value that reaches the sink, not its place in the list:
    // "Stretch" is second here but has value 3. Reordering entries is harmless, renumbering them
    // is not.
    g.add_enum_option("aspect_ratio", "Aspect ratio",
                      "Original: 4:3, as on the N64. Stretch: the 4:3 picture stretched to fill the window, so everything "
                      "looks wider. Expand: fills wider screens with more of the scene. The game was made for 4:3, so some "
                      "stages show gaps at the sides.",
                      {{0, "Original", "Original"}, {3, "Stretch", "Stretch to fill"}, {1, "Expand", "Expand"}}, 0);
    g.add_enum_option("antialiasing", "Antialiasing", "",
                      {{0, "None", "None"}, {1, "MSAA2X", "MSAA 2x"}, {2, "MSAA4X", "MSAA 4x"}, {3, "MSAA8X", "MSAA 8x"}}, 0);
    g.add_enum_option("refresh_rate", "Refresh rate",
                      "Original: the game's rate. Display: the monitor's. Manual: refresh_rate_manual.",
                      {{0, "Original", "Original"}, {1, "Display", "Display"}, {2, "Manual", "Manual"}}, 0);
    g.add_number_option("refresh_rate_manual", "Manual refresh rate", "", 20, 360, 1, 0, false, 60);
    g.add_enum_option("high_precision_framebuffer", "High precision framebuffer", "",
                      {{0, "Auto", "Auto"}, {1, "On", "On"}, {2, "Off", "Off"}}, 0);
    g.add_enum_option("graphics_api", "Graphics API", "Takes effect on the next launch.",
                      {{0, "Auto", "Auto"}, {1, "D3D12", "D3D12"}, {2, "Vulkan", "Vulkan"}}, 0);
    // A stored "D3D12" still loads (the renderer takes it as Auto and says so); it is only
    // not offered where it cannot work.
    if (!rhi::d3d12Available()) {
        limit_choices(Section::Graphics, "graphics_api", {0, 2});
    }
}

// Needs the section's options to be registered already, because the clamping loop walks the
// schema. Returns the document with the corrected numbers, which is also what gets written.
nlohmann::json load_config_section(Config& section) {
    section.load_config();
    nlohmann::json doc = section.get_json_config();
    for (const ConfigOption& option : section.get_config_schema().options) {
        if (option.type != ConfigOptionType::Number) continue;
        const auto* number = std::get_if<ConfigOptionNumber>(&option.variant);
        if (!number) continue;
        const ConfigValue v = section.get_option_value(option.id);
        // A number option whose value isn't held as a double takes its declared default.
        double d = std::holds_alternative<double>(v) ? std::get<double>(v) : number->default_value;
        // NaN fails `d == d` and becomes the minimum. With the range 20 to 360, a stored 400
        // becomes 360, 5 becomes 20 and 75.8 ends up as 75.
        if (!(d == d) || d < number->min) d = number->min;
        if (d > number->max) d = number->max;
        doc[option.id] = truncate_to_i32(d);
    }
    // Said: a start in a read-only data folder wrote none of the sections without a word.
    save_section(section, doc);
    // The corrections so far exist only in `doc`; loading again brings them from the file into the
    // section. A failed write doesn't stop the start, and `get_number_option` clamps on each read
    // anyway.
    section.load_config();
    return doc;
}

void register_options() {
    Config& gen = general_section();
    for (uint32_t port = 0; port < 4; ++port) {
        gen.add_bool_option(pak_port_key(port), "Controller Pak in port " + std::to_string(port + 1), kPakDescription, true);
    }
    gen.add_bool_option("pause_when_unfocused", "Pause when unfocused",
                        "Pauses the game while its window isn't the active one.", false);
    register_graphics_options();
    sound_section().add_number_option("master_volume", "Master volume", "0-100 (percent).", 0, 100, 1, 0, false, 100);
    sound_section().add_bool_option("mute_when_unfocused", "Mute when unfocused",
                                    "Silences the game while its window isn't the active one.", false);
    cheats_section().add_bool_option("infinite_health_p1", "Infinite health (player 1)", "Player 1's health stays full.",
                                     false);
    cheats_section().add_bool_option(
        "unlock_vorthak", "Unlock Vorthak",
        "Vorthak can be picked at the character select, as with the L R B L R A code. Turning it off hides him again.",
        false);
    cheats_section().add_bool_option("unlock_options", "Unlock all options",
                                     "All five tiers of the Options menu, as with the R L B R B L code. Not written to the "
                                     "game's save: turning it off goes back to the tiers you have earned.",
                                     false);
    Config& win = window_section();
    win.add_bool_option("has_position", "", "", false, true);
    // Negative positions are allowed because a monitor left of or above the primary one has
    // negative desktop coordinates.
    win.add_number_option("x", "", "", -16384, 16384, 1, 0, false, 0, true);
    win.add_number_option("y", "", "", -16384, 16384, 1, 0, false, 0, true);
    win.add_number_option("width", "", "", 320, 16384, 1, 0, false, 1280, true);
    win.add_number_option("height", "", "", 320, 16384, 1, 0, false, 960, true);
    win.add_bool_option("maximized", "", "", false, true);

    // From here on all options must have been added: one added after its section's load would miss
    // both the stored value and the clamping.
    load_config_section(gen);
    const nlohmann::json graphics_doc = load_config_section(graphics_section());
    const nlohmann::json sound_doc = load_config_section(sound_section());
    load_config_section(cheats_section());
    load_config_section(win);

    apply_graphics_settings();
    std::fprintf(stderr, "[bmk] config: graphics %s\n", graphics_doc.dump().c_str());
    std::fprintf(stderr, "[bmk] config: sound %s\n", sound_doc.dump().c_str());
    seed_window_geometry();
}

// Collects a full set of values on each call, so a change to one graphics option sends all of them
// to the sink. It must not be called with `hooks_mutex` held, which it takes itself and which
// isn't recursive.
void apply_graphics_settings() {
    GraphicsSettings cfg{};
    cfg.resolution = static_cast<int32_t>(get_graphics_enum_option("resolution"));
    cfg.downsampling = truncate_to_i32(get_number_option(graphics_section(), "downsampling", 1, 4));
    cfg.window_mode = static_cast<int32_t>(get_graphics_enum_option("window_mode"));
    cfg.aspect_ratio = static_cast<int32_t>(get_graphics_enum_option("aspect_ratio"));
    cfg.antialiasing = static_cast<int32_t>(get_graphics_enum_option("antialiasing"));
    cfg.refresh_rate = static_cast<int32_t>(get_graphics_enum_option("refresh_rate"));
    cfg.refresh_rate_manual = truncate_to_i32(get_number_option(graphics_section(), "refresh_rate_manual", 20, 360));
    cfg.high_precision_framebuffer = static_cast<int32_t>(get_graphics_enum_option("high_precision_framebuffer"));
    cfg.graphics_api = static_cast<int32_t>(get_graphics_enum_option("graphics_api"));
    // Updated before the sink runs, so code reached from the sink already sees the new mode. It is
    // updated even when no sink is set.
    fullscreen_active.exchange(cfg.window_mode == 1);
    GraphicsSink sink;
    {
        std::lock_guard lock(state().hooks_mutex);
        sink = state().graphics_sink;
    }
    if (sink) sink(cfg);
}

// Uses the stored value if it is a bool, else the declared default, else false for a key that
// isn't a bool option.
bool get_bool_option(Config& section, const std::string& key) {
    std::lock_guard lock(state().config_mutex);
    const ConfigValue v = section.get_option_value(key);
    if (const bool* b = std::get_if<bool>(&v)) return *b;
    const ConfigOption* option = find_option(section, key);
    if (option) {
        if (const auto* def = std::get_if<ConfigOptionBool>(&option->variant)) return def->default_value;
    }
    return false;
}

// Starts from `min`, which is the answer when there is neither a stored number nor a declared
// default. The caller's limits apply to the default too.
double get_number_option(Config& section, const std::string& key, double min, double max) {
    double d = min;
    {
        std::lock_guard lock(state().config_mutex);
        const ConfigValue v = section.get_option_value(key);
        if (const double* p = std::get_if<double>(&v)) {
            d = *p;
        } else if (const ConfigOption* option = find_option(section, key)) {
            if (const auto* def = std::get_if<ConfigOptionNumber>(&option->variant)) d = def->default_value;
        }
    }
    // NaN compares false here and is caught by the next test, which turns it into `min`. For 1 to
    // 4, a stored 9 gives 4.
    if (d > max) return max;
    if (!(d == d) || d < min) return min;
    return d;
}

// Returns the stored number without comparing it with the offered choices: a `graphics_api` of 1
// comes through as 1 even where only 0 and 2 are offered.
uint32_t get_graphics_enum_option(const std::string& key) {
    std::lock_guard lock(state().config_mutex);
    Config& g = graphics_section();
    const ConfigValue v = g.get_option_value(key);
    if (const uint32_t* e = std::get_if<uint32_t>(&v)) return *e;
    if (const ConfigOption* option = find_option(g, key)) {
        if (const auto* def = std::get_if<ConfigOptionEnum>(&option->variant)) return def->default_value;
    }
    return 0;
}

// The window section has no case, so `set_config_value` and `get_section_option_value` can't reach
// it; use `window_section` for it.
Config* section_by_index(Section section) {
    switch (section) {
        case Section::General: return &general_section();
        case Section::Graphics: return &graphics_section();
        case Section::Sound: return &sound_section();
        case Section::Cheats: return &cheats_section();
    }
    return &general_section();  // any other value
}

ConfigValue get_section_option_value(Section section, const std::string& key) {
    Config* sec = section_by_index(section);
    std::lock_guard lock(state().config_mutex);
    return sec->get_option_value(key);
}

// Gives the volume in whole percent, 0 to 100, and the mute option. The two are read under
// separate locks, so a change made in between may show in only one of them.
std::pair<int32_t, bool> get_volume_settings() {
    const int32_t volume = truncate_to_i32(get_number_option(sound_section(), "master_volume", 0, 100));
    const bool mute = get_bool_option(sound_section(), "mute_when_unfocused");
    return {volume, mute};
}

bool controller_pak_enabled(uint32_t port) {
    // Only ports 0 to 3 have a registered option; any other port counts as having no pak.
    if (port > 3) return false;
    return get_bool_option(general_section(), pak_port_key(port));
}

bool get_cheat_option(const std::string& key) { return get_bool_option(cheats_section(), key); }

bool pause_when_unfocused_enabled() { return get_bool_option(general_section(), "pause_when_unfocused"); }

void set_config_value(Section section, const std::string& key, const ConfigValue& value) {
    Config* sec = section_by_index(section);
    std::string text;
    {
        std::lock_guard lock(state().config_mutex);
        sec->set_option_value(key, value);
        // The text for the log is taken from the section after the change, so it shows what the
        // section now holds rather than what the caller passed.
        const nlohmann::json doc = sec->get_json_config();
        auto it = doc.find(key);
        text = it == doc.end() ? "null" : it->dump();
    }
    // The file is written outside config_mutex; the document is taken again under the save
    // lock so that the last write always carries the latest values.
    auto write = [sec] {
        // Held through the disk write, so two writes can't overlap. If changes A and B are queued
        // and B's job runs first, A's job still writes a document that includes B.
        std::lock_guard save(state().save_mutex);
        nlohmann::json doc;
        {
            std::lock_guard lock(state().config_mutex);
            doc = sec->get_json_config();
        }
        save_section(*sec, doc);
    };
    // The value line comes after the write's failure line and after the side effect: whichever
    // of the two ends last writes it, so a write that a runner keeps for later is still
    // followed by its value line.
    struct ValueLine {
        std::string text;
        // `exchange` returns the earlier value: the first finisher gets false and stays quiet, the
        // second gets true and prints. The atomic swap keeps the line from appearing twice or not
        // at all when both finish together.
        std::atomic<bool> other_done{false};
        void second_writes() {
            if (other_done.exchange(true)) std::fputs(text.c_str(), stderr);
        }
    };
    // Shared ownership, because a runner may keep the job until after this function has returned.
    // The text is completed before the job is handed over and isn't changed afterwards.
    auto value_line = std::make_shared<ValueLine>();
    value_line->text = "[bmk] config: " + sec->get_id() + "." + key + " = " + text + "\n";
    std::function<void(std::function<void()>)> runner;
    {
        std::lock_guard lock(state().hooks_mutex);
        runner = state().write_runner;
    }
    if (runner) {
        // The job holds a plain pointer to its section, so queued jobs have to finish before
        // `reset_settings_for_tests` replaces the sections.
        runner([write, value_line] {
            write();
            value_line->second_writes();
        });
    } else {
        // Without a runner the write is done on the calling thread before the side effect, so the
        // value line is printed by the last call of this function.
        write();
        value_line->second_writes();
    }
    // The side effect follows the section value the caller gave, not the section it names.
    if (section == Section::General) {
        std::function<void()> updater;
        {
            std::lock_guard lock(state().hooks_mutex);
            updater = state().paks_updater;
        }
        if (updater) updater();
    } else if (section == Section::Graphics) {
        apply_graphics_settings();
    }
    value_line->second_writes();
}

// Returns whether the file was written. It does disk work, so `set_config_value` calls it with
// `config_mutex` released; on failure it takes that lock itself for a moment.
bool save_section(const Config& section, const nlohmann::json& document) {
    dedara::WriteFailure failure;
    if (section.save_config_json(document, &failure)) return true;
    // The line names the file that failed: it named the section's file also when its
    // ".bak" copy had failed.
    if (failure.file.empty()) failure = {section.get_id() + ".json", std::strerror(errno)};
    // Each failure once in a run: a read-only data folder or file refuses every write
    // alike, and the menus write a section at each change.
    {
        std::lock_guard lock(state().config_mutex);
        // The failure's text is the key, so a failure with a different text is still reported. A
        // successful write doesn't clear the set, so the same failure later in the run stays quiet
        // but still returns false.
        if (!state().said_failures.insert(failure.text()).second) return false;
    }
    std::fprintf(stderr, "[bmk] config: failed to write %s\n", failure.name_text().c_str());
    return false;
}

// Leaves empty sections with no options, so a test has to register them again. The installed
// callbacks stay in place, and references obtained earlier from the section accessors become
// invalid.
void reset_settings_for_tests() {
    {
        SettingsState& s = state();
        std::lock_guard lock(s.config_mutex);
        s.sections = std::make_unique<Sections>();
        s.offered.clear();
        s.said_failures.clear();
        fullscreen_active.store(false);
    }
    // Outside the settings' lock: the window placement's lock comes first.
    reset_window_geometry_for_tests();
}

}  // namespace bmk::config
