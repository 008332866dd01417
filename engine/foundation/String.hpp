#pragma once
// The engine's text type: UTF-16 code units with value semantics, and its
// non-owning view. Lengths, positions and counts are in code units; a
// surrogate pair counts as two.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "engine/foundation/Types.hpp"

namespace zarn
{
    class String;

    // Non-owning view of UTF-16 text; the viewed text must outlive the view.
    class StringView
    {
    public:
        constexpr StringView() noexcept = default;

        // A null pointer or an empty text gives length 0 (the pointer is kept as given).
        constexpr StringView(const wchar_t* text) noexcept
            : m_data(text), m_length(text ? static_cast<uint32>(std::char_traits<wchar_t>::length(text)) : 0)
        {
        }

        constexpr StringView(const wchar_t* data, uint32 length) noexcept
            : m_data(data), m_length(length)
        {
        }

        StringView(const String& text) noexcept;

        constexpr const wchar_t* data() const noexcept { return m_data; }
        constexpr uint32 length() const noexcept { return m_length; }
        constexpr uint32 size() const noexcept { return m_length; }
        constexpr bool empty() const noexcept { return m_length == 0; }
        constexpr const wchar_t* begin() const noexcept { return m_data; }
        constexpr const wchar_t* end() const noexcept { return m_data + m_length; }
        constexpr wchar_t operator[](uint32 index) const noexcept { return m_data[index]; }

        constexpr std::wstring_view view() const noexcept
        {
            return m_length ? std::wstring_view(m_data, m_length) : std::wstring_view();
        }

    private:
        const wchar_t* m_data = nullptr;
        uint32 m_length = 0;
    };

    // A standard wide string plus the engine's own operations; no extra members.
    // Every operation below returns a new String and leaves the source unchanged.
    class String : public std::wstring
    {
    public:
        using std::wstring::basic_string;
        using std::wstring::operator=;

        String() = default;
        String(const std::wstring& text) : std::wstring(text) {}
        String(std::wstring&& text) noexcept : std::wstring(std::move(text)) {}
        explicit String(StringView text) : std::wstring(text.data(), text.length()) {}

        // Whether the text begins with v; an empty view gives true.
        bool startsWith(StringView v) const noexcept;

        // Whether the text ends with v; an empty view gives true.
        bool endsWith(StringView v) const noexcept;

        // Occurrences of v, overlapping ones included; an empty view gives length().
        uint32 count(StringView v) const noexcept;

        // ASCII letters only; every other unit is kept.
        String lowercased() const;
        String uppercased() const;

        // Without leading and trailing units for which IsTrimmable holds.
        String trimmed() const;

        // (width - length) copies of fill in front when shorter than width.
        String paddedLeft(uint32 width, wchar_t fill) const;

        String replaced(wchar_t from, wchar_t to) const;

        // Non-overlapping occurrences of search, left to right; an empty search gives the text unchanged.
        String replaced(const String& search, const String& replacement) const;

        // Without the units for which predicate holds; an empty callable throws std::bad_function_call.
        String removed_if(const std::function<bool(wchar_t)>& predicate) const;

        // A line feed before every unit that would start column width; carriage returns are dropped.
        String hardWrapped(uint32 width) const;

        // The text in the calling thread's ANSI code page (see Narrow).
        std::string narrow() const;
    };

    inline StringView::StringView(const String& text) noexcept
        : m_data(text.data()), m_length(static_cast<uint32>(text.size()))
    {
    }

    // True for the C0 controls and space (<= 0x20) and for DEL and the C1 controls (0x7F-0x9F).
    constexpr bool IsTrimmable(uint32 unit) noexcept
    {
        return unit <= 0x20 || (0x7F <= unit && unit <= 0x9F);
    }

    String operator+(const String& text, wchar_t unit);
    String operator+(wchar_t unit, const String& text);
    String operator+(const String& a, const String& b);
    String operator+(const String& a, const wchar_t* b);
    String operator+(const wchar_t* a, const String& b);
    String operator+(const String& a, const std::wstring& b);
    String operator+(const std::wstring& a, const String& b);
    // Rvalue forms so that a temporary std::wstring does not make std's operators an equal match.
    String operator+(const String& a, std::wstring&& b);
    String operator+(std::wstring&& a, const String& b);
}

template <>
struct std::hash<zarn::String>
{
    std::size_t operator()(const zarn::String& text) const noexcept
    {
        return std::hash<std::wstring_view>()(std::wstring_view(text));
    }
};
