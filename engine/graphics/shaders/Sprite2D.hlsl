// The 2D renderer's shaders: vertex shader 0 and pixel shaders 0-4.
#include "Common.hlsli"

// c0 = (C11, C12, C31, C32), c1 = (C21, C22, depth, 1): the transform times the projection.
cbuffer vscbSprite : register(b0)
{
    float4 g_transform[2];
};

Texture2D texture0 : register(t0);
SamplerState sampler0 : register(s0);

struct VSInput2D
{
    float2 position : POSITION;
    float2 uv : TEXCOORD0;
    float4 color : COLOR0;
};

VSOutput2D VS(VSInput2D input)
{
    VSOutput2D output;
    output.position.xy = g_transform[0].zw + input.position.x * g_transform[0].xy + input.position.y * g_transform[1].xy;
    output.position.zw = g_transform[1].zw;
    output.uv = input.uv;
    output.color = input.color;
    return output;
}

// 0: the vertex colour.
float4 PS_Shape(VSOutput2D input) : SV_TARGET
{
    return input.color;
}

// 1: no colour at all; only the stencil is written.
void PS_ShapeStencil(VSOutput2D input)
{
}

// 2: texture times vertex colour.
float4 PS_Textured(VSOutput2D input) : SV_TARGET
{
    return texture0.Sample(sampler0, input.uv) * input.color;
}

// 3: no colour; the texture's transparent parts are left out of the stencil.
void PS_TexturedStencil(VSOutput2D input)
{
    clip(texture0.Sample(sampler0, input.uv).a - 0.5);
}

// 4: single-channel textures: the vertex colour with its alpha scaled by the texture's alpha.
float4 PS_AlphaTextured(VSOutput2D input) : SV_TARGET
{
    float4 color = input.color;
    color.a *= texture0.Sample(sampler0, input.uv).a;
    return color;
}
