// The graphics component started by the engine's own start-up on a real window: the device it
// made, the frame it clears and presents, read back through the capture paths.
#include "tests/platform/runtime/StartedEngine.hpp"

#include <d3d11.h>
#include <dxgi.h>

#include "engine/foundation/FileSystem.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/d3d11/Core11Device.hpp"
#include "engine/graphics/d3d11/Core11RenderTarget.hpp"
#include "engine/graphics/d3d11/Core11SwapChain.hpp"
#include "engine/graphics/d3d11/IZarnetGraphics.hpp"
#include "engine/graphics/d3d11/MSAASetting.hpp"
#include "engine/graphics/d3d11/ScreenCapture.hpp"
#include "engine/graphics/d3d11/StateCaches.hpp"
#include "engine/graphics/objects/IZarnetTexture.hpp"
#include "engine/runtime/window/Window.hpp"

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

using namespace zarn;
using namespace zarn::test;
namespace fs = std::filesystem;

namespace
{
    // Runs the started engine frame by frame and looks at what reaches the swap chain: the device
    // and multisampling chosen, the captured pixels, the state after a resize and the interval of
    // each Present. The tests call System::Update inside runAsMainThread; after the first update,
    // which shows the window, an update presents the frame cleared by the previous one and then
    // clears the next. A capture must therefore be requested before the update whose present is to
    // serve it. FirstMismatch checks captured frames against one colour, Screenshots compares
    // folder contents and PresentSpy records the intervals. Two further fixtures cover a forced
    // WARP device and an engine that was never started.
    const Color Background{ 11, 22, 33, 255 };

    // The first pixel that differs from `expected`, as text; empty when all match.
    std::string FirstMismatch(const Image& image, const Color& expected)
    {
        // Alpha is compared too. An image without pixels runs no iteration and counts as a match,
        // so the tests check width and height separately.
        for (uint32 y = 0; y < image.height(); ++y)
            for (uint32 x = 0; x < image.width(); ++x)
            {
                const Color& c = image.at(x, y);
                if (c.r != expected.r || c.g != expected.g || c.b != expected.b || c.a != expected.a)
                    return "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " + std::to_string(c.r) + " "
                        + std::to_string(c.g) + " " + std::to_string(c.b) + " " + std::to_string(c.a);
            }
        return {};
    }

    fs::path ScreenshotFolder() { return fs::path(FileSystem::InitialPath().c_str()) / L"Screenshot"; }

    std::set<fs::path> Screenshots()
    {
        std::set<fs::path> files;
        // With the error code a folder that does not exist yet gives an empty set instead of an
        // exception.
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(ScreenshotFolder(), error))
            files.insert(entry.path());
        return files;
    }

    // Counts every Present of the swap chain and the sync interval it was given, by replacing
    // the entry in the object's table of methods while the test runs.
    class PresentSpy
    {
    public:
        using PresentFunction = HRESULT(STDMETHODCALLTYPE*)(IDXGISwapChain*, UINT, UINT);

        explicit PresentSpy(IDXGISwapChain* swapChain)
        {
            // A COM object begins with a pointer to its method table, so one dereference gives the
            // table and the index gives the entry for Present. The table may be shared with other
            // swap chains of the same implementation, whose calls would then be counted too.
            m_slot = *reinterpret_cast<void***>(swapChain) + PresentIndex;
            // The original has to be stored before the entry is replaced, since Hooked calls
            // through it. It is static because the replacement must be a plain function with no
            // spy object at hand, which also means that just one spy may exist at a time.
            s_original = reinterpret_cast<PresentFunction>(*m_slot);
            s_intervals.clear();
            write(reinterpret_cast<void*>(&Hooked));
        }
        // Puts the original entry back, so no call can reach the spy once the test has ended.
        ~PresentSpy() { write(reinterpret_cast<void*>(s_original)); }

        static const std::vector<UINT>& intervals() { return s_intervals; }

    private:
        static constexpr int PresentIndex = 8; // IUnknown 3, IDXGIObject 4, IDXGIDeviceSubObject 1

        static HRESULT STDMETHODCALLTYPE Hooked(IDXGISwapChain* self, UINT syncInterval, UINT flags)
        {
            s_intervals.push_back(syncInterval);
            return s_original(self, syncInterval, flags);
        }

        void write(void* function)
        {
            DWORD old = 0;
            // The table usually lies in read-only memory, so the page is made writable for this
            // single store and then gets its former protection back.
            VirtualProtect(m_slot, sizeof(void*), PAGE_EXECUTE_READWRITE, &old);
            *m_slot = function;
            VirtualProtect(m_slot, sizeof(void*), old, &old);
        }

        void** m_slot = nullptr;
        static inline PresentFunction s_original = nullptr;
        static inline std::vector<UINT> s_intervals;
    };
}

