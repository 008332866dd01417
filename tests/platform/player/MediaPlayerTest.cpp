// The media player on Wine's Media Foundation with AVI fixtures made by GStreamer: open, play,
// pause, stop, the end of the presentation, the current picture's colours and size, the volume,
// extensions, an audio-only file, and failed session events, which must end playback.
#include "tests/platform/renderer2d/FrameTest.hpp"

#include <mfapi.h>
#include <mferror.h>
#include <mfobjects.h>
#include <evr.h>
#include <mfidl.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "engine/audio/player/CMediaPlayer.hpp"
#include "engine/audio/mf/IZarnetMF.hpp"
#include "engine/audio/player/CPlayer.hpp"
#include "engine/foundation/BinaryReader.hpp"
#include "engine/foundation/TextConversion.hpp"
#include "engine/graphics/image/Image.hpp"
#include "tests/logic/audio/FakeMediaFoundation.hpp"
#include "tests/support/AviFile.hpp"
#include "tests/support/FaultReport.hpp"

using namespace zarn;
using namespace zarn::test;

namespace
{
    // make-player-fixtures.sh: 64x48, 2 s at 30 fps, top half red, bottom half blue.
    constexpr int32 VideoWidth = 64;
    constexpr int32 VideoHeight = 48;
    constexpr double VideoSeconds = 2.0;
    const Color Red{ 255, 0, 0, 255 };
    const Color Blue{ 0, 0, 255, 255 };

    struct Fixture
    {
        const wchar_t* resource;
        const wchar_t* name;
    };
    constexpr Fixture Mjpeg{ L"/30760", L"mjpeg.avi" };
    constexpr Fixture Uncompressed{ L"/30761", L"uncompressed.avi" };
    constexpr Fixture MjpegPcm{ L"/30762", L"mjpeg-pcm.avi" };
    constexpr Fixture PcmOnly{ L"/30763", L"pcm-only.avi" };

    bool Near(const Color& c, const Color& expected, int tolerance)
    {
        return std::abs(c.r - expected.r) <= tolerance && std::abs(c.g - expected.g) <= tolerance
               && std::abs(c.b - expected.b) <= tolerance && c.a == expected.a;
    }

