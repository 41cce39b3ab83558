// Specialising one key of the raster pixel module with the SPIR-V specializer, against
// compiling the same key's HLSL (the pixel shader with the key's words as constants) with
// glslang's library, as a run-time compiler would.
#include "prism/raster/raster_shader_blobs.h"
#include "prism/raster/render_params.h"
#include "prism/raster/shader_specializer.h"

#include <benchmark/benchmark.h>
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Turns one set of render parameters into a specialised SPIR-V pixel shader in two ways.
// BM_SpecializePixelModule gives the key's five words to the specializer as constants of a
// prebuilt module; BM_CompileSpecialisedPixelHLSL writes the same words into the HLSL text and
// compiles it. Parsing the module and assembling the text come before the loops and are not timed.
// Both report the output size in bytes.
const Prism::RenderParams kKey = {0x00127E24u, 0xFFFFF9FCu, 0xC8112078u, 0x00102000u | (1u << 20),
                                  Prism::RenderFlags::smoothShading | Prism::RenderFlags::linearFiltering};

void BM_SpecializePixelModule(benchmark::State& state) {
    const Prism::RasterShaderBlob& blob = Prism::rasterShaderBlobs().specializationModules[2];
    Prism::ShaderSpecializer module;
    // Parsed once; each iteration specialises again from this parsed module.
    if (!module.parse(blob.data, blob.size)) {
        state.SkipWithError("the pixel module does not parse");
        return;
    }
    // The position in this array becomes the specialization id: omL is 0 and flags is 4.
    // Reordering it would give the constants each other's values.
    const uint32_t words[5] = {kKey.omL, kKey.omH, kKey.ccL, kKey.ccH, kKey.flags};
    Prism::SpecConstant constants[5];
    for (uint32_t i = 0; i < 5; i++) {
        constants[i].specId = i;
        constants[i].values = {words[i]};
    }
    std::vector<uint8_t> out;
    for (auto _ : state) {
        module.specialize(constants, 5, out, true);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes in"] = double(blob.size);
    state.counters["bytes out"] = double(out.size());
}
BENCHMARK(BM_SpecializePixelModule)->Unit(benchmark::kMillisecond);

// The specialised pixel source in one text: includes inlined, the specialization
// constants turned into constants of the key's values.
std::string readFile(const std::string& path) {
    // A file that cannot be opened gives an empty string and no error here.
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Copies the text before each include, expands the named file by recursion and carries on with the
// text after it. The compiler is later called without an includer, so no #include may remain.
// Nested names are looked up in the same folder, not relative to the including file. Nothing
// records what was already pasted: a file named twice appears twice, and a cycle would never end.
std::string inlineIncludes(const std::string& text, const std::string& folder) {
    static const std::regex include("#include \"([^\"]+)\"");
    std::string out;
    std::smatch match;
    std::string rest = text;
    while (std::regex_search(rest, match, include)) {
        out += match.prefix();
        out += inlineIncludes(readFile(folder + "/" + match[1].str()), folder);
        rest = match.suffix();
    }
    return out + rest;
}

std::string specialisedPixelSource() {
    const std::string folder = PRISM_RASTER_HLSL_DIR;
    std::string text = inlineIncludes(readFile(folder + "/raster_specialized.hlsl"), folder);
    const std::pair<const char*, uint32_t> constants[] = {{"rpOtherModeL", kKey.omL},
                                                           {"rpOtherModeH", kKey.omH},
                                                           {"rpColorCombinerL", kKey.ccL},
                                                           {"rpColorCombinerH", kKey.ccH},
                                                           {"rpFlagsValue", kKey.flags}};
    for (const auto& [name, value] : constants) {
        // For the first pair this turns "[[vk::constant_id(0)]] const uint rpOtherModeL = 0;" into
        // "static const uint rpOtherModeL = 1211940u;", which is 0x00127E24. The match is exact,
        // with a one-digit id and a default of 0; a declaration written otherwise stays as it is,
        // without an error.
        const std::regex declaration("\\[\\[vk::constant_id\\(\\d\\)\\]\\] const uint " + std::string(name) + " = 0;");
        text = std::regex_replace(text, declaration,
                                  "static const uint " + std::string(name) + " = " + std::to_string(value) + "u;");
    }
    // The defines go first so that they hold for all the text after them. SMOOTH_SHADING 1 agrees
    // with the smoothShading flag in kKey.
    return "#define VERTEX 0\n#define SMOOTH_SHADING 1\n" + text;
}

void BM_CompileSpecialisedPixelHLSL(benchmark::State& state) {
    const std::string source = specialisedPixelSource();
    // glslang needs this before any shader is made, and FinalizeProcess only after the last is
    // gone; both stay outside the loop.
    glslang::InitializeProcess();
    std::vector<uint32_t> spirv;
    for (auto _ : state) {
        glslang::TShader shader(EShLangFragment);
        const char* strings[] = {source.c_str()};
        shader.setStrings(strings, 1);
        shader.setEntryPoint("PSMain");
        shader.setEnvInput(glslang::EShSourceHlsl, EShLangFragment, glslang::EShClientVulkan, 100);
        shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
        shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
        const auto messages = EShMessages(EShMsgReadHlsl | EShMsgSpvRules | EShMsgVulkanRules);
        if (!shader.parse(GetDefaultResources(), 100, false, messages)) {
            state.SkipWithError(shader.getInfoLog());
            break;
        }
        // Declared after the shader so that it is destroyed first, as glslang requires of a
        // program and its linked shaders.
        glslang::TProgram program;
        program.addShader(&shader);
        if (!program.link(messages)) {
            state.SkipWithError(program.getInfoLog());
            break;
        }
        // GlslangToSpv appends its words, so without this the module would grow with each
        // iteration.
        spirv.clear();
        glslang::GlslangToSpv(*program.getIntermediate(EShLangFragment), spirv);
        benchmark::DoNotOptimize(spirv.data());
    }
    // spirv holds 32-bit words; times 4 gives bytes, like the specializer's counter.
    state.counters["bytes out"] = double(spirv.size() * 4);
    glslang::FinalizeProcess();
}
BENCHMARK(BM_CompileSpecialisedPixelHLSL)->Unit(benchmark::kMillisecond);

}  // namespace
