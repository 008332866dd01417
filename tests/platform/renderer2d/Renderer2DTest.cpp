// The 2D renderer driven through its public calls inside the engine's frame, the presented
// frame read back: what is drawn where, in which colour, through which state.
#include "tests/platform/renderer2d/FrameTest.hpp"

#include <d3d11.h>
#include <wrl/client.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>

#include "engine/foundation/IZarnetProfiler.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/d3d11/Core11Device.hpp"
#include "engine/graphics/d3d11/Core11RenderTarget.hpp"
#include "engine/graphics/d3d11/Core11SwapChain.hpp"
#include "engine/graphics/d3d11/IZarnetGraphics.hpp"
#include "engine/graphics/d3d11/MSAASetting.hpp"
#include "engine/graphics/d3d11/ScreenCapture.hpp"
#include "engine/graphics/objects/Shader.hpp"
#include "engine/graphics/objects/ShaderObjects.hpp"
#include "engine/graphics/objects/Texture.hpp"
#include "engine/graphics/passes/CFullScreenTriangle.hpp"
#include "engine/graphics/passes/IZarnetPostEffect.hpp"
#include "engine/graphics/renderer2d/CD3D11Renderer2D.hpp"
#include "engine/graphics/renderer2d/Graphics2D.hpp"
#include "engine/graphics/renderer2d/Renderer2DGpuBuffers.hpp"

using namespace zarn;
using namespace zarn::test;
using Microsoft::WRL::ComPtr;

namespace
{
    // Short name for the colour each frame is cleared to, so a pixel that still shows it was not
    // drawn on in that frame.
    const Color Background = FrameBackground;
    const Color Red{ 255, 0, 0, 255 };
    const Color Green{ 0, 255, 0, 255 };
    const Color Blue{ 0, 0, 255, 255 };

    // The cast is not checked at run time. The tests need the class itself for what they inspect,
    // such as the draw-call count, the GPU buffers and the batches.
    CD3D11Renderer2D& Renderer() { return *static_cast<CD3D11Renderer2D*>(GetRenderer2D()); }

    ::testing::AssertionResult PixelIs(const Image& frame, uint32 x, uint32 y, const Color& expected,
                                       int tolerance = 1)
    {
        // The default tolerance of 1 per channel absorbs rounding to 8 bits. Tests that expect a
        // blended, filtered or shader-computed colour pass 2 instead.
        return PixelWithin(frame, x, y, expected, tolerance);
    }

    // Adds nothing to the base. It gives these tests their own suite name and brings in frames(),
    // which runs a test's steps on the main thread after the first update.
    class Renderer2DTest : public FrameTest
    {
    };
}

// Pins the edge rule. A pixel belongs to the rectangle when its centre does, so 10 to 30 covers
// pixels 10 to 29: centre 10.5 is inside and centre 30.5 is outside.
TEST_F(Renderer2DTest, RectangleCoversItsPixelsAndNothingElse)
{
    frames([] {
        const Image frame = Frame([] { Renderer().addRect(FloatRect{ 10, 10, 30, 30 }, Red); });
        EXPECT_TRUE(PixelIs(frame, 15, 15, Red));
        EXPECT_TRUE(PixelIs(frame, 10, 10, Red)) << "the top-left pixel centre lies inside";
        EXPECT_TRUE(PixelIs(frame, 29, 29, Red));
        EXPECT_TRUE(PixelIs(frame, 5, 5, Background));
        EXPECT_TRUE(PixelIs(frame, 30, 30, Background)) << "the right and bottom edges are outside";
        // The count belongs to the frame that just ended, so it has to be read before the next
        // Frame call replaces it.
        EXPECT_EQ(Renderer().lastDrawCalls(), 1);

        const Image next = Frame([] {});
        EXPECT_TRUE(PixelIs(next, 15, 15, Background)) << "each frame starts from a fresh list";
    });
}

// The circle spans 80 to 120 on both axes. Pixel (84, 84) is inside that square but its centre is
// about 21.9 from the middle, beyond the radius of 20, so background there shows that a round mask
// was applied and not a plain quad.
TEST_F(Renderer2DTest, EngineMasksAreLoadedAndSmallCirclesDrawThroughThem)
{
    frames([] {
        const Texture& circle = Renderer().getCircleTexture();
        const Texture& shadow = Renderer().getBoxShadowTexture();
        EXPECT_EQ(circle.size(), (Size{ 128, 128 }));
        EXPECT_EQ(shadow.size(), (Size{ 256, 256 }));
        EXPECT_TRUE(GetTexture()->hasMipMap(circle.id()));
        const Image frame = Frame([] { Renderer().addCircle(Float2{ 100, 100 }, 20, 0, Red); });
        EXPECT_TRUE(PixelIs(frame, 100, 100, Red, 2));
        EXPECT_TRUE(PixelIs(frame, 100, 85, Red, 2));
        EXPECT_TRUE(PixelIs(frame, 84, 84, Background, 2)) << "the mask's transparent corner";
        EXPECT_TRUE(PixelIs(frame, 100, 125, Background, 2));
    });
}

