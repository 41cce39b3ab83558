// The runtime start booting a synthetic cartridge: the Game Start Thread copies the boot
// segment, sets the boot variables and calls a kit-written boot entry whose threads
// create queues, send messages, arm a timer, DMA cartridge bytes and write EEPROM; the
// shell's tick quits once the game is done and the runtime joins its threads. Every
// scenario runs in a child process, which ends with the status the runtime leaves.
#include "dedara/runtime.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <xxhash.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dedara/exit_flag.h"
#include "dedara/game.h"
#include "dedara/heap.h"
#include "dedara/kit.h"
#include "dedara/mods.h"
#include "dedara/os_layer_replacements.h"
#include "dedara/paths.h"
#include "dedara/rom.h"
#include "dedara/save.h"
#include "n64os/timers.h"
#include "testkit/address_space_limit.h"
#include "testkit/process_limits.h"
#include "testkit/testkit.h"

namespace {

namespace fs = std::filesystem;

int64_t sx(uint32_t a) { return static_cast<int32_t>(a); }

// RDRAM layout of the kit-written game (above the boot segment).
constexpr uint32_t kBootStack = 0x80210000u;
constexpr uint32_t kQueueMain = 0x80200000u, kSlotsMain = 0x80200100u;
constexpr uint32_t kQueueTimer = 0x80200020u, kSlotsTimer = 0x80200110u;
constexpr uint32_t kQueuePi = 0x80200040u, kSlotsPi = 0x80200120u;
constexpr uint32_t kQueueDone = 0x80200060u, kSlotsDone = 0x80200130u;
constexpr uint32_t kIdleThread = 0x80201000u, kThreadA = 0x80201100u, kThreadB = 0x80201200u;
constexpr uint32_t kIdleStack = 0x80280000u, kStackA = 0x80300000u, kStackB = 0x80380000u;
constexpr uint32_t kTimer = 0x80202000u;
constexpr uint32_t kMsgA = 0x80203000u, kMsgB = 0x80203010u;
constexpr uint32_t kDmaBuffer = 0x80204001u;  // odd on purpose
constexpr uint32_t kResults = 0x80205000u;    // probe answer, timer message, main message

// Entries of the kit-written game, and the replacements it calls.
constexpr uint32_t kBootEntry = 0x80000400u, kIdleEntry = 0x80000500u, kEntryA = 0x80000600u,
                   kEntryB = 0x80000700u;
constexpr uint32_t kThreadCreate = 0x800027C0u, kThreadStart = 0x80002910u, kThreadSetPri = 0x80002A60u,
                   kQueueCreate = 0x80002ED0u, kPiStartDma = 0x80002F00u, kMesgRecv = 0x80003010u,
                   kMesgSend = 0x80003910u, kEepromProbe = 0x800365D0u, kEepromLongWrite = 0x80036640u,
                   kSetTimer = 0x8003CCC0u;

// Cartridge: the boot segment filled with a pattern, DMA source bytes further on.
constexpr uint32_t kCartSize = 0x200000u;
constexpr uint32_t kDmaSource = 0x180000u;
constexpr uint32_t kDmaLength = 0x23u;  // not a multiple of 2 or 4
constexpr uint32_t kEepromBlock = 2;
constexpr uint32_t kEepromBytes = 16;
constexpr const char* kGameId = "boot.test";

std::atomic<bool> g_game_done{false};
std::atomic<int> g_errors{0};
std::atomic<int> g_ticks{0};
std::atomic<bool> g_boot_entered{false};
// Where the boot record's odd single floats live (bytes from the record's start) and its
// FR mode, as the boot entry found them.
std::atomic<std::ptrdiff_t> g_boot_odd_floats{-1};
std::atomic<int> g_boot_fr_mode{-1};
// Every other byte of the boot record was zero at the entry.
std::atomic<bool> g_boot_record_zero{false};
// The game's init hook: the record it was given (the entry's) and the memory size word it
// found set.
std::atomic<const DedaraContext*> g_init_hook_record{nullptr};
std::atomic<uint32_t> g_init_hook_memory_size{0};
void init_hook(uint8_t* rdram, DedaraContext* ctx) {
    g_init_hook_record.store(ctx);
    g_init_hook_memory_size.store(dedara::lwu(rdram, sx(0x80000318u)));
}
std::string g_last_error;
// The boot entry creates its first thread with no room left for a thread's stack.
std::atomic<bool> g_refuse_boot_thread{false};
std::string g_start_failure;  // what runtime_start returned
std::string g_limits_at_refusal;  // the limits a refused boot thread names

uint8_t cart_byte(uint32_t offset) { return static_cast<uint8_t>((offset * 29u + (offset >> 9)) & 0xFF); }

// --- the kit-written game --------------------------------------------------------------

void frame(DedaraContext* ctx, uint32_t size) { ctx->sp -= size; }
void stack_arg(uint8_t* rdram, DedaraContext* ctx, int slot, uint32_t value) {
    dedara::sw(rdram, ctx->sp + 0x10 + 4 * slot, value);
}
void args(DedaraContext* ctx, uint32_t a0, uint32_t a1 = 0, uint32_t a2 = 0, uint32_t a3 = 0) {
    ctx->a0 = sx(a0);
    ctx->a1 = sx(a1);
    ctx->a2 = sx(a2);
    ctx->a3 = sx(a3);
}

void boot_entry(uint8_t* rdram, DedaraContext* ctx) {
    g_boot_entered.store(true);
    g_boot_odd_floats.store(reinterpret_cast<const uint8_t*>(ctx->odd_float_base) -
                            reinterpret_cast<const uint8_t*>(ctx));
    g_boot_fr_mode.store(ctx->fr_mode);
    {
        // The 8-byte pointer at 528 is the only field of the record that is not zero.
        const auto* bytes = reinterpret_cast<const uint8_t*>(ctx);
        bool zero = true;
        for (std::size_t k = 0; k < sizeof(DedaraContext); ++k) zero &= (k >= 528 && k < 536) || bytes[k] == 0;
        g_boot_record_zero.store(zero && g_init_hook_record.load() == ctx);
    }
    ctx->sp = sx(kBootStack);
    frame(ctx, 0x20);
    args(ctx, kQueueMain, kSlotsMain, 4);
    DEDARA_CALL_VRAM(0x80000402, kQueueCreate);
    args(ctx, kQueueTimer, kSlotsTimer, 1);
    DEDARA_CALL_VRAM(0x8000040A, kQueueCreate);
    args(ctx, kQueuePi, kSlotsPi, 1);
    DEDARA_CALL_VRAM(0x80000412, kQueueCreate);
    args(ctx, kQueueDone, kSlotsDone, 1);
    DEDARA_CALL_VRAM(0x8000041A, kQueueCreate);
    stack_arg(rdram, ctx, 0, kIdleStack);
    stack_arg(rdram, ctx, 1, 10);
    args(ctx, kIdleThread, 1, kIdleEntry, 0);
    {
        std::optional<testkit::AddressSpaceLimit> limit;
        if (g_refuse_boot_thread.load()) {
            limit.emplace(4u << 20);
            g_limits_at_refusal = testkit::thread_limits_named();
        }
        DEDARA_CALL_VRAM(0x80000422, kThreadCreate);
    }
    args(ctx, kIdleThread);
    DEDARA_CALL_VRAM(0x8000042A, kThreadStart);  // runs at once: started from outside the game threads
    ctx->sp += 0x20;
}

void idle_entry(uint8_t* rdram, DedaraContext* ctx) {
    frame(ctx, 0x20);
    stack_arg(rdram, ctx, 0, kStackA);
    stack_arg(rdram, ctx, 1, 10);
    args(ctx, kThreadA, 3, kEntryA, 0);
    DEDARA_CALL_VRAM(0x80000502, kThreadCreate);
    stack_arg(rdram, ctx, 0, kStackB);
    stack_arg(rdram, ctx, 1, 12);
    args(ctx, kThreadB, 4, kEntryB, 0);
    DEDARA_CALL_VRAM(0x8000050A, kThreadCreate);
    args(ctx, kThreadA);
    DEDARA_CALL_VRAM(0x80000512, kThreadStart);  // same priority: waits in the running queue
    args(ctx, 0, 0);
    DEDARA_CALL_VRAM(0x8000051A, kThreadSetPri);  // lowered: thread A takes the turn
    n64os::idle_loop(rdram);
}

void entry_a(uint8_t* rdram, DedaraContext* ctx) {
    frame(ctx, 0x28);
    args(ctx, kThreadB);
    DEDARA_CALL_VRAM(0x80000602, kThreadStart);  // B is more urgent and runs until it blocks

    stack_arg(rdram, ctx, 0, kDmaBuffer);
    stack_arg(rdram, ctx, 1, kDmaLength);
    stack_arg(rdram, ctx, 2, kQueuePi);
    args(ctx, 0, 0, 0, 0xB0000000u + kDmaSource);
    DEDARA_CALL_VRAM(0x8000060A, kPiStartDma);
    args(ctx, kQueuePi, kMsgA, 1);
    DEDARA_CALL_VRAM(0x80000612, kMesgRecv);

    DEDARA_CALL_VRAM(0x8000061A, kEepromProbe);
    dedara::sw(rdram, sx(kResults), static_cast<uint32_t>(ctx->v0));
    args(ctx, kQueueMain, kEepromBlock, kDmaBuffer, kEepromBytes);
    DEDARA_CALL_VRAM(0x80000622, kEepromLongWrite);

    args(ctx, kQueueMain, 0x1234, 1);
    DEDARA_CALL_VRAM(0x8000062A, kMesgSend);
    args(ctx, kQueueDone, kMsgA, 1);
    DEDARA_CALL_VRAM(0x80000632, kMesgRecv);  // the idle loop runs until B answers
    if (dedara::lwu(rdram, sx(kMsgA)) == 0x99) g_game_done.store(true);
    ctx->sp += 0x28;
}

void entry_b(uint8_t* rdram, DedaraContext* ctx) {
    frame(ctx, 0x28);
    stack_arg(rdram, ctx, 0, 0);  // interval 0:0, a one-shot timer
    stack_arg(rdram, ctx, 1, 0);
    stack_arg(rdram, ctx, 2, kQueueTimer);
    stack_arg(rdram, ctx, 3, 0x77);
    args(ctx, kTimer, 0, 0, 46875);  // about a millisecond
    DEDARA_CALL_VRAM(0x80000702, kSetTimer);
    args(ctx, kQueueTimer, kMsgB, 1);
    DEDARA_CALL_VRAM(0x8000070A, kMesgRecv);
    dedara::sw(rdram, sx(kResults + 4), dedara::lwu(rdram, sx(kMsgB)));
    args(ctx, kQueueMain, kMsgB, 1);
    DEDARA_CALL_VRAM(0x80000712, kMesgRecv);
    dedara::sw(rdram, sx(kResults + 8), dedara::lwu(rdram, sx(kMsgB)));
    args(ctx, kQueueDone, 0x99, 1);
    DEDARA_CALL_VRAM(0x8000071A, kMesgSend);
    ctx->sp += 0x28;
}

// The boot segment's function list: the kit routines and the replacements they call.
dedara::FuncEntry g_funcs[] = {
    {boot_entry, kBootEntry - kBootEntry, 0x100},
    {idle_entry, kIdleEntry - kBootEntry, 0x100},
    {entry_a, kEntryA - kBootEntry, 0x100},
    {entry_b, kEntryB - kBootEntry, 0x100},
    {dedara::thread_create_dedara, kThreadCreate - kBootEntry, 0},
    {dedara::thread_start_dedara, kThreadStart - kBootEntry, 0},
    {dedara::thread_set_pri_dedara, kThreadSetPri - kBootEntry, 0},
    {dedara::mesg_queue_create_dedara, kQueueCreate - kBootEntry, 0},
    {dedara::pi_start_dma_dedara, kPiStartDma - kBootEntry, 0},
    {dedara::mesg_recv_dedara, kMesgRecv - kBootEntry, 0},
    {dedara::mesg_send_dedara, kMesgSend - kBootEntry, 0},
    {dedara::eeprom_probe_dedara, kEepromProbe - kBootEntry, 0},
    {dedara::osEepromLongWrite_dedara, kEepromLongWrite - kBootEntry, 0},
    {dedara::set_timer_dedara, kSetTimer - kBootEntry, 0},
};
dedara::SectionTableEntry g_section = {dedara::kBootRomOffset, kBootEntry, dedara::kBootSegmentSize, g_funcs,
                                       std::size(g_funcs), nullptr, 0, 0};
const int32_t g_section_by_overlay[1] = {-1};

// --- the shell's side ---------------------------------------------------------------------

class NullRenderer final : public n64os::renderer::RendererContext {
public:
    bool valid() override { return true; }
    int setup_result() override { return 0; }
    int chosen_api() override { return n64os::renderer::kApiVulkan; }
    bool apply_config(const n64os::renderer::GraphicsConfig&, const n64os::renderer::GraphicsConfig&) override {
        return true;
    }
    void early_present() override {}
    void send_display_list(const n64os::OSTask&) override {}
    void send_rdp_list(uint32_t, uint32_t) override {}
    void dummy_workload(uint32_t) override {}
    void update_screen() override {}
    void shutdown() override {}
    uint32_t display_refresh_rate() override { return 60; }
    float resolution_scale() override { return 1.0f; }
};

// The window the renderer was made for, and the shell's window and graphics callbacks.
n64os::WindowHandle g_renderer_window{};
std::atomic<int> g_windows_made{0};
std::atomic<dedara::GraphicsData> g_window_gfx{0};  // what create-window was given
std::atomic<dedara::GraphicsData> g_tick_gfx{0};    // what the last update was given
int g_shell_window = 0;                             // the address stands for the shell's window
constexpr dedara::GraphicsData kGfx = 0x6F7A1234C0DEull;

void null_renderer(std::unique_ptr<n64os::renderer::RendererContext>& out, uint8_t*, n64os::WindowHandle window,
                   bool) {
    g_renderer_window = window;
    out = std::make_unique<NullRenderer>();
}

dedara::GraphicsData make_gfx() { return kGfx; }
void make_window(n64os::WindowHandle& out, dedara::GraphicsData gfx) {
    g_windows_made.fetch_add(1);
    g_window_gfx.store(gfx);
    out = {&g_shell_window, 77};
}

// The shell's other callbacks, counted: the runtime installs each one where it belongs.
std::atomic<int> g_retraces{0};
std::atomic<int> g_graphics_ready{0};
std::atomic<uint32_t> g_audio_rate{0};
std::atomic<int> g_polls{0};
std::atomic<int> g_names_asked{0};
void on_retrace() { g_retraces.fetch_add(1); }
void on_graphics_ready() { g_graphics_ready.fetch_add(1); }
void on_audio_rate(uint32_t rate) { g_audio_rate.store(rate); }
void on_poll() { g_polls.fetch_add(1); }
void on_thread_name(std::string& out, const n64os::N64Thread&) {
    g_names_asked.fetch_add(1);
    out = "game thread";
}

void record_error(const char* text) {
    g_last_error = text;
    g_errors.fetch_add(1);
}

// The steady clock as the main thread uses it: each sleep's length and each tick, in order
// (a tick as -1), while the system clock keeps the time for every thread.
class PumpClock final : public n64os::Clock {
public:
    PumpClock(n64os::Clock& system, std::thread::id main) : system_(system), main_(main) {}
    int64_t now_ns() override { return system_.now_ns(); }
    void sleep_ms(int64_t ms) override {
        if (std::this_thread::get_id() == main_) note(ms);
        system_.sleep_ms(ms);
    }
    bool wait(moodycamel::LightweightSemaphore& sem, int64_t timeout_us) override {
        return system_.wait(sem, timeout_us);
    }
    void yield() override { system_.yield(); }
    void note(int64_t entry) {
        std::lock_guard lock(mutex_);
        log_.push_back(entry);
    }
    std::vector<int64_t> log() {
        std::lock_guard lock(mutex_);
        return log_;
    }

private:
    n64os::Clock& system_;
    std::thread::id main_;
    std::mutex mutex_;
    std::vector<int64_t> log_;
};
std::atomic<PumpClock*> g_pump_clock{nullptr};

// The tick quits once the game is done (or after an error, or when a scenario says so).
enum class QuitWhen { GameDone, FirstTick, ThirdTick, Error };
std::atomic<QuitWhen> g_quit_when{QuitWhen::GameDone};
void tick(dedara::GraphicsData gfx) {
    g_tick_gfx.store(gfx);
    g_ticks.fetch_add(1);
    if (PumpClock* pump = g_pump_clock.load()) pump->note(-1);
    const QuitWhen when = g_quit_when.load();
    if ((when == QuitWhen::GameDone && g_game_done.load() && g_retraces.load() >= 3) || when == QuitWhen::FirstTick ||
        (when == QuitWhen::ThirdTick && g_ticks.load() >= 3) || (when == QuitWhen::Error && g_errors.load() > 0)) {
        dedara::quit_game();
    }
}

struct Scenario;
dedara::RuntimeConfiguration shell_configuration(const Scenario& s);

// --- scenarios ----------------------------------------------------------------------------

struct Scenario {
    int32_t save_type = dedara::kSaveEeprom4k;
    bool store_rom = true;
    bool start = true;
    QuitWhen quit_when = QuitWhen::GameDone;
    std::string mod_game_id;
    n64os::WindowHandle window{nullptr, dedara::kNoWindowThread};
    bool shell_makes_windows = false;  // the create-graphics and create-window callbacks
    // The exit flag is set after the start with the game's id still in place: the moment
    // inside a quit between setting the flag and clearing the id.
    bool exit_after_start = false;
};

dedara::RuntimeConfiguration shell_configuration(const Scenario& s) {
    dedara::RuntimeConfiguration c;
    c.window_handle = s.window;
    if (s.shell_makes_windows) {
        c.gfx.create_gfx = make_gfx;
        c.gfx.create_window = make_window;
    }
    dedara::version_from_string("0.4.1", c.version);
    c.renderer.create_render_context = null_renderer;
    c.gfx.update_gfx = tick;
    c.error_callback = record_error;
    c.events.vi_callback = on_retrace;
    c.events.gfx_init_callback = on_graphics_ready;
    c.audio.set_frequency = on_audio_rate;
    c.input.poll = on_poll;
    c.thread_name = on_thread_name;
    c.message_requeue = {true, true, false, false, false, false, true};
    return c;
}

std::vector<uint8_t> build_cartridge() {
    testkit::CartridgeBuilder cart(kCartSize);
    cart.internal_name("BOOT TEST");
    std::vector<uint8_t> boot(dedara::kBootSegmentSize);
    for (uint32_t k = 0; k < boot.size(); ++k) boot[k] = cart_byte(dedara::kBootRomOffset + k);
    cart.bytes(dedara::kBootRomOffset, boot);
    std::vector<uint8_t> dma(kDmaLength);
    for (uint32_t k = 0; k < kDmaLength; ++k) dma[k] = static_cast<uint8_t>(0xA0 + k);
    cart.bytes(kDmaSource, dma);
    return cart.z64();
}

// Sets up the data folder, the game and its code, runs the runtime and returns the data
// folder for checks.
// A data folder the test body made before a death test, so that the parent can remove it
// after a child that ends in the runtime's fatal exit; empty to make one in the child.
fs::path g_given_data;

fs::path run_runtime(const Scenario& s) {
    // A scenario that never finishes ends its child instead of hanging the test run.
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::seconds(60));
        std::fprintf(stderr, "scenario did not finish\n");
        std::_Exit(3);
    }).detach();
    char tmpl[] = "/tmp/bmk-start-XXXXXX";
    const fs::path data = g_given_data.empty() ? fs::path(::mkdtemp(tmpl)) : g_given_data;
    dedara::set_data_folder_path(data);
    const std::vector<uint8_t> image = build_cartridge();
    if (s.store_rom) dedara::write_file(dedara::stored_rom_path(kGameId), image);

    dedara::GameRecord game;
    game.rom_hash = XXH3_64bits(image.data(), image.size());
    game.internal_name = "BOOT TEST";
    game.display_name = "Boot test";
    game.game_id = kGameId;
    game.mod_game_id = s.mod_game_id;
    game.save_type = s.save_type;
    game.entrypoint_vram = static_cast<uint64_t>(sx(kBootEntry));
    game.entrypoint = boot_entry;
    game.init_hook = init_hook;
    dedara::register_game(game);
    dedara::register_code_sections(dedara::SectionTableData{&g_section, 1, 1},
                                   dedara::OverlaySectionTable{g_section_by_overlay, 1});

    g_quit_when.store(s.quit_when);
    if (s.start) dedara::start_game(kGameId, "");
    if (s.exit_after_start) dedara::set_exit_flag();
    g_start_failure = dedara::runtime_start(shell_configuration(s));
    return data;
}

