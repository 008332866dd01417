// The screen recorder: H.264 or the Motion JPEG fallback, and the clock grid of its frames.
#include <windows.h>
#undef MessageBox
#undef LoadImage
#undef DrawText
#undef PlaySound

#include "engine/graphics/d3d11/ScreenRecorder.hpp"

#include "engine/foundation/Format.hpp"
#include "engine/foundation/Log.hpp"

namespace zarn
{
    namespace
    {
        // Forwards every call to the VideoWriter it owns and keeps no state of its own, so the
        // recorder's isRecording reports exactly what the writer says about its file.
        class VideoWriterOutput final : public IRecordingOutput
        {
        public:
            bool open(const String& path, const Size& size, VideoCodec codec, uint32 scale, uint32 rate) override
            {
                return m_writer.open(path, size, codec, scale, rate);
            }
            bool isOpened() const override { return m_writer.isOpened(); }
            Size size() const override { return m_writer.size(); }
            bool write(const Image& image, uint32 frames) override { return m_writer.write(image, frames); }
            bool close() override { return m_writer.close(); }

        private:
            VideoWriter m_writer;
        };

        // Reads the frequency once and takes the counter at each call of now. A frequency that is
        // not positive becomes 1, because slotNow divides by it.
        RecordingClock PerformanceCounter()
        {
            LARGE_INTEGER frequency{};
            ::QueryPerformanceFrequency(&frequency);
            return RecordingClock{ [] {
                                      LARGE_INTEGER now{};
                                      ::QueryPerformanceCounter(&now);
                                      return int64(now.QuadPart);
                                  },
                                   frequency.QuadPart > 0 ? int64(frequency.QuadPart) : 1 };
        }

        // A dot counts as the start of an extension only when it comes after the last slash or
        // backslash. So "clip.mp4" becomes "clip.avi", while "v1.2/clip" has its dot in the folder
        // name and becomes "v1.2/clip.avi".
        String WithExtension(const String& path, const wchar_t* extension)
        {
            const std::size_t dot = path.rfind(L'.');
            const std::size_t slash = path.find_last_of(L"/\\");
            if (dot == String::npos || (slash != String::npos && dot < slash))
                return path + extension;
            return path.substr(0, dot) + extension;
        }
    }

    ScreenRecorder::ScreenRecorder() : ScreenRecorder(std::make_unique<VideoWriterOutput>(), PerformanceCounter()) {}

    ScreenRecorder::ScreenRecorder(std::unique_ptr<IRecordingOutput> output, RecordingClock clock)
        : m_output(std::move(output)), m_clock(std::move(clock))
    {
        // A clock handed in from outside gets the same lower bound, so slotNow never divides by
        // zero.
        if (m_clock.frequency < 1)
            m_clock.frequency = 1;
    }

    ScreenRecorder::~ScreenRecorder()
    {
        stop();
    }

    bool ScreenRecorder::isRecording() const
    {
        return m_output->isOpened();
    }

    bool ScreenRecorder::start(const String& path, const Size& size)
    {
        if (isRecording() || size.width < 1 || size.height < 1)
            return false;
        // Set before opening and replaced by the fallback's name below, so that path() and the
        // messages of stop name the file that was really opened.
        m_path = path;
        if (m_output->open(path, size, videoCodec::H264, Scale, Rate))
        {
            Log(LogLevel::Info, Format(L"画面の録画を開始しました (H.264): ", path));
        }
        else
        {
            // The platform has no H.264 sink (Wine has none): a playable file is still wanted.
            m_path = WithExtension(path, L".avi");
            if (!m_output->open(m_path, size, videoCodec::MotionJPEG, Scale, Rate))
            {
                Log(LogLevel::Fail, Format(L"Core11SwapChain::startRecording() : 録画ファイルを開けませんでした: ", path));
                return false;
            }
            Log(LogLevel::Info, Format(L"画面の録画を開始しました (Motion JPEG AVI): ", m_path));
        }
        // The clock starts with the first frame written.
        m_start = 0;
        // Slots are counted anew for each recording; a count left from an earlier one would hold
        // back frames until the new grid had caught up with it.
        m_nextSlot = 0;
        return true;
    }

    void ScreenRecorder::stop()
    {
        // Makes a repeated stop do nothing, which the destructor relies on when no recording runs.
        if (!isRecording())
            return;
        if (m_output->close())
            Log(LogLevel::Info, Format(L"画面の録画を保存しました: ", m_path));
        else
            Log(LogLevel::Fail, Format(L"Core11SwapChain::stopRecording() : 録画ファイルを完成できませんでした: ", m_path));
    }

    uint64 ScreenRecorder::slotNow() const
    {
        const int64 now = m_clock.now();
        // A reading at or before the start gives slot 0; a negative difference would turn into a
        // huge slot number when converted to uint64.
        const int64 elapsed = now > m_start ? now - m_start : 0;
        // Split to stay clear of overflow for long recordings.
        const int64 seconds = elapsed / m_clock.frequency;
        const int64 rest = elapsed % m_clock.frequency;
        // With a frequency of 10,000,000 and 25,000,000 ticks elapsed, seconds is 2 and rest is
        // 5,000,000, which gives 120 + 30 = slot 150.
        return uint64(seconds) * Rate + uint64(rest * Rate / m_clock.frequency);
    }

    bool ScreenRecorder::frameDue() const
    {
        return isRecording() && (m_start == 0 || slotNow() >= m_nextSlot);
    }

    void ScreenRecorder::write(const Image& frame)
    {
        if (!isRecording())
            return;
        if (m_start == 0)
        {
            // The first capture can take long (the staging texture is made): the video starts
            // with the frame it brings, not with copies of it for the time it took.
            const int64 now = m_clock.now();
            // Zero is the mark for "no frame yet", so a reading of 0 is stored as 1; otherwise the
            // next write would start the grid over.
            m_start = now > 0 ? now : 1;
        }
        const uint64 slot = slotNow();
        // Counts the slots from the next unwritten one up to the current one, both included: with
        // m_nextSlot 1 and slot 4 the frame stands for slots 1 to 4, so frames is 4. A slot that
        // is already covered still gets one frame.
        uint64 frames = slot >= m_nextSlot ? slot - m_nextSlot + 1 : 1;
        if (frames > MaxRepeatedFrames)
            frames = MaxRepeatedFrames;
        // Taken from the clock and not from the capped count, so slots dropped after a long stall
        // are not owed to later frames.
        m_nextSlot = slot + 1;
        const Size size = m_output->size();
        const Image* image = &frame;
        // The output's own size decides, not the one passed to start. The scaled copy goes to a
        // member image, and a frame that already fits is passed on without a copy.
        if (frame.size() != size)
        {
            frame.scaleTo(m_scaled, size, Interpolation::Nearest);
            image = &m_scaled;
        }
        m_output->write(*image, uint32(frames));
    }
}
