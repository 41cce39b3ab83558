// Mod code handles over a native library or over code generated at load time, and the
// mod's native libraries.
#include "dedara/mods/code_handle.h"

#include <fmt/format.h>

#include <system_error>
#include <utility>

#include "Z64Ediviv/live_generator.h"
#include "Z64Ediviv/translator.h"
#include "dedara/mods/entry.h"
#include "dedara/mods/events.h"
#include "dedara/mods/hooks.h"
#include "dedara/sections.h"
#include "n64os/threads.h"
#include "platform/dynamic_library.h"

namespace dedara::mods {

namespace {

int64_t status_read(const DedaraContext* ctx) { return cop0_status_read(ctx); }
void status_write(DedaraContext* ctx, uint32_t value) { cop0_status_write(ctx, value); }
void switch_error_link(const char* func, uint32_t jump, uint32_t table) { switch_error(func, jump, table); }
void do_break_link(uint32_t address) { do_break(address); }
Func* get_function_link(uint32_t address) { return get_function(address); }
void pause_link(uint8_t* rdram) { n64os::idle_loop(rdram); }

std::string reference_error(uint16_t section, uint32_t offset) {
    return fmt::format("section: {:x} func offset: 0x{:x}", section, offset);
}

// Whether a library name from a manifest names a file in the package's folder itself.
bool library_name_is_plain(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        if (c == '/' || c == '\\' || c == '\0') return false;
    }
    return true;
}

// Whether `path`, with every link followed, lies inside `folder`, with links followed.
bool resolves_inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::weakly_canonical(path, ec);
    if (ec) return false;
    const std::filesystem::path real_folder = std::filesystem::weakly_canonical(folder, ec);
    if (ec) return false;
    return real.parent_path() == real_folder;
}

}  // namespace

ModCodeLinks runtime_code_links(uint32_t base_event_index) {
    ModCodeLinks links;
    links.base_event_index = base_event_index;
    links.trigger_event = &dedara_trigger_event;
    links.get_function = &get_function_link;
    links.cop0_status_write = &status_write;
    links.cop0_status_read = &status_read;
    links.switch_error = &switch_error_link;
    links.do_break = &do_break_link;
    links.reference_section_addresses = section_address_table();
    return links;
}

// --- native libraries -------------------------------------------------------------------

NativeLibrary::~NativeLibrary() { platform::close_dynamic_library(module_); }

NativeLibrary::NativeLibrary(NativeLibrary&& other) noexcept
    : module_(std::exchange(other.module_, nullptr)), api_version_(other.api_version_) {}

NativeLibrary& NativeLibrary::operator=(NativeLibrary&& other) noexcept {
    if (this != &other) {
        platform::close_dynamic_library(module_);
        module_ = std::exchange(other.module_, nullptr);
        api_version_ = other.api_version_;
    }
    return *this;
}

void* NativeLibrary::symbol(const std::string& name) const {
    return platform::dynamic_library_symbol(module_, name.c_str());
}

NativeLibrary open_native_library(const std::filesystem::path& path) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) return NativeLibrary{};
    std::string error;
    void* module = platform::open_dynamic_library(absolute.string(), error);
    if (!module) return NativeLibrary{};
    int32_t version = -1;
    if (const void* word = platform::dynamic_library_symbol(module, "dedara_api_version"))
        version = static_cast<int32_t>(*static_cast<const uint32_t*>(word));
    return NativeLibrary{module, version};
}

CodeModStatus load_native_library(ModEntry& mod, const ModNativeLibrary& library, std::string& error_param) {
    const std::string file_name = library.name + ".so";
    const std::filesystem::path folder = mod.manifest.mod_root_path.parent_path();
    const std::filesystem::path path = folder / file_name;
    NativeLibrary opened;
    if (library_name_is_plain(library.name) && resolves_inside(path, folder)) opened = open_native_library(path);
    mod.native_libraries.push_back(std::move(opened));
    const NativeLibrary& lib = mod.native_libraries.back();
    if (!lib.loaded()) {
        error_param = file_name;
        return CodeModStatus::FailedToLoadNativeLibrary;
    }
    std::string version_param;
    const CodeModStatus version = check_mod_api_version(lib.api_version(), version_param);
    if (version != CodeModStatus::Good) {
        error_param = file_name;
        if (!version_param.empty()) error_param += ":" + version_param;
        return version;
    }
    for (const std::string& name : library.function_names) {
        if (mod.native_exports_by_name.contains(name)) {
            error_param = name;
            return CodeModStatus::DuplicateExport;
        }
        void* address = lib.symbol(name);
        if (!address) {
            error_param = library.name + ":" + name;
            return CodeModStatus::FailedToFindNativeExport;
        }
        mod.native_exports_by_name.emplace(name, reinterpret_cast<Func*>(address));
    }
    return CodeModStatus::Good;
}