    // Polls until the condition holds or the time is up; whether it held.
    bool WaitFor(const std::function<bool()>& condition, int milliseconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (!condition())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            Sleep(10);
        }
        return true;
    }

    // A session that closes at once but whose Shutdown waits until the test lets it go: what
    // Wine's session does when its video renderer has deadlocked its own threads.
    class StuckSession final : public IMFMediaSession
    {
    public:
        HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HANDLE shutDown = CreateEventW(nullptr, TRUE, FALSE, nullptr);

        ~StuckSession()
        {
            CloseHandle(release);
            CloseHandle(entered);
            CloseHandle(shutDown);
        }

        STDMETHODIMP QueryInterface(REFIID iid, void** out) override
        {
            if (iid == __uuidof(IUnknown) || iid == __uuidof(IMFMediaEventGenerator) || iid == __uuidof(IMFMediaSession))
            {
                *out = static_cast<IMFMediaSession*>(this);
                AddRef();
                return S_OK;
            }
            *out = nullptr;
            return E_NOINTERFACE;
        }
        STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
        STDMETHODIMP_(ULONG) Release() override
        {
            const ULONG count = --references;
            if (count == 0)
                delete this;
            return count;
        }
        STDMETHODIMP GetEvent(DWORD, IMFMediaEvent**) override { return E_NOTIMPL; }
        STDMETHODIMP BeginGetEvent(IMFAsyncCallback* callback, IUnknown*) override
        {
            std::lock_guard<std::mutex> lock(mutex);
            listener = callback;
            return S_OK;
        }
        STDMETHODIMP EndGetEvent(IMFAsyncResult*, IMFMediaEvent** event) override
        {
            std::lock_guard<std::mutex> lock(mutex);
            *event = pending.Detach();
            return *event ? S_OK : E_FAIL;
        }
        STDMETHODIMP QueueEvent(MediaEventType, REFGUID, HRESULT, const PROPVARIANT*) override { return E_NOTIMPL; }
        STDMETHODIMP SetTopology(DWORD, IMFTopology*) override { return S_OK; }
        STDMETHODIMP ClearTopologies() override { return S_OK; }
        STDMETHODIMP Start(const GUID*, const PROPVARIANT*) override { return S_OK; }
        STDMETHODIMP Pause() override { return S_OK; }
        STDMETHODIMP Stop() override { return S_OK; }
        // Answers with MESessionClosed from another thread, as a session does.
        STDMETHODIMP Close() override
        {
            Microsoft::WRL::ComPtr<IMFAsyncCallback> callback;
            {
                std::lock_guard<std::mutex> lock(mutex);
                callback = listener;
                if (!callback || FAILED(MFCreateMediaEvent(MESessionClosed, GUID_NULL, S_OK, nullptr, pending.GetAddressOf())))
                    return E_FAIL;
            }
            AddRef();
            std::thread([this, callback] {
                Microsoft::WRL::ComPtr<IMFAsyncResult> result;
                if (SUCCEEDED(MFCreateAsyncResult(nullptr, callback.Get(), nullptr, result.GetAddressOf())))
                    callback->Invoke(result.Get());
                Release();
            }).detach();
            return S_OK;
        }
        STDMETHODIMP Shutdown() override
        {
            SetEvent(entered);
            WaitForSingleObject(release, INFINITE);
            SetEvent(shutDown);
            return S_OK;
        }
        STDMETHODIMP GetClock(IMFClock**) override { return E_NOTIMPL; }
        STDMETHODIMP GetSessionCapabilities(DWORD*) override { return E_NOTIMPL; }
        STDMETHODIMP GetFullTopology(DWORD, TOPOID, IMFTopology**) override { return E_NOTIMPL; }

    private:
        std::atomic<ULONG> references{ 1 };
        std::mutex mutex;
        Microsoft::WRL::ComPtr<IMFAsyncCallback> listener;
        Microsoft::WRL::ComPtr<IMFMediaEvent> pending;
    };

    // A source of one Motion JPEG stream that plays nothing and shuts down at once, given to the
    // stuck session below in place of Wine's own: the real source's shutdown, which the left-behind
    // call makes first, can itself hang under load, and then the test would see Wine's source, not
    // the session it is about.
    class StillSource final : public FakeMediaSource
    {
    public:
        STDMETHODIMP GetCharacteristics(DWORD* characteristics) override
        {
            *characteristics = 0;
            return S_OK;
        }
        STDMETHODIMP CreatePresentationDescriptor(IMFPresentationDescriptor** out) override
        {
            using Microsoft::WRL::ComPtr;
            ComPtr<IMFMediaType> type;
            ComPtr<IMFStreamDescriptor> stream;
            ComPtr<IMFPresentationDescriptor> presentation;
            HRESULT hr = MFCreateMediaType(type.GetAddressOf());
            if (SUCCEEDED(hr))
                hr = type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
            if (SUCCEEDED(hr))
                hr = type->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_MJPG);
            if (SUCCEEDED(hr))
                hr = MFSetAttributeSize(type.Get(), MF_MT_FRAME_SIZE, VideoWidth, VideoHeight);
            IMFMediaType* types[] = { type.Get() };
            if (SUCCEEDED(hr))
                hr = MFCreateStreamDescriptor(0, 1, types, stream.GetAddressOf());
            IMFStreamDescriptor* streams[] = { stream.Get() };
            if (SUCCEEDED(hr))
                hr = MFCreatePresentationDescriptor(1, streams, presentation.GetAddressOf());
            if (SUCCEEDED(hr))
                hr = presentation->SelectStream(0);
            if (SUCCEEDED(hr))
                *out = presentation.Detach();
            return hr;
        }
    };

    // Every URL resolves to the one still source.
    StillSource* g_stillSource = nullptr;
    HRESULT __stdcall CreateStillSourceResolver(IMFSourceResolver** out)
    {
        *out = new FakeSourceResolver([](const wchar_t*, IUnknown** object) {
            g_stillSource->AddRef();
            *object = static_cast<IMFMediaSource*>(g_stillSource);
            return S_OK;
        });
        return S_OK;
    }

    StuckSession* g_stuckSession = nullptr;
    std::atomic<int> g_mfShutdowns{ 0 };
    HRESULT __stdcall CreateStuckSession(IMFAttributes*, IMFMediaSession** out)
    {
        g_stuckSession->AddRef();
        *out = g_stuckSession;
        return S_OK;
    }
    HRESULT __stdcall CountShutdown()
    {
        ++g_mfShutdowns;
        return S_OK;
    }

    // The session events the window thread takes from its queue, seen before the window
    // procedure hands them to the player; for the ready topology's status, whether the session
    // gave its video render service at that moment.
    struct SeenEvent
    {
        MediaEventType type = MEUnknown;
        HRESULT status = S_OK;
        UINT32 topologyStatus = 0;
        HRESULT serviceThen = S_FALSE;
    };
    std::mutex g_seenLock;
    std::vector<SeenEvent> g_seen;

    bool ReadyTopologyTaken()
    {
        std::lock_guard<std::mutex> lock(g_seenLock);
        for (const SeenEvent& seen : g_seen)
            if (seen.type == MESessionTopologyStatus && seen.topologyStatus == MF_TOPOSTATUS_READY)
                return true;
        return false;
    }

    // Wine's session, except that SetTopology returns only once the window thread has taken the
    // ready topology's event: what a loaded machine does when the thread opening the video loses
    // the processor after setting the topology.
    std::atomic<bool> g_readyTakenInSetTopology{ false };
    class LateReturningSession final : public FakeCom<IMFMediaSession>
    {
    public:
        explicit LateReturningSession(IMFMediaSession* real) : m_real(real) {}

        STDMETHODIMP QueryInterface(REFIID iid, void** out) override
        {
            if (iid == __uuidof(IUnknown) || iid == __uuidof(IMFMediaEventGenerator) || iid == __uuidof(IMFMediaSession))
            {
                *out = static_cast<IMFMediaSession*>(this);
                AddRef();
                return S_OK;
            }
            return m_real->QueryInterface(iid, out); // its services and rate control
        }
        STDMETHODIMP GetEvent(DWORD flags, IMFMediaEvent** event) override { return m_real->GetEvent(flags, event); }
        STDMETHODIMP BeginGetEvent(IMFAsyncCallback* callback, IUnknown* state) override
        {
            return m_real->BeginGetEvent(callback, state);
        }
        STDMETHODIMP EndGetEvent(IMFAsyncResult* result, IMFMediaEvent** event) override
        {
            return m_real->EndGetEvent(result, event);
        }
        STDMETHODIMP QueueEvent(MediaEventType type, REFGUID extended, HRESULT status, const PROPVARIANT* value) override
        {
            return m_real->QueueEvent(type, extended, status, value);
        }
        STDMETHODIMP SetTopology(DWORD flags, IMFTopology* topology) override
        {
            const HRESULT hr = m_real->SetTopology(flags, topology);
            if (SUCCEEDED(hr) && WaitFor(&ReadyTopologyTaken, 20000))
                g_readyTakenInSetTopology = true;
            return hr;
        }
        STDMETHODIMP ClearTopologies() override { return m_real->ClearTopologies(); }
        STDMETHODIMP Start(const GUID* format, const PROPVARIANT* position) override { return m_real->Start(format, position); }
        STDMETHODIMP Pause() override { return m_real->Pause(); }
        STDMETHODIMP Stop() override { return m_real->Stop(); }
        STDMETHODIMP Close() override { return m_real->Close(); }
        STDMETHODIMP Shutdown() override { return m_real->Shutdown(); }
        STDMETHODIMP GetClock(IMFClock** clock) override { return m_real->GetClock(clock); }
        STDMETHODIMP GetSessionCapabilities(DWORD* capabilities) override { return m_real->GetSessionCapabilities(capabilities); }
        STDMETHODIMP GetFullTopology(DWORD flags, TOPOID id, IMFTopology** topology) override
        {
            return m_real->GetFullTopology(flags, id, topology);
        }

    private:
        Microsoft::WRL::ComPtr<IMFMediaSession> m_real;
    };

    // The engine's Media Foundation component, except that the sessions it creates are kept, so
    // that a test whose display never came can ask the session itself what became of it; with
    // g_lateReturningSessions they return late from SetTopology (above).
    IMFMediaSession* g_lastSession = nullptr;
    std::atomic<bool> g_lateReturningSessions{ false };
    HRESULT(__stdcall* g_createSession)(IMFAttributes*, IMFMediaSession**) = nullptr;
    HRESULT __stdcall CreateKeptSession(IMFAttributes* attributes, IMFMediaSession** out)
    {
        HRESULT hr = g_createSession(attributes, out);
        if (SUCCEEDED(hr) && *out && g_lateReturningSessions)
        {
            IMFMediaSession* real = *out;
            *out = new LateReturningSession(real);
            real->Release();
        }
        if (SUCCEEDED(hr) && *out)
        {
            (*out)->AddRef();
            if (IMFMediaSession* earlier = std::exchange(g_lastSession, *out))
                earlier->Release();
        }
        return hr;
    }

    class SessionKeepingMF final : public IZarnetMF
    {
    public:
        explicit SessionKeepingMF(IZarnetMF& real) : m_real(real) {}
        bool init() override { return true; }
        Optional<AudioMetadata> getMetadata(const String& path) override { return m_real.getMetadata(path); }
        bool canEncode(AudioFormat format) override { return m_real.canEncode(format); }
        Wave decodeReader(IReader& reader) override { return m_real.decodeReader(reader); }
        Wave decodeFile(const String& path) override { return m_real.decodeFile(path); }
        bool encode(const String& path, const Wave& wave, AudioFormat format, int32 aac, int32 mp3) override
        {
            return m_real.encode(path, wave, format, aac, mp3);
        }
        bool functions(MFFunctionTable* out) override
        {
            if (!m_real.functions(out))
                return false;
            g_createSession = out->MFCreateMediaSession;
            out->MFCreateMediaSession = &CreateKeptSession;
            return true;
        }

    private:
        IZarnetMF& m_real;
    };

    LRESULT CALLBACK NoteSessionEvent(int code, WPARAM removal, LPARAM message)
    {
        const MSG* taken = reinterpret_cast<const MSG*>(message);
        if (code == HC_ACTION && removal == PM_REMOVE && taken->message == PlayerEventMessage && taken->wParam)
        {
            auto* event = reinterpret_cast<IMFMediaEvent*>(taken->wParam);
            SeenEvent seen;
            event->GetType(&seen.type);
            event->GetStatus(&seen.status);
            event->GetUINT32(MF_EVENT_TOPOLOGY_STATUS, &seen.topologyStatus);
            // Asked only of the ready topology, as the player does: later, the session's thread
            // can hold the session while it waits for the video renderer, and the renderer for a
            // message to the window this thread serves.
            if (seen.type == MESessionTopologyStatus && seen.topologyStatus == MF_TOPOSTATUS_READY && g_lastSession)
            {
                Microsoft::WRL::ComPtr<IMFVideoDisplayControl> display;
                seen.serviceThen = MFGetService(g_lastSession, MR_VIDEO_RENDER_SERVICE, IID_PPV_ARGS(display.GetAddressOf()));
            }
            std::lock_guard<std::mutex> lock(g_seenLock);
            g_seen.push_back(seen);
        }
        return CallNextHookEx(nullptr, code, removal, message);
    }

    class MediaPlayerTest : public StartedEngineTest
    {
    protected:
        void SetUp() override
        {
            StartedEngineTest::SetUp();
            if (HasFatalFailure())
                return;
            {
                std::lock_guard<std::mutex> lock(g_seenLock);
                g_seen.clear();
            }
            g_lateReturningSessions = false;
            g_readyTakenInSetTopology = false;
            m_eventHook = SetWindowsHookExW(WH_GETMESSAGE, &NoteSessionEvent, nullptr, GetCurrentThreadId());
            // The player takes its table again, from a component that keeps its sessions.
            IZarnetMF* real = g_engine->mf;
            SessionKeepingMF keeping(*real);
            g_engine->mf = &keeping;
            const bool taken = player().init();
            g_engine->mf = real;
            ASSERT_TRUE(taken);
        }

        CMediaPlayer& player() { return *static_cast<CMediaPlayer*>(GetMediaPlayer()); }
        PlayerState state() { return static_cast<PlayerState>(player().state()); }

        // The fixture written into the test's folder under the name; its path.
        String place(const Fixture& fixture, const wchar_t* name = nullptr)
        {
            BinaryReader reader(fixture.resource);
            std::vector<char> bytes(static_cast<size_t>(std::max<int64>(reader.size(), 0)));
            reader.read(bytes.data(), static_cast<int64>(bytes.size()));
            EXPECT_GT(bytes.size(), 1000u) << fixture.name;
            const std::filesystem::path path = folder() / (name ? name : fixture.name);
            std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            return String(path.wstring());
        }

        // Opens the file and waits until the session's topology is ready (its display has come):
        // open itself waits at most 2.5 s for it, and a loaded machine can take longer.
        bool openReady(const String& path)
        {
            const size_t linesBefore = log.lines().size();
            if (!player().open(path))
            {
                ADD_FAILURE() << "open failed";
                describeSession(linesBefore);
                return false;
            }
            if (WaitFor([&] { return player().isOpened(); }, 20000))
                return true;
            // What the session's threads were doing instead: under load it now and then never comes.
            test::ReportThreads("the video display did not come within 20 s of open");
            describeSession(linesBefore);
            return false;
        }

        // The player's state, the lines logged since the first `linesBefore`, and what the last
        // session says of its topology and its video renderer.
        void describeSession(size_t linesBefore)
        {
            std::printf("player state %d\n", static_cast<int>(state()));
            const std::vector<String> lines = log.lines();
            for (size_t i = linesBefore; i < lines.size(); ++i)
                std::printf("logged: %s\n", ToUTF8(lines[i]).c_str());
            {
                std::lock_guard<std::mutex> lock(g_seenLock);
                for (const SeenEvent& seen : g_seen)
                    std::printf("the window thread took event %lu (status 0x%08lx, topology status %u, video service then 0x%08lx)\n",
                                static_cast<unsigned long>(seen.type), static_cast<unsigned long>(seen.status),
                                seen.topologyStatus, static_cast<unsigned long>(seen.serviceThen));
            }
            IMFMediaSession* session = g_lastSession;
            if (!session)
            {
                std::printf("no session was created\n");
                std::fflush(stdout);
                return;
            }
            Microsoft::WRL::ComPtr<IMFTopology> topology;
            const HRESULT full = session->GetFullTopology(MFSESSION_GETFULLTOPOLOGY_CURRENT, 0, topology.GetAddressOf());
            std::printf("the session's current topology: 0x%08lx\n", static_cast<unsigned long>(full));
            Microsoft::WRL::ComPtr<IMFVideoDisplayControl> display;
            const HRESULT service = MFGetService(session, MR_VIDEO_RENDER_SERVICE, IID_PPV_ARGS(display.GetAddressOf()));
            std::printf("the video render service now: 0x%08lx\n", static_cast<unsigned long>(service));
            std::fflush(stdout);
        }

        // Main thread: waits for the end of the presentation, so that no test leaves a video
        // active; the seconds since the given start when it was seen.
        double expectEnds(std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now(),
                          int milliseconds = 8000)
        {
            EXPECT_TRUE(WaitFor([&] { return !player().isShowingVideo(); }, milliseconds));
            EXPECT_EQ(state(), PlayerState::Stopped);
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }

        void playsToTheEndWithItsPicture(const Fixture& fixture)
        {
            const String path = place(fixture);
            runAsMainThread([&] {
                ASSERT_TRUE(openReady(path));
                EXPECT_EQ(player().videoSize(), (Point{ VideoWidth, VideoHeight }));
                EXPECT_NEAR(player().lengthSec(), VideoSeconds, 0.1);
                EXPECT_EQ(state(), PlayerState::OpenPending);
                EXPECT_FALSE(player().isShowingVideo());

                const auto started = std::chrono::steady_clock::now();
                ASSERT_TRUE(player().play());
                EXPECT_TRUE(player().isShowingVideo());
                EXPECT_TRUE(player().play()) << "play while started";
                EXPECT_EQ(state(), PlayerState::Started);
                EXPECT_TRUE(System::Update()) << "the frame goes on without presenting";

                Image frame;
                EXPECT_TRUE(WaitFor([&] { return player().getFrame(frame) && player().posSec() > 0.3; }, 3000));
                ASSERT_EQ(frame.size(), (Size{ VideoWidth, VideoHeight }));
                bool opaque = true;
                for (uint32 y = 0; y < frame.height(); ++y)
                    for (uint32 x = 0; x < frame.width(); ++x)
                        opaque = opaque && frame.at(x, y).a == 255;
                EXPECT_TRUE(opaque) << "alpha 255 everywhere";
                // Red above blue. Wine returns decoded MJPEG pictures top-down under a header that
                // says bottom-up, so there the halves come out swapped: either order is accepted, but
                // each half is one colour, in RGBA order.
                const Color top = frame.at(32, 6);
                const Color bottom = frame.at(32, 41);
                EXPECT_TRUE((Near(top, Red, 40) && Near(bottom, Blue, 40)) || (Near(top, Blue, 40) && Near(bottom, Red, 40)))
                    << "top " << ColorText(top) << ", bottom " << ColorText(bottom);
                for (uint32 y = 0; y < 24; ++y)
                    for (uint32 x = 0; x < frame.width(); x += 9)
                    {
                        EXPECT_TRUE(Near(frame.at(x, y), top, 24)) << x << ", " << y;
                        EXPECT_TRUE(Near(frame.at(x, y + 24), bottom, 24)) << x << ", " << y + 24;
                    }
                if (fixture.name == Uncompressed.name)
                {
                    EXPECT_TRUE(Near(top, Red, 40)) << "an uncompressed picture comes the right way up, also on Wine";
                }

                // A clock never runs ahead of the wall clock; a load only makes the end later.
                EXPECT_GE(expectEnds(started), VideoSeconds - 0.4) << "the end came before the video's length";
                EXPECT_TRUE(System::Update()) << "the engine presents its own frames again";
            });
        }

        void TearDown() override
        {
            if (GetMediaPlayer() && player().isShowingVideo())
                ADD_FAILURE() << "a video was left active";
            StartedEngineTest::TearDown();
            if (m_eventHook)
                UnhookWindowsHookEx(m_eventHook);
            if (IMFMediaSession* session = std::exchange(g_lastSession, nullptr))
                session->Release();
        }

        HHOOK m_eventHook = nullptr;
    };
}

