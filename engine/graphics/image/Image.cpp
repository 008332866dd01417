/*
 * Holds a picture as one flat vector of Colors plus its two sides, and does the plain pixel work
 * on it: sizing, turning, halving for mipmaps and filling rectangles. The sizing constructors and
 * the resize functions check both sides first and then set vector and sides together, because row
 * addressing relies on the vector holding width times height entries. Decoding, file format choice
 * and pasting are passed on to imageImpl. The encoders run against a MemoryWriter, so their bytes
 * are handed back, or replace a file, only after the whole encoding has succeeded.
 */
#include "engine/graphics/image/Image.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/foundation/FileReplacing.hpp"
#include "engine/foundation/Log.hpp"
#include "engine/foundation/MemoryWriter.hpp"
#include "engine/graphics/image/DDSCodec.hpp"
#include "engine/graphics/image/ImagePaste.hpp"
#include "engine/graphics/image/JPEGCodec.hpp"
#include "engine/graphics/image/PNGCodec.hpp"

namespace zarn
{
    namespace
    {
        // Catalogue line: "{}: "{}" 空のイメージは保存できません。"
        constexpr uint32 MessageSaveEmpty = 85;

        // Negative sides count as too large (compared as unsigned).
        constexpr bool IsValidSide(int32 side) noexcept
        {
            // 0 passes, so an image may have a side and still no pixels; code that touches pixels
            // tests isEmpty(), which looks at the vector and not at the sides.
            return static_cast<uint32>(side) <= MaxImageSize;
        }

        std::size_t PixelCount(int32 width, int32 height) noexcept
        {
            // Call only with sides that passed IsValidSide: the product is then at most 8192 *
            // 8192 = 67,108,864, which fits a 32-bit size_t as well.
            return std::size_t(static_cast<uint32>(width)) * static_cast<uint32>(height);
        }
    }

    Image::Image(int32 width, int32 height)
    {
        // A refused side leaves the member defaults in place, which are the empty 0 x 0 image.
        if (IsValidSide(width) && IsValidSide(height))
        {
            m_pixels.resize(PixelCount(width, height));
            m_width = static_cast<uint32>(width);
            m_height = static_cast<uint32>(height);
        }
    }

    Image::Image(int32 width, int32 height, const Color& fill)
    {
        if (IsValidSide(width) && IsValidSide(height))
        {
            m_pixels.assign(PixelCount(width, height), fill);
            m_width = static_cast<uint32>(width);
            m_height = static_cast<uint32>(height);
        }
    }

    // A failed decode is visible only as an empty image, so callers test isEmpty() after
    // constructing from a reader or a path.
    Image::Image(IReader& reader, ImageFormat format) : Image(imageImpl::Decode(reader, format)) {}

    Image::Image(const String& path) : Image(imageImpl::Load(path)) {}

    void Image::clear() noexcept
    {
        // The vector keeps its capacity when cleared, so a later resize can reuse the memory.
        m_pixels.clear();
        m_width = 0;
        m_height = 0;
    }

    void Image::resize(int32 width, int32 height)
    {
        if (!IsValidSide(width) || !IsValidSide(height))
        {
            clear();
            return;
        }
        if (static_cast<uint32>(width) == m_width && static_cast<uint32>(height) == m_height)
        {
            return;
        }
        // Rows are not realigned: a 2 x 2 image a b / c d resized to 3 x 2 becomes a b c / d 0 0.
        // The vector is resized before the sides are stored, so when memory runs out and this
        // throws, the old sides still describe the old pixels.
        m_pixels.resize(PixelCount(width, height));
        m_width = static_cast<uint32>(width);
        m_height = static_cast<uint32>(height);
    }

