/*
 * Reads text from a file or another byte source, line by line or all at once. Opening settles the
 * encoding, given or detected, steps over a byte-order mark and records where the text starts.
 * ANSI text is collected as bytes and decoded by the platform, while UTF-8 and UTF-16 are decoded
 * here character by character. DecodeCharacter draws its bytes from a source with a next method:
 * the reader itself, through its buffer, for readLine, or a block in memory for readAll. Buffer
 * and source position belong together, so code that moves one must reset the other.
 */
#include <windows.h>
#include <locale.h>

#include "engine/foundation/TextReader.hpp"

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include "engine/foundation/BinaryReader.hpp"
#include "engine/foundation/FileSystem.hpp"
#include "engine/foundation/Log.hpp"

namespace zarn
{
    namespace
    {
        // Catalogue line.
        constexpr uint32 MessageOpenFailed = 23;

        constexpr std::size_t ReadBufferSize = 4096;

        const wchar_t* const ArchivedFileName = L"(Archived File)";

        // The code page of ANSI text: the C runtime's locale when one with a code page is
        // set (the entry point sets "japanese"), else the system's ANSI code page.
        UINT AnsiCodePage()
        {
            const UINT codePage = ___lc_codepage_func();
            return codePage != 0 ? codePage : CP_ACP;
        }

        String DecodeAnsi(const std::string& bytes)
        {
            // The platform call treats a length of zero as an error, so empty lines end here.
            if (bytes.empty())
            {
                return String();
            }
            const UINT codePage = AnsiCodePage();
            // No terminator is included, so needed is the exact number of units and nothing has to
            // be cut off afterwards.
            const int length = static_cast<int>(bytes.size());
            const int needed = ::MultiByteToWideChar(codePage, 0, bytes.data(), length, nullptr, 0);
            if (needed <= 0)
            {
                return String();
            }
            String text(static_cast<std::size_t>(needed), L'\0');
            const int written = ::MultiByteToWideChar(codePage, 0, bytes.data(), length, text.data(), needed);
            // A failed conversion reports 0, which leaves an empty text instead of one filled with
            // zeros.
            text.resize(static_cast<std::size_t>(std::max(written, 0)));
            return text;
        }

        // The length of the byte-order mark of encoding at the reader's position, if it has one.
        int32 MarkLength(const IReader& reader, TextEncoding encoding)
        {
            // Starts as zeros, so bytes that a short source does not fill in match no mark.
            uint8 mark[3] = {};
            reader.lookahead(mark, 3);
            switch (encoding)
            {
            case TextEncoding::UTF8:
                return (mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF) ? 3 : 0;
            case TextEncoding::UTF16LE:
            case TextEncoding::UTF16BE:
                return ((mark[0] == 0xFF && mark[1] == 0xFE) || (mark[0] == 0xFE && mark[1] == 0xFF)) ? 2 : 0;
            case TextEncoding::ANSI:
                break;
            }
            return 0;
        }

        // Bytes of a block already in memory, for readAll.
        struct MemoryBytes
        {
            const uint8* data;
            std::size_t size;
            std::size_t pos = 0;

            bool next(uint8& byte)
            {
                // The position never passes size, so equality is enough to detect the end.
                if (pos == size)
                {
                    return false;
                }
                byte = data[pos++];
                return true;
            }
        };

