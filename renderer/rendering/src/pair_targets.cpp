/*
 * Brings the colour and depth targets of a framebuffer pair up to date before a pass and records
 * what the pass wrote afterwards. `syncPairTargets` runs first; its result is the `depthWritten`
 * argument that `recordPairWrites` takes after drawing. The two are linked by state kept in each
 * framebuffer: `modifiedArea` and the kind of the last writer decide whether the next sync copies
 * between colour and depth, and `loadedHeight` tells how many rows have already been uploaded. The
 * remaining functions lend a workload's buffers to the vertex passes, prune cached framebuffer
 * objects and write rows back to RDRAM.
 */
#include "pair_targets.h"

#include <algorithm>

namespace Prism {

namespace {

// The part of `rows` rows of `framebuffer` from row 0 that lies inside RDRAM.
uint32_t rowsInside(const Framebuffer& framebuffer, uint64_t rdramSize, uint32_t rowWidth, uint32_t rows) {
    const uint32_t perRow = framebuffer.rowBytes(rowWidth);
    // Both tests protect the arithmetic below: a zero row size would divide by zero, and an
    // address past the end would wrap the unsigned subtraction to a huge row count.
    if (perRow == 0 || framebuffer.address >= rdramSize) {
        return 0;
    }
    // The division drops a partial last row: with 1000 bytes left and 640 bytes per row, one row
    // fits.
    const uint64_t fit = (rdramSize - framebuffer.address) / perRow;
    return uint32_t(std::min<uint64_t>(rows, fit));
}

// Brings one target up to date: `needsSync` clears it and uploads every row, otherwise a
// framebuffer last written as the other kind is copied from that target and rows not yet
// uploaded are drawn from the RDRAM bytes. True when anything was copied or uploaded.
bool syncTarget(Framebuffer& framebuffer, RenderTarget* target, uint32_t kind, uint8_t fmt, bool needsSync,
                uint32_t rowWidth, uint32_t height, const PairSyncInputs& in) {
    const bool depth = kind == RenderTarget::kDepthKind;
    bool copied = false;
    if (needsSync) {
        // A full sync rebuilds the image from RDRAM, so the area drawn as the other kind is
        // forgotten instead of copied.
        framebuffer.resetModifiedArea();
    } else if (framebuffer.modifiedByOther(depth ? Framebuffer::kModifiedByDepth : Framebuffer::kModifiedByColor) &&
               !framebuffer.modifiedArea.isEmpty() && in.targets != nullptr) {
        const uint32_t otherKind = depth ? RenderTarget::kColorKind : RenderTarget::kDepthKind;
        // The size is part of the lookup key: a colour source is looked up with the framebuffer's
        // own `siz`, a depth source with 2.
        const uint8_t otherSiz = depth ? framebuffer.siz : 2;
        RenderTarget* source =
            in.targets->get(RenderTargetKey(framebuffer.address, framebuffer.width, otherSiz, otherKind), true);
        if (source != nullptr && !source->isEmpty()) {
            const FixedPointRect& area = framebuffer.modifiedArea;
            const int32_t left = std::max(area.left(false), 0);
            const int32_t top = std::max(area.top(false), 0);
            // Clamping to the target in signed arithmetic lets an area wholly outside it come out
            // with right <= left and be skipped. An area from -4 to 330 on a target 320 wide
            // becomes 0 to 320.
            const int32_t right = std::min<int32_t>(area.right(true), int32_t(target->width));
            const int32_t bottom = std::min<int32_t>(area.bottom(true), int32_t(target->height));
            if (right > left && bottom > top) {
                target->copyFromTarget(in.worker, source, uint32_t(left), uint32_t(top), uint32_t(right - left),
                                       uint32_t(bottom - top), in.shaderLibrary);
                copied = true;
            }
        }
        // Emptied even when no source was found, so the next sync does not attempt the same copy
        // again. `area` above refers to this rectangle, so the reset has to follow the copy.
        framebuffer.resetModifiedArea();
    }
    // A target that just received a copy is not cleared, since that would erase the copied pixels.
    // Otherwise one without uploaded rows starts from a clear, and the zero `loadedHeight` makes
    // the upload begin at row 0.
    if ((!copied && framebuffer.loadedHeight == 0) || needsSync) {
        if (depth) {
            target->clearDepth(in.worker);
        } else {
            target->clearColor(in.worker);
        }
        framebuffer.loadedHeight = 0;
    }
    if (framebuffer.loadedHeight >= height) {
        return copied;
    }
    // Only the rows not uploaded yet: the ones above them may hold what an earlier pair of
    // this submission drew.
    const uint32_t rowStart = framebuffer.loadedHeight;
    const uint64_t offset = uint64_t(rowStart) * framebuffer.rowBytes(framebuffer.width);
    // Cannot wrap, because the return above handled `loadedHeight >= height`. With 200 rows loaded
    // and a height of 240, rows 200 to 239 remain; if only 230 rows lie inside RDRAM, the clipping
    // below leaves 30.
    uint32_t rows = height - rowStart;
    if (in.rdram != nullptr) {
        const uint32_t inside = rowsInside(framebuffer, in.rdramSize, rowWidth, height);
        rows = inside > rowStart ? inside - rowStart : 0;
        const uint32_t length = rows * framebuffer.rowBytes(rowWidth);
        if (length > 0 && uint64_t(framebuffer.address) + offset + length <= in.rdramSize) {
            const uint64_t start = framebuffer.address + offset;
            // Has to come before `copySnapshotToTexture`, which reads from this same snapshot
            // under the same pair index.
            in.snapshot->append(in.pairIndex, uint32_t(start), in.rdram + start, length);
        }
    }
    if (rows > 0) {
        ScratchTexture* scratch = framebuffer.copySnapshotToTexture(in.worker, *in.snapshot, *in.pool, kind, fmt,
                                                                    in.pairIndex, rowStart, rows, in.shaderLibrary);
        if (scratch == nullptr && rowStart > 0) {
            // The workload thread's rows may start lower than the game side's did: the
            // snapshot of the whole image taken during the frame holds them too.
            const RDRAMSnapshot::Entry* entry = in.snapshot->find(in.pairIndex, framebuffer.address);
            // Requiring more bytes than `offset` keeps the subtraction below from wrapping and
            // leaves at least one byte to upload.
            if (entry != nullptr && entry->length > offset) {
                const uint32_t available = uint32_t(entry->length - offset);
                scratch = framebuffer.uploadSnapshotRows(in.worker, *in.pool, kind, fmt,
                                                         in.snapshot->dataOf(*entry) + offset, available, rowStart,
                                                         rows, in.shaderLibrary);
            }
        }
        if (scratch != nullptr) {
            target->copyFromTexture(in.worker, scratch, rowWidth, rows, rowStart, in.shaderLibrary);
            copied = true;
            if (in.transferCount != nullptr) {
                (*in.transferCount)++;
            }
        }
    }
    // The full height is recorded even when RDRAM ended earlier, so rows past its end are not
    // requested again until a clear resets the count.
    framebuffer.loadedHeight = height;
    return copied;
}

}  // namespace

// Only addresses and two counts are handed over, so the workload must outlive the result, and
// entries added later need a new call for the counts to match.
RspWorkloadInputs rspInputs(Workload& w) {
    RspWorkloadInputs in;
    in.vertexCount = w.vertexCount();
    in.modifyWordCount = w.screenModifications.size();
    in.positions = &w.buffers[Workload::kPositions];
    in.positionDeltas = &w.buffers[Workload::kVelocities];
    in.texcoords = &w.buffers[Workload::kTexcoords];
    in.texcoordDeltas = &w.buffers[Workload::kTexcoordVelocities];
    in.colors = &w.buffers[Workload::kColors];
    in.viewProjIndices = &w.buffers[Workload::kViewProjIndices];
    in.worldIndices = &w.buffers[Workload::kWorldIndices];
    in.fogIndices = &w.buffers[Workload::kFogIndices];
    in.lightIndices = &w.buffers[Workload::kLightIndices];
    in.lightCounts = &w.buffers[Workload::kLightCounts];
    in.lookAtIndices = &w.buffers[Workload::kLookAtIndices];
    in.modifyList = &w.buffers[Workload::kScreenModifications];
    in.viewports = &w.buffers[Workload::kViewports];
    in.fogs = &w.buffers[Workload::kFogs];
    in.lights = &w.buffers[Workload::kLights];
    in.lookAts = &w.buffers[Workload::kLookAts];
    in.viewProjTransforms = &w.buffers[Workload::kViewProjTransforms];
    in.worldTransforms = &w.buffers[Workload::kWorldTransforms];
    in.invTWorldTransforms = &w.invTWorldTransformBuffer;
    in.prevWorldTransforms = &w.prevWorldTransformBuffer;
    return in;
}

namespace {

struct OutputSlot {
    RspOutputBuffer RspOutputBuffers::*member;
    uint32_t index;
};

// Constructor and destructor of `BorrowedRspOutputs` both walk this table, so a new row is lent
// and returned alike, while an output without a row is never lent.
constexpr OutputSlot kOutputSlots[] = {
    {&RspOutputBuffers::screenPositions, Workload::kScreenPositions},
    {&RspOutputBuffers::texcoords, Workload::kScreenTexcoords},
    {&RspOutputBuffers::colors, Workload::kScreenColors},
    {&RspOutputBuffers::worldPositions, Workload::kWorldPositions},
    {&RspOutputBuffers::worldNormals, Workload::kWorldNormals},
    {&RspOutputBuffers::worldMotion, Workload::kWorldMotion},
};

}  // namespace

// Moves the buffers out, so until destruction the workload's own slots no longer hold them and the
// passes must go through `outputs`.
BorrowedRspOutputs::BorrowedRspOutputs(Workload& workload) : workload(workload) {
    for (const OutputSlot& slot : kOutputSlots) {
        WorkloadOutputBuffer& source = workload.outputBuffers[slot.index];
        RspOutputBuffer& lent = outputs.*slot.member;
        lent.buffer = std::move(source.buffer);
        lent.writtenBytes = source.used;
    }
}

// Returns whatever buffer each slot holds now, including one a pass replaced, together with its
// updated byte count. The workload must still be alive here.
BorrowedRspOutputs::~BorrowedRspOutputs() {
    for (const OutputSlot& slot : kOutputSlots) {
        WorkloadOutputBuffer& owner = workload.outputBuffers[slot.index];
        RspOutputBuffer& lent = outputs.*slot.member;
        owner.buffer = std::move(lent.buffer);
        owner.used = lent.writtenBytes;
    }
}

void dropFramebufferObjects(FramebufferObjectCache& cache, const std::unordered_set<RenderTarget*>& targets) {
    if (targets.empty()) {
        return;
    }
    for (auto it = cache.entries.begin(); it != cache.entries.end();) {
        const FramebufferObjectCache::Entry& entry = it->second;
        // Targets are matched by pointer value alone; nothing here dereferences them.
        if (targets.count(entry.colorTarget) != 0 || targets.count(entry.depthTarget) != 0) {
            // Erasing invalidates the iterator, so the walk continues from the one `erase`
            // returns.
            it = cache.entries.erase(it);
        } else {
            ++it;
        }
    }
}

bool syncPairTargets(const FramebufferPair& pair, PairTargetSet& set, const PairSyncInputs& in) {
    bool depthWritten = false;
    if (set.colorFramebuffer != nullptr && set.colorTarget != nullptr) {
        syncTarget(*set.colorFramebuffer, set.colorTarget, RenderTarget::kColorKind, pair.colorFmt,
                   pair.colorNeedsSync != 0, set.framebufferWidth, set.framebufferHeight, in);
    }
    if (set.depthFramebuffer != nullptr && set.depthTarget != nullptr) {
        // Without a colour framebuffer the depth image is what the pair draws to as its colour
        // image, so the colour flag applies. `recordPairWrites` uses `drawColorArea` for the same
        // case.
        const bool needsSync = set.colorFramebuffer != nullptr ? pair.depthNeedsSync != 0 : pair.colorNeedsSync != 0;
        depthWritten = syncTarget(*set.depthFramebuffer, set.depthTarget, RenderTarget::kDepthKind,
                                  Framebuffer::kDepthFormat, needsSync, set.framebufferWidth, set.framebufferHeight,
                                  in);
    }
    return depthWritten;
}

void recordPairWrites(FramebufferStore& store, const FramebufferPair& pair, const PairTargetSet& set,
                      bool depthWritten) {
    // One id is shared by both framebuffers of the pair, and it is drawn even if no record
    // changes.
    const uint64_t id = store.nextSequence();
    if (set.colorFramebuffer != nullptr) {
        Framebuffer& color = *set.colorFramebuffer;
        // Merging accumulates areas over several passes until a sync resets them.
        color.modifiedArea.merge(pair.drawColorArea);
        color.modifierKind = Framebuffer::kModifiedByColor;
        color.fmt = pair.colorFmt;
        color.writeSequence = id;
    }
    if (set.depthFramebuffer != nullptr) {
        Framebuffer& depth = *set.depthFramebuffer;
        if (set.colorFramebuffer == nullptr) {
            depth.modifiedArea.merge(pair.drawColorArea);
        } else if (pair.depthWrite != 0 || depthWritten) {
            depth.modifiedArea.merge(pair.drawDepthArea);
        } else {
            // A pass that left depth untouched must not mark it as depth-written, or a later sync
            // would take the wrong kind as the last writer.
            return;
        }
        depth.modifierKind = Framebuffer::kModifiedByDepth;
        depth.fmt = Framebuffer::kDepthFormat;
        depth.writeSequence = id;
    }
}

void writeRowsToRAM(Framebuffer& framebuffer, uint8_t* rdram, uint64_t rdramSize, uint32_t rowWidth, uint32_t rows) {
    const uint32_t inside = rowsInside(framebuffer, rdramSize, rowWidth, rows);
    // Zero rows means the framebuffer starts outside RDRAM, has an empty row or lacks room for one
    // whole row.
    if (inside > 0) {
        framebuffer.copyRowsToRAM(rdram, rowWidth, 0, inside);
    }
}

}  // namespace Prism
