/*
 * Turns the packed combiner words into a common input numbering and answers whether a draw samples
 * texture 0 or 1. The raw readers cut out bit fields whose position depends on the slot and the
 * cycle, and the decoders map them to shared ids. combinerUsesTexture builds on both and lets
 * drawRenderFlags flag the textures a draw needs.
 */
#include "prism/frame/combiner.h"

namespace Prism {

namespace {

uint32_t bits(uint32_t word, uint32_t low, uint32_t count) { return (word >> low) & ((1u << count) - 1); }

}  // namespace

uint32_t rawColorInput(CombineWords w, uint32_t which, bool cycle2) {
    switch (which) {
    case 0: return cycle2 ? bits(w.combine0, 5, 4) : bits(w.combine0, 20, 4);
    case 1: return cycle2 ? bits(w.combine1, 24, 4) : bits(w.combine1, 28, 4);
    case 2: return cycle2 ? bits(w.combine0, 0, 5) : bits(w.combine0, 15, 5);
    case 3: return cycle2 ? bits(w.combine1, 6, 3) : bits(w.combine1, 15, 3);
    default: return 0;
    }
}

uint32_t rawAlphaInput(CombineWords w, uint32_t which, bool cycle2) {
    switch (which) {
    case 0: return cycle2 ? bits(w.combine1, 21, 3) : bits(w.combine0, 12, 3);
    case 1: return cycle2 ? bits(w.combine1, 3, 3) : bits(w.combine1, 12, 3);
    case 2: return cycle2 ? bits(w.combine1, 18, 3) : bits(w.combine0, 9, 3);
    case 3: return cycle2 ? bits(w.combine1, 0, 3) : bits(w.combine1, 9, 3);
    default: return 0;
    }
}

uint32_t decodeColorInput(CombineWords words, uint32_t which, bool cycle2) {
    using namespace CombinerInput;
    const uint32_t raw = rawColorInput(words, which, cycle2);
    switch (which) {
    case 0:
        return raw <= 5 ? raw : (raw == 6 ? ONE : (raw == 7 ? NOISE : ZERO));
    case 1:
        return raw <= 6 ? raw : (raw == 7 ? K4 : ZERO);
    case 2: {
        // Raw values 6 to 15 index this table after subtracting 6, so raw 8 reads kHigh[2],
        // TEXEL0_ALPHA. The field is five bits wide, and 16 to 31 become ZERO before the table is
        // touched.
        static constexpr uint32_t kHigh[10] = {SCALE,        COMBINED_ALPHA, TEXEL0_ALPHA, TEXEL1_ALPHA,  PRIMITIVE_ALPHA,
                                               SHADE_ALPHA,  ENV_ALPHA,      LOD_FRACTION, PRIM_LOD_FRAC, K5};
        if (raw <= 5) {
            return raw;
        }
        return raw <= 15 ? kHigh[raw - 6] : ZERO;
    }
    case 3:
        return raw <= 5 ? raw : (raw == 6 ? ONE : ZERO);
    default:
        return ZERO;
    }
}

uint32_t decodeAlphaInput(CombineWords words, uint32_t which, bool cycle2) {
    static constexpr uint32_t kABD[8] = {0, 1, 2, 3, 4, 5, 8, 9};
    // Slot 2 has its own table because raw 0 and raw 6 differ there: they give 6 and 7, while the
    // other slots give 0 and 8. Raw alpha fields are three bits wide, so the index stays below 8.
    static constexpr uint32_t kC[8] = {6, 1, 2, 3, 4, 5, 7, 9};
    if (which > 3) {
        return CombinerInput::Alpha::ZERO;
    }
    const uint32_t raw = rawAlphaInput(words, which, cycle2);
    return which == 2 ? kC[raw] : kABD[raw];
}

bool combinerUsesTexture(CombineWords words, uint64_t otherMode, uint32_t textureIndex, bool exactCycles) {
    const uint32_t cycleType = (uint32_t(otherMode >> 32) >> 20) & 3;
    if (cycleType == 2) {
        return textureIndex == 0;
    }
    // The inexact one-cycle answer counts either texel as texture 0 and never reports texture 1.
    if (cycleType == 0 && !exactCycles) {
        if (textureIndex != 0) {
            return false;
        }
        for (uint32_t which = 0; which < 4; which++) {
            const uint32_t color = decodeColorInput(words, which, true);
            if (color == 1 || color == 2 || color == 9 || color == 10) {
                return true;
            }
            const uint32_t alpha = decodeAlphaInput(words, which, true);
            if (alpha == 1 || alpha == 2) {
                return true;
            }
        }
        return false;
    }

    const uint32_t cycleCount = cycleType == 1 ? 2 : (cycleType == 0 ? 1 : 0);
    for (uint32_t c = 0; c < cycleCount; c++) {
        // 1-cycle mode runs the cycle-2 fields; the second cycle of 2-cycle mode sees the
        // texels exchanged.
        const bool cycle2 = cycleCount == 1 || c == 1;
        // The texel id to look for swaps in the second cycle: texture 0 is id 1 when c is 0 and id
        // 2 when c is 1, and texture 1 the reverse.
        const uint32_t sought = (c == 0) == (textureIndex == 0) ? 1u : 2u;
        // Slots 0, 1 and 3 can be compared raw, since decoding leaves ids 1 and 2 unchanged. Slot
        // 2 is decoded because its alpha texels arrive as other raw values.
        const uint32_t a = rawColorInput(words, 0, cycle2);
        const uint32_t b = rawColorInput(words, 1, cycle2);
        const uint32_t cc = decodeColorInput(words, 2, cycle2);
        const uint32_t d = rawColorInput(words, 3, cycle2);
        if (a == sought || b == sought || cc == sought || cc == sought + 8 || d == sought) {
            return true;
        }
        for (uint32_t which = 0; which < 4; which++) {
            if (decodeAlphaInput(words, which, cycle2) == sought) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace Prism
