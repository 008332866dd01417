#pragma once
// The media player component: one CPlayer at a time, opened from a video file and shown in the
// main window.

#include "engine/audio/mf/MFFunctionTable.hpp"
#include "engine/audio/player/IZarnetMediaPlayer.hpp"
#include "engine/foundation/Types.hpp"

#include <mutex>

namespace zarn
{
    class CPlayer;

    class CMediaPlayer final : public IZarnetMediaPlayer
    {
    public:
        CMediaPlayer() = default;
        ~CMediaPlayer() override;

        CMediaPlayer(const CMediaPlayer&) = delete;
        CMediaPlayer& operator=(const CMediaPlayer&) = delete;

        bool init() override;
        bool open(const String& path) override;
        bool playInRect(const Rect& rect) override;
        bool play() override;
        void pause() override;
        void stop() override;
        void setVolume(double volume) override;
        double getVolume() override;
        bool isOpened() override;
        bool hasAudio() override;
        double lengthSec() override;
        double posSec() override;
        Point videoSize() override;
        bool getFrame(Image& image) override;
        bool update() override { return true; }
        void repaint() override;
        void handleEvent(IMFMediaEvent* event) override;
        bool isActive() override;
        bool isShowingVideo() override;

        // The current player's state as a PlayerState number; 0 (closed) without a player.
        int32 state();

    private:
        // The current player with a reference of the caller's, or null.
        CPlayer* acquirePlayer();
        // Shuts the current player down and drops it.
        void closePlayer();

        HWND__* m_window = nullptr;
        // Replaced on the main thread while the window thread hands events to it: guarded by
        // m_playerLock, and users take a reference of their own (acquirePlayer).
        CPlayer* m_player = nullptr;
        std::mutex m_playerLock;
        MFFunctionTable m_functions{};
    };
}
