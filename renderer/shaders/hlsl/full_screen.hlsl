// One triangle covering the whole target, drawn with three vertices and no vertex input.
// TEXCOORD0 runs from 0 to 1 across the target, (0, 0) at its top-left corner (clip-space
// y points down in Vulkan).

struct VSOutput {
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
};

VSOutput VSMain(uint vertexId : SV_VertexID) {
    VSOutput output;
    output.uv = float2((vertexId << 1) & 2, vertexId & 2);
    output.position = float4(output.uv * 2.0 - 1.0, 0.0, 1.0);
    return output;
}
