#pragma once
// The game's four translated code sections.
#include <cstdint>

#include "dedara/sections.h"

namespace bmk::translated {

// Slot of each section in the section table (also its index in the section-address array).
enum SectionIndex : uint32_t {
    kSectionBoot = 0,
    kSectionResident = 1,
    kSectionFrontEnd = 2,
    kSectionFight = 3,
};

struct SectionSpan {
    uint32_t rom;
    uint32_t ram;
    uint32_t size;
};

inline constexpr SectionSpan kSectionSpans[4] = {
    {0x1000u, 0x80000400u, 0x6EC0u},       // boot segment
    {0xC00000u, 0x8000F960u, 0x3A7A0u},    // resident code and library routines
    {0xC3A7A0u, 0x801ACB20u, 0xE8B40u},    // front-end overlay
    {0xD232E0u, 0x801AD900u, 0x259C0u},    // fight overlay
};
inline constexpr uint32_t kNumSections = 4;

// Builds the section table from the registered routines (once; later calls return the
// same table) and returns it ready for register_code_sections.
dedara::SectionTableData section_table();
dedara::OverlaySectionTable overlay_section_table();

}  // namespace bmk::translated
