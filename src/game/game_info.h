#pragma once
// The one game this program carries: its identity and the digests of the supported
// cartridge image (US release, revision 2). The digests are build settings
// (BMK_ROM_XXH3, BMK_ROM_SHA1) taken from that image.
#include <cstdint>

#ifndef BMK_ROM_XXH3
#define BMK_ROM_XXH3 0x0ull
#endif
#ifndef BMK_ROM_SHA1
#define BMK_ROM_SHA1 "0000000000000000000000000000000000000000"
#endif

namespace bmk::game {

inline constexpr const char* kGameId = "bmk.us";
inline constexpr const char* kInternalName = "Brawlmark";
inline constexpr const char* kDisplayName = "Brawlmark";
inline constexpr uint64_t kEntrypointVram = 0xFFFFFFFF80000400ull;
inline constexpr int32_t kSaveType = 1;  // 4 Kbit EEPROM
inline constexpr uint64_t kRomHash = BMK_ROM_XXH3;
inline constexpr const char* kRomSha1 = BMK_ROM_SHA1;
inline constexpr const char* kVersionText = "0.4.1";

}  // namespace bmk::game
