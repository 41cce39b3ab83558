// The rasteriser's own triangle commands (edge slopes and attribute gradients) turned into
// clipped screen-space triangles, with the perspective subdivision of textured, shaded
// triangles and the wide-screen stretch of full-width raw-list triangles.
#include "prism/gbi/rdp_draw.h"

#include "prism/frame/renderer_state.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace Prism {

namespace {

// Bit of the high other-mode word that turns on perspective correction of texture coordinates.
constexpr uint32_t kPerspectiveBit = 1u << 19;
constexpr uint32_t kMaxPolygon = 12;
// Bounds both the number of rows and the total number of cells in subdivide, so extreme
// coordinates cannot make it run on without end.
constexpr uint32_t kMaxCells = 4096;

// Working lists reused from one triangle to the next to avoid fresh allocations. Each thread has
// its own pair, and their contents mean nothing between calls: decodeRdpTriangle clears vertexList
// before use.
thread_local std::vector<RdpTriangleVertex> vertexList;
thread_local std::vector<RdpTriangleVertex> sourceList;

// Joins two 32-bit words in host byte order, the first as the high half, and k counts 64-bit
// words. memcpy avoids any demand on the alignment of the command.
uint64_t commandWord(const uint8_t* command, uint32_t k) {
    uint32_t hi, lo;
    std::memcpy(&hi, command + 8 * k, 4);
    std::memcpy(&lo, command + 8 * k + 4, 4);
    return (uint64_t(hi) << 32) | lo;
}

// Index 0 is the topmost 16 bits, index 3 the lowest.
uint16_t part(uint64_t word, uint32_t index) { return uint16_t(word >> (48 - 16 * index)); }

// Joins the halves before the signed conversion, so the fraction counts upward from a negative
// integer part: 0xFFFF and 0x8000 give -32768 / 65536 = -0.5.
float fixed(uint16_t integer, uint16_t fraction) {
    return float(int32_t((uint32_t(integer) << 16) | fraction)) / 65536.0f;
}

// One attribute: base, gradient along the major edge, gradient along x.
struct Attribute {
    float base = 0.0f;
    float dDe = 0.0f;
    float dDx = 0.0f;
};

// A triangle in pixel units. H is the major edge, which spans the full height; M is the opposite
// edge above ym and L the one below it. An attribute can be evaluated at any point, even outside
// the triangle, which the clipping and widening code depends on.
struct Decoded {
    float yh, ym, yl, y0;
    float xh, xm, xl, dxh, dxm, dxl;
    Attribute attrs[8];  // r, g, b, a, s, t, w, z
    bool shade, texture, depth;

