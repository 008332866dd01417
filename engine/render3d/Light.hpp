#pragma once
// Lights, fog and the shadow-casting light of the 3D renderers, and the packing of the light
// slots into the lighting pass's blocks.

#include <array>

#include "engine/foundation/Types.hpp"
#include "engine/graphics/Color.hpp"
#include "engine/render3d/Math3D.hpp"
#include "engine/runtime/system/Vec3.hpp"

namespace zarn
{
    enum class LightType : int32
    {
        Off = 0,
        Directional = 1,
        Point = 2,
    };

    // type: 0 off, 1 directional (direction), 2 point (position and attenuation); others are off.
    struct Light
    {
        ColorF color;
        Vec3 attenuation;
        Vec3 direction;
        Vec3 position;
        int32 type = 0;

        // Colour white, direction (0.1, 0.5, -0.9), directional.
        static Light Default();
    };

    // fogType 0 none, 1 linear, 2 exponential, 3 squared exponential, 4 height.
    struct SceneParameters
    {
        ColorF fogColor{ 0.0, 0.0, 0.0, 1.0 };
        double fogParam[4] = { 0.0, 0.0, 0.0, 0.0 };
        int32 fogType = 0;
    };

    struct ShadowSettings
    {
        Vec3 eye{ 5.0, 25.0, -45.0 };
        Vec3 focus{ 0.0, 0.0, 0.0 };
        double nearZ = 1.0;
        double spare = 1024.0;
        double fovDegrees = 45.0;
        int32 enabled = 1;

        // The light's perspective camera: up (0, 1, 0), far 1,000,000.
        Camera lightCamera() const;
    };

    // One light as the lighting shader reads it. position: a directional light's unit direction
    // towards the light, or a point light's position.
    struct LightBlock
    {
        Float4 position;
        Float4 diffuseColor;
        Float4 attenuation;
    };
    static_assert(sizeof(LightBlock) == 48);

    constexpr uint32 MaxLights = 128;
    using LightSlots = std::array<Light, MaxLights>;
    using LightBlocks = std::array<LightBlock, MaxLights>;

    struct PackedLights
    {
        uint32 directional = 0;
        uint32 total = 0;
    };

    // Each of r, g, b as |c|^2.2; alpha unchanged.
    ColorF GammaToLinear(const ColorF& c);

    // Directional lights first, then point lights, each kind in slot order. A directional light
    // whose direction has no length (or is not finite) is left out; a point light whose
    // attenuation is all zero gets (1, 0, 0), so no block makes the shader divide by zero.
    PackedLights PackLights(const LightSlots& lights, LightBlocks& blocks);
}
