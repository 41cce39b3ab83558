// Fill and texture rectangles: pixel snapping of the copy and fill modes, alignment records,
// snapping to the scissor, the wide-screen treatment of raw lists, and the two triangles of
// each rectangle in the current workload.
#include "prism/gbi/rdp_draw.h"

#include "prism/frame/renderer_state.h"
#include "prism/rsp/rsp_state.h"

#include <cmath>
#include <cstdlib>

namespace Prism {

namespace {

// Bit 21 is the upper bit of the two-bit cycle type. It is set for copy (2) and fill (3) and clear
// for the one-cycle and two-cycle modes, so one test finds both modes that work on whole pixels.
constexpr uint32_t kCopyOrFillBit = 1u << 21;
constexpr uint32_t kDepthUpdateBit = 1u << 5;

bool expandMode(const RendererState& state) {
    return state.userConfig().aspectRatio == RenderUserConfig::AspectRatio::Expand;
}

// 64-bit: extended rectangles span far more pixels than the screen, and steps reach 32
// texels per pixel.
float texcoordEnd(int32_t base, int32_t span, int32_t step) {
    // The base is in 1/32 texel, the span in whole pixels and the step in 1/1024 texel per pixel.
    // Base 0, span 8 and step 1024 give 32768, shifted down to 256, which is 8.0 texels.
    return float((int64_t(base) * 128 + int64_t(span) * step * 4) >> 7) / 32.0f;
}

}  // namespace

void fillRectAligned(RendererState& state, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry,
                     const AlignmentRecord& align) {
    // Equal edges pass on purpose: a copy or fill rectangle one pixel wide has them, and 40 to 40
    // becomes 40 to 43 below.
    if (lrx < ulx || lry < uly) {
        return;
    }
    if ((state.rdp->otherMode.H & kCopyOrFillBit) != 0) {
        lrx |= 3;
        lry |= 3;
    }
    drawRect(state, ulx, uly, lrx, lry, 0, 0, 0, 0, false, align);
}

void fillRect(RendererState& state, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry) {
    fillRectAligned(state, ulx, uly, lrx, lry, state.rdp->rectAlign);
}

void drawTexRect(RendererState& state, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, uint8_t tile, int16_t s,
                 int16_t t, int16_t dsdx, int16_t dtdy, bool flip) {
    drawTexRectAligned(state, ulx, uly, lrx, lry, tile, s, t, dsdx, dtdy, flip, state.rdp->rectAlign);
}

void drawTexRectAligned(RendererState& state, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, uint8_t tile,
                        int16_t s, int16_t t, int16_t dsdx, int16_t dtdy, bool flip, const AlignmentRecord& align) {
    RDP& rdp = *state.rdp;
    DrawCall& d = state.drawCall;
    tile &= 7;
    // The flag is raised just when one of the three fields changes, so a run of rectangles on one
    // tile does not ask for new texture state here.
    if (d.textureOn != 1 || d.textureTile != tile || d.textureLevels != 1) {
        d.textureOn = 1;
        d.textureTile = tile;
        d.textureLevels = 1;
        state.setDirtyFlag(RDP::kTextureDirtyBit);
    }
    // Copy mode steps s once per four pixels, so 0x1000 becomes 0x400, one texel per pixel. Its
    // lower right edge is inclusive: 1276 becomes 1279 and takes in the whole last pixel.
    if (((rdp.otherMode.H >> 20) & 3) == 2) {
        dsdx = int16_t(dsdx >> 2);
        lrx |= 3;
        lry |= 3;
    }
    const RDPTile& tileRecord = rdp.tiles[tile];
    // Bit 1 of cms clamps, and a zero mask does not repeat, so s repeats or mirrors just when
    // neither holds.
    const bool sWraps = (tileRecord.cms & 2) == 0 && tileRecord.masks != 0;
    const bool expand = expandMode(state);
    const bool centred = align.leftOrigin == 2048 && align.rightOrigin == 2048;
    const FixedPointRect& scissor = rdp.scissorStack.top().rect;
    const int32_t colorWidth4 = int32_t(rdp.colorImage.width) * 4;
    bool widened = false;
    // Edges are in quarter pixels. A 320-pixel color image gives 1280, and a scissor that ends one
    // pixel short, at 1276, still counts as full width.
    if (rdp.rawRdpList == 1 && expand && !flip && !scissor.isNull() && scissor.ulx <= 0 &&
        scissor.lrx >= colorWidth4 - 4 && centred) {
        const int32_t L = scissor.ulx;
        const int32_t R = scissor.lrx;
        const int32_t width = R - L;
        const bool touchesLeft = ulx <= L;
        const bool touchesRight = lrx >= R - 4;
        if (sWraps && lrx - ulx < 32 && (touchesLeft || touchesRight)) {
            return;
        }
        // Stretching needs a repeating texture or a constant s, so that the added columns have
        // texels to show. A rectangle touching both edges, or neither, keeps its size.
        if (sWraps || dsdx == 0) {
            if (!touchesLeft && touchesRight) {
                lrx += width;
                widened = true;
            } else if (touchesLeft && !touchesRight) {
                // The left edge moves out by one scissor width, so s must move back by the same
                // distance to keep the visible texels in place. Width 1280 at step 1024 takes off
                // 10240, which is 320 texels.
                const int64_t newS = int64_t(s) - int64_t(dsdx) * width / 128;
                // s has to fit 16 bits. If it would wrap, the rectangle stays as it was.
                if (newS >= -32768) {
                    s = int16_t(newS);
                    ulx -= width;
                    widened = true;
                }
            }
        }
    }
    // The flags are taken and cleared at once, so they act on this rectangle and not on the next.
    const uint8_t flags = rdp.texRectFlags;
    rdp.texRectFlags = 0;
    if ((flags & 2) != 0 && !widened) {
        if (expand && centred) {
            // Bit 0 moves the rectangle one color image width to the left. Without it the position
            // stays, but marking it widened still suppresses the side copies below.
            const int32_t shift = (flags & 1) != 0 ? colorWidth4 : 0;
            ulx -= shift;
            lrx -= shift;
            widened = true;
        } else {
            if (rdp.extendedRectCount != 0) {
                rdp.extendedRectCount--;
            }
            drawRect(state, ulx, uly, lrx, lry, s, t, dsdx, dtdy, flip, align);
            return;
        }
    }
    if (rdp.extendedRectCount == 0) {
        drawRect(state, ulx, uly, lrx, lry, s, t, dsdx, dtdy, flip, align);
    } else {
        rdp.extendedRectCount--;
        drawRect(state, ulx, uly, lrx, lry, s, t, dsdx, dtdy, flip, align);
        if (!widened && expand && centred) {
            drawRect(state, ulx - colorWidth4, uly, lrx - colorWidth4, lry, s, t, dsdx, dtdy, flip, align);
            // The side is written after drawRect, which flushes the previous draw call before
            // filling its own. Set earlier, it would already be in place when the preceding
            // rectangle is flushed.
            state.drawCall.screenCopy = -1;
            drawRect(state, ulx + colorWidth4, uly, lrx + colorWidth4, lry, s, t, dsdx, dtdy, flip, align);
            state.drawCall.screenCopy = 1;
        }
    }
    if (widened) {
        state.drawCall.widened = 1;
    }
}

void drawRect(RendererState& state, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, int16_t s, int16_t t,
              int16_t dsdx, int16_t dtdy, bool flip, const AlignmentRecord& align) {
    RDP& rdp = *state.rdp;
    // This is the other half of the snapping: callers round the lower right edge up and this
    // rounds the upper left down. The alignment offsets come afterwards, so they may be fractions
    // of a pixel.
    if ((rdp.otherMode.H & kCopyOrFillBit) != 0) {
        ulx &= ~3;
        uly &= ~3;
    }
    ulx += align.ulxOffset;
    uly += align.ulyOffset;
    lrx += align.lrxOffset;
    lry += align.lryOffset;
    const FixedPointRect scissor = rdp.scissorStack.top().rect;
    if (state.enhancementConfig().fixRectLR && !scissor.isNull()) {
        // An edge within 4 quarter pixels of the scissor moves onto it, from either side: 1276
        // becomes 1280, while 1275 stays. The second test keeps the rectangle from turning inside
        // out.
        if (std::abs(scissor.lrx - lrx) < 5 && scissor.lrx > ulx) {
            lrx = scissor.lrx;
        }
        if (std::abs(scissor.lry - lry) < 5 && scissor.lry > uly) {
            lry = scissor.lry;
        }
    }
    const int32_t topWithFraction = uly;
    ulx = rdp.originOffset(ulx, align.leftOrigin);
    lrx = rdp.originOffset(lrx, align.rightOrigin);
    const FixedPointRect rect(ulx, uly, lrx, lry);
    // This exit comes before the flush and the workload changes, so an empty rectangle leaves no
    // trace in them.
    if (rect.isEmpty()) {
        return;
    }
    // The pending framebuffer change and the flush come before the references below are taken, so
    // those refer to the workload and pair that are current afterwards.
    rdp.applyPendingFramebufferChange();
    state.flush();
    Workload& w = state.currentWorkload();
    FramebufferPair& pair = w.currentFramebufferPair();
    if (!pair.lastProjectionMatches(0, 3)) {
        pair.addProjection(0, 3);
    }
    FixedPointRect clip;
    if (!scissor.isNull()) {
        pair.scissorArea.merge(scissor);
        clip = scissor.intersection(rect);
        if (!clip.isEmpty()) {
            pair.drawColorArea.merge(clip);
            if ((rdp.otherMode.L & kDepthUpdateBit) != 0) {
                pair.drawDepthArea.merge(clip);
            }
        }
    }
    const bool dirty = state.flushIfDirty();
    DrawCall& d = state.drawCall;
    d.minWorldIndex = 0;
    d.maxWorldIndex = 0;
    d.rect = rect;
    d.dsdx = dsdx;
    d.dtdy = dtdy;
    d.rectLeftOrigin = align.leftOrigin;
    d.rectRightOrigin = align.rightOrigin;
    d.extendedRectMode = rdp.extendedRectMode;
    if (dirty) {
        state.applyDirtyState();
    }
    // The corners span the full clip square; the real position travels in d.rect. The order must
    // match that of tc below.
    static constexpr float kCorners[6][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}, {1, 1}, {-1, -1}};
    for (const auto& c : kCorners) {
        w.rawPositions.insert(w.rawPositions.end(), {c[0], c[1], 0.0f, 1.0f});
        w.rawColors.insert(w.rawColors.end(), {0.0f, 0.0f, 0.0f, 0.0f});
    }
    const int32_t W = rect.width(true, true);
    const int32_t H = rect.height(true, true);
    // A flipped rectangle runs s down the screen and t across it, so the spans swap.
    const int32_t spanS = flip ? H : W;
    const int32_t spanT = flip ? W : H;
    // A top edge inside a pixel moves t on by one row's step: dtdy 1024 gives 32 / 32, one texel.
    const float corr = (topWithFraction & 3) != 0 ? float(dtdy >> 5) / 32.0f : 0.0f;
    const float s0 = float(s) / 32.0f;
    const float t0 = float(t) / 32.0f + corr;
    const float s1 = texcoordEnd(s, spanS, dsdx);
    const float t1 = texcoordEnd(t, spanT, dtdy) + corr;
    const float tc[6][2] = {{s0, t0},
                            {flip ? s0 : s1, flip ? t1 : t0},
                            {flip ? s1 : s0, flip ? t0 : t1},
                            {s1, t1},
                            {flip ? s0 : s1, flip ? t1 : t0},
                            {flip ? s1 : s0, flip ? t0 : t1}};
    for (const auto& c : tc) {
        w.rawTexcoords.insert(w.rawTexcoords.end(), {c[0], c[1]});
    }
    d.triangleCount += 2;
    // When the scissor cuts the rectangle, just the texels of the visible part count as used. If
    // 16 pixels are cut off at the left with step 1024, the bounds start 16 texels after s.
    if (!scissor.isNull() && !scissor.contains(rect) && !clip.isEmpty()) {
        const int32_t dxL = clip.left(true) - rect.left(true);
        const int32_t dxR = clip.right(true) - rect.left(true);
        const int32_t dyT = clip.top(true) - rect.top(true);
        const int32_t dyB = clip.bottom(true) - rect.top(true);
        const int32_t duMin = flip ? dyT : dxL;
        const int32_t duMax = flip ? dyB : dxR;
        const int32_t dvMin = flip ? dxL : dyT;
        const int32_t dvMax = flip ? dxR : dyB;
        extendTextureUseBounds(state, texcoordEnd(s, duMin, dsdx), texcoordEnd(t, dvMin, dtdy) + corr);
        extendTextureUseBounds(state, texcoordEnd(s, duMax, dsdx), texcoordEnd(t, dvMax, dtdy) + corr);
    } else {
        extendTextureUseBounds(state, s0, t0);
        extendTextureUseBounds(state, s1, t1);
    }
}

}  // namespace Prism
