// The sink-writer back end: Media Foundation start-up, the output and input types, RGB32 frames.
#include "engine/audio/mf/MFPlatform.hpp"

#include "engine/audio/video/SinkVideoWriter.hpp"

#include "engine/audio/mf/IZarnetMF.hpp"
#include "engine/foundation/FileSystem.hpp"
#include "engine/foundation/Log.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"

namespace zarn
{
    namespace
    {
        using mf::ComPtr;

        // Encodes equally sized images into a video file through a Media Foundation sink writer.
        // The platform is reached through a table of function pointers, taken from the engine's
        // component or passed in. Opening starts the platform, describes the encoded output and
        // the RGB input, and begins writing; each write copies pixels into a buffer and submits it
        // as a timed sample; closing finalizes, releases the writer and shuts the platform down,
        // in that order. The running timestamp and the frame duration, in units of 100
        // nanoseconds, place each sample after the last.
        constexpr unsigned long StartupVersion = 0x20070;

        // A FOURCC-based Media Foundation subtype: the FOURCC, then 0000-0010-8000-00AA00389B71.
        GUID FourCCSubtype(uint32 fourcc)
        {
            return GUID{ fourcc, 0x0000, 0x0010, { 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71 } };
        }

        // The first character lands in the lowest byte: H264 becomes 0x34363248. Going through
        // uint8 first keeps a negative char from spreading its sign into the higher bytes.
        constexpr uint32 FourCC(char a, char b, char c, char d)
        {
            return uint32(uint8(a)) | uint32(uint8(b)) << 8 | uint32(uint8(c)) << 16 | uint32(uint8(d)) << 24;
        }

        // Any codec number outside 8 to 11 falls to H.264, so a codec is not refused here.
        uint32 OutputSubtype(VideoCodec codec)
        {
            switch (codec)
            {
            case 8: return FourCC('W', 'M', 'V', '1');
            case 9: return FourCC('W', 'M', 'V', '2');
            case 10: return FourCC('W', 'M', 'V', '3');
            case 11: return FourCC('W', 'V', 'C', '1');
            default: return FourCC('H', '2', '6', '4');
            }
        }

        // Media Foundation stores sizes and ratios as one 64-bit attribute, width or numerator on
        // top: 1280 by 720 becomes 0x00000500000002D0. Widening comes before the shift because a
        // 32-bit value cannot be shifted by 32.
        UINT64 Pack(uint32 high, uint32 low) { return (UINT64(high) << 32) | low; }

        // Without an engine or its component the table stays all null, which open notices at
        // MFStartup and reports as a failed start.
        MFFunctionTable ComponentFunctions()
        {
            MFFunctionTable table{};
            if (g_engine && g_engine->mf)
                g_engine->mf->functions(&table);
            return table;
        }
    }

    // The table is fetched once, at construction; a writer made before the engine's component
    // exists does not pick it up later.
    SinkVideoWriter::SinkVideoWriter() : m_functions(ComponentFunctions()) {}

    SinkVideoWriter::SinkVideoWriter(const MFFunctionTable& functions) : m_functions(functions) {}

    SinkVideoWriter::~SinkVideoWriter()
    {
        close();
        releaseWriter();
    }

    // Leaves the platform running, since MFShutdown has to come after these releases and is up to
    // the caller. Nulling m_buffer makes the next write allocate one for the size then in force.
    void SinkVideoWriter::releaseWriter()
    {
        if (m_buffer)
            m_buffer->Release();
        if (m_writer)
            m_writer->Release();
        m_buffer = nullptr;
        m_writer = nullptr;
    }

