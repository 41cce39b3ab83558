/*
 * Draws button symbols that match the player's input device, and the line of clickable hints made
 * from them. The glyph style in menu_state() picks key caps for the keyboard, or round face
 * buttons and shoulder caps for a controller. Each glyph function returns the width it took, which
 * draw_hint_line uses to measure the line before placing it. Drawing goes to an ImGui draw list,
 * and the hint line also adds invisible buttons, so it must run inside an open ImGui window.
 */
#include "menus/glyphs.h"

#include <algorithm>
#include <cfloat>

#include "menus/menu_layer.h"

namespace bmk::menus {

namespace {

// Colours are in ImGui's default packing, alpha, blue, green, red from the high byte down:
// 0xFF3F47E0 is an opaque red, with E0 as its red part.
constexpr ImU32 kCapFill = 0xFF50423A;
constexpr ImU32 kCapText = 0xFFF5EEE8;
constexpr ImU32 kLabel = 0xFFA8968A;
constexpr ImU32 kWhite = 0xFFFFFFFF;

// Indexed by the numeric value of MenuGlyph, so the order must follow that enum.
const char* const kKeyboardNames[] = {"Enter", "Esc", "Del", "Q", "E", "Esc"};

struct Face {
    const char* letter;
    ImU32 disc;
};
const Face kXboxFaces[] = {{"A", 0xFF4AC26C}, {"B", 0xFF3F47E0}, {"X", 0xFFE08B3D}};
// The face tables share an index that goes by the button's place on the pad, not its letter: index
// 0 is A on Xbox, B on Nintendo and the cross on PlayStation.
const char* const kNintendoLetters[] = {"B", "A", "Y"};
constexpr ImU32 kNintendoDisc = 0xFF524A46;
constexpr ImU32 kPlayStationDisc = 0xFF342C28;
const ImU32 kPlayStationShapes[] = {0xFFE8B27C, 0xFF6666FF, 0xFFC49FE7};

// The menu font may be null; ImGui's current font then stands in, so callers needn't check.
ImFont* bold_font() {
    ImFont* font = menu_state().font_bold;
    return font != nullptr ? font : ImGui::GetFont();
}

ImFont* regular_font() {
    ImFont* font = menu_state().font_regular;
    return font != nullptr ? font : ImGui::GetFont();
}

const char* shoulder_text(GlyphStyle style, MenuGlyph glyph) {
    // Styles other than PlayStation and Nintendo get the Xbox texts. PlayStation with NextTab
    // reads kTexts[1][1], "R1".
    const int column = style == GlyphStyle::PlayStation ? 1 : style == GlyphStyle::Nintendo ? 2 : 0;
    static const char* const kTexts[3][3] = {
        {"LB", "RB", "View"}, {"L1", "R1", "Share"}, {"L", "R", "-"}};
    const int row = glyph == MenuGlyph::PreviousTab ? 0 : glyph == MenuGlyph::NextTab ? 1 : 2;
    return kTexts[column][row];
}

float draw_key_cap(ImDrawList* list, ImVec2 pos, float h, const char* text) {
    ImFont* font = bold_font();
    const float size = 0.62f * h;
    const ImVec2 t = font->CalcTextSizeA(size, FLT_MAX, 0.0f, text);
    // Short texts get a square cap and longer ones widen it: at h = 20, a text 5 wide gives
    // max(17, 20) = 20, and one 30 wide gives 42.
    const float w = std::max(0.6f * h + t.x, h);
    list->AddRectFilled(pos, ImVec2(pos.x + w, pos.y + h), kCapFill, 0.28f * h);
    list->AddText(font, size, ImVec2(pos.x + (w - t.x) / 2, pos.y + (h - t.y) / 2), kCapText, text);
    return w;
}

void draw_letter(ImDrawList* list, ImVec2 centre, float h, const char* letter) {
    ImFont* font = bold_font();
    const float size = 0.66f * h;
    const ImVec2 t = font->CalcTextSizeA(size, FLT_MAX, 0.0f, letter);
    list->AddText(font, size, ImVec2(centre.x - t.x / 2, centre.y - t.y / 2), kWhite, letter);
}

}  // namespace

float draw_face_button(ImDrawList* list, ImVec2 pos, float h, int32_t index) {
    const ImVec2 c(pos.x + h / 2, pos.y + h / 2);
    const float radius = h / 2;
    // Must come before the table lookups below, which have three entries each.
    index = std::clamp(index, 0, 2);
    const GlyphStyle style = menu_state().glyph_style;
    if (style == GlyphStyle::PlayStation) {
        list->AddCircleFilled(c, radius, kPlayStationDisc);
        const float r = 0.48f * radius;
        // The stroke never gets thinner than 1.5 pixels, so small shapes stay visible: at h = 10,
        // 0.09 * h would be only 0.9.
        const float t = std::max(0.09f * h, 1.5f);
        const ImU32 colour = kPlayStationShapes[index];
        if (index == 0) {
            list->AddLine(ImVec2(c.x - r, c.y - r), ImVec2(c.x + r, c.y + r), colour, t);
            list->AddLine(ImVec2(c.x - r, c.y + r), ImVec2(c.x + r, c.y - r), colour, t);
        } else if (index == 1) {
            list->AddCircle(c, r, colour, 24, t);
        } else {
            list->AddRect(ImVec2(c.x - r, c.y - r), ImVec2(c.x + r, c.y + r), colour, 0.0f, 0, t);
        }
    } else if (style == GlyphStyle::Nintendo) {
        list->AddCircleFilled(c, radius, kNintendoDisc);
        draw_letter(list, c, h, kNintendoLetters[index]);
    } else {
        list->AddCircleFilled(c, radius, kXboxFaces[index].disc);
        draw_letter(list, c, h, kXboxFaces[index].letter);
    }
    return h;
}

float draw_button_glyph(ImDrawList* list, ImVec2 pos, float h, MenuGlyph glyph) {
    const GlyphStyle style = menu_state().glyph_style;
    const int32_t id = int32_t(glyph);
    if (style == GlyphStyle::Keyboard) {
        return draw_key_cap(list, pos, h, kKeyboardNames[std::clamp(id, 0, 5)]);
    }
    // Values 0 to 2 are the face buttons; the rest are drawn as caps with a text.
    if (id >= 0 && id <= 2) return draw_face_button(list, pos, h, id);
    return draw_key_cap(list, pos, h, shoulder_text(style, glyph));
}

int32_t draw_hint_line(float y, float h, const std::vector<MenuHint>& hints, float right_x) {
    if (hints.empty()) return -1;
    ImDrawList* list = ImGui::GetWindowDrawList();
    ImFont* font = regular_font();
    const float d = 0.7f * h;
    const float e = 0.35f * h;
    const float f = 1.1f * h;
    const float g = 0.15f * h;

    // Glyph widths come from drawing them far outside any visible area.
    const ImVec2 away(-10000.0f, -10000.0f);
    auto glyph_width = [&](const MenuHint& hint) {
        float w = draw_button_glyph(list, away, h, hint.glyph);
        // A PreviousTab hint shows both tab glyphs under one label. This sum must match the
        // drawing loop below, or the line no longer ends at right_x.
        if (hint.glyph == MenuGlyph::PreviousTab) w += g + draw_button_glyph(list, away, h, MenuGlyph::NextTab);
        return w;
    };
    float total = 0.0f;
    for (const MenuHint& hint : hints) {
        total += glyph_width(hint) + e + font->CalcTextSizeA(d, FLT_MAX, 0.0f, hint.label).x + f;
    }

    int32_t clicked = -1;
    // total counts a gap after every hint, the last included, so one is added back. With hints 50
    // and 70 wide, gaps of 22 and right_x 1000, total is 164 and x starts at 858; the second hint
    // runs from 930 to 1000.
    float x = right_x - total + f;
    for (size_t i = 0; i < hints.size(); ++i) {
        const MenuHint& hint = hints[i];
        float end = x + draw_button_glyph(list, ImVec2(x, y), h, hint.glyph);
        if (hint.glyph == MenuGlyph::PreviousTab) {
            end += g;
            end += draw_button_glyph(list, ImVec2(end, y), h, MenuGlyph::NextTab);
        }
        const float label_x = end + e;
        const ImVec2 label = font->CalcTextSizeA(d, FLT_MAX, 0.0f, hint.label);
        list->AddText(font, d, ImVec2(label_x, y + (h - label.y) / 2), kLabel, hint.label);
        const float v = label_x + label.x - x;
        // The buttons share the label "##hint", so the index has to make their IDs distinct.
        ImGui::PushID(int(i));
        ImGui::SetCursorScreenPos(ImVec2(x, y));
        // The click area spans glyph, inner gap and label, but not the gap to the next hint. ImGui
        // asserts on a zero-sized button, hence the minimum width of 1.
        if (ImGui::InvisibleButton("##hint", ImVec2(std::max(1.0f, v), h), ImGuiButtonFlags_MouseButtonLeft)) {
            clicked = int32_t(i);
        }
        ImGui::PopID();
        x += v + f;
    }
    return clicked;
}

}  // namespace bmk::menus
