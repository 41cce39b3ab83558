// Frame interpolation's correspondences between consecutive workloads. A match state covers
// the workloads the workload thread renders together: it groups their world-space
// projections (type 1 and type 2) by render target and camera, and, once matched against
// the state built for the workload before, holds per workload which view transform, world
// transform, tile and lookAt continues which one of the previous workload and how each
// changed. The workload thread owns two states and alternates them; nothing here is
// shared with another thread.
#pragma once

#include "prism/frame/workload.h"
#include "prism/gpu/buffer_upload.h"
#include "prism/gpu/command_worker.h"
#include "prism/interpolation/transform_interpolation.h"
#include "prism/presets/scene_preset.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Prism {

// The workload ring the states address by ring index. An index past the ring or a slot
// without a workload names nothing.
struct WorkloadRing {
    static constexpr uint32_t kSize = 4;
    std::array<Workload*, kSize> workloads = {};

    Workload* get(uint32_t index) const { return index < kSize ? workloads[index] : nullptr; }
};

struct TileInterpolation {
    // Change per game frame of uls, ult, lrs, lrt, kept to predict the next frame.
    float delta[4] = {};
    // The current coordinates minus the delta held before the last update: the previous
    // coordinates as predicted, free of wrap-around jumps.
    float back[4] = {};
    uint8_t matched = 0;
};

struct LookAtInterpolation {
    float deltaX[4] = {};  // current X direction minus the previous one (x, y, z used)
    float deltaY[4] = {};
    uint8_t matched = 0;
};

// What the matching found for one workload.
struct WorkloadInterpolation {
    std::vector<TransformInterpolation> viewTransforms;   // per view-projection transform
    std::vector<TransformInterpolation> worldTransforms;  // per world transform
    std::vector<TileInterpolation> tiles;                 // per RDP tile
    std::vector<LookAtInterpolation> lookAts;
    // One flag per world transform, tile and lookAt of the previous workload: already taken.
    std::vector<uint8_t> previousWorldMatched;
    std::vector<uint8_t> previousTilesMatched;
    std::vector<uint8_t> previousLookAtsMatched;
    uint32_t previousWorkloadIndex = 0;
    uint8_t valid = 0;

    // Empties the lists (keeping their storage) and clears the index and flag.
    void reset();
};

struct ProjectionRef {
    uint32_t workloadIndex = 0;
    uint32_t pairIndex = 0;
    uint32_t projectionIndex = 0;

    bool operator==(const ProjectionRef&) const = default;
};

// Projections that share a render target and a camera; never empty. The first entry is the
// representative new members are tested against.
using ProjectionGroup = std::vector<ProjectionRef>;

// What a draw call of a matched group is stored under: bits 0-9 the position of its
// projection in the group, bits 10-29 its index in the projection, bit 30 order (a world
// transform matched by position), bit 31 tile, bit 32 same texture.
using CallMatchEntry = uint64_t;

struct WorkloadMatchState {
    static constexpr uint32_t kMaxGroupPosition = 1023;
    static constexpr uint32_t kMaxCallIndex = 1048575;

    // The fields a draw call is keyed by for matching (hashed whole, 28 bytes).
    struct DrawCallKey {
        uint32_t combine0 = 0;
        uint32_t combine1 = 0;
        uint32_t otherModeL = 0;
        uint32_t otherModeH = 0;
        uint32_t geometryMode = 0;
        uint32_t triangleCount = 0;
        // hash = hash * 33 ^ id over the call's world transforms, 0 without any.
        uint32_t transformIdHash = 0;
    };
    static_assert(sizeof(DrawCallKey) == 28);

    // Scene settings of the frame, back at their defaults after every prepare.
    PresetScene scene;
    // One per ring index.
    std::array<WorkloadInterpolation, WorkloadRing::kSize> slots;
    std::vector<ProjectionGroup> groupsType1;
    std::vector<ProjectionGroup> groupsType2;
    std::vector<uint32_t> workloadIndices;
    // 1 once the matching ran with this state as the current one.
    uint8_t matched = 0;

    // Rebuilds the state for the listed workloads: groups their type-1 and type-2
    // projections, gives type-1 projections the workload's preset lights and empties the
    // slots.
    void prepare(const WorkloadRing& ring, const uint32_t* indices, uint32_t count);
    // Matches this (current) state against `previous`. Vertex deltas that changed are handed
    // to `uploadThread` (none is handed when it is null).
    void match(CommandWorker* worker, const WorkloadRing& ring, const WorkloadMatchState& previous,
               BufferUploadThread* uploadThread, bool& uploadsQueued, bool& tileDeltasChanged,
               bool& lookAtDeltasChanged);
    // Any listed workload has its free camera on.
    bool usesFreeCamera(const WorkloadRing& ring) const;
    // The candidate may join the group: same colour image (and depth image when both use
    // one), and view and projection within 1e-6 of the representative's.
    bool fitsGroup(const WorkloadRing& ring, const ProjectionRef& candidate, const ProjectionGroup& group) const;

    struct MatchContext;
    void matchGroupLists(MatchContext& context, const std::vector<ProjectionGroup>& current,
                         const std::vector<ProjectionGroup>& previous);
    void matchGroupPair(MatchContext& context, const ProjectionGroup& current, const ProjectionGroup& previous);
};

// The projection a reference names, or null when any of its indices is out of range.
const Projection* resolveProjection(const WorkloadRing& ring, const ProjectionRef& ref);
// The transform group of a world or view-projection transform, or null when out of range.
const MatrixGroup* worldMatrixGroup(const Workload& workload, uint32_t index);
const MatrixGroup* viewMatrixGroup(const Workload& workload, uint32_t index);

// Explicit ids (group ORDER 0) to the lowest world transform index with that id, sorted by
// id, and the world transforms whose id is 0.
struct TransformIdMap {
    std::vector<std::pair<uint32_t, uint32_t>> entries;
    std::vector<uint32_t> zeroIds;
};
void buildTransformIdMap(const Workload& workload, TransformIdMap& out);

// The match score parts of a world transform pair; invalid when exactly one is mirrored.
struct WorldTransformScore {
    float distance = 0.0f;
    float orientation = 0.0f;
    float screen = 0.0f;
    bool valid = false;
};
WorldTransformScore scoreWorldTransformPair(const float4x4& current, const float4x4& currentViewProj,
                                            const float4x4& previous, const float4x4& previousViewProj,
                                            const TransformInterpolation* previousRecord);

// Flags the matching of world transforms raises for a workload's vertex deltas.
struct DeltaFlags {
    bool positions = false;
    bool texcoords = false;
};
// Pairs world transform a of `current` with b of `previous`: fills the record (inheriting
// from `previousSlot`'s record b when given) and writes vertex deltas where asked.
void matchWorldTransform(Workload& current, const Workload& previous, WorkloadInterpolation& slot,
                         const WorkloadInterpolation* previousSlot, uint32_t a, uint32_t b, DeltaFlags& flags);

}  // namespace Prism
