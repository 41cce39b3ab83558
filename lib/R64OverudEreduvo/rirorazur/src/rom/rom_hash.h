#pragma once
// XXH3-64 (seed 0) of ROM images, and reordering a byte-swapped image to cartridge order
// while hashing it. Both take the processor's widest vectors: the system's xxhash library
// is built for the baseline instruction set only.
#include <cstddef>
#include <cstdint>

namespace dedara::rom_hash {

uint64_t hash(const uint8_t* bytes, std::size_t size);

// Reorders `size` bytes (a multiple of 4) in place, 16-bit pairs swapped (`swap16`) or
// 32-bit words reversed, and gives the XXH3-64 of the result.
uint64_t reorder_and_hash(uint8_t* bytes, std::size_t size, bool swap16);

// Reorders only.
void reorder(uint8_t* bytes, std::size_t size, bool swap16);

// The baseline forms, which the two above take when the processor lacks AVX2; any
// processor may run them.
uint64_t reorder_and_hash_baseline(uint8_t* bytes, std::size_t size, bool swap16);
void reorder_baseline(uint8_t* bytes, std::size_t size, bool swap16);

// The AVX2 forms, only to be called when the processor has AVX2 (rom_hash_avx2.cpp).
uint64_t hash_avx2(const uint8_t* bytes, std::size_t size);
uint64_t reorder_and_hash_avx2(uint8_t* bytes, std::size_t size, bool swap16);
void reorder_avx2(uint8_t* bytes, std::size_t size, bool swap16);

}  // namespace dedara::rom_hash
