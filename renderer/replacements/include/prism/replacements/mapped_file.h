// A whole file mapped read-only into memory for as long as the object lives. Failures print
// one line on stderr with the system's error number and leave nothing open.
#pragma once

#include <cstdint>
#include <filesystem>

namespace Prism {

class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Maps the whole file. An empty file cannot be mapped.
    bool open(const std::filesystem::path& path);
    void close();
    const uint8_t* data() const { return view; }
    uint64_t size() const { return fileSize; }

private:
    int fileHandle = -1;
    const uint8_t* view = nullptr;
    uint64_t fileSize = 0;
};

}  // namespace Prism
