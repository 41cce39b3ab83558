// The game editor's "Configuration", "Textures" and "Render" tabs.
#include "prism/common/file_dialog.h"
#include "prism/frame/renderer_state.h"
#include "prism/inspector/game_editor.h"
#include "prism/queues/present_queue.h"
#include "prism/queues/workload_queue.h"
#include "prism/raster/specialized_shader_cache.h"
#include "prism/shaders/shader_library.h"
#include "prism/targets/render_target.h"
#include "prism/textures/texture_cache.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace Prism {

namespace {

constexpr const char* kRestartText = "You must restart the application for this change to be applied.";

// A combo over an enumeration stored as a 32-bit value; true when the choice changed.
template <typename Enum>
bool enumCombo(const char* label, Enum& value, const char* const* names, int count) {
    // ImGui edits an int, so the enumeration goes through a local copy and is written back only
    // when the index differs; picking the current entry again returns false. The names must follow
    // the enumeration's values from 0 up, because the index is cast straight back.
    int index = int(value);
    if (ImGui::Combo(label, &index, names, count)) {
        if (index != int(value)) {
            value = Enum(index);
            return true;
        }
    }
    return false;
}

bool checkbox(const char* label, bool& value) { return ImGui::Checkbox(label, &value); }

// The histories of the "Render" tab, in plot order.
struct Series {
    const char* label;
    // A printf format that must take two doubles, milliseconds and then frames per second, since
    // drawRenderTab passes it straight to ImGui::Text.
    const char* averageFormat;
    // Not owned, and null when the object holding the timer is absent; such a series keeps its
    // legend entry but gets no line.
    const ProfilingTimer* timer;
};

// Draws the series into one box on a shared vertical scale, then a legend. It paints straight into
// the window's draw list, so it has to compute screen positions and reserve the space itself.
void plotFrametimes(const std::vector<Series>& series) {
    // Indexed by position in the series list for both lines and legend, so a skipped series does
    // not shift the colours after it. The modulo lets an eleventh series reuse the first colour
    // instead of reading past the table.
    static const ImU32 colours[] = {
        IM_COL32(230, 80, 80, 255),   IM_COL32(80, 200, 80, 255),   IM_COL32(80, 140, 240, 255),
        IM_COL32(230, 200, 60, 255),  IM_COL32(200, 90, 220, 255),  IM_COL32(60, 210, 210, 255),
        IM_COL32(240, 150, 60, 255),  IM_COL32(160, 160, 160, 255), IM_COL32(255, 255, 255, 255),
        IM_COL32(140, 100, 60, 255),
    };
    ImGui::Text("Frametimes");
    // Starting at 1 ms keeps the division by top away from zero, even without samples. With peaks
    // of 4 ms and 20 ms, both series are drawn against 20.
    double top = 1.0;
    for (const Series& s : series) {
        if (s.timer != nullptr) {
            for (double v : s.timer->history) {
                top = std::max(top, v);
            }
        }
    }
    const ImVec2 size(std::max(ImGui::GetContentRegionAvail().x, 100.0f), 160.0f);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    ImDrawList* drawList = ImGui::GetWindowDrawList();
    drawList->AddRectFilled(origin, ImVec2(origin.x + size.x, origin.y + size.y), IM_COL32(20, 20, 20, 255));
    std::vector<ImVec2> points;
    for (size_t i = 0; i < series.size(); i++) {
        const ProfilingTimer* timer = series[i].timer;
        // A line needs two points, and with a single sample the division by count - 1 below would
        // be by zero.
        if (timer == nullptr || timer->size() < 2) {
            continue;
        }
        const uint32_t count = timer->size();
        points.clear();
        for (uint32_t j = 0; j < count; j++) {
            // Oldest sample first: the cursor points at the next slot to write.
            const double value = timer->history[(timer->cursor + j) % count];
            const float x = origin.x + size.x * float(j) / float(count - 1);
            // Screen y grows downwards, hence the 1 minus: with top at 20, a value of 5 lies 0.75
            // * 160 = 120 pixels below the upper edge.
            const float y = origin.y + size.y * (1.0f - float(std::clamp(value / top, 0.0, 1.0)));
            points.emplace_back(x, y);
        }
        drawList->AddPolyline(points.data(), int(points.size()), colours[i % std::size(colours)], 0, 1.0f);
    }
    // Draw list calls do not move the layout cursor, so this empty item claims the box's area;
    // without it the text below would land on the graph.
    ImGui::Dummy(size);
    ImGui::Text("%.2f ms", top);
    for (size_t i = 0; i < series.size(); i++) {
        ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(colours[i % std::size(colours)]), "%s", series[i].label);
        // Five entries go on a row, with breaks after index 4 and index 9. The last entry never
        // calls SameLine, which would pull the next widget up beside it.
        if (i + 1 < series.size() && (i % 5) != 4) {
            ImGui::SameLine();
        }
    }
}

}  // namespace

