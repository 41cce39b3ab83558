// The renderer's host queries on POSIX systems.
#include <cstdlib>

#include "prism/common/user_config.h"
#include "prism/common/user_paths.h"

namespace Prism {

// Wine runs Windows programs; a native build is never under it.
bool isRunningUnderWine() { return false; }

std::filesystem::path UserPaths::getLocalDataFolder(const std::filesystem::path& appId) {
    // Relative values of the variables are ignored, as the base-directory convention asks.
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && dataHome[0] == '/') return std::filesystem::path(dataHome) / appId;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::filesystem::path(home) / ".local" / "share" / appId;
    return {};
}

}  // namespace Prism
