#pragma once
// The engine's CPU-side picture: width x height Colors, row-major, top row
// first, at most 8192 pixels per side. Images are plain values (copying copies
// the pixels). Every operation that would make a side larger than 8192 (or
// negative) gives the empty 0 x 0 image instead.

#include <cstddef>
#include <vector>

#include "engine/foundation/ByteArray.hpp"
#include "engine/foundation/Geometry2D.hpp"
#include "engine/foundation/String.hpp"
#include "engine/graphics/Color.hpp"
#include "engine/graphics/image/ImageFormat.hpp"

namespace zarn
{
    class IReader;
    enum class DDSFormat : int32;

    // The largest width or height of an image.
    inline constexpr uint32 MaxImageSize = 8192;

    // Scaler modes; 0-4 are the scaler's own codes.
    enum class Interpolation : int32
    {
        Nearest = 0,
        Linear = 1,
        Cubic = 2,
        Area = 3,
        // Lanczos over 8 x 8 neighbours.
        Lanczos = 4,
        // Lanczos when neither side shrinks below half, Area otherwise.
        Auto = 5,
    };

    class Image
    {
    public:
        // Empty.
        Image() = default;

        // Every pixel transparent black; a side of 0 gives no pixels and keeps the other side.
        Image(int32 width, int32 height);
        Image(int32 width, int32 height, const Color& fill);
        explicit Image(Size size) : Image(size.width, size.height) {}
        Image(Size size, const Color& fill) : Image(size.width, size.height, fill) {}

        // Decodes the stream; Unknown detects the format from the content.
        explicit Image(IReader& reader, ImageFormat format = ImageFormat::Unknown);

        // Loads a file or a resource path ("/1010").
        explicit Image(const String& path);

        uint32 width() const noexcept { return m_width; }
        uint32 height() const noexcept { return m_height; }
        Size size() const noexcept { return {static_cast<int32>(m_width), static_cast<int32>(m_height)}; }
        bool isEmpty() const noexcept { return m_pixels.empty(); }
        explicit operator bool() const noexcept { return !isEmpty(); }

        // Pixel count, and bytes per row.
        std::size_t num_pixels() const noexcept { return m_pixels.size(); }
        std::size_t stride() const noexcept { return std::size_t(m_width) * sizeof(Color); }

        Color* data() noexcept { return m_pixels.data(); }
        const Color* data() const noexcept { return m_pixels.data(); }
        const std::vector<Color>& pixels() const noexcept { return m_pixels; }

        // Row y (unchecked).
        Color* operator[](uint32 y) noexcept { return m_pixels.data() + std::size_t(y) * m_width; }
        const Color* operator[](uint32 y) const noexcept { return m_pixels.data() + std::size_t(y) * m_width; }

        // Pixel (x, y) (unchecked).
        Color& at(uint32 x, uint32 y) noexcept { return (*this)[y][x]; }
        const Color& at(uint32 x, uint32 y) const noexcept { return (*this)[y][x]; }

        Color* begin() noexcept { return m_pixels.data(); }
        Color* end() noexcept { return m_pixels.data() + m_pixels.size(); }
        const Color* begin() const noexcept { return m_pixels.data(); }
        const Color* end() const noexcept { return m_pixels.data() + m_pixels.size(); }

        // Makes the image 0 x 0.
        void clear() noexcept;

        // Resizes the flat pixel vector: the first colours keep their place, new ones are
        // transparent black. The same size changes nothing; a side above 8192 empties.
        void resize(int32 width, int32 height);

        // Every pixel becomes fill, unless the size is the current one (nothing changes then).
        void resizeAndFill(int32 width, int32 height, const Color& fill);

        // RGBA order to BGRA order and back.
        void swapRB() noexcept;

        // Clockwise by 90 degrees: (x, y) moves to (oldHeight - 1 - y, x).
        void rotate90();

        // Scales this image in place (see scaled).
        void scale(int32 width, int32 height, Interpolation interpolation = Interpolation::Auto);

        // Half size (at least 1 x 1) by bilinear sampling on the stretched grid, for mipmaps.
        Image halved() const;

        // A copy scaled to width x height, each clamped to 1..8192; empty for an empty image.
        Image scaled(int32 width, int32 height, Interpolation interpolation = Interpolation::Auto) const;
        Image scaled(Size size, Interpolation interpolation = Interpolation::Auto) const;

        // scaled, written into dst (reusing its storage); dst may be this image.
        void scaleTo(Image& dst, int32 width, int32 height,
                     Interpolation interpolation = Interpolation::Auto) const;
        void scaleTo(Image& dst, Size size, Interpolation interpolation = Interpolation::Auto) const;

        // The largest copy inside width x height that keeps the aspect ratio; never larger
        // than this image unless scaleUp.
        Image fitted(int32 width, int32 height, bool scaleUp = true,
                     Interpolation interpolation = Interpolation::Auto) const;

        // Copies this image into dst with its top-left corner at pos, clipped to dst, every
        // channel multiplied by tint. Nothing happens when dst is this image.
        void pasteInto(Image& dst, const Point& pos, const Color& tint = Color(255, 255, 255, 255)) const;

        // The encoded file in memory; empty for an empty image or a failed encode (logged).
        ByteArray encodeJPEG(int32 quality = 90) const;
        ByteArray encodePNG(int32 filterFlags = 0xF8) const;

        // Writes the file; Unknown takes the format from the extension. False (and logged)
        // for an empty image, a format without encoder, a file that could not be opened or
        // a write that fell short.
        bool save(const String& path, ImageFormat format = ImageFormat::Unknown) const;

        // Writes a DDS file, uncompressed or block-compressed (BC sides must be multiples of 4).
        // False (and logged) for an empty image, a refused size or a file that could not be
        // written; the file at path is replaced only by a whole encoding.
        bool saveDDS(const String& path, DDSFormat type) const;

    private:
        std::vector<Color> m_pixels;
        uint32 m_width = 0;
        uint32 m_height = 0;
    };

    // Stores color into every pixel of rect clipped to dst, without blending.
    void PaintOnImage(const Rect& rect, Image& dst, const Color& color);
}
