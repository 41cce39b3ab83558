/*
 * Blends the tiles, look-at vectors, world matrices and view-projection matrices of each matched
 * workload between two game frames, and queues the results for upload to that workload's GPU
 * buffers. Each family works in two steps: prepare writes blended copies into the workload, then
 * submit points upload records at those copies and passes them to the family's own upload thread.
 * Submit takes its element counts from the unblended lists, so it relies on prepare having filled
 * the copies with the same inputs. WorkloadUploadFamilies::run decides which families a frame
 * needs and keeps that order. The source transforms, tiles and look-ats are never modified, so the
 * same workload can be prepared again with other weights.
 */
#include "prism/interpolation/upload_families.h"

#include <algorithm>
#include <cmath>

namespace Prism {

namespace {

// Compared with a transform's viewport origin in projectionAspectFactor: with any other value
// there, automatic aspect correction leaves the projection alone.
constexpr uint16_t kNoOrigin = 2048;

// Quarter pixels of a float, rounded to nearest (halves away from zero) and held inside the
// 32-bit range; NaN gives 0.
int32_t quarterPixels(float value) {
    // For example, 10.3 becomes 41.2 and rounds to 41, while -0.125 becomes -0.5 and rounds to -1.
    // Working in double keeps the multiplication from overflowing for large floats.
    const double v = std::round(double(value) * 4.0);
    // Only NaN differs from itself. The test has to come before the clamp, because fmax returns
    // its other argument for a NaN and would turn it into the lower limit.
    if (!(v == v)) {
        return 0;
    }
    return int32_t(std::fmin(std::fmax(v, -2147483648.0), 2147483647.0));
}

// With view multiplied before projection, column 0 produces the clip-space x, so scaling it
// stretches or narrows the picture horizontally and leaves y, z and w as they were.
void scaleFirstColumn(float4x4& m, float f) {
    for (int r = 0; r < 4; r++) {
        m[r][0] *= f;
    }
}

}  // namespace

// True when the workload has a valid slot to blend from. The range test comes before the slot
// access, so an index outside the ring gives false instead of reading past the slots. Prepare and
// submit both ask this, which keeps them agreed on which workloads have blended copies.
bool WorkloadUploadInputs::interpolated(uint32_t workloadIndex) const {
    return previousMatchState != nullptr && matchState != nullptr && workloadIndex < WorkloadRing::kSize &&
           matchState->slots[workloadIndex].valid == 1;
}

void WorkloadUploadFamily::create(rhi::RenderDevice* device) {
    std::unique_ptr<BufferUploadThread> created = std::make_unique<BufferUploadThread>(device);
    // The new thread object is fully built before the swap, so a throwing constructor leaves the
    // old uploader in place. After the swap the local holds the old one and destroys it on return.
    std::swap(uploader, created);
}

// Describes elements 0 to count of a storage buffer. Only the address of the data is recorded, so
// the source vector must not be resized or freed while the upload still needs it.
void WorkloadUploadFamily::addUpload(const void* data, uint64_t count, uint64_t stride, BufferPair* pair) {
    BufferUploadThread::Upload upload;
    upload.data = data;
    upload.begin = 0;
    upload.end = count;
    upload.stride = stride;
    upload.bufferFlags = rhi::RenderBufferFlag::STORAGE;
    upload.pair = pair;
    uploads.push_back(std::move(upload));
}

void WorkloadUploadFamily::submitUploads(const WorkloadUploadInputs& inputs) {
    // Without a prior create there is no upload thread, and the call does nothing.
    if (uploader != nullptr) {
        uploader->submit(inputs.worker, uploads);
    }
}

// Tiles.

void WorkloadUploadFamily1::prepare(const WorkloadUploadInputs& inputs) {
    if (inputs.previousMatchState == nullptr) {
        return;
    }
    for (uint32_t w : inputs.matchState->workloadIndices) {
        Workload* workload = inputs.ring->get(w);
        if (workload == nullptr || !inputs.interpolated(w)) {
            continue;
        }
        const WorkloadInterpolation& slot = inputs.matchState->slots[w];
        // Starting from a fresh copy gives unmatched tiles their current values and stops a second
        // run from blending already blended coordinates.
        workload->interpolatedRDPTiles = workload->rdpTiles;
        // The slot may hold fewer records than there are tiles; tiles past its end keep their
        // current values.
        for (size_t i = 0; i < workload->interpolatedRDPTiles.size() && i < slot.tiles.size(); i++) {
            const TileInterpolation& record = slot.tiles[i];
            if (!record.matched) {
                continue;
            }
            interop::RDPTile& tile = workload->interpolatedRDPTiles[i];
            // Each of the four edges is moved from its recorded earlier value towards the current
            // one. With an earlier value of 10, a current value of 14 and a weight of 0.25, the
            // result is 10 + 4 * 0.25 = 11.
            float* coords[4] = {&tile.uls, &tile.ult, &tile.lrs, &tile.lrt};
            for (int c = 0; c < 4; c++) {
                *coords[c] = record.back[c] + (*coords[c] - record.back[c]) * inputs.curFrameWeight;
            }
        }
    }
}

void WorkloadUploadFamily1::submit(const WorkloadUploadInputs& inputs) {
    uploads.clear();
    for (uint32_t w : inputs.matchState->workloadIndices) {
        Workload* workload = inputs.ring->get(w);
        if (workload != nullptr && inputs.interpolated(w)) {
            // The count comes from the source list while the pointer is to the copy; both have the
            // same length because prepare assigns the whole list for exactly the workloads that
            // pass this test.
            addUpload(workload->interpolatedRDPTiles.data(), workload->rdpTiles.size(), sizeof(interop::RDPTile),
                      &workload->buffers[Workload::kRDPTiles]);
        }
    }
    if (!uploads.empty()) {
        submitUploads(inputs);
    }
}

// LookAts.

void WorkloadUploadFamily2::prepare(const WorkloadUploadInputs& inputs) {
    if (inputs.previousMatchState == nullptr) {
        return;
    }
    // The records hold the change since the earlier frame, so blending steps back from the current
    // value by the remaining share. With a weight of 0.25, a current component of 0.8 and a delta
    // of 0.4, the result is 0.8 - 0.75 * 0.4 = 0.5. The vectors are not normalised again here.
    const float back = 1.0f - inputs.curFrameWeight;
    for (uint32_t w : inputs.matchState->workloadIndices) {
        Workload* workload = inputs.ring->get(w);
        if (workload == nullptr || !inputs.interpolated(w)) {
            continue;
        }
        const WorkloadInterpolation& slot = inputs.matchState->slots[w];
        workload->interpolatedLookAts = workload->lookAts;
        for (size_t i = 0; i < workload->interpolatedLookAts.size() && i < slot.lookAts.size(); i++) {
            const LookAtInterpolation& record = slot.lookAts[i];
            if (!record.matched) {
                continue;
            }
            RSPLookAt& lookAt = workload->interpolatedLookAts[i];
            for (int c = 0; c < 3; c++) {
                lookAt.x[c] -= back * record.deltaX[c];
                lookAt.y[c] -= back * record.deltaY[c];
            }
        }
    }
}

void WorkloadUploadFamily2::submit(const WorkloadUploadInputs& inputs) {
    uploads.clear();
    for (uint32_t w : inputs.matchState->workloadIndices) {
        Workload* workload = inputs.ring->get(w);
        if (workload != nullptr && inputs.interpolated(w)) {
            addUpload(workload->interpolatedLookAts.data(), workload->lookAts.size(), sizeof(RSPLookAt),
                      &workload->buffers[Workload::kLookAts]);
        }
    }
    if (!uploads.empty()) {
        submitUploads(inputs);
    }
}

// World transforms.

void WorkloadUploadFamily3::prepare(const WorkloadUploadInputs& inputs) {
    for (uint32_t w : inputs.matchState->workloadIndices) {
        Workload* workload = inputs.ring->get(w);
        if (workload == nullptr) {
            continue;
        }
        std::vector<float4x4>& atCurrent = workload->blendedWorldLists[kWorldAtCurrent];
        std::vector<float4x4>& atPrevious = workload->blendedWorldLists[kWorldAtPrevious];
        std::vector<float4x4>& inverseTransposes = workload->blendedWorldLists[kWorldInverseTransposes];
        // The lists persist in the workload between runs and are filled by push_back, so stale
        // entries would shift every index.
        atCurrent.clear();
        atPrevious.clear();
        inverseTransposes.clear();
        if (!inputs.interpolated(w)) {
            for (const float4x4& m : workload->worldTransforms) {
                inverseTransposes.push_back(inverseTranspose(m));
            }
            continue;
        }
        const WorkloadInterpolation& slot = inputs.matchState->slots[w];
        // Matched transforms may sit at a different index in the earlier workload, so the record's
        // previousIndex is used there and i only here. The ring can return null, which sends all
        // transforms to the unblended branch.
        const Workload* previous = inputs.ring->get(slot.previousWorkloadIndex);
        for (size_t i = 0; i < workload->worldTransforms.size(); i++) {
            const float4x4& current = workload->worldTransforms[i];
            const TransformInterpolation* record = i < slot.worldTransforms.size() ? &slot.worldTransforms[i] : nullptr;
            if (record != nullptr && record->matched && previous != nullptr &&
                record->previousIndex < previous->worldTransforms.size()) {
                const float4x4& before = previous->worldTransforms[record->previousIndex];
                float4x4 blendedPrevious, blendedCurrent;
                // The same pair of matrices is blended at two weights, giving one pose for the
                // current output frame and one for the frame before it.
                record->interpolate(blendedPrevious, inputs.prevFrameWeight, before, current, 1);
                record->interpolate(blendedCurrent, inputs.curFrameWeight, before, current, 1);
                atCurrent.push_back(blendedCurrent);
                // Taken from the blended matrix, not blended itself, so that it stays the exact
                // counterpart of the matrix uploaded beside it.
                inverseTransposes.push_back(inverseTranspose(blendedCurrent));
                atPrevious.push_back(blendedPrevious);
            } else {
                // Every transform must add one entry to each list, matched or not, to keep the
                // indices aligned with worldTransforms. Using the current matrix for both poses
                // means the object shows no motion between them.
                atCurrent.push_back(current);
                inverseTransposes.push_back(inverseTranspose(current));
                atPrevious.push_back(current);
            }
        }
    }
}

void WorkloadUploadFamily3::submit(const WorkloadUploadInputs& inputs) {
    uploads.clear();
    for (uint32_t w : inputs.matchState->workloadIndices) {
        Workload* workload = inputs.ring->get(w);
        if (workload == nullptr) {
            continue;
        }
        // Must be the same test as in prepare: for a workload that fails it, the two blended lists
        // are empty while count is not, so the plain transforms have to be the source. The inverse
        // transposes exist in both cases.
        const bool blended = inputs.interpolated(w);
        const uint64_t count = workload->worldTransforms.size();
        const float4x4* plain = workload->worldTransforms.data();
        addUpload(blended ? workload->blendedWorldLists[kWorldAtCurrent].data() : plain, count, sizeof(float4x4),
                  &workload->buffers[Workload::kWorldTransforms]);
        addUpload(blended ? workload->blendedWorldLists[kWorldAtPrevious].data() : plain, count, sizeof(float4x4),
                  &workload->prevWorldTransformBuffer);
        addUpload(workload->blendedWorldLists[kWorldInverseTransposes].data(), count, sizeof(float4x4),
                  &workload->invTWorldTransformBuffer);
    }
    submitUploads(inputs);
}

// View-projection transforms.

FixedPointRect viewportRect(const RSPViewport& viewport, const std::array<int16_t, 4>& clipRatios) {
    const int32_t x1 = quarterPixels(viewport.translate[0] - float(clipRatios[0]) * viewport.scale[0]);
    const int32_t y1 = quarterPixels(viewport.translate[1] - float(clipRatios[1]) * viewport.scale[1]);
    const int32_t x2 = quarterPixels(viewport.translate[0] - float(clipRatios[2]) * viewport.scale[0]);
    const int32_t y2 = quarterPixels(viewport.translate[1] - float(clipRatios[3]) * viewport.scale[1]);
    return FixedPointRect(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
}

// Returns the factor for the projection's x column: 1 / aspectScale to correct it, or 1 to leave
// it. An aspect mode of 2 in the matrix group forces the correction and any other non-zero mode
// prevents it. Mode 0, or no group, goes on to the tests below, where every doubtful case gives 1.
float projectionAspectFactor(const Workload& workload, const FramebufferPair& pair, const Projection& projection,
                             float aspectScale) {
    const uint32_t t = projection.transformIndex;
    const MatrixGroup* group = viewMatrixGroup(workload, t);
    const uint8_t mode = group != nullptr ? group->modes[MatrixGroup::kAspect] : 0;
    if (mode == 2) {
        return 1.0f / aspectScale;
    }
    if (mode != 0) {
        return 1.0f;
    }
    if (t >= workload.viewportOrigins.size() || workload.viewportOrigins[t] != kNoOrigin) {
        return 1.0f;
    }
    FixedPointRect area = projection.scissorArea;
    if (projection.usesWorldVertices()) {
        if (t >= workload.viewports.size() || t >= workload.viewportClipRatios.size()) {
            return 1.0f;
        }
        // For world vertices the viewport can restrict the picture further than the scissor, so
        // only the area common to both counts.
        area = area.intersection(viewportRect(workload.viewports[t], workload.viewportClipRatios[t]));
    }
    const FixedPointRect& drawn = pair.drawColorArea;
    // The area has to span the full drawn width. If drawing covers x 0 to 1280, an area from 0 to
    // 1280 passes, but one starting at 40 is treated as a partial view and stays unscaled.
    if (area.isEmpty() || area.ulx > drawn.ulx || area.lrx < drawn.lrx) {
        return 1.0f;
    }
    // Only areas wider than they are high are corrected. With an aspectScale of 1.6 the factor is
    // 0.625.
    return area.width(true, true) > area.height(true, true) ? 1.0f / aspectScale : 1.0f;
}

// Works in two passes. The first resets all six lists of every workload to the unblended matrices;
// the second replaces the entries that a projection in the match groups refers to. Transforms
// skipped in the second pass therefore still hold usable matrices.
void WorkloadUploadFamily4::prepare(const WorkloadUploadInputs& inputs) {
    for (uint32_t w : inputs.matchState->workloadIndices) {
        Workload* workload = inputs.ring->get(w);
        if (workload == nullptr) {
            continue;
        }
        auto& lists = workload->blendedViewProjLists;
        lists[kViewAtCurrent] = workload->viewTransforms;
        lists[kProjectionAtCurrent] = workload->projTransforms;
        lists[kViewProjAtCurrent] = workload->viewProjTransforms;
        lists[kViewAtPrevious] = workload->viewTransforms;
        lists[kProjectionAtPrevious] = workload->projTransforms;
        lists[kViewProjAtPrevious] = workload->viewProjTransforms;
    }

    const WorkloadRing& ring = *inputs.ring;
    for (const std::vector<ProjectionGroup>* groups : {&inputs.matchState->groupsType1, &inputs.matchState->groupsType2}) {
        for (uint32_t j = 0; j < groups->size(); j++) {
            for (const ProjectionRef& ref : (*groups)[j]) {
                Workload* workload = ring.get(ref.workloadIndex);
                const Projection* projection = resolveProjection(ring, ref);
                if (workload == nullptr || projection == nullptr) {
                    continue;
                }
                // A projection whose scissor area still equals a default rectangle is left with
                // the matrices from the first pass.
                if (projection->scissorArea == FixedPointRect()) {
                    continue;
                }
                const uint32_t t = projection->transformIndex;
                auto& lists = workload->blendedViewProjLists;
                if (t >= workload->viewTransforms.size() || t >= workload->projTransforms.size() ||
                    t >= lists[kViewProjAtCurrent].size()) {
                    continue;
                }
                const FramebufferPair& pair = workload->framebufferPairs[ref.pairIndex];

                const TransformInterpolation* record = nullptr;
                const Workload* previous = nullptr;
                // With a free camera enabled the whole workload skips blending, so both poses use
                // the same matrices. A record is kept only if its earlier index is valid for both
                // the view and the projection list, since both are read below.
                if (inputs.interpolated(ref.workloadIndex) && workload->freeCamera.enabled == 0) {
                    const WorkloadInterpolation& slot = inputs.matchState->slots[ref.workloadIndex];
                    previous = ring.get(slot.previousWorkloadIndex);
                    if (t < slot.viewTransforms.size() && slot.viewTransforms[t].matched && previous != nullptr &&
                        slot.viewTransforms[t].previousIndex < previous->viewTransforms.size() &&
                        slot.viewTransforms[t].previousIndex < previous->projTransforms.size()) {
                        record = &slot.viewTransforms[t];
                    }
                }

                const float f = projectionAspectFactor(*workload, pair, *projection, inputs.aspectScale);
                // Read from the source lists, not from the output lists: if several projections
                // share a transform, the aspect factor is applied once and the last projection
                // decides the result.
                float4x4 view = workload->viewTransforms[t];
                float4x4 proj = workload->projTransforms[t];
                const WorkloadFreeCamera& camera = workload->freeCamera;
                // The index j restarts at 0 for the second group list, so it does not identify a
                // group alone; the type test is needed too.
                if (camera.enabled != 0 && projection->type == 1 && camera.groupIndex == j) {
                    view = camera.view;
                    proj = camera.projection;
                }
                // Comes after the camera replacement so that a free camera's projection receives
                // the aspect factor as well.
                scaleFirstColumn(proj, f);
                lists[kViewAtCurrent][t] = view;
                lists[kProjectionAtCurrent][t] = proj;
                if (record == nullptr) {
                    lists[kViewAtPrevious][t] = view;
                    lists[kProjectionAtPrevious][t] = proj;
                } else {
                    const float4x4& view0 = previous->viewTransforms[record->previousIndex];
                    float4x4 proj0 = previous->projTransforms[record->previousIndex];
                    record->interpolate(lists[kViewAtCurrent][t], inputs.curFrameWeight, view0, view, 1);
                    record->interpolate(lists[kViewAtPrevious][t], inputs.prevFrameWeight, view0, view, 1);
                    if (record->interpolatePosition || record->interpolateRotation) {
                        // The earlier projection needs the same factor as the current one.
                        // Otherwise the blend would mix a corrected and an uncorrected width, and
                        // the picture would stretch as the weight changes.
                        scaleFirstColumn(proj0, f);
                        lists[kProjectionAtCurrent][t] = lerpMatrix(proj0, proj, inputs.curFrameWeight);
                        lists[kProjectionAtPrevious][t] = lerpMatrix(proj0, proj, inputs.prevFrameWeight);
                    } else {
                        // With neither position nor rotation interpolated, both poses use the
                        // current projection; the entry for the current weight was already stored
                        // above.
                        lists[kProjectionAtPrevious][t] = proj;
                    }
                }
                // The products are rebuilt from the blended parts, so they agree with the separate
                // view and projection lists. This has to follow every write to those entries.
                lists[kViewProjAtCurrent][t] = multiplyMatrices(lists[kViewAtCurrent][t], lists[kProjectionAtCurrent][t]);
                lists[kViewProjAtPrevious][t] =
                    multiplyMatrices(lists[kViewAtPrevious][t], lists[kProjectionAtPrevious][t]);
            }
        }
    }
}

void WorkloadUploadFamily4::submit(const WorkloadUploadInputs& inputs) {
    uploads.clear();
    for (uint32_t w : inputs.matchState->workloadIndices) {
        Workload* workload = inputs.ring->get(w);
        if (workload == nullptr) {
            continue;
        }
        // Of the six lists, only the combined matrices at the current weight are uploaded here;
        // the rest stay in the workload.
        addUpload(workload->blendedViewProjLists[kViewProjAtCurrent].data(), workload->viewProjTransforms.size(),
                  sizeof(float4x4), &workload->buffers[Workload::kViewProjTransforms]);
    }
    submitUploads(inputs);
}

void WorkloadUploadFamilies::create(rhi::RenderDevice* device) {
    tiles.create(device);
    lookAts.create(device);
    world.create(device);
    viewProj.create(device);
}

// Requires a non-null matchState. Each family that runs appends its upload thread to ran, which is
// not cleared here.
void WorkloadUploadFamilies::run(const WorkloadUploadInputs& inputs, bool tileDeltasChanged,
                                 bool lookAtDeltasChanged, std::vector<BufferUploadThread*>& ran) {
    const bool previousMatched = inputs.previousMatchState != nullptr && inputs.previousMatchState->matched == 1;
    // View-projection matrices are needed even without a match to blend from, because aspect
    // correction and the free camera change them too. The small tolerance treats a scale that
    // differs from 1 only by rounding as no correction.
    if (std::fabs(inputs.aspectScale - 1.0f) > 0.000001f || previousMatched ||
        inputs.matchState->usesFreeCamera(*inputs.ring)) {
        viewProj.prepare(inputs);
        viewProj.submit(inputs);
        ran.push_back(viewProj.uploader.get());
    }
    if (previousMatched) {
        world.prepare(inputs);
        world.submit(inputs);
        ran.push_back(world.uploader.get());
    }
    if (tileDeltasChanged) {
        tiles.prepare(inputs);
        tiles.submit(inputs);
        ran.push_back(tiles.uploader.get());
    }
    if (lookAtDeltasChanged) {
        lookAts.prepare(inputs);
        lookAts.submit(inputs);
        ran.push_back(lookAts.uploader.get());
    }
}

}  // namespace Prism
