// The colour of the next sprite: the primitive colour of one `colour_table` entry with a
// fade alpha, its environment colour, and the texture-convert set-up with the entry's
// conversion coefficients. A leaf: no frame, no calls.
#include "dedara/kit.h"
#include "translated/drawing/drawn_list.h"
#include "translated/sections.h"
#include "translated/sprites/sprite_object_draw.h"
#include "translated/sprites/sprites_ram.h"

namespace bmk::translated {

using namespace sprites_ram;

namespace {

constexpr uint32_t kSetPrimColour = 0xFA000100u;
constexpr uint32_t kSetEnvColour = 0xFB000000u;
constexpr uint32_t kConvertFilterConvert[2] = {0xBA000903u, 0x00000A00u};
constexpr uint32_t kSetConvert = 0xEC000000u;
constexpr uint32_t kTransparentLevel = 64u;

}  // namespace

void set_draw_colour(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80024068);
    const uint32_t word = static_cast<uint32_t>(ctx->a0);
    const uint32_t level = static_cast<uint32_t>(ctx->a2);
    const uint32_t entry = kColourTable + kColourEntrySize * static_cast<uint32_t>(ctx->a1);
    uint32_t b[9];
    for (uint32_t i = 0; i < 9; ++i) b[i] = dedara::lbu(rdram, static_cast<int32_t>(entry + i));
    const uint32_t alpha = level == kTransparentLevel ? 0u : (255u - 4u * level) & 0xFFu;
    const dedara::DlBuffer buffer = drawn_list_buffer(rdram);
    dedara::dl_append(rdram, word, buffer, kSetPrimColour, b[0] << 24 | b[1] << 16 | b[2] << 8 | alpha);
    dedara::dl_append(rdram, word, buffer, kSetEnvColour, b[3] << 24 | b[4] << 16 | b[5] << 8);
    dedara::dl_append(rdram, word, buffer, kConvertFilterConvert[0], kConvertFilterConvert[1]);
    dedara::dl_append(rdram, word, buffer, kSetConvert | b[6] << 13 | b[7] << 4 | b[8] >> 5, b[8] << 27);
}

DEDARA_REGISTER(kSectionResident, 0x80024068, 284, set_draw_colour);

}  // namespace bmk::translated
