/*
 * Builds mod packages for tests as zip images in memory, zip files or plain folders, and locates
 * an entry's records inside an image so that a test can patch them with the little-endian helpers.
 * It also replaces the global operator new and delete, which lets AllocationWatch tell the largest
 * single request since its last reset. Problems met while building or reading an image are
 * reported as test failures. ManifestBuilder supplies a manifest to vary, and ModDataFolder points
 * the runtime at a temporary data folder while it lives.
 */
#include "testkit/mod_package.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>

#include "dedara/paths.h"

namespace {

// Shared by all threads that allocate through the operators below. It is constant-initialised, so
// allocations made before main can already use it.
std::atomic<std::size_t> largest_allocation{0};

// The maximum is raised before malloc is called, so a huge request that fails is still counted. A
// failed exchange reloads seen, and the loop ends once the stored value is at least size: with 100
// stored, a request for 40 changes nothing and one for 4096 replaces it.
void* allocate(std::size_t size) {
    std::size_t seen = largest_allocation.load(std::memory_order_relaxed);
    while (size > seen && !largest_allocation.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
    // malloc may return null for zero bytes, but operator new must not, so zero is asked for as
    // one byte.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
// The nothrow forms too (std::stable_sort's buffer), so every block the deletes below free
// comes from malloc.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    // An exception leaving a noexcept function would end the program, so failure becomes the null
    // that nothrow callers test for.
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
// The sized forms must free with malloc's partner as well; the size itself is not needed.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace testkit {

namespace fs = std::filesystem;

// The archive is written into a memory source, which is then read out. An entry that cannot be
// added is reported and skipped while the rest go on; a repeated file name is such a case, since
// libzip refuses it without its overwrite flag.
std::vector<uint8_t> zip_image(const PackageFiles& files, ZipMethod method) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!target) {
        ADD_FAILURE() << "zip_source_buffer_create: " << zip_error_strerror(&error);
        zip_error_fini(&error);
        return {};
    }
    zip_source_keep(target);  // read back after the archive is closed
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    if (!archive) {
        ADD_FAILURE() << "zip_open_from_source: " << zip_error_strerror(&error);
        zip_error_fini(&error);
        zip_source_free(target);
        return {};
    }
    for (const auto& [name, content] : files) {
        zip_int64_t index = -1;
        if (!name.empty() && name.back() == '/') {
            // A trailing slash marks a folder. It is cut off because libzip adds its own:
            // "textures/" is passed as "textures" and stored as "textures/".
            index = zip_dir_add(archive, name.substr(0, name.size() - 1).c_str(), ZIP_FL_ENC_GUESS);
        } else {
            // The final 0 leaves the bytes owned by files. libzip reads them when the archive is
            // closed, so they must stay alive and unchanged until zip_close.
            zip_source_t* data = zip_source_buffer(archive, content.data(), content.size(), 0);
            index = data ? zip_file_add(archive, name.c_str(), data, ZIP_FL_ENC_GUESS) : -1;
            // zip_file_add takes over the source only when it succeeds; otherwise it has to be
            // freed here.
            if (index < 0 && data) zip_source_free(data);
            if (index >= 0 && method == ZipMethod::Store)
                zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        }
        if (index < 0) ADD_FAILURE() << "adding " << name << ": " << zip_strerror(archive);
    }
    if (zip_close(archive) != 0) {
        ADD_FAILURE() << "zip_close: " << zip_strerror(archive);
        // A failed zip_close leaves the archive open, so it is discarded, and the reference held
        // by zip_source_keep is released separately.
        zip_discard(archive);
        zip_source_free(target);
        return {};
    }

    std::vector<uint8_t> image;
    zip_stat_t stat;
    if (zip_source_stat(target, &stat) == 0 && zip_source_open(target) == 0) {
        image.resize(stat.size);
        if (zip_source_read(target, image.data(), image.size()) != static_cast<zip_int64_t>(image.size())) {
            ADD_FAILURE() << "reading the zip image back";
            image.clear();
        }
        zip_source_close(target);
    } else {
        ADD_FAILURE() << "opening the zip image";
    }
    zip_source_free(target);
    zip_error_fini(&error);
    return image;
}

void write_bytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) ADD_FAILURE() << "writing " << path;
}

void write_zip_package(const fs::path& path, const PackageFiles& files, ZipMethod method) {
    write_bytes(path, zip_image(files, method));
}

void write_folder_package(const fs::path& folder, const PackageFiles& files) {
    fs::create_directories(folder);
    for (const auto& [name, content] : files) {
        const fs::path path = folder / name;
        if (!name.empty() && name.back() == '/') {
            fs::create_directories(path);
            continue;
        }
        // Parents are created on demand, so "a/b.txt" needs no "a/" entry before it.
        fs::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << content;
        if (!out) ADD_FAILURE() << "writing " << path;
    }
}

