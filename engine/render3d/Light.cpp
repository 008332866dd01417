/*
 * Turns the scene's light slots into the single-precision blocks the lighting shader reads, taking
 * colours from gamma to linear space. PackLights walks the slots twice, so the returned counts
 * split the blocks: those below directional hold directional lights, those from there up to total
 * hold point lights. Blocks from total on are not written.
 */
#include "engine/render3d/Light.hpp"

#include <cmath>

#include "engine/foundation/Log.hpp"

namespace zarn
{
    namespace
    {
        bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

        Float4 ColorBlock(const ColorF& c)
        {
            const ColorF linear = GammaToLinear(c);
            return { static_cast<float32>(linear.r), static_cast<float32>(linear.g), static_cast<float32>(linear.b), 0.0f };
        }
    }

    Light Light::Default()
    {
        Light light;
        light.color = { 1.0, 1.0, 1.0, 1.0 };
        light.direction = { 0.1, 0.5, -0.9 };
        light.type = 1;
        return light;
    }

    Camera ShadowSettings::lightCamera() const
    {
        // This far distance counts only in projectionMatrix; lightViewProjectionMatrix uses a
        // fixed 8192 instead.
        return Camera::Perspective(eye, focus, { 0.0, 1.0, 0.0 }, fovDegrees, nearZ, 1000000.0);
    }

    ColorF GammaToLinear(const ColorF& c)
    {
        // The absolute value keeps pow from giving NaN for a negative channel: 0.5 and -0.5 both
        // become about 0.218.
        return { std::pow(std::abs(c.r), 2.2), std::pow(std::abs(c.g), 2.2), std::pow(std::abs(c.b), 2.2), c.a };
    }

    PackedLights PackLights(const LightSlots& lights, LightBlocks& blocks)
    {
        PackedLights packed;
        for (const Light& light : lights)
        {
            if (light.type != 1)
                continue;
            const Vec3& d = light.direction;
            const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            // Written as a negation so that a NaN length is caught too. Components so large that
            // their squares overflow give an infinite length and are left out as well.
            if (!(length > 0.0) || !std::isfinite(length))
            {
                LogOnce(LogLevel::Warning, 0x6121, L"DeferredRenderer: 長さ 0 の方向を持つ平行光源は使用しません。");
                continue;
            }
            LightBlock& block = blocks[packed.directional++];
            block.position = { static_cast<float32>(d.x / length), static_cast<float32>(d.y / length),
                               static_cast<float32>(d.z / length), 0.0f };
            block.diffuseColor = ColorBlock(light.color);
            block.attenuation = {};
        }
        // Point lights go on from here: slots holding point, directional, point give directional 1
        // and total 3. A slot fills at most one block, so MaxLights blocks are enough.
        packed.total = packed.directional;
        for (const Light& light : lights)
        {
            if (light.type != 2)
                continue;
            if (!Finite(light.position) || !Finite(light.attenuation))
            {
                LogOnce(LogLevel::Warning, 0x6125, L"DeferredRenderer: 位置か減衰が有限でない点光源は使用しません。");
                continue;
            }
            LightBlock& block = blocks[packed.total++];
            const Vec3& p = light.position;
            Vec3 a = light.attenuation;
            if (a.x == 0.0 && a.y == 0.0 && a.z == 0.0)
                a = { 1.0, 0.0, 0.0 };
            block.position = { static_cast<float32>(p.x), static_cast<float32>(p.y), static_cast<float32>(p.z), 0.0f };
            block.diffuseColor = ColorBlock(light.color);
            block.attenuation = { static_cast<float32>(a.x), static_cast<float32>(a.y), static_cast<float32>(a.z), 0.0f };
        }
        return packed;
    }
}
