#pragma once
// The backup writer through which the runtime replaces its files. A new generation is
// written to "<name>.temp"; finalizing keeps the previous file as "<name>.bak" and then
// puts the new one in place. Readers fall back to "<name>.bak" when the file itself
// cannot be opened.
//
// The replacement itself is a rename, so at every moment the file holds either the old
// or the new content in full; the ".temp" file is flushed to disk before it.
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <ios>

namespace dedara {

// "<path>.temp", "<path>.bak".
std::filesystem::path backup_temp_path(const std::filesystem::path& path);
std::filesystem::path backup_copy_path(const std::filesystem::path& path);

// Opens `out` for output on "<path>.temp" (mode plus out, truncated). The caller tests
// the stream.
void open_output_file_with_backup(std::ofstream& out, const std::filesystem::path& path, std::ios::openmode mode);

// Call after closing the ".temp" stream. An existing file is copied to "<path>.bak"
// (a failure returns false and leaves ".temp" in place); then ".temp" replaces the
// file. True when the file now holds the new content.
bool finalize_output_file_with_backup(const std::filesystem::path& path);

// Writes `size` bytes as the new generation of `path` and finalizes it. A write or a
// finalize that does not complete (a full disk, a folder in the way) removes ".temp" and
// leaves the file as it was.
bool write_file_with_backup(const std::filesystem::path& path, const void* data, std::size_t size);

// Opens `in` on "<path>.bak". The caller tests the stream.
void open_input_backup_file(std::ifstream& in, const std::filesystem::path& path, std::ios::openmode mode);

// Opens `in` on the path; when that is not a readable file, on "<path>.bak" instead.
void open_input_file_with_backup(std::ifstream& in, const std::filesystem::path& path, std::ios::openmode mode);

// Test seam: called by finalize between its steps (before the ".bak" copy, before the
// replacement, after it). Null by default.
enum class BackupStep { BeforeBackupCopy, BeforeReplace, Replaced };
using BackupStepHook = void (*)(BackupStep step, const std::filesystem::path& path);
void set_backup_step_hook(BackupStepHook hook);

}  // namespace dedara
