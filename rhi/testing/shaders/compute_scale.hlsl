// out[i] = in[i] * multiplier + i
[[vk::binding(0, 0)]] RWStructuredBuffer<uint> gOutput;
[[vk::binding(1, 0)]] StructuredBuffer<uint> gInput;

struct Constants {
    uint multiplier;
    uint count;
};
[[vk::push_constant]] ConstantBuffer<Constants> gConstants;

[numthreads(64, 1, 1)]
void CSMain(uint3 id : SV_DispatchThreadID) {
    if (id.x < gConstants.count) {
        gOutput[id.x] = gInput[id.x] * gConstants.multiplier + id.x;
    }
}
