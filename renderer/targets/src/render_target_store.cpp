/*
 * Keeps render targets and the framebuffers built from them in maps indexed by a 64-bit hash of
 * the key. Target lookup tries the overrides first, then creates the store's own target on first
 * request. Framebuffer lookup takes targets the caller already has and builds their framebuffers
 * once.
 */
#include "prism/targets/render_target_store.h"

#include <xxhash.h>

namespace Prism {

// Hashes the key's raw object bytes, so any padding counts too: equal keys must match byte for
// byte.
uint64_t RenderTargetKey::hash() const { return XXH3_64bits_withSeed(this, sizeof(*this), 0); }

uint64_t FramebufferObjectKey::hash() const { return XXH3_64bits_withSeed(this, sizeof(*this), 0); }

RenderTarget* RenderTargetStore::get(const RenderTargetKey& key, bool ignoreOverrides) {
    const uint64_t h = key.hash();
    if (!ignoreOverrides) {
        auto found = overrides.find(h);
        if (found != overrides.end()) {
            return found->second;
        }
    }
    // A new key inserts a null pointer here, which the check below fills; later calls return that
    // same target.
    std::unique_ptr<RenderTarget>& target = targets[h];
    if (target == nullptr) {
        target = std::make_unique<RenderTarget>(key.address, key.kind, multisampling, usesHDR);
    }
    return target.get();
}

// Stores a bare pointer: the caller keeps ownership, and the target must outlive the override.
void RenderTargetStore::setOverride(const RenderTargetKey& key, RenderTarget* target) { overrides[key.hash()] = target; }

void RenderTargetStore::clearOverride(const RenderTargetKey& key) { overrides.erase(key.hash()); }

void RenderTargetStore::destroyAll() { targets.clear(); }

FramebufferObjectCache::Entry* FramebufferObjectCache::get(const FramebufferObjectKey& key, RenderTarget* colorTarget,
                                                           RenderTarget* depthTarget) {
    Entry& entry = entries[key.hash()];
    // A filled entry is returned as it stands, without comparing the targets passed in. With both
    // targets null, the entry never counts as filled.
    if (entry.colorTarget != nullptr || entry.depthTarget != nullptr) {
        return &entry;
    }
    entry.key = key;
    entry.colorTarget = colorTarget;
    entry.depthTarget = depthTarget;
    entry.colorGeneration = colorTarget != nullptr ? colorTarget->generation : 0;
    entry.depthGeneration = depthTarget != nullptr ? depthTarget->generation : 0;

    const rhi::RenderTexture* colors[1] = {colorTarget != nullptr ? colorTarget->texture.get() : nullptr};
    rhi::RenderFramebufferDesc desc;
    desc.colorAttachments = colors;
    desc.colorAttachmentsCount = colorTarget != nullptr ? 1 : 0;
    desc.depthAttachment = depthTarget != nullptr ? depthTarget->texture.get() : nullptr;
    try {
        entry.framebuffer = device->createFramebuffer(desc);
        if (depthTarget != nullptr) {
            // The second framebuffer reuses the same attachments and differs only in read-only
            // depth; without a depth target it is not created.
            desc.depthAttachmentReadOnly = true;
            entry.readOnlyDepthFramebuffer = device->createFramebuffer(desc);
        }
    } catch (const rhi::RenderRefused&) {
        // No entry is kept without its framebuffers: the next frame asks for them again.
        entries.erase(key.hash());
        // `entry` dangles after the erase, so the exception leaves here instead of a pointer.
        throw;
    }
    return &entry;
}

void FramebufferObjectCache::clear() {
    for (auto& [hash, entry] : entries) {
        entry.framebuffer.reset();
        entry.readOnlyDepthFramebuffer.reset();
    }
    entries.clear();
}

}  // namespace Prism
