// An inspector without window or device (no back end bound), whose frames the tests build
// and whose ImGui input they drive through ImGuiIO; and a workload made up call by call.
#pragma once

#include "prism/common/imgui_lock.h"
#include "prism/frame/workload.h"
#include "prism/inspector/inspector_imgui.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <mutex>
#include <string>

namespace inspector_test {

// The ID of widget `label` in the first window of `inspector` whose name holds `windowPart`
// (between frames); for ImGui::ActivateItem.
inline ImGuiID widgetIdIn(Prism::InspectorImGui& inspector, const char* windowPart, const char* label) {
    std::lock_guard<std::recursive_mutex> lock(Prism::imguiMutex());
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(inspector.context());
    ImGuiID id = 0;
    for (ImGuiWindow* window : GImGui->Windows) {
        if (std::strstr(window->Name, windowPart) != nullptr) {
            id = ImHashStr(label, 0, window->ID);
            break;
        }
    }
    ImGui::SetCurrentContext(previous);
    return id;
}

// The ID of item `index` of an open combo's list (the list pushes each item's index).
inline ImGuiID comboItemIdIn(Prism::InspectorImGui& inspector, int index, const char* label) {
    std::lock_guard<std::recursive_mutex> lock(Prism::imguiMutex());
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(inspector.context());
    ImGuiID id = 0;
    for (ImGuiWindow* window : GImGui->Windows) {
        if (std::strstr(window->Name, "##Combo_") != nullptr && window->Active) {
            id = ImHashStr(label, 0, ImHashData(&index, sizeof(index), window->ID));
            break;
        }
    }
    ImGui::SetCurrentContext(previous);
    return id;
}

class HeadlessInspector {
public:
    HeadlessInspector() : inspector(nullptr, nullptr, -1, nullptr) {
        io([](ImGuiIO& io) {
            io.DisplaySize = ImVec2(1280.0f, 720.0f);
            io.DeltaTime = 1.0f / 60.0f;
        });
    }

    // Runs `change` on the inspector's ImGuiIO between frames.
    template <class F>
    void io(F&& change) {
        std::lock_guard<std::recursive_mutex> lock(Prism::imguiMutex());
        ImGuiContext* previous = ImGui::GetCurrentContext();
        ImGui::SetCurrentContext(inspector.context());
        change(ImGui::GetIO());
        ImGui::SetCurrentContext(previous);
    }

    // One inspector frame; `body` runs with the context current.
    template <class F>
    void frame(F&& body) {
        inspector.newFrame();
        body();
        inspector.endFrame();
    }

    // One frame whose body runs inside the window "Game editor"; returns the text it drew.
    // The log goes to ImGui's clipboard, because ending a popup window ends the log (and
    // empties a log kept in the buffer).
    template <class F>
    std::string capture(F&& body) {
        std::string text;
        frame([&] {
            ImGui::SetClipboardText("");
            ImGui::Begin("Game editor");
            ImGui::LogToClipboard();
            body();
            ImGui::LogFinish();
            ImGui::End();
            text = ImGui::GetClipboardText();
        });
        return text;
    }

    ImGuiID widgetId(const char* windowPart, const char* label) { return widgetIdIn(inspector, windowPart, label); }
    ImGuiID comboItemId(int index, const char* label) { return comboItemIdIn(inspector, index, label); }

    // Activates the widget in the next frame that draws it (as a click would).
    void activate(ImGuiID id) {
        frame([&] { ImGui::ActivateItem(id); });
    }

    Prism::InspectorImGui inspector;
};

// A workload built pair by pair and call by call.
struct WorkloadBuilder {
    Prism::Workload workload;

    uint32_t pair(uint32_t colorAddress = 0x100000, uint32_t depthAddress = 0x200000) {
        // A new pair only follows a pair that holds something.
        workload.addFramebufferPair(colorAddress, 0, 2, 320, depthAddress);
        return workload.pairCount - 1;
    }
    uint32_t projection(uint32_t type, uint32_t transformIndex = 0) {
        return workload.currentFramebufferPair().addProjection(transformIndex, type);
    }
    Prism::DrawCall& call(uint32_t triangles = 1) {
        Prism::DrawCall draw;
        draw.callIndex = workload.drawCallCount++;
        draw.triangleCount = triangles;
        workload.currentFramebufferPair().addDrawCall(draw);
        return lastEntry().drawCall;
    }
    Prism::ProjectionDrawCall& lastEntry() {
        Prism::FramebufferPair& pair = workload.currentFramebufferPair();
        Prism::Projection& projection = pair.projections[pair.projectionCount - 1];
        return projection.drawCalls[projection.drawCount - 1];
    }
};

}  // namespace inspector_test
