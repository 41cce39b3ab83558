// The RSP state's geometry path over a fight-sized frame: 100 model parts, each a pushed
// modelview matrix, a load of 32 lit, fogged vertices and 30 triangles into the workload.
// Items are vertices (BM_RspModelFrame) or triangles (BM_RspTriangles).
#include "prism/frame/renderer_state.h"
#include "prism/rsp/rsp_state.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "model_frame_records.h"

namespace {

// Feeds a synthetic model through the RSP state and collects the result in the current workload.
// RspFrame owns the RDRAM and the renderer state built on it; beginTask must come before any
// drawing, as it resets the workload and sets the flags, matrices and lights. BM_RspModelFrame
// repeats the setup in each iteration, while BM_RspTriangles does it once and times triangles
// alone.
constexpr uint32_t kParts = 100;
constexpr uint32_t kVertices = 32;
constexpr uint32_t kTriangles = 30;

struct RspFrame {
    // rdram and mi must stay ahead of state: members initialise in declaration order, and state is
    // constructed from their addresses.
    std::vector<uint8_t> rdram = std::vector<uint8_t>(0x800000, 0);
    uint32_t mi = 0;
    std::unique_ptr<Prism::RendererState> state =
        std::make_unique<Prism::RendererState>(rdram.data(), &mi, nullptr, rdram.size());


    RspFrame() {
        bench_records::plant_model_frame(rdram, kParts, kVertices);
        // RDRAM bytes are stored swapped within each 32-bit word, hence the ^ 3: address 0x30010
        // is index 0x30013, and 0x3001A is 0x30019.
        rdram[(0x30010 + 0) ^ 3] = 200;
        rdram[(0x30010 + 10) ^ 3] = 127;
    }

    void beginTask() {
        Prism::RspState& rsp = *state->rsp;
        state->currentWorkload().reset(0);
        rsp.reset();
        Prism::MicrocodeConstants f3d;
        f3d.cullBothMask = 0x3000;
        f3d.cullFrontMask = 0x1000;
        f3d.projectionFlag = 1;
        f3d.loadFlag = 2;
        f3d.pushFlag = 4;
        rsp.setGBI(f3d);
        // 1 | 2 is projectionFlag with loadFlag as set above. The address, 0x11900, is the slot
        // just after the 100 model matrices of 64 bytes.
        rsp.matrix(0x10000 + 64 * kParts, 1 | 2);
        rsp.setViewport(0x30000);
        rsp.setGeometryMode(0x00020000 | 0x00010000 | 0x2000);
        rsp.setLightCount(1);
        rsp.setLight(0, 0x30010);
        rsp.setLight(1, 0x30010);
        rsp.setTexture(0, 0, 1, 0x8000, 0x8000);
    }

    void drawParts() {
        Prism::RspState& rsp = *state->rsp;
        for (uint32_t part = 0; part < kParts; part++) {
            // 4 | 2 pushes and loads; the popMatrix below undoes the push, so the stack does not
            // deepen from part to part.
            rsp.matrix(0x10000 + 64 * part, 4 | 2);
            rsp.setVertex(0x20000, kVertices, 0);
            for (uint32_t t = 0; t < kTriangles; t++) {
                // The last triangle uses vertices 29, 30 and 31, the end of the 32 loaded; more
                // triangles would need more vertices.
                rsp.drawIndexedTri(t, t + 1, t + 2);
            }
            rsp.popMatrix(1);
        }
        state->flush();
    }
};

void BM_RspModelFrame(benchmark::State& bench) {
    RspFrame frame;
    for (auto _ : bench) {
        frame.beginTask();
        frame.drawParts();
        benchmark::DoNotOptimize(frame.state->currentWorkload().faceIndices.data());
    }
    bench.SetItemsProcessed(int64_t(bench.iterations()) * kParts * kVertices);
}
BENCHMARK(BM_RspModelFrame);

void BM_RspTriangles(benchmark::State& bench) {
    RspFrame frame;
    frame.beginTask();
    frame.state->rsp->setVertex(0x20000, kVertices, 0);
    Prism::Workload& w = frame.state->currentWorkload();
    for (auto _ : bench) {
        w.faceIndices.clear();
        for (uint32_t t = 0; t < 1000; t++) {
            frame.state->rsp->drawIndexedTri(t % kTriangles, t % kTriangles + 1, t % kTriangles + 2);
        }
        benchmark::DoNotOptimize(w.faceIndices.data());
    }
    bench.SetItemsProcessed(int64_t(bench.iterations()) * 1000);
}
BENCHMARK(BM_RspTriangles);

}  // namespace
