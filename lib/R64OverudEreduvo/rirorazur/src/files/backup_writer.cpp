// The backup writer: "<name>.temp" for the new generation, "<name>.bak" for the previous
// one, and a rename to put the new one in place; and the writers of files that are
// written in place, which never write through a link either.
#include "dedara/backup_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <system_error>

#include "platform/input_file.h"

namespace dedara {

namespace fs = std::filesystem;

namespace {

std::atomic<BackupStepHook> g_step_hook{nullptr};

void step(BackupStep s, const fs::path& path) {
    if (BackupStepHook hook = g_step_hook.load()) hook(s, path);
}

// Flushes a folder's entries to disk; false when it cannot be opened or synced.
bool sync_folder(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

fs::path with_suffix(const fs::path& path, const char* suffix) {
    fs::path p = path;
    p += suffix;
    return p;
}

// Opens `in` on `path` only when it is a regular file: a folder opens as a stream on this
// system but reads nothing, and a FIFO would hold the reader until something writes to it.
void open_regular(std::ifstream& in, const fs::path& path, std::ios::openmode mode) {
    if (!platform::special_file_reason(path).empty()) {
        in.setstate(std::ios::failbit);
        return;
    }
    in.open(path, mode | std::ios::in);
}

// A plain file of our own: a regular file with no other name.
bool plain_file(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_nlink == 1; }

// Creates `path` anew for writing, never through a link: whatever has the name goes
// first (a link or a second name of another file with one line saying so; a stale copy
// of our own silently), and the new file is created exclusively, which fails rather
// than follow a link planted in between. A folder with the name is left and fails.
int create_fresh(const fs::path& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return -1;
        }
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) return -1;
        if (S_ISLNK(st.st_mode)) {
            std::fprintf(stderr, "[files] %s was a link; removed the link (what it named is left alone)\n",
                         path.c_str());
        } else if (S_ISREG(st.st_mode) && st.st_nlink > 1) {
            std::fprintf(stderr, "[files] %s was a second name of another file; removed this name (the file is left alone)\n",
                         path.c_str());
        }
    }
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
}

// Opens `path` for writing, emptied. A plain file of its own already there is written in
// place, so its permissions hold (a read-only file is not replaced); a link or a second
// name there is removed and the file created anew; a folder, FIFO or device fails.
int open_emptied(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ELOOP) return create_fresh(path);
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    if (st.st_nlink > 1) {
        ::close(fd);
        return create_fresh(path);
    }
    if (::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

bool write_all(int fd, const void* data, std::size_t size) {
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t put = ::write(fd, at, size);
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        at += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

// Copies the open old file (`size` bytes and the permissions `mode` as it was examined)
// to "<name>.bak".
bool copy_to_backup(int from, std::uint64_t size, mode_t mode, const fs::path& bak) {
    const int to = open_emptied(bak);
    if (to < 0) return false;
    // The copy is no more readable than the file was.
    bool ok = ::fchmod(to, mode & 0777) == 0;
    std::uint64_t left = size;
    char buffer[65536];
    while (ok && left > 0) {
        const ssize_t got = ::read(from, buffer, left < sizeof buffer ? static_cast<std::size_t>(left) : sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            ok = false;
        } else if (got == 0) {
            break;  // the file was shortened meanwhile: the copy holds what was there
        } else {
            ok = write_all(to, buffer, static_cast<std::size_t>(got));
            left -= static_cast<std::uint64_t>(got);
        }
    }
    if (ok) ok = ::fsync(to) == 0;
    if (::close(to) != 0) ok = false;
    return ok;
}

enum class Backup { Made, None, Failed };

// Step one of finalizing: the old file (links followed, as readers follow them) is
// copied to "<name>.bak", or set aside when it is larger than any file of its kind.
Backup back_up_old_file(const fs::path& path, std::uint64_t limit) {
    const int from = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (from < 0) {
        // Nothing there (or a link that leads nowhere): no backup to make.
        if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR) return Backup::None;
        return Backup::Failed;
    }
    struct stat st;
    if (::fstat(from, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(from);
        return Backup::Failed;
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > limit) {
        ::close(from);
        std::string why;
        if (const auto aside = keep_invalid_file_aside(path, why)) {
            std::fprintf(stderr, "[files] %s %s; kept it as %s rather than copy it to %s\n", path.c_str(),
                         platform::too_large_reason(limit).c_str(), aside->c_str(), backup_copy_path(path).c_str());
            return Backup::None;
        }
        std::fprintf(stderr, "[files] %s %s and could not be moved aside (%s); it was not replaced\n", path.c_str(),
                     platform::too_large_reason(limit).c_str(), why.c_str());
        return Backup::Failed;
    }
    const bool ok = copy_to_backup(from, size, st.st_mode, backup_copy_path(path));
    ::close(from);
    return ok ? Backup::Made : Backup::Failed;
}

// Flushes ".temp" to disk when it is still the plain file the writer made.
bool temp_ready(const fs::path& temp, const fs::path& path) {
    const int fd = ::open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP) {
            std::fprintf(stderr, "[files] %s is a link, not the file written; %s was not replaced\n", temp.c_str(),
                         path.c_str());
        }
        return false;
    }
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && !plain_file(st)) {
        std::fprintf(stderr, "[files] %s is not a plain file of its own; %s was not replaced\n", temp.c_str(),
                     path.c_str());
        ok = false;
    }
    if (ok) ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Puts ".temp" in place of the file when it is still the plain file the writer made.
