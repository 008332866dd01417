#pragma once
// The media player (registry slot 31): plays one video file with its sound straight into the main
// window. Media Foundation's threads post the session's events to the window, whose procedure hands
// them back through handleEvent; everything else runs on the main thread.

#include "engine/foundation/Geometry2D.hpp"
#include "engine/foundation/String.hpp"

struct IMFMediaEvent;

namespace zarn
{
    class Image;

    class IZarnetMediaPlayer
    {
    public:
        // Shuts the current player down.
        virtual ~IZarnetMediaPlayer() = default;

        // Takes the main window and the Media Foundation entry points; false stops start-up.
        virtual bool init() = 0;

        // Opens an "avi", "mp4", "wmv" or "mov" file in place of the current one; waits up to
        // 2.5 s for the video to become displayable.
        virtual bool open(const String& path) = 0;

        // Starts or resumes playback drawn into the rectangle of the window, or at the native size.
        virtual bool playInRect(const Rect& rect) = 0;
        virtual bool play() = 0;
        virtual void pause() = 0;
        virtual void stop() = 0;

        // 0..1; 0 mutes.
        virtual void setVolume(double volume) = 0;
        virtual double getVolume() = 0;

        // A video display exists.
        virtual bool isOpened() = 0;
        // An audio volume control exists.
        virtual bool hasAudio() = 0;
        virtual double lengthSec() = 0;
        virtual double posSec() = 0;
        // The native size; (0, 0) until known.
        virtual Point videoSize() = 0;

        // The picture the video renderer shows now, in RGBA with alpha 255.
        virtual bool getFrame(Image& image) = 0;

        // Per frame; always true.
        virtual bool update() = 0;
        virtual void repaint() = 0;

        // Window thread: one event posted by the player; takes over the posted reference.
        virtual void handleEvent(IMFMediaEvent* event) = 0;

        // Started, paused or closing: the engine then leaves the window to the video.
        virtual bool isActive() = 0;
        virtual bool isShowingVideo() = 0;
    };
}
