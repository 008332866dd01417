// Shared declarations of the built-in shaders.

#ifndef ZARNET_SHADERS_COMMON_HLSLI
#define ZARNET_SHADERS_COMMON_HLSLI

// What every 2D and full-screen vertex shader hands to its pixel shader.
struct VSOutput2D
{
    float4 position : SV_POSITION;
    float2 uv : TEXCOORD0;
    float4 color : COLOR0;
};

// A point as a row vector times a matrix whose four rows are stored as the CPU holds them.
float4 MulRows(float4 p, float4 row0, float4 row1, float4 row2, float4 row3)
{
    return p.x * row0 + p.y * row1 + p.z * row2 + p.w * row3;
}

// |c| raised to the power e, as exp2(e * log2|c|).
float3 PowAbs(float3 c, float e)
{
    return exp2(e * log2(abs(c)));
}

#endif
