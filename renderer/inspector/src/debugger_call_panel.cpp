// The panel of one draw call: the preset request, the changed attributes, the geometry, the
// loads and tiles that fed its textures, and the RDP state with the blender analysis and
// the dumps of its specialised shaders.
#include "debugger_panels_internal.h"
#include "prism/common/file_dialog.h"
#include "prism/frame/blender_analysis.h"
#include "prism/frame/renderer_state.h"
#include "prism/raster/raster_shader.h"
#include "prism/textures/texture.h"
#include "prism/textures/texture_cache.h"
#include "prism/textures/texture_dump_json.h"
#include "platform/folder_file.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace Prism {

namespace panels {

namespace {

uint32_t bit(uint32_t value, uint32_t n) { return (value >> n) & 1u; }
// Reads a two-bit field, so the result is 0 to 3 and fits the four-entry name tables below. With
// 0x00102000 as the high mode word, shift 20 gives 1 (G_CYC_2CYCLE) and shift 12 gives 2
// (G_TF_BILERP).
uint32_t bits2(uint32_t value, uint32_t shift) { return (value >> shift) & 3u; }

// The coordinates are fixed point with two fraction bits, so each line shows the raw value and
// then a quarter of it: 124 is followed by 31.00.
void coordinateLines(uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    textLine("Upper left S %u (%0.2f)", uint32_t(uls), uls * 0.25f);
    textLine("Upper left T %u (%0.2f)", uint32_t(ult), ult * 0.25f);
    textLine("Lower right S %u (%0.2f)", uint32_t(lrs), lrs * 0.25f);
    textLine("Lower right T %u (%0.2f)", uint32_t(lrt), lrt * 0.25f);
}

// The tile descriptor's addressing, masks, shifts and coordinates, then its format lines.
void tileLines(const RDPTile& tile) {
    labelled("Addressing S", texAddressingName(tile.cms));
    labelled("Addressing T", texAddressingName(tile.cmt));
    textLine("Mask S %u", uint32_t(tile.masks));
    textLine("Mask T %u", uint32_t(tile.maskt));
    textLine("Shift S %u", uint32_t(tile.shifts));
    textLine("Shift T %u", uint32_t(tile.shiftt));
    coordinateLines(tile.uls, tile.ult, tile.lrs, tile.lrt);
    labelled("Color format:", pixelFormatName(tile.fmt));
    labelled("Pixel size:", pixelSizeName(tile.siz));
    textLine("Line %u", uint32_t(tile.line));
    textLine("TMEM %u", uint32_t(tile.tmem));
    textLine("Palette %u", uint32_t(tile.palette));
}

// With a selection pending, opens the next node exactly when it is the selected one; returns
// whether it is to be brought to the top of the window once drawn.
bool forceSelected(const Debugger& debugger, bool selected) {
    if (!debugger.openSelection) {
        return false;
    }
    // Has to run just before the node is drawn, because ImGui applies the setting to the next item
    // only. Siblings are passed false and so close, which leaves the selected node as the only
    // open one at its level.
    ImGui::SetNextItemOpen(selected, 0);
    return selected;
}

// Scrolls the window so that the item just drawn is at its top.
void scrollToLastItem() { ImGui::SetScrollHereY(0.0f); }

// Writes the bytes as the whole file the developer chose, through a temporary file renamed
// into place. A plain open of the name wrote through a link there (over the file it named,
// or over the content of a second name) and waited for good on a FIFO; a link, FIFO, folder
// or device there is now left alone, and a file that can't be written is said rather than
// dropped without a word.
void writeFile(const std::filesystem::path& path, const void* bytes, size_t size) {
    std::string why;
    if (!platform::write_file_at(path, bytes, size, why)) {
        // The test asks whether the reason starts with "is ", and if so puts "it " in front, so
        // "is a folder" reads "it is a folder". Other reasons are printed as they come.
        std::fprintf(stderr, "[prism] can't write %s: %s%s\n", path.c_str(), why.rfind("is ", 0) == 0 ? "it " : "",
                     why.c_str());
    }
}

// Saves a texture's TMEM bytes to a file the user picks. Without a cache, or when the cache can't
// supply the hash, it returns before any dialog opens.
void dumpTMEM(const TreeContext& context, uint64_t hash) {
    TextureCache* cache = context.debugger.hashPanelContext.textureCache;
    if (cache == nullptr) {
        return;
    }
    uint32_t index = 0;
    if (!cache->useTexture(hash, context.workload.frameIndex, index)) {
        return;
    }
    std::vector<uint8_t> bytes;
    // The bytes are copied while the lock count is raised, so the file dialog, which may stay open
    // for long, runs without holding the cache. Each way out of this block has to lower the count
    // again.
    cache->incrementLock();
    if (const Texture* texture = cache->getTexture(index)) {
        bytes = texture->bytesTMEM;
    } else {
        cache->decrementLock();
        return;
    }
    cache->decrementLock();
    const std::filesystem::path path = FileDialog::getSaveFileName({FileFilter("BIN Files", "bin")});
    // An empty path means that no file was chosen, and nothing is written.
    if (!path.empty()) {
        writeFile(path, bytes.data(), bytes.size());
    }
}

// Lists the loads that fed the call. The label shows the position within the call, while the
// selection is compared by the index into the workload's whole list: with loadOpStart 40, "Load
// operation #2" is selected by index 42.
void drawLoadOperations(const TreeContext& context, const DrawCall& call) {
    const Workload& w = context.workload;
    for (uint32_t l = 0; l < call.loadOpCount; l++) {
        // Added in 64 bits so that a large start can't wrap round to a small, seemingly valid
        // index. The loop stops at the first index past the list, as all later ones are past it
        // too.
        const uint64_t g = uint64_t(call.loadOpStart) + l;
        if (g >= w.loadOperations.size()) {
            break;
        }
        const LoadOperation& op = w.loadOperations[g];
        // The nodes share one string ID, so without the loop index on the ID stack they would open
        // and close together.
        ImGui::PushID(int(l));
        const bool scroll = forceSelected(context.debugger, int64_t(g) == context.debugger.selectedLoadIndex);
        const bool open = ImGui::TreeNode("Load operation", "Load operation #%d:", int(l));
        // Scrolls before the contents are drawn, while the node's own line is still the last item.
        if (scroll) {
            scrollToLastItem();
        }
        if (open) {
            ImGui::Indent();
            textLine("Texture");
            ImGui::Indent();
            textLine("Address: 0x%08X", op.textureImage.address);
            labelled("Color format:", pixelFormatName(op.textureImage.fmt));
            labelled("Pixel size:", pixelSizeName(op.textureImage.siz));
            textLine("Width: %u", uint32_t(op.textureImage.width));
            ImGui::Unindent();
            textLine("Tile");
            ImGui::Indent();
            tileLines(op.tile);
            ImGui::Unindent();
            textLine("Operation");
            ImGui::Indent();
            textLine("Type:");
            // Each case continues the "Type:" line with its name. An unknown type leaves that line
            // bare and shows no coordinates.
            switch (op.type) {
                case LoadType::TLUT:
                    ImGui::SameLine();
                    textLine("TLUT");
                    textLine("Tile #%u", uint32_t(op.tileIndex));
                    coordinateLines(op.uls, op.ult, op.lrs, op.lrt);
                    break;
                case LoadType::Block:
                    ImGui::SameLine();
                    textLine("Block");
                    textLine("Tile #%u", uint32_t(op.tileIndex));
                    textLine("Upper left S %u (%0.2f)", uint32_t(op.uls), op.uls * 0.25f);
                    textLine("Upper left T %u (%0.2f)", uint32_t(op.ult), op.ult * 0.25f);
                    textLine("Lower right S %u (%0.2f)", uint32_t(op.lrs), op.lrs * 0.25f);
                    // For a block load the fourth coordinate field carries the DXT value, so it is
                    // shown raw, without the quarter scaling. This is why the case doesn't use
                    // coordinateLines.
                    textLine("DXT %u", uint32_t(op.lrt));
                    break;
                case LoadType::Tile:
                    ImGui::SameLine();
                    textLine("Tile");
                    textLine("Tile #%u", uint32_t(op.tileIndex));
                    coordinateLines(op.uls, op.ult, op.lrs, op.lrt);
                    break;
                default:
                    break;
            }
            ImGui::Unindent();
            ImGui::Unindent();
            ImGui::TreePop();
        }
        ImGui::PopID();
    }
}

// Lists the call's texture tiles in the same way as the loads, with local numbers in the labels
// and workload-wide indices for the selection. What `textureId` means depends on the tile: it is
// the key of a tile copy when `usesTileCopy` is 1, and otherwise the hash given to the texture
// panel.
void drawTextureTiles(const TreeContext& context, const DrawCall& call) {
    const Workload& w = context.workload;
    for (uint32_t k = 0; k < call.tileCount; k++) {
        const uint64_t h = uint64_t(call.tileStart) + k;
        if (h >= w.drawCallTiles.size()) {
            break;
        }
        const DrawCallTile& tile = w.drawCallTiles[h];
        const bool scroll = forceSelected(context.debugger, int64_t(h) == context.debugger.selectedTileIndex);
        ImGui::PushID(int(k));
        const bool open = ImGui::TreeNode("Texture tile", "Texture tile #%d:", int(k));
        if (scroll) {
            scrollToLastItem();
        }
        if (open) {
            ImGui::Indent();
            tileLines(tile.tile);
            textLine("Sample Width %u", uint32_t(tile.sampleWidth));
            textLine("Sample Height %u", uint32_t(tile.sampleHeight));
            // When a minimum lies above its maximum on either axis there is no range to show, and
            // both lines are left out.
            if (tile.maxTexcoordS >= tile.minTexcoordS && tile.maxTexcoordT >= tile.minTexcoordT) {
                textLine("Min Texcoord: %d %d", tile.minTexcoordS, tile.minTexcoordT);
                textLine("Max Texcoord: %d %d", tile.maxTexcoordS, tile.maxTexcoordT);
            }
            if (tile.usesTileCopy == 1) {
                const auto found = context.framebufferStore.tileCopies.find(tile.textureId);
                // The copy may be absent from the store; then nothing is shown for it, but the
                // rest of the tile still is.
                if (found != context.framebufferStore.tileCopies.end()) {
                    const TileCopy& copy = found->second;
                    if (ImGui::TreeNode("Tile Copy", "Tile Copy ID %llu", static_cast<unsigned long long>(copy.id))) {
                        ImGui::Indent();
                        textLine("Address %u / 0x%X", copy.address, copy.address);
                        textLine("Left %u", copy.left);
                        textLine("Top %u", copy.top);
                        textLine("Width %u", copy.width);
                        textLine("Height %u", copy.height);
                        ImGui::Unindent();
                        ImGui::TreePop();
                    }
                }
            } else {
                const uint32_t filter = bits2(call.otherModeH, 12);
                const uint32_t cycleType = bits2(call.otherModeH, 20);
                // The hint is 2 only when a filter is set and the cycle type isn't copy. Bilinear
                // filtering in one-cycle mode gives 2, while point sampling or copy mode gives 0.
                const uint32_t shiftHint = (filter != 0 && cycleType != 2) ? 2 : 0;
                drawTextureHashPanel(context.debugger.hashPanelContext, tile.textureId, shiftHint);
            }
            if (ImGui::Button("Dump TMEM")) {
                dumpTMEM(context, tile.textureId);
            }
            ImGui::Unindent();
            ImGui::TreePop();
        }
        ImGui::PopID();
    }
}

// Names a P or M input of the blender; both use the same list. The mask keeps the index inside the
// table for every value, as in the two functions below.
const char* blenderPMName(uint32_t value) {
    static const char* const kNames[] = {"CC_OR_BLENDER", "FRAMEBUFFER_COLOR", "BLEND_COLOR", "FOG_COLOR"};
    return kNames[value & 3u];
}
const char* blenderAName(uint32_t value) {
    static const char* const kNames[] = {"CC_ALPHA", "FOG_ALPHA", "SHADE_ALPHA", "ZERO"};
    return kNames[value & 3u];
}
const char* blenderBName(uint32_t value) {
    static const char* const kNames[] = {"ONE_MINUS_A", "FRAMEBUFFER_ALPHA", "ONE", "ZERO"};
    return kNames[value & 3u];
}

// Shows the low mode word field by field, then how the blender will be emulated. The high word is
// needed only for that analysis.
void drawOtherModeLow(uint32_t L, uint32_t H) {
    // The first argument is a fixed ID and the second the visible text, so the node stays open
    // when the mode value in its label changes.
    if (!ImGui::TreeNode("Other mode low", "Other mode low: %u", L)) {
        return;
    }
    ImGui::Indent();
    static const char* const kAlphaCompare[] = {"Alpha compare: G_AC_NONE", "Alpha compare: G_AC_THRESHOLD",
                                                "Alpha compare: UNKNOWN", "Alpha compare: G_AC_DITHER"};
    textLine("%s", kAlphaCompare[bits2(L, 0)]);
    static const char* const kCoverage[] = {
        "Coverage destination: CVG_DST_CLAMP", "Coverage destination: CVG_DST_WRAP",
        "Coverage destination: CVG_DST_FULL", "Coverage destination: CVG_DST_SAVE"};
    textLine("%s", kCoverage[bits2(L, 8)]);
    textLine("Coverage multiply alpha: %d", int(bit(L, 12)));
    textLine("Alpha coverage select: %d", int(bit(L, 13)));
    textLine("Color on coverage: %d", int(bit(L, 7)));
    textLine("Anti-aliasing enabled: %d", int(bit(L, 3)));
    textLine("%s", bit(L, 2) != 0 ? "Z source: G_ZS_PRIM" : "Z source: G_ZS_PIXEL");
    textLine("Z compare: %d", int(bit(L, 4)));
    textLine("Z update: %d", int(bit(L, 5)));
    static const char* const kZModes[] = {"Z mode: ZMODE_OPA", "Z mode: ZMODE_INTER", "Z mode: ZMODE_XLU",
                                          "Z mode: ZMODE_DEC"};
    textLine("%s", kZModes[bits2(L, 10)]);
    textLine("Force blender: %d", int(bit(L, 14)));

    const BlenderAnalysis analysis = analyzeBlender(L, H);
    textLine("Blender cycles used: %d", analysis.cyclesUsed);
    textLine("Blender cycles computed: %d", analysis.cyclesComputed);
    textLine("Blender simple emulation: %d", analysis.simpleEmulation ? 1 : 0);
    // The approximation here and the flags of each cycle further down are shown only when simple
    // emulation isn't enough.
    if (!analysis.simpleEmulation) {
        textLine("Blender approximation: %d", analysis.approximation);
    }
    // Both cycles are listed even when the analysis uses fewer, so compare them with the cycle
    // counts printed above.
    for (int l = 0; l < 2; l++) {
        const BlenderInputs in = blenderInputs(L, uint32_t(l));
        textLine("Cycle #%d:", l);
        ImGui::Indent();
        textLine("P: %s", blenderPMName(in.p));
        textLine("M: %s", blenderPMName(in.m));
        textLine("A: %s", blenderAName(in.a));
        textLine("B: %s", blenderBName(in.b));
        textLine("Color = (%s * %s + %s * %s)", blenderPMName(in.p), blenderAName(in.a), blenderPMName(in.m),
                 blenderBName(in.b));
        // Only the last computed cycle gets the division by A + B, appended to its colour line.
        // With two computed cycles it is on cycle 1, with one on cycle 0, and with none on
        // neither.
        if (l == analysis.cyclesComputed - 1) {
            ImGui::SameLine();
            textLine(" / (%s + %s)", blenderAName(in.a), blenderBName(in.b));
        }
        if (!analysis.simpleEmulation) {
            const BlenderCycleAnalysis& flags = analysis.cycles[l];
            textLine("Passthrough: %d", flags.passthrough ? 1 : 0);
            textLine("Numerator can overflow: %d", flags.numeratorCanOverflow ? 1 : 0);
            textLine("Uses framebuffer color: %d", flags.usesFramebufferColor ? 1 : 0);
        }
        ImGui::Unindent();
    }
    ImGui::Unindent();
    ImGui::TreePop();
}

// Shows the high mode word. The order of each table is the field's encoding, so entries can't be
// moved, and values with no name of their own keep an "Unknown" place.
void drawOtherModeHigh(uint32_t H) {
    if (!ImGui::TreeNode("Other mode high", "Other mode high: %u", H)) {
        return;
    }
    ImGui::Indent();
    static const char* const kCycle[] = {"G_CYC_1CYCLE", "G_CYC_2CYCLE", "G_CYC_COPY", "G_CYC_FILL"};
    static const char* const kFilter[] = {"G_TF_POINT", "Unknown", "G_TF_BILERP", "G_TF_AVERAGE"};
    static const char* const kDetail[] = {"G_TD_CLAMP", "G_TD_SHARPEN", "G_TD_DETAIL", "G_TD_SHARPEN | G_TD_DETAIL"};
    static const char* const kLut[] = {"G_TT_NONE", "Unknown", "G_TT_RGBA16", "G_TT_IA16"};
    static const char* const kAlphaDither[] = {"G_AD_PATTERN", "G_AD_NOTPATTERN", "G_AD_NOISE", "G_AD_DISABLE"};
    static const char* const kRGBDither[] = {"G_CD_MAGICSQ", "G_CD_BAYER", "G_CD_NOISE", "G_CD_DISABLE"};
    labelled("Cycle type:", kCycle[bits2(H, 20)]);
    labelled("Texture filtering:", kFilter[bits2(H, 12)]);
    labelled("Texture detail:", kDetail[bits2(H, 17)]);
    labelled("Texture LUT:", kLut[bits2(H, 14)]);
    labelled("Alpha Dither:", kAlphaDither[bits2(H, 4)]);
    labelled("RGB Dither:", kRGBDither[bits2(H, 6)]);
    textLine("Combiner key: %s", bit(H, 8) != 0 ? "G_CK_KEY" : "G_CK_NONE");
    textLine("Texture LOD: %s", bit(H, 16) != 0 ? "G_TL_LOD" : "G_TL_TILE");
    textLine("Texture perspective: %s", bit(H, 19) != 0 ? "G_TP_PERSP" : "G_TP_NONE");
    ImGui::Unindent();
    ImGui::TreePop();
}

// Shows the combiner formulas, both mode words, the geometry mode and the colour and depth
// registers of the call, and offers its shaders for saving. The pair is needed only for its pixel
// size, which decides how the fill colour is read.
void drawRDPState(const FramebufferPair& pair, const ProjectionDrawCall& entry) {
    const DrawCall& call = entry.drawCall;
    const uint32_t combineL = call.combine0;
    const uint32_t combineH = call.combine1;
    if (ImGui::TreeNode("Combine", "Combine: %u %u", combineL, combineH)) {
        ImGui::Indent();
        for (uint32_t l = 0; l < 2; l++) {
            const std::string color = combinerColorFormula(combineL, combineH, l);
            const std::string alpha = combinerAlphaFormula(combineL, combineH, l);
            textLine("Cycle #%u:", l);
            ImGui::Indent();
            textLine("Color: %s", color.c_str());
            textLine("Alpha: %s", alpha.c_str());
            ImGui::Unindent();
        }
        ImGui::Unindent();
        ImGui::TreePop();
    }
    drawOtherModeLow(call.otherModeL, call.otherModeH);
    drawOtherModeHigh(call.otherModeH);

    const uint32_t gm = call.geometryMode;
    if (ImGui::TreeNode("Geometry mode", "Geometry mode: %u", gm)) {
        ImGui::Indent();
        textLine("Lighting: %d", int(bit(gm, 17)));
        textLine("Point lighting: %d", int(bit(gm, 22)));
        textLine("Texture gen: %d", int(bit(gm, 18)));
        textLine("Texture gen linear: %d", int(bit(gm, 19)));
        textLine("Fog: %d", int(bit(gm, 16)));
        // The cull and smooth shading bits are found through masks stored with the call, not at
        // fixed positions like the bits above. The cull value is printed unshifted, so it is the
        // raw bits and not a 0 to 3 code.
        textLine("Cull flags: %u", gm & call.cullBothMask);
        textLine("Shading: %u", bit(gm, 2));
        textLine("Shading smooth: %u", (gm & call.shadingSmoothMask) != 0 ? 1u : 0u);
        ImGui::Unindent();
        ImGui::TreePop();
    }

    // Size 3 is read as a full 32-bit RGBA colour. For other sizes only the low 16 bits count, as
    // one 5-5-5-1 pixel: 0xF801F801 is read as 0xF801, which is opaque red.
    const std::array<float, 4> fill =
        pair.colorSiz == 3 ? unpackRGBA8(call.fillColor) : unpackRGBA5551(call.fillColor & 0xFFFFu);
    textLine("Prim color: %f %f %f %f", call.primColor[0], call.primColor[1], call.primColor[2], call.primColor[3]);
    textLine("Prim LOD (Frac/Min): %f %f", call.primLodFrac, call.primLodMin);
    textLine("Prim depth (Z/DZ): %f %f", call.primDepthZ, call.primDepthDz);
    textLine("Env color: %f %f %f %f", call.envColor[0], call.envColor[1], call.envColor[2], call.envColor[3]);
    textLine("Fog color: %f %f %f %f", call.fogColor[0], call.fogColor[1], call.fogColor[2], call.fogColor[3]);
    textLine("Fill color: %f %f %f %f", fill[0], fill[1], fill[2], fill[3]);
    textLine("Blend color: %f %f %f %f", call.blendColor[0], call.blendColor[1], call.blendColor[2],
             call.blendColor[3]);
    textLine("Convert K: %d %d %d %d %d %d", call.convertK[0], call.convertK[1], call.convertK[2], call.convertK[3],
             call.convertK[4], call.convertK[5]);
    textLine("Key center: %f %f %f", call.keyCenter[0], call.keyCenter[1], call.keyCenter[2]);
    textLine("Key scale: %f %f %f", call.keyScale[0], call.keyScale[1], call.keyScale[2]);
    textLine("Scissor: %d %d %d %d", call.scissor.ulx, call.scissor.uly, call.scissor.lrx, call.scissor.lry);
    textLine("Scissor Mode: %u", uint32_t(call.scissorMode));

    // Each button has its own statement so that both are drawn in every frame; joined by `||` in
    // the condition, the second would vanish in the frame where the first is clicked.
    const bool dumpPixel = ImGui::Button("Dump Pixel Shader");
    const bool dumpVertex = ImGui::Button("Dump Vertex Shader");
    if (dumpPixel || dumpVertex) {
        const ProjectionDrawCall::ShaderDescription& sd = entry.shaderDesc;
        // Built from the entry's shader description, not from the call's registers shown above, so
        // the saved text matches the shader's own parameters. The work is done only on a click.
        const SpecializedSource source =
            generateSpecializedSource(RenderParams{sd.combine0, sd.combine1, sd.otherModeL, sd.otherModeH, sd.renderFlags});
        const std::filesystem::path path = FileDialog::getSaveFileName({FileFilter("HLSL", "hlsl")});
        if (!path.empty()) {
            const std::string& text = dumpPixel ? source.pixel : source.vertex;
            writeFile(path, text.data(), text.size());
        }
    }
}

// Fills the caller's key from this call and raises the request flag. Both are references held by
// the context, which is why a const context can change them; Debugger::draw lowers the flag at the
// start of each frame.
void createPresetKey(const TreeContext& context, const DrawCall& call) {
    DrawCallKey& key = context.key;
    // Starts from a default key, so slots without a texture don't keep hashes from an earlier
    // request.
    key = DrawCallKey{};
    const uint32_t count = std::min(call.tileCount, DrawCallKey::kTextureCount);
    for (uint32_t l = 0; l < count; l++) {
        const uint64_t index = uint64_t(call.tileStart) + l;
        if (index >= context.workload.drawCallTiles.size()) {
            break;
        }
        const uint64_t hash = context.workload.drawCallTiles[index].textureId;
        // A zero hash leaves its slot at the default and doesn't move later ones up: hashes A, 0,
        // B fill slots 0 and 2.
        if (hash != 0) {
            key.tmemHashes[l] = hash;
        }
    }
    key.combineL = call.combine0;
    key.combineH = call.combine1;
    key.otherModeL = call.otherModeL;
    key.otherModeH = call.otherModeH;
    key.geometryMode = call.geometryMode;
    context.createPreset = true;
}

void drawModelMatrices(const Workload& w, const DrawCall& call) {
    if (!ImGui::TreeNode("Min/Max model matrix", "Min/Max model matrix: %u/%u", uint32_t(call.minWorldIndex),
                         uint32_t(call.maxWorldIndex))) {
        return;
    }
    ImGui::Indent();
    // Used for both ends of the call's matrix range. Addresses, group and transform come from
    // separate lists, each with its own bounds check, so one short list hides only its own lines.
    auto matrix = [&](uint32_t m, bool minimum) {
        if (m < w.worldSegmentedAddresses.size() && m < w.worldPhysicalAddresses.size()) {
            textLine(minimum ? "Min matrix segmented address: 0x%08X" : "Max matrix segmented address: 0x%08X",
                     w.worldSegmentedAddresses[m]);
            textLine(minimum ? "Min matrix physical address: 0x%08X" : "Max matrix physical address: 0x%08X",
                     w.worldPhysicalAddresses[m]);
        }
        // Two steps, both checked: the matrix index gives a group index, which must itself lie
        // inside the group list.
        if (m < w.worldMatrixGroupIndices.size() && w.worldMatrixGroupIndices[m] < w.matrixGroups.size()) {
            if (minimum) {
                textLine("Min matrix group:");
            }
            ImGui::Indent();
            groupLine(w.matrixGroups[w.worldMatrixGroupIndices[m]]);
            ImGui::Unindent();
        }
        if (m < w.worldTransforms.size()) {
            textLine(minimum ? "Min matrix:" : "Max matrix:");
            matrixRows(w.worldTransforms[m]);
        }
    };
    matrix(call.minWorldIndex, true);
    matrix(call.maxWorldIndex, false);
    ImGui::Unindent();
    ImGui::TreePop();
}

// Whether world vertex `v` has an entry in every per-vertex list.
bool vertexInside(const Workload& w, uint64_t v) {
    // The flat lists hold three position floats, two texture coordinates and four colour bytes per
    // vertex, so the last component is the one to test. Vertex 10 needs at least 33 positions, 22
    // coordinates and 44 colour bytes. `v` is 64 bits wide, so the products can't wrap.
    return 3 * v + 2 < w.positions.size() && 2 * v + 1 < w.texcoords.size() && 4 * v + 3 < w.colors.size() &&
           v < w.viewProjIndices.size() && v < w.worldIndices.size() && v < w.fogIndices.size() &&
           v < w.lightIndices.size() && v < w.lightCounts.size() && v < w.lookAtIndices.size() &&
           v < w.clipPositions.size() && v < w.screenPositions.size();
}

// Prints the vertices of an indexed call, three face indices per triangle. With faceStart 30 and
// two triangles it walks entries 30 to 35, and the number after # is that entry, not the vertex.
void drawGeometry(const Workload& w, const ProjectionDrawCall& entry) {
    const DrawCall& call = entry.drawCall;
    const uint64_t corners = 3 * uint64_t(call.triangleCount);
    if (ImGui::TreeNode("Vertex contents")) {
        ImGui::Indent();
        // Cut to the length of the index list; a start beyond it gives an empty loop.
        const uint64_t end = std::min<uint64_t>(uint64_t(entry.faceStart) + corners, w.faceIndices.size());
        for (uint64_t f = entry.faceStart; f < end; f++) {
            const uint32_t v = w.faceIndices[f];
            // Only this corner is skipped, so the numbering of the ones after it doesn't shift.
            if (!vertexInside(w, v)) {
                continue;
            }
            const float* pos = &w.positions[3 * size_t(v)];
            const float* tc = &w.texcoords[2 * size_t(v)];
            const uint8_t* col = &w.colors[4 * size_t(v)];
            const float4& tf = w.clipPositions[v];
            const float4& scr = w.screenPositions[v];
            textLine("#%u: INDEX %u POS %0.2f %0.2f %0.2f TC %0.2f %0.2f NORM/COL %u %u %u %u VIEWPROJ %u WORLD %u FOG %u "
                     "LIGHT %u/%u LOOKAT %u POS_TF %0.2f %0.2f %0.2f %0.2f POS_SCR %0.2f %0.2f %0.4f",
                     uint32_t(f), v, pos[0], pos[1], pos[2], tc[0], tc[1], uint32_t(col[0]), uint32_t(col[1]),
                     uint32_t(col[2]), uint32_t(col[3]), uint32_t(w.viewProjIndices[v]), uint32_t(w.worldIndices[v]),
                     uint32_t(w.fogIndices[v]), uint32_t(w.lightIndices[v]), uint32_t(w.lightCounts[v]),
                     uint32_t(w.lookAtIndices[v]), tf.x, tf.y, tf.z, tf.w, scr.x, scr.y, scr.z);
        }
        ImGui::Unindent();
        ImGui::TreePop();
    }
    drawModelMatrices(w, call);
}

// Prints the vertices of a call that has no index list: three consecutive raw vertices per
// triangle, counted from rawVertexStart.
void drawTriangleContents(const Workload& w, const ProjectionDrawCall& entry) {
    if (!ImGui::TreeNode("Triangle contents")) {
        return;
    }
    // The number of vertices that all three lists can supply. With 40 position floats, 16
    // coordinates and 40 colour floats the lists hold 10, 8 and 10 vertices, so 8 is the limit.
    const uint64_t available =
        std::min({w.rawPositions.size() / 4, w.rawTexcoords.size() / 2, w.rawColors.size() / 4});
    const uint64_t end =
        std::min<uint64_t>(uint64_t(entry.rawVertexStart) + 3 * uint64_t(entry.drawCall.triangleCount), available);
    for (uint64_t f = entry.rawVertexStart; f < end; f++) {
        const float* p = &w.rawPositions[4 * f];
        const float* t = &w.rawTexcoords[2 * f];
        const float* c = &w.rawColors[4 * f];
        textLine("#%u: POS %0.3f %0.3f %0.3f %0.3f TC %0.3f %0.3f COL %0.3f %0.3f %0.3f %0.3f", uint32_t(f), p[0], p[1],
                 p[2], p[3], t[0], t[1], c[0], c[1], c[2], c[3]);
    }
    ImGui::TreePop();
}

// Lays out one call from top to bottom. The projection decides which parts apply: type 3 adds the
// rectangle, and usesWorldVertices chooses between indexed vertices with their matrices and raw
// triangles.
void drawCallPanel(const TreeContext& context, const FramebufferPair& pair, const Projection& projection,
                   const ProjectionDrawCall& entry) {
    const Workload& w = context.workload;
    const DrawCall& call = entry.drawCall;
    if (ImGui::Button("Create draw call mod")) {
        createPresetKey(context, call);
    }
    if (call.dirtyFlags != 0) {
        textLine("Draw Attributes Changed");
        ImGui::Indent();
        // Bit n of the flags stands for attribute n, and only the low 28 bits are looked at. Flags
        // of 0x5 list attributes 0 and 2.
        for (uint32_t n = 0; n < 28; n++) {
            if (((call.dirtyFlags >> n) & 1u) != 0) {
                textLine("%s", drawAttributeName(n));
            }
        }
        ImGui::Unindent();
    }
    if (projection.type == 3) {
        const FixedPointRect& r = call.rect;
        ImGui::NewLine();
        textLine("Rect: %d %d %d %d (%0.2f %0.2f %0.2f %0.2f)", r.ulx, r.uly, r.lrx, r.lry, r.ulx * 0.25f,
                 r.uly * 0.25f, r.lrx * 0.25f, r.lry * 0.25f);
        // The step has ten fraction bits, so 4096 is shown as 4.000000. A negative step appears in
        // two's complement first and signed in the brackets: -1024 gives 4294966272 (-1.000000).
        textLine("Dsdx: %u (%0.6f)", uint32_t(int32_t(call.dsdx)), call.dsdx / 1024.0f);
        textLine("Dtdy: %u (%0.6f)", uint32_t(int32_t(call.dtdy)), call.dtdy / 1024.0f);
    }
    ImGui::NewLine();
    textLine("Triangle count: %u", call.triangleCount);
    if (projection.usesWorldVertices()) {
        textLine("Face Indices Start: %u", entry.faceStart);
        drawGeometry(w, entry);
        ImGui::NewLine();
    } else {
        drawTriangleContents(w, entry);
    }
    drawLoadOperations(context, call);
    drawTextureTiles(context, call);
    drawRDPState(pair, entry);
}

}  // namespace

// Draws a header for each call of one projection. The two indices aren't checked here, so the
// caller must pass ones that lie inside the workload.
void drawCalls(const TreeContext& context, uint32_t pairIndex, uint32_t projectionIndex, bool highlightAll,
               bool projectionOnPath) {
    Debugger& debugger = context.debugger;
    const FramebufferPair& pair = context.workload.framebufferPairs[pairIndex];
    const Projection& projection = pair.projections[projectionIndex];
    const uint32_t count = std::min<uint32_t>(projection.drawCount, uint32_t(projection.drawCalls.size()));
    for (uint32_t c = 0; c < count; c++) {
        const ProjectionDrawCall& entry = projection.drawCalls[c];
        // Panels of different calls hold buttons with the same names, and a collapsing header adds
        // nothing to the ID stack, so the call's number keeps their IDs apart.
        ImGui::PushID(int(c));
        // A call number recurs in every projection, so it counts as selected only when its
        // projection is on the selected path too.
        const bool scroll = forceSelected(debugger, c == debugger.selectedCallIndex && projectionOnPath);
        const std::string label = "Call #" + std::to_string(c);
        const bool open = ImGui::CollapsingHeader(label.c_str());
        if (scroll) {
            scrollToLastItem();
        }
        // The hover test refers to the header and has to come before the contents add items of
        // their own. The colour replaces the base colour that colourCalls set earlier in the
        // frame.
        if (highlightAll || ImGui::IsItemHovered()) {
            if (uint32_t* colour = debugger.highlightColorOf(context.workload, entry)) {
                *colour = DebuggerColors::hover();
            }
        }
        if (open) {
            ImGui::Indent();
            drawCallPanel(context, pair, projection, entry);
            ImGui::Unindent();
        }
        ImGui::PopID();
    }
}

}  // namespace panels

}  // namespace Prism
