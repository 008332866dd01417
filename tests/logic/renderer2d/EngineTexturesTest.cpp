/*
 * Checks the mask images stored in the engine's archive by decoding them and comparing their
 * texels with geometric rules. The archive's names are compared with lists built from two size
 * tables, and the same tables choose the images that the other tests load. Circles are checked
 * against a separately sampled disc and for symmetry. Shadows are checked for their end values,
 * half-covered edge, product form and rising profile. No reference images are needed, so a
 * regenerated mask passes if it keeps these properties within the tolerances.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/foundation/FileArchive.hpp"
#include "engine/foundation/Format.hpp"
#include "engine/graphics/image/Image.hpp"
#include "tests/logic/foundation/StreamFixtures.hpp"

using namespace zarn;

namespace
{
    // The sizes are both the side length in texels and the number in the member's name, so a
    // change here must match the archive.
    const uint32 CircleSizes[] = {128, 64, 32, 16, 8, 4};
    const uint32 ShadowSizes[] = {256, 128, 64, 32, 16, 8};

    Image Load(const FileArchive& archive, const wchar_t* prefix, uint32 size)
    {
        ArchivedFileReader member = archive.load(String(prefix) + ToString(int32(size)) + L".png");
        return Image(member);
    }

    // The disc's share of texel (x, y), by 64 x 64 samples: an estimate independent of the
    // generator's integration.
    double DiscCoverage(uint32 n, uint32 x, uint32 y)
    {
        // The disc touches the image's borders: its radius is n / 2 and its centre is the corner
        // shared by the four middle texels. For n = 4, texel (2, 2) spans 0 to 1 from the centre
        // on both axes, so all 4096 samples are inside and the result is 1.
        const double r = n / 2.0;
        int inside = 0;
        for (int j = 0; j < 64; ++j)
        {
            for (int i = 0; i < 64; ++i)
            {
                const double px = x + (i + 0.5) / 64.0 - r;
                const double py = y + (j + 0.5) / 64.0 - r;
                inside += (px * px + py * py <= r * r) ? 1 : 0;
            }
        }
        return inside / 4096.0;
    }

    TEST(EngineTextures, ArchiveHoldsTheTwelveMasks)
    {
        const FileArchive archive(L"/64080");
        ASSERT_TRUE(archive.isOpened());
        std::vector<String> expected;
        for (uint32 n : ShadowSizes)
        {
            expected.push_back(L"engine_textures/box-shadow" + ToString(int32(n)) + L".png");
        }
        for (uint32 n : CircleSizes)
        {
            expected.push_back(L"engine_textures/circle" + ToString(int32(n)) + L".png");
        }
        std::vector<String> names = archive.list();
        std::sort(names.begin(), names.end());
        // Both lists need sorting, since text order is not size order: circle128 comes before
        // circle16. Comparing whole lists also catches extra members, not just absent ones.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected);
    }

    TEST(EngineTextures, CirclesAreAntiAliasedWhiteDiscs)
    {
        const FileArchive archive(L"/64080");
        for (uint32 n : CircleSizes)
        {
            const Image image = Load(archive, L"engine_textures/circle", n);
            ASSERT_EQ(image.size(), (Size{int32(n), int32(n)})) << n;
            // Each probe is an x, y pair, while the image is indexed by row first. They cover a
            // corner, the centre and places on or near the rim.
            const uint32 probes[][2] = {{0, 0}, {n / 2, n / 2}, {0, n / 2}, {n / 8, n / 8}, {n / 4, 1}, {n - 1, n / 2 - 1}};
            for (const auto& p : probes)
            {
                const Color c = image[p[1]][p[0]];
                EXPECT_NEAR(c.a, DiscCoverage(n, p[0], p[1]) * 255.0, 1.5) << n << " at " << p[0] << ", " << p[1];
            }
            for (const Color& c : image)
            {
                // The bitwise AND is 255 only when all three channels are 255, and this includes
                // fully transparent texels.
                ASSERT_EQ(c.r & c.g & c.b, 255) << n;
            }
            // Mirror symmetric about both axes.
            for (uint32 y = 0; y < n; ++y)
            {
                for (uint32 x = 0; x < n; ++x)
                {
                    ASSERT_EQ(image[y][x].a, image[y][n - 1 - x].a) << n;
                    ASSERT_EQ(image[y][x].a, image[n - 1 - y][x].a) << n;
                }
            }
        }
    }

    TEST(EngineTextures, ShadowsFadeFromTheEdgeToAnOpaqueCentre)
    {
        const FileArchive archive(L"/64080");
        for (uint32 n : ShadowSizes)
        {
            const Image image = Load(archive, L"engine_textures/box-shadow", n);
            ASSERT_EQ(image.size(), (Size{int32(n), int32(n)})) << n;
            EXPECT_EQ(image[0][0].a, 0) << n;
            EXPECT_EQ(image[n / 2][0].a, 0) << n;
            EXPECT_EQ(image[n / 2][n / 2].a, 255) << n;
            EXPECT_EQ(image[n - 1][n - 1].a, 0) << n;
            // The shadowed box's edge, a quarter of the way in, is half covered.
            const double edge = (image[n / 2][n / 4 - 1].a + image[n / 2][n / 4].a) / 2.0;
            // The edge lies between two texels, so their mean estimates the value on it. Half of
            // 255 is 127.5.
            EXPECT_NEAR(edge, 127.5, 1.0) << n;
            // A blurred box: every texel is the product of the two edge profiles.
            for (uint32 y = 0; y < n; y += 3)
            {
                for (uint32 x = 0; x < n; x += 5)
                {
                    // The middle row and column serve as the two profiles because the centre is
                    // 255. Dividing by 255 brings the product back to the alpha range: 128 and 128
                    // give about 64.
                    const double product = image[n / 2][x].a * image[y][n / 2].a / 255.0;
                    ASSERT_NEAR(image[y][x].a, product, 2.5) << n << " at " << x << ", " << y;
                }
            }
            // Rising from the edge to the centre along the middle row.
            for (uint32 x = 1; x <= n / 2; ++x)
            {
                // Equal neighbours are allowed, as the profile may be flat where rounding gives 0
                // or 255.
                ASSERT_GE(image[n / 2][x].a, image[n / 2][x - 1].a) << n << " at " << x;
            }
        }
    }
}
