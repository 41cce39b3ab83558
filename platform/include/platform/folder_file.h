#pragma once
// Files written into a folder the program holds open (the capture folder): each file is
// reached from the folder's descriptor through subfolders that are no links, written whole
// under a temporary name and renamed into place, so the name that was checked is the file
// that is written, and a link, FIFO or device put at the name is never opened.
#include <cstddef>
#include <filesystem>
#include <sys/types.h>
#include <string>
#include <vector>

namespace platform {

// The longest name of one file or folder, in bytes.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// Opens a folder for the files written into it (links to it followed): the descriptor
// (close-on-exec), or -1 with `why` set to "is no folder" or "cannot be opened (<system
// reason>)". The first time a run opens a folder by a path, temporary files that killed
// writers left in it are removed first, each with a line on standard error: a plain file no
// writer holds, a link or a second name (removed as names); a folder, FIFO or device with
// such a name stays. Later opens of it do not look again.
int open_folder(const std::filesystem::path& path, std::string& why);

// Lets the next open_folder of every folder look for leftovers again, as a new run's does:
// for the tests, whose cleaners stand in for other copies of the program.
void forget_cleaned_folders_for_tests();

// Whether a file's owner took away its write permission (`mode` as stat gives it): such a
// file is not replaced by any writer of the program. The check is on the mode bits, so it
// holds for every user alike, root too.
bool made_read_only(mode_t mode);

// Writes `size` bytes as the file at `names` (subfolders, then the file's name, each one
// name) inside the folder `folder_fd`. No subfolder is followed when it is a link; an
// existing file of that name that is no regular file is refused ("is a link", "is a FIFO",
// "is a folder", "is a device", "is a socket"), and so is a file its owner made read-only
// ("is read-only"); other failures give the system's reason ("No such file or directory",
// "File too large", ...). The bytes go to a new temporary file beside it (".bmk-write-" and
// six letters or digits, locked until it is in place or removed), which takes the name only
// once it is whole, with the permissions of the file it replaces (0644 less the umask for a
// new one); on failure it is removed and the file of that name is as it was.
bool write_file_in_folder(int folder_fd, const std::vector<std::string>& names, const void* data, std::size_t size,
                          std::string& why);

// Writes `size` bytes as the file `path` the same way, inside the folder that holds it
// (opened as open_folder opens it; the folder "." for a bare name): for writers that are
// handed a path rather than a folder. `why` is write_file_in_folder's, or "the folder
// <folder> " and open_folder's reason.
bool write_file_at(const std::filesystem::path& path, const void* data, std::size_t size, std::string& why);

// Writes all `size` bytes to `fd`, again after an interrupted write: false with errno set at
// the first failure (EIO when the file takes no more bytes).
bool write_all(int fd, const void* data, std::size_t size);

}  // namespace platform
