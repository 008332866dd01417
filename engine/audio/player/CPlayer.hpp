#pragma once
// Private to the media player: one media session with its playback topology, receiving the
// session's events on Media Foundation's threads and posting them to the window.

#include "engine/audio/mf/MFFunctionTable.hpp"
#include "engine/audio/mf/MFPlatform.hpp"
#include "engine/foundation/Geometry2D.hpp"
#include "engine/foundation/Types.hpp"

#include <evr.h>

#include <atomic>
#include <mutex>

namespace zarn
{
    class Image;

    enum class PlayerState : int32
    {
        Closed = 0,
        Ready = 1,
        OpenPending = 2,
        Started = 3,
        Paused = 4,
        Stopped = 5,
        Closing = 6,
    };

    // The message that carries a session event to the window; the event pointer is the WPARAM.
    inline constexpr UINT PlayerEventMessage = WM_APP + 1;

    class CPlayer final : public IMFAsyncCallback
    {
    public:
        // A started player with one reference for the caller; an error when Media Foundation or
        // the close event cannot be set up.
        static HRESULT Create(HWND videoWindow, HWND eventWindow, const MFFunctionTable& functions, CPlayer** out);

        CPlayer(const CPlayer&) = delete;
        CPlayer& operator=(const CPlayer&) = delete;

        STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
        STDMETHODIMP_(ULONG) AddRef() override;
        STDMETHODIMP_(ULONG) Release() override;
        STDMETHODIMP GetParameters(DWORD*, DWORD*) override { return E_NOTIMPL; }
        // Media Foundation's thread: takes the event, asks for the next and posts this one.
        STDMETHODIMP Invoke(IMFAsyncResult* result) override;

        HRESULT open(const wchar_t* url);
        HRESULT play(const Rect& rect);
        HRESULT pause();
        HRESULT stop();
        HRESULT setVolume(double volume);
        bool setRegion(const Rect& rect);
        void repaint();
        bool getFrame(Image& image);
        // Window thread; releases the posted reference.
        void handleEvent(IMFMediaEvent* event);
        void shutdown();

        PlayerState state() const { return m_state.load(); }
        double volume() const { return m_volume; }
        uint64 duration() const { return m_duration; }
        Point videoSize() const;
        bool hasVideoDisplay() const;
        bool hasAudioVolume() const;
        // The presentation clock's time in 100 ns units; false without a clock or when it fails.
        bool clockTime(int64& time) const;

    private:
        CPlayer(HWND videoWindow, HWND eventWindow, const MFFunctionTable& functions);
        ~CPlayer();

        HRESULT initialise();
        HRESULT closeSession();
        HRESULT createSource(const wchar_t* url, Microsoft::WRL::ComPtr<IMFMediaSource>& source);
        HRESULT createTopology(IMFMediaSource* source, Microsoft::WRL::ComPtr<IMFTopology>& topology);
        HRESULT addStreamBranch(IMFTopology* topology, IMFMediaSource* source, IMFPresentationDescriptor* descriptor,
                                DWORD index);
        // Window thread: the renderers' services once the topology is ready.
        void takeServices();
        // Copies taken under the lock.
        Microsoft::WRL::ComPtr<IMFMediaSession> currentSession() const;
        Microsoft::WRL::ComPtr<IMFVideoDisplayControl> currentDisplay() const;
        // Whether the presentation clock reports that it is stopped.
        bool clockStopped() const;
        // Any state but closing or closed becomes the given one.
        void leaveForStopped(PlayerState from);

        std::atomic<ULONG> m_references{ 1 };
        MFFunctionTable m_functions;
        // m_session, m_videoDisplay, m_audioVolume and m_videoSize are guarded by m_lock: the
        // window thread replaces the services and Media Foundation's threads read the session while
        // the main thread uses or releases them. Callers copy the pointer under the lock and call
        // outside it.
        mutable std::mutex m_lock;
        Microsoft::WRL::ComPtr<IMFMediaSession> m_session;
        Microsoft::WRL::ComPtr<IMFMediaSource> m_source;
        Microsoft::WRL::ComPtr<IMFVideoDisplayControl> m_videoDisplay;
        Microsoft::WRL::ComPtr<IMFSimpleAudioVolume> m_audioVolume;
        double m_volume = 1.0;
        uint64 m_duration = 0;
        Microsoft::WRL::ComPtr<IMFPresentationClock> m_clock;
        Point m_videoSize{ 0, 0 };
        HWND m_videoWindow = nullptr;
        HWND m_eventWindow = nullptr;
        std::atomic<PlayerState> m_state{ PlayerState::Closed };
        // Auto-reset; closed with the object, since a late MESessionClosed may still signal it.
        HANDLE m_closeEvent = nullptr;
        bool m_started = false;
        // A session of the process whose shutdown never returned: after it no player opens
        // anything and none calls MFShutdown.
        static std::atomic<bool> s_sessionAbandoned;
    };
}