        // The next character of UTF-8 or UTF-16 text; 0 at the end of the data, for a NUL
        // and for a UTF-8 continuation byte in lead position (which is consumed).
        // Sequences of four bytes or more give "?", so only 16-bit characters come out.
        template <class Bytes>
        wchar_t DecodeCharacter(Bytes& bytes, TextEncoding encoding)
        {
            uint8 b0;
            if (!bytes.next(b0))
            {
                return 0;
            }
            // UTF-16 takes two bytes per call, so a surrogate pair comes out as two units from two
            // calls. In little-endian text the bytes 42 30 give 0x3042.
            if (encoding != TextEncoding::UTF8)
            {
                uint8 b1;
                if (!bytes.next(b1))
                {
                    return 0;
                }
                return (encoding == TextEncoding::UTF16LE) ? static_cast<wchar_t>(b0 | (b1 << 8))
                                                           : static_cast<wchar_t>(b1 | (b0 << 8));
            }
            if (b0 <= 0x7F)
            {
                return static_cast<wchar_t>(b0);
            }
            if (b0 <= 0xBF)
            {
                return 0;
            }
            // The lead byte alone fixes the length: 0xC3 starts two bytes, 0xE3 three and 0xF0
            // four. Values up to 0xBF have already returned.
            const int length = (b0 <= 0xDF) ? 2 : (b0 <= 0xEF) ? 3 : (b0 <= 0xF7) ? 4 : (b0 <= 0xFB) ? 5 : 6;
            // Room for the five bytes that follow the lead of the longest form.
            uint8 tail[5];
            for (int i = 0; i < length - 1; ++i)
            {
                if (!bytes.next(tail[i]))
                {
                    // A sequence cut off by the end of the data is not part of the text.
                    return 0;
                }
            }
            if (length == 2)
            {
                // Five bits from the lead and six from the tail: C3 A9 gives 0xC0 | 0x29, which is
                // 0xE9.
                return static_cast<wchar_t>(((b0 & 0x1F) << 6) | (tail[0] & 0x3F));
            }
            if (length == 3)
            {
                // Four bits from the lead and six from each tail byte: E3 81 82 gives 0x3000 |
                // 0x40 | 0x02, which is 0x3042.
                return static_cast<wchar_t>(((b0 & 0x0F) << 12) | ((tail[0] & 0x3F) << 6) | (tail[1] & 0x3F));
            }
            // The whole sequence has been consumed by now, so a character of four bytes leaves a
            // single question mark and decoding goes on at the next lead byte.
            return L'?';
        }
    }

    // Holds the state of one open text. The source position runs ahead of the caller by whatever
    // is still unread in the buffer.
    class TextReader::CTextReader
    {
    public:
        bool open(const String& path, const Optional<TextEncoding>& encoding)
        {
            // Closing first means that a failed open leaves the reader closed rather than still on
            // the previous text.
            close();
            const auto reader = std::make_shared<BinaryReader>(path);
            if (reader->isOpened())
            {
                open(reader, encoding);
            }
            // Covers both failures: a file that did not open and a source refused by the other
            // overload.
            if (!m_opened)
            {
                LogByIndex(LogLevel::Fail, MessageOpenFailed, path);
                return false;
            }
            // Replaces the placeholder names that the other overload has just set. Clearing the
            // cached full path makes path() work it out from the real name.
            m_path = path;
            m_fullPath.reset();
            return true;
        }

        bool open(std::shared_ptr<IReader> reader, const Optional<TextEncoding>& encoding)
        {
            close();
            if (!reader || !reader->isOpened())
            {
                return false;
            }
            if (encoding)
            {
                // A given encoding is taken as it is, without detection; the source is examined
                // just for a mark to step over.
                m_encoding = *encoding;
                m_bomSize = MarkLength(*reader, m_encoding);
            }
            else
            {
                m_encoding = FileSystem::DetectEncoding(*reader, m_bomSize);
            }
            if (m_bomSize > 0)
            {
                reader->skip(m_bomSize);
            }
            m_reader = std::move(reader);
            // Taken after the mark is skipped, so rewinding returns to the first character. A
            // source handed over at a later position keeps that position as the start of its text.
            m_textStart = m_reader->getPos();
            m_size = m_reader->size();
            m_path = ArchivedFileName;
            m_fullPath = String(ArchivedFileName);
            m_opened = true;
            return true;
        }

        void close()
        {
            m_reader.reset();
            m_buffer.clear();
            m_bufferPos = 0;
            m_size = 0;
            m_bomSize = 0;
            m_textStart = 0;
            m_path.clear();
            m_fullPath.reset();
            m_encoding = TextEncoding::UTF8;
            m_opened = false;
        }

