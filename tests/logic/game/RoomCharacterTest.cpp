// The walking child: the distance fill, the path it takes, the frames of a walk and the cells it
// cannot reach.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/RoomCharacter.hpp"

using namespace zarn;

namespace
{
    // Checks how a character crosses the room one cell at a time. walkTo spreads step counts
    // outward from the target over a grid that has been cleared and then blocked, and stores the
    // route that follows falling counts from the character's cell. Each update then moves the
    // character along that route and picks its frame, until it rests on the target. Most tests
    // share this order: clear the grid, block cells, set position and cell, call walkTo, then read
    // the distances, the path or the state after updates.
    RoomGrid EmptyGrid()
    {
        RoomGrid grid(0.0, 33, 0, Point{ 360, 288 });
        // A new grid holds 0 in its cells, which is also the distance of a target. Clearing sets
        // them to -1 (unvisited), and has to come before blockCells because it would wipe the -2
        // marks too.
        grid.clearDistances();
        return grid;
    }

    RoomCharacter StandingAt(double x, double y)
    {
        RoomCharacter child;
        child.position = Vec2(x, y);
        // Setting the position alone leaves the cell as it was, and the walk starts from the cell,
        // so the two are brought into line here.
        child.updateCell();
        return child;
    }

    // The cells of the path from the character's cell (first) to the target (last).
    std::vector<Point> Route(const RoomCharacter& c)
    {
        std::vector<Point> cells;
        // The path is stored target first: path[0] is the target and path[pathStep] the
        // character's own cell. A walk of 3 steps therefore gives 4 cells, read from index 3 down
        // to 0.
        for (int32 k = c.pathStep; k >= 0; --k)
            cells.push_back(c.path[k]);
        return cells;
    }
}

TEST(RoomCharacterTest, ANewCharacterStandsInvisibleAtTheOrigin)
{
    const RoomCharacter child;
    EXPECT_EQ(child.frame, (Rect{ 0, 0, 33, 73 }));
    EXPECT_FALSE(child.visible);
    EXPECT_TRUE(child.blocks);
    EXPECT_TRUE(child.pixelSnap);
    EXPECT_FALSE(child.isBusy());
    // -1 is the counter's value at rest; a finished walk has to bring it back.
    EXPECT_EQ(child.actionCounter, -1.0);
}

TEST(RoomCharacterTest, TheDistanceFieldCountsStepsAroundBlockedCells)
{
    RoomGrid grid = EmptyGrid();
    grid.blockCells(3, 2);
    grid.blockCells(3, 3);
    RoomCharacter child = StandingAt(2, 2);
    child.walkTo(grid, 4, 2);
    EXPECT_EQ(grid.cell(4, 2).distance, 0);
    EXPECT_EQ(grid.cell(5, 2).distance, 1);
    EXPECT_EQ(grid.cell(3, 2).distance, -2);
    EXPECT_EQ(grid.cell(2, 2).distance, 4) << "around the wall through row 1";
    // 4 columns plus 6 rows make 10. The fill stops at the edges of the grid: if it wrapped from
    // row 0 to row 8, this cell would be only 7 steps away.
    EXPECT_EQ(grid.cell(8, 8).distance, 10);
}

TEST(RoomCharacterTest, PathsPreferUpThenRightThenDownThenLeft)
{
    struct Case
    {
        Point from, to;
        std::vector<Point> route;
        std::vector<int32> directions; // of each move, first move first
    };
    // With no obstacles several routes are equally short, so the order in which neighbours are
    // tried decides. From (2, 2) to (4, 4) both right and down bring the target nearer, and right
    // wins until column 4 is reached. Directions are numbered 0 up, 1 right, 2 down, 3 left.
    const Case cases[] = {
        { { 2, 2 }, { 4, 4 }, { { 2, 2 }, { 3, 2 }, { 4, 2 }, { 4, 3 }, { 4, 4 } }, { 1, 1, 2, 2 } },
        { { 4, 4 }, { 2, 2 }, { { 4, 4 }, { 4, 3 }, { 4, 2 }, { 3, 2 }, { 2, 2 } }, { 0, 0, 3, 3 } },
        { { 4, 2 }, { 2, 4 }, { { 4, 2 }, { 4, 3 }, { 4, 4 }, { 3, 4 }, { 2, 4 } }, { 2, 2, 3, 3 } },
        { { 0, 8 }, { 0, 7 }, { { 0, 8 }, { 0, 7 } }, { 0 } },
    };
    for (const Case& c : cases)
    {
        RoomGrid grid = EmptyGrid();
        RoomCharacter child = StandingAt(c.from.x, c.from.y);
        child.walkTo(grid, c.to.x, c.to.y);
        ASSERT_TRUE(child.isBusy());
        EXPECT_EQ(Route(child), c.route);
        std::vector<int32> directions;
        // There is one move fewer than there are cells: pathDirections[k] is the move that arrives
        // at path[k], so the first move sits at pathStep - 1.
        for (int32 k = child.pathStep - 1; k >= 0; --k)
            directions.push_back(child.pathDirections[k]);
        EXPECT_EQ(directions, c.directions);
    }
}

