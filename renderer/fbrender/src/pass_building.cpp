// Pass building: one framebuffer pair into one pass and its entries. Decides per draw where
// it lands on the scaled target (scissor, screen scale and offset), how wide targets stretch
// or keep the 4:3 look of each draw, which pipeline draws it, and whether it is a clear or
// a vertex depth test.
#include "prism/fbrender/framebuffer_renderer.h"

#include "prism/raster/raster_input_layout.h"
#include "prism/raster/raster_shader.h"
#include "prism/raster/raster_ubershader.h"
#include "prism/raster/specialized_shader_cache.h"
#include "prism/textures/rdp_color.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace Prism {

namespace {

// Origins below this value are positions in 1/1024 of the width: 0 is the left edge, 512 the
// middle, 1024 the right edge. This value and larger ones mean that no origin was given.
constexpr uint16_t kNoOrigin = 2048;

// The four channels of a converted colour into a clear's colour.
void setClearColor(const std::array<float, 4>& color, float out[4]) { std::copy(color.begin(), color.end(), out); }

// Bits 20 and 21 of the high other mode hold the RDP cycle type; 3 is fill, and 2, tested further
// down, is copy.
bool isFillCycle(uint32_t otherModeHigh) { return ((otherModeHigh >> 20) & 0x3) == 0x3; }

}  // namespace

// Gives the x position, in native pixels, that stays fixed while a draw is narrowed. The
// percentage blends from the screen centre at 0 to the origin itself at 1: with width 320, origin
// 1024 and percentage 0.5 the base is 320 * 0.5 + 160 * 0.5 = 240.
float originBase(uint16_t origin, uint32_t width, float percentage) {
    if (origin >= kNoOrigin) {
        return float(width) * 0.5f;
    }
    return float(width * origin / 1024) * percentage + float(width / 2) * (1.0f - percentage);
}

// Narrows a native rectangle around its edge bases, then scales it to target pixels. With width
// 320, no origins, factor 0.75 and scale 3, the edges 0 and 320 become 40 and 280, then 120 and
// 840. Each edge has its own base, so left and right can be anchored to different places.
ScaledRect scaleRectangle(const FixedPointRect& rect, const float scale[2], uint32_t width, float factor,
                          float percentage, int32_t shift, uint16_t leftOrigin, uint16_t rightOrigin) {
    ScaledRect out;
    // A null rectangle returns the default ScaledRect, before any edge arithmetic is done on it.
    if (rect.isNull()) {
        return out;
    }
    const auto edgeBase = [&](uint16_t origin) -> float {
        if (origin >= kNoOrigin) {
            return float(width / 2);
        }
        // The blended base is rounded to a whole native pixel here, while originBase keeps its
        // fraction.
        return float(std::lround(float(width * origin / 1024) * percentage + (1.0f - percentage) * float(width / 2)));
    };
    const float baseL = edgeBase(leftOrigin);
    const float baseR = edgeBase(rightOrigin);
    // Left rounds down and right rounds up, so narrowing never cuts off a partly covered column.
    // Top and bottom go to the nearest row.
    out.left = int32_t(std::floor(((float(rect.left(true)) - baseL) * factor + baseL) * scale[0]));
    out.right = int32_t(std::ceil(((float(rect.right(true)) - baseR) * factor + baseR) * scale[0]));
    out.top = int32_t(std::lround(float(rect.top(true)) * scale[1]));
    out.bottom = int32_t(std::lround(float(rect.bottom(true)) * scale[1]));
    // Anchored edges snap to a multiple of the rounded vertical scale and then move by shift. With
    // step 3 and shift 2, a left of 100 loses its remainder 1 to become 99, then ends at 97. A
    // vertical scale below 0.5 rounds to step 0, which the checks below keep out of the modulo.
    const int32_t step = int32_t(std::lround(scale[1]));
    if (leftOrigin < kNoOrigin) {
        out.left = out.left - shift - (step != 0 ? out.left % step : 0);
    }
    if (rightOrigin < kNoOrigin) {
        out.right = out.right - shift - (step != 0 ? out.right % step : 0);
    }
    return out;
}

