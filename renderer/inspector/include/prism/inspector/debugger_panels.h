#pragma once
// The panels of the Debugger tab below its controls: the frame panels (VI registers,
// warnings, S2D commands, fog, lights, lookAt and modify lists) and the tree of framebuffer
// pairs, their operations, projections and draw calls with each call's geometry, loads,
// tiles and RDP state.
//
// Every index the panels take from the workload's records is checked against the list it
// points into; an item outside its list shows nothing.
#include "prism/inspector/debugger.h"

#include <cstdint>
#include <string>

namespace Prism {

// "G_IM_FMT_RGBA", "G_IM_FMT_CI", "G_IM_FMT_IA", "G_IM_FMT_I", else "Unknown (n)".
std::string pixelFormatName(uint32_t fmt);
// "G_IM_SIZ_4b" ... "G_IM_SIZ_32b", else "Unknown (n)".
std::string pixelSizeName(uint32_t siz);
// "G_TX_WRAP", "G_TX_MIRROR", "G_TX_CLAMP", "G_TX_MIRROR | G_TX_CLAMP", else "Unknown (n)".
std::string texAddressingName(uint32_t mode);

// The frame panels, then an empty line and the framebuffer-pair tree (the tab's last step
// before its child region ends).
void drawDebuggerPanels(Debugger& debugger, const VIRegisterWords& viRegisters, Workload& workload,
                        FramebufferStore& framebufferStore, DrawCallKey& key, bool& createPreset);

}  // namespace Prism
