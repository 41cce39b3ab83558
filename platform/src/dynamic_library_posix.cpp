// Host libraries through the dynamic loader.
#include <dlfcn.h>

#include "platform/dynamic_library.h"

namespace platform {

void* open_dynamic_library(const std::string& absolute_path, std::string& error) {
    // A path without a slash would be searched for; only absolute paths are opened.
    if (absolute_path.empty() || absolute_path.front() != '/') {
        error = "not an absolute path";
        return nullptr;
    }
    void* handle = dlopen(absolute_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        error = reason ? reason : "unknown error";
    }
    return handle;
}

void* dynamic_library_symbol(void* library, const char* name) {
    if (!library || !name) return nullptr;
    return dlsym(library, name);
}

void close_dynamic_library(void* library) {
    if (library) dlclose(library);
}

}  // namespace platform
