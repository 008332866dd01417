/*
 * Forwards the media player's calls to the current CPlayer, each through a counted reference taken
 * for that call. open publishes a new player before starting its session, so that handleEvent,
 * called with the session's posted events, already finds it. closePlayer takes the pointer out
 * under m_playerLock and shuts the player down afterwards; a call still holding a reference keeps
 * the object alive until it returns. Without a player the calls do nothing or give a default such
 * as 0, false or volume 1.0.
 */
#include "engine/audio/player/CPlayer.hpp"

#include "engine/audio/player/CMediaPlayer.hpp"

#include "engine/audio/mf/IZarnetMF.hpp"
#include "engine/foundation/FileSystem.hpp"
#include "engine/foundation/Log.hpp"
#include "engine/runtime/window/IZarnetWindow.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"

namespace zarn
{
    using Microsoft::WRL::ComPtr;

    namespace
    {
        // 50 polls of 50 ms: open waits at most about 2.5 seconds for the display.
        constexpr int DisplayPolls = 50;
        constexpr DWORD DisplayPollMs = 50;

        bool PlayableExtension(const String& path)
        {
            const String extension = FileSystem::Extension(path);
            return extension == L"avi" || extension == L"mp4" || extension == L"wmv" || extension == L"mov";
        }

        // Takes over a reference acquirePlayer gave.
        ComPtr<CPlayer> Owned(CPlayer* player)
        {
            ComPtr<CPlayer> owned;
            owned.Attach(player);
            return owned;
        }
    }

    CMediaPlayer::~CMediaPlayer() { closePlayer(); }

    bool CMediaPlayer::init()
    {
        // Without a window m_window stays null and init goes on; without the mf component it
        // fails.
        if (g_engine && g_engine->window)
            m_window = g_engine->window->getHandle();
        if (!g_engine || !g_engine->mf)
            return false;
        return g_engine->mf->functions(&m_functions);
    }

    CPlayer* CMediaPlayer::acquirePlayer()
    {
        // The reference must be added while the lock is held: otherwise closePlayer could release
        // the last one between reading the pointer and AddRef.
        std::lock_guard<std::mutex> lock(m_playerLock);
        if (m_player)
            m_player->AddRef();
        return m_player;
    }

    void CMediaPlayer::closePlayer()
    {
        CPlayer* player = nullptr;
        {
            // The lock covers the swap alone. The shutdown below can wait for seconds, and another
            // thread in acquirePlayer would otherwise wait with it; it now gets null instead.
            std::lock_guard<std::mutex> lock(m_playerLock);
            player = m_player;
            m_player = nullptr;
        }
        if (player)
        {
            player->shutdown();
            player->Release();
        }
    }

    bool CMediaPlayer::open(const String& path)
    {
        // The old player goes before the path is checked, so a refused extension also leaves no
        // current player.
        closePlayer();
        if (!PlayableExtension(path))
        {
            Log(LogLevel::Fail, L"failed: CMediaPlayer::open() 対応していない拡張子のファイルです。");
            return false;
        }
        CPlayer* created = nullptr;
        if (FAILED(CPlayer::Create(m_window, m_window, m_functions, &created)))
            return false;
        // The player is the current one before its session starts: the window thread hands the
        // session's events to the current player, and the topology can be ready (and its event
        // taken) before the open below returns.
        const ComPtr<CPlayer> player = created; // this call's own reference
        {
            std::lock_guard<std::mutex> lock(m_playerLock);
            m_player = created; // the one Create gave
        }
        if (FAILED(player->open(path.c_str())))
        {
            // Drops the published player again; its shutdown also releases whatever session and
            // source the failed open had made.
            closePlayer();
            return false;
        }
        // The window thread fills in the display once the session's topology is ready.
        for (int i = 0; i < DisplayPolls && !player->hasVideoDisplay(); ++i)
            ::Sleep(DisplayPollMs);
        // Also true when the polls ran out without a display; isOpened tells the two cases apart.
        // The display comes through a message to the window, so a call on the window's own thread
        // would sleep through all the polls.
        return true;
    }

