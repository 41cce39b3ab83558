// The save buffer, the save file and the save writer thread.
// lightweightsemaphore.h relies on the queue header for its macros.
#include <concurrentqueue.h>
#include <lightweightsemaphore.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "dedara/backup_writer.h"
#include "dedara/exit_flag.h"
#include "dedara/paths.h"
#include "dedara/save.h"

namespace dedara {

namespace fs = std::filesystem;

namespace {

constexpr const char* kWriteFailedMessage =
    "Failed to write to the save file. Check your file permissions and whether the save folder has been moved to "
    "Dropbox or similar, as this can cause issues.";

// A burst of writes each within this long of the previous one is written once.
constexpr int64_t kCoalesceMicros = 10000;
// A burst this long is written out before it ends.
constexpr int kMaxWritesPerCycle = 129;

struct SaveModule {
    std::mutex mutex;  // the save mutex: buffer and paths
    std::atomic<int32_t> save_type{kSaveNone};
    std::vector<uint8_t> buffer;
    fs::path saves_folder;
    fs::path save_file;

    moodycamel::LightweightSemaphore write_pending;
    moodycamel::LightweightSemaphore flush_request;
    moodycamel::LightweightSemaphore flush_done;

    std::mutex thread_mutex;  // guards `writer` (start and join)
    std::thread writer;
    std::atomic<bool> writer_running{false};