// Works out each blend equation by hand and compares it with the frame. The expected alpha stays
// 255 although the source alpha is 128, because the presented frame is opaque.
TEST_F(Renderer2DTest, BlendStatesMixTheColourIntoTheFrame)
{
    // A grey base, then (200, 0, 100) at alpha 128 drawn over it with the state under test.
    struct Case
    {
        const char* name;
        BlendState blend;
        Color expected;
    };
    // The source weight, about 0.502. For the default state red becomes 200 * 0.502 + 100 * 0.498,
    // about 150, green about 50 and blue 100.
    const double a = 128 / 255.0;
    // Rounds to nearest before narrowing. The argument must already lie within 0 to 255, which is
    // why the subtractive case writes its red as a literal 0: 100 - 200 * a is slightly below zero
    // and the blend clamps it.
    const auto mix = [](double v) { return static_cast<uint8>(std::lround(v)); };
    // The opaque and multiplicative rows do not use the source alpha. Multiplicative red is 100 *
    // 200 / 255, about 78, while the additive row weights the source first: 100 + 100.4, about
    // 200.
    const Case cases[] = {
        { "default", BlendState::Default, Color(mix(200 * a + 100 * (1 - a)), mix(100 * (1 - a)), mix(100 * a + 100 * (1 - a)), 255) },
        { "opaque", BlendState::Opaque, Color(200, 0, 100, 255) },
        { "additive", BlendState::Additive, Color(mix(100 + 200 * a), 100, mix(100 + 100 * a), 255) },
        { "subtractive", BlendState::Subtractive, Color(0, 100, mix(100 - 100 * a), 255) },
        { "multiplicative", BlendState::Multiplicative, Color(mix(100 * 200 / 255.0), 0, mix(100 * 100 / 255.0), 255) },
    };
    frames([&] {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // The grey base has to be drawn under the default state, so the state under test is
            // set after it and put back before the frame ends. Otherwise the next case's base
            // could be blended with it.
            const Image frame = Frame([&] {
                Renderer().addRect(FloatRect{ 0, 0, 40, 40 }, Color(100, 100, 100, 255));
                Renderer().setBlendState(c.blend);
                Renderer().addRect(FloatRect{ 10, 10, 30, 30 }, Color(200, 0, 100, 128));
                Renderer().setBlendState(BlendState::Default);
            });
            EXPECT_TRUE(PixelIs(frame, 20, 20, c.expected, 2));
            // This pixel is on the base but outside the second rectangle, so it must keep the
            // plain grey whatever the state was.
            EXPECT_TRUE(PixelIs(frame, 5, 5, Color(100, 100, 100, 255)));
        }
    });
}

// Checks both the order in which nested transforms combine and that a pop restores the previous
// one. Pushes and pops are balanced within the frame.
TEST_F(Renderer2DTest, TransformsMoveAndScaleWhatIsDrawn)
{
    frames([] {
        const Image frame = Frame([] {
            Renderer().pushTransform(Mat3x2::Translate(100, 50));
            Renderer().addRect(FloatRect{ 0, 0, 10, 10 }, Red);
            Renderer().pushTransform(Mat3x2::Scale(2, 2)); // applied after the translation
            // The order matters for where this lands. Scaling first and translating second would
            // send its corner (100, 0) to (200, 0) and then to (300, 50), and the probes near
            // (405, 105) would find background.
            Renderer().addRect(FloatRect{ 100, 0, 110, 10 }, Green);
            Renderer().popTransform();
            // Drawn with the translation alone, it covers 120 to 130 by 50 to 60. With the scale
            // still active it would start at (240, 100) instead.
            Renderer().addRect(FloatRect{ 20, 0, 30, 10 }, Blue);
            Renderer().popTransform();
        });
        EXPECT_TRUE(PixelIs(frame, 105, 55, Red));
        EXPECT_TRUE(PixelIs(frame, 5, 5, Background));
        // Translate first, then scale: (100, 0) -> (200, 50) -> (400, 100).
        EXPECT_TRUE(PixelIs(frame, 405, 105, Green));
        EXPECT_TRUE(PixelIs(frame, 418, 118, Green));
        EXPECT_TRUE(PixelIs(frame, 125, 55, Blue)) << "the pop returned to the translation alone";
    });
}

// The scissor rectangle can be set at any time but cuts only under a matching rasterizer state.
// The red probe at (75, 75) lies outside the 50 by 50 scissor and still shows.
TEST_F(Renderer2DTest, ScissorCutsOnlyUnderAScissorRasterizerState)
{
    frames([] {
        const Image frame = Frame([] {
            Renderer().setScissorRect(Rect{ 0, 0, 50, 50 });
            Renderer().addRect(FloatRect{ 0, 0, 100, 100 }, Red); // rasterizer 0x07: no effect
            Renderer().setRasterizerState(RasterizerState{ 0x27, 0 });
            // Lies wholly outside the scissor still in force, so it leaves no pixel. The
            // background at (275, 25) proves that, since the blue rectangle is cut there as well.
            Renderer().addRect(FloatRect{ 200, 0, 300, 100 }, Green);
            // The last two numbers are a width and a height, unlike those of FloatRect: the cut
            // runs from x 200 to 250 and y 0 to 50. Blue therefore shows at (225, 25) but not at
            // (275, 25) or (225, 75).
            Renderer().setScissorRect(Rect{ 200, 0, 50, 50 });
            Renderer().addRect(FloatRect{ 200, 0, 300, 100 }, Blue);
            // Puts the state and the rectangle back so that later drawing is not cut.
            Renderer().setRasterizerState(RasterizerState::SolidCullNone);
            Renderer().setScissorRect(Rect{ 0, 0, 0, 0 });
        });
        EXPECT_TRUE(PixelIs(frame, 75, 75, Red));
        EXPECT_TRUE(PixelIs(frame, 225, 25, Blue));
        EXPECT_TRUE(PixelIs(frame, 275, 25, Background)) << "outside both scissor rectangles";
        EXPECT_TRUE(PixelIs(frame, 225, 75, Background));
    });
}

