#pragma once
// Files that come from outside the program: what a user placed in the data folder or named
// on the command line (ROMs, settings, mods, texture packs, state files, scripts). Only
// regular files are read: a FIFO would hold the reader until someone writes to it, a
// device can hand out bytes without end. JSON text is bounded in size and nesting before
// the parser sees it, so that a small file cannot cost gigabytes or end the program.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace platform {

// What a path is when it is no regular file, as the end of a sentence that starts with
// the path: "is a folder", "is a FIFO", "is a socket", "is a device" (links followed).
// Empty for a regular file and for a path that does not exist or cannot be examined.
std::string special_file_reason(const std::filesystem::path& path);

// Opens a regular file for reading (links followed): the descriptor (close-on-exec), or
// -1 with `why` set to a reason of special_file_reason or "cannot be opened (<system
// reason>)". The file is opened without waiting for a writer and its type is checked on
// the opened descriptor, so a path that changes between the two is refused too. When the
// open itself failed, errno is its error; for a file of another type it is 0.
int open_regular_file(const std::filesystem::path& path, std::string& why);

// Opens a file named from outside (a switch's path) for writing, created or truncated:
// the descriptor (close-on-exec), or -1 with `why` set. Only a regular file (links
// followed): a FIFO would hold the writer until a reader came, a device or folder is no
// file to write; those give a reason of special_file_reason, and a failed open "cannot
// be opened (<system reason>)". The type is checked on the opened descriptor too, and
// the open itself does not wait.
int open_regular_output_file(const std::filesystem::path& path, std::string& why);

enum class InputFileRead {
    Read,     // `bytes` holds the whole file
    Missing,  // nothing has that name
    Refused,  // `why` says what is wrong
};
// Reads a regular file whole. A file larger than `limit` is refused by its size before
// anything is read ("is larger than 16 MiB", or the limit in bytes when it is no whole
// number of MiB); a read that fails gives "cannot be read (<system reason>)".
InputFileRead read_regular_file(const std::filesystem::path& path, std::uint64_t limit, std::string& bytes,
                                std::string& why);

// "is larger than <limit>" as read_regular_file says it.
std::string too_large_reason(std::uint64_t limit);

// Deepest nesting of arrays and objects, and the largest text, that outside JSON may have.
inline constexpr std::size_t kMaxJsonDepth = 64;
inline constexpr std::uint64_t kMaxJsonSize = std::uint64_t{16} << 20;

// Parses outside JSON without throwing, comments not allowed. Text larger than
// kMaxJsonSize or nested deeper than kMaxJsonDepth is refused before it is parsed. On
// failure `out` is untouched and `why` (when given) is "is empty", "is larger than 16 MiB",
// "is nested more than 64 levels deep" or "is not valid JSON".
bool parse_bounded_json(std::string_view text, nlohmann::json& out, std::string* why = nullptr);
// The checks parse_bounded_json makes before it parses, for a reader with a parser of its
// own: false with `why` "is larger than 16 MiB" or "is nested more than 64 levels deep".
bool json_within_bounds(std::string_view text, std::string* why = nullptr);

// read_regular_file (up to kMaxJsonSize) and parse_bounded_json in one; `why` for Refused
// is a reason of either.
InputFileRead read_json_file(const std::filesystem::path& path, nlohmann::json& out, std::string& why);

}  // namespace platform
