#pragma once
// The swap chain's screen recorder: the presented frames go into a video file on a 60 Hz grid of
// the clock that starts with the first frame. A present that comes after several slots of the
// grid stands for all of them, and its frame is encoded once for all: however slow an encode
// is, the next present never owes more than one.

#include "engine/audio/video/VideoWriter.hpp"
#include "engine/foundation/Geometry2D.hpp"
#include "engine/foundation/String.hpp"
#include "engine/foundation/Types.hpp"
#include "engine/graphics/image/Image.hpp"

#include <functional>
#include <memory>

namespace zarn
{
    // Where the recording goes: the video writer, or a stand-in.
    class IRecordingOutput
    {
    public:
        virtual ~IRecordingOutput() = default;
        virtual bool open(const String& path, const Size& size, VideoCodec codec, uint32 scale, uint32 rate) = 0;
        virtual bool isOpened() const = 0;
        virtual Size size() const = 0;
        // The image as the next frames frames, encoded once.
        virtual bool write(const Image& image, uint32 frames) = 0;
        virtual bool close() = 0;
    };

    // A counter that only goes up, in ticks of the given frequency per second.
    struct RecordingClock
    {
        std::function<int64()> now;
        int64 frequency = 1;
    };

    class ScreenRecorder
    {
    public:
        // The recording's frame rate as the writer's (scale, rate) pair.
        static constexpr uint32 Scale = 1;
        static constexpr uint32 Rate = 60;
        // A stall longer than this many frames is shortened in the video rather than filled.
        static constexpr uint32 MaxRepeatedFrames = 60;

        // The video writer on the performance counter.
        ScreenRecorder();
        // Given output and clock (tests stand in for both this way).
        ScreenRecorder(std::unique_ptr<IRecordingOutput> output, RecordingClock clock);
        // Closes a running recording.
        ~ScreenRecorder();
        ScreenRecorder(const ScreenRecorder&) = delete;
        ScreenRecorder& operator=(const ScreenRecorder&) = delete;

        // False while recording or for a side below 1. Opens H.264 at 60 frames per second;
        // where that cannot be written, Motion JPEG frames go into an AVI file of the same name
        // with ".avi". False (logged) when neither opens.
        bool start(const String& path, const Size& size);
        // Closes the file when recording.
        void stop();
        bool isRecording() const;
        // The file the running (or last) recording writes.
        const String& path() const { return m_path; }

        // Whether a present now owes the recording a frame: the first one, or a slot of the grid
        // has begun since the last frame written.
        bool frameDue() const;
        // Writes frame, scaled to the recording's size, once for every slot since the last one
        // written (at most MaxRepeatedFrames).
        void write(const Image& frame);

    private:
        // The slot of the grid that has begun now.
        uint64 slotNow() const;

        std::unique_ptr<IRecordingOutput> m_output;
        RecordingClock m_clock;
        String m_path;
        Image m_scaled;
        // The clock at the first frame (0 before it) and the next slot without a frame.
        int64 m_start = 0;
        uint64 m_nextSlot = 0;
    };
}
