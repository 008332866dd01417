#pragma once
// A room object that walks: a breadth-first distance fill over the grid from a target cell, the
// path back from its own cell, and a step animation of 20 frames per cell with a two-frame walk
// cycle and one sprite row per direction.

#include <array>

#include "engine/foundation/String.hpp"
#include "game/RoomObject.hpp"

namespace zarn
{
    class RoomCharacter : public RoomObject
    {
    public:
        static constexpr int32 PathCapacity = RoomGrid::Size * RoomGrid::Size;

        RoomCharacter();

        // Fills the grid's distance field from the target (the caller has cleared it and
        // blocked the occupied cells) and starts a walk when the character's cell can reach the
        // target. A cell outside the grid cannot.
        void walkTo(RoomGrid& grid, int32 targetX, int32 targetY);

        // One frame of the current walk; once per frame.
        void update();

        bool isBusy() const { return !action.empty(); }

        std::array<Point, PathCapacity> path{};           // entry k: the cell k steps before the target
        std::array<int32, PathCapacity> pathDirections{}; // entry k: the move from path[k + 1] to path[k]
        int32 pathStep = 0;                               // -1 when the last step is done
        bool walkPhase = false;                           // which walking frame comes next
        double framesPerStep = 20.0;
        double actionCounter = -1.0; // counts the frames of the current step down; -1 at rest
        String action;               // "walk" while walking
    };
}
