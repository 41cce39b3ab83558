// The runtime start: callbacks installed, mods folders prepared, RDRAM reserved, the
// Game Start Thread started and the main thread pumping the shell until the exit flag
// is set; then the runtime's threads are joined in order.
#include "dedara/runtime.h"

#include <concurrentqueue.h>  // before the semaphore header, which relies on it
#include <lightweightsemaphore.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "dedara/dma.h"
#include "dedara/exit_flag.h"
#include "dedara/game.h"
#include "dedara/heap.h"
#include "dedara/mods.h"
#include "dedara/rdram.h"
#include "dedara/rom.h"
#include "dedara/save.h"
#include "dedara/sections.h"
#include "n64os/runtime_link.h"
#include "n64os/timers.h"
#include "platform/limits.h"

namespace dedara {

namespace {


// Signalled once when the main thread leaves its pump; the Gfx Thread waits on it before
// it shuts the renderer down.
moodycamel::LightweightSemaphore& exit_semaphore() {
    static moodycamel::LightweightSemaphore s;
    return s;
}

void wait_exit_semaphore() { exit_semaphore().wait(); }

// The cause of the first start-up step that failed, for runtime_start to return.
struct StartFailure {
    std::mutex mutex;
    std::string cause;
};
StartFailure& start_failure() {
    static StartFailure s;
    return s;
}

std::string take_start_failure() {
    std::lock_guard lock(start_failure().mutex);
    return std::exchange(start_failure().cause, std::string());
}

void start_failed(const char* cause) { report_start_failure(cause); }

void install_runtime_link() {
    n64os::set_runtime_link(
        n64os::RuntimeLink{&exit_flag_is_set, &is_game_started, &wait_exit_semaphore, &start_failed});
}

// Makes a folder of the data folder with its parents; false, with the reason on stderr,
// when it cannot be made (a file by that name, no room, no permission).
bool make_data_subfolder(const std::filesystem::path& folder, const char* consequence) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!ec && std::filesystem::is_directory(folder, ec)) return true;
    std::error_code ignored;
    const bool taken = std::filesystem::exists(std::filesystem::symlink_status(folder, ignored));
    const std::string reason = taken ? std::string("a file has that name") : ec.message();
    std::fprintf(stderr, "Can't create the folder %s (%s); %s\n", folder.string().c_str(), reason.c_str(),
                 consequence);
    return false;
}

// Prepares the mods folders and opens the mods found there. Without a "mods" folder no
// mod is opened; without "mod_config" mods run with settings that are not kept.
void set_up_mods() {
    reset_decoder_options();
    const bool mods_folder = make_data_subfolder(mods_folder_path(), "no mods are opened");
    make_data_subfolder(mod_config_folder_path(), "mod settings are not kept");
    if (!mods_folder) return;
    std::vector<ModOpenFailure> failures;
    const bool have_mods = with_mod_system([&](const ModSystem& m) {
        if (m.set_mods_file) m.set_mods_file(mods_file_path());
        if (m.set_config_folder) m.set_config_folder(mod_config_folder_path());
        if (m.scan_mod_folder) failures = m.scan_mod_folder(mods_folder_path());
    });
    if (!have_mods) return;
    for (const ModOpenFailure& f : failures) {
        std::printf("Error opening mod %s: %s (%s)\n", f.path.string().c_str(), f.status.c_str(), f.detail.c_str());
    }
    std::fflush(stdout);
    with_mod_system([](const ModSystem& m) {
        if (m.load_mod_list) m.load_mod_list();
    });
}

// Loads the game's mods; false (with the failures shown) when any failed.
bool load_mods(const GameRecord& game, uint8_t* rdram, uint32_t& code_size) {
    code_size = 0;
    if (game.mod_game_id.empty()) return true;
    std::string text;
    // Read before the mod mutex: start_game takes the current-game mutex first.
    const std::string mode = get_game_mode();
    with_mod_system([&](const ModSystem& m) {
        if (!m.load_all_mods) return;
        const std::vector<ModLoadFailure> failures = m.load_all_mods(game, mode, rdram, kModCodeStart, code_size);
        if (failures.empty()) return;
        text = "Error loading mods:\n\n";
        for (const ModLoadFailure& f : failures) {
            std::optional<std::string> name = m.mod_name ? m.mod_name(f.mod_id) : std::nullopt;
            text += name ? *name : f.mod_id;
            text += ": " + f.status;
            if (!f.detail.empty()) text += " (" + f.detail + ")";
            text += "\n";
        }
    });
    if (text.empty()) return true;
    show_error_message(text.c_str());
    return false;
}

}  // namespace

void install_runtime_callbacks(const RuntimeConfiguration& config) {
    n64os::set_rsp_callbacks(n64os::RspCallbacks{&n64os::rspInitTables, &n64os::rspRunTask});
    n64os::renderer::set_renderer_callbacks(config.renderer.create_render_context,
                                            config.renderer.get_graphics_api_name);
    set_audio_callbacks(config.audio);
    set_input_callbacks(config.input);
    n64os::set_events_callbacks(config.events.vi_callback, config.events.gfx_init_callback);
    set_error_callback(config.error_callback);
    n64os::set_thread_name_callback(config.thread_name);
}

void report_start_failure(const std::string& cause) {
    {
        std::lock_guard lock(start_failure().mutex);
        if (start_failure().cause.empty()) start_failure().cause = cause;
    }
    quit_game();
}

