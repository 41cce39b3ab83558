// The backup writer: a temporary file beside the file for the new generation,
// "<name>.bak" for the previous one, and a rename to put the new one in place; and the
// writers of files that are written in place, which never write through a link either.
#include "dedara/backup_writer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "platform/folder_file.h"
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

// Says that the name `path` (as `st` was examined) was removed, when it was a link or a
// second name of another file.
void say_if_link_removed(const fs::path& path, const struct stat& st) {
    if (S_ISLNK(st.st_mode)) {
        std::fprintf(stderr, "[files] %s was a link; removed the link (what it named is left alone)\n", path.c_str());
    } else if (S_ISREG(st.st_mode) && st.st_nlink > 1) {
        std::fprintf(stderr,
                     "[files] %s was a second name of another file; removed this name (the file is left alone)\n",
                     path.c_str());
    }
}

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
        say_if_link_removed(path, st);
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


void clean_leftover_temps(const fs::path& path);
int create_own_temp(const fs::path& path, fs::path& temp);

// The caller's account of a failed write: the file that failed and why, set by the first
// failure only. A failure used to be told by errno alone, and the caller named the file it
// meant to write, also when the ".bak" copy was what failed.
struct Failure {
    WriteFailure* out;
    void set(const fs::path& file, const std::string& reason) const {
        if (out && out->file.empty()) *out = WriteFailure{file, reason};
    }
    // The file and errno's reason; errno is kept.
    void set_errno(const fs::path& file) const {
        const int error = errno;
        set(file, std::strerror(error));
        errno = error;
    }
};

constexpr const char* kReadOnly = kReadOnlyReason;

// A file whose owner took away the write permission: the program does not replace it. The
// check is made on the mode bits, so it holds for every user alike (the owner could always
// rename a new file over it, and so could anyone who may write to its folder); the
// diagnostics' writer keeps the same rule.
bool made_read_only(const struct stat& st) { return platform::made_read_only(st.st_mode); }

// Whether "<name>.bak" may be replaced by a new copy: nothing there, a link or a second
// name (replaced as a name, never written through), or a plain file whose owner has not
// made it read-only (such a copy stays as the user made it). A folder, FIFO or device
// there is not ours to replace. `st` and `present` say what was found.
//
// The rule is the file's own: the copy takes the name by a rename, as the new file takes
// the file's, so what the folder allows decides, whoever owns the old copy. Asking whether
// the old copy itself could be written stopped the save with "Permission denied" at a
// ".bak" another user owned in one's own folder, while a file of that user beside it was
// replaced.
bool backup_name_free(const fs::path& bak, struct stat& st, bool& present, const Failure& failure) {
    present = ::lstat(bak.c_str(), &st) == 0;
    if (!present) {
        if (errno == ENOENT) return true;
        failure.set_errno(bak);
        return false;
    }
    if (S_ISLNK(st.st_mode)) return true;
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        failure.set_errno(bak);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        failure.set(bak, "it is no plain file");
        return false;
    }
    if (st.st_nlink > 1) return true;
    if (made_read_only(st)) {
        errno = EACCES;
        failure.set(bak, kReadOnly);
        return false;
    }
    return true;
}