    float xH(float y) const { return xh + dxh * (y - y0); }
    float xM(float y) const { return xm + dxm * (y - y0); }
    // Edge L starts at ym, whereas H and M are measured from y0, the whole line at or above yh.
    float xL(float y) const { return xl + dxl * (y - ym); }
    float attr(int i, float x, float y) const {
        // The base value belongs to the major edge at y0. Going down follows that edge, so x
        // counts from xH(y): with base 10, dDe 2 and dDx 0.5, a point 3 lines down and 4 pixels
        // right of the edge gets 10 + 6 + 2 = 18.
        return attrs[i].base + attrs[i].dDe * (y - y0) + attrs[i].dDx * (x - xH(y));
    }
    RdpTriangleVertex vertex(float x, float y) const {
        return {x, y, attr(7, x, y), attr(0, x, y), attr(1, x, y), attr(2, x, y), attr(3, x, y),
                attr(4, x, y), attr(5, x, y), attr(6, x, y)};
    }
};

struct Rect {
    float left, top, right, bottom;
};

// Treats a vertex as ten consecutive floats starting at x. Adding a field to the vertex means
// changing the count here and the initializer in Decoded::vertex.
RdpTriangleVertex lerp(const RdpTriangleVertex& a, const RdpTriangleVertex& b, float t) {
    const float* pa = &a.x;
    const float* pb = &b.x;
    RdpTriangleVertex r;
    float* pr = &r.x;
    for (int i = 0; i < 10; i++) {
        pr[i] = pa[i] + (pb[i] - pa[i]) * t;
    }
    return r;
}

// Clips a polygon against the four sides of r in turn and appends the rest to out as a triangle
// fan. It adds whole triangles or nothing, so the length of out stays a multiple of three.
void clipAndTriangulate(const RdpTriangleVertex* polygon, uint32_t n, const Rect& r,
                        std::vector<RdpTriangleVertex>& out) {
    if (n < 3) {
        return;
    }
    // Each input vertex emits at most two, itself and a crossing, so 12 vertices fit in the 24
    // slots.
    std::array<RdpTriangleVertex, 2 * kMaxPolygon> a, b;
    uint32_t count = std::min(n, kMaxPolygon);
    std::copy(polygon, polygon + count, a.begin());
    auto clipPlane = [&](auto distance) {
        uint32_t m = 0;
        for (uint32_t i = 0; i < count; i++) {
            const RdpTriangleVertex& p = a[i];
            const RdpTriangleVertex& q = a[(i + 1) % count];
            const float dp = distance(p);
            const float dq = distance(q);
            if (dp >= 0.0f && m < b.size()) {
                b[m++] = p;
            }
            if ((dp >= 0.0f) != (dq >= 0.0f) && m < b.size()) {
                // The signs differ here, so the divisor cannot be zero. Distances of 3 and -1 put
                // the crossing at 3 / 4 = 0.75 of the way from p to q.
                b[m++] = lerp(p, q, dp / (dp - dq));
            }
        }
        count = std::min(m, kMaxPolygon);
        std::copy(b.begin(), b.begin() + count, a.begin());
        return count >= 3;
    };
    // Each pass works on the result of the one before, and the chain stops as soon as fewer than
    // three vertices remain.
    if (!clipPlane([&](const RdpTriangleVertex& v) { return v.x - r.left; }) ||
        !clipPlane([&](const RdpTriangleVertex& v) { return v.y - r.top; }) ||
        !clipPlane([&](const RdpTriangleVertex& v) { return r.right - v.x; }) ||
        !clipPlane([&](const RdpTriangleVertex& v) { return r.bottom - v.y; })) {
        return;
    }
    for (uint32_t k = 1; k + 1 < count; k++) {
        out.push_back(a[0]);
        out.push_back(a[k]);
        out.push_back(a[k + 1]);
    }
}

float wAt(const Decoded& d, float x, float y) {
    const float w = d.attrs[6].base + d.attrs[6].dDe * (y - d.y0);
    return std::fabs(w + d.attrs[6].dDx * (x - d.xH(y)));
}

float ratioOf(std::initializer_list<float> values) {
    const float lo = std::min(values);
    const float hi = std::max(values);
    // A zero w yields an infinite ratio, which exceeds every limit and so forces a smaller cell.
    return lo > 0.0f ? hi / lo : INFINITY;
}

// Cuts the vertex list into cells over which w changes by about 5% at most.
void subdivide(const Decoded& d, const Rect& clip) {
    bool shaded = false;
    for (int i = 0; i < 4; i++) {
        shaded = shaded || d.attrs[i].dDe != 0.0f || d.attrs[i].dDx != 0.0f;
    }
    // With flat colour there is no colour gradient to preserve, so the triangles stay whole.
    if (!shaded) {
        return;
    }
    float minW = INFINITY, maxW = 0.0f, minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
    for (const RdpTriangleVertex& v : vertexList) {
        minW = std::min(minW, std::fabs(v.w));
        maxW = std::max(maxW, std::fabs(v.w));
        minX = std::min(minX, v.x);
        maxX = std::max(maxX, v.x);
        minY = std::min(minY, v.y);
        maxY = std::max(maxY, v.y);
    }
    if (!(minW * 1.05f < maxW)) {
        return;
    }
    // The originals move to sourceList and the cells are written to vertexList. The clear is
    // needed because the swap brings in leftovers from an earlier triangle.
    sourceList.swap(vertexList);
    vertexList.clear();
    float y = std::floor(minY);
    // Reached when all vertices lie on one whole line. The list is now empty, so the caller draws
    // nothing.
    if (maxY <= y) {
        return;
    }
    uint32_t cells = 0;
    uint32_t rows = 0;
    bool complete = true;
    while (y < maxY && complete) {
        float h = 1.0f;
        // Tries the tallest row first. Since w is linear in x and y, the four corners over the
        // full width show its spread: 100 to 104 passes, 100 to 106 does not. If no height passes,
        // the row is one line high and its cells are narrowed below.
        for (float tryH : {64.0f, 32.0f, 16.0f, 8.0f, 4.0f, 2.0f}) {
            const float v[4] = {wAt(d, minX, y), wAt(d, maxX, y), wAt(d, minX, y + tryH), wAt(d, maxX, y + tryH)};
            const float lo = std::min({v[0], v[1], v[2], v[3]});
            const float hi = std::max({v[0], v[1], v[2], v[3]});
            if (lo > 0.0f && hi / lo <= 1.05f) {
                h = tryH;
                break;
            }
        }
        const float rowBottom = std::min(y + h, maxY);
        // Rows that no longer advance (coordinates beyond float precision) or too many rows
        // end the walk like the cell limit does.
        if (!(rowBottom > y) || ++rows > kMaxCells) {
            complete = false;
            break;
        }
        float x = minX;
        while (x < maxX) {
            if (++cells > kMaxCells) {
                complete = false;
                break;
            }
            const float ratio0 = ratioOf({wAt(d, x, y), wAt(d, x, rowBottom)});
            // Narrowing a cell cannot reduce the change of w down its left side, so that change is
            // allowed for and 5% is added on top: a ratio of 1.10 gives a limit of 1.155.
            const float limit = ratio0 > 1.05f ? ratio0 * 1.05f : 1.05f;
            float width = maxX - x;
            // Starts from all that is left of the row and halves until the corners agree within
            // the limit or the cell is at most one pixel wide.
            while (width > 1.0f && ratioOf({wAt(d, x, y), wAt(d, x + width, y), wAt(d, x, rowBottom),
                                            wAt(d, x + width, rowBottom)}) > limit) {
                width *= 0.5f;
            }
            const float cellRight = std::min(x + width, maxX);
            const Rect cell{std::max(x, clip.left), std::max(y, clip.top), std::min(cellRight, clip.right),
                            std::min(rowBottom, clip.bottom)};
            // Every original triangle is clipped to the cell; those that miss it add nothing.
            for (size_t i = 0; i + 2 < sourceList.size(); i += 3) {
                clipAndTriangulate(&sourceList[i], 3, cell, vertexList);
            }
            x = cellRight;
        }
        y = rowBottom;
    }
    if (!complete) {
        // Gives up on the partial result and restores the undivided triangles, so that a triangle
        // is never drawn with cells missing.
        vertexList.swap(sourceList);
    }
}

}  // namespace

