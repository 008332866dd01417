#pragma once
// Something that stands on the room grid: a sprite frame of a sheet texture at a cell position,
// with a tint, a depth for back-to-front drawing and a mouse-hover rectangle.

#include "engine/foundation/Geometry2D.hpp"
#include "engine/graphics/Color.hpp"
#include "game/RoomGrid.hpp"

namespace zarn
{
    class Texture;

    class RoomObject
    {
    public:
        // cell = position rounded to the nearest cell, halves away from zero.
        void updateCell();

        // depth from the floor point the object stands on (the height offset does not count),
        // within depthMin … depthMax - 1 of the grid, the range the room draws.
        void updateDepth(const RoomGrid& grid);

        // The area in which the mouse selects the object: the lower middle of the sprite.
        Rect hitRect(const RoomGrid& grid) const;

        // The sprite's centre on the screen: the floor point raised by the height offset, on
        // multiples of the draw scale when pixelSnap is set.
        Point drawPosition(const RoomGrid& grid) const;

        // The frame of the sheet, scaled by the grid's draw scale, point-sampled; nothing when
        // not visible.
        void draw(const RoomGrid& grid, const Texture& sheet) const;

        Point cell;
        Vec2 position;             // in cells
        double heightOffset = 0.0; // screen pixels added to the sprite's y
        Rect frame;                // the sprite in its sheet
        Color tint{ 255, 255, 255, 255 };
        uint16 depth = 0;
        bool visible = true;
        bool blocks = false;   // the room blocks the object's cells for walking
        bool pixelSnap = true; // drawn at multiples of the draw scale
    };
}
