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
// Whether the registered game has the digest of the supported image; a build made without
// the digests (the default) has none and can accept no image.
bool build_has_rom_digest();
// The requirement text shown with a wrong game or version; without a digest, what the
// build lacks and how to give it.
std::string rom_requirement_text();

}  // namespace bmk