// Magnifies a 4 by 2 texture ten times, so each texel becomes a block of 10 by 10 pixels, and
// probes near two opposite corners of each block.
TEST_F(Renderer2DTest, PointSampledTextureReproducesItsTexels)
{
    frames([] {
        Image image(4, 2);
        const Color texels[8] = { Red, Green, Blue, Color(255, 255, 255, 255),
                                  Color(10, 20, 30, 255), Color(200, 100, 0, 255), Color(0, 128, 255, 255), Color(90, 90, 90, 255) };
        // Row by row: index 5 is column 1, row 1. The probe loop below uses the same mapping.
        for (uint32 i = 0; i < 8; ++i)
            image.at(i % 4, i / 4) = texels[i];
        const Texture texture(image);
        ASSERT_FALSE(texture.isEmpty());
        const Image frame = Frame([&] {
            // Point sampling is essential here. One pixel into a block the sample is 0.35 of a
            // texel from the texel's centre, so linear filtering would mix in about a third of the
            // neighbour.
            Graphics2D::SetSamplerState(SamplerState::ClampPoint);
            // White as the tint multiplies by one and leaves the texel colours as they are.
            Renderer().addTexturedRect(texture, FloatRect{ 100, 100, 140, 120 }, FloatRect{ 0, 0, 1, 1 },
                                       Color(255, 255, 255, 255));
            Graphics2D::SetSamplerState(SamplerState::WrapLinear);
        });
        for (uint32 i = 0; i < 8; ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_TRUE(PixelIs(frame, 100 + 10 * (i % 4) + 1, 100 + 10 * (i / 4) + 1, texels[i]));
            EXPECT_TRUE(PixelIs(frame, 100 + 10 * (i % 4) + 8, 100 + 10 * (i / 4) + 8, texels[i]));
        }
        EXPECT_TRUE(PixelIs(frame, 95, 95, Background));
    });
}

// Checks that the projection follows the current target's size. The target is half red and blue by
// position, then copied into the frame at one texel per pixel so that single texels can be probed.
TEST_F(Renderer2DTest, RenderTextureMapsItsOwnSizeToItsCorner)
{
    frames([] {
        const RenderTexture target(Size{ 256, 128 }, TextureFormat::R8G8B8A8_Unorm);
        ASSERT_FALSE(target.isEmpty());
        // Gives the target a known colour before anything is recorded, so the three quarters not
        // drawn on must come out blue.
        GetTexture()->clearRT(target.id(), ColorF(0, 0, 1, 1));
        const Image frame = Frame([&] {
            // The frame's own target must be fetched before the switch, since it is needed
            // afterwards to return to it.
            const Texture frameTarget = Renderer().getRenderTarget();
            Renderer().setRenderTarget(target);
            // With the target's own projection (128, 64) is its middle. A projection for a
            // 640-pixel-wide frame would squeeze x = 128 to about 51 on the 256-pixel target.
            Renderer().addRect(FloatRect{ 128, 64, 256, 128 }, Red); // the bottom-right quarter
            // Must come before the target is sampled: Direct3D 11 does not let a texture be a
            // render target and a shader input at the same time.
            Renderer().setRenderTarget(frameTarget);
            Graphics2D::SetSamplerState(SamplerState::ClampPoint);
            // The destination is exactly 256 by 128, so frame pixel (427, 363) is texel (127, 63),
            // the last blue one, and (428, 364) is the first red one.
            Renderer().addTexturedRect(target, FloatRect{ 300, 300, 556, 428 }, FloatRect{ 0, 0, 1, 1 },
                                       Color(255, 255, 255, 255));
            Graphics2D::SetSamplerState(SamplerState::WrapLinear);
            Renderer().addRect(FloatRect{ 10, 10, 20, 20 }, Green); // back on the frame's projection
        });
        EXPECT_TRUE(PixelIs(frame, 300 + 255, 300 + 127, Red)) << "(256, 128) is the target's corner";
        EXPECT_TRUE(PixelIs(frame, 300 + 128, 300 + 64, Red));
        EXPECT_TRUE(PixelIs(frame, 300 + 127, 300 + 63, Blue));
        EXPECT_TRUE(PixelIs(frame, 300 + 200, 300 + 20, Blue));
        EXPECT_TRUE(PixelIs(frame, 15, 15, Green));
        EXPECT_TRUE(PixelIs(frame, 25, 25, Background));
    });
}

// Runs in two frames. The first draws the mask alone to show that it leaves no colour; the second
// draws it again and uses it to limit a larger rectangle.
TEST_F(Renderer2DTest, StencilMaskWritesNoColourButMasksLaterDraws)
{
    frames([] {
        const uint32 depthOff = DepthStencilState::Preset(0).depth;
        // Stencil on, mask flag 0; both faces: pass when the stencil equals the reference, keep.
        const DepthStencilState equalTest{ depthOff, 0x11311301 };
        const Image maskOnly = Frame([&] {
            Renderer().setDepthStencilState({ depthOff, DepthStencilState::StencilPreset(1) });
            Renderer().addRect(FloatRect{ 50, 50, 100, 100 }, Red);
            Renderer().setDepthStencilState(DepthStencilState::Preset(0));
        });
        EXPECT_TRUE(PixelIs(maskOnly, 75, 75, Background)) << "the masked draw alone wrote colour";
        EXPECT_TRUE(PixelIs(maskOnly, 50, 50, Background));

        const Image frame = Frame([&] {
            // The order is the point: the mask is written first, then the state changes to the
            // comparing one, and the reference is set to 1 before the green rectangle is recorded.
            Renderer().setDepthStencilState({ depthOff, DepthStencilState::StencilPreset(1) });
            Renderer().addRect(FloatRect{ 50, 50, 100, 100 }, Red);
            Renderer().setDepthStencilState(equalTest);
            Renderer().setStencilValue(1);
            // Far larger than the mask, so that background at (25, 25) and (150, 150) comes from
            // the stencil test and not from the rectangle's own edges.
            Renderer().addRect(FloatRect{ 0, 0, 200, 200 }, Green);
            Renderer().setStencilValue(0);
            Renderer().setDepthStencilState(DepthStencilState::Preset(0));
        });
        EXPECT_TRUE(PixelIs(frame, 75, 75, Green)) << "the mask's pixels pass the test; no red was written";
        EXPECT_TRUE(PixelIs(frame, 25, 25, Background)) << "outside the mask nothing passes";
        EXPECT_TRUE(PixelIs(frame, 150, 150, Background));
    });
}

