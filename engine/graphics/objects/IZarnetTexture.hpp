#pragma once
// The texture component (registry slot 33): maps texture ids to texture records. Id 0 is the
// null texture, 16 x 16 opaque yellow, so an empty handle draws yellow instead of failing.

#include <cstddef>
#include <vector>

#include "engine/foundation/Geometry2D.hpp"
#include "engine/foundation/Optional.hpp"
#include "engine/foundation/String.hpp"
#include "engine/foundation/Types.hpp"
#include "engine/graphics/Color.hpp"
#include "engine/graphics/d3d11/MSAASetting.hpp"
#include "engine/graphics/objects/TextureFormat.hpp"

struct ID3D11Texture2D;
struct ID3D11RenderTargetView;
struct ID3D11DepthStencilView;
struct ID3D11ShaderResourceView;

namespace zarn
{
    class Image;
    class Texture;

    class IZarnetTexture
    {
    public:
        // Clears and destroys the handle manager.
        virtual ~IZarnetTexture() = default;

        // Takes the device from the graphics component and makes the null texture.
        virtual bool init() = 0;

        // Creations: the new id, or 0 after logging.
        virtual uint32 createBackBuffer() = 0;
        virtual uint32 createRenderTexture(const Size& size, TextureFormat format, const MSAASetting& msaa) = 0;
        virtual uint32 createDepthStencil(const Size& size, TextureFormat format, const MSAASetting& msaa) = 0;
        virtual uint32 createShadowDepth(const Size& size, TextureFormat textureFormat, TextureFormat depthViewFormat,
                                         TextureFormat shaderViewFormat) = 0;
        virtual uint32 createImmutable(uint32 width, uint32 height, const void* data, std::size_t dataSize,
                                       uint32 rowPitch, TextureFormat format) = 0;
        virtual uint32 createFromLevels(const std::vector<Image>& levels, TextureCreateMode mode) = 0;
        virtual uint32 createFromImage(const Image& image, TextureCreateMode mode) = 0;
        virtual uint32 createDynamic(uint32 width, uint32 height, const void* data, std::size_t dataSize,
                                     uint32 rowPitch, TextureFormat format) = 0;

        // Id 0 is ignored; any other id is erased and counted as a released asset.
        virtual void release(uint32 id) = 0;

        virtual Size getSize(uint32 id) = 0;
        virtual bool hasMipMap(uint32 id) = 0;
        virtual TextureFormat getFormat(uint32 id) = 0;

        // Clears the render-target view (sRGB targets: r, g, b raised to 2.2 first).
        virtual void clearRT(uint32 id, const ColorF& color) = 0;
        virtual void clearDS(uint32 id, const Optional<float>& depth, const Optional<uint8>& stencil) = 0;

        // Releases the platform objects; the id stays registered.
        virtual void unload(uint32 id) = 0;
        virtual bool reloadBackBuffer(uint32 id) = 0;
        virtual bool resizeRenderTexture(uint32 id, const Size& size, TextureFormat format,
                                         const MSAASetting& msaa) = 0;
        virtual bool resizeDepthStencil(uint32 id, const Size& size, TextureFormat format,
                                        const MSAASetting& msaa) = 0;
        virtual bool resizeShadowDepth(uint32 id, const Size& size, TextureFormat textureFormat,
                                       TextureFormat depthViewFormat, TextureFormat shaderViewFormat) = 0;

        virtual ID3D11Texture2D* getTexture(uint32 id) = 0;
        virtual ID3D11RenderTargetView* getRTV(uint32 id) = 0;
        virtual ID3D11DepthStencilView* getDSV(uint32 id) = 0;
        virtual ID3D11ShaderResourceView* getSRV(uint32 id) = 0;
        // The address of the record's shader-view pointer: a one-element view array.
        virtual ID3D11ShaderResourceView* const* getSRVAddress(uint32 id) = 0;

        // Binds the one view at slot; no check for a repeated bind.
        virtual void setPS(uint32 slot, uint32 id) = 0;
        virtual void setVS(uint32 slot, uint32 id) = 0;

        // Rewrites of dynamic textures.
        virtual bool fill(uint32 id, const void* data, std::size_t dataSize, uint32 rowPitch, TextureFormat format,
                          bool wait) = 0;
        virtual bool fillSolid(uint32 id, const void* pixel, uint32 pixelSize, bool wait) = 0;
        virtual bool fillRegion(uint32 id, const void* data, std::size_t dataSize, uint32 pixelSize, uint32 rowPitch,
                                const Rect& rect, bool wait) = 0;
        virtual bool fillRegionSolid(uint32 id, const void* pixel, uint32 pixelSize, const Rect& rect,
                                     bool wait) = 0;

        // Glyph uploads into a dynamic A8_UNORM texture: bitmap format 1 is one bit per pixel
        // (most significant first), 4, 5 and 6 are grey levels 0-4, 0-16 and 0-64.
        virtual bool mapFont(const Texture& texture, const Rect& rect, const uint8* bitmap, uint32 rowPitch,
                             uint32 bitmapFormat) = 0;
        // Outlined glyphs into a dynamic R8G8B8A8_UNORM texture.
        virtual bool mapOutlineFont(const Texture& texture, const Rect& rect, const Image& image) = 0;

        // Writes the texture's current level-0 content to a DDS file in its own pixel type.
        virtual bool saveDDS(uint32 id, const String& path) = 0;
    };
}