        bool isOpened() const { return m_opened; }
        TextEncoding encoding() const { return m_encoding; }

        bool readLine(String& line)
        {
            // atEnd may load the next block but consumes nothing from it. At the end the caller's
            // line keeps its old content. Text ending in a line feed yields no extra empty line,
            // since the end is seen here on the next call.
            if (!m_opened || atEnd())
            {
                return false;
            }
            line.clear();
            if (m_encoding == TextEncoding::ANSI)
            {
                // The line is decoded as a whole because a character of the code page may take
                // more than one byte.
                line = DecodeAnsi(readAnsiLine());
                return true;
            }
            for (;;)
            {
                const wchar_t c = DecodeCharacter(*this, m_encoding);
                // Zero ends a line just as a line feed does. This returns a last line that has no
                // line feed, and it also splits a line at a NUL.
                if (c == 0 || c == L'\n')
                {
                    return true;
                }
                // Drops a carriage return wherever it stands, unlike the ANSI path, which removes
                // one just before a line feed.
                if (c != L'\r')
                {
                    line.push_back(c);
                }
            }
        }

        // Delivers the text from its start, however many lines were read before, and leaves the
        // reader at the end, so a following readLine returns false. A closed reader leaves the
        // caller's text untouched.
        void readAll(String& text)
        {
            if (!m_opened)
            {
                return;
            }
            text.clear();
            if (m_encoding == TextEncoding::ANSI)
            {
                // Line by line, so CR LF turns into LF exactly as readLine sees it; the
                // final line break stays, as in the other encodings.
                rewind();
                std::string bytes;
                while (!atEnd())
                {
                    bytes += readAnsiLine();
                    // Puts back the line feed that readAnsiLine consumed, but adds none after an
                    // unfinished last line: "a", CR, LF, "b" becomes "a", LF, "b".
                    if (m_lastLineEnded)
                    {
                        bytes.push_back('\n');
                    }
                }
                text = DecodeAnsi(bytes);
                return;
            }

            // m_size counts from the start of the source, so the part before the text is taken
            // off.
            const int64 count = std::max<int64>(m_size - m_textStart, 0);
            std::vector<uint8> block(static_cast<std::size_t>(count));
            const int64 got = (count > 0) ? m_reader->read(block.data(), m_textStart, count) : 0;
            moveToEnd();
            // Uses the count actually read, not the one asked for, so a short read does not add
            // the block's unused zeros. A negative result counts as no bytes.
            MemoryBytes bytes{block.data(), static_cast<std::size_t>(std::max<int64>(got, 0))};
            for (;;)
            {
                const wchar_t c = DecodeCharacter(bytes, m_encoding);
                // End of data and a NUL look the same here, so the text stops at the first NUL.
                if (c == 0)
                {
                    return;
                }
                if (c != L'\r')
                {
                    text.push_back(c);
                }
            }
        }

        String path() const
        {
            // The full path is worked out on the first request and kept. Sources opened without a
            // path have it preset, so FullPath is not called for them.
            if (!m_fullPath)
            {
                m_fullPath = FileSystem::FullPath(m_path);
            }
            return *m_fullPath;
        }

        // The next byte of the text through the read buffer; false at its end.
        bool next(uint8& byte)
        {
            // A refill overwrites the buffer, so it may happen only once each buffered byte has
            // been handed out.
            if (m_bufferPos == m_buffer.size() && !refill())
            {
                return false;
            }
            byte = m_buffer[m_bufferPos++];
            return true;
        }

