// The texture hash panel over a real texture cache (software device, validation on) with
// folder packs on disk and a stand-in for the file dialog: the hash text and its copy, the
// three popups, a replacement made from a chosen image, and the replacement's properties.
#include "prism/inspector/debugger.h"

#include "headless_inspector.h"
#include "platform/file_dialog.h"
#include "testkit/pack_images.h"
#include "testkit/pack_zip.h"
#include "testkit/temp_dir.h"
#include "testkit/texture_cache_fixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace inspector_test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Joins the texture cache of the base fixture with an inspector that has no window. A test draws
// the panel as a frame, reads the text that frame logged, and presses a widget by its ID, which
// can only be looked up once the widget's window exists. What a press did shows in a later frame,
// so the order of the frames matters throughout.
class TextureHashPanelTest : public prism_test::TextureCacheTest {
protected:
    // The dialog program is set through a static function and would outlast the test, leaving
    // later ones with a script from this test's folder.
    void TearDown() override {
        platform::FileDialog::set_program_for_tests("zenity");
        prism_test::TextureCacheTest::TearDown();
    }

    // Writes a pack of one database and one image, sub/img.png, and returns its root. With no
    // `entries` the image lies in the folder but the database names no texture. The tests treat
    // hash version 5 as current and 4 as outdated.
    fs::path folderPack(const std::string& name, uint32_t hashVersion, const std::vector<json>& entries = {}) {
        const fs::path root = temp.path() / name;
        fs::create_directories(root / "sub");
        const json database = {{"configuration", {{"configurationVersion", 3}, {"hashVersion", hashVersion}}},
                               {"textures", entries}};
        testkit::write_file(root / "prism.json", database.dump());
        testkit::write_file(root / "sub" / "img.png",
                            testkit::png_file(8, 8, 4, std::vector<uint8_t>(8 * 8 * 4, 0x80)));
        return root;
    }

    // The file dialog answers with `path`, or is cancelled when it is empty.
    void dialogAnswers(const fs::path& path) {
        // The counter gives each answer a script of its own: dialog0, dialog1 and so on.
        const fs::path script = temp.path() / ("dialog" + std::to_string(scripts++));
        std::ofstream out(script);
        // A cancelled dialog is an exit code of 1 with no output; a chosen file is its path on
        // standard output. The single quotes keep spaces in the path, so the path itself must hold
        // no single quote.
        out << "#!/bin/sh\n" << (path.empty() ? std::string("exit 1") : "echo '" + path.string() + "'") << "\n";
        // Closed before it is run: this flushes the text, and Linux refuses to execute a file
        // still open for writing.
        out.close();
        ::chmod(script.c_str(), 0755);
        platform::FileDialog::set_program_for_tests(script.string());
    }

    std::string panel(uint64_t hash, uint32_t shiftHint = 2) {
        return inspector.capture([&] { Prism::drawTextureHashPanel(context(), hash, shiftHint); });
    }
    Prism::TextureHashPanelContext context() { return {cache.get()}; }

    // Presses the panel's "Replace" and draws the frame after it.
    std::string pressReplace(uint64_t hash, uint32_t shiftHint = 2) {
        // The first frame creates the window that widgetId searches for. activate() only requests
        // the press, the next panel frame carries it out, and the text returned comes from the
        // frame after that, where an opened popup is drawn.
        panel(hash, shiftHint);
        inspector.activate(inspector.widgetId("Game editor", "Replace"));
        panel(hash, shiftHint);
        return panel(hash, shiftHint);
    }

