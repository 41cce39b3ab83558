/*
 * Finishes the frame's workload on the CPU and hands it on. frameFlush closes the open framebuffer
 * pair, corrects the tile records, derives a shader description and constants for each draw, then
 * renders through a hook or replays the texture loads itself. Materials, timing and ids follow
 * before the workload is pushed and the next one is reset. The order matters: tile corrections
 * feed the render flags, and per-frame overrides are read before they return to their defaults at
 * the end.
 */
#include "prism/frame/frame_flush.h"

#include "prism/frame/blender_analysis.h"
#include "prism/frame/combiner.h"
#include "prism/frame/renderer_state.h"
#include "prism/rdp/rdp.h"
#include "prism/textures/texture_upload_tracker.h"
#include "prism/textures/tmem_hasher.h"

#include <xxhash.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace Prism {

// The tile texts go through formatTileText as printf formats with a single unsigned argument, so
// each needs exactly one %u. kBlenderText is stored as it stands.
const char* const kHorizontalClampText =
    "Texture tile #%u: The tile uses horizontal clamp, but the left coordinate is a higher value than the right "
    "coordinate. Only one column of pixels can be used.";
const char* const kVerticalClampText =
    "Texture tile #%u: The tile uses vertical clamp, but the top coordinate is a higher value than the bottom "
    "coordinate. Only one row of pixels can be used.";
const char* const kTmemOverflowText =
    "Texture tile #%u: The tile can sample more bytes than what TMEM can hold due to using a big mask or big clamp "
    "coordinates. Unable to provide a fast path for texture sampling.";
const char* const kBlenderText =
    "Unable to provide a fast rendering path for blender with non-standard behavior. The render mode might not be "
    "intentional.";

