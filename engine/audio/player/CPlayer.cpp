/*
 * Plays one video through a Media Foundation session, which works asynchronously. open builds the
 * source and a topology with one branch per selected stream; the session's events then arrive in
 * Invoke, which posts them to the event window, and handleEvent reads them there. The ready
 * topology makes takeServices fetch the display and volume interfaces, and play fails until the
 * display is there. m_lock guards the session, these interfaces and the video size, while m_state
 * is atomic because several threads change it. shutdown must run before the last reference goes.
 */
#include "engine/audio/player/CPlayer.hpp"

#include <process.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/foundation/Format.hpp"
#include "engine/foundation/Log.hpp"
#include "engine/foundation/StringUtility.hpp"
#include "engine/graphics/image/Image.hpp"

namespace zarn
{
    using Microsoft::WRL::ComPtr;

    namespace
    {
        constexpr ULONG StartupVersion = 0x20070;
        // Used for two waits in a row in closeSession, for the closed event and for the Shutdown
        // calls, so closing can take about 10 seconds.
        constexpr DWORD CloseTimeoutMs = 5000;

        // The topology attribute that lets the loader try every type a source stream offers; the
        // toolchain's headers lack it.
        constexpr GUID TopologyEnumerateSourceTypes = {
            0x6248c36d, 0x5d0b, 0x4f40, { 0xa0, 0xbb, 0xb0, 0xb3, 0x05, 0xf7, 0x76, 0x98 } };

        // The source's and then the session's Shutdown, with the event set when both returned.
        struct ShutDownCall
        {
            ComPtr<IMFMediaSource> source;
            ComPtr<IMFMediaSession> session;
            HANDLE done = nullptr;

            void run() const
            {
                if (source)
                    source->Shutdown();
                if (session)
                    session->Shutdown();
            }

            // Runs when the last shared_ptr goes. After a timeout that is the thread's, so the
            // handle is still valid when the thread finally sets the event.
            ~ShutDownCall()
            {
                if (done)
                    ::CloseHandle(done);
            }
        };

        unsigned __stdcall RunShutDownCall(void* argument)
        {
            // The thread takes its own share of the call and frees the heap copy that carried it
            // over.
            const std::shared_ptr<ShutDownCall> call(*static_cast<std::shared_ptr<ShutDownCall>*>(argument));
            delete static_cast<std::shared_ptr<ShutDownCall>*>(argument);
            call->run();
            ::SetEvent(call->done);
            return 0;
        }

        // Shuts the source and then the session down and waits at most the given time for them.
        // The calls run on a thread of their own, which keeps references to both: Wine's video
        // renderer can deadlock its own threads when the presentation clock stops while it is
        // still presenting (seen at the natural end of a video, under load), and the session's
        // Shutdown then waits for the renderer for ever. Whether they returned in time.
        // The thread is a plain Windows thread, not a std::thread: under load, a std::thread made
        // here now and then did not begin its calls for many seconds.
        bool ShutDownWithin(const ComPtr<IMFMediaSource>& source, const ComPtr<IMFMediaSession>& session,
                            DWORD milliseconds)
        {
            const auto call = std::make_shared<ShutDownCall>();
            call->source = source;
            call->session = session;
            call->done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
            // Without an event there is nothing to wait on: the calls run on this thread, with no
            // time limit, and count as in time.
            if (!call->done)
            {
                call->run();
                return true;
            }
            // On the heap because the thread may read it after this function has timed out and
            // returned.
            auto* argument = new std::shared_ptr<ShutDownCall>(call);
            const uintptr_t thread = _beginthreadex(nullptr, 0, &RunShutDownCall, argument, 0, nullptr);
            if (!thread)
            {
                // No thread started, so the argument is still owned here.
                delete argument;
                call->run();
                return true;
            }
            ::CloseHandle(reinterpret_cast<HANDLE>(thread));
            // False on a timeout. The thread then goes on by itself, and its references keep the
            // source and session alive for as long as the calls last.
            return ::WaitForSingleObject(call->done, milliseconds) == WAIT_OBJECT_0;
        }

        // Frees the DIB that GetCurrentImage returns.
        struct CoTaskFreer
        {
            void operator()(BYTE* block) const { ::CoTaskMemFree(block); }
        };
    }

