// The backup writer: "<name>.temp" for the new generation, "<name>.bak" for the previous
// one, and a rename to put the new one in place.
#include "dedara/backup_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <system_error>

#include "platform/input_file.h"

namespace dedara {

namespace fs = std::filesystem;

namespace {

std::atomic<BackupStepHook> g_step_hook{nullptr};

void step(BackupStep s, const fs::path& path) {
    if (BackupStepHook hook = g_step_hook.load()) hook(s, path);
}

// Flushes a file's data (or a folder's entries) to disk; false when it cannot be opened
// or synced.
bool sync_path(const fs::path& path, bool directory) {
    const int fd = ::open(path.c_str(), (directory ? O_DIRECTORY : 0) | O_RDONLY | O_CLOEXEC);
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

}  // namespace

fs::path backup_temp_path(const fs::path& path) { return with_suffix(path, ".temp"); }
fs::path backup_copy_path(const fs::path& path) { return with_suffix(path, ".bak"); }

void open_output_file_with_backup(std::ofstream& out, const fs::path& path, std::ios::openmode mode) {
    out.open(backup_temp_path(path), mode | std::ios::out | std::ios::trunc);
}

bool finalize_output_file_with_backup(const fs::path& path) {
    const fs::path temp = backup_temp_path(path);
    const fs::path bak = backup_copy_path(path);
    std::error_code ec;

    step(BackupStep::BeforeBackupCopy, path);
    if (fs::exists(path, ec)) {
        if (!fs::copy_file(path, bak, fs::copy_options::overwrite_existing, ec) || ec) return false;
        sync_path(bak, false);
    }

    step(BackupStep::BeforeReplace, path);
    if (!sync_path(temp, false)) return false;
    fs::rename(temp, path, ec);
    if (ec) return false;
    if (path.has_parent_path()) sync_path(path.parent_path(), true);
    step(BackupStep::Replaced, path);
    return true;
}

bool write_file_with_backup(const fs::path& path, const void* data, std::size_t size) {
    std::ofstream out;
    open_output_file_with_backup(out, path, std::ios::binary);
    if (!out.is_open()) return false;
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    const bool ok = !out.fail() && finalize_output_file_with_backup(path);
    if (!ok) {
        // Nothing half-done stays behind: the file keeps its old content (or its absence).
        std::error_code ec;
        fs::remove(backup_temp_path(path), ec);
    }
    return ok;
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