// --- reference functions ----------------------------------------------------------------

std::unordered_map<Func*, Func*>& reference_function_redirects() {
    static std::unordered_map<Func*, Func*> redirects;
    return redirects;
}

Func* find_reference_function(uint16_t section, uint32_t offset) {
    Func* func = get_section_function(section, offset);
    if (!func) return nullptr;
    const auto& redirects = reference_function_redirects();
    auto it = redirects.find(func);
    return it == redirects.end() ? func : it->second;
}

// --- native-library handle --------------------------------------------------------------

DynamicLibraryCodeHandle::DynamicLibraryCodeHandle(const std::filesystem::path& library_path,
                                                   const DedarailerContext& context, const ModCodeLinks& links)
    : library_(open_native_library(library_path)),
      num_imports_(context.import_symbols.size()),
      num_sections_(context.sections.size()) {
    if (!library_.loaded()) {
        good_ = false;
        return;
    }
    functions_.resize(context.functions.size());
    for (std::size_t i = 0; i < context.functions.size(); ++i) {
        const std::string& name = context.functions[i].name;
        void* address = library_.symbol(name.empty() ? "mod_func_" + std::to_string(i) : name);
        if (!address) {
            good_ = false;
            return;
        }
        functions_[i] = reinterpret_cast<Func*>(address);
    }
    auto find = [&](const char* name) {
        void* address = library_.symbol(name);
        if (!address) good_ = false;
        return address;
    };
    imported_funcs_ = static_cast<Func**>(find("imported_funcs"));
    reference_symbol_funcs_ = static_cast<Func**>(find("reference_symbol_funcs"));
    base_event_index_ = static_cast<uint32_t*>(find("base_event_index"));
    auto* trigger = static_cast<decltype(links.trigger_event)*>(find("dedara_trigger_event"));
    auto* lookup = static_cast<decltype(links.get_function)*>(find("get_function"));
    auto* write = static_cast<decltype(links.cop0_status_write)*>(find("cop0_status_write"));
    auto* read = static_cast<decltype(links.cop0_status_read)*>(find("cop0_status_read"));
    auto* switch_fail = static_cast<decltype(links.switch_error)*>(find("switch_error"));
    auto* break_fail = static_cast<decltype(links.do_break)*>(find("do_break"));
    auto* sections = static_cast<const int32_t**>(find("reference_section_addresses"));
    section_addresses_ = static_cast<uint32_t*>(find("section_addresses"));
    if (!good_) return;
    *base_event_index_ = links.base_event_index;
    *trigger = links.trigger_event;
    *lookup = links.get_function;
    *write = links.cop0_status_write;
    *read = links.cop0_status_read;
    *switch_fail = links.switch_error;
    *break_fail = links.do_break;
    *sections = links.reference_section_addresses;
}

void DynamicLibraryCodeHandle::set_imported_function(std::size_t import_index, Func* func) {
    if (imported_funcs_ && import_index < num_imports_) imported_funcs_[import_index] = func;
}

CodeModStatus DynamicLibraryCodeHandle::populate_reference_symbols(const DedarailerContext& context,
                                                                   std::string& error_param) {
    std::size_t k = 0;
    for (const ContextSection& section : context.sections) {
        for (const ContextReloc& reloc : section.relocs) {
            if (reloc.type != RelocType::Jump26 || !reloc.reference_symbol) continue;
            if (reloc.target_section == kSectionEvent || reloc.target_section == kSectionImport) continue;
            Func* func = find_reference_function(reloc.target_section, reloc.target_offset);
            if (!func) {
                error_param = reference_error(reloc.target_section, reloc.target_offset);
                return CodeModStatus::InvalidReferenceSymbol;
            }
            if (reference_symbol_funcs_) reference_symbol_funcs_[k] = func;
            ++k;
        }
    }
    return CodeModStatus::Good;
}

uint32_t DynamicLibraryCodeHandle::base_event_index() const { return base_event_index_ ? *base_event_index_ : 0; }

void DynamicLibraryCodeHandle::set_local_section_address(std::size_t section_index, uint32_t address) {
    if (section_addresses_ && section_index < num_sections_) section_addresses_[section_index] = address;
}

Func* DynamicLibraryCodeHandle::get_function_handle(std::size_t function_index) const {
    return function_index < functions_.size() ? functions_[function_index] : nullptr;
}

// --- live handle ------------------------------------------------------------------------