// The 16-bit depth value maps to z between 0 and 1, and under this test the larger z is in front.
// 30000 is about 0.458, 20000 about 0.305 and 65535 exactly 1.
TEST_F(Renderer2DTest, DepthValueOrdersDrawsUnderTheDepthTest)
{
    frames([] {
        const Image frame = Frame([] {
            Renderer().setDepthStencilState(DepthStencilState::Preset(1)); // GREATER_EQUAL, writing
            Renderer().setDepthValue(30000);
            // The reference layer for two separate comparisons: the left half is tried with a
            // lower value and must stay red, the right half with the highest value and must turn
            // blue.
            Renderer().addRect(FloatRect{ 0, 0, 100, 100 }, Red);
            Renderer().setDepthValue(20000);
            Renderer().addRect(FloatRect{ 0, 0, 50, 100 }, Green); // behind: hidden
            Renderer().setDepthValue(65535);
            Renderer().addRect(FloatRect{ 50, 0, 100, 100 }, Blue); // z = 1, in front
            // Back to the values other draws expect, so that neither depth value nor depth test
            // carries on past this frame.
            Renderer().setDepthValue(0);
            Renderer().setDepthStencilState(DepthStencilState::Preset(0));
        });
        EXPECT_TRUE(PixelIs(frame, 25, 50, Red));
        EXPECT_TRUE(PixelIs(frame, 75, 50, Blue));
    });
}

// The scene's depth-stencil is bound and cleared only once a state tests depth or stencil: it
// must then hold this frame's values, also after the draws went into a texture and came back.
TEST_F(Renderer2DTest, DepthAndStencilTestsFindTheSceneDepthClearedAndBoundAfterATargetChange)
{
    // Four frames in a fixed order: fill the depth with its highest value, draw nothing, check
    // that the depth was cleared, then check that the stencil survives a change of target.
    frames([] {
        const uint32 depthOff = DepthStencilState::Preset(0).depth;
        const DepthStencilState equalTest{ depthOff, 0x11311301 };
        const RenderTexture target(Size{ 64, 64 }, TextureFormat::R8G8B8A8_Unorm);
        ASSERT_FALSE(target.isEmpty());
        // z = 1 written everywhere; the next frame's draw at z = 0.46 passes only on a cleared depth.
        Frame([] {
            Renderer().setDepthStencilState(DepthStencilState::Preset(1));
            Renderer().setDepthValue(65535);
            Renderer().addRect(FloatRect{ 0, 0, 640, 480 }, Red);
            Renderer().setDepthValue(0);
            Renderer().setDepthStencilState(DepthStencilState::Preset(0));
        });
        Frame([] {}); // a frame that tests nothing leaves the depth as it was
        const Image cleared = Frame([] {
            // Shows that binding and clearing the depth late, in the middle of a frame, does not
            // lose colour that was already drawn.
            Renderer().addRect(FloatRect{ 0, 0, 20, 20 }, Blue); // drawn before any depth test
            Renderer().setDepthStencilState(DepthStencilState::Preset(1));
            // About 0.458. Against a leftover depth of 1 the GREATER_EQUAL test would reject it,
            // so green appears only if the clear took place.
            Renderer().setDepthValue(30000);
            Renderer().addRect(FloatRect{ 100, 100, 200, 200 }, Green);
            Renderer().setDepthValue(0);
            Renderer().setDepthStencilState(DepthStencilState::Preset(0));
        });
        EXPECT_TRUE(PixelIs(cleared, 150, 150, Green)) << "the depth of the frame before was not cleared";
        EXPECT_TRUE(PixelIs(cleared, 10, 10, Blue));

        const Image frame = Frame([&] {
            // Kept so that the later switch returns to the very target the mask was drawn with.
            const Texture frameTarget = Renderer().getRenderTarget();
            Renderer().setDepthStencilState({ depthOff, DepthStencilState::StencilPreset(1) });
            Renderer().addRect(FloatRect{ 50, 50, 100, 100 }, Red); // the mask
            Renderer().setDepthStencilState(equalTest);
            Renderer().setStencilValue(1);
            // Away to a texture (which has no depth-stencil) and back, the stencil test still set.
            Renderer().setRenderTarget(target);
            // Direct3D 11 binds colour target and depth-stencil together, so the trip to the
            // texture drops the scene's depth-stencil. It must be bound again here although no
            // state changed; with none bound the stencil test passes everywhere and green would
            // cover (25, 25).
            Renderer().setRenderTarget(frameTarget);
            Renderer().addRect(FloatRect{ 0, 0, 200, 200 }, Green);
            Renderer().setStencilValue(0);
            Renderer().setDepthStencilState(DepthStencilState::Preset(0));
        });
        EXPECT_TRUE(PixelIs(frame, 75, 75, Green)) << "the mask's pixels pass the test";
        EXPECT_TRUE(PixelIs(frame, 25, 25, Background)) << "the stencil test went with the target change";
        EXPECT_TRUE(PixelIs(frame, 150, 150, Background));
    });
}

