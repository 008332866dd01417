/*
 * Tests resizing by interpolation through its different entry points: scaled and fitted return a
 * new image, scaleTo writes into a given one, and scale changes the image itself. Most
 * expectations compare one entry point or mode with another on noise pictures, so exact filter
 * values are not needed. The remaining checks fix target sizes, the choice made by Auto, and the
 * handling of empty images.
 */
#include <gtest/gtest.h>

#include "engine/graphics/image/Image.hpp"
#include "tests/logic/graphics/ImageFixtures.hpp"

namespace zarn
{
    using namespace test;

    // Each side is clamped to 1..8192 on its own: (-5, 3) becomes 1 x 3 and (10000, 10) becomes
    // 8192 x 10.
    TEST(ImageScaling, TargetSizesAreClampedAndEqualSizesCopy)
    {
        const Image src = NoiseImage(6, 4, 1);
        const struct
        {
            int32 w, h;
            Size expected;
        } cases[] = {
            {0, 0, {1, 1}}, {-5, 3, {1, 3}}, {10000, 10, {8192, 10}}, {6, 4, {6, 4}}, {3, 9000, {3, 8192}},
        };
        for (const auto& c : cases)
        {
            const Image scaled = src.scaled(c.w, c.h, Interpolation::Nearest);
            EXPECT_EQ(scaled.size(), c.expected) << c.w << "x" << c.h;
            EXPECT_EQ(scaled.num_pixels(), std::size_t(c.expected.width) * c.expected.height);
        }
        // With an unchanged size the pixels come back exactly, even in a mode that would otherwise
        // filter them.
        EXPECT_TRUE(SamePixels(src.scaled(Size{6, 4}, Interpolation::Cubic), src));
        // The clamp to 1 applies to the target; an empty source has no pixels to scale and stays
        // empty.
        EXPECT_TRUE(Image().scaled(10, 10).isEmpty());
    }

    TEST(ImageScaling, NearestDuplicatesAndLinearKeepsFlatAreas)
    {
        const Image src = NoiseImage(3, 2, 2);
        const Image big = src.scaled(6, 4, Interpolation::Nearest);
        ASSERT_EQ(big.size(), (Size{6, 4}));
        for (uint32 y = 0; y < 4; ++y)
        {
            for (uint32 x = 0; x < 6; ++x)
            {
                // At a factor of 2 each source pixel fills a 2 x 2 block, so (5, 3) must equal
                // source (2, 1).
                EXPECT_EQ(big.at(x, y), src.at(x / 2, y / 2)) << x << "," << y;
            }
        }
        // A weighted average of equal values is that value, so a changed channel points to weights
        // that do not sum to 1 or to a rounding error.
        const Color flat(12, 34, 56, 78);
        for (const Interpolation mode : {Interpolation::Linear, Interpolation::Cubic, Interpolation::Area,
                                         Interpolation::Lanczos, Interpolation::Auto})
        {
            // From 7 x 9, the first size enlarges the width and shrinks the height; the second
            // shrinks both.
            for (const Size size : {Size{17, 5}, Size{2, 2}})
            {
                const Image scaled = Image(7, 9, flat).scaled(size, mode);
                EXPECT_EQ(scaled.pixels(), std::vector<Color>(scaled.num_pixels(), flat)) << int(mode);
            }
        }
    }

    // The boundary is strict: 50 of 100 is exactly half and still uses Lanczos, while 49 on either
    // side alone switches to Area. At 60 x 30 the height decides.
    TEST(ImageScaling, AutoPicksLanczosUnlessASideShrinksBelowHalf)
    {
        const Image src = NoiseImage(100, 100, 3);
        const struct
        {
            int32 w, h;
            Interpolation chosen, other;
        } cases[] = {
            {50, 50, Interpolation::Lanczos, Interpolation::Area},
            {49, 50, Interpolation::Area, Interpolation::Lanczos},
            {50, 49, Interpolation::Area, Interpolation::Lanczos},
            {200, 200, Interpolation::Lanczos, Interpolation::Area},
            {60, 30, Interpolation::Area, Interpolation::Lanczos},
        };
        for (const auto& c : cases)
        {
            const Image automatic = src.scaled(c.w, c.h, Interpolation::Auto);
            EXPECT_TRUE(SamePixels(automatic, src.scaled(c.w, c.h, c.chosen))) << c.w << "x" << c.h;
            // Without this check a row would also pass if both filters gave the same pixels, and
            // would say nothing about the choice.
            EXPECT_FALSE(SamePixels(automatic, src.scaled(c.w, c.h, c.other))) << c.w << "x" << c.h;
        }
    }