bool replace_by_temp(const fs::path& temp, const fs::path& path) {
    if (!temp_ready(temp, path)) return false;
    std::error_code ec;
    fs::rename(temp, path, ec);
    if (ec) return false;
    if (path.has_parent_path()) sync_folder(path.parent_path());
    return true;
}

// Writes the bytes to ".temp", created anew, and has `put_in_place` replace the file with
// it. Nothing half-done stays behind when a step fails: the file keeps its old content
// (or its absence).
template <typename PutInPlace>
bool write_by_temp(const fs::path& path, const void* data, std::size_t size, PutInPlace&& put_in_place) {
    const fs::path temp = backup_temp_path(path);
    const int fd = create_fresh(temp);
    if (fd < 0) return false;
    bool ok = write_all(fd, data, size);
    if (::close(fd) != 0) ok = false;
    ok = ok && put_in_place(temp);
    if (!ok) {
        std::error_code ec;
        fs::remove(temp, ec);
    }
    return ok;
}

}  // namespace

fs::path backup_temp_path(const fs::path& path) { return with_suffix(path, ".temp"); }
fs::path backup_copy_path(const fs::path& path) { return with_suffix(path, ".bak"); }

void open_output_file_with_backup(std::ofstream& out, const fs::path& path, std::ios::openmode mode) {
    const fs::path temp = backup_temp_path(path);
    const int fd = create_fresh(temp);
    if (fd < 0) {
        out.setstate(std::ios::failbit);
        return;
    }
    ::close(fd);
    // The file is ours now; finalizing checks that it still is before it is put in place.
    out.open(temp, mode | std::ios::out | std::ios::trunc);
}

bool finalize_output_file_with_backup(const fs::path& path, std::uint64_t backup_limit) {
    const fs::path temp = backup_temp_path(path);

    step(BackupStep::BeforeBackupCopy, path);
    if (back_up_old_file(path, backup_limit) == Backup::Failed) return false;

    step(BackupStep::BeforeReplace, path);
    if (!replace_by_temp(temp, path)) return false;
    step(BackupStep::Replaced, path);
    return true;
}

bool write_file_with_backup(const fs::path& path, const void* data, std::size_t size, std::uint64_t backup_limit) {
    return write_by_temp(path, data, size,
                         [&](const fs::path&) { return finalize_output_file_with_backup(path, backup_limit); });
}

bool write_file_without_backup(const fs::path& path, const void* data, std::size_t size) {
    return write_by_temp(path, data, size, [&](const fs::path& temp) { return replace_by_temp(temp, path); });
}

bool write_file_in_place(const fs::path& path, const void* data, std::size_t size) {
    const int fd = open_emptied(path);
    if (fd < 0) return false;
    bool ok = write_all(fd, data, size);
    if (::close(fd) != 0) ok = false;
    return ok;
}

bool write_into_plain_file(const fs::path& path, std::uint64_t offset, const void* data, std::size_t size) {
    constexpr auto kLargest = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
    if (offset > kLargest || size > kLargest - offset) {
        errno = EFBIG;
        return false;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP) {
            std::fprintf(stderr, "[files] %s is a link; nothing was written through it\n", path.c_str());
        }
        return false;
    }
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok && st.st_nlink > 1) {
        std::fprintf(stderr, "[files] %s is a second name of another file; nothing was written to it\n",
                     path.c_str());
        ok = false;
    }
    const char* at = static_cast<const char*>(data);
    auto where = static_cast<off_t>(offset);
    while (ok && size > 0) {
        const ssize_t put = ::pwrite(fd, at, size, where);
        if (put < 0) {
            if (errno == EINTR) continue;
            ok = false;
        } else {
            at += put;
            where += put;
            size -= static_cast<std::size_t>(put);
        }
    }
    if (::close(fd) != 0) ok = false;
    return ok;
}

std::optional<fs::path> keep_invalid_file_aside(const fs::path& path, std::string& why) {
    std::error_code ec;
    // An earlier ".invalid" gives way; one that is a folder with content is left alone,
    // and the file takes the first free numbered name after it.
    for (int n = 0; n < 10; ++n) {
        fs::path aside = path;
        aside += n == 0 ? std::string(".invalid") : ".invalid." + std::to_string(n);
        if (fs::is_directory(fs::symlink_status(aside, ec))) fs::remove(aside, ec);
        if (fs::is_directory(fs::symlink_status(aside, ec))) continue;
        fs::rename(path, aside, ec);
        if (!ec) return aside;
        why = ec.message();
        return std::nullopt;
    }
    why = "ten earlier copies are in the way";
    return std::nullopt;
}

void open_input_backup_file(std::ifstream& in, const fs::path& path, std::ios::openmode mode) {
    open_regular(in, backup_copy_path(path), mode);
}

void open_input_file_with_backup(std::ifstream& in, const fs::path& path, std::ios::openmode mode) {
    open_regular(in, path, mode);
    if (in.good()) return;
    in.close();
    in.clear();
    open_input_backup_file(in, path, mode);
}

void set_backup_step_hook(BackupStepHook hook) { g_step_hook.store(hook); }

}  // namespace dedara
