/*
 * Draws the tabbed settings screen in one ImGui window and applies the frame's input to it.
 * draw_settings builds the tab's rows, lets input_step act on them, then builds them again so that
 * the picture shows the result; mouse clicks are handled while the rows and hints are drawn. The
 * current tab, a selection per tab and the binding slot cursor live in one file-wide state, while
 * navigation, capture and scroll requests come from the shared menu state. While a binding capture
 * is active, navigation and clicks on rows are ignored.
 */
#include "menus/settings_screen.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <vector>

#include "input/controls.h"
#include "menus/binding_capture.h"
#include "menus/glyphs.h"
#include "menus/rows.h"
#include "menus/screens.h"

namespace bmk::menus {

namespace {

// Packed in ImGui's default order, alpha in the top byte, then blue, green and red: the accent
// 0xFFFFA34F is red 4F, green A3, blue FF, a light blue. The fills with a low alpha are laid over
// the window's background.
constexpr ImU32 kBright = 0xFFF5EEE8;
constexpr ImU32 kDim = 0xFFA8968A;
constexpr ImU32 kLabel = 0xFFDCD0C8;
constexpr ImU32 kAccent = 0xFFFFA34F;
constexpr ImU32 kSelectedFill = 0x34FFA34F;
constexpr ImU32 kFocusedSlot = 0x5AFFA34F;
constexpr ImU32 kOtherSlot = 0x0EFFFFFF;
constexpr ImU32 kSeparator = 0x1EFFFFFF;
constexpr ImU32 kPrompt = 0xFF50BEF0;
constexpr ImU32 kWindowBackground = 0xF6221812;
constexpr ImU32 kDimming = 0x96000000;
constexpr ImU32 kLauncherTop = 0xFF0C202C;
constexpr ImU32 kLauncherBottom = 0xFF040608;
// Goes together with kTabNames, the tab cases of build_rows and the entries of screen.selection,
// which is indexed by tab.
constexpr int32_t kTabs = 5;
const char* const kTabNames[kTabs] = {"General", "Controls", "Graphics", "Sound", "Cheats"};

// Not reset on leaving, so the screen reopens on the tab and row it was left on.
SettingsScreenState screen;

// The stored name is what a binding holds; the other three are for display. They follow the
// button's position, not its letter: the bottom button, stored as "a", is Cross on PlayStation and
// B on Nintendo.
struct ButtonName {
    const char* stored;
    const char* xbox;
    const char* playstation;
    const char* nintendo;
};
const ButtonName kButtonNames[] = {
    {"a", "A", "Cross", "B"},
    {"b", "B", "Circle", "A"},
    {"x", "X", "Square", "Y"},
    {"y", "Y", "Triangle", "X"},
    {"back", "View", "Share", "-"},
    {"guide", "Guide", "PS", "Home"},
    {"start", "Menu", "Options", "+"},
    {"leftstick", "LS click", "L3", "LS click"},
    {"rightstick", "RS click", "R3", "RS click"},
    {"leftshoulder", "LB", "L1", "L"},
    {"rightshoulder", "RB", "R1", "R"},
    {"lefttrigger", "LT", "L2", "ZL"},
    {"righttrigger", "RT", "R2", "ZR"},
    {"dpup", "D-pad up", "D-pad up", "D-pad up"},
    {"dpdown", "D-pad down", "D-pad down", "D-pad down"},
    {"dpleft", "D-pad left", "D-pad left", "D-pad left"},
    {"dpright", "D-pad right", "D-pad right", "D-pad right"},
    {"leftx-", "LS left", "LS left", "LS left"},
    {"leftx+", "LS right", "LS right", "LS right"},
    {"lefty-", "LS up", "LS up", "LS up"},
    {"lefty+", "LS down", "LS down", "LS down"},
    {"rightx-", "RS left", "RS left", "RS left"},
    {"rightx+", "RS right", "RS right", "RS right"},
    {"righty-", "RS up", "RS up", "RS up"},
    {"righty+", "RS down", "RS down", "RS down"},
    {"misc1", "Share", "Mic", "Capture"},
    {"touchpad", "Touchpad", "Touchpad", "Touchpad"},
};

bool selectable(const Row& row) { return row.kind != RowKind::Heading; }

// Keeps a selection that still points at a selectable row, otherwise takes the first such row, or
// -1 when there is none. A selection of 0 on the General tab points at its heading, for example,
// and moves on to the first row below it.
void clamp_selection(const std::vector<Row>& rows) {
    int32_t& sel = screen.selection[size_t(screen.tab)];
    if (sel >= 0 && sel < int32_t(rows.size()) && selectable(rows[size_t(sel)])) return;
    sel = -1;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (selectable(rows[i])) {
            sel = int32_t(i);
            return;
        }
    }
}

// The capture keeps the slot and device page of this moment; the row drawing compares them to
// decide which box shows the prompt.
void start_capture(const Row& row) {
    MenuState& state = menu_state();
    state.capture = BindingCapture{true, row.input, screen.binding_slot_cursor, state.binding_device_page,
                                   menu_now_ns()};
}

// Disarms the quit row too, so that a first press left over from this visit can't count as half of
// a quit on the next one.
void go_back() {
    MenuState& state = menu_state();
    quit_armed() = false;
    state.screen = state.settings_return_screen;
}

// Every change of tab, by request, by a click on a tab or on the "Tabs" hint: the quit row
// is disarmed and the new tab's selection brought into view.
void change_tab(int32_t tab) {
    screen.tab = tab;
    quit_armed() = false;
    // The tabs share one scrolling child window, so without this the new tab would open at the old
    // tab's scroll position, perhaps with its selected row out of sight.
    menu_state().scroll_to_selection = true;
}

// Accept on the selected row: a capture at the cursor, the action, or one step forward.
void accept_row(const Row& row) {
    if (row.kind == RowKind::Value && row.on_change) {
        row.on_change(+1);
    } else if (row.kind == RowKind::Action && row.on_activate) {
        row.on_activate();
    } else if (row.kind == RowKind::Binding) {
        start_capture(row);
    }
}

// A tab change comes before going back, and both before movement. Each of the two returns at once,
// since the rows passed in belong to the tab or screen just left.
void input_step(const std::vector<Row>& rows) {
    MenuState& state = menu_state();
    clamp_selection(rows);
    if (state.nav_previous_tab || state.nav_next_tab) {
        // Adding 4 is one step back modulo the 5 tabs without a negative remainder: from tab 0 it
        // gives 4. When both directions are asked for in one frame, next wins.
        change_tab(state.nav_previous_tab && !state.nav_next_tab ? (screen.tab + 4) % kTabs : (screen.tab + 1) % kTabs);
        return;
    }
    if (state.nav_back) {
        go_back();
        return;
    }
    int32_t& sel = screen.selection[size_t(screen.tab)];
    // Looks past headings for the next selectable row and doesn't wrap. With a heading at 3, down
    // from 2 lands on 4; with a heading at 0, up from 1 finds nothing, and the selection and the
    // quit row's armed state stay as they are.
    auto step = [&](int32_t direction) {
        for (int32_t i = sel + direction; i >= 0 && i < int32_t(rows.size()); i += direction) {
            if (selectable(rows[size_t(i)])) {
                sel = i;
                state.scroll_to_selection = true;
                quit_armed() = false;
                return;
            }
        }
    };
    if (sel >= 0) {
        for (int32_t n = 0; n < state.nav_count[kUp]; ++n) step(-1);
        for (int32_t n = 0; n < state.nav_count[kDown]; ++n) step(+1);
    }
    if (sel < 0) return;
    // Taken after the moves, so an accept in the same frame acts on the row just reached.
    const Row& row = rows[size_t(sel)];
    if (row.kind == RowKind::Value) {
        if (row.on_change) {
            for (int32_t n = 0; n < state.nav_count[kRight]; ++n) row.on_change(+1);
            for (int32_t n = 0; n < state.nav_count[kLeft]; ++n) row.on_change(-1);
            if (state.nav_accept) row.on_change(+1);
        }
    } else if (row.kind == RowKind::Action) {
        if (state.nav_accept && row.on_activate) row.on_activate();
    } else if (row.kind == RowKind::Binding) {
        // Equal counts of left and right cancel out. The cursor stops at the first and last slot
        // instead of wrapping; std::clamp needs an upper bound not below the lower, so there must
        // be at least one slot per input.
        if (state.nav_count[kRight] != state.nav_count[kLeft]) {
            screen.binding_slot_cursor = std::clamp(
                screen.binding_slot_cursor + state.nav_count[kRight] - state.nav_count[kLeft], 0,
                max_bindings_per_input() - 1);
        }
        if (state.nav_accept) start_capture(row);
        // The same call serves a right click on a slot and the "Clear" hint.
        if (state.nav_clear) set_binding(state.binding_device_page, row.input, screen.binding_slot_cursor, "");
    }
}

// Measures at the given size, not the current font size, with no width limit and no wrapping.
ImVec2 text_size(ImFont* font, float size, const char* text) { return font->CalcTextSizeA(size, FLT_MAX, 0.0f, text); }

}  // namespace

