// The specialised shader cache's queue and compiled shaders, the generated entry-point
// source and the DXC wrapper over a fake backend.
#include "prism/raster/raster_shader.h"
#include "prism/raster/shader_compiler.h"
#include "prism/raster/specialized_shader_cache.h"

#include "testkit/fake_render_device.h"
#include "testkit/shader_test_fixture.h"
#include "testkit/thread_nice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace Prism;
using rhi::RenderShaderFormat;

// ---------------------------------------------------------------------------------------
// Generated source.

TEST(SpecializedSourceTest, RenderParamsStatements) {
    // The statements come out in the order omL, omH, ccL, ccH, flags. The four mux words carry a U
    // suffix and flags does not, and the whole string is compared, so spacing and suffixes count
    // too.
    EXPECT_EQ(RenderParams().toSource(), "RenderParams rp;rp.omL = 0U;rp.omH = 0U;rp.ccL = 0U;rp.ccH = 0U;rp.flags = 0;");
    // Every field at its 32-bit maximum: a value printed as signed would show up as -1.
    const RenderParams largest = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    EXPECT_EQ(largest.toSource(), "RenderParams rp;rp.omL = 4294967295U;rp.omH = 4294967295U;rp.ccL = 4294967295U;"
                                  "rp.ccH = 4294967295U;rp.flags = 4294967295;");
    // Five different values catch swapped fields, which the two keys above cannot since all their
    // fields are equal. The initialiser fills ccL, ccH, omL, omH, flags in that order, so ccL is 1
    // and omL is 3, yet omL is printed first.
    const RenderParams ordered = {1, 2, 3, 4, 5};
    EXPECT_EQ(ordered.toSource(), "RenderParams rp;rp.omL = 3U;rp.omH = 4U;rp.ccL = 1U;rp.ccH = 2U;rp.flags = 5;");
}

TEST(SpecializedSourceTest, EntryPointsBySmoothShading) {
    // The text that both stages start with: two select helpers, then the flags typedef and the
    // parameter struct. The struct declares ccL and ccH before omL and omH, unlike the assignments
    // that follow it.
    const std::string prefix =
        "uint select_uint(bool cond, uint val1, uint val2) {\n    return select(cond, val1, val2);\n}\n"
        "int select_int(bool cond, int val1, int val2) {\n    return select(cond, val1, val2);\n}\n"
        " typedef uint RenderFlags;\n    struct RenderParams {\n        uint ccL;\n        uint ccH;\n"
        "        uint omL;\n        uint omH;\n        RenderFlags flags;\n    };\n\n";
    // Checks the literal typed here rather than the generator. Being an ASSERT, it ends the test
    // before a mistyped prefix can make both long comparisons below fail.
    ASSERT_EQ(prefix.size(), 338u);
    // The statements already end in a semicolon and the wrapper adds another, so the double
    // semicolon before the return is expected in an exact comparison.
    const std::string function =
        "RenderParams getRenderParams() {RenderParams rp;rp.omL = 0U;rp.omH = 0U;rp.ccL = 0U;rp.ccH = 0U;rp.flags = "
        "0;; return rp; }";

    // A default key has flags 0, so smooth shading is off. Both stages then carry a second colour,
    // COLOR1, which the pixel stage takes with nointerpolation.
    const SpecializedSource flat = generateSpecializedSource(RenderParams());
    EXPECT_EQ(flat.vertex,
              prefix + function +
                  "void RasterVS(const RenderParams, in float4, in float2, in float4, out float4, out float2, out "
                  "float4, out float4);[shader(\"vertex\")]void VSMain(   in float4 iPosition : POSITION,   in float2 "
                  "iUV : TEXCOORD,   in float4 iColor : COLOR,   out float4 oPosition : SV_POSITION,   out float2 oUV "
                  ": TEXCOORD,   out float4 oSmoothColor : COLOR0, out float4 oFlatColor : COLOR1) {   "
                  "RasterVS(getRenderParams(), iPosition, iUV, iColor, oPosition, oUV, oSmoothColor, oFlatColor);}");
    EXPECT_EQ(flat.pixel,
              prefix + function +
                  "bool RasterPS(const RenderParams, float4, float2, float4, float4, bool, out float4, out "
                  "float4);[shader(\"pixel\")]void PSMain(  in float4 vertexPosition : SV_POSITION, in float2 "
                  "vertexUV : TEXCOORD, in float4 vertexSmoothColor : COLOR0, nointerpolation in float4 "
                  "vertexFlatColor : COLOR1, out float4 pixelColor : SV_TARGET0, out float4 pixelAlpha : SV_TARGET1) "
                  "{   float4 resultColor;   float4 resultAlpha;   if (!RasterPS(getRenderParams(), vertexPosition, "
                  "vertexUV, vertexSmoothColor, vertexFlatColor, false, resultColor, resultAlpha)) discard;   "
                  "pixelColor = resultColor;   pixelAlpha = resultAlpha;}");

    // With smooth shading COLOR1 must leave both stages together, since the vertex outputs have to
    // match the pixel inputs. RasterVS and RasterPS still take a flat colour, so each entry point
    // declares a local for it: the vertex one is written and dropped, the pixel one starts as a
    // copy of the smooth colour.
    RenderParams key;
    key.flags = RenderFlags::smoothShading;
    const SpecializedSource smooth = generateSpecializedSource(key);
    EXPECT_EQ(smooth.vertex.find("COLOR1"), std::string::npos);
    EXPECT_NE(smooth.vertex.find("oSmoothColor : COLOR0) { float4 oFlatColor;   RasterVS("), std::string::npos);
    EXPECT_EQ(smooth.pixel.find("COLOR1"), std::string::npos);
    EXPECT_NE(smooth.pixel.find("SV_TARGET1) {float4 vertexFlatColor = vertexSmoothColor;   float4 resultColor;"),
              std::string::npos);
    // The smooth shading bit alone has the value 8, and it reaches the generated parameters as
    // well as choosing the entry point's shape.
    EXPECT_NE(smooth.pixel.find("rp.flags = 8;"), std::string::npos);
}

