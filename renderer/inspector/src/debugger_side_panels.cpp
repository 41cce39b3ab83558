// The pieces of the debugger its tab and the game editor call: the texture hash panel, the
// call picking, the free camera's start and the combiner formulas.
#include "prism/inspector/debugger.h"

#include "prism/common/file_dialog.h"
#include "prism/common/geometry.h"
#include "prism/textures/texture_cache.h"

#include <imgui.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <set>
#include <system_error>

namespace Prism {

namespace {

// Pads with leading zeros to sixteen lowercase digits, so 0x1F gives 000000000000001f. The buffer
// has one more byte for the terminating null.
std::string hashDigits(uint64_t hash) {
    char text[17];
    std::snprintf(text, sizeof(text), "%016" PRIx64, hash);
    return text;
}

// What the panel shows of the texture cache, copied out under its mutex.
struct ReplacementView {
    bool singleDirectory = false;
    uint32_t hashVersion = 0;
    std::filesystem::path packFolder;
    bool found = false;
    std::string relativePath;
    uint32_t declaredShift = 0;
    uint32_t declaredOperation = 0;
};

// A null cache gives the default view, with found and singleDirectory both false. The panel relies
// on this: such a view leads its code away from each use of the cache pointer.
ReplacementView viewReplacement(TextureCache* cache, uint64_t hash) {
    ReplacementView view;
    if (cache == nullptr) {
        return view;
    }
    cache->inspect([&](const TextureMap&, const ReplacementMap& replacements) {
        view.singleDirectory = replacements.editable;
        view.hashVersion = replacements.database.config.hashVersion;
        if (!replacements.directories.empty()) {
            view.packFolder = replacements.directories.front().dirOrZipPath;
        }
        // Searches from the last map to the first, so a hash present in several maps takes its
        // entry from the last one. The counter runs from size down to 1 and indexes i - 1, because
        // an unsigned index cannot go below zero to end the loop.
        for (size_t i = replacements.resolvedPathMaps.size(); i > 0; i--) {
            const auto& map = replacements.resolvedPathMaps[i - 1];
            const auto it = map.find(hash);
            if (it != map.end()) {
                // An entry whose own hash is zero still ends the search, but counts as no
                // replacement. Earlier maps are then not consulted.
                view.found = it->second.hash != 0;
                view.relativePath = it->second.relativePath;
                view.declaredShift = uint32_t(it->second.declaredShift);
                view.declaredOperation = uint32_t(it->second.declaredOperation);
                break;
            }
        }
    });
    return view;
}

// Has to run every frame at the same ImGui ID level as the OpenPopup call, which only marks the
// popup as open. EndPopup may be called only when BeginPopupModal returned true.
void closingPopup(const char* name, const char* text, const char* button) {
    if (ImGui::BeginPopupModal(name, nullptr, 0)) {
        ImGui::Text("%s", text);
        if (ImGui::Button(button)) {
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
}

}  // namespace

// Gives the path with forward slashes, or an empty string when either path cannot be resolved or
// the file lies outside the folder. Both sides are made canonical first, since lexically_relative
// compares components as written and would be misled by links or dot segments. With the folder
// /packs/a, /packs/a/tex/x.png gives tex/x.png, while /packs/b/x.png gives ../b/x.png and is
// rejected.
std::string replacementRelativePath(const std::filesystem::path& chosen, const std::filesystem::path& packFolder) {
    std::error_code error;
    const std::filesystem::path file = std::filesystem::weakly_canonical(chosen, error);
    if (error) {
        return {};
    }
    const std::filesystem::path folder = std::filesystem::weakly_canonical(packFolder, error);
    if (error) {
        return {};
    }
    const std::filesystem::path relative = file.lexically_relative(folder);
    // The relative path is empty when the two have no common root, such as different drives.
    // Comparing the whole first component, not the first characters, still accepts a file named
    // ..x.png.
    if (relative.empty() || *relative.begin() == "..") {
        return {};
    }
    return relative.generic_string();
}

// Draws one frame of the panel. A click on Replace goes through its checks in order and ends in a
// popup, a new replacement or, when no file was chosen, nothing. The lower half shows the entry
// the cache holds for the hash and passes edits back to it.
void drawTextureHashPanel(const TextureHashPanelContext& context, uint64_t hash, uint32_t shiftHint) {
    const std::string digits = hashDigits(hash);
    ImGui::Text("Hash: 0x%s", digits.c_str());
    ImGui::SameLine();
    if (ImGui::Button("Replace")) {
        const ReplacementView view = viewReplacement(context.textureCache, hash);
        if (!view.singleDirectory) {
            ImGui::OpenPopup(context.directoryOnlyPopup);
        } else if (view.hashVersion <= 4) {
            ImGui::OpenPopup(context.outdatedPopup);
        } else {
            const std::filesystem::path chosen = FileDialog::getOpenFileName({FileFilter("Image Files", "dds,png")});
            if (!chosen.empty()) {
                const std::string relative = replacementRelativePath(chosen, view.packFolder);
                if (relative.empty()) {
                    ImGui::OpenPopup(context.errorPopup);
                } else {
                    // The cache pointer cannot be null here: a null cache yields singleDirectory
                    // false, which the first branch has already taken.
                    context.textureCache->addReplacementImage(hash, relative, shiftHint);
                }
            }
        }
    }
    ImGui::SameLine();
    if (ImGui::Button("Copy hash")) {
        ImGui::SetClipboardText(digits.c_str());
    }

    closingPopup(context.errorPopup, "The texture must be relative to the current texture pack's directory.",
                 "Close##replaceError");
    closingPopup(context.outdatedPopup,
                 "The texture database must be upgraded before being able to do manual replacements (use the "
                 "texture hasher tool).",
                 "Close##replaceOutdated");
    closingPopup(context.directoryOnlyPopup,
                 "Textures can only be replaced when loading a texture pack as a single directory.",
                 "Close##replaceDirectoryOnly");

    // Read anew each frame, since the view above exists only on a click. A null cache leaves found
    // false, so the return below also keeps the setters from a null pointer.
    const ReplacementView view = viewReplacement(context.textureCache, hash);
    if (!view.found) {
        return;
    }
    ImGui::BeginDisabled(!view.singleDirectory);
    ImGui::Text("Replacement: %s", view.relativePath.c_str());
    static const char* const shiftNames[] = {"None", "Half", "Auto"};
    static const char* const operationNames[] = {"Preload", "Stream", "Stall", "Auto"};
    // Clamped to the last name so the index stays inside the array: a declared shift of 7 shows as
    // Auto. The stored value changes only when the user picks an entry.
    int shift = int(std::min<uint32_t>(view.declaredShift, 2));
    if (ImGui::Combo("Shift", &shift, shiftNames, 3)) {
        context.textureCache->setReplacementShift(hash, uint32_t(shift));
    }
    int operation = int(std::min<uint32_t>(view.declaredOperation, 3));
    if (ImGui::Combo("Operation", &operation, operationNames, 4)) {
        context.textureCache->setReplacementOperation(hash, uint32_t(operation));
    }
    ImGui::EndDisabled();
    if (!view.singleDirectory) {
        ImGui::Text("Properties can only be edited when loading a texture pack as a single directory.");
    }
}

// Gathers the calls under a point and leaves them in popupCalls by ascending depth. The point must
// be in the same coordinates as the workload's screen positions; GameEditor::pickCall converts the
// mouse to them. With no hit, the earlier popupCalls stay and no popup opens.
void Debugger::pickCalls(const Workload& workload, float x, float y) {
    struct Hit {
        CallIndices call;
        float depth;
    };
    // Rectangles are tested in quarter units, rounded to the nearest: an x of 10.3 becomes 41.
    const int32_t qx = int32_t(std::lround(double(x) * 4.0));
    const int32_t qy = int32_t(std::lround(double(y) * 4.0));
    const float4 point{x, y, 0.0f, 0.0f};
    std::vector<Hit> hits;
    // Numbers the calls across all pairs and projections. It advances in the loop header, so calls
    // left by continue are counted too.
    uint32_t n = 0;

    // Fetches one triangle corner, through the face indices for projections with world vertices
    // and straight from the raw positions otherwise. It returns false when an index falls outside
    // its array. The sums are 64-bit so that a large start plus a corner cannot wrap round and
    // pass the check.
    auto screenCorner = [&](const Projection& projection, const ProjectionDrawCall& entry, uint64_t corner,
                            float4& out) {
        if (projection.usesWorldVertices()) {
            const uint64_t face = uint64_t(entry.faceStart) + corner;
            if (face >= workload.faceIndices.size() || workload.faceIndices[face] >= workload.screenPositions.size()) {
                return false;
            }
            out = workload.screenPositions[workload.faceIndices[face]];
            return true;
        }
        // A raw vertex takes four floats: start 10 and corner 2 give floats 48 to 51.
        const uint64_t first = (uint64_t(entry.rawVertexStart) + corner) * 4;
        if (first + 4 > workload.rawPositions.size()) {
            return false;
        }
        out = {workload.rawPositions[first], workload.rawPositions[first + 1], workload.rawPositions[first + 2],
               workload.rawPositions[first + 3]};
        return true;
    };

    // The stored count may differ from the vector's size, so the smaller one bounds the loop. The
    // projection and call loops below do the same.
    const uint32_t pairCount = std::min<uint32_t>(workload.pairCount, uint32_t(workload.framebufferPairs.size()));
    for (uint32_t p = 0; p < pairCount; p++) {
        const FramebufferPair& pair = workload.framebufferPairs[p];
        const uint32_t projectionCount = std::min<uint32_t>(pair.projectionCount, uint32_t(pair.projections.size()));
        for (uint32_t j = 0; j < projectionCount; j++) {
            const Projection& projection = pair.projections[j];
            const uint32_t callCount = std::min<uint32_t>(projection.drawCount, uint32_t(projection.drawCalls.size()));
            for (uint32_t c = 0; c < callCount; c++, n++) {
                const ProjectionDrawCall& entry = projection.drawCalls[c];
                if (projection.type == 3) {
                    if (entry.drawCall.rect.containsPoint(qx, qy)) {
                        // (A frame whose count is short of its calls still sorts on finite depths.)
                        const uint32_t count = std::max(workload.drawCallCount, n + 1);
                        // Makes a depth out of the order, so later calls sort in front: with four
                        // calls, n = 0 gets 1.0 and n = 3 gets 0.25. As count is at least n + 1,
                        // the result stays above zero.
                        hits.push_back({{p, j, c}, 1.0f - float(n) / float(count)});
                    }
                    continue;
                }
                for (uint32_t t = 0; t < entry.drawCall.triangleCount; t++) {
                    float4 v0, v1, v2;
                    if (!screenCorner(projection, entry, 3ull * t, v0) ||
                        !screenCorner(projection, entry, 3ull * t + 1, v1) ||
                        !screenCorner(projection, entry, 3ull * t + 2, v2)) {
                        break;
                    }
                    const float4 weights = barycentric2D(point, v0, v1, v2);
                    const float v = weights.x;
                    const float w = weights.y;
                    // v belongs to the second corner, w to the third, and the first has the
                    // remainder. The negated test also rejects NaN weights, which would pass a
                    // test for being outside.
                    if (!(v >= 0.0f && w >= 0.0f && v + w <= 1.0f)) {
                        continue;
                    }
                    // Interpolates depth across the triangle. Corner depths 0.2, 0.6 and 0.4 with
                    // v = 0.5 and w = 0.25 give 0.2 + 0.2 + 0.05 = 0.45.
                    const float depth = v0.z + (v1.z - v0.z) * v + (v2.z - v0.z) * w;
                    if (depth >= 0.0f && depth <= 1.0f) {
                        hits.push_back({{p, j, c}, depth});
                        // The first triangle accepted settles the depth of the call, so a call
                        // adds at most one hit.
                        break;
                    }
                }
            }
        }
    }
    if (hits.empty()) {
        return;
    }
    // The stable sort keeps calls of equal depth in the order they were visited.
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.depth < b.depth; });
    popupCalls.clear();
    std::set<CallIndices> seen;
    for (const Hit& hit : hits) {
        if (seen.insert(hit.call).second) {
            popupCalls.push_back(hit.call);
        }
    }
    ImGui::OpenPopup(callIndicesPopupId());
}

// Switches the camera on before looking at the indices, so an index out of range still enables it,
// with the matrices it already had.
void Debugger::initFreeCamera(const Workload& workload, uint32_t pairIndex, uint32_t projectionIndex) {
    camera.enabled = true;
    camera.targetIndex = 0;
    if (pairIndex >= workload.framebufferPairs.size() ||
        projectionIndex >= workload.framebufferPairs[pairIndex].projections.size()) {
        return;
    }
    // One index serves both transform arrays, but each is checked on its own: the view can be
    // replaced while the projection stays as it was.
    const uint32_t t = workload.framebufferPairs[pairIndex].projections[projectionIndex].transformIndex;
    if (t < workload.viewTransforms.size()) {
        camera.view = workload.viewTransforms[t];
        // A singular view keeps the inverse it had.
        camera::invert(camera.view, camera.inverseView);
    }
    if (t < workload.projTransforms.size()) {
        camera.projection = workload.projTransforms[t];
        camera.nearPlane = projectionNear(camera.projection);
        camera.farPlane = projectionFar(camera.projection);
        camera.fieldOfView = projectionFov(camera.projection);
    }
}

// Combiner formulas.

namespace {

// The order is fixed by colorA to colorD, which return positions in this table: 16 is C_NOISE, 19
// is C_ONE and 20 is C_ZERO.
constexpr const char* kColorInputNames[] = {
    "C_COMBINED", "C_TEXEL0", "C_TEXEL1", "C_PRIMITIVE", "C_SHADE", "C_ENVIRONMENT", "C_KEY_CENTER",
    "C_KEY_SCALE", "C_COMBINED_ALPHA", "C_TEXEL0_ALPHA", "C_TEXEL1_ALPHA", "C_PRIMITIVE_ALPHA", "C_SHADE_ALPHA",
    "C_ENV_ALPHA", "C_LOD_FRACTION", "C_PRIM_LOD_FRAC", "C_NOISE", "C_K4", "C_K5", "C_ONE", "C_ZERO"};
// Eight names, one for each value of a three-bit field, so the alpha formula can index this table
// and the next without a check.
constexpr const char* kAlphaInputNames[] = {"A_COMBINED", "A_TEXEL0",      "A_TEXEL1", "A_PRIMITIVE",
                                            "A_SHADE",    "A_ENVIRONMENT", "A_ONE",    "A_ZERO"};
// The multiplier has its own table, which differs from the one above at positions 0 and 6.
constexpr const char* kAlphaCInputNames[] = {"A_LOD_FRACTION", "A_TEXEL0",      "A_TEXEL1",        "A_PRIMITIVE",
                                             "A_SHADE",        "A_ENVIRONMENT", "A_PRIM_LOD_FRAC", "A_ZERO"};

// Both ends are inclusive: bits(0xF0, 4, 7) is 15. The range must be narrower than 32 bits, as a
// shift by the full width is undefined.
uint32_t bits(uint32_t word, uint32_t low, uint32_t high) { return (word >> low) & ((1u << (high - low + 1)) - 1); }

// The four color operands share raw values 0 to 5 and differ above them, hence one mapping each.
// Here 6 is C_ONE, 7 is C_NOISE and the rest C_ZERO.
uint32_t colorA(uint32_t raw) { return raw <= 5 ? raw : raw == 6 ? 19 : raw == 7 ? 16 : 20; }
uint32_t colorB(uint32_t raw) { return raw <= 5 ? raw : raw == 6 ? 6 : raw == 7 ? 17 : 20; }
// Raw 6 to 14 move up by one to skip C_KEY_CENTER, which this operand cannot select: 6 becomes 7,
// C_KEY_SCALE.
uint32_t colorC(uint32_t raw) { return raw <= 5 ? raw : raw <= 14 ? raw + 1 : raw == 15 ? 18 : 20; }
uint32_t colorD(uint32_t raw) { return raw <= 5 ? raw : raw == 6 ? 19 : 20; }

// Prints the raw field value beside each name, because several raw values share the name C_ZERO
// and would otherwise look the same.
std::string formula(const char* a, uint32_t ra, const char* b, uint32_t rb, const char* c, uint32_t rc, const char* d,
                    uint32_t rd) {
    return "(" + std::string(a) + "(" + std::to_string(ra) + ") - " + b + "(" + std::to_string(rb) + ")) * " + c + "(" +
           std::to_string(rc) + ") + " + d + "(" + std::to_string(rd) + ")";
}

}  // namespace

const char* combinerColorInputName(uint32_t nameIndex) {
    return nameIndex < std::size(kColorInputNames) ? kColorInputNames[nameIndex] : "C_UNKNOWN";
}

// Cycle 0 selects the first set of fields and any other value the second. With combineL
// 0x00100000, combineH 0 and cycle 0, the a field is 1 and the others 0, which gives (C_TEXEL0(1)
// - C_COMBINED(0)) * C_COMBINED(0) + C_COMBINED(0).
std::string combinerColorFormula(uint32_t combineL, uint32_t combineH, uint32_t cycle) {
    const bool first = cycle == 0;
    const uint32_t a = first ? bits(combineL, 20, 23) : bits(combineL, 5, 8);
    const uint32_t b = first ? bits(combineH, 28, 31) : bits(combineH, 24, 27);
    const uint32_t c = first ? bits(combineL, 15, 19) : bits(combineL, 0, 4);
    const uint32_t d = first ? bits(combineH, 15, 17) : bits(combineH, 6, 8);
    return formula(combinerColorInputName(colorA(a)), a, combinerColorInputName(colorB(b)), b,
                   combinerColorInputName(colorC(c)), c, combinerColorInputName(colorD(d)), d);
}

// The first cycle takes a and c from combineL and b and d from combineH; the second takes all four
// from combineH.
std::string combinerAlphaFormula(uint32_t combineL, uint32_t combineH, uint32_t cycle) {
    const bool first = cycle == 0;
    const uint32_t a = first ? bits(combineL, 12, 14) : bits(combineH, 21, 23);
    const uint32_t b = first ? bits(combineH, 12, 14) : bits(combineH, 3, 5);
    const uint32_t c = first ? bits(combineL, 9, 11) : bits(combineH, 18, 20);
    const uint32_t d = first ? bits(combineH, 9, 11) : bits(combineH, 0, 2);
    return formula(kAlphaInputNames[a], a, kAlphaInputNames[b], b, kAlphaCInputNames[c], c, kAlphaInputNames[d], d);
}

}  // namespace Prism
