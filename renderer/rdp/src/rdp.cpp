/*
 * Holds the rasteriser's register state between display-list commands. Setters unpack the command
 * fields, store them in plain members or at the top of a stack, and raise a dirty bit on the owner
 * so the next draw picks the value up. Colour and depth image setters raise only a `changed` mark,
 * which applyPendingFramebufferChange later turns into a new framebuffer pair. Scissor placement
 * reads the colour image's width at the moment of the command, so the image has to be set before a
 * scissor that uses an origin.
 */
#include "prism/rdp/rdp.h"

#include "prism/frame/renderer_state.h"

#include <algorithm>
#include <cstdio>

namespace Prism {

namespace {

// Red is the top byte and alpha the lowest. Dividing by 255 maps a full byte to exactly 1, so
// 0xFF8000FF becomes (1, 0.502, 0, 1).
float4 unpackColor(uint32_t rgba) {
    return {float((rgba >> 24) & 0xFF) / 255.0f, float((rgba >> 16) & 0xFF) / 255.0f,
            float((rgba >> 8) & 0xFF) / 255.0f, float(rgba & 0xFF) / 255.0f};
}

}  // namespace

RDP::RDP(RendererState* owner) : owner(owner) {
    for (auto& entry : scissorStack.entries) {
        entry.rect.reset();
    }
    // Lengths count 64-bit words. Every id not singled out below is one word long; 36 and 37, the
    // texture rectangles, take two.
    for (uint32_t i = 0; i < commandWordCounts.size(); i++) {
        uint8_t words = 1;
        if (i == 36 || i == 37) {
            words = 2;
        } else if (i >= 8 && i <= 15) {
            // A triangle has 4 words of edges, plus 8 for shade (bit 2), 8 for texture (bit 1) and
            // 2 for depth (bit 0). Id 15 carries all of them: 4 + 8 + 8 + 2 = 22 words, or 176
            // bytes, which fits in partialCommand.
            words = uint8_t(4 + ((i & 4) ? 8 : 0) + ((i & 2) ? 8 : 0) + ((i & 1) ? 2 : 0));
        }
        commandWordCounts[i] = words;
    }
}

// Clearing entry 0 of each stack is enough, because a push overwrites the entry it opens with a
// copy of the one below. TMEM, the tiles, their hashes and the three images keep their contents.
void RDP::reset() {
    combineStack.depth = 1;
    envColorStack.depth = 1;
    primColorStack.depth = 1;
    primDepthStack.depth = 1;
    blendColorStack.depth = 1;
    fogColorStack.depth = 1;
    fillColorStack.depth = 1;
    scissorStack.depth = 1;
    envColorStack.entries[0] = float4{};
    primColorStack.entries[0] = float4{};
    primLod[0] = float4{};
    primDepthStack.entries[0] = float4{};
    blendColorStack.entries[0] = float4{};
    fogColorStack.entries[0] = float4{};
    fillColorStack.entries[0] = 0;
    otherMode = OtherMode{};
    combineStack.entries[0] = CombineEntry{};
    convert.fill(0);
    keyCenter = float4{};
    keyScale = float4{};
    keyWidth = float4{};
    // In quarter pixels, so the starting scissor spans 2048 by 2048 pixels.
    scissorStack.entries[0].rect = FixedPointRect(0, 0, 8192, 8192);
    scissorStack.entries[0].mode = 0;
    partialHeldBytes = 0;
    partialMissingBytes = 0;
    resetFrameExtensions();
}

// Origins of 2048 mean no alignment, matching the defaults of AlignmentRecord. Only the bottom
// scissor entry is touched and its rectangle stays as it was.
void RDP::resetFrameExtensions() {
    scissorStack.entries[0].leftOrigin = 2048;
    scissorStack.entries[0].rightOrigin = 2048;
    extendedFlags = 0;
    rectAlign = AlignmentRecord{};
    scissorAlign = AlignmentRecord{};
    extendedRectMode = 0;
}

// ---------------------------------------------------------------------------------------
// Images

uint32_t RDP::maskAddress(uint32_t address) const {
    // With extended addressing on, 0x81000000 keeps 31 bits and becomes 0x01000000. With it off,
    // the 24-bit mask below folds the same address to 0.
    if ((address & 0x80000000u) != 0 && owner->extendedAddressing != 0) {
        return address & 0x7FFFFFFFu;
    }
    return address & 0xFFFFFFu;
}

void RDP::setColorImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address) {
    address = maskAddress(address);
    // Repeating the current image must not raise `changed`, or the next draw would split the
    // framebuffer pair for nothing. The comparison uses the masked address, so two aliases of one
    // address count as equal.
    if (colorImage.fmt == fmt && colorImage.siz == siz && colorImage.width == width && colorImage.address == address) {
        return;
    }
    colorImage.fmt = fmt;
    colorImage.siz = siz;
    colorImage.width = width;
    colorImage.address = address;
    colorImage.changed = 1;
}

void RDP::setDepthImage(uint32_t address) {
    address = maskAddress(address);
    if (depthImage.address != address) {
        depthImage.address = address;
        depthImage.changed = 1;
    }
}

