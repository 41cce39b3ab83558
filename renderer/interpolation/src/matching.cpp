// Matching a workload against the previous one: explicit world transform ids by a sorted
// merge, projection groups by their cameras, draw calls by key inside paired groups, and
// from those the world transforms, tiles and lookAts that continue each other.
#include "prism/interpolation/match_state.h"

#include <xxhash.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <unordered_map>

namespace Prism {

namespace {

// Id 0 keeps a transform out of the matching, all ones asks for pairing by draw order, and other
// values are explicit ids.
constexpr uint32_t kIdNever = 0;
constexpr uint32_t kIdAutomatic = 0xFFFFFFFF;
constexpr uint32_t kGeometryLightingAndTextureGen = 0x00020000 | 0x00040000;

// The flags sit above the 10 position bits and 20 call index bits of an entry. Bit 32 needs the
// 64-bit literal.
constexpr uint64_t kOrderFlag = 1ull << 30;
constexpr uint64_t kTileFlag = 1ull << 31;
constexpr uint64_t kSameTextureFlag = 1ull << 32;

// The hash is what calls are sorted and searched by; the entry leads back to the draw call and
// carries the flags.
struct KeyedCall {
    uint64_t hash;
    CallMatchEntry entry;
};

// Used for projection groups and for world transforms alike: two indices and a score where lower
// is better.
struct GroupCandidate {
    uint32_t current;
    uint32_t previous;
    float score;
};

using IndexPair = std::pair<uint32_t, uint32_t>;

// The containers the matching reuses, one set per thread, emptied (not freed) before use.
struct MatchScratch {
    // Collects flags from the id pass and the group passes, so a workload touched by several of
    // them still gets one upload per buffer.
    std::unordered_map<uint32_t, DeltaFlags> changedWorkloads;
    std::vector<GroupCandidate> groupCandidates;
    std::vector<uint8_t> currentGroupsMatched;
    std::vector<uint8_t> previousGroupsMatched;
    std::vector<KeyedCall> currentCalls;
    std::vector<KeyedCall> previousCalls;
    std::vector<IndexPair> worldPairs;
    std::vector<IndexPair> tilePairs;
    std::vector<IndexPair> lookAtPairs;
    // Kept apart from groupCandidates because matchGroupPair fills this list while matchGroupLists
    // is still walking the other one.
    std::vector<GroupCandidate> worldCandidates;
    std::vector<BufferUploadThread::Upload> uploads;
    TransformIdMap currentIds;
    TransformIdMap previousIds;
};

MatchScratch& scratch() {
    thread_local MatchScratch s;
    return s;
}

// Ascending by score, NaN after every number, so the sort keeps a strict order.
bool scoreBefore(const GroupCandidate& a, const GroupCandidate& b) {
    if (std::isnan(a.score)) {
        return false;
    }
    return std::isnan(b.score) || a.score < b.score;
}

// Several draw calls can propose the same pair. Besides removing repeats, the sort fixes the order
// in which pairs are tried: lowest current index first, then lowest previous index.
void sortUnique(std::vector<IndexPair>& pairs) {
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
}

float length3(float x, float y, float z) { return std::sqrt(x * x + y * y + z * z); }

// Determinant of the upper 3x3 part. Its sign tells whether the matrix mirrors, which is what the
// scoring needs from it.
float determinant3x3(const float4x4& m) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// Row 3 of `m` as a point through `viewProj`, divided by w unless w is near zero.
float4 projectTranslation(const float4x4& m, const float4x4& viewProj) {
    float4 p;
    for (int c = 0; c < 4; c++) {
        p[c] = m[3][0] * viewProj[0][c] + m[3][1] * viewProj[1][c] + m[3][2] * viewProj[2][c] +
               m[3][3] * viewProj[3][c];
    }
    if (std::fabs(p.w) >= 1e-6f) {
        p.x /= p.w;
        p.y /= p.w;
        p.z /= p.w;
    }
    return p;
}

// The vertex range [first, end) of a world transform, false when the workload's lists do not
// hold it whole.
bool worldVertexRange(const Workload& w, uint32_t index, uint32_t& first, uint32_t& end) {
    if (index >= w.worldFirstVertices.size()) {
        return false;
    }
    const uint32_t count = w.vertexCount();
    first = w.worldFirstVertices[index];
    // A transform's vertices run up to the first vertex of the next one, and the last transform's
    // up to the vertex count. Starts that descend give first > end and are refused below.
    const bool last = index + 1 >= w.worldTransforms.size() || index + 1 >= w.worldFirstVertices.size();
    end = last ? count : w.worldFirstVertices[index + 1];
    // A position takes three floats and a texcoord two, hence the factors; they are 64-bit so the
    // products cannot overflow.
    return first <= end && end <= count && w.positions.size() >= 3ull * end && w.texcoords.size() >= 2ull * end;
}

// A coordinate rounded to an integer (halves away from zero) and wrapped into [0, 4m) when m
// is not 0.
double wrappedCoordinate(double value, int32_t mask) {
    double v = std::round(value);
    if (mask != 0) {
        const double period = 4.0 * double(mask);
        // The result of fmod has the sign of its first argument, so negatives are shifted up. With
        // mask 32 the period is 128: 130 becomes 2, and -3 becomes 125.
        v = std::fmod(v, period);
        if (v < 0.0) {
            v += period;
        }
    }
    return v;
}

// A transform without a group is treated like id 0, so callers need no separate null case to leave
// it unmatched.
uint32_t groupId(const MatrixGroup* group) { return group != nullptr ? group->id : kIdNever; }

}  // namespace

// Bundles what the group passes share. It holds references to match's arguments and locals, so it
// must not outlive that call.
struct WorkloadMatchState::MatchContext {
    const WorkloadRing& ring;
    WorkloadMatchState& current;
    const WorkloadMatchState& previous;
    MatchScratch& scratch;
    bool& tileDeltasChanged;
    bool& lookAtDeltasChanged;
};

void buildTransformIdMap(const Workload& workload, TransformIdMap& out) {
    out.entries.clear();
    out.zeroIds.clear();
    const uint32_t count = uint32_t(workload.worldTransforms.size());
    for (uint32_t i = 0; i < count; i++) {
        const MatrixGroup* g = worldMatrixGroup(workload, i);
        const uint32_t id = groupId(g);
        // Automatic transforms are left out because the group pass pairs them by their position in
        // matching draw calls.
        if (id == kIdAutomatic) {
            continue;
        }
        // A missing group has id 0 and ends here, which is why the branch after it can read the
        // group's modes without a null test.
        if (id == kIdNever) {
            out.zeroIds.push_back(i);
        } else if (g->modes[MatrixGroup::kOrder] == 0) {
            out.entries.emplace_back(id, i);
        }
    }
    // Sorted by id, the lowest index first among equal ids; then one entry per id.
    std::stable_sort(out.entries.begin(), out.entries.end(),
                     [](const IndexPair& a, const IndexPair& b) { return a.first < b.first; });
    // Keeps the first entry of each run of equal ids. Since the sort was stable, that is the
    // lowest index, and the merge in match can rely on strictly ascending ids.
    out.entries.erase(std::unique(out.entries.begin(), out.entries.end(),
                                  [](const IndexPair& a, const IndexPair& b) { return a.first == b.first; }),
                      out.entries.end());
}

WorldTransformScore scoreWorldTransformPair(const float4x4& current, const float4x4& currentViewProj,
                                            const float4x4& previous, const float4x4& previousViewProj,
                                            const TransformInterpolation* previousRecord) {
    WorldTransformScore s;
    // A negative product means exactly one of the two mirrors. Blending between them would have to
    // pass through a flattened shape, so the pair stays invalid. A determinant of zero does not
    // reject it.
    if (determinant3x3(current) * determinant3x3(previous) < 0.0f) {
        return s;
    }
    // Distance is measured from where the previous transform would be after repeating its last
    // step. Previous x 10 with step 2 predicts 12, so a current x of 12 scores 0. Without a record
    // the step is zero and the plain distance counts.
    float4 step;
    if (previousRecord != nullptr) {
        step = previousRecord->lastTranslationDelta;
    }
    s.distance = length3(current[3][0] - (previous[3][0] + step.x), current[3][1] - (previous[3][1] + step.y),
                         current[3][2] - (previous[3][2] + step.z));
    // Adds one minus the cosine between matching axes, so the sum runs from 0 for equal directions
    // to 6 when all three are opposite. An axis of length zero divides 0 by 0 and gives NaN, which
    // matchGroupPair leaves out of its total.
    for (int r = 0; r < 3; r++) {
        const float lc = length3(current[r][0], current[r][1], current[r][2]);
        const float lp = length3(previous[r][0], previous[r][1], previous[r][2]);
        const float dot = (current[r][0] / lc) * (previous[r][0] / lp) + (current[r][1] / lc) * (previous[r][1] / lp) +
                          (current[r][2] / lc) * (previous[r][2] / lp);
        s.orientation += 1.0f - dot;
    }
    // Each translation goes through its own frame's camera, so this part compares where the two
    // appear on screen and includes camera movement.
    const float4 pc = projectTranslation(previous, previousViewProj);
    const float4 cc = projectTranslation(current, currentViewProj);
    s.screen = length3(cc.x - pc.x, cc.y - pc.y, cc.z - pc.z);
    s.valid = true;
    return s;
}

void matchWorldTransform(Workload& current, const Workload& previous, WorkloadInterpolation& slot,
                         const WorkloadInterpolation* previousSlot, uint32_t a, uint32_t b, DeltaFlags& flags) {
    const MatrixGroup* g = worldMatrixGroup(current, a);
    // Leaving here changes nothing: the record stays unmatched and b stays available for another
    // transform.
    if (g == nullptr || a >= slot.worldTransforms.size() || b >= previous.worldTransforms.size() ||
        b >= slot.previousWorldMatched.size()) {
        return;
    }
    TransformInterpolation& t = slot.worldTransforms[a];
    // History has to come in before the updates. The inherit call replaces everything except
    // previousIndex and matched, so running it later would overwrite the new modes and the
    // decomposition stored below.
    if (previousSlot != nullptr && b < previousSlot->worldTransforms.size()) {
        t.inherit(previousSlot->worldTransforms[b]);
    }
    const float4x4& prev = previous.worldTransforms[b];
    const float4x4& cur = current.worldTransforms[a];
    t.updatePosition(prev, cur, g->modes[MatrixGroup::kPos]);
    t.updateRotation(prev, cur, g->modes[MatrixGroup::kRot], g->modes[MatrixGroup::kSca],
                     g->modes[MatrixGroup::kSkew]);
    t.updatePerspective(g->modes[MatrixGroup::kPersp]);
    t.storeDecomposition(cur, g->decompose);
    t.previousIndex = b;
    t.matched = 1;
    // Marks b as taken, so the later group passes do not pair a second transform with it.
    slot.previousWorldMatched[b] = 1;

    uint32_t firstA, endA, firstB, endB;
    // From here on only vertex deltas are at stake. If the ranges do not suit, the transform
    // itself stays matched.
    if (!worldVertexRange(current, a, firstA, endA) || !worldVertexRange(previous, b, firstB, endB)) {
        return;
    }
    const uint32_t n = endA - firstA;
    // Vertices are paired by their offset within the range, which has a meaning only when both
    // ranges have the same length.
    if (endB - firstB != n || current.velocities.size() < 3ull * endA ||
        current.texcoordVelocities.size() < 2ull * endA) {
        return;
    }
    const uint8_t vert = g->modes[MatrixGroup::kVert];
    const uint8_t tc = g->modes[MatrixGroup::kTc];
    uint64_t hc = 0, hp = 0;
    // Texcoord mode 2 also depends on whether the positions changed, so the hashes are needed for
    // it even when vertex interpolation is off. Twelve bytes are the three floats of a position.
    if (vert != 0 || tc == 2) {
        hc = XXH3_64bits(current.positions.data() + 3ull * firstA, 12ull * n);
        hp = XXH3_64bits(previous.positions.data() + 3ull * firstB, 12ull * n);
        // Equal hashes mean the vertices did not change, so no delta is written and no position
        // upload is requested for this pair.
        if (vert != 0 && hc != hp) {
            for (uint32_t k = 0; k < n; k++) {
                for (uint32_t c = 0; c < 3; c++) {
                    current.velocities[3ull * (firstA + k) + c] =
                        current.positions[3ull * (firstA + k) + c] - previous.positions[3ull * (firstB + k) + c];
                }
            }
            flags.positions = true;
        }
    }
    if (tc != 0) {
        flags.texcoords = true;
        const uint64_t tcCurrent = XXH3_64bits(current.texcoords.data() + 2ull * firstA, 8ull * n);
        const uint64_t tcPrevious = XXH3_64bits(previous.texcoords.data() + 2ull * firstB, 8ull * n);
        // Mode 2 writes texcoord deltas only while the positions are unchanged; other non-zero
        // modes ignore the positions. Equal texcoord hashes skip the loop in either case.
        if (!((tc == 2 && hc != hp) || tcCurrent == tcPrevious)) {
            for (uint32_t k = 0; k < n; k++) {
                for (uint32_t c = 0; c < 2; c++) {
                    float d = current.texcoords[2ull * (firstA + k) + c] - previous.texcoords[2ull * (firstB + k) + c];
                    const float period = current.texcoordInterpolationParams[c];
                    // Takes the short way round when a coordinate wrapped. With period 32, going
                    // from 31 to 1 gives d = -30; this exceeds 16 and d / period rounds to -1, so
                    // d becomes 2. A period of 0 means no wrapping.
                    if (period != 0.0f && std::fabs(d) > 0.5f * period) {
                        d -= std::round(d / period) * period;
                    }
                    current.texcoordVelocities[2ull * (firstA + k) + c] = d;
                }
            }
        }
    }
}

// Keys every draw call of a projection at group position `position`.
static void collectDrawCallKeys(uint32_t position, const Workload& workload, const Projection& projection,
                                std::vector<KeyedCall>& out) {
    // A larger position would not fit the entry's ten bits and would spill into the call index.
    // Draw calls of such a projection take no part in the matching.
    if (position > WorkloadMatchState::kMaxGroupPosition) {
        return;
    }
    const uint32_t count = std::min<uint32_t>(
        std::min<uint32_t>(projection.drawCount, uint32_t(projection.drawCalls.size())),
        WorkloadMatchState::kMaxCallIndex + 1);
    for (uint32_t ci = 0; ci < count; ci++) {
        const DrawCall& call = projection.drawCalls[ci].drawCall;
        // Hashed as raw bytes, so it must have no padding. A new field has to keep that true and
        // needs the size assertion updated.
        WorkloadMatchState::DrawCallKey key;
        key.combine0 = call.combine0;
        key.combine1 = call.combine1;
        key.otherModeL = call.otherModeL;
        key.otherModeH = call.otherModeH;
        key.geometryMode = call.geometryMode;
        key.triangleCount = call.triangleCount;
        // Position in the low ten bits, call index above it: position 2 and call 5 give 2 + 5 *
        // 1024 = 5122.
        CallMatchEntry entry = uint64_t(position) | (uint64_t(ci) << 10);
        // With minWorldIndex above maxWorldIndex the call uses no world transform; its id hash
        // stays 0 and it gets no flags.
        if (call.maxWorldIndex >= call.minWorldIndex) {
            uint32_t hash = 0;
            for (uint32_t i = call.minWorldIndex; i <= call.maxWorldIndex; i++) {
                const MatrixGroup* g = worldMatrixGroup(workload, i);
                const uint32_t id = groupId(g);
                // The multiplication binds before the xor, so the order of ids matters. Ids 5 and
                // 7 give 5, then 165 ^ 7 = 162. Calls with the same number of automatic transforms
                // hash alike here.
                hash = hash * 33u ^ id;
                if (g == nullptr) {
                    continue;
                }
                // One qualifying transform flags the whole call, so matchGroupPair has to check
                // ids and modes again for each pair of transforms.
                if (id == kIdAutomatic || (id != kIdNever && g->modes[MatrixGroup::kOrder] == 1)) {
                    entry |= kOrderFlag;
                }
                if (g->modes[MatrixGroup::kTile] != 0) {
                    entry |= kTileFlag;
                }
                // Tile mode 2 raises both flags: tiles may be matched, but only if they also show
                // the same texture.
                if (g->modes[MatrixGroup::kTile] == 2) {
                    entry |= kSameTextureFlag;
                }
            }
            key.transformIdHash = hash;
        }
        out.push_back({XXH3_64bits(&key, sizeof(key)), entry});
    }
}

// Works in three stages: explicit ids workload by workload, then projection groups for what is
// left, then one upload of the vertex deltas. Both states must be prepared and the previous
// workloads must still be in the ring, since their matrices and vertices are read directly.
void WorkloadMatchState::match(CommandWorker* worker, const WorkloadRing& ring, const WorkloadMatchState& previous,
                               BufferUploadThread* uploadThread, bool& uploadsQueued, bool& tileDeltasChanged,
                               bool& lookAtDeltasChanged) {
    MatchScratch& s = scratch();
    uploadsQueued = false;
    tileDeltasChanged = false;
    lookAtDeltasChanged = false;
    matched = 1;
    s.changedWorkloads.clear();

    // Workloads are paired by their place in the two lists, not by ring index. When this list is
    // longer, the extra workloads keep the invalid slots left by prepare.
    const size_t positions = std::min(workloadIndices.size(), previous.workloadIndices.size());
    for (size_t i = 0; i < positions; i++) {
        const uint32_t w = workloadIndices[i];
        const uint32_t p = previous.workloadIndices[i];
        Workload* current = ring.get(w);
        const Workload* before = ring.get(p);
        if (current == nullptr || before == nullptr) {
            continue;
        }
        // The ring returned a workload for w, so w is below the ring size and within the slots.
        // The same holds for p.
        WorkloadInterpolation& r = slots[w];
        r.previousWorkloadIndex = p;
        r.valid = 1;
        // Sizes the records before anything is matched, because matchWorldTransform and the group
        // passes check their indices against these lists.
        r.viewTransforms.assign(current->viewProjTransforms.size(), TransformInterpolation());
        r.worldTransforms.assign(current->worldTransforms.size(), TransformInterpolation());
        r.tiles.assign(current->rdpTiles.size(), TileInterpolation());
        r.lookAts.assign(current->lookAts.size(), LookAtInterpolation());
        r.previousWorldMatched.assign(before->worldTransforms.size(), 0);
        r.previousTilesMatched.assign(before->rdpTiles.size(), 0);
        r.previousLookAtsMatched.assign(before->lookAts.size(), 0);

        buildTransformIdMap(*current, s.currentIds);
        buildTransformIdMap(*before, s.previousIds);
        // History exists only if the previous state was itself matched and that workload's slot
        // was filled. Otherwise the pointer is null and the records start from their defaults.
        const WorkloadInterpolation* previousSlot =
            previous.matched == 1 && previous.slots[p].valid == 1 ? &previous.slots[p] : nullptr;

        DeltaFlags flags;
        auto ci = s.currentIds.entries.begin();
        auto pi = s.previousIds.entries.begin();
        // Walks both sorted lists once, advancing the side with the smaller id. Current ids 3, 5,
        // 9 against previous 5, 8, 9 pair 5 with 5 and 9 with 9; 3 and 8 find no partner.
        while (ci != s.currentIds.entries.end() && pi != s.previousIds.entries.end()) {
            if (ci->first == pi->first) {
                matchWorldTransform(*current, *before, r, previousSlot, ci->second, pi->second, flags);
                ++ci;
                ++pi;
            } else if (ci->first < pi->first) {
                ++ci;
            } else {
                ++pi;
            }
        }
        // An entry is made only when a flag is raised, because an empty map is what ends the
        // function before any upload.
        if (flags.positions || flags.texcoords) {
            DeltaFlags& entry = s.changedWorkloads[w];
            entry.positions |= flags.positions;
            entry.texcoords |= flags.texcoords;
        }
        for (uint32_t index : s.currentIds.zeroIds) {
            r.worldTransforms[index].reset();
        }
    }

    MatchContext context{ring, *this, previous, s, tileDeltasChanged, lookAtDeltasChanged};
    // Type-1 groups meet only type-1 groups, and type-2 only type-2. Transforms paired by explicit
    // id above are already marked, so these passes skip them.
    matchGroupLists(context, groupsType1, previous.groupsType1);
    matchGroupLists(context, groupsType2, previous.groupsType2);

    if (s.changedWorkloads.empty()) {
        return;
    }
    s.uploads.clear();
    for (const auto& [w, flags] : s.changedWorkloads) {
        Workload* workload = ring.get(w);
        auto add = [&](std::vector<float>& data, BufferPair& pair) {
            BufferUploadThread::Upload upload;
            // The upload points straight into the workload's vector, so the vector must not be
            // resized while the upload still reads it.
            upload.data = data.data();
            upload.begin = 0;
            upload.end = data.size();
            // One element is one float, and the end above counts floats: ten vertices of position
            // deltas make 30 elements, or 120 bytes.
            upload.stride = 4;
            upload.bufferFlags = rhi::RenderBufferFlag::FORMATTED;
            upload.formats = {rhi::RenderFormat::R32_FLOAT};
            upload.pair = &pair;
            s.uploads.push_back(std::move(upload));
        };
        if (flags.positions) {
            add(workload->velocities, workload->buffers[Workload::kVelocities]);
        }
        if (flags.texcoords) {
            add(workload->texcoordVelocities, workload->buffers[Workload::kTexcoordVelocities]);
        }
    }
    // The caller's flag is set only when a submit really happened, so it tells whether there is an
    // upload to wait for.
    if (uploadThread != nullptr && worker != nullptr) {
        uploadThread->submit(worker, s.uploads);
        uploadsQueued = true;
    }
}

void WorkloadMatchState::matchGroupLists(MatchContext& context, const std::vector<ProjectionGroup>& current,
                                         const std::vector<ProjectionGroup>& previous) {
    MatchScratch& s = context.scratch;
    s.groupCandidates.clear();
    for (uint32_t i = 0; i < current.size(); i++) {
        // Groups are never empty, so front() is valid. The representative stands for the whole
        // group because the members share its camera within the grouping tolerance.
        const Projection* x = resolveProjection(context.ring, current[i].front());
        if (x == nullptr) {
            continue;
        }
        const Workload& xw = *context.ring.get(current[i].front().workloadIndex);
        for (uint32_t j = 0; j < previous.size(); j++) {
            const Projection* y = resolveProjection(context.ring, previous[j].front());
            if (y == nullptr) {
                continue;
            }
            const Workload& yw = *context.ring.get(previous[j].front().workloadIndex);
            const uint32_t tx = x->transformIndex, ty = y->transformIndex;
            if (tx >= xw.viewTransforms.size() || tx >= xw.projTransforms.size() || ty >= yw.viewTransforms.size() ||
                ty >= yw.projTransforms.size()) {
                continue;
            }
            // The score adds how far the view and the projection moved. There is no upper limit,
            // so even distant cameras remain candidates if nothing closer takes them.
            const float score = matrixDistance(xw.viewTransforms[tx], yw.viewTransforms[ty]) +
                                matrixDistance(xw.projTransforms[tx], yw.projTransforms[ty]);
            s.groupCandidates.push_back({i, j, score});
        }
    }
    s.currentGroupsMatched.assign(current.size(), 0);
    s.previousGroupsMatched.assign(previous.size(), 0);
    // Stability makes ties predictable: among equal scores the lower current group comes first,
    // then the lower previous one.
    std::stable_sort(s.groupCandidates.begin(), s.groupCandidates.end(), scoreBefore);
    for (size_t c = 0; c < s.groupCandidates.size(); c++) {
        // Greedy choice, closest first, each group used once. With scores A-X 0.1, A-Y 0.2, B-X
        // 0.3 and B-Y 0.9 it takes A-X and then B-Y, although A-Y with B-X would have the smaller
        // sum.
        const GroupCandidate candidate = s.groupCandidates[c];
        if (s.currentGroupsMatched[candidate.current] || s.previousGroupsMatched[candidate.previous]) {
            continue;
        }
        matchGroupPair(context, current[candidate.current], previous[candidate.previous]);
        s.currentGroupsMatched[candidate.current] = 1;
        s.previousGroupsMatched[candidate.previous] = 1;
    }
}

// Matches the view transforms first, then uses draw calls with equal keys to propose pairs of
// world transforms, tiles and lookAts, and finally accepts pairs whose two sides are both still
// free. The proposals go into scratch lists, so they must be cleared for each pair of groups.
void WorkloadMatchState::matchGroupPair(MatchContext& context, const ProjectionGroup& g, const ProjectionGroup& h) {
    if (g.empty() || h.empty()) {
        return;
    }
    MatchScratch& s = context.scratch;
    s.currentCalls.clear();
    s.previousCalls.clear();
    s.worldPairs.clear();
    s.tilePairs.clear();
    s.lookAtPairs.clear();

    Workload* wp = context.ring.get(g.front().workloadIndex);
    const Workload* vp = context.ring.get(h.front().workloadIndex);
    if (wp == nullptr || vp == nullptr) {
        return;
    }
    Workload& W = *wp;
    const Workload& V = *vp;
    WorkloadInterpolation& R = slots[g.front().workloadIndex];
    // Without a valid slot the record lists were not sized, so there is nowhere to store a result.
    if (R.valid == 0) {
        return;
    }
    const WorkloadInterpolation& previousCandidate = context.previous.slots[h.front().workloadIndex];
    const WorkloadInterpolation* P =
        context.previous.matched == 1 && previousCandidate.valid == 1 ? &previousCandidate : nullptr;

    // View transforms, position by position.
    int64_t f = -1;
    // Here f is the view transform whose record the rest of the group copies, or -1 while none has
    // been settled.
    for (uint32_t e = 0; e < g.size(); e++) {
        const Projection* X = resolveProjection(context.ring, g[e]);
        if (X == nullptr) {
            continue;
        }
        // Collected ahead of the checks below, so the draw calls take part even when the view
        // transform finds no match.
        collectDrawCallKeys(e, *context.ring.get(g[e].workloadIndex), *X, s.currentCalls);
        const uint32_t t = X->transformIndex;
        // The group shares one camera, so once one member's view is settled the others take over
        // its record instead of being matched again.
        if (f >= 0) {
            if (t < R.viewTransforms.size()) {
                R.viewTransforms[t] = R.viewTransforms[f];
            }
            continue;
        }
        if (e >= h.size() || t >= R.viewTransforms.size()) {
            continue;
        }
        // Set before the matched test, so a record completed by an earlier pair of groups still
        // serves as the source for this group's other members. The failure paths below put it back
        // to -1, letting the next position try.
        f = t;
        TransformInterpolation& record = R.viewTransforms[t];
        if (record.matched) {
            continue;
        }
        const Projection* Y = resolveProjection(context.ring, h[e]);
        const uint32_t u = Y != nullptr ? Y->transformIndex : 0;
        const MatrixGroup* gc = viewMatrixGroup(W, t);
        const MatrixGroup* gp = Y != nullptr ? viewMatrixGroup(V, u) : nullptr;
        if (gc == nullptr || gp == nullptr || u >= V.viewTransforms.size() || t >= W.viewTransforms.size()) {
            record.reset();
            f = -1;
            continue;
        }
        uint8_t pos, rot, sca, skew, decompose;
        bool isMatched;
        // An explicit id must equal the previous group's id and brings its own modes. An automatic
        // id matches whatever stands at the same position, with all parts on and no decomposition;
        // id 0 does not match.
        if (gc->id != kIdNever && gc->id != kIdAutomatic) {
            isMatched = gc->id == gp->id;
            pos = gc->modes[MatrixGroup::kPos];
            rot = gc->modes[MatrixGroup::kRot];
            sca = gc->modes[MatrixGroup::kSca];
            skew = gc->modes[MatrixGroup::kSkew];
            decompose = gc->decompose;
        } else {
            isMatched = gc->id == kIdAutomatic;
            pos = rot = sca = skew = 1;
            decompose = 0;
        }
        if (!isMatched) {
            record.reset();
            f = -1;
            continue;
        }
        if (P != nullptr && u < P->viewTransforms.size()) {
            record.inherit(P->viewTransforms[u]);
        }
        const float4x4& prev = V.viewTransforms[u];
        const float4x4& cur = W.viewTransforms[t];
        record.updatePosition(prev, cur, pos);
        record.updateRotation(prev, cur, rot, sca, skew);
        record.storeDecomposition(cur, decompose);
        record.previousIndex = u;
        record.matched = 1;
    }

    // Needs its own loop because the previous group may have more members than the current one,
    // and the loop above visits only the current group's positions.
    for (uint32_t e = 0; e < h.size(); e++) {
        if (const Projection* Y = resolveProjection(context.ring, h[e])) {
            collectDrawCallKeys(e, *context.ring.get(h[e].workloadIndex), *Y, s.previousCalls);
        }
    }

    // Draw calls with equal keys: world transforms by order, tiles and lookAts.
    auto byHash = [](const KeyedCall& a, const KeyedCall& b) { return a.hash < b.hash; };
    std::stable_sort(s.currentCalls.begin(), s.currentCalls.end(), byHash);
    // The binary search below requires this list to be sorted by hash.
    std::stable_sort(s.previousCalls.begin(), s.previousCalls.end(), byHash);
    auto drawEntry = [&](const ProjectionGroup& group, CallMatchEntry entry) -> const ProjectionDrawCall& {
        // No null test is needed: an entry is created only for a projection that resolved and a
        // call index within its list. The masks undo the packing of ten and twenty bits.
        const Projection* projection = resolveProjection(context.ring, group[entry & 0x3FF]);
        return projection->drawCalls[(entry >> 10) & 0xFFFFF];
    };
    auto lookAtOf = [](const Workload& workload, uint32_t face, uint32_t& out) {
        if (face >= workload.faceIndices.size()) {
            return false;
        }
        const uint32_t vertex = workload.faceIndices[face];
        if (vertex >= workload.lookAtIndices.size()) {
            return false;
        }
        // The index sits above two low bits, so a stored 13 refers to lookAt 3. Only the vertex at
        // the given face index is consulted, which stands for the whole draw call.
        out = workload.lookAtIndices[vertex] >> 2;
        return true;
    };
    for (const KeyedCall& a : s.currentCalls) {
        // A current call is compared with all previous calls of the same key: two current and
        // three previous calls make six combinations. Which proposals survive is decided by the
        // later steps.
        const auto range = std::equal_range(s.previousCalls.begin(), s.previousCalls.end(), a, byHash);
        if (range.first == range.second) {
            continue;
        }
        const ProjectionDrawCall& caEntry = drawEntry(g, a.entry);
        const DrawCall& ca = caEntry.drawCall;
        for (auto it = range.first; it != range.second; ++it) {
            const KeyedCall& b = *it;
            const ProjectionDrawCall& cbEntry = drawEntry(h, b.entry);
            const DrawCall& cb = cbEntry.drawCall;
            // Transforms are paired by offset within the calls' ranges, so both ranges must be
            // non-empty and equally long.
            if ((a.entry & kOrderFlag) && (b.entry & kOrderFlag) && ca.maxWorldIndex >= ca.minWorldIndex &&
                cb.maxWorldIndex >= cb.minWorldIndex &&
                ca.maxWorldIndex - ca.minWorldIndex == cb.maxWorldIndex - cb.minWorldIndex) {
                const uint32_t count = uint32_t(ca.maxWorldIndex - ca.minWorldIndex) + 1;
                for (uint32_t k = 0; k < count; k++) {
                    const uint32_t i = ca.minWorldIndex + k;
                    const uint32_t j = cb.minWorldIndex + k;
                    const MatrixGroup* gi = worldMatrixGroup(W, i);
                    const MatrixGroup* gj = worldMatrixGroup(V, j);
                    if (gi == nullptr || gj == nullptr || gi->id != gj->id) {
                        continue;
                    }
                    // Explicit ids with ORDER 0 are excluded, since the id merge in match is
                    // responsible for them.
                    if (gi->id == kIdAutomatic || (gi->id != kIdNever && gi->modes[MatrixGroup::kOrder] == 1)) {
                        s.worldPairs.emplace_back(i, j);
                    }
                }
            }
            if ((a.entry & kTileFlag) && (b.entry & kTileFlag) && ca.tileCount == cb.tileCount && ca.tileCount != 0) {
                const bool sameTexture = (a.entry & kSameTextureFlag) && (b.entry & kSameTextureFlag);
                for (uint32_t k = 0; k < ca.tileCount; k++) {
                    // Widened to 64 bits before adding, so a large start cannot wrap round and
                    // pass the bounds check.
                    const uint64_t i = uint64_t(ca.tileStart) + k;
                    const uint64_t j = uint64_t(cb.tileStart) + k;
                    if (i >= W.rdpTiles.size() || j >= V.rdpTiles.size()) {
                        continue;
                    }
                    // Textures are compared only when both calls ask for it. A tile without a
                    // drawCallTiles entry cannot be checked and is then passed over.
                    if (sameTexture && (i >= W.drawCallTiles.size() || j >= V.drawCallTiles.size() ||
                                        W.drawCallTiles[i].textureId != V.drawCallTiles[j].textureId)) {
                        continue;
                    }
                    s.tilePairs.emplace_back(uint32_t(i), uint32_t(j));
                }
            }
            // The lookAt directions matter only where lighting and texture generation are both on,
            // so both bits have to be set in both calls.
            if ((ca.geometryMode & kGeometryLightingAndTextureGen) == kGeometryLightingAndTextureGen &&
                (cb.geometryMode & kGeometryLightingAndTextureGen) == kGeometryLightingAndTextureGen) {
                uint32_t i, j;
                if (lookAtOf(W, caEntry.faceStart, i) && lookAtOf(V, cbEntry.faceStart, j)) {
                    s.lookAtPairs.emplace_back(i, j);
                }
            }
        }
    }
    sortUnique(s.worldPairs);
    sortUnique(s.tilePairs);
    sortUnique(s.lookAtPairs);

    // World transforms paired by order, closest first.
    const Projection* first = resolveProjection(context.ring, g.front());
    // The cameras of the two representatives serve for all pairs scored here.
    const Projection* firstPrevious = resolveProjection(context.ring, h.front());
    s.worldCandidates.clear();
    if (first != nullptr && firstPrevious != nullptr && first->transformIndex < W.viewProjTransforms.size() &&
        firstPrevious->transformIndex < V.viewProjTransforms.size()) {
        const float4x4& cVP = W.viewProjTransforms[first->transformIndex];
        const float4x4& pVP = V.viewProjTransforms[firstPrevious->transformIndex];
        for (const IndexPair& pair : s.worldPairs) {
            const auto [i, j] = pair;
            const TransformInterpolation* record =
                P != nullptr && j < P->worldTransforms.size() ? &P->worldTransforms[j] : nullptr;
            const WorldTransformScore score =
                scoreWorldTransformPair(W.worldTransforms[i], cVP, V.worldTransforms[j], pVP, record);
            if (!score.valid) {
                continue;
            }
            float sum = 0.0f;
            for (float part : {score.distance, score.orientation, score.screen}) {
                // Leaves out infinite and NaN parts so that one of them does not spoil the total:
                // distance 2, orientation NaN and screen 0.5 add up to 2.5.
                if (part < FLT_MAX) {
                    sum += part;
                }
            }
            s.worldCandidates.push_back({i, j, sum});
        }
    }
    std::stable_sort(s.worldCandidates.begin(), s.worldCandidates.end(), scoreBefore);
    DeltaFlags flags;
    for (const GroupCandidate& candidate : s.worldCandidates) {
        const uint32_t i = candidate.current, j = candidate.previous;
        // Either side may already be taken, by the id merge, by an earlier pair of groups or by a
        // closer candidate in this list.
        if (i >= R.worldTransforms.size() || j >= R.previousWorldMatched.size() || R.worldTransforms[i].matched ||
            R.previousWorldMatched[j]) {
            continue;
        }
        matchWorldTransform(W, V, R, P, i, j, flags);
    }
    if (flags.positions || flags.texcoords) {
        // The brackets create the entry or find the one made by the id pass; the or-assignment
        // keeps flags raised there.
        DeltaFlags& entry = s.changedWorkloads[g.front().workloadIndex];
        entry.positions |= flags.positions;
        entry.texcoords |= flags.texcoords;
    }

    // Tiles.
    for (const IndexPair& pair : s.tilePairs) {
        const auto [i, j] = pair;
        if (i >= R.tiles.size() || j >= R.previousTilesMatched.size() || R.tiles[i].matched ||
            R.previousTilesMatched[j]) {
            continue;
        }
        const interop::RDPTile& K = W.rdpTiles[i];
        const interop::RDPTile& L = V.rdpTiles[j];
        // Format, stride, masks, wrap modes and shifts must agree, because a tile is blended only
        // in its four coordinates.
        if (K.fmt != L.fmt || K.siz != L.siz || K.stride != L.stride || K.masks != L.masks || K.maskt != L.maskt ||
            K.cms != L.cms || K.cmt != L.cmt || !(K.shifts == L.shifts) || !(K.shiftt == L.shiftt)) {
            continue;
        }
        TileInterpolation& T = R.tiles[i];
        // Brings in the delta learned in the previous match. Without history the deltas are 0, so
        // the prediction is that the tile stands still.
        if (P != nullptr && j < P->tiles.size()) {
            T = P->tiles[j];
        }
        const float currentCoords[4] = {K.uls, K.ult, K.lrs, K.lrt};
        const float previousCoords[4] = {L.uls, L.ult, L.lrs, L.lrt};
        bool changed = false;
        for (int c = 0; c < 4; c++) {
            // The coordinates alternate between the axes: even positions are uls and lrs, odd ones
            // ult and lrt.
            const bool sAxis = (c % 2) == 0;
            const int32_t m = sAxis ? K.masks : K.maskt;
            const int32_t mode = sAxis ? K.cms : K.cmt;
            const float old = T.delta[c];
            const float diff = currentCoords[c] - previousCoords[c];
            // The motion continues if the previous coordinate plus the old delta lands on the
            // current one after wrapping. With mask 32, 126 plus 4 is 130, which wraps to 2, so a
            // current 2 continues and the delta stays 4.
            const bool continuing =
                mode == 0 && wrappedCoordinate(currentCoords[c], m) == wrappedCoordinate(previousCoords[c] + old, m);
            // Uses the delta held before the update below. In the example 2 - 4 gives -2, so
            // blending runs from -2 to 2 instead of jumping back from 126.
            T.back[c] = currentCoords[c] - old;
            if (!continuing) {
                // Accepts a new step only below half the wrapping period. With mask 32 the limit
                // is 64: 10 to 14 stores 4, while 126 to 2 differs by -124 and keeps the old
                // delta.
                T.delta[c] = std::fabs(diff) < 2.0f * float(m) ? diff : old;
            }
            // Looks at the raw difference, so a scroll that merely continues still counts as a
            // change although its delta stays the same.
            if (diff != 0.0f) {
                changed = true;
            }
        }
        T.matched = 1;
        R.previousTilesMatched[j] = 1;
        if (changed) {
            context.tileDeltasChanged = true;
        }
    }

    // LookAts.
    for (const IndexPair& pair : s.lookAtPairs) {
        const auto [i, j] = pair;
        // The first pair in sorted order that finds both sides free wins; lookAts have no score to
        // rank them by.
        if (i >= R.lookAts.size() || i >= W.lookAts.size() || j >= V.lookAts.size() ||
            j >= R.previousLookAtsMatched.size() || R.lookAts[i].matched || R.previousLookAtsMatched[j]) {
            continue;
        }
        LookAtInterpolation& l = R.lookAts[i];
        for (int c = 0; c < 3; c++) {
            // A plain difference of this frame and the last, with no history taken from the
            // previous record. The fourth component stays 0.
            l.deltaX[c] = W.lookAts[i].x[c] - V.lookAts[j].x[c];
            l.deltaY[c] = W.lookAts[i].y[c] - V.lookAts[j].y[c];
        }
        l.matched = 1;
        R.previousLookAtsMatched[j] = 1;
        context.lookAtDeltasChanged = true;
    }
}

}  // namespace Prism
