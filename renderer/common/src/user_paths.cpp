/*
 * Derives the games folder, config, ImGui settings and log paths from one base folder.
 */
#include "prism/common/user_paths.h"

namespace Prism {

namespace {
const std::filesystem::path kGamesFolderName("games");
const std::filesystem::path kUserConfigName("prism.json");
const std::filesystem::path kImguiIniName("prism-imgui.ini");
const std::filesystem::path kLogName("prism.log");
}  // namespace

void UserPaths::setup(const std::filesystem::path& newFolder) {
    folder = newFolder;
    // With an empty folder the derived paths keep what they held before the call.
    if (folder.empty()) return;
    gamesFolder = folder / kGamesFolderName;
    userConfigPath = folder / kUserConfigName;
    imguiIniPath = folder / kImguiIniName;
    logPath = folder / kLogName;
}

}  // namespace Prism
