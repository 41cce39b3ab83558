#include "common/environment.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "platform/input_file.h"

namespace bmk {
namespace {

std::mutex env_mutex;
std::optional<EnvironmentTable> injected;  // guarded by env_mutex

}  // namespace

std::optional<std::string> env_switch(std::string_view name) {
    std::lock_guard lock(env_mutex);
    if (injected) {
        auto it = injected->find(name);
        if (it == injected->end()) return std::nullopt;
        return it->second;
    }
    const std::string key(name);
    if (const char* value = std::getenv(key.c_str())) return std::string(value);
    return std::nullopt;
}

int open_switch_output_file(std::string_view name, const std::string& path) {
    std::string why;
    const int fd = platform::open_regular_output_file(path, why);
    if (fd >= 0) return fd;
    if (const std::string reason = platform::special_file_reason(path); !reason.empty()) {
        std::fprintf(stderr, "[bmk] %.*s: can't write %s: it %s\n", static_cast<int>(name.size()), name.data(),
                     path.c_str(), reason.c_str());
    }
    return -1;
}

std::FILE* open_switch_output_stream(std::string_view name, const std::string& path) {
    const int fd = open_switch_output_file(name, path);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "w");
    if (!file) ::close(fd);
    return file;
}

void set_environment_for_tests(EnvironmentTable table) {
    std::lock_guard lock(env_mutex);
    injected = std::move(table);
}

void reset_environment_for_tests() {
    std::lock_guard lock(env_mutex);
    injected.reset();
}

}  // namespace bmk