    CPlayer::CPlayer(HWND videoWindow, HWND eventWindow, const MFFunctionTable& functions)
        : m_functions(functions), m_videoWindow(videoWindow), m_eventWindow(eventWindow)
    {
    }

    CPlayer::~CPlayer()
    {
        // The destructor closes just this handle; closing the session and MFShutdown are left to
        // shutdown.
        if (m_closeEvent)
            ::CloseHandle(m_closeEvent);
    }

    HRESULT CPlayer::Create(HWND videoWindow, HWND eventWindow, const MFFunctionTable& functions, CPlayer** out)
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        CPlayer* player = new (std::nothrow) CPlayer(videoWindow, eventWindow, functions);
        if (!player)
            return E_OUTOFMEMORY;
        const HRESULT hr = player->initialise();
        if (FAILED(hr))
        {
            // Gives up the new object's first reference, which deletes it; on success that same
            // reference passes to the caller through out.
            player->Release();
            return hr;
        }
        *out = player;
        return S_OK;
    }

    HRESULT CPlayer::initialise()
    {
        // An existing close event marks a player that is already initialised, so MFStartup is not
        // called a second time for it.
        if (m_closeEvent)
            return MF_E_ALREADY_INITIALIZED;
        if (!m_functions.MFStartup || !m_functions.MFShutdown)
            return E_UNEXPECTED;
        const HRESULT hr = m_functions.MFStartup(StartupVersion, 0);
        if (FAILED(hr))
            return hr;
        m_started = true;
        // Auto-reset: the wait in closeSession uses the signal up, which leaves the event clear
        // for the next session's close.
        m_closeEvent = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (!m_closeEvent)
            return HRESULT_FROM_WIN32(::GetLastError());
        return S_OK;
    }

    STDMETHODIMP CPlayer::QueryInterface(REFIID iid, void** out)
    {
        if (!out)
            return E_POINTER;
        if (iid == __uuidof(IUnknown) || iid == __uuidof(IMFAsyncCallback))
        {
            *out = static_cast<IMFAsyncCallback*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }

    STDMETHODIMP_(ULONG) CPlayer::AddRef() { return ++m_references; }

    STDMETHODIMP_(ULONG) CPlayer::Release()
    {
        // Kept in a local because the members are gone after the delete.
        const ULONG count = --m_references;
        if (count == 0)
            delete this;
        return count;
    }

    STDMETHODIMP CPlayer::Invoke(IMFAsyncResult* result)
    {
        // The session is copied under the lock: after a close that timed out the main thread may
        // release it while this callback still runs.
        const ComPtr<IMFMediaSession> session = currentSession();
        // Null once closeSession has dropped the session; a late callback then ends here without
        // asking for more events.
        if (!session)
            return S_OK;
        ComPtr<IMFMediaEvent> event;
        if (FAILED(session->EndGetEvent(result, event.GetAddressOf())) || !event)
            return S_OK;
        MediaEventType type = MEUnknown;
        if (FAILED(event->GetType(&type)))
            return S_OK;
        // MESessionClosed is the session's last event, so it wakes closeSession instead of asking
        // for another. After any other event the next one must be requested here, as each
        // BeginGetEvent delivers a single event.
        if (type == MESessionClosed)
            ::SetEvent(m_closeEvent);
        else if (FAILED(session->BeginGetEvent(this, nullptr)))
            return S_OK;
        // During a close nothing is posted: closeSession waits on m_closeEvent, not on window
        // messages.
        if (m_state.load() != PlayerState::Closing)
        {
            // The reference travels in the message's WPARAM and handleEvent releases it. A message
            // that could not be posted has no receiver, so the reference is released here.
            IMFMediaEvent* posted = event.Detach();
            if (!::PostMessageW(m_eventWindow, PlayerEventMessage, reinterpret_cast<WPARAM>(posted), 0))
                posted->Release();
        }
        return S_OK;
    }

    // Shared by all players, since the blocked work queue belongs to the whole process: a session
    // abandoned by one CPlayer also makes open fail in the next one.
    std::atomic<bool> CPlayer::s_sessionAbandoned{ false };

    HRESULT CPlayer::open(const wchar_t* url)
    {
        if (s_sessionAbandoned.load())
        {
            // The renderer that never shut down still holds Media Foundation's work queue
            // threads: a new source or session would wait behind it for ever.
            Log(LogLevel::Fail, L"CPlayer::open(): a media session that did not shut down blocks Media Foundation; no video can be opened");
            return MF_E_SHUTDOWN;
        }
        // A player may be opened again: the previous session and source are torn down first. On a
        // fresh player this finds nothing to close.
        HRESULT hr = closeSession();
        if (FAILED(hr))
            return hr;
        ComPtr<IMFMediaSession> session;
        hr = m_functions.MFCreateMediaSession(nullptr, session.GetAddressOf());
        if (SUCCEEDED(hr))
        {
            {
                // The session must be stored before BeginGetEvent below: Invoke reads it through
                // currentSession, and on finding null it would drop the event and request no
                // further one, which ends event delivery.
                std::lock_guard<std::mutex> lock(m_lock);
                m_session = session;
            }
            m_state = PlayerState::Ready;
            hr = session->BeginGetEvent(this, nullptr);
        }
        ComPtr<IMFMediaSource> source;
        if (SUCCEEDED(hr))
            hr = createSource(url, source);
        if (SUCCEEDED(hr))
            m_source = source;
        ComPtr<IMFTopology> topology;
        if (SUCCEEDED(hr))
            hr = createTopology(source.Get(), topology);
        // Success means only that the topology was accepted. It is resolved asynchronously, and
        // the result comes later as an event: a ready status leads to takeServices, a failed one
        // to the error branch of handleEvent.
        if (SUCCEEDED(hr))
            hr = session->SetTopology(0, topology.Get());
        if (SUCCEEDED(hr))
        {
            // The clock is optional: without one clockTime fails, and clockStopped answers false.
            ComPtr<IMFClock> clock;
            if (SUCCEEDED(session->GetClock(clock.GetAddressOf())) && clock)
                clock.As(&m_clock);
            m_state = PlayerState::OpenPending;
            return S_OK;
        }
        // The session and source made so far stay in their members; closeSession releases them
        // whatever the state says.
        m_state = PlayerState::Closed;
        return hr;
    }

    HRESULT CPlayer::createSource(const wchar_t* url, ComPtr<IMFMediaSource>& source)
    {
        ComPtr<IMFSourceResolver> resolver;
        HRESULT hr = m_functions.MFCreateSourceResolver(resolver.GetAddressOf());
        if (FAILED(hr))
            return hr;
        MF_OBJECT_TYPE type = MF_OBJECT_INVALID;
        ComPtr<IUnknown> object;
        // The synchronous form: it returns once the file has been opened and recognised, so a bad
        // path or format fails right here rather than through an event.
        hr = resolver->CreateObjectFromURL(url, MF_RESOLUTION_MEDIASOURCE, nullptr, &type, object.GetAddressOf());
        if (FAILED(hr))
            return hr;
        return object.As(&source);
    }

    HRESULT CPlayer::createTopology(IMFMediaSource* source, ComPtr<IMFTopology>& topology)
    {
        ComPtr<IMFPresentationDescriptor> descriptor;
        HRESULT hr = source->CreatePresentationDescriptor(descriptor.GetAddressOf());
        if (FAILED(hr))
            return hr;
        // Cleared first, so that a file without a duration reads as 0 and not as the length of the
        // file before it.
        m_duration = 0;
        UINT64 duration = 0;
        if (SUCCEEDED(descriptor->GetUINT64(MF_PD_DURATION, &duration)))
            m_duration = duration;
        DWORD count = 0;
        hr = descriptor->GetStreamDescriptorCount(&count);
        if (FAILED(hr))
            return hr;
        hr = m_functions.MFCreateTopology(topology.GetAddressOf());
        if (FAILED(hr))
            return hr;
        // Without this the topology loader only tries each stream's current type, and Wine's
        // loader then finds no decoder at all (MF_E_TOPO_CODEC_NOT_FOUND), even for MJPEG or
        // uncompressed video.
        topology->SetUINT32(TopologyEnumerateSourceTypes, TRUE);
        // One failing stream fails the whole topology, and open with it.
        for (DWORD i = 0; i < count; ++i)
        {
            hr = addStreamBranch(topology.Get(), source, descriptor.Get(), i);
            if (FAILED(hr))
                return hr;
        }
        return S_OK;
    }

    // Adds a source node joined directly to a renderer node. No decoder is named: the session's
    // topology loader puts in what is needed between the two when it resolves the topology.
    HRESULT CPlayer::addStreamBranch(IMFTopology* topology, IMFMediaSource* source,
                                     IMFPresentationDescriptor* descriptor, DWORD index)
    {
        BOOL selected = FALSE;
        ComPtr<IMFStreamDescriptor> stream;
        HRESULT hr = descriptor->GetStreamDescriptorByIndex(index, &selected, stream.GetAddressOf());
        if (FAILED(hr))
            return hr;
        // Success without a branch, so that the loop over the streams goes on.
        if (!selected)
            return S_OK;
        ComPtr<IMFMediaTypeHandler> handler;
        GUID major = GUID_NULL;
        hr = stream->GetMediaTypeHandler(handler.GetAddressOf());
        if (SUCCEEDED(hr))
            hr = handler->GetMajorType(&major);
        if (FAILED(hr))
            return hr;
        ComPtr<IMFActivate> renderer;
        // The renderer is chosen by the stream's major type. A selected stream that is neither
        // audio nor video, subtitles for instance, makes the open fail.
        if (major == MFMediaType_Audio)
            hr = m_functions.MFCreateAudioRendererActivate(renderer.GetAddressOf());
        else if (major == MFMediaType_Video)
            hr = m_functions.MFCreateVideoRendererActivate(m_videoWindow, renderer.GetAddressOf());
        else
            return E_FAIL;
        if (FAILED(hr))
            return hr;

        // A source stream node needs all three attributes, the source, its presentation descriptor
        // and the stream descriptor, for the session to know which stream feeds the branch.
        ComPtr<IMFTopologyNode> sourceNode;
        hr = m_functions.MFCreateTopologyNode(MF_TOPOLOGY_SOURCESTREAM_NODE, sourceNode.GetAddressOf());
        if (SUCCEEDED(hr))
            hr = sourceNode->SetUnknown(MF_TOPONODE_SOURCE, source);
        if (SUCCEEDED(hr))
            hr = sourceNode->SetUnknown(MF_TOPONODE_PRESENTATION_DESCRIPTOR, descriptor);
        if (SUCCEEDED(hr))
            hr = sourceNode->SetUnknown(MF_TOPONODE_STREAM_DESCRIPTOR, stream.Get());
        ComPtr<IMFTopologyNode> outputNode;
        if (SUCCEEDED(hr))
            hr = m_functions.MFCreateTopologyNode(MF_TOPOLOGY_OUTPUT_NODE, outputNode.GetAddressOf());
        // The node holds an activation object, from which the session creates the real renderer;
        // that is why the display and volume are fetched later, in takeServices.
        if (SUCCEEDED(hr))
            hr = outputNode->SetObject(renderer.Get());
        if (SUCCEEDED(hr))
            hr = topology->AddNode(sourceNode.Get());
        if (SUCCEEDED(hr))
            hr = topology->AddNode(outputNode.Get());
        if (SUCCEEDED(hr))
            hr = sourceNode->ConnectOutput(0, outputNode.Get(), 0);
        return hr;
    }

    HRESULT CPlayer::play(const Rect& rect)
    {
        const PlayerState state = m_state.load();
        // A playing video returns here before setRegion, so a new rectangle has no effect until it
        // is paused or stopped.
        if (state == PlayerState::Started)
            return S_OK;
        if (state != PlayerState::OpenPending && state != PlayerState::Paused && state != PlayerState::Stopped)
        {
            Log(LogLevel::Fail, L"CPlayer::play(): _state != OpenPending && m_state != Paused && m_state != Stopped");
            return MF_E_INVALIDREQUEST;
        }
        const ComPtr<IMFMediaSession> session = currentSession();
        if (!session || !m_source)
        {
            Log(LogLevel::Fail, L"CPlayer::play(): m_pSession == NULL || m_pSource == NULL");
            return E_UNEXPECTED;
        }
        // Needs the display from takeServices: in OpenPending, before the topology is ready, play
        // fails here and the session is not started.
        if (!setRegion(rect))
        {
            Log(LogLevel::Fail, L"CPlayer::play(): failed: setRegion()");
            return E_FAIL;
        }
        // An empty PROPVARIANT as the start position means the current one: playback goes on where
        // it was after a pause, and from the beginning after a stop.
        PROPVARIANT start;
        ::PropVariantInit(&start);
        const HRESULT hr = session->Start(&GUID_NULL, &start);
        ::PropVariantClear(&start);
        if (SUCCEEDED(hr))
            m_state = PlayerState::Started;
        return hr;
    }

    HRESULT CPlayer::pause()
    {
        const ComPtr<IMFMediaSession> session = currentSession();
        // Valid only while Started: pausing twice, or before play, gives MF_E_INVALIDREQUEST and
        // leaves the state alone.
        if (m_state.load() != PlayerState::Started || !session || !m_source)
            return MF_E_INVALIDREQUEST;
        const HRESULT hr = session->Pause();
        if (SUCCEEDED(hr))
            m_state = PlayerState::Paused;
        return hr;
    }

    HRESULT CPlayer::stop()
    {
        const ComPtr<IMFMediaSession> session = currentSession();
        const PlayerState state = m_state.load();
        // Unlike pause this also accepts Paused, so a paused video can be stopped without resuming
        // it.
        if ((state != PlayerState::Started && state != PlayerState::Paused) || !session || !m_source)
            return MF_E_INVALIDREQUEST;
        const HRESULT hr = session->Stop();
        if (SUCCEEDED(hr))
            m_state = PlayerState::Stopped;
        return hr;
    }

    bool CPlayer::setRegion(const Rect& rect)
    {
        const ComPtr<IMFVideoDisplayControl> display = currentDisplay();
        if (!display)
        {
            Log(LogLevel::Fail, L"CPlayer::setRegion() : !m_pVideoDisplay");
            return false;
        }
        // The source rectangle is in fractions of the picture, here all of it, so the whole video
        // is shown in the destination.
        const MFVideoNormalizedRect source{ 0.0f, 0.0f, 1.0f, 1.0f };
        // RECT wants edges, not sizes: x 10 with w 640 gives left 10 and right 650.
        RECT destination{ rect.x, rect.y, rect.x + rect.w, rect.y + rect.h };
        return SUCCEEDED(display->SetVideoPosition(&source, &destination));
    }

    HRESULT CPlayer::setVolume(double volume)
    {
        ComPtr<IMFSimpleAudioVolume> audio;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            audio = m_audioVolume;
        }
        // Before takeServices has found the volume interface, or without sound, the call succeeds
        // but the value is not kept in m_volume.
        if (!audio)
            return S_OK;
        const double clamped = volume < 0.0 ? 0.0 : (volume > 1.0 ? 1.0 : volume);
        // Mute changes only on crossing zero: 0.5 to 0 mutes, 0 to 0.3 unmutes, and 0.3 to 0.8
        // sets just the level. The comparison needs the old m_volume, so that is stored
        // afterwards.
        if (m_volume != 0.0 && clamped == 0.0)
            audio->SetMute(TRUE);
        else if (m_volume == 0.0 && clamped != 0.0)
            audio->SetMute(FALSE);
        m_volume = clamped;
        return audio->SetMasterVolume(static_cast<float>(clamped));
    }

    ComPtr<IMFMediaSession> CPlayer::currentSession() const
    {
        // Returns a counted copy, so the caller can use the session outside the lock even if
        // closeSession drops the member meanwhile.
        std::lock_guard<std::mutex> lock(m_lock);
        return m_session;
    }

    ComPtr<IMFVideoDisplayControl> CPlayer::currentDisplay() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_videoDisplay;
    }

    bool CPlayer::clockStopped() const
    {
        // A missing clock or a failed query counts as not stopped, so repaint and getFrame then
        // still go to the display.
        MFCLOCK_STATE state = MFCLOCK_STATE_INVALID;
        return m_clock && SUCCEEDED(m_clock->GetState(0, &state)) && state == MFCLOCK_STATE_STOPPED;
    }

    void CPlayer::repaint()
    {
        const ComPtr<IMFVideoDisplayControl> display = currentDisplay();
        if (display && !clockStopped())
            display->RepaintVideo();
    }

    bool CPlayer::getFrame(Image& image)
    {
        const ComPtr<IMFVideoDisplayControl> display = currentDisplay();
        // A stopped clock shows no picture; and on Wine the renderer's stop can deadlock its
        // own threads (see ShutDownWithin), after which a call to the display never returns.
        if (!display || clockStopped())
            return false;
        BITMAPINFOHEADER header{};
        // GetCurrentImage expects the header's size to be filled in by the caller.
        header.biSize = sizeof(BITMAPINFOHEADER);
        BYTE* bits = nullptr;
        DWORD size = 0;
        LONGLONG timestamp = 0;
        if (FAILED(display->GetCurrentImage(&header, &bits, &size, &timestamp)) || !bits)
            return false;
        // Frees the picture on every way out from here on.
        const std::unique_ptr<BYTE, CoTaskFreer> owned(bits);
        const int64 width = header.biWidth;
        // A negative height marks top-down rows, so the size is taken without its sign; the sign
        // itself is used further down.
        const int64 height = std::llabs(static_cast<long long>(header.biHeight));
        // Only 32-bit pictures with a buffer large enough for every row get through: 640 x 480
        // needs at least 1,228,800 bytes. The bounds come before the product, and the copy below
        // relies on them.
        if (header.biBitCount != 32 || width <= 0 || height <= 0 || width > MaxImageSize || height > MaxImageSize
            || static_cast<uint64>(size) < static_cast<uint64>(width * height * 4))
        {
            Log(LogLevel::Fail, Format(L"CPlayer::getFrame(): 扱えない画像です (", int32(width), L" x ",
                                       int32(header.biHeight), L", ", int32(header.biBitCount), L" bit, ",
                                       int32(size), L" bytes)"));
            return false;
        }
        image.resize(static_cast<int32>(width), static_cast<int32>(height));
        // The size is read back to make sure the image really has room for the rows before they
        // are written.
        if (image.width() != width || image.height() != height)
            return false;
        // A positive height means the rows are stored bottom-up. (Wine gives a positive height
        // for every picture but returns decoded MJPEG frames top-down.)
        const bool bottomUp = header.biHeight > 0;
        const size_t stride = static_cast<size_t>(width) * 4;
        for (int64 y = 0; y < height; ++y)
        {
            // For a bottom-up 640 x 480 picture the stride is 2560, and output row 0 reads row
            // 479, at byte 1,226,240.
            const BYTE* row = bits + stride * static_cast<size_t>(bottomUp ? height - 1 - y : y);
            Color* out = image.data() + static_cast<size_t>(y * width);
            // The pixels lie as blue, green, red and an unused fourth byte, so they are read in
            // reverse, and alpha is set to opaque.
            for (int64 x = 0; x < width; ++x)
                out[x] = Color(row[x * 4 + 2], row[x * 4 + 1], row[x * 4], 255);
        }
        return true;
    }

    void CPlayer::handleEvent(IMFMediaEvent* posted)
    {
        ComPtr<IMFMediaEvent> event;
        event.Attach(posted); // the reference posted with the message
        if (!event)
            return;
        MediaEventType type = MEUnknown;
        HRESULT status = S_OK;
        if (FAILED(event->GetType(&type)) || FAILED(event->GetStatus(&status)))
            return;
        if (FAILED(status) || type == MEError)
        {
            // The session will not play (or play on) now: left as it is, its clock would run on
            // past the end and the engine would never present again.
            Log(LogLevel::Fail, Format(L"CPlayer::handleEvent(): 再生に失敗しました (event ", int32(type), L", 0x",
                                       ToStringRadixSigned(static_cast<int32>(status), 16), L")"));
            const PlayerState from = m_state.load();
            // The session is told to stop only if it was playing or paused; an error in
            // OpenPending, such as a topology that could not be resolved, just changes the state.
            if (from == PlayerState::Started || from == PlayerState::Paused)
            {
                const ComPtr<IMFMediaSession> session = currentSession();
                if (session)
                    session->Stop();
            }
            leaveForStopped(from);
            return;
        }
        if (type == MESessionTopologyStatus)
        {
            // The status event comes for several stages of a topology; the services can be fetched
            // only once it is ready.
            UINT32 topologyStatus = 0;
            if (SUCCEEDED(event->GetUINT32(MF_EVENT_TOPOLOGY_STATUS, &topologyStatus))
                && topologyStatus == MF_TOPOSTATUS_READY)
                takeServices();
        }
        else if (type == MEEndOfPresentation)
            leaveForStopped(m_state.load());
    }

    // Sets Stopped unless a close has begun. When another thread changes the state first, the
    // exchange fails and loads the new value into from: if Started has become Closing, the loop
    // ends and Closing stays.
    void CPlayer::leaveForStopped(PlayerState from)
    {
        // A closing or closed player keeps its state: the main thread is tearing the session down.
        while (from != PlayerState::Closing && from != PlayerState::Closed
               && !m_state.compare_exchange_weak(from, PlayerState::Stopped))
        {
        }
    }

    void CPlayer::takeServices()
    {
        ComPtr<IMFMediaSession> session;
        {
            // The old interfaces are dropped at once, so that nobody uses them while the new ones
            // are fetched. The fetching runs outside the lock, as it calls into Media Foundation.
            std::lock_guard<std::mutex> lock(m_lock);
            m_videoDisplay.Reset();
            m_audioVolume.Reset();
            session = m_session;
        }
        if (!session)
            return;
        ComPtr<IMFVideoDisplayControl> display;
        ComPtr<IMFSimpleAudioVolume> audio;
        m_functions.MFGetService(session.Get(), MR_VIDEO_RENDER_SERVICE, __uuidof(IMFVideoDisplayControl),
                                 reinterpret_cast<void**>(display.GetAddressOf()));
        m_functions.MFGetService(session.Get(), MR_POLICY_VOLUME_SERVICE, __uuidof(IMFSimpleAudioVolume),
                                 reinterpret_cast<void**>(audio.GetAddressOf()));
        // A service the session lacks leaves its pointer null: a silent video has no volume
        // interface, and hasAudioVolume then says false.
        Point size{ 0, 0 };
        if (display)
        {
            SIZE native{};
            if (SUCCEEDED(display->GetNativeVideoSize(&native, nullptr)))
                size = Point{ native.cx, native.cy };
        }
        // Display and size are stored under one lock, so whoever sees hasVideoDisplay turn true
        // also reads the matching size from videoSize.
        std::lock_guard<std::mutex> lock(m_lock);
        m_videoDisplay = display;
        m_audioVolume = audio;
        if (display)
            m_videoSize = size;
    }

    Point CPlayer::videoSize() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_videoSize;
    }

    bool CPlayer::hasVideoDisplay() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_videoDisplay != nullptr;
    }

    bool CPlayer::hasAudioVolume() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_audioVolume != nullptr;
    }

    bool CPlayer::clockTime(int64& time) const
    {
        // No clock before a successful open or after closeSession; time is left untouched on
        // failure.
        if (!m_clock)
            return false;
        MFTIME now = 0;
        if (FAILED(m_clock->GetTime(&now)))
            return false;
        time = now;
        return true;
    }

    // The order matters: Close, wait for MESessionClosed, shut down the source and then the
    // session, and only then drop the references. m_session stays set until after the wait,
    // because Invoke needs it to receive the closing event.
    HRESULT CPlayer::closeSession()
    {
        m_clock.Reset();
        ComPtr<IMFMediaSession> session;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_videoDisplay.Reset();
            m_audioVolume.Reset();
            session = m_session;
        }
        if (session)
        {
            // Set before Close, so that Invoke posts no more events and leaveForStopped no longer
            // changes the state.
            m_state = PlayerState::Closing;
            const HRESULT hr = session->Close();
            if (FAILED(hr))
                return hr;
            ::WaitForSingleObject(m_closeEvent, CloseTimeoutMs);
        }
        // Skipped when nothing was opened. After a failed open there may be a session without a
        // source; the call takes either one as null.
        if ((m_source || session) && !ShutDownWithin(m_source, session, CloseTimeoutMs))
        {
            // Left to its thread; Media Foundation then stays started, since its shutdown would
            // wait for the same renderer.
            Log(LogLevel::Fail, L"CPlayer::closeSession(): the media session did not shut down in time; it is abandoned");
            s_sessionAbandoned = true;
        }
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_session.Reset();
        }
        m_source.Reset();
        m_state = PlayerState::Closed;
        return S_OK;
    }

    void CPlayer::shutdown()
    {
        closeSession();
        // MFShutdown balances the one MFStartup of initialise. Clearing m_started keeps a second
        // shutdown from calling it again.
        if (m_started && !s_sessionAbandoned.load())
        {
            m_functions.MFShutdown();
            m_started = false;
        }
    }
}
