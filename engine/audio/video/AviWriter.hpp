#pragma once
// The Video for Windows back end of the video writer: one video stream in an AVI file through
// the AVIFile functions. Codecs 0-5 go through the platform's compressors, 6 is uncompressed,
// Motion JPEG frames are encoded here and written as they are.

#include "engine/audio/video/VideoWriter.hpp"

#include <vector>

namespace zarn
{
    class AviWriter
    {
    public:
        AviWriter() = default;
        // Closes the file when open.
        ~AviWriter();
        AviWriter(const AviWriter&) = delete;
        AviWriter& operator=(const AviWriter&) = delete;

        // A new file at path (an existing file is replaced, missing folders are made). False, and
        // logged, for a side outside 1..8192, a scale or rate of 0, an unknown codec, a path that
        // is a folder, or when AVIFile refuses; no partial file is left behind.
        bool open(const String& path, int32 width, int32 height, VideoCodec codec, uint32 scale, uint32 rate);
        bool isOpened() const { return m_opened; }
        Size size() const { return Size{ m_width, m_height }; }
        // The image as frames key frames: its bytes are made once and written as that many
        // samples (the platform's compressors of codecs 0-5 still see every copy). False unless
        // open, frames is at least 1 and the image has exactly the open size.
        bool write(const Image& image, uint32 frames = 1);
        // Releases the streams and the file; false when none was open.
        bool close();

    private:
        // Releases the compressed stream, the stream and the file, then the library.
        void release();
        // The file at path, its video stream, the compressor over it (not for Motion JPEG) and
        // the frame format; false, logged, at the first call that fails.
        bool createStreams(const String& path);
        // The image's bytes as this stream stores them: JPEG or bottom-up 24-bit rows.
        bool encodeMotionJPEG(const Image& image);
        void encodeRows(const Image& image);
        // The encoded frame buffer as the next frames samples.
        bool writeSamples(uint32 frames);

        // PAVIFILE and PAVISTREAMs; null when not made.
        void* m_file = nullptr;
        void* m_stream = nullptr;
        void* m_compressed = nullptr;
        VideoCodec m_codec = 0;
        int32 m_width = 0;
        int32 m_height = 0;
        int32 m_rowBytes = 0;
        int32 m_frameIndex = 0;
        uint32 m_scale = 0;
        uint32 m_rate = 0;
        std::vector<uint8> m_frameBuffer;
        bool m_opened = false;
        String m_path;
        // Whether AVIFileInit ran (AVIFileExit owed) and whether this writer's own CoInitializeEx
        // succeeded (CoUninitialize owed).
        bool m_libraryHeld = false;
        bool m_comHeld = false;
    };
}
