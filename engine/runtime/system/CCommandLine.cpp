/*
 * Splits the process's command line into a list of strings once, when the component is
 * constructed; a failed split leaves the list empty.
 */
#include <windows.h>
#include <shellapi.h>

#include "engine/runtime/system/CCommandLine.hpp"

namespace zarn
{
    std::vector<String> SplitCommandLine(const wchar_t* commandLine)
    {
        std::vector<String> args;
        int count = 0;
        // The result is one block owned by this function, so it goes back through LocalFree once
        // its strings are read.
        wchar_t** list = ::CommandLineToArgvW(commandLine, &count);
        if (!list)
        {
            return args;
        }
        args.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
        {
            args.emplace_back(list[i]);
        }
        ::LocalFree(list);
        return args;
    }

    CCommandLine::CCommandLine() : m_args(SplitCommandLine(::GetCommandLineW())) {}
}
