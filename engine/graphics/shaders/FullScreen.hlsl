// The full-screen triangle: vertex shader 1, the resolve passes (pixel shaders 5-10) and the
// plain composition copy (pixel shader 23).
//
// SAMPLES 1 samples texture0; 2 and 4 average the samples of a multisampled texture0.
// LINEARIZE raises the result to 2.2.
#include "Common.hlsli"

#ifndef SAMPLES
#define SAMPLES 1
#endif

// Vertex ids 0, 1, 2 give (-1, -1), (-1, 3), (3, -1): uv (0, 0) is the viewport's top left.
VSOutput2D VS(uint id : SV_VertexID)
{
    const float t = (float)(id >> 1);
    const float s = (float)(id & 1);
    VSOutput2D output;
    output.position = float4(4.0 * t - 1.0, 4.0 * s - 1.0, 0.0, 1.0);
    output.uv = float2(2.0 * t, 1.0 - 2.0 * s);
    output.color = float4(1.0, 1.0, 1.0, 1.0);
    return output;
}

#if SAMPLES == 1
Texture2D texture0 : register(t0);
#else
Texture2DMS<float4, SAMPLES> texture0 : register(t0);
#endif
SamplerState sampler0 : register(s0);

float4 PS(VSOutput2D input) : SV_TARGET
{
#if SAMPLES == 1
    float3 color = texture0.Sample(sampler0, input.uv).rgb;
#else
    const int2 pixel = int2(input.position.xy);
    float3 color = texture0.Load(pixel, 0).rgb;
    [unroll] for (int i = 1; i < SAMPLES; ++i)
    {
        color += texture0.Load(pixel, i).rgb;
    }
    color /= SAMPLES;
#endif
#ifdef LINEARIZE
    color = PowAbs(color, 2.2);
#endif
    return float4(color, 1.0);
}

#if SAMPLES == 1
// 23: the 3D image into the scene, back to display gamma; alpha is left as the target has it.
float3 PS_Compose(VSOutput2D input) : SV_TARGET
{
    return PowAbs(texture0.Sample(sampler0, input.uv).rgb, 0.454545);
}
#endif