// One rectangle per pixel makes each shape's arrival checkable. The colour changes exactly where
// the second batch starts, so a shape lost or shifted at the boundary shows up.
TEST_F(Renderer2DTest, ShapesAcrossTheBatchBoundaryAllReachTheFrame)
{
    frames([] {
        // Rectangle i is the pixel (i % 640, i / 640); 16,384 rectangles fill a batch.
        const uint32 count = 16384 + 5000;
        const Image frame = Frame([&] {
            for (uint32 i = 0; i < count; ++i)
            {
                const float x = static_cast<float>(i % 640), y = static_cast<float>(i / 640);
                Renderer().addRect(FloatRect{ x, y, x + 1, y + 1 }, i < 16384 ? Red : Green);
            }
        });
        // 21,384 shapes need one full batch and one of 5,000.
        EXPECT_EQ(Renderer().lastDrawCalls(), 2);
        // Both sides of the boundary are probed: shape 16383 is pixel (383, 25), the last red one,
        // and 16384 is (384, 25), the first green one.
        for (uint32 i : { 0u, 16383u, 16384u, 16385u, count - 1 })
        {
            SCOPED_TRACE(i);
            EXPECT_TRUE(PixelIs(frame, i % 640, i / 640, i < 16384 ? Red : Green));
        }
        // The pixel after the last shape, (264, 33), must be untouched, so nothing extra was
        // drawn.
        EXPECT_TRUE(PixelIs(frame, count % 640, count / 640, Background));
    });
}

// Sprites that share a texture and state must not cost a draw each. The counts sit on both sides
// of the batch limit: 16,384 still fit in one draw and one more sprite starts a second.
TEST_F(Renderer2DTest, SpritesOfOneTextureMergeIntoOneDrawPerBatch)
{
    frames([] {
        // A single texel, so that a sprite covers exactly one pixel.
        const Texture sprite(Image(1, 1, Green));
        ASSERT_FALSE(sprite.isEmpty());
        // Sprite i is the pixel (i % 640, i / 640); a batch holds 16,384 quads (65,536 vertices).
        struct Case
        {
            uint32 sprites;
            int32 drawCalls;
        };
        for (const Case& c : { Case{ 10000, 1 }, Case{ 16384, 1 }, Case{ 16385, 2 }, Case{ 20000, 2 } })
        {
            SCOPED_TRACE(c.sprites);
            const Image frame = Frame([&] {
                // Set once outside the loop; with the same sampler and texture throughout, only a
                // full batch should end a draw.
                Graphics2D::SetSamplerState(SamplerState::ClampPoint);
                for (uint32 i = 0; i < c.sprites; ++i)
                    sprite.draw(Vec2(i % 640, i / 640), Color(255, 255, 255, 255));
                Graphics2D::SetSamplerState(SamplerState::WrapLinear);
            });
            // Read straight after the frame whose draws it counts, before another frame can change
            // it.
            EXPECT_EQ(GetProfiler()->drawCallStats()[2], c.drawCalls) << "2D draw calls counted by the profiler";
            for (uint32 i : { 0u, c.sprites / 2, 16383u, c.sprites - 1 })
            {
                // The fixed probe 16383 lies past the end when only 10,000 sprites were drawn;
                // that pixel is rightly background and is skipped.
                if (i < c.sprites)
                {
                    EXPECT_TRUE(PixelIs(frame, i % 640, i / 640, Green)) << i;
                }
            }
            EXPECT_TRUE(PixelIs(frame, c.sprites % 640, c.sprites / 640, Background));
        }
    });
}

// Injects one failure into the upload and checks that the batches before and after it, and the
// following frame, are unaffected.
TEST_F(Renderer2DTest, FailedUploadSkipsOnlyItsOwnBatch)
{
    frames([] {
        // Three batches of 16,384 one-pixel rectangles: red, green, blue. The second batch's
        // vertex map fails.
        int maps = 0;
        // Replaces the call that maps the GPU buffers. It captures the local counter by reference,
        // so it has to be removed before this scope ends.
        Renderer().gpuBuffers().setMapFunction([&](ID3D11DeviceContext* context, ID3D11Buffer* buffer, D3D11_MAP type,
                                                   D3D11_MAPPED_SUBRESOURCE& mapped) -> HRESULT {
            ++maps;
            if (maps == 4) // batch 2: indices (3), then vertices (4)
                return E_OUTOFMEMORY;
            // Calls other than the fourth go through to the real context, so the remaining batches
            // upload normally.
            return context->Map(buffer, 0, type, 0, &mapped);
        });
        const Color colours[3] = { Red, Green, Blue };
        const Image frame = Frame([&] {
            for (uint32 i = 0; i < 3 * 16384; ++i)
            {
                const float x = static_cast<float>(i % 640), y = static_cast<float>(i / 640);
                Renderer().addRect(FloatRect{ x, y, x + 1, y + 1 }, colours[i / 16384]);
            }
        });
        // Removed before the checks, so that the next frame uses the ordinary mapping again.
        Renderer().gpuBuffers().setMapFunction(nullptr);
        // Two maps for each of three batches: the third batch is still uploaded and the failed map
        // is not tried again.
        EXPECT_EQ(maps, 6);
        EXPECT_EQ(Renderer().lastDrawCalls(), 2) << "the second batch's draw is skipped";
        for (uint32 i : { 100u, 16384u + 100u, 32768u + 100u, 3u * 16384u - 1u })
        {
            SCOPED_TRACE(i);
            // Shape 16484 belongs to batch 1 counted from zero, so pixel (484, 25) must still be
            // background; shape 32868 at (228, 51) must be blue.
            const Color expected = i / 16384 == 1 ? Background : colours[i / 16384];
            EXPECT_TRUE(PixelIs(frame, i % 640, i / 640, expected));
        }

        const Image next = Frame([] { Renderer().addRect(FloatRect{ 10, 10, 20, 20 }, Blue); });
        EXPECT_TRUE(PixelIs(next, 15, 15, Blue)) << "the next frame uploads again";
        // Red in the frame with the failure, background now, so nothing of that frame is drawn
        // again.
        EXPECT_TRUE(PixelIs(next, 100, 0, Background));
    });
}