    bool SinkVideoWriter::open(const String& path, VideoCodec codec, int32 width, int32 height, uint32 scale, uint32 rate)
    {
        close();
        // Has to come before the bitrate below, which divides by scale.
        if (scale == 0)
            return false;
        m_scale = scale;
        m_rate = rate;
        m_codec = codec;
        m_width = width;
        m_height = height;
        // The integer division comes first, so 30000/1001 counts as 29: at 640x480 the result is
        // 29 * 480 * 640 = 8908800 bits per second.
        m_bitrate = (rate / scale) * uint32(height) * uint32(width);
        m_outputSubtype = OutputSubtype(codec);
        if (rate == 0 || width < 1 || height < 1 || width > int32(MaxImageSize) || height > int32(MaxImageSize))
            return false;

        // COM is left as the thread has it: the engine's threads are in the multithreaded
        // apartment, and turning one into a single-threaded apartment here would outlast the file.
        if (!m_functions.MFStartup || FAILED(m_functions.MFStartup(StartupVersion, MFSTARTUP_FULL)))
        {
            Log(LogLevel::Fail, L"failed: MFStartup()");
            return false;
        }
        m_started = true;
        FileSystem::CreateParentDirectories(path);
        // Noted before the sink writer can create the file, because afterwards the two cases look
        // alike. Only a file that was not there before is removed on failure.
        const bool existed = FileSystem::Exists(path);
        if (!initializeSinkWriter(path))
        {
            Log(LogLevel::Fail, L"failed: initializeSinkWriter()");
            // The writer goes before the shutdown, and before the removal below, since it may
            // still hold the file open.
            releaseWriter();
            m_functions.MFShutdown();
            m_started = false;
            // Whatever the sink began is no video.
            if (!existed && FileSystem::Exists(path))
                FileSystem::Remove(path, false);
            return false;
        }
        m_opened = true;
        m_timestamp = 0;
        UINT64 duration = 0;
        // At rate 25 and scale 1 a frame lasts 10000000 / 25 = 400000 units.
        m_functions.MFFrameRateToAverageTimePerFrame(rate, scale, &duration);
        m_frameDuration = duration;
        return true;
    }

    // The steps depend on each other: the writer, then the output stream, whose index the input
    // type needs, then BeginWriting, without which no sample is accepted. The ComPtr locals clean
    // up on every early return, but m_writer stays set for open to release.
    bool SinkVideoWriter::initializeSinkWriter(const String& path)
    {
        const MFFunctionTable& f = m_functions;
        if (!f.MFCreateAttributes || !f.MFCreateMediaType || !f.MFCreateSinkWriterFromURL || !f.MFShutdown
            || !f.MFFrameRateToAverageTimePerFrame || !f.MFCreateMemoryBuffer || !f.MFCreateSample)
            return false;
        ComPtr<IMFAttributes> attributes;
        if (FAILED(f.MFCreateAttributes(attributes.GetAddressOf(), 10))
            || FAILED(attributes->SetUINT32(MF_READWRITE_ENABLE_HARDWARE_TRANSFORMS, 1)))
            return false;
        // The creation call below overwrites the raw m_writer pointer, so a writer still held
        // would leak.
        releaseWriter();
        if (FAILED(f.MFCreateSinkWriterFromURL(path.c_str(), nullptr, attributes.Get(), &m_writer)) || !m_writer)
        {
            m_writer = nullptr;
            return false;
        }
        const GUID output = FourCCSubtype(m_outputSubtype);
        const GUID input = FourCCSubtype(m_inputSubtype);
        const UINT64 frameSize = Pack(uint32(m_width), uint32(m_height));
        const UINT64 frameRate = Pack(m_rate, m_scale);
        const UINT64 aspect = Pack(1, 1);

        ComPtr<IMFMediaType> outputType;
        if (FAILED(f.MFCreateMediaType(outputType.GetAddressOf()))
            || FAILED(outputType->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video))
            || FAILED(outputType->SetGUID(MF_MT_SUBTYPE, output))
            || FAILED(outputType->SetUINT32(MF_MT_AVG_BITRATE, m_bitrate))
            || FAILED(outputType->SetUINT32(MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive))
            || FAILED(outputType->SetUINT64(MF_MT_FRAME_SIZE, frameSize))
            || FAILED(outputType->SetUINT64(MF_MT_FRAME_RATE, frameRate))
            || FAILED(outputType->SetUINT64(MF_MT_PIXEL_ASPECT_RATIO, aspect))
            || FAILED(m_writer->AddStream(outputType.Get(), reinterpret_cast<DWORD*>(&m_streamIndex))))
            return false;

