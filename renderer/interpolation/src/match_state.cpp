/*
 * Sorts the projections of the listed workloads into groups that share a render target and a
 * camera, and resolves the indices the matching works with. The prepare step walks the workloads
 * in list order, puts a type-1 or type-2 projection into the first group that fitsGroup accepts,
 * or opens a new group, then resets the scene, hands out lights and empties the slots. It has to
 * run before match, which sizes and fills those slots. The lookups answer an index out of range
 * with null, so callers test the pointer instead of repeating the bounds checks.
 */
#include "prism/interpolation/match_state.h"

#include <algorithm>

namespace Prism {

namespace {

const FramebufferPair* resolvePair(const Workload& workload, uint32_t pairIndex) {
    // The declared count and the vector's size both bound the index, so entries stored beyond
    // pairCount are not reachable through here.
    if (pairIndex >= workload.pairCount || pairIndex >= workload.framebufferPairs.size()) {
        return nullptr;
    }
    return &workload.framebufferPairs[pairIndex];
}

bool pairUsesDepth(const FramebufferPair& pair) { return pair.depthRead != 0 || pair.depthWrite == 1; }

// Two lookups in a row: the transform's index selects a group index, and that selects the group.
// Either one out of range gives null.
const MatrixGroup* groupAt(const Workload& workload, const std::vector<uint32_t>& groupIndices, uint32_t index) {
    if (index >= groupIndices.size() || groupIndices[index] >= workload.matrixGroups.size()) {
        return nullptr;
    }
    return &workload.matrixGroups[groupIndices[index]];
}

}  // namespace

void WorkloadInterpolation::reset() {
    viewTransforms.clear();
    worldTransforms.clear();
    tiles.clear();
    lookAts.clear();
    previousWorldMatched.clear();
    previousTilesMatched.clear();
    previousLookAtsMatched.clear();
    previousWorkloadIndex = 0;
    // A slot with valid 0 has no sized record lists, so matchGroupPair returns early on it and
    // history is not taken from it.
    valid = 0;
}

const Projection* resolveProjection(const WorkloadRing& ring, const ProjectionRef& ref) {
    const Workload* workload = ring.get(ref.workloadIndex);
    if (workload == nullptr) {
        return nullptr;
    }
    const FramebufferPair* pair = resolvePair(*workload, ref.pairIndex);
    if (pair == nullptr || ref.projectionIndex >= pair->projectionCount ||
        ref.projectionIndex >= pair->projections.size()) {
        return nullptr;
    }
    return &pair->projections[ref.projectionIndex];
}

const MatrixGroup* worldMatrixGroup(const Workload& workload, uint32_t index) {
    if (index >= workload.worldTransforms.size()) {
        return nullptr;
    }
    return groupAt(workload, workload.worldMatrixGroupIndices, index);
}

const MatrixGroup* viewMatrixGroup(const Workload& workload, uint32_t index) {
    if (index >= workload.viewProjTransforms.size()) {
        return nullptr;
    }
    return groupAt(workload, workload.viewProjMatrixGroupIndices, index);
}

void WorkloadMatchState::prepare(const WorkloadRing& ring, const uint32_t* indices, uint32_t count) {
    matched = 0;
    groupsType1.clear();
    groupsType2.clear();
    workloadIndices.assign(indices, indices + count);

    for (uint32_t w : workloadIndices) {
        const Workload* workload = ring.get(w);
        if (workload == nullptr) {
            continue;
        }
        // Uses the same two bounds as resolvePair, so a reference stored in a group can be
        // resolved again later.
        const uint32_t pairCount = std::min<uint32_t>(workload->pairCount, uint32_t(workload->framebufferPairs.size()));
        for (uint32_t j = 0; j < pairCount; j++) {
            const FramebufferPair& pair = workload->framebufferPairs[j];
            const uint32_t projectionCount =
                std::min<uint32_t>(pair.projectionCount, uint32_t(pair.projections.size()));
            for (uint32_t k = 0; k < projectionCount; k++) {
                const uint32_t type = pair.projections[k].type;
                if (type != 1 && type != 2) {
                    continue;
                }
                std::vector<ProjectionGroup>& groups = type == 2 ? groupsType2 : groupsType1;
                const ProjectionRef candidate{w, j, k};
                bool placed = false;
                // The first fitting group wins, not the closest, so the order of workloads, pairs
                // and projections decides both the grouping and which entry becomes the
                // representative.
                for (ProjectionGroup& group : groups) {
                    if (fitsGroup(ring, candidate, group)) {
                        group.push_back(candidate);
                        placed = true;
                        break;
                    }
                }
                if (!placed) {
                    groups.push_back(ProjectionGroup{candidate});
                }
            }
        }
    }

    scene = PresetScene();

    // Runs after grouping and for type 1 only. The pointer needs no null test because a group
    // holds only references taken from workloads that resolved above.
    for (const ProjectionGroup& group : groupsType1) {
        for (const ProjectionRef& ref : group) {
            Workload* workload = ring.get(ref.workloadIndex);
            Projection& projection = workload->framebufferPairs[ref.pairIndex].projections[ref.projectionIndex];
            for (const ProjectionPointLight& light : workload->pointLights) {
                projection.addLight(light);
            }
        }
    }

    // Empties the slot of every ring index, including those not listed, so no record from an
    // earlier use of this state survives.
    for (WorkloadInterpolation& slot : slots) {
        slot.reset();
    }
}

bool WorkloadMatchState::fitsGroup(const WorkloadRing& ring, const ProjectionRef& candidate,
                                   const ProjectionGroup& group) const {
    if (group.empty()) {
        return false;
    }
    // Candidates are compared with the first member alone, so a group cannot drift step by step
    // away from its representative's camera.
    const ProjectionRef& representative = group.front();
    const Projection* c = resolveProjection(ring, candidate);
    const Projection* r = resolveProjection(ring, representative);
    if (c == nullptr || r == nullptr) {
        return false;
    }
    const Workload& cw = *ring.get(candidate.workloadIndex);
    const Workload& rw = *ring.get(representative.workloadIndex);
    // Two projections of the same pair share its images by definition, so only their cameras
    // remain to be compared.
    if (candidate.workloadIndex != representative.workloadIndex || candidate.pairIndex != representative.pairIndex) {
        const FramebufferPair& cp = cw.framebufferPairs[candidate.pairIndex];
        const FramebufferPair& rp = rw.framebufferPairs[representative.pairIndex];
        // Depth addresses count only when both pairs use depth; a pair without depth can join one
        // that has it if the colour images agree.
        if (pairUsesDepth(cp) && pairUsesDepth(rp) && cp.depthAddress != rp.depthAddress) {
            return false;
        }
        if (cp.colorAddress != rp.colorAddress || cp.colorFmt != rp.colorFmt || cp.colorSiz != rp.colorSiz ||
            cp.colorWidth != rp.colorWidth) {
            return false;
        }
    }
    const uint32_t ct = c->transformIndex;
    const uint32_t rt = r->transformIndex;
    if (ct >= cw.viewTransforms.size() || ct >= cw.projTransforms.size() || rt >= rw.viewTransforms.size() ||
        rt >= rw.projTransforms.size()) {
        return false;
    }
    if (matrixDistance(cw.viewTransforms[ct], rw.viewTransforms[rt]) > 1e-6f) {
        return false;
    }
    return matrixDistance(cw.projTransforms[ct], rw.projTransforms[rt]) <= 1e-6f;
}

bool WorkloadMatchState::usesFreeCamera(const WorkloadRing& ring) const {
    for (uint32_t w : workloadIndices) {
        const Workload* workload = ring.get(w);
        if (workload != nullptr && workload->freeCamera.enabled != 0) {
            return true;
        }
    }
    return false;
}

}  // namespace Prism