// Brings the index ring close to its end with one huge draw, then lets one rectangle fit behind it
// and a second one force the wrap.
TEST_F(Renderer2DTest, IndexRingAppendsAcrossFramesAndDiscardsAtItsEnd)
{
    frames([] {
        std::vector<D3D11_MAP> indexMaps;
        // Notes how the index buffer is mapped and lets the vertex maps pass unrecorded. It writes
        // to a local vector, so it is removed before the function ends.
        Renderer().gpuBuffers().setMapFunction([&](ID3D11DeviceContext* context, ID3D11Buffer* buffer, D3D11_MAP type,
                                                   D3D11_MAPPED_SUBRESOURCE& mapped) -> HRESULT {
            if (buffer == Renderer().gpuBuffers().indexBuffer())
                indexMaps.push_back(type);
            return context->Map(buffer, 0, type, 0, &mapped);
        });
        // One triangle repeated until the ring is within two indices of its end.
        const uint32 start = Renderer().batches().gpuIndexPos();
        // Also keeps the unsigned subtraction below from wrapping round.
        ASSERT_LT(start, 3000u);
        // Dividing and multiplying by 3 rounds down to whole triangles. From a start of 6 the fill
        // is 524,274 and the position reaches 524,280; a rectangle's 6 indices take it to 524,286,
        // and the next 6 no longer fit.
        const uint32 fill = (524280 - start) / 3 * 3;
        const std::vector<Vec2> triangle = { { 600, 400 }, { 620, 400 }, { 600, 420 } };
        // Three vertices are enough, since the indices just repeat 0, 1, 2. This fills the index
        // ring while hardly using any vertex space.
        std::vector<uint32> repeated(fill);
        for (uint32 i = 0; i < fill; ++i)
            repeated[i] = i % 3;
        // The triangle sits near (600, 400), well away from the pixels probed later.
        Frame([&] { Renderer().addPolygon(triangle, none, repeated, &Blue, 1); });
        EXPECT_EQ(Renderer().batches().gpuIndexPos(), start + fill);

        const Image behind = Frame([] { Renderer().addRect(FloatRect{ 10, 10, 20, 20 }, Red); });
        EXPECT_EQ(Renderer().batches().gpuIndexPos(), start + fill + 6) << "still fits behind";
        const Image wrapped = Frame([] { Renderer().addRect(FloatRect{ 30, 10, 40, 20 }, Green); });
        // The position is 6 and not 0 because the rectangle that caused the wrap is itself written
        // at the start.
        EXPECT_EQ(Renderer().batches().gpuIndexPos(), 6u) << "discarded and started again at 0";
        Renderer().gpuBuffers().setMapFunction(nullptr);

        // One index map per frame. The first one's type is left unchecked, as it depends on where
        // the ring stood before.
        ASSERT_EQ(indexMaps.size(), 3u);
        // Appending promises the driver that indices the GPU may still be reading are left alone;
        // starting again at 0 cannot promise that and so must ask for fresh memory with a discard.
        EXPECT_EQ(indexMaps[1], D3D11_MAP_WRITE_NO_OVERWRITE);
        EXPECT_EQ(indexMaps[2], D3D11_MAP_WRITE_DISCARD);
        EXPECT_TRUE(PixelIs(behind, 15, 15, Red));
        EXPECT_TRUE(PixelIs(wrapped, 35, 15, Green));
        // The earlier rectangle must not reappear after the wrap.
        EXPECT_TRUE(PixelIs(wrapped, 15, 15, Background));
    });
}

// Covers the vertex shader that makes its own quads and the pixel shader that takes constants,
// each in a frame that also draws with the built-in shader afterwards.
TEST_F(Renderer2DTest, CustomShadersDrawGeneratedQuadsAndTakeTheirConstants)
{
    frames([] {
        const VertexShader quads(L"/30601");
        const PixelShader tint(L"/30602");
        ASSERT_FALSE(quads.isEmpty());
        ASSERT_FALSE(tint.isEmpty());
        ConstantBufferBase tintBuffer;
        // 16 bytes are one four-float register, the smallest size a Direct3D 11 constant buffer
        // can have.
        ASSERT_TRUE(tintBuffer.setSize(16));
        alignas(16) float tintData[4] = { 0.0f, 0.5f, 0.0f, 1.0f };

        const Image generated = Frame([&] {
            // Refused without a custom vertex shader, since there are no vertices to draw from;
            // the call reports this and draws nothing.
            EXPECT_FALSE(Renderer().drawGeneratedQuads(3)) << "no custom vertex shader yet";
            ASSERT_TRUE(Renderer().setCustomVS(quads));
            // A second shader is refused while one is set, until clearCustomVS. The first stays in
            // force, as the next draw shows.
            EXPECT_FALSE(Renderer().setCustomVS(quads)) << "one at a time";
            EXPECT_TRUE(Renderer().drawGeneratedQuads(3));
            Renderer().clearCustomVS();
            Renderer().addRect(FloatRect{ 10, 10, 20, 20 }, Red); // back on the batches
        });
        // The one counted draw is the red rectangle that follows the quads.
        EXPECT_EQ(Renderer().lastDrawCalls(), 1) << "generated quads are not counted";
        for (uint32 k = 0; k < 3; ++k)
        {
            SCOPED_TRACE(k);
            // The quads stand 30 pixels apart: probes at 110, 140 and 170 hit them, those 15
            // further right fall in the gaps, and a fourth would be at 200.
            EXPECT_TRUE(PixelIs(generated, 110 + 30 * k, 210, Green));
            EXPECT_TRUE(PixelIs(generated, 125 + 30 * k, 210, Background));
        }
        EXPECT_TRUE(PixelIs(generated, 200, 210, Background)) << "no fourth quad";
        EXPECT_TRUE(PixelIs(generated, 15, 15, Red));

        const Image tinted = Frame([&] {
            ASSERT_TRUE(Renderer().setCustomPS(tint));
            EXPECT_FALSE(Renderer().setCustomPS(tint));
            // Set after the custom shader and before the rectangle that should use the values. The
            // final 1 matches the single register in the data.
            Renderer().setConstants(ShaderStage::PS, 0, tintBuffer, tintData, 1);
            Renderer().addRect(FloatRect{ 10, 10, 30, 30 }, Color(255, 255, 255, 255));
            Renderer().clearCustomPS();
            Renderer().addRect(FloatRect{ 40, 10, 60, 30 }, Red);
        });
        // Green 0.5 is 127.5 of 255, hence 128, with the tolerance covering either rounding.
        EXPECT_TRUE(PixelIs(tinted, 20, 20, Color(0, 128, 0, 255), 2));
        EXPECT_TRUE(PixelIs(tinted, 50, 20, Red)) << "the built-in shader is back";
    });
}

