#pragma once
// The edit state and the windows of the inspector's two preset libraries. The draw-call
// window lists the draw-call presets, edits one preset (key, mask and material name) and
// names new presets or deletes them through its two popups; the debugger's "Create draw call
// mod" fills its edited preset from a draw call through `openWithKey`. The second window
// lists the material presets, which the draw-call presets name.
//
// Drawing takes the process's ImGui lock and makes the given context current for its run.
#include "prism/presets/draw_call_preset.h"
#include "prism/presets/material_preset.h"

#include <string>

struct ImGuiContext;

namespace Prism {

class PresetLibraryWindow {
public:
    char newPresetPopupName[32] = "New preset name";
    char deletePopupName[32] = "Delete preset";
    std::string selectedName;   // the library preset the edited preset was taken from
    std::string deletionName;   // the preset the delete popup asks about
    char nameBuffer[257] = {};  // the new-preset popup's name input
    std::wstring wideName;
    char title[32] = "Draw call library";
    PresetDrawCall editedPreset;
    bool openRequest = false;   // the window is shown
    bool focusPending = false;  // the next draw brings the window forward

    // The edited preset takes the key with full masks and every test on; the window opens
    // and, when a context is given, is un-collapsed and focused in it at once (otherwise at
    // its next draw). The enabled flag and the material name stay.
    void openWithKey(const DrawCallKey& key, ImGuiContext* context = nullptr);

    // The actions of the window's buttons and popups.
    // Stores a copy of the edited preset under `name` and selects it; false for an empty
    // name or one the library already has.
    bool createPreset(DrawCallPresetLibrary& library, const std::string& name);
    // The edited preset becomes a copy of the library's preset `name`; false when none.
    bool selectPreset(const DrawCallPresetLibrary& library, const std::string& name);
    // Writes the edited preset over the selected library preset; false when none is selected.
    bool storeSelected(DrawCallPresetLibrary& library) const;
    bool deletePreset(DrawCallPresetLibrary& library, const std::string& name);

    // One inspector frame of the window (nothing while it is closed), between the context's
    // NewFrame and Render.
    void draw(ImGuiContext* context, DrawCallPresetLibrary& library, const MaterialPresetLibrary& materials);
};

class MaterialLibraryWindow {
public:
    char newPresetPopupName[32] = "New preset name";
    char deletePopupName[32] = "Delete preset";
    std::string selectedName;
    std::string deletionName;
    char nameBuffer[257] = {};
    std::wstring wideName;
    std::string title;  // "Material library" is shown while empty
    bool openRequest = false;

    // A new material preset (all attributes off) under `name`; false for an empty name or one
    // the library already has.
    bool createPreset(MaterialPresetLibrary& library, const std::string& name);
    bool deletePreset(MaterialPresetLibrary& library, const std::string& name);
    const char* shownTitle() const { return title.empty() ? "Material library" : title.c_str(); }

    void draw(ImGuiContext* context, MaterialPresetLibrary& library);
};

}  // namespace Prism