std::vector<uint8_t> slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Ends the child: status 0 and "<label> ok" when every check held, else status 2 with the
// first failed check.
[[noreturn]] void finish(const fs::path& data, const std::string& label, const std::vector<std::string>& failures) {
    std::error_code ec;
    fs::remove_all(data, ec);
    if (failures.empty()) {
        std::fprintf(stderr, "%s ok\n", label.c_str());
        std::fflush(stderr);
        std::_Exit(0);
    }
    std::fprintf(stderr, "%s failed: %s\n", label.c_str(), failures.front().c_str());
    std::fflush(stderr);
    std::_Exit(2);
}

void boot_whole_game() {
    const fs::path data = run_runtime(Scenario{});
    uint8_t* rdram = dedara::rdram_base();
    std::vector<std::string> bad;
    auto check = [&](bool ok, const std::string& what) {
        if (!ok) bad.push_back(what);
    };

    // The boot copy and the boot variables.
    bool copy_ok = true;
    for (uint32_t k = 0; k < dedara::kBootSegmentSize && copy_ok; ++k) {
        copy_ok = dedara::lbu(rdram, sx(kBootEntry + k)) == cart_byte(dedara::kBootRomOffset + k);
    }
    check(copy_ok, "boot segment copy");
    check(dedara::lwu(rdram, sx(0x80000300u)) == 1, "television type");
    check(dedara::lwu(rdram, sx(0x80000308u)) == 0xB0000000u, "cartridge base");
    check(dedara::lwu(rdram, sx(0x8000030Cu)) == 0, "reset type");
    check(dedara::lwu(rdram, sx(0x80000318u)) == 0x00800000u, "memory size");
    // The boot record's odd floats share the f0 slot (at 256) as its upper half: FR clear.
    check(g_boot_odd_floats.load() == 260, "odd floats at " + std::to_string(g_boot_odd_floats.load()));
    check(g_boot_fr_mode.load() == 0, "FR mode");
    check(g_boot_record_zero.load(), "boot record not zero or not the init hook's");
    check(g_init_hook_memory_size.load() == 0x00800000u, "init hook before the boot variables");
    // What the game's threads did.
    bool dma_ok = true;
    for (uint32_t k = 0; k < kDmaLength; ++k) dma_ok &= dedara::lbu(rdram, sx(kDmaBuffer + k)) == 0xA0 + k;
    check(dma_ok, "DMA bytes");
    check(dedara::lbu(rdram, sx(kDmaBuffer + kDmaLength)) == 0, "byte after the DMA");
    check(dedara::lwu(rdram, sx(kResults)) == 1, "EEPROM probe answer");
    check(dedara::lwu(rdram, sx(kResults + 4)) == 0x77, "timer message");
    check(dedara::lwu(rdram, sx(kResults + 8)) == 0x1234, "main message");
    // The save file written by the save writer before the runtime returned.
    const std::vector<uint8_t> save = slurp(data / "saves" / "boot.test.bin");
    check(save.size() == 512, "save file size " + std::to_string(save.size()));
    if (save.size() == 512) {
        bool save_ok = true;
        for (uint32_t k = 0; k < 512; ++k) {
            const uint32_t at = kEepromBlock * 8;
            const uint8_t want = (k >= at && k < at + kEepromBytes) ? static_cast<uint8_t>(0xA0 + k - at) : 0;
            save_ok &= save[k] == want;
        }
        check(save_ok, "save file bytes");
    }
    check(dedara::dedara_heap_offset() == 0x01000000u, "dedara heap start");
    check(fs::is_directory(data / "mods") && fs::is_directory(data / "mod_config"), "mods folders");
    check(dedara::get_project_version().major == 0 && dedara::get_project_version().patch == 1, "version");
    check(g_errors.load() == 0, "error shown: " + g_last_error);
    // The shell's callbacks: renderer ready once, a retrace callback on each retrace (the
    // tick waited for three), the audio at 48000 Hz, a name asked for each of the game's
    // three threads, and the poll callback installed.
    check(g_graphics_ready.load() == 1, "graphics ready " + std::to_string(g_graphics_ready.load()));
    check(g_retraces.load() >= 3, "retraces " + std::to_string(g_retraces.load()));
    check(g_audio_rate.load() == 48000, "audio rate " + std::to_string(g_audio_rate.load()));
    check(g_names_asked.load() == 3, "names asked " + std::to_string(g_names_asked.load()));
    dedara::poll_input_callback();
    check(g_polls.load() == 1, "polls " + std::to_string(g_polls.load()));
    finish(data, "boot", bad);
}