// Decodes one triangle, clips it to the scissor, fills the vertex arrays in RDP and passes them to
// drawTriangles. Returns the unchanged pointer if the command is not a triangle or is longer than
// wordsAvailable, otherwise the address after it, even when clipping leaves nothing to draw.
const uint8_t* decodeRdpTriangle(RendererState& state, const uint8_t* command, uint32_t wordsAvailable) {
    RDP& rdp = *state.rdp;
    rdp.triangleCommands.clear();
    vertexList.clear();
    if (wordsAvailable < 1) {
        return command;
    }
    const uint64_t w0 = commandWord(command, 0);
    const uint8_t byte = uint8_t(w0 >> 56);
    // Looks at bits 3 to 5 alone, so both the raw opcodes 0x08 to 0x0F and the display list
    // opcodes 0xC8 to 0xCF are accepted.
    if (((byte >> 3) & 7) != 1) {
        return command;
    }
    // Length in 64-bit words: 4 for the edges, plus 8 for shade, 8 for texture and 2 for depth.
    // Opcode 0x0E gives 20 words, 0x0F gives 22.
    const uint32_t length = 4 + ((byte & 4) != 0 ? 8 : 0) + ((byte & 2) != 0 ? 8 : 0) + ((byte & 1) != 0 ? 2 : 0);
    if (length > wordsAvailable) {
        return command;
    }
    // Keeps a pointer into the command buffer, not a copy, so the entry is valid just as long as
    // that buffer is.
    rdp.triangleCommands.push_back(reinterpret_cast<const uint32_t*>(command));

    Decoded d{};
    d.shade = (byte & 4) != 0;
    d.texture = (byte & 2) != 0;
    d.depth = (byte & 1) != 0;
    // The y values are signed quarter lines: 161 is 40.25, which for yh makes y0 40.
    d.yl = float(int16_t(w0 >> 32)) / 4.0f;
    d.ym = float(int16_t(w0 >> 16)) / 4.0f;
    d.yh = float(int16_t(w0)) / 4.0f;
    d.y0 = std::floor(d.yh);
    const uint64_t w1 = commandWord(command, 1), w2 = commandWord(command, 2), w3 = commandWord(command, 3);
    // The edge words come in the order L, H, M, each with the 16.16 position in the high half and
    // the slope in the low half.
    d.xl = float(int32_t(w1 >> 32)) / 65536.0f;
    d.dxl = float(int32_t(uint32_t(w1))) / 65536.0f;
    d.xh = float(int32_t(w2 >> 32)) / 65536.0f;
    d.dxh = float(int32_t(uint32_t(w2))) / 65536.0f;
    d.xm = float(int32_t(w3 >> 32)) / 65536.0f;
    d.dxm = float(int32_t(uint32_t(w3))) / 65536.0f;
    uint32_t next = 4;
    if (d.shade) {
        uint64_t s[8];
        for (uint32_t k = 0; k < 8; k++) {
            s[k] = commandWord(command, next + k);
        }
        for (uint32_t i = 0; i < 4; i++) {
            // Integer and fraction halves are two words apart: 0 with 2, 1 with 3, 4 with 6. Words
            // 5 and 7 are not used. Dividing by 255 maps a full channel to 1.0.
            d.attrs[i].base = fixed(part(s[0], i), part(s[2], i)) / 255.0f;
            d.attrs[i].dDx = fixed(part(s[1], i), part(s[3], i)) / 255.0f;
            d.attrs[i].dDe = fixed(part(s[4], i), part(s[6], i)) / 255.0f;
        }
        next += 8;
    }
    // Gives untextured triangles a constant w of 1; the texture block overwrites it.
    d.attrs[6].base = 1.0f;
    if (d.texture) {
        uint64_t t[8];
        for (uint32_t k = 0; k < 8; k++) {
            t[k] = commandWord(command, next + k);
        }
        for (uint32_t i = 0; i < 3; i++) {
            d.attrs[4 + i].base = fixed(part(t[0], i), part(t[2], i));
            d.attrs[4 + i].dDx = fixed(part(t[1], i), part(t[3], i));
            d.attrs[4 + i].dDe = fixed(part(t[4], i), part(t[6], i));
        }
        next += 8;
    }
    if (d.depth) {
        const uint64_t z0 = commandWord(command, next), z1 = commandWord(command, next + 1);
        // Scales signed 32-bit depth by 2^-31, so 0x40000000 becomes 0.5. Without depth data, z
        // stays 0.
        constexpr float kScale = 1.0f / 2147483648.0f;
        d.attrs[7].base = float(int32_t(z0 >> 32)) * kScale;
        d.attrs[7].dDx = float(int32_t(uint32_t(z0))) * kScale;
        d.attrs[7].dDe = float(int32_t(z1 >> 32)) * kScale;
    }

    const FixedPointRect& scissor = rdp.scissorStack.top().rect;
    const float sl = float(scissor.ulx) / 4.0f, st = float(scissor.uly) / 4.0f;
    const float sr = float(scissor.lrx) / 4.0f, sb = float(scissor.lry) / 4.0f;
    Rect clip{sl, st, sr, sb};
    // Widening needs a raw list, the Expand setting and a scissor covering the whole image width
    // to within one pixel: for a width of 320, lrx must be at least 1276 quarter pixels. The clip
    // then grows by half the scissor width on each side, from 0..320 to -160..480.
    const bool widen = rdp.rawRdpList == 1 && state.userConfig().aspectRatio == RenderUserConfig::AspectRatio::Expand &&
                       !scissor.isNull() && scissor.ulx <= 0 && scissor.lrx >= int32_t(rdp.colorImage.width) * 4 - 4;
    const float half = (sr - sl) / 2.0f;
    if (widen) {
        clip.left -= half;
        clip.right += half;
    }
    bool widened = false;
    // Moves corners lying within 1.5 pixels of a scissor side, or beyond it, to the widened side.
    // Attributes are evaluated at the new x, so colour and texture continue along their gradients
    // instead of being stretched.
    auto place = [&](float x, float y) {
        if (widen) {
            if (x <= sl + 1.5f) {
                x = sl - half;
                widened = true;
            } else if (x >= sr - 1.5f) {
                x = sr + half;
                widened = true;
            }
        }
        return d.vertex(x, y);
    };
    // The part above ym lies between edges H and M, the part below between H and L. The strict
    // comparisons skip a part without height, and the corners run around the outline as clipping
    // requires.
    if (d.yh < d.ym) {
        const RdpTriangleVertex quad[4] = {place(d.xH(d.yh), d.yh), place(d.xM(d.yh), d.yh), place(d.xM(d.ym), d.ym),
                                           place(d.xH(d.ym), d.ym)};
        clipAndTriangulate(quad, 4, clip, vertexList);
    }
    if (d.ym < d.yl) {
        const float yt = std::max(d.yh, d.ym);
        const RdpTriangleVertex quad[4] = {place(d.xH(yt), yt), place(d.xL(yt), yt), place(d.xL(d.yl), d.yl),
                                           place(d.xH(d.yl), d.yl)};
        clipAndTriangulate(quad, 4, clip, vertexList);
    }
    const bool perspective = (rdp.otherMode.H & kPerspectiveBit) != 0;
    if (d.shade && d.texture && perspective && !vertexList.empty()) {
        subdivide(d, clip);
    }
    const uint8_t* after = command + 8 * length;
    if (vertexList.empty()) {
        return after;
    }
    float maxAbsW = 0.0f;
    for (const RdpTriangleVertex& v : vertexList) {
        maxAbsW = std::max(maxAbsW, std::fabs(v.w));
    }
    // Keeps the divisions below finite. The floor follows the largest w, so 20000 gives 2; a zero
    // or negative w is raised to it, and 1e-6 covers the case where all are zero.
    const float wFloor = std::max(1e-6f, 0.0001f * maxAbsW);
    const size_t n = vertexList.size();
    // The arrays grow with 50% to spare and never shrink here, so their size says nothing about
    // the current triangle; n is the count to use.
    auto grow = [](std::vector<float>& v, size_t needed) {
        if (v.size() < needed) {
            v.resize(needed + needed / 2);
        }
    };
    grow(rdp.trianglePositions, 4 * n);
    grow(rdp.triangleColors, 4 * n);
    grow(rdp.triangleTexcoords, 2 * n);
    for (size_t i = 0; i < n; i++) {
        const RdpTriangleVertex& v = vertexList[i];
        float wPrime = 1.0f, s = 0.0f, t = 0.0f;
        if (d.texture && !perspective) {
            s = v.s * 1024.0f / 16384.0f;
            t = v.t * 1024.0f / 16384.0f;
        } else if (d.texture) {
            const float wc = std::max(v.w, wFloor);
            // The interpolated w is proportional to the inverse of the depth, so its reciprocal is
            // stored as the position's w: 16384 gives 4000. Texture coordinates are divided by the
            // same clamped value to stay consistent with it.
            wPrime = 65536000.0f / wc;
            s = v.s / wc * 1024.0f;
            t = v.t / wc * 1024.0f;
        }
        float* p = &rdp.trianglePositions[4 * i];
        p[0] = v.x;
        p[1] = v.y;
        p[2] = v.z;
        p[3] = wPrime;
        float* c = &rdp.triangleColors[4 * i];
        c[0] = v.r;
        c[1] = v.g;
        c[2] = v.b;
        c[3] = v.a;
        rdp.triangleTexcoords[2 * i] = s;
        rdp.triangleTexcoords[2 * i + 1] = t;
    }
    drawTriangles(state, uint32_t(n / 3), rdp.trianglePositions.data(), rdp.triangleTexcoords.data(),
                  rdp.triangleColors.data(), uint8_t((w0 >> 48) & 7), uint8_t((w0 >> 51) & 7));
    // Set after drawTriangles, which may first flush the triangles gathered earlier; set sooner,
    // the mark could fall on those.
    if (widened) {
        state.drawCall.widened = 1;
    }
    return after;
}

