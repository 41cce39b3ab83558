// Loaded into the program under test with LD_PRELOAD: refuses one thread, as a system at
// its limit on threads or address space does (pthread_create answers EAGAIN).
// BMK_REFUSE_THREAD="<creator>:<n>" names the n-th thread (from 1) created by the thread
// whose system name is <creator> (as the system keeps it: at most 15 characters);
// "<creator>:<n>:<library>" counts only the threads whose start routine lies in a library
// whose path holds <library> (libstdc++ for std::thread: the program's own, not a driver's).
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

using CreateFn = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

std::atomic<int> g_created_by_creator{0};

bool refuse_this_one(void* (*start)(void*)) {
    const char* spec = std::getenv("BMK_REFUSE_THREAD");
    if (spec == nullptr) return false;
    const char* colon = std::strchr(spec, ':');
    if (colon == nullptr) return false;
    char name[16] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof name) != 0) return false;
    const std::size_t length = static_cast<std::size_t>(colon - spec);
    if (std::strlen(name) != length || std::strncmp(name, spec, length) != 0) return false;
    if (const char* library = std::strchr(colon + 1, ':')) {
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(start), &info) == 0 || info.dli_fname == nullptr ||
            std::strstr(info.dli_fname, library + 1) == nullptr) {
            return false;
        }
    }
    return g_created_by_creator.fetch_add(1) + 1 == std::atoi(colon + 1);
}

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
    static const auto real = reinterpret_cast<CreateFn>(dlsym(RTLD_NEXT, "pthread_create"));
    if (refuse_this_one(start)) return EAGAIN;
    return real(thread, attr, start, arg);
}