TEST_F(StartedEngineTest, GraphicsStartsOnTheDeviceAndLogsItsLines)
{
    EXPECT_EQ(log.count(L"d3d11.dll をロードしました。"), 1);
    EXPECT_EQ(log.count(L"グラフィックスアダプター:"), 1);
    EXPECT_TRUE(log.containsPart(L"[0] ")) << "one line per adapter";
    EXPECT_EQ(log.count(L"デフォルトのグラフィックスアダプターのグラフィックスデバイスを作成します。"), 1);
    EXPECT_EQ(log.count(L"Direct3D 11 driver type: Hardware (feature level: 11_0)"), 1);
    EXPECT_TRUE(log.containsPart(L"使用するグラフィックスアダプター: "));

    Core11Device* device = GetGraphics()->getDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_NE(device->device(), nullptr);
    EXPECT_NE(device->context(), nullptr);
    EXPECT_EQ(device->featureLevel(), FeatureLevel::Level11_0);
    EXPECT_TRUE(device->isKnownVendor()) << "the default adapter counts as a known vendor";

    // The sample count depends on the machine, so three values are accepted; what must hold is
    // that the scene target was created with the same count as the setting.
    const MSAASetting& msaa = GetGraphics()->getMSAA();
    EXPECT_TRUE(msaa.sampleCount == 1 || msaa.sampleCount == 2 || msaa.sampleCount == 4) << msaa.sampleCount;
    RecordProperty("msaaSampleCount", static_cast<int>(msaa.sampleCount));
    EXPECT_EQ(GetGraphics()->getRenderTarget()->sceneSampleCount(), msaa.sampleCount);
    EXPECT_EQ(GetGraphics()->getRenderTarget()->size(), (Size{ 640, 480 }));
    EXPECT_EQ(GetGraphics()->getSwapChain()->bufferSize(), (Size{ 640, 480 }));
    EXPECT_NE(GetGraphics()->getBlendState(), nullptr);
}

TEST_F(StartedEngineTest, ScreenshotSavesTheClearedFrameUnderTheDateName)
{
    // The folder is shared and the new name is not known in advance, so the screenshot is found as
    // the difference between two listings.
    const std::set<fs::path> before = Screenshots();
    const fs::path dropped = folder() / L"second.png";
    runAsMainThread([&] {
        // The first update shows the window and the second presents and clears, so the third,
        // which serves the request, presents a frame that holds the background.
        EXPECT_TRUE(System::Update());
        EXPECT_TRUE(System::Update());
        ScreenCapture::SaveScreenshot();
        ScreenCapture::SaveScreenshot(String(dropped.wstring())); // a second request before the present
        EXPECT_TRUE(System::Update());
    });
    // Other tests may save screenshots of other colours beside this one at the same time.
    std::vector<fs::path> added;
    // A file counts if it is new and filled with the background colour.
    for (const fs::path& file : Screenshots())
        if (!before.count(file) && FirstMismatch(Image(String(file.wstring())), Background).empty())
            added.push_back(file);
    ASSERT_EQ(added.size(), 1u) << "one screenshot of the background in " << ScreenshotFolder();
    EXPECT_FALSE(fs::exists(dropped)) << "only the first request is served";
    // Eight digits, six digits and three digits joined by hyphens, matched against the whole file
    // name.
    const std::wregex pattern(LR"(\d{8}-\d{6}-\d{3}\.png)");
    EXPECT_TRUE(std::regex_match(added[0].filename().wstring(), pattern)) << added[0];

    const Image saved(String(added[0].wstring()));
    EXPECT_EQ(saved.width(), 640u);
    EXPECT_EQ(saved.height(), 480u);
    EXPECT_EQ(FirstMismatch(saved, Background), "");
    std::error_code error;
    // Leaves the shared folder as it was found; a failed removal is ignored because the checks are
    // already done.
    fs::remove(added[0], error);
}

