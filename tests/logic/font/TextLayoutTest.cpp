#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "engine/graphics/font/TextLayout.hpp"

namespace zarn
{
    namespace
    {
        // A made-up font: letters 10 wide with an advance of 12, starting 1 right of the pen;
        // a space advances 5 and has no bitmap; 'W' is wider; 'j' starts 2 left of the pen.
        LayoutGlyph Glyph(wchar_t ch)
        {
            switch (ch)
            {
            case L' ':
                return {1, 1, 0, 0, 5, 0, false};
            case L'W':
                return {18, 20, 1, 3, 20, 1, true};
            case L'j':
                return {6, 24, -2, 6, 5, 1, true};
            default:
                return {10, 20, 1, 3, 12, 1, true};
            }
        }

        const auto Font = [](wchar_t ch) { return Glyph(ch); };

        struct Placed
        {
            wchar_t ch;
            int32 x;
            int32 y;
            friend bool operator==(const Placed&, const Placed&) = default;
        };

        // Where each glyph's box starts, relative to the text's position.
        std::vector<Placed> Places(StringView text, int32 lineHeight, int32 tabWidth)
        {
            std::vector<Placed> places;
            LayOutText(text, lineHeight, tabWidth, Font,
                       [&](uint32, wchar_t ch, const LayoutGlyph& glyph, int32 pen, int32 lineTop) {
                           places.push_back({ch, pen + glyph.offsetX, lineTop + glyph.offsetY});
                       });
            return places;
        }

        TextExtent Measure(StringView text, int32 tabWidth = 40)
        {
            return MeasureText(text, 30, tabWidth, Font);
        }

        std::ostream& operator<<(std::ostream& out, const Placed& p)
        {
            return out << "{" << static_cast<int>(p.ch) << ", " << p.x << ", " << p.y << "}";
        }
    }

    TEST(TextLayoutTest, LinesAreCountedWhenACharacterFollowsTheNewLine)
    {
        const struct
        {
            const wchar_t* text;
            int32 lines;
        } cases[] = {
            {L"", 1}, {L"A", 1}, {L"A\n", 1}, {L"A\nB", 2}, {L"A\n\n", 2}, {L"\nA", 2}, {L"A\nB\nC\n", 3},
        };
        for (const auto& c : cases)
        {
            EXPECT_EQ(Measure(c.text).lines, c.lines) << static_cast<int>(wcslen(c.text));
        }
        EXPECT_EQ(LineHeight(25, 1.5), 37);
        EXPECT_EQ(LineHeight(25, 0.99), 24);
    }

    TEST(TextLayoutTest, FirstGlyphOfEachLineStartsItsInkAtTheStart)
    {
        EXPECT_EQ(Places(L"AB\njA", 30, 40),
                  (std::vector<Placed>{{L'A', 0, 3}, {L'B', 12, 3}, {L'j', 0, 36}, {L'A', 8, 33}}));
        // A space at the start of a line moves the pen; the letter after it keeps its own offset.
        EXPECT_EQ(Places(L" A", 30, 40), (std::vector<Placed>{{L'A', 6, 3}}));
    }

    // The width is the ink's extent: the pen distance less the last glyph's right-side bearing.
    TEST(TextLayoutTest, MeasuredWidth)
    {
        const struct
        {
            const wchar_t* text;
            int32 width;
        } cases[] = {
            {L"", 0},
            {L"A", 10},        // -1 + 12 - 1
            {L"AB", 22},       // -1 + 24 - 1
            {L"A ", 15},       // a space adds its whole advance
            {L"   ", 15},      // spaces only: the sum of the advances
            {L"W\nAB", 22},    // the widest line
            {L"AB\nW", 22},
            {L"A\x01\x08\x1f\x7f\x9f", 10}, // control characters neither draw nor move
            {L"\tA", 51},      // 40 + 12 - 1: no shift away from the line's start
            {L"A\t", 40},      // after a tab, the pen distance itself
        };
        for (const auto& c : cases)
        {
            EXPECT_EQ(Measure(c.text).width, c.width) << static_cast<int>(wcslen(c.text));
        }
        EXPECT_EQ(Places(L"A\x01\x1f" L"B", 30, 40), (std::vector<Placed>{{L'A', 0, 3}, {L'B', 12, 3}}));
    }

