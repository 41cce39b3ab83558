#pragma once
// The user's ROM, from the command line or the launcher's file dialog, handed to the
// runtime's check and store and turned into a sentence for the user.
#include <filesystem>
#include <string>

namespace bmk {

// "" when the image was accepted and stored, else the text to show.
std::string explain_rom_rejection(const std::filesystem::path& path);
// The same after a file dialog; "" also when the user cancelled.
std::string pick_rom_with_dialog();
// "" unless the stored ROM's name is taken by a folder, which no check or store can get
// past; then the text that says so.
std::string stored_rom_problem();
// The requirement text shown with a wrong game or version.
std::string rom_requirement_text();

}  // namespace bmk