TEST(RoomCharacterTest, AThreeStepWalkTakesSixtyOneUpdatesWithTheWalkFramesOfEachStep)
{
    RoomGrid grid = EmptyGrid();
    RoomCharacter child = StandingAt(2, 2);
    child.walkTo(grid, 2, 5);
    ASSERT_TRUE(child.isBusy());
    EXPECT_EQ(child.pathStep, 3);

    // Frame column after each update: a walking frame from the eleventh frame of a step, the
    // standing frame from its twentieth; the walking frames alternate between columns 1 and 2.
    std::vector<int32> columns;
    int32 updates = 0;
    // The limit of 100 ends the loop even if the walk never finishes; the count of 61 below then
    // fails.
    while (child.isBusy() && updates < 100)
    {
        child.update();
        ++updates;
        columns.push_back(child.frame.x / child.frame.w);
        // Update 61 ends the walk and turns pixel snapping back on, so the checks for a walking
        // character cover updates 1 to 60 only.
        if (child.isBusy())
        {
            EXPECT_FALSE(child.pixelSnap) << "a walking character is drawn at any pixel";
            EXPECT_EQ(child.frame.y, 2 * 73) << "the row of the move down";
        }
        if (updates % 20 == 0 && updates <= 60)
        {
            // The position is a sum of small steps and may be off by a rounding error, hence the
            // tolerance. Only the end of the walk has to land on the exact value.
            EXPECT_NEAR(child.position.y, 2 + updates / 20, 1e-9) << "one cell per 20 updates";
            EXPECT_EQ(child.position.x, 2.0);
        }
    }
    // Three steps of 20 updates bring the character to the target, and one more update ends the
    // walk.
    EXPECT_EQ(updates, 61);
    const int32 expected[] = { 1, 0, 2, 0, 1, 0 }; // at updates 11, 20, 31, 40, 51, 60
    const int32 at[] = { 11, 20, 31, 40, 51, 60 };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(columns[at[i] - 1], expected[i]) << "update " << at[i];
    EXPECT_EQ(columns[9], 0) << "update 10 still shows the standing frame";
    EXPECT_EQ(columns[18], 1) << "update 19 still shows the walking frame";
    EXPECT_EQ(child.position.x, 2.0);
    EXPECT_EQ(child.position.y, 5.0) << "the target, exactly";
    EXPECT_EQ(child.cell, (Point{ 2, 5 }));
    EXPECT_TRUE(child.pixelSnap);
    EXPECT_EQ(child.actionCounter, -1.0);
}

TEST(RoomCharacterTest, WalksThatCannotStartLeaveTheCharacterAtRest)
{
    struct Case
    {
        const char* what;
        Vec2 from;
        Point to;
        std::vector<Vec2> blocked;
    };
    // Each case stops the walk for a different reason. In the second, the four neighbours of (2,
    // 5) are blocked, and as moves are never diagonal, no route gets in.
    const Case cases[] = {
        { "target is the own cell", { 3, 3 }, { 3, 3 }, {} },
        { "target walled off", { 2, 2 }, { 2, 5 }, { { 2, 4 }, { 1, 5 }, { 3, 5 }, { 2, 6 } } },
        { "standing on a blocked cell", { 2, 2 }, { 5, 5 }, { { 2, 2 } } },
        // The closet's row: 8.9 rounds to cell 9, outside the grid. Read as cell (3, 0) it
        // would find a walk of 5 steps toward (3, 5).
        { "own cell outside the grid", { 2, 8.9 }, { 3, 5 }, {} },
    };
    for (const Case& c : cases)
    {
        RoomGrid grid = EmptyGrid();
        for (const Vec2& b : c.blocked)
            grid.blockCells(b.x, b.y);
        RoomCharacter child = StandingAt(c.from.x, c.from.y);
        child.walkTo(grid, c.to.x, c.to.y);
        EXPECT_FALSE(child.isBusy()) << c.what;
        EXPECT_EQ(child.pathStep, 0) << c.what;
        // An update at rest must not move the character, not even onto the centre of its cell: 8.9
        // stays 8.9.
        child.update();
        EXPECT_EQ(child.position.x, c.from.x) << c.what;
        EXPECT_EQ(child.position.y, c.from.y) << c.what;
    }
}

TEST(RoomCharacterTest, AWalledOffTargetLeavesEveryUnreachableCellUnvisited)
{
    RoomGrid grid = EmptyGrid();
    for (const Point b : { Point{ 2, 4 }, Point{ 1, 5 }, Point{ 3, 5 }, Point{ 2, 6 } })
        grid.blockCells(b.x, b.y);
    RoomCharacter child = StandingAt(2, 2);
    child.walkTo(grid, 2, 5);
    for (int x = 0; x < grid.size; ++x)
    {
        for (int y = 0; y < grid.size; ++y)
        {
            // The fill starts at the target and is shut in by its four blocked neighbours, so even
            // the character's own cell stays at -1. A fill starting from the character would have
            // numbered the cells outside the wall.
            const int32 d = grid.cell(x, y).distance;
            if (x == 2 && y == 5)
                EXPECT_EQ(d, 0);
            else
                EXPECT_TRUE(d == -1 || d == -2) << x << ", " << y << ": " << d;
        }
    }
}

TEST(RoomCharacterTest, TargetsOutsideTheGridWrapIntoIt)
{
    struct Case
    {
        Point to, cell;
    };
    // Both coordinates wrap by the 9 cells of a side: -1 becomes 8, 9 becomes 0 and -9 becomes 0.
    // A plain C++ remainder would leave -1 negative.
    const Case cases[] = { { { -1, 3 }, { 8, 3 } }, { { 9, 3 }, { 0, 3 } }, { { 4, -9 }, { 4, 0 } } };
    for (const Case& c : cases)
    {
        RoomGrid grid = EmptyGrid();
        RoomCharacter child = StandingAt(4, 3);
        child.walkTo(grid, c.to.x, c.to.y);
        EXPECT_EQ(grid.cell(c.cell.x, c.cell.y).distance, 0) << c.to.x << ", " << c.to.y;
        ASSERT_TRUE(child.isBusy()) << c.to.x << ", " << c.to.y;
        // The path has to end in the wrapped cell, not in the target as it was passed.
        EXPECT_EQ(child.path[0], c.cell);
    }
}
