#pragma once
// Host libraries loaded while the program runs (a mod's native code).
#include <string>

namespace platform {

// Loads the library at an absolute path with every symbol bound at once and its symbols
// kept local to it. Null on failure, with the loader's reason in `error`.
void* open_dynamic_library(const std::string& absolute_path, std::string& error);
// The address of an exported symbol; null when the library exports none of that name.
void* dynamic_library_symbol(void* library, const char* name);
// Unloads a library opened above; null does nothing.
void close_dynamic_library(void* library);

}  // namespace platform
