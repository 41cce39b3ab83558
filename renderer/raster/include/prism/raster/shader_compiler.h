// The wrapper over the DirectX Shader Compiler that Direct3D 12 builds of the specialised
// raster shaders use: compiling the generated HLSL of a key as a library and linking it with
// the prebuilt raster libraries. DXC is reached through DxcBackend, which a Direct3D 12
// build implements over dxcompiler; on this platform the cache has none.
#pragma once

#include "rhi/rhi.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace Prism {

// The DXC objects and calls the wrapper uses; results are HRESULT values (negative:
// failure).
class DxcBackend {
public:
    struct Blob {
        virtual ~Blob() = default;
        virtual const void* data() const = 0;
        virtual size_t size() const = 0;
    };
    struct OperationResult {
        virtual ~OperationResult() = default;
        virtual int32_t getStatus(int32_t& status) = 0;
        virtual int32_t getErrorBuffer(std::unique_ptr<Blob>& errors) = 0;
        virtual int32_t getResult(std::unique_ptr<Blob>& result) = 0;
    };
    struct Linker {
        virtual ~Linker() = default;
        virtual int32_t registerLibrary(const std::wstring& name, const Blob& library) = 0;
        virtual int32_t link(const std::wstring& entry, const std::wstring& target,
                             const std::vector<std::wstring>& libraryNames,
                             std::unique_ptr<OperationResult>& result) = 0;
    };

    virtual ~DxcBackend() = default;
    // DxcCreateInstance of the compiler and of the utility object.
    virtual int32_t createCompiler() = 0;
    virtual int32_t createUtils() = 0;
    virtual void releaseCompiler() = 0;
    virtual void releaseUtils() = 0;
    // The utility object's CreateBlobFromPinned (no copy).
    virtual int32_t createBlobFromPinned(const void* data, uint32_t size, uint32_t codePage,
                                         std::unique_ptr<Blob>& blob) = 0;
    // IDxcCompiler::Compile with an empty source name, no defines and no include handler.
    virtual int32_t compile(const Blob& source, const std::wstring& entry, const std::wstring& target,
                            const std::vector<std::wstring>& arguments, std::unique_ptr<OperationResult>& result) = 0;
    // DxcCreateInstance of a linker.
    virtual int32_t createLinker(std::unique_ptr<Linker>& linker) = 0;
};

class ShaderCompiler {
public:
    using Blob = DxcBackend::Blob;

    // The prebuilt raster libraries a specialised shader links with.
    enum class Library { Vertex, Pixel, PixelMultisampled };

    // Creates the compiler, then the utility object; a failure is printed and leaves the
    // wrapper without them. Without a backend there is no DXC at all.
    explicit ShaderCompiler(std::unique_ptr<DxcBackend> backend = nullptr);
    ~ShaderCompiler();
    ShaderCompiler(const ShaderCompiler&) = delete;
    ShaderCompiler& operator=(const ShaderCompiler&) = delete;

    bool hasCompiler() const { return compilerCreated; }
    bool hasUtils() const { return utilsCreated; }

    // Compiles HLSL; `out` receives the library on success. Raises the compiler's error.
    void compile(const std::string& source, const std::wstring& entry, const std::wstring& target,
                 rhi::RenderShaderFormat format, std::unique_ptr<Blob>& out);
    // Links libraries into one shader, with a new linker; `out` receives it on success.
    // Raises the linker's error.
    void link(const std::wstring& entry, const std::wstring& target, const Blob* const* libraries,
              const std::wstring* names, uint32_t count, std::unique_ptr<Blob>& out);
    // Raises "Shader compilation error: " and the compiler's text when the operation failed.
    static void checkResult(DxcBackend::OperationResult& result);
    // The arguments compile passes for a shader format.
    static std::vector<std::wstring> arguments(rhi::RenderShaderFormat format);

    // A specialised raster shader of one stage: the generated source compiled as a library
    // under `entryName`, linked in that order with the prebuilt library under
    // `libraryName`. False when DXC or the prebuilt library is missing; compile and link
    // errors are raised.
    bool buildRasterShader(const std::string& source, const std::wstring& entry, const std::wstring& target,
                           const char* entryName, const char* libraryName, Library library,
                           std::vector<uint8_t>& out);

    // The prebuilt DXIL libraries; empty on platforms without Direct3D 12.
    static std::span<const uint8_t> prebuiltLibrary(Library library);

private:
    std::unique_ptr<DxcBackend> backend;
    bool compilerCreated = false;
    bool utilsCreated = false;
};

}  // namespace Prism
