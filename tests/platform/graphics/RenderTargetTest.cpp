// The frame's render targets as texture-component entries: their ids, sizes and formats
// across a window resize, and the 2D renderer's own target drawn into through its handle.
#include "tests/platform/runtime/StartedEngine.hpp"

#include <d3d11.h>

#include "engine/graphics/Image.hpp"
#include "engine/graphics/d3d11/Core11RenderTarget.hpp"
#include "engine/graphics/d3d11/IZarnetGraphics.hpp"
#include "engine/graphics/d3d11/MSAASetting.hpp"
#include "engine/graphics/d3d11/ScreenCapture.hpp"
#include "engine/graphics/objects/Texture.hpp"
#include "engine/graphics/renderer2d/IZarnetRenderer2D.hpp"
#include "engine/runtime/Window.hpp"

#include <set>
#include <string>
#include <vector>

using namespace zarn;
using namespace zarn::test;

namespace
{
    const Color Background{ 11, 22, 33, 255 };
    const Color Red{ 255, 0, 0, 255 };
    const Color Green{ 0, 255, 0, 255 };

    Core11RenderTarget& Targets() { return *GetGraphics()->getRenderTarget(); }

    // One target of the set with what it must be made as; size {0, 0} stands for the window's.
    struct TargetCase
    {
        const char* name;
        const Texture& texture;
        TextureFormat format;
        Size size;
        bool multisampled;
    };

    std::vector<TargetCase> Cases(Core11RenderTarget& t)
    {
        const Size window{ 0, 0 };
        return {
            { "backBuffer", t.backBuffer(), TextureFormat::R8G8B8A8_Unorm, window, false },
            { "scene", t.scene(), TextureFormat::R8G8B8A8_Unorm, window, true },
            { "sceneDepthStencil", t.sceneDepthStencil(), TextureFormat::D32_Float_S8X24_Uint, window, true },
            { "gBuffer0", t.gBuffer0(), TextureFormat::R8G8B8A8_Unorm_SRGB, window, false },
            { "gBuffer1", t.gBuffer1(), TextureFormat::R32_Float, window, false },
            { "gBuffer2", t.gBuffer2(), TextureFormat::R16G16B16A16_Float, window, false },
            { "lightAccumulation", t.lightAccumulation(), TextureFormat::R16G16B16A16_Float, window, false },
            { "composite3D", t.composite3D(), TextureFormat::R8G8B8A8_Unorm_SRGB, window, false },
            { "depth3D", t.depth3D(), TextureFormat::D32_Float_S8X24_Uint, window, false },
            { "shadowMap", t.shadowMap(), TextureFormat::R24G8_Typeless, Size{ 1024, 1024 }, false },
            { "postEffectSource", t.postEffectSource(), TextureFormat::R8G8B8A8_Unorm, window, false },
        };
    }

    std::vector<uint32> Ids(Core11RenderTarget& t)
    {
        std::vector<uint32> ids;
        for (const TargetCase& c : Cases(t))
            ids.push_back(c.texture.id());
        return ids;
    }

    // Every target against its format, size and sample count at the given window size.
    void ExpectTargetsAt(const Size& window)
    {
        const uint32 msaa = GetGraphics()->getMSAA().sampleCount;
        for (const TargetCase& c : Cases(Targets()))
        {
            SCOPED_TRACE(c.name);
            const Size expected = c.size.width == 0 ? window : c.size;
            EXPECT_EQ(c.texture.size(), expected);
            EXPECT_EQ(c.texture.format(), c.format);
            D3D11_TEXTURE2D_DESC desc{};
            ID3D11Texture2D* texture = GetTexture()->getTexture(c.texture.id());
            ASSERT_NE(texture, nullptr);
            texture->GetDesc(&desc);
            EXPECT_EQ(desc.SampleDesc.Count, c.multisampled ? msaa : 1u);
            EXPECT_EQ(desc.Width, UINT(expected.width)) << "the platform texture itself was rebuilt";
        }
    }

    ::testing::AssertionResult PixelIs(const Image& frame, uint32 x, uint32 y, const Color& expected)
    {
        if (x >= frame.width() || y >= frame.height())
            return ::testing::AssertionFailure() << "(" << x << ", " << y << ") outside the frame";
        const Color& c = frame.at(x, y);
        if (c.r == expected.r && c.g == expected.g && c.b == expected.b && c.a == expected.a)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "(" << x << ", " << y << ") is " << int(c.r) << " " << int(c.g) << " "
                                             << int(c.b) << " " << int(c.a);
    }

