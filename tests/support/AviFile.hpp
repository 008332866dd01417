#pragma once
// Reads an AVI file's chunks back without the platform: the main and stream headers, the
// stream's picture format, the frames of the movie list and the index. Also writes a short AVI of
// known flat colours through the engine's video writer, for tests that play one back.

#include "engine/audio/video/VideoWriter.hpp"
#include "engine/foundation/ByteArray.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/image/JPEGCodec.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zarn::test
{
    struct AviFile
    {
        // Empty when the file is no well-formed AVI (the reason is in error).
        std::string error;
        // avih
        uint32_t microSecPerFrame = 0;
        uint32_t totalFrames = 0;
        uint32_t width = 0;
        uint32_t height = 0;
        uint32_t streams = 0;
        // strh of the first stream
        std::string streamType;
        std::string handler;
        uint32_t scale = 0;
        uint32_t rate = 0;
        uint32_t length = 0;
        // strf: BITMAPINFOHEADER
        int32_t formatWidth = 0;
        int32_t formatHeight = 0;
        uint16_t bitCount = 0;
        std::string compression;
        uint32_t sizeImage = 0;
        // The sample chunks of the movie list ("00db" or "00dc"), in file order.
        std::vector<std::vector<uint8_t>> frames;
        // The index: entries and how many are flagged key frames (AVIIF_KEYFRAME).
        uint32_t indexEntries = 0;
        uint32_t keyFrames = 0;

        bool ok() const { return error.empty(); }
    };

    namespace avi
    {
        inline uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
        inline uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
        inline std::string Tag(const uint8_t* p) { return std::string(reinterpret_cast<const char*>(p), 4); }

        inline bool Walk(AviFile& avi, const std::vector<uint8_t>& data, size_t begin, size_t end, const std::string& list)
        {
            size_t at = begin;
            while (at + 8 <= end)
            {
                const std::string tag = Tag(&data[at]);
                const uint32_t size = U32(&data[at + 4]);
                const size_t body = at + 8;
                if (body + size > end)
                {
                    avi.error = "chunk '" + tag + "' runs past its list";
                    return false;
                }
                const uint8_t* p = &data[body];
                if (tag == "LIST" && size >= 4)
                {
                    if (!Walk(avi, data, body + 4, body + size, Tag(p)))
                        return false;
                }
                else if (tag == "avih" && size >= 56)
                {
                    avi.microSecPerFrame = U32(p);
                    avi.totalFrames = U32(p + 16);
                    avi.streams = U32(p + 24);
                    avi.width = U32(p + 32);
                    avi.height = U32(p + 36);
                }
                else if (tag == "strh" && size >= 36 && avi.streamType.empty())
                {
                    avi.streamType = Tag(p);
                    avi.handler = Tag(p + 4);
                    avi.scale = U32(p + 20);
                    avi.rate = U32(p + 24);
                    avi.length = U32(p + 32);
                }
                else if (tag == "strf" && size >= 40 && list == "strl" && avi.compression.empty())
                {
                    avi.formatWidth = int32_t(U32(p + 4));
                    avi.formatHeight = int32_t(U32(p + 8));
                    avi.bitCount = U16(p + 14);
                    avi.compression = Tag(p + 16);
                    avi.sizeImage = U32(p + 20);
                }
                else if (list == "movi" && (tag == "00db" || tag == "00dc"))
                {
                    avi.frames.emplace_back(p, p + size);
                }
                else if (tag == "idx1")
                {
                    for (size_t entry = 0; entry + 16 <= size; entry += 16)
                    {
                        const std::string id = Tag(p + entry);
                        if (id != "00db" && id != "00dc")
                            continue;
                        ++avi.indexEntries;
                        if (U32(p + entry + 4) & 0x10)
                            ++avi.keyFrames;
                    }
                }
                at = body + size + (size & 1);
            }
            return true;
        }
    }

    inline AviFile ReadAvi(const std::wstring& path)
    {
        AviFile avi;
        std::ifstream in(path.c_str(), std::ios::binary);
        const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (data.size() < 12 || avi::Tag(&data[0]) != "RIFF" || avi::Tag(&data[8]) != "AVI ")
        {
            avi.error = "no RIFF AVI header (" + std::to_string(data.size()) + " bytes)";
            return avi;
        }
        const size_t end = std::min<size_t>(data.size(), size_t(avi::U32(&data[4])) + 8);
        avi::Walk(avi, data, 12, end, "AVI ");
        return avi;
    }

    // One frame of the file as an image: a JPEG sample decoded, or bottom-up 24-bit BGR rows
    // (4-byte aligned) turned upright. Empty when it cannot be read.
    inline Image DecodeAviFrame(const AviFile& avi, size_t index)
    {
        if (index >= avi.frames.size())
            return Image();
        const std::vector<uint8_t>& bytes = avi.frames[index];
        if (avi.compression == "MJPG")
        {
            ByteArray reader(bytes.data(), int64(bytes.size()));
            return jpegIO::Decode(reader);
        }
        const int32_t w = avi.formatWidth, h = avi.formatHeight < 0 ? -avi.formatHeight : avi.formatHeight;
        const size_t rowBytes = ((size_t(w) * 24 + 31) / 32) * 4;
        if (avi.bitCount != 24 || w < 1 || h < 1 || bytes.size() < rowBytes * h)
            return Image();
        Image image(w, h);
        for (int32_t y = 0; y < h; ++y)
        {
            const uint8_t* row = bytes.data() + rowBytes * (avi.formatHeight > 0 ? h - 1 - y : y);
            for (int32_t x = 0; x < w; ++x)
                image[uint32(y)][x] = Color(row[x * 3 + 2], row[x * 3 + 1], row[x * 3], 255);
        }
        return image;
    }

    // A short video of flat colours through the engine's writer: framesPerColour frames of each
    // colour in turn at 60 frames per second. False when the writer refused any step.
    inline bool WriteColourVideo(const String& path, VideoCodec codec, const Size& size,
                                 const std::vector<Color>& colours, int framesPerColour)
    {
        VideoWriter writer;
        if (!writer.open(path, size, codec, 1, 60))
            return false;
        bool written = true;
        for (const Color& colour : colours)
        {
            Image frame(size.width, size.height);
            for (Color& pixel : frame)
                pixel = colour;
            for (int i = 0; i < framesPerColour; ++i)
                written = writer.write(frame) && written;
        }
        return writer.close() && written;
    }
}
