#pragma once
// The Media Foundation back end of the video writer: a sink writer for the container the file
// name asks for, fed with RGB32 frames and encoding H.264 or a Windows Media video codec.

#include "engine/audio/mf/MFFunctionTable.hpp"
#include "engine/audio/video/VideoWriter.hpp"

struct IMFMediaBuffer;
struct IMFSinkWriter;

namespace zarn
{
    class SinkVideoWriter
    {
    public:
        // Uses the entry points of the Media Foundation component (none without one).
        SinkVideoWriter();
        // Uses the given entry points (tests stand in for the platform this way).
        explicit SinkVideoWriter(const MFFunctionTable& functions);
        // Finalises when open, then releases the buffer and the sink writer.
        ~SinkVideoWriter();
        SinkVideoWriter(const SinkVideoWriter&) = delete;
        SinkVideoWriter& operator=(const SinkVideoWriter&) = delete;

        // False for a scale or rate of 0 or a side outside 1..8192 (no message), and, logged,
        // when Media Foundation does not start or the sink writer cannot be set up.
        bool open(const String& path, VideoCodec codec, int32 width, int32 height, uint32 scale, uint32 rate);
        bool isOpened() const { return m_opened; }
        Size size() const { return Size{ m_width, m_height }; }
        // One sample stamped from the frame count that lasts frames frames (one by default);
        // false unless open, frames is at least 1 and the image has the open size.
        bool write(const Image& image, uint32 frames = 1);
        // Finalises the file; false when none was open or finalising failed (logged).
        bool close();

    private:
        bool initializeSinkWriter(const String& path);
        void releaseWriter();

        MFFunctionTable m_functions{};
        uint32 m_scale = 0;
        uint32 m_rate = 0;
        VideoCodec m_codec = 0;
        int32 m_width = 0;
        int32 m_height = 0;
        uint32 m_bitrate = 0;
        // FOURCCs of the output subtype and of the RGB32 input subtype (D3DFMT_X8R8G8B8, 22).
        uint32 m_outputSubtype = 0;
        uint32 m_inputSubtype = 22;
        uint32 m_streamIndex = 0;
        IMFSinkWriter* m_writer = nullptr;
        IMFMediaBuffer* m_buffer = nullptr;
        bool m_opened = false;
        // Whether MFStartup succeeded for the open file (MFShutdown owed).
        bool m_started = false;
        uint64 m_timestamp = 0;
        uint64 m_frameDuration = 0;
    };
}
