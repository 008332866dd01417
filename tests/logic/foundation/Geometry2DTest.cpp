/*
 * Checks the 2D value types and two math helpers, starting with their memory layout at compile
 * time. Rectangles are half-open: they cover x up to but not including x + width, and likewise for
 * y, so neighbours that share an edge never both contain a point on it. The remaining tests cover
 * centres, stretching, arithmetic between integer and floating-point types, and rounding
 * direction.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <type_traits>

#include "engine/foundation/Duration.hpp"
#include "engine/foundation/Geometry2D.hpp"
#include "engine/foundation/Math.hpp"

using namespace zarn;

namespace
{
    // These types may be copied as raw bytes. Giving one a virtual method or its own destructor
    // would stop the build here.
    static_assert(std::is_trivially_copyable_v<Point> && std::is_trivially_copyable_v<Rect> &&
                  std::is_trivially_copyable_v<Size> && std::is_trivially_copyable_v<Vec2> &&
                  std::is_trivially_copyable_v<RectF> && std::is_trivially_copyable_v<Float2> &&
                  std::is_trivially_copyable_v<Triangle> && std::is_trivially_copyable_v<Duration>);
    // Four 4-byte integers, four doubles and two floats, with no padding or extra member.
    static_assert(sizeof(Rect) == 16 && sizeof(RectF) == 32 && sizeof(Float2) == 8);

    struct RectCase
    {
        Rect rect;
        Point point;
        bool inside;
    };

    TEST(Geometry2D, RectContainsLeftAndTopEdgesOnly)
    {
        // With x 0 and width 10, 9 is inside and 10 is not. A negative width is not flipped into a
        // positive one; such a rectangle contains nothing. In the last row -5 + 3 is -2, so -3 is
        // the last coordinate inside.
        const RectCase cases[] = {
            {{0, 0, 10, 10}, {0, 0}, true},   {{0, 0, 10, 10}, {9, 9}, true},
            {{0, 0, 10, 10}, {10, 5}, false}, {{0, 0, 10, 10}, {5, 10}, false},
            {{0, 0, 10, 10}, {-1, 0}, false}, {{0, 0, 10, 10}, {0, -1}, false},
            {{0, 0, 0, 10}, {0, 0}, false},   {{0, 0, 10, 0}, {0, 0}, false}, // empty
            {{0, 0, -5, 10}, {-1, 0}, false}, {{0, 0, -5, 10}, {0, 0}, false}, // negative width
            {{-5, -5, 3, 3}, {-3, -3}, true},
        };
        for (const RectCase& c : cases)
        {
            EXPECT_EQ(Intersects(c.rect, c.point), c.inside) << c.point.x << "," << c.point.y;
            // Both argument orders must give the same answer.
            EXPECT_EQ(Intersects(c.point, c.rect), c.inside) << c.point.x << "," << c.point.y;
        }
    }

    struct RectFCase
    {
        RectF rect;
        Vec2 point;
        bool inside;
    };

    TEST(Geometry2D, RectFContainsLeftAndTopEdgesOnly)
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // Comparisons such as < and >= are false for NaN, so containment must be stated as
        // conditions that hold. Asking whether the point lies outside and negating that would let
        // NaN in.
        const RectFCase cases[] = {
            {{0, 0, 1, 1}, {0.999, 0.0}, true},
            {{0, 0, 1, 1}, {1.0, 0.0}, false},
            {{0, 0, 1, 1}, {0.0, 1.0}, false},
            {{0, 0, 1, 1}, {0.0, 0.0}, true},
            {{0, 0, 0, 1}, {0.0, 0.5}, false},
            {{0, 0, -1, 1}, {-0.5, 0.5}, false},
            {{0, 0, 1, 1}, {nan, 0.5}, false},
            {{0, 0, 1, 1}, {0.5, nan}, false},
        };
        for (const RectFCase& c : cases)
        {
            EXPECT_EQ(Intersects(c.rect, c.point), c.inside) << c.point.x << "," << c.point.y;
        }
    }

    TEST(Geometry2D, RectCenterAndStretched)
    {
        EXPECT_EQ(Rect(0, 0, 5, 5).center(), (Point{2, 2}));
        EXPECT_EQ(Rect(0, 0, -3, -3).center(), (Point{-1, -1})); // halves truncate toward zero
        // The halves are cut before adding: 10 + 3 is 13 and 20 + 4 is 24.
        EXPECT_EQ(Rect(10, 20, 7, 9).center(), (Point{13, 24}));
        // Each edge moves outwards by 2, so the position drops to 8 and the size grows by twice
        // that, from 4 to 8.
        EXPECT_EQ(Rect(10, 10, 4, 4).stretched(2), Rect(8, 8, 8, 8));
        EXPECT_EQ(Rect(10, 10, 4, 4).stretched(-1), Rect(11, 11, 2, 2));
    }

    TEST(Geometry2D, PointAndVectorArithmetic)
    {
        EXPECT_EQ((Point{5, 7} - Point{8, 2}), (Point{-3, 5}));
        EXPECT_EQ((Point{1, 2} + Vec2(0.5, -0.25)), Vec2(1.5, 1.75));
        EXPECT_EQ(Vec2(3, -4), Vec2(3.0, -4.0));
        // A double holds each 32-bit integer exactly, so the extremes convert without loss.
        EXPECT_EQ(Vec2(Point{INT_MIN, INT_MAX}), Vec2(-2147483648.0, 2147483647.0));
        EXPECT_EQ(Duration(1.5).seconds, 1.5);
    }

    TEST(Math, SignAndFloor)
    {
        EXPECT_EQ(Sign(0), 0.0);
        EXPECT_EQ(Sign(-7), -1.0);
        EXPECT_EQ(Sign(5), 1.0);
        EXPECT_EQ(Sign(INT_MIN), -1.0);
        // Floor goes towards negative infinity, while a cast to an integer would give 0 here.
        EXPECT_EQ(Floor(-0.5), -1.0);
        EXPECT_EQ(Floor(2.0), 2.0);
        EXPECT_EQ(Floor(2.7), 2.0);
    }
}