// Appends count triangles to the current workload. Each vertex needs 4 position, 2 texture
// coordinate and 4 colour floats, with x and y already in screen pixels.
void drawTriangles(RendererState& state, uint32_t count, const float* positions, const float* texcoords,
                   const float* colors, uint8_t tile, uint8_t levels) {
    RDP& rdp = *state.rdp;
    DrawCall& d = state.drawCall;
    // Marks the texture state dirty just when it differs, so successive triangles with the same
    // tile and levels can share a draw call. The level field is stored plus one.
    if (d.textureOn != 1 || d.textureTile != tile || d.textureLevels != levels + 1) {
        d.textureOn = 1;
        d.textureTile = tile;
        d.textureLevels = uint8_t(levels + 1);
        state.setDirtyFlag(RDP::kTextureDirtyBit);
    }
    // Must come before the framebuffer pair is looked up, as a pending change may alter which pair
    // is current.
    rdp.applyPendingFramebufferChange();
    Workload& w = state.currentWorkload();
    if (!w.currentFramebufferPair().lastProjectionMatches(0, 4)) {
        // Flushes first, so that triangles already gathered stay with the projection they were
        // added under.
        state.flush();
        w.currentFramebufferPair().addProjection(0, 4);
    }
    // The gathered triangles are flushed before the new state is applied, and the counts and
    // vertices below then belong to the draw call that uses it.
    const bool dirty = state.flushIfDirty();
    state.drawCall.minWorldIndex = 0;
    state.drawCall.maxWorldIndex = 0;
    if (dirty) {
        state.applyDirtyState();
    }
    const size_t vertices = size_t(count) * 3;
    w.rawPositions.insert(w.rawPositions.end(), positions, positions + 4 * vertices);
    w.rawTexcoords.insert(w.rawTexcoords.end(), texcoords, texcoords + 2 * vertices);
    w.rawColors.insert(w.rawColors.end(), colors, colors + 4 * vertices);
    state.drawCall.triangleCount += count;
    const FixedPointRect& scissor = rdp.scissorStack.top().rect;
    // Without a scissor or vertices the areas stay as they are, though the vertices have already
    // been appended.
    if (!scissor.isNull() && vertices > 0) {
        FramebufferPair& pair = w.currentFramebufferPair();
        pair.scissorArea.merge(scissor);
        float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
        for (size_t i = 0; i < vertices; i++) {
            minX = std::min(minX, positions[4 * i]);
            minY = std::min(minY, positions[4 * i + 1]);
            maxX = std::max(maxX, positions[4 * i]);
            maxY = std::max(maxY, positions[4 * i + 1]);
        }
        // The clamp keeps huge coordinates within the range of int32_t before the conversion.
        auto q = [](float v) { return int32_t(std::clamp(v, -5.0e8f, 5.0e8f)); };
        // Bounds in quarter pixels: the minimum is cut to a quarter and the maximum rounded up to
        // a whole pixel, so 2.6 becomes 10 and 10.3 becomes 44.
        const FixedPointRect bounds(q(std::trunc(4.0f * minX)), q(std::trunc(4.0f * minY)),
                                    q(4.0f * std::ceil(maxX)), q(4.0f * std::ceil(maxY)));
        const FixedPointRect area = scissor.intersection(bounds);
        if (!area.isEmpty()) {
            pair.drawColorArea.merge(area);
            // Bit 0x20 enables depth writes; without it the triangles leave the depth area alone.
            if ((rdp.otherMode.L & 0x20) != 0) {
                pair.drawDepthArea.merge(area);
            }
        }
    }
}

}  // namespace Prism
