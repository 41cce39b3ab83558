// The settings screen in headless menu frames (SDL's dummy video, a 1440 x 1080 window,
// ImGui without a renderer) over the real settings: tab wrap, steps over headings, value
// steps, back, the quit row's two presses, capture and clearing on binding rows, the hint
// line read back glyph by glyph and clicked with the mouse, and the controller names per
// glyph style.
#include <imgui.h>
#include <imgui_internal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../window/shell_test_support.h"
#include "input/controls.h"
#include "menus/binding_capture.h"
#include "menus/menu_layer.h"
#include "menus/render_hooks.h"
#include "menus/rows.h"
#include "menus/screens.h"
#include "menus/settings_screen.h"
#include "settings/settings.h"

namespace bmk::menus {
namespace {

constexpr int64_t kMs = 1'000'000;

class SettingsScreenTest : public test::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        init_sdl(SDL_INIT_VIDEO);
        reset_menus_for_tests();
        settings_screen_state() = SettingsScreenState{};
        quit_armed() = false;
        config::reset_settings_for_tests();
        config::set_graphics_sink([](const config::GraphicsSettings&) {});
        testing::internal::CaptureStderr();
        config::register_options();
        testing::internal::GetCapturedStderr();
        window = SDL_CreateWindow("settings", 0, 0, 1440, 1080, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        MenuEnvironment env = default_menu_environment();
        env.now_ns = [this] { return now; };
        env.is_game_started = [this] { return started; };
        env.quit_game = [] {};
        env.set_game_paused = [](bool) {};
        env.set_menu_open_for_input = [](bool) {};
        env.pause_when_unfocused_enabled = [] { return false; };
        set_menu_environment(env);
        testing::internal::CaptureStderr();
        init_menus(window, nullptr);
        testing::internal::GetCapturedStderr();
        set_menu_render_ready_for_tests(true);
        menu_state().screen = MenuScreen::Settings;
        menu_state().settings_return_screen = MenuScreen::None;
    }

    void TearDown() override {
        set_menu_render_ready_for_tests(false);
        reset_menus_for_tests();
        settings_screen_state() = SettingsScreenState{};
        quit_armed() = false;
        config::reset_settings_for_tests();
        if (window != nullptr) SDL_DestroyWindow(window);
        ShellTest::TearDown();
    }

    // One menu frame with these requests.
    void frame(int up = 0, int down = 0, int left = 0, int right = 0) {
        now += 10 * kMs;
        MenuState& state = menu_state();
        state.nav_count[kUp] = up;
        state.nav_count[kDown] = down;
        state.nav_count[kLeft] = left;
        state.nav_count[kRight] = right;
        testing::internal::CaptureStderr();
        drive_menus();
        testing::internal::GetCapturedStderr();
    }

    int32_t& selection() { return settings_screen_state().selection[size_t(settings_screen_state().tab)]; }