// A slot is an index into the cache's modules. The vertex slot depends on shading alone: 0 smooth,
// 1 flat. The pixel slot starts at 2, with 6 more for flat shading and 1 more for multisampling,
// so flat with four samples gives 2 + 6 + 1 = 9.
TEST(SpecializedSourceTest, SlotsOfAKey) {
    RenderParams smooth, flat;
    smooth.flags = RenderFlags::smoothShading;
    const Multisampling one, two(2, true), four(4, true);
    EXPECT_EQ(RasterShader::vertexSlot(smooth), 0u);
    EXPECT_EQ(RasterShader::vertexSlot(flat), 1u);
    EXPECT_EQ(RasterShader::pixelSlot(smooth, one), 2u);
    EXPECT_EQ(RasterShader::pixelSlot(smooth, four), 3u);
    EXPECT_EQ(RasterShader::pixelSlot(flat, one), 8u);
    EXPECT_EQ(RasterShader::pixelSlot(flat, four), 9u);
    // Two samples are the fewest that multisample.
    EXPECT_EQ(RasterShader::pixelSlot(smooth, two), 3u);
    EXPECT_EQ(RasterShader::pixelSlot(flat, two), 9u);
}

// ---------------------------------------------------------------------------------------
// The DXC wrapper over a fake backend that records its calls.

struct FakeBlob : DxcBackend::Blob {
    // The blob owns its bytes, so the pointer from data() holds only while the blob lives and the
    // string is unchanged.
    std::string bytes;
    explicit FakeBlob(std::string b) : bytes(std::move(b)) {}
    const void* data() const override { return bytes.data(); }
    size_t size() const override { return bytes.size(); }
};

// An operation result whose outcome the test sets. Two failures are kept apart: status says
// whether the compile or link itself failed, while errorFetch is what the call that reads the
// error text returns.
struct FakeResult : DxcBackend::OperationResult {
    int32_t status = 0;
    int32_t errorFetch = 0;
    std::string errors;
    std::string output;
    int32_t getStatus(int32_t& s) override {
        s = status;
        return 0;
    }
    bool errorBlob = true;  // whether the error fetch hands a blob over (whatever it answers)
    // The blob is handed over before the return code is looked at, so a test can pair a failing
    // fetch with a blob, or a successful one with none.
    int32_t getErrorBuffer(std::unique_ptr<DxcBackend::Blob>& blob) override {
        if (errorBlob) {
            blob = std::make_unique<FakeBlob>(errors);
        }
        return errorFetch;
    }
    int32_t getResult(std::unique_ptr<DxcBackend::Blob>& blob) override {
        blob = std::make_unique<FakeBlob>(output);
        return 0;
    }
};

