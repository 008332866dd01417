#pragma once
// The log lines a 3D renderer writes for light indices it refuses.

#include <gtest/gtest.h>

#include <cstddef>

#include "tests/logic/foundation/StreamFixtures.hpp"

namespace zarn::test
{
    // The captured lines are sets refusals of setLight with setText, then those of getLight with
    // getText, each an error.
    inline void ExpectLightRefusals(const LogCapture& log, std::size_t sets, const wchar_t* setText,
                                    std::size_t gets, const wchar_t* getText)
    {
        ASSERT_EQ(log.entries.size(), sets + gets);
        for (std::size_t i = 0; i < log.entries.size(); ++i)
        {
            EXPECT_EQ(log.entries[i].level, LogLevel::Error) << i;
            EXPECT_EQ(log.entries[i].text, i < sets ? setText : getText) << i;
        }
    }
}
