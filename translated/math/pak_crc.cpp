// Check value of a 32-byte block: the block and one zero byte fed bit by bit through an
// 8-bit register with generator 0x85.
#include "translated/math/pak_crc.h"

#include "dedara/kit.h"
#include "float_util.h"
#include "translated/sections.h"

namespace bmk::translated {

void contpak_crc8(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800412C0);
    int64_t p = math_detail::addr_of(ctx->a0);
    uint32_t crc = 0;
    for (int i = 0; i <= 32; ++i, ++p) {
        const uint32_t byte = i < 32 ? dedara::lbu(rdram, p) : 0u;
        for (int j = 7; j >= 0; --j) {
            const uint32_t x = (crc & 0x80u) ? 0x85u : 0u;
            crc = ((crc << 1) & 0xFFu) | ((byte >> j) & 1u);
            crc ^= x;
        }
    }
    ctx->a0 = p;
    ctx->v0 = static_cast<int32_t>(crc);
}

DEDARA_REGISTER(kSectionResident, 0x800412C0, dedara::kSizeToNext, contpak_crc8);

}  // namespace bmk::translated
