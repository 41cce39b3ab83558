/*
 * Finds an embedded shader by exact name with a linear search, or returns null.
 */
#include "prism/shaders/shader_blobs.h"

namespace Prism {

const ShaderBlob* findShaderBlob(std::string_view name) {
    for (const ShaderBlob& blob : shaderBlobs()) {
        if (name == blob.name) {
            return &blob;
        }
    }
    return nullptr;
}

}  // namespace Prism