    TEST(TextLayoutTest, TabStops)
    {
        EXPECT_EQ(TabWidth(Font), 40);
        const struct
        {
            int32 distance;
            int32 stop;
        } cases[] = {{0, 40}, {1, 40}, {39, 40}, {40, 80}, {41, 80}, {-1, 40}};
        for (const auto& c : cases)
        {
            EXPECT_EQ(NextTabStop(c.distance, 40), c.stop) << c.distance;
        }
        // A tab at the start advances exactly one stop; a tab at a stop goes to the next.
        EXPECT_EQ(Places(L"\tA", 30, 40), (std::vector<Placed>{{L'A', 41, 3}}));
        EXPECT_EQ(Places(L"\t\tA", 30, 40), (std::vector<Placed>{{L'A', 81, 3}}));
        EXPECT_EQ(Places(L"AAA\tA", 30, 40).back(), (Placed{L'A', 41, 3}));

        // A font whose space has no width has no tab stops: nothing divides by zero.
        const auto noSpace = [](wchar_t ch) { return ch == L' ' ? LayoutGlyph{} : Glyph(ch); };
        EXPECT_EQ(TabWidth(noSpace), 0);
        EXPECT_EQ(NextTabStop(17, 0), 17);
        EXPECT_EQ(MeasureText(L"A\tA", 30, 0, noSpace).width, 22);
        EXPECT_EQ(FitLength(L"\t\tAB", 100.0, 0, noSpace), 4);
    }

    TEST(TextLayoutTest, FitLength)
    {
        // Advances ending at 10, 20 and 31.
        const auto font = [](wchar_t ch) {
            return LayoutGlyph{8, 10, 0, 0, ch == L'c' ? 11 : 10, 2, true};
        };
        const struct
        {
            const wchar_t* text;
            double width;
            int32 count;
        } cases[] = {
            {L"abc", 30.0, 2},
            {L"abc", 31.0, 3},
            {L"abc", 1000.0, 3},
            {L"abc", 0.0, 0},
            {L"abc", 9.5, 0},
            {L"abc", 10.0, 1},
            {L"ab\nab", 1000.0, 3},
            {L"a\x01\x02" L"b", 20.0, 4},
            {L"\tb", 50.0, 2},
            {L"\tb", 49.0, 1},
            {L"", 10.0, 0},
        };
        for (const auto& c : cases)
        {
            EXPECT_EQ(FitLength(c.text, c.width, 40, font), c.count) << c.width << " " << static_cast<int>(wcslen(c.text));
        }
    }

    TEST(TextLayoutTest, CachedGlyphsLayOutByTheirOwnMetrics)
    {
        const GlyphInfo space{100, 200, 1, 1, 20, 0, 6, 0};
        const GlyphInfo letter{0, 0, 9, 14, 4, 120, 11, 1};
        const LayoutGlyph a = ToLayoutGlyph(space);
        const LayoutGlyph b = ToLayoutGlyph(letter);
        EXPECT_FALSE(a.hasBitmap);
        EXPECT_EQ(a.advance, 6);
        EXPECT_TRUE(b.hasBitmap);
        EXPECT_EQ(b.bearing, 11 - 9 - 1);
        EXPECT_EQ(b.offsetY, 4);
        EXPECT_TRUE(IsPrintableUnit(L' '));
        EXPECT_TRUE(IsPrintableUnit(0xA0));
        EXPECT_TRUE(IsPrintableUnit(0x3042));
        EXPECT_FALSE(IsPrintableUnit(0x1F));
        EXPECT_FALSE(IsPrintableUnit(0x7F));
        EXPECT_FALSE(IsPrintableUnit(0x9F));
    }
}