TEST_F(StartedEngineTest, CurrentFrameInMemoryFollowsTheBackgroundColour)
{
    runAsMainThread([&] {
        EXPECT_TRUE(System::Update());
        GetGraphics()->getRenderTarget()->setClearColor(ColorF(200 / 255.0, 100 / 255.0, 50 / 255.0, 1.0));
        EXPECT_TRUE(System::Update()); // presents the old frame, then clears with the new colour
        EXPECT_FALSE(ScreenCapture::HasNewFrame());

        // The colour was set before the previous update, which cleared with it after its present.
        // The update that follows this request is thus the first to present the new colour.
        ScreenCapture::RequestCurrentFrame();
        EXPECT_TRUE(System::Update());
        ASSERT_TRUE(ScreenCapture::HasNewFrame());
        const Image& frame = ScreenCapture::GetFrame();
        EXPECT_FALSE(ScreenCapture::HasNewFrame()) << "taking the frame clears the flag";
        EXPECT_EQ(frame.width(), 640u);
        EXPECT_EQ(frame.height(), 480u);
        EXPECT_EQ(FirstMismatch(frame, Color(200, 100, 50, 255)), "");

        // The frame captured here is deliberately not taken: the second update presents without a
        // request, and that alone must clear the flag.
        ScreenCapture::RequestCurrentFrame();
        EXPECT_TRUE(System::Update());
        EXPECT_TRUE(System::Update());
        EXPECT_FALSE(ScreenCapture::HasNewFrame()) << "a present that captured nothing clears it";
    });
    EXPECT_FALSE(log.containsPart(L"captureScreen"));
}

TEST_F(StartedEngineTest, CaptureWithoutTheBackBufferFailsAndSavesNoStaleFrame)
{
    const fs::path file = folder() / L"stale.png";
    runAsMainThread([&] {
        EXPECT_TRUE(System::Update());
        // A successful capture comes first so that old pixels exist; otherwise the failing one
        // later would have nothing stale to save by mistake.
        ScreenCapture::RequestCurrentFrame(); // the staging copy now holds a frame
        EXPECT_TRUE(System::Update());
        ASSERT_TRUE(ScreenCapture::HasNewFrame());
        ScreenCapture::GetFrame();

        const uint32 backBuffer = GetGraphics()->getRenderTarget()->backBuffer().id();
        // Takes away the back buffer's texture but keeps its id, so the same id can be reloaded
        // further down.
        GetTexture()->unload(backBuffer);
        ScreenCapture::SaveScreenshot(String(file.wstring()));
        // Calls present directly and not through Update, so that the result of the capture can be
        // seen by itself.
        EXPECT_FALSE(GetGraphics()->present()) << "nothing was copied: the capture failed";
        EXPECT_FALSE(ScreenCapture::HasNewFrame());

        ASSERT_TRUE(GetTexture()->reloadBackBuffer(backBuffer));
        ScreenCapture::RequestCurrentFrame(); // the failed request was dropped: this one is served
        // Success here shows that the earlier failure left no pending request behind to block or
        // divert this one.
        EXPECT_TRUE(GetGraphics()->present());
        EXPECT_TRUE(ScreenCapture::HasNewFrame());
    });
    EXPECT_FALSE(fs::exists(file)) << "no stale frame saved as a screenshot";
    EXPECT_EQ(log.count(L"Core11SwapChain::captureScreen() : バックバッファがありません。"), 1);
}

