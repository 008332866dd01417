/*
 * Tests pasting one image into another: which pixels are written, and what tinting does to them.
 * The tests call imageImpl::PasteInto with an explicit level to run each row loop whatever the
 * machine supports, and Image::pasteInto for the public route. Source pixels carry their own
 * coordinates, so a pixel that lands in the wrong place is recognisable. The tint tests fix the
 * one permitted difference between the loops: the integer loop truncates and the others round.
 */
#include <gtest/gtest.h>

#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/image/ImagePaste.hpp"
#include "tests/logic/graphics/ImageFixtures.hpp"

namespace zarn
{
    using namespace test;

    namespace
    {
        // The three row loops: integer, SSE3-level and SSE4.1-level.
        constexpr int32 Levels[] = {20, 30, 41};

        // Opaque pixels numbered by position: (x, y, 16 * x + y, 255).
        Image Numbered(int32 w, int32 h)
        {
            Image image(w, h);
            for (int32 y = 0; y < h; ++y)
            {
                for (int32 x = 0; x < w; ++x)
                {
                    // Pixel (2, 1) becomes (2, 1, 33, 255). The casts wrap above 255, but red and
                    // green alone keep pixels distinct up to 256 on a side.
                    image.at(x, y) = Color(static_cast<uint8>(x), static_cast<uint8>(y),
                                           static_cast<uint8>(16 * x + y), 255);
                }
            }
            return image;
        }
    }

    // Offsets cover partial overlap, edges that just touch and positions far outside, at each
    // level. Pixels outside the overlap must keep the background.
    TEST(ImagePaste, ClipsToTheDestination)
    {
        const Image src = Numbered(4, 4);
        const Color background(200, 200, 200, 200);
        const struct
        {
            Point pos;
        } cases[] = {{{-2, -2}}, {{4, 0}}, {{0, 4}}, {{-4, 0}}, {{1, 2}}, {{3, -3}}, {{0, 0}}, {{-100, 50}}};
        for (const auto& c : cases)
        {
            for (const int32 level : Levels)
            {
                // A fresh destination for each level, or pixels left by the previous loop could
                // hide a loop that writes nothing.
                Image dst(4, 4, background);
                // A tint of 255 in the four channels multiplies by 1, so the source must arrive
                // unchanged.
                imageImpl::PasteInto(src, dst, c.pos, Color(255, 255, 255, 255), level);
                for (int32 y = 0; y < 4; ++y)
                {
                    for (int32 x = 0; x < 4; ++x)
                    {
                        // Maps a destination pixel back to the source: with pos (1, 2),
                        // destination (3, 3) comes from source (2, 1). With (3, -3) a single pixel
                        // is covered, destination (3, 0) from source (0, 3).
                        const int32 sx = x - c.pos.x;
                        const int32 sy = y - c.pos.y;
                        const bool covered = 0 <= sx && sx < 4 && 0 <= sy && sy < 4;
                        EXPECT_EQ(dst.at(x, y), covered ? src.at(sx, sy) : background)
                            << "pos " << c.pos.x << "," << c.pos.y << " pixel " << x << "," << y;
                    }
                }
            }
        }
        // (-2, -2): the source's bottom-right 2 x 2 block lands in the top-left corner.
        Image dst(4, 4, background);
        src.pasteInto(dst, {-2, -2});
        EXPECT_EQ(dst.at(0, 0), src.at(2, 2));
        EXPECT_EQ(dst.at(1, 1), src.at(3, 3));
        EXPECT_EQ(dst.at(2, 2), background);
    }

    // At (-1, 3) the 5 x 2 source loses column 0 on the left and column 4 on the right, and fills
    // rows 3 and 4 of the destination.
    TEST(ImagePaste, DifferentSizesAndSelf)
    {
        const Image src = Numbered(5, 2);
        Image dst(3, 6, Color(0, 0, 0, 0));
        src.pasteInto(dst, {-1, 3});
        EXPECT_EQ(dst.at(0, 3), src.at(1, 0));
        EXPECT_EQ(dst.at(2, 4), src.at(3, 1));
        // Row 5 would need source row 2, which does not exist, so it keeps its old value.
        EXPECT_EQ(dst.at(0, 5), Color(0, 0, 0, 0));

        Image self = Numbered(3, 3);
        // Pasting an image into itself must do nothing. The zero tint makes a violation visible,
        // because a pixel that was written would turn to zero.
        self.pasteInto(self, {1, 1}, Color(0, 0, 0, 0));
        EXPECT_TRUE(SamePixels(self, Numbered(3, 3)));

        Image empty;
        // An empty destination is not grown to fit the source.
        src.pasteInto(empty, {0, 0});
        EXPECT_TRUE(empty.isEmpty());
    }

