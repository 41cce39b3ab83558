// Reading the colour combiner's two command words: each input field mapped onto one
// numbering shared by the colour and alpha inputs and the shaders, and whether a combiner
// setting samples texture 0 or texture 1.
#pragma once

#include <cstdint>

namespace Prism {

namespace CombinerInput {
enum : uint32_t {
    COMBINED = 0, TEXEL0 = 1, TEXEL1 = 2, PRIMITIVE = 3, SHADE = 4, ENVIRONMENT = 5, CENTER = 6, SCALE = 7,
    COMBINED_ALPHA = 8, TEXEL0_ALPHA = 9, TEXEL1_ALPHA = 10, PRIMITIVE_ALPHA = 11, SHADE_ALPHA = 12,
    ENV_ALPHA = 13, LOD_FRACTION = 14, PRIM_LOD_FRAC = 15, NOISE = 16, K4 = 17, K5 = 18, ONE = 19, ZERO = 20,
};
// Alpha inputs number differently from 6 on.
namespace Alpha {
enum : uint32_t { LOD_FRACTION = 6, PRIM_LOD_FRAC = 7, ONE = 8, ZERO = 9 };
}
}  // namespace CombinerInput

// The combiner words as G_SETCOMBINE sends them: combine0 is the first word (fields in its
// low 24 bits), combine1 the second.
struct CombineWords {
    uint32_t combine0 = 0;
    uint32_t combine1 = 0;
};

// Input `which` (0 a, 1 b, 2 c, 3 d) of the colour combiner in cycle 1 or 2.
uint32_t decodeColorInput(CombineWords words, uint32_t which, bool cycle2);
// The same for the alpha combiner.
uint32_t decodeAlphaInput(CombineWords words, uint32_t which, bool cycle2);
// The raw field of an input, before mapping.
uint32_t rawColorInput(CombineWords words, uint32_t which, bool cycle2);
uint32_t rawAlphaInput(CombineWords words, uint32_t which, bool cycle2);

// Whether the combiner samples texture `textureIndex` (0 or 1) in the cycle type of
// `otherMode` (L in the low, H in the high half). Without `exactCycles`, 1-cycle mode is
// read loosely: texture 1 is never used and texture 0 is used when either texel is read.
bool combinerUsesTexture(CombineWords words, uint64_t otherMode, uint32_t textureIndex, bool exactCycles);

}  // namespace Prism
