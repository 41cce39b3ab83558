#pragma once
// How a start-up failure of the shell ends the program.
#include <string>

namespace bmk {

inline constexpr const char* kProductName = "Brawlmark: Nativized";

// Writes the text and "\n" to stderr; unless the run is unattended shows an error
// message box titled with the product name (closed by a termination signal, whose line is
// then written); then exits normally with status 1.
[[noreturn]] void exit_with_message(const std::string& text);

}  // namespace bmk
