/*
 * Runs the game editor's inspector frame and carries its results to the render queues. An inspect
 * call draws the windows under the present queue's inspector mutex, publishes the settings the
 * tabs marked as changed, then copies the debugger's view into the workload. While the debugger is
 * paused, showPausedFrame waits for both queues, inspects the newest workload and sends it round
 * again under new ids. screenUpdateTarget hands out callbacks that lead back into this object and
 * the present queue, so both must outlive the target.
 */
#include "prism/inspector/game_editor.h"

#include "prism/fbrender/present_pass.h"
#include "prism/frame/renderer_state.h"
#include "prism/inspector/inspector_imgui.h"
#include "prism/queues/present_queue.h"
#include "prism/queues/shared_resources.h"
#include "prism/queues/workload_queue.h"

#include <imgui.h>

#include <algorithm>
#include <cstdint>
#include <mutex>

namespace Prism {

int32_t capturedColorFormat = 3;

// A negative index means nothing is singled out and becomes 0xFFFFFFFF, the largest limit, while
// index 0 stays 0. Without that case apart, the two could not be told from each other by sign in
// an unsigned field.
void copyDebuggerView(const Debugger& debugger, Workload& workload) {
    workload.debuggerPairLimit =
        debugger.viewFramebufferIndex >= 0 ? uint32_t(debugger.viewFramebufferIndex) : 0xFFFFFFFFu;
    workload.debuggerDrawCallLimit =
        debugger.viewDrawCallIndex >= 0 ? uint32_t(debugger.viewDrawCallIndex) : 0xFFFFFFFFu;
    workload.freeCamera.enabled = debugger.camera.enabled ? 1 : 0;
    workload.freeCamera.groupIndex = debugger.camera.targetIndex;
    workload.freeCamera.view = debugger.camera.view;
    workload.freeCamera.projection = debugger.camera.projection;
    // The colours belong to the frame the debugger coloured; another frame gets none.
    if (debugger.highlightColors.size() == workload.drawCallCount) {
        workload.highlightColors = debugger.highlightColors;
    } else {
        workload.highlightColors.clear();
    }
}

GameEditor::GameEditor(RendererState& state) : state(state) {}

void GameEditor::inspect() { inspect(state.currentWorkload()); }

// Draws and publishes only when the present queue holds an ImGui inspector; the debugger's view is
// copied to the workload in either case.
void GameEditor::inspect(Workload& shown) {
    // Call colours belong to the inspector frame whose Debugger tab drew them: a frame that
    // does not draw the tab (another tab, the inspector closed) colours no call.
    debugger.highlightColors.clear();
    PresentQueue* presentQueue = services.presentQueue;
    if (presentQueue != nullptr) {
        RenderUserConfig* userConfig = state.services.userConfig;
        // Read before the tabs are drawn, because they may edit this same configuration; publish
        // compares the two counts afterwards.
        const uint32_t previousSampleCount = userConfig != nullptr ? userConfig->msaaSampleCount() : 1;
        Marks marks;
        bool drawn = false;
        {
            // Held from newFrame to endFrame, so the inspector cannot be swapped by another holder
            // of the mutex in mid-frame. It is released before publish, which takes the shared
            // resources' mutex and runs a callback.
            std::lock_guard lock(presentQueue->inspectorMutex);
            if (auto* inspector = dynamic_cast<InspectorImGui*>(presentQueue->inspector.get())) {
                inspector->newFrame();
                frame(*inspector, shown, marks);
                inspector->endFrame();
                drawn = true;
            }
        }
        if (drawn) {
            publish(marks, previousSampleCount);
        }
    }
    // Runs after drawing so the workload gets this frame's choices. When the Debugger tab was not
    // drawn, the cleared colours also remove those left in the workload.
    copyDebuggerView(debugger, shown);
}

namespace {

// A mouse or display coordinate truncated to a 32-bit integer; one outside that range (or
// not a number) has no integer of its own and is held at the range's ends (0 for NaN).
int32_t cursorComponent(float v) {
    if (!(v == v)) return 0;
    // The bounds are exact powers of two because INT32_MAX has no float of its own. Casting a
    // float outside the range is undefined, so both ends are handled before the cast, which turns
    // 12.9 into 12 and -12.9 into -12.
    if (v <= -2147483648.0f) return INT32_MIN;
    if (v >= 2147483648.0f) return INT32_MAX;
    return static_cast<int32_t>(v);
}

}  // namespace

// Must run between newFrame and endFrame. Input and the call popup come before the tabs, so a call
// chosen in the popup can bring the Debugger tab forward in the same frame.
void GameEditor::frame(InspectorImGui& inspector, Workload& shown, Marks& marks) {
    (void)inspector;
    // The exchange takes the flag as it reads it, so one opening switches the free camera off once
    // and the user can enable it again.
    if (services.inspectorJustOpened != nullptr && services.inspectorJustOpened->exchange(false)) {
        debugger.camera.enabled = false;
    }
    const ImGuiIO& io = ImGui::GetIO();
    if (debugger.camera.enabled) {
        // ImGui has no mouse position (-FLT_MAX) while the mouse is outside the window: the
        // cursor then stays where it was seen last, and nothing moves.
        const CursorPosition cursor = ImGui::IsMousePosValid(&io.MousePos)
                                          ? CursorPosition{cursorComponent(io.MousePos.x), cursorComponent(io.MousePos.y)}
                                          : lastCursor;
        DebuggerCamera::processMouse(lastCursor, debugger.camera, cursor,
                                     CursorPosition{cursorComponent(io.DisplaySize.x), cursorComponent(io.DisplaySize.y)});
    }
    // A click that ImGui wants for its own windows must not also pick a call in the picture behind
    // them.
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Right) && !io.WantCaptureMouse) {
        pickCall(shown);
    }
    if (debugger.drawCallIndicesPopup(shown)) {
        selectDebuggerTab = true;
    }
    presets.drawCallWindow.draw(ImGui::GetCurrentContext(), presets.drawCalls, presets.materials);
    presets.materialWindow.draw(ImGui::GetCurrentContext(), presets.materials);

    if (ImGui::Begin("Game editor")) {
        if (ImGui::BeginTabBar("##tabs")) {
            if (ImGui::BeginTabItem("Configuration")) {
                drawConfigurationTab(marks);
                ImGui::EndTabItem();
            }
            if (ImGui::BeginTabItem("Textures")) {
                drawTexturesTab();
                ImGui::EndTabItem();
            }
            // The request lasts for one drawn tab bar; left set, it would force the user back to
            // this tab every frame. It is cleared only here, so a request made while the window is
            // collapsed waits until the tabs are drawn again.
            const ImGuiTabItemFlags debuggerFlags = selectDebuggerTab ? ImGuiTabItemFlags_SetSelected : 0;
            selectDebuggerTab = false;
            if (ImGui::BeginTabItem("Debugger", nullptr, debuggerFlags)) {
                drawDebuggerTab(shown);
                ImGui::EndTabItem();
            }
            if (ImGui::BeginTabItem("Render")) {
                drawRenderTab();
                ImGui::EndTabItem();
            }
            ImGui::EndTabBar();
        }
    }
    // End must follow Begin even when Begin returned false, unlike the tab functions above, whose
    // End calls belong inside their if.
    ImGui::End();
}