TEST(RuntimeStart, BootsTheCartridgeRunsTheGameAndShutsDown) {
    EXPECT_EXIT(boot_whole_game(), testing::ExitedWithCode(0), "boot ok");
}

void quit_before_start() {
    Scenario s;
    s.start = false;
    s.quit_when = QuitWhen::FirstTick;
    const fs::path data = run_runtime(s);
    std::vector<std::string> bad;
    if (g_boot_entered.load()) bad.push_back("the entry ran");
    if (dedara::get_game_status() != dedara::kGameQuitBeforeStart) bad.push_back("status");
    if (dedara::lwu(dedara::rdram_base(), sx(0x80000318u)) != 0) bad.push_back("boot variables set");
    finish(data, "quit", bad);
}

TEST(RuntimeStart, QuitBeforeStartJoinsEverythingWithoutBooting) {
    EXPECT_EXIT(quit_before_start(), testing::ExitedWithCode(0), "quit ok");
}

// An exit that comes after the game was started but before its boot boots nothing either.
void exit_after_start() {
    Scenario s;
    s.exit_after_start = true;
    s.quit_when = QuitWhen::FirstTick;
    const fs::path data = run_runtime(s);
    std::vector<std::string> bad;
    if (g_boot_entered.load()) bad.push_back("the entry ran");
    if (dedara::get_game_status() != dedara::kGameStarted) bad.push_back("status");
    if (dedara::lwu(dedara::rdram_base(), sx(0x80000318u)) != 0) bad.push_back("boot variables set");
    finish(data, "exit after start", bad);
}

