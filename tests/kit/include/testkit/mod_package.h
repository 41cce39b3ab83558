#pragma once
// Mod packages made up by tests: a manifest builder, and the same set of files written as
// a folder, as a zip file or as a zip image in memory. Plus the offsets of an entry's
// records in a zip image, for tests that damage one.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "dedara/mods/open.h"
#include "testkit/temp_dir.h"

namespace testkit {

// The files of a package in order: name (with "/" between folders) and content. A name
// ending in "/" is a folder entry and its content is ignored.
using PackageFiles = std::vector<std::pair<std::string, std::string>>;

enum class ZipMethod { Deflate, Store };

// A zip image of the files, written with libzip.
std::vector<uint8_t> zip_image(const PackageFiles& files, ZipMethod method = ZipMethod::Deflate);
// The same image as a file (a ".dmod" package).
void write_zip_package(const std::filesystem::path& path, const PackageFiles& files,
                       ZipMethod method = ZipMethod::Deflate);
// The files under a folder, which is created with its sub-folders.
void write_folder_package(const std::filesystem::path& folder, const PackageFiles& files);
void write_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// Where the records of one entry lie in a zip image (byte offsets).
struct ZipEntryRecords {
    std::size_t local_header = 0;    // "PK\3\4"
    std::size_t central_header = 0;  // "PK\1\2"
    std::size_t data = 0;            // the entry's (compressed) data
};
// The records of the first entry of that name; fails the test when there is none.
ZipEntryRecords find_zip_entry(const std::vector<uint8_t>& image, const std::string& name);
uint32_t get_le32(const std::vector<uint8_t>& image, std::size_t offset);
void put_le16(std::vector<uint8_t>& image, std::size_t offset, uint16_t value);
void put_le32(std::vector<uint8_t>& image, std::size_t offset, uint32_t value);

// A "mod.json" that opens: every required key set, the game id "brawlmark", the id
// "test_mod", version 1.0.0, needing runtime 0.1.0. Keys are set or removed one by one.
class ManifestBuilder {
public:
    ManifestBuilder();
    ManifestBuilder& set(const std::string& key, nlohmann::json value);
    ManifestBuilder& remove(const std::string& key);
    // An option of the configuration schema, appended to "config_schema"/"options".
    ManifestBuilder& option(nlohmann::json option);

    const nlohmann::json& json() const { return doc_; }
    std::string text() const { return doc_.dump(); }
    // The manifest as the package entry "mod.json".
    std::pair<std::string, std::string> entry() const { return {"mod.json", text()}; }

private:
    nlohmann::json doc_;
};

// The mod tables of this system's manager before any game registers: the code content
// ("mod_syms.bin") and the ROM patch content ("patch.bps"), neither toggled at run time,
// and the container ".dmod". Tests add mod game ids themselves.
void add_standard_mod_types(dedara::mods::ModTables& tables);

// A data folder of its own (with "mods" and "mod_config") for the life of the object.
class ModDataFolder {
public:
    ModDataFolder();
    ~ModDataFolder();
    const std::filesystem::path& path() const { return dir_.path(); }
    std::filesystem::path mods() const { return dir_.path() / "mods"; }
    std::filesystem::path mod_config() const { return dir_.path() / "mod_config"; }

private:
    TempDir dir_;
};

// The largest single allocation through operator new since the last reset, to show that
// sizes taken from a file are not allocated blindly. Linking this in replaces the global
// operator new of the test program.
struct AllocationWatch {
    static void reset();
    static std::size_t largest();
};

}  // namespace testkit
