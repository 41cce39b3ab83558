// The rasteriser (RDP) as the display-list handlers see it: TMEM, the texture, colour and
// depth images, the eight tiles, the other-mode and combiner words, the constant colours with
// their push/pop stacks, the scissor, the convert and key parameters and the renderer's own
// extensions (alignment records, extended flags, per-tile texture hash overrides). Setters
// raise the renderer state's dirty bits; the next draw takes the marked pieces.
//
// TMEM loads are split in two: the load commands only record the load (and check it against
// the framebuffers the frame drew); the frame flush replays the records into `tmem` through
// the writers below. One instance per renderer state, display-list thread only.
#pragma once

#include "prism/common/geometry.h"
#include "prism/frame/workload.h"
#include "prism/textures/rdp_tile.h"

#include <array>
#include <climits>
#include <cstdint>
#include <vector>

namespace Prism {

class RendererState;
struct TmemLoad;

// Where rectangles or the scissor are placed relative to the colour image: an origin below
// 2048 moves x by colour width x origin / 256 quarter pixels (0 left edge, 512 centre, 1024
// right edge); 2048 or more is none.
struct AlignmentRecord {
    uint16_t leftOrigin = 2048;
    uint16_t rightOrigin = 2048;
    int32_t ulxOffset = 0;
    int32_t ulyOffset = 0;
    int32_t lrxOffset = 0;
    int32_t lryOffset = 0;
    int32_t minX = INT32_MIN;
    int32_t minY = INT32_MIN;
    int32_t maxX = INT32_MAX;
    int32_t maxY = INT32_MAX;
};

struct RDPColorImage {
    uint32_t address = 0;
    uint8_t fmt = 0;
    uint8_t siz = 0;
    uint16_t width = 0;
    uint8_t changed = 0;
};

struct RDPDepthImage {
    uint32_t address = 0;
    uint8_t changed = 0;
};

// A push/pop stack of 16 entries indexed from 1; the current value is entry depth - 1.
template <typename T>
struct RDPStack {
    std::array<T, 16> entries = {};
    int32_t depth = 1;

    T& top() { return entries[size_t(depth - 1)]; }
    const T& top() const { return entries[size_t(depth - 1)]; }
    // False at depth 16 (nothing happens).
    bool push() {
        if (depth > 15) {
            return false;
        }
        entries[size_t(depth)] = entries[size_t(depth - 1)];
        depth++;
        return true;
    }
    // False at depth 1 (nothing happens).
    bool pop() {
        if (depth < 2) {
            return false;
        }
        depth--;
        return true;
    }
};

// The extent of a load in RDRAM and in TMEM, as the load commands check it.
struct LoadExtent {
    uint64_t start = 0;       // RDRAM bytes [start, end)
    uint64_t end = 0;
    uint32_t tmemStart = 0;   // TMEM words
    uint32_t tmemWords = 0;
    uint32_t tmemMask = 511;  // 255 for 32-bit RGBA tiles
    uint32_t texelsPerRow = 0;
    uint32_t rows = 0;
    bool rgba32 = false;
};

class RDP {
public:
    static constexpr uint32_t kScissorDirtyBit = 5;
    static constexpr uint32_t kCombineDirtyBit = 7;
    static constexpr uint32_t kTextureDirtyBit = 8;
    static constexpr uint32_t kOtherModeDirtyBit = 9;
    static constexpr uint32_t kPrimColorDirtyBit = 12;
    static constexpr uint32_t kEnvColorDirtyBit = 13;
    static constexpr uint32_t kFogColorDirtyBit = 14;
    static constexpr uint32_t kFillColorDirtyBit = 15;
    static constexpr uint32_t kBlendColorDirtyBit = 16;
    static constexpr uint32_t kFramebufferPairDirtyBit = 21;
    static constexpr uint32_t kPrimDepthDirtyBit = 22;
    static constexpr uint32_t kConvertDirtyBit = 23;
    static constexpr uint32_t kKeyDirtyBit = 24;
    static constexpr uint32_t kExtendedFlagsDirtyBit = 27;

    struct CombineEntry {
        uint32_t word0 = 0;
        uint32_t word1 = 0;
        bool operator==(const CombineEntry&) const = default;
    };
    struct OtherMode {
        uint32_t L = 0;
        uint32_t H = 0;
    };
    struct ScissorEntry {
        FixedPointRect rect;
        uint8_t mode = 0;
        uint16_t leftOrigin = 2048;
        uint16_t rightOrigin = 2048;
    };

    std::array<uint8_t, kTMEMSize> tmem = {};
    RDPTextureImage textureImage;
    std::array<RDPTile, 8> tiles = {};
    std::array<uint64_t, 8> tileTextureHashes = {};
    uint8_t rawRdpList = 0;
    int32_t extendedRectCount = 0;
    uint8_t texRectFlags = 0;
    RDPColorImage colorImage;
    RDPDepthImage depthImage;
    AlignmentRecord rectAlign;
    AlignmentRecord scissorAlign;
    uint8_t extendedRectMode = 0;
    uint32_t extendedFlags = 0;
    std::array<LoadOperation, kTMEMWordCount> tmemLoadMap = {};
    const void* rdpOpTable = nullptr;
    std::array<uint8_t, 256> commandWordCounts = {};
    RendererState* owner = nullptr;
    OtherMode otherMode;
    RDPStack<CombineEntry> combineStack;
    RDPStack<float4> envColorStack;
    RDPStack<float4> primColorStack;  // its depth also indexes primLod
    std::array<float4, 16> primLod = {};
    RDPStack<float4> primDepthStack;
    RDPStack<float4> blendColorStack;
    RDPStack<float4> fogColorStack;
    RDPStack<uint32_t> fillColorStack;
    RDPStack<ScissorEntry> scissorStack;
    // A raw RDP command split across two buffers.
    uint32_t partialHeldBytes = 0;
    uint32_t partialMissingBytes = 0;
    std::array<uint8_t, 256> partialCommand = {};
    std::array<int32_t, 6> convert = {};
    float4 keyCenter;
    float4 keyScale;
    // The key window's half width of each channel, the 12-bit 4.8 field divided by 256.
    float4 keyWidth;
    // Scratch of the RDP triangle batches and of the framebuffer checks of a load.
    std::vector<const uint32_t*> triangleCommands;
    std::vector<float> trianglePositions;
    std::vector<float> triangleColors;
    std::vector<float> triangleTexcoords;
    std::vector<TmemLoad*> loadTracking;

