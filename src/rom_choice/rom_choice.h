#pragma once
// The user's ROM, from the command line or the launcher's file dialog, handed to the
// runtime's check and store and turned into a sentence for the user.
#include <filesystem>
#include <optional>
#include <string>

#include "platform/file_dialog.h"
#include "window/window.h"

namespace bmk {

// "" when the image was accepted and stored, else the text to show.
std::string explain_rom_rejection(const std::filesystem::path& path);
// The launcher's file dialog for the ROM, up beside the window: the main thread goes on
// with its ticks (the window's events, its picture) while the user chooses, and looks at the
// dialog at each. A termination signal that comes while it is up closes it. Main thread only.
class RomDialog {
public:
    RomDialog() = default;
    RomDialog(const RomDialog&) = delete;
    RomDialog& operator=(const RomDialog&) = delete;
    ~RomDialog() { close(); }

    // Puts the dialog up: nothing once it is up, else the text to show at once (no dialog
    // program, "" when a termination signal came first).
    std::optional<std::string> open();
    // Whether it is up.
    bool is_open() const { return dialog_.has_value(); }
    // Once the dialog's program has ended, the picked file's check and store as
    // explain_rom_rejection says it ("" when it was accepted or the user cancelled), or
    // the dialog's error; nothing while it is up, and "" when none is (it was closed).
    std::optional<std::string> answer();
    // Ends a dialog that is up, with no answer (the run is quitting).
    void close();

private:
    std::optional<platform::FileDialog> dialog_;
    std::optional<BoxClosedByTermination> closed_by_signal_;
};
// "" unless the stored ROM's name is taken by a folder, which no check or store can get
// past; then the text that says so.
std::string stored_rom_problem();
// Whether the registered game has the digest of the supported image; a build made without
// the digests (the default) has none and can accept no image.
bool build_has_rom_digest();
// The requirement text shown with a wrong game or version; without a digest, what the
// build lacks and how to give it.
std::string rom_requirement_text();

}  // namespace bmk