TEST(RuntimeStart, AnExitAfterTheStartButBeforeTheBootBootsNothing) {
    EXPECT_EXIT(exit_after_start(), testing::ExitedWithCode(0), "exit after start ok");
}

// The main thread's pump: every pass sleeps 1 ms, then ticks the shell, until a tick quits
// (here the third); the main thread sleeps nowhere else on the way.
void pump_passes() {
    PumpClock pump(n64os::clock(), std::this_thread::get_id());
    n64os::set_clock(&pump);
    g_pump_clock.store(&pump);
    Scenario s;
    s.start = false;
    s.quit_when = QuitWhen::ThirdTick;
    const fs::path data = run_runtime(s);
    g_pump_clock.store(nullptr);
    std::vector<std::string> bad;
    const std::vector<int64_t> log = pump.log();
    if (log != std::vector<int64_t>{1, -1, 1, -1, 1, -1}) {
        std::string text = "main thread:";
        for (int64_t e : log) text += e < 0 ? " tick" : " sleep " + std::to_string(e);
        bad.push_back(text);
    }
    finish(data, "pump", bad);
}

TEST(RuntimeStart, ThePumpSleepsOneMillisecondBeforeEachTick) {
    EXPECT_EXIT(pump_passes(), testing::ExitedWithCode(0), "pump ok");
}

