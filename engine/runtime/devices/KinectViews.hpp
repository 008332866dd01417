#pragma once
// What the two Kinect components share for handing their frames out: rendering a grid of sensor
// values into an image through the caller's function, the texture-size rule, and the retrieval
// operations built on them (each clears the stream's new-frame flag when it hands data out).

#include "engine/graphics/image/Image.hpp"
#include "engine/graphics/objects/Texture.hpp"
#include "engine/runtime/devices/Array2D.hpp"

#include <algorithm>
#include <functional>

namespace zarn
{
    // The image takes the grid's size and each pixel is f of its value.
    template <class T, class F>
    void RenderKinectValues(const Array2D<T>& values, Image& image, const F& f)
    {
        image.resize(static_cast<int32>(values.width), static_cast<int32>(values.height));
        Color* pixels = image.data();
        const size_t count = std::min(values.data.size(), image.num_pixels());
        for (size_t i = 0; i < count; ++i)
            pixels[i] = f(values.data[i]);
    }

    // A frame goes into an empty texture (made to its size) or one of its own size.
    inline bool FitsKinectTexture(const DynamicTexture& texture, const Image& image)
    {
        return texture.isEmpty() || texture.size() == image.size();
    }

    // The colour frame into the texture; false when there is none or the texture's size differs.
    inline bool KinectColorToTexture(const Image& frame, DynamicTexture& texture, bool& newFlag)
    {
        if (frame.isEmpty() || !FitsKinectTexture(texture, frame))
            return false;
        newFlag = false;
        return texture.fill(frame);
    }

    inline bool KinectColorToImage(const Image& frame, Image& image, bool& newFlag)
    {
        if (frame.isEmpty())
            return false;
        image = frame;
        newFlag = false;
        return true;
    }

    // A grid rendered into its view and the view into the texture.
    template <class T>
    bool KinectValuesToTexture(const Array2D<T>& values, Image& view, DynamicTexture& texture,
                               const std::function<Color(T)>& f, bool& newFlag)
    {
        if (values.isEmpty() || !f)
            return false;
        view.resize(static_cast<int32>(values.width), static_cast<int32>(values.height));
        if (view.isEmpty() || !FitsKinectTexture(texture, view))
            return false;
        RenderKinectValues(values, view, f);
        newFlag = false;
        return texture.fill(view);
    }

    template <class T>
    bool KinectValuesToImage(const Array2D<T>& values, Image& image, const std::function<Color(T)>& f, bool& newFlag)
    {
        if (values.isEmpty() || !f)
            return false;
        RenderKinectValues(values, image, f);
        newFlag = false;
        return true;
    }
}
