#pragma once
// The inspector's window "Game editor" and what the renderer state keeps for it: the
// debugger, the preset libraries with their windows and the free camera's last cursor.
// Each frame flush (developer mode) and each paused VI update draws one inspector frame:
// the configuration, texture-pack, debugger and render-statistics tabs. Controls edit the
// application's three configuration records in place; the records that changed are then
// copied into the shared resources, where the workload and present threads pick them up.
//
// Wiring: the frame flush's `inspect` hook calls `inspect()` (which also gives the frame the
// debugger's view), its material and light presets are `presets`, and the screen update
// takes `screenUpdateTarget()`. A workload published without `inspect` takes the debugger's
// view through `stampWorkload`. Everything runs on the display-list thread.
//
// Locks: the present queue's inspector lock for the whole inspector frame (the inspector's
// frame mutex and the ImGui lock inside it, then the menus' lock when they draw); the shared
// resources' main lock only briefly and never inside the inspector lock.
#include "prism/common/timing.h"
#include "prism/common/user_config.h"
#include "prism/frame/frame_config.h"
#include "prism/frame/screen_update.h"
#include "prism/frame/workload.h"
#include "prism/inspector/debugger.h"
#include "prism/inspector/debugger_camera.h"
#include "prism/presets/preset_library.h"

#include <atomic>
#include <cstdint>
#include <functional>

namespace rhi {
struct RenderDevice;
struct RenderSwapChain;
}  // namespace rhi

namespace Prism {

class InspectorImGui;
class PresentQueue;
class RendererState;
class SpecializedShaderCache;
class TextureCache;
class WorkloadQueue;
struct CommandWorker;
struct SharedResources;
struct ShaderLibrary;

// The colour format the user configuration had when the window was first drawn; 3 until then.
extern int32_t capturedColorFormat;

// The debugger's view of the frame as a workload carries it: the last pair and the last draw
// call to render (all when the debugger sets none), the free camera and the call colours
// (the workload thread reads these copies, never the debugger).
void copyDebuggerView(const Debugger& debugger, Workload& workload);

class GameEditor {
public:
    // Objects of the application the editor reads and drives; any may be null (tests).
    struct Services {
        PresentQueue* presentQueue = nullptr;      // the inspector lock and object, "Present"
        WorkloadQueue* workloadQueue = nullptr;    // its timers and ubershader switches
        SharedResources* sharedResources = nullptr;
        SpecializedShaderCache* shaderCache = nullptr;
        ShaderLibrary* shaderLibrary = nullptr;    // the hardware-resolve switch
        TextureCache* textureCache = nullptr;
        rhi::RenderDevice* device = nullptr;
        rhi::RenderSwapChain* swapChain = nullptr;
        CommandWorker* framebufferWorker = nullptr;  // "Framebuffer Graphics"
        // The application's "Display List (API)" and "Update Screen (API)" timers.
        const ProfilingTimer* displayListTimer = nullptr;
        const ProfilingTimer* updateScreenTimer = nullptr;
        // The window's detected display refresh rate.
        std::function<uint32_t()> windowRefreshRate;
        // Rebuilds what depends on the sample count (the application's multisampling update).
        std::function<void()> updateMultisampling;
        // Set by the application when it opens the inspector; the editor clears it.
        std::atomic<bool>* inspectorJustOpened = nullptr;
        // The hot key that turns "Present Early" off.
        std::function<bool()> presentEarlyBlocked;
    };

    explicit GameEditor(RendererState& state);
    GameEditor(const GameEditor&) = delete;
    GameEditor& operator=(const GameEditor&) = delete;

    void setServices(const Services& newServices) { services = newServices; }

    // One inspector frame over the newest frame (the renderer state's current workload),
    // none while no inspector is open; then the frame takes the debugger's view.
    void inspect();
    void inspect(Workload& shown);

    // A workload about to be published takes the debugger's view.
    void stampWorkload(Workload& workload) const { copyDebuggerView(debugger, workload); }

    // While the debugger is paused: waits for the workload and present in flight, draws the
    // inspector (developer mode), and hands the newest workload and present to their threads
    // again under new ids. True while still paused.
    bool showPausedFrame();

    // The screen update's target on the application's present queue.
    ScreenUpdateTarget screenUpdateTarget();

    RendererState& state;
    Services services;
    Debugger debugger;
    PresetLibrary presets;
    CursorPosition lastCursor;
    // A configuration change waits to be written to the configuration file.
    std::atomic<bool> configSavePending{false};

private:
    struct Marks {
        bool user = false;
        bool recreate = false;
        bool emulator = false;
        bool enhancement = false;
    };

    void frame(InspectorImGui& inspector, Workload& shown, Marks& marks);
    void pickCall(const Workload& shown);
    void drawConfigurationTab(Marks& marks);
    void drawTexturesTab();
    void drawDebuggerTab(Workload& shown);
    void drawRenderTab();
    void publish(const Marks& marks, uint32_t previousSampleCount);

    bool selectDebuggerTab = false;
};

}  // namespace Prism
