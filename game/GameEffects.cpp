// The game's three effects.
#include "game/GameEffects.hpp"

#include "engine/foundation/Random.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/objects/IZarnetTexture.hpp"
#include "engine/graphics/renderer2d/Graphics2D.hpp"
#include "engine/graphics/renderer2d/IZarnetRenderer2D.hpp"
#include "engine/runtime/window/Window.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"

#include <algorithm>
#include <cmath>

namespace zarn
{
    namespace
    {
        // An integer from 0 to k - 1.
        int32 Uniform(int32 k) { return Random(0, k - 1); }

        uint8 Byte(int32 v) { return static_cast<uint8>(v < 0 ? 0 : (v > 255 ? 255 : v)); }
    }

    // The 4 x 36 bar sits in the middle of the 40 x 40 image (18 + 4 + 18, 2 + 36 + 2), so both
    // textures share a centre after the turn. The vertical texture has to be made before rotate90
    // changes the image.
    effGlitter::effGlitter(int32 x_, int32 y_, const Color& colour_, double size_)
        : x(x_), y(y_), colour(colour_), size(size_)
    {
        Image image(40, 40, Color(0, 0, 0, 0));
        PaintOnImage(Rect(18, 2, 4, 36), image, colour);
        bar = Texture(image);
        image.rotate90();
        crossBar = Texture(image);
    }

    // The arms grow to about 0.38, then shrink four times as fast: 0.1 is left at 0.45, when
    // update first returns false. The 0.001 keeps the scale above 0 at t = 0.
    double effGlitter::ArmScale(double t) { return t < 0.38 ? t + 0.001 : 0.38 - (t - 0.38) * 4; }

    // Falls evenly from 255 at t = 0 to 34 at 0.45; it turns negative past 0.52, which Byte
    // catches in update.
    int32 effGlitter::Alpha(double t) { return static_cast<int32>((1 - t / 0.52) * 255); }

    bool effGlitter::update(double t)
    {
        const double d = size * ArmScale(t);
        const Color c(255, 255, 255, Byte(Alpha(t)));
        const Vec2 centre(x, y);
        // Only the length follows d; the thickness stays at half of size, so the cross stretches
        // and shrinks without getting thinner.
        bar.scale(size * 0.5, d).drawAt(centre, c);
        crossBar.scale(d, size * 0.5).drawAt(centre, c);
        const double width = crossBar.width();
        // The 40-pixel texture gives a radius of 4. The glow's alpha stays at 40 while the cross
        // fades; only its spread follows the arms.
        Circle(centre, static_cast<int32>(width / 9))
            .drawShadow(Vec2(0, 0), 9.0, width * d / 9, ColorF(colour.r / 255.0, colour.g / 255.0, colour.b / 255.0, 40 / 255.0));
        return t < 0.45;
    }

    // Changes the velocity by chance, fades the stored alpha, moves the particle and returns the
    // colour to draw. The movement is per call and not per second, so the speed follows the update
    // rate.
    Color RisingParticles::step(int32 i, double t, double fadeStart, double fadeRate, int32 minAlpha, int32 fadeStep)
    {
        Vec2& v = velocities[i];
        if (Uniform(401) == 0)
            v = Vec2(v.x * 0.8, v.y * 0.8);
        if (Uniform(401) == 0)
            v = Vec2(v.x * 1.13, v.y * 1.13);
        if (Uniform(111) == 0)
            v.x *= 0.85;
        Color& c = colors[i];
        if (t > fadeStart)
        {
            const int32 roll = Uniform(101);
            // The chance grows with time and with the remaining alpha: alpha 40 at t = 5 with rate
            // 3.65 gives 10 + 18.25 + 2.4 = 30.65, so 31 of the 101 rolls fade. A fadeStep above
            // minAlpha + 1 could take the alpha below 0 and wrap it to nearly opaque.
            if (c.a / 4 + (t * fadeRate + 2.4) > roll && c.a > minAlpha)
                c.a = static_cast<uint8>(c.a - fadeStep);
        }
        positions[i] = Vec2(positions[i].x + v.x, positions[i].y + v.y);
        Color drawn = c;
        // The fade-in of the first second works on the copy, so the stored alpha is untouched: 40
        // is drawn as 20 at t = 0.5.
        if (t <= 1)
            drawn.a = Byte(static_cast<int32>(c.a * t));
        return drawn;
    }

