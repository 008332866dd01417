// The frame's render targets as texture-component entries: their ids, sizes and formats
// across a window resize, the 2D renderer's own target drawn into through its handle, and the
// frame's clears, done at each target's first use.
#include "tests/platform/runtime/StartedEngine.hpp"

#include <d3d11.h>

#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/d3d11/Core11Device.hpp"
#include "engine/graphics/d3d11/Core11RenderTarget.hpp"
#include "engine/graphics/d3d11/IZarnetGraphics.hpp"
#include "engine/graphics/d3d11/MSAASetting.hpp"
#include "engine/graphics/d3d11/ScreenCapture.hpp"
#include "engine/graphics/objects/IZarnetTexture.hpp"
#include "engine/graphics/objects/Texture.hpp"
#include "engine/graphics/renderer2d/IZarnetRenderer2D.hpp"
#include "engine/runtime/window/Window.hpp"

#include <cmath>
#include <cstring>
#include <functional>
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

    // The first texel of a frame target as raw bytes (4 or 8 of them), through a staging copy;
    // empty when the copy could not be made or read.
    std::vector<uint8_t> FirstTexel(const Texture& target, std::size_t bytes)
    {
        ID3D11Device* device = GetGraphics()->getDevice()->device();
        ID3D11DeviceContext* context = GetGraphics()->getDevice()->context();
        ID3D11Texture2D* texture = GetTexture()->getTexture(target.id());
        if (!texture)
            return {};
        D3D11_TEXTURE2D_DESC desc{};
        texture->GetDesc(&desc);
        desc.Usage = D3D11_USAGE_STAGING;
        desc.BindFlags = 0;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        desc.MiscFlags = 0;
        ID3D11Texture2D* staging = nullptr;
        if (FAILED(device->CreateTexture2D(&desc, nullptr, &staging)))
            return {};
        context->CopyResource(staging, texture);
        std::vector<uint8_t> texel;
        D3D11_MAPPED_SUBRESOURCE mapped{};
        if (SUCCEEDED(context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped)))
        {
            const auto* data = static_cast<const uint8_t*>(mapped.pData);
            texel.assign(data, data + bytes);
            context->Unmap(staging, 0);
        }
        staging->Release();
        return texel;
    }

    template <class T> std::vector<uint8_t> Bytes(std::initializer_list<T> values)
    {
        std::vector<uint8_t> bytes(values.size() * sizeof(T));
        std::memcpy(bytes.data(), values.begin(), bytes.size());
        return bytes;
    }

    // One of the set's 3D targets: what a 3D pass leaves in it in the test (the mark), and
    // what the frame's clear puts there, as the first texel's bytes.
    struct MarkedTarget
    {
        const char* name;
        std::function<const Texture&()> texture;
        std::function<void()> mark;
        std::vector<uint8_t> marked;
        std::vector<uint8_t> cleared;
        std::vector<uint8_t> clearedToo = {}; // the same clear in another memory layout, when there is one

        bool isCleared(const std::vector<uint8_t>& texel) const
        {
            return texel == cleared || (!clearedToo.empty() && texel == clearedToo);
        }
    };

    // With the background pure red, the 3D image's clear is (255, 0, 0) with the square root of
    // red's luminance, 0.299, in alpha; sRGB leaves 0 and 255 and the alpha channel as they are.
    std::vector<MarkedTarget> ThreeDTargets()
    {
        Core11RenderTarget& t = Targets();
        ID3D11DeviceContext* context = GetGraphics()->getDevice()->context();
        const auto colour = [context](const Texture& target, float r, float g, float b, float a) {
            const float rgba[4] = { r, g, b, a };
            context->ClearRenderTargetView(GetTexture()->getRTV(target.id()), rgba);
        };
        const auto depth = [context](const Texture& target, UINT flags, float d, UINT8 stencil) {
            context->ClearDepthStencilView(GetTexture()->getDSV(target.id()), flags, d, stencil);
        };
        const uint8_t alpha = uint8_t(std::lround(std::sqrt(0.299) * 255));
        const std::vector<uint8_t> zero8(8, 0), zero4(4, 0);
        return {
            { "composite3D", [&t]() -> const Texture& { return t.composite3D(); },
              [=, &t] { colour(t.composite3D(), 0, 1, 0, 1); }, Bytes<uint8_t>({ 0, 255, 0, 255 }),
              Bytes<uint8_t>({ 255, 0, 0, alpha }) },
            { "gBuffer0", [&t]() -> const Texture& { return t.gBuffer0(); },
              [=, &t] { colour(t.gBuffer0(), 1, 1, 1, 1); }, Bytes<uint8_t>({ 255, 255, 255, 255 }), zero4 },
            { "gBuffer1", [&t]() -> const Texture& { return t.gBuffer1(); },
              [=, &t] { colour(t.gBuffer1(), 0.5f, 0, 0, 0); }, Bytes<float>({ 0.5f }), zero4 },
            // 0x3C00 is 1.0 in half precision.
            { "gBuffer2", [&t]() -> const Texture& { return t.gBuffer2(); },
              [=, &t] { colour(t.gBuffer2(), 1, 1, 1, 1); }, Bytes<uint16_t>({ 0x3C00, 0x3C00, 0x3C00, 0x3C00 }), zero8 },
            { "lightAccumulation", [&t]() -> const Texture& { return t.lightAccumulation(); },
              [=, &t] { colour(t.lightAccumulation(), 1, 1, 1, 1); },
              Bytes<uint16_t>({ 0x3C00, 0x3C00, 0x3C00, 0x3C00 }), zero8 },
            // Depth as a float, then the stencil byte (the padding after it is not compared).
            { "depth3D", [&t]() -> const Texture& { return t.depth3D(); },
              [=, &t] { depth(t.depth3D(), D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL, 0.75f, 7); },
              Bytes<uint8_t>({ 0x00, 0x00, 0x40, 0x3F, 7 }), Bytes<uint8_t>({ 0, 0, 0, 0, 0 }) },
            // 24-bit unsigned depth beside the stencil byte: 0 marked, 1.0 (all ones) cleared, the
            // stencil (0) left alone. Direct3D keeps the depth in the low bits; Wine hands the copy back
            // in its GL layout, depth in the high bits, so either order counts.
            { "shadowMap", [&t]() -> const Texture& { return t.shadowMap(); },
              [=, &t] { depth(t.shadowMap(), D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL, 0.0f, 0); },
              Bytes<uint8_t>({ 0, 0, 0, 0 }), Bytes<uint8_t>({ 255, 255, 255, 0 }), Bytes<uint8_t>({ 0, 255, 255, 255 }) },
        };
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

// Each 3D pass, bound in a frame after 2D-only frames, finds its targets and inputs cleared; the
// 2D-only frames themselves leave every 3D target untouched, and a pass clears only what it uses.
TEST_F(StartedEngineTest, ThreeDPassesAfter2DOnlyFramesFindTheirTargetsCleared)
{
    struct PassCase
    {
        const char* pass;
        void (Core11RenderTarget::*bind)();
        std::set<std::string> uses; // targets written or read by the pass
    };
    const PassCase cases[] = {
        { "bindGBuffer", &Core11RenderTarget::bindGBuffer, { "gBuffer0", "gBuffer1", "gBuffer2", "depth3D" } },
        { "bindLightingPass", &Core11RenderTarget::bindLightingPass,
          { "lightAccumulation", "gBuffer1", "gBuffer2", "shadowMap" } },
        { "bindLightCompose", &Core11RenderTarget::bindLightCompose, { "composite3D", "gBuffer0", "lightAccumulation" } },
        { "bindForwardTarget", &Core11RenderTarget::bindForwardTarget, { "composite3D", "depth3D" } },
        { "bindShadowTarget", &Core11RenderTarget::bindShadowTarget, { "shadowMap" } },
        { "bindComposeIntoScene", &Core11RenderTarget::bindComposeIntoScene, { "composite3D" } },
    };
    runAsMainThread([&] {
        Targets().setClearColor(ColorF(1.0, 0.0, 0.0, 1.0));
        ASSERT_TRUE(System::Update());
        ASSERT_TRUE(System::Update());
        const std::vector<MarkedTarget> targets = ThreeDTargets();
        for (const PassCase& c : cases)
        {
            SCOPED_TRACE(c.pass);
            // What a 3D frame would have left behind, then two frames that draw only 2D.
            for (const MarkedTarget& m : targets)
                m.mark();
            ASSERT_TRUE(System::Update());
            ASSERT_TRUE(System::Update());
            for (const MarkedTarget& m : targets)
                EXPECT_EQ(FirstTexel(m.texture(), m.marked.size()), m.marked) << m.name << ": a 2D-only frame clears no 3D target";

            (Targets().*c.bind)();
            Targets().unbindAll();
            for (const MarkedTarget& m : targets)
            {
                const std::vector<uint8_t> texel = FirstTexel(m.texture(), m.marked.size());
                if (c.uses.count(m.name) != 0)
                    EXPECT_TRUE(m.isCleared(texel)) << m.name << ": cleared before the pass, not " << ::testing::PrintToString(texel);
                else
                    EXPECT_EQ(texel, m.marked) << m.name << ": not the pass's, left alone";
            }
            // A second binding in the same frame keeps what the first pass drew.
            for (const MarkedTarget& m : targets)
                m.mark();
            (Targets().*c.bind)();
            Targets().unbindAll();
            for (const MarkedTarget& m : targets)
                EXPECT_EQ(FirstTexel(m.texture(), m.marked.size()), m.marked) << m.name << ": cleared once a frame";
        }
    });
    EXPECT_FALSE(log.containsPart(L"Texture の作成に失敗しました"));
}

// The scene's clear comes with its first use, in the colour the background had when the frame
// began: a colour set while a frame is drawn shows from the next frame on, and a frame drawn
// over a scene that the last frame filled still starts from the background.
TEST_F(StartedEngineTest, SceneClearKeepsTheColourTheFrameBeganWith)
{
    runAsMainThread([&] {
        ASSERT_TRUE(System::Update());
        GetRenderer2D()->addRect(FloatRect{ 0, 0, 640, 480 }, Green);
        EXPECT_TRUE(PixelIs(PresentedFrame(), 320, 240, Green));

        Targets().setClearColor(ColorF(200 / 255.0, 100 / 255.0, 50 / 255.0, 1.0));
        GetRenderer2D()->addRect(FloatRect{ 0, 0, 10, 10 }, Red);
        const Image first = PresentedFrame();
        EXPECT_TRUE(PixelIs(first, 5, 5, Red));
        EXPECT_TRUE(PixelIs(first, 320, 240, Background)) << "the frame began before the colour was set";

        const Image second = PresentedFrame();
        EXPECT_TRUE(PixelIs(second, 5, 5, Color(200, 100, 50, 255))) << "nothing drawn: the scene is only cleared";
        EXPECT_TRUE(PixelIs(second, 320, 240, Color(200, 100, 50, 255)));
    });
}