    // Lets the engine end the frame recorded so far and returns what it presented.
    Image PresentedFrame()
    {
        ScreenCapture::RequestCurrentFrame();
        EXPECT_TRUE(System::Update());
        if (!ScreenCapture::HasNewFrame())
        {
            ADD_FAILURE() << "no frame captured";
            return Image();
        }
        return ScreenCapture::GetFrame();
    }
}

TEST_F(StartedEngineTest, RenderTargetsKeepTheirIdsAcrossAResizeAndTakeTheNewSize)
{
    runAsMainThread([&] {
        ASSERT_TRUE(System::Update());
        ASSERT_TRUE(System::Update());
        ASSERT_TRUE(Targets().bindPostEffectSource()) << "made on its first use";
        const std::vector<uint32> before = Ids(Targets());
        EXPECT_EQ(std::set<uint32>(before.begin(), before.end()).size(), before.size()) << "one id per target";
        EXPECT_EQ(std::set<uint32>(before.begin(), before.end()).count(0), 0u) << "none is the null texture";
        ExpectTargetsAt(Size{ 640, 480 });
        EXPECT_EQ(GetRenderer2D()->getRenderTarget().id(), Targets().backBuffer().id());

        // A handle taken before the resize names the same target after it.
        const Texture frameTarget = GetRenderer2D()->getRenderTarget();
        Window::Resize(800, 600, true);
        ASSERT_TRUE(System::Update());
        ASSERT_TRUE(System::Update());
        ASSERT_EQ(Targets().size(), (Size{ 800, 600 }));
        ASSERT_TRUE(Targets().bindPostEffectSource()) << "re-made at the new back-buffer size";
        EXPECT_EQ(Ids(Targets()), before);
        ExpectTargetsAt(Size{ 800, 600 });
        EXPECT_EQ(frameTarget.size(), (Size{ 800, 600 }));

        GetRenderer2D()->setRenderTarget(frameTarget);
        GetRenderer2D()->addRect(FloatRect{ 780, 580, 800, 600 }, Red);
        const Image frame = PresentedFrame();
        EXPECT_EQ(frame.width(), 800u);
        EXPECT_TRUE(PixelIs(frame, 799, 599, Red)) << "the old handle draws into the resized frame";
        EXPECT_TRUE(PixelIs(frame, 779, 579, Background));
        EXPECT_EQ(GetRenderer2D()->getRenderTarget().id(), frameTarget.id());
    });
    EXPECT_FALSE(log.containsPart(L"Texture の作成に失敗しました"));
}

TEST_F(StartedEngineTest, DrawingIntoTheRenderersOwnTargetLandsOnTheFrame)
{
    runAsMainThread([&] {
        ASSERT_TRUE(System::Update());
        const Texture frameTarget = GetRenderer2D()->getRenderTarget();
        ASSERT_FALSE(frameTarget.isEmpty()) << "after a reset the target is the set's back buffer";
        EXPECT_EQ(frameTarget.id(), Targets().backBuffer().id());
        EXPECT_EQ(frameTarget.size(), (Size{ 640, 480 }));

        // Away to a texture of its own and back: the frame's drawing goes on in the scene,
        // with the frame's projection, and reaches the presented frame.
        const RenderTexture side(Size{ 64, 64 }, TextureFormat::R8G8B8A8_Unorm);
        ASSERT_FALSE(side.isEmpty());
        GetRenderer2D()->setRenderTarget(side);
        GetRenderer2D()->addRect(FloatRect{ 0, 0, 64, 64 }, Green);
        GetRenderer2D()->setRenderTarget(frameTarget);
        EXPECT_EQ(GetRenderer2D()->getRenderTarget().id(), frameTarget.id());
        GetRenderer2D()->addRect(FloatRect{ 10, 10, 30, 30 }, Red);
        GetRenderer2D()->addRect(FloatRect{ 620, 460, 640, 480 }, Red);
        const Image frame = PresentedFrame();
        EXPECT_TRUE(PixelIs(frame, 15, 15, Red));
        EXPECT_TRUE(PixelIs(frame, 639, 479, Red)) << "the frame's projection, not the side texture's";
        EXPECT_TRUE(PixelIs(frame, 5, 5, Background));
        EXPECT_TRUE(PixelIs(frame, 40, 40, Background)) << "the side texture's drawing stayed there";
        EXPECT_EQ(GetRenderer2D()->getRenderTarget().id(), frameTarget.id()) << "the flush resets to it";
    });
}
