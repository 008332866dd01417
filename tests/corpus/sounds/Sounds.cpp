// The sounds of the outside-files suite read by the engine: every file through Wave::Load, and
// the files the platform decodes (MPEG audio, AAC, WMA) also through both Media Foundation routes
// (a stream and a file). Each route writes <name>.<route>.s16 (the wave's 16-bit stereo frames)
// and <name>.<route>.txt ("<rate> <frames>"); before each route a line "@route <route>" goes to
// the log observer, so that the judge can tell which route logged what.

#include <memory>
#include <string>

#include "engine/audio/Wave.hpp"
// The one include that names where the codecs live (engine/audio/codecs/ once they move).
#include "engine/audio/codecs/IZarnetMP3.hpp"
#include "engine/audio/mf/IZarnetMF.hpp"
#include "engine/foundation/BinaryReader.hpp"
#include "engine/foundation/IZarnetLogger.hpp"
#include "engine/foundation/Log.hpp"
#include "engine/foundation/TextConversion.hpp"
#include "engine/runtime/system/ZarnetEngine.hpp"
#include "tests/corpus/CorpusProgram.hpp"

namespace zarn::corpus
{
    namespace
    {
        bool ThroughPlatformToo(const std::string& name)
        {
            const std::size_t dot = name.rfind('.');
            const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
            return extension == "mp3" || extension == "mp2" || extension == "m4a" || extension == "wma";
        }

        void WriteRoute(const Entry& entry, const String& outFolder, const char* route, const Wave& wave)
        {
            const String base = outFolder + L"\\" + FromUTF8(entry.name + "." + route);
            WriteWholeFile(base + L".s16", wave.data(), static_cast<std::size_t>(wave.size()) * sizeof(WaveSample));
            const std::string info = std::to_string(wave.samplingRate()) + " " + std::to_string(wave.size()) + "\n";
            WriteWholeFile(base + L".txt", info.data(), info.size());
        }

        ZarnetEngine& Engine()
        {
            static std::unique_ptr<ZarnetEngine> engine = [] {
                auto made = std::make_unique<ZarnetEngine>();
                // The catalogue, so that the lines logged say why in words.
                made->logger->init();
                made->mp3->init();
                made->mf->init();
                return made;
            }();
            return *engine;
        }
    }

    Outcome DecodeEntry(const Entry& entry, const String& file, const String& outFolder)
    {
        ZarnetEngine& engine = Engine();
        NotifyLogObserver(LogLevel::Warning, NoCatalogueIndex, L"@route load");
        const Wave loaded = Wave::Load(file);
        WriteRoute(entry, outFolder, "load", loaded);
        if (ThroughPlatformToo(entry.name))
        {
            NotifyLogObserver(LogLevel::Warning, NoCatalogueIndex, L"@route mf-reader");
            {
                BinaryReader reader(file);
                WriteRoute(entry, outFolder, "mf-reader", engine.mf->decodeReader(reader));
            }
            NotifyLogObserver(LogLevel::Warning, NoCatalogueIndex, L"@route mf-file");
            WriteRoute(entry, outFolder, "mf-file", engine.mf->decodeFile(file));
        }
        return loaded.isEmpty() ? Outcome::Refused : Outcome::Ok;
    }
}
