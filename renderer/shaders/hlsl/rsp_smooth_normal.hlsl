// Smoothed world normals: for each index slot of the range, the normalised sum of the
// area-weighted normals of every triangle of the range with a corner at the same world
// position. Where that sum vanishes, the vertex's own normal (the signed bytes that lit
// vertices carry in their colour) is kept.

struct RSPSmoothNormalCB {
    uint indexStart;
    uint indexCount;  // three per triangle
};

[[vk::push_constant]] ConstantBuffer<RSPSmoothNormalCB> gConstants;
StructuredBuffer<float4> srcWorldPos : register(t1);
StructuredBuffer<uint> srcCol : register(t2);
StructuredBuffer<uint> srcFaceIndices : register(t3);
RWStructuredBuffer<float4> dstWorldNorm : register(u4);

float3 unpackNormal(uint color) {
    const int3 bytes = int3(int(color << 24) >> 24, int(color << 16) >> 24, int(color << 8) >> 24);
    return float3(bytes) / 127.0;
}

[numthreads(64, 1, 1)]
void CSMain(uint3 id : SV_DispatchThreadID) {
    if (id.x >= gConstants.indexCount) {
        return;
    }
    const uint slot = gConstants.indexStart + id.x;
    const uint vertexIndex = srcFaceIndices[slot];
    const float3 position = srcWorldPos[vertexIndex].xyz;
    float3 sum = 0.0;
    const uint faceCount = gConstants.indexCount / 3;
    for (uint face = 0; face < faceCount; face++) {
        const uint first = gConstants.indexStart + face * 3;
        const float3 a = srcWorldPos[srcFaceIndices[first]].xyz;
        const float3 b = srcWorldPos[srcFaceIndices[first + 1]].xyz;
        const float3 c = srcWorldPos[srcFaceIndices[first + 2]].xyz;
        if (all(a == position) || all(b == position) || all(c == position)) {
            sum += cross(b - a, c - a);
        }
    }
    const float len = length(sum);
    float3 normal = len > 0.0 ? sum / len : unpackNormal(srcCol[vertexIndex]);
    dstWorldNorm[slot] = float4(normal, 0.0);
}