    // Waits (bounded) until the texture has a replacement.
    bool replaced(uint64_t hash) {
        // 2000 rounds with a sleep of 1 ms give the replacement at least two seconds to appear
        // before the wait fails.
        for (int attempt = 0; attempt < 2000; attempt++) {
            cache->waitForGPUUploads();
            if (cache->hasReplacement(hash)) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    HeadlessInspector inspector;
    testkit::TempDir temp;
    int scripts = 0;
};

bool has(const std::string& text, const std::string& line) { return text.find(line) != std::string::npos; }

// These must match the panel's wording exactly: a check that a text is absent also passes when the
// wording merely differs.
const char* kDirectoryOnly = "Textures can only be replaced when loading a texture pack as a single directory.";
const char* kOutdated = "The texture database must be upgraded before being able to do manual replacements";
const char* kError = "The texture must be relative to the current texture pack's directory.";

TEST_F(TextureHashPanelTest, TheHashIsShownAndCopiedWithSixteenDigits) {
    const std::string text = panel(0x1234);
    EXPECT_TRUE(has(text, "Hash: 0x0000000000001234")) << text;
    EXPECT_TRUE(has(text, "Copy hash"));
    inspector.activate(inspector.widgetId("Game editor", "Copy hash"));
    std::string clipboard;
    // frame() is used instead of capture(), whose log goes to the same clipboard and would
    // overwrite the copied hash.
    inspector.frame([&] {
        ImGui::Begin("Game editor");
        Prism::drawTextureHashPanel(context(), 0x1234, 0);
        ImGui::End();
        clipboard = ImGui::GetClipboardText();
    });
    EXPECT_EQ(clipboard, "0000000000001234");
}

TEST_F(TextureHashPanelTest, ReplacingNeedsASingleFolderPackOfACurrentDatabase) {
    // No pack at all.
    EXPECT_TRUE(has(pressReplace(0x101), kDirectoryOnly));
    // Two folders at once are not one directory.
    const fs::path a = folderPack("a", 5);
    const fs::path b = folderPack("b", 5);
    ASSERT_TRUE(cache->loadReplacementDirectories({{a, ""}, {b, ""}}));
    EXPECT_TRUE(has(pressReplace(0x101), kDirectoryOnly));
    // An outdated database.
    ASSERT_TRUE(cache->loadReplacementDirectory({folderPack("old", 4), ""}));
    // A single folder gets past the directory check, so hash version 4 alone decides which popup
    // appears.
    const std::string text = pressReplace(0x101);
    EXPECT_TRUE(has(text, kOutdated)) << text;
    EXPECT_FALSE(has(text, kDirectoryOnly));
}

TEST_F(TextureHashPanelTest, AChosenImageOfThePackBecomesTheReplacement) {
    const fs::path pack = folderPack("p", 5);
    queuePlaceholder(0x101, 0);
    cache->waitForGPUUploads();
    ASSERT_TRUE(cache->loadReplacementDirectory({pack, ""}));

    // Cancelled: nothing happens.
    dialogAnswers({});
    std::string text = pressReplace(0x101);
    EXPECT_FALSE(has(text, kError));
    EXPECT_FALSE(has(text, "Replacement:"));

    // Outside the pack: the error popup, no replacement.
    testkit::write_file(temp.path() / "outside.png", testkit::png_file(8, 8, 4, std::vector<uint8_t>(256, 1)));
    // The file exists and is a valid image (256 bytes are 8 * 8 pixels of 4 channels), so only its
    // place outside the pack can be the reason to refuse it.
    dialogAnswers(temp.path() / "outside.png");
    text = pressReplace(0x101);
    EXPECT_TRUE(has(text, kError)) << text;
    EXPECT_FALSE(cache->hasReplacement(0x101));

    // Inside (through a detour): the replacement is made with the panel's shift hint.
    dialogAnswers(pack / "sub" / ".." / "sub" / "img.png");
    // The returned text is ignored, because the replacement may arrive later; replaced() waits for
    // it.
    pressReplace(0x101, 2);
    ASSERT_TRUE(replaced(0x101));
    text = panel(0x101);
    EXPECT_TRUE(has(text, "Replacement: sub/img.png")) << text;
    EXPECT_TRUE(has(text, "Shift"));
    EXPECT_TRUE(has(text, "Auto"));
    EXPECT_FALSE(has(text, "Properties can only be edited"));

    // Choosing "Stall" in the operation combo stores it.
    inspector.activate(inspector.widgetId("Game editor", "Operation"));
    // This frame carries out the press and opens the list. comboItemId finds only an active combo
    // window and returns 0 without one, so it has to come afterwards.
    panel(0x101);
    const ImGuiID stall = inspector.comboItemId(2, "Stall");
    ASSERT_NE(stall, 0u);
    // (The combo's list closes in a frame that does not draw it.)
    inspector.capture([&] {
        // Requested inside a frame that also draws the panel; activate() would run a frame without
        // it and so close the list.
        ImGui::ActivateItem(stall);
        Prism::drawTextureHashPanel(context(), 0x101, 2);
    });
    // The requested item is activated in this frame, so the map can only be read after it.
    panel(0x101);
    cache->inspect([](const Prism::TextureMap&, const Prism::ReplacementMap& replacements) {
        EXPECT_EQ(replacements.resolvedPathMaps.at(0).at(0x101).declaredOperation, Prism::ReplacementOperation::Stall);
    });

    // Choosing "Half" in the shift combo stores it.
    inspector.activate(inspector.widgetId("Game editor", "Shift"));
    panel(0x101);
    // The index is hashed into the ID, so 1 must be the position of "Half" in the list, as 2 is
    // for "Stall" above.
    const ImGuiID half = inspector.comboItemId(1, "Half");
    ASSERT_NE(half, 0u);
    inspector.capture([&] {
        ImGui::ActivateItem(half);
        Prism::drawTextureHashPanel(context(), 0x101, 2);
    });
    panel(0x101);
    cache->inspect([](const Prism::TextureMap&, const Prism::ReplacementMap& replacements) {
        EXPECT_EQ(replacements.resolvedPathMaps.at(0).at(0x101).declaredShift, Prism::ReplacementShift::Half);
        // Storing the shift must leave the operation chosen earlier as it was.
        EXPECT_EQ(replacements.resolvedPathMaps.at(0).at(0x101).declaredOperation, Prism::ReplacementOperation::Stall);
    });
}

TEST_F(TextureHashPanelTest, PropertiesOfAPackOfSeveralSourcesAreReadOnly) {
    // The path has no extension, yet the panel is expected to show the file found for it,
    // sub/img.png.
    const json entry = {{"path", "sub/img"},
                        {"hashes", {{"prism", Prism::ReplacementDatabase::hashToString(0x202)}, {"rice", ""}}}};
    const fs::path a = folderPack("a", 5, {entry});
    const fs::path b = folderPack("b", 5);
    ASSERT_TRUE(cache->loadReplacementDirectories({{a, ""}, {b, ""}}));
    const std::string text = panel(0x202);
    EXPECT_TRUE(has(text, "Replacement: sub/img.png")) << text;
    EXPECT_TRUE(has(text, "Properties can only be edited when loading a texture pack as a single directory."));
    // No pack names 0x303, so the panel shows no replacement for it.
    EXPECT_FALSE(has(panel(0x303), "Replacement:"));
}

TEST(ReplacementRelativePath, OnlyPathsInsideThePack) {
    testkit::TempDir temp;
    const fs::path pack = temp.path() / "pack";
    fs::create_directories(pack / "sub");
    struct Row {
        fs::path chosen;
        std::string relative;
    };
    // None of the image files is created, so the result rests on the paths alone, and an empty
    // `relative` means outside the pack. The "pack2" row has a name that begins with "pack":
    // comparing the paths as plain strings would wrongly take it for a path inside.
    const Row rows[] = {
        {pack / "sub" / "a.png", "sub/a.png"},
        {pack / "missing" / "b.dds", "missing/b.dds"},
        {pack / "sub" / ".." / "c.png", "c.png"},
        {temp.path() / "outside.png", ""},
        {pack / ".." / "pack2" / "d.png", ""},
        {fs::path("/"), ""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Prism::replacementRelativePath(row.chosen, pack), row.relative) << row.chosen;
    }
}

}  // namespace
}  // namespace inspector_test
