#include "testkit/cartridge.h"

#include <zlib.h>

#include <fstream>
#include <stdexcept>

namespace testkit {

CartridgeBuilder::CartridgeBuilder(std::size_t size) : image_(size, 0) {
    ensure(0x1000);
    u32(0x00, 0x80371240u);  // PI settings
    u32(0x04, 0x0000000Fu);  // clock rate
    u32(0x08, 0x80000400u);  // boot address
    u32(0x0C, 0x00001449u);  // release
    internal_name("BRAWLMARK");
    game_code("NBMX");
    revision(2);
}

void CartridgeBuilder::ensure(std::size_t end) {
    if (image_.size() < end) image_.resize(end, 0);
}

CartridgeBuilder& CartridgeBuilder::internal_name(const std::string& name) {
    ensure(0x34);
    for (std::size_t i = 0; i < 20; ++i) image_[0x20 + i] = i < name.size() ? static_cast<uint8_t>(name[i]) : ' ';
    return *this;
}

CartridgeBuilder& CartridgeBuilder::game_code(const std::string& code) {
    ensure(0x3F);
    for (std::size_t i = 0; i < 4; ++i) image_[0x3B + i] = i < code.size() ? static_cast<uint8_t>(code[i]) : 0;
    return *this;
}

CartridgeBuilder& CartridgeBuilder::revision(uint8_t rev) {
    ensure(0x40);
    image_[0x3F] = rev;
    return *this;
}

CartridgeBuilder& CartridgeBuilder::entry_point(uint32_t vram) { return u32(0x08, vram); }

CartridgeBuilder& CartridgeBuilder::bytes(std::size_t offset, const std::vector<uint8_t>& data) {
    ensure(offset + data.size());
    std::copy(data.begin(), data.end(), image_.begin() + static_cast<std::ptrdiff_t>(offset));
    return *this;
}

CartridgeBuilder& CartridgeBuilder::u32(std::size_t offset, uint32_t v) {
    return bytes(offset, {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                          static_cast<uint8_t>(v)});
}

CartridgeBuilder& CartridgeBuilder::u16(std::size_t offset, uint16_t v) {
    return bytes(offset, {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
}

CartridgeBuilder& CartridgeBuilder::fill(std::size_t offset, std::size_t size, uint8_t value) {
    ensure(offset + size);
    std::fill_n(image_.begin() + static_cast<std::ptrdiff_t>(offset), size, value);
    return *this;
}

std::size_t CartridgeBuilder::zlib(std::size_t offset, const std::vector<uint8_t>& data, int level) {
    std::vector<uint8_t> z = zlib_compress(data, level);
    bytes(offset, z);
    return z.size();
}

std::size_t CartridgeBuilder::deflate_raw(std::size_t offset, const std::vector<uint8_t>& data, int level) {
    std::vector<uint8_t> z = deflate_raw_compress(data, level);
    bytes(offset, z);
    return z.size();
}

std::vector<uint8_t> CartridgeBuilder::image(RomByteOrder order) const { return to_byte_order(image_, order); }

void CartridgeBuilder::write(const std::string& path, RomByteOrder order) const {
    std::vector<uint8_t> out = image(order);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    if (!f) throw std::runtime_error("cannot write " + path);
}

std::vector<uint8_t> to_byte_order(const std::vector<uint8_t>& z64, RomByteOrder order) {
    std::vector<uint8_t> out = z64;
    if (order == RomByteOrder::V64) {
        for (std::size_t i = 0; i + 1 < out.size(); i += 2) std::swap(out[i], out[i + 1]);
    } else if (order == RomByteOrder::N64) {
        for (std::size_t i = 0; i + 3 < out.size(); i += 4) {
            std::swap(out[i], out[i + 3]);
            std::swap(out[i + 1], out[i + 2]);
        }
    }
    return out;
}

namespace {
std::vector<uint8_t> compress(const std::vector<uint8_t>& data, int level, int window_bits, int strategy) {
    z_stream zs{};
    if (deflateInit2(&zs, level, Z_DEFLATED, window_bits, 8, strategy) != Z_OK) throw std::runtime_error("deflateInit2");
    std::vector<uint8_t> out(deflateBound(&zs, data.size()) + 16);
    zs.next_in = const_cast<Bytef*>(data.data());
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    const int rc = ::deflate(&zs, Z_FINISH);
    deflateEnd(&zs);
    if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(zs.total_out);
    return out;
}
}  // namespace

std::vector<uint8_t> zlib_compress(const std::vector<uint8_t>& data, int level) { return compress(data, level, 15, Z_DEFAULT_STRATEGY); }

std::vector<uint8_t> deflate_raw_compress(const std::vector<uint8_t>& data, int level, int strategy) {
    return compress(data, level, -15, strategy);
}

}  // namespace testkit