    TEST(ImageScaling, ScaleToReusesTheDestinationAndMayBeInPlace)
    {
        const Image src = NoiseImage(40, 30, 4);
        Image dst(20, 10, Color(1, 1, 1, 1));
        // The destination already has the target size, so its pixel storage must be reused and
        // this address must stay valid.
        const Color* storage = dst.data();
        src.scaleTo(dst, 20, 10, Interpolation::Area);
        EXPECT_EQ(dst.data(), storage);
        EXPECT_TRUE(SamePixels(dst, src.scaled(20, 10, Interpolation::Area)));

        src.scaleTo(dst, Size{40, 30}, Interpolation::Area);
        EXPECT_TRUE(SamePixels(dst, src));

        Image self = src;
        // Source and destination are the same object, so the pixels have to be read before they
        // are overwritten. The untouched src provides the expected result.
        self.scaleTo(self, 10, 5, Interpolation::Linear);
        EXPECT_TRUE(SamePixels(self, src.scaled(10, 5, Interpolation::Linear)));

        // Scaling an empty image clears the destination, so no old pixels pass for a result.
        Image().scaleTo(dst, 5, 5);
        EXPECT_TRUE(dst.isEmpty());
        EXPECT_EQ(dst.size(), (Size{0, 0}));
    }

    TEST(ImageScaling, ScaleInPlace)
    {
        Image image = NoiseImage(8, 8, 5);
        const Image original = image;
        image.scale(8, 8, Interpolation::Cubic);
        EXPECT_TRUE(SamePixels(image, original));
        // A height of 0 is clamped to 1 here as well, giving 3 x 1.
        image.scale(3, 0, Interpolation::Cubic);
        EXPECT_TRUE(SamePixels(image, original.scaled(3, 1, Interpolation::Cubic)));
        Image empty;
        empty.scale(4, 4);
        EXPECT_TRUE(empty.isEmpty());
    }

    // The smaller of the two side ratios applies to both sides. For 200 x 100 in 90 x 10 these are
    // 0.45 and 0.1, giving 20 x 10. For 1000 x 1 in 10 x 10 the height would come to 0.01 and is
    // raised to 1.
    TEST(ImageScaling, FittedKeepsTheAspectRatio)
    {
        const Image wide = NoiseImage(200, 100, 6);
        const struct
        {
            Size src;
            int32 w, h;
            bool scaleUp;
            Size expected;
        } cases[] = {
            {{200, 100}, 50, 50, false, {50, 25}},  {{200, 100}, 400, 400, false, {200, 100}},
            {{200, 100}, 400, 400, true, {400, 200}}, {{100, 200}, 50, 50, true, {25, 50}},
            {{1000, 1}, 10, 10, true, {10, 1}},      {{200, 100}, 90, 10, true, {20, 10}},
        };
        for (const auto& c : cases)
        {
            const Image src = c.src == Size{200, 100} ? wide : NoiseImage(c.src.width, c.src.height, 7);
            EXPECT_EQ(src.fitted(c.w, c.h, c.scaleUp, Interpolation::Linear).size(), c.expected)
                << c.src.width << "x" << c.src.height << " in " << c.w << "x" << c.h;
        }
        // Without scaleUp a larger box leaves the picture as it is, pixel for pixel.
        EXPECT_TRUE(SamePixels(wide.fitted(400, 400, false), wide));
    }
}