// One video per test: on Wine the renderer's stop at the natural end now and then deadlocks its
// own threads under load, and nothing opens after that in the same process (closing then leaves
// the session behind, tested on its own below).
TEST_F(MediaPlayerTest, MjpegAviPlaysToTheEndWithItsPicture)
{
    playsToTheEndWithItsPicture(Mjpeg);
}

TEST_F(MediaPlayerTest, UncompressedAviPlaysToTheEndWithItsPicture)
{
    playsToTheEndWithItsPicture(Uncompressed);
}

// On a loaded machine the thread opening a video can lose the processor after it has set the
// topology, while the session resolves it and the window thread takes the ready event: the player
// must be the one that takes it, or it never gets its display and the video is never shown.
TEST_F(MediaPlayerTest, AReadyEventTakenBeforeOpenReturnsGivesTheDisplay)
{
    const String path = place(Mjpeg);
    g_lateReturningSessions = true;
    runAsMainThread([&] {
        ASSERT_TRUE(openReady(path));
        EXPECT_TRUE(g_readyTakenInSetTopology) << "the ready event was taken while open was still setting the topology";
        EXPECT_EQ(player().videoSize(), (Point{ VideoWidth, VideoHeight }));
        EXPECT_EQ(state(), PlayerState::OpenPending);
    });
}

