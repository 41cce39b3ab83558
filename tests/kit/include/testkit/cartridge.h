#pragma once
// Synthetic cartridge images made by tests: a header, planted bytes and words, zlib and
// raw deflate streams, written out in any of the three byte orders.
#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

enum class RomByteOrder { Z64, V64, N64 };

class CartridgeBuilder {
public:
    // An image of `size` bytes (default 12 MiB) with a standard header.
    explicit CartridgeBuilder(std::size_t size = 12u * 1024 * 1024);

    CartridgeBuilder& internal_name(const std::string& name);  // 20 bytes at 0x20, space padded
    CartridgeBuilder& game_code(const std::string& code);       // 4 bytes at 0x3B
    CartridgeBuilder& revision(uint8_t rev);                   // byte 0x3F
    CartridgeBuilder& entry_point(uint32_t vram);              // word at 0x08
    CartridgeBuilder& bytes(std::size_t offset, const std::vector<uint8_t>& data);
    CartridgeBuilder& u32(std::size_t offset, uint32_t value);  // big-endian
    CartridgeBuilder& u16(std::size_t offset, uint16_t value);  // big-endian
    CartridgeBuilder& fill(std::size_t offset, std::size_t size, uint8_t value);
    // zlib stream (header and Adler-32) / raw deflate stream of `data`; returns its length.
    std::size_t zlib(std::size_t offset, const std::vector<uint8_t>& data, int level = 6);
    std::size_t deflate_raw(std::size_t offset, const std::vector<uint8_t>& data, int level = 6);

    // The image in cartridge (big-endian, .z64) order, or converted.
    const std::vector<uint8_t>& z64() const { return image_; }
    std::vector<uint8_t> image(RomByteOrder order) const;
    // Writes the image to a file in the given order.
    void write(const std::string& path, RomByteOrder order = RomByteOrder::Z64) const;

private:
    void ensure(std::size_t end);
    std::vector<uint8_t> image_;
};

// Converts a big-endian image to another byte order.
std::vector<uint8_t> to_byte_order(const std::vector<uint8_t>& z64, RomByteOrder order);

// Compressed forms for tests that need the stream itself.
std::vector<uint8_t> zlib_compress(const std::vector<uint8_t>& data, int level = 6);
std::vector<uint8_t> deflate_raw_compress(const std::vector<uint8_t>& data, int level = 6, int strategy = 0);

}  // namespace testkit
