// The deferred and shadow renderers' shaders: geometry (vertex 2, pixel 11 and 12), shadow
// depth (vertex 3, pixel 13), light accumulation (vertex 4, pixels 14-18 by FOG_TYPE) and
// finalize (pixel 19).
#include "Common.hlsli"
#include "Mesh3D.hlsli"

#ifndef FOG_TYPE
#define FOG_TYPE 0
#endif

// ---- Geometry and shadow passes ----

cbuffer vscbMesh0 : register(b0)
{
    float4 g_viewProjectionMatrix[4];
};

float4 ToClip(float4 p)
{
    return MulRows(p, g_viewProjectionMatrix[0], g_viewProjectionMatrix[1], g_viewProjectionMatrix[2], g_viewProjectionMatrix[3]);
}

struct GeometryOutput
{
    float4 position : SV_POSITION;
    float3 normal : TEXCOORD0;
    float3 worldPosition : TEXCOORD1;
    float4 color : TEXCOORD2;
    float2 uv : TEXCOORD3;
};

GeometryOutput VS_Geometry(MeshInput input)
{
    const float4 p = WorldPosition(input);
    GeometryOutput output;
    output.position = ToClip(p);
    output.normal = WorldNormal(input);
    output.worldPosition = p.xyz;
    output.color = input.color;
    output.uv = input.uv;
    return output;
}

cbuffer pscbMesh0 : register(b0)
{
    float4 cameraPosition;
};

Texture2D texture0 : register(t0);
SamplerState sampler0 : register(s0);

struct GBufferOutput
{
    float4 albedo : SV_TARGET0;
    float distance : SV_TARGET1;
    float4 normal : SV_TARGET2;
};

GBufferOutput PS_Geometry(GeometryOutput input)
{
    GBufferOutput output;
    output.albedo = input.color;
    output.distance = length(cameraPosition.xyz - input.worldPosition);
    output.normal = float4(normalize(input.normal), 1.0);
    return output;
}

// Texels with alpha below one half leave holes.
GBufferOutput PS_GeometryTextured(GeometryOutput input)
{
    const float4 t = texture0.Sample(sampler0, input.uv);
    clip(t.a - 0.5);
    GBufferOutput output = PS_Geometry(input);
    output.albedo = t * input.color;
    return output;
}

struct ShadowOutput
{
    float4 position : SV_POSITION;
    float4 clip : TEXCOORD0;
};

ShadowOutput VS_Shadow(MeshInput input)
{
    ShadowOutput output;
    output.position = ToClip(WorldPosition(input));
    output.clip = output.position;
    return output;
}

// Depth only.
void PS_Shadow(ShadowOutput input)
{
}

// ---- Light accumulation ----

cbuffer vscbLightAccumulation : register(b0)
{
    float4 g_viewMatrix[4];
    float g_tanHalfFOV;
    float g_viewAspect;
    // Zero for a perspective camera; an orthographic one's view-bounds centre.
    float2 g_rayOffset;
};

struct LightingOutput
{
    float4 position : SV_POSITION;
    float2 uv : TEXCOORD0;
    float3 ray : TEXCOORD1;
};

// The full-screen triangle, with the world-space view ray through each corner. For an
// orthographic camera the ray is the pixel's offset from the eye in the view plane plus the
// viewing direction (the pixel shader takes the direction off again).
LightingOutput VS_Lighting(uint id : SV_VertexID)
{
    const float t = (float)(id >> 1);
    const float s = (float)(id & 1);
    LightingOutput output;
    output.position = float4(4.0 * t - 1.0, 4.0 * s - 1.0, 0.0, 1.0);
    output.uv = float2(2.0 * t, 1.0 - 2.0 * s);
    const float4 r = float4(output.position.x * g_tanHalfFOV * g_viewAspect + g_rayOffset.x,
                            output.position.y * g_tanHalfFOV + g_rayOffset.y, 1.0, 1.0);
    output.ray = float3(dot(g_viewMatrix[0], r), dot(g_viewMatrix[1], r), dot(g_viewMatrix[2], r));
    return output;
}

struct LightBlock
{
    float4 position;
    float4 diffuseColor;
    float4 attenuation;
};

cbuffer pscbLightAccumulation : register(b0)
{
    LightBlock g_lights[128];
    float4 g_ambientColor;
    float3 g_cameraPosition;
    uint g_numberOfDirectionalLights;
    uint g_numberOfLights;
    // An orthographic camera's unit viewing direction; zero for a perspective camera.
    float3 g_orthographicForward;
    float4 g_fogParam;
    uint g_hasShadowLight;
    float3 g_shadowLightNormal;
    float4 g_lightViewProjectionMatrix[4];
    float2 g_shadowTextureUVDelta;
    float2 g_lightingPadding2;
};

Texture2D textureDepth : register(t0);
Texture2D textureNormal : register(t1);
// A one-channel texture: the comparison gives one value.
Texture2D<float> textureShadow : register(t2);
// The blocks of g_lights again, three float4 each: the device runs a loop over this buffer far
// faster than one over the constant buffer's array.
Buffer<float4> g_lightTable : register(t3);
SamplerState samplerPoint : register(s0);
SamplerState samplerPoint1 : register(s1);
SamplerComparisonState samplerBorder : register(s2);

