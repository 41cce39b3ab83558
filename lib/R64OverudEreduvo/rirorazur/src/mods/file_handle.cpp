// Package readers over libzip (a file or an image in memory) and over a plain folder.
#include "dedara/mods/file_handle.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "platform/input_file.h"

namespace dedara::mods {

namespace fs = std::filesystem;

namespace {

// Read in steps so that a size recorded in the archive only costs memory once the
// entry's data really yields that many bytes.
constexpr std::size_t read_step = std::size_t{1} << 20;

// Takes over the source whether or not the archive opens, so callers must not use or free it
// afterwards. For a file source, freeing it closes the file too.
zip* open_archive(zip_source_t* source) {
    zip_error_t error;
    zip_error_init(&error);
    zip* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (!archive) zip_source_free(source);  // on success the archive owns the source
    return archive;
}

}  // namespace

// General form for readers without a cheaper way: the whole file is read first and then measured.
// A subclass whose read_file calls read_file_up_to must override this as well, or the two would
// call each other without end.
std::vector<uint8_t> ModFileHandle::read_file_up_to(const std::string& file_name, uint64_t limit, bool& found,
                                                    std::string* why) const {
    if (why) why->clear();
    std::vector<uint8_t> bytes = read_file(file_name, found);
    if (found && bytes.size() > limit) {
        found = false;
        if (why) *why = platform::too_large_reason(limit);
        return {};
    }
    return bytes;
}

ZipModFileHandle::ZipModFileHandle(const fs::path& path, ModOpenStatus& status) {
    std::string why;
    const int fd = platform::open_regular_file(path, why);
    // The descriptor passes to the FILE only if fdopen succeeds, which is why the failure branch
    // closes it separately.
    FILE* file = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
    if (!file) {
        if (fd >= 0) ::close(fd);
        status = ModOpenStatus::FileError;
        return;
    }
    // An empty file is no archive (libzip would take it for a new, empty one).
    if (std::fseek(file, 0, SEEK_END) != 0 || std::ftell(file) <= 0 || std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        status = ModOpenStatus::InvalidZip;
        return;
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_filep_create(file, 0, -1, &error);  // owns the file from here
    zip_error_fini(&error);
    if (!source) {
        // No source was made, so the file still belongs to this function.
        std::fclose(file);
        status = ModOpenStatus::InvalidZip;
        return;
    }
    archive_ = open_archive(source);
    status = archive_ ? ModOpenStatus::Good : ModOpenStatus::InvalidZip;
}

// The image is not copied, and the 0 passed below tells libzip not to free it. The bytes must
// therefore stay alive and unchanged for as long as this handle exists.
ZipModFileHandle::ZipModFileHandle(std::span<const uint8_t> image, ModOpenStatus& status) {
    if (image.empty()) {
        status = ModOpenStatus::InvalidZip;
        return;
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(image.data(), image.size(), 0, &error);
    zip_error_fini(&error);
    if (!source) {
        status = ModOpenStatus::InvalidZip;
        return;
    }
    archive_ = open_archive(source);
    status = archive_ ? ModOpenStatus::Good : ModOpenStatus::InvalidZip;
}

ZipModFileHandle::~ZipModFileHandle() {
    // Discarding closes the archive without trying to write anything back.
    if (archive_) zip_discard(archive_);  // closes the file with the source
}

int64_t ZipModFileHandle::locate(const std::string& file_name) const {
    // A name with an embedded NUL would be cut short by c_str(), so "a", NUL, "b" would find the
    // entry "a".
    if (!archive_ || file_name.find('\0') != std::string::npos) return -1;
    // Raw names compared byte for byte: no case folding, no folder stripping.
    return zip_name_locate(archive_, file_name.c_str(), ZIP_FL_ENC_RAW);
}

std::vector<uint8_t> ZipModFileHandle::read_file(const std::string& file_name, bool& found) const {
    return read_file_up_to(file_name, max_mod_file_size, found, nullptr);
}

// A missing entry leaves the reason empty, while an entry that exists but is refused sets it, so
// callers can tell the two apart. On any failure found is false and the result is empty.
std::vector<uint8_t> ZipModFileHandle::read_file_up_to(const std::string& file_name, uint64_t limit, bool& found,
                                                       std::string* why) const {
    found = false;
    if (why) why->clear();
    const int64_t index = locate(file_name);
    if (index < 0) return {};
    auto refuse = [&](std::string reason) {
        if (why) *why = std::move(reason);
        return std::vector<uint8_t>{};
    };
    // A caller may lower the limit but cannot raise it above max_mod_file_size.
    limit = std::min(limit, max_mod_file_size);
    zip_stat_t stat;
    zip_stat_init(&stat);
    // The size drives both the limit check and the read loop, so an entry without a valid one is
    // refused.
    if (zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
        return refuse("cannot be read");
    if (stat.size > limit) return refuse(platform::too_large_reason(limit));
    zip_file_t* entry = zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0);
    if (!entry) return refuse("cannot be read");

    const std::size_t size = static_cast<std::size_t>(stat.size);
    std::vector<uint8_t> bytes;
    bool ok = true;
    while (bytes.size() < size) {
        const std::size_t have = bytes.size();
        // Each step asks for at least 1 MiB and at most doubles the buffer beyond that. If every
        // read is filled, a 5 MiB entry arrives in steps of 1, 1, 2 and 1 MiB.
        const std::size_t want = std::min(size - have, std::max(read_step, have));
        bytes.resize(have + want);
        const zip_int64_t got = zip_fread(entry, bytes.data() + have, want);
        if (got <= 0) {
            ok = false;  // short entry or a decompression error
            break;
        }
        // A read may return less than was asked for; cutting the buffer back makes the next step
        // continue right after the last real byte.
        bytes.resize(have + static_cast<std::size_t>(got));
    }
    if (ok) {
        // Reading on to the end checks the CRC; the entry must not run past its size.
        uint8_t extra = 0;
        // This read also runs for an entry of size 0, where the loop above is skipped.
        ok = zip_fread(entry, &extra, 1) == 0;
    }
    if (zip_fclose(entry) != 0) ok = false;
    if (!ok) return refuse("cannot be read");
    found = true;
    return bytes;
}

bool ZipModFileHandle::file_exists(const std::string& file_name) const { return locate(file_name) >= 0; }

// The status follows links, so a link to a folder is accepted as a package.
LooseModFileHandle::LooseModFileHandle(const fs::path& root, ModOpenStatus& status) : root_(root) {
    std::error_code ec;
    const fs::file_status st = fs::status(root_, ec);
    if (ec) status = ModOpenStatus::FileError;
    else if (!fs::is_directory(st)) status = ModOpenStatus::NotFileOrFolder;
    else status = ModOpenStatus::Good;
}

std::vector<uint8_t> LooseModFileHandle::read_file(const std::string& file_name, bool& found) const {
    return read_file_up_to(file_name, max_mod_file_size, found, nullptr);
}

// Reports like the zip reader: a missing file gives no reason, a refused one does.
std::vector<uint8_t> LooseModFileHandle::read_file_up_to(const std::string& file_name, uint64_t limit, bool& found,
                                                         std::string* why) const {
    found = false;
    if (why) why->clear();
    if (!file_exists(file_name)) return {};
    auto refuse = [&](std::string reason) {
        if (why) *why = std::move(reason);
        return std::vector<uint8_t>{};
    };
    // The file as its links resolve, which must lie inside the package folder as its own
    // links resolve (the package itself may be a link into another folder).
    std::error_code ec;
    const fs::path root = fs::canonical(root_, ec);
    if (ec) return refuse("cannot be read");
    // Resolves links and ".." parts alike. An absolute file_name replaces the root in the join and
    // is then caught by the comparison below.
    const fs::path target = fs::canonical(root_ / fs::path(file_name), ec);
    if (ec) return refuse("cannot be read");
    // Paths are compared by component and not as text, so with the root /mods/a the target
    // /mods/ab/x is refused. A target that equals the root has no component left and is refused
    // too.
    const auto [root_end, target_at] = std::mismatch(root.begin(), root.end(), target.begin(), target.end());
    if (root_end != root.end() || target_at == target.end()) return refuse("links outside the package");

    std::string reason;
    // Opens the resolved path that was just compared, not the name as it was given.
    const int fd = platform::open_regular_file(target, reason);
    if (fd < 0) return refuse(reason);
    struct stat st;
    limit = std::min(limit, max_mod_file_size);
    // The size is taken from the open descriptor, so it describes the very file that will be read,
    // and the limit is applied before any memory is reserved.
    if (::fstat(fd, &st) != 0 || st.st_size < 0) {
        ::close(fd);
        return refuse("cannot be read");
    }
    if (static_cast<uint64_t>(st.st_size) > limit) {
        ::close(fd);
        return refuse(platform::too_large_reason(limit));
    }
    std::vector<uint8_t> bytes(static_cast<std::size_t>(st.st_size));
    std::size_t have = 0;
    while (have < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + have, bytes.size() - have);
        // A read interrupted by a signal has delivered nothing and is simply repeated.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        have += static_cast<std::size_t>(got);
    }
    ::close(fd);
    // Bytes added to the file after its size was taken are not read.
    if (have != bytes.size()) return refuse("cannot be read");  // the file shrank while it was read
    found = true;
    return bytes;
}

bool LooseModFileHandle::file_exists(const std::string& file_name) const {
    // A NUL would end the path early at the system call and so name a different file.
    if (file_name.find('\0') != std::string::npos) return false;
    std::error_code ec;
    const fs::file_status st = fs::status(root_ / fs::path(file_name), ec);
    if (ec || !fs::exists(st)) return false;
    // Anything that exists and is not a folder counts here; whether it is a regular file is left
    // to the opening step.
    return !fs::is_directory(st);
}

}  // namespace dedara::mods
