/*
 * Looks up switches, parses their numbers and opens the files they name. Lookups go to a table
 * injected by tests if there is one, otherwise to the process environment, and one mutex covers
 * both the table and the lookup. Values are returned as copies, so they outlive a later table
 * change.
 */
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

double leading_decimal_number(std::string_view text) {
    const auto digit = [&text](size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    const size_t begin = at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    size_t digits = 0;
    for (; digit(at); ++at) ++digits;
    if (at < text.size() && text[at] == '.') {
        for (++at; digit(at); ++at) ++digits;
    }
    // A lone sign or point is no number.
    if (digits == 0) return 0.0;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        size_t exponent = at + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
        // The exponent counts only when a digit follows: "2e+x" reads as 2.
        if (digit(exponent)) {
            at = exponent;
            while (digit(at)) ++at;
        }
    }
    // Plain decimal from here on; a number too large for a double reads as infinity.
    const std::string copy(text.substr(begin, at - begin));
    return std::strtod(copy.c_str(), nullptr);
}

std::optional<std::string> env_switch(std::string_view name) {
    std::lock_guard lock(env_mutex);
    if (injected) {
        // An injected table replaces the environment completely: a name it lacks is unset, even if
        // the process has it.
        auto it = injected->find(name);
        if (it == injected->end()) return std::nullopt;
        return it->second;
    }
    // getenv needs a terminated string, which a string_view does not promise.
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
    // Once fdopen succeeds the stream owns the descriptor; when it fails, the descriptor must be
    // closed here or it leaks.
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
