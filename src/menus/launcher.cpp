/*
 * Builds one frame of the start screen and turns keys, pad and mouse into at most one activated
 * row. drive_menus calls draw_launcher inside an ImGui frame; it reads the requests gathered in
 * the shared MenuState, moves the file-local selection, then either switches the screen or queues
 * an action. drive_menus takes a queued action up on a later tick, before it locks the menus'
 * mutex. The selection outlives the frame, so it is checked against the rows' current enabled
 * state before it is used.
 */
#include "menus/launcher.h"

#include <imgui.h>

#include <cfloat>
#include <string>
#include <vector>

#include "dedara/version.h"
#include "menus/glyphs.h"
#include "menus/menu_layer.h"
#include "menus/screens.h"

namespace bmk::menus {

namespace {

// ImGui's default packing puts alpha in the top byte, then blue, green and red: kAccent is a light
// blue, and kSelectedFill is the same blue at alpha 0x34, about a fifth opaque.
constexpr ImU32 kBackgroundTop = 0xFF0C202C;
constexpr ImU32 kBackgroundBottom = 0xFF040608;
constexpr ImU32 kTitle = 0xFFF5EEE8;
constexpr ImU32 kAccent = 0xFFFFA34F;
constexpr ImU32 kSelectedFill = 0x34FFA34F;
constexpr ImU32 kRomReady = 0xFF78C86E;
constexpr ImU32 kNoRom = 0xFF50BEF0;
constexpr ImU32 kStatus = 0xFF5A64F0;
constexpr ImU32 kRow = 0xFFA8968A;
constexpr ImU32 kRowDisabled = 0xFF645850;
constexpr int kRows = 4;

int32_t selection = -1;

struct LauncherItem {
    const char* label;
    bool enabled;
    MenuAction action;
    bool opens_settings;
};

void centred_text(ImDrawList* list, ImFont* font, float size, float cx, float top, ImU32 colour, const char* text,
                  const char* end = nullptr) {
    // A null end means the text runs to its terminating zero; a range lets the status loop measure
    // and draw one line of a longer string without copying it.
    const ImVec2 t = font->CalcTextSizeA(size, FLT_MAX, 0.0f, text, end);
    list->AddText(font, size, ImVec2(cx - t.x / 2, top), colour, text, end);
}

}  // namespace

int32_t& launcher_selection() { return selection; }

void draw_launcher() {
    MenuState& state = menu_state();
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const float W = display.x;
    const float H = display.y;
    const float s = state.ui_scale;
    const float cx = W / 2;
    const float S = 34 * s;
    ImFont* regular = state.font_regular != nullptr ? state.font_regular : ImGui::GetFont();
    ImFont* bold = state.font_bold != nullptr ? state.font_bold : regular;
    ImFont* black = state.font_black != nullptr ? state.font_black : bold;
    // Asked again in each frame; an empty callback counts as no ROM, which disables the first row.
    const bool ready = state.callbacks.rom_ready && state.callbacks.rom_ready();

    // 1-2. Background and window.
    ImGui::GetBackgroundDrawList()->AddRectFilledMultiColor(ImVec2(0, 0), ImVec2(W, H), kBackgroundTop,
                                                            kBackgroundTop, kBackgroundBottom, kBackgroundBottom);
    ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always, ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(W, H), ImGuiCond_Always);
    // NoBackground lets the gradient in the background list show through, and NoNav keeps ImGui's
    // own navigation from competing with the steps counted in nav_count.
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                                   ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_NoNav;
    ImGui::Begin("##launcher", nullptr, flags);
    ImDrawList* list = ImGui::GetWindowDrawList();

    // 3-6. Texts.
    centred_text(list, black, 104 * s, cx, 0.16f * H, kTitle, "BRAWLMARK");
    const std::string product = "Nativized  -  v" + dedara::version_to_string(dedara::get_project_version());
    centred_text(list, regular, S, cx, 0.16f * H + 1.05f * 104 * s, kAccent, product.c_str());
    if (ready) {
        centred_text(list, regular, 0.9f * S, cx, 0.42f * H, kRomReady, "ROM ready: Brawlmark (USA)");
    } else {
        centred_text(list, regular, 0.9f * S, cx, 0.42f * H, kNoRom,
                     "No ROM yet: choose your copy of the game to play.");
    }
    if (!state.launcher_status.empty()) {
        const std::string& text = state.launcher_status;
        size_t begin = 0;
        for (int k = 0;; ++k) {
            // For two lines "a" and "b" the passes draw the ranges [0, 1) and [2, 3); the second
            // finds no line break and ends the loop.
            const size_t end = text.find('\n', begin);
            const size_t stop = end == std::string::npos ? text.size() : end;
            centred_text(list, regular, 0.75f * S, cx, 0.42f * H + 1.3f * S + float(k) * 0.95f * S, kStatus,
                         text.c_str() + begin, text.c_str() + stop);
            if (end == std::string::npos) break;
            begin = end + 1;
        }
    }