// One shadow comparison tap: 1 lit, 0 shadowed.
float ShadowTap(float2 uv, float depth)
{
    return textureShadow.SampleCmpLevelZero(samplerBorder, uv, depth);
}

float4 PS_Lighting(LightingOutput input) : SV_TARGET
{
#if FOG_TYPE == 0
    const float3 N = textureNormal.Sample(samplerPoint1, input.uv).xyz;
#else
    const float3 N = textureNormal.Sample(samplerPoint, input.uv).xyz;
#endif
    const float d = textureDepth.Sample(samplerPoint, input.uv).x;
    float3 D = normalize(input.ray);
    float3 P = g_cameraPosition + D * d;
    if (dot(g_orthographicForward, g_orthographicForward) > 0.0)
    {
        // Parallel rays: the stored distance is from the eye, so the depth along the view is
        // what is left of it after the pixel's offset in the view plane.
        const float3 offset = input.ray - g_orthographicForward;
        const float along = sqrt(max(d * d - dot(offset, offset), 0.0));
        P = g_cameraPosition + offset + g_orthographicForward * along;
        const float3 fromEye = P - g_cameraPosition;
        const float length2 = dot(fromEye, fromEye);
        D = length2 > 0.0 ? fromEye * rsqrt(length2) : g_orthographicForward;
    }

    float3 sum = float3(0.0, 0.0, 0.0);
    [loop]
    for (uint i = 0; i < g_numberOfDirectionalLights; ++i)
    {
        const float3 direction = g_lightTable.Load(int(3 * i)).xyz;
        const float3 colour = g_lightTable.Load(int(3 * i + 1)).rgb;
        sum += saturate(dot(N, direction)) * colour;
    }
    [loop]
    for (uint j = g_numberOfDirectionalLights; j < g_numberOfLights; ++j)
    {
        const float3 position = g_lightTable.Load(int(3 * j)).xyz;
        const float3 colour = g_lightTable.Load(int(3 * j + 1)).rgb;
        const float3 attenuation = g_lightTable.Load(int(3 * j + 2)).xyz;
        const float3 v = position - P;
        // A point on the light itself, or an attenuation that reaches zero, would divide by zero.
        const float q = max(dot(v, v), 1e-12);
        const float a = 1.0 / max(attenuation.x + attenuation.y * sqrt(q) + attenuation.z * q, 1e-6);
        sum += colour * saturate(dot(v * rsqrt(q), N)) * a;
    }

    if (g_hasShadowLight != 0)
    {
        const float4 c = MulRows(float4(P + N * 0.0625, 1.0), g_lightViewProjectionMatrix[0], g_lightViewProjectionMatrix[1],
                                 g_lightViewProjectionMatrix[2], g_lightViewProjectionMatrix[3]);
        const float3 ndc = c.xyz / c.w;
        const float2 shadowUV = float2(ndc.x * 0.5 + 0.5, 1.0 - (ndc.y * 0.5 + 0.5));
        const float2 delta = g_shadowTextureUVDelta;
        const float s = 0.125 * (ShadowTap(shadowUV + float2(-delta.x, -delta.y), ndc.z) +
                                 ShadowTap(shadowUV + float2(delta.x, -delta.y), ndc.z) +
                                 ShadowTap(shadowUV + float2(-delta.x, delta.y), ndc.z) +
                                 ShadowTap(shadowUV + float2(delta.x, delta.y), ndc.z));
        const float k = dot(g_shadowLightNormal, N);
        const float w = k * k < 0.25 ? 4.0 * k * k : 1.0;
        sum *= w * s + 0.5;
    }

    const float4 p = g_fogParam;
#if FOG_TYPE == 1
    const float f = saturate(p.x - p.y * d);
#elif FOG_TYPE == 2
    const float f = Exp(-p.x * d);
#elif FOG_TYPE == 3
    const float f = Exp(-(p.x * d) * (p.x * d));
#elif FOG_TYPE == 4
    const float f = HeightFog(p, g_cameraPosition.y, d * D.y, d);
#else
    const float f = 1.0;
#endif
    return float4(sum + g_ambientColor.rgb, f);
}

// ---- Finalize ----

cbuffer pscbFinalize : register(b0)
{
    float4 fogColor;
};

Texture2D textureAlbedo : register(t0);
Texture2D textureLightAccumulation : register(t1);
SamplerState samplerLinear : register(s1);

// Albedo times light, fogged; the luma goes into alpha for the edge filter.
float4 PS_Finalize(VSOutput2D input) : SV_TARGET
{
    const float4 A = textureAlbedo.Sample(samplerPoint, input.uv);
    clip(A.a == 0.0 ? -1.0 : 1.0);
    const float4 L = textureLightAccumulation.Sample(samplerLinear, input.uv);
    const float3 c = fogColor.rgb + L.a * (L.rgb * A.rgb - fogColor.rgb);
    return float4(c, sqrt(dot(c, float3(0.299, 0.587, 0.114))));
}
