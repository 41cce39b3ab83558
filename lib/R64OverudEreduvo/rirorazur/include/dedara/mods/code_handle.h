#pragma once
// A code mod's host code and how it is reached: the mod's native libraries, and the code
// handle that owns the code of its MIPS functions, either a native library translated
// ahead of time or code generated at load time by the live recompiler. The linker binds
// imports, reference symbols and section addresses through the handle and takes each mod
// function's host entry from it.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "dedara/calls.h"
#include "dedara/context.h"
#include "dedara/mods/dedarailer_context.h"
#include "dedara/mods/manifest.h"
#include "dedara/mods/status.h"

namespace Z64Ediviv {
struct LiveGeneratedCode;
}

namespace dedara::mods {

struct ModEntry;

// What translated mod code calls in the runtime, and where it reads the game's section
// addresses.
struct ModCodeLinks {
    uint32_t base_event_index = 0;
    void (*trigger_event)(uint8_t* rdram, DedaraContext* ctx, uint32_t event_index) = nullptr;
    Func* (*get_function)(uint32_t address) = nullptr;
    void (*cop0_status_write)(DedaraContext* ctx, uint32_t value) = nullptr;
    int64_t (*cop0_status_read)(const DedaraContext* ctx) = nullptr;
    void (*switch_error)(const char* func, uint32_t jump_address, uint32_t table_address) = nullptr;
    void (*do_break)(uint32_t address) = nullptr;
    const int32_t* reference_section_addresses = nullptr;
};
// The runtime's functions and section-address array, with the given base event index.
ModCodeLinks runtime_code_links(uint32_t base_event_index);

// A host library loaded for a mod. Unloaded when destroyed.
class NativeLibrary {
public:
    NativeLibrary() = default;
    NativeLibrary(void* module, int32_t api_version) : module_(module), api_version_(api_version) {}
    ~NativeLibrary();
    NativeLibrary(NativeLibrary&& other) noexcept;
    NativeLibrary& operator=(NativeLibrary&& other) noexcept;
    NativeLibrary(const NativeLibrary&) = delete;
    NativeLibrary& operator=(const NativeLibrary&) = delete;

