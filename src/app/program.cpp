#include "app/program.h"

#include <SDL.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/command_line.h"
#include "audio/audio_output.h"
#include "common/shell_services.h"
#include "common/start_limits.h"
#include "common/startup_options.h"
#include "dedara/game.h"
#include "dedara/mods.h"
#include "dedara/mods/manager.h"
#include "dedara/paths.h"
#include "dedara/rdram.h"
#include "dedara/rom.h"
#include "dedara/runtime.h"
#include "dedara/version.h"
#include "diagnostics/crash_handler.h"
#include "diagnostics/pointer_checks.h"
#include "diagnostics/screen_capture.h"
#include "diagnostics/trace.h"
#include "game/game_info.h"
#include "hooks/cheats.h"
#include "hooks/game_services.h"
#include "input/ports.h"
#include "log/log_file.h"
#include "menus/binding_capture.h"
#include "menus/menu_layer.h"
#include "menus/render_hooks.h"
#include "n64os/renderer_context.h"
#include "n64os/threads.h"
#include "n64os/timers.h"
#include "n64os/vi.h"
#include "renderer/prism_context.h"
#include "rom_choice/rom_choice.h"
#include "savestate/requests.h"
#include "savestate/safe_point.h"
#include "settings/settings.h"
#include "settings/window_geometry.h"
#include "steps/step_runner.h"
#include "window/exit_with_message.h"
#include "window/window.h"

