// The execution model: register records, Status, the fatal paths of translated code and
// the runtime's error exit.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dedara/context.h"
#include "dedara/game.h"
#include "dedara/resume.h"
#include "dedara/sections.h"
#include "fatal_end.h"

namespace dedara {

namespace {
std::atomic<ErrorCallback> g_error_callback{nullptr};
std::atomic<bool> g_status_note_printed{false};
}  // namespace

void init_context(DedaraContext* ctx) {
    std::memset(static_cast<void*>(ctx), 0, sizeof(DedaraContext));
    ctx->odd_float_base = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(ctx) + 260);
    ctx->status = 0;
    ctx->fr_mode = 0;
}

void cop0_status_write(DedaraContext* ctx, uint32_t value) {
    uint32_t changed = ctx->status ^ value;
    constexpr uint32_t kFr = 0x04000000u;
    if (changed & kFr) {
        const uint32_t fr = (value & kFr) ? 1u : 0u;
        ctx->odd_float_base = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(ctx) + 260 + 4 * fr);
        ctx->fr_mode = static_cast<uint8_t>(fr);
        changed &= ~kFr;
    }
    if (changed != 0 && !g_status_note_printed.exchange(true)) {
        std::printf("Ignoring status register bits changed: 0x%08X\n", changed);
        std::fflush(stdout);
    }
    ctx->status = value;
}

int64_t cop0_status_read(const DedaraContext* ctx) { return static_cast<int32_t>(ctx->status); }

void end_after_fatal_line(int status) {
    // Not std::exit: its static destructors would run while the other game threads, the
    // renderer and the graphics driver's threads still use those objects, and the run
    // then ended by a crash, an uncaught exception or even status 0 instead of `status`.
    // The one exit handler that matters, the log drain, runs here before the quick exit.
    drain_logs();
    std::_Exit(status);
}

void switch_error(const char* func, uint32_t vram, uint32_t jump_table) {
    std::printf("Switch-case out of bounds in %s at 0x%08X for jump table at 0x%08X\n", func, vram, jump_table);
    end_after_fatal_line(1);
}

void do_break(uint32_t vram) {
    std::printf("Encountered break at original vram 0x%08X\n", vram);
    end_after_fatal_line(1);
}

void set_error_callback(ErrorCallback cb) { g_error_callback.store(cb); }

void show_error_message(const char* text) {
    std::fprintf(stderr, "%s\n", text);
    if (ErrorCallback cb = g_error_callback.load()) cb(text);
}

void fatal_exit(const char* file, int line, const char* func, int status) {
    // Sources compiled through ccache's base folder are named from the build folder.
    while (std::strncmp(file, "../", 3) == 0) file += 3;
    std::fprintf(stderr, "Exiting with exit status '%i'. Function %s, at file %s:%i\n", status, func, file, line);
    // The log pipes are drained so that the reason and this line reach the log file.
    end_after_fatal_line(status);
}

void fatal_error(const char* func, int line, const char* text, const std::source_location& where) {
    show_error_message(text);
    fatal_exit(where.file_name(), line, func, 1);
}

void run_thread_entry(uint8_t* rdram, uint32_t entry_vram, uint32_t stack_pointer, uint32_t argument) {
    const std::optional<GameRecord> game = current_game();
    DedaraContext ctx;
    init_context(&ctx);
    ctx.r29 = static_cast<int32_t>(stack_pointer);
    ctx.r4 = static_cast<int32_t>(argument);
    if (game && game->thread_start_hook) game->thread_start_hook(rdram, &ctx);
    Func* entry = get_function(entry_vram);
    entry(rdram, &ctx);
}

}  // namespace dedara
