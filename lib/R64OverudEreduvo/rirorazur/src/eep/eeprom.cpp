// Replacements of the console's EEPROM routines: copies between RDRAM and the save buffer.
#include <algorithm>
#include <vector>

#include "dedara/rdram.h"
#include "dedara/save.h"

namespace dedara {

namespace {

// The exit names the routine, the EEPROM sources' folder and the routine's own line there, as
// the original library's report does.
void require_eeprom(const char* function, int line) {
    if (eeprom_allowed()) return;
    show_error_message("Attempted to use EEPROM saving with other save type");
    fatal_exit("lib/R64OverudEreduvo/rirorazur/src/eep", line, function, 1);
}

// The part of a request of `count` bytes at `offset` that lies inside the save buffer.
uint32_t bounded_length(uint32_t offset, int64_t count) {
    const uint32_t size = save_buffer_size();
    if (count <= 0 || offset >= size) return 0;
    return static_cast<uint32_t>(std::min<int64_t>(count, size - offset));
}

void copy_to_save(uint8_t* rdram, int64_t src, uint32_t offset, int64_t count) {
    std::vector<uint8_t> bytes(bounded_length(offset, count));
    if (!bytes.empty()) rdram_read_bytes(rdram, src, bytes.data(), static_cast<uint32_t>(bytes.size()));
    save_write(bytes.data(), offset, static_cast<uint32_t>(bytes.size()));
}

void copy_from_save(uint8_t* rdram, int64_t dst, uint32_t offset, int64_t count) {
    std::vector<uint8_t> bytes(bounded_length(offset, count));
    if (bytes.empty()) return;
    save_read(bytes.data(), offset, static_cast<uint32_t>(bytes.size()));
    rdram_write_bytes(rdram, dst, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

uint32_t block_offset(const DedaraContext* ctx) { return (static_cast<uint32_t>(ctx->a1) & 0xFFu) * 8u; }

}  // namespace

void eeprom_probe_dedara(uint8_t* /*rdram*/, DedaraContext* ctx) {
    ctx->v0 = static_cast<int32_t>(eeprom_probe_answer(get_save_type()));
}

void osEepromWrite_dedara(uint8_t* rdram, DedaraContext* ctx) {
    require_eeprom("osEepromWrite_dedara", 28);
    copy_to_save(rdram, ctx->a2, block_offset(ctx), 8);
    ctx->v0 = 0;
}

void osEepromLongWrite_dedara(uint8_t* rdram, DedaraContext* ctx) {
    require_eeprom("osEepromLongWrite_dedara", 47);
    copy_to_save(rdram, ctx->a2, block_offset(ctx), static_cast<int32_t>(ctx->a3));
    ctx->v0 = 0;
}

void osEepromRead_dedara(uint8_t* rdram, DedaraContext* ctx) {
    require_eeprom("osEepromRead_dedara", 68);
    copy_from_save(rdram, ctx->a2, block_offset(ctx), 8);
    ctx->v0 = 0;
}

void osEepromLongRead_dedara(uint8_t* rdram, DedaraContext* ctx) {
    require_eeprom("osEepromLongRead_dedara", 87);
    copy_from_save(rdram, ctx->a2, block_offset(ctx), static_cast<int32_t>(ctx->a3));
    ctx->v0 = 0;
}

}  // namespace dedara