TEST_F(MediaPlayerTest, PauseAndStopFollowTheStateMachine)
{
    const String path = place(Mjpeg);
    runAsMainThread([&] {
        player().pause();
        player().stop();
        EXPECT_FALSE(player().play()) << "nothing to play";
        ASSERT_TRUE(openReady(path));
        player().pause();
        EXPECT_EQ(state(), PlayerState::OpenPending) << "pause before play is refused";
        player().stop();
        EXPECT_EQ(state(), PlayerState::OpenPending) << "stop before play is refused";

        ASSERT_TRUE(player().play());
        // The session takes Start and Pause in turn, on a loaded machine some time after they are
        // asked for: the pause is asked for once the clock runs, and the clock is watched until it
        // has stood for 200 ms before it is held to standing.
        EXPECT_TRUE(WaitFor([&] { return player().posSec() > 0.1; }, 10000)) << "the clock runs once started";
        player().pause();
        EXPECT_EQ(state(), PlayerState::Paused);
        EXPECT_TRUE(player().isShowingVideo()) << "a paused video keeps the window";
        player().pause();
        EXPECT_EQ(state(), PlayerState::Paused);
        double seen = player().posSec();
        EXPECT_TRUE(WaitFor(
            [&] {
                Sleep(200);
                const double now = player().posSec();
                const bool stood = std::abs(now - seen) < 0.001;
                seen = now;
                return stood;
            },
            10000))
            << "the clock stops once paused";
        const double pausedAt = player().posSec();
        EXPECT_TRUE(pausedAt > 0.1 && pausedAt < VideoSeconds - 0.5)
            << pausedAt << " s: the clock stopped by the pause, not by the end of the video";
        Sleep(300);
        EXPECT_NEAR(player().posSec(), pausedAt, 0.05) << "the clock stands while paused";
        EXPECT_EQ(state(), PlayerState::Paused);

        ASSERT_TRUE(player().play());
        EXPECT_EQ(state(), PlayerState::Started);
        player().stop();
        EXPECT_EQ(state(), PlayerState::Stopped);
        EXPECT_FALSE(player().isShowingVideo());
        player().stop();
        EXPECT_EQ(state(), PlayerState::Stopped);

        ASSERT_TRUE(player().play()) << "play again after stop";
        EXPECT_EQ(state(), PlayerState::Started);
        EXPECT_TRUE(player().isShowingVideo());
        // Wine's session sends no end of presentation for a run restarted after a stop.
        player().stop();
        EXPECT_EQ(state(), PlayerState::Stopped);
    });
}

