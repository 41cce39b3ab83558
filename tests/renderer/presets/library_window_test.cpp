// The preset library windows: the open request from a draw call's key, the window actions,
// and frames drawn in a context of the test's own.
#include "prism/presets/preset_library.h"

#include "prism/common/imgui_lock.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <cstring>
#include <mutex>

namespace Prism {
namespace {

// A context of the test's own, made current only under the ImGui lock while a frame runs.
class ImGuiFrames {
public:
    // The font atlas, the display size and the time step are all set by hand because no platform
    // or renderer backend runs here. The context that was current before, null included, is put
    // back at the end.
    ImGuiFrames() {
        std::lock_guard<std::recursive_mutex> lock(imguiMutex());
        ImGuiContext* previous = ImGui::GetCurrentContext();
        context = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1280, 720);
        // With no ini file, window positions and collapsed states neither load from disk nor get
        // saved, so one run can't influence the next.
        io.IniFilename = nullptr;
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        // Asking for the pixels makes the atlas build itself, which NewFrame needs when no
        // renderer backend does it. The pixels and their size are not used afterwards.
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        ImGui::SetCurrentContext(previous);
    }
    ~ImGuiFrames() {
        std::lock_guard<std::recursive_mutex> lock(imguiMutex());
        ImGui::DestroyContext(context);
    }

    template <class F>
    void frame(F&& body) {
        // The lock is held from NewFrame to Render, so no other thread that takes it can switch
        // the current context in mid-frame. The mutex is recursive, so the body may lock it again
        // on the same thread.
        std::lock_guard<std::recursive_mutex> lock(imguiMutex());
        ImGui::SetCurrentContext(context);
        // A fixed step keeps frames independent of the real clock.
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        body();
        ImGui::Render();
        // Each frame ends with no context current, and later checks for a null current context
        // build on that.
        ImGui::SetCurrentContext(nullptr);
    }

    // Gives null until some frame has begun a window of this name, which is how the tests tell
    // that a closed window drew nothing. The context owns the window, so the pointer must not
    // outlive this object.
    ImGuiWindow* window(const char* name) {
        std::lock_guard<std::recursive_mutex> lock(imguiMutex());
        ImGui::SetCurrentContext(context);
        ImGuiWindow* w = ImGui::FindWindowByName(name);
        ImGui::SetCurrentContext(nullptr);
        return w;
    }

    // The next frame presses `label` of window `windowName` as the keyboard would.
    void pressNextFrame(const char* windowName, const char* label) {
        std::lock_guard<std::recursive_mutex> lock(imguiMutex());
        ImGui::SetCurrentContext(context);
        ImGuiWindow* w = ImGui::FindWindowByName(windowName);
        ASSERT_NE(w, nullptr);
        // An item's id is the hash of its label seeded with the id on top of the window's id
        // stack. Seeding with the window's own id finds only items drawn at its root, outside any
        // tree node or PushID. NewFrame takes up the queued id, so the press lands in the
        // following frame and the window must already have been drawn once.
        context->NavNextActivateId = ImHashStr(label, 0, w->ID);
        context->NavNextActivateFlags = ImGuiActivateFlags_None;
        ImGui::SetCurrentContext(nullptr);
    }

    // The next frame presses `label` inside the open tree node `tree` of window `windowName`.
    void pressInTreeNextFrame(const char* windowName, const char* tree, const char* label) {
        std::lock_guard<std::recursive_mutex> lock(imguiMutex());
        ImGui::SetCurrentContext(context);
        ImGuiWindow* w = ImGui::FindWindowByName(windowName);
        ASSERT_NE(w, nullptr);
        // An open tree node pushes its id, so the label is hashed over the node's id, which is
        // itself hashed over the window's. For "Test textures" in "Mask" the chain is window, then
        // "Mask", then "Test textures".
        context->NavNextActivateId = ImHashStr(label, 0, ImHashStr(tree, 0, w->ID));
        context->NavNextActivateFlags = ImGuiActivateFlags_None;
        ImGui::SetCurrentContext(nullptr);
    }

