#include "engine/graphics/image/PPMCodec.hpp"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/foundation/BinaryWriter.hpp"
#include "engine/foundation/FileSystem.hpp"
#include "engine/foundation/Format.hpp"
#include "engine/foundation/IReader.hpp"
#include "engine/foundation/IWriter.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/image/ImageCodecSupport.hpp"

namespace zarn::ppmIO
{
    namespace
    {
        constexpr int64 MaxStreamSize = 0x8000000;

        struct File
        {
            std::FILE* file;
            ~File()
            {
                if (file)
                {
                    std::fclose(file);
                }
            }
        };

        // A pixel of samples of the given maximum.
        Color Sample(int r, int g, int b, int maximum)
        {
            return maximum == 255 ? Color(uint8(r), uint8(g), uint8(b), 255)
                                  : Color(ColorF(double(r) / maximum, double(g) / maximum, double(b) / maximum, 1.0));
        }

        bool IsSpace(int c)
        {
            return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
        }

        // The next number of a header: whitespace and '#' comments (to the end of the line)
        // before it, one whitespace character after it, which is consumed. -1 when the header
        // holds something else there, or a number above 65535.
        int32 HeaderNumber(std::FILE* file)
        {
            int c = std::fgetc(file);
            while (IsSpace(c) || c == '#')
            {
                if (c == '#')
                {
                    while (c != '\n' && c != '\r' && c != EOF)
                    {
                        c = std::fgetc(file);
                    }
                }
                c = std::fgetc(file);
            }
            int32 value = -1;
            for (; c >= '0' && c <= '9'; c = std::fgetc(file))
            {
                value = (value < 0 ? 0 : value * 10) + (c - '0');
                if (value > 65535)
                {
                    return -1;
                }
            }
            return IsSpace(c) ? value : -1;
        }

        // A P6 file after its magic: width, height and maximum, then the samples as bytes,
        // three per pixel. The file must hold them all.
        Image LoadBinary(std::FILE* file)
        {
            const int32 width = HeaderNumber(file);
            const int32 height = HeaderNumber(file);
            const int32 maximum = HeaderNumber(file);
            if (width < 0 || height < 0 || maximum < 0)
            {
                imageImpl::LogDecodeFailure(L"ppmIO::Load()", L"the P6 header is not three numbers");
                return {};
            }
            if (!imageImpl::CheckDecodedSize(L"ppmIO::Load()", uint32(width), uint32(height)))
            {
                return {};
            }
            if (maximum < 1 || maximum > 255)
            {
                imageImpl::LogDecodeFailure(L"ppmIO::Load()", Format(L"maximum sample ", maximum, L" (only 1 to 255 are read)"));
                return {};
            }
            const int64 start = ::_ftelli64(file);
            const std::size_t rowBytes = std::size_t(width) * 3;
            const int64 needed = int64(rowBytes) * height;
            if (start < 0 || ::_fseeki64(file, 0, SEEK_END) != 0 || ::_ftelli64(file) - start < needed ||
                ::_fseeki64(file, start, SEEK_SET) != 0)
            {
                imageImpl::LogDecodeFailure(L"ppmIO::Load()", Format(L"the file holds fewer than the ", needed,
                                                                    L" bytes of ", width, L"x", height, L" pixels"));
                return {};
            }
            Image image(width, height);
            std::vector<uint8> row(rowBytes);
            for (int32 y = 0; y < height; ++y)
            {
                if (std::fread(row.data(), 1, rowBytes, file) != rowBytes)
                {
                    imageImpl::LogDecodeFailure(L"ppmIO::Load()", Format(L"row ", y, L" unreadable"));
                    return {};
                }
                Color* dst = image[y];
                for (int32 x = 0; x < width; ++x)
                {
                    dst[x] = Sample(row[x * 3], row[x * 3 + 1], row[x * 3 + 2], maximum);
                }
            }
            return image;
        }

