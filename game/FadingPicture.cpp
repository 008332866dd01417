/*
 * Keeps one alpha that fadeIn pushes up and draw pulls down, so a frame calling both gains 1 /
 * fadeFrames: 0.1 - 0.05 with 20.
 */
#include "game/FadingPicture.hpp"

#include <algorithm>

#include "engine/graphics/Color.hpp"
#include "engine/graphics/renderer2d/Graphics2D.hpp"

namespace zarn
{
    bool FadingPicture::fadeIn()
    {
        alpha += 2.0 / fadeFrames;
        if (alpha > 1.0)
        {
            alpha = 1.0;
            return true;
        }
        return false;
    }

    void FadingPicture::draw(const Vec2& centre)
    {
        const SamplerState previous = Graphics2D::GetSamplerState();
        if (pointSampling)
            Graphics2D::SetSamplerState(SamplerState::WrapPoint);
        if (alpha > 0.0)
        {
            texture.scale(scale, scale)
                .drawAt(centre, Color(255, 255, 255, static_cast<uint8>(static_cast<int32>(alpha * 255))));
        }
        // Below 0 the alpha is a delay: 20 and 15 give a floor of -0.75, which fadeIn must climb
        // first.
        alpha = std::max(alpha - 1.0 / fadeFrames, -static_cast<double>(holdFrames) / fadeFrames);
        Graphics2D::SetSamplerState(previous);
    }
}