// Counts and records calls, and fails where a test tells it to. ShaderCompiler takes ownership of
// the backend, so the record is kept in a separate Log that can still be read once the backend is
// destroyed.
struct FakeDxc : DxcBackend {
    struct Log {
        std::vector<std::string> calls;
        std::vector<std::wstring> arguments;
        std::vector<std::wstring> registered;
        std::vector<std::wstring> linkedNames;
        std::vector<std::pair<uint32_t, uint32_t>> wraps;  // each blob wrap's size and code page
    };
    // Not owned. The log must outlive the backend, because the release calls write to it too; the
    // tests declare it before the compiler or cache for that reason.
    Log* log;
    int32_t compilerResult = 0;
    int32_t compileStatus = 0;
    std::string compileErrors;
    uint32_t blobCalls = 0;
    uint32_t failingBlobCall = 0;  // the blob wrap (counted from 1) that fails, 0 none
    bool noResult = false;         // a compile that hands no result over

    explicit FakeDxc(Log* l) : log(l) {}
    int32_t createCompiler() override {
        log->calls.push_back("createCompiler");
        return compilerResult;
    }
    int32_t createUtils() override {
        log->calls.push_back("createUtils");
        return 0;
    }
    void releaseCompiler() override { log->calls.push_back("releaseCompiler"); }
    void releaseUtils() override { log->calls.push_back("releaseUtils"); }
    // The call is logged before it can fail, so wraps also lists failed ones. A successful wrap
    // copies the bytes, and the source need not outlive the call.
    int32_t createBlobFromPinned(const void* data, uint32_t size, uint32_t codePage,
                                 std::unique_ptr<Blob>& blob) override {
        log->wraps.emplace_back(size, codePage);
        // The count goes up before the comparison, so the first wrap is number 1 and a
        // failingBlobCall of 0 matches none. The failing call leaves blob as it was, and later
        // wraps succeed again.
        if (++blobCalls == failingBlobCall) {
            return int32_t(0x80004005u);
        }
        blob = std::make_unique<FakeBlob>(std::string(static_cast<const char*>(data), size));
        return 0;
    }
    // The call returns 0 even for a rejected source: the rejection travels in the result's status
    // and error text, where the caller has to look for it. The output is the source behind "lib:",
    // which lets a test see what was compiled.
    int32_t compile(const Blob& source, const std::wstring&, const std::wstring&,
                    const std::vector<std::wstring>& arguments, std::unique_ptr<OperationResult>& result) override {
        log->calls.push_back("compile");
        log->arguments = arguments;
        auto r = std::make_unique<FakeResult>();
        r->status = compileStatus;
        r->errors = compileErrors;
        r->output = "lib:" + std::string(static_cast<const char*>(source.data()), source.size());
        if (!noResult) {
            result = std::move(r);
        }
        return 0;
    }
    // Writes to the same log as its backend. Linking always succeeds with the fixed output
    // "linked", so order and names are checked through the log and not through the bytes.
    struct FakeLinker : Linker {
        Log* log;
        explicit FakeLinker(Log* l) : log(l) {}
        int32_t registerLibrary(const std::wstring& name, const Blob&) override {
            log->registered.push_back(name);
            return 0;
        }
        int32_t link(const std::wstring&, const std::wstring&, const std::vector<std::wstring>& names,
                     std::unique_ptr<OperationResult>& result) override {
            log->linkedNames = names;
            auto r = std::make_unique<FakeResult>();
            r->output = "linked";
            result = std::move(r);
            return 0;
        }
    };
    int32_t createLinker(std::unique_ptr<Linker>& linker) override {
        log->calls.push_back("createLinker");
        linker = std::make_unique<FakeLinker>(log);
        return 0;
    }
};