    // 7. Rows.
    const LauncherItem items[kRows] = {
        {"Start game", ready, MenuAction::StartGame, false},
        {ready ? "Change ROM..." : "Choose ROM...", true, MenuAction::ChooseRom, false},
        {"Settings", true, MenuAction::None, true},
        {"Quit", true, MenuAction::Quit, false},
    };

    // 8. Keyboard and controller steps.
    if (selection < 0 || selection >= kRows || !items[selection].enabled) selection = ready ? 0 : 1;
    // Each step takes the nearest enabled row above and stays put if there is none, so the list
    // does not wrap. Without a ROM, a step up from row 1 finds row 0 disabled and leaves the
    // selection at 1.
    for (int32_t n = 0; n < state.nav_count[kUp]; ++n) {
        for (int32_t i = selection - 1; i >= 0; --i) {
            if (items[i].enabled) {
                selection = i;
                break;
            }
        }
    }
    for (int32_t n = 0; n < state.nav_count[kDown]; ++n) {
        for (int32_t i = selection + 1; i < kRows; ++i) {
            if (items[i].enabled) {
                selection = i;
                break;
            }
        }
    }
    // Read after the steps, so an accept in the same frame goes to the row just reached; a click
    // below replaces it.
    int32_t activated = state.nav_accept ? selection : -1;

    // 9. The rows with the mouse.
    for (int32_t i = 0; i < kRows; ++i) {
        // At scale 1 and a height of 1080 the rows start at 594, 672, 750 and 828, each 68 tall
        // with a gap of 10.
        const float y = 0.55f * H + float(i) * 78 * s;
        const ImVec2 min(cx - 280 * s, y);
        const ImVec2 max(cx + 280 * s, y + 68 * s);
        ImGui::SetCursorScreenPos(min);
        // The buttons share one label, so the row index is what gives each its own ImGui ID.
        ImGui::PushID(i);
        const bool clicked = ImGui::InvisibleButton("##item", ImVec2(560 * s, 68 * s));
        const bool hovered = ImGui::IsItemHovered();
        ImGui::PopID();
        // Hovering selects only after real mouse motion; otherwise a pointer resting on a row
        // would take the selection back from the keys in each frame.
        if (hovered && items[i].enabled && state.mouse_moved) selection = i;
        if (clicked && items[i].enabled) activated = i;
        if (i == selection) {
            list->AddRectFilled(min, max, kSelectedFill, 10 * s);
            list->AddRect(min, max, kAccent, 10 * s, 0, 2 * s);
        }
        const ImU32 colour = !items[i].enabled ? kRowDisabled : i == selection ? kTitle : kRow;
        const ImVec2 t = bold->CalcTextSizeA(38 * s, FLT_MAX, 0.0f, items[i].label);
        list->AddText(bold, 38 * s, ImVec2(cx - t.x / 2, y + (68 * s - t.y) / 2), colour, items[i].label);
    }

    // 10. Activation.
    if (activated >= 0) {
        // The settings need no work outside the frame, so the screen changes here and the next
        // frame draws it; the launcher is noted as the screen to return to.
        if (items[activated].opens_settings) {
            state.screen = MenuScreen::Settings;
            state.settings_return_screen = MenuScreen::Launcher;
            state.binding_device_page = state.glyph_style != GlyphStyle::Keyboard ? 1 : 0;
            state.scroll_to_selection = true;
        } else {
            state.pending_action = items[activated].action;
        }
    }

    // 11-12.
    draw_hint_line(H - 64 * s, 36 * s, {{MenuGlyph::Accept, "Select"}}, W - 36 * s);
    ImGui::End();
}

}  // namespace bmk::menus