    SDL_Window* window = nullptr;
    int64_t now = 1000 * kMs;
    bool started = true;
};

TEST_F(SettingsScreenTest, TabsWrapBothWays) {
    menu_state().nav_previous_tab = true;
    frame();
    EXPECT_EQ(settings_screen_state().tab, 4);
    menu_state().nav_next_tab = true;
    frame();
    EXPECT_EQ(settings_screen_state().tab, 0);
    menu_state().nav_previous_tab = true;
    menu_state().nav_next_tab = true;
    frame();
    EXPECT_EQ(settings_screen_state().tab, 1);
}

TEST_F(SettingsScreenTest, StepsSkipHeadingsAndStopAtTheEnds) {
    frame();
    EXPECT_EQ(selection(), 1);  // row 0 is the "Options" heading
    frame(1);
    EXPECT_EQ(selection(), 1);
    const int32_t rows = int32_t(build_rows(0).size());
    frame(0, 100);
    EXPECT_EQ(selection(), rows - 1);  // the quit row, past the "Game" heading
    frame(1);
    EXPECT_EQ(selection(), rows - 3);
    // The Sound tab has no heading: a step up reaches its first row and stops there, and a
    // step down leaves it.
    settings_screen_state().tab = 3;
    selection() = 1;
    frame(1);
    EXPECT_EQ(selection(), 0);
    frame(1);
    EXPECT_EQ(selection(), 0);
    frame(0, 1);
    EXPECT_EQ(selection(), 1);
    // A selection past the tab's rows (the quit row gone with the game), one past the last
    // or far off, starts again at the first row that is no heading.
    settings_screen_state().tab = 0;
    for (const int32_t off : {rows, rows + 1, 99}) {
        selection() = off;
        frame();
        EXPECT_EQ(selection(), 1) << off;
    }
}

TEST_F(SettingsScreenTest, ValueRowsStepFromTheirSnapshot) {
    settings_screen_state().tab = 3;  // Sound: master volume first
    testing::internal::CaptureStderr();
    config::set_config_value(config::Section::Sound, "master_volume", dedara::config::ConfigValue{50.0});
    testing::internal::GetCapturedStderr();
    frame(0, 0, 1, 3);
    // Three steps up from 50 and one down, each from the row's 50.
    EXPECT_EQ(std::get<double>(config::get_section_option_value(config::Section::Sound, "master_volume")), 45.0);
    // The file was written after the frame, with the last value.
    EXPECT_NE(test::read_file(data_folder / "sound.json").find("45"), std::string::npos);
}

TEST_F(SettingsScreenTest, SettingsFilesAreWrittenOutsideTheMenusLock) {
    // Inside a frame the write waits; outside one it runs at once.
    std::vector<bool> locked_at_write;
    config::set_config_write_runner([&](std::function<void()> write) {
        write_menu_file([&, write] {
            const bool free = get_menus_mutex().try_lock();
            if (free) get_menus_mutex().unlock();
            // A recursive lock taken on this thread also succeeds: ask another thread.
            bool other_free = false;
            std::thread([&] {
                other_free = get_menus_mutex().try_lock();
                if (other_free) get_menus_mutex().unlock();
            }).join();
            locked_at_write.push_back(!other_free);
            write();
        });
    });
    settings_screen_state().tab = 4;
    frame(0, 0, 0, 1);  // a cheat toggled inside the frame
    EXPECT_EQ(locked_at_write, (std::vector<bool>{false}));
    EXPECT_NE(test::read_file(data_folder / "cheats.json").find("true"), std::string::npos);
}

TEST_F(SettingsScreenTest, AFailedWriteInsideAFrameLogsTheFailureBeforeTheValue) {
    std::filesystem::remove(data_folder / "cheats.json");
    std::filesystem::create_directories(data_folder / "cheats.json" / "inner");  // a folder the file cannot replace
    settings_screen_state().tab = 4;
    now += 10 * kMs;
    menu_state().nav_count[kRight] = 1;  // the first cheat toggled inside the frame
    testing::internal::CaptureStderr();
    drive_menus();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(config::get_cheat_option("infinite_health_p1"));
    EXPECT_NE(log.find("[bmk] config: failed to write cheats.json (Is a directory)\n[bmk] config: cheats.infinite_health_p1 = true\n"),
              std::string::npos)
        << log;
}

TEST_F(SettingsScreenTest, TheQuitRowNeedsTwoPressesOnTheSameRow) {
    frame(0, 100);
    menu_state().nav_accept = true;
    frame();
    EXPECT_TRUE(quit_armed());
    EXPECT_EQ(build_rows(0).back().label, "Press again to quit");
    // Moving away and back disarms it.
    frame(1);
    EXPECT_FALSE(quit_armed());
    frame(0, 1);
    menu_state().nav_accept = true;
    frame();
    EXPECT_TRUE(quit_armed());
    menu_state().nav_accept = true;
    frame();
    EXPECT_EQ(menu_state().pending_action, MenuAction::Quit);
}

TEST_F(SettingsScreenTest, BackReturnsToWhereTheScreenWasOpened) {
    menu_state().settings_return_screen = MenuScreen::Launcher;
    quit_armed() = true;
    menu_state().nav_back = true;
    frame();
    EXPECT_EQ(menu_state().screen, MenuScreen::Launcher);
    EXPECT_FALSE(quit_armed());
}

TEST_F(SettingsScreenTest, ControllerNamesFollowTheGlyphStyle) {
    EXPECT_EQ(controller_button_display_name("lefttrigger", GlyphStyle::Xbox), "LT");
    EXPECT_EQ(controller_button_display_name("lefttrigger", GlyphStyle::PlayStation), "L2");
    EXPECT_EQ(controller_button_display_name("lefttrigger", GlyphStyle::Nintendo), "ZL");
    EXPECT_EQ(controller_button_display_name("lefttrigger", GlyphStyle::Keyboard), "LT");
    EXPECT_EQ(controller_button_display_name("a", GlyphStyle::Nintendo), "B");
    EXPECT_EQ(controller_button_display_name("paddle1", GlyphStyle::PlayStation), "paddle1");
}

}  // namespace
}  // namespace bmk::menus

namespace bmk::menus {
namespace {

constexpr ImU32 kCapText = 0xFFF5EEE8;
constexpr ImU32 kHintLabel = 0xFFA8968A;
// At 1440 x 1080 (scale 1) the window is 1320 x 940 at (60, 70): the hint line runs from
// y = 950, 36 high, and ends at x = 1344.
constexpr float kHintTop = 950.0f;
constexpr float kHintHeight = 36.0f;
constexpr float kHintRight = 1344.0f;
constexpr int32_t kFirstBindingRow = 9;  // "A" on the Controls tab

class SettingsHintTest : public SettingsScreenTest {
protected:
    void SetUp() override {
        SettingsScreenTest::SetUp();
        testing::internal::CaptureStderr();
        load_controls();
        testing::internal::GetCapturedStderr();
        frame();  // the style, the fonts' scale and the window
    }
    void TearDown() override {
        reset_controls_for_tests();
        SettingsScreenTest::TearDown();
    }

    // A frame of the screen with the mouse at `mouse`, its left button down or not (the
    // driver's frame without the platform back end, which would read the real pointer).
    void mouse_frame(ImVec2 mouse, bool down, int button = 0) {
        now += 10 * kMs;
        std::lock_guard lock(get_menus_mutex());
        ImGuiContext* previous = ImGui::GetCurrentContext();
        ImGui::SetCurrentContext(menus_context());
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1440, 1080);
        io.DeltaTime = 0.01f;
        io.MousePos = mouse;
        io.MouseDown[button] = down;
        ImGui::NewFrame();
        draw_settings();
        ImGui::Render();
        ImGui::SetCurrentContext(previous);
    }

    void click(ImVec2 at, int button = 0) {
        mouse_frame(at, false, button);
        mouse_frame(at, true, button);
        mouse_frame(at, false, button);
    }

    // The characters drawn in `colour` on the hint line, left to right (blanks draw nothing).
    std::string hint_text(ImU32 colour) {
        return text_in(colour, ImVec2(-FLT_MAX, kHintTop - 2), ImVec2(FLT_MAX, kHintTop + kHintHeight));
    }