// The silent and the sounding video in separate tests, one video per process as above: under
// load Wine's session for a second video in the same process can fail to come at all.
TEST_F(MediaPlayerTest, AVideoWithoutSoundKeepsItsVolume)
{
    const String silent = place(Mjpeg);
    runAsMainThread([&] {
        EXPECT_EQ(player().getVolume(), 1.0) << "without a player";
        ASSERT_TRUE(openReady(silent));
        EXPECT_FALSE(player().hasAudio());
        player().setVolume(0.5);
        EXPECT_EQ(player().getVolume(), 1.0) << "no audio volume control, nothing changes";
    });
}

TEST_F(MediaPlayerTest, VolumeIsClampedToZeroToOne)
{
    const String withSound = place(MjpegPcm);
    runAsMainThread([&] {
        ASSERT_TRUE(openReady(withSound));
        ASSERT_TRUE(player().hasAudio());
        EXPECT_NEAR(player().lengthSec(), VideoSeconds, 0.1);
        struct Case
        {
            double given;
            double kept;
        };
        for (const Case& c : { Case{ 0.25, 0.25 }, Case{ 0.0, 0.0 }, Case{ 0.75, 0.75 }, Case{ 2.0, 1.0 },
                               Case{ -1.0, 0.0 }, Case{ 1.0, 1.0 } })
        {
            player().setVolume(c.given);
            EXPECT_EQ(player().getVolume(), c.kept) << c.given;
        }
        ASSERT_TRUE(player().play());
        expectEnds();
    });
}

