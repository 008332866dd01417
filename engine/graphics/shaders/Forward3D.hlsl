// The forward renderer's shaders: meshes with per-vertex lighting (vertex 5), billboards
// (vertex 6), lines (vertex 7) and their pixel shaders 20-22.
#include "Common.hlsli"
#include "Mesh3D.hlsli"

struct ForwardLight
{
    float3 position;
    uint type;
    float4 diffuseColor;
    float4 attenuation;
};

cbuffer vscbMesh0 : register(b0)
{
    float4 g_viewProjectionMatrix[4];
    float4 g_ambientColor;
    ForwardLight g_lights[4];
};

float4 ToClip(float4 p)
{
    return MulRows(p, g_viewProjectionMatrix[0], g_viewProjectionMatrix[1], g_viewProjectionMatrix[2], g_viewProjectionMatrix[3]);
}

struct ForwardOutput
{
    float4 position : SV_POSITION;
    float3 worldPosition : TEXCOORD0;
    float4 color : TEXCOORD1;
    float2 uv : TEXCOORD2;
};

float LightTerm(ForwardLight light, float3 P, float3 N)
{
    if (light.type != 0)
    {
        const float3 v = light.position - P;
        const float q = dot(v, v);
        const float a = 1.0 / (light.attenuation.x + light.attenuation.y * sqrt(q) + light.attenuation.z * q);
        return saturate(dot(v / sqrt(q), N)) * a;
    }
    return saturate(dot(N, light.position));
}

ForwardOutput VS_Mesh(MeshInput input)
{
    const float4 P = WorldPosition(input);
    const float3 N = normalize(WorldNormal(input));
    float3 light = g_ambientColor.rgb;
    light += LightTerm(g_lights[0], P.xyz, N) * g_lights[0].diffuseColor.rgb;
    light += LightTerm(g_lights[1], P.xyz, N) * g_lights[1].diffuseColor.rgb;
    light += LightTerm(g_lights[2], P.xyz, N) * g_lights[2].diffuseColor.rgb;
    light += LightTerm(g_lights[3], P.xyz, N) * g_lights[3].diffuseColor.rgb;
    ForwardOutput output;
    output.position = ToClip(P);
    output.worldPosition = P.xyz;
    output.color = float4(light * input.color.rgb, input.color.a * g_ambientColor.a);
    output.uv = input.uv;
    return output;
}

ForwardOutput VS_Billboard(MeshInput input)
{
    const float4 P = WorldPosition(input);
    ForwardOutput output;
    output.position = ToClip(P);
    output.worldPosition = P.xyz;
    output.color = float4(PowAbs(input.color.rgb, 2.2), input.color.a);
    output.uv = input.uv;
    return output;
}

struct LineInput
{
    float3 position : POSITION;
    float4 color : COLOR0;
};

struct LineOutput
{
    float4 position : SV_POSITION;
    float4 color : TEXCOORD0;
};

LineOutput VS_Line(LineInput input)
{
    LineOutput output;
    output.position = ToClip(float4(input.position, 1.0));
    output.color = float4(PowAbs(input.color.rgb, 2.2), input.color.a);
    return output;
}

cbuffer pscbMesh0 : register(b0)
{
    float3 g_cameraPosition;
    uint g_fogType;
    float4 g_fogParam;
    float4 g_fogColor;
};

Texture2D texture0 : register(t0);
SamplerState sampler0 : register(s0);

float4 ApplyFog(float4 c, float3 worldPosition)
{
    if (g_fogType == 0)
        return c;
    const float dist = length(g_cameraPosition - worldPosition);
    const float4 p = g_fogParam;
    float f;
    if (g_fogType == 1)
        f = saturate(p.x - p.y * dist);
    else if (g_fogType == 2)
        f = Exp(-p.x * dist);
    else if (g_fogType == 4)
        f = HeightFog(p, g_cameraPosition.y, worldPosition.y - g_cameraPosition.y, dist);
    else
        f = Exp(-(p.x * dist) * (p.x * dist));
    return float4(g_fogColor.rgb + f * (c.rgb - g_fogColor.rgb), c.a);
}

float4 PS_Mesh(ForwardOutput input) : SV_TARGET
{
    return ApplyFog(input.color, input.worldPosition);
}

float4 PS_MeshTextured(ForwardOutput input) : SV_TARGET
{
    return ApplyFog(input.color * texture0.Sample(sampler0, input.uv), input.worldPosition);
}

float4 PS_Line(LineOutput input) : SV_TARGET
{
    return input.color;
}
