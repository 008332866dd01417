// Pixel shaders 24-26: the 3D image into the scene through a luma-based edge anti-aliasing
// filter (the FXAA 3.11 quality algorithm), then back to display gamma. The luma is read from
// the alpha channel, where the finalize pass put it.
//
// SEARCH_STEPS is the number of steps of the edge search on each side after the first one:
// 2, 7 and 11 make 14, 24 and 32 texture reads in all.
#include "Common.hlsli"

#ifndef SEARCH_STEPS
#define SEARCH_STEPS 2
#endif

cbuffer cbScreenInfo : register(b0)
{
    float4 screenSizeInv;
};

Texture2D texture0 : register(t0);
SamplerState sampler0 : register(s0);

static const float EdgeThreshold = 0.166;
static const float EdgeThresholdMin = 0.0833;
static const float SubpixelAmount = 0.75;

float LumaAt(float2 uv)
{
    return texture0.SampleLevel(sampler0, uv, 0.0).a;
}

float LumaAt(float2 uv, float2 offset)
{
    return LumaAt(uv + offset * screenSizeInv.xy);
}

// How far the search goes on its step: short steps near the pixel, long ones at the end.
float StepLength(int step)
{
    if (step == SEARCH_STEPS)
        return 8.0;
    if (step == SEARCH_STEPS - 1 && step > 1)
        return 4.0;
    return step == 1 ? 1.5 : 2.0;
}

float3 PS(VSOutput2D input) : SV_TARGET
{
    float2 pos = input.uv;
    const float4 rgbyM = texture0.SampleLevel(sampler0, pos, 0.0);
    const float lumaM = rgbyM.a;
    float lumaS = LumaAt(pos, float2(0.0, 1.0));
    const float lumaE = LumaAt(pos, float2(1.0, 0.0));
    float lumaN = LumaAt(pos, float2(0.0, -1.0));
    const float lumaW = LumaAt(pos, float2(-1.0, 0.0));

    const float rangeMax = max(max(lumaN, lumaW), max(lumaE, max(lumaS, lumaM)));
    const float rangeMin = min(min(lumaN, lumaW), min(lumaE, min(lumaS, lumaM)));
    const float range = rangeMax - rangeMin;
    if (range < max(EdgeThresholdMin, rangeMax * EdgeThreshold))
        return PowAbs(rgbyM.rgb, 0.454545);

    const float lumaNW = LumaAt(pos, float2(-1.0, -1.0));
    const float lumaSE = LumaAt(pos, float2(1.0, 1.0));
    const float lumaNE = LumaAt(pos, float2(1.0, -1.0));
    const float lumaSW = LumaAt(pos, float2(-1.0, 1.0));

    // Which way the edge runs, from second differences across it.
    const float lumaNS = lumaN + lumaS;
    const float lumaWE = lumaW + lumaE;
    const float lumaNESE = lumaNE + lumaSE;
    const float lumaNWNE = lumaNW + lumaNE;
    const float lumaNWSW = lumaNW + lumaSW;
    const float lumaSWSE = lumaSW + lumaSE;
    const float edgeHorz = abs(-2.0 * lumaW + lumaNWSW) + 2.0 * abs(-2.0 * lumaM + lumaNS) + abs(-2.0 * lumaE + lumaNESE);
    const float edgeVert = abs(-2.0 * lumaS + lumaSWSE) + 2.0 * abs(-2.0 * lumaM + lumaWE) + abs(-2.0 * lumaN + lumaNWNE);
    const bool horzSpan = edgeHorz >= edgeVert;

    // Sub-pixel aliasing amount from the 3 x 3 neighbourhood.
    const float subpixA = (lumaNS + lumaWE) * 2.0 + lumaNWSW + lumaNESE;
    const float subpixC = saturate(abs(subpixA / 12.0 - lumaM) / range);
    const float subpixF = (-2.0 * subpixC + 3.0) * subpixC * subpixC;

    if (!horzSpan)
    {
        lumaN = lumaW;
        lumaS = lumaE;
    }
    float lengthSign = horzSpan ? screenSizeInv.y : screenSizeInv.x;
    const float gradientN = lumaN - lumaM;
    const float gradientS = lumaS - lumaM;
    const bool pairN = abs(gradientN) >= abs(gradientS);
    const float gradient = max(abs(gradientN), abs(gradientS));
    if (pairN)
        lengthSign = -lengthSign;
    const float lumaNN = (pairN ? lumaN : lumaS) + lumaM;

    // Walk along the edge in both directions until its end is found.
    float2 posB = pos;
    if (horzSpan)
        posB.y += lengthSign * 0.5;
    else
        posB.x += lengthSign * 0.5;
    const float2 offNP = horzSpan ? float2(screenSizeInv.x, 0.0) : float2(0.0, screenSizeInv.y);
    float2 posN = posB - offNP;
    float2 posP = posB + offNP;
    const float gradientScaled = gradient * 0.25;
    const bool lumaMLTZero = lumaM - lumaNN * 0.5 < 0.0;
    float lumaEndN = LumaAt(posN) - lumaNN * 0.5;
    float lumaEndP = LumaAt(posP) - lumaNN * 0.5;
    bool doneN = abs(lumaEndN) >= gradientScaled;
    bool doneP = abs(lumaEndP) >= gradientScaled;
    [unroll] for (int step = 1; step <= SEARCH_STEPS; ++step)
    {
        if (!doneN)
            posN -= offNP * StepLength(step);
        if (!doneP)
            posP += offNP * StepLength(step);
        if (!doneN)
            lumaEndN = LumaAt(posN) - lumaNN * 0.5;
        if (!doneP)
            lumaEndP = LumaAt(posP) - lumaNN * 0.5;
        doneN = doneN || abs(lumaEndN) >= gradientScaled;
        doneP = doneP || abs(lumaEndP) >= gradientScaled;
    }

    const float dstN = horzSpan ? pos.x - posN.x : pos.y - posN.y;
    const float dstP = horzSpan ? posP.x - pos.x : posP.y - pos.y;
    const bool goodSpanN = (lumaEndN < 0.0) != lumaMLTZero;
    const bool goodSpanP = (lumaEndP < 0.0) != lumaMLTZero;
    const bool directionN = dstN < dstP;
    const float dst = min(dstN, dstP);
    const bool goodSpan = directionN ? goodSpanN : goodSpanP;
    const float pixelOffset = goodSpan ? 0.5 - dst / (dstP + dstN) : 0.0;
    const float offset = max(pixelOffset, subpixF * subpixF * SubpixelAmount);
    if (horzSpan)
        pos.y += offset * lengthSign;
    else
        pos.x += offset * lengthSign;
    return PowAbs(texture0.SampleLevel(sampler0, pos, 0.0).rgb, 0.454545);
}
