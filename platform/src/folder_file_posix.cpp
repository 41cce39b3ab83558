#include "platform/folder_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <set>
#include <tuple>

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

constexpr char kTemporaryPrefix[] = ".bmk-write-";
constexpr std::size_t kTemporaryLetters = 6;
constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

std::string temporary_name() {
    std::random_device seed;
    std::mt19937 rng(seed());
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    std::string name = kTemporaryPrefix;
    for (std::size_t i = 0; i < kTemporaryLetters; ++i) name += kLetters[pick(rng)];
    return name;
}

// Whether a name has exactly the form of the writer's temporary files.
bool temporary_file_name(const char* name) {
    const std::size_t prefix = sizeof kTemporaryPrefix - 1;
    if (std::strncmp(name, kTemporaryPrefix, prefix) != 0 || std::strlen(name) != prefix + kTemporaryLetters) {
        return false;
    }
    for (const char* at = name + prefix; *at; ++at) {
        if (!std::strchr(kLetters, *at)) return false;
    }
    return true;
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Removes the temporary files that writers which were killed left in the folder, each with
// a line: a plain file that no writer holds (each writer keeps a lock on its file until it
// is in place or removed), a link or a second name (as names, never followed). A folder,
// FIFO or device with such a name is no file a writer made and is left alone. A run killed
// during a series of dumps left files of 8 MiB that no later run removed.
void remove_leftovers(int folder_fd, const std::filesystem::path& path) {
    const int listed = ::fcntl(folder_fd, F_DUPFD_CLOEXEC, 0);
    if (listed < 0) return;
    DIR* dir = ::fdopendir(listed);
    if (!dir) {
        ::close(listed);
        return;
    }
    std::vector<std::string> found;
    while (const dirent* entry = ::readdir(dir)) {
        if (temporary_file_name(entry->d_name)) found.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    for (const std::string& name : found) {
        const std::string shown = (path / name).string();
        struct stat st;
        if (::fstatat(folder_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISLNK(st.st_mode) || (S_ISREG(st.st_mode) && st.st_nlink > 1)) {
            if (::unlinkat(folder_fd, name.c_str(), 0) == 0) {
                std::fprintf(stderr, "[files] removed %s, a %s that an unfinished write left behind\n",
                             shown.c_str(), S_ISLNK(st.st_mode) ? "link" : "second name of another file");
            }
            continue;
        }
        if (!S_ISREG(st.st_mode)) continue;
        Descriptor held(::openat(folder_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (held.fd < 0) continue;
        struct stat opened, named;
        if (::fstat(held.fd, &opened) == 0 && ::flock(held.fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(folder_fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && same_file(opened, named) &&
            S_ISREG(named.st_mode) && named.st_nlink == 1 && ::unlinkat(folder_fd, name.c_str(), 0) == 0) {
            std::fprintf(stderr, "[files] removed %s, a temporary file that an unfinished write left behind\n",
                         shown.c_str());
        }
    }
}

// The folders this run has cleaned, each by the path it was opened by and the folder that
// path led to: leftovers are those of writers of earlier runs, so one look a run is enough.
// Every write named by its path opens its folder again, and listing the folder each time
// made a series of texture dumps into one folder take time in the square of its files (16,000
// files, 45 s). The path is part of the key so that a new folder given the number of a
// removed one is still looked at.
struct CleanedFolders {
    std::mutex mutex;
    std::set<std::tuple<dev_t, ino_t, std::string>> seen;
};

CleanedFolders& cleaned_folders() {
    static CleanedFolders* folders = new CleanedFolders;  // lives until the process ends
    return *folders;
}

// Whether the folder `fd` opened by `path` is one this run has not cleaned yet (and now
// counts as cleaned).
bool first_look(int fd, const std::filesystem::path& path) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return true;
    CleanedFolders& folders = cleaned_folders();
    std::lock_guard lock(folders.mutex);
    return folders.seen.emplace(st.st_dev, st.st_ino, path.string()).second;
}

}  // namespace

bool made_read_only(mode_t mode) { return (mode & S_IWUSR) == 0; }

int open_folder(const std::filesystem::path& path, std::string& why) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        why = errno == ENOTDIR ? std::string("is no folder")
                               : std::string("cannot be opened (") + std::strerror(errno) + ")";
        return fd;
    }
    if (first_look(fd, path)) remove_leftovers(fd, path);
    return fd;
}

void forget_cleaned_folders_for_tests() {
    CleanedFolders& folders = cleaned_folders();
    std::lock_guard lock(folders.mutex);
    folders.seen.clear();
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
    // The file that is replaced keeps its permissions: the new one was made 0644, so a
    // private file (0600) became readable by everyone. One its owner made read-only is not
    // replaced at all, whoever writes (the rename would replace it where a plain write is
    // refused), as the program's other writer keeps such files.
    mode_t mode = 0;
    bool replaces = false;
    if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(st.st_mode)) {
            why = reason_of_type(st.st_mode);
            return false;
        }
        if (made_read_only(st.st_mode)) {
            why = "is read-only";
            return false;
        }
        mode = st.st_mode & 07777;
        replaces = true;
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
        if (file.fd < 0) {
            if (errno != EEXIST) break;
            continue;
        }
        // Held until the file is in place or removed, so that no cleaner takes it meanwhile;
        // a cleaner that locked it between the open and the lock has removed it: take
        // another name. A file system without locks lets no cleaner lock it either.
        struct stat held, named;
        const bool taken = ::flock(file.fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        if (taken || ::fstat(file.fd, &held) != 0 ||
            ::fstatat(at, temporary.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !same_file(held, named)) {
            ::close(file.fd);
            file.fd = -1;
            errno = EEXIST;
        }
    }
    if (file.fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    bool ok = (!replaces || ::fchmod(file.fd, mode) == 0) && write_all(file.fd, data, size);
    int error = errno;
    // A name that became something other than a file meanwhile is replaced by the file,
    // never followed; a folder that took the name stays and the write fails. The file is
    // still held (and locked) while it is renamed or removed.
    if (ok && ::renameat(at, temporary.c_str(), at, name.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) ::unlinkat(at, temporary.c_str(), 0);
    if (::close(file.fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    file.fd = -1;
    if (!ok) why = error == EISDIR ? std::string("is a folder") : std::string(std::strerror(error));
    return ok;
}

bool write_file_at(const std::filesystem::path& path, const void* data, std::size_t size, std::string& why) {
    const std::string name = path.filename().string();
    if (name.empty() || name == "." || name == "..") {
        why = "is a folder";
        return false;
    }
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::string folder_why;
    const int folder_fd = open_folder(folder, folder_why);
    if (folder_fd < 0) {
        why = "the folder " + folder.string() + " " + folder_why;
        return false;
    }
    const bool ok = write_file_in_folder(folder_fd, {name}, data, size, why);
    ::close(folder_fd);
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
