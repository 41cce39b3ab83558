#pragma once
// The backup writer through which the runtime replaces its files. A new generation is
// written to a temporary file beside the file; finalizing keeps the previous file as
// "<name>.bak" and then puts the new one in place. Readers fall back to "<name>.bak"
// when the file itself cannot be opened.
//
// The replacement itself is a rename, so at every moment the file holds either the old
// or the new content in full; the temporary file is flushed to disk before it.
//
// The streamed writer (open_output_file_with_backup, then finalize) writes to
// "<name>.temp", for a file with one writer at a time. The one-call writers
// (write_file_with_backup, write_file_without_backup) each write to a file of their
// own, "<name>.temp." and six lowercase hexadecimal digits, created exclusively and
// locked until it is in place or removed, so that writers of one file in several
// processes do not meet: the last whole file put in place wins. Before writing they remove what earlier writers
// left behind under exactly these names, each with one line: a plain file that no writer
// holds, a link or a second name. Anything else is left alone: a folder, FIFO or device
// with such a name, and names of another form ("<name>.temp", "<name>.temp.MyCopy").
//
// The copy of the old file is written the same way, to "<name>.bak.temp." and six
// such digits, and renamed to "<name>.bak" once it is whole and on disk: at every
// moment "<name>.bak" holds a whole earlier file or is absent.
//
// The writer never writes through a link: whatever has the name "<name>.temp" (a link,
// a second name of another file, a stale copy) is removed and the streamed writer's file
// is created anew; a link or second name at "<name>.bak" is replaced as a name by the
// copy; and only a plain file of its own (no link, no other name) is put in place. What a
// removed link pointed to is left alone. Each removal of a link says so in one line on
// standard error.
//
// A writer that fails answers false with errno set to the cause (EFBIG, "File too large",
// under a file-size limit), for the caller's line.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ios>
#include <optional>
#include <string>

namespace dedara {

// Why a write failed: the file that could not be written (the file itself or its ".bak"
// copy) and the reason ("Is a directory", "it is read-only", "No space left on device").
struct WriteFailure {
    std::filesystem::path file;
    std::string reason;
    // "<file> (<reason>)", or the file's name alone in place of its path.
    std::string text() const { return file.string() + " (" + reason + ")"; }
    std::string name_text() const { return file.filename().string() + " (" + reason + ")"; }
};

// The reason of a write refused because the file (or its ".bak") is read-only.
inline constexpr const char* kReadOnlyReason = "it is read-only";

// "<path>.temp", "<path>.bak".
std::filesystem::path backup_temp_path(const std::filesystem::path& path);
std::filesystem::path backup_copy_path(const std::filesystem::path& path);

// Only the tests call the streamed writer (this and finalize): the program writes its files whole
// with write_file_with_backup.
// Opens `out` for output on "<path>.temp", created anew (mode plus out). The caller
// tests the stream; it fails when a folder has the name.
void open_output_file_with_backup(std::ofstream& out, const std::filesystem::path& path, std::ios::openmode mode);

// No bound on the size of the old file that finalizing copies to "<path>.bak".
inline constexpr std::uint64_t kUnboundedBackup = UINT64_MAX;

// Call after closing the ".temp" stream. An existing file is copied to "<path>.bak"
// (a failure returns false and leaves ".temp" in place; a copy that could not be
// written whole is removed, with one line saying so, and the ".bak" is left as it was);
// then ".temp" replaces the file. True when the file now holds the new content.
//
// An old file larger than `backup_limit` (the most that a file of its kind can hold) is
// not copied: it is set aside as "<path>.invalid" with one line saying so, the ".bak"
// keeps the generation before it, and the new file takes its place. When it cannot be
// moved aside the result is false and nothing changes. A ".temp" that is no plain file
// of its own any more is refused with one line, and false.
bool finalize_output_file_with_backup(const std::filesystem::path& path, std::uint64_t backup_limit = kUnboundedBackup);

// Writes `size` bytes as the new generation of `path` and finalizes it, with the bound
// of finalize_output_file_with_backup. A write or a finalize that does not complete (a
// full disk, a folder in the way) removes the temporary file and leaves the file as it
// was. The new file keeps the permissions of the one it replaces. A file whose owner made
// it read-only (no write permission for the owner, whoever runs the program) is not
// replaced, nor is a read-only ".bak": the write fails with EACCES. Any other file and
// ".bak" are replaced as the folder allows (a rename), whoever owns them: both are then the
// writer's own, with the old file's mode (the old file must be readable, for its copy).
// On failure `failure`,
// when given, tells the file that failed and why, for the caller's line.
bool write_file_with_backup(const std::filesystem::path& path, const void* data, std::size_t size,
                            std::uint64_t backup_limit, WriteFailure* failure = nullptr);

// Writes `size` bytes as the new content of `path` through a temporary file and a rename,
// as write_file_with_backup does, but keeps no ".bak": for files that can be made again.
// A plain file of its own that already holds exactly these bytes is left as it is.
bool write_file_without_backup(const std::filesystem::path& path, const void* data, std::size_t size);

// Files written in place, without ".temp" or ".bak", and never through a link.
//
// write_file_in_place makes `size` bytes the whole content of `path`: a plain file of its
// own there is emptied and written, so its permissions hold (a read-only file fails);
// a link or a second name there is removed, with the line of ".temp" above, and the file
// created anew, exclusively; a folder, FIFO or device there fails.
bool write_file_in_place(const std::filesystem::path& path, const void* data, std::size_t size);
// write_into_plain_file writes `size` bytes at `offset` of the existing file `path` (past
// its end, the gap reads as zeros). Only a plain file of its own is written: a link (one
// leading nowhere too) or a second name is refused with one line on standard error, a
// missing file, folder, FIFO or device without one; all of them give false.
bool write_into_plain_file(const std::filesystem::path& path, std::uint64_t offset, const void* data,
                           std::size_t size);

// Moves an unusable file (or folder) out of the way as "<path>.invalid", replacing an
// earlier one (a folder with content there is kept, and "<path>.invalid.1" ... ".9" taken
// instead), so that the program's new file does not destroy what the user wrote. A link
// is moved as the link. Answers the name it now has, or nothing (with `why` set) when it
// could not be moved.
std::optional<std::filesystem::path> keep_invalid_file_aside(const std::filesystem::path& path, std::string& why);

// Opens `in` on "<path>.bak". The caller tests the stream.
void open_input_backup_file(std::ifstream& in, const std::filesystem::path& path, std::ios::openmode mode);

// Opens `in` on the path; when that is not a readable file, on "<path>.bak" instead.
void open_input_file_with_backup(std::ifstream& in, const std::filesystem::path& path, std::ios::openmode mode);

// Test seam: called by finalize between its steps (before the ".bak" copy, once the
// copy's first bytes are written, before the replacement, after it). Null by default.
enum class BackupStep { BeforeBackupCopy, BackupCopyBegun, BeforeReplace, Replaced };
using BackupStepHook = void (*)(BackupStep step, const std::filesystem::path& path);
void set_backup_step_hook(BackupStepHook hook);

}  // namespace dedara
