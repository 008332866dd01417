#pragma once
// The command-line component (registry slot 0): the process's arguments, split once.

#include <vector>

#include "engine/foundation/String.hpp"

namespace zarn
{
    class IZarnetCommandLine
    {
    public:
        virtual ~IZarnetCommandLine() = default;

        // One element per argument in order; element 0 is the program as the command line
        // names it. Empty when the command line could not be split.
        virtual const std::vector<String>& args() const = 0;
    };
}
