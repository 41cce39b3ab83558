/*
 * Builds zip archives in memory and finds the records inside them. pack_zip_image() lets libzip
 * write the archive, then uses pack_zip_records() to locate both headers of an entry and overwrite
 * its method and size. The ZIP64 and empty images are appended field by field instead, so the
 * order of the append calls is the file format. The put and get helpers go through at(), so an
 * offset outside the image throws std::out_of_range rather than touching other memory.
 */
#include "testkit/pack_zip.h"

#include <gtest/gtest.h>
#include <zip.h>
#include <zstd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <stdexcept>

namespace testkit {
namespace {

void append_u16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void append_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void append_u64(std::vector<uint8_t>& out, uint64_t v) {
    for (int i = 0; i < 8; i++) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The end record: the last "PK\5\6" in the image.
std::size_t end_record(const std::vector<uint8_t>& image) {
    // Searches backwards from size - 22, the last place where a whole end record fits, which also
    // skips over an archive comment behind it. An image of exactly 22 bytes is tested at offset 0;
    // a shorter one goes straight to the throw.
    for (std::size_t p = image.size() >= 22 ? image.size() - 22 + 1 : 0; p-- > 0;) {
        if (get_u32le(image, p) == 0x06054B50) return p;
    }
    throw std::runtime_error("no end record");
}

}  // namespace

void put_u16le(std::vector<uint8_t>& bytes, std::size_t offset, uint16_t value) {
    bytes.at(offset) = static_cast<uint8_t>(value);
    bytes.at(offset + 1) = static_cast<uint8_t>(value >> 8);
}

void put_u32le(std::vector<uint8_t>& bytes, std::size_t offset, uint32_t value) {
    for (int i = 0; i < 4; i++) bytes.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
}

uint16_t get_u16le(const std::vector<uint8_t>& bytes, std::size_t offset) {
    return static_cast<uint16_t>(bytes.at(offset) | (bytes.at(offset + 1) << 8));
}

uint32_t get_u32le(const std::vector<uint8_t>& bytes, std::size_t offset) {
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) v |= static_cast<uint32_t>(bytes.at(offset + i)) << (8 * i);
    return v;
}

std::vector<uint8_t> zstd_frame(const std::vector<uint8_t>& bytes, int level) {
    // ZSTD_compressBound() is the worst case, so compression cannot run out of room; the buffer is
    // cut to the real length afterwards.
    std::vector<uint8_t> out(ZSTD_compressBound(bytes.size()));
    const size_t written = ZSTD_compress(out.data(), out.size(), bytes.data(), bytes.size(), level);
    if (ZSTD_isError(written)) throw std::runtime_error(ZSTD_getErrorName(written));
    out.resize(written);
    return out;
}

std::vector<uint8_t> image_like_bytes(std::size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> out(size);
    std::size_t i = 0;
    while (i < size) {
        // Runs are 16 to 255 bytes long, and the last one is cut at `size`. Each is flat, a
        // gradient that wraps at 256, or noise. The standard fixes the output of mt19937, so a
        // seed gives the same bytes everywhere.
        const std::size_t run = 16 + rng() % 240;
        const uint32_t kind = rng() % 3;
        const uint8_t base = static_cast<uint8_t>(rng());
        for (std::size_t k = 0; k < run && i < size; k++, i++) {
            out[i] = kind == 0 ? base : kind == 1 ? static_cast<uint8_t>(base + k) : static_cast<uint8_t>(rng());
        }
    }
    return out;
}

std::vector<uint8_t> text_bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> pack_zip_image(const std::vector<PackZipEntry>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (target == nullptr) throw std::runtime_error("zip_source_buffer_create");
    // The archive takes over one reference and zip_close() drops it. This second one keeps the
    // written buffer readable until zip_source_free() below.
    zip_source_keep(target);
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    if (archive == nullptr) throw std::runtime_error("zip_open_from_source");

    // Zstd entries are written as stored frames.
    std::vector<std::vector<uint8_t>> frames(entries.size());
    for (std::size_t i = 0; i < entries.size(); i++) {
        const PackZipEntry& entry = entries[i];
        // Folder entries carry no data; their bytes are ignored.
        if (!entry.name.empty() && entry.name.back() == '/') {
            if (zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8) < 0) throw std::runtime_error("zip_dir_add");
            continue;
        }
        const std::vector<uint8_t>* data = &entry.bytes;
        if (entry.method == PackZipMethod::Zstd) {
            frames[i] = zstd_frame(entry.bytes);
            data = &frames[i];
        }
        zip_source_t* source = zip_source_buffer(archive, data->data(), data->size(), 0);
        // With ZIP_FL_OVERWRITE a repeated name replaces the earlier entry instead of failing.
        const zip_int64_t index =
            zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) throw std::runtime_error("zip_file_add");
        // Zstd and Other entries are both stored as far as libzip knows; their real method number
        // is patched in after the archive is written.
        const int32_t method = entry.method == PackZipMethod::Deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE;
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), method, 9);
    }
    if (zip_close(archive) != 0) throw std::runtime_error("zip_close");

    std::vector<uint8_t> image;
    if (zip_source_open(target) == 0) {
        zip_source_seek(target, 0, SEEK_END);
        const zip_int64_t size = zip_source_tell(target);
        zip_source_seek(target, 0, SEEK_SET);
        image.resize(static_cast<std::size_t>(size));
        if (size > 0) zip_source_read(target, image.data(), static_cast<zip_uint64_t>(size));
        zip_source_close(target);
    }
    zip_source_free(target);

    // Patching has to wait for the finished image, since the header offsets are known only now.
    for (const PackZipEntry& entry : entries) {
        if (entry.method != PackZipMethod::Zstd && entry.method != PackZipMethod::Other) continue;
        const PackZipRecords records = pack_zip_records(image, entry.name);
        // 93 is the zip method number of Zstandard.
        const uint16_t method = entry.method == PackZipMethod::Zstd ? 93 : entry.otherMethod;
        put_u16le(image, records.local_header + 8, method);
        put_u16le(image, records.central_header + 10, method);
        if (entry.method == PackZipMethod::Zstd) {
            // libzip recorded the frame length as both sizes. Only the uncompressed size is
            // corrected: for 1000 bytes in a 300-byte frame, the compressed size stays 300 and
            // this becomes 1000.
            put_u32le(image, records.local_header + 22, static_cast<uint32_t>(entry.bytes.size()));
            put_u32le(image, records.central_header + 24, static_cast<uint32_t>(entry.bytes.size()));
        }
    }
    return image;
}