    // The box that the vertices of `colour` span in the last frame.
    std::pair<ImVec2, ImVec2> box_of(ImU32 colour) {
        std::lock_guard lock(get_menus_mutex());
        ImGuiContext* previous = ImGui::GetCurrentContext();
        ImGui::SetCurrentContext(menus_context());
        ImVec2 lo(FLT_MAX, FLT_MAX);
        ImVec2 hi(-FLT_MAX, -FLT_MAX);
        const ImDrawData* data = ImGui::GetDrawData();
        for (int l = 0; data != nullptr && l < data->CmdListsCount; ++l) {
            for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
                if (v.col != colour) continue;
                lo = ImVec2(std::min(lo.x, v.pos.x), std::min(lo.y, v.pos.y));
                hi = ImVec2(std::max(hi.x, v.pos.x), std::max(hi.y, v.pos.y));
            }
        }
        ImGui::SetCurrentContext(previous);
        return {lo, hi};
    }

    // The characters drawn in `colour` with their top-left corner inside [lo, hi], left to
    // right (blanks draw nothing).
    std::string text_in(ImU32 colour, ImVec2 lo, ImVec2 hi) {
        std::lock_guard lock(get_menus_mutex());
        ImGuiContext* previous = ImGui::GetCurrentContext();
        ImGui::SetCurrentContext(menus_context());
        std::map<std::pair<float, float>, char> glyphs;
        for (ImFont* font : {menu_state().font_regular, menu_state().font_bold}) {
            for (char c = 33; c < 127; ++c) {
                const ImFontGlyph* g = font->FindGlyph(ImWchar(c));
                if (g != nullptr && g->Codepoint == unsigned(c)) glyphs[{g->U0, g->V0}] = c;
            }
        }
        std::vector<std::pair<float, char>> found;
        const ImDrawData* data = ImGui::GetDrawData();
        for (int l = 0; data != nullptr && l < data->CmdListsCount; ++l) {
            for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
                if (v.col != colour || v.pos.y < lo.y || v.pos.y > hi.y || v.pos.x < lo.x || v.pos.x > hi.x) continue;
                const auto g = glyphs.find({v.uv.x, v.uv.y});
                if (g != glyphs.end()) found.push_back({v.pos.x, g->second});
            }
        }
        ImGui::SetCurrentContext(previous);
        std::sort(found.begin(), found.end());
        std::string text;
        for (const auto& f : found) text += f.second;
        return text;
    }

    // The box that the vertices of `colour` inside [lo, hi] span in the last frame.
    std::pair<ImVec2, ImVec2> box_of_text_in(ImU32 colour, ImVec2 lo, ImVec2 hi) {
        std::lock_guard lock(get_menus_mutex());
        ImGuiContext* previous = ImGui::GetCurrentContext();
        ImGui::SetCurrentContext(menus_context());
        ImVec2 min(FLT_MAX, FLT_MAX);
        ImVec2 max(-FLT_MAX, -FLT_MAX);
        const ImDrawData* data = ImGui::GetDrawData();
        for (int l = 0; data != nullptr && l < data->CmdListsCount; ++l) {
            for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
                if (v.col != colour || v.pos.x < lo.x || v.pos.x > hi.x || v.pos.y < lo.y || v.pos.y > hi.y) continue;
                min = ImVec2(std::min(min.x, v.pos.x), std::min(min.y, v.pos.y));
                max = ImVec2(std::max(max.x, v.pos.x), std::max(max.y, v.pos.y));
            }
        }
        ImGui::SetCurrentContext(previous);
        return {min, max};
    }

    // The box that the glyphs of the texts cover when drawn at their places in `font` at
    // `size`: a model drawn on a draw list of the test's own.
    std::pair<ImVec2, ImVec2> model_text_box(ImFont* font, float size,
                                             const std::vector<std::pair<ImVec2, const char*>>& texts,
                                             float wrap = 0.0f) {
        std::lock_guard lock(get_menus_mutex());
        ImGuiContext* previous = ImGui::GetCurrentContext();
        ImGui::SetCurrentContext(menus_context());
        ImDrawList list(ImGui::GetDrawListSharedData());
        list._ResetForNewFrame();
        list.PushClipRect(ImVec2(-1e5f, -1e5f), ImVec2(1e5f, 1e5f));
        list.PushTextureID(font->ContainerAtlas->TexID);
        for (const auto& [at, text] : texts) list.AddText(font, size, at, 0xFFFFFFFF, text, nullptr, wrap);
        ImVec2 min(FLT_MAX, FLT_MAX);
        ImVec2 max(-FLT_MAX, -FLT_MAX);
        for (const ImDrawVert& v : list.VtxBuffer) {
            min = ImVec2(std::min(min.x, v.pos.x), std::min(min.y, v.pos.y));
            max = ImVec2(std::max(max.x, v.pos.x), std::max(max.y, v.pos.y));
        }
        ImGui::SetCurrentContext(previous);
        return {min, max};
    }

    static void expect_box(std::pair<ImVec2, ImVec2> got, std::pair<ImVec2, ImVec2> want, const char* what) {
        SCOPED_TRACE(what);
        EXPECT_NEAR(got.first.x, want.first.x, 0.01f);
        EXPECT_NEAR(got.first.y, want.first.y, 0.01f);
        EXPECT_NEAR(got.second.x, want.second.x, 0.01f);
        EXPECT_NEAR(got.second.y, want.second.y, 0.01f);
    }

    static ImVec2 text_size(ImFont* font, float size, const char* text) {
        return font->CalcTextSizeA(size, FLT_MAX, 0.0f, text);
    }

    // Vertices of `colour` on the hint line.
    int hint_vertices(ImU32 colour) {
        std::lock_guard lock(get_menus_mutex());
        ImGuiContext* previous = ImGui::GetCurrentContext();
        ImGui::SetCurrentContext(menus_context());
        int n = 0;
        const ImDrawData* data = ImGui::GetDrawData();
        for (int l = 0; data != nullptr && l < data->CmdListsCount; ++l) {
            for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
                n += v.col == colour && v.pos.y >= kHintTop - 1 && v.pos.y <= kHintTop + kHintHeight + 1 ? 1 : 0;
            }
        }
        ImGui::SetCurrentContext(previous);
        return n;
    }

    // The middle of hint `which` of a keyboard-style line: each hint is its caps (0.15h
    // apart), a 0.35h gap and its label; hints are 1.1h apart and the last ends at the edge.
    struct Hint {
        std::vector<const char*> caps;
        const char* label;
    };
    ImVec2 hint_middle(const std::vector<Hint>& hints, size_t which) {
        const float h = kHintHeight;
        auto width = [&](ImFont* font, float size, const char* text) {
            return font->CalcTextSizeA(size, FLT_MAX, 0.0f, text).x;
        };
        std::vector<float> widths;
        float total = 0;
        for (const Hint& hint : hints) {
            float w = 0.35f * h + width(menu_state().font_regular, 0.7f * h, hint.label);
            for (const char* cap : hint.caps) {
                w += std::max(0.6f * h + width(menu_state().font_bold, 0.62f * h, cap), h);
            }
            w += 0.15f * h * float(hint.caps.size() - 1);
            widths.push_back(w);
            total += w + 1.1f * h;
        }
        float x = kHintRight - total + 1.1f * h;
        for (size_t i = 0; i < which; ++i) x += widths[i] + 1.1f * h;
        return ImVec2(x + widths[which] / 2, kHintTop + h / 2);
    }

    std::vector<std::string> keyboard_bindings(int input) {
        return bindings_for_input(controls_json_copy(), false, input);
    }

    void to_first_binding() {
        settings_screen_state().tab = 1;
        selection() = kFirstBindingRow;
        frame();
    }
};

