// A post effect for the tests: the frame's colours inverted, then multiplied by a tint.
cbuffer Tint : register(b0)
{
    float4 g_tint;
};

Texture2D texture0 : register(t0);
SamplerState sampler0 : register(s0);

struct VSOutput
{
    float4 position : SV_POSITION;
    float2 uv : TEXCOORD0;
    float4 color : COLOR0;
};

float4 PS(VSOutput input) : SV_TARGET
{
    return float4((1.0 - texture0.Sample(sampler0, input.uv).rgb) * g_tint.rgb, 1.0);
}
