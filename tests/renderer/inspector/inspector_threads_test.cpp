// The inspector used from the threads of the program at once: the display-list thread builds
// frames, the present thread draws the last one and the event thread forwards input, while
// another ImGui user (the menus) builds frames in a context of its own under the same lock.
#include "headless_inspector.h"
#include "prism/common/imgui_lock.h"
#include "testkit/call_log_command_list.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace inspector_test {
namespace {

TEST(InspectorThreads, FramesDrawsInputAndAnotherContextDoNotMeet) {
    HeadlessInspector headless;
    Prism::InspectorImGui& inspector = headless.inspector;
    std::mutex presentQueueMutex;  // what the present queue holds around each use

    ImGuiContext* menus = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(Prism::imguiMutex());
        ImGuiContext* previous = ImGui::GetCurrentContext();
        menus = ImGui::CreateContext();
        ImGui::GetIO().DisplaySize = ImVec2(640.0f, 480.0f);
        ImGui::GetIO().IniFilename = nullptr;
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        ImGui::SetCurrentContext(previous);
    }

    constexpr int kFrames = 300;
    std::atomic<int> wrongContext{0};
    std::atomic<bool> done{false};
    std::thread game([&] {
        for (int frame = 0; frame < kFrames; frame++) {
            std::lock_guard<std::mutex> lock(presentQueueMutex);
            inspector.newFrame();
            if (ImGui::GetCurrentContext() != inspector.context()) {
                wrongContext++;
            }
            ImGui::Begin("Game editor");
            ImGui::Text("Frame %d", frame);
            ImGui::End();
            inspector.endFrame();
        }
        done = true;
    });
    std::thread present([&] {
        prism_test::CallLogCommandList log;
        while (!done) {
            std::lock_guard<std::mutex> lock(presentQueueMutex);
            inspector.draw(&log);
        }
        EXPECT_TRUE(log.calls.empty());
    });
    std::thread events([&] {
        SDL_Event event = {};
        event.type = SDL_KEYDOWN;
        while (!done) {
            std::lock_guard<std::mutex> lock(presentQueueMutex);
            EXPECT_FALSE(inspector.handleSDLEvent(&event));
        }
    });
    std::thread menu([&] {
        while (!done) {
            std::lock_guard<std::recursive_mutex> lock(Prism::imguiMutex());
            ImGuiContext* previous = ImGui::GetCurrentContext();
            ImGui::SetCurrentContext(menus);
            ImGui::NewFrame();
            ImGui::Begin("Launcher");
            ImGui::End();
            ImGui::Render();
            if (ImGui::GetCurrentContext() != menus) {
                wrongContext++;
            }
            ImGui::SetCurrentContext(previous);
        }
    });
    game.join();
    present.join();
    events.join();
    menu.join();
    EXPECT_EQ(wrongContext.load(), 0);

    std::lock_guard<std::recursive_mutex> lock(Prism::imguiMutex());
    ImGui::DestroyContext(menus);
}

}  // namespace
}  // namespace inspector_test
