// The luminance histogram: 64 bins of 32-bit counts. Bin 0 holds the (nearly) black pixels;
// bins 1 to 63 split log2(luminance) from minLuminance over the luminance range.

static const uint kHistogramBins = 64;
static const float3 kLuminanceWeights = float3(0.2125, 0.7154, 0.0721);
static const float kBlackLuminance = 0.005;

uint luminanceBin(float3 color, float minLuminance, float oneOverLuminanceRange) {
    const float luminance = dot(color, kLuminanceWeights);
    if (luminance < kBlackLuminance) {
        return 0;
    }
    const float t = saturate((log2(luminance) - minLuminance) * oneOverLuminanceRange);
    return uint(t * 62.0 + 1.0);
}