// Converts the mouse position from the window to the framebuffer by undoing the placement of the
// picture, then lets the debugger search there. The placement is worked out from the scale,
// downsampling and aspect settings, so these must match what is presented or the pick lands beside
// the cursor.
void GameEditor::pickCall(const Workload& shown) {
    const VISize viSize = state.lastVIRegisters.framebufferSize();
    if (viSize.width == 0 || viSize.height == 0) {
        return;
    }
    const ImGuiIO& io = ImGui::GetIO();
    float scale[2] = {1.0f, 1.0f};
    uint32_t downsample = 1;
    bool stretch = false;
    uint32_t width = uint32_t(std::max(io.DisplaySize.x, 0.0f));
    uint32_t height = uint32_t(std::max(io.DisplaySize.y, 0.0f));
    if (SharedResources* shared = services.sharedResources) {
        // The settings are copied out under the mutex, which is released before the search through
        // the calls.
        std::lock_guard lock(shared->mutex);
        scale[0] = shared->resolutionScale[0];
        scale[1] = shared->resolutionScale[1];
        downsample = uint32_t(std::max(shared->userConfig.downsampleMultiplier, 1));
        stretch = shared->userConfig.aspectRatio == RenderUserConfig::AspectRatio::Stretch;
        // The swap chain's size replaces the display size once both of its sides are known.
        if (shared->swapChainWidth != 0 && shared->swapChainHeight != 0) {
            width = shared->swapChainWidth;
            height = shared->swapChainHeight;
        }
    }
    const VIPlacement placement =
        fitVIRect(width, height, int32_t(viSize.width), int32_t(viSize.height), scale, downsample, true, stretch);
    // Also keeps the divisions below from a zero width or height.
    if (!placement.visible || placement.viewport.width <= 0.0f || placement.viewport.height <= 0.0f) {
        return;
    }
    // With a viewport starting at 240 and 1440 wide, and a framebuffer 320 wide, a mouse x of 960
    // gives (960 - 240) / 1440 * 320 = 160. A click outside the picture gives a value below 0 or
    // above the width.
    const float x = (io.MousePos.x - placement.viewport.x) / placement.viewport.width * float(viSize.width);
    const float y = (io.MousePos.y - placement.viewport.y) / placement.viewport.height * float(viSize.height);
    debugger.pickCalls(shown, x, y);
}