// The shell is asked for a window only when the configuration gives none: no window and
// the thread id 0xFFFFFFFF, each alone; its window then goes to the renderer, and the
// graphics data to create-window and to every update.
void window_of_the_start(const char* label, n64os::WindowHandle given, bool callbacks, bool made) {
    Scenario s;
    s.start = false;
    s.quit_when = QuitWhen::FirstTick;
    s.window = given;
    s.shell_makes_windows = callbacks;
    const fs::path data = run_runtime(s);
    std::vector<std::string> bad;
    const n64os::WindowHandle want = made ? n64os::WindowHandle{&g_shell_window, 77} : given;
    if (g_windows_made.load() != (made ? 1 : 0)) bad.push_back("windows made " + std::to_string(g_windows_made.load()));
    if (g_renderer_window.window != want.window || g_renderer_window.thread_id != want.thread_id) {
        bad.push_back("renderer's window thread " + std::to_string(g_renderer_window.thread_id));
    }
    if (made && g_window_gfx.load() != kGfx) bad.push_back("create-window's graphics data");
    if (g_tick_gfx.load() != (callbacks ? kGfx : 0)) bad.push_back("update's graphics data");
    finish(data, label, bad);
}

TEST(RuntimeStart, TheShellMakesTheWindowOnlyWhenNoneIsGiven) {
    int given = 0;
    const struct {
        const char* label;
        n64os::WindowHandle window;
        bool callbacks;
        bool made;
    } rows[] = {
        {"none given", {nullptr, dedara::kNoWindowThread}, true, true},
        {"a window given", {&given, dedara::kNoWindowThread}, true, false},
        {"a thread given", {nullptr, dedara::kNoWindowThread - 1}, true, false},
        {"a thread 0 given", {nullptr, 0}, true, false},
        {"no callback", {nullptr, dedara::kNoWindowThread}, false, false},
    };
    for (const auto& row : rows) {
        EXPECT_EXIT(window_of_the_start(row.label, row.window, row.callbacks, row.made), testing::ExitedWithCode(0),
                    std::string(row.label) + " ok");
    }
}

