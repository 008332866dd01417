#pragma once
// Writes Image frames of one fixed size into a video file: AVI through AVIFile (codecs 0-6 and
// Motion JPEG), or H.264 and the Windows Media codecs through the Media Foundation sink writer.

#include "engine/foundation/Geometry2D.hpp"
#include "engine/foundation/String.hpp"
#include "engine/foundation/Types.hpp"

#include <memory>

namespace zarn
{
    class Image;

    // The codec index given to VideoWriter::open.
    using VideoCodec = int32;

    namespace videoCodec
    {
        // AVI: 0-3 Video 1 at rising quality, 4 IYUV, 5 Cinepak, 6 uncompressed 24-bit DIB.
        inline constexpr VideoCodec Uncompressed = 6;
        // Sink writer: 7 H.264, 8 WMV1, 9 WMV2, 10 WMV3, 11 WVC1.
        inline constexpr VideoCodec H264 = 7;
        inline constexpr VideoCodec WMV1 = 8;
        inline constexpr VideoCodec WVC1 = 11;
        // AVI whose samples are JPEG pictures (FOURCC "MJPG"): far smaller than uncompressed
        // frames and written without any platform encoder.
        inline constexpr VideoCodec MotionJPEG = 12;
    }

    class VideoWriter
    {
    public:
        VideoWriter();

        // Closes whichever back end is open, then opens the one the codec selects at path with
        // frames of size and rate / scale frames per second. False when it cannot be opened.
        bool open(const String& path, const Size& size, VideoCodec codec, uint32 scale, uint32 rate);

        bool isOpened() const;

        // The frame size given to the selected back end's last open; (0, 0) before any open.
        Size size() const;

        // Appends the image as the next frames frames (one by default): the sink writer gets one
        // sample that lasts that long, an AVI file as many samples of bytes made once (the
        // platform's compressors of codecs 0-5 still see each). False for a frame of another
        // size, a count of 0, or when nothing is open.
        bool write(const Image& image, uint32 frames = 1);

        // Finalises the file; false when nothing was open or the file could not be finished.
        bool close();

        class CVideoWriter;

    private:
        std::shared_ptr<CVideoWriter> pImpl;
    };
}
