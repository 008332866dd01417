#pragma once
// Included first in every engine file of the host build (-include). The engine's text is UTF-16 in
// a two-byte wchar_t (-fshort-wchar); the C library's wide functions take four-byte units, so the
// names the standard library and the engine call are routed to two-byte versions (HostWide.cpp)
// by the cwchar beside this file, which the standard headers include.

#include <cwchar>

// The few functions of Microsoft's C runtime the readers call.
#include <cstdio>

// The C runtime locale's code page: the engine's entry point sets "japanese" (932).
inline unsigned ___lc_codepage_func() { return 932; }
inline long long _ftelli64(std::FILE* file) { return ftello(file); }
inline int _fseeki64(std::FILE* file, long long offset, int origin) { return fseeko(file, offset, origin); }
std::FILE* _wfopen(const wchar_t* path, const wchar_t* mode);

// std::filesystem takes wide paths through the C library's four-byte conversion: the engine's
// two-byte paths go through UTF-8 here instead, as Windows' own paths would reach the file system.
#include <filesystem>
#include <string>

namespace zarn::host
{
    std::string PathBytes(const wchar_t* first, const wchar_t* last);
}

template <>
inline auto std::filesystem::path::_S_convert<wchar_t>(const wchar_t* first, const wchar_t* last)
{
    return zarn::host::PathBytes(first, last);
}