// Checks that the effect changes the finished frame, stays set from frame to frame, and is gone
// after clear().
TEST_F(Renderer2DTest, PostEffectShaderChangesThePresentedFrame)
{
    frames([] {
        const PixelShader shader(L"/30600");
        ASSERT_FALSE(shader.isEmpty());
        ConstantBufferBase tint;
        ASSERT_TRUE(tint.setSize(16));
        alignas(16) float halfGreen[4] = { 1.0f, 0.5f, 1.0f, 1.0f };

        // Shader and constants are set before the frame is recorded, because the effect runs when
        // the frame is ended.
        GetPostEffect()->setShader(shader);
        GetPostEffect()->setConstants(ShaderStage::PS, 0, tint, halfGreen, 1);
        EXPECT_TRUE(GetPostEffect()->isActive());
        const Image frame = Frame([] { Renderer().addRect(FloatRect{ 10, 10, 30, 30 }, Red); });
        EXPECT_TRUE(PixelIs(frame, 15, 15, Color(0, 128, 255, 255), 2));
        // Matches inverting the pixel and then multiplying by the tint: from (11, 22, 33), red is
        // 255 - 11 = 244, green 233 * 0.5 = 116.5, about 117, and blue 222.
        EXPECT_TRUE(PixelIs(frame, 5, 5, Color(244, 117, 222, 255), 2));
        EXPECT_TRUE(GetPostEffect()->isActive()) << "the shader stays after its frame";

        // The effect would otherwise go on applying to later frames, since it stays active after
        // use.
        GetPostEffect()->clear();
        const Image plain = Frame([] { Renderer().addRect(FloatRect{ 10, 10, 30, 30 }, Red); });
        EXPECT_TRUE(PixelIs(plain, 15, 15, Red));
        EXPECT_TRUE(PixelIs(plain, 5, 5, Background));
    });
}

namespace
{
    // Makes every ID3D11Device::CreateTexture2D of the device fail while it lives, by replacing
    // the entry in the object's table of methods.
    class FailingTextureCreation
    {
    public:
        using Function = HRESULT(STDMETHODCALLTYPE*)(ID3D11Device*, const D3D11_TEXTURE2D_DESC*,
                                                      const D3D11_SUBRESOURCE_DATA*, ID3D11Texture2D**);

        // The device must outlive this object, because the destructor writes to its table again.
        // Other devices that share the same table are affected too while it lives.
        explicit FailingTextureCreation(ID3D11Device* device)
        {
            // A COM object begins with a pointer to its method table. Reading that pointer and
            // adding the index gives the address of the entry itself, so the entry can be
            // replaced.
            m_slot = *reinterpret_cast<void***>(device) + CreateTexture2DIndex;
            // Must be saved before the write, or the real function could not be restored.
            m_original = *m_slot;
            write(reinterpret_cast<void*>(&Refuse));
        }
        // Restoring in the destructor also covers an early return from a failed assertion.
        ~FailingTextureCreation() { write(m_original); }
        // A copy would restore the entry when it is destroyed, ending the failure while the first
        // object still lives.
        FailingTextureCreation(const FailingTextureCreation&) = delete;
        FailingTextureCreation& operator=(const FailingTextureCreation&) = delete;

    private:
        static constexpr int CreateTexture2DIndex = 5; // IUnknown 3, CreateBuffer, CreateTexture1D

        // Signature and calling convention must match the real method exactly, as callers reach it
        // through the table without knowing of the change.
        static HRESULT STDMETHODCALLTYPE Refuse(ID3D11Device*, const D3D11_TEXTURE2D_DESC*,
                                                const D3D11_SUBRESOURCE_DATA*, ID3D11Texture2D** texture)
        {
            // A failed creation hands back a null pointer, so the caller does not see a stale one.
            // The parameter is optional in Direct3D, hence the check.
            if (texture)
                *texture = nullptr;
            return E_OUTOFMEMORY;
        }

        // Method tables normally lie in read-only memory, so the page is made writable for the one
        // store and then given its former protection back.
        void write(void* function)
        {
            DWORD old = 0;
            VirtualProtect(m_slot, sizeof(void*), PAGE_EXECUTE_READWRITE, &old);
            *m_slot = function;
            // VirtualProtect fails without a place for the previous protection, so the same
            // variable is passed again although its new value is not used.
            VirtualProtect(m_slot, sizeof(void*), old, &old);
        }

        // Points into the device's method table and owns nothing.
        void** m_slot = nullptr;
        void* m_original = nullptr;
    };
}