namespace {

constexpr uint32_t kCycleFill = 3;

uint32_t cycleTypeOf(const DrawCall& d) { return (d.otherModeH >> 20) & 3; }

std::string formatTileText(const char* format, uint32_t index) {
    char buffer[256];
    // snprintf cuts a text longer than 255 characters instead of overrunning the buffer, and the
    // return value copies it out of the stack.
    std::snprintf(buffer, sizeof(buffer), format, index);
    return buffer;
}

void addTileMessage(Workload& w, const char* format, uint32_t index) {
    WorkloadMessage message;
    message.kind = WorkloadMessage::kTextureTile;
    message.index = index;
    message.text = formatTileText(format, index);
    w.messages.push_back(std::move(message));
}

// Maps a tile shift to a coordinate factor. Shifts 1 to 10 divide, so 3 gives 1/8, while 11 to 15
// multiply by 2^(16 - shift), so 11 gives 32 and 15 gives 2.
double axisScale(uint8_t shift) {
    if (shift == 0) {
        return 1.0;
    }
    if (shift <= 10) {
        return std::ldexp(1.0, -int(shift));
    }
    return std::ldexp(1.0, 16 - int(shift));
}

// The texel span [min, max] a tile's coordinate bounds address on one axis.
void addressedSpan(int32_t minCoord, int32_t maxCoord, uint8_t shift, uint16_t ul, uint16_t lr, bool clamps,
                   uint8_t mask, int64_t& outMin, int64_t& outMax) {
    // If the bounds are reversed (min above max), the span stays at the full 32-bit range and only
    // the clamp and mask below narrow it.
    int64_t lo = int64_t(int32_t(0x80000000u));
    int64_t hi = 0x7FFFFFFF;
    if (minCoord <= maxCoord) {
        const double scale = axisScale(shift);
        // The tile origin is in quarter texels, hence the shift by 2. With coordinates 0 to 63,
        // shift 1 and ul 8, the upper end is ceil(31.5) - 2 = 30 and the lower end is -2.
        lo = int64_t(std::trunc(double(minCoord) * scale)) - (ul >> 2);
        hi = int64_t(std::trunc(std::ceil(double(maxCoord) * scale))) - (ul >> 2);
    }
    // Clamping has to come before the mask: it lifts lo to 0, so the wrap test below fires only on
    // an axis that does not clamp. With ul 0 and lr 124, hi is at most (124 + 3) >> 2 = 31.
    if (clamps) {
        lo = std::max<int64_t>(lo, 0);
        hi = std::min<int64_t>(hi, (int32_t(lr) - int32_t(ul) + 3) >> 2);
    }
    if (mask != 0) {
        const int64_t size = int64_t(1) << std::min<uint32_t>(mask, 15);
        // A span that starts below zero wraps round to the far end of the masked area, so the
        // whole size counts as addressed. With mask 5 that is 32 texels, even if hi was 4.
        if (lo < 0) {
            hi = size;
        }
        hi = std::min(size, hi);
    }
    outMin = lo;
    outMax = hi;
}

// Settles for each valid tile whether it samples a tile copy or TMEM, and whether it overruns
// TMEM, writing the answer back into the record. It runs before the draw pass, which turns these
// fields into needsResolve and render flags.
void checkTiles(Workload& w, bool developerMode) {
    for (uint32_t u = 0; u < w.drawCallTiles.size(); u++) {
        DrawCallTile& r = w.drawCallTiles[u];
        if (r.valid != 1) {
            continue;
        }
        const RDPTile& t = r.tile;
        // A zero mask counts as clamping, so each axis is bounded by a clamp, a mask or both, and
        // addressedSpan never returns its open upper limit.
        const bool clampS = (t.cms & 2) != 0 || t.masks == 0;
        const bool clampT = (t.cmt & 2) != 0 || t.maskt == 0;
        if (developerMode) {
            if (clampS && t.uls > t.lrs) {
                addTileMessage(w, kHorizontalClampText, u);
            }
            if (clampT && t.ult > t.lrt) {
                addTileMessage(w, kVerticalClampText, u);
            }
        }
        if (r.usesTileCopy == 0 && r.exceedsTmem == 0) {
            continue;
        }
        int64_t sMin = 0, sMax = 0, tMin = 0, tMax = 0;
        addressedSpan(r.minTexcoordS, r.maxTexcoordS, t.shifts, t.uls, t.lrs, clampS, t.masks, sMin, sMax);
        addressedSpan(r.minTexcoordT, r.maxTexcoordT, t.shiftt, t.ult, t.lrt, clampT, t.maskt, tMin, tMax);
        // A copy smaller than the addressed span cannot serve the tile, which then falls back to
        // TMEM and keeps its exceedsTmem state for the test below. If the copy is large enough,
        // TMEM is not sampled, so the overflow mark is dropped.
        if (r.usesTileCopy != 0) {
            if (sMax > int64_t(r.tileCopyWidth) || tMax > int64_t(r.tileCopyHeight)) {
                r.usesTileCopy = 0;
            } else {
                r.exceedsTmem = 0;
            }
        }
        // An oversized sample area is replaced by the span the draw really addresses, and the TMEM
        // test is repeated on it. A tile first marked as overflowing can therefore take the normal
        // path again.
        if (r.exceedsTmem == 1 && (r.sampleWidth > 4096 || r.sampleHeight > 4096)) {
            r.sampleWidth = uint16_t(sMax);
            r.sampleHeight = uint16_t(tMax);
            r.exceedsTmem = tileExceedsTmem(t, r.sampleWidth, r.sampleHeight, r.tlutType) ? 1 : 0;
        }
        if (developerMode && r.exceedsTmem == 1) {
            addTileMessage(w, kTmemOverflowText, u);
        }
    }
}

// Shows a finished framebuffer before the regular screen update, at most once per flush. It looks
// for the most recently drawn colour image that also appears in the VI history with the same
// address, width and pixel size.
void presentEarly(RendererState& rs, const Workload& w, const FrameFlushHooks& hooks) {
    if (!hooks.updateScreen || rs.enhancementConfig().presentationMode != 2 || w.pairCount == 0 ||
        (hooks.presentEarlyBlocked && hooks.presentEarlyBlocked())) {
        return;
    }
    thread_local std::vector<uint32_t> seen;
    seen.clear();
    // Walks the pairs from last to first. The decrement sits in the condition, so the body sees k
    // from count - 1 down to 0 and the unsigned index never wraps inside it.
    for (uint32_t k = std::min<uint32_t>(w.pairCount, uint32_t(w.framebufferPairs.size())); k-- > 0;) {
        const FramebufferPair& pair = w.framebufferPairs[k];
        if (std::find(seen.begin(), seen.end(), pair.colorAddress) != seen.end()) {
            continue;
        }
        // The address is recorded before the blend test. If the latest pair on an address fails
        // that test, earlier pairs on the same address are skipped too, because their content has
        // since been drawn over.
        seen.push_back(pair.colorAddress);
        if (!pair.avoidsMemoryAlphaBlend()) {
            continue;
        }
        for (const VIHistory::Entry& entry : rs.viHistory.entries) {
            if (entry.registers.framebufferAddress() == pair.colorAddress && entry.width == pair.colorWidth &&
                entry.registers.pixelSize() == pair.colorSiz) {
                // The registers are copied so that the hook does not depend on a reference into
                // viHistory while it runs.
                const VIRegisters registers = entry.registers;
                hooks.updateScreen(registers);
                return;
            }
        }
    }
}

}  // namespace

