#pragma once
// Shared by the 2D layer's tests.
#include "testkit/testkit.h"
#include "translated/drawing/layer_2d.h"

namespace layer_2d_test {

// The swizzled leading stores of the span fill continue at its tail entry through the
// function table, which the fixture leaves empty: route that address to the routine.
inline void route_span_fill_tail(testkit::Fakes& fakes) {
    fakes.add(0x80032274u, [](uint8_t* rd, DedaraContext* ctx) { bmk::translated::span_fill_tail(rd, ctx); });
}

}  // namespace layer_2d_test
