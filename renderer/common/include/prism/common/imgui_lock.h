#pragma once
// Dear ImGui keeps one current context per process. Every user of ImGui (the menus, the
// inspector and its windows) holds this one lock while it makes its own context current and
// uses it, so two threads never build frames into each other's contexts.
#include <mutex>

namespace Prism {

inline std::recursive_mutex& imguiMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

}  // namespace Prism