    void Image::resizeAndFill(int32 width, int32 height, const Color& fill)
    {
        if (!IsValidSide(width) || !IsValidSide(height))
        {
            clear();
            return;
        }
        if (static_cast<uint32>(width) == m_width && static_cast<uint32>(height) == m_height)
        {
            return;
        }
        // Unlike resize, assign overwrites the old pixels too, so nothing of the previous picture
        // is left once the size differs.
        m_pixels.assign(PixelCount(width, height), fill);
        m_width = static_cast<uint32>(width);
        m_height = static_cast<uint32>(height);
    }

    void Image::swapRB() noexcept
    {
        for (Color& pixel : m_pixels)
        {
            std::swap(pixel.r, pixel.b);
        }
    }

    void Image::rotate90()
    {
        if (isEmpty())
        {
            return;
        }
        const uint32 oldWidth = m_width;
        const uint32 oldHeight = m_height;
        // The turn needs a second buffer, because writing into m_pixels would overwrite source
        // pixels that have not been read yet.
        std::vector<Color> rotated(m_pixels.size());
        // The new image is oldHeight wide: old (x, y) lands in new row x, column oldHeight - 1 - y.
        for (uint32 y = 0; y < oldHeight; ++y)
        {
            const Color* src = m_pixels.data() + std::size_t(y) * oldWidth;
            // Each old row becomes a column, filled downwards in steps of the new width. For a 3 x
            // 2 image, row 0 goes to the flat indices 1, 3, 5 and row 1 to 0, 2, 4.
            Color* dst = rotated.data() + (oldHeight - 1 - y);
            for (uint32 x = 0; x < oldWidth; ++x)
            {
                dst[std::size_t(x) * oldHeight] = src[x];
            }
        }
        m_pixels = std::move(rotated);
        m_width = oldHeight;
        m_height = oldWidth;
    }

    Image Image::halved() const
    {
        if (isEmpty())
        {
            return {};
        }
        const int32 width = static_cast<int32>(m_width);
        const int32 height = static_cast<int32>(m_height);
        // Without the lower bound of 1, a 5 x 1 image would halve to 2 x 0 and lose its pixels; it
        // gives 2 x 1 instead.
        const int32 newWidth = std::max(width / 2, 1);
        const int32 newHeight = std::max(height / 2, 1);
        // NOTE: bilinear sampling on a grid stretched so that the first and last output
        // columns (and rows) hit the first and last source ones exactly, in single precision.
        const float32 stepX = static_cast<float32>(width - 1) / static_cast<float32>(std::max(newWidth - 1, 1));
        // A height of 8 gives 4 rows and a step of 7 / 3, so they sample the source at about 0,
        // 2.33, 4.67 and 7. With a single output row the divisor is held at 1 and only source row
        // 0 is sampled.
        const float32 stepY = static_cast<float32>(height - 1) / static_cast<float32>(std::max(newHeight - 1, 1));

        Image result(newWidth, newHeight);
        for (int32 j = 0; j < newHeight; ++j)
        {
            const float32 fy = static_cast<float32>(j) * stepY;
            const int32 y0 = static_cast<int32>(fy);
            const float32 ty = fy - static_cast<float32>(y0);
            // The last output row lands on the last source row, where y0 + 1 would point past the
            // pixels.
            const int32 y1 = std::min(y0 + 1, height - 1);
            // Rows are read as bytes, four to a Color, so that the loop over c treats the colour
            // channels and alpha alike.
            const uint8* row0 = reinterpret_cast<const uint8*>((*this)[static_cast<uint32>(y0)]);
            const uint8* row1 = reinterpret_cast<const uint8*>((*this)[static_cast<uint32>(y1)]);
            uint8* out = reinterpret_cast<uint8*>(result[static_cast<uint32>(j)]);
            for (int32 i = 0; i < newWidth; ++i)
            {
                const float32 fx = static_cast<float32>(i) * stepX;
                const int32 x0 = static_cast<int32>(fx);
                const float32 tx = fx - static_cast<float32>(x0);
                const int32 x1 = std::min(x0 + 1, width - 1);
                for (int32 c = 0; c < 4; ++c)
                {
                    const float32 p00 = row0[x0 * 4 + c];
                    const float32 p10 = row0[x1 * 4 + c];
                    const float32 p01 = row1[x0 * 4 + c];
                    const float32 p11 = row1[x1 * 4 + c];
                    const float32 v = (p00 * (1.0f - tx) + p10 * tx) * (1.0f - ty) + (p11 * tx + p01 * (1.0f - tx)) * ty;
                    // The fraction is cut off, not rounded: between 10 and 20 at tx = 0.25 and ty
                    // = 0 the sum is 12.5 and 12 is stored. The weights add up to 1, so the value
                    // stays within 0..255.
                    out[i * 4 + c] = static_cast<uint8>(static_cast<int32>(v));
                }
            }
        }
        return result;
    }

