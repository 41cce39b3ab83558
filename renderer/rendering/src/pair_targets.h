// What rendering a framebuffer pair needs on either side (the game side rendering into
// RDRAM, the workload thread rendering a displayed frame): the pair's framebuffers and
// render targets, the vertex-pass buffers of a workload, the targets brought up to date
// before a pass and the framebuffer records updated after it.
#pragma once

#include "prism/frame/workload.h"
#include "prism/framebuffers/framebuffer_store.h"
#include "prism/gpu/rsp_stages.h"
#include "prism/targets/render_target_store.h"

#include <array>
#include <cstdint>
#include <unordered_set>

namespace Prism {

struct PairTargetSet {
    Framebuffer* colorFramebuffer = nullptr;
    Framebuffer* depthFramebuffer = nullptr;
    RenderTargetKey colorKey;
    RenderTargetKey depthKey;
    RenderTarget* colorTarget = nullptr;
    RenderTarget* depthTarget = nullptr;
    // The framebuffer's size in N64 pixels, and the size its targets need.
    uint32_t framebufferWidth = 0;
    uint32_t framebufferHeight = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    float resolutionScale[2] = {1.0f, 1.0f};
    uint32_t downsampleMultiplier = 1;
    // The drawn target's correction of the scaled width against the vertically scaled one.
    int32_t misalignment = 0;
    bool accepted = false;
};

// The workload's lists as the vertex passes read them.
RspWorkloadInputs rspInputs(Workload& workload);

// The workload's vertex-pass outputs lent to the passes for as long as this lives.
class BorrowedRspOutputs {
public:
    explicit BorrowedRspOutputs(Workload& workload);
    ~BorrowedRspOutputs();
    BorrowedRspOutputs(const BorrowedRspOutputs&) = delete;
    BorrowedRspOutputs& operator=(const BorrowedRspOutputs&) = delete;

    RspOutputBuffers outputs;

private:
    Workload& workload;
};

// Drops every framebuffer object that draws into one of `targets`.
void dropFramebufferObjects(FramebufferObjectCache& cache, const std::unordered_set<RenderTarget*>& targets);

struct PairSyncInputs {
    CommandWorker* worker = nullptr;
    const ShaderLibrary* shaderLibrary = nullptr;
    ScratchTextureSource* pool = nullptr;
    RDRAMSnapshot* snapshot = nullptr;
    RenderTargetStore* targets = nullptr;
    uint32_t pairIndex = 0;
    // Game side: rows not uploaded yet are first copied from RDRAM into the snapshot.
    // Null on the workload thread, which has the snapshot taken during the frame.
    const uint8_t* rdram = nullptr;
    uint64_t rdramSize = 0;
    // When set, counts every upload of RDRAM rows into a target.
    uint32_t* transferCount = nullptr;
};

// Brings the pair's colour and depth targets up to date before its pass: a target whose
// framebuffer must sync starts cleared from every RDRAM row; a framebuffer last written as
// the other kind is copied over from that target; rows not uploaded yet are drawn from the
// RDRAM bytes. True when depth data was copied or uploaded.
bool syncPairTargets(const FramebufferPair& pair, PairTargetSet& set, const PairSyncInputs& inputs);

// After the pass: the framebuffers' modified areas, kinds, formats and write ids.
void recordPairWrites(FramebufferStore& store, const FramebufferPair& pair, const PairTargetSet& set,
                      bool depthWritten);

// Writes the read-back rows [0, rows) of `framebuffer` into RDRAM, whole rows only, none
// past `rdramSize`.
void writeRowsToRAM(Framebuffer& framebuffer, uint8_t* rdram, uint64_t rdramSize, uint32_t rowWidth, uint32_t rows);

}  // namespace Prism
