/*
 * Drives a DxcBackend to compile shader source and link it with a prebuilt library into one
 * binary. The constructor creates the compiler and then the utilities, and the two flags it sets
 * gate compile and buildRasterShader. Inside buildRasterShader the source is compiled as a
 * library, linked with the prebuilt one and copied to the caller's byte vector. Setup and
 * registration failures are printed and leave the output untouched, while a failed compile or link
 * operation throws std::runtime_error from checkResult.
 */
#include "prism/raster/shader_compiler.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace Prism {

// A null backend is accepted and leaves an object whose calls do nothing. The utilities are tried
// after the compiler succeeds, so utilsCreated implies compilerCreated.
ShaderCompiler::ShaderCompiler(std::unique_ptr<DxcBackend> backendIn) : backend(std::move(backendIn)) {
    if (!backend) {
        return;
    }
    int32_t result = backend->createCompiler();
    if (result < 0) {
        // Going through uint32_t first stops a negative code from being sign-extended where
        // unsigned long has 64 bits: -1 prints as 0xFFFFFFFF, not with sixteen digits.
        fprintf(stderr, "DxcCreateInstance(DxcCompiler) failed with error code 0x%lX.\n", (unsigned long)uint32_t(result));
        return;
    }
    compilerCreated = true;
    result = backend->createUtils();
    if (result < 0) {
        fprintf(stderr, "DxcCreateInstance(DxcUtils) failed with error code 0x%lX.\n", (unsigned long)uint32_t(result));
        return;
    }
    utilsCreated = true;
}

// Releases just the parts whose creation succeeded. The body runs before the backend member is
// destroyed, so the backend can still be called here.
ShaderCompiler::~ShaderCompiler() {
    if (backend && compilerCreated) {
        backend->releaseCompiler();
    }
    if (backend && utilsCreated) {
        backend->releaseUtils();
    }
}

std::vector<std::wstring> ShaderCompiler::arguments(rhi::RenderShaderFormat format) {
    std::vector<std::wstring> args = {L"-Qstrip_debug"};
    if (format == rhi::RenderShaderFormat::DXIL) {
        args.push_back(L"-Qstrip_reflect");
    }
    return args;
}

// Returns on zero or positive status codes and throws on negative ones, with the compiler's own
// message when an error buffer can be had.
void ShaderCompiler::checkResult(DxcBackend::OperationResult& result) {
    int32_t status = 0;
    result.getStatus(status);
    if (status >= 0) {
        return;
    }
    std::unique_ptr<Blob> errors;
    if (result.getErrorBuffer(errors) < 0 || !errors) {
        throw std::runtime_error("Failed to get shader compiler error");
    }
    // The string is built from the blob's size, so the text need not end in a zero for this read
    // to stay within the blob.
    std::string text(static_cast<const char*>(errors->data()), errors->size());
    text = text.c_str();  // up to the first zero
    throw std::runtime_error("Shader compilation error: " + text);
}

// Callers must check out after a normal return, because an unusable backend or a failed source
// blob leaves it as it was without throwing.
void ShaderCompiler::compile(const std::string& source, const std::wstring& entry, const std::wstring& target,
                             rhi::RenderShaderFormat format, std::unique_ptr<Blob>& out) {
    if (!backend || !compilerCreated || !utilsCreated) {
        return;
    }
    std::unique_ptr<Blob> sourceBlob;
    // The blob is given the address of the source text, and source outlives it because sourceBlob
    // is local to this call.
    const int32_t wrapped = backend->createBlobFromPinned(source.data(), uint32_t(source.size()), 0, sourceBlob);
    if (wrapped < 0) {
        fprintf(stderr, "CreateBlobFromPinned failed with error code 0x%lX.\n", (unsigned long)uint32_t(wrapped));
        return;
    }
    std::unique_ptr<DxcBackend::OperationResult> result;
    backend->compile(*sourceBlob, entry, target, arguments(format), result);
    if (!result) {
        throw std::runtime_error("Failed to get shader compiler error");
    }
    checkResult(*result);
    result->getResult(out);
}

// The libraries and names arrays run in parallel and must both hold count entries, with no null
// library pointer. The names given at registration are the same ones passed to the link step.
void ShaderCompiler::link(const std::wstring& entry, const std::wstring& target, const Blob* const* libraries,
                          const std::wstring* names, uint32_t count, std::unique_ptr<Blob>& out) {
    if (!backend) {
        return;
    }
    std::unique_ptr<DxcBackend::Linker> linker;
    int32_t hr = backend->createLinker(linker);
    if (hr < 0 || !linker) {
        fprintf(stderr, "DxcCreateInstance(DxcLinker) failed with error code 0x%lX.\n", (unsigned long)uint32_t(hr));
        return;
    }
    std::vector<std::wstring> libraryNames;
    for (uint32_t i = 0; i < count; i++) {
        hr = linker->registerLibrary(names[i], *libraries[i]);
        if (hr < 0) {
            fprintf(stderr, "RegisterLibrary failed with error code 0x%lX.\n", (unsigned long)uint32_t(hr));
            return;
        }
        libraryNames.push_back(names[i]);
    }
    std::unique_ptr<DxcBackend::OperationResult> result;
    linker->link(entry, target, libraryNames, result);
    if (!result) {
        throw std::runtime_error("Failed to get shader compiler error");
    }
    checkResult(*result);
    result->getResult(out);
}

std::span<const uint8_t> ShaderCompiler::prebuiltLibrary(Library) {
    // DXIL is Direct3D 12 only: the program carries no DXIL libraries here.
    return {};
}

// Returns false when a part is missing and leaves out unchanged then; errors in the shader source
// itself arrive as exceptions from compile or link.
bool ShaderCompiler::buildRasterShader(const std::string& source, const std::wstring& entry,
                                       const std::wstring& target, const char* entryName, const char* libraryName,
                                       Library library, std::vector<uint8_t>& out) {
    if (!backend || !compilerCreated || !utilsCreated) {
        return false;
    }
    const std::span<const uint8_t> prebuilt = prebuiltLibrary(library);
    std::unique_ptr<Blob> prebuiltBlob;
    // The return code is not looked at here: a missing blob shows up in the null check after the
    // compile.
    backend->createBlobFromPinned(prebuilt.data(), uint32_t(prebuilt.size()), 0, prebuiltBlob);
    std::unique_ptr<Blob> compiled;
    // The linker takes libraries as input, so the source is built for a library target first and
    // the caller's real target is applied in the link call below.
    compile(source, entry, L"lib_6_3", rhi::RenderShaderFormat::DXIL, compiled);
    if (!compiled || !prebuiltBlob) {
        return false;
    }
    const Blob* libraries[2] = {compiled.get(), prebuiltBlob.get()};
    // Each char is widened on its own with no decoding, so the names have to be plain ASCII.
    const std::wstring names[2] = {std::wstring(entryName, entryName + std::strlen(entryName)),
                                   std::wstring(libraryName, libraryName + std::strlen(libraryName))};
    std::unique_ptr<Blob> linked;
    link(entry, target, libraries, names, 2, linked);
    if (!linked) {
        return false;
    }
    const auto* bytes = static_cast<const uint8_t*>(linked->data());
    // The bytes are copied because the linked blob is destroyed when this function returns.
    out.assign(bytes, bytes + linked->size());
    return true;
}

}  // namespace Prism
