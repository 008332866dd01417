// Room objects off screen: the cell a position rounds to, the depth of the floor point, the
// mouse-hover rectangle and the pixel-snapped drawing position.
#include <gtest/gtest.h>

#include "game/RoomObject.hpp"

using namespace zarn;

namespace
{
    const Point Centre{ 360, 288 };

    RoomObject At(double x, double y, double heightOffset = 0.0)
    {
        RoomObject object;
        object.position = Vec2(x, y);
        object.heightOffset = heightOffset;
        return object;
    }
}

TEST(RoomObjectTest, UpdateCellRoundsHalvesAwayFromZero)
{
    struct Case
    {
        double x, y;
        Point cell;
    };
    const Case cases[] = {
        { 2.0, 3.0, { 2, 3 } }, { 2.49, 3.5, { 2, 4 } }, { 5.9, 0.5, { 6, 1 } }, { 8.9, 8.4, { 9, 8 } },
    };
    for (const Case& c : cases)
    {
        RoomObject object = At(c.x, c.y);
        object.updateCell();
        EXPECT_EQ(object.cell, c.cell) << c.x << ", " << c.y;
    }
}

TEST(RoomObjectTest, DepthFollowsTheFloorPointAndStaysBelowTheLastDrawnDepth)
{
    RoomGrid grid(0.0, 33, 0, Centre);
    struct Case
    {
        double x, y, heightOffset;
        uint16 depth;
    };
    const Case cases[] = {
        { 0, 0, 0, 10 },                 // the back corner: depthMin
        { 4, 4, 0, 451 },                // int(989 * 88 / 197) + 10
        { 4, 4, -40, 451 },              // the height offset does not count
        { 9, 9, 0, 10 },                 // wraps to the back corner
        { 8.9999, 8.9999, 0, 998 },      // the front corner: depthMax - 1, which the room still draws
    };
    for (const Case& c : cases)
    {
        RoomObject object = At(c.x, c.y, c.heightOffset);
        object.updateDepth(grid);
        EXPECT_EQ(object.depth, c.depth) << c.x << ", " << c.y;
        EXPECT_GE(object.depth, grid.depthMin);
        EXPECT_LT(object.depth, grid.depthMax);
    }
}

TEST(RoomObjectTest, HitRectCoversTheLowerMiddleOfTheSprite)
{
    RoomGrid grid(0.0, 33, 0, Centre);
    grid.drawScale = 3;
    RoomObject object = At(4, 4, -10);
    object.frame = { 0, 0, 66, 73 };
    const Rect hit = object.hitRect(grid);
    EXPECT_EQ(hit.w, 85);
    EXPECT_EQ(hit.h, 87);
    EXPECT_EQ(hit.x, 317); // int(360 - 85.14 / 2)
    EXPECT_EQ(hit.y, 193); // int(-10 + 288 - 84.8625)
}

TEST(RoomObjectTest, DrawPositionSnapsToTheDrawScaleOnlyWhenAsked)
{
    RoomGrid grid(0.0, 33, 0, Centre);
    grid.drawScale = 3;
    struct Case
    {
        double x, y, heightOffset;
        bool snap;
        Point at;
    };
    const Case cases[] = {
        { 0.5, 0, -1.7, true, { 375, 204 } },  // (376, 205 - 1) snapped down to multiples of 3
        { 0.5, 0, -1.7, false, { 376, 204 } }, // the height offset is truncated first
        { 4, 4, 0, true, { 360, 288 } },
        { 4, 4.1, 0.9, true, { 354, 288 } },   // (356.7, 289.1): x 356 -> 354, y 289 -> 288
    };
    for (const Case& c : cases)
    {
        RoomObject object = At(c.x, c.y, c.heightOffset);
        object.pixelSnap = c.snap;
        EXPECT_EQ(object.drawPosition(grid), c.at) << c.x << ", " << c.y << " snap " << c.snap;
    }
}