void GameEditor::drawDebuggerTab(Workload& shown) {
    VIRegisterWords words;
    std::copy(std::begin(state.lastVIRegisters.words), std::end(state.lastVIRegisters.words), words.begin());
    DrawCallKey key;
    bool createPreset = false;
    // The key and createPreset are passed for the debugger to fill in; the key is used only when
    // createPreset comes back true.
    debugger.draw(words, shown, state.framebufferStore, services.textureCache, key, createPreset);
    if (createPreset) {
        presets.drawCallWindow.openWithKey(key, ImGui::GetCurrentContext());
    }
}

// Passes on what the drawn frame changed. The multisampling callback depends on the sample count
// alone, not on the marks, and is called only if one is set.
void GameEditor::publish(const Marks& marks, uint32_t previousSampleCount) {
    RenderUserConfig* userConfig = state.services.userConfig;
    if (userConfig != nullptr && userConfig->msaaSampleCount() != previousSampleCount && services.updateMultisampling) {
        services.updateMultisampling();
    }
    SharedResources* shared = services.sharedResources;
    if ((marks.user || marks.recreate) && userConfig != nullptr) {
        // Marks the save before the check for shared resources, so a changed configuration is
        // still flagged when there are none to update.
        configSavePending.store(true);
        // Validated before the copy, so the shared configuration receives the corrected values.
        userConfig->validate();
        if (shared != nullptr) {
            shared->updateUserConfig(*userConfig, marks.recreate);
        }
    }
    if (shared == nullptr) {
        return;
    }
    if (marks.enhancement && state.services.enhancementConfig != nullptr) {
        std::lock_guard lock(shared->mutex);
        shared->enhancementConfig = *state.services.enhancementConfig;
    }
    if (marks.emulator && state.services.emulatorConfig != nullptr) {
        std::lock_guard lock(shared->mutex);
        shared->emulatorConfig = *state.services.emulatorConfig;
    }
}

