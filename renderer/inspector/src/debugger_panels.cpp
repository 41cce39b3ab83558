/*
 * Draws the frame inspector's ImGui panels: the video registers, the frame-wide lists, and a tree
 * of framebuffer pairs, projections and calls. The frame panels run first and the tree second,
 * both on the same Debugger and Workload. A clicked warning stores a selection in the Debugger,
 * which the tree compares with its own indices to find the headers on the selected path. Hovering
 * a pair, projection or S2D header writes the hover colour to the calls beneath it. Stored counts
 * are clamped to their vectors before indexing, and ImGui pushes, indents and open tree nodes must
 * stay balanced.
 */
#include "prism/inspector/debugger_panels.h"

#include "debugger_panels_internal.h"
#include "prism/gpu/thread_utils.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <vector>

namespace Prism {

namespace panels {

// Formats into a string first and hands ImGui the finished range, so ImGui does no formatting of
// its own and a percent sign in an argument is shown as it is.
void textLine(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = formatStringV(format, args);
    va_end(args);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
}

void labelled(const char* label, const std::string& name) {
    // Both strings go through "%s" because textLine treats its first argument as a format.
    textLine("%s", label);
    ImGui::SameLine();
    textLine("%s", name.c_str());
}

// Reads twelve mode bytes, so modes must hold at least that many, in the order of the names in the
// format string.
void groupLine(const MatrixGroup& g) {
    const uint8_t* m = g.modes;
    textLine("0x%08X (POS %u ROT %u SCA %u SKEW %u PERSP %u VERT %u TC %u TILE %u LOOKAT %u ORDER %u ASPECT %u EDIT %u)",
             g.id, m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11]);
}

void matrixRows(const float4x4& matrix) {
    ImGui::Indent();
    for (const float4& row : matrix.rows) {
        textLine("%f %f %f %f", row.x, row.y, row.z, row.w);
    }
    ImGui::Unindent();
}

}  // namespace panels

using panels::labelled;
using panels::textLine;

// The three name functions return text for unnamed codes too, so callers need no range check: 7
// gives "Unknown (7)".
std::string pixelFormatName(uint32_t fmt) {
    switch (fmt) {
        case 0: return "G_IM_FMT_RGBA";
        case 2: return "G_IM_FMT_CI";
        case 3: return "G_IM_FMT_IA";
        case 4: return "G_IM_FMT_I";
        default: return formatString("Unknown (%d)", int(fmt));
    }
}

std::string pixelSizeName(uint32_t siz) {
    switch (siz) {
        case 0: return "G_IM_SIZ_4b";
        case 1: return "G_IM_SIZ_8b";
        case 2: return "G_IM_SIZ_16b";
        case 3: return "G_IM_SIZ_32b";
        default: return formatString("Unknown (%d)", int(siz));
    }
}

std::string texAddressingName(uint32_t mode) {
    switch (mode) {
        case 0: return "G_TX_WRAP";
        case 1: return "G_TX_MIRROR";
        case 2: return "G_TX_CLAMP";
        // Mirror is bit 0 and clamp is bit 1, so 3 means both are set.
        case 3: return "G_TX_MIRROR | G_TX_CLAMP";
        default: return formatString("Unknown (%d)", int(mode));
    }
}

