#pragma once
// A picture that fades in while fadeIn is called every frame and out when only draw is.

#include "engine/foundation/Geometry2D.hpp"
#include "engine/graphics/objects/Texture.hpp"

namespace zarn
{
    struct FadingPicture
    {
        // Raises the alpha by 2 / fadeFrames (draw lowers it by half that); true once it is 1.
        bool fadeIn();

        // The texture centred at centre while the alpha is above 0, then the alpha sinks by
        // 1 / fadeFrames, down to -holdFrames / fadeFrames at most.
        void draw(const Vec2& centre);

        Texture texture;
        double alpha = 0.0;
        int32 fadeFrames = 20;
        int32 holdFrames = 15;
        bool pointSampling = true;
        double scale = 1.0;
    };
}