TEST(ShaderCompilerTest, FailedCompilerCreationSkipsTheUtilities) {
    FakeDxc::Log log;
    auto fake = std::make_unique<FakeDxc>(&log);
    fake->compilerResult = int32_t(0x80004005u);
    testing::internal::CaptureStderr();
    {
        // The inner scope destroys the compiler before the log and stderr are checked. The single
        // "createCompiler" entry therefore also shows that the destructor released neither object,
        // as neither was created.
        ShaderCompiler compiler(std::move(fake));
        EXPECT_FALSE(compiler.hasCompiler());
        EXPECT_FALSE(compiler.hasUtils());
        // Without a compiler nothing is compiled: the backend is not asked.
        std::unique_ptr<ShaderCompiler::Blob> out;
        compiler.compile("void f() {}", L"PSMain", L"lib_6_3", RenderShaderFormat::DXIL, out);
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "DxcCreateInstance(DxcCompiler) failed with error code 0x80004005.\n");
    EXPECT_EQ(log.calls, std::vector<std::string>{"createCompiler"});
}

TEST(ShaderCompilerTest, ArgumentsErrorsAndLinkOrder) {
    FakeDxc::Log log;
    auto fake = std::make_unique<FakeDxc>(&log);
    // Kept so the backend's settings can be changed after ownership has moved into the compiler.
    // It is valid only as long as the compiler lives.
    FakeDxc* backend = fake.get();
    ShaderCompiler compiler(std::move(fake));
    ASSERT_TRUE(compiler.hasCompiler());
    ASSERT_TRUE(compiler.hasUtils());

    std::unique_ptr<ShaderCompiler::Blob> out;
    compiler.compile("void f() {}", L"PSMain", L"lib_6_3", RenderShaderFormat::DXIL, out);
    ASSERT_NE(out, nullptr);
    // The source is wrapped whole (its 11 bytes, code page 0) and compiled from that blob.
    EXPECT_EQ(log.wraps, (std::vector<std::pair<uint32_t, uint32_t>>{{11, 0}}));
    EXPECT_EQ(std::string(static_cast<const char*>(out->data()), out->size()), "lib:void f() {}");
    // Reflection data is stripped for DXIL only; SPIR-V gets just the debug flag.
    EXPECT_EQ(log.arguments, (std::vector<std::wstring>{L"-Qstrip_debug", L"-Qstrip_reflect"}));
    EXPECT_EQ(ShaderCompiler::arguments(RenderShaderFormat::SPIRV), std::vector<std::wstring>{L"-Qstrip_debug"});

    backend->compileStatus = -1;
    // The explicit length keeps the bytes after the embedded null: 25 characters of message, the
    // null and 8 of "trailing" make 34. The raised message must stop at the null.
    backend->compileErrors = std::string("error X3000: syntax error\0trailing", 34);
    try {
        compiler.compile("bad", L"PSMain", L"lib_6_3", RenderShaderFormat::DXIL, out);
        FAIL() << "no error raised";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "Shader compilation error: error X3000: syntax error");
    }

    // Errors that cannot be read: the fetch fails (with or without a blob), or succeeds with none.
    for (const auto& [fetch, blob] : {std::pair{-1, false}, std::pair{-1, true}, std::pair{0, false}}) {
        // In the case of -1 with a blob, the text is there but must not be used because the fetch
        // failed. In the case of 0 without one, success alone does not mean there is a blob to
        // read. All three must raise the same fixed message.
        FakeResult unreadable;
        unreadable.status = -1;
        unreadable.errors = "error X3000";
        unreadable.errorFetch = fetch;
        unreadable.errorBlob = blob;
        try {
            ShaderCompiler::checkResult(unreadable);
            ADD_FAILURE() << "no error raised " << fetch << " " << blob;
        } catch (const std::exception& error) {
            EXPECT_STREQ(error.what(), "Failed to get shader compiler error") << fetch << " " << blob;
        }
    }
    // A compile that hands no result over.
    backend->noResult = true;
    // compileStatus is still -1 here, but no result carries it. The call returned 0, so the null
    // result itself has to be noticed before its status is read.
    try {
        compiler.compile("void f() {}", L"PSMain", L"lib_6_3", RenderShaderFormat::DXIL, out);
        ADD_FAILURE() << "no error raised";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "Failed to get shader compiler error");
    }
    backend->noResult = false;

    // The generated entry library is registered and linked before the prebuilt one (which
    // this program carries empty; the fake links whatever it is given).
    backend->compileStatus = 0;
    std::vector<uint8_t> shader;
    // Runs the whole path: wrap the prebuilt library, wrap and compile the source, register both,
    // link, then copy the linked bytes into shader. Registration puts the entry library first, the
    // reverse of the order in which the two are wrapped.
    const bool built = compiler.buildRasterShader(generateSpecializedSource(RenderParams()).pixel, L"PSMain",
                                                  L"ps_6_3", "RasterPSEntry", "RasterPSLibrary",
                                                  ShaderCompiler::Library::Pixel, shader);
    EXPECT_EQ(log.registered, (std::vector<std::wstring>{L"RasterPSEntry", L"RasterPSLibrary"}));
    EXPECT_EQ(log.linkedNames, (std::vector<std::wstring>{L"RasterPSEntry", L"RasterPSLibrary"}));
    EXPECT_TRUE(built);
    EXPECT_EQ(std::string(shader.begin(), shader.end()), "linked");

    // Without either library nothing is linked: the prebuilt one is wrapped first, then the
    // generated source.
    for (uint32_t failing : {1u, 2u}) {
        // The builds above have already raised the counter. Starting again from 0 makes failing
        // count within this build: 1 is the prebuilt library, 2 the source.
        backend->blobCalls = 0;
        backend->failingBlobCall = failing;
        // The successful build left its names here, which would hide that this one never reached
        // the linker.
        log.linkedNames.clear();
        // A marker value: a failed build must leave the caller's vector as it was, neither cleared
        // nor partly filled.
        std::vector<uint8_t> none = {7};
        testing::internal::CaptureStderr();
        EXPECT_FALSE(compiler.buildRasterShader("void f() {}", L"PSMain", L"ps_6_3", "RasterPSEntry",
                                                "RasterPSLibrary", ShaderCompiler::Library::Pixel, none))
            << failing;
        // Only the source's failed wrap is reported. A missing prebuilt library makes the build
        // return false without printing anything.
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  failing == 2 ? "CreateBlobFromPinned failed with error code 0x80004005.\n" : "")
            << failing;
        EXPECT_TRUE(log.linkedNames.empty()) << failing;
        EXPECT_EQ(none, std::vector<uint8_t>{7}) << failing;
    }
}