    private:
        // Refills the empty buffer from the source, never past the size of the text.
        bool refill()
        {
            const int64 remaining = m_size - m_reader->getPos();
            // For 10000 bytes read from position 0 the blocks are 4096, 4096 and 1808 bytes, then
            // 0. The lower bound turns a position beyond the size into an empty block.
            m_buffer.resize(static_cast<std::size_t>(std::clamp<int64>(remaining, 0, ReadBufferSize)));
            m_bufferPos = 0;
            const int64 got = m_buffer.empty() ? 0 : m_reader->read(m_buffer.data(), static_cast<int64>(m_buffer.size()));
            // After a short read the buffer shrinks to what arrived, so stale bytes are never
            // served. An empty buffer is the sign of the end.
            m_buffer.resize(static_cast<std::size_t>(std::max<int64>(got, 0)));
            return !m_buffer.empty();
        }

        // The read position has reached the size, or the source delivers nothing more.
        bool atEnd() { return m_bufferPos == m_buffer.size() && !refill(); }

        // Needs an open reader. The buffer is dropped along with the move, since its bytes belong
        // to the old position.
        void rewind()
        {
            m_reader->setPos(m_textStart);
            m_buffer.clear();
            m_bufferPos = 0;
        }

        // Leaves nothing to refill from, so atEnd holds afterwards.
        void moveToEnd()
        {
            m_reader->setPos(m_size);
            m_buffer.clear();
            m_bufferPos = 0;
        }

        // The bytes up to the next LF, which is consumed (m_lastLineEnded tells whether
        // there was one); as the C runtime's text mode reads, a CR directly before that
        // LF is dropped.
        std::string readAnsiLine()
        {
            std::string bytes;
            uint8 byte;
            // Reset for each line, so text that ends without a line feed leaves it false for
            // readAll.
            m_lastLineEnded = false;
            while (next(byte))
            {
                if (byte == '\n')
                {
                    // Looks at the collected line rather than the buffer, so a CR and LF split
                    // between two blocks are still joined. One CR goes per line: "a", CR, CR, LF
                    // keeps the first CR.
                    if (!bytes.empty() && bytes.back() == '\r')
                    {
                        bytes.pop_back();
                    }
                    m_lastLineEnded = true;
                    break;
                }
                bytes.push_back(static_cast<char>(byte));
            }
            return bytes;
        }

        std::shared_ptr<IReader> m_reader;
        std::vector<uint8> m_buffer;
        std::size_t m_bufferPos = 0;
        // End of the text as a position in the source, not the length of the text.
        int64 m_size = 0;
        int32 m_bomSize = 0;
        int64 m_textStart = 0;
        String m_path;
        // Cache filled by the const method path(), hence mutable; empty means not worked out yet.
        mutable Optional<String> m_fullPath;
        TextEncoding m_encoding = TextEncoding::UTF8;
        bool m_lastLineEnded = false;
        bool m_opened = false;
    };

    TextReader::TextReader() : pImpl(std::make_shared<CTextReader>()) {}

    TextReader::TextReader(const String& path, const Optional<TextEncoding>& encoding) : TextReader()
    {
        // The result is dropped here, so callers of this constructor learn of a failure from
        // isOpened().
        pImpl->open(path, encoding);
    }

    bool TextReader::open(const String& path, const Optional<TextEncoding>& encoding)
    {
        return pImpl->open(path, encoding);
    }

    bool TextReader::open(std::shared_ptr<IReader> reader, const Optional<TextEncoding>& encoding)
    {
        return pImpl->open(std::move(reader), encoding);
    }

    void TextReader::close() { pImpl->close(); }
    bool TextReader::isOpened() const { return pImpl->isOpened(); }
    TextEncoding TextReader::encoding() const { return pImpl->encoding(); }
    bool TextReader::readLine(String& line) { return pImpl->readLine(line); }
    void TextReader::readAll(String& text) { pImpl->readAll(text); }
    String TextReader::path() const { return pImpl->path(); }

    int32 ParseInt(const String& text)
    {
        // Base 0 lets the prefix choose the radix: "0x1F" gives 31, "010" gives 8 and "12ab" gives
        // 12. Text without a leading number gives 0, and values out of range stop at the limits of
        // long, which has 32 bits on Windows.
        return static_cast<int32>(std::wcstol(text.c_str(), nullptr, 0));
    }
}