    bool CMediaPlayer::playInRect(const Rect& rect)
    {
        const ComPtr<CPlayer> player = Owned(acquirePlayer());
        return player && SUCCEEDED(player->play(rect));
    }

    bool CMediaPlayer::play()
    {
        const ComPtr<CPlayer> player = Owned(acquirePlayer());
        if (!player)
            return false;
        // The natural size of the video, placed at the window's origin; playInRect then takes a
        // reference of its own.
        const Point size = player->videoSize();
        return playInRect(Rect{ 0, 0, size.x, size.y });
    }

    void CMediaPlayer::pause()
    {
        if (const ComPtr<CPlayer> player = Owned(acquirePlayer()))
            player->pause();
    }

    void CMediaPlayer::stop()
    {
        if (const ComPtr<CPlayer> player = Owned(acquirePlayer()))
            player->stop();
    }

    void CMediaPlayer::setVolume(double volume)
    {
        if (const ComPtr<CPlayer> player = Owned(acquirePlayer()))
            player->setVolume(volume);
    }

    double CMediaPlayer::getVolume()
    {
        const ComPtr<CPlayer> player = Owned(acquirePlayer());
        return player ? player->volume() : 1.0;
    }

    bool CMediaPlayer::isOpened()
    {
        const ComPtr<CPlayer> player = Owned(acquirePlayer());
        return player && player->hasVideoDisplay();
    }

    bool CMediaPlayer::hasAudio()
    {
        const ComPtr<CPlayer> player = Owned(acquirePlayer());
        return player && player->hasAudioVolume();
    }

    double CMediaPlayer::lengthSec()
    {
        const ComPtr<CPlayer> player = Owned(acquirePlayer());
        // Media Foundation counts in units of 100 ns: a duration of 25,000,000 gives 2.5 seconds.
        return player ? static_cast<double>(player->duration()) / 10'000'000.0 : 0.0;
    }

    double CMediaPlayer::posSec()
    {
        const ComPtr<CPlayer> player = Owned(acquirePlayer());
        int64 time = 0;
        if (!player || !player->clockTime(time))
            return 0.0;
        return static_cast<double>(time) / 10'000'000.0;
    }

    Point CMediaPlayer::videoSize()
    {
        const ComPtr<CPlayer> player = Owned(acquirePlayer());
        return player ? player->videoSize() : Point{ 0, 0 };
    }

    bool CMediaPlayer::getFrame(Image& image)
    {
        const ComPtr<CPlayer> player = Owned(acquirePlayer());
        return player && player->getFrame(image);
    }

    void CMediaPlayer::repaint()
    {
        if (const ComPtr<CPlayer> player = Owned(acquirePlayer()))
            player->repaint();
    }

    void CMediaPlayer::handleEvent(IMFMediaEvent* event)
    {
        // The event's posted reference is given up exactly once: CPlayer::handleEvent attaches it,
        // and without a player it is released here.
        if (const ComPtr<CPlayer> player = Owned(acquirePlayer()))
            player->handleEvent(event);
        else if (event)
            event->Release(); // the posted reference, with nobody left to read the event
    }

    int32 CMediaPlayer::state()
    {
        const ComPtr<CPlayer> player = Owned(acquirePlayer());
        return player ? static_cast<int32>(player->state()) : 0;
    }

    bool CMediaPlayer::isActive()
    {
        const int32 current = state();
        // Closing still counts as active, since the session is then only being torn down; Ready,
        // OpenPending and Stopped do not.
        return current == int32(PlayerState::Started) || current == int32(PlayerState::Paused)
               || current == int32(PlayerState::Closing);
    }

    bool CMediaPlayer::isShowingVideo() { return isActive(); }
}