TEST_F(MediaPlayerTest, OnlyVideoExtensionsOpen)
{
    const String capitals = place(Mjpeg, L"clip.AVI");
    const String mkv = place(Mjpeg, L"clip.mkv");
    runAsMainThread([&] {
        EXPECT_FALSE(player().open(mkv));
        EXPECT_EQ(log.count(L"failed: CMediaPlayer::open() 対応していない拡張子のファイルです。"), 1);
        EXPECT_EQ(player().state(), 0) << "no player";
        EXPECT_FALSE(player().isOpened());

        ASSERT_TRUE(player().open(capitals)) << "the extension is compared in lower case";
        // A player, whether or not Wine's renderer has come yet (under load it can take long).
        EXPECT_NE(player().state(), 0);
        EXPECT_FALSE(player().open(mkv)) << "a failed open discards the previous player too";
        EXPECT_EQ(player().state(), 0) << "no player";
        EXPECT_FALSE(player().isOpened());
        EXPECT_FALSE(player().open(String((folder() / L"missing.avi").wstring())));
    });
}

TEST_F(MediaPlayerTest, AnAudioOnlyFileIsNotPlayed)
{
    const String path = place(PcmOnly);
    runAsMainThread([&] {
        const auto start = std::chrono::steady_clock::now();
        const bool opened = player().open(path);
        if (opened)
        {
            EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2400))
                << "waited for a display that never came";
        }
        EXPECT_FALSE(player().isOpened());
        EXPECT_FALSE(player().play());
        if (opened)
        {
            EXPECT_EQ(log.count(L"CPlayer::play(): failed: setRegion()"), 1);
        }
        EXPECT_FALSE(player().isShowingVideo());
    });
}

