/*
 * Moves a character across the room grid cell by cell. walkTo numbers the cells outward from the
 * target, follows falling numbers from the character's own cell and stores that route with "walk"
 * as the action; update then plays it one frame per call until the action is empty again, which is
 * what isBusy reports. The grid's distances must be cleared and blocked cells marked before each
 * walkTo, because the search only enters cells that hold -1.
 */
#include "game/RoomCharacter.hpp"

#include <algorithm>

namespace zarn
{
    RoomCharacter::RoomCharacter()
    {
        frame = { 0, 0, 33, 73 };
        visible = false;
        blocks = true;
        pixelSnap = true;
    }

    void RoomCharacter::walkTo(RoomGrid& grid, int32 targetX, int32 targetY)
    {
        const int32 n = grid.size;
        // Setting 0 over a block lets the character walk onto an occupied target cell.
        grid.cell(FloorMod(targetX, n), FloorMod(targetY, n)).distance = 0; // also when blocked
        grid.maxDistance = 0;
        // Pass i expands only the cells at distance i, so the first number a cell gets is its
        // shortest. On the 9 x 9 grid the passes are 0 to 39; a cell more than 40 steps away keeps
        // -1 and counts as unreachable.
        for (int32 i = 0; i < n * n / 2; ++i)
        {
            for (int32 x = 0; x < n; ++x)
            {
                for (int32 y = 0; y < n; ++y)
                {
                    if (grid.cell(x, y).distance != i)
                        continue;
                    for (const Point& d : grid.directions)
                    {
                        const int32 nx = x + d.x, ny = y + d.y;
                        if (grid.contains(nx, ny) && grid.cell(nx, ny).distance == -1)
                        {
                            grid.cell(nx, ny).distance = i + 1;
                            grid.maxDistance = std::max(grid.maxDistance, i);
                        }
                    }
                }
            }
        }

        // Rounding can put the character's own position outside the grid (8.9 is cell 9).
        if (!grid.contains(cell.x, cell.y))
            return;
        const int32 k = grid.cell(cell.x, cell.y).distance;
        if (k <= 0)
            return; // at the target, unreachable, or standing on a blocked cell

        // The route is built in locals so that a failed trace leaves the stored path untouched.
        std::array<Point, PathCapacity> newPath{};
        std::array<int32, PathCapacity> newDirections{};
        // The route is stored backwards: for k = 3 the own cell is entry 3 and the target entry 0.
        // Among equally short ways the first in the order of grid.directions wins.
        newPath[k] = cell;
        for (int32 i = k; i >= 1; --i)
        {
            bool found = false;
            for (int32 d = 0; d < grid.directionCount && !found; ++d)
            {
                const Point next = newPath[i] + grid.directions[d];
                if (grid.contains(next.x, next.y) && grid.cell(next.x, next.y).distance == i - 1)
                {
                    newPath[i - 1] = next;
                    newDirections[i - 1] = d;
                    found = true;
                }
            }
            if (!found)
                return; // a distance field not filled by this search: no walk
        }
        path = newPath;
        pathDirections = newDirections;
        pathStep = k;
        action = L"walk";
    }

    void RoomCharacter::update()
    {
        if (action == L"walk")
        {
            if (actionCounter < 0)
                actionCounter = 0;
            // A step starts when the counter is at 0. It is set to 20 and each frame moves a
            // twentieth of a cell, so three cells take 60 frames plus one that ends the walk.
            // framesPerStep must be whole, as 20.5 would step past 0 and end the walk after one
            // cell.
            if (actionCounter == 0)
            {
                --pathStep;
                if (pathStep >= 0)
                {
                    actionCounter = framesPerStep;
                    frame.y = pathDirections[pathStep] * frame.h;
                }
            }
            if (actionCounter == static_cast<int32>(framesPerStep * 0.5))
            {
                frame.x = (1 + (walkPhase ? 1 : 0)) * frame.w;
                walkPhase = !walkPhase;
            }
            if (actionCounter == 1)
                frame.x = 0; // the standing frame at the end of each step
            if (pathStep < 0)
            {
                // Landing exactly on the target removes the rounding error of the added fractions.
                position = Vec2(path[0].x, path[0].y);
            }
            else
            {
                const Point move = path[pathStep] - path[pathStep + 1];
                position.x += move.x / framesPerStep;
                position.y += move.y / framesPerStep;
            }
            actionCounter -= 1;
            if (actionCounter < 0)
                action.clear();
        }
        updateCell();
        pixelSnap = action.empty();
    }
}