namespace {

uint32_t bit(uint32_t value, uint32_t n) { return (value >> n) & 1u; }
// The mask is applied after the shift, so it is written as if the field began at bit 0:
// bits(0x00120034, 16, 0xFF) gives 0x12.
uint32_t bits(uint32_t value, uint32_t shift, uint32_t mask) { return (value >> shift) & mask; }

// The count says how many entries belong to this frame, and the vector may be longer or shorter.
// With a count of 3 and 8 entries, 3 are live; with a count of 5 and 4 entries, 4 are.
uint32_t livePairs(const Workload& w) { return std::min<uint32_t>(w.pairCount, uint32_t(w.framebufferPairs.size())); }
uint32_t liveProjections(const FramebufferPair& pair) {
    return std::min<uint32_t>(pair.projectionCount, uint32_t(pair.projections.size()));
}
uint32_t liveCalls(const Projection& projection) {
    return std::min<uint32_t>(projection.drawCount, uint32_t(projection.drawCalls.size()));
}

// Every live call of the frame, in pair, projection and call order.
template <class F>
void forEachCall(const Workload& w, F&& visit) {
    // The walk has no early exit: visit runs for each live call even after a caller has found a
    // match, and selectWarning relies on that.
    for (uint32_t p = 0; p < livePairs(w); p++) {
        const FramebufferPair& pair = w.framebufferPairs[p];
        for (uint32_t j = 0; j < liveProjections(pair); j++) {
            const Projection& projection = pair.projections[j];
            for (uint32_t c = 0; c < liveCalls(projection); c++) {
                visit(p, j, c, projection.drawCalls[c]);
            }
        }
    }
}

// The projection (pair p, projection j) when both lie inside the frame.
const Projection* findProjection(const Workload& w, uint32_t p, uint32_t j) {
    // p must be tested first, since the second test already indexes framebufferPairs with it.
    if (p >= livePairs(w) || j >= liveProjections(w.framebufferPairs[p])) {
        return nullptr;
    }
    // Points into the workload's own vector, so it must not be kept across a change to that
    // vector.
    return &w.framebufferPairs[p].projections[j];
}

void highlight(Debugger& debugger, const Workload& w, const ProjectionDrawCall& call) {
    // A null result means there is no colour to write for this call, and the call is skipped.
    if (uint32_t* colour = debugger.highlightColorOf(w, call)) {
        *colour = DebuggerColors::hover();
    }
}

void highlightProjection(Debugger& debugger, const Workload& w, const Projection& projection) {
    for (uint32_t c = 0; c < liveCalls(projection); c++) {
        highlight(debugger, w, projection.drawCalls[c]);
    }
}

// The calls of an S2D command that lie inside its projection.
void highlightCommand(Debugger& debugger, const Workload& w, const DrawCallGroup& command) {
    const Projection* projection = findProjection(w, command.pairIndex, command.projectionIndex);
    if (projection == nullptr) {
        return;
    }
    // The sum is taken in 64 bits so that a large index plus count cannot wrap. With index 6,
    // count 5 and 8 live calls, end is 8 and calls 6 and 7 are coloured. An index past the live
    // calls leaves the loop empty.
    const uint64_t end = std::min<uint64_t>(uint64_t(command.drawCallIndex) + command.count, liveCalls(*projection));
    for (uint64_t c = command.drawCallIndex; c < end; c++) {
        highlight(debugger, w, projection->drawCalls[c]);
    }
}

// Splits one word into four fields. For example, 0x03E52239 prints an H sync width of 57, a color
// width of 34, a V sync width of 5 and a color start of 62.
void burstLines(uint32_t value) {
    ImGui::Indent();
    textLine("H Sync Width: %u", bits(value, 0, 0xFF));
    textLine("Color Width: %u", bits(value, 8, 0xFF));
    textLine("V Sync Width: %u", bits(value, 16, 0xF));
    textLine("Color Start: %u", bits(value, 20, 0x3FF));
    ImGui::Unindent();
}

void scaleLines(const char* axis, uint32_t value) {
    ImGui::Indent();
    // The low 12 bits hold the reciprocal of the scale with 10 fraction bits: 0x200 is 512, so
    // 1024 / 512 prints 2.0. With IEEE floats a zero field prints as infinity.
    textLine("%s Scale: %f", axis, 1024.0f / float(value & 0xFFFu));
    // The offset uses the same 10 fraction bits but is not inverted: a field of 0x100 prints 0.25.
    textLine("%s Offset: %f", axis, float(bits(value, 16, 0xFFF)) / 1024.0f);
    ImGui::Unindent();
}

void drawVIPanel(const VIRegisterWords& vi) {
    // The return comes before the first Indent, so a closed header leaves the indentation
    // unchanged.
    if (!ImGui::CollapsingHeader("VI", 0)) {
        return;
    }
    ImGui::Indent();
    const uint32_t status = vi[0];
    textLine("Status:");
    ImGui::Indent();
    static const char* const kTypes[] = {"BLANK", "RESERVED", "16_BIT", "TYPE_32_BIT"};
    // The two-bit mask keeps the index between 0 and 3, which is why the table needs exactly four
    // entries. The anti-aliasing table below depends on the same rule.
    labelled("Type:", kTypes[status & 3u]);
    textLine("Gamma Dither Enable: %u", bit(status, 2));
    textLine("Gamma Correction Enable: %u", bit(status, 3));
    textLine("Divot Enable: %u", bit(status, 4));
    textLine("V Bus Clock Enable: %u", bit(status, 5));
    textLine("Serrate: %u", bit(status, 6));
    textLine("Test Mode: %u", bit(status, 7));
    static const char* const kModes[] = {"RESAMP_ALWAYS_FETCH", "RESAMP_FETCH_IF_NEEDED", "RESAMP_ONLY", "Unknown"};
    labelled("Anti-Aliasing Mode:", kModes[bits(status, 8, 3)]);
    textLine("Reserved: %u", bit(status, 10));
    textLine("Diagnostics: %u", bit(status, 11));
    textLine("Pixel Advance: %u", bits(status, 12, 0xF));
    textLine("Dither Filter: %u", bit(status, 16));
    ImGui::Unindent();

    textLine("Origin: %u / 0x%X", vi[1], vi[1]);
    textLine("Width: %u", vi[2]);
    textLine("Intr: %u", vi[3]);
    textLine("V Current Line: %u", vi[4]);
    textLine("Burst:");
    burstLines(vi[5]);
    textLine("V Sync: %u", vi[6]);
    textLine("H Sync:");
    ImGui::Indent();
    textLine("H Sync: %u", bits(vi[7], 0, 0xFFF));
    textLine("Leap: %u", bits(vi[7], 16, 0x1F));
    ImGui::Unindent();
    textLine("Leap:");
    ImGui::Indent();
    textLine("Leap A: %u", bits(vi[8], 16, 0xFFF));
    textLine("Leap B: %u", bits(vi[8], 0, 0xFFF));
    ImGui::Unindent();
    textLine("H Region:");
    ImGui::Indent();
    textLine("H Start: %u", bits(vi[9], 16, 0x3FF));
    textLine("H End: %u", bits(vi[9], 0, 0x3FF));
    ImGui::Unindent();
    textLine("V Region:");
    ImGui::Indent();
    textLine("V Start: %u", bits(vi[10], 16, 0x3FF));
    textLine("V End: %u", bits(vi[10], 0, 0x3FF));
    ImGui::Unindent();
    textLine("V Burst:");
    burstLines(vi[11]);
    textLine("X Transform:");
    scaleLines("X", vi[12]);
    textLine("Y Transform:");
    scaleLines("Y", vi[13]);
    ImGui::Unindent();
}

// A warning clicked: the call it names (or the last call holding its load or tile) opens.
void selectWarning(Debugger& debugger, const Workload& w, const WorkloadMessage& warning) {
    // For this kind, index is a framebuffer pair. For the load and tile kinds further down, it is
    // a position in the frame's loads or tiles instead.
    if (warning.kind == WorkloadMessage::kDrawCall) {
        const Projection* projection = findProjection(w, warning.index, warning.projectionIndex);
        // Checked before anything is stored, so a warning that points outside the live calls
        // leaves the current selection as it was.
        if (projection == nullptr || warning.callIndex >= liveCalls(*projection)) {
            return;
        }
        debugger.selectedPairIndex = warning.index;
        debugger.selectedProjectionIndex = warning.projectionIndex;
        debugger.selectedCallIndex = warning.callIndex;
        // -1 means that no load or tile is selected, so the call opens without one picked out.
        debugger.selectedLoadIndex = -1;
        debugger.selectedTileIndex = -1;
        debugger.openSelection = true;
        return;
    }
    if (warning.kind != WorkloadMessage::kLoadOperation && warning.kind != WorkloadMessage::kTextureTile) {
        return;
    }
    const bool tile = warning.kind == WorkloadMessage::kTextureTile;
    forEachCall(w, [&](uint32_t p, uint32_t j, uint32_t c, const ProjectionDrawCall& entry) {
        const DrawCall& call = entry.drawCall;
        // Held in 64 bits so that start + count below cannot wrap.
        const uint64_t start = tile ? call.tileStart : call.loadOpStart;
        const uint64_t count = tile ? call.tileCount : call.loadOpCount;
        // The range is half open: a start of 4 and a count of 3 cover 4, 5 and 6, but not 7.
        if (warning.index < start || warning.index >= start + count) {
            return;
        }
        (tile ? debugger.selectedTileIndex : debugger.selectedLoadIndex) = int32_t(warning.index);
        // Later matches overwrite earlier ones. If calls 2 and 5 of a projection both hold the
        // tile, call 5 ends up selected.
        debugger.selectedPairIndex = p;
        debugger.selectedProjectionIndex = j;
        debugger.selectedCallIndex = c;
        debugger.openSelection = true;
    });
}

void drawFramePanels(Debugger& debugger, const VIRegisterWords& vi, Workload& w) {
    drawVIPanel(vi);

    if (!w.messages.empty() && ImGui::CollapsingHeader("Warnings", 0)) {
        ImGui::Indent();
        for (size_t i = 0; i < w.messages.size(); i++) {
            // The index keeps two warnings with identical text from sharing one ImGui id.
            ImGui::PushID(int(i));
            if (ImGui::Selectable(w.messages[i].text.c_str())) {
                selectWarning(debugger, w, w.messages[i]);
            }
            ImGui::PopID();
        }
        ImGui::Unindent();
    }

    if (!w.drawCallGroups.empty()) {
        const bool open = ImGui::CollapsingHeader("S2D Commands", 0);
        // IsItemHovered refers to the last item drawn, so it has to follow the header directly,
        // before any contents. Testing it outside the open branch lets a closed header highlight
        // its calls as well.
        if (ImGui::IsItemHovered()) {
            for (const DrawCallGroup& command : w.drawCallGroups) {
                highlightCommand(debugger, w, command);
            }
        }
        if (open) {
            ImGui::Indent();
            for (size_t n = 0; n < w.drawCallGroups.size(); n++) {
                const DrawCallGroup& command = w.drawCallGroups[n];
                ImGui::PushID(int(n));
                const std::string label = "Command #" + std::to_string(n);
                const bool commandOpen = ImGui::CollapsingHeader(label.c_str(), 0);
                // Same order as for the outer header: drawing the hash panel first would make this
                // test refer to one of its items.
                if (ImGui::IsItemHovered()) {
                    highlightCommand(debugger, w, command);
                }
                if (commandOpen) {
                    drawTextureHashPanel(debugger.hashPanelContext, command.textureHash, 2);
                }
                ImGui::PopID();
            }
            ImGui::Unindent();
        }
    }

    if (!w.fogs.empty() && ImGui::CollapsingHeader("Fog", 0)) {
        ImGui::Indent();
        for (size_t i = 0; i < w.fogs.size(); i++) {
            textLine("Fog #%zu: Mul %f Offset %f", i, w.fogs[i].mul, w.fogs[i].offset);
        }
        ImGui::Unindent();
    }

    if (!w.lights.empty() && ImGui::CollapsingHeader("Lights", 0)) {
        ImGui::Indent();
        for (size_t i = 0; i < w.lights.size(); i++) {
            const RSPLight& l = w.lights[i];
            textLine("Light #%zu: DirPos %f %f %f COL %f %f %f COLC %f %f %f KC %u KL %u KQ %u", i, l.posDir[0],
                     l.posDir[1], l.posDir[2], l.col[0], l.col[1], l.col[2], l.colc[0], l.colc[1], l.colc[2], l.kc,
                     l.kl, l.kq);
        }
        ImGui::Unindent();
    }

    if (!w.lookAts.empty() && ImGui::CollapsingHeader("LookAt", 0)) {
        ImGui::Indent();
        for (size_t i = 0; i < w.lookAts.size(); i++) {
            const RSPLookAt& l = w.lookAts[i];
            textLine("LookAt #%zu: X %f %f %f Y %f %f %f", i, l.x[0], l.x[1], l.x[2], l.y[0], l.y[1], l.y[2]);
        }
        ImGui::Unindent();
    }

    // The modify list holds (packed, raw value) word pairs.
    const size_t modifyCount = w.screenModifications.size() / 2;
    // The halved size drops an odd word at the end, so reading 2 * i + 1 stays inside the list.
    if (modifyCount > 0 && ImGui::CollapsingHeader("Modify", 0)) {
        ImGui::Indent();
        for (size_t i = 0; i < modifyCount; i++) {
            const uint32_t packed = w.screenModifications[2 * i];
            // Bit 0 selects Z or XY and the remaining bits are the number shown: 13 prints "Modify
            // Z" and #6, 12 prints "Modify XY" and #6.
            textLine("%s", (packed & 1u) != 0 ? "Modify Z" : "Modify XY");
            ImGui::SameLine();
            textLine("#%u: %u (Raw value)", packed >> 1, w.screenModifications[2 * i + 1]);
        }
        ImGui::Unindent();
    }
}

const char* flushReasonText(uint32_t reason) {
    switch (reason) {
        case 1: return "The next framebuffer pair samples from this color image.";
        case 2: return "The next framebuffer pair samples from this depth image.";
        case 3: return "The color image was changed.";
        case 4: return "The depth image was changed.";
        case 5: return "All display lists were processed.";
        default: return "No valid reason provided.";
    }
}

void drawOperation(const FramebufferOperation& op) {
    // Puts the operation's name on the same line as the tree node that the caller has just opened;
    // the later lines start below it.
    ImGui::SameLine();
    // The type decides which fields are read, so a new type needs its own case or it prints only
    // "Unknown".
    switch (op.type) {
        case FramebufferOperation::kWriteChanges:
            textLine("WriteChanges");
            textLine("Address: 0x%08X", op.address);
            textLine("Tile ID: %llu", static_cast<unsigned long long>(op.tileId));
            break;
        case FramebufferOperation::kCreateTileCopy:
            textLine("CreateTileCopy");
            textLine("Address (Operation): 0x%08X", op.address);
            textLine("Tile ID: %llu", static_cast<unsigned long long>(op.tileId));
            textLine("Address (Tile): 0x%08X", op.region.address);
            textLine("Left: %u", op.region.left);
            textLine("Top: %u", op.region.top);
            textLine("Right: %u", op.region.right);
            textLine("Bottom: %u", op.region.bottom);
            labelled("Pixel Size:", pixelSizeName(op.region.siz));
            labelled("Pixel Format:", pixelFormatName(op.region.fmt));
            break;
        case FramebufferOperation::kReinterpretTile:
            textLine("ReinterpretTile");
            textLine("Source Tile ID: %llu", static_cast<unsigned long long>(op.srcTileId));
            labelled("Source Pixel Size:", pixelSizeName(op.srcSiz));
            labelled("Source Pixel Format:", pixelFormatName(op.srcFmt));
            textLine("Destination Tile ID: %llu", static_cast<unsigned long long>(op.dstTileId));
            labelled("Destination Pixel Size:", pixelSizeName(op.dstSiz));
            labelled("Destination Pixel Format:", pixelFormatName(op.dstFmt));
            textLine("UL Scale S: %d", int(op.ulScaleS));
            textLine("UL Scale T: %d", int(op.ulScaleT));
            textLine("Texel Shift: %u %u", op.texelShift[0], op.texelShift[1]);
            textLine("Texel Mask: 0x%X 0x%X", op.texelMask[0], op.texelMask[1]);
            textLine("TLUT Hash: 0x%016llx", static_cast<unsigned long long>(op.tlutHash));
            break;
        default:
            textLine("Unknown");
            break;
    }
}

void drawOperations(const FramebufferPair& pair) {
    // Index 0 holds the operations before the pair and index 1 those after it. These are copies,
    // so changes made here would not reach the pair.
    const std::vector<FramebufferOperation> lists[2] = {pair.beforeOperations, pair.afterOperations};
    for (int k = 0; k < 2; k++) {
        ImGui::PushID(k);
        if (!lists[k].empty()) {
            const std::string label = std::string("Framebuffer Operations") + (k == 0 ? "(Start)" : "(End)");
            // The first argument is the node's id and the second formats its visible text. TreePop
            // may run only when this returns true, as a closed node pushes nothing.
            if (ImGui::TreeNode(label.c_str(), "%s", label.c_str())) {
                ImGui::Indent();
                for (size_t m = 0; m < lists[k].size(); m++) {
                    const std::string opLabel = "Operation #" + std::to_string(m);
                    if (ImGui::TreeNode(opLabel.c_str())) {
                        ImGui::Indent();
                        drawOperation(lists[k][m]);
                        ImGui::Unindent();
                        ImGui::TreePop();
                    }
                }
                ImGui::Unindent();
                ImGui::TreePop();
            }
        }
        ImGui::PopID();
    }
}

// Converts to whole quarter units, rounding halves away from zero: 1.3 becomes 5.2 and then 5,
// while 0.125 becomes 0.5 and then 1.
int32_t roundQuarter(float value) { return int32_t(std::lround(value * 4.0f)); }

void drawProjectionPanel(const Workload& w, const Projection& projection) {
    const FixedPointRect& s = projection.scissorArea;
    textLine("Scissor: %d %d %d %d", s.ulx, s.uly, s.lrx, s.lry);
    ImGui::NewLine();
    // Other projections show only the scissor, because everything below is looked up through the
    // transform index.
    if (!projection.usesWorldVertices()) {
        return;
    }
    const uint32_t t = projection.transformIndex;
    // Both arrays are indexed with t, so both must reach it; otherwise the viewport block is left
    // out.
    if (t < w.viewports.size() && t < w.viewportClipRatios.size()) {
        const RSPViewport& vp = w.viewports[t];
        const std::array<int16_t, 4>& clip = w.viewportClipRatios[t];
        // Each edge is the centre minus clip ratio times scale. With translate 160, scale 160 and
        // ratios 1 and -1, the X edges are 0 and 320, stored as 0 and 1280 quarter units.
        const int32_t x0 = roundQuarter(vp.translate[0] - clip[0] * vp.scale[0]);
        const int32_t y0 = roundQuarter(vp.translate[1] - clip[1] * vp.scale[1]);
        const int32_t x1 = roundQuarter(vp.translate[0] - clip[2] * vp.scale[0]);
        const int32_t y1 = roundQuarter(vp.translate[1] - clip[3] * vp.scale[1]);
        ImGui::NewLine();
        textLine("Viewport Scale: %f %f %f", vp.scale[0], vp.scale[1], vp.scale[2]);
        textLine("Viewport Translate: %f %f %f", vp.translate[0], vp.translate[1], vp.translate[2]);
        textLine("Viewport Clip Ratios: %d %d %d %d", int(clip[0]), int(clip[1]), int(clip[2]), int(clip[3]));
        // The sign of a ratio decides which side its edge falls on, so the edges are sorted before
        // printing. Ratios of -1 and 1 give the same rectangle as 1 and -1.
        textLine("Viewport Rect: %d %d %d %d", std::min(x0, x1), std::min(y0, y1), std::max(x0, x1),
                 std::max(y0, y1));
        ImGui::NewLine();
    }
    // A lookup in two steps, from transform to group index to group, with each index checked
    // before it is used.
    if (t < w.viewProjMatrixGroupIndices.size() && w.viewProjMatrixGroupIndices[t] < w.matrixGroups.size()) {
        textLine("Matrix group:");
        ImGui::Indent();
        panels::groupLine(w.matrixGroups[w.viewProjMatrixGroupIndices[t]]);
        ImGui::Unindent();
    }
    // Each matrix list is checked on its own, so a short one hides only its own block.
    if (t < w.viewTransforms.size()) {
        textLine("View (estimate):");
        panels::matrixRows(w.viewTransforms[t]);
        ImGui::NewLine();
    }
    if (t < w.projTransforms.size()) {
        textLine("Projection (estimate):");
        panels::matrixRows(w.projTransforms[t]);
        ImGui::NewLine();
    }
    if (t < w.viewProjTransforms.size()) {
        textLine("Merged projection (RSP):");
        panels::matrixRows(w.viewProjTransforms[t]);
        ImGui::NewLine();
        ImGui::NewLine();
    }
}

void drawPairTree(const panels::TreeContext& context) {
    Debugger& debugger = context.debugger;
    Workload& w = context.workload;
    for (uint32_t p = 0; p < livePairs(w); p++) {
        const FramebufferPair& pair = w.framebufferPairs[p];
        // Projection and call labels can repeat between pairs, so the pair index is part of their
        // ImGui ids.
        ImGui::PushID(int(p));
        const bool pairOnPath = debugger.forceSelectionOpenState(p == debugger.selectedPairIndex);
        const bool open = ImGui::CollapsingHeader(framebufferPairLabel(p).c_str());
        // Saved now because the items drawn below replace ImGui's last item, while the projections
        // still need to know whether the pair's header was hovered.
        const bool pairHovered = ImGui::IsItemHovered();
        if (open) {
            ImGui::Indent();
            textLine("Display List Address: 0x%08X", pair.displayListAddress);
            textLine("Display List Counter: %llu", static_cast<unsigned long long>(pair.displayListCounter));
            labelled("Flush Reason:", flushReasonText(pair.flushReason));
            ImGui::NewLine();
            textLine("Color:");
            ImGui::Indent();
            textLine("Address: %u / 0x%X", pair.colorAddress, pair.colorAddress);
            labelled("Color format:", pixelFormatName(pair.colorFmt));
            labelled("Pixel size:", pixelSizeName(pair.colorSiz));
            textLine("Width: %u", uint32_t(pair.colorWidth));
            ImGui::Unindent();
            textLine("Depth:");
            ImGui::Indent();
            textLine("Address: %u / 0x%X", pair.depthAddress, pair.depthAddress);
            textLine("Read: %d", int(pair.depthRead));
            textLine("Write: %d", int(pair.depthWrite));
            ImGui::Unindent();
            const FixedPointRect& c = pair.drawColorArea;
            const FixedPointRect& d = pair.drawDepthArea;
            textLine("Draw Color Area: %d %d %d %d", c.ulx, c.uly, c.lrx, c.lry);
            textLine("Draw Depth Area: %d %d %d %d", d.ulx, d.uly, d.lrx, d.lry);
            ImGui::Unindent();
            ImGui::NewLine();
            drawOperations(pair);

            ImGui::Indent();
            for (uint32_t j = 0; j < liveProjections(pair); j++) {
                const Projection& projection = pair.projections[j];
                ImGui::PushID(int(j));
                const bool projOnPath =
                    debugger.forceSelectionOpenState(pairOnPath && j == debugger.selectedProjectionIndex);
                const bool projectionOpen = ImGui::CollapsingHeader(projectionLabel(w, p, j).c_str());
                // Hovering the pair's header counts as hovering each of its projections.
                const bool highlightAll = pairHovered || ImGui::IsItemHovered();
                if (projectionOpen) {
                    ImGui::Indent();
                    drawProjectionPanel(w, projection);
                    // An open projection hands the highlight flag to the call list, whereas a
                    // closed one colours its calls directly in the branch below.
                    panels::drawCalls(context, p, j, highlightAll, projOnPath);
                    ImGui::Unindent();
                } else if (highlightAll) {
                    highlightProjection(debugger, w, projection);
                }
                ImGui::PopID();
            }
            ImGui::Unindent();
        } else if (pairHovered) {
            // A closed pair never reaches the projection loop above, so its calls are coloured
            // here.
            for (uint32_t j = 0; j < liveProjections(pair); j++) {
                highlightProjection(debugger, w, pair.projections[j]);
            }
        }
        ImGui::PopID();
    }
}

}  // namespace

void drawDebuggerPanels(Debugger& debugger, const VIRegisterWords& viRegisters, Workload& workload,
                        FramebufferStore& framebufferStore, DrawCallKey& key, bool& createPreset) {
    // This must come before the tree: a warning clicked here changes the selection, and the tree
    // then uses it within the same call.
    drawFramePanels(debugger, viRegisters, workload);
    ImGui::NewLine();
    // key and createPreset are not read here; the context carries them through the tree to
    // panels::drawCalls.
    drawPairTree({debugger, workload, framebufferStore, key, createPreset});
}

}  // namespace Prism