TEST_F(StartedEngineTest, ResizeTo800x600KeepsRunningAndCaptures800x600)
{
    runAsMainThread([&] {
        EXPECT_TRUE(System::Update());
        EXPECT_TRUE(System::Update());
        // As the final resolve leaves it: the back buffer bound as the target, the scene as input.
        // ResizeBuffers refuses while a view of the buffer is still bound.
        GetGraphics()->getRenderTarget()->bindResolveToBackBuffer();
        // Sets a blend state that is not the device's default, so that the query after the resize
        // returns an object unless all state was wiped.
        GetGraphics()->getBlendState()->set(BlendState::Additive);
        Window::Resize(800, 600, true);
        EXPECT_TRUE(System::Update());
        {
            // The old buffer's views were unbound before the resize; the rest of the state stays,
            // as the state caches expect.
            ID3D11DeviceContext* context = GetGraphics()->getDevice()->context();
            ID3D11RenderTargetView* target = nullptr;
            // The context's getters add a reference to each object they return, and that is why
            // the loop at the end of this block releases those that are not null. References left
            // over would keep the objects alive.
            context->OMGetRenderTargets(1, &target, nullptr);
            ID3D11ShaderResourceView* input = nullptr;
            context->PSGetShaderResources(0, 1, &input);
            ID3D11BlendState* blend = nullptr;
            FLOAT factor[4];
            UINT mask = 0;
            context->OMGetBlendState(&blend, factor, &mask);
            EXPECT_EQ(target, nullptr);
            EXPECT_EQ(input, nullptr);
            EXPECT_NE(blend, nullptr) << "no ClearState";
            for (IUnknown* object : { static_cast<IUnknown*>(target), static_cast<IUnknown*>(input),
                                      static_cast<IUnknown*>(blend) })
                if (object)
                    object->Release();
        }
        EXPECT_TRUE(System::Update());
        EXPECT_EQ(GetGraphics()->getRenderTarget()->size(), (Size{ 800, 600 }));
        EXPECT_EQ(GetGraphics()->getSwapChain()->bufferSize(), (Size{ 800, 600 }));

        ScreenCapture::RequestCurrentFrame();
        EXPECT_TRUE(System::Update());
        ASSERT_TRUE(ScreenCapture::HasNewFrame());
        const Image& frame = ScreenCapture::GetFrame();
        EXPECT_EQ(frame.width(), 800u);
        EXPECT_EQ(frame.height(), 600u);
        EXPECT_EQ(FirstMismatch(frame, Background), "");
        // Further frames at the new size, to show that the resize left nothing that fails later
        // on.
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(System::Update());
    });
    EXPECT_FALSE(log.containsPart(L"resizeTarget()"));
    EXPECT_FALSE(log.containsPart(L"resizeBuffers"));
}

TEST_F(StartedEngineTest, EveryPresentWaitsForOneVerticalBlank)
{
    // Installed before the first update and removed when the test ends, so the recorded list
    // covers exactly the six updates below: none for the first and one each for the other five,
    // all with interval 1.
    PresentSpy spy(GetGraphics()->getSwapChain()->swapChain());
    runAsMainThread([&] {
        for (int i = 0; i < 6; ++i)
            EXPECT_TRUE(System::Update());
    });
    // The first update only shows the window; each later one presents once.
    EXPECT_EQ(PresentSpy::intervals(), std::vector<UINT>(5, 1));
}

