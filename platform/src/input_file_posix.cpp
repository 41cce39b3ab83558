#include "platform/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>

#include <nlohmann/json.hpp>

namespace platform {

namespace {

const char* reason_of_mode(mode_t mode) {
    if (S_ISREG(mode)) return "";
    if (S_ISDIR(mode)) return "is a folder";
    if (S_ISFIFO(mode)) return "is a FIFO";
    if (S_ISSOCK(mode)) return "is a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device";
    return "is not a regular file";
}

std::string system_reason(const char* what, int error) {
    return std::string(what) + " (" + std::strerror(error) + ")";
}

// The descriptor of an opened path when it is a plain file, back in blocking mode; else -1
// with the reason, the descriptor closed.
int keep_if_regular(int fd, std::string& why) {
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        why = system_reason("cannot be examined", errno);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        why = reason_of_mode(st.st_mode);
        ::close(fd);
        errno = 0;
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

}  // namespace

std::string special_file_reason(const std::filesystem::path& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return "";
    return reason_of_mode(st.st_mode);
}

int open_regular_file(const std::filesystem::path& path, std::string& why) {
    // A FIFO or a device is refused by its type before it is opened; O_NONBLOCK keeps the
    // open itself from waiting should the path become one in between.
    if (std::string reason = special_file_reason(path); !reason.empty()) {
        why = std::move(reason);
        errno = 0;
        return -1;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        why = system_reason("cannot be opened", error);
        errno = error;
        return -1;
    }
    return keep_if_regular(fd, why);
}

// Not the program's writer of whole files (a temporary file renamed into place): the files
// opened here are streams that a run writes as it goes (traces, frame logs, audio dumps), at
// a path the user names in a switch, as a shell redirection does; a crash keeps what was
// written, and a link the user named is followed as they asked.
int open_regular_output_file(const std::filesystem::path& path, std::string& why) {
    if (std::string reason = special_file_reason(path); !reason.empty()) {
        why = std::move(reason);
        return -1;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd < 0) {
        // A FIFO that appeared meanwhile and has no reader answers ENXIO.
        why = errno == ENXIO ? std::string("is a FIFO") : system_reason("cannot be opened", errno);
        return -1;
    }
    return keep_if_regular(fd, why);
}

std::string too_large_reason(std::uint64_t limit) {
    if (limit != 0 && limit % (std::uint64_t{1} << 20) == 0) return "is larger than " + std::to_string(limit >> 20) + " MiB";
    return "is larger than " + std::to_string(limit) + " bytes";
}

InputFileRead read_regular_file(const std::filesystem::path& path, std::uint64_t limit, std::string& bytes,
                                std::string& why) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return InputFileRead::Missing;
    const int fd = open_regular_file(path, why);
    if (fd < 0) return InputFileRead::Refused;
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_size < 0) {
        why = system_reason("cannot be read", errno);
        ::close(fd);
        return InputFileRead::Refused;
    }
    if (static_cast<std::uint64_t>(st.st_size) > limit) {
        why = too_large_reason(limit);
        ::close(fd);
        return InputFileRead::Refused;
    }
    // Read to the end (a file that grows meanwhile is cut at one byte past the limit and
    // refused).
    std::string text;
    text.reserve(static_cast<std::size_t>(st.st_size));
    // On the heap: the main thread's whole stack may be no larger than this (ulimit -s 64).
    constexpr std::size_t kChunk = 65536;
    const std::unique_ptr<char[]> buffer(new char[kChunk]);
    for (;;) {
        const ssize_t got = ::read(fd, buffer.get(), kChunk);
        if (got < 0) {
            if (errno == EINTR) continue;
            why = system_reason("cannot be read", errno);
            ::close(fd);
            return InputFileRead::Refused;
        }
        if (got == 0) break;
        text.append(buffer.get(), static_cast<std::size_t>(got));
        if (text.size() > limit) {
            why = too_large_reason(limit);
            ::close(fd);
            return InputFileRead::Refused;
        }
    }
    ::close(fd);
    bytes = std::move(text);
    return InputFileRead::Read;
}

bool json_within_bounds(std::string_view text, std::string* why) {
    auto fail = [&](std::string reason) {
        if (why) *why = std::move(reason);
        return false;
    };
    if (text.size() > kMaxJsonSize) return fail(too_large_reason(kMaxJsonSize));
    // Depth of the brackets outside strings; the parser checks everything else.
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonDepth) return fail("is nested more than 64 levels deep");
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

bool parse_bounded_json(std::string_view text, nlohmann::json& out, std::string* why) {
    auto fail = [&](std::string reason) {
        if (why) *why = std::move(reason);
        return false;
    };
    if (text.size() <= kMaxJsonSize && text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        return fail("is empty");
    }
    if (!json_within_bounds(text, why)) return false;
    nlohmann::json parsed = nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false,
                                                  /*ignore_comments=*/false);
    if (parsed.is_discarded()) return fail("is not valid JSON");
    out = std::move(parsed);
    return true;
}

InputFileRead read_json_file(const std::filesystem::path& path, nlohmann::json& out, std::string& why) {
    std::string text;
    const InputFileRead read = read_regular_file(path, kMaxJsonSize, text, why);
    if (read != InputFileRead::Read) return read;
    return parse_bounded_json(text, out, &why) ? InputFileRead::Read : InputFileRead::Refused;
}

}  // namespace platform
