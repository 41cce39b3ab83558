// The game side of a frame: TMEM loads recorded by their commands and replayed into TMEM
// (32 x 32 16-bit tiles, 64 x 64 8-bit tiles wrapping past TMEM's end, blocks and palettes),
// and dirty-state applications deriving the tiles of two-texture draws. Items are loads (or
// applications).
#include "prism/frame/renderer_state.h"
#include "prism/rdp/rdp.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Calls RDP methods directly on a renderer over 8 MB of patterned RDRAM, with no display list in
// between. One benchmark issues load commands, then walks the operations they left in the workload
// and performs the copies. The other changes one tile size per pass, applies the dirty state and
// flushes a draw. Both make the workload collect records, so the first clears its list on every
// pass and the second resets the workload after 4096 applications.
struct Frame {
    std::vector<uint8_t> rdram = std::vector<uint8_t>(0x800000, 0x5A);
    uint32_t mi = 0;
    // Takes pointers to `rdram` and `mi`, so it must stay declared after them: members are built
    // in order and destroyed in reverse.
    std::unique_ptr<Prism::RendererState> state =
        std::make_unique<Prism::RendererState>(rdram.data(), &mi, nullptr, rdram.size());
};

void BM_TmemLoadsRecordAndReplay(benchmark::State& bench) {
    Frame frame;
    Prism::RDP& rdp = *frame.state->rdp;
    Prism::Workload& workload = frame.state->currentWorkload();
    constexpr uint32_t kLoads = 400;
    for (auto _ : bench) {
        workload.loadOperations.clear();
        for (uint32_t i = 0; i < kLoads; i++) {
            const uint32_t address = 0x100000 + (i % 64) * 0x1000;
            switch (i % 4) {
            case 0:
                rdp.setTextureImage(0, 2, 32, address);
                rdp.setTile(7, 0, 2, 8, 0, 0, 0, 0, 0, 0, 0, 0);
                rdp.loadTile(7, 0, 0, 31 << 2, 31 << 2);
                break;
            case 1:
                rdp.setTextureImage(0, 1, 64, address);
                // TMEM word 128 is byte 1024, and 64 x 64 texels of one byte take 4096 bytes, so
                // the last 1024 land back at the start of the 4 KB.
                rdp.setTile(7, 0, 1, 8, 128, 0, 0, 0, 0, 0, 0, 0);
                rdp.loadTile(7, 0, 0, 63 << 2, 63 << 2);
                break;
            case 2:
                rdp.setTextureImage(0, 2, 1, address);
                rdp.setTile(7, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0);
                rdp.loadBlock(7, 0, 0, 1023, 256);
                break;
            default:
                rdp.setTextureImage(0, 2, 1, address);
                rdp.setTile(7, 0, 0, 0, 256, 0, 0, 0, 0, 0, 0, 0);
                rdp.loadTLUT(7, 0, 0, 255 << 2, 0);
                break;
            }
        }
        // By now tile 7 holds just its latest setting, so the copies use the tile and image stored
        // in each operation. The order matters because loads overlap in TMEM.
        for (const Prism::LoadOperation& op : workload.loadOperations) {
            switch (op.type) {
            case Prism::LoadType::Tile: rdp.copyTileToTmem(op.tile, op.textureImage, false); break;
            case Prism::LoadType::Block: rdp.copyBlockToTmem(op.tile, op.textureImage, false); break;
            case Prism::LoadType::TLUT: rdp.copyTlutToTmem(op.tile, op.textureImage, false); break;
            }
        }
        benchmark::DoNotOptimize(rdp.tmem.data());
    }
    bench.SetItemsProcessed(int64_t(bench.iterations()) * kLoads);
}
BENCHMARK(BM_TmemLoadsRecordAndReplay);

void BM_ApplyDirtyStateTwoTiles(benchmark::State& bench) {
    Frame frame;
    Prism::RendererState& state = *frame.state;
    Prism::RDP& rdp = *state.rdp;
    rdp.setColorImage(0, 2, 320, 0x300000);
    rdp.applyPendingFramebufferChange();
    // 2-cycle: TEXEL0 in cycle 1, TEXEL1 in cycle 1's alpha.
    rdp.setCombine((uint64_t(0xFFFFFFFF) << 32) | 0xFC000000u | (1u << 20) | (2u << 9) | 31u);
    rdp.setOtherMode(1u << 20, 0);
    rdp.setTile(0, 0, 2, 8, 0, 0, 2, 0, 5, 5, 0, 0);
    rdp.setTile(1, 0, 1, 8, 256, 0, 0, 1, 6, 6, 1, 1);
    state.drawCall.textureOn = 1;
    uint64_t applications = 0;
    for (auto _ : bench) {
        // The last argument steps through 0, 4, 8 up to 124 and back to 0, so two passes in a row
        // never set the same size.
        rdp.setTileSize(0, 0, 0, 31 << 2, uint16_t((applications & 31) << 2));
        state.applyDirtyState();
        state.drawCall.triangleCount = 2;
        state.flush();
        if (++applications % 4096 == 0) {
            state.currentWorkload().reset(applications);
            // The reset drops the workload's contents, so the framebuffer change is applied again,
            // as before the loop, ahead of the next draw.
            rdp.applyPendingFramebufferChange();
        }
    }
    bench.SetItemsProcessed(int64_t(bench.iterations()));
}
BENCHMARK(BM_ApplyDirtyStateTwoTiles);

}  // namespace
