#pragma once
// The input facades: mouse position and wheel, and the any-key flag. Key tests are members of Key,
// the rectangle tests members of Rect.

#include "engine/runtime/input/IZarnetInput.hpp"

namespace zarn
{
    namespace Mouse
    {
        // The cursor in the game's coordinates (through the inverse cursor transform).
        Point Pos();
        Vec2 PosF();
        // Wheel steps of this frame; positive toward the user.
        int32 Wheel();
        const MouseState& GetState();
        bool IsOverClient();
        // The transform from the game's coordinates to client pixels.
        void SetTransform(const Mat3x2& transform);
    }

    namespace Input
    {
        // Some key of the any-key list went down this frame.
        bool AnyKeyClicked();
    }
}
