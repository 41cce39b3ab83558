// The launcher in headless menu frames (SDL's dummy video, a 1440 x 1080 window, ImGui
// without a renderer): row enabling, the selection rules, queued actions and the geometry
// read back from the frame's draw lists, and the mouse over and on the rows.
#include <imgui.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <functional>
#include <string>
#include <vector>

#include "../window/shell_test_support.h"
#include "menus/launcher.h"
#include "menus/menu_layer.h"
#include "menus/render_hooks.h"
#include "menus/screens.h"

namespace bmk::menus {
namespace {

constexpr int64_t kMs = 1'000'000;
constexpr ImU32 kSelectedFill = 0x34FFA34F;
constexpr ImU32 kRowDisabled = 0xFF645850;
constexpr ImU32 kStatus = 0xFF5A64F0;
constexpr ImU32 kRomReady = 0xFF78C86E;
constexpr ImU32 kNoRom = 0xFF50BEF0;

class LauncherTest : public test::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        init_sdl(SDL_INIT_VIDEO);
        reset_menus_for_tests();
        launcher_selection() = -1;
        window = SDL_CreateWindow("launcher", 0, 0, 1440, 1080, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        MenuEnvironment env = default_menu_environment();
        env.now_ns = [this] { return now; };
        env.is_game_started = [] { return false; };
        env.set_game_paused = [](bool) {};
        env.set_menu_open_for_input = [](bool) {};
        env.pause_when_unfocused_enabled = [] { return false; };
        set_menu_environment(env);
        callbacks.rom_ready = [this] { return rom_ready; };
        testing::internal::CaptureStderr();
        init_menus(window, &callbacks);
        testing::internal::GetCapturedStderr();
        set_menu_render_ready_for_tests(true);
    }

    void TearDown() override {
        set_menu_render_ready_for_tests(false);
        reset_menus_for_tests();
        launcher_selection() = -1;
        if (window != nullptr) SDL_DestroyWindow(window);
        ShellTest::TearDown();
    }

    // One menu frame with these requests (the driver runs the action queued by the frame
    // before, then draws the launcher).
    void frame(int up = 0, int down = 0, bool accept = false) {
        now += 10 * kMs;
        MenuState& state = menu_state();
        state.nav_count[kUp] = up;
        state.nav_count[kDown] = down;
        state.nav_accept = accept;
        drive_menus();
    }

    // The vertices of the last frame in `colour`.
    std::vector<ImVec2> vertices(ImU32 colour) {
        std::vector<ImVec2> found;
        std::lock_guard lock(get_menus_mutex());
        ImGuiContext* previous = ImGui::GetCurrentContext();
        ImGui::SetCurrentContext(menus_context());
        const ImDrawData* data = ImGui::GetDrawData();
        for (int l = 0; data != nullptr && l < data->CmdListsCount; ++l) {
            const ImDrawList* list = data->CmdLists[l];
            for (const ImDrawVert& v : list->VtxBuffer) {
                if (v.col == colour) found.push_back(v.pos);
            }
        }
        ImGui::SetCurrentContext(previous);
        return found;
    }

    float min_y(ImU32 colour) {
        const auto found = vertices(colour);
        float y = 1e9f;
        for (const ImVec2& p : found) y = std::min(y, p.y);
        return y;
    }

    float max_x(ImU32 colour) {
        float x = -1e9f;
        for (const ImVec2& p : vertices(colour)) x = std::max(x, p.x);
        return x;
    }

    // A launcher frame with the mouse at `mouse`, its left button down or not (the driver's
    // frame without the platform back end, which would read the real pointer); `after_draw`
    // runs inside the frame, after the launcher has drawn.
    void mouse_frame(ImVec2 mouse, bool down, bool moved, bool accept = false, int down_steps = 0,
                     const std::function<void()>& after_draw = {}) {
        MenuState& state = menu_state();
        state.mouse_moved = moved;
        state.nav_accept = accept;
        state.nav_count[kDown] = down_steps;
        {
            std::lock_guard lock(get_menus_mutex());
            ImGuiContext* previous = ImGui::GetCurrentContext();
            ImGui::SetCurrentContext(menus_context());
            ImGuiIO& io = ImGui::GetIO();
            io.DisplaySize = ImVec2(1440, 1080);
            io.DeltaTime = 0.01f;
            io.MousePos = mouse;
            io.MouseDown[0] = down;
            ImGui::NewFrame();
            draw_launcher();
            if (after_draw) after_draw();
            ImGui::Render();
            ImGui::SetCurrentContext(previous);
        }
        state.mouse_moved = false;
        state.nav_accept = false;
        state.nav_count[kDown] = 0;
    }
    // The middle of row i at 1440 x 1080.
    static ImVec2 row_middle(int i) { return ImVec2(720, 594 + 78 * float(i) + 34); }

