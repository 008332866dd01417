// The pictures of the outside-files suite, decoded with Image(path): each success is written as
// <name>.rgba (straight RGBA, rows from the top) beside <name>.size ("<width> <height>"); an
// animation's entry (its options say "frames: N") also has every frame of decodeGIFFrames written
// as <name>.frame<i>.rgba and .size, and their count to <name>.frames.
#include "tests/corpus/CorpusProgram.hpp"

#include <cstdio>
#include <string>
#include <vector>

#include "engine/foundation/TextConversion.hpp"
#include "engine/graphics/image/IZarnetGDIPlus.hpp"
#include "engine/graphics/image/Image.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"

namespace zarn::corpus
{
    namespace
    {
        // GIF is read through GDI+, a component of the engine: the engine is made, and GDI+ started,
        // as the game does, before the first file (and lives until the process ends).
        void StartEngine()
        {
            static ZarnetEngine* engine = [] {
                auto* made = new ZarnetEngine();
                if (!GetGDIPlus()->init())
                {
                    std::fprintf(stderr, "corpus: GDI+ did not start\n");
                }
                return made;
            }();
            (void)engine;
        }
    }

    namespace
    {
        // <base>.rgba (straight RGBA, rows from the top) and <base>.size ("<width> <height>").
        void WritePicture(const String& base, const Image& image)
        {
            const std::string size = std::to_string(image.width()) + " " + std::to_string(image.height());
            WriteWholeFile(base + L".rgba", image.data(), std::size_t(image.width()) * image.height() * sizeof(Color));
            WriteWholeFile(base + L".size", size.data(), size.size());
        }
    }

    Outcome DecodeEntry(const Entry& entry, const String& file, const String& outFolder)
    {
        StartEngine();
        const Image image(file);
        if (image.isEmpty())
        {
            return Outcome::Refused;
        }
        const String base = outFolder + L"\\" + FromUTF8(entry.name);
        WritePicture(base, image);
        if (entry.options.find("frames: ") != std::string::npos)
        {
            const std::vector<Image> frames = GetGDIPlus()->decodeGIFFrames(file);
            for (std::size_t i = 0; i < frames.size(); ++i)
            {
                WritePicture(base + L".frame" + FromUTF8(std::to_string(i)), frames[i]);
            }
            const std::string count = std::to_string(frames.size());
            WriteWholeFile(base + L".frames", count.data(), count.size());
        }
        return Outcome::Ok;
    }
}
