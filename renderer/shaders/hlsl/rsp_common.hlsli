// Shared helpers of the RSP vertex programs. Matrices are 16 floats row by row (element
// [r][c] at float 4r + c), read as four float4 rows; vectors are row vectors multiplied on
// the left, so translation sits in row 3.

float4 rowTimesMatrix(float4 v, StructuredBuffer<float4> matrices, uint index) {
    const uint base = index * 4;
    return v.x * matrices[base] + v.y * matrices[base + 1] + v.z * matrices[base + 2] + v.w * matrices[base + 3];
}

// Component r of the result is the dot product of row r of the matrix's upper 3x3 with v.
float3 turnByMatrix(float3 v, StructuredBuffer<float4> matrices, uint index) {
    const uint base = index * 4;
    return float3(dot(matrices[base].xyz, v), dot(matrices[base + 1].xyz, v), dot(matrices[base + 2].xyz, v));
}

float3 normalizeIfNonZero(float3 v) {
    const float len = length(v);
    return len > 0.0 ? v / len : v;
}