    // Opens (or closes) the tree node `label` of window `windowName` from the next frame on.
    void openTreeNode(const char* windowName, const char* label, bool open = true) {
        std::lock_guard<std::recursive_mutex> lock(imguiMutex());
        ImGui::SetCurrentContext(context);
        ImGuiWindow* w = ImGui::FindWindowByName(windowName);
        ASSERT_NE(w, nullptr);
        // ImGui keeps a tree node's open state as an integer in the window's storage under the
        // node's id. Writing it directly spares a click, and the next TreeNode call with that
        // label reads it.
        w->StateStorage.SetInt(ImHashStr(label, 0, w->ID), open ? 1 : 0);
        ImGui::SetCurrentContext(nullptr);
    }

    ImGuiContext* context = nullptr;
};

// Keys made here differ only in their first hash. The other fields get distinct values, so a
// mix-up between two of them, such as combineL and combineH, would show in a comparison.
DrawCallKey sampleKey(uint64_t hash) {
    DrawCallKey key;
    key.tmemHashes[0] = hash;
    key.tmemHashes[1] = 0x77;
    key.combineL = 0x11;
    key.combineH = 0x22;
    key.otherModeL = 0x33;
    key.otherModeH = 0x44;
    key.geometryMode = 0x55;
    return key;
}

TEST(PresetLibraryWindow, InitialRecords) {
    const PresetLibrary presets;
    EXPECT_STREQ(presets.drawCallWindow.title, "Draw call library");
    EXPECT_STREQ(presets.drawCallWindow.newPresetPopupName, "New preset name");
    EXPECT_STREQ(presets.drawCallWindow.deletePopupName, "Delete preset");
    // Reading index 256 means the buffer holds at least 257 characters, room for a 256 character
    // name and its terminator.
    EXPECT_EQ(presets.drawCallWindow.nameBuffer[256], 0);
    EXPECT_TRUE(presets.drawCallWindow.editedPreset.enabled);
    EXPECT_EQ(presets.drawCallWindow.editedPreset.key, DrawCallKey{});
    EXPECT_FALSE(presets.drawCallWindow.openRequest);
    // The stored title is empty, yet the window appears as "Material library": shownTitle()
    // supplies that text, as the Actions test checks.
    EXPECT_TRUE(presets.materialWindow.title.empty());
    EXPECT_STREQ(presets.materialWindow.deletePopupName, "Delete preset");
    EXPECT_TRUE(presets.drawCalls.presets.empty() && presets.lights.empty() && presets.materials.empty() &&
                presets.scenes.empty());
}

TEST(PresetLibraryWindow, OpenWithKeyMatchesExactlyThatCall) {
    PresetLibraryWindow window;
    // These two fields get values other than their defaults, so the checks below can tell that
    // openWithKey replaces the key and mask but leaves the rest of the edited preset alone.
    window.editedPreset.enabled = false;
    window.editedPreset.materialPresetName = "kept";
    // The second call must fully replace the first. The row "the first key" below checks that a
    // call with hash 0x1 no longer matches.
    window.openWithKey(sampleKey(0x1));
    window.openWithKey(sampleKey(0x2));
    const PresetDrawCall& preset = window.editedPreset;
    EXPECT_EQ(preset.key, sampleKey(0x2));
    // A full mask compares every bit of the word, so the single flipped bits in the table below
    // are enough to break a match.
    EXPECT_EQ(preset.mask.otherModeL, 0xFFFFFFFFu);
    EXPECT_EQ(preset.mask.otherModeH, 0xFFFFFFFFu);
    EXPECT_EQ(preset.mask.geometryMode, 0xFFFFFFFFu);
    // All attribute bits set means that the texture, combiner, other mode and geometry mode tests
    // all take part in matching.
    EXPECT_EQ(preset.mask.attribute, ~0ull);
    EXPECT_TRUE(window.openRequest);
    EXPECT_FALSE(preset.enabled);
    EXPECT_EQ(preset.materialPresetName, "kept");

    struct Row {
        const char* what;
        void (*change)(DrawCallKey&);
        bool matches;
    };
    // Hashes compare without regard to their slot, but an additional one breaks the match. For the
    // combiner one equal word is enough: combineH = 9 against 0x22 still matches because combineL
    // is 0x11 on both sides, while 9 in both words fails. The mode words must be equal in full, so
    // 0x55 against 0x155 in the geometry mode fails.
    const Row rows[] = {
        {"the same key", [](DrawCallKey&) {}, true},
        {"hashes reordered", [](DrawCallKey& k) { std::swap(k.tmemHashes[0], k.tmemHashes[1]); }, true},
        {"only combine L equal", [](DrawCallKey& k) { k.combineH = 9; }, true},
        {"only combine H equal", [](DrawCallKey& k) { k.combineL = 9; }, true},
        {"neither combine word", [](DrawCallKey& k) { k.combineL = k.combineH = 9; }, false},
        {"the first key", [](DrawCallKey& k) { k.tmemHashes[0] = 0x1; }, false},
        {"a hash more", [](DrawCallKey& k) { k.tmemHashes[2] = 0x99; }, false},
        {"other mode L", [](DrawCallKey& k) { k.otherModeL ^= 0x80000000u; }, false},
        {"other mode H", [](DrawCallKey& k) { k.otherModeH ^= 1; }, false},
        {"geometry mode", [](DrawCallKey& k) { k.geometryMode ^= 0x100; }, false},
    };
    for (const Row& row : rows) {
        // Each row changes a fresh copy, so the changes don't add up from row to row.
        DrawCallKey call = sampleKey(0x2);
        row.change(call);
        EXPECT_EQ(preset.matches(call), row.matches) << row.what;
    }
}

TEST(PresetLibraryWindow, Actions) {
    DrawCallPresetLibrary library;
    PresetLibraryWindow window;
    window.openWithKey(sampleKey(0x5));
    // An empty name is refused, which keeps an empty selectedName free to mean that nothing is
    // selected.
    EXPECT_FALSE(window.createPreset(library, ""));
    ASSERT_TRUE(window.createPreset(library, "grass"));
    // A name already taken is refused, and the selection made by the first call stays.
    EXPECT_FALSE(window.createPreset(library, "grass"));
    EXPECT_EQ(window.selectedName, "grass");
    // createPreset copies the edited preset into the library, so the key given to openWithKey
    // arrives there under the new name.
    EXPECT_EQ(library.presets.at("grass").key, sampleKey(0x5));

    window.editedPreset.materialPresetName = "green";
    ASSERT_TRUE(window.storeSelected(library));
    EXPECT_EQ(library.presets.at("grass").materialPresetName, "green");
    // Selecting a preset, even the one already selected, loads it from the library over the edited
    // copy. The unsaved "unsaved" is therefore lost and the stored "green" comes back.
    window.editedPreset.materialPresetName = "unsaved";
    ASSERT_TRUE(window.selectPreset(library, "grass"));
    EXPECT_EQ(window.editedPreset.materialPresetName, "green");
    EXPECT_FALSE(window.selectPreset(library, "none"));

    // Deleting an unknown name reports false and leaves "grass" in place, as the successful
    // deletion after it shows.
    EXPECT_FALSE(window.deletePreset(library, "none"));
    ASSERT_TRUE(window.deletePreset(library, "grass"));
    EXPECT_TRUE(library.presets.empty());
    EXPECT_TRUE(window.selectedName.empty());
    EXPECT_FALSE(window.storeSelected(library));
    // No selection stores nothing, even over a preset of the empty name; a selection the
    // library no longer holds stores nothing either.
    library.presets[""].materialPresetName = "kept";
    EXPECT_FALSE(window.storeSelected(library));
    EXPECT_EQ(library.presets.at("").materialPresetName, "kept");
    ASSERT_TRUE(window.createPreset(library, "moss"));
    // Erasing straight from the library leaves selectedName at "moss". storeSelected must notice
    // the missing entry and not create it again, so only the preset with the empty name remains.
    library.presets.erase("moss");
    EXPECT_FALSE(window.storeSelected(library));
    EXPECT_EQ(library.presets.count("moss"), 0u);
    EXPECT_EQ(library.presets.size(), 1u);
    library.presets.clear();

    // The material library is the map itself, without a presets member, and its window follows the
    // same rules for names and selection.
    MaterialPresetLibrary materials;
    MaterialLibraryWindow materialWindow;
    ASSERT_TRUE(materialWindow.createPreset(materials, "green"));
    EXPECT_FALSE(materialWindow.createPreset(materials, "green"));
    // A new material preset starts with no attribute enabled.
    EXPECT_EQ(materials.at("green").attributes.enabledAttributes, 0u);
    ASSERT_TRUE(materialWindow.createPreset(materials, "moss"));
    EXPECT_EQ(materialWindow.selectedName, "moss");
    EXPECT_FALSE(materialWindow.deletePreset(materials, "none"));
    EXPECT_EQ(materials.size(), 2u);
    EXPECT_EQ(materialWindow.selectedName, "moss");
    // Deleting another preset keeps the selection; deleting the selected one clears it.
    EXPECT_TRUE(materialWindow.deletePreset(materials, "green"));
    EXPECT_EQ(materials.count("green"), 0u);
    EXPECT_EQ(materialWindow.selectedName, "moss");
    EXPECT_TRUE(materialWindow.deletePreset(materials, "moss"));
    EXPECT_TRUE(materials.empty());
    EXPECT_TRUE(materialWindow.selectedName.empty());
    EXPECT_STREQ(materialWindow.shownTitle(), "Material library");
}

// Pressing a preset in the window's list selects it.
TEST(PresetLibraryWindow, PressingAListedPresetSelectsIt) {
    for (const char* windowName : {"Draw call library", "Material library"}) {
        SCOPED_TRACE(windowName);
        const bool drawCalls = std::string(windowName) == "Draw call library";
        // Every pass gets a new context, so no window, id or open popup carries over from the
        // other window's pass.
        ImGuiFrames frames;
        PresetLibrary presets;
        presets.materialWindow.openRequest = true;
        presets.drawCallWindow.openWithKey(sampleKey(0x9));
        if (drawCalls) {
            ASSERT_TRUE(presets.drawCallWindow.createPreset(presets.drawCalls, "a"));
            ASSERT_TRUE(presets.drawCallWindow.createPreset(presets.drawCalls, "b"));
            // createPreset selects what it creates, which leaves "b" selected. Moving the
            // selection back to "a" is what makes the final check prove that the press did
            // something.
            presets.drawCallWindow.selectedName = "a";
        } else {
            ASSERT_TRUE(presets.materialWindow.createPreset(presets.materials, "a"));
            ASSERT_TRUE(presets.materialWindow.createPreset(presets.materials, "b"));
            presets.materialWindow.selectedName = "a";
        }
        auto draw = [&] {
            frames.frame([&] {
                if (drawCalls) {
                    presets.drawCallWindow.draw(frames.context, presets.drawCalls, presets.materials);
                } else {
                    presets.materialWindow.draw(frames.context, presets.materials);
                }
            });
        };
        // The list's window must exist before its name can be looked up and a press queued for it.
        draw();
        draw();
        // The list is the library window's child frame, named by the list's id.
        ImGuiWindow* library = frames.window(windowName);
        ASSERT_NE(library, nullptr);
        char name[128];
        // ImGui names a child window that was begun by id alone as the parent's name, a slash and
        // the id in eight hex digits. The id is the hash of "##presets" seeded with the library
        // window's id.
        std::snprintf(name, sizeof(name), "%s/%08X", library->Name, ImHashStr("##presets", 0, library->ID));
        // An empty string stands for a child that was not found, and the assertion below then
        // stops the test before a press is queued.
        const std::string list = frames.window(name) != nullptr ? name : "";

        ASSERT_FALSE(list.empty());
        // The entries are items of the child, so the press is hashed over the child's id. With the
        // library window's own name the id would match no entry.
        frames.pressNextFrame(list.c_str(), "b");
        // The first draw carries the press and the second lets the window settle on its result.
        draw();
        draw();
        EXPECT_EQ(drawCalls ? presets.drawCallWindow.selectedName : presets.materialWindow.selectedName, "b");
    }
}

// "Delete" asks first, and only for a selected preset; the popup's own "Delete" removes that
// preset alone.
TEST(PresetLibraryWindow, DeleteAsksFirstAndRemovesOnlyTheSelectedPreset) {
    for (const char* windowName : {"Draw call library", "Material library"}) {
        SCOPED_TRACE(windowName);
        const bool drawCalls = std::string(windowName) == "Draw call library";
        ImGuiFrames frames;
        PresetLibrary presets;
        // Both windows are asked to open, but draw below runs just the one under test.
        presets.materialWindow.openRequest = true;
        presets.drawCallWindow.openWithKey(sampleKey(0x9));
        auto draw = [&] {
            frames.frame([&] {
                if (drawCalls) {
                    presets.drawCallWindow.draw(frames.context, presets.drawCalls, presets.materials);
                } else {
                    presets.materialWindow.draw(frames.context, presets.materials);
                }
            });
        };
        // Collects the names from whichever library is under test, so the checks read the same for
        // both windows.
        auto names = [&] {
            std::vector<std::string> out;
            if (drawCalls) {
                for (const auto& [name, preset] : presets.drawCalls.presets) out.push_back(name);
            } else {
                for (const auto& [name, preset] : presets.materials) out.push_back(name);
            }
            return out;
        };
        // Counts the popups ImGui holds open in this context, whichever window opened them.
        auto popupsOpen = [&] { return frames.context->OpenPopupStack.Size; };
        // One frame is needed before pressNextFrame, which asserts that the window exists.
        draw();

        // Nothing selected: the button opens nothing.
        frames.pressNextFrame(windowName, "Delete");
        draw();
        draw();
        EXPECT_EQ(popupsOpen(), 0);

        if (drawCalls) {
            ASSERT_TRUE(presets.drawCallWindow.createPreset(presets.drawCalls, "a"));
            ASSERT_TRUE(presets.drawCallWindow.createPreset(presets.drawCalls, "b"));
            // "a" is selected although "b" was created last, so a deletion that took the newest
            // preset would be caught.
            presets.drawCallWindow.selectedName = "a";
        } else {
            ASSERT_TRUE(presets.materialWindow.createPreset(presets.materials, "a"));
            ASSERT_TRUE(presets.materialWindow.createPreset(presets.materials, "b"));
            presets.materialWindow.selectedName = "a";
        }
        // Selected but not pressed: no popup.
        draw();
        draw();
        EXPECT_EQ(popupsOpen(), 0);

        frames.pressNextFrame(windowName, "Delete");
        draw();
        draw();
        // Stops the test here if the popup is missing, because the code below reads entry 0 of the
        // stack.
        ASSERT_EQ(popupsOpen(), 1);
        // The name to delete is recorded when the question opens, while the library still holds
        // both presets.
        EXPECT_EQ(drawCalls ? presets.drawCallWindow.deletionName : presets.materialWindow.deletionName, "a");
        EXPECT_EQ(names(), (std::vector<std::string>{"a", "b"}));

        // The stack entry's window is filled in only once the popup has actually been begun, not
        // when it is merely requested.
        ImGuiWindow* popup = frames.context->OpenPopupStack[0].Window;
        ASSERT_NE(popup, nullptr);
        // The question, then "Delete" and "Cancel" side by side on one row of buttons.
        const ImGuiStyle& style = frames.context->Style;
        const float font = frames.context->FontSize;
        // One text line, one gap and one button row. With ImGui's default style and 13 pixel font
        // that is 13 + 4 + 19 = 36 pixels. Buttons placed one below the other would add another
        // 23.
        EXPECT_FLOAT_EQ(popup->ContentSize.y, font + style.ItemSpacing.y + font + 2 * style.FramePadding.y);
        // The popup is a window with its own id, so this "Delete" has a different id from the
        // button of the same label in the library window.
        frames.pressNextFrame(popup->Name, "Delete");
        draw();
        draw();
        EXPECT_EQ(names(), (std::vector<std::string>{"b"}));
        EXPECT_EQ(popupsOpen(), 0);
    }
}

// "New preset" opens the name popup with an empty name: the name input, then "Create" and
// "Cancel" side by side. "Cancel" closes it and creates nothing; "Create" adds the edited
// preset under the typed name and selects it.
TEST(PresetLibraryWindow, NewPresetNamesThePresetInItsPopup) {
    ImGuiFrames frames;
    PresetLibrary presets;
    presets.drawCallWindow.openWithKey(sampleKey(0x9));
    auto draw = [&] {
        frames.frame([&] { presets.drawCallWindow.draw(frames.context, presets.drawCalls, presets.materials); });
    };
    auto popupsOpen = [&] { return frames.context->OpenPopupStack.Size; };
    draw();
    // The popup is opened anew for each button, so the second pass also checks that it can be
    // opened again after "Cancel".
    for (const char* button : {"Cancel", "Create"}) {
        SCOPED_TRACE(button);
        // Text left in the buffer must be gone once the popup opens, and the check after the two
        // draws looks for that.
        std::strcpy(presets.drawCallWindow.nameBuffer, "left over");
        frames.pressNextFrame("Draw call library", "New preset");
        draw();
        draw();
        ASSERT_EQ(popupsOpen(), 1);
        EXPECT_STREQ(presets.drawCallWindow.nameBuffer, "");
        ImGuiWindow* popup = frames.context->OpenPopupStack[0].Window;
        ASSERT_NE(popup, nullptr);
        const ImGuiStyle& style = frames.context->Style;
        const float row = frames.context->FontSize + 2 * style.FramePadding.y;
        // The input and the buttons are both framed rows of the same height: 19 + 4 + 19 = 42
        // pixels with the default style and font.
        EXPECT_FLOAT_EQ(popup->ContentSize.y, row + style.ItemSpacing.y + row);
        // Writing the buffer takes the place of typing. It has to come after the popup opened,
        // since opening empties the buffer.
        std::strcpy(presets.drawCallWindow.nameBuffer, "fresh");
        frames.pressNextFrame(popup->Name, button);
        draw();
        draw();
        EXPECT_EQ(popupsOpen(), 0);
    }
    // Two passes leave one preset: "Cancel" with a name filled in adds nothing to the count.
    ASSERT_EQ(presets.drawCalls.presets.size(), 1u);
    EXPECT_EQ(presets.drawCalls.presets.count("fresh"), 1u);
    EXPECT_EQ(presets.drawCallWindow.selectedName, "fresh");
}

TEST(PresetLibraryWindow, FramesInOwnContext) {
    ImGuiFrames frames;
    PresetLibrary presets;
    // These entries go straight into the maps without createPreset, so nothing is selected in
    // either window.
    presets.drawCalls.presets["b"] = {};
    presets.drawCalls.presets["a"] = {};
    presets.materials["m"] = {};

    // Closed windows draw nothing.
    frames.frame([&] {
        presets.drawCallWindow.draw(frames.context, presets.drawCalls, presets.materials);
        presets.materialWindow.draw(frames.context, presets.materials);
        // Drawing must hand back the context it found, or the rest of the frame would go to
        // another one.
        EXPECT_EQ(ImGui::GetCurrentContext(), frames.context);
    });
    EXPECT_EQ(frames.window("Draw call library"), nullptr);
    EXPECT_EQ(frames.window("Material library"), nullptr);

    presets.drawCallWindow.openWithKey(sampleKey(0x3));
    presets.materialWindow.openRequest = true;
    for (int i = 0; i < 2; i++) {
        frames.frame([&] {
            presets.drawCallWindow.draw(frames.context, presets.drawCalls, presets.materials);
            presets.materialWindow.draw(frames.context, presets.materials);
            // A second ordinary window is needed so that the focus can be moved away from the
            // library window further down.
            ImGui::Begin("Other");
            ImGui::End();
        });
    }
    ImGuiWindow* window = frames.window("Draw call library");
    ASSERT_NE(window, nullptr);
    ASSERT_NE(frames.window("Material library"), nullptr);
    // The request to come to the front is used up by drawing. If it stayed pending, the window
    // would take the focus again in later frames.
    EXPECT_FALSE(presets.drawCallWindow.focusPending);

    // Collapsed and behind another window, the open request brings it back and forward.
    {
        std::lock_guard<std::recursive_mutex> lock(imguiMutex());
        ImGui::SetCurrentContext(frames.context);
        ImGui::SetWindowCollapsed("Draw call library", true);
        ImGui::SetWindowFocus("Other");
        // Both conditions are asserted first, because otherwise the checks after the open request
        // could hold without it having done anything.
        ASSERT_TRUE(window->Collapsed);
        ASSERT_NE(frames.context->NavWindow, window);
        ImGui::SetCurrentContext(nullptr);
    }
    // Given a context, openWithKey acts on the existing window at once: no frame is drawn between
    // this call and the checks on the collapsed state and the focus.
    presets.drawCallWindow.openWithKey(sampleKey(0x4), frames.context);
    EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);  // the caller's context is back
    EXPECT_FALSE(window->Collapsed);
    EXPECT_EQ(frames.context->NavWindow, window);

