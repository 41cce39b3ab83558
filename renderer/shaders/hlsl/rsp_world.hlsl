// World-space positions, normals and motion of every new vertex of an interpolated
// workload, one thread per vertex.
#include "rsp_common.hlsli"

struct RSPWorldCB {
    uint vertexStart;
    uint vertexCount;
    float prevFrameWeight;
    float curFrameWeight;
};

[[vk::push_constant]] ConstantBuffer<RSPWorldCB> gConstants;

Buffer<float> srcPos : register(t1);
Buffer<float> srcVel : register(t2);
Buffer<int> srcNorm : register(t3);
Buffer<uint> srcIndices : register(t4);
StructuredBuffer<float4> worldMats : register(t5);
StructuredBuffer<float4> invTWorldMats : register(t6);
StructuredBuffer<float4> prevWorldMats : register(t7);
RWStructuredBuffer<float4> dstPos : register(u8);
RWStructuredBuffer<float4> dstNorm : register(u9);
RWStructuredBuffer<float4> dstVel : register(u10);

[numthreads(64, 1, 1)]
void CSMain(uint3 id : SV_DispatchThreadID) {
    if (id.x >= gConstants.vertexCount) {
        return;
    }
    const uint v = gConstants.vertexStart + id.x;
    const uint m = srcIndices[v];
    const float3 p = float3(srcPos[3 * v], srcPos[3 * v + 1], srcPos[3 * v + 2]);
    const float3 u = float3(srcVel[3 * v], srcVel[3 * v + 1], srcVel[3 * v + 2]);
    const float4 world = rowTimesMatrix(float4(p - (1.0 - gConstants.curFrameWeight) * u, 1.0), worldMats, m);
    const float3 n = float3(srcNorm[4 * v], srcNorm[4 * v + 1], srcNorm[4 * v + 2]);
    float4 normal = float4(0.0, 0.0, 0.0, 1.0);
    if (any(n != 0.0)) {
        normal = float4(normalize(rowTimesMatrix(float4(n, 0.0), invTWorldMats, m).xyz), 1.0);
    }
    const float4 prev = rowTimesMatrix(float4(p - (1.0 - gConstants.prevFrameWeight) * u, 1.0), prevWorldMats, m);
    dstPos[v] = world;
    dstNorm[v] = normal;
    dstVel[v] = world - prev;
}