namespace
{
    class ForcedWarpTest : public RuntimeTest
    {
    protected:
        void TearDown() override
        {
            // When the start-up got as far as a window, it is closed and its messages are pumped
            // before the base class tears the engine down. The limit of 16 keeps a window that
            // never finishes closing from hanging the test.
            if (GetSystem() && GetWindow()->getHandle())
            {
                GetSystem()->closeWindow();
                for (int i = 0; i < 16 && Pump(); ++i) {}
            }
            RuntimeTest::TearDown();
        }
    };
}

TEST_F(ForcedWarpTest, WarpWithAnAdapterIndexIsTheOnlyPathTried)
{
    fs::create_directories("Engine");
    // The settings are written before init() because the start-up chooses the adapter and driver
    // type.
    std::ofstream("Engine/config.ini") << "[D3D11]\nuAdapterIndex=0\neDriverType=WARP\n";
    SetEnvironmentVariableW(L"ZARNET_AUTO_ANSWER_DIALOGS", L"1");
    const bool started = GetSystem()->init();

    EXPECT_TRUE(log.containsPart(L"ユーザによって指定されたグラフィックスアダプター: [0]"));
    EXPECT_EQ(log.count(L"D3D_DRIVER_TYPE_WARP デバイスの作成を試みます。"), 1);
    // Neither the hardware path for a chosen adapter nor the one for the default adapter may be
    // tried, even though an adapter index is configured: the forced driver type takes precedence.
    EXPECT_EQ(log.count(L"グラフィックスデバイスを作成します。"), 0);
    EXPECT_EQ(log.count(L"デフォルトのグラフィックスアダプターのグラフィックスデバイスを作成します。"), 0);
    // Whether a WARP device can be made depends on the machine, so both outcomes are accepted and
    // the one seen is recorded; each has its own conditions to meet.
    if (started)
    {
        // Wine gave a WARP device: no known vendor, so no multisampling.
        RecordProperty("warp", "device created");
        EXPECT_TRUE(log.containsPart(L"Direct3D 11 driver type: WARP (feature level: "));
        EXPECT_FALSE(GetGraphics()->getDevice()->isKnownVendor());
        EXPECT_EQ(GetGraphics()->getMSAA().sampleCount, 1u);
    }
    else
    {
        // Wine refused WARP: the start-up ends before any swap chain is made.
        RecordProperty("warp", "refused");
        EXPECT_EQ(log.count(L"D3D11 デバイスの作成に失敗しました。"), 1);
        EXPECT_EQ(GetGraphics()->getSwapChain(), nullptr);
    }
}

namespace
{
    // The registry without the system's start-up: the graphics component has no swap chain, as
    // after a failed start.
    class UnstartedGraphicsTest : public RuntimeTest
    {
    };
}

TEST_F(UnstartedGraphicsTest, ScreenCaptureWithoutASwapChainReportsFailureWithoutACrash)
{
    // The premise of the test: the calls below must cope with a null swap chain.
    ASSERT_EQ(GetGraphics()->getSwapChain(), nullptr);
    ScreenCapture::SaveScreenshot();
    ScreenCapture::RequestCurrentFrame();
    EXPECT_FALSE(ScreenCapture::HasNewFrame());
    // With nothing captured, GetFrame still returns a usable image, an empty one.
    EXPECT_TRUE(ScreenCapture::GetFrame().isEmpty());
    EXPECT_FALSE(ScreenCapture::StartRecording(Size{ 64, 64 }));
    ScreenCapture::StopRecording();
    // The three calls that need the swap chain each log one line under their own name, while
    // HasNewFrame, GetFrame and StopRecording are called here merely to show that they return
    // normally.
    EXPECT_EQ(log.count(L"ScreenCapture::SaveScreenshot: スワップチェーンがありません。"), 1);
    EXPECT_EQ(log.count(L"ScreenCapture::RequestCurrentFrame: スワップチェーンがありません。"), 1);
    EXPECT_EQ(log.count(L"ScreenCapture::StartRecording: スワップチェーンがありません。"), 1);
}
