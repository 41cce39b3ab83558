// The vertex depth test: one vertex's screen position against the depth drawn so far. When
// the vertex is not hidden, the faces after the test are copied into the output index list;
// when it is hidden (or off the target), they are written as vertex 0 three times, which
// draws nothing. One thread: the lists are short.

struct RSPVertexTestZCB {
    float2 resolutionScale;
    uint vertexIndex;
    uint srcIndexStart;
    uint dstIndexStart;
    uint indexCount;
};

[[vk::push_constant]] ConstantBuffer<RSPVertexTestZCB> gConstants;

StructuredBuffer<float4> screenPos : register(t1);
StructuredBuffer<uint> srcFaceIndices : register(t2);
RWStructuredBuffer<uint> dstFaceIndices : register(u3);
#if MULTISAMPLED
Texture2DMS<float> gBackgroundDepth : register(t2, space1);
#else
Texture2D<float> gBackgroundDepth : register(t2, space1);
#endif

[numthreads(1, 1, 1)]
void CSMain() {
    uint positionCount, positionStride;
    screenPos.GetDimensions(positionCount, positionStride);
    uint srcCount, srcStride;
    srcFaceIndices.GetDimensions(srcCount, srcStride);
    uint dstCount, dstStride;
    dstFaceIndices.GetDimensions(dstCount, dstStride);

    bool visible = false;
    if (gConstants.vertexIndex < positionCount) {
        const float4 position = screenPos[gConstants.vertexIndex];
        const int2 pixel = int2(floor(position.xy * gConstants.resolutionScale));
        uint width, height;
#if MULTISAMPLED
        uint samples;
        gBackgroundDepth.GetDimensions(width, height, samples);
#else
        gBackgroundDepth.GetDimensions(width, height);
#endif
        if (pixel.x >= 0 && pixel.y >= 0 && uint(pixel.x) < width && uint(pixel.y) < height) {
#if MULTISAMPLED
            const float depth = gBackgroundDepth.Load(pixel, 0);
#else
            const float depth = gBackgroundDepth.Load(int3(pixel, 0));
#endif
            visible = position.z <= depth;
        }
    }

    for (uint i = 0; i < gConstants.indexCount; i++) {
        const uint src = gConstants.srcIndexStart + i;
        const uint dst = gConstants.dstIndexStart + i;
        if (dst >= dstCount) {
            break;
        }
        dstFaceIndices[dst] = (visible && src < srcCount) ? srcFaceIndices[src] : 0u;
    }
}
