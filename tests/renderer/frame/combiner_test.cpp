// The combiner words: field positions, the mapping of raw fields onto the shared input
// numbering, and which textures a combiner setting samples in each cycle type.
#include "prism/frame/combiner.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using Prism::CombineWords;

// The raw fields of one cycle: colour a, b, c, d, then alpha a, b, c, d.
using Cycle = std::array<uint32_t, 8>;

// The console's published layout of G_SETCOMBINE.
CombineWords encode(const Cycle& c1, const Cycle& c2) {
    // Nothing is masked, so each raw value must fit its field: 4 bits for colour a and b, 5 for
    // colour c, 3 for colour d and the alpha inputs. A larger one would spill into its neighbour.
    // kNone in both cycles fills every field and gives 0xFFFFFF and 0xFFFFFFFF.
    CombineWords w;
    w.combine0 = (c1[0] << 20) | (c1[2] << 15) | (c1[4] << 12) | (c1[6] << 9) | (c2[0] << 5) | c2[2];
    w.combine1 = (c1[1] << 28) | (c2[1] << 24) | (c2[4] << 21) | (c2[6] << 18) | (c1[3] << 15) | (c1[5] << 12) |
                 (c1[7] << 9) | (c2[3] << 6) | (c2[5] << 3) | c2[7];
    return w;
}

// Inputs that read no texel: ZERO everywhere.
constexpr Cycle kNone = {15, 15, 31, 7, 7, 7, 7, 7};

// Fields 0 to 3 are colour a to d and 4 to 7 alpha a to d. The cycle is taken by value, so kNone
// can serve as the base of every case.
Cycle with(Cycle cycle, uint32_t field, uint32_t raw) {
    cycle[field] = raw;
    return cycle;
}

// The cycle type lies at bit 20 of the high word: type 1 gives 0x0010000000000000.
uint64_t otherModeOfCycleType(uint32_t cycleType) { return uint64_t(cycleType << 20) << 32; }

TEST(CombinerInputsTest, FieldsAreReadFromTheirPositions) {
    // All values fit in three bits, the narrowest field. The cycles differ in every position but
    // colour c, so a read from the wrong cycle shows up.
    const Cycle c1 = {1, 2, 3, 4, 5, 6, 1, 2};
    const Cycle c2 = {5, 4, 3, 2, 1, 0, 3, 4};
    const CombineWords w = encode(c1, c2);
    for (uint32_t which = 0; which < 4; which++) {
        EXPECT_EQ(Prism::rawColorInput(w, which, false), c1[which]) << which;
        EXPECT_EQ(Prism::rawColorInput(w, which, true), c2[which]) << which;
        EXPECT_EQ(Prism::rawAlphaInput(w, which, false), c1[4 + which]) << which;
        EXPECT_EQ(Prism::rawAlphaInput(w, which, true), c2[4 + which]) << which;
    }
}

TEST(CombinerInputsTest, RawFieldsMapOntoTheSharedNumbering) {
    struct Case {
        uint32_t which;
        uint32_t raw;
        // The expected shared number, used by the alpha cases too.
        uint32_t color;
    };
    // One raw value means different inputs by position: raw 7 becomes 16 in a, 17 in b, 8 in c and
    // 20, the number for ZERO, in d.
    const Case colorCases[] = {
        {0, 5, 5},   {0, 6, 19},  {0, 7, 16},  {0, 8, 20},  {0, 15, 20}, {1, 6, 6},   {1, 7, 17},
        {1, 9, 20},  {2, 5, 5},   {2, 6, 7},   {2, 7, 8},   {2, 8, 9},   {2, 10, 11}, {2, 14, 15},
        {2, 15, 18}, {2, 16, 20}, {2, 31, 20}, {3, 5, 5},   {3, 6, 19},  {3, 7, 20},
    };
    for (const Case& c : colorCases) {
        // Colour cases are planted in the second cycle and the alpha cases below in the first, so
        // both cycle selections of the decoders are used.
        const CombineWords w = encode(kNone, with(kNone, c.which, c.raw));
        EXPECT_EQ(Prism::decodeColorInput(w, c.which, true), c.color) << c.which << " raw " << c.raw;
    }
    // An index past the four inputs is expected to decode as ZERO, which is 20 for colour and,
    // further down, 9 for alpha.
    EXPECT_EQ(Prism::decodeColorInput(encode(kNone, kNone), 4, false), 20u);

    const Case alphaCases[] = {
        {0, 0, 0}, {0, 5, 5}, {0, 6, 8}, {0, 7, 9}, {1, 6, 8}, {3, 7, 9}, {2, 0, 6}, {2, 1, 1}, {2, 6, 7}, {2, 7, 9},
    };
    for (const Case& c : alphaCases) {
        const CombineWords w = encode(with(kNone, 4 + c.which, c.raw), kNone);
        EXPECT_EQ(Prism::decodeAlphaInput(w, c.which, false), c.color) << c.which << " raw " << c.raw;
    }
    EXPECT_EQ(Prism::decodeAlphaInput(encode(kNone, kNone), 7, false), 9u);
    // Every raw value of every alpha input: a, b and d share one mapping, c its own.
    const uint32_t abd[8] = {0, 1, 2, 3, 4, 5, 8, 9};
    // Differs from the a, b and d table at raw 0, which is 6 instead of 0, and at raw 6, which is
    // 7 instead of 8.
    const uint32_t cInputs[8] = {6, 1, 2, 3, 4, 5, 7, 9};
    for (uint32_t which = 0; which < 4; which++) {
        for (uint32_t raw = 0; raw < 8; raw++) {
            const CombineWords w = encode(with(kNone, 4 + which, raw), kNone);
            EXPECT_EQ(Prism::decodeAlphaInput(w, which, false), which == 2 ? cInputs[raw] : abd[raw])
                << which << " raw " << raw;
        }
    }
}

