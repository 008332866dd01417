#pragma once
// The game's decorations on the engine's effect framework: a twinkling cross that marks the
// objects the player can choose, a drift of large faint grey blobs, and a few small particles
// that rise and fade. Each update both advances and draws; t is the seconds since it was added.

#include <vector>

#include "engine/foundation/Geometry2D.hpp"
#include "engine/graphics/Color.hpp"
#include "engine/graphics/objects/Texture.hpp"
#include "engine/graphics/renderer2d/Graphics2D.hpp"
#include "engine/runtime/assets/IZarnetEffect.hpp"

namespace zarn
{
    class effGlitter : public IEffect
    {
    public:
        effGlitter(int32 x, int32 y, const Color& colour, double size);
        bool update(double t) override;

        // The arm scale factor k and the alpha of the cross at time t.
        static double ArmScale(double t);
        static int32 Alpha(double t);

        int32 x;
        int32 y;
        Color colour;
        double size;
        Texture bar;      // vertical
        Texture crossBar; // horizontal
    };

    // The particles of the steam line and the rising particles, in parallel arrays.
    struct RisingParticles
    {
        std::vector<Color> colors;
        std::vector<Vec2> positions;
        std::vector<Vec2> velocities;
        std::vector<int32> spreads; // the rising particles' soft radius each
        Vec2 offset;
        double radius = 0.0;
        int32 count = 0;

        // The velocity changes of one update and the colour drawn, for particle i at time t;
        // the fade starts after fadeStart with the given rate, lowering the alpha by step while
        // it is above minAlpha.
        Color step(int32 i, double t, double fadeStart, double fadeRate, int32 minAlpha, int32 fadeStep);
    };

    // The soft shadow of a circle (radius, blur and spread as Circle::drawShadow takes them),
    // drawn once into a texture of its own by the renderer's shadow mesh and from then on as one
    // textured quad per use: two triangles in place of the mesh's three per segment, and one
    // small texture in place of the mipped shadow mask.
    class BlurredCircle
    {
    public:
        BlurredCircle(double radius, double blur, double spread);
        // The shadow centred on centre in the colour; the first call also fills the texture.
        void drawAt(const Vec2& centre, const Color& colour);
        // Half the texture's side: the shadow's outer radius rounded up, and a texel to spare.
        int32 half() const { return m_half; }

    private:
        void fill();

        double m_radius;
        double m_blur;
        double m_spread;
        int32 m_half;
        RenderTexture m_texture;
        bool m_filled = false;
    };

    // The first draws of a frame made on a one-sample layer at half the window's resolution that
    // starts as the frame's background, then magnified with linear filtering over the frame as one
    // opaque quad: for soft effects that overlap many times over (the title's steam), each blend
    // touches one texel for every four pixels instead of every sample of every pixel. The picture
    // is the one drawn in place but for a few levels on soft edges, which the magnification
    // smooths over two pixels. Whatever the frame held before begin is covered.
    class SoftLayer
    {
    public:
        // The window's pixels for each texel of the layer, along each axis.
        static constexpr int32 Reduction = 2;

        // Later draws go into the layer, cleared to background (the colour the frame is cleared
        // to), at window coordinates; false, and the draws stay on the frame, without a layer.
        bool begin(const Color& background);
        // The frame's target and state again, and the layer copied over the frame.
        void end();

    private:
        RenderTexture m_layer;
        Texture m_target;
        Graphics2DState m_saved;
        bool m_drawing = false;
    };

    class effSteamLine : public IEffect
    {
    public:
        // base: the point whose y is the base line (x is not used).
        explicit effSteamLine(const Vec2& base);
        bool update(double t) override;

        Vec2 base; // the point it was made at
        RisingParticles particles;

    private:
        BlurredCircle m_blob;
    };

    class effRiseParticles : public IEffect
    {
    public:
        explicit effRiseParticles(const Vec2& base);
        bool update(double t) override;

        Vec2 base; // the point it was made at
        RisingParticles particles;
    };
}
