// The command line: split as the platform splits it, element 0 the program.

#include <windows.h>

#include <vector>

#include <gtest/gtest.h>

#include "engine/runtime/system/CCommandLine.hpp"
#include "tests/logic/foundation/TestPrinters.hpp"

using namespace zarn;

// Checks SplitCommandLine against argument lists written by hand, then takes it as the reference
// for what a CCommandLine built in this process holds.
TEST(CommandLine, SplitsLikeThePlatform)
{
    struct Case
    {
        const wchar_t* line;
        std::vector<String> args;
    };
    // Two spaces between arguments make no empty argument; only the quoted pair in the last row
    // does. A backslash before a quote keeps the quote as a character.
    const Case cases[] = {
        {L"game.exe", {L"game.exe"}},
        {L"\"C:/Program Files/game.exe\" save.bin", {L"C:/Program Files/game.exe", L"save.bin"}},
        {L"game.exe  \"a b\"  c\\\"d", {L"game.exe", L"a b", L"c\"d"}},
        {L"game.exe \"\"", {L"game.exe", L""}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(SplitCommandLine(c.line), c.args);
    }
}

TEST(CommandLine, HoldsTheProcessArguments)
{
    const CCommandLine commandLine;
    const std::vector<String>& args = commandLine.args();
    ASSERT_FALSE(args.empty());
    EXPECT_NE(args[0].find(L"zarnet_logic_tests"), String::npos);
    EXPECT_EQ(args, SplitCommandLine(::GetCommandLineW()));
}