void RDP::setTextureImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address) {
    textureImage.fmt = fmt;
    textureImage.siz = siz;
    textureImage.width = width;
    textureImage.address = maskAddress(address);
    // Unlike the colour and depth images, a texture image never opens a framebuffer pair; it only
    // marks the texture state.
    owner->setDirtyFlag(kTextureDirtyBit);
}

void RDP::applyPendingFramebufferChange() {
    if (colorImage.changed == 0 && depthImage.changed != 1) {
        return;
    }
    // Draws still waiting belong to the old pair, so they are flushed before it is closed and
    // before the new one is added.
    owner->flush();
    // Passes 3 when the colour image changed, with or without the depth image, and 4 when only the
    // depth image did.
    owner->closeFramebufferPair(4u - colorImage.changed);
    owner->currentWorkload().addFramebufferPair(colorImage.address, colorImage.fmt, colorImage.siz, colorImage.width,
                                                depthImage.address);
    colorImage.changed = 0;
    depthImage.changed = 0;
    owner->setDirtyFlag(kFramebufferPairDirtyBit);
}

int32_t RDP::originOffset(int32_t x, uint16_t origin) const {
    if (origin >= 2048) {
        return x;
    }
    // Width 320 with origin 512 adds 320 * 512 / 256 = 640 quarter pixels, which is 160 pixels,
    // the centre.
    return x + int32_t(colorImage.width) * int32_t(origin) / 256;
}

// ---------------------------------------------------------------------------------------
// State words and colours

void RDP::setOtherMode(uint32_t H, uint32_t L) {
    if (otherMode.H == H && otherMode.L == L) {
        return;
    }
    otherMode.H = H;
    otherMode.L = L;
    owner->setDirtyFlag(kOtherModeDirtyBit);
}

void RDP::setCombine(uint64_t command) {
    // word0 takes the low half of the command and word1 the high half. An equal entry returns
    // early, so repeated combiner commands cause no state change.
    const CombineEntry entry{uint32_t(command), uint32_t(command >> 32)};
    if (combineStack.top() == entry) {
        return;
    }
    combineStack.top() = entry;
    owner->setDirtyFlag(kCombineDirtyBit);
}

void RDP::setEnvColor(uint32_t rgba) {
    envColorStack.top() = unpackColor(rgba);
    owner->setDirtyFlag(kEnvColorDirtyBit);
}

void RDP::setBlendColor(uint32_t rgba) {
    blendColorStack.top() = unpackColor(rgba);
    owner->setDirtyFlag(kBlendColorDirtyBit);
}

void RDP::setFogColor(uint32_t rgba) {
    fogColorStack.top() = unpackColor(rgba);
    owner->setDirtyFlag(kFogColorDirtyBit);
}

void RDP::setPrimColor(uint8_t lodFrac, uint8_t minLevel, uint32_t rgba) {
    primColorStack.top() = unpackColor(rgba);
    // The level-of-detail values live outside the colour stack but share its depth, so both must
    // be written at the same index.
    float4& lod = primLod[size_t(primColorStack.depth - 1)];
    lod.x = float(lodFrac) / 256.0f;
    lod.y = float(minLevel & 0x1F) / 32.0f;
    owner->setDirtyFlag(kPrimColorDirtyBit);
}

void RDP::setFillColor(uint32_t value) {
    fillColorStack.top() = value;
    owner->setDirtyFlag(kFillColorDirtyBit);
}

void RDP::setPrimDepth(uint16_t z, uint16_t dz) {
    float4& entry = primDepthStack.top();
    // The top bit of z is dropped, which makes 0x7FFF the largest depth and maps it to 1. dz uses
    // all 16 bits.
    entry.x = float(z & 0x7FFF) * (1.0f / 32767.0f);
    entry.y = float(dz) * (1.0f / 65535.0f);
    owner->setDirtyFlag(kPrimDepthDirtyBit);
}

void RDP::setConvert(int32_t k0, int32_t k1, int32_t k2, int32_t k3, int32_t k4, int32_t k5) {
    convert = {k0, k1, k2, k3, k4, k5};
    owner->setDirtyFlag(kConvertDirtyBit);
}

// The key commands' width fields are kept as well as the centres and scales: the pixel
// shader's chroma key (raster_ps.hlsli) keys each channel by its width less the pixel's
// distance from the centre, so without the widths every keyed pixel would leave with
// alpha 0 whatever its colour.
void RDP::setKeyR(uint32_t centerR, uint32_t scaleR, uint32_t widthR) {
    keyCenter.x = float(centerR & 0xFF) / 255.0f;
    keyScale.x = float(scaleR & 0xFF) / 255.0f;
    // Widths may exceed 1: 0x180 gives 384 / 256 = 1.5, whereas centres and scales stay within 0
    // to 1.
    keyWidth.x = float(widthR & 0xFFF) / 256.0f;
    owner->setDirtyFlag(kKeyDirtyBit);
}

