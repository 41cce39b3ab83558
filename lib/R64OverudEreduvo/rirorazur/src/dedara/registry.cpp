// The registry of translated routines from which the section function lists are built.
#include "dedara/registry.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace dedara {

namespace {
struct Registry {
    std::mutex mutex;
    std::vector<RegisteredFunction> functions;
};
// Built on first use, so functions can be registered from static initializers, whatever order
// those run in.
Registry& registry() {
    static Registry r;
    return r;
}
}  // namespace

void register_section_function(const RegisteredFunction& f) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.functions.push_back(f);
}

std::vector<FuncEntry> build_function_list(uint32_t section, uint32_t ram, uint32_t size) {
    std::vector<RegisteredFunction> mine;
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        for (const auto& f : r.functions) {
            if (f.section == section) mine.push_back(f);
        }
    }
    // The duplicate check and the size calculation below look only at the next entry, so both
    // depend on this order.
    std::sort(mine.begin(), mine.end(), [](const auto& a, const auto& b) { return a.vram < b.vram; });
    char msg[256];
    std::vector<FuncEntry> out;
    out.reserve(mine.size());
    for (std::size_t i = 0; i < mine.size(); ++i) {
        const RegisteredFunction& f = mine[i];
        // The first test keeps the subtraction from wrapping. With ram 0x80000400 and size 0x100,
        // 0x800004FC passes at offset 0xFC, while 0x80000500 gives 0x100 and is fatal.
        if (f.vram < ram || f.vram - ram >= size) {
            std::snprintf(msg, sizeof msg, "Function %s at 0x%08X lies outside section %u", f.name, f.vram, section);
            fatal_error(__func__, __LINE__, msg);
        }
        if (i + 1 < mine.size() && mine[i + 1].vram == f.vram) {
            std::snprintf(msg, sizeof msg, "Functions %s and %s share address 0x%08X in section %u", f.name,
                          mine[i + 1].name, f.vram, section);
            fatal_error(__func__, __LINE__, msg);
        }
        uint32_t rom_size = f.rom_size;
        if (rom_size == kSizeToNext) {
            // The last function runs to the end of the section. With functions at 0x80000400 and
            // 0x80000440 in a section ending at 0x80000500, the sizes are 0x40 and 0xC0.
            const uint32_t next = i + 1 < mine.size() ? mine[i + 1].vram : ram + size;
            rom_size = next - f.vram;
        }
        out.push_back(FuncEntry{f.func, f.vram - ram, rom_size});
    }
    return out;
}

// Both section and address must match, as different sections may hold functions at the same
// address. Gives nullptr when none does.
const char* registered_function_name(uint32_t section, uint32_t vram) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    for (const auto& f : r.functions) {
        if (f.section == section && f.vram == vram) return f.name;
    }
    return nullptr;
}

std::vector<RegisteredFunction> registered_functions() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    // Returned as a copy, so the caller can walk it without the lock.
    return r.functions;
}

}  // namespace dedara