// A device that makes placeholder shaders and records what each was made from.
struct DxilShaderDevice : prism_test::FakeRenderDevice {
    struct Shader : rhi::RenderShader {};
    struct Made {
        // A copy, since the data passed to createShader belongs to the caller and may be gone when
        // the test looks.
        std::string bytes;
        std::string entry;
        RenderShaderFormat format;
    };
    std::vector<Made> shaders;
    int pipelines = 0;

    std::unique_ptr<rhi::RenderShader> createShader(const void* data, uint64_t size, const char* entry,
                                                    RenderShaderFormat format) override {
        shaders.push_back({std::string(static_cast<const char*>(data), size), entry, format});
        return std::make_unique<Shader>();
    }
    std::unique_ptr<rhi::RenderPipeline> createGraphicsPipeline(const rhi::RenderGraphicsPipelineDesc&) override {
        // Counts the request but hands back no pipeline, which is why shader.pipeline is null in
        // every row, the successful one included.
        pipelines++;
        return nullptr;
    }
};

// Direct3D 12's specialised shaders: the vertex stage is built first, the pixel stage only
// after it, and the device is asked for shaders and a pipeline only when both were built.
TEST(ShaderCompilerTest, SpecialisedDxilShadersNeedBothStagesBuilt) {
    struct Row {
        uint32_t failingBlobCall;  // each build wraps its prebuilt library, then its source
        size_t compiles;
        size_t shaders;
        int pipelines;
    };
    // The wraps run 1 vertex library, 2 vertex source, 3 pixel library, 4 pixel source. Failing 1
    // still compiles the vertex source, then stops: one compile. Failing 3 comes after a good
    // vertex stage and still compiles the pixel source: two compiles, but the device is asked for
    // nothing, not even the vertex shader.
    const Row rows[] = {{0, 2, 2, 1}, {1, 1, 0, 0}, {3, 2, 0, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.failingBlobCall);
        FakeDxc::Log log;
        auto fake = std::make_unique<FakeDxc>(&log);
        fake->failingBlobCall = row.failingBlobCall;
        ShaderCompiler compiler(std::move(fake));
        DxilShaderDevice device;
        RasterShader shader(&device, RenderParams(), nullptr, RenderShaderFormat::DXIL, Multisampling(), &compiler,
                            nullptr);
        // std::count returns a signed difference, so the expected count is cast to match.
        EXPECT_EQ(std::count(log.calls.begin(), log.calls.end(), "compile"), std::ptrdiff_t(row.compiles));
        // An ASSERT, because the indexing below needs both entries.
        ASSERT_EQ(device.shaders.size(), row.shaders);
        if (row.shaders == 2) {
            EXPECT_EQ(device.shaders[0].entry, "VSMain");
            EXPECT_EQ(device.shaders[1].entry, "PSMain");
            for (const DxilShaderDevice::Made& made : device.shaders) {
                EXPECT_EQ(made.bytes, "linked") << made.entry;
                EXPECT_EQ(made.format, RenderShaderFormat::DXIL) << made.entry;
            }
        }
        EXPECT_EQ(device.pipelines, row.pipelines);
        EXPECT_EQ(shader.pipeline, nullptr);
    }
}

