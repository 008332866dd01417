#pragma once
// What the 3D screen tests share: the deferred renderer as its class, the unit cube and the
// front camera, where a world point lands in the frame, a plain deferred scene, and a fixture
// that runs a test's steps at a square window and then puts back the settings they changed.
#include "tests/platform/renderer2d/FrameTest.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/graphics/d3d11/Core11RenderTarget.hpp"
#include "engine/graphics/d3d11/IZarnetGraphics.hpp"
#include "engine/render3d/CD3D11DeferredRenderer.hpp"
#include "engine/render3d/IZarnetPrimitive.hpp"
#include "engine/render3d/Mesh.hpp"
#include "engine/runtime/window/Window.hpp"

namespace zarn::test
{
    inline CD3D11DeferredRenderer& Deferred() { return *static_cast<CD3D11DeferredRenderer*>(GetDeferredRenderer()); }
    // The cube's first six indices are its -z face, a quad facing a camera that looks along +z.
    inline const Mesh& Cube() { return GetPrimitive()->getMesh(1); }

    // One channel as the frame shows a linear value: raised to 1/2.2, in 0-255.
    inline int Shown(double linear)
    {
        return static_cast<int>(std::lround(255.0 * std::pow(std::min(linear, 1.0), 1 / 2.2)));
    }

    inline const Camera Front = Camera::Perspective({ 0, 0, -5 }, { 0, 0, 0 }, { 0, 1, 0 }, 60, 0.1, 100);

    // Where a world point lands in a frame of the size, through a view-projection matrix.
    inline Point ProjectInto(const Mat4x4& m, const Vec3& p, const Size& size)
    {
        float out[4];
        for (int c = 0; c < 4; ++c)
            out[c] = float(p.x) * m.at(0, c) + float(p.y) * m.at(1, c) + float(p.z) * m.at(2, c) + m.at(3, c);
        return { static_cast<int32>((out[0] / out[3] + 1.0) * 0.5 * size.width),
                 static_cast<int32>((1.0 - out[1] / out[3]) * 0.5 * size.height) };
    }

    // The deferred renderer's settings for a plain scene: no lights, no fog, point filter, the
    // ambient colour and the camera given.
    inline void PlainDeferredScene(const ColorF& ambient, const Camera& camera)
    {
        for (uint32 i = 0; i < MaxLights; ++i)
            Deferred().setLight(i, Light{});
        Deferred().setAmbientColor(ambient);
        Deferred().setSceneParameters({});
        Deferred().setFilterMode(0);
        Deferred().setCamera(camera);
    }

    class SceneTest : public FrameTest
    {
    protected:
        // Steps after the first frame, at a small window (the device is a software rasteriser);
        // restore then puts back what the next test expects of the renderers.
        void sceneAt(int32 side, const std::function<void()>& steps, const std::function<void()>& restore)
        {
            frames([&] {
                Window::Resize(side, side, true);
                ASSERT_TRUE(System::Update());
                ASSERT_EQ(GetGraphics()->getRenderTarget()->size(), (Size{ side, side }));
                steps();
                restore();
            });
        }
    };
}