std::vector<uint8_t> pack_zip64_image(const std::vector<PackZipEntry>& entries) {
    std::vector<uint8_t> image;
    std::vector<uint64_t> offsets;
    for (const PackZipEntry& entry : entries) {
        // Taken before the header is appended, as the directory must point at the header's first
        // byte.
        offsets.push_back(image.size());
        append_u32(image, 0x04034B50);
        append_u16(image, 45);
        append_u16(image, 0);
        append_u16(image, 0);  // stored
        append_u32(image, 0);
        append_u32(image, 0);  // no CRC: it is not read
        // All ones in a 32-bit size means that the real value is in the ZIP64 extra field.
        append_u32(image, 0xFFFFFFFF);
        append_u32(image, 0xFFFFFFFF);
        append_u16(image, static_cast<uint16_t>(entry.name.size()));
        // The extra field is a 4-byte tag and length followed by two 8-byte sizes: 4 + 16 = 20.
        // The length written inside it counts only the 16.
        append_u16(image, 20);
        image.insert(image.end(), entry.name.begin(), entry.name.end());
        append_u16(image, 0x0001);
        append_u16(image, 16);
        append_u64(image, entry.bytes.size());
        append_u64(image, entry.bytes.size());
        image.insert(image.end(), entry.bytes.begin(), entry.bytes.end());
    }
    const uint64_t directoryOffset = image.size();
    for (std::size_t i = 0; i < entries.size(); i++) {
        const PackZipEntry& entry = entries[i];
        append_u32(image, 0x02014B50);
        append_u16(image, 45);
        append_u16(image, 45);
        append_u16(image, 0);
        append_u16(image, 0);
        append_u32(image, 0);
        append_u32(image, 0);
        append_u32(image, 0xFFFFFFFF);
        append_u32(image, 0xFFFFFFFF);
        append_u16(image, static_cast<uint16_t>(entry.name.size()));
        // 8 bytes more than in the local header, because the directory's extra field also holds
        // the local header offset: 4 + 24 = 28.
        append_u16(image, 28);
        append_u16(image, 0);
        append_u16(image, 0);
        append_u16(image, 0);
        append_u32(image, 0);
        append_u32(image, 0xFFFFFFFF);
        image.insert(image.end(), entry.name.begin(), entry.name.end());
        append_u16(image, 0x0001);
        append_u16(image, 24);
        append_u64(image, entry.bytes.size());
        append_u64(image, entry.bytes.size());
        append_u64(image, offsets[i]);
    }
    const uint64_t directorySize = image.size() - directoryOffset;
    const uint64_t recordOffset = image.size();
    append_u32(image, 0x06064B50);
    // The record's size leaves out its signature and this field itself: 56 - 12 = 44.
    append_u64(image, 44);
    append_u16(image, 45);
    append_u16(image, 45);
    append_u32(image, 0);
    append_u32(image, 0);
    append_u64(image, entries.size());
    append_u64(image, entries.size());
    append_u64(image, directorySize);
    append_u64(image, directoryOffset);
    // The locator has to sit directly before the ordinary end record, where readers look for it;
    // it holds the offset of the ZIP64 record.
    append_u32(image, 0x07064B50);
    append_u32(image, 0);
    append_u64(image, recordOffset);
    append_u32(image, 1);
    append_u32(image, 0x06054B50);
    append_u16(image, 0);
    append_u16(image, 0);
    append_u16(image, 0xFFFF);
    append_u16(image, 0xFFFF);
    append_u32(image, 0xFFFFFFFF);
    append_u32(image, 0xFFFFFFFF);
    append_u16(image, 0);
    return image;
}

