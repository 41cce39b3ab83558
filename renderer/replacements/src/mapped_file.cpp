#include "prism/replacements/mapped_file.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Prism {

MappedFile::~MappedFile() {
    close();
}

// The messages keep the names of the mapping steps (open, size, mapping, view) whatever the
// host calls behind them are.
bool MappedFile::open(const std::filesystem::path& path) {
    close();
    // Never waits for a writer: a FIFO opens at once and is refused by its size below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        const std::u8string name = path.u8string();
        std::fprintf(stderr, "CreateFileW for %s failed with error %lu.\n", reinterpret_cast<const char*>(name.c_str()),
                     static_cast<unsigned long>(error));
        return false;
    }

    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        std::fprintf(stderr, "GetFileSizeEx failed with error %lu.\n", static_cast<unsigned long>(error));
        ::close(fd);
        return false;
    }

    const uint64_t size = static_cast<uint64_t>(status.st_size);
    if (size == 0 || size > static_cast<uint64_t>(SIZE_MAX)) {
        // A mapping of nothing cannot be made.
        std::fprintf(stderr, "CreateFileMappingW failed with error %lu.\n", static_cast<unsigned long>(EINVAL));
        ::close(fd);
        return false;
    }

    void* mapped = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED) {
        const int error = errno;
        std::fprintf(stderr, "MapViewOfFile failed with error %lu.\n", static_cast<unsigned long>(error));
        ::close(fd);
        return false;
    }

    fileHandle = fd;
    view = static_cast<const uint8_t*>(mapped);
    fileSize = size;
    return true;
}

void MappedFile::close() {
    if (view != nullptr) {
        ::munmap(const_cast<uint8_t*>(view), static_cast<size_t>(fileSize));
        view = nullptr;
    }
    if (fileHandle >= 0) {
        ::close(fileHandle);
        fileHandle = -1;
    }
    fileSize = 0;
}

}  // namespace Prism
