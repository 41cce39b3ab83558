/*
 * Turns N64 addresses into host offsets and does small reads and writes there. Each access goes
 * through ram_offset, which classifies the address, resolves it directly or through the TLB page
 * table, checks the bounds and picks the lane. The typed functions then only copy bytes, or give 0
 * or false when there is no offset.
 */
#include "diagnostics/ram_access.h"

#include <cstring>

#include "dedara/rdram.h"

namespace bmk::diagnostics {
namespace {

constexpr uint32_t kDirectBase = 0x80000000u;
constexpr uint32_t kTlbLimit = 0x01000000u;

// Words are kept in host order, so smaller accesses flip the low address bits: the byte at
// 80000001 is at offset 1 ^ 3 = 2, the halfword at 80000002 at offset 0.
uint32_t lane_of(uint32_t size) { return size == 1 ? 3u : size == 2 ? 2u : 0u; }

}  // namespace

RamAddressKind ram_address_kind(uint32_t address) {
    if (address >= kDirectBase && address - kDirectBase < dedara::kRdramWritableSize) return RamAddressKind::kDirect;
    if (address < kTlbLimit) return RamAddressKind::kTlb;
    return RamAddressKind::kUnsupported;
}

// The size is compared with the room left after the offset, because offset + size could wrap.
std::optional<uint32_t> ram_offset(uint32_t address, uint32_t size) {
    uint32_t offset = 0;
    switch (ram_address_kind(address)) {
        case RamAddressKind::kDirect: offset = address - kDirectBase; break;
        case RamAddressKind::kTlb: {
            // Pages are 4 KiB, and addresses of this kind lie below 0x01000000, so the index is at
            // most 0xFFF.
            const int32_t page = dedara::tlb_page_table.slot[address >> 12];
            if (page < 0) return std::nullopt;
            offset = static_cast<uint32_t>(page) + (address & 0xFFFu);
            break;
        }
        case RamAddressKind::kUnsupported: return std::nullopt;
    }
    // The lanes keep an access inside its aligned word; the writable size is a multiple of 4.
    if (offset >= dedara::kRdramWritableSize || dedara::kRdramWritableSize - offset < size) return std::nullopt;
    return offset ^ lane_of(size);
}

uint32_t read_ram_u32(const uint8_t* rdram, uint32_t address) {
    const auto offset = ram_offset(address, 4);
    if (!offset) return 0;
    uint32_t v;
    std::memcpy(&v, rdram + *offset, 4);
    return v;
}

uint16_t read_ram_u16(const uint8_t* rdram, uint32_t address) {
    const auto offset = ram_offset(address, 2);
    if (!offset) return 0;
    uint16_t v;
    std::memcpy(&v, rdram + *offset, 2);
    return v;
}

uint8_t read_ram_u8(const uint8_t* rdram, uint32_t address) {
    const auto offset = ram_offset(address, 1);
    return offset ? rdram[*offset] : 0;
}

bool write_ram(uint8_t* rdram, uint32_t address, uint32_t size, uint32_t value) {
    const auto offset = ram_offset(address, size);
    if (!offset) return false;
    if (size == 1) {
        rdram[*offset] = static_cast<uint8_t>(value);
    } else if (size == 2) {
        const uint16_t v = static_cast<uint16_t>(value);
        std::memcpy(rdram + *offset, &v, 2);
    } else {
        std::memcpy(rdram + *offset, &value, 4);
    }
    return true;
}

}  // namespace bmk::diagnostics