// Copies the open old file (`size` bytes and the permissions `mode` as it was examined)
// to "<name>.bak". The copy is made under a name of its own and renamed into place once
// it is whole and on disk: emptying the ".bak" and copying into it left a cut copy, or
// none, in place of the previous generation when the writer was killed or the disk was
// full in between. So "<name>.bak" holds a whole earlier file or is absent at every
// moment. On failure errno says why.
bool copy_to_backup(int from, std::uint64_t size, mode_t mode, const fs::path& bak, const fs::path& path,
                    const Failure& failure) {
    clean_leftover_temps(bak);  // copies of writers that were killed
    struct stat found;
    bool present = false;
    if (!backup_name_free(bak, found, present, failure)) return false;
    fs::path temp;
    const int to = create_own_temp(bak, temp);
    if (to < 0) {
        failure.set_errno(bak);
        return false;
    }
    int error = 0;
    auto fail = [&] {
        error = errno;
        return false;
    };
    // The copy is no more readable than the file was.
    bool ok = ::fchmod(to, mode & 0777) == 0 || fail();
    std::uint64_t left = size;
    // On the heap: the main thread's whole stack may be no larger than this (ulimit -s 64).
    constexpr std::size_t kChunk = 65536;
    const std::unique_ptr<char[]> chunk(new char[kChunk]);
    char* const buffer = chunk.get();
    while (ok && left > 0) {
        const ssize_t got = ::read(from, buffer, left < kChunk ? static_cast<std::size_t>(left) : kChunk);
        if (got < 0) {
            if (errno == EINTR) continue;
            ok = fail();
        } else if (got == 0) {
            break;  // the file was shortened meanwhile: the copy holds what was there
        } else {
            ok = platform::write_all(to, buffer, static_cast<std::size_t>(got)) || fail();
            if (left == size) step(BackupStep::BackupCopyBegun, path);
            left -= static_cast<std::uint64_t>(got);
        }
    }
    if (ok) ok = ::fsync(to) == 0 || fail();
    // Renamed while the copy is still held, so that no cleaner takes it meanwhile.
    if (ok) ok = ::rename(temp.c_str(), bak.c_str()) == 0 || fail();
    if (ok) {
        if (present) say_if_link_removed(bak, found);
        if (bak.has_parent_path()) sync_folder(bak.parent_path());
    } else {
        ::unlink(temp.c_str());
        std::fprintf(stderr, "[files] %s could not be copied whole to %s (%s); %s is left as it was\n", path.c_str(),
                     bak.c_str(), std::strerror(error), bak.c_str());
        failure.set(bak, std::strerror(error));
    }
    ::close(to);
    errno = error;
    return ok;
}

enum class Backup { Made, None, Failed };

// Step one of finalizing: the old file (links followed, as readers follow them) is
// copied to "<name>.bak", or set aside when it is larger than any file of its kind. A file
// its owner made read-only is neither copied nor replaced: it was replaced by a writable
// new file and its read-only copy then refused every later ".bak". `mode` gets the old
// file's permissions, which the new file keeps (it had the writer's 0644 instead).
Backup back_up_old_file(const fs::path& path, std::uint64_t limit, std::optional<mode_t>& mode,
                        const Failure& failure) {
    const int from = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (from < 0) {
        // Nothing there (or a link that leads nowhere): no backup to make.
        if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR) return Backup::None;
        failure.set_errno(path);
        return Backup::Failed;
    }
    struct stat st;
    if (::fstat(from, &st) != 0) {
        const int error = errno;
        ::close(from);
        errno = error;
        failure.set_errno(path);
        return Backup::Failed;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(from);
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        if (S_ISDIR(st.st_mode)) failure.set_errno(path);
        else failure.set(path, "it is no plain file");
        return Backup::Failed;
    }
    if (made_read_only(st)) {
        ::close(from);
        errno = EACCES;
        failure.set(path, kReadOnly);
        return Backup::Failed;
    }
    mode = st.st_mode & 07777;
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
        errno = EFBIG;
        failure.set(path, "it " + platform::too_large_reason(limit));
        return Backup::Failed;
    }
    const bool ok = copy_to_backup(from, size, st.st_mode, backup_copy_path(path), path, failure);
    const int error = errno;
    ::close(from);
    errno = error;
    return ok ? Backup::Made : Backup::Failed;
}

