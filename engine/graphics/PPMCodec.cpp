/*
 * Reads and writes P3 text pixmaps. Load parses a file on disk through the C runtime's text
 * scanning, and Decode has no parser of its own: it copies the stream into a temporary file and
 * hands that path to Load. Header or stream failures come back as a default-constructed Image,
 * while pixel data that ends early still gives an image of the full size. Encode builds the whole
 * text in memory and writes it with one call.
 */
#include "engine/graphics/PPMCodec.hpp"

#include <cstdio>
#include <string>
#include <vector>

#include "engine/foundation/BinaryWriter.hpp"
#include "engine/foundation/FileSystem.hpp"
#include "engine/foundation/IReader.hpp"
#include "engine/foundation/IWriter.hpp"
#include "engine/graphics/Image.hpp"
#include "engine/graphics/ImageCodecSupport.hpp"

namespace zarn::ppmIO
{
    namespace
    {
        // 0x8000000 is 134,217,728 bytes (128 MiB); a stream of exactly that size still passes the
        // check in Decode.
        constexpr int64 MaxStreamSize = 0x8000000;

        struct File
        {
            // Owned, and null when the open failed. A copy of this struct would close the same
            // stream a second time.
            std::FILE* file;
            ~File()
            {
                if (file)
                {
                    std::fclose(file);
                }
            }
        };

        // The next line that does not begin with '#'; false at the end of the file.
        bool NextDataLine(std::FILE* file, char (&line)[255])
        {
            while (std::fgets(line, sizeof line, file))
            {
                if (line[0] != '#')
                {
                    return true;
                }
            }
            return false;
        }
    }

    Image Load(const String& path)
    {
        const File file{::_wfopen(path.c_str(), L"rt")};
        if (!file.file)
        {
            return {};
        }
        char magic[256];
        if (!std::fgets(magic, sizeof magic, file.file))
        {
            return {};
        }
        char line[255];
        int width = 0;
        int height = 0;
        // Both numbers must stand on one line: "640 480" scans as 2, while "640" alone scans as 1
        // and is refused. The range check comes before the Image is sized by these values.
        if (!NextDataLine(file.file, line) || std::sscanf(line, "%d%d", &width, &height) != 2 || width < 1 ||
            width > int(MaxImageSize) || height < 1 || height > int(MaxImageSize))
        {
            return {};
        }
        int maximum = 0;
        // The lower bound of 1 keeps the divisions by maximum below from dividing by zero.
        if (!NextDataLine(file.file, line) || std::sscanf(line, "%d", &maximum) != 1 || maximum < 1 || maximum > 255)
        {
            return {};
        }
        Image image(width, height);
        // These live outside the loop because a failed scan leaves them as they were: the fill
        // below then uses the previous pixel's values, or black when the very first scan fails.
        int r = 0;
        int g = 0;
        int b = 0;
        for (Color* p = image.begin(); p != image.end(); ++p)
        {
            const int scanned = std::fscanf(file.file, "%d%d%d", &r, &g, &b);
            // With a maximum of 255 the samples are already bytes. Otherwise they are scaled to a
            // fraction first: with a maximum of 15, a sample of 3 becomes 0.2.
            const Color pixel = maximum == 255 ? Color(uint8(r), uint8(g), uint8(b), 255)
                                               : Color(ColorF(double(r) / maximum, double(g) / maximum,
                                                              double(b) / maximum, 1.0));
            if (scanned != 3)
            {
                // Every later scan fails the same way: the rest repeats this pixel.
                std::fill(p, image.end(), pixel);
                break;
            }
            *p = pixel;
        }
        return image;
    }

    Image Decode(IReader& reader)
    {
        if (reader.size() > MaxStreamSize)
        {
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
        // Becomes true only when opening, writing and closing all succeeded, so data lost at the
        // close counts as a failure too. The inner block ends the writer's life before Load opens
        // the same path.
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
        // Runs whether or not the write or the parse succeeded, so no outcome past this point
        // keeps the temporary file on purpose.
        FileSystem::Remove(path, false);
        return image;
    }

    bool Encode(const Image& image, IWriter& writer)
    {
        std::string text = "P3\n" + std::to_string(image.width()) + " " + std::to_string(image.height()) + "\n255\n";
        // The longest pixel line, "255 255 255\n", has 12 characters, so the appends below fit the
        // reserved space. With its terminator it takes 13 of the 16 chars in line.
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
