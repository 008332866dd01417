#pragma once
// The drawing functions of the value types: rectangles, rounded rectangles, circles, lines,
// polygons, texture regions and sprites queue their geometry in the 2D renderer of the
// registry (nothing happens without one). Each returns its object, or the rectangle drawn, so
// calls can be chained. Main thread only.

#include "engine/foundation/Geometry2D.hpp"
#include "engine/foundation/geometry/Polygon.hpp"
#include "engine/graphics/Color.hpp"
#include "engine/graphics/objects/Texture.hpp"
#include "engine/graphics/renderer2d/Renderer2DTypes.hpp"

namespace zarn
{
    namespace Graphics
    {
        // The colour every frame is cleared to.
        void SetBackground(const Color& colour);
    }
}
