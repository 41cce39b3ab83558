#pragma once
// Links planted next to a file that the program rewrites, at "<name>.temp" or
// "<name>.bak": a symbolic link or a second (hard) name of a file outside the data
// folder. Whatever the program writes, the outside file keeps its content, and the
// program's file ends up a plain file of its own.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testkit/temp_dir.h"

namespace testkit {

struct PlantedLink {
    const char* suffix;  // ".temp" or ".bak"
    bool hard;           // a second name rather than a symbolic link
};
inline constexpr PlantedLink kPlantedLinks[] = {{".temp", false}, {".bak", false}, {".temp", true}, {".bak", true}};

inline std::string describe(const PlantedLink& link) {
    return std::string(link.hard ? "a hard link at " : "a symbolic link at ") + link.suffix;
}

// One outside file per planted link, in a folder of its own (on the same file system as
// the temp folders, so that hard links can be made).
class OutsideFile {
public:
    static constexpr const char* kText = "outside the data folder\n";
    OutsideFile() {
        std::ofstream(path(), std::ios::binary) << kText;
    }
    std::filesystem::path path() const { return dir_ / "victim.txt"; }
    std::string content() const {
        std::ifstream in(path(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool untouched() const { return content() == kText; }

    // Plants the link for `file` (whose folder must exist).
    void plant(const std::filesystem::path& file, const PlantedLink& link) const {
        std::filesystem::path at = file;
        at += link.suffix;
        std::error_code ec;
        std::filesystem::remove(at, ec);
        if (link.hard) std::filesystem::create_hard_link(path(), at);
        else std::filesystem::create_symlink(path(), at);
    }

private:
    TempDir dir_;
};

// The names beside `file` that begin with its name and ".temp": the temporary files its
// writers made ("<name>.temp", "<name>.temp.<six hexadecimal digits>") and left behind.
inline std::vector<std::string> temporary_files(const std::filesystem::path& file) {
    const std::string prefix = file.filename().string() + ".temp";
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, prefix.size(), prefix) == 0) found.push_back(name);
    }
    return found;
}

// A regular file, not a link, with no other name.
inline bool plain_file(const std::filesystem::path& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1;
}

}  // namespace testkit
