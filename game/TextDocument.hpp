#pragma once
// A text file of the game's archive as an array of at most 1000 lines, ended by the first line
// that begins with "tag:fin", handed out paragraph by paragraph (an empty line separates them).
// Copied as a value.

#include <vector>

#include "engine/foundation/String.hpp"

namespace zarn
{
    class FileArchive;

    class TextDocument
    {
    public:
        TextDocument();

        // Appends the lines of the member (a ".txt" path) up to the end marker; false for another
        // extension, a member that cannot be opened (nothing is appended), a full document or a
        // file of more than 1000 lines.
        bool load(const FileArchive& archive, const String& path);

        // Up to n lines from the cursor on, joined with "\n", ending at an empty line or the
        // last loaded line; the empty lines after them are skipped.
        String nextParagraph(int32 n);

        // The next line, the cursor left where it is.
        String peekLine();

        // Every loaded line followed by "\n".
        String allText() const;

        // The next n-th part of the document in whole paragraphs, separated by an empty line.
        String pages(int32 n);

        std::vector<String> lines;
        int32 capacity = 1000;
        int32 cursor = 0;    // the next line to hand out
        int32 lineCount = 0; // lines loaded
    };
}