// ---------------------------------------------------------------------------------------
// The cache.

RenderParams keyNumber(uint32_t n) {
    RenderParams key;
    key.ccL = 0x00FFFE04u;
    key.ccH = 0xFFFDF6FBu;
    key.omH = 0x00102000u;
    // The number starts at bit 5, clear of the smooth shading bit, so each small n gives a
    // distinct key that stays smooth. For n = 3, flags is 8 + 96 = 104 and omL is 0x300000.
    key.flags = RenderFlags::smoothShading | (n << 5);
    key.omL = n * 0x100000u;
    return key;
}

TEST(SpecializedShaderCacheTest, QueueWithoutThreads) {
    // With no compile threads nothing takes keys off the queue behind the test's back, so its size
    // can be checked exactly, and without the lock.
    SpecializedShaderCache cache(0, 1);
    cache.waitForIdle();  // no thread: returns at once
    cache.submit(keyNumber(1));
    cache.submit(keyNumber(1));
    cache.submit(keyNumber(2));
    EXPECT_EQ(cache.compileQueue.size(), 2u);
    // Waiting empties the queue even though no thread exists to compile the keys: they are
    // dropped, not built. The record of what was requested survives, which is why the next submit
    // of key 1 is ignored until clear.
    cache.waitForIdle();
    EXPECT_TRUE(cache.compileQueue.empty());
    // Still requested: not queued again until clear.
    cache.submit(keyNumber(1));
    EXPECT_TRUE(cache.compileQueue.empty());
    cache.clear();
    cache.submit(keyNumber(1));
    EXPECT_EQ(cache.compileQueue.size(), 1u);
    EXPECT_EQ(cache.getShader(keyNumber(1)), nullptr);
    EXPECT_EQ(cache.shaderCount(), 0u);
}

TEST(SpecializedShaderCacheTest, WaitForIdleWaitsForEveryThreadToStart) {
    // Thread start-up depends on timing, so a wait that returned too early might pass in a single
    // round.
    for (int round = 0; round < 20; round++) {
        SpecializedShaderCache cache(4, 1);
        cache.waitForIdle();
        // busyThreads is shared with the compile threads, so it is read under the queue's mutex.
        std::lock_guard lock(cache.queueMutex);
        EXPECT_EQ(cache.busyThreads, 0);
    }
}

// The compile threads run at the lowest priority, nice 19, each one.
TEST(SpecializedShaderCacheTest, CompileThreadsRunAtTheLowestPriority) {
    SpecializedShaderCache cache(2, 1);
    cache.waitForIdle();  // every thread has set itself up
    // Comparing the whole vector checks the number of threads with that name as well as the value
    // of each.
    EXPECT_EQ(testkit::nice_values_of_threads("Prism Shader"), (std::vector<int>{19, 19}));
}