TEST(CombinerUsesTextureTest, CycleTypesAndTexelExchange) {
    struct Case {
        const char* name;
        Cycle c1;
        Cycle c2;
        uint32_t cycleType;  // 0 1-cycle, 1 2-cycle, 2 copy, 3 fill
        // Decides how 1-cycle mode counts TEXEL1: as texture 1 when exact, as texture 0 when
        // loose.
        bool exact;
        bool uses0;
        bool uses1;
    };
    // Raw 1 is TEXEL0 and raw 2 TEXEL1; colour c also has their alphas as 8 and 9. In 2-cycle mode
    // the second cycle sees the texels exchanged, so its TEXEL0 counts as texture 1. In 1-cycle
    // mode only the second cycle's fields count. Copy uses texture 0 even with no texel in the
    // combiner, and fill uses none even with both.
    const Case cases[] = {
        {"2-cycle, second cycle reads TEXEL0", kNone, with(kNone, 0, 1), 1, false, false, true},
        {"2-cycle, second cycle reads TEXEL1", kNone, with(kNone, 3, 2), 1, false, true, false},
        {"2-cycle, first cycle alpha c TEXEL1", with(kNone, 6, 2), kNone, 1, false, false, true},
        {"2-cycle, first cycle c TEXEL0_ALPHA", with(kNone, 2, 8), kNone, 1, false, true, false},
        {"2-cycle, no texel", kNone, kNone, 1, false, false, false},
        {"1-cycle loose, TEXEL1_ALPHA in cycle-2 c", kNone, with(kNone, 2, 9), 0, false, true, false},
        {"1-cycle loose, TEXEL1 in cycle-2 alpha d", kNone, with(kNone, 7, 2), 0, false, true, false},
        // Each texel input alone, in colour and alpha.
        {"1-cycle loose, TEXEL0 in cycle-2 a", kNone, with(kNone, 0, 1), 0, false, true, false},
        {"1-cycle loose, TEXEL1 in cycle-2 d", kNone, with(kNone, 3, 2), 0, false, true, false},
        {"1-cycle loose, TEXEL0_ALPHA in cycle-2 c", kNone, with(kNone, 2, 8), 0, false, true, false},
        {"1-cycle loose, TEXEL0 in cycle-2 alpha b", kNone, with(kNone, 5, 1), 0, false, true, false},
        {"1-cycle loose, texel only in cycle-1 fields", with(kNone, 0, 1), kNone, 0, false, false, false},
        {"1-cycle exact, TEXEL1 in cycle-2 b", kNone, with(kNone, 1, 2), 0, true, false, true},
        {"1-cycle exact, TEXEL0 in cycle-2 alpha a", kNone, with(kNone, 4, 1), 0, true, true, false},
        {"copy", kNone, kNone, 2, false, true, false},
        {"copy, exact", with(kNone, 0, 2), with(kNone, 0, 2), 2, true, true, false},
        {"fill", with(kNone, 0, 1), with(kNone, 0, 2), 3, true, false, false},
    };
    for (const Case& c : cases) {
        const CombineWords w = encode(c.c1, c.c2);
        const uint64_t mode = otherModeOfCycleType(c.cycleType);
        // Both textures are asked for in each row, so a texel credited to the wrong one fails
        // twice.
        EXPECT_EQ(Prism::combinerUsesTexture(w, mode, 0, c.exact), c.uses0) << c.name;
        EXPECT_EQ(Prism::combinerUsesTexture(w, mode, 1, c.exact), c.uses1) << c.name;
    }
}

}  // namespace
