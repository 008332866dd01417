#pragma once
// Reads text as String lines from a file, a FILE resource or any IReader
// (above all an archive member), in UTF-8, UTF-16 of either byte order or the
// ANSI code page. Without a given encoding it is detected from the byte-order
// mark and the bytes (FileSystem::DetectEncoding). Copies share one source.

#include <concepts>
#include <memory>
#include <type_traits>

#include "engine/foundation/IReader.hpp"
#include "engine/foundation/Optional.hpp"
#include "engine/foundation/String.hpp"
#include "engine/foundation/TextEncoding.hpp"

namespace zarn
{
    template <class Reader>
    concept ReaderType = std::derived_from<std::remove_cvref_t<Reader>, IReader>;

    class TextReader
    {
    public:
        // A closed reader.
        TextReader();

        // Opens a file or a resource path at once; a failure is logged.
        explicit TextReader(const String& path, const Optional<TextEncoding>& encoding = none);

        // Opens the text on a copy of reader, starting at its position.
        template <ReaderType Reader>
        explicit TextReader(Reader&& reader, const Optional<TextEncoding>& encoding = none) : TextReader()
        {
            open(std::forward<Reader>(reader), encoding);
        }

        bool open(const String& path, const Optional<TextEncoding>& encoding = none);

        // The text of reader from its position on; silent when it is not open. The source's
        // position runs ahead of the lines returned (reads are buffered).
        bool open(std::shared_ptr<IReader> reader, const Optional<TextEncoding>& encoding = none);

        template <ReaderType Reader>
        bool open(Reader&& reader, const Optional<TextEncoding>& encoding = none)
        {
            using Held = std::remove_cvref_t<Reader>;
            return open(std::shared_ptr<IReader>(std::make_shared<Held>(std::forward<Reader>(reader))), encoding);
        }

        void close();

        bool isOpened() const;

        // The encoding in use; UTF-8 while closed.
        TextEncoding encoding() const;

        // The next line without its line break; false at the end of the text (line
        // untouched). UTF-8 and UTF-16 lines drop every CR and end early at a NUL or
        // a malformed UTF-8 byte; ANSI lines drop only the CR of a CR LF.
        bool readLine(String& line);

        // The whole text after the byte-order mark with the line breaks as readLine sees
        // them turned into LF (the final one kept); the line position is at the end
        // afterwards. A closed reader leaves text unchanged.
        void readAll(String& text);

        // The full path of the file, "(Archived File)" for a reader source, "" when closed.
        String path() const;

    private:
        class CTextReader;
        std::shared_ptr<CTextReader> pImpl;
    };

    // The C library's wide-string-to-long conversion with base 0: leading white space
    // and a sign allowed, "0x" hexadecimal, a leading "0" octal, 0 when nothing is read.
    int32 ParseInt(const String& text);
}
