// Cartridge DMA transfers: the ROM image and the save memory copied to and from RDRAM in
// the console's byte order, four bytes at a time where RDRAM alignment allows.
#include "dedara/dma.h"

#include <cstdio>
#include <mutex>
#include <span>
#include <stdexcept>
#include <vector>

#include "dedara/rdram.h"
#include "dedara/rom.h"
#include "dedara/save.h"

namespace dedara {

namespace {

// A transfer is routed by its device address: at or above the ROM base it copies out of the loaded
// image, from the save base up to there it passes through one shared buffer to or from save
// memory, and below that it is refused with a warning. pi_dma_transfer makes the choice and leaves
// the bytes to the two copy helpers, one for each direction. The mutex is held for a whole save
// transfer, so two at once cannot mix their bytes in the buffer; ROM copies do not take it.
struct SaveTransfer {
    std::mutex mutex;
    std::vector<uint8_t> buffer;  // resized for every save-area transfer
};
SaveTransfer& save_transfer() {
    static SaveTransfer t;
    return t;
}

uint8_t rom_byte(std::span<const uint8_t> rom, uint64_t offset) { return offset < rom.size() ? rom[offset] : 0; }

// Copies `size` bytes of `src` (zero past `src_size`) to RDRAM.
void copy_to_rdram(uint8_t* rdram, int64_t address, const uint8_t* src, uint64_t src_size, uint64_t src_offset,
                   uint32_t size) {
    const std::span<const uint8_t> bytes(src, src_size);
    uint32_t k = 0;
    // Single bytes go first until the RDRAM address is a multiple of 4. An address ending in 6
    // with size 9 takes 2 bytes here, one word of 4, then 3 bytes in the last loop.
    while (k < size && (static_cast<uint32_t>(address + k) & 3u) != 0) {
        sb(rdram, address + k, rom_byte(bytes, src_offset + k));
        ++k;
    }
    // k never passes size, so this subtraction cannot wrap, whereas k + 4 could overflow for a
    // size near the 32-bit limit.
    while (size - k >= 4) {
        const uint64_t o = src_offset + k;
        uint32_t w;
        // A word that straddles the end of the source is built bytewise: with 6 source bytes, the
        // word at offset 4 is two real bytes and two zeros.
        if (o + 4 <= src_size) {
            w = (uint32_t{src[o]} << 24) | (uint32_t{src[o + 1]} << 16) | (uint32_t{src[o + 2]} << 8) | src[o + 3];
        } else {
            w = (uint32_t{rom_byte(bytes, o)} << 24) | (uint32_t{rom_byte(bytes, o + 1)} << 16) |
                (uint32_t{rom_byte(bytes, o + 2)} << 8) | rom_byte(bytes, o + 3);
        }
        sw(rdram, address + k, w);
        k += 4;
    }
    for (; k < size; ++k) sb(rdram, address + k, rom_byte(bytes, src_offset + k));
}

// The caller provides at least `size` bytes at `dst`; the first byte of each word comes from its
// top bits, mirroring copy_to_rdram.
void copy_from_rdram(const uint8_t* rdram, int64_t address, uint8_t* dst, uint32_t size) {
    uint32_t k = 0;
    while (k < size && (static_cast<uint32_t>(address + k) & 3u) != 0) {
        dst[k] = lbu(rdram, address + k);
        ++k;
    }
    while (size - k >= 4) {
        const uint32_t w = lwu(rdram, address + k);
        dst[k] = static_cast<uint8_t>(w >> 24);
        dst[k + 1] = static_cast<uint8_t>(w >> 16);
        dst[k + 2] = static_cast<uint8_t>(w >> 8);
        dst[k + 3] = static_cast<uint8_t>(w);
        k += 4;
    }
    for (; k < size; ++k) dst[k] = lbu(rdram, address + k);
}

}  // namespace

void rom_copy_to_rdram(uint8_t* rdram, int64_t rdram_address, uint32_t device_address, uint32_t size) {
    const std::span<const uint8_t> rom = get_rom();
    // Below the ROM base the unsigned subtraction would wrap, so an offset far past the image is
    // used instead and the whole copy reads as zeros.
    const uint64_t offset = device_address >= kCartRomBase ? device_address - kCartRomBase : uint64_t{1} << 40;
    copy_to_rdram(rdram, rdram_address, rom.data(), rom.size(), offset, size);
}

bool pi_dma_transfer(uint8_t* rdram, int64_t rdram_address, uint32_t device_address, uint32_t size,
                     uint32_t direction) {
    const bool read = direction == kDmaRead;
    if (device_address >= kCartRomBase) {
        if (!read) throw std::runtime_error("ROM DMA write unimplemented");
        rom_copy_to_rdram(rdram, rdram_address, device_address, size);
        return true;
    }
    if (device_address < kCartSaveBase) {
        std::fprintf(stderr, "[WARN] PI DMA %s unknown region, phys address 0x%08X\n",
                     read ? "read from" : "write to", device_address);
        std::fflush(stderr);
        return false;
    }
    if (!sram_allowed()) {
        show_error_message("Attempted to use SRAM saving with other save type");
        fatal_exit(__FILE__, __LINE__, "do_dma", 1);
    }
    const uint32_t offset = device_address - kCartSaveBase;
    auto& t = save_transfer();
    std::lock_guard lock(t.mutex);
    // Bytes past the end of the save memory read as zero rather than as leftovers of an
    // earlier transfer.
    t.buffer.assign(size, 0);
    if (read) {
        save_read(t.buffer.data(), offset, size);
        copy_to_rdram(rdram, rdram_address, t.buffer.data(), t.buffer.size(), 0, size);
    } else {
        copy_from_rdram(rdram, rdram_address, t.buffer.data(), size);
        save_write(t.buffer.data(), offset, size);
    }
    return true;
}

}  // namespace dedara
