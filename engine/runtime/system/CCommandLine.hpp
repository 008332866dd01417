#pragma once
// The command-line component: complete once constructed, never changed.

#include "engine/runtime/system/IZarnetCommandLine.hpp"

namespace zarn
{
    class CCommandLine final : public IZarnetCommandLine
    {
    public:
        // Splits the process's command line (CommandLineToArgvW).
        CCommandLine();

        const std::vector<String>& args() const override { return m_args; }

    private:
        std::vector<String> m_args;
    };

    // The arguments of a command-line text as CommandLineToArgvW splits it; empty on failure.
    std::vector<String> SplitCommandLine(const wchar_t* commandLine);
}