// The window at 1440 x 1080 (scale 1): 1320 x 940 in the middle, with no title bar, no
// resizing, moving, scrollbar, mouse scrolling, collapsing, saved settings or ImGui
// navigation. A drag from its empty top-left corner leaves it where it is.
TEST_F(SettingsHintTest, TheWindowIsCentredAndOnlyTheScreenMovesInIt) {
    mouse_frame(ImVec2(70, 80), false);
    mouse_frame(ImVec2(70, 80), true);
    mouse_frame(ImVec2(170, 180), true);
    mouse_frame(ImVec2(170, 180), false);
    std::lock_guard lock(get_menus_mutex());
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(menus_context());
    const ImGuiWindow* w = ImGui::FindWindowByName("##settings");
    ASSERT_NE(w, nullptr);
    const ImGuiWindowFlags flags = w->Flags;
    const ImVec2 pos = w->Pos;
    const ImVec2 size = w->Size;
    ImGui::SetCurrentContext(previous);
    EXPECT_EQ(flags, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                         ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                         ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNav);
    EXPECT_EQ(pos.x, 60.0f);
    EXPECT_EQ(pos.y, 70.0f);
    EXPECT_EQ(size.x, 1320.0f);
    EXPECT_EQ(size.y, 940.0f);
}

// Accept's hint says what it does on the row: "Change" on a value row, whose value it steps
// (it said "Select" there), and on a binding row, whose slot it captures; "Select" on an
// action row.
TEST_F(SettingsHintTest, TheHintsFollowTheRowTheCaptureAndWhereTheScreenWasOpened) {
    // A value row over the game.
    EXPECT_EQ(hint_text(kCapText), "EnterQEEsc");
    EXPECT_EQ(hint_text(kHintLabel), "ChangeTabsResume");
    // The quit row, an action.
    selection() = int32_t(build_rows(0).size()) - 1;
    frame();
    EXPECT_EQ(hint_text(kHintLabel), "SelectTabsResume");
    // A binding row, opened from the launcher.
    menu_state().settings_return_screen = MenuScreen::Launcher;
    to_first_binding();
    EXPECT_EQ(hint_text(kCapText), "EnterDelQEEsc");
    EXPECT_EQ(hint_text(kHintLabel), "ChangeClearTabsBack");
    // A capture in progress has one hint.
    menu_state().nav_accept = true;
    frame();
    ASSERT_TRUE(menu_state().capture.active);
    EXPECT_EQ(hint_text(kCapText), "Esc");
    EXPECT_EQ(hint_text(kHintLabel), "Cancel(Esc)");
}

