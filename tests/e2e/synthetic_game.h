#pragma once
// The synthetic cartridge both the end-to-end program and its test build.
#include <cstdint>
#include <vector>

namespace e2e {

std::vector<uint8_t> synthetic_cartridge();
uint64_t synthetic_cartridge_hash();

}  // namespace e2e
