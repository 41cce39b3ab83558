#include "platform/folder_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace platform {

namespace {

const char* reason_of_type(mode_t mode) {
    if (S_ISLNK(mode)) return "is a link";
    if (S_ISDIR(mode)) return "is a folder";
    if (S_ISFIFO(mode)) return "is a FIFO";
    if (S_ISSOCK(mode)) return "is a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device";
    return "is not a regular file";
}

// Closes a descriptor on every way out.
struct Descriptor {
    int fd = -1;
    Descriptor() = default;
    explicit Descriptor(int f) : fd(f) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

std::string temporary_name() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device seed;
    std::mt19937 rng(seed());
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    std::string name = ".bmk-write-";
    for (int i = 0; i < 6; ++i) name += kLetters[pick(rng)];
    return name;
}

}  // namespace

int open_folder(const std::filesystem::path& path, std::string& why) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        why = errno == ENOTDIR ? std::string("is no folder")
                               : std::string("cannot be opened (") + std::strerror(errno) + ")";
    }
    return fd;
}

bool write_file_in_folder(int folder_fd, const std::vector<std::string>& names, const void* data, std::size_t size,
                          std::string& why) {
    if (names.empty()) {
        why = std::strerror(EINVAL);
        return false;
    }
    // Down the subfolders, none of them a link.
    Descriptor sub;
    int at = folder_fd;
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        const int next = ::openat(at, names[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (next < 0) {
            const int error = errno;
            struct stat st;
            const bool link = ::fstatat(at, names[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
            why = link ? names[i] + " is a link" : std::string(std::strerror(error));
            return false;
        }
        if (sub.fd >= 0) ::close(sub.fd);
        sub.fd = next;
        at = next;
    }
    const std::string& name = names.back();
    struct stat st;
    if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(st.st_mode)) {
            why = reason_of_type(st.st_mode);
            return false;
        }
    } else if (errno != ENOENT) {
        why = std::strerror(errno);
        return false;
    }

    std::string temporary;
    Descriptor file;
    for (int attempt = 0; attempt < 100 && file.fd < 0; ++attempt) {
        temporary = temporary_name();
        file.fd = ::openat(at, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK,
                           0644);
        if (file.fd < 0 && errno != EEXIST) break;
    }
    if (file.fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    bool ok = write_all(file.fd, data, size);
    int error = errno;
    if (ok && ::close(file.fd) != 0) {
        ok = false;
        error = errno;
    }
    file.fd = -1;
    // A name that became something other than a file meanwhile is replaced by the file,
    // never followed; a folder that took the name stays and the write fails.
    if (ok && ::renameat(at, temporary.c_str(), at, name.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlinkat(at, temporary.c_str(), 0);
        why = error == EISDIR ? std::string("is a folder") : std::string(std::strerror(error));
    }
    return ok;
}

bool write_all(int fd, const void* data, std::size_t size) {
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t put = ::write(fd, at, size);
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (put == 0) {
            errno = EIO;
            return false;
        }
        at += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

}  // namespace platform
