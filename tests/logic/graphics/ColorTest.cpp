/*
 * Checks that 8-bit colours, their packed word and floating-point colours convert into each other
 * exactly, including values out of range.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/graphics/Color.hpp"
#include "tests/logic/graphics/ImageFixtures.hpp"

namespace zarn
{
    TEST(Color, ConstructorsAndWord)
    {
        EXPECT_EQ(Color(1, 2, 3, 4), (Color{1, 2, 3, 4}));
        EXPECT_EQ(Color(7), Color(7, 7, 7, 255));
        EXPECT_EQ(Color(7, 9), Color(7, 7, 7, 9));
        EXPECT_EQ(Color(), Color(0, 0, 0, 0));
        // Memory order R, G, B, A: read little-endian the word is 0xAABBGGRR.
        EXPECT_EQ(Color(0x11, 0x22, 0x33, 0x44).asUint32(), 0x44332211u);
        EXPECT_EQ(Color(255, 255, 255, 255).asUint32(), OpaqueWhiteWord);
        const Color c(0x11, 0x22, 0x33, 0x44);
        uint32 word;
        std::memcpy(&word, &c, 4);
        EXPECT_EQ(word, 0x44332211u);
    }

    TEST(Color, ChannelsFromDoubles)
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const struct
        {
            // Channels are scaled by 255 and rounded to nearest: 0.5 gives 127.5 and so 128,
            // 0.0019 gives 0.48 and so 0, 0.002 gives 0.51 and so 1. Values outside 0 to 1 are
            // clamped, and NaN becomes 0.
            double in;
            uint8 out;
        } cases[] = {
            {1.2, 255},   {1.0, 255},          {0.999, 255},         {0.5, 128},        {0.0019, 0},
            {0.002, 1},   {1.0 / 255.0, 1},    {254.4 / 255.0, 254}, {-0.1, 0},         {0.0, 0},
            {nan, 0},     {std::numeric_limits<double>::infinity(), 255},
            {-std::numeric_limits<double>::infinity(), 0},
        };
        for (const auto& c : cases)
        {
            EXPECT_EQ(ToColorChannel(c.in), c.out) << c.in;
        }
        EXPECT_EQ(Color(ColorF(1.2, -0.1, 0.5, 0.999)), Color(255, 0, 128, 255));
        EXPECT_EQ(ColorF(1.2, -0.1, 0.5, 0.999).toColor(), Color(255, 0, 128, 255));
    }

    TEST(Color, RoundTripThroughDoubles)
    {
        EXPECT_EQ(ColorF(Color(255, 0, 51, 102)), ColorF(1.0, 0.0, 0.2, 0.4));
        for (int v = 0; v < 256; ++v)
        {
            // Red and green run through all 256 values in opposite directions. A conversion that
            // cut off instead of rounding could lose one wherever v / 255 * 255 lands just below
            // v.
            const Color c(static_cast<uint8>(v), static_cast<uint8>(255 - v), static_cast<uint8>(v / 2), 255);
            EXPECT_EQ(Color(ColorF(c)), c);
        }
    }
}