void missing_stored_rom() {
    Scenario s;
    s.store_rom = false;
    s.quit_when = QuitWhen::Error;
    const fs::path data = run_runtime(s);
    std::vector<std::string> bad;
    if (g_boot_entered.load()) bad.push_back("the entry ran");
    if (g_last_error != "Error opening stored ROM! Please restart this program.") bad.push_back(g_last_error);
    finish(data, "missing rom", bad);
}

TEST(RuntimeStart, MissingStoredRomIsReportedAndNothingBoots) {
    EXPECT_EXIT(missing_stored_rom(), testing::ExitedWithCode(0), "missing rom ok");
}

// No room for the 4 GiB RDRAM reservation: the start says so and returns at once with the
// cause, with no thread started (an empty result let the program end with status 0).
void no_room_for_rdram() {
    Scenario s;
    s.quit_when = QuitWhen::FirstTick;
    fs::path data;
    rlimit set{};
    {
        testkit::AddressSpaceLimit limit(256u << 20);
        ::getrlimit(RLIMIT_AS, &set);
        data = run_runtime(s);
    }
    std::vector<std::string> bad;
    if (g_last_error != "Failed to allocate memory!") bad.push_back("error \"" + g_last_error + "\"");
    if (g_errors.load() != 1) bad.push_back("errors " + std::to_string(g_errors.load()));
    // The limit that refused it is named, in KiB.
    if (g_start_failure !=
        "can't reserve the console's RAM (4 GiB of address space, 512 MiB of it writable): Cannot allocate memory; "
        "the address-space limit (ulimit -v) is " + std::to_string(set.rlim_cur / 1024) + " KiB") {
        bad.push_back("returned \"" + g_start_failure + "\"");
    }
    if (dedara::rdram_base() != nullptr) bad.push_back("RDRAM reserved");
    if (g_boot_entered.load() || g_ticks.load() != 0) bad.push_back("the game or the pump ran");
    finish(data, "no rdram", bad);
}

