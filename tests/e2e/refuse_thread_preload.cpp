// Loaded into the program under test with LD_PRELOAD: refuses one thread, as a system at
// its limit on threads or address space does (pthread_create answers EAGAIN).
// BMK_REFUSE_THREAD="<creator>:<n>" names the n-th thread (from 1) created by the thread
// whose system name is <creator> (as the system keeps it: at most 15 characters);
// "<creator>:<n>:<library>" counts only the threads whose start routine lies in a library
// whose path holds <library> (libstdc++ for std::thread: the program's own, not a driver's).
// BMK_THREAD_LIST=<file> writes a line "<creator>:<n>\t<library>" to the file for every
// thread the process is given or refused (n counting all threads of that creator, as a
// refusal without a library does), so that a first run can list the threads a second run
// may refuse one by one.
// BMK_REFUSE_FORK=1 refuses every fork (EAGAIN), as a system at its limit on processes does.
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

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

// The list's counts per creator name: a fixed table, as nothing here may allocate before the
// program's own start.
struct CreatorCount {
    char name[16];
    int count;
};
CreatorCount g_counts[128];
std::mutex g_list_mutex;

void list_this_one(void* (*start)(void*)) {
    const char* path = std::getenv("BMK_THREAD_LIST");
    if (path == nullptr) return;
    char name[16] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof name) != 0) return;
    Dl_info info{};
    const char* library = "?";
    if (dladdr(reinterpret_cast<void*>(start), &info) != 0 && info.dli_fname != nullptr) {
        const char* slash = std::strrchr(info.dli_fname, '/');
        library = slash != nullptr ? slash + 1 : info.dli_fname;
    }
    std::lock_guard<std::mutex> lock(g_list_mutex);
    int n = 0;
    for (CreatorCount& each : g_counts) {
        if (each.name[0] == '\0') std::memcpy(each.name, name, sizeof name);
        if (std::strcmp(each.name, name) == 0) {
            n = ++each.count;
            break;
        }
    }
    char line[128];
    const int length = std::snprintf(line, sizeof line, "%s:%d\t%s\n", name, n, library);
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    if (length > 0) (void)!::write(fd, line, static_cast<std::size_t>(length));
    ::close(fd);
}

}  // namespace

extern "C" pid_t fork() {
    static const auto real = reinterpret_cast<pid_t (*)()>(dlsym(RTLD_NEXT, "fork"));
    if (const char* refused = std::getenv("BMK_REFUSE_FORK"); refused != nullptr && refused[0] == '1') {
        errno = EAGAIN;
        return -1;
    }
    return real();
}

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
    static const auto real = reinterpret_cast<CreateFn>(dlsym(RTLD_NEXT, "pthread_create"));
    list_this_one(start);
    if (refuse_this_one(start)) return EAGAIN;
    return real(thread, attr, start, arg);
}
