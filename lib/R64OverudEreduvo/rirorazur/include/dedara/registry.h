#pragma once
// The registry of translated routines: every routine and registered extra entry has one
// canonical name and one N64 address in one code section. Section function lists are
// built from it.
#include <cstdint>
#include <string>
#include <vector>

#include "dedara/context.h"
#include "dedara/sections.h"

namespace dedara {

// Size marker: the entry's size is the distance to the next registered entry of the
// same section (the last one: to the section's end).
inline constexpr uint32_t kSizeToNext = 0xFFFFFFFFu;

struct RegisteredFunction {
    uint32_t section;   // section index (slot in the section table)
    uint32_t vram;
    Func* func;
    uint32_t rom_size;  // 0 for a replacement of a console OS routine, kSizeToNext for "to next"
    const char* name;
    const char* source = nullptr;  // the source file that registers it, as the compiler named it
};

void register_section_function(const RegisteredFunction& f);

// The function list of one section, ordered by offset, sizes resolved. Fatal when two
// entries claim one address or an entry lies outside [ram, ram + size).
std::vector<FuncEntry> build_function_list(uint32_t section, uint32_t ram, uint32_t size);

// Canonical name of the routine registered at vram in `section`, or null.
// Only the tests call these two: to name and list the registered routines.
const char* registered_function_name(uint32_t section, uint32_t vram);
std::vector<RegisteredFunction> registered_functions();

struct FunctionRegistrar {
    FunctionRegistrar(uint32_t section, uint32_t vram, Func* func, uint32_t rom_size, const char* name,
                      const char* source = nullptr) {
        register_section_function(RegisteredFunction{section, vram, func, rom_size, name, source});
    }
};

}  // namespace dedara

#define DEDARA_PP_CAT2(a, b) a##b
#define DEDARA_PP_CAT(a, b) DEDARA_PP_CAT2(a, b)

// Registers a routine in a section's function list:
//   DEDARA_REGISTER(kSectionBoot, 0x80000400, 0x40, boot_entry);
#define DEDARA_REGISTER(section, vram, size, fn)                                             \
    static ::dedara::FunctionRegistrar DEDARA_PP_CAT(dedara_registrar_, __LINE__){             \
        static_cast<uint32_t>(section), static_cast<uint32_t>(vram), &fn, static_cast<uint32_t>(size), #fn, __FILE__}
