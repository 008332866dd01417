/*
 * Checks geometry that is built on the CPU, without a batch buffer or command list: nine-patch
 * sprites, rounded outlines and polygons, and soft shadows. Rounded rectangles either stretch a
 * corner mask over a grid of nine cells or, once the radius is large on screen, become a polygon
 * made from an outline. Rectangle shadows use the same grid, circle shadows a ring around a filled
 * centre.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/graphics/renderer2d/ShapeGeometry.hpp"

using namespace zarn;

namespace
{
    const Color White{255, 255, 255, 255};

    // Reads four vertices that lie step apart in a 4 x 4 grid: step 1 walks along the top row,
    // where x changes, and step 4 down the left column, where y changes.
    std::vector<float32> Column(const Sprite& s, bool y, int step)
    {
        std::vector<float32> values;
        for (int k = 0; k < 4; ++k)
        {
            const Vertex2D& v = s.vertices[k * step];
            values.push_back(y ? v.y : v.x);
        }
        return values;
    }

    // The 16 grid points are shared by 9 cells of 6 indices. Vertex 6 is 4 * 1 + 2, so it takes
    // X[2] and Y[1]. The two middle texture coordinates are equal, so the middle cells stretch the
    // centre of the mask.
    TEST(ShapeGeometry, NinePatchGridAndCells)
    {
        const float32 X[4] = {0, 1, 2, 3}, Y[4] = {10, 11, 12, 13}, U[4] = {0, 0.5f, 0.5f, 1};
        const Sprite s = MakeNinePatch(X, Y, U, U, White);
        ASSERT_EQ(s.vertices.size(), 16u);
        ASSERT_EQ(s.indices.size(), 54u);
        EXPECT_EQ(s.vertices[6].x, 2); // vertex 4j + i = (X[i], Y[j])
        EXPECT_EQ(s.vertices[6].y, 11);
        EXPECT_EQ(s.vertices[6].u, 0.5f);
        EXPECT_EQ(s.vertices[15].v, 1.0f);
        EXPECT_EQ(std::vector<uint32>(s.indices.begin(), s.indices.begin() + 6), (std::vector<uint32>{0, 1, 4, 4, 1, 5}));
        EXPECT_EQ(std::vector<uint32>(s.indices.end() - 6, s.indices.end()), (std::vector<uint32>{10, 11, 14, 14, 11, 15}));
    }

    TEST(ShapeGeometry, RoundRectUsesTheMaskUntilTheRadiusIsLargeOnScreen)
    {
        const Sprite s = MakeRoundRectNinePatch(RectF(0, 0, 100, 40), 10, White, false);
        EXPECT_EQ(Column(s, false, 1), (std::vector<float32>{0, 10, 90, 100}));
        EXPECT_EQ(Column(s, true, 4), (std::vector<float32>{0, 10, 30, 40}));
        EXPECT_EQ(s.vertices[15].v, 1.0f);
        const Sprite top = MakeRoundRectNinePatch(RectF(0, 0, 100, 40), 10, White, true);
        EXPECT_EQ(top.vertices[15].v, 0.5f); // bottom cells sample the opaque centre
        // The radius itself decides, not the clamped corner size.
        EXPECT_FALSE(RoundRectNeedsPolygon(10, 1.0f));
        // The radius is multiplied by the scale: 10 stays with the mask at scale 1, but counts as
        // 80 at scale 8.
        EXPECT_TRUE(RoundRectNeedsPolygon(100, 1.0f));
        EXPECT_TRUE(RoundRectNeedsPolygon(10, 8.0f));
    }

    // Ten points per corner make 40. As the radius is half the height, the left and right sides
    // have no length, and the two corners on each would share a point; one of them is dropped,
    // giving 38.
    TEST(ShapeGeometry, OutlineDropsPointsOnZeroLengthSides)
    {
        // R = 20 = h/2: n = trunc(0.2 * 20 + 6) = 10 per corner, two corners lose their last point.
        const std::vector<Vec2> outline = RoundRectOutline(RectF(0, 0, 100, 40), 20, 0, 1.0f);
        ASSERT_EQ(outline.size(), 38u);
        EXPECT_EQ(outline[0], (Vec2{80, 0}));
        EXPECT_NEAR(outline[9].x, 100, 1e-9); // the bottom-right corner begins at its right end
        EXPECT_NEAR(outline[9].y, 20, 1e-9);
        EXPECT_NEAR(outline[18].x, 80, 1e-9);
        EXPECT_NEAR(outline[18].y, 40, 1e-9);
        // A smaller radius on a square: no side of zero length, 4n points (q = 5: 5 per corner).
        EXPECT_EQ(RoundRectOutline(RectF(0, 0, 100, 100), 5, 0, 1.0f).size(), 20u);
        // The offset outline of a frame grows the radius: q = 25 gives 11 points per corner.
        EXPECT_EQ(RoundRectOutline(RectF(0, 0, 100, 100), 20, 5, 1.0f).size(), 44u);
        // Two rounded corners of 10 points and two square ones of a single point.
        EXPECT_EQ(TopRoundedOutline(RectF(0, 0, 100, 40), 20, 1.0f).size(), 22u);
    }

    // A radius of 0 gives no polygon at all. Otherwise the 38 outline points form a fan of 36
    // triangles. The point (1, 1) is about 27 from the corner's centre at (20, 20), beyond the
    // radius of 20.
    TEST(ShapeGeometry, RoundRectPolygonIsAFanInsideItsRectangle)
    {
        EXPECT_TRUE(RoundRectPolygon(RectF(0, 0, 100, 40), 0, 1.0f, false).isEmpty());
        const Polygon p = RoundRectPolygon(RectF(0, 0, 100, 40), 20, 1.0f, false);
        ASSERT_FALSE(p.isEmpty());
        EXPECT_EQ(p.num_indices(), 3u * 36u);
        EXPECT_EQ(p.boundingRect(), RectF(0, 0, 100, 40));
        EXPECT_TRUE(Intersects(Vec2{50, 20}, p));
        EXPECT_TRUE(Intersects(Vec2{50, 0.5}, p));
        EXPECT_FALSE(Intersects(Vec2{1, 1}, p)); // cut away by the corner
        const Polygon top = RoundRectPolygon(RectF(0, 0, 100, 40), 20, 1.0f, true);
        EXPECT_TRUE(Intersects(Vec2{0.5, 39.5}, top)); // square bottom corner
        EXPECT_FALSE(Intersects(Vec2{1, 1}, top));
    }

    // A negative blur gives no shadow. Moved by 5, the rectangle starts at 15; the spread of 2
    // takes it to 13, and half the blur of 10 reaches out to 8 and in to 18. The alpha of 0.5
    // becomes 127.5, rounded up to 128.
    TEST(ShapeGeometry, RectShadowGrowsByHalfTheBlurPlusTheSpread)
    {
        EXPECT_FALSE(MakeRectShadow(RectF(0, 0, 10, 10), Vec2{}, -1, 0, ColorF(0, 0, 0, 0.5)).hasValue());
        const Optional<Sprite> s = MakeRectShadow(RectF(10, 10, 100, 50), Vec2{5, 5}, 10, 2, ColorF(0, 0, 0, 0.5));
        ASSERT_TRUE(s.hasValue());
        EXPECT_EQ(Column(*s, false, 1), (std::vector<float32>{8, 18, 112, 122}));
        EXPECT_EQ(Column(*s, true, 4), (std::vector<float32>{8, 18, 62, 72}));
        EXPECT_EQ(s->vertices[0].color, (Color{0, 0, 0, 128}));
        // No blur: corner cells of size 0, the centre cell covers the rectangle.
        const Optional<Sprite> sharp = MakeRectShadow(RectF(10, 10, 100, 50), Vec2{}, 0, 0, ColorF(0, 0, 0, 1));
        EXPECT_EQ(Column(*sharp, false, 1), (std::vector<float32>{10, 10, 110, 110}));
    }

    // The ring reaches half the blur to both sides of the radius: 20 + 5 and 20 - 5. A blur of 100
    // is held to 40, so that the inner radius stops at 0 and the outer one at 40. Segments follow
    // the outer radius: trunc(0.225 * 25 + 18) = 23.
    TEST(ShapeGeometry, CircleShadowRingSpansTheBlur)
    {
        struct Case
        {
            double blur;
            float32 outer;
            float32 inner;
            uint32 segments;
        };
        const Case cases[] = {{10, 25, 15, 23}, {100, 40, 0, 27}};
        for (const Case& c : cases)
        {
            const Optional<Sprite> s = MakeCircleShadow(Vec2{100, 50}, 20, Vec2{3, 4}, c.blur, 0, ColorF(0, 0, 0, 1), 1.0f);
            ASSERT_TRUE(s.hasValue());
            const uint32 n = c.segments;
            // The outer ring comes first, then the inner ring, then the centre. A segment takes 6
            // indices for the ring and 3 for the fan inside it.
            ASSERT_EQ(s->vertices.size(), 2 * n + 1) << c.blur;
            EXPECT_EQ(s->indices.size(), 9 * n);
            const Vertex2D& centre = s->vertices[2 * n];
            EXPECT_EQ(centre.x, 103);
            EXPECT_EQ(centre.y, 54);
            for (uint32 k = 0; k < n; ++k)
            {
                EXPECT_NEAR(std::hypot(s->vertices[k].x - 103, s->vertices[k].y - 54), c.outer, 1e-3);
                EXPECT_NEAR(std::hypot(s->vertices[n + k].x - 103, s->vertices[n + k].y - 54), c.inner, 1e-3);
                EXPECT_EQ(s->vertices[k].v, 0.0f);
                EXPECT_EQ(s->vertices[n + k].v, 0.5f);
            }
        }
        EXPECT_FALSE(MakeCircleShadow(Vec2{}, 20, Vec2{}, -1, 0, ColorF(0, 0, 0, 1), 1.0f).hasValue());
    }
}