    void Image::pasteInto(Image& dst, const Point& pos, const Color& tint) const
    {
        imageImpl::PasteInto(*this, dst, pos, tint, imageImpl::CurrentSSELevel());
    }

    ByteArray Image::encodeJPEG(int32 quality) const
    {
        if (isEmpty())
        {
            return {};
        }
        MemoryWriter writer;
        // A failing encoder may already have written some bytes; they go away with the writer, and
        // the caller gets either a whole file or an empty array.
        if (!jpegIO::Encode(*this, writer, quality))
        {
            return {};
        }
        return writer.retrieve();
    }

    ByteArray Image::encodePNG(int32 filterFlags) const
    {
        if (isEmpty())
        {
            return {};
        }
        MemoryWriter writer;
        if (!pngIO::Encode(*this, writer, filterFlags))
        {
            return {};
        }
        return writer.retrieve();
    }

    bool Image::save(const String& path, ImageFormat format) const
    {
        if (isEmpty())
        {
            LogByIndex(LogLevel::Fail, MessageSaveEmpty, L"Image::save", path);
            return false;
        }
        if (format == ImageFormat::Unknown)
        {
            // An extension that is not in the table leaves the format Unknown, which
            // imageImpl::Save refuses.
            format = ImageFormatFromExtension(path);
        }
        return imageImpl::Save(*this, format, path);
    }

    bool Image::saveDDS(const String& path, DDSFormat type) const
    {
        if (isEmpty())
        {
            LogByIndex(LogLevel::Fail, MessageSaveEmpty, L"Image::saveDDS", path);
            return false;
        }
        // Encoded here and not through imageImpl::Save, because that function writes DDS as
        // DDSFormat::Uncompressed only and could not pass type on.
        MemoryWriter writer;
        if (!ddsIO::Encode(*this, writer, type))
        {
            return false;
        }
        const ByteArray bytes = writer.retrieve();
        return WriteFileReplacing(path, bytes.data(), bytes.size());
    }

    void PaintOnImage(const Rect& rect, Image& dst, const Color& color)
    {
        if (dst.isEmpty())
        {
            return;
        }
        // The edges are computed in 64 bits because rect.x + rect.w may exceed an int32. On an
        // image 10 wide, x = -5 and w = 20 give x0 = 0 and x1 = 10, so columns 0 to 9 are painted.
        const int64 x0 = std::max<int64>(rect.x, 0);
        const int64 y0 = std::max<int64>(rect.y, 0);
        const int64 x1 = std::min<int64>(int64(rect.x) + rect.w, dst.width());
        const int64 y1 = std::min<int64>(int64(rect.y) + rect.h, dst.height());
        // Also catches negative or zero rectangle sides and rectangles wholly outside; std::fill
        // must not be given an end before its start.
        if (x1 <= x0 || y1 <= y0)
        {
            return;
        }
        for (int64 y = y0; y < y1; ++y)
        {
            Color* row = dst[static_cast<uint32>(y)];
            std::fill(row + x0, row + x1, color);
        }
    }
}