    bool loaded() const { return module_ != nullptr; }
    // The value of the library's "dedara_api_version" word; -1 when it exports none.
    int32_t api_version() const { return api_version_; }
    // The address of an export; null when absent (or when the library did not load).
    void* symbol(const std::string& name) const;

private:
    void* module_ = nullptr;
    int32_t api_version_ = -1;
};

// Loads the library at the path made absolute. A path that cannot be made absolute, or a
// library that does not load, gives a library that is not loaded.
NativeLibrary open_native_library(const std::filesystem::path& path);

// Loads one library that the mod's manifest names, "<name>.so" in the folder holding the
// mod's package, and enters its exports in the mod's native exports. The library joins the
// mod's list whether or not it loaded. A name that is empty, "." or "..", or holds "/" or
// "\", and a file that resolves (links followed) outside that folder, are refused as a
// library that does not load.
CodeModStatus load_native_library(ModEntry& mod, const ModNativeLibrary& library, std::string& error_param);

// The host function of a game function named by section index and offset for a reference
// call of mod code: the section's function, or what now stands in for it (a mod's
// replacement, the function translated again with its hooks). Null when there is none.
Func* find_reference_function(uint16_t section, uint32_t offset);
// What stands in for game host functions in reference calls; filled by linking, emptied
// by unloading.
std::unordered_map<Func*, Func*>& reference_function_redirects();

class ModCodeHandle {
public:
    virtual ~ModCodeHandle() = default;
    virtual bool good() const = 0;
    virtual int32_t api_version() const = 0;
    virtual void set_imported_function(std::size_t import_index, Func* func) = 0;
    // Points every call of the code to a game function at that function's host code.
    // InvalidReferenceSymbol names the first that does not exist.
    virtual CodeModStatus populate_reference_symbols(const DedarailerContext& context, std::string& error_param) = 0;
    virtual uint32_t base_event_index() const = 0;
    virtual void set_local_section_address(std::size_t section_index, uint32_t address) = 0;
    // The host entry of function i; null when there is none.
    virtual Func* get_function_handle(std::size_t function_index) const = 0;
};

// Mod code translated ahead of time into a native library ("<package>.so"). The library
// exports every function (by name, else "mod_func_<index>") and eleven variables through
// which it reaches the runtime.
class DynamicLibraryCodeHandle final : public ModCodeHandle {
public:
    DynamicLibraryCodeHandle(const std::filesystem::path& library_path, const DedarailerContext& context,
                             const ModCodeLinks& links);
    bool good() const override { return library_.loaded() && good_; }
    int32_t api_version() const override { return library_.api_version(); }
    void set_imported_function(std::size_t import_index, Func* func) override;
    CodeModStatus populate_reference_symbols(const DedarailerContext& context, std::string& error_param) override;
    uint32_t base_event_index() const override;
    void set_local_section_address(std::size_t section_index, uint32_t address) override;
    Func* get_function_handle(std::size_t function_index) const override;

private:
    bool good_ = true;
    NativeLibrary library_;
    std::vector<Func*> functions_;
    std::size_t num_imports_ = 0;
    std::size_t num_sections_ = 0;
    Func** imported_funcs_ = nullptr;
    Func** reference_symbol_funcs_ = nullptr;
    uint32_t* base_event_index_ = nullptr;
    uint32_t* section_addresses_ = nullptr;
};

// Mod code translated at load time. In regenerated mode it holds game functions translated
// again with calls to their hook slots; their sections' addresses are the game's.
class LiveDedarailerCodeHandle final : public ModCodeHandle {
public:
    LiveDedarailerCodeHandle(const DedarailerContext& context, const ModCodeLinks& links,
                             const std::unordered_map<std::size_t, std::size_t>& entry_hooks,
                             const std::unordered_map<std::size_t, std::size_t>& return_hooks,
                             std::vector<uint64_t>&& game_section_indices, bool regenerated);
    ~LiveDedarailerCodeHandle() override;
    bool good() const override { return good_; }
    int32_t api_version() const override { return 1; }
    void set_imported_function(std::size_t import_index, Func* func) override;
    CodeModStatus populate_reference_symbols(const DedarailerContext& context, std::string& error_param) override;
    uint32_t base_event_index() const override { return base_event_index_; }
    void set_local_section_address(std::size_t section_index, uint32_t address) override;
    Func* get_function_handle(std::size_t function_index) const override;

private:
    uint32_t base_event_index_ = 0;
    std::unique_ptr<Z64Ediviv::LiveGeneratedCode> code_;
    bool good_ = false;
    std::unique_ptr<int32_t[]> local_section_addresses_;
    std::size_t num_sections_ = 0;
};

// A game function that loaded code stands in for: its N64 address and what stood there
// before (the call override and the function-table entry), with the id of the mod that
// replaced it (empty for a function translated again with its hooks).
struct PatchedFunction {
    uint32_t vram = 0;
    CallOverride previous_override;
    Func* previous_entry = nullptr;
    std::string mod_id;
};

// A generated stub calling a host function with a fixed third argument; freed with the
// object.
class CodeTrampoline {
public:
    CodeTrampoline(const void* target, uint64_t word);
    ~CodeTrampoline();
    CodeTrampoline(CodeTrampoline&& other) noexcept;
    CodeTrampoline& operator=(CodeTrampoline&&) = delete;
    CodeTrampoline(const CodeTrampoline&) = delete;
    CodeTrampoline& operator=(const CodeTrampoline&) = delete;
    // Null when the stub could not be generated.
    Func* entry() const { return entry_; }

private:
    void* code_ = nullptr;
    Func* entry_ = nullptr;
};

// A mod's export by name: its translated export first, then its native libraries'.
bool get_export_function(const ModEntry& mod, const std::string& name, Func*& out);
// The global index of a mod's event by name.
bool get_global_event_index(const ModEntry& mod, const std::string& name, uint32_t& out);

}  // namespace dedara::mods