    SDL_Window* window = nullptr;
    int64_t now = 1000 * kMs;
    bool rom_ready = false;
    LauncherCallbacks callbacks;
};

TEST_F(LauncherTest, WithoutARomTheChoiceRowIsSelectedAndStartIsDisabled) {
    frame();
    EXPECT_EQ(launcher_selection(), 1);
    EXPECT_FALSE(vertices(kRowDisabled).empty());  // "Start game"
    EXPECT_FALSE(vertices(kNoRom).empty());
    EXPECT_TRUE(vertices(kRomReady).empty());
    // Up finds no enabled row above.
    frame(1);
    EXPECT_EQ(launcher_selection(), 1);

    // The ROM is chosen: the selection stays, Up now reaches "Start game".
    rom_ready = true;
    frame();
    EXPECT_EQ(launcher_selection(), 1);
    EXPECT_TRUE(vertices(kRowDisabled).empty());
    EXPECT_FALSE(vertices(kRomReady).empty());
    frame(1);
    EXPECT_EQ(launcher_selection(), 0);
    frame(1);
    EXPECT_EQ(launcher_selection(), 0);

    // A selection off the four rows, either side, starts again at the first enabled one.
    for (const int32_t off : {-1, 4, 5, 64}) {
        launcher_selection() = off;
        frame();
        EXPECT_EQ(launcher_selection(), 0) << off;
    }
    // The ROM goes away: the selected "Start game" is disabled and the choice row taken.
    rom_ready = false;
    frame();
    EXPECT_EQ(launcher_selection(), 1);
}

TEST_F(LauncherTest, StepsUpComeBeforeStepsDownWithoutWrapping) {
    rom_ready = true;
    frame();
    EXPECT_EQ(launcher_selection(), 0);
    frame(0, 5);
    EXPECT_EQ(launcher_selection(), 3);
    frame(2, 1);
    EXPECT_EQ(launcher_selection(), 2);
}

TEST_F(LauncherTest, RowsAndTextsSitWhereTheLayoutPutsThem) {
    rom_ready = true;
    menu_state().launcher_status = "first\n\nthird";
    for (int row = 0; row < 4; ++row) {
        launcher_selection() = row;
        frame();
        // The selected row's fill (its opaque part half a pixel inside).
        const auto fill = vertices(kSelectedFill);
        ASSERT_FALSE(fill.empty());
        float lo = 1e9f, hi = -1e9f, left = 1e9f, right = -1e9f;
        for (const ImVec2& p : fill) {
            lo = std::min(lo, p.y);
            hi = std::max(hi, p.y);
            left = std::min(left, p.x);
            right = std::max(right, p.x);
        }
        EXPECT_NEAR(lo, 594.0f + 78.0f * float(row) + 0.5f, 0.01f) << row;
        EXPECT_NEAR(hi - lo, 67.0f, 0.01f);
        EXPECT_NEAR(left, 440.5f, 0.01f);
        EXPECT_NEAR(right, 999.5f, 0.01f);
        // Corners rounded by 10 pixels: the straight top edge begins 10 pixels in from the left.
        float top_edge = 1e9f;
        for (const ImVec2& p : fill) {
            if (std::fabs(p.y - lo) < 0.01f) top_edge = std::min(top_edge, p.x);
        }
        EXPECT_NEAR(top_edge, 440.0f + 10.0f, 0.3f) << row;
    }
    // Status lines from 497.8, 32.3 apart, the empty middle one keeping its place.
    const auto status = vertices(kStatus);
    ASSERT_FALSE(status.empty());
    float top = 1e9f, bottom = -1e9f;
    for (const ImVec2& p : status) {
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    EXPECT_GE(top, 497.8f);
    EXPECT_LT(top, 497.8f + 10.0f);
    EXPECT_GT(bottom, 497.8f + 2 * 32.3f);
    EXPECT_LT(bottom, 497.8f + 3 * 32.3f);
    // The ROM line's top.
    EXPECT_GE(min_y(kRomReady), 453.6f);
    EXPECT_LT(min_y(kRomReady), 453.6f + 10.0f);
}

// Each row's label is centred on the row, both ways; the unselected ones in the row colour.
TEST_F(LauncherTest, RowLabelsAreCentredOnTheirRows) {
    constexpr ImU32 kRow = 0xFFA8968A;
    rom_ready = true;
    launcher_selection() = 3;
    frame();
    for (int row = 0; row < 3; ++row) {
        const float top = 594.0f + 78.0f * float(row);
        float left = 1e9f, right = -1e9f, high = 1e9f, low = -1e9f;
        for (const ImVec2& p : vertices(kRow)) {
            if (p.y < top || p.y > top + 68.0f) continue;
            left = std::min(left, p.x);
            right = std::max(right, p.x);
            high = std::min(high, p.y);
            low = std::max(low, p.y);
        }
        ASSERT_LT(left, right) << row;
        EXPECT_NEAR((left + right) / 2, 720.0f, 3.0f) << row;
        EXPECT_NEAR((high + low) / 2, top + 34.0f, 5.0f) << row;
        // Bold at 38 px: the capitals stand about 28 px tall.
        EXPECT_GT(low - high, 20.0f) << row;
        EXPECT_LT(low - high, 38.0f) << row;
    }
}

// Each text in its own font and size: the title in the black font, the ROM line in the
// regular one, the row labels in the bold one. A launcher frame carries, on the foreground
// list, a model of each text in its own colour, drawn where the layout puts it; the text
// must cover what its model covers.
TEST_F(LauncherTest, EachTextIsDrawnInItsFontWhereTheLayoutPutsIt) {
    rom_ready = true;
    launcher_selection() = 3;
    const MenuState& state = menu_state();
    ASSERT_NE(state.font_bold, state.font_regular);
    ASSERT_NE(state.font_black, state.font_bold);
    struct Text {
        ImFont* font;
        float size;
        float top;  // of the text's box
        ImU32 colour;
        const char* text;
    };
    const Text texts[] = {
        {state.font_black, 104.0f, 172.8f, 0xFFF5EEE8, "BRAWLMARK"},
        {state.font_regular, 30.6f, 453.6f, kRomReady, "ROM ready: Brawlmark (USA)"},
        {state.font_bold, 38.0f, 594.0f, 0xFFA8968A, "Start game"},
        {state.font_bold, 38.0f, 672.0f, 0xFFA8968A, "Change ROM..."},
        {state.font_bold, 38.0f, 750.0f, 0xFFA8968A, "Settings"},
        {state.font_bold, 38.0f, 828.0f, 0xFFF5EEE8, "Quit"},
    };
    auto model_colour = [](size_t i) { return ImU32(0xFF000010u + i); };
    // The model texts drawn in the launcher's own frame, each in a colour of its own.
    mouse_frame(ImVec2(-1, -1), false, false, false, 0, [&] {
        for (size_t i = 0; i < std::size(texts); ++i) {
            const Text& t = texts[i];
            const ImVec2 size = t.font->CalcTextSizeA(t.size, FLT_MAX, 0.0f, t.text);
            // A row's label is centred in its 68-pixel row; the other texts start at their top.
            const float top = t.size == 38.0f ? t.top + (68.0f - size.y) / 2 : t.top;
            ImGui::GetForegroundDrawList()->AddText(t.font, t.size, ImVec2(720.0f - size.x / 2, top),
                                                    model_colour(i), t.text);
        }
    });
    // The box of the vertices in `colour` between the heights lo and hi.
    auto box = [this](ImU32 colour, float lo, float hi, ImVec2& min, ImVec2& max) {
        bool any = false;
        for (const ImVec2& p : vertices(colour)) {
            if (p.y < lo || p.y > hi) continue;
            min = any ? ImVec2(std::min(min.x, p.x), std::min(min.y, p.y)) : p;
            max = any ? ImVec2(std::max(max.x, p.x), std::max(max.y, p.y)) : p;
            any = true;
        }
        return any;
    };
    for (size_t i = 0; i < std::size(texts); ++i) {
        const Text& t = texts[i];
        const float lo = t.size == 38.0f ? t.top : t.top - 1.0f;
        const float hi = t.size == 38.0f ? t.top + 68.0f : t.top + t.size * 1.3f;
        ImVec2 min, max, model_min, model_max;
        ASSERT_TRUE(box(t.colour, lo, hi, min, max)) << t.text;
        ASSERT_TRUE(box(model_colour(i), lo, hi, model_min, model_max)) << t.text;
        EXPECT_NEAR(min.x, model_min.x, 0.01f) << t.text;
        EXPECT_NEAR(min.y, model_min.y, 0.01f) << t.text;
        EXPECT_NEAR(max.x, model_max.x, 0.01f) << t.text;
        EXPECT_NEAR(max.y, model_max.y, 0.01f) << t.text;
    }
}

// The background is one gradient over the whole display: its top colour along the top
// edge, its bottom colour along the bottom edge.
TEST_F(LauncherTest, TheBackgroundGradientCoversTheDisplay) {
    frame();
    auto sorted = [](std::vector<ImVec2> points) {
        std::sort(points.begin(), points.end(),
                  [](const ImVec2& a, const ImVec2& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
        std::vector<std::pair<float, float>> out;
        for (const ImVec2& p : points) out.emplace_back(p.x, p.y);
        return out;
    };
    using Points = std::vector<std::pair<float, float>>;
    EXPECT_EQ(sorted(vertices(0xFF0C202C)), (Points{{0.0f, 0.0f}, {1440.0f, 0.0f}}));
    EXPECT_EQ(sorted(vertices(0xFF040608)), (Points{{0.0f, 1080.0f}, {1440.0f, 1080.0f}}));
}

// The launcher's window is a bare surface: no title bar, background, border, scrollbar or
// resize grip of ImGui's own. Every vertex of the frame has one of the launcher's colours,
// its hint's, or one of those made transparent (anti-aliased edges).
TEST_F(LauncherTest, TheFrameDrawsOnlyTheLaunchersOwnColours) {
    const ImU32 own[] = {0xFF0C202C, 0xFF040608, 0xFFF5EEE8, 0xFFFFA34F, 0x34FFA34F, 0xFF78C86E, 0xFF50BEF0,
                         0xFF5A64F0, 0xFFA8968A, 0xFF645850, 0xFF50423A};
    menu_state().launcher_status = "status";
    for (const bool ready : {false, true}) {
        rom_ready = ready;
        frame();
        frame();  // a second frame, as ImGui adds a window's decorations once it knows its size
        int seen = 0;
        std::lock_guard lock(get_menus_mutex());
        ImGuiContext* previous = ImGui::GetCurrentContext();
        ImGui::SetCurrentContext(menus_context());
        const ImDrawData* data = ImGui::GetDrawData();
        ASSERT_NE(data, nullptr);
        for (int l = 0; l < data->CmdListsCount; ++l) {
            for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
                const bool known = std::any_of(std::begin(own), std::end(own), [&](ImU32 c) {
                    return v.col == c || v.col == (c & ~IM_COL32_A_MASK);
                });
                EXPECT_TRUE(known) << std::hex << v.col << " at " << std::dec << v.pos.x << ", " << v.pos.y;
                if (!known && ++seen > 3) break;
            }
        }
        ImGui::SetCurrentContext(previous);
    }
}

TEST_F(LauncherTest, AcceptQueuesTheActionOrOpensTheSettings) {
    std::vector<std::string> calls;
    rom_ready = true;
    menu_state().callbacks.launch_game = [&] { calls.push_back("launch"); };
    menu_state().callbacks.pick_rom = [&] {
        calls.push_back("pick");
        return std::string("That file is not an N64 ROM.");
    };
    frame(0, 1, true);  // "Change ROM..."
    EXPECT_EQ(menu_state().pending_action, MenuAction::ChooseRom);
    frame();
    EXPECT_EQ(calls, (std::vector<std::string>{"pick"}));
    EXPECT_EQ(menu_state().launcher_status, "That file is not an N64 ROM.");
    EXPECT_EQ(menu_state().screen, MenuScreen::Launcher);

    menu_state().binding_device_page = 1;  // left over: the keyboard's glyphs open the keyboard page
    frame(0, 1, true);  // "Settings"
    EXPECT_EQ(menu_state().screen, MenuScreen::Settings);
    EXPECT_EQ(menu_state().settings_return_screen, MenuScreen::Launcher);
    EXPECT_EQ(menu_state().binding_device_page, 0);
    EXPECT_EQ(menu_state().pending_action, MenuAction::None);
    // Back returns to the launcher.
    menu_state().nav_back = true;
    frame();
    EXPECT_EQ(menu_state().screen, MenuScreen::Launcher);
    // With a controller's glyphs the settings open on the controller page.
    menu_state().glyph_style = GlyphStyle::Xbox;
    menu_state().binding_device_page = 0;
    frame(0, 0, true);  // "Settings" is still selected
    EXPECT_EQ(menu_state().screen, MenuScreen::Settings);
    EXPECT_EQ(menu_state().binding_device_page, 1);
    menu_state().glyph_style = GlyphStyle::Keyboard;
    menu_state().nav_back = true;
    frame();
    EXPECT_EQ(menu_state().screen, MenuScreen::Launcher);

    frame(3, 0, true);  // "Start game"
    EXPECT_EQ(menu_state().pending_action, MenuAction::StartGame);
    frame();
    EXPECT_EQ(calls, (std::vector<std::string>{"pick", "launch"}));
    EXPECT_EQ(menu_state().screen, MenuScreen::None);
}

TEST_F(LauncherTest, TitleProductLineAndHintSitWhereTheLayoutPutsThem) {
    rom_ready = true;
    launcher_selection() = 1;  // the selected label and outline lie below the texts
    frame();
    // Glyph boxes start a little below a text's top.
    const float title = min_y(0xFFF5EEE8);
    EXPECT_GE(title, 172.8f);
    EXPECT_LT(title, 172.8f + 0.25f * 104.0f);
    const float product = min_y(0xFFFFA34F);
    EXPECT_GE(product, 282.0f);
    EXPECT_LT(product, 282.0f + 0.3f * 34.0f);
    // The hint's key cap from y = 1016, 36 high (the line measures its glyphs far off the
    // display first); its label ends at x = 1404.
    float top = 1e9f, bottom = -1e9f;
    for (const ImVec2& p : vertices(0xFF50423A)) {
        if (p.y < 0) continue;
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    EXPECT_NEAR(top, 1016.5f, 0.01f);
    EXPECT_NEAR(bottom, 1051.5f, 0.01f);
    // (The unselected rows share the label colour, but end far left of the hint.)
    EXPECT_LE(max_x(0xFFA8968A), 1404.0f);
    EXPECT_GT(max_x(0xFFA8968A), 1404.0f - 6.0f);
}

TEST_F(LauncherTest, TheMouseSelectsAfterMovingAndAClickActivatesItsRow) {
    frame();  // the window exists from here on
    // Without a ROM, "Start game" answers neither hovering nor clicks.
    for (bool down : {false, true, false}) mouse_frame(row_middle(0), down, true);
    EXPECT_EQ(launcher_selection(), 1);
    EXPECT_EQ(menu_state().pending_action, MenuAction::None);

    rom_ready = true;
    // A mouse resting over "Settings" selects it only once it has moved.
    mouse_frame(row_middle(2), false, false);
    EXPECT_EQ(launcher_selection(), 1);
    mouse_frame(row_middle(2), false, true);
    EXPECT_EQ(launcher_selection(), 2);
    // A step moves the selection away from the resting mouse.
    mouse_frame(row_middle(2), false, false, false, 1);
    EXPECT_EQ(launcher_selection(), 3);

    // Accept and a click on another row in the same frame: the clicked row wins, the
    // selection stays.
    launcher_selection() = 0;
    mouse_frame(row_middle(3), false, false);
    mouse_frame(row_middle(3), true, false);
    mouse_frame(row_middle(3), false, false, true);
    EXPECT_EQ(menu_state().pending_action, MenuAction::Quit);
    EXPECT_EQ(launcher_selection(), 0);
    // A click between two rows activates nothing.
    menu_state().pending_action = MenuAction::None;
    const ImVec2 gap(720, 594 + 68 + 5);
    for (bool down : {false, true, false}) mouse_frame(gap, down, false);
    EXPECT_EQ(menu_state().pending_action, MenuAction::None);
}

}  // namespace
}  // namespace bmk::menus
