/*
 * Turns a key press or controller input into a stored binding, and draws the short notice at the
 * top left. While the capture in menu_state() is active, capture_event finds the name of what was
 * pressed, passes it to set_binding and clears the active flag; some inputs end the capture with
 * nothing stored. set_binding edits a copy of the controls JSON, installs it and hands the file
 * write to write_menu_file. The toast functions share the text and expiry time in the same state;
 * draw_toast doesn't test them, so toast_visible has to be asked first.
 */
#include "menus/binding_capture.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "input/controls.h"
#include "menus/menu_layer.h"

namespace bmk::menus {

namespace {

constexpr int64_t kCaptureTimeOutNs = 5'000'000'000;
constexpr int64_t kToastNs = 2'000'000'000;
constexpr int64_t kErrorToastNs = 4'000'000'000;
constexpr float kTriggerPress = 0.5f;
constexpr float kStickPress = 0.6f;

void end_capture() { menu_state().capture.active = false; }

// What is still held when the capture ends makes no navigation step.
void consume() { menu_state().nav_wait_release = true; }

// An empty result means SDL has no name for the button; capture_event then ignores the event.
std::string button_name(uint8_t button) {
    const char* name = SDL_GameControllerGetStringForButton(SDL_GameControllerButton(button));
    return name != nullptr ? name : "";
}

// The value is scaled so that 32767 becomes 1.0. A stick must reach 0.6 and gets its direction as
// a suffix: -20000 on the left stick's x axis is about -0.61 and gives "leftx-", while 10000 gives
// an empty string, so slight drift binds nothing. A trigger moves one way and gets no suffix.
std::string axis_candidate(uint8_t axis, int16_t value) {
    const char* name = SDL_GameControllerGetStringForAxis(SDL_GameControllerAxis(axis));
    if (name == nullptr) return "";
    const float v = float(value) / 32767.0f;
    if (axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT) {
        return v >= kTriggerPress ? name : "";
    }
    if (std::fabs(v) >= kStickPress) return std::string(name) + (v < 0 ? "-" : "+");
    return "";
}

}  // namespace

void capture_event(const SDL_Event& event) {
    MenuState& state = menu_state();
    BindingCapture& capture = state.capture;
    if (!capture.active) return;
    std::string candidate;
    SDL_JoystickID which = 0;
    switch (event.type) {
        case SDL_KEYDOWN: {
            // Without this, a key still held when the capture starts could bind itself through its
            // auto-repeat.
            if (event.key.repeat != 0) return;
            state.glyph_style = GlyphStyle::Keyboard;
            const SDL_Scancode code = event.key.keysym.scancode;
            if (code == SDL_SCANCODE_ESCAPE) {
                end_capture();
            } else if (capture.device == 0) {
                const char* name = SDL_GetScancodeName(code);
                set_binding(0, capture.input, capture.slot, name != nullptr ? name : "");
                end_capture();
            }
            // Also reached by a key pressed during a controller capture: it binds nothing, yet
            // must not move the menu either.
            consume();
            return;
        }
        case SDL_CONTROLLERBUTTONDOWN:
            candidate = button_name(event.cbutton.button);
            which = event.cbutton.which;
            break;
        case SDL_CONTROLLERAXISMOTION:
            candidate = axis_candidate(event.caxis.axis, event.caxis.value);
            which = event.caxis.which;
            break;
        case SDL_MOUSEBUTTONDOWN:
            end_capture();
            return;
        default:
            return;
    }
    // Leaving here keeps small stick movements from changing the glyph style or setting the wait
    // for release.
    if (candidate.empty()) return;
    state.glyph_style = controller_glyph_style(which);
    if (capture.device == 1) {
        set_binding(1, capture.input, capture.slot, candidate);
        end_capture();
    } else if (candidate == "b") {
        // A keyboard capture can't store a controller name: B cancels it, and other buttons leave
        // it running.
        end_capture();
    }
    consume();
}

void check_capture_time_out(int64_t now_ns) {
    BindingCapture& capture = menu_state().capture;
    if (capture.active && now_ns - capture.started_ns > kCaptureTimeOutNs) end_capture();
}

void set_binding(int32_t device, int32_t input, int32_t slot, const std::string& name) {
    if (input < 0 || input >= n64_input_count() || slot < 0) return;
    nlohmann::json document = controls_json_copy();
    std::vector<std::string> list = bindings_for_input(document, device != 0, input);
    // Removing the name first keeps it unique, but later entries move up before the slot is used:
    // storing "B" in slot 0 of ["A", "B"] goes through ["A"] to ["B"].
    if (!name.empty()) list.erase(std::remove(list.begin(), list.end(), name), list.end());
    if (size_t(slot) < list.size()) {
        if (name.empty()) {
            list.erase(list.begin() + slot);
        } else {
            list[size_t(slot)] = name;
        }
    } else if (!name.empty()) {
        // A slot past the end appends, so slot 2 of a one-entry list fills slot 1 and the list has
        // no gaps.
        list.push_back(name);
    }
    if (list.size() > size_t(max_bindings_per_input())) list.resize(size_t(max_bindings_per_input()));
    // Indexing by a string key throws in nlohmann::json unless the value is an object or null, so
    // other kinds are replaced, here and for the section.
    if (!document.is_object()) document = nlohmann::json::object();
    nlohmann::json& section = document[device != 0 ? "gamepad" : "keyboard"];
    if (!section.is_object()) section = nlohmann::json::object();
    section[n64_input_name(input)] = list;
    // The new bindings count at once; the file is written outside the menus' lock.
    install_controls(document);
    // The callback captures nothing: the edit reaches the file only through the installed
    // controls, so install_controls has to come first.
    write_menu_file([] { write_controls_json(); });
}

void show_toast(const std::string& text, bool is_error) {
    MenuState& state = menu_state();
    state.toast_text = text;
    state.toast_is_error = is_error;
    // A new toast replaces the current one and restarts the time. The expiry is on menu_now_ns's
    // clock, which toast_visible's argument must share.
    state.toast_expiry_ns = menu_now_ns() + (is_error ? kErrorToastNs : kToastNs);
}

bool toast_visible(int64_t now_ns) {
    const MenuState& state = menu_state();
    return !state.toast_text.empty() && now_ns < state.toast_expiry_ns;
}

void draw_toast() {
    const MenuState& state = menu_state();
    const float s = state.ui_scale;
    const float f = 30.0f * s;
    const float p = 14.0f * s;
    ImFont* font = state.font_regular != nullptr ? state.font_regular : ImGui::GetFont();
    const char* text = state.toast_text.c_str();
    const ImVec2 size = font->CalcTextSizeA(f, FLT_MAX, 0.0f, text);
    ImGui::SetNextWindowPos(ImVec2(p, p), ImGuiCond_Always, ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(size.x + 2 * p, size.y + 2 * p), ImGuiCond_Always);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                                   ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoFocusOnAppearing;
    ImGui::Begin("##toast", nullptr, flags);
    ImDrawList* list = ImGui::GetWindowDrawList();
    // The box covers the whole window, padding included.
    list->PushClipRectFullScreen();
    // At scale 1 the box starts at 14 and the text at 28, one padding further in. The full-screen
    // clip is needed because the window's own clip rectangle could cut the box's edges.
    list->AddRectFilled(ImVec2(p, p), ImVec2(p + size.x + 2 * p, p + size.y + 2 * p), IM_COL32(18, 24, 34, 246),
                        8.0f * s);
    list->AddText(font, f, ImVec2(2 * p, 2 * p),
                  state.toast_is_error ? IM_COL32(240, 100, 90, 255) : IM_COL32(232, 238, 245, 255), text);
    list->PopClipRect();
    ImGui::End();
}

}  // namespace bmk::menus