// Refuses texture creation for one frame, expects the plain scene, then expects the effect to work
// once creation succeeds again.
TEST_F(Renderer2DTest, PostEffectIsSkippedWhenItsSourceCannotBeMade)
{
    frames([this] {
        const PixelShader shader(L"/30600");
        ASSERT_FALSE(shader.isEmpty());
        ConstantBufferBase tint;
        ASSERT_TRUE(tint.setSize(16));
        alignas(16) float halfGreen[4] = { 1.0f, 0.5f, 1.0f, 1.0f };
        Frame([] {}); // makes the capture's staging copy before texture creation is refused
        // The source texture must not exist yet. If it did, no creation would be needed and the
        // refusal would test nothing.
        ASSERT_TRUE(GetGraphics()->getRenderTarget()->postEffectSource().isEmpty());

        GetPostEffect()->setShader(shader);
        // Declared outside the inner scope so that it can be checked after the refusal has ended.
        Image frame;
        {
            // Active just for the one frame in this block; leaving the block puts the real method
            // back before the second attempt.
            FailingTextureCreation refused(GetGraphics()->getDevice()->device());
            frame = Frame([] { Renderer().addRect(FloatRect{ 10, 10, 30, 30 }, Red); });
        }
        EXPECT_TRUE(GetGraphics()->getRenderTarget()->postEffectSource().isEmpty());
        // Exactly one logged failure: the creation was attempted in that frame and not repeated
        // within it.
        EXPECT_EQ(log.count(L"CTextureD3D11: Texture の作成に失敗しました。"), 1);
        EXPECT_TRUE(PixelIs(frame, 15, 15, Red)) << "the scene is presented without the effect";
        EXPECT_TRUE(PixelIs(frame, 5, 5, Background));

        // Once the source can be made, the effect is back.
        GetPostEffect()->setConstants(ShaderStage::PS, 0, tint, halfGreen, 1);
        // The shader is not set again here, so this also shows that the skipped frame left the
        // effect active and that the source is made on demand.
        const Image effected = Frame([] { Renderer().addRect(FloatRect{ 10, 10, 30, 30 }, Red); });
        EXPECT_TRUE(PixelIs(effected, 15, 15, Color(0, 128, 255, 255), 2));
        GetPostEffect()->clear();
    });
}

// The resolve pass on a render-target set of the test's, with the scene at 1 and 4 samples.
TEST_F(Renderer2DTest, SceneResolvesIntoTheBackBufferAtOneAndFourSamples)
{
    // Clears a separate target set to a known colour, resolves it, and reads the back buffer
    // directly through a staging copy instead of the screen capture.
    frames([] {
        Core11Device& device = *GetGraphics()->getDevice();
        ID3D11DeviceContext* context = device.context();
        for (uint32 samples : { 1u, 4u })
        {
            SCOPED_TRACE(samples);
            UINT levels = 0;
            // A quality level count of 0 means that the device does not support this sample count
            // for the format. It is reported as a failure, and the loop still goes on to the other
            // count.
            device.device()->CheckMultisampleQualityLevels(DXGI_FORMAT_R8G8B8A8_UNORM, samples, &levels);
            if (levels == 0)
            {
                ADD_FAILURE() << "the device offers no " << samples << "-sample target";
                continue;
            }
            MSAASetting msaa;
            msaa.sampleCount = samples;
            Core11RenderTarget targets(device, msaa);
            // Uses the swap chain's own size so that scene and back buffer match pixel for pixel.
            ASSERT_TRUE(targets.create(GetGraphics()->getSwapChain()->bufferSize()));
            ASSERT_EQ(targets.sceneSampleCount(), samples);
            // A flat colour makes the result independent of the sample count: averaging four equal
            // samples gives the same value, 0.2 * 255 = 51, 102 and 153.
            targets.setClearColor(ColorF(0.2, 0.4, 0.6, 1.0));
            targets.clearScene();

            static_cast<CFullScreenTriangle*>(GetFullScreenTriangle())->resolveToBackBuffer(targets);

            D3D11_TEXTURE2D_DESC desc{};
            ID3D11Texture2D* backBuffer = GetTexture()->getTexture(targets.backBuffer().id());
            // Starting from the back buffer's description keeps size, format and sample count
            // equal, which CopyResource requires. Only the usage fields are then changed.
            backBuffer->GetDesc(&desc);
            // A staging texture may not have bind flags; creation would fail with those of the
            // back buffer.
            desc.BindFlags = 0;
            desc.Usage = D3D11_USAGE_STAGING;
            desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
            desc.MiscFlags = 0;
            ComPtr<ID3D11Texture2D> staging;
            ASSERT_EQ(device.device()->CreateTexture2D(&desc, nullptr, &staging), S_OK);
            context->CopyResource(staging.Get(), backBuffer);
            D3D11_MAPPED_SUBRESOURCE mapped{};
            ASSERT_EQ(context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped), S_OK);
            // Rows are RowPitch bytes apart, which can be more than the width times four. At four
            // bytes a pixel, bytes 400 to 403 of this row are pixel (100, 100).
            const uint8* row = static_cast<const uint8*>(mapped.pData) + 100 * mapped.RowPitch;
            // Copied out before Unmap, after which the mapped pointer is no longer valid.
            const Color at{ row[400], row[401], row[402], row[403] };
            context->Unmap(staging.Get(), 0);
            // Releases the bindings before the target set goes out of scope at the end of this
            // pass of the loop.
            targets.unbindAll();
            EXPECT_NEAR(at.r, 51, 1);
            EXPECT_NEAR(at.g, 102, 1);
            EXPECT_NEAR(at.b, 153, 1);
            EXPECT_EQ(at.a, 255);
        }
    });
}
