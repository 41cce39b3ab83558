/*
 * Serves a texture pack that is a plain folder on disk: it lists the regular files and reads them
 * by a UTF-8 path relative to the root. load and getSize pass a path through the same two gates,
 * isConfined on its text and then resolveInsidePack on the disk, and go on with the resolved
 * target. makeCanonical turns a loosely written path into one relative to the root with its links
 * resolved. The iterator walks the tree recursively, stops at regular files and equals the shared
 * end iterator once the walk is over.
 */
#include "prism/replacements/file_system.h"

#include "oversized_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "platform/input_file.h"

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
    // The test is on the text alone, component by component: 'a/../b' is refused although it would
    // stay inside, while 'a..b' passes.
    for (const fs::path& component : path) {
        if (component == "..") {
            return false;
        }
    }
    return true;
}

// The file a pack path names, as its links resolve, when it is a regular file inside the
// pack's root (as the root's own links resolve). A link out of the pack, a FIFO, a socket
// or a device is refused with a line saying so; a missing file is refused silently.
bool resolveInsidePack(const fs::path& root, const fs::path& relative, fs::path& target) {
    std::error_code error;
    // canonical needs the file to exist, so a missing one ends here. `target` is written even when
    // the result is false; callers may use it only after true.
    target = fs::canonical(root / relative, error);
    if (error) {
        return false;
    }
    const fs::path canonicalRoot = fs::canonical(root, error);
    if (error) {
        return false;
    }
    // Whole components are compared, not characters: with the root /packs/a, the target
    // /packs/ab/x differs at 'a' against 'ab' and is refused. A target equal to the root has no
    // component left and is refused too.
    const auto [rootEnd, targetAt] =
        std::mismatch(canonicalRoot.begin(), canonicalRoot.end(), target.begin(), target.end());
    if (rootEnd != canonicalRoot.end() || targetAt == target.end()) {
        std::fprintf(stderr, "Refusing %s of the texture pack %s: it links outside the pack.\n",
                     toUtf8(relative).c_str(), toUtf8(root).c_str());
        return false;
    }
    // A folder is let through here without a line, so a true result alone does not mean a regular
    // file.
    if (const std::string reason = platform::special_file_reason(target); !reason.empty() && reason != "is a folder") {
        std::fprintf(stderr, "Refusing %s of the texture pack %s: it %s.\n", toUtf8(relative).c_str(),
                     toUtf8(root).c_str(), reason.c_str());
        return false;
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
    fs::path target;
    if (!resolveInsidePack(root, relative, target)) {
        return false;
    }
    std::string why;
    const int fd = platform::open_regular_file(target, why);
    if (fd < 0) {
        return false;
    }
    uint64_t left = bufferSize;
    uint8_t* out = buffer;
    bool failed = false;
    while (left > 0) {
        // A request is capped at 1 GiB, so 3 GiB take at least three reads. read may also return
        // less than was asked, which is why `out` and `left` move by what was got.
        const ssize_t got = ::read(fd, out, static_cast<size_t>(std::min<uint64_t>(left, 1u << 30)));
        // A signal interrupted the read before any byte came: the same request is made again.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            failed = true;
        }
        if (got <= 0) {
            break;
        }
        out += got;
        left -= static_cast<uint64_t>(got);
    }
    ::close(fd);
    return !failed;
}

// Zero stands for a refused, missing or oversized file as well as for an empty one; the result
// alone does not tell them apart.
uint64_t FileSystemDirectory::getSize(const std::string& path) const {
    const fs::path relative = fromUtf8(path);
    if (!isConfined(relative)) {
        return 0;
    }
    fs::path target;
    if (!resolveInsidePack(root, relative, target)) {
        return 0;
    }
    std::error_code error;
    const uintmax_t size = fs::file_size(target, error);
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
    // An empty path would name the root itself, which exists.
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
    // canonical has followed the links, so the place is checked again: a first component of '..'
    // means the file lies outside the root. The emptiness test must come before *relative.begin(),
    // which needs a component.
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
        // status follows links: a link to a regular file counts as one, and a link whose target is
        // gone is passed over instead of ending the walk with an exception.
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

// Must not be called at the end position, since it dereferences the walk. The text is built on
// first use and kept until increment, because fs::relative goes to the disk to resolve links.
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