TEST_F(SettingsHintTest, ControllerStylesShowTheirButtonsOnTheHintLine) {
    to_first_binding();
    // PlayStation: the cross, the square and the circle on dark discs, the L1 and R1 caps.
    menu_state().glyph_style = GlyphStyle::PlayStation;
    frame();
    EXPECT_EQ(hint_text(kCapText), "L1R1");
    EXPECT_GT(hint_vertices(0xFFE8B27C), 0);
    EXPECT_GT(hint_vertices(0xFFC49FE7), 0);
    EXPECT_GT(hint_vertices(0xFF6666FF), 0);
    EXPECT_GT(hint_vertices(0xFF342C28), 0);
    EXPECT_EQ(hint_text(0xFFFFFFFF), "");
    // Nintendo: B accepts, Y clears, A goes back, on grey discs.
    menu_state().glyph_style = GlyphStyle::Nintendo;
    frame();
    EXPECT_EQ(hint_text(0xFFFFFFFF), "BYA");
    EXPECT_EQ(hint_text(kCapText), "LR");
    EXPECT_GT(hint_vertices(0xFF524A46), 0);
    // Xbox: the lettered coloured discs.
    menu_state().glyph_style = GlyphStyle::Xbox;
    frame();
    EXPECT_EQ(hint_text(0xFFFFFFFF), "AXB");
    EXPECT_EQ(hint_text(kCapText), "LBRB");
    EXPECT_GT(hint_vertices(0xFF4AC26C), 0);
}

TEST_F(SettingsHintTest, ClickedHintsActAtOnce) {
    menu_state().glyph_style = GlyphStyle::Keyboard;
    const std::vector<Hint> value_hints = {{{"Enter"}, "Change"}, {{"Q", "E"}, "Tabs"}, {{"Esc"}, "Resume"}};
    // "Change" on the first General row steps it: the Controller Pak of port 1 goes off.
    ASSERT_TRUE(config::controller_pak_enabled(0));
    click(hint_middle(value_hints, 0));
    EXPECT_FALSE(config::controller_pak_enabled(0));
    // "Tabs" goes to the next tab.
    click(hint_middle(value_hints, 1));
    EXPECT_EQ(settings_screen_state().tab, 1);

    // On a binding row: "Clear" empties the slot at the cursor, "Change" starts a capture
    // there, which "Cancel (Esc)" ends with nothing stored.
    to_first_binding();
    const std::vector<Hint> binding_hints = {
        {{"Enter"}, "Change"}, {{"Del"}, "Clear"}, {{"Q", "E"}, "Tabs"}, {{"Esc"}, "Resume"}};
    const std::vector<std::string> before = keyboard_bindings(0);
    ASSERT_FALSE(before.empty());
    click(hint_middle(binding_hints, 1));
    EXPECT_EQ(keyboard_bindings(0), std::vector<std::string>(before.begin() + 1, before.end()));
    click(hint_middle(binding_hints, 0));
    ASSERT_TRUE(menu_state().capture.active);
    EXPECT_EQ(menu_state().capture.input, 0);
    EXPECT_EQ(menu_state().capture.slot, 0);
    click(hint_middle({{{"Esc"}, "Cancel (Esc)"}}, 0));
    EXPECT_FALSE(menu_state().capture.active);
    EXPECT_EQ(keyboard_bindings(0), std::vector<std::string>(before.begin() + 1, before.end()));

    // "Resume" leaves the screen.
    click(hint_middle(binding_hints, 3));
    EXPECT_EQ(menu_state().screen, MenuScreen::None);
}

// A tab change by the "Tabs" hint is a tab change like any other: the armed quit row is
// disarmed and the new tab's selection is brought into view.
TEST_F(SettingsHintTest, TheTabsHintDisarmsTheQuitRowLikeEveryTabChange) {
    menu_state().glyph_style = GlyphStyle::Keyboard;
    const std::vector<Hint> value_hints = {{{"Enter"}, "Change"}, {{"Q", "E"}, "Tabs"}, {{"Esc"}, "Resume"}};
    quit_armed() = true;
    menu_state().scroll_to_selection = false;
    click(hint_middle(value_hints, 1));
    EXPECT_EQ(settings_screen_state().tab, 1);
    EXPECT_FALSE(quit_armed());
    EXPECT_TRUE(menu_state().scroll_to_selection);

    // The same as a tab request does.
    quit_armed() = true;
    menu_state().nav_next_tab = true;
    frame();
    EXPECT_EQ(settings_screen_state().tab, 2);
    EXPECT_FALSE(quit_armed());
}

TEST_F(SettingsHintTest, KeysStartACaptureAtTheCursorAndClearItsSlot) {
    menu_state().binding_device_page = 0;
    to_first_binding();
    const std::vector<std::string> before = keyboard_bindings(0);
    ASSERT_FALSE(before.empty());
    // Right moves the cursor to the second slot, accept captures there on the keyboard page.
    menu_state().nav_accept = true;
    frame(0, 0, 0, 1);
    ASSERT_TRUE(menu_state().capture.active);
    EXPECT_EQ(menu_state().capture.input, 0);
    EXPECT_EQ(menu_state().capture.slot, 1);
    EXPECT_EQ(menu_state().capture.device, 0);
    // While it runs the screen takes no steps.
    frame(0, 3);
    EXPECT_EQ(selection(), kFirstBindingRow);
    menu_state().capture.active = false;
    // Left twice stops at the first slot; clear empties it.
    menu_state().nav_clear = true;
    frame(0, 0, 2, 0);
    EXPECT_EQ(settings_screen_state().binding_slot_cursor, 0);
    EXPECT_EQ(keyboard_bindings(0), std::vector<std::string>(before.begin() + 1, before.end()));
    // Right past the second and last slot stops there.
    frame(0, 0, 0, 5);
    EXPECT_EQ(settings_screen_state().binding_slot_cursor, 1);
    EXPECT_FALSE(menu_state().capture.active);
}