namespace bmk {

namespace {

constexpr const char* kNoRomMessage = "No ROM stored yet. Run once as: bmk path/to/rom.z64 (or .v64/.n64)";

// Adapters between the runtime's callback shapes and the shell's functions.
n64os::RspMicrocodeFn rsp_microcode_lookup(const n64os::OSTask& task) {
    return select_rsp_microcode(reinterpret_cast<const uint32_t*>(&task));
}

dedara::GraphicsData create_gfx() { return init_sdl_video(); }

void create_window(n64os::WindowHandle& out, dedara::GraphicsData gfx) {
    const WindowHandle w = create_main_window(gfx);
    out = n64os::WindowHandle{w.window, w.thread_id};
}

void update_gfx(dedara::GraphicsData gfx) { pump_host_events(gfx); }

uint64_t device_info(int port) {
    const ConnectedDeviceInfo info = get_connected_device_info(port);
    return static_cast<uint64_t>(info.device) | (static_cast<uint64_t>(info.accessory) << 32);
}

void thread_name(std::string& out, const n64os::N64Thread& thread) { out = game_thread_name(thread.id); }

void on_vertical_interrupt() {
    count_game_vi();
    if (game_time_seconds() > 0) steps::run_steps_for_vi();
    diagnostics::wait_for_capture();
}

void no_poll() {}
void no_rumble(int, bool) {}

void error_box(const char* text) { show_error_box(text); }

void apply_graphics(const config::GraphicsSettings& g) {
    n64os::renderer::GraphicsConfig cfg;
    cfg.developer_mode = g.developer_mode;
    cfg.resolution = g.resolution;
    cfg.window_mode = g.window_mode;
    cfg.extended_aspect = g.extended_aspect;
    cfg.graphics_api = g.graphics_api;
    cfg.aspect_ratio = g.aspect_ratio;
    cfg.antialiasing = g.antialiasing;
    cfg.refresh_rate = g.refresh_rate;
    cfg.high_precision_framebuffer = g.high_precision_framebuffer;
    cfg.manual_refresh_rate = g.refresh_rate_manual;
    cfg.downsampling = g.downsampling;
    n64os::renderer::set_graphics_config(cfg);
}

// What the launcher asks of the shell; filled before the runtime starts.
menus::LauncherCallbacks launcher_callbacks;
// The launcher's ROM dialog while it is up (main thread).
RomDialog rom_dialog;

[[noreturn]] void end_process(int status);

void install_shell_services() {
    ShellServices s;
    // A quit before the start is no started game: the launcher quit by a signal or by its
    // window counted the next retraces as the game's and said "game started".
    s.is_game_started = [] { return dedara::get_game_status() == dedara::kGameStarted; };
    // A dialog that is up when the run quits goes with it, at once.
    s.quit_game = [] {
        rom_dialog.close();
        dedara::quit_game();
    };
    s.end_process = [](int status) { end_process(status); };
    s.saved_window_geometry = [] { return config::saved_window_geometry(); };
    s.window_mode_is_fullscreen = [] { return config::fullscreen_active.load(); };
    s.track_window_geometry = [](SDL_Window* w) { config::track_window_geometry(w); };
    s.toggle_fullscreen = [] { config::toggle_fullscreen(); };
    s.get_volume_settings = [] {
        const auto [volume, mute] = config::get_volume_settings();
        return VolumeSettings{volume, mute};
    };
    s.controller_pak_enabled = [](int port) { return config::controller_pak_enabled(static_cast<uint32_t>(port)); };
    add_save_state_services(s);
    s.dump_trace_ring = [](std::FILE* stream) { diagnostics::dump_trace_ring(stream); };
    s.init_capture_schedule = [] { diagnostics::init_capture_schedule(); };
    s.set_render_only_near_captures = [](bool on) { diagnostics::set_render_only_near_captures(on); };
    s.capture_window = [](SDL_Window* window) { diagnostics::capture_window(window); };
    s.capture_pending = [] { return diagnostics::capture_request_pending(); };
    s.get_vi_regs = [] {
        const n64os::ViRegisters vi = n64os::presented_vi_regs();
        return PresentedViRegisters{vi.origin, vi.width, vi.status, vi.h_start, vi.v_start, vi.x_scale, vi.y_scale};
    };
    s.init_menus = [](SDL_Window* window, bool with_launcher) {
        std::string error;
        if (!menus::init_menus(window, with_launcher ? &launcher_callbacks : nullptr, &error)) {
            exit_with_message("start-up failed: " + error);
        }
    };
    s.menu_event_hook = [](const SDL_Event& event) { menus::menu_event_hook(event); };
    s.drive_menus = [] { menus::drive_menus(); };
    s.menus_visible = [] { return menus::menus_visible(); };
    s.show_toast = [](const std::string& text, bool error) { menus::show_toast(text, error); };
    s.set_cheats_rdram = [](uint8_t* rdram) { set_cheats_rdram(rdram); };
    s.apply_unlock_cheats = [] { apply_unlock_cheats(); };
    set_shell_services(std::move(s));
    steps::set_screenshot_request(&diagnostics::request_capture);
}

[[noreturn]] void end_process(int status) {
    // No exit handler runs: the mod list and mod settings still pending are written here.
    dedara::shutdown_mod_system();
    std::fflush(nullptr);
    drain_log_pipes();
    std::_Exit(status);
}

}  // namespace

void program_main(int argc, char** argv, const ProgramGame& game) {
    // The termination signals are noted from here on, before the log is open: the first
    // tick says and acts on one that came, into the log. Only the loading before main (some
    // tens of milliseconds) is left to their default action.
    install_termination_signals();
    // 1. Command line.
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::string error;
    CommandLine partial;
    const std::optional<CommandLine> parsed = parse_command_line(args, error, &partial);
    StartupOptions options;
    const CommandLine& cl = parsed ? *parsed : partial;
    options.mute = cl.mute;
    options.speed_multiplier = cl.speed_multiplier;
    // A refused command line of a run meant to be unattended (a frame count, or no window)
    // ends without a message box: a box would wait for a click there.
    options.frame_limit = !parsed && cl.unattended && cl.frame_limit == 0 ? 1 : cl.frame_limit;
    options.hidden = cl.hidden;
    set_startup_options(options);
    if (!parsed) exit_with_message(error);
    if (cl.help) {
        std::printf("Brawlmark: Nativized %s%s\n"
                    "  --console  where standard output or standard error is closed, its lines go to the\n"
                    "             terminal as well as to the log (logs/bmk.log in the data folder)\n",
                    game::kVersionText, kUsageLine);
        std::exit(0);
    }
    // Where the software driver runs out of address space it crashes instead of failing.
    if (const std::string limit = check_address_space_limit(); !limit.empty()) exit_with_message(limit);
    raise_data_limit();

    // 2. Data folder.
    const std::filesystem::path data_folder = choose_data_folder(cl);
    std::error_code ec;
    std::filesystem::create_directories(data_folder, ec);
    if (ec || !std::filesystem::is_directory(data_folder)) {
        exit_with_message("Can't create the data folder " + data_folder.string() + ": " +
                          (ec ? ec.message() : std::string("not a folder")));
    }

    // 3-4. Log and crash handler. A write past the file-size limit (ulimit -f) fails with
    // EFBIG rather than end the program without a word, so that the writer that met it
    // says so and leaves the old file in place.
    std::signal(SIGXFSZ, SIG_IGN);
    if (const std::string failure = open_log(data_folder, cl.console); !failure.empty()) {
        exit_with_message("start-up failed: " + failure);
    }
    // The delay switches' threads start here: a system that refuses one ends the start with
    // its line, as every other refused start-up thread does, rather than the program aborting.
    try {
        diagnostics::install_crash_handler(data_folder);
    } catch (const n64os::host_thread_failure& e) {
        exit_with_message(std::string("start-up failed: ") + e.what());
    }
    diagnostics::set_log_drain(&drain_log_pipes);
    diagnostics::set_interactive(cl.frame_limit == 0);
    diagnostics::read_trace_switches();
    dedara::set_drain_logs(&drain_log_pipes);

    // 6-7. Version.
    // A run without a log names none: the banner named logs/bmk.log even when the line
    // before it said that this run is not logged.
    const std::filesystem::path log_file = log_file_path();
    std::fprintf(stderr, "[bmk] Brawlmark: Nativized %s; log: %s\n", game::kVersionText,
                 log_file.empty() ? "none" : log_file.string().c_str());
    dedara::Version version;
    if (!dedara::version_from_string(game::kVersionText, version)) {
        exit_with_message(std::string("Invalid version string: ") + game::kVersionText);
    }

    // 8. Settings.
    dedara::set_data_folder_path(data_folder);
    config::set_graphics_sink(&apply_graphics);
    config::set_controller_paks_updater(&update_controller_paks);
    config::register_options();

    // 9. The game and its code (the mod manager first, to learn the game's mod game id).
    // The mod manager starts its settings thread here: a system that refuses it ends the
    // start with its line, as every other refused start-up thread does.
    try {
        dedara::mods::install_mod_manager();
    } catch (const std::system_error& e) {
        exit_with_message(std::string("start-up failed: ") +
                          n64os::host_thread_failure(e.code(), "mod-config save thread").what());
    }
    dedara::GameRecord record;
    record.rom_hash = game.rom_hash;
    record.internal_name = game::kInternalName;
    record.display_name = game::kDisplayName;
    record.game_id = game::kGameId;
    record.save_type = game::kSaveType;
    record.entrypoint_vram = game::kEntrypointVram;
    record.entrypoint = game.entrypoint;
    record.thread_start_hook = &savestate::on_game_thread_created;
    dedara::register_game(record);
    dedara::register_code_sections(game.sections, game.overlays);
    set_audio_microcode(game.audio_microcode);
    dedara::check_all_stored_roms();

    // 10-11. ROM.
    std::string rom_message;
    if (!cl.rom_path.empty()) {
        rom_message = explain_rom_rejection(std::filesystem::path(cl.rom_path));
        if (!rom_message.empty() && cl.frame_limit != 0) exit_with_message(rom_message);
    }
    const std::string no_rom = stored_rom_problem().empty() ? std::string(kNoRomMessage) : stored_rom_problem();
    if (cl.frame_limit != 0 && !dedara::is_rom_valid(game::kGameId)) exit_with_message(no_rom);
    // An interactive run starts on the launcher, which chooses the ROM and starts the game.
    launcher_callbacks.rom_ready = [] { return dedara::is_rom_valid(game::kGameId); };
    launcher_callbacks.pick_rom = [] { return rom_dialog.open(); };
    launcher_callbacks.rom_picked = [] { return rom_dialog.answer(); };
    launcher_callbacks.launch_game = [] {
        std::fprintf(stderr, "[bmk] starting the game\n");
        dedara::start_game(game::kGameId, "");
    };
    launcher_callbacks.status_text = rom_message;

    // 13. Audio.
    init_sdl_audio();
    open_sdl_audio_output();

    // 14. The runtime's callbacks.
    install_shell_services();
    dedara::RuntimeConfiguration rc;
    rc.version = version;
    rc.rsp.get_rsp_microcode = &rsp_microcode_lookup;
    rc.renderer.create_render_context = &renderer::create_renderer_context;
    rc.audio.queue_samples = &queue_audio_samples_callback;
    rc.audio.frames_remaining = &audio_frames_remaining;
    rc.audio.set_frequency = &set_audio_frequency_callback;
    rc.input.poll = &no_poll;
    rc.input.get_input = &get_port_input;
    rc.input.set_rumble = &no_rumble;
    rc.input.device_info = &device_info;
    rc.gfx.create_gfx = &create_gfx;
    rc.gfx.create_window = &create_window;
    rc.gfx.update_gfx = &update_gfx;
    rc.events.vi_callback = &on_vertical_interrupt;
    rc.error_callback = &error_box;
    rc.thread_name = &thread_name;
    rc.message_requeue = {true, true, false, false, false, false, true};

    // 15-16. Step scripts and save states.
    install_game_hook_services();
    diagnostics::install_pointer_check_probes();
    steps::load_step_script();
    savestate::install_save_state_hooks();
    savestate::set_states_folder(data_folder / "states");
    if (!cl.load_state.empty()) {
        std::string why;
        if (!savestate::request_load_state(cl.load_state, &why)) {
            exit_with_message("Can't load " + cl.load_state.string() + ": " + why);
        }
    }

    // 17-18. Speed and flush-to-zero.
    if (cl.speed_multiplier > 1) {
        n64os::set_speed_multiplier(cl.speed_multiplier);
        std::fprintf(stderr, "[bmk] speed: %ux real time, audio muted\n", cl.speed_multiplier);
    }
    std::fprintf(stderr, "[bmk] FPU flush-to-zero on game threads: %s\n", ftz_enabled() ? "on" : "off (BMK_FTZ=0)");

    // RDRAM is reserved once per process; the step runner and the crash reports read it
    // from outside the game threads.
    if (uint8_t* rdram = dedara::rdram_reserve()) {
        steps::set_steps_rdram(rdram);
        diagnostics::set_diagnostics_rdram_base(rdram);
    }

    // 20-21. Start (the menus' drawing is in place before the renderer is set up). Only a
    // run of a fixed frame count starts the game itself; otherwise the launcher does.
    menus::install_menu_render_hooks();
    if (cl.frame_limit != 0) {
        std::fprintf(stderr, "[bmk] starting the game\n");
        dedara::start_game(game::kGameId, "");
    }
    // A thread or another resource the runtime's start needs that the system refused ends
    // the program here, once the runtime has shut down, rather than aborting it.
    const std::string start_failure = dedara::runtime_start(rc);
    rom_dialog.close();
    if (!start_failure.empty()) exit_with_message("start-up failed: " + start_failure);

    // 22. End. The save or load being made is finished first; one still waiting, which no
    // step reports, is said not made, and why: a second quit that ended the quit's wait for
    // it is named (the end blamed the safe point for it).
    const std::string ended_by = quit_wait_ended_by();
    const std::string why = dedara::get_game_status() != dedara::kGameStarted ? "the game did not start"
                            : !ended_by.empty() ? "the wait for it was ended by " + ended_by
                            : n64os::game_paused() ? "the game was paused"
                                                   : "no safe point came before the end";
    savestate::end_save_state_requests(why);
    config::save_window_config();
    steps::end_step_script();
    end_process(steps::steps_exit_code());
}

}  // namespace bmk