// Flushes ".temp" to disk when it is still the plain file the writer made, with the
// permissions `mode` when given.
bool temp_ready(const fs::path& temp, const fs::path& path, std::optional<mode_t> mode, const Failure& failure) {
    const int fd = ::open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP) {
            std::fprintf(stderr, "[files] %s is a link, not the file written; %s was not replaced\n", temp.c_str(),
                         path.c_str());
        }
        failure.set_errno(path);
        return false;
    }
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && !plain_file(st)) {
        std::fprintf(stderr, "[files] %s is not a plain file of its own; %s was not replaced\n", temp.c_str(),
                     path.c_str());
        errno = EINVAL;
        ok = false;
    }
    if (ok && mode) ok = ::fchmod(fd, *mode) == 0;
    if (ok) ok = ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    errno = error;
    if (!ok) failure.set_errno(path);
    return ok;
}

// Puts ".temp" in place of the file when it is still the plain file the writer made.
bool replace_by_temp(const fs::path& temp, const fs::path& path, std::optional<mode_t> mode,
                     const Failure& failure) {
    if (!temp_ready(temp, path, mode, failure)) return false;
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        failure.set_errno(path);
        return false;
    }
    if (path.has_parent_path()) sync_folder(path.parent_path());
    return true;
}

bool finalize_from(const fs::path& temp, const fs::path& path, std::uint64_t backup_limit, const Failure& failure) {
    step(BackupStep::BeforeBackupCopy, path);
    std::optional<mode_t> mode;
    if (back_up_old_file(path, backup_limit, mode, failure) == Backup::Failed) return false;

    step(BackupStep::BeforeReplace, path);
    if (!replace_by_temp(temp, path, mode, failure)) return false;
    step(BackupStep::Replaced, path);
    return true;
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The one-call writers' temporary files: "<name>.temp." and six lowercase hexadecimal
// digits, one per writer. With one shared "<name>.temp", copies of the program writing
// one file at once removed or put in place each other's half-written file, and a write
// that had completed was reported as failed. Digits and small letters a to f only, so
// that a name a user gives a copy ("general.json.temp.MyCopy") does not have the form.
constexpr char kNameLetters[] = "0123456789abcdef";
constexpr std::size_t kUniquePart = 6;

// Only names of exactly this form are the writers' own: "<name>.temp" alone, or with other
// endings, may be a user's notes or copy.
bool own_temp_name(const std::string& entry, const std::string& file_name) {
    const std::string fixed = file_name + ".temp";
    if (entry.size() != fixed.size() + 1 + kUniquePart || entry.compare(0, fixed.size(), fixed) != 0 ||
        entry[fixed.size()] != '.') {
        return false;
    }
    for (std::size_t i = fixed.size() + 1; i < entry.size(); ++i) {
        if (entry[i] == '\0' || !std::strchr(kNameLetters, entry[i])) return false;
    }
    return true;
}

// Removes one leftover temporary file, with one line. A plain file is removed only when
// no writer holds it: each writer keeps a lock on its file until it is put in place or
// removed, so one that can be locked belongs to a writer that is gone. Links and second
// names are removed as names, never followed; a folder, FIFO, device or socket is no file
// a writer made and is left alone.
void remove_leftover(const fs::path& at) {
    struct stat st;
    if (::lstat(at.c_str(), &st) != 0) return;
    if (S_ISLNK(st.st_mode) || (S_ISREG(st.st_mode) && st.st_nlink > 1)) {
        if (::unlink(at.c_str()) == 0) say_if_link_removed(at, st);
        return;
    }
    if (!S_ISREG(st.st_mode)) return;
    const int fd = ::open(at.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat held, named;
    if (::fstat(fd, &held) == 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(at.c_str(), &named) == 0 &&
        same_file(held, named) && plain_file(named) && ::unlink(at.c_str()) == 0) {
        std::fprintf(stderr, "[files] removed %s, a temporary file that an unfinished write left behind\n",
                     at.c_str());
    }
    ::close(fd);
}

// Removes the temporary files of `path` that killed or failed writers left behind.
void clean_leftover_temps(const fs::path& path) {
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const std::string file_name = path.filename().string();
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> found;
    while (const dirent* entry = ::readdir(dir)) {
        if (own_temp_name(entry->d_name, file_name)) found.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    for (const std::string& name : found) remove_leftover(folder / name);
}

// Creates this writer's own temporary file beside `path`, exclusively and never through
// a link, and locks it (see remove_leftover). The lock is taken after the file is made,
// so the name is checked to still be the locked file: when a cleaner came in between
// (it holds the lock, or has removed the file), another name is taken.
int create_own_temp(const fs::path& path, fs::path& temp) {
    std::random_device random;
    std::uniform_int_distribution<std::size_t> letter(0, sizeof kNameLetters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string unique = ".temp.";
        for (std::size_t i = 0; i < kUniquePart; ++i) unique += kNameLetters[letter(random)];
        temp = with_suffix(path, unique.c_str());
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        // A file system without locks lets no cleaner lock the file either.
        const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (!locked && errno == EWOULDBLOCK) {
            ::close(fd);
            continue;
        }
        struct stat held, named;
        if (::fstat(fd, &held) == 0 && ::lstat(temp.c_str(), &named) == 0 && same_file(held, named)) return fd;
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

// Whether `path` is already a plain file of its own holding exactly these bytes.
bool holds_exactly(const fs::path& path, const void* data, std::size_t size) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool same = ::fstat(fd, &st) == 0 && plain_file(st) && static_cast<std::uint64_t>(st.st_size) == size;
    const char* expected = static_cast<const char*>(data);
    std::size_t done = 0;
    // On the heap, as in copy_to_backup.
    constexpr std::size_t kChunk = 65536;
    const std::unique_ptr<char[]> chunk(new char[kChunk]);
    char* const buffer = chunk.get();
    while (same && done < size) {
        const ssize_t got = ::read(fd, buffer, std::min(kChunk, size - done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            same = false;
        } else {
            same = std::memcmp(buffer, expected + done, static_cast<std::size_t>(got)) == 0;
            done += static_cast<std::size_t>(got);
        }
    }
    ::close(fd);
    return same;
}

// Writes the bytes to a temporary file of this writer's own and has `put_in_place`
// replace the file with it; leftovers of earlier writers go first. Nothing half-done
// stays behind when a step fails: the file keeps its old content (or its absence).
template <typename PutInPlace>
bool write_by_temp(const fs::path& path, const void* data, std::size_t size, const Failure& failure,
                   PutInPlace&& put_in_place) {
    fs::path temp;
    const int fd = create_own_temp(path, temp);
    if (fd < 0) {
        failure.set_errno(path);
        return false;
    }
    // The file stays open, and so locked, until it is in place or removed.
    bool ok = platform::write_all(fd, data, size);
    if (!ok) failure.set_errno(path);
    ok = ok && put_in_place(temp);
    const int error = errno;
    if (!ok) ::unlink(temp.c_str());
    ::close(fd);
    errno = error;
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
    return finalize_from(backup_temp_path(path), path, backup_limit, Failure{nullptr});
}

bool write_file_with_backup(const fs::path& path, const void* data, std::size_t size, std::uint64_t backup_limit,
                            WriteFailure* failure) {
    if (failure) *failure = WriteFailure{};
    const Failure failed{failure};
    clean_leftover_temps(path);
    return write_by_temp(path, data, size, failed,
                         [&](const fs::path& temp) { return finalize_from(temp, path, backup_limit, failed); });
}

bool write_file_without_backup(const fs::path& path, const void* data, std::size_t size) {
    clean_leftover_temps(path);
    // Nothing to replace: rewriting a file that can be made again gains nothing, and a
    // good copy is not put at risk by a full disk or by another writer.
    if (holds_exactly(path, data, size)) return true;
    const Failure none{nullptr};
    return write_by_temp(path, data, size, none,
                         [&](const fs::path& temp) { return replace_by_temp(temp, path, std::nullopt, none); });
}

bool write_file_in_place(const fs::path& path, const void* data, std::size_t size) {
    const int fd = open_emptied(path);
    if (fd < 0) return false;
    bool ok = platform::write_all(fd, data, size);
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