        // A P3 file after its magic: width, height and maximum, as whitespace-separated numbers
        // with comments between them (on one line or on several, as in a P6 header), then the
        // samples as decimal numbers, three per pixel.
        Image LoadPlain(std::FILE* file)
        {
            const int32 width = HeaderNumber(file);
            const int32 height = HeaderNumber(file);
            if (width < 0 || height < 0)
            {
                imageImpl::LogDecodeFailure(L"ppmIO::Load()", L"the P3 header has no width and height");
                return {};
            }
            if (!imageImpl::CheckDecodedSize(L"ppmIO::Load()", uint32(width), uint32(height)))
            {
                return {};
            }
            const int32 maximum = HeaderNumber(file);
            if (maximum < 1 || maximum > 255)
            {
                imageImpl::LogDecodeFailure(L"ppmIO::Load()", L"the P3 header has no maximum of 1 to 255");
                return {};
            }
            // Every sample takes a digit and a separator at least (the last one no separator): a
            // file far too short for its size is refused before the image is sized by it.
            const uint64 leastBytes = uint64(width) * uint64(height) * 3 * 2 - 1;
            const int64 samplesStart = ::_ftelli64(file);
            int64 end = -1;
            if (samplesStart >= 0 && ::_fseeki64(file, 0, SEEK_END) == 0)
            {
                end = ::_ftelli64(file);
            }
            if (samplesStart < 0 || end < samplesStart || ::_fseeki64(file, samplesStart, SEEK_SET) != 0 ||
                uint64(end - samplesStart) < leastBytes)
            {
                imageImpl::LogDecodeFailure(L"ppmIO::Load()",
                                            Format(L"the ", end - samplesStart, L" bytes after the P3 header cannot hold the samples of ",
                                                   width, L"x", height, L" pixels (", leastBytes, L" bytes at least)"));
                return {};
            }
            Image image(width, height);
            int r = 0;
            int g = 0;
            int b = 0;
            for (Color* p = image.begin(); p != image.end(); ++p)
            {
                if (std::fscanf(file, "%d%d%d", &r, &g, &b) != 3)
                {
                    // A file cut short (or a word that is no number): no colour is made up for the rest.
                    imageImpl::LogDecodeFailure(L"ppmIO::Load()",
                                                Format(L"the P3 samples end at pixel ", uint64(p - image.begin()), L" of ",
                                                       uint64(width) * uint64(height)));
                    return {};
                }
                *p = Sample(r, g, b, maximum);
            }
            return image;
        }
    }

    Image Load(const String& path)
    {
        // Binary, so that the raster of a P6 file reaches the reader unchanged; the plain-text
        // reading takes CR LF like LF.
        const File file{::_wfopen(path.c_str(), L"rb")};
        if (!file.file)
        {
            return {};
        }
        const int first = std::fgetc(file.file);
        const int second = std::fgetc(file.file);
        // The magic stands apart from the width.
        const int third = std::fgetc(file.file);
        if (first == 'P' && (second == '3' || second == '6') && !IsSpace(third) && third != '#')
        {
            imageImpl::LogDecodeFailure(L"ppmIO::Load()", L"the magic is not followed by whitespace");
            return {};
        }
        std::ungetc(third, file.file);
        if (first == 'P' && second == '6')
        {
            return LoadBinary(file.file);
        }
        if (first == EOF)
        {
            imageImpl::LogDecodeFailure(L"ppmIO::Load()", L"the file is empty");
            return {};
        }
        if (first != 'P' || second != '3')
        {
            imageImpl::LogDecodeFailure(L"ppmIO::Load()", L"only P3 and P6 files are read");
            return {};
        }
        return LoadPlain(file.file);
    }

    Image Decode(IReader& reader)
    {
        if (reader.size() > MaxStreamSize)
        {
            imageImpl::LogDecodeFailure(L"ppmIO::Decode()", Format(L"a stream of ", reader.size(), L" bytes (128 MiB at most)"));
            return {};
        }
        std::vector<uint8> bytes;
        if (!imageImpl::ReadRemaining(reader, bytes))
        {
            return {};
        }
        const String path = FileSystem::UniqueTempFilePath();
        if (path.empty())
        {
            return {};
        }
        bool written = false;
        {
            BinaryWriter writer(path);
            written = writer.isOpened() && imageImpl::WriteAll(writer, bytes.data(), bytes.size()) && writer.close();
        }
        Image image;
        if (written)
        {
            image = Load(path);
        }
        FileSystem::Remove(path, false);
        return image;
    }

    bool Encode(const Image& image, IWriter& writer)
    {
        std::string text = "P3\n" + std::to_string(image.width()) + " " + std::to_string(image.height()) + "\n255\n";
        text.reserve(text.size() + image.num_pixels() * 12);
        char line[16];
        for (const Color& c : image)
        {
            const int length = std::snprintf(line, sizeof line, "%d %d %d\n", c.r, c.g, c.b);
            text.append(line, std::size_t(length));
        }
        return imageImpl::WriteAll(writer, text.data(), text.size());
    }
}
