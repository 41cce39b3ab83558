#pragma once
// Readers of a mod package: a zip archive (a file, or an image in memory) or a plain
// folder. A reader answers two questions only: the whole contents of the file with this
// name, and whether a file with this name exists. Names are relative to the package
// root with "/" between folders.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "dedara/mods/status.h"

struct zip;

namespace dedara::mods {

// The largest file a package may hand out: the RDRAM that mods can use. A file whose
// recorded size is larger is treated as absent, before anything is allocated for it.
inline constexpr uint64_t max_mod_file_size = 0x1F000000;

class ModFileHandle {
public:
    virtual ~ModFileHandle() = default;
    // The whole file; `found` is false (and the bytes empty) when it is absent or could
    // not be read completely.
    virtual std::vector<uint8_t> read_file(const std::string& file_name, bool& found) const = 0;
    virtual bool file_exists(const std::string& file_name) const = 0;
    // read_file for a file of at most `limit` bytes. `why`, when given, is left empty for a
    // file that is read or absent and otherwise says why a present file was not handed
    // out: "is larger than 16 MiB", "is a FIFO", "links outside the package", "cannot be
    // read". The package readers refuse a larger file by its recorded size before reading
    // anything; this form, for other readers, by the size of what read_file gave.
    virtual std::vector<uint8_t> read_file_up_to(const std::string& file_name, uint64_t limit, bool& found,
                                                 std::string* why) const;
};

class ZipModFileHandle final : public ModFileHandle {
public:
    // Over a package file, which stays open for the life of the handle. `status` is
    // FileError when the file cannot be opened, InvalidZip when it is not a zip archive.
    ZipModFileHandle(const std::filesystem::path& path, ModOpenStatus& status);
    // Over a zip image in memory, which must outlive the handle (it is not copied).
    // `status` is InvalidZip when the bytes are not a zip archive.
    ZipModFileHandle(std::span<const uint8_t> image, ModOpenStatus& status);
    ~ZipModFileHandle() override;
    ZipModFileHandle(const ZipModFileHandle&) = delete;
    ZipModFileHandle& operator=(const ZipModFileHandle&) = delete;

    std::vector<uint8_t> read_file(const std::string& file_name, bool& found) const override;
    bool file_exists(const std::string& file_name) const override;
    std::vector<uint8_t> read_file_up_to(const std::string& file_name, uint64_t limit, bool& found,
                                         std::string* why) const override;

private:
    // The entry of exactly this name (case and folders count), or -1.
    int64_t locate(const std::string& file_name) const;

    zip* archive_ = nullptr;
};

class LooseModFileHandle final : public ModFileHandle {
public:
    // `status` is FileError when the path's type cannot be read, NotFileOrFolder when it
    // is not a folder.
    LooseModFileHandle(const std::filesystem::path& root, ModOpenStatus& status);

    std::vector<uint8_t> read_file(const std::string& file_name, bool& found) const override;
    bool file_exists(const std::string& file_name) const override;
    // Only regular files inside the package folder are handed out: a link that resolves
    // outside it, a FIFO, a socket or a device is refused (a FIFO would hold the reader).
    std::vector<uint8_t> read_file_up_to(const std::string& file_name, uint64_t limit, bool& found,
                                         std::string* why) const override;

private:
    std::filesystem::path root_;
};

}  // namespace dedara::mods
