#pragma once
// Writes String text into a file in UTF-8, UTF-16 of either byte order or the
// ANSI code page, with an optional byte-order mark. Output is buffered by the
// binary writer. Copies share one file.

#include <memory>

#include "engine/foundation/String.hpp"
#include "engine/foundation/TextEncoding.hpp"

namespace zarn
{
    class TextWriter
    {
    public:
        // Closed; UTF-8 with a byte-order mark once opened without other arguments.
        TextWriter();

        // Creates or empties the file (and its missing directories) and writes the mark
        // of the encoding when bom is set. A failure is logged.
        bool open(const String& path, TextEncoding encoding = TextEncoding::UTF8, bool bom = true);

        bool isOpened() const;

        // Flushes and closes; false when some of the text never reached the file.
        bool close();

        // Hands the text written so far to the file; false when some of it never reached it.
        bool flush();

        // The text in the file's encoding. ANSI turns an LF that does not follow a CR
        // of the same text into CR LF; the other encodings write line breaks as given.
        // False when the file is closed or did not take every byte.
        bool write(const String& text);

        // The text, then CR LF.
        bool writeln(const String& text);

    private:
        class CTextWriter;
        std::shared_ptr<CTextWriter> pImpl;
    };
}