// Comes to 4 + 8 + 4 + 4 + 2 = 22 bytes, the smallest archive end_record() accepts.
std::vector<uint8_t> empty_zip_image() {
    std::vector<uint8_t> image;
    append_u32(image, 0x06054B50);
    for (int i = 0; i < 4; i++) append_u16(image, 0);
    append_u32(image, 0);
    append_u32(image, 0);
    append_u16(image, 0);
    return image;
}

// Walks the central directory from the offset in the ordinary end record, so it needs an archive
// whose count and offsets fit there, not the ZIP64 form. The first entry of that name wins. A
// missing name marks the test as failed but does not stop it: the caller gets records full of
// zeros.
PackZipRecords pack_zip_records(const std::vector<uint8_t>& image, const std::string& name) {
    const std::size_t end = end_record(image);
    const uint16_t count = get_u16le(image, end + 10);
    std::size_t p = get_u32le(image, end + 16);
    for (uint16_t i = 0; i < count; i++) {
        const uint16_t nameSize = get_u16le(image, p + 28);
        const uint16_t extraSize = get_u16le(image, p + 30);
        const uint16_t commentSize = get_u16le(image, p + 32);
        const std::string entryName(image.begin() + p + 46, image.begin() + p + 46 + nameSize);
        if (entryName == name) {
            PackZipRecords records;
            records.central_header = p;
            records.local_header = get_u32le(image, p + 42);
            records.compressed_size = get_u32le(image, p + 20);
            // The name and extra lengths come from the local header, since its extra field may
            // differ in length from the directory's. With the header at 100, a 5-byte name and no
            // extra field, the data starts at 135.
            records.data = records.local_header + 30 + get_u16le(image, records.local_header + 26) +
                           get_u16le(image, records.local_header + 28);
            return records;
        }
        // 46 is the fixed part of a directory record; the three variable parts follow it.
        p += 46 + nameSize + extraSize + commentSize;
    }
    ADD_FAILURE() << "no zip entry named " << name;
    return {};
}

void write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    // A bare file name has no parent, and there is no directory to create for it.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void write_file(const std::filesystem::path& path, const std::string& text) {
    write_file(path, text_bytes(text));
}

}  // namespace testkit
