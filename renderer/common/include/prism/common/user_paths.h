#pragma once
// The renderer's per-user folder and the names derived from it.
#include <filesystem>

namespace Prism {

struct UserPaths {
    // The user's local data folder ($XDG_DATA_HOME, else ~/.local/share) joined with appId;
    // empty when there is none.
    static std::filesystem::path getLocalDataFolder(const std::filesystem::path& appId);

    // Takes the folder and derives the other paths from it; an empty folder leaves them as
    // they are.
    void setup(const std::filesystem::path& folder);
    bool isEmpty() const { return folder.empty(); }

    std::filesystem::path folder;
    std::filesystem::path gamesFolder;
    std::filesystem::path userConfigPath;
    std::filesystem::path imguiIniPath;
    std::filesystem::path logPath;
};

}  // namespace Prism