TEST(RuntimeStart, NoRoomForTheRdramIsSaidAndNothingStarts) {
    // A fresh process: a forked one would inherit the reservation other tests made.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(no_room_for_rdram(), testing::ExitedWithCode(0), "no rdram ok");
}

// The system refuses the boot thread's host thread (no room for its stack): the start
// ends with the cause and the limits that are set, which runtime_start returns once it has shut down and joined its
// threads, instead of the process being ended by the uncaught failure.
void refused_boot_thread() {
    g_refuse_boot_thread.store(true);
    const fs::path data = run_runtime(Scenario{});
    std::vector<std::string> bad;
    if (g_start_failure !=
        "can't start the host thread of N64 thread 1: Resource temporarily unavailable; " + g_limits_at_refusal) {
        bad.push_back("returned \"" + g_start_failure + "\"");
    }
    if (!dedara::exit_flag_is_set()) bad.push_back("the exit flag is not set");
    if (n64os::thread_record(dedara::rdram_base(), kIdleThread)->context != nullptr) {
        bad.push_back("the idle thread's record has a context");
    }
    finish(data, "refused", bad);
}

TEST(RuntimeStart, AThreadTheSystemRefusesAtBootEndsTheStartWithItsCause) {
    // A fresh process: the system reuses the stacks of ended threads, which needs no room.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(refused_boot_thread(), testing::ExitedWithCode(0), "refused ok");
}

// A game registered with a save type that has no EEPROM ends at its first EEPROM write.
TEST(RuntimeStart, EepromWriteUnderAnotherSaveTypeEndsTheProgram) {
    for (int32_t type : std::initializer_list<int32_t>{dedara::kSaveSram, 42}) {
        Scenario s;
        s.save_type = type;
        char tmpl[] = "/tmp/bmk-start-XXXXXX";
        g_given_data = ::mkdtemp(tmpl);
        EXPECT_EXIT(run_runtime(s), testing::ExitedWithCode(1),
                    "Attempted to use EEPROM saving with other save type\n"
                    "Exiting with exit status '1'. Function osEepromLongWrite_dedara")
            << type;
        std::error_code ec;
        fs::remove_all(g_given_data, ec);
        g_given_data.clear();
    }
}

// The mods set-up before the start: the decoder options reset, the two folders made, the
// mod system given the mods file and the config folder, the mods folder scanned (a mod
// that failed to open said on stdout), the mod list read, then the exports registered.
// A file in the place of a folder is said on stderr: without "mods" nothing is scanned,
// without "mod_config" the mods are still opened.
std::mutex g_calls_mutex;
std::vector<std::string> g_calls;
void call_made(const std::string& what) {
    std::lock_guard lock(g_calls_mutex);
    g_calls.push_back(what);
}

