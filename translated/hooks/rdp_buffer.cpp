// The RDP-buffer hand-off: `osDpSetNextBuffer` posts its command list to the Gfx Thread.
#include <algorithm>
#include <atomic>
#include <cstdio>

#include "dedara/kit.h"
#include "hooks_internal.h"
#include "translated/hooks/game_hooks.h"
#include "translated/hooks/hook_services.h"

namespace bmk::translated::hooks {

namespace {

// Forwards each RDP command list to the submit_rdp_list service and logs some of them to stderr.
// submit_rdp_buffer numbers the lists from zero, and should_print uses that number, the lines
// printed so far and the dump switches to choose what is logged. Printing does not affect the
// hand-off.
constexpr uint32_t kAlwaysPrinted = 8;
constexpr uint32_t kDumpInterval = 60;
constexpr uint32_t kDumpWindow = 12;
constexpr uint32_t kDumpBytes = 4096;

// Only game threads submit lists, one at a time; atomics keep the counters whole for
// readers on other threads.
std::atomic<uint32_t> g_lines_printed{0};
std::atomic<uint32_t> g_lists_submitted{0};

// The first eight lines are printed with any switches. After that a dump start of 100 selects
// lists 100 to 111, and a start of 0 selects every 60th list.
bool should_print(uint32_t list_index, const HookSwitches& sw) {
    if (g_lines_printed.load(std::memory_order_relaxed) < kAlwaysPrinted) return true;
    if (!sw.rdp_dump) return false;
    if (sw.rdp_dump_from == 0) return list_index % kDumpInterval == 0;
    // The first test keeps the unsigned subtraction from wrapping.
    return list_index >= sw.rdp_dump_from && list_index - sw.rdp_dump_from < kDumpWindow;
}

}  // namespace

void submit_rdp_buffer(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t address = static_cast<uint32_t>(ctx->a0);
    // Drops the segment bits to get the physical address: 0x80123450 becomes 0x00123450.
    const uint32_t start = address & 0x1FFFFFFFu;
    // The size is a 64-bit argument in a2 and a3; a3 holds the low half.
    const uint32_t size = static_cast<uint32_t>(ctx->a3);
    const HookSwitches& sw = hook_switches();
    const uint32_t index = g_lists_submitted.load(std::memory_order_relaxed);

    if (should_print(index, sw)) {
        g_lines_printed.fetch_add(1, std::memory_order_relaxed);
        std::fprintf(stderr, "[bmk] osDpSetNextBuffer(%08X, %X)%s", address, size, sw.rdp_dump ? ":" : "\n");
        if (sw.rdp_dump) {
            // Prints at most 1024 words and leaves out a partial word at the end.
            const uint32_t words = std::min(size, kDumpBytes) / 4;
            for (uint32_t i = 0; i < words; ++i) {
                std::fprintf(stderr, " %08X", dedara::lwu(rdram, static_cast<int32_t>(address + 4 * i)));
            }
            std::fputc('\n', stderr);
        }
    }

    // Counts lists that were not printed too, so the numbers used by the dump window have no gaps.
    g_lists_submitted.fetch_add(1, std::memory_order_relaxed);
    hook_services().submit_rdp_list(start, start + size);
    // Zero in v0 tells the game that the call succeeded.
    ctx->v0 = 0;
}

void clear_v0(uint8_t*, DedaraContext* ctx) { ctx->v0 = 0; }

void reset_rdp_counters() {
    g_lines_printed.store(0);
    g_lists_submitted.store(0);
}

}  // namespace bmk::translated::hooks
