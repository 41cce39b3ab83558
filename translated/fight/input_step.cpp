// The first phase of a fight frame: both players' buttons into their pad records, the
// computer opponent's script for each computer-driven fighter, and one entry per player
// appended to the input-history rings.
#include "fight_kit.h"

namespace bmk::translated {

using namespace fight;
namespace c = fight_callee;

namespace {
constexpr uint32_t kFrameBytes = 0x18u;
constexpr uint32_t kSavedSecondButtons = 0x10u;
constexpr uint32_t kRingIndexMask = 0x3FCu;
}  // namespace

void player_input_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801AF240, 0x801AF242, 0x801AF24A, 0x801AF252, 0x801AF25A);
    ctx->sp -= kFrameBytes;
    dedara::sw(rdram, ctx->sp + kSavedSecondButtons, static_cast<uint64_t>(ctx->a1));
    wr16(rdram, kP1GameButtons, u32(ctx->a0) & 0xFFFFu);
    ctx->a1 = ctx->a0;
    ctx->v0 = reg(kPadBits);
    DEDARA_CALL_VRAM(0x801AF242, c::kPadButtonsUpdate);
    ctx->a1 = dedara::lw(rdram, ctx->sp + kSavedSecondButtons);
    ctx->v0 = reg(kPadBits + 4);
    DEDARA_CALL_VRAM(0x801AF24A, c::kPadButtonsUpdate);
    if (rd8(rdram, slot_address(0) + kObjCpuFlag) == 0) goto second_player;
    ctx->v1 = 0;
    DEDARA_CALL_VRAM(0x801AF252, c::kCpuAiRun);
second_player:
    if (rd8(rdram, slot_address(1) + kObjCpuFlag) == 0) goto history;
    ctx->v1 = 1;
    DEDARA_CALL_VRAM(0x801AF25A, c::kCpuAiRun);
history:
    {
        const uint32_t i = rd32(rdram, kInputHistoryIndex);
        wr32(rdram, kInputHistory + i, rd32(rdram, kPadBits));
        wr32(rdram, kInputHistory + kInputHistoryRingBytes + i, rd32(rdram, kPadBits + 4));
        wr32(rdram, kInputHistoryIndex, (i + 4u) & kRingIndexMask);
    }
    ctx->sp += kFrameBytes;
}

DEDARA_REGISTER(kSectionFight, 0x801AF240, dedara::kSizeToNext, player_input_step);

}  // namespace bmk::translated