    BlurredCircle::BlurredCircle(double radius, double blur, double spread)
        : m_radius(radius), m_blur(blur), m_spread(spread)
    {
        // The outer radius of the shadow's mesh.
        const double c = radius + spread;
        const double outer = std::min(blur / 2, c) + std::fabs(c);
        // The steam's 12, 40 and 12 give c = 24 and outer = 20 + 24 = 44, so half is 45 and the
        // texture 90 x 90.
        m_half = static_cast<int32>(std::ceil(outer)) + 1;
    }

    // The mesh in white, written as it is (alpha included) into a transparent texture, under the
    // default state: the quads then multiply it by their colour as the mesh multiplies its mask.
    void BlurredCircle::fill()
    {
        // Set before anything can fail, so a failed fill is not tried again at each draw; drawAt
        // then uses the shadow mesh for good.
        m_filled = true;
        IZarnetRenderer2D* renderer = GetRenderer2D();
        IZarnetTexture* textures = GetTexture();
        if (!renderer || !textures)
            return;
        m_texture = RenderTexture(Size{ 2 * m_half, 2 * m_half }, TextureFormat::R8G8B8A8_Unorm);
        if (m_texture.isEmpty())
            return;
        textures->clearRT(m_texture.id(), ColorF(1.0, 1.0, 1.0, 0.0));
        // This can run in the middle of a frame's drawing, so both the state and the target are
        // kept and put back; later draws would otherwise land in the small texture.
        const Graphics2DState saved = Graphics2D::SaveState(*renderer);
        const Texture target = renderer->getRenderTarget();
        Graphics2D::RestoreState(*renderer, Graphics2DState());
        renderer->setRenderTarget(m_texture);
        renderer->setBlendState(BlendState::Opaque);
        Circle(Vec2(m_half, m_half), m_radius).drawShadow(Vec2(0, 0), m_blur, m_spread, ColorF(1.0, 1.0, 1.0, 1.0));
        renderer->setRenderTarget(target);
        Graphics2D::RestoreState(*renderer, saved);
    }

    void BlurredCircle::drawAt(const Vec2& centre, const Color& colour)
    {
        if (!m_filled)
            fill();
        if (m_texture.isEmpty())
        {
            Circle(centre, m_radius).drawShadow(Vec2(0, 0), m_blur, m_spread, ColorF(colour));
            return;
        }
        m_texture.draw(Vec2(centre.x - m_half, centre.y - m_half), colour);
    }

    bool SoftLayer::begin(const Color& background)
    {
        IZarnetRenderer2D* renderer = GetRenderer2D();
        IZarnetTexture* textures = GetTexture();
        // A second begin before end is refused, since it would overwrite the saved target and
        // state with the layer's own.
        if (!renderer || !textures || m_drawing)
            return false;
        // Rounded up, so that the magnified layer covers an odd window size too.
        const Size window = Window::Size();
        const Size size{ (window.width + Reduction - 1) / Reduction, (window.height + Reduction - 1) / Reduction };
        // The layer is kept from frame to frame and made again only when the size changes; a
        // window 721 wide needs 361 texels.
        if (m_layer.isEmpty() || !(m_layer.size() == size))
            m_layer = RenderTexture(size, TextureFormat::R8G8B8A8_Unorm);
        if (m_layer.isEmpty())
            return false;
        textures->clearRT(m_layer.id(), ColorF(background));
        m_saved = Graphics2D::SaveState(*renderer);
        m_target = renderer->getRenderTarget();
        renderer->setRenderTarget(m_layer);
        // The frame's transform, then down to the layer's scale.
        TransformStack reduced;
        reduced.set(m_saved.transform() * Mat3x2::Scale(1.0f / Reduction, 1.0f / Reduction));
        renderer->setTransformStack(reduced);
        m_drawing = true;
        return true;
    }

