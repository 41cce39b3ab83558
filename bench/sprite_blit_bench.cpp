// The sprite blitter drawing a 64 x 96 image unscaled in mode 0 (both planes, two-cycle)
// and in mode 1 (the shadow: the 8-bit plane only, at a third of the height).
#include <benchmark/benchmark.h>

#include "dedara/kit.h"
#include "testkit/context_builder.h"
#include "testkit/rdram_fixture.h"
#include "translated/mainloop/mainloop_ram.h"
#include "translated/sprites/sprite_blit.h"
#include "translated/sprites/sprites_ram.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::sprites_ram;

// Plants one image entry and the display list table in emulated memory, then blits that image
// repeatedly. set_up() runs once, and each iteration restores only the list pointer and the
// arguments.
constexpr uint32_t kList = 0x80100000u;
constexpr uint32_t kSlot = 3;

void set_up(uint8_t* rd) {
    testkit::reset_runtime_state();
    auto w32 = [rd](uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); };
    auto w16 = [rd](uint32_t a, uint32_t v) { dedara::sh(rd, static_cast<int32_t>(a), v); };
    w32(mainloop::kDisplayListBufferTable, kList);
    w32(mainloop::kDisplayListBufferTable + 4, kList + mainloop::kDisplayListBufferSize);
    // Entries are indexed by slot, so this must use the same slot that is stored in
    // kImageSlotIndex below. The entry's first two words are the addresses of the two planes, 256
    // KiB apart.
    const uint32_t e = kSegmentEntry + kSegmentEntrySize * kSlot;
    w32(e, 0x80200000u);
    w32(e + 4, 0x80240000u);
    w16(e + 0x08, 32);
    w16(e + 0x0A, 0);
    w16(e + 0x0E, 96);
    w16(e + 0x10, 64);
    w32(kImageSlotIndex, kSlot);
}

void BM_SpriteBlit(benchmark::State& state) {
    uint8_t* rd = testkit::rdram();
    set_up(rd);
    const uint32_t mode = static_cast<uint32_t>(state.range(0));
    for (auto _ : state) {
        // Rewinds the list to its start, so each blit begins from the same place and the list
        // can't grow through the buffer as iterations add up.
        dedara::sw(rd, static_cast<int32_t>(mainloop::kDisplayListPointer), kList);
        testkit::ContextBuilder ctx(rd);
        // The first argument is the address of the list pointer, not of the list. Positions carry
        // 12 fraction bits, so 160 * 4096 is 160 pixels, and a scale of 0x1000 is 1.
        ctx.arg(0, mainloop::kDisplayListPointer).arg(1, 160 * 4096).arg(2, 200 * 4096).arg(3, 0x1000).arg(4, 0x1000);
        ctx.arg(5, mode).arg(6, 0).arg(7, 0);
        sprite_blit(rd, ctx);
    }
    state.SetItemsProcessed(state.iterations());  // blits
    testkit::reset_runtime_state();
}
BENCHMARK(BM_SpriteBlit)->Arg(0)->Arg(1);

}  // namespace