    // A writer still running at process end is stopped rather than left joinable.
    ~SaveModule() {
        if (writer.joinable()) {
            set_exit_flag();
            writer.join();
        }
    }
};

SaveModule& saves() {
    static SaveModule s;
    return s;
}

// Takes every pending write signal; true when there was one.
bool take_pending_writes() {
    bool any = false;
    while (saves().write_pending.tryWait()) any = true;
    return any;
}

void answer_flush_request() {
    auto& s = saves();
    if (!s.flush_request.tryWait()) return;
    // Changes signalled before the request belong to the file being left.
    if (take_pending_writes()) write_save_file();
    s.flush_done.signal();
}

void save_writer_thread() {
    auto& s = saves();
    while (!exit_flag_is_set()) {
        int count = 0;
        while (s.write_pending.wait(kCoalesceMicros)) {
            if (++count == kMaxWritesPerCycle) break;
        }
        if (count >= 1) write_save_file();
        answer_flush_request();
    }
    // The last changes before the exit still reach the file.
    if (take_pending_writes()) write_save_file();
    s.writer_running.store(false);
    answer_flush_request();
}

bool is_plain_name(const std::string& part, bool may_be_empty) {
    if (part.empty()) return may_be_empty;
    if (part == "." || part == "..") return false;
    return part.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

}  // namespace

uint32_t save_memory_size(int32_t save_type) {
    switch (save_type) {
        case kSaveEeprom4k: return 512;
        case kSaveEeprom16k: return 2048;
        case kSaveSram: return 32768;
        case kSaveFlash:
        case kSaveAll: return 131072;
        default: return 0;
    }
}

uint32_t eeprom_probe_answer(int32_t save_type) {
    switch (save_type) {
        case kSaveEeprom4k: return 1;
        case kSaveEeprom16k:
        case kSaveAll: return 2;
        default: return 0;
    }
}

void set_save_type(int32_t save_type) { saves().save_type.store(save_type); }
int32_t get_save_type() { return saves().save_type.load(); }

bool eeprom_allowed() {
    const int32_t t = get_save_type();
    return t == kSaveEeprom4k || t == kSaveEeprom16k || t == kSaveAll;
}

bool sram_allowed() {
    const int32_t t = get_save_type();
    return t == kSaveSram || t == kSaveAll;
}

uint32_t save_buffer_size() {
    auto& s = saves();
    std::lock_guard lock(s.mutex);
    return static_cast<uint32_t>(s.buffer.size());
}

void save_write(const uint8_t* src, uint32_t offset, uint32_t length) {
    auto& s = saves();
    {
        std::lock_guard lock(s.mutex);
        const std::size_t size = s.buffer.size();
        // A write that starts past the save memory, or has no bytes, copies nothing (and
        // may come with no source at all).
        if (offset < size && length != 0) {
            const std::size_t n = std::min<std::size_t>(length, size - offset);
            std::memcpy(s.buffer.data() + offset, src, n);
        }
    }
    s.write_pending.signal();
}

void save_read(uint8_t* dst, uint32_t offset, uint32_t length) {
    auto& s = saves();
    std::lock_guard lock(s.mutex);
    const std::size_t size = s.buffer.size();
    if (offset >= size || length == 0) return;
    const std::size_t n = std::min<std::size_t>(length, size - offset);
    std::memcpy(dst, s.buffer.data() + offset, n);
}

void set_save_file(const std::string& subfolder, const std::string& name) {
    fs::path folder = get_data_folder_path() / "saves";
    if (!subfolder.empty()) folder /= fs::path(subfolder);
    fs::path file = folder / fs::path(name + ".bin");
    auto& s = saves();
    std::lock_guard lock(s.mutex);
    s.saves_folder = std::move(folder);
    s.save_file = std::move(file);
}

fs::path get_saves_folder() {
    auto& s = saves();
    std::lock_guard lock(s.mutex);
    return s.saves_folder;
}

fs::path get_save_file_path() {
    auto& s = saves();
    std::lock_guard lock(s.mutex);
    return s.save_file;
}

void read_save_file() {
    const fs::path path = get_save_file_path();
    std::error_code ec;
    // A folder that cannot be made shows up as a file that cannot be opened (and later
    // as a failed write).
    fs::create_directories(path.parent_path(), ec);

    std::vector<uint8_t> bytes;
    std::ifstream in;
    open_input_file_with_backup(in, path, std::ios::binary);
    auto& s = saves();
    const std::size_t size = save_buffer_size();
    if (in.good()) {
        bytes.resize(size);
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
        bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    }
    std::lock_guard lock(s.mutex);
    // Bytes past the end of a short file read as zero: nothing of an earlier file stays.
    std::fill(s.buffer.begin(), s.buffer.end(), 0);
    std::copy_n(bytes.begin(), std::min(bytes.size(), s.buffer.size()), s.buffer.begin());
}

void write_save_file() {
    auto& s = saves();
    std::vector<uint8_t> image;
    {
        std::lock_guard lock(s.mutex);
        image = s.buffer;
    }
    // An old file can hold no more than the save memory; a larger one is set aside.
    const fs::path path = get_save_file_path();
    if (!write_file_with_backup(path, image.data(), image.size(), save_buffer_size())) {
        const int error = errno;
        std::fprintf(stderr, "[saves] %s could not be written (%s)\n", path.c_str(), std::strerror(error));
        show_error_message(kWriteFailedMessage);
    }
}

void init_saves(uint8_t* /*rdram*/, const std::string& name) {
    auto& s = saves();
    set_save_file("", name);
    {
        std::lock_guard lock(s.mutex);
        s.buffer.assign(save_memory_size(get_save_type()), 0);
    }
    read_save_file();
    std::lock_guard lock(s.thread_mutex);
    if (s.writer.joinable()) return;
    s.writer_running.store(true);
    try {
        s.writer = std::thread(save_writer_thread);
    } catch (const std::system_error&) {
        // Left stopped: a later switch of files writes what is pending itself.
        s.writer_running.store(false);
        throw;
    }
}

void change_save_file(const std::string& subfolder, const std::string& name) {
    if (!is_plain_name(subfolder, true) || !is_plain_name(name, false)) {
        std::fprintf(stderr, "Refusing to change the save file to \"%s\" in \"%s\": not a plain file name\n",
                     name.c_str(), subfolder.c_str());
        return;
    }
    auto& s = saves();
    s.flush_request.signal();
    while (!s.flush_done.wait(kCoalesceMicros)) {
        // No writer to answer: write what is pending here.
        if (!s.writer_running.load() && s.flush_request.tryWait()) {
            if (take_pending_writes()) write_save_file();
            break;
        }
    }
    set_save_file(subfolder, name);
    read_save_file();
}

void join_save_writer() {
    auto& s = saves();
    {
        std::lock_guard lock(s.thread_mutex);
        if (s.writer.joinable()) s.writer.join();
    }
    // Writes signalled after the writer's last look.
    if (take_pending_writes() && !get_save_file_path().empty()) write_save_file();
}

void reset_saves_for_tests() {
    auto& s = saves();
    const bool was_set = exit_flag_is_set();
    set_exit_flag();
    {
        std::lock_guard lock(s.thread_mutex);
        if (s.writer.joinable()) s.writer.join();
    }
    if (!was_set) clear_exit_flag_for_tests();
    while (s.write_pending.tryWait()) {
    }
    while (s.flush_request.tryWait()) {
    }
    while (s.flush_done.tryWait()) {
    }
    std::lock_guard lock(s.mutex);
    s.save_type.store(kSaveNone);
    s.buffer.clear();
    s.saves_folder.clear();
    s.save_file.clear();
}

}  // namespace dedara
