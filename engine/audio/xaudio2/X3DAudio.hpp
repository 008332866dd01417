/*
 * Lets C++ code call X3DAudio through plain function pointers. A caller fills a Listener and an
 * Emitter, points DSPSettings at its own output arrays, and passes them with a set of Calculate
 * flags and the Handle that an initialise function filled. Member order and widths are the
 * contract with the library, which would otherwise read or write the wrong memory.
 */
#pragma once
// The X3DAudio structures and entry points the 3-D sound uses. The toolchain
// has no header for them: declared here with the platform's layout (packed to
// 1 byte, single precision) and calling convention (__cdecl).

#include "engine/foundation/Types.hpp"

namespace zarn::x3daudio
{
    inline constexpr uint32 HandleBytes = 20;
    using Handle = uint8[HandleBytes];

    // Bits to be combined with |: matrix, delay, direct low-pass and Doppler together give 0x27.
    inline constexpr uint32 CalculateMatrix = 0x00000001;
    inline constexpr uint32 CalculateDelay = 0x00000002;
    inline constexpr uint32 CalculateLowPassDirect = 0x00000004;
    inline constexpr uint32 CalculateDoppler = 0x00000020;

#pragma pack(push, 1)
    struct Vector
    {
        float x, y, z;
    };

    struct DistanceCurvePoint
    {
        float distance;
        float dspSetting;
    };

    // Packing matters here: with 8-byte pointers this takes 12 bytes, where default alignment
    // would pad it to 16.
    struct DistanceCurve
    {
        DistanceCurvePoint* points;
        uint32 pointCount;
    };

    struct Cone
    {
        float innerAngle, outerAngle;
        float innerVolume, outerVolume;
        float innerLPF, outerLPF;
        float innerReverb, outerReverb;
    };

    struct Listener
    {
        Vector orientFront;
        Vector orientTop;
        Vector position;
        Vector velocity;
        Cone* cone;
    };

    struct Emitter
    {
        Cone* cone;
        Vector orientFront;
        Vector orientTop;
        Vector position;
        Vector velocity;
        float innerRadius;
        float innerRadiusAngle;
        uint32 channelCount;
        float channelRadius;
        float* channelAzimuths;
        DistanceCurve* volumeCurve;
        DistanceCurve* lfeCurve;
        DistanceCurve* lpfDirectCurve;
        DistanceCurve* lpfReverbCurve;
        DistanceCurve* reverbCurve;
        float curveDistanceScaler;
        float dopplerScaler;
    };

    // The caller sets both pointers and both channel counts before the calculation.
    // matrixCoefficients needs room for srcChannelCount * dstChannelCount floats and delayTimes
    // for dstChannelCount.
    struct DSPSettings
    {
        float* matrixCoefficients;
        float* delayTimes;
        uint32 srcChannelCount;
        uint32 dstChannelCount;
        float lpfDirectCoefficient;
        float lpfReverbCoefficient;
        float reverbLevel;
        float dopplerFactor;
        float emitterToListenerAngle;
        float emitterToListenerDistance;
        float emitterVelocityComponent;
        float listenerVelocityComponent;
    };
#pragma pack(pop)

    // X3DAudioInitialize (speaker channel mask, speed of sound, instance) → HRESULT.
    using InitializeFunction = long(__cdecl*)(uint32 speakerChannelMask, float speedOfSound, Handle instance);
    // X3DAudioInitialize of x3daudio1_7.dll returns nothing.
    using Initialize17Function = void(__cdecl*)(uint32 speakerChannelMask, float speedOfSound, Handle instance);
    // X3DAudioCalculate (instance, listener, emitter, flags, settings).
    using CalculateFunction = void(__cdecl*)(const Handle instance, const Listener* listener, const Emitter* emitter,
                                             uint32 flags, DSPSettings* settings);
}

// These hold for both pointer sizes: with 8-byte pointers the three come to 56, 128 and 56 bytes.
// Swapping two members of equal size would still pass.
static_assert(sizeof(zarn::x3daudio::Listener) == 48 + sizeof(void*));
static_assert(sizeof(zarn::x3daudio::Emitter) == 72 + 7 * sizeof(void*));
static_assert(sizeof(zarn::x3daudio::DSPSettings) == 40 + 2 * sizeof(void*));