// A left click on the quit row arms it and a second one quits; a right click, or a click
// while a capture runs, does neither.
TEST_F(SettingsHintTest, ClicksOnTheQuitRowArmItAndQuit) {
    constexpr ImU32 kSelectedFill = 0x34FFA34F;
    selection() = int32_t(build_rows(0).size()) - 1;
    menu_state().scroll_to_selection = true;
    frame();
    frame();  // the row scrolled into view
    const auto [lo, hi] = box_of(kSelectedFill);
    ASSERT_LT(lo.x, hi.x);
    const ImVec2 middle((lo.x + hi.x) / 2, (lo.y + hi.y) / 2);
    click(middle, 1);
    EXPECT_FALSE(quit_armed());
    menu_state().capture.active = true;  // while a capture runs no row reacts
    click(middle);
    EXPECT_FALSE(quit_armed());
    menu_state().capture.active = false;
    click(middle);
    EXPECT_TRUE(quit_armed());
    EXPECT_EQ(menu_state().pending_action, MenuAction::None);
    click(middle);
    EXPECT_EQ(menu_state().pending_action, MenuAction::Quit);
}

// A left click on a value row steps it back when it lands on the "<" before the value
// (from 60 to 4 pixels left of the value's text) and forward anywhere else; a right click
// anywhere on it steps it back.
TEST_F(SettingsHintTest, AClickOnAValueRowStepsItBackOnlyOnItsLeftArrow) {
    constexpr ImU32 kSelectedFill = 0x34FFA34F;
    constexpr ImU32 kBright = 0xFFF5EEE8;
    auto volume = [] {
        return std::get<double>(config::get_section_option_value(config::Section::Sound, "master_volume"));
    };
    struct Case {
        float from_value;  // the click's x, from where the value's text starts
        double after;      // the volume after it, from 50 in steps of 5
        int button = 0;    // 0 left, 1 right
    };
    const Case cases[] = {{-61, 55}, {-59, 45}, {-30, 45}, {-5, 45}, {-3, 55}, {3, 55}, {20, 55},
                          {20, 45, 1}, {-300, 45, 1}};
    ImFont* bold = menu_state().font_bold;
    const ImFontGlyph* five = bold->FindGlyph(ImWchar('5'));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from_value << " button " << c.button);
        testing::internal::CaptureStderr();
        config::set_config_value(config::Section::Sound, "master_volume", dedara::config::ConfigValue{50.0});
        testing::internal::GetCapturedStderr();
        settings_screen_state().tab = 3;
        const std::vector<Row> rows = build_rows(3);
        const auto at = std::find_if(rows.begin(), rows.end(), [](const Row& r) { return r.label == "Master volume"; });
        ASSERT_NE(at, rows.end());
        selection() = int32_t(at - rows.begin());
        mouse_frame(ImVec2(-1, -1), false);
        const auto [row_lo, row_hi] = box_of(kSelectedFill);
        ASSERT_LT(row_lo.y, row_hi.y);
        // The value "50%" is the bright text in the row's right half; its first glyph starts
        // X0 (scaled to the 32-pixel text) right of where the text is placed.
        const auto [value_lo, value_hi] = box_of_text_in(kBright, ImVec2((row_lo.x + row_hi.x) / 2, row_lo.y),
                                                          row_hi);
        ASSERT_LT(value_lo.x, value_hi.x);
        const float value_x = value_lo.x - five->X0 * 32.0f / bold->FontSize;
        testing::internal::CaptureStderr();
        click(ImVec2(std::floor(value_x) + c.from_value, (row_lo.y + row_hi.y) / 2), c.button);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(volume(), c.after);
    }
}

// A click on a binding slot moves the cursor there and starts a capture in it; while the
// capture runs, another click starts none. Nothing stored changes.
TEST_F(SettingsHintTest, AClickOnABindingSlotStartsACaptureThere) {
    constexpr ImU32 kFocusedSlot = 0x5AFFA34F;
    menu_state().binding_device_page = 1;  // the controllers' page
    to_first_binding();
    selection() = kFirstBindingRow + 2;  // "Z": an input other than the first
    menu_state().scroll_to_selection = true;
    frame();
    frame();  // the row scrolled into view
    const auto [lo, hi] = box_of(kFocusedSlot);  // slot 0 of the selected row
    ASSERT_LT(lo.x, hi.x);
    const std::vector<std::string> before = bindings_for_input(controls_json_copy(), true, 2);
    // Slots are 300 wide, 312 apart: the middle of the second one.
    const ImVec2 second((lo.x + hi.x) / 2 + 312, (lo.y + hi.y) / 2);
    const int64_t pressed_at = now + 20 * kMs;  // the click's second frame, the press
    click(second);
    ASSERT_TRUE(menu_state().capture.active);
    EXPECT_EQ(menu_state().capture.input, 2);
    EXPECT_EQ(menu_state().capture.slot, 1);
    EXPECT_EQ(menu_state().capture.device, 1);
    EXPECT_EQ(menu_state().capture.started_ns, pressed_at);
    EXPECT_EQ(settings_screen_state().binding_slot_cursor, 1);
    EXPECT_EQ(selection(), kFirstBindingRow + 2);

    click(ImVec2((lo.x + hi.x) / 2, (lo.y + hi.y) / 2));
    EXPECT_TRUE(menu_state().capture.active);
    EXPECT_EQ(menu_state().capture.slot, 1);
    EXPECT_EQ(settings_screen_state().binding_slot_cursor, 1);
    EXPECT_EQ(menu_state().capture.started_ns, pressed_at);
    EXPECT_EQ(bindings_for_input(controls_json_copy(), true, 2), before);
    menu_state().capture.active = false;
}

