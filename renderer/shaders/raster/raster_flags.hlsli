// The bits of a draw key's flags word and the fields of its other-mode and combiner words.

#ifndef RASTER_FLAGS_HLSLI
#define RASTER_FLAGS_HLSLI

// The words of a draw's key. A specialised module reads them from its specialization
// constants, so that fixing them folds the code; the ubershader from the key it is given.
#ifdef SPECIALIZED_KEY
#define KEY_CCL(rp) rpColorCombinerL
#define KEY_CCH(rp) rpColorCombinerH
#define KEY_OML(rp) rpOtherModeL
#define KEY_OMH(rp) rpOtherModeH
#define KEY_FLAGS(rp) rpFlagsValue
#else
#define KEY_CCL(rp) (rp).ccL
#define KEY_CCH(rp) (rp).ccH
#define KEY_OML(rp) (rp).omL
#define KEY_OMH(rp) (rp).omH
#define KEY_FLAGS(rp) (rp).flags
#endif

static const uint RENDER_FLAG_RECTANGLE = 1u << 0;
static const uint RENDER_FLAG_NO_DEPTH_CLIP = 1u << 1;
static const uint RENDER_FLAG_CULLING = 1u << 2;
static const uint RENDER_FLAG_SMOOTH_SHADING = 1u << 3;
static const uint RENDER_FLAG_LINEAR_FILTERING = 1u << 4;
static const uint RENDER_FLAG_DYNAMIC_TILES = 1u << 7;
static const uint RENDER_FLAG_TMEM_OVERRUN = 1u << 8;
static const uint RENDER_FLAG_USES_TEXTURE0 = 1u << 17;
static const uint RENDER_FLAG_USES_TEXTURE1 = 1u << 18;
static const uint RENDER_FLAG_UPSCALED = 1u << 27;
static const uint RENDER_FLAG_SCALE_LOD = 1u << 28;
static const uint RENDER_FLAG_USES_HDR = 1u << 29;

uint bitField(uint word, uint first, uint count) {
    return (word >> first) & ((1u << count) - 1u);
}

uint blenderApproximation(RenderFlags flags) {
    return bitField(flags, 5, 2);
}

// Other mode, high word.
uint cycleType(uint omH) {
    return bitField(omH, 20, 2);
}
static const uint CYCLE_1 = 0;
static const uint CYCLE_2 = 1;
static const uint CYCLE_COPY = 2;
static const uint CYCLE_FILL = 3;

bool bilinearFilter(uint omH) {
    return bitField(omH, 12, 2) == 2;
}
bool textureLOD(uint omH) {
    return (omH & (1u << 16)) != 0;
}
bool textureSharpen(uint omH) {
    return (omH & (1u << 17)) != 0;
}
bool textureDetail(uint omH) {
    return (omH & (1u << 18)) != 0;
}
uint tlutMode(uint omH) {
    return omH & 0xC000u;
}
bool combinerKey(uint omH) {
    return (omH & (1u << 8)) != 0;
}

// Other mode, low word.
uint alphaCompare(uint omL) {
    return bitField(omL, 0, 2);
}
bool forceBlend(uint omL) {
    return (omL & (1u << 14)) != 0;
}
bool primitiveDepthSource(uint omL) {
    return (omL & (1u << 2)) != 0;
}
bool coverageTimesAlpha(uint omL) {
    return (omL & (1u << 12)) != 0;
}
bool alphaCoverageSelect(uint omL) {
    return (omL & (1u << 13)) != 0;
}

// Whether the vertex stage hands the records of the draw's tile `k` to the pixel stage as
// flat values: when every pixel reads the draw's first tiles (no level of detail, or copy
// mode), tile 0 always and tile 1 when the key says the combiner reads it. Records read from
// a buffer at an index the driver cannot tell is the same for every pixel are loaded lane
// by lane; flat values are set once per triangle.
bool flatTileRecords(uint k, uint omH, uint flags) {
    const bool firstTiles = (cycleType(omH) == CYCLE_COPY) || !textureLOD(omH);
    return firstTiles && ((k == 0u) || ((flags & RENDER_FLAG_USES_TEXTURE1) != 0));
}

// Flags.
uint sampleCountLog2(RenderFlags flags) {
    return bitField(flags, 30, 2);
}

#endif
