// The Controller Pak's files: the header of 16 note entries and one file per note.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "dedara/backup_writer.h"
#include "dedara/pak.h"
#include "dedara/save.h"

namespace dedara {

namespace fs = std::filesystem;

namespace {

// Keeps a Pak per port as a folder with one header file of fixed-size note entries and one data
// file per note. Header numbers are stored low byte first by shifting, so the files do not depend
// on the host's byte order. The header and a note's data are written by separate calls and nothing
// here keeps them in step; that is left to the caller. pak_prepare_port makes the header that the
// entry functions then read and write in place.
void put_le(uint8_t* p, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t get_le(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
    return v;
}

// The fields fill 32 bytes: numbers at 0, 4 and 8, extension at 10, name at 14. The last two are
// zeroed because the caller's buffer is uninitialised.
void encode(const PakNoteEntry& e, uint8_t* out) {
    put_le(out + 0, e.size, 4);
    put_le(out + 4, e.game_code, 4);
    put_le(out + 8, e.company_code, 2);
    std::memcpy(out + 10, e.extension, 4);
    std::memcpy(out + 14, e.name, 16);
    put_le(out + 30, 0, 2);
}

PakNoteEntry decode(const uint8_t* in) {
    PakNoteEntry e;
    e.size = get_le(in + 0, 4);
    e.game_code = get_le(in + 4, 4);
    e.company_code = static_cast<uint16_t>(get_le(in + 8, 2));
    std::memcpy(e.extension, in + 10, 4);
    std::memcpy(e.name, in + 14, 16);
    return e;
}

bool valid_entry(int port, int entry) { return port >= 0 && port < kPakPorts && entry >= 0 && entry < kPakNotes; }

}  // namespace

// Compares all 4 and 16 bytes, so bytes after a zero count too. The size plays no part.
bool PakNoteEntry::same_note(uint16_t company, uint32_t game, const uint8_t* ext, const uint8_t* game_name) const {
    return game_code == game && company_code == company && std::memcmp(extension, ext, 4) == 0 &&
           std::memcmp(name, game_name, 16) == 0;
}

uint32_t pak_pages_of(uint32_t size) {
    // Rounds up: 0 bytes take no page, 1 byte takes one. The sum is done in 64 bits so that a size
    // near 2^32 cannot wrap to a small page count.
    return static_cast<uint32_t>((uint64_t{size} + kPakPageSize - 1) / kPakPageSize);
}

fs::path pak_port_folder(int port) {
    // Folder names count ports from 1, so port 0 uses controllerpak_port1; note file names count
    // from 0.
    return get_saves_folder() / ("controllerpak_port" + std::to_string(port + 1));
}

fs::path pak_header_path(int port) { return pak_port_folder(port) / "controllerpak_header.bin"; }

fs::path pak_note_file_path(int port, int note) {
    return pak_port_folder(port) / ("controllerpak_file_" + std::to_string(note) + ".bin");
}

bool pak_read_header_entry(int port, int entry, PakNoteEntry& out) {
    // Cleared before anything can fail, because callers such as read_entries ignore the result and
    // use the entry anyway.
    out = PakNoteEntry{};
    if (!valid_entry(port, entry)) return false;
    std::error_code ec;
    if (!fs::is_regular_file(pak_header_path(port), ec)) return false;
    std::ifstream in(pak_header_path(port), std::ios::binary);
    if (!in) return false;
    uint8_t raw[kPakEntrySize];
    in.seekg(static_cast<std::streamoff>(entry) * kPakEntrySize);
    in.read(reinterpret_cast<char*>(raw), sizeof raw);
    // A header too short for this entry fails here, before decode could use a partly filled
    // buffer.
    if (!in.good()) return false;
    out = decode(raw);
    return true;
}

bool pak_write_header_entry(int port, int entry, const PakNoteEntry& in) {
    if (!valid_entry(port, entry)) return false;
    uint8_t raw[kPakEntrySize];
    encode(in, raw);
    // In place, into the header file as it is: never through a link.
    return write_into_plain_file(pak_header_path(port), static_cast<uint64_t>(entry) * kPakEntrySize, raw,
                                 sizeof raw);
}

bool pak_create_note_file(int port, int note, uint32_t size) {
    if (!valid_entry(port, note)) return false;
    // The file covers whole pages, so it can be longer than the size kept in the header.
    const std::vector<char> zeros(static_cast<std::size_t>(pak_pages_of(size)) * kPakPageSize, 0);
    return write_file_in_place(pak_note_file_path(port, note), zeros.data(), zeros.size());
}

bool pak_read_note(int port, int note, uint32_t offset, uint8_t* buffer, uint32_t length) {
    if (!valid_entry(port, note)) return false;
    std::error_code ec;
    if (!fs::is_regular_file(pak_note_file_path(port, note), ec)) return false;
    std::ifstream in(pak_note_file_path(port, note), std::ios::binary);
    if (!in) return false;
    in.seekg(offset);
    in.read(reinterpret_cast<char*>(buffer), length);
    // After a short read the bytes that did arrive stay in the buffer, which pfs_read_write_file
    // relies on.
    return !in.fail();
}

bool pak_write_note(int port, int note, uint32_t offset, const uint8_t* buffer, uint32_t length) {
    if (!valid_entry(port, note)) return false;
    // The range is not compared with the file's length here; pfs_read_write_file does that first.
    return write_into_plain_file(pak_note_file_path(port, note), offset, buffer, length);
}

bool pak_prepare_port(int port) {
    if (port < 0 || port >= kPakPorts) return false;
    std::error_code ec;
    // A header that can be read is kept as it is; one that is missing is made (a link
    // leading nowhere gives way to it).
    if (fs::exists(pak_header_path(port), ec)) return true;
    // The folder has to exist before the header can be written into it. Its error is not looked
    // at; the result of the write is what the caller gets.
    fs::create_directories(pak_port_folder(port), ec);
    const std::vector<char> zeros(static_cast<std::size_t>(kPakNotes) * kPakEntrySize, 0);
    return write_file_in_place(pak_header_path(port), zeros.data(), zeros.size());
}

}  // namespace dedara