void mods_set_up(const char* label, const char* file_in_the_way) {
    char tmpl[] = "/tmp/bmk-start-XXXXXX";
    g_given_data = ::mkdtemp(tmpl);
    const fs::path data = g_given_data;
    if (*file_in_the_way != '\0') std::ofstream(data / file_in_the_way) << "x";
    dedara::set_decoder_options_reset([] { call_made("decoder reset"); });
    dedara::ModSystem m;
    m.set_mods_file = [](const fs::path& p) { call_made("mods file " + p.string()); };
    m.set_config_folder = [](const fs::path& p) { call_made("config folder " + p.string()); };
    m.scan_mod_folder = [data](const fs::path& p) -> std::vector<dedara::ModOpenFailure> {
        call_made("scan " + p.string() + (fs::is_directory(p) ? " (a folder)" : " (no folder)"));
        return {{data / "mods" / "broken.nrm", "Bad manifest", "no id"}};
    };
    m.load_mod_list = [] { call_made("mod list"); };
    m.register_config_exports = [] { call_made("config exports"); };
    m.register_hook_return_exports = [] { call_made("hook exports"); };
    dedara::set_mod_system(m);

    Scenario s;
    s.start = false;
    s.quit_when = QuitWhen::FirstTick;
    // The death test holds stderr already: this child sends it to a file of its own.
    const fs::path err_file = data.parent_path() / (data.filename().string() + ".stderr");
    std::fflush(stderr);
    const int kept_stderr = ::dup(2);
    const int err_fd = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(err_fd, 2);
    ::close(err_fd);
    testing::internal::CaptureStdout();
    run_runtime(s);
    const std::string out = testing::internal::GetCapturedStdout();
    std::fflush(stderr);
    ::dup2(kept_stderr, 2);
    ::close(kept_stderr);
    const std::vector<uint8_t> err_bytes = slurp(err_file);
    const std::string err(err_bytes.begin(), err_bytes.end());
    std::error_code ignored;
    fs::remove(err_file, ignored);

    const std::string d = data.string();
    std::vector<std::string> want_calls{"decoder reset"};
    std::string want_out, want_err;
    if (std::string(file_in_the_way) != "mods") {
        want_calls.insert(want_calls.end(), {"mods file " + d + "/mods.json", "config folder " + d + "/mod_config",
                                             "scan " + d + "/mods (a folder)", "mod list"});
        want_out = "Error opening mod " + d + "/mods/broken.nrm: Bad manifest (no id)\n";
    }
    want_calls.insert(want_calls.end(), {"config exports", "hook exports"});
    if (std::string(file_in_the_way) == "mods") {
        want_err = "Can't create the folder " + d + "/mods (a file has that name); no mods are opened\n";
    } else if (std::string(file_in_the_way) == "mod_config") {
        want_err = "Can't create the folder " + d + "/mod_config (a file has that name); mod settings are not kept\n";
    }
    std::vector<std::string> bad;
    if (g_calls != want_calls) {
        std::string seen;
        for (const std::string& c : g_calls) seen += "[" + c + "]";
        bad.push_back("calls " + seen);
    }
    if (out.find(want_out) == std::string::npos || (want_out.empty() && out.find("Error opening mod") != std::string::npos)) {
        bad.push_back("stdout: " + out);
    }
    if (err.find(want_err) == std::string::npos || (want_err.empty() && err.find("Can't create") != std::string::npos)) {
        bad.push_back("stderr: " + err);
    }
    for (const char* folder : {"mods", "mod_config"}) {
        if (fs::is_directory(data / folder) == (std::string(file_in_the_way) == folder)) {
            bad.push_back(std::string("folder ") + folder);
        }
    }
    finish(data, label, bad);
}

TEST(RuntimeStart, ModsAreSetUpBeforeTheStartAndAFileInAFoldersPlaceIsSaid) {
    const struct {
        const char* label;
        const char* file_in_the_way;
    } rows[] = {{"both folders", ""}, {"mods is a file", "mods"}, {"mod_config is a file", "mod_config"}};
    for (const auto& row : rows) {
        EXPECT_EXIT(mods_set_up(row.label, row.file_in_the_way), testing::ExitedWithCode(0),
                    std::string(row.label) + " ok");
    }
}

// Mods through the mod system's slot: a failed load is shown and waits for the next
// start; a load that places code moves the dedara heap above it.
std::atomic<int> g_mod_loads{0};

void mods_then_boot() {
    dedara::ModSystem m;
    m.load_all_mods = [](const dedara::GameRecord& game, const std::string& mode, uint8_t*, uint32_t first,
                         uint32_t& size) -> std::vector<dedara::ModLoadFailure> {
        if (g_mod_loads.fetch_add(1) == 0) return {{"named", "Wrong game", "needs 1.2"}, {"anon", "Missing", ""}};
        size = (first == 0x81000000u && mode == "second" && game.mod_game_id == "mm") ? 0x100 : 0;
        return {};
    };
    m.mod_name = [](const std::string& id) -> std::optional<std::string> {
        if (id == "named") return std::string("Named Mod");
        return std::nullopt;
    };
    dedara::set_mod_system(m);
    // The launcher starts again once the failure has been shown.
    std::thread([] {
        while (g_errors.load() == 0 || dedara::get_game_status() != dedara::kGameNotStarted) {
            std::this_thread::yield();
        }
        dedara::start_game(kGameId, "second");
    }).detach();

    Scenario s;
    s.mod_game_id = "mm";
    const fs::path data = run_runtime(s);
    std::vector<std::string> bad;
    if (g_last_error != "Error loading mods:\n\nNamed Mod: Wrong game (needs 1.2)\nanon: Missing\n") {
        bad.push_back("text: " + g_last_error);
    }
    if (g_errors.load() != 1) bad.push_back("errors " + std::to_string(g_errors.load()));
    if (g_mod_loads.load() != 2) bad.push_back("loads " + std::to_string(g_mod_loads.load()));
    if (dedara::dedara_heap_offset() != 0x01000100u) bad.push_back("heap start");
    if (dedara::lwu(dedara::rdram_base(), sx(kResults + 8)) != 0x1234) bad.push_back("the game did not run");
    finish(data, "mods", bad);
}

TEST(RuntimeStart, FailedModsWaitForTheNextStart) {
    EXPECT_EXIT(mods_then_boot(), testing::ExitedWithCode(0), "mods ok");
}

}  // namespace
