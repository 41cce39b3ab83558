// A scratch-texture pool for renderer tests that makes a new entry on every request (ids
// from 1), each with its storage and sampling sets bound, and finds entries by id.
#pragma once

#include "prism/framebuffers/framebuffer_store.h"
#include "prism/shaders/descriptor_sets.h"
#include "rhi/rhi.h"

#include <memory>
#include <vector>

namespace prism_test {

// Each request is answered by building two textures of the asked size, a colour or float one and
// one of single bytes, and writing both into an output set and a draw set before the entry joins
// the list. The list owns the entries and nothing here removes them, so the pointers handed out
// stay good as it grows. The device has to be set before the first request. The worker and the
// last flag are ignored, and no layout transition is recorded.
struct TestScratchPool : Prism::ScratchTextureSource {
    rhi::RenderDevice* device = nullptr;
    std::vector<std::unique_ptr<Prism::ScratchTexture>> entries;

    Prism::ScratchTexture* get(Prism::CommandWorker*, bool depth, uint32_t width, uint32_t height, bool) override {
        using rhi::RenderFormat;
        using rhi::RenderTextureLayout;
        auto entry = std::make_unique<Prism::ScratchTexture>();
        // Taken before the push, so the id is the entry's index plus one: the first gets 1 and
        // sits at index 0.
        entry->id = entries.size() + 1;
        entry->kind = depth ? 1 : 0;
        entry->width = width;
        entry->height = height;
        const uint32_t flags = rhi::RenderTextureFlag::STORAGE | rhi::RenderTextureFlag::UNORDERED_ACCESS;
        entry->texture = device->createTexture(rhi::RenderTextureDesc::Texture2D(
            width, height, 1, depth ? RenderFormat::R32_FLOAT : RenderFormat::R8G8B8A8_UNORM, flags));
        entry->byteTexture =
            device->createTexture(rhi::RenderTextureDesc::Texture2D(width, height, 1, RenderFormat::R8_UINT, flags));
        Prism::makeFramebufferChangesOutputDescriptorSet(entry->writeSet, device);
        rhi::RenderDescriptorSet* write = entry->writeSet.get();
        // Colour and depth bindings share the one main texture; the kind only picked its format.
        write->setTexture(entry->writeSet.gOutputChangeColor, entry->texture.get(), RenderTextureLayout::GENERAL);
        write->setTexture(entry->writeSet.gOutputChangeDepth, entry->texture.get(), RenderTextureLayout::GENERAL);
        write->setTexture(entry->writeSet.gOutputChangeBoolean, entry->byteTexture.get(),
                          RenderTextureLayout::GENERAL);
        Prism::makeFramebufferChangesDrawDescriptorSet(entry->readSet, device);
        rhi::RenderDescriptorSet* read = entry->readSet.get();
        read->setTexture(entry->readSet.gColor, entry->texture.get(), RenderTextureLayout::SHADER_READ);
        read->setTexture(entry->readSet.gDepth, entry->texture.get(), RenderTextureLayout::SHADER_READ);
        read->setTexture(entry->readSet.gBoolean, entry->byteTexture.get(), RenderTextureLayout::SHADER_READ);
        entries.push_back(std::move(entry));
        return entries.back().get();
    }

    Prism::ScratchTexture* find(uint64_t id) override {
        // Id 0 fails the first test, so the subtraction can't wrap.
        return id >= 1 && id <= entries.size() ? entries[id - 1].get() : nullptr;
    }
};

}  // namespace prism_test
