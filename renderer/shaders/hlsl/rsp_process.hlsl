// The RSP vertex process: transform, lighting, texture-coordinate generation, fog and the
// viewport mapping of every new vertex of a workload, one thread per vertex. Blends the
// inputs back by their deltas at weight (1 - curFrameWeight).
#include "rsp_common.hlsli"

struct RSPProcessCB {
    uint vertexStart;
    uint vertexCount;
    float prevFrameWeight;
    float curFrameWeight;
};

[[vk::push_constant]] ConstantBuffer<RSPProcessCB> gConstants;

Buffer<float> srcPos : register(t1);
Buffer<float> srcVel : register(t2);
Buffer<float> srcTc : register(t3);
Buffer<float> srcTcVel : register(t4);
Buffer<uint> srcCol : register(t5);
Buffer<int> srcNorm : register(t6);
Buffer<uint> srcViewProjIndices : register(t7);
Buffer<uint> srcWorldIndices : register(t8);
Buffer<uint> srcFogIndices : register(t9);
Buffer<uint> srcLightIndices : register(t10);
Buffer<uint> srcLightCounts : register(t11);
Buffer<uint> srcLookAtIndices : register(t12);
// The tables are packed records of 32-bit words: viewports 6 (scale, translate), fog 2
// (mul, offset), lights 12 (posDir, col, colc, kc, kl, kq), lookAts 6 (x, y).
StructuredBuffer<float> rspViewportVector : register(t13);
StructuredBuffer<float> rspFogVector : register(t14);
StructuredBuffer<float> rspLightVector : register(t15);
StructuredBuffer<float> rspLookAtVector : register(t16);
StructuredBuffer<float4> viewProjTransforms : register(t17);
StructuredBuffer<float4> worldTransforms : register(t18);
RWStructuredBuffer<float4> dstPos : register(u19);
RWStructuredBuffer<float2> dstTc : register(u20);
RWStructuredBuffer<float4> dstCol : register(u21);

float3 tableFloat3(StructuredBuffer<float> table, uint first) {
    return float3(table[first], table[first + 1], table[first + 2]);
}

[numthreads(64, 1, 1)]
void CSMain(uint3 id : SV_DispatchThreadID) {
    if (id.x >= gConstants.vertexCount) {
        return;
    }
    const uint v = gConstants.vertexStart + id.x;
    const float back = 1.0 - gConstants.curFrameWeight;
    const uint vp = srcViewProjIndices[v];
    const uint w = srcWorldIndices[v];

    const float3 n = float3(srcNorm[4 * v], srcNorm[4 * v + 1], srcNorm[4 * v + 2]) * (1.0 / 127.0);
    const float3 rawPos = float3(srcPos[3 * v], srcPos[3 * v + 1], srcPos[3 * v + 2]);
    const float3 p = rawPos - back * float3(srcVel[3 * v], srcVel[3 * v + 1], srcVel[3 * v + 2]);
    float4 clip = rowTimesMatrix(rowTimesMatrix(float4(p, 1.0), worldTransforms, w), viewProjTransforms, vp);

    float alpha;
    const uint fogIndex = srcFogIndices[v];
    if (fogIndex > 0) {
        const uint fog = (fogIndex - 1) * 2;
        alpha = clamp((max(clip.z, 0.0) / clip.w * rspFogVector[fog] + rspFogVector[fog + 1]) / 255.0, 0.0, 1.0);
    } else {
        alpha = float(srcCol[4 * v + 3]) / 255.0;
    }

    float2 tc = float2(srcTc[2 * v], srcTc[2 * v + 1]);
    const uint lookAtWord = srcLookAtIndices[v];
    if ((lookAtWord & 1) == 0) {
        tc -= back * float2(srcTcVel[2 * v], srcTcVel[2 * v + 1]);
    } else {
        const uint lookAt = (lookAtWord >> 2) * 6;
        const float3 x = normalizeIfNonZero(turnByMatrix(tableFloat3(rspLookAtVector, lookAt), worldTransforms, w));
        const float3 y = normalizeIfNonZero(turnByMatrix(tableFloat3(rspLookAtVector, lookAt + 3), worldTransforms, w));
        const float2 d = clamp(float2(dot(n, x), dot(n, y)), -1.0, 1.0);
        const float2 g = (lookAtWord & 2) == 0 ? (d + 1.0) * 512.0 : acos(-d) * 325.9493103027344;
        tc = tc * (1.0 / 65536.0) * g;
    }

    float3 rgb;
    const uint lightCount = srcLightCounts[v];
    if (lightCount == 0) {
        rgb = float3(srcCol[4 * v], srcCol[4 * v + 1], srcCol[4 * v + 2]) / 255.0;
    } else {
        const uint first = srcLightIndices[v];
        const uint last = first + lightCount - 1;
        float3 acc = tableFloat3(rspLightVector, last * 12 + 3);
        for (uint k = first; k < last; k++) {
            const uint light = k * 12;
            const float3 posDir = tableFloat3(rspLightVector, light);
            const float3 color = tableFloat3(rspLightVector, light + 3);
            const uint kc = asuint(rspLightVector[light + 9]);
            if (kc == 0) {
                const float3 d = normalizeIfNonZero(turnByMatrix(posDir, worldTransforms, w));
                acc += color * max(dot(n, d), 0.0);
            } else {
                const uint kl = asuint(rspLightVector[light + 10]);
                const uint kq = asuint(rspLightVector[light + 11]);
                const float3 q = rowTimesMatrix(float4(rawPos, 1.0), worldTransforms, w).xyz;
                float3 e = posDir - q;
                const float dist = sqrt(e.x * e.x + e.y * e.y + 2.0 * e.z * e.z);
                if (dist > 0.0) {
                    e /= dist;
                }
                e = turnByMatrix(e, worldTransforms, w);
                const float s = clamp(4.0 * dot(n, e), 0.0, 1.0);
                const float den = float(kc) / 16.0 + 0.5 + float(kl) / 32768.0 * dist + float(kq) / 524288.0 * dist * dist;
                const float a = fmod(1.0 / den, 1.0000009536743164);
                acc += color * s * a;
            }
        }
        rgb = min(acc, 1.0);
    }

    if (clip.w == 0.0) {
        clip.w = 0.000001;
    }
    const uint viewport = vp * 6;
    const float3 s = float3(clip.x / clip.w, clip.y / -clip.w, clip.z / clip.w) * tableFloat3(rspViewportVector, viewport) +
                     tableFloat3(rspViewportVector, viewport + 3);
    dstPos[v] = float4(s, clip.w);
    dstTc[v] = tc;
    dstCol[v] = float4(rgb, alpha);
}
