#pragma once
// Game RAM as the diagnostics read and write it: N64 addresses in the direct window
// (0x80000000 + the readable and writable part of the RDRAM reservation) or below
// 0x01000000 through the TLB page table, in RDRAM word order. An access never leaves
// the committed part of the reservation: an unmapped page or any other address reads
// as 0 and takes no write.
#include <cstdint>
#include <optional>

namespace bmk::diagnostics {

enum class RamAddressKind {
    kDirect,       // 0x80000000 .. 0x80000000 + 512 MiB
    kTlb,          // below 0x01000000: mapped or not, decided at each access
    kUnsupported,  // anything else
};
RamAddressKind ram_address_kind(uint32_t address);

// Host offset of a `size`-byte access (1, 2 or 4) at `address`, with the byte (^3) and
// halfword (^2) lanes applied; nothing when the address is unsupported, its TLB page
// unmapped, or the access would end past the committed RDRAM.
std::optional<uint32_t> ram_offset(uint32_t address, uint32_t size);

// Reads (0 when not readable) and writes (false and nothing written when not writable).
uint32_t read_ram_u32(const uint8_t* rdram, uint32_t address);
uint16_t read_ram_u16(const uint8_t* rdram, uint32_t address);
uint8_t read_ram_u8(const uint8_t* rdram, uint32_t address);
bool write_ram(uint8_t* rdram, uint32_t address, uint32_t size, uint32_t value);

}  // namespace bmk::diagnostics
