// The display-list walk over a fight-sized F3D frame: 100 model parts, each a pushed
// modelview matrix, combiner, other-mode and texture state, a texture load, 32 vertices and
// 30 triangles, then the pop. Items are commands; BM_GbiWalkNoOp walks the same list through
// a table whose handlers do nothing (only the end command ends it), the cost of the walk alone.
#include "prism/frame/renderer_state.h"
#include "prism/gbi/gbi.h"
#include "prism/rdp/rdp.h"
#include "prism/rsp/rsp_state.h"
#include "testkit/dl_builder.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "model_frame_records.h"

namespace {

// Builds one F3D display list in RDRAM and times the driver walking it, with the real handlers and
// with empty ones. The constructor selects the microcode, plants the model data, encodes the list
// and fills the empty table; run() then clears the workload, draw call and RSP state before
// starting the driver at the list's address. Both benchmarks share that path and differ just in
// the table the driver uses.
constexpr uint32_t kParts = 100;
constexpr uint32_t kVertices = 32;
constexpr uint32_t kTriangles = 30;
constexpr uint32_t kList = 0x100000;

struct GbiFrame {
    std::vector<uint8_t> rdram = std::vector<uint8_t>(0x800000, 0);
    uint32_t mi = 0;
    std::unique_ptr<Prism::RendererState> state =
        std::make_unique<Prism::RendererState>(rdram.data(), &mi, nullptr, rdram.size());
    Prism::DisplayListDriver driver;
    Prism::GbiOpTable noOpTable;
    size_t commands = 0;


    GbiFrame() {
        driver.setRendererState(state.get());
        driver.setFallbackFamily(Prism::kGbiF3D);
        driver.selectMicrocode(0x7F0000, 0x7F8000, true);
        bench_records::plant_model_frame(rdram, kParts, kVertices);
        testkit::DisplayListBuilder b(testkit::GbiFamily::F3D);
        b.colorImage(0, 2, 320, 0x300000).scissor(0, 0, 0, 1280, 960).viewport(0x30000);
        b.matrix(0x10000, true, true, false);
        for (uint32_t p = 0; p < kParts; p++) {
            // The raw command is a block load into tile 7 whose last texel is 0x3FF, so 1024
            // texels. Matrix slot 0 is the projection, so part p uses slot p + 1, 64 bytes each.
            // The second vertex load starts 256 bytes on, after 16 vertices of 16 bytes.
            b.pipeSync()
                .combine(0x127E24, 0xFFFFF3F9)
                .otherMode(false, 3, 29, 0x00552078)
                .texture(0x8000, 0x8000, 0, 0, true)
                .textureImage(0, 2, 1, 0x40000)
                .tile(7, 0, 2, 0, 0)
                .raw(0xF3000000, 0x073FF100)
                .tile(0, 0, 2, 8, 0)
                .tileSize(0, 0, 0, 124, 124)
                .matrix(0x10000 + 64 * (p + 1), false, true, true)
                .vertex(0x20000, 16, 0)
                .vertex(0x20000 + 256, 16, 16);
            for (uint32_t t = 0; t < kTriangles; t++) {
                // Indices run from (0, 1, 2) to (13, 14, 15) and start over at t = 14, so they
                // stay within the first 16 vertices.
                b.triangle(t % 14, t % 14 + 1, t % 14 + 2);
            }
            // Balances the push made by this part's matrix command; without it the stack would
            // grow with each part.
            b.popMatrix();
        }
        b.end();
        b.plant(rdram.data(), kList);
        // Read after end(), so the end command is counted too.
        commands = b.commandCount();

        noOpTable.type = Prism::kGbiF3D;
        noOpTable.handlers.fill([](Prism::RendererState&, uint8_t*&) {});
        // 0xB8 is F3D's end command. A null cursor stops the walk; with an empty handler here it
        // would run on past the list.
        noOpTable.handlers[0xB8] = [](Prism::RendererState&, uint8_t*& cursor) { cursor = nullptr; };
    }

    void run() {
        state->currentWorkload().reset(0);
        state->drawCall = Prism::DrawCall{};
        state->rsp->reset();
        driver.runDisplayList(kList);
    }
};

void BM_GbiWalkF3D(benchmark::State& s) {
    GbiFrame frame;
    for (auto _ : s) {
        frame.run();
        benchmark::DoNotOptimize(frame.state->drawCall.triangleCount);
    }
    s.SetItemsProcessed(int64_t(s.iterations()) * int64_t(frame.commands));
}
BENCHMARK(BM_GbiWalkF3D)->Unit(benchmark::kMicrosecond);

void BM_GbiWalkNoOp(benchmark::State& s) {
    GbiFrame frame;
    // Set after the constructor has selected a microcode. The table is a member of `frame`, so it
    // lives as long as the driver that points to it.
    frame.driver.currentTable = &frame.noOpTable;
    for (auto _ : s) {
        frame.run();
    }
    s.SetItemsProcessed(int64_t(s.iterations()) * int64_t(frame.commands));
}
BENCHMARK(BM_GbiWalkNoOp)->Unit(benchmark::kMicrosecond);

}  // namespace
