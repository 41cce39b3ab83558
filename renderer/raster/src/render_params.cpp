/*
 * Turns a RenderParams key into the fixed-function state of a raster pipeline.
 * RasterPipelineDesc::setSwitches reads the key's mode words and flags into small switches, asking
 * blendReadsMemory whether the blender needs the framebuffer, and describe expands those switches,
 * the shaders and the Multisampling settings into the rhi description that create hands to the
 * device. The switches reflect a key once setSwitches has run for it, so that call comes before
 * describe or create. The hash and toSource methods stand beside this path: one reduces the key to
 * 64 bits, the other writes its values out as shader source.
 */
#include "prism/raster/render_params.h"

#include "prism/raster/raster_input_layout.h"

#include <xxhash.h>

namespace Prism {

// Hashes the raw bytes of the object, so any padding takes part as well: two keys with equal
// fields hash alike only if their padding bytes are equal too. The fixed seed makes the same bytes
// give the same hash on every call.
uint64_t RenderParams::hash(const RenderParams& key) {
    return XXH3_64bits_withSeed(&key, sizeof(RenderParams), 0);
}

namespace {

// Blender inputs of one cycle: cycle 1 at other-mode low bits 30-31 (P), 26-27 (A), 22-23
// (M), 18-19 (B); cycle 2 two bits lower each.
struct BlenderCycle {
    uint32_t P, A, M, B;
};

// Any cycle other than 1 is read as cycle 2. With omL = 0x40000000, cycle 1 shifts by 30 and gets
// P = 1, while cycle 2 shifts by 28 and gets 4 & 3 = 0.
BlenderCycle blenderCycle(uint32_t omL, uint32_t cycle) {
    const uint32_t shift = (cycle == 1) ? 2 : 0;
    return {(omL >> (28 + shift)) & 3, (omL >> (24 + shift)) & 3, (omL >> (20 + shift)) & 3,
            (omL >> (16 + shift)) & 3};
}

// P and M read the framebuffer colour with 1; A and B select zero with 3.
bool memTest(const BlenderCycle& c) {
    // A weights P and B weights M, so a framebuffer colour with a zero weight does not count. M =
    // 1 with B = 3 is no read, M = 1 with B = 0 is one.
    return ((c.P == 1) && (c.A != 3)) || ((c.M == 1) && (c.B != 3));
}

}  // namespace

std::string RenderParams::toSource() const {
    std::string text = "RenderParams rp;";
    // The U suffix keeps the mode words unsigned in the generated source, which matters once bit
    // 31 is set, as in 2147483648.
    text += "rp.omL = " + std::to_string(omL) + "U;";
    text += "rp.omH = " + std::to_string(omH) + "U;";
    text += "rp.ccL = " + std::to_string(ccL) + "U;";
    text += "rp.ccH = " + std::to_string(ccH) + "U;";
    text += "rp.flags = " + std::to_string(flags) + ";";
    return text;
}

// Decides from the mode words alone whether the blend result depends on the framebuffer. Without
// force blend, the last cycle is judged by P alone, whatever its weights; with it, memTest looks
// at both colour and weight pairs.
bool blendReadsMemory(uint32_t omL, uint32_t omH) {
    const uint32_t cycle = OtherMode::cycleType(omH);
    const bool force = OtherMode::forceBlend(omL);
    const BlenderCycle first = blenderCycle(omL, 1);
    if (cycle == OtherMode::Fill) {
        return false;
    }
    if (cycle == OtherMode::TwoCycle) {
        const BlenderCycle second = blenderCycle(omL, 2);
        if (force ? memTest(second) : (second.P == 1)) {
            return true;
        }
        // The first cycle feeds the second, so its own framebuffer read counts too, and it goes
        // through the full test whether or not force blend is set.
        return memTest(first);
    }
    if ((cycle == OtherMode::OneCycle) && !force) {
        return first.P == 1;
    }
    return memTest(first);
}

Multisampling::Multisampling(uint32_t requestedSampleCount, bool supportsSampleLocations) {
    // Without sample location support the requested count is dropped as well, and the members keep
    // their default values.
    if (!supportsSampleLocations) {
        return;
    }
    sampleCount = requestedSampleCount;
    if (requestedSampleCount <= 1) {
        return;
    }
    customPositions = 1;
    // The tables hold x, y pairs in eighths of a pixel, one pair per sample: kTwo puts its samples
    // at (2, 2) and (6, 6).
    static const uint8_t kTwo[] = {2, 2, 6, 6};
    static const uint8_t kFour[] = {3, 1, 7, 3, 1, 5, 5, 7};
    static const uint8_t kEight[] = {4, 2, 3, 5, 6, 4, 2, 1, 1, 6, 0, 3, 5, 7, 7, 0};
    const uint8_t* positions = nullptr;
    size_t count = 0;
    switch (requestedSampleCount) {
    case 2:
        positions = kTwo;
        count = sizeof(kTwo);
        break;
    case 4:
        positions = kFour;
        count = sizeof(kFour);
        break;
    case 8:
        positions = kEight;
        count = sizeof(kEight);
        break;
    default:
        break;
    }
    for (size_t i = 0; i < count; i++) {
        samplePositions[i] = positions[i];
    }
}

rhi::RenderMultisampling Multisampling::toRender() const {
    rhi::RenderMultisampling out;
    out.sampleCount = sampleCount;
    out.sampleLocationsEnabled = customPositions != 0;
    if (out.sampleLocationsEnabled) {
        const uint32_t count = sampleCount < 16 ? sampleCount : 16;
        for (uint32_t i = 0; i < count; i++) {
            // Eighths from the top-left corner to sixteenths from the centre.
            out.sampleLocations[i].x = int8_t(int(samplePositions[i * 2]) * 2 - 8);
            // A stored 2 becomes 2 * 2 - 8 = -4 and a stored 6 becomes 4. The table values 0 to 7
            // thus map to -8 to 6, which fits the int8_t.
            out.sampleLocations[i].y = int8_t(int(samplePositions[i * 2 + 1]) * 2 - 8);
        }
    }
    return out;
}

void RasterPipelineDesc::setSwitches(const RenderParams& key) {
    // Copy mode ignores the blend, cull and depth bits of the key, so they are cleared here
    // instead of being read. The three switches after the branch apply in every mode.
    if (OtherMode::cycleType(key.omH) == OtherMode::Copy) {
        dualSourceBlend = 0;
        cullFront = 0;
        depthTest = 0;
        depthWrite = 0;
    } else {
        dualSourceBlend = blendReadsMemory(key.omL, key.omH) ? 1 : 0;
        cullFront = (key.flags & RenderFlags::culling) != 0 ? 1 : 0;
        // Depth mode 3 turns the test off even when depth compare is set. The write switch below
        // is independent of this, so a pipeline can write depth without testing it.
        depthTest = (OtherMode::depthCompare(key.omL) && (OtherMode::depthMode(key.omL) != 3)) ? 1 : 0;
        depthWrite = OtherMode::depthUpdate(key.omL) ? 1 : 0;
    }
    noDepthClip = (key.flags & RenderFlags::noDepthClip) != 0 ? 1 : 0;
    coverageWrap = OtherMode::coverageWrap(key.omL) ? 1 : 0;
    usesHDR = (key.flags & RenderFlags::usesHDR) != 0 ? 1 : 0;
}

// The returned description points into this object's specConstants, so it must be used before the
// object is destroyed or that vector is changed.
rhi::RenderGraphicsPipelineDesc RasterPipelineDesc::describe() const {
    using namespace rhi;
    RenderGraphicsPipelineDesc desc;
    desc.pipelineLayout = pipelineLayout;
    desc.vertexShader = vertexShader;
    desc.pixelShader = pixelShader;
    desc.primitiveTopology = RenderPrimitiveTopology::TRIANGLE_LIST;
    desc.cullMode = cullFront ? RenderCullMode::FRONT : RenderCullMode::NONE;
    desc.frontFace = RenderFrontFace::CLOCKWISE;
    // Depth has to be enabled for a write to happen at all. With the test off and the write on,
    // the ALWAYS function lets every fragment through to the write.
    desc.depthEnabled = depthTest || depthWrite;
    desc.depthWriteEnabled = depthWrite != 0;
    desc.depthFunction = depthTest ? RenderComparisonFunction::LESS : RenderComparisonFunction::ALWAYS;
    desc.depthClipEnabled = noDepthClip == 0;
    desc.depthBias = 0;
    desc.depthBiasClamp = 0.0f;
    desc.slopeScaledDepthBias = 0.0f;
    desc.stencilEnabled = false;
    desc.stencilReadMask = 0xFF;
    desc.stencilWriteMask = 0xFF;
    desc.multisampling = multisampling.toRender();
    desc.alphaToCoverageEnabled = false;
    desc.renderTargetCount = 1;
    desc.renderTargetFormat[0] = usesHDR ? RenderFormat::R16G16B16A16_UNORM : RenderFormat::R8G8B8A8_UNORM;
    desc.logicOpEnabled = false;
    // Every target slot gets a default blend with all channels writable, although one target is
    // bound; the switches below then adjust slot 0.
    for (RenderBlendDesc& blend : desc.renderTargetBlend) {
        blend = RenderBlendDesc();
        blend.renderTargetWriteMask = RenderColorWriteEnable::ALL;
    }
    RenderBlendDesc& blend = desc.renderTargetBlend[0];
    if (dualSourceBlend) {
        // The pixel shader's first output is the blender's constant part, already weighted,
        // and its second alpha one minus the framebuffer's weight (raster_ps.hlsli): the sum
        // is constant + framebuffer x weight. Weighting the first output again by the second
        // alpha could not draw a blend whose framebuffer weight is 1 (an additive blend's
        // constant part would be lost), so the first output is taken as it is.
        blend.blendEnabled = true;
        blend.srcBlend = RenderBlend::ONE;
        blend.dstBlend = RenderBlend::INV_SRC1_ALPHA;
        blend.blendOp = RenderBlendOperation::ADD;
    }
    if (coverageWrap) {
        // Blending must be on for the alpha factor to take effect. The colour factors stay as they
        // are: the dual-source pair set above, or the defaults of RenderBlendDesc when that switch
        // is off.
        blend.blendEnabled = true;
        blend.dstBlendAlpha = RenderBlend::ONE;
    }
    desc.depthTargetFormat = RenderFormat::D32_FLOAT;
    desc.inputSlots = rasterInputSlots;
    // The slot and element counts are literals, so a change in the length of either array needs
    // the matching count changed here.
    desc.inputSlotsCount = 3;
    desc.inputElements = rasterInputElements;
    desc.inputElementsCount = 3;
    desc.specConstants = specConstants.empty() ? nullptr : specConstants.data();
    desc.specConstantsCount = static_cast<uint32_t>(specConstants.size());
    return desc;
}

std::unique_ptr<rhi::RenderPipeline> RasterPipelineDesc::create() const {
    return device->createGraphicsPipeline(describe());
}

}  // namespace Prism
