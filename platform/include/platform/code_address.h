#pragma once
// Names for host code addresses without touching the heap: the module comes from
// /proc/self/maps, the symbol from the module file's ELF symbol table (mapped
// read-only), and C++ names are demangled by a small allocation-free demangler.
// Safe to use from a signal handler; one resolver must not be used by two threads
// at once.
#include <cstddef>
#include <cstdint>

namespace platform {

struct CodeAddress {
    char module[256];          // file name of the module, "?" when none holds the address
    uint64_t module_offset;    // address minus the module's load address (0 when none)
    char symbol[256];          // demangled name; empty when the module has none for it
    uint64_t symbol_offset;    // address minus the symbol's start
};

class CodeAddressResolver {
public:
    CodeAddressResolver() = default;
    ~CodeAddressResolver();
    CodeAddressResolver(const CodeAddressResolver&) = delete;
    CodeAddressResolver& operator=(const CodeAddressResolver&) = delete;

    // Re-reads the process's mappings; call once per report.
    void refresh();
    // `lookup_before`: look the symbol up at address - 1 (for return addresses, whose
    // call may be the last instruction of the function).
    void describe(uint64_t address, bool lookup_before, CodeAddress& out);
    // Unmaps the module file kept from the last lookup.
    void release();

private:
    bool find_mapping(uint64_t address, const char** path, size_t* path_len,
                      uint64_t* start, uint64_t* file_offset, uint64_t* load_base) const;
    bool open_image(const char* path, size_t path_len);
    bool find_symbol(uint64_t file_offset, CodeAddress& out, bool lookup_before) const;

    static constexpr size_t kMapsCapacity = 512 * 1024;
    char maps_[kMapsCapacity];
    size_t maps_len_ = 0;
    char image_path_[512] = {};
    const uint8_t* image_ = nullptr;
    size_t image_size_ = 0;
};

// Demangles the function name of an Itanium C++ symbol without its parameters
// ("_ZN3bmk5crashEv" -> "bmk::crash"); clone suffixes are kept as " [clone .cold]".
// Names that are not mangled are copied. Returns false (and leaves `out` with the
// mangled name) for forms it does not handle: templates, operators, substitutions,
// local names.
bool demangle_function_name(const char* mangled, char* out, size_t capacity);

}  // namespace platform
