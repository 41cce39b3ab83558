// The configuration and path functions for mods.
#include "dedara/mods/config_exports.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "dedara/heap.h"
#include "dedara/mods.h"
#include "dedara/paths.h"
#include "dedara/rdram.h"
#include "dedara/save.h"
#include "dedara/sections.h"

namespace dedara::mods {

namespace fs = std::filesystem;

namespace {

// Mods call these functions with console-style arguments: addresses arrive in the argument
// registers and results go back through v0 or fpr[0]. Text arguments are copied out of RDRAM into
// host strings, looked up in the mod manager, and returned text goes into a fresh block of the
// emulated heap. Functions that read the mod list directly hold the manager lock while they check
// the index and copy what they need. At startup, register_config_exports ties each function to its
// export name, adding the program's own manager where one is needed.
constexpr uint32_t kKseg0 = 0x80000000u;

// The RDRAM offset of a KSEG0 address, or false when it lies outside the writable RDRAM.
bool rdram_offset_of(int64_t vram, uint32_t& offset) {
    // The cast drops the sign extension of a 64-bit register, and the subtraction wraps for
    // addresses below KSEG0. So 0xFFFFFFFF80001000 gives offset 0x1000, while address 0 gives
    // 0x80000000 and fails the same single comparison.
    offset = static_cast<uint32_t>(vram) - kKseg0;
    return offset < kRdramWritableSize;
}

// Taking an int32_t means a wider register field receives the sign-extended value, the form in
// which 32-bit results and KSEG0 addresses are held.
void set_v0(DedaraContext* ctx, int32_t value) { ctx->v0 = value; }

// Truncation toward zero; a value that has no signed 32-bit form gives 0x80000000, as
// the console's conversion does.
int32_t number_to_s32(double v) {
    // The cast below is undefined outside the int32_t range, so such values are caught first. The
    // lower bound is one below INT32_MIN because -2147483648.9 still truncates to a valid
    // -2147483648.
    if (std::isnan(v) || v <= -2147483649.0 || v >= 2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// A path's absolute UTF-8 form; nothing on a file-system error.
std::optional<std::string> absolute_text(const fs::path& path) {
    // An empty path stands for "no path" here; fs::absolute could otherwise turn it into the
    // current folder.
    if (path.empty()) return std::nullopt;
    std::error_code ec;
    const fs::path abs = fs::absolute(path, ec);
    if (ec) return std::nullopt;
    return abs.string();
}

// Shared end of the path exports: v0 gets the address of a new string, or 0 when there is no path
// or no heap block for it.
void return_path(uint8_t* rdram, DedaraContext* ctx, const fs::path& path) {
    const std::optional<std::string> text = absolute_text(path);
    set_v0(ctx, text ? static_cast<int32_t>(return_mod_string(rdram, *text)) : 0);
}

// Refuses separators of both styles and the two dot names, so an accepted name cannot lead into
// another folder.
bool is_plain_file_name(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of("/\\") == std::string::npos;
}

}  // namespace

// A bad address gives an empty string, the same as an empty text. A text without a terminator is
// cut at kMaxModStringLength or at the end of the writable RDRAM, whichever comes first.
std::string read_mod_string(const uint8_t* rdram, int64_t vram) {
    std::string text;
    uint32_t start = 0;
    if (!rdram_offset_of(vram, start)) return text;
    // The sum is made in 64 bits so that it cannot wrap before it is capped.
    const uint64_t end = std::min<uint64_t>(uint64_t{start} + kMaxModStringLength, kRdramWritableSize);
    for (uint64_t at = start; at < end; ++at) {
        // RDRAM words are kept in host order, so a byte's place within its word is mirrored: the
        // characters at offsets 0x1000 to 0x1003 are read from 0x1003, 0x1002, 0x1001 and 0x1000.
        const char c = static_cast<char>(rdram[static_cast<uint32_t>(at) ^ 3u]);
        if (c == '\0') break;
        text.push_back(c);
    }
    return text;
}

// Gives the KSEG0 address of the copy, or 0 if the heap is not set up or has no room. The block
// belongs to the calling mod, which gives it back through dedara_free_config_string.
uint32_t return_mod_string(uint8_t* rdram, const std::string& text) {
    if (dedara_heap_offset() == 0 || text.size() > kRdramWritableSize) return 0;
    // Rounds up to 16 bytes with room for the terminator: 15 characters take 16 bytes, 16
    // characters take 32. The size check above keeps the cast from cutting off a longer length.
    const uint32_t size = (static_cast<uint32_t>(text.size()) & ~15u) + 16u;
    auto* block = static_cast<uint8_t*>(dedara_heap_alloc_host(rdram, size));
    if (!block) return 0;
    const auto offset = static_cast<uint32_t>(block - rdram);
    // Runs one step past the text to write the terminator, with the same mirrored byte order that
    // read_mod_string uses.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        rdram[(offset + static_cast<uint32_t>(i)) ^ 3u] = i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
    }
    return kKseg0 + offset;
}

void dedara_get_config_u32(ModManager& manager, uint8_t* rdram, DedaraContext* ctx, std::size_t mod_index) {
    const config::ConfigValue value = manager.get_mod_config_value(mod_index, read_mod_string(rdram, ctx->a0));
    int32_t result = 0;
    // Enum values pass through as their number, numbers are truncated and booleans become 0 or 1.
    // A value of another kind, such as a string, leaves 0.
    if (const auto* e = std::get_if<uint32_t>(&value)) result = static_cast<int32_t>(*e);
    else if (const auto* d = std::get_if<double>(&value)) result = number_to_s32(*d);
    else if (const auto* b = std::get_if<bool>(&value)) result = *b ? 1 : 0;
    set_v0(ctx, result);
}

void dedara_get_config_double(ModManager& manager, uint8_t* rdram, DedaraContext* ctx, std::size_t mod_index) {
    const config::ConfigValue value = manager.get_mod_config_value(mod_index, read_mod_string(rdram, ctx->a0));
    double result = 0.0;
    if (const auto* e = std::get_if<uint32_t>(&value)) result = static_cast<double>(*e);
    else if (const auto* d = std::get_if<double>(&value)) result = *d;
    else if (const auto* b = std::get_if<bool>(&value)) result = *b ? 1.0 : 0.0;
    // A floating-point result goes back in register 0 of the floating-point file; v0 is left as it
    // was.
    ctx->fpr[0].d = result;
}

void dedara_get_config_string(ModManager& manager, uint8_t* rdram, DedaraContext* ctx, std::size_t mod_index) {
    const config::ConfigValue value = manager.get_mod_config_value(mod_index, read_mod_string(rdram, ctx->a0));
    const auto* text = std::get_if<std::string>(&value);
    // Options that do not hold text give 0, so a mod must test the address before reading from it.
    set_v0(ctx, text ? static_cast<int32_t>(return_mod_string(rdram, *text)) : 0);
}

void dedara_free_config_string(uint8_t* rdram, DedaraContext* ctx) {
    uint32_t offset = 0;
    // Zero is accepted and ignored, so a mod may hand back the result of a failed string call
    // unchecked.
    if (static_cast<uint32_t>(ctx->a0) == 0 || !rdram_offset_of(ctx->a0, offset)) return;
    dedara_heap_free_host(rdram, rdram + offset);
}

void dedara_get_mod_version(ModManager& manager, uint8_t* rdram, DedaraContext* ctx, std::size_t mod_index) {
    Version version;
    {
        auto lock = lock_mod_manager();
        // An unknown mod leaves all three output words as they were.
        if (mod_index >= manager.opened_mods.size()) return;
        version = manager.get_mod_version(mod_index);
    }
    const int64_t addresses[3] = {ctx->a0, ctx->a1, ctx->a2};
    const uint32_t numbers[3] = {version.major, version.minor, version.patch};
    for (int i = 0; i < 3; ++i) {
        // Each address is checked by itself, so a bad one skips its own number and the others are
        // still written.
        uint32_t offset = 0;
        // Whole aligned words inside the writable RDRAM only.
        if (!rdram_offset_of(addresses[i], offset) || (offset & 3u) != 0) continue;
        // A whole aligned word is copied in host order, without the byte mirroring that strings
        // need.
        std::memcpy(rdram + offset, &numbers[i], 4);
    }
}

void dedara_change_save_file(ModManager& manager, uint8_t* rdram, DedaraContext* ctx, std::size_t mod_index) {
    const std::string name = read_mod_string(rdram, ctx->a0);
    std::string mod_id;
    {
        auto lock = lock_mod_manager();
        if (mod_index >= manager.opened_mods.size()) return;
        // The id is copied under the lock, because it is used below after the lock has been
        // released.
        mod_id = manager.get_mod_id(mod_index);
    }
    // This also stops a name from a bad address, since read_mod_string gives an empty string for
    // it.
    if (!is_plain_file_name(name)) {
        std::fprintf(stderr, "Mod %s may not change the save file to \"%s\": not a plain file name\n", mod_id.c_str(),
                     name.c_str());
        return;
    }
    change_save_file(mod_id, name);
}

void dedara_get_save_file_path(uint8_t* rdram, DedaraContext* ctx) { return_path(rdram, ctx, get_save_file_path()); }

void dedara_get_mod_folder_path(uint8_t* rdram, DedaraContext* ctx) { return_path(rdram, ctx, mods_folder_path()); }

void dedara_get_mod_file_path(ModManager& manager, uint8_t* rdram, DedaraContext* ctx, std::size_t mod_index) {
    fs::path path;
    {
        auto lock = lock_mod_manager();
        // With an unknown index the path stays empty, and return_path turns that into 0.
        if (mod_index < manager.opened_mods.size()) path = manager.get_mod_path(mod_index);
    }
    return_path(rdram, ctx, path);
}

void dedara_is_dependency_met(ModManager& manager, uint8_t* rdram, DedaraContext* ctx, std::size_t mod_index) {
    const std::string id = read_mod_string(rdram, ctx->a0);
    // An index out of range reports NotDeclared, the same as an id the mod never listed.
    DependencyStatus status = DependencyStatus::NotDeclared;
    {
        auto lock = lock_mod_manager();
        if (mod_index < manager.opened_mods.size()) status = manager.get_dependency_status(mod_index, id);
    }
    // The mod receives the numeric value of DependencyStatus, so changing the order of that enum
    // changes what existing mods see.
    set_v0(ctx, static_cast<int32_t>(status));
}

namespace {

// Fits a function that takes a manager to the export signature. The target is a template argument,
// so each instance is a plain function that needs no captured state.
template <void (*F)(ModManager&, uint8_t*, DedaraContext*, std::size_t)>
void over_program_manager(uint8_t* rdram, DedaraContext* ctx, std::size_t mod_index) {
    F(mod_manager(), rdram, ctx, mod_index);
}

}  // namespace

// Functions that depend on the calling mod use register_mod_export and receive its index; the
// others use register_base_export. Mods refer to the quoted names, so renaming one breaks the mods
// that import it.
void register_config_exports() {
    register_mod_export("dedara_get_config_u32", over_program_manager<dedara_get_config_u32>);
    register_mod_export("dedara_get_config_double", over_program_manager<dedara_get_config_double>);
    register_mod_export("dedara_get_config_string", over_program_manager<dedara_get_config_string>);
    register_base_export("dedara_free_config_string", dedara_free_config_string);
    register_mod_export("dedara_get_mod_version", over_program_manager<dedara_get_mod_version>);
    register_mod_export("dedara_change_save_file", over_program_manager<dedara_change_save_file>);
    register_base_export("dedara_get_save_file_path", dedara_get_save_file_path);
    register_base_export("dedara_get_mod_folder_path", dedara_get_mod_folder_path);
    register_mod_export("dedara_get_mod_file_path", over_program_manager<dedara_get_mod_file_path>);
    register_mod_export("dedara_is_dependency_met", over_program_manager<dedara_is_dependency_met>);
}

}  // namespace dedara::mods
