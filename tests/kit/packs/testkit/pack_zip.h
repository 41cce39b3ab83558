#pragma once
// Texture-pack archives made up by tests: zip images written with libzip, entries stored,
// deflated, zstd-compressed (a stored zstd frame whose method and size are then set in both
// headers) or marked with any other method number; a ZIP64 image written by hand; and the
// offsets of an entry's records, for tests that damage one.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testkit {

enum class PackZipMethod { Store, Deflate, Zstd, Other };

struct PackZipEntry {
    // Written as given (backslashes kept); a name ending in "/" is a folder entry.
    std::string name;
    std::vector<uint8_t> bytes;
    PackZipMethod method = PackZipMethod::Store;
    // The method number of an `Other` entry, whose bytes are stored.
    uint16_t otherMethod = 0;
};

std::vector<uint8_t> pack_zip_image(const std::vector<PackZipEntry>& entries);
// Stored entries in the ZIP64 form: sizes and offsets only in the ZIP64 extra fields, the
// counts only in the ZIP64 end record.
std::vector<uint8_t> pack_zip64_image(const std::vector<PackZipEntry>& entries);
// An archive with no entries: its end record alone.
std::vector<uint8_t> empty_zip_image();

struct PackZipRecords {
    std::size_t local_header = 0;
    std::size_t central_header = 0;
    std::size_t data = 0;
    std::size_t compressed_size = 0;
};
// The records of the entry of that name; fails the test when there is none.
PackZipRecords pack_zip_records(const std::vector<uint8_t>& image, const std::string& name);

std::vector<uint8_t> zstd_frame(const std::vector<uint8_t>& bytes, int level = 3);
// Bytes that compress about as well as image data: runs, gradients and noise from a seed.
std::vector<uint8_t> image_like_bytes(std::size_t size, uint32_t seed);
std::vector<uint8_t> text_bytes(const std::string& text);

void write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
void write_file(const std::filesystem::path& path, const std::string& text);

void put_u16le(std::vector<uint8_t>& bytes, std::size_t offset, uint16_t value);
void put_u32le(std::vector<uint8_t>& bytes, std::size_t offset, uint32_t value);
uint16_t get_u16le(const std::vector<uint8_t>& bytes, std::size_t offset);
uint32_t get_u32le(const std::vector<uint8_t>& bytes, std::size_t offset);

}  // namespace testkit
