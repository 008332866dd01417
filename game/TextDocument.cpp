/*
 * Text files become lines in one fixed array, and a single cursor then hands them out. load
 * appends behind the lines already there, nextParagraph moves the cursor, pages calls it
 * repeatedly and peekLine undoes its move. Loading has to come first, since until then there is
 * nothing between cursor and lineCount.
 */
#include "game/TextDocument.hpp"

#include "engine/foundation/FileArchive.hpp"
#include "engine/foundation/TextReader.hpp"

namespace zarn
{
    namespace
    {
        const StringView EndMarker = L"tag:fin";

        // The next line, or the empty line at the end of the text.
        String ReadLine(TextReader& reader)
        {
            String line;
            if (!reader.readLine(line))
                line.clear();
            return line;
        }
    }

    TextDocument::TextDocument() : lines(1000) {}

    bool TextDocument::load(const FileArchive& archive, const String& path)
    {
        if (lineCount >= capacity || !path.endsWith(L".txt"))
            return false;
        ArchivedFileReader member = archive.load(path);
        // A member that is not there must not pass for a document of empty lines: the game's
        // checks for a missing settings file or diary page rely on this result.
        if (!member.isOpened())
            return false;
        TextReader reader(member);
        bool ended = false;
        // Past the end of the text ReadLine keeps giving empty lines, so a file without the marker
        // fills the array up to capacity and a later load is refused.
        while (lineCount < capacity)
        {
            String line = ReadLine(reader);
            if (line.startsWith(EndMarker))
            {
                ended = true;
                break;
            }
            lines[lineCount] = std::move(line);
            ++lineCount;
        }
        if (!ended)
        {
            const String extra = ReadLine(reader);
            return extra.startsWith(EndMarker) || extra.empty();
        }
        return true;
    }

    String TextDocument::nextParagraph(int32 n)
    {
        if (n <= 0 || cursor >= capacity)
            return String();
        String text;
        int32 taken = 0;
        while (cursor < lineCount && taken < n && !lines[cursor].empty())
        {
            if (taken > 0)
                text += L'\n';
            text += lines[cursor];
            ++cursor;
            ++taken;
        }
        // The unused slots behind lineCount are empty strings too, so the skip has to stop at
        // lineCount.
        while (cursor < capacity && lines[cursor].empty() && cursor != lineCount)
            ++cursor;
        return text;
    }

    String TextDocument::peekLine()
    {
        const int32 kept = cursor;
        String line = nextParagraph(1);
        cursor = kept;
        return line;
    }

    String TextDocument::allText() const
    {
        String text;
        for (int32 i = 0; i < lineCount; ++i)
        {
            text += lines[i];
            text += L'\n';
        }
        return text;
    }

    String TextDocument::pages(int32 n)
    {
        if (n <= 0)
            return String();
        String text;
        int32 part = lineCount / n;
        const int32 start = cursor;
        // With 100 lines and n = 4 a part is 25 lines: paragraphs of 10 lines and one blank move
        // the cursor to 11, 22 and 33, and the third ends the loop.
        do
        {
            text += nextParagraph(part);
            text += L'\n';
            if (cursor >= lineCount)
                break;
            text += L'\n';
            part = lineCount / n;
        } while (cursor - start < part);
        return text;
    }
}