        // Size, rate and aspect match the output type; the subtype differs and no bitrate is
        // given, as these frames are uncompressed. SetInputMediaType fails if no encoder can be
        // found to turn one type into the other.
        ComPtr<IMFMediaType> inputType;
        if (FAILED(f.MFCreateMediaType(inputType.GetAddressOf()))
            || FAILED(inputType->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video))
            || FAILED(inputType->SetGUID(MF_MT_SUBTYPE, input))
            || FAILED(inputType->SetUINT32(MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive))
            || FAILED(inputType->SetUINT64(MF_MT_FRAME_SIZE, frameSize))
            || FAILED(inputType->SetUINT64(MF_MT_FRAME_RATE, frameRate))
            || FAILED(inputType->SetUINT64(MF_MT_PIXEL_ASPECT_RATIO, aspect))
            || FAILED(m_writer->SetInputMediaType(m_streamIndex, inputType.Get(), nullptr)))
            return false;
        return SUCCEEDED(m_writer->BeginWriting());
    }

    bool SinkVideoWriter::write(const Image& image, uint32 frames)
    {
        if (!m_opened || frames == 0 || image.isEmpty() || int32(image.width()) != m_width || int32(image.height()) != m_height)
            return false;
        // Four bytes a pixel, with no padding between rows. The size limit checked in open keeps
        // the product within 32 bits.
        const DWORD bytes = DWORD(m_width) * DWORD(m_height) * 4;
        if (!m_buffer && FAILED(m_functions.MFCreateMemoryBuffer(bytes, &m_buffer)))
        {
            m_buffer = nullptr;
            return false;
        }
        BYTE* data = nullptr;
        if (FAILED(m_buffer->Lock(&data, nullptr, nullptr)))
            return false;
        // H.264 takes the rows bottom-up, the Windows Media codecs top-down.
        const bool bottomUp = m_codec == videoCodec::H264;
        uint32* word = reinterpret_cast<uint32*>(data);
        for (int32 row = 0; row < m_height; ++row)
        {
            const Color* src = image[uint32(bottomUp ? m_height - 1 - row : row)];
            // Each pixel becomes one word with red above green above blue and the top byte zero:
            // red 255, green 128, blue 0 gives 0x00FF8000.
            for (int32 x = 0; x < m_width; ++x)
                *word++ = (uint32(src[x].r) << 16) | (uint32(src[x].g) << 8) | src[x].b;
        }
        m_buffer->Unlock();
        // A new media buffer reports a length of 0 until told otherwise, so without this the
        // sample would seem empty.
        m_buffer->SetCurrentLength(bytes);

        // A frame that stands for several is one sample that lasts as long as they would.
        const uint64 duration = m_frameDuration * frames;
        ComPtr<IMFSample> sample;
        if (FAILED(m_functions.MFCreateSample(sample.GetAddressOf())) || FAILED(sample->AddBuffer(m_buffer))
            || FAILED(sample->SetSampleTime(LONGLONG(m_timestamp))) || FAILED(sample->SetSampleDuration(LONGLONG(duration)))
            || FAILED(m_writer->WriteSample(m_streamIndex, sample.Get())))
            return false;
        // Moves on only after a successful write, so a failed frame leaves no gap in time. At
        // 400000 units a frame, an image written for 3 frames advances it by 1200000.
        m_timestamp += duration;
        return true;
    }

    bool SinkVideoWriter::close()
    {
        if (!m_opened)
            return false;
        m_opened = false;
        // Finalize completes the file, so it must run while the writer is alive. A failure is
        // logged and returned, but the release and shutdown below still happen; false can
        // therefore mean either that or that nothing was open.
        const HRESULT hr = m_writer->Finalize();
        if (FAILED(hr))
            Log(LogLevel::Fail, L"failed: IMFSinkWriter::Finalize()");
        // The writer holds the file until it goes.
        releaseWriter();
        if (m_started)
            m_functions.MFShutdown();
        m_started = false;
        return SUCCEEDED(hr);
    }
}
