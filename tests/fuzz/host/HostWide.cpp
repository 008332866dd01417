// Two-byte versions of the C library's wide functions for the host build (see cwchar). Numbers are
// read and printed through the narrow functions: the engine's number texts are ASCII.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
    // The ASCII prefix of s as narrow text (a unit above 0x7F ends it; no number has one).
    std::string Narrow(const wchar_t* s)
    {
        std::string text;
        for (; *s && static_cast<unsigned>(*s) < 0x80; ++s)
        {
            text.push_back(static_cast<char>(*s));
        }
        return text;
    }

    // Parses a narrowed copy of s, then carries the stop position back to the wide text. Narrow
    // makes one char per wide unit, so offsets agree: for "42px" read stops after two chars and
    // *end becomes s + 2.
    template <class T, class F>
    T ReadNumber(const wchar_t* s, wchar_t** end, F read)
    {
        const std::string text = Narrow(s);
        char* stop = nullptr;
        const T value = read(text.c_str(), &stop);
        // A caller that does not want the stop position passes a null end, as with strtol.
        if (end)
        {
            *end = const_cast<wchar_t*>(s) + (stop - text.c_str());
        }
        return value;
    }
}

extern "C"
{
    // Counts two-byte units before the terminator, so a surrogate pair counts as 2.
    size_t zf_wcslen(const wchar_t* s)
    {
        size_t n = 0;
        while (s[n])
        {
            ++n;
        }
        return n;
    }

    // The limit is tested before s[n] is read, so text without a terminator is not read past limit
    // units.
    size_t zf_wcsnlen(const wchar_t* s, size_t limit)
    {
        size_t n = 0;
        while (n < limit && s[n])
        {
            ++n;
        }
        return n;
    }

    // Orders by unsigned unit value. The difference is looked for before the end, so a prefix
    // sorts first: "ab" against "abc" compares 0 with 'c' and gives -1.
    int zf_wcscmp(const wchar_t* a, const wchar_t* b)
    {
        for (;; ++a, ++b)
        {
            if (*a != *b)
            {
                return static_cast<unsigned>(*a) < static_cast<unsigned>(*b) ? -1 : 1;
            }
            if (*a == 0)
            {
                return 0;
            }
        }
    }

    // Like zf_wcscmp but over at most n units; equal text that ends earlier stops the loop, and n
    // of 0 gives 0.
    int zf_wcsncmp(const wchar_t* a, const wchar_t* b, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
        {
            if (a[i] != b[i])
            {
                return static_cast<unsigned>(a[i]) < static_cast<unsigned>(b[i]) ? -1 : 1;
            }
            if (a[i] == 0)
            {
                return 0;
            }
        }
        return 0;
    }

    // Unlike zf_wcsncmp, a zero unit does not end the comparison: all n units must be readable on
    // both sides unless a difference comes first.
    int zf_wmemcmp(const wchar_t* a, const wchar_t* b, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
        {
            if (a[i] != b[i])
            {
                return static_cast<unsigned>(a[i]) < static_cast<unsigned>(b[i]) ? -1 : 1;
            }
        }
        return 0;
    }

    // With n of 0 memcpy is not called, because it must not be given null pointers even for zero
    // bytes. The ranges must not overlap; zf_wmemmove is for those that may.
    wchar_t* zf_wmemcpy(wchar_t* d, const wchar_t* s, size_t n)
    {
        return n ? static_cast<wchar_t*>(std::memcpy(d, s, n * sizeof(wchar_t))) : d;
    }

    wchar_t* zf_wmemmove(wchar_t* d, const wchar_t* s, size_t n)
    {
        return n ? static_cast<wchar_t*>(std::memmove(d, s, n * sizeof(wchar_t))) : d;
    }

    wchar_t* zf_wmemset(wchar_t* d, wchar_t c, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
        {
            d[i] = c;
        }
        return d;
    }

    // The match is tested before the terminator, so searching for 0 returns a pointer to the
    // terminator and not null.
    wchar_t* zf_wcschr_(const wchar_t* s, wchar_t c)
    {
        for (;; ++s)
        {
            if (*s == c)
            {
                return const_cast<wchar_t*>(s);
            }
            if (*s == 0)
            {
                return nullptr;
            }
        }
    }

    // Searches exactly n units and passes over zeros, so the text needs no terminator.
    wchar_t* zf_wmemchr_(const wchar_t* s, wchar_t c, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
        {
            if (s[i] == c)
            {
                return const_cast<wchar_t*>(s + i);
            }
        }
        return nullptr;
    }

    // The lambda carries base, since ReadNumber hands its reader just the text and the stop
    // pointer. Overflow behaves as in strtol: the value is clamped and errno set to ERANGE.
    long zf_wcstol(const wchar_t* s, wchar_t** end, int base)
    {
        return ReadNumber<long>(s, end, [base](const char* t, char** e) { return std::strtol(t, e, base); });
    }

    unsigned long zf_wcstoul(const wchar_t* s, wchar_t** end, int base)
    {
        return ReadNumber<unsigned long>(s, end, [base](const char* t, char** e) { return std::strtoul(t, e, base); });
    }

    long long zf_wcstoll(const wchar_t* s, wchar_t** end, int base)
    {
        return ReadNumber<long long>(s, end, [base](const char* t, char** e) { return std::strtoll(t, e, base); });
    }

    unsigned long long zf_wcstoull(const wchar_t* s, wchar_t** end, int base)
    {
        return ReadNumber<unsigned long long>(s, end, [base](const char* t, char** e) { return std::strtoull(t, e, base); });
    }

    double zf_wcstod(const wchar_t* s, wchar_t** end)
    {
        return ReadNumber<double>(s, end, [](const char* t, char** e) { return std::strtod(t, e); });
    }

    float zf_wcstof(const wchar_t* s, wchar_t** end)
    {
        return ReadNumber<float>(s, end, [](const char* t, char** e) { return std::strtof(t, e); });
    }

    // Formats with the narrow printf: the engine's wide formats are numbers only ("%x", "%d", "%08X").
    int zf_vswprintf(wchar_t* d, size_t n, const wchar_t* format, va_list args)
    {
        const std::string narrowFormat = Narrow(format);
        char text[512];
        const int length = std::vsnprintf(text, sizeof(text), narrowFormat.c_str(), args);
        // The terminator needs room too, so a length equal to n already fails: n of 4 holds "123"
        // but not "1234". Text of 512 characters or more fails whatever n is, as it was cut in the
        // local buffer.
        if (length < 0 || static_cast<size_t>(length) >= n || static_cast<size_t>(length) >= sizeof(text))
        {
            // A failed call leaves an empty string where there is room for one, so d can still be
            // read as text.
            if (n)
            {
                d[0] = 0;
            }
            return -1;
        }
        // The bound is inclusive so that the terminator is copied as well. Going through unsigned
        // char keeps a byte above 0x7F from being sign-extended.
        for (int i = 0; i <= length; ++i)
        {
            d[i] = static_cast<unsigned char>(text[i]);
        }
        return length;
    }

    int zf_swprintf(wchar_t* d, size_t n, const wchar_t* format, ...)
    {
        va_list args;
        va_start(args, format);
        const int length = zf_vswprintf(d, n, format, args);
        va_end(args);
        return length;
    }
}
