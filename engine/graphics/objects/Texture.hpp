#pragma once
// Texture handles: shared holders of a texture id of the texture component. Copies share the
// id; when the last copy goes the id is released. The null texture (id 0) is 16 x 16 yellow.

#include <memory>
#include <vector>

#include "engine/foundation/Geometry2D.hpp"
#include "engine/foundation/String.hpp"
#include "engine/foundation/Types.hpp"
#include "engine/foundation/ZarnetHandle.hpp"
#include "engine/graphics/d3d11/MSAASetting.hpp"
#include "engine/graphics/objects/IZarnetTexture.hpp"
#include "engine/graphics/objects/TextureFormat.hpp"

namespace zarn
{
    class IReader;
    class Image;
    struct Color;

    struct TextureRegion;

    class Texture
    {
    public:
        struct Handle
        {
            using Component = IZarnetTexture;
            static constexpr auto Slot = &ZarnetEngine::texture;
            static void Release(Component& component, uint32 id) { component.release(id); }
        };

        // The null texture.
        Texture();
        virtual ~Texture() = default;

        // Decodes an image from the reader (format from its content).
        explicit Texture(IReader& reader, TextureCreateMode mode = TextureCreateMode::Unorm);
        explicit Texture(const Image& image, TextureCreateMode mode = TextureCreateMode::Unorm);
        // A file or resource path ("/1010").
        explicit Texture(const String& path, TextureCreateMode mode = TextureCreateMode::Unorm);
        // Caller-made mip levels, level 0 first.
        explicit Texture(const std::vector<Image>& levels, TextureCreateMode mode = TextureCreateMode::MippedUnorm);

        uint32 id() const noexcept { return m_handle->id(); }
        bool isEmpty() const noexcept { return m_handle->isEmpty(); }

        Size size() const;
        int32 width() const { return size().width; }
        int32 height() const { return size().height; }
        TextureFormat format() const;

        // Regions for drawing: a rectangle in pixels, the whole texture scaled or resized, and
        // the texture repeated at its own pixel size over w x h (with a wrapping sampler).
        TextureRegion region(double x, double y, double w, double h) const;
        TextureRegion region(const RectF& rect) const;
        TextureRegion scale(double sx, double sy) const;
        TextureRegion resized(double w, double h) const;
        TextureRegion tiled(double w, double h) const;

        // The whole texture at its pixel size with the top-left corner at pos (or at (0, 0)),
        // the texels multiplied by the colour; returns the rectangle drawn.
        RectF draw(const Vec2& pos, const Color& colour) const;
        RectF draw(const Color& colour) const;

        // Writes the current content to a DDS file in the texture's own pixel type; false for
        // the null texture and formats without a DDS layout.
        bool saveDDS(const String& path) const;

        // Drops this copy's hold on the id; the handle becomes the null texture.
        void release();

        friend bool operator==(const Texture& a, const Texture& b) noexcept { return a.id() == b.id(); }

    protected:
        // Takes over an id the component issued (0 for a failed creation).
        explicit Texture(uint32 id);

        void reset(uint32 id);

    private:
        std::shared_ptr<ZarnetHandle<Handle>> m_handle;
    };

    // A rectangle of a texture as texture coordinates of its corners, and the size it is drawn at.
    struct TextureRegion
    {
        Texture texture;
        float32 uvLeft = 0.0f;
        float32 uvTop = 0.0f;
        float32 uvRight = 1.0f;
        float32 uvBottom = 1.0f;
        double width = 0.0;
        double height = 0.0;

        // Drawn at its size with the top-left corner at the position, or centred on it; the
        // texels multiplied by the colour. Each returns the rectangle drawn.
        RectF draw(const Vec2& pos, const Color& colour) const;
        RectF draw(double x, double y, const Color& colour) const;
        RectF drawAt(const Vec2& centre, const Color& colour) const;
        RectF drawAt(double x, double y, const Color& colour) const;

        // A copy drawn at the size multiplied by (sx, sy).
        TextureRegion scale(const Vec2& s) const;
        TextureRegion scale(double sx, double sy) const;
    };

    class DynamicTexture : public Texture
    {
    public:
        DynamicTexture() = default;
        // The image's pixels as initial content.
        DynamicTexture(const Image& image, TextureFormat format);
        // No initial content.
        DynamicTexture(uint32 width, uint32 height, TextureFormat format);

        // Replaces the content with the image (which must have the texture's size); an empty
        // handle first becomes an R8G8B8A8_UNORM texture of the image's size.
        bool fill(const Image& image);
    };

    class RenderTexture : public Texture
    {
    public:
        RenderTexture() = default;
        RenderTexture(const Size& size, TextureFormat format, const MSAASetting& msaa = {});

    protected:
        using Texture::Texture;
    };

    // The render-target set's own kinds, made from ids it asked the component for.
    class SwapChainTexture : public RenderTexture
    {
    public:
        SwapChainTexture() = default;
        explicit SwapChainTexture(uint32 id) : RenderTexture(id) {}
    };

    class DepthStencilTexture : public Texture
    {
    public:
        DepthStencilTexture() = default;
        explicit DepthStencilTexture(uint32 id) : Texture(id) {}
    };

    class ShadowTexture : public Texture
    {
    public:
        ShadowTexture() = default;
        explicit ShadowTexture(uint32 id) : Texture(id) {}
    };
}