// Returns the horizontal narrowing that preserves the game's look on a target of another shape. An
// area of 320 by 240 matches a 4:3 game, so a 16:9 target gives 1.333 / 1.778 = 0.75. An area
// whose shape is 10% or more off, such as a square 64 by 64 one, gets 1 and fills its target, as
// do areas without height and ratios that are not positive.
float aspectFactor(const FixedPointRect& drawArea, float gameAspectRatio, float targetAspectRatio) {
    const int32_t h = drawArea.height(false, true);
    if (h <= 0 || gameAspectRatio <= 0.0f || targetAspectRatio <= 0.0f) {
        return 1.0f;
    }
    const float ratio = float(drawArea.width(false, true)) / float(h);
    if (std::fabs(ratio / gameAspectRatio - 1.0f) < 0.1f) {
        return gameAspectRatio / targetAspectRatio;
    }
    return 1.0f;
}

// Turns one framebuffer pair into the next pass. Each draw visited adds one element to
// renderIndices and one to entries, even when its entry is None, so both lists advance together.
// Worker, device and workload must be set and pairIndex must be in range; the framebuffer objects
// and the shader cache may be null.
void FramebufferRenderer::addFramebufferPair(const PassParameters& params) {
    CommandWorker* worker = params.worker;
    rhi::RenderDevice* device = worker->device;
    const Workload& workload = *params.workload;
    const FramebufferPair& pair = workload.framebufferPairs[params.pairIndex];
    FramebufferObjectCache::Entry* fbo = params.framebufferObjects;

    // 1. The pass record, reused from earlier frames when there is one.
    passCount++;
    // Slots are created only when this pass needs one more than exist. An existing slot keeps its
    // buffer and descriptor sets, and its contents are rewritten below.
    while (passes.size() < passCount) {
        Pass pass;
        pass.viewport = rhi::RenderViewport{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
        // The 256 bytes must stay at least as large as FramebufferParams, since the copy below
        // writes the whole struct.
        pass.framebufferParamsBuffer = device->createBuffer(rhi::RenderBufferDesc::UploadBuffer(
            256, rhi::RenderBufferFlag::CONSTANT));
        pass.depthReadSet = std::make_unique<ConstantsTexturesDescriptorSet>();
        pass.depthWriteSet = std::make_unique<ConstantsTexturesDescriptorSet>();
        makeConstantsTexturesDescriptorSet(*pass.depthReadSet, device);
        makeConstantsTexturesDescriptorSet(*pass.depthWriteSet, device);
        passes.push_back(std::move(pass));
    }
    // The reference is taken after the loop because push_back may move the passes to new memory.
    Pass& pass = passes[passCount - 1];

    const float sx = params.resolutionScale[0];
    const float sy = params.resolutionScale[1];

    // 2. The pass constants.
    interop::FramebufferParams fbParams;
    // Dividing by the scale brings the target size back to native units: 960 pixels at scale 3 are
    // 320.
    fbParams.resolution[0] = float(params.scaledWidth) / sx;
    fbParams.resolution[1] = float(params.scaledHeight) / sy;
    fbParams.resolutionScale[0] = sx;
    fbParams.resolutionScale[1] = sy;
    fbParams.horizontalMisalignment = params.horizontalMisalignment;
    if (pass.framebufferParamsBuffer != nullptr) {
        void* mapped = pass.framebufferParamsBuffer->map();
        if (mapped != nullptr) {
            std::memcpy(mapped, &fbParams, sizeof(fbParams));
            pass.framebufferParamsBuffer->unmap();
        }
    }

    // 3. The pass's two sets. No shader reads the colour texture of binding 1, and it is the
    // dummy one rather than the pass's own target: a driver that checks every view it binds
    // against the targets it is drawing into (Mesa's software one does) would otherwise
    // finish the work it has gathered at each re-bind of a texture group, some twenty times
    // in a fight's frame.
    RenderTarget* depthTarget = fbo != nullptr ? fbo->depthTarget : nullptr;
    for (ConstantsTexturesDescriptorSet* set : {pass.depthReadSet.get(), pass.depthWriteSet.get()}) {
        if (set->get() == nullptr) {
            continue;
        }
        set->get()->setBuffer(set->FbParams, pass.framebufferParamsBuffer.get(), sizeof(interop::FramebufferParams));
        set->get()->setTexture(set->texture1, dummyColorTexture.get(), rhi::RenderTextureLayout::SHADER_READ,
                               dummyColorView.get());
    }
    // The read set exposes the pass's real depth texture, for use while depth is bound for reading
    // only.
    if (pass.depthReadSet->get() != nullptr && depthTarget != nullptr) {
        pass.depthReadSet->get()->setTexture(pass.depthReadSet->gBackgroundDepth, depthTarget->texture.get(),
                                             rhi::RenderTextureLayout::DEPTH_READ, depthTarget->textureView.get());
    }
    // The write set gets the dummy depth instead, because a depth texture being written cannot be
    // read through a shader binding at the same time.
    if (pass.depthWriteSet->get() != nullptr) {
        pass.depthWriteSet->get()->setTexture(pass.depthWriteSet->gBackgroundDepth, dummyDepthTexture.get(),
                                              rhi::RenderTextureLayout::DEPTH_READ, dummyDepthView.get());
    }

    // 4. The ubershader's layout and noise pipelines.
    RasterUbershader* ubershader = params.shaderCache != nullptr ? params.shaderCache->getUbershader() : nullptr;
    if (ubershader != nullptr) {
        // These are plain pointers into the ubershader, which keeps ownership, so they must not be
        // used after it is gone.
        rasterPipelineLayout = ubershader->pipelineLayout.get();
        ditherNoiseAddPipeline = ubershader->ditherNoiseAddPipeline.get();
        ditherNoiseSubPipeline = ubershader->ditherNoiseSubPipeline.get();
        ditherNoiseSubOnlyPipeline = ubershader->ditherNoiseSubOnlyPipeline.get();
    }

    // 5. Input slots and buffer views from the workload.
    for (uint32_t i = 0; i < 3; i++) {
        inputSlots[i] = rasterInputSlots[i];
    }
    const uint32_t worldCount = workload.vertexCount();
    const uint32_t worldOutputs[3] = {Workload::kScreenPositions, Workload::kScreenTexcoords, Workload::kScreenColors};
    const uint32_t screenLists[3] = {Workload::kRawPositions, Workload::kRawTexcoords, Workload::kRawColors};
    // Raw positions take four values per vertex, so 400 values make 100 vertices. World vertices
    // are read from the workload's output buffers instead, and are counted by vertexCount.
    const uint32_t screenCount = uint32_t(workload.rawPositions.size() / 4);
    for (uint32_t i = 0; i < 3; i++) {
        worldVertexViews[i].buffer = rhi::RenderBufferReference(workload.outputBuffers[worldOutputs[i]].buffer.get());
        worldVertexViews[i].size = worldCount * rasterInputSlots[i].stride;
        screenVertexViews[i].buffer = rhi::RenderBufferReference(workload.buffers[screenLists[i]].gpuBuffer.get());
        screenVertexViews[i].size = screenCount * rasterInputSlots[i].stride;
    }
    faceIndexView.buffer = rhi::RenderBufferReference(workload.buffers[Workload::kFaceIndices].gpuBuffer.get());
    faceIndexView.size = uint32_t((workload.faceIndices.size() * sizeof(uint32_t)) & ~uint64_t(3));
    faceIndexView.format = rhi::RenderFormat::R32_UINT;
    const WorkloadOutputBuffer& testZ = workload.outputBuffers[Workload::kVertexTestZIndices];
    testZFaceIndexBuffer = testZ.buffer.get();
    testZFaceIndexView.buffer = rhi::RenderBufferReference(testZ.buffer.get());
    // The view spans the whole buffer; each draw picks its own part through entry.first and its
    // triangle count.
    testZFaceIndexView.size = uint32_t(testZ.capacity);
    testZFaceIndexView.format = rhi::RenderFormat::R32_UINT;

    // 6. Groups, cache entry and viewport.
    pass.groups.clear();
    pass.groupOrder.clear();
    pass.framebufferObjects = fbo;
    // The target width follows the native width and horizontal scale, whereas the height is the
    // scaled height as given. Both feed the clip space arithmetic below as divisors, so neither
    // may be zero.
    const float W = sx * float(params.nativeWidth);
    const float H = float(params.scaledHeight);
    pass.viewport = rhi::RenderViewport{0.0f, 0.0f, W, H, 0.0f, 1.0f};

    // 7. Per-pass state.
    std::vector<uint32_t> group;
    // Index in entries of the vertex depth test now open, or -1 when there is none. An index is
    // kept rather than a pointer because entries grows while the test is open.
    int64_t testZIndex = -1;
    // Counts the indices already claimed in the test output buffer. It is not reset when a test
    // closes, so a later test in this pair writes behind the earlier ones.
    uint32_t testZRunning = 0;
    ScaledRect clamp;
    // Runs across all projections, so maxDrawCalls limits the pair as a whole. Draws of a
    // projection skipped for its null scissor do not count.
    uint32_t processed = 0;

    const float F = aspectFactor(pair.drawColorArea, params.gameAspectRatio, params.targetAspectRatio);
    const float p = params.extendedAspectPercentage;
    // Half of the width left over when the picture is scaled by sy in both directions. With native
    // width 320, sx 4 and sy 3, W is 1280 and each side has 640 - 480 = 160 pixels to spare.
    const float ext = W / 2.0f - (sy * float(params.nativeWidth)) / 2.0f;
    const bool hasColor = fbo != nullptr && fbo->colorTarget != nullptr;
    const FixedPointRect& area = pair.drawColorArea;

    // 8. Projections and their draws.
    for (uint32_t pi = 0; pi < pair.projectionCount && processed < params.maxDrawCalls; pi++) {
        const Projection& projection = pair.projections[pi];
        if (projection.scissorArea.isNull()) {
            continue;
        }
        float screenScaleX = 1.0f;
        float factor = F;
        // Clip space is 2 units wide, so 1 / W is half a target pixel.
        float offsetX = 1.0f / W;
        const bool world = projection.type == 1 || projection.type == 2;
        if (world) {
            // A transform index beyond one of these lists falls back to a default viewport, to
            // clip ratios of one viewport in each direction, or to no origin.
            const uint32_t vi = projection.transformIndex;
            const RSPViewport vp = vi < workload.viewports.size() ? workload.viewports[vi] : RSPViewport{};
            const std::array<int16_t, 4> ratios =
                vi < workload.viewportClipRatios.size() ? workload.viewportClipRatios[vi]
                                                        : std::array<int16_t, 4>{1, 1, -1, -1};
            const uint16_t origin = vi < workload.viewportOrigins.size() ? workload.viewportOrigins[vi] : kNoOrigin;
            // The corners are translate minus ratio times scale, held in quarter pixels. With
            // translate and scale 160, ratios 1 and -1 give 0 and 320 pixels, stored as 0 and
            // 1280.
            const int32_t x0 = int32_t(std::lround((vp.translate[0] - float(ratios[0]) * vp.scale[0]) * 4.0f));
            const int32_t y0 = int32_t(std::lround((vp.translate[1] - float(ratios[1]) * vp.scale[1]) * 4.0f));
            const int32_t x1 = int32_t(std::lround((vp.translate[0] - float(ratios[2]) * vp.scale[0]) * 4.0f));
            const int32_t y1 = int32_t(std::lround((vp.translate[1] - float(ratios[3]) * vp.scale[1]) * 4.0f));
            // A negative viewport scale swaps the corners, so they are sorted before the rectangle
            // is built.
            const FixedPointRect clip(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
            const FixedPointRect inter = projection.scissorArea.intersection(clip);
            // True when the visible part of the viewport spans the pair's draw area from left to
            // right; its height plays no part.
            const bool coversPair = !inter.isEmpty() && inter.ulx <= area.ulx && area.lrx <= inter.lrx;
            // An unanchored view that spans the area and is wider than tall fills the wide target
            // unnarrowed. Anything else is narrowed to keep its proportions.
            if (!inter.isEmpty() && origin == kNoOrigin && coversPair && inter.height(true, true) < inter.width(true, true)) {
                screenScaleX = 1.0f;
                factor = 1.0f;
            } else {
                // This undoes the extra horizontal stretch: 3 * 320 / 1280 = 0.75 in the example
                // of ext above.
                screenScaleX = (sy * float(params.nativeWidth)) / W;
                factor = F;
                if (origin < kNoOrigin) {
                    // Slides the narrowed view towards its origin. With ext 160, W 1280 and p 1,
                    // origin 0 gives -160 / 640 = -0.25, so a view scaled by 0.75 starts at the
                    // left edge; origin 512 gives 0 and 1024 gives +0.25. With p 0 the view stays
                    // centred.
                    offsetX = ((float(origin) * ext / 512.0f * p + ext * (1.0f - p)) - ext) / (W / 2.0f) + 1.0f / W;
                }
            }
            // The clip box goes through the same narrowing as the picture, so that the clamp lines
            // up with what is drawn.
            const float base = originBase(origin, params.nativeWidth, p);
            float vpLeft = std::round(((float(clip.left(true)) - base) * factor + base) * sx);
            float vpRight = std::round(((float(clip.right(true)) - base) * factor + base) * sx);
            if (origin < kNoOrigin) {
                // Anchored edges drop to a multiple of the vertical scale, as scaleRectangle does
                // for its own anchored edges.
                vpLeft = vpLeft - std::fmod(vpLeft, sy);
                vpRight = vpRight - std::fmod(vpRight, sy);
            }
            const float vpTop = std::round(float(clip.top(true)) * sy);
            const float vpBottom = std::round(float(clip.bottom(true)) * sy);
            clamp = ScaledRect{int32_t(std::floor(vpLeft)), int32_t(std::floor(vpTop)), int32_t(std::ceil(vpRight)),
                               int32_t(std::ceil(vpBottom))};
        }

        for (uint32_t di = 0; di < projection.drawCount && processed < params.maxDrawCalls; di++, processed++) {
            const ProjectionDrawCall& call = projection.drawCalls[di];
            const DrawCall& dc = call.drawCall;
            // Zero means no highlight; a missing or too short list counts as zero too.
            const uint32_t highlight =
                params.highlightColors != nullptr && dc.callIndex < params.highlightColors->size()
                    ? (*params.highlightColors)[dc.callIndex]
                    : 0u;
            interop::RenderIndices indices;
            indices.instanceIndex = dc.callIndex;
            indices.faceIndicesStart = call.faceStart;
            indices.rdpTileIndex = dc.tileStart;
            indices.rdpTileCount = dc.tileCount;
            indices.highlightColor = highlight;
            renderIndices.push_back(indices);

            PassEntry entry;
            // Fill is tested first, so a fill draw becomes a clear whatever its vertex test mode
            // says.
            if (isFillCycle(dc.otherModeH)) {
                entry.type = PassEntryType::Clear;
                entry.clear = ClearPayload{};
                if (highlight != 0) {
                    setClearColor(unpackRGBA8(highlight), entry.clear.color);
                } else if (hasColor) {
                    // A size of 3 means 32-bit pixels, so the whole fill colour is one RGBA8
                    // value. Otherwise a single 16-bit pixel is taken from the low half.
                    if (pair.colorSiz == 3) {
                        setClearColor(unpackRGBA8(dc.fillColor), entry.clear.color);
                    } else {
                        setClearColor(unpackRGBA5551(dc.fillColor & 0xFFFF), entry.clear.color);
                    }
                } else {
                    // Without a colour target the fill clears depth, and the first colour channel
                    // carries the decoded depth value.
                    entry.clear.color[0] = decodeDepth16(dc.fillColor & 0xFFFF);
                }
                // True when the fill stops short of the draw area on either side. In an area from
                // 0 to 320, a fill from 32 to 288 is narrowed like the draws around it, while one
                // from 0 to 320 stretches over the full target.
                const bool outside = dc.rect.ulx > area.ulx || dc.rect.lrx < area.lrx;
                const ScaledRect r = scaleRectangle(dc.rect, params.resolutionScale, params.nativeWidth,
                                                    outside ? F : 1.0f, p,
                                                    outside ? int32_t(params.horizontalMisalignment) : 0,
                                                    dc.rectLeftOrigin, dc.rectRightOrigin);
                entry.clear.left = r.left;
                entry.clear.top = r.top;
                entry.clear.right = r.right;
                entry.clear.bottom = r.bottom;
            } else if (dc.vertexTestZMode == 1) {
                entry.type = PassEntryType::VertexTestZ;
                entry.testZ = interop::RSPVertexTestZCB{};
                entry.testZ.resolutionScale[0] = sx;
                entry.testZ.resolutionScale[1] = sy;
                entry.testZ.vertexIndex = dc.vertexTestZIndex;
                // The source range begins three indices, one triangle, after the call's own start.
                entry.testZ.srcIndexStart = call.faceStart + 3;
                entry.testZ.dstIndexStart = testZRunning;
                // The count starts at zero and is raised by each world draw that follows while the
                // test is open.
                entry.testZ.indexCount = 0;
                // This is the index the entry will get when it is pushed at the end of the loop
                // body.
                testZIndex = int64_t(entries.size());
            } else if (dc.vertexTestZMode == 2) {
                // Mode 2 closes the test. Its entry draws nothing, and later draws go back to the
                // ordinary face indices.
                entry.type = PassEntryType::None;
                testZIndex = -1;
            } else {
                // A draw.
                const ProjectionDrawCall::ShaderDescription& sd = call.shaderDesc;
                entry.draw = DrawPayload{};
                entry.draw.combinerLow = sd.combine0;
                entry.draw.combinerHigh = sd.combine1;
                entry.draw.otherModeLow = sd.otherModeL;
                entry.draw.otherModeHigh = sd.otherModeH;
                entry.draw.renderFlags = sd.renderFlags;
                const RenderParams key{sd.combine0, sd.combine1, sd.otherModeL, sd.otherModeH, sd.renderFlags};
                const rhi::RenderPipeline* pipeline = nullptr;
                // A specialized pipeline is preferred. When the cache returns no shader, or one
                // without a pipeline, the ubershader stands in, so a draw need not wait for its
                // own shader.
                if (!params.ubershadersOnly && params.shaderCache != nullptr) {
                    RasterShader* shader = params.shaderCache->getShader(key);
                    if (shader != nullptr) {
                        pipeline = shader->pipeline.get();
                    }
                }
                if (pipeline == nullptr && ubershader != nullptr) {
                    const bool copy = ((sd.otherModeH >> 20) & 0x3) == 2;
                    // Copy mode neither tests nor writes depth. Elsewhere bit 4 asks for the test
                    // and bit 5 for the write, but with both bits of 0xC00 set the fixed test
                    // stays off even if bit 4 is on.
                    const bool depthTest = !copy && (sd.otherModeL & (1u << 4)) != 0 &&
                                           (sd.otherModeL & 0xC00u) != 0xC00u;
                    const bool depthWrite = !copy && (sd.otherModeL & (1u << 5)) != 0;
                    const bool coverageWrap = (sd.otherModeL & (1u << 8)) != 0;
                    pipeline = ubershader->getPipeline(depthTest, depthWrite, coverageWrap);
                }
                entry.draw.pipeline = pipeline;
                entry.triangleCount = dc.triangleCount;
                entry.drawFlags = testZIndex >= 0 ? kDrawFromTestZ : 0;

                float scissorFactor = F;
                int32_t scissorShift = 0;
                if (world) {
                    entry.type = PassEntryType::RasterDraw;
                    // Under an open test the draw reads from the test's output range. This must
                    // use testZRunning before it is advanced below: draws of 2 and 4 triangles
                    // start at 0 and 6, and leave the counter at 18.
                    entry.first = testZIndex < 0 ? call.faceStart : testZRunning;
                    entry.screenScale[0] = screenScaleX;
                    entry.screenScale[1] = 1.0f;
                    entry.screenOffset[0] = offsetX;
                    entry.screenOffset[1] = -1.0f / H;
                    scissorFactor = factor;
                } else if (projection.type == 3) {
                    entry.type = PassEntryType::RectDraw;
                    entry.first = call.rawVertexStart;
                    bool servedByCopy = false;
                    // One tile served by a tile copy is enough to mark the whole rectangle; tile
                    // indices past the list are ignored.
                    for (uint32_t t = 0; t < dc.tileCount; t++) {
                        const uint32_t ti = dc.tileStart + t;
                        if (ti < workload.drawCallTiles.size() && workload.drawCallTiles[ti].usesTileCopy != 0) {
                            servedByCopy = true;
                        }
                    }
                    const bool fullScreen = dc.rectLeftOrigin == kNoOrigin && dc.rectRightOrigin == kNoOrigin &&
                                            dc.rect.ulx <= area.ulx && area.lrx <= dc.rect.lrx;
                    // Mode 2 forces the narrowed look. Mode 0 narrows unless the rectangle uses a
                    // tile copy or spans the draw area without origins, and the remaining modes
                    // stretch.
                    const bool keep = dc.extendedRectMode == 2 ||
                                      (dc.extendedRectMode == 0 && !servedByCopy && !fullScreen);
                    const float f = keep ? F : 1.0f;
                    const float E = keep ? params.horizontalMisalignment : 0.0f;
                    const float baseL = originBase(dc.rectLeftOrigin, params.nativeWidth, p);
                    const float baseR = originBase(dc.rectRightOrigin, params.nativeWidth, p);
                    float L = std::round(((float(dc.rect.left(true)) - baseL) * f + baseL) * sx);
                    float R = std::round(((float(dc.rect.right(true)) - baseR) * f + baseR) * sx);
                    if (dc.rectLeftOrigin < kNoOrigin) {
                        L = L - std::fmod(L, sy) - E;
                    }
                    if (dc.rectRightOrigin < kNoOrigin) {
                        R = R - std::fmod(R, sy) - E;
                    }
                    const float T = std::round(float(dc.rect.top(true)) * sy);
                    const float B = std::round(float(dc.rect.bottom(true)) * sy);
                    // Scale is the rectangle's share of the target and offset is the position of
                    // its centre. With W 1280, edges 320 and 960 give scale 0.5 and offset 0 plus
                    // the half pixel.
                    entry.screenScale[0] = (R - L) / W;
                    entry.screenScale[1] = (B - T) / H;
                    entry.screenOffset[0] = ((R - L) / 2.0f + L - W / 2.0f) / (W / 2.0f) + 1.0f / W;
                    // Clip space points up while rows count down, hence the reversed subtraction:
                    // with H 720, rows 0 to 360 give (360 - 180) / 360 = +0.5.
                    entry.screenOffset[1] = (H / 2.0f - ((B - T) / 2.0f + T)) / (H / 2.0f) - 1.0f / H;
                    // The scissor must use the rectangle's own factor and shift, or it would cut
                    // into a rectangle that moved or stretched differently.
                    scissorFactor = f;
                    scissorShift = int32_t(E);
                    if (params.postBlendNoise) {
                        const bool rgbNoise = ((sd.otherModeH >> 6) & 0x3) == 2;
                        // Noise needs RGB dither mode 2 and a draw that neither compares nor
                        // updates depth.
                        const bool noise = rgbNoise && (sd.otherModeL & (1u << 4)) == 0 &&
                                           (sd.otherModeL & (1u << 5)) == 0;
                        if (noise) {
                            entry.drawFlags |= kDrawNoise;
                        }
                        if (params.postBlendNoiseNegative) {
                            entry.drawFlags |= kDrawNoiseSubOnly;
                        }
                    }
                } else if (projection.type == 4) {
                    entry.type = PassEntryType::ScreenDraw;
                    entry.first = call.rawVertexStart;
                    // Raw screen vertices already cover the target as they should, so they get
                    // only the half pixel shift.
                    entry.screenScale[0] = 1.0f;
                    entry.screenScale[1] = 1.0f;
                    entry.screenOffset[0] = 1.0f / W;
                    entry.screenOffset[1] = -1.0f / H;
                } else {
                    // A projection of no known type has nothing to draw with.
                    entry.type = PassEntryType::None;
                }

                // 5. Scissor.
                const ScaledRect s = scaleRectangle(dc.scissor, params.resolutionScale, params.nativeWidth,
                                                    scissorFactor, p, scissorShift, dc.scissorLeftOrigin,
                                                    dc.scissorRightOrigin);
                const int32_t fullRight = int32_t(std::ceil(W));
                if (dc.widened != 0) {
                    entry.scissor.left = 0;
                    entry.scissor.right = fullRight;
                } else if (dc.screenCopy < 0) {
                    // The sign of screenCopy picks the strip beside the scissor. With W 960 and a
                    // scissor from 120 to 840, a negative value draws 0 to 120, zero 120 to 840,
                    // and a positive one 840 to 960. The rows are the same in each case.
                    entry.scissor.left = 0;
                    entry.scissor.right = s.left;
                } else if (dc.screenCopy == 0) {
                    entry.scissor.left = s.left;
                    entry.scissor.right = s.right;
                } else {
                    entry.scissor.left = s.right;
                    entry.scissor.right = fullRight;
                }
                entry.scissor.top = s.top;
                entry.scissor.bottom = s.bottom;

                // 6. World draws: the projection's clamp and the open vertex test.
                if (world) {
                    // World draws are cut to the overlap of their scissor and the viewport's clip
                    // box; clamp was set for this projection above.
                    entry.scissor.left = std::max(entry.scissor.left, clamp.left);
                    entry.scissor.top = std::max(entry.scissor.top, clamp.top);
                    entry.scissor.right = std::min(entry.scissor.right, clamp.right);
                    entry.scissor.bottom = std::min(entry.scissor.bottom, clamp.bottom);
                    if (testZIndex >= 0) {
                        // The open test must cover every index its draws will read, so its count
                        // and the running total grow by the same amount, three per triangle.
                        entries[size_t(testZIndex)].testZ.indexCount += entry.triangleCount * 3;
                        testZRunning += entry.triangleCount * 3;
                    }
                }
            }
            // The index is taken before the push, so it names the entry added on the next line.
            group.push_back(uint32_t(entries.size()));
            entries.push_back(entry);
        }
    }

    // 9. The group.
    if (!group.empty()) {
        // A pair that yielded no entries keeps its pass but gets no group, so groupOrder never
        // refers to an empty one.
        pass.groups.push_back(std::move(group));
        pass.groupOrder.emplace_back(uint32_t(pass.groups.size() - 1), false);
    }
}

}  // namespace Prism