// Packs the sampling state of a draw's tiles into flag bits. Both arrays must hold tileCount
// entries for the same tiles, and a count of zero returns before tiles[0] is read.
uint32_t tileRenderFlags(const DrawCallTile* drawTiles, const interop::RDPTile* tiles, uint32_t tileCount,
                         uint32_t otherModeH) {
    uint32_t flags = 0;
    if (tileCount == 0) {
        return flags;
    }
    for (uint32_t t = 0; t < tileCount; t++) {
        if (drawTiles[t].exceedsTmem != 0) {
            flags |= RenderFlag::kExceedsTmem;
        }
    }
    const interop::RDPTile& first = tiles[0];
    const interop::RDPTile* second = tileCount > 1 ? &tiles[1] : &first;
    const bool lod = ((otherModeH >> 16) & 1) != 0;
    bool generic = false;
    // With LOD the levels share one set of address modes and samplers, which works only if every
    // further tile matches the first in cms, cmt, fmt and siz. One mismatch sets the generic flag,
    // and the packed fields are then left at zero.
    if (lod && tileCount >= 2) {
        for (uint32_t t = 1; t < tileCount; t++) {
            const interop::RDPTile& o = tiles[t];
            if (o.cms != first.cms || o.cmt != first.cmt || o.fmt != first.fmt || o.siz != first.siz) {
                generic = true;
            }
        }
        // Under LOD the second slot repeats the first tile, since tiles[1] is another level and
        // not a separate texture.
        second = &first;
    }
    if (generic) {
        flags |= RenderFlag::kGenericTiles;
    } else {
        // Each address field is two bits of cms followed by two bits of cmt, so cms 2 with cmt 1
        // gives 2 | (1 << 2) = 6. The masks keep a wider value from spilling into the neighbouring
        // flags.
        flags |= (uint32_t(first.cms) & 3) << RenderFlag::kTile0AddressShift;
        flags |= (uint32_t(first.cmt) & 3) << (RenderFlag::kTile0AddressShift + 2);
        flags |= (uint32_t(second->cms) & 3) << RenderFlag::kTile1AddressShift;
        flags |= (uint32_t(second->cmt) & 3) << (RenderFlag::kTile1AddressShift + 2);
        flags |= (first.nativeSampler & 15) << RenderFlag::kTile0SamplerShift;
        flags |= (second->nativeSampler & 15) << RenderFlag::kTile1SamplerShift;
    }
    return flags;
}

// Derives the flags that depend on the draw and the frame settings. Tile flags are not included:
// frameFlush ORs in the result of tileRenderFlags afterwards.
uint32_t drawRenderFlags(const DrawCall& d, const RenderFlagInputs& in) {
    uint32_t flags = 0;
    const bool worldVertices = in.projectionType == 1 || in.projectionType == 2;
    const bool rect = in.projectionType == 3;
    if (rect) {
        flags |= RenderFlag::kRect;
    }
    const uint32_t filterMode = (d.extendedFlags >> 1) & 3;
    const uint32_t textureFilter = (d.otherModeH >> 12) & 3;
    // Filter mode 2 forces linear filtering, and mode 1 follows the draw's own texture filter.
    // With three-point filtering switched off the flag is set whatever the mode.
    if (filterMode == 2 || (filterMode == 1 && textureFilter == 2) || !in.threePointFiltering) {
        flags |= RenderFlag::kLinearFiltering;
    }
    const CombineWords words{d.combine0, d.combine1};
    // combinerUsesTexture expects otherModeH in the upper 32 bits, where it reads the cycle type.
    const uint64_t otherMode = (uint64_t(d.otherModeH) << 32) | d.otherModeL;
    // One-cycle draws ask for the exact answer, so texture 1 can be reported for them as well.
    const bool exactCycles = cycleTypeOf(d) == 0;
    if (combinerUsesTexture(words, otherMode, 0, exactCycles)) {
        flags |= RenderFlag::kUsesTexture0;
    }
    if (combinerUsesTexture(words, otherMode, 1, exactCycles)) {
        flags |= RenderFlag::kUsesTexture1;
    }
    const BlenderAnalysis blender = analyzeBlender(d.otherModeL, d.otherModeH);
    flags |= uint32_t(blender.approximation & 3) << RenderFlag::kBlenderApproximationShift;
    if (in.usesHDR) {
        flags |= RenderFlag::kHDR;
    }
    flags |= (in.msaaSampleShift & 3) << RenderFlag::kSampleShiftShift;
    if (((d.otherModeH >> 16) & 1) != 0 && (in.scaleLOD || (d.extendedFlags & 8) != 0)) {
        flags |= RenderFlag::kScaleLOD;
    }
    bool upscale = true;
    if (rect) {
        // Rectangles are upscaled under setting 2 or when the draw's extended flag asks for it.
        // Setting 1 leaves out one-to-one rectangles, so these keep their native size. Other draws
        // always carry the flag.
        upscale = in.upscale2D == 2 || (d.extendedFlags & 1) != 0 || (in.upscale2D == 1 && !d.isOneToOneRect());
    }
    if (upscale) {
        flags |= RenderFlag::kUpscale2D;
    }
    if (worldVertices) {
        if (d.noN != 0) {
            flags |= RenderFlag::kNoN;
        }
        if ((d.geometryMode & d.cullBothMask) != 0) {
            flags |= RenderFlag::kCulling;
        }
        if ((d.geometryMode & d.shadingSmoothMask) != 0) {
            flags |= RenderFlag::kSmoothShade;
        }
    } else {
        // Draws without world vertices ignore the geometry mode: they get fixed values here and
        // never the culling flag.
        flags |= RenderFlag::kNoN | RenderFlag::kSmoothShade;
    }
    return flags;
}

