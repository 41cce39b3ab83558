// The data folder path.
#include "dedara/paths.h"

#include <mutex>

namespace dedara {

namespace {
// Keeps one process-wide path, built on first use, behind a mutex. Setter and getter both lock it,
// and the getter returns a copy made under the lock.
struct DataFolder {
    std::mutex mutex;
    std::filesystem::path path;
};
DataFolder& data_folder() {
    static DataFolder d;
    return d;
}
}  // namespace

void set_data_folder_path(const std::filesystem::path& path) {
    auto& d = data_folder();
    std::lock_guard lock(d.mutex);
    d.path = path;
}

std::filesystem::path get_data_folder_path() {
    auto& d = data_folder();
    std::lock_guard lock(d.mutex);
    return d.path;
}

}  // namespace dedara
