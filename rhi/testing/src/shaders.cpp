/*
 * Pairs each embedded shader array with its size in bytes and the name of its entry point, the
 * three values that a caller passes on to the device's createShader.
 */
#include "rhi_testing/shaders.h"

#include "compute_scale_comp.h"
#include "solid_color_frag.h"
#include "solid_color_vert.h"
#include "texture_read_comp.h"

namespace rhi_testing {

ShaderCode computeScaleShader() {
    return {compute_scale_comp, sizeof(compute_scale_comp), "CSMain"};
}

ShaderCode textureReadShader() {
    return {texture_read_comp, sizeof(texture_read_comp), "CSMain"};
}

ShaderCode solidColorVertexShader() {
    return {solid_color_vert, sizeof(solid_color_vert), "VSMain"};
}

ShaderCode solidColorPixelShader() {
    return {solid_color_frag, sizeof(solid_color_frag), "PSMain"};
}

}  // namespace rhi_testing
