/*
 * Loads a fixed table of libraries from the folder that holds the program's own image.
 * loadDynamicLibrariesWith() drives a DynamicLibraryLoader of three callbacks in order: find the
 * image containing a known address, read that image's path, then load each table entry from the
 * path's folder. The callbacks report failure through their result and an error code, and the path
 * handling accepts both slash styles, drive letters and server names.
 */
#include "prism/app/dynamic_libraries.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

namespace Prism {

namespace {

// Lies inside the program's image: its address finds that image.
void imageAnchor() {}

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

// Length of the path's root name (0 when it has none).
size_t rootNameLength(const std::string& path) {
    const size_t length = path.size();
    if (length < 2) {
        return 0;
    }
    const char first = path[0];
    if (((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z')) && path[1] == ':') {
        return 2;
    }
    if (!isSeparator(first)) {
        return 0;
    }
    // "\\?\", "\\.\" and "\??\" prefixes.
    if (length >= 4 && isSeparator(path[3]) && (length == 4 || !isSeparator(path[4])) &&
        ((isSeparator(path[1]) && (path[2] == '?' || path[2] == '.')) || (path[1] == '?' && path[2] == '?'))) {
        return 3;
    }
    // "\\server".
    if (length >= 3 && isSeparator(path[1]) && !isSeparator(path[2])) {
        // Starts at 3 because index 2 is already known to be part of the server name.
        size_t end = 3;
        while (end < length && !isSeparator(path[end])) {
            end++;
        }
        return end;
    }
    return 0;
}

}  // namespace

const std::vector<DynamicLibrary>& dynamicLibraryTable() {
    // Built once on the first call, so the returned reference stays valid. The table order is also
    // the load order.
    static const std::vector<DynamicLibrary> table = {
        {"dxil.dll", true},
        {"dxcompiler.dll", true},
    };
    return table;
}

// Keeps the trailing separator, so a file name can be appended directly: "/opt/app/tool" gives
// "/opt/app/". A path without a separator gives its root name, so "C:tool" gives "C:" and "tool"
// gives an empty string.
std::string folderOfPath(const std::string& path) {
    const size_t root = rootNameLength(path);
    size_t end = path.size();
    while (end > root && !isSeparator(path[end - 1])) {
        end--;
    }
    return path.substr(0, end);
}

DynamicLibraryLoader platformDynamicLibraryLoader() {
    DynamicLibraryLoader loader;
    loader.findImage = [](const void* address, const void** image, unsigned long* errorCode) {
        Dl_info info = {};
        if (dladdr(address, &info) == 0 || info.dli_fbase == nullptr) {
            *errorCode = static_cast<unsigned long>(errno);
            return false;
        }
        *image = info.dli_fbase;
        return true;
    };
    loader.readImagePath = [](const void* image, char* buffer, size_t capacity, unsigned long* errorCode) -> size_t {
        // A library's path comes with it; the program's own is read from /proc.
        Dl_info info = {};
        // For the main program dladdr may give the name it was started with, which can be
        // relative. Only an absolute path is taken here; otherwise the /proc link is read.
        if (dladdr(image, &info) != 0 && info.dli_fname != nullptr && info.dli_fname[0] == '/') {
            const size_t length = strlen(info.dli_fname);
            const size_t written = length < capacity ? length : capacity;
            memcpy(buffer, info.dli_fname, written);
            // A result equal to capacity marks a path that may have been cut off. No terminator is
            // written, so callers must go by the returned length.
            if (written == capacity) {
                *errorCode = ENAMETOOLONG;
            }
            return written;
        }
        const ssize_t length = readlink("/proc/self/exe", buffer, capacity);
        if (length <= 0) {
            *errorCode = static_cast<unsigned long>(errno);
            return 0;
        }
        if (size_t(length) == capacity) {
            *errorCode = ENAMETOOLONG;
        }
        return size_t(length);
    };
    loader.load = [](const std::string& path, unsigned long* errorCode) {
        // Cleared first so that an older errno is not reported as the cause. If dlopen fails
        // without setting one, ENOENT stands in, which keeps the code nonzero.
        errno = 0;
        // The handle is not kept, so a loaded library stays in the process.
        if (dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL) == nullptr) {
            *errorCode = static_cast<unsigned long>(errno != 0 ? errno : ENOENT);
            return false;
        }
        return true;
    };
    return loader;
}

bool loadDynamicLibrariesWith(const DynamicLibraryLoader& loader) {
    const void* image = nullptr;
    unsigned long errorCode = 0;
    // The address of imageAnchor selects the image this code was linked into, which may be a
    // shared library and not the main executable.
    if (!loader.findImage(reinterpret_cast<const void*>(&imageAnchor), &image, &errorCode)) {
        fprintf(stderr, "GetModuleHandleExW failed with error code 0x%lX\n", errorCode);
        return false;
    }

    char buffer[kModulePathCapacity];
    errorCode = 0;
    const size_t length = loader.readImagePath(image, buffer, kModulePathCapacity, &errorCode);
    // A length that fills the buffer is rejected as well, since a truncated path could name the
    // wrong folder.
    if (length == 0 || length >= kModulePathCapacity) {
        fprintf(stderr, "GetModuleFileNameW failed with error code 0x%lX\n", errorCode);
        return false;
    }
    const std::string folder = folderOfPath(std::string(buffer, length));

    for (const DynamicLibrary& library : dynamicLibraryTable()) {
        const std::string path = folder + library.fileName;
        errorCode = 0;
        // A failed optional library is skipped silently. The first required one that fails ends
        // the loop, and those loaded before it stay loaded.
        if (!loader.load(path, &errorCode) && library.required) {
            fprintf(stderr, "LoadLibraryW with path %s failed with error code 0x%lX\n", path.c_str(), errorCode);
            return false;
        }
    }
    return true;
}

bool loadDynamicLibraries() {
    return true;
}

}  // namespace Prism