void RDP::setKeyGB(uint32_t centerG, uint32_t scaleG, uint32_t widthG, uint32_t centerB, uint32_t scaleB,
                   uint32_t widthB) {
    keyCenter.y = float(centerG & 0xFF) / 255.0f;
    keyScale.y = float(scaleG & 0xFF) / 255.0f;
    keyWidth.y = float(widthG & 0xFFF) / 256.0f;
    keyCenter.z = float(centerB & 0xFF) / 255.0f;
    keyScale.z = float(scaleB & 0xFF) / 255.0f;
    keyWidth.z = float(widthB & 0xFFF) / 256.0f;
    owner->setDirtyFlag(kKeyDirtyBit);
}

// ---------------------------------------------------------------------------------------
// Scissor

void RDP::applyScissor(uint8_t mode, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, const AlignmentRecord& a) {
    // 64-bit sums keep large offsets from overflowing before the clamp brings them back into the
    // int32 range.
    const int64_t width = colorImage.width;
    int64_t x0 = int64_t(ulx) + a.ulxOffset + (a.leftOrigin < 2048 ? width * a.leftOrigin / 256 : 0);
    int64_t y0 = int64_t(uly) + a.ulyOffset;
    int64_t x1 = int64_t(lrx) + a.lrxOffset + (a.rightOrigin < 2048 ? width * a.rightOrigin / 256 : 0);
    int64_t y1 = int64_t(lry) + a.lryOffset;
    // The upper bound is raised to at least the lower one, since std::clamp is undefined for
    // crossed bounds. A record with maxX below minX therefore pins x to minX.
    auto clampX = [&](int64_t v) { return int32_t(std::clamp<int64_t>(v, a.minX, std::max(a.minX, a.maxX))); };
    auto clampY = [&](int64_t v) { return int32_t(std::clamp<int64_t>(v, a.minY, std::max(a.minY, a.maxY))); };
    ScissorEntry& top = scissorStack.top();
    // The stored rectangle already includes offsets and origins. A later change of colour image
    // width does not move it; only another scissor command does.
    top.rect = FixedPointRect(clampX(x0), clampY(y0), clampX(x1), clampY(y1));
    top.mode = mode & 3;
    top.leftOrigin = a.leftOrigin;
    top.rightOrigin = a.rightOrigin;
    owner->setDirtyFlag(kScissorDirtyBit);
}

void RDP::setScissor(uint8_t mode, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry) {
    applyScissor(mode, ulx, uly, lrx, lry, scissorAlign);
}

void RDP::setScissorAligned(uint8_t mode, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry,
                            const AlignmentRecord& align) {
    applyScissor(mode, ulx, uly, lrx, lry, align);
}

// ---------------------------------------------------------------------------------------
// Stacks

void RDP::popCombine() {
    // A push leaves the top value equal to what it was, so only a pop that succeeds needs the
    // dirty bit.
    if (combineStack.pop()) {
        owner->setDirtyFlag(kCombineDirtyBit);
    }
}

void RDP::popEnvColor() {
    if (envColorStack.pop()) {
        owner->setDirtyFlag(kEnvColorDirtyBit);
    }
}

void RDP::pushPrimColor() {
    // The depth is read before the push because push() increments it. From depth 1 the new entry
    // is index 1 and copies primLod[0]. At depth 16 the push fails and the copy is skipped, as
    // index 16 would lie past the array.
    const int32_t depth = primColorStack.depth;
    if (primColorStack.push()) {
        primLod[size_t(depth)] = primLod[size_t(depth - 1)];
    }
}

void RDP::popPrimColor() {
    if (primColorStack.pop()) {
        owner->setDirtyFlag(kPrimColorDirtyBit);
    }
}

void RDP::popBlendColor() {
    if (blendColorStack.pop()) {
        owner->setDirtyFlag(kBlendColorDirtyBit);
    }
}

void RDP::popFogColor() {
    if (fogColorStack.pop()) {
        owner->setDirtyFlag(kFogColorDirtyBit);
    }
}

void RDP::popFillColor() {
    if (fillColorStack.pop()) {
        owner->setDirtyFlag(kFillColorDirtyBit);
    }
}

// Brings back the earlier rectangle as it was computed, along with its mode and origins, without
// consulting the current scissorAlign.
void RDP::popScissor() {
    if (scissorStack.pop()) {
        owner->setDirtyFlag(kScissorDirtyBit);
    }
}

// ---------------------------------------------------------------------------------------
// Extensions

void RDP::setExtendedFlagA(bool on) {
    extendedFlags = (extendedFlags & ~1u) | (on ? 1u : 0u);
    owner->setDirtyFlag(kExtendedFlagsDirtyBit);
}

// Flag A is bit 0, this two-bit value occupies bits 1 and 2, and flag C is bit 3. A value of 2
// stores 4, and the neighbouring flags survive the mask.
void RDP::setExtendedFlagB(uint32_t value) {
    extendedFlags = (extendedFlags & ~6u) | ((value & 3) << 1);
    owner->setDirtyFlag(kExtendedFlagsDirtyBit);
}

void RDP::setExtendedFlagC(bool on) {
    extendedFlags = (extendedFlags & ~8u) | (on ? 8u : 0u);
    owner->setDirtyFlag(kExtendedFlagsDirtyBit);
}

}  // namespace Prism
