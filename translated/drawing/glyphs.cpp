// The font loader's glyph decoder: one run-length coded glyph record into its slot of
// the glyph tables, as 8-bit texels in the order the text drawer's block load takes them.
#include <atomic>
#include <cstdio>

#include "dedara/kit.h"
#include "drawing_kit.h"
#include "translated/drawing/unpackers.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace drawing;

namespace {

constexpr uint32_t kRecordCodes = 8u;  // the run codes follow the 8-byte header

std::atomic<bool> g_glyph_slot_logged{false};
std::atomic<bool> g_glyph_overrun_logged{false};

// Stores one texel byte of the slot; bytes that would land past the slot's end are
// dropped, so a record whose rows do not fit leaves the next glyph alone.
void slot_store(uint8_t* rdram, uint32_t base, uint32_t at, uint32_t value, uint32_t slot) {
    if (at < kSmallImageSlotSize) {
        wr8(rdram, base + at, value);
        return;
    }
    if (!g_glyph_overrun_logged.exchange(true)) {
        std::fprintf(stderr, "[bmk] font: glyph %u does not fit its %u-byte slot; the bytes past it are dropped\n",
                     slot, kSmallImageSlotSize);
    }
}

}  // namespace

void func_800302E0(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800302E0);
    const uint32_t record = u32(ctx->a0);
    const uint32_t slot = u32(ctx->a1);
    if (slot >= kGlyphSlots) {
        if (!g_glyph_slot_logged.exchange(true)) {
            std::fprintf(stderr, "[bmk] font: glyph slot %u is past the font's %u glyphs; the record is ignored\n", slot,
                         kGlyphSlots);
        }
        return;
    }
    for (uint32_t i = 0; i < 4; ++i) wr8(rdram, kGlyphInfo + 4 * slot + i, rd8(rdram, record + i));
    const uint32_t w = rd8(rdram, record);
    const uint32_t h = rd8(rdram, record + 1);
    const uint32_t stride = (w + 7u) & 0xFFF8u;
    const uint32_t base = kSmallImagePixels + kSmallImageSlotSize * slot;
    uint32_t code = record + kRecordCodes;
    for (uint32_t r = 0; r < h; ++r) {
        const uint32_t swap = (r & 1u) ? 4u : 0u;
        const uint32_t row = r * stride;
        uint32_t c = 0;
        if (w != 0) {
            do {
                const uint32_t run = rd8(rdram, code++);
                const uint32_t value = run & 0xF0u;
                for (uint32_t k = 0; k <= (run & 0x0Fu); ++k, ++c) slot_store(rdram, base, row + (c ^ swap), value, slot);
            } while (c < w);
        }
        for (; c < stride; ++c) slot_store(rdram, base, row + (c ^ swap), 0, slot);
    }
    for (uint32_t i = 0; i < stride; ++i) slot_store(rdram, base, h * stride + i, 0, slot);
}

DEDARA_REGISTER(kSectionResident, 0x800302E0, dedara::kSizeToNext, func_800302E0);

}  // namespace bmk::translated
