// Loading of the Direct3D 12 shader-compiler libraries from the program's own folder.
//
// The walk over the table, the cut of the program's path to its folder and the messages
// run on a loader whose three platform steps can be replaced: find the image holding an
// address, read that image's full path, load a library by full path.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace Prism {

struct DynamicLibrary {
    std::string fileName;  // bare file name, UTF-8
    bool required;         // a failure to load it stops the load and fails it
};

// "dxil.dll" then "dxcompiler.dll", both required.
// Only the tests call what this header declares: the libraries are Direct3D 12's, which the program
// never uses.
const std::vector<DynamicLibrary>& dynamicLibraryTable();

// Capacity, in path units, of the buffer the program's path is read into; a path of this
// length or more counts as a failure rather than being cut.
constexpr size_t kModulePathCapacity = 520;

struct DynamicLibraryLoader {
    // The image holding `address` into *image; false with an error code when none does.
    std::function<bool(const void* address, const void** image, unsigned long* errorCode)> findImage;
    // Writes the image's full path into `buffer` (at most `capacity` units, no terminator
    // needed) and returns the units written, or 0 with an error code on failure.
    std::function<size_t(const void* image, char* buffer, size_t capacity, unsigned long* errorCode)> readImagePath;
    // Loads the library at `path`; false with an error code on failure.
    std::function<bool(const std::string& path, unsigned long* errorCode)> load;
};

// dladdr, the image's own path (the program's through /proc/self/exe) and dlopen; error
// codes are errno values.
DynamicLibraryLoader platformDynamicLibraryLoader();

// The folder of a file path, keeping its trailing separator ('\' or '/'): the path cut after
// its last separator, never into its root name (a drive letter "C:", a "\\?\", "\\.\" or
// "\??\" prefix, or a "\\server" share); the root name alone (or nothing) when there is
// no separator after it.
std::string folderOfPath(const std::string& path);

// Loads every table entry from the folder of the program's image, in table order. True when
// every required entry loaded; otherwise one line on stderr and false (entries loaded
// before stay loaded, later ones are not tried).
bool loadDynamicLibrariesWith(const DynamicLibraryLoader& loader);

// The start-up step of the renderer: this platform has neither Direct3D 12 nor its shader
// compiler, so nothing is loaded and the result is true.
bool loadDynamicLibraries();

}  // namespace Prism
