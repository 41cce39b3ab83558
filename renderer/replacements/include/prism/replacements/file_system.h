// The read-only file systems of texture packs: a folder of the host, or a zip archive that is
// mapped into memory once and read entry by entry (stored, deflate or zstd). Paths that cross
// the interface are UTF-8 and relative to the pack root.
//
// After construction a file system is only read: `load`, `getSize` and `exists` may run on
// several threads at once without a lock. An iterator belongs to one thread and must not
// outlive its file system.
#pragma once

#include "prism/replacements/mapped_file.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>

namespace Prism {

// Pack files above this size are refused by the file systems: `getSize` reports 0 for them
// and `load` fails, so that no reader allocates what a pack merely declares.
constexpr uint64_t kMaxPackFileSize = 512ull << 20;

class FileSystemIteratorImplementation {
public:
    virtual ~FileSystemIteratorImplementation() = default;
    // The current file's path relative to the root; valid until the iterator moves or dies.
    virtual const std::string& path() = 0;
    virtual void increment() = 0;
    // True when both stand at the same position (in particular both at the end).
    virtual bool equals(const FileSystemIteratorImplementation& other) const = 0;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;
    virtual std::shared_ptr<FileSystemIteratorImplementation> begin() const = 0;
    virtual std::shared_ptr<FileSystemIteratorImplementation> end() const = 0;
    // Places the whole file in the buffer; false on any failure (the buffer is then undefined).
    virtual bool load(const std::string& path, uint8_t* buffer, uint64_t bufferSize) const = 0;
    // The file's size in bytes; 0 when it is missing, unreadable or above kMaxPackFileSize.
    virtual uint64_t getSize(const std::string& path) const = 0;
    virtual bool exists(const std::string& path) const = 0;
    // The canonical relative form of the path; empty when none can be formed.
    virtual std::string makeCanonical(const std::string& path) const = 0;
};

// A folder of the host. Paths with a '..' component and absolute paths are refused by
// `load`, `getSize` and `exists`; `makeCanonical` confines paths to the folder.
class FileSystemDirectory final : public FileSystem {
public:
    explicit FileSystemDirectory(const std::filesystem::path& root);
    std::shared_ptr<FileSystemIteratorImplementation> begin() const override;
    std::shared_ptr<FileSystemIteratorImplementation> end() const override;
    bool load(const std::string& path, uint8_t* buffer, uint64_t bufferSize) const override;
    uint64_t getSize(const std::string& path) const override;
    // Raises std::filesystem::filesystem_error for errors other than a missing object.
    bool exists(const std::string& path) const override;
    std::string makeCanonical(const std::string& path) const override;

private:
    std::filesystem::path root;
    std::shared_ptr<FileSystemIteratorImplementation> endIterator;
};

// Walks the folder's regular files (following links to files, not into linked folders).
// Building it and moving it raise std::filesystem::filesystem_error on errors.
class FileSystemDirectoryIterator final : public FileSystemIteratorImplementation {
public:
    // The end iterator.
    FileSystemDirectoryIterator() = default;
    // At the first regular file under the root.
    explicit FileSystemDirectoryIterator(const std::filesystem::path& root);
    const std::string& path() override;
    void increment() override;
    bool equals(const FileSystemIteratorImplementation& other) const override;

private:
    void skipToRegularFile();

    std::filesystem::recursive_directory_iterator walk;
    std::filesystem::path root;
    std::string cachedPath;
    bool cachedPathValid = false;
};

struct FileSystemZipEntry {
    enum Compression : uint32_t { Stored = 0, Deflate = 1, Zstd = 2 };

    uint64_t localHeaderOffset = 0;
    uint64_t compressedSize = 0;
    uint64_t uncompressedSize = 0;
    uint32_t crc32 = 0;
    uint32_t compression = Stored;
};

// A zip archive, mapped read-only for the life of the object. Entries are named with '/'
// separators (backslashes in the archive become '/'), relative to the base folder, and
// compared byte for byte. `makeCanonical` returns its argument.
class FileSystemZip final : public FileSystem {
public:
    using EntryTable = std::unordered_map<std::string, FileSystemZipEntry>;

    // Null when the archive cannot be mapped or is not a readable zip archive.
    static std::unique_ptr<FileSystemZip> create(const std::filesystem::path& archivePath,
                                                 const std::string& baseFolder);
    ~FileSystemZip() override;

    std::shared_ptr<FileSystemIteratorImplementation> begin() const override;
    std::shared_ptr<FileSystemIteratorImplementation> end() const override;
    bool load(const std::string& path, uint8_t* buffer, uint64_t bufferSize) const override;
    uint64_t getSize(const std::string& path) const override;
    bool exists(const std::string& path) const override;
    std::string makeCanonical(const std::string& path) const override;

private:
    struct Record {
        EntryTable entries;
        std::shared_ptr<FileSystemIteratorImplementation> endIterator;
        std::filesystem::path archivePath;
        MappedFile mapping;
        std::string baseFolder;
        bool opened = false;
    };

    FileSystemZip(const std::filesystem::path& archivePath, const std::string& baseFolder);

    std::unique_ptr<Record> record;
};

class FileSystemZipIterator final : public FileSystemIteratorImplementation {
public:
    explicit FileSystemZipIterator(FileSystemZip::EntryTable::const_iterator position) : position(position) {}
    const std::string& path() override { return position->first; }
    void increment() override { ++position; }
    bool equals(const FileSystemIteratorImplementation& other) const override;

private:
    FileSystemZip::EntryTable::const_iterator position;
};

}  // namespace Prism
