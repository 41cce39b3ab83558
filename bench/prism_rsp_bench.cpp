// The RSP state's geometry path over a fight-sized frame: 100 model parts, each a pushed
// modelview matrix, a load of 32 lit, fogged vertices and 30 triangles into the workload.
// Items are vertices (BM_RspModelFrame) or triangles (BM_RspTriangles).
#include "prism/frame/renderer_state.h"
#include "prism/rsp/rsp_state.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kParts = 100;
constexpr uint32_t kVertices = 32;
constexpr uint32_t kTriangles = 30;

struct RspFrame {
    std::vector<uint8_t> rdram = std::vector<uint8_t>(0x800000, 0);
    uint32_t mi = 0;
    std::unique_ptr<Prism::RendererState> state =
        std::make_unique<Prism::RendererState>(rdram.data(), &mi, nullptr, rdram.size());

    void setHalf(uint32_t address, uint16_t value) {
        rdram[address ^ 3] = uint8_t(value >> 8);
        rdram[(address + 1) ^ 3] = uint8_t(value);
    }

    RspFrame() {
        // Fixed-point matrices: identity-like with a translation per part at 0x10000 + 64 i.
        for (uint32_t i = 0; i <= kParts; i++) {
            const uint32_t base = 0x10000 + 64 * i;
            for (uint32_t d = 0; d < 4; d++) {
                setHalf(base + 2 * (5 * d), 1);
            }
            setHalf(base + 2 * 12, uint16_t(i));
            setHalf(base + 2 * 14, uint16_t(-200));
        }
        // Vertices on a small grid with normals.
        for (uint32_t v = 0; v < kVertices; v++) {
            const uint32_t a = 0x20000 + 16 * v;
            setHalf(a, uint16_t(v % 8 * 10));
            setHalf(a + 2, uint16_t(v / 8 * 10));
            setHalf(a + 8, uint16_t(v * 32));
            setHalf(a + 10, uint16_t(v * 16));
            rdram[(a + 12) ^ 3] = 0;
            rdram[(a + 14) ^ 3] = 127;
        }
        // A viewport of 320 x 240 and a light.
        const int16_t viewport[8] = {640, 480, 511, 0, 640, 480, 511, 0};
        for (uint32_t i = 0; i < 8; i++) {
            setHalf(0x30000 + 2 * i, uint16_t(viewport[i]));
        }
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
            rsp.matrix(0x10000 + 64 * part, 4 | 2);
            rsp.setVertex(0x20000, kVertices, 0);
            for (uint32_t t = 0; t < kTriangles; t++) {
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