// Edits the live configuration objects in place and draws a group only if its object exists.
// Changes are reported through marks, which are set here but never cleared. The |= matters: unlike
// a short-circuiting ||, it still runs the widget call when the mark is already set, so no widget
// vanishes for a frame.
void GameEditor::drawConfigurationTab(Marks& marks) {
    RenderUserConfig* config = state.services.userConfig;
    EmulatorConfiguration* emulator = state.services.emulatorConfig;
    EnhancementConfiguration* enhancement = state.services.enhancementConfig;
    using Config = RenderUserConfig;

    if (config != nullptr) {
        // The combo below offers only 0 to 2, so 3 can mean that nothing is captured yet. The
        // first pass with a config stores the format found then, and the restart notice further
        // down compares against it: choosing another format shows the notice, choosing the
        // captured one again hides it.
        if (capturedColorFormat == 3) {
            capturedColorFormat = int32_t(config->internalColorFormat);
        }
        ImGui::Text("User Configuration (persistent)");
        ImGui::Separator();

        static const char* const apiNames[] = {"D3D12", "Vulkan", "Metal", "Automatic"};
        marks.user |= enumCombo("Graphics API", config->graphicsAPI, apiNames, 4);
        // Support is checked first, so an unavailable API gets its own message and never the
        // restart one. Otherwise the resolved API, not the raw choice, is compared with the one in
        // state.services.
        if (!Config::isGraphicsAPISupported(config->graphicsAPI)) {
            ImGui::Text("This API is not available on this platform!");
        } else if (uint32_t(resolve_graphics_api(config->graphicsAPI)) != state.services.graphicsAPI) {
            ImGui::Text("%s", kRestartText);
        }

        static const char* const resolutionNames[] = {"Original", "Window Integer Scale", "Manual"};
        // Resolution and the main aspect ratio report through marks.recreate, the other user
        // settings through marks.user, so a new setting has to pick the right one.
        marks.recreate |= enumCombo("Resolution Mode", config->resolution, resolutionNames, 3);
        if (config->resolution == Config::Resolution::Manual) {
            marks.recreate |= ImGui::InputDouble("Resolution Multiplier", &config->resolutionMultiplier, 0.0, 0.0, "%.6f");
        }
        marks.user |= ImGui::InputInt("Downsample Multiplier", &config->downsampleMultiplier, 1, 100);

        // Antialiasing: the sample counts both target formats support.
        rhi::RenderDevice* device = services.device;
        const bool sampleLocations = device != nullptr && device->getCapabilities().sampleLocations;
        const bool usesHDR = services.shaderLibrary != nullptr ? services.shaderLibrary->usesHDR : state.services.usesHDR;
        static const char* const antialiasingNames[] = {"None", "MSAA 2X", "MSAA 4X", "MSAA 8X"};
        // Tells whether a mode can be listed. A count of 1 passes even without a device; other
        // counts must be in the masks of both the colour and the depth format. For a count of 4
        // with masks 7 and 3, 7 & 4 is 4 but 3 & 4 is 0, so the mode is left out.
        const auto offered = [&](int index) {
            const uint32_t count = Config::msaaSampleCount(Config::Antialiasing(index));
            if (count == 1) {
                return true;
            }
            if (device == nullptr) {
                return false;
            }
            return (device->getSampleCountsSupported(RenderTarget::colorBufferFormat(usesHDR)) & count) != 0 &&
                   (device->getSampleCountsSupported(RenderTarget::depthBufferFormat()) & count) != 0;
        };
        // Without a device or its sample locations the combo stays visible but greyed out.
        // BeginDisabled and EndDisabled must pair up whether or not the combo is open.
        ImGui::BeginDisabled(!sampleLocations);
        // Clamped so that a stored value outside the four modes cannot index past the names; the
        // config itself is left alone.
        const int antialiasing = std::clamp(int(config->antialiasing), 0, 3);
        if (ImGui::BeginCombo("Antialiasing", antialiasingNames[antialiasing])) {
            for (int i = 0; i < 4; i++) {
                // Skipping comes before PushID, so each pushed ID still meets its PopID. The index
                // remains the enumeration's value even when entries are missing, so it can be
                // stored directly.
                if (!offered(i)) {
                    continue;
                }
                ImGui::PushID(i);
                if (ImGui::Selectable(antialiasingNames[i], i == antialiasing) && i != antialiasing) {
                    config->antialiasing = Config::Antialiasing(i);
                    marks.user = true;
                }
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        ImGui::EndDisabled();

        static const char* const filteringNames[] = {"Nearest", "Linear", "Pixel Scaling"};
        marks.user |= enumCombo("Filtering", config->filtering, filteringNames, 3);
        static const char* const aspectNames[] = {"Original", "Expand", "Manual", "Stretch"};
        marks.recreate |= enumCombo("Aspect Ratio Mode", config->aspectRatio, aspectNames, 4);
        if (config->aspectRatio == Config::AspectRatio::Manual) {
            marks.recreate |= ImGui::InputDouble("Aspect Ratio", &config->aspectTarget, 0.0, 0.0, "%.6f");
        }
        // Passing 3 with the four-name table leaves out its last entry, Stretch.
        marks.user |= enumCombo("Extended GBI Aspect Ratio Mode", config->extAspectRatio, aspectNames, 3);
        if (config->extAspectRatio == Config::AspectRatio::Manual) {
            marks.user |= ImGui::InputDouble("Extended GBI Aspect Ratio", &config->extAspectTarget, 0.0, 0.0, "%.6f");
        }
        static const char* const upscaleNames[] = {"Original", "Scaled Only", "All"};
        marks.user |= enumCombo("Upscale 2D Mode", config->upscale2D, upscaleNames, 3);
        static const char* const refreshNames[] = {"Original", "Display", "Manual"};
        marks.user |= enumCombo("Refresh Rate Mode", config->refreshRate, refreshNames, 3);
        if (config->refreshRate == Config::RefreshRate::Manual) {
            marks.user |= ImGui::InputInt("Refresh Rate Target", &config->refreshRateTarget, 1, 100);
        }
        static const char* const colorFormatNames[] = {"Standard", "High", "Automatic"};
        marks.user |= enumCombo("Color Format", config->internalColorFormat, colorFormatNames, 3);
        if (int32_t(config->internalColorFormat) != capturedColorFormat) {
            ImGui::Text("%s", kRestartText);
        }
        static const char* const resolveNames[] = {"Disabled", "Enabled", "Automatic"};
        // A change is also handed to the shader library at once. Enabled and Automatic both turn
        // its flag on; only Disabled turns it off.
        if (enumCombo("Hardware Resolve", config->hardwareResolve, resolveNames, 3)) {
            marks.user = true;
            if (services.shaderLibrary != nullptr) {
                services.shaderLibrary->usesHardwareResolve = config->hardwareResolve != Config::HardwareResolve::Disabled;
            }
        }
        marks.user |= checkbox("Three-Point Filtering", config->threePointFiltering);
        marks.user |= checkbox("High Performance State", config->idleWorkActive);
    }

    if (emulator != nullptr) {
        ImGui::Separator();
        ImGui::Text("Emulator Configuration (not persistent)");
        ImGui::Separator();
        ImGui::Text("Dither");
        ImGui::Indent();
        marks.emulator |= checkbox("Post Blend Noise", emulator->postBlendNoise);
        marks.emulator |= checkbox("Post Blend Noise Negative", emulator->postBlendNoiseNegative);
        ImGui::Unindent();
        ImGui::Text("Framebuffer");
        ImGui::Indent();
        marks.emulator |= checkbox("Render to RAM", emulator->renderToRAM);
        marks.emulator |= checkbox("Copy with GPU", emulator->copyWithGPU);
        ImGui::Unindent();
    }

    if (enhancement != nullptr) {
        ImGui::Separator();
        ImGui::Text("Enhancement Configuration (not persistent)");
        ImGui::Separator();
        ImGui::Text("Framebuffer");
        ImGui::Indent();
        marks.enhancement |= checkbox("Reinterpretation Fix ULS", enhancement->reinterpretationFixULS);
        ImGui::Unindent();
        ImGui::Text("Presentation");
        ImGui::Indent();
        static const char* const presentationNames[] = {"Console", "Skip Buffering", "Present Early"};
        // The mode is stored as a plain number, so it is limited to the last entry for display: a
        // stored 5 shows as Present Early. It is written back only after a pick, so merely drawing
        // the tab does not alter it.
        int mode = int(std::min<uint32_t>(enhancement->presentationMode, 2));
        if (ImGui::Combo("Mode##Presentation", &mode, presentationNames, 3) &&
            uint32_t(mode) != enhancement->presentationMode) {
            enhancement->presentationMode = uint32_t(mode);
            marks.enhancement = true;
        }
        marks.enhancement |= checkbox("Remove Black Borders", enhancement->removeBlackBorders);
        ImGui::Unindent();
        ImGui::Text("Rect");
        ImGui::Indent();
        marks.enhancement |= checkbox("Fix LR with Scissor", enhancement->fixRectLR);
        ImGui::Unindent();
        ImGui::Text("F3DEX");
        ImGui::Indent();
        marks.enhancement |= checkbox("Force Branch", enhancement->forceBranch);
        ImGui::Unindent();
        ImGui::Text("S2DEX");
        ImGui::Indent();
        marks.enhancement |= checkbox("Fix Bilerp Mismatch", enhancement->fixBilerpMismatch);
        marks.enhancement |= checkbox("Framebuffer Fast Path", enhancement->framebufferFastPath);
        ImGui::Unindent();
        ImGui::Text("Textures");
        ImGui::Indent();
        marks.enhancement |= checkbox("Scale LOD", enhancement->scaleLOD);
        ImGui::Unindent();
    }
}

void GameEditor::drawTexturesTab() {
    TextureCache* cache = services.textureCache;
    std::vector<ReplacementDirectory> directories;
    bool singleDirectory = false;
    uint32_t defaultShift = 0;
    uint32_t defaultOperation = 0;
    if (cache != nullptr) {
        // Copies what the widgets need out of the callback, so nothing below holds a reference
        // into the cache while a button changes its contents or a file dialog is open.
        cache->inspect([&](const TextureMap&, const ReplacementMap& replacements) {
            directories = replacements.directories;
            singleDirectory = replacements.editable;
            defaultShift = uint32_t(replacements.database.config.defaultShift);
            defaultOperation = uint32_t(replacements.database.config.defaultOperation);
        });
    }
    for (const ReplacementDirectory& directory : directories) {
        const std::u8string path = directory.dirOrZipPath.u8string();
        ImGui::Text("Texture replacement path: %s", reinterpret_cast<const char*>(path.c_str()));
    }
    // The list is filled only from the cache, so a non-empty list implies that cache is not null
    // and the setters below need no check.
    if (!directories.empty()) {
        ImGui::BeginDisabled(!singleDirectory);
        static const char* const shiftNames[] = {"None", "Half"};
        int shift = int(std::min<uint32_t>(defaultShift, 1));
        if (ImGui::Combo("Default Shift", &shift, shiftNames, 2)) {
            cache->setDefaultShift(uint32_t(shift));
        }
        static const char* const operationNames[] = {"Preload", "Stream", "Stall"};
        int operation = int(std::min<uint32_t>(defaultOperation, 2));
        if (ImGui::Combo("Default Operation", &operation, operationNames, 3)) {
            cache->setDefaultOperation(uint32_t(operation));
        }
        // Tests the local value, which the combo has just updated, so the warning follows a new
        // choice in the same frame.
        if (operation != int(ReplacementOperation::Stream)) {
            ImGui::Text("Operation modes other than 'Stream' are not good for performance.");
            ImGui::Text("Only set this if you know what you're doing!");
        }
        ImGui::EndDisabled();
        if (!singleDirectory) {
            ImGui::Text("Properties can only be edited when loading a texture pack as a single directory.");
        }
    }

    // A developer choosing packs one after the other ends with a cancel; the list is bounded
    // all the same.
    constexpr size_t kMaxChosenSources = 256;
    const std::vector<FileFilter> packFilter = {FileFilter("Prism pack files", "prz")};
    // A size of 0 by 0 takes the rest of the window. EndChild stands outside the if because ImGui
    // requires it even when BeginChild returns false.
    if (ImGui::BeginChild("##textureReplacements", ImVec2(0, 0), false)) {
        if (ImGui::Button("Load pack")) {
            const std::filesystem::path chosen = FileDialog::getOpenFileName(packFilter);
            if (!chosen.empty() && cache != nullptr) {
                cache->loadReplacementDirectory(ReplacementDirectory{chosen, {}});
            }
        }
        ImGui::SameLine();
        if (ImGui::Button("Load directory")) {
            const std::filesystem::path chosen = FileDialog::getDirectoryPath();
            if (!chosen.empty() && cache != nullptr) {
                cache->loadReplacementDirectory(ReplacementDirectory{chosen, {}});
            }
        }
        ImGui::SameLine();
        if (ImGui::Button("Save directory") && cache != nullptr) {
            cache->saveReplacementDatabase();
        }
        ImGui::SameLine();
        // The folder doubles as the on/off switch: empty means that no dump is running, so only
        // one of the two buttons exists at a time.
        if (state.textureDumpFolder.empty()) {
            if (ImGui::Button("Start dumping textures")) {
                const std::filesystem::path chosen = FileDialog::getDirectoryPath();
                if (!chosen.empty()) {
                    state.textureDumpFolder = chosen;
                    // Starts the record of dumped textures afresh; otherwise hashes noted for an
                    // earlier folder would carry over to the new one.
                    state.uploadedTextureHashes.dumpedHashes.clear();
                }
            }
        } else if (ImGui::Button("Stop dumping textures")) {
            state.textureDumpFolder.clear();
        }
        if (singleDirectory) {
            ImGui::SameLine();
            if (ImGui::Button("Remove unused entries") && cache != nullptr) {
                cache->removeUnusedReplacements();
            }
        }
        if (!directories.empty()) {
            ImGui::SameLine();
            if (ImGui::Button("Unload textures") && cache != nullptr) {
                cache->clearReplacements();
            }
        }
        ImGui::SameLine();
        if (ImGui::Button("Load packs")) {
            std::vector<ReplacementDirectory> chosen;
            // Dialogs follow one another until one returns an empty path, and the list then goes
            // to the cache in a single call, in the order chosen. Three picks and a cancel load
            // three packs; a cancel at the first dialog leaves the loaded replacements untouched.
            while (chosen.size() < kMaxChosenSources) {
                const std::filesystem::path path = FileDialog::getOpenFileName(packFilter);
                if (path.empty()) {
                    break;
                }
                chosen.push_back(ReplacementDirectory{path, {}});
            }
            if (!chosen.empty() && cache != nullptr) {
                cache->loadReplacementDirectories(chosen);
            }
        }
        ImGui::SameLine();
        if (ImGui::Button("Load directories")) {
            std::vector<ReplacementDirectory> chosen;
            while (chosen.size() < kMaxChosenSources) {
                const std::filesystem::path path = FileDialog::getDirectoryPath();
                if (path.empty()) {
                    break;
                }
                chosen.push_back(ReplacementDirectory{path, {}});
            }
            if (!chosen.empty() && cache != nullptr) {
                cache->loadReplacementDirectories(chosen);
            }
        }
    }
    ImGui::EndChild();
}

void GameEditor::drawRenderTab() {
    WorkloadQueue* workloadQueue = services.workloadQueue;
    PresentQueue* presentQueue = services.presentQueue;
    // The order here fixes the colours, the legend and the lines of averages. The entries point at
    // live timers and the list is rebuilt on each draw, so a queue that appears later is picked up
    // without further work.
    const std::vector<Series> series = {
        {"Present", "Average Present (OS): %fms (%.1f FPS)\n",
         presentQueue != nullptr ? &presentQueue->presentProfiler : nullptr},
        {"Renderer (CPU)", "Average Renderer (CPU): %fms (%.1f FPS)\n",
         workloadQueue != nullptr ? &workloadQueue->rendererCPUTimer : nullptr},
        {"Renderer (GPU)", "Average Renderer (GPU): %fms (%.1f FPS)\n",
         workloadQueue != nullptr ? &workloadQueue->rendererGPUTimer : nullptr},
        {"Matching", "Average Matching (CPU): %fms (%.1f FPS)\n",
         workloadQueue != nullptr ? &workloadQueue->matchingTimer : nullptr},
        {"Workload", "Average Workload: %fms (%.1f FPS)\n",
         workloadQueue != nullptr ? &workloadQueue->workloadTimer : nullptr},
        {"Display List (API)", "Average Display List (API): %fms (%.1f FPS)\n", services.displayListTimer},
        {"Display List (CPU)", "Average Display List (CPU): %fms (%.1f FPS)\n", &state.gameTimer},
        {"Update Screen (API)", "Average Update Screen (API): %fms (%.1f FPS)\n", services.updateScreenTimer},
        {"Update Screen (VI Changed)", "Average Update Screen (VI Changed): %fms (%.1f FPS)\n",
         &state.viChangedTimer},
        {"Update Screen (CPU)", "Average Update Screen (CPU): %fms (%.1f FPS)\n", &state.updateScreenTimer},
    };
    plotFrametimes(series);
    for (const Series& s : series) {
        // A missing or empty timer counts as 0 ms, which gives 0 FPS rather than a division by
        // zero; an average of 16 ms gives 1000 / 16 = 62.5 FPS.
        const double milliseconds = s.timer != nullptr && s.timer->size() > 0 ? s.timer->average() : 0.0;
        ImGui::Text(s.averageFormat, milliseconds, milliseconds > 0.0 ? 1000.0 / milliseconds : 0.0);
    }

    if (TextureCache* cache = services.textureCache) {
        uint64_t used = 0;
        uint64_t cached = 0;
        uint64_t limit = 0;
        // The three values come back in bytes and are divided by 1048576, so 268435456 is shown as
        // 256.
        cache->getPoolStatistics(used, cached, limit);
        ImGui::Text("Texture Pool Used: %.1f MB\n", double(used) / 1048576.0);
        ImGui::Text("Texture Pool Cached: %.1f MB\n", double(cached) / 1048576.0);
        ImGui::Text("Texture Pool Limit: %1.f MB\n", double(limit) / 1048576.0);
        ImGui::Text("Average Texture Stream: %fms\n", double(cache->getAverageStreamTime()) / 1000.0);
    }

    const uint32_t shaderCount = services.shaderCache != nullptr ? services.shaderCache->shaderCount() : 0;
    ImGui::Text("Specialized Shaders: %u", shaderCount);
    if (workloadQueue != nullptr) {
        // ImGui needs a plain bool to point at, so the flag is loaded into a local and stored only
        // when toggled. Storing on each draw could overwrite a change made elsewhere in between.
        bool only = workloadQueue->ubershadersOnly.load();
        if (ImGui::Checkbox("Ubershaders Only", &only)) {
            workloadQueue->ubershadersOnly.store(only);
        }
        bool visible = workloadQueue->ubershadersVisible.load();
        if (ImGui::Checkbox("Ubershaders Visible", &visible)) {
            workloadQueue->ubershadersVisible.store(visible);
        }
    }

    // Uses the numbering of the Graphics API combo in drawConfigurationTab, but shows the API in
    // use rather than the configured choice.
    switch (state.services.graphicsAPI) {
    case 0:
        ImGui::Text("Graphics API: D3D12");
        break;
    case 1:
        ImGui::Text("Graphics API: Vulkan");
        break;
    case 2:
        ImGui::Text("Graphics API: Metal");
        break;
    default:
        ImGui::Text("Graphics API: Unknown");
        break;
    }
    ImGui::Text("Display Refresh Rate (OS): %d\n",
                services.windowRefreshRate ? int(services.windowRefreshRate()) : 0);
    rhi::RenderDevice* device = services.device;
    // What follows describes the device, so any line that can do without one has to stay above
    // this return.
    if (device == nullptr) {
        return;
    }
    const rhi::RenderDeviceCapabilities& capabilities = device->getCapabilities();
    if (capabilities.displayTiming && services.swapChain != nullptr) {
        ImGui::Text("Display Refresh Rate (RHI): %d\n", int(services.swapChain->getRefreshRate()));
    }
    const rhi::RenderDeviceDescription& description = device->getDescription();
    ImGui::Text("Vendor ID: 0x%08x", description.vendor);
    ImGui::Text("Driver Version: 0x%016llx", static_cast<unsigned long long>(description.driverVersion));
    ImGui::Text("Raytracing: %d", int(capabilities.raytracing));
    ImGui::Text("Raytracing State Update: %d", int(capabilities.raytracingStateUpdate));
    ImGui::Text("Sample Locations: %d", int(capabilities.sampleLocations));
    ImGui::Text("Descriptor Indexing: %d", int(capabilities.descriptorIndexing));
    ImGui::Text("Scalar Block Layout: %d", int(capabilities.scalarBlockLayout));
    ImGui::Text("Sampler Mirror Clamp To Edge: %d", int(capabilities.samplerMirrorClampToEdge));
    ImGui::Text("Present Wait: %d", int(capabilities.presentWait));
    ImGui::Text("Display Timing: %d", int(capabilities.displayTiming));
    ImGui::Text("Prefer HDR: %d", int(capabilities.preferHDR));
}

}  // namespace Prism
