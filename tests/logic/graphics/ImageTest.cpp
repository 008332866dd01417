/*
 * Tests the image container itself: sizes, the flat row-by-row pixel order, and the operations
 * that rearrange or paint pixels. Numbered images give each position its own colour, so a moved
 * pixel can be traced to its origin. Sizes out of range lead to an empty image and not to an
 * exception, and the tests repeat that for construction, resizing and painting. The last test ties
 * an empty image to failing saves and empty encodings.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/foundation/FileSystem.hpp"
#include "engine/graphics/image/Image.hpp"
#include "tests/logic/graphics/ImageFixtures.hpp"

namespace zarn
{
    using namespace test;

    namespace
    {
        // A w x h image whose pixel (x, y) is (x, y, x + 10 * y, 255).
        Image Numbered(int32 w, int32 h)
        {
            Image image(w, h);
            for (int32 y = 0; y < h; ++y)
            {
                for (int32 x = 0; x < w; ++x)
                {
                    // Pixel (2, 1) becomes (2, 1, 12, 255).
                    image.at(x, y) = Color(static_cast<uint8>(x), static_cast<uint8>(y),
                                           static_cast<uint8>(x + 10 * y), 255);
                }
            }
            return image;
        }
    }

    // A side that is negative or above 8192 resets both sides to 0. A zero side is legal and keeps
    // the other one, so (0, 5) reports 0 x 5 and is still empty.
    TEST(Image, SizesAtAndPastTheLimit)
    {
        const struct
        {
            int32 w, h;
            uint32 width, height;
            bool empty;
        } cases[] = {
            {8193, 1, 0, 0, true},      {1, 8193, 0, 0, true}, {-1, 5, 0, 0, true}, {5, -1, 0, 0, true},
            {0, 5, 0, 5, true},         {5, 0, 5, 0, true},    {0, 0, 0, 0, true},  {1, 1, 1, 1, false},
            {8192, 1, 8192, 1, false},  {3, 2, 3, 2, false},
        };
        for (const auto& c : cases)
        {
            // Both constructors must apply the same limits, so each row runs with and without a
            // fill colour.
            for (const Image& image : {Image(c.w, c.h), Image(c.w, c.h, Color(1, 2, 3, 4))})
            {
                EXPECT_EQ(image.width(), c.width) << c.w << "x" << c.h;
                EXPECT_EQ(image.height(), c.height) << c.w << "x" << c.h;
                EXPECT_EQ(image.isEmpty(), c.empty) << c.w << "x" << c.h;
                EXPECT_EQ(image.num_pixels(), std::size_t(c.width) * c.height);
            }
        }
        EXPECT_EQ(Image(2, 2).pixels(), std::vector<Color>(4, Color(0, 0, 0, 0)));
        EXPECT_EQ(Image(2, 2, Color(10, 20, 30, 40)).pixels(), std::vector<Color>(4, Color(10, 20, 30, 40)));
    }

    // The limit holds for both sides at once, which makes 67,108,864 pixels.
    TEST(Image, LargestImage)
    {
        const Image image(8192, 8192);
        EXPECT_EQ(image.size(), (Size{8192, 8192}));
        EXPECT_EQ(image.num_pixels(), 8192u * 8192u);
    }

    // resize changes the flat pixel list and does not keep pixels at their (x, y): going from 2 x
    // 2 to 4 x 1 puts the second row behind the first.
    TEST(Image, ResizeKeepsTheFlatOrder)
    {
        Image image = Numbered(2, 2);
        const std::vector<Color> before = image.pixels();
        image.resize(4, 1);
        EXPECT_EQ(image.size(), (Size{4, 1}));
        EXPECT_EQ(image.pixels(), before);

        image.resize(3, 2);
        ASSERT_EQ(image.num_pixels(), 6u);
        EXPECT_EQ(std::vector<Color>(image.begin(), image.begin() + 4), before);
        // In a 3 x 2 image (1, 1) has flat index 1 * 3 + 1 = 4, the first one past the four old
        // pixels, so it holds the zero fill.
        EXPECT_EQ(image.at(1, 1), Color(0, 0, 0, 0));

        image.resize(1, 2);
        EXPECT_EQ(image.pixels(), std::vector<Color>(before.begin(), before.begin() + 2));

        // A size past the limit empties the image; the old pixels are not kept.
        image.resize(8193, 1);
        EXPECT_TRUE(image.isEmpty());
        EXPECT_EQ(image.size(), (Size{0, 0}));
    }

    TEST(Image, ResizeAndFillOnlyOnANewSize)
    {
        Image image = Numbered(3, 2);
        const std::vector<Color> before = image.pixels();
        image.resizeAndFill(3, 2, Color(9, 9, 9, 9));
        EXPECT_EQ(image.pixels(), before);

        // 2 x 3 holds six pixels just like 3 x 2, so it is the change of sides and not of the
        // pixel count that triggers the fill.
        image.resizeAndFill(2, 3, Color(9, 9, 9, 9));
        EXPECT_EQ(image.size(), (Size{2, 3}));
        EXPECT_EQ(image.pixels(), std::vector<Color>(6, Color(9, 9, 9, 9)));

        image.resizeAndFill(-2, 3, Color(9, 9, 9, 9));
        EXPECT_TRUE(image.isEmpty());
        EXPECT_EQ(image.size(), (Size{0, 0}));
    }

    TEST(Image, SwapRB)
    {
        Image image(2, 1, Color(1, 2, 3, 4));
        image.swapRB();
        EXPECT_EQ(image.pixels(), std::vector<Color>(2, Color(3, 2, 1, 4)));
    }

    // The sides swap along with the pixels, so a 3 x 2 image becomes 2 x 3.
    TEST(Image, Rotate90Clockwise)
    {
        Image image = Numbered(3, 2);
        image.rotate90();
        ASSERT_EQ(image.size(), (Size{2, 3}));
        // Old (x, y) is now at (oldHeight - 1 - y, x): the old top-left ends at the top-right.
        for (int32 y = 0; y < 2; ++y)
        {
            for (int32 x = 0; x < 3; ++x)
            {
                EXPECT_EQ(image.at(2 - 1 - y, x), Numbered(3, 2).at(x, y)) << x << "," << y;
            }
        }
        EXPECT_EQ(image.at(1, 0), Color(0, 0, 0, 255));

        Image four = Numbered(5, 3);
        // Four quarter turns must restore the image; the unequal sides make the size alternate
        // between 5 x 3 and 3 x 5 on the way.
        for (int i = 0; i < 4; ++i)
        {
            four.rotate90();
        }
        EXPECT_TRUE(SamePixels(four, Numbered(5, 3)));

        Image empty(0, 4);
        empty.rotate90();
        // Without pixels nothing is turned, and the sides are not swapped to 4 x 0 either.
        EXPECT_EQ(empty.size(), (Size{0, 4}));
    }

    // Each side is halved rounding down, but not below 1. Samples are spread from the first old
    // column to the last with a step of (old - 1) / (new - 1), and likewise for rows. A side
    // reduced to 1 samples index 0.
    TEST(Image, HalvedSamplesTheStretchedGrid)
    {
        EXPECT_TRUE(Image().halved().isEmpty());

        const Image one = Numbered(1, 1).halved();
        EXPECT_EQ(one.size(), (Size{1, 1}));
        EXPECT_EQ(one.at(0, 0), Numbered(1, 1).at(0, 0));

        const Image three = Numbered(3, 3).halved();
        ASSERT_EQ(three.size(), (Size{1, 1}));
        EXPECT_EQ(three.at(0, 0), Numbered(3, 3).at(0, 0));

        // 5 x 4 gives 2 x 2 sampled at columns 0 and 4, rows 0 and 3.
        const Image src = Numbered(5, 4);
        const Image half = src.halved();
        ASSERT_EQ(half.size(), (Size{2, 2}));
        EXPECT_EQ(half.at(0, 0), src.at(0, 0));
        EXPECT_EQ(half.at(1, 0), src.at(4, 0));
        EXPECT_EQ(half.at(0, 1), src.at(0, 3));
        EXPECT_EQ(half.at(1, 1), src.at(4, 3));

        // 4 x 1 to 2 x 1: steps of 3 columns; 6 x 1 to 3 x 1: column 2.5 blends 2 and 3.
        EXPECT_EQ(Numbered(4, 1).halved().at(1, 0), Numbered(4, 1).at(3, 0));
        Image row(6, 1);
        row.at(2, 0) = Color(100, 0, 0, 255);
        // 100 and 201 have an odd sum, so the blend ends in .5 and shows whether the result is
        // truncated or rounded.
        row.at(3, 0) = Color(201, 0, 0, 255);
        const Image blended = row.halved();
        ASSERT_EQ(blended.size(), (Size{3, 1}));
        EXPECT_EQ(blended.at(1, 0), Color(150, 0, 0, 255)); // 150.5 truncated
    }

    // The rectangle is x, y, width, height, clipped to the 4 x 3 image: {3, 2, 5, 5} leaves just
    // pixel (3, 2). A zero or negative width paints nothing.
    TEST(Image, PaintOnImageClipsAndOverwrites)
    {
        const struct
        {
            Rect rect;
            int painted;
        } cases[] = {
            {{1, 1, 2, 2}, 4}, {{-1, -1, 2, 2}, 1}, {{3, 2, 5, 5}, 1}, {{4, 0, 1, 1}, 0},
            {{0, 0, 0, 3}, 0}, {{0, 0, -2, 3}, 0},  {{-10, -10, 40, 40}, 12},
        };
        for (const auto& c : cases)
        {
            Image image(4, 3, Color(1, 1, 1, 200));
            // The colour has alpha 0, so blending would leave the old pixel visible; the checks
            // expect the new value as it is.
            PaintOnImage(c.rect, image, Color(9, 8, 7, 0));
            int painted = 0;
            for (int32 y = 0; y < 3; ++y)
            {
                for (int32 x = 0; x < 4; ++x)
                {
                    const bool inside = Intersects(c.rect, Point{x, y});
                    EXPECT_EQ(image.at(x, y), inside ? Color(9, 8, 7, 0) : Color(1, 1, 1, 200));
                    painted += inside;
                }
            }
            // The counts are written by hand, so an error that Intersects and the painting had in
            // common would still be noticed.
            EXPECT_EQ(painted, c.painted);
        }
        Image empty;
        PaintOnImage({0, 0, 5, 5}, empty, Color(1, 2, 3, 4));
        EXPECT_TRUE(empty.isEmpty());
    }

    TEST(Image, SavingAnEmptyImageFailsWithoutAFile)
    {
        TempFolder folder;
        LogCapture log;
        const String path = folder.path(L"empty.png");
        EXPECT_FALSE(Image().save(path));
        EXPECT_FALSE(Image(0, 5).save(path, ImageFormat::PNG));
        EXPECT_FALSE(FileSystem::Exists(path));
        // Fatal, because the next line reads the first entry. Both refusals must log the same
        // index, whether the format came from the path or was given.
        ASSERT_EQ(log.indices(), (std::vector<uint32>{85, 85}));
        EXPECT_EQ(log.entries[0].level, LogLevel::Fail);
        EXPECT_EQ(Image().encodePNG().size(), 0);
        EXPECT_EQ(Image().encodeJPEG().size(), 0);
        // Encoding an empty image to memory returns no bytes and stays silent, so the count is
        // still the two entries from the saves.
        EXPECT_EQ(log.entries.size(), 2u);
    }
}
