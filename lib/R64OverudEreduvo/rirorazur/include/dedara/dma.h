#pragma once
// Cartridge DMA. The console moves cartridge data through the peripheral interface and
// waits for a completion message; here the transfer happens at once, inside the request,
// from the ROM image or the save memory. The completion message goes through the OS
// layer (`do_dma`, in the runtime's OS part); this header holds the transfer itself.
#include <cstdint>

namespace dedara {

// Physical device addresses: the cartridge ROM from 0x10000000 (ROM image offset =
// address - 0x10000000), the save area from 0x08000000 to 0x0FFFFFFF (save offset =
// address - 0x08000000); anything lower is an unknown region.
inline constexpr uint32_t kCartRomBase = 0x10000000u;
inline constexpr uint32_t kCartSaveBase = 0x08000000u;
inline constexpr uint32_t kDmaRead = 0;  // device to RDRAM; any other value writes

// Copies `size` bytes of the ROM image from `device_address` - 0x10000000 to RDRAM at
// `rdram_address`, byte by byte in the console's order. Bytes past the end of the image
// read as zero. Posts nothing.
void rom_copy_to_rdram(uint8_t* rdram, int64_t rdram_address, uint32_t device_address, uint32_t size);

// The transfer of one PI request: a ROM read, a save-area read or write, or a request to
// an unknown region (a warning on stderr, nothing copied). True when the completion
// message is due (every transfer but the unknown region). A ROM write raises
// std::runtime_error("ROM DMA write unimplemented"); a save-area transfer under a save
// type without SRAM ends the process with status 1.
bool pi_dma_transfer(uint8_t* rdram, int64_t rdram_address, uint32_t device_address, uint32_t size,
                     uint32_t direction);

}  // namespace dedara
