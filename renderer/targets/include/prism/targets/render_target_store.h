// The render-target store hands out one render target per distinct game image (address,
// width, pixel size, kind), created on first request with the store's multisampling and HDR
// settings; an override lays a caller's target over one key. The framebuffer-object cache
// keeps the framebuffers that draw into one pair of colour and depth targets. Both are
// keyed by the XXH3-64 hash of fixed-size keys.
#pragma once

#include "prism/targets/render_target.h"
#include "rhi/rhi.h"

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace Prism {

struct RenderTargetKey {
    uint32_t address = 0;
    uint32_t width = 0;
    uint32_t siz = 0;
    uint32_t kind = 0;

    RenderTargetKey() = default;
    RenderTargetKey(uint32_t address, uint32_t width, uint32_t siz, uint32_t kind)
        : address(address), width(width), siz(siz), kind(kind) {}
    bool isEmpty() const { return width == 0 || kind == 0; }
    uint64_t hash() const;
};

static_assert(sizeof(RenderTargetKey) == 16);

struct RenderTargetStore {
    std::unordered_map<uint64_t, std::unique_ptr<RenderTarget>> targets;
    std::unordered_map<uint64_t, RenderTarget*> overrides;
    rhi::RenderMultisampling multisampling;
    bool usesHDR = false;

    void setMultisampling(const rhi::RenderMultisampling& value) { multisampling = value; }
    void setUsesHDR(bool value) { usesHDR = value; }
    // Never null: the override for the key unless `ignoreOverrides`, else the store's own
    // target, created empty on first request.
    RenderTarget* get(const RenderTargetKey& key, bool ignoreOverrides = false);
    void setOverride(const RenderTargetKey& key, RenderTarget* target);
    void clearOverride(const RenderTargetKey& key);
    // Destroys every owned target; the overrides stay.
    void destroyAll();
};

struct FramebufferObjectKey {
    RenderTargetKey color;
    RenderTargetKey depth;
    uint32_t tag = 0;

    uint64_t hash() const;
};

static_assert(sizeof(FramebufferObjectKey) == 36);

struct FramebufferObjectCache {
    struct Entry {
        FramebufferObjectKey key;
        RenderTarget* colorTarget = nullptr;
        RenderTarget* depthTarget = nullptr;
        std::unique_ptr<rhi::RenderFramebuffer> framebuffer;
        std::unique_ptr<rhi::RenderFramebuffer> readOnlyDepthFramebuffer;
        uint64_t colorGeneration = 0;
        uint64_t depthGeneration = 0;
    };

    rhi::RenderDevice* device = nullptr;
    std::unordered_map<uint64_t, Entry> entries;

    explicit FramebufferObjectCache(rhi::RenderDevice* device) : device(device) {}
    // The key's entry, made with the given targets when new; an existing entry is returned
    // as it is.
    Entry* get(const FramebufferObjectKey& key, RenderTarget* colorTarget, RenderTarget* depthTarget);
    void clear();
};

}  // namespace Prism
