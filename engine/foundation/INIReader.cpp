/*
 * Parses an INI text into a vector of name and value pairs, sorts it once, and answers lookups by
 * binary search. Opening drops the old state first, then reads line by line, and marks the reader
 * as opened only when the whole text has parsed. The public class forwards to a shared
 * implementation object, so reopening through one copy changes what its other copies answer.
 */
#include "engine/foundation/INIReader.hpp"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/foundation/FileMonitor.hpp"
#include "engine/foundation/Format.hpp"
#include "engine/foundation/Log.hpp"
#include "engine/foundation/TextReader.hpp"

namespace zarn
{
    namespace
    {
        // Catalogue lines.
        constexpr uint32 MessageOpenFailed = 41;
        constexpr uint32 MessageReadFailed = 42;
        constexpr uint32 MessageUnmatchedBracket = 44;
        constexpr uint32 MessageDuplicateSection = 45;
        constexpr uint32 MessageNoEquals = 46;
        constexpr uint32 MessageKeyExpected = 47;
        constexpr uint32 MessageDuplicateKey = 48;

        struct Item
        {
            // The full dotted name, as built by parse: key "width" under "[Video]" is stored as
            // "Video.width".
            String name;
            String value;
        };

        // Names order by their UTF-16 units as unsigned values; a prefix comes first.
        bool NameLess(const String& a, const String& b)
        {
            // Upper case sorts before lower case: "Zoom" comes before "audio", since Z is 0x5A and
            // a is 0x61. The sort in parse and the search in getValue must both use this order, or
            // existing entries would not be found.
            return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](wchar_t x, wchar_t y) {
                return static_cast<uint16>(x) < static_cast<uint16>(y);
            });
        }
    }

    class INIReader::CINIReader
    {
    public:
        bool open(const String& path, bool trackFileChanges)
        {
            // Dropping the old table, path and watch first means that a failed open leaves nothing
            // from the previous file behind.
            close();
            TextReader reader(path);
            if (!reader.isOpened())
            {
                LogByIndex(LogLevel::Fail, MessageOpenFailed, path);
                return false;
            }
            if (trackFileChanges)
            {
                // The watch starts before parsing and is kept when parsing fails, so an owner can
                // still notice a later change to a malformed file and open it again.
                m_monitor.monitor(path);
            }
            if (!parse(reader))
            {
                // The entries read before the bad line are not kept: a failed reader answers none.
                m_items.clear();
                LogByIndex(LogLevel::Fail, MessageReadFailed, path);
                return false;
            }
            // Set only after a complete parse, so path() stays empty and isOpened() stays false
            // after either kind of failure.
            m_path = path;
            m_opened = true;
            return true;
        }

        void close()
        {
            m_items.clear();
            m_monitor.release();
            m_path.clear();
            m_opened = false;
        }

        bool isOpened() const { return m_opened; }
        const String& path() const { return m_path; }
        const FileMonitor& monitor() const { return m_monitor; }

        Optional<String> getValue(const String& name) const
        {
            // Finds the first entry not less than the wanted name. That may be a later name or the
            // end, hence the equality test that follows.
            const auto it = std::lower_bound(m_items.begin(), m_items.end(), name,
                                             [](const Item& item, const String& wanted) { return NameLess(item.name, wanted); });
            if (it == m_items.end() || it->name != name)
            {
                return none;
            }
            return it->value;
        }

    private:
        // One line at a time, counting every physical line from 1; stops at the first bad line.
        bool parse(TextReader& reader)
        {
            // Hashed, so that a file of many keys parses in time proportional to its length.
            std::unordered_set<std::wstring> sections;
            std::unordered_set<std::wstring> keys;
            String section;
            String line;
            for (uint32 number = 1; reader.readLine(line); ++number)
            {
                // Trimming comes first, so indented comments, headers and keys are recognised by
                // their first character. A ';' or '#' further along the line is ordinary text and
                // stays in the value.
                const String text = line.trimmed();
                if (text.empty() || text[0] == L';' || text[0] == L'#')
                {
                    continue;
                }
                if (text[0] == L'[')
                {
                    const std::size_t close = text.find(L']');
                    if (close == String::npos)
                    {
                        return fail(MessageUnmatchedBracket, reader, number);
                    }
                    // For "[ Video ] x", the characters between the brackets are taken and trimmed
                    // to "Video"; whatever follows the first ']' is ignored.
                    section = String(text.substr(1, close - 1)).trimmed();
                    if (!sections.insert(section).second)
                    {
                        return fail(MessageDuplicateSection, reader, number);
                    }
                    // Keys need to be unique only within their section, so "width" may appear
                    // under both "[Video]" and "[Window]".
                    keys.clear();
                    continue;
                }
                const std::size_t equals = text.find(L'=');
                if (equals == String::npos)
                {
                    return fail(MessageNoEquals, reader, number);
                }
                // The line is already trimmed, so an '=' at index 0 is the only way to have an
                // empty key.
                if (equals == 0)
                {
                    return fail(MessageKeyExpected, reader, number);
                }
                const String key = String(text.substr(0, equals)).trimmed();
                if (!keys.insert(key).second)
                {
                    return fail(MessageDuplicateKey, reader, number);
                }
                // Only the first '=' separates: "filter = a=b" gives key "filter" and value "a=b".
                // Nothing after the '=' gives an empty value, which is still an entry.
                const String value = String(text.substr(equals + 1)).trimmed();
                m_items.push_back({section.empty() ? key : section + L'.' + key, value});
            }
            std::sort(m_items.begin(), m_items.end(), [](const Item& a, const Item& b) { return NameLess(a.name, b.name); });
            return true;
        }

        // Returns false in every case, so parse can log and stop in one statement.
        static bool fail(uint32 message, const TextReader& reader, uint32 lineNumber)
        {
            LogByIndex(LogLevel::Fail, message, reader.path(), ToString(static_cast<int32>(lineNumber)));
            return false;
        }

        std::vector<Item> m_items;
        String m_path;
        // Watches the file when it was opened with change tracking; id 0 otherwise.
        FileMonitor m_monitor;
        bool m_opened = false;
    };

    INIReader::INIReader() : pImpl(std::make_shared<CINIReader>()) {}

    // The delegated constructor creates pImpl before the body uses it. The result of open is not
    // reported here; callers ask isOpened().
    INIReader::INIReader(const String& path, bool trackFileChanges) : INIReader()
    {
        pImpl->open(path, trackFileChanges);
    }

    bool INIReader::open(const String& path, bool trackFileChanges)
    {
        return pImpl->open(path, trackFileChanges);
    }

    bool INIReader::isOpened() const { return pImpl->isOpened(); }
    const String& INIReader::path() const { return pImpl->path(); }

    const FileMonitor& INIReader::monitor() const { return pImpl->monitor(); }

    Optional<String> INIReader::getValue(const String& name) const { return pImpl->getValue(name); }

    Optional<bool> INIReader::getOpt(const String& name) const
    {
        const Optional<String> value = getValue(name);
        return value ? ParseBool(*value) : Optional<bool>();
    }
}
