/*
 * Searches, trims, pads, wraps and joins wide text one code unit at a time. Prefix, suffix and
 * counting operations look through std::wstring_view, so they copy no text. Methods that produce
 * text either copy the source and edit units in place or append pieces to a fresh String. The
 * operator+ overloads accept mixes of String, std::wstring, pointers and single units and return
 * String, so chained sums keep the engine's type. Conversion to bytes is left to Narrow.
 */
#include "engine/foundation/String.hpp"

#include <algorithm>

#include "engine/foundation/TextConversion.hpp"

namespace zarn
{
    bool String::startsWith(StringView v) const noexcept
    {
        if (v.length() > size())
        {
            return false;
        }
        return std::wstring_view(*this).substr(0, v.length()) == v.view();
    }

    bool String::endsWith(StringView v) const noexcept
    {
        // Keeps size() - v.length() below from wrapping around. A wrapped position would make
        // substr throw, and an exception leaving a noexcept function ends the program.
        if (v.length() > size())
        {
            return false;
        }
        return std::wstring_view(*this).substr(size() - v.length()) == v.view();
    }

    // Restarts the search one unit after each match, which is what lets overlapping matches count:
    // "aa" in "aaa" is found at 0 and 1, giving 2. An empty view in "ab" matches at 0, 1 and 2,
    // and the last of these is taken off again, giving 2.
    uint32 String::count(StringView v) const noexcept
    {
        const std::wstring_view text(*this);
        uint32 n = 0;
        std::size_t pos = 0;
        for (;;)
        {
            const std::size_t match = text.find(v.view(), pos);
            if (match == std::wstring_view::npos)
            {
                return n;
            }
            ++n;
            // Only an empty view can match at the very end; that match is not counted.
            if (match == text.size())
            {
                return n - 1;
            }
            // Stays within the text, because a match at text.size() has already returned above.
            pos = match + 1;
        }
    }

    String String::lowercased() const
    {
        String result(*this);
        for (wchar_t& unit : result)
        {
            // A plain range test rather than a library call, so the result does not depend on the
            // locale.
            if (L'A' <= unit && unit <= L'Z')
            {
                unit = static_cast<wchar_t>(unit + (L'a' - L'A'));
            }
        }
        return result;
    }

    String String::uppercased() const
    {
        String result(*this);
        for (wchar_t& unit : result)
        {
            if (L'a' <= unit && unit <= L'z')
            {
                unit = static_cast<wchar_t>(unit - (L'a' - L'A'));
            }
        }
        return result;
    }

    String String::trimmed() const
    {
        std::size_t first = 0;
        while (first < size() && IsTrimmable((*this)[first]))
        {
            ++first;
        }
        // Text made up of trimmable units, or empty text, leaves here. The backward loop below
        // relies on this: it has no bounds check and stops because at least one unit is kept.
        if (first == size())
        {
            return String();
        }
        std::size_t last = size();
        while (IsTrimmable((*this)[last - 1]))
        {
            --last;
        }
        // For " ab " first is 1 and last is 3, so two units are taken from position 1.
        return String(substr(first, last - first));
    }

    String String::paddedLeft(uint32 width, wchar_t fill) const
    {
        // Also guards the unsigned subtraction below, which would wrap for text longer than width.
        // With width 3 and fill '0', "7" gets two fill units and becomes "007".
        if (size() >= width)
        {
            return *this;
        }
        String result(width - size(), fill);
        result.append(*this);
        return result;
    }

    String String::replaced(wchar_t from, wchar_t to) const
    {
        String result(*this);
        std::replace(result.begin(), result.end(), from, to);
        return result;
    }

    String String::replaced(const String& search, const String& replacement) const
    {
        // An empty search text would match at every position without ever moving on.
        if (search.empty())
        {
            return *this;
        }
        String result;
        // With a replacement at least as long as the search text, the result cannot be shorter
        // than the source, so its size is a sound minimum to reserve.
        if (replacement.size() >= search.size())
        {
            result.reserve(size());
        }
        std::size_t pos = 0;
        for (;;)
        {
            const std::size_t match = find(search, pos);
            if (match == npos)
            {
                break;
            }
            result.append(*this, pos, match - pos);
            result.append(replacement);
            // Searching goes on in the source, behind the match, so inserted text is never
            // searched itself. Replacing "a" by "aa" in "aba" therefore ends, with "aabaa".
            pos = match + search.size();
        }
        // Appends what follows the last match, or the whole text when there was none. If the last
        // match ended the text, pos equals size() and nothing is added.
        result.append(*this, pos, npos);
        return result;
    }

    String String::removed_if(const std::function<bool(wchar_t)>& predicate) const
    {
        String result;
        for (const wchar_t unit : *this)
        {
            if (!predicate(unit))
            {
                result.push_back(unit);
            }
        }
        return result;
    }

    String String::hardWrapped(uint32 width) const
    {
        String result;
        result.reserve(size());
        uint32 column = 0;
        for (const wchar_t unit : *this)
        {
            if (unit == L'\n')
            {
                result.push_back(unit);
                column = 0;
            }
            else if (unit != L'\r')
            {
                // The test comes before the unit is written, so a line of exactly width units gets
                // no break after it. With width 2, "abcde" becomes "ab", "cd" and "e" on three
                // lines. Width 0 puts a line feed before each unit that is kept.
                if (column >= width)
                {
                    result.push_back(L'\n');
                    column = 0;
                }
                result.push_back(unit);
                ++column;
            }
        }
        return result;
    }

    std::string String::narrow() const
    {
        return Narrow(data(), size());
    }

    String operator+(const String& text, wchar_t unit)
    {
        String result;
        result.reserve(text.size() + 1);
        result.append(text);
        result.push_back(unit);
        return result;
    }

    String operator+(wchar_t unit, const String& text)
    {
        String result;
        result.reserve(text.size() + 1);
        result.push_back(unit);
        result.append(text);
        return result;
    }

    String operator+(const String& a, const String& b)
    {
        String result;
        result.reserve(a.size() + b.size());
        result.append(a);
        result.append(b);
        return result;
    }

    String operator+(const String& a, const wchar_t* b)
    {
        String result(a);
        result.append(b);
        return result;
    }

    String operator+(const wchar_t* a, const String& b)
    {
        String result(a);
        result.append(b);
        return result;
    }

    String operator+(const String& a, const std::wstring& b)
    {
        String result;
        result.reserve(a.size() + b.size());
        result.append(a);
        result.append(b);
        return result;
    }

    String operator+(const std::wstring& a, const String& b)
    {
        String result;
        result.reserve(a.size() + b.size());
        result.append(a);
        result.append(b);
        return result;
    }

    String operator+(const String& a, std::wstring&& b)
    {
        // Ends up in the const std::wstring& overload above, so the characters are copied and the
        // temporary's buffer is not reused.
        return a + static_cast<const std::wstring&>(b);
    }

    String operator+(std::wstring&& a, const String& b)
    {
        return static_cast<const std::wstring&>(a) + b;
    }
}