void start_os_layer(uint8_t* rdram, n64os::WindowHandle window) {
    n64os::mark_game_thread();
    try {
        n64os::events_startup(rdram, window);
    } catch (const n64os::host_thread_failure&) {
        throw;  // the caller ends the start for it
    } catch (const std::exception& e) {
        // The reason has been shown already; the program cannot run without a renderer.
        std::fprintf(stderr, "%s\n", e.what());
        fatal_exit(__FILE__, __LINE__, "start_os_layer", 1);
    }
    n64os::start_timer_thread(rdram);
    audio_start();
    n64os::start_thread_cleaner();
}

bool run_game_entry(uint8_t* rdram, DedaraContext* ctx) {
    if (wait_for_game_status() != kGameStarted) return true;  // quit before the start
    const std::string game_id = get_current_game_id();
    // A quit between the start and this moment: nothing to boot.
    if (game_id.empty() || exit_flag_is_set()) return true;

    if (!stored_rom_load(game_id)) {
        show_error_message("Error opening stored ROM! Please restart this program.");
        return true;
    }
    const std::optional<GameRecord> found = find_game(game_id);
    if (!found) {
        show_error_message("Error opening stored ROM! Please restart this program.");
        return true;
    }
    const GameRecord& game = *found;
    const auto entry_vram = static_cast<uint32_t>(game.entrypoint_vram);

    reset_code_sections();
    overlay_load(kBootRomOffset, entry_vram, kBootSegmentSize);
    rom_copy_to_rdram(rdram, static_cast<int32_t>(entry_vram), kCartRomBase + kBootRomOffset, kBootSegmentSize);
    patch_data_install(rdram, kPatchDataStart);

    ctx->odd_float_base = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(&ctx->fpr[0]) + 4);
    ctx->fr_mode = 0;

    sw(rdram, static_cast<int32_t>(kTvTypeAddress), 1);
    sw(rdram, static_cast<int32_t>(kRomBaseAddress), 0xB0000000u);
    sw(rdram, static_cast<int32_t>(kResetTypeAddress), 0);
    sw(rdram, static_cast<int32_t>(kMemorySizeAddress), kConsoleRamSize);

    if (game.init_hook) game.init_hook(rdram, ctx);

    uint32_t mod_code_size = 0;
    if (!load_mods(game, rdram, mod_code_size)) {
        reset_game_status();
        return false;
    }

    init_dedara_heap(rdram, kModCodeStart + mod_code_size);
    set_save_type(game.save_type);
    try {
        init_saves(rdram, get_current_game_id());
    } catch (const std::system_error& e) {
        // Said as the other refused threads are, with the thread and the limits.
        throw n64os::host_thread_failure(e.code(), "save writer thread");
    }

    try {
        game.entrypoint(rdram, ctx);
    } catch (const n64os::thread_terminated&) {
    }
    return true;
}

void game_start_thread(uint8_t* rdram, n64os::WindowHandle window) {
    n64os::set_host_thread_name("Game Start Thread");
    // A thread the start needs that the system refuses (the OS layer's threads, the save
    // writer, the boot's game threads) ends the start with its cause, not the process.
    try {
        start_os_layer(rdram, window);
        DedaraContext ctx;
        std::memset(static_cast<void*>(&ctx), 0, sizeof ctx);
        while (!run_game_entry(rdram, &ctx)) {
        }
    } catch (const std::system_error& e) {
        report_start_failure(e.what());
    }
}

std::string runtime_start(const RuntimeConfiguration& config) {
    set_project_version(config.version);
    check_all_stored_roms();

    install_runtime_link();
    n64os::set_rsp_microcode_lookup(config.rsp.get_rsp_microcode);
    install_runtime_callbacks(config);

    GraphicsData gfx = 0;
    if (config.gfx.create_gfx) gfx = config.gfx.create_gfx();
    n64os::WindowHandle window = config.window_handle;
    if (window.window == nullptr && window.thread_id == kNoWindowThread && config.gfx.create_window) {
        config.gfx.create_window(window, gfx);
    }

    n64os::set_requeue_mask(config.message_requeue);

    set_up_mods();

    uint8_t* rdram = rdram_reserve();
    if (!rdram) {
        const int error = errno;
        show_error_message("Failed to allocate memory!");
        // Returned as the start's failure: an empty result ended the program with status 0.
        // The limits on memory that are set are named: under one the line named none.
        std::string text = std::string("can't reserve the console's RAM (4 GiB of address space, 512 MiB of it "
                                       "writable): ") +
                           std::strerror(error);
        if (const std::string limits = platform::memory_limits_text(); !limits.empty()) text += "; " + limits;
        return text;
    }

    register_heap_exports();
    with_mod_system([](const ModSystem& m) {
        if (m.register_config_exports) m.register_config_exports();
        if (m.register_hook_return_exports) m.register_hook_return_exports();
    });

    std::thread start_thread;
    try {
        start_thread = std::thread(game_start_thread, rdram, window);
    } catch (const std::system_error& e) {
        report_start_failure(n64os::host_thread_failure(e.code(), "Game Start Thread").what());
        return take_start_failure();
    }

    while (!exit_flag_is_set()) {
        n64os::sleep_ms(1);
        if (config.gfx.update_gfx) config.gfx.update_gfx(gfx);
    }

    exit_semaphore().signal();

    start_thread.join();
    n64os::join_event_threads();
    n64os::join_thread_cleaner();
    join_save_writer();
    return take_start_failure();
}

}  // namespace dedara