// Resets the material completely, so it has to run before the preset hook, whose changes it would
// otherwise erase.
void setDefaultMaterial(DrawCall& d, bool useDefaultValue, float defaultValue) {
    MaterialAttributes& m = d.materialAttributes;
    m = MaterialAttributes();
    m.rspLightDiffuseMix = useDefaultValue ? defaultValue : 0.0f;
    m.uvDetailScale = 1.0f;
    m.reflectionFresnelFactor = 1.0f;
    m.specularColor[0] = m.specularColor[1] = m.specularColor[2] = 0.5f;
    m.specularExponent = 5.0f;
    m.solidAlphaMultiplier = 1.0f;
    m.shadowAlphaMultiplier = 1.0f;
    m.shadowRayBias = 1.0f;
    m.lightGroupMaskBits = 0xFFFFFFFFu;
    const uint32_t zMode = (d.otherModeL >> 10) & 3;
    // The decal case is tested first. A draw with zMode 3 and both 0x30 bits clear gets the two
    // biases but keeps the full light mask and its default selfLight.
    if (zMode == 3) {
        m.depthOrderBias = 0.02f;
        m.depthDecalBias = 0.02f;
    } else if ((d.otherModeL & 0x30) == 0) {
        m.selfLight[0] = m.selfLight[1] = m.selfLight[2] = 1.0f;
        m.lightGroupMaskBits = 0;
    }
}

