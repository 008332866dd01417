// The room grid: its axes, screen points with the wrap past the last cell, the cells a position
// blocks, and clearing the distance field.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

#include "game/RoomGrid.hpp"

using namespace zarn;

namespace
{
    // Checks the geometry of the room's 9 by 9 cells and the distance values kept in them.
    // Rotation and step give two axes, from which cell positions become screen points around a
    // centre; positions past the last cell come back in at the first. The same cells carry the
    // marks for walking: -1 for unvisited and -2 for blocked. Marks are set after clearing, since
    // clearing removes them as well.
    const Point Centre{ 360, 288 };

    // Collects the marked cells in a set, so a comparison ignores order and shows both missing and
    // surplus cells.
    std::set<std::pair<int, int>> BlockedCells(const RoomGrid& grid)
    {
        std::set<std::pair<int, int>> blocked;
        for (int x = 0; x < grid.size; ++x)
            for (int y = 0; y < grid.size; ++y)
                if (grid.cell(x, y).distance == -2)
                    blocked.insert({ x, y });
        return blocked;
    }
}

TEST(RoomGridTest, AxesAreTheRoundedHalfDiagonalsOfOneCell)
{
    struct Case
    {
        double rotation;
        int32 step;
        Point axis0, axis1;
    };
    // The arc cosine of 0 is a quarter turn in radians. Its cosine comes out as a tiny number
    // instead of 0, which rounding the axes removes.
    const double quarter = std::acos(0.0);
    // The vertical reach is a third of the step: 33 gives 11. A step of 3 gives just under 1,
    // which truncation would turn into 0, making the cell flat.
    const Case cases[] = {
        { 0.0, 33, { 0, 11 }, { -33, 0 } },
        { 0.0, 22, { 0, 7 }, { -22, 0 } },   // 7.33 rounds down
        { 0.0, 3, { 0, 1 }, { -3, 0 } },     // 0.99999999999999 rounds up
        { quarter, 33, { 33, 0 }, { 0, 11 } },
    };
    for (const Case& c : cases)
    {
        const RoomGrid grid(c.rotation, c.step, 0, Centre);
        EXPECT_EQ(grid.axes[0], c.axis0) << c.rotation << " " << c.step;
        EXPECT_EQ(grid.axes[1], c.axis1) << c.rotation << " " << c.step;
    }
}

TEST(RoomGridTest, CellPositionsBecomeTruncatedScreenPointsAroundTheCentre)
{
    const RoomGrid grid(0.0, 33, 100, Centre);
    struct Case
    {
        double x, y;
        Vec2 screen;
    };
    // With these axes the point is x = 360 + (x - y) * 33 and y = 388 + (x + y - 8) * 11, where
    // 388 is 288 plus the offset of 100. For (0.5, 0) that is 376.5 and 388 - 82.5 = 305.5, and
    // the fractions are dropped only at the end.
    const Case cases[] = {
        { 4, 4, { 360, 388 } },        // the centre moved by the offset
        { 5, 4, { 393, 399 } },        // one step in x: right and down
        { 4, 5, { 327, 399 } },        // one step in y: left and down
        { 0, 0, { 360, 300 } },
        { 8, 8, { 360, 476 } },
        { 0.5, 0, { 376, 305 } },      // 376.5 and 305.5 truncated
        { 0, 0.5, { 343, 305 } },      // 343.5 truncated
    };
    for (const Case& c : cases)
    {
        const Vec2 p = grid.cellToScreen(c.x, c.y);
        EXPECT_EQ(p.x, c.screen.x) << c.x << ", " << c.y;
        EXPECT_EQ(p.y, c.screen.y) << c.x << ", " << c.y;
    }
}

