#pragma once
// The data folder: where the stored ROM, the configuration files, the saves and the
// shell's own files live. The shell sets it once before registering the game.
#include <filesystem>

namespace dedara {

void set_data_folder_path(const std::filesystem::path& path);
std::filesystem::path get_data_folder_path();

}  // namespace dedara