// Returns whether the debugger is still paused. The flag is read again at each return after
// inspect, so a change made while drawing is reported at once.
bool GameEditor::showPausedFrame() {
    if (!debugger.paused) {
        return false;
    }
    WorkloadQueue* workloadQueue = services.workloadQueue;
    PresentQueue* presentQueue = services.presentQueue;
    // Both threads are done with the newest records before the inspector reads them and
    // before they are rewritten.
    if (workloadQueue != nullptr) {
        workloadQueue->waitForWorkloadId(state.workloadIdCounter);
        workloadQueue->syncWithThread();
    }
    if (presentQueue != nullptr) {
        presentQueue->waitForPresentId(state.lastPresentId);
        presentQueue->syncWithThread();
    }
    // Without a workload queue the current workload stands in as the newest.
    Workload& newest =
        workloadQueue != nullptr ? *workloadQueue->workloads[workloadQueue->newestIndex()] : state.currentWorkload();
    if (state.userConfig().developerMode) {
        inspect(newest);
    }
    // Nothing was published yet: there is no frame to show again.
    if (state.workloadIdCounter == 0) {
        return debugger.paused;
    }

    // The repeat needs ids of its own, since the waits above go by id. From counters 7 and 4, the
    // workload becomes 8 and keeps present id 4, while the present record gets id 5 and points to
    // workload 8.
    state.workloadIdCounter++;
    newest.workloadId = state.workloadIdCounter;
    newest.presentId = state.lastPresentId;
    // Needed although inspect does the same, because inspect is skipped when developer mode is
    // off.
    copyDebuggerView(debugger, newest);
    newest.repeatWeight = debugger.interpolationWeight;
    newest.repeat = 1;

    if (presentQueue != nullptr) {
        Present& present = presentQueue->presents[presentQueue->newestIndex()];
        state.lastPresentId++;
        present.presentId = state.lastPresentId;
        present.workloadId = state.workloadIdCounter;
        present.debuggerFramebufferAddress = debugger.viewedFramebufferAddress;
        present.debuggerViewActive = debugger.viewFramebufferIndex >= 0;
        present.repeat = true;
    }
    if (workloadQueue != nullptr) {
        // Both records are complete by now, and the workload is repeated before the present that
        // names its id.
        workloadQueue->repeatNewestWorkload();
    }
    if (presentQueue != nullptr) {
        presentQueue->repeatNewestPresent();
    }
    return debugger.paused;
}

ScreenUpdateTarget GameEditor::screenUpdateTarget() {
    ScreenUpdateTarget target;
    target.presentEarlyBlocked = services.presentEarlyBlocked;
    // Captures this, so the editor must stay at its address for as long as the target is used.
    target.whilePaused = [this] { return showPausedFrame(); };
    target.worker = services.framebufferWorker;
    target.shaderLibrary = services.shaderLibrary;
    target.textureCache = services.textureCache;
    PresentQueue* presentQueue = services.presentQueue;
    // Without a present queue the target is returned with just the members set so far.
    if (presentQueue == nullptr) {
        return target;
    }
    // Asks for the current record on every call, so it follows the queue as it advances; a
    // reference taken once would stay with one record. The explicit return type matters, as the
    // lambda would otherwise return a copy.
    target.pictureStorage = [presentQueue]() -> std::vector<uint8_t>& {
        return presentQueue->currentPresent().rdramBytes;
    };
    target.operationStorage = [presentQueue]() -> std::vector<FramebufferOperation>& {
        return presentQueue->currentPresent().framebufferOperations;
    };
    // Fills in the whole record before pushPresent hands it over. The repeat flag is cleared
    // explicitly because showPausedFrame sets it on records of this same queue.
    target.pushPresent = [this, presentQueue](const VIRegisters& vi, uint64_t presentId, uint64_t workloadId) {
        Present& present = presentQueue->currentPresent();
        std::copy(std::begin(vi.words), std::end(vi.words), present.vi.begin());
        present.presentId = presentId;
        present.workloadId = workloadId;
        present.repeat = false;
        present.debuggerFramebufferAddress = debugger.viewedFramebufferAddress;
        present.debuggerViewActive = debugger.viewFramebufferIndex >= 0;
        presentQueue->pushPresent();
    };
    target.framebufferLock = &presentQueue->framebufferOperationsMutex;
    target.uploadPool = &presentQueue->operationsTexturePool;
    return target;
}

}  // namespace Prism
