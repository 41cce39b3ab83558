// The register records that fight_init and fight_frame keep on the game stack so that
// they can hand their caller back every register as it was.
#include "fight_kit.h"

namespace bmk::translated::fight {

namespace {
// Word offsets of the 32-bit general-register record.
constexpr uint32_t kRaOffset = 0u;
constexpr uint32_t kSpOffset = 120u;
constexpr uint32_t kFpOffset = 124u;
constexpr int kLastPlain = 28;  // at (1) to gp (28) follow the return address in order
}  // namespace

void save_general_registers(uint8_t* rdram, const DedaraContext* ctx, int64_t base) {
    dedara::sw(rdram, base + kRaOffset, static_cast<uint64_t>(ctx->ra));
    for (int r = 1; r <= kLastPlain; ++r) dedara::sw(rdram, base + 4 * r, static_cast<uint64_t>(ctx->gpr[r]));
    dedara::sw(rdram, base + kSpOffset, static_cast<uint64_t>(ctx->sp));
    dedara::sw(rdram, base + kFpOffset, static_cast<uint64_t>(ctx->fp));
}

void restore_general_registers(const uint8_t* rdram, DedaraContext* ctx, int64_t base) {
    ctx->ra = dedara::lw(rdram, base + kRaOffset);
    for (int r = 1; r <= kLastPlain; ++r) ctx->gpr[r] = dedara::lw(rdram, base + 4 * r);
    ctx->fp = dedara::lw(rdram, base + kFpOffset);
    ctx->sp = dedara::lw(rdram, base + kSpOffset);
}

}  // namespace bmk::translated::fight
