// Writes a given luminance into the average-luminance image.

struct HistogramSetCB {
    float luminanceValue;
};

[[vk::push_constant]] ConstantBuffer<HistogramSetCB> gConstants;
RWTexture2D<float> LuminanceOutput : register(u1);

[numthreads(1, 1, 1)]
void CSMain() {
    LuminanceOutput[uint2(0, 0)] = gConstants.luminanceValue;
}