// Brings TMEM to the state each draw saw and takes the texture ids from it. The cursors lc and tc
// belong to the caller and run on across pairs, so pairs must be passed in ascending order and no
// load or tile is handled twice.
void replayLoadsAndResolveTiles(RendererState& rs, uint32_t pairIndex, uint32_t& lc, uint32_t& tc) {
    Workload& w = rs.currentWorkload();
    RDP& rdp = *rs.rdp;
    FramebufferPair& pair = w.framebufferPairs[pairIndex];
    // The load records outlive the call on the same thread, so a slot filled for one pair still
    // has its record when a tile of a later pair is hashed.
    thread_local std::array<RDPLoadRecord, kTMEMWordCount> loadRecords;
    TextureTrackerInputs inputs;
    inputs.rdram = rs.rdram;
    inputs.rdramSize = size_t(rs.rdramSize);
    inputs.tmem = rdp.tmem.data();
    inputs.loads = loadRecords.data();
    inputs.dumpPath = rs.textureDumpFolder;
    TextureCache* cache = rs.services.textureCache;

    for (uint32_t p = 0; p < pair.projectionCount; p++) {
        Projection& projection = pair.projections[p];
        for (uint32_t k = 0; k < projection.drawCount; k++) {
            const DrawCall& d = projection.drawCalls[k].drawCall;
            // The sum is formed in 64 bits so it cannot wrap, then capped at the list size. A draw
            // that shares loads with an earlier one finds lc already at loadEnd and replays
            // nothing.
            const uint64_t loadEnd = std::min<uint64_t>(uint64_t(d.loadOpStart) + d.loadOpCount, w.loadOperations.size());
            while (lc < loadEnd) {
                const LoadOperation& op = w.loadOperations[lc];
                // The modulo keeps the slot inside both tables, and a later load to the same TMEM
                // start replaces the earlier record.
                const uint32_t slot = op.tile.tmem % kTMEMWordCount;
                rdp.tmemLoadMap[slot] = op;
                loadRecords[slot] = op.record();
                switch (op.type) {
                    case LoadType::Tile: rdp.copyTileToTmem(op.tile, op.textureImage, false); break;
                    case LoadType::Block: rdp.copyBlockToTmem(op.tile, op.textureImage, false); break;
                    case LoadType::TLUT: rdp.copyTlutToTmem(op.tile, op.textureImage, false); break;
                }
                lc++;
            }
            // A draw without tiles (a fill, a combiner without texels) keeps the start of an
            // earlier draw's tiles: it resolves none, so no later draw's texture is taken
            // before that draw's loads are replayed.
            if (d.tileCount == 0) {
                continue;
            }
            const uint64_t tileEnd = std::min<uint64_t>(uint64_t(d.tileStart) + d.tileCount, w.drawCallTiles.size());
            // Runs after this draw's loads and before the next draw's, because hashing reads
            // whatever TMEM holds at that moment.
            while (tc < tileEnd) {
                DrawCallTile& r = w.drawCallTiles[tc];
                if (r.valid == 0) {
                    tc++;
                    continue;
                }
                const RDPTile& t = r.tile;
                if (r.usesTileCopy == 0) {
                    if (cache == nullptr) {
                        // Without a texture cache only the ids are worked out.
                        if (r.textureId == 0) {
                            r.textureId = r.exceedsTmem != 0
                                              ? hashTMEMRange(rdp.tmem.data(), 0, kTMEMSize)
                                              : TMEMHasher::hash(rdp.tmem.data(), t, r.sampleWidth, r.sampleHeight,
                                                                 r.tlutType, TMEMHasher::CurrentHashVersion);
                        }
                    } else if (r.textureId != 0) {
                        rs.uploadedTextureHashes.queueKnownHash(inputs, cache, w.frameIndex, r.sampleWidth,
                                                               r.sampleHeight, r.textureId);
                    } else if (r.exceedsTmem != 0) {
                        r.textureId = rs.uploadedTextureHashes.queueTMEMHash(inputs, cache, w.frameIndex, t, 0,
                                                                             kTMEMSize, r.sampleWidth,
                                                                             r.sampleHeight, r.tlutType);
                    } else {
                        r.textureId = rs.uploadedTextureHashes.queueTileHash(inputs, cache, w.frameIndex, t,
                                                                             r.sampleWidth, r.sampleHeight,
                                                                             r.tlutType);
                    }
                } else if (r.reinterpret != 0) {
                    ReinterpretKey key;
                    // For a reinterpreted tile copy, textureId still names the source copy. It
                    // goes into the key first and is replaced by the converted copy's id further
                    // down.
                    key.srcTileId = r.textureId;
                    key.dstSiz = t.siz;
                    key.dstFmt = t.fmt;
                    const uint32_t srcSiz = r.reinterpretSiz;
                    const int32_t dsdx = d.dsdx;
                    // Handles draws that step over whole groups of texels in a wider format. The
                    // step must be a whole number of at least 2 texels (1024 units each), and the
                    // tile must start on a whole texel.
                    if (srcSiz < t.siz && (dsdx & 0x3FF) == 0 && dsdx >= 2048 && (t.uls & 3) == 0) {
                        const uint32_t k2 = uint32_t(dsdx) >> 10;
                        // Only a power of two gives a usable mask. With dsdx 4096, k2 is 4 and the
                        // mask is 0xFFFFFFFC; with uls 24 the tile starts at texel 6, so the shift
                        // is 6 % 4 = 2.
                        if ((k2 & (k2 - 1)) == 0) {
                            key.texelMaskS = uint32_t(-int32_t(k2));
                            key.texelShiftS = (uint32_t(t.uls) / 4) % k2;
                            if (rs.enhancementConfig().reinterpretationFixULS &&
                                (1u << (t.siz - srcSiz)) >= uint32_t(t.uls) / 4) {
                                key.ulScaleS = 0;
                            }
                        }
                    }
                    if (r.tlutType != 0) {
                        // A 4-bit palette is 16 colours of 8 bytes each in the upper half.
                        const uint32_t start = t.siz == 0 ? 2048 + 128 * (t.palette & 15) : 2048;
                        const uint32_t length = t.siz == 0 ? 256 : 2048;
                        // The length is cut at the end of TMEM. Palette 15 starts at 2048 + 128 *
                        // 15 = 3968, which leaves 128 of the 4096 bytes.
                        const uint32_t available = std::min<uint32_t>(length, kTMEMSize - start);
                        key.tlutHash = XXH3_64bits(rdp.tmem.data() + start, available);
                    }
                    // The key is hashed as raw bytes, so fields that were not set above must hold
                    // the same defaults in every key for equal conversions to match.
                    const uint64_t keyHash = XXH3_64bits(&key, sizeof(key));
                    auto found = rs.framebufferStore.reinterpretCache.find(keyHash);
                    if (found != rs.framebufferStore.reinterpretCache.end()) {
                        r.textureId = found->second;
                    } else {
                        // On a miss the conversion is queued once on this pair and its target is
                        // remembered. Later tiles with an equal key take the hit path and share
                        // the target without a second operation.
                        const uint64_t dst = rs.framebufferStore.findOrCreateTileCopy(r.tileCopyWidth, r.tileCopyHeight);
                        const uint32_t shifts[2] = {key.texelShiftS, key.texelShiftT};
                        const uint32_t masks[2] = {key.texelMaskS, key.texelMaskT};
                        pair.beforeOperations.push_back(makeReinterpretOperation(
                            r.textureId, r.reinterpretSiz, r.reinterpretFmt, dst, t.siz, t.fmt, key.ulScaleS, 1,
                            shifts, masks, key.tlutHash, r.tlutType));
                        rs.framebufferStore.reinterpretCache.emplace(keyHash, dst);
                        r.textureId = dst;
                    }
                }
                tc++;
            }
        }
    }
}

