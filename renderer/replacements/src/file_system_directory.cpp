#include "prism/replacements/file_system.h"

#include "oversized_file.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>
#include <system_error>

namespace Prism {
namespace fs = std::filesystem;

namespace {

fs::path fromUtf8(const std::string& text) {
    return fs::path(std::u8string(text.begin(), text.end()));
}

std::string toUtf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// A path that stays inside the root: relative, without a '..' component.
bool isConfined(const fs::path& path) {
    if (path.has_root_path()) {
        return false;
    }
    for (const fs::path& component : path) {
        if (component == "..") {
            return false;
        }
    }
    return true;
}

}  // namespace

FileSystemDirectory::FileSystemDirectory(const fs::path& root)
    : root(root), endIterator(std::make_shared<FileSystemDirectoryIterator>()) {}

std::shared_ptr<FileSystemIteratorImplementation> FileSystemDirectory::begin() const {
    return std::make_shared<FileSystemDirectoryIterator>(root);
}

std::shared_ptr<FileSystemIteratorImplementation> FileSystemDirectory::end() const {
    return endIterator;
}

bool FileSystemDirectory::load(const std::string& path, uint8_t* buffer, uint64_t bufferSize) const {
    const fs::path relative = fromUtf8(path);
    if (!isConfined(relative)) {
        return false;
    }
    std::ifstream file(root / relative, std::ios::binary);
    if (!file.is_open()) {
        return false;
    }
    uint64_t left = bufferSize;
    char* out = reinterpret_cast<char*>(buffer);
    while (left > 0 && file.good()) {
        const std::streamsize chunk =
            static_cast<std::streamsize>(std::min<uint64_t>(left, std::numeric_limits<std::streamsize>::max()));
        file.read(out, chunk);
        const auto got = static_cast<uint64_t>(file.gcount());
        out += got;
        left -= got;
    }
    return !file.bad();
}

uint64_t FileSystemDirectory::getSize(const std::string& path) const {
    const fs::path relative = fromUtf8(path);
    if (!isConfined(relative)) {
        return 0;
    }
    std::error_code error;
    const uintmax_t size = fs::file_size(root / relative, error);
    if (error) {
        return 0;
    }
    if (size > kMaxPackFileSize) {
        reportOversizedPackFile(path, size);
        return 0;
    }
    return size;
}

bool FileSystemDirectory::exists(const std::string& path) const {
    if (path.empty()) {
        return false;
    }
    const fs::path relative = fromUtf8(path);
    if (!isConfined(relative)) {
        return false;
    }
    return fs::exists(root / relative);
}

std::string FileSystemDirectory::makeCanonical(const std::string& path) const {
    // '..' steps are taken on the text first, as the packs' paths were written for: the
    // folder a step leaves need not exist.
    std::error_code error;
    const fs::path canonical = fs::canonical((root / fromUtf8(path)).lexically_normal(), error);
    if (error) {
        return {};
    }
    const fs::path relative = fs::relative(canonical, root, error);
    if (error || relative.empty() || *relative.begin() == "..") {
        return {};
    }
    return toUtf8(relative);
}

FileSystemDirectoryIterator::FileSystemDirectoryIterator(const fs::path& root) : walk(root), root(root) {
    skipToRegularFile();
}

void FileSystemDirectoryIterator::skipToRegularFile() {
    const fs::recursive_directory_iterator end;
    while (walk != end) {
        std::error_code error;
        const fs::file_status status = walk->status(error);
        if (error && error != std::errc::no_such_file_or_directory) {
            throw fs::filesystem_error("status", walk->path(), error);
        }
        if (!error && fs::is_regular_file(status)) {
            return;
        }
        walk.increment(error);
        if (error) {
            throw fs::filesystem_error("increment", root, error);
        }
    }
}

const std::string& FileSystemDirectoryIterator::path() {
    if (!cachedPathValid) {
        cachedPath = toUtf8(fs::relative(walk->path(), root));
        cachedPathValid = true;
    }
    return cachedPath;
}

void FileSystemDirectoryIterator::increment() {
    cachedPathValid = false;
    std::error_code error;
    walk.increment(error);
    if (error) {
        throw fs::filesystem_error("increment", root, error);
    }
    skipToRegularFile();
}

bool FileSystemDirectoryIterator::equals(const FileSystemIteratorImplementation& other) const {
    const auto* directoryOther = dynamic_cast<const FileSystemDirectoryIterator*>(&other);
    return directoryOther != nullptr && directoryOther->walk == walk;
}

}  // namespace Prism
