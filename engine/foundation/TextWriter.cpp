/*
 * Encodes String text and passes the bytes to a binary writer held by one shared implementation
 * object, so copies of a TextWriter write to the same file and see the same open state. open
 * settles the encoding for the writes that follow and puts the mark first. write converts its
 * whole argument in memory, then writeBytes hands the bytes on and turns a short count into false.
 * No line-break state is carried from one write to the next.
 */
#include "engine/foundation/TextWriter.hpp"

#include <string>
#include <vector>

#include "engine/foundation/BinaryWriter.hpp"
#include "engine/foundation/Log.hpp"
#include "engine/foundation/TextConversion.hpp"

namespace zarn
{
    namespace
    {
        // Catalogue line.
        constexpr uint32 MessageOpenFailed = 27;

        // The ANSI bytes of text, every LF not preceded by CR in it widened to CR LF.
        std::string ToAnsiBytes(const String& text)
        {
            const std::string narrow = Narrow(text);
            std::string bytes;
            bytes.reserve(narrow.size());
            for (std::size_t i = 0; i < narrow.size(); ++i)
            {
                // Only this text is looked at: "a\nb" becomes "a\r\nb" and "a\r\nb" stays as it
                // is, but a CR that ended the previous write does not count.
                if (narrow[i] == '\n' && (i == 0 || narrow[i - 1] != '\r'))
                {
                    bytes.push_back('\r');
                }
                bytes.push_back(narrow[i]);
            }
            return bytes;
        }

        // Splits each UTF-16 unit into two bytes: U+20AC gives AC 20, or 20 AC when bigEndian.
        // Surrogate pairs need no special case, since their units keep their order.
        std::vector<uint8> ToUTF16Bytes(const String& text, bool bigEndian)
        {
            std::vector<uint8> bytes;
            bytes.reserve(text.size() * 2);
            for (const wchar_t unit : text)
            {
                const uint8 low = static_cast<uint8>(unit & 0xFF);
                const uint8 high = static_cast<uint8>(unit >> 8);
                bytes.push_back(bigEndian ? high : low);
                bytes.push_back(bigEndian ? low : high);
            }
            return bytes;
        }
    }

    class TextWriter::CTextWriter
    {
    public:
        bool open(const String& path, TextEncoding encoding, bool bom)
        {
            // Ends any earlier file first and clears the path and the open flag, so a file that
            // cannot be opened leaves the writer closed.
            close();
            m_encoding = encoding;
            // The binary writer creates missing parent directories.
            if (!m_writer.open(path, WriteMode::Truncate))
            {
                LogByIndex(LogLevel::Fail, MessageOpenFailed, path);
                return false;
            }
            m_path = path;
            m_opened = true;
            if (bom && m_writer.size() == 0)
            {
                return writeMark();
            }
            return true;
        }

        bool close()
        {
            // The result is kept while path and flag are reset either way: the object counts as
            // closed even when the last bytes failed.
            const bool ok = m_writer.close();
            m_path.clear();
            m_opened = false;
            return ok;
        }

        bool isOpened() const { return m_opened; }

        bool flush() { return m_opened && m_writer.flush(); }

        bool write(const String& text)
        {
            if (!m_opened)
            {
                return false;
            }
            switch (m_encoding)
            {
            case TextEncoding::ANSI:
                return writeBytes(ToAnsiBytes(text));
            case TextEncoding::UTF8:
                return writeBytes(ToUTF8(text));
            case TextEncoding::UTF16LE:
            case TextEncoding::UTF16BE:
            {
                const std::vector<uint8> bytes = ToUTF16Bytes(text, m_encoding == TextEncoding::UTF16BE);
                return writeBytes(bytes.data(), bytes.size());
            }
            }
            return false;
        }

    private:
        // Writes U+FEFF in the chosen encoding, with explicit lengths so that the literal's
        // terminating zero stays out. ANSI has no mark, which counts as success.
        bool writeMark()
        {
            switch (m_encoding)
            {
            case TextEncoding::UTF8: return writeBytes("\xEF\xBB\xBF", 3);
            case TextEncoding::UTF16LE: return writeBytes("\xFF\xFE", 2);
            case TextEncoding::UTF16BE: return writeBytes("\xFE\xFF", 2);
            case TextEncoding::ANSI: break;
            }
            return true;
        }

        bool writeBytes(const std::string& bytes) { return writeBytes(bytes.data(), bytes.size()); }

        bool writeBytes(const void* data, std::size_t size)
        {
            // Writing nothing succeeds unless the writer has already failed, so an empty text
            // still reports an earlier error.
            if (size == 0)
            {
                return !m_writer.hasError();
            }
            // The writer counts in 32 bits. A larger size changes in the cast (4294967297 becomes
            // 1), the comparison then fails and nothing is written.
            const uint32 count = static_cast<uint32>(size);
            return count == size && m_writer.write(data, count) == count;
        }

        BinaryWriter m_writer;
        String m_path;
        TextEncoding m_encoding = TextEncoding::UTF8;
        bool m_opened = false;
    };

    TextWriter::TextWriter() : pImpl(std::make_shared<CTextWriter>()) {}

    bool TextWriter::open(const String& path, TextEncoding encoding, bool bom)
    {
        return pImpl->open(path, encoding, bom);
    }

    bool TextWriter::isOpened() const { return pImpl->isOpened(); }
    bool TextWriter::close() { return pImpl->close(); }
    bool TextWriter::flush() { return pImpl->flush(); }
    bool TextWriter::write(const String& text) { return pImpl->write(text); }

    bool TextWriter::writeln(const String& text)
    {
        // Both parts are attempted even if the first fails; only the result combines them. The
        // break is already CR LF, so ANSI does not widen it.
        const bool first = pImpl->write(text);
        const bool second = pImpl->write(L"\r\n");
        return first && second;
    }
}
