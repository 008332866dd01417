#pragma once
// The logger component (registry slot 2): the HTML log of the run and the
// message catalogue. The free functions of Log.hpp reach it through the registry.

#include "engine/foundation/Log.hpp"
#include "engine/foundation/String.hpp"
#include "engine/foundation/Types.hpp"

namespace zarn
{
    class Image;

    class IZarnetLogger
    {
    public:
        // Writes the licence page and closes the log.
        virtual ~IZarnetLogger() = default;

        // Registers the logger's settings, creates "<executable base name>_log.html" in the
        // current directory, writes its header and loads the catalogue. False when the file
        // cannot be created or the catalogue is missing.
        virtual bool init() = 0;

        // A paragraph with the image embedded (scaled to fit the size setting) and text.
        virtual void writeImage(LogLevel level, const Image& image, const String& text) = 0;

        // A paragraph of the level's class holding the escaped text, when the level passes.
        virtual void write(LogLevel level, const String& text) = 0;

        // html unchanged, then CR LF; no level, no escaping.
        virtual void writeRaw(const String& html) = 0;

        // writeImage / write only the first time key is seen (filtered or not).
        virtual void writeImageOnce(LogLevel level, const Image& image, const String& text, int32 key) = 0;
        virtual void writeOnce(LogLevel level, const String& text, int32 key) = 0;

        // Catalogue line index without its line break, NUL-terminated; line 0 for an index
        // beyond the catalogue; "" before the catalogue is loaded.
        virtual const wchar_t* getMessage(uint32 index) = 0;
    };
}