LiveDedarailerCodeHandle::LiveDedarailerCodeHandle(const DedarailerContext& context, const ModCodeLinks& links,
                                                   const std::unordered_map<std::size_t, std::size_t>& entry_hooks,
                                                   const std::unordered_map<std::size_t, std::size_t>& return_hooks,
                                                   std::vector<uint64_t>&& game_section_indices, bool regenerated)
    : base_event_index_(links.base_event_index) {
    if (!regenerated) {
        num_sections_ = context.sections.size();
        local_section_addresses_ = std::make_unique<int32_t[]>(num_sections_ ? num_sections_ : 1);
    }
    Z64Ediviv::LiveGeneratorRuntimeLinks gen_links;
    gen_links.base_event_index = links.base_event_index;
    gen_links.cop0_status_write = links.cop0_status_write;
    gen_links.cop0_status_read = links.cop0_status_read;
    gen_links.switch_error = links.switch_error;
    gen_links.do_break = links.do_break;
    gen_links.get_function = links.get_function;
    gen_links.syscall_handler = nullptr;
    gen_links.pause_handler = &pause_link;
    gen_links.trigger_event = links.trigger_event;
    gen_links.reference_section_addresses = links.reference_section_addresses;
    gen_links.local_section_addresses =
        regenerated ? links.reference_section_addresses : local_section_addresses_.get();
    gen_links.run_hook = &run_hook;
    gen_links.entry_hooks = entry_hooks;
    gen_links.return_hooks = return_hooks;
    gen_links.game_section_indices = std::move(game_section_indices);

    bool translated = true;
    {
        Z64Ediviv::LiveGenerator generator(context.functions.size(), std::move(gen_links));
        std::string scratch;
        for (std::size_t i = 0; i < context.functions.size(); ++i) {
            if (!Z64Ediviv::translate_function(generator, context, i, &scratch, nullptr, true)) {
                translated = false;
                break;
            }
        }
        code_ = std::make_unique<Z64Ediviv::LiveGeneratedCode>(generator.finish());
    }
    good_ = translated && code_->good;
}

LiveDedarailerCodeHandle::~LiveDedarailerCodeHandle() = default;

void LiveDedarailerCodeHandle::set_imported_function(std::size_t import_index, Func* func) {
    if (code_) code_->patch_import(import_index, reinterpret_cast<const void*>(func));
}

CodeModStatus LiveDedarailerCodeHandle::populate_reference_symbols(const DedarailerContext&,
                                                                   std::string& error_param) {
    if (!code_) return CodeModStatus::Good;
    for (std::size_t k = 0; k < code_->num_reference_call_sites(); ++k) {
        const uint64_t key = code_->reference_call_site_key(k);
        const auto section = static_cast<uint16_t>(key & 0xFFFF);
        const auto offset = static_cast<uint32_t>(key >> 32);
        Func* func = find_reference_function(section, offset);
        if (!func) {
            error_param = reference_error(section, offset);
            return CodeModStatus::InvalidReferenceSymbol;
        }
        code_->patch_reference_call_site(k, reinterpret_cast<const void*>(func));
    }
    return CodeModStatus::Good;
}

void LiveDedarailerCodeHandle::set_local_section_address(std::size_t section_index, uint32_t address) {
    if (local_section_addresses_ && section_index < num_sections_)
        local_section_addresses_[section_index] = static_cast<int32_t>(address);
}

Func* LiveDedarailerCodeHandle::get_function_handle(std::size_t function_index) const {
    return code_ ? code_->function_entry(function_index) : nullptr;
}

// --- trampolines ------------------------------------------------------------------------

CodeTrampoline::CodeTrampoline(const void* target, uint64_t word) {
    Z64Ediviv::Trampoline t = Z64Ediviv::make_trampoline(target, word);
    code_ = t.code;
    entry_ = reinterpret_cast<Func*>(t.entry);
}

CodeTrampoline::~CodeTrampoline() {
    Z64Ediviv::Trampoline t;
    t.code = static_cast<Z64Ediviv::kit::ExecutableBlock*>(code_);
    t.entry = reinterpret_cast<void*>(entry_);
    Z64Ediviv::trampoline_free(t);
}

CodeTrampoline::CodeTrampoline(CodeTrampoline&& other) noexcept
    : code_(std::exchange(other.code_, nullptr)), entry_(std::exchange(other.entry_, nullptr)) {}

// --- lookups of a mod -------------------------------------------------------------------

bool get_export_function(const ModEntry& mod, const std::string& name, Func*& out) {
    if (auto it = mod.exports_by_name.find(name); it != mod.exports_by_name.end()) {
        if (!mod.code_handle) return false;
        out = mod.code_handle->get_function_handle(it->second);
        return out != nullptr;
    }
    if (auto it = mod.native_exports_by_name.find(name); it != mod.native_exports_by_name.end()) {
        out = it->second;
        return true;
    }
    return false;
}

bool get_global_event_index(const ModEntry& mod, const std::string& name, uint32_t& out) {
    auto it = mod.events_by_name.find(name);
    if (it == mod.events_by_name.end() || !mod.code_handle) return false;
    out = mod.code_handle->base_event_index() + static_cast<uint32_t>(it->second);
    return true;
}

}  // namespace dedara::mods