// Where the parts of the General tab land at scale 1 (window at (60, 70), 1320 x 940, pad
// 36, header top 98): the current tab's underline and name, the title, the header and footer
// lines, the "Options" heading, the selected value row with its bar, label, value and arrows,
// and the row's description.
TEST_F(SettingsHintTest, TheGeneralTabIsLaidOutAtItsPlaces) {
    constexpr ImU32 kBright = 0xFFF5EEE8;
    constexpr ImU32 kDim = 0xFFA8968A;
    constexpr ImU32 kAccent = 0xFFFFA34F;
    constexpr ImU32 kSelectedFill = 0x34FFA34F;
    constexpr ImU32 kSeparator = 0x1EFFFFFF;
    ImFont* regular = menu_state().font_regular;
    ImFont* bold = menu_state().font_bold;
    ASSERT_NE(regular, nullptr);
    ASSERT_NE(bold, nullptr);
    const std::vector<Row> rows = build_rows(0);
    ASSERT_GE(rows.size(), 2u);
    ASSERT_EQ(rows[0].kind, RowKind::Heading);
    ASSERT_EQ(rows[1].kind, RowKind::Value);
    ASSERT_FALSE(rows[1].description.empty());
    frame();
    ASSERT_EQ(selection(), 1);
    auto text_box = [&](ImU32 colour, ImVec2 lo, ImVec2 hi) { return box_of_text_in(colour, lo, hi); };

    // The tab strip: the underline of tab 0 runs from 14 left of its name, 44 to 48 below
    // the header top, and the name sits in the middle of its 48 high box, 2 higher.
    const auto underline = text_box(kAccent, ImVec2(60, 130), ImVec2(1380, 160));
    const float tab_x = std::round(underline.first.x - 0.5f) + 14;
    const ImVec2 general = text_size(bold, 36, "General");
    expect_box(underline, {{tab_x - 14 + 0.5f, 142.5f}, {tab_x + general.x + 14 - 0.5f, 145.5f}}, "underline");
    expect_box(text_box(kBright, ImVec2(tab_x - 2, 90), ImVec2(tab_x + general.x + 2, 160)),
               model_text_box(bold, 36, {{ImVec2(tab_x, 98 + (48 - general.y) / 2 - 2), "General"}}), "tab name");

    // The title ends at the pad, 8 below the header top.
    const ImVec2 title = text_size(regular, 30, "Game paused");
    expect_box(text_box(kDim, ImVec2(1344 - title.x - 1, 90), ImVec2(1380, 160)),
               model_text_box(regular, 30, {{ImVec2(1344 - title.x, 106), "Game paused"}}), "title");

    // The header line at 162 and the footer line at 866, both from the pad to the pad, 1.5
    // thick (a line is drawn through the middle of its pixels, half a pixel further on; the
    // fringe takes half a pixel off each side).
    const auto lines = box_of(kSeparator);
    EXPECT_NEAR(lines.first.x, 96.5f, 0.01f);
    EXPECT_NEAR(lines.second.x, 1344.5f, 0.01f);
    EXPECT_NEAR(lines.first.y, 162.25f, 0.01f);
    EXPECT_NEAR(lines.second.y, 866.75f, 0.01f);

    // The heading of the first row, at (96, 170): its label 12 right and 22 down.
    expect_box(text_box(kAccent, ImVec2(96, 170), ImVec2(1344, 226)),
               model_text_box(bold, 26, {{ImVec2(108, 192), rows[0].label.c_str()}}), "heading");

    // The selected row: its fill spans the row (58 high), the bar its first 5.
    const auto fill = box_of(kSelectedFill);
    const float x = std::round(fill.first.x - 0.5f);
    const float y = std::round(fill.first.y - 0.5f);
    const float w = fill.second.x + 0.5f - x;
    EXPECT_NEAR(x, 96, 0.01f);
    EXPECT_GT(y, 226);
    EXPECT_NEAR(w, 1248, 0.01f);
    EXPECT_NEAR(fill.second.y + 0.5f - y, 58, 0.01f);
    expect_box(text_box(kAccent, ImVec2(x - 1, y - 1), ImVec2(x + 10, y + 60)), {{x + 0.5f, y + 0.5f}, {x + 4.5f, y + 57.5f}},
               "bar");
    expect_box(text_box(kBright, ImVec2(x, y), ImVec2(x + w / 2, y + 58)),
               model_text_box(regular, 32, {{ImVec2(x + 22, y + 11), rows[1].label.c_str()}}), "label");
    const float vx = x + w - 54 - text_size(bold, 32, rows[1].value.c_str()).x;
    expect_box(text_box(kBright, ImVec2(x + w / 2, y), ImVec2(x + w, y + 58)),
               model_text_box(bold, 32, {{ImVec2(vx, y + 11), rows[1].value.c_str()}}), "value");
    expect_box(text_box(kAccent, ImVec2(x + w / 2, y), ImVec2(x + w, y + 58)),
               model_text_box(bold, 32, {{ImVec2(vx - 36, y + 11), "<"}, {ImVec2(x + w - 42, y + 11), ">"}}), "arrows");

    // The description under the footer line, 134 above the window's bottom, wrapped at the
    // row list's width.
    expect_box(text_box(kDim, ImVec2(60, 870), ImVec2(1380, 945)),
               model_text_box(regular, 27, {{ImVec2(96, 876), rows[1].description.c_str()}}, 1248), "description");

    // The row list is a child region at (96, 170) without navigation and without a border.
    {
        std::lock_guard lock(get_menus_mutex());
        ImGuiContext* previous = ImGui::GetCurrentContext();
        ImGui::SetCurrentContext(menus_context());
        const ImGuiWindow* list = nullptr;
        for (const ImGuiWindow* window : GImGui->Windows) {
            if (window->ParentWindow != nullptr && std::strncmp(window->Name, "##settings/##rows", 17) == 0) list = window;
        }
        ImGui::SetCurrentContext(previous);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->Pos.x, 96.0f);
        EXPECT_EQ(list->Pos.y, 170.0f);
        EXPECT_NE(list->Flags & ImGuiWindowFlags_NoNav, 0);
        EXPECT_EQ(list->WindowBorderSize, 0.0f);
    }
    // A row's button takes the right mouse button as well as the left: a right press makes
    // it the active item.
    mouse_frame(ImVec2(x + 300, y + 29), false, 1);
    mouse_frame(ImVec2(x + 300, y + 29), true, 1);
    {
        std::lock_guard lock(get_menus_mutex());
        EXPECT_NE(menus_context()->ActiveId, 0u);
    }
    mouse_frame(ImVec2(x + 300, y + 29), false, 1);
}

