// Screen-position corrections a display list made after its vertex loads, one thread per
// modification of two words: w0 = vertex << 1 | (1 for depth), w1 = the value. A vertex
// past the end of the screen-position buffer is left alone.

struct RSPModifyCB {
    uint modifyCount;
};

[[vk::push_constant]] ConstantBuffer<RSPModifyCB> gConstants;

Buffer<uint> srcModifyPos : register(t1);
RWStructuredBuffer<float4> screenPos : register(u2);

[numthreads(64, 1, 1)]
void CSMain(uint3 id : SV_DispatchThreadID) {
    if (id.x >= gConstants.modifyCount) {
        return;
    }
    const uint w0 = srcModifyPos[2 * id.x];
    const uint w1 = srcModifyPos[2 * id.x + 1];
    const uint vertex = w0 >> 1;
    uint length, stride;
    screenPos.GetDimensions(length, stride);
    if (vertex >= length) {
        return;
    }
    if ((w0 & 1) != 0) {
        screenPos[vertex].z = float(w1) / 65536.0;
    } else {
        screenPos[vertex].x = float(int(w1) >> 16) / 4.0;
        screenPos[vertex].y = float(int(w1 << 16) >> 16) / 4.0;
    }
}
