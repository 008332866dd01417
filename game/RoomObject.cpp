/*
 * Turns a position in grid cells into a depth, a hover rectangle and a place on the screen, and
 * draws the sprite there. The screen methods start from grid.cellToScreen, so depth, hover area
 * and picture follow the same floor point. updateCell and updateDepth store their results in the
 * object, and draw does not refresh them, so both have to be called again after position changes.
 * The remaining methods compute from position, frame and heightOffset at the moment of the call
 * and change nothing in the object.
 */
#include "game/RoomObject.hpp"

#include <algorithm>
#include <cmath>

#include "engine/graphics/objects/Texture.hpp"
#include "engine/graphics/renderer2d/Graphics2D.hpp"

namespace zarn
{
    void RoomObject::updateCell()
    {
        cell = { static_cast<int32>(std::round(position.x)), static_cast<int32>(std::round(position.y)) };
    }

    void RoomObject::updateDepth(const RoomGrid& grid)
    {
        const double n = grid.size - 0.0001;
        const double y0 = grid.cellToScreen(0, 0).y;
        const double y1 = grid.cellToScreen(n, n).y;
        const double y = grid.cellToScreen(position.x, position.y).y;
        const double range = grid.depthMax - grid.depthMin;
        // Linear from the corner (0, 0) to the far corner: with depths 10 to 110, a point halfway
        // down the screen gets 100 * 0.5 + 10 = 60. When both corners lie at the same height the
        // division is skipped and depthMin results.
        const int32 d = (y1 != y0 ? static_cast<int32>(range * (y - y0) / (y1 - y0)) : 0) + grid.depthMin;
        // The room draws depths below depthMax only: the far corner would otherwise vanish.
        depth = static_cast<uint16>(std::clamp<int32>(d, grid.depthMin, grid.depthMax - 1));
    }

    Rect RoomObject::hitRect(const RoomGrid& grid) const
    {
        const Vec2 p = grid.cellToScreen(position.x, position.y);
        const double s = grid.drawScale;
        // Centred on the floor point horizontally but not vertically: a 32 x 64 frame at scale 2
        // starts 49.6 pixels above the raised point and is 51 high, so it ends just below that
        // point.
        return { static_cast<int32>(p.x - (0.43 * frame.w * s) / 2),
                 static_cast<int32>(heightOffset + p.y - (0.775 * frame.h * s) / 2),
                 static_cast<int32>(frame.w * 0.43 * s), static_cast<int32>(frame.h * 0.4 * s) };
    }

    Point RoomObject::drawPosition(const RoomGrid& grid) const
    {
        const Vec2 p = grid.cellToScreen(position.x, position.y);
        int32 x = static_cast<int32>(p.x);
        int32 y = static_cast<int32>(static_cast<int32>(heightOffset) + p.y);
        const int32 s = grid.drawScale;
        // The division truncates towards zero: at scale 3, x = 100 becomes 99. A scale of 0 would
        // divide by zero, hence the second test.
        if (pixelSnap && s != 0)
        {
            x = s * (x / s);
            y = s * (y / s);
        }
        return { x, y };
    }

    void RoomObject::draw(const RoomGrid& grid, const Texture& sheet) const
    {
        if (!visible)
            return;
        const SamplerState previous = Graphics2D::GetSamplerState();
        Graphics2D::SetSamplerState(SamplerState::WrapPoint);
        const Point at = drawPosition(grid);
        const double s = grid.drawScale;
        // Odd frame sizes lose their last row or column, 33 becoming 32, so that half the size is
        // a whole number of sheet pixels around the centre.
        sheet.region(frame.x, frame.y, (frame.w / 2) * 2, (frame.h / 2) * 2).scale(s, s).drawAt(at.x, at.y, tint);
        // Later drawing gets back the sampler state it had before this sprite.
        Graphics2D::SetSamplerState(previous);
    }
}