uint32_t get_le32(const std::vector<uint8_t>& image, std::size_t offset) {
    if (offset + 4 > image.size()) {
        ADD_FAILURE() << "reading past the zip image at " << offset;
        return 0;
    }
    return uint32_t{image[offset]} | uint32_t{image[offset + 1]} << 8 | uint32_t{image[offset + 2]} << 16 |
           uint32_t{image[offset + 3]} << 24;
}

static uint16_t get_le16(const std::vector<uint8_t>& image, std::size_t offset) {
    if (offset + 2 > image.size()) {
        ADD_FAILURE() << "reading past the zip image at " << offset;
        return 0;
    }
    return static_cast<uint16_t>(image[offset] | image[offset + 1] << 8);
}

void put_le16(std::vector<uint8_t>& image, std::size_t offset, uint16_t value) {
    // On failure ASSERT_LE returns from this function, leaving the image unchanged.
    ASSERT_LE(offset + 2, image.size());
    image[offset] = static_cast<uint8_t>(value);
    image[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void put_le32(std::vector<uint8_t>& image, std::size_t offset, uint32_t value) {
    ASSERT_LE(offset + 4, image.size());
    for (int i = 0; i < 4; ++i) image[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

ZipEntryRecords find_zip_entry(const std::vector<uint8_t>& image, const std::string& name) {
    // The end record is the last "PK\5\6"; the images built here carry no archive comment.
    if (image.size() < 22) {
        ADD_FAILURE() << "no zip image";
        return {};
    }
    // Without a comment the end record is 22 bytes, so the search starts at the last place it
    // fits. The loop stops at 0 without testing that position, hence the second check.
    std::size_t end = image.size() - 22;
    while (end > 0 && get_le32(image, end) != 0x06054b50) --end;
    if (get_le32(image, end) != 0x06054b50) {
        ADD_FAILURE() << "no end record in the zip image";
        return {};
    }
    const uint16_t count = get_le16(image, end + 10);
    std::size_t at = get_le32(image, end + 16);
    // A central header has 46 fixed bytes, then the name, extra field and comment, whose sizes
    // give the step to the next header.
    for (uint16_t i = 0; i < count && at + 46 <= image.size(); ++i) {
        const uint16_t name_size = get_le16(image, at + 28);
        const uint16_t extra_size = get_le16(image, at + 30);
        const uint16_t comment_size = get_le16(image, at + 32);
        if (at + 46 + name_size > image.size()) break;
        const std::string entry_name(reinterpret_cast<const char*>(image.data() + at + 46), name_size);
        if (entry_name == name) {
            ZipEntryRecords records;
            records.central_header = at;
            records.local_header = get_le32(image, at + 42);
            // The local header has its own name and extra sizes, and its extra field can differ
            // from the central one. With the local header at 100, a 5-byte name and no extra
            // field, the data starts at 100 + 30 + 5 = 135.
            records.data = records.local_header + 30 + get_le16(image, records.local_header + 26) +
                           get_le16(image, records.local_header + 28);
            return records;
        }
        at += 46 + name_size + extra_size + comment_size;
    }
    ADD_FAILURE() << "no entry " << name << " in the zip image";
    return {};
}

ManifestBuilder::ManifestBuilder() {
    doc_ = {
        {"game_id", "brawlmark"},
        {"id", "test_mod"},
        {"display_name", "Test Mod"},
        {"version", "1.0.0"},
        {"authors", {"Tester"}},
        {"minimum_dedara_version", "0.1.0"},
    };
}

ManifestBuilder& ManifestBuilder::set(const std::string& key, nlohmann::json value) {
    doc_[key] = std::move(value);
    return *this;
}

ManifestBuilder& ManifestBuilder::remove(const std::string& key) {
    doc_.erase(key);
    return *this;
}

ManifestBuilder& ManifestBuilder::option(nlohmann::json option) {
    // Indexing creates the missing objects and push_back turns null into an array, so the first
    // option builds the whole path.
    doc_["config_schema"]["options"].push_back(std::move(option));
    return *this;
}

void add_standard_mod_types(dedara::mods::ModTables& tables) {
    // Content types are appended, so a second call on the same tables lists them twice; the
    // container type is keyed and merely overwritten.
    tables.content_types.push_back({"mod_syms.bin", false, {}, {}});
    tables.content_types.push_back({"patch.bps", false, {}, {}});
    tables.container_types[".dmod"] = dedara::mods::ModContainerType{{}, true};
}

ModDataFolder::ModDataFolder() {
    fs::create_directories(dir_.path() / "mods");
    fs::create_directories(dir_.path() / "mod_config");
    dedara::set_data_folder_path(dir_.path());
}

// The path is cleared before dir_ is destroyed, because members are destroyed after the destructor
// body.
ModDataFolder::~ModDataFolder() { dedara::set_data_folder_path({}); }

void AllocationWatch::reset() { largest_allocation.store(0, std::memory_order_relaxed); }
std::size_t AllocationWatch::largest() { return largest_allocation.load(std::memory_order_relaxed); }

}  // namespace testkit