// The live state, not a copy: what a caller changes shows in the next frame drawn.
SettingsScreenState& settings_screen_state() { return screen; }

// Compares the whole stored name, case included. "leftshoulder" gives "L1" for PlayStation and "L"
// for Nintendo; a style other than these two takes the Xbox column. A name not in the table comes
// back unchanged.
std::string controller_button_display_name(const std::string& stored, GlyphStyle style) {
    for (const ButtonName& b : kButtonNames) {
        if (stored == b.stored) {
            return style == GlyphStyle::PlayStation ? b.playstation : style == GlyphStyle::Nintendo ? b.nintendo : b.xbox;
        }
    }
    return stored;
}

void draw_settings() {
    MenuState& state = menu_state();
    const ImVec2 D = ImGui::GetIO().DisplaySize;
    const float s = state.ui_scale;
    // The fonts fall back in turn: bold to regular, regular to ImGui's current font, so text can
    // be drawn even if neither was set.
    ImFont* regular = state.font_regular != nullptr ? state.font_regular : ImGui::GetFont();
    ImFont* bold = state.font_bold != nullptr ? state.font_bold : regular;

    // 1. Background.
    ImDrawList* background = ImGui::GetBackgroundDrawList();
    // Coming from the launcher there is an opaque gradient; otherwise a black layer of about 59%
    // opacity (0x96 of 0xFF) leaves the picture behind it visible.
    if (state.settings_return_screen == MenuScreen::Launcher) {
        background->AddRectFilledMultiColor(ImVec2(0, 0), D, kLauncherTop, kLauncherTop, kLauncherBottom,
                                            kLauncherBottom);
    } else {
        background->AddRectFilled(ImVec2(0, 0), D, kDimming);
    }

    // 2-5. Rows and the input step.
    std::vector<Row> rows = build_rows(screen.tab);
    // Skipped during a capture, so that the press meant for the binding doesn't also move the
    // selection or close the screen.
    if (!state.capture.active) input_step(rows);
    // Going back has changed the screen. Returning before the window is begun and styles are
    // pushed leaves nothing to close or pop.
    if (state.screen != MenuScreen::Settings) return;
    // The input step may have changed the tab, a value or the quit row's state. The first set of
    // rows still shows, and its callbacks still hold, the old values.
    rows = build_rows(screen.tab);
    clamp_selection(rows);
    // Bound only now, as the input step may have changed the tab. It refers to this tab's entry
    // for the rest of the frame.
    int32_t& sel = screen.selection[size_t(screen.tab)];

    // 6. Window.
    const ImVec2 size(std::min(D.x - 32 * s, 1320 * s), std::min(D.y - 32 * s, 940 * s));
    ImGui::SetNextWindowPos(ImVec2((D.x - size.x) / 2, (D.y - size.y) / 2));
    ImGui::SetNextWindowSize(size);
    // This colour and the two style variables after it are popped at the end of the function, so a
    // return added in between would leave ImGui's stacks unbalanced.
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImGui::ColorConvertU32ToFloat4(kWindowBackground));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 14 * s);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::Begin("##settings", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNav);
    // Draw lists take absolute screen coordinates, so everything below is placed from the window's
    // own corner.
    const ImVec2 P = ImGui::GetWindowPos();
    const ImVec2 W = ImGui::GetWindowSize();
    const float pad = 36 * s;
    const float y0 = P.y + 28 * s;
    ImDrawList* list = ImGui::GetWindowDrawList();

    // 7. Tabs.
    int32_t clicked_tab = -1;
    float x = P.x + pad;
    x += draw_button_glyph(list, ImVec2(x, y0 + 4 * s), 38 * s, MenuGlyph::PreviousTab) + 24 * s;
    for (int32_t j = 0; j < kTabs; ++j) {
        const ImVec2 t = text_size(bold, 36 * s, kTabNames[j]);
        // The click area reaches 14 units past the text on both sides. Tabs advance by the text
        // width plus 52, which leaves 24 units between neighbouring areas.
        ImGui::SetCursorScreenPos(ImVec2(x - 14 * s, y0));
        // The tabs' buttons share one label, so the index is what tells them apart for ImGui.
        ImGui::PushID(j);
        if (ImGui::InvisibleButton("##tab", ImVec2(t.x + 28 * s, 48 * s)) && j != screen.tab) clicked_tab = j;
        ImGui::PopID();
        if (j == screen.tab) {
            list->AddRectFilled(ImVec2(x - 14 * s, y0 + 44 * s), ImVec2(x + t.x + 14 * s, y0 + 48 * s), kAccent, 2 * s);
        }
        list->AddText(bold, 36 * s, ImVec2(x, y0 + (48 * s - t.y) / 2 - 2 * s), j == screen.tab ? kBright : kDim,
                      kTabNames[j]);
        x += t.x + 52 * s;
    }
    // After the loop x is 52 units past the last name; taking off 28 leaves the same gap of 24 as
    // after the first glyph.
    draw_button_glyph(list, ImVec2(x - 28 * s, y0 + 4 * s), 38 * s, MenuGlyph::NextTab);

    // 8. Title and separator.
    const char* title = menu_environment().is_game_started() ? "Game paused" : "Settings";
    // Measured first, as the title is set flush with the right padding.
    const ImVec2 tt = text_size(regular, 30 * s, title);
    list->AddText(regular, 30 * s, ImVec2(P.x + W.x - pad - tt.x, y0 + 8 * s), kDim, title);
    list->AddLine(ImVec2(P.x + pad, y0 + 64 * s), ImVec2(P.x + W.x - pad, y0 + 64 * s), kSeparator, 1.5f * s);

    // 9. Rows.
    ImGui::SetCursorScreenPos(ImVec2(P.x + pad, y0 + 72 * s));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ScrollbarBg, IM_COL32(0, 0, 0, 0));
    // The list ends 6 units above the footer's line. In a window 940 high at scale 1 it starts at
    // 100 and ends at 790, so it is 690 high. EndChild must follow whatever BeginChild returns.
    ImGui::BeginChild("##rows", ImVec2(W.x - 2 * pad, P.y + W.y - 150 * s - (y0 + 72 * s)), false,
                      ImGuiWindowFlags_NoNav);
    // Read inside the child, so a visible scrollbar is already taken off and the right-aligned
    // values keep clear of it.
    const float w = ImGui::GetContentRegionAvail().x;
    // One copy serves the whole list; a binding changed during the loop shows in the next frame.
    const nlohmann::json controls = controls_json_copy();
    // The child's own draw list, which clips the rows to the scrolling area.
    ImDrawList* rows_list = ImGui::GetWindowDrawList();
    const float mouse_x = ImGui::GetIO().MousePos.x;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        // Read before the row's item is submitted, since that moves the cursor on to the next row.
        const ImVec2 at = ImGui::GetCursorScreenPos();
        if (row.kind == RowKind::Heading) {
            // Text added to a draw list takes up no room in the layout; the dummy item reserves
            // the heading's height.
            ImGui::Dummy(ImVec2(w, 56 * s));
            rows_list->AddText(bold, 26 * s, ImVec2(at.x + 12 * s, at.y + 22 * s), kAccent, row.label.c_str());
            continue;
        }
        ImGui::PushID(int(i));
        // One button over the whole row takes both mouse buttons. Arrows and slots have no items
        // of their own; the pointer's x position tells them apart.
        ImGui::InvisibleButton("##row", ImVec2(w, 58 * s), ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
        const bool hovered = ImGui::IsItemHovered();
        const bool left = ImGui::IsItemClicked(ImGuiMouseButton_Left);
        const bool right = ImGui::IsItemClicked(ImGuiMouseButton_Right);
        ImGui::PopID();
        // Only a moving pointer selects. Otherwise one resting on the list would take the
        // selection back after each move by key or controller.
        if (hovered && state.mouse_moved && !state.capture.active && sel != int32_t(i)) {
            sel = int32_t(i);
            quit_armed() = false;
        }
        const bool selected = sel == int32_t(i);
        if (selected) {
            rows_list->AddRectFilled(at, ImVec2(at.x + w, at.y + 58 * s), kSelectedFill, 8 * s);
            rows_list->AddRectFilled(at, ImVec2(at.x + 5 * s, at.y + 58 * s), kAccent, 2 * s);
        }
        // A row's own colour wins even when it is selected, so an armed quit row keeps its warning
        // colour; 0 means it has none.
        const ImU32 label_colour = row.label_color != 0 ? row.label_color : selected ? kBright : kLabel;
        rows_list->AddText(regular, 32 * s, ImVec2(at.x + 22 * s, at.y + 11 * s), label_colour, row.label.c_str());

        if (row.kind == RowKind::Value) {
            const ImVec2 v = text_size(bold, 32 * s, row.value.c_str());
            const float vx = at.x + w - 54 * s - v.x;
            rows_list->AddText(bold, 32 * s, ImVec2(vx, at.y + 11 * s), selected ? kBright : kDim, row.value.c_str());
            if (selected) {
                rows_list->AddText(bold, 32 * s, ImVec2(vx - 36 * s, at.y + 11 * s), kAccent, "<");
                rows_list->AddText(bold, 32 * s, ImVec2(at.x + w - 42 * s, at.y + 11 * s), kAccent, ">");
            }
            if ((left || right) && row.on_change && !state.capture.active) {
                sel = int32_t(i);
                // A right click, or a left click around the "<", steps back; elsewhere on the row
                // a left click steps forward. At scale 1, with a row 1000 wide and a value 100
                // wide, the value starts at 846, "<" at 810, and the back zone runs from 786 to
                // 842.
                const bool back = right || (mouse_x > vx - 60 * s && mouse_x < vx - 4 * s);
                row.on_change(back ? -1 : +1);
            }
        } else if (row.kind == RowKind::Action) {
            if (left && row.on_activate && !state.capture.active) {
                // Sets the selection without disarming, so a second click on the quit row still
                // counts as its second press.
                sel = int32_t(i);
                row.on_activate();
            }
        } else if (row.kind == RowKind::Binding) {
            // Page 0 is the keyboard; another value is the controller.
            const std::vector<std::string> names = bindings_for_input(controls, state.binding_device_page != 0, row.input);
            const int32_t n = max_bindings_per_input();
            for (int32_t k = 0; k < n; ++k) {
                // Slots are laid out from the right edge, each 300 wide with a gap of 12. In a row
                // 1000 wide with two slots they start at 376 and 688, and the last ends at 988.
                const ImVec2 box_min(at.x + w - float(n - k) * 312 * s, at.y + 7 * s);
                const ImVec2 box_max(box_min.x + 300 * s, box_min.y + 44 * s);
                const bool focused = selected && k == screen.binding_slot_cursor;
                // Input, slot and device must all match, so the prompt appears in one box and not
                // at the same slot of another row or device page.
                const bool capturing = state.capture.active && state.capture.input == row.input &&
                                       state.capture.slot == k && state.capture.device == state.binding_device_page;
                rows_list->AddRectFilled(box_min, box_max, focused ? kFocusedSlot : kOtherSlot, 6 * s);
                if (focused) rows_list->AddRect(box_min, box_max, kAccent, 6 * s, 0, 2 * s);
                std::string text = "-";
                ImU32 colour = kDim;
                // An input may have fewer bindings than slots; the remaining boxes keep the dim
                // dash.
                if (size_t(k) < names.size()) {
                    text = state.binding_device_page != 0
                               ? controller_button_display_name(names[size_t(k)], state.glyph_style)
                               : names[size_t(k)];
                    colour = kBright;
                }
                if (capturing) {
                    text = state.binding_device_page != 0 ? "Press a button..." : "Press a key...";
                    colour = kPrompt;
                }
                const float size_t_ = 0.88f * 32 * s;
                const ImVec2 t = text_size(regular, size_t_, text.c_str());
                rows_list->PushClipRect(box_min, box_max, true);
                // Centred, but never starting less than 8 units in. A text 320 wide would start at
                // -10; it starts at 8 instead, and the clip rectangle cuts off its end.
                rows_list->AddText(regular, size_t_,
                                   ImVec2(box_min.x + std::max((300 * s - t.x) / 2, 8 * s),
                                          box_min.y + (44 * s - t.y) / 2),
                                   colour, text.c_str());
                rows_list->PopClipRect();
                // The right edge is excluded, and the gaps between boxes belong to no slot, so a
                // click there changes nothing.
                const bool in_slot = box_min.x <= mouse_x && mouse_x < box_max.x;
                if (hovered && state.mouse_moved && !state.capture.active && in_slot) screen.binding_slot_cursor = k;
                if (in_slot && !state.capture.active) {
                    if (left) {
                        sel = int32_t(i);
                        screen.binding_slot_cursor = k;
                        start_capture(row);
                    } else if (right) {
                        set_binding(state.binding_device_page, row.input, k, "");
                    }
                }
            }
        }
        // Done right after the selected row's drawing, because SetScrollHereY works from the
        // current layout position. The request is cleared only here, so it waits until a selected
        // row is drawn.
        if (selected && state.scroll_to_selection) {
            ImGui::SetScrollHereY(0.5f);
            state.scroll_to_selection = false;
        }
    }
    ImGui::EndChild();
    ImGui::PopStyleColor(2);

    // 10. Footer and help.
    list->AddLine(ImVec2(P.x + pad, P.y + W.y - 144 * s), ImVec2(P.x + W.x - pad, P.y + W.y - 144 * s), kSeparator,
                  1.5f * s);
    // Looked up after the loop, as a click or hover there may have moved the selection. Null when
    // the tab has no selectable row.
    const Row* selected_row = sel >= 0 && sel < int32_t(rows.size()) ? &rows[size_t(sel)] : nullptr;
    if (selected_row != nullptr && !selected_row->description.empty()) {
        // The last argument wraps the description at the window's inner width.
        list->AddText(regular, 27 * s, ImVec2(P.x + pad, P.y + W.y - 134 * s), kDim, selected_row->description.c_str(),
                      nullptr, W.x - 2 * pad);
    }

    // 11-12. Hints.
    std::vector<MenuHint> hints;
    const bool binding = selected_row != nullptr && selected_row->kind == RowKind::Binding;
    // Accept on a value row steps its value, as right does: the hint says it changes it (the
    // menu reopens on the row it was left on, and an accept pressed blind changed a value).
    const bool value = selected_row != nullptr && selected_row->kind == RowKind::Value && selected_row->on_change;
    if (state.capture.active) {
        hints.push_back({MenuGlyph::Back, "Cancel (Esc)"});
    } else {
        hints.push_back({MenuGlyph::Accept, binding || value ? "Change" : "Select"});
        if (binding) hints.push_back({MenuGlyph::Clear, "Clear"});
        hints.push_back({MenuGlyph::PreviousTab, "Tabs"});
        hints.push_back({MenuGlyph::Back, state.settings_return_screen == MenuScreen::Launcher ? "Back" : "Resume"});
    }
    ImGui::SetCursorScreenPos(ImVec2(P.x, P.y));
    // The result is an index into hints, negative when no hint was clicked, so the switch below
    // goes by the glyph and not by a fixed position.
    const int32_t hint = draw_hint_line(P.y + W.y - 60 * s, 36 * s, hints, P.x + W.x - pad);
    if (hint >= 0) {
        // The only hint during a capture is the cancel one. It carries the Back glyph, so without
        // this branch the click would close the screen instead of ending the capture.
        if (state.capture.active) {
            state.capture.active = false;
        } else {
            switch (hints[size_t(hint)].glyph) {
                // The hint shows the previous-tab glyph but moves forward, from the last tab round
                // to the first, so repeated clicks reach every tab.
                case MenuGlyph::PreviousTab: change_tab((screen.tab + 1) % kTabs); break;
                case MenuGlyph::Back: go_back(); break;
                case MenuGlyph::Clear:
                    if (binding) {
                        set_binding(state.binding_device_page, selected_row->input, screen.binding_slot_cursor, "");
                    }
                    break;
                case MenuGlyph::Accept:
                    if (selected_row != nullptr) accept_row(*selected_row);
                    break;
                default: break;
            }
        }
    }

    // 13.
    ImGui::End();
    ImGui::PopStyleVar(2);
    // The noted click takes effect once the window is finished, and the next frame builds the new
    // tab's rows.
    if (clicked_tab >= 0) change_tab(clicked_tab);
    ImGui::PopStyleColor();
}

}  // namespace bmk::menus
