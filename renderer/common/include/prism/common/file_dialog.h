#pragma once
// The native file dialogs of the renderer's tools. Each runs on the calling thread and marks
// the process-wide dialog-open state while it is on screen.
#include <atomic>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace Prism {

// One entry of a dialog's filter list: a description and a comma-separated extension list
// ("png,dds"), both kept as UTF-16.
struct FileFilter {
    FileFilter(std::string_view description, std::string_view extensions);

    std::u16string description;
    std::u16string extensions;
};

// True while one of the dialogs below is on screen; the window's key handling reads it.
extern std::atomic<bool> fileDialogOpen;

struct FileDialog {
    // Start and shut down the dialog support; nothing to do on this platform.
    static bool initialize();
    static void finish();

    // The chosen path; empty when the dialog was cancelled, failed or is not available.
    static std::filesystem::path getOpenFileName(const std::vector<FileFilter>& filters);
    static std::filesystem::path getSaveFileName(const std::vector<FileFilter>& filters);
    static std::filesystem::path getDirectoryPath();
};

}  // namespace Prism
