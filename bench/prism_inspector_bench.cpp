// The inspector's per-frame work that grows with the scene: the debug-draw context's end of
// frame with the back-to-front sort of its primitives, and the call picking's walk over every
// triangle of a frame.
#include "prism/frame/workload.h"
#include "prism/inspector/debug_draw.h"
#include "prism/inspector/debugger.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

// Stresses two inspector tasks with synthetic scenes of adjustable size. The first refills a
// debug-draw context with random triangles, lines and points on each pass and lets endFrame() sort
// them. The second builds a workload once, with draw calls, face indices and screen positions that
// agree with each other, then repeats a pick at a point outside its triangles, so the search gets
// no early hit.
void BM_DebugDrawSortedFrame(benchmark::State& state) {
    const uint32_t primitives = uint32_t(state.range(0));
    Prism::DebugDrawContext context;
    // Lives outside the loop, so the random sequence continues and each frame brings new positions
    // to sort.
    uint32_t seed = 1;
    auto next = [&seed] { return Prism::lcgNext(seed) * 100.0f; };
    for (auto _ : state) {
        context.reset();
        for (uint32_t p = 0; p < primitives; p++) {
            const uint32_t kind = p % 3;
            // Kind 0 takes three vertices, kind 1 two and kind 2 one, so each list receives whole
            // primitives.
            const uint32_t vertices = 3 - kind;
            for (uint32_t v = 0; v < vertices; v++) {
                Prism::DebugDrawVertex vertex;
                vertex.position[0] = next();
                vertex.position[1] = next();
                vertex.position[2] = next();
                context.sortedLists[kind]->vertices.push(vertex);
            }
        }
        context.endFrame();
        benchmark::DoNotOptimize(context.drawLists.size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * primitives);
}
BENCHMARK(BM_DebugDrawSortedFrame)->Arg(1000)->Arg(30000);

// A frame of `calls` perspective calls of 10 triangles each, none under the cursor.
void BM_DebuggerPickMiss(benchmark::State& state) {
    const uint32_t calls = uint32_t(state.range(0));
    Prism::Workload workload;
    workload.addFramebufferPair(0x100000, 0, 2, 320, 0x200000);
    Prism::FramebufferPair& pair = workload.currentFramebufferPair();
    pair.addProjection(0, 1);
    for (uint32_t c = 0; c < calls; c++) {
        Prism::DrawCall call;
        call.callIndex = workload.drawCallCount++;
        call.triangleCount = 10;
        pair.addDrawCall(call);
        // Set on the stored call, found by index c because each pass adds exactly one. Ten
        // triangles use 30 indices, so call 2 starts at 60.
        pair.projections[0].drawCalls[c].faceStart = c * 30;
        for (uint32_t t = 0; t < 10; t++) {
            // x stays within 0 to 299 and the legs are 8 long, so triangles cover y from 0 to 8.
            // The pick at (160, 200) is inside their x range but far below them.
            const float x = float((c * 10 + t) % 300);
            // Taken before the three pushes, so it is the index of this triangle's first vertex.
            const uint32_t first = uint32_t(workload.screenPositions.size());
            workload.screenPositions.push_back({x, 0.0f, 0.5f, 0.0f});
            workload.screenPositions.push_back({x + 8.0f, 0.0f, 0.5f, 0.0f});
            workload.screenPositions.push_back({x, 8.0f, 0.5f, 0.0f});
            workload.faceIndices.insert(workload.faceIndices.end(), {first, first + 1, first + 2});
        }
    }
    Prism::Debugger debugger;
    for (auto _ : state) {
        debugger.pickCalls(workload, 160.0f, 200.0f);
        benchmark::DoNotOptimize(debugger.popupCalls.size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * calls * 10);
}
BENCHMARK(BM_DebuggerPickMiss)->Arg(300)->Arg(3000);

}  // namespace