TEST(RoomGridTest, PositionsPastTheLastCellWrapKeepingTheirFraction)
{
    const RoomGrid grid(0.0, 33, 0, Centre);
    // Whole multiples of 9 are taken off, so 18.25 becomes 0.25. The wrap begins at exactly 9:
    // 8.9999 stays at the front corner and is not rounded up into the back one.
    const std::pair<Vec2, Vec2> same[] = {
        { { 9.5, 0 }, { 0.5, 0 } },
        { { 0, 9.5 }, { 0, 0.5 } },
        { { 18.25, 3 }, { 0.25, 3 } },
        { { 9, 9 }, { 0, 0 } },
        { { 8.9999, 8.9999 }, { 8.9999, 8.9999 } },
    };
    for (const auto& [wrapped, inside] : same)
    {
        const Vec2 a = grid.cellToScreen(wrapped.x, wrapped.y);
        const Vec2 b = grid.cellToScreen(inside.x, inside.y);
        EXPECT_EQ(a.x, b.x) << wrapped.x << ", " << wrapped.y;
        EXPECT_EQ(a.y, b.y) << wrapped.x << ", " << wrapped.y;
    }
}

TEST(RoomGridTest, CellsKeepTheirScreenPointAndOutline)
{
    const RoomGrid grid(0.0, 33, 0, Centre);
    const GridCell& middle = grid.cell(4, 4);
    EXPECT_EQ(middle.center, Centre);
    EXPECT_EQ(middle.outline.num_indices(), 6u) << "a quadrilateral, two triangles";
    // The outline reaches one axis to each side of the centre: 360 - 33 = 327 and 288 - 11 = 277,
    // with twice 33 and twice 11 as its size.
    const RectF box = middle.outline.boundingRect();
    EXPECT_EQ(box.x, 327);
    EXPECT_EQ(box.y, 277);
    EXPECT_EQ(box.w, 66);
    EXPECT_EQ(box.h, 22);
    EXPECT_EQ(grid.cell(5, 4).center, (Point{ 393, 299 }));
}

TEST(RoomGridTest, BlockCellsMarksEveryCellUnderThePositionWrappingOnBothSides)
{
    using Cells = std::set<std::pair<int, int>>;
    struct Case
    {
        double x, y;
        Cells blocked;
    };
    // Each coordinate covers the whole numbers just below and just above it, and each of those
    // wraps by 9. So 8.5 gives columns 8 and 9, the latter wrapped to 0, and with rows 3 and 4
    // that makes four cells. A whole number gives a single column or row, and -0.5 gives -1,
    // wrapped to 8, and 0.
    const Case cases[] = {
        { 2.0, 3.0, { { 2, 3 } } },
        { 2.5, 3.0, { { 2, 3 }, { 3, 3 } } },
        { 2.0, 3.25, { { 2, 3 }, { 2, 4 } } },
        { 8.5, 3.5, { { 8, 3 }, { 0, 4 }, { 0, 3 }, { 8, 4 } } },
        { 8.9, 8.9, { { 8, 8 }, { 0, 0 }, { 0, 8 }, { 8, 0 } } },
        { 9.0, 4.0, { { 0, 4 } } },
        // A negative coordinate wraps to the last column, not outside the grid.
        { -0.5, 1.0, { { 8, 1 }, { 0, 1 } } },
        { -1.0, -1.0, { { 8, 8 } } },
    };
    for (const Case& c : cases)
    {
        RoomGrid grid(0.0, 33, 0, Centre);
        grid.clearDistances();
        grid.blockCells(c.x, c.y);
        EXPECT_EQ(BlockedCells(grid), c.blocked) << c.x << ", " << c.y;
        // An index left unwrapped, such as 9 or -1, could write beyond the cells, so the grid's
        // other values are checked as well.
        EXPECT_EQ(grid.size, 9) << "nothing outside the cells is touched";
        EXPECT_EQ(grid.directionCount, 4);
    }
}

TEST(RoomGridTest, ClearDistancesLeavesEveryCellUnvisited)
{
    RoomGrid grid(0.0, 33, 0, Centre);
    EXPECT_EQ(grid.cell(3, 3).distance, 0) << "a new grid starts at 0";
    // Blocks the four cells of columns and rows 2 and 3, to show that clearing turns -2 back into
    // -1 and not only the starting 0. Obstacles therefore have to be marked again after each
    // clearing.
    grid.blockCells(2.5, 2.5);
    grid.clearDistances();
    for (int x = 0; x < grid.size; ++x)
        for (int y = 0; y < grid.size; ++y)
            EXPECT_EQ(grid.cell(x, y).distance, -1) << x << ", " << y;
}
