#pragma once
// Shared by the files of the Debugger tab's panels.
#include "prism/inspector/debugger_panels.h"
#include "prism/rsp/matrix_group.h"

#include <cstdint>

namespace Prism {

namespace panels {

// One text item, formatted like printf.
void textLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
// `label` with "%s", then `name` on the same line.
void labelled(const char* label, const std::string& name);
// "0x%08X (POS %u ROT %u ...)" of a transform group.
void groupLine(const MatrixGroup& group);
// The four rows of a matrix, each "%f %f %f %f", indented.
void matrixRows(const float4x4& matrix);

// What the tree hands down to a projection's draw calls.
struct TreeContext {
    Debugger& debugger;
    Workload& workload;
    FramebufferStore& framebufferStore;
    DrawCallKey& key;
    bool& createPreset;
};

// The call headers of an open projection and the panel of every open call.
void drawCalls(const TreeContext& context, uint32_t pairIndex, uint32_t projectionIndex, bool highlightAll,
               bool projectionOnPath);

}  // namespace panels

}  // namespace Prism