    // Open, but without a context, neither window draws.
    presets.drawCallWindow.draw(nullptr, presets.drawCalls, presets.materials);
    presets.materialWindow.draw(nullptr, presets.materials);
    EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
}

TEST(PresetLibraryWindow, NewPresetStartsFromAnEmptyNameAndTheKeyFieldsShowTheEditedKey) {
    ImGuiFrames frames;
    PresetLibrary presets;
    presets.drawCallWindow.openWithKey(sampleKey(0x6));
    presets.materialWindow.openRequest = true;
    auto drawBoth = [&] {
        frames.frame([&] {
            presets.drawCallWindow.draw(frames.context, presets.drawCalls, presets.materials);
            presets.materialWindow.draw(frames.context, presets.materials);
        });
    };
    drawBoth();

    std::strcpy(presets.drawCallWindow.nameBuffer, "old");
    std::strcpy(presets.materialWindow.nameBuffer, "old");
    // ImGui holds a single queued activation, so each press gets its own frame. A second one
    // queued before drawing would replace the first.
    for (const char* windowName : {"Draw call library", "Material library"}) {
        frames.pressNextFrame(windowName, "New preset");
        drawBoth();
    }
    EXPECT_STREQ(presets.drawCallWindow.nameBuffer, "");
    EXPECT_STREQ(presets.materialWindow.nameBuffer, "");

    // The key's 32- and 64-bit fields draw from the edited preset and leave it as it was.
    frames.openTreeNode("Draw call library", "Key");
    frames.openTreeNode("Draw call library", "Mask");
    drawBoth();
    // Drawing the number fields must not write a rounded or truncated value back into the key.
    EXPECT_EQ(presets.drawCallWindow.editedPreset.key, sampleKey(0x6));

    // The open key shows a field for each of the eight hashes and the five words: thirteen
    // lines more than the closed node (the window made tall, so that every field is inside it).
    auto contentHeight = [&](bool keyOpen) {
        frames.openTreeNode("Draw call library", "Key", keyOpen);
        frames.openTreeNode("Draw call library", "Mask", false);
        // ContentSize is worked out from the items laid out in the frame before, so the first
        // frame applies the new node state and the second measures it.
        for (int i = 0; i < 2; i++) {
            frames.frame([&] {
                ImGui::SetWindowSize("Draw call library", ImVec2(1000, 1400));
                presets.drawCallWindow.draw(frames.context, presets.drawCalls, presets.materials);
            });
        }
        return frames.window("Draw call library")->ContentSize.y;
    };
    const float closedHeight = contentHeight(false);
    const float openHeight = contentHeight(true);
    float lineHeight = 0.0f;
    // The helper reads the current context's font and style, so it has to be called inside a
    // frame.
    frames.frame([&] { lineHeight = ImGui::GetFrameHeightWithSpacing(); });
    // The five words are the two combiner words, the two other mode words and the geometry mode.
    // With the default style and font a line takes 13 + 6 + 4 = 23 pixels, so the difference is
    // 299.
    EXPECT_FLOAT_EQ(openHeight - closedHeight, 13 * lineHeight);
    // contentHeight left this node closed, and a box in a closed node is not drawn and can't be
    // pressed.
    frames.openTreeNode("Draw call library", "Mask");

    // Each mask box flips its own attribute bit and leaves every other bit of the mask (the
    // key closed and the window made tall, so that every box is inside it).
    frames.openTreeNode("Draw call library", "Key", false);
    frames.frame([&] {
        ImGui::SetWindowSize("Draw call library", ImVec2(1000, 700));
        presets.drawCallWindow.draw(frames.context, presets.drawCalls, presets.materials);
    });
    struct Row {
        const char* label;
        uint64_t bit;
    };
    const Row rows[] = {{"Test textures", DrawAttribute::Texture},
                        {"Test combiner", DrawAttribute::Combine},
                        {"Test other modes", DrawAttribute::OtherMode},
                        {"Test geometry mode", DrawAttribute::GeometryMode}};
    // A reference to the live mask, so each press shows here without fetching the value again.
    uint64_t& attribute = presets.drawCallWindow.editedPreset.mask.attribute;
    // The four tested bits are cleared within a mixed pattern and Combine alone is set again. One
    // box therefore starts ticked and three start clear, and the surrounding ones and zeros reveal
    // any write to a bit that is not the box's own.
    attribute = 0xF0F0F0F0F0F0F0F0ull & ~(DrawAttribute::Texture | DrawAttribute::Combine | DrawAttribute::OtherMode |
                                          DrawAttribute::GeometryMode);
    attribute |= DrawAttribute::Combine;
    for (const Row& row : rows) {
        // The second press must undo the first, so both directions are checked for each box.
        // Combine goes from set to clear and back, the other three from clear to set and back.
        for (int press = 0; press < 2; press++) {
            const uint64_t before = attribute;
            frames.pressInTreeNextFrame("Draw call library", "Mask", row.label);
            drawBoth();
            // The whole 64-bit value is compared, so a press that replaced the mask instead of
            // flipping one bit would fail.
            EXPECT_EQ(attribute, before ^ row.bit) << row.label << " press " << press;
        }
    }
}

}  // namespace
}  // namespace Prism
