/*
 * Draws the two preset library windows with ImGui and carries out their actions on the libraries.
 * The draw-call window works on an edited copy: selecting a preset loads it, the widgets change
 * only the copy, and "Store" or "Create" writes it to the library. The material window only
 * creates, selects and deletes. Each draw holds the process's ImGui lock, and the popups report a
 * pressed button once, after which the draw method makes the change.
 */
#include "prism/presets/preset_library_window.h"

#include "prism/common/imgui_lock.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <cinttypes>
#include <mutex>

namespace Prism {

namespace {

// Makes `context` current for a scope under the process's ImGui lock, and puts the previous
// context back afterwards.
class ContextScope {
public:
    // The lock is taken before the current context is read, since another thread could otherwise
    // switch it in between.
    explicit ContextScope(ImGuiContext* context) : lock(imguiMutex()), previous(ImGui::GetCurrentContext()) {
        ImGui::SetCurrentContext(context);
    }
    // Runs while the lock is still held, because members are destroyed only after the destructor
    // body.
    ~ContextScope() { ImGui::SetCurrentContext(previous); }

private:
    // Must stay declared before `previous`: members are initialised in declaration order. The
    // mutex is recursive, so a thread that already holds it can open another scope.
    std::lock_guard<std::recursive_mutex> lock;
    ImGuiContext* previous;
};

void attributeCheckbox(const char* label, uint64_t& attribute, uint64_t bit) {
    bool on = (attribute & bit) != 0;
    if (ImGui::Checkbox(label, &on)) {
        // Changes only the given bit: clearing 0x2 in 0xF leaves 0xD, so the other tests keep
        // their state.
        attribute = on ? (attribute | bit) : (attribute & ~bit);
    }
}

void inputHex32(const char* label, uint32_t& value) {
    ImGui::InputScalar(label, ImGuiDataType_U32, &value, nullptr, nullptr, "%08X", ImGuiInputTextFlags_CharsHexadecimal);
}

void inputHex64(const char* label, uint64_t& value) {
    // PRIX64 supplies the right length modifier for a 64-bit value on each platform; sixteen
    // digits show the whole hash.
    ImGui::InputScalar(label, ImGuiDataType_U64, &value, nullptr, nullptr, "%016" PRIX64,
                       ImGuiInputTextFlags_CharsHexadecimal);
}

// The name popup: true when "Create" was pressed with the name in `buffer`.
bool namePopup(const char* popupName, char (&buffer)[257]) {
    bool create = false;
    // EndPopup may be called only when BeginPopup returned true, hence its place inside the block.
    if (ImGui::BeginPopup(popupName)) {
        // The size includes the terminating zero, so a name can hold up to 256 bytes.
        ImGui::InputText("Name", buffer, sizeof(buffer));
        if (ImGui::Button("Create")) {
            create = true;
            ImGui::CloseCurrentPopup();
        }
        ImGui::SameLine();
        if (ImGui::Button("Cancel")) {
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
    return create;
}

// The delete popup: true when the deletion of `name` was confirmed.
bool deletePopup(const char* popupName, const std::string& name) {
    bool confirmed = false;
    if (ImGui::BeginPopup(popupName)) {
        // The name is passed as an argument and not as the format, so a percent sign in it is
        // shown as it is.
        ImGui::Text("Delete \"%s\"?", name.c_str());
        if (ImGui::Button("Delete")) {
            confirmed = true;
            ImGui::CloseCurrentPopup();
        }
        ImGui::SameLine();
        if (ImGui::Button("Cancel")) {
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
    return confirmed;
}

}  // namespace

void PresetLibraryWindow::openWithKey(const DrawCallKey& key, ImGuiContext* context) {
    editedPreset.key = key;
    editedPreset.mask.otherModeL = 0xFFFFFFFFu;
    editedPreset.mask.otherModeH = 0xFFFFFFFFu;
    editedPreset.mask.geometryMode = 0xFFFFFFFFu;
    // With every attribute bit and every mask bit set, the preset at first matches only draws like
    // the source; the user then loosens it in the window.
    editedPreset.mask.attribute = ~uint64_t(0);
    openRequest = true;
    focusPending = true;
    // The calls by title reach only a window that this context already has. The pending flag stays
    // set, so the next draw opens and focuses the window in either case.
    if (context != nullptr) {
        ContextScope scope(context);
        ImGui::SetWindowCollapsed(title, false);
        ImGui::SetWindowFocus(title);
    }
}

bool PresetLibraryWindow::createPreset(DrawCallPresetLibrary& library, const std::string& name) {
    if (name.empty() || library.presets.count(name) != 0) {
        return false;
    }
    // The library gets its own copy, so later edits reach it only through storeSelected.
    library.presets.emplace(name, editedPreset);
    selectedName = name;
    return true;
}

bool PresetLibraryWindow::selectPreset(const DrawCallPresetLibrary& library, const std::string& name) {
    const auto it = library.presets.find(name);
    if (it == library.presets.end()) {
        return false;
    }
    // Replaces the edited copy whole; changes that were not stored are lost.
    editedPreset = it->second;
    selectedName = name;
    return true;
}

bool PresetLibraryWindow::storeSelected(DrawCallPresetLibrary& library) const {
    const auto it = library.presets.find(selectedName);
    // The selected name can outlive its preset if the library is changed elsewhere, so it is
    // looked up again and nothing is created when it is gone.
    if (selectedName.empty() || it == library.presets.end()) {
        return false;
    }
    it->second = editedPreset;
    return true;
}

bool PresetLibraryWindow::deletePreset(DrawCallPresetLibrary& library, const std::string& name) {
    if (library.presets.erase(name) == 0) {
        return false;
    }
    // Only the selection is cleared. The edited copy stays, so it can still be saved under a new
    // name.
    if (selectedName == name) {
        selectedName.clear();
    }
    return true;
}

void PresetLibraryWindow::draw(ImGuiContext* context, DrawCallPresetLibrary& library,
                               const MaterialPresetLibrary& materials) {
    if (!openRequest || context == nullptr) {
        return;
    }
    ContextScope scope(context);
    // The SetNextWindow calls affect the following Begin, so they have to come before it. The flag
    // is cleared so that the window takes the focus only once.
    if (focusPending) {
        ImGui::SetNextWindowCollapsed(false);
        ImGui::SetNextWindowFocus();
        focusPending = false;
    }
    // Begin returns false when the window is collapsed or fully clipped, but End is still
    // required. Its close button clears openRequest, and the next draw then returns early.
    if (!ImGui::Begin(title, &openRequest)) {
        ImGui::End();
        return;
    }

    ImGui::TextUnformatted("Presets");
    if (ImGui::BeginListBox("##presets")) {
        for (const auto& [name, preset] : library.presets) {
            if (ImGui::Selectable(name.c_str(), name == selectedName)) {
                selectPreset(library, name);
                break;  // the edited preset changed; the list is drawn again next frame
            }
        }
        ImGui::EndListBox();
    }
    if (ImGui::Button("New preset")) {
        // Empties the name left over from the last use before the popup shows it.
        nameBuffer[0] = 0;
        ImGui::OpenPopup(newPresetPopupName);
    }
    ImGui::SameLine();
    if (ImGui::Button("Store")) {
        storeSelected(library);
    }
    ImGui::SameLine();
    if (ImGui::Button("Delete") && !selectedName.empty()) {
        // The name is kept apart from the selection, so the popup asks about the same preset over
        // all the frames it stays open.
        deletionName = selectedName;
        ImGui::OpenPopup(deletePopupName);
    }
    // Called at the same ID level as OpenPopup above; inside a tree node or a pushed ID the popup
    // would not be found. An empty or taken name closes the popup without creating anything.
    if (namePopup(newPresetPopupName, nameBuffer)) {
        createPreset(library, nameBuffer);
    }
    if (deletePopup(deletePopupName, deletionName)) {
        // Runs after the list loop has ended, so no preset is removed while the library is being
        // walked.
        deletePreset(library, deletionName);
    }

    ImGui::Separator();
    // From here on the widgets change only the edited copy; the library sees it after "Store" or
    // "Create".
    ImGui::Checkbox("Enabled", &editedPreset.enabled);
    if (ImGui::BeginCombo("Material", editedPreset.materialPresetName.c_str())) {
        for (const auto& [name, material] : materials) {
            if (ImGui::Selectable(name.c_str(), name == editedPreset.materialPresetName)) {
                editedPreset.materialPresetName = name;
            }
        }
        ImGui::EndCombo();
    }
    // Free text, so a preset can name a material that does not exist yet. Matching passes over
    // such a preset.
    ImGui::InputText("Material name", &editedPreset.materialPresetName);

    DrawCallKey& key = editedPreset.key;
    DrawCallMask& mask = editedPreset.mask;
    if (ImGui::TreeNode("Key")) {
        for (uint32_t i = 0; i < DrawCallKey::kTextureCount; i++) {
            // The rows share one label, and ImGui derives a widget's identity from it; the index
            // keeps them apart.
            ImGui::PushID(int(i));
            inputHex64("TMEM hash", key.tmemHashes[i]);
            ImGui::PopID();
        }
        inputHex32("Combine L", key.combineL);
        inputHex32("Combine H", key.combineH);
        inputHex32("Other mode L", key.otherModeL);
        inputHex32("Other mode H", key.otherModeH);
        inputHex32("Geometry mode", key.geometryMode);
        ImGui::TreePop();
    }
    if (ImGui::TreeNode("Mask")) {
        // These switches choose which tests run at all, while the bit fields below choose the bits
        // that the mode tests compare. With a test off, its bits have no effect.
        attributeCheckbox("Test textures", mask.attribute, DrawAttribute::Texture);
        attributeCheckbox("Test combiner", mask.attribute, DrawAttribute::Combine);
        attributeCheckbox("Test other modes", mask.attribute, DrawAttribute::OtherMode);
        attributeCheckbox("Test geometry mode", mask.attribute, DrawAttribute::GeometryMode);
        inputHex32("Other mode L bits", mask.otherModeL);
        inputHex32("Other mode H bits", mask.otherModeH);
        inputHex32("Geometry mode bits", mask.geometryMode);
        ImGui::TreePop();
    }
    ImGui::End();
}

bool MaterialLibraryWindow::createPreset(MaterialPresetLibrary& library, const std::string& name) {
    if (name.empty() || library.count(name) != 0) {
        return false;
    }
    // Starts from a default preset, as this window has no edited copy to take values from.
    library.emplace(name, PresetMaterial());
    selectedName = name;
    return true;
}

bool MaterialLibraryWindow::deletePreset(MaterialPresetLibrary& library, const std::string& name) {
    if (library.erase(name) == 0) {
        return false;
    }
    if (selectedName == name) {
        selectedName.clear();
    }
    return true;
}

void MaterialLibraryWindow::draw(ImGuiContext* context, MaterialPresetLibrary& library) {
    if (!openRequest || context == nullptr) {
        return;
    }
    ContextScope scope(context);
    // The title also identifies the window to ImGui, so changing it while shown gives a new window
    // with its own position and size.
    if (!ImGui::Begin(shownTitle(), &openRequest)) {
        ImGui::End();
        return;
    }
    if (ImGui::BeginListBox("##presets")) {
        for (const auto& [name, preset] : library) {
            if (ImGui::Selectable(name.c_str(), name == selectedName)) {
                // Only the name is stored and the library stays as it is, so the loop can run on
                // to the end.
                selectedName = name;
            }
        }
        ImGui::EndListBox();
    }
    if (ImGui::Button("New preset")) {
        nameBuffer[0] = 0;
        ImGui::OpenPopup(newPresetPopupName);
    }
    ImGui::SameLine();
    if (ImGui::Button("Delete") && !selectedName.empty()) {
        // Copied for the popup, which stays open over later frames while deletePreset may clear
        // the selection.
        deletionName = selectedName;
        ImGui::OpenPopup(deletePopupName);
    }
    if (namePopup(newPresetPopupName, nameBuffer)) {
        createPreset(library, nameBuffer);
    }
    if (deletePopup(deletePopupName, deletionName)) {
        // The list has been drawn by now, so the removed preset disappears from it in the next
        // frame.
        deletePreset(library, deletionName);
    }
    ImGui::End();
}

}  // namespace Prism