// Ends the current frame and prepares the state for the next one. The hooks tested here are
// optional: an unset hook skips its step, and without renderFrame the loads are replayed on this
// thread.
void frameFlush(RendererState& rs, const FrameFlushHooks& hooks) {
    // Open draws and the open pair must be in the workload before anything below walks its lists.
    rs.flush();
    rs.closeFramebufferPair(5);
    Workload& w = rs.currentWorkload();

    if (!rs.pendingFramebufferOperations.empty() || !rs.pendingDiscards.empty()) {
        // Pending operations need a pair to hang on. A frame that drew nothing gets an empty one
        // built from the current colour and depth images.
        if (w.pairCount == 0) {
            const RDPColorImage& color = rs.rdp->colorImage;
            w.addFramebufferPair(color.address, color.fmt, color.siz, color.width, rs.rdp->depthImage.address);
        }
        FramebufferPair& last = w.currentFramebufferPair();
        last.beforeOperations.insert(last.beforeOperations.end(), rs.pendingFramebufferOperations.begin(),
                                     rs.pendingFramebufferOperations.end());
        last.discards.insert(last.discards.end(), rs.pendingDiscards.begin(), rs.pendingDiscards.end());
        // Cleared once handed over, or the next flush would attach the same operations again.
        rs.pendingFramebufferOperations.clear();
        rs.pendingDiscards.clear();
    }

    w.extendedScale = rs.extendedScale;
    w.texcoordInterpolationParams[0] = rs.texcoordInterpolationParams[0];
    w.texcoordInterpolationParams[1] = rs.texcoordInterpolationParams[1];

    // 0xFF means that no override was given. Any other value wins over the emulator setting, with
    // 0 switching the write-back off.
    const bool renderToRam =
        rs.renderToRamOverride != 0xFF ? rs.renderToRamOverride != 0 : rs.emulatorConfig().renderToRAM;
    const RenderUserConfig& user = rs.userConfig();
    const bool developerMode = user.developerMode;
    RenderFlagInputs flagInputs;
    flagInputs.threePointFiltering = user.threePointFiltering;
    flagInputs.upscale2D = uint32_t(user.upscale2D);
    flagInputs.scaleLOD = rs.enhancementConfig().scaleLOD;
    flagInputs.usesHDR = rs.services.usesHDR;
    flagInputs.msaaSampleShift = rs.msaaSampleShift;

    checkTiles(w, developerMode);

    // Draw pass.
    uint64_t faceCursor = w.uploadRanges[Workload::kFaceIndices].begin;
    // The raw position range counts single components, four to a position, so dividing by 4 turns
    // it into a vertex index.
    uint64_t rawCursor = w.uploadRanges[Workload::kRawPositions].begin / 4;
    for (uint32_t pi = 0; pi < w.pairCount && pi < w.framebufferPairs.size(); pi++) {
        FramebufferPair& pair = w.framebufferPairs[pi];
        for (uint32_t j = 0; j < pair.projectionCount; j++) {
            Projection& projection = pair.projections[j];
            flagInputs.projectionType = projection.type;
            for (uint32_t k = 0; k < projection.drawCount; k++) {
                ProjectionDrawCall& entry = projection.drawCalls[k];
                const DrawCall& d = entry.drawCall;
                entry.interpolationEnabled = 1;
                entry.reserved = 0;
                if (projection.usesWorldVertices()) {
                    // Each draw starts where the previous one of its kind ended, three entries per
                    // triangle: after a draw of 2 triangles at 0 the next starts at 6. World and
                    // raw draws advance separate cursors.
                    entry.faceStart = uint32_t(faceCursor);
                    faceCursor += 3ull * d.triangleCount;
                } else {
                    entry.rawVertexStart = uint32_t(rawCursor);
                    rawCursor += 3ull * d.triangleCount;
                }
                entry.shaderDesc.combine0 = d.combine0;
                entry.shaderDesc.combine1 = d.combine1;
                entry.shaderDesc.otherModeL = d.otherModeL;
                entry.shaderDesc.otherModeH = d.otherModeH;

                const BlenderAnalysis blender = analyzeBlender(d.otherModeL, d.otherModeH);
                // The warning is limited to blends that are neither simple nor covered by an
                // approximation. Its three indices locate the draw by pair, projection and call.
                if (developerMode && !blender.simpleEmulation && blender.approximation == 0) {
                    WorkloadMessage message;
                    message.kind = WorkloadMessage::kDrawCall;
                    message.text = kBlenderText;
                    message.index = pi;
                    message.projectionIndex = j;
                    message.callIndex = k;
                    w.messages.push_back(std::move(message));
                }
                uint32_t flags = drawRenderFlags(d, flagInputs);

                // Tiles.
                const uint64_t tileEnd = std::min<uint64_t>(uint64_t(d.tileStart) + d.tileCount,
                                                            std::min(w.drawCallTiles.size(), w.rdpTiles.size()));
                const uint32_t tileCount = d.tileStart < tileEnd ? uint32_t(tileEnd - d.tileStart) : 0;
                for (uint32_t t = 0; t < tileCount; t++) {
                    const DrawCallTile& r = w.drawCallTiles[d.tileStart + t];
                    // A tile that checkTiles moved off its tile copy counts here as well, which is
                    // why that pass comes first. One such tile marks the whole pair.
                    if (r.syncRequired != 0 && r.usesTileCopy == 0) {
                        pair.needsResolve = 1;
                    }
                }
                if (tileCount > 0) {
                    flags |= tileRenderFlags(&w.drawCallTiles[d.tileStart], &w.rdpTiles[d.tileStart], tileCount,
                                             d.otherModeH);
                }
                entry.shaderDesc.renderFlags = flags;
                // The hook gets the description only after its flags are complete. Fill draws are
                // left out, though they still add a description and constants below.
                if (cycleTypeOf(d) != kCycleFill && hooks.prepareShader) {
                    hooks.prepareShader(entry.shaderDesc);
                }
                interop::RDPParams constants;
                std::memcpy(constants.primColor, d.primColor, sizeof(constants.primColor));
                constants.primLOD[0] = d.primLodFrac;
                constants.primLOD[1] = d.primLodMin;
                constants.primDepth[0] = d.primDepthZ;
                constants.primDepth[1] = d.primDepthDz;
                std::memcpy(constants.envColor, d.envColor, sizeof(constants.envColor));
                std::memcpy(constants.fogColor, d.fogColor, sizeof(constants.fogColor));
                std::memcpy(constants.blendColor, d.blendColor, sizeof(constants.blendColor));
                std::memcpy(constants.keyCenter, d.keyCenter, sizeof(constants.keyCenter));
                std::memcpy(constants.keyScale, d.keyScale, sizeof(constants.keyScale));
                std::memcpy(constants.keyWidth, d.keyWidth, sizeof(constants.keyWidth));
                interop::packConvertK(d.convertK, constants.convertK);
                // One entry is appended per draw, fills included, in the order of this loop. The
                // materials pass walks the draws in the same order, so the three lists line up by
                // draw.
                w.drawConstants.push_back(constants);
                w.shaderDescriptions.push_back(entry.shaderDesc);
            }
        }
    }

    // Gives every draw call tile a GPU tile at the same index before rendering starts.
    w.gpuTiles.resize(w.drawCallTiles.size());

    if (hooks.renderFrame) {
        hooks.renderFrame(rs, renderToRam);
    } else {
        // Both cursors are read before the upload ranges are updated and marked, so the replay
        // starts from the range beginnings this flush came in with.
        uint32_t loadCursor = uint32_t(w.uploadRanges[Workload::kLoadOperations].begin);
        uint32_t tileCursor = uint32_t(w.uploadRanges[Workload::kRDPTiles].begin);
        w.updateUploadRanges();
        w.markUploaded();
        for (uint32_t pi = 0; pi < w.pairCount && pi < w.framebufferPairs.size(); pi++) {
            replayLoadsAndResolveTiles(rs, pi, loadCursor, tileCursor);
        }
    }

    // 0xFFFF stands for no override, in which case the rate comes from the VI history.
    w.gameRate = rs.gameRateOverride != 0xFFFF ? rs.gameRateOverride : rs.viHistory.refreshRate();
    const VIRegisters& vi = rs.lastVIRegisters;
    // While the VI is not visible, the workload keeps the size it already had.
    if (vi.isVisible()) {
        const VISize size = vi.framebufferSize();
        w.viWidth = size.width;
        w.viHeight = size.height;
    }
    // The time between two flushes, and the display-list time of this frame.
    if (rs.flushTimer.startTime != 0) {
        rs.flushTimer.end();
    }
    rs.flushTimer.log();
    rs.gameTimer.log();
    rs.gameTimer.clear();

    if (developerMode && hooks.inspect) {
        hooks.inspect(rs);
    }
    if (hooks.addFrameLights) {
        hooks.addFrameLights(w);
    }

    // Materials.
    for (uint32_t pi = 0; pi < w.pairCount && pi < w.framebufferPairs.size(); pi++) {
        FramebufferPair& pair = w.framebufferPairs[pi];
        for (uint32_t j = 0; j < pair.projectionCount; j++) {
            Projection& projection = pair.projections[j];
            for (uint32_t k = 0; k < projection.drawCount; k++) {
                ProjectionDrawCall& entry = projection.drawCalls[k];
                // Defaults come first, presets may then change them, and the result is copied into
                // the workload's list. A later change to the draw's attributes does not reach that
                // copy.
                setDefaultMaterial(entry.drawCall, rs.useDefaultMaterialValue != 0, rs.defaultMaterialValue);
                if (hooks.applyMaterialPresets) {
                    hooks.applyMaterialPresets(w, entry);
                }
                w.materials.push_back(entry.drawCall.materialAttributes);
            }
            if (projection.type == 1 && rs.estimateProjectionLights == 1 && hooks.estimateProjectionLight) {
                hooks.estimateProjectionLight(projection);
            }
        }
    }

    // The counter is raised before it is stored, so the id differs from that of the previous
    // workload.
    rs.workloadIdCounter++;
    w.workloadId = rs.workloadIdCounter;
    w.presentId = rs.lastPresentId;
    w.repeat = 0;
    if (hooks.stampDebugger) {
        hooks.stampDebugger(w);
    }

    // Everything the receiver needs must be written into w by now. A null result, or no hook,
    // means the same workload is used again.
    Workload* next = hooks.pushWorkload ? hooks.pushWorkload(w) : nullptr;
    // Restarted after the push, so time spent inside pushWorkload does not count towards the next
    // interval.
    rs.flushTimer.clear();
    rs.flushTimer.start();
    // Must come before the reset below, which clears the pairs it reads when the same workload is
    // reused.
    presentEarly(rs, w, hooks);
    if (next != nullptr) {
        rs.setCurrentWorkload(next);
    }
    // Resets the workload that is now current, which is the new one if the push returned one. It
    // receives the frame counter before the increment.
    rs.currentWorkload().reset(rs.frameCounter);
    // The draw call's tiles and loads index the workload just handed over: the next draw
    // derives its own in the new one even when no texture state changes before it.
    rs.setDirtyFlag(RDP::kTextureDirtyBit);
    rs.frameCounter++;
    rs.framebufferStore.advanceFrame();
    rs.framebufferStore.resetTracking();
    if (hooks.clearExtendedOpcode) {
        hooks.clearExtendedOpcode();
    }
    // From here on the extended settings go back to their defaults, so what a game sets through
    // them lasts for one frame. They are already copied into the workload or used above, hence
    // their place at the end.
    rs.texcoordInterpolationParams[0] = 8092.0f;
    rs.texcoordInterpolationParams[1] = 8092.0f;
    rs.gameRateOverride = 0xFFFF;
    rs.renderToRamOverride = 0xFF;
    rs.vertexTestZActive = 0;
    rs.extendedScale = 1.0f;
    rs.extendedAddressing = 0;
    rs.rsp->applyDefaults();
    rs.rdp->resetFrameExtensions();
}

}  // namespace Prism
