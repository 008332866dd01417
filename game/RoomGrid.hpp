#pragma once
// The floor of the child's room: a 9 x 9 grid drawn as a slanted pattern around the window's
// centre. Turns cell positions (fractions allowed) into screen points, keeps each cell's outline,
// carries the distance field of the path search and the depth range for back-to-front drawing.

#include <array>

#include "engine/foundation/Geometry2D.hpp"
#include "engine/foundation/Optional.hpp"
#include "engine/foundation/Types.hpp"
#include "engine/foundation/geometry/Polygon.hpp"

namespace zarn
{
    struct GridCell
    {
        int32 distance = 0; // -1 unvisited, -2 blocked, 0 or more: steps to the path target
        Polygon outline;    // the cell's quadrilateral on the screen
        Point center;       // the cell's screen point at construction
    };

    // The floor modulo: v into 0 … n - 1, negative values included.
    constexpr int32 FloorMod(int32 v, int32 n) noexcept
    {
        const int32 r = v % n;
        return r < 0 ? r + n : r;
    }

    class RoomGrid
    {
    public:
        static constexpr int32 Size = 9;

        // Laid around the window's centre, read anew at every conversion.
        RoomGrid(double rotation, int32 step, int32 offsetY);

        // Laid around a fixed centre (off screen, and for tests).
        RoomGrid(double rotation, int32 step, int32 offsetY, const Point& centre);

        // The screen point of a cell position; whole numbers held in doubles. Coordinates of N
        // or more wrap into 0 … N keeping their fraction.
        Vec2 cellToScreen(double x, double y) const;

        // distance = -1 in every cell.
        void clearDistances();

        // Marks the cells under the position as blocked: one for whole numbers, up to four
        // between cells, wrapping into the grid on both sides.
        void blockCells(double x, double y);

        // Whether the cell lies in 0 … N - 1 on both axes.
        bool contains(int32 x, int32 y) const noexcept { return 0 <= x && x < size && 0 <= y && y < size; }

        GridCell& cell(int32 x, int32 y) { return cells[x][y]; }
        const GridCell& cell(int32 x, int32 y) const { return cells[x][y]; }

        int32 size = Size;
        std::array<std::array<GridCell, Size>, Size> cells; // [x][y]
        int32 directionCount = 4;
        std::array<Point, 4> directions{ { { 0, -1 }, { 1, 0 }, { 0, 1 }, { -1, 0 } } };
        int32 maxDistance = 0;
        Point offset; // x always 0
        int32 axisCount = 2;
        std::array<Point, 2> axes; // the half-diagonals of one cell on the screen
        uint16 depthMin = 10;
        uint16 depthMax = 999;
        int32 drawScale = 1;

    private:
        void build(double rotation, int32 step);
        Point centre() const;

        Optional<Point> m_fixedCentre;
    };
}
