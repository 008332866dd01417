/*
 * Lays out the floor cells on the screen and holds the distance field that the characters' path
 * search works on. The constructors set the offset and any fixed centre before build, which
 * derives the two axes and then places every cell through cellToScreen. For path finding the order
 * is clearDistances, then blockCells for what is in the way, then the search from the target;
 * clearing later would erase the blocks.
 */
#include "game/RoomGrid.hpp"

#include <cmath>

#include "engine/runtime/window/Window.hpp"

namespace zarn
{
    namespace
    {
        // The literal of the layout, not exactly one third.
        constexpr double Third = 0.33333333333333;

        int32 RoundAway(double v) { return static_cast<int32>(std::round(v)); }

        // x - (floor(x) - r), r the truncated remainder of floor(x) by n.
        double Wrap(double v, int32 n)
        {
            const double whole = std::floor(v);
            // The remainder keeps the sign of its operand: 9.25 becomes 0.25, but -0.5 stays -0.5,
            // just outside the near edge instead of jumping to the far side.
            const double r = std::fmod(whole, static_cast<double>(n));
            return v - (whole - r);
        }
    }

    RoomGrid::RoomGrid(double rotation, int32 step, int32 offsetY)
    {
        offset = { 0, offsetY };
        build(rotation, step);
    }

    RoomGrid::RoomGrid(double rotation, int32 step, int32 offsetY, const Point& centre)
        : m_fixedCentre(centre)
    {
        offset = { 0, offsetY };
        build(rotation, step);
    }

    void RoomGrid::build(double rotation, int32 step)
    {
        const double s = step;
        // Two perpendicular directions, flattened to a third of their height. Rotation 0 and step
        // 30 give (0, 10) and (-30, 0), so each cell is a diamond 60 wide and 20 high.
        axes[0] = { RoundAway(s * std::sin(rotation)), RoundAway(std::cos(rotation) * s * Third) };
        axes[1] = { RoundAway(-(std::cos(rotation) * s)), RoundAway(std::sin(rotation) * s * Third) };
        const Vec2 a0(axes[0].x, axes[0].y);
        const Vec2 a1(axes[1].x, axes[1].y);
        for (int32 x = 0; x < size; ++x)
        {
            for (int32 y = 0; y < size; ++y)
            {
                GridCell& c = cells[x][y];
                const Vec2 p = cellToScreen(x, y);
                c.center = { static_cast<int32>(p.x), static_cast<int32>(p.y) };
                c.outline = Polygon{ Vec2(p.x + a0.x, p.y + a0.y), Vec2(p.x + a1.x, p.y + a1.y),
                                     Vec2(p.x - a0.x, p.y - a0.y), Vec2(p.x - a1.x, p.y - a1.y) };
                // Until clearDistances runs, every cell looks like a target, and a walk asked for
                // then does not start.
                c.distance = 0;
            }
        }
    }

    // Without a fixed centre, cellToScreen follows the window, while the outlines and centres
    // stored by build stay where they were.
    Point RoomGrid::centre() const { return m_fixedCentre ? *m_fixedCentre : Window::Center(); }

    Vec2 RoomGrid::cellToScreen(double x, double y) const
    {
        const Point c = centre();
        // Integer division gives 4 for size 9, so cell (4, 4) lands on the centre plus the offset.
        const double h = size / 2;
        const double wx = Wrap(x, size) - h;
        const double wy = Wrap(y, size) - h;
        const Point& a0 = axes[0];
        const Point& a1 = axes[1];
        const double sx = (a0.x - a1.x) * wx + (offset.x + c.x) + (a0.x + a1.x) * wy;
        const double sy = (a0.y - a1.y) * wx + (c.y + offset.y) + (a0.y + a1.y) * wy;
        return { static_cast<double>(static_cast<int32>(sx)), static_cast<double>(static_cast<int32>(sy)) };
    }

    void RoomGrid::clearDistances()
    {
        for (auto& column : cells)
            for (GridCell& c : column)
                c.distance = -1;
    }

    void RoomGrid::blockCells(double x, double y)
    {
        // Floor modulo: C++'s % keeps the sign of a negative operand and would index outside.
        const int32 fx = FloorMod(static_cast<int32>(std::floor(x)), size);
        const int32 cx = FloorMod(static_cast<int32>(std::ceil(x)), size);
        const int32 fy = FloorMod(static_cast<int32>(std::floor(y)), size);
        const int32 cy = FloorMod(static_cast<int32>(std::ceil(y)), size);
        // At (8.5, 4) the rounded values are 8 and 9, and 9 wraps to 0, so cells (8, 4) and (0, 4)
        // are blocked; the repeated writes change nothing.
        cells[fx][fy].distance = -2;
        cells[cx][cy].distance = -2;
        cells[cx][fy].distance = -2;
        cells[fx][cy].distance = -2;
    }
}
