/*
 * Builds the closing part of an HTML document as one string: an entry for the engine, one for its
 * companion framework, then one for each licence record. Each record's text is split into lines,
 * which serve twice: they are searched for rights notices to show under the heading, and then
 * printed in full. The page opens no html or body element but closes both, so it has to come last
 * in a document that has already opened them.
 */
#include "engine/foundation/LicencePage.hpp"

#include <string>
#include <vector>

#include "engine/foundation/StringUtility.hpp"
#include "engine/foundation/TextConversion.hpp"

namespace zarn
{
    namespace
    {
        // Libraries that stand in for the ones the engine was designed around.
        struct Substitute
        {
            // Compared exactly, case included, with the record's name; an entry spelt differently
            // would simply never show its note.
            const char* name;
            const wchar_t* note;
        };

        constexpr Substitute Substitutes[] = {
            {"zbar", L"QR-code detection and decoding, in place of quirc"},
            {"miniz", L"ZIP reading, the copy of miniz carried in the assimp sources"},
            {"poly2tri", L"Constrained Delaunay triangulation, the copy of poly2tri carried in the assimp sources"},
        };

        // Notices of one entry shown at most; the full text follows anyway.
        constexpr std::size_t MaxNotices = 6;

        // Splits at LF and drops each CR, so both line-end styles give the same result. Blank
        // lines inside the text are kept: "a\r\n\r\nb\n\n" gives "a", "" and "b".
        std::vector<String> Lines(const String& text)
        {
            std::vector<String> lines;
            String line;
            for (const wchar_t unit : text)
            {
                if (unit == L'\n')
                {
                    lines.push_back(line);
                    line.clear();
                }
                else if (unit != L'\r')
                {
                    line += unit;
                }
            }
            // The last line may lack a line break and would otherwise be lost.
            if (!line.empty())
            {
                lines.push_back(line);
            }
            // Blank lines at the end carry nothing.
            while (!lines.empty() && lines.back().trimmed().empty())
            {
                lines.pop_back();
            }
            return lines;
        }

        // A rights notice of the library: "Copyright", "(C)" or "©" followed by a year, as in
        // "Copyright (c) 2012 - present, ..." or "(C) 1995-2022 ..."; prose that merely
        // speaks of copyright, templates ("Copyright [yyyy]") and the licence's own notice
        // (the Free Software Foundation's) are not.
        bool IsNotice(const String& line)
        {
            // Lower-casing lets one comparison cover "(C)" and "(c)"; the caller shows the line in
            // its original case.
            String rest = line.trimmed().lowercased();
            if (rest.find(L"free software foundation") != String::npos)
            {
                return false;
            }
            bool marked = false;
            if (rest.startsWith(L"copyright"))
            {
                rest = String(rest.substr(9)).trimmed();
                marked = true;
            }
            if (rest.startsWith(L"(c)"))
            {
                rest = String(rest.substr(3)).trimmed();
                marked = true;
            }
            else if (rest.startsWith(L"\u00a9"))
            {
                rest = String(rest.substr(1)).trimmed();
                marked = true;
            }
            return marked && !rest.empty() && L'0' <= rest[0] && rest[0] <= L'9';
        }

        // The text is escaped but the class name is written as it stands, so cssClass must be a
        // plain literal.
        void AppendParagraph(String& page, const wchar_t* cssClass, const String& text)
        {
            page += L"<p class=\"";
            page += cssClass;
            page += L"\">";
            page += EscapeHTML(text);
            page += L"</p>\n";
        }

        // Class c0 is the heading, c1 a notice and c2 the licence text. An empty licence list
        // leaves out the c2 paragraph, as for the two entries without a record.
        void AppendEntry(String& page, const String& heading, const std::vector<String>& notices,
                         const std::vector<String>& licenceLines)
        {
            AppendParagraph(page, L"c0", heading);
            for (const String& notice : notices)
            {
                AppendParagraph(page, L"c1", notice);
            }
            if (!licenceLines.empty())
            {
                page += L"<p class=\"c2\">";
                for (const String& line : licenceLines)
                {
                    page += EscapeHTML(line);
                    page += L"<br>\n";
                }
                page += L"</p>\n";
            }
            page += L"<br>\n";
        }

        // Null means that the library has no note, and the caller then adds none.
        const wchar_t* SubstituteNote(const std::string& name)
        {
            for (const Substitute& substitute : Substitutes)
            {
                if (name == substitute.name)
                {
                    return substitute.note;
                }
            }
            return nullptr;
        }
    }

    String LicencePage()
    {
        String page = L"\n<br>\n";
        AppendEntry(page, L"Zarnet Engine version August 2016 v2 (" + FromUTF8(BuildArchitecture) + L")",
                    {L"Copyright (c) the Zarnet Engine developers"}, {});
        AppendEntry(page, L"Bramblekit", {L"The companion framework of Zarnet Engine"}, {});

        for (std::size_t i = 0; i < LicenceRecordCount; ++i)
        {
            const LicenceRecord& record = LicenceRecords[i];
            const std::vector<String> lines = Lines(FromUTF8(record.text));

            std::vector<String> notices;
            // The note goes in first and counts towards MaxNotices, so a library with one shows at
            // most five notices found in its text.
            if (const wchar_t* note = SubstituteNote(record.name))
            {
                notices.emplace_back(note);
            }
            for (const String& line : lines)
            {
                if (notices.size() < MaxNotices && IsNotice(line))
                {
                    notices.push_back(line.trimmed());
                }
            }
            // Added after the limit was applied, so the licence name appears even when six notices
            // are already there.
            notices.push_back(L"License: " + FromUTF8(record.licence));

            AppendEntry(page, FromUTF8(record.name) + L' ' + FromUTF8(record.version), notices, lines);
        }
        page += L"</body>\n</html>";
        return page;
    }
}