// A failed session event (a topology the session could not resolve, or an error while playing)
// ends playback at once: otherwise the clock runs on and the engine never presents again. One
// video per test, as above.
class FailedEventTest : public MediaPlayerTest
{
protected:
    void stopsPlayback(MediaEventType type, HRESULT status)
    {
        const String path = place(Mjpeg);
        runAsMainThread([&] {
            ASSERT_TRUE(openReady(path));
            const auto played = std::chrono::steady_clock::now();
            ASSERT_TRUE(player().play());
            IMFMediaEvent* event = nullptr;
            ASSERT_HRESULT_SUCCEEDED(MFCreateMediaEvent(type, GUID_NULL, status, nullptr, &event));
            ASSERT_TRUE(PostMessageW(window, PlayerEventMessage, reinterpret_cast<WPARAM>(event), 0));
            // The 2 s video cannot end by itself sooner than 2 s after play (its clock never runs
            // ahead of the wall clock), so a stop seen before that is the failed event's.
            const auto left = std::chrono::milliseconds(1800) - (std::chrono::steady_clock::now() - played);
            const bool stopped = WaitFor([&] { return state() == PlayerState::Stopped; },
                                         static_cast<int>(std::max<int64>(0, std::chrono::duration_cast<std::chrono::milliseconds>(left).count())));
            if (!stopped)
                test::ReportThreads("the failed event did not stop playback 1.8 s after play");
            EXPECT_TRUE(stopped) << "the 2 s video is still playing";
            EXPECT_FALSE(player().isShowingVideo());
            EXPECT_TRUE(log.containsPart(L"CPlayer::handleEvent(): "));
            expectEnds();
        });
    }
};

TEST_F(FailedEventTest, AnErrorStopsPlayback)
{
    stopsPlayback(MEError, E_FAIL);
}

TEST_F(FailedEventTest, ATopologyThatFailedStopsPlayback)
{
    stopsPlayback(MESessionTopologySet, MF_E_TOPO_CODEC_NOT_FOUND);
}

TEST_F(MediaPlayerTest, AnEventWithoutAPlayerIsReleased)
{
    IMFMediaEvent* event = nullptr;
    ASSERT_HRESULT_SUCCEEDED(MFCreateMediaEvent(MEEndOfPresentation, GUID_NULL, S_OK, nullptr, &event));
    event->AddRef(); // the test's own
    player().handleEvent(event);
    EXPECT_EQ(event->Release(), 0u) << "the posted reference was released";
}

