// Image scaling and fitting through OpenCV's resize, over the images' own pixel buffers.

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <utility>

#include "engine/foundation/Log.hpp"
#include "engine/foundation/TextConversion.hpp"
#include "engine/graphics/image/Image.hpp"

namespace zarn
{
    namespace
    {
        // Zero and negative sides become 1, so a scaled image has at least one pixel each way.
        int32 ClampTargetSide(int32 side) noexcept
        {
            return std::clamp<int32>(side, 1, static_cast<int32>(MaxImageSize));
        }

        // Auto becomes Lanczos unless a side shrinks below half (integer halves), then Area.
        Interpolation Resolve(Interpolation interpolation, const Image& src, int32 width, int32 height)
        {
            if (interpolation != Interpolation::Auto)
            {
                return interpolation;
            }
            // For a source 101 wide the half is 50: a target width of 50 still allows Lanczos,
            // while 49 selects Area whatever the height.
            const bool keepsHalf = width >= static_cast<int32>(src.width() / 2) &&
                                   height >= static_cast<int32>(src.height() / 2);
            return keepsHalf ? Interpolation::Lanczos : Interpolation::Area;
        }

        int ScalerCode(Interpolation interpolation)
        {
            switch (interpolation)
            {
            case Interpolation::Nearest: return cv::INTER_NEAREST;
            case Interpolation::Linear: return cv::INTER_LINEAR;
            case Interpolation::Cubic: return cv::INTER_CUBIC;
            case Interpolation::Area: return cv::INTER_AREA;
            case Interpolation::Lanczos: return cv::INTER_LANCZOS4;
            // Resolve has replaced Auto before this is called, so the default only catches values
            // outside the cases above.
            default: return cv::INTER_LINEAR;
            }
        }

        // Scales the non-empty src into dst, which already has the target size and is not src.
        void Resize(const Image& src, Image& dst, Interpolation interpolation)
        {
            // Both wrapped without copying: 8-bit four-channel rows of width x 4 bytes.
            const cv::Mat from(static_cast<int>(src.height()), static_cast<int>(src.width()), CV_8UC4,
                               const_cast<Color*>(src.data()), src.stride());
            // cv::resize keeps an output matrix whose size and type already match, so the pixels
            // land directly in dst's buffer. With another size it would allocate its own memory
            // and dst would not receive the result.
            cv::Mat to(static_cast<int>(dst.height()), static_cast<int>(dst.width()), CV_8UC4, dst.data(),
                       dst.stride());
            try
            {
                // The zero factors make OpenCV derive the scale from the two sizes.
                cv::resize(from, to, to.size(), 0.0, 0.0, ScalerCode(interpolation));
            }
            catch (const cv::Exception& e)
            {
                Log(LogLevel::Fail, L"Image::scaled() : cv::resize に失敗しました。" + Widen(e.what()));
                // The exception stops here: callers get a cleared image instead of partly written
                // pixels.
                dst.clear();
            }
        }
    }

    void Image::scaleTo(Image& dst, int32 width, int32 height, Interpolation interpolation) const
    {
        // Resizing dst below would disturb the source pixels before they are read, so scaling in
        // place goes through scale(), which works in a temporary. That temporary is a different
        // object, so the calls do not recurse endlessly.
        if (&dst == this)
        {
            dst.scale(width, height, interpolation);
            return;
        }
        if (isEmpty())
        {
            dst.clear();
            return;
        }
        width = ClampTargetSide(width);
        height = ClampTargetSide(height);
        // Compared after clamping, so the casts never see a negative side. An equal size is a
        // plain copy, which no filter can soften.
        if (static_cast<uint32>(width) == m_width && static_cast<uint32>(height) == m_height)
        {
            dst = *this;
            return;
        }
        const Interpolation mode = Resolve(interpolation, *this, width, height);
        // The size must be set before Resize, which wraps dst's buffer and dimensions as they are
        // at that moment.
        dst.resize(width, height);
        Resize(*this, dst, mode);
    }

    void Image::scaleTo(Image& dst, Size size, Interpolation interpolation) const
    {
        scaleTo(dst, size.width, size.height, interpolation);
    }

    Image Image::scaled(int32 width, int32 height, Interpolation interpolation) const
    {
        Image result;
        scaleTo(result, width, height, interpolation);
        return result;
    }

    Image Image::scaled(Size size, Interpolation interpolation) const
    {
        return scaled(size.width, size.height, interpolation);
    }

    void Image::scale(int32 width, int32 height, Interpolation interpolation)
    {
        // This and the size test below leave the image untouched and avoid a needless temporary.
        if (isEmpty())
        {
            return;
        }
        width = ClampTargetSide(width);
        height = ClampTargetSide(height);
        if (static_cast<uint32>(width) == m_width && static_cast<uint32>(height) == m_height)
        {
            return;
        }
        // The source stays intact until the scaling is done. If OpenCV fails, the cleared result
        // still replaces this image.
        Image result;
        scaleTo(result, width, height, interpolation);
        *this = std::move(result);
    }

    // Finds the largest size within the given box that keeps the proportions, up to truncation:
    // 400 x 200 into 100 x 100 has factors 0.25 and 0.5, so the smaller one gives 100 x 50.
    Image Image::fitted(int32 width, int32 height, bool scaleUp, Interpolation interpolation) const
    {
        if (isEmpty())
        {
            return {};
        }
        // Limiting the box to the image's own size keeps both factors at 1 or below: 200 x 100 in
        // a box of 300 x 50 uses 200 x 50 and becomes 100 x 50.
        if (!scaleUp)
        {
            width = std::min(width, static_cast<int32>(m_width));
            height = std::min(height, static_cast<int32>(m_height));
        }
        // The empty check above keeps these divisors from being zero.
        const double sx = static_cast<double>(width) / m_width;
        const double sy = static_cast<double>(height) / m_height;
        if (sy > sx)
        {
            // Truncation could reach 0 for a thin image: 1000 x 2 in a box of 100 x 100 gives 2 *
            // 0.1 = 0.2, raised to 1.
            height = std::max(static_cast<int32>(m_height * sx), 1);
        }
        else
        {
            width = std::max(static_cast<int32>(m_width * sy), 1);
        }
        // A zero or negative box side is not rejected here; scaled() clamps it to 1.
        return scaled(width, height, interpolation);
    }
}
