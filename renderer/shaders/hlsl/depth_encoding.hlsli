// Depth in colour targets: a depth value travels through a colour render target as the
// 16-bit depth word it stands for (depth = word / 65535), laid out as a 16-bit RGBA5551
// colour pixel would be: red bits 15-11, green 10-6, blue 5-1, alpha bit 0.

float colorToDepth(float4 color) {
    const uint4 q = uint4(round(saturate(color) * float4(31.0, 31.0, 31.0, 1.0)));
    const uint word = (q.r << 11) | (q.g << 6) | (q.b << 1) | q.a;
    return float(word) / 65535.0;
}

float4 depthToColor(float depth) {
    const uint word = uint(round(saturate(depth) * 65535.0));
    return float4(float((word >> 11) & 31) / 31.0, float((word >> 6) & 31) / 31.0, float((word >> 1) & 31) / 31.0,
                  float(word & 1));
}