    explicit RDP(RendererState* owner);

    void reset();
    void resetFrameExtensions();
    void bindRdpOpTable(const void* table) { rdpOpTable = table; }

    // Images.
    uint32_t maskAddress(uint32_t address) const;
    void setColorImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address);
    void setDepthImage(uint32_t address);
    void setTextureImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address);
    // A draw after a colour or depth image change opens the next framebuffer pair.
    void applyPendingFramebufferChange();
    int32_t originOffset(int32_t x, uint16_t origin) const;

    // State words and colours.
    void setOtherMode(uint32_t H, uint32_t L);
    void setCombine(uint64_t command);
    void setEnvColor(uint32_t rgba);
    void setBlendColor(uint32_t rgba);
    void setFogColor(uint32_t rgba);
    void setPrimColor(uint8_t lodFrac, uint8_t minLevel, uint32_t rgba);
    void setFillColor(uint32_t value);
    void setPrimDepth(uint16_t z, uint16_t dz);
    void setConvert(int32_t k0, int32_t k1, int32_t k2, int32_t k3, int32_t k4, int32_t k5);
    void setKeyR(uint32_t centerR, uint32_t scaleR, uint32_t widthR);
    void setKeyGB(uint32_t centerG, uint32_t scaleG, uint32_t widthG, uint32_t centerB, uint32_t scaleB,
                  uint32_t widthB);

    // Scissor.
    void setScissor(uint8_t mode, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry);
    void setScissorAligned(uint8_t mode, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry,
                           const AlignmentRecord& align);

    // Stacks.
    void pushCombine() { combineStack.push(); }
    void popCombine();
    void pushEnvColor() { envColorStack.push(); }
    void popEnvColor();
    void pushPrimColor();
    void popPrimColor();
    void pushBlendColor() { blendColorStack.push(); }
    void popBlendColor();
    void pushFogColor() { fogColorStack.push(); }
    void popFogColor();
    void pushFillColor() { fillColorStack.push(); }
    void popFillColor();
    void pushScissor() { scissorStack.push(); }
    void popScissor();

    // Extensions.
    void setRectAlign(const AlignmentRecord& record) { rectAlign = record; }
    void setScissorAlign(const AlignmentRecord& record) { scissorAlign = record; }
    void setExtendedRectMode(uint8_t value) { extendedRectMode = value & 3; }
    void setExtendedFlagA(bool on);
    void setExtendedFlagB(uint32_t value);
    void setExtendedFlagC(bool on);

    // Tiles and loads.
    void setTile(uint8_t tile, uint8_t fmt, uint8_t siz, uint16_t line, uint16_t tmemWord, uint8_t palette,
                 uint8_t cmt, uint8_t cms, uint8_t maskt, uint8_t masks, uint8_t shiftt, uint8_t shifts);
    void setTileSize(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt);
    void setTileHash(uint8_t tile, uint64_t hash);
    void clearTileHash(uint8_t tile);
    void loadTile(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt);
    void loadBlock(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t dxt);
    void loadTLUT(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt);

    // The TMEM writers. With `checkOnly` they run the framebuffer checks of the load (the
    // command path) and write nothing; otherwise they write `tmem` (the replay). False when
    // the load's RDRAM range lies outside RDRAM: nothing is checked or written.
    bool copyTileToTmem(const RDPTile& tile, const RDPTextureImage& image, bool checkOnly);
    bool copyBlockToTmem(const RDPTile& tile, const RDPTextureImage& image, bool checkOnly);
    bool copyTlutToTmem(const RDPTile& tile, const RDPTextureImage& image, bool checkOnly);

    // Loads against the framebuffers the frame drew.
    void checkLoadAgainstFramebufferPair(uint64_t start, uint64_t end);
    void trackFramebufferLoad(uint32_t tmemStart, uint32_t wordCount, uint32_t wrapMask, uint64_t start, uint64_t end,
                              uint32_t texelsPerRow, uint32_t rows, bool rgba32, bool copy);
    bool checkBackgroundTileCopy(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt);
    bool hashLoadRegion(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt, uint8_t a, uint8_t b,
                        uint16_t c, uint16_t d, uint64_t* hash);

    // The extents the writers work on (no range check).
    static LoadExtent tileLoadExtent(const RDPTile& tile, const RDPTextureImage& image);
    static LoadExtent blockLoadExtent(const RDPTile& tile, const RDPTextureImage& image);
    static LoadExtent tlutLoadExtent(const RDPTile& tile, const RDPTextureImage& image);

private:
    void appendLoad(LoadType type, uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt);
    void warnSizeMismatch(const char* command, uint8_t tile);
    void runLoadChecks(const LoadExtent& extent, bool tlut);
    void applyScissor(uint8_t mode, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, const AlignmentRecord& a);
};

}  // namespace Prism
