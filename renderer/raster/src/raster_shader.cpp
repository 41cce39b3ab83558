/*
 * Turns one draw key into a specialised vertex and pixel shader and the pipeline that uses them.
 * For SPIR-V the key's five words are set as constants in two modules parsed earlier; for DXIL
 * they are written into generated HLSL, which is compiled and linked with prebuilt libraries. Both
 * routes meet in one pipeline description filled from the same key. When a step on the way reports
 * failure the constructor returns early and no pipeline is made, while compile and link errors of
 * the DXIL route leave it as exceptions.
 */
#include "prism/raster/raster_shader.h"

#include "prism/raster/shader_compiler.h"

#include <vector>

namespace Prism {

namespace {

// Per compile thread: the five constants (SpecIds 0-4) and the two output modules, kept for
// the thread's later shaders.
struct SpecializationScratch {
    SpecConstant constants[5];
    std::vector<uint8_t> vertexModule;
    std::vector<uint8_t> pixelModule;

    // Gives each constant its SpecId and one word of storage, so that later code can assign
    // values[0] without resizing.
    SpecializationScratch() {
        for (uint32_t i = 0; i < 5; i++) {
            constants[i].specId = i;
            constants[i].values.assign(1, 0);
        }
    }
};

// Made on a thread's first SPIR-V shader and destroyed with the thread. No lock guards it, because
// no other thread reaches it.
thread_local std::unique_ptr<SpecializationScratch> tScratch;

// The struct must keep the five fields of the C++ RenderParams in the same order, since RasterVS
// and RasterPS in the linked libraries take it as a parameter.
const char* const kSourcePrefix =
    "uint select_uint(bool cond, uint val1, uint val2) {\n    return select(cond, val1, val2);\n}\n"
    "int select_int(bool cond, int val1, int val2) {\n    return select(cond, val1, val2);\n}\n"
    " typedef uint RenderFlags;\n    struct RenderParams {\n        uint ccL;\n        uint ccH;\n        uint omL;\n"
    "        uint omH;\n        RenderFlags flags;\n    };\n\n";

}  // namespace

// Slot 0 holds the module for smooth shading, slot 1 the one for flat shading. pixelSlot tests the
// same flag, so the two stages agree on how the colour is passed.
uint32_t RasterShader::vertexSlot(const RenderParams& key) {
    return (key.flags & RenderFlags::smoothShading) != 0 ? 0 : 1;
}

// The results are limited to 2, 3, 8 and 9, the slots that makeBlobs fills with pixel modules. A
// flat key with 4 samples gives 9; a smooth key with 1 sample gives 2.
uint32_t RasterShader::pixelSlot(const RenderParams& key, const Multisampling& multisampling) {
    const bool multisampled = multisampling.sampleCount >= 2;
    if ((key.flags & RenderFlags::smoothShading) != 0) {
        return multisampled ? 3 : 2;
    }
    return multisampled ? 9 : 8;
}

// The shaders are locals: the pipeline description only borrows them, so they have to live until
// create returns and are released with the constructor's scope.
RasterShader::RasterShader(rhi::RenderDevice* device, const RenderParams& key,
                           const rhi::RenderPipelineLayout* pipelineLayout, rhi::RenderShaderFormat shaderFormat,
                           const Multisampling& multisampling, ShaderCompiler* compiler,
                           const ShaderSpecializer* modules)
    : key(key), device(device) {
    std::unique_ptr<rhi::RenderShader> vertexShader, pixelShader;
    if (shaderFormat == rhi::RenderShaderFormat::SPIRV) {
        if (!tScratch) {
            tScratch = std::make_unique<SpecializationScratch>();
        }
        SpecializationScratch& scratch = *tScratch;
        // The index is the SpecId, and the order differs from RenderParams: other modes first,
        // then combiner words, then flags. All five are written every time because the scratch
        // still holds the thread's previous key.
        scratch.constants[0].values[0] = key.omL;
        scratch.constants[1].values[0] = key.omH;
        scratch.constants[2].values[0] = key.ccL;
        scratch.constants[3].values[0] = key.ccH;
        scratch.constants[4].values[0] = key.flags;
        const ShaderSpecializer& vertexModule = modules[vertexSlot(key)];
        const ShaderSpecializer& pixelModule = modules[pixelSlot(key, multisampling)];
        // Never a pipeline from a module that did not parse or a specialisation that
        // stopped half way.
        if (!vertexModule.parsed || !pixelModule.parsed ||
            !vertexModule.specialize(scratch.constants, 5, scratch.vertexModule, true) ||
            !pixelModule.specialize(scratch.constants, 5, scratch.pixelModule, true)) {
            return;
        }
        // These bytes stay in the thread's scratch until its next key overwrites them; both shader
        // objects are gone by then.
        vertexShader = device->createShader(scratch.vertexModule.data(), scratch.vertexModule.size(), "VSMain",
                                            shaderFormat);
        pixelShader =
            device->createShader(scratch.pixelModule.data(), scratch.pixelModule.size(), "PSMain", shaderFormat);
    } else if (shaderFormat == rhi::RenderShaderFormat::DXIL && compiler != nullptr) {
        const SpecializedSource source = generateSpecializedSource(key);
        const bool multisampled = multisampling.sampleCount >= 2;
        std::vector<uint8_t> vertexBytes, pixelBytes;
        // A false result means that DXC or a prebuilt library is missing, and a failed vertex
        // stage skips the pixel stage. VSMain and PSMain must match the function names in the
        // generated source.
        if (!compiler->buildRasterShader(source.vertex, L"VSMain", L"vs_6_3", "RasterVSEntry", "RasterVSLibrary",
                                         ShaderCompiler::Library::Vertex, vertexBytes) ||
            !compiler->buildRasterShader(source.pixel, L"PSMain", L"ps_6_3", "RasterPSEntry", "RasterPSLibrary",
                                         multisampled ? ShaderCompiler::Library::PixelMultisampled
                                                      : ShaderCompiler::Library::Pixel,
                                         pixelBytes)) {
            return;
        }
        vertexShader = device->createShader(vertexBytes.data(), vertexBytes.size(), "VSMain", shaderFormat);
        pixelShader = device->createShader(pixelBytes.data(), pixelBytes.size(), "PSMain", shaderFormat);
    } else {
        return;
    }
    if (!vertexShader || !pixelShader) {
        return;
    }
    RasterPipelineDesc desc;
    desc.device = device;
    desc.pipelineLayout = pipelineLayout;
    desc.vertexShader = vertexShader.get();
    desc.pixelShader = pixelShader.get();
    // The switches come from the key that specialised the shaders, and the multisampling record is
    // the one that chose the pixel variant, so fixed state and shader code cannot disagree.
    desc.setSwitches(key);
    desc.multisampling = multisampling;
    pipeline = desc.create();
}

RasterShader::~RasterShader() {
    pipeline.reset();
}

// Each stage's text declares RasterVS or RasterPS without a body, which the linker takes from the
// prebuilt library. The key reaches them through getRenderParams, whose body is constant.
SpecializedSource generateSpecializedSource(const RenderParams& key) {
    const bool smooth = (key.flags & RenderFlags::smoothShading) != 0;
    const std::string common =
        std::string(kSourcePrefix) + "RenderParams getRenderParams() {" + key.toSource() + "; return rp; }";
    SpecializedSource source;
    source.vertex = common;
    source.vertex += "void RasterVS(const RenderParams, in float4, in float2, in float4, out float4, out float2, out "
                     "float4, out float4);";
    source.vertex += "[shader(\"vertex\")]";
    source.vertex += "void VSMain(   in float4 iPosition : POSITION,   in float2 iUV : TEXCOORD,   in float4 iColor : "
                     "COLOR,   out float4 oPosition : SV_POSITION,   out float2 oUV : TEXCOORD,   out float4 "
                     "oSmoothColor : COLOR0";
    // RasterVS always writes a flat colour. With smooth shading it goes into a local and is
    // dropped; otherwise it becomes the extra output COLOR1, which the pixel stage must then
    // declare too.
    source.vertex += smooth ? ") { float4 oFlatColor;" : ", out float4 oFlatColor : COLOR1) {";
    source.vertex += "   RasterVS(getRenderParams(), iPosition, iUV, iColor, oPosition, oUV, oSmoothColor, oFlatColor);}";

    source.pixel = common;
    source.pixel += "bool RasterPS(const RenderParams, float4, float2, float4, float4, bool, out float4, out float4);";
    source.pixel += "[shader(\"pixel\")]";
    source.pixel += "void PSMain(  in float4 vertexPosition : SV_POSITION, in float2 vertexUV : TEXCOORD, in float4 "
                    "vertexSmoothColor : COLOR0";
    // The input exists only when the vertex stage exports it, and nointerpolation hands over one
    // vertex's colour unblended.
    if (!smooth) {
        source.pixel += ", nointerpolation in float4 vertexFlatColor : COLOR1";
    }
    source.pixel += ", out float4 pixelColor : SV_TARGET0, out float4 pixelAlpha : SV_TARGET1) {";
    // Without COLOR1 the interpolated colour stands in, so the RasterPS call below is the same
    // text in both cases.
    if (smooth) {
        source.pixel += "float4 vertexFlatColor = vertexSmoothColor;";
    }
    source.pixel += "   float4 resultColor;   float4 resultAlpha;   if (!RasterPS(getRenderParams(), vertexPosition, "
                    "vertexUV, vertexSmoothColor, vertexFlatColor, false, resultColor, resultAlpha)) discard;   "
                    "pixelColor = resultColor;   pixelAlpha = resultAlpha;}";
    return source;
}

}  // namespace Prism