// The first row of a tab without a heading is selected from the start, and its description
// is shown under the footer line like any other row's.
TEST_F(SettingsHintTest, TheFirstRowsDescriptionIsShown) {
    constexpr ImU32 kDim = 0xFFA8968A;
    settings_screen_state().tab = 3;  // Sound: "Master volume" first
    selection() = 0;
    frame();
    ASSERT_EQ(selection(), 0);
    EXPECT_EQ(text_in(kDim, ImVec2(60, 870), ImVec2(1380, 945)), "0-100(percent).");
}

// A slot on the controllers' page names its button in the words of the glyph style, one on
// the keyboard's page its key; a capture running in the slot asks for a button or a key.
TEST_F(SettingsHintTest, BindingSlotsShowTheNamesOfTheirPage) {
    constexpr ImU32 kFocusedSlot = 0x5AFFA34F;
    constexpr ImU32 kBright = 0xFFF5EEE8;
    constexpr ImU32 kPrompt = 0xFF50BEF0;
    struct Case {
        int32_t page;
        GlyphStyle style;
        int32_t input;  // A, B, Z
        const char* shown;
        const char* prompt;
    };
    const Case cases[] = {
        {1, GlyphStyle::PlayStation, 2, "L2", "Pressabutton..."},  // lefttrigger
        {1, GlyphStyle::Nintendo, 0, "B", "Pressabutton..."},      // a
        {1, GlyphStyle::Xbox, 1, "X", "Pressabutton..."},          // x
        {1, GlyphStyle::Xbox, 0, "A", "Pressabutton..."},          // a
        {0, GlyphStyle::PlayStation, 0, "X", "Pressakey..."},
        {0, GlyphStyle::Xbox, 1, "C", "Pressakey..."},
    };
    to_first_binding();  // the tab laid out once
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        menu_state().binding_device_page = c.page;
        menu_state().glyph_style = c.style;
        settings_screen_state().tab = 1;
        selection() = kFirstBindingRow + c.input;
        settings_screen_state().binding_slot_cursor = 0;
        menu_state().scroll_to_selection = true;
        frame();
        frame();  // the row scrolled into view
        const auto [lo, hi] = box_of(kFocusedSlot);
        ASSERT_LT(lo.x, hi.x);
        EXPECT_EQ(text_in(kBright, lo, hi), c.shown);
        // Slot 0 of 2 on the selected row (x, y, width w): 300 x 44 at (x + w - 624, y + 7)
        // (the fill's fringe takes half a pixel off each side), its name centred in it.
        const auto row = box_of(0x34FFA34F);
        const float x = std::round(row.first.x - 0.5f);
        const float y = std::round(row.first.y - 0.5f);
        const float right = std::round(row.second.x + 0.5f);
        expect_box({lo, hi}, {{right - 624 + 0.5f, y + 7.5f}, {right - 324 - 0.5f, y + 50.5f}}, "slot");
        EXPECT_NEAR(x, 96, 0.01f);
        const ImVec2 t = text_size(menu_state().font_regular, 0.88f * 32, c.shown);
        expect_box(box_of_text_in(kBright, lo, hi),
                   model_text_box(menu_state().font_regular, 0.88f * 32,
                                  {{ImVec2(right - 624 + (300 - t.x) / 2, y + 7 + (44 - t.y) / 2), c.shown}}),
                   "name");
        // Every other slot (those beside the cursor, those of the other rows) is filled faintly.
        const auto [other_lo, other_hi] = box_of(0x0EFFFFFF);
        ASSERT_LT(other_lo.x, other_hi.x);
        EXPECT_GT(other_hi.x, hi.x);
        menu_state().nav_accept = true;
        frame();
        ASSERT_TRUE(menu_state().capture.active);
        frame();
        EXPECT_EQ(text_in(kPrompt, lo, hi), c.prompt);
        EXPECT_EQ(text_in(kBright, lo, hi), "");
        // Only that slot of that row asks: nothing else on the screen, and nothing once the
        // other page is shown.
        EXPECT_EQ(text_in(kPrompt, ImVec2(-FLT_MAX, -FLT_MAX), ImVec2(FLT_MAX, FLT_MAX)), c.prompt);
        menu_state().binding_device_page = 1 - c.page;
        frame();
        EXPECT_EQ(text_in(kPrompt, ImVec2(-FLT_MAX, -FLT_MAX), ImVec2(FLT_MAX, FLT_MAX)), "");
        menu_state().capture.active = false;
    }
}

}  // namespace
}  // namespace bmk::menus
