/*
 * Runs the debugger's main view: its controls, the frame statistics, the highlight colour of each
 * draw call, and the popup that picks one call out of several. draw first has colourCalls give
 * every call its base colour and then draws the panels, which may replace that colour for hovered
 * items. The popup shares state with it: the hovered indices keep colourCalls from overwriting the
 * popup's highlight, and `openSelection` makes the panels open the path to the chosen call. draw
 * clears that flag once the panels have used it.
 */
#include "prism/inspector/debugger.h"

#include "prism/inspector/debugger_panels.h"

#include "prism/common/geometry.h"
#include "prism/textures/texture_dump_json.h"

#include <SDL_scancode.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <climits>

namespace Prism {

namespace {

uint32_t pack(float r, float g, float b, float a) { return packRGBA8({r, g, b, a}); }

const uint32_t kHoverColor = pack(1.0f, 0.0f, 1.0f, 0.5f);
const uint32_t kGreyColor = pack(0.25f, 0.25f, 0.25f, 0.5f);
const uint32_t kNoneNativeColor = pack(0.75f, 0.25f, 0.25f, 0.5f);
const uint32_t kSomeNativeColor = pack(0.25f, 0.25f, 0.75f, 0.5f);
const uint32_t kAllNativeColor = pack(0.25f, 0.75f, 0.25f, 0.5f);

// ImGui's sliders take a signed int, so a count above INT_MAX is capped instead of turning
// negative.
int32_t toInt(uint64_t value) { return value > uint64_t(INT_MAX) ? INT_MAX : int32_t(value); }

}  // namespace

uint32_t DebuggerColors::hover() { return kHoverColor; }
uint32_t DebuggerColors::grey() { return kGreyColor; }

std::string framebufferPairLabel(uint32_t pairIndex) { return "Framebuffers #" + std::to_string(pairIndex); }

// Indices out of range give type 0 and so "Unknown", with no read past the vectors. Type 3 at
// index 2 gives "Rectangle #2".
std::string projectionLabel(const Workload& workload, uint32_t pairIndex, uint32_t projectionIndex) {
    uint32_t type = 0;
    if (pairIndex < workload.framebufferPairs.size() &&
        projectionIndex < workload.framebufferPairs[pairIndex].projections.size()) {
        type = workload.framebufferPairs[pairIndex].projections[projectionIndex].type;
    }
    const char* name = "Unknown";
    switch (type) {
        case 1: name = "Perspective"; break;
        case 2: name = "Orthographic"; break;
        case 3: name = "Rectangle"; break;
        case 4: name = "Triangle"; break;
        default: break;
    }
    return std::string(name) + " #" + std::to_string(projectionIndex);
}

// The table follows the workload's draw call count, and entries added by a resize start at 0. The
// pointer is good only until the next resize, and is null when the call's index lies outside the
// table, so callers test it.
uint32_t* Debugger::highlightColorOf(const Workload& workload, const ProjectionDrawCall& call) {
    if (highlightColors.size() != workload.drawCallCount) {
        highlightColors.resize(workload.drawCallCount, 0);
    }
    const uint32_t index = call.drawCall.callIndex;
    return index < highlightColors.size() ? &highlightColors[index] : nullptr;
}

// Hashed without a window's ID stack, so the popup has the same ID whichever window asks for it.
ImGuiID Debugger::callIndicesPopupId() { return ImHashStr(kCallIndicesPopup); }

// While a selection is pending, nodes off its path are closed as well as those on it opened.
// Otherwise the user's own open and closed nodes are left alone.
bool Debugger::forceSelectionOpenState(bool onSelectedPath) const {
    if (!openSelection) {
        return false;
    }
    ImGui::SetNextItemOpen(onSelectedPath, 0);
    return onSelectedPath;
}

uint32_t Debugger::callColour(const Workload& workload, const Projection& projection, const DrawCall& call) const {
    if (viewNativeSamplers) {
        if (call.tileCount == 0) {
            return kGreyColor;
        }
        // Tiles past the end of rdpTiles don't count as native, so a run cut short can't get the
        // all-native colour. Two native tiles out of three give the mixed colour.
        uint32_t native = 0;
        for (uint64_t t = call.tileStart; t < uint64_t(call.tileStart) + call.tileCount && t < workload.rdpTiles.size();
             t++) {
            native += workload.rdpTiles[t].nativeSampler != 0 ? 1 : 0;
        }
        return native == call.tileCount ? kAllNativeColor : (native > 0 ? kSomeNativeColor : kNoneNativeColor);
    }
    if (viewTransformGroups && projection.usesWorldVertices()) {
        uint32_t group = 0;
        if (call.minWorldIndex < workload.worldMatrixGroupIndices.size()) {
            const uint32_t groupIndex = workload.worldMatrixGroupIndices[call.minWorldIndex];
            if (groupIndex < workload.matrixGroups.size()) {
                group = workload.matrixGroups[groupIndex].id;
            }
        }
        if (group == 0) {
            return kGreyColor;
        }
        // The seed is the group's ID, so a group keeps its colour from frame to frame. Calls with
        // ID 0xFFFFFFFF would all look alike, so their matrix index is the seed instead; they come
        // out blue and the other groups red. lcgNext advances the state, so the order of the two
        // calls matters.
        uint32_t state = group == 0xFFFFFFFFu ? uint32_t(call.minWorldIndex) : group;
        const float r1 = lcgNext(state);
        const float r2 = lcgNext(state);
        if (group == 0xFFFFFFFFu) {
            return pack(0.0f, 0.25f * r2, 0.25f + 0.75f * r1, 0.5f);
        }
        return pack(0.25f + 0.75f * r2, 0.25f * r1, 0.0f, 0.5f);
    }
    // With no view on, 0 replaces whatever colour an earlier frame left in the table.
    return 0;
}

// The three counters are added to, not set, so the caller passes them in as zero.
void Debugger::colourCalls(Workload& workload, uint32_t& drawCalls, uint32_t& triangles, uint32_t& rdramSyncs) {
    const uint32_t pairCount = std::min<uint32_t>(workload.pairCount, uint32_t(workload.framebufferPairs.size()));
    for (uint32_t p = 0; p < pairCount; p++) {
        const FramebufferPair& pair = workload.framebufferPairs[p];
        if (int64_t(p) == viewFramebufferIndex) {
            viewedFramebufferAddress = viewDepthBuffer ? pair.depthAddress : pair.colorAddress;
        }
        // The last pair counts once whether or not it needs a resolve: three pairs of which only
        // the first needs one give 2.
        if (pair.needsResolve != 0 || p + 1 == pairCount) {
            rdramSyncs++;
        }
        const uint32_t projectionCount = std::min<uint32_t>(pair.projectionCount, uint32_t(pair.projections.size()));
        for (uint32_t j = 0; j < projectionCount; j++) {
            const Projection& projection = pair.projections[j];
            const uint32_t callCount = std::min<uint32_t>(projection.drawCount, uint32_t(projection.drawCalls.size()));
            drawCalls += callCount;
            for (uint32_t c = 0; c < callCount; c++) {
                const ProjectionDrawCall& entry = projection.drawCalls[c];
                triangles += entry.drawCall.triangleCount;
                // The popup has already given this call its hover colour, which the base colour
                // would overwrite.
                if (p == hoveredPairIndex && j == hoveredProjectionIndex && c == hoveredCallIndex) {
                    continue;
                }
                if (uint32_t* colour = highlightColorOf(workload, entry)) {
                    *colour = callColour(workload, projection, entry.drawCall);
                }
            }
        }
    }
}

void Debugger::draw(const VIRegisterWords& viRegisters, Workload& workload, FramebufferStore& framebufferStore,
                    TextureCache* textureCache, DrawCallKey& key, bool& createPreset) {
    createPreset = false;
    hashPanelContext = TextureHashPanelContext{textureCache, "Replace directory only", "Replace outdated",
                                               "Replace error"};
    ImGui::BeginChild("##debugger", ImVec2(0.0f, 0.0f), false, 0);

    if (ImGui::Button(paused ? "Resume (F4)" : "Pause (F4)") || ImGui::IsKeyPressed(SDL_SCANCODE_F4, true)) {
        paused = !paused;
    }

    const uint32_t pairCount = std::min<uint32_t>(workload.pairCount, uint32_t(workload.framebufferPairs.size()));
    const int32_t lastPair = int32_t(pairCount) - 1;
    ImGui::SliderInt("View Framebuffer", &viewFramebufferIndex, -1, lastPair, "%d", 0);
    // The index is kept between frames and this one may have fewer pairs: 5 becomes 2 with three
    // pairs, and -1, no framebuffer, with none.
    viewFramebufferIndex = std::min(viewFramebufferIndex, lastPair);
    ImGui::SameLine();
    ImGui::BeginDisabled(viewFramebufferIndex < 0);
    ImGui::Checkbox("View Depth Buffer", &viewDepthBuffer);
    ImGui::EndDisabled();

    const int32_t callLimit = toInt(workload.drawCallCount);
    ImGui::SliderInt("View Draw Call", &viewDrawCallIndex, -1, callLimit, "%d", 0);
    viewDrawCallIndex = std::min(viewDrawCallIndex, callLimit);

    ImGui::SliderFloat("Interpolation Weight", &interpolationWeight, 0.0f, 1.0f, "%.3f", 0);
    ImGui::Checkbox("View Transform Groups", &viewTransformGroups);
    ImGui::Checkbox("View Native Samplers", &viewNativeSamplers);
    ImGui::NewLine();

    uint32_t drawCalls = 0;
    uint32_t triangles = 0;
    uint32_t rdramSyncs = 0;
    // Has to come before the panels, which write the hover colour over these base colours.
    colourCalls(workload, drawCalls, triangles, rdramSyncs);

    ImGui::Text("Frame stats");
    ImGui::Text("Draw calls: %u", drawCalls);
    ImGui::Text("Triangles: %u", triangles);
    ImGui::Text("Framebuffer Pairs: %u", pairCount);
    ImGui::Text("RDRAM Synchronizations: %u", rdramSyncs);
    ImGui::NewLine();

    if (ImGui::Checkbox("Free Camera Enabled", &camera.enabled) && camera.enabled) {
        enableFreeCamera(workload);
    }

    drawDebuggerPanels(*this, viRegisters, workload, framebufferStore, key, createPreset);

    ImGui::EndChild();
    // The selection is forced for one pass only; left set, it would undo the user's own opening
    // and closing of nodes in each frame.
    openSelection = false;
}

void Debugger::enableFreeCamera(const Workload& workload) {
    camera.enabled = true;
    const uint32_t pairCount = std::min<uint32_t>(workload.pairCount, uint32_t(workload.framebufferPairs.size()));
    for (uint32_t p = 0; p < pairCount; p++) {
        const FramebufferPair& pair = workload.framebufferPairs[p];
        const uint32_t projectionCount = std::min<uint32_t>(pair.projectionCount, uint32_t(pair.projections.size()));
        for (uint32_t j = 0; j < projectionCount; j++) {
            if (pair.projections[j].type == 1) {
                initFreeCamera(workload, p, j);
                // Leaves only the projection loop, so initFreeCamera runs for the first type 1
                // projection of each pair that has one, in pair order.
                break;
            }
        }
    }
}

bool Debugger::drawCallIndicesPopup(const Workload& workload) {
    hoveredPairIndex = kNoCall;
    hoveredProjectionIndex = kNoCall;
    hoveredCallIndex = kNoCall;
    // The first test is false only when a popup is open below the current level, which spares
    // BeginPopupEx otherwise. When either test ends the method here, EndPopup must not be called,
    // and the list of calls is dropped.
    if (GImGui->OpenPopupStack.Size <= GImGui->BeginPopupStack.Size ||
        !ImGui::BeginPopupEx(callIndicesPopupId(), ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                                       ImGuiWindowFlags_NoSavedSettings)) {
        popupCalls.clear();
        return openSelection;
    }
    const uint32_t pairCount = std::min<uint32_t>(workload.pairCount, uint32_t(workload.framebufferPairs.size()));
    // The workload may have changed since the entries were collected, so each index is checked
    // again and a stale entry is skipped.
    for (const CallIndices& entry : popupCalls) {
        if (entry.pairIndex >= pairCount) {
            continue;
        }
        const FramebufferPair& pair = workload.framebufferPairs[entry.pairIndex];
        if (entry.projectionIndex >= std::min<uint32_t>(pair.projectionCount, uint32_t(pair.projections.size()))) {
            continue;
        }
        const Projection& projection = pair.projections[entry.projectionIndex];
        if (entry.callIndex >= std::min<uint32_t>(projection.drawCount, uint32_t(projection.drawCalls.size()))) {
            continue;
        }
        const std::string label = framebufferPairLabel(entry.pairIndex) + " - " +
                                  projectionLabel(workload, entry.pairIndex, entry.projectionIndex) + " - Call #" +
                                  std::to_string(entry.callIndex);
        const bool clicked = ImGui::Selectable(label.c_str(), false, 0, ImVec2(0.0f, 0.0f));
        if (ImGui::IsItemHovered()) {
            if (uint32_t* colour = highlightColorOf(workload, projection.drawCalls[entry.callIndex])) {
                *colour = kHoverColor;
            }
            hoveredPairIndex = entry.pairIndex;
            hoveredProjectionIndex = entry.projectionIndex;
            hoveredCallIndex = entry.callIndex;
        }
        if (clicked) {
            selectedPairIndex = entry.pairIndex;
            selectedProjectionIndex = entry.projectionIndex;
            selectedCallIndex = entry.callIndex;
            // -1 matches no load or tile, so only the path down to the call itself is opened.
            selectedLoadIndex = -1;
            selectedTileIndex = -1;
            openSelection = true;
            ImGui::CloseCurrentPopup();
            break;
        }
    }
    ImGui::EndPopup();
    return openSelection;
}

}  // namespace Prism