// What the engine's own writer produces (the screen recording's Motion JPEG AVI and the
// uncompressed one) plays back here: its size, its length and its colours in turn. One video per
// test, as above.
class WrittenVideoTest : public MediaPlayerTest
{
protected:
    void playsBack(VideoCodec codec)
    {
        const Color Green{ 0, 200, 0, 255 };
        const Color Magenta{ 220, 0, 220, 255 };
        const String path = String((folder() / ("written-" + std::to_string(codec) + ".avi")).wstring());
        ASSERT_TRUE(WriteColourVideo(path, codec, Size{ 64, 48 }, { Green, Magenta }, 45));
        runAsMainThread([&] {
            ASSERT_TRUE(openReady(path));
            EXPECT_EQ(player().videoSize(), (Point{ 64, 48 }));
            EXPECT_NEAR(player().lengthSec(), 1.5, 0.1);
            ASSERT_TRUE(player().play());
            bool sawGreen = false, sawMagenta = false;
            Image frame;
            WaitFor(
                [&] {
                    if (player().getFrame(frame) && frame.size() == Size{ 64, 48 })
                    {
                        const Color c = frame.at(32, 24);
                        sawGreen = sawGreen || Near(c, Green, 40);
                        sawMagenta = sawMagenta || (sawGreen && Near(c, Magenta, 40));
                    }
                    return sawMagenta || !player().isShowingVideo();
                },
                6000);
            EXPECT_TRUE(sawGreen) << "the first colour";
            EXPECT_TRUE(sawMagenta) << "the second colour after the first";
            expectEnds();
        });
    }
};

TEST_F(WrittenVideoTest, MotionJpegPlaysBack)
{
    playsBack(videoCodec::MotionJPEG);
}

TEST_F(WrittenVideoTest, UncompressedPlaysBack)
{
    playsBack(videoCodec::Uncompressed);
}

// A session whose Shutdown never returns (Wine's, after its video renderer deadlocked) is left
// behind after the close time-out instead of hanging the engine; Media Foundation is then not
// shut down, and no later open waits behind it.
TEST_F(MediaPlayerTest, ASessionThatNeverShutsDownIsAbandoned)
{
    const String path = place(Mjpeg);
    MFFunctionTable functions;
    ASSERT_TRUE(GetMF()->functions(&functions));
    functions.MFCreateMediaSession = &CreateStuckSession;
    functions.MFCreateSourceResolver = &CreateStillSourceResolver;
    functions.MFShutdown = &CountShutdown;
    g_stuckSession = new StuckSession;
    g_stillSource = new StillSource;

    CPlayer* player = nullptr;
    ASSERT_HRESULT_SUCCEEDED(CPlayer::Create(window, window, functions, &player));
    ASSERT_HRESULT_SUCCEEDED(player->open(path.c_str()));
    EXPECT_EQ(player->state(), PlayerState::OpenPending);
    const auto start = std::chrono::steady_clock::now();
    player->shutdown();
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(4900)) << "the close time-out";
    EXPECT_LT(waited, std::chrono::milliseconds(30000));
    EXPECT_EQ(player->state(), PlayerState::Closed);
    EXPECT_EQ(log.count(L"CPlayer::closeSession(): the media session did not shut down in time; it is abandoned"), 1);
    EXPECT_EQ(g_mfShutdowns.load(), 0) << "Media Foundation's shutdown would wait behind the session";
    player->Release();

    CPlayer* next = nullptr;
    ASSERT_HRESULT_SUCCEEDED(CPlayer::Create(window, window, functions, &next));
    EXPECT_EQ(next->open(path.c_str()), MF_E_SHUTDOWN);
    EXPECT_EQ(log.count(L"CPlayer::open(): a media session that did not shut down blocks Media Foundation; no video can be opened"), 1);
    next->shutdown();
    next->Release();

    // The left-behind thread shut the source down first, then entered the session's Shutdown,
    // which ends once the session lets it go.
    // The left-behind thread may start late on a loaded machine: it is given as long as the call's end below.
    EXPECT_EQ(WaitForSingleObject(g_stuckSession->entered, 10000), WAIT_OBJECT_0) << "the session's Shutdown was called";
    EXPECT_EQ(g_stillSource->shutdowns, 1) << "the source is shut down before the session";
    SetEvent(g_stuckSession->release);
    EXPECT_EQ(WaitForSingleObject(g_stuckSession->shutDown, 10000), WAIT_OBJECT_0) << "the left-behind call ends";
    g_stuckSession->Release();
    g_stillSource->Release();
}