    void SoftLayer::end()
    {
        IZarnetRenderer2D* renderer = GetRenderer2D();
        // Without an open layer nothing happens, so end may follow a begin that could not make
        // one.
        if (!renderer || !m_drawing)
            return;
        m_drawing = false;
        renderer->setRenderTarget(m_target);
        // Each texel over its Reduction x Reduction pixels: no transform, no blending, linear
        // magnification, clamped at the window's edges.
        Graphics2DState copy;
        copy.blend = BlendState::Opaque;
        copy.psSamplers.fill(SamplerState::ClampLinear);
        Graphics2D::RestoreState(*renderer, copy);
        m_layer.scale(Reduction, Reduction).draw(Vec2(0, 0), Color(255, 255, 255, 255));
        Graphics2D::RestoreState(*renderer, m_saved);
    }

    effSteamLine::effSteamLine(const Vec2& base) : base(base), m_blob(12.0, 40.0, 12.0)
    {
        const int32 W = Window::Width();
        RisingParticles& p = particles;
        // A window 720 wide gets 60 blobs. Count and velocities both scale with the width, so
        // density and relative drift stay alike across window sizes.
        p.count = W / 12;
        p.colors.resize(p.count);
        p.positions.resize(p.count);
        p.velocities.resize(p.count);
        for (int32 i = 0; i < p.count; ++i)
        {
            const uint8 v = static_cast<uint8>(120 + Uniform(71));
            p.colors[i] = Color(v, v, v, static_cast<uint8>(7 + Uniform(34)));
        }
        for (int32 i = 0; i < p.count; ++i)
            p.positions[i] = Vec2(Uniform(W + 5) - 2, static_cast<int32>(Random(-20.0, 20.0) + base.y));
        // The y part is always negative, which is upwards: 0.2 to 0.5 pixels per update at width
        // 720.
        for (int32 i = 0; i < p.count; ++i)
            p.velocities[i] = Vec2(Random(-0.5, 0.5) * W / 720, Random(-0.5, -0.2) * W / 720);
        p.radius = 12.0;
    }

    bool effSteamLine::update(double t)
    {
        RisingParticles& p = particles;
        for (int32 i = 0; i < p.count; ++i)
        {
            const Color c = p.step(i, t, 2.8, 3.65, 1, 1);
            // All blobs share one radius and so one texture; only position and colour differ.
            m_blob.drawAt(Vec2(p.positions[i].x + p.offset.x, p.positions[i].y + p.offset.y), c);
        }
        return t < 6.5;
    }

    effRiseParticles::effRiseParticles(const Vec2& base) : base(base)
    {
        const int32 W = Window::Width();
        RisingParticles& p = particles;
        p.count = 3;
        p.colors.resize(p.count);
        p.positions.resize(p.count);
        p.velocities.resize(p.count);
        p.spreads.resize(p.count);
        for (int32 i = 0; i < p.count; ++i)
        {
            const uint8 v = static_cast<uint8>(170 + Uniform(51));
            // One particle in four starts faint at 50, the others at 155.
            p.colors[i] = Color(v, v, v, Uniform(4) == 0 ? 50 : 155);
        }
        for (int32 i = 0; i < p.count; ++i)
            p.positions[i] = Vec2(Uniform(W + 1), static_cast<int32>(Random(-40.0, 40.0) + base.y));
        for (int32 i = 0; i < p.count; ++i)
            p.velocities[i] = Vec2(Random(-0.5, 0.5) * W / 720, Random(-0.5, -0.25) * W / 720);
        for (int32 i = 0; i < p.count; ++i)
        {
            int32 r = 5 + Uniform(6);
            // Half of the fives become six, so 5 comes up once in 12, 6 once in 4 and each of 7 to
            // 10 once in 6.
            if (r == 5 && Uniform(2) > 0)
                r = 6;
            // Multiplied before the integer division: 1280 * 7 / 720 is 12, while 7 / 720 first
            // would be 0.
            p.spreads[i] = W * r / 720;
        }
        p.radius = 1.0;
    }

    bool effRiseParticles::update(double t)
    {
        RisingParticles& p = particles;
        for (int32 i = 0; i < p.count; ++i)
        {
            // The fade waits until 4.8 but then runs fast: alpha 155 at t = 5 gives 38 + 40 + 2.4,
            // so 81 rolls of 101 take 3 off.
            const Color c = p.step(i, t, 4.8, 8.0, 3, 3);
            Circle(Vec2(p.positions[i].x + p.offset.x, p.positions[i].y + p.offset.y), p.radius)
                .drawShadow(Vec2(0, 0), 4.0, p.spreads[i], ColorF(c));
        }
        return t < 6.5;
    }
}
