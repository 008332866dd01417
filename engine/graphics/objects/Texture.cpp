/*
 * Wraps texture ids of the engine's texture component in shared handles and works out the texture
 * coordinates for drawing parts of them. Constructors ask the component for an id and hand it to
 * the handle; queries pass that id back to the component. When the engine or component is absent,
 * creation gives id 0 and queries give default values. The component is looked up anew for each
 * call, so no pointer to it is kept.
 */
#include "engine/graphics/objects/Texture.hpp"

#include "engine/foundation/IReader.hpp"
#include "engine/foundation/IZarnetProfiler.hpp"
#include "engine/graphics/image/Image.hpp"

namespace zarn
{
    namespace
    {
        // Handles can outlive the registry (statics); then they make nothing.
        IZarnetTexture* Component() { return g_engine ? g_engine->texture : nullptr; }

        void CountCreation()
        {
            if (g_engine && g_engine->profiler)
            {
                g_engine->profiler->reportAssetCreation();
            }
        }

        uint32 FromImage(const Image& image, TextureCreateMode mode)
        {
            IZarnetTexture* textures = Component();
            return textures ? textures->createFromImage(image, mode) : 0;
        }
    }

    Texture::Texture() : m_handle(MakeHandle<Handle>(0)) {}

    Texture::Texture(uint32 id) : m_handle(MakeHandle<Handle>(id)) {}

    // The delegated constructor has already stored the id when the body runs, so the creation is
    // reported even when the id is 0.
    Texture::Texture(IReader& reader, TextureCreateMode mode) : Texture(FromImage(Image(reader), mode))
    {
        CountCreation();
    }

    Texture::Texture(const Image& image, TextureCreateMode mode) : Texture(FromImage(image, mode))
    {
        CountCreation();
    }

    Texture::Texture(const String& path, TextureCreateMode mode) : Texture(FromImage(Image(path), mode))
    {
        CountCreation();
    }

    Texture::Texture(const std::vector<Image>& levels, TextureCreateMode mode)
        : Texture(Component() ? Component()->createFromLevels(levels, mode) : 0)
    {
    }

    // Swaps the handle of this object alone; copies made earlier keep sharing the old one and its
    // id.
    void Texture::reset(uint32 id) { m_handle = MakeHandle<Handle>(id); }

    void Texture::release() { reset(0); }

    Size Texture::size() const
    {
        IZarnetTexture* textures = Component();
        return textures ? textures->getSize(id()) : Size{};
    }

    bool Texture::saveDDS(const String& path) const
    {
        IZarnetTexture* textures = Component();
        return textures && textures->saveDDS(id(), path);
    }

    TextureFormat Texture::format() const
    {
        IZarnetTexture* textures = Component();
        return textures ? textures->getFormat(id()) : TextureFormat::Unknown;
    }

    TextureRegion Texture::region(double x, double y, double w, double h) const
    {
        const Size s = size();
        const double W = s.width, H = s.height;
        // Pixels are divided by the texture size: on a 64 x 32 texture, region(16, 8, 32, 16)
        // gives left 0.25, top 0.25, right 0.75 and bottom 0.75, drawn at 32 x 16.
        return {*this, float32(x / W), float32(y / H), float32((x + w) / W),
                float32((y + h) / H), w, h};
    }

    TextureRegion Texture::region(const RectF& rect) const { return region(rect.x, rect.y, rect.w, rect.h); }

    TextureRegion Texture::scale(double sx, double sy) const
    {
        const Size s = size();
        return {*this, 0.0f, 0.0f, 1.0f, 1.0f, s.width * sx, s.height * sy};
    }

    TextureRegion Texture::resized(double w, double h) const
    {
        return {*this, 0.0f, 0.0f, 1.0f, 1.0f, w, h};
    }

    TextureRegion Texture::tiled(double w, double h) const
    {
        const Size s = size();
        // Coordinates above 1 make the repeats: a 64 x 32 texture over 160 x 32 gets right 2.5 and
        // bottom 1.
        return {*this, 0.0f, 0.0f, float32(w / s.width), float32(h / s.height), w, h};
    }

    DynamicTexture::DynamicTexture(const Image& image, TextureFormat format)
    {
        if (IZarnetTexture* textures = Component())
        {
            // Four bytes per pixel and rows without padding: an image 10 pixels wide has a row
            // pitch of 40.
            reset(textures->createDynamic(image.width(), image.height(), image.data(), image.num_pixels() * 4,
                                          image.width() * 4, format));
        }
        CountCreation();
    }

    DynamicTexture::DynamicTexture(uint32 width, uint32 height, TextureFormat format)
    {
        if (IZarnetTexture* textures = Component())
        {
            reset(textures->createDynamic(width, height, nullptr, 0, width * 4, format));
        }
        CountCreation();
    }

    bool DynamicTexture::fill(const Image& image)
    {
        // Only this object gets the new texture; other copies of the empty handle stay empty. The
        // second test catches a creation that failed.
        if (isEmpty())
        {
            *this = DynamicTexture(image.width(), image.height(), TextureFormat::R8G8B8A8_Unorm);
            if (isEmpty())
            {
                return false;
            }
        }
        IZarnetTexture* textures = Component();
        return textures && textures->fill(id(), image.data(), image.num_pixels() * 4, image.width() * 4, format(), true);
    }

    RenderTexture::RenderTexture(const Size& size, TextureFormat format, const MSAASetting& msaa)
        : Texture(Component() ? Component()->createRenderTexture(size, format, msaa) : 0)
    {
    }
}