// The first count is the cache's own compile threads, the second the ubershader's.
TEST(SpecializedShaderCacheTest, TheTwoThreadCountsGoTheirOwnWays) {
    // Unequal counts, so passing one where the other belongs would be seen.
    SpecializedShaderCache cache(3, 2);
    EXPECT_EQ(cache.threads.size(), 3u);
    EXPECT_EQ(cache.threadCount, 3u);
    EXPECT_EQ(cache.ubershaderThreadCount, 2u);
    cache.waitForIdle();
}

TEST(SpecializedShaderCacheTest, ACompileErrorDoesNotEndTheThread) {
    // Direct3D 12's path with a compiler that rejects every source: each key is tried once,
    // the error printed, and the thread goes on with the next key.
    FakeDxc::Log log;
    auto fake = std::make_unique<FakeDxc>(&log);
    fake->compileStatus = -1;
    fake->compileErrors = "error X3000";
    SpecializedShaderCache cache(1, 1, std::make_unique<ShaderCompiler>(std::move(fake)));
    ShaderLibrary library(false, false);
    // No device is needed: the compile error is raised before a shader would be requested from
    // one.
    cache.setupUbershader(nullptr, RenderShaderFormat::DXIL, library, Multisampling());
    // Capturing starts before the first submit, since the thread may print as soon as a key is
    // queued.
    testing::internal::CaptureStderr();
    cache.submit(keyNumber(1));
    cache.submit(keyNumber(2));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polls instead of calling waitForIdle, which can empty the queue of keys not yet tried; the
    // second error might then never be printed. The deadline turns a stuck or ended thread into a
    // failed check instead of a hang.
    while (std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard lock(cache.queueMutex);
            // An empty queue is not enough, because the last key leaves it before its compile has
            // finished. Both conditions are read under one lock to get a consistent view.
            if (cache.compileQueue.empty() && cache.busyThreads == 0) {
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const std::string printed = testing::internal::GetCapturedStderr();
    // Exactly two lines: a key tried again would add a third, and a thread ended by the first
    // error would leave only one.
    EXPECT_EQ(printed, "Shader compilation error: error X3000\nShader compilation error: error X3000\n");
    EXPECT_EQ(cache.shaderCount(), 0u);
    EXPECT_EQ(cache.getShader(keyNumber(1)), nullptr);
}

class CacheDeviceTest : public prism_test::ShaderLibraryTest {
protected:
    // Polls until the cache holds `count` shaders (at most a minute).
    bool waitForShaders(SpecializedShaderCache& cache, uint32_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (cache.shaderCount() < count && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Equality, not "at least": the loop also ends when there are too many shaders, and that
        // must count as a failure, as must running out of time.
        return cache.shaderCount() == count;
    }
};

// A compile under way when waitForIdle is called has finished when it returns.
TEST_F(CacheDeviceTest, WaitingForIdleWaitsForTheCompileUnderWay) {
    auto library = makeLibrary(false, 1);
    SpecializedShaderCache cache(1, 1);
    cache.setupUbershader(device.get(), RenderShaderFormat::SPIRV, *library, Multisampling());
    cache.getUbershader()->waitForPipelines();
    cache.waitForIdle();
    cache.submit(keyNumber(3));
    // The thread took the key off the queue.
    for (bool queued = true; queued;) {
        // The lock is released at the end of every pass so the compile thread can get in and take
        // the key. Without this loop waitForIdle could find the key still queued and drop it,
        // leaving no shader to count.
        std::lock_guard lock(cache.queueMutex);
        queued = !cache.compileQueue.empty();
    }
    cache.waitForIdle();
    EXPECT_EQ(cache.shaderCount(), 1u);
    EXPECT_NE(cache.getShader(keyNumber(3)), nullptr);
}

TEST_F(CacheDeviceTest, KeysCompileOnceEach) {
    auto library = makeLibrary(false, 1);
    SpecializedShaderCache cache(2, 1);
    cache.setupUbershader(device.get(), RenderShaderFormat::SPIRV, *library, Multisampling());
    ASSERT_NE(cache.getUbershader(), nullptr);
    // These are the slots that SlotsOfAKey reaches: two vertex and four pixel variants. All are
    // parsed during setup, whatever the sample count in use, while slot 4 stays empty.
    for (uint32_t slot : {0u, 1u, 2u, 3u, 8u, 9u}) {
        EXPECT_TRUE(cache.modules[slot].parsed) << slot;
    }
    EXPECT_FALSE(cache.modules[4].parsed);
    cache.getUbershader()->waitForPipelines();

    cache.submit(keyNumber(0));
    cache.submit(keyNumber(0));
    cache.submit(keyNumber(1));
    // Waits by count, because waitForIdle might discard keys that no thread has taken yet. The
    // duplicate submit of key 0 must not produce a third shader.
    ASSERT_TRUE(waitForShaders(cache, 2));
    RasterShader* first = cache.getShader(keyNumber(0));
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first->pipeline, nullptr);
    EXPECT_EQ(first->key, keyNumber(0));
    // Submitting a compiled key does nothing.
    cache.submit(keyNumber(0));
    cache.waitForIdle();
    EXPECT_EQ(cache.shaderCount(), 2u);
    // The same pointer as before shows that the shader was kept, not compiled again and replaced.
    EXPECT_EQ(cache.getShader(keyNumber(0)), first);

    // Drops the shaders along with the record of requested keys, so key 0 can be compiled afresh.
    // The pointer in first is not used from here on.
    cache.clear();
    EXPECT_EQ(cache.shaderCount(), 0u);
    EXPECT_EQ(cache.getShader(keyNumber(0)), nullptr);
    cache.submit(keyNumber(0));
    ASSERT_TRUE(waitForShaders(cache, 1));
    cache.waitForIdle();
}

TEST_F(CacheDeviceTest, AKeyWhoseModuleFailedStaysWithTheUbershader) {
    auto library = makeLibrary(false, 1);
    SpecializedShaderCache cache(1, 1);
    cache.setupUbershader(device.get(), RenderShaderFormat::SPIRV, *library, Multisampling());
    cache.getUbershader()->waitForPipelines();
    // A slot that failed to parse gives no shader.
    const uint32_t shortModule[3] = {0x07230203u, 0x10000u, 0};
    testing::internal::CaptureStderr();
    // Replaces the module that setup had parsed with 12 bytes that parse rejects. No key has been
    // submitted yet, so no compile is using the slot meanwhile.
    EXPECT_FALSE(cache.modules[2].parse(shortModule, sizeof(shortModule)));
    testing::internal::GetCapturedStderr();
    cache.submit(keyNumber(3));  // smooth shading, one sample: slot 2
    RenderParams flat = keyNumber(4);
    // Clears only the smooth shading bit, turning 136 into 128 for key 4. The key then uses vertex
    // slot 1 and pixel slot 8 and does not touch the broken slot.
    flat.flags &= ~uint32_t(RenderFlags::smoothShading);
    cache.submit(flat);  // slot 8 still works
    // One shader from two keys: the key on slot 2 yields none and must not stop the thread from
    // serving the other.
    ASSERT_TRUE(waitForShaders(cache, 1));
    cache.waitForIdle();
    EXPECT_EQ(cache.getShader(keyNumber(3)), nullptr);
    EXPECT_NE(cache.getShader(flat), nullptr);
    // Still requested: not compiled again.
    cache.submit(keyNumber(3));
    std::lock_guard lock(cache.queueMutex);
    EXPECT_TRUE(cache.compileQueue.empty());
}

TEST_F(CacheDeviceTest, DestroyedWithKeysQueued) {
    auto library = makeLibrary(false, 1);
    auto cache = std::make_unique<SpecializedShaderCache>(2, 1);
    cache->setupUbershader(device.get(), RenderShaderFormat::SPIRV, *library, Multisampling());
    // Six keys for two threads, so some are likely still queued or compiling when the cache goes
    // away.
    for (uint32_t n = 0; n < 6; n++) {
        cache->submit(keyNumber(n));
    }
    // Destroys the cache with no wait beforehand. The destructor must end and join its threads in
    // that state; the test passes if this returns. The library and the device are still alive at
    // this point, as a compile under way may need them.
    cache.reset();
}

}  // namespace
