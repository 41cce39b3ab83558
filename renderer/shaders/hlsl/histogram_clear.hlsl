// Zeroes the 64 bins of the luminance histogram (one group of 64 threads).

RWByteAddressBuffer LuminanceHistogram : register(u0);

[numthreads(8, 8, 1)]
void CSMain(uint3 group : SV_GroupID, uint index : SV_GroupIndex) {
    if (all(group == uint3(0, 0, 0))) {
        LuminanceHistogram.Store(index * 4, 0);
    }
}
