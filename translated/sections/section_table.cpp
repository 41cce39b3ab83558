// The section table: four code sections whose function lists come from the routine
// registry.
#include <mutex>
#include <vector>

#include "dedara/registry.h"
#include "translated/sections.h"

namespace bmk::translated {

namespace {
// `entries` points into the vectors of `funcs`, so both live in one object and the vectors must
// not change once the entries are filled.
struct Table {
    std::once_flag once;
    std::vector<dedara::FuncEntry> funcs[kNumSections];
    dedara::SectionTableEntry entries[kNumSections];
};
Table& table() {
    static Table t;
    return t;
}
const int32_t kSectionByOverlay[1] = {-1};
}  // namespace

dedara::SectionTableData section_table() {
    Table& t = table();
    // The lists are built on the first call, from the routines registered by then; later calls,
    // from whichever thread, return the same arrays. The returned pointers refer to static
    // storage, so the caller frees nothing.
    std::call_once(t.once, [&t] {
        for (uint32_t i = 0; i < kNumSections; ++i) {
            const SectionSpan& s = kSectionSpans[i];
            t.funcs[i] = dedara::build_function_list(i, s.ram, s.size);
            t.entries[i] = dedara::SectionTableEntry{s.rom, s.ram, s.size, t.funcs[i].data(), t.funcs[i].size(),
                                                     nullptr, 0, i};
        }
    });
    return dedara::SectionTableData{t.entries, kNumSections, kNumSections};
}

dedara::OverlaySectionTable overlay_section_table() { return {kSectionByOverlay, 1}; }

}  // namespace bmk::translated