    // Gives separate expected values for the integer loop and for the other two. For example 200 x
    // 200 / 255 is 156.86, which truncates to 156 and rounds to 157, while 200 x 100 / 255 is
    // 78.43 and gives 78 in both.
    TEST(ImagePaste, TintArithmeticOfEachLoop)
    {
        const struct
        {
            Color src;
            Color tint;
            Color integer;  // level below 30: truncating, channels at 255 copied
            Color rounded;  // levels 30 and above: src x (tint / 255) rounded to nearest even
        } cases[] = {
            {{200, 100, 50, 255}, {128, 255, 255, 255}, {100, 100, 50, 255}, {100, 100, 50, 255}},
            {{255, 255, 255, 255}, {128, 255, 255, 255}, {128, 255, 255, 255}, {128, 255, 255, 255}},
            {{200, 200, 200, 200}, {200, 200, 200, 200}, {156, 156, 156, 156}, {157, 157, 157, 157}},
            // Only alpha tinted: the integer loop copies r, g, b; the others multiply them by 1.
            {{10, 20, 30, 200}, {255, 255, 255, 100}, {10, 20, 30, 78}, {10, 20, 30, 78}},
            // Opaque tint: the integer loop copies alpha.
            {{10, 20, 30, 201}, {51, 102, 0, 255}, {2, 8, 0, 201}, {2, 8, 0, 201}},
            {{1, 3, 5, 7}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
            // 255 x 0.5019608 is 128 in both; 64.75 and 1.51 truncate in one loop and round in the others.
            {{129, 255, 3, 255}, {128, 128, 128, 128}, {64, 128, 1, 128}, {65, 128, 2, 128}},
        };
        for (const auto& c : cases)
        {
            for (const int32 level : Levels)
            {
                const Image src(3, 2, c.src);
                Image dst(3, 2);
                imageImpl::PasteInto(src, dst, {0, 0}, c.tint, level);
                // Level 20 takes the truncated value; 30 and 41 share the rounded one.
                const Color expected = level < 30 ? c.integer : c.rounded;
                // The image is 3 x 2, so six equal pixels also show that no pixel was left out.
                EXPECT_EQ(dst.pixels(), std::vector<Color>(6, expected))
                    << "level " << level << " src " << testing::PrintToString(c.src) << " tint "
                    << testing::PrintToString(c.tint);
            }
        }
    }

    // Uses noise to reach many channel values, with tints that change one channel, all four, or
    // alpha alone.
    TEST(ImagePaste, SingleAndDoubleLoopsAgreeWithinOne)
    {
        const Image src = NoiseImage(37, 5, 11);
        for (const Color tint : {Color(128, 255, 255, 255), Color(17, 99, 240, 3), Color(255, 255, 255, 254)})
        {
            Image byInteger(37, 5), bySSE3(37, 5), bySSE41(37, 5);
            imageImpl::PasteInto(src, byInteger, {0, 0}, tint, 20);
            imageImpl::PasteInto(src, bySSE3, {0, 0}, tint, 30);
            // Level 42 lies above the values in Levels and still has to give exactly the result of
            // level 30.
            imageImpl::PasteInto(src, bySSE41, {0, 0}, tint, 42);
            EXPECT_TRUE(SamePixels(bySSE3, bySSE41));
            // Truncating and rounding the same product differ by 1 at most: 64.75 becomes 64 or
            // 65.
            EXPECT_LE(Compare(byInteger, bySSE3).maximum, 1);
        }
        EXPECT_EQ(imageImpl::CurrentSSELevel(), 20); // no registry in this test
    }
}
